// PKCS#12 credentials made by openssl, and the CMS signatures built from
// them, checked by openssl cms.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "security/sha256.h"
#include "security/toolkit.h"
#include "security/toolkit_fixtures.h"
#include "support/pdf_check.h"

using namespace ZADADU;
using namespace toolkit_test;

namespace {

// Has openssl make keys, certificates and PKCS#12 files, loads them with ParsePFX or
// LoadPKCS12File, and signs with the key and certificate found inside; openssl then judges the
// signatures. Credentials() is built once in a process and shared by the tests, which only read
// it. Reassembled takes one of its files apart and rebuilds the MacData, so that a single field
// can be made wrong. A refused file gives null bags, and Code() must be read before the next
// toolkit call.
uint32_t Code() { return ToolkitErrorCode(ToolkitGetError()); }

// The tests never free the key and certificate pointers they get from the bags, and use them only
// while the owning Bags object lives.
struct BagsFree {
  void operator()(PKCS12Bags* b) const { FreePKCS12(b); }
};
using Bags = std::unique_ptr<PKCS12Bags, BagsFree>;

struct Credential {
  std::string name;
  std::filesystem::path key, cert, p12;
  Bytes bytes;
};

// A self-signed certificate for the key and a PKCS#12 file of both.
Credential Make(const std::string& name, const KeyFiles& key, const std::string& password,
                const std::vector<std::string>& exportOptions, const std::string& certDigest = "-sha256") {
  // The file names come from the credential's name, so two credentials of one name would overwrite
  // each other's files. The name is also the certificate's CN, which the loading test looks for in
  // subjectText.
  Credential c{name, key.key, Scratch(name + ".crt"), Scratch(name + ".p12"), {}};
  OpenSSL({"req", "-x509", "-new", "-key", key.key.string(), "-subj", "/C=JP/O=Example/CN=" + name, "-days", "30",
           certDigest, "-out", c.cert.string()});
  std::vector<std::string> args = {"pkcs12", "-export", "-inkey", key.key.string(), "-in", c.cert.string(),
                                   "-passout", "pass:" + password, "-out", c.p12.string()};
  args.insert(args.end(), exportOptions.begin(), exportOptions.end());
  OpenSSL(args);
  c.bytes = ReadBytes(c.p12);
  return c;
}

const KeyFiles& RSAKey(int bits) {
  return Key("p12rsa" + std::to_string(bits), {"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:" + std::to_string(bits)});
}

const KeyFiles& ECKey(const std::string& curve) {
  return Key("p12" + curve, {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:" + curve});
}

// A DSA key is made from domain parameters, so the options go in Key's third argument and the
// second is empty. q has 256 bits for either size of p.
const KeyFiles& DSAKey(int bits) {
  return Key("p12dsa" + std::to_string(bits), {},
             {"-algorithm", "DSA", "-pkeyopt", "dsa_paramgen_bits:" + std::to_string(bits), "-pkeyopt",
              "dsa_paramgen_q_bits:256"});
}

const std::vector<Credential>& Credentials() {
  static std::vector<Credential> all = [] {
    const std::vector<std::string> plain = {"-keypbe", "NONE", "-certpbe", "NONE"};
    std::vector<Credential> v;
    v.push_back(Make("rsa2048", RSAKey(2048), "secret", {}));
    v.push_back(Make("p256", ECKey("P-256"), "secret", {}));
    v.push_back(Make("dsa", DSAKey(2048), "secret",
                     {"-keypbe", "PBE-SHA1-3DES", "-certpbe", "PBE-SHA1-3DES", "-macalg", "sha1"}));
    v.push_back(Make("legacy1024", RSAKey(1024), "secret", {"-legacy"}, "-sha1"));
    // Keys of every common size and curve, MACs of the SHA-2 family, and
    // contents left unencrypted (keyBags and certBags in plain data).
    v.push_back(Make("rsa3072", RSAKey(3072), "secret", {"-macalg", "sha512"}));
    v.push_back(Make("rsa4096", RSAKey(4096), "secret", {}));
    v.push_back(Make("dsa3072", DSAKey(3072), "secret", {}));
    v.push_back(Make("p384", ECKey("P-384"), "secret", {"-macalg", "sha384"}));
    v.push_back(Make("p521", ECKey("P-521"), "secret", {"-macalg", "sha512"}));
    v.push_back(Make("secp256k1", ECKey("secp256k1"), "secret", {}));
    std::vector<std::string> plainSHA512 = plain;
    plainSHA512.insert(plainSHA512.end(), {"-macalg", "sha512"});
    v.push_back(Make("rsa4096-plain", RSAKey(4096), "secret", plain));
    v.push_back(Make("dsa3072-plain", DSAKey(3072), "secret", plain));
    v.push_back(Make("p521-plain", ECKey("P-521"), "secret", plainSHA512));
    // With one NONE only that half is left plain: here the key, in the next file the certificate.
    // The loader thus meets plain and encrypted contents in one file.
    v.push_back(Make("secp256k1-plainkey", ECKey("secp256k1"), "secret", {"-keypbe", "NONE"}));
    v.push_back(Make("p384-plaincert", ECKey("P-384"), "secret", {"-certpbe", "NONE"}));
    return v;
  }();
  return all;
}

Bags Parse(const Bytes& b, const char* password) {
  return Bags(ParsePFX(b.data(), b.data() + b.size(), password));
}

Bytes Wrapped(uint8_t tag, const Bytes& content) {
  Bytes out(content.size() + 8);
  // DERWrapHeader puts the header in front of content already in the buffer, so the buffer needs
  // spare room. Tag, length-of-length and four length bytes make 6 at most for an int32_t length,
  // within the 8 added.
  std::memcpy(out.data(), content.data(), content.size());
  int32_t size = 0;
  DERWrapHeader(int32_t(content.size()), out.data(), &size, tag);
  out.resize(size_t(size));
  return out;
}

// The PFX with its MacData rebuilt: the digest algorithm's OID replaced,
// the MAC cut to `macLength` bytes, the iteration count replaced (each when
// given).
Bytes Reassembled(const Bytes& file, const Bytes& algorithm, size_t macLength, const Bytes& count) {
  // DERNext enters an element and DERSkip passes one. The pointers mark element starts in file
  // order, so each pair of neighbours bounds one whole element to copy.
  const uint8_t* end = file.data() + file.size();
  const uint8_t* version = DERNext(file.data(), end, nullptr);
  const uint8_t* authSafe = DERSkip(version, end, nullptr);
  const uint8_t* macData = DERSkip(authSafe, end, nullptr);
  const uint8_t* digestInfo = DERNext(macData, end, nullptr);
  const uint8_t* digestAlgorithm = DERNext(digestInfo, end, nullptr);
  const uint8_t* oid = DERNext(digestAlgorithm, end, nullptr);
  const uint8_t* parameters = DERSkip(oid, end, nullptr);
  const uint8_t* mac = DERSkip(digestAlgorithm, end, nullptr);
  const uint8_t* salt = DERSkip(mac, end, nullptr);
  const uint8_t* oldCount = DERSkip(salt, end, nullptr);
  const uint8_t* after = DERSkip(oldCount, end, nullptr);
  EXPECT_TRUE(after && oldCount[0] == 0x02 && mac[0] == 0x04);
  if (!after) return {};
  // The range from oid to parameters is the whole OID element, tag and length included, which is
  // also the form CodeToOID gives for a replacement.
  Bytes algorithmContent = algorithm.empty() ? Bytes(oid, parameters) : algorithm;
  algorithmContent.insert(algorithmContent.end(), parameters, mac);
  // Two bytes are skipped, the tag and a one-byte length. That holds for values below 128 bytes,
  // and the longest SHA-2 MAC has 64. Cutting keeps the first macLength bytes.
  Bytes macValue(mac + 2, salt);
  if (macLength) macValue.resize(macLength);
  Bytes info = Wrapped(0x30, algorithmContent);
  Bytes macElement = Wrapped(0x04, macValue);
  info.insert(info.end(), macElement.begin(), macElement.end());
  Bytes macContent = Wrapped(0x30, info);
  macContent.insert(macContent.end(), salt, oldCount);
  if (count.empty())
    macContent.insert(macContent.end(), oldCount, after);
  else
    macContent.insert(macContent.end(), count.begin(), count.end());
  // Version and authSafe are copied unchanged, so the MAC still fits the contents it covers. Only
  // the MacData and the outer length are new.
  Bytes pfx(version, macData);
  Bytes macDataElement = Wrapped(0x30, macContent);
  pfx.insert(pfx.end(), macDataElement.begin(), macDataElement.end());
  return Wrapped(0x30, pfx);
}

TEST(ToolkitPKCS12, CredentialsLoadWithTheirPassword) {
  for (const Credential& c : Credentials()) {
    SCOPED_TRACE(c.name);
    Bags viaFile(LoadPKCS12File(c.p12.c_str(), "secret"));
    Bags viaMemory = Parse(c.bytes, "secret");
    // Bags cannot be copied, so the list holds pointers to the two.
    for (const Bags* bags : {&viaFile, &viaMemory}) {
      ASSERT_TRUE(*bags) << Code();
      EXPECT_EQ((*bags)->version, 3);
      X509Certificate* cert = GetPKCS12Certificate(bags->get());
      KeyRecord* key = GetPKCS12PrivateKey(bags->get());
      ASSERT_TRUE(cert && key);
      EXPECT_EQ(KeyMatchesCertificate(key, cert->publicKey), 0);
      EXPECT_NE(strstr(cert->subjectText, ("CN=" + c.name).c_str()), nullptr);
    }
  }
  // An empty password: a null one loads the file.
  Credential empty = Make("empty", RSAKey(1024), "", {});
  Bags bags = Parse(empty.bytes, nullptr);
  ASSERT_TRUE(bags) << Code();
  EXPECT_TRUE(GetPKCS12PrivateKey(bags.get()));
}

TEST(ToolkitPKCS12, WrongPasswordsAndRefusedFiles) {
  for (const Credential& c : Credentials()) {
    // Only the case of the first letter differs. Files with plain contents must be refused as
    // well, since the MAC depends on the password even where no decryption does.
    EXPECT_FALSE(Parse(c.bytes, "Secret")) << c.name;
    EXPECT_EQ(Code(), kErrMAC) << c.name;
  }
  // Without a MAC nothing vouches for the contents, encrypted or not.
  for (const Credential& noMac :
       {Make("nomac", RSAKey(1024), "secret", {"-nomac"}),
        Make("nomac-plain", RSAKey(1024), "secret", {"-nomac", "-keypbe", "NONE", "-certpbe", "NONE"})}) {
    EXPECT_FALSE(Parse(noMac.bytes, "secret")) << noMac.name;
    EXPECT_EQ(Code(), kErrStructure) << noMac.name;
  }

  // MacData { DigestInfo { algorithm, mac }, salt, count } re-assembled:
  // a count of 2^31-1, a digest outside SHA-1 and SHA-2 (MD5), a short MAC.
  const Bytes& file = Credentials()[0].bytes;
  Bytes md5(32);
  int32_t md5Size = 0;
  ASSERT_EQ(CodeToOID(kOidMD5, md5.data(), &md5Size), 0);
  md5.resize(size_t(md5Size));
  struct Case {
    const char* name;
    Bytes algorithm;  // OID replacing the MAC's; empty: kept
    size_t macLength;  // 0: kept
    Bytes count;       // empty: kept
    uint32_t error;
  } cases[] = {
      {"count 2^31-1", {}, 0, {0x02, 0x04, 0x7F, 0xFF, 0xFF, 0xFF}, kErrRange},
      {"MD5", md5, 0, {}, kErrAlgorithm},
      {"16-byte MAC", {}, 16, {}, kErrStructure},
      {"as made", {}, 0, {}, 0},
  };
  // The last case changes nothing and must load, which shows that Reassembled makes valid files
  // and that the others fail for their one change. The 16-byte MAC is a structure error, not a MAC
  // mismatch.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes whole = Reassembled(file, c.algorithm, c.macLength, c.count);
    Bags bags = Parse(whole, "secret");
    if (!c.error) {
      EXPECT_TRUE(bags) << Code();
      continue;
    }
    EXPECT_FALSE(bags);
    EXPECT_EQ(Code(), c.error);
  }

  // Every truncation, in an exact-size copy.
  for (size_t n = 0; n < file.size(); ++n) {
    // The heap block ends exactly where the data does, so a memory checker can see a read past the
    // end. An empty copy still gets one byte, since malloc(0) may return null.
    uint8_t* block = static_cast<uint8_t*>(malloc(n ? n : 1));
    if (n) std::memcpy(block, file.data(), n);
    PKCS12Bags* b = ParsePFX(block, block + n, "secret");
    EXPECT_FALSE(b) << n;
    FreePKCS12(b);
    free(block);
  }
  EXPECT_FALSE(LoadPKCS12File(Scratch("missing.p12").c_str(), "secret"));
  EXPECT_EQ(Code(), kErrUnavailable);
  // The first byte, 'h', is 0x68 and not the 0x30 of a SEQUENCE, hence a tag error.
  auto notDer = WriteScratch("text.p12", Bytes{'h', 'i'});
  EXPECT_FALSE(LoadPKCS12File(notDer.c_str(), "secret"));
  EXPECT_EQ(Code(), kErrTag);
  // Above 16 MiB (a sparse file): refused before reading.
  auto huge = WriteScratch("huge.p12", file);
  // The file starts with a loadable PFX and is one byte over the limit, so the size alone is
  // tested.
  std::filesystem::resize_file(huge, uint64_t(kMaxPKCS12File) + 1);
  EXPECT_FALSE(LoadPKCS12File(huge.c_str(), "secret"));
  EXPECT_EQ(Code(), kErrRange);
}

TEST(ToolkitPKCS12, ChoosingTheCertificate) {
  const KeyFiles& caKey = RSAKey(1024);
  const KeyFiles& eeKey = Key("p12ee", {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256"});
  auto caCert = Scratch("chain-ca.crt"), eeCsr = Scratch("chain-ee.csr"), eeCert = Scratch("chain-ee.crt");
  OpenSSL({"req", "-x509", "-new", "-key", caKey.key.string(), "-subj", "/CN=Chain CA", "-days", "30", "-out",
           caCert.string()});
  OpenSSL({"req", "-new", "-key", eeKey.key.string(), "-subj", "/CN=Chain User", "-out", eeCsr.string()});
  OpenSSL({"x509", "-req", "-in", eeCsr.string(), "-CA", caCert.string(), "-CAkey", caKey.key.string(),
           "-set_serial", "5", "-days", "30", "-out", eeCert.string()});
  auto withKey = Scratch("chain.p12"), certsOnly = Scratch("certs.p12");
  OpenSSL({"pkcs12", "-export", "-inkey", eeKey.key.string(), "-in", eeCert.string(), "-certfile",
           caCert.string(), "-passout", "pass:pw", "-out", withKey.string()});
  OpenSSL({"pkcs12", "-export", "-nokeys", "-in", eeCert.string(), "-certfile", caCert.string(), "-passout",
           "pass:pw", "-out", certsOnly.string()});
  Bags a(LoadPKCS12File(withKey.c_str(), "pw"));
  ASSERT_TRUE(a) << Code();
  // With a key in the file, the certificate chosen must be the one that fits it, not the CA's.
  // subjectText ends each attribute with a comma and a space.
  EXPECT_STREQ(GetPKCS12Certificate(a.get())->subjectText, "CN=Chain User, ");
  EXPECT_EQ(KeyMatchesCertificate(GetPKCS12PrivateKey(a.get()), GetPKCS12Certificate(a.get())->publicKey), 0);
  Bags b(LoadPKCS12File(certsOnly.c_str(), "pw"));
  ASSERT_TRUE(b) << Code();
  // Without a key to match, the CA certificate is expected, although openssl was given the user's
  // as its main input. The missing key is no load error: only asking for it gives null and
  // kErrNoBag.
  EXPECT_STREQ(GetPKCS12Certificate(b.get())->subjectText, "CN=Chain CA, ");
  EXPECT_EQ(GetPKCS12PrivateKey(b.get()), nullptr);
  EXPECT_EQ(Code(), kErrNoBag);
}

TEST(ToolkitPKCS12, UTF8PasswordLoadsFromItsWindows1252Bytes) {
  Credential c = Make("juergen", RSAKey(1024), "J\xC3\xBCrgen\xE2\x82\xAC", {});
  // The password openssl took as C3 BC and E2 82 AC is given here as FC and 80. Loading needs it
  // converted both for the MAC and for the encrypted contents.
  Bags bags = Parse(c.bytes, "J\xFCrgen\x80");
  ASSERT_TRUE(bags) << Code();
  EXPECT_TRUE(GetPKCS12PrivateKey(bags.get()));
}

TEST(ToolkitCMS, DetachedSignaturesOpensslVerifies) {
  Bytes content(5000);
  for (size_t i = 0; i < content.size(); ++i) content[i] = uint8_t(i * 13);
  auto contentFile = WriteScratch("signed-content.bin", content);
  uint8_t digest[32];
  SHA256Context sha;
  sha.Init();
  sha.Update(content.data(), uint32_t(content.size()));
  sha.Final(digest);
  Bytes changed = content;
  // One bit of one byte changes, 0x14 to 0x15, which is enough to give another digest.
  changed[100] ^= 1;
  auto changedFile = WriteScratch("changed-content.bin", changed);
  // Through 2049 UTCTime, from 2050 GeneralizedTime.
  const int64_t times[] = {1714566645, 2524607999, 2524608000};
  for (const Credential& c : Credentials()) {
    SCOPED_TRACE(c.name);
    Bags bags = Parse(c.bytes, "secret");
    ASSERT_TRUE(bags);
    for (int64_t when : times) {
      int32_t length = 0;
      // The builder gets only the 32-byte digest, never the content, so openssl must be handed the
      // content separately. The result is a new allocation, freed once it is written to the file.
      uint8_t* der = BuildSignedData(GetPKCS12PrivateKey(bags.get()), GetPKCS12Certificate(bags.get()), digest, 32,
                                     when, &length);
      ASSERT_TRUE(der) << Code();
      auto sig = WriteScratch("signature.p7s", Bytes(der, der + length));
      free(der);
      // RunTool returns the exit status, which has to be 0 here and non-zero for the changed
      // content. The certificate is self-signed and so serves as its own CA. Without -binary
      // openssl would convert line ends in the content before hashing it.
      zizi_test::ToolResult ok = zizi_test::RunTool({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in",
                                                     sig.string(), "-content", contentFile.string(), "-CAfile",
                                                     c.cert.string(), "-out", "/dev/null"});
      EXPECT_EQ(ok.status, 0) << ok.output;
      zizi_test::ToolResult bad = zizi_test::RunTool({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in",
                                                      sig.string(), "-content", changedFile.string(), "-CAfile",
                                                      c.cert.string(), "-out", "/dev/null"});
      EXPECT_NE(bad.status, 0);
      std::string printed = OpenSSL({"cms", "-cmsout", "-print", "-inform", "DER", "-in", sig.string()});
      // The digest algorithms of the SignedData and of its SignerInfo.
      size_t named = 0;
      // The search resumes one character past each match, or it would find the same one for ever.
      // Exactly two matches are expected, one for each place named above.
      for (size_t at = 0; (at = printed.find("algorithm: sha256 (2.16.840.1.101.3.4.2.1)", at)) != std::string::npos; ++at)
        ++named;
      EXPECT_EQ(named, 2u) << printed;
      EXPECT_NE(printed.find(when < 2524608000 ? "UTCTIME" : "GENERALIZEDTIME"), std::string::npos);
    }
  }
}

}  // namespace
