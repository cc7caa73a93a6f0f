// CFont: the 14 standard fonts from built-in metrics.
#include <algorithm>
#include <memory>
#include <cstring>
#include <new>

#include "fonts/font.h"
#include "fonts/font_errors.h"
#include "fonts/std_fonts.h"

namespace ZADADU {

namespace {

#include "fonts/std_font_metrics.inc"

// Metrics of one built-in font in thousandths of the em. The box holds left, bottom, right and top
// in that order, which the line height computed from it relies on.
struct StdMetrics {
  uint16_t weight;
  int16_t ascent, descent, capHeight, strikeout;
  float italicAngle;
  bool fixed;
  int16_t box[4];
};

// Rows 0 to 3 are fixed pitch, 4 to 11 proportional Latin and 12 to 13 symbolic. InitStandardFont
// branches on these ranges and uses the same index for kStdKeys and kStdFonts, so the order must
// change in all of them together.
const StdMetrics kStdMetrics[14] = {
    {500, 629, -157, 562, 281, 0, true, {-6, -249, 639, 803}},
    {700, 629, -157, 562, 281, 0, true, {-88, -249, 697, 811}},
    {500, 629, -157, 562, 281, -12, true, {-6, -249, 639, 803}},
    {700, 629, -157, 562, 281, -12, true, {-88, -249, 697, 811}},
    {500, 718, -207, 718, 259, 0, false, {-166, -225, 1000, 931}},
    {700, 718, -207, 718, 259, 0, false, {-170, -228, 1003, 962}},
    {500, 718, -207, 718, 259, -12, false, {-166, -225, 1000, 931}},
    {700, 718, -207, 718, 259, -12, false, {-170, -228, 1003, 962}},
    {500, 683, -217, 662, 231, 0, false, {-168, -218, 1000, 898}},
    {700, 683, -217, 676, 238, 0, false, {-168, -218, 1000, 935}},
    {500, 683, -217, 653, 226, -12, false, {-169, -217, 1010, 883}},
    {700, 683, -217, 669, 234, -12, false, {-200, -218, 996, 921}},
    {500, 1010, -293, 717, 258, 0, false, {-180, -293, 1090, 1010}},
    {500, 820, -143, 677, 338, 0, false, {-1, -143, 981, 820}},
};

// The fixed resource names of load mode 1.
const char* const kStdKeys[14] = {"/Cour", "/CoBo", "/CoOb", "/CoBO", "/Helv", "/HeBo", "/HeOb",
                                  "/HeBO", "/TiRo", "/TiBo", "/TiIt", "/TiBI", "/Symb", "/ZaDb"};

// The glyph table of a standard font: a glyph id is the code, its width
// the built-in width of that code.
class CStdGlyphTable final : public CGlyphTable {
 public:
  int32_t GetKind() const override { return kGlyphKindType1; }
  uint16_t LookupGlyph(uint32_t unicode) const override {
    if (unicode < 127) return static_cast<uint16_t>(unicode);
    // The scan closes in from both ends and meets at 191. If a value stands at two codes, the one
    // nearer an end wins: with 130 and 254, 254 is returned.
    for (int32_t i = 127, j = 255; i <= j; ++i, --j) {
      if (codeToUnicode_[i] == unicode) return static_cast<uint16_t>(i);
      if (codeToUnicode_[j] == unicode) return static_cast<uint16_t>(j);
    }
    return 0;
  }
  uint32_t GetGlyphWidth(uint32_t glyph) const override { return glyph < 256 ? widths_[glyph] : 0; }
  void SetDefaultAdvance(uint16_t) override {}
  bool SetGlyphWidth(uint32_t, uint32_t) override { return false; }
  bool UsesPrivateArea() const override { return symbolic_; }

