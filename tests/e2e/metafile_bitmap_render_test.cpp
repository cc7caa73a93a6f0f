// Bitmap records of printed pages reach the PDF as images and patterns
// that render their colours where the records put them; corpus pages with
// bitmaps carry their images, their masks and their own pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "metafile/emf_test_util.h"
#include "support/drawn_document.h"
#include "support/emf_bitmaps.h"
#include "support/emf_writer.h"

using namespace zizi_test;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kNoBitmapFallback = 0x2000000;

// One line of "pdfimages -list".
struct ListedImage {
  std::string type;
  int width = 0, height = 0;
  std::string color;
  int bpc = 0;
  int object = 0;
};

std::vector<ListedImage> ListImages(const fs::path& pdf) {
  const ToolResult r = RunTool({"pdfimages", "-list", pdf.string()});
  std::vector<ListedImage> out;
  std::istringstream lines(r.output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    int page = 0, num = 0;
    ListedImage image;
    int comp = 0;
    std::string encoding, interpolate;
    if (in >> page >> num >> image.type >> image.width >> image.height >> image.color >> comp >> image.bpc >>
        encoding >> interpolate >> image.object)
      out.push_back(image);
  }
  return out;
}

// Explicit masks: "/Mask n 0 R" in the file's objects.
size_t MaskReferences(const fs::path& pdf) {
  const std::string objects = QpdfObjects(pdf);
  const std::regex mask("/Mask \\d+ 0 R");
  return static_cast<size_t>(std::distance(std::sregex_iterator(objects.begin(), objects.end(), mask),
                                           std::sregex_iterator()));
}

bool Ready() { return HaveTool("pdftoppm") && HaveTool("qpdf") && HaveTool("pdfimages"); }

// Settings of the Must show: no page bitmap, no resampling, Flate.
void Configure(PPDF pdf) {
  pdfSetMetaConvFlags(pdf, kNoBitmapFallback);
  pdfSetSaveNewImageFormat(pdf, 0);
  pdfSetCompressionFilter(pdf, 0);
}

// A 200 x 200 unit picture, drawn at the top-left corner of the page with
// two points per unit: unit (u, v) lies at page point (2u, 842 - 2v).
// The metafile on a page of its own at 400 x 400 points from the top left,
// the document closed and the page rendered.
void DrawPage(DrawnDocument& doc, const std::vector<uint8_t>& bytes, Pixels* page) {
  ASSERT_EQ(pdfSetPageCoords(doc.pdf, 1), 1);
  ASSERT_EQ(pdfAppend(doc.pdf), 1);
  ASSERT_EQ(pdfInsertMetafileEx(doc.pdf, bytes.data(), uint32_t(bytes.size()), 0, 0, 400, 400), 1)
      << doc.LastMessage();
  ASSERT_EQ(pdfEndPage(doc.pdf), 1);
  ASSERT_TRUE(doc.Close());
  *page = doc.Render();
}

uint32_t At(const Pixels& page, double u, double v) { return ColorAt(page, int(2 * u), int(842 - 2 * v)); }

// Fraction of pixels in the page rectangle of units (u0, v0)-(u1, v1)
// that are near the colour.
double Share(const Pixels& page, int u0, int v0, int u1, int v1, uint32_t colour) {
  int hits = 0, all = 0;
  for (int v = v0; v < v1; ++v)
    for (int u = u0; u < u1; ++u, ++all) hits += Near(At(page, u + 0.25, v + 0.25), colour, 40) ? 1 : 0;
  return all ? double(hits) / all : 0;
}

constexpr uint32_t kMagenta = 0xFF00FF, kCyan = 0x00FFFF, kOrange = 0xFF8000, kNavy = 0x000080;

}  // namespace

