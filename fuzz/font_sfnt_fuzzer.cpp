// Loads arbitrary bytes as a TrueType program (simple and Type0 font), then
// looks glyphs up, measures them and copies some into the subset.
#include <cstddef>
#include <cstdint>

#include "fonts/font.h"

using ZADADU::CFont;

static void Exercise(CFont& font) {
  ZADADU::CGlyphMap* map = font.GetGlyphMap();
  if (map == nullptr) return;
  static const uint32_t kCodes[] = {0, 0x20, 0x41, 0xE9, 0x20AC, 0x4E00, 0x8140, 0xF041,
                                    0xFFFF, 0x1F600};
  for (uint32_t c : kCodes) {
    uint16_t g = map->LookupGlyph(c);
    map->GetGlyphWidth(g);
    try {
      uint16_t id = g;
      font.AddSubsetGlyphsLong(&id, true, false);
    } catch (const ZADADU::CDrvException&) {
    }
  }
  uint32_t offset, length;
  for (uint32_t g = 0; g < font.GetNumGlyphs() && g < 4096; ++g) font.GlyphLocation(g, &offset, &length);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  for (int32_t codePage : {2, 65, 22}) {
    CFont font;
    if (font.SetProgramBytes(data, static_cast<uint32_t>(size)) < 0) return 0;
    if (font.LoadTrueTypeFromBuffer(0, 0, false, codePage) == 0) Exercise(font);
  }
  return 0;
}
