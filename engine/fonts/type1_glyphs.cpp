// CType1Parser: codes of the glyphs, the glyph map over them, the metrics
// they give and their names; the code ranges shared with the CFF glyph map.
#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/stream.h"
#include "foundation/token_scanner.h"
#include "fonts/font_base.h"
#include "fonts/glyph_names.h"
#include "fonts/type1_parser.h"

namespace ZADADU {

// Packs codes into runs of consecutive values, so that code plus delta, modulo 65536, gives the
// position in codes. For {0x41, 0x42, 0x50} the first run gets delta 0 - 0x41 = 0xFFBF and the
// second 2 - 0x50 = 0xFFB2; code 0x50 then gives 0x10002, cut to 2. The codes must ascend, because
// LookupCodeRanges stops at the first run whose end reaches the code.
void BuildCodeRanges(const uint16_t* codes, uint32_t count, CValueArray<uint16_t>& starts,
                     CValueArray<uint16_t>& ends, CValueArray<uint16_t>& deltas) {
  for (uint32_t i = 0; i < count;) {
    uint32_t j = i;
    while (j + 1 < count && codes[j + 1] == codes[j] + 1u) ++j;
    starts.PushThrow(codes[i]);
    ends.PushThrow(codes[j]);
    deltas.PushThrow(static_cast<uint16_t>(i - codes[i]));
    i = j + 1;
  }
  // The closing range maps 0xFFFF to 0 (0xFFFF + 1 wraps). LookupCodeRanges takes it for a miss,
  // and UsesPrivateArea leaves it out.
  starts.PushThrow(0xFFFF);
  ends.PushThrow(0xFFFF);
  deltas.PushThrow(1);
}

int32_t LookupCodeRanges(const CValueArray<uint16_t>& starts, const CValueArray<uint16_t>& ends,
                         const CValueArray<uint16_t>& deltas, uint32_t code) {
  for (int32_t i = 0; i < ends.GetCount(); ++i) {
    if (ends[i] < code) continue;
    // The code lies in a gap or has run into the closing range. An 0xFFFF that came from the codes
    // has a range before the last one and is still found.
    if (code < starts[i] || (starts[i] == 0xFFFF && ends[i] == 0xFFFF && i + 1 == ends.GetCount())) return -1;
    return static_cast<uint16_t>(code + deltas[i]);
  }
  return -1;
}

// ---- The glyph table ----

uint16_t CType1GlyphTable::LookupGlyph(uint32_t code) const {
  // A miss and a hit on entry 0 both give 0, so callers cannot tell them apart.
  const int32_t i = LookupCodeRanges(starts, ends, deltas, code);
  return i >= 0 && static_cast<uint32_t>(i) < entryCount ? static_cast<uint16_t>(i) : 0;
}

// LookupGlyph gives a position in code order; glyphIndex turns it into the glyph's number in
// program order.
uint16_t CType1GlyphTable::LookupFontGlyph(uint32_t code) const {
  const uint16_t entry = LookupGlyph(code);
  return entry < parser->GetGlyphs().size() ? parser->GetGlyphs()[entry].glyphIndex : 0;
}

uint32_t CType1GlyphTable::GetGlyphWidth(uint32_t entry) const {
  const auto& glyphs = parser->GetGlyphs();
  if (entry >= glyphs.size()) return 0;
  return static_cast<uint32_t>(std::max<int32_t>(glyphs[entry].widthX, 0));
}

// Ranges starting at 0 hold glyphs that got no code and don't count against the answer.
bool CType1GlyphTable::UsesPrivateArea() const {
  for (int32_t i = 0; i + 1 < starts.GetCount(); ++i)
    if (starts[i] != 0 && (starts[i] < 0xF000 || ends[i] > 0xF8FF)) return false;
  return true;
}

bool CType1GlyphTable::SetGlyphWidth(uint32_t entry, uint32_t width) {
  return width <= INT32_MAX && parser->SetGlyphWidth(entry, static_cast<int32_t>(width)) == 1;
}

// ---- Codes and metrics ----

int32_t CType1Parser::FindGlyphIndex(const char* name) const {
  if (name == nullptr) return -1;
  const int32_t n = static_cast<int32_t>(glyphs_.size());
  // Searches from both ends at once; with an odd count the middle entry is tested when i equals j.
  // The result is a position in the present order, which BuildGlyphTable changes by sorting.
  for (int32_t i = 0, j = n - 1; i <= j; ++i, --j) {
    if (glyphs_[i].name == name) return i;
    if (glyphs_[j].name == name) return j;
  }
  return -1;
}

int32_t CType1Parser::FindGlyphByName(const char* name) const { return std::max(FindGlyphIndex(name), 0); }

// Gives each glyph a code, sorts glyphs_ by it and builds the ranges over the sorted codes.
// Positions taken from glyphs_ before this call no longer hold afterwards; glyphIndex keeps the
// program order.
EngineResult CType1Parser::BuildGlyphTable(std::unique_ptr<CGlyphMap>* out) {
  try {
    if (encodingKind_ == -1) {
      bool any = false;
      for (const std::string& n : encoding_) any = any || !n.empty();
      if (!any) return kErrFontDict;
      int32_t extra = 0;
      for (Type1GlyphEntry& e : glyphs_) {
        int32_t code = -1;
        // A name that stands at several codes gets the one met first from either end. With codes
        // 32 to 126 and the name at 40 and 120, the seventh step compares 38 and 120, so 120 wins.
        for (int32_t i = firstCode_, j = lastCode_; i <= j; ++i, --j) {
          if (encoding_[i] == e.name) {
            code = i;
            break;
          }
          if (encoding_[j] == e.name) {
            code = j;
            break;
          }
        }
        if (code >= 0) {
          e.code = static_cast<uint16_t>(0xF000 | code);
          continue;
        }
        e.code = GlyphNameToUnicode(e.name.c_str());
        // A glyph outside the encoding but with a known Unicode value takes the next code after
        // lastCode_: with lastCode_ 126 the first gets 0xF07F. Once 255 is used up, the others
        // keep their Unicode value.
        if (e.code != 0 && lastCode_ + extra + 1 <= 255) {
          ++extra;
          e.code = static_cast<uint16_t>(0xF000 + lastCode_ + extra);
          e.flags |= 1;
          flags_ |= 2;
        }
      }
    } else {
      for (Type1GlyphEntry& e : glyphs_) e.code = GlyphNameToUnicode(e.name.c_str());
    }
    // Stability matters for equal codes: the lookup finds the earliest position, which is then the
    // glyph that came first in the program.
    std::stable_sort(glyphs_.begin(), glyphs_.end(),
                     [](const Type1GlyphEntry& a, const Type1GlyphEntry& b) { return a.code < b.code; });
    std::vector<uint16_t> codes(glyphs_.size());
    for (size_t i = 0; i < glyphs_.size(); ++i) codes[i] = glyphs_[i].code;
    auto map = std::make_unique<CGlyphMapOf<CType1GlyphTable>>();
    CType1GlyphTable& table = map->Inner();
    // The map reads widths and glyph numbers through this pointer, so the parser must outlive it
    // and glyphs_ must keep its order.
    table.parser = this;
    table.entryCount = static_cast<uint32_t>(glyphs_.size());
    BuildCodeRanges(codes.data(), table.entryCount, table.starts, table.ends, table.deltas);
    *out = std::move(map);
  } catch (const CDrvException& e) {
    return e.Code();
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return 0;
}

void CType1Parser::GetMetrics(FontMetrics* m) const {
  // Without a usable FontBBox from the font dictionary the measured extent of the glyphs stands
  // in, and the heights below follow from it.
  if (!(flags_ & 1)) {
    m->FontBBox[0] = minX_;
    m->FontBBox[1] = minY_;
    m->FontBBox[2] = maxX_;
    m->FontBBox[3] = maxY_;
  }
  const int32_t top = m->FontBBox[3], bottom = m->FontBBox[1];
  m->Ascent = static_cast<int16_t>(top);
  m->Descent = static_cast<int16_t>(bottom);
  m->LineHeight = static_cast<uint16_t>(std::clamp(top - bottom, 0, 0xFFFF));
  // An estimate that later steps may replace: top 900 and bottom -200 give a cap height of 700 and
  // a strikeout position of 350.
  m->CapHeight = static_cast<int16_t>(std::clamp(top + bottom, INT16_MIN + 0, INT16_MAX + 0));
  m->XHeight = static_cast<int16_t>(std::clamp(static_cast<int32_t>(0.7 * (top + bottom)), INT16_MIN + 0, INT16_MAX + 0));
  m->StrikeoutPosition = static_cast<int16_t>((top + bottom) / 2);
  // glyphs_ may already be in code order, so the entry is found by its glyphIndex and not by its
  // position.
  if (!glyphs_.empty()) {
    // The first entry in program order.
    for (const Type1GlyphEntry& e : glyphs_)
      if (e.glyphIndex == 0) m->DefaultWidth = m->MissingWidth = e.widthX;
  }
  if (m->UnderlineThickness < 1) {
    m->UnderlineThickness = 50;
    m->StrikeoutSize = 50;
  } else {
    m->StrikeoutSize = m->UnderlineThickness;
  }
  if (m->UnderlinePosition == 0) m->UnderlinePosition = -100;
  // The glyphs of a custom encoding carry codes from 0xF000 up, so looking for plain 'H' and 'x'
  // is left out and the estimates stay.
  if (encodingKind_ == -1) {
    m->FirstChar = firstCode_;
    m->LastChar = lastCode_;
    return;
  }
  auto topOf = [&](uint16_t code) -> int16_t {
    for (const Type1GlyphEntry& e : glyphs_)
      if (e.code == code) return e.top;
    return 0;
  };
  if (const int16_t h = topOf('H'); h != 0) m->CapHeight = h;
  if (const int16_t x = topOf('x'); x != 0) m->XHeight = x;
  // Codes up to 255 are used as they are; a larger first code is replaced by its position. First
  // code 32 with 100 glyphs gives a last character of 131.
  uint32_t first = 0;
  for (size_t i = 0; i < glyphs_.size(); ++i) {
    if (glyphs_[i].code == 0) continue;
    first = glyphs_[i].code > 255 ? static_cast<uint32_t>(i) : glyphs_[i].code;
    break;
  }
  m->FirstChar = static_cast<uint16_t>(std::min<uint32_t>(first, 255));
  m->LastChar = static_cast<uint16_t>(std::min<uint64_t>(first + glyphs_.size() - 1, 255));
}

// ---- /CharSet text ----

namespace {

bool NameEquals(const std::string& name, const uint8_t* start, const uint8_t* end) {
  const size_t n = static_cast<size_t>(end - start);
  return name.size() == n && std::memcmp(name.data(), start, n) == 0;
}

}  // namespace

EngineResult MergeCharSetText(CStream& stream, const std::vector<const std::string*>& names, bool keepNotdef) {
  const uint32_t size = stream.GetBufferSize();
  std::vector<std::pair<const uint8_t*, const uint8_t*>> found;
  std::vector<uint8_t> text;
  try {
    if (size != 0) text.assign(stream.GetPointerAt(0), stream.GetPointerAt(0) + size);
    const uint8_t* p = text.data();
    const uint8_t* end = p + text.size();
    while (p < end) {
      if (*p <= 0x20) {
        ++p;
      } else if (*p == '/') {
        ++p;
        if (p < end && *p == '/') ++p;
        const uint8_t* s = p;
        while (p < end && !IsTokenEnd(*p)) ++p;
        found.emplace_back(s, p);
      } else {
        // Anything but names and white space makes the whole old text void, and the result is
        // built from names alone.
        found.clear();
        break;
      }
    }
    CStream out(static_cast<int32_t>(std::min<uint32_t>(size + 128, INT32_MAX / 2)));
    for (const auto& f : found) {
      if (!keepNotdef && NameEquals(".notdef", f.first, f.second)) continue;
      out.Write("/", 1);
      out.Write(f.first, static_cast<uint32_t>(f.second - f.first));
    }
    for (const std::string* name : names) {
      bool have = false;
      for (size_t i = 0, j = found.size(); i < j && !have; ++i)
        have = NameEquals(*name, found[i].first, found[i].second) ||
               NameEquals(*name, found[j - 1 - i].first, found[j - 1 - i].second);
      if (have) continue;
      out.Printf("/%s", name->c_str());
    }
    if (out.GetError() < 0) return kOutOfMemory;
    // The old text is dropped only now that the new one is complete, so a failure while building
    // it leaves the stream's content alone.
    stream.SetSize(0);
    stream.Seek(0);
    if (found.empty() && names.empty()) return 0;
    if (out.GetBufferSize() != 0) stream.Write(out.GetPointerAt(0), out.GetBufferSize());
    if (stream.GetError() < 0) return kOutOfMemory;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return 0;
}

EngineResult CType1Parser::WriteGlyphNames(CStream& stream) const {
  std::vector<const std::string*> names;
  try {
    for (size_t i = 1; i < glyphs_.size(); ++i) names.push_back(&glyphs_[i].name);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return MergeCharSetText(stream, names, true);
}

}  // namespace ZADADU
