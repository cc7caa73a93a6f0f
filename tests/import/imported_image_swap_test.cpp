// Imported images with the swap file on: their stored data leaves memory and
// every reader (the writer, pdfParseContent's hand-out, the ink measure)
// reads it back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/pdf.h"
#include "foundation/stream.h"
#include "images/imported_image.h"
#include "images/pdf_image.h"
#include "import/import_output.h"
#include "kestrova.h"

namespace zizi_test {
namespace {

std::string Deflated(const std::string& data) {
  ZADADU::CStream s(128);
  s.Write(data.data(), static_cast<uint32_t>(data.size()));
  EXPECT_GT(s.Compress(1, false), 0);
  return std::string(reinterpret_cast<const char*>(s.GetPointerAt(0)), s.GetBufferSize());
}

// The file without what differs between any two documents: the file and
// document IDs and the dates.
std::string WithoutIds(std::string text) {
  static const char* const kSpans[][2] = {{"/ID[", "]"}, {"uuid:", "<"}, {"(D:", ")"}, {"Date>", "<"}};
  for (const auto& span : kSpans) {
    const std::string start = span[0];
    for (size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + start.size())) {
      const size_t end = text.find(span[1], at + start.size());
      if (end == std::string::npos) break;
      text.erase(at + start.size(), end - at - start.size());
    }
  }
  return text;
}

// What one run saw: the hand-out's data per image, the ink box, the file.
struct Seen {
  std::vector<std::string> handed;
  TPDFRect box{};
  std::string written;
};

Seen ImportWithSwap(const std::filesystem::path& source, bool swap) {
  Seen run;
  ImportOutput out(swap ? "image-swap-on.pdf" : "image-swap-off.pdf");
  // 1 KB of data in memory: every image here is larger.
  if (swap) {
    EXPECT_EQ(pdfSetUseSwapFile(out.pdf, 1, 1), 1);
  }
  EXPECT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
  // The page's own content, which the walk below sees.
  pdfSetImportFlags(out.pdf, pdfGetImportFlags(out.pdf) | static_cast<int32_t>(0x80000000u));
  EXPECT_EQ(pdfAppend(out.pdf), 1);
  EXPECT_GE(pdfImportPageEx(out.pdf, 1, 1.0, 1.0), 0) << out.Last();

  ZADADU::CPDF& doc = *ZADADU::DocumentOf(out.pdf);
  EXPECT_EQ(doc.images.GetCount(), 3);
  for (int32_t i = 0; i < doc.images.GetCount(); ++i) {
    ZADADU::ImportedImage* image = ZADADU::ImportedPartIfAny(doc.images[i]);
    if (!swap || image == nullptr) continue;
    SCOPED_TRACE(i);
    EXPECT_TRUE(image->swap.out);
    EXPECT_EQ(image->data.GetBufferSize(), 0u);
    EXPECT_EQ(image->data.GetPointerAt(0), nullptr);  // the buffer itself is released
  }

  TPDFParseInterface t{};
  t.DrawImage = [](void* d, TPDFImage* im) {
    const auto* p = static_cast<const char*>(im->Buffer);
    static_cast<Seen*>(d)->handed.emplace_back(p != nullptr ? std::string(p, im->BufSize) : std::string());
    return 0;
  };
  EXPECT_EQ(pdfParseContent(out.pdf, &run, &t, 0), 1);
  EXPECT_EQ(pdfComputeBBox(out.pdf, &run.box, 14), 1) << out.Last();
  EXPECT_EQ(pdfEndPage(out.pdf), 1);
  EXPECT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  EXPECT_TRUE(out.reports.empty()) << out.Last();
  const ToolResult check = QpdfCheck(out.path);
  EXPECT_EQ(check.status, 0) << check.output;
  run.written = WithoutIds(ReadWholeFile(out.path));
  return run;
}

TEST(ImportedImageSwap, SwappedImagesReachEveryReader) {
  // A deflated RGB image with a soft mask stored bare (deflated on
  // writing), and a bare gray image with ink in its left half only.
  std::string rgb, alpha, gray;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      rgb += {static_cast<char>(x * 4), static_cast<char>(y * 5), static_cast<char>((x ^ y) * 3)};
      alpha += static_cast<char>(x < 32 ? 255 : 128);
    }
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) gray += static_cast<char>(x < 20 ? (x + y) * 3 : 255);
  const std::string source = OnePage(
      "/XObject << /A 5 0 R /B 6 0 R >>", "q 100 0 0 75 0 10 cm /A Do Q q 80 0 0 80 110 10 cm /B Do Q",
      {Stream(Deflated(rgb), "/Type /XObject /Subtype /Image /Width 64 /Height 48 /ColorSpace /DeviceRGB "
                             "/BitsPerComponent 8 /Filter /FlateDecode /SMask 7 0 R"),
       Stream(gray, "/Type /XObject /Subtype /Image /Width 40 /Height 40 /ColorSpace /DeviceGray /BitsPerComponent 8"),
       Stream(alpha, "/Type /XObject /Subtype /Image /Width 64 /Height 48 /ColorSpace /DeviceGray /BitsPerComponent 8")});
  const std::filesystem::path file = WriteScratchFile("image-swap-source.pdf", source);
  const Seen kept = ImportWithSwap(file, false);
  const Seen swapped = ImportWithSwap(file, true);
  ASSERT_EQ(kept.handed.size(), 2u);
  EXPECT_EQ(swapped.handed, kept.handed);
  for (const std::string& data : swapped.handed) EXPECT_FALSE(data.empty());
  EXPECT_GT(kept.box.Right, kept.box.Left);
  EXPECT_EQ(swapped.box.Left, kept.box.Left);
  EXPECT_EQ(swapped.box.Right, kept.box.Right);
  EXPECT_EQ(swapped.box.Top, kept.box.Top);
  EXPECT_EQ(swapped.box.Bottom, kept.box.Bottom);
  EXPECT_TRUE(swapped.written == kept.written) << "the files differ";
  const Pixels before = RenderPage(file, 1, 72, false);
  const Pixels after = RenderPage(ScratchDir() / "image-swap-on.pdf", 1, 72, false);
  EXPECT_EQ(after.rgb, before.rgb);
}

}  // namespace
}  // namespace zizi_test
