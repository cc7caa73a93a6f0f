// Creating a document (to a file, to memory or to a caller's open file),
// redirecting its output, handing out a memory document's bytes, and the
// document information entries.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "document/pdf.h"
#include "foundation/alloc.h"
#include "foundation/encoding_tables.h"
#include "foundation/error_codes.h"
#include "foundation/text_convert.h"
#include "output/swap_file.h"

namespace ZADADU {

namespace {

// Growth blocks of a memory document's stream.
constexpr int32_t kMemoryBlockA = 262144;
constexpr int32_t kMemoryBlockW = 65536;
// The share flag that denies other readers and writers (no effect on Linux).
constexpr int32_t kDenyReadWrite = 0x10;

std::unique_ptr<char[]> CopyOf(const char* text) {
  const size_t n = std::strlen(text);
  auto copy = std::make_unique<char[]>(n + 1);
  std::memcpy(copy.get(), text, n + 1);
  return copy;
}

// A UTF-16 path with an unpaired surrogate names no file.
bool WellFormedPath(const char16_t* path) {
  return path == nullptr || IsWellFormedUtf16(path, static_cast<uint32_t>(WStrLen(path)));
}

// The document's error state, its default Producer, its file identifier,
// and the swap file when one is configured; then the stream becomes the
// output and the document is open.
EngineResult StartDocument(CPDF& d, std::unique_ptr<CStream> stream, std::unique_ptr<char[]> path,
                           const char* operation) {
  // Random, so that documents made in the same second still differ.
  char id[33];
  d.security.NewFileIdentifier(id);
  d.InitDocument();
  if (d.docInfo.Find(kInfoProducer) == nullptr) {
    const int n = std::snprintf(d.textBuffer, sizeof d.textBuffer, "Kestrova %s", CPDF::GetKestrovaVersion());
    const EngineResult result = d.docInfo.SetA(kInfoProducer, nullptr, d.textBuffer, static_cast<uint32_t>(n));
    if (result < 0) return d.ReportError(result, operation);
  }
  std::memcpy(d.fileID, id, sizeof id);
  d.outputStream = std::move(stream);
  d.outputPath = std::move(path);
  d.memoryWritten = false;
  if (d.swapThreshold >= 1 && !d.swap) {
    // The document stays open when the swap file cannot be made.
    const EngineResult result = d.NewSwapFile(d.flags.useSwapFile, d.swapThreshold);
    if (result < 0) return d.ReportError(result, operation);
  }
  return 0;
}

// The permission bits a file made now gets: 0666 less the umask, read
// without changing it (other threads may be creating files).
mode_t NewFileMode() {
  mode_t mask = 022;
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[128];
    while (std::fgets(line, sizeof line, status) != nullptr)
      if (std::strncmp(line, "Umask:", 6) == 0) mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
    std::fclose(status);
  }
  return 0666 & ~mask;
}

// The output of a document that goes to path. A regular file (or a new
// one) is written as a temp file beside it, which CloseFile renames over it
// once everything is written: a failure, an abort or a document freed
// without a close leave the file as it was. A device or a pipe is written
// directly. *target takes the name CloseFile renames to (a symbolic link is
// followed, so that the link stays). Null when it cannot be opened.
std::unique_ptr<CStream> OpenOutput(const char* path, std::string* target) {
  *target = path;
  struct stat info {};
  if (lstat(path, &info) == 0 && S_ISLNK(info.st_mode)) {
    if (char* real = realpath(path, nullptr)) {
      *target = real;
      std::free(real);
    }
  }
  auto stream = std::make_unique<CStream>();
  const bool exists = stat(target->c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) return nullptr;
  if (exists && !S_ISREG(info.st_mode)) {
    if (!stream->OpenA(target->c_str(), "w+b", kDenyReadWrite)) return nullptr;
    target->clear();  // nothing to rename
    return stream;
  }
  const size_t slash = target->rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target->substr(0, slash);
  if (stream->CreateTempFile(folder.c_str()) < 0) return nullptr;
  // The file keeps its permission bits; a new one gets those of a new file.
  const mode_t mode = exists ? (info.st_mode & 07777) : NewFileMode();
  if (fchmod(fileno(stream->GetFile()), mode) != 0) return nullptr;
  return stream;
}

EngineResult CreateNewPDF(CPDF& d, const char* path, int32_t memoryBlock, const char* operation) {
  d.lastError = 0;
  // The report aborts: the open document is freed once the call returns.
  if (d.HaveOpenDoc()) return d.ReportError(kPDFAlreadyOpen, operation);
  if (path == nullptr || path[0] == 0)
    return StartDocument(d, std::make_unique<CStream>(memoryBlock), nullptr, operation);
  std::string target;
  std::unique_ptr<CStream> stream = OpenOutput(path, &target);
  if (!stream) return d.ReportError(kCannotOpenFile, operation);
  return StartDocument(d, std::move(stream), target.empty() ? CopyOf(path) : CopyOf(target.c_str()), operation);
}

EngineResult OpenOutputFile(CPDF& d, const char* path) {
  constexpr const char* kOperation = "OpenOutputFile";
  if (const EngineResult result = d.RequireDocument(kOperation); result < 0) return result;
  // The new file is opened first: when it cannot be, the earlier output
  // stays in force and CloseFile writes there.
  std::string target;
  std::unique_ptr<CStream> stream = path != nullptr && path[0] != 0 ? OpenOutput(path, &target) : nullptr;
  if (!stream) return d.ReportError(kCannotOpenFile, kOperation);
  // Nothing is written before CloseFile; the earlier temp file goes.
  d.outputStream = std::move(stream);
  d.outputPath = target.empty() ? CopyOf(path) : CopyOf(target.c_str());
  d.memoryWritten = false;
  return 0;
}

EngineResult CheckDocInfoExKey(CPDF& d, int32_t key, const char* name, const char* operation) {
  if (key < 0 || key == kInfoReserved) return d.ReportError(kEnumNotDefined, operation);
  if (key == kInfoCustom && (name == nullptr || name[0] == 0)) return d.ReportError(kNullString, operation);
  return 0;
}

uint32_t Length(const char* text) { return text != nullptr ? static_cast<uint32_t>(std::strlen(text)) : 0; }
uint32_t Length(const char16_t* text) { return text != nullptr ? static_cast<uint32_t>(WStrLen(text)) : 0; }

EngineResult SetEntry(CPDF& d, int32_t key, const char* name, const char* text) {
  return d.docInfo.SetA(key, name, text, Length(text));
}
EngineResult SetEntry(CPDF& d, int32_t key, const char* name, const char16_t* text) {
  return d.docInfo.SetW(key, name, text, Length(text));
}

template <class Char>
EngineResult SetDocInfo(CPDF& d, int32_t key, const Char* text, const char* operation) {
  if (key < 0 || key > kInfoCompany) return d.ReportError(kEnumNotDefined, operation);
  const EngineResult result = SetEntry(d, key, nullptr, text);
  return result < 0 ? d.ReportError(result, operation) : 0;
}

// A custom key named like a standard entry sets that entry, so that the
// Info dictionary never holds a key twice; the keys the writer sets itself
// cannot be custom.
EngineResult StandardKeyOf(CPDF& d, int32_t* key, const char** name, const char* operation) {
  if (*key != kInfoCustom) return 0;
  const char* bare = (*name)[0] == '/' ? *name + 1 : *name;
  static const char* const kStandard[] = {"Author", "Creator", "Keywords", "Producer", "Subject", "Title", "Company"};
  for (int32_t k = 0; k < 7; ++k) {
    if (std::strcmp(bare, kStandard[k]) != 0) continue;
    *key = k;
    *name = nullptr;
    return 0;
  }
  for (const char* own : {"CreationDate", "ModDate", "Trapped", "GTS_PDFXVersion", "GTS_PDFXConformance"})
    if (std::strcmp(bare, own) == 0) return d.ReportError(kInvalidValue, operation);
  return 0;
}

template <class Char>
EngineResult SetDocInfoEx(CPDF& d, int32_t key, const char* name, const Char* text, const char* operation) {
  if (const EngineResult result = CheckDocInfoExKey(d, key, name, operation); result < 0) return result;
  if (const EngineResult result = StandardKeyOf(d, &key, &name, operation); result < 0) return result;
  const EngineResult result = SetEntry(d, key, key == kInfoCustom ? name : nullptr, text);
  return result < 0 ? d.ReportError(result, operation) : 0;
}

}  // namespace

