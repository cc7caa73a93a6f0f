// Exports of the import file: opening, closing, the GetIn queries and the
// import settings.
#include "capi/capi.h"

using namespace ZADADU;

extern "C" {

// The narrow and the wide variant run under the same operation name, OpenImportFile, so the name
// alone does not tell which one was called. pwdKind belongs to password and is passed on
// uninterpreted.
ZIZI_API int32_t pdfOpenImportFileA(PPDF pdf, const char* fileName, int32_t pwdKind, const char* password) {
  return capi::Value(pdf, "OpenImportFile",
                     [&](CPDF& d) { return d.OpenImportFileA(fileName, pwdKind, password); });
}

// Just the file name is wide here; the password stays a char string, as in pdfOpenImportFileA.
ZIZI_API int32_t pdfOpenImportFileW(PPDF pdf, const uint16_t* fileName, int32_t pwdKind, const char* password) {
  return capi::Value(pdf, "OpenImportFile", [&](CPDF& d) {
    // The C interface spells 16-bit text units as uint16_t, the engine as char16_t. Both have the
    // same size, so the cast changes the pointer type without copying or converting the text, and
    // a null pointer stays null.
    return d.OpenImportFileW(reinterpret_cast<const char16_t*>(fileName), pwdKind, password);
  });
}

// The 32-bit size limits a buffer to 4294967295 bytes, one less than 4 GiB.
ZIZI_API int32_t pdfOpenImportBuffer(PPDF pdf, const void* buffer, uint32_t size, int32_t pwdKind,
                                     const char* password) {
  return capi::Value(pdf, "OpenImportBuffer",
                     [&](CPDF& d) { return d.OpenImportBuffer(buffer, size, pwdKind, password); });
}

// Needs no file argument because the import file is state of the CPDF object. For the same reason
// the GetIn queries below name no file: they ask about whatever that object holds at the time.
ZIZI_API int32_t pdfCloseImportFile(PPDF pdf) {
  return capi::Succeeds(pdf, "CloseImportFile", [](CPDF& d) { return d.CloseImportFile(); });
}

ZIZI_API int32_t pdfGetInPageCount(PPDF pdf) {
  return capi::Value(pdf, "GetInPageCount", [](CPDF& d) { return d.GetInPageCount(); });
}

ZIZI_API int32_t pdfGetInPDFVersion(PPDF pdf) {
  return capi::Value(pdf, "GetInPDFVersion", [](CPDF& d) { return d.GetInPDFVersion(); });
}

// The box comes back through rect, which leaves the return value free for the status. That is why
// this query uses capi::Succeeds while the page count uses capi::Value.
ZIZI_API int32_t pdfGetInBBox(PPDF pdf, int32_t page, int32_t boundary, TPDFRect* rect) {
  return capi::Succeeds(pdf, "GetInBBox", [&](CPDF& d) { return d.GetInBBox(page, boundary, rect); });
}

ZIZI_API int32_t pdfGetInOrientation(PPDF pdf, int32_t page) {
  return capi::Value(pdf, "GetInOrientation", [&](CPDF& d) { return d.GetInOrientation(page); });
}

// Value is the address of the caller's pointer. Casting the pointer to a pointer lets the engine
// write straight into that variable, with no temporary to copy back afterwards.
ZIZI_API int32_t pdfGetInDocInfo(PPDF pdf, int32_t key, uint16_t** value) {
  return capi::Value(pdf, "GetInDocInfo",
                     [&](CPDF& d) { return d.GetInDocInfo(key, reinterpret_cast<char16_t**>(value)); });
}

ZIZI_API int32_t pdfGetInDocInfoCount(PPDF pdf) {
  return capi::Value(pdf, "GetInDocInfoCount", [](CPDF& d) { return d.GetInDocInfoCount(); });
}

// Value is untyped, so the caller has to look at the unicode output before reading the text
// through it. Index selects the entry, whereas pdfGetInDocInfo selects by key.
ZIZI_API int32_t pdfGetInDocInfoEx(PPDF pdf, int32_t index, int32_t* key, const char** name, const void** value,
                                   int32_t* unicode) {
  return capi::Value(pdf, "GetInDocInfoEx",
                     [&](CPDF& d) { return d.GetInDocInfoEx(index, key, name, value, unicode); });
}

ZIZI_API int32_t pdfGetInPrintSettings(PPDF pdf, TPDFPrintSettings* settings) {
  return capi::Succeeds(pdf, "GetInPrintSettings", [&](CPDF& d) { return d.GetInPrintSettings(settings); });
}

// An answer of no is a result and not an error, so the engine's number goes through capi::Value.
// Under capi::Succeeds it would be read as a status instead, with zero standing for success. The
// same holds for the three queries that follow.
ZIZI_API int32_t pdfGetInIsCollection(PPDF pdf) {
  return capi::Value(pdf, "GetInIsCollection", [](CPDF& d) { return d.GetInIsCollection(); });
}

ZIZI_API int32_t pdfGetInIsXFAForm(PPDF pdf) {
  return capi::Value(pdf, "GetInIsXFAForm", [](CPDF& d) { return d.GetInIsXFAForm(); });
}

ZIZI_API int32_t pdfGetInIsSigned(PPDF pdf) {
  return capi::Value(pdf, "GetInIsSigned", [](CPDF& d) { return d.GetInIsSigned(); });
}

ZIZI_API int32_t pdfGetInIsEncrypted(PPDF pdf) {
  return capi::Value(pdf, "GetInIsEncrypted", [](CPDF& d) { return d.GetInIsEncrypted(); });
}

// The bits come back in a signed integer, so test them with masks and not by comparing sizes: with
// the top bit set, 0x80000000 reads as -2147483648.
ZIZI_API int32_t pdfGetInEncryptionFlags(PPDF pdf) {
  return capi::Value(pdf, "GetInEncryptionFlags", [](CPDF& d) { return d.GetInEncryptionFlags(); });
}

ZIZI_API int32_t pdfGetInNamedDestCount(PPDF pdf) {
  return capi::Value(pdf, "GetInNamedDestCount", [](CPDF& d) { return d.GetInNamedDestCount(); });
}

// The index is passed on unchanged, and the entry is delivered through dest, so the return value
// carries just the status.
ZIZI_API int32_t pdfGetInNamedDest(PPDF pdf, int32_t index, TPDFNamedDest* dest) {
  return capi::Succeeds(pdf, "GetInNamedDest", [&](CPDF& d) { return d.GetInNamedDest(index, dest); });
}

ZIZI_API int32_t pdfSetImportFlags(PPDF pdf, int32_t flags) {
  return capi::Succeeds(pdf, "SetImportFlags", [&](CPDF& d) {
    // Replaces the whole set of bits. To add one, read the flags with pdfGetImportFlags, combine
    // and write back: with 5 stored, writing 7 adds bit 2, while writing 2 alone drops the 5.
    d.importFlags = flags;
    // Zero is the engine's code for success, which capi::Succeeds translates for the caller. A
    // plain assignment cannot fail, so no other code is needed.
    return 0;
  });
}

// A second, independent set of bits: it leaves importFlags alone, and pdfGetImportFlags does not
// report it. As there, the new value replaces the old one entirely.
ZIZI_API int32_t pdfSetImportFlags2(PPDF pdf, int32_t flags) {
  return capi::Succeeds(pdf, "SetImportFlags2", [&](CPDF& d) {
    d.importFlags2 = flags;
    return 0;
  });
}

ZIZI_API int32_t pdfGetImportFlags(PPDF pdf) {
  return capi::Value(pdf, "GetImportFlags", [](CPDF& d) { return d.importFlags; });
}

ZIZI_API int32_t pdfSetUseGlobalImpFiles(PPDF pdf, int32_t value) {
  return capi::Succeeds(pdf, "SetUseGlobalImpFiles", [&](CPDF& d) {
    // Any nonzero value switches the flag on. A caller that sets 2 or -1 reads back 1 from
    // pdfGetUseGlobalImpFiles, not the original number.
    d.flags.useGlobalImpFiles = value != 0;
    return 0;
  });
}

ZIZI_API int32_t pdfGetUseGlobalImpFiles(PPDF pdf) {
  return capi::Value(pdf, "GetUseGlobalImpFiles",
                     [](CPDF& d) -> int32_t { return d.flags.useGlobalImpFiles ? 1 : 0; });
}

// Has no source argument, so the information to import must come from state that the CPDF object
// already holds.
ZIZI_API int32_t pdfImportDocInfo(PPDF pdf) {
  return capi::Succeeds(pdf, "ImportDocInfo", [](CPDF& d) { return d.ImportDocInfo(); });
}

// This export, the wide one and the buffer one all run under the operation name LoadFDFData, so
// the name does not reveal the kind of source.
ZIZI_API int32_t pdfLoadFDFDataA(PPDF pdf, const char* fileName, const char* password, int32_t flags) {
  return capi::Succeeds(pdf, "LoadFDFData", [&](CPDF& d) { return d.LoadFDFDataA(fileName, password, flags); });
}

// The file name alone is wide; the password remains a char string in all three variants.
ZIZI_API int32_t pdfLoadFDFDataW(PPDF pdf, const uint16_t* fileName, const char* password, int32_t flags) {
  return capi::Succeeds(pdf, "LoadFDFData", [&](CPDF& d) {
    return d.LoadFDFDataW(reinterpret_cast<const char16_t*>(fileName), password, flags);
  });
}

ZIZI_API int32_t pdfLoadFDFDataEx(PPDF pdf, const void* buffer, uint32_t size, const char* password,
                                  int32_t flags) {
  return capi::Succeeds(pdf, "LoadFDFData",
                        [&](CPDF& d) { return d.LoadFDFDataEx(buffer, size, password, flags); });
}

// Hands back the engine's number through capi::Value, whereas pdfImportCatalogObjects reduces its
// result to success or failure. Callers therefore have to read the two return values differently.
ZIZI_API int32_t pdfImportBookmarks(PPDF pdf) {
  return capi::Value(pdf, "ImportBookmarks", [](CPDF& d) { return d.ImportBookmarks(); });
}

ZIZI_API int32_t pdfImportCatalogObjects(PPDF pdf) {
  return capi::Succeeds(pdf, "ImportCatalogObjects", [](CPDF& d) { return d.ImportCatalogObjects(); });
}

// firstPage and the two factors reach the engine unchecked by this layer, so any limits on them
// are those of ImportPDFFile.
ZIZI_API int32_t pdfImportPDFFile(PPDF pdf, int32_t firstPage, double sx, double sy) {
  return capi::Value(pdf, "ImportPDFFile", [&](CPDF& d) { return d.ImportPDFFile(firstPage, sx, sy); });
}

// Takes the page alone; pdfImportPageEx adds two doubles and goes to an engine method of its own.
ZIZI_API int32_t pdfImportPage(PPDF pdf, int32_t page) {
  return capi::Value(pdf, "ImportPage", [&](CPDF& d) { return d.ImportPage(page); });
}

ZIZI_API int32_t pdfImportPageEx(PPDF pdf, int32_t page, double sx, double sy) {
  return capi::Value(pdf, "ImportPageEx", [&](CPDF& d) { return d.ImportPageEx(page, sx, sy); });
}

// Buffer is the address of the caller's pointer, which the engine can set, while the return value
// carries a number. No copy of the content is made at this level.
ZIZI_API int32_t pdfGetContent(PPDF pdf, char** buffer) {
  return capi::Value(pdf, "GetContent", [&](CPDF& d) { return d.GetContent(buffer); });
}

// The reverse direction takes an explicit size, so the pointer alone does not define the content.
// The size has to match the bytes that buffer really holds.
ZIZI_API int32_t pdfSetContent(PPDF pdf, const char* buffer, uint32_t size) {
  return capi::Succeeds(pdf, "SetContent", [&](CPDF& d) { return d.SetContent(buffer, size); });
}

// Selects by index, while pdfEditTemplate2 selects by handle. Both are int32_t, so passing the
// wrong kind of number compiles without complaint.
ZIZI_API int32_t pdfEditTemplate(PPDF pdf, int32_t index) {
  return capi::Succeeds(pdf, "EditTemplate", [&](CPDF& d) { return d.EditTemplate(index); });
}

ZIZI_API int32_t pdfEditTemplate2(PPDF pdf, int32_t handle) {
  return capi::Succeeds(pdf, "EditTemplate2", [&](CPDF& d) { return d.EditTemplate2(handle); });
}

// The result is a number that is passed on, while FlattenForm below yields a status. Exchanging
// the wrappers would change what callers get: a status of 0 means success to capi::Succeeds but
// would be returned as a plain number by capi::Value.
ZIZI_API int32_t pdfFlattenAnnots(PPDF pdf, int32_t flags) {
  return capi::Value(pdf, "FlattenAnnots", [&](CPDF& d) { return d.FlattenAnnots(flags); });
}

ZIZI_API int32_t pdfFlattenForm(PPDF pdf) {
  return capi::Succeeds(pdf, "FlattenForm", [](CPDF& d) { return d.FlattenForm(); });
}

}  // extern "C"
