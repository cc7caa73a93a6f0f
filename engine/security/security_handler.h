// CSecurityHandler: the standard security handler (filter /Standard). It
// turns passwords and permissions into the encryption dictionary and the file
// key, checks passwords of encrypted input, derives per-object keys, and
// writes every string and stream tail of the output (encrypted or not).
//
// One handler belongs to one document (output) or one import parser (input)
// and is used by one thread at a time. Its fields are public so that the
// importer can fill them from an input's encryption dictionary.
#pragma once

#include <cstdint>

#include "foundation/result.h"
#include "foundation/string_writer.h"
#include "security/aes.h"
#include "security/md5.h"
#include "security/sha256.h"

namespace ZADADU {

class CStream;

// What the caller of InitEncryption chooses.
enum EncryptionKind : int32_t {
  kEncryptRC4_40 = 0,
  kEncryptRC4_128 = 1,
  kEncryptRC4_128Filters = 2,
  kEncryptAES128 = 3,
  kEncryptAES256 = 4,
};

enum CryptMethod : int32_t {
  kCryptIdentity = 0,
  kCryptRC4 = 1,
  kCryptAESV2 = 2,
  kCryptAESV3 = 3,
};

struct CryptFilterSpec {
  int32_t authEvent;  // 0 /DocOpen, 1 /EFOpen
  int32_t method;     // CryptMethod
  int32_t keyLength;  // bytes
};

// Restriction flag 0x1000: the XMP metadata stream stays unencrypted.
constexpr int32_t kRestrictPlainMetadata = 0x1000;

// "%s: Either the Open or Owner password is not reversible!"
constexpr EngineResult kPasswordNotReversible = MakeError(kErrArgument, 389);
// "%s: Enum constant is not defined!"
constexpr EngineResult kEnumNotDefined = MakeError(kErrArgument, 234);
// "%s: Unknown error!" (the kernel gave no random bytes)
constexpr EngineResult kUnknownFatal = MakeError(kErrFatal, 105);

class CSecurityHandler final : public CStringWriter {
 public:
  CSecurityHandler() noexcept;
  ~CSecurityHandler() override;
  CSecurityHandler(const CSecurityHandler&) = delete;
  CSecurityHandler& operator=(const CSecurityHandler&) = delete;

  // Frees the work buffer and clears the kind, its values and all key
  // material, so the handler writes unencrypted again.
  void Reset() noexcept;

  // What the file writer reads.
  bool IsEncrypting() const noexcept { return keyLength > 0 && streamFilter.method != kCryptIdentity; }
  int32_t Kind() const noexcept { return kind; }

  // ---- Digests ---------------------------------------------------------
  // MD5 of n bytes as 32 upper-case hex digits and a NUL.
  void ComputeMD5(const void* data, uint32_t n, char out[33]);
  // A new document's file identifier: MD5 of a random 32-bit value.
  // Throws kUnknownFatal when the kernel gives no random bytes.
  void NewFileIdentifier(char out[33]);

  // ---- Set-up of the output (kinds 0-4) --------------------------------
  // Stores the kind's values and draws the first IV for AES; a kind outside
  // 0-4 changes nothing.
  void SetKind(int32_t newKind, uint8_t plainMetadata);
  // identifier: the document's 32 hex digits. Null passwords are empty; an
  // empty owner password becomes the user password.
  // Computes O, U (OE, UE, Perms), P and the file key, then checks that both
  // passwords open the result. Throws CDrvException: kEnumNotDefined for a
  // kind outside 0-4, kPasswordNotReversible when a check fails,
  // kOutOfMemory. After a throw the handler does not encrypt.
  void InitEncryption(int32_t newKind, const char* identifier, const char* userPassword,
                      const char* ownerPassword, int32_t restrictions);

  // ---- Input: passwords and keys ---------------------------------------
  // passwordKind 0 user, 1 owner. 1 when the password is right (the file
  // key is then in keyBuffer), else 0.
  int32_t Authenticate(const uint8_t* id, uint32_t idLength, int32_t passwordKind,
                       const uint8_t* password, uint32_t passwordLength, uint8_t acceptEmpty,
                       uint8_t raw);
  int32_t CheckPasswordAES256(SHA256Context& sha, int32_t passwordKind, const uint8_t* password,
                              uint32_t passwordLength);
  // Settles objectKeyLength and the default methods after the dictionary
  // was read into the fields.
  int32_t ResolveCryptMethods();
  void SetObjectKey(uint32_t number, uint32_t generation);
  void SetObjectNumber(uint32_t number) { SetObjectKey(number, 0); }

  // In place; *length is replaced by the plaintext length.
  void DecryptData(const CryptFilterSpec& filter, uint8_t* data, uint32_t* length, uint32_t number,
                   uint32_t generation);
  // Decrypts the stream's whole data and truncates it to the plaintext.
  void DecryptStream(CStream& stream, uint32_t number, uint32_t generation);

  static void PadPassword(const uint8_t* password, uint32_t length, uint8_t out[32], uint8_t raw);
  // Windows-1252 to UTF-8, cut at 127 bytes; out needs 128 bytes (NUL behind).
  static uint32_t AnsiToUTF8(const uint8_t* password, uint32_t length, uint8_t out[128]);

