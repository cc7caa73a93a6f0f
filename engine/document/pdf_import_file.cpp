// The document's import file: opening and closing it, the queries about it
// and taking over its document information.
#include <cstring>
#include <new>

#include "document/pdf.h"
#include "foundation/alloc.h"
#include "foundation/error_codes.h"
#include "foundation/stream.h"
#include "import/pdf_import.h"

namespace ZADADU {

namespace {

// Opens the stream as the document's import file; a failure leaves none.
EngineResult OpenImport(CPDF& d, CStream& stream, int32_t passwordKind, const char* password,
                        const char* operation) {
  // The unique_ptr owns the importer until release() below, so each early return before that
  // destroys it and the document gets none. A refusal by MemMayAllocate() and a failed new both
  // end as null and are reported alike.
  std::unique_ptr<CPDFImport> parser(MemMayAllocate() ? new (std::nothrow) CPDFImport() : nullptr);
  if (!parser) return d.ReportError(kOutOfMemory, operation);
  const EngineResult r = parser->Open(stream, passwordKind, password, d.flags.useExactPwd);
  if (r < 0) return d.ReportError(r, operation);
  d.importPermissions = parser->GetPermissions();
  // The output needs at least the version of what it may take over;
  // PDF/A and PDF/X settings (10 and above) stay, and a 2.x file (20 and
  // above) leaves the output its own 1.x version.
  const int32_t inVersion = parser->GetPDFVersion();
  // With the output at 4, a file at 7 raises it to 7 and a file at 3 changes nothing; an output at
  // 12 keeps its setting whatever the file has.
  if (d.pdfVersion < 10 && inVersion < 10 && inVersion > d.pdfVersion) d.pdfVersion = inVersion;
  // Pages and stored objects of this file are imported once each.
  if (d.InitImportObjectTable(parser->GetObjectCount()) < 0) return d.ReportError(kOutOfMemory, operation);
  parser->SetDocument(&d);
  // Read while the local pointer still holds the importer: release() on the next line empties it.
  const EngineResult skipped = parser->SkippedNameTreeEntry();
  d.importParser.Reset(parser.release());
  if (skipped < 0) {
    // The file opens without the name-tree entries it could not read.
    const EngineResult w = d.ReportError(MakeError(kErrWarning, ErrorNumber(skipped)), operation);
    if (d.AbortPending()) return w;
  }
  return 0;
}

}  // namespace

namespace {

// Char is char or char16_t, and the overload of OpenForReading() follows from it; all else is the
// same for both kinds of path.
template <class Char>
EngineResult OpenImportPath(CPDF& d, const Char* path, int32_t passwordKind, const char* password) {
  constexpr const char* kOperation = "OpenImportFile";
  // The former import file goes before the path is looked at, so a null path or a file that cannot
  // be opened leaves no import file rather than the old one.
  d.importParser.Reset();
  if (path == nullptr) return d.ReportError(kNullString, kOperation);
  CStream file;
  if (!OpenForReading(file, path)) return d.ReportError(kCannotOpenFile, kOperation);
  return OpenImport(d, file, passwordKind, password, kOperation);
}

}  // namespace

EngineResult CPDF::OpenImportFileA(const char* path, int32_t passwordKind, const char* password) {
  return OpenImportPath(*this, path, passwordKind, password);
}

EngineResult CPDF::OpenImportFileW(const char16_t* path, int32_t passwordKind, const char* password) {
  return OpenImportPath(*this, path, passwordKind, password);
}

EngineResult CPDF::OpenImportBuffer(const void* buffer, uint32_t size, int32_t passwordKind, const char* password) {
  constexpr const char* kOperation = "OpenImportBuffer";
  importParser.Reset();
  // Only the pointer is tested here; a size of 0 goes on to the importer's Open(), whose result
  // decides.
  if (buffer == nullptr) return ReportError(kNullPointer, kOperation);
  // The importer copies what it reads; the caller's buffer is never kept.
  CStream memory(128);
  memory.SetBuffer(static_cast<uint8_t*>(const_cast<void*>(buffer)), size);
  return OpenImport(*this, memory, passwordKind, password, kOperation);
}

// Returns 0 also when no file is open, as resetting an empty importer and empty tables changes
// nothing.
EngineResult CPDF::CloseImportFile() {
  importParser.Reset();
  // A count of 0 leaves the object tables empty, so no object number of the closed file can find
  // an entry. Templates made from it but not placed yet are parked first, and destinations waiting
  // for them can still be resolved later.
  InitImportObjectTable(0);
  // All bits but the lowest two are set; the next successful open replaces the value with the
  // file's own permissions.
  importPermissions = 0xFFFFFFFC;
  return 0;
}

namespace {

// Runs query on the open import file, or reports that there is none.
template <class Query>
EngineResult WithParser(CPDF& d, const char* operation, Query&& query) {
  CPDFImport* parser = d.importParser.Get();
  if (parser == nullptr) return d.ReportError(kNoImportFile, operation);
  // What the query returns is the result of the public method, so a query reports its own errors
  // before returning them.
  return query(*parser);
}

}  // namespace

EngineResult CPDF::GetInPageCount() {
  return WithParser(*this, "GetInPageCount", [](CPDFImport& p) { return p.GetPageCount(); });
}

EngineResult CPDF::GetInPDFVersion() {
  return WithParser(*this, "GetInPDFVersion", [](CPDFImport& p) { return p.GetPDFVersion(); });
}

EngineResult CPDF::GetInBBox(int32_t page, int32_t boundary, ::TPDFRect* rect) {
  constexpr const char* kOperation = "GetInBBox";
  return WithParser(*this, kOperation, [&](CPDFImport& p) {
    if (rect == nullptr) return ReportError(kNullPointer, kOperation);
    double box[4];
    const EngineResult r = p.GetPageBBox(page, boundary, box);
    rect->Left = box[0];
    rect->Bottom = box[1];
    rect->Right = box[2];
    rect->Top = box[3];
    return r < 0 ? ReportError(r, kOperation) : 0;
  });
}

EngineResult CPDF::GetInOrientation(int32_t page) {
  constexpr const char* kOperation = "GetInOrientation";
  return WithParser(*this, kOperation, [&](CPDFImport& p) {
    const EngineResult r = p.GetPageRotate(page);
    // A page's rotation may be negative, so -90 is returned as a valid result and only values
    // below -360 count as errors. Callers need the same test; checking for less than 0 would
    // reject good pages.
    return r < -360 ? ReportError(r, kOperation) : r;
  });
}

int32_t CPDF::GetInDocInfo(int32_t key, char16_t** text) {
  constexpr const char* kOperation = "GetInDocInfo";
  return WithParser(*this, kOperation, [&](CPDFImport& p) {
    if (text == nullptr) return ReportError(kNullPointer, kOperation);
    // The custom key is not looked up and reaches DocInfoText() as a null entry; custom entries
    // are read by index with GetInDocInfoEx().
    return DocInfoText(key == kInfoCustom ? nullptr : p.FindDocInfoEntry(key), text, kOperation);
  });
}

EngineResult CPDF::GetInDocInfoCount() {
  return WithParser(*this, "GetInDocInfoCount", [](CPDFImport& p) { return p.GetDocInfoCount(); });
}

int32_t CPDF::GetInDocInfoEx(int32_t index, int32_t* key, const char** name, const void** value,
                             int32_t* unicode) {
  constexpr const char* kOperation = "GetInDocInfoEx";
  return WithParser(*this, kOperation, [&](CPDFImport& p) {
    const DocInfoEntry* entry = p.GetDocInfoEntry(index);
    if (entry == nullptr) return ReportError(kInvalidHandle, kOperation);
    // All four outputs are required, and none is written before this test has passed. A bad index
    // is reported first, even when pointers are null as well.
    if (key == nullptr || name == nullptr || value == nullptr || unicode == nullptr)
      return ReportError(kNullPointer, kOperation);
    return DocInfoFields(*entry, key, name, value, unicode);
  });
}

EngineResult CPDF::GetInPrintSettings(::TPDFPrintSettings* settings) {
  constexpr const char* kOperation = "GetInPrintSettings";
  return WithParser(*this, kOperation, [&](CPDFImport& p) {
    if (settings == nullptr) return ReportError(kNullPointer, kOperation);
    const ImportPrintSettings& s = p.GetPrintSettings();
    settings->DuplexMode = s.duplex;
    settings->NumCopies = s.numCopies;
    settings->PickTrayByPDFSize = s.pickTrayByPDFSize;
    // The caller gets a pointer into the vector's own storage, not a copy, and must not free it;
    // an empty list gives null.
    settings->PrintRanges = s.pageRange.empty() ? nullptr : const_cast<int32_t*>(s.pageRange.data());
    // The count is in ranges, each a pair of numbers in the array: four numbers make two ranges.
    settings->PrintRangesCount = static_cast<int32_t>(s.pageRange.size() / 2);
    settings->PrintScaling = s.printScaling;
    std::memset(settings->Reserved, 0, sizeof settings->Reserved);
    return 0;
  });
}

EngineResult CPDF::GetInIsCollection() {
  return WithParser(*this, "GetInIsCollection", [](CPDFImport& p) { return p.IsCollection() ? 1 : 0; });
}

EngineResult CPDF::GetInIsXFAForm() {
  return WithParser(*this, "GetInIsXFAForm", [](CPDFImport& p) { return p.IsXFAForm() ? 1 : 0; });
}

EngineResult CPDF::GetInIsSigned() {
  // Unlike the yes-or-no queries around it, this returns the signature flags as they are, so
  // callers test for nonzero rather than for 1.
  return WithParser(*this, "GetInIsSigned", [](CPDFImport& p) { return p.GetSigFlags(); });
}

EngineResult CPDF::GetInIsEncrypted() {
  return WithParser(*this, "GetInIsEncrypted", [](CPDFImport& p) { return p.IsEncrypted() ? 1 : 0; });
}

EngineResult CPDF::GetInEncryptionFlags() {
  // The unsigned permission bits are returned as a signed number: 0xFFFFFFFC comes back as -4. A
  // negative result is therefore not in itself an error.
  return WithParser(*this, "GetInEncryptionFlags",
                    [](CPDFImport& p) { return static_cast<EngineResult>(p.GetPermissions()); });
}

EngineResult CPDF::GetInNamedDestCount() {
  return WithParser(*this, "GetInNamedDestCount", [](CPDFImport& p) { return p.GetDestCount(); });
}

EngineResult CPDF::GetInNamedDest(int32_t index, ::TPDFNamedDest* dest) {
  constexpr const char* kOperation = "GetInNamedDest";
  return WithParser(*this, kOperation, [&](CPDFImport& p) {
    if (dest == nullptr) return ReportError(kNullPointer, kOperation);
    // The count covers both sources below, so this one test keeps the index valid for either of
    // them.
    if (index < 0 || index >= p.GetDestCount()) return ReportError(kInvalidHandle, kOperation);
    DestRecord record;
    const auto& catalogDests = p.GetCatalogDests();
    // One index runs over two lists, the catalog's destinations first and the name tree's after
    // them. With three in the catalog, index 2 is the last of those and index 5 asks
    // ReadNamedDest() for entry 2.
    if (static_cast<size_t>(index) < catalogDests.size()) {
      const CatalogDest& found = *catalogDests[index];
      const char* text = found.name.text;
      // Catalog destinations are keyed by PDF names, whose leading slash is not part of the name:
      // "/Chap1" with length 6 is returned as "Chap1" with length 5.
      const int32_t slash = text != nullptr && text[0] == '/' ? 1 : 0;
      dest->Name = text != nullptr ? text + slash : nullptr;
      dest->NameW = nullptr;
      dest->NameLen = static_cast<int32_t>(found.name.Length()) - slash;
      record = found.dest;
    } else {
      const DualString* name = nullptr;
      const EngineResult r = p.ReadNamedDest(index - static_cast<int32_t>(catalogDests.size()), &name, &record);
      if (r < 0) return ReportError(r, kOperation);
      dest->Name = name->ansi;
      // Just one form is handed out: the wide name is set only when there is no ansi one, so
      // callers look at Name first and then at NameW.
      dest->NameW = name->ansi == nullptr ? reinterpret_cast<const uint16_t*>(name->wide) : nullptr;
      dest->NameLen = static_cast<int32_t>(name->length);
    }
    // The file's own page, 0 for none, whatever was imported before.
    dest->DestPage = p.FilePage(record.pageIndex) + 1;
    dest->DestPos.Left = record.coords[0];
    dest->DestPos.Bottom = record.coords[1];
    dest->DestPos.Right = record.coords[2];
    dest->DestPos.Top = record.coords[3];
    dest->DestType = record.fitType;
    return 0;
  });
}

EngineResult CPDF::ImportDocInfo() {
  constexpr const char* kOperation = "ImportDocInfo";
  return WithParser(*this, kOperation, [&](CPDFImport& p) {
    p.SetImportFlags(static_cast<uint32_t>(importFlags), static_cast<uint32_t>(importFlags2));
    // Without this bit the call succeeds and takes nothing over, though the importer has received
    // the flags by then.
    if ((importFlags & 0x8000) == 0) return 0;
    const DocInfoList& imported = p.GetDocInfo();
    for (int32_t i = 0; i < imported.entries.GetCount(); ++i) {
      const EngineResult r = docInfo.AddImported(*imported.entries[i]);
      // The first failure ends the loop; entries added before it stay in the document.
      if (r < 0) return ReportError(r, kOperation);
    }
    return 0;
  });
}

EngineResult CPDF::ImportBookmarks() {
  constexpr const char* kOperation = "ImportBookmarks";
  return WithParser(*this, kOperation, [&](CPDFImport& p) {
    p.SetDocument(this);
    // The importer keeps the flags it was last given, so bookmarks set their own here whatever
    // importFlags says. Page and document information imports set theirs again before they read.
    p.SetImportFlags(8, 0);
    const EngineResult r = p.ImportBookmarks();
    // Done before the result is checked, so bookmarks read ahead of a failure also find their
    // pages. The false keeps those whose page has not come in yet waiting for it.
    ResolveImportedPages(false);
    if (r < 0) return ReportError(r, kOperation);
    // This counts all bookmarks of the document, including those it had before the import.
    return bookmarks.GetCount();
  });
}

}  // namespace ZADADU
