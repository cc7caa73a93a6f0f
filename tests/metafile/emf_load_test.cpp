// Loading, the bounds rule and the scaling rule.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "metafile/emf_test_util.h"
#include "support/emf_writer.h"
#include "support/test_paths.h"

using namespace ZADADU;
using zizi_test::EmfHeaderSpec;
using zizi_test::EmfWriter;

namespace {

// Holds a rectangle as left, top, right, bottom in a plain array, so that b.v can be passed
// straight to the converter calls that fill four integers.
struct Bounds {
  int32_t v[4];
  bool operator==(const Bounds& o) const {
    return v[0] == o.v[0] && v[1] == o.v[1] && v[2] == o.v[2] && v[3] == o.v[3];
  }
};

// Lets a failed EXPECT_EQ print the four numbers. It has to stay in the namespace of Bounds, where
// argument-dependent lookup from inside gtest finds it.
std::ostream& operator<<(std::ostream& os, const Bounds& b) {
  return os << "(" << b.v[0] << ", " << b.v[1] << ", " << b.v[2] << ", " << b.v[3] << ")";
}

// Measures a metafile made of just the header and an end record, so the result depends on the
// header fields and flags alone. The call's return code goes to result when the caller passes a
// pointer.
Bounds MeasureBuffer(const EmfHeaderSpec& spec, uint32_t flags = 0,
                     EngineResult* result = nullptr) {
  const auto bytes = EmfWriter(spec).Eof().Bytes();
  CEMFConverter conv(nullptr, nullptr, 0, 0, flags, nullptr, nullptr, nullptr);
  Bounds b{};
  const EngineResult r = conv.GetBufferBounds(bytes.data(), static_cast<uint32_t>(bytes.size()), b.v);
  if (result) *result = r;
  return b;
}

// The stream is closed when it goes out of scope on return, so the bytes are flushed to disk
// before the caller opens the path.
std::filesystem::path WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  const auto path = zizi_test::ScratchDir() / name;
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

}  // namespace

// Each case changes a few header fields or a flag and names the rule that then decides between the
// header's bounds and the frame. Frames are in hundredths of a millimetre: at 100 dpi 25400 gives
// 1000 pixels and 20320 gives 800.
TEST(MetafileBounds, Rules) {
  struct Case {
    const char* name;
    EmfHeaderSpec spec;
    uint32_t flags;
    Bounds expected;
  };
  EmfHeaderSpec base;  // 999 x 799 device units, frame 254 x 203.2 mm, 100 dpi device
  // Each change works on a copy of base, so no case sees the edits of another.
  auto with = [&](auto change) {
    EmfHeaderSpec s = base;
    change(s);
    return s;
  };
  const Case cases[] = {
      {"bounds within a pixel of the measured frame stay", base, 0, {{0, 0, 999, 799}}},
      {"bounds of three quarters of the frame stay",
       with([](EmfHeaderSpec& s) { s.bounds = {0, 0, 20000, 16000}; }), 0, {{0, 0, 20000, 16000}}},
      {"tiny bounds give the frame in device pixels",
       with([](EmfHeaderSpec& s) { s.bounds = {0, 0, 100, 100}; }), 0, {{0, 0, 1000, 800}}},
      {"a positive header left below the frame's moves the frame",
       with([](EmfHeaderSpec& s) {
         // In device pixels this frame is (100, 100, 1100, 900). It keeps its size of 1000 x 800
         // and moves to the header's corner (5, 7), which gives (5, 7, 1005, 807).
         s.bounds = {5, 7, 50, 60};
         s.frame = {2540, 2540, 27940, 22860};
       }),
       0, {{5, 7, 1005, 807}}},
      {"flag 0x200000 keeps the frame's own position",
       with([](EmfHeaderSpec& s) {
         // The same header as in the case before, so the flag alone accounts for the frame staying
         // at (100, 100).
         s.bounds = {5, 7, 50, 60};
         s.frame = {2540, 2540, 27940, 22860};
       }),
       kMcNoFrameClamp, {{100, 100, 1100, 900}}},
      {"a header right a little beyond the frame's is taken",
       with([](EmfHeaderSpec& s) { s.bounds = {10, 10, 1200, 300}; }), 0, {{10, 0, 1200, 800}}},
      {"flag 0x10 takes the header's bounds",
       with([](EmfHeaderSpec& s) { s.bounds = {1, 2, 3, 4}; }), kMcHeaderBounds, {{1, 2, 3, 4}}},
      {"flag 0x20000 takes the frame at 100 dpi", base, kMcFrameBounds, {{0, 0, 1000, 800}}},
      {"zero reference millimetres keep the header's bounds",
       with([](EmfHeaderSpec& s) {
         // The device's pixels per millimetre would be a division by zero here, so the frame can't
         // be measured and the header's bounds are the answer.
         s.bounds = {0, 0, 10, 10};
         s.deviceMm[0] = 0;
         s.deviceMm[1] = 0;
       }),
       0, {{0, 0, 10, 10}}},
      {"a frame too large for 32 bits keeps the header's bounds",
       with([](EmfHeaderSpec& s) {
         // The frame spans nearly 2^32 units at INT32_MAX pixels per millimetre, so its size in
         // pixels is far beyond an int32_t. The bounds must fall back instead of wrapping round.
         s.bounds = {0, 0, 10, 10};
         s.frame = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
         s.devicePx[0] = s.devicePx[1] = INT32_MAX;
         s.deviceMm[0] = s.deviceMm[1] = 1;
       }),
       0, {{0, 0, 10, 10}}},
  };
  for (const Case& c : cases) {
    // Starts at a value other than 0, so the check below passes only if the measurement really
    // reported success.
    EngineResult r = 1;
    const Bounds b = MeasureBuffer(c.spec, c.flags, &r);
    EXPECT_EQ(r, 0) << c.name;
    EXPECT_EQ(b, c.expected) << c.name;
  }
}

