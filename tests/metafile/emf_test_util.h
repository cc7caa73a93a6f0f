// Helpers for the converter tests: run a metafile through load and walk,
// read back the content written, and render it on a page of its own.
#pragma once

#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "foundation/stream.h"
#include "metafile/emf_converter.h"
#include "metafile/emf_pattern_host.h"
#include "metafile/keyed_handle_list.h"
#include "support/content_pdf.h"
#include "support/emf_writer.h"
#include "support/pdf_check.h"

namespace zizi_test {

// A 200 x 200 unit picture on a 200 x 200 pixel device, four handles.
inline EmfHeaderSpec Square200() {
  // The frame is 50.8 mm, or 199.2 pixels at 200 pixels per 51 mm. That is within a pixel of the
  // bounds, so the converter keeps the bounds and one unit stays one pixel.
  EmfHeaderSpec spec;
  spec.bounds = {0, 0, 199, 199};
  spec.frame = {0, 0, 5080, 5080};
  spec.devicePx[0] = spec.devicePx[1] = 200;
  spec.deviceMm[0] = spec.deviceMm[1] = 51;
  spec.handles = 4;
  return spec;
}

// Patterns as a document would make them: a hatch tiling pattern object
// per call, named "/P<handle>".
class FakePatternHost : public ZADADU::CEMFPatternHost {
 public:
  struct Call {
    int32_t style;
    double lineWidth, distance;
    uint32_t colour;
    int32_t background;
  };

  // The handle is the number of calls so far, so the first pattern is 1 and a handle h belongs to
  // calls[h - 1]. AddTo relies on this to give the objects matching names. With failCreate set, an
  // error is returned and nothing is recorded.
  int32_t CreateStdPattern(int32_t style, double lineWidth, double distance, uint32_t colour,
                           int32_t background) override {
    if (failCreate) return ZADADU::MakeError(ZADADU::kErrArgument, 115);
    calls.push_back(Call{style, lineWidth, distance, colour, background});
    return static_cast<int32_t>(calls.size());
  }
  ZADADU::KeyedHandleList& HatchPatterns() override { return cache; }
  // Logs each use, repeats included. The returned pointer stays valid while the host lives,
  // because appending to a deque doesn't move the strings already in it.
  const char* UsePattern(int32_t handle) override {
    used.push_back(handle);
    names.push_back("/P" + std::to_string(handle));
    return names.back().c_str();
  }

  const char* UseAxialShading(double x1, double y1, double x2, double y2, uint32_t colour1,
                              uint32_t colour2) override {
    if (failCreate) return nullptr;
    char body[400];
    // Colours carry red in the lowest byte, so the shifts 0, 8 and 16 give red, green and blue:
    // 0x0000FF becomes 1 0 0.
    auto c = [](uint32_t v, int shift) { return ((v >> shift) & 0xFF) / 255.0; };
    std::snprintf(body, sizeof body,
                  "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [%g %g %g %g] /Function "
                  "<< /FunctionType 2 /Domain [0 1] /C0 [%g %g %g] /C1 [%g %g %g] /N 1 >> >>",
                  x1, y1, x2, y2, c(colour1, 0), c(colour1, 8), c(colour1, 16), c(colour2, 0),
                  c(colour2, 8), c(colour2, 16));
    // Stored before the name is made, so the first shading is /Sh1, the name AddTo gives to
    // shadings[0].
    shadings.push_back(body);
    names.push_back("/Sh" + std::to_string(shadings.size()));
    return names.back().c_str();
  }

  // Resources and objects for ContentPdf, objects numbered from 5.
  void AddTo(ContentPdfSpec& spec) const {
    // Call this after the walk, when the calls and shadings have been recorded. Each object is
    // appended before its number is taken, so the first in an empty spec is 4 + 1 = 5. Shadings
    // continue after the patterns: with one of each, they are objects 5 and 6.
    std::string entries;
    for (size_t i = 0; i < calls.size(); ++i) {
      const Call& c = calls[i];
      char body[256];
      const double d = c.distance;
      // Horizontal lines for style 0, vertical for 1, both otherwise.
      std::string lines;
      if (c.style != 1) lines += "0 " + std::to_string(d / 2) + " m " + std::to_string(d) + " " +
                                 std::to_string(d / 2) + " l S ";
      if (c.style != 0) lines += std::to_string(d / 2) + " 0 m " + std::to_string(d / 2) + " " +
                                 std::to_string(d) + " l S";
      // Lines are stroked 1 unit wide, and neither the line width nor the background of the call
      // is used. Tests of those two have to look at calls, not at pixels.
      std::snprintf(body, sizeof body, "%g %g %g RG 1 w ", (c.colour & 0xFF) / 255.0,
                    ((c.colour >> 8) & 0xFF) / 255.0, ((c.colour >> 16) & 0xFF) / 255.0);
      char dict[200];
      std::snprintf(dict, sizeof dict,
                    "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 %g %g] "
                    "/XStep %g /YStep %g /Resources << >>",
                    d, d, d, d);
      spec.objects.push_back(StreamObject(dict, std::string(body) + lines));
      entries += "/P" + std::to_string(i + 1) + " " + std::to_string(4 + spec.objects.size()) + " 0 R ";
    }
    if (!entries.empty()) spec.resources += "/Pattern << " + entries + ">>";
    // The string is used again for the shadings. Without this the pattern names would be repeated
    // in the /Shading dictionary.
    entries.clear();
    for (size_t i = 0; i < shadings.size(); ++i) {
      spec.objects.push_back(shadings[i]);
      entries += "/Sh" + std::to_string(i + 1) + " " + std::to_string(4 + spec.objects.size()) + " 0 R ";
    }
    if (!entries.empty()) spec.resources += " /Shading << " + entries + ">>";
  }

