#include "import/decode_filters.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/alloc.h"
#include "images/image_errors.h"
#include "output/document_dictionaries.h"

namespace ZADADU {

namespace {

thread_local uint32_t decodedLimit = kMaxDecodedSize;

}  // namespace

void decode_limit_seam::Set(uint32_t limit) noexcept { decodedLimit = limit != 0 ? limit : kMaxDecodedSize; }

namespace {

// A growing output block: doubles when full, never past kMaxDecodedSize.
class OutBlock {
 public:
  OutBlock() = default;
  // A block that may grow to the larger of the cap and limit.
  explicit OutBlock(uint32_t limit) : limit_(std::max(limit, decodedLimit)) {}
  ~OutBlock() { std::free(data_); }
  OutBlock(const OutBlock&) = delete;
  OutBlock& operator=(const OutBlock&) = delete;

  // Room for n more bytes plus a terminating zero. False when that passes
  // the cap (kDecompressError) or memory runs out (kOutOfMemory in *error).
  bool Reserve(uint64_t n, EngineResult* error) {
    const uint64_t need = uint64_t{size_} + n + 1;
    if (need <= capacity_) return true;
    if (need > uint64_t{limit_} + 1) {
      *error = kDecompressError;
      return false;
    }
    uint64_t grown = std::max<uint64_t>(need, uint64_t{capacity_} * 2);
    grown = std::min<uint64_t>(std::max<uint64_t>(grown, 64), uint64_t{limit_} + 1);
    auto* block = static_cast<uint8_t*>(MemRealloc(data_, grown));
    if (block == nullptr) {
      *error = kOutOfMemory;
      return false;
    }
    data_ = block;
    capacity_ = static_cast<uint32_t>(grown);
    return true;
  }
  // A first capacity, so that most streams need no growth.
  void Hint(uint64_t n) {
    EngineResult ignored;
    if (n > 0 && capacity_ == 0) Reserve(std::min<uint64_t>(n, limit_), &ignored);
  }
  void Put(uint8_t byte) { data_[size_++] = byte; }
  void Put(const uint8_t* bytes, uint32_t n) {
    std::memcpy(data_ + size_, bytes, n);
    size_ += n;
  }
  uint8_t* At(uint32_t offset) { return data_ + offset; }
  uint32_t Size() const { return size_; }
  uint32_t Capacity() const { return capacity_; }
  void SetSize(uint32_t n) { size_ = n; }

  // Terminates, gives back spare room above 1024 bytes, and hands the block
  // to the buffer (null for an empty output). Returns the length.
  EngineResult Finish(FilterBuffer& buffer, bool freeInput) {
    if (freeInput) std::free(buffer.data);
    buffer.data = nullptr;
    buffer.length = 0;
    if (size_ == 0) return 0;
    data_[size_] = 0;
    if (capacity_ - size_ > 1024) {
      if (auto* smaller = static_cast<uint8_t*>(MemRealloc(data_, size_ + 1))) data_ = smaller;
    }
    buffer.data = data_;
    buffer.length = static_cast<int32_t>(size_);
    data_ = nullptr;
    return buffer.length;
  }

 private:
  uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
  uint32_t limit_ = decodedLimit;
};

bool IsHexSpace(uint8_t c) {
  return c == 0x20 || c == 0x0A || c == 0x0D || c == 0x09 || c == 0x08 || c == 0x0C || c == 0xA0 ||
         c == 0;
}

int32_t HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether what is out plus the most inputLeft bytes can decode to falls
// short of need; slack: what a decoder may hold back.
bool CannotFill(uint64_t out, uint64_t inputLeft, uint64_t ratio, uint64_t slack, uint64_t need) {
  return out + inputLeft * ratio + slack < need;
}

// A decoder's output under a RowsBound: kept up to the cut (a step may
// write past it by its own few bytes, taken back after it), then, with
// findEnd, decoding goes on keeping nothing.
class RowsOut {
 public:
  // ratio: the most bytes one input byte decodes to; step: the most one
  // step of the decoder writes.
  RowsOut(RowsBound& rows, uint64_t ratio, uint32_t step)
      : rows_(rows), block_(rows.cut > 0 ? static_cast<uint32_t>(rows.cut + step) : 0), ratio_(ratio), step_(step) {
    rows_.shortOfRows = rows_.full = rows_.ended = rows_.marked = false;
    rows_.made = 0;
  }
  OutBlock& Block() { return block_; }
  bool Keeping() const { return keeping_; }
  // Before the first step: false when decoding need not start.
  bool Start(uint64_t length) { return Stepped(length); }
  // After a step, inputLeft bytes not read yet: false when decoding stops.
  bool Stepped(uint64_t inputLeft) {
    if (rows_.cut == 0 || !keeping_) return true;
    if (block_.Size() >= rows_.cut) {
      block_.SetSize(static_cast<uint32_t>(rows_.cut));
      rows_.full = true;
    } else if (CannotFill(block_.Size(), inputLeft, ratio_, step_, rows_.need)) {
      rows_.shortOfRows = true;
    } else {
      return true;
    }
    keeping_ = false;
    return rows_.findEnd;
  }
  // The decoded block into the buffer, or 0 with the data left alone when
  // the rows cannot be filled.
  EngineResult Finish(FilterBuffer& buffer, bool freeInput) {
    rows_.made = block_.Size();
    if (rows_.cut > 0 && block_.Size() < rows_.need) rows_.shortOfRows = true;
    if (rows_.shortOfRows) return 0;
    return block_.Finish(buffer, freeInput);
  }

