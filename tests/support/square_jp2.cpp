/*
 * Runs external tools to draw a test picture and returns the bytes of the JP2 file: Python with
 * PIL writes it directly, or writes a PNG that opj_compress converts.
 */
#include "support/square_jp2.h"

#include <filesystem>

#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace zizi_test {

std::vector<uint8_t> SquareJp2(const std::string& mode, bool viaOpj) {
  const std::filesystem::path dir = ScratchDir();
  // The name carries the mode and the tool, so the variants do not overwrite one another in the
  // shared scratch folder.
  const std::string stem = "square-" + mode + (viaOpj ? "-opj" : "-pil");
  const std::filesystem::path png = dir / (stem + ".png"), jp2 = dir / (stem + ".jp2");
  const std::filesystem::path drawn = viaOpj ? png : jp2;
  // The fill is 0 for colour and 255 for A, so LA gives (0, 255).
  const ToolResult made = RunTool(
      {"/usr/bin/python3", "-c",
       "import sys\nfrom PIL import Image, ImageDraw\nm = sys.argv[1]\n"
       "im = Image.new(m, (64, 48), (255,) * len(m))\n"
       "ImageDraw.Draw(im).rectangle([18, 9, 27, 18], fill=tuple(255 if c == 'A' else 0 for c in m))\n"
       "im.save(sys.argv[2])\n",
       mode, drawn.string()});
  if (made.status != 0) return {};
  if (viaOpj && RunTool({"opj_compress", "-i", png.string(), "-o", jp2.string()}).status != 0) return {};
  const std::string bytes = ReadWholeFile(jp2);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace zizi_test
