#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "foundation/deferred_compress.h"
#include "foundation/stream.h"
#include "support/alloc_failure.h"

using namespace ZADADU;

namespace {

std::vector<uint8_t> RandomBytes(size_t n) {
  std::mt19937 rng(12345);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

std::vector<uint8_t> RepetitiveBytes(size_t n) {
  static const char kLine[] = "0 0 1 rg 10.5 20 m 30 40 l S\n";
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(kLine[i % (sizeof kLine - 1)]);
  return v;
}

std::vector<uint8_t> Inflate(const uint8_t* data, size_t n, size_t expected) {
  std::vector<uint8_t> out(expected + 1);
  uLongf length = out.size();
  EXPECT_EQ(uncompress(out.data(), &length, data, n), Z_OK);
  out.resize(length);
  return out;
}

struct Case {
  size_t size;
  bool random;
  bool exactCapacity;  // no slack behind the data: output must move or grow
  int32_t mode;
};

// Around the 64 KiB work buffer: 65,000 compresses in one call, 65,505 and
// up in several; random data outgrows its input (separate buffer, work
// buffer taken over, reallocation), repetitive data shrinks in place.
TEST(CStreamCompress, InflatesBackToTheInput) {
  std::vector<Case> cases;
  for (size_t size : {100u, 65000u, 65505u, 65536u, 1000000u})
    for (bool random : {true, false})
      for (bool exact : {true, false}) cases.push_back({size, random, exact, 1});
  // zlib holds back more than a work buffer at the end, so the output
  // overtakes the input before the last chunk: the separate buffer runs.
  cases.push_back({1743666, true, true, 2});
  cases.push_back({200000, true, true, 2});
  cases.push_back({200000, false, false, 3});
  cases.push_back({200000, false, true, 7});

  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << (c.random ? " random" : " repetitive")
                                    << (c.exactCapacity ? " exact" : " roomy") << " mode "
                                    << c.mode);
    std::vector<uint8_t> input = c.random ? RandomBytes(c.size) : RepetitiveBytes(c.size);
    CStream s(c.exactCapacity ? 1 : 4096);
    if (c.exactCapacity) {
      ASSERT_EQ(s.Reserve(static_cast<uint32_t>(c.size)), 0);
    }
    ASSERT_EQ(s.Write(input.data(), static_cast<uint32_t>(c.size)),
              static_cast<int32_t>(c.size));
    int32_t n = s.Compress(c.mode, false);
    ASSERT_GT(n, 0);
    EXPECT_EQ(s.GetBufferSize(), static_cast<uint32_t>(n));
    EXPECT_EQ(s.GetBufferPos(), static_cast<uint32_t>(n));
    EXPECT_GE(s.GetCapacity(), static_cast<uint32_t>(n));
    EXPECT_EQ(s.GetPointerAt(0)[0], 0x78) << "zlib header";
    if (!c.random && c.size > 1000) {
      EXPECT_LT(n, static_cast<int32_t>(c.size / 10));
    }
    EXPECT_EQ(Inflate(s.GetPointerAt(0), n, c.size), input);
  }
}

TEST(CStreamCompress, ModeZeroAndEmptyStreams) {
  CStream s(128);
  EXPECT_EQ(s.Compress(1, false), 0) << "no buffer";
  s.Write("abc", 3);
  EXPECT_EQ(s.Compress(0, false), 3);
  EXPECT_EQ(std::memcmp(s.GetPointerAt(0), "abc", 3), 0);
}

TEST(CStreamCompress, ZerosShrinkAndShrinkToFitRuns) {
  std::vector<uint8_t> zeros(100000, 0);
  CStream s(128);
  s.Write(zeros.data(), static_cast<uint32_t>(zeros.size()));
  int32_t n = s.Compress(1, true);
  ASSERT_GT(n, 0);
  EXPECT_LT(n, 1000);
  EXPECT_EQ(s.GetPointerAt(0)[0], 0x78);
  EXPECT_EQ(s.GetCapacity(), static_cast<uint32_t>(n));
  EXPECT_EQ(Inflate(s.GetPointerAt(0), n, zeros.size()), zeros);
}

TEST(CStreamCompress, ExternalBufferIsLeftUntouched) {
  std::vector<uint8_t> input = RepetitiveBytes(70000);
  std::vector<uint8_t> copy = input;
  CStream s(128);
  s.SetBuffer(input.data(), static_cast<uint32_t>(input.size()));
  int32_t n = s.Compress(1, false);
  ASSERT_GT(n, 0);
  EXPECT_EQ(input, copy);
  EXPECT_EQ(Inflate(s.GetPointerAt(0), n, copy.size()), copy);
}

TEST(CStreamCompress, NoWorkBufferIsAStickyOutOfMemory) {
  CStream s(128);
  s.Write("abcabcabc", 9);
  {
    zizi_test::FailAllocations fail;
    EXPECT_EQ(s.Compress(1, false), kOutOfMemory);
  }
  EXPECT_EQ(s.GetError(), kOutOfMemory);
  EXPECT_EQ(s.GetBufferSize(), 9u);
}

}  // namespace