TEST(MetafileBitmapRender, RecordsRenderTheirColoursWhereTheyPutThem) {
  if (!Ready()) GTEST_SKIP() << "poppler-utils or qpdf missing";
  // Colours here are 0xRRGGBB.
  const std::vector<uint8_t> grid = PackedDib(2, 2, 24, [](int x, int y) {
    static const uint32_t c[2][2] = {{0xFF0000, 0x00FF00}, {0x0000FF, 0xFFFF00}};
    return c[y][x];
  });
  const std::vector<uint8_t> twoColours = PackedDib(2, 1, 8, [](int x, int) { return uint32_t(x); }, {kMagenta, kCyan});
  const std::vector<uint8_t> halves = PackedDib(20, 20, 24, [](int, int y) { return y < 10 ? kOrange : kNavy; });
  // The mask shows the image in its left half.
  const std::vector<uint8_t> mask = PackedDib(8, 8, 1, [](int x, int) { return x < 4 ? 1u : 0u; });
  const std::vector<uint8_t> green = PackedDib(8, 8, 24, [](int, int) { return 0x00C000u; });
  const std::vector<uint8_t> brush = PackedDib(8, 8, 24, [](int x, int) { return x < 4 ? 0xFF0000u : 0x0000FFu; });
  const std::vector<uint8_t> penBits = PackedDib(8, 8, 24, [](int, int) { return kOrange; });
  const std::vector<uint8_t> red = PackedDib(4, 4, 24, [](int, int) { return 0xFF0000u; });

  EmfWriter emf(Square200());
  emf.Raw(81, StretchDIBitsBody(10, 10, 40, 40, 0xCC0020, grid));
  emf.Raw(81, StretchDIBitsBody(150, 10, 40, 40, 0xCC0020, grid));  // the same bitmap again
  BltSpec stretch{60, 10, 40, 20, 0xCC0020, 0, 0, 2, 1};
  emf.Raw(77, BltBody(true, stretch, twoColours));
  emf.Raw(80, SetDIBitsBody(110, 10, halves));
  BltSpec maskSpec{10, 60, 40, 40, 0xEE0086, 0, 0, 8, 8};
  emf.Raw(76, BltBody(false, maskSpec, mask));
  emf.Record(25, {0xFFFFFF});  // SETBKCOLOR between the halves
  BltSpec imageSpec{10, 60, 40, 40, 0x8800C6, 0, 0, 8, 8};
  emf.Raw(77, BltBody(true, imageSpec, green));
  // Pattern brush, used twice with another brush between.
  emf.Raw(94, PatternBrushBody(1, brush)).Select(1).Select(0x80000008u);  // NULL_PEN
  emf.Rectangle(60, 60, 100, 100);
  emf.Select(0x80000004u).Rectangle(104, 60, 106, 62).Select(1);
  emf.Rectangle(60, 104, 100, 144);
  // A bitmap pen 10 units wide.
  emf.Raw(95, BitmapPenBody(2, 10, penBits)).Select(2);
  emf.Record(27, {110, 80}).Record(54, {190, 80});
  // Bits claimed past the record's end: the record is skipped.
  emf.Raw(81, StretchDIBitsBody(150, 150, 40, 40, 0xCC0020, red, DibPlacement{0, 4096}));
  emf.Eof();
  const std::vector<uint8_t> bytes = emf.Bytes();

  DrawnDocument doc("metafile_bitmaps.pdf");
  Configure(doc.pdf);
  Pixels page;
  ASSERT_NO_FATAL_FAILURE(DrawPage(doc, bytes, &page));

  struct Probe {
    const char* what;
    double u, v;
    uint32_t colour;
  };
  const Probe probes[] = {
      {"grid top left", 20, 20, 0xFF0000},      {"grid top right", 40, 20, 0x00FF00},
      {"grid bottom left", 20, 40, 0x0000FF},   {"grid bottom right", 40, 40, 0xFFFF00},
      {"repeat top left", 160, 20, 0xFF0000},   {"repeat bottom right", 180, 40, 0xFFFF00},
      {"8-bit left", 70, 20, kMagenta},         {"8-bit right", 90, 20, kCyan},
      {"device bits top", 120, 14, kOrange},    {"device bits bottom", 120, 26, kNavy},
      {"masked shown", 20, 80, 0x00C000},       {"masked hidden", 40, 80, 0xFFFFFF},
      {"bitmap pen", 150, 80, kOrange},         {"past its record", 170, 170, 0xFFFFFF},
  };
  for (const Probe& p : probes)
    EXPECT_TRUE(Near(At(page, p.u, p.v), p.colour, 40)) << p.what << ": " << std::hex << At(page, p.u, p.v);
  // The brush tiles red and blue over both rectangles.
  for (int v0 : {60, 104}) {
    EXPECT_GT(Share(page, 62, v0 + 2, 98, v0 + 38, 0xFF0000), 0.3) << v0;
    EXPECT_GT(Share(page, 62, v0 + 2, 98, v0 + 38, 0x0000FF), 0.3) << v0;
  }

  // Images on the page: the grid once, the 8-bit pair of colours, the
  // device bits, and the masked image with its mask.
  // pdfimages lists every placement: objects are counted.
  const std::vector<ListedImage> images = ListImages(doc.path);
  const auto count = [&](const std::string& type, int w, int h) {
    std::vector<int> objects;
    for (const ListedImage& i : images)
      if (i.type == type && i.width == w && i.height == h) objects.push_back(i.object);
    std::sort(objects.begin(), objects.end());
    return std::unique(objects.begin(), objects.end()) - objects.begin();
  };
  const std::string listed = RunTool({"pdfimages", "-list", doc.path.string()}).output;
  EXPECT_EQ(count("image", 2, 2), 1) << listed;
  EXPECT_EQ(count("image", 2, 1), 1) << listed;
  EXPECT_EQ(count("image", 20, 20), 1) << listed;
  EXPECT_EQ(count("image", 8, 8), 1) << listed;
  EXPECT_EQ(count("mask", 8, 8), 1) << listed;
  EXPECT_EQ(MaskReferences(doc.path), 1u);
  // One pattern for the brush used twice, one for the pen.
  EXPECT_EQ(CountOf(QpdfObjects(doc.path), "/PatternType 1"), 2u);
}

