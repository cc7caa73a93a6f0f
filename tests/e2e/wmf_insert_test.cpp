// Windows metafiles placed through the exports: the tests' own writer
// (rectangles, a deleted and re-created brush, TEXTOUT), plain and
// placeable, and placeable metafiles made once from corpus pages by another
// program; bytes that are no metafile give error 258.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kestrova.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"
#include "support/wmf_writer.h"

namespace fs = std::filesystem;
using zizi_test::WmfWriter;

namespace {

// data must be the std::string that was registered together with this callback. Messages are
// appended, so several reports from one run all survive, and an empty string means that none
// arrived.
int32_t KeepMessage(void* data, int32_t, const char* message, int32_t) {
  *static_cast<std::string*>(data) += std::string(message) + "\n";
  return 0;
}

struct Placed {
  int32_t result = 0;
  std::string reports;
};

// One metafile file on an A4 page of its own, at (0, 0) with the page's
// size.
Placed PlaceOnPage(const fs::path& metafile, const fs::path& pdf) {
  // The callback writes into placed.reports through a raw pointer, so this object has to live
  // until pdfDeletePDF has run.
  Placed placed;
  PPDF doc = pdfNewPDF();
  pdfSetOnErrorProc(doc, &placed.reports, KeepMessage);
  // With page coordinates 1 the origin is the top left corner and y runs down, so the (0, 0) below
  // together with the page's width and height covers the whole page.
  EXPECT_EQ(pdfSetPageCoords(doc, 1), 1);
  EXPECT_EQ(pdfCreateNewPDFA(doc, pdf.c_str()), 1);
  EXPECT_EQ(pdfAppend(doc), 1);
  // The result is stored and not checked here, because some callers expect a failed insertion. The
  // page is ended and the file closed either way, so a PDF is written in both cases.
  placed.result = pdfInsertMetafile(doc, metafile.c_str(), 0, 0, pdfGetPageWidth(doc), pdfGetPageHeight(doc));
  EXPECT_EQ(pdfEndPage(doc), 1);
  EXPECT_EQ(pdfCloseFile(doc), 1);
  pdfDeletePDF(doc);
  return placed;
}

// A 1000 x 1000 unit picture: red and blue squares, the blue brush made in
// the slot the red one left, and a line of text.
WmfWriter Picture(bool window) {
  // Three object slots: pen 0, brush 1, font 2. A created object takes the lowest free slot, so
  // after Delete(1) the blue brush lands in 1 again and the font still becomes 2, the number that
  // its Select uses.
  WmfWriter w(3);
  // Without this record the extent of the picture comes from the placeable header alone, which is
  // what the placeable case wants to exercise.
  if (window) w.Window(0, 0, 1000, 1000);
  w.Pen(5, 0, 0).Select(0);
  w.Brush(0x0000FF).Select(1).Rectangle(100, 100, 400, 400);
  w.Delete(1).Brush(0xFF0000).Select(1).Rectangle(600, 600, 900, 900);
  w.Font(-60, "Arial").Select(2).TextOut(100, 700, "Metafile words");
  return w;
}

// Each channel may be off by at most 39, which leaves room for the renderer's smoothing: for an
// expected 255, 216 passes and 215 does not.
bool Near(const uint8_t* p, int r, int g, int b) {
  return std::abs(p[0] - r) < 40 && std::abs(p[1] - g) < 40 && std::abs(p[2] - b) < 40;
}

}  // namespace

