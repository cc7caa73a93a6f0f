// The handler's writers: literal strings, encrypted strings, the tail of
// every stream object and the entries of the /Encrypt dictionary.
#include <cstring>

#include "foundation/stream.h"
#include "security/rc4.h"
#include "security/security_handler.h"

namespace ZADADU {

namespace {

// Escaped form of one byte; returns the bytes written (1 or 2).
inline uint32_t EscapeByte(uint8_t c, uint8_t* out) {
  char e;
  switch (c) {
    // A bare CR in a literal string is read back as LF, and a stray parenthesis or backslash would
    // change where the string ends, so binary data survives only with these escapes. Other bytes,
    // zero included, go out as they are.
    case '\b': e = 'b'; break;
    case '\t': e = 't'; break;
    case '\n': e = 'n'; break;
    case '\f': e = 'f'; break;
    case '\r': e = 'r'; break;
    case '(':
    case ')':
    case '\\': e = char(c); break;
    default:
      out[0] = c;
      return 1;
  }
  out[0] = '\\';
  out[1] = uint8_t(e);
  return 2;
}

// Turns a negative stream result into an exception; WriteMetadataStream uses it instead of handing
// results back one by one.
inline void Check(int32_t result) {
  if (result < 0) throw CDrvException(result);
}

inline bool IsAES(int32_t method) { return method == kCryptAESV2 || method == kCryptAESV3; }

}  // namespace

// Escapes into workBuffer from offset on. src may lie in the same buffer, but must then end at or
// before offset, or the growing text would overwrite bytes not yet read. The caller has to reserve
// 2 * n + 2 bytes there.
EngineResult CSecurityHandler::WriteEscaped(CStream& out, const uint8_t* src, uint32_t n,
                                            uint32_t offset) {
  uint8_t* dst = workBuffer + offset;
  uint32_t k = 0;
  dst[k++] = '(';
  for (uint32_t i = 0; i < n; ++i) k += EscapeByte(src[i], dst + k);
  dst[k++] = ')';
  return out.Write(dst, k);
}

// Relies on ReserveBuffer(n) making room for 2 * n + 2 bytes, the case where every byte needs a
// backslash. Null gives the empty string ().
EngineResult CSecurityHandler::WriteLiteral(CStream& out, const uint8_t* bytes, uint32_t n) {
  if (!bytes) n = 0;
  ReserveBuffer(n);
  return WriteEscaped(out, bytes, n, 0);
}

EngineResult CSecurityHandler::WriteLiteralUTF16(CStream& out, const char16_t* units, uint32_t n) {
  if (!units || n == 0) return out.Write("()", 2);
  if (n > (INT32_MAX - 2) / 2) throw CDrvException(kOutOfMemory);
  ReserveBuffer(2 * n + 2);
  uint8_t* dst = workBuffer;
  uint32_t k = 0;
  dst[k++] = '(';
  dst[k++] = 0xFE;
  dst[k++] = 0xFF;
  for (uint32_t i = 0; i < n; ++i) {
    // Each half is escaped by itself, because either can look like a delimiter: U+2829 consists of
    // the bytes for ( and ).
    k += EscapeByte(uint8_t(units[i] >> 8), dst + k);
    k += EscapeByte(uint8_t(units[i]), dst + k);
  }
  dst[k++] = ')';
  return out.Write(dst, k);
}

// Layout of the work buffer for an encrypted string: [IV][content][padding]
// (no IV or padding for RC4), then the escaped text behind it.
uint8_t* CSecurityHandler::PrepareEncryptedString(uint32_t content) {
  if (content > INT32_MAX / 4) throw CDrvException(kOutOfMemory);
  // 32 covers the 16-byte IV and at most 16 bytes of padding. For a total of 33 the escaped copy
  // may need 68 bytes more, 101 in all.
  uint32_t total = content + (IsAES(streamFilter.method) ? 32 : 0);
  // total bytes plus up to 2 * total + 2 escaped ones.
  ReserveBuffer(total + total / 2 + 1);
  return workBuffer + (IsAES(streamFilter.method) ? 16 : 0);
}

// Expects the content where PrepareEncryptedString pointed. Encryption comes before escaping,
// since ciphertext can contain any byte; the escaped copy starts at total, right behind its
// source.
EngineResult CSecurityHandler::FinishEncryptedString(CStream& out, uint32_t content,
                                                     int32_t objectNumber) {
  const int32_t method = streamFilter.method;
  uint32_t total = content;
  if (method == kCryptRC4) {
    MakeObjectKey(kCryptRC4, uint32_t(objectNumber), 0, false);
    RC4Crypt(objectKey, objectKeyLength, workBuffer, content);
  } else {
    // AESV3 makes no object key: it goes on with the file key.
    if (method == kCryptAESV2) MakeObjectKey(kCryptAESV2, uint32_t(objectNumber), 0, false);
    // The padding is 1 to 16 bytes, each holding the count, so it can always be removed: 20 bytes
    // get 12, while 32 get a full block of 16 and total becomes 64.
    uint32_t c = 16 - content % 16;
    std::memset(workBuffer + 16 + content, int(c), c);
    std::memcpy(workBuffer, iv, 16);
    AESEncryptCBC(workBuffer + 16, content + c);
    total = 16 + content + c;
  }
  return WriteEscaped(out, workBuffer, total, total);
}

EngineResult CSecurityHandler::WriteEncryptedString(CStream& out, const uint8_t* bytes, uint32_t n,
                                                    int32_t objectNumber) {
  if (!bytes) n = 0;
  if (streamFilter.method == kCryptIdentity) return WriteLiteral(out, bytes, n);
  uint8_t* content = PrepareEncryptedString(n);
  if (n) std::memcpy(content, bytes, n);
  return FinishEncryptedString(out, n, objectNumber);
}

EngineResult CSecurityHandler::WriteEncryptedStringW(CStream& out, const char16_t* units,
                                                     uint32_t n, int32_t objectNumber) {
  if (!units) n = 0;
  if (streamFilter.method == kCryptIdentity) return WriteLiteralUTF16(out, units, n);
  if (n > (INT32_MAX - 2) / 2) throw CDrvException(kOutOfMemory);
  uint32_t length = 2 * n + 2;
  uint8_t* content = PrepareEncryptedString(length);
  content[0] = 0xFE;
  content[1] = 0xFF;
  for (uint32_t i = 0; i < n; ++i) {
    content[2 + 2 * i] = uint8_t(units[i] >> 8);
    content[3 + 2 * i] = uint8_t(units[i]);
  }
  return FinishEncryptedString(out, length, objectNumber);
}

// keyLength is the length of the key text here and hides the member of that name. A failed write
// of the key returns before the string is started.
EngineResult CSecurityHandler::WriteKeyAndString(CStream& out, const char* key, uint32_t keyLength,
                                                 const uint8_t* bytes, uint32_t n,
                                                 int32_t objectNumber) {
  int32_t r = out.Write(key, keyLength);
  if (r < 0) return r;
  return WriteEncryptedString(out, bytes, n, objectNumber);
}

// Finishes a stream object whose dictionary is still open in out: last entries, closing >>, data
// and endobj. data is compressed, padded and encrypted in place and closed at the end, so the
// caller cannot count on its old contents.
EngineResult CSecurityHandler::WriteMetadataStream(CStream& data, CStream& out, uint32_t start,
                                                   int32_t compression, int32_t objectNumber,
                                                   uint8_t useEmbeddedFileFilter,
                                                   uint8_t isMetadata) {
  int32_t method = useEmbeddedFileFilter ? embeddedFileFilter.method : streamFilter.method;
  if (isMetadata && metadataPlain) method = kCryptIdentity;

  // Compression has to come before encryption, as ciphertext hardly shrinks, and before the size
  // is read, as /Length needs the final count.
  if (compression != 0) {
    data.Seek(start);
    Check(data.Compress(compression, false));
  }

  const bool compressed = compression != 0;
  if (isMetadata) {
    // In an encrypted document, plain metadata names the /Crypt filter; otherwise a reader would
    // apply the default stream filter to it.
    const bool crypt = method == kCryptIdentity && keyLength > 0;
    const char* filter = compressed ? (crypt ? "/Type/Metadata/Subtype/XML/Filter[/Crypt/FlateDecode]"
                                             : "/Type/Metadata/Subtype/XML/Filter/FlateDecode")
                                    : (crypt ? "/Type/Metadata/Subtype/XML/Filter[/Crypt]"
                                             : "/Type/Metadata/Subtype/XML");
    Check(out.Write(filter, uint32_t(strlen(filter))));
  } else if (compressed) {
    Check(out.Write("/Filter/FlateDecode", 19));
  }

  uint32_t size = data.GetBufferSize();
  uint32_t length = start < size ? size - start : 0;
  // The margin of 32 is the most AES adds: 16 bytes of IV and up to 16 of padding.
  if (length > INT32_MAX - 32) throw CDrvException(kOutOfMemory);

  if (method == kCryptIdentity || method == kCryptRC4) {
    Check(out.Printf("/Length %d>>", int32_t(length)));
    Check(out.Write("stream\r\n", 8));
    uint8_t* p = data.GetPointerAt(int32_t(start));
    if (method == kCryptRC4) {
      MakeObjectKey(kCryptRC4, uint32_t(objectNumber), 0, false);
      RC4Crypt(objectKey, objectKeyLength, p, length);
    }
    Check(out.Write(p, length));
  } else {
    uint8_t padding[16];
    uint32_t c = 16 - length % 16;
    std::memset(padding, int(c), c);
    data.Seek(start + length);
    if (data.Write(padding, c) < 0) throw CDrvException(kOutOfMemory);
    if (method == kCryptAESV2) MakeObjectKey(kCryptAESV2, uint32_t(objectNumber), 0, false);
    // /Length counts IV, data and padding: 100 bytes give 16 + 100 + 12 = 128, an empty stream
    // gives 32.
    Check(out.Printf("/Length %d>>", int32_t(length + c + 16)));
    Check(out.Write("stream\r\n", 8));
    Check(out.Write(iv, 16));
    uint8_t* p = data.GetPointerAt(int32_t(start));
    AESEncryptCBC(p, length + c);
    Check(out.Write(p, length + c));
  }
  data.Close();
  int32_t r = out.Write("\nendstream\r\nendobj\r", 19);
  Check(r);
  return r;
}

// The strings go through WriteLiteral, unencrypted, because a reader needs them to derive the key
// in the first place. The first failing write stops the rest and its result is returned.
EngineResult CSecurityHandler::WriteEncryptDict(CStream& out) {
  int32_t r = out.Printf("/Filter/Standard/V %d/R %d", version, revision);
  struct Entry {
    const char* key;
    const uint8_t* value;
    uint32_t n;
  };
  const Entry kind4[] = {{"/O", O, 48}, {"/OE", OE, 32}, {"/U", U, 48}, {"/UE", UE, 32},
                         {"/Perms", Perms, 16}};
  const Entry older[] = {{"/O", O, 32}, {"/U", U, 32}};
  const Entry* entries = kind == kEncryptAES256 ? kind4 : older;
  size_t count = kind == kEncryptAES256 ? 5 : 2;
  for (size_t i = 0; i < count && r >= 0; ++i) {
    r = out.Write(entries[i].key, uint32_t(strlen(entries[i].key)));
    if (r >= 0) r = WriteLiteral(out, entries[i].value, entries[i].n);
  }
  // This /Length is in bits, so 16 bytes give 128, whereas the one inside /StdCF is in bytes.
  if (r >= 0) r = out.Printf("/P %d/Length %d", permissions, int32_t(keyLength * 8));
  if (r >= 0 && kind >= kEncryptRC4_128Filters) {
    const char* cf = kind == kEncryptRC4_128Filters ? "16/CFM/V2"
                     : kind == kEncryptAES128       ? "16/CFM/AESV2"
                                                    : "32/CFM/AESV3";
    r = out.Printf("/CF<</StdCF<</Length %s/AuthEvent/DocOpen>>>>/StmF/StdCF/StrF/StdCF", cf);
    if (r >= 0 && metadataPlain) r = out.Printf("/EncryptMetadata false");
  }
  return r;
}

}  // namespace ZADADU
