// Searching raw PDF text for a keyword that stands as a token of its own.
#pragma once

#include <cstdint>

namespace ZADADU {

// The position after the first occurrence in [start, end) that a token end
// (or `end`) follows; % comments and strings in parentheses are passed over
// without searching inside them. Null when there is none.
const uint8_t* FindKeywordForward(const char* keyword, const uint8_t* start, const uint8_t* end);
// From `from` back to start: the position after the nearest occurrence
// that a token end (or `from`) follows. Null when there is none.
const uint8_t* FindKeywordBackward(const char* keyword, const uint8_t* from, const uint8_t* start);

}  // namespace ZADADU
