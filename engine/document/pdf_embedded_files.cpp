// Attaching files to the document, and reading, counting and deleting
// them.
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "document/pdf.h"
#include "foundation/error_codes.h"
#include "foundation/text_convert.h"
#include "import/decode_filters.h"
#include "output/embedded_file.h"
#include "output/pdf_date.h"
#include "platform/file_times.h"
#include "security/md5.h"

namespace ZADADU {

namespace {

// Turns files on disk or caller buffers into FileSpec entries of the document's embedded file
// list, and hands entries out or removes them by index. Both ways in fill a new FileSpec with one
// stream, name it with NameFile, let FinishStream add checksum, sizes, dates and optional
// compression, and append it with AddEmbeddedFile. The index returned there is what
// GetEmbeddedFile and DeleteEmbeddedFile take. The list exists only once a file has been added and
// goes away with its last entry. Reading with decompression changes the stored stream itself, so
// later calls see the decompressed data.
constexpr EngineResult kFileTooShort = MakeError(kErrFile, 160);
constexpr EngineResult kBufferTooShort = MakeError(kErrArgument, 149);
// The sizes the file's /DL and /Size hold are 32-bit.
constexpr int64_t kMaxEmbeddedSize = INT32_MAX;

// A null text counts as length 0, so an optional argument can be measured without a check by the
// caller.
template <class Char>
uint32_t Length(const Char* text) {
  if (text == nullptr) return 0;
  if constexpr (std::is_same_v<Char, char>)
    return static_cast<uint32_t>(std::strlen(text));
  else
    return static_cast<uint32_t>(WStrLen(text));
}

// Picks the 8-bit or UTF-16 setter at compile time, which lets the templates below serve both the
// A and the W entry points with one body.
template <class Char>
EngineResult SetText(DualString& text, const Char* value, uint32_t n) {
  if constexpr (std::is_same_v<Char, char>)
    return text.SetA(value, n);
  else
    return text.SetW(value, n);
}

// Setting bit 0x20 folds ASCII capitals to small letters, so "PDF" and "Pdf" match as well. The
// length is tested first, so a longer extension that merely begins with "pdf" does not match.
bool IsPdfExtension(const char16_t* ext, uint32_t n) {
  return n == 3 && (ext[0] | 0x20) == 'p' && (ext[1] | 0x20) == 'd' && (ext[2] | 0x20) == 'f';
}

// The names of a new file: its tree key, /F, /UF and the description.
// 8-bit names become UTF-16 keys from PDF 1.6 on; UTF-16 names keep their
// UTF-16 key and /UF and give /F in Windows-1252.
template <class Char>
EngineResult NameFile(FileSpec& spec, const Char* name, uint32_t n, const Char* description, int32_t pdfVersion) {
  EngineResult r;
  if constexpr (std::is_same_v<Char, char>) {
    // The key alone depends on the PDF version here; /F and /UF receive the 8-bit name unchanged
    // in either case.
    r = pdfVersion >= 6 && pdfVersion <= 9 ? spec.key.SetAnsiAsUnicode(name, n) : spec.key.SetA(name, n);
    if (r >= 0) r = spec.fileName.SetA(name, n);
    if (r >= 0) r = spec.unicodeFileName.SetA(name, n);
  } else {
    r = spec.key.SetW(name, n);
    if (r >= 0) r = spec.unicodeFileName.SetW(name, n);
    // The name is stored as UTF-16 first and then converted in place, because ToAnsi works on what
    // the string already holds.
    if (r >= 0) r = spec.fileName.SetW(name, n);
    if (r >= 0) r = spec.fileName.ToAnsi();
  }
  // A missing or empty description is not an error; the field is simply left unset.
  if (r >= 0 && description != nullptr && *description != 0)
    r = SetText(spec.description, description, Length(description));
  return r;
}

// Fills the stream's checksum and sizes and compresses its data when asked.
EngineResult FinishStream(CEmbeddedFileStream& stream, bool compress, int64_t created, int64_t modified,
                          CPDF& document) {
  // Expects the complete, still uncompressed data in the stream. Everything down to the size
  // fields describes those plain bytes, so it has to run before Compress replaces them.
  stream.params.reset(new (std::nothrow) EmbeddedFileParams);
  if (!stream.params || stream.efKey.Set("F", 1, false) < 0) return kOutOfMemory;
  const uint32_t size = stream.data.GetBufferSize();
  MD5Context md5;
  md5.Init();
  // The checksum covers the file as it was attached. Taken after compression it would no longer
  // match what a reader gets by extracting the file.
  md5.Update(stream.data.GetPointerAt(0), size);
  md5.Final(stream.params->checkSum);
  stream.params->hasCheckSum = true;
  // The cast cannot overflow for streams built in this file, as both callers refuse sizes of
  // INT32_MAX and above.
  stream.fileSize = static_cast<int32_t>(size);
  stream.params->size = stream.fileSize;
  if (compress) {
    if (const EngineResult r = stream.data.Compress(3, true); r < 0) return r;
    // The filter entry is added only after compression has succeeded, so the list describes the
    // bytes the stream really holds. DecompressStream relies on this to know what to undo.
    stream.filters.push_back(EmbeddedFilter{kFilterFlate, nullptr});
  }
  // A time of 0 means unknown and leaves the date out; so does a time that FormatPDFDate gives no
  // text for.
  if (created != 0)
    if (const char* date = document.FormatPDFDate(created)) stream.params->creationDate = date;
  if (modified != 0)
    if (const char* date = document.FormatPDFDate(modified)) stream.params->modDate = date;
  return 0;
}

}  // namespace

// Takes ownership of the spec and returns its index in the list, or a negative code. It reports no
// error itself; the callers do that under their own operation name.
EngineResult CPDF::AddEmbeddedFile(std::unique_ptr<FileSpec> spec) {
  if (!embeddedFiles) embeddedFiles.reset(new (std::nothrow) CEmbeddedFileList);
  if (!embeddedFiles) return kOutOfMemory;
  std::shared_ptr<FileSpec> shared;
  try {
    // Going from unique to shared ownership allocates a control block, which can throw. The
    // exception is turned into an error code here.
    shared = std::move(spec);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  if (!embeddedFiles->files.Push(std::move(shared))) return kOutOfMemory;
  return embeddedFiles->files.GetCount() - 1;
}

// Builds a complete FileSpec from a file without adding it to the document. Errors are reported
// under the operation name passed in, and result is assigned only on success. Until then the local
// pointer owns the spec, so every early return frees it.
template <class Char>
EngineResult CPDF::LoadFile(const Char* path, const Char* description, bool compress, const char* operation,
                            std::unique_ptr<FileSpec>& result) {
  CStream file;
  if (!OpenForReading(file, path)) return ReportError(kCannotOpenFile, operation);
  const int64_t size = file.FileSize();
  // Empty files are refused like unreadable ones, which matches the buffer variant's refusal of
  // size 0.
  if (size <= 0) return ReportError(kFileTooShort, operation);
  if (size >= kMaxEmbeddedSize) return ReportError(kInvalidValue, operation);

  std::unique_ptr<FileSpec> spec(new (std::nothrow) FileSpec);
  CEmbeddedFileStream* stream = spec ? spec->streams.AddNew() : nullptr;
  if (stream == nullptr) return ReportError(kOutOfMemory, operation);
  // A read error means the file did not deliver the size asked for and is reported as too short;
  // any other negative result is taken as lack of memory.
  if (const int32_t got = stream->data.ReadFrom(&file, static_cast<uint32_t>(size)); got < 0)
    return ReportError(got == kReadError ? kFileTooShort : kOutOfMemory, operation);
  int64_t created = 0, modified = 0;
  // The times are read through the open file, so this must come before Close. Failure is not
  // fatal: with both at 0, FinishStream writes no dates.
  if (!GetFileTimes(file.GetFile(), &created, &modified)) created = modified = 0;
  file.Close();

  // The name behind the last separator, the extension behind its last dot.
  const uint32_t length = Length(path);
  // Both separators are accepted on every platform. For "docs/a.b.pdf", start ends at 5 and dot at
  // 9, giving the name "a.b.pdf" and the extension "pdf".
  uint32_t start = length;
  while (start > 0 && path[start - 1] != '/' && path[start - 1] != '\\') --start;
  uint32_t dot = length;
  while (dot > start && path[dot - 1] != '.') --dot;
  const Char* name = path + start;
  if (const EngineResult r = NameFile(*spec, name, length - start, description, pdfVersion); r < 0)
    return ReportError(r, operation);
  // Without a dot in the name the loop above stops at start, so there is no extension. A dot in a
  // folder name is never reached.
  if (dot > start) {
    char16_t ext[4] = {};
    const uint32_t extLength = length - dot;
    // At most four characters are copied, but the true length goes to IsPdfExtension, so a cut-off
    // extension is not taken for a whole one.
    for (uint32_t i = 0; i < extLength && i < 4; ++i) ext[i] = static_cast<char16_t>(path[dot + i]);
    if (IsPdfExtension(ext, extLength) && stream->subtype.Set("application/pdf", 15, false) < 0)
      return ReportError(kOutOfMemory, operation);
  }
  if (const EngineResult r = FinishStream(*stream, compress, created, modified, *this); r < 0)
    return ReportError(r, operation);
  result = std::move(spec);
  return 0;
}

EngineResult CPDF::LoadFileSpec(const char* path, const char* description, bool compress, const char* operation,
                                std::unique_ptr<FileSpec>& spec) {
  return LoadFile(path, description, compress, operation, spec);
}

EngineResult CPDF::LoadFileSpec(const char16_t* path, const char16_t* description, bool compress,
                                const char* operation, std::unique_ptr<FileSpec>& spec) {
  return LoadFile(path, description, compress, operation, spec);
}

// The counterpart of LoadFile for data in memory. The name is required, since no path can supply
// one, and no MIME type is derived from it.
template <class Char>
EngineResult CPDF::AttachFileFromBuffer(const void* buffer, uint32_t size, const Char* name, const Char* description,
                                        bool compress) {
  static const char kOp[] = "AttachFileEx";
  if (buffer == nullptr || size == 0) return ReportError(kBufferTooShort, kOp);
  if (name == nullptr || *name == 0) return ReportError(kNullString, kOp);
  if (size >= kMaxEmbeddedSize) return ReportError(kInvalidValue, kOp);
  std::unique_ptr<FileSpec> spec(new (std::nothrow) FileSpec);
  CEmbeddedFileStream* stream = spec ? spec->streams.AddNew() : nullptr;
  if (stream == nullptr || stream->data.Write(buffer, size) < 0) return ReportError(kOutOfMemory, kOp);
  if (const EngineResult r = NameFile(*spec, name, Length(name), description, pdfVersion); r < 0)
    return ReportError(r, kOp);
  // A buffer has no file times, so the document clock serves as both creation and modification
  // date.
  const auto now = static_cast<int64_t>(DocumentClockNow());
  if (const EngineResult r = FinishStream(*stream, compress, now, now, *this); r < 0) return ReportError(r, kOp);
  const EngineResult index = AddEmbeddedFile(std::move(spec));
  return index < 0 ? ReportError(index, kOp) : index;
}

namespace {

template <class Char>
EngineResult AttachFromPath(CPDF& d, const Char* path, const Char* description, bool compress) {
  static const char kOp[] = "AttachFile";
  std::unique_ptr<FileSpec> spec;
  // LoadFile has already reported its error under this operation, so the code is passed on without
  // a second report.
  if (const EngineResult r = d.LoadFileSpec(path, description, compress, kOp, spec); r < 0) return r;
  const EngineResult index = d.AddEmbeddedFile(std::move(spec));
  return index < 0 ? d.ReportError(index, kOp) : index;
}

}  // namespace

EngineResult CPDF::AttachFileA(const char* path, const char* description, bool compress) {
  return AttachFromPath(*this, path, description, compress);
}

EngineResult CPDF::AttachFileW(const char16_t* path, const char16_t* description, bool compress) {
  return AttachFromPath(*this, path, description, compress);
}

EngineResult CPDF::AttachFileExA(const void* buffer, uint32_t size, const char* name, const char* description,
                                 bool compress) {
  return AttachFileFromBuffer(buffer, size, name, description, compress);
}

EngineResult CPDF::AttachFileExW(const void* buffer, uint32_t size, const char16_t* name,
                                 const char16_t* description, bool compress) {
  return AttachFileFromBuffer(buffer, size, name, description, compress);
}

// The one range check for caller indexes. It gives null for a missing list as well as for an index
// outside it, and the list keeps ownership of what it returns.
FileSpec* CPDF::EmbeddedFileAt(int32_t index) const noexcept {
  if (!embeddedFiles || index < 0 || index >= embeddedFiles->files.GetCount()) return nullptr;
  return embeddedFiles->files[index];
}

// Undoes the stream's leading Flate and empty filters. The output may not
// pass the larger of the decoder's cap and the size the caller declared;
// a size an imported file declares sizes nothing. Data that do not inflate
// to their end (cut short, not zlib) are an error, and the stream keeps
// its data, filters and sizes.
static EngineResult DecompressStream(CEmbeddedFileStream& stream) {
  bool found = false;
  while (!stream.filters.empty()) {
    const int32_t kind = stream.filters.front().kind;
    // Only the leading filters can be undone. With Flate followed by another kind, the Flate layer
    // is removed, the loop stops at the other, and the stream still counts as compressed.
    if (kind != kFilterDecoded && kind != kFilterFlate) break;
    found = true;
    if (kind == kFilterFlate) {
      // A size from the caller or from FinishStream is passed to the decoder as the expected size.
      // For imported files 0 is passed, so a false size in the file cannot drive an allocation.
      const int32_t declared = stream.declaredByFile ? 0
                               : stream.fileSize != 0 ? stream.fileSize
                               : stream.params ? stream.params->size : 0;
      FilterBuffer buffer;
      buffer.data = stream.data.GetPointerAt(0);
      const uint32_t size = stream.data.GetBufferSize();
      bool complete = false;
      const EngineResult r = FlateDecode(buffer, size, false, nullptr, declared > 0 ? static_cast<uint32_t>(declared) : 0,
                                         declared > 0 ? static_cast<uint32_t>(declared) : 0, 0, &complete);
      if (r < 0) return r;
      // The file is what the predictor the data were written with gives
      // back; short of it, data, filters and sizes stay as they are.
      const EngineResult undone =
          complete ? ApplyPredictor(buffer, stream.filters.front().params.get()) : kDecompressError;
      if (undone < 0) {
        std::free(buffer.data);
        return undone;
      }
      // The old data are released only now that decoding and predictor have both succeeded. A null
      // result leaves the stream empty.
      stream.data.Close();
      if (buffer.data != nullptr) stream.data.AdoptBuffer(&buffer.data, static_cast<uint32_t>(buffer.length));
      stream.recompress = true;
    }
    // Each filter is removed right after its layer has been undone, so data and filter list agree
    // at every turn of the loop.
    stream.filters.erase(stream.filters.begin());
  }
  // Once no filter is left, the buffer is the file itself and its length replaces the recorded
  // size. With filters remaining, the length would be that of encoded data.
  if (found && stream.filters.empty()) stream.fileSize = static_cast<int32_t>(stream.data.GetBufferSize());
  return 0;
}

EngineResult CPDF::GetEmbeddedFile(int32_t index, ::FileSpecInfo* info, bool decompress) {
  static const char kOp[] = "GetEmbeddedFile";
  FileSpec* spec = EmbeddedFileAt(index);
  if (spec == nullptr) return ReportError(kInvalidHandle, kOp);
  if (info == nullptr) return ReportError(kNullPointer, kOp);
  // Clearing the record first makes every field not set below read as 0 or null, including all
  // stream fields when the entry has no stream. The pointers filled in refer to memory the
  // document owns, so they must not be used after the entry is deleted.
  std::memset(info, 0, sizeof *info);
  // A text's 8-bit form when it has one, else its UTF-16 form.
  auto text = [](const DualString& s, const void** value, int32_t* unicode) {
    if (s.ansi != nullptr) {
      *value = s.ansi;
    } else if (s.wide != nullptr) {
      *value = s.wide;
      if (unicode != nullptr) *unicode = 1;
    }
  };
  text(spec->key, &info->Name, &info->NameUnicode);
  info->FileName = spec->fileName.ansi;
  info->IsURL = spec->isURL ? 1 : 0;
  text(spec->unicodeFileName, &info->UF, &info->UFUnicode);
  text(spec->description, &info->Desc, &info->DescUnicode);
  info->ColItem = spec->collectionItems.get();
  if (spec->streams.GetCount() == 0) return 0;

  CEmbeddedFileStream& stream = *spec->streams[0];
  if (decompress)
    if (const EngineResult r = DecompressStream(stream); r < 0) return ReportError(r, kOp);
  EmbeddedFileParams* params = stream.params.get();
  // After decompression the counted size also replaces the one in the parameters, as the FileSize
  // line below prefers that one.
  if (stream.filters.empty() && params != nullptr) params->size = stream.fileSize;
  info->Buffer = stream.data.GetBufferSize() > 0 ? stream.data.GetPointerAt(0) : nullptr;
  info->BufSize = static_cast<int32_t>(stream.data.GetBufferSize());
  info->Compressed = stream.filters.empty() ? 0 : 1;
  // BufSize counts the bytes held, FileSize those of the plain file. A 1000-byte file packed to
  // 400 gives BufSize 400, FileSize 1000 and Compressed 1; once decompressed, both sizes are 1000
  // and Compressed is 0.
  info->FileSize = params != nullptr && params->size != 0 ? params->size : stream.fileSize;
  if (!stream.subtype.IsEmpty()) info->MIMEType = stream.subtype.text + 1;
  if (params != nullptr) {
    if (!params->creationDate.empty()) info->CreationDate = params->creationDate.c_str();
    if (!params->modDate.empty()) info->ModDate = params->modDate.c_str();
    if (params->hasCheckSum) info->CheckSum = params->checkSum;
  }
  return 0;
}

EngineResult CPDF::DeleteEmbeddedFile(int32_t index) {
  FileSpec* spec = EmbeddedFileAt(index);
  if (spec == nullptr) return ReportError(kInvalidHandle, "DeleteEmbeddedFile");
  // A collection may name this file as the document to open first. That reference is dropped
  // before the removal, while the spec's key can still be compared.
  if (collection && collection->initialDocument && collection->initialDocument->Equals(spec->key))
    collection->initialDocument.reset();
  embeddedFiles->files.RemoveAt(index);
  // An empty list is not kept: a null embeddedFiles stands for no files, and AddEmbeddedFile
  // creates the list again when needed.
  if (embeddedFiles->files.GetCount() == 0) embeddedFiles.reset();
  return 0;
}

}  // namespace ZADADU
