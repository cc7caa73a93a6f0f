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

}  // namespace toolkit_test
