#include "foundation/token_scanner.h"

#include <cstring>

#include "foundation/alloc.h"
#include "foundation/byte_buffer.h"

namespace ZADADU {
namespace {

bool IsHexSpace(uint8_t c) {
  return c == 0x08 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20 || c == 0xA0;
}

int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A comment runs from '%' to the next CR or LF (which is not consumed).
const uint8_t* SkipComment(const uint8_t* p, const uint8_t* end) {
  while (p < end && *p != '\r' && *p != '\n') ++p;
  return p;
}

// After '<': up to and including the next '>'.
const uint8_t* SkipHexBody(const uint8_t* p, const uint8_t* end) {
  while (p < end && *p != '>') ++p;
  return p < end ? p + 1 : end;
}

// A growing output block for ParseStringToken.
class StringBlock {
 public:
  ~StringBlock() { MemFree(data_); }
  bool Init() {
    data_ = static_cast<uint8_t*>(MemAlloc(kStep));
    capacity_ = data_ ? kStep : 0;
    return data_ != nullptr;
  }
  bool Put(uint8_t c) {
    if (capacity_ - size_ < 2) {
      // Doubling keeps a long string's copies linear in its length.
      if (capacity_ > UINT32_MAX / 2) return false;
      const uint32_t larger = capacity_ * 2;
      auto* grown = static_cast<uint8_t*>(MemRealloc(data_, larger));
      if (!grown) return false;
      data_ = grown;
      capacity_ = larger;
    }
    data_[size_++] = c;
    return true;
  }
  uint32_t size() const { return size_; }
  // Hands the zero-terminated block to the caller, shrunk when much is free.
  uint8_t* Release() {
    data_[size_] = 0;
    if (capacity_ - size_ > 10) {
      auto* shrunk = static_cast<uint8_t*>(MemRealloc(data_, size_ + 1));
      if (shrunk) data_ = shrunk;
    }
    uint8_t* out = data_;
    data_ = nullptr;
    return out;
  }

 private:
  static constexpr uint32_t kStep = 128;
  uint8_t* data_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t size_ = 0;
};

// Copies the hex digit text after '<' up to '>', leaving out line breaks
// and the white space that follows them. Returns false on allocation failure.
bool CopyHexText(const uint8_t*& p, const uint8_t* end, StringBlock& out) {
  bool afterBreak = false;
  for (; p < end && *p != '>'; ++p) {
    uint8_t c = *p;
    if (c == '\r' || c == '\n') {
      afterBreak = true;
      continue;
    }
    if (afterBreak && IsScanSpace(c)) continue;
    afterBreak = false;
    if (!out.Put(c)) return false;
  }
  if (p < end) ++p;  // the '>'
  return true;
}

// Decodes a literal string after '(' up to its balancing ')'.
bool CopyLiteralText(const uint8_t*& p, const uint8_t* end, StringBlock& out) {
  int depth = 1;
  while (p < end) {
    uint8_t c = *p++;
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) return true;
    } else if (c == '\\') {
      if (p >= end) break;
      uint8_t e = *p;
      if (e >= '0' && e <= '9') {
        int32_t count = 0;
        uint32_t v = ParseOctalEscape(p, end, &count);
        p += count;
        if (!out.Put(static_cast<uint8_t>(v))) return false;
        continue;
      }
      ++p;
      switch (e) {
        case 'n': c = '\n'; break;
        case 'r': c = '\r'; break;
        case 't': c = '\t'; break;
        case 'b': c = '\b'; break;
        case 'f': c = '\f'; break;
        case '\r':
          if (p < end && *p == '\n') ++p;
          continue;  // line continuation
        case '\n':
          continue;
        default: c = e; break;  // \( \) \\ and any other character
      }
    }
    if (!out.Put(c)) return false;
  }
  return true;
}

}  // namespace

bool IsTokenEnd(uint8_t c) noexcept {
  if (c <= 0x20) return true;
  switch (c) {
    case '%': case '(': case ')': case '/': case '<': case '>':
    case '[': case ']': case '{': case '}':
      return true;
    default:
      return false;
  }
}

const uint8_t* SkipSpaces(const uint8_t* p, const uint8_t* end) {
  while (p < end && IsScanSpace(*p)) ++p;
  return p;
}

