// CFontBase: the sfnt table directory and the readers of head, hhea, hmtx,
// loca, maxp, OS/2, post and glyf, and the metrics derived from them.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "fonts/cff_parser.h"
#include "fonts/font_base.h"
#include "fonts/font_errors.h"
#include "fonts/glyph_names.h"
#include "fonts/sfnt_bytes.h"

namespace ZADADU {

namespace {

// The position of a tag is its kTable index into dir_. "CFF " stands last, so a search limited to
// kTableCff entries passes over it.
const char kTags[kTableCount][5] = {"OS/2", "cmap", "cvt ", "fpgm", "glyf", "head", "hhea",
                                    "hmtx", "loca", "maxp", "name", "post", "prep", "CFF "};

// Converts font units to thousandths of the em, cutting toward zero: 1434 at 2048 units gives 700,
// -434 gives -211. The divisor must not be 0, which ReadHead ensures before the other readers run.
int16_t Scale(int32_t value, uint16_t unitsPerEm) {
  return static_cast<int16_t>(value * 1000 / unitsPerEm);
}

}  // namespace

void CFontBase::ReadDirectoryRecords(uint64_t at, uint32_t base, int32_t tagCount) {
  uint8_t header[12];
  ReadAt(at, header, 12, kErrTrueTypeRead);
  numTables_ = ReadBE16(header + 4);
  searchRange_ = ReadBE16(header + 6);
  entrySelector_ = ReadBE16(header + 8);
  rangeShift_ = ReadBE16(header + 10);
  sfntVersion_ = 0x00010000;  // the rebuilt program is always 1.0
  // After this an absent table has length 0 and tag 0, which is what the later presence checks
  // test.
  std::memset(dir_, 0, sizeof dir_);
  tableLoaded_ = 0;
  for (uint32_t i = 0; i < numTables_; ++i) {
    uint8_t rec[16];
    ReadAt(at + 12 + 16ull * i, rec, 16, kErrTrueTypeRead);
    int32_t n = 0;
    while (n < tagCount && std::memcmp(rec, kTags[n], 4) != 0) ++n;
    if (n == tagCount) continue;
    // Held in 64 bits so that the sums in the bounds check cannot wrap: 0xFFFFFFF0 plus a length
    // of 0x20 would come out as 0x10 in 32 bits.
    uint64_t offset = ReadBE32(rec + 8);
    uint32_t length = ReadBE32(rec + 12);
    // A table that does not lie wholly inside the file is ignored.
    if (offset + base + length > fileSize_ || offset + base > UINT32_MAX) continue;
    TableEntry& e = dir_[n];
    // Tag and checksum keep the byte order of the file, while offset and length are converted to
    // numbers.
    std::memcpy(&e.tag, rec, 4);
    std::memcpy(&e.checksum, rec + 4, 4);
    e.offset = static_cast<uint32_t>(offset + base);
    e.length = length;
    if (n == kTableHmtx) hmtxDirPos_ = static_cast<uint16_t>(i);
  }
  // ReadOS2 reads up to byte 77. A shorter table counts as absent, and ReadFontTables then derives
  // the metrics from the bounding box.
  if (dir_[kTableOS2].length < 78) dir_[kTableOS2] = TableEntry{};
}

// The top bit of base is a flag and the lower 31 bits are the offset added to each table. With the
// flag set, a missing cmap is accepted and the work for the rebuilt program is skipped.
void CFontBase::ReadTableDirectory(uint64_t at, uint32_t base) {
  bool reduced = base & 0x80000000u;
  ReadDirectoryRecords(at, base & 0x7FFFFFFFu, kTableCff);
  if (!reduced && dir_[kTableCmap].length == 0) throw CDrvException(kErrNoCmap);
  if (dir_[kTableLoca].length == 0) throw CDrvException(kErrNoLoca);
  glyfLength_ = dir_[kTableGlyf].length;
  if (reduced) return;
  rebuildTableCount_ = 0;
  for (int32_t n = 0; n < kTableCff; ++n) {
    if (dir_[n].length == 0) continue;
    // A Type 0 font is rebuilt without OS/2 and cmap, so a font with all 13 tables counts 11.
    if (IsType0() && (n == kTableOS2 || n == kTableCmap)) continue;
    ++rebuildTableCount_;
  }
  GetTable(kTableCvt);
  GetTable(kTableFpgm);
  GetTable(kTablePrep);
}

// Searches for all tags, including "CFF ". The flag set here makes ReadFontTables pass over loca
// and glyf, and AddSubsetGlyph leave glyph ids unchanged.
void CFontBase::ReadTableDirectoryCFF(uint64_t at, uint32_t base) {
  ReadDirectoryRecords(at, base & 0x7FFFFFFFu, kTableCount);
  if (dir_[kTableCmap].length == 0) throw CDrvException(kErrNoCmap);
  if (dir_[kTableCff].length == 0) throw CDrvException(kErrNoLoca);
  flags_ |= kFontCffOutlines;
  // The outlines must be a program the CFF parser reads; it throws when
  // they are damaged.
  CCFFParser parser(fontFile_, dir_[kTableCff].offset);
  parser.Parse();
}

// The order matters: head supplies the units per em, the box and the loca format; maxp supplies
// the glyph count for loca and hmtx; hhea supplies the metric count for hmtx.
void CFontBase::ReadFontTables() {
  ReadHead();
  bool haveOS2 = ReadOS2() >= 0;
  ReadPost();
  ReadMaxp();
  ReadHhea();
  ReadCmap();
  if (!(flags_ & kFontCffOutlines)) {
    ReadLoca();
    LocateGlyphTable();
  }
  ReadHmtx();

  FontMetrics& m = metrics_;
  // Without OS/2 the box stands in. A bottom of -200 and a top of 900 give a cap height of 700,
  // strikeout at 350 and underline at -100, the last replacing the value from post.
  if (!haveOS2) {
    m.Weight = 500;
    m.Descent = m.FontBBox[1];
    m.Ascent = m.FontBBox[3];
    m.CapHeight = static_cast<int16_t>(m.FontBBox[3] - std::abs(m.FontBBox[1]));
    m.XHeight = static_cast<int16_t>(m.CapHeight * 0.7);
    m.StemV = 0;
    m.StrikeoutPosition = static_cast<int16_t>(m.CapHeight / 2);
    m.UnderlinePosition = static_cast<int16_t>(m.FontBBox[1] / 2);
    m.StrikeoutSize = 50;
    m.UnderlineThickness = 50;
    m.FirstChar = 32;
    m.LastChar = 255;
    // The bits are swapped between the two fields: bold is 1 in MacStyle but 2 in recordStyle_,
    // and italic the reverse.
    if (m.MacStyle & 1) recordStyle_ |= 2;
    if (m.MacStyle & 2) recordStyle_ |= 1;
  } else {
    if (m.Selection & 0x20) recordStyle_ |= 2;
    if (m.Selection & 0x01) recordStyle_ |= 1;
  }
  // A bold style lifts a lighter weight to 700; 800 stays as it is.
  if ((recordStyle_ & 2) && m.Weight < 700) m.Weight = 700;
  if (m.LineHeight == 0) m.LineHeight = static_cast<uint16_t>(m.Ascent - m.Descent);
  if (m.FirstChar > 255) m.FirstChar = 32;
  if (m.LastChar > 255) m.LastChar = 255;

  fontType_ = 1;
  // Must be noted before the next line overwrites the platform.
  macCmap_ = cmapPlatform_ == 1;
  cmapPlatform_ = 3;
  nameLanguage_ = 0x409;

  if (cmapEncoding_ == 0) {
    m.Symbolic = glyphMap_->UsesPrivateArea() ? 1 : 0;
    if (m.Symbolic) {
      // Page 65 is kept; any other page gives way to 22 for a font that uses the private area.
      if (nativeCodePage_ != 65) nativeCodePage_ = 22;
      flags_ |= kFontEmbedded;
    } else {
      flags_ |= kFontSymbolNotPrivate;
      if (nativeCodePage_ == 22) throw CDrvException(kErrNoSymbolEncoding);
    }
  }

  // Comes after the block above, which may still change nativeCodePage_.
  InitCodeTable();

  if (IsType0()) {
    flags_ |= kFontEmbedded;
    cmapEncoding_ = 1;
    nameLanguage_ = 0x409;
    switch (loadMode_) {
      case 3: InitEncodingGlyphs(); break;
      case 4: InitCodePage(); break;
      case 6:
      case 7:
        flags_ &= ~kFontNoEmbedding;
        BuildSymbolEncoding();
        break;
      default: BuildEncoding(); break;
    }
    // With both flags set the double-byte one wins, giving mode 3.
    textMode_ = (flags_ & kFontDoubleByteCmap) ? 3 : (flags_ & kFontLegacyCJK) ? 2 : 1;
  } else {
    textMode_ = 0;
    // For a simple font the embedding ban overrides the embedded flag, even where the symbolic
    // case above has set it.
    if (flags_ & kFontNoEmbedding) flags_ &= ~kFontEmbedded;
    switch (loadMode_) {
      case 3: InitEncodingForward(); break;
      case 4: InitCodePageForward(); break;
      default: BuildSymbolEncoding(); break;
    }
  }

  if (!filePath_.empty() && !(flags_ & kFontFileBacked)) {
    CloseFontFile();
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<uint8_t>().swap(glyphBuffer_);
  }
}

void CFontBase::ReadHead() {
  // The last field read is the loca format in bytes 50 and 51.
  if (dir_[kTableHead].length < 52) throw CDrvException(kErrNoHead);
  const uint8_t* p = GetTablePointer(kTableHead, 0);
  unitsPerEm_ = ReadBE16(p + 18);
  if (unitsPerEm_ == 0) throw CDrvException(kErrTrueTypeRead);
  for (int i = 0; i < 4; ++i) metrics_.FontBBox[i] = Scale(ReadBE16S(p + 36 + 2 * i), unitsPerEm_);
  metrics_.MacStyle = ReadBE16(p + 44);
  if (p[50] == 0 && p[51] == 0) flags_ |= kFontShortLoca;
}

int32_t CFontBase::ReadOS2() {
  if (dir_[kTableOS2].length < 78) return -1;
  const uint8_t* p = GetTablePointer(kTableOS2, 0);
  FontMetrics& m = metrics_;
  uint16_t upem = unitsPerEm_;
  uint16_t weight = ReadBE16(p + 4);
  // Some fonts store the weight as a class from 1 to 9, so 4 becomes 400. A weight of 0 leaves the
  // field as it was.
  if (weight >= 1 && weight <= 9)
    m.Weight = static_cast<uint16_t>(weight * 100);
  else if (weight != 0)
    m.Weight = weight;
  m.WidthClass = ReadBE16(p + 6);
  m.AvgWidth = Scale(std::abs(static_cast<int32_t>(ReadBE16S(p + 2))), upem);
  m.StrikeoutSize = Scale(ReadBE16S(p + 26), upem);
  m.StrikeoutPosition = Scale(ReadBE16S(p + 28), upem);
  m.Selection = ReadBE16(p + 62);
  m.FirstChar = ReadBE16(p + 64);
  m.LastChar = ReadBE16(p + 66);
  m.CapHeight = Scale(ReadBE16S(p + 68), upem);
  m.Ascent = Scale(ReadBE16S(p + 74), upem);
  m.Descent = Scale(ReadBE16S(p + 70), upem);
  // For now only the part below the baseline; the ascent is added further down, once its fallback
  // is settled. With 211 below and 905 above the result is 1116.
  m.LineHeight = static_cast<uint16_t>(ReadBE16(p + 76) * 1000 / upem);
  uint8_t fsType = p[9];
  // Embedding is barred only if the restricted bit stands without either of the bits 0x04 and
  // 0x08: 0x02 sets the flag, 0x06 does not.
  if ((fsType & 0x02) && !(fsType & 0x0C)) flags_ |= kFontNoEmbedding;

  if (m.Ascent == 0) m.Ascent = m.FontBBox[3];
  // Descent must end up at or below the baseline. A positive 212 becomes -212, a negative value
  // also becomes the box bottom, and 0 takes the box bottom.
  if (m.Descent > 0)
    m.Descent = static_cast<int16_t>(-m.Descent);
  else if (m.Descent < 0)
    m.FontBBox[1] = m.Descent;
  else
    m.Descent = m.FontBBox[1];
  m.LineHeight = static_cast<uint16_t>(m.LineHeight + m.Ascent);
  if (m.CapHeight == 0) m.CapHeight = static_cast<int16_t>(m.Ascent + m.Descent);
  m.FontBBox[3] = m.Ascent;
  m.XHeight = static_cast<int16_t>(m.CapHeight * 0.7);
  m.StemV = 0;

  // PANOSE: a Latin text face (family 2) with a serif style (2-10, cove to
  // triangle) has serifs; family 3 is hand-written.
  if (p[32] == 2 && p[33] >= 2 && p[33] <= 10) flags_ |= kFontSerif;
  if (p[32] == 3) flags_ |= kFontHandwritten;

  // Symbol fonts give their first and last codes in U+F0xx.
  if (m.FirstChar >= 0xF000) m.FirstChar = static_cast<uint16_t>(m.FirstChar + 0x1000);
  if (m.FirstChar > 254) m.FirstChar = 32;
  // The addition wraps in 16 bits and strips the 0xF000: 0xF07E becomes 0x007E.
  if (m.LastChar >= 0xF000) m.LastChar = static_cast<uint16_t>(m.LastChar + 0x1000);
  if (m.LastChar > 254) m.LastChar = 255;
  // Keeps the range ascending; FirstChar is at most 254 here, so 255 always lies above it.
  if (m.LastChar <= m.FirstChar) m.LastChar = 255;
  return 0;
}

void CFontBase::ReadPost() {
  uint32_t length = dir_[kTablePost].length;
  if (length < 16) throw CDrvException(kErrNoPost);
  const uint8_t* p = ReadTable(kTablePost, 0);
  FontMetrics& m = metrics_;
  m.UnderlinePosition = Scale(ReadBE16S(p + 8), unitsPerEm_);
  m.UnderlineThickness = Scale(ReadBE16S(p + 10), unitsPerEm_);
  // Provisional, since ReadHmtx runs later and sets FixedPitch anew from the number of metrics.
  if (ReadBE32(p + 12) != 0) m.FixedPitch = 1;
  // The angle is 16.16 fixed point and loses its fraction: -9.5 becomes -9. A result beyond 15
  // degrees either way is replaced by -11.
  int32_t angle = static_cast<int32_t>(ReadBE32(p + 4)) / 65536;
  if (angle < -15 || angle > 15) angle = -11;
  m.ItalicAngle = static_cast<float>(angle);

  postNames_.clear();
  uint32_t version = ReadBE32(p);
  if (version == 0x00010000) {
    for (int i = 0; i < 258; ++i) postNames_.emplace_back(MacGlyphName(i));
  } else if (version == 0x00020000) {
    if (length < 34) throw CDrvException(kErrTableShort);
    uint32_t count = ReadBE16(p + 32);
    // With more than 258 glyphs the name list stays empty.
    if (count != 0 && count <= 258) {
      // The strings follow the header and one 16-bit index per glyph: for 3 glyphs they start at
      // byte 40.
      uint64_t strings = 34 + 2ull * count;
      if (strings > length) throw CDrvException(kErrTableShort);
      for (uint32_t i = 0; i < count; ++i) {
        uint16_t index = ReadBE16(p + 34 + 2 * i);
        if (index <= 257) {
          postNames_.emplace_back(MacGlyphName(index));
          continue;
        }
        // Strings are taken in order of use; a bad one ends the list.
        if (strings >= length) break;
        uint32_t n = p[strings];
        // The list ends here instead of skipping an entry, because a name's position is its glyph
        // id.
        if (n == 0 || strings + 1 + n > length) break;
        postNames_.emplace_back(reinterpret_cast<const char*>(p + strings + 1), n);
        strings += 1 + n;
      }
    }
  }
  // The first 16 bytes stay for the rebuild.
  LoadTableData(kTablePost, 16);
}

void CFontBase::ReadMaxp() {
  if (dir_[kTableMaxp].length <= 5) throw CDrvException(kErrNoMaxp);
  // ReadLoca sizes its table by this count, and ReadComponent rejects component ids at or above
  // it.
  numGlyphs_ = ReadBE16(GetTablePointer(kTableMaxp, 0) + 4);
  if (numGlyphs_ == 0) throw CDrvException(kErrTrueTypeRead);
}

void CFontBase::ReadHhea() {
  if (dir_[kTableHhea].length <= 35) throw CDrvException(kErrNoHhea);
  numberOfHMetrics_ = ReadBE16(GetTablePointer(kTableHhea, 0) + 34);
  if (numberOfHMetrics_ == 0) throw CDrvException(kErrTrueTypeRead);
}

void CFontBase::ReadLoca() {
  const TableEntry& e = dir_[kTableLoca];
  if (e.length == 0) throw CDrvException(kErrNoLoca);
  // One entry more than there are glyphs, since the last one marks the end of the last glyph: 100
  // glyphs need 202 bytes short or 404 long.
  uint64_t need = (flags_ & kFontShortLoca) ? numGlyphs_ * 2ull + 2 : numGlyphs_ * 4ull + 4;
  if (e.length < need) throw CDrvException(kErrNoLoca);
  loca_.resize(need);
  ReadAt(e.offset, loca_.data(), static_cast<uint32_t>(need), kErrNoLoca);
}

void CFontBase::LocateGlyphTable() {
  TableEntry& e = dir_[kTableGlyf];
  // An empty table is present (a subset of blank glyphs has one).
  if ((e.length == 0 && e.tag == 0) || static_cast<uint64_t>(e.offset) + e.length > fileSize_)
    throw CDrvException(kErrNoGlyf);
  // The source position must be saved first, because the directory entry is then given the
  // position in the output program.
  glyfOffset_ = e.offset;
  glyfLength_ = e.length;
  e.offset = static_cast<uint32_t>(programOut_.Tell());
}

void CFontBase::ReadHmtx() {
  uint32_t n = numberOfHMetrics_;
  if (n * 4ull > hmtx_.size()) throw CDrvException(kErrBadHmtx);
  CGlyphTable& table = glyphMap_->GetTable();
  FontMetrics& m = metrics_;
  // Fewer than four metrics are taken as fixed pitch. The search runs backward for a width other
  // than 0: with 600, 600, 0 it settles on the second.
  if (n < 4) {
    m.FixedPitch = 1;
    uint16_t advance = 0;
    for (int32_t g = static_cast<int32_t>(n) - 1; g >= 0; --g) {
      uint32_t width = table.GetGlyphWidth(g);
      if (width != 0) {
        m.MissingWidth = m.DefaultWidth = static_cast<int16_t>(width);
        advance = table.GetAdvance(g);
        break;
      }
    }
    table.SetDefaultAdvance(advance);
  } else {
    m.FixedPitch = 0;
    // When the counts differ, the last metric serves as the default, as hmtx lets trailing glyphs
    // share its advance.
    if (n != numGlyphs_) {
      m.MissingWidth = m.DefaultWidth = static_cast<int16_t>(table.GetGlyphWidth(n - 1));
      table.SetDefaultAdvance(table.GetAdvance(n - 1));
    } else {
      table.SetDefaultAdvance(table.GetAdvance(0));
    }
  }
  table.SetFixedPitch(m.FixedPitch);
}

}  // namespace ZADADU
