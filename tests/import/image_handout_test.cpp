// Images handed out by pdfParseContent: the pixels a reader draws (or the
// data with the filter it still needs named), the palette, the masks, the
// conversions the flags ask for, and what pdfAddImage writes from them.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "document/pdf.h"
#include "foundation/stream.h"
#include "images/ccitt_encoder.h"
#include "images/image_errors.h"
#include "images/jpeg_writer.h"
#include "images/pdf_image.h"
#include "images/pixel_buffer.h"
#include "images/tiff_reader.h"
#include "images/tiff_writer.h"
#include "import/content_image_info.h"
#include "import/import_output.h"
#include "kestrova.h"
#include "output/color_space.h"
#include "support/claim_images.h"
#include "support/filler_streams.h"
#include "support/square_jp2.h"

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

// What a record describes, copied out.
Seen Record(const TPDFImage* im) {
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
  return s;
}

std::vector<Seen> HandOut(PPDF pdf, int32_t flags, int32_t compression = -1, int32_t addFlags = 0) {
  TPDFParseInterface t{};
  t.DrawImage = [](void* d, TPDFImage* im) {
    auto* w = static_cast<Walk*>(d);
    Seen s = Record(im);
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
      : ImportedPage(name, "/XObject << /Im 5 0 R >> " + extraResources, "q 80 0 0 40 10 10 cm /Im Do Q", objects) {}
  ImportedPage(const std::string& name, const std::string& resources, const std::string& content,
               const std::vector<std::string>& objects)
      : out(name + ".pdf") {
    source = WriteScratchFile(name + "-source.pdf", OnePage(resources, content, objects));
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
      // The record has no field for the fax data's BlackIs1: decoded.
      {"group 4 asked encoded", fax, 3, 0x80, 0, 1, 2, {0xF0, 0x0F}},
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

namespace zizi_test {
namespace {

void PutBE32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

// A PNG file of colour type 0 (gray), 2 (RGB) or 3 (palette) and `depth`
// bits from unpadded rows.
Bytes Png(uint32_t w, uint32_t h, uint8_t type, uint8_t depth, const Bytes& rows, const Bytes& palette = {}) {
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  auto chunk = [&png](const char* name, const Bytes& data) {
    PutBE32(png, static_cast<uint32_t>(data.size()));
    Bytes body(name, name + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    PutBE32(png, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
  };
  Bytes header;
  PutBE32(header, w);
  PutBE32(header, h);
  header.insert(header.end(), {depth, type, 0, 0, 0});
  chunk("IHDR", header);
  if (!palette.empty()) chunk("PLTE", palette);
  const size_t rowBytes = rows.size() / h;
  Bytes raw;
  for (uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rows.begin() + static_cast<std::ptrdiff_t>(y * rowBytes),
               rows.begin() + static_cast<std::ptrdiff_t>((y + 1) * rowBytes));
  }
  chunk("IDAT", Deflated(raw));
  chunk("IEND", {});
  return png;
}

// A JPEG file of RGB rows.
Bytes JpegOf(uint32_t w, uint32_t h, const Bytes& rgb) {
  ZADADU::CStream out(128);
  ZADADU::CJPEGWriter writer(out);
  uint32_t size = static_cast<uint32_t>(rgb.size());
  auto* block = static_cast<uint8_t*>(std::malloc(size));
  std::memcpy(block, rgb.data(), size);
  ZADADU::CPixelBuffer px;
  uint8_t* palette = nullptr;
  EXPECT_EQ(px.Attach(block, size, false, w, h, static_cast<int32_t>(w * 3), 24, false, false, false, palette, 0, true), 0);
  EXPECT_EQ(writer.Write(px, 1, 0, 90), 0);
  writer.Close();
  return Bytes(out.GetPointerAt(0), out.GetPointerAt(0) + out.GetBufferSize());
}

// A pixel of kind 0 RGB, 1 CMYK or 2 gray.
struct Px {
  int kind = 2;
  std::array<int, 4> v{};
};

// The pixel as another kind by the plain formulas (full black generation;
// CMYK to RGB as the product of the inks' lights); to gray only from gray.
Px AsKind(const Px& p, int kind) {
  if (p.kind == kind) return p;
  Px out{kind, {}};
  std::array<int, 3> rgb{p.v[0], p.v[0], p.v[0]};
  if (p.kind == 1)
    for (size_t c = 0; c < 3; ++c) rgb[c] = (255 - p.v[c]) * (255 - p.v[3]) / 255;
  else if (p.kind == 0)
    rgb = {p.v[0], p.v[1], p.v[2]};
  if (kind == 0) {
    out.v = {rgb[0], rgb[1], rgb[2], 0};
  } else if (p.kind == 2) {
    out.v = {0, 0, 0, 255 - p.v[0]};
  } else {
    // The inks that give the same RGB back: each scaled to what the black
    // leaves.
    const int most = std::max({rgb[0], rgb[1], rgb[2]});
    const auto ink = [most](int v) { return most == 0 ? 0 : 255 - (255 * v + most / 2) / most; };
    out.v = {ink(rgb[0]), ink(rgb[1]), ink(rgb[2]), 255 - most};
  }
  return out;
}

// Every pixel of a handed-out record.
std::vector<Px> RecordPixels(const Seen& s) {
  std::vector<Px> out;
  const size_t n = s.kind == 1 ? 4 : s.kind == 0 ? 3 : 1;
  auto take = [&out](int kind, const uint8_t* p, size_t count) {
    Px px{kind, {}};
    for (size_t c = 0; c < count; ++c) px.v[c] = p[c];
    out.push_back(px);
  };
  for (int y = 0; y < s.height; ++y) {
    const uint8_t* row = s.data.data() + static_cast<size_t>(y) * s.rowBytes;
    for (int x = 0; x < s.width; ++x) {
      if (!s.palette.empty()) {
        take(s.kind, s.palette.data() + row[x] * n, n);
      } else if (s.bits == 1) {
        const int v = ((row[x / 8] >> (7 - x % 8)) & 1) != (s.minIsWhite != 0) ? 255 : 0;
        out.push_back(Px{2, {v}});
      } else {
        take(s.bits == 24 ? 0 : s.bits == 32 ? 1 : 2, row + x * s.bits / 8, static_cast<size_t>(s.bits / 8));
      }
    }
  }
  return out;
}

// The pixels of a TIFF file pdfimages wrote.
std::vector<Px> ReferencePixels(const std::filesystem::path& tif, int& width, int& height) {
  const std::string bytes = ReadWholeFile(tif);
  ZADADU::CStream in(128);
  in.SetBuffer(reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data())), static_cast<uint32_t>(bytes.size()));
  ZADADU::CTIFFReader reader;
  if (reader.ReadImage(in, 1) != 0) return {};
  width = static_cast<int>(reader.GetWidth());
  height = static_cast<int>(reader.GetHeight());
  const uint32_t bits = reader.GetBitsPerPixel();
  const int32_t stride = reader.GetBytesPerRow();
  uint8_t* p = nullptr;
  uint32_t n = 0;
  reader.TakePixels(p, n);
  std::vector<Px> out;
  for (int y = 0; y < height && stride > 0 && static_cast<uint64_t>(stride) * (y + 1) <= n; ++y) {
    const uint8_t* row = p + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      Px px;
      if (bits == 1) {
        px.v[0] = (row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;  // set is white once read
      } else if (bits == 8 || bits == 24 || bits == 32) {
        px.kind = bits == 24 ? 0 : bits == 32 ? 1 : 2;
        for (uint32_t c = 0; c < bits / 8; ++c) px.v[c] = row[x * bits / 8 + c];
      }
      out.push_back(px);
    }
  }
  std::free(p);
  return out;
}

// The one file pdfimages wrote with this prefix.
std::filesystem::path Extracted(const std::filesystem::path& prefix) {
  for (const auto& e : std::filesystem::directory_iterator(prefix.parent_path()))
    if (e.path().filename().string().rfind(prefix.filename().string() + "-000.", 0) == 0 && e.path().extension() != ".params")
      return e.path();
  return {};
}

// Each kind of inserted image handed out under each flag against what
// pdfimages extracts from the written file: the filter named and its bytes
// for data left encoded, the pixels of decoded data (conversions within a
// step of the plain formulas), and each decoded record written back by
// pdfAddImage as a file its format's tool reads.
TEST(ImageHandOut, RecordsMatchWhatPdfimagesExtracts) {
  // Each tool run forks the test: they are run a few at a time.
  if (RunTool({"sh", "-c", "for t in qpdf pdfimages tiffinfo djpeg pngcheck; do command -v $t >/dev/null || exit 1; done"})
          .status != 0)
    GTEST_SKIP() << "qpdf, poppler-utils, libtiff-tools, libjpeg-turbo-progs and pngcheck are needed";
  // Quadrants of 16 x 16: black, white, mid gray and a red.
  constexpr uint32_t kSide = 32;
  const std::array<int, 3> colours[4] = {{0, 0, 0}, {255, 255, 255}, {128, 128, 128}, {200, 40, 40}};
  Bytes rgb, indexes, bits((kSide + 7) / 8 * kSide, 0);
  for (uint32_t y = 0; y < kSide; ++y)
    for (uint32_t x = 0; x < kSide; ++x) {
      const uint32_t q = (y / 16) * 2 + x / 16;
      for (int c : colours[q]) rgb.push_back(static_cast<uint8_t>(c));
      indexes.push_back(static_cast<uint8_t>(q));
      if (q == 1 || (q == 2 && (x + y) % 2)) bits[y * 4 + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  Bytes lookup;
  for (const auto& c : colours)
    for (int v : c) lookup.push_back(static_cast<uint8_t>(v));
  const Bytes rgbPng = Png(kSide, kSide, 2, 8, rgb);
  const struct {
    const char* name;
    Bytes file;
    int32_t filter;     // the document's compression filter
    int32_t fill;       // the fill colour space the image is inserted under
    int32_t masks;      // UseTransparency (1-bit images become stencils)
    int32_t stored;     // the filter named when the data stays encoded
    const char* enc;    // pdfimages' name of it
    const char* color;  // pdfimages' colour of the image
    int32_t bits;       // bits per pixel decoded
  } kinds[] = {
      {"jpeg", JpegOf(kSide, kSide, rgb), 0, 0, 1, 4, "jpeg", "rgb", 24},
      {"jpx", rgbPng, 7, 0, 1, 7, "jpx", "rgb", 24},
      {"ccitt", Png(kSide, kSide, 0, 1, bits), 3, 0, 0, 3, "ccitt", "gray", 1},
      {"palette", Png(kSide, kSide, 3, 8, indexes, lookup), 0, 0, 1, 5, "image", "index", 8},
      {"rgb", rgbPng, 0, 0, 1, 5, "image", "rgb", 24},
      {"cmyk", rgbPng, 0, 1, 1, 5, "image", "cmyk", 32},
  };
  const int32_t flagList[] = {0, 0x02, 0x08, 0x10, 0x20, 0x40, 0x80};
  const char* extensions[] = {".tif", ".jpg", ".png"};
  std::vector<std::string> written[3];
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.name);
    const std::string stem = std::string("handout-table-") + k.name;
    ImportOutput out(stem + ".pdf");
    ASSERT_EQ(pdfSetCompressionFilter(out.pdf, k.filter), 1);
    ASSERT_EQ(pdfSetUseTransparency(out.pdf, k.masks), 1);
    ASSERT_EQ(pdfAppend(out.pdf), 1);
    if (k.fill != 0) {
      ASSERT_EQ(pdfSetFillColorSpace(out.pdf, k.fill), 1);
    }
    ASSERT_GE(pdfInsertImageFromBuffer(out.pdf, 10, 10, 64, 64, k.file.data(), static_cast<uint32_t>(k.file.size()), 1), 0)
        << out.Last();
    struct Handed {
      int32_t flags;
      Seen record;
      std::filesystem::path written;
      int32_t format;
    };
    std::vector<Handed> handed;
    const bool jpegLike = k.stored == 4 || k.stored == 7;
    for (size_t i = 0; i < std::size(flagList); ++i) {
      // JPEG data is converted once decoded; left encoded, flag 0 shows it.
      const int32_t flags = flagList[i] | (jpegLike && (flagList[i] & 0x78) ? 0x02 : 0);
      // Image files cannot be JPEG 2000: its records go to TIFF and PNG.
      const int32_t format = std::string(k.name) == "jpx" ? static_cast<int32_t>(i % 2) * 2 : static_cast<int32_t>(i % 3);
      ASSERT_EQ(pdfCreateImageA(out.pdf, nullptr, format), 1);
      const std::vector<Seen> seen = HandOut(out.pdf, flags, 0);
      ASSERT_EQ(seen.size(), 1u);
      Handed h{flags, seen[0], {}, format};
      if (h.record.added == 1) {
        ASSERT_EQ(pdfCloseImage(out.pdf), 1) << out.Last();
        uint32_t size = 0;
        const uint8_t* file = pdfGetImageBuffer(out.pdf, &size);
        ASSERT_NE(file, nullptr);
        h.written = WriteScratchFile(stem + "-" + std::to_string(i) + extensions[format],
                                     std::string(reinterpret_cast<const char*>(file), size));
      }
      pdfFreeImageBuffer(out.pdf);
      handed.push_back(std::move(h));
    }
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    // pdfimages -list: "page num type width height color comp bpc enc ...".
    const std::filesystem::path native = ScratchDir() / (stem + "-all"), decoded = ScratchDir() / (stem + "-tif");
    const ToolResult list = RunTool({"sh", "-c",
                                     "qpdf --check \"$1\" >/dev/null 2>&1 || echo qpdf check: $?; pdfimages -list \"$1\" && "
                                     "pdfimages -all \"$1\" \"$2\" && pdfimages -tiff \"$1\" \"$3\"",
                                     "sh", out.path.string(), native.string(), decoded.string()});
    ASSERT_EQ(list.status, 0) << list.output;
    EXPECT_EQ(list.output.find("qpdf check"), std::string::npos) << list.output;
    std::istringstream lines(list.output);
    std::string line, page, num, type, width, height, color, comp, bpc, enc;
    while (std::getline(lines, line) && page != "1") {
      std::istringstream fields(line);
      fields >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc;
    }
    ASSERT_EQ(page, "1") << list.output;
    EXPECT_EQ(enc, k.enc);
    EXPECT_EQ(color, k.color);
    const std::string nativeBytes = ReadWholeFile(Extracted(native));
    int refWidth = 0, refHeight = 0;
    const std::vector<Px> reference = ReferencePixels(Extracted(decoded), refWidth, refHeight);
    ASSERT_EQ(reference.size(), size_t{kSide} * kSide);

    for (const Handed& h : handed) {
      SCOPED_TRACE("flags " + std::to_string(h.flags));
      const Seen& s = h.record;
      // Fax data with BlackIs1 goes out decoded even when asked encoded.
      if (((h.flags & 0x80) && k.stored != 3) || (jpegLike && !(h.flags & 0x02))) {
        // Left encoded: named by the filter pdfimages names; pdfAddImage refuses it.
        EXPECT_EQ(s.filter, k.stored);
        EXPECT_EQ(s.added, 0);
        if (k.stored == 5) {
          ASSERT_FALSE(s.data.empty());
          EXPECT_EQ(s.data[0] & 0x0F, 8);  // a zlib stream
          std::vector<uint8_t> inflated(size_t{kSide} * kSide * 8);
          uLongf length = static_cast<uLongf>(inflated.size());
          EXPECT_EQ(uncompress(inflated.data(), &length, s.data.data(), static_cast<uLong>(s.data.size())), Z_OK);
        } else {
          EXPECT_TRUE(Bin(s.data) == nativeBytes) << Extracted(native);
        }
        continue;
      }
      ASSERT_EQ(s.filter, 0);
      ASSERT_EQ(s.width, refWidth);
      ASSERT_EQ(s.height, refHeight);
      const bool dither = (h.flags & 0x08) != 0, gray = !dither && (h.flags & 0x10);
      const int32_t bitsWanted = dither ? 1 : gray ? 8 : h.flags & 0x20 ? 24 : h.flags & 0x40 ? 32 : k.bits;
      EXPECT_EQ(s.bits, bitsWanted);
      const bool keepsPalette = std::string(k.color) == "index" && (h.flags & 0x78) == 0;
      EXPECT_EQ(s.kind, bitsWanted == 24 || keepsPalette ? 0 : bitsWanted == 32 ? 1 : 2);
      EXPECT_EQ(s.colors, keepsPalette ? 4 : 0);
      const std::vector<Px> got = RecordPixels(s);
      ASSERT_EQ(got.size(), reference.size());
      int white = 0, refLight = 0, wrong = 0;
      for (size_t i = 0; i < got.size() && wrong < 5; ++i) {
        const Px& g = got[i];
        const Px r = AsKind(reference[i], g.kind == 2 ? 0 : g.kind);
        const int lo = std::min({r.v[0], r.v[1], r.v[2]}), hi = std::max({r.v[0], r.v[1], r.v[2]});
        bool ok = true;
        if (dither) {
          ok = (hi > 8 || g.v[0] == 0) && (lo < 247 || g.v[0] == 255);
          white += g.v[0] == 255;
          refLight += (r.v[0] + r.v[1] + r.v[2]) / 3;
        } else if (g.kind == 2) {
          // Gray of a colour lies between its components.
          ok = g.v[0] >= lo - 2 && g.v[0] <= hi + 2;
        } else {
          for (size_t c = 0; c < 4; ++c) ok = ok && std::abs(g.v[c] - r.v[c]) <= 2;
        }
        if (!ok) {
          ++wrong;
          ADD_FAILURE() << "pixel " << i % kSide << "," << i / kSide << " of kind " << g.kind << ": " << g.v[0] << " "
                        << g.v[1] << " " << g.v[2] << " " << g.v[3] << " against " << r.v[0] << " " << r.v[1] << " "
                        << r.v[2] << " " << r.v[3];
        }
      }
      if (dither) {
        EXPECT_NEAR(white * 255.0 / got.size(), refLight * 1.0 / got.size(), 255 * 0.08);
      }
      ASSERT_EQ(s.added, 1);
      written[h.format].push_back(h.written.string());
    }
  }
  // Written back: each format's own tool reads the files.
  const char* tools[] = {"tiffinfo -D", "djpeg -outfile /dev/null", "pngcheck"};
  std::string script;
  std::vector<std::string> argv = {"sh", "-c", "", "sh"};
  for (int32_t format = 0; format < 3; ++format) {
    EXPECT_FALSE(written[format].empty()) << tools[format];
    for (const std::string& file : written[format]) {
      argv.push_back(file);
      script += std::string(tools[format]) + " \"${" + std::to_string(argv.size() - 4) + "}\" || exit 1; ";
    }
  }
  argv[2] = script;
  const ToolResult read = RunTool(argv);
  EXPECT_EQ(read.status, 0) << read.output;
  EXPECT_EQ(read.output.find("rror"), std::string::npos) << read.output;
}

}  // namespace
}  // namespace zizi_test

namespace zizi_test {
namespace {

// Commands run by one shell (each run forks the test); their outputs.
std::vector<std::string> RunEach(const std::vector<std::vector<std::string>>& commands) {
  std::vector<std::string> argv = {"sh", "-c", "", "sh"};
  std::string script;
  for (const auto& command : commands) {
    script += "echo '@@'; ";
    for (const std::string& word : command) {
      argv.push_back(word);
      script += "\"${" + std::to_string(argv.size() - 4) + "}\" ";
    }
    script += "2>&1; echo \"status $?\"; ";
  }
  argv[2] = script;
  const ToolResult r = RunTool(argv);
  std::vector<std::string> outputs;
  for (size_t at = r.output.find("@@\n"); at != std::string::npos;) {
    const size_t next = r.output.find("@@\n", at + 3);
    outputs.push_back(r.output.substr(at + 3, next == std::string::npos ? std::string::npos : next - at - 3));
    at = next;
  }
  return outputs;
}

// pdfAddImage's conversions and compressions as tiffinfo and pngcheck read
// the files: a record converted to gray or CMYK is written so (CMYK as RGB
// in PNG), compression 6 dithers an 8-bit page to 1 bit (fax data with flag
// 0x2), 1-bit records take Group 3 and 4, and code 1 of a 1-bit record is
// Group 4; bilevel codes of deeper pixels give LZW in TIFF.
TEST(ImageHandOut, AddImageConvertsAndCompressesAsAsked) {
  const std::string gray = Stream(std::string("\x00\x40\x80\xFF\xFF\x80\x40\x00", 8),
                                  "/Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8");
  const std::string rgb = Stream(std::string("\x0A\x14\x1E\xC8\x96\x64", 6),
                                 "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8");
  const std::string bits = Stream(std::string("\xF0\x0F", 2),
                                  "/Type /XObject /Subtype /Image /Width 8 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1");
  const struct {
    const char* name;
    std::string image;
    int32_t handOut, format, compression, addFlags;
    std::vector<std::string> shown;  // what the tool prints
  } cases[] = {
      {"rgb to gray", rgb, 0x10, 0, 0, 0, {"Bits/Sample: 8", "Samples/Pixel: 1", "min-is-black"}},
      {"rgb to cmyk", rgb, 0x40, 0, 0, 0, {"Bits/Sample: 8", "Samples/Pixel: 4", "separated"}},
      {"cmyk as rgb in png", rgb, 0x40, 2, 0, 0, {"24-bit RGB"}},
      {"gray dithered to fax", gray, 0, 0, 6, 2, {"Bits/Sample: 1", "CCITT Group 4"}},
      {"gray dithered, deflated", gray, 0, 0, 6, 0, {"Bits/Sample: 1", "Deflate"}},
      {"gray dithered in png", gray, 0, 2, 6, 0, {"1-bit grayscale"}},
      {"bits in group 3", bits, 0, 0, 2, 0, {"Bits/Sample: 1", "CCITT Group 3"}},
      {"bits in group 4", bits, 0, 0, 3, 0, {"Bits/Sample: 1", "CCITT Group 4"}},
      {"bits with jpeg code", bits, 0, 0, 1, 0, {"Bits/Sample: 1", "CCITT Group 4"}},
      {"gray with a fax code", gray, 0, 0, 3, 0, {"Bits/Sample: 8", "LZW"}},
  };
  std::vector<std::vector<std::string>> commands;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stem = "handout-asked-" + std::to_string(&c - cases);
    ImportedPage page(stem, {c.image});
    const std::filesystem::path file = ScratchDir() / (stem + (c.format == 0 ? ".tif" : ".png"));
    ASSERT_EQ(pdfCreateImageA(page.out.pdf, file.c_str(), c.format), 1);
    const std::vector<Seen> seen = HandOut(page.out.pdf, c.handOut, c.compression, c.addFlags);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].added, 1) << page.out.Last();
    ASSERT_EQ(pdfCloseImage(page.out.pdf), 1) << page.out.Last();
    commands.push_back(c.format == 0 ? std::vector<std::string>{"tiffinfo", "-D", file.string()}
                                     : std::vector<std::string>{"pngcheck", "-v", file.string()});
  }
  const std::vector<std::string> outputs = RunEach(commands);
  ASSERT_EQ(outputs.size(), std::size(cases));
  for (size_t i = 0; i < outputs.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_NE(outputs[i].find("status 0"), std::string::npos) << outputs[i];
    for (const std::string& s : cases[i].shown) EXPECT_NE(outputs[i].find(s), std::string::npos) << s << "\n" << outputs[i];
  }
}

// Palette entries beside a colour space are only an Indexed space's: with
// any other the hand-out fails with 105 instead of reading indexes as colours.
TEST(ImageHandOut, PaletteBesideAnotherSpaceIsRefused) {
  using namespace ZADADU;
  CPDF document;
  CPDFImage image(document, true);
  // 2 x 2 indexes (rows of 4 bytes), then the entries as B G R 0.
  uint8_t rows[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0};
  ASSERT_EQ(image.LoadPixels(rows, 8, 2, 2, 2, -1, -1, 72, 0), 0);
  CLabColorSpace lab;
  TPDFImage info{};
  ImageHandOut out;
  ASSERT_EQ(GetImageInfo(document, &image, 0, info, out), 0);
  EXPECT_EQ(info.ColorCount, 2);
  image.colorSpaceObject = &lab;
  EXPECT_EQ(GetImageInfo(document, &image, 0, info, out), MakeError(kErrFatal, 105));
  image.colorSpaceObject = nullptr;
}


// Group 4 data of a w x h bitmap whose set bits are those `set` names.
template <class SetFn>
std::string Group4(uint32_t w, uint32_t h, SetFn set) {
  using namespace ZADADU;
  const uint32_t rowBytes = (w + 7) / 8;
  uint32_t size = rowBytes * h;
  auto* block = static_cast<uint8_t*>(std::calloc(size, 1));
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      if (set(x, y)) block[y * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  CPixelBuffer px;
  uint8_t* palette = nullptr;
  EXPECT_EQ(px.Attach(block, size, false, w, h, static_cast<int32_t>(rowBytes), 1, false, false, false, palette, 0, true),
            0);
  CStream out(128);
  EXPECT_EQ(CFaxWriter(out).Write(px, 3, 0, 0), 0);
  EXPECT_GT(out.GetBufferSize(), 8u);
  return std::string(reinterpret_cast<const char*>(out.GetPointerAt(8)), out.GetBufferSize() - 8);
}

std::string ImageDict(uint32_t w, uint32_t h, const std::string& rest) {
  return "/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h) + " " + rest;
}

// Asked to stay encoded, data goes out with its palette, and data whose
// filter needs a parameter the record has no field for (a predictor,
// BlackIs1) goes out decoded: the same pixels pdfimages extracts.
TEST(ImageHandOut, EncodedDataCarriesItsPaletteOrIsDecoded) {
  if (!HaveTool("pdfimages")) GTEST_SKIP() << "pdfimages is needed";
  // Predicted RGB rows (PNG Sub) of 8 x 4, and a Group 4 bitmap of 32 x 16.
  Bytes rgb, predicted;
  for (uint32_t y = 0; y < 4; ++y) {
    predicted.push_back(1);
    for (uint32_t x = 0; x < 8; ++x)
      for (uint32_t c = 0; c < 3; ++c) {
        rgb.push_back(static_cast<uint8_t>(x * 30 + y * 20 + c * 70));
        const uint8_t left = x > 0 ? rgb[rgb.size() - 4] : 0;
        predicted.push_back(static_cast<uint8_t>(rgb.back() - left));
      }
  }
  const std::string fax = Group4(32, 16, [](uint32_t x, uint32_t y) { return x >= 8 && x < 20 && y >= 4 && y < 12; });
  const std::string lookup = std::string("\xFF\x00\x00\x00\x00\xFF\x20\x40\x60", 9);
  const struct {
    const char* name;
    std::string image;
    std::string extra;  // object 6
    int32_t filter;     // handed out
    Bytes palette;
  } cases[] = {
      {"indexed", Stream(Bin(Deflated({0, 1, 2, 1})), ImageDict(2, 2, "/ColorSpace 6 0 R /BitsPerComponent 8 /Filter /FlateDecode")),
       "[/Indexed /DeviceRGB 2 <" + std::string("FF00000000FF204060") + ">]", 5, Bytes(lookup.begin(), lookup.end())},
      {"predicted flate", Stream(Bin(Deflated(predicted)),
                                 ImageDict(8, 4, "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode "
                                                 "/DecodeParms << /Predictor 15 /Colors 3 /Columns 8 >>")),
       "", 0, {}},
      {"blackis1 fax", Stream(fax, ImageDict(32, 16, "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode "
                                                     "/DecodeParms << /K -1 /Columns 32 /BlackIs1 true >>")),
       "", 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> objects{c.image};
    if (!c.extra.empty()) objects.push_back(c.extra);
    ImportedPage page(std::string("handout-encoded-") + std::to_string(&c - cases), objects);
    const std::vector<Seen> seen = HandOut(page.out.pdf, 0x80);
    ASSERT_EQ(seen.size(), 1u) << page.out.Last();
    const Seen& s = seen[0];
    EXPECT_EQ(s.filter, c.filter);
    EXPECT_EQ(s.palette, c.palette);
    EXPECT_EQ(s.colors, c.palette.empty() ? 0 : 3);
    if (c.filter != 0) continue;
    const std::filesystem::path prefix = ScratchDir() / (std::string("handout-encoded-ref-") + std::to_string(&c - cases));
    ASSERT_EQ(RunTool({"pdfimages", "-tiff", page.source.string(), prefix.string()}).status, 0);
    int width = 0, height = 0;
    const std::vector<Px> reference = ReferencePixels(Extracted(prefix), width, height);
    ASSERT_EQ(width, s.width);
    ASSERT_EQ(height, s.height);
    const std::vector<Px> got = RecordPixels(s);
    ASSERT_EQ(got.size(), reference.size());
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i].kind, reference[i].kind) << i;
      ASSERT_EQ(got[i].v, reference[i].v) << i;
    }
  }
  // An engine image of a palette PNG keeps its palette beside its Flate data.
  ImportOutput out("handout-encoded-png.pdf");
  ASSERT_EQ(pdfAppend(out.pdf), 1);
  const Bytes png = Png(2, 2, 3, 8, {0, 1, 2, 1}, Bytes(lookup.begin(), lookup.end()));
  ASSERT_GE(pdfInsertImageFromBuffer(out.pdf, 10, 10, 80, 40, png.data(), static_cast<uint32_t>(png.size()), 1), 0)
      << out.Last();
  const std::vector<Seen> seen = HandOut(out.pdf, 0x80);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].filter, 5);
  EXPECT_EQ(seen[0].colors, 3);
  EXPECT_EQ(seen[0].palette, Bytes(lookup.begin(), lookup.end()));
}