 private:
  RowsBound& rows_;
  OutBlock block_;
  uint64_t ratio_;
  uint32_t step_;
  bool keeping_ = true;
};

bool BadCut(const RowsBound& rows) { return rows.cut > kMaxPixelBlockBytes; }

}  // namespace

EngineResult ASCII85Decode(FilterBuffer& buffer, uint32_t length, bool freeInput, uint32_t* consumed) {
  RowsBound all;
  return ASCII85DecodeRows(buffer, length, freeInput, consumed, all);
}

EngineResult ASCII85DecodeRows(FilterBuffer& buffer, uint32_t length, bool freeInput, uint32_t* consumed,
                               RowsBound& rows) {
  if (BadCut(rows)) return kDecompressError;
  const uint8_t* in = buffer.data;
  RowsOut sink(rows, 4, 4);  // "z" is four bytes
  OutBlock& out = sink.Block();
  EngineResult error = 0;
  out.Hint(std::min<uint64_t>(uint64_t{length} + 5, rows.cut > 0 ? rows.cut + 4 : UINT64_MAX));
  uint32_t group[5];
  int32_t count = 0;
  uint32_t i = 0;
  auto flush = [&](int32_t n) {
    // A short group is padded with 'u' and gives n - 1 bytes.
    for (int32_t k = n; k < 5; ++k) group[k] = 84;
    uint32_t value = 0;
    for (int32_t k = 0; k < 5; ++k) value = value * 85 + group[k];
    const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    if (sink.Keeping()) out.Put(bytes, static_cast<uint32_t>(n - 1));
  };
  bool go = sink.Start(length);
  for (; go && i < length; ++i) {
    const uint8_t c = in[i];
    if (c <= 0x20) continue;
    if (c == '~') {
      rows.ended = rows.marked = true;
      break;
    }
    if (sink.Keeping() && !out.Reserve(4, &error)) return error;
    if (c == 'z' && count == 0) {
      const uint8_t zeros[4] = {0, 0, 0, 0};
      if (sink.Keeping()) out.Put(zeros, 4);
      go = sink.Stepped(length - i - 1);
      continue;
    }
    group[count++] = static_cast<uint32_t>(c - 33);
    if (count == 5) {
      flush(5);
      count = 0;
      go = sink.Stepped(length - i - 1);
    }
  }
  if (go && count >= 2) {
    if (sink.Keeping() && !out.Reserve(4, &error)) return error;
    flush(count);
    sink.Stepped(0);
  }
  if (consumed != nullptr) *consumed = i;
  return sink.Finish(buffer, freeInput);
}

EngineResult ASCIIHexDecode(FilterBuffer& buffer, uint32_t length, bool freeInput, uint32_t* consumed) {
  RowsBound all;
  return ASCIIHexDecodeRows(buffer, length, freeInput, consumed, all);
}

EngineResult ASCIIHexDecodeRows(FilterBuffer& buffer, uint32_t length, bool freeInput, uint32_t* consumed,
                                RowsBound& rows) {
  if (BadCut(rows)) return kDecompressError;
  const uint8_t* in = buffer.data;
  RowsOut sink(rows, 1, 1);
  OutBlock& out = sink.Block();
  EngineResult error = 0;
  if (!out.Reserve(std::min<uint64_t>(length / 2 + 1, rows.cut > 0 ? rows.cut + 1 : UINT64_MAX), &error))
    return error;
  uint32_t i = 0;
  int32_t high = -1;
  bool first = true;
  bool go = sink.Start(length);
  for (; go && i < length; ++i) {
    const uint8_t c = in[i];
    if (IsHexSpace(c)) continue;
    const int32_t v = HexValue(c);
    if (v < 0) {
      if (first) {
        if (freeInput) std::free(buffer.data);
        buffer.data = nullptr;
        buffer.length = 0;
        return kDecompressError;
      }
      rows.ended = true;
      rows.marked = c == '>';
      break;  // '>' or any other byte ends the data
    }
    first = false;
    if (high < 0) {
      high = v;
    } else {
      if (sink.Keeping()) out.Put(static_cast<uint8_t>(high << 4 | v));
      high = -1;
      go = sink.Stepped(length - i - 1);
    }
  }
  if (go && high >= 0 && sink.Keeping()) {
    out.Put(static_cast<uint8_t>(high << 4));
    sink.Stepped(0);
  }
  if (consumed != nullptr) *consumed = i;
  return sink.Finish(buffer, freeInput);
}

EngineResult FlateDecode(FilterBuffer& buffer, uint32_t length, bool freeInput, uint32_t* consumed,
                         uint32_t expected, uint32_t limit, uint32_t enough, bool* complete) {
  if (consumed != nullptr) *consumed = 0;
  if (complete != nullptr) *complete = false;
  if (length == 0) {
    OutBlock empty;
    return empty.Finish(buffer, freeInput);
  }
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return kDecompressError;
  OutBlock out(limit);
  EngineResult error = 0;
  out.Hint(expected > 0 ? uint64_t{expected} : uint64_t{length} * 5 / 2);
  z.next_in = buffer.data;
  z.avail_in = length;
  for (;;) {
    // Reserve doubles the block itself; asking for more than a little
    // would refuse output that still fits under the limit.
    if (out.Capacity() - out.Size() < 2 && !out.Reserve(64, &error)) {
      inflateEnd(&z);
      return error;
    }
    if (enough > 0 && out.Size() >= enough) break;
    z.next_out = out.At(out.Size());
    z.avail_out = out.Capacity() - out.Size() - 1;
    if (enough > 0) z.avail_out = std::min<uInt>(z.avail_out, enough - out.Size());
    const uInt before = z.avail_out;
    const int rc = inflate(&z, Z_NO_FLUSH);
    out.SetSize(out.Size() + (before - z.avail_out));
    if (rc == Z_STREAM_END) {
      if (complete != nullptr) *complete = true;
      break;
    }
    // A damaged stream keeps what inflated before the damage.
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
    if (z.avail_out > 0) break;  // input exhausted before the stream's end
    if (enough > 0 && out.Size() >= enough) break;
  }
  if (consumed != nullptr) *consumed = length - z.avail_in;
  if (inflateEnd(&z) != Z_OK) return kDecompressError;
  return out.Finish(buffer, freeInput);
}

namespace {

// Deflate gives at most 258 bytes for two bits of input.
constexpr uint64_t kMaxInflateRatio = 1032;
// Room for what the inflater holds: bits of input not yet decoded and a
// match not yet written out.
constexpr uint64_t kInflaterSlack = 16 * 1024;
constexpr uint32_t kScratchBytes = 64 * 1024;
// Inflated between two looks at whether the input can still fill the rows.
constexpr uint64_t kRowsStep = 4u << 20;

bool CannotInflate(uint64_t out, uint64_t inputLeft, uint64_t need) {
  return CannotFill(out, inputLeft, kMaxInflateRatio, kInflaterSlack, need);
}

}  // namespace

EngineResult FlateDecodeRows(FilterBuffer& buffer, uint32_t length, bool freeInput, uint32_t* consumed,
                             RowsBound& rows) {
  if (consumed != nullptr) *consumed = 0;
  rows.shortOfRows = rows.full = rows.ended = rows.marked = false;
  rows.made = 0;
  if (rows.cut == 0 || BadCut(rows)) return kDecompressError;
  if (length == 0 || (!rows.findEnd && CannotInflate(0, length, rows.need))) {
    rows.shortOfRows = true;
    return 0;
  }
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return kDecompressError;
  OutBlock out(static_cast<uint32_t>(rows.cut));
  EngineResult error = 0;
  // The first block is as large as the input can inflate to.
  out.Hint(std::min<uint64_t>(rows.cut, uint64_t{length} * kMaxInflateRatio + kInflaterSlack));
  z.next_in = buffer.data;
  z.avail_in = length;
  std::unique_ptr<uint8_t[]> scratch;
  uint64_t past = 0;  // bytes inflated into the scratch block
  bool rowsDone = false;
  for (;;) {
    if (!rowsDone) {
      if (out.Size() >= rows.cut) {
        rowsDone = true;
      } else if (CannotInflate(out.Size(), z.avail_in, rows.need)) {
        rows.shortOfRows = true;
        rowsDone = true;
      }
      if (rowsDone && !rows.findEnd) break;
    }
    if (rowsDone) {
      if (!scratch) scratch.reset(new (std::nothrow) uint8_t[kScratchBytes]);
      if (!scratch || past > decodedLimit) {
        inflateEnd(&z);
        return scratch ? kDecompressError : kOutOfMemory;
      }
      z.next_out = scratch.get();
      z.avail_out = kScratchBytes;
    } else {
      if (out.Capacity() - out.Size() < 2 && !out.Reserve(64, &error)) {
        inflateEnd(&z);
        return error;
      }
      z.next_out = out.At(out.Size());
      z.avail_out = static_cast<uInt>(
          std::min<uint64_t>({out.Capacity() - out.Size() - 1, rows.cut - out.Size(), kRowsStep}));
    }
    const uInt before = z.avail_out;
    const int rc = inflate(&z, Z_NO_FLUSH);
    if (rowsDone) past += before - z.avail_out;
    else out.SetSize(out.Size() + (before - z.avail_out));
    // A damaged stream keeps what inflated before the damage.
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      rows.ended = true;
      rows.marked = rc == Z_STREAM_END;
      break;
    }
    if (z.avail_out > 0) break;  // input exhausted before the stream's end
  }
  if (consumed != nullptr) *consumed = length - z.avail_in;
  if (inflateEnd(&z) != Z_OK) return kDecompressError;
  rows.full = out.Size() >= rows.cut;
  rows.made = out.Size();
  if (out.Size() < rows.need) rows.shortOfRows = true;
  if (rows.shortOfRows) return 0;
  return out.Finish(buffer, freeInput);
}