TEST(WmfInsert, WrittenMetafilesDrawTheirShapesAndText) {
  if (!zizi_test::HaveTool("pdftoppm") || !zizi_test::HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils and qpdf";
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {{"plain", Picture(true).Bytes()},
                        {"placeable", Picture(false).Placeable(0, 0, 1000, 1000, 1000)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path wmf = zizi_test::ScratchDir() / (std::string("written-") + c.name + ".wmf");
    const fs::path pdf = zizi_test::ScratchDir() / (std::string("written-") + c.name + ".pdf");
    WmfWriter::WriteTo(wmf, c.bytes);
    const Placed placed = PlaceOnPage(wmf, pdf);
    // An ASSERT leaves the whole test, not just this turn of the loop, so a failure here also
    // keeps the later cases from running. The trace and the collected reports say which case it
    // was and why.
    ASSERT_EQ(placed.result, 1) << placed.reports;
    const zizi_test::ToolResult check = zizi_test::QpdfCheck(pdf);
    ASSERT_EQ(check.status, 0) << check.output;
    const zizi_test::Pixels page = zizi_test::RenderPage(pdf, 1, 36, false);
    ASSERT_GT(page.width, 0);
    // The picture fills the page: its squares at a quarter and three
    // quarters of the page's width and height.
    EXPECT_TRUE(Near(page.At(page.width / 4, page.height / 4), 255, 0, 0));
    // In picture units this is (750, 750), inside the blue square of 600 to 900. The next probe,
    // (750, 250), lies in neither square and must stay white.
    EXPECT_TRUE(Near(page.At(page.width * 3 / 4, page.height * 3 / 4), 0, 0, 255));
    EXPECT_TRUE(Near(page.At(page.width * 3 / 4, page.height / 4), 255, 255, 255));
    EXPECT_NE(zizi_test::PdfToText(pdf, 1).find("Metafile words"), std::string::npos);
  }
}

TEST(WmfInsert, MetafilesMadeFromCorpusPagesConvert) {
  if (!zizi_test::HaveTool("pdftoppm") || !zizi_test::HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils and qpdf";
  for (const char* name : {"corpus-023.wmf", "corpus-092.wmf", "corpus-166.wmf"}) {
    SCOPED_TRACE(name);
    const fs::path pdf = zizi_test::ScratchDir() / (std::string(name) + ".pdf");
    const Placed placed = PlaceOnPage(fs::path(ZIZI_FIXTURE_DIR) / "wmf" / name, pdf);
    EXPECT_EQ(placed.result, 1) << placed.reports;
    EXPECT_TRUE(placed.reports.empty()) << placed.reports;
    const zizi_test::ToolResult check = zizi_test::QpdfCheck(pdf);
    ASSERT_EQ(check.status, 0) << check.output;
    const zizi_test::Pixels page = zizi_test::RenderPage(pdf, 1, 36, false);
    // Counts the pixels that are clearly not white; faint greys within Near's tolerance are left
    // out. A page rendered with no pixels leaves the count at 0 and fails too.
    int inked = 0;
    for (int y = 0; y < page.height; ++y)
      for (int x = 0; x < page.width; ++x)
        if (!Near(page.At(x, y), 255, 255, 255)) ++inked;
    EXPECT_GT(inked, 50) << "the page is not blank";
  }
}

TEST(WmfInsert, BytesThatAreNoMetafileGiveError258) {
  std::string junk(200, '\0');
  // The multiplier is odd, so the 200 bytes all differ modulo 256. They start 0x0B, 0x30, 0x55,
  // 0x7A, which is neither the type word of a plain metafile (1 or 2) nor the key of a placeable
  // one.
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>(i * 37 + 11);
  const fs::path file = zizi_test::WriteScratchFile("no-metafile.wmf", junk);
  const Placed placed = PlaceOnPage(file, zizi_test::ScratchDir() / "no-metafile.pdf");
  EXPECT_EQ(placed.result, 0);
  // The error is recognised by its text, since KeepMessage stores only the message and drops the
  // numbers passed with it.
  EXPECT_NE(placed.reports.find("GDI is unable to convert the WMF file to EMF!"), std::string::npos)
      << placed.reports;
}

namespace {

// These are COLORREF values with red in the low byte, for use in records and bitmaps. The probes
// further down use 0xRRGGBB, so a constant moved from one to the other swaps red and blue.
constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;

// A packed 24-bit bitmap of two columns of colours (left, right), w x h
// pixels, rows bottom-up.
std::vector<uint8_t> Dib24(int w, int h, uint32_t left, uint32_t right) {
  std::vector<uint8_t> d(40, 0);
  // The BITMAPINFOHEADER fields: its size, width, height, one plane and 24 bits. Only the low byte
  // of width and height is written, so neither may exceed 255.
  d[0] = 40, d[4] = static_cast<uint8_t>(w), d[8] = static_cast<uint8_t>(h), d[12] = 1, d[14] = 24;
  // DIB rows are padded to four bytes: 4 pixels take 12 bytes and need no padding, 5 pixels take
  // 15 and are padded to 16.
  const int stride = (w * 3 + 3) / 4 * 4;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The division rounds down, so with an odd width the right colour gets the extra column: of
      // 5 pixels 2 are left and 3 right.
      const uint32_t c = x < w / 2 ? left : right;
      // COLORREF is red first; the rows keep blue first.
      d.insert(d.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
    }
    d.resize(40 + static_cast<size_t>(stride) * (y + 1), 0);
  }
  return d;
}

// The same as a device bitmap's rows (top-down, two-byte rows).
std::vector<uint8_t> Rows24(int w, int h, uint32_t left, uint32_t right) {
  std::vector<uint8_t> rows;
  // Device bitmap rows are padded to two bytes, not four as in Dib24: 3 pixels are 72 bits, and
  // (72 + 15) / 16 * 2 gives 10 bytes for 9 of data.
  const size_t stride = static_cast<size_t>((w * 24 + 15) / 16 * 2);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t c = x < w / 2 ? left : right;
      rows.insert(rows.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
    }
    rows.resize(stride * static_cast<size_t>(y + 1), 0);
  }
  return rows;
}

std::vector<uint8_t> Words(std::initializer_list<int32_t> words, const std::vector<uint8_t>& tail) {
  std::vector<uint8_t> p;
  // Each value is cut to its low 16 bits and stored low byte first, so -1 becomes FF FF. A 32-bit
  // parameter has to be passed as two words, low word first: 0x00CC0020 is given as 0x0020,
  // 0x00CC.
  for (int32_t w : words) p.insert(p.end(), {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)});
  p.insert(p.end(), tail.begin(), tail.end());
  return p;
}

// A picture of 1000 x 1000 units with a null pen in slot 0.
WmfWriter Canvas(uint16_t objects = 6) {
  WmfWriter w(objects);
  // The pen occupies slot 0, so the next object created on a canvas gets slot 1. The cases below
  // count on this when they write slot numbers into their records.
  w.Window(0, 0, 1000, 1000).Pen(5, 0, 0).Select(0);
  return w;
}

// A region of the left and right fifths of the band 100 to 400 in slot 1.
WmfWriter WithRegion() {
  WmfWriter w = Canvas();
  // A scan is its top, its bottom and then pairs of left and right edges: 100 to 300 and 700 to
  // 900. So (500, 250) falls in the gap and (200, 600) below the band. The next object created
  // gets slot 2.
  w.Region({{100, 400, {100, 300, 700, 900}}});
  return w;
}

// EXTTEXTOUT of "I I I" with advances of 40 after a spacing record.
WmfWriter SpacedText(uint16_t function, std::initializer_list<int32_t> spacing) {
  WmfWriter w = Canvas();
  w.Font(-100, "Arial").Select(1);
  // A function of 0 stands for no spacing record, which gives the line the others are measured
  // against. The record has to precede the text, because it only affects text drawn after it.
  if (function) w.Record(function, spacing);
  // The words are y, x, the count of 5 characters and the options, then the string packed two
  // characters to a word, low byte first, with a zero byte filling up the odd length, and last the
  // five advances.
  w.Record(0x0A32, {500, 100, 5, 0, 0x2049, 0x2049, 0x0049, 40, 40, 40, 40, 40});
  return w;
}

// A colour that needs to be found only within ten pixels of the point.
constexpr int32_t kNearby = 0x1000000;

// The units are thousandths of the placed page whatever window the metafile sets: cases with a
// window of 4 x 4 are probed from 0 to 1000 as well.
struct Probe {
  int16_t x, y;     // in picture units
  int32_t colour;   // RGB as 0xRRGGBB, or that | kNearby
};

// A packed one-bit bitmap of 8 x 8 pixels, each row 0x0F: the left half
// takes the first colour of its table.
std::vector<uint8_t> Dib1() {
  // 40 bytes of header and a table of two four-byte colours. The first entry stays black and the
  // second is made white below; rows are padded to four bytes.
  std::vector<uint8_t> d(48, 0);
  d[0] = 40, d[4] = 8, d[8] = 8, d[12] = 1, d[14] = 1;
  d[44] = d[45] = d[46] = 0xFF;
  for (int y = 0; y < 8; ++y) d.insert(d.end(), {0x0F, 0, 0, 0});
  return d;
}

}  // namespace

