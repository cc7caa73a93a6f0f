// Pictures placed far smaller than their pixels (more than 512 times) or
// smaller in one direction only, as the document's default resampling to
// its resolution writes them: inserted image files and bitmaps inside
// metafiles, their samples read back with pikepdf.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/drawn_document.h"
#include "support/emf_bitmaps.h"
#include "support/emf_writer.h"

using namespace zizi_test;

namespace {

namespace fs = std::filesystem;

const fs::path kHere = fs::path(__FILE__).parent_path();

// One image a page draws: the page, the image's size, PIL's mode and each
// band's least and largest sample.
struct DrawnImage {
  int page = 0;
  uint32_t width = 0, height = 0;
  std::string mode;
  std::vector<std::pair<int, int>> bands;
};

std::vector<DrawnImage> DrawnImages(const fs::path& pdf) {
  const ToolResult listed = RunTool({"/usr/bin/python3", (kHere / "drawn_images.py").string(), pdf.string()});
  EXPECT_EQ(listed.status, 0) << listed.output;
  std::vector<DrawnImage> out;
  size_t at = 0;
  for (size_t end; (end = listed.output.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = listed.output.substr(at, end - at);
    DrawnImage image;
    char mode[16] = {};
    int used = 0;
    if (std::sscanf(line.c_str(), "%d %ux%u %15s%n", &image.page, &image.width, &image.height, mode, &used) != 4)
      continue;
    image.mode = mode;
    int low = 0, high = 0, more = 0;
    for (const char* p = line.c_str() + used; std::sscanf(p, " %d,%d%n", &low, &high, &more) == 2; p += more)
      image.bands.push_back({low, high});
    out.push_back(image);
  }
  return out;
}

// A file made by picture_files.py, once per run.
fs::path Picture(const std::string& name, const std::vector<std::string>& args) {
  const fs::path out = ScratchDir() / name;
  if (!fs::exists(out)) {
    std::vector<std::string> argv = {"/usr/bin/python3", (kHere / "picture_files.py").string(), args[0],
                                     out.string()};
    argv.insert(argv.end(), args.begin() + 1, args.end());
    const ToolResult made = RunTool(argv);
    EXPECT_EQ(made.status, 0) << made.output;
  }
  return out;
}

// A new document with its defaults but Flate for images (samples read
// back exactly) and the fill colour space given (-1: the default).
struct Shrunk : DrawnDocument {
  explicit Shrunk(const std::string& name, int32_t space = -1) : DrawnDocument(name) {
    EXPECT_EQ(pdfSetCompressionFilter(pdf, 0), 1);
    if (space >= 0) {
      EXPECT_EQ(pdfSetColorSpace(pdf, space), 1);
    }
    EXPECT_EQ(pdfAppend(pdf), 1);
  }
  // Writes the file (qpdf checks it) and lists the images its pages draw.
  std::vector<DrawnImage> Images() {
    EXPECT_EQ(pdfEndPage(pdf), 1);
    if (!Close()) return {};
    return DrawnImages(path);
  }
};

std::vector<DrawnImage> Inserted(const std::string& name, const fs::path& file, double w, double h,
                                 int32_t space = -1) {
  Shrunk doc(name, space);
  EXPECT_GE(pdfInsertImage(doc.pdf, 10, 10, w, h, file.c_str()), 0) << doc.LastMessage();
  return doc.Images();
}

// Every band's samples within 3 of the values (one per band).
void ExpectSamples(const DrawnImage& image, const std::vector<int>& values) {
  ASSERT_EQ(image.bands.size(), values.size()) << image.mode;
  for (size_t k = 0; k < values.size(); ++k) {
    EXPECT_NEAR(image.bands[k].first, values[k], 3) << "band " << k << " of " << image.mode;
    EXPECT_NEAR(image.bands[k].second, values[k], 3) << "band " << k << " of " << image.mode;
  }
}

// A picture of 1000 x 1000 units.
const EmfHeaderSpec kThousandUnits{
    .bounds = {0, 0, 999, 999}, .frame = {0, 0, 25400, 25400}, .devicePx = {1000, 1000}, .deviceMm = {254, 254}};

// One STRETCHDIBITS (SRCCOPY) of a 3000 x 40 24-bit bitmap of gray 128
// into cx x 20 units of the picture.
std::vector<uint8_t> StretchedGray(int32_t cx) {
  EmfWriter w(kThousandUnits);
  const std::vector<uint8_t> dib = PackedDib(3000, 40, 24, [](int, int) { return 0x808080u; });
  w.Raw(81, StretchDIBitsBody(100, 100, cx, 20, 0xCC0020, dib));
  w.Eof();
  return w.Bytes();
}

std::vector<DrawnImage> Printed(const std::string& name, const std::vector<uint8_t>& emf, int32_t space = -1) {
  Shrunk doc(name, space);
  const fs::path file = ScratchDir() / (name + ".emf");
  {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f == nullptr) return {};
    std::fwrite(emf.data(), 1, emf.size(), f);
    std::fclose(f);
  }
  EXPECT_EQ(pdfInsertMetafile(doc.pdf, file.c_str(), 0, 0, 595, 595), 1) << doc.LastMessage();
  return doc.Images();
}

}  // namespace

