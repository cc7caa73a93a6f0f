// Text records and fonts: EXTTEXTOUTA/W and SMALLTEXTOUT, the logical font
// of EXTCREATEFONTINDIRECTW and the stock fonts mapped to document fonts
// with substitutes, sizes for records that give none, placement by
// alignment, escapement and the current position, and text met inside a
// path bracket, kept until the path is painted.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "fonts/bidi.h"
#include "fonts/font.h"
#include "fonts/font_manager.h"
#include "fonts/font_name_compare.h"
#include "foundation/alloc.h"
#include "foundation/arena.h"
#include "foundation/encoding_tables.h"
#include "metafile/emf_converter.h"
#include "metafile/emf_font_host.h"

namespace ZADADU {

namespace {

constexpr double kPi = 3.14159265358979323846;
// A size below this counts as not set, and the next text record has to supply one.
constexpr double kMinFontSize = 0.0001;
constexpr double kDefaultFontSize = 12;

// Options of the text records.
constexpr uint32_t kEtoOpaque = 0x2;
constexpr uint32_t kEtoClipped = 0x4;
constexpr uint32_t kEtoGlyphIndex = 0x10;
// Set, the characters of a small text record start at offset 36; clear, a rectangle lies before
// them and they start at 52.
constexpr uint32_t kEtoNoRect = 0x100;
constexpr uint32_t kEtoSmallChars = 0x200;
// The advances are pairs of x and y, so they lie 8 bytes apart instead of 4.
constexpr uint32_t kEtoPdy = 0x2000;

// Public comments: their identifier and the kind of one with the Unicode
// text of the next text record.
constexpr uint32_t kCommentPublic = 0x43494447;  // "GDIC"
constexpr uint32_t kCommentUnicodeString = 0x40;
constexpr uint32_t kCommentUnicodeEnd = 0x80;

// Text alignment bits.
constexpr uint32_t kTaUpdateCp = 1;

// Code pages of the font lookup.
constexpr int32_t kCpWinAnsi = 2;
constexpr int32_t kCpSymbol = 22;
constexpr int32_t kCpUnicode = 39;
// Marks a font whose text is given as glyph indexes rather than characters.
constexpr int32_t kCpGlyphIds = 65;

// Families of LOGFONT's pitch and family byte.
constexpr uint8_t kFamilyMask = 0xF4;
constexpr uint8_t kFfRoman = 0x10;
constexpr uint8_t kFfModern = 0x30;
constexpr uint8_t kFfScript = 0x40;
constexpr uint8_t kFfDecorative = 0x50;

// A double as a position the device context can hold.
double ClampPosition(double v) {
  // Only NaN differs from itself. It becomes 0, since no later comparison would catch it.
  if (!(v == v)) return 0;
  if (v > 2147483647.0) return 2147483647.0;
  if (v < -2147483648.0) return -2147483648.0;
  // Cuts towards zero: -3.7 becomes -3.
  return std::trunc(v);
}

// The selected font comes back after a record drawn in another.
class SelectedFontScope {
 public:
  // Remembers the font selected at this moment. The destructor puts it back on every way out, an
  // exception included.
  explicit SelectedFontScope(CFont*& active) noexcept : active_(active), font_(active) {}
  ~SelectedFontScope() { active_ = font_; }
  SelectedFontScope(const SelectedFontScope&) = delete;
  SelectedFontScope& operator=(const SelectedFontScope&) = delete;

