// The bitmap records as the walk describes them to its image host: kinds,
// colours, flags, source rectangles, placement matrices, masked pairs,
// colour blts, bounds checks, and the bitmap patterns of brushes and pens.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "foundation/format.h"
#include "metafile/digest_handle_list.h"
#include "metafile/emf_image_host.h"
#include "metafile/emf_test_util.h"
#include "metafile/metafile_bitmap.h"
#include "support/emf_bitmaps.h"

using namespace ZADADU;
using namespace zizi_test;

namespace {

// What the host was given of one bitmap.
struct SeenBitmap {
  // The values are copied out at the moment of the call, so a test can check them after the walk
  // without relying on the pointers the host was given.
  int32_t kind;
  uint32_t colour1, colour2, rop;
  bool flipRows, flipBeforeCrop, transparent;
  double width, height;
  std::vector<uint8_t> bytes;
  bool hasSource;
  // Left, top, right and bottom edges, not a size: a source of 8 by 8 at (8, 0) arrives as {8, 0,
  // 16, 8}. Meaningful only when hasSource is set, and zero otherwise.
  int32_t source[4];
  bool hasMask;
  int32_t maskKind;
  std::vector<uint8_t> maskBytes;
  std::vector<int32_t> maskSource;  // empty: the whole mask
};

// Records what the walk hands over and answers with predictable names and handles, so a test can
// look for /IM1 or /P101 in the content written. It keeps whatever it is given and checks nothing
// itself.
class FakeImageHost : public CEMFImageHost {
 public:
  // The bitmap's place in images is its handle, counted from 0, while its name counts from 1: the
  // first call returns 0 and names /IM1.
  int32_t UseImage(const MetafileBitmap& b, const int32_t* src, MetafileImageUse& use) override {
    images.push_back(See(b, src));
    names.push_back("/IM" + std::to_string(images.size()));
    // The walk gets a bare pointer into the stored string, so that string must stay where it is
    // while later images are added.
    use.name = names.back().c_str();
    return static_cast<int32_t>(images.size()) - 1;
  }
  // Handles start at 101, because the size is read after the push, which is why the first pattern
  // shows up as /P101 in the text. They are never 0, the answer DigestHandleList gives for a
  // digest it does not hold.
  int32_t CreateBitmapPattern(const MetafileBitmap& b, double w, double h) override {
    patterns.push_back(See(b, nullptr));
    cells.push_back({w, h});
    return 100 + static_cast<int32_t>(patterns.size());
  }
  // The list is handed out by reference and lives as long as the host, so entries added during the
  // walk are still there at the next call.
  DigestHandleList& BitmapPatterns() override { return cache; }

  std::vector<SeenBitmap> images, patterns;
  std::vector<std::pair<double, double>> cells;
  // A deque, since adding at its end leaves the existing elements in place. A vector could move
  // its strings when it grows, and the pointers given out by UseImage would dangle.
  std::deque<std::string> names;
  DigestHandleList cache;

 private:
  // Value initialisation zeroes the fields first, so those skipped for a null source or a missing
  // mask have a defined value.
  static SeenBitmap See(const MetafileBitmap& b, const int32_t* src) {
    SeenBitmap s{};
    s.kind = b.kind, s.colour1 = b.colour1, s.colour2 = b.colour2, s.rop = b.rasterOp;
    s.flipRows = b.flipRows, s.flipBeforeCrop = b.flipBeforeCrop, s.transparent = b.transparent;
    s.width = b.width, s.height = b.height;
    // The size covers the whole packed bitmap, which lets the tests compare these bytes directly
    // with the DIB they put into the record.
    s.bytes.assign(b.bits, b.bits + b.size);
    s.hasSource = src != nullptr;
    if (src) std::memcpy(s.source, src, sizeof s.source);
    s.hasMask = b.mask != nullptr;
    if (b.mask) {
      s.maskKind = b.mask->kind;
      s.maskBytes.assign(b.mask->bits, b.mask->bits + b.mask->size);
      if (b.mask->sourceRect) s.maskSource.assign(b.mask->sourceRect, b.mask->sourceRect + 4);
    }
    return s;
  }
};

// Runs one metafile through the converter with both fake hosts attached and keeps the outcome. All
// the work happens in the constructor; afterwards a test reads result, the hosts and Text().
struct Walk {
  // Mutable so that the const Text() may call the stream's members.
  mutable CStream content{256};
  FakePatternHost patterns;
  FakeImageHost images;
  // Declared after the stream and the hosts, so it is destroyed before them: the converter was
  // given bare pointers to all three.
  std::unique_ptr<CEMFConverter> conv;
  EngineResult result = 0;

