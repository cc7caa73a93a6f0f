/*
 * Pins the numeric values of the foundation's codes at compile time, so that a changed category or
 * message number stops the build.
 */
#include "foundation/result.h"

// 113 is 0x71, so the code is -0x20000071, whose 32-bit pattern is 0xdfffff8f.
static_assert(ZADADU::kOutOfMemory == static_cast<int32_t>(0xdfffff8f));
static_assert(ZADADU::kCompressError == static_cast<int32_t>(0xdfffff8e));
static_assert(ZADADU::kReadError == static_cast<int32_t>(0xbfffff5e));
static_assert(ZADADU::kCannotOpenFile == static_cast<int32_t>(0xbfffff96));
static_assert(ZADADU::kTempFileError == static_cast<int32_t>(0xbffffef8));
static_assert(ZADADU::kDecompressError == static_cast<int32_t>(0xbfffff56));
static_assert(ZADADU::kNullString == static_cast<int32_t>(0xf7ffff6a));
static_assert(ZADADU::kWriteError == static_cast<int32_t>(0xbffffef7));
static_assert(ZADADU::kSwapWriteError == static_cast<int32_t>(0xfdfffef7));
