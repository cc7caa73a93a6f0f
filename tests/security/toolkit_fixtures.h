// Keys, certificates, PKCS#12 files and CMS data made by the installed
// openssl at test time, once per test process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace toolkit_test {

using Bytes = std::vector<uint8_t>;

// Runs openssl with the arguments (no shell); fails the test on a non-zero
// exit and returns its output.
std::string OpenSSL(const std::vector<std::string>& args, const std::string& input = "");
// Runs /usr/bin/python3 -c script with input on stdin; its output.
std::string Python(const std::string& script, const std::string& input = "");
Bytes ReadBytes(const std::filesystem::path& path);
std::filesystem::path Scratch(const std::string& name);

// One RSA credential and what openssl makes from it.
struct Material {
  std::filesystem::path key;   // PEM PKCS#8, no password
  std::filesystem::path cert;  // PEM
  Bytes certDer;
  Bytes pkcs12;                // password "secret"
  Bytes cmsDer;                // detached signature, DER
  Bytes cmsBer;                // attached, streamed: indefinite lengths
  std::string content;         // what the CMS data signs
};
const Material& RSAMaterial();

// A key made by openssl genpkey (arguments after -algorithm, or a
// parameter file made from genparam arguments), kept per name.
struct KeyFiles {
  std::filesystem::path key;  // PEM PKCS#8, no password
  std::filesystem::path pub;  // PEM SubjectPublicKeyInfo
  Bytes pkcs8;                // DER PrivateKeyInfo
  Bytes spki;                 // DER SubjectPublicKeyInfo
};
const KeyFiles& Key(const std::string& name, const std::vector<std::string>& genpkey,
                    const std::vector<std::string>& genparam = {});
// Writes bytes to a scratch file and returns its path.
std::filesystem::path WriteScratch(const std::string& name, const Bytes& data);

}  // namespace toolkit_test
