#include "images/swapped_data.h"

#include "foundation/alloc.h"
#include "images/image_errors.h"
#include "output/swap_file.h"

namespace ZADADU {

namespace {

constexpr EngineResult kSwapReadError = MakeError(kErrFile, 162);

}  // namespace

EngineResult SwapOutData(CSwapFile* file, CStream& data, SwappedData& where) {
  if (file == nullptr || !file->enabled || where.out) return 0;
  const int64_t size = data.GetSize();
  if (size <= 0) return 0;
  if (size > INT32_MAX) return kImgSwapWriteError;
  const uint32_t n = static_cast<uint32_t>(size);
  // The bytes are recorded once they are counted or written: a failed
  // write leaves nothing for ReleaseDataCount to take back.
  if (int64_t{file->memUsed} + size <= file->threshold) {
    file->memUsed += static_cast<int32_t>(size);
    where.file = file, where.size = n;
    return 0;
  }
  // Appended at the end, wherever a read left the position; the seek also
  // lets the file switch from reading to writing.
  CStream& swap = file->stream;
  const int64_t end = swap.FileSize();
  if (end < 0 || end > INT32_MAX - size || !swap.FileSeek(end)) return kImgSwapWriteError;
  if (swap.Write(data.GetPointerAt(0), n) != static_cast<int32_t>(n)) return kImgSwapWriteError;
  where.file = file, where.size = n;
  where.offset = static_cast<uint32_t>(end);
  where.out = true;
  data.Close();
  return 0;
}

EngineResult ReadBackData(const SwappedData& where, CStream& into) {
  if (!where.out || where.size == 0) return 0;
  if (where.file == nullptr) return kSwapReadError;
  // Writes seek to the end themselves: the position is left where it is.
  CStream& swap = where.file->stream;
  auto* block = static_cast<uint8_t*>(MemAlloc(where.size));
  if (block == nullptr) return kOutOfMemory;
  const bool read =
      swap.FileSeek(where.offset) && swap.FileRead(block, where.size) == static_cast<int32_t>(where.size);
  if (!read) {
    MemFree(block);
    return kSwapReadError;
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
