// The input as the content of an open page with fixed resources (a font,
// a graphics state, a form that draws itself and the input again), parsed
// by every consumer: bounding box, empty and colour checks, conformance
// checks, colour conversion, a caller's callback table and the page-text
// walk with its replacements.
#include <cstdint>
#include <vector>

#include "document/pdf.h"
#include "fonts/font.h"
#include "import/content_consumers.h"
#include "import/content_page_text.h"
#include "import/content_parser.h"
#include "kestrova.h"
#include "output/ext_gstate.h"
#include "output/page.h"

using namespace ZADADU;

namespace {

template <class Consumer>
void Run(CPDF& d, const ResourceList& resources, const std::vector<uint8_t>& in, Consumer& consumer,
         uint32_t flags = 0) {
  CStream content(256);
  if (!in.empty()) content.Write(in.data(), static_cast<uint32_t>(in.size()));
  CContentParser parser(d, &resources, &content, &consumer);
  parser.Flags = flags;
  parser.Parse();
}

// Every entry set: forms and patterns entered, each image added to an
// image file.
TPDFParseInterface EveryEntry() {
  TPDFParseInterface t{};
  t.BeginPattern = [](void*, int32_t, int32_t, int32_t, const double*, const double*, const double*,
                      const double*) { return 0; };
  t.BeginForm = [](void*, int32_t, int32_t, const double*, const double*) { return 0; };
  t.SetFont = [](void*, int32_t, int32_t, int32_t, const char*, int32_t, double, void*) { return 0; };
  t.SetExtGState = [](void*, int32_t, const ExtGStateRecord*) { return 0; };
  t.ShowTextUnicodeArray = [](void*, const TPDFTextRun*, const double*, const TPDFUnicodeRun*, int32_t, double,
                              uint8_t) { return 0; };
  t.ShowTextBytesArray = [](void*, int32_t, const double*, const TPDFTextRun*, int32_t, double) { return 0; };
  t.DrawImage = [](void* data, TPDFImage* image) { return pdfAddImage(static_cast<PPDF>(data), 0, 0, image), 0; };
  return t;
}

// The page-text walk to its end, each step's text replaced by itself.
void WalkText(CPDF& d, const ResourceList& resources, const std::vector<uint8_t>& in) {
  CStream content(256), out(256);
  if (!in.empty()) content.Write(in.data(), static_cast<uint32_t>(in.size()));
  CInitStackConsumer consumer(d.openPage);
  CContentParser parser(d, &resources, &content, &consumer);
  for (int32_t step = 0; step < 10000; ++step) {
    parser.Reset();
    if (parser.Parse() != -1) break;
    const std::vector<uint8_t>& text = parser.GetTextBuffer();
    if (step % 2 == 0)
      parser.WriteReplacementText(out, text.data(), static_cast<int32_t>(text.size()));
    else
      parser.WriteReplacementText(out, nullptr, 1);
  }
  parser.CopyRemainder(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> in(data, data + size);
  PPDF pdf = pdfNewPDF();
  if (pdf == nullptr) return 0;
  // The standard font alone: no system font lookup.
  pdfSetUseSystemFonts(pdf, 0);
  if (pdfCreateNewPDFA(pdf, nullptr) == 1 && pdfAppend(pdf) == 1 && pdfSetFontA(pdf, "Helvetica", 0, 10, 0, 2) >= 0) {
    CPDF& d = *DocumentOf(pdf);
    CPage resources;
    CPage form;
    form.kind = kPageKindTemplate;
    CExtGState gs;
    gs.fillAlpha = 0.5f;
    gs.lineWidth = 3;
    if (form.MakeName(d.names, "TL") == 0 && gs.MakeName(d.names, "GS") == 0 &&
        resources.AddNamedResource(d.fonts[0], "/F1", 3) == 0 &&
        resources.AddNamedResource(&gs, "/GS0", 4) == 0 && resources.AddNamedResource(&form, "/Fm", 3) == 0) {
      form.content.Write("q 0 0 10 10 re f /Fm Do Q", 25);
      CBBoxConsumer box(d.openPage, 15);
      const double page[4] = {0, 0, 595, 842};
      box.SetClipRect(page);
      Run(d, resources.resources, in, box);
      CEmptyPageCheck empty(d.openPage);
      Run(d, resources.resources, in, empty);
      CColorPageCheck color(d.openPage, true);
      Run(d, resources.resources, in, color);
      CConformanceConsumer conformance(d.openPage);
      Run(d, resources.resources, in, conformance, 0x78000000u);
      CColorConvertConsumer convert(d.openPage, 1);
      Run(d, resources.resources, in, convert);
      pdfCreateImageA(pdf, nullptr, 2);
      const TPDFParseInterface table = EveryEntry();
      CCallbackConsumer callbacks(d, d.openPage, pdf, &table, 3);
      Run(d, resources.resources, in, callbacks);
      const TPDFParseInterface bytesTable = EveryEntry();
      CCallbackConsumer bytes(d, d.openPage, pdf, &bytesTable, 0);
      Run(d, resources.resources, in, bytes);
      pdfFreeImageBuffer(pdf);
      WalkText(d, resources.resources, in);
    }
    resources.ClearResources();
  }
  pdfDeletePDF(pdf);
  return 0;
}
