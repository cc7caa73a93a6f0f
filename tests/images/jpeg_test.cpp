// JPEG through libjpeg: decoding against ImageMagick, header answers,
// ICC profiles, the writer, the lossless copy and damaged files.
#include <gtest/gtest.h>

#include <string>

#include "image_fixtures.h"
#include "images/image_errors.h"
#include "images/jpeg_copy.h"
#include "images/jpeg_reader.h"
#include "images/jpeg_writer.h"
#include "pixel_helpers.h"
#include "support/alloc_failure.h"

using namespace ZADADU;
using namespace zizi_test;

namespace {

// Checks the JPEG reader, the writer, the lossless copy and the image-level loaders against
// external command-line tools, with generated pictures as input. A picture from MakePPM usually
// becomes a file through cjpeg or convert, may then have some bytes patched, and goes through a
// CStream into CJPEGReader, whose pixels and getters are compared with known values. Writer output
// goes the other way, from a CPixelBuffer through a CStream to djpeg. Tests that need a tool skip
// themselves when it is not installed, and the tools exchange files with the tests through the
// directory from ScratchDir.
bool HaveJpegTools() { return RunCommand("command -v cjpeg djpeg >/dev/null 2>&1"); }

// Single quotes keep spaces and shell characters in the path literal. The path must not contain a
// single quote itself, since that would end the quoting.
std::string Q(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// A photo-like JPEG made by cjpeg from a generated picture.
Bytes MakeJpeg(const std::string& options, uint32_t w = 40, uint32_t h = 30) {
  const auto dir = ScratchDir();
  WriteBytes(dir / "src.ppm", MakePPM(w, h));
  // With no output file named, cjpeg writes the JPEG to standard output, so the file comes back as
  // the command's output.
  return CommandOutput("cjpeg " + options + " " + Q(dir / "src.ppm"));
}

// The stream lives only for this call, so whatever a test asks afterwards must come from the
// reader's own state. The const_cast only satisfies SetBuffer's parameter type; the vector keeps
// owning the bytes.
EngineResult ReadImage(CJPEGReader& reader, const Bytes& file, int32_t page = 0) {
  CStream s(128);
  s.SetBuffer(const_cast<uint8_t*>(file.data()), uint32_t(file.size()));
  return reader.ReadImage(s, page);
}

// TakePixels hands its buffer over, so it has to be released here with std::free after the copy.
// If the pointer stays null and the count 0, the result is an empty vector and the free does
// nothing.
Bytes Pixels(CJPEGReader& reader) {
  uint8_t* p = nullptr;
  uint32_t n = 0;
  reader.TakePixels(p, n);
  Bytes out(p, p + n);
  std::free(p);
  return out;
}

// djpeg's decoding of a JPEG file as PNM samples after the header.
Bytes DjpegSamples(const Bytes& jpeg) {
  const auto dir = ScratchDir();
  WriteBytes(dir / "in.jpg", jpeg);
  const Bytes pnm = CommandOutput("djpeg -pnm " + Q(dir / "in.jpg") + " 2>/dev/null");
  // Skip the three header lines of "P5|P6\nW H\n255\n".
  size_t at = 0;
  // The index ends one past the third newline. For "P6\n40 30\n255\n" the lines take 3, 6 and 4
  // bytes, so samples start at 13. Empty output from a failed djpeg leaves the index at 0 and
  // gives an empty result.
  for (int lines = 0; lines < 3 && at < pnm.size(); ++at)
    if (pnm[at] == '\n') ++lines;
  return Bytes(pnm.begin() + std::ptrdiff_t(at), pnm.end());
}

// Inserts a marker segment right after SOI.
Bytes WithSegment(Bytes jpeg, uint8_t marker, const Bytes& body) {
  // The segment length is big-endian and counts its own two bytes but not the marker. A 17-byte
  // body therefore stores 19, as 0x00 0x13. The body must stay within 65533 bytes to fit the
  // field.
  Bytes seg = {0xFF, marker, uint8_t((body.size() + 2) >> 8), uint8_t(body.size() + 2)};
  seg.insert(seg.end(), body.begin(), body.end());
  // Inserting at offset 2 puts the new segment in front of one inserted earlier, so repeated calls
  // build the file in reverse order.
  jpeg.insert(jpeg.begin() + 2, seg.begin(), seg.end());
  return jpeg;
}

Bytes IccChunk(uint8_t seq, uint8_t count, const std::string& data) {
  // An ICC segment starts with this zero-terminated 12-byte tag, then a chunk number counted from
  // 1 and the total number of chunks. Profile data begin at byte 14 of the body.
  Bytes b = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, seq, count};
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

}  // namespace

TEST(JpegReaderTest, MatchesImageMagick) {
  if (!HaveImageMagick() || !HaveJpegTools()) GTEST_SKIP() << "ImageMagick or cjpeg is missing";
  const auto dir = ScratchDir();
  // The source picture stays the same and only the coding changes. With 2x2 sampling one coded
  // unit covers 16 x 16 pixels, so 40 x 30 leaves partial units at the right and bottom edges that
  // the reader has to crop.
  const struct {
    const char* name;
    const char* options;
  } cases[] = {{"baseline", "-quality 90"},
               {"gray", "-grayscale"},
               {"progressive", "-progressive"},
               {"restart_markers", "-restart 1"},
               {"arithmetic", "-arithmetic"},
               {"subsampled_2x2", "-sample 2x2"}};
  for (const auto& c : cases) {
    const auto file = dir / (std::string(c.name) + ".jpg");
    WriteBytes(file, MakeJpeg(c.options));
    SCOPED_TRACE(c.name);
    ExpectMatchesMagick(file, 1);
  }
}

TEST(JpegReaderTest, InfoAndResolution) {
  if (!HaveJpegTools()) GTEST_SKIP() << "cjpeg is missing";
  // 33 x 17 is no multiple of 8 or 16, so a reader that reported the padded block size instead of
  // the picture size would fail here.
  const Bytes rgb = MakeJpeg("", 33, 17);
  CJPEGReader reader;
  CStream s(128);
  s.SetBuffer(const_cast<uint8_t*>(rgb.data()), uint32_t(rgb.size()));
  ASSERT_EQ(reader.ReadInfo(s, 0), 0);
  EXPECT_EQ(reader.GetWidth(), 33u);
  EXPECT_EQ(reader.GetHeight(), 17u);
  EXPECT_EQ(reader.GetBitsPerPixel(), 24);

  // The JFIF densities are reported as stored, whatever the unit; under 72 is 0.
  const struct {
    // Unit 1 is per inch, 2 per centimetre and 0 a bare aspect ratio. The 118 of unit 2 must come
    // back as 118, not converted to about 300 per inch. Each axis is judged by itself: 71 and 96
    // give 0 and 96.
    uint8_t unit;
    uint16_t x, y;
    int32_t wantX, wantY;
  } cases[] = {{1, 300, 150, 300, 150}, {2, 118, 72, 118, 72}, {0, 0, 0, 0, 0}, {1, 71, 96, 0, 96}};
  for (const auto& c : cases) {
    Bytes file = rgb;
    // cjpeg writes APP0 JFIF right after SOI: unit at 13, densities at 14 and 16.
    ASSERT_EQ(std::string(file.begin() + 6, file.begin() + 10), "JFIF");
    // SOI, the APP0 marker and the length take 6 bytes, "JFIF" with its zero 5 and the version 2,
    // which puts the unit at 13. The densities are big-endian, so 300 is stored as 0x01 0x2C.
    file[13] = c.unit;
    file[14] = uint8_t(c.x >> 8), file[15] = uint8_t(c.x);
    file[16] = uint8_t(c.y >> 8), file[17] = uint8_t(c.y);
    CStream f(128);
    f.SetBuffer(file.data(), uint32_t(file.size()));
    // Starting from -1 tells a reported 0 from a value the call never set.
    int32_t x = -1, y = -1;
    EXPECT_EQ(reader.ReadResolution(f, 0, x, y), 0);
    EXPECT_EQ(x, c.wantX);
    EXPECT_EQ(y, c.wantY);
  }
}

TEST(JpegReaderTest, CmykSamplesAreInvertedUnlessPageIsMinusOne) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick is missing";
  const auto dir = ScratchDir();
  WriteBytes(dir / "src.ppm", MakePPM(16, 8));
  ASSERT_TRUE(RunCommand("convert " + Q(dir / "src.ppm") + " -colorspace CMYK " +
                         Q(dir / "cmyk.jpg")));
  const Bytes file = ReadBytes(dir / "cmyk.jpg");
  // The same file is read twice, because the page argument alone decides whether the samples are
  // inverted.
  CJPEGReader stored, inverted;
  ASSERT_EQ(ReadImage(stored, file, -1), 0);
  ASSERT_EQ(ReadImage(inverted, file, 0), 0);
  EXPECT_EQ(stored.GetBitsPerPixel(), 32);
  EXPECT_TRUE(stored.IsCMYK());
  const Bytes a = Pixels(stored), b = Pixels(inverted);
  ASSERT_EQ(a.size(), size_t{16} * 8 * 4);
  ASSERT_EQ(a.size(), b.size());
  // The complement is taken on a promoted int, so it needs the cast back to a byte before
  // comparing: a stored 0x00 must appear as 0xFF in the inverted read.
  for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(uint8_t(~a[i]), b[i]) << i;
}

