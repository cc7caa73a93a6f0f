// Images handed out by pdfParseContent: the pixels a reader draws (or the
// data with the filter it still needs named), the palette, the masks, the
// conversions the flags ask for, and what pdfAddImage writes from them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/stream.h"
#include "images/image_errors.h"
#include "images/jpeg_writer.h"
#include "images/pixel_buffer.h"
#include "images/tiff_reader.h"
#include "images/tiff_writer.h"
#include "import/import_output.h"
#include "kestrova.h"

namespace zizi_test {
namespace {

using Bytes = std::vector<uint8_t>;

struct Seen {
  int32_t filter = -9, orgFilter = -9, bits = 0, kind = -9, components = 0, minIsWhite = 0, colors = 0;
  int32_t width = 0, height = 0, rowBytes = 0, imageMask = 0;
  Bytes data, palette, key;
  bool maskImage = false, oc = false;
  uint32_t metadataSize = 0;
  int32_t added = -99;  // pdfAddImage's result when asked
};

struct Walk {
  PPDF pdf = nullptr;
  int32_t compression = -1;  // pdfAddImage's code; -1: not called
  int32_t addFlags = 0;
  std::vector<Seen> seen;
};

std::vector<Seen> HandOut(PPDF pdf, int32_t flags, int32_t compression = -1, int32_t addFlags = 0) {
  TPDFParseInterface t{};
  t.DrawImage = [](void* d, TPDFImage* im) {
    auto* w = static_cast<Walk*>(d);
    Seen s;
    s.filter = im->Filter;
    s.orgFilter = im->OrgFilter;
    s.bits = im->BitsPerPixel;
    s.kind = im->ColorSpace;
    s.components = im->NumComponents;
    s.minIsWhite = im->MinIsWhite;
    s.colors = im->ColorCount;
    s.width = im->Width;
    s.height = im->Height;
    s.rowBytes = im->ScanLineLength;
    s.imageMask = im->ImageMask;
    const auto* p = static_cast<const uint8_t*>(im->Buffer);
    if (p != nullptr) s.data.assign(p, p + im->BufSize);
    if (im->ColorTable != nullptr) s.palette.assign(im->ColorTable, im->ColorTable + im->ColorCount * (s.kind == 1 ? 4 : s.kind == 0 ? 3 : 1));
    if (im->ColorKey != nullptr) s.key.assign(im->ColorKey, im->ColorKey + 8);
    s.maskImage = im->MaskImage != nullptr;
    s.oc = im->OC != nullptr;
    s.metadataSize = im->Metadata != nullptr ? im->MetadataSize : 0;
    if (w->compression >= 0) s.added = pdfAddImage(w->pdf, w->compression, w->addFlags, im);
    w->seen.push_back(std::move(s));
    return 0;
  };
  Walk walk;
  walk.pdf = pdf;
  walk.compression = compression;
  walk.addFlags = addFlags;
  EXPECT_EQ(pdfParseContent(pdf, &walk, &t, flags), 1);
  return walk.seen;
}

// The open page of a new document holds a made file's page, which draws
// image object 5 (more objects follow from 6 on).
struct ImportedPage {
  ImportedPage(const std::string& name, const std::vector<std::string>& objects, const std::string& extraResources = "")
      : out(name + ".pdf") {
    source = WriteScratchFile(name + "-source.pdf",
                              OnePage("/XObject << /Im 5 0 R >> " + extraResources, "q 80 0 0 40 10 10 cm /Im Do Q", objects));
    EXPECT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
    pdfSetImportFlags(out.pdf, pdfGetImportFlags(out.pdf) | static_cast<int32_t>(0x80000000u));
    EXPECT_EQ(pdfAppend(out.pdf), 1);
    EXPECT_GE(pdfImportPageEx(out.pdf, 1, 1.0, 1.0), 0) << out.Last();
  }
  ImportOutput out;
  std::filesystem::path source;
};

std::string Bin(const Bytes& b) { return std::string(b.begin(), b.end()); }

Bytes Deflated(const Bytes& data) {
  ZADADU::CStream s(128);
  s.Write(data.data(), static_cast<uint32_t>(data.size()));
  EXPECT_GT(s.Compress(1, false), 0);
  return Bytes(s.GetPointerAt(0), s.GetPointerAt(0) + s.GetBufferSize());
}

// A JPEG file of w x h pixels of bits 8 (gray) or 24 (RGB), each row of one value.
Bytes Jpeg(uint32_t w, uint32_t h, uint8_t bits, uint8_t value) {
  ZADADU::CStream out(128);
  ZADADU::CJPEGWriter writer(out);
  uint32_t size = w * h * bits / 8;
  auto* block = static_cast<uint8_t*>(std::malloc(size));
  std::memset(block, value, size);
  ZADADU::CPixelBuffer px;
  uint8_t* palette = nullptr;
  EXPECT_EQ(px.Attach(block, size, false, w, h, static_cast<int32_t>(w * bits / 8), bits, false, false, false, palette,
                      0, true),
            0);
  EXPECT_EQ(writer.Write(px, 1, 0, 90), 0);
  writer.Close();
  return Bytes(out.GetPointerAt(0), out.GetPointerAt(0) + out.GetBufferSize());
}

// Pixels of a TIFF file as the reader gives them, with their depth.
Bytes TiffPixels(const uint8_t* file, uint32_t size, uint16_t* bits) {
  ZADADU::CStream in(128);
  in.SetBuffer(const_cast<uint8_t*>(file), size);
  ZADADU::CTIFFReader reader;
  if (reader.ReadImage(in, 1) != 0) return {};
  *bits = reader.GetBitsPerPixel();
  uint8_t* p = nullptr;
  uint32_t n = 0;
  reader.TakePixels(p, n);
  Bytes out(p, p + n);
  std::free(p);
  return out;
}

TEST(ImageHandOut, ImportedImagesAsTheyLook) {
  const Bytes dct = Jpeg(8, 8, 24, 0x80);
  const Bytes oneBit = {0xF0, 0x0F};  // 8 x 2
  const Bytes indexes = {0, 1, 1, 0};
  const std::string lookup = std::string("\xFF\x00\x00\x00\x00\xFF", 6);
  const Bytes rgb = {10, 20, 30, 40, 50, 60};
  const std::string metadata = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
  const struct {
    const char* name;
    std::vector<std::string> objects;
    std::string resources;
    int32_t flags;
    Seen expect;
  } cases[] = {
      {"decode-inverted 1 bit",
       {Stream(Bin(oneBit), "/Type /XObject /Subtype /Image /Width 8 /Height 2 /ColorSpace /DeviceGray "
                            "/BitsPerComponent 1 /Decode [1 0]")},
       "", 0, [&] { Seen s; s.filter = 0; s.bits = 1; s.kind = 2; s.components = 1; s.minIsWhite = 1; s.data = oneBit; s.rowBytes = 1; return s; }()},
      {"indexed keeps its palette",
       {Stream(Bin(Deflated(indexes)), "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace 6 0 R "
                                       "/BitsPerComponent 8 /Filter /FlateDecode"),
        "[/Indexed /DeviceRGB 1 <FF00000000FF>]"},
       "", 0, [&] { Seen s; s.filter = 0; s.bits = 8; s.kind = 0; s.components = 1; s.colors = 2; s.data = indexes; s.rowBytes = 2;
                    s.palette = Bytes(lookup.begin(), lookup.end()); return s; }()},
      {"flate over dct names dct with jpeg bytes",
       {Stream(Bin(Deflated(dct)), "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB "
                                   "/BitsPerComponent 8 /Filter [/FlateDecode /DCTDecode]")},
       "", 0, [&] { Seen s; s.filter = 4; s.orgFilter = 4; s.data = dct; return s; }()},
      {"flate over dct decoded",
       {Stream(Bin(Deflated(dct)), "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB "
                                   "/BitsPerComponent 8 /Filter [/FlateDecode /DCTDecode]")},
       "", 2, [&] { Seen s; s.filter = 0; s.bits = 24; s.kind = 0; s.components = 3; s.rowBytes = 24; return s; }()},
      {"colour key, optional content and metadata",
       {Stream(Bin(rgb), "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB "
                         "/BitsPerComponent 8 /Mask [10 12 20 22 30 32] /OC 6 0 R /Metadata 7 0 R"),
        "<< /Type /OCG /Name (Layer) >>", Stream(metadata, "/Type /Metadata /Subtype /XML")},
       "/Properties << /L 6 0 R >>", 0,
       [&] { Seen s; s.filter = 0; s.bits = 24; s.kind = 0; s.components = 3; s.data = rgb; s.rowBytes = 6;
             s.key = {10, 12, 20, 22, 30, 32, 0, 0}; s.oc = true; s.metadataSize = static_cast<uint32_t>(metadata.size()); return s; }()},
      {"rgb to gray", {Stream(Bin(rgb), "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8")},
       "", 0x10, [&] { Seen s; s.filter = 0; s.bits = 8; s.kind = 2; s.components = 1; s.rowBytes = 2; return s; }()},
      {"rgb to cmyk", {Stream(Bin(rgb), "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8")},
       "", 0x40, [&] { Seen s; s.filter = 0; s.bits = 32; s.kind = 1; s.components = 4; s.rowBytes = 8; return s; }()},
      {"rgb dithered", {Stream(Bin(rgb), "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8")},
       "", 0x08 | 0x10, [&] { Seen s; s.filter = 0; s.bits = 1; s.kind = 2; s.components = 1; s.rowBytes = 1; s.data = {0x00}; return s; }()},
      {"flate left encoded", {Stream(Bin(Deflated(rgb)), "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB "
                                                         "/BitsPerComponent 8 /Filter /FlateDecode")},
       "", 0x80, [&] { Seen s; s.filter = 5; s.orgFilter = 5; s.data = Deflated(rgb); return s; }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImportedPage page("handout-" + std::to_string(&c - cases), c.objects, c.resources);
    const std::vector<Seen> seen = HandOut(page.out.pdf, c.flags);
    ASSERT_EQ(seen.size(), 1u) << page.out.Last();
    const Seen& s = seen[0];
    const Seen& e = c.expect;
    EXPECT_EQ(s.filter, e.filter);
    if (e.orgFilter != -9) {
      EXPECT_EQ(s.orgFilter, e.orgFilter);
    }
    if (e.filter == 0) {
      EXPECT_EQ(s.bits, e.bits);
      EXPECT_EQ(s.kind, e.kind);
      EXPECT_EQ(s.components, e.components);
      EXPECT_EQ(s.minIsWhite, e.minIsWhite);
      EXPECT_EQ(s.rowBytes, e.rowBytes);
      EXPECT_EQ(s.palette, e.palette);
      EXPECT_EQ(s.colors, e.colors);
    }
    if (!e.data.empty()) {
      EXPECT_EQ(s.data, e.data);
    }
    EXPECT_EQ(s.key, e.key);
    EXPECT_EQ(s.oc, e.oc);
    EXPECT_EQ(s.metadataSize, e.metadataSize);
    EXPECT_FALSE(s.maskImage);
  }
}

TEST(ImageHandOut, MaskImageIsTheMaskNotTheSoftMask) {
  const std::string pixels(4, '\x80');
  const std::string mask = Stream("\x80", "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ImageMask true /BitsPerComponent 1");
  const std::string smask = Stream(pixels, "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8");
  for (const auto& [key, expectMask] : {std::pair{"/Mask", true}, std::pair{"/SMask", false}}) {
    ImportedPage page(std::string("handout-mask") + (expectMask ? "1" : "2"),
                      {Stream(pixels, "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                                      "/BitsPerComponent 8 " + std::string(key) + " 6 0 R"),
                       expectMask ? mask : smask});
    const std::vector<Seen> seen = HandOut(page.out.pdf, 0);
    ASSERT_EQ(seen.size(), 1u) << page.out.Last();
    EXPECT_EQ(seen[0].maskImage, expectMask) << key;
  }
}

// Images the engine inserted, each from an image file made here.
TEST(ImageHandOut, InsertedImagesCarryTheirOwnFilterAndPalette) {
  using namespace ZADADU;
  const Bytes jpeg = Jpeg(16, 8, 24, 0x60);
  Bytes fax;
  {
    CStream out(128);
    CTIFFWriter writer(out);
    uint32_t size = 2 * 8;
    auto* block = static_cast<uint8_t*>(std::malloc(size));
    for (uint32_t i = 0; i < size; ++i) block[i] = i % 2 ? 0x0F : 0xF0;
    CPixelBuffer px;
    uint8_t* palette = nullptr;
    ASSERT_EQ(px.Attach(block, size, false, 16, 8, 2, 1, false, false, false, palette, 0, true), 0);
    ASSERT_EQ(writer.Write(px, 3, 0, 0), 0);
    writer.Close();
    fax.assign(out.GetPointerAt(0), out.GetPointerAt(0) + out.GetBufferSize());
  }
  // An 8-bit BMP of 4 x 2 with a palette of red and blue.
  Bytes bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0, 40, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 1, 0, 8, 0,
               0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0,
               0, 0, 255, 0, 255, 0, 0, 0,  // B G R 0: red, blue
               1, 1, 1, 1, 0, 0, 0, 0};    // bottom row blue, top row red
  bmp[2] = static_cast<uint8_t>(bmp.size());
  const struct {
    const char* name;
    Bytes file;
    int32_t filter;  // the document's compression filter
    int32_t flags;
    int32_t handedFilter, bits, kind;
    Bytes start;  // the data's first bytes
  } cases[] = {
      {"jpeg stays jpeg", jpeg, 0, 0, 4, 24, 0, {0xFF, 0xD8}},
      {"jpeg decoded", jpeg, 0, 2, 0, 24, 0, {}},
      {"jpeg to gray", jpeg, 0, 2 | 0x10, 0, 8, 2, {}},
      {"group 4 left encoded", fax, 3, 0x80, 3, 1, 2, {}},
      {"group 4 decoded", fax, 3, 0, 0, 1, 2, {0xF0, 0x0F}},  // as white-is-set bits
      {"palette", bmp, 0, 0, 0, 8, 0, {0, 0, 0, 0, 1, 1, 1, 1}},
      {"palette to rgb", bmp, 0, 0x20, 0, 24, 0, {255, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImportOutput out(std::string("handout-own-") + std::to_string(&c - cases) + ".pdf");
    ASSERT_EQ(pdfSetCompressionFilter(out.pdf, c.filter), 1);
    ASSERT_EQ(pdfAppend(out.pdf), 1);
    ASSERT_GE(pdfInsertImageFromBuffer(out.pdf, 10, 10, 80, 40, c.file.data(), static_cast<uint32_t>(c.file.size()), 1), 0)
        << out.Last();
    const std::vector<Seen> seen = HandOut(out.pdf, c.flags);
    ASSERT_EQ(seen.size(), 1u);
    const Seen& s = seen[0];
    EXPECT_EQ(s.filter, c.handedFilter);
    if (c.handedFilter == 0) {
      EXPECT_EQ(s.bits, c.bits);
      EXPECT_EQ(s.kind, c.kind);
      EXPECT_EQ(s.data.size(), static_cast<size_t>(s.rowBytes) * s.height);
    }
    if (c.handedFilter == 3) {
      EXPECT_NE(Bin(Bytes(s.data.begin(), s.data.begin() + 2)), "II");  // no TIFF header
    }
    ASSERT_GE(s.data.size(), c.start.size());
    Bytes start(s.data.begin(), s.data.begin() + static_cast<std::ptrdiff_t>(c.start.size()));
    if (s.bits == 1 && s.minIsWhite)
      for (uint8_t& b : start) b = static_cast<uint8_t>(~b);
    EXPECT_EQ(start, c.start);
    if (std::string(c.name) == "palette") {
      EXPECT_EQ(s.palette, (Bytes{255, 0, 0, 0, 0, 255}));
      EXPECT_EQ(s.colors, 2);
    }
    if (std::string(c.name) == "jpeg decoded")
      for (size_t i = 0; i < s.data.size(); ++i) {
        ASSERT_NEAR(s.data[i], 0x60, 2) << i;
      }
  }
}

TEST(ImageHandOut, AddImageWritesWhatItIsHanded) {
  const Bytes gray = {0, 64, 128, 255, 255, 128, 64, 0};  // 4 x 2
  const Bytes indexes = {0, 1, 1, 0};
  const struct {
    const char* name;
    std::string image;
    std::string extra;
    int32_t flags, compression, addFlags;
    uint16_t bits;
    Bytes pixels;  // what the TIFF reader gives back; empty: not compared
  } cases[] = {
      {"gray dithered to fax", Stream(Bin(gray), "/Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8"),
       "", 0, 6, 2, 1, {}},
      {"gray dithered to flate", Stream(Bin(gray), "/Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8"),
       "", 0, 6, 0, 1, {}},
      {"gray kept", Stream(Bin(gray), "/Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8"),
       "", 0, 0, 0, 8, gray},
      {"palette expanded", Stream(Bin(indexes), "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace 6 0 R /BitsPerComponent 8"),
       "[/Indexed /DeviceRGB 1 <FF00000000FF>]", 0, 0, 0, 24, {255, 0, 0, 0, 0, 255, 0, 0, 255, 255, 0, 0}},
      // Set bits drawn black: read back as white-is-set rows, the marks clear.
      {"inverted bits", Stream(std::string("\xF0\x0F", 2), "/Type /XObject /Subtype /Image /Width 8 /Height 2 /ColorSpace /DeviceGray "
                                                         "/BitsPerComponent 1 /Decode [1 0]"),
       "", 0, 3, 0, 1, {0x0F, 0xF0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> objects = {c.image};
    if (!c.extra.empty()) objects.push_back(c.extra);
    ImportedPage page("handout-add-" + std::to_string(&c - cases), objects);
    ASSERT_EQ(pdfCreateImageA(page.out.pdf, nullptr, 0), 1);
    const std::vector<Seen> seen = HandOut(page.out.pdf, c.flags, c.compression, c.addFlags);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].added, 1) << page.out.Last();
    ASSERT_EQ(pdfCloseImage(page.out.pdf), 1);
    uint32_t size = 0;
    const uint8_t* tif = pdfGetImageBuffer(page.out.pdf, &size);
    ASSERT_NE(tif, nullptr);
    uint16_t bits = 0;
    const Bytes read = TiffPixels(tif, size, &bits);
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(bits, c.bits);
    if (!c.pixels.empty()) {
      EXPECT_EQ(read, c.pixels);
    }
    pdfFreeImageBuffer(page.out.pdf);
  }
}

TEST(ImageHandOut, UnfilteredImportedImageIsWrittenDeflated) {
  std::string rows;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) rows += static_cast<char>((x + y) % 2 ? 0 : 255);
  ImportedPage page("handout-bare", {Stream(rows, "/Type /XObject /Subtype /Image /Width 20 /Height 20 /ColorSpace /DeviceGray "
                                                  "/BitsPerComponent 8")});
  ASSERT_EQ(pdfEndPage(page.out.pdf), 1);
  ASSERT_EQ(pdfCloseFile(page.out.pdf), 1) << page.out.Last();
  const std::string written = ReadWholeFile(page.out.path);
  EXPECT_NE(written.find("/Filter/FlateDecode"), std::string::npos);
  const ToolResult check = QpdfCheck(page.out.path);
  EXPECT_EQ(check.status, 0) << check.output;
  const Pixels before = RenderPage(page.source, 1, 72, false);
  const Pixels after = RenderPage(page.out.path, 1, 72, false);
  ASSERT_EQ(before.rgb.size(), after.rgb.size());
  EXPECT_EQ(before.rgb, after.rgb);
}

}  // namespace
}  // namespace zizi_test

namespace zizi_test {
namespace {

// Each format's own tool reads what pdfAddImage wrote from a handed-out
// palette image, 1-bit image and RGB image.
TEST(ImageHandOut, WrittenFilesReadByTheirTools) {
  const struct {
    int32_t format;
    const char* extension;
    std::vector<std::string> tool;
  } formats[] = {{0, ".tif", {"tiffinfo", "-D"}}, {1, ".jpg", {"djpeg", "-outfile", "/dev/null"}}, {2, ".png", {"pngcheck"}}};
  const std::vector<std::vector<std::string>> images = {
      {Stream(std::string("\0\1\1\0", 4), "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace 6 0 R /BitsPerComponent 8"),
       "[/Indexed /DeviceRGB 1 <FF00000000FF>]"},
      {Stream(std::string("\xF0\x0F", 2), "/Type /XObject /Subtype /Image /Width 8 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0]")},
      {Stream(std::string("\x0A\x14\x1E\x28\x32\x3C", 6), "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8")}};
  for (const auto& f : formats) {
    if (!HaveTool(f.tool[0].c_str())) continue;
    for (size_t i = 0; i < images.size(); ++i) {
      SCOPED_TRACE(f.tool[0] + " image " + std::to_string(i));
      ImportedPage page("handout-tool-" + std::to_string(f.format) + "-" + std::to_string(i), images[i]);
      const std::filesystem::path file = ScratchDir() / ("handout-" + std::to_string(f.format) + "-" + std::to_string(i) + f.extension);
      ASSERT_EQ(pdfCreateImageA(page.out.pdf, file.c_str(), f.format), 1) << page.out.Last();
      const std::vector<Seen> seen = HandOut(page.out.pdf, 0, 0);
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].added, 1) << page.out.Last();
      ASSERT_EQ(pdfCloseImage(page.out.pdf), 1) << page.out.Last();
      std::vector<std::string> argv = f.tool;
      argv.push_back(file.string());
      const ToolResult r = RunTool(argv);
      EXPECT_EQ(r.status, 0) << r.output;
    }
  }
}

}  // namespace
}  // namespace zizi_test

