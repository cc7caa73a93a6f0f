// Helpers for the security tests: reading back what the handler wrote.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/stream.h"
#include "foundation/token_scanner.h"
#include "security/security_handler.h"

namespace security_test {

using namespace ZADADU;

inline std::string Text(CStream& s) {
  return std::string(reinterpret_cast<const char*>(s.GetPointerAt(0)), s.GetBufferSize());
}

// Lower-case hex digits of n bytes.
inline std::string Hex(const uint8_t* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}

inline const uint8_t* U8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Decodes the literal string token at `at` of text; "" when there is none.
inline std::string LiteralAt(const std::string& text, size_t at) {
  uint32_t length = 0, consumed = 0;
  int32_t isHex = 1;
  const uint8_t* p = U8(text) + at;
  uint8_t* block = ParseStringToken(p, U8(text) + text.size(), &length, &isHex, &consumed);
  std::string out = block ? std::string(reinterpret_cast<const char*>(block), length) : "";
  free(block);
  return out;
}

// Where key starts in text, outside literal and hex strings: the random
// bytes of /O, /U and the others can hold "/P " or "/U(" by chance.
inline size_t FindKey(const std::string& text, const std::string& key, size_t from = 0) {
  for (size_t i = from; i < text.size(); ++i) {
    if (text.compare(i, key.size(), key) == 0) return i;
    if (text[i] == '(') {
      for (int depth = 1; depth > 0 && ++i < text.size();) {
        if (text[i] == '\\')
          ++i;
        else if (text[i] == '(')
          ++depth;
        else if (text[i] == ')')
          --depth;
      }
    } else if (text[i] == '<' && i + 1 < text.size() && text[i + 1] != '<') {
      i = text.find('>', i);
      if (i == std::string::npos) break;
    } else if (text[i] == '<') {
      ++i;
    }
  }
  return std::string::npos;
}

inline long NumberAfter(const std::string& text, const std::string& key) {
  size_t at = FindKey(text, key);
  return at == std::string::npos ? -99999 : std::strtol(text.c_str() + at + key.size(), nullptr, 10);
}

inline std::string StringAfter(const std::string& text, const std::string& key) {
  size_t at = FindKey(text, key + "(");
  return at == std::string::npos ? "" : LiteralAt(text, at + key.size());
}

// Fills a fresh handler from the entries WriteEncryptDict wrote, the way an
// importer reads an encryption dictionary.
inline void ReadEncryptDict(const std::string& dict, CSecurityHandler& r) {
  r.version = int32_t(NumberAfter(dict, "/V "));
  r.revision = int32_t(NumberAfter(dict, "/R "));
  r.permissions = int32_t(NumberAfter(dict, "/P "));
  r.keyLength = uint32_t(NumberAfter(dict, "/P ") ? NumberAfter(dict.substr(FindKey(dict, "/P ")), "/Length ") / 8 : 5);
  auto copy = [&](const char* key, uint8_t* field, size_t n) {
    std::string v = StringAfter(dict, key);
    std::memcpy(field, v.data(), v.size() < n ? v.size() : n);
  };
  copy("/O", r.O, 48);
  copy("/U", r.U, 48);
  copy("/OE", r.OE, 32);
  copy("/UE", r.UE, 32);
  copy("/Perms", r.Perms, 16);
  r.metadataPlain = dict.find("/EncryptMetadata false") != std::string::npos;
  int32_t method = kCryptIdentity;
  if (dict.find("/CFM/V2") != std::string::npos) method = kCryptRC4;
  if (dict.find("/CFM/AESV2") != std::string::npos) method = kCryptAESV2;
  if (dict.find("/CFM/AESV3") != std::string::npos) method = kCryptAESV3;
  r.streamFilter = r.stringFilter = r.embeddedFileFilter = CryptFilterSpec{0, method, 0};
  r.ResolveCryptMethods();
}

inline std::string Dict(CSecurityHandler& h) {
  CStream out(128);
  EXPECT_GE(h.WriteEncryptDict(out), 0);
  return Text(out);
}

}  // namespace security_test