// 3000 x 3000 pixels at 2 x 2 points: at most 4 x 4 pixels of the source's
// colour; at 20 x 20 points (42 x 42) too.
TEST(ShrunkPictures, FarShrunkFileKeepsItsColour) {
  struct Case {
    const char* name;
    std::vector<std::string> file;
    std::vector<int> samples;
  };
  const std::vector<Case> cases = {
      {"gray", {"uniform", "L", "3000", "3000", "128"}, {128}},
      {"rgb", {"uniform", "RGB", "3000", "3000", "200,120,40"}, {200, 120, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = Picture(std::string("far-") + c.name + ".png", c.file);
    const std::vector<DrawnImage> tiny = Inserted(std::string("far-") + c.name + ".pdf", file, 2, 2);
    ASSERT_EQ(tiny.size(), 1u);
    EXPECT_LE(tiny[0].width, 4u);
    EXPECT_LE(tiny[0].height, 4u);
    ExpectSamples(tiny[0], c.samples);
    const std::vector<DrawnImage> small = Inserted(std::string("near-") + c.name + ".pdf", file, 20, 20);
    ASSERT_EQ(small.size(), 1u);
    EXPECT_EQ(small[0].width, 42u);
    EXPECT_EQ(small[0].height, 42u);
    ExpectSamples(small[0], c.samples);
  }
}

// The same through a metafile: the bitmap stretched into 2 x 20 units of
// a picture placed at 595 x 595 points, and into 200 x 20 (248 x 25).
TEST(ShrunkPictures, FarShrunkMetafileBitmapKeepsItsColour) {
  const std::vector<DrawnImage> tiny = Printed("far-stretch", StretchedGray(2));
  ASSERT_EQ(tiny.size(), 1u);
  EXPECT_LE(tiny[0].width, 4u);
  EXPECT_LE(tiny[0].height, 25u);
  ExpectSamples(tiny[0], std::vector<int>(tiny[0].bands.size(), 128));
  const std::vector<DrawnImage> wide = Printed("near-stretch", StretchedGray(200));
  ASSERT_EQ(wide.size(), 1u);
  EXPECT_EQ(wide[0].width, 248u);
  EXPECT_EQ(wide[0].height, 25u);
  ExpectSamples(wide[0], std::vector<int>(wide[0].bands.size(), 128));
}

// A 5000 x 4 strip placed at 2000 points is shrunk across only: its 4 rows
// are kept; placed at 2500 points it keeps every pixel.
TEST(ShrunkPictures, StripIsNotEnlargedAcrossItsRows) {
  const fs::path strip = Picture("strip.png", {"ramp", "5000", "4"});
  for (double side : {2000.0, 2500.0}) {
    SCOPED_TRACE(side);
    const std::vector<DrawnImage> drawn = Inserted("strip-" + std::to_string(int(side)) + ".pdf", strip, side, side);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].height, 4u);
    if (side == 2500) {
      EXPECT_EQ(drawn[0].width, 5000u);
    } else {
      EXPECT_LE(drawn[0].width, 5000u);
    }
    ASSERT_EQ(drawn[0].bands.size(), 3u);
    for (size_t k : {1, 2}) {
      EXPECT_NEAR(drawn[0].bands[k].first, k == 1 ? 100 : 0, 3);
      EXPECT_NEAR(drawn[0].bands[k].second, k == 1 ? 100 : 0, 3);
    }
  }
}

