// Password-based decryption: the PKCS#12 derivation, PBKDF1, PBKDF2 and the
// schemes of PKCS#5 and PKCS#12 chosen by algorithm code.
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/encoding_tables.h"
#include "security/toolkit.h"
#include "security/toolkit/der_header.h"
#include "security/toolkit/digest_kind.h"
#include "security/toolkit/library_context.h"
#include "security/wipe.h"

namespace ZADADU {

namespace {

// Decrypts data protected by a password, with the PFXPassword block carrying state between the
// steps. MakePFXPassword stores the password in two forms, ReadPBEParams adds algorithm, salt,
// count and, for PBES2, cipher and IV, and PBEDecrypt then uses them on the data the caller has
// attached. PBEDecrypt runs DecryptOnce for one or two encodings of the password and judges each
// result by its padding. DecryptOnce derives key and IV by PBKDF1, PBKDF2 or the PKCS#12 method
// and runs the cipher. FreePFXPassword wipes and releases the block at the end.
enum Function : uint32_t {
  kFnMakePassword = 1,
  kFnDerive = 2,
  kFnPBKDF1 = 3,
  kFnParams = 4,
  kFnDecrypt = 5,
  kFnPadding = 6,
  kFnPBKDF2 = 7,
};

// Returns -1 for functions with an integer result. Functions returning bool write "Fail(...),
// false", because -1 converted to bool would be true.
int32_t Fail(uint32_t code, uint32_t module, uint32_t function) {
  ToolkitSetError(code, module, function, nullptr);
  return -1;
}

// A Windows-1252 byte as a character: the table's, except that 0x7F and the
// five undefined codes stand for the character of their own number.
char16_t PasswordChar(uint8_t b) {
  // A bullet from the table is believed just for 0x95, its real place. For another byte it marks a
  // code with no character, so 0x81 becomes U+0081.
  char16_t c = WinAnsiToUnicode[b];
  return (c == 0x2022 && b != 0x95) ? char16_t(b) : c;
}

// A malloc block wiped before it is freed.
struct Secret {
  // Do not copy a Secret: both copies would free the same block. Code that sets p directly must
  // also set n, which is the size wiped by the destructor.
  uint8_t* p = nullptr;
  int64_t n = 0;
  ~Secret() {
    Wipe(p, size_t(n));
    free(p);
  }
  bool Allocate(int64_t size) {
    // At least one byte is requested, so that an empty block is not mistaken for a failed
    // allocation. The old pointer is not released, so call this once per object.
    p = static_cast<uint8_t*>(calloc(size_t(size ? size : 1), 1));
    n = size;
    return p != nullptr;
  }
  uint8_t* Release() {
    // Clearing p and n hands the block to the caller unwiped; the destructor then has nothing to
    // do.
    uint8_t* r = p;
    p = nullptr;
    n = 0;
    return r;
  }
};

// The octets PBKDF1 and PBKDF2 hash: the password as UTF-8, or its 8-bit
// bytes.
std::basic_string<uint8_t> PasswordOctets(const PFXPassword* block) {
  // Form 1 copies the bytes as they are; otherwise bytes from 0x80 upwards go through PasswordChar
  // and are written as UTF-8. E9 becomes C3 A9, and 80, the euro sign U+20AC, becomes E2 82 AC.
  // Three bytes are the maximum for a 16-bit character.
  std::basic_string<uint8_t> out;
  for (int32_t i = 0; i < block->textLength; ++i) {
    uint8_t b = uint8_t(block->text[i]);
    if (block->passwordForm == 1 || b < 0x80) {
      out.push_back(b);
      continue;
    }
    char16_t c = PasswordChar(b);
    if (c < 0x800) {
      out.push_back(uint8_t(0xC0 | c >> 6));
    } else {
      out.push_back(uint8_t(0xE0 | c >> 12));
      out.push_back(uint8_t(0x80 | ((c >> 6) & 0x3F)));
    }
    out.push_back(uint8_t(0x80 | (c & 0x3F)));
  }
  return out;
}

// The wipe has to come first, since clear just resets the length and leaves the characters in the
// buffer.
void WipeString(std::basic_string<uint8_t>& s) {
  Wipe(s.data(), s.size());
  s.clear();
}

// Module and function are passed in so that the error names the calling operation.
bool IterationsInRange(const PFXPassword* block, uint32_t module, uint32_t function) {
  if (block->iterations < 1 || block->iterations > kMaxIterations) {
    Fail(kErrRange, module, function);
    return false;
  }
  return true;
}

// PBKDF2 (RFC 8018) with HMAC of the PRF's digest.
bool PBKDF2(const PFXPassword* block, const DigestKind& prf, uint8_t* out, int32_t length) {
  // The iteration count is not checked here; PBEDecrypt does that before it gets this far.
  std::basic_string<uint8_t> password = PasswordOctets(block);
  Secret salted, u, t;
  // The 4 extra bytes behind the salt hold the block number, which is rewritten for each output
  // block.
  if (!salted.Allocate(int64_t(block->saltLength) + 4) || !u.Allocate(prf.size) || !t.Allocate(prf.size)) {
    WipeString(password);
    return Fail(kErrNoMemory, kModPBE, kFnPBKDF2), false;
  }
  if (block->saltLength) std::memcpy(salted.p, block->salt, size_t(block->saltLength));
  // Block numbers start at 1 and are stored big-endian. A 32-byte key from a 20-byte digest takes
  // 20 bytes of block 1 and 12 of block 2.
  for (uint32_t index = 1; length > 0; ++index) {
    uint8_t* be = salted.p + block->saltLength;
    be[0] = uint8_t(index >> 24);
    be[1] = uint8_t(index >> 16);
    be[2] = uint8_t(index >> 8);
    be[3] = uint8_t(index);
    HMAC(prf, password.data(), int64_t(password.size()), salted.p, salted.n, u.p);
    std::memcpy(t.p, u.p, size_t(prf.size));
    // Starts at 1 because the HMAC above was the first iteration; with a count of 1 the output is
    // that value alone.
    for (int32_t i = 1; i < block->iterations; ++i) {
      // Input and output are the same buffer, so HMAC has to finish reading the message before it
      // stores the result.
      HMAC(prf, password.data(), int64_t(password.size()), u.p, prf.size, u.p);
      for (int32_t k = 0; k < prf.size; ++k) t.p[k] ^= u.p[k];
    }
    int32_t take = length < prf.size ? length : prf.size;
    std::memcpy(out, t.p, size_t(take));
    out += take;
    length -= take;
  }
  WipeString(password);
  return true;
}

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct CipherFree {
  void operator()(EVP_CIPHER* c) const { EVP_CIPHER_free(c); }
};

// AES-CBC or DES-EDE3-CBC without padding removal.
bool DecryptPBES2Cipher(const char* name, const uint8_t* key, const uint8_t* iv, const uint8_t* in,
                        int32_t length, uint8_t* out) {
  // Fetched from the toolkit's own context, so the host's provider settings have no say in it.
  std::unique_ptr<EVP_CIPHER, CipherFree> cipher(EVP_CIPHER_fetch(ToolkitLibraryContext(), name, nullptr));
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  int written = 0;
  // With padding left on, libcrypto would hold back the last block and written would fall short of
  // length. With it off, whole blocks come out of the update call in full and no final call is
  // needed.
  return cipher && ctx && EVP_DecryptInit_ex2(ctx.get(), cipher.get(), key, iv, nullptr) &&
         EVP_CIPHER_CTX_set_padding(ctx.get(), 0) &&
         EVP_DecryptUpdate(ctx.get(), out, &written, in, length) && written == length;
}

// One row per supported algorithm code. The PBES2 row has zeros because its digest, cipher and key
// length come from the parameters in the data.
struct Scheme {
  int32_t code;
  enum { kPKCS5, kPKCS12, kPBES2 } family;
  int32_t digest;     // derivation digest
  int32_t cipher;     // 533 DES, 534 three-key DES, 535 RC2
  int32_t keyLength;
};

// The MD2 rows let PBEDecrypt recognise those codes and answer kErrUnavailable instead of
// kErrAlgorithm.
const Scheme kSchemes[] = {
    {kOidPBEWithMD2AndDES, Scheme::kPKCS5, kOidMD2, 533, 8},
    {kOidPBEWithMD2AndRC2, Scheme::kPKCS5, kOidMD2, 535, 8},
    {kOidPBEWithMD5AndDES, Scheme::kPKCS5, kOidMD5, 533, 8},
    {kOidPBEWithMD5AndRC2, Scheme::kPKCS5, kOidMD5, 535, 8},
    {kOidPBEWithSHA1AndDES, Scheme::kPKCS5, kOidSHA1, 533, 8},
    {kOidPBEWithSHA1AndRC2, Scheme::kPKCS5, kOidSHA1, 535, 8},
    {kOidPBEWithSHAAnd3DES, Scheme::kPKCS12, kOidSHA1, 534, 24},
    {kOidPBEWithSHAAnd2DES, Scheme::kPKCS12, kOidSHA1, 534, 16},
    {kOidPBEWithSHAAnd128RC2, Scheme::kPKCS12, kOidSHA1, 535, 16},
    {kOidPBEWithSHAAnd40RC2, Scheme::kPKCS12, kOidSHA1, 535, 5},
    {kOidPBES2, Scheme::kPBES2, 0, 0, 0},
};

const Scheme* FindScheme(int32_t code) {
  for (const Scheme& s : kSchemes)
    if (s.code == code) return &s;
  return nullptr;
}

// The cipher of a PBES2 encryption scheme: its name, key and IV lengths.
bool PBES2Cipher(int32_t code, const char** name, int32_t* keyLength, int32_t* ivLength) {
  // For an unknown code the outputs stay untouched, so callers must look at the result first.
  switch (code) {
    case kOidAES128CBC: *name = "AES-128-CBC"; *keyLength = 16; *ivLength = 16; return true;
    case kOidAES192CBC: *name = "AES-192-CBC"; *keyLength = 24; *ivLength = 16; return true;
    case kOidAES256CBC: *name = "AES-256-CBC"; *keyLength = 32; *ivLength = 16; return true;
    case kOidDESEDE3CBC: *name = "DES-EDE3-CBC"; *keyLength = 24; *ivLength = 8; return true;
    default: return false;
  }
}

// Reads the salt OCTET STRING and the iteration INTEGER at r into the
// block and steps r behind them.
bool ReadSaltAndCountFields(const uint8_t*& r, const uint8_t* stop, PFXPassword* block) {
  int32_t size = 0, length = 0;
  uint8_t* salt = nullptr;
  if (DERReadOctetString(r, stop, &size, &salt, &length, 0) < 0) return false;
  // Replaces the salt of an earlier read after the new one has been read, so a failed read keeps
  // the old salt and the block owns a single one.
  free(block->salt);
  block->salt = salt;
  block->saltLength = length;
  r += size;
  if (r >= stop || r[0] != 0x02) return Fail(kErrInteger, kModPBE, kFnParams), false;
  // Stored as read; IterationsInRange judges the value when a key is derived.
  block->iterations = DERReadInteger(r, stop, &size, 0);
  r += size;
  return true;
}

// Reads salt OCTET STRING and iteration INTEGER of a PKCS#5 v1.5 or PKCS#12
// parameter SEQUENCE into the block.
bool ReadSaltAndCount(const uint8_t* p, const uint8_t* end, PFXPassword* block) {
  DERHeader h;
  // An indefinite length is refused because the end of the fields is computed from h.length.
  if (!ReadDERHeader(p, end, &h, kFnParams) || h.tag != 0x30 || h.indefinite) return false;
  const uint8_t* q = p + h.headerSize;
  return ReadSaltAndCountFields(q, q + h.length, block);
}

// PBES2-params: PBKDF2 with its salt, count, key length and PRF, then the
// encryption scheme with its IV.
bool ReadPBES2Params(const uint8_t* p, const uint8_t* end, PFXPassword* block) {
  DERHeader h;
  if (!ReadDERHeader(p, end, &h, kFnParams) || h.tag != 0x30 || h.indefinite) return false;
  const uint8_t* q = p + h.headerSize;
  const uint8_t* stop = q + h.length;
  // keyDerivationFunc
  DERHeader kdf;
  if (!ReadDERHeader(q, stop, &kdf, kFnParams) || kdf.tag != 0x30 || kdf.indefinite) return false;
  const uint8_t* k = q + kdf.headerSize;
  const uint8_t* kEnd = k + kdf.length;
  // PBKDF2 is the one derivation accepted inside PBES2.
  if (OIDToCode(k, kEnd) != kOidPBKDF2) return Fail(kErrAlgorithm, kModPBE, kFnParams), false;
  k = DERSkip(k, kEnd, nullptr);
  DERHeader params;
  if (!k || !ReadDERHeader(k, kEnd, &params, kFnParams) || params.tag != 0x30 || params.indefinite)
    return false;
  const uint8_t* r = k + params.headerSize;
  const uint8_t* rEnd = r + params.length;
  if (!ReadSaltAndCountFields(r, rEnd, block)) return false;
  int32_t size = 0, length = 0;
  // 0 stands for a key length that was not given; the field is optional.
  block->keyLength = 0;
  // The tag tells the optional fields apart: 0x02 is the key length, while the PRF is a SEQUENCE,
  // 0x30.
  if (r < rEnd && r[0] == 0x02) {
    block->keyLength = DERReadInteger(r, rEnd, &size, 0);
    if (block->keyLength <= 0) return Fail(kErrRange, kModPBE, kFnParams), false;
    r += size;
  }
  // HMAC with SHA-1 is the default that applies when the PRF is left out.
  block->digest = kOidHMACWithSHA1;
  if (r < rEnd) {
    DERHeader prf;
    if (!ReadDERHeader(r, rEnd, &prf, kFnParams) || prf.tag != 0x30) return false;
    // An unknown PRF gives 0, not a negative code, and passes here; DecryptOnce refuses it.
    block->digest = OIDToCode(r + prf.headerSize, r + prf.headerSize + prf.length);
    if (block->digest < 0) return false;
  }
  // encryptionScheme
  q += kdf.headerSize + kdf.length;
  DERHeader enc;
  if (!ReadDERHeader(q, stop, &enc, kFnParams) || enc.tag != 0x30 || enc.indefinite) return false;
  const uint8_t* e = q + enc.headerSize;
  const uint8_t* eEnd = e + enc.length;
  block->cipher = OIDToCode(e, eEnd);
  if (block->cipher < 0) return false;
  const char* name = nullptr;
  int32_t keyLength = 0, ivLength = 0;
  if (!PBES2Cipher(block->cipher, &name, &keyLength, &ivLength))
    return Fail(kErrAlgorithm, kModPBE, kFnParams), false;
  // A stated key length has to agree with the cipher: 16 together with AES-256-CBC, which needs
  // 32, is an error.
  if (block->keyLength && block->keyLength != keyLength) return Fail(kErrStructure, kModPBE, kFnParams), false;
  block->keyLength = keyLength;
  e = DERSkip(e, eEnd, nullptr);
  uint8_t* iv = nullptr;
  if (!e || DERReadOctetString(e, eEnd, &size, &iv, &length, 0) < 0) return false;
  // Checked before the copy, so that what goes into block->iv is exactly the 8 or 16 bytes the
  // cipher takes. The temporary IV is freed whether or not it fits.
  bool ok = length == ivLength;
  if (ok) std::memcpy(block->iv, iv, size_t(length));
  free(iv);
  if (!ok) return Fail(kErrStructure, kModPBE, kFnParams), false;
  return true;
}

// One attempt with the block's current password form.
int32_t DecryptOnce(PFXPassword* block, const Scheme& s, uint8_t* out) {
  // Returns 0 when the cipher ran and -1 when something failed. A wrong password usually still
  // gives 0, with meaningless output; the padding test in PBEDecrypt has to notice it.
  const int32_t n = block->dataLength;
  if (s.family == Scheme::kPBES2) {
    const DigestKind* prf = FindDigest(block->digest);
    if (!prf || (block->digest != kOidHMACWithSHA1 && block->digest != kOidHMACWithSHA256))
      return Fail(kErrAlgorithm, kModPBE, kFnDecrypt);
    const char* name = nullptr;
    int32_t keyLength = 0, ivLength = 0;
    if (!PBES2Cipher(block->cipher, &name, &keyLength, &ivLength))
      return Fail(kErrAlgorithm, kModPBE, kFnDecrypt);
    if (n % ivLength) return Fail(kErrPadding, kModPBE, kFnDecrypt);
    // 32 bytes hold the longest key PBES2Cipher can ask for.
    uint8_t key[32];
    WipeOnExit wipeKey(key, sizeof key);
    if (!PBKDF2(block, *prf, key, keyLength)) return -1;
    if (!DecryptPBES2Cipher(name, key, block->iv, block->data, n, out))
      return Fail(kErrAlgorithm, kModPBE, kFnDecrypt);
    return 0;
  }
  uint8_t keyBytes[24];
  uint8_t iv[8];
  WipeOnExit wipeKey(keyBytes, sizeof keyBytes), wipeIV(iv, sizeof iv);
  // The derivation functions read key length and digest from the block, so both have to be set
  // before they are called.
  block->keyLength = s.keyLength;
  block->digest = s.digest;
  if (s.family == Scheme::kPKCS5) {
    uint8_t work[20];
    WipeOnExit wipeWork(work, sizeof work);
    if (PBKDF1(block, work) < 0) return -1;
    // PBKDF1 supplies 16 useful bytes: the first 8 are the key, and the next 8 it has already put
    // into block->iv.
    std::memcpy(keyBytes, work, 8);
    std::memcpy(iv, block->iv, 8);
  } else {
    Secret key, ivBytes;
    // Key and IV come from the same password and salt and differ by the purpose number, 1 or 2.
    key.p = PKCS12DeriveKey(block, 1);
    key.n = s.keyLength;
    if (!key.p) return -1;
    // The derived length is taken from the block, so it is set to 8 for the IV and put back before
    // the result is tested.
    block->keyLength = 8;
    ivBytes.p = PKCS12DeriveKey(block, 2);
    ivBytes.n = 8;
    block->keyLength = s.keyLength;
    if (!ivBytes.p) return -1;
    std::memcpy(keyBytes, key.p, size_t(s.keyLength));
    std::memcpy(iv, ivBytes.p, 8);
  }
  // 533 and 534 are tested by name and the last branch takes the rest, so a new cipher number in
  // kSchemes needs a branch in these three selections.
  CipherKey* cipher = s.cipher == 533   ? MakeDESKey(8, keyBytes)
                      : s.cipher == 534 ? MakeTripleDESKey(s.keyLength, keyBytes)
                                        : MakeRC2Key(s.keyLength, keyBytes);
  if (!cipher) return -1;
  // CBC needs the IV for the first block, so it has to be set before decryption starts.
  if (s.cipher == 533) DESSetIV(cipher, iv);
  else if (s.cipher == 534) TripleDESSetIV(cipher, iv);
  else RC2SetIV(cipher, iv);
  int32_t rc = s.cipher == 533   ? DESDecryptCBC(cipher, n, block->data, out)
               : s.cipher == 534 ? TripleDESDecryptCBC(cipher, n, block->data, out)
                                 : RC2DecryptCBC(cipher, n, block->data, out);
  FreeCipherKey(cipher);
  return rc;
}

// Strict PKCS#5 padding: 1 to `blockSize` bytes, all equal to their count.
bool StrictPadding(const uint8_t* data, int32_t length, int32_t blockSize) {
  // Needs length to be at least 1. It is stricter than CheckPKCS5Padding, which accepts a last
  // byte of 0 and counts above the block size, so fewer results of a wrong password pass by
  // chance.
  uint8_t n = data[length - 1];
  if (n < 1 || n > blockSize || n > length) return false;
  for (int32_t i = 0; i < n; ++i)
    if (data[length - 1 - i] != n) return false;
  return true;
}

}  // namespace

// Keeps the password as big-endian 16-bit characters for the PKCS#12 derivation and as plain bytes
// for the others. A null password is treated as empty. Release the result with FreePFXPassword.
PFXPassword* MakePFXPassword(const char* password) {
  auto* block = static_cast<PFXPassword*>(calloc(1, sizeof(PFXPassword)));
  if (!block) {
    Fail(kErrNoMemory, kModPKCS12, kFnMakePassword);
    return nullptr;
  }
  size_t n = password ? strlen(password) : 0;
  // The cap keeps 2 * n + 2 far below the int32_t limit.
  if (n > 0xFFFF) {
    free(block);
    Fail(kErrRange, kModPKCS12, kFnMakePassword);
    return nullptr;
  }
  block->password = static_cast<uint8_t*>(calloc(2 * n + 2, 1));
  block->text = static_cast<char*>(calloc(n + 1, 1));
  if (!block->password || !block->text) {
    // Works on a half-built block: calloc left both lengths at 0, so nothing is wiped through a
    // null pointer.
    FreePFXPassword(block);
    Fail(kErrNoMemory, kModPKCS12, kFnMakePassword);
    return nullptr;
  }
  for (size_t i = 0; i < n; ++i) {
    char16_t c = PasswordChar(uint8_t(password[i]));
    block->password[2 * i] = uint8_t(c >> 8);
    block->password[2 * i + 1] = uint8_t(c);
  }
  // The two zero bytes of the terminator count as part of the password: "AB" is 00 41 00 42 00 00,
  // length 6, and an empty password has length 2.
  block->passwordLength = int32_t(2 * n + 2);
  if (n) std::memcpy(block->text, password, n);
  block->textLength = int32_t(n);
  return block;
}

// Wipes the buffers while their lengths can still be read, then the block itself. The data pointer
// is not freed; that memory stays with the caller.
void FreePFXPassword(PFXPassword* block) {
  if (!block) return;
  Wipe(block->password, size_t(block->passwordLength));
  free(block->password);
  Wipe(block->salt, size_t(block->saltLength > 0 ? block->saltLength : 0));
  free(block->salt);
  Wipe(block->text, size_t(block->textLength));
  free(block->text);
  Wipe(block, sizeof *block);
  free(block);
}

// Returns a malloc block of block->keyLength bytes that the caller has to wipe and free.
// DecryptOnce uses purpose 1 for the key and 2 for the IV; 3 is accepted as well.
uint8_t* PKCS12DeriveKey(PFXPassword* block, int32_t purpose) {
  if (!block) {
    Fail(kErrMissing, kModPKCS12, kFnDerive);
    return nullptr;
  }
  const DigestKind* kind = FindDigest(block->digest);
  if (!kind || kind->code == kOidMD5) {
    Fail(kErrAlgorithm, kModPKCS12, kFnDerive);
    return nullptr;
  }
  if (!IterationsInRange(block, kModPKCS12, kFnDerive)) return nullptr;
  if (purpose < 1 || purpose > 3 || block->keyLength <= 0 || block->keyLength > 1024 ||
      block->saltLength < 0 || block->passwordLength < 0) {
    Fail(kErrRange, kModPKCS12, kFnDerive);
    return nullptr;
  }
  const int64_t u = kind->size, v = kind->block;
  // Rounds up to whole digest blocks of v bytes: with v = 64, 8 becomes 64 and 66 becomes 128.
  auto fill = [v](int64_t n) { return n ? ((n + v - 1) / v) * v : 0; };
  const int64_t sLength = fill(block->saltLength), pLength = fill(block->passwordLength);
  Secret I, A, B, result;
  if (!I.Allocate(sLength + pLength) || !A.Allocate(u) || !B.Allocate(v) ||
      !result.Allocate(block->keyLength)) {
    Fail(kErrNoMemory, kModPKCS12, kFnDerive);
    return nullptr;
  }
  // Repeats the salt, then the password, to fill their parts. The remainder by a zero length is
  // not reached, because an empty part has no bytes to fill.
  for (int64_t i = 0; i < sLength; ++i) I.p[i] = block->salt[i % block->saltLength];
  for (int64_t i = 0; i < pLength; ++i) I.p[sLength + i] = block->password[i % block->passwordLength];
  uint8_t D[kMaxDigestBlock];
  std::memset(D, purpose, sizeof D);
  // Each round gives up to u bytes: a 24-byte key from a 20-byte digest takes 20 from the first
  // round and 4 from the second.
  for (int64_t done = 0; done < block->keyLength;) {
    DigestRun first(*kind);
    first.Update(D, v);
    first.Update(I.p, I.n);
    first.Final(A.p);
    for (int32_t i = 1; i < block->iterations; ++i) {
      DigestRun again(*kind);
      again.Update(A.p, u);
      again.Final(A.p);
    }
    int64_t take = block->keyLength - done < u ? block->keyLength - done : u;
    std::memcpy(result.p + done, A.p, size_t(take));
    done += take;
    if (done >= block->keyLength) break;
    // Each v-byte block of I becomes (block + B + 1) mod 2^(8v).
    for (int64_t i = 0; i < v; ++i) B.p[i] = A.p[i % u];
    for (int64_t j = 0; j < I.n; j += v) {
      // Starting the carry at 1 supplies the "+ 1" of the sum. If the last bytes are FF and 01,
      // the sum is 257: 01 is stored and 1 is carried to the byte on the left. The carry out of
      // the first byte is dropped, which is the reduction modulo 2^(8v).
      unsigned carry = 1;
      for (int64_t k = v - 1; k >= 0; --k) {
        carry += unsigned(I.p[j + k]) + B.p[k];
        I.p[j + k] = uint8_t(carry);
        carry >>= 8;
      }
    }
  }
  return result.Release();
}

// Fills work with one digest, 20 bytes for SHA-1 or 16 for MD5, and also overwrites block->iv. The
// caller wipes work.
int32_t PBKDF1(PFXPassword* block, uint8_t work[20]) {
  if (!block || !work) return Fail(kErrMissing, kModPBE, kFnPBKDF1);
  if (block->digest == kOidMD2) return Fail(kErrUnavailable, kModPrivateKey, kFnPBKDF1);
  const DigestKind* kind = FindDigest(block->digest);
  if (!kind || (kind->code != kOidSHA1 && kind->code != kOidMD5))
    return Fail(kErrAlgorithm, kModPBE, kFnPBKDF1);
  if (!block->salt) return Fail(kErrMissing, kModPBE, kFnPBKDF1);
  if (!IterationsInRange(block, kModPBE, kFnPBKDF1)) return -1;
  std::basic_string<uint8_t> password = PasswordOctets(block);
  DigestRun first(*kind);
  first.Update(password.data(), int64_t(password.size()));
  first.Update(block->salt, block->saltLength);
  first.Final(work);
  WipeString(password);
  // The first hash counts as iteration one, so a count of 1 skips the loop.
  for (int32_t i = 1; i < block->iterations; ++i) {
    DigestRun again(*kind);
    again.Update(work, kind->size);
    again.Final(work);
  }
  std::memcpy(block->iv, work + 8, 8);
  return 0;
}

// Expects a SEQUENCE of algorithm identifier and parameters and stores what it finds in the block.
// It must run before PBEDecrypt, which depends on algorithm, salt and count.
int32_t ReadPBEParams(const uint8_t* element, const uint8_t* end, PFXPassword* block) {
  if (!block) return Fail(kErrMissing, kModPBE, kFnParams);
  DERHeader h;
  if (!ReadDERHeader(element, end, &h, kFnParams)) return -1;
  if (h.tag != 0x30 || h.indefinite) return Fail(kErrStructure, kModPBE, kFnParams);
  const uint8_t* q = element + h.headerSize;
  const uint8_t* stop = q + h.length;
  // An identifier without a code gives 0 and is read like the salt-and-count schemes; whether it
  // is supported is decided by FindScheme in PBEDecrypt.
  int32_t code = OIDToCode(q, stop);
  if (code < 0) return -1;
  block->algorithm = code;
  const uint8_t* params = DERSkip(q, stop, nullptr);
  if (!params) return -1;
  bool ok = code == kOidPBES2 ? ReadPBES2Params(params, stop, block) : ReadSaltAndCount(params, stop, block);
  if (!ok) {
    ToolkitSetErrorPlace(kModPBE, kFnParams);
    return -1;
  }
  return 0;
}

// Overwrites the padding with zeros and returns 0, not the shortened length. A block ending in 03
// 03 03 ends in 00 00 00 afterwards. A last byte of 0 passes with nothing to clear.
int32_t CheckPKCS5Padding(int32_t length, uint8_t* data) {
  if (length <= 0 || !data) return Fail(kErrPadding, kModPBE, kFnPadding);
  uint8_t n = data[length - 1];
  if (n > length) return Fail(kErrPadding, kModPBE, kFnPadding);
  for (int32_t i = 0; i < n; ++i)
    if (data[length - 1 - i] != n) return Fail(kErrPadding, kModPBE, kFnPadding);
  std::memset(data + length - n, 0, n);
  return 0;
}

// out must have room for block->dataLength bytes, padding included. When decryption fails or no
// form gives valid padding, out is wiped, so no partial result is left.
int32_t PBEDecrypt(PFXPassword* block, uint8_t* out) {
  if (!block || !out || !block->data) return Fail(kErrMissing, kModPBE, kFnDecrypt);
  const Scheme* s = FindScheme(block->algorithm);
  if (!s) return Fail(kErrAlgorithm, kModPBE, kFnDecrypt);
  if (s->family != Scheme::kPKCS12 && s->digest == kOidMD2)
    return Fail(kErrUnavailable, kModPrivateKey, kFnDecrypt);
  if (!IterationsInRange(block, kModPBE, kFnDecrypt)) return -1;
  // AES works on 16-byte blocks; triple DES inside PBES2 and the older schemes use 8.
  const int32_t blockSize = s->family == Scheme::kPBES2 && block->cipher != kOidDESEDE3CBC ? 16 : 8;
  if (block->dataLength <= 0 || block->dataLength % blockSize) return Fail(kErrPadding, kModPBE, kFnDecrypt);
  // PKCS#12 schemes hash the BMPString; PBKDF1 and PBKDF2 the password's
  // UTF-8 form first, then its 8-bit bytes where those differ.
  bool twoForms = s->family != Scheme::kPKCS12;
  if (twoForms) {
    twoForms = false;
    // Below 0x80 the UTF-8 form and the plain bytes are identical, so a second attempt would
    // repeat the first. "abc" is tried once, a password containing E9 twice.
    for (int32_t i = 0; i < block->textLength; ++i) twoForms |= uint8_t(block->text[i]) >= 0x80;
  }
  for (int32_t form = 0; form < (twoForms ? 2 : 1); ++form) {
    block->passwordForm = form;
    // A failed derivation or cipher ends the call at once; the other password form is meant for
    // wrong padding, not for errors.
    if (DecryptOnce(block, *s, out) < 0) {
      Wipe(out, size_t(block->dataLength));
      return -1;
    }
    bool last = form == (twoForms ? 1 : 0);
    // While another form remains, the result has to pass the strict test. The last form is held to
    // CheckPKCS5Padding alone.
    if (!last && !StrictPadding(out, block->dataLength, blockSize)) continue;
    if (CheckPKCS5Padding(block->dataLength, out) == 0) {
      block->passwordForm = 0;
      return 0;
    }
  }
  block->passwordForm = 0;
  Wipe(out, size_t(block->dataLength));
  return Fail(kErrPadding, kModPBE, kFnDecrypt);
}

}  // namespace ZADADU