EngineResult CPDF::CreateNewPDFA(const char* path) {
  return CreateNewPDF(*this, path, kMemoryBlockA, "CreateNewPDFA");
}

EngineResult CPDF::CreateNewPDFW(const char16_t* path) {
  if (!WellFormedPath(path)) return ReportError(kInvalidValue, "CreateNewPDFW");
  const std::string utf8 = Utf16ToUtf8(path);
  return CreateNewPDF(*this, utf8.c_str(), kMemoryBlockW, "CreateNewPDFW");
}

EngineResult CPDF::BeginDoc(FILE* file) {
  constexpr const char* kOperation = "BeginDoc";
  lastError = 0;
  if (HaveOpenDoc()) return ReportError(kPDFAlreadyOpen, kOperation);
  if (file == nullptr) return ReportError(kNullOutputStream, kOperation);
  auto stream = std::make_unique<CStream>();
  stream->AttachFile(file);
  return StartDocument(*this, std::move(stream), nullptr, kOperation);
}

EngineResult CPDF::OpenOutputFileA(const char* path) { return OpenOutputFile(*this, path); }

EngineResult CPDF::OpenOutputFileW(const char16_t* path) {
  if (!WellFormedPath(path)) return ReportError(kInvalidValue, "OpenOutputFile");
  const std::string utf8 = Utf16ToUtf8(path);
  return OpenOutputFile(*this, path != nullptr ? utf8.c_str() : nullptr);
}

