// Reading swapped page content back when the swap file lost bytes: a read
// error, never "out of memory", and the page stays swapped out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "output/page.h"
#include "output/swap_file.h"
#include "support/test_paths.h"

using namespace ZADADU;

namespace {

TEST(SwapReadCheck, ShortReadOfTheSwapFileIsAReadError) {
  CSwapFile swap;
  ASSERT_EQ(swap.stream.CreateTempFile(zizi_test::ScratchDir().c_str()), 0);
  swap.enabled = 1;
  swap.threshold = 4;
  CPage page;
  page.swapFile = &swap;
  const std::string data = "0 0 m 100 100 l S\n";
  page.content.Write(data.data(), static_cast<uint32_t>(data.size()));
  ASSERT_EQ(page.SwapOut(), 0);
  ASSERT_TRUE(page.swapped.out);

  // Half of the bytes vanish from the swap file.
  FILE* file = swap.stream.GetFile();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fflush(file), 0);
  ASSERT_EQ(ftruncate(fileno(file), static_cast<off_t>(data.size() / 2)), 0);

  EXPECT_EQ(page.CloseContent(), MakeError(kErrFile, 162));
  EXPECT_TRUE(page.swapped.out);
  EXPECT_EQ(page.content.GetSize(), 0);
}

}  // namespace