namespace {

// The longest LZW entry: each code past 257 is one byte longer than a
// code before it at most.
constexpr uint32_t kLongestLZWEntry = 4096 - 257;
// Bytes one input byte can decode to: the longest entry per 9-bit code.
constexpr uint64_t kMaxLZWRatio = (uint64_t{kLongestLZWEntry} * 8 + 8) / 9;
// A run of 128 bytes from two input bytes.
constexpr uint64_t kMaxRunLengthRatio = 64;

}  // namespace

EngineResult LZWDecode(FilterBuffer& buffer, uint32_t length, int32_t earlyChange, bool freeInput,
                       uint32_t* consumed) {
  RowsBound all;
  return LZWDecodeRows(buffer, length, earlyChange, freeInput, consumed, all);
}

EngineResult LZWDecodeRows(FilterBuffer& buffer, uint32_t length, int32_t earlyChange, bool freeInput,
                           uint32_t* consumed, RowsBound& rows) {
  if (BadCut(rows)) return kDecompressError;
  struct Entry {
    uint16_t prefix;
    uint8_t last;
    uint8_t first;
    uint32_t length;
  };
  static_assert(sizeof(Entry) == 8);
  std::unique_ptr<Entry[]> table(new Entry[4096]);
  for (uint32_t c = 0; c < 256; ++c) table[c] = {0, static_cast<uint8_t>(c), static_cast<uint8_t>(c), 1};
  const uint8_t* in = buffer.data;
  RowsOut sink(rows, kMaxLZWRatio, kLongestLZWEntry);
  OutBlock& out = sink.Block();
  EngineResult error = 0;
  out.Hint(std::min<uint64_t>(uint64_t{length} * 2, rows.cut > 0 ? rows.cut + kLongestLZWEntry : UINT64_MAX));
  uint32_t nextCode = 258, width = 9;
  int32_t previous = -1;
  uint64_t bitPos = 0;
  const uint64_t totalBits = uint64_t{length} * 8;
  auto widthFor = [&](uint32_t next) -> uint32_t {
    const uint32_t n = next + static_cast<uint32_t>(earlyChange != 0 ? 1 : 0);
    return n >= 2048 ? 12 : n >= 1024 ? 11 : n >= 512 ? 10 : 9;
  };
  bool go = sink.Start(length);
  while (go && bitPos + width <= totalBits) {
    uint32_t code = 0;
    for (uint32_t k = 0; k < width; ++k, ++bitPos)
      code = code << 1 | ((in[bitPos >> 3] >> (7 - (bitPos & 7))) & 1);
    if (code == 256) {
      nextCode = 258;
      width = 9;
      previous = -1;
      continue;
    }
    if (code == 257) {
      rows.ended = rows.marked = true;
      break;
    }
    uint32_t emitLength;
    uint8_t firstByte;
    if (code < nextCode && (code < 256 || code >= 258)) {
      emitLength = table[code].length;
      firstByte = table[code].first;
    } else if (code == nextCode && previous >= 0) {
      emitLength = table[previous].length + 1;
      firstByte = table[previous].first;
    } else {
      continue;  // a code that does not fit is passed over
    }
    if (sink.Keeping()) {
      if (!out.Reserve(emitLength, &error)) return error;
      // Written back to front along the prefix chain.
      const uint32_t start = out.Size();
      uint32_t at = start + emitLength;
      uint32_t walk = code;
      if (code == nextCode) {
        out.At(0)[--at] = firstByte;
        walk = static_cast<uint32_t>(previous);
      }
      while (at > start) {
        out.At(0)[--at] = table[walk].last;
        walk = table[walk].prefix;
      }
      out.SetSize(start + emitLength);
      go = sink.Stepped((totalBits - bitPos) / 8);
    }
    if (previous >= 0 && nextCode < 4096) {
      table[nextCode] = {static_cast<uint16_t>(previous), firstByte, table[previous].first,
                         table[previous].length + 1};
      ++nextCode;
    }
    previous = static_cast<int32_t>(code);
    width = widthFor(nextCode);
  }
  if (consumed != nullptr) *consumed = static_cast<uint32_t>(std::min<uint64_t>((bitPos + 7) / 8, length));
  return sink.Finish(buffer, freeInput);
}

