// The opaque rectangle of a text record, the usual way Windows programs
// fill a rectangle (ETO_OPAQUE, often without characters): EMF EXTTEXTOUTW
// and A whose bounds say "none" and WMF EXTTEXTOUT fill it in the
// background colour on the vectors and on the whole-page bitmap.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "metafile/printed_metafile.h"
#include "support/emf_writer.h"
#include "support/wmf_writer.h"

namespace {

using zizi_test::EmfWriter;
using zizi_test::Pixels;

constexpr uint32_t kOpaqueOption = 0x2;
constexpr uint32_t kRedRef = 0x0000FF;  // COLORREF

// Red pixels of the square (50, 50)-(350, 350) of a 400-point page at
// 72 dpi.
int RedInSquare(const Pixels& page) {
  if (page.width < 400 || page.height < 400) return 0;
  int red = 0;
  for (int y = 50; y < 350; ++y)
    for (int x = 50; x < 350; ++x) {
      const uint8_t* p = page.At(x, y);
      red += p[0] > 200 && p[1] < 60 && p[2] < 60 ? 1 : 0;
    }
  return red;
}

// A 400 x 400 unit picture at 72 units per inch, red background.
std::vector<uint8_t> Wmf(const std::string& text, bool rectangle, bool bitmapRoad) {
  zizi_test::WmfWriter w;
  w.Window(0, 0, 400, 400).Record(0x0201, {static_cast<int32_t>(kRedRef & 0xFFFF), 0});
  if (rectangle) {
    w.Brush(kRedRef).Select(0).Rectangle(50, 50, 350, 350);
  } else {
    std::vector<uint8_t> params;
    for (int32_t v : {40, 60, static_cast<int32_t>(text.size()), static_cast<int32_t>(kOpaqueOption), 50, 50, 350, 350})
      params.insert(params.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
    params.insert(params.end(), text.begin(), text.end());
    w.Raw(0x0A32, params);
  }
  if (bitmapRoad) w.Record(0x0104, {6});
  return w.Placeable(0, 0, 400, 400, 72);
}

// The record's kind: 'W' or 'A' (EXTTEXTOUT without characters, bounds
// (0, 0, -1, -1)), or 's' (SMALLTEXTOUT of the 8-bit text).
std::vector<uint8_t> Emf(char kind, const std::u16string& text, bool bitmapRoad) {
  EmfWriter w(zizi_test::Square400());
  w.SetBkColor(kRedRef);
  if (kind == 's') {
    w.SmallTextOut(40, 60, text, kOpaqueOption | 0x200, {50, 50, 350, 350});
  } else {
    EmfWriter::Text t;
    t.options = kOpaqueOption;
    t.rect = {50, 50, 350, 350};
    t.ansi = kind == 'A';
    w.TextOut(t);
  }
  if (bitmapRoad) w.Record(20, {6});
  w.Eof();
  return w.Bytes();
}

}  // namespace

TEST(OpaqueTextFill, FillsTheRectangleInTheBackgroundColourOnBothRoads) {
  if (!zizi_test::HaveTool("pdftoppm") || !zizi_test::HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils and qpdf";
  const struct {
    const char* name;
    bool wmf;
    std::vector<uint8_t> (*bytes)(bool bitmapRoad);
  } cases[] = {
      {"fill0", true, [](bool b) { return Wmf("", false, b); }},
      {"fill3", true, [](bool b) { return Wmf("abc", false, b); }},
      {"rectangle", true, [](bool b) { return Wmf("", true, b); }},
      {"fillw", false, [](bool b) { return Emf('W', u"", b); }},
      {"filla", false, [](bool b) { return Emf('A', u"", b); }},
      {"small0", false, [](bool b) { return Emf('s', u"", b); }},
      {"small3", false, [](bool b) { return Emf('s', u"abc", b); }},
  };
  for (const auto& c : cases)
    for (const bool bitmapRoad : {false, true})
      for (const bool fromFile : {true, false}) {
        // The WMFs are shorter than an EMF header: from memory as from a file.
        if (!c.wmf && !fromFile) continue;
        SCOPED_TRACE(std::string(c.name) + (bitmapRoad ? " on the bitmap" : " on the vectors") +
                     (fromFile ? " from a file" : " from memory"));
        const std::string name = std::string("opaque-") + c.name + (fromFile ? "" : "-mem");
        zizi_test::PrintBox box = zizi_test::JobBox(bitmapRoad);
        if (fromFile) box.fileName = name + (c.wmf ? ".wmf" : ".emf");
        const Pixels page = zizi_test::PrintedBytes(c.bytes(bitmapRoad), name, bitmapRoad, box);
        EXPECT_GE(RedInSquare(page), 85000);
      }
}
