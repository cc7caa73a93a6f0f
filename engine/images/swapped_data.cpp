#include "images/swapped_data.h"

#include "foundation/alloc.h"
#include "foundation/result.h"
#include "output/swap_file.h"

namespace ZADADU {

EngineResult SwapOutData(CSwapFile* file, CStream& data, SwappedData& where) {
  if (file == nullptr || !file->enabled || where.out) return 0;
  const int64_t size = data.GetSize();
  if (size <= 0) return 0;
  // The bytes are recorded once they are counted or written: a failed
  // write leaves nothing for ReleaseDataCount to take back.
  if (int64_t{file->memUsed} + size <= file->threshold) {
    file->memUsed += static_cast<int32_t>(size);
    where.file = file, where.size = static_cast<uint32_t>(size);
    return 0;
  }
  // Appended at the end, wherever a read left the position, and counted
  // only once flushed: a full disk shows at once, never later under
  // another page's bytes.
  int64_t at = -1;
  if (size > INT32_MAX ||
      file->stream.FileAppend(data.GetPointerAt(0), static_cast<uint32_t>(size), at) < 0 ||
      at > INT32_MAX - size) {
    file->enabled = 0;
    file->failurePending = true;
    return 0;
  }
  where.file = file, where.size = static_cast<uint32_t>(size);
  where.offset = static_cast<uint32_t>(at);
  where.out = true;
  data.Close();
  return 0;
}

EngineResult ReadBackData(const SwappedData& where, CStream& into) {
  if (!where.out || where.size == 0) return 0;
  if (where.file == nullptr) return kReadError;
  // Writes seek to the end themselves: the position is left where it is.
  CStream& swap = where.file->stream;
  auto* block = static_cast<uint8_t*>(MemAlloc(where.size));
  if (block == nullptr) return kOutOfMemory;
  const bool read =
      swap.FileSeek(where.offset) && swap.FileRead(block, where.size) == static_cast<int32_t>(where.size);
  if (!read) {
    MemFree(block);
    return kReadError;
  }
  if (into.GetSize() == 0 && into.IsMemory()) {
    into.AdoptBuffer(&block, where.size);
    return 0;
  }
  const int32_t written = into.Write(block, where.size);
  MemFree(block);
  return written == static_cast<int32_t>(where.size) ? 0 : kOutOfMemory;
}

void ReleaseDataCount(SwappedData& where) noexcept {
  if (where.file != nullptr && !where.out) where.file->memUsed -= static_cast<int32_t>(where.size);
  where.size = 0;
}

}  // namespace ZADADU
