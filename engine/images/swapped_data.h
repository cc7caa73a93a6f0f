// Page content and image data that may lie in the document's swap file:
// moved there once the bytes held in memory pass the file's threshold, and
// read back for each reader.
#pragma once

#include <cstdint>

#include "foundation/result.h"
#include "foundation/stream.h"

namespace ZADADU {

struct CSwapFile;

struct SwappedData {
  CSwapFile* file = nullptr;  // the document's; null: never swapped
  uint32_t offset = 0;
  uint32_t size = 0;      // bytes written out, or counted as held in memory
  bool out = false;       // the bytes lie in the file, not in memory
};

// With an enabled swap file: appends data to the file and empties it when
// the bytes held in memory would pass the threshold, else counts them as
// held in memory. A write the file does not take whole leaves the data in
// memory, uncounted, switches the file off and marks the failure for the
// document to tell (CSwapFile::failurePending). Returns 0.
EngineResult SwapOutData(CSwapFile* file, CStream& data, SwappedData& where);
// Appends the bytes moved out to into (an empty stream takes them as its
// buffer); the file position is kept. 0 or a negative code.
EngineResult ReadBackData(const SwappedData& where, CStream& into);
// Gives back the memory count of bytes still held in memory.
void ReleaseDataCount(SwappedData& where) noexcept;

}  // namespace ZADADU