// Depths PDF does not allow and sizes past the pixel cap are refused by
// the hand-out (with the image error, before anything is allocated for
// the samples), and measured as their whole rectangle.
TEST(ImageHandOut, OddDepthsAndHugeClaimsAreRefused) {
  const struct {
    const char* name;
    std::string content;
    std::vector<std::string> objects;
  } cases[] = {
      // Samples 63 0 63 0, 127 0 127 0 and 511 0 511 0.
      {"bpc 6", "q 4 0 0 1 0 0 cm BI /W 4 /H 1 /BPC 6 /CS /G ID " + std::string("\xFC\x0F\xC0", 3) + " EI Q", {}},
      {"bpc 7", "q 4 0 0 1 0 0 cm BI /W 4 /H 1 /BPC 7 /CS /G ID " + std::string("\xFE\x03\xF8\x00", 4) + " EI Q", {}},
      {"bpc 9", "q 4 0 0 1 0 0 cm BI /W 4 /H 1 /BPC 9 /CS /G ID " + std::string("\xFF\x80\x3F\xE0\x00", 5) + " EI Q", {}},
      // 200 KB of all-white Group 4 rows claiming 60000 x 60000.
      {"ccitt 60000", "q 80 0 0 40 10 10 cm /Im Do Q",
       {Stream(std::string(200000, '\xFF'), ImageDict(60000, 60000, "/ColorSpace /DeviceGray /BitsPerComponent 1 "
                                                              "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 60000 >>"))}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path source = WriteScratchFile(std::string("handout-refused-") + std::to_string(&c - cases) + ".pdf",
                                                          OnePage("/XObject << /Im 5 0 R >>", c.content, c.objects));
    ImportOutput out(std::string("handout-refused-out-") + std::to_string(&c - cases) + ".pdf");
    ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
    pdfSetImportFlags(out.pdf, pdfGetImportFlags(out.pdf) | static_cast<int32_t>(0x80000000u));
    ASSERT_EQ(pdfAppend(out.pdf), 1);
    ASSERT_GE(pdfImportPageEx(out.pdf, 1, 1.0, 1.0), 0) << out.Last();
    for (int32_t flags : {0, 0x10, 0x80}) {
      TPDFParseInterface t{};
      int calls = 0;
      t.DrawImage = [](void* d, TPDFImage*) {
        ++*static_cast<int*>(d);
        return 0;
      };
      out.reports.clear();
      EXPECT_EQ(pdfParseContent(out.pdf, &calls, &t, flags), 0) << flags;
      EXPECT_EQ(calls, 0);
      EXPECT_EQ(out.Last(), "ParseContent: Error reading image!") << flags;
    }
    TPDFRect box{};
    EXPECT_EQ(pdfComputeBBox(out.pdf, &box, 14), 1) << out.Last();
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  }
}

Bytes PilJpeg(const std::string& mode, int w, int h, int x0, int y0, int x1, int y1);

// pdfComputeBBox with flags 14 on the imported page against the ink that
// pdftoppm draws from its source (a 200 x 100 page at 288 dpi, four pixels
// a point), within 1 pt; nothing where it draws nothing.
void ExpectInkAsDrawn(ImportedPage& page) {
  const Pixels drawn = RenderPage(page.source, 1, 288, false);
  ASSERT_EQ(drawn.width, 800);
  int left = 800, right = -1, top = 400, bottom = -1;
  for (int y = 0; y < drawn.height; ++y)
    for (int x = 0; x < drawn.width; ++x) {
      const uint8_t* p = drawn.At(x, y);
      if (p[0] == 255 && p[1] == 255 && p[2] == 255) continue;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  TPDFRect r{};
  const int32_t found = pdfComputeBBox(page.out.pdf, &r, 14);
  if (right < 0) {
    EXPECT_EQ(found, 0) << r.Left << " " << r.Bottom << " " << r.Right << " " << r.Top;
    return;
  }
  ASSERT_EQ(found, 1) << page.out.Last();
  EXPECT_NEAR(r.Left, left / 4.0, 1);
  EXPECT_NEAR(r.Right, (right + 1) / 4.0, 1);
  EXPECT_NEAR(r.Top, 100 - top / 4.0, 1);
  EXPECT_NEAR(r.Bottom, 100 - (bottom + 1) / 4.0, 1);
}

// pdfComputeBBox measures images as pdftoppm draws them: fax data with
// BlackIs1, image masks, decode arrays and JPEG data (CMYK as stored),
// each against the ink pdftoppm draws (within 1 pt), and nothing when it
// draws nothing.
TEST(ImageHandOut, InkIsMeasuredAsDrawn) {
  if (!HaveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm is needed";
  auto box = [](uint32_t x, uint32_t y) { return x >= 8 && x < 20 && y >= 4 && y < 12; };
  const std::string faxBox = Group4(32, 16, box);
  const std::string faxAround = Group4(32, 16, [&](uint32_t x, uint32_t y) { return !box(x, y); });
  const std::string faxAllSet = Group4(32, 16, [](uint32_t, uint32_t) { return true; });
  const std::string faxNoneSet = Group4(32, 16, [](uint32_t, uint32_t) { return false; });
  const std::string fax = "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode ";
  const std::string dct = "/BitsPerComponent 8 /Filter /DCTDecode ";
  Bytes maskBits(4 * 16, 0xFF);
  for (uint32_t y = 4; y < 12; ++y)
    for (uint32_t x = 8; x < 20; ++x) maskBits[y * 4 + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
  const struct {
    const char* name;
    std::string image;
  } cases[] = {
      {"blackis1 box", Stream(faxBox, ImageDict(32, 16, fax + "/DecodeParms << /K -1 /Columns 32 /BlackIs1 true >>"))},
      {"blackis1 around a box", Stream(faxAround, ImageDict(32, 16, fax + "/DecodeParms << /K -1 /Columns 32 /BlackIs1 true >>"))},
      {"blackis1 all set", Stream(faxAllSet, ImageDict(32, 16, fax + "/DecodeParms << /K -1 /Columns 32 /BlackIs1 true >>"))},
      {"blackis1 none set", Stream(faxNoneSet, ImageDict(32, 16, fax + "/DecodeParms << /K -1 /Columns 32 /BlackIs1 true >>"))},
      {"fax box", Stream(faxBox, ImageDict(32, 16, fax + "/DecodeParms << /K -1 /Columns 32 >>"))},
      {"blackis1 decode 1 0", Stream(faxBox, ImageDict(32, 16, fax + "/Decode [1 0] /DecodeParms << /K -1 /Columns 32 /BlackIs1 true >>"))},
      {"image mask", Stream(Bin(maskBits), ImageDict(32, 16, "/ImageMask true"))},
      {"image mask decode 1 0", Stream(Bin(maskBits), ImageDict(32, 16, "/ImageMask true /Decode [1 0]"))},
      {"gray 255 decode 1 0", Stream(std::string(32 * 16, '\xFF'), ImageDict(32, 16, "/ColorSpace /DeviceGray /BitsPerComponent 8 /Decode [1 0]"))},
      {"gray 0 decode 1 0", Stream(std::string(32 * 16, '\x00'), ImageDict(32, 16, "/ColorSpace /DeviceGray /BitsPerComponent 8 /Decode [1 0]"))},
      {"rgb decode 1 0", Stream(std::string(32 * 16 * 3, '\xFF'), ImageDict(32, 16, "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Decode [1 0 1 0 1 0]"))},
      // JPEG data with a black square on whole blocks, so that no block rings.
      {"white gray jpeg decode 1 0", Stream(Bin(PilJpeg("L", 32, 16, -1, -1, -1, -1)), ImageDict(32, 16, dct + "/ColorSpace /DeviceGray /Decode [1 0]"))},
      {"gray jpeg", Stream(Bin(PilJpeg("L", 32, 16, 8, 8, 23, 15)), ImageDict(32, 16, dct + "/ColorSpace /DeviceGray"))},
      {"rgb jpeg decode", Stream(Bin(PilJpeg("RGB", 32, 16, 8, 8, 23, 15)), ImageDict(32, 16, dct + "/ColorSpace /DeviceRGB /Decode [1 0 1 0 1 0]"))},
      {"cmyk jpeg", Stream(Bin(PilJpeg("CMYK", 32, 16, 8, 8, 23, 15)), ImageDict(32, 16, dct + "/ColorSpace /DeviceCMYK"))},
      {"cmyk jpeg decode", Stream(Bin(PilJpeg("CMYK", 32, 16, 8, 8, 23, 15)), ImageDict(32, 16, dct + "/ColorSpace /DeviceCMYK /Decode [1 0 1 0 1 0 1 0]"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImportedPage page(std::string("handout-ink-") + std::to_string(&c - cases), {c.image});
    ExpectInkAsDrawn(page);
  }
}

}  // namespace
}  // namespace zizi_test

namespace zizi_test {
namespace {

// Gray samples of `bits` (1, 4 or 8) packed MSB first, row by row.
std::string Packed(const std::vector<uint32_t>& samples, uint32_t width, uint32_t bits) {
  const size_t rowBytes = (size_t{width} * bits + 7) / 8;
  std::string out(rowBytes * (samples.size() / width), '\0');
  for (size_t i = 0; i < samples.size(); ++i) {
    const size_t x = i % width, y = i / width;
    out[y * rowBytes + x * bits / 8] |= static_cast<char>(samples[i] << (8 - bits - x * bits % 8));
  }
  return out;
}

// 16 x 8 samples: `ground` all over but for a box (x 4-9, y 2-5) that
// cycles through `box`.
std::vector<uint32_t> BoxSamples(uint32_t ground, const std::vector<uint32_t>& box) {
  std::vector<uint32_t> out;
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 16; ++x)
      out.push_back(x >= 4 && x < 10 && y >= 2 && y < 6 ? box[(x + y) % box.size()] : ground);
  return out;
}

// Indexed images as readers draw them: a decode array maps each sample to
// its index (rounded, held to hival), inline /D too, and a sample past
// hival takes entry hival. Handed out as RGB (0x20) they are the pixels
// pdfimages extracts, and pdfComputeBBox measures the ink pdftoppm draws;
// written by pdfAddImage to a PNG they are those pixels too.
TEST(ImageHandOut, IndexedSamplesAsDrawn) {
  if (!HaveTool("pdfimages") || !HaveTool("pdftoppm")) GTEST_SKIP() << "pdfimages and pdftoppm are needed";
  // Entry 0 white: under the decode arrays the ground is white.
  const std::string four = "[/Indexed /DeviceRGB 3 <FFFFFFFF00000000FF204060>]";
  const std::string place = "q 80 0 0 40 10 10 cm ";
  const struct {
    const char* name;
    std::string image, space;  // an XObject and its space, or empty for inline content
    std::string content;
  } cases[] = {
      {"4 bits decode 15 0",
       Stream(Packed(BoxSamples(15, {13, 14, 5}), 16, 4), ImageDict(16, 8, "/ColorSpace 6 0 R /BitsPerComponent 4 /Decode [15 0]")),
       four, ""},
      {"8 bits decode 255 0",
       Stream(Packed(BoxSamples(255, {253, 254, 100}), 16, 8), ImageDict(16, 8, "/ColorSpace 6 0 R /BitsPerComponent 8 /Decode [255 0]")),
       four, ""},
      {"1 bit decode 1 0",
       Stream(Packed(BoxSamples(1, {0}), 16, 1), ImageDict(16, 8, "/ColorSpace 6 0 R /BitsPerComponent 1 /Decode [1 0]")),
       "[/Indexed /DeviceRGB 1 <FFFFFFFF0000>]", ""},
      {"inline 4 bits /D 15 0", "", "",
       place + "BI /W 16 /H 8 /BPC 4 /CS [/I /RGB 3 <FFFFFFFF00000000FF204060>] /D [15 0] ID " +
           Packed(BoxSamples(15, {13, 14, 5}), 16, 4) + "\nEI Q"},
      {"4 bits past hival",
       Stream(Packed(BoxSamples(0, {1, 2, 15, 9}), 16, 4), ImageDict(16, 8, "/ColorSpace 6 0 R /BitsPerComponent 4")),
       "[/Indexed /DeviceRGB 2 <FFFFFFFF00000000FF>]", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stem = "handout-indexed-" + std::to_string(&c - cases);
    std::vector<std::string> objects;
    if (!c.image.empty()) objects = {c.image, c.space};
    ImportedPage page(stem, c.image.empty() ? "" : "/XObject << /Im 5 0 R >>",
                      c.image.empty() ? c.content : place + "/Im Do Q", objects);
    // pdfimages extracts 1-bit indexes as black and white: those are
    // taken from the page pdftoppm draws, five points a pixel.
    std::vector<Px> reference;
    if (c.space.find(" 1 <") != std::string::npos) {
      const Pixels drawn = RenderPage(page.source, 1, 72, false);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
          const uint8_t* d = drawn.At(10 + 5 * x + 2, 50 + 5 * y + 2);
          reference.push_back(Px{0, {d[0], d[1], d[2], 0}});
        }
    } else {
      const std::filesystem::path prefix = ScratchDir() / (stem + "-ref");
      ASSERT_EQ(RunTool({"pdfimages", "-tiff", page.source.string(), prefix.string()}).status, 0);
      int width = 0, height = 0;
      reference = ReferencePixels(Extracted(prefix), width, height);
      ASSERT_EQ(width * height, 16 * 8);
    }
    ASSERT_EQ(reference[0].kind, 0);
    const std::filesystem::path png = ScratchDir() / (stem + ".png");
    for (int32_t flags : {0x20, 0}) {
      SCOPED_TRACE(flags);
      ASSERT_EQ(pdfCreateImageA(page.out.pdf, png.c_str(), 2), 1) << page.out.Last();
      const std::vector<Seen> seen = HandOut(page.out.pdf, flags, 0);
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].added, 1) << page.out.Last();
      ASSERT_EQ(pdfCloseImage(page.out.pdf), 1) << page.out.Last();
      if (flags == 0x20) {
        ASSERT_EQ(seen[0].bits, 24);
        const std::vector<Px> got = RecordPixels(seen[0]);
        ASSERT_EQ(got.size(), reference.size());
        for (size_t i = 0; i < got.size(); ++i)
          for (size_t k = 0; k < 3; ++k) ASSERT_NEAR(got[i].v[k], reference[i].v[k], 1) << i;
      }
      const ToolResult read = RunTool(
          {"/usr/bin/python3", "-c", "import sys\nfrom PIL import Image\nprint(Image.open(sys.argv[1]).convert('RGB').tobytes().hex())",
           png.string()});
      ASSERT_EQ(read.status, 0) << read.output;
      ASSERT_GE(read.output.size(), reference.size() * 6);
      for (size_t i = 0; i < reference.size(); ++i)
        for (size_t k = 0; k < 3; ++k)
          ASSERT_NEAR(std::stoi(read.output.substr(i * 6 + k * 2, 2), nullptr, 16), reference[i].v[k], 1) << i;
    }
    ExpectInkAsDrawn(page);
  }
}

}  // namespace
}  // namespace zizi_test

namespace zizi_test {
namespace {

// A JPEG 2000 file opj_compress makes (extension .j2k: a bare codestream,
// .jp2: a JP2 file) of 32 x 16 gray pixels: white, with a box of 40 over
// x 8-19, y 4-11.
Bytes OpjGray(const std::string& extension) {
  std::string pgm = "P5\n32 16\n255\n";
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) pgm += static_cast<char>(x >= 8 && x < 20 && y >= 4 && y < 12 ? 40 : 255);
  const std::filesystem::path in = WriteScratchFile("opj-gray.pgm", pgm);
  const std::filesystem::path out = ScratchDir() / ("opj-gray" + extension);
  // Three resolutions: the smallest 4 pixels high.
  const ToolResult r = RunTool({"opj_compress", "-n", "3", "-i", in.string(), "-o", out.string()});
  EXPECT_EQ(r.status, 0) << r.output;
  const std::string bytes = ReadWholeFile(out);
  return Bytes(bytes.begin(), bytes.end());
}

// A JPEG 2000 image without /ColorSpace takes its colours from the
// codestream: handed out decoded (0x02) as 8-bit gray, the pixels
// pdfimages extracts, and measured as pdftoppm inks it.
TEST(ImageHandOut, Jpeg2000WithoutColourSpaceIsNoMask) {
  if (!HaveTool("opj_compress") || !HaveTool("pdfimages") || !HaveTool("pdftoppm"))
    GTEST_SKIP() << "opj_compress, pdfimages and pdftoppm are needed";
  for (const std::string extension : {".j2k", ".jp2"}) {
    SCOPED_TRACE(extension);
    const std::string stem = "handout-jpx-gray" + std::string(extension == ".jp2" ? "-jp2" : "");
    const Bytes jpx = OpjGray(extension);
    ASSERT_FALSE(jpx.empty());
    ImportedPage page(stem, {Stream(Bin(jpx), ImageDict(32, 16, "/Filter /JPXDecode"))});
    const std::filesystem::path prefix = ScratchDir() / (stem + "-ref");
    ASSERT_EQ(RunTool({"pdfimages", "-tiff", page.source.string(), prefix.string()}).status, 0);
    int width = 0, height = 0;
    const std::vector<Px> reference = ReferencePixels(Extracted(prefix), width, height);
    ASSERT_EQ(width * height, 32 * 16);
    for (int32_t flags : {0x02, 0x12}) {
      SCOPED_TRACE(flags);
      const std::vector<Seen> seen = HandOut(page.out.pdf, flags);
      ASSERT_EQ(seen.size(), 1u);
      const Seen& s = seen[0];
      EXPECT_EQ(s.filter, 0);
      EXPECT_EQ(s.imageMask, 0);
      ASSERT_EQ(s.bits, 8);
      EXPECT_EQ(s.kind, 2);
      const std::vector<Px> got = RecordPixels(s);
      ASSERT_EQ(got.size(), reference.size());
      for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].kind, reference[i].kind) << i;
        ASSERT_NEAR(got[i].v[0], reference[i].v[0], 2) << i;
      }
    }
    ExpectInkAsDrawn(page);
  }
}

