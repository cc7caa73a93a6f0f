// One packed bitmap through each road that takes one: a bitmap handle, a
// BMP file, an EMF STRETCHDIBITS and a WMF STRETCHDIB. Its header, colour
// table and rows are split the same way on each, so all four draw the same
// pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kestrova.h"
#include "support/drawn_document.h"
#include "support/emf_writer.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"
#include "support/wmf_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using zizi_test::Pixels;

constexpr int kW = 8, kH = 4;
// The colours of the picture (0xRRGGBB), pixel (x, y) from the top.
constexpr uint32_t kColours[4] = {0xFF0000, 0x0000FF, 0x00C000, 0x000000};
uint32_t ColourAt(int x, int y) { return kColours[(x / 2 + y) % 4]; }

void Put16(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A packed bitmap of the picture: 40-byte header claiming `used` colours,
// `stored` table entries, bottom-up rows. At 8 bits the table's entries 1
// to 4 are the colours and all others magenta; at 24 bits its entries are
// gray, so that a table read as rows shows.
Bytes PackedBitmap(int bits, uint32_t used, uint32_t stored) {
  const uint32_t rowBytes = (bits * kW + 31) / 32 * 4;
  Bytes d;
  Put32(d, 40);
  Put32(d, kW);
  Put32(d, kH);
  Put16(d, 1);
  Put16(d, uint32_t(bits));
  Put32(d, 0);
  Put32(d, rowBytes * kH);
  Put32(d, 2835);
  Put32(d, 2835);
  Put32(d, used);
  Put32(d, 0);
  for (uint32_t i = 0; i < stored; ++i) {
    const uint32_t c = bits > 8 ? 0x808080 : i >= 1 && i <= 4 ? kColours[i - 1] : 0xFF00FF;
    d.insert(d.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0});
  }
  for (int y = kH - 1; y >= 0; --y) {
    Bytes row;
    for (int x = 0; x < kW; ++x) {
      const uint32_t c = ColourAt(x, y);
      if (bits == 8) {
        for (uint8_t i = 0; i < 4; ++i)
          if (kColours[i] == c) row.push_back(uint8_t(i + 1));
      } else {
        row.insert(row.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
      }
    }
    row.resize(rowBytes, 0);
    d.insert(d.end(), row.begin(), row.end());
  }
  return d;
}

// EMR_STRETCHDIBITS of the whole bitmap onto (0, 0, cx, cy); the header
// area is the header and the stored table, the rows follow it.
Bytes StretchDIBits(const Bytes& dib, uint32_t headerArea, int32_t cx, int32_t cy) {
  Bytes body(16, 0);
  for (int32_t v : {0, 0, 0, 0, kW, kH}) Put32(body, uint32_t(v));
  Put32(body, 80);
  Put32(body, headerArea);
  Put32(body, 80 + headerArea);
  Put32(body, uint32_t(dib.size()) - headerArea);
  Put32(body, 0);  // DIB_RGB_COLORS
  Put32(body, 0xCC0020);
  Put32(body, uint32_t(cx));
  Put32(body, uint32_t(cy));
  body.insert(body.end(), dib.begin(), dib.end());
  return body;
}

// META_STRETCHDIB of the whole bitmap onto (0, 0, kW, kH).
Bytes StretchDib(const Bytes& dib) {
  Bytes p;
  for (int32_t w : {0x0020, 0x00CC, 0, kH, kW, 0, 0, kH, kW, 0, 0}) Put16(p, uint32_t(w));
  p.insert(p.end(), dib.begin(), dib.end());
  return p;
}

}  // namespace