TEST(MetafileBounds, FrameResolutionSetByCaller) {
  const auto bytes = EmfWriter().Eof().Bytes();
  CEMFConverter conv(nullptr, nullptr, 0, 0, kMcFrameBounds, nullptr, nullptr, nullptr);
  // The resolution is set before loading, since the load works out the bounds. The frame is 10 x 8
  // inches: 10 * 200 = 2000 across and 8 * 50 = 400 down, so the two axes are scaled
  // independently.
  conv.SetFrameDPI(200, 50);
  ASSERT_EQ(conv.LoadBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, 0, 0), 0);
  Bounds b{};
  conv.GetBounds(b.v);
  EXPECT_EQ(b, (Bounds{{0, 0, 2000, 400}}));
}

TEST(MetafileScaling, Rules) {
  struct Case {
    const char* name;
    // The requested size comes first, then the output size and scales expected from it. A side of
    // 0 is derived from the other one, while -1 stands for the bounds' own side and leaves the
    // other axis alone: -1 x 100 gives 1000 x 100 with scales 1 and 0.2.
    double width, height;
    double outW, outH, sx, sy;
  };
  // Bounds 1000 x 500 from a view rectangle.
  const Case cases[] = {
      {"0 x 0 is the natural size", 0, 0, 1000, 500, 1, 1},
      {"width only keeps the aspect", 500, 0, 500, 250, 0.5, 0.5},
      {"height only keeps the aspect", 0, 1000, 2000, 1000, 2, 2},
      {"-1 takes the bounds' side", -1, 100, 1000, 100, 1, 0.2},
      {"negative sizes count by magnitude", -2000, -250, 2000, 250, 2, 0.5},
  };
  const auto bytes = EmfWriter().Eof().Bytes();
  // The view starts at (100, 100), so a scale computed from its right and bottom edges instead of
  // its width and height would fail: 500 / 1000 is 0.5, but 500 / 1100 is not.
  const int32_t view[4] = {100, 100, 1100, 600};
  for (const Case& c : cases) {
    CEMFConverter conv(nullptr, nullptr, 0, 0, 0, nullptr, nullptr, nullptr);
    ASSERT_EQ(conv.LoadBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), view, c.width,
                              c.height),
              0);
    EXPECT_DOUBLE_EQ(conv.GetOutputWidth(), c.outW) << c.name;
    EXPECT_DOUBLE_EQ(conv.GetOutputHeight(), c.outH) << c.name;
    EXPECT_DOUBLE_EQ(conv.GetScaleX(), c.sx) << c.name;
    EXPECT_DOUBLE_EQ(conv.GetScaleY(), c.sy) << c.name;
    EXPECT_DOUBLE_EQ(conv.GetMeanScale(), (c.sx + c.sy) / 2) << c.name;
  }
}