  // Borrowed from the font, not copied, so it must be set before a lookup of 127 or above and stay
  // valid as long as the table is used.
  const uint16_t* codeToUnicode_ = nullptr;
  uint16_t widths_[256] = {};
  bool symbolic_ = false;
};

// The width the core-14 metrics give a Latin font's glyph of a Unicode
// value; 0 when the font has none.
uint16_t LatinWidth(int32_t font, uint32_t unicode) {
  // A row starts with 351 columns for U+0020 to U+017E, so 'A' (65) is column 33. The values found
  // through StdLatinUnicodeIndex follow from column 351.
  if (unicode >= 32 && unicode <= 382) return kStdLatinWidths[font][unicode - 32];
  // Checked before the cast, which would turn 0x10041 into 0x0041 and give the width of 'A'.
  if (unicode > 0xFFFF) return 0;
  const int32_t i = StdLatinUnicodeIndex(static_cast<uint16_t>(unicode));
  return i >= 0 ? kStdLatinWidths[font][383 - 32 + i] : 0;
}

}  // namespace

EngineResult CFont::InitStandardFont(int32_t loadMode, int32_t index, int32_t style, int32_t codePage,
                                     CStdFontHandler*) {
  // Accepted code pages are 0 to 38, 62 and 63.
  if ((codePage >= 39 && codePage <= 61) || codePage > 63 || codePage < 0) return kErrCodePageMode;
  if (index < 0 || index > 13) return kErrNoDecoder;
  try {
    const StdMetrics& s = kStdMetrics[index];
    const bool symbolic = index >= 12;
    loadMode_ = loadMode;
    codePage_ = codePage;
    // The symbolic fonts take page 22 whatever the caller passed; ComputeStdDescriptorFlags later
    // reads this field to choose the symbolic flag.
    nativeCodePage_ = symbolic ? 22 : codePage;
    style_ = style;
    fontType_ = 3;
    textMode_ = 0;
    standardIndex_ = index;
    FontMetrics& m = metrics_;
    m = FontMetrics();
    m.Weight = s.weight;
    m.Ascent = s.ascent;
    m.Descent = s.descent;
    m.CapHeight = s.capHeight;
    m.XHeight = static_cast<int16_t>(s.capHeight * 0.7);
    m.StrikeoutPosition = s.strikeout;
    m.StrikeoutSize = 50;
    m.UnderlinePosition = -100;
    m.UnderlineThickness = 50;
    m.ItalicAngle = s.italicAngle;
    m.FixedPitch = s.fixed ? 1 : 0;
    std::copy(s.box, s.box + 4, m.FontBBox);
    // The full height of the box: 803 - (-249) = 1052 for the first row.
    m.LineHeight = static_cast<uint16_t>(s.box[3] - s.box[1]);
    m.FirstChar = 32;
    m.LastChar = 255;
    m.Standard = 1;
    m.Symbolic = symbolic ? 1 : 0;
    InitCodeTable();

    const StdFontEntry& entry = kStdFonts[index];
    postScriptName8_ = entry.fullName;
    postScriptName_.assign(postScriptName8_.begin(), postScriptName8_.end());
    fullName_ = postScriptName_;
    familyNames_.assign(1, entry.familyW);

    // Built in a local and moved into glyphMap_ only when complete, so an exception on the way
    // frees it and leaves the former map in place.
    auto map = std::make_unique<CGlyphMapOf<CStdGlyphTable>>();
    CStdGlyphTable& table = map->Inner();
    table.codeToUnicode_ = codeToUnicode_;
    table.symbolic_ = symbolic;
    if (index < 4) {
      std::fill(table.widths_, table.widths_ + 256, 600);
      map->AddRecord(0, 0, 600, 0);
      for (uint32_t c = 32; c < 256; ++c) map->AddRecord(codeToUnicode_[c], static_cast<uint16_t>(c), 600, static_cast<uint16_t>(c));
      spaceWidth_ = 600;
    } else if (!symbolic) {
      const int32_t font = index - 4;
      const uint16_t space = LatinWidth(font, 32);
      for (uint32_t c = 0; c < 256; ++c) {
        // Printable ASCII codes stand for themselves; other codes go through the code table.
        const uint32_t u = c >= 32 && c <= 126 ? c : codeToUnicode_[c];
        const bool listed = (u >= 32 && u <= 126) || (u >= 161 && u <= 382) ||
                            (u <= 0xFFFF && StdLatinUnicodeIndex(static_cast<uint16_t>(u)) >= 0);
        const uint16_t w = listed ? LatinWidth(font, u) : 0;
        // A code without a listed width, or with a listed width of 0, advances like a space.
        table.widths_[c] = w != 0 ? w : space;
      }
      spaceWidth_ = space;
    } else {
      // These widths are indexed by character code directly, with no way through Unicode.
      const uint16_t* widths = kStdSymbolicWidths[index - 12];
      std::copy(widths, widths + 256, table.widths_);
      for (uint32_t c = 32; c < 256; ++c) map->AddRecord(codeToUnicode_[c], static_cast<uint16_t>(c), widths[c], static_cast<uint16_t>(c));
      spaceWidth_ = index == 12 ? 250 : 278;
    }
    // Glyph ids equal codes in this table, so the space is glyph 32.
    spaceGlyph_ = 32;
    glyphMap_ = std::move(map);

    ComputeStdDescriptorFlags();
    // Bit 2 is bold and bit 1 italic, taken from the metrics and not from the style argument:
    // weight 700 with angle -12 gives 3.
    recordStyle_ = (m.Weight > 600 ? 2 : 0) | (m.ItalicAngle != 0 ? 1 : 0);
    // Mode 1 replaces any name the font already has; the other modes generate one only when there
    // is none.
    if (loadMode == 1) {
      const EngineResult r = SetResourceName(kStdKeys[index], static_cast<uint32_t>(std::strlen(kStdKeys[index])));
      if (r < 0) return r;
    } else if (header.name == nullptr && MakeName(names_, "FT") < 0) {
      return kOutOfMemory;
    }
    return 0;
  } catch (const CDrvException& e) {
    return e.Code();
  } catch (...) {
    return kOutOfMemory;
  }
}

}  // namespace ZADADU