  // The hosts must be set before Convert, which is where the records reach them. The bytes may be
  // a temporary, as in Walk walk(w.Bytes()), because loading and converting both end before the
  // constructor returns.
  explicit Walk(const std::vector<uint8_t>& bytes, uint32_t flags = kMcNoBitmapFallback) {
    conv = std::make_unique<CEMFConverter>(nullptr, nullptr, 0, 0, flags, nullptr, nullptr, &content);
    conv->SetPatternHost(&patterns);
    conv->SetImageHost(&images);
    result = conv->LoadBuffer(bytes.data(), uint32_t(bytes.size()), nullptr, 0, 0);
    // A failed load is not converted, and its code stays in result; otherwise result is the code
    // of the conversion.
    if (result == 0) result = conv->Convert(0, 4.0);
  }
  std::string Text() const {
    return std::string(reinterpret_cast<const char*>(content.GetPointerAt(0)), content.GetBufferSize());
  }
};

EmfWriter Picture() { return EmfWriter(Square200()); }

// At one bit the callback returns index 1 for all pixels and rgb is ignored, which is why the
// masks below pass 0 as their colour.
std::vector<uint8_t> Solid(int w, int h, uint32_t rgb, int bits = 24) {
  return PackedDib(w, h, bits, [=](int, int) { return bits == 1 ? 1u : rgb; });
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The placement the output layer writes for a matrix.
std::string Placement(const PDFMatrix& m, const char* name) {
  char text[300] = {};
  // The engine's own formatter writes the expected text, so the tests can compare whole strings
  // without knowing how a number is rounded.
  const int32_t n = FormatText(text, text + sizeof text - 1, "q\n%f %f %f %f %f %f cm\n%s Do\nQ\n", m.a, m.b, m.c,
                               m.d, m.e, m.f, name);
  return std::string(text, size_t(n));
}

// Moves on by one character after a match, so overlapping matches count too: "aa" is found twice
// in "aaa".
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace

// Add returns the position, Find the stored handle. Zero means not found, also for a null digest,
// so a stored handle of 0 could not be told from a miss.
TEST(DigestHandleList, FindsByDigestFromEitherEnd) {
  DigestHandleList list;
  uint8_t a[16] = {1}, b[16] = {2}, c[16] = {3};
  EXPECT_EQ(list.Find(a), 0);
  EXPECT_EQ(list.Find(nullptr), 0);
  EXPECT_EQ(list.Add(a, 7), 0);
  EXPECT_EQ(list.Add(b, 8), 1);
  EXPECT_EQ(list.Add(c, 9), 2);
  EXPECT_EQ(list.Find(a), 7);
  EXPECT_EQ(list.Find(b), 8);
  EXPECT_EQ(list.Find(c), 9);
  EXPECT_EQ(list.Find(nullptr), 0);
}

TEST(BitmapRecords, BitBltIsPlacedOverItsDestinationThroughTheCombinedMatrix) {
  const auto dib = Solid(4, 2, 0x112233);
  EmfWriter w = Picture();
  w.Raw(76, BltBody(false, BltSpec{10, 20, 40, 30, 0xCC0020}, dib)).Eof();
  Walk walk(w.Bytes());
  ASSERT_EQ(walk.result, 0);
  ASSERT_EQ(walk.images.images.size(), 1u);
  const SeenBitmap& s = walk.images.images[0];
  EXPECT_EQ(s.kind, 2);
  EXPECT_TRUE(s.flipRows);
  EXPECT_TRUE(s.flipBeforeCrop);
  EXPECT_FALSE(s.transparent);
  EXPECT_EQ(s.bytes, dib);
  ASSERT_TRUE(s.hasSource);
  // The record gives no source size, so the destination's 40 by 30 is taken from source origin (0,
  // 0). The rectangle is not cut down to the 4 by 2 bitmap.
  EXPECT_EQ(std::vector<int32_t>(s.source, s.source + 4), (std::vector<int32_t>{0, 0, 40, 30}));
  // The matrix maps the unit square onto (10, 20)-(50, 50) of the metafile.
  const PDFMatrix& c = walk.conv->GetCombinedMatrix();
  PDFMatrix m(40, 0, 0, 30, 10, 20);
  // The unit square is first placed in metafile units and then carried on by the combined matrix,
  // so the order of the two matters.
  m.Multiply(c);
  const std::string expected = Placement(m, "/IM1");
  EXPECT_TRUE(Contains(walk.Text(), expected)) << walk.Text() << "\nwanted\n" << expected;
  // The size reported is that of the drawn image, not its pixel count: the lengths of the unit
  // square's two edges after the matrix, which also holds for a rotated one.
  EXPECT_NEAR(s.width, std::hypot(m.a, m.b), 1e-9);
  EXPECT_NEAR(s.height, std::hypot(m.c, m.d), 1e-9);
}

TEST(BitmapRecords, RecordKindsAndTheirDescriptions) {
  const auto dib = Solid(4, 4, 0x445566);
  struct Case {
    const char* what;
    uint32_t type;
    std::vector<uint8_t> body;
    int32_t kind;
    bool transparent, hasSource, flipBeforeCrop;
  };
  BltSpec stretch{0, 0, 20, 20, 0xCC0020, 1, 1, 2, 2};
  BltSpec transparent = stretch;
  transparent.rop = 0x00FF00;  // the transparent colour
  // Given as x, y, width and height, unlike the edges the host receives.
  const int32_t src[4] = {1, 0, 3, 4};
  // The two StretchDIBits rows differ in their raster operation: SRCAND makes the image
  // transparent. The blt records flip their rows before cropping, the DIB records do not.
  const Case cases[] = {
      {"StretchBlt", 77, BltBody(true, stretch, dib), 6, false, true, true},
      {"TransparentBlt", 116, BltBody(true, transparent, dib), 8, true, true, true},
      {"StretchDIBits", 81, StretchDIBitsBody(0, 0, 20, 20, 0xCC0020, dib, {}, src), 7, false, true, false},
      {"StretchDIBits SRCAND", 81, StretchDIBitsBody(0, 0, 20, 20, 0x8800C6, dib), 7, true, true, false},
      {"SetDIBitsToDevice", 80, SetDIBitsBody(5, 5, dib), 4, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EmfWriter w = Picture();
    w.Raw(c.type, c.body).Eof();
    Walk walk(w.Bytes());
    ASSERT_EQ(walk.images.images.size(), 1u);
    const SeenBitmap& s = walk.images.images[0];
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.transparent, c.transparent);
    EXPECT_EQ(s.hasSource, c.hasSource);
    EXPECT_TRUE(s.flipRows);
    EXPECT_EQ(s.flipBeforeCrop, c.flipBeforeCrop);
    // The whole bitmap is passed on even where a source rectangle is given, so cropping is left to
    // the host.
    EXPECT_EQ(s.bytes, dib);
  }
}

TEST(BitmapRecords, BitsOutsideTheirRecordAreSkippedAndApartBitsJoined) {
  const auto dib = Solid(4, 4, 0xFF0000);
  {
    // Bits claimed past the record: read from the records after it otherwise.
    EmfWriter w = Picture();
    w.Raw(81, StretchDIBitsBody(0, 0, 20, 20, 0xCC0020, dib, DibPlacement{0, 64}));
    // Five records of 12 bytes make 60, and the end record carries the file beyond the 64 bytes
    // claimed in excess. The bits therefore lie inside the file, and only a check against the
    // record's own size can refuse them.
    w.Record(25, {0}).Record(25, {0}).Record(25, {0}).Record(25, {0}).Record(25, {0}).Eof();
    Walk walk(w.Bytes());
    // A record with bad bits is left out without failing the walk.
    EXPECT_EQ(walk.result, 0);
    EXPECT_TRUE(walk.images.images.empty());
  }
  {
    // A gap between the colour table and the rows: the rows are found at
    // their own offset.
    EmfWriter w = Picture();
    w.Raw(81, StretchDIBitsBody(0, 0, 20, 20, 0xCC0020, dib, DibPlacement{12, 0})).Eof();
    Walk walk(w.Bytes());
    ASSERT_EQ(walk.images.images.size(), 1u);
    // The gap of 12 bytes is gone: the host sees header, colours and rows in one piece, as if the
    // record had been packed.
    EXPECT_EQ(walk.images.images[0].bytes, dib);
  }
  {
    // Fewer scan lines than the bitmap's height: not drawn.
    EmfWriter w = Picture();
    // The bitmap is 8 rows high and the record supplies 3.
    w.Raw(80, SetDIBitsBody(0, 0, Solid(4, 8, 0x00FF00), 3)).Eof();
    Walk walk(w.Bytes());
    EXPECT_TRUE(walk.images.images.empty());
  }
}

TEST(BitmapRecords, OneBitBltAndItsPartnerMakeOneMaskedImage) {
  const auto mask = Solid(8, 8, 0, 1);
  const auto image = Solid(8, 8, 0x00FF00);
  EmfWriter w = Picture();
  // The one-bit blt cannot be settled when it is read, since whether it is a mask depends on the
  // blt that follows.
  w.Raw(76, BltBody(false, BltSpec{10, 10, 40, 40, 0xCC0020}, mask));
  w.Record(25, {0x123456});  // SETBKCOLOR between the halves
  w.Raw(77, BltBody(true, BltSpec{10, 10, 40, 40, 0xCC0020, 0, 0, 8, 8}, image)).Eof();
  Walk walk(w.Bytes());
  ASSERT_EQ(walk.images.images.size(), 1u);
  const SeenBitmap& s = walk.images.images[0];
  EXPECT_EQ(s.kind, 10);
  EXPECT_FALSE(s.transparent);
  EXPECT_EQ(s.bytes, image);
  ASSERT_TRUE(s.hasMask);
  EXPECT_EQ(s.maskKind, 10);
  EXPECT_EQ(s.maskBytes, mask);
  // The mask leaves no drawing of its own in the content: two records, one Do.
  EXPECT_EQ(Count(walk.Text(), " Do\n"), 1u);

  // Another destination: no pair, two images.
  EmfWriter apart = Picture();
  apart.Raw(76, BltBody(false, BltSpec{10, 10, 40, 40, 0xCC0020}, mask));
  // The destination starts at x = 12 instead of 10, which is enough to break the pair. The one-bit
  // blt is then drawn as an image by itself.
  apart.Raw(77, BltBody(true, BltSpec{12, 10, 40, 40, 0xCC0020, 0, 0, 8, 8}, image)).Eof();
  Walk two(apart.Bytes());
  ASSERT_EQ(two.images.images.size(), 2u);
  EXPECT_FALSE(two.images.images[0].hasMask);
}

// A mask OR-ed onto the page (SRCPAINT) and its image AND-ed over it
// (SRCAND) at the same place are one masked image, also where the page
// bitmap is allowed: a one-bit mask as the pair above, a deeper one as
// opacity levels. Each keeps its own source rectangle. Without its SRCAND
// partner the SRCPAINT blt is no mask.
TEST(BitmapRecords, PaintedMaskAndAndedImageMakeOneMaskedImage) {
  const auto image = Solid(16, 8, 0x00FF00);
  // The right half of the 16 by 8 bitmaps, as x, y, width and height; the host gets it as the
  // edges {8, 0, 16, 8}.
  const int32_t right[4] = {8, 0, 8, 8};
  for (int bits : {1, 8}) {
    SCOPED_TRACE(bits);
    // Odd columns use index 1, white, and even ones index 0, black, at both depths, so the two
    // runs differ in nothing but the mask's format.
    const auto mask = PackedDib(16, 8, bits, [](int x, int) { return x % 2 ? 1u : 0u; }, {0, 0xFFFFFF});
    EmfWriter w = Picture();
    w.Raw(81, StretchDIBitsBody(10, 10, 40, 40, 0xEE0086, mask, {}, right));
    w.Raw(81, StretchDIBitsBody(10, 10, 40, 40, 0x8800C6, image, {}, right)).Eof();
    Walk walk(w.Bytes(), 0);
    EXPECT_EQ(walk.result, 0);
    ASSERT_EQ(walk.images.images.size(), 1u);
    const SeenBitmap& s = walk.images.images[0];
    EXPECT_EQ(s.kind, 10);
    EXPECT_FALSE(s.transparent);
    ASSERT_TRUE(s.hasMask);
    EXPECT_EQ(s.maskKind, bits == 1 ? 10 : 12);
    EXPECT_EQ(s.maskBytes, mask);
    ASSERT_TRUE(s.hasSource);
    EXPECT_EQ(std::vector<int32_t>(s.source, s.source + 4), (std::vector<int32_t>{8, 0, 16, 8}));
    EXPECT_EQ(s.maskSource, (std::vector<int32_t>{8, 0, 16, 8}));
  }
  const auto mask8 = PackedDib(16, 8, 8, [](int, int) { return 1u; }, {0, 0xFFFFFF});
  EmfWriter alone = Picture();
  alone.Raw(81, StretchDIBitsBody(10, 10, 40, 40, 0xEE0086, mask8, {}, right));
  // Same place and same source as the pair above, but with the copy operation instead of SRCAND,
  // so both blts are drawn separately.
  alone.Raw(81, StretchDIBitsBody(10, 10, 40, 40, 0xCC0020, image, {}, right)).Eof();
  Walk walk(alone.Bytes(), kMcNoBitmapFallback);
  ASSERT_EQ(walk.images.images.size(), 2u);
  for (const SeenBitmap& s : walk.images.images) EXPECT_FALSE(s.hasMask);
}

TEST(BitmapRecords, ColourBltsFillTheirDestination) {
  struct Case {
    const char* what;
    uint32_t rop;
    bool nullBrush;
    // Whether a filled rectangle is expected in the content.
    bool fills;
    const char* colour;  // the colour operator written, if any
  };
  const Case cases[] = {
      {"PATCOPY with a brush", 0xF00021, false, true, "0 0 1 rg\n"},
      {"PATCOPY with a null brush", 0xF00021, true, false, nullptr},
      {"WHITENESS without a palette", 0xFF0062, true, true, "1 g\n"},
      {"BLACKNESS", 0x42, false, true, nullptr},  // the page's black is written already
      {"SRCINVERT without a source", 0x660046, false, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EmfWriter w = Picture();
    // Colours in the records hold blue in the high byte, so 0xFF0000 comes out as "0 0 1 rg".
    w.CreateBrush(1, 0, 0xFF0000).Select(1);  // blue
    // The high bit marks a stock object, which needs no creating record; this one replaces the
    // blue brush just selected.
    if (c.nullBrush) w.Select(0x80000005u);
    w.Raw(76, BltBody(false, BltSpec{10, 10, 30, 30, c.rop}, {})).Eof();
    Walk walk(w.Bytes());
    const std::string text = walk.Text();
    EXPECT_EQ(Contains(text, " re\nf\n"), c.fills) << text;
    if (c.colour) {
      EXPECT_TRUE(Contains(text, c.colour)) << text;
    }
    // The black case has no operator to look for, so it is checked the other way round: the
    // selected blue brush must not have been used.
    EXPECT_FALSE(Contains(text, "0 0 1 rg\n") && c.rop == 0x42) << text;
    EXPECT_TRUE(walk.images.images.empty());
  }
}

TEST(BitmapRecords, TinyDrawnSizesAreNotInserted) {
  EmfWriter w = Picture();
  w.Raw(81, StretchDIBitsBody(0, 0, 1, 1, 0xCC0020, Solid(2, 2, 0xFF0000))).Eof();
  const auto bytes = w.Bytes();
  // One unit drawn 1/10000 of a point wide, and then one point wide.
  for (double scale : {0.0001, 1.0}) {
    SCOPED_TRACE(scale);
    CStream content(256);
    FakeImageHost images;
    // Built by hand rather than through Walk, because the placement matrix has to be set between
    // loading and converting.
    CEMFConverter conv(nullptr, nullptr, 0, 0, kMcNoBitmapFallback | kMcInternalPlacement, nullptr, nullptr,
                       &content);
    conv.SetImageHost(&images);
    ASSERT_EQ(conv.LoadBuffer(bytes.data(), uint32_t(bytes.size()), nullptr, 0, 0), 0);
    conv.SetPlacementMatrix(PDFMatrix(scale, 0, 0, scale, 0, 0));
    ASSERT_EQ(conv.Convert(0, 4.0), 0);
    // The 0.001 here merely tells the two loop values apart; it is not the engine's own limit.
    EXPECT_EQ(images.images.size(), scale < 0.001 ? 0u : 1u);
  }
}

TEST(BitmapRecords, MaskBltAndPlgBlt) {
  const auto dib = Solid(4, 4, 0x0000FF);
  const auto mask = Solid(4, 4, 0, 1);
  {
    EmfWriter w = Picture();
    // The mask is read from its own origin over the destination's size.
    w.Raw(78, MaskBltBody(BltSpec{10, 10, 40, 40, 0xCCAA0020, 1, 0}, dib, mask, 2, 1)).Eof();
    Walk walk(w.Bytes());
    ASSERT_EQ(walk.images.images.size(), 1u);
    EXPECT_EQ(walk.images.images[0].kind, 10);
    EXPECT_TRUE(walk.images.images[0].hasMask);
    EXPECT_EQ(walk.images.images[0].maskBytes, mask);
    EXPECT_EQ(walk.images.images[0].bytes, dib);
    // Origin (1, 0) plus the destination's 40 by 40 gives {1, 0, 41, 40}; the mask's origin (2, 1)
    // gives {2, 1, 42, 41} in the same way. Neither is cut to the 4 by 4 bitmaps.
    EXPECT_EQ(std::vector<int32_t>(walk.images.images[0].source, walk.images.images[0].source + 4),
              (std::vector<int32_t>{1, 0, 41, 40}));
    EXPECT_EQ(walk.images.images[0].maskSource, (std::vector<int32_t>{2, 1, 42, 41}));
  }
  {
    // Without a mask the operation of bits 16 to 23 holds everywhere: a
    // copy, or (0xAA) the page kept.
    EmfWriter w = Picture();
    // Here bits 16 to 23 are 0xCC, so this one draws; in the next record they are 0xAA and nothing
    // is drawn. That leaves one image for two records.
    w.Raw(78, MaskBltBody(BltSpec{10, 10, 40, 40, 0xAACC0020}, dib, {}));
    w.Raw(78, MaskBltBody(BltSpec{60, 10, 40, 40, 0xCCAA0020}, dib, {})).Eof();
    Walk walk(w.Bytes());
    ASSERT_EQ(walk.images.images.size(), 1u);
    EXPECT_EQ(walk.images.images[0].kind, 9);
    EXPECT_FALSE(walk.images.images[0].hasMask);
  }
  {
    // A parallelogram: upper left (10, 10), upper right (50, 20), lower left (20, 60).
    const int32_t points[6] = {10, 10, 50, 20, 20, 60};
    EmfWriter w = Picture();
    w.Raw(79, PlgBltBody(points, dib)).Eof();
    Walk walk(w.Bytes());
    ASSERT_EQ(walk.images.images.size(), 1u);
    EXPECT_EQ(walk.images.images[0].kind, 3);
    // The edges are differences from the upper left corner: (50, 20) - (10, 10) = (40, 10) and
    // (20, 60) - (10, 10) = (10, 50). The fourth corner follows as (60, 70).
    PDFMatrix m(40, 10, 10, 50, 10, 10);
    m.Multiply(walk.conv->GetCombinedMatrix());
    EXPECT_TRUE(Contains(walk.Text(), Placement(m, "/IM1"))) << walk.Text();
  }
  {
    // Images off: neither record draws.
    const int32_t points[6] = {10, 10, 50, 10, 10, 50};
    EmfWriter w = Picture();
    w.Raw(78, MaskBltBody(BltSpec{10, 10, 40, 40, 0xCCAA0020}, dib, mask)).Raw(79, PlgBltBody(points, dib)).Eof();
    Walk walk(w.Bytes(), kMcNoBitmapFallback | kMcNoImages);
    EXPECT_TRUE(walk.images.images.empty());
  }
}

TEST(BitmapRecords, BitmapBrushesAndPensFillAndStrokeWithPatterns) {
  const auto colourful = PackedDib(8, 8, 24, [](int x, int) { return x < 4 ? 0xFF0000u : 0x0000FFu; });
  const auto oneBit = PackedDib(8, 8, 1, [](int x, int y) { return uint32_t((x + y) & 1); });
  EmfWriter w = Picture();
  // The stock null pen keeps the rectangles from being stroked, so the pattern operators for fills
  // and strokes can be counted apart.
  w.Raw(94, PatternBrushBody(1, colourful)).Select(1).Select(0x80000008u);
  w.Rectangle(10, 10, 50, 50);
  // A plain stock brush in between changes the fill colour, so the pattern has to be selected anew
  // for the next rectangle.
  w.Select(0x80000004u).Rectangle(60, 10, 70, 20);
  w.Select(1).Rectangle(10, 60, 50, 100);  // the same brush again
  w.Raw(94, PatternBrushBody(2, oneBit)).Select(2).Rectangle(60, 60, 100, 100);
  w.Record(24, {0x00FF00}).Rectangle(110, 60, 150, 100);  // another text colour: the same 1-bit brush
  w.Raw(95, BitmapPenBody(3, 6, colourful)).Select(3);
  // A move and a line, the one thing here stroked with the bitmap pen.
  w.Record(27, {10, 150}).Record(54, {190, 150}).Eof();
  Walk walk(w.Bytes());
  ASSERT_EQ(walk.result, 0);
  // The 24-bit brush once (kind 5), the one-bit brush once (mode 4 takes
  // the brush colour, not the text colour), the pen once.
  ASSERT_EQ(walk.images.patterns.size(), 3u);
  EXPECT_EQ(walk.images.patterns[0].kind, 5);
  EXPECT_EQ(walk.images.patterns[0].bytes, colourful);
  // Patterns keep their rows as stored, whereas the images drawn by the records above are flipped.
  EXPECT_FALSE(walk.images.patterns[0].flipRows);
  EXPECT_EQ(walk.images.patterns[1].bytes, oneBit);
  EXPECT_EQ(walk.images.patterns[2].bytes, colourful);
  // Cells of the bitmap's size in points.
  const double side = std::round(8 * walk.conv->GetScaleX());
  // Eight pixels times the scale, rounded to a whole number, which is why an exact comparison of
  // doubles works.
  EXPECT_EQ(walk.images.cells[0], std::make_pair(side, side));
  const std::string text = walk.Text();
  // Two selections of one pattern: the brush's second use finds the handle 101 again instead of
  // making another.
  EXPECT_EQ(Count(text, "/Pattern cs\n/P101 scn\n"), 2u) << text;
  // Two rectangles but one selection, since the pattern is still the current fill colour when the
  // second is drawn.
  EXPECT_EQ(Count(text, "/Pattern cs\n/P102 scn\n"), 1u) << text;
  EXPECT_EQ(Count(text, "/Pattern CS\n/P103 SCN\n"), 1u) << text;

  // Bitmap patterns off: brushes fill in their colour and nothing is made.
  Walk off(w.Bytes(), kMcNoBitmapFallback | kMcNoBitmapPatterns);
  EXPECT_TRUE(off.images.patterns.empty());
  EXPECT_FALSE(Contains(off.Text(), "/Pattern cs")) << off.Text();
}

TEST(BitmapRecords, MonochromeBrushFollowsTheTextColour) {
  const auto oneBit = PackedDib(8, 8, 1, [](int x, int) { return uint32_t(x & 1); });
  EmfWriter w = Picture();
  // The brush comes from record 93 here, not 94 as above, and this kind takes its colours from the
  // text and background colours in force.
  w.Raw(93, PatternBrushBody(1, oneBit)).Select(1).Select(0x80000008u);
  w.Record(24, {0x0000FF}).Rectangle(10, 10, 50, 50);
  // The same brush under a new text colour needs a second pattern, because the colours are part of
  // the pattern made.
  w.Record(24, {0x00FF00}).Rectangle(60, 10, 100, 50);
  // Background equal to the text colour: a plain fill.
  w.Record(25, {0x00FF00}).Rectangle(110, 10, 150, 50).Eof();
  Walk walk(w.Bytes());
  ASSERT_EQ(walk.images.patterns.size(), 2u);
  EXPECT_EQ(walk.images.patterns[0].kind, 11);
  EXPECT_EQ(walk.images.patterns[0].colour2, 0x0000FFu);
  EXPECT_EQ(walk.images.patterns[1].colour2, 0x00FF00u);
  // The third rectangle has one colour throughout, so it is filled with plain green and adds no
  // pattern to the two counted above.
  EXPECT_TRUE(Contains(walk.Text(), "0 1 0 rg\n")) << walk.Text();
}
