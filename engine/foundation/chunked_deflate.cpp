#include "foundation/chunked_deflate.h"

#include <libdeflate.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "foundation/alloc.h"
#include "foundation/deflaters.h"
#include "foundation/worker_pool.h"

namespace ZADADU {

namespace {

// Pieces of one stream in work at once.
constexpr size_t kPiecesAtOnce = 3;

// Reads a raw deflate stream's bits, least significant first, without
// producing its output: only where its blocks begin and end matter.
class BlockWalker {
 public:
  BlockWalker(const uint8_t* data, size_t n) : data_(data), bits_(uint64_t{n} * 8) {}

  // Walks every block; the bit where the final block's header starts and
  // the bit after its end. False when the stream is not whole.
  bool Walk(uint64_t& lastHeader, uint64_t& end) {
    for (;;) {
      const uint64_t header = pos_;
      uint32_t final, type;
      if (!Bits(1, final) || !Bits(2, type)) return false;
      bool ok = false;
      if (type == 0)
        ok = Stored();
      else if (type == 1)
        ok = Fixed();
      else if (type == 2)
        ok = Dynamic();
      if (!ok) return false;
      if (final) {
        lastHeader = header, end = pos_;
        return true;
      }
    }
  }

 private:
  struct Code {
    uint16_t count[16] = {};
    uint16_t symbol[288] = {};
  };

  bool Bits(uint32_t k, uint32_t& v) {
    if (pos_ + k > bits_) return false;
    v = 0;
    for (uint32_t i = 0; i < k; ++i, ++pos_) v |= static_cast<uint32_t>(data_[pos_ / 8] >> (pos_ % 8) & 1) << i;
    return true;
  }

  bool Stored() {
    pos_ = (pos_ + 7) / 8 * 8;
    uint32_t len, nlen;
    if (!Bits(16, len) || !Bits(16, nlen) || (len ^ 0xFFFF) != nlen) return false;
    if (pos_ + uint64_t{len} * 8 > bits_) return false;
    pos_ += uint64_t{len} * 8;
    return true;
  }

  // Canonical codes from their lengths; false for an over-full set.
  static bool Build(Code& c, const uint8_t* lengths, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) ++c.count[lengths[i]];
    int32_t left = 1;
    for (int len = 1; len < 16; ++len) {
      left = left * 2 - c.count[len];
      if (left < 0) return false;
    }
    uint16_t offsets[16] = {};
    for (int len = 1; len < 15; ++len) offsets[len + 1] = static_cast<uint16_t>(offsets[len] + c.count[len]);
    for (uint32_t i = 0; i < n; ++i)
      if (lengths[i] != 0) c.symbol[offsets[lengths[i]]++] = static_cast<uint16_t>(i);
    return true;
  }

