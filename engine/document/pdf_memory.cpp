// The grow step of page contents and the swap file that moves finished page
// contents out of memory.
#include <cstdint>
#include <cstring>
#include <memory>

#include "document/pdf.h"
#include "output/swap_file.h"

namespace ZADADU {

namespace {

constexpr const char* kSwapOperation = "SetUseSwapFile";

// Kilobytes to bytes without overflow: the limit is an int in bytes.
int32_t KilobytesToBytes(int32_t kb) noexcept {
  const int64_t bytes = static_cast<int64_t>(kb) * 1024;
  if (bytes > INT32_MAX) return INT32_MAX;
  if (bytes < 0) return 0;
  return static_cast<int32_t>(bytes);
}

}  // namespace

int32_t CPDF::SetAllocBy(int32_t kb) noexcept {
  if (kb <= 0) {
    allocBy = 1024;
    return 1;
  }
  if (kb <= 2097151) {
    allocBy = kb * 1024;
    return kb;
  }
  allocBy = 1048576;
  return 1000;
}

EngineResult CPDF::NewSwapFile(bool enabled, int32_t threshold) {
  auto file = std::make_unique<CSwapFile>();
  const EngineResult result = file->stream.CreateTempFile(swapPath.get());
  if (result < 0) return result;
  file->enabled = enabled ? 1 : 0;
  file->threshold = threshold;
  file->memUsed = 0;
  swap = std::move(file);
  return 0;
}

EngineResult CPDF::ReportSwapFailure(const char* operation) {
  if (!swap || !swap->failurePending) return 0;
  swap->failurePending = false;
  const EngineResult r = ReportError(kSwapWriteError, operation);
  return AbortPending() ? r : 0;
}

EngineResult CPDF::SetUseSwapFileEx(bool use, int32_t limitKB, const char* folder) {
  flags.useSwapFile = use;
  std::unique_ptr<char[]> path;
  if (folder != nullptr) {
    const size_t n = std::strlen(folder);
    path = std::make_unique<char[]>(n + 1);
    std::memcpy(path.get(), folder, n + 1);
  }
  swapPath = std::move(path);
  // An existing swap object keeps its own switch and threshold.
  if (swap || limitKB == 0) {
    swapThreshold = KilobytesToBytes(limitKB);
    return 0;
  }
  const EngineResult result = NewSwapFile(use, KilobytesToBytes(limitKB));
  if (result < 0) return ReportError(result, kSwapOperation);
  swapThreshold = swap->threshold;
  return 0;
}

}  // namespace ZADADU
