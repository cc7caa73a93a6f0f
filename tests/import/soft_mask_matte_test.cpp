// An image whose colours were blended with a colour under its soft mask
// (/Matte) keeps that colour when imported, so readers draw it as the
// source.
#include <gtest/gtest.h>

#include <string>

#include "import/import_output.h"
#include "kestrova.h"

namespace zizi_test {
namespace {

TEST(SoftMaskMatte, ImportedImagesDrawAsTheirSource) {
  // 8 x 4 RGB samples pre-blended with white under a mask fading to the
  // right: each sample is the matte where the mask is 0.
  std::string rgb, alpha;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      const int a = x * 36;
      alpha += static_cast<char>(a);
      for (int c : {30, 60, 200}) rgb += static_cast<char>((c * a + 255 * (255 - a)) / 255);
    }
  for (const char* matte : {"/Matte [1 1 1]", ""}) {
    SCOPED_TRACE(matte);
    const std::string name = *matte ? "matte" : "matte-control";
    const std::string file =
        OnePage("/XObject << /Im 5 0 R >>", "q 160 0 0 80 20 10 cm /Im Do Q",
                {Stream(rgb, "/Type /XObject /Subtype /Image /Width 8 /Height 4 /ColorSpace /DeviceRGB "
                             "/BitsPerComponent 8 /SMask 6 0 R"),
                 Stream(alpha, "/Type /XObject /Subtype /Image /Width 8 /Height 4 /ColorSpace /DeviceGray "
                               "/BitsPerComponent 8 " + std::string(matte))});
    const std::filesystem::path source = WriteScratchFile(name + "-source.pdf", file);
    ImportOutput out(name + ".pdf");
    ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
    ASSERT_EQ(pdfImportPDFFile(out.pdf, 1, 1.0, 1.0), 1) << out.Last();
    CloseWithoutReports(out);
    const ToolResult kept = RunTool({"/usr/bin/python3", "-c",
                                     "import sys, pikepdf\n"
                                     "pdf = pikepdf.open(sys.argv[1])\n"
                                     "for o in pdf.objects:\n"
                                     "    if isinstance(o, pikepdf.Stream) and '/SMask' in o:\n"
                                     "        print([float(v) for v in o.SMask.get('/Matte', [])])\n",
                                     out.path.string()});
    ASSERT_EQ(kept.status, 0) << kept.output;
    EXPECT_EQ(kept.output, *matte ? "[1.0, 1.0, 1.0]\n" : "[]\n");
    EXPECT_LT(MeanDifference(source, out.path), 0.5);
  }
}

}  // namespace
}  // namespace zizi_test
