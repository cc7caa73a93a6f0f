// CFontBase: the embedded program, rebuilt as a subset of the glyphs the
// document used, with its tables rewritten, the directory and checksums.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "fonts/cff_subset.h"
#include "fonts/font_base.h"
#include "fonts/font_errors.h"
#include "fonts/sfnt_bytes.h"

namespace ZADADU {

namespace {

// Writes the low 16 bits, high byte first; higher bits of v are dropped, which lets negative
// values pass as two's complement.
void PutBE16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

void PutBE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

void AppendBE16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

// The largest power of two not above n (n >= 1).
uint32_t FloorPowerOfTwo(uint32_t n) {
  uint32_t p = 1;
  while (p * 2 <= n) p *= 2;
  return p;
}

// The logarithm rounded down: 8 and 13 both give 3.
uint32_t Log2(uint32_t n) {
  uint32_t k = 0;
  while ((1u << (k + 1)) <= n) ++k;
  return k;
}

// The tables of the rebuilt program in file order.
const int32_t kFileOrder[] = {kTableOS2, kTableCmap, kTableCvt, kTableFpgm, kTableGlyf, kTableHhea, kTableHmtx,
                              kTableLoca, kTablePost, kTableName, kTableMaxp, kTableHead, kTablePrep};

}  // namespace

const std::string& CFontBase::SubsetTagForProgram() const {
  static const std::string kNone;
  return kNone;
}

// Adds the bytes as big-endian 32-bit words, modulo 2^32. A short last word is filled with zeros
// on the right: 01 02 03 04 05 gives 0x01020304 + 0x05000000 = 0x06020304. Zero padding after a
// table therefore does not change its sum.
uint32_t CFontBase::CalcTableChecksum(const uint8_t* bytes, uint32_t n) noexcept {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < n; i += 4) {
    uint8_t word[4] = {};
    // Copies no more than the bytes left, so nothing past the end is read.
    std::memcpy(word, bytes + i, std::min<uint32_t>(4, n - i));
    sum += ReadBE32(word);
  }
  return sum;
}

// Appends to the program. A short write is thrown as kOutOfMemory, so the table writers need no
// result checks; BuildFontProgram turns the throw into its return code.
void CFontBase::WriteProgramBytes(const void* bytes, uint32_t n) {
  if (n != 0 && programOut_.Write(bytes, n) != static_cast<int32_t>(n)) throw CDrvException(kOutOfMemory);
}

void CFontBase::BeginTable(int32_t n) {
  // The offset counts from the start of the program. It is a multiple of 4 because header and
  // directory take 12 + 16 * n bytes and EndTable pads each table.
  programDir_[n].offset = static_cast<uint32_t>(programOut_.GetBufferSize());
}

// Records length and checksum of the table written since BeginTable and
// pads it to a multiple of 4.
void CFontBase::EndTable(int32_t n, uint32_t length) {
  TableEntry& e = programDir_[n];
  const uint8_t* at = programOut_.GetPointerAt(static_cast<int32_t>(e.offset));
  // The checksum is kept as big-endian bytes, not as a number, so that BuildFontProgram can copy
  // it straight into the directory.
  uint8_t sum[4];
  PutBE32(sum, CalcTableChecksum(at, length));
  std::memcpy(&e.checksum, sum, 4);
  e.length = length;
  static const uint8_t kZeros[3] = {};
  // A length of 5 needs 3 zeros, a length of 8 none. The recorded length leaves the padding out.
  const uint32_t pad = (4 - length % 4) % 4;
  WriteProgramBytes(kZeros, pad);
}

