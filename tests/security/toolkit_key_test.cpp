// Key records and signing: keys made by openssl, signatures checked by
// openssl.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "security/toolkit.h"
#include "security/toolkit_fixtures.h"
#include "support/pdf_check.h"

using namespace ZADADU;
using namespace toolkit_test;

namespace {

// Takes the code from the toolkit's error state, so the tests read it straight after the call they
// expect to be refused.
uint32_t Code() { return ToolkitErrorCode(ToolkitGetError()); }

// Lets a unique_ptr release a record through FreeKeyRecord, also when a failed ASSERT leaves the
// test early. A null pointer never reaches the deleter.
struct KeyFree {
  void operator()(KeyRecord* k) const { FreeKeyRecord(k); }
};
using KeyPtr = std::unique_ptr<KeyRecord, KeyFree>;

// The parser takes a begin and a past-the-end pointer. A refused key comes back as an empty
// KeyPtr, which the tests check before they use the record.
KeyPtr Private(const Bytes& der) { return KeyPtr(ParsePrivateKeyInfo(der.data(), der.data() + der.size())); }
KeyPtr Public(const Bytes& der) { return KeyPtr(ParsePublicKeyInfo(der.data(), der.data() + der.size())); }

// The bit count is part of the cache name, so RSA(1024) is kept as "rsa1024" and each size is
// generated once.
const KeyFiles& RSA(int bits) {
  return Key("rsa" + std::to_string(bits), {"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:" + std::to_string(bits)});
}
// DSA keys need domain parameters first, so the options go into genparam and the genpkey list
// stays empty: the parameter file already tells openssl the algorithm. DSA(2048, 224) is kept as
// "dsa2048_224", apart from the key with the same p size and a 256-bit q.
const KeyFiles& DSA(int bits, int qBits) {
  return Key("dsa" + std::to_string(bits) + "_" + std::to_string(qBits), {},
             {"-algorithm", "DSA", "-pkeyopt", "dsa_paramgen_bits:" + std::to_string(bits), "-pkeyopt",
              "dsa_paramgen_q_bits:" + std::to_string(qBits)});
}
// The suffix keeps the two encodings apart in the cache: "ec_P-256" names its curve by identifier,
// while "ec_P-256_explicit" writes the parameters out and is a different key.
const KeyFiles& EC(const std::string& curve, bool explicitParams = false) {
  std::vector<std::string> args = {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:" + curve};
  if (explicitParams) args.insert(args.end(), {"-pkeyopt", "ec_param_enc:explicit"});
  return Key("ec_" + curve + (explicitParams ? "_explicit" : ""), args);
}

// Makes a repeatable byte pattern, not a real hash; the signing calls just need input of the right
// length. Digest(20, 3) starts 3, 34, 65, and the cast wraps the values at 256.
Bytes Digest(size_t n, uint8_t seed) {
  Bytes d(n);
  for (size_t i = 0; i < n; ++i) d[i] = uint8_t(seed + i * 31);
  return d;
}

// PKCS#1 v1.5 signing uses no random input, so the toolkit's signature can be compared with
// openssl's byte for byte and not merely verified.
TEST(ToolkitRSA, PKCS1SignaturesEqualOpenssl) {
  for (int bits : {1024, 2048, 4096}) {
    SCOPED_TRACE(bits);
    const KeyFiles& files = RSA(bits);
    KeyPtr key = Private(files.pkcs8);
    ASSERT_TRUE(key) << Code();
    EXPECT_EQ(key->kind, kKeyRSAPrivate);
    EXPECT_EQ(key->size, bits / 8);
    struct Case {
      int32_t code;
      size_t length;
      const char* digest;
    } cases[] = {{kOidSHA256, 32, "digest:sha256"}, {kOidSHA1, 20, "digest:sha1"}};
    for (const Case& c : cases) {
      Bytes digest = Digest(c.length, uint8_t(bits));
      uint8_t* signature = SignDigestPKCS1(key.get(), digest.data(), int32_t(c.length), c.code);
      ASSERT_TRUE(signature) << Code();
      // The signature is a malloc block of key->size bytes that the caller owns; it is copied
      // before the free.
      Bytes ours(signature, signature + key->size);
      free(signature);
      auto in = WriteScratch("digest.bin", digest);
      auto out = Scratch("signature.bin");
      OpenSSL({"pkeyutl", "-sign", "-inkey", files.key.string(), "-pkeyopt", c.digest, "-in", in.string(), "-out",
               out.string()});
      EXPECT_EQ(ours, ReadBytes(out)) << c.digest;
    }
  }
}

// Recovers the block under the signature padding to see which algorithm identifier the toolkit
// wrote, then checks the raw RSA operation both ways and the inputs that signing refuses.
TEST(ToolkitRSA, DigestInfoOfTheSignatureAlgorithmAndRefusals) {
  const KeyFiles& files = RSA(1024);
  KeyPtr key = Private(files.pkcs8);
  ASSERT_TRUE(key);
  Bytes digest = Digest(20, 3);
  uint8_t* signature = SignDigestPKCS1(key.get(), digest.data(), 20, kOidSHA1WithRSA);
  ASSERT_TRUE(signature);
  auto sig = WriteScratch("sig9004.bin", Bytes(signature, signature + 128));
  free(signature);
  auto recovered = Scratch("recovered.bin");
  // No digest option is given, so openssl removes the padding and returns the whole DigestInfo.
  // The expected value is therefore a fixed DER header followed by the 20 digest bytes.
  OpenSSL({"pkeyutl", "-verifyrecover", "-pubin", "-inkey", files.pub.string(), "-pkeyopt",
           "rsa_padding_mode:pkcs1", "-in", sig.string(), "-out", recovered.string()});
  Bytes expected = {0x30, 0x25, 0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7,
                    0x0D, 0x01, 0x01, 0x05, 0x05, 0x00, 0x04, 0x14};
  expected.insert(expected.end(), digest.begin(), digest.end());
  EXPECT_EQ(ReadBytes(recovered), expected);
  // The raw private operation has the public one for its inverse.
  KeyPtr pub = Public(files.spki);
  ASSERT_TRUE(pub);
  Bytes message = Digest(128, 9);
  // Raw RSA works on numbers below the modulus. A zero first byte keeps this 128-byte message
  // under a 1024-bit modulus, whose top byte is not zero.
  message[0] = 0;
  uint8_t* s = PrivateKeyOperation(key.get(), message.data(), 128, nullptr, nullptr);
  ASSERT_TRUE(s);
  // The same function serves both directions: given a public record it applies the public exponent
  // and so undoes the step above.
  uint8_t* m = PrivateKeyOperation(pub.get(), s, 128, nullptr, nullptr);
  ASSERT_TRUE(m);
  EXPECT_EQ(Bytes(m, m + 128), message);
  free(s);
  free(m);

  // One byte more than a SHA-256 digest, so the length fails the range check.
  Bytes long33 = Digest(33, 1);
  EXPECT_EQ(SignDigestPKCS1(key.get(), long33.data(), 33, kOidSHA256), nullptr);
  EXPECT_EQ(Code(), kErrRange);
  KeyPtr ec = Private(EC("P-256").pkcs8);
  ASSERT_TRUE(ec);
  EXPECT_EQ(SignDigestPKCS1(ec.get(), digest.data(), 20, kOidSHA1), nullptr);
  EXPECT_EQ(Code(), kErrAlgorithm);
  EXPECT_EQ(SignDigestPKCS1(nullptr, digest.data(), 20, kOidSHA1), nullptr);
  // PrivateKeyOperation accepted this public record above, but signing with it is refused.
  EXPECT_EQ(SignDigestPKCS1(pub.get(), digest.data(), 20, kOidSHA1), nullptr);
}

// The raw public operation m^e mod n of large keys equals openssl's, and
// undoes the private one; an input of n or above is refused.
TEST(ToolkitRSA, PublicOperationOfLargeKeysEqualsOpenssl) {
  for (int bits : {3072, 4096}) {
    SCOPED_TRACE(bits);
    const KeyFiles& files = RSA(bits);
    KeyPtr pub = Public(files.spki);
    KeyPtr key = Private(files.pkcs8);
    ASSERT_TRUE(pub && key) << Code();
    const int32_t k = bits / 8;
    ASSERT_EQ(pub->size, k);
    Bytes message = Digest(size_t(k), uint8_t(bits));
    // Keeps the number below the modulus, and also makes the shorter input further down possible.
    message[0] = 0;
    auto in = WriteScratch("raw.bin", message);
    auto out = Scratch("raw.out");
    // With padding mode none, encryption is the bare modular exponentiation, so its output can be
    // compared directly.
    OpenSSL({"pkeyutl", "-encrypt", "-pubin", "-inkey", files.pub.string(), "-pkeyopt", "rsa_padding_mode:none", "-in",
             in.string(), "-out", out.string()});
    int32_t length = 0;
    uint8_t* c = PrivateKeyOperation(pub.get(), message.data(), k, nullptr, &length);
    ASSERT_TRUE(c) << Code();
    EXPECT_EQ(length, k);
    EXPECT_EQ(Bytes(c, c + k), ReadBytes(out));
    // A shorter input is the same number.
    uint8_t* shorter = PrivateKeyOperation(pub.get(), message.data() + 1, k - 1, nullptr, nullptr);
    ASSERT_TRUE(shorter) << Code();
    // Dropping the zero first byte leaves k - 1 bytes with the same value. The result still fills
    // k bytes, because the output width follows the key and not the input.
    EXPECT_EQ(Bytes(shorter, shorter + k), Bytes(c, c + k));
    uint8_t* back = PrivateKeyOperation(key.get(), c, k, nullptr, nullptr);
    ASSERT_TRUE(back) << Code();
    EXPECT_EQ(Bytes(back, back + k), message);
    for (uint8_t* b : {c, shorter, back}) free(b);
    // k bytes of 0xFF are the largest number that fits in k bytes, so they are not below any
    // modulus of that size.
    Bytes tooLarge(size_t(k), 0xFF);
    EXPECT_EQ(PrivateKeyOperation(pub.get(), tooLarge.data(), k, nullptr, nullptr), nullptr);
    EXPECT_EQ(Code(), kErrRange);
  }
}

// One key to sign with and what its parsed private record should report.
struct SignerCase {
  const char* name;
  // A function pointer and not a reference, so that no openssl process runs while static objects
  // are initialised; the key is made when a test first calls it.
  const KeyFiles& (*files)();
  // For DSA the size is that of p in bytes, so 2048 bits give 256 whatever q is. For EC it is the
  // field size in bits divided by 8 and rounded down: 239 / 8 gives 29 and 521 / 8 gives 65.
  int32_t kind, size;
};

// The lambdas capture nothing, so they convert to plain function pointers. Their return type has
// to be spelled out: a deduced one would drop the reference, and the conversion would not compile.
const SignerCase kSigners[] = {
    {"DSA 2048/256", []() -> const KeyFiles& { return DSA(2048, 256); }, kKeyDSAPrivate, 256},
    {"DSA 2048/224", []() -> const KeyFiles& { return DSA(2048, 224); }, kKeyDSAPrivate, 256},
    {"DSA 1024/160", []() -> const KeyFiles& { return DSA(1024, 160); }, kKeyDSAPrivate, 128},
    {"DSA 3072/256", []() -> const KeyFiles& { return DSA(3072, 256); }, kKeyDSAPrivate, 384},
    {"P-256", []() -> const KeyFiles& { return EC("P-256"); }, kKeyECPrivate, 32},
    {"P-192", []() -> const KeyFiles& { return EC("P-192"); }, kKeyECPrivate, 24},
    {"prime239v1", []() -> const KeyFiles& { return EC("prime239v1"); }, kKeyECPrivate, 29},
    {"P-384", []() -> const KeyFiles& { return EC("P-384"); }, kKeyECPrivate, 48},
    {"P-521", []() -> const KeyFiles& { return EC("P-521"); }, kKeyECPrivate, 65},
    {"secp256k1", []() -> const KeyFiles& { return EC("secp256k1"); }, kKeyECPrivate, 32},
    {"P-256 explicit", []() -> const KeyFiles& { return EC("P-256", true); }, kKeyECPrivate, 32},
};

TEST(ToolkitDSAAndECDSA, SignaturesOpensslAccepts) {
  // Each signer gets the same 32 bytes, also where the group order is shorter. With a 160-bit q,
  // DSA uses the leftmost 20 bytes, so signer and verifier must agree on the truncation.
  Bytes digest = Digest(32, 77);
  auto in = WriteScratch("sha256.bin", digest);
  for (const SignerCase& c : kSigners) {
    SCOPED_TRACE(c.name);
    const KeyFiles& files = c.files();
    KeyPtr key = Private(files.pkcs8);
    ASSERT_TRUE(key) << Code();
    EXPECT_EQ(key->kind, c.kind);
    EXPECT_EQ(key->size, c.size);
    // Two signatures of one digest must differ, since each needs a fresh secret number. Reusing
    // that number for two different digests would let the private key be computed from the
    // signatures.
    Bytes signatures[2];
    for (Bytes& sig : signatures) {
      int32_t length = 0;
      uint8_t* s = PrivateKeyOperation(key.get(), digest.data(), 32, nullptr, &length);
      ASSERT_TRUE(s) << Code();
      // The DER signature varies in length with its two integers, so the length comes from the out
      // parameter and not from key->size.
      sig.assign(s, s + length);
      free(s);
      auto file = WriteScratch("sig.der", sig);
      zizi_test::ToolResult r = zizi_test::RunTool({"openssl", "pkeyutl", "-verify", "-pubin", "-inkey",
                                                    files.pub.string(), "-in", in.string(), "-sigfile",
                                                    file.string()});
      EXPECT_EQ(r.status, 0) << r.output;
    }
    EXPECT_NE(signatures[0], signatures[1]);
    // A changed digest does not verify.
    Bytes other = digest;
    // Byte 5 lies within the 20 bytes that even a 160-bit q keeps, so the flipped bit matters for
    // each signer. A change in byte 25 would go unnoticed with that key.
    other[5] ^= 1;
    auto otherFile = WriteScratch("other.bin", other);
    auto file = WriteScratch("sig.der", signatures[0]);
    // Calls RunTool directly, because the OpenSSL helper would report the expected non-zero status
    // as a test failure.
    EXPECT_NE(zizi_test::RunTool({"openssl", "pkeyutl", "-verify", "-pubin", "-inkey", files.pub.string(), "-in",
                                  otherFile.string(), "-sigfile", file.string()})
                  .status,
              0);
  }
}

TEST(ToolkitKeys, KindsSizesAndMatching) {
  // A key with what its public record should report. The pointer stays good because Key hands out
  // references into its cache. The size 0 in the DSA rows is a placeholder that the test never
  // compares.
  struct Entry {
    const char* name;
    const KeyFiles* files;
    int32_t publicKind, publicSize;
  };
  std::vector<Entry> entries = {
      {"rsa1024", &RSA(1024), kKeyRSAPublic, 128},
      {"rsa2048", &RSA(2048), kKeyRSAPublic, 256},
      {"rsa3072", &RSA(3072), kKeyRSAPublic, 384},
      {"rsa4096", &RSA(4096), kKeyRSAPublic, 512},
      {"dsa", &DSA(1024, 160), kKeyDSAPublic, 0},
      {"dsa3072", &DSA(3072, 256), kKeyDSAPublic, 0},
      {"dsa2", &DSA(2048, 224), kKeyDSAPublic, 0},
      {"dsa3", &DSA(2048, 256), kKeyDSAPublic, 0},
      {"p256", &EC("P-256"), kKeyECPublic, 32},
      {"p256x", &EC("P-256", true), kKeyECPublic, 32},
      {"p192", &EC("P-192"), kKeyECPublic, 24},
      {"prime239v1", &EC("prime239v1"), kKeyECPublic, 29},
      {"p384", &EC("P-384"), kKeyECPublic, 48},
      {"p521", &EC("P-521"), kKeyECPublic, 65},
      {"secp256k1", &EC("secp256k1"), kKeyECPublic, 32},
  };
  std::vector<KeyPtr> privates, publics;
  for (const Entry& e : entries) {
    privates.push_back(Private(e.files->pkcs8));
    publics.push_back(Public(e.files->spki));
    ASSERT_TRUE(privates.back() && publics.back()) << e.name << " " << Code();
    EXPECT_EQ(publics.back()->kind, e.publicKind) << e.name;
    // The size of a DSA public record is the byte length of y. That value is random and may have
    // leading zero bytes, so it is computed here and not listed.
    if (e.publicKind == kKeyDSAPublic)
      EXPECT_EQ(publics.back()->size, BigIntByteLength(publics.back()->y)) << e.name;
    else
      EXPECT_EQ(publics.back()->size, e.publicSize) << e.name;
  }
  // Compares each private key with each public key: 15 entries give 225 pairs, of which the 15 on
  // the diagonal must match. A match is 0. "p256" and "p256x" share a curve but are different
  // keys, so they must not match each other.
  for (size_t i = 0; i < entries.size(); ++i)
    for (size_t j = 0; j < entries.size(); ++j) {
      int32_t match = KeyMatchesCertificate(privates[i].get(), publics[j].get());
      if (i == j)
        EXPECT_EQ(match, 0) << entries[i].name;
      else
        EXPECT_NE(match, 0) << entries[i].name << " with " << entries[j].name;
    }
  // The first argument has to be a private key. A public record is refused even when it is
  // compared with itself.
  EXPECT_NE(KeyMatchesCertificate(publics[0].get(), publics[0].get()), 0);
  EXPECT_EQ(Code(), kErrAlgorithm);
}

// Each case breaks one thing in otherwise well-formed input, so that the expected error code
// points to that one check.
TEST(ToolkitKeys, RefusedKeys) {
  // Characteristic-two parameters.
  auto params = Scratch("sect163k1.der");
  // Binary fields are refused here when the parameters are written out; keys that name such a
  // curve by its identifier do load, as EveryNamedCurveLibcryptoKnows shows.
  OpenSSL({"ecparam", "-name", "sect163k1", "-param_enc", "explicit", "-outform", "DER", "-out", params.string()});
  Bytes binary = ReadBytes(params);
  EXPECT_EQ(ParseECParameters(binary.data(), binary.data() + binary.size()), nullptr);
  EXPECT_EQ(Code(), kErrTagClass);
  // A curve identifier libcrypto does not know (1.2.840.10045.3.1.9), and
  // one it knows as no curve (ecdsa-with-SHA256), both as long as P-256's.
  for (Bytes curveOid : {Bytes{0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x09},
                         Bytes{0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x03, 0x02}}) {
    Bytes p256 = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};
    // A copy, because the cached key is shared with the other tests and must not be patched.
    Bytes key = EC("P-256").pkcs8;
    auto at = std::search(key.begin(), key.end(), p256.begin(), p256.end());
    ASSERT_NE(at, key.end());
    // The replacement has the same length, so the enclosing DER lengths stay right and just the
    // curve lookup can fail.
    std::copy(curveOid.begin(), curveOid.end(), at);
    EXPECT_EQ(Private(key), nullptr);
    EXPECT_EQ(Code(), kErrRange);
  }
  // An RSAPrivateKey of version 1: the INTEGER 0 behind the inner SEQUENCE.
  Bytes rsa = RSA(1024).pkcs8;
  Bytes marker = {0x30, 0x82};
  // The search starts at offset 4 to step over the outer SEQUENCE header, which begins with the
  // same two bytes. From the match, 0 to 3 are the inner header, 4 and 5 the tag and length of the
  // INTEGER, and 6 its value.
  auto inner = std::search(rsa.begin() + 4, rsa.end(), marker.begin(), marker.end());
  ASSERT_NE(inner, rsa.end());
  ASSERT_EQ(inner[4], 0x02);
  inner[6] = 0x01;
  EXPECT_EQ(Private(rsa), nullptr);
  EXPECT_EQ(Code(), kErrVersionRange);
  // A point encoding that starts with 0x05.
  std::unique_ptr<ECCurve, void (*)(ECCurve*)> curve(NewNamedCurve(kOidPrime256v1), FreeECCurve);
  ASSERT_TRUE(curve);
  // 33 bytes is the right length for a compressed P-256 point, one lead byte and 32 for x, so the
  // lead byte alone is at fault.
  uint8_t bad[33] = {0x05};
  EXPECT_EQ(DecodePoint(curve.get(), bad, 33), nullptr);
  EXPECT_EQ(Code(), kErrRange);
}

// The PKCS#8 EC key of openssl holds an ECPrivateKey SEQUENCE; a bare
// INTEGER still loads, and a stated public key must be d·G.
TEST(ToolkitKeys, ECPrivateKeyForms) {
  const Bytes& der = EC("P-256").pkcs8;
  KeyPtr standard = Private(der);
  ASSERT_TRUE(standard);
  uint8_t d[32];
  // Writes the scalar at a fixed width of 32 bytes, which the hand-built encodings below rely on.
  BigIntToBytes(standard->scalar, d, 32);
  // Builds one DER element. Content under 128 bytes has a single length byte, and 128 to 255 bytes
  // take the prefix 0x81. Longer content does not fit this helper. The last case below reaches 135
  // bytes in the outer SEQUENCE and gets 0x81 0x87.
  auto wrap = [](uint8_t tag, const Bytes& content) {
    Bytes out = {tag};
    if (content.size() >= 128) out.push_back(0x81);
    out.push_back(uint8_t(content.size()));
    out.insert(out.end(), content.begin(), content.end());
    return out;
  };
  // Wraps a private key encoding as a P-256 PrivateKeyInfo: version 0, the algorithm identifier,
  // then the key inside an OCTET STRING.
  auto info = [&](const Bytes& privateKey) {
    Bytes algorithm = {0x30, 0x13, 0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01,
                       0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};
    Bytes content = {0x02, 0x01, 0x00};
    content.insert(content.end(), algorithm.begin(), algorithm.end());
    Bytes octets = wrap(0x04, privateKey);
    content.insert(content.end(), octets.begin(), octets.end());
    return wrap(0x30, content);
  };
  // 0x21 is 33 bytes: a zero byte and the 32 of d. The zero keeps the INTEGER positive when the
  // top bit of d is set.
  Bytes integer = {0x02, 0x21, 0x00};
  integer.insert(integer.end(), d, d + 32);
  KeyPtr bare = Private(info(integer));
  ASSERT_TRUE(bare) << Code();
  // The temporary public key lives until the end of this statement, so the pointer is good for the
  // call.
  EXPECT_EQ(KeyMatchesCertificate(bare.get(), Public(EC("P-256").spki).get()), 0);
  // An ECPrivateKey whose stated public key (here G) is not d·G.
  Bytes sequence = {0x02, 0x01, 0x01};
  Bytes dOctets = wrap(0x04, Bytes(d, d + 32));
  sequence.insert(sequence.end(), dOctets.begin(), dOctets.end());
  // The content of a BIT STRING starts with the count of unused bits, here 0; 0x04 then marks an
  // uncompressed point with both coordinates.
  Bytes point = {0x00, 0x04};
  uint8_t g[64];
  std::unique_ptr<ECCurve, void (*)(ECCurve*)> curve(NewNamedCurve(kOidPrime256v1), FreeECCurve);
  BigIntToBytes(curve->g->x, g, 32);
  BigIntToBytes(curve->g->y, g + 32, 32);
  point.insert(point.end(), g, g + 64);
  // 0xA1 is the context tag [1] under which an ECPrivateKey carries its optional public key.
  Bytes publicKey = wrap(0xA1, wrap(0x03, point));
  sequence.insert(sequence.end(), publicKey.begin(), publicKey.end());
  // G would be the right public key just for d = 1, so with a generated d the two disagree.
  EXPECT_EQ(Private(info(wrap(0x30, sequence))), nullptr);
  EXPECT_EQ(Code(), kErrStructure);
}

TEST(ToolkitCurves, BuiltInCurvesEqualOpensslsExplicitParameters) {
  for (auto [name, code] : {std::pair{"prime192v1", int32_t(kOidPrime192v1)}, {"prime239v1", kOidPrime239v1},
                            {"prime256v1", kOidPrime256v1}}) {
    SCOPED_TRACE(name);
    auto file = Scratch(std::string(name) + ".der");
    // Written out in full, the curve reaches the parser as numbers, so the built-in table is
    // checked against openssl's values and not against itself.
    OpenSSL({"ecparam", "-name", name, "-param_enc", "explicit", "-conv_form", "uncompressed", "-outform", "DER",
             "-out", file.string()});
    Bytes der = ReadBytes(file);
    std::unique_ptr<ECCurve, void (*)(ECCurve*)> parsed(ParseECParameters(der.data(), der.data() + der.size()),
                                                        FreeECCurve);
    std::unique_ptr<ECCurve, void (*)(ECCurve*)> builtIn(NewNamedCurve(code), FreeECCurve);
    ASSERT_TRUE(parsed && builtIn) << Code();
    // The form records how the curve was given: parsed parameters stay explicit even when their
    // numbers are those of a built-in curve.
    EXPECT_EQ(parsed->form, kCurveExplicitPrime);
    EXPECT_EQ(builtIn->form, code);
    for (auto [a, b] : {std::pair{parsed->p, builtIn->p}, {parsed->a, builtIn->a}, {parsed->b, builtIn->b},
                        {parsed->n, builtIn->n}, {parsed->h, builtIn->h}})
      EXPECT_EQ(BigIntCompare(a, b), 0);
    // The compressed G of the table decompresses to openssl's y.
    EXPECT_EQ(ECPointCompare(parsed->g, builtIn->g), 0);
  }
}

// Every curve `openssl ecparam -list_curves` names by an identifier:
// its keys load in both point forms, match, and sign what openssl verifies.
TEST(ToolkitCurves, EveryNamedCurveLibcryptoKnows) {
  std::string list = OpenSSL({"ecparam", "-list_curves"});
  std::vector<std::string> names;
  for (size_t at = 0; at < list.size();) {
    size_t end = list.find('\n', at);
    // A last line without a newline ends at the end of the list, and the next value of at then
    // stops the loop.
    if (end == std::string::npos) end = list.size();
    std::string line = list.substr(at, end - at);
    at = end + 1;
    size_t colon = line.find(':');
    // Curve lines start with a space and contain a colon; wrapped description lines and blank
    // lines are skipped.
    if (line.empty() || line[0] != ' ' || colon == std::string::npos) continue;
    size_t first = line.find_first_not_of(' ');
    // The name ends at the first space or colon, as short names are padded: "  SM2       : ..."
    // gives "SM2" and "  prime256v1: ..." gives "prime256v1".
    names.push_back(line.substr(first, line.find_first_of(" :", first) - first));
  }
  // Guards the parsing above: with an empty list the loop below would check nothing and still
  // pass.
  ASSERT_GT(names.size(), 80u);
  Bytes digest = Digest(32, 5);
  auto in = WriteScratch("curve-digest.bin", digest);
  // These files are overwritten for each curve, so every round must read them before the next
  // begins.
  auto pemFile = Scratch("curve.pem"), keyFile = Scratch("curve.p8"), pubFile = Scratch("curve.spki");
  auto compressedFile = Scratch("compressed.spki");
  auto sigFile = Scratch("curve-sig.der");
  const Bytes ecPublicKey = {0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01};
  int named = 0, binary = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // Curves without an identifier (the Oakley ones) are written out in full.
    if (zizi_test::RunTool({"openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:" + name,
                            "-out", pemFile.string()})
            .status != 0)
      continue;
    OpenSSL({"pkcs8", "-topk8", "-nocrypt", "-in", pemFile.string(), "-outform", "DER", "-out", keyFile.string()});
    Bytes pkcs8 = ReadBytes(keyFile);
    auto algorithm = std::search(pkcs8.begin(), pkcs8.end(), ecPublicKey.begin(), ecPublicKey.end());
    ASSERT_NE(algorithm, pkcs8.end());
    // The byte after the ecPublicKey identifier is the tag of the curve parameters. 0x06 is an
    // identifier; anything else means written-out parameters, and the curve is skipped.
    if (algorithm[long(ecPublicKey.size())] != 0x06) continue;
    ++named;
    OpenSSL({"pkey", "-in", pemFile.string(), "-pubout", "-outform", "DER", "-out", pubFile.string()});
    KeyPtr key = Private(pkcs8);
    KeyPtr pub = Public(ReadBytes(pubFile));
    ASSERT_TRUE(key && pub) << Code();
    EXPECT_NE(key->curve->nid, 0);
    if (key->curve->fieldType == kOidCharTwoField) ++binary;
    EXPECT_EQ(key->size, key->curve->pBits / 8);
    EXPECT_EQ(KeyMatchesCertificate(key.get(), pub.get()), 0);
    // openssl writes SM2 points only uncompressed, and verifies SM2 keys
    // with the SM2 scheme, not ECDSA.
    if (name == "SM2") continue;
    // The compressed form of the public point decodes to the same point.
    OpenSSL({"pkey", "-in", pemFile.string(), "-pubout", "-outform", "DER", "-ec_conv_form", "compressed", "-out",
             compressedFile.string()});
    KeyPtr fromCompressed = Public(ReadBytes(compressedFile));
    ASSERT_TRUE(fromCompressed) << Code();
    EXPECT_EQ(ECPointCompare(fromCompressed->point, pub->point), 0);
    int32_t length = 0;
    uint8_t* signature = PrivateKeyOperation(key.get(), digest.data(), 32, nullptr, &length);
    ASSERT_TRUE(signature) << Code();
    // Goes to the same path as sigFile, which the verification below reads.
    WriteScratch("curve-sig.der", Bytes(signature, signature + length));
    free(signature);
    // Without -pubin, openssl takes the public half from the private key file.
    zizi_test::ToolResult r = zizi_test::RunTool({"openssl", "pkeyutl", "-verify", "-inkey", pemFile.string(), "-in",
                                                  in.string(), "-sigfile", sigFile.string()});
    EXPECT_EQ(r.status, 0) << r.output;
  }
  // The skips above are silent, so these lower bounds keep the test from passing after checking
  // too few curves.
  EXPECT_GT(named, 70);
  EXPECT_GT(binary, 30);
}