const uint8_t* SkipNameChars(const uint8_t* p, const uint8_t* end) {
  if (p < end && *p == '/') ++p;
  while (p < end && !IsTokenEnd(*p)) ++p;
  return p;
}

// Dictionaries and arrays skip each other whole, so they recurse; past this
// nesting the rest of the input counts as unterminated, which keeps hostile
// input from exhausting the stack.
constexpr int kMaxNesting = 400;

namespace {

// A dictionary (or hex string) from '<' up to the '>' that brings the count
// of '<' and '>' back to zero, or an array from '[' to its matching ']'.
// Inside, comments, literal strings and names are skipped whole, and so are
// arrays in a dictionary and dictionaries in an array.
const uint8_t* SkipNested(const uint8_t* p, const uint8_t* end, int nesting, bool dict) {
  const uint8_t open = dict ? '<' : '[', close = dict ? '>' : ']', other = dict ? '[' : '<';
  if (p >= end || *p != open) return p;
  if (nesting > kMaxNesting) return end;
  int64_t depth = 0;
  while (p < end) {
    uint8_t c = *p;
    if (c == open) {
      ++depth;
      ++p;
    } else if (c == close) {
      ++p;
      if (--depth == 0) return p;
    } else if (c == other) {
      p = SkipNested(p, end, nesting + 1, !dict);
    } else if (c == '%') {
      p = SkipComment(p, end);
    } else if (c == '(') {
      p = SkipStringToken(p, end);
    } else if (c == '/') {
      p = SkipNameChars(p, end);
    } else {
      ++p;
    }
  }
  return end;
}

}  // namespace

const uint8_t* SkipDictOrHexString(const uint8_t* p, const uint8_t* end) {
  return SkipNested(p, end, 0, true);
}

const uint8_t* SkipArray(const uint8_t* p, const uint8_t* end) {
  return SkipNested(p, end, 0, false);
}

// '<' a hex string through '>'; '(' a literal string with balanced
// parentheses and backslash escapes; any other byte: one byte.
const uint8_t* SkipStringToken(const uint8_t* p, const uint8_t* end) {
  if (p >= end) return p;
  if (*p == '<') return SkipHexBody(p + 1, end);
  if (*p != '(') return p + 1;
  int64_t depth = 0;
  while (p < end) {
    uint8_t c = *p++;
    if (c == '\\') {
      if (p < end) ++p;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) return p;
    }
  }
  return end;
}

// Counts < [ { up and > ] } down and returns after the closing byte met at
// depth 1. Names pass whole; strings are not recognised.
const uint8_t* SkipGroup(const uint8_t* p, const uint8_t* end) {
  int64_t depth = 0;
  while (p < end) {
    uint8_t c = *p;
    if (c == '/') {
      p = SkipNameChars(p, end);
      continue;
    }
    ++p;
    if (c == '<' || c == '[' || c == '{') {
      ++depth;
    } else if (c == '>' || c == ']' || c == '}') {
      if (depth == 1) return p;
      if (depth > 0) --depth;
    }
  }
  return end;
}

const uint8_t* SkipToken(const uint8_t* p, const uint8_t* end) {
  if (p >= end) return p;
  switch (*p) {
    case '/': return SkipNameChars(p, end);
    case '<': return SkipDictOrHexString(p, end);
    case '(': return SkipStringToken(p, end);
    case '[': return SkipArray(p, end);
    case '>': return p;
    default: return p + 1;
  }
}

const uint8_t* SkipNameToken(const uint8_t* p, const uint8_t* end) {
  p = SkipNameChars(p, end);
  p = SkipSpaces(p, end);
  return SkipToken(p, end);
}

void SkipNameAndSpace(const uint8_t** cursor, const uint8_t* end) {
  const uint8_t* p = SkipNameChars(*cursor, end);
  p = SkipSpaces(p, end);
  while (p < end && *p == '%') p = SkipSpaces(SkipComment(p, end), end);
  if (p < end) {
    switch (*p) {
      case '/': p = SkipNameChars(p, end); break;
      case '<': p = SkipDictOrHexString(p, end); break;
      case '(': p = SkipStringToken(p, end); break;
      case '[': p = SkipArray(p, end); break;
      case '{': p = SkipGroup(p, end); break;
      default: ++p; break;
    }
  }
  *cursor = p;
}

