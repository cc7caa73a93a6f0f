// Exports of document creation, output and document information.
#include "capi/capi.h"

using namespace ZADADU;

namespace {

// Bridges the uint16_t text of the C interface and the char16_t text of the engine. It changes the
// pointer type alone: the same memory is used, nothing is allocated, and null stays null.
const char16_t* Units(const uint16_t* text) { return reinterpret_cast<const char16_t*>(text); }

}  // namespace

extern "C" {

// Runs under its full name with the suffix, as does the wide variant, so here the operation name
// tells the two apart.
ZIZI_API int32_t pdfCreateNewPDFA(PPDF pdf, const char* outPDF) {
  return capi::Succeeds(pdf, "CreateNewPDFA", [&](CPDF& d) { return d.CreateNewPDFA(outPDF); });
}

ZIZI_API int32_t pdfCreateNewPDFW(PPDF pdf, const uint16_t* outPDF) {
  return capi::Succeeds(pdf, "CreateNewPDFW", [&](CPDF& d) { return d.CreateNewPDFW(Units(outPDF)); });
}

// Both variants of this export use the operation name OpenOutputFile, unlike the pair above, whose
// names keep their suffixes.
ZIZI_API int32_t pdfOpenOutputFileA(PPDF pdf, const char* outPDF) {
  return capi::Succeeds(pdf, "OpenOutputFile", [&](CPDF& d) { return d.OpenOutputFileA(outPDF); });
}

ZIZI_API int32_t pdfOpenOutputFileW(PPDF pdf, const uint16_t* outPDF) {
  return capi::Succeeds(pdf, "OpenOutputFile", [&](CPDF& d) { return d.OpenOutputFileW(Units(outPDF)); });
}

// The result type of capi::Value follows the lambda, which is how a pointer can be returned here
// and an integer elsewhere. The length is delivered separately through bufSize, and the pointer is
// the engine's own, not a copy.
ZIZI_API uint8_t* pdfGetBuffer(PPDF pdf, uint32_t* bufSize) {
  return capi::Value(pdf, "GetBuffer", [&](CPDF& d) { return d.GetBuffer(bufSize); });
}

ZIZI_API int32_t pdfHaveOpenDoc(PPDF pdf) {
  // Turns the engine's truth value into exactly 1 or 0 for C callers.
  return capi::Value(pdf, "HaveOpenDoc", [](CPDF& d) { return d.HaveOpenDoc() ? 1 : 0; });
}

ZIZI_API int32_t pdfSetDocInfoA(PPDF pdf, int32_t key, const char* value) {
  return capi::Succeeds(pdf, "SetDocInfoA", [&](CPDF& d) { return d.SetDocInfoA(key, value); });
}

ZIZI_API int32_t pdfSetDocInfoW(PPDF pdf, int32_t key, const uint16_t* value) {
  return capi::Succeeds(pdf, "SetDocInfoW", [&](CPDF& d) { return d.SetDocInfoW(key, Units(value)); });
}

// Adds a name to the key. Both are passed on together, and it is the engine method that decides
// how they combine.
ZIZI_API int32_t pdfSetDocInfoExA(PPDF pdf, int32_t key, const char* name, const char* value) {
  return capi::Succeeds(pdf, "SetDocInfoExA", [&](CPDF& d) { return d.SetDocInfoExA(key, name, value); });
}

// Just the value is wide; the name stays a char string in both variants, so it must not be run
// through Units.
ZIZI_API int32_t pdfSetDocInfoExW(PPDF pdf, int32_t key, const char* name, const uint16_t* value) {
  return capi::Succeeds(pdf, "SetDocInfoExW",
                        [&](CPDF& d) { return d.SetDocInfoExW(key, name, Units(value)); });
}

ZIZI_API int32_t pdfGetDocInfo(PPDF pdf, int32_t key, uint16_t** value) {
  // Units does not fit here because value is an output, a pointer to a pointer. The cast lets the
  // engine write the text address directly into the caller's variable.
  return capi::Value(pdf, "GetDocInfo",
                     [&](CPDF& d) { return d.GetDocInfo(key, reinterpret_cast<char16_t**>(value)); });
}

ZIZI_API int32_t pdfGetDocInfoCount(PPDF pdf) {
  return capi::Value(pdf, "GetDocInfoCount", [](CPDF& d) { return d.GetDocInfoCount(); });
}

// Walks the entries by index, with pdfGetDocInfoCount supplying their number. Value is untyped, so
// the caller needs the unicode output to know how to read it.
ZIZI_API int32_t pdfGetDocInfoEx(PPDF pdf, int32_t index, int32_t* key, const char** name, const void** value,
                                 int32_t* unicode) {
  return capi::Value(pdf, "GetDocInfoEx",
                     [&](CPDF& d) { return d.GetDocInfoEx(index, key, name, value, unicode); });
}

}  // extern "C"
