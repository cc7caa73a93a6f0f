// PKCS#12 files: the MAC, the authenticated safe, encrypted contents and
// bags, and the choice of certificate and key.
#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "security/toolkit.h"
#include "security/toolkit/der_header.h"
#include "security/toolkit/digest_kind.h"
#include "security/wipe.h"

namespace ZADADU {

namespace {

// Turns a password-protected certificate file into a linked list of keys, certificates and CRLs,
// and picks one certificate or key from it. LoadPKCS12File reads the whole file, hands it to
// ParsePFX and wipes it. ParsePFX checks the MAC, decodes up to eight contents into wiped buffers
// and then turns each SafeBag into a list entry. One password block is shared by the MAC check and
// every decryption, so each of them sets its own parameters in it first. The caller owns the list
// and ends it with FreePKCS12, which also frees the objects the getters return.
enum Function : uint32_t {
  kFnRead = 1,
  kFnParse = 2,
  kFnMac = 3,
  kFnSafe = 4,
  kFnDecrypt = 5,
  kFnBag = 6,
  kFnAttributes = 7,
  kFnChoose = 8,
};

constexpr int32_t kMaxContents = 8;

// A code of 0 records nothing. The constant false result lets bool callers return the call
// directly, while pointer functions ignore it and return nullptr.
bool Fail(uint32_t code, uint32_t function) {
  if (code) ToolkitSetError(code, kModPKCS12, function, nullptr);
  return false;
}

struct BlockFree {
  void operator()(PFXPassword* b) const { FreePFXPassword(b); }
};
using Password = std::unique_ptr<PFXPassword, BlockFree>;

// A malloc block wiped before it is freed.
struct Plain {
  uint8_t* p = nullptr;
  int32_t n = 0;
  ~Plain() {
    Wipe(p, size_t(n > 0 ? n : 0));
    free(p);
  }
};

// The content of the constructed element at *q (of the given tag);
// *q moves behind it.
bool Enter(const uint8_t** q, const uint8_t* end, const uint8_t** inner, const uint8_t** innerEnd,
           uint8_t tag = 0x30) {
  DERHeader h;
  if (!ReadDERHeader(*q, end, &h, kFnParse)) return false;
  if (h.tag != tag) return Fail(kErrStructure, kFnParse);
  // DERSkip finds the end of the whole element, which h.length cannot give for an indefinite one.
  // For 30 03 02 01 05 the content runs from offset 2 to 5, where the element ends too. For 30 80
  // 02 01 05 00 00 the element ends at 7 and the content at 5.
  const uint8_t* after = DERSkip(*q, end, nullptr);
  if (!after) return false;
  *inner = *q + h.headerSize;
  // An indefinite element's content ends before its end-of-contents.
  *innerEnd = h.indefinite ? after - 2 : *inner + h.length;
  *q = after;
  return true;
}

// The [0] EXPLICIT OCTET STRING of an id-data ContentInfo's content.
bool DataContent(const uint8_t* q, const uint8_t* end, Plain* out) {
  const uint8_t *explicitContent, *explicitEnd;
  if (!Enter(&q, end, &explicitContent, &explicitEnd, 0xA0)) return false;
  int32_t size = 0;
  return DERReadOctetString(explicitContent, explicitEnd, &size, &out->p, &out->n, 0) == 0;
}

// Decrypts `data` with the AlgorithmIdentifier at `algorithm` into out.
bool Decrypt(const uint8_t* algorithm, const uint8_t* end, const uint8_t* data, int32_t length,
             PFXPassword* password, Plain* out) {
  if (ReadPBEParams(algorithm, end, password) < 0) return false;
  password->data = data;
  password->dataLength = length;
  // The block is eight bytes longer than the input, which also keeps the request above zero for
  // empty data. n counts these bytes while PBEDecrypt runs, so after a failure the whole block is
  // wiped.
  out->p = static_cast<uint8_t*>(calloc(size_t(length) + 8, 1));
  if (!out->p) return Fail(kErrNoMemory, kFnDecrypt);
  out->n = length + 8;
  bool ok = PBEDecrypt(password, out->p) == 0;
  // The ciphertext belongs to the caller, which frees it on return, so the longer-lived password
  // block must not keep the pointer.
  password->data = nullptr;
  password->dataLength = 0;
  // This is the ciphertext's length, so any cipher padding is still counted. Readers must find the
  // end of the data from its DER lengths.
  if (ok) out->n = length;
  return ok;
}

// EncryptedData { version 0, EncryptedContentInfo { data, algorithm, [0] } }.
bool EncryptedContent(const uint8_t* q, const uint8_t* end, PFXPassword* password, Plain* out) {
  const uint8_t *e, *eEnd, *data, *dataEnd, *info, *infoEnd;
  if (!Enter(&q, end, &e, &eEnd, 0xA0) || !Enter(&e, eEnd, &data, &dataEnd)) return false;
  int32_t size = 0;
  if (DERReadInteger(data, dataEnd, &size, 0) != 0) return Fail(kErrVersion, kFnDecrypt);
  // The integer was read through a copy of the pointer, so the version has to be stepped over by
  // hand.
  data += size;
  if (!Enter(&data, dataEnd, &info, &infoEnd)) return false;
  if (OIDToCode(info, infoEnd) != kOidData) return Fail(kErrStructure, kFnDecrypt);
  const uint8_t* algorithm = DERSkip(info, infoEnd, nullptr);
  const uint8_t* encrypted = algorithm ? DERSkip(algorithm, infoEnd, nullptr) : nullptr;
  // Class bits must be context-specific and the tag number 0, while bit 0x20 is left out of the
  // test. So 0x80 (primitive) and 0xA0 (segments) both pass, and 0x04 fails. The end check comes
  // before the byte is read, because the field may be absent.
  if (!encrypted || encrypted >= infoEnd || (encrypted[0] & 0x1F) != 0 || (encrypted[0] & 0xC0) != 0x80)
    return Fail(kErrStructure, kFnDecrypt);
  // [0] IMPLICIT OCTET STRING, primitive or in segments.
  Plain cipher;
  if (DERReadOctetString(encrypted, infoEnd, &size, &cipher.p, &cipher.n, 1) < 0) return false;
  return Decrypt(algorithm, infoEnd, cipher.p, cipher.n, password, out);
}

// The object pointer is untyped, so kind alone decides which function frees it. A new bag kind
// needs a branch here as well as in ReadBag.
void FreeBagObject(PKCS12Bag* bag) {
  if (bag->kind == kBagKey) FreeKeyRecord(static_cast<KeyRecord*>(bag->object));
  else if (bag->kind == kBagCertificate) FreeCertificate(static_cast<X509Certificate*>(bag->object));
  else if (bag->kind == kBagCRL) FreeCRL(static_cast<X509CRL*>(bag->object));
}

// Takes ownership of object even when it fails, so callers must not free it afterwards. New bags
// go to the front, which leaves the list in reverse file order; Choose depends on that.
bool Insert(PKCS12Bags* bags, int32_t kind, void* object, int32_t keyId) {
  auto* bag = static_cast<PKCS12Bag*>(calloc(1, sizeof(PKCS12Bag)));
  if (!bag) {
    // A bag on the stack lets FreeBagObject pick the right release function although no list entry
    // could be allocated.
    PKCS12Bag temporary{kind, nullptr, 0, object};
    FreeBagObject(&temporary);
    return Fail(kErrNoMemory, kFnBag);
  }
  bag->kind = kind;
  bag->object = object;
  bag->keyId = keyId;
  bag->next = bags->first;
  bags->first = bag;
  return true;
}

// The attributes SET after a bag's value: localKeyId sets the flag,
// friendlyName and identifiers outside the table are skipped.
bool ReadAttributes(const uint8_t* q, const uint8_t* end, int32_t* keyId) {
  // Attributes are optional: if the bag ends here or another tag follows, the bag is accepted and
  // keyId stays as it was.
  if (q >= end || q[0] != 0x31) return true;
  const uint8_t *set, *setEnd;
  if (!Enter(&q, end, &set, &setEnd, 0x31)) return false;
  while (set < setEnd) {
    const uint8_t *attribute, *attributeEnd;
    if (!Enter(&set, setEnd, &attribute, &attributeEnd)) return false;
    int32_t code = OIDToCode(attribute, attributeEnd);
    // A negative code is an identifier that could not be read and fails the bag. Code 0, one
    // outside the table, is let through below.
    if (code < 0) return false;
    // Only the presence of the attribute counts; its value is not read or compared.
    if (code == kOidLocalKeyId) *keyId = 1;
    else if (code != 0 && code != kOidFriendlyName) return Fail(kErrStructure, kFnAttributes);
  }
  return true;
}

// The value holds an AlgorithmIdentifier followed by an OCTET STRING with the encrypted key. The
// pointer info still stands at the algorithm when it is passed to Decrypt. Both buffers are wiped
// on return, and the caller owns the key.
KeyRecord* ShroudedKey(const uint8_t* value, const uint8_t* end, PFXPassword* password) {
  const uint8_t *info, *infoEnd;
  if (!Enter(&value, end, &info, &infoEnd)) return nullptr;
  const uint8_t* data = DERSkip(info, infoEnd, nullptr);
  if (!data || data >= infoEnd || data[0] != 0x04) {
    Fail(kErrOctetString, kFnBag);
    return nullptr;
  }
  Plain cipher, plain;
  int32_t size = 0;
  if (DERReadOctetString(data, infoEnd, &size, &cipher.p, &cipher.n, 0) < 0 ||
      !Decrypt(info, infoEnd, cipher.p, cipher.n, password, &plain))
    return nullptr;
  return ParsePrivateKeyInfo(plain.p, plain.p + plain.n);
}

// CertBag or CRLBag: { id, [0] EXPLICIT OCTET STRING } parsed by its parser.
void* ValueObject(const uint8_t* value, const uint8_t* end, int32_t expectedId, bool certificate) {
  const uint8_t *bag, *bagEnd;
  if (!Enter(&value, end, &bag, &bagEnd)) return nullptr;
  // The identifier inside the bag must match the bag's own type, so a certificate bag holding
  // something other than an X.509 certificate is refused before its value is decoded.
  if (OIDToCode(bag, bagEnd) != expectedId) {
    Fail(kErrStructure, kFnBag);
    return nullptr;
  }
  const uint8_t* explicitValue = DERSkip(bag, bagEnd, nullptr);
  const uint8_t *inner, *innerEnd;
  if (!explicitValue || !Enter(&explicitValue, bagEnd, &inner, &innerEnd, 0xA0)) return nullptr;
  uint8_t* der = nullptr;
  int32_t length = 0, size = 0;
  if (DERReadOctetString(inner, innerEnd, &size, &der, &length, 0) < 0) return nullptr;
  if (certificate) return ParseCertificate(der, length);
  return ParseCRL(der, length);
}

// One SafeBag into the list.
bool ReadBag(const uint8_t** q, const uint8_t* end, PKCS12Bags* bags, PFXPassword* password) {
  const uint8_t *bag, *bagEnd;
  // This moves the caller's pointer behind the whole bag, so the loop in ReadSafeContents advances
  // even though the fields are read separately.
  if (!Enter(q, end, &bag, &bagEnd)) return false;
  int32_t code = OIDToCode(bag, bagEnd);
  if (code < 0) return false;
  const uint8_t* explicitValue = DERSkip(bag, bagEnd, nullptr);
  const uint8_t *value, *valueEnd;
  if (!explicitValue || !Enter(&explicitValue, bagEnd, &value, &valueEnd, 0xA0)) return false;
  int32_t keyId = 0;
  // Enter has moved explicitValue behind the [0] element, where the attributes start if there are
  // any. They are read before the value is parsed, so a failure here has no key or certificate to
  // release.
  if (!ReadAttributes(explicitValue, bagEnd, &keyId)) return false;
  switch (code) {
    case kOidKeyBag: {
      KeyRecord* key = ParsePrivateKeyInfo(value, valueEnd);
      return key && Insert(bags, kBagKey, key, keyId);
    }
    case kOidShroudedKeyBag: {
      KeyRecord* key = ShroudedKey(value, valueEnd, password);
      return key && Insert(bags, kBagKey, key, keyId);
    }
    case kOidCertBag: {
      void* cert = ValueObject(value, valueEnd, kOidX509Certificate, true);
      return cert && Insert(bags, kBagCertificate, cert, keyId);
    }
    case kOidCRLBag: {
      void* crl = ValueObject(value, valueEnd, kOidX509CRL, false);
      return crl && Insert(bags, kBagCRL, crl, keyId);
    }
    default:
      // A bag type not handled above, including an identifier outside the table, fails the whole
      // file instead of being skipped.
      return Fail(kErrStructure, kFnBag);
  }
}

// Every bag of a SafeContents, whether it came encrypted or as plain data
// (files exported without content encryption keep keys and certificates
// there).
bool ReadSafeContents(const Plain& contents, PKCS12Bags* bags, PFXPassword* password) {
  const uint8_t* q = contents.p;
  const uint8_t* end = contents.p + contents.n;
  const uint8_t *safe, *safeEnd;
  // Only the first SEQUENCE is walked. Bytes behind it, such as the padding Decrypt leaves counted
  // in n, are ignored.
  if (!Enter(&q, end, &safe, &safeEnd)) return false;
  // One bad bag stops the reading. Bags already inserted stay in the list and are freed by the
  // owner in ParsePFX.
  while (safe < safeEnd)
    if (!ReadBag(&safe, safeEnd, bags, password)) return false;
  return true;
}

// MacData: checked before anything is decrypted.
bool CheckMac(const uint8_t* q, const uint8_t* end, const Plain& safe, PFXPassword* password) {
  // The MAC is mandatory here: a file that ends after its contents is refused.
  if (q >= end) return Fail(kErrStructure, kFnMac);
  const uint8_t *mac, *macEnd, *info, *infoEnd, *algorithm, *algorithmEnd;
  // Each Enter moves the outer pointer past what it opened. Afterwards info stands at the stored
  // digest and mac at the salt.
  if (!Enter(&q, end, &mac, &macEnd) || !Enter(&mac, macEnd, &info, &infoEnd) ||
      !Enter(&info, infoEnd, &algorithm, &algorithmEnd))
    return false;
  int32_t digestCode = OIDToCode(algorithm, algorithmEnd);
  // The list limits which digests may be used for the MAC, whatever else FindDigest knows.
  const bool macDigest =
      digestCode == kOidSHA1 || digestCode == kOidSHA256 || digestCode == kOidSHA384 || digestCode == kOidSHA512;
  const DigestKind* kind = macDigest ? FindDigest(digestCode) : nullptr;
  if (!kind) return Fail(kErrAlgorithm, kFnMac);
  Plain stored, salt;
  int32_t size = 0;
  if (DERReadOctetString(info, infoEnd, &size, &stored.p, &stored.n, 0) < 0) return false;
  // The comparison below reads kind->size bytes from the stored digest, so the lengths must agree
  // first. For SHA-256 that means exactly 32 bytes.
  if (stored.n != kind->size) return Fail(kErrStructure, kFnMac);
  if (DERReadOctetString(mac, macEnd, &size, &salt.p, &salt.n, 0) < 0) return false;
  mac += size;
  // The count is optional in MacData, and 1 is its default.
  int32_t iterations = 1;
  if (mac < macEnd) {
    if (mac[0] != 0x02) return Fail(kErrInteger, kFnMac);
    iterations = DERReadInteger(mac, macEnd, &size, 0);
  }
  // The count comes from the file, so the upper limit bounds the work one file can demand.
  if (iterations < 1 || iterations > kMaxIterations) return Fail(kErrRange, kFnMac);
  // The block takes over the new salt's memory, so a salt it already holds is freed first.
  free(password->salt);
  password->salt = salt.p;
  password->saltLength = salt.n;
  salt.p = nullptr;
  password->iterations = iterations;
  password->digest = digestCode;
  // The MAC key is as long as the digest, 32 bytes for SHA-256. PKCS12DeriveKey gets its
  // parameters through the block, so these fields must be set before the call.
  password->keyLength = kind->size;
  Plain key;
  key.p = PKCS12DeriveKey(password, 3);
  key.n = kind->size;
  if (!key.p) return false;
  uint8_t computed[kMaxDigestSize];
  HMAC(*kind, key.p, key.n, safe.p, safe.n, computed);
  // CRYPTO_memcmp takes the same time wherever the first difference lies. A wrong password
  // normally shows up here too, because the key is derived from it.
  bool same = CRYPTO_memcmp(computed, stored.p, size_t(kind->size)) == 0;
  Wipe(computed, sizeof computed);
  return same || Fail(kErrMAC, kFnMac);
}

}  // namespace

// The caller frees the returned block with free. *size is written only on success, and size may be
// null.
uint8_t* ReadPKCS12File(const char* path, int64_t* size) {
  if (!path) {
    Fail(kErrMissing, kFnRead);
    return nullptr;
  }
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    Fail(kErrUnavailable, kFnRead);
    return nullptr;
  }
  struct stat st;
  uint8_t* block = nullptr;
  // Directories, pipes and devices get a length of 0, and so end in the same error as an empty
  // file.
  int64_t n = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? int64_t(st.st_size) : 0;
  if (n <= 0) {
    Fail(kErrUnavailable, kFnRead);
  } else if (n > kMaxPKCS12File) {
    Fail(kErrRange, kFnRead);
  } else if (!(block = static_cast<uint8_t*>(calloc(size_t(n) + 2, 1)))) {
    Fail(kErrNoMemory, kFnRead);
  } else {
    int64_t got = 0;
    while (got < n) {
      // read may return fewer bytes than asked for, hence the loop. An error or an early end of
      // file stops it with got below n, which is reported as a short file.
      ssize_t r = read(fd, block + got, size_t(n - got));
      if (r <= 0) break;
      got += r;
    }
    if (got != n) {
      Fail(kErrFileShort, kFnRead);
      free(block);
      block = nullptr;
    } else if (block[0] != 0x30) {
      ToolkitSetError(kErrTag, kModPKCS12, kFnRead, nullptr);
      free(block);
      block = nullptr;
    }
  }
  close(fd);
  if (block && size) *size = n;
  return block;
}