  bool Decode(const Code& c, uint32_t& symbol) {
    int32_t code = 0, first = 0, index = 0;
    for (int len = 1; len < 16; ++len) {
      uint32_t bit;
      if (!Bits(1, bit)) return false;
      code |= static_cast<int32_t>(bit);
      const int32_t count = c.count[len];
      if (code - count < first) {
        symbol = c.symbol[index + (code - first)];
        return true;
      }
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    return false;
  }

  bool Codes(const Code& literals, const Code& distances) {
    static constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                   6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    for (;;) {
      uint32_t symbol, skipped;
      if (!Decode(literals, symbol)) return false;
      if (symbol < 256) continue;
      if (symbol == 256) return true;
      if (symbol > 285 || !Bits(kLengthExtra[symbol - 257], skipped)) return false;
      if (!Decode(distances, symbol) || symbol > 29 || !Bits(kDistanceExtra[symbol], skipped)) return false;
    }
  }

  bool Fixed() {
    uint8_t lengths[288 + 30];
    for (int i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    for (int i = 0; i < 30; ++i) lengths[288 + i] = 5;
    Code literals, distances;
    return Build(literals, lengths, 288) && Build(distances, lengths + 288, 30) && Codes(literals, distances);
  }

  bool Dynamic() {
    static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    uint32_t nlen, ndist, ncode;
    if (!Bits(5, nlen) || !Bits(5, ndist) || !Bits(4, ncode)) return false;
    nlen += 257, ndist += 1, ncode += 4;
    if (nlen > 286 || ndist > 30) return false;
    uint8_t lengths[320] = {};
    for (uint32_t i = 0; i < ncode; ++i) {
      uint32_t v;
      if (!Bits(3, v)) return false;
      lengths[kOrder[i]] = static_cast<uint8_t>(v);
    }
    Code lencode;
    if (!Build(lencode, lengths, 19)) return false;
    std::memset(lengths, 0, sizeof lengths);
    for (uint32_t i = 0; i < nlen + ndist;) {
      uint32_t symbol, repeat, value = 0;
      if (!Decode(lencode, symbol)) return false;
      if (symbol < 16) {
        lengths[i++] = static_cast<uint8_t>(symbol);
        continue;
      }
      if (symbol == 16) {
        if (i == 0 || !Bits(2, repeat)) return false;
        value = lengths[i - 1], repeat += 3;
      } else if (symbol == 17) {
        if (!Bits(3, repeat)) return false;
        repeat += 3;
      } else {
        if (!Bits(7, repeat)) return false;
        repeat += 11;
      }
      if (i + repeat > nlen + ndist) return false;
      while (repeat--) lengths[i++] = static_cast<uint8_t>(value);
    }
    Code literals, distances;
    return Build(literals, lengths, nlen) && Build(distances, lengths + nlen, ndist) && Codes(literals, distances);
  }

  const uint8_t* data_;
  uint64_t bits_;
  uint64_t pos_ = 0;
};

// The final block of a raw deflate stream made a block that others follow:
// its last-block bit cleared and an empty stored block appended where it
// ends, as a sync flush ends a piece. The buffer has 5 bytes of room past
// n. Returns the new size, 0 when the data is not one whole stream.
size_t MakeJoinable(uint8_t* buffer, size_t n) {
  uint64_t lastHeader = 0, end = 0;
  if (!BlockWalker(buffer, n).Walk(lastHeader, end) || (end + 7) / 8 != n) return 0;
  buffer[lastHeader / 8] &= static_cast<uint8_t>(~(1u << (lastHeader % 8)));
  // The stored block's three header bits are zero, as are the bits that
  // pad it to a byte: they take the rest of the last byte, and one more
  // when fewer than three are left.
  if (end % 8) buffer[end / 8] &= static_cast<uint8_t>((1u << (end % 8)) - 1);
  size_t at = (end + 3 + 7) / 8;
  if (at > n) buffer[n] = 0;
  for (uint8_t b : {0x00, 0x00, 0xFF, 0xFF}) buffer[at++] = b;
  return at;
}

class Piece : public CWorkerPool::Task {
 public:
  Piece(int level, const uint8_t* data, size_t size, bool last)
      : level_(level), data_(data), size_(size), last_(last) {}

  void Run() noexcept override {
    const DeflaterLease lease(level_);
    if (lease.get() == nullptr) return;
    const size_t bound = libdeflate_deflate_compress_bound(lease.get(), size_) + 5;
    out_.reset(static_cast<uint8_t*>(MemAlloc(bound)));
    if (!out_) return;
    size_t n = libdeflate_deflate_compress(lease.get(), data_, size_, out_.get(), bound - 5);
    if (n != 0 && !last_) n = MakeJoinable(out_.get(), n);
    written_ = n;
    // The pieces wait for each other to be joined: each keeps only what it
    // wrote, not room for the worst case.
    if (n != 0 && n < bound)
      if (void* kept = MemRealloc(out_.get(), n)) {
        (void)out_.release();
        out_.reset(static_cast<uint8_t*>(kept));
      }
  }

  const uint8_t* Out() const { return out_.get(); }
  size_t Written() const { return written_; }

 private:
  int level_;
  const uint8_t* data_;
  size_t size_;
  bool last_;
  std::unique_ptr<uint8_t, MemFreeBlock> out_;
  size_t written_ = 0;
};

}  // namespace

size_t ChunkedZlibCompress(CWorkerPool& pool, int level, const uint8_t* data, size_t size, uint8_t** out,
                           size_t* capacity) {
  *out = nullptr;
  *capacity = 0;
  if (data == nullptr || size == 0 || level < 0 || level > 9) return 0;
  const size_t count = (size + kChunkBytes - 1) / kChunkBytes;
  std::vector<std::shared_ptr<Piece>> pieces;
  try {
    pieces.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      const size_t at = i * kChunkBytes;
      pieces.push_back(std::make_shared<Piece>(level, data + at, std::min(kChunkBytes, size - at), i + 1 == count));
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // The first piece is this thread's; the next go to the workers, a few at
  // a time (each holds a compressor), and are run here too when none has
  // taken them by the time they are waited for.
  size_t next = 1;
  const auto handOut = [&](size_t upTo) {
    for (; next < count && next < upTo; ++next) pool.Submit(pieces[next], 0);
  };
  handOut(kPiecesAtOnce);
  size_t total = 6;
  for (size_t i = 0; i < count; ++i) {
    pool.Wait(*pieces[i]);
    handOut(i + 1 + kPiecesAtOnce);
    if (pieces[i]->Written() == 0) {
      // The workers' pieces read the caller's data: they end first.
      for (size_t k = i + 1; k < next; ++k) pool.Wait(*pieces[k]);
      return 0;
    }
    total += pieces[i]->Written();
  }
  uint8_t* block = static_cast<uint8_t*>(MemAlloc(total));
  if (block == nullptr) return 0;
  // The header a one-shot compressor writes for the level.
  block[0] = 0x78;
  block[1] = level < 2 ? 0x01 : level < 6 ? 0x5E : level == 6 ? 0x9C : 0xDA;
  size_t at = 2;
  for (const auto& piece : pieces) {
    std::memcpy(block + at, piece->Out(), piece->Written());
    at += piece->Written();
  }
  const uint32_t adler = libdeflate_adler32(1, data, size);
  for (int shift = 24; shift >= 0; shift -= 8) block[at++] = static_cast<uint8_t>(adler >> shift);
  *out = block;
  *capacity = total;
  return total;
}

}  // namespace ZADADU