 private:
  CFont*& active_;
  CFont* font_;
};

// A font put in place of another takes its size, or none when it has none.
void TakeFontSize(CFont* font, CFont* from) {
  // A size of 0 has a meaning of its own, that the next record must supply one, so it is carried
  // over too.
  if (from->GetSize() > 0)
    font->SetSize(from->GetSize());
  else
    font->SetSizeOnly(0);
}

// One of the converter's own face names.
struct Face {
  const char16_t* name;
  int32_t codePage;
};

}  // namespace

// ---- Fonts ----

double CEMFConverter::ActiveFontSize() const { return dc_.activeFont ? dc_.activeFont->GetSize() : 0; }

// Needs an active font. The size is kept in the font object, which other saved states can point to
// as well, so it is set again from the saved value.
void CEMFConverter::ReactivateFont() {
  CFont* font = dc_.activeFont;
  if (fontHost_) {
    const EngineResult r = fontHost_->ActivateFont(font);
    if (r < 0) throw CDrvException(r);
  }
  if (dc_.savedFontSize > 0)
    font->SetSize(dc_.savedFontSize);
  else
    font->SetSizeOnly(0);
}

// Null without a font host. Mind the order: LoadFont takes embed before the code page.
CFont* CEMFConverter::LookupFont(const char16_t* face, bool substitute, int32_t style,
                                 int32_t codePage, bool embed) {
  if (!fontHost_) return nullptr;
  return fontHost_->LoadFont(face, substitute, style, embed, codePage);
}

// Allows the standard fonts for this one lookup and leaves them switched off, whatever was set
// before.
CFont* CEMFConverter::LookupStdFont(const char16_t* face, int32_t style) {
  if (!fontHost_) return nullptr;
  fontHost_->SetUseStdFonts(true);
  CFont* font = fontHost_->LoadFont(face, true, style, false, kCpWinAnsi);
  fontHost_->SetUseStdFonts(false);
  return font;
}

// Looks for the named face first, then for substitutes by pitch and family, then for a standard
// font. The active font is replaced near the end, so a failed lookup keeps the previous font
// selected, although style, escapement and scaling have already changed.
void CEMFConverter::SetFont(const uint8_t* rec, uint32_t size) {
  // The LOGFONTW of 92 bytes follows the object index.
  if (size < 104) return;
  const int32_t height = ReadI32(rec + 12);
  const int32_t width = ReadI32(rec + 16);
  const int32_t escapement = ReadI32(rec + 20);
  const int32_t weight = ReadI32(rec + 28);
  const uint8_t italic = rec[32], underline = rec[33], strikeOut = rec[34], charset = rec[35];
  const uint8_t pitchAndFamily = rec[39];
  std::u16string face;
  // A name that fills all 32 units has no terminator; the loop then stops at the end of the field.
  for (uint32_t i = 0; i < 32 && 40 + 2 * i + 2 <= size; ++i) {
    const char16_t unit = static_cast<char16_t>(ReadU16(rec + 40 + 2 * i));
    if (unit == 0) break;
    face.push_back(unit);
  }
  // Bit 1 is italic and bit 2 bold, which starts above 500: 600 is bold, 500 isn't. The style word
  // adds 4 for underline and 8 for strike-out, which font lookups don't see.
  const int32_t style = (italic ? 1 : 0) | (weight > 500 ? 2 : 0);
  const uint32_t styleWord = static_cast<uint32_t>(style) | (strikeOut ? 8u : 0u) | (underline ? 4u : 0u);

  if (face.empty()) {
    // Only the metrics change.
    dc_.escapement = escapement;
    dc_.pitchAndFamily = pitchAndFamily;
    // Tells the stock and fallback fonts that style and height below come from a record and are to
    // be used.
    dc_.flags |= kDcFontSizeKnown;
    dc_.fontStyle = styleWord;
    // A negative height is the character size itself; a positive one is a cell height, from which
    // the size is estimated: -100 gives 100, and 100 gives 84.
    dc_.fontHeight = height < 1 ? -static_cast<double>(height) : height * 0.84;
    if (dc_.activeFont) {
      if (height == 0)
        dc_.activeFont->SetSizeOnly(0);
      else
        dc_.activeFont->SetSize(dc_.fontHeight);
    }
    DebugF("Font size: %f", dc_.fontHeight);
    return;
  }

  Debug("SetFont32");
  dc_.flags &= ~kDcFontSizeKnown;
  dc_.fontStyle = styleWord;
  dc_.pitchAndFamily = pitchAndFamily;
  const double logWidth = std::fabs(static_cast<double>(width));
  // Charset 2 is the symbol set and 0 is ANSI; other charsets need Unicode. The flag on the line
  // below then turns Unicode back into ANSI but leaves symbol fonts alone.
  int32_t codePage = charset == 2 ? kCpSymbol : charset == 0 ? ((flags_ & kMcUnicodeAnsi) ? kCpUnicode : kCpWinAnsi)
                                                              : kCpUnicode;
  if ((flags_ & kMcKeepAnsi) && codePage == kCpUnicode) codePage = kCpWinAnsi;
  dc_.escapement = escapement;
  dc_.horizontalScaling = 100;
  const bool embed = (flags_ & kMcNoEmbed) == 0;
  if (!fontHost_) return;
  // The named face is to be looked up without the standard fonts; they come on again once a font
  // is selected.
  fontHost_->SetUseStdFonts(false);

  // The face asked for, as glyph indexes of its text need it.
  {
    std::u16string asked = face;
    // A name of nothing but "@" and blanks makes the search return npos, which min cuts to the
    // length, leaving an empty name.
    if (asked[0] == u'@') asked.erase(0, std::min(asked.find_first_not_of(u" ", 1), asked.size()));
    auto known = std::find(requestedFaces_.begin(), requestedFaces_.end(), asked);
    if (known == requestedFaces_.end()) known = requestedFaces_.insert(requestedFaces_.end(), asked);
    // The state holds an index, or -1 for no face. New names go at the end of the list, so indexes
    // in saved states keep their meaning.
    dc_.requestedFace = asked.empty() ? -1 : static_cast<int32_t>(known - requestedFaces_.begin());
  }
  // Flag 0x100000: the face the system picks for the logical font.
  if (flags_ & kMcFontContext) {
    // Comes after requestedFace was recorded, because glyph indexes belong to the face the record
    // names and not to the one picked here.
    const std::u16string picked = fontHost_->SystemFace(face, weight, italic != 0, pitchAndFamily & 3, charset);
    if (!picked.empty()) face = picked;
  }
  // Vertical faces ("@" and the face) are written horizontally.
  if (face[0] == u'@') {
    size_t start = 1;
    while (start < face.size() && face[start] == u' ') ++start;
    face.erase(0, start);
  }

  CFont* font = face.empty() ? nullptr : LookupFont(face.c_str(), false, style, codePage, embed);
  // A second try for the same name under the other selection mode, which is reset at once so that
  // later lookups don't inherit it.
  if (!font && !face.empty()) {
    fontHost_->SetFontSelMode(1);
    font = LookupFont(face.c_str(), false, style, codePage, embed);
    fontHost_->SetFontSelMode(0);
  }
  if (!font) {
    // Substitutes are ordinary text faces, so the symbol code page isn't asked of them.
    const int32_t cp = codePage == kCpSymbol ? kCpWinAnsi : codePage;
    const uint8_t family = pitchAndFamily & kFamilyMask;
    // Does nothing once a font is found, so the calls below read as a list in order of preference.
    auto find = [&](const char16_t* name, int32_t page) {
      if (!font) font = LookupFont(name, true, style, page, embed);
    };
    // Bit 0 asks for fixed pitch, which comes before the family: when either Courier is found, the
    // later calls have no effect.
    if (pitchAndFamily & 0x1) {
      find(u"Courier New", cp);
      if (!font) font = LookupStdFont(u"Courier", style);
    }
    if (family == kFfRoman || family == kFfScript || family == kFfDecorative) {
      find(u"Times New Roman", cp);
    } else if (family == kFfModern) {
      if (!font && cp == kCpUnicode) {
        find(u"MS Mincho", kCpUnicode);
        // A failure for want of memory doesn't mean that the face is absent, so it ends the search
        // instead of leading to the next name.
        if (!font && fontHost_->LastError() == kOutOfMemory) throw CDrvException(kOutOfMemory);
      }
      find(u"Courier New", cp);
    } else if (flags_ & kMcKeepAnsi) {
      find(u"Arial", kCpWinAnsi);
    } else if ((flags_ & kMcUnicodeAnsi) || (charset != 0 && charset != 1)) {
      find(u"Arial Unicode MS", kCpUnicode);
    } else {
      find(u"Arial", cp);
    }
    // The last resort is a standard font of the same family.
    if (!font) {
      const char16_t* last = family == kFfRoman || family == kFfScript ? u"Times"
                             : family == kFfModern                     ? u"Courier"
                             : family == kFfDecorative                 ? u"Times"
                                                                       : u"Helvetica";
      font = LookupStdFont(last, style);
    }
  }
  if (!font) {
    lastResult_ = kOutOfMemory;
    return;
  }

  // Styles the face lacks are emulated.
  dc_.flags &= ~(kDcBoldEmulated | kDcItalicEmulated);
  const int32_t own = font->GetRecordStyle() & 3;
  // Only what is missing is emulated: bold italic asked of an italic face sets the bold flag
  // alone. A face with more style than asked for is left as it is.
  if (own != style) {
    if ((style & 2) && !(own & 2)) dc_.flags |= kDcBoldEmulated;
    if ((style & 1) && !(own & 1)) dc_.flags |= kDcItalicEmulated;
  }

  if (height == 0) {
    // No height given: the size stays open until a text record supplies it from its bounds.
    font->SetSizeOnly(0);
  } else if (height < 0) {
    font->SetSize(-static_cast<double>(height));
  } else {
    // A positive height is the cell height: the size whose line height it is.
    const double h = height;
    // The size is set first to measure the line height it produces, then corrected in proportion:
    // a height of 100 with a line height of 125 gives 100 * 100 / 125 = 80.
    font->SetSize(h);
    const double lineHeight = font->GetLineHeight();
    font->SetSize(lineHeight > 0 ? h * h / lineHeight : h);
  }
  dc_.fontHeight = font->GetSize();
  if (logWidth > 0) {
    const double average = font->GetAvgWidth();
    if (average > 0) {
      // Width asked for against the font's average: 6 over 5 gives 120 percent. Results outside 15
      // to 200 are taken as no usable width and fall back to 100.
      double scaling = logWidth / average * 100;
      if (scaling < 15 || scaling > 200) scaling = 100;
      dc_.horizontalScaling = ToStateFloat(scaling);
    }
  }
  dc_.activeFont = font;
  fontHost_->SetUseStdFonts(true);
  dc_.flags &= ~kDcStockFont;
}

void CEMFConverter::SetStockFont(uint32_t number) {
  if (!fontHost_) return;
  // Stock objects 10, 11 and 16 are the fixed-pitch fonts of Windows.
  const bool fixed = number == 10 || number == 11 || number == 16;
  // Style and height carry over only from a font record without a face name; otherwise the stock
  // font is regular and of default size.
  const int32_t style = (dc_.flags & kDcFontSizeKnown) ? static_cast<int32_t>(dc_.fontStyle) : 0;
  const int32_t codePage = (flags_ & kMcUnicodeAnsi) ? kCpUnicode : kCpWinAnsi;
  CFont* font = LookupFont(fixed ? u"Courier New" : u"Arial", true, style & 3, codePage,
                           (flags_ & kMcNoEmbed) == 0);
  if (!font) font = LookupStdFont(fixed ? u"Courier" : u"Helvetica", style & 3);
  if (!font) {
    lastResult_ = kOutOfMemory;
    return;
  }
  dc_.fontStyle = static_cast<uint32_t>(style);
  dc_.flags &= ~(kDcBoldEmulated | kDcItalicEmulated);
  dc_.flags |= kDcStockFont;
  dc_.activeFont = font;
  // A stock font names no face, so glyph indexes drawn with it aren't checked against one.
  dc_.requestedFace = -1;
  font->SetSize((dc_.flags & kDcFontSizeKnown) && dc_.fontHeight > 0 ? dc_.fontHeight : kDefaultFontSize);
}

// Returns whether a font is selected afterwards. One that is already active is kept untouched;
// otherwise pitch and family from the state choose among the same faces as in SetFont.
bool CEMFConverter::SelectFallbackFont() {
  if (dc_.activeFont) return true;
  if (!fontHost_) return false;
  const bool embed = (flags_ & kMcNoEmbed) == 0;
  const int32_t codePage = (flags_ & kMcUnicodeAnsi) ? kCpUnicode : kCpWinAnsi;
  const uint8_t family = dc_.pitchAndFamily & kFamilyMask;
  const int32_t style = static_cast<int32_t>(dc_.fontStyle & 3);
  CFont* font = nullptr;
  if (dc_.pitchAndFamily & 0x1) {
    font = LookupFont(u"Courier New", true, style, codePage, embed);
    if (!font) font = LookupStdFont(u"Courier", style);
  } else {
    const bool serif = family == kFfRoman || family == kFfScript || family == kFfDecorative;
    font = LookupFont(serif ? u"Times New Roman" : family == kFfModern ? u"Courier New" : u"Arial", true,
                      style, codePage, embed);
    if (!font)
      font = LookupStdFont(serif ? u"Times" : family == kFfModern ? u"Courier" : u"Helvetica", style);
  }
  if (!font) return false;
  dc_.activeFont = font;
  dc_.requestedFace = -1;
  if ((dc_.flags & kDcFontSizeKnown) && dc_.fontHeight > 0) {
    font->SetSize(dc_.fontHeight);
  } else {
    font->SetSize(kDefaultFontSize);
    // Stored as well, so that the state's height agrees with the font.
    dc_.fontHeight = kDefaultFontSize;
  }
  return true;
}

// Makes sure that a font is selected and has a size, and returns 0 or a negative code. With forced
// the record isn't read, because small text records have no bounds at offset 8.
EngineResult CEMFConverter::EnsureFontSize(bool forced, const uint8_t* rec, uint32_t size) {
  CFont* font = dc_.activeFont;
  if (forced || !font) {
    if (!font) return SelectFallbackFont() ? 0 : kOutOfMemory;
    if (font->GetSize() >= kMinFontSize) return 0;
    if (!(dc_.flags & kDcFontSizeKnown))
      font->SetSize(kDefaultFontSize);
    else
      font->SetSize(dc_.fontHeight > 0 ? dc_.fontHeight : kDefaultFontSize);
    return 0;
  }
  if (font->GetSize() >= kMinFontSize) return 0;
  if (size < 24) return -1;
  const int32_t bounds[4] = {ReadI32(rec + 8), ReadI32(rec + 12), ReadI32(rec + 16), ReadI32(rec + 20)};
  OnTextBounds(bounds);
  const int32_t top = ReadI32(rec + 12), bottom = ReadI32(rec + 20);
  // The size is estimated as 7/8 of the height of the bounds: from 100 to 180 gives 70. A bottom
  // of 0 or less says nothing, so the known height or the default is used.
  if (bottom > 0)
    font->SetSize(0.875 * (static_cast<double>(bottom) - top));
  else
    font->SetSize(dc_.fontHeight > 0 ? dc_.fontHeight : kDefaultFontSize);
  return 0;
}

// Same estimate as EnsureFontSize, from bounds already read. The caller must have an active font;
// one with a size is left alone.
void CEMFConverter::SizeFontForRecord(const int32_t bounds[4]) {
  CFont* font = dc_.activeFont;
  if (font->GetSize() >= kMinFontSize) return;
  if (bounds[3] < 1)
    font->SetSize(dc_.fontHeight > 0 ? dc_.fontHeight : kDefaultFontSize);
  else
    font->SetSize(0.875 * (static_cast<double>(bounds[3]) - bounds[1]));
}

// Loads the face of the active font again under the code page for glyph indexes or for Unicode. If
// there is no name or no such font, the old one stays, so callers take dc_.activeFont anew
// afterwards.
void CEMFConverter::SwitchGlyphCodePage(bool glyphIds) {
  CFont* font = dc_.activeFont;
  if (!fontHost_ || !font) return;
  const std::vector<std::u16string>& families = font->GetFamilyNames();
  const std::u16string name = !families.empty() ? families[0] : font->GetPostScriptNameW();
  if (name.empty()) return;
  fontHost_->SetUseStdFonts(false);
  CFont* other = LookupFont(name.c_str(), false, static_cast<int32_t>(dc_.fontStyle & 3),
                            glyphIds ? kCpGlyphIds : kCpUnicode, true);
  if (!other) return;
  // The other code page is another font object, which doesn't have the size yet.
  if (other != font) TakeFontSize(other, font);
  dc_.activeFont = other;
}

// Glyph indexes have a meaning only in the font they were made for. True means that the active
// font is that face, or that there is nothing to compare; false means that a substitute is active
// and the indexes don't fit it.
bool CEMFConverter::SelectRequestedFace() {
  CFont* font = dc_.activeFont;
  if (!fontHost_ || !font || dc_.requestedFace < 0) return true;
  const int32_t asked = dc_.requestedFace;
  const char16_t* face = requestedFaces_[asked].c_str();
  auto same = [&](const std::u16string& name) { return CompareFontNames(name.c_str(), face, true, false) == 0; };
  const std::vector<std::u16string>& families = font->GetFamilyNames();
  if (std::any_of(families.begin(), families.end(), same) || same(font->GetPostScriptNameW())) return true;
  auto known = std::find_if(facesByOtherName_.begin(), facesByOtherName_.end(),
                            [&](const std::pair<int32_t, CFont*>& f) { return f.first == asked; });
  if (known == facesByOtherName_.end()) {
    // The face may be installed under a full name or a file name only.
    CFont* found = nullptr;
    const std::u16string family = fontHost_->FaceByOtherName(face);
    if (!family.empty()) {
      // The setting is put back as found, since this runs in the middle of drawing text.
      const bool useStd = fontHost_->GetUseStdFonts();
      fontHost_->SetUseStdFonts(false);
      found = LookupFont(family.c_str(), false, static_cast<int32_t>(dc_.fontStyle & 3), kCpGlyphIds, true);
      fontHost_->SetUseStdFonts(useStd);
    }
    // A failed search is stored as null, so a missing face is searched for once and not at every
    // text record.
    known = facesByOtherName_.insert(facesByOtherName_.end(), {asked, found});
  }
  CFont* found = known->second;
  if (found == nullptr) return false;
  if (found != font) {
    TakeFontSize(found, font);
    dc_.activeFont = found;
  }
  return true;
}

// True when the indexes were replaced by the Unicode text of a preceding comment; the caller must
// then stop treating the units as glyph indexes.
bool CEMFConverter::UnicodeForGlyphs(std::vector<uint16_t>& unicode) {
  if (SelectRequestedFace()) return false;
  if (unicode.empty()) {
    // The indexes address the substitute's glyphs: the text may show wrong.
    fontHost_->Warn(kFontNotFound, requestedFaces_[dc_.requestedFace]);
    return false;
  }
  // The new text may have another length than the record's count.
  textUnits_.assign(unicode.begin(), unicode.end());
  SwitchGlyphCodePage(false);
  return true;
}

void CEMFConverter::GdiComment(const uint8_t* rec, uint32_t size) {
  Debug("GDIComment32");
  if (size < 20) return;
  const uint32_t dataSize = ReadU32(rec + 8);
  // The data start at offset 12 and must hold identifier and kind, 8 bytes, without leaving the
  // record. size - 12 can't wrap after the test for 20.
  if (dataSize < 8 || dataSize > size - 12 || ReadU32(rec + 12) != kCommentPublic) return;
  const uint32_t kind = ReadU32(rec + 16);
  if (kind == kCommentUnicodeEnd) {
    recordUnicode_.clear();
  } else if (kind == kCommentUnicodeString) {
    recordUnicode_.clear();
    // The units run from offset 20 to the end of the data or to a zero: a dataSize of 14 ends at
    // 26 and allows three units. An odd last byte is dropped.
    for (uint32_t at = 20; at + 2 <= 12 + dataSize; at += 2) {
      const uint16_t unit = ReadU16(rec + at);
      if (unit == 0) break;
      recordUnicode_.push_back(unit);
    }
  }
}

// Returns the given font when it has all glyphs or when nothing better is found, so the result can
// be selected without a test. The whole run goes to one face; it isn't split.
CFont* CEMFConverter::FontCoveringText(CFont* font, const uint16_t* units, int32_t n) {
  if (!fontHost_ || font == nullptr) return font;
  // The characters that need a glyph: blanks, controls and the invisible
  // marks of layout draw nothing.
  std::vector<uint32_t> chars;
  bool lacking = false;
  for (int32_t i = 0; i < n; ++i) {
    uint32_t c = units[i];
    // Joins a surrogate pair and steps over its second half: D83D DE00 gives 0x10000 + 0xF400 +
    // 0x200 = 0x1F600. A half without its partner is looked up as it stands.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    if (c <= 0x20 || c == 0xA0 || (c >= 0x7F && c < 0xA0) || (c >= 0x200B && c <= 0x200F) ||
        (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
        (c >= 0xFE00 && c <= 0xFE0F))
      continue;
    // Each character is looked up once, however often it occurs in the run.
    if (std::find(chars.begin(), chars.end(), c) != chars.end()) continue;
    chars.push_back(c);
    lacking |= !font->HasGlyphFor(c);
  }
  if (!lacking) return font;
  auto coversAll = [&](const CFont* f) {
    return std::all_of(chars.begin(), chars.end(), [&](uint32_t c) { return f->HasGlyphFor(c); });
  };
  CFont* cover = nullptr;
  // A font found for earlier text may lack characters of this one, so a remembered pair is tested
  // again before use.
  for (const auto& [selected, covering] : coveringFonts_)
    if (selected == font && coversAll(covering)) cover = covering;
  if (cover == nullptr) {
    const std::vector<std::u16string>& families = font->GetFamilyNames();
    const std::u16string face = fontHost_->CoveringFace(families.empty() ? std::u16string() : families[0],
                                                        font->GetWeight(), (dc_.fontStyle & 1) != 0, chars);
    if (face.empty()) return font;
    const bool std = fontHost_->GetUseStdFonts();
    fontHost_->SetUseStdFonts(false);
    cover = LookupFont(face.c_str(), false, static_cast<int32_t>(dc_.fontStyle & 3), kCpUnicode,
                       (flags_ & kMcNoEmbed) == 0);
    fontHost_->SetUseStdFonts(std);
    // The proposed face is checked after loading, since the lookup might return a font without all
    // the glyphs. Only one that passes is remembered.
    if (cover == nullptr || !coversAll(cover)) return font;
    coveringFonts_.emplace_back(font, cover);
  }
  TakeFontSize(cover, font);
  return cover;
}

// ---- Text records ----

int32_t CEMFConverter::ReadTextRecord(const uint8_t* rec, uint32_t size, bool unicode,
                                      TextRecordHead& head, bool& skip) {
  // The result is the number of units left in textUnits_, 0 for nothing to draw, or a negative
  // code. A single blank also returns -1, but with skip set, which is how the caller tells it from
  // a failure.
  skip = false;
  // A comment's Unicode text belongs to the next text record only.
  std::vector<uint16_t> unicodeText;
  unicodeText.swap(recordUnicode_);
  if (size < 76) return 0;
  for (int i = 0; i < 4; ++i) head.bounds[i] = ReadI32(rec + 8 + 4 * i);
  head.graphicsMode = ReadI32(rec + 24);
  head.scaleX = ReadF32(rec + 28);
  head.scaleY = ReadF32(rec + 32);
  head.reference[0] = ReadI32(rec + 36);
  head.reference[1] = ReadI32(rec + 40);
  head.count = ReadU32(rec + 44);
  head.stringOffset = ReadU32(rec + 48);
  head.options = ReadU32(rec + 52);
  for (int i = 0; i < 4; ++i) head.rect[i] = ReadI32(rec + 56 + 4 * i);
  head.advancesOffset = ReadU32(rec + 72);

  // Comes before the tests for text, so a record without characters still fills its rectangle, as
  // does one whose text is switched off. In a replayed path only the letters count.
  if ((head.options & kEtoOpaque) && !replayingPathText_) FillSolidRect(head);
  if (head.count == 0) return 0;
  if (flags_ & kMcNoText) {
    Debug("text is disabled!");
    return 0;
  }
  // Without the document's fonts (a walk that only measures) no text.
  if (!fontHost_ && !dc_.activeFont) return 0;
  // The font must have its size before anything is measured below.
  if (dc_.activeFont) {
    SizeFontForRecord(head.bounds);
  } else if (!SelectFallbackFont()) {
    lastResult_ = kOutOfMemory;
    return -1;
  }

  // The string and the advances must lie inside the record (64-bit sums).
  const uint64_t count = head.count;
  if (static_cast<uint64_t>(head.stringOffset) + count * (unicode ? 2 : 1) > size) return 0;
  const uint8_t* string = rec + head.stringOffset;
  // The test above ties count to the size of the record, so this allocation can't outgrow the
  // data.
  textUnits_.resize(count);
  // Glyph indices of an 8-bit record are its bytes, not characters.
  const bool byteGlyphIds = !unicode && (head.options & kEtoGlyphIndex) != 0;
  for (uint64_t i = 0; i < count; ++i)
    textUnits_[i] = unicode ? ReadU16(string + 2 * i) : byteGlyphIds ? string[i] : WinAnsiToUnicode[string[i]];
  OnTextString(textUnits_.data(), static_cast<uint32_t>(count));

  bool glyphIds = (head.options & kEtoGlyphIndex) != 0;
  // The font has to be loaded for the kind of units it gets; both switches may replace
  // dc_.activeFont, which is why font is taken further down.
  if (glyphIds && dc_.activeFont->GetCodePage() != kCpGlyphIds)
    SwitchGlyphCodePage(true);
  else if (!glyphIds && dc_.activeFont->GetCodePage() == kCpGlyphIds)
    SwitchGlyphCodePage(false);
  const bool unicodeForGlyphs = glyphIds && UnicodeForGlyphs(unicodeText);
  if (unicodeForGlyphs) glyphIds = false;
  // From here the head says what the units really are, which can differ from the option bit.
  head.glyphIds = glyphIds;
  CFont* font = dc_.activeFont;
  // The record's advances are those of its glyphs; Unicode text of
  // another length takes the font's own.
  const uint64_t units = textUnits_.size();

  const uint64_t stride = (head.options & kEtoPdy) ? 8 : 4;
  textAdvances_.resize(units);
  // The record's advances are used only if they lie behind the string, fit the record and match
  // the units in number. Otherwise the font's widths stand in, cut to whole units as the record's
  // would be.
  if (head.advancesOffset <= head.stringOffset ||
      static_cast<uint64_t>(head.advancesOffset) + count * stride > size || units != count) {
    for (uint64_t i = 0; i < units; ++i)
      textAdvances_[i] = std::trunc(font->GetRunWidth(&textUnits_[i], 1, glyphIds, dc_.horizontalScaling));
  } else {
    const uint8_t* advances = rec + head.advancesOffset;
    // With a stride of 8 this reads the x of each pair and passes over the y.
    for (uint64_t i = 0; i < count; ++i) textAdvances_[i] = ReadI32(advances + stride * i);
    OnTextSpacing(textAdvances_.data(), static_cast<uint32_t>(count));
  }

  // A lone blank or control character has no shape, but its underline and strike-out may show, so
  // the caller is told to draw just those.
  if (units == 1 && !glyphIds && (textUnits_[0] < 33 || textUnits_[0] == 160)) {
    skip = true;
    return -1;
  }
  // Hold the count in the int the writers take; a record cannot hold more.
  const auto n = static_cast<int32_t>(units > 0x7FFFFFFF ? 0x7FFFFFFF : units);
  // Right-to-left runs in visual order, each advance with its unit.
  if ((flags_ & kMcBidi) && unicode && !glyphIds) {
    CArena arena;
    return BidiReorderWithAdvances(arena, textUnits_.data(), textAdvances_.data(), n);
  }
  return n;
}

// Works out where the run starts from alignment, escapement and mapping, stores the matrix in
// textMatrix_ and, when the alignment asks for it, moves the current position. The width w must be
// final, since right and centred text depend on it.
void CEMFConverter::CalcTextOrigin(double& x, double& y, double w, const int32_t reference[2],
                                   bool flipped, bool mirrored) {
  double rx = reference[0], ry = reference[1];
  const bool updateCp = (dc_.textAlign & kTaUpdateCp) != 0;
  if (updateCp) {
    double px, py;
    // If the sink knows no position, the record's reference point stays in use.
    if (sink_->GetPosition(px, py)) {
      rx = px;
      ry = py;
    }
  }
  const uint32_t horizontal = dc_.textAlign & 6;
  const uint32_t vertical = dc_.textAlign & 24;
  // 2 aligns right and 6 centres: a width of 100 gives -100 and -50, and left alignment gives 0.
  const double xOffset = horizontal == 2 ? -w : horizontal == 6 ? -w / 2 : 0;
  const CFont* font = dc_.activeFont;
  // 0 hangs the text from the reference point by its ascent, 8 sets it on its bottom, and the
  // remaining value, the baseline, needs no shift.
  const double yOffset = vertical == 0 ? font->GetAscent() : vertical == 8 ? font->GetDescent() : 0;
  const double sx = mirrored ? -1 : 1, sy = flipped ? -1 : 1;

  // Text space to logical units: the run laid out as on a y-down device,
  // turned over the axes the mapping turns, then by the escapement in
  // logical units (in a y-up mapping a quarter turn reads down the page).
  PDFMatrix m;
  m.SetIdentity();
  // The escapement is in tenths of a degree, so 900 turns by 90. The sign changes because logical
  // y runs downwards.
  if (dc_.escapement != 0) m.SetRotation(-dc_.escapement / 10.0 * kPi / 180.0);
  // The rotation comes before this shift, so the run turns about the reference point and not about
  // the origin.
  m.Multiply(PDFMatrix(1, 0, 0, 1, rx, ry));
  m.Multiply(combined_);
  // Text space has y upwards and logical units have it downwards, hence -sy. The alignment offset
  // lies inside the rotation and turns with the text.
  textMatrix_ = PDFMatrix(sx, 0, 0, -sy, sx * xOffset, sy * yOffset);
  textMatrix_.Multiply(m);
  x = rx + sx * xOffset;
  y = ry + sy * yOffset;
  // The position ends at the right edge of left-aligned text, at the reference for right-aligned
  // and half a width on for centred text.
  if (updateCp) sink_->MoveTo(ClampPosition(rx + sx * (xOffset + w)), ry);
}

// A negative scale in the mapping would turn the letters over; these flags let CalcTextOrigin turn
// them back so that they stay readable.
void CEMFConverter::UprightTextTurns(bool& flipped, bool& mirrored) const {
  flipped = dc_.mapping.scaleY < 0;
  mirrored = dc_.mapping.scaleX < 0;
}

void CEMFConverter::ExtTextOut(const uint8_t* rec, uint32_t size, bool unicode) {
  // Nothing is drawn inside a bracket. The record is kept and comes back through this method when
  // the path is painted, with inBracket_ cleared by then.
  if (inBracket_) {
    DeferPathText(unicode ? 1 : 0, rec, size);
    return;
  }
  Debug(unicode ? "ExtTextOutW" : "ExtTextOutA");
  // Lines drawn before the text have to reach the page before it.
  sink_->StrokePending();
  TextRecordHead head;
  bool skip = false;
  const int32_t n = ReadTextRecord(rec, size, unicode, head, skip);
  if (n == 0 || (n < 0 && !skip)) return;
  const bool glyphIds = head.glyphIds;
  // Text the selected font has no glyphs for is drawn in a face that has.
  const SelectedFontScope selected(dc_.activeFont);
  // The selection is remembered after ReadTextRecord, so a change of code page lasts while the
  // covering face serves this record alone.
  if (n > 0 && !glyphIds) dc_.activeFont = FontCoveringText(dc_.activeFont, textUnits_.data(), n);
  CFont* font = dc_.activeFont;

  bool flipped = false, mirrored = false;
  bool scaled = false;
  if (head.graphicsMode == 1) {
    const double sx = SanitizeFloat(head.scaleX);
    // The record's scale is used only when the font record set no scaling of its own: 0.8 narrows
    // the text to 80 percent. It is taken back to 100 at the end.
    if (sx > 0.1 && sx < 1 && dc_.horizontalScaling == 100) {
      dc_.horizontalScaling = ToStateFloat(sx * 100);
      scaled = true;
    }
    // The mapping decides, not the record's scales (often 0 or positive
    // in a y-up mapping).
    UprightTextTurns(flipped, mirrored);
  }
  const double hScaling = dc_.horizontalScaling;
  const bool stock = (dc_.flags & kDcStockFont) != 0;
  const uint16_t* units = textUnits_.data();
  double w;
  if (skip) {
    const bool hasArray = head.advancesOffset > head.stringOffset &&
                          static_cast<uint64_t>(head.advancesOffset) + 4 <= size;
    w = hasArray ? textAdvances_[0] : font->GetSpaceWidth(font->GetSize()) * hScaling / 100;
  } else if (stock || font->IsStandardFont() || (flags_ & kMcPdfTextWidths)) {
    w = font->GetRunWidth(units, n, glyphIds, hScaling);
  } else {
    // The last character counts with its own width, because its advance reaches past what is
    // visible: advances of 10, 12 and 9 with a last width of 8 give 30.
    w = font->GetRunWidth(units + n - 1, 1, glyphIds, hScaling);
    for (int32_t i = 0; i + 1 < n; ++i) w += textAdvances_[i];
  }

  double x, y;
  CalcTextOrigin(x, y, w, head.reference, flipped, mirrored);
  if ((head.options & kEtoClipped) && !(flags_ & kMcNoTextClip))
    sink_->SetTextClip(head.rect[0], head.rect[1], head.rect[2], head.rect[3]);
  if (skip) {
    sink_->DrawText(textMatrix_, x, y, nullptr, nullptr, 0, false, w);
  } else {
    // Spreads the difference between the wanted and the natural width over the gaps: 100 against
    // 94 for four characters adds 2 to each of three gaps. Without the flag a spacing left from
    // earlier text is cleared.
    if ((flags_ & kMcCharSpacing) && !(flags_ & kMcPdfTextWidths) && n > 1)
      dc_.charSpacing = ToStateFloat((w - font->GetRunWidth(units, n, glyphIds, hScaling)) / (n - 1));
    else if (dc_.charSpacing != 0)
      dc_.charSpacing = 0;
    // Without advances the sink sets the run by the font's own widths.
    const bool withAdvances = !stock && n > 1 && !glyphIds && !(flags_ & kMcPdfTextWidths);
    sink_->DrawText(textMatrix_, x, y, units, withAdvances ? textAdvances_.data() : nullptr, n, glyphIds,
                    w);
  }
  if (scaled) dc_.horizontalScaling = 100;
}

void CEMFConverter::SmallTextOut(const uint8_t* rec, uint32_t size) {
  // Tested before the bracket, so disabled text isn't deferred either.
  if (flags_ & kMcNoText) {
    Debug("text is disabled!");
    return;
  }
  if (inBracket_) {
    DeferPathText(2, rec, size);
    return;
  }
  Debug("SmallTextOut");
  std::vector<uint16_t> unicodeText;
  unicodeText.swap(recordUnicode_);
  if (size < 36) return;
  const int32_t reference[2] = {ReadI32(rec + 8), ReadI32(rec + 12)};
  const uint64_t count = ReadU32(rec + 16);
  const uint32_t options = ReadU32(rec + 20);
  const int32_t graphicsMode = ReadI32(rec + 24);
  const float scaleY = ReadF32(rec + 32);
  // The bounds come before the characters unless the options say none.
  const bool hasRect = (options & kEtoNoRect) == 0;
  // Four 32-bit values of bounds make the difference between 36 and 52.
  const uint64_t textAt = hasRect ? 52 : 36;
  const bool bytes = (options & kEtoSmallChars) != 0;
  if (textAt > size || textAt + count * (bytes ? 1 : 2) > size) return;
  int32_t rect[4] = {};
  if (hasRect)
    for (int i = 0; i < 4; ++i) rect[i] = ReadI32(rec + 36 + 4 * i);
  sink_->StrokePending();

  // The opaque rectangle lies under the characters, as EXTTEXTOUT's does.
  const bool opaque = (options & kEtoOpaque) && hasRect && !replayingPathText_;
  if (opaque) {
    TextRecordHead head;
    for (int i = 0; i < 4; ++i) head.bounds[i] = head.rect[i] = rect[i];
    FillSolidRect(head);
  }
  // With no characters the rectangle is all that the record covers, so its bounds are reported
  // here.
  if (count == 0) {
    if (opaque) OnTextBounds(rect);
    return;
  }

  if (!fontHost_ && !dc_.activeFont) return;
  // Forced, because offset 8 of this record holds the reference point, not bounds.
  if (const EngineResult r = EnsureFontSize(true, rec, size); r < 0) {
    lastResult_ = r;
    return;
  }
  bool glyphIds = (options & kEtoGlyphIndex) != 0;
  if (glyphIds && dc_.activeFont->GetCodePage() != kCpGlyphIds)
    SwitchGlyphCodePage(true);
  else if (!glyphIds && dc_.activeFont->GetCodePage() == kCpGlyphIds)
    SwitchGlyphCodePage(false);
  const bool unicodeForGlyphs = glyphIds && UnicodeForGlyphs(unicodeText);
  if (unicodeForGlyphs) glyphIds = false;
  CFont* font = dc_.activeFont;
  // The sign of the record's own scale counts only outside graphics mode 1; there the mapping
  // decides, as for the larger records.
  bool flipped = SanitizeFloat(scaleY) < 0, mirrored = false;
  if (graphicsMode == 1) UprightTextTurns(flipped, mirrored);
  if (hasRect && (options & kEtoClipped)) {
    OnTextBounds(rect);
    if (!(flags_ & kMcNoTextClip)) sink_->SetTextClip(rect[0], rect[1], rect[2], rect[3]);
  }
  const uint8_t* text = rec + textAt;
  const double hScaling = dc_.horizontalScaling;
  double x, y, w = 0;
  // Plain 8-bit text is encoded by the font directly. Glyph indexes and replaced text take the
  // general way below.
  if (bytes && !glyphIds && !unicodeForGlyphs) {
    uint8_t* local = nullptr;
    uint32_t localSize = 0;
    // Uses the converter's buffer if it has one. Otherwise local takes the memory, and Release
    // frees it on each way out, the exception below included.
    uint8_t** buffer = convBuffer_ ? convBuffer_ : &local;
    uint32_t* capacity = convBufferSize_ ? convBufferSize_ : &localSize;
    struct Release {
      // A reference, so it is the pointer as WriteTextA leaves it that is freed, not the null it
      // starts with.
      uint8_t*& p;
      ~Release() { MemFree(p); }
    } release{local};
    int32_t spaces = 0;
    const int32_t length = font->WriteTextA(text, static_cast<int32_t>(count), buffer, capacity, &w, dc_.charSpacing, 0,
                                            static_cast<float>(hScaling), &spaces);
    if (length < 0) throw CDrvException(length);
    // The characters as EXTTEXTOUTA reads its bytes.
    textUnits_.resize(count);
    for (uint64_t i = 0; i < count; ++i) textUnits_[i] = WinAnsiToUnicode[text[i]];
    CalcTextOrigin(x, y, w, reference, flipped, mirrored);
    sink_->DrawEncodedText(textMatrix_, x, y, *buffer, static_cast<uint32_t>(length), textUnits_.data(),
                           static_cast<int32_t>(count), w);
    return;
  }
  int32_t n = static_cast<int32_t>(count);
  if (unicodeForGlyphs) {
    // The replaced text has its own length; the record's count no longer applies.
    n = static_cast<int32_t>(textUnits_.size());
  } else {
    textUnits_.resize(count);
    // Bytes that reach this line are glyph indexes, so they are widened without a character table.
    for (uint64_t i = 0; i < count; ++i) textUnits_[i] = bytes ? text[i] : ReadU16(text + 2 * i);
    if (!bytes) OnTextString(textUnits_.data(), static_cast<uint32_t>(count));
  }
  const SelectedFontScope selected(dc_.activeFont);
  if (!glyphIds) dc_.activeFont = font = FontCoveringText(font, textUnits_.data(), n);
  w = font->GetRunWidth(textUnits_.data(), n, glyphIds, hScaling);
  CalcTextOrigin(x, y, w, reference, flipped, mirrored);
  sink_->DrawText(textMatrix_, x, y, textUnits_.data(), nullptr, n, glyphIds, w);
}

// Fills with the background colour by borrowing the brush: the sink reads the live state, so the
// affected fields are changed, used and put back. The pen and the real brush come out unchanged.
void CEMFConverter::FillSolidRect(const TextRecordHead& head) {
  // The record's bounds only inform: recorders write (0, 0, -1, -1) on the
  // fills they hold, which still fill their rectangle. Only when neither
  // rectangle says anything is there nothing to fill.
  auto none = [](const int32_t* v) { return v[0] == 0 && v[1] == 0 && v[2] == -1 && v[3] == -1; };
  // The text rectangle comes first; the bounds stand in when it is the empty (0, 0, -1, -1).
  const int32_t* use = none(head.rect) ? head.bounds : head.rect;
  if (none(use)) return;
  const double top = std::fmin(use[1], use[3]), bottom = std::fmax(use[1], use[3]);
  const uint32_t brush = dc_.brushColor, flags = dc_.flags;
  const int32_t patternMode = dc_.patternMode, cap = dc_.lineCap, join = dc_.lineJoin;
  const float miter = dc_.miterLimit;
  dc_.brushColor = dc_.backgroundColor;
  dc_.patternMode = 0;
  // A null brush or the alternate rule left from earlier records must not affect this fill.
  dc_.flags &= ~(kDcAlternateFill | kDcNullBrush);
  dc_.lineCap = dc_.lineJoin = 0;
  dc_.miterLimit = 2;
  sink_->AddRegionRect(use[0], top, use[2], bottom);
  sink_->FillShapeAlways();
  dc_.brushColor = brush;
  dc_.flags = flags;
  dc_.patternMode = patternMode;
  dc_.lineCap = cap;
  dc_.lineJoin = join;
  dc_.miterLimit = miter;
}

// ---- Text in a path bracket ----

void CEMFConverter::DeferPathText(int32_t kind, const uint8_t* rec, uint32_t size) {
  // The pending Unicode text belongs to this record alone and isn't kept with it, so it must not
  // pass to a later one.
  recordUnicode_.clear();
  if (!fontHost_ && !dc_.activeFont) return;
  // The size is settled now, because the font may be selected anew or resized before the path is
  // painted.
  const EngineResult r = EnsureFontSize(kind == 2, rec, size);
  lastResult_ = r;
  if (r < 0) return;
  PathTextRecord text;
  // Only the pointer is kept: the metafile data must stay in memory until the path is painted or
  // dropped.
  text.record = rec;
  text.size = size;
  text.kind = kind;
  text.font = dc_.activeFont;
  text.fontSize = dc_.activeFont ? dc_.activeFont->GetSize() : 0;
  text.opaque = (dc_.flags & kDcOpaque) != 0;
  // The transform may change before the path is painted, but the letters belong where the record
  // stood, so world transform and mapping are kept with it.
  text.worldTransform = dc_.worldTransform;
  text.mapping = dc_.mapping;
  try {
    // Running out of memory here becomes a result code, and the records kept so far remain.
    pathTexts_.push_back(text);
  } catch (const std::bad_alloc&) {
    lastResult_ = kOutOfMemory;
  }
}

// Draws the deferred records again through the normal handlers, each with the font, size and
// transform it was met with, and then puts the state back as it was.
EngineResult CEMFConverter::ReplayPathText(int32_t renderMode) {
  if (pathTexts_.empty()) return lastResult_;
  const PDFMatrix world = dc_.worldTransform;
  const MapModeState mapping = dc_.mapping;
  const uint32_t flags = dc_.flags;
  const uint32_t background = dc_.backgroundColor, textColor = dc_.textColor;
  CFont* font = dc_.activeFont;
  const double fontSize = font ? font->GetSize() : 0;
  dc_.textRenderMode = renderMode;
  dc_.backgroundColor = dc_.brushColor;
  // Filled letters are part of the path, so they take the brush colour. The other modes keep the
  // text colour.
  if (renderMode == 0) dc_.textColor = dc_.brushColor;
  // Stops the handlers from filling opaque rectangles, which aren't part of the path.
  replayingPathText_ = true;
  for (const PathTextRecord& text : pathTexts_) {
    // Only the outlines of the letters belong to the path: no background.
    dc_.flags &= ~kDcOpaque;
    dc_.activeFont = text.font;
    if (text.font) {
      if (text.fontSize > 0)
        text.font->SetSize(text.fontSize);
      else
        text.font->SetSizeOnly(0);
    }
    dc_.worldTransform = text.worldTransform;
    dc_.mapping = text.mapping;
    // Has to follow both assignments: the text matrix is built on the combined matrix, which
    // depends on them.
    UpdateTransform();
    if (text.kind == 2)
      SmallTextOut(text.record, text.size);
    else
      ExtTextOut(text.record, text.size, text.kind == 1);
    // A fatal error ends the replay; after a lesser one the next record is still tried.
    if (lastResult_ < -1 && (ErrorCategory(lastResult_) & kErrFatal) != 0) break;
  }
  replayingPathText_ = false;
  // Emptied after use, so a second painter doesn't draw the letters again.
  pathTexts_.clear();
  dc_.textRenderMode = 0;
  dc_.worldTransform = world;
  dc_.mapping = mapping;
  // Restores the opaque bit alone and leaves the other flags as the replay left them.
  dc_.flags = (dc_.flags & ~kDcOpaque) | (flags & kDcOpaque);
  dc_.backgroundColor = background;
  dc_.textColor = textColor;
  dc_.activeFont = font;
  // The replay may have resized this same font object, so the size is restored along with the
  // pointer.
  if (font) {
    if (fontSize > 0)
      font->SetSize(fontSize);
    else
      font->SetSizeOnly(0);
  }
  // Brings the combined matrix back in line with the restored transform for the records that
  // follow.
  UpdateTransform();
  return lastResult_;
}

}  // namespace ZADADU