// A STRETCHDIBITS record carrying a packed bitmap behind a V4 (108) or V5
// (124) info header draws its pixels as with the 40-byte header.
TEST(MetafileBitmapRender, LaterInfoHeadersAreDrawn) {
  if (!Ready()) GTEST_SKIP() << "poppler-utils or qpdf missing";
  const std::vector<uint8_t> grid = PackedDib(2, 2, 24, [](int x, int y) {
    static const uint32_t c[2][2] = {{0xFF0000, 0x00FF00}, {0x0000FF, 0xFFFF00}};
    return c[y][x];
  });
  EmfWriter emf(Square200());
  for (uint32_t headerSize : {108u, 124u}) {
    // The same fields, the later header's own left zero.
    std::vector<uint8_t> dib(grid.begin(), grid.begin() + 40);
    dib[0] = static_cast<uint8_t>(headerSize);
    dib.resize(headerSize, 0);
    dib.insert(dib.end(), grid.begin() + 40, grid.end());
    emf.Raw(81, StretchDIBitsBody(headerSize == 108 ? 10 : 110, 10, 40, 40, 0xCC0020, dib));
  }
  emf.Eof();
  DrawnDocument doc("metafile_later_headers.pdf");
  Configure(doc.pdf);
  Pixels page;
  ASSERT_NO_FATAL_FAILURE(DrawPage(doc, emf.Bytes(), &page));
  for (double left : {10.0, 110.0}) {
    EXPECT_TRUE(Near(At(page, left + 10, 20), 0xFF0000, 40)) << left << ": " << std::hex << At(page, left + 10, 20);
    EXPECT_TRUE(Near(At(page, left + 30, 20), 0x00FF00, 40)) << left;
    EXPECT_TRUE(Near(At(page, left + 10, 40), 0x0000FF, 40)) << left;
    EXPECT_TRUE(Near(At(page, left + 30, 40), 0xFFFF00, 40)) << left;
  }
  int images = 0;
  for (const ListedImage& i : ListImages(doc.path)) images += i.type == "image" && i.width == 2 && i.height == 2;
  EXPECT_EQ(images, 2);
}

