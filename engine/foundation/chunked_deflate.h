// One zlib stream made of pieces deflated side by side: a large stream
// compresses on every core, to the same bytes on any number of them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ZADADU {

class CWorkerPool;

// Streams from this size on are compressed in pieces.
constexpr size_t kChunkedFrom = size_t{4} << 20;
// The size of a piece: boundaries fall at fixed positions of the input,
// never by the number of threads.
constexpr size_t kChunkBytes = size_t{1} << 20;

// Deflates data at the level (0-9) as one zlib stream: each piece on its
// own, all but the last ending in an empty stored block (as a sync flush
// ends) so that they join. The pieces run on the pool's workers and on
// this thread. Returns the size written to *out (a block of *capacity
// bytes from MemAlloc, the caller's), 0 on failure.
size_t ChunkedZlibCompress(CWorkerPool& pool, int level, const uint8_t* data, size_t size, uint8_t** out,
                           size_t* capacity);

}  // namespace ZADADU
