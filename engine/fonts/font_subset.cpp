// CFontBase: the subset glyph list. Glyphs enter it with their composite
// components; each keeps its bytes in the new-glyph stream and its position
// in the new loca.
#include "fonts/font_base.h"
#include "fonts/font_errors.h"
#include "fonts/sfnt_bytes.h"

namespace ZADADU {

namespace {

// Real fonts nest composites a few levels deep; a cycle must not recurse
// without end.
constexpr int32_t kMaxComponentDepth = 16;

}  // namespace

int32_t CFontBase::FindSubsetGlyph(uint16_t glyph) const {
  int32_t n = subsetGlyphs_.GetCount();
  for (int32_t i = 0, j = n - 1; i <= j; ++i, --j) {
    if (subsetGlyphs_[i] == glyph) return i;
    if (subsetGlyphs_[j] == glyph) return j;
  }
  return -1;
}

int32_t CFontBase::ReadComponent(uint32_t position, uint16_t* flags, uint16_t* glyphIndex) {
  const uint8_t* p = ReadGlyphData(position, 4);
  *flags = ReadBE16(p);
  *glyphIndex = ReadBE16(p + 2);
  if (*glyphIndex >= numGlyphs_) throw CDrvException(kErrTrueTypeRead);
  return FindSubsetGlyph(*glyphIndex);
}

void CFontBase::AddSubsetGlyph(uint16_t* glyph, bool reuse, bool /*mergeEmpty*/) {
  // CFF outlines keep their glyph ids: the CFF subset written with the font
  // keeps each glyph under its id as CID.
  if (flags_ & kFontCffOutlines) return;
  AddSubsetGlyphAt(glyph, reuse, 0);
}

void CFontBase::AddSubsetGlyphAt(uint16_t* glyph, bool reuse, int32_t depth) {
  if (reuse) {
    int32_t known = FindSubsetGlyph(*glyph);
    if (known >= 0) {
      *glyph = static_cast<uint16_t>(known);
      return;
    }
  }
  uint32_t offset = 0, length = 0;
  // The loca entries must ascend and stay inside glyf.
  if (!GlyphLocation(*glyph, &offset, &length)) throw CDrvException(kErrTrueTypeRead);
  uint16_t newId = static_cast<uint16_t>(subsetGlyphs_.GetCount());
  uint32_t position = newGlyphs_.GetBufferSize();
  subsetGlyphs_.PushThrow(*glyph);
  if (flags_ & kFontShortLoca)
    newLocaShort_.PushThrow(static_cast<uint16_t>(position / 2));
  else
    newLocaLong_.PushThrow(position);
  if (length != 0) {
    const uint8_t* data = ReadGlyphData(offset, length);
    if (newGlyphs_.Write(data, length) != static_cast<int32_t>(length))
      throw CDrvException(kOutOfMemory);
    if (length >= 10 && ReadBE16(data) == 0xFFFF) CopyGlyph(offset, length, position, depth);
  }
  if (reuse) *glyph = newId;
}

void CFontBase::CopyGlyph(uint32_t source, uint32_t length, uint32_t position, int32_t depth) {
  if (depth >= kMaxComponentDepth) throw CDrvException(kErrTrueTypeRead);
  uint32_t at = 10;
  for (;;) {
    // A component must lie inside its glyph.
    if (at + 4ull > length) break;
    uint16_t flags, component;
    int32_t known = ReadComponent(source + at, &flags, &component);
    uint16_t id;
    if (known >= 0) {
      id = static_cast<uint16_t>(known);
    } else {
      id = component;
      AddSubsetGlyphAt(&id, true, depth + 1);
    }
    uint8_t* field = newGlyphs_.GetPointerAt(static_cast<int32_t>(position + at + 2));
    field[0] = static_cast<uint8_t>(id >> 8);
    field[1] = static_cast<uint8_t>(id);
    at += 4;
    at += (flags & 0x0001) ? 4 : 2;
    if (flags & 0x0008)
      at += 2;
    else if (flags & 0x0040)
      at += 4;
    else if (flags & 0x0080)
      at += 8;
    if (!(flags & 0x0020)) break;
  }
}

void CFontBase::AddSubsetGlyphsLong(uint16_t* glyph, bool reuse, bool mergeEmpty) {
  AddSubsetGlyph(glyph, reuse, mergeEmpty);
}

void CFontBase::AddSubsetGlyphsShort(uint16_t* glyph, bool reuse, bool mergeEmpty) {
  AddSubsetGlyph(glyph, reuse, mergeEmpty);
}

}  // namespace ZADADU
