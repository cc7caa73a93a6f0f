/*
 * Follows one ByteString through setting, an empty set, a failed allocation and Free, checking
 * what survives each step.
 */
#include "fonts/byte_string.h"

#include <gtest/gtest.h>

#include "foundation/alloc.h"

namespace ZADADU {
namespace {

TEST(ByteString, SetKeepsFlagsAndFreeKeepsTheLength) {
  ByteString s;
  EXPECT_EQ(s.Text(), nullptr);
  s.SetFlags(0xA);
  ASSERT_EQ(s.Set("2Arial", 6), 0);
  EXPECT_STREQ(s.Text(), "2Arial");
  EXPECT_EQ(s.Length(), 6u);
  EXPECT_EQ(s.Flags(), 0xAu);
  ASSERT_EQ(s.Set("x", 0), 0);  // empty: unchanged
  EXPECT_STREQ(s.Text(), "2Arial");
  // Makes the next allocation fail; the old text must outlive the failed Set.
  alloc_seam::FailAfter(0);
  EXPECT_EQ(s.Set("abc", 3), kOutOfMemory);
  alloc_seam::Reset();
  EXPECT_STREQ(s.Text(), "2Arial");
  s.Free();
  EXPECT_EQ(s.Text(), nullptr);
  EXPECT_EQ(s.Length(), 6u);
}

}  // namespace
}  // namespace ZADADU
