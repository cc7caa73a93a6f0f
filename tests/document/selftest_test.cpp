// The self test prints correct digests and the type sizes.
#include <gtest/gtest.h>

#include <string>

#include "kestrova.h"

namespace {

// Captures standard output while pdfSelfTest runs, then compares the printed text. The capture
// ends before the first check that follows it, so failure messages still reach the console.
TEST(SelfTestTest, DigestsAndSizesAreOk) {
  PPDF pdf = pdfNewPDF();
  ASSERT_NE(pdf, nullptr);
  testing::internal::CaptureStdout();
  const int32_t result = pdfSelfTest(pdf);
  const std::string out = testing::internal::GetCapturedStdout();
  pdfDeletePDF(pdf);
  EXPECT_EQ(result, 1);
  EXPECT_NE(out.find("   MD5: 7CF50C2EA4CCFA412A9E142E79EE8E50 ok\n"), std::string::npos) << out;
  EXPECT_NE(out.find("SHA256: 0C47DF254E4DACAABAF61A8461B5DD07472CE16EF9373CD4C7D259C05AEC3F26 ok\n"),
            std::string::npos)
      << out;
  for (const char* line : {"sizeof char: 1 ok\n", "sizeof SI16: 2 ok\n", "sizeof UI32: 4 ok\n",
                           "sizeof UI64: 8 ok\n", "sizeof double: 8 ok\n", "Big Endian: 0 ok\n",
                           "long check: Byte 1: 1 Byte 2: 2 Byte 3: 3 Byte 4: 4\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line;
  // The searches above cover only the lines they name; this one fails if any other line reports a
  // mismatch.
  EXPECT_EQ(out.find("wrong"), std::string::npos) << out;
}

}  // namespace
