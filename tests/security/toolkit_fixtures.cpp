#include "security/toolkit_fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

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
    r.content = std::string(3000, 'x') + "the signed content\n";
    auto content = Scratch("content.txt");
    std::ofstream(content, std::ios::binary) << r.content;
    auto cms = Scratch("detached.cms");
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

}  // namespace toolkit_test
