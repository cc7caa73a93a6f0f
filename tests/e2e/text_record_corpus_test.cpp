// Corpus pages whose drawing rests on text records, printed with the job's
// settings on the vectors and on the whole-page bitmap: the colour wheel of
// test-176 and the halos of test-178, drawn by opaque EXTTEXTOUT records
// without characters, follow LibreOffice's drawing where those records
// show; the 8-bit SMALLTEXTOUT line of test-039 and test-040 changes the
// same pixels on the bitmap as on the vectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kestrova.h"
#include "support/pdf_check.h"
#include "support/pixel_masks.h"
#include "support/test_paths.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kVectorsFlags = 0x2001004, kBitmapFlags = 0x1004;

uint32_t RecordField(const std::string& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// The corpus file with the records drop selects (type, record) turned into
// comments of the same size, written to the scratch folder.
fs::path WithoutRecords(const fs::path& emf, const std::string& name,
                        const std::function<bool(uint32_t, const std::string&, size_t)>& drop) {
  std::string b = zizi_test::ReadWholeFile(emf);
  size_t dropped = 0;
  for (size_t at = 0; at + 8 <= b.size();) {
    const uint32_t type = RecordField(b, at), size = RecordField(b, at + 4);
    if (size < 8 || size > b.size() - at || type == 14) break;
    if (drop(type, b, at)) {
      const uint32_t comment = 70, data = size - 12;
      std::memcpy(&b[at], &comment, 4);
      std::memcpy(&b[at + 8], &data, 4);
      ++dropped;
    }
    at += size;
  }
  EXPECT_GT(dropped, 0u) << name;
  return zizi_test::WriteScratchFile(name, b);
}

// EXTTEXTOUTA/W without characters, opaque.
bool OpaqueFill(uint32_t type, const std::string& b, size_t at) {
  return (type == 83 || type == 84) && RecordField(b, at + 4) >= 76 && RecordField(b, at + 44) == 0 &&
         (RecordField(b, at + 52) & 0x2) != 0;
}

// SMALLTEXTOUT of 8-bit characters.
bool EightBitSmallText(uint32_t type, const std::string& b, size_t at) {
  return type == 108 && RecordField(b, at + 4) >= 36 && (RecordField(b, at + 20) & 0x200) != 0;
}

// The picture over the whole of an A4 page turned to it, as the print job
// places it, rendered at 72 dpi.
zizi_test::Pixels PrintedPage(const fs::path& emf, uint32_t flags, const std::string& name) {
  const fs::path pdf = zizi_test::ScratchDir() / (name + ".pdf");
  PPDF doc = pdfNewPDF();
  bool ok = pdfSetResolution(doc, 150) == 1 && pdfSetCompressionFilter(doc, 0) == 1 &&
            pdfSetMetaConvFlags(doc, flags) == 1 && pdfSetPageCoords(doc, 1) == 1 &&
            pdfCreateNewPDFA(doc, pdf.c_str()) == 1 && pdfAppend(doc) == 1;
  TRectL r{};
  pdfGetLogMetafileSize(doc, emf.c_str(), &r);
  pdfSetOrientationEx(doc, r.right >= r.bottom ? 90 : 0);
  const int32_t inserted = pdfInsertMetafile(doc, emf.c_str(), 0, 0, pdfGetPageWidth(doc), pdfGetPageHeight(doc));
  EXPECT_EQ(inserted, flags == kBitmapFlags ? 0 : 1) << name;
  ok = ok && pdfEndPage(doc) == 1 && pdfCloseFile(doc) == 1;
  pdfDeletePDF(doc);
  EXPECT_TRUE(ok) << name;
  return ok ? zizi_test::RenderPage(pdf, 1, 72) : zizi_test::Pixels();
}

fs::path CorpusFile(const std::string& name) { return zizi_test::SharedDir() / "corpus" / "emf" / name; }

// The box of a render's pixels that are not white (x0, y0, x1, y1 with the
// far sides outside), all zero when there are none.
struct InkBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

InkBox InkOf(const zizi_test::Pixels& page) {
  InkBox box{page.width, page.height, 0, 0};
  const uint8_t white[3] = {255, 255, 255};
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x)
      if (zizi_test::ChannelDistance(page.At(x, y), white) > 16) {
        box.x0 = std::min(box.x0, x), box.y0 = std::min(box.y0, y);
        box.x1 = std::max(box.x1, x + 1), box.y1 = std::max(box.y1, y + 1);
      }
  return box.x1 > box.x0 ? box : InkBox{};
}

}  // namespace