// Compression on the workers gives the bytes of the compression in place,
// for every mode, for owned and borrowed buffers (the borrowed memory is
// overwritten as soon as the call returns), with many streams in flight.
TEST(CStreamCompressLater, SameBytesAsCompressInPlace) {
  struct Later {
    std::vector<uint8_t> input, borrowed;
    CStream stream{4096};
    int32_t mode = 1;
    bool shrink = false;
  };
  std::vector<std::unique_ptr<Later>> all;
  for (int i = 0; i < 24; ++i) {
    auto l = std::make_unique<Later>();
    l->input = i % 3 == 0 ? RandomBytes(70000 + i) : RepetitiveBytes(300000 + 1000 * i);
    l->mode = 1 + i % 3;
    l->shrink = i % 2 == 0;
    if (i % 4 == 1) {
      l->borrowed = l->input;
      l->stream.SetBuffer(l->borrowed.data(), static_cast<uint32_t>(l->borrowed.size()));
    } else {
      l->stream.Write(l->input.data(), static_cast<uint32_t>(l->input.size()));
    }
    ASSERT_EQ(CompressLater(l->stream, l->mode, l->shrink, !l->borrowed.empty()), 0);
    std::fill(l->borrowed.begin(), l->borrowed.end(), 0);
    all.push_back(std::move(l));
  }
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(i);
    Later& l = *all[all.size() - 1 - i];
    CStream inPlace(4096);
    inPlace.Write(l.input.data(), static_cast<uint32_t>(l.input.size()));
    const int32_t n = inPlace.Compress(l.mode, l.shrink);
    ASSERT_GT(n, 0);
    ASSERT_EQ(l.stream.GetBufferSize(), static_cast<uint32_t>(n));
    EXPECT_EQ(l.stream.GetBufferPos(), static_cast<uint32_t>(n));
    EXPECT_EQ(std::memcmp(l.stream.GetPointerAt(0), inPlace.GetPointerAt(0), n), 0);
    EXPECT_EQ(Inflate(l.stream.GetPointerAt(0), n, l.input.size()), l.input);
  }
}

// A stream may be written to, compressed again or destroyed while its
// compression is pending: each waits for it first.
TEST(CStreamCompressLater, UseBeforeTheWorkEndsWaitsForIt) {
  const std::vector<uint8_t> input = RepetitiveBytes(500000);
  for (int use = 0; use < 3; ++use) {
    SCOPED_TRACE(use);
    auto s = std::make_unique<CStream>(128);
    s->Write(input.data(), static_cast<uint32_t>(input.size()));
    ASSERT_EQ(CompressLater(*s, 3, true, false), 0);
    if (use == 2) continue;  // destroyed with the work pending
    if (use == 0) {
      const uint32_t packed = s->GetBufferSize();
      ASSERT_EQ(s->Write("tail", 4), 4);
      EXPECT_EQ(s->GetBufferSize(), packed + 4);
      EXPECT_EQ(std::memcmp(s->GetPointerAt(static_cast<int32_t>(packed)), "tail", 4), 0);
      EXPECT_EQ(Inflate(s->GetPointerAt(0), packed, input.size()), input);
    } else {
      // Compressed twice: the second round reads the first's output.
      ASSERT_EQ(CompressLater(*s, 1, false, false), 0);
      const std::vector<uint8_t> once = Inflate(s->GetPointerAt(0), s->GetBufferSize(), input.size());
      EXPECT_EQ(Inflate(once.data(), once.size(), input.size()), input);
    }
  }
}

TEST(CStreamCompressLater, ModeZeroAndEmptyStreamsStayAsTheyAre) {
  CStream empty(128);
  EXPECT_EQ(CompressLater(empty, 1, false, false), 0);
  EXPECT_EQ(empty.GetBufferSize(), 0u);
  CStream s(128);
  s.Write("abc", 3);
  EXPECT_EQ(CompressLater(s, 0, false, false), 0);
  ASSERT_EQ(s.GetBufferSize(), 3u);
  EXPECT_EQ(std::memcmp(s.GetPointerAt(0), "abc", 3), 0);
}

// Asked before another page's worth of memory is made, the last large
// stream handed to the workers is finished; one destroyed since is not
// looked at.
TEST(CStreamCompressLater, TheLastLargeStreamIsFinishedOnRequest) {
  const std::vector<uint8_t> input = RepetitiveBytes(size_t{2} << 20);
  {
    auto gone = std::make_unique<CStream>(128);
    gone->Write(input.data(), static_cast<uint32_t>(input.size()));
    ASSERT_EQ(CompressLater(*gone, 3, true, false), 0);
  }
  SettleLastLargeDeferred();
  CStream s(128);
  s.Write(input.data(), static_cast<uint32_t>(input.size()));
  ASSERT_EQ(CompressLater(s, 3, true, false), 0);
  SettleLastLargeDeferred();
  EXPECT_EQ(deferred_detail::pendingGroups.load() & deferred_detail::GroupOf(&s), 0u);
  EXPECT_EQ(Inflate(s.GetPointerAt(0), s.GetBufferSize(), input.size()), input);
}
