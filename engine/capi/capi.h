// The one wrapper every exported function with a document handle goes
// through: the handle check, the one place where exceptions become
// reports and codes, the deferred abort, and the result conventions.
//
//   ZIZI_API int32_t pdfSetErrorMode(PPDF pdf, int32_t mode) {
//     return capi::Succeeds(pdf, "SetErrorMode", [&](CPDF& d) { return d.SetErrorMode(mode); });
//   }
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>

#include "document/caller_exception.h"
#include "document/pdf.h"
#include "foundation/error_codes.h"
#include "foundation/result.h"

namespace ZADADU::capi {

// Runs one operation. A swap write that failed meanwhile is reported as its
// warning. An engine exception is reported under the operation's
// name like a returned code (an int result becomes that code, any other
// result its zero value); the caller's own exception from a callback passes
// through unchanged. An abort decided meanwhile frees the document after the
// operation has returned.
template <class Op>
auto Run(CPDF& document, const char* operation, Op&& op) -> decltype(op(document)) {
  using Result = decltype(op(document));
  EngineResult code;
  try {
    try {
      Result result = op(document);
      if (const EngineResult told = document.ReportSwapFailure(operation); told < 0) {
        if constexpr (std::is_same_v<Result, EngineResult>)
          result = told;
        else
          result = Result{};
      }
      document.FinishAbort();
      return result;
    } catch (const CDrvException& e) {
      code = e.Code();
    } catch (const std::bad_alloc&) {
      code = kOutOfMemory;
    } catch (const CallerException&) {
      throw;
    } catch (...) {
      code = kUnknownFailure;
    }
    const EngineResult reported = document.ReportError(code, operation);
    document.FinishAbort();
    if constexpr (std::is_same_v<Result, EngineResult>)
      return reported;
    else
      return Result{};
  } catch (const CallerException& e) {
    document.FinishAbort();
    e.Rethrow();
  }
}

// Reduces a Boolean argument to 0 or 1.
constexpr int32_t Bool(int32_t value) noexcept { return value != 0 ? 1 : 0; }

// Convention 1: 1 when the operation returned 0, otherwise 0.
template <class Op>
int32_t Succeeds(PPDF handle, const char* operation, Op&& op) {
  CPDF* document = DocumentOf(handle);
  if (document == nullptr) return 0;
  return Run(*document, operation, op) == 0 ? 1 : 0;
}

// Conventions 2 and 3: the operation's value, code, pointer or double as it
// is; 0 (0.0, null) for a null handle.
template <class Op>
auto Value(PPDF handle, const char* operation, Op&& op) -> decltype(op(*DocumentOf(handle))) {
  CPDF* document = DocumentOf(handle);
  if (document == nullptr) return {};
  return Run(*document, operation, op);
}

}  // namespace ZADADU::capi
