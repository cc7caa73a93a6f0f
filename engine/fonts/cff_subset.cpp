// CCffSubset: the used glyphs of a CFF program as a CID-keyed CFF program.
#include "fonts/cff_subset.h"

#include <algorithm>

#include "fonts/cff_parser.h"

namespace ZADADU {

namespace {

// Two-byte operators (12, x) are folded into one value as 0x0C00 | x, so 12 30 becomes 0x0C1E.
// One-byte operators go up to 21 and have none of these bits, which is what PutOp tests to decide
// whether to write the 12.
constexpr uint16_t kEscape = 0x0C00;
constexpr uint16_t kOpFontBBox = 5, kOpCharset = 15, kOpCharStrings = 17, kOpPrivate = 18, kOpSubrs = 19;
constexpr uint16_t kOpCharstringType = kEscape | 6, kOpFontMatrix = kEscape | 7, kOpSyntheticBase = kEscape | 20,
                   kOpROS = kEscape | 30, kOpCIDCount = kEscape | 34, kOpFDArray = kEscape | 36,
                   kOpFDSelect = kEscape | 37;
// Charstring operators.
constexpr uint8_t kHStem = 1, kVStem = 3, kCallSubr = 10, kReturn = 11, kCharEscape = 12, kEndChar = 14,
                  kHStemHM = 18, kHintMask = 19, kCntrMask = 20, kVStemHM = 23, kCallGSubr = 29;
// The standard strings end at SID 390: the subset's own two follow.
constexpr int32_t kFirstOwnSid = 391;
// The charstring itself runs at depth 0 and a call at depth 10 is refused, so at most ten
// subroutines are open at once, and one that calls itself cannot recurse without end.
constexpr int32_t kMaxSubrDepth = 10;

// Calls visit(op, operands, values) for each operator of the DICT in
// [begin, end): operands spans its operand bytes, values their integer
// values (reals as 0). False when the DICT is malformed or visit refuses.
template <class Visit>
bool ForEachDictOp(const uint8_t* cff, size_t begin, size_t end, Visit visit) {
  // Operands gather here until an operator takes them. Both the values and start are reset after
  // each operator, so nothing carries over to the next one.
  std::vector<int64_t> values;
  size_t start = begin;
  for (size_t p = begin; p < end;) {
    const uint8_t b = cff[p];
    if (b <= 21) {
      uint16_t op = b;
      ++p;
      if (b == 12) {
        if (p >= end) return false;
        op = kEscape | cff[p++];
      }
      // The span [start, p) covers the operands and the operator's own bytes, so a visitor can
      // copy an entry whole into another DICT without encoding it again.
      if (!visit(op, start, p, values)) return false;
      values.clear();
      start = p;
      continue;
    }
    int64_t v = 0;
    if (b == 28) {
      if (end - p < 3) return false;
      v = static_cast<int16_t>(cff[p + 1] << 8 | cff[p + 2]);
      p += 3;
    } else if (b == 29) {
      if (end - p < 5) return false;
      // The top bytes are widened to unsigned before shifting, since a byte of 0x80 or more
      // shifted by 24 would not fit a signed int.
      v = static_cast<int32_t>(static_cast<uint32_t>(cff[p + 1]) << 24 | static_cast<uint32_t>(cff[p + 2]) << 16 |
                               static_cast<uint32_t>(cff[p + 3]) << 8 | cff[p + 4]);
      p += 5;
    } else if (b == 30) {
      // A real: nibbles up to the end nibble 0xF.
      for (++p;; ++p) {
        // The end nibble may sit in either half of a byte: 30 E2 A2 5F stops at 5F. The value
        // stays 0, so a caller that needs a real has to use the bytes of the span.
        if (p >= end) return false;
        if ((cff[p] & 0x0F) == 0x0F || (cff[p] >> 4) == 0x0F) break;
      }
      ++p;
    } else if (b >= 32 && b <= 246) {
      v = b - 139;
      ++p;
    } else if (b >= 247 && b <= 254) {
      if (end - p < 2) return false;
      // The two-byte forms continue where one byte stops at 107: 247 0 is 108 and 250 255 is 3 *
      // 256 + 255 + 108 = 1131. From 251 on they mirror this, 251 0 being -108 and 254 255 being
      // -1131.
      v = b <= 250 ? (b - 247) * 256 + cff[p + 1] + 108 : -(b - 251) * 256 - cff[p + 1] - 108;
      p += 2;
    } else {
      // The bytes 22 to 27, 31 and 255 start neither an operator nor an operand in a DICT.
      return false;
    }
    // 48 is the operand limit of a DICT operator. The test comes before the push, so a visitor
    // sees at most 48 values.
    if (values.size() >= 48) return false;
    values.push_back(v);
  }
  return true;
}

// Uses the five-byte form even for small values, so the length does not depend on the number: 391
// becomes 29 0 0 1 135. Write relies on this to size DICTs before it knows their offsets.
void PutInt(std::vector<uint8_t>& out, int64_t v) {
  const auto u = static_cast<uint32_t>(static_cast<int32_t>(v));
  out.insert(out.end(), {29, static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 8),
                         static_cast<uint8_t>(u)});
}

void PutOp(std::vector<uint8_t>& out, uint16_t op) {
  if (op & kEscape) out.push_back(12);
  out.push_back(static_cast<uint8_t>(op));
}

// An INDEX of the entries given by their ends in data.
void PutIndex(std::vector<uint8_t>& out, const std::vector<uint8_t>& data, const std::vector<size_t>& ends) {
  // The ends must ascend and the last must equal data.size(). The layout has to stay in step with
  // IndexSize, because Write computes the file offsets from that function before anything is
  // written.
  const size_t count = ends.size();
  out.push_back(static_cast<uint8_t>(count >> 8));
  out.push_back(static_cast<uint8_t>(count));
  if (count == 0) return;
  // Offsets count from 1, so the largest is the data size plus one: 254 bytes of data still fit
  // one-byte offsets, 255 bytes need two.
  const uint64_t last = data.size() + 1;
  const uint32_t offSize = last <= 0xFF ? 1 : last <= 0xFFFF ? 2 : last <= 0xFFFFFF ? 3 : 4;
  out.push_back(static_cast<uint8_t>(offSize));
  const auto putOffset = [&](uint64_t v) {
    for (uint32_t k = offSize; k-- > 0;) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
  };
  // Each entry's end is also the next one's start, so count + 1 offsets are enough. Ends {5, 13}
  // are written as 1, 6, 14.
  putOffset(1);
  for (size_t e : ends) putOffset(e + 1);
  out.insert(out.end(), data.begin(), data.end());
}

// The bytes an INDEX of these entries takes.
size_t IndexSize(size_t count, size_t dataSize) {
  // An empty INDEX is its two count bytes alone. Otherwise there are two count bytes, the offset
  // size, count + 1 offsets and the data: two entries of 13 bytes in all take 3 + 3 * 1 + 13 = 19.
  if (count == 0) return 2;
  const uint64_t last = dataSize + 1;
  const size_t offSize = last <= 0xFF ? 1 : last <= 0xFFFF ? 2 : last <= 0xFFFFFF ? 3 : 4;
  return 3 + (count + 1) * offSize + dataSize;
}

}  // namespace

