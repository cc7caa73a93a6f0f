/*
 * Makes large, repetitive deflated data one MiB at a time, so that the inflated form is never in
 * memory as a whole, plus short byte strings to build such data from.
 */
#include "support/filler_streams.h"

#include <algorithm>
#include <cstring>

#include "support/pdf_builder.h"

namespace zizi_test {

std::string DeflatedFiller(uint32_t mebibytes, const std::string& period, const std::string& head,
                           const std::string& tail) {
  constexpr size_t kMiB = size_t{1} << 20;
  const uint64_t total = uint64_t{mebibytes} * kMiB;
  // One row of the period and a period more, so that any phase is a copy.
  std::string repeated(kMiB + period.size(), '\0');
  for (size_t i = 0; i < repeated.size(); ++i) repeated[i] = period[i % period.size()];
  return DeflateRows(mebibytes, kMiB, [&](uint32_t y, uint8_t* o) {
    const uint64_t from = uint64_t{y} * kMiB;
    const uint64_t shift = head.size() % period.size();
    // Makes the period start right behind the head: with a period of 9 and a head of 2 the first
    // row starts at phase 7, so byte 2 is period[0]. The period must not be empty.
    const size_t phase = static_cast<size_t>((from + period.size() - shift) % period.size());
    std::memcpy(o, repeated.data() + phase, kMiB);
    for (size_t i = 0; from + i < head.size() && i < kMiB; ++i) o[i] = static_cast<uint8_t>(head[from + i]);
    for (size_t i = 0; i < tail.size(); ++i) {
      const uint64_t at = total - tail.size() + i;
      if (at >= from && at < from + kMiB) o[at - from] = static_cast<uint8_t>(tail[i]);
    }
  }, 9);
}

std::string LzwClearCodes() {
  // 256 in nine bits is 1 0000 0000: eight of them fill nine bytes.
  std::string out(9, '\0');
  for (uint32_t k = 0; k < 8; ++k) {
    // Code k has its one set bit at 9k, counted from the top of byte 0: 80 40 20 10 08 04 02 01
    // 00.
    const uint32_t bit = k * 9;
    out[bit / 8] = static_cast<char>(static_cast<uint8_t>(out[bit / 8]) | (0x80u >> (bit % 8)));
  }
  return out;
}

// The explicit length keeps the zero bytes, at which a C string would end.
std::string EmptyStoredBlock() { return std::string("\x00\x00\x00\xFF\xFF", 5); }

std::string ZlibHeader() { return std::string("\x78\x01", 2); }

}  // namespace zizi_test
