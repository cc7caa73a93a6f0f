// Compression of a memory stream on the engine's workers while its owner
// goes on: the bytes are those of CStream::Compress, made by the same call
// on another thread, so a file is the same on any number of cores. Every
// CStream operation first waits for its stream's pending compression and
// takes the result (SettleDeferred), so callers see a compressed stream as
// if it had been compressed at once (GetCapacity, inline in the stream's
// header, excepted: it may show the old capacity until another call).
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/result.h"

namespace ZADADU {

class CStream;

// Hands the stream's bytes to a worker to be compressed as Compress (mode,
// shrink) does; without workers, or with too much already in flight, it
// compresses at once. `borrowed`: the buffer is the caller's (SetBuffer),
// who may reuse it when this returns; the work then reads a copy. Returns 0
// or the code of a compression done at once. A failure on the worker that a
// second try on the owner's thread repeats is the stream's sticky error.
EngineResult CompressLater(CStream& stream, int32_t mode, bool shrink, bool borrowed);

// Waits for the compression of the last large stream (a page bitmap's
// worth or more) that this thread handed to the workers, if it is still
// pending: a caller about to make another page's worth of memory then
// holds one page at a time, not two.
void SettleLastLargeDeferred();

namespace deferred_detail {
// A bit per group of streams with compression pending: one load decides
// for nearly every call that nothing is to be waited for.
extern std::atomic<uint64_t> pendingGroups;
inline uint64_t GroupOf(const CStream* s) noexcept {
  return uint64_t{1} << ((reinterpret_cast<uintptr_t>(s) * 0x9E3779B97F4A7C15ull) >> 58);
}
void Settle(CStream& stream);
}  // namespace deferred_detail

// Waits for the stream's pending compression, if any, and takes its result.
inline void SettleDeferred(CStream* stream) {
  if (deferred_detail::pendingGroups.load(std::memory_order_relaxed) & deferred_detail::GroupOf(stream))
    deferred_detail::Settle(*stream);
}

}  // namespace ZADADU
