// The import's error codes: the file category unless said otherwise.
#pragma once

#include "foundation/result.h"

namespace ZADADU {

// Gives each import failure a name, so that code which raises an error and code which tests for it
// share one constant. MakeError joins a category to a number at compile time, and no two constants
// here share a number. The numbers don't run in order down the list, so compare a new one with the
// whole list before adding it.
constexpr EngineResult kImportShortBuffer = MakeError(kErrArgument, 149);
constexpr EngineResult kInvalidHeader = MakeError(kErrFile, 165);
constexpr EngineResult kNoStartXRef = MakeError(kErrFile, 166);
constexpr EngineResult kBadTrailer = MakeError(kErrFile, 167);
constexpr EngineResult kObjectNotFound = MakeError(kErrFile, 173);
constexpr EngineResult kOffsetMismatch = MakeError(kErrFile, 174);
constexpr EngineResult kUnsupportedEncryption = MakeError(kErrFile, 176);
constexpr EngineResult kBadXRef = MakeError(kErrFile, 182);
constexpr EngineResult kBadCatalog = MakeError(kErrFile, 183);
constexpr EngineResult kBadPageTree = MakeError(kErrFile, 184);
constexpr EngineResult kNoImportFile = MakeError(kErrFile, 187);
constexpr EngineResult kPageMissing = MakeError(kErrFile, 188);
constexpr EngineResult kNoBoundingBox = MakeError(kErrArgument, 154);
constexpr EngineResult kBadImage = MakeError(kErrFile, 146);
constexpr EngineResult kBadScale = MakeError(kErrFile, 189);
constexpr EngineResult kBadDictionary = MakeError(kErrFile, 190);
constexpr EngineResult kNoMediaBox = MakeError(kErrFile, 191);
constexpr EngineResult kBadReference = MakeError(kErrFile, 192);
constexpr EngineResult kBadObject = MakeError(kErrFile, 194);
constexpr EngineResult kBadStreamLength = MakeError(kErrFile, 195);
// This code and the next are in the state category, unlike the file errors around them.
constexpr EngineResult kImportAsPageNoPage = MakeError(kErrState, 200);
constexpr EngineResult kPageImported = MakeError(kErrState, 201);
constexpr EngineResult kBadFunction = MakeError(kErrFile, 291);
constexpr EngineResult kBadGStateFont = MakeError(kErrFile, 293);
// The argument category again, as for the short buffer and the missing bounding box above.
constexpr EngineResult kBadValue = MakeError(kErrArgument, 115);
constexpr EngineResult kBadColorSpaceValue = MakeError(kErrArgument, 153);
constexpr EngineResult kTooManyDeviceNColorants = MakeError(kErrFile, 364);

}  // namespace ZADADU