// Locates an INDEX without copying it and sets index->end to the byte after it, which is how Write
// steps from one INDEX to the next. The bounds are tested by subtracting from size_, so a large
// position cannot wrap round.
bool CCffSubset::ReadIndex(size_t at, Index* index) const {
  *index = Index();
  if (at > size_ || size_ - at < 2) return false;
  index->count = static_cast<uint32_t>(cff_[at] << 8 | cff_[at + 1]);
  // An empty INDEX has no offset size or offsets. The other fields keep their defaults, and Entry
  // refuses any index into it.
  if (index->count == 0) {
    index->end = at + 2;
    return true;
  }
  if (size_ - at < 3) return false;
  index->offSize = cff_[at + 2];
  if (index->offSize < 1 || index->offSize > 4) return false;
  index->offsets = at + 3;
  // Computed in 64 bits and compared with what is left before it is added to a position.
  const uint64_t offsetBytes = (static_cast<uint64_t>(index->count) + 1) * index->offSize;
  if (offsetBytes > size_ - index->offsets) return false;
  // Points one byte before the first entry, so that an offset of 1 lands on the first data byte.
  index->data = index->offsets + static_cast<size_t>(offsetBytes) - 1;
  Span last;
  // Only the last entry is checked here, for the end of the INDEX. The others are checked when
  // Entry fetches them, so entries should not be reached any other way.
  if (!Entry(*index, index->count - 1, &last)) return false;
  index->end = last.end;
  return true;
}

