// X.509 certificates and revocation lists over a DER buffer they own.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "security/toolkit.h"
#include "security/toolkit/der_header.h"

namespace ZADADU {

namespace {

// Walks the DER encoding field by field and fills zeroed records with the values, copies and
// offsets found. One position moves through the outer SEQUENCE and another through the signed
// part, and the helpers advance these positions past what they read. A record takes over the input
// buffer at once, and a unique_ptr with the matching Free function releases the half-filled record
// on early returns. Optional fields are recognized by their tag, so the reading order must follow
// the encoding order.
enum Function : uint32_t { kFnCertificate = 60, kFnCRL = 61 };

void Fail(uint32_t code, uint32_t module, uint32_t function) { ToolkitSetError(code, module, function, nullptr); }

// The content of the constructed element at *q; *q moves behind it.
bool Enter(const uint8_t** q, const uint8_t* end, const uint8_t** inner, const uint8_t** innerEnd,
           uint32_t module, uint32_t function, uint8_t tag = 0x30) {
  DERHeader h;
  if (!ReadDERHeader(*q, end, &h, function)) return false;
  // An indefinite length gives no end to compute, so it is refused. For 30 03 02 01 05 the inner
  // range starts 2 bytes in and ends at 5, where *q also lands. Callers use innerEnd as the limit
  // for the children.
  if (h.tag != tag || h.indefinite) {
    Fail(kErrStructure, module, function);
    return false;
  }
  *inner = *q + h.headerSize;
  *innerEnd = *inner + h.length;
  *q = *innerEnd;
  return true;
}

// The serial INTEGER: its low 32 bits, and a copy when it has 5 or more
// content bytes.
bool ReadSerial(const uint8_t** q, const uint8_t* end, int32_t* value, uint8_t** copy, int32_t* copyLength,
                uint32_t module, uint32_t function) {
  if (*q >= end || **q != 0x02) {
    Fail(kErrStructure, module, function);
    return false;
  }
  int32_t size = 0;
  *value = DERReadInteger(*q, end, &size, 0);
  // size counts the whole element, so size - 2 is the content length in the short form. 02 04 and
  // four bytes has size 6 and is not copied; 02 05 and five bytes has size 7 and is. A long-form
  // length byte forces a copy.
  if (size - 2 >= 5 || (*q)[1] & 0x80) {
    *copy = static_cast<uint8_t*>(malloc(size_t(size)));
    if (!*copy) {
      Fail(kErrNoMemory, module, function);
      return false;
    }
    // The copy keeps tag and length. Callers pass fields of their record here, so the record's
    // Free function releases it even when a later field fails.
    std::memcpy(*copy, *q, size_t(size));
    *copyLength = size;
  }
  *q += size;
  return true;
}

// AlgorithmIdentifier: its code; -1 when it is no SEQUENCE with an OID.
int32_t AlgorithmCode(const uint8_t** q, const uint8_t* end, uint32_t module, uint32_t function) {
  const uint8_t *inner, *innerEnd;
  if (!Enter(q, end, &inner, &innerEnd, module, function)) return -1;
  // Only the OID is looked at. Parameters are passed over, because Enter has already moved *q
  // behind the whole SEQUENCE.
  return OIDToCode(inner, innerEnd);
}

// *out receives memory that the caller's record owns and later releases with free().
bool ReadSignature(const uint8_t** q, const uint8_t* end, uint8_t** out, int32_t* length) {
  int32_t size = 0;
  if (DERReadBitString(*q, end, &size, out, length, nullptr, 0) < 0) return false;
  *q += size;
  return true;
}

// Lets the CRL parser tell a missing nextUpdate from a malformed one before it commits to reading
// a time.
bool IsTime(const uint8_t* q, const uint8_t* end) { return q < end && (q[0] == 0x17 || q[0] == 0x18); }

bool ReadTime(const uint8_t** q, const uint8_t* end, X509Time* t) {
  int32_t size = 0;
  // ParseTime yields the value but not the element's size, so DERSkip measures it; *q stays put if
  // either one fails.
  if (ParseTime(*q, end, t) < 0 || !DERSkip(*q, end, &size)) return false;
  *q += size;
  return true;
}

}  // namespace

// Takes ownership of der in every case: on failure the buffer is freed here, so the caller must
// not touch it after a null result. A result is released with FreeCertificate.
X509Certificate* ParseCertificate(uint8_t* der, int32_t length) {
  // Zeroed memory matters twice: FreeCertificate can run on a half-filled record, and absent
  // fields such as the version read as 0.
  auto* c = static_cast<X509Certificate*>(calloc(1, sizeof(X509Certificate)));
  if (!c) {
    free(der);
    Fail(kErrNoMemory, kModDER, kFnCertificate);
    return nullptr;
  }
  c->der = der;
  c->derLength = length;
  // Set up after der is stored and before the first check, so even a buffer that is too short is
  // released on return.
  std::unique_ptr<X509Certificate, void (*)(X509Certificate*)> owner(c, FreeCertificate);
  if (!der || length < 2) {
    Fail(kErrStructure, kModDER, kFnCertificate);
    return nullptr;
  }
  const uint8_t* end = der + length;
  const uint8_t *p = der, *cert, *certEnd, *tbs, *tbsEnd;
  if (!Enter(&p, end, &cert, &certEnd, kModDER, kFnCertificate)) return nullptr;
  // Bytes behind the outer SEQUENCE are not counted: if 1000 bytes come in and the SEQUENCE ends
  // at 900, derLength becomes 900. BuildSignedData embeds exactly this many bytes.
  c->derLength = int32_t(certEnd - der);
  // q stays in the outer SEQUENCE, where the algorithm and signature follow, while t below walks
  // the signed part.
  const uint8_t* q = cert;
  if (!Enter(&q, certEnd, &tbs, &tbsEnd, kModDER, kFnCertificate)) return nullptr;
  const uint8_t* t = tbs;
  if (t < tbsEnd && t[0] == 0xA0) {
    const uint8_t *v, *vEnd;
    if (!Enter(&t, tbsEnd, &v, &vEnd, kModDER, kFnCertificate, 0xA0)) return nullptr;
    int32_t size = 0;
    c->version = DERReadInteger(v, vEnd, &size, 0);
    // The encoded number is one less than the version's name, so 2 means version 3. Without the
    // [0] element it stays 0.
    if (c->version < 0 || c->version > 2) {
      Fail(kErrVersionRange, kModDER, kFnCertificate);
      return nullptr;
    }
  }
  // Offsets count from der and span whole elements with their tags, so BuildSignedData can copy
  // them unchanged. The serial 02 03 01 02 03 found at offset 13 gives offset 13 and length 5.
  c->serialOffset = int32_t(t - der);
  if (!ReadSerial(&t, tbsEnd, &c->serial, &c->serialDer, &c->serialDerLength, kModDER, kFnCertificate))
    return nullptr;
  c->serialLength = int32_t(t - der) - c->serialOffset;
  c->signatureAlgorithm = AlgorithmCode(&t, tbsEnd, kModDER, kFnCertificate);
  if (c->signatureAlgorithm < 0) return nullptr;
  int32_t size = 0;
  c->issuerOffset = int32_t(t - der);
  // The result is stored in the record before it is tested, so the owner frees it if DERSkip then
  // fails. ParseName does not move t; DERSkip supplies the size for that.
  if (!(c->issuerText = ParseName(t, tbsEnd, &c->issuer)) || !DERSkip(t, tbsEnd, &size)) return nullptr;
  c->issuerLength = size;
  t += size;
  const uint8_t *validity, *validityEnd;
  if (!Enter(&t, tbsEnd, &validity, &validityEnd, kModDER, kFnCertificate) ||
      !ReadTime(&validity, validityEnd, &c->notBefore) || !ReadTime(&validity, validityEnd, &c->notAfter))
    return nullptr;
  if (!(c->subjectText = ParseName(t, tbsEnd, &c->subject)) || !DERSkip(t, tbsEnd, &size)) return nullptr;
  t += size;
  // The key is known to be non-null from here on, which the read of its kind on the next line
  // needs.
  if (!(c->publicKey = ParsePublicKeyInfo(t, tbsEnd)) || !DERSkip(t, tbsEnd, &size)) return nullptr;
  c->publicKeyKind = c->publicKey->kind;
  t += size;
  if (t < tbsEnd && (t[0] == 0x81 || t[0] == 0x82 || t[0] == 0xA1 || t[0] == 0xA2)) {
    // Unique identifiers are not supported.
    Fail(kErrStructure, kModDER, kFnCertificate);
    return nullptr;
  }
  if (t < tbsEnd && t[0] == 0xA3) {
    // Extensions exist only in version 3, encoded as 2.
    if (c->version != 2) {
      Fail(kErrVersion, kModDER, kFnCertificate);
      return nullptr;
    }
    const uint8_t *x, *xEnd;
    if (!Enter(&t, tbsEnd, &x, &xEnd, kModDER, kFnCertificate, 0xA3)) return nullptr;
    if (!(c->extensions = ParseExtensions(x, xEnd))) return nullptr;
  }
  // The signed part must be used up exactly; a leftover or unexpected field makes the certificate
  // invalid.
  if (t != tbsEnd) {
    Fail(kErrStructure, kModDER, kFnCertificate);
    return nullptr;
  }
  int32_t outer = AlgorithmCode(&q, certEnd, kModDER, kFnCertificate);
  if (outer < 0) return nullptr;
  // The inner identifier is covered by the signature and the outer one is not, so the two must
  // agree.
  if (outer != c->signatureAlgorithm) {
    Fail(kErrSignatureMismatch, kModDER, kFnCertificate);
    return nullptr;
  }
  if (!ReadSignature(&q, certEnd, &c->signature, &c->signatureLength)) return nullptr;
  return owner.release();
}

// Also runs on records whose parsing stopped midway, so pointers not yet filled arrive here as
// null.
void FreeCertificate(X509Certificate* cert) {
  if (!cert) return;
  free(cert->serialDer);
  free(cert->issuerText);
  FreeNameEntries(&cert->issuer);
  free(cert->subjectText);
  FreeNameEntries(&cert->subject);
  FreeKeyRecord(cert->publicKey);
  FreeExtension(cert->extensions);
  free(cert->signature);
  free(cert->der);
  free(cert);
}

// Owns der on success and failure just as ParseCertificate does, but derLength keeps the length
// passed in.
X509CRL* ParseCRL(uint8_t* der, int32_t length) {
  auto* c = static_cast<X509CRL*>(calloc(1, sizeof(X509CRL)));
  if (!c) {
    free(der);
    Fail(kErrNoMemory, kModCRL, kFnCRL);
    return nullptr;
  }
  c->der = der;
  c->derLength = length;
  std::unique_ptr<X509CRL, void (*)(X509CRL*)> owner(c, FreeCRL);
  if (!der || length < 2) {
    Fail(kErrStructure, kModCRL, kFnCRL);
    return nullptr;
  }
  const uint8_t* end = der + length;
  const uint8_t *p = der, *list, *listEnd, *tbs, *tbsEnd;
  if (!Enter(&p, end, &list, &listEnd, kModCRL, kFnCRL)) return nullptr;
  const uint8_t* q = list;
  if (!Enter(&q, listEnd, &tbs, &tbsEnd, kModCRL, kFnCRL)) return nullptr;
  const uint8_t* t = tbs;
  // The version here is a bare INTEGER without a [0] wrapper. The algorithm that follows starts
  // with 0x30, so the tag alone shows whether it is present; 1 means version 2.
  if (t < tbsEnd && t[0] == 0x02) {
    int32_t size = 0;
    c->version = DERReadInteger(t, tbsEnd, &size, 0);
    if (c->version < 0 || c->version > 1) {
      Fail(kErrVersionRange, kModCRL, kFnCRL);
      return nullptr;
    }
    t += size;
  }
  c->signatureAlgorithm = AlgorithmCode(&t, tbsEnd, kModCRL, kFnCRL);
  if (c->signatureAlgorithm < 0) return nullptr;
  int32_t size = 0;
  if (!(c->issuerText = ParseName(t, tbsEnd, &c->issuer)) || !DERSkip(t, tbsEnd, &size)) return nullptr;
  t += size;
  if (!ReadTime(&t, tbsEnd, &c->thisUpdate)) return nullptr;
  if (IsTime(t, tbsEnd) && !ReadTime(&t, tbsEnd, &c->nextUpdate)) return nullptr;
  // An empty list at the very end, 30 00, leaves exactly 2 bytes and is passed over, so revoked
  // stays null.
  if (t < tbsEnd && t[0] == 0x30 && tbsEnd - t > 2) {
    const uint8_t *entries, *entriesEnd;
    DERHeader first;
    const uint8_t* look = DERNext(t, tbsEnd, nullptr);
    // The element is entered as a list only if what DERNext yields is itself a readable SEQUENCE;
    // otherwise t does not move.
    if (look && look < tbsEnd && look[0] == 0x30 && ReadDERHeader(look, tbsEnd, &first, kFnCRL)) {
      if (!Enter(&t, tbsEnd, &entries, &entriesEnd, kModCRL, kFnCRL)) return nullptr;
      // tail is the address of the link to fill next, which keeps the entries in encoding order
      // without a special case for the first.
      RevokedEntry** tail = &c->revoked;
      while (entries < entriesEnd) {
        const uint8_t *e, *eEnd;
        if (!Enter(&entries, entriesEnd, &e, &eEnd, kModCRL, kFnCRL)) return nullptr;
        auto* r = static_cast<RevokedEntry*>(calloc(1, sizeof(RevokedEntry)));
        if (!r) {
          Fail(kErrNoMemory, kModCRL, kFnCRL);
          return nullptr;
        }
        *tail = r;
        // The entry is already linked when its fields are read, so FreeCRL reaches it if one of
        // them fails.
        tail = &r->next;
        if (!ReadSerial(&e, eEnd, &r->serial, &r->serialDer, &r->serialDerLength, kModCRL, kFnCRL) ||
            !ReadTime(&e, eEnd, &r->date))
          return nullptr;
        if (e < eEnd && e[0] == 0x30 && !(r->extensions = ParseExtensions(e, eEnd))) return nullptr;
      }
    }
  }
  if (t < tbsEnd && t[0] == 0xA0) {
    // CRL extensions require version 2, encoded as 1.
    if (c->version != 1) {
      Fail(kErrVersion, kModCRL, kFnCRL);
      return nullptr;
    }
    const uint8_t *x, *xEnd;
    if (!Enter(&t, tbsEnd, &x, &xEnd, kModCRL, kFnCRL, 0xA0)) return nullptr;
    if (!(c->extensions = ParseExtensions(x, xEnd))) return nullptr;
  }
  if (AlgorithmCode(&q, listEnd, kModCRL, kFnCRL) < 0) return nullptr;
  if (!ReadSignature(&q, listEnd, &c->signature, &c->signatureLength)) return nullptr;
  return owner.release();
}

void FreeCRL(X509CRL* crl) {
  if (!crl) return;
  free(crl->issuerText);
  FreeNameEntries(&crl->issuer);
  for (RevokedEntry* r = crl->revoked; r;) {
    // The link is read before the entry holding it is freed.
    RevokedEntry* next = r->next;
    free(r->serialDer);
    FreeExtension(r->extensions);
    free(r);
    r = next;
  }
  FreeExtension(crl->extensions);
  free(crl->signature);
  free(crl->der);
  free(crl);
}

}  // namespace ZADADU
