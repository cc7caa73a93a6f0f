// File-name helpers over 8-bit and UTF-16 paths.
#pragma once

#include <cstdint>

namespace ZADADU {

// The text after the last '.', or null: when length is at most 2, when no
// '.' follows the first character, or when that '.' follows another '.',
// '/', ':' or '\'. Folder separators do not stop the search.
const char* FindFileExtA(const char* path, uint32_t length);
const char16_t* FindFileExtW(const char16_t* path, uint32_t length);

// The part after the last '/' or '\'; the whole text without one; null for null.
const char* FileNameFromPath(const char* path);

}  // namespace ZADADU