// Every record of the regions, blts, pattern brushes, brush styles, text
// spacing and mapping written into a metafile, placed on a page, rendered,
// and tested at points of the picture.
TEST(WmfInsert, EachRecordDrawsWhatItSays) {
  if (!zizi_test::HaveTool("pdftoppm") || !zizi_test::HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils and qpdf";
  struct Case {
    const char* name;
    std::function<WmfWriter()> make;
    std::vector<Probe> probes;
  };
  const int32_t white = 0xFFFFFF, red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF, cyan = 0x00FFFF;
  // Draws one blt with a green brush selected. A raster operation of 0x00F00021 copies the brush
  // and 0x00CC0020 copies the bitmap; the bitmaps used here hold no green, so a blt that takes the
  // wrong source shows up at the probes.
  auto blt = [](uint16_t function, std::initializer_list<int32_t> words, const std::vector<uint8_t>& bits) {
    WmfWriter w = Canvas();
    w.Brush(kGreen).Select(1);
    w.Raw(function, Words(words, bits));
    return w;
  };
  // Declared before the cases because their lambdas capture it, and blt, by reference and run only
  // in the loop below.
  const std::vector<uint8_t> device = WmfWriter::Bitmap16(4, 4, 24, Rows24(4, 4, kRed, kBlue));
  const Case cases[] = {
      {"fill region", [] { WmfWriter w = WithRegion(); w.Brush(kRed).Record(0x0228, {1, 2}); return w; },
       {{200, 250, red}, {500, 250, white}, {800, 250, red}, {200, 600, white}}},
      {"paint region", [] { WmfWriter w = WithRegion(); w.Brush(kBlue).Select(2).Record(0x012B, {1}); return w; },
       {{200, 250, blue}, {500, 250, white}, {800, 250, blue}}},
      {"frame region", [] {
         WmfWriter w = Canvas();
         // The region takes slot 1 and the brush slot 2. A frame 50 wide covers 100 to 150 on the
         // left, which holds the probe at 120 and leaves the middle white.
         w.Region({{100, 900, {100, 900}}}).Brush(kGreen).Record(0x0429, {1, 2, 50, 50});
         return w;
       }, {{120, 500, green}, {500, 120, green}, {500, 500, white}}},
      {"invert region", [] {
         WmfWriter w = WithRegion();
         // The region covers red on the left and bare page on the right, so inverting must give
         // cyan at (200, 250) and black at (800, 250), while the points below the band keep their
         // colours.
         w.Brush(kRed).Select(2).Rectangle(0, 0, 500, 1000).Record(0x012A, {1});
         return w;
       }, {{200, 250, cyan}, {200, 600, red}, {800, 250, 0}, {800, 600, white}}},
      {"clip region", [] {
         WmfWriter w = WithRegion();
         w.Brush(kRed).Select(2).Record(0x012C, {1}).Rectangle(0, 0, 1000, 1000);
         return w;
       }, {{200, 250, red}, {500, 250, white}, {800, 250, red}, {200, 600, white}}},
      {"region selected as an object", [] {
         WmfWriter w = WithRegion();
         // Selecting the region's slot sets the clipping and must leave the red brush selected, so
         // the full-size rectangle shows only inside the region.
         w.Brush(kRed).Select(2).Select(1).Rectangle(0, 0, 1000, 1000);
         return w;
       }, {{200, 250, red}, {500, 250, white}, {200, 600, white}}},
      {"clip region after a mapping restored", [] {
         WmfWriter w = WithRegion();
         // Saves the state, doubles the window extent and restores the last save. If the restore
         // were ignored, the rectangle of 1000 units would cover only half of each side and (800,
         // 250) would stay white.
         w.Record(0x001E, {}).Record(0x020C, {2000, 2000}).Record(0x0127, {-1});
         w.Brush(kRed).Select(2).Record(0x012C, {1}).Rectangle(0, 0, 1000, 1000);
         return w;
       }, {{200, 250, red}, {500, 250, white}, {800, 250, red}, {200, 600, white}}},
      {"mapping restored to a numbered level", [] {
         WmfWriter w = Canvas();
         // A positive level names a saved state by its number, here the first, where -1 counts
         // back from the latest. With the 2000-unit window still set, the rectangle would end at
         // 250 and miss the probe at 400.
         w.Record(0x001E, {}).Record(0x020C, {2000, 2000}).Record(0x0127, {1});
         w.Brush(kRed).Select(1).Rectangle(0, 0, 500, 1000);
         return w;
       }, {{400, 500, red}, {800, 500, white}}},
      {"bitblt of a device bitmap", [&] {
         WmfWriter w(2);
         // This blt has no source size to scale from, so the window is made 4 x 4 units and the
         // four pixels fill the page. Parameters run y before x and source before destination.
         w.Window(0, 0, 4, 4).Raw(0x0922, Words({0x0020, 0x00CC, 0, 0, 4, 4, 0, 0}, device));
         return w;
       }, {{100, 500, red}, {900, 500, blue}}},
      {"stretchblt of a device bitmap", [&] {
         // The destination is the right half, so the bitmap's red columns cover 500 to 750 and its
         // blue ones 750 to 1000.
         return blt(0x0B23, {0x0020, 0x00CC, 4, 4, 0, 0, 1000, 500, 0, 500}, device);
       }, {{600, 500, red}, {900, 500, blue}, {200, 500, white}}},
      {"bitblt without a bitmap", [&] { return blt(0x0922, {0x0021, 0x00F0, 0, 0, 0, 1000, 500, 0, 0}, {}); },
       {{200, 500, green}, {800, 500, white}}},
      {"stretchblt without a bitmap", [&] {
         // The form without a bitmap has one more word, the zero before the destination height of
         // 1000. Leaving it out would shift every destination value by one.
         return blt(0x0B23, {0x0021, 0x00F0, 0, 0, 0, 0, 0, 1000, 500, 0, 500}, {});
       }, {{200, 500, white}, {800, 500, green}}},
      {"dibbitblt without a bitmap", [&] { return blt(0x0940, {0x0021, 0x00F0, 0, 0, 0, 1000, 500, 0, 0}, {}); },
       {{200, 500, green}, {800, 500, white}}},
      {"dibstretchblt", [&] {
         return blt(0x0B41, {0x0020, 0x00CC, 4, 4, 0, 0, 1000, 1000, 0, 0}, Dib24(4, 4, kRed, kBlue));
       }, {{200, 500, red}, {800, 500, blue}}},
      {"setdibtodev", [] {
         WmfWriter w(2);
         w.Window(0, 0, 4, 4).Raw(0x0D33, Words({0, 4, 0, 0, 0, 4, 4, 0, 0}, Dib24(4, 4, kBlue, kRed)));
         return w;
       }, {{100, 500, blue}, {900, 500, red}}},
      {"one-bit pattern brush", [] {
         WmfWriter w = Canvas();
         std::vector<uint8_t> p = WmfWriter::Bitmap16(8, 8, 1, std::vector<uint8_t>(16, 0));
         // The record keeps 22 reserved bytes between the 10-byte bitmap header and the rows, so
         // the rows start at byte 32, where the next line fills the first byte of each two-byte
         // row.
         p.insert(p.begin() + 10, 22, 0);
         for (size_t i = 0; i < 16; i += 2) p[32 + i] = 0x0F;
         // Zero bits take the text colour, red, and one bits the background colour, blue. Which
         // stripe lies under the centre depends on how the tiles fall, so both colours are looked
         // for near it.
         w.Record(0x0209, {0x00FF, 0}).Record(0x0201, {0, 0x00FF}).Raw(0x01F9, p).Select(1).Rectangle(0, 0, 1000, 1000);
         return w;
       }, {{500, 500, red | kNearby}, {500, 500, blue | kNearby}}},
      {"one-bit dib pattern brush of a recorded device bitmap", [] {
         WmfWriter w = Canvas();
         // Style 3 makes the brush use the text and background colours. The bitmap's own table is
         // black and white, so finding red and blue shows that it was not used.
         w.Record(0x0209, {0x00FF, 0}).Record(0x0201, {0, 0x00FF}).Raw(0x0142, Words({3, 0}, Dib1()));
         w.Select(1).Rectangle(0, 0, 1000, 1000);
         return w;
       }, {{500, 500, red | kNearby}, {500, 500, blue | kNearby}}},
      {"colour pattern brush", [] {
         WmfWriter w = Canvas();
         std::vector<uint8_t> p = WmfWriter::Bitmap16(8, 8, 24, Rows24(8, 8, kGreen, kGreen));
         p.insert(p.begin() + 10, 22, 0);
         w.Raw(0x01F9, p).Select(1).Rectangle(0, 0, 1000, 1000);
         return w;
       }, {{300, 300, green}, {700, 700, green}}},
      {"dib pattern brush", [] {
         WmfWriter w = Canvas();
         // Style 5 takes the colours from the bitmap itself. With one colour throughout, the
         // probes do not depend on where the tiles start.
         w.Raw(0x0142, Words({5, 0}, Dib24(8, 8, kBlue, kBlue))).Select(1).Rectangle(0, 0, 1000, 1000);
         return w;
       }, {{300, 300, blue}, {700, 700, blue}}},
      {"solid brush", [] { WmfWriter w = Canvas(); w.Brush(kRed).Select(1).Rectangle(0, 0, 500, 1000); return w; },
       {{200, 500, red}, {800, 500, white}}},
      {"null brush", [] {
         WmfWriter w = Canvas();
         // Red is selected first, so a null brush that failed to replace it would leave a red
         // rectangle; with the null pen nothing at all may be drawn.
         w.Brush(kRed).Select(1).Brush(0, 1).Select(2).Rectangle(0, 0, 500, 1000);
         return w;
       }, {{200, 500, white}}},
      {"indexed brush", [] { WmfWriter w = Canvas(); w.Brush(kBlue, 4).Select(1).Rectangle(0, 0, 500, 1000); return w; },
       {{200, 500, blue}}},
      {"pattern style without a bitmap keeps the brush", [] {
         WmfWriter w = Canvas();
         // A brush record of style 3 carries no bitmap, so selecting slot 2 has to leave the red
         // brush in use.
         w.Brush(kRed).Select(1).Brush(kBlue, 3).Select(2).Rectangle(0, 0, 500, 1000);
         return w;
       }, {{200, 500, red}}},
      {"viewport offset", [] {
         WmfWriter w = Canvas();
         w.Record(0x020E, {100, 100}).Brush(kRed).Select(1).Rectangle(0, 0, 500, 500);
         // The viewport is 100 across for a window of 1000, so an offset of 50 moves the second
         // rectangle by 500 units, to the lower right quarter.
         w.Record(0x0211, {50, 50}).Brush(kBlue).Select(2).Rectangle(0, 0, 500, 500);
         return w;
       }, {{250, 250, red}, {750, 750, blue}, {750, 250, white}}},
      {"viewport origin and a turned extent", [] {
         WmfWriter w = Canvas();
         // The viewport's y origin is 100 and its y extent -100, so logical 0 lies at the bottom
         // and 500 halfway up: the rectangle fills the lower left quarter.
         w.Record(0x020D, {100, 0}).Record(0x020E, {-100, 100}).Brush(kRed).Select(1).Rectangle(0, 0, 500, 500);
         return w;
       }, {{250, 750, red}, {250, 250, white}}},
      {"scaled viewport", [] {
         WmfWriter w = Canvas();
         // Each axis is scaled by 1/2, with the divisor written before the multiplier, so the
         // full-size rectangle shrinks to the upper left quarter.
         w.Record(0x0412, {2, 1, 2, 1}).Brush(kBlue).Select(1).Rectangle(0, 0, 1000, 1000);
         return w;
       }, {{250, 250, blue}, {750, 750, white}}},
      {"text mode", [] {
         WmfWriter w = Canvas();
         w.Record(0x0103, {1}).Brush(kRed).Select(1).Rectangle(0, 0, 500, 500);
         return w;
       }, {{250, 250, red}, {750, 750, white}}},
      {"low metric mode", [] {
         WmfWriter w = Canvas();
         // In this mode a unit is a tenth of a millimetre and y runs upwards, so the bottom edge
         // has to be negative for a square of one inch below the origin.
         w.Record(0x0103, {2}).Brush(kRed).Select(1).Rectangle(0, 0, 254, -254);
         return w;
       }, {{48, 48, red}, {200, 200, white}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path wmf = zizi_test::ScratchDir() / (std::string("records-") + c.name + ".wmf");
    const fs::path pdf = zizi_test::ScratchDir() / (std::string("records-") + c.name + ".pdf");
    // The case's name becomes part of the file names, so names must be distinct and valid in a
    // path.
    WmfWriter::WriteTo(wmf, c.make().Bytes());
    const Placed placed = PlaceOnPage(wmf, pdf);
    // Inverting draws the whole page as a bitmap, which the export does
    // not count as success.
    if (std::string(c.name) != "invert region") {
      ASSERT_EQ(placed.result, 1) << placed.reports;
    }
    ASSERT_TRUE(placed.reports.empty()) << placed.reports;
    const zizi_test::ToolResult check = zizi_test::QpdfCheck(pdf);
    ASSERT_EQ(check.status, 0) << check.output;
    const zizi_test::Pixels page = zizi_test::RenderPage(pdf, 1, 36, false);
    ASSERT_GT(page.width, 0);
    for (const Probe& p : c.probes) {
      // Scaling by the size less one keeps 1000 on the last pixel: at a width of 298, x = 250
      // reads pixel 74.
      const uint8_t* px = page.At(p.x * (page.width - 1) / 1000, p.y * (page.height - 1) / 1000);
      SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y) + " is " + std::to_string(px[0]) + " " +
                   std::to_string(px[1]) + " " + std::to_string(px[2]));
      const int r = (p.colour >> 16) & 0xFF, g = (p.colour >> 8) & 0xFF, b = p.colour & 0xFF;
      if (p.colour & kNearby) {
        const int cx = p.x * (page.width - 1) / 1000, cy = p.y * (page.height - 1) / 1000;
        bool found = false;
        // The search square is clamped to the page so that At is never asked for a pixel outside
        // it.
        for (int y = std::max(0, cy - 10); y <= std::min(page.height - 1, cy + 10); ++y)
          for (int x = std::max(0, cx - 10); x <= std::min(page.width - 1, cx + 10); ++x)
            found = found || Near(page.At(x, y), r, g, b);
        EXPECT_TRUE(found);
      } else {
        EXPECT_TRUE(Near(px, r, g, b));
      }
    }
  }
}

// Character extra and justification widen a line by what they add: the
// ink's right edge moves by the extra of each character, or of each break.
TEST(WmfInsert, TextSpacingWidensTheLine) {
  if (!zizi_test::HaveTool("pdftoppm") || !zizi_test::HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils and qpdf";
  // This lambda returns a value, so it uses EXPECT: GoogleTest's ASSERT macros work only in
  // functions that return void.
  auto rightEdge = [](const WmfWriter& w, const char* name) {
    const fs::path wmf = zizi_test::ScratchDir() / (std::string("spacing-") + name + ".wmf");
    const fs::path pdf = zizi_test::ScratchDir() / (std::string("spacing-") + name + ".pdf");
    WmfWriter::WriteTo(wmf, w.Bytes());
    EXPECT_EQ(PlaceOnPage(wmf, pdf).result, 1);
    EXPECT_EQ(zizi_test::QpdfCheck(pdf).status, 0);
    const zizi_test::Pixels page = zizi_test::RenderPage(pdf, 1, 72, false);
    // A blank page leaves -1 and so gives a negative result, which the check on the plain line
    // catches before any differences are compared.
    int edge = -1;
    for (int y = 0; y < page.height; ++y)
      for (int x = 0; x < page.width; ++x)
        if (!Near(page.At(x, y), 255, 255, 255)) edge = std::max(edge, x);
    // In picture units.
    return edge * 1000.0 / (page.width - 1);
  };
  const double plain = rightEdge(SpacedText(0, {}), "plain");
  // The extra of the fifth character falls behind the last ink, so only four of the five move the
  // right edge: 4 * 60 = 240.
  const double extra = rightEdge(SpacedText(0x0108, {60}), "character extra");
  // The record gives the number of breaks and then the total to share, so each of the two spaces
  // grows by 150.
  const double justified = rightEdge(SpacedText(0x020A, {2, 300}), "justification");
  ASSERT_GT(plain, 0);
  // Four advances of 60 more, and 300 over the two spaces.
  EXPECT_NEAR(extra - plain, 240, 15);
  EXPECT_NEAR(justified - plain, 300, 15);
}
