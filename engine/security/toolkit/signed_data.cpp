// The detached CMS SignedData (RFC 5652) of a document signature: one
// signer by issuer and serial number, SHA-256, signed attributes.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "security/sha256.h"
#include "security/toolkit.h"
#include "security/wipe.h"

namespace ZADADU {

namespace {

// Builds the signature from the inside out: the small helpers each append one finished DER element
// to a byte vector, and the caller wraps that vector in the next element. BuildSignedData encodes
// the signed attributes, hashes them as a SET, has the key sign that hash, and then nests signer,
// certificate and algorithm elements up to the outer ContentInfo. The helpers just return false,
// and the builder turns that into one posted error. The result is a malloc buffer that the caller
// releases with free().
enum Function : uint32_t { kFnBuild = 20 };

using Bytes = std::vector<uint8_t>;

// 16 << 20 is 16,777,216 bytes, and it bounds both the certificate and the content of each
// element. A certificate one byte under it passes the entry check, but the SignedData around it
// grows past the limit and the build ends in kErrRange.
constexpr int32_t kMaxLength = 16 << 20;

void Fail(uint32_t code) { ToolkitSetError(code, kModPKCS7, kFnBuild, nullptr); }

// tag, length and content; false when the length cannot be written.
bool Element(uint8_t tag, const Bytes& content, Bytes* out) {
  // Appends to *out without clearing it, so elements can be collected one after another. 300
  // content bytes under tag 0x30 start with 30 82 01 2C.
  if (content.size() > size_t(kMaxLength)) return false;
  uint8_t header[5] = {tag};
  int32_t field = 0;
  if (DERWriteLength(int32_t(content.size()), header + 1, &field) < 0) return false;
  out->insert(out->end(), header, header + 1 + field);
  out->insert(out->end(), content.begin(), content.end());
  return true;
}

Bytes Concat(std::initializer_list<const Bytes*> parts) {
  Bytes out;
  for (const Bytes* p : parts) out.insert(out.end(), p->begin(), p->end());
  return out;
}

// Appends the complete element, tag and length included, which is why callers put it straight into
// a SEQUENCE without calling Element.
bool OID(int32_t code, Bytes* out) {
  uint8_t buffer[40];
  int32_t size = 0;
  if (CodeToOID(code, buffer, &size) < 0) return false;
  out->insert(out->end(), buffer, buffer + size);
  return true;
}

// AlgorithmIdentifier, with a NULL parameter when asked.
bool Algorithm(int32_t code, bool null, Bytes* out) {
  Bytes content;
  if (!OID(code, &content)) return false;
  // The RSA signature algorithm asks for the NULL, the two bytes 05 00; the digest algorithm and
  // the DSA and ECDSA identifiers leave the parameter out altogether.
  if (null) {
    uint8_t n[2];
    DERWriteNull(n);
    content.insert(content.end(), n, n + 2);
  }
  return Element(0x30, content, out);
}

// Attribute { type, SET { value } }.
bool Attribute(int32_t code, const Bytes& value, Bytes* out) {
  Bytes type, set;
  // The value must already be a complete DER element, since the SET wraps it as it is.
  return OID(code, &type) && Element(0x31, value, &set) && Element(0x30, Concat({&type, &set}), out);
}

// UTCTime through 2049, GeneralizedTime from 2050.
bool SigningTime(int64_t seconds, Bytes* out) {
  time_t t = time_t(seconds);
  struct tm tm;
  // A two-digit year can only stand for 1950 to 2049 and a four-digit one ends at 9999, so years
  // outside that range are refused, as is a time gmtime_r cannot convert.
  if (!gmtime_r(&t, &tm) || tm.tm_year + 1900 < 1950 || tm.tm_year + 1900 > 9999) return false;
  char text[64];
  bool utc = tm.tm_year + 1900 < 2050;
  // The star takes the year's width from the arguments. 5 March 2024, 07:08:09 becomes
  // 240305070809Z under tag 0x17; the same moment in 2051 becomes 20510305070809Z under 0x18.
  snprintf(text, sizeof text, "%0*d%02d%02d%02d%02d%02dZ", utc ? 2 : 4, utc ? tm.tm_year % 100 : tm.tm_year + 1900,
           tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return Element(utc ? 0x17 : 0x18, Bytes(text, text + strlen(text)), out);
}

}  // namespace

// Takes the 32-byte digest of the document, not the document itself. *length is written only on
// success; null means failure, and nothing is left for the caller to free.
uint8_t* BuildSignedData(const KeyRecord* key, const X509Certificate* cert, const uint8_t* digest,
                         int32_t digestLength, int64_t signingTime, int32_t* length) {
  if (!key || !cert || !digest || !length || !cert->der) {
    Fail(kErrMissing);
    return nullptr;
  }
  // The sums are made in 64 bits because an offset near 2,147,483,647 plus a length would wrap
  // negative in 32 bits and pass the comparison.
  if (digestLength != 32 || cert->derLength <= 0 || cert->derLength > kMaxLength || cert->issuerLength <= 0 ||
      cert->serialLength <= 0 || int64_t(cert->issuerOffset) + cert->issuerLength > cert->derLength ||
      int64_t(cert->serialOffset) + cert->serialLength > cert->derLength) {
    Fail(kErrRange);
    return nullptr;
  }
  // Only private key kinds can sign; a record of another kind gives 0 and ends in kErrAlgorithm.
  int32_t signatureCode = key->kind == kKeyRSAPrivate   ? kOidSHA256WithRSA
                          : key->kind == kKeyDSAPrivate ? kOidDSAWithSHA256
                          : key->kind == kKeyECPrivate  ? kOidECDSAWithSHA256
                                                        : 0;
  if (!signatureCode) {
    Fail(kErrAlgorithm);
    return nullptr;
  }
  // Signed attributes in DER order: sorted by their encodings.
  Bytes dataType, contentType, time, timeValue, messageDigest, digestValue;
  // dataType is used twice: here as the value of the content type attribute, and later as the
  // whole encapsulated content info. Both have to name the same type.
  if (!OID(kOidData, &dataType) || !Attribute(kOidContentType, dataType, &contentType) ||
      !SigningTime(signingTime, &timeValue) || !Attribute(kOidSigningTime, timeValue, &time) ||
      !Element(0x04, Bytes(digest, digest + 32), &digestValue) ||
      !Attribute(kOidMessageDigest, digestValue, &messageDigest)) {
    Fail(kErrRange);
    return nullptr;
  }
  std::vector<Bytes> attributes = {contentType, time, messageDigest};
  // DER orders a SET OF by its members' encodings.
  std::sort(attributes.begin(), attributes.end(), [](const Bytes& a, const Bytes& b) {
    // All three encodings begin with 0x30, so the length byte decides first: content type has 24,
    // a UTCTime signing time 28, message digest 47. On an equal prefix the shorter one goes first.
    const size_t n = std::min(a.size(), b.size());
    const int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
    return c != 0 ? c < 0 : a.size() < b.size();
  });
  Bytes attributeContent;
  for (const Bytes& a : attributes) attributeContent.insert(attributeContent.end(), a.begin(), a.end());
  Bytes signedSet, signedImplicit;
  // The same content is encoded under two tags. The signature covers the SET form (0x31), while
  // the message carries the [0] form (0xA0), so both must come from the same sorted bytes.
  Element(0x31, attributeContent, &signedSet);
  Element(0xA0, attributeContent, &signedImplicit);

  // The signature over the DER SET of the attributes.
  uint8_t hash[32];
  SHA256Context sha;
  sha.Init();
  // What gets signed is the hash of the attributes. The document's digest is covered through the
  // message digest attribute inside them.
  sha.Update(signedSet.data(), uint32_t(signedSet.size()));
  sha.Final(hash);
  uint8_t* value = nullptr;
  int32_t valueLength = 0;
  // The PKCS #1 call returns no length, so the key's size serves as the signature length; the
  // other call reports its own through valueLength.
  if (key->kind == kKeyRSAPrivate) {
    value = SignDigestPKCS1(key, hash, 32, kOidSHA256);
    valueLength = key->size;
  } else {
    value = PrivateKeyOperation(key, hash, 32, nullptr, &valueLength);
  }
  // The hash is wiped ahead of the null check so that the failure path clears it too.
  Wipe(hash, sizeof hash);
  if (!value) return nullptr;
  Bytes signatureValue;
  // The signature is copied into a vector and freed before ok is looked at, so a later failure
  // cannot leak it.
  bool ok = Element(0x04, Bytes(value, value + valueLength), &signatureValue);
  free(value);

  Bytes version, sid, sidContent, digestAlgorithm, signatureAlgorithm, signerInfo, signerInfos;
  uint8_t one[8];
  int32_t oneSize = 0;
  // DER for 1 is 02 01 01. The same bytes serve as version of both the SignerInfo and the
  // SignedData.
  DERWriteInteger(1, one, &oneSize);
  version.assign(one, one + oneSize);
  // The issuer Name and serial INTEGER exactly as the certificate has them.
  sidContent.assign(cert->der + cert->issuerOffset, cert->der + cert->issuerOffset + cert->issuerLength);
  sidContent.insert(sidContent.end(), cert->der + cert->serialOffset,
                    cert->der + cert->serialOffset + cert->serialLength);
  // digestAlgorithm is needed twice, in the SignerInfo and in the SignedData's set of digest
  // algorithms. Starting with ok keeps an earlier failure from being overwritten.
  ok = ok && Element(0x30, sidContent, &sid) && Algorithm(kOidSHA256, false, &digestAlgorithm) &&
       Algorithm(signatureCode, key->kind == kKeyRSAPrivate, &signatureAlgorithm) &&
       Element(0x30, Concat({&version, &sid, &digestAlgorithm, &signedImplicit, &signatureAlgorithm, &signatureValue}),
               &signerInfo) &&
       Element(0x31, signerInfo, &signerInfos);
  Bytes digestAlgorithms, encapsulated, certificates, signedData, explicitContent, signedDataType, contentInfo;
  Bytes certificate(cert->der, cert->der + cert->derLength);
  // The encapsulated content info holds the type alone and no content, which makes the signature
  // detached. The order inside each Concat is the field order of the structure and must stay.
  ok = ok && Element(0x31, digestAlgorithm, &digestAlgorithms) && Element(0x30, dataType, &encapsulated) &&
       Element(0xA0, certificate, &certificates) &&
       Element(0x30, Concat({&version, &digestAlgorithms, &encapsulated, &certificates, &signerInfos}),
               &signedData) &&
       Element(0xA0, signedData, &explicitContent) && OID(kOidSignedData, &signedDataType) &&
       Element(0x30, Concat({&signedDataType, &explicitContent}), &contentInfo);
  if (!ok) {
    Fail(kErrRange);
    return nullptr;
  }
  // The vector's memory dies with this function, so the bytes move to a malloc block the caller
  // can own.
  auto* out = static_cast<uint8_t*>(malloc(contentInfo.size()));
  if (!out) {
    Fail(kErrNoMemory);
    return nullptr;
  }
  std::memcpy(out, contentInfo.data(), contentInfo.size());
  *length = int32_t(contentInfo.size());
  return out;
}

}  // namespace ZADADU
