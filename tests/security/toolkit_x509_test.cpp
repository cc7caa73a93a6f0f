// Certificates and CRLs made by python3-cryptography (and re-assembled
// unsound variants) through the toolkit's parsers.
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

uint32_t Code() { return ToolkitErrorCode(ToolkitGetError()); }

// The static local makes the script run once per process, on the first call; later calls get the
// same directory. A failed script fails the test that asked first, but the path is kept, so later
// tests carry on with whatever files are there.
std::filesystem::path Fixtures() {
  static std::filesystem::path dir = [] {
    auto d = Scratch("x509");
    std::filesystem::create_directories(d);
    auto script = std::filesystem::path(ZIZI_FIXTURE_DIR).parent_path() / "support" / "x509_fixtures.py";
    zizi_test::ToolResult r = zizi_test::RunTool({"/usr/bin/python3", script.string(), d.string()});
    EXPECT_EQ(r.status, 0) << r.output;
    return d;
  }();
  return dir;
}

Bytes Fixture(const std::string& name) { return ReadBytes(Fixtures() / name); }

// Copies the input into a malloc block of exactly its size, so that a memory checker can report a
// read past the end. The callers never free it, not even when parsing fails: the block is handed
// over to the parser. Empty input still gets one byte, because malloc(0) may return null.
uint8_t* Block(const Bytes& b) {
  auto* p = static_cast<uint8_t*>(malloc(b.size() ? b.size() : 1));
  if (!b.empty()) std::memcpy(p, b.data(), b.size());
  return p;
}

struct CertFree {
  void operator()(X509Certificate* c) const { FreeCertificate(c); }
};
using Cert = std::unique_ptr<X509Certificate, CertFree>;

Cert Load(const std::string& name) {
  Bytes der = Fixture(name);
  return Cert(ParseCertificate(Block(der), int32_t(der.size())));
}

TEST(ToolkitX509, NamesAndTheirTexts) {
  Cert ca = Load("ca.der");
  ASSERT_TRUE(ca) << Code();
  EXPECT_STREQ(ca->issuerText, "C=JP, O=Example, CN=Example CA, ");
  EXPECT_EQ(ca->issuer.count, 3);
  EXPECT_EQ(ca->issuer.entries[2].code, kOidCommonName);
  EXPECT_STREQ(ca->issuer.entries[2].text, "Example CA");

  Cert ee = Load("ee.der");
  ASSERT_TRUE(ee) << Code();
  // UTF8String and BMPString values become Shift-JIS and keep their bytes;
  // the multi-valued RDN gives its first attribute (serialNumber, sorted
  // first in the DER SET).
  EXPECT_STREQ(ee->subjectText, "C=JP, O=\x83\x65\x83\x58\x83\x67, OU=\x8A\xBF\x8E\x9A, ?\?=Second, /Email=user@example.com");
  ASSERT_EQ(ee->subject.count, 5);
  const X509NameEntry& o = ee->subject.entries[1];
  // The raw value stays UTF-8, nine bytes for three characters, while subjectText holds the same
  // characters as six bytes of Shift-JIS. The BMPString below likewise keeps its two UTF-16 units,
  // 6F22 and 5B57.
  EXPECT_EQ(o.tag, 0x0C);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(o.value), size_t(o.valueLength)), "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88");
  const X509NameEntry& ou = ee->subject.entries[2];
  EXPECT_EQ(ou.tag, 0x1E);
  EXPECT_EQ(Bytes(ou.value, ou.value + ou.valueLength), (Bytes{0x6F, 0x22, 0x5B, 0x57}));
  EXPECT_EQ(ee->subject.entries[3].code, 0);
  EXPECT_STREQ(ee->subject.entries[3].text, "Second");
  EXPECT_EQ(ee->subject.entries[4].code, kOidEmail);

  Cert many = Load("many.der");
  ASSERT_TRUE(many) << Code();
  // The entry table stops at 16, ending with Unit 15, while the text runs on as far as Unit 19.
  EXPECT_EQ(many->subject.count, 16);
  EXPECT_STREQ(many->subject.entries[15].text, "Unit 15");
  EXPECT_NE(strstr(many->subjectText, "OU=Unit 19, "), nullptr);
  Cert longer = Load("long.der");
  ASSERT_TRUE(longer) << Code();
  EXPECT_EQ(strlen(longer->subjectText), 511u);
}