// Puts the glyphs of the map's records into the subset and closes the loca list. AddSubsetGlyph
// gets each glyph by pointer, and what it leaves there is stored back in the record;
// WriteCmapTable later writes those values.
void CFontBase::CollectSubsetGlyphs(bool all) {
  CGlyphMap& map = *glyphMap_;
  const bool multiByte = flags_ & kFontMultiByte;
  if (!all && multiByte) {
    // Type0 glyphs entered the subset as they were shown.
  } else {
    // Sorting has to come first, since records 0 and 1 are treated apart by their position.
    if (!multiByte && cmapEncoding_ == 1) map.SortRecords(0);
    const int32_t count = map.GetRecordCount();
    if (count >= 2) {
      uint16_t g0 = map.Record(0).glyph;
      AddSubsetGlyph(&g0, true, false);
      map.Record(0).glyph = g0;
      uint16_t g1 = map.Record(1).glyph;
      AddSubsetGlyph(&g1, true, false);
      map.Record(1).glyph = g1;
      firstSubsetGlyph_ = g1;
    }
    for (int32_t i = count >= 2 ? 2 : 0; i < count; ++i) {
      uint16_t g = map.Record(i).glyph;
      // In a simple font a record with glyph 0 has nothing to add. The first two records are not
      // tested this way.
      if (g == 0 && !multiByte) continue;
      AddSubsetGlyph(&g, true, true);
      map.Record(i).glyph = g;
    }
  }
  // loca has one entry more than there are glyphs: the end of the last one. It can be pushed only
  // when no more glyphs will be added. The short form stores half the offset, so 0x200 is written
  // as 0x100.
  const uint32_t end = newGlyphs_.GetBufferSize();
  if (flags_ & kFontShortLoca)
    newLocaShort_.PushThrow(static_cast<uint16_t>(end / 2));
  else
    newLocaLong_.PushThrow(end);
}

// Copies out the glyph data gathered in newGlyphs_. The table gets a directory entry even when it
// is empty.
void CFontBase::WriteGlyfTable() {
  BeginTable(kTableGlyf);
  const uint32_t n = newGlyphs_.GetBufferSize();
  if (n != 0) WriteProgramBytes(newGlyphs_.GetPointerAt(0), n);
  EndTable(kTableGlyf, n);
}

// The entry size must agree with the loca format stated in head, which WriteTableCopy carries over
// unchanged.
void CFontBase::WriteLocaTable() {
  BeginTable(kTableLoca);
  std::vector<uint8_t> b;
  if (flags_ & kFontShortLoca) {
    for (int32_t i = 0; i < newLocaShort_.GetCount(); ++i) AppendBE16(b, newLocaShort_[i]);
  } else {
    for (int32_t i = 0; i < newLocaLong_.GetCount(); ++i) {
      // A long offset goes out as two halves: 0x00012345 becomes 0001 2345.
      AppendBE16(b, newLocaLong_[i] >> 16);
      AppendBE16(b, newLocaLong_[i] & 0xFFFF);
    }
  }
  WriteProgramBytes(b.data(), static_cast<uint32_t>(b.size()));
  EndTable(kTableLoca, static_cast<uint32_t>(b.size()));
}

// Writes a full pair of advance and left side bearing for each subset glyph, in subset order. That
// is why BuildFontProgram can set the metric count in hhea to the number of subset glyphs.
void CFontBase::WriteHmtxTable() {
  BeginTable(kTableHmtx);
  const uint32_t nMetrics = numberOfHMetrics_;
  // The advance glyphs at and above numberOfHMetrics take: that of the
  // highest metric with a width.
  uint16_t lastAdvance = 0;
  // The index is signed so that the downward loop can end; with no metrics the advance stays 0.
  for (int32_t g = static_cast<int32_t>(nMetrics) - 1; g >= 0; --g) {
    const uint16_t a = ReadBE16(hmtx_.data() + 4 * g);
    if (a != 0) {
      lastAdvance = a;
      break;
    }
  }
  std::vector<uint8_t> b;
  for (int32_t i = 0; i < subsetGlyphs_.GetCount(); ++i) {
    const uint32_t g = subsetGlyphs_[i];
    if (g < nMetrics) {
      b.insert(b.end(), hmtx_.begin() + 4 * g, hmtx_.begin() + 4 * g + 4);
      continue;
    }
    AppendBE16(b, lastAdvance);
    // Glyphs without a metric of their own have just a 2-byte bearing after the 4-byte metrics:
    // with 3 metrics, glyph 5 has its bearing at 12 + 4 = 16. If that lies past the end, the last
    // two bytes of the table are used.
    const uint64_t at = 4ull * nMetrics + 2ull * (g - nMetrics);
    const uint64_t lsb = at + 2 <= hmtx_.size() ? at : (hmtx_.size() >= 2 ? hmtx_.size() - 2 : 0);
    AppendBE16(b, hmtx_.size() >= 2 ? ReadBE16(hmtx_.data() + lsb) : 0);
  }
  WriteProgramBytes(b.data(), static_cast<uint32_t>(b.size()));
  EndTable(kTableHmtx, static_cast<uint32_t>(b.size()));
}