// JPEG 2000 pictures with opacity (RGBA, gray and opacity; written by
// PIL and by opj_compress) under /JPXDecode, with and without their
// /ColorSpace: handed out decoded (0x02) as their colours alone, white
// with the black square, and measured as pdftoppm inks them.
TEST(ImageHandOut, Jpeg2000OpacityIsLeftOutOfTheColours) {
  if (!HaveTool("opj_compress") || !HaveTool("pdftoppm")) GTEST_SKIP() << "opj_compress and pdftoppm are needed";
  for (const bool viaOpj : {false, true})
    for (const std::string mode : {"RGBA", "LA"}) {
      const Bytes jp2 = SquareJp2(mode, viaOpj);
      ASSERT_FALSE(jp2.empty());
      const int n = mode == "LA" ? 1 : 3;
      for (const std::string& space : {std::string(), std::string(n == 3 ? "/ColorSpace /DeviceRGB " : "/ColorSpace /DeviceGray ")}) {
        const std::string stem = "handout-jpx-" + mode + (viaOpj ? "-opj" : "-pil") + (space.empty() ? "" : "-space");
        SCOPED_TRACE(stem);
        ImportedPage page(stem, {Stream(Bin(jp2), ImageDict(64, 48, space + "/BitsPerComponent 8 /Filter /JPXDecode"))});
        const std::vector<Seen> seen = HandOut(page.out.pdf, 0x02);
        ASSERT_EQ(seen.size(), 1u);
        const Seen& s = seen[0];
        EXPECT_EQ(s.filter, 0);
        ASSERT_EQ(s.bits, 8 * n);
        EXPECT_EQ(s.kind, n == 3 ? 0 : 2);
        const std::vector<Px> got = RecordPixels(s);
        ASSERT_EQ(got.size(), 64u * 48);
        int worst = 0;
        for (uint32_t i = 0; i < got.size(); ++i) {
          const int want = InSquareJp2Square(i % 64, i / 64) ? 0 : 255;
          for (int c = 0; c < n; ++c) worst = std::max(worst, std::abs(got[i].v[c] - want));
        }
        EXPECT_LE(worst, 2);
        ExpectInkAsDrawn(page);
      }
    }
}

