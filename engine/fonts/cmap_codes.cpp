// The codes of a Type 0 font's strings by its CMap.
#include "fonts/cmap_codes.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <new>
#include <tuple>

#include "fonts/cmap_scanner.h"

namespace ZADADU {

namespace {

// Code space ranges are held as runs of neighbouring codes, at most this
// many for a CMap; ranges that would split into more are tested byte by
// byte, at most kMaxLooseSpaces of them (further ones are left out), so
// that finding a code costs a search of the runs and a bounded scan.
constexpr size_t kMaxCodeRuns = size_t{1} << 18;
constexpr size_t kMaxLooseSpaces = 256;
constexpr size_t kLooseWords = kMaxLooseSpaces / 64;

// The words of the loose-range set of a code size, byte position and value.
size_t LooseBitsAt(int32_t size, int32_t position, uint8_t value) {
  return ((static_cast<size_t>(size - 1) * 4 + static_cast<size_t>(position)) * 256 + value) * kLooseWords;
}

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

// The code space ranges of the predefined CJK CMaps by the encoding they
// read (the name without its -H or -V), each range as its low and high
// code in hex.
struct PredefinedCodeSpaces {
  const char* names;  // separated by '|'
  const char* ranges;
};
constexpr PredefinedCodeSpaces kPredefinedCodeSpaces[] = {
    {"GB-EUC|GBpc-EUC|KSC-EUC|KSCpc-EUC", "00 80 A1A1 FEFE"},
    {"GBK-EUC|GBKp-EUC", "00 80 8140 FEFE"},
    {"GBK2K", "00 80 8140 FEFE 81308130 FE39FE39"},
    {"B5pc|ETen-B5|ETenms-B5", "00 80 A140 FEFE"},
    {"HKscs-B5", "00 80 8840 FEFE"},
    {"CNS-EUC", "00 80 A1A1 FEFE 8EA1A1A1 8EB0FEFE"},
    {"83pv-RKSJ|90ms-RKSJ|90msp-RKSJ|90pv-RKSJ|Add-RKSJ|Ext-RKSJ", "00 80 8140 9FFC A0 DF E040 FCFC"},
    {"EUC", "00 80 8EA0 8EDF A1A1 FEFE"},
    {"", "2121 7E7E"},  // H and V
    {"KSCms-UHC|KSCms-UHC-HW", "00 80 8141 FEFE"},
};
constexpr const char* kUCS2Spaces = "0000 FFFF";
constexpr const char* kUTF16Spaces = "0000 D7FF D800DC00 DBFFDFFF E000 FFFF";
constexpr const char* kUTF8Spaces =
    "00 7F C280 DFBF E0A080 E0BFBF E18080 EFBFBF F0908080 F0BFBFBF F1808080 F3BFBFBF F4808080 F48FBFBF";
constexpr const char* kUTF32Spaces = "00000000 0010FFFF";

bool PredefinedNameListHolds(const char* names, const std::string& name) {
  for (const char* p = names;;) {
    const char* bar = std::strchr(p, '|');
    const size_t n = bar != nullptr ? static_cast<size_t>(bar - p) : std::strlen(p);
    if (n == name.size() && name.compare(0, n, p, n) == 0) return true;
    if (bar == nullptr) return false;
    p = bar + 1;
  }
}

uint8_t CodeSpaceHexDigit(char c) { return static_cast<uint8_t>(c <= '9' ? c - '0' : c - 'A' + 10); }

}  // namespace

void CMapCodes::Clear() noexcept {
  spaces_.clear();
  for (std::vector<Run>& runs : runs_) runs.clear();
  loose_.clear();
  looseBits_.clear();
  std::memset(byFirst_, 0, sizeof byFirst_);
  shortest_ = 0;
  cids_.clear();
  base_ = Base::kNotdef;
  text_ = Text::kNone;
}

bool CMapCodes::ReadPredefined(const std::string& name, std::vector<Space>& spaces) {
  const char* ranges = nullptr;
  if (name == "Identity-H" || name == "Identity-V") {
    ranges = kUCS2Spaces;
    base_ = Base::kIdentity;
  } else if (name.compare(0, 3, "Uni") == 0) {
    // Unicode CMaps by the form of their codes.
    const struct {
      const char* form;
      Text text;
      const char* ranges;
    } kForms[] = {{"-UCS2-", Text::kUCS2, kUCS2Spaces},
                  {"-UTF16-", Text::kUTF16, kUTF16Spaces},
                  {"-UTF8-", Text::kUTF8, kUTF8Spaces},
                  {"-UTF32-", Text::kUTF32, kUTF32Spaces}};
    for (const auto& f : kForms)
      if (name.find(f.form) != std::string::npos) {
        ranges = f.ranges;
        text_ = f.text;
      }
    base_ = Base::kUnknown;
  } else if (name.size() >= 1 && (name.back() == 'H' || name.back() == 'V') &&
             (name.size() == 1 || name[name.size() - 2] == '-')) {
    const std::string encoding = name.substr(0, name.size() >= 2 ? name.size() - 2 : 0);
    for (const PredefinedCodeSpaces& p : kPredefinedCodeSpaces)
      if (PredefinedNameListHolds(p.names, encoding)) ranges = p.ranges;
    base_ = Base::kUnknown;
  }
  if (ranges == nullptr) {
    base_ = Base::kNotdef;
    text_ = Text::kNone;
    return false;
  }
  // Pairs of hex codes separated by blanks.
  Space space;
  int32_t digits = 0, half = 0;
  for (const char* p = ranges;; ++p) {
    if (*p != ' ' && *p != '\0') {
      uint8_t* bytes = half == 0 ? space.low : space.high;
      bytes[digits / 2] = static_cast<uint8_t>(bytes[digits / 2] << 4 | CodeSpaceHexDigit(*p));
      ++digits;
      continue;
    }
    space.size = digits / 2;
    digits = 0;
    if ((half ^= 1) == 0) {
      spaces.push_back(space);
      space = Space();
    }
    if (*p == '\0') break;
  }
  return true;
}

void CMapCodes::ReadStream(const uint8_t* data, size_t length, std::vector<Space>& spaces,
                           std::vector<CIDEntry>& entries) {
  if (data == nullptr || length == 0) return;
  CMapScanner s{data, data + length, {}};
  std::string word;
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
          spaces.push_back(space);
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
        uint32_t cid = 0;
        if (ok && e.low <= e.high && CIDNumber(word, &cid)) {
          e.cid = cid;
          entries.push_back(e);
        }
      }
    }
    return t;
  });
}