// A copy of a source table of at least minimum bytes (else code), with a
// 16-bit count written at countAt (none when countAt is 0), into the program.
void CFontBase::WriteTableCopy(int32_t n, uint32_t minimum, EngineResult code, uint32_t countAt, uint32_t count) {
  const uint32_t length = dir_[n].length;
  // The minimum must cover each field patched below: 36 bytes for the count at 34 in hhea, 6 for
  // the count at 4 in maxp, 54 for head.
  if (length < minimum) throw CDrvException(code);
  const uint8_t* source = GetTablePointer(n, 0);
  // Patches go into a copy, so the loaded source table keeps its own values.
  std::vector<uint8_t> t(source, source + length);
  if (countAt != 0) PutBE16(t.data() + countAt, count);
  if (n == kTableHead) PutBE32(t.data() + 8, 0);  // checkSumAdjustment, set last
  BeginTable(n);
  // Valid only after BeginTable has set the offset of head.
  if (n == kTableHead) checkSumAdjustmentPos_ = programDir_[kTableHead].offset + 8;
  WriteProgramBytes(t.data(), length);
  EndTable(n, length);
}

// Writes the fixed 32-byte form of post, version 3.0, which carries no glyph names. The last 16
// bytes, the memory usage fields, stay zero.
void CFontBase::WritePostTable() {
  uint8_t t[32] = {};
  if (dir_[kTablePost].length >= 16) {
    std::memcpy(t, GetTablePointer(kTablePost, 16), 16);
  } else if (metrics_.ItalicAngle != 0) {
    // The angle is a 16.16 number and only its whole part is set: -12 is written as FFF4 0000.
    PutBE16(t + 4, static_cast<uint32_t>(static_cast<int32_t>(metrics_.ItalicAngle)));
  }
  // Set after the copy, which brings the source's own version with it.
  PutBE32(t, 0x00030000);
  BeginTable(kTablePost);
  WriteProgramBytes(t, 32);
  EndTable(kTablePost, 32);
}

// Keeps the first 78 bytes of the source table, the extent of version 0, and extends them to the
// 86 bytes of version 1, which adds the two code page range fields.
void CFontBase::WriteOS2Table() {
  uint8_t t[86] = {};
  std::memcpy(t, GetTablePointer(kTableOS2, 78), 78);
  PutBE16(t, 1);
  // Clears the four Unicode range fields, which described the whole source font.
  std::memset(t + 42, 0, 16);
  PutBE16(t + 64, metrics_.FirstChar);
  PutBE16(t + 66, metrics_.LastChar);
  // Bit 31 of the code page ranges marks a symbol font and goes with cmap encoding 0.
  const uint32_t range = cmapEncoding_ == 0 ? 0x80000000u : nativeCodePage_ == 2 ? 0x00000001u : 0x20000000u;
  PutBE32(t + 78, range);
  BeginTable(kTableOS2);
  WriteProgramBytes(t, 86);
  EndTable(kTableOS2, 86);
}

