// Passwords, permissions and file keys of the standard security handler:
// RC4/AES-128 kinds (revisions 2-4) and the AES-256 kind (revision 5).
#include <cstring>
#include <memory>

#include "foundation/encoding_tables.h"
#include "foundation/token_scanner.h"
#include "security/random_source.h"
#include "security/rc4.h"
#include "security/security_handler.h"
#include "security/sha512.h"
#include "security/wipe.h"

namespace ZADADU {

namespace {

// The standard's fixed 32 bytes: they fill up short passwords, are the plaintext behind U at
// revision 2 and start the digest behind U at revisions 3 and 4. With other values, existing files
// would no longer open.
constexpr uint8_t kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41,
                                  0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
                                  0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80,
                                  0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

constexpr uint8_t kNoRestriction[4] = {0xFF, 0xFF, 0xFF, 0xFF};

// Shifts put the low byte first on any host, and the unsigned copy keeps them well defined for
// negative values: permissions of -4 become FC FF FF FF.
void StoreLE32(uint8_t* p, int32_t v) {
  uint32_t u = uint32_t(v);
  p[0] = uint8_t(u);
  p[1] = uint8_t(u >> 8);
  p[2] = uint8_t(u >> 16);
  p[3] = uint8_t(u >> 24);
}

// out may be the same array as data, since Update has taken in the input before Final writes. The
// loops that hash a digest 50 times over depend on that.
void MD5Of(MD5Context& md5, const uint8_t* data, uint32_t n, uint8_t out[16]) {
  md5.Init();
  md5.Update(data, n);
  md5.Final(out);
}

// 20 RC4 passes with key XOR i; ascending for encryption, descending for
// decryption. (RC4 passes commute, but the standard states them this way.)
void RC4Passes(const uint8_t* key, uint32_t n, uint8_t* data, uint32_t length, int first, int last) {
  // k has 16 bytes, so n must not exceed 16; AuthenticateRC4 refuses longer keys before it gets
  // here.
  uint8_t k[16];
  WipeOnExit wk(k, sizeof k);
  int step = first <= last ? 1 : -1;
  // Both ends are included, so the exit test follows the pass: 0 to 19 and 19 to 0 make 20 passes
  // each.
  for (int i = first;; i += step) {
    for (uint32_t j = 0; j < n; ++j) k[j] = uint8_t(key[j] ^ i);
    RC4Crypt(k, n, data, length);
    if (i == last) break;
  }
}

// Zero IV, no padding: the form of /UE and /OE.
void EncryptKey256(const uint8_t kek[32], const uint8_t fileKey[32], uint8_t out[32]) {
  static const uint8_t kZeroIV[16] = {};
  AESKeySchedule ks;
  WipeOnExit w(&ks, sizeof ks);
  AESSetEncryptKey256(kek, ks);
  std::memcpy(out, fileKey, 32);
  AESEncryptCBCBlocks(ks, kZeroIV, out, 32);
}

// c is optional: null leaves it out and cn is then ignored, which is why CheckPasswordAES256 can
// pass 48 for user entries too.
void Sha256Of(SHA256Context& sha, const uint8_t* a, uint32_t an, const uint8_t* b, uint32_t bn,
              const uint8_t* c, uint32_t cn, uint8_t out[32]) {
  sha.Init();
  sha.Update(a, an);
  sha.Update(b, bn);
  if (c) sha.Update(c, cn);
  sha.Final(out);
}

// Revision 6 (ISO 32000-2, algorithm 2.B): SHA-256 of the password, the
// salt and the owner's U, then rounds of AES-128 over 64 copies of password,
// hash and U, each hashed again with SHA-256, -384 or -512 as the sum of
// its first 16 bytes modulo 3 chooses, until the last byte of a round's
// output is small enough (at least 64 rounds).
void HashR6(const uint8_t* password, uint32_t passwordLength, const uint8_t* salt, const uint8_t* udata,
            uint8_t out[32]) {
  if (passwordLength > 127) passwordLength = 127;
  const uint32_t extra = udata != nullptr ? 48 : 0;
  uint8_t k[64];
  uint32_t kLength = 32;
  SHA256Context sha;
  Sha256Of(sha, password, passwordLength, salt, 8, udata, extra, k);
  // Room for the largest round, when k has grown to 64 bytes, so one allocation serves them all. A
  // 127-byte password with U needs (127 + 64 + 48) * 64 = 15296 bytes.
  const uint32_t most = (passwordLength + 64 + extra) * 64;
  std::unique_ptr<uint8_t[]> e(new uint8_t[most]);
  SHA512Context sha512;
  AESKeySchedule schedule;
  uint32_t length = 0;
  // The test short-circuits below 64, so e is not read before the first round has filled it. At
  // round 64 the loop goes on while the last byte exceeds 32, at round 65 while it exceeds 33.
  for (uint32_t round = 0; round < 64 || e[length - 1] > round - 32; ++round) {
    const uint32_t sequence = passwordLength + kLength + extra;
    // 64 copies make the length a multiple of 16 for any password length, so CBC needs no padding.
    length = sequence * 64;
    for (uint32_t i = 0; i < 64; ++i) {
      uint8_t* at = e.get() + i * sequence;
      std::memcpy(at, password, passwordLength);
      std::memcpy(at + passwordLength, k, kLength);
      if (extra) std::memcpy(at + passwordLength + kLength, udata, extra);
    }
    // The first 16 bytes of k are the key and the next 16 the IV; k holds at least 32 bytes in
    // every round.
    AESSetEncryptKey128(k, schedule);
    AESEncryptCBCBlocks(schedule, k + 16, e.get(), length);
    // 256 leaves remainder 1 modulo 3, so the byte sum has the same remainder as the 16 bytes read
    // as one big-endian number.
    uint32_t sum = 0;
    for (int i = 0; i < 16; ++i) sum += e[i];
    switch (sum % 3) {
      case 0:
        sha.Init();
        sha.Update(e.get(), length);
        sha.Final(k);
        kLength = 32;
        break;
      case 1:
        sha512.Init384();
        sha512.Update(e.get(), length);
        sha512.Final(k);
        kLength = 48;
        break;
      default:
        sha512.Init();
        sha512.Update(e.get(), length);
        sha512.Final(k);
        kLength = 64;
        break;
    }
  }
  std::memcpy(out, k, 32);
  Wipe(e.get(), most);
  Wipe(k, sizeof k);
  Wipe(&sha, sizeof sha);
  Wipe(&sha512, sizeof sha512);
  Wipe(&schedule, sizeof schedule);
}

}  // namespace

// The result always has 32 bytes: a 5-byte password is followed by the first 27 bytes of kPadding,
// an empty or null one gives kPadding itself, and bytes past 32 are ignored. A nonzero raw skips
// the conversion.
void CSecurityHandler::PadPassword(const uint8_t* password, uint32_t length, uint8_t out[32],
                                   uint8_t raw) {
  if (!password) length = 0;
  uint32_t n = length > 32 ? 32 : length;
  for (uint32_t i = 0; i < n; ++i) out[i] = raw ? password[i] : WinAnsiToPdfDoc[password[i]];
  std::memcpy(out + n, kPadding, 32 - n);
}

// A character takes one to three bytes: U+20AC becomes E2 82 AC. Null gives length 0. The limit of
// 127 leaves room in out for the closing NUL, which the returned length does not count.
uint32_t CSecurityHandler::AnsiToUTF8(const uint8_t* password, uint32_t length, uint8_t out[128]) {
  uint32_t n = 0;
  for (uint32_t i = 0; password && i < length && n < 127; ++i) {
    uint32_t u = WinAnsiToUnicode[password[i]];
    uint8_t enc[3];
    int count;
    if (u < 0x80) {
      enc[0] = uint8_t(u);
      count = 1;
    } else if (u < 0x800) {
      enc[0] = uint8_t(0xC0 | (u >> 6));
      enc[1] = uint8_t(0x80 | (u & 0x3F));
      count = 2;
    } else {
      enc[0] = uint8_t(0xE0 | (u >> 12));
      enc[1] = uint8_t(0x80 | ((u >> 6) & 0x3F));
      enc[2] = uint8_t(0x80 | (u & 0x3F));
      count = 3;
    }
    // Only the first 127 bytes count, even when that cuts a character.
    for (int k = 0; k < count && n < 127; ++k) out[n++] = enc[k];
  }
  out[n] = 0;
  return n;
}

// Kind and permissions are set before the key setup, which reads them. The finished entries are
// then tested by opening them with both passwords; a failure on the way clears the handler and is
// passed on to the caller.
void CSecurityHandler::InitEncryption(int32_t newKind, const char* identifier,
                                      const char* userPassword, const char* ownerPassword,
                                      int32_t restrictions) {
  if (newKind < kEncryptRC4_40 || newKind > kEncryptAES256) throw CDrvException(kEnumNotDefined);
  // At most 64 hex digits, thus 32 bytes, are decoded, which fits id; only the first 16 bytes are
  // kept. A missing or undecodable identifier counts as zeros.
  uint8_t id[40] = {};
  if (identifier) {
    if (DecodeHexString(reinterpret_cast<const uint8_t*>(identifier), id,
                        uint32_t(strnlen(identifier, 64))) < 0)
      std::memset(id, 0, sizeof id);
    std::memset(id + 16, 0, sizeof id - 16);
  }
  const auto* user = reinterpret_cast<const uint8_t*>(userPassword ? userPassword : "");
  uint32_t userLength = uint32_t(strlen(reinterpret_cast<const char*>(user)));
  const auto* owner = reinterpret_cast<const uint8_t*>(ownerPassword ? ownerPassword : "");
  uint32_t ownerLength = uint32_t(strlen(reinterpret_cast<const char*>(owner)));
  if (ownerLength == 0) {
    owner = user;
    ownerLength = userLength;
  }
  try {
    uint8_t plain = newKind >= kEncryptRC4_128Filters && (restrictions & kRestrictPlainMetadata);
    SetKind(newKind, plain);
    // The mask picks bits 2 to 5, plus 8 to 11 for kinds beyond 40-bit RC4. In the result a 1
    // means allowed and the two lowest bits are 0: no restriction gives -4, restricting 0x04 alone
    // gives -8.
    int32_t mask = newKind == kEncryptRC4_40 ? 0x3C : 0xF3C;
    permissions = ~(restrictions & mask) & ~3;
    if (newKind == kEncryptAES256)
      InitEncryptionAES256(user, userLength, owner, ownerLength, restrictions);
    else
      InitEncryptionRC4AES128(id, user, userLength, owner, ownerLength);
    if (!Authenticate(id, 16, 0, user, userLength, 0, 0) ||
        !Authenticate(id, 16, 1, owner, ownerLength, 0, 0))
      throw CDrvException(kPasswordNotReversible);
    // The checks leave a decryption schedule; the writers encrypt.
    if (newKind == kEncryptAES256) AESSetEncryptKey256(keyBuffer, aesKey);
  } catch (...) {
    ClearAll();
    throw;
  }
}

// O has to be complete before ComputeFileKey, which hashes it, and U comes last because it is made
// with the file key.
void CSecurityHandler::InitEncryptionRC4AES128(const uint8_t* id, const uint8_t* user,
                                               uint32_t userLength, const uint8_t* owner,
                                               uint32_t ownerLength) {
  uint8_t pu[32], po[32], d[16], e[32];
  WipeOnExit w1(pu, 32), w2(po, 32), w3(d, 16), w4(e, 32), w5(&md5, sizeof md5);
  PadPassword(user, userLength, pu, 0);
  PadPassword(owner, ownerLength, po, 0);
  const uint32_t n = keyLength;

  // O: the padded user password under a key from the owner password.
  MD5Of(md5, po, 32, d);
  std::memcpy(O, pu, 32);
  if (kind == kEncryptRC4_40) {
    RC4Crypt(d, 5, O, 32);
  } else {
    for (int i = 0; i < 50; ++i) MD5Of(md5, d, 16, d);
    RC4Passes(d, 16, O, 32, 0, 19);
  }

  ComputeFileKey(pu, id, 16);

  // U.
  if (kind == kEncryptRC4_40) {
    std::memcpy(U, kPadding, 32);
    RC4Crypt(keyBuffer, n, U, 32);
  } else {
    ComputeUserCheck(id, 16, e);
    std::memcpy(U, e, 16);
    // The 16 arbitrary bytes behind the check value.
    uint8_t tail[32];
    std::memcpy(tail, kPadding, 32);
    RC4Crypt(e, 16, tail, 32);
    std::memcpy(U + 16, tail + 16, 16);
  }
}

// U is finished before O because the owner hashes take in all 48 bytes of U. salts is cut into
// four 8-byte pieces: user check, user key, owner check, owner key. Each pair is stored behind its
// check hash, where CheckPasswordAES256 reads it at offsets 32 and 40.
void CSecurityHandler::InitEncryptionAES256(const uint8_t* user, uint32_t userLength,
                                            const uint8_t* owner, uint32_t ownerLength,
                                            int32_t restrictions) {
  uint8_t uu[128], ou[128], key[32], salts[32], kek[32], perms[16];
  WipeOnExit w1(uu, 128), w2(ou, 128), w3(key, 32), w4(kek, 32), w5(perms, 16);
  uint32_t uuLength = AnsiToUTF8(user, userLength, uu);
  uint32_t ouLength = AnsiToUTF8(owner, ownerLength, ou);
  // The file key and all four salts are random; nothing follows from the
  // file identifier.
  if (!RandomBytes(key, 32) || !RandomBytes(salts, 32) || !RandomBytes(perms + 12, 4))
    throw CDrvException(kUnknownFatal);
  std::memcpy(keyBuffer, key, 32);

  SHA256Context sha;
  WipeOnExit w6(&sha, sizeof sha);
  Sha256Of(sha, uu, uuLength, salts, 8, nullptr, 0, U);
  std::memcpy(U + 32, salts, 16);
  Sha256Of(sha, uu, uuLength, salts + 8, 8, nullptr, 0, kek);
  EncryptKey256(kek, key, UE);

  Sha256Of(sha, ou, ouLength, salts + 16, 8, U, 48, O);
  std::memcpy(O + 32, salts + 16, 16);
  Sha256Of(sha, ou, ouLength, salts + 24, 8, U, 48, kek);
  EncryptKey256(kek, key, OE);

  // One block holds the permissions, four FF bytes, the metadata flag, "adb" and the four random
  // bytes drawn above. CheckPasswordAES256 looks for "adb" to confirm the file key.
  StoreLE32(perms, permissions);
  std::memset(perms + 4, 0xFF, 4);
  perms[8] = (restrictions & kRestrictPlainMetadata) ? 'F' : 'T';
  perms[9] = 'a';
  perms[10] = 'd';
  perms[11] = 'b';
  AESSetEncryptKey256(key, aesKey);
  AESEncryptBlock(perms, Perms, aesKey);
}

// passwordKind 1 tests the owner entry, other values the user entry. The file key in keyBuffer is
// valid only after a return of 1; an unsupported revision or key length gives 0.
int32_t CSecurityHandler::Authenticate(const uint8_t* id, uint32_t idLength, int32_t passwordKind,
                                       const uint8_t* password, uint32_t passwordLength,
                                       uint8_t acceptEmpty, uint8_t raw) {
  if (!password) passwordLength = 0;
  if (version == 5 && (revision == 5 || revision == 6)) {
    if (keyLength != 32) return 0;
    uint8_t utf8[128];
    WipeOnExit w(utf8, sizeof utf8);
    // raw: the bytes as given (already UTF-8); else from Windows-1252.
    uint32_t n = passwordLength > 127 ? 127 : passwordLength;
    if (raw) {
      if (n > 0) std::memcpy(utf8, password, n);
    }
    else
      n = AnsiToUTF8(password, passwordLength, utf8);
    SHA256Context sha;
    WipeOnExit ws(&sha, sizeof sha);
    if (CheckPasswordAES256(sha, passwordKind, utf8, n)) return 1;
    // As for the older revisions: acceptEmpty opens a file whose user
    // password is empty.
    return acceptEmpty ? CheckPasswordAES256(sha, 0, utf8, 0) : 0;
  }
  if (revision < 2 || revision > 4) return 0;
  return AuthenticateRC4(id, idLength, passwordKind, password, passwordLength, acceptEmpty, raw);
}

int32_t CSecurityHandler::AuthenticateRC4(const uint8_t* id, uint32_t idLength,
                                          int32_t passwordKind, const uint8_t* password,
                                          uint32_t passwordLength, uint8_t acceptEmpty,
                                          uint8_t raw) {
  // The key comes from one MD5 digest: 40 to 128 bits.
  const uint32_t n = keyLength;
  if (n < 5 || n > 16) return 0;
  uint8_t t[32], k0[32], d[16], s[32];
  WipeOnExit w1(t, 32), w2(k0, 32), w3(d, 16), w4(s, 32), w5(&md5, sizeof md5);
  const uint8_t* x;
  if (passwordKind == 1) {
    // O is the padded user password under a key from the owner password, so undoing that
    // encryption in t recovers the input of ComputeFileKey.
    std::memcpy(t, O, 32);
    PadPassword(password, passwordLength, k0, raw);
    MD5Of(md5, k0, 32, d);
    if (revision == 2) {
      RC4Crypt(d, 5, t, 32);
    } else {
      for (int i = 0; i < 50; ++i) MD5Of(md5, d, n, d);
      RC4Passes(d, n, t, 32, 19, 0);
    }
    x = acceptEmpty ? kPadding : t;
  } else {
    PadPassword(password, passwordLength, t, raw);
    x = t;
  }
  ComputeFileKey(x, id, idLength);
  if (revision == 2) {
    std::memcpy(s, U, 32);
    RC4Crypt(keyBuffer, n, s, 32);
    return std::memcmp(s, kPadding, 32) == 0 ? 1 : 0;
  }
  ComputeUserCheck(id, idLength, s);
  return std::memcmp(s, U, 16) == 0 ? 1 : 0;
}

// The order of password, O, permissions and identifier is part of the format. keyLength must not
// exceed 16, the size of the digest. From revision 3 on only the first keyLength bytes are hashed
// again: a 5-byte key feeds 5 bytes into each of the 50 rounds.
void CSecurityHandler::ComputeFileKey(const uint8_t* padded, const uint8_t* id,
                                      uint32_t idLength) {
  uint8_t d[16], p[4];
  WipeOnExit wd(d, 16);
  StoreLE32(p, permissions);
  md5.Init();
  md5.Update(padded, 32);
  md5.Update(O, 32);
  md5.Update(p, 4);
  md5.Update(id, idLength);
  if (revision == 4 && metadataPlain) md5.Update(kNoRestriction, 4);
  md5.Final(d);
  if (revision >= 3)
    for (int i = 0; i < 50; ++i) MD5Of(md5, d, keyLength, d);
  std::memcpy(keyBuffer, d, keyLength);
}

// Needs the file key in keyBuffer, so ComputeFileKey runs first. Writing U and checking it both
// use this method.
void CSecurityHandler::ComputeUserCheck(const uint8_t* id, uint32_t idLength, uint8_t out[16]) {
  md5.Init();
  md5.Update(kPadding, 32);
  md5.Update(id, idLength);
  md5.Final(out);
  RC4Passes(keyBuffer, keyLength, out, 16, 0, 19);
}

// The hash with the salt at 32 decides first; keyBuffer and aesKey change only after it matches.
// The salt at 40 then gives the key that unwraps UE or OE.
int32_t CSecurityHandler::CheckPasswordAES256(SHA256Context& sha, int32_t passwordKind,
                                              const uint8_t* password, uint32_t passwordLength) {
  uint8_t hash[32], kek[32];
  uint8_t block[48] = {};
  WipeOnExit w1(kek, 32), w2(block, 48);
  const bool owner = passwordKind == 1;
  const uint8_t* entry = owner ? O : U;
  const uint8_t* extra = owner ? U : nullptr;
  // Revision 5 hashes once with SHA-256, revision 6 by algorithm 2.B.
  auto hashOf = [&](const uint8_t* salt, uint8_t out[32]) {
    if (revision == 6)
      HashR6(password, passwordLength, salt, extra, out);
    else
      Sha256Of(sha, password, passwordLength, salt, 8, extra, 48, out);
  };
  hashOf(entry + 32, hash);
  if (std::memcmp(hash, entry, 32) != 0) return 0;
  hashOf(entry + 40, kek);
  // The first 16 bytes of block stay zero as the IV before the ciphertext; after decryption the
  // file key is read from the front of block.
  std::memcpy(block + 16, owner ? OE : UE, 32);
  AESSetDecryptKey256(kek, aesKey);
  AESDecryptBlocks(block, 32);
  std::memcpy(keyBuffer, block, 32);
  // Perms is encrypted with the file key itself, so the schedule moves from kek to the new key and
  // stays in aesKey on return.
  AESSetDecryptKey256(keyBuffer, aesKey);
  uint8_t perms[16];
  AESDecryptBlock(Perms, perms, aesKey);
  bool ok = perms[9] == 'a' && perms[10] == 'd' && perms[11] == 'b';
  Wipe(perms, sizeof perms);
  return ok ? 1 : 0;
}

}  // namespace ZADADU