// The right half of a strip bitmap (red left, blue right, 16 x 4) drawn
// through a mask that shows its columns 8 to 11 only, each way a mask
// comes: a MASKBLT reading the mask from its own origin, and blt pairs of
// a mask OR-ed onto the page and the image AND-ed over it (one-bit and
// 8-bit masks). Each image and mask is cropped to its own source
// rectangle: the destination's left half shows blue, its right half
// nothing; and no pair sends the page to the bitmap fallback.
TEST(MetafileBitmapRender, MasksTakeTheirOwnSourceRectangle) {
  if (!Ready()) GTEST_SKIP() << "poppler-utils or qpdf missing";
  const std::vector<uint8_t> strip = PackedDib(16, 4, 24, [](int x, int) { return x < 8 ? 0xFF0000u : 0x0000FFu; });
  const auto shown = [](int x, int) { return x >= 8 && x < 12 ? 1u : 0u; };
  const std::vector<uint8_t> mask1 = PackedDib(16, 4, 1, shown);
  const std::vector<uint8_t> mask8 = PackedDib(16, 4, 8, shown, {0x000000, 0xFFFFFF});
  const int32_t rightHalf[4] = {8, 0, 8, 4};

  EmfWriter emf(Square200());
  // MASKBLT copies without stretching: the destination is the source's size.
  // Its set mask bits take the operation of bits 16 to 23 (copy).
  emf.Raw(78, MaskBltBody(BltSpec{10, 10, 8, 4, 0xAACC0020, 8, 0}, strip, mask1, 8, 0));
  emf.Raw(77, BltBody(true, BltSpec{10, 50, 40, 20, 0xEE0086, 8, 0, 8, 4}, mask1));
  emf.Raw(77, BltBody(true, BltSpec{10, 50, 40, 20, 0x8800C6, 8, 0, 8, 4}, strip));
  emf.Raw(81, StretchDIBitsBody(10, 90, 40, 20, 0xEE0086, mask8, {}, rightHalf));
  emf.Raw(81, StretchDIBitsBody(10, 90, 40, 20, 0x8800C6, strip, {}, rightHalf));
  emf.Eof();
  const std::vector<uint8_t> bytes = emf.Bytes();

  DrawnDocument doc("metafile_masked_halves.pdf");
  pdfSetSaveNewImageFormat(doc.pdf, 0);
  pdfSetCompressionFilter(doc.pdf, 0);
  Pixels page;
  ASSERT_NO_FATAL_FAILURE(DrawPage(doc, bytes, &page));
  const struct {
    const char* way;
    int u0, v0, w, h;  // the destination
  } drawn[] = {{"MASKBLT", 10, 10, 8, 4}, {"one-bit pair", 10, 50, 40, 20}, {"8-bit pair", 10, 90, 40, 20}};
  for (const auto& d : drawn) {
    SCOPED_TRACE(d.way);
    // A unit off the edge between the halves, which the renderer smooths.
    const int half = d.w / 2;
    EXPECT_GT(Share(page, d.u0, d.v0, d.u0 + half - 1, d.v0 + d.h, 0x0000FF), 0.95);
    EXPECT_GT(Share(page, d.u0 + half + 1, d.v0, d.u0 + d.w, d.v0 + d.h, 0xFFFFFF), 0.95);
  }
  // Three images of the right half, each with its mask of the right half.
  const std::string listed = RunTool({"pdfimages", "-list", doc.path.string()}).output;
  std::vector<std::string> kinds;
  for (const ListedImage& image : ListImages(doc.path)) {
    EXPECT_EQ(image.width, 8) << listed;
    EXPECT_EQ(image.height, 4) << listed;
    kinds.push_back(image.type);
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"image", "mask", "image", "mask", "image", "smask"})) << listed;
}