TEST(JpegReaderTest, IccProfileChunksAreJoinedInOrder) {
  if (!HaveJpegTools()) GTEST_SKIP() << "cjpeg is missing";
  const Bytes base = MakeJpeg("", 8, 8);
  // Because each chunk goes in directly after SOI, the last one listed comes first in the file.
  // That is why "in_order" lists chunk 2 before chunk 1.
  const struct {
    const char* name;
    std::vector<Bytes> chunks;  // inserted in this order, each after SOI
    // An empty string means the profile is dropped as a whole: with chunk 2 of 3 missing, neither
    // "abc" nor "ghi" may be kept.
    std::string want;
  } cases[] = {
      {"in_order", {IccChunk(2, 2, "def"), IccChunk(1, 2, "abc")}, "abcdef"},
      {"out_of_order", {IccChunk(1, 2, "abc"), IccChunk(2, 2, "def")}, "abcdef"},
      {"missing_chunk", {IccChunk(1, 3, "abc"), IccChunk(3, 3, "ghi")}, ""},
      {"duplicate", {IccChunk(1, 2, "abc"), IccChunk(1, 2, "abc")}, ""},
      {"counts_differ", {IccChunk(1, 2, "abc"), IccChunk(2, 3, "def")}, ""},
  };
  for (const auto& c : cases) {
    Bytes file = base;
    for (const Bytes& chunk : c.chunks) file = WithSegment(file, 0xE2, chunk);
    CJPEGReader reader;
    // A broken profile must not cost the picture, so the read has to succeed in the incomplete
    // cases too.
    ASSERT_EQ(ReadImage(reader, file), 0) << c.name;
    CStream& side = reader.GetStream();
    const std::string got(reinterpret_cast<const char*>(side.GetPointerAt(0)),
                          side.GetBufferSize());
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(JpegReaderTest, DamagedFilesGiveReadErrors) {
  if (!HaveJpegTools()) GTEST_SKIP() << "cjpeg is missing";
  const Bytes good = MakeJpeg("", 40, 30);
  Bytes huge = good;
  // Find SOF0 and claim 65000 x 65000 pixels: refused before any decoding.
  for (size_t i = 2; i + 9 < huge.size(); ++i)
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
      // After the SOF0 marker come two length bytes and one precision byte, so height is at
      // offsets 5 and 6 and width at 7 and 8. 0xFDE8 is 65000.
      huge[i + 5] = 0xFD, huge[i + 6] = 0xE8, huge[i + 7] = 0xFD, huge[i + 8] = 0xE8;
      break;
    }
  // 16000 x 16000 claimed by a file of a few hundred bytes: refused before
  // anything is allocated for its rows.
  Bytes claim = good;
  for (size_t i = 2; i + 9 < claim.size(); ++i)
    if (claim[i] == 0xFF && claim[i + 1] == 0xC0) {
      // 0x3E80 is 16000. At three bytes per pixel the claim amounts to 768 million bytes of rows,
      // although both sides are within what the format can express.
      claim[i + 5] = 0x3E, claim[i + 6] = 0x80, claim[i + 7] = 0x3E, claim[i + 8] = 0x80;
      break;
    }
  Bytes badTable = good;
  // The byte after the DHT marker and its length holds the table class in the high half and the id
  // in the low half, so 0x7F reads as class 7, id 15.
  for (size_t i = 2; i + 4 < badTable.size(); ++i)
    if (badTable[i] == 0xFF && badTable[i + 1] == 0xC4) {
      badTable[i + 4] = 0x7F;  // Huffman table class/id out of range
      break;
    }
  // SOI and the JFIF segment fill the first 20 bytes, so "header_cut" ends inside the first
  // quantization table. The two false size claims expect kImgReadError, unlike the other rows,
  // which expect kReadError.
  const struct {
    const char* name;
    Bytes file;
    EngineResult want;
  } cases[] = {
      {"only_soi", {0xFF, 0xD8}, kReadError},
      {"empty", {}, kReadError},
      {"not_jpeg", {'h', 'e', 'l', 'l', 'o'}, kReadError},
      {"header_cut", Bytes(good.begin(), good.begin() + 40), kReadError},
      {"huge_size", huge, kImgReadError},
      {"claim_past_its_data", claim, kImgReadError},
      {"bad_huffman_table", badTable, kReadError},
  };
  for (const auto& c : cases) {
    CJPEGReader reader;
    EXPECT_EQ(ReadImage(reader, c.file), c.want) << c.name;
    // A failed read must not leave the dimensions it met in the header behind; callers would
    // otherwise see a size without pixels.
    EXPECT_EQ(reader.GetWidth(), 0u) << c.name;
  }
  // Data cut inside the scan do not make the missing rows up; data that
  // lack only the end marker decode.
  size_t scan = 0;
  // Stops at the first SOS marker; the zero in scan doubles as "not found yet", which works
  // because the search starts at offset 2.
  for (size_t i = 2; i + 1 < good.size() && !scan; ++i)
    if (good[i] == 0xFF && good[i + 1] == 0xDA) scan = i;
  ASSERT_GT(scan, 0u);
  CJPEGReader cut;
  // The cut is halfway between the start of the scan and the end of the file, so the header is
  // whole and only entropy-coded data are missing.
  EXPECT_EQ(ReadImage(cut, Bytes(good.begin(), good.begin() + (scan + good.size()) / 2)), kReadError);
  EXPECT_EQ(cut.GetHeight(), 0u);
  CJPEGReader noEnd;
  // Dropping two bytes removes exactly the EOI marker, 0xFF 0xD9.
  EXPECT_EQ(ReadImage(noEnd, Bytes(good.begin(), good.end() - 2)), 0);
  EXPECT_EQ(noEnd.GetHeight(), 30u);
}

TEST(JpegWriterTest, WritesWhatDjpegDecodes) {
  if (!HaveJpegTools()) GTEST_SKIP() << "djpeg is missing";
  const uint32_t w = 24, h = 16;
  Bytes rgb, gray;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // The ramps stay within a byte, with 23 * 10 = 230 and 15 * 15 = 225 as the largest values.
      // Smooth content keeps the loss from JPEG small enough for the tolerance below.
      const uint8_t v[3] = {uint8_t(x * 10), uint8_t(y * 15), uint8_t(128)};
      rgb.insert(rgb.end(), v, v + 3);
      gray.push_back(uint8_t(x * 10));
    }
  Bytes bgr = rgb;
  for (size_t i = 0; i < bgr.size(); i += 3) std::swap(bgr[i], bgr[i + 2]);
  const struct {
    const char* name;
    BufferSpec spec;
    Bytes rows;
    Bytes want;
  } cases[] = {
      {"rgb", BufferSpec(24, w, h), rgb, rgb},
      {"bgr", BufferSpec(24, w, h, 0, true), bgr, rgb},
      {"bottom_up_gray", BufferSpec(8, w, h, -int32_t(w)), gray, gray},
  };
  Bytes first;
  for (const auto& c : cases) {
    CPixelBuffer px;
    ASSERT_EQ(Fill(px, c.spec, c.rows), 0);
    CStream out(128);
    CJPEGWriter writer(out);
    ASSERT_EQ(writer.Write(px, 1, 1, 100), 0) << c.name;
    const Bytes file(out.GetPointerAt(0), out.GetPointerAt(0) + out.GetBufferSize());
    // Blue-green-red rows are put into red-green-blue order first.
    if (first.empty()) first = file;
    // The comparison relies on the "rgb" row being first in the table, since that is the file kept
    // in first. Equal bytes are expected because both rows describe the same colours.
    if (std::string(c.name) == "bgr") {
      EXPECT_EQ(file, first);
    }
    // jpeginfo is optional: without it only this extra integrity check is left out, not the test.
    if (RunCommand("command -v jpeginfo >/dev/null 2>&1")) {
      const auto path = ScratchDir() / "w.jpg";
      WriteBytes(path, file);
      const Bytes check = CommandOutput("jpeginfo -c " + Q(path));
      EXPECT_NE(std::string(check.begin(), check.end()).find(" OK"), std::string::npos) << c.name;
    }
    const Bytes decoded = DjpegSamples(file);
    ASSERT_EQ(decoded.size(), c.want.size()) << c.name;
    // Even at quality 100 the colour conversion and the DCT round, so the decoded samples are held
    // to a largest difference of 12 instead of equality.
    int worst = 0;
    for (size_t i = 0; i < decoded.size(); ++i)
      worst = std::max(worst, std::abs(int(decoded[i]) - int(c.want[i])));
    EXPECT_LE(worst, 12) << c.name;
  }
}

