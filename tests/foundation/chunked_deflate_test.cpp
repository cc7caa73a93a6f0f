#include "foundation/chunked_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "foundation/alloc.h"
#include "foundation/stream.h"
#include "foundation/worker_pool.h"

using namespace ZADADU;

namespace {

enum class Fill { kZeros, kNoise, kRows };

// Zeros give a few long blocks, noise stored blocks, rows of a picture with
// speckles dynamic blocks of every shape, so the pieces end at every bit.
std::vector<uint8_t> Input(Fill fill, size_t n) {
  std::vector<uint8_t> v(n);
  std::mt19937 rng(7);
  for (size_t i = 0; i < n; ++i) {
    if (fill == Fill::kNoise)
      v[i] = static_cast<uint8_t>(rng());
    else if (fill == Fill::kRows)
      v[i] = static_cast<uint8_t>((i % 5253) / 40 + (rng() % 97 == 0 ? rng() : 0));
  }
  return v;
}

struct Output {
  std::vector<uint8_t> bytes;
  bool ok = false;
};

Output Compress(CWorkerPool& pool, int level, const std::vector<uint8_t>& input) {
  uint8_t* out = nullptr;
  size_t capacity = 0;
  const size_t n = ChunkedZlibCompress(pool, level, input.data(), input.size(), &out, &capacity);
  Output result;
  result.ok = n > 0 && n <= capacity;
  if (n > 0) result.bytes.assign(out, out + n);
  MemFree(out);
  return result;
}

// Pieces joined into one stream inflate with zlib to the input, and the
// bytes do not depend on how many threads compressed them.
TEST(ChunkedZlibCompress, InflatesToTheInputWithTheSameBytesOnAnyThreads) {
  CWorkerPool none(0), three(3);
  struct Case {
    Fill fill;
    size_t size;
    int level;
  } cases[] = {
      {Fill::kRows, 1, 9},
      {Fill::kRows, kChunkBytes - 1, 9},
      {Fill::kRows, kChunkBytes, 6},
      {Fill::kRows, kChunkBytes + 1, 9},
      {Fill::kRows, 5 * kChunkBytes + 4321, 9},
      {Fill::kRows, 3 * kChunkBytes + 17, 1},
      {Fill::kRows, 2 * kChunkBytes + 5, 0},
      {Fill::kZeros, 4 * kChunkBytes, 9},
      {Fill::kNoise, 2 * kChunkBytes + 999, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fill " << static_cast<int>(c.fill) << ", " << c.size << " bytes, level "
                                    << c.level);
    const std::vector<uint8_t> input = Input(c.fill, c.size);
    const Output alone = Compress(none, c.level, input);
    const Output shared = Compress(three, c.level, input);
    ASSERT_TRUE(alone.ok);
    ASSERT_TRUE(shared.ok);
    EXPECT_EQ(alone.bytes, shared.bytes);
    std::vector<uint8_t> back(c.size + 1);
    uLongf length = back.size();
    ASSERT_EQ(uncompress(back.data(), &length, shared.bytes.data(), shared.bytes.size()), Z_OK);
    back.resize(length);
    EXPECT_TRUE(back == input);
    // The header a one-shot compressor of the level writes.
    EXPECT_EQ(shared.bytes[0], 0x78);
    EXPECT_EQ((shared.bytes[0] * 256 + shared.bytes[1]) % 31, 0);
  }
}

// A large stream compresses in pieces and still reads back whole.
TEST(ChunkedZlibCompress, LargeStreamsCompressInPieces) {
  const std::vector<uint8_t> input = Input(Fill::kRows, kChunkedFrom + 12345);
  CStream s(4096);
  ASSERT_EQ(s.Write(input.data(), static_cast<uint32_t>(input.size())), static_cast<int32_t>(input.size()));
  const int32_t n = s.Compress(3, true);
  ASSERT_GT(n, 0);
  std::vector<uint8_t> back(input.size());
  uLongf length = back.size();
  ASSERT_EQ(uncompress(back.data(), &length, s.GetPointerAt(0), static_cast<uLong>(n)), Z_OK);
  EXPECT_EQ(length, input.size());
  EXPECT_TRUE(back == input);
  // Each piece but the last ends in an empty stored block.
  const std::vector<uint8_t> flush = {0x00, 0x00, 0xFF, 0xFF};
  size_t joins = 0;
  for (int32_t i = 0; i + 4 <= n; ++i)
    if (std::memcmp(s.GetPointerAt(i), flush.data(), 4) == 0) ++joins;
  EXPECT_GE(joins, input.size() / kChunkBytes);
}

}  // namespace