TEST(ToolkitX509, Times) {
  // Expected values follow struct tm: years from 1900, months from 0. A two-digit year below 50
  // falls in the 2000s, so 49 gives 149 and 50 gives 50. Missing seconds count as 0. An offset is
  // accepted but not applied: 12:30+0900 stays 12:30. The last three rows fail for a letter among
  // the digits, a text that is too short, and a tag that is no time type.
  struct Case {
    uint8_t tag;
    const char* text;
    int year, month, day, hour, minute, second;  // year -1: fails
  } cases[] = {
      {0x17, "491231235959Z", 149, 11, 31, 23, 59, 59},
      {0x17, "500101000000Z", 50, 0, 1, 0, 0, 0},
      {0x17, "0001010000Z", 100, 0, 1, 0, 0, 0},
      {0x18, "20510630235958Z", 151, 5, 30, 23, 59, 58},
      {0x17, "2405011230+0900", 124, 4, 1, 12, 30, 0},
      {0x18, "20240501123045-0500", 124, 4, 1, 12, 30, 45},
      {0x17, "24050112x045Z", -1, 0, 0, 0, 0, 0},
      {0x17, "2", -1, 0, 0, 0, 0, 0},
      {0x04, "240501123045Z", -1, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Bytes element = {c.tag, uint8_t(strlen(c.text))};
    element.insert(element.end(), c.text, c.text + strlen(c.text));
    X509Time t;
    int32_t rc = ParseTime(element.data(), element.data() + element.size(), &t);
    if (c.year < 0) {
      EXPECT_EQ(rc, -1) << c.text;
      EXPECT_EQ(Code(), kErrStructure);
      continue;
    }
    ASSERT_EQ(rc, 0) << c.text;
    EXPECT_EQ(t.tag, c.tag);
    EXPECT_EQ(t.time.tm_year, c.year) << c.text;
    EXPECT_EQ(t.time.tm_mon, c.month) << c.text;
    EXPECT_EQ(t.time.tm_mday, c.day) << c.text;
    EXPECT_EQ(t.time.tm_hour, c.hour) << c.text;
    EXPECT_EQ(t.time.tm_min, c.minute) << c.text;
    EXPECT_EQ(t.time.tm_sec, c.second) << c.text;
  }
  Cert ca = Load("ca.der");
  ASSERT_TRUE(ca);
  EXPECT_EQ(ca->notBefore.tag, 0x17);
  EXPECT_EQ(ca->notAfter.tag, 0x18);
  EXPECT_EQ(ca->notAfter.time.tm_year, 151);
}

TEST(ToolkitX509, VersionsAndRefusedStructures) {
  Cert v1 = Load("v1.der");
  ASSERT_TRUE(v1) << Code();
  // Versions are stored as encoded, one less than their usual name: v1 is 0 here and the v3
  // certificate below is 2.
  EXPECT_EQ(v1->version, 0);
  EXPECT_EQ(v1->extensions, nullptr);
  struct Case {
    const char* file;
    uint32_t error;
  } cases[] = {{"version0_extensions.der", kErrVersion},
               {"unique_id.der", kErrStructure},
               {"algorithm_mismatch.der", kErrSignatureMismatch}};
  for (const Case& c : cases) {
    EXPECT_FALSE(Load(c.file)) << c.file;
    EXPECT_EQ(Code(), c.error) << c.file;
  }
  Cert ca = Load("ca.der");
  ASSERT_TRUE(ca);
  EXPECT_EQ(ca->version, 2);
  EXPECT_EQ(ca->serial, 0x05060708);
  // serialDer holds the whole INTEGER element, two header bytes and eight of value, so index 2 is
  // the first value byte. The serial field shows four bytes, which makes serialDer the form that
  // tells long serials apart.
  ASSERT_EQ(ca->serialDerLength, 10);
  EXPECT_EQ(ca->serialDer[2], 0x01);
  EXPECT_EQ(ca->signatureAlgorithm, kOidECDSAWithSHA256);
  // DER drops leading zero bytes of the two signature integers, so the length can differ between
  // signatures and only a lower bound is checked.
  EXPECT_GT(ca->signatureLength, 60);
  EXPECT_EQ(ca->der[ca->serialOffset], 0x02);
  EXPECT_EQ(ca->der[ca->issuerOffset], 0x30);
}

TEST(ToolkitX509, ExtensionsOfACACertificate) {
  Cert ca = Load("ca.der");
  ASSERT_TRUE(ca) << Code();
  std::vector<std::pair<int32_t, int32_t>> got;
  for (X509Extension* x = ca->extensions; x; x = x->next) got.push_back({x->code, x->critical});
  // Pairs of code and critical flag in list order. The indices into x further down rely on this
  // order, so a new extension in the fixture can shift them. The last pair is an extension without
  // a code, which stays in the list with its raw value.
  std::vector<std::pair<int32_t, int32_t>> expected = {
      {3019, 1}, {3015, 1}, {3037, 0}, {3014, 0}, {3035, 0}, {3017, 0}, {3018, 0},
      {3031, 0}, {8111, 0}, {3032, 0}, {3030, 1}, {3036, 1}, {9105, 0}, {0, 0}};
  EXPECT_EQ(got, expected);
  std::vector<X509Extension*> x;
  for (X509Extension* e = ca->extensions; e; e = e->next) x.push_back(e);
  ASSERT_EQ(x.size(), expected.size());
  EXPECT_EQ(x[0]->cA, 1);
  EXPECT_EQ(x[0]->pathLength, 1);
  // KeyUsage counts bits from the high end: bit 0 is 0x80, bit 5 is 0x04 and bit 6 is 0x02,
  // together 0x86.
  EXPECT_EQ(x[1]->bits, 0x86);  // digitalSignature, keyCertSign, cRLSign
  ASSERT_EQ(x[2]->count, 2);
  EXPECT_STREQ(x[2]->texts[0], "1.3.6.1.5.5.7.3.3");
  EXPECT_EQ(x[3]->keyIdLength, 20);
  EXPECT_EQ(x[4]->keyIdLength, 20);
  EXPECT_EQ(Bytes(x[3]->keyId, x[3]->keyId + 20), Bytes(x[4]->keyId, x[4]->keyId + 20));
  // Subject and issuer alternative names of every kind.
  for (X509Extension* names : {x[5], x[6]}) {
    // The tags are the context numbers of GeneralName: 2 DNS name, 1 mail, 6 URI, 7 IP address, 4
    // directory name, 8 registered ID, 0 other name. The two 7s are an IPv4 and an IPv6 address, 4
    // and 16 bytes long.
    std::vector<int32_t> kinds;
    for (GeneralName* g = names->names; g; g = g->next) kinds.push_back(g->tag);
    EXPECT_EQ(kinds, (std::vector<int32_t>{2, 1, 6, 7, 7, 4, 8, 0}));
  }
  EXPECT_STREQ(reinterpret_cast<char*>(x[6]->names->data), "issuer.example.com");
  EXPECT_STREQ(reinterpret_cast<char*>(x[6]->names->next->data), "user@example.com");
  GeneralName* g = x[5]->names;
  EXPECT_STREQ(reinterpret_cast<char*>(g->data), "example.com");
  g = g->next->next->next;
  EXPECT_EQ(Bytes(g->data, g->data + g->length), (Bytes{192, 0, 2, 7}));
  EXPECT_EQ(g->next->length, 16);
  g = g->next->next;
  ASSERT_TRUE(g->name);
  EXPECT_STREQ(g->name->entries[0].text, "Directory");
  EXPECT_STREQ(reinterpret_cast<char*>(g->next->data), "1.2.3.4");
  EXPECT_EQ(g->next->next->typeCode, 10113);
  EXPECT_STREQ(g->next->next->typeText, "1.3.6.1.4.1.311.20.2.3");
  ASSERT_EQ(x[7]->pointCount, 1);
  EXPECT_STREQ(reinterpret_cast<char*>(x[7]->points[0].fullName->data), "http://example.com/ca.crl");
  ASSERT_EQ(x[8]->accessCount, 2);
  EXPECT_EQ(x[8]->access[0].method, 8112);
  EXPECT_EQ(x[8]->access[1].method, 8113);
  ASSERT_TRUE(x[9]->policies);
  EXPECT_STREQ(x[9]->policies->identifier, "1.2.3.4.5");
  PolicyQualifier* q = x[9]->policies->qualifiers;
  ASSERT_TRUE(q && q->next);
  EXPECT_EQ(q->code, 8121);
  EXPECT_STREQ(q->text, "https://example.com/cps");
  EXPECT_EQ(q->next->code, 8122);
  EXPECT_STREQ(q->next->organization, "Example Org");
  EXPECT_EQ(q->next->noticeCount, 2);
  EXPECT_EQ(q->next->notices[1], 2);
  EXPECT_STREQ(q->next->text, "Explicit notice");
  ASSERT_TRUE(x[10]->permitted && x[10]->excluded);
  EXPECT_STREQ(reinterpret_cast<char*>(x[10]->excluded->base->data), "bad.example.com");
  EXPECT_EQ(x[10]->permitted->maximum, -1);
  EXPECT_EQ(x[11]->requireExplicit, 0);
  EXPECT_EQ(x[11]->inhibitMapping, 2);
  EXPECT_EQ(x[13]->valueLength, 2);

  // An empty SEQUENCE leaves both fields at their defaults: cA is false, and pathLength is -1
  // rather than 0, since 0 is a real limit.
  X509Extension empty{};
  const uint8_t emptySequence[] = {0x30, 0x00};
  ASSERT_EQ(ParseExtension(3019, emptySequence, 2, &empty), 0);
  EXPECT_EQ(empty.cA, 0);
  EXPECT_EQ(empty.pathLength, -1);
  // 04 00 is an empty OCTET STRING, where the extension wants NULL, 05 00; the tag alone decides
  // the refusal.
  const uint8_t notNull[] = {0x04, 0x00};
  X509Extension nocheck{};
  EXPECT_EQ(ParseExtension(9105, notNull, 2, &nocheck), -1);
  EXPECT_EQ(Code(), 8u);
}

TEST(ToolkitX509, RevocationList) {
  Bytes der = Fixture("crl.der");
  std::unique_ptr<X509CRL, void (*)(X509CRL*)> crl(ParseCRL(Block(der), int32_t(der.size())), FreeCRL);
  ASSERT_TRUE(crl) << Code();
  EXPECT_EQ(crl->version, 1);
  EXPECT_STREQ(crl->issuerText, "C=JP, O=Example, CN=Example CA, ");
  EXPECT_EQ(crl->thisUpdate.time.tm_year, 124);
  EXPECT_EQ(crl->nextUpdate.time.tm_mday, 8);
  std::vector<int32_t> serials, reasons;
  for (RevokedEntry* r = crl->revoked; r; r = r->next) {
    serials.push_back(r->serial);
    ASSERT_TRUE(r->extensions);
    EXPECT_EQ(r->extensions->code, 3021);
    // number holds the reason of a revoked entry, here 1 keyCompromise and 4 superseded, and
    // further down the CRL number 42: one field serves whichever extension the code names.
    reasons.push_back(r->extensions->number);
  }
  EXPECT_EQ(serials, (std::vector<int32_t>{7, 0x22334455}));
  EXPECT_EQ(reasons, (std::vector<int32_t>{1, 4}));
  ASSERT_TRUE(crl->revoked->next->serialDer);
  EXPECT_EQ(crl->revoked->next->serialDerLength, 7);
  std::vector<int32_t> codes;
  for (X509Extension* x = crl->extensions; x; x = x->next) codes.push_back(x->code);
  EXPECT_EQ(codes, (std::vector<int32_t>{3035, 3020}));
  EXPECT_EQ(crl->extensions->next->number, 42);
}

TEST(ToolkitX509, PublicKeysMatchTheirPrivateKeys) {
  Cert ca = Load("ca.der"), ee = Load("ee.der");
  ASSERT_TRUE(ca && ee);
  Bytes caKey = Fixture("ca.key"), eeKey = Fixture("ee.key");
  std::unique_ptr<KeyRecord, void (*)(KeyRecord*)> a(ParsePrivateKeyInfo(caKey.data(), caKey.data() + caKey.size()),
                                                      FreeKeyRecord);
  std::unique_ptr<KeyRecord, void (*)(KeyRecord*)> b(ParsePrivateKeyInfo(eeKey.data(), eeKey.data() + eeKey.size()),
                                                      FreeKeyRecord);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(ca->publicKeyKind, kKeyECPublic);
  EXPECT_EQ(ee->publicKey->size, 256);
  // Zero means a match. The crossed pairs below are needed too, since a function that returned 0
  // for everything would pass these two lines.
  EXPECT_EQ(KeyMatchesCertificate(a.get(), ca->publicKey), 0);
  EXPECT_EQ(KeyMatchesCertificate(b.get(), ee->publicKey), 0);
  EXPECT_NE(KeyMatchesCertificate(a.get(), ee->publicKey), 0);
  EXPECT_NE(KeyMatchesCertificate(b.get(), ca->publicKey), 0);
}

TEST(ToolkitX509, EveryTruncationFailsCleanly) {
  for (const char* name : {"ca.der", "ee.der", "v1.der", "many.der", "long.der", "crl.der"}) {
    Bytes full = Fixture(name);
    bool crl = std::string(name) == "crl.der";
    // Every proper prefix must fail, because the outer SEQUENCE length is cut off itself or
    // promises more bytes than are there. With n = 0 the parser gets a valid pointer and no data.
    for (size_t n = 0; n < full.size(); ++n) {
      Bytes cut(full.begin(), full.begin() + n);
      if (crl) {
        X509CRL* c = ParseCRL(Block(cut), int32_t(n));
        EXPECT_FALSE(c) << name << " " << n;
        FreeCRL(c);
      } else {
        X509Certificate* c = ParseCertificate(Block(cut), int32_t(n));
        EXPECT_FALSE(c) << name << " " << n;
        FreeCertificate(c);
      }
    }
  }
}

}  // namespace