// Reading offset i + 1 stays inside the offset array, because i < count and ReadIndex made sure
// that count + 1 offsets are present.
bool CCffSubset::Entry(const Index& index, uint32_t i, Span* span) const {
  if (i >= index.count) return false;
  const auto offset = [&](uint32_t k) {
    uint64_t v = 0;
    const uint8_t* p = cff_ + index.offsets + static_cast<size_t>(k) * index.offSize;
    for (uint32_t n = 0; n < index.offSize; ++n) v = v << 8 | p[n];
    return v;
  };
  const uint64_t first = offset(i), next = offset(i + 1);
  // Offsets must be at least 1, must not descend, and must end inside the program. Equal
  // neighbours are accepted as an empty entry.
  if (first < 1 || next < first || next > size_ - index.data) return false;
  span->begin = index.data + static_cast<size_t>(first);
  span->end = index.data + static_cast<size_t>(next);
  return true;
}

// Reads a Font DICT, then the Private DICT it points to. The matrix is kept as a span of the
// source, while the Private DICT is copied without its Subrs operator. Returns true with
// *hasPrivate false when there is no Private DICT, and leaves that case to the caller.
bool CCffSubset::ReadFontDict(Span dict, FontDict* font, bool* hasPrivate) const {
  int64_t privateSize = -1, privateOffset = -1;
  const bool read = ForEachDictOp(cff_, dict.begin, dict.end, [&](uint16_t op, size_t start, size_t end,
                                                                   const std::vector<int64_t>& v) {
    if (op == kOpFontMatrix) font->matrix = Span{start, end};
    if (op == kOpPrivate && v.size() >= 2) privateSize = v[0], privateOffset = v[1];
    return true;
  });
  if (!read) return false;
  *hasPrivate = privateSize >= 0 && privateOffset >= 0;
  if (!*hasPrivate) return true;
  // The offset is tested first, so the subtraction in the second test cannot wrap.
  if (static_cast<uint64_t>(privateOffset) > size_ || static_cast<uint64_t>(privateSize) > size_ - privateOffset)
    return false;
  const auto begin = static_cast<size_t>(privateOffset), end = begin + static_cast<size_t>(privateSize);
  int64_t subrs = -1;
  std::vector<uint8_t>& kept = font->privateDict;
  const bool privateRead =
      ForEachDictOp(cff_, begin, end, [&](uint16_t op, size_t start, size_t stop, const std::vector<int64_t>& v) {
        // The subroutines are written into the charstrings.
        if (op == kOpSubrs) {
          // The offset must not be carried over: it is relative to the Private DICT, and the
          // subset has no local subroutines for it to reach.
          if (!v.empty()) subrs = v[0];
          return true;
        }
        kept.insert(kept.end(), cff_ + start, cff_ + stop);
        return true;
      });
  if (!privateRead) return false;
  if (subrs > 0) {
    // Subrs counts from the start of the Private DICT, not of the program: with the DICT at 2000
    // and Subrs 40, the INDEX is at 2040. An absent or zero Subrs means no local subroutines, and
    // Flatten then refuses callsubr.
    if (static_cast<uint64_t>(subrs) > size_ - begin) return false;
    if (!ReadIndex(begin + static_cast<size_t>(subrs), &font->localSubrs)) return false;
    font->hasLocalSubrs = true;
  }
  return true;
}