EngineResult RunLengthDecode(FilterBuffer& buffer, uint32_t length, bool freeInput, uint32_t* consumed) {
  RowsBound all;
  return RunLengthDecodeRows(buffer, length, freeInput, consumed, all);
}

EngineResult RunLengthDecodeRows(FilterBuffer& buffer, uint32_t length, bool freeInput, uint32_t* consumed,
                                 RowsBound& rows) {
  if (BadCut(rows)) return kDecompressError;
  const uint8_t* in = buffer.data;
  RowsOut sink(rows, kMaxRunLengthRatio, 128);
  OutBlock& out = sink.Block();
  EngineResult error = 0;
  out.Hint(std::min<uint64_t>(uint64_t{length} + 1, rows.cut > 0 ? rows.cut + 128 : UINT64_MAX));
  uint32_t i = 0;
  bool go = sink.Start(length);
  while (go && i < length) {
    const uint8_t l = in[i];
    if (l == 128) {
      rows.ended = rows.marked = true;
      break;
    }
    ++i;
    if (l < 128) {
      const uint32_t n = std::min<uint32_t>(l + 1u, length - i);
      if (sink.Keeping()) {
        if (!out.Reserve(n, &error)) return error;
        out.Put(in + i, n);
      }
      i += n;
    } else {
      if (i >= length) break;
      const uint32_t n = 257u - l;
      if (sink.Keeping()) {
        if (!out.Reserve(n, &error)) return error;
        for (uint32_t k = 0; k < n; ++k) out.Put(in[i]);
      }
      ++i;
    }
    go = sink.Stepped(length - i);
  }
  if (consumed != nullptr) *consumed = i;
  return sink.Finish(buffer, freeInput);
}

