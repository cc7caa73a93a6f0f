// Exports of page content for callers: the callback walk, page text and
// its replacement, and image files.
#include "capi/capi.h"

using namespace ZADADU;

extern "C" {

// Gives callers the content walk, page text replacement and image output of a document. The
// caller's TPDFStack is passed to the init, read, replace and flush exports, so it links those
// calls. ParseContent reports 0 for success, which the lambda turns into 1 and other results into
// 0, because capi::Value passes numbers on as they are.
ZIZI_API int32_t pdfParseContent(PPDF pdf, void* data, const TPDFParseInterface* callbacks, int32_t flags) {
  return capi::Value(pdf, "ParseContent", [&](CPDF& d) {
    return d.ParseContent(data, callbacks, static_cast<uint32_t>(flags)) == 0 ? 1 : 0;
  });
}
// The second argument of InitStack is fixed to true, so C callers have no say in it.
ZIZI_API int32_t pdfInitStack(PPDF pdf, TPDFStack* stack) {
  return capi::Succeeds(pdf, "InitStack", [&](CPDF& d) { return d.InitStack(stack, true); });
}
// Only -1 from GetPageText becomes 1. Other results, 0 included, become 0, so the test must not be
// loosened to "non-zero".
ZIZI_API int32_t pdfGetPageText(PPDF pdf, TPDFStack* stack) {
  return capi::Value(pdf, "GetPageText", [&](CPDF& d) { return d.GetPageText(stack) == -1 ? 1 : 0; });
}
ZIZI_API int32_t pdfReplacePageTextA(PPDF pdf, const char* text, TPDFStack* stack) {
  return capi::Succeeds(pdf, "ReplacePageText", [&](CPDF& d) { return d.ReplacePageTextA(text, stack); });
}
// ReplacePageTextEx has one slot for char text and one for 16-bit text; this variant leaves the
// second null.
ZIZI_API int32_t pdfReplacePageTextExA(PPDF pdf, const char* text, TPDFStack* stack) {
  return capi::Succeeds(pdf, "ReplacePageTextEx",
                        [&](CPDF& d) { return d.ReplacePageTextEx(text, nullptr, stack); });
}
ZIZI_API int32_t pdfReplacePageTextExW(PPDF pdf, const uint16_t* text, TPDFStack* stack) {
  return capi::Succeeds(pdf, "ReplacePageTextEx", [&](CPDF& d) {
    // A null text is swapped for a non-null pointer. Otherwise both slots would be null, just as
    // when pdfReplacePageTextExA gets null, and the method could not tell the variants apart.
    return d.ReplacePageTextEx(nullptr, text != nullptr ? reinterpret_cast<const char16_t*>(text) : u"", stack);
  });
}
ZIZI_API int32_t pdfFlushPageContent(PPDF pdf, TPDFStack* stack) {
  return capi::Succeeds(pdf, "FlushPageContent", [&](CPDF& d) { return d.FlushPageContent(stack); });
}
ZIZI_API int32_t pdfCreateImageA(PPDF pdf, const char* file, int32_t format) {
  return capi::Succeeds(pdf, "CreateImage", [&](CPDF& d) { return d.CreateImage(file, nullptr, format); });
}
// Uses the same two-slot scheme as pdfReplacePageTextExW, with a null file name replaced so that
// the 16-bit slot is filled.
ZIZI_API int32_t pdfCreateImageW(PPDF pdf, const uint16_t* file, int32_t format) {
  return capi::Succeeds(pdf, "CreateImage", [&](CPDF& d) {
    return d.CreateImage(nullptr, file != nullptr ? reinterpret_cast<const char16_t*>(file) : u"", format);
  });
}
ZIZI_API int32_t pdfAddImage(PPDF pdf, int32_t compression, int32_t flags, TPDFImage* image) {
  return capi::Succeeds(pdf, "AddImage", [&](CPDF& d) { return d.AddImage(compression, flags, image); });
}
ZIZI_API int32_t pdfCloseImage(PPDF pdf) {
  return capi::Succeeds(pdf, "CloseImage", [](CPDF& d) { return d.CloseImage(); });
}
ZIZI_API const uint8_t* pdfGetImageBuffer(PPDF pdf, uint32_t* size) {
  return capi::Value(pdf, "GetImageBuffer", [&](CPDF& d) { return d.GetImageBuffer(size); });
}
// Resolves the handle itself and skips the capi wrappers, since there is no result to return; a
// null document makes the call do nothing.
ZIZI_API void pdfFreeImageBuffer(PPDF pdf) {
  CPDF* d = DocumentOf(pdf);
  if (d != nullptr) d->FreeImageBuffer();
}

}  // extern "C"
