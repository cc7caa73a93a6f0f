// CloseFile: writes the document to its output and, for a file output,
// frees the document. A failed write never leaves a truncated file behind.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <new>

#include "document/pdf.h"
#include "document/std_fonts_scope.h"
#include "foundation/alloc.h"
#include "foundation/error_codes.h"
#include "output/file_writer.h"
#include "output/page.h"

namespace ZADADU {

namespace {

constexpr const char* kOperation = "CloseFile";

// Flushes and closes a file output. Returns 0 or kErrorWritingFile.
EngineResult FinishFileOutput(CStream& out) {
  FILE* file = out.GetFile();
  EngineResult result = out.GetError() < 0 ? kErrorWritingFile : 0;
  if (file != nullptr && std::fflush(file) != 0) result = kErrorWritingFile;
  // A temp file is on disk before it replaces the file it is named for.
  if (file != nullptr && out.GetTempPath() != nullptr && fsync(fileno(file)) != 0) result = kErrorWritingFile;
  if (out.Close() < 0) result = kErrorWritingFile;
  return result;
}

// Takes an unfinished file output away unless the write completed: closes
// it and removes the file, but only a regular file that the path still
// names (never a device, and never a file the path no longer refers to).
class DiscardUnlessDone {
 public:
  DiscardUnlessDone(CStream* out, const char* path) : out_(out), path_(path) {
    FILE* file = out != nullptr ? out->GetFile() : nullptr;
    regular_ = file != nullptr && path != nullptr && fstat(fileno(file), &opened_) == 0 && S_ISREG(opened_.st_mode);
  }
  ~DiscardUnlessDone() {
    if (out_ == nullptr) return;
    out_->Close();
    struct stat named {};
    if (regular_ && stat(path_, &named) == 0 && named.st_dev == opened_.st_dev && named.st_ino == opened_.st_ino)
      unlink(path_);
  }
  DiscardUnlessDone(const DiscardUnlessDone&) = delete;
  DiscardUnlessDone& operator=(const DiscardUnlessDone&) = delete;
  void Done() noexcept { out_ = nullptr; }

 private:
  CStream* out_;
  const char* path_;
  struct stat opened_ {};
  bool regular_ = false;
};

}  // namespace

EngineResult CPDF::CloseFile() {
  if (openPage != nullptr) return ReportError(kPageOpen, kOperation);
  if (!outputStream) return ReportError(kNoDocument, kOperation);
  // A written memory document is final: writing it again would lose the
  // buffer the caller was given.
  if (memoryWritten) return ReportError(kAlreadyInMemory, kOperation);
  lastError = 0;
  structElem = nullptr;

  // A document without pages gets one empty page of the default size.
  if (pages.GetCount() == 0) {
    if (const EngineResult r = AppendPage(true); r < 0) return r;
    if (const EngineResult r = EndPage("EndPage", true); r < 0) return r;
  }
  // Destinations whose page is gone are reported once, before anything is
  // written; a report that aborts ends the close.
  ResolveImportedPages(true);
  if (const EngineResult r = PrepareActions(); r < 0) return r;
  // Collection values must agree with their columns before anything is written.
  if (const EngineResult r = CheckCollection(true); r < 0 && AbortPending()) return r;
  SetPageCoords(0);
  optionalContent.Prepare();

  CStream& out = *outputStream;
  const bool toMemory = out.IsMemory() != 0;
  if (toMemory) out.SetBlockSize(0x500000);

  EngineResult code = 0;
  {
    // Whatever ends the pass early (a caller's exception included) takes
    // the unfinished file away.
    // A temp file is what an unfinished pass leaves; else the file itself.
    const char* temp = out.GetTempPath();
    DiscardUnlessDone guard(toMemory ? nullptr : &out, temp != nullptr ? temp : outputPath.get());
    // Field appearances made while writing find their fonts as the form
    // names them: by font, not by selection mode, standard fonts on.
    const int32_t selectionMode = FontSelMode();
    FontSelMode() = 0;
    StdFontsScope standardFonts(*this);
    SetUseStdFonts(true);
    struct RestoreSelection {
      CPDF& d;
      int32_t mode;
      ~RestoreSelection() { d.FontSelMode() = mode; }
    } restoreSelection{*this, selectionMode};
    // No page bitmap is drawn while the file is written.
    MemReleaseKept();
    writer.Reset();
    try {
      RunWritingPass(*this);
    } catch (const CDrvException& e) {
      code = e.Code();
    } catch (const std::bad_alloc&) {
      code = kOutOfMemory;
    }
    writer.Reset();
    if (!toMemory) {
      // A file that could not be written completely is an error of this call.
      if (code == kWriteError) code = kErrorWritingFile;
      if (code == 0) code = FinishFileOutput(out);
      // Everything is written: only now does the file take its name.
      if (code == 0 && temp != nullptr && out.CommitTempFile(outputPath.get()) < 0) code = kErrorWritingFile;
      if (code == 0) guard.Done();
    }
  }
  if (!toMemory) outputPath.reset();
  if (code != 0) return ReportError(-((-code) | kErrFatal), kOperation);

  if (!toMemory)
    FreePDF();
  else
    memoryWritten = true;
  return 0;
}

EngineResult CPDF::CommitMemoryOutput() {
  CStream& out = *outputStream;
  const char* temp = out.GetTempPath();
  DiscardUnlessDone guard(&out, temp != nullptr ? temp : outputPath.get());
  // A short write leaves the stream's error, which the finish reports.
  out.FlushToFile();
  out.SetMemoryMode(0);
  EngineResult code = FinishFileOutput(out);
  if (code == 0 && temp != nullptr && out.CommitTempFile(outputPath.get()) < 0) code = kErrorWritingFile;
  if (code == 0) guard.Done();
  outputPath.reset();
  return code;
}

}  // namespace ZADADU