uint8_t PaethPredictor(uint8_t left, uint8_t above, uint8_t upperLeft) noexcept {
  const int32_t p = int32_t{left} + above - upperLeft;
  const int32_t pa = std::abs(p - left), pb = std::abs(p - above), pc = std::abs(p - upperLeft);
  if (pa <= pb && pa <= pc) return left;
  if (pb <= pc) return above;
  return upperLeft;
}

EngineResult ApplyPredictor(FilterBuffer& buffer, const FilterParams* params) {
  if (params == nullptr || params->kind != FilterParams::kPredictor || buffer.data == nullptr) return 0;
  const EngineResult n = UndoPredictor(buffer.data, static_cast<uint32_t>(buffer.length), params->predictor,
                                       params->bitsPerComponent, params->colors, params->columns);
  if (n < 0) return n;
  buffer.length = n;
  return 0;
}

EngineResult UndoPredictor(uint8_t* data, uint32_t length, int32_t predictor, int32_t bitsPerComponent,
                           int32_t colors, int32_t columns) {
  if (predictor == 1) return static_cast<EngineResult>(length);
  if (predictor == 2 && (colors == 0 || columns == 0)) return static_cast<EngineResult>(length);
  if (bitsPerComponent <= 0 || colors <= 0 || columns <= 0 || bitsPerComponent > 32 || colors > 256)
    return kDecompressError;
  const uint64_t rowBytes = (uint64_t{static_cast<uint32_t>(bitsPerComponent)} * static_cast<uint32_t>(colors) *
                                 static_cast<uint32_t>(columns) + 7) / 8;
  const uint32_t pixelBytes = static_cast<uint32_t>((bitsPerComponent * colors + 7) / 8);
  if (rowBytes > kMaxDecodedSize) return kDecompressError;
  const uint32_t row = static_cast<uint32_t>(rowBytes);
  if (predictor == 2) {
    const uint32_t b = static_cast<uint32_t>(bitsPerComponent), c = static_cast<uint32_t>(colors);
    const uint64_t samples = uint64_t{c} * static_cast<uint32_t>(columns);
    if (b == 8 || b == 16) {
      // Whole bytes: each sample gets the one c samples before it added.
      const uint32_t size = b / 8;
      for (uint64_t start = 0; start < length; start += row) {
        uint8_t* r = data + start;
        const uint64_t available = std::min<uint64_t>(samples, (length - start) / size);
        for (uint64_t i = c; i < available; ++i) {
          if (size == 1) {
            r[i] = static_cast<uint8_t>(r[i] + r[i - c]);
          } else {
            const uint32_t v = (uint32_t{r[2 * i]} << 8 | r[2 * i + 1]) +
                               (uint32_t{r[2 * (i - c)]} << 8 | r[2 * (i - c) + 1]);
            r[2 * i] = static_cast<uint8_t>(v >> 8);
            r[2 * i + 1] = static_cast<uint8_t>(v);
          }
        }
      }
      return static_cast<EngineResult>(length);
    }
    if (b == 1 || b == 2 || b == 4) {
      // Samples packed in bytes, most significant first; sums modulo 2^b.
      const uint32_t mask = (1u << b) - 1;
      auto shift = [b](uint64_t i) { return 8 - b - static_cast<uint32_t>((i * b) % 8); };
      for (uint64_t start = 0; start < length; start += row) {
        uint8_t* r = data + start;
        const uint64_t available = std::min<uint64_t>(samples, (length - start) * 8 / b);
        for (uint64_t i = c; i < available; ++i) {
          const uint64_t from = i - c;
          const uint32_t before = (r[from * b / 8] >> shift(from)) & mask;
          uint8_t& byte = r[i * b / 8];
          const uint32_t v = (((byte >> shift(i)) & mask) + before) & mask;
          byte = static_cast<uint8_t>((byte & ~(mask << shift(i))) | (v << shift(i)));
        }
      }
      return static_cast<EngineResult>(length);
    }
    return kDecompressError;
  }
  if (predictor < 10 || predictor > 15) return kDecompressError;
  // Rows are decoded in place and moved down over the tag bytes; the row
  // above is the previous output row (zeros for the first).
  uint32_t out = 0;
  uint64_t in = 0;
  bool firstRow = true;
  while (in < length) {
    const uint8_t tag = data[in++];
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(row, length - in));
    uint8_t* dst = data + out;
    std::memmove(dst, data + in, n);
    in += n;
    const uint8_t* above = firstRow ? nullptr : dst - row;
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t left = i >= pixelBytes ? dst[i - pixelBytes] : 0;
      const uint8_t up = above != nullptr ? above[i] : 0;
      const uint8_t upLeft = above != nullptr && i >= pixelBytes ? above[i - pixelBytes] : 0;
      switch (tag) {
        case 0: break;
        case 1: dst[i] = static_cast<uint8_t>(dst[i] + left); break;
        case 2: dst[i] = static_cast<uint8_t>(dst[i] + up); break;
        case 3: dst[i] = static_cast<uint8_t>(dst[i] + ((left + up) >> 1)); break;
        case 4: dst[i] = static_cast<uint8_t>(dst[i] + PaethPredictor(left, up, upLeft)); break;
        default: return kInvalidStreamValues;
      }
    }
    out += n;
    firstRow = false;
  }
  return static_cast<EngineResult>(out);
}

}  // namespace ZADADU
