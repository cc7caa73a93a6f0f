// CFont: the bytes of shown text and the glyph runs of the metafile text.
#include "fonts/font.h"

#include <cmath>

#include "fonts/font_errors.h"
#include "fonts/text_escape.h"
#include "foundation/format.h"

namespace ZADADU {

namespace {

// One byte of a literal string into a stream.
void StreamEscapedByte(CStream& out, uint8_t b) {
  // PutEscapedByte may advance cursor by at most two bytes here, as that is all the room there is.
  uint8_t bytes[2];
  uint8_t* cursor = bytes;
  PutEscapedByte(cursor, b);
  out.Write(bytes, static_cast<uint32_t>(cursor - bytes));
}

// High byte first. Each half is escaped on its own, so an id whose high or low byte is a string
// delimiter still reads back as two bytes.
void StreamEscapedWord(CStream& out, uint16_t w) {
  StreamEscapedByte(out, static_cast<uint8_t>(w >> 8));
  StreamEscapedByte(out, static_cast<uint8_t>(w));
}

// A finite number for the content stream: NaN gives 0, huge values clamp.
double Finite(double v, double limit) {
  // NaN compares false with both limits and would slip through the clamp below.
  if (std::isnan(v)) return 0;
  return v > limit ? limit : v < -limit ? -limit : v;
}

}  // namespace

// Writes one code and returns its glyph's width. The glyph map is searched first, and the font's
// own lookup runs only for a character without a record. lastGlyph changes only for a glyph that
// is neither 0 nor the space glyph.
uint32_t CFont::PutCode8(uint8_t*& out, uint32_t unicode, uint8_t code, uint16_t* lastGlyph) {
  CGlyphMap& map = *glyphMap_;
  if (GlyphRecord* r = map.FindByUnicode(unicode)) {
    GlyphRecord found = *r;  // AddRecord may move the records
    PutEscapedByte(out, code);
    // The character was recorded under another code, so it is entered again with this one, keeping
    // glyph and width.
    if (found.code != code) map.AddRecord(unicode, found.glyph, found.width, code);
    if (found.glyph != 0 && found.glyph != spaceGlyph_) *lastGlyph = found.glyph;
    return found.width;
  }
  uint16_t glyph = map.LookupGlyph(unicode);
  if (glyph != 0 && glyph != spaceGlyph_)
    *lastGlyph = glyph;
  else
    metrics_.FirstChar = 0;
  uint16_t width = static_cast<uint16_t>(map.GetGlyphWidth(glyph));
  map.AddRecord(unicode, glyph, width, code);
  PutEscapedByte(out, code);
  return width;
}

uint32_t CFont::PutSpace8(uint8_t*& out) {
  *out++ = 0x20;
  return spaceWidth_;
}

// id goes in as the source glyph and comes back as the subset id. The record keeps the subset id,
// so later finds can write it without another mapping.
uint16_t CFont::AddGlyph16(uint32_t key, uint16_t glyph, uint16_t width) {
  uint16_t id = glyph;
  if (flags_ & kFontShortLoca)
    AddSubsetGlyphsShort(&id, true, false);
  else
    AddSubsetGlyphsLong(&id, true, false);
  glyphMap_->AddRecord(key, id, width, 0);
  return id;
}

uint32_t CFont::PutGlyph16(uint8_t*& out, uint32_t value) {
  CGlyphMap& map = *glyphMap_;
  if (GlyphRecord* r = map.FindByUnicode(value)) {
    PutEscapedWord(out, r->glyph);
    return r->width;
  }
  uint16_t glyph = map.LookupGlyph(value);
  // A character without a glyph shows glyph 0 and gets no record, so it is looked up again each
  // time.
  if (glyph == 0) {
    PutEscapedWord(out, 0);
    return map.GetGlyphWidth(0);
  }
  // The width must be taken with the source glyph id, before AddGlyph16 swaps it for a subset id.
  uint16_t width = static_cast<uint16_t>(map.GetGlyphWidth(glyph));
  PutEscapedWord(out, AddGlyph16(value, glyph, width));
  return width;
}

uint32_t CFont::PutSpace16(uint8_t*& out, double extraSpacing) {
  PutEscapedWord(out, firstSubsetGlyph_);
  if (extraSpacing != 0) {
    // Splits the string so that the TJ array moves what follows; the
    // number is clamped so that it always fits the reserved room.
    char number[24];
    // An extraSpacing of 250 gives ")-250.0(". The longest result, ")-999999999.0(", has 14
    // characters.
    const int32_t n = FormatText(number, number + sizeof number - 1, ")%.1f(", Finite(-extraSpacing, 999999999.0));
    for (int i = 0; i < n; ++i) *out++ = static_cast<uint8_t>(number[i]);
  }
  return spaceWidth_;
}

// Writes the gap between drawn and wanted advance as a whole TJ number and carries the rest. With
// scale_ 0.01, wanted 5 and advance 5.256, d is 25.6: ")25(" is written and 0.006 carried. A d
// within 10 either way writes nothing and is carried whole, so small errors add up until they
// matter.
void CFont::PutPositionAdjust(CStream& out, double wanted, double advance) {
  if (wanted == 0) return;
  double d = (advance - wanted + tjRemainder_) / scale_;
  if (d > 10 || d < -10) {
    // The clamp keeps the cast to int32_t defined.
    double whole = std::trunc(Finite(d, 2147483647.0));
    out.Printf(")%d(", static_cast<int32_t>(whole));
    tjRemainder_ = (d - std::trunc(d)) * scale_;
    // An infinite d makes the subtraction NaN, which would spoil every later adjustment of the
    // run.
    if (!std::isfinite(tjRemainder_)) tjRemainder_ = 0;
  } else {
    tjRemainder_ = d * scale_;
  }
}

int32_t CFont::WriteGlyphRun(const uint16_t* text, const double* advances, int32_t count,
                             bool glyphIds, CStream& out, double hScaling) {
  if (text == nullptr || count <= 0) return 0;
  try {
    if (glyphIds) {
      if (textMode_ != 1) return kErrCodePageMode;
      return WriteGlyphIdRun(text, advances, count, out, hScaling);
    }
    if (textMode_ == 0) return WriteRun8(text, advances, count, out, hScaling);
    if (textMode_ == 1) return WriteRun16(text, advances, count, out, hScaling);
    return kErrCodePageMode;
  } catch (const CDrvException& e) {
    // No exception leaves this method, but out may already hold part of the string.
    return e.Code();
  } catch (...) {
    return kOutOfMemory;
  }
}

int32_t CFont::WriteRun8(const uint16_t* text, const double* advances, int32_t count,
                         CStream& out, double hScaling) {
  CGlyphMap& map = *glyphMap_;
  // Rounding left over from an earlier run must not shift this one.
  tjRemainder_ = 0;
  out.Write("(", 1);
  for (int32_t i = 0; i < count; ++i) {
    uint32_t unit = text[i];
    if (unit < 32) continue;
    // In a font that is not symbolic, U+F041 is read as 0x41.
    if (unit >= 0xF001 && unit <= 0xF0FF && !metrics_.Symbolic) unit -= 0xF000;
    uint8_t code;
    uint32_t u;
    MapUnitTo8Bit(unit, &code, &u);
    if (u == 0) code = '?', u = '?';
    uint16_t width;
    if (GlyphRecord* r = map.FindByUnicode(u)) {
      GlyphRecord found = *r;
      width = found.width;
      if (found.code != code) map.AddRecord(u, found.glyph, found.width, code);
    } else {
      uint16_t glyph = map.LookupGlyph(u);
      width = static_cast<uint16_t>(map.GetGlyphWidth(glyph));
      // Glyph 0 is recorded too, so here a character without a glyph still writes its code, where
      // WriteRun16 skips it.
      map.AddRecord(u, glyph, width, code);
    }
    double wanted = advances ? advances[i] : 0;
    // A space with a wanted advance of 0 is left out; AdjustAfter then writes nothing for it
    // either.
    if (!(code == 0x20 && advances && wanted == 0)) StreamEscapedByte(out, code);
    AdjustAfter(out, advances, i, count, width, hScaling);
  }
  out.Write(")", 1);
  return count;
}

// An existing record wins and source is ignored. On false, glyph and width stay unset, so callers
// must skip the character.
bool CFont::FindOrAddGlyph16(uint32_t key, uint16_t source, uint16_t* glyph, uint16_t* width) {
  if (GlyphRecord* r = glyphMap_->FindByUnicode(key)) {
    *glyph = r->glyph;
    *width = r->width;
    return true;
  }
  if (source == 0) return false;
  *width = static_cast<uint16_t>(glyphMap_->GetGlyphWidth(source));
  *glyph = AddGlyph16(key, source, *width);
  return true;
}

void CFont::AdjustAfter(CStream& out, const double* advances, int32_t i, int32_t count,
                        uint16_t width, double hScaling) {
  // The last character gets no adjustment, as nothing in the run follows it.
  if (advances == nullptr || i + 1 >= count) return;
  // At hScaling 100, width 500 and scale_ 0.012 the drawn advance is 6.
  PutPositionAdjust(out, advances[i], hScaling / 100.0 * width * scale_);
}

int32_t CFont::WriteRun16(const uint16_t* text, const double* advances, int32_t count,
                          CStream& out, double hScaling) {
  CGlyphMap& map = *glyphMap_;
  tjRemainder_ = 0;
  out.Write("(", 1);
  bool shown = false;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t unit = text[i];
    if (unit < 32) continue;
    uint32_t u = unit;
    bool space;
    if (metrics_.Symbolic) {
      uint8_t code;
      MapUnitTo8Bit(unit, &code, &u);
      space = code == 0x20;
    } else {
      if (unit >= 0xF001 && unit <= 0xF0FF) u = unit - 0xF000;
      space = u == 0x20;
    }
    uint16_t glyph, width;
    if (!FindOrAddGlyph16(u, map.LookupGlyph(u), &glyph, &width)) continue;
    double wanted = advances ? advances[i] : 0;
    if (!(space && advances && wanted == 0)) {
      StreamEscapedWord(out, glyph);
      // firstSubsetGlyph_ is the id PutSpace16 writes for a space, so a run of spaces alone does
      // not count as shown.
      if (glyph != firstSubsetGlyph_) shown = true;
    }
    AdjustAfter(out, advances, i, count, width, hScaling);
  }
  // The string is left open here; the caller must cut the stream back on 0.
  if (!shown) return 0;
  out.Write(")", 1);
  return count;
}

