// The header of one DER element, checked against the readable bytes.
#pragma once

#include <cstdint>

namespace ZADADU {

struct DERHeader {
  uint8_t tag;
  int32_t headerSize;
  int32_t length;   // 0 for the indefinite form
  bool indefinite;  // constructed with the length byte 0x80
};

// False with the error word set (292 for a header or content past `end`).
bool ReadDERHeader(const uint8_t* p, const uint8_t* end, DERHeader* h, uint32_t function);

}  // namespace ZADADU
