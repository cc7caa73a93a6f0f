// Reads arbitrary bytes as a CFF program: its structure, the glyphs it
// measures, its glyph map and its names, and the subset of some glyphs.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/stream.h"
#include "fonts/cff_parser.h"
#include "fonts/cff_subset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> subset;
  ZADADU::CCffSubset(data, size).Write({1, 2, 3, 36, 68, 300}, &subset);
  ZADADU::CStream stream(64);
  stream.Write(data, static_cast<uint32_t>(size));
  ZADADU::CCFFParser parser(stream, 0);
  try {
    parser.Parse();
  } catch (const ZADADU::CDrvException&) {
    return 0;
  }
  for (uint32_t code = 0; code < 300; ++code) {
    try {
      parser.GetGlyph(code);
    } catch (const ZADADU::CDrvException&) {
    }
  }
  try {
    std::unique_ptr<ZADADU::CGlyphMap> map;
    if (!parser.IsCIDKeyed()) {
      parser.BuildGlyphMap(&map);
      if (map != nullptr) map->GetGlyphWidth(map->LookupGlyph('A'));
    }
    parser.FindGlyphByName("A");
    ZADADU::CStream names(64);
    parser.WriteCharSet(names);
    parser.WriteGlyphNames(names);
  } catch (const ZADADU::CDrvException&) {
  }
  return 0;
}
