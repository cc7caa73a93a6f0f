// Questions about the open page's content answered by parsing it: where it
// paints, whether it paints anything or anything in colour; and its RGB
// colours turned gray.
#include <algorithm>

#include "document/pdf.h"
#include "foundation/error_codes.h"
#include "import/content_consumers.h"
#include "import/content_parser.h"
#include "output/color_space.h"
#include "output/content_writer.h"
#include "output/page.h"

namespace ZADADU {

const ResourceList* ResourcesFor(const CPage* object) {
  for (const CPage* p = object; p != nullptr; p = p->parentObject)
    if (p->resources.GetCount() > 0) return &p->resources;
  return &object->resources;
}

EngineResult CPDF::PrepareContentParsing() {
  if (const EngineResult r = PrepareFontsForParsing(); r < 0) return r;
  // A space that cannot be prepared (a tint transform the engine cannot
  // evaluate for its alternate) converts its colours to zeros: it fails no
  // walk, and the written file keeps it as read.
  for (CColorSpace* space : colors.spaces) space->PrepareConversion();
  return 0;
}

int32_t CPDF::FlushContentWriter() {
  CContentWriter* writer = openPage != nullptr ? openPage->GetContentWriterIfAny() : nullptr;
  if (writer == nullptr) return 0;
  writer->FlushClip(false, false);
  writer->FlushText();
  return writer->QDepth();
}

EngineResult ParseOpenContent(CPDF& d, CContentConsumer& consumer, uint32_t flags) {
  CPage* page = d.openPage;
  const int32_t openByWriter = d.FlushContentWriter();
  if (const EngineResult r = page->UnpackContent(); r < 0) return r;
  CContentParser parser(d, ResourcesFor(page), &page->content, &consumer);
  parser.Flags = flags;
  parser.OpenByWriter = openByWriter;
  return parser.Parse();
}

EngineResult CPDF::ComputeBBox(double rect[4], uint32_t flags) {
  constexpr const char* kOp = "ComputeBBox";
  if (rect == nullptr) return ReportError(kNullPointer, kOp);
  std::fill(rect, rect + 4, 0.0);
  if (openPage == nullptr) return ReportError(kNoOpenPage, kOp);
  if (const EngineResult r = PrepareContentParsing(); r < 0) return ReportError(r, kOp);
  CBBoxConsumer consumer(openPage, flags);
  // The crop box clips when it is wider than 1 unit.
  const double* box = openPage->cropBox[2] - openPage->cropBox[0] > 1 ? openPage->cropBox : openPage->mediaBox;
  consumer.SetClipRect(box);
  const EngineResult r = ParseOpenContent(*this, consumer);
  const bool found = consumer.GetBBox(rect);
  // Damaged content: the box found so far, the error reported, and 0.
  if (r < -1) {
    ReportError(r, kOp);
    return 0;
  }
  return found && r >= 0 ? 1 : 0;
}

EngineResult CPDF::IsEmptyPage() {
  constexpr const char* kOp = "IsEmptyPage";
  if (openPage == nullptr) return ReportError(kNoOpenPage, kOp);
  if (const EngineResult r = PrepareContentParsing(); r < 0) return ReportError(r, kOp);
  CEmptyPageCheck consumer(openPage);
  const EngineResult r = ParseOpenContent(*this, consumer);
  if (r < -1) return ReportError(r, kOp);
  return r == -1 ? 0 : 1;
}

EngineResult CPDF::IsColorPage(bool grayIsColor) {
  constexpr const char* kOp = "IsColorPage";
  if (openPage == nullptr) return ReportError(kNoOpenPage, kOp);
  if (const EngineResult r = PrepareContentParsing(); r < 0) return ReportError(r, kOp);
  CColorPageCheck consumer(openPage, grayIsColor);
  const EngineResult r = ParseOpenContent(*this, consumer);
  if (r < -1) return ReportError(r, kOp);
  return r == -1 ? 1 : 0;
}

EngineResult CPDF::ConvertColors(uint32_t flags) {
  constexpr const char* kOp = "ConvertColors";
  if (openPage == nullptr) return ReportError(kNoOpenPage, kOp);
  if (const EngineResult r = PrepareContentParsing(); r < 0) return ReportError(r, kOp);
  CColorConvertConsumer consumer(openPage, flags);
  const EngineResult r = ParseOpenContent(*this, consumer);
  if (r < -1) return ReportError(r, kOp);
  return 0;
}

}  // namespace ZADADU
