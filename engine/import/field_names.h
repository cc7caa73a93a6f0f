// Readers of name values that the form-field importers share.
#pragma once

#include <cstdint>
#include <string>

namespace ZADADU {

// The letter behind the "/" of a name value, 0 when none stands there.
uint8_t NameLetter(const uint8_t* p, const uint8_t* end);

// The bytes of the name token at p with "#" escapes decoded; false when
// none stands there or it holds a NUL.
bool DecodeName(const uint8_t* p, const uint8_t* end, std::string& out, const uint8_t** behind);

// True when the name value at p is literal.
bool IsNameValue(const char* literal, const uint8_t* p, const uint8_t* end);

}  // namespace ZADADU
