// Error reporting of the document object and the caller's callbacks.
#include <cstdarg>
#include <cstdint>

#include "document/caller_exception.h"
#include "document/pdf.h"
#include "foundation/error_messages.h"
#include "foundation/format.h"

namespace ZADADU {

namespace {

constexpr int32_t kShortMessages = 0x10000000;
constexpr int32_t kCancelled = MakeError(kErrWarning, 216);

// The magnitude of a negative code split into its category bits and its
// message number; 64-bit so that no code overflows.
struct CodeParts {
  int64_t category;
  int64_t number;
};

CodeParts Split(EngineResult code) noexcept {
  const int64_t magnitude = -static_cast<int64_t>(code);
  const int64_t category = magnitude & kErrCategoryMask;
  return {category, magnitude - category};
}

bool AbortsByMode(int64_t magnitude, int32_t mode) noexcept {
  return ((magnitude & kErrState) && (mode & 0x1)) || ((magnitude & kErrArgument) && (mode & 0x2)) ||
         ((magnitude & kErrWarning) && (mode & 0x4)) || ((magnitude & kErrFile) && (mode & 0x8)) ||
         ((magnitude & kErrFont) && (mode & 0x10)) || (magnitude & kErrFatal);
}

}  // namespace

EngineResult CPDF::ReportErrorList(EngineResult code, const char* operation, ...) {
  // The fatal latch: once the document was aborted, nothing more is told.
  if (-static_cast<int64_t>(lastError) & kErrFatal) return lastError;

  lastError = code;
  const int64_t magnitude = -static_cast<int64_t>(code);
  const CodeParts parts = Split(code);
  int64_t category = parts.category;
  bool abort = AbortsByMode(magnitude, errorMode);

  if (onErrorProc != nullptr) {
    char* const end = errorBuffer + sizeof errorBuffer - 1;
    const bool shortMessages = (errorMode & kShortMessages) != 0;
    const int32_t number =
        parts.number <= INT32_MAX ? static_cast<int32_t>(parts.number) : 0;
    const char* format = MessageFormat(number);
    const int32_t index = static_cast<int32_t>(format ? MessageIndex(number) : parts.number - 100);
    if (format == nullptr) {
      if (shortMessages)
        FormatText(errorBuffer, end, "Unknown error!");
      else
        FormatText(errorBuffer, end, "%s: Unknown error!", operation);
    } else {
      // The stored format is "%s: " and the text; the operation's name fills
      // the "%s", and the short form leaves both out.
      int32_t written = 0;
      if (!shortMessages) written = FormatText(errorBuffer, end, "%s: ", operation);
      va_list args;
      va_start(args, operation);
      FormatV(errorBuffer + written, end, format + 4, args);
      va_end(args);
    }

    const int32_t passed = abort ? kErrFatal : static_cast<int32_t>(category);
    try {
      const int32_t result =
          CallCaller([&] { return onErrorProc(onErrorData, index, errorBuffer, passed); });
      if (abort)
        category = kErrFatal;  // the result of a fatal report counts for nothing
      else
        abort = result != 0;
    } catch (const CallerException&) {
      // A failure that aborts by itself still aborts when the callback
      // throws; one that the callback was to decide does not.
      if (abort) MarkAbort(kErrFatal);
      throw;
    }
  }

  if (abort) MarkAbort(category);
  return code;
}

void CPDF::MarkAbort(int64_t category) noexcept {
  abortPending = true;
  lastError = static_cast<EngineResult>(-((-static_cast<int64_t>(lastError)) | category | kErrFatal));
}

void CPDF::FinishAbort() noexcept {
  if (!abortPending) return;
  abortPending = false;
  FreePDF();
}

const char* CPDF::GetErrorMessage() {
  if (lastError == 0) return nullptr;
  const CodeParts parts = Split(lastError);
  const char* text =
      parts.number <= INT32_MAX ? MessageTextTable1(static_cast<int32_t>(parts.number)) : nullptr;
  if (text == nullptr) return "Unknown error code";
  FormatText(errorBuffer, errorBuffer + sizeof errorBuffer - 1, "%s", text);
  return errorBuffer;
}

int32_t CPDF::GetErrorMode() { return errorMode; }

EngineResult CPDF::SetErrorMode(int32_t mode) {
  errorMode = mode;
  return 0;
}

EngineResult CPDF::SetOnErrorProc(void* data, ErrorCallback proc) {
  onErrorData = data;
  onErrorProc = proc;
  return 0;
}

EngineResult CPDF::SetOnPageBreakProc(void* data, PageBreakCallback proc) {
  onPageBreakData = data;
  onPageBreakProc = proc;
  return 0;
}

EngineResult CPDF::SetProgressProc(void* data, InitProgressCallback initProc,
                                   ProgressCallback progressProc) {
  progressData = data;
  progressInitProc = initProc;
  this->progressProc = progressProc;
  return 0;
}

int32_t CPDF::CallPageBreak(double x, double y, uint8_t flag) {
  if (onPageBreakProc == nullptr) return 0;
  return CallCaller([&] { return onPageBreakProc(onPageBreakData, x, y, flag); });
}

void CPDF::CallProgressInit(int32_t pageCount) {
  if (progressInitProc != nullptr) CallCaller([&] { progressInitProc(progressData, 1, pageCount); });
}

EngineResult CPDF::CallProgress(int32_t pageNumber) {
  if (progressProc == nullptr) return 0;
  return CallCaller([&] { return progressProc(progressData, pageNumber); }) != 0 ? kCancelled : 0;
}

}  // namespace ZADADU