bool CCffSubset::ReadFDSelect(size_t at, uint32_t glyphCount, std::vector<uint8_t>* fds) const {
  // Glyphs that no format 3 range covers keep FD 0. The FD numbers are not compared with the
  // FDArray here; Write does that for each glyph it uses.
  fds->assign(glyphCount, 0);
  if (at >= size_) return false;
  const uint8_t format = cff_[at];
  if (format == 0) {
    if (size_ - at - 1 < glyphCount) return false;
    std::copy(cff_ + at + 1, cff_ + at + 1 + glyphCount, fds->begin());
    return true;
  }
  if (format != 3 || size_ - at < 3) return false;
  const uint32_t ranges = static_cast<uint32_t>(cff_[at + 1] << 8 | cff_[at + 2]);
  // Each range takes three bytes, a first glyph and its FD, and a two-byte sentinel follows the
  // last. The sentinel has to be counted, since the loop reads two bytes past each range.
  if (ranges == 0 || (size_ - at - 3) < 3ull * ranges + 2) return false;
  const uint8_t* p = cff_ + at + 3;
  for (uint32_t r = 0; r < ranges; ++r, p += 3) {
    const uint32_t first = static_cast<uint32_t>(p[0] << 8 | p[1]);
    const uint32_t next = static_cast<uint32_t>(p[3] << 8 | p[4]);  // the next range's first, or the sentinel
    if (next < first) return false;
    // Ranges (0, FD 1), (5, FD 0) and sentinel 9 give glyphs 0 to 4 FD 1 and 5 to 8 FD 0. A range
    // that runs past the glyph count is cut off there.
    for (uint32_t g = first; g < next && g < glyphCount; ++g) (*fds)[g] = p[2];
  }
  return true;
}

