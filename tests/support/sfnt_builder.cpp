/*
 * Builds small TrueType fonts and collections in memory, with numbers stored big-endian. The table
 * makers return plain bytes, and MinimalFontTables gathers a three-glyph font in a map keyed by
 * tag, which can be altered before BuildSfnt or BuildCollection lays it out. Both first reserve a
 * zeroed directory and then fill in its records while appending the tables. Checksums are left at
 * zero.
 */
#include "support/sfnt_builder.h"

namespace zizi_test {

// Overwrites bytes that must already exist; nothing grows or is checked. Bits above the low 16 are
// dropped, so negative values are cast first: -410 becomes FE 66.
void PutBE16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}
void PutBE32(Bytes& b, size_t at, uint32_t v) {
  PutBE16(b, at, v >> 16);
  PutBE16(b, at + 2, v & 0xFFFF);
}
void AppendBE16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
void AppendBE32(Bytes& b, uint32_t v) {
  AppendBE16(b, v >> 16);
  AppendBE16(b, v & 0xFFFF);
}

Bytes CmapWith(uint16_t platform, uint16_t encoding, const Bytes& subtable) {
  Bytes b;
  AppendBE16(b, 0);
  AppendBE16(b, 1);
  AppendBE16(b, platform);
  AppendBE16(b, encoding);
  // The subtable starts at 12: four header bytes and one eight-byte encoding record.
  AppendBE32(b, 12);
  b.insert(b.end(), subtable.begin(), subtable.end());
  return b;
}

// Keeps the segments in the order given, so they must come sorted by end code, below 0xFFFF.
Bytes CmapFormat4(const std::vector<Segment>& segments) {
  std::vector<Segment> all = segments;
  // The format requires a last segment at 0xFFFF; delta 1 wraps it round to glyph 0.
  all.push_back({0xFFFF, 0xFFFF, 1});
  uint16_t n = static_cast<uint16_t>(all.size());
  Bytes b;
  AppendBE16(b, 4);
  // Fourteen header bytes, two of padding and four arrays of two bytes per segment: two segments
  // plus the closing one give 40.
  AppendBE16(b, 16 + 8 * n);
  AppendBE16(b, 0);
  AppendBE16(b, 2 * n);
  AppendBE16(b, 0);
  AppendBE16(b, 0);
  AppendBE16(b, 0);
  for (const Segment& s : all) AppendBE16(b, s.end);
  AppendBE16(b, 0);
  for (const Segment& s : all) AppendBE16(b, s.start);
  for (const Segment& s : all) AppendBE16(b, static_cast<uint16_t>(s.delta));
  // A zero range offset means that the glyph is simply code plus delta, modulo 65536.
  for (size_t i = 0; i < all.size(); ++i) AppendBE16(b, 0);
  return b;
}

Bytes NameTable(const std::u16string& family, const std::u16string& postScript,
                uint16_t language) {
  const std::pair<uint16_t, std::u16string> names[] = {
      {1, family}, {2, u"Regular"}, {4, family + u" Regular"}, {6, postScript}};
  Bytes strings;
  Bytes b;
  AppendBE16(b, 0);
  AppendBE16(b, 4);
  // The strings begin behind the six-byte header and four records of 12 bytes, at 54.
  AppendBE16(b, 6 + 12 * 4);
  for (const auto& [id, text] : names) {
    AppendBE16(b, 3);
    AppendBE16(b, 1);
    AppendBE16(b, language);
    AppendBE16(b, id);
    AppendBE16(b, static_cast<uint32_t>(text.size() * 2));
    // Must be taken before the text is appended, as it is the text's own start: after "Test Sans"
    // (18 bytes) the next name starts at 18.
    AppendBE16(b, static_cast<uint32_t>(strings.size()));
    for (char16_t c : text) AppendBE16(strings, c);
  }
  b.insert(b.end(), strings.begin(), strings.end());
  return b;
}

