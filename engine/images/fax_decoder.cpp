/*
 * Turns CCITT fax codes into packed 1-bit rows. Decode sets up the state and walks the rows: it
 * eats fill and end-of-line codes, picks one- or two-dimensional coding, and has the row decoder
 * fill cur_ with the columns where the colour changes. PaintRow turns those columns into bits, and
 * the same list then becomes ref_, against which the next two-dimensional row is measured. Codes
 * are looked up through Peek and removed through Consume by their true length, over one shared bit
 * buffer. The output block stays with the decoder until TakeOutput hands it over.
 */
#include "images/fax_decoder.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "images/image_errors.h"

namespace ZADADU {

namespace {

// A code spelled as '0' and '1' characters, first transmitted bit first, with the run length or
// mode it stands for.
struct CodeText {
  const char* bits;
  int16_t value;
};

// Run-length codes of ITU-T T.4.
const CodeText kWhiteCodes[] = {
    {"00110101", 0},    {"000111", 1},      {"0111", 2},        {"1000", 3},
    {"1011", 4},        {"1100", 5},        {"1110", 6},        {"1111", 7},
    {"10011", 8},       {"10100", 9},       {"00111", 10},      {"01000", 11},
    {"001000", 12},     {"000011", 13},     {"110100", 14},     {"110101", 15},
    {"101010", 16},     {"101011", 17},     {"0100111", 18},    {"0001100", 19},
    {"0001000", 20},    {"0010111", 21},    {"0000011", 22},    {"0000100", 23},
    {"0101000", 24},    {"0101011", 25},    {"0010011", 26},    {"0100100", 27},
    {"0011000", 28},    {"00000010", 29},   {"00000011", 30},   {"00011010", 31},
    {"00011011", 32},   {"00010010", 33},   {"00010011", 34},   {"00010100", 35},
    {"00010101", 36},   {"00010110", 37},   {"00010111", 38},   {"00101000", 39},
    {"00101001", 40},   {"00101010", 41},   {"00101011", 42},   {"00101100", 43},
    {"00101101", 44},   {"00000100", 45},   {"00000101", 46},   {"00001010", 47},
    {"00001011", 48},   {"01010010", 49},   {"01010011", 50},   {"01010100", 51},
    {"01010101", 52},   {"00100100", 53},   {"00100101", 54},   {"01011000", 55},
    {"01011001", 56},   {"01011010", 57},   {"01011011", 58},   {"01001010", 59},
    {"01001011", 60},   {"00110010", 61},   {"00110011", 62},   {"00110100", 63},
    {"11011", 64},      {"10010", 128},     {"010111", 192},    {"0110111", 256},
    {"00110110", 320},  {"00110111", 384},  {"01100100", 448},  {"01100101", 512},
    {"01101000", 576},  {"01100111", 640},  {"011001100", 704}, {"011001101", 768},
    {"011010010", 832}, {"011010011", 896}, {"011010100", 960}, {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280},
    {"011011010", 1344}, {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536},
    {"010011010", 1600}, {"011000", 1664},  {"010011011", 1728},
};

const CodeText kBlackCodes[] = {
    {"0000110111", 0},    {"010", 1},           {"11", 2},            {"10", 3},
    {"011", 4},           {"0011", 5},          {"0010", 6},          {"00011", 7},
    {"000101", 8},        {"000100", 9},        {"0000100", 10},      {"0000101", 11},
    {"0000111", 12},      {"00000100", 13},     {"00000111", 14},     {"000011000", 15},
    {"0000010111", 16},   {"0000011000", 17},   {"0000001000", 18},   {"00001100111", 19},
    {"00001101000", 20},  {"00001101100", 21},  {"00000110111", 22},  {"00000101000", 23},
    {"00000010111", 24},  {"00000011000", 25},  {"000011001010", 26}, {"000011001011", 27},
    {"000011001100", 28}, {"000011001101", 29}, {"000001101000", 30}, {"000001101001", 31},
    {"000001101010", 32}, {"000001101011", 33}, {"000011010010", 34}, {"000011010011", 35},
    {"000011010100", 36}, {"000011010101", 37}, {"000011010110", 38}, {"000011010111", 39},
    {"000001101100", 40}, {"000001101101", 41}, {"000011011010", 42}, {"000011011011", 43},
    {"000001010100", 44}, {"000001010101", 45}, {"000001010110", 46}, {"000001010111", 47},
    {"000001100100", 48}, {"000001100101", 49}, {"000001010010", 50}, {"000001010011", 51},
    {"000000100100", 52}, {"000000110111", 53}, {"000000111000", 54}, {"000000100111", 55},
    {"000000101000", 56}, {"000001011000", 57}, {"000001011001", 58}, {"000000101011", 59},
    {"000000101100", 60}, {"000001011010", 61}, {"000001100110", 62}, {"000001100111", 63},
    {"0000001111", 64},     {"000011001000", 128},  {"000011001001", 192},
    {"000001011011", 256},  {"000000110011", 320},  {"000000110100", 384},
    {"000000110101", 448},  {"0000001101100", 512}, {"0000001101101", 576},
    {"0000001001010", 640}, {"0000001001011", 704}, {"0000001001100", 768},
    {"0000001001101", 832}, {"0000001110010", 896}, {"0000001110011", 960},
    {"0000001110100", 1024}, {"0000001110101", 1088}, {"0000001110110", 1152},
    {"0000001110111", 1216}, {"0000001010010", 1280}, {"0000001010011", 1344},
    {"0000001010100", 1408}, {"0000001010101", 1472}, {"0000001011010", 1536},
    {"0000001011011", 1600}, {"0000001100100", 1664}, {"0000001100101", 1728},
};

// Extended make-up codes, the same for both colours.
const CodeText kExtendedCodes[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},
    {"000000010010", 1984}, {"000000010011", 2048}, {"000000010100", 2112},
    {"000000010101", 2176}, {"000000010110", 2240}, {"000000010111", 2304},
    {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

// Both values lie outside -3..3, so one value field can carry either a vertical offset or one of
// these modes.
enum Mode : int16_t { kPass = 100, kHorizontal = 101 };  // vertical: the offset -3..3

const CodeText kModeCodes[] = {
    {"0001", kPass}, {"001", kHorizontal}, {"1", 0},        {"011", 1},  {"000011", 2},
    {"0000011", 3},  {"010", -1},          {"000010", -2},  {"0000010", -3},
};

struct Entry {
  int16_t value;
  uint8_t length;  // 0: no code
};

// Direct lookup by the next Bits bits of input. A code shorter than that fills each slot that
// begins with it, so one read gives both the value and the true length. Slots that no code covers
// keep length 0, which marks a bad code.
template <uint32_t Bits>
struct Table {
  Entry e[1u << Bits] = {};
  void Add(const CodeText* codes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      const uint32_t len = uint32_t(std::strlen(codes[i].bits));
      uint32_t code = 0;
      for (uint32_t k = 0; k < len; ++k) code = (code << 1) | uint32_t(codes[i].bits[k] - '0');
      // In the 13-bit table, black "11" has len 2, so shift is 11 and its value 2 fills the 2048
      // slots from 0x1800 to 0x1FFF. A code longer than Bits would make this subtraction wrap.
      const uint32_t shift = Bits - len;
      for (uint32_t s = 0; s < (1u << shift); ++s)
        e[(code << shift) | s] = Entry{codes[i].value, uint8_t(len)};
    }
  }
};

// Each width is that of the longest code in the set: 12 bits for white because of the extended
// codes, 13 for black, 7 for the modes.
struct Tables {
  Table<12> white;
  Table<13> black;
  Table<7> mode;
  Tables() {
    white.Add(kWhiteCodes, std::size(kWhiteCodes));
    white.Add(kExtendedCodes, std::size(kExtendedCodes));
    black.Add(kBlackCodes, std::size(kBlackCodes));
    black.Add(kExtendedCodes, std::size(kExtendedCodes));
    mode.Add(kModeCodes, std::size(kModeCodes));
  }
};

// Built on first use and then shared by the decoders; the language runs the initialisation of a
// local static once even if several threads arrive together.
const Tables& CodeTables() {
  static const Tables tables;
  return tables;
}

constexpr uint32_t kEOL = 1;  // 000000000001

}  // namespace

// Returns the next n bits, right-aligned, without removing them. When input runs short the missing
// low bits read as zeros; with nothing left at all it sets kError and returns fallback, so the
// caller decides what an empty stream looks like. The largest n used is 24, which leaves acc_
// ample room for whole bytes.
uint32_t CFaxDecoder::Peek(uint32_t n, uint32_t fallback) {
  while (bits_ < n && in_ < end_) {
    acc_ = (acc_ << 8) | *in_++;
    bits_ += 8;
  }
  const uint32_t mask = (1u << n) - 1;
  // Bits already consumed stay in the upper part of acc_, so the mask is what keeps them out of
  // the result.
  if (bits_ >= n) return uint32_t(acc_ >> (bits_ - n)) & mask;
  if (bits_ == 0) {
    flags_ |= kError;
    return fallback;
  }
  return uint32_t(acc_ << (n - bits_)) & mask;
}

// Stops at zero, since Peek may have padded a code with bits that were never in the input.
void CFaxDecoder::Consume(uint32_t n) { bits_ = n > bits_ ? 0 : bits_ - n; }

bool CFaxDecoder::AtEnd() const { return in_ == end_ && bits_ == 0; }

// Adds up one run: any number of make-up codes (multiples of 64) and then a terminating code below
// 64. A white run of 200 comes as "010111" for 192 and "10011" for 8.
int32_t CFaxDecoder::ReadRun(bool white) {
  const Tables& t = CodeTables();
  int32_t sum = 0;
  for (;;) {
    const Entry e = white ? t.white.e[Peek(12, 0)] : t.black.e[Peek(13, 0)];
    // No code matches: dropping one bit and counting one pixel lets both the input and the row
    // move on, so damaged data cannot hold the loop here.
    if (e.length == 0) {
      Consume(1);
      return sum + 1;
    }
    Consume(e.length);
    sum += e.value;
    // A sum beyond the row also ends the run, which keeps a long chain of make-up codes from
    // overflowing it; the callers clip to the row width.
    if (e.value < 64 || sum > int32_t(columns_)) return sum;
  }
}

// Reads alternating white and black runs, white first, and stores the column where each ends. The
// first entry is 0 when the row starts with black.
bool CFaxDecoder::DecodeRow1D() {
  curCount_ = 0;
  int64_t a0 = 0;
  bool white = true;
  while (a0 < columns_) {
    a0 += ReadRun(white);
    if (a0 > columns_) a0 = columns_;
    // Runs of length 0 add an entry without moving a0, so the row width alone does not bound the
    // count.
    if (curCount_ + 2 >= cur_.size()) return false;
    cur_[curCount_++] = int32_t(a0);
    white = !white;
  }
  return true;
}

bool CFaxDecoder::DecodeRow2D() {
  const Tables& t = CodeTables();
  curCount_ = 0;
  const int32_t cols = int32_t(columns_);
  // One left of the row, so that a reference change in column 0 still counts as lying to the right
  // of a0.
  int32_t a0 = -1;
  bool white = true;
  size_t j = 0;  // first reference element right of a0
  // The reference list ends in two entries equal to the width. Stopping at the first of them keeps
  // both b1 and b2 = ref_[bi + 1] inside the list.
  const size_t refLast = ref_.size() - 2;
  while (a0 < cols) {
    while (j < refLast && ref_[j] <= a0) ++j;
    // Even entries are changes from white to black and odd ones the reverse. b1 has to be a change
    // away from the current colour, so a wrong parity moves on by one entry.
    size_t bi = j;
    if ((bi & 1) != (white ? 0u : 1u)) ++bi;
    if (bi > refLast) bi = refLast;
    const int32_t b1 = ref_[bi], b2 = ref_[bi + 1];
    const Entry e = t.mode.e[Peek(7, 0)];
    if (e.length == 0) return false;
    Consume(e.length);
    // Pass mode skips the reference run without recording a change, and the colour stays the same:
    // the current run simply goes on beyond b2.
    if (e.value == kPass) {
      a0 = b2;
    } else if (e.value == kHorizontal) {
      // The first run of a row is measured from column 0, not from the imaginary start at -1.
      const int64_t start = a0 < 0 ? 0 : a0;
      int64_t a1 = start + ReadRun(white);
      if (a1 > cols) a1 = cols;
      int64_t a2 = a1 + ReadRun(!white);
      if (a2 > cols) a2 = cols;
      if (curCount_ + 4 >= cur_.size()) return false;
      cur_[curCount_++] = int32_t(a1);
      cur_[curCount_++] = int32_t(a2);
      a0 = int32_t(a2);
    } else {
      // Vertical mode places the change relative to b1: with b1 at 20, the code "010" (-1) puts it
      // in column 19.
      const int32_t a1 = b1 + e.value;
      if (a1 >= cols) {
        if (curCount_ + 2 >= cur_.size()) return false;
        cur_[curCount_++] = cols;
        break;
      }
      if (a1 <= a0 || a1 < 0) continue;  // a left code that would not move right
      if (curCount_ + 2 >= cur_.size()) return false;
      cur_[curCount_++] = a1;
      a0 = a1;
      white = !white;
    }
  }
  return true;
}

// Turns the change columns in cur_ into pixels. An entry that does not move right paints nothing
// but still flips the colour, which keeps the alternation in step; what lies after the last entry
// takes the colour then current.
void CFaxDecoder::PaintRow(uint8_t* row) {
  // Runs alternate white, black, ... from column 0; white is 1 bits.
  int32_t start = 0;
  bool white = true;
  auto paint = [&](int32_t from, int32_t to, bool on) {
    for (int32_t x = from; x < to; ++x) {
      const uint8_t m = uint8_t(0x80 >> (x & 7));
      row[x >> 3] = uint8_t(on ? (row[x >> 3] | m) : (row[x >> 3] & ~m));
    }
  };
  for (uint32_t i = 0; i < curCount_; ++i) {
    int32_t end = cur_[i];
    if (end > int32_t(columns_)) end = int32_t(columns_);
    if (end > start) paint(start, end, white);
    if (end > start) start = end;
    white = !white;
  }
  if (start < int32_t(columns_)) paint(start, int32_t(columns_), white);
}

// Returns 0 even when the data is damaged or ends early; rows that were not reached keep the fill
// byte. Errors are returned only for sizes that cannot be used or for lack of memory.
EngineResult CFaxDecoder::Decode(uint8_t* data, uint32_t length, bool freeInput,
                                 uint32_t width, uint32_t rows, bool& polarity,
                                 const CFaxDecodeParams* params, uint32_t& used) {
  // The input goes when the call ends, whatever the result.
  struct InputOwner {
    uint8_t* p;
    bool owned;
    ~InputOwner() {
      if (owned) std::free(p);
    }
  } input{data, freeInput};
  used = 0;
  // Drops the output of an earlier call that nobody took, so one decoder can be used repeatedly.
  Free();
  flags_ = kEndOfBlock;
  const CFaxDecodeParams defaults;
  const CFaxDecodeParams& p = params ? *params : defaults;
  columns_ = p.columns > 0 ? uint32_t(p.columns) : width;
  if (p.encodedByteAlign) flags_ |= kByteAlign;
  if (p.k < 0) flags_ |= kGroup4 | kTwoD;
  if (p.k > 0) flags_ |= kMixed;
  if (p.endOfBlock) flags_ |= kEndOfBlock;
  if (p.endOfLine) flags_ |= kEndOfLine;
  uint8_t fill = 0xFF;
  if (p.blackIs1) {
    polarity = !polarity;
    fill = 0x00;
  }
  const uint64_t rowBytes = (uint64_t{width} + 7) / 8;
  const uint64_t total = rowBytes * rows;
  // The coded row may be wider than the image only within the same number of bytes. For a width of
  // 1726 (216 bytes) 1728 columns fit, but 1729 would need 217 and PaintRow would write into the
  // next row.
  if (total == 0 || (columns_ > width && (uint64_t{columns_} + 7) / 8 > rowBytes))
    return kImgReadError;
  if (uint64_t{width} * rows > kMaxImagePixels) return kImgReadError;
  if (total > kMaxPixelBlockBytes) return kOutOfMemory;
  try {
    cur_.assign(size_t{columns_} + 4, 0);
    // With no element before the closing pair, the first two-dimensional row sees b1 and b2 at the
    // right edge.
    ref_.assign(2, int32_t(columns_));  // an all-white reference row
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  output_ = static_cast<uint8_t*>(std::malloc(size_t(total)));
  if (!output_) return kOutOfMemory;
  outputSize_ = uint32_t(total);
  std::memset(output_, fill, size_t(total));

  in_ = data;
  end_ = data + length;
  acc_ = 0;
  bits_ = 0;
  const bool mixed = flags_ & kMixed;
  // Set once error recovery has already eaten the next row's end-of-line code and tag, so that
  // they are not looked for again.
  bool resynced = false;
  for (uint32_t r = 0; r < rows; ++r) {
    if (!resynced) {
      // Fill bits, then an end-of-line code. Aligned streams pad either
      // before the code (so that it ends on a byte boundary) or, without
      // codes, before the row itself.
      while (!AtEnd() && Peek(12, 0xFFF) == 0) Consume(1);
      bool eol = false;
      if (Peek(12, 0) == kEOL) {
        Consume(12);
        eol = true;
      } else if (flags_ & kByteAlign) {
        // Bytes are loaded whole, so bits_ % 8 is what remains of the byte being read. With 13
        // bits held, 5 are dropped and the next full byte stays.
        bits_ -= bits_ % 8;
      }
      if ((flags_ & kEndOfBlock) && (eol || (flags_ & kGroup4))) {
        // End of facsimile: a second end-of-line code (after the tag bit in
        // mixed mode), or the two codes of a Group 4 end of block.
        const bool eofb = (flags_ & kGroup4) && !eol ? Peek(24, 0) == 0x001001
                          : mixed                   ? (Peek(13, 0) & 0xFFF) == kEOL
                                                    : Peek(12, 0) == kEOL;
        if (eofb) break;
      }
      if (mixed) {
        // The tag bit after an end-of-line code tells how the next row is coded: 1 for
        // one-dimensional, 0 for two-dimensional.
        const uint32_t tag = Peek(1, 1);
        Consume(1);
        flags_ = tag ? (flags_ & ~kTwoD) : (flags_ | kTwoD);
      }
    }
    resynced = false;
    if (AtEnd()) break;
    const bool twoD = flags_ & kTwoD;
    const bool ok = twoD ? DecodeRow2D() : DecodeRow1D();
    uint8_t* row = output_ + rowBytes * r;
    // A row that broke off is still painted as far as it got, and below it also serves as the
    // reference row.
    if (ok || curCount_ > 0) PaintRow(row);
    // The decoded row is the next reference row.
    try {
      ref_.assign(cur_.begin(), cur_.begin() + curCount_);
      ref_.push_back(int32_t(columns_));
      ref_.push_back(int32_t(columns_));
    } catch (const std::bad_alloc&) {
      break;
    }
    if (!ok) {
      flags_ |= kError;
      // Without end-of-line codes there is nothing to synchronise on, so decoding ends here with
      // the rows made so far.
      if (!(flags_ & kEndOfLine)) break;
      // Skip to the next end-of-line code and its tag.
      bool found = false;
      while (!AtEnd()) {
        // The search goes bit by bit because the code need not start on a byte boundary. In mixed
        // mode 13 bits are read and the tag is shifted off before comparing.
        if (mixed ? (Peek(13, 0) >> 1) == kEOL : Peek(12, 0) == kEOL) {
          found = true;
          break;
        }
        Consume(1);
      }
      if (!found) break;
      Consume(12);
      if (mixed) {
        const uint32_t tag = Peek(1, 1);
        Consume(1);
        flags_ = tag ? (flags_ & ~kTwoD) : (flags_ | kTwoD);
      }
      flags_ &= ~kError;
      resynced = true;
    }
  }
  // Whole bytes loaded but not yet touched are given back, while a partly read byte counts as
  // used: after 10 bytes with 13 bits held the result is 9.
  used = uint32_t((in_ - data) - bits_ / 8);
  return 0;
}

// Ownership passes to the caller. Clearing output_ keeps Free from releasing the block; the result
// is null when there is no output.
uint8_t* CFaxDecoder::TakeOutput(uint32_t& size) {
  uint8_t* out = output_;
  size = outputSize_;
  output_ = nullptr;
  outputSize_ = 0;
  return out;
}

void CFaxDecoder::Free() {
  std::free(output_);
  output_ = nullptr;
  outputSize_ = 0;
  cur_.clear();
  ref_.clear();
  curCount_ = 0;
}

}  // namespace ZADADU