// Appends the charstring to out with each subroutine call replaced by the subroutine's bytes, so
// the result needs no Subrs. It only tracks what is needed to copy correctly: the last number, the
// operand count and the stem count. On failure out may hold part of a glyph.
bool CCffSubset::Flatten(Span charString, const FontDict& font, std::vector<uint8_t>* out) {
  // One state serves all call depths, because a subroutine may continue its caller's operands and
  // stems, and the caller goes on from what it leaves.
  struct State {
    int32_t stems = 0;
    int32_t operands = 0;
    bool numberLast = false;  // the last token was a number, written at numberAt
    size_t numberAt = 0;
    int32_t numberValue = 0;
    bool ended = false;
  } s;
  const Index& local = font.localSubrs;
  // Calls store the subroutine number minus a bias that depends on the count: with a bias of 107,
  // the literal -107 calls entry 0.
  const int32_t localBias = font.hasLocalSubrs ? SubrBias(local.count) : 0;
  const int32_t globalBias = SubrBias(globalSubrs_.count);
  // Runs [p, end) at a depth; false when the charstring cannot be written.
  const auto run = [&](auto& self, size_t p, size_t end, int32_t depth) -> bool {
    // The whole span is charged before it is run. The budget is shared by all the glyphs of one
    // Write, so short subroutines that call each other many times over cannot multiply the work
    // without limit.
    if (end - p > workLeft_) return false;
    workLeft_ -= end - p;
    // An endchar inside a subroutine ends the glyph, so the callers must stop as well and not copy
    // the bytes after their call.
    while (p < end && !s.ended) {
      const uint8_t b = cff_[p];
      if (b >= 32 || b == 28) {
        // Length of the number: 28 takes three bytes, 32 to 246 one, 247 to 254 two and 255 five.
        const size_t n = b == 28 ? 3 : b <= 246 ? 1 : b == 255 ? 5 : 2;
        if (end - p < n) return false;
        int32_t v = 0;
        if (b <= 246 && b != 28) {
          v = b - 139;
        } else if (b == 28) {
          v = static_cast<int16_t>(cff_[p + 1] << 8 | cff_[p + 2]);
        } else if (b == 255) {
          // 16.16: the integer part.
          v = static_cast<int32_t>(static_cast<uint32_t>(cff_[p + 1]) << 24 |
                                   static_cast<uint32_t>(cff_[p + 2]) << 16 |
                                   static_cast<uint32_t>(cff_[p + 3]) << 8 | cff_[p + 4]) >> 16;
        } else {
          v = b <= 250 ? (b - 247) * 256 + cff_[p + 1] + 108 : -(b - 251) * 256 - cff_[p + 1] - 108;
        }
        // The position is noted before the copy, so that a call can cut the number off again. The
        // bytes are copied as they stand, which keeps the fraction of a 16.16 number that
        // numberValue drops.
        s.numberAt = out->size();
        out->insert(out->end(), cff_ + p, cff_ + p + n);
        s.numberLast = true;
        s.numberValue = v;
        ++s.operands;
        p += n;
        continue;
      }
      const bool wasNumber = s.numberLast;
      // Cleared by every operator, return included. A call is therefore accepted only right after
      // its literal number, and not when the number was left by a subroutine that ended in return.
      s.numberLast = false;
      ++p;
      if (b == kCallSubr || b == kCallGSubr) {
        // The subroutine number is the literal just written: it goes, the
        // subroutine's bytes come in its place.
        if (!wasNumber || depth >= kMaxSubrDepth) return false;
        // The number belongs to the call and is no operand of the next operator. Left in the
        // output or in the count, it would shift the operands and spoil the stem count.
        out->resize(s.numberAt);
        --s.operands;
        const bool global = b == kCallGSubr;
        const Index& subrs = global ? globalSubrs_ : local;
        if (!global && !font.hasLocalSubrs) return false;
        // Added in 64 bits, and a negative sum is refused before the cast to an unsigned index.
        const int64_t index = static_cast<int64_t>(s.numberValue) + (global ? globalBias : localBias);
        Span subr;
        if (index < 0 || index > UINT32_MAX || !Entry(subrs, static_cast<uint32_t>(index), &subr)) return false;
        if (!self(self, subr.begin, subr.end, depth + 1)) return false;
        continue;
      }
      // The return byte is not written, as the copied bytes simply run on into the caller's. The
      // operand count is kept, since return does not clear the stack. Outside a subroutine it is
      // an error.
      if (b == kReturn) return depth > 0;
      if (b == kEndChar) {
        // Four operands (five with a width) compose an accented glyph of
        // other glyphs: not kept in a CID-keyed program.
        if (s.operands >= 4) return false;
        out->push_back(b);
        s.ended = true;
        return true;
      }
      if (b == kCharEscape) {
        if (p >= end) return false;
        const uint8_t op = cff_[p++];
        // Only the flex operators; arithmetic and storage would compute
        // what a subroutine call reads.
        if (op < 34 || op > 37) return false;
        out->insert(out->end(), {b, op});
        s.operands = 0;
        continue;
      }
      out->push_back(b);
      if (b == kHStem || b == kVStem || b == kHStemHM || b == kVStemHM) {
        // A stem is a pair of operands. An odd count means that a width comes first, and the
        // division drops it: five operands are a width and two stems.
        s.stems += s.operands / 2;
      } else if (b == kHintMask || b == kCntrMask) {
        // Operands left before a mask are vertical stems; the mask's bytes
        // follow the operator.
        s.stems += s.operands / 2;
        // The mask has one bit for each stem so far, rounded up to bytes: 8 stems take one byte, 9
        // take two. A wrong stem count would make mask bytes read as operators or operators as
        // mask bytes.
        const size_t n = (static_cast<size_t>(s.stems) + 7) / 8;
        if (end - p < n) return false;
        out->insert(out->end(), cff_ + p, cff_ + p + n);
        p += n;
      } else if (b == 0 || b == 2 || b == 9 || b == 13 || b == 15 || b == 16 || b == 17) {
        return false;  // reserved
      }
      // The operators that get here clear the stack. Calls, return and endchar have left the loop
      // body earlier.
      s.operands = 0;
    }
    return true;
  };
  return run(run, charString.begin, charString.end, 0);
}