TEST(JpegWriterTest, QualityLevelAndDepths) {
  CPixelBuffer px;
  ASSERT_EQ(Fill(px, BufferSpec(24, 16, 16), Bytes(16 * 16 * 3, 0x5A)), 0);
  // Byte 7 is the green sample of the third pixel. Without it the picture would be flat and carry
  // almost nothing for quality or level to change.
  px.Pixels()[7] = 0xF0;
  // Each call uses a new stream and writer, so two results can be compared byte for byte. EXPECT
  // is used because a failing ASSERT returns without a value, which a lambda returning Bytes
  // cannot do.
  auto write = [&](int32_t level, int32_t quality) {
    CStream out(128);
    CJPEGWriter writer(out);
    writer.SetResolution(300, 200);
    EXPECT_EQ(writer.Write(px, 1, level, quality), 0);
    return Bytes(out.GetPointerAt(0), out.GetPointerAt(0) + out.GetBufferSize());
  };
  EXPECT_EQ(write(1, 750), write(1, 75));  // tenths above 100
  // Quality 0 stands for the best quality, not the worst.
  EXPECT_EQ(write(1, 0), write(1, 100));
  // Level 3 must change the coded file compared with level 1, and must never make this picture
  // larger.
  const Bytes optimized = write(3, 75);
  EXPECT_NE(optimized, write(1, 75));
  EXPECT_LE(optimized.size(), write(1, 75).size());
  // The densities carry the resolution.
  const Bytes f = write(1, 75);
  EXPECT_EQ(f[14] << 8 | f[15], 300);
  EXPECT_EQ(f[16] << 8 | f[17], 200);

  // The writer itself refuses these layouts by depth. Palette images reach JPEG through
  // CPixelBuffer::Encode instead, as the encode test further down shows.
  const struct {
    const char* name;
    BufferSpec spec;
  } refused[] = {{"one_bit", BufferSpec(1, 8, 2)},
                 {"palette", BufferSpec(8, 2, 2, 0, false, false, false, Bytes(6, 0))},
                 {"four_bit", BufferSpec(4, 2, 2)}};
  for (const auto& c : refused) {
    CPixelBuffer b;
    ASSERT_EQ(Fill(b, c.spec, {}), 0);
    CStream out(128);
    EXPECT_EQ(CJPEGWriter(out).Write(b, 1, 1, 75), kImgWriterDepth) << c.name;
  }
}