void CMapCodes::IndexSpaces(std::vector<Space>& spaces) {
  // A range holds no code where a byte's low lies above its high; it still
  // sizes the codes outside the code space.
  int32_t firstBytes[4][257] = {};  // by size: ranges starting minus ranges ended at each first byte
  const auto sizes = [&](const Space& a) {
    shortest_ = shortest_ == 0 ? a.size : std::min(shortest_, a.size);
    if (a.low[0] > a.high[0]) return;
    ++firstBytes[a.size - 1][a.low[0]];
    --firstBytes[a.size - 1][a.high[0] + 1];
  };
  const auto empty = [&](const Space& a) {
    for (int32_t i = 0; i < a.size; ++i)
      if (a.low[i] > a.high[i]) {
        sizes(a);
        return true;
      }
    return false;
  };
  const auto key = [](const Space& a) {
    return std::make_tuple(a.size, Value(a.low, a.size), Value(a.high, a.size));
  };
  std::sort(spaces.begin(), spaces.end(), [&](const Space& a, const Space& b) { return key(a) < key(b); });
  spaces.erase(std::unique(spaces.begin(), spaces.end(), [&](const Space& a, const Space& b) { return key(a) == key(b); }),
               spaces.end());
  spaces_ = spaces;
  spaces.erase(std::remove_if(spaces.begin(), spaces.end(), empty), spaces.end());
  // A range is its runs of neighbouring codes: one for each choice of the
  // bytes ahead of the last byte that does not take all 256 values.
  const auto runCount = [](const Space& a, int32_t* last) {
    *last = 0;
    for (int32_t i = 0; i < a.size; ++i)
      if (a.low[i] != 0 || a.high[i] != 0xFF) *last = i;
    uint64_t n = 1;
    for (int32_t i = 0; i < *last; ++i) n *= uint64_t{a.high[i]} - a.low[i] + 1u;
    return n;
  };
  std::vector<std::pair<uint64_t, size_t>> order;
  order.reserve(spaces.size());
  for (size_t i = 0; i < spaces.size(); ++i) {
    int32_t last = 0;
    order.emplace_back(runCount(spaces[i], &last), i);
  }
  std::sort(order.begin(), order.end());
  size_t runs = 0;
  for (const auto& [count, index] : order) {
    const Space& a = spaces[index];
    const bool asRuns = runs + count <= kMaxCodeRuns;
    if (!asRuns && loose_.size() >= kMaxLooseSpaces) continue;
    sizes(a);
    if (!asRuns) {
      loose_.push_back(a);
      continue;
    }
    runs += count;
    int32_t last = 0;
    runCount(a, &last);
    std::vector<Run>& out = runs_[a.size - 1];
    uint8_t at[4];
    std::memcpy(at, a.low, sizeof at);
    for (;;) {
      uint8_t low[4] = {}, high[4] = {0xFF, 0xFF, 0xFF, 0xFF};
      std::memcpy(low, at, static_cast<size_t>(last));
      std::memcpy(high, at, static_cast<size_t>(last));
      low[last] = a.low[last];
      high[last] = a.high[last];
      out.push_back({Value(low, a.size), Value(high, a.size)});
      // The next choice of the leading bytes.
      int32_t i = last - 1;
      while (i >= 0 && at[i] == a.high[i]) {
        at[i] = a.low[i];
        --i;
      }
      if (i < 0) break;
      ++at[i];
    }
  }
  if (!loose_.empty()) {
    looseBits_.assign(LooseBitsAt(4, 3, 255) + kLooseWords, 0);
    for (size_t i = 0; i < loose_.size(); ++i) {
      const Space& a = loose_[i];
      for (int32_t at = 0; at < a.size; ++at)
        for (uint32_t v = a.low[at]; v <= a.high[at]; ++v)
          looseBits_[LooseBitsAt(a.size, at, static_cast<uint8_t>(v)) + i / 64] |= uint64_t{1} << (i % 64);
    }
  }
  for (int32_t size = 4; size >= 1; --size)
    for (int32_t b = 0, open = 0; b < 256; ++b)
      if ((open += firstBytes[size - 1][b]) > 0) byFirst_[b] = static_cast<uint8_t>(size);
  for (std::vector<Run>& out : runs_) {
    std::sort(out.begin(), out.end(), [](const Run& a, const Run& b) { return a.low < b.low; });
    size_t kept = 0;
    for (const Run& r : out) {
      if (kept > 0 && uint64_t{out[kept - 1].high} + 1 >= r.low)
        out[kept - 1].high = std::max(out[kept - 1].high, r.high);
      else
        out[kept++] = r;
    }
    out.resize(kept);
  }
}