// A JPEG 2000 image whose dictionary gives no /BitsPerComponent (and no
// /ColorSpace) is handed out still encoded (flags 0) with the depth and
// colours of its codestream's header.
TEST(ImageHandOut, Jpeg2000DepthComesFromTheCodestream) {
  const struct {
    const char* mode;
    const char* space;
    int32_t bits, rowBytes, kind;
  } cases[] = {{"L", "", 8, 64, 2},
               {"RGB", "/ColorSpace /DeviceRGB ", 24, 192, 0},
               {"RGB", "", 24, 192, 0},
               {"RGBA", "", 24, 192, 0}};
  for (const auto& c : cases) {
    const std::string stem = std::string("handout-jpx-depth-") + c.mode + (*c.space ? "-space" : "");
    SCOPED_TRACE(stem);
    const Bytes jp2 = SquareJp2(c.mode);
    ASSERT_FALSE(jp2.empty());
    ImportedPage page(stem, {Stream(Bin(jp2), ImageDict(64, 48, std::string(c.space) + "/Filter /JPXDecode"))});
    const std::vector<Seen> seen = HandOut(page.out.pdf, 0);
    ASSERT_EQ(seen.size(), 1u);
    const Seen& s = seen[0];
    EXPECT_NE(s.filter, 0);
    EXPECT_EQ(s.data, jp2);
    EXPECT_EQ(s.bits, c.bits);
    EXPECT_EQ(s.rowBytes, c.rowBytes);
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.imageMask, 0);
  }
}

