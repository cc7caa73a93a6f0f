// Exports of error reporting and the caller's callbacks.
#include "capi/capi.h"

using namespace ZADADU;

extern "C" {

// Each export wraps one call on the document in a lambda and hands it to capi::Succeeds, for calls
// that give a status, or to capi::Value, for calls whose result is itself the answer. The caller's
// data pointer travels beside its callback in the same call, so the pair reaches the document as
// one.
ZIZI_API int32_t pdfSetErrorMode(PPDF pdf, int32_t mode) {
  return capi::Succeeds(pdf, "SetErrorMode", [&](CPDF& d) { return d.SetErrorMode(mode); });
}

ZIZI_API int32_t pdfGetErrorMode(PPDF pdf) {
  return capi::Value(pdf, "GetErrorMode", [](CPDF& d) { return d.GetErrorMode(); });
}

ZIZI_API int32_t pdfSetOnErrorProc(PPDF pdf, void* data, ErrorCallback proc) {
  return capi::Succeeds(pdf, "SetOnErrorProc", [&](CPDF& d) { return d.SetOnErrorProc(data, proc); });
}

ZIZI_API int32_t pdfSetOnPageBreakProc(PPDF pdf, void* data, PageBreakCallback proc) {
  return capi::Succeeds(pdf, "SetOnPageBreakProc",
                        [&](CPDF& d) { return d.SetOnPageBreakProc(data, proc); });
}

ZIZI_API int32_t pdfSetProgressProc(PPDF pdf, void* data, InitProgressCallback initProc,
                                    ProgressCallback progressProc) {
  return capi::Succeeds(pdf, "SetProgressProc",
                        [&](CPDF& d) { return d.SetProgressProc(data, initProc, progressProc); });
}

ZIZI_API const char* pdfGetErrorMessage(PPDF pdf) {
  // The document's own pointer goes out as it is; the lambda makes no copy of the text.
  return capi::Value(pdf, "GetErrorMessage", [](CPDF& d) { return d.GetErrorMessage(); });
}

}  // extern "C"