  // ---- Ciphers with the handler's state --------------------------------
  // Encrypts n bytes (a multiple of 16) with aesKey from iv; then draws a
  // new iv, so no two strings or streams share one.
  void AESEncryptCBC(uint8_t* data, uint32_t n);
  // n includes the 16 IV bytes; returns the plaintext length (0 on failure).
  uint32_t AESDecryptCBC(uint8_t* data, uint32_t n);
  // data: a 16-byte IV, then n bytes; the n plaintext bytes end at the start.
  void AESDecryptBlocks(uint8_t* data, uint32_t n);

  // Makes the work buffer hold at least 2n + 60 bytes; throws kOutOfMemory
  // and keeps the old buffer when it cannot grow.
  void ReserveBuffer(uint32_t n);

  // ---- Writers ---------------------------------------------------------
  // "(", the bytes escaped, ")"; never encrypts.
  EngineResult WriteLiteral(CStream& out, const uint8_t* bytes, uint32_t n);
  // "(", FE FF, each unit high byte first, escaped, ")"; n = 0 gives "()".
  EngineResult WriteLiteralUTF16(CStream& out, const char16_t* units, uint32_t n);
  EngineResult WriteEncryptedString(CStream& out, const uint8_t* bytes, uint32_t n,
                                    int32_t objectNumber) override;
  EngineResult WriteEncryptedStringW(CStream& out, const char16_t* units, uint32_t n,
                                     int32_t objectNumber) override;
  EngineResult WriteKeyAndString(CStream& out, const char* key, uint32_t keyLength,
                                 const uint8_t* bytes, uint32_t n, int32_t objectNumber);
  // The tail of a stream object after the caller's own dictionary entries:
  // filter entries, "/Length", the (compressed, encrypted) data and
  // "endstream"/"endobj". The data runs from start to the stream's end;
  // compression (mode 1-3) compresses the whole stream, so it comes with
  // start 0. Closes the data stream. Throws CDrvException.
  EngineResult WriteMetadataStream(CStream& data, CStream& out, uint32_t start,
                                   int32_t compression, int32_t objectNumber,
                                   uint8_t useEmbeddedFileFilter, uint8_t isMetadata);
  // The entries of the /Encrypt dictionary, between "<<" and ">>".
  EngineResult WriteEncryptDict(CStream& out);

  // ---- Fields ----------------------------------------------------------
  CryptFilterSpec embeddedFileFilter;
  uint32_t keyLength;  // n, bytes of the file key
  int32_t permissions;
  int32_t revision;
  CryptFilterSpec streamFilter;
  CryptFilterSpec stringFilter;
  int32_t version;
  AESKeySchedule aesKey;
  uint8_t iv[16];
  uint8_t chain[16];
  uint8_t* workBuffer;
  uint32_t workCapacity;
  uint8_t objectKey[16];
  uint8_t metadataPlain;
  int32_t kind;
  // File key, 3 bytes object number, 2 bytes generation, "sAlT" for AES-128.
  uint8_t keyBuffer[48];
  MD5Context md5;
  int32_t encryptObjectNumber;
  uint32_t objectKeyLength;
  uint8_t OE[32];
  uint8_t O[48];
  uint8_t Perms[16];
  uint8_t UE[32];
  uint8_t U[48];

 private:
  void ClearAll() noexcept;
  void NewIV();
  // The object key of method 1 (RC4) or 2 (AES-128, schedule in aesKey).
  void MakeObjectKey(int32_t method, uint32_t number, uint32_t generation, bool decrypt);
  void InitEncryptionRC4AES128(const uint8_t* id, const uint8_t* user, uint32_t userLength,
                               const uint8_t* owner, uint32_t ownerLength);
  void InitEncryptionAES256(const uint8_t* user, uint32_t userLength, const uint8_t* owner,
                            uint32_t ownerLength, int32_t restrictions);
  int32_t AuthenticateRC4(const uint8_t* id, uint32_t idLength, int32_t passwordKind,
                          const uint8_t* password, uint32_t passwordLength, uint8_t acceptEmpty,
                          uint8_t raw);
  // Revisions 2-4: the file key from a padded password, into keyBuffer.
  void ComputeFileKey(const uint8_t* padded, const uint8_t* id, uint32_t idLength);
  // Revisions 3 and 4: the check value that opens /U.
  void ComputeUserCheck(const uint8_t* id, uint32_t idLength, uint8_t out[16]);
  // Escapes n bytes from src into the work buffer at offset and writes them
  // in parentheses; the buffer must hold offset + 2n + 2 bytes.
  EngineResult WriteEscaped(CStream& out, const uint8_t* src, uint32_t n, uint32_t offset);
  // Encrypts `content` bytes placed at ContentOffset() of the work buffer
  // for the object and writes them as a literal string.
  uint8_t* PrepareEncryptedString(uint32_t content);
  EngineResult FinishEncryptedString(CStream& out, uint32_t content, int32_t objectNumber);
};

}  // namespace ZADADU