// A bare codestream opj_compress makes of w x h gray samples of the given
// precision (raw input keeps it: PGM and PGX input is widened to 8 bits).
Bytes OpjRawGray(uint32_t w, uint32_t h, uint32_t precision, const std::vector<uint32_t>& samples) {
  std::string raw;
  for (uint32_t v : samples) {
    if (precision > 8) raw += static_cast<char>(v >> 8);
    raw += static_cast<char>(v & 0xFF);
  }
  const std::string stem = "opj-raw-" + std::to_string(precision);
  const std::filesystem::path in = WriteScratchFile(stem + ".raw", raw);
  const std::filesystem::path out = ScratchDir() / (stem + ".j2k");
  const std::string format = std::to_string(w) + "," + std::to_string(h) + ",1," + std::to_string(precision) + ",u";
  const ToolResult r = RunTool({"opj_compress", "-n", "1", "-i", in.string(), "-o", out.string(), "-F", format});
  EXPECT_EQ(r.status, 0) << r.output;
  const std::string bytes = ReadWholeFile(out);
  return Bytes(bytes.begin(), bytes.end());
}

// Gray JPEG 2000 samples of 4 and 12 bits are handed out at 8 bits as
// pdfimages extracts them (and pdftoppm draws them): widened as
// sample x 256 >> precision, so a 4-bit 15 is 240 there too.
TEST(ImageHandOut, Jpeg2000GrayPrecisionsAsExtracted) {
  if (!HaveTool("opj_compress") || !HaveTool("pdfimages")) GTEST_SKIP() << "opj_compress and pdfimages are needed";
  for (const uint32_t precision : {4u, 12u}) {
    SCOPED_TRACE(precision);
    std::vector<uint32_t> samples;
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 16; ++x) samples.push_back(((x + y) % 16) * ((1u << precision) - 1) / 15);
    const Bytes jpx = OpjRawGray(16, 4, precision, samples);
    ASSERT_FALSE(jpx.empty());
    for (const std::string space : {"/ColorSpace /DeviceGray ", ""}) {
      SCOPED_TRACE(space);
      const std::string stem = "handout-jpx-prec" + std::to_string(precision) + (space.empty() ? "-own" : "");
      ImportedPage page(stem, {Stream(Bin(jpx), ImageDict(16, 4, space + "/BitsPerComponent 8 /Filter /JPXDecode"))});
      const std::filesystem::path prefix = ScratchDir() / (stem + "-ref");
      ASSERT_EQ(RunTool({"pdfimages", "-tiff", page.source.string(), prefix.string()}).status, 0);
      int width = 0, height = 0;
      const std::vector<Px> reference = ReferencePixels(Extracted(prefix), width, height);
      ASSERT_EQ(width * height, 16 * 4);
      const std::vector<Seen> seen = HandOut(page.out.pdf, 0x02);
      ASSERT_EQ(seen.size(), 1u);
      ASSERT_EQ(seen[0].bits, 8);
      const std::vector<Px> got = RecordPixels(seen[0]);
      ASSERT_EQ(got.size(), reference.size());
      for (size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i].v[0], reference[i].v[0], 1) << i;
    }
  }
}

// The colour page check judges a JPEG 2000 image without /ColorSpace by
// its codestream's colours, not by the fill colour as a stencil: gray data
// under a red fill is no colour, RGB data under a black fill is.
TEST(ImageHandOut, Jpeg2000WithoutColourSpaceJudgedByItsColours) {
  if (!HaveTool("opj_compress")) GTEST_SKIP() << "opj_compress is needed";
  std::string ppm = "P6\n32 16\n255\n";
  for (int i = 0; i < 32 * 16; ++i) ppm += std::string{'\xC0', '\x20', '\x40'};
  const std::filesystem::path rgbIn = WriteScratchFile("opj-rgb.ppm", ppm);
  const std::filesystem::path rgbOut = ScratchDir() / "opj-rgb.j2k";
  ASSERT_EQ(RunTool({"opj_compress", "-n", "3", "-i", rgbIn.string(), "-o", rgbOut.string()}).status, 0);
  const std::string rgb = ReadWholeFile(rgbOut);
  const std::string gray = Bin(OpjGray(".j2k"));
  ASSERT_FALSE(rgb.empty());
  ASSERT_FALSE(gray.empty());
  const struct {
    const char* name;
    std::string image;
    const char* fill;
    int32_t color;
  } cases[] = {
      {"gray under red", Stream(gray, ImageDict(32, 16, "/Filter /JPXDecode")), "1 0 0 rg", 0},
      {"rgb under black", Stream(rgb, ImageDict(32, 16, "/Filter /JPXDecode")), "0 g", 1},
      {"stencil under red", Stream(std::string(64, '\x0F'), ImageDict(32, 16, "/ImageMask true")), "1 0 0 rg", 1},
      {"stencil under black", Stream(std::string(64, '\x0F'), ImageDict(32, 16, "/ImageMask true")), "0 g", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImportedPage page(std::string("colour-jpx-") + std::to_string(&c - cases), "/XObject << /Im 5 0 R >>",
                      std::string(c.fill) + " q 80 0 0 40 10 10 cm /Im Do Q", {c.image});
    EXPECT_EQ(pdfIsColorPage(page.out.pdf, 0), c.color);
  }
}

}  // namespace
}  // namespace zizi_test

namespace zizi_test {
namespace {

// Bytes that do not compress.
std::string Noise(size_t n, uint32_t seed) {
  std::string out(n, '\0');
  for (char& c : out) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return out;
}

// What a walk of the open page handed out, image by image; refused: the
// walk's error report (empty when it went through).
struct Claimed {
  std::vector<Seen> seen;
  std::string refused;
};

Claimed WalkClaims(ImportOutput& out, int32_t flags) {
  out.reports.clear();
  TPDFParseInterface t{};
  t.DrawImage = [](void* d, TPDFImage* im) {
    Seen s = Record(im);
    static_cast<Claimed*>(d)->seen.push_back(std::move(s));
    return 0;
  };
  Claimed c;
  if (pdfParseContent(out.pdf, &c, &t, flags) != 1) c.refused = out.Last();
  return c;
}

// Walks of the open page with each of the flags: one refused for a reason
// other than memory is passed over, the images the others hand out go to
// check(seen, flags).
template <class Check>
void WalkEach(ImportOutput& out, std::initializer_list<int32_t> flags, size_t images, Check check) {
  for (int32_t f : flags) {
    SCOPED_TRACE(f);
    const Claimed walked = WalkClaims(out, f);
    if (!walked.refused.empty()) {
      EXPECT_EQ(walked.refused.find("memory"), std::string::npos) << walked.refused;
      continue;
    }
    ASSERT_EQ(walked.seen.size(), images);
    check(walked.seen, f);
  }
}

// The images (objects 5 on) as resources, and content that draws each over
// its rectangle (left, bottom, width, height).
struct Placed {
  std::string resources = "/XObject <<", content;
  explicit Placed(const std::vector<std::array<int, 4>>& at) {
    for (size_t i = 0; i < at.size(); ++i) {
      resources += " /Im" + std::to_string(i) + " " + std::to_string(5 + i) + " 0 R";
      content += "q " + std::to_string(at[i][2]) + " 0 0 " + std::to_string(at[i][3]) + " " + std::to_string(at[i][0]) +
                 " " + std::to_string(at[i][1]) + " cm /Im" + std::to_string(i) + " Do Q\n";
    }
    resources += " >>";
  }
};

// A page of those images imported as the open page of a new document.
struct ClaimPage : Placed, ImportedPage {
  ClaimPage(const std::string& name, const std::vector<std::string>& images, const std::vector<std::array<int, 4>>& at)
      : Placed(at), ImportedPage(name, resources, content, images) {}
};

// Flate streams that claim far more rows than they can hold: each walk
// refuses the image (not for want of memory) or hands it out encoded with
// the stream's own bytes, and the measure gives no error of memory and a
// box of the image's rectangle (its bottom anywhere down to the image's).
TEST(ImageHandOut, FlateClaimsPastWhatTheStreamHoldsAreNotInflated) {
  const std::string zeros200k = DeflatedZeros(206);  // about 200 KB
  const std::string noise1m = Deflate(Noise(1 << 20, 7));   // 1 MB, inflates to 1 MB
  // Fills the rows by the ratio of its size, but not by what its data hold:
  // 900 KB that do not compress, then zeros.
  std::string halfway = Noise(900 << 10, 9);
  halfway += std::string(64u << 20, '\0');
  const std::string halfwayDeflated = Deflate(halfway);
  ASSERT_LT(zeros200k.size(), 260000u);
  ASSERT_GT(zeros200k.size(), 150000u);
  const std::string rgb = ImageDict(16384, 16384, "/ColorSpace /DeviceRGB /Filter /FlateDecode /BitsPerComponent ");
  const struct {
    const char* name;
    std::vector<std::string> streams;  // data
    std::string dict;
  } cases[] = {
      {"200 KB claiming 16384 x 16384 rgb", {zeros200k}, rgb + "8"},
      {"1 MB claiming the same at 16 bits", {noise1m}, rgb + "16"},
      {"stream short of its rows half way", {halfwayDeflated}, rgb + "8"},
      {"predicted 200 KB claim", {zeros200k}, rgb + "8 /DecodeParms << /Predictor 15 /Colors 3 /Columns 16384 >>"},
      {"three such images", {zeros200k, zeros200k, zeros200k}, rgb + "8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> objects;
    std::vector<std::array<int, 4>> at;
    for (size_t i = 0; i < c.streams.size(); ++i) {
      objects.push_back(Stream(c.streams[i], c.dict));
      at.push_back({10 + 60 * static_cast<int>(i), 20, 50, 60});
    }
    ClaimPage page("handout-claim-" + std::to_string(&c - cases), objects, at);
    WalkEach(page.out, {0, 0x02, 0x10}, c.streams.size(), [&](const std::vector<Seen>& seen, int32_t) {
      for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].filter, 5);
        EXPECT_TRUE(seen[i].data == Bytes(c.streams[i].begin(), c.streams[i].end()));
      }
    });
    page.out.reports.clear();
    TPDFRect box{};
    const int32_t measured = pdfComputeBBox(page.out.pdf, &box, 8);
    if (measured != 1) {
      EXPECT_EQ(page.out.Last().find("memory"), std::string::npos) << page.out.Last();
      continue;
    }
    const int right = at.back()[0] + at.back()[2];
    EXPECT_NEAR(box.Left, 10, 1);
    EXPECT_NEAR(box.Right, right, 1);
    EXPECT_NEAR(box.Top, 80, 1);
    EXPECT_GE(box.Bottom, 20 - 1);
    EXPECT_LE(box.Bottom, 80);
  }
}