TEST(ToolkitCurves, PointArithmetic) {
  std::unique_ptr<ECCurve, void (*)(ECCurve*)> c(NewNamedCurve(kOidPrime256v1), FreeECCurve);
  ASSERT_TRUE(c);
  auto point = [] { return std::unique_ptr<ECPoint, void (*)(ECPoint*)>(ECPointNew(), ECPointFree); };
  auto r = point(), s = point(), t = point();
  BigInt* one = BigIntCreate();
  BigIntSetWord(one, 1);
  ASSERT_EQ(ECScalarMultiply(c.get(), c->g, one, r.get()), 0);
  EXPECT_EQ(ECPointCompare(r.get(), c->g), 0);
  // The group order times the generator is the point at infinity, the neutral element.
  ASSERT_EQ(ECScalarMultiply(c.get(), c->g, c->n, r.get()), 0);
  EXPECT_TRUE(r->infinity);
  EXPECT_EQ(r->z->used, 0);
  // P + (-P), P + P and 2P.
  ASSERT_EQ(ECPointSubtract(c.get(), c->g, c->g, r.get()), 0);
  EXPECT_TRUE(r->infinity);
  // The slope of the general addition formula is undefined for two equal points, so adding a point
  // to itself has to give what doubling gives.
  ASSERT_EQ(ECPointAdd(c.get(), c->g, c->g, s.get()), 0);
  ASSERT_EQ(ECPointDouble(c.get(), c->g, t.get()), 0);
  EXPECT_EQ(ECPointCompare(s.get(), t.get()), 0);
  BigInt* two = BigIntCreate();
  BigIntSetWord(two, 2);
  ASSERT_EQ(ECScalarMultiply(c.get(), c->g, two, r.get()), 0);
  EXPECT_EQ(ECPointCompare(r.get(), t.get()), 0);
  // A Jacobian point (X Z^2, Y Z^3, Z) becomes affine again.
  BigInt *z = BigIntCreate(), *w = BigIntCreate();
  // With Z = 7 the affine x is multiplied by 49 and y by 343, modulo the field prime. Converting
  // back must divide both factors out again.
  BigIntSetWord(z, 7);
  ECPointCopy(t.get(), s.get());
  BigIntMulMod(s->x, z, c->p, w);
  BigIntMulMod(w, z, c->p, s->x);
  BigIntMulMod(s->y, z, c->p, w);
  BigIntMulMod(w, z, c->p, s->y);
  BigIntMulMod(s->y, z, c->p, w);
  // Products alternate between w and the coordinate. Two factors for x end in place, but the third
  // factor for y leaves the result in w, so it is copied back.
  BigIntCopy(w, s->y);
  BigIntCopy(z, s->z);
  ASSERT_EQ(ECPointToAffine(c.get(), s.get()), 0);
  EXPECT_EQ(ECPointCompare(s.get(), t.get()), 0);
  for (BigInt* v : {one, two, z, w}) BigIntFree(v);
  // Square roots: p = 3 mod 4 and a non-residue.
  BigInt *alpha = BigIntCreate(), *root = BigIntCreate(), *p = BigIntCreate();
  // 23 mod 4 is 3. 13 is a square modulo 23, as 6 * 6 = 36 = 13, while 5 is not.
  BigIntSetWord(p, 23);
  BigIntSetWord(alpha, 13);
  ASSERT_EQ(ModSqrt(alpha, p, root), 0);
  // Both 6 and 17 are roots of 13, so the root is squared and not compared with one of them.
  BigIntMulMod(root, root, p, alpha);
  // The least significant word is stored last, at capacity - 1.
  EXPECT_EQ(alpha->words[alpha->capacity - 1], 13u);
  BigIntSetWord(alpha, 5);
  // A return value of 1 reports that no root exists, where 0 means that root was filled in.
  EXPECT_EQ(ModSqrt(alpha, p, root), 1);
  for (BigInt* v : {alpha, root, p}) BigIntFree(v);
}

TEST(ToolkitKeys, EveryTruncationFailsCleanly) {
  std::vector<const KeyFiles*> keys = {&RSA(1024), &RSA(2048), &RSA(4096)};
  for (const SignerCase& c : kSigners) keys.push_back(&c.files());
  for (const KeyFiles* files : keys) {
    // Both encodings go to both parsers, so each parser also sees prefixes of the other's format.
    for (const Bytes* full : {&files->pkcs8, &files->spki}) {
      for (size_t n = 0; n < full->size(); ++n) {
        // The block has exactly n bytes, so that a memory checker can notice a read past the end;
        // in the full vector such a read would land in valid data. For n = 0 one byte is
        // requested, since malloc(0) may return null.
        uint8_t* block = static_cast<uint8_t*>(malloc(n ? n : 1));
        std::memcpy(block, full->data(), n);
        KeyRecord* a = ParsePrivateKeyInfo(block, block + n);
        KeyRecord* b = ParsePublicKeyInfo(block, block + n);
        // EXPECT and not ASSERT, so the loop goes on and the records and the block are still
        // released.
        EXPECT_FALSE(a || b) << n;
        FreeKeyRecord(a);
        FreeKeyRecord(b);
        free(block);
      }
    }
  }
}

}  // namespace
