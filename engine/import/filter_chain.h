// Decoding a stream's filter chain on a FilterBuffer, for inline images and
// image data: the transport filters always, CCITT fax data into bits, and
// JPEG and JPEG 2000 data into pixels when asked.
#pragma once

#include <cstdint>

#include "foundation/result.h"
#include "import/decode_filters.h"

namespace ZADADU {

class FilterList;

// flags: 0x2 decode DCT (and JPX unless 0x4) into pixels; 0x80 only report
// the last entry's type (in status and currentType) and return -1; 0x100
// decode the filters ahead of the last only, leaving the data the last
// one reads (a JPEG to its end marker) with status its type. Each stage
// keeps no more than the next one reads, the last no more than the
// buffer's image rows. mark:
// decoded entries become type 0, and DCT data not owned yet is cut behind
// its end marker. Returns the input bytes the first decoder consumed, or a
// code. status is 0 when every entry was decoded, else the type it stopped at.
// ended (may be null): the first filter met its data's own end marker
// (end code, "~>", ">", stream end, a JPEG's end), not damage or their end.
EngineResult DecodeFilterChain(FilterBuffer& buffer, uint32_t flags, bool* ownsData, bool* ownsAux,
                               FilterList& list, bool mark, bool* ended = nullptr);

// Frees, when it goes, the blocks of a buffer that decoding made.
struct FilterBufferOwner {
  FilterBuffer& buffer;
  bool ownsData = false, ownsAux = false;
  ~FilterBufferOwner();
};

// The sample at index i of a row of samples of `bits` each, big-endian;
// 16-bit samples give their high byte.
uint32_t RowSample(const uint8_t* row, uint64_t i, uint32_t bits);

}  // namespace ZADADU