// Builds a cmap with a single format 4 subtable from the glyph map. It must run after
// CollectSubsetGlyphs, which updates the glyph ids in the records.
void CFontBase::WriteCmapTable() {
  CGlyphMap& map = *glyphMap_;
  if (map.GetRecordCount() == 0) throw CDrvException(kErrNoCmap);
  // One glyph per value, ascending; format 4 holds the BMP below U+FFFF.
  // A symbol (3,0) cmap is read by code: readers look up F000 + code, so
  // such fonts are keyed by their codes moved to the private area.
  const bool byCode = cmapEncoding_ == 0 && !(flags_ & kFontMultiByte);
  std::vector<std::pair<uint16_t, uint16_t>> pairs;
  for (int32_t i = 0; i < map.GetRecordCount(); ++i) {
    const GlyphRecord& r = map.Record(i);
    if (byCode)
      pairs.emplace_back(static_cast<uint16_t>(0xF000 | (r.code & 0xFF)), r.glyph);
    else if (r.unicode < 0xFFFF)
      pairs.emplace_back(static_cast<uint16_t>(r.unicode), r.glyph);
  }
  // The stable sort keeps records of equal value in map order, so the first of them survives.
  // Sorting must come before unique, which compares neighbours only.
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  pairs.erase(std::unique(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
              pairs.end());
  // A run of consecutive character values. first is the index of its first pair; direct tells that
  // the glyphs rise by one as well, so that one delta serves the whole run.
  struct Segment {
    uint16_t start, end;
    bool direct;
    size_t first;
  };
  std::vector<Segment> segments;
  for (size_t i = 0; i < pairs.size();) {
    size_t j = i;
    bool direct = true;
    // Values 41, 42, 43 (hex) with glyphs 5, 6, 7 make one direct segment with delta 5 - 0x41 =
    // 0xFFC4. With glyphs 5, 9, 7 the segment is the same but is not direct, and its glyphs are
    // listed one by one.
    while (j + 1 < pairs.size() && pairs[j + 1].first == pairs[j].first + 1) {
      if (pairs[j + 1].second != static_cast<uint16_t>(pairs[j].second + 1)) direct = false;
      ++j;
    }
    segments.push_back({pairs[i].first, pairs[j].first, direct, i});
    i = j + 1;
  }
  // One more for the closing segment at 0xFFFF that format 4 requires.
  const uint32_t segCount = static_cast<uint32_t>(segments.size()) + 1;
  std::vector<uint8_t> ends, starts, deltas, offsets, glyphs;
  uint32_t arrayEntries = 0;
  for (uint32_t k = 0; k + 1 < segCount; ++k) {
    const Segment& s = segments[k];
    AppendBE16(ends, s.end);
    AppendBE16(starts, s.start);
    if (s.direct) {
      AppendBE16(deltas, static_cast<uint16_t>(pairs[s.first].second - s.start));
      AppendBE16(offsets, 0);
    } else {
      AppendBE16(deltas, 0);
      // The offset counts from the position of this entry itself: over the rest of the offsets
      // array, then over the glyphs already listed. With 3 segments, k = 1 and 4 glyphs listed it
      // is 2 * 2 + 2 * 4 = 12.
      AppendBE16(offsets, 2 * (segCount - k) + 2 * arrayEntries);
      for (uint32_t u = s.start; u <= s.end; ++u) {
        AppendBE16(glyphs, pairs[s.first + (u - s.start)].second);
        ++arrayEntries;
      }
    }
  }
  // The closing segment maps 0xFFFF to glyph 0, as 0xFFFF + 1 wraps to 0 in 16 bits.
  AppendBE16(ends, 0xFFFF);
  AppendBE16(starts, 0xFFFF);
  AppendBE16(deltas, 1);
  AppendBE16(offsets, 0);

  std::vector<uint8_t> t;
  AppendBE16(t, 0);  // version
  AppendBE16(t, 1);
  AppendBE16(t, cmapPlatform_);
  AppendBE16(t, cmapEncoding_);
  // The 32-bit offset of the subtable, in two halves: 4 bytes of header and one 8-byte encoding
  // record make 12.
  AppendBE16(t, 0);
  AppendBE16(t, 12);
  const size_t sub = t.size();
  // Values for a binary search over the segments: 5 segments give a range of 8, a selector of 2
  // and a shift of 10 - 8 = 2.
  const uint32_t searchRange = 2 * FloorPowerOfTwo(segCount);
  AppendBE16(t, 4);
  AppendBE16(t, 0);  // length, below
  AppendBE16(t, 0);
  AppendBE16(t, 2 * segCount);
  AppendBE16(t, searchRange);
  AppendBE16(t, Log2(searchRange / 2));
  AppendBE16(t, 2 * segCount - searchRange);
  t.insert(t.end(), ends.begin(), ends.end());
  // The reserved word that format 4 has between the end and start arrays. The glyph list must
  // follow the offsets directly, as the offsets computed above count on it.
  AppendBE16(t, 0);
  for (const auto* part : {&starts, &deltas, &offsets, &glyphs}) t.insert(t.end(), part->begin(), part->end());
  // The length field has 16 bits, so a longer subtable cannot be expressed. The length is taken
  // before the padding is added.
  if (t.size() - sub > 0xFFFF) throw CDrvException(kErrNoCmap);
  PutBE16(t.data() + sub + 2, static_cast<uint32_t>(t.size() - sub));
  t.resize((t.size() + 3) & ~size_t{3}, 0);
  BeginTable(kTableCmap);
  WriteProgramBytes(t.data(), static_cast<uint32_t>(t.size()));
  EndTable(kTableCmap, static_cast<uint32_t>(t.size()));
}

// Writes a new name table with six records, all for the platform, encoding and language the font
// was read with. With a subset tag, the family and full name are replaced by the tag and the
// PostScript name.
void CFontBase::WriteNameTableOut() {
  if (familyNames_.empty()) throw CDrvException(kErrNameTable);
  const std::string& tag8 = SubsetTagForProgram();
  const std::u16string tag(tag8.begin(), tag8.end());
  const std::u16string family = familyNames_[0].substr(0, 64);
  const std::u16string unique = family + u": " + subfamily_.substr(0, 20);
  const std::u16string ps = postScriptName_.substr(0, 255);
  // Ascending name ids, the order the format asks for when the other keys are equal.
  const std::pair<uint16_t, std::u16string> records[] = {
      {0, copyright_.substr(0, 255)},
      {1, tag.empty() ? family : tag + ps},
      {2, subfamily_.substr(0, 255)},
      {3, tag + unique},
      {4, tag.empty() ? fullName_.substr(0, 255) : tag + ps},
      {6, tag + ps},
  };
  std::vector<uint8_t> head, strings;
  AppendBE16(head, 0);
  AppendBE16(head, 6);
  // The strings begin after the 6-byte header and six 12-byte records, at 78.
  AppendBE16(head, 6 + 6 * 12);
  for (const auto& [id, text] : records) {
    AppendBE16(head, cmapPlatform_);
    AppendBE16(head, cmapEncoding_);
    AppendBE16(head, nameLanguage_);
    AppendBE16(head, id);
    // Lengths and offsets are in bytes, two to a character. The offset is the size of the strings
    // so far, so it must be taken before the text is appended.
    AppendBE16(head, static_cast<uint32_t>(text.size() * 2));
    AppendBE16(head, static_cast<uint32_t>(strings.size()));
    for (char16_t c : text) AppendBE16(strings, c);
  }
  head.insert(head.end(), strings.begin(), strings.end());
  BeginTable(kTableName);
  WriteProgramBytes(head.data(), static_cast<uint32_t>(head.size()));
  EndTable(kTableName, static_cast<uint32_t>(head.size()));
}

// Makes the program a bare CFF, without the table directory of the TrueType path.
void CFontBase::BuildCffProgram() {
  const TableEntry& cff = dir_[kTableCff];
  std::vector<uint8_t> source(cff.length);
  ReadAt(cff.offset, source.data(), cff.length, kErrTrueTypeRead);
  // The glyphs shown (their ids are CIDs of the subset): glyph-id runs
  // and text alike.
  std::vector<uint16_t> glyphs;
  for (int32_t i = 0; i < glyphMap_->GetRecordCount(); ++i) glyphs.push_back(glyphMap_->Record(i).glyph);
  std::vector<uint8_t> subset;
  programOut_.Truncate(0);
  // A program the subset writer cannot rewrite goes out whole.
  if (CCffSubset(source.data(), source.size()).Write(glyphs, &subset))
    WriteProgramBytes(subset.data(), static_cast<uint32_t>(subset.size()));
  else
    WriteProgramBytes(source.data(), static_cast<uint32_t>(source.size()));
}

// Builds the program once: a further call finds programOut_ filled and returns 0, as does a call
// for a font that is not embedded or not of type 1. Failures come back as codes, not as
// exceptions.
EngineResult CFontBase::BuildFontProgram() {
  if (fontType_ != 1 || !(flags_ & kFontEmbedded)) return 0;
  if (programOut_.GetBufferSize() != 0) return 0;  // built already
  try {
    // Must precede the test for a simple font, which depends on the flag set here.
    if (flags_ & kFontDoubleByteCmap) flags_ |= kFontMultiByte;
    const bool simple = !(flags_ & kFontMultiByte);
    // Opens the file only when the font has neither a memory source nor an open file.
    if (!fontFile_.IsMemory() && fontFile_.HasNoFile() && !filePath_.empty() && OpenFontFile() < 0)
      return kErrFontFileOpen;
    if (flags_ & kFontCffOutlines) {
      BuildCffProgram();
      CloseFontFile();
      return 0;
    }
    // Everything read from the file is read now; the subset tables need the
    // loaded copies.
    for (int32_t n : {kTableHead, kTableHhea, kTableMaxp, kTablePost, kTableCvt, kTableFpgm, kTablePrep})
      GetTable(n);
    if (simple && dir_[kTableOS2].length != 0) GetTable(kTableOS2);
    // Comes before all writing: hhea and maxp need the final glyph count, and loca, hmtx and cmap
    // need the finished lists.
    CollectSubsetGlyphs(false);

    // Type0 programs are addressed by glyph id: no OS/2, no cmap.
    std::vector<int32_t> present;
    for (int32_t n = 0; n < kTableCff; ++n) {
      const bool simpleOnly = n == kTableOS2 || n == kTableCmap;
      // glyf is listed whatever the source directory says, since its content comes from
      // newGlyphs_.
      if (n == kTableGlyf || (dir_[n].length != 0 && (simple || !simpleOnly))) present.push_back(n);
    }
    const uint32_t numTables = static_cast<uint32_t>(present.size());
    // Search values of the header: 13 tables give e = 8, so 128, 3 and 208 - 128 = 80 are written.
    const uint32_t e = FloorPowerOfTwo(numTables);
    uint8_t header[12];
    PutBE32(header, 0x00010000);
    PutBE16(header + 4, numTables);
    PutBE16(header + 6, 16 * e);
    PutBE16(header + 8, Log2(e));
    PutBE16(header + 10, 16 * numTables - 16 * e);
    programOut_.Truncate(0);
    WriteProgramBytes(header, 12);
    // Reserves the directory. Its offsets, lengths and checksums are known only when the tables
    // have been written, and are filled in below.
    std::vector<uint8_t> placeholder(16 * numTables, 0);
    WriteProgramBytes(placeholder.data(), static_cast<uint32_t>(placeholder.size()));

    for (int32_t n : kFileOrder) {
      if (std::find(present.begin(), present.end(), n) == present.end()) continue;
      switch (n) {
        case kTableOS2: WriteOS2Table(); break;
        case kTableCmap: WriteCmapTable(); break;
        case kTableGlyf: WriteGlyfTable(); break;
        // Each subset glyph has a metric of its own in the new hmtx, so this count equals the
        // glyph count given to maxp.
        case kTableHhea: WriteTableCopy(n, 36, kErrNoHhea, 34, subsetGlyphs_.GetCount()); break;
        case kTableHmtx: WriteHmtxTable(); break;
        case kTableLoca: WriteLocaTable(); break;
        case kTablePost: WritePostTable(); break;
        case kTableName: WriteNameTableOut(); break;
        case kTableMaxp: WriteTableCopy(n, 6, kErrNoMaxp, 4, subsetGlyphs_.GetCount()); break;
        case kTableHead: WriteTableCopy(n, 54, kErrNoHead, 0, 0); break;
        default: WriteTableCopy(n, 0, 0, 0, 0); break;  // cvt, fpgm, prep as they are
      }
    }
    static const char kTags[kTableCount][5] = {"OS/2", "cmap", "cvt ", "fpgm", "glyf", "head", "hhea",
                                               "hmtx", "loca", "maxp", "name", "post", "prep", "CFF "};
    uint8_t* dir = programOut_.GetPointerAt(12);
    for (int32_t n : present) {  // ascending tag order
      std::memcpy(dir, kTags[n], 4);
      // Copied as bytes, because EndTable already stored the checksum in file order; offset and
      // length are plain numbers and need converting.
      std::memcpy(dir + 4, &programDir_[n].checksum, 4);
      PutBE32(dir + 8, programDir_[n].offset);
      PutBE32(dir + 12, programDir_[n].length);
      dir += 16;
    }
    const uint32_t size = programOut_.GetBufferSize();
    // The sum covers the whole file, so the directory must be complete and the adjustment field in
    // head still zero. The value then stored makes the whole file add up to 0xB1B0AFBA.
    const uint32_t sum = CalcTableChecksum(programOut_.GetPointerAt(0), size);
    PutBE32(programOut_.GetPointerAt(static_cast<int32_t>(checkSumAdjustmentPos_)), 0xB1B0AFBAu - sum);
    CloseFontFile();
    return 0;
  } catch (const CDrvException& e) {
    CloseFontFile();
    // Drops a half-written program, which the next call would otherwise take for a finished one.
    programOut_.Truncate(0);
    return e.Code();
  } catch (...) {
    CloseFontFile();
    programOut_.Truncate(0);
    return kOutOfMemory;
  }
}

}  // namespace ZADADU
