// Result codes of the font code (32-bit words of -(category | number)).
#pragma once

#include "foundation/result.h"

namespace ZADADU {

constexpr EngineResult FontCode(uint32_t word) { return static_cast<EngineResult>(word); }

constexpr EngineResult kErrTrueTypeRead = FontCode(0xEFFFFF81);    // "Error reading TrueType font!"
constexpr EngineResult kErrNoCmap = FontCode(0xEFFFFF80);          // "CMAP table not found!"
constexpr EngineResult kErrNoLoca = FontCode(0xEFFFFF7F);          // "LOCA table not found!"
constexpr EngineResult kErrNoPost = FontCode(0xEFFFFF7E);          // "POST table not found!"
constexpr EngineResult kErrNoName = FontCode(0xEFFFFF7D);          // "Name table not found!"
constexpr EngineResult kErrNameTable = FontCode(0xEFFFFF7C);       // "Error reading name table!"
constexpr EngineResult kErrNoMaxp = FontCode(0xEFFFFF7A);          // "MAXP table not found!"
constexpr EngineResult kErrNoHead = FontCode(0xEFFFFF79);          // "HEAD table not found!"
constexpr EngineResult kErrNoHhea = FontCode(0xEFFFFF78);          // "HHEA table not found!"
constexpr EngineResult kErrNoGlyf = FontCode(0xEFFFFF77);          // "GLYF table not found!"
constexpr EngineResult kErrNoHmtx = FontCode(0xEFFFFF76);          // "HMTX table not found!"
constexpr EngineResult kErrBadHmtx = FontCode(0xEFFFFEAA);         // "Font contains an invalid hmtx table!"
constexpr EngineResult kErrNoSymbolEncoding = FontCode(0xEFFFFED8);
constexpr EngineResult kErrNotEmbeddable = FontCode(0xEFFFFEAC);  // "%s cannot be embedded due to licensing restrictions!"
constexpr EngineResult kErrProgramUnknown = FontCode(0xDFFFFF97);       // "Unknown error!"
constexpr EngineResult kErrInvalidEmbeddedFont = FontCode(0xDFFFFEBD);  // "Invalid embedded font file found!"
constexpr EngineResult kErrDamagedFont = FontCode(0xDFFFFE74);          // "File contains a damaged font!"
constexpr EngineResult kErrInconsistentWidths = FontCode(0xDFFFFE96);   // "Embedded font contains inconsistent glyph widths!"
constexpr EngineResult kErrEmbedRequired = FontCode(0xEFFFFEAB);   // embedding required, not allowed
constexpr EngineResult kErrTableShort = FontCode(0xF7FFFF32);      // "TrueType table is shorter than expected!"
constexpr EngineResult kErrCjkCodePage = FontCode(0xF7FFFF36);     // CJK font, code page unsupported
constexpr EngineResult kErrCjkEncoding = FontCode(0xF7FFFF33);     // CJK encoding not in the font
constexpr EngineResult kErrBufferShort = FontCode(0xF7FFFF6B);     // "Buffer length is shorter than expected!"
constexpr EngineResult kErrCodePageMode = FontCode(0xF7FFFF73);    // "Code page is not supported!"
constexpr EngineResult kErrNoDecoder = FontCode(0xF7FFFF16);
constexpr EngineResult kErrFontFileOpen = FontCode(0xBFFFFF96);    // "Cannot open file!"
constexpr EngineResult kErrUnknownFontFormat = FontCode(0xDFFFFEDA);
constexpr EngineResult kErrBadFontDict = FontCode(0xBFFFFEDB);     // "Error reading font dictionary!"

static_assert(kErrTrueTypeRead == MakeError(kErrFont, 127));
static_assert(kOutOfMemory == FontCode(0xDFFFFF8F));
static_assert(kErrDamagedFont == MakeError(kErrFatal, 396) && kErrInconsistentWidths == MakeError(kErrFatal, 362));

}  // namespace ZADADU