// The integer bounds and the rectangle that is scaled can differ. For the icon the bounds stay 14
// wide, but the map is the frame in fractional device pixels, 406 * 15 / 400 = 15.225, and the
// scale follows the map.
TEST(MetafileScaling, KeptHeaderBoundsMapTheFrame) {
  // An icon: 15 x 15 pixels for 4 x 4 mm, bounds 0,0,14,14, frame 4.06 mm.
  const EmfHeaderSpec icon{
      .bounds = {0, 0, 14, 14}, .frame = {0, 0, 406, 406}, .devicePx = {15, 15}, .deviceMm = {4, 4}};
  EmfHeaderSpec tiny;  // bounds far inside the frame: the frame's pixels
  tiny.bounds = {0, 0, 100, 100};
  EmfHeaderSpec shifted = icon;  // the frame's origin counts too
  shifted.bounds = {1, 1, 15, 15};
  // The origin is converted like the far edge: 27 * 15 / 400 = 1.0125 and 433 * 15 / 400 =
  // 16.2375. The width is still 15.225.
  shifted.frame = {27, 27, 433, 433};
  struct Case {
    const char* name;
    EmfHeaderSpec spec;
    uint32_t flags;
    const int32_t* view;
    Bounds bounds;
    double map[4];
  };
  const int32_t view[4] = {2, 3, 12, 8};
  const Case cases[] = {
      {"kept bounds map the frame in device pixels", icon, 0, nullptr, {{0, 0, 14, 14}}, {0, 0, 15.225, 15.225}},
      {"the frame's origin in device pixels", shifted, 0, nullptr, {{1, 1, 15, 15}},
       {1.0125, 1.0125, 16.2375, 16.2375}},
      {"flag 0x10 maps the header's bounds", icon, kMcHeaderBounds, nullptr, {{0, 0, 14, 14}}, {0, 0, 14, 14}},
      {"a view rectangle maps as given", icon, 0, view, {{2, 3, 12, 8}}, {2, 3, 12, 8}},
      {"bounds from the frame map as they are", tiny, 0, nullptr, {{0, 0, 1000, 800}}, {0, 0, 1000, 800}},
  };
  for (const Case& c : cases) {
    const auto bytes = EmfWriter(c.spec).Eof().Bytes();
    CEMFConverter conv(nullptr, nullptr, 0, 0, c.flags, nullptr, nullptr, nullptr);
    ASSERT_EQ(conv.LoadBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), c.view, 300, 0), 0) << c.name;
    Bounds b{};
    conv.GetBounds(b.v);
    EXPECT_EQ(b, c.bounds) << c.name;
    double map[4];
    conv.GetMapBounds(map);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(map[i], c.map[i], 1e-9) << c.name << " " << i;
    // For the icon this is 300 / 15.225, about 19.7. Dividing by the integer width of 14 would
    // give about 21.4 and draw the picture too large for the requested 300.
    EXPECT_DOUBLE_EQ(conv.GetScaleX(), 300 / (c.map[2] - c.map[0])) << c.name;
    EXPECT_DOUBLE_EQ(conv.GetOutputWidth(), 300) << c.name;
    // Measuring keeps the integer bounds.
    EXPECT_EQ(MeasureBuffer(c.spec, c.flags), c.view ? (Bounds{{0, 0, 14, 14}}) : c.bounds) << c.name;
  }
}

// Both the bounds and the frame have no extent, so neither offers a usable divisor. Every mix of
// natural, fixed and -1 sizes must still give scales, sizes and a combined matrix free of
// infinities and NaN.
TEST(MetafileScaling, ZeroWidthBoundsGiveFiniteScales) {
  EmfHeaderSpec spec;
  spec.bounds = {5, 5, 5, 5};
  spec.frame = {0, 0, 0, 0};
  const auto bytes = EmfWriter(spec).SetWindowOrg(1, 1).Eof().Bytes();
  for (double w : {0.0, 300.0, -1.0}) {
    for (double h : {0.0, 200.0}) {
      const auto run = zizi_test::LoadAndWalk(bytes, 0, w, h);
      ASSERT_EQ(run.load, 0);
      ASSERT_EQ(run.convert, 0);
      const PDFMatrix& m = run.conv->GetCombinedMatrix();
      for (double v : {run.conv->GetScaleX(), run.conv->GetScaleY(), run.conv->GetOutputWidth(),
                       run.conv->GetOutputHeight(), m.a, m.b, m.c, m.d, m.e, m.f})
        EXPECT_TRUE(std::isfinite(v)) << w << " x " << h;
    }
  }
}

