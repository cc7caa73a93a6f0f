/*
 * Turns single-byte or UTF-16 text into escaped UTF-8 in one growing heap block. Both entry points
 * settle one character at a time and pass it to a shared writer, which escapes or encodes it. The
 * writer owns the block until its last step hands it over, so an early return frees it and leaves
 * the caller's pointer null.
 */
#include "foundation/xml_escape.h"

#include <cstring>

#include "foundation/alloc.h"
#include "foundation/encoding_tables.h"
#include "foundation/text_convert.h"

namespace ZADADU {
namespace {

// The longest piece one character produces (an entity) plus the zero.
constexpr uint32_t kMaxPiece = 6;

class XmlOut {
 public:
  ~XmlOut() { MemFree(data_); }
  bool Init(uint32_t n) {
    // Added in 64 bits so that a large n cannot wrap before the INT32_MAX check.
    capacity_ = static_cast<uint64_t>(n) + 14;
    if (capacity_ > INT32_MAX) return false;
    data_ = static_cast<char*>(MemAlloc(capacity_));
    return data_ != nullptr;
  }
  // Makes room for one piece and the terminating zero before any write.
  bool Put(uint32_t c) {
    // For n = 10 the block has 24 bytes: at size 17 a piece still fits, at 18 it grows to 24 + 12
    // + 64 = 100.
    if (capacity_ - size_ < kMaxPiece + 1) {
      uint64_t grown = capacity_ + capacity_ / 2 + 64;
      if (grown > INT32_MAX) return false;
      auto* p = static_cast<char*>(MemRealloc(data_, grown));
      if (!p) return false;
      data_ = p;
      capacity_ = grown;
    }
    const char* entity = nullptr;
    switch (c) {
      case '"': entity = "&quot;"; break;
      case '&': entity = "&amp;"; break;
      case '\'': entity = "&apos;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      default: break;
    }
    if (entity) {
      size_t len = std::strlen(entity);
      std::memcpy(data_ + size_, entity, len);
      size_ += len;
    } else {
      size_ += EncodeUtf8Char(reinterpret_cast<uint8_t*>(data_ + size_), c);
    }
    return true;
  }
  EngineResult Finish(char** blockOut) {
    data_[size_] = 0;
    *blockOut = data_;
    // Without this the destructor would free the block just handed out.
    data_ = nullptr;
    return static_cast<EngineResult>(size_);
  }

 private:
  char* data_ = nullptr;
  uint64_t capacity_ = 0;
  uint64_t size_ = 0;
};

}  // namespace

EngineResult AnsiToXmlUtf8(char* bytes, uint32_t n, char** blockOut) {
  *blockOut = nullptr;
  if (!bytes || n == 0) return 0;
  XmlOut out;
  if (!out.Init(n)) return kOutOfMemory;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t c = WinAnsiToUnicode[static_cast<uint8_t>(bytes[i])];
    if (c < 0x20) {
      c = ' ';
      // Written back at once, so this change stays even if a later Put fails.
      bytes[i] = ' ';
    }
    if (!out.Put(c)) return kOutOfMemory;
  }
  return out.Finish(blockOut);
}

EngineResult WideToXmlUtf8(char16_t* units, uint32_t n, char** blockOut) {
  *blockOut = nullptr;
  if (!units || n == 0) return 0;
  XmlOut out;
  if (!out.Init(n)) return kOutOfMemory;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600; the extra step of i then passes the
      // low half.
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if ((c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF) {
      // No XML character: an unpaired surrogate or a noncharacter.
      c = 0xFFFD;
    } else if (c < 0x20) {
      c = ' ';
      units[i] = u' ';
    }
    if (!out.Put(c)) return kOutOfMemory;
  }
  return out.Finish(blockOut);
}

}  // namespace ZADADU
