// CStream::FileAppend on a file that cannot grow: it counts bytes only once
// the system took them, and a write that fails part-way gives its bytes back.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include "foundation/stream.h"
#include "support/test_paths.h"

using namespace ZADADU;

namespace {

// The steps, run in a child process so that the size limit stays there;
// the exit status names the first step that went wrong (0: none).
int AppendUnderALimit(const std::string& folder) {
  CStream s;
  if (s.CreateTempFile(folder.c_str()) != 0) return 1;
  const std::string first(100, 'a'), second(100, 'b'), third(100, 'c');
  int64_t at = -1;
  if (s.FileAppend(first.data(), 100, at) != 0 || at != 0) return 2;
  // Reading moves the position: the next append still goes to the end.
  char back[100];
  if (!s.FileSeek(10) || s.FileRead(back, 10) != 10) return 3;

  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  if (getrlimit(RLIMIT_FSIZE, &saved) != 0) return 4;
  rlimit limited = saved;
  limited.rlim_cur = 150;  // half of the second append fits
  if (setrlimit(RLIMIT_FSIZE, &limited) != 0) return 5;
  at = -1;
  if (s.FileAppend(second.data(), 100, at) != kWriteError || at != -1) return 6;
  if (s.GetError() != kWriteError) return 7;
  if (s.FileSize() != 100) return 8;  // the 50 bytes that went are taken back
  if (setrlimit(RLIMIT_FSIZE, &saved) != 0) return 9;

  // Room again: the next append lands where the first ended.
  if (s.FileAppend(third.data(), 100, at) != 0 || at != 100) return 10;
  if (s.FileSize() != 200) return 11;
  if (!s.FileSeek(0) || s.FileRead(back, 100) != 100 || std::memcmp(back, first.data(), 100) != 0) return 12;
  if (s.FileRead(back, 100) != 100 || std::memcmp(back, third.data(), 100) != 0) return 13;
  return 0;
}

TEST(CStreamAppend, AFailedWriteCountsNothingAndGivesItsBytesBack) {
  const std::string folder = zizi_test::ScratchDir().string();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(AppendUnderALimit(folder));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the step that failed";
}

TEST(CStreamAppend, NothingWithoutAFile) {
  CStream memory(128);
  int64_t at = -1;
  EXPECT_EQ(memory.FileAppend("x", 1, at), kWriteError);
  EXPECT_EQ(at, -1);
}

}  // namespace
