/*
 * Checks the generator of resource names and font subset tags. Thousands of draws from one source
 * must have the right form and not repeat, and sources with equal seeds must give equal sequences.
 * The last test covers the variant that returns the name in a heap block, including its behaviour
 * when memory runs out.
 */
#include "foundation/resource_name_source.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "support/alloc_failure.h"

using namespace ZADADU;

namespace {

bool IsNameLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) && c != 'V'; }

TEST(ResourceNameSource, NamesHaveTheirFormAndNeverRepeat) {
  ResourceNameSource names(7);
  std::set<std::string> seen;
  for (int i = 0; i < 5000; ++i) {
    // A slash, two prefix letters, eight drawn letters and the terminating zero. Longer prefixes
    // are cut, so "Font" gives "/Fo".
    char name[12];
    ASSERT_EQ(names.FillName(i % 2 ? "Font" : "IM", name), 0);
    ASSERT_EQ(std::strlen(name), 11u);
    EXPECT_EQ(std::string(name, 3), i % 2 ? "/Fo" : "/IM");
    for (int k = 3; k < 11; ++k) ASSERT_TRUE(IsNameLetter(name[k])) << name;
    // The set refuses a value it already holds, so a false second means a repeat.
    ASSERT_TRUE(seen.insert(name).second) << name << " handed out twice";
  }
  std::set<std::string> tags;
  for (int i = 0; i < 5000; ++i) {
    std::string tag;
    ASSERT_EQ(names.MakeSubsetTag(tag), 0);
    ASSERT_EQ(tag.size(), 7u);
    EXPECT_EQ(tag[6], '+');
    for (int k = 0; k < 6; ++k) ASSERT_TRUE(std::isupper(static_cast<unsigned char>(tag[k])) && tag[k] != 'V') << tag;
    ASSERT_TRUE(tags.insert(tag).second) << tag << " handed out twice";
  }
}

// The seed alone decides the sequence, so that files written with the
// random source fixed compare byte for byte; another document's draws in
// between change nothing.
TEST(ResourceNameSource, SequenceDependsOnTheSeedAlone) {
  ResourceNameSource first(42), second(42), other(43);
  for (int i = 0; i < 50; ++i) {
    char a[12], b[12], c[12];
    ASSERT_EQ(first.FillName("FT", a), 0);
    ASSERT_EQ(other.FillName("FT", c), 0);
    ASSERT_EQ(second.FillName("FT", b), 0);
    // Equal although the source with the other seed drew in between.
    EXPECT_STREQ(a, b);
    EXPECT_STRNE(a, c);
  }
}

TEST(ResourceNameSource, MakeNameReplacesTheBlockAndReportsNoMemory) {
  ResourceNameSource names(1);
  // Must start as null, because the call frees the block it finds here before storing the new one.
  char* heap = nullptr;
  ASSERT_EQ(names.MakeName("IM", &heap), 0);
  EXPECT_EQ(std::string(heap, 3), "/IM");
  ASSERT_EQ(names.MakeName("CS", &heap), 0);  // frees the previous one
  EXPECT_EQ(std::string(heap, 3), "/CS");
  {
    zizi_test::FailAllocations fail;
    EXPECT_EQ(names.MakeName("CS", &heap), kOutOfMemory);
  }
  // The old block is gone even when the new one cannot be made, and the pointer is cleared, so
  // there is nothing left to free.
  EXPECT_EQ(heap, nullptr);
}

}  // namespace