void CMapCodes::OverlayEntries(std::vector<CIDEntry>& entries) {
  // Entries that are sorted and apart are the table as they are.
  bool apart = true;
  for (size_t i = 1; i < entries.size() && apart; ++i) apart = entries[i].low > entries[i - 1].high;
  if (apart) {
    cids_ = std::move(entries);
    return;
  }
  // Otherwise each entry takes its own codes from those before it, which
  // keep the rest.
  std::map<uint32_t, CIDEntry> table;  // by low code
  for (const CIDEntry& e : entries) {
    auto at = table.upper_bound(e.low);
    if (at != table.begin() && std::prev(at)->second.high >= e.low) --at;
    while (at != table.end() && at->second.low <= e.high) {
      const CIDEntry old = at->second;
      at = table.erase(at);
      if (old.low < e.low) table.emplace(old.low, CIDEntry{old.low, e.low - 1, old.cid});
      if (old.high > e.high) {
        table.emplace(e.high + 1, CIDEntry{e.high + 1, old.high, old.cid + (e.high + 1 - old.low)});
        break;
      }
    }
    table.emplace(e.low, e);
  }
  cids_.clear();
  cids_.reserve(table.size());
  for (const auto& [low, e] : table) cids_.push_back(e);
}

EngineResult CMapCodes::Read(const std::string& predefined, const std::vector<Stream>& streams) {
  Clear();
  try {
    std::vector<Space> spaces;
    std::vector<CIDEntry> entries;
    // The Identity CMaps alone read pairs that are their CIDs.
    if (!predefined.empty() && (!streams.empty() || predefined.compare(0, 9, "Identity-") != 0))
      ReadPredefined(predefined, spaces);
    for (const Stream& s : streams) ReadStream(s.data, s.length, spaces, entries);
    Build(spaces, entries);
  } catch (const std::bad_alloc&) {
    Clear();
    return kOutOfMemory;
  }
  return 0;
}

EngineResult CMapCodes::ReadOver(const CMapCodes* used, const std::string& predefined, Stream own) {
  if (used == nullptr) return Read(predefined, {own});
  Clear();
  try {
    // The used CMap's ranges and its entries, already laid over each other,
    // read as if its streams came first.
    std::vector<Space> spaces = used->spaces_;
    std::vector<CIDEntry> entries = used->cids_;
    base_ = used->base_;
    text_ = used->text_;
    ReadStream(own.data, own.length, spaces, entries);
    Build(spaces, entries);
  } catch (const std::bad_alloc&) {
    Clear();
    return kOutOfMemory;
  }
  return 0;
}