std::map<std::string, Bytes> MinimalFontTables() {
  std::map<std::string, Bytes> t;
  // The zero left at offset 50 selects short loca entries, which hold half the real offset.
  Bytes head(54, 0);
  PutBE32(head, 0, 0x00010000);
  PutBE32(head, 12, 0x5F0F3CF5);
  PutBE16(head, 18, 2048);  // unitsPerEm
  PutBE16(head, 36, 0);     // xMin
  PutBE16(head, 38, static_cast<uint16_t>(-410));
  PutBE16(head, 40, 1800);
  PutBE16(head, 42, 1900);
  t["head"] = head;

  Bytes hhea(36, 0);
  PutBE32(hhea, 0, 0x00010000);
  // Equals the glyph count, so hmtx needs a full advance and bearing pair for each glyph.
  PutBE16(hhea, 34, 3);  // numberOfHMetrics
  t["hhea"] = hhea;

  Bytes maxp(6, 0);
  PutBE32(maxp, 0, 0x00005000);
  PutBE16(maxp, 4, 3);
  t["maxp"] = maxp;

  Bytes hmtx;
  for (uint16_t advance : {1024, 512, 1366}) {
    AppendBE16(hmtx, advance);
    AppendBE16(hmtx, 0);
  }
  t["hmtx"] = hmtx;

  // .notdef: a simple glyph of 12 bytes; space: empty; A: 12 bytes.
  Bytes glyf(24, 0);
  PutBE16(glyf, 0, 1);
  PutBE16(glyf, 12, 1);
  t["glyf"] = glyf;
  Bytes loca;
  // Doubled, these are 0, 12, 12 and 24; the equal pair makes the space empty.
  for (uint16_t at : {0, 6, 6, 12}) AppendBE16(loca, at);  // offsets / 2
  t["loca"] = loca;

  // The deltas lead to the glyph order: 0x20 - 31 = 1 for the space, 0x41 - 63 = 2 for A.
  t["cmap"] = CmapWith(3, 1, CmapFormat4({{0x20, 0x20, static_cast<int16_t>(1 - 0x20)},
                                          {0x41, 0x41, static_cast<int16_t>(2 - 0x41)}}));
  t["name"] = NameTable(u"Test Sans", u"TestSans-Regular");

  Bytes os2(78, 0);
  PutBE16(os2, 2, 1100);  // xAvgCharWidth
  PutBE16(os2, 4, 400);   // usWeightClass
  PutBE16(os2, 6, 5);     // usWidthClass
  PutBE16(os2, 26, 102);  // yStrikeoutSize
  PutBE16(os2, 28, 530);  // yStrikeoutPosition
  PutBE16(os2, 62, 0x40); // fsSelection: regular
  // First and last character, to be kept in step with the cmap above.
  PutBE16(os2, 64, 0x20);
  PutBE16(os2, 66, 0x41);
  PutBE16(os2, 68, 1490);  // sTypoAscender
  PutBE16(os2, 70, static_cast<uint16_t>(-430));  // sTypoDescender
  PutBE16(os2, 74, 1854);  // usWinAscent
  PutBE16(os2, 76, 434);   // usWinDescent
  t["OS/2"] = os2;

  Bytes post(32, 0);
  PutBE32(post, 0, 0x00020000);
  PutBE16(post, 8, static_cast<uint16_t>(-217));
  PutBE16(post, 10, 150);
  AppendBE16(post, 3);    // numberOfGlyphs
  AppendBE16(post, 0);    // .notdef
  AppendBE16(post, 3);    // space
  // Indexes 0 to 257 are the standard Macintosh names, so 258 is the first string stored here,
  // with its length byte in front.
  AppendBE16(post, 258);  // first string
  post.push_back(6);
  for (char c : std::string("Alpha1")) post.push_back(static_cast<uint8_t>(c));
  t["post"] = post;
  return t;
}

namespace {

// Offsets count from the start of out, not from the directory, as a collection requires. The map
// hands out tags in ascending byte order, which the directory needs.
void AppendTables(Bytes& out, size_t directoryAt, const std::map<std::string, Bytes>& tables) {
  size_t i = 0;
  for (const auto& [tag, data] : tables) {
    while (out.size() % 4) out.push_back(0);
    // The second record of a single font lies at 0 + 12 + 16 = 28.
    size_t rec = directoryAt + 12 + 16 * i++;
    for (int k = 0; k < 4; ++k) out[rec + k] = static_cast<uint8_t>(tag[k]);
    PutBE32(out, rec + 8, static_cast<uint32_t>(out.size()));
    PutBE32(out, rec + 12, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
  }
}

// Reserves the records that AppendTables fills; the caller passes it the position where this
// directory began.
void AppendDirectory(Bytes& out, size_t numTables) {
  AppendBE32(out, 0x00010000);
  AppendBE16(out, static_cast<uint32_t>(numTables));
  AppendBE16(out, 0);
  AppendBE16(out, 0);
  AppendBE16(out, 0);
  out.resize(out.size() + 16 * numTables, 0);
}

}  // namespace

Bytes BuildSfnt(const std::map<std::string, Bytes>& tables) {
  Bytes out;
  AppendDirectory(out, tables.size());
  AppendTables(out, 0, tables);
  return out;
}

Bytes BuildCollection(const std::vector<std::map<std::string, Bytes>>& faces) {
  Bytes out;
  for (char c : std::string("ttcf")) out.push_back(static_cast<uint8_t>(c));
  AppendBE32(out, 0x00010000);
  AppendBE32(out, static_cast<uint32_t>(faces.size()));
  size_t offsets = out.size();
  out.resize(out.size() + 4 * faces.size(), 0);
  for (size_t f = 0; f < faces.size(); ++f) {
    while (out.size() % 4) out.push_back(0);
    size_t at = out.size();
    // The face's position is known only now, so it is written into the slot reserved above.
    PutBE32(out, offsets + 4 * f, static_cast<uint32_t>(at));
    AppendDirectory(out, faces[f].size());
    // Each face gets its own copy of its tables, even where two faces hold equal ones.
    AppendTables(out, at, faces[f]);
  }
  return out;
}

}  // namespace zizi_test