int32_t CFont::WriteGlyphIdRun(const uint16_t* glyphs, const double* advances, int32_t count,
                               CStream& out, double hScaling) {
  tjRemainder_ = 0;
  out.Write("(", 1);
  bool shown = false;
  for (int32_t i = 0; i < count; ++i) {
    const uint16_t id = glyphs[i];
    // Glyph 0 is the .notdef record; other ids are keyed apart from the
    // characters the same font shows as text.
    const uint32_t key = id == 0 ? 0 : kGlyphIdKey | id;
    uint16_t glyph, width;
    // An id beyond the font's glyphs becomes source 0 and is skipped unless its key already has a
    // record.
    if (!FindOrAddGlyph16(key, id < numGlyphs_ ? id : 0, &glyph, &width)) continue;
    StreamEscapedWord(out, glyph);
    if (glyph != 0) shown = true;
    AdjustAfter(out, advances, i, count, width, hScaling);
  }
  if (!shown) return 0;
  out.Write(")", 1);
  return count;
}

uint32_t CFont::RecordText(const GlyphRecord& r) {
  if (!(r.unicode & kGlyphIdKey)) return r.unicode;
  // The low 16 bits of the key are the source glyph id, not the subset id held in r.glyph.
  const uint16_t source = static_cast<uint16_t>(r.unicode);
  if (source != 0 && source == spaceGlyph_) return 0x20;
  if (source == 0 || source >= numGlyphs_ || glyphMap_ == nullptr) return 0;
  // An empty table means not built yet. It cannot stay empty after this, as source is below
  // numGlyphs_.
  if (glyphCharacters_.empty()) {
    // Controls and surrogates are no text.
    glyphCharacters_.assign(numGlyphs_, 0);
    glyphMap_->GetTable().ForEachMapping([this](uint32_t c, uint16_t g) {
      if (c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0xD800 && c < 0xE000) || g >= glyphCharacters_.size()) return;
      // 0 marks a glyph without a character so far. If U+0041 and U+0391 share a glyph, U+0041 is
      // kept in whatever order they come.
      if (glyphCharacters_[g] == 0 || c < glyphCharacters_[g]) glyphCharacters_[g] = c;
    });
  }
  return glyphCharacters_[source];
}

}  // namespace ZADADU
