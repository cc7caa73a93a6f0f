// Result codes the image subsystem returns.
#pragma once

#include "foundation/result.h"

namespace ZADADU {

constexpr EngineResult kImgInvalidValue = MakeError(kErrArgument, 115);
constexpr EngineResult kImgBufferTooShort = MakeError(kErrArgument, 149);
constexpr EngineResult kImgColorCount = MakeError(kErrArgument, 152);
constexpr EngineResult kImgColorSpaceRead = MakeError(kErrArgument, 153);
constexpr EngineResult kImgEnumUndefined = MakeError(kErrArgument, 234);
constexpr EngineResult kImgBadPage = MakeError(kErrArgument, 251);
constexpr EngineResult kImgUnsupportedDepth = MakeError(kErrArgument, 250);
constexpr EngineResult kImgUnknownError = MakeError(kErrFatal, 105);
constexpr EngineResult kImgCannotOpen = MakeError(kErrFile, 106);
constexpr EngineResult kImgUnsupportedFormat = MakeError(kErrFile, 145);
constexpr EngineResult kImgReadError = MakeError(kErrFile, 146);
constexpr EngineResult kImgUnsupportedFormat159 = MakeError(kErrFile, 159);
constexpr EngineResult kImgDecompressError = MakeError(kErrFile, 170);
constexpr EngineResult kImgBadColorSpace = MakeError(kErrState, 359);

// Largest pixel block the subsystem allocates, and the largest image it
// decodes; both keep every size computation far from 32-bit overflow.
constexpr uint64_t kMaxPixelBlockBytes = 0x7FFFFFFF;
constexpr uint64_t kMaxImagePixels = uint64_t{1} << 28;

}  // namespace ZADADU
