// The check every written file passes in the tests: objects follow each
// other across white space alone, so a NUL written after "endobj" fails it.
#include <gtest/gtest.h>

#include <string>

#include "support/pdf_builder.h"
#include "support/pdf_check.h"

TEST(StrayBytes, ANulAfterEndobjIsFound) {
  const std::string sound = zizi_test::SimpleDocument(1).Build();
  EXPECT_EQ(zizi_test::StrayBytesBetweenObjects(sound), "");
  // The line end after the second object's "endobj" becomes a NUL: the
  // offsets stay right, and qpdf alone would take the NUL for white space.
  std::string damaged = sound;
  const size_t second = damaged.find("endobj", damaged.find("endobj") + 1);
  ASSERT_NE(second, std::string::npos);
  damaged[second + 6] = '\0';
  EXPECT_NE(zizi_test::StrayBytesBetweenObjects(damaged).find("stray byte 0x0"), std::string::npos);
  if (!zizi_test::HaveTool("qpdf")) GTEST_SKIP() << "qpdf missing";
  EXPECT_NE(zizi_test::QpdfCheckBytes(damaged).status, 0);
}
