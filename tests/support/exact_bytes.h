// Text copied into a heap block of exactly its size, so that AddressSanitizer
// reports any read at or past the end of a scanned range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zizi_test {

struct ExactBytes {
  explicit ExactBytes(const std::string& s) : data(s.begin(), s.end()) {}
  const uint8_t* begin() const { return data.data(); }
  const uint8_t* end() const { return data.data() + data.size(); }
  size_t At(const uint8_t* p) const { return static_cast<size_t>(p - begin()); }
  std::vector<uint8_t> data;
};

}  // namespace zizi_test
