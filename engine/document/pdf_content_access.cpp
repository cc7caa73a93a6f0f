// The raw content of the open page or template, and reopening a template
// for drawing.
#include "document/pdf.h"
#include "foundation/error_codes.h"
#include "import/import_errors.h"
#include "output/content_writer.h"
#include "output/page.h"

namespace ZADADU {

namespace {

// Reads or replaces the raw content stream of the open page or template, and reopens a template
// for drawing. GetContent and SetContent work directly on the open object's stream, and both
// accept an empty one. EditTemplate looks up its template among the open object's resources,
// EditTemplate2 in the document's own list; both refuse an object already open around the caller,
// then hand over to OpenDrawnObject.
constexpr EngineResult kInvalidTemplateIndex = MakeError(kErrArgument, 233);

// templ is the open object or one it lies in: opening it would make it its
// own ancestor, and ending it would never lead back to the page.
bool IsOpenOrAncestor(const CPDF& d, const CPage* templ) {
  for (const CPage* object = d.openPage; object != nullptr; object = object->parentObject)
    if (object == templ) return true;
  return false;
}

}  // namespace

EngineResult CPDF::GetContent(char** buffer) {
  constexpr const char* kOp = "GetContent";
  if (openPage == nullptr) return ReportError(kNoOpenPage, kOp);
  if (buffer == nullptr) return ReportError(kNullPointer, kOp);
  CStream& content = openPage->content;
  const uint32_t size = content.GetBufferSize();
  *buffer = size > 0 ? reinterpret_cast<char*>(content.GetPointerAt(0)) : nullptr;
  return static_cast<EngineResult>(size);
}

EngineResult CPDF::SetContent(const char* buffer, uint32_t size) {
  constexpr const char* kOp = "SetContent";
  if (openPage == nullptr) return ReportError(kNoOpenPage, kOp);
  if (buffer == nullptr && size > 0) return ReportError(kImportShortBuffer, kOp);
  // The size must fit a signed 32-bit result, because GetContent returns it as one and negative
  // results mean errors.
  if (size > INT32_MAX) return ReportError(kInvalidValue, kOp);
  CStream& content = openPage->content;
  content.Seek(0);
  if (size == 0) {
    content.FreeBuffer();
    openPage->ClearResources();
    return 0;
  }
  if (content.Write(buffer, size) < 0) return ReportError(kOutOfMemory, kOp);
  // Writing from the start leaves the tail of longer old content behind: after 30 bytes over 100,
  // this cuts the stream to 30.
  content.SetSize(size);
  return 0;
}

EngineResult CPDF::EditTemplate(int32_t index) {
  constexpr const char* kOp = "EditTemplate";
  if (openPage == nullptr) return ReportError(kNoOpenPage, kOp);
  if (index < 0) return ReportError(kInvalidTemplateIndex, kOp);
  int32_t pos = 0;
  ResourceNameList* entry = nullptr;
  // pos carries the search on between calls, so index 2 takes three calls and ends on the third
  // template.
  for (int32_t i = 0; i <= index; ++i)
    if ((entry = openPage->NextResourceOfKind(&pos, kResTemplate)) == nullptr) return ReportError(kInvalidTemplateIndex, kOp);
  auto* templ = const_cast<CPage*>(static_cast<const CPage*>(static_cast<const CResource*>(entry->owner)));
  if (IsOpenOrAncestor(*this, templ)) return ReportError(kSameTemplate, kOp);
  return OpenDrawnObject(templ, kOp);
}

EngineResult CPDF::EditTemplate2(int32_t handle) {
  constexpr const char* kOp = "EditTemplate2";
  if (handle < 0 || handle >= templates.GetCount()) return ReportError(kInvalidHandle, kOp);
  CPage* templ = templates[handle];
  if (IsOpenOrAncestor(*this, templ)) return ReportError(kSameTemplate, kOp);
  // Cleared only once the handle is accepted, so a refused call keeps the current font.
  gstate.font = nullptr;
  return OpenDrawnObject(templ, kOp);
}

}  // namespace ZADADU
