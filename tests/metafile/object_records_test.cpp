// The GDI object table, pens, brushes, palettes, stock objects and the
// state records, seen in the content they write.
#include <gtest/gtest.h>

#include "foundation/device_color.h"
#include "metafile/emf_test_util.h"
#include "support/emf_writer.h"

using namespace ZADADU;
using zizi_test::EmfHeaderSpec;
using zizi_test::EmfWriter;
using zizi_test::FakePatternHost;
using zizi_test::LoadAndWalk;

namespace {

// n is the size of the handle table, slot 0 included, and slot 0 is reserved by the format. A test
// that uses handles 1 and 2 therefore needs at least Handles(3), and with Handles(2) handle 9 is
// already out of range.
EmfHeaderSpec Handles(uint16_t n) {
  EmfHeaderSpec spec;
  spec.handles = n;
  return spec;
}

// Matches plain substrings and moves on by one character, so overlapping hits count too. A short
// part also matches inside a longer number: "3 w\n" is found in "13 w\n". Keep the newline in the
// part so that an operator is matched to its end.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

// The top byte of a colour reference chooses how the rest is read. With 1 the low bits are an
// index into the default palette: 5 is purple and 0x13 (19) is white. With 2 the top byte is
// dropped and the lower three bytes are the colour.
TEST(ObjectRecords, ColourRule) {
  EXPECT_EQ(ColorFromRef(0x01000005), PackRgb(128, 0, 128));
  EXPECT_EQ(ColorFromRef(0x01000000), 0u);
  EXPECT_EQ(ColorFromRef(0x01000013), 0xFFFFFFu);
  EXPECT_EQ(ColorFromRef(0x01000016), 22u);  // past the table: a plain colour
  EXPECT_EQ(ColorFromRef(0x02123456), 0x123456u);
}

// Colour, width and cap are written when a drawing needs a value that differs from the one in
// force, not at each select or shape. Three shapes share one brush and one pen here, so each
// colour and the width may appear once.
TEST(ObjectRecords, StateIsWrittenOnlyWhenItChanges) {
  EmfWriter w(Handles(4));
  // Colour references hold red in the lowest byte: 0x0000FF is red and gives "1 0 0 rg", while
  // 0x00FF00 is green.
  w.CreateBrush(1, 0, 0x0000FF).Select(1);
  w.CreatePen(2, 0, 3, 0x00FF00).Select(2);
  w.Rectangle(10, 10, 50, 50).Rectangle(60, 60, 90, 90).Ellipse(0, 0, 20, 20);
  w.Eof();
  // The second argument holds the option flags. With 0 the "%" trace lines stay out of the
  // content, so texts can be compared whole or by neighbouring lines.
  const auto run = LoadAndWalk(w.Bytes(), 0);
  ASSERT_EQ(run.convert, 0);
  const std::string text = run.Text();
  EXPECT_EQ(Count(text, "1 0 0 rg\n"), 1u) << text;
  EXPECT_EQ(Count(text, "0 1 0 RG\n"), 1u) << text;
  EXPECT_EQ(Count(text, "3 w\n"), 1u) << text;
  // Rectangles switch to butt caps and miter joins; the ellipse goes back.
  EXPECT_EQ(Count(text, "0 J\n"), 0u) << text;  // 0 is the page's initial cap
  EXPECT_EQ(Count(text, "1 J\n"), 1u) << text;
  // "b*" closes, fills by the even-odd rule and strokes, so it stands once for each of the three
  // shapes.
  EXPECT_EQ(Count(text, "b*\n"), 3u) << text;
}

// White and black are written with the one-number "g" operator even when the output is RGB or
// CMYK; other colours use the operator of the output's colour space.
TEST(ObjectRecords, BlackAndWhiteShortcutsAndOtherKinds) {
  EmfWriter w(Handles(3));
  // Stock object 8 is the null pen. Without a stroke each shape ends in "f*" instead of "b*",
  // which keeps the expected text short.
  w.CreateBrush(1, 0, 0xFFFFFF).Select(1).Select(0x80000008).Rectangle(0, 0, 10, 10);
  w.CreateBrush(2, 0, 0x000000).Select(2).Rectangle(0, 0, 10, 10);
  // Slot 1 is filled again without a delete, while the brush of slot 2 is the selected one. The
  // bytes of 0x0080FF are red 255, green 128 and blue 0, and 128 / 255 gives 0.50196.
  w.CreateBrush(1, 0, 0x0080FF).Select(1).Rectangle(0, 0, 10, 10);
  w.Eof();
  const auto rgb = LoadAndWalk(w.Bytes(), 0);
  EXPECT_EQ(rgb.Text(), "1 g\n0 0 10 10 re\nf*\n0 g\n0 0 10 10 re\nf*\n1 0.50196 0 rg\n0 0 10 10 re\nf*\n");
  const auto gray = LoadAndWalk(w.Bytes(), 0, 0, 0, nullptr, 2);
  EXPECT_TRUE(Contains(gray.Text(), "1 g\n")) << gray.Text();
  EXPECT_TRUE(Contains(gray.Text(), " g\n0 0 10 10 re")) << gray.Text();
  // The last argument picks the colour space: 0 is RGB, 1 CMYK and 2 gray. For CMYK each part is
  // one minus the RGB part: 1 - 1 = 0, 1 - 0.50196 = 0.49804 and 1 - 0 = 1, with no black.
  const auto cmyk = LoadAndWalk(w.Bytes(), 0, 0, 0, nullptr, 1);
  EXPECT_TRUE(Contains(cmyk.Text(), "1 g\n")) << cmyk.Text();
  EXPECT_TRUE(Contains(cmyk.Text(), "0 0.49804 1 0 k\n")) << cmyk.Text();
}

TEST(ObjectRecords, StockObjects) {
  struct Case {
    uint32_t stock;
    const char* trace;
    const char* fill;
  };
  const Case cases[] = {
      {0, "Select white brush", "1 g"},
      {1, "Select ltgray brush", "0.75294 0.75294 0.75294 rg"},
      {2, "Select gray brush", "0.50196 0.50196 0.50196 rg"},
      {3, "Select dkgray brush", "0.25098 0.25098 0.25098 rg"},
      {4, "Select black brush", ""},  // the page's black: nothing to write
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    EmfWriter w(Handles(1));
    // A handle with the top bit set names a stock object and needs no table slot, so a table of
    // one is enough.
    w.Select(0x80000008).Select(0x80000000 + c.stock).Rectangle(0, 0, 10, 10).Eof();
    const auto run = LoadAndWalk(w.Bytes());
    EXPECT_TRUE(Contains(run.Text(), std::string("%") + c.trace + "\n")) << run.Text();
    // With an empty fill the path must follow the record's trace line directly. This proves that
    // no colour operator came between them; merely looking for the path would not.
    const std::string fill = *c.fill ? std::string(c.fill) + "\n" : "%Rectangle32\n";
    EXPECT_TRUE(Contains(run.Text(), fill + "0 0 10 10 re\nf*")) << run.Text();
  }
  // Null brush and null pen: a shape writes nothing.
  EmfWriter w(Handles(1));
  w.Select(0x80000005).Select(0x80000008).Rectangle(0, 0, 10, 10).Ellipse(0, 0, 9, 9).Eof();
  const auto none = LoadAndWalk(w.Bytes(), 0);
  EXPECT_EQ(none.Text(), "");
  // White pen with the null brush strokes.
  EmfWriter p(Handles(1));
  p.Select(0x80000005).Select(0x80000006).Rectangle(0, 0, 10, 10).Eof();
  const auto white = LoadAndWalk(p.Bytes(), 0);
  EXPECT_TRUE(Contains(white.Text(), "1 G\n")) << white.Text();
  // The lower-case "s" closes the outline before it strokes it; the null brush leaves out the
  // fill.
  EXPECT_TRUE(Contains(white.Text(), "re\ns\n")) << white.Text();
}

// Bad handles are reported in the trace and the walk goes on with the next record. An empty slot
// and an index outside the table give different messages, and create, select and delete each have
// their own.
TEST(ObjectRecords, DeletedAndInvalidObjects) {
  EmfWriter w(Handles(2));
  w.CreateBrush(1, 0, 0x0000FF).Delete(1).Select(1);
  w.Select(7);                      // not in the table, not stock
  w.CreateBrush(9, 0, 0x00FF00);    // beyond the table
  w.Delete(9);
  w.Eof();
  const auto run = LoadAndWalk(w.Bytes());
  const std::string text = run.Text();
  EXPECT_TRUE(Contains(text, "%SelectObject32\n%Select deleted object!\n")) << text;
  EXPECT_TRUE(Contains(text, "%SelectObject32\n%Invalid handle!\n")) << text;
  EXPECT_TRUE(Contains(text, "%Create Brush: Invalid Handle index!\n")) << text;
  EXPECT_TRUE(Contains(text, "%DeleteObject32\n%Invalid object handle!\n")) << text;
  EXPECT_FALSE(Contains(text, "rg")) << text;
}

// The dash array is checked at width 1 for each broken style. The numbers are the lengths of the
// dashes and gaps in turn, so "[6 4 2 4]" is a long dash, a gap, a short dash and a gap.
TEST(ObjectRecords, PenStylesAndWidths) {
  struct Case {
    const char* name;
    int32_t style, width;
    const char* expected;  // the stroke state before the path
  };
  const Case cases[] = {
      {"solid 3", 0, 3, "3 w\n"},
      {"dash", 1, 1, "[12 6]0 d\n"},
      {"dot", 2, 1, "[1 3]0 d\n"},
      {"dash dot", 3, 1, "[6 4 2 4]0 d\n"},
      {"dash dot dot", 4, 1, "[6 3 1 3 1 3]0 d\n"},
      {"alternate", 8, 1, "[1 3]0 d\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmfWriter w(Handles(2));
    w.CreatePen(1, c.style, c.width, 0).Select(1).Points(4, {0, 0, 10, 10}).Eof();
    const auto run = LoadAndWalk(w.Bytes(), 0);
    EXPECT_TRUE(Contains(run.Text(), c.expected)) << run.Text();
  }
  // Width 0 is one unit.
  EmfWriter z(Handles(2));
  z.CreatePen(1, 0, 0, 0).Select(1).Eof();
  // Nothing is drawn with this pen, so the width is read from the device context state and not
  // from the content.
  EXPECT_FLOAT_EQ(LoadAndWalk(z.Bytes(), 0).conv->GetDCState().penWidth, 1.0f);
  // A wide dashed pen draws solid.
  EmfWriter w(Handles(2));
  w.CreatePen(1, 1, 3, 0).Select(1).Points(4, {0, 0, 10, 10}).Eof();
  const auto wide = LoadAndWalk(w.Bytes(), 0);
  EXPECT_FALSE(Contains(wide.Text(), " d\n")) << wide.Text();
  EXPECT_TRUE(Contains(wide.Text(), "3 w\n")) << wide.Text();
  // A null pen strokes nothing; a later solid pen resets the dash.
  EmfWriter n(Handles(3));
  n.CreatePen(1, 5, 1, 0).Select(1).Points(4, {0, 0, 10, 10});
  n.CreatePen(2, 1, 1, 0).Select(2).Points(4, {0, 0, 10, 10});
  // Slot 1 is reused for the solid pen. A dash pattern stays in force in the content until it is
  // replaced, so the solid line needs the empty array "[]0 d" before it.
  n.CreatePen(1, 0, 1, 0).Select(1).Points(4, {0, 0, 10, 10}).Eof();
  const auto nulls = LoadAndWalk(n.Bytes(), 0);
  // Three polylines but two strokes: the one drawn with the null pen leaves no "S".
  EXPECT_EQ(Count(nulls.Text(), "S\n"), 2u) << nulls.Text();
  EXPECT_TRUE(Contains(nulls.Text(), "[]0 d\n")) << nulls.Text();
}

namespace {

// EXTCREATEPEN with the pen style, width, brush style, colour, hatch and
// user style entries.
void ExtPen(EmfWriter& w, int32_t index, uint32_t style, int32_t width, int32_t brushStyle,
            uint32_t colour, int32_t hatch, std::vector<int32_t> entries = {}) {
  // The body is eleven 32-bit values, 44 bytes, followed by four bytes for each style entry. The
  // four zeros after the index are the offsets and sizes of a brush bitmap, which these pens don't
  // have.
  std::vector<uint8_t> body;
  auto put = [&body](int32_t v) {
    // Lowest byte first, as the format stores numbers: 0x00010002 becomes 02 00 01 00.
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // The casts are needed because a braced list in a range-for must have one element type.
  for (int32_t v : {index, 0, 0, 0, 0, static_cast<int32_t>(style), width, brushStyle,
                    static_cast<int32_t>(colour), hatch, static_cast<int32_t>(entries.size())})
    put(v);
  for (int32_t e : entries) put(e);
  w.Raw(95, body);
}

}  // namespace

// The style word packs several fields: 0x10000 marks a geometric pen, the 0xF000 digit is the
// join, the 0xF00 digit the cap and the lowest digit the dash style. Geometric dashes allow for
// caps that lengthen them. At width 2 with square caps, a dash of three widths is written as 6 - 2
// = 4, a gap of one width as 2 + 2 = 4 and a dot as 2 - 2 = 0, hence "[4 4 0 4]". User entries are
// written as they stand.
TEST(ObjectRecords, ExtendedPens) {
  struct Case {
    const char* name;
    uint32_t style;
    int32_t width;
    std::vector<int32_t> entries;
    const char* expected;
  };
  const Case cases[] = {
      // Cosmetic pens keep the cap of the pen before: flat after the first.
      {"cosmetic dash, flat cap", 0x00000001, 1, {}, "[3 1]0 d\n"},
      {"cosmetic dash, round cap", 0x00000001, 1, {}, "[18 6]0 d\n"},
      {"geometric dot, round cap", 0x00010002, 2, {}, "[0 4]0 d\n"},
      {"geometric dash-dot, square cap", 0x00010103, 2, {}, "[4 4 0 4]0 d\n"},
      {"geometric miter join, flat cap", 0x00012200, 4, {}, "4 w\n2 M\n0 0 m\n"},
      {"geometric bevel join", 0x00011000, 4, {}, "2 j\n"},
      {"user style", 0x00010007, 2, {3, 1, 2}, "[3 1 2]0 d\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmfWriter w(Handles(3));
    // The flat-capped pen in slot 2 is made for the first case alone, which is found by its name,
    // so renaming that case breaks it. In the other cases slot 2 is empty, and selecting it leaves
    // the default pen with its round cap.
    if (std::string(c.name) == "cosmetic dash, flat cap") ExtPen(w, 2, 0x00010200, 1, 0, 0, 0);
    w.Select(2);
    ExtPen(w, 1, c.style, c.width, 0, 0, 0, c.entries);
    w.Select(1).Points(4, {0, 0, 10, 10}).Eof();
    const auto run = LoadAndWalk(w.Bytes(), 0);
    EXPECT_TRUE(Contains(run.Text(), c.expected)) << run.Text();
  }
  // A user style with 30 entries, or entries beyond the record, is solid.
  EmfWriter w(Handles(2));
  ExtPen(w, 1, 0x00010007, 2, 0, 0, 0, std::vector<int32_t>(30, 1));
  w.Select(1).Points(4, {0, 0, 10, 10}).Eof();
  EXPECT_FALSE(Contains(LoadAndWalk(w.Bytes(), 0).Text(), " d\n"));
  // Brush style 1 is a null pen.
  EmfWriter n(Handles(2));
  ExtPen(n, 1, 0x00010000, 2, 1, 0, 0);
  n.Select(1).Points(4, {0, 0, 10, 10}).Eof();
  EXPECT_EQ(LoadAndWalk(n.Bytes(), 0).Text(), "");
}

TEST(ObjectRecords, MiterLimitArcDirectionAndFillMode) {
  EmfWriter w(Handles(1));
  w.RecordF(58, {}, {0.0f});  // SETMITERLIMIT 0 gives 1
  w.Record(19, {2});          // winding fill
  w.Points(3, {0, 0, 10, 0, 10, 10}).Eof();
  const auto run = LoadAndWalk(w.Bytes(), 0);
  EXPECT_TRUE(Contains(run.Text(), "1 M\n")) << run.Text();
  // "b" fills by the nonzero winding rule; the default fill mode would give "b*".
  EXPECT_TRUE(Contains(run.Text(), "\nb\n")) << run.Text();
  EXPECT_FLOAT_EQ(run.conv->GetDCState().miterLimit, 1.0f);
  EmfWriter m(Handles(1));
  m.RecordF(58, {}, {5.5f}).Record(57, {2}).Eof();
  const auto m2 = LoadAndWalk(m.Bytes());
  EXPECT_FLOAT_EQ(m2.conv->GetDCState().miterLimit, 5.5f);
  EXPECT_TRUE(m2.conv->GetDCState().clockwise);
  // The arc direction is held by both the device context state and the output, and the record has
  // to reach both.
  EXPECT_TRUE(m2.conv->GetOutput().GetArcDirection());
}

TEST(ObjectRecords, RasterOperationLeavesThePageConverting) {
  // Until a raster fallback exists the page keeps converting after ROP2.
  EmfWriter w(Handles(2));
  w.Record(20, {7});  // R2_XORPEN
  w.CreateBrush(1, 0, 0x0000FF).Select(1).Rectangle(0, 0, 10, 10).Eof();
  const auto run = LoadAndWalk(w.Bytes());
  // The checks below hold just as long as a raster operation can't send the page to a bitmap, so
  // the test stops here if that changes.
  ASSERT_FALSE(run.conv->MayRenderAsBitmap());
  EXPECT_EQ(run.convert, 0);
  EXPECT_EQ(run.conv->GetDCState().rop2, 7);
  EXPECT_TRUE(Contains(run.Text(), "%SetRop232\n")) << run.Text();
  EXPECT_TRUE(Contains(run.Text(), "1 0 0 rg\n")) << run.Text();
}

// A palette is copied when it is selected, and selecting stock object 15, the default palette,
// empties the copy again.
TEST(ObjectRecords, PalettesAreCopiedAndTheDefaultFreesThem) {
  std::vector<uint8_t> body;
  auto put = [&body](uint32_t v) {
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put(1);
  // One 32-bit value carries two 16-bit fields: the version in the low half and the entry count in
  // the high half.
  put(0x300 | (3u << 16));  // version 0x300, three entries
  put(0x0000FF);
  put(0x00FF00);
  put(0xFF0000);
  EmfWriter w(Handles(2));
  w.Raw(49, body).Record(48, {1}).Eof();
  const auto run = LoadAndWalk(w.Bytes());
  ASSERT_EQ(run.conv->GetPaletteCount(), 3);
  // Index 2 is the last of the three entries, so this also shows that the copy runs to the end.
  EXPECT_EQ(run.conv->GetPalette()[2], 0xFF0000u);

  EmfWriter d(Handles(2));
  d.Raw(49, body).Record(48, {1}).Select(0x8000000F).Eof();
  const auto freed = LoadAndWalk(d.Bytes());
  EXPECT_EQ(freed.conv->GetPaletteCount(), 0);
  EXPECT_TRUE(Contains(freed.Text(), "%Select Default Palette\n"));

  // A count larger than the record changes nothing.
  std::vector<uint8_t> shortBody(body.begin(), body.end() - 4);
  EmfWriter s(Handles(2));
  s.Raw(49, shortBody).Record(48, {1}).Eof();
  EXPECT_EQ(LoadAndWalk(s.Bytes()).conv->GetPaletteCount(), 0);
}

// Four rectangles need three patterns. A pattern is reused when hatch style, colour and background
// agree, whichever handle the brush has. The order of the records matters, since each step changes
// one of these against the step before.
TEST(ObjectRecords, HatchBrushesBecomeCachedPatterns) {
  FakePatternHost host;
  EmfWriter w(Handles(3));
  w.Record(25, {0x00FFFF});                        // background yellow
  w.CreateBrush(1, 2, 0x0000FF, 4).Select(1);      // red cross hatch, opaque
  w.Select(0x80000008).Rectangle(0, 0, 10, 10);
  w.CreateBrush(2, 2, 0x0000FF, 4).Select(2);      // the same again: from the cache
  w.Rectangle(20, 20, 30, 30);
  w.CreateBrush(1, 2, 0x0000FF, 3).Select(1);      // backward diagonal: half the distance
  w.Rectangle(40, 40, 50, 50);
  w.Record(18, {1});                               // transparent: made again without background
  w.Rectangle(60, 60, 70, 70);
  w.Eof();
  const auto run = LoadAndWalk(w.Bytes(), kMcDebug, 0, 0, &host);
  ASSERT_EQ(run.convert, 0);
  ASSERT_EQ(host.calls.size(), 3u);
  EXPECT_EQ(host.calls[0].style, 4);
  EXPECT_DOUBLE_EQ(host.calls[0].distance, 4.0);
  EXPECT_DOUBLE_EQ(host.calls[0].lineWidth, 0.5);
  EXPECT_EQ(host.calls[0].colour, 0x0000FFu);
  EXPECT_EQ(host.calls[0].background, 0x00FFFF);
  EXPECT_EQ(host.calls[1].style, 3);
  EXPECT_DOUBLE_EQ(host.calls[1].distance, 2.0);
  // -15 stands for no background. It lies outside the 24-bit colours, so it can't be mistaken for
  // one, not even for black, which is 0.
  EXPECT_EQ(host.calls[2].background, -15);
  EXPECT_EQ(host.cache.GetCount(), 3);
  const std::string text = run.Text();
  // The first pattern is written once for both rectangles.
  EXPECT_EQ(Count(text, "/Pattern cs\n/P1 scn\n"), 1u) << text;
  EXPECT_TRUE(Contains(text, "/Pattern cs\n/P2 scn\n")) << text;
  // No brush is selected after the change to transparent. The pattern is chosen again at the next
  // drawing, so a change of background mode alone is enough to replace it.
  EXPECT_TRUE(Contains(text, "%Transparent\n%Rectangle32\n/Pattern cs\n/P3 scn\n")) << text;

  // Flag 0x200 turns patterns off: the hatch colour fills.
  FakePatternHost off;
  // The same records are walked again with a fresh host, so neither the cache nor the calls of the
  // first run can affect the result.
  const auto plain = LoadAndWalk(w.Bytes(), kMcDebug | kMcNoHatch, 0, 0, &off);
  EXPECT_TRUE(off.calls.empty());
  EXPECT_TRUE(Contains(plain.Text(), "%Standard Patterns are disabled!\n")) << plain.Text();
  EXPECT_TRUE(Contains(plain.Text(), "1 0 0 rg\n")) << plain.Text();

  // A failing document stores the code and fills solid.
  FakePatternHost failing;
  failing.failCreate = true;
  const auto failed = LoadAndWalk(w.Bytes(), 0, 0, 0, &failing);
  EXPECT_FALSE(Contains(failed.Text(), "/Pattern")) << failed.Text();
  EXPECT_TRUE(Contains(failed.Text(), "1 0 0 rg\n")) << failed.Text();
}

TEST(ObjectRecords, EachHatchStyleAndItsDistance) {
  // Indexed by hatch style 0 to 5. The diagonal styles 2, 3 and 5 use half the distance of the
  // upright ones.
  const double distances[] = {4, 4, 2, 2, 4, 2};
  // Style 6 is one past the end of the distances. It must leave the loop before the array is read.
  for (int32_t style = 0; style <= 6; ++style) {
    SCOPED_TRACE(style);
    // A new host for each style starts with an empty cache, so exactly one call is expected each
    // time.
    FakePatternHost host;
    EmfWriter w(Handles(2));
    w.CreateBrush(1, 2, 0xFF0000, style).Select(1).Rectangle(0, 0, 10, 10).Eof();
    const auto run = LoadAndWalk(w.Bytes(), 0, 0, 0, &host);
    if (style == 6) {
      // Not a hatch: nothing made, the brush colour fills.
      EXPECT_TRUE(host.calls.empty());
      EXPECT_NE(run.Text().find("0 0 1 rg\n"), std::string::npos) << run.Text();
      continue;
    }
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].style, style);
    EXPECT_DOUBLE_EQ(host.calls[0].distance, distances[style]);
    EXPECT_EQ(host.calls[0].background, 0xFFFFFF);  // opaque white background
    EXPECT_NE(run.Text().find("/Pattern cs\n/P1 scn\n"), std::string::npos) << run.Text();
  }
}

// A pen with brush style 2 takes its hatch from the same pattern host as a brush, but is set with
// the upper-case stroking operators "CS" and "SCN". Two polylines with one pen set the pattern
// once.
TEST(ObjectRecords, HatchedPenStrokesWithThePattern) {
  FakePatternHost host;
  EmfWriter w(Handles(2));
  ExtPen(w, 1, 0x00010000, 2, 2, 0x00FF00, 1);
  w.Select(1).Points(4, {0, 0, 10, 10}).Points(4, {0, 10, 10, 0}).Eof();
  const auto run = LoadAndWalk(w.Bytes(), 0, 0, 0, &host);
  ASSERT_EQ(host.calls.size(), 1u);
  EXPECT_EQ(host.calls[0].style, 1);
  EXPECT_EQ(Count(run.Text(), "/Pattern CS\n/P1 SCN\n"), 1u) << run.Text();
}

// Find returns 0 for "not found", so 0 can't be used as a handle; Add returns the position of the
// new entry. Nine entries put number 4 in the exact middle, where a search from both ends meets,
// so the first, last and middle entries cover its edge cases.
TEST(KeyedHandleList, FindsByAllThreeKeysFromBothEnds) {
  KeyedHandleList list;
  EXPECT_EQ(list.Find(1, 2, 3), 0);
  for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(list.Add(100 + i, i, i * 2, -15), i);
  EXPECT_EQ(list.Find(0, 0, -15), 100);
  EXPECT_EQ(list.Find(8, 16, -15), 108);
  EXPECT_EQ(list.Find(4, 8, -15), 104);
  // The first two keys match entry 4 and the third does not: a partial match is no match.
  EXPECT_EQ(list.Find(4, 8, 0), 0);
  // Duplicates: the first probed wins (front before back).
  list.Add(200, 0, 0, -15);
  // The duplicate is the last entry and the original the first, so both are reached in the first
  // round of the search, and the front one is tested before the back one.
  EXPECT_EQ(list.Find(0, 0, -15), 100);
}
