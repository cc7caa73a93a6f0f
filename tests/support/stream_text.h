// The bytes a memory stream holds, as text to compare.
#pragma once

#include <string>

#include "foundation/stream.h"

namespace zizi_test {

inline std::string StreamText(ZADADU::CStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.GetPointerAt(0)), stream.GetBufferSize());
}

}  // namespace zizi_test