TEST(JpegTranscodeTest, CopyDecodesToTheSamePixelsWithoutExtraMarkers) {
  if (!HaveJpegTools()) GTEST_SKIP() << "cjpeg is missing";
  for (const char* options : {"-quality 80", "-grayscale", "-progressive -quality 60"}) {
    // 37 x 21 leaves partial blocks at the edges, which the copy must carry over as well.
    Bytes src = MakeJpeg(options, 37, 21);
    src = WithSegment(src, 0xFE, {'n', 'o', 't', 'e'});  // a comment that must not be copied
    CStream in(128), out(128);
    in.SetBuffer(src.data(), uint32_t(src.size()));
    ASSERT_EQ(CJPEGReader::Transcode(in, out), 0) << options;
    const Bytes copy(out.GetPointerAt(0), out.GetPointerAt(0) + out.GetBufferSize());
    ASSERT_GT(copy.size(), 4u);
    EXPECT_EQ(copy[0], 0xFF);
    EXPECT_EQ(copy[1], 0xD8);
    EXPECT_EQ(std::string(copy.begin(), copy.end()).find("note"), std::string::npos) << options;
    // Equality without a tolerance is possible only if the copy keeps the quantized coefficients;
    // decoding and compressing again would shift some samples.
    EXPECT_EQ(DjpegSamples(copy), DjpegSamples(src)) << options;
  }
  CStream bad(128), out(128);
  // SOI, then an SOF0 marker with only half of its length field.
  const Bytes junk = {0xFF, 0xD8, 0xFF, 0xC0, 0x00};
  bad.SetBuffer(const_cast<uint8_t*>(junk.data()), uint32_t(junk.size()));
  EXPECT_EQ(CJPEGReader::Transcode(bad, out), kReadError);
}

