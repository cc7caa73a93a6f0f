// Reads arbitrary bytes as a Type 1 program (PFA, PFB or raw binary):
// names, font dictionary, glyph table, metrics, width rewrites and the
// segments written for embedding.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/stream.h"
#include "fonts/font_base.h"
#include "fonts/type1_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  ZADADU::FontRecord record;
  ZADADU::CStream whole(64);
  whole.Write(data, static_cast<uint32_t>(size));
  ZADADU::CType1Parser::ParseProgram(&record, data, static_cast<uint32_t>(size), &whole);
  ZADADU::CType1Parser parser;
  if (parser.AdoptProgram(std::vector<uint8_t>(data, data + size)) < 0 || parser.Load() < 0) return 0;
  ZADADU::FontMetrics metrics;
  if (parser.ParseFontDict(&metrics) < 0) return 0;
  std::unique_ptr<ZADADU::CGlyphMap> map;
  if (parser.BuildGlyphTable(&map) == 0) {
    for (uint32_t code : {0u, 0x20u, 0x41u, 0xF041u, 0xFFFFu}) map->GetGlyphWidth(map->LookupGlyph(code));
    map->UsesPrivateArea();
  }
  parser.GetMetrics(&metrics);
  for (uint32_t i = 0; i < parser.GetGlyphs().size() && i < 64; ++i) parser.SetGlyphWidth(i, static_cast<int32_t>(i * 37));
  ZADADU::CStream names(64);
  names.Write("/A/B", 4);
  parser.WriteGlyphNames(names);
  ZADADU::CStream out(64);
  uint32_t clear = 0, encrypted = 0;
  parser.GetSegments(out, &clear, &encrypted);
  return 0;
}
