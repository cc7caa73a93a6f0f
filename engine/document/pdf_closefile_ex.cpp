// CloseFileEx: sets up the standard security handler, then writes the
// document as CloseFile does.
#include <new>

#include "document/pdf.h"
#include "foundation/error_codes.h"

namespace ZADADU {

namespace {

constexpr const char* kOperation = "CloseFileEx";

// The lowest PDFVersion setting (1.x) a reader needs for the key kind.
int32_t VersionForKind(int32_t kind) noexcept {
  switch (kind) {
    case kEncryptRC4_40: return 2;
    case kEncryptRC4_128: return 4;
    case kEncryptRC4_128Filters: return 5;
    case kEncryptAES128: return 6;
    case kEncryptAES256: return 7;
    default: return 0;
  }
}

}  // namespace

EngineResult CPDF::CloseFileEx(const char* openPassword, const char* ownerPassword, int32_t keyKind,
                               int32_t restrictions) {
  if (openPage != nullptr) return ReportError(kPageOpen, kOperation);
  if (!outputStream) return ReportError(kNoDocument, kOperation);

  // PDF/X and PDF/A modes forbid encryption; the caller may still go on
  // unless the report ended the document.
  if (pdfVersion > 9) {
    ReportError(kEncryptedNotCompliant, kOperation);
    if (AbortPending() || !outputStream) return lastError;
  }

  // A kind outside 0-4 is refused here, before anything is written.
  try {
    security.InitEncryption(keyKind, fileID, openPassword, ownerPassword, restrictions);
  } catch (const CDrvException& e) {
    return ReportError(e.Code(), kOperation);
  } catch (const std::bad_alloc&) {
    return ReportError(kOutOfMemory, kOperation);
  }

  const int32_t needed = VersionForKind(keyKind);
  if (pdfVersion < needed) pdfVersion = needed;
  return CloseFile();
}

}  // namespace ZADADU
