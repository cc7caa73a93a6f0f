// Comments after the file's last "%%EOF": each line of a caller's text
// becomes one "%" line, so that no text reads as PDF syntax, and all of
// them stay within the last 1024 bytes, where readers look for "%%EOF".
#include <new>
#include <string>

#include "document/pdf.h"
#include "document/text_args.h"
#include "foundation/error_codes.h"

namespace ZADADU {

namespace {

// The bytes the comments may take: the last "%%EOF\r" must start within
// the file's last 1024 bytes.
constexpr size_t kCommentRoom = 1024 - 6;

EngineResult AddComment(CPDF& d, const char* text, uint32_t length) {
  static const char kOp[] = "AddFileComment";
  std::string lines;
  for (uint32_t i = 0; i < length;) {
    uint32_t end = i;
    while (end < length && text[end] != '\r' && text[end] != '\n') ++end;
    lines += '%';
    lines.append(text + i, end - i);
    lines += "\r\n";
    if (end < length && text[end] == '\r' && end + 1 < length && text[end + 1] == '\n') ++end;
    i = end + 1;
  }
  const int64_t used = d.fileComment ? d.fileComment->GetSize() : 0;
  if (used + static_cast<int64_t>(lines.size()) > static_cast<int64_t>(kCommentRoom))
    return d.ReportError(kInvalidValue, kOp);
  if (!d.fileComment) {
    d.fileComment.reset(new (std::nothrow) CStream(512));
    if (!d.fileComment) return d.ReportError(kOutOfMemory, kOp);
  }
  d.fileComment->Write(lines.data(), static_cast<uint32_t>(lines.size()));
  if (const EngineResult r = d.fileComment->GetError(); r < 0) return d.ReportError(r, kOp);
  return 0;
}

}  // namespace

EngineResult CPDF::AddFileCommentA(const char* text) {
  static const char kOp[] = "AddFileComment";
  if (const EngineResult r = RequireDocument(kOp); r < 0) return r;
  if (TextLength(text) == 0) return ReportError(kNullString, kOp);
  return AddComment(*this, text, TextLength(text));
}

EngineResult CPDF::AddFileCommentW(const char16_t* text) {
  static const char kOp[] = "AddFileComment";
  if (const EngineResult r = RequireDocument(kOp); r < 0) return r;
  if (TextLength(text) == 0) return ReportError(kNullString, kOp);
  DualString converted;
  if (SetText(converted, text) < 0 || converted.ToAnsi() < 0) return ReportError(kOutOfMemory, kOp);
  return AddComment(*this, converted.ansi, converted.length);
}

EngineResult CPDF::WriteFileComments() {
  if (!fileComment) return 0;
  fileComment->WriteTo(outputStream.get());
  return outputStream->GetError();
}

}  // namespace ZADADU