// Unfiltered data shorter than the rows they claim are refused, or handed
// out in a buffer that holds every row: the rows the data reach with their
// own pixels, the others all black or all white.
TEST(ImageHandOut, ShortUnfilteredRowsAreRefusedOrWhole) {
  const struct {
    const char* name;
    uint32_t side, bytes;
  } cases[] = {{"10 bytes for 1000 x 1000 rgb", 1000, 10}, {"3000 bytes for 100 x 100 rgb", 100, 3000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string data(c.bytes, '\0');
    for (uint32_t i = 0; i < c.bytes; ++i) data[i] = static_cast<char>(i * 7 + 1);
    ClaimPage page("handout-short-" + std::to_string(&c - cases),
                   {Stream(data, ImageDict(c.side, c.side, "/ColorSpace /DeviceRGB /BitsPerComponent 8"))},
                   {{10, 20, 80, 60}});
    for (int32_t flags : {0, 0x10, 0x08, 0x80}) {
      SCOPED_TRACE(flags);
      const Claimed walked = WalkClaims(page.out, flags);
      if (!walked.refused.empty()) {
        EXPECT_EQ(walked.refused, "ParseContent: Error reading image!");
        continue;
      }
      ASSERT_EQ(walked.seen.size(), 1u);
      const Seen& s = walked.seen[0];
      ASSERT_EQ(s.filter, 0);
      ASSERT_EQ(s.height, static_cast<int32_t>(c.side));
      ASSERT_GE(s.data.size(), static_cast<size_t>(s.rowBytes) * s.height);
      if (flags == 0 || flags == 0x80) {
        EXPECT_EQ(std::memcmp(s.data.data(), data.data(), c.bytes / (3 * c.side) * 3 * c.side), 0);
      }
      const size_t reached = (c.bytes + 3 * c.side - 1) / (3 * c.side);
      const uint8_t fill = s.data[reached * s.rowBytes];
      EXPECT_TRUE(fill == 0 || fill == 255);
      for (size_t i = reached * s.rowBytes; i < static_cast<size_t>(s.rowBytes) * s.height; ++i)
        ASSERT_EQ(s.data[i], fill) << i;
    }
  }
}

// An image refused for its short unfiltered rows is left out and the walk
// goes on: the 4 x 2 image behind it is handed out with its samples, and
// the walk then reports the refusal once.
TEST(ImageHandOut, RefusedImageLeavesTheRestOfThePage) {
  const std::string eight("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
  ClaimPage page("handout-refused-then-good",
                 {Stream(std::string(10, '\x07'), ImageDict(1000, 1000, "/ColorSpace /DeviceRGB /BitsPerComponent 8")),
                  Stream(eight, ImageDict(4, 2, "/ColorSpace /DeviceGray /BitsPerComponent 8"))},
                 {{10, 20, 40, 30}, {60, 20, 40, 20}});
  for (int32_t flags : {0, 0x02}) {
    SCOPED_TRACE(flags);
    const Claimed walked = WalkClaims(page.out, flags);
    EXPECT_EQ(walked.refused, "ParseContent: Error reading image!");
    EXPECT_EQ(page.out.reports.size(), 1u);
    ASSERT_EQ(walked.seen.size(), 1u);
    EXPECT_EQ(walked.seen[0].width, 4);
    EXPECT_EQ(walked.seen[0].filter, 0);
    EXPECT_EQ(Bin(walked.seen[0].data), eight);
  }
}

// A JPEG file PIL writes: mode "L", "RGB" or "CMYK", w x h, white with a
// black square over the pixels from (x0, y0) to (x1, y1) (inclusive; none
// for x0 -1). CMYK is stored inverted, with an Adobe marker.
Bytes PilJpeg(const std::string& mode, int w, int h, int x0, int y0, int x1, int y1) {
  const std::filesystem::path path =
      ScratchDir() / ("pil-" + mode + "-" + std::to_string(w) + "-" + std::to_string(x0) + ".jpg");
  const std::string script =
      "import sys\nfrom PIL import Image, ImageDraw\nm = sys.argv[1]\n"
      "white = {'L': 255, 'RGB': (255, 255, 255), 'CMYK': (0, 0, 0, 0)}[m]\n"
      "black = {'L': 0, 'RGB': (0, 0, 0), 'CMYK': (0, 0, 0, 255)}[m]\n"
      "im = Image.new(m, (int(sys.argv[2]), int(sys.argv[3])), white)\n"
      "if int(sys.argv[4]) >= 0: ImageDraw.Draw(im).rectangle([int(v) for v in sys.argv[4:8]], fill=black)\n"
      "im.save(sys.argv[8], quality=95)\n";
  const ToolResult r = RunTool({"/usr/bin/python3", "-c", script, mode, std::to_string(w), std::to_string(h),
                                std::to_string(x0), std::to_string(y0), std::to_string(x1), std::to_string(y1), path.string()});
  EXPECT_EQ(r.status, 0) << r.output;
  const std::string bytes = ReadWholeFile(path);
  return Bytes(bytes.begin(), bytes.end());
}

// The JPEG with its frame header claiming w x h.
Bytes Claiming(Bytes jpeg, uint32_t w, uint32_t h) {
  for (size_t i = 0; i + 9 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = static_cast<uint8_t>(h >> 8), jpeg[i + 6] = static_cast<uint8_t>(h);
      jpeg[i + 7] = static_cast<uint8_t>(w >> 8), jpeg[i + 8] = static_cast<uint8_t>(w);
      break;
    }
  return jpeg;
}

// A JPEG whose header claims 16000 x 16000 from a few hundred bytes: the
// hand-out refuses it, hands it out encoded or hands out every row; the
// measure gives no error of memory and a box inside the image;
// pdfInsertImage gives a handle or an error other than out of memory. A
// JPEG that lacks only its end marker decodes; one cut inside its rows
// does not make the rest up.
TEST(ImageHandOut, JpegClaimsPastTheirDataAreNotMadeUp) {
  const Bytes small = PilJpeg("RGB", 8, 8, 2, 2, 5, 5);
  const Bytes claim = Claiming(small, 16000, 16000);
  ASSERT_LT(claim.size(), 1000u);
  {
    ClaimPage page("handout-jpeg-claim",
                   {Stream(Bin(claim), ImageDict(16000, 16000, "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode"))},
                   {{10, 20, 80, 60}});
    const Claimed walked = WalkClaims(page.out, 0x02);
    if (walked.refused.empty()) {
      ASSERT_EQ(walked.seen.size(), 1u);
      const Seen& s = walked.seen[0];
      if (s.filter == 4) EXPECT_TRUE(s.data == claim);
      else EXPECT_GE(s.data.size(), static_cast<size_t>(s.rowBytes) * 16000);
    } else {
      EXPECT_EQ(walked.refused.find("memory"), std::string::npos) << walked.refused;
    }
    page.out.reports.clear();
    TPDFRect box{};
    if (pdfComputeBBox(page.out.pdf, &box, 8) == 1) {
      EXPECT_GE(box.Left, 10 - 0.01);
      EXPECT_LE(box.Right, 90 + 0.01);
      EXPECT_GE(box.Bottom, 20 - 0.01);
      EXPECT_LE(box.Top, 80 + 0.01);
    } else {
      EXPECT_EQ(page.out.Last().find("memory"), std::string::npos) << page.out.Last();
    }
  }
  const std::filesystem::path file = WriteScratchFile("handout-jpeg-claim.jpg", Bin(claim));
  ImportOutput inserted("handout-jpeg-insert.pdf");
  ASSERT_EQ(pdfAppend(inserted.pdf), 1);
  if (pdfInsertImage(inserted.pdf, 10, 10, 80, 80, file.c_str()) < 0) {
    EXPECT_EQ(inserted.Last().find("memory"), std::string::npos) << inserted.Last();
  }

  // 64 x 64 gray with a black square: without its end marker the rows are
  // all there; cut a third into its coded data they are not.
  const Bytes whole = PilJpeg("L", 64, 64, 16, 16, 47, 47);
  ASSERT_EQ(whole[whole.size() - 2], 0xFF);
  ASSERT_EQ(whole[whole.size() - 1], 0xD9);
  const Bytes noEnd(whole.begin(), whole.end() - 2);
  size_t scan = 0;
  for (size_t i = 0; i + 1 < whole.size(); ++i)
    if (whole[i] == 0xFF && whole[i + 1] == 0xDA) scan = i;
  ASSERT_GT(scan, 0u);
  const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(scan + (whole.size() - scan) / 3));
  for (const Bytes* jpeg : {&whole, &noEnd, &cut}) {
    SCOPED_TRACE(jpeg == &whole ? "whole" : jpeg == &noEnd ? "no end marker" : "cut");
    ClaimPage page("handout-jpeg-end-" + std::to_string(jpeg == &whole ? 0 : jpeg == &noEnd ? 1 : 2),
                   {Stream(Bin(*jpeg), ImageDict(64, 64, "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode"))},
                   {{10, 20, 80, 60}});
    const Claimed walked = WalkClaims(page.out, 0x02);
    ASSERT_TRUE(walked.refused.empty()) << walked.refused;
    ASSERT_EQ(walked.seen.size(), 1u);
    const Seen& s = walked.seen[0];
    if (jpeg == &cut) {
      EXPECT_EQ(s.filter, 4);
      continue;
    }
    ASSERT_EQ(s.filter, 0);
    ASSERT_EQ(s.data.size(), 64u * 64u);
    EXPECT_LT(s.data[20 * 64 + 20], 40);
    EXPECT_LT(s.data[32 * 64 + 32], 40);
    EXPECT_GT(s.data[2 * 64 + 2], 215);
    EXPECT_GT(s.data[62 * 64 + 62], 215);
  }
  const std::filesystem::path noEndFile = WriteScratchFile("handout-jpeg-noend.jpg", Bin(noEnd));
  EXPECT_GE(pdfInsertImage(inserted.pdf, 10, 10, 80, 80, noEndFile.c_str()), 0) << inserted.Last();
  ASSERT_EQ(pdfEndPage(inserted.pdf), 1);
}

// Inline Flate data that inflate to 250 MiB for a 1 x 1 image are passed
// over without being kept, and the 4 x 2 image behind them is handed out
// with its eight samples.
TEST(ImageHandOut, InlineFlateDataPastTheRowsAreNotKept) {
  const std::string data = DeflatedZeros(250);
  const std::string content = "q 10 0 0 10 10 10 cm BI /W 1 /H 1 /BPC 8 /CS /G /F /Fl ID " + data +
                              "\nEI Q q 40 0 0 20 50 50 cm BI /W 4 /H 2 /BPC 8 /CS /G ID " +
                              std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8) + "\nEI Q";
  const std::filesystem::path source = WriteScratchFile("handout-inline-250m-page.pdf", OnePage("", content));
  ImportOutput reader("handout-inline-250m-out.pdf");
  ASSERT_NO_FATAL_FAILURE(OpenImportedPage(reader, source));
  for (int32_t flags : {0, 0x02}) {
    SCOPED_TRACE(flags);
    const Claimed walked = WalkClaims(reader, flags);
    ASSERT_TRUE(walked.refused.empty()) << walked.refused;
    ASSERT_EQ(walked.seen.size(), 2u);
    EXPECT_EQ(walked.seen[0].filter, 0);
    EXPECT_EQ(walked.seen[0].data, Bytes{0});
    EXPECT_EQ(walked.seen[1].filter, 0);
    EXPECT_EQ(walked.seen[1].data, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  }
}

// Streams whose filters decode far past their rows: LZW at its largest
// ratio (118 KB to 290 MB), a JPEG followed by 200 MB of deflated zeros,
// Flate over LZW and over RunLength, RunLength and ASCII85 alone. Each
// walk with flags 0, 0x02, 0x10 and 0x80 refuses the image (not for want
// of memory) or hands it out whole: decoded with every row it states, or
// encoded with the bytes its last filter reads (the JPEG as a DCT record,
// never the zeros behind it) or the stream's own bytes; the measure boxes
// the image's rectangle. Inline, the 4 x 2 image behind each follows with
// its samples.
TEST(ImageHandOut, EveryFilterStopsOnceTheRowsAreOut) {
  const std::string lzw = LzwZeros(290u << 20);
  ASSERT_LT(lzw.size(), 125000u);
  const std::string jpeg = Bin(Jpeg(64, 48, 24, 90));
  const std::string flateDct = DeflateRows(201, 1 << 20, [&](uint32_t y, uint8_t* o) {
    std::memset(o, 0, 1 << 20);
    if (y == 0) std::memcpy(o, jpeg.data(), jpeg.size());
  }, 9);
  ASSERT_LT(flateDct.size(), 260000u);
  std::string runs;  // 128 zeros for every two bytes
  for (int i = 0; i < (1 << 20); ++i) runs += std::string("\x81\x00", 2);
  const std::string flateLzw = Deflate(lzw);
  const std::string runs4m = runs + runs;
  const std::string flateRuns = Deflate(runs4m);
  ASSERT_LT(flateRuns.size(), 6000u);
  const std::string a85 = std::string(1 << 20, 'z') + "~>";
  const std::string gray = "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter ";
  const struct {
    const char* name;
    const std::string* data;
    const std::string* last;  // the data of the last filter
    uint32_t width, height, components;
    std::string filter, inlineFilter;  // inlineFilter empty: no inline case
  } cases[] = {
      {"lzw 1 x 1", &lzw, &lzw, 1, 1, 1, "/LZWDecode", "/LZW"},
      {"lzw claiming 16384 x 16384 rgb", &lzw, &lzw, 16384, 16384, 3, "/LZWDecode", ""},
      {"jpeg and 200 MB of zeros", &flateDct, &jpeg, 64, 48, 3, "[/FlateDecode /DCTDecode]", "[/Fl /DCT]"},
      {"flate over lzw", &flateLzw, &lzw, 1, 1, 1, "[/FlateDecode /LZWDecode]", "[/Fl /LZW]"},
      {"flate over runlength", &flateRuns, &runs4m, 1, 1, 1, "[/FlateDecode /RunLengthDecode]", "[/Fl /RL]"},
      {"2 MB of runlength", &runs, &runs, 1, 1, 1, "/RunLengthDecode", ""},
      {"1 MB of ascii85 z", &a85, &a85, 1, 1, 1, "/ASCII85Decode", ""},
  };
  const Bytes eight{1, 2, 3, 4, 5, 6, 7, 8};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string space = c.components == 3 ? "/ColorSpace /DeviceRGB" : "/ColorSpace /DeviceGray";
    // Whole: decoded rows, or what the last filter reads. One pixel is
    // cheap to decode: it is, unless asked to stay encoded.
    auto whole = [&](const Seen& s, int32_t flags) {
      if (c.width == 1 && flags != 0x80) {
        EXPECT_EQ(s.filter, 0);
      }
      if (s.filter == 0) {
        EXPECT_EQ(s.data.size(), size_t{c.width} * c.height * (s.bits / 8));
        if (c.width == 1) {
          EXPECT_EQ(s.data, Bytes{0});
        }
      } else {
        // Or the stream's own bytes, when the last filter's data run far
        // past what the rows need.
        EXPECT_TRUE(Bin(s.data) == *c.last || Bin(s.data) == *c.data) << s.filter << " " << s.data.size();
      }
    };
    const size_t index = static_cast<size_t>(&c - cases);
    ClaimPage page("handout-filters-" + std::to_string(index),
                   {Stream(*c.data, ImageDict(c.width, c.height, space + " /BitsPerComponent 8 /Filter " + c.filter))},
                   {{10, 20, 80, 60}});
    WalkEach(page.out, {0, 0x02, 0x10, 0x80}, 1,
             [&](const std::vector<Seen>& seen, int32_t flags) { whole(seen[0], flags); });
    page.out.reports.clear();
    TPDFRect box{};
    ASSERT_EQ(pdfComputeBBox(page.out.pdf, &box, 14), 1) << page.out.Last();
    ExpectBoxNear(box, 10, 20, 90, 80, 1);

    if (c.inlineFilter.empty()) continue;
    const std::string content = "q 10 0 0 10 10 10 cm BI /W " + std::to_string(c.width) + " /H " +
                                std::to_string(c.height) + " /BPC 8 /CS /" + (c.components == 3 ? "RGB" : "G") +
                                " /F " + c.inlineFilter + " ID " + *c.data +
                                "\nEI Q q 40 0 0 20 50 50 cm BI /W 4 /H 2 /BPC 8 /CS /G ID " + Bin(eight) + "\nEI Q";
    ImportedPage inlined("handout-filters-inline-" + std::to_string(index), "", content, {});
    for (int32_t flags : {0, 0x02, 0x10}) {
      SCOPED_TRACE(flags);
      const Claimed walked = WalkClaims(inlined.out, flags);
      ASSERT_TRUE(walked.refused.empty()) << walked.refused;
      ASSERT_EQ(walked.seen.size(), 2u);
      whole(walked.seen[0], flags);
      EXPECT_EQ(walked.seen[1].filter, 0);
      EXPECT_EQ(walked.seen[1].data, eight);
    }
  }
}

}  // namespace
}  // namespace zizi_test

