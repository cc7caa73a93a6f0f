// Loading FDF data: the file or the caller's buffer read by an FDF reader
// that lives for the one call.
#include "document/pdf.h"
#include "foundation/error_codes.h"
#include "foundation/stream.h"
#include "import/fdf_reader.h"

namespace ZADADU {

namespace {

constexpr const char* kOperation = "LoadFDFData";

// An engine exception thrown meanwhile is reported under the operation's
// name by the export, after the reader is gone.
EngineResult RunReader(CPDF& d, CStream& stream, const char* password, int32_t flags) {
  CFDFReader reader(&d);
  const EngineResult r = reader.ParseFDFFile(stream, password, flags);
  return r < 0 ? d.ReportError(r, kOperation) : 0;
}

template <class Char>
EngineResult LoadFdfFile(CPDF& d, const Char* path, const char* password, int32_t flags) {
  if (path == nullptr) return d.ReportError(kNullString, kOperation);
  CStream file;
  if (!OpenForReading(file, path)) return d.ReportError(kCannotOpenFile, kOperation);
  return RunReader(d, file, password, flags);
}

}  // namespace

EngineResult CPDF::LoadFDFDataA(const char* path, const char* password, int32_t flags) {
  return LoadFdfFile(*this, path, password, flags);
}

EngineResult CPDF::LoadFDFDataW(const char16_t* path, const char* password, int32_t flags) {
  return LoadFdfFile(*this, path, password, flags);
}

EngineResult CPDF::LoadFDFDataEx(const void* buffer, uint32_t size, const char* password, int32_t flags) {
  if (buffer == nullptr) return ReportError(kNullPointer, kOperation);
  // The reader copies what it reads; the caller's buffer is never kept.
  CStream memory(128);
  memory.SetBuffer(static_cast<uint8_t*>(const_cast<void*>(buffer)), size);
  return RunReader(*this, memory, password, flags);
}

}  // namespace ZADADU
