// What the walks of an imported page in spot colours see, against what
// pdftoppm draws: each fill in a colour-space object converted to RGB, and
// the pixels of the images handed out decoded as RGB (flags 0x22).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "import/import_output.h"
#include "kestrova.h"
#include "support/pdf_check.h"

namespace zizi_test {

struct SpotWalk {
  std::vector<uint32_t> fills;   // pdfConvColor, red in the low byte
  std::vector<uint32_t> pixels;  // likewise
  int32_t images = 0;
  int32_t result = -9;
};

inline SpotWalk WalkSpots(PPDF pdf) {
  TPDFParseInterface t{};
  t.SetFillColor = [](void* d, int32_t, const double* c, int32_t n, int32_t, void* space) {
    if (space != nullptr) static_cast<SpotWalk*>(d)->fills.push_back(pdfConvColor(c, n, 0, space, 0));
    return 0;
  };
  t.DrawImage = [](void* d, TPDFImage* im) {
    auto* w = static_cast<SpotWalk*>(d);
    ++w->images;
    const auto* bytes = static_cast<const uint8_t*>(im->Buffer);
    if (im->BitsPerPixel == 24 && bytes != nullptr)
      for (uint32_t i = 0; i + 3 <= im->BufSize; i += 3)
        w->pixels.push_back(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16);
    return 0;
  };
  SpotWalk w;
  w.result = pdfParseContent(pdf, &w, &t, 0x22);
  return w;
}

inline uint32_t PackedRgbAt(const Pixels& page, int x, int y) {
  const uint8_t* p = page.At(x, y);
  return p[0] | p[1] << 8 | p[2] << 16;
}

inline void ExpectRgbNear(uint32_t seen, uint32_t drawn, int tolerance, const std::string& what) {
  for (int channel = 0; channel < 3; ++channel) {
    const int a = (seen >> (8 * channel)) & 0xFF, b = (drawn >> (8 * channel)) & 0xFF;
    EXPECT_LE(std::abs(a - b), tolerance) << what << " channel " << channel << ": " << a << " against " << b;
  }
}

// A 200 x 100 page's content: /CS0 squares at (10 + 45 i, 10), 30 wide,
// each filled with its scn operands, then the image /Im at [20 60 180 80].
inline std::string SpotSquares(const std::vector<std::string>& operands, bool image) {
  std::string content = "/CS0 cs";
  for (size_t i = 0; i < operands.size(); ++i)
    content += " " + operands[i] + " scn " + std::to_string(10 + 45 * i) + " 10 30 30 re f";
  if (image) content += "\nq 160 0 0 20 20 60 cm /Im Do Q";
  return content;
}

// Where pdftoppm draws square i and image cell i of four at 72 dpi.
inline uint32_t SquareAt(const Pixels& page, int i) { return PackedRgbAt(page, 25 + 45 * i, 75); }
inline uint32_t CellAt(const Pixels& page, int i) { return PackedRgbAt(page, 40 + 40 * i, 30); }

// A made page as a source file, drawn by pdftoppm (72 dpi), and imported
// as page content onto a new open page of a document of its own.
struct ImportedSpotPage {
  ImportedSpotPage(const std::string& name, const std::string& file)
      : source(WriteScratchFile(name + "-source.pdf", file)), drawn(RenderPage(source, 1, 72, false)),
        out(name + ".pdf") {
    OpenImportedPage(out, source);
  }
  // The walk of the page, which the import left without a report.
  SpotWalk Walk() {
    EXPECT_EQ(drawn.width, 200);
    EXPECT_TRUE(out.reports.empty()) << out.Last();
    return WalkSpots(out.pdf);
  }
  std::filesystem::path source;
  Pixels drawn;
  ImportOutput out;
};

// The walk saw the four squares' fills and, with an image, its four
// pixels, each within 16 of what pdftoppm draws.
inline void ExpectWalkAsDrawn(const SpotWalk& w, const Pixels& drawn, bool image) {
  ASSERT_EQ(w.fills.size(), 4u);
  ASSERT_EQ(w.pixels.size(), image ? 4u : 0u);
  for (int i = 0; i < 4; ++i) {
    ExpectRgbNear(w.fills[i], SquareAt(drawn, i), 16, "fill " + std::to_string(i));
    if (image) ExpectRgbNear(w.pixels[i], CellAt(drawn, i), 16, "pixel " + std::to_string(i));
  }
}

}  // namespace zizi_test
