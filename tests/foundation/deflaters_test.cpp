#include "foundation/deflaters.h"

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace ZADADU;

namespace {

// With every compressor there may be in use, a thread that asks for one of
// another level waits; the one given back then makes room for it.
TEST(Deflaters, AFewAtMostLiveAndAWaitingThreadGetsTheRoomOfOneReturned) {
  Deflaters& all = Deflaters::Shared();
  std::vector<libdeflate_compressor*> held;
  for (size_t i = 0; i < Deflaters::kAtMost; ++i) {
    held.push_back(all.Take(9));
    ASSERT_NE(held.back(), nullptr);
  }
  std::atomic<libdeflate_compressor*> got{nullptr};
  std::thread waiter([&] { got = all.Take(6); });
  // A fault shows as a compressor made at once; a slow machine only makes
  // this check weaker, never false.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(got.load(), nullptr) << "a compressor past the bound was made";
  all.Return(9, held.back());
  held.pop_back();
  waiter.join();
  ASSERT_NE(got.load(), nullptr);
  // It works: a level-6 compressor of its own.
  const char text[] = "the same words, the same words, the same words";
  uint8_t out[256];
  EXPECT_GT(libdeflate_deflate_compress(got.load(), text, sizeof text, out, sizeof out), 0u);
  all.Return(6, got.load());
  for (libdeflate_compressor* c : held) all.Return(9, c);
}

}  // namespace
