// XML-escaped UTF-8 for the metadata packet.
#pragma once

#include <cstdint>

#include "foundation/result.h"

namespace ZADADU {

// Each character below U+0020 becomes a space, in the output and at the
// same position of the caller's text (so the Info dictionary keeps equal to
// the packet); " & ' < > become entities; the rest is UTF-8. The new block
// (release with free()) is zero-terminated. Returns its length or
// kOutOfMemory; null or empty input gives 0 and no block.
EngineResult AnsiToXmlUtf8(char* bytes, uint32_t n, char** blockOut);
// The same from UTF-16: surrogate pairs joined; an unpaired surrogate,
// U+FFFE and U+FFFF (no XML characters) become U+FFFD in the output only.
EngineResult WideToXmlUtf8(char16_t* units, uint32_t n, char** blockOut);

}  // namespace ZADADU