TEST(JpegEncodeTest, PalettesAndGrayBecomeDctData) {
  if (!HaveJpegTools()) GTEST_SKIP() << "djpeg is missing";
  Bytes palette;
  // The entries stay in byte range: red ends at 64 * 3 = 192 and blue at 255 - 64 = 191.
  for (int i = 0; i < 65; ++i) palette.insert(palette.end(), {uint8_t(i * 3), 0, uint8_t(255 - i)});
  Bytes indexes(12 * 8);
  // The 96 values wrap at 65 so that each is a valid palette index. The gray case uses the same
  // bytes as samples.
  for (size_t i = 0; i < indexes.size(); ++i) indexes[i] = uint8_t(i % 65);
  const struct {
    const char* name;
    BufferSpec spec;
    // P6 means three components and P5 one. JPEG has no palettes, so the indexes must have been
    // expanded to colours before compression.
    const char* pnm;  // djpeg's output kind
  } cases[] = {
      {"palette_65", BufferSpec(8, 12, 8, 0, false, false, false, palette), "P6"},
      {"gray", BufferSpec(8, 12, 8), "P5"},
  };
  const auto dir = ScratchDir();
  for (const auto& c : cases) {
    CPixelBuffer px;
    ASSERT_EQ(Fill(px, c.spec, indexes), 0);
    CStream stream(32768);
    // Encode takes the filter by reference and may change it, so the check after the call makes
    // sure the data really are DCT.
    int32_t filter = kFilterDCT;
    ASSERT_EQ(px.Encode(stream, kColorRgb, filter, 1, 90), 0) << c.name;
    EXPECT_EQ(filter, kFilterDCT);
    const Bytes out(stream.GetPointerAt(0), stream.GetPointerAt(0) + stream.GetBufferSize());
    WriteBytes(dir / "e.jpg", out);
    const Bytes pnm = CommandOutput("djpeg -pnm " + Q(dir / "e.jpg"));
    ASSERT_GE(pnm.size(), 2u) << c.name;
    EXPECT_EQ(std::string(pnm.begin(), pnm.begin() + 2), c.pnm) << c.name;
  }
}

