// The codes of a Type 0 font's strings by its embedded CMap.
#include "fonts/cmap_codes.h"

#include <algorithm>
#include <new>
#include <string>

#include "fonts/cmap_scanner.h"

namespace ZADADU {

namespace {

// The bytes of a hex string of one to four bytes (an odd last digit is a
// high half); false for others.
bool HexBytes(const std::vector<uint8_t>& digits, uint8_t bytes[4], int32_t* size) {
  if (digits.empty() || digits.size() > 8) return false;
  *size = static_cast<int32_t>((digits.size() + 1) / 2);
  for (int32_t i = 0; i < *size; ++i) {
    const size_t at = 2 * static_cast<size_t>(i);
    bytes[i] = static_cast<uint8_t>(digits[at] << 4 | (at + 1 < digits.size() ? digits[at + 1] : 0));
  }
  return true;
}

uint32_t Value(const uint8_t* bytes, int32_t size) {
  uint32_t v = 0;
  for (int32_t i = 0; i < size; ++i) v = v << 8 | bytes[i];
  return v;
}

// A CID operand: a whole number of 0-65535.
bool CIDNumber(const std::string& word, uint32_t* cid) {
  if (word.empty() || word.size() > 5) return false;
  uint32_t v = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  if (v > 0xFFFF) return false;
  *cid = v;
  return true;
}

}  // namespace

EngineResult CMapCodes::Read(const uint8_t* data, size_t length) {
  spaces_.clear();
  cids_.clear();
  if (data == nullptr || length == 0) return 0;
  CMapScanner s{data, data + length, {}};
  std::string word;
  try {
    s.ForEachWord(word, [&]() {
      int t = 'w';
      if (word == "begincodespacerange") {
        // Pairs of codes of one size.
        for (;;) {
          t = s.Next(word);
          if (t != '<') break;
          Space space;
          int32_t lowSize = 0, highSize = 0;
          const bool okLow = HexBytes(s.digits, space.low, &lowSize);
          if ((t = s.Next(word)) != '<') break;
          if (okLow && HexBytes(s.digits, space.high, &highSize) && lowSize == highSize) {
            space.size = lowSize;
            spaces_.push_back(space);
          }
        }
      } else if (word == "begincidrange" || word == "begincidchar") {
        const bool range = word == "begincidrange";
        for (;;) {
          t = s.Next(word);
          if (t != '<') break;
          uint8_t bytes[4];
          int32_t size = 0;
          CIDEntry e;
          const bool okLow = HexBytes(s.digits, bytes, &size);
          e.low = e.high = Value(bytes, size);
          bool ok = okLow;
          if (range) {
            if ((t = s.Next(word)) != '<') break;
            ok = ok && HexBytes(s.digits, bytes, &size);
            e.high = Value(bytes, size);
          }
          if ((t = s.Next(word)) != 'w') break;
          if (ok && e.low <= e.high && CIDNumber(word, &e.cid)) cids_.push_back(e);
        }
      }
      return t;
    });
    std::stable_sort(cids_.begin(), cids_.end(), [](const CIDEntry& a, const CIDEntry& b) { return a.low < b.low; });
  } catch (const std::bad_alloc&) {
    spaces_.clear();
    cids_.clear();
    return kOutOfMemory;
  }
  return 0;
}

int32_t CMapCodes::CodeAt(const uint8_t* bytes, int32_t length, uint32_t* code, bool* inSpace) const noexcept {
  // The shortest code space range the bytes fall in.
  for (int32_t size = 1; size <= 4 && size <= length; ++size)
    for (const Space& space : spaces_) {
      if (space.size != size) continue;
      bool in = true;
      for (int32_t i = 0; i < size && in; ++i) in = bytes[i] >= space.low[i] && bytes[i] <= space.high[i];
      if (in) {
        *code = Value(bytes, size);
        *inSpace = true;
        return size;
      }
    }
  // None: as many bytes as the shortest range whose first byte fits, else
  // as the shortest range; such a code selects the .notdef CID.
  int32_t byFirst = 5, shortest = 5;
  for (const Space& space : spaces_) {
    shortest = std::min(shortest, space.size);
    if (bytes[0] >= space.low[0] && bytes[0] <= space.high[0]) byFirst = std::min(byFirst, space.size);
  }
  const int32_t size = std::max(1, std::min(byFirst <= 4 ? byFirst : shortest, length));
  *code = Value(bytes, size);
  *inSpace = false;
  return size;
}

uint32_t CMapCodes::CIDOf(uint32_t code) const noexcept {
  // The entry starting nearest at or below the code.
  auto at = std::upper_bound(cids_.begin(), cids_.end(), code,
                             [](uint32_t c, const CIDEntry& e) { return c < e.low; });
  if (at == cids_.begin()) return 0;
  --at;
  if (code > at->high) return 0;
  // A range running past the last CID selects nothing there.
  const uint64_t cid = uint64_t{at->cid} + (code - at->low);
  return cid <= 0xFFFF ? static_cast<uint32_t>(cid) : 0;
}

}  // namespace ZADADU