TEST(PackedBitmapRoads, EachRoadDrawsTheSamePixels) {
  if (!zizi_test::HaveTool("pdftoppm") || !zizi_test::HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils and qpdf";
  const struct {
    const char* name;
    int bits;
    uint32_t used, stored;
  } cases[] = {
      {"24-bit, biClrUsed 16", 24, 16, 16},
      {"8-bit, biClrUsed 300", 8, 300, 256},
      {"8-bit, biClrUsed 256", 8, 256, 256},
      {"8-bit, biClrUsed 0", 8, 0, 256},
  };
  const char* roads[] = {"bitmap handle", "BMP file", "EMF STRETCHDIBITS", "WMF STRETCHDIB"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes dib = PackedBitmap(c.bits, c.used, c.stored);
    const uint32_t headerArea = 40 + c.stored * 4;
    const std::string stem = "bitmap-roads-" + std::to_string(&c - cases);
    zizi_test::DrawnDocument doc(stem + ".pdf");
    ASSERT_EQ(pdfSetPageCoords(doc.pdf, 1), 1);
    ASSERT_EQ(pdfSetCompressionFilter(doc.pdf, 0), 1);  // Flate: no JPEG edges
    ASSERT_EQ(pdfAppend(doc.pdf), 1);
    // Each road at its own column, 80 x 40 points from the top.
    const TBitmap handle = {dib.data(), uint32_t(dib.size())};
    EXPECT_GE(pdfInsertBMPFromHandle(doc.pdf, 10, 10, 80, 40, &handle), 0) << doc.LastMessage();
    Bytes file = {'B', 'M'};
    Put32(file, 14 + uint32_t(dib.size()));
    Put32(file, 0);
    Put32(file, 14 + headerArea);
    file.insert(file.end(), dib.begin(), dib.end());
    const std::filesystem::path bmp = zizi_test::WriteScratchFile(stem + ".bmp", std::string(file.begin(), file.end()));
    EXPECT_GE(pdfInsertImage(doc.pdf, 110, 10, 80, 40, bmp.c_str()), 0) << doc.LastMessage();
    zizi_test::EmfHeaderSpec spec;
    spec.bounds = {0, 0, 799, 399};
    spec.frame = {0, 0, 20320, 10160};
    spec.devicePx[0] = 800, spec.devicePx[1] = 400;
    spec.deviceMm[0] = 203, spec.deviceMm[1] = 102;
    zizi_test::EmfWriter emf(spec);
    emf.Raw(81, StretchDIBits(dib, headerArea, 800, 400)).Eof();
    const Bytes emfBytes = emf.Bytes();
    EXPECT_EQ(pdfInsertMetafileEx(doc.pdf, emfBytes.data(), uint32_t(emfBytes.size()), 210, 10, 80, 40), 1)
        << doc.LastMessage();
    zizi_test::WmfWriter wmf(1);
    wmf.Window(0, 0, kW, kH).Raw(0x0F43, StretchDib(dib));
    const Bytes wmfBytes = wmf.Bytes();
    EXPECT_EQ(pdfInsertMetafileEx(doc.pdf, wmfBytes.data(), uint32_t(wmfBytes.size()), 310, 10, 80, 40), 1)
        << doc.LastMessage();
    ASSERT_EQ(pdfEndPage(doc.pdf), 1);
    ASSERT_TRUE(doc.Close());
    const Pixels page = zizi_test::RenderPage(doc.path, 1, 72, false);
    ASSERT_GT(page.width, 0);
    for (int road = 0; road < 4; ++road) {
      SCOPED_TRACE(roads[road]);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          // The centre of the bitmap pixel: 10 x 10 points each.
          const uint32_t got = zizi_test::ColorAt(page, 10 + 100 * road + 10 * x + 5, 842 - (10 + 10 * y + 5));
          const uint32_t want = ColourAt(x, y);
          int worst = 0;
          for (int s = 0; s < 24; s += 8)
            worst = std::max(worst, std::abs(int((got >> s) & 0xFF) - int((want >> s) & 0xFF)));
          EXPECT_LE(worst, 8) << "pixel " << x << ", " << y << ": " << std::hex << got;
        }
    }
  }
}