TEST(JpegEncodeTest, MetafileBitmapsCarryJpegAndPngFiles) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick is missing";
  const auto dir = ScratchDir();
  WriteBytes(dir / "src.ppm", MakePPM(21, 9));
  ASSERT_TRUE(RunCommand("convert " + Q(dir / "src.ppm") + " " + Q(dir / "e.jpg")));
  ASSERT_TRUE(RunCommand("convert " + Q(dir / "src.ppm") + " " + Q(dir / "e.png")));
  const struct {
    const char* name;
    // In a Windows bitmap header, 4 means that the pixel data are a whole JPEG file and 5 a whole
    // PNG file. The bit count is 0 then, as the embedded file has its own.
    uint32_t compression;
    const char* file;
  } cases[] = {{"jpeg", 4, "e.jpg"}, {"png", 5, "e.png"}};
  for (const auto& c : cases) {
    BmpSpec spec;
    spec.width = 21;
    spec.height = 9;
    spec.bits = 0;
    spec.compression = c.compression;
    spec.pixels = ReadBytes(dir / c.file);
    const Bytes dib = MakeBmp(spec, false);
    DibSource rec;
    // The record only points into dib, so that vector has to live until LoadDIB has returned.
    rec.bits = dib.data();
    rec.size = uint32_t(dib.size());
    rec.width = 21;
    rec.height = 9;
    CImage img;
    // The options have to be set before loading, because LoadDIB already encodes: the encoded size
    // is checked straight after it.
    img.SetOutputOptions(kFilterFlate, 1, 24, 75, false, false, 0xFFFFFF);
    ASSERT_EQ(img.LoadDIB(rec, 72, kColorRgb, nullptr), 0) << c.name;
    EXPECT_EQ(img.GetWidth(), 21u) << c.name;
    EXPECT_EQ(img.GetHeight(), 9u) << c.name;
    EXPECT_GT(img.GetEncodedSize(), 0u) << c.name;
  }
}