TEST(TextRecordCorpus, OpaqueFillsFollowLibreOfficeWhereTheyShow) {
  if (!zizi_test::HaveTool("soffice") || !zizi_test::HaveTool("pdftoppm")) GTEST_SKIP() << "LibreOffice and poppler";
  if (!fs::exists(CorpusFile("test-176.emf"))) GTEST_SKIP() << "no corpus under " << zizi_test::SharedDir();
  const fs::path dir = zizi_test::ScratchDir() / "opaque-fill-office";
  fs::create_directories(dir);
  std::vector<std::string> argv = {
      "soffice",  "--headless", "-env:UserInstallation=file://" + (dir / "profile").string(), "--convert-to", "pdf",
      "--outdir", dir.string()};
  for (const char* page : {"test-176", "test-178"}) {
    const fs::path with = dir / (std::string(page) + ".emf");
    fs::copy_file(CorpusFile(std::string(page) + ".emf"), with, fs::copy_options::overwrite_existing);
    const fs::path without = WithoutRecords(with, std::string(page) + "-without.emf", OpaqueFill);
    fs::copy_file(without, dir / without.filename(), fs::copy_options::overwrite_existing);
    argv.push_back(with.string());
    argv.push_back((dir / without.filename()).string());
  }
  zizi_test::RunTool(argv);
  for (const char* page : {"test-176", "test-178"}) {
    for (const uint32_t flags : {kVectorsFlags, kBitmapFlags}) {
      SCOPED_TRACE(std::string(page) + (flags == kBitmapFlags ? " on the bitmap" : " on the vectors"));
      const zizi_test::Pixels engine =
          PrintedPage(CorpusFile(std::string(page) + ".emf"), flags, std::string(page) + "-" + std::to_string(flags));
      ASSERT_GT(engine.width, 0);
      // LibreOffice lays the picture on a page of its own: its drawing and
      // the engine's are matched by the boxes of their ink.
      const zizi_test::Pixels with = zizi_test::RenderPage(dir / (std::string(page) + ".pdf"), 1, 72);
      const zizi_test::Pixels without = zizi_test::RenderPage(dir / (std::string(page) + "-without.pdf"), 1, 72);
      const InkBox office = InkOf(with), own = InkOf(engine);
      ASSERT_GT(office.x1, office.x0);
      ASSERT_GT(own.x1, own.x0);
      const zizi_test::PixelMask shows = zizi_test::ChangedPixels(with, without, 48);
      ASSERT_GT(shows.Count(), 1000u) << "LibreOffice's drawing without the records differs little";
      size_t nearer = 0;
      for (int y = 0; y < with.height; ++y)
        for (int x = 0; x < with.width; ++x) {
          if (!shows.set[static_cast<size_t>(y) * with.width + x]) continue;
          const int u = own.x0 + (x - office.x0) * (own.x1 - own.x0) / (office.x1 - office.x0);
          const int v = own.y0 + (y - office.y0) * (own.y1 - own.y0) / (office.y1 - office.y0);
          if (u < 0 || v < 0 || u >= engine.width || v >= engine.height) continue;
          const uint8_t* e = engine.At(u, v);
          nearer +=
              zizi_test::ChannelDistance(e, with.At(x, y)) < zizi_test::ChannelDistance(e, without.At(x, y)) ? 1 : 0;
        }
      EXPECT_GE(static_cast<double>(nearer) / static_cast<double>(shows.Count()), 0.8);
    }
  }
}

TEST(TextRecordCorpus, EightBitSmallTextChangesTheSamePixelsOnBothRoads) {
  if (!zizi_test::HaveTool("pdftoppm")) GTEST_SKIP() << "poppler";
  if (!fs::exists(CorpusFile("test-039.emf"))) GTEST_SKIP() << "no corpus under " << zizi_test::SharedDir();
  for (const char* page : {"test-039", "test-040"}) {
    SCOPED_TRACE(page);
    const fs::path with = CorpusFile(std::string(page) + ".emf");
    const fs::path without = WithoutRecords(with, std::string(page) + "-no-small-text.emf", EightBitSmallText);
    zizi_test::PixelMask changed[2];
    for (const uint32_t flags : {kVectorsFlags, kBitmapFlags}) {
      const std::string stem = std::string(page) + "-small-" + std::to_string(flags);
      const zizi_test::Pixels a = PrintedPage(with, flags, stem), b = PrintedPage(without, flags, stem + "-without");
      changed[flags == kBitmapFlags] = zizi_test::ChangedPixels(a, b, 48);
    }
    ASSERT_GT(changed[0].Count(), 100u) << "the line drawn on the vectors";
    EXPECT_GE(zizi_test::ShareOn(changed[1], changed[0], 2), 0.8) << "the bitmap's change on the vectors'";
    EXPECT_GE(zizi_test::ShareOn(changed[0], changed[1], 2), 0.8) << "the vectors' change on the bitmap's";
  }
}