namespace {

// The box of a page's ink (pixels not near white): x0, y0, x1, y1.
std::vector<int> InkBox(const Pixels& page) {
  std::vector<int> box = {page.width, page.height, -1, -1};
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) {
      const uint8_t* p = page.At(x, y);
      if (p[0] > 235 && p[1] > 235 && p[2] > 235) continue;
      box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
      box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
    }
  return box;
}

uint32_t Rgb(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }

}  // namespace

// A page with a line of text and a picture whose left half is transparent
// (hiding red), its top right half-transparent green and its bottom right
// blue, exported to EMF by LibreOffice at test time: it writes the
// picture as an 8-bit mask OR-ed onto the page and the image AND-ed over
// it. The page keeps its text and the picture becomes one image with its
// soft mask, and it renders like LibreOffice's own PDF of the page.
TEST(MetafileBitmapRender, OfficeTransparentPictureIsOneMaskedImage) {
  if (!Ready() || !HaveTool("pdftotext")) GTEST_SKIP() << "poppler-utils or qpdf missing";
  if (!HaveTool("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
  const fs::path dir = ScratchDir() / "office-picture";
  fs::create_directories(dir);
  const fs::path source = dir / "page.fodg";
  const fs::path script = fs::path(ZIZI_FIXTURE_DIR).parent_path() / "e2e" / "transparent_picture_page.py";
  ASSERT_EQ(RunTool({"/usr/bin/python3", script.string(), source.string()}).status, 0);
  const std::string profile = "-env:UserInstallation=file://" + (ScratchDir() / "office-profile").string();
  for (const char* format : {"emf", "pdf"})
    RunTool({"soffice", "--headless", "--norestore", profile, "--convert-to", format, "--outdir", (dir / format).string(),
             source.string()});
  const fs::path emf = dir / "emf" / "page.emf", office = dir / "pdf" / "page.pdf";
  ASSERT_TRUE(fs::exists(emf)) << "LibreOffice wrote no EMF";
  ASSERT_TRUE(fs::exists(office)) << "LibreOffice wrote no PDF";

  // The EMF holds the A4 page inside its 1 cm margins; the page bitmap is
  // allowed, so a page that fell back would answer 0 here.
  DrawnDocument doc("office-picture.pdf");
  ASSERT_EQ(pdfSetPageCoords(doc.pdf, 1), 1);
  const double cm = 72 / 2.54;
  ASSERT_EQ(pdfSetPageWidth(doc.pdf, 21 * cm), 1);
  ASSERT_EQ(pdfSetPageHeight(doc.pdf, 29.7 * cm), 1);
  ASSERT_EQ(pdfAppend(doc.pdf), 1);
  ASSERT_EQ(pdfInsertMetafile(doc.pdf, emf.c_str(), cm, cm, 19 * cm, 27.7 * cm), 1) << doc.LastMessage();
  ASSERT_EQ(pdfEndPage(doc.pdf), 1);
  ASSERT_TRUE(doc.Close());

  const std::string listed = RunTool({"pdfimages", "-list", doc.path.string()}).output;
  const std::vector<ListedImage> images = ListImages(doc.path);
  ASSERT_EQ(images.size(), 2u) << listed;
  EXPECT_EQ(images[0].type, "image") << listed;
  EXPECT_EQ(images[1].type, "smask") << listed;
  for (const ListedImage& image : images) {
    EXPECT_EQ(image.width, 64) << listed;
    EXPECT_EQ(image.height, 48) << listed;
  }
  EXPECT_NE(RunTool({"pdftotext", doc.path.string(), "-"}).output.find("Quarterly harbour report"), std::string::npos);

  // Both pages at 72 dpi: the same ink box, the same pixels within it but
  // for a few (glyph shapes, JPEG in LibreOffice's PDF).
  const Pixels ours = RenderPage(doc.path, 1, 72), theirs = RenderPage(office, 1, 72);
  ASSERT_GT(ours.width, 0);
  ASSERT_EQ(ours.width, theirs.width);
  ASSERT_EQ(ours.height, theirs.height);
  const std::vector<int> box = InkBox(ours), officeBox = InkBox(theirs);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(box[i], officeBox[i], 2) << "ink box side " << i;
  int differ = 0, all = 0;
  for (int y = box[1]; y <= box[3]; ++y)
    for (int x = box[0]; x <= box[2]; ++x, ++all) differ += Near(Rgb(ours.At(x, y)), Rgb(theirs.At(x, y)), 48) ? 0 : 1;
  EXPECT_LT(differ, all / 20) << differ << " of " << all << " pixels differ";
  // The picture (2 to 10 cm across, 5 to 11 cm down): the transparent half
  // shows the white page, not the red it hides; the halves on the right
  // are green over white and blue.
  const auto at = [&](double xCm, double yCm) { return Rgb(ours.At(int(xCm * cm), int(yCm * cm))); };
  EXPECT_TRUE(Near(at(4, 8), 0xFFFFFF, 8)) << std::hex << at(4, 8);
  EXPECT_TRUE(Near(at(8, 6.5), 0x80C080, 24)) << std::hex << at(8, 6.5);
  EXPECT_TRUE(Near(at(8, 9.5), 0x0000FF, 24)) << std::hex << at(8, 9.5);
}

// Corpus pages with bitmaps, converted without the page-bitmap fallback,
// resampling or DCT, one page each; shards keep each test short.
struct CorpusCase {
  const char* file;
  int minImages;  // images and masks placed on the page
  int masked;     // images placed with a mask of their own (-1: any)
};

constexpr CorpusCase kCorpus[] = {
    {"test-039.emf", 100, -1}, {"test-040.emf", 100, -1}, {"test-041.emf", 1, 0}, {"test-042.emf", 1, 0},
    {"test-043.emf", 1, 0},    {"test-045.emf", 1, 0},    {"test-046.emf", 1, 0}, {"test-047.emf", 1, 0},
    {"test-048.emf", 1, 0},    {"test-049.emf", 1, 0},    {"test-181.emf", 1, 0}, {"test-000.emf", 2, 1},
    {"test-075.emf", 2, 1},    {"test-120.emf", 2, 1},    {"test-150.emf", 50, 25}, {"test-031.emf", 59, 0},
    {"test-142.emf", 138, 0},
};
constexpr int kCorpusShards = 4;

class MetafileBitmapCorpus : public ::testing::TestWithParam<int> {};

TEST_P(MetafileBitmapCorpus, PagesCarryTheirImages) {
  if (!Ready()) GTEST_SKIP() << "poppler-utils or qpdf missing";
  const fs::path dir = SharedDir() / "corpus" / "emf";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus under " << SharedDir();
  const int n = int(sizeof kCorpus / sizeof kCorpus[0]);
  for (int i = GetParam(); i < n; i += kCorpusShards) {
    const CorpusCase& c = kCorpus[i];
    SCOPED_TRACE(c.file);
    DrawnDocument doc(std::string("bitmaps-") + c.file + ".pdf");
    Configure(doc.pdf);
    ASSERT_EQ(pdfAppend(doc.pdf), 1);
    const std::string path = (dir / c.file).string();
    ASSERT_EQ(pdfInsertMetafile(doc.pdf, path.c_str(), 0, 0, 595, 842), 1) << doc.LastMessage();
    ASSERT_EQ(pdfEndPage(doc.pdf), 1);
    ASSERT_TRUE(doc.Close());
    const std::vector<ListedImage> images = ListImages(doc.path);
    EXPECT_GE(int(images.size()), c.minImages);
    if (c.masked >= 0) {
      const auto masks = std::count_if(images.begin(), images.end(), [](const ListedImage& i) { return i.type == "mask"; });
      EXPECT_EQ(masks, c.masked);
    }
    if (std::string(c.file) == "test-181.emf") {
      ASSERT_EQ(images.size(), 1u);
      EXPECT_EQ(images[0].width, 951);
      EXPECT_EQ(images[0].height, 849);
    }
    // Their one-bit blts (59 and 138) are each an image of their own.
    if (std::string(c.file) == "test-031.emf" || std::string(c.file) == "test-142.emf") {
      for (const ListedImage& i : images) EXPECT_EQ(i.bpc, 1);
    }
    fs::remove(doc.path);
  }
}

INSTANTIATE_TEST_SUITE_P(Shard, MetafileBitmapCorpus, ::testing::Range(0, kCorpusShards));

// With resampling off and Flate, the 10 x 10 bitmap of test-041 keeps its
// own pixels.
TEST(MetafileBitmapRender, CorpusBitmapKeepsItsOwnPixels) {
  if (!Ready()) GTEST_SKIP() << "poppler-utils or qpdf missing";
  const fs::path file = SharedDir() / "corpus" / "emf" / "test-041.emf";
  if (!fs::exists(file)) GTEST_SKIP() << "no corpus under " << SharedDir();
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> emf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The one STRETCHDIBITS record: its 32-bit rows, bottom-up.
  std::vector<uint8_t> rows;
  for (size_t at = 0; at + 8 <= emf.size();) {
    const uint32_t type = emf[at] | emf[at + 1] << 8 | emf[at + 2] << 16 | uint32_t(emf[at + 3]) << 24;
    const uint32_t size = emf[at + 4] | emf[at + 5] << 8 | emf[at + 6] << 16 | uint32_t(emf[at + 7]) << 24;
    if (size < 8 || at + size > emf.size()) break;
    if (type == 81) {
      auto u32 = [&](size_t o) { return emf[at + o] | emf[at + o + 1] << 8 | emf[at + o + 2] << 16 | uint32_t(emf[at + o + 3]) << 24; };
      rows.assign(emf.begin() + long(at + u32(56)), emf.begin() + long(at + u32(56) + u32(60)));
    }
    at += size;
  }
  ASSERT_EQ(rows.size(), 400u);

  DrawnDocument doc("bitmaps-test-041-pixels.pdf");
  Configure(doc.pdf);
  ASSERT_EQ(pdfAppend(doc.pdf), 1);
  ASSERT_EQ(pdfInsertMetafile(doc.pdf, file.c_str(), 0, 0, 595, 842), 1) << doc.LastMessage();
  ASSERT_EQ(pdfEndPage(doc.pdf), 1);
  ASSERT_TRUE(doc.Close());
  const std::vector<ListedImage> images = ListImages(doc.path);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].width, 10);
  EXPECT_EQ(images[0].height, 10);
  EXPECT_EQ(images[0].color, "rgb");
  // The samples, decoded by qpdf.
  const ToolResult data = RunTool(
      {"qpdf", "--show-object=" + std::to_string(images[0].object), "--filtered-stream-data", doc.path.string()});
  ASSERT_EQ(data.output.size(), 300u);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      // The rows in the record's order; the record's negative height and
      // the placement turn them upright.
      const uint8_t* bgr = &rows[size_t(y * 10 + x) * 4];
      const auto* rgb = reinterpret_cast<const uint8_t*>(&data.output[size_t(y * 10 + x) * 3]);
      EXPECT_EQ(rgb[0], bgr[2]) << x << "," << y;
      EXPECT_EQ(rgb[1], bgr[1]) << x << "," << y;
      EXPECT_EQ(rgb[2], bgr[0]) << x << "," << y;
    }
}
