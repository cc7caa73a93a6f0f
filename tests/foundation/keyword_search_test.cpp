/*
 * Checks the search for a keyword in a byte range, from the front and from the back. Two helpers
 * turn the returned pointer into an offset, which is the position just past the keyword, or -1 for
 * null.
 */
#include "foundation/keyword_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/exact_bytes.h"

using namespace ZADADU;

namespace {

using Exact = zizi_test::ExactBytes;

long Forward(const char* keyword, const std::string& text) {
  Exact in(text);
  const uint8_t* p = FindKeywordForward(keyword, in.begin(), in.end());
  return p ? static_cast<long>(p - in.begin()) : -1;
}

long Backward(const char* keyword, const std::string& text) {
  Exact in(text);
  // The backward search takes the end of the range first and its beginning last.
  const uint8_t* p = FindKeywordBackward(keyword, in.end(), in.begin());
  return p ? static_cast<long>(p - in.begin()) : -1;
}

TEST(KeywordSearch, ForwardPassesCommentsAndStrings) {
  // A letter before the keyword does not matter, but one after it rules the match out, as the next
  // row shows.
  EXPECT_EQ(Forward("obj", "oobj "), 4);
  EXPECT_EQ(Forward("obj", "objx obj"), 8);
  EXPECT_EQ(Forward("obj", "% obj\n(obj) (a(obj)b) obj<<"), 25);
  EXPECT_EQ(Forward("obj", "(obj"), -1);  // an unterminated string hides the rest
  EXPECT_EQ(Forward("obj", "ob"), -1);
  EXPECT_EQ(Forward("", "x"), -1);
}

TEST(KeywordSearch, BackwardFindsTheNearest) {
  EXPECT_EQ(Backward("startxref", "startxref\n1 startxref\n99\n%%EOF"), 21);
  EXPECT_EQ(Backward("obj", "1 0 obj"), 7);
  EXPECT_EQ(Backward("obj", "objx"), -1);
  EXPECT_EQ(Backward("obj", "ob"), -1);
}

}  // namespace
