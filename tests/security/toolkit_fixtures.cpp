/*
 * Runs the openssl and python3 command-line tools and hands their results to tests as bytes or as
 * paths in a scratch directory. Keys and signatures travel through scratch files: one command
 * writes a file, ReadBytes loads it, and a later command may take the same file as input.
 * RSAMaterial and Key keep what they made in function-local statics, so each costs one generation
 * per process and the references they return stay valid. A failing command records a non-fatal
 * failure and the code goes on, so the bytes read afterwards may be empty.
 */
#include "security/toolkit_fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace toolkit_test {

std::string OpenSSL(const std::vector<std::string>& args, const std::string& input) {
  std::vector<std::string> argv{"openssl"};
  argv.insert(argv.end(), args.begin(), args.end());
  zizi_test::ToolResult r = zizi_test::RunTool(argv, input);
  std::string line;
  for (const auto& a : args) line += a + " ";
  EXPECT_EQ(r.status, 0) << "openssl " << line << "\n" << r.output;
  return r.output;
}

std::string Python(const std::string& script, const std::string& input) {
  zizi_test::ToolResult r = zizi_test::RunTool({"/usr/bin/python3", "-c", script}, input);
  EXPECT_EQ(r.status, 0) << r.output;
  return r.output;
}

Bytes ReadBytes(const std::filesystem::path& path) {
  // A file that cannot be opened gives an empty vector, not an error.
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::filesystem::path Scratch(const std::string& name) { return zizi_test::ScratchDir() / name; }

const Material& RSAMaterial() {
  static Material m = [] {
    Material r;
    r.key = Scratch("rsa.key");
    r.cert = Scratch("rsa.crt");
    OpenSSL({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out",
             r.key.string()});
    OpenSSL({"req", "-x509", "-new", "-key", r.key.string(), "-subj",
             "/C=JP/O=Example/CN=Toolkit Test", "-days", "30", "-sha256", "-out", r.cert.string()});
    auto der = Scratch("rsa.der");
    OpenSSL({"x509", "-in", r.cert.string(), "-outform", "DER", "-out", der.string()});
    r.certDer = ReadBytes(der);
    auto p12 = Scratch("rsa.p12");
    OpenSSL({"pkcs12", "-export", "-inkey", r.key.string(), "-in", r.cert.string(), "-passout",
             "pass:secret", "-out", p12.string()});
    r.pkcs12 = ReadBytes(p12);
    r.content = std::string(9000, 'x') + "the signed content\n";  // streamed as several segments
    auto content = Scratch("content.txt");
    // The temporary stream closes at the end of this statement, so the content is flushed before
    // openssl reads the file.
    std::ofstream(content, std::ios::binary) << r.content;
    auto cms = Scratch("detached.cms");
    // Without -binary, openssl would turn the line ending into CR LF and sign something other than
    // r.content.
    OpenSSL({"cms", "-sign", "-binary", "-in", content.string(), "-signer", r.cert.string(),
             "-inkey", r.key.string(), "-outform", "DER", "-out", cms.string()});
    r.cmsDer = ReadBytes(cms);
    auto ber = Scratch("stream.cms");
    OpenSSL({"cms", "-sign", "-binary", "-nodetach", "-stream", "-in", content.string(),
             "-signer", r.cert.string(), "-inkey", r.key.string(), "-outform", "DER", "-out",
             ber.string()});
    r.cmsBer = ReadBytes(ber);
    return r;
  }();
  return m;
}

std::filesystem::path WriteScratch(const std::string& name, const Bytes& data) {
  auto path = Scratch(name);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  return path;
}

const KeyFiles& Key(const std::string& name, const std::vector<std::string>& genpkey,
                    const std::vector<std::string>& genparam) {
  static std::map<std::string, KeyFiles> made;
  // The name alone is the cache key: a second call with the same name and other arguments returns
  // the first key.
  auto found = made.find(name);
  if (found != made.end()) return found->second;
  KeyFiles k;
  // File names derive from the name too, so "rsa" would overwrite the files of RSAMaterial.
  k.key = Scratch(name + ".key");
  k.pub = Scratch(name + ".pub");
  std::vector<std::string> args = {"genpkey"};
  if (!genparam.empty()) {
    auto params = Scratch(name + ".params");
    std::vector<std::string> g = {"genpkey", "-genparam"};
    g.insert(g.end(), genparam.begin(), genparam.end());
    g.insert(g.end(), {"-out", params.string()});
    OpenSSL(g);
    args.insert(args.end(), {"-paramfile", params.string()});
  }
  args.insert(args.end(), genpkey.begin(), genpkey.end());
  args.insert(args.end(), {"-out", k.key.string()});
  OpenSSL(args);
  OpenSSL({"pkey", "-in", k.key.string(), "-pubout", "-out", k.pub.string()});
  auto der = Scratch(name + ".p8");
  OpenSSL({"pkcs8", "-topk8", "-nocrypt", "-in", k.key.string(), "-outform", "DER", "-out", der.string()});
  k.pkcs8 = ReadBytes(der);
  // This overwrites the file that held the PKCS#8 form, which is why that was read first.
  OpenSSL({"pkey", "-in", k.key.string(), "-pubout", "-outform", "DER", "-out", der.string()});
  k.spki = ReadBytes(der);
  // Map nodes do not move on later insertions, so callers may keep the reference.
  return made.emplace(name, k).first->second;
}

}  // namespace toolkit_test