namespace {

// Each page's far-shrunk image against the one drawn at its own size on
// the same page (told apart by size: the reference is 30 pixels wide):
// the same bands, every sample within 3 of the reference's.
void ExpectPagesMatchReferences(const std::vector<DrawnImage>& images, const std::vector<std::string>& names) {
  for (size_t page = 1; page <= names.size(); ++page) {
    SCOPED_TRACE(names[page - 1]);
    const DrawnImage *reference = nullptr, *tiny = nullptr;
    for (const DrawnImage& image : images)
      if (size_t(image.page) == page) (image.width == 30 ? reference : tiny) = &image;
    ASSERT_TRUE(reference != nullptr && tiny != nullptr);
    EXPECT_LE(tiny->width, 4u);
    ASSERT_EQ(tiny->bands.size(), reference->bands.size()) << tiny->mode << " " << reference->mode;
    for (size_t k = 0; k < tiny->bands.size(); ++k) {
      EXPECT_GE(tiny->bands[k].first, reference->bands[k].first - 3) << "band " << k;
      EXPECT_LE(tiny->bands[k].second, reference->bands[k].second + 3) << "band " << k;
    }
  }
}

// One document for each target space (RGB quantised at the default depth
// and not, CMYK, gray) with a page for each case, drawn by draw(pdf, i):
// a far-shrunk picture beside its reference.
template <class Draw>
void InEveryTarget(const std::string& name, const std::vector<std::string>& names, Draw draw) {
  const struct {
    const char* name;
    int32_t space;  // the fill colour space: 0 RGB, 1 CMYK, 2 gray
    int32_t depth;  // DefBitsPerPixel; 0 the default
  } targets[] = {{"rgb", 0, 0}, {"rgb-24", 0, 24}, {"cmyk", 1, 0}, {"gray", 2, 0}};
  for (const auto& t : targets) {
    SCOPED_TRACE(t.name);
    Shrunk doc(name + "-" + t.name + ".pdf", t.space);
    if (t.depth != 0) {
      EXPECT_EQ(pdfSetDefBitsPerPixel(doc.pdf, t.depth), 1);
    }
    for (size_t i = 0; i < names.size(); ++i) {
      if (i > 0) {
        EXPECT_EQ(pdfEndPage(doc.pdf), 1);
        EXPECT_EQ(pdfAppend(doc.pdf), 1);
      }
      SCOPED_TRACE(names[i]);
      draw(doc, i);
    }
    ExpectPagesMatchReferences(doc.Images(), names);
  }
}

}  // namespace

// Every kind of file as a 3000 x 24 strip at 2 x 2 points (750 times
// across, 6 times down), in every target: one page each, beside a 30 x 30
// picture of the same kind and colour at its own size.
TEST(ShrunkPictures, EveryKindOfFileInEveryTarget) {
  struct Kind {
    const char* ext;
    const char* mode;
    const char* colour;
  };
  const std::vector<Kind> kinds = {
      {"png", "L", "128"},         {"png", "P", "200,120,40"},   {"png", "I;16", "128"},
      {"png", "RGB", "200,120,40"}, {"png", "RGBA", "200,120,40,255"}, {"gif", "P", "200,120,40"},
      {"bmp", "RGB", "200,120,40"}, {"bmp", "P", "200,120,40"},   {"tif", "RGB", "200,120,40"},
      {"tif", "CMYK", "10,60,120,30"}, {"jpg", "L", "128"},       {"jpg", "RGB", "200,120,40"},
      {"jpg", "CMYK", "10,60,120,30"}, {"jp2", "RGB", "200,120,40"},
  };
  std::vector<std::string> names;
  for (const Kind& k : kinds) {
    std::string mode = k.mode;
    if (mode == "I;16") mode = "I16";
    names.push_back(mode + "." + k.ext);
  }
  InEveryTarget("kinds", names, [&](DrawnDocument& doc, size_t i) {
    const Kind& k = kinds[i];
    const fs::path own = Picture("own-" + names[i], {"uniform", k.mode, "30", "30", k.colour});
    const fs::path strip = Picture("strip-" + names[i], {"uniform", k.mode, "3000", "24", k.colour});
    EXPECT_GE(pdfInsertImage(doc.pdf, 10, 10, -1, -1, own.c_str()), 0) << doc.LastMessage();
    EXPECT_GE(pdfInsertImage(doc.pdf, 100, 100, 2, 2, strip.c_str()), 0) << doc.LastMessage();
  });
}