TEST(MetafileLoad, Errors) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    EngineResult expected;
  };
  auto emf = EmfWriter().Eof().Bytes();
  auto badSignature = emf;
  // Byte 40 is where the signature of an EMF header begins, after the type, the size and two
  // rectangles of 16 bytes each.
  badSignature[40] = 'X';
  auto wrongType = emf;
  // Only the record type is made wrong. The signature byte is written with its proper value, so
  // this case can't fail for the same reason as the one before.
  wrongType[0] = 2;
  wrongType[40] = ' ';
  const Case cases[] = {
      {"under 100 bytes", std::vector<uint8_t>(emf.begin(), emf.begin() + 99), kMetafileTooShort},
      {"neither EMF nor WMF", std::vector<uint8_t>(200, 'x'), kWmfNotConverted},
      {"bad signature is taken for a WMF", badSignature, kWmfNotConverted},
      {"wrong record type", wrongType, kWmfNotConverted},
  };
  for (const Case& c : cases) {
    CEMFConverter conv(nullptr, nullptr, 0, 0, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(conv.LoadBuffer(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), nullptr, 0, 0),
              c.expected)
        << c.name;
  }
  // One converter goes through all the remaining failures, so an error left by one call must not
  // change the code returned by the next.
  CEMFConverter conv(nullptr, nullptr, 0, 0, 0, nullptr, nullptr, nullptr);
  int32_t rect[4];
  // The buffer is longer, but the length passed is one byte under the 100 that a header needs: the
  // length counts, not the contents.
  EXPECT_EQ(conv.GetBufferBounds(emf.data(), 99, rect), kMetafileTooShort);
  EXPECT_EQ(conv.LoadFile((zizi_test::ScratchDir() / "missing.emf").c_str(), nullptr, 0, 0),
            kCannotOpenFile);
  // A file too short for a header is no metafile to measure; a folder is
  // no file to read. Neither is a lack of memory.
  const auto shortFile = WriteFile("short.emf", std::vector<uint8_t>(emf.begin(), emf.begin() + 60));
  EXPECT_EQ(conv.GetFileBounds(shortFile.c_str(), rect), kUnknownMetafile);
  EXPECT_EQ(conv.LoadFile(shortFile.c_str(), nullptr, 0, 0), kMetafileTooShort);
  EXPECT_EQ(conv.GetFileBounds(zizi_test::ScratchDir().c_str(), rect), kCannotOpenFile);
  EXPECT_EQ(conv.LoadFile(zizi_test::ScratchDir().c_str(), nullptr, 0, 0), kCannotOpenFile);
}

TEST(MetafileLoad, HeaderSizeIsClampedToTheFile) {
  // The sizes 0 and 8 are shorter than a header, and the last two run past the end of this small
  // file. The walk must still find the records after the header and finish without an error.
  for (uint32_t headerSize : {0u, 8u, 100u, 5000u, 0xFFFFFFFFu}) {
    EmfHeaderSpec spec;
    spec.headerSize = headerSize;
    auto bytes = EmfWriter(spec).SetWindowOrg(1, 1).Eof().Bytes();
    const auto run = zizi_test::LoadAndWalk(bytes);
    EXPECT_EQ(run.load, 0) << headerSize;
    EXPECT_EQ(run.convert, 0) << headerSize;
  }
}

TEST(MetafileLoad, FileAndBufferAgree) {
  EmfHeaderSpec spec;
  // The tiny bounds make both roads compute the rectangle from the frame, 1000 x 800, so they are
  // compared on a derived result and not on copied header fields. A width of 300 then gives the
  // scale 0.3.
  spec.bounds = {0, 0, 100, 100};
  const auto bytes = EmfWriter(spec).SetWindowOrg(1, 1).Eof().Bytes();
  const auto path = WriteFile("agree.emf", bytes);
  CEMFConverter fromFile(nullptr, nullptr, 0, 0, 0, nullptr, nullptr, nullptr);
  CEMFConverter fromBuffer(nullptr, nullptr, 0, 0, 0, nullptr, nullptr, nullptr);
  ASSERT_EQ(fromFile.LoadFile(path.c_str(), nullptr, 300, 0), 0);
  ASSERT_EQ(fromBuffer.LoadBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, 300, 0),
            0);
  Bounds a{}, b{};
  fromFile.GetBounds(a.v);
  fromBuffer.GetBounds(b.v);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, (Bounds{{0, 0, 1000, 800}}));
  EXPECT_DOUBLE_EQ(fromFile.GetScaleX(), 0.3);
  EXPECT_EQ(fromFile.GetMetafileSize(), bytes.size());
}

