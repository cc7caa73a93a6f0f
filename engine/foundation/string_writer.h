// The writers through which text holders put PDF strings into a file. The
// security handler implements them, so every string of an encrypted document
// is encrypted with the key of the object that holds it.
#pragma once

#include <cstdint>

#include "foundation/result.h"

namespace ZADADU {

class CStream;

class CStringWriter {
 public:
  virtual ~CStringWriter() = default;

  // Writes n bytes as one PDF literal string in parentheses, special bytes
  // escaped, encrypted for objectNumber when the output is encrypted; an
  // empty text is written as "()". Returns the stream's write result or a
  // negative code (the stream's error, out of memory).
  virtual EngineResult WriteEncryptedString(CStream& out, const uint8_t* bytes, uint32_t n,
                                            int32_t objectNumber) = 0;

  // The same for n UTF-16 units: the string content is FE FF followed by the
  // units in big-endian order.
  virtual EngineResult WriteEncryptedStringW(CStream& out, const char16_t* units, uint32_t n,
                                             int32_t objectNumber) = 0;
};

}  // namespace ZADADU
