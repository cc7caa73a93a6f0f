// Records and helpers of the document-level dictionaries: viewer
// preferences and page labels of the catalog, and the /Filter and
// /DecodeParms entries and number arrays that stream writers share.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/dual_string.h"
#include "foundation/obj_list.h"
#include "foundation/result.h"
#include "foundation/stream.h"
#include "foundation/value_array.h"
#include "output/dest_record.h"
#include "output/object_id.h"

namespace ZADADU {

class CStream;
class CStringWriter;
class CPage;
class CSecurityHandler;
struct RawObject;

// Bits of ViewerPreferences::prefs.
enum ViewerPrefBit : uint32_t {
  kVpHideToolbar = 1u << 0,
  kVpHideMenubar = 1u << 1,
  kVpHideWindowUI = 1u << 2,
  kVpFitWindow = 1u << 3,
  kVpCenterWindow = 1u << 4,
  kVpDisplayDocTitle = 1u << 5,
  kVpNonFullScreenPageMode = 1u << 6,
  kVpDirection = 1u << 7,
  kVpViewArea = 1u << 8,
  kVpViewClip = 1u << 9,
  kVpPrintArea = 1u << 10,
  kVpPrintClip = 1u << 11,
};

// Bits of ViewerPreferences::values.
enum ViewerValueBit : uint32_t {
  kVvUseNone = 1u << 0,
  kVvUseOutlines = 1u << 1,
  kVvUseThumbs = 1u << 2,
  kVvL2R = 1u << 3,  // clear: R2L
  kVvArtBox = 1u << 5,
  kVvBleedBox = 1u << 6,
  kVvCropBox = 1u << 7,
  kVvMediaBox = 1u << 8,
  kVvTrimBox = 1u << 9,
  kVvUseOC = 1u << 10,
};

struct ViewerPreferences {
  int32_t duplex = 0;  // 0 none, 1 Simplex, 2 DuplexFlipShortEdge, 3 DuplexFlipLongEdge
  uint32_t prefs = 0;
  int32_t numCopies = -1;          // written when 1..5
  int32_t pickTrayByPDFSize = -1;  // -1 unset
  CValueArray<int32_t> printPageRange{8};
  int32_t printScaling = 0;  // 1 = None
  uint32_t values = 0;

  // The catalog's "/ViewerPreferences<<...>>", or nothing when no entry
  // would be written. Returns the stream's error state.
  EngineResult Write(CStream& stream) const;
  void Clear() noexcept;
};

// One page-label range: from the page index startPage on.
constexpr int32_t kPageLabelNoNumbers = 5;  // a range without /S: prefixes only
struct PageLabel {
  int32_t firstNumber = -1;  // /St; -1 none
  int32_t startPage = 0;
  int32_t style = 0;  // 1 R, 2 r, 3 A, 4 a, 5 no numbers (imported), other D
  DualString prefix;
};

// One piece of an object kept as stored PDF syntax (an object of an
// imported file). Chunks are written in list order.
struct ImportedDataChunk {
  enum Kind : int32_t {
    kReference = 0,      // "N 0 R" of target
    kPageReference = 1,  // the page at target's page index
    kTokens = 2,         // PDF tokens, blanks compacted
    kTokensBlank = 3,    // bytes and one blank
    kString = 4,         // one string, encrypted for the object written
    kStreamData = 5,     // the stream data; ends the object
    kVerbatim = 6,
    kDestination = 7,    // dest: "[page" and its fit values
  };
  ImportedDataChunk() noexcept = default;
  ~ImportedDataChunk();
  ImportedDataChunk(const ImportedDataChunk&) = delete;
  ImportedDataChunk& operator=(const ImportedDataChunk&) = delete;

  // Copies n bytes (NUL-terminated). 0 or kOutOfMemory.
  EngineResult SetData(const void* bytes, uint32_t n);
  // Writes the chunk of the object number; pages are the document's pages
  // in page order. *afterReference tells whether the chunk written before
  // was a reference. Returns the stream's error state or a code.
  EngineResult Write(CStream& out, CSecurityHandler& security, int32_t objectNumber, CPage* const* pages,
                     int32_t pageCount, uint8_t* afterReference);