void CMapCodes::Build(std::vector<Space>& spaces, std::vector<CIDEntry>& entries) {
  IndexSpaces(spaces);
  OverlayEntries(entries);
}

bool CMapCodes::InSpace(const uint8_t* bytes, int32_t size) const noexcept {
  const std::vector<Run>& runs = runs_[size - 1];
  const uint32_t v = Value(bytes, size);
  auto at = std::upper_bound(runs.begin(), runs.end(), v, [](uint32_t c, const Run& r) { return c < r.low; });
  if (at != runs.begin() && std::prev(at)->high >= v) return true;
  if (looseBits_.empty()) return false;
  uint64_t meet[kLooseWords];
  for (size_t w = 0; w < kLooseWords; ++w) meet[w] = ~uint64_t{0};
  for (int32_t pos = 0; pos < size; ++pos) {
    const uint64_t* bits = looseBits_.data() + LooseBitsAt(size, pos, bytes[pos]);
    for (size_t w = 0; w < kLooseWords; ++w) meet[w] &= bits[w];
  }
  for (const uint64_t w : meet)
    if (w != 0) return true;
  return false;
}

int32_t CMapCodes::CodeAt(const uint8_t* bytes, int32_t length, uint32_t* code, bool* inSpace) const noexcept {
  // The shortest code space range the bytes fall in: none is shorter than
  // the shortest whose first byte fits, and none holds them without one.
  const int32_t byFirst = byFirst_[bytes[0]];
  for (int32_t size = byFirst; byFirst != 0 && size <= 4 && size <= length; ++size)
    if (InSpace(bytes, size)) {
      *code = Value(bytes, size);
      *inSpace = true;
      return size;
    }
  // None: as many bytes as the shortest range whose first byte fits, else
  // as the shortest range; such a code selects the .notdef CID.
  const int32_t size = std::max(1, std::min(byFirst != 0 ? byFirst : shortest_, length));
  *code = Value(bytes, size);
  *inSpace = false;
  return size;
}

uint32_t CMapCodes::CIDOf(uint32_t code) const noexcept {
  auto at = std::upper_bound(cids_.begin(), cids_.end(), code,
                             [](uint32_t c, const CIDEntry& e) { return c < e.low; });
  if (at == cids_.begin() || code > std::prev(at)->high) {
    if (base_ == Base::kIdentity) return code <= 0xFFFF ? code : 0;
    return base_ == Base::kUnknown ? kUnknownCID : 0;
  }
  --at;
  // A range running past the last CID selects nothing there.
  const uint64_t cid = at->cid + (code - at->low);
  return cid <= 0xFFFF ? static_cast<uint32_t>(cid) : 0;
}

bool CMapCodes::AppendCodeText(uint32_t code, std::u16string* out) const {
  uint32_t u = code;
  switch (text_) {
    case Text::kNone:
      return false;
    case Text::kUCS2:
      if (code > 0xFFFF) return false;
      break;
    case Text::kUTF16:
      if (code > 0xFFFF) {
        const uint32_t high = code >> 16, low = code & 0xFFFF;
        if (high < 0xD800 || high > 0xDBFF || low < 0xDC00 || low > 0xDFFF) return false;
        u = 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
      }
      break;
    case Text::kUTF8: {
      // The code's bytes, its lead byte first.
      uint8_t bytes[4];
      int32_t n = code <= 0xFF ? 1 : code <= 0xFFFF ? 2 : code <= 0xFFFFFF ? 3 : 4;
      for (int32_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(code >> (8 * (n - 1 - i)));
      static constexpr uint8_t kLeadMask[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
      static constexpr uint8_t kLead[5] = {0, 0x00, 0xC0, 0xE0, 0xF0};
      if ((bytes[0] & ~kLeadMask[n] & 0xFF) != kLead[n]) return false;
      u = bytes[0] & kLeadMask[n];
      for (int32_t i = 1; i < n; ++i) {
        if ((bytes[i] & 0xC0) != 0x80) return false;
        u = u << 6 | (bytes[i] & 0x3Fu);
      }
      break;
    }
    case Text::kUTF32:
      break;
  }
  if (u == 0 || (u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) return false;
  if (u > 0xFFFF) {
    out->push_back(static_cast<char16_t>(0xD800 + ((u - 0x10000) >> 10)));
    out->push_back(static_cast<char16_t>(0xDC00 + ((u - 0x10000) & 0x3FF)));
  } else {
    out->push_back(static_cast<char16_t>(u));
  }
  return true;
}

}  // namespace ZADADU