PKCS12Bags* ParsePFX(const uint8_t* p, const uint8_t* end, const char* password) {
  auto* bags = static_cast<PKCS12Bags*>(calloc(1, sizeof(PKCS12Bags)));
  if (!bags) {
    Fail(kErrNoMemory, kFnParse);
    return nullptr;
  }
  // From here on each early return frees the list together with the bags inserted so far; only
  // release at the end hands it to the caller.
  std::unique_ptr<PKCS12Bags, void (*)(PKCS12Bags*)> owner(bags, FreePKCS12);
  if (!p || !end || end - p > kMaxPKCS12File) {
    Fail(kErrRange, kFnParse);
    return nullptr;
  }
  const uint8_t *pfx, *pfxEnd, *authSafe, *authSafeEnd;
  const uint8_t* q = p;
  if (!Enter(&q, end, &pfx, &pfxEnd)) return nullptr;
  int32_t size = 0;
  bags->version = DERReadInteger(pfx, pfxEnd, &size, 0);
  if (bags->version != 3) {
    Fail(kErrVersion, kFnParse);
    return nullptr;
  }
  pfx += size;
  if (!Enter(&pfx, pfxEnd, &authSafe, &authSafeEnd)) return nullptr;
  if (OIDToCode(authSafe, authSafeEnd) != kOidData) {
    Fail(kErrStructure, kFnParse);
    return nullptr;
  }
  Plain safe;
  if (!DataContent(DERSkip(authSafe, authSafeEnd, nullptr), authSafeEnd, &safe)) return nullptr;
  Password block(MakePFXPassword(password));
  // Both earlier elements have been stepped over, so pfx now stands at MacData. The MAC covers the
  // decoded bytes in safe, and nothing inside them is parsed until it matches.
  if (!block || !CheckMac(pfx, pfxEnd, safe, block.get())) return nullptr;
  // The AuthenticatedSafe: up to eight ContentInfos, all read before any
  // becomes bags.
  const uint8_t* s = safe.p;
  const uint8_t *infos, *infosEnd;
  if (!Enter(&s, safe.p + safe.n, &infos, &infosEnd)) return nullptr;
  // Every slot is wiped and freed on return, on success as well as failure, so no parsed object
  // may point into these buffers.
  Plain contents[kMaxContents];
  int32_t count = 0;
  while (infos < infosEnd && count < kMaxContents) {
    const uint8_t *info, *infoEnd;
    if (!Enter(&infos, infosEnd, &info, &infoEnd)) return nullptr;
    int32_t type = OIDToCode(info, infoEnd);
    const uint8_t* content = DERSkip(info, infoEnd, nullptr);
    if (!content) return nullptr;
    if (type == kOidData) {
      if (!DataContent(content, infoEnd, &contents[count])) return nullptr;
    } else if (type == kOidEncryptedData) {
      if (!EncryptedContent(content, infoEnd, block.get(), &contents[count])) return nullptr;
    } else {
      Fail(kErrStructure, kFnSafe);
      return nullptr;
    }
    ++count;
  }
  for (int32_t i = 0; i < count; ++i)
    if (!ReadSafeContents(contents[i], bags, block.get())) return nullptr;
  return owner.release();
}