// Bitmaps of every depth inside metafiles, stretched from 3000 x 40 into
// 2 x 20 units, beside a 30 x 4 one of the same colour drawn larger than
// its pixels, in every target.
TEST(ShrunkPictures, MetafileBitmapsOfEveryDepthInEveryTarget) {
  const std::vector<int32_t> depths = {4, 8, 16, 24, 32};
  std::vector<std::string> names;
  for (int32_t bits : depths) names.push_back(std::to_string(bits) + " bits");
  const uint32_t colour = 0xC87828;  // (200, 120, 40)
  InEveryTarget("dibs", names, [&](DrawnDocument& doc, size_t i) {
    const int32_t bits = depths[i];
    const std::vector<uint32_t> table = bits <= 8 ? std::vector<uint32_t>{0x000000, colour} : std::vector<uint32_t>{};
    auto pixel = [bits, colour](int, int) { return bits <= 8 ? 1u : colour; };
    EmfWriter w(kThousandUnits);
    w.Raw(81, StretchDIBitsBody(100, 100, 300, 40, 0xCC0020, PackedDib(30, 4, bits, pixel, table)));
    w.Raw(81, StretchDIBitsBody(600, 100, 2, 20, 0xCC0020, PackedDib(3000, 40, bits, pixel, table)));
    w.Eof();
    const std::vector<uint8_t> emf = w.Bytes();
    EXPECT_EQ(pdfInsertMetafileEx(doc.pdf, emf.data(), uint32_t(emf.size()), 0, 0, 595, 595), 1) << doc.LastMessage();
  });
}

// PNGs of 2 and 4 bits, gray and palette, placed smaller than their pixels
// are resampled (not refused) and keep their colour.
TEST(ShrunkPictures, TwoAndFourBitPngs) {
  struct Case {
    const char* name;
    const char* bits;
    const char* kind;
    std::vector<int> samples;
  };
  const std::vector<Case> cases = {
      {"gray2", "2", "gray", {170}},
      {"gray4", "4", "gray", {136}},
      {"palette2", "2", "palette", {200, 120, 40}},
      {"palette4", "4", "palette", {200, 120, 40}},
  };
  for (const Case& c : cases) {
    const fs::path file = Picture(std::string("low-") + c.name + ".png", {"low", "3000", "3000", c.bits, c.kind});
    for (double side : {2.0, 200.0}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(side));
      const std::vector<DrawnImage> drawn =
          Inserted(std::string("low-") + c.name + "-" + std::to_string(int(side)) + ".pdf", file, side, side);
      ASSERT_EQ(drawn.size(), 1u);
      EXPECT_LE(drawn[0].width, side == 2 ? 4u : 417u);
      EXPECT_LE(drawn[0].height, side == 2 ? 4u : 417u);
      ExpectSamples(drawn[0], c.samples);
    }
  }
}

// A palette entry that tRNS makes transparent shows the page through it
// whether the picture keeps its pixels (290 points) or is resampled.
TEST(ShrunkPictures, TransparentPaletteEntryStaysTransparent) {
  const fs::path file = Picture("keyed.png", {"keyed", "600", "600"});
  for (double side : {290.0, 250.0, 100.0}) {
    SCOPED_TRACE(side);
    Shrunk doc("keyed-" + std::to_string(int(side)) + ".pdf");
    EXPECT_EQ(pdfSetFillColor(doc.pdf, 0x00FF00), 1);
    EXPECT_EQ(pdfRectangle(doc.pdf, 0, 0, 595, 842, 0), 1);
    EXPECT_GE(pdfInsertImage(doc.pdf, 10, 10, side, side, file.c_str()), 0) << doc.LastMessage();
    EXPECT_EQ(pdfEndPage(doc.pdf), 1);
    ASSERT_TRUE(doc.Close());
    const Pixels page = doc.Render();
    const int y = int(10 + side / 2);
    EXPECT_TRUE(Near(ColorAt(page, int(10 + side / 4), y), 0xC87828, 3)) << std::hex << ColorAt(page, int(10 + side / 4), y);
    EXPECT_TRUE(Near(ColorAt(page, int(10 + side * 3 / 4), y), 0x00FF00, 3))
        << std::hex << ColorAt(page, int(10 + side * 3 / 4), y);
  }
}
