// Small TrueType programs made in tests: a table set that loads, which tests
// then damage table by table or byte by byte.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zizi_test {

using Bytes = std::vector<uint8_t>;

void PutBE16(Bytes& b, size_t at, uint32_t v);
void PutBE32(Bytes& b, size_t at, uint32_t v);
void AppendBE16(Bytes& b, uint32_t v);
void AppendBE32(Bytes& b, uint32_t v);

// A cmap table with one encoding record (platform, encoding) over subtable.
Bytes CmapWith(uint16_t platform, uint16_t encoding, const Bytes& subtable);
// A format-4 subtable; segments are {start, end, idDelta}, idRangeOffset 0;
// the final 0xFFFF segment is added.
struct Segment {
  uint16_t start, end;
  int16_t delta;
};
Bytes CmapFormat4(const std::vector<Segment>& segments);
// A name table of Windows Unicode records (3, 1, language) for ids 1, 2, 4, 6.
Bytes NameTable(const std::u16string& family, const std::u16string& postScript,
                uint16_t language = 0x409);

// Tables of a three-glyph font: .notdef, space (U+0020) and "A" (U+0041),
// unitsPerEm 2048, short loca, an OS/2 table of 78 bytes, post 2.0 naming
// glyph 2 "Alpha1".
std::map<std::string, Bytes> MinimalFontTables();
// The sfnt file of a table set (tags of four characters), with a correct
// directory.
Bytes BuildSfnt(const std::map<std::string, Bytes>& tables);
// A collection of the given faces' files.
Bytes BuildCollection(const std::vector<std::map<std::string, Bytes>>& faces);

}  // namespace zizi_test