PKCS12Bags* LoadPKCS12File(const char* path, const char* password) {
  int64_t size = 0;
  uint8_t* file = ReadPKCS12File(path, &size);
  if (!file) return nullptr;
  // The file block is wiped and freed right after this call, so the bags must not keep pointers
  // into it.
  PKCS12Bags* bags = ParsePFX(file, file + size, password);
  Wipe(file, size_t(size));
  free(file);
  return bags;
}

namespace {

// A bag with a localKeyId wins; otherwise the first of its kind in the list is taken, which is the
// last one in the file. Take a flagged server certificate followed by an unflagged CA: the list
// holds the CA first, the loop remembers it, then returns the server certificate. Without the flag
// the CA would be returned.
void* Choose(const PKCS12Bags* bags, int32_t kind) {
  if (!bags) {
    Fail(kErrMissing, kFnChoose);
    return nullptr;
  }
  PKCS12Bag* any = nullptr;
  for (PKCS12Bag* b = bags->first; b; b = b->next) {
    if (b->kind != kind) continue;
    if (b->keyId) return b->object;
    if (!any) any = b;
  }
  if (!any) {
    Fail(kErrNoBag, kFnChoose);
    return nullptr;
  }
  return any->object;
}

}  // namespace

// The result still belongs to bags and must not be used after FreePKCS12.
X509Certificate* GetPKCS12Certificate(const PKCS12Bags* bags) {
  return static_cast<X509Certificate*>(Choose(bags, kBagCertificate));
}

KeyRecord* GetPKCS12PrivateKey(const PKCS12Bags* bags) { return static_cast<KeyRecord*>(Choose(bags, kBagKey)); }

void FreePKCS12(PKCS12Bags* bags) {
  if (!bags) return;
  for (PKCS12Bag* b = bags->first; b;) {
    // The link has to be read before the bag that holds it is freed.
    PKCS12Bag* next = b->next;
    FreeBagObject(b);
    free(b);
    b = next;
  }
  free(bags);
}

}  // namespace ZADADU
