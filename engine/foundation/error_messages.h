// The message tables behind every error code the engine reports.
#pragma once

#include <cstdint>

namespace ZADADU {

// The stored format of a message ("%s: " followed by the text), or null
// when the number has no message. Table 1 holds the numbers 100 to 399,
// table 2 the numbers 1100 to 1131.
const char* MessageFormat(int32_t number) noexcept;

// The message index the error callback receives: the number less 1100 in
// table 2, otherwise the number less 100.
int32_t MessageIndex(int32_t number) noexcept;

// The text of the message without its "%s: " prefix, placeholders unfilled;
// null for numbers outside table 1 or without a message.
const char* MessageTextTable1(int32_t number) noexcept;

}  // namespace ZADADU