// Works in three stages: it locates the source's tables, flattens the charstrings of the kept
// glyphs while collecting the Font DICTs they use, then computes the position of each table and
// writes them in that order. It returns false for a program it cannot convert, and the caller must
// then not use the result.
bool CCffSubset::Write(const std::vector<uint16_t>& requested, std::vector<uint8_t>* out) {
  out->clear();
  // Byte 0 is the major version and byte 2 the header size, which is where the Name INDEX begins.
  if (cff_ == nullptr || size_ < 4 || cff_[0] != 1 || cff_[2] < 4) return false;
  Index names, topDicts, strings;
  // These four INDEXes follow one another with no offsets to them, so each is found from the end
  // of the one before. The global subroutines go into a member because Flatten reads them.
  if (!ReadIndex(cff_[2], &names) || names.count < 1 || !ReadIndex(names.end, &topDicts) || topDicts.count < 1 ||
      !ReadIndex(topDicts.end, &strings) || !ReadIndex(strings.end, &globalSubrs_))
    return false;
  Span name, top;
  if (!Entry(names, 0, &name) || !Entry(topDicts, 0, &top)) return false;

  bool cid = false, supported = true;
  int64_t charStringsAt = -1, fdArrayAt = -1, fdSelectAt = -1;
  Span bbox, matrix;
  const bool topRead =
      ForEachDictOp(cff_, top.begin, top.end, [&](uint16_t op, size_t start, size_t end, const std::vector<int64_t>& v) {
        // An operator without operands gives -1, which the range tests below treat like a missing
        // one.
        const int64_t first = v.empty() ? -1 : v[0];
        if (op == kOpROS) cid = true;
        if (op == kOpCharStrings) charStringsAt = first;
        if (op == kOpFDArray) fdArrayAt = first;
        if (op == kOpFDSelect) fdSelectAt = first;
        if (op == kOpFontBBox) bbox = Span{start, end};
        if (op == kOpFontMatrix) matrix = Span{start, end};
        // Flatten understands only type 2 charstrings, and a synthetic font takes its glyphs from
        // another font.
        if ((op == kOpCharstringType && first != 2) || op == kOpSyntheticBase) supported = false;
        return true;
      });
  if (!topRead || !supported || charStringsAt < 0 || static_cast<uint64_t>(charStringsAt) >= size_) return false;
  Index charStrings;
  if (!ReadIndex(static_cast<size_t>(charStringsAt), &charStrings) || charStrings.count == 0) return false;

  // The Font DICTs glyphs take their Private DICTs from: the FDArray's, or
  // the Top DICT's own.
  std::vector<FontDict> fonts;
  std::vector<uint8_t> fdOfGlyph;
  if (cid) {
    Index fdArray;
    // FDSelect stores an FD in one byte, so more than 256 Font DICTs could not be addressed.
    if (fdArrayAt < 0 || fdSelectAt < 0 || static_cast<uint64_t>(fdArrayAt) >= size_ ||
        !ReadIndex(static_cast<size_t>(fdArrayAt), &fdArray) || fdArray.count == 0 || fdArray.count > 256 ||
        !ReadFDSelect(static_cast<size_t>(fdSelectAt), charStrings.count, &fdOfGlyph))
      return false;
    fonts.resize(fdArray.count);
    for (uint32_t i = 0; i < fdArray.count; ++i) {
      Span dict;
      bool hasPrivate = false;
      if (!Entry(fdArray, i, &dict) || !ReadFontDict(dict, &fonts[i], &hasPrivate) || !hasPrivate) return false;
    }
  } else {
    fonts.resize(1);
    bool hasPrivate = false;
    // A name-keyed program has its Private entry in the Top DICT, so that is read as the single
    // Font DICT and every glyph gets FD 0.
    if (!ReadFontDict(top, &fonts[0], &hasPrivate) || !hasPrivate) return false;
    fonts[0].matrix = Span{};  // the Top DICT's, written there
    fdOfGlyph.assign(charStrings.count, 0);
  }

  std::vector<uint16_t> glyphs;
  glyphs.reserve(requested.size() + 1);
  // Glyph 0 is .notdef and must be present and first. Sorting and removing duplicates below keeps
  // it there even when it was requested too.
  glyphs.push_back(0);
  for (const uint16_t g : requested)
    if (g < charStrings.count) glyphs.push_back(g);
  // The order fixes each glyph's subset index: requests 300, 5, 5 give glyphs 0, 5, 300 at indices
  // 0, 1, 2. The Top DICT also relies on the last being the largest.
  std::sort(glyphs.begin(), glyphs.end());
  glyphs.erase(std::unique(glyphs.begin(), glyphs.end()), glyphs.end());

  // Subroutines may be written in many times: the reading they cost is
  // bounded by sixteen times the program, and 16 MB.
  workLeft_ = 16ull * size_ + (16u << 20);
  std::vector<uint8_t> charData;
  std::vector<size_t> charEnds;
  std::vector<int32_t> fdMap(fonts.size(), -1);  // source FD to subset FD
  std::vector<uint8_t> subsetFds;
  std::vector<uint32_t> usedFds;
  for (const uint16_t g : glyphs) {
    Span charString;
    const uint8_t fd = fdOfGlyph[g];
    // FDSelect comes from the program and may name a Font DICT that the FDArray does not have.
    if (fd >= fonts.size() || !Entry(charStrings, g, &charString)) return false;
    const size_t before = charData.size();
    if (!Flatten(charString, fonts[fd], &charData)) return false;
    // Subroutines written in place may multiply a charstring: past the
    // format's 65535 bytes a glyph is unreadable, and past four times the
    // program (with room for small faces) the whole program is the smaller.
    if (charData.size() - before > 65535 || charData.size() > 4 * size_ + 65536) return false;
    charEnds.push_back(charData.size());
    // Font DICTs are renumbered in order of first use: glyphs with FDs 3, 3, 1 get subset FDs 0,
    // 0, 1 and usedFds becomes {3, 1}. Unused Font DICTs are left out.
    if (fdMap[fd] < 0) {
      fdMap[fd] = static_cast<int32_t>(usedFds.size());
      usedFds.push_back(fd);
    }
    subsetFds.push_back(static_cast<uint8_t>(fdMap[fd]));
  }

  // Top DICT: every offset as a five-byte integer, so its size is known
  // before the offsets are.
  const auto topDict = [&](size_t charsetAt, size_t fdSelect, size_t charStringsOut, size_t fdArrayOut) {
    std::vector<uint8_t> t;
    // Registry and ordering are SIDs 391 and 392, the two strings of the subset's String INDEX,
    // followed by supplement 0. ROS has to be the first operator of a CID-keyed Top DICT.
    PutInt(t, kFirstOwnSid);
    PutInt(t, kFirstOwnSid + 1);
    PutInt(t, 0);
    PutOp(t, kOpROS);
    // An end of 0 marks an entry that the source does not have. No real one can end there, as the
    // header comes first.
    if (bbox.end != 0) t.insert(t.end(), cff_ + bbox.begin, cff_ + bbox.end);
    if (matrix.end != 0) t.insert(t.end(), cff_ + matrix.begin, cff_ + matrix.end);
    // CIDs are the source's glyph indices, so the count is the highest kept glyph plus one, not
    // the number of glyphs: glyphs 0, 5, 300 give 301.
    PutInt(t, glyphs.back() + 1);
    PutOp(t, kOpCIDCount);
    PutInt(t, static_cast<int64_t>(charsetAt));
    PutOp(t, kOpCharset);
    PutInt(t, static_cast<int64_t>(charStringsOut));
    PutOp(t, kOpCharStrings);
    PutInt(t, static_cast<int64_t>(fdArrayOut));
    PutOp(t, kOpFDArray);
    PutInt(t, static_cast<int64_t>(fdSelect));
    PutOp(t, kOpFDSelect);
    return t;
  };
  const std::vector<uint8_t> nameBytes(cff_ + name.begin, cff_ + name.end);
  const std::vector<uint8_t> stringBytes = {'A', 'd', 'o', 'b', 'e', 'I', 'd', 'e', 'n', 't', 'i', 't', 'y'};
  // The size is measured with zero offsets and holds for the real ones, since every offset takes
  // five bytes.
  const size_t topSize = topDict(0, 0, 0, 0).size();
  // The charset follows the 4-byte header and the Name, Top DICT, String and empty Global Subr
  // INDEXes. These sums must match the order of writing below.
  const size_t charsetAt = 4 + IndexSize(1, nameBytes.size()) + IndexSize(1, topSize) +
                           IndexSize(2, stringBytes.size()) + IndexSize(0, 0);
  // charset format 0: each glyph after .notdef by its CID.
  const size_t fdSelectOut = charsetAt + 1 + 2 * (glyphs.size() - 1);
  // FDSelect format 0 is a format byte and one FD byte for each glyph, .notdef included.
  const size_t charStringsOut = fdSelectOut + 1 + glyphs.size();
  const size_t fdArrayOut = charStringsOut + IndexSize(glyphs.size(), charData.size());
  // Font DICTs: a FontMatrix of their own, and Private (size, offset).
  std::vector<size_t> fdEnds, privateAt;
  std::vector<uint8_t> fdData;
  size_t privateSizes = 0;
  for (const uint32_t fd : usedFds) {
    const Span& m = fonts[fd].matrix;
    if (m.end != 0) fdData.insert(fdData.end(), cff_ + m.begin, cff_ + m.end);
    // Eleven bytes are two five-byte integers and the one-byte operator. The space is reserved
    // first because the Private offsets depend on the size of the whole FDArray.
    fdData.resize(fdData.size() + 11);  // Private, filled below
    fdEnds.push_back(fdData.size());
  }
  size_t privateOut = fdArrayOut + IndexSize(usedFds.size(), fdData.size());
  for (size_t i = 0; i < usedFds.size(); ++i) {
    const std::vector<uint8_t>& p = fonts[usedFds[i]].privateDict;
    std::vector<uint8_t> entry;
    PutInt(entry, static_cast<int64_t>(p.size()));
    // The Private DICTs stand one after another in usedFds order, the order in which the last loop
    // writes them. The size is that of the copy, which is shorter than the source's when Subrs was
    // dropped.
    PutInt(entry, static_cast<int64_t>(privateOut + privateSizes));
    PutOp(entry, kOpPrivate);
    std::copy(entry.begin(), entry.end(), fdData.begin() + static_cast<std::ptrdiff_t>(fdEnds[i] - 11));
    privateSizes += p.size();
  }
  // DICT integers are signed 32-bit. The end of the program is the largest position, so this one
  // test covers all the offsets, and it comes before any output.
  if (privateOut + privateSizes > INT32_MAX) return false;

  out->reserve(privateOut + privateSizes);
  // Version 1.0, a header of 4 bytes and an offset size of 4.
  out->insert(out->end(), {1, 0, 4, 4});
  PutIndex(*out, nameBytes, {nameBytes.size()});
  const std::vector<uint8_t> t = topDict(charsetAt, fdSelectOut, charStringsOut, fdArrayOut);
  PutIndex(*out, t, {t.size()});
  PutIndex(*out, stringBytes, {5, stringBytes.size()});
  // The Global Subr INDEX is required even when empty, and it is empty because the calls were
  // written out.
  PutIndex(*out, {}, {});
  out->push_back(0);
  // The charset leaves out .notdef. Writing source glyph indices as CIDs lets text that uses the
  // old indices find its glyphs in the subset.
  for (size_t i = 1; i < glyphs.size(); ++i) {
    out->push_back(static_cast<uint8_t>(glyphs[i] >> 8));
    out->push_back(static_cast<uint8_t>(glyphs[i]));
  }
  out->push_back(0);
  out->insert(out->end(), subsetFds.begin(), subsetFds.end());
  PutIndex(*out, charData, charEnds);
  PutIndex(*out, fdData, fdEnds);
  for (const uint32_t fd : usedFds) out->insert(out->end(), fonts[fd].privateDict.begin(), fonts[fd].privateDict.end());
  // Compares the bytes written with the computed layout. A difference means that some offset in
  // the DICTs points to the wrong place.
  return out->size() == privateOut + privateSizes;
}

}  // namespace ZADADU
