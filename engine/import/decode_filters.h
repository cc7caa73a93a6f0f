// The stream decoders of imported files: ASCII85, ASCIIHex, Flate, LZW,
// RunLength and the TIFF and PNG predictors, each working on a FilterBuffer.
// Every output block is a malloc block that grows geometrically and never
// beyond kMaxDecodedSize, so a small hostile stream cannot exhaust memory.
#pragma once

#include <cstdint>

#include "foundation/result.h"

namespace ZADADU {

struct FilterParams;

// The most bytes one stream may decode to.
constexpr uint32_t kMaxDecodedSize = 256u << 20;

// Test seam: a lower cap for this thread, so that tests of whole files
// reach it without decoding 256 MiB; 0 restores kMaxDecodedSize.
namespace decode_limit_seam {
void Set(uint32_t limit) noexcept;
}  // namespace decode_limit_seam

constexpr EngineResult kStreamTooShort = MakeError(kErrFile, 169);
constexpr EngineResult kInvalidStreamValues = MakeError(kErrFile, 172);
constexpr EngineResult kUnsupportedFilter = MakeError(kErrFile, 168);

// Filter types; a filter list entry of type 0 has been decoded already.
enum FilterType : int32_t {
  kFilterDecoded = 0,
  kFilterASCII85 = 1,
  kFilterASCIIHex = 2,
  kFilterCCITTFax = 3,
  kFilterDCT = 4,
  kFilterFlate = 5,
  kFilterJBIG2 = 6,
  kFilterJPX = 7,
  kFilterLZW = 8,
  kFilterRunLength = 9,
};

// The record the decoders work on. data is a malloc block; whether the
// caller owns it is passed beside the record.
struct FilterBuffer {
  uint8_t* data = nullptr;
  int32_t length = 0;
  int32_t status = 0;       // 0: all decoded; else the first type left
  int32_t currentType = 0;
  const uint8_t* jbig2Globals = nullptr;
  int32_t jbig2Length = 0;
  int32_t bitsPerComponent = 8;
  int32_t colorKind = 0;    // 0 RGB, 1 CMYK, 2 gray, 8 indexed
  int32_t inverted = 0;     // set by the CCITT decoder
  uint8_t* aux = nullptr;   // colour table (malloc block)
  int32_t auxSize = 0;      // entries
  int32_t width = 0, height = 0, components = 0;
};

// How much of a stream's output an image takes. With cut 0 a decoder
// decodes everything up to kMaxDecodedSize (kDecompressError past it).
struct RowsBound {
  uint64_t cut = 0;          // bytes kept: the rows (with a tag byte each under a PNG predictor)
  uint64_t need = 0;         // fewer bytes than this cannot fill the rows
  bool findEnd = false;      // decode on past the cut, keeping nothing, to learn consumed
  bool shortOfRows = false;  // out: the stream cannot fill the rows; the data are left unchanged
  bool full = false;         // out: the output reached cut (the data may hold more)
  bool ended = false;        // out: the data's own end (end code, "~>", stream end) or damage was met
  bool marked = false;       // out: the data's own end marker was met, not damage
  uint64_t made = 0;         // out: bytes decoded into the block (no more than cut)
};

// Each decoder replaces data and length by the decoded block (freeing the
// input when freeInput is set) and returns the decoded length or a code
// (kDecompressError when the output would pass kMaxDecodedSize). consumed
// (may be null) receives the input bytes used. The Rows forms keep no more
// than rows.cut bytes; they stop, and set shortOfRows, as soon as what is
// out plus the most the input left can decode to falls short of rows.need,
// so that a stream claiming more than it holds costs what it holds.
EngineResult ASCII85Decode(FilterBuffer& buffer, uint32_t length, bool freeInput, uint32_t* consumed);
EngineResult ASCII85DecodeRows(FilterBuffer& buffer, uint32_t length, bool freeInput, uint32_t* consumed,
                               RowsBound& rows);
EngineResult ASCIIHexDecode(FilterBuffer& buffer, uint32_t length, bool freeInput, uint32_t* consumed);
EngineResult ASCIIHexDecodeRows(FilterBuffer& buffer, uint32_t length, bool freeInput, uint32_t* consumed,
                                RowsBound& rows);
// expected: a first guess of the output size (0: from the input length);
// limit: an output size allowed beyond kMaxDecodedSize (a declared size);
// enough: when not 0, inflating stops once that many bytes are out (the
// rows of an image; what a stream holds beyond them is not read).
// Damaged or cut data give what inflated before the damage; complete (may
// be null) tells whether the stream's own end was met.
EngineResult FlateDecode(FilterBuffer& buffer, uint32_t length, bool freeInput, uint32_t* consumed,
                         uint32_t expected = 0, uint32_t limit = 0, uint32_t enough = 0, bool* complete = nullptr);
// With findEnd a Flate stream is inflated to its end whatever the rows
// (never more than the general cap past them) to tell the bytes it takes.
EngineResult FlateDecodeRows(FilterBuffer& buffer, uint32_t length, bool freeInput, uint32_t* consumed,
                             RowsBound& rows);
EngineResult LZWDecode(FilterBuffer& buffer, uint32_t length, int32_t earlyChange, bool freeInput,
                       uint32_t* consumed);
EngineResult LZWDecodeRows(FilterBuffer& buffer, uint32_t length, int32_t earlyChange, bool freeInput,
                           uint32_t* consumed, RowsBound& rows);
EngineResult RunLengthDecode(FilterBuffer& buffer, uint32_t length, bool freeInput, uint32_t* consumed);
EngineResult RunLengthDecodeRows(FilterBuffer& buffer, uint32_t length, bool freeInput, uint32_t* consumed,
                                 RowsBound& rows);

// Undoes a TIFF (2, at 1, 2, 4, 8 and 16 bits) or PNG (10-15) predictor in
// place; 1 changes nothing. Returns the new length, kDecompressError for an
// unsupported predictor or bit depth, kInvalidStreamValues for a PNG row
// tag above 4.
EngineResult UndoPredictor(uint8_t* data, uint32_t length, int32_t predictor, int32_t bitsPerComponent,
                           int32_t colors, int32_t columns);
uint8_t PaethPredictor(uint8_t left, uint8_t above, uint8_t upperLeft) noexcept;
// The predictor params name (none for null or parameters of another kind)
// undone over buffer's data; buffer's length follows.
EngineResult ApplyPredictor(FilterBuffer& buffer, const FilterParams* params);

}  // namespace ZADADU