TEST(MetafileLoad, FileBoundsReadOnlyTheHeader) {
  EmfHeaderSpec spec;
  spec.bounds = {10, 20, 30, 40};
  auto bytes = EmfWriter(spec).SetWindowOrg(1, 1).Eof().Bytes();
  const auto path = WriteFile("bounds.emf", bytes);
  CEMFConverter conv(nullptr, nullptr, 0, 0, kMcHeaderBounds, nullptr, nullptr, nullptr);
  Bounds b{};
  ASSERT_EQ(conv.GetFileBounds(path.c_str(), b.v), 0);
  EXPECT_EQ(b, (Bounds{{10, 20, 30, 40}}));
  // The file also holds two records after the header, yet the size is 100: measuring a file reads
  // no further than the header.
  EXPECT_EQ(conv.GetMetafileSize(), 100u);
}

// An extent is the side times 2540 (across) or the last argument (down), divided by the units per
// inch and cut towards zero, then multiplied by ten while both are below 6554 in magnitude. For
// -100 units at 1440: -176.4 becomes -176, then -1760, then -17600. The cut comes before the
// growth, so 1 unit ends at 10000 and not at 17638.
TEST(MetafileLoad, PlaceableWmfPicture) {
  struct Case {
    const char* name;
    int16_t l, t, r, b;
    uint16_t inch;
    int32_t xExt, yExt;
  };
  const Case cases[] = {
      {"units per inch 0 counts as 96", 0, 0, 96, 96, 0, 25400, 24000},
      {"small extents grow tenfold until one reaches 6554", 0, 0, 1, 1, 1440, 10000, 10000},
      {"negative extents grow by magnitude", 100, 100, 0, 0, 1440, -17600, -16600},
      {"one zero extent stops at once", 0, 0, 0, 100, 96, 0, 2500},
      {"extreme header values", -32768, -32768, 32767, 32767, 1, 166458900, 157284000},
  };
  for (const Case& c : cases) {
    const WmfPicture p = CEMFConverter::PlaceablePicture(c.l, c.t, c.r, c.b, c.inch, 2400);
    EXPECT_EQ(p.mode, 8) << c.name;
    EXPECT_EQ(p.xExt, c.xExt) << c.name;
    EXPECT_EQ(p.yExt, c.yExt) << c.name;
  }
  // 32767 times INT32_MAX doesn't fit in 32 bits, so the extent stops at INT32_MAX instead of
  // wrapping to a negative number.
  EXPECT_EQ(CEMFConverter::PlaceablePicture(0, 0, 32767, 32767, 1, INT32_MAX).yExt, INT32_MAX);
}

TEST(MetafileLoad, WmfInputIsRefusedForNow) {
  std::vector<uint8_t> placeable(200, 0);
  // The placeable key in little-endian order, then a 100 x 100 rectangle with 0 units per inch.
  const uint8_t head[] = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 0x64, 0, 0x64, 0, 0, 0};
  std::copy(std::begin(head), std::end(head), placeable.begin());
  const auto path = WriteFile("placeable.wmf", placeable);
  CEMFConverter conv(nullptr, nullptr, 0, 0, 0, nullptr, nullptr, nullptr);
  int32_t rect[4];
  EXPECT_EQ(conv.GetFileBounds(path.c_str(), rect), kWmfNotConverted);
  // The picture is worked out although the file is refused: 100 * 2540 / 96 is cut to 2645, then
  // grows tenfold to 26450.
  EXPECT_EQ(conv.GetWmfPicture().xExt, 26450);
  EXPECT_EQ(conv.GetMetafileSize(), 0u);

  std::vector<uint8_t> plain(200, 0);
  plain[0] = 1;
  CEMFConverter plainConv(nullptr, nullptr, 0, 0, 0, nullptr, nullptr, nullptr);
  // A plain WMF has no placeable header to give its size, so the defaults must be set before the
  // load. The first of them comes back below as the extent.
  plainConv.SetWMFDefaults(300, 400, 2400);
  EXPECT_EQ(plainConv.LoadBuffer(plain.data(), 200, nullptr, 0, 0), kWmfNotConverted);
  EXPECT_EQ(plainConv.GetWmfPicture().xExt, 300);
  EXPECT_EQ(plainConv.GetFrameDpiX(), 72);
  EXPECT_EQ(plainConv.GetFrameDpiY(), 72);
}