namespace zizi_test {
namespace {

// The colour a handed-out record gives pixel (x, y), as RGB.
std::vector<int> RecordColour(const Seen& s, int x, int y) {
  const uint8_t* row = s.data.data() + static_cast<size_t>(y) * s.rowBytes;
  if (s.bits == 1 && s.palette.empty()) {
    const bool set = (row[x / 8] >> (7 - x % 8)) & 1;
    const int v = set != (s.minIsWhite != 0) ? 255 : 0;
    return {v, v, v};
  }
  if (!s.palette.empty()) {
    const uint8_t* e = s.palette.data() + row[x] * 3;
    return {e[0], e[1], e[2]};
  }
  return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
}

// The records' pixels against the source page drawn by pdftoppm: the image
// fills 80 x 40 points at (10, 10) of a 200 x 100 page.
TEST(ImageHandOut, HandedPixelsMatchThePageDrawn) {
  const std::vector<std::vector<std::string>> images = {
      {Stream(std::string("\xF0\x0F", 2), "/Type /XObject /Subtype /Image /Width 8 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0]")},
      {Stream(Bin(Deflated({0, 1, 1, 0})), "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace 6 0 R /BitsPerComponent 8 /Filter /FlateDecode"),
       "[/Indexed /DeviceRGB 1 <FF00000000FF>]"},
      {Stream(std::string("\x0A\x14\x1E\xC8\x96\x64", 6), "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8")}};
  for (size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE("image " + std::to_string(i));
    ImportedPage page("handout-drawn-" + std::to_string(i), images[i]);
    const std::vector<Seen> seen = HandOut(page.out.pdf, 0);
    ASSERT_EQ(seen.size(), 1u);
    const Seen& s = seen[0];
    ASSERT_EQ(s.filter, 0);
    const Pixels drawn = RenderPage(page.source, 1, 72, false);
    ASSERT_EQ(drawn.width, 200);
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        const int px = 10 + (80 * x + 40) / s.width, py = 50 + (40 * y + 20) / s.height;
        const uint8_t* d = drawn.At(px, py);
        const std::vector<int> want = RecordColour(s, x, y);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(d[c], want[static_cast<size_t>(c)], 2) << x << "," << y;
      }
  }
}

}  // namespace
}  // namespace zizi_test
