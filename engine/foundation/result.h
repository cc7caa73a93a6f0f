// Result codes of engine operations and the engine's exception.
#pragma once

#include <cstdint>

namespace ZADADU {

// Zero or positive: success (a count, an index or a handle). Negative:
// -(category | message number), the number selecting the message text.
using EngineResult = int32_t;

enum : int32_t {
  kErrFile = 0x40000000,      // file and data
  kErrFatal = 0x20000000,     // fatal: the document is freed
  kErrFont = 0x10000000,      // font errors and colour limits
  kErrArgument = 0x08000000,  // bad argument
  kErrState = 0x04000000,     // wrong state
  kErrWarning = 0x02000000,   // warning
  kErrCategoryMask = 0x7E000000,
};

constexpr EngineResult MakeError(int32_t category, int32_t number) {
  return -(category | number);
}

// The codes the foundation returns itself.
constexpr EngineResult kOutOfMemory = MakeError(kErrFatal, 113);
constexpr EngineResult kCompressError = MakeError(kErrFatal, 114);
constexpr EngineResult kReadError = MakeError(kErrFile, 162);
constexpr EngineResult kCannotOpenFile = MakeError(kErrFile, 106);
constexpr EngineResult kTempFileError = MakeError(kErrFile, 264);
constexpr EngineResult kDecompressError = MakeError(kErrFile, 170);
constexpr EngineResult kNullString = MakeError(kErrArgument, 150);
// A file write or close that failed (full disk): "Cannot write buffer to temp file!".
constexpr EngineResult kWriteError = MakeError(kErrFile, 265);
// The same message for the swap file: its data stayed in memory and the job
// goes on without it, so the caller is warned, not stopped.
constexpr EngineResult kSwapWriteError = MakeError(kErrWarning, 265);

// The category bits and the message number of a negative code.
constexpr int32_t ErrorCategory(EngineResult code) { return (-code) & kErrCategoryMask; }
constexpr int32_t ErrorNumber(EngineResult code) { return (-code) & 0x01FFFFFF; }

// Thrown by deep code that cannot return a code; caught at the operation,
// which reports the code like a returned one.
class CDrvException {
 public:
  explicit CDrvException(EngineResult code) noexcept : code_(code) {}
  EngineResult Code() const noexcept { return code_; }

 private:
  EngineResult code_;
};

}  // namespace ZADADU
