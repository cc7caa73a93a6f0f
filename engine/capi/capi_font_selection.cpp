// Exports of font selection, the font settings and the system's faces.
#include "capi/capi.h"

using namespace ZADADU;

namespace {

// Selects, replaces, lists and loads fonts by passing each request to the document. Exports that
// take text come in A and W pairs, because C linkage allows no overloads, and both forms of a pair
// pass the same operation name. Units relabels 16-bit units as char16_t without copying them, and
// null stays null. Flags are compared with zero directly, so any nonzero value counts as true.
// Numbers meant for the caller go through capi::Value, status codes through capi::Succeeds.
const char16_t* Units(const uint16_t* text) { return reinterpret_cast<const char16_t*>(text); }

}  // namespace

extern "C" {

ZIZI_API int32_t pdfSetFontA(PPDF pdf, const char* name, int32_t style, double size, int32_t embed,
                             int32_t codePage) {
  // The caller receives the number SetFontA gives, not a bare status. An embed of 2 becomes true
  // just as 1 does.
  return capi::Value(pdf, "SetFont", [&](CPDF& d) { return d.SetFontA(name, style, size, embed != 0, codePage); });
}
ZIZI_API int32_t pdfSetFontW(PPDF pdf, const uint16_t* name, int32_t style, double size, int32_t embed,
                             int32_t codePage) {
  // uint16_t and char16_t are distinct types in C++, so without Units the pointer would not
  // convert and the call would not compile.
  return capi::Value(pdf, "SetFont",
                     [&](CPDF& d) { return d.SetFontW(Units(name), style, size, embed != 0, codePage); });
}
ZIZI_API int32_t pdfSetFontExA(PPDF pdf, const char* name, int32_t style, double size, int32_t embed,
                               int32_t codePage) {
  return capi::Value(pdf, "SetFontEx",
                     [&](CPDF& d) { return d.SetFontExA(name, style, size, embed != 0, codePage); });
}
ZIZI_API int32_t pdfSetFontExW(PPDF pdf, const uint16_t* name, int32_t style, double size, int32_t embed,
                               int32_t codePage) {
  return capi::Value(pdf, "SetFontEx",
                     [&](CPDF& d) { return d.SetFontExW(Units(name), style, size, embed != 0, codePage); });
}
ZIZI_API int32_t pdfChangeFont(PPDF pdf, int32_t handle) {
  // The handle goes on as given, and the document method's status becomes the result.
  return capi::Succeeds(pdf, "ChangeFont", [&](CPDF& d) { return d.ChangeFont(handle); });
}
ZIZI_API int32_t pdfChangeFontSize(PPDF pdf, double size) {
  return capi::Succeeds(pdf, "ChangeFontSize", [&](CPDF& d) { return d.ChangeFontSize(size); });
}
ZIZI_API int32_t pdfChangeFontStyle(PPDF pdf, int32_t style) {
  return capi::Succeeds(pdf, "ChangeFontStyle", [&](CPDF& d) { return d.ChangeFontStyle(style); });
}
ZIZI_API int32_t pdfChangeFontStyleEx(PPDF pdf, int32_t style) {
  return capi::Succeeds(pdf, "ChangeFontStyleEx", [&](CPDF& d) { return d.ChangeFontStyleEx(style); });
}
ZIZI_API int32_t pdfSetUseStdFonts(PPDF pdf, int32_t value) {
  return capi::Succeeds(pdf, "SetUseStdFonts", [&](CPDF& d) { return d.SetUseStdFonts(value != 0); });
}
ZIZI_API int32_t pdfGetUseStdFonts(PPDF pdf) {
  // The conditional turns the bool into an int inside the lambda, so capi::Value deals with a
  // number as in the other getters.
  return capi::Value(pdf, "GetUseStdFonts", [](CPDF& d) { return d.GetUseStdFonts() ? 1 : 0; });
}
ZIZI_API int32_t pdfSetUseSystemFonts(PPDF pdf, int32_t value) {
  return capi::Succeeds(pdf, "SetUseSystemFonts", [&](CPDF& d) { return d.SetUseSystemFonts(value != 0); });
}
ZIZI_API int32_t pdfGetUseSystemFonts(PPDF pdf) {
  return capi::Value(pdf, "GetUseSystemFonts", [](CPDF& d) { return d.GetUseSystemFonts() ? 1 : 0; });
}
ZIZI_API int32_t pdfAddFontSearchPathA(PPDF pdf, const char* folder, int32_t recursive) {
  // This uses capi::Value, so the number from the document reaches the caller, while
  // pdfClearHostFonts reports a status.
  return capi::Value(pdf, "AddFontSearchPath",
                     [&](CPDF& d) { return d.AddFontSearchPathA(folder, recursive != 0); });
}
ZIZI_API int32_t pdfAddFontSearchPathW(PPDF pdf, const uint16_t* folder, int32_t recursive) {
  return capi::Value(pdf, "AddFontSearchPath",
                     [&](CPDF& d) { return d.AddFontSearchPathW(Units(folder), recursive != 0); });
}
ZIZI_API int32_t pdfClearHostFonts(PPDF pdf) {
  return capi::Succeeds(pdf, "ClearHostFonts", [](CPDF& d) { return d.ClearHostFonts(); });
}
ZIZI_API int32_t pdfEnumDocFonts(PPDF pdf, int32_t selection, void* data, TEnumDocFontProc callback) {
  // data and callback are handed on together and unchanged. selection has no counterpart in
  // pdfEnumHostFonts, which takes just the pair.
  return capi::Value(pdf, "EnumDocFonts", [&](CPDF& d) { return d.EnumDocFonts(selection, data, callback); });
}
ZIZI_API int32_t pdfReplaceFontA(PPDF pdf, PFNT font, const char* name, int32_t style, int32_t nameMode) {
  return capi::Value(pdf, "ReplaceFont", [&](CPDF& d) {
    // PFNT is the form in which C callers hold a CFont. The cast checks nothing, so font has to
    // point to a real CFont; null stays null.
    return d.ReplaceFontA(reinterpret_cast<CFont*>(font), name, style, nameMode);
  });
}
ZIZI_API int32_t pdfReplaceFontW(PPDF pdf, PFNT font, const uint16_t* name, int32_t style, int32_t nameMode) {
  return capi::Value(pdf, "ReplaceFont", [&](CPDF& d) {
    // The cast of the name is written out here and does the same as Units.
    return d.ReplaceFontW(reinterpret_cast<CFont*>(font), reinterpret_cast<const char16_t*>(name), style, nameMode);
  });
}
ZIZI_API int32_t pdfReplaceFontExA(PPDF pdf, PFNT font, const char* fontFile, int32_t embed) {
  return capi::Value(pdf, "ReplaceFontEx", [&](CPDF& d) {
    // A font file and an embed flag take the place of the name, style and nameMode of
    // pdfReplaceFontA.
    return d.ReplaceFontExA(reinterpret_cast<CFont*>(font), fontFile, embed != 0);
  });
}
ZIZI_API int32_t pdfReplaceFontExW(PPDF pdf, PFNT font, const uint16_t* fontFile, int32_t embed) {
  return capi::Value(pdf, "ReplaceFontEx", [&](CPDF& d) {
    return d.ReplaceFontExW(reinterpret_cast<CFont*>(font), reinterpret_cast<const char16_t*>(fontFile), embed != 0);
  });
}
ZIZI_API int32_t pdfCheckAndRepairFonts(PPDF pdf) {
  return capi::Value(pdf, "CheckAndRepairFonts", [&](CPDF& d) { return d.CheckAndRepairFonts(); });
}
ZIZI_API int32_t pdfEnumHostFonts(PPDF pdf, void* data, TEnumFontProc callback) {
  return capi::Value(pdf, "EnumHostFonts", [&](CPDF& d) { return d.EnumHostFonts(data, callback); });
}
ZIZI_API int32_t pdfEnumHostFontsEx(PPDF pdf, void* data, TEnumFontProcEx callback) {
  // The callback has to match the type its own export names: TEnumFontProcEx here, TEnumFontProc
  // in pdfEnumHostFonts.
  return capi::Value(pdf, "EnumHostFontsEx", [&](CPDF& d) { return d.EnumHostFontsEx(data, callback); });
}
ZIZI_API int32_t pdfGetFontCount(PPDF pdf) {
  return capi::Value(pdf, "GetFontCount", [](CPDF& d) { return d.GetFontCount(); });
}
ZIZI_API int32_t pdfGetActiveFont(PPDF pdf) {
  return capi::Value(pdf, "GetActiveFont", [](CPDF& d) { return d.GetActiveFont(); });
}
ZIZI_API int32_t pdfGetFontEx(PPDF pdf, int32_t handle, TPDFFontInfo* info) {
  // The details go into info, so the return value carries just the status. The font is given by
  // its number here, not by the PFNT that pdfReplaceFontA takes.
  return capi::Succeeds(pdf, "GetFontEx", [&](CPDF& d) { return d.GetFontEx(handle, info); });
}
ZIZI_API int32_t pdfLoadFont(PPDF pdf, const void* buffer, uint32_t length, int32_t style, double size,
                             int32_t embed, int32_t codePage) {
  // length has to fit the buffer, as a void pointer carries no size. The remaining arguments keep
  // the order of pdfSetFontA: style, size, embed, codePage.
  return capi::Value(pdf, "LoadFont",
                     [&](CPDF& d) { return d.LoadFont(buffer, length, style, size, embed != 0, codePage); });
}

}  // extern "C"
