// Exports of embedded files and portable collections.
#include "capi/capi.h"

using namespace ZADADU;

namespace {

// Attaches files to a document and manages the portable collection that presents them. Attach
// exports return the method's integer through capi::Value, and exports such as pdfGetEmbeddedFile
// and pdfCreateColItemDate take an integer naming an embedded file. Setters, column values and
// deletions report through capi::Succeeds. Units lets the W exports pass 16-bit text on without
// copying it; it sits in an unnamed namespace, so it does not clash with the function of the same
// name in the bookmark exports.
const char16_t* Units(const uint16_t* text) { return reinterpret_cast<const char16_t*>(text); }

}  // namespace

extern "C" {

ZIZI_API int32_t pdfAttachFileA(PPDF pdf, const char* filePath, const char* description, int32_t compress) {
  return capi::Value(pdf, "AttachFile",
                     [&](CPDF& d) { return d.AttachFileA(filePath, description, capi::Bool(compress) != 0); });
}

// Path and description are both 16-bit here. A caller with one char string and one 16-bit string
// has to convert one of them first.
ZIZI_API int32_t pdfAttachFileW(PPDF pdf, const uint16_t* filePath, const uint16_t* description, int32_t compress) {
  return capi::Value(pdf, "AttachFile", [&](CPDF& d) {
    return d.AttachFileW(Units(filePath), Units(description), capi::Bool(compress) != 0);
  });
}

// The content comes from memory, with bufSize giving its length in bytes, so fileName only labels
// the attachment and does not say where to read from.
ZIZI_API int32_t pdfAttachFileExA(PPDF pdf, const void* buffer, uint32_t bufSize, const char* fileName,
                                  const char* description, int32_t compress) {
  return capi::Value(pdf, "AttachFileEx", [&](CPDF& d) {
    return d.AttachFileExA(buffer, bufSize, fileName, description, capi::Bool(compress) != 0);
  });
}

ZIZI_API int32_t pdfAttachFileExW(PPDF pdf, const void* buffer, uint32_t bufSize, const uint16_t* fileName,
                                  const uint16_t* description, int32_t compress) {
  return capi::Value(pdf, "AttachFileEx", [&](CPDF& d) {
    return d.AttachFileExW(buffer, bufSize, Units(fileName), Units(description), capi::Bool(compress) != 0);
  });
}

ZIZI_API int32_t pdfGetEmbeddedFileCount(PPDF pdf) {
  return capi::Value(pdf, "GetEmbeddedFileCount", [](CPDF& d) { return d.GetEmbeddedFileCount(); });
}

// fileSpec is the caller's struct and receives the description of the file. The decompress flag
// goes through capi::Bool like compress in the attach exports.
ZIZI_API int32_t pdfGetEmbeddedFile(PPDF pdf, int32_t handle, FileSpecInfo* fileSpec, int32_t decompress) {
  return capi::Succeeds(pdf, "GetEmbeddedFile",
                        [&](CPDF& d) { return d.GetEmbeddedFile(handle, fileSpec, capi::Bool(decompress) != 0); });
}

ZIZI_API int32_t pdfDeleteEmbeddedFile(PPDF pdf, int32_t handle) {
  return capi::Succeeds(pdf, "DeleteEmbeddedFile", [&](CPDF& d) { return d.DeleteEmbeddedFile(handle); });
}

ZIZI_API int32_t pdfCreateCollection(PPDF pdf, int32_t view) {
  return capi::Succeeds(pdf, "CreateCollection", [&](CPDF& d) { return d.CreateCollection(view); });
}

// The date is a 64-bit integer, so a caller must not pass it through a 32-bit type on the way.
// There is no W variant, which leaves key and prefix as char text.
ZIZI_API int32_t pdfCreateColItemDate(PPDF pdf, int32_t embFile, const char* key, int64_t date, const char* prefix) {
  return capi::Succeeds(pdf, "CreateColItemDate",
                        [&](CPDF& d) { return d.CreateColItemDate(embFile, key, date, prefix); });
}

ZIZI_API int32_t pdfCreateColItemNumber(PPDF pdf, int32_t embFile, const char* key, double value,
                                        const char* prefix) {
  return capi::Succeeds(pdf, "CreateColItemNumber",
                        [&](CPDF& d) { return d.CreateColItemNumber(embFile, key, value, prefix); });
}

ZIZI_API int32_t pdfCreateColItemStringA(PPDF pdf, int32_t embFile, const char* key, const char* value,
                                         const char* prefix) {
  return capi::Succeeds(pdf, "CreateColItemString",
                        [&](CPDF& d) { return d.CreateColItemStringA(embFile, key, value, prefix); });
}

// Only value and prefix are 16-bit; key stays char text, so the same key string can be used with
// the A variant and with the date and number exports.
ZIZI_API int32_t pdfCreateColItemStringW(PPDF pdf, int32_t embFile, const char* key, const uint16_t* value,
                                         const uint16_t* prefix) {
  return capi::Succeeds(pdf, "CreateColItemString",
                        [&](CPDF& d) { return d.CreateColItemStringW(embFile, key, Units(value), Units(prefix)); });
}

ZIZI_API int32_t pdfSetColDefFile(PPDF pdf, int32_t embFile) {
  return capi::Succeeds(pdf, "SetColDefFile", [&](CPDF& d) { return d.SetColDefFile(embFile); });
}

ZIZI_API int32_t pdfCheckCollection(PPDF pdf) {
  return capi::Succeeds(pdf, "CheckCollection", [](CPDF& d) { return d.CheckCollection(); });
}

// Returns the method's integer through capi::Value, and visible and editable are turned into bools
// one by one. They are neighbouring int32_t arguments, so swapping them compiles without
// complaint.
ZIZI_API int32_t pdfCreateCollectionFieldA(PPDF pdf, int32_t colType, int32_t column, const char* name,
                                           const char* key, int32_t visible, int32_t editable) {
  return capi::Value(pdf, "CreateCollectionField", [&](CPDF& d) {
    return d.CreateCollectionFieldA(colType, column, name, key, capi::Bool(visible) != 0, capi::Bool(editable) != 0);
  });
}

// As with the item strings, the name shown here is 16-bit while key remains char text and is
// passed on without Units.
ZIZI_API int32_t pdfCreateCollectionFieldW(PPDF pdf, int32_t colType, int32_t column, const uint16_t* name,
                                           const char* key, int32_t visible, int32_t editable) {
  return capi::Value(pdf, "CreateCollectionField", [&](CPDF& d) {
    return d.CreateCollectionFieldW(colType, column, Units(name), key, capi::Bool(visible) != 0,
                                    capi::Bool(editable) != 0);
  });
}

// colField is an integer naming a field, not a text key. A non-zero result from capi::Bool means
// ascending order.
ZIZI_API int32_t pdfSetColSortField(PPDF pdf, int32_t colField, int32_t ascending) {
  return capi::Succeeds(pdf, "SetColSortField",
                        [&](CPDF& d) { return d.SetColSortField(colField, capi::Bool(ascending) != 0); });
}

}  // extern "C"