namespace zizi_test {
namespace {

// A 102-byte JPEG 2000 codestream of a uniform 16384 x 16384 tile, under a
// dictionary of that size and of 64 x 48: each walk refuses it (not for
// want of memory) or hands it out whole (encoded with its own bytes, or
// every row decoded); the measure boxes the image's rectangle. The same
// codestream claiming 64 x 48 decodes.
TEST(ImageHandOut, Jpeg2000ClaimsPastTheirDataAreNotMadeUp) {
  const std::string claim = ClaimingJpx(16384, 16384);
  const struct {
    const char* name;
    std::string data;
    uint32_t width, height;
    bool decodes;
  } cases[] = {{"16384 under 16384", claim, 16384, 16384, false},
               {"16384 under 64 x 48", claim, 64, 48, false},
               {"64 x 48", ClaimingJpx(64, 48), 64, 48, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClaimPage page("handout-jpx-claim-" + std::to_string(&c - cases),
                   {Stream(c.data, ImageDict(c.width, c.height, "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /JPXDecode"))},
                   {{10, 20, 80, 60}});
    for (int32_t flags : {0, 0x02, 0x10}) {
      SCOPED_TRACE(flags);
      const Claimed walked = WalkClaims(page.out, flags);
      if (!walked.refused.empty()) {
        EXPECT_FALSE(c.decodes);
        EXPECT_EQ(walked.refused.find("memory"), std::string::npos) << walked.refused;
        continue;
      }
      ASSERT_EQ(walked.seen.size(), 1u);
      const Seen& s = walked.seen[0];
      if (s.filter == 7) {
        EXPECT_TRUE(!(flags & 0x02) || !c.decodes);
        EXPECT_EQ(Bin(s.data), c.data);
      } else {
        ASSERT_EQ(s.filter, 0);
        EXPECT_TRUE(c.decodes);
        ASSERT_EQ(s.data.size(), size_t{c.width} * c.height);
        EXPECT_NEAR(s.data[0], 128, 1);
      }
    }
    page.out.reports.clear();
    TPDFRect box{};
    ASSERT_EQ(pdfComputeBBox(page.out.pdf, &box, 8), 1) << page.out.Last();
    EXPECT_NEAR(box.Left, 10, 1);
    EXPECT_NEAR(box.Right, 90, 1);
    EXPECT_NEAR(box.Bottom, 20, 1);
    EXPECT_NEAR(box.Top, 80, 1);
  }
}

}  // namespace
}  // namespace zizi_test

namespace zizi_test {
namespace {

// Rows laid out by a PNG predictor (Sub on odd rows, Up on even) in rows of
// `row` bytes.
Bytes PngPredicted(const Bytes& data, size_t row) {
  Bytes out;
  for (size_t start = 0, y = 0; start < data.size(); start += row, ++y) {
    const uint8_t tag = y % 2 ? 1 : 2;
    out.push_back(tag);
    for (size_t i = start; i < start + row; ++i) {
      const uint8_t v = i < data.size() ? data[i] : 0;
      const uint8_t left = i > start ? data[i - 1] : 0;
      const uint8_t up = start > 0 ? data[i - row] : 0;
      out.push_back(static_cast<uint8_t>(v - (tag == 1 ? left : up)));
    }
  }
  return out;
}

// Gray samples of `bits` each laid out by the TIFF predictor: each sample
// less the one before it in its row, modulo 2^bits.
Bytes TiffPredicted(const std::vector<uint32_t>& samples, uint32_t width, uint32_t bits) {
  const uint32_t mask = bits == 16 ? 0xFFFF : (1u << bits) - 1;
  const size_t rowBytes = (size_t{width} * bits + 7) / 8;
  Bytes out(rowBytes * (samples.size() / width), 0);
  for (size_t i = 0; i < samples.size(); ++i) {
    const size_t x = i % width, y = i / width;
    const uint32_t d = (samples[i] - (x > 0 ? samples[i - 1] : 0)) & mask;
    uint8_t* row = out.data() + y * rowBytes;
    if (bits == 16) {
      row[2 * x] = static_cast<uint8_t>(d >> 8), row[2 * x + 1] = static_cast<uint8_t>(d);
    } else {
      row[x * bits / 8] |= static_cast<uint8_t>(d << (8 - bits - x * bits % 8));
    }
  }
  return out;
}

// Predicted data are handed out decoded under flags 0 and 0x80: a PNG
// predictor in rows narrower than the image (/Columns 50 for 100 x 100 RGB)
// with the samples pdfimages extracts, and the TIFF predictor at 1, 2, 4
// and 16 bits with their true samples (pdfimages gets 16 bits wrong), or
// refused.
TEST(ImageHandOut, PredictedRowsAreUndoneAsTheParametersSay) {
  if (!HaveTool("pdfimages")) GTEST_SKIP() << "pdfimages is needed";
  Bytes rgb(100 * 100 * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>((i * 37) ^ (i >> 5));
  struct Case {
    std::string name, image;
    std::vector<Px> want;  // empty: what pdfimages extracts
  };
  std::vector<Case> cases;
  cases.push_back({"columns 50", Stream(Bin(Deflated(PngPredicted(rgb, 50))),
                                        ImageDict(100, 100, "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode "
                                                            "/DecodeParms << /Predictor 15 /Columns 50 >>")),
                   {}});
  for (uint32_t bits : {1u, 2u, 4u, 16u}) {
    std::vector<uint32_t> samples;
    std::vector<Px> want;
    const uint32_t max = bits == 16 ? 0xFFFF : (1u << bits) - 1;
    for (uint32_t i = 0; i < 16 * 4; ++i) {
      samples.push_back((i * 7919u + i / 16 * 31u) % (max + 1));
      want.push_back(Px{2, {static_cast<int>((samples.back() * 255.0) / max + 0.5)}});
    }
    cases.push_back({"tiff predictor " + std::to_string(bits) + " bits",
                     Stream(Bin(Deflated(TiffPredicted(samples, 16, bits))),
                            ImageDict(16, 4, "/ColorSpace /DeviceGray /BitsPerComponent " + std::to_string(bits) +
                                                 " /Filter /FlateDecode /DecodeParms << /Predictor 2 /BitsPerComponent " +
                                                 std::to_string(bits) + " /Columns 16 >>")),
                     want});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stem = "handout-predicted-" + std::to_string(&c - cases.data());
    ClaimPage page(stem, {c.image}, {{10, 20, 80, 60}});
    std::vector<Px> want = c.want;
    if (want.empty()) {
      const std::filesystem::path prefix = ScratchDir() / (stem + "-ref");
      ASSERT_EQ(RunTool({"pdfimages", "-tiff", page.source.string(), prefix.string()}).status, 0);
      int width = 0, height = 0;
      const std::filesystem::path extracted = Extracted(prefix);
      want = ReferencePixels(extracted, width, height);
      std::filesystem::remove(extracted);
      ASSERT_EQ(width * height, 100 * 100);
    }
    for (int32_t flags : {0, 0x80}) {
      SCOPED_TRACE(flags);
      const Claimed walked = WalkClaims(page.out, flags);
      if (!c.want.empty() && !walked.refused.empty()) {
        EXPECT_EQ(walked.refused, "ParseContent: Error reading image!");
        continue;
      }
      ASSERT_TRUE(walked.refused.empty()) << walked.refused;
      ASSERT_EQ(walked.seen.size(), 1u);
      const Seen& s = walked.seen[0];
      ASSERT_EQ(s.filter, 0);
      const std::vector<Px> got = RecordPixels(s);
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].kind, want[i].kind) << i;
        for (size_t k = 0; k < 4; ++k) ASSERT_NEAR(got[i].v[k], want[i].v[k], c.want.empty() ? 0 : 1) << i;
      }
    }
  }
}

}  // namespace
}  // namespace zizi_test

