#include "foundation/alloc.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ZADADU;

namespace {

constexpr size_t kPage = size_t{8} << 20;  // a page bitmap's block

// Releases what a test leaves kept, so each starts without a kept block.
class KeptBlock : public testing::Test {
 protected:
  void SetUp() override { MemReleaseKept(); }
  void TearDown() override { MemReleaseKept(); }
};

TEST_F(KeptBlock, APageBitmapsBlockServesTheNextOne) {
  void* first = MemAllocKept(kPage, 0);
  ASSERT_NE(first, nullptr);
  std::memset(first, 0xAB, kPage);
  MemFree(first);
  EXPECT_EQ(alloc_seam::Kept(), first);
  void* second = MemAllocKept(kPage - 4096, 0);
  EXPECT_EQ(second, first);
  EXPECT_EQ(alloc_seam::Kept(), nullptr);
  MemFree(second);
}

bool AllAre(const void* block, size_t n, uint8_t value) {
  const uint8_t* p = static_cast<const uint8_t*>(block);
  for (size_t i = 0; i < n; ++i)
    if (p[i] != value) return false;
  return true;
}

// Whether fresh, kept, grown back or asked with another byte, the block
// comes filled, however the last page left it.
TEST_F(KeptBlock, EveryBlockComesFilled) {
  void* block = MemAllocKept(kPage, 0xFF);
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(AllAre(block, kPage, 0xFF)) << "fresh";
  std::memset(block, 0x12, kPage);
  void* shrunk = MemRealloc(block, kPage * 3 / 4);
  ASSERT_NE(shrunk, nullptr);
  MemFree(shrunk);
  ASSERT_EQ(alloc_seam::Kept(), shrunk);
  block = MemAllocKept(kPage, 0xFF);
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(AllAre(block, kPage, 0xFF)) << "kept and grown back";
  std::memset(block, 0x34, kPage);
  MemFree(block);
  block = MemAllocKept(kPage - 4096, 0x00);
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(AllAre(block, kPage - 4096, 0x00)) << "kept, another byte";
  MemFree(block);
}

// A block shrunk while it was in use grows back for the next page; one far
// larger or smaller than asked is not handed out.
TEST_F(KeptBlock, ShrunkBlocksGrowBackAndFarSizesTakeAFreshOne) {
  void* block = MemAllocKept(kPage, 0);
  ASSERT_NE(block, nullptr);
  void* shrunk = MemRealloc(block, kPage * 3 / 4);
  ASSERT_NE(shrunk, nullptr);
  MemFree(shrunk);
  ASSERT_EQ(alloc_seam::Kept(), shrunk);
  void* again = MemAllocKept(kPage, 0);
  ASSERT_NE(again, nullptr);
  std::memset(again, 1, kPage);  // all of it is there
  MemFree(again);
  ASSERT_NE(alloc_seam::Kept(), nullptr);
  void* small = MemAllocKept(kPage / 4, 0);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(alloc_seam::Kept(), nullptr) << "the kept block was given back, not handed out";
  MemFree(small);
}

// Other large blocks, the end of a job and blocks in use released early
// leave nothing kept.
TEST_F(KeptBlock, NothingIsKeptPastLargeBlocksOrARelease) {
  MemFree(MemAllocKept(kPage, 0));
  ASSERT_NE(alloc_seam::Kept(), nullptr);
  void* other = MemAlloc(size_t{3} << 20);
  EXPECT_EQ(alloc_seam::Kept(), nullptr);
  MemFree(other);
  EXPECT_EQ(alloc_seam::Kept(), nullptr) << "only page bitmaps' blocks are kept";

  MemFree(MemAllocKept(kPage, 0));
  ASSERT_NE(alloc_seam::Kept(), nullptr);
  MemReleaseKept();
  EXPECT_EQ(alloc_seam::Kept(), nullptr);

  void* inUse = MemAllocKept(kPage, 0);
  MemReleaseKept();
  MemFree(inUse);
  EXPECT_EQ(alloc_seam::Kept(), nullptr);
}

}  // namespace