TEST(JpegCopyTest, TakesTheFileOverOnlyWhenNothingAsksForNewPixels) {
  if (!HaveImageMagick() || !HaveJpegTools()) GTEST_SKIP() << "ImageMagick or cjpeg is missing";
  const auto dir = ScratchDir();
  const Bytes rgb = MakeJpeg("-quality 85", 40, 30);
  const Bytes gray = MakeJpeg("-grayscale", 40, 30);
  WriteBytes(dir / "src.ppm", MakePPM(40, 30));
  ASSERT_TRUE(RunCommand("convert " + Q(dir / "src.ppm") + " -colorspace CMYK " +
                         Q(dir / "cmyk.jpg")));
  const Bytes cmyk = ReadBytes(dir / "cmyk.jpg");
  const struct {
    const char* name;
    // The rows refer to the three files instead of copying them, so those must outlive the table.
    const Bytes& file;
    // As the cases use it, the first value picks the wanted colour space, the second is the
    // component count of an ICC profile, and the third is set for a negative quality.
    JPEGLoadRequest request;
    bool resampleToResolution;
    // 1 means that the file was taken over unchanged and 0 that it was decoded. Component counts
    // have to agree: a three-component file passes for an ICC profile of 3 but not of 1.
    EngineResult want;
  } cases[] = {
      {"rgb_for_rgb", rgb, {0, 0, false}, false, 1},
      {"rgb_for_calrgb", rgb, {4, 0, false}, false, 1},
      {"negative_quality", rgb, {0, 0, true}, false, 0},
      {"gray_for_rgb", gray, {0, 0, false}, false, 0},
      {"gray_for_gray", gray, {2, 0, false}, false, 1},
      {"cmyk_for_cmyk", cmyk, {1, 0, false}, false, 1},
      {"rgb_for_icc_3", rgb, {6, 3, false}, false, 1},
      {"rgb_for_icc_1", rgb, {6, 1, false}, false, 0},
      {"rgb_for_lab", rgb, {5, 0, false}, false, 0},
      {"resampled", rgb, {0, 0, false}, true, 0},
  };
  for (const auto& c : cases) {
    CImage img;
    img.SetOutputOptions(kFilterDCT, 1, 24, 75, c.resampleToResolution, false, 0xFFFFFF);
    CStream s(128);
    s.SetBuffer(const_cast<uint8_t*>(c.file.data()), uint32_t(c.file.size()));
    // Placed at 5 x 4 points: at 150 dpi that asks for 10 x 8 pixels.
    ASSERT_EQ(CopyOrDecodeJPEG(img, s, 0, 5, 4, c.request), c.want) << c.name;
    // The pixel width stays that of the file in each case, also when resampling is asked for; the
    // placed width is kept separately.
    EXPECT_EQ(img.GetWidth(), 40u) << c.name;
    EXPECT_EQ(img.GetOutputWidth(), 5) << c.name;
    // The image holds one form or the other: either encoded data and no pixels, or pixels and an
    // empty encoded stream.
    if (c.want == 1) {
      EXPECT_EQ(img.Pixels().Pixels(), nullptr) << c.name;
      const Bytes copy(img.Encoded().GetPointerAt(0),
                       img.Encoded().GetPointerAt(0) + img.Encoded().GetBufferSize());
      EXPECT_EQ(DjpegSamples(copy), DjpegSamples(c.file)) << c.name;
    } else {
      EXPECT_NE(img.Pixels().Pixels(), nullptr) << c.name;
      EXPECT_EQ(img.Encoded().GetBufferSize(), 0u) << c.name;
    }
  }
}

TEST(JpegWriterTest, AFailedWriteReturnsOutOfMemory) {
  CPixelBuffer px;
  Bytes noise(64 * 64 * 3);
  // Noise compresses badly, so the output soon outgrows the small stream and needs an allocation.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 2654435761u >> 13);
  ASSERT_EQ(Fill(px, BufferSpec(24, 64, 64), noise), 0);
  // The target cannot grow: the library's write ends in its error exit.
  CStream out(128);
  {
    // Allocations fail only until this block closes. libjpeg's error exit must not return to the
    // library, so the writer has to leave the compression and turn the failure into a code.
    FailAllocations fail(0);
    EXPECT_EQ(CJPEGWriter(out).Write(px, 1, 1, 100), kOutOfMemory);
  }
  CStream again(128);
  // Writing the same pixels again shows that the failed attempt left the source buffer usable.
  EXPECT_EQ(CJPEGWriter(again).Write(px, 1, 1, 100), 0);
}