namespace zizi_test {
namespace {

// The mean of each of a record's n channels.
std::vector<double> ChannelMeans(const Seen& s, size_t n) {
  std::vector<double> sums(n, 0.0);
  for (size_t i = 0; i < s.data.size(); ++i) sums[i % n] += s.data[i];
  for (double& v : sums) v /= static_cast<double>(std::max<size_t>(s.data.size() / n, 1));
  return sums;
}

// A box found by the measure inside the rectangle (left, bottom, right,
// top), within 1 pt.
void ExpectBoxInside(const TPDFRect& box, double left, double bottom, double right, double top) {
  EXPECT_GE(box.Left, left - 1);
  EXPECT_GE(box.Bottom, bottom - 1);
  EXPECT_LE(box.Right, right + 1);
  EXPECT_LE(box.Top, top + 1);
  EXPECT_LT(box.Left, box.Right);
  EXPECT_LT(box.Bottom, box.Top);
}

// 1024 x 1024 gray images whose Flate data inflate to 200 MiB that the
// filter behind makes nothing of (blanks, newlines, LZW clear codes, empty
// stored blocks), and a 64 x 48 JPEG without its end marker followed by
// 200 MiB of zeros, drawn over [20 50 40 70], as XObjects and (ASCII85,
// JPEG) inline with a 4 x 2 image inside the same square behind. Each walk
// hands the image out with exactly its rows decoded, with the stream's own
// bytes, or (the JPEG) as a DCT record starting with the JPEG and no larger
// than 4 MB, or decoded to its colour; or leaves it out, never for want of
// memory. The measure and the empty-page check run through.
TEST(ImageHandOut, FillerBehindAStageAheadIsNotDecodedToItsEnd) {
  Bytes rgb;
  for (int i = 0; i < 64 * 48; ++i) rgb.insert(rgb.end(), {90, 120, 200});
  std::string jpeg = Bin(JpegOf(64, 48, rgb));
  ASSERT_EQ(jpeg.substr(jpeg.size() - 2), "\xFF\xD9");
  jpeg.resize(jpeg.size() - 2);
  const struct {
    const char* name;
    std::string data, filter, inlineFilter;  // inlineFilter empty: no inline case
    uint32_t width, height, components;
  } cases[] = {
      {"ascii85 over blanks", DeflatedFiller(200, " "), "[/FlateDecode /ASCII85Decode]", "[/Fl /A85]", 1024, 1024, 1},
      {"asciihex over newlines", DeflatedFiller(200, "\n"), "[/FlateDecode /ASCIIHexDecode]", "", 1024, 1024, 1},
      {"lzw over clear codes", DeflatedFiller(190, LzwClearCodes()), "[/FlateDecode /LZWDecode]", "", 1024, 1024, 1},
      {"flate over empty blocks", DeflatedFiller(200, EmptyStoredBlock(), ZlibHeader()),
       "[/FlateDecode /FlateDecode]", "", 1024, 1024, 1},
      {"jpeg without end over zeros", DeflatedFiller(200, std::string(1, '\0'), jpeg), "[/FlateDecode /DCTDecode]",
       "[/Fl /DCT]", 64, 48, 3},
  };
  const Bytes eight{1, 2, 3, 4, 5, 6, 7, 8};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_GT(c.data.size(), 150000u);
    EXPECT_LT(c.data.size(), 400000u);
    const bool isJpeg = c.components == 3;
    auto check = [&](const Seen& s, int32_t flags) {
      if (s.filter == 0) {
        ASSERT_EQ(s.data.size(), size_t{c.width} * c.height * (flags == 0x10 ? 1 : c.components));
        if (isJpeg && flags != 0x10) {
          const std::vector<double> means = ChannelMeans(s, 3);
          EXPECT_NEAR(means[0], 90, 4);
          EXPECT_NEAR(means[1], 120, 4);
          EXPECT_NEAR(means[2], 200, 4);
        }
      } else if (isJpeg && s.filter == 4) {  // DCT
        EXPECT_EQ(Bin(s.data).substr(0, jpeg.size()), jpeg);
        EXPECT_LE(s.data.size(), 4u << 20);
      } else {
        EXPECT_EQ(s.data.size(), c.data.size()) << s.filter;
        EXPECT_TRUE(Bin(s.data) == c.data) << s.filter;
      }
    };
    auto roads = [&](ImportOutput& out, size_t images) {
      for (int32_t flags : {0, 0x02, 0x10}) {
        SCOPED_TRACE(flags);
        const Claimed walked = WalkClaims(out, flags);
        EXPECT_EQ(walked.refused.find("memory"), std::string::npos) << walked.refused;
        ASSERT_GE(walked.seen.size(), images - 1);
        if (walked.seen.size() == images) check(walked.seen[0], flags);
        if (images == 2) {
          EXPECT_EQ(walked.seen.back().data, eight);
        }
      }
      out.reports.clear();
      TPDFRect box{};
      if (pdfComputeBBox(out.pdf, &box, 14) == 1) ExpectBoxInside(box, 20, 50, 40, 70);
      EXPECT_EQ(pdfIsEmptyPage(out.pdf), 0);
      for (const std::string& report : out.reports) EXPECT_EQ(report.find("memory"), std::string::npos) << report;
    };
    const size_t index = static_cast<size_t>(&c - cases);
    const std::string dims = std::to_string(c.width) + " /Height " + std::to_string(c.height);
    ImportedPage page("handout-filler-" + std::to_string(index), "/XObject << /Im 5 0 R >>", "q 20 0 0 20 20 50 cm /Im Do Q",
                      {Stream(c.data, "/Type /XObject /Subtype /Image /Width " + dims + " /ColorSpace " +
                                          (isJpeg ? "/DeviceRGB" : "/DeviceGray") + " /BitsPerComponent 8 /Filter " +
                                          c.filter)});
    roads(page.out, 1);
    if (c.inlineFilter.empty()) continue;
    const std::string content = "q 20 0 0 20 20 50 cm BI /W " + std::to_string(c.width) + " /H " +
                                std::to_string(c.height) + " /BPC 8 /CS /" + (isJpeg ? "RGB" : "G") + " /F " +
                                c.inlineFilter + " ID " + c.data + "\nEI Q q 10 0 0 10 25 55 cm BI /W 4 /H 2 /BPC 8 /CS /G ID " +
                                Bin(eight) + "\nEI Q";
    ImportedPage inlined("handout-filler-inline-" + std::to_string(index), "", content, {});
    roads(inlined.out, 2);
  }
}

// A 1 x 1 inline image under [/Fl /Fl /AHx] in a file of about 1,000 bytes
// whose hex text is 200 MiB of blanks and then "80>": the walk hands it out
// decoded, or refuses it (its bytes would still need three filters), the
// measure boxes its square and the page text walk runs through.
TEST(ImageHandOut, InlineHexOfBlanksUnderTwoFlatesIsWalked) {
  const std::string data = Deflate(DeflatedFiller(200, " ", "", "80>"));
  const std::string content = "q 10 0 0 10 20 50 cm BI /W 1 /H 1 /BPC 8 /CS /G /F [/Fl /Fl /AHx] ID " + data + "\nEI Q";
  ImportedPage page("handout-blanks-two-flates", "", content, {});
  EXPECT_LT(std::filesystem::file_size(page.source), 1600u);
  const Claimed walked = WalkClaims(page.out, 0);
  if (walked.seen.empty()) {
    EXPECT_FALSE(walked.refused.empty());
  } else {
    EXPECT_TRUE(walked.refused.empty()) << walked.refused;
    ASSERT_EQ(walked.seen.size(), 1u);
    EXPECT_EQ(walked.seen[0].filter, 0);
    EXPECT_EQ(walked.seen[0].data, Bytes{0x80});
  }
  // A refused image draws nothing: the measure of this page, which holds
  // nothing else, finds no box.
  TPDFRect box{};
  page.out.reports.clear();
  EXPECT_EQ(pdfComputeBBox(page.out.pdf, &box, 8), walked.seen.empty() ? 0 : 1) << page.out.Last();
  if (!walked.seen.empty()) ExpectBoxNear(box, 20, 50, 30, 60, 1);
  page.out.reports.clear();
  TPDFStack stack;
  std::memset(&stack, 0, sizeof stack);
  ASSERT_EQ(pdfInitStack(page.out.pdf, &stack), 1);
  while (pdfGetPageText(page.out.pdf, &stack) == 1) {
  }
  EXPECT_EQ(page.out.Last(), "");
}

// An 8 x 8 gray inline JPEG under Flate whose APP0 length (0xFFFF) runs past
// its data, drawn 50 x 50: handed out with 0x02 and 0x12 as its 64 samples,
// or still encoded as the JPEG's own bytes under its filter, or left out;
// never the JPEG's bytes called samples.
TEST(ImageHandOut, UndecodableInlineJpegIsNotCalledSamples) {
  std::string jpeg = Bin(Jpeg(8, 8, 8, 100));
  ASSERT_EQ(jpeg.substr(0, 4), "\xFF\xD8\xFF\xE0");
  jpeg[4] = jpeg[5] = '\xFF';
  const std::string content = "q 50 0 0 50 20 20 cm BI /W 8 /H 8 /BPC 8 /CS /G /F [/Fl /DCT] ID " + Deflate(jpeg) +
                              "\nEI Q q 40 0 0 20 100 20 cm BI /W 4 /H 2 /BPC 8 /CS /G ID " +
                              std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8) + "\nEI Q";
  ImportedPage page("handout-inline-jpeg-app0", "", content, {});
  for (int32_t flags : {0x02, 0x12}) {
    SCOPED_TRACE(flags);
    const Claimed walked = WalkClaims(page.out, flags);
    ASSERT_FALSE(walked.seen.empty());
    EXPECT_EQ(walked.seen.back().width, 4);
    if (walked.seen.size() == 1) {
      EXPECT_EQ(walked.refused, "ParseContent: Error reading image!");
      continue;
    }
    ASSERT_EQ(walked.seen.size(), 2u);
    const Seen& s = walked.seen[0];
    if (s.filter == 0) {
      EXPECT_EQ(s.data.size(), 64u);
      EXPECT_NE(Bin(s.data).substr(0, 2), "\xFF\xD8");
    } else {
      EXPECT_EQ(s.filter, 4);  // DCT
      EXPECT_TRUE(Bin(s.data) == jpeg) << s.data.size();
    }
  }
}

// An RGB image handed out as CMYK (0x40) and written as a JPEG file keeps
// its colours for the readers of the file (PIL) and for the engine, whether
// the file is inserted decoded or kept as its DCT data. Control: handed out
// as RGB (0x20).
TEST(ImageHandOut, CmykJpegFilesKeepTheirColours) {
  const std::vector<int> colour = {30, 60, 200};
  std::string rgb;
  for (int i = 0; i < 64; ++i)
    for (int c : colour) rgb.push_back(static_cast<char>(c));
  for (int32_t flags : {0x40, 0x20}) {
    for (int32_t filter : {0, 1}) {
      SCOPED_TRACE("flags " + std::to_string(flags) + " filter " + std::to_string(filter));
      const std::string name = "cmyk-jpeg-" + std::to_string(flags) + "-" + std::to_string(filter);
      ImportedPage page(name, {Stream(rgb, "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB "
                                           "/BitsPerComponent 8")});
      const std::filesystem::path file = ScratchDir() / (name + ".jpg");
      ASSERT_EQ(pdfCreateImageA(page.out.pdf, file.c_str(), 1), 1) << page.out.Last();
      const std::vector<Seen> written = HandOut(page.out.pdf, flags, 1);
      ASSERT_EQ(written.size(), 1u);
      EXPECT_EQ(written[0].added, 1) << page.out.Last();
      ASSERT_EQ(pdfCloseImage(page.out.pdf), 1) << page.out.Last();
      const ToolResult pil = RunTool({"/usr/bin/python3", "-c",
                                      "import sys\nfrom PIL import Image\n"
                                      "print(*Image.open(sys.argv[1]).convert('RGB').getpixel((4, 4)))",
                                      file.string()});
      ASSERT_EQ(pil.status, 0) << pil.output;
      std::istringstream read(pil.output);
      for (int c : colour) {
        int v = -1;
        read >> v;
        EXPECT_NEAR(v, c, 3) << pil.output;
      }
      // The file inserted on a page of its own, decoded (no compression)
      // or as it is (JPEG), and handed out as RGB pixels.
      ASSERT_EQ(pdfEndPage(page.out.pdf), 1);
      ASSERT_EQ(pdfAppend(page.out.pdf), 1);
      ASSERT_EQ(pdfSetCompressionFilter(page.out.pdf, filter), 1);
      ASSERT_EQ(pdfSetCompressionLevel(page.out.pdf, filter == 0 ? 0 : 1), 1);
      ASSERT_GE(pdfInsertImage(page.out.pdf, 10, 10, 80, 80, file.c_str()), 0) << page.out.Last();
      const std::vector<Seen> back = HandOut(page.out.pdf, 0x22);
      ASSERT_EQ(back.size(), 1u);
      ASSERT_EQ(back[0].bits, 24);
      const std::vector<int> got = RecordColour(back[0], 4, 4);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], colour[c], 3) << "channel " << c;
    }
  }
}

}  // namespace
}  // namespace zizi_test
