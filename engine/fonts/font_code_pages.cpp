// CFontBase: code pages, the code-to-Unicode table and the glyph records a
// font starts with.
#include <cstdio>

#include "fonts/code_pages.h"
#include "fonts/font_base.h"
#include "fonts/font_errors.h"

namespace ZADADU {

// Turns code pages into flags and a text mode, and gives a font its first glyph records.
// SetCodePage and ApplyCodePageFlags raise the multi-byte and legacy CJK flags without clearing
// them. The four methods at the end each prepare a different kind of encoding: they look up code 0
// and the space through LookupFirstGlyphs, then add records to glyphMap_, so the map must have
// been built before any of them is called.
void CFontBase::SetCodePage(int32_t codePage) {
  // CFF outlines stay a CID font addressed by glyph id: the page reads
  // their 8-bit text.
  if ((flags_ & kFontCffOutlines) && codePage != 65) {
    SetBytePage(codePage);
    codePage = 39;
  }
  // Page 39 is multi-byte but not legacy CJK, which starts at 40. The text mode below reads the
  // accumulated flags, so flags set earlier count too: page 45 gives mode 2, or 3 with a
  // double-byte cmap.
  codePage_ = codePage;
  if (codePage >= 39 && codePage <= 56) flags_ |= kFontMultiByte;
  if (codePage >= 40 && codePage <= 56) flags_ |= kFontLegacyCJK;
  if (fontType_ == 3)
    textMode_ = 0;
  else if (codePage == 39)
    textMode_ = 1;
  else if (flags_ & kFontDoubleByteCmap)
    textMode_ = 3;
  else if (flags_ & kFontLegacyCJK)
    textMode_ = 2;
  else if (flags_ & kFontMultiByte)
    textMode_ = 1;
  else
    textMode_ = 0;
}

void CFontBase::ApplyCodePageFlags() {
  int32_t cp = nativeCodePage_;
  if ((cp >= 39 && cp <= 56) || cp == 65) flags_ |= kFontMultiByte;
  if (cp >= 40 && cp <= 56) flags_ |= kFontLegacyCJK;
}

void CFontBase::ApplyStyle(int32_t mode, int32_t style) {
  if (mode == 1) style_ = recordStyle_;
  // Bits 2 and 3 come from the argument and the rest stay: style_ 0x5 with style 0xA gives 0x1 |
  // 0x8 = 0x9.
  style_ = (style_ & ~0xC) | (style & 0xC);
}

void CFontBase::InitCodeTable() {
  int32_t cp = nativeCodePage_;
  if (LoadCodePageTable(cp, codeToUnicode_) && (cp == 5 || cp == 15)) flags_ |= kFontHebrew;
}

namespace {

struct FirstGlyphs {
  uint16_t g0, w0, spaceUnicode;
};

}  // namespace

// g0 and w0 (the glyph of code 0 and its width), and the space glyph stored
// in the font.
static FirstGlyphs LookupFirstGlyphs(CGlyphMap& map, bool symbolic, uint16_t* spaceGlyph,
                                     uint16_t* spaceWidth) {
  FirstGlyphs f;
  f.g0 = map.LookupGlyph(0);
  f.w0 = static_cast<uint16_t>(map.GetGlyphWidth(f.g0));
  // Symbol fonts keep their codes from 0xF000 upwards, so the space is looked up at 0xF000 + 0x20.
  f.spaceUnicode = symbolic ? 0xF020 : 0x20;
  *spaceGlyph = map.LookupGlyph(f.spaceUnicode);
  *spaceWidth = static_cast<uint16_t>(map.GetGlyphWidth(*spaceGlyph));
  return f;
}

void CFontBase::BuildSymbolEncoding() {
  CGlyphMap& map = *glyphMap_;
  FirstGlyphs f = LookupFirstGlyphs(map, metrics_.Symbolic, &spaceGlyph_, &spaceWidth_);
  map.AddRecord(0, f.g0, f.w0, 0);
  map.AddRecord(f.spaceUnicode, spaceGlyph_, spaceWidth_, 32);
  if (nativeCodePage_ == 2 || nativeCodePage_ == 62) {
    cmapEncoding_ = 1;
  } else {
    if (flags_ & kFontNoEmbedding) throw CDrvException(kErrEmbedRequired);
    cmapEncoding_ = 0;
    flags_ |= kFontEmbedded;
  }
}

void CFontBase::BuildEncoding() {
  CGlyphMap& map = *glyphMap_;
  if (!filePath_.empty()) flags_ |= kFontFileBacked;
  flags_ &= ~kFontNoEmbedding;  // Type0 fonts are always embedded
  FirstGlyphs f = LookupFirstGlyphs(map, metrics_.Symbolic, &spaceGlyph_, &spaceWidth_);
  // AddSubsetGlyph gets the id by address, and the record stores what it leaves there. The width
  // still belongs to the glyph id looked up in the font.
  uint16_t id = f.g0;
  AddSubsetGlyph(&id, true, false);
  map.AddRecord(0, id, f.w0, 0);
  if (nativeCodePage_ == 65) {
    map.AddRecord(0, id, f.w0, 0);
    if (spaceGlyph_ != 0) {
      uint16_t space = spaceGlyph_;
      AddSubsetGlyph(&space, true, false);
      // Found by glyph-id runs; it reads as U+0020.
      map.AddRecord(kGlyphIdKey | spaceGlyph_, space, spaceWidth_, spaceGlyph_);
      firstSubsetGlyph_ = space;
    }
  } else if (spaceGlyph_ != 0) {
    uint16_t space = spaceGlyph_;
    AddSubsetGlyph(&space, true, false);
    map.AddRecord(f.spaceUnicode, space, spaceWidth_, 32);
    firstSubsetGlyph_ = space;
  }
}

void CFontBase::InitEncodingGlyphs() {
  CGlyphMap& map = *glyphMap_;
  flags_ |= kFontFileBacked;
  FirstGlyphs f = LookupFirstGlyphs(map, metrics_.Symbolic, &spaceGlyph_, &spaceWidth_);
  // Copies are passed here, so the records below keep the font's own glyph ids, unlike in
  // BuildEncoding.
  uint16_t g0 = f.g0;
  AddSubsetGlyph(&g0, false, false);
  map.AddRecord(0, f.g0, f.w0, 0);
  uint16_t one = metrics_.Symbolic ? 0xF001 : 0x0001;
  uint16_t g1 = map.LookupGlyph(one);
  uint16_t copy = g1;
  AddSubsetGlyph(&copy, false, false);
  map.AddRecord(one, g1, f.w0, 1);
}

void CFontBase::InitCodePage() {
  CGlyphMap& map = *glyphMap_;
  cmapEncoding_ = 1;
  FirstGlyphs f = LookupFirstGlyphs(map, metrics_.Symbolic, &spaceGlyph_, &spaceWidth_);
  map.AddRecord(0, f.g0, f.w0, 0);
  map.AddRecord(f.spaceUnicode, spaceGlyph_, spaceWidth_, 32);
  // Walks back from the last horizontal metric to the nearest non-zero width. If every width is
  // zero, MissingWidth keeps its earlier value.
  for (int32_t g = static_cast<int32_t>(numberOfHMetrics_) - 1; g >= 0; --g) {
    uint32_t width = map.GetGlyphWidth(g);
    if (width != 0) {
      metrics_.MissingWidth = static_cast<int16_t>(width);
      break;
    }
  }
  char key[16];
  // The key is the decimal code page followed directly by the PostScript name, so one face under
  // two code pages gets two keys.
  int n = std::snprintf(key, sizeof key, "%d", static_cast<int>(codePage_));
  std::string text(key, static_cast<size_t>(n));
  text += postScriptName8_;
  if (key_.Set(text.data(), static_cast<uint32_t>(text.size())) < 0)
    throw CDrvException(kOutOfMemory);
}

}  // namespace ZADADU