uint8_t* CPDF::GetBuffer(uint32_t* size) {
  constexpr const char* kOperation = "GetBuffer";
  if (size == nullptr) {
    ReportError(kNullPointer, kOperation);
    return nullptr;
  }
  *size = 0;
  if (RequireDocument(kOperation) < 0) return nullptr;
  if (!outputStream->IsMemory()) {
    ReportError(kNotInMemory, kOperation);
    return nullptr;
  }
  *size = outputStream->GetBufferSize();
  return outputStream->GetPointerAt(0);
}

EngineResult CPDF::SetDocInfoA(int32_t key, const char* text) {
  return SetDocInfo(*this, key, text, "SetDocInfoA");
}

EngineResult CPDF::SetDocInfoW(int32_t key, const char16_t* text) {
  return SetDocInfo(*this, key, text, "SetDocInfoW");
}

EngineResult CPDF::SetDocInfoExA(int32_t key, const char* name, const char* text) {
  return SetDocInfoEx(*this, key, name, text, "SetDocInfoExA");
}

EngineResult CPDF::SetDocInfoExW(int32_t key, const char* name, const char16_t* text) {
  return SetDocInfoEx(*this, key, name, text, "SetDocInfoExW");
}

int32_t CPDF::DocInfoText(const DocInfoEntry* entry, char16_t** text, const char* operation) {
  *text = nullptr;
  if (entry == nullptr) return 0;
  const DualString& value = entry->value;
  if (value.ansi == nullptr) {
    *text = value.wide;
    return value.wide != nullptr ? static_cast<int32_t>(value.length) : 0;
  }
  // 8-bit values are Windows-1252, also those read from an import file:
  // the import keeps a value that Windows-1252 cannot hold as UTF-16.
  uint8_t*& place = NextRingPlace();
  auto* units = static_cast<char16_t*>(MemAlloc((static_cast<size_t>(value.length) + 1) * sizeof(char16_t)));
  if (units == nullptr) return ReportError(kOutOfMemory, operation);
  const auto* bytes = reinterpret_cast<const uint8_t*>(value.ansi);
  for (uint32_t i = 0; i < value.length; ++i) units[i] = WinAnsiToUnicode[bytes[i]];
  units[value.length] = 0;
  place = reinterpret_cast<uint8_t*>(units);
  *text = units;
  return static_cast<int32_t>(value.length);
}

int32_t CPDF::DocInfoFields(const DocInfoEntry& entry, int32_t* key, const char** name, const void** value,
                            int32_t* unicode) noexcept {
  *key = entry.key;
  *unicode = entry.value.ansi == nullptr && entry.value.wide != nullptr ? 1 : 0;
  *value = entry.value.ansi != nullptr ? static_cast<const void*>(entry.value.ansi)
                                       : static_cast<const void*>(entry.value.wide);
  const char* custom = entry.customKey.text;
  *name = custom != nullptr && custom[0] == '/' ? custom + 1 : custom;
  return static_cast<int32_t>(entry.value.length);
}

int32_t CPDF::GetDocInfo(int32_t key, char16_t** text) {
  constexpr const char* kOperation = "GetDocInfo";
  if (text == nullptr) return ReportError(kNullPointer, kOperation);
  *text = nullptr;
  if (key == kInfoCustom) return 0;
  return DocInfoText(docInfo.Find(key), text, kOperation);
}

int32_t CPDF::GetDocInfoEx(int32_t index, int32_t* key, const char** name, const void** value,
                           int32_t* unicode) {
  constexpr const char* kOperation = "GetDocInfoEx";
  if (index < 0 || index >= docInfo.entries.GetCount()) return ReportError(kInvalidHandle, kOperation);
  if (key == nullptr || name == nullptr || value == nullptr || unicode == nullptr)
    return ReportError(kNullPointer, kOperation);
  return DocInfoFields(*docInfo.entries[index], key, name, value, unicode);
}

}  // namespace ZADADU