  // Makes both CreateStdPattern and UseAxialShading fail, for tests of what the converter does
  // without a pattern.
  bool failCreate = false;
  std::vector<Call> calls;
  std::vector<int32_t> used;
  std::deque<std::string> names;  // stable addresses for the returned names
  std::vector<std::string> shadings;
  ZADADU::KeyedHandleList cache;

 private:
};

// The converter writes through a raw pointer to content. As members are destroyed in reverse
// order, content must stay declared before conv to outlive it. Being on the heap, the stream also
// keeps its address when a WalkRun is moved.
struct WalkRun {
  std::unique_ptr<ZADADU::CStream> content = std::make_unique<ZADADU::CStream>(256);
  std::unique_ptr<ZADADU::CEMFConverter> conv;
  ZADADU::EngineResult load = 0;
  // Stays 0 when loading failed, because no conversion is run then. Check load first.
  ZADADU::EngineResult convert = 0;

  std::string Text() const {
    return std::string(reinterpret_cast<const char*>(content->GetPointerAt(0)),
                       content->GetBufferSize());
  }
};

// Loads the bytes (natural size) and, when loading worked, converts them.
inline WalkRun LoadAndWalk(const std::vector<uint8_t>& bytes, uint32_t flags = ZADADU::kMcDebug,
                           double width = 0, double height = 0,
                           ZADADU::CEMFPatternHost* host = nullptr, int32_t colorKind = 0,
                           const ZADADU::PDFMatrix* placement = nullptr) {
  WalkRun run;
  run.conv = std::make_unique<ZADADU::CEMFConverter>(nullptr, nullptr, 0, 0, flags, nullptr,
                                                     nullptr, run.content.get());
  // The host and the placement are set before the load, so they are in place for everything the
  // load and the conversion compute.
  if (host) run.conv->SetPatternHost(host);
  if (placement) run.conv->SetPlacementMatrix(*placement);
  run.load = run.conv->LoadBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr,
                                  width, height);
  if (run.load == 0) run.convert = run.conv->Convert(colorKind, 4.0);
  return run;
}

// A metafile of size x size units drawn on a page of size x size points,
// y flipped so that the metafile's top is the page's top.
struct PageRender {
  WalkRun run;
  std::string pdf;
  ToolResult check;
  Pixels pixels;

  // RGB at metafile coordinates (pixels at 72 dpi equal points).
  const uint8_t* At(int x, int y) const { return pixels.At(x, y); }
  // The margin below 255 lets through slight shading from antialiasing.
  bool IsWhite(int x, int y) const {
    const uint8_t* p = At(x, y);
    return p[0] > 240 && p[1] > 240 && p[2] > 240;
  }
  bool Is(int x, int y, int r, int g, int b, int tolerance = 8) const {
    const uint8_t* p = At(x, y);
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
           std::abs(p[2] - b) <= tolerance;
  }
};

// Walks the metafile, wraps the content in a one-page PDF, then checks and rasterises it. Nothing
// is asserted here: the results of the load, the conversion and the check are returned for the
// test to examine.
inline PageRender RenderMetafile(const std::vector<uint8_t>& bytes, double size,
                                 const std::string& name, uint32_t flags = 0,
                                 FakePatternHost* host = nullptr) {
  PageRender out;
  // Maps y to size - y: with a size of 200, a point at y = 30 lands 170 points above the page's
  // bottom, which is pixel row 30 from the top. This is why At can take metafile coordinates
  // unchanged.
  const ZADADU::PDFMatrix flip(1, 0, 0, -1, 0, size);
  out.run = LoadAndWalk(bytes, flags, 0, 0, host, 0, &flip);
  ContentPdfSpec spec;
  spec.width = spec.height = size;
  // Comes after the walk that fills the host and before ContentPdf reads the spec, or the content
  // would name patterns that the page lacks.
  if (host) host->AddTo(spec);
  out.pdf = ContentPdf(out.run.Text(), spec);
  const auto path = WriteScratchFile(name + ".pdf", out.pdf);
  out.check = QpdfCheck(path);
  out.pixels = RenderPage(path, 1, 72);
  return out;
}

}  // namespace zizi_test