bool IsKeywordAt(const char* keyword, const uint8_t* start, const uint8_t* end) {
  if (!keyword || !start || !end) return false;
  const uint8_t* p = start;
  for (const char* k = keyword; *k; ++k, ++p) {
    if (p >= end || *p != static_cast<uint8_t>(*k)) return false;
  }
  return p >= end || IsTokenEnd(*p);
}

int32_t FindKeywordInTable(const char* const* table, int32_t count, const uint8_t* start,
                           const uint8_t* end) {
  if (!table) return -1;
  for (int32_t lo = 0, hi = count - 1; lo <= hi; ++lo, --hi) {
    if (IsKeywordAt(table[lo], start, end)) return lo;
    if (hi != lo && IsKeywordAt(table[hi], start, end)) return hi;
  }
  return -1;
}

int32_t MatchKeywordAdvance(const char* const* table, int32_t count, const uint8_t** cursor,
                            const uint8_t* end) {
  int32_t index = FindKeywordInTable(table, count, *cursor, end);
  if (index < 0) {
    *cursor = SkipNameToken(*cursor, end);
    return -1;
  }
  *cursor = SkipSpaces(*cursor + std::strlen(table[index]), end);
  return index;
}

uint8_t* ParseStringToken(const uint8_t* start, const uint8_t* end, uint32_t* length,
                          int32_t* isHex, uint32_t* consumed) {
  *length = 0;
  *isHex = 0;
  *consumed = 0;
  if (!start || start >= end || (*start != '<' && *start != '(')) return nullptr;
  StringBlock out;
  const uint8_t* p = start + 1;
  bool ok = out.Init();
  if (ok) {
    if (*start == '<') {
      *isHex = 1;
      ok = CopyHexText(p, end, out);
    } else {
      ok = CopyLiteralText(p, end, out);
    }
  }
  if (!ok) {
    // Report how far the token reaches even though nothing is returned.
    *consumed = static_cast<uint32_t>(SkipStringToken(start, end) - start);
    return nullptr;
  }
  *consumed = static_cast<uint32_t>(p - start);
  if (out.size() == 0) return nullptr;
  *length = out.size();
  return out.Release();
}

uint32_t ParseOctalEscape(const uint8_t* start, const uint8_t* end, int32_t* count) {
  uint32_t v = 0;
  int32_t n = 0;
  for (const uint8_t* p = start; n < 3 && p < end && *p >= '0' && *p <= '9'; ++p, ++n) {
    v = v * 8 + (*p - '0');
  }
  if (count) *count = n;
  return v;
}

EngineResult DecodeHexString(const uint8_t* text, uint8_t* dest, uint32_t n) {
  uint32_t out = 0;
  int high = -1;
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t c = text[i];
    if (IsHexSpace(c)) continue;
    int v = HexValue(c);
    if (v < 0) {
      if (out == 0 && high < 0) return kDecompressError;
      break;
    }
    if (high < 0) {
      high = v;
    } else {
      dest[out++] = static_cast<uint8_t>(high << 4 | v);
      high = -1;
    }
  }
  if (high >= 0) dest[out++] = static_cast<uint8_t>(high << 4);
  dest[out] = 0;
  return static_cast<EngineResult>(out);
}

EngineResult DecodeHexStringBuffer(ByteBuffer& holder, uint32_t n, bool freeOld) {
  if (n > holder.size) n = holder.size;
  // An odd digit count needs one byte more than n / 2, and the zero after it.
  auto* block = static_cast<uint8_t*>(MemAlloc(n / 2 + 2));
  if (!block) return kOutOfMemory;
  EngineResult r = DecodeHexString(holder.data, block, n);
  if (freeOld) MemFree(holder.data);
  if (r < 0) {
    MemFree(block);
    holder.data = nullptr;
    holder.size = 0;
    return r;
  }
  holder.data = block;
  holder.size = static_cast<uint32_t>(r);
  return r;
}

}  // namespace ZADADU
