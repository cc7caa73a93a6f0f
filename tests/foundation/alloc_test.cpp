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
  void* first = MemAllocKept(kPage);
  ASSERT_NE(first, nullptr);
  std::memset(first, 0xAB, kPage);
  MemFree(first);
  EXPECT_EQ(alloc_seam::Kept(), first);
  void* second = MemAllocKept(kPage - 4096);
  EXPECT_EQ(second, first);
  EXPECT_EQ(alloc_seam::Kept(), nullptr);
  MemFree(second);
}

// A block shrunk while it was in use grows back for the next page; one far
// larger or smaller than asked is not handed out.
TEST_F(KeptBlock, ShrunkBlocksGrowBackAndFarSizesTakeAFreshOne) {
  void* block = MemAllocKept(kPage);
  ASSERT_NE(block, nullptr);
  void* shrunk = MemRealloc(block, kPage * 3 / 4);
  ASSERT_NE(shrunk, nullptr);
  MemFree(shrunk);
  ASSERT_EQ(alloc_seam::Kept(), shrunk);
  void* again = MemAllocKept(kPage);
  ASSERT_NE(again, nullptr);
  std::memset(again, 1, kPage);  // all of it is there
  MemFree(again);
  ASSERT_NE(alloc_seam::Kept(), nullptr);
  void* small = MemAllocKept(kPage / 4);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(alloc_seam::Kept(), nullptr) << "the kept block was given back, not handed out";
  MemFree(small);
}

// Other large blocks, the end of a job and blocks in use released early
// leave nothing kept.
TEST_F(KeptBlock, NothingIsKeptPastLargeBlocksOrARelease) {
  MemFree(MemAllocKept(kPage));
  ASSERT_NE(alloc_seam::Kept(), nullptr);
  void* other = MemAlloc(size_t{3} << 20);
  EXPECT_EQ(alloc_seam::Kept(), nullptr);
  MemFree(other);
  EXPECT_EQ(alloc_seam::Kept(), nullptr) << "only page bitmaps' blocks are kept";

  MemFree(MemAllocKept(kPage));
  ASSERT_NE(alloc_seam::Kept(), nullptr);
  MemReleaseKept();
  EXPECT_EQ(alloc_seam::Kept(), nullptr);

  void* inUse = MemAllocKept(kPage);
  MemReleaseKept();
  MemFree(inUse);
  EXPECT_EQ(alloc_seam::Kept(), nullptr);
}

}  // namespace