  RawObject* target = nullptr;  // kind 0: the object referred to; kind 1: holds the page index
  std::unique_ptr<DestRecord> dest;  // kind 7
  uint32_t sourceNumber = 0;    // kind 0: the object's number in the import file until it is imported
  int32_t kind = kTokensBlank;
  // Kind 5: -1 the bytes as read; else written at this compression level
  // (0 none) with nothing appended.
  int32_t compression = -1;
  uint8_t* data = nullptr;  // MemAlloc'd
  int32_t length = 0;
};

// An object kept as stored PDF syntax. Its identity word comes first, so
// the page fields that hold the ObjectId of a stored object (box colour
// information, transition) lead back to it.
struct RawObject {
  ObjectId id;
  int32_t pageIndex = -1;  // for the target of a page reference: never numbered nor written
  CObjList<ImportedDataChunk> chunks{8};

  static RawObject* FromId(ObjectId* id) noexcept { return reinterpret_cast<RawObject*>(id); }
  // Numbers the object (unless skipSelf) and then, depth first in chunk
  // order, every stored object it refers to: the order of WriteRawObject.
  int32_t AssignNumbers(int32_t next, bool mark, bool assign, bool skipSelf);
};

// Drops blanks that no reader needs between PDF tokens: a run of blanks
// (bytes up to 0x20, and comments) becomes one space before a token that
// would otherwise run into the previous one, and nothing elsewhere.
// Returns the new length.
int32_t CompactTokens(uint8_t* bytes, int32_t n);

// The globals of JBIG2 images: a stream object of the document that the
// images naming it share; its data is decoded.
struct JBIG2Globals {
  ObjectId id;
  CStream data{256};
};

// Parameters of one decode filter.
struct FilterParams {
  enum Kind : int32_t { kPredictor = 0, kCCITT = 1, kDCT = 2, kJBIG2 = 3 };
  int32_t kind = kPredictor;
  // Predictor.
  int32_t bitsPerComponent = 8, colors = 1, columns = 1, earlyChange = 1, predictor = 1;
  // CCITT (columns is shared).
  uint8_t blackIs1 = 0, encodedByteAlign = 0, endOfBlock = 1, endOfLine = 0;
  int32_t damagedRowsBeforeError = 0, k = 0, rows = 0;
  // DCT.
  int32_t colorTransform = 0;
  // JBIG2: the globals stream; null none.
  JBIG2Globals* jbig2Globals = nullptr;
};

// Filter kinds: 0 none, 1 ASCII85, 2 ASCIIHex, 3 CCITTFax, 4 DCT, 5 Flate,
// 6 JBIG2, 7 JPX, 8 LZW, 9 RunLength.
struct FilterEntry {
  int32_t kind;
  const FilterParams* params;  // null: none
};

// "/Filter" and "/DecodeParms" of a stream dictionary. Returns the stream's
// error state, or 105 for JBIG2 parameters without their globals stream.
EngineResult WriteFilterEntries(const FilterEntry* entries, int32_t count, CStream& stream);

// The key (which includes its "["), the numbers with "%f", "]"; nothing for
// a null array. The IfAny form also writes nothing for an empty array.
EngineResult WriteFloatArray(const char* key, uint32_t keyLength, const CValueArray<float>* array,
                             CStream& stream);
EngineResult WriteFloatArrayIfAny(const char* key, uint32_t keyLength, const CValueArray<float>* array,
                                  CStream& stream);

// The key, then the text as a string of object number: 8-bit text
// (converted to PDFDocEncoding when convert is set) or else UTF-16 text;
// nothing when both are null.
EngineResult WriteStringEntry(const char* key, uint32_t keyLength, bool convert, const char* text8,
                              const char16_t* text16, uint32_t length, CStream& stream,
                              CStringWriter& strings, int32_t number);

}  // namespace ZADADU
