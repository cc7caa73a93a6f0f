// CFont: the objects of a font in the written file: the font dictionary
// with /Widths, the descriptor, the descendant CIDFontType2 with /W, the
// ToUnicode CMap and CIDSet of Type0 fonts, and the font file's entries.
#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "fonts/font.h"
#include "fonts/imported_font.h"
#include "fonts/font_errors.h"
#include "security/security_handler.h"

namespace ZADADU {

namespace {

constexpr char kEnd[] = ">>\rendobj\r";

EngineResult Checked(CStream& out) { return out.GetError() < 0 ? out.GetError() : 0; }

void Put(CStream& out, const char* text) { out.Write(text, static_cast<uint32_t>(std::strlen(text))); }

}  // namespace

int32_t CFont::AssignNumbers(CPDF&, int32_t next, bool mark, bool assign) {
  if (next < 0 || header.IsNumbered() || !header.InUse()) return next;
  if (imported_ != nullptr) {
    // The dictionary's own identity decides: it may be numbered already as
    // an object another imported object refers to.
    next = imported_->AssignNumbers(next, mark, assign);
    const uint32_t word = imported_->IdentityWord();
    header.flags = (header.flags & ~(kObjNumbered | kObjMarked)) | (word & (kObjNumbered | kObjMarked));
    if (word & kObjNumbered) header.number = static_cast<int32_t>(word & kObjNumberMask);
    return next;
  }
  next = header.AssignNumber(next, mark, assign);
  if (header.IsNumbered() && type1_ != nullptr && (flags_ & kFontOwnEncoding)) encodingNumber_ = next++;
  if (!header.IsNumbered() || IsStandardFont()) return next;
  descriptorNumber_ = next++;
  if (HasCodeToUnicode()) toUnicodeNumber_ = next++;
  if (IsType0()) {
    descendantNumber_ = next;
    toUnicodeNumber_ = next + 1;
    cidSetNumber_ = next + 2;
    next += 3;
  }
  if (IsEmbedded()) fontFileNumber_ = next++;
  return next;
}

EngineResult CFont::WriteFontObject(CStream& out) {
  const bool type0 = IsType0();
  const bool standard = IsStandardFont();
  const char* name = GetFontName();
  if (standard || type1_ != nullptr)
    Put(out, "/Type/Font/Subtype/Type1");
  else if (type0)
    Put(out, "/Type/Font/Subtype/Type0");
  else
    Put(out, "/Type/Font/Subtype/TrueType");
  Put(out, "/BaseFont/");
  if (standard) {
    out.Write(name, static_cast<uint32_t>(std::strlen(name)));
  } else if (type0) {
    out.Printf("%s%n", subsetTag_.c_str(), name);
  } else {
    if (IsEmbedded()) out.Write(subsetTag_.data(), static_cast<uint32_t>(subsetTag_.size()));
    out.Printf("%n", name);
  }
  // Encoding.
  if (type0) {
    out.Printf("/Encoding/Identity-H/DescendantFonts[%d 0 R]/ToUnicode %d 0 R", descendantNumber_,
               toUnicodeNumber_);
  } else if (encodingNumber_ > 0) {
    out.Printf("/Encoding %d 0 R", encodingNumber_);
  } else if (!IsEmbedded() || standard || type1_ != nullptr || cmapEncoding_ == 1) {
    if (nativeCodePage_ == 2)
      Put(out, "/Encoding/WinAnsiEncoding");
    else if (nativeCodePage_ == 62)
      Put(out, "/Encoding/MacRomanEncoding");
  }
  if (!type0 && toUnicodeNumber_ > 0) out.Printf("/ToUnicode %d 0 R", toUnicodeNumber_);
  if (!type0 && !standard) {
    out.Printf("/FontDescriptor %d 0 R", descriptorNumber_);
    WriteWidths(out);
  } else if (standard && ownWidths_) {
    WriteWidths(out);
  }
  Put(out, kEnd);
  return Checked(out);
}

// FirstChar, LastChar and one width per code between them: the shown
// codes' widths, 0 for codes never shown. Code 0 counts when it shows a
// glyph (differences may name one there), not for the .notdef record.
void CFont::WriteWidths(CStream& out) {
  CGlyphMap& map = *glyphMap_;
  std::vector<int32_t> widths(256, -1);
  for (int32_t i = 0; i < map.GetRecordCount(); ++i) {
    const GlyphRecord& r = map.Record(i);
    if (r.code < 256 && widths[r.code] < 0 && (r.code != 0 || r.glyph != 0)) widths[r.code] = r.width;
  }
  int32_t first = 32, last = 32;
  for (int32_t c = 0; c < 256; ++c) {
    if (widths[c] < 0) continue;
    if (widths[first] < 0 || c < first) first = c;
    last = std::max(last, c);
  }
  if (widths[first] < 0) first = last = 32, widths[32] = spaceWidth_;
  out.Printf("/FirstChar %d/LastChar %d/Widths[", first, last);
  for (int32_t c = first; c <= last; ++c) out.Printf("%d ", std::max(widths[c], 0));
  Put(out, "]");
}

EngineResult CFont::WriteFontDescriptor(CStream& out, CSecurityHandler& security) {
  const FontMetrics& m = metrics_;
  Put(out, "/Type/FontDescriptor/FontName/");
  if (IsEmbedded()) out.Write(subsetTag_.data(), static_cast<uint32_t>(subsetTag_.size()));
  out.Printf("%n", GetFontName());
  out.Printf("/Flags %d/FontBBox[%d %d %d %d]", static_cast<int32_t>(descriptorFlags_), m.FontBBox[0],
             m.FontBBox[1], m.FontBBox[2], m.FontBBox[3]);
  if (!familyNames_.empty()) {
    const std::u16string& family = familyNames_[0];
    if (std::all_of(family.begin(), family.end(), [](char16_t u) { return u <= 127; })) {
      const std::string bytes(family.begin(), family.end());
      Put(out, "/FontFamily");
      if (const EngineResult r = security.WriteEncryptedString(
              out, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
              descriptorNumber_);
          r < 0)
        return r;
    }
  }
  out.Printf("/FontWeight %d/Ascent %d/CapHeight %d/Descent %d/StemV %d/ItalicAngle %f", m.Weight, m.Ascent,
             m.CapHeight, m.Descent, m.StemV, static_cast<double>(m.ItalicAngle));
  if (m.XHeight != 0) out.Printf("/XHeight %d", m.XHeight);
  if (IsEmbedded()) {
    if (cidSetNumber_ > 0) out.Printf("/CIDSet %d 0 R", cidSetNumber_);
    out.Printf(type1_ != nullptr                ? "/FontFile %d 0 R"
               : (flags_ & kFontCffOutlines) ? "/FontFile3 %d 0 R"
                                             : "/FontFile2 %d 0 R",
               fontFileNumber_);
  }
  Put(out, kEnd);
  return Checked(out);
}

void CFont::WriteCIDWidths(CStream& out) {
  CGlyphMap& map = *glyphMap_;
  Put(out, "/W[");
  bool open = false;
  int32_t previousLast = -2;
  for (int32_t i = 0; i < map.GetRecordCount();) {
    const int32_t a = map.Record(i).glyph;
    const int32_t w = map.Record(i).width;
    int32_t b = a;
    int32_t j = i + 1;
    while (j < map.GetRecordCount() && (map.Record(j).glyph == b || map.Record(j).glyph == b + 1) &&
           map.Record(j).width == w) {
      b = map.Record(j).glyph;
      ++j;
    }
    if (b == a) {
      if (!open) {
        out.Printf("%d[%d", a, w);
        open = true;
      } else if (a == previousLast + 1) {
        out.Printf(" %d", w);
      } else {
        out.Printf("]%d[%d", a, w);
      }
    } else {
      out.Printf(open ? "]%d %d %d " : "%d %d %d ", a, b, w);
      open = false;
    }
    previousLast = b;
    i = j;
  }
  if (open) Put(out, "]");
  Put(out, "]");
}

EngineResult CFont::WriteCIDFont(CStream& out, CSecurityHandler& security) {
  glyphMap_->SortRecords(1);
  const bool cff = (flags_ & kFontCffOutlines) != 0;
  Put(out, cff ? "/Type/Font/Subtype/CIDFontType0/BaseFont/" : "/Type/Font/Subtype/CIDFontType2/BaseFont/");
  out.Printf("%s%n", subsetTag_.c_str(), GetFontName());
  Put(out, "/CIDSystemInfo<</Registry");
  if (const EngineResult r = security.WriteEncryptedString(out, reinterpret_cast<const uint8_t*>("Adobe"), 5,
                                                           descendantNumber_);
      r < 0)
    return r;
  Put(out, "/Ordering");
  if (const EngineResult r = security.WriteEncryptedString(out, reinterpret_cast<const uint8_t*>("Identity"), 8,
                                                           descendantNumber_);
      r < 0)
    return r;
  out.Printf("/Supplement 0>>/FontDescriptor %d 0 R", descriptorNumber_);
  if (!cff) Put(out, "/CIDToGIDMap/Identity");
  WriteCIDWidths(out);
  Put(out, kEnd);
  return Checked(out);
}

bool CFont::HasCodeToUnicode() const noexcept {
  // A symbol font says nothing of its characters, unless it took the text
  // of a file's font over. Readers give a Type 1 program's code named
  // .notdef a character of their own unless the map says it has none, and
  // read a symbol program's glyph names (a20) as no characters.
  if (IsType0() || IsStandardFont()) return false;
  if (type1_ != nullptr) return notdefCodes_.any() || (fileText_ != nullptr && IsSymbolFont());
  return cmapEncoding_ == 0 && (!IsSymbolFont() || fileText_ != nullptr);
}

EngineResult CFont::BuildToUnicode(CStream& cmap) {
  CGlyphMap& map = *glyphMap_;
  // Type0 strings hold two-byte glyph ids, simple fonts one-byte codes.
  const bool type0 = IsType0();
  // Values beyond the BMP are UTF-16 surrogate pairs, as readers expect.
  const auto utf16 = [](uint32_t unicode) {
    if (unicode <= 0xFFFF || unicode > 0x10FFFF) return std::u16string(1, static_cast<char16_t>(unicode));
    const uint32_t v = unicode - 0x10000;
    return std::u16string{static_cast<char16_t>(0xD800 + (v >> 10)), static_cast<char16_t>(0xDC00 + (v & 0x3FF))};
  };
  std::vector<std::pair<uint32_t, std::u16string>> entries;  // string code, its text
  uint32_t lastCode = 0;
  if (type0) {
    // One text a glyph: a character written as text before one found for
    // the glyph shown by id. A glyph no character reaches (.notdef among
    // them) has no entry, so that readers do not take its id for text.
    struct Text {
      uint32_t glyph;
      bool byId;
      uint32_t unicode;
    };
    map.SortRecords(1);
    std::vector<Text> texts;
    for (int32_t i = 0; i < map.GetRecordCount(); ++i) {
      const GlyphRecord& r = map.Record(i);
      lastCode = std::max<uint32_t>(lastCode, r.glyph);
      if (const uint32_t unicode = RecordText(r); unicode != 0)
        texts.push_back({r.glyph, (r.unicode & kGlyphIdKey) != 0, unicode});
    }
    std::sort(texts.begin(), texts.end(), [](const Text& a, const Text& b) {
      return std::tie(a.glyph, a.byId, a.unicode) < std::tie(b.glyph, b.byId, b.unicode);
    });
    for (const Text& t : texts)
      if (entries.empty() || entries.back().first != t.glyph) entries.emplace_back(t.glyph, utf16(t.unicode));
  } else {
    for (int32_t i = 0; i < map.GetRecordCount(); ++i) {
      const GlyphRecord& r = map.Record(i);
      const uint32_t code = r.code & 0xFF;
      // The text a file's font gave the code. A code it gave none keeps its
      // key where that names a character; a key that names none (the code
      // itself, U+F000 + code) gives an empty text, so that readers do not
      // take the code for one.
      if (fileText_ == nullptr) {
        if (r.unicode != 0) entries.emplace_back(code, utf16(r.unicode));
      } else if (!(*fileText_)[code].empty()) {
        entries.emplace_back(code, (*fileText_)[code]);
      } else {
        entries.emplace_back(code, NamesCharacter(r.unicode) ? utf16(r.unicode) : std::u16string());
      }
    }
    // A code the file named .notdef stands for no character: an empty
    // text, so that readers do not take the code for one.
    for (uint32_t c = 0; c < 256; ++c)
      if (notdefCodes_[c]) entries.emplace_back(c, std::u16string());
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const auto& a, const auto& b) { return a.first == b.first; }),
                  entries.end());
  }
  const int32_t count = static_cast<int32_t>(entries.size());
  const char* code = type0 ? "<%.4X>" : "<%.2X>";
  Put(cmap, "/CIDInit/ProcSet findresource begin\n12 dict begin begincmap\n"
             "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n/CMapName/");
  cmap.Printf("%s%n def\n/CMapType 2 def\n1 begincodespacerange\n", subsetTag_.c_str(), GetFontName());
  if (type0)
    cmap.Printf("<0000><%.4X>\n", lastCode);
  else
    Put(cmap, "<00><FF>\n");
  Put(cmap, "endcodespacerange\n");
  for (int32_t start = 0; start < count; start += 100) {
    const int32_t n = std::min(100, count - start);
    cmap.Printf("%d beginbfchar\n", n);
    for (int32_t i = start; i < start + n; ++i) {
      const auto& [key, text] = entries[static_cast<size_t>(i)];
      cmap.Printf(code, key);
      Put(cmap, "<");
      for (const char16_t unit : text) cmap.Printf("%.4X", static_cast<uint32_t>(unit));
      Put(cmap, ">\n");
    }
    Put(cmap, "endbfchar\n");
  }
  Put(cmap, "endcmap\nCMapName currentdict/CMap defineresource pop end end");
  return Checked(cmap);
}

EngineResult CFont::BuildCIDSet(CStream& set) {
  CGlyphMap& map = *glyphMap_;
  int32_t last = 0;
  for (int32_t i = 0; i < map.GetRecordCount(); ++i) last = std::max<int32_t>(last, map.Record(i).glyph);
  std::vector<uint8_t> bits(static_cast<size_t>(last / 8 + 1), 0);
  for (int32_t i = 0; i < map.GetRecordCount(); ++i) {
    const uint32_t g = map.Record(i).glyph;
    bits[g / 8] |= static_cast<uint8_t>(0x80 >> (g % 8));
  }
  set.Write(bits.data(), static_cast<uint32_t>(bits.size()));
  return Checked(set);
}

EngineResult CFont::WriteFontFileEntries(CStream& out) {
  if (type1_ != nullptr) {
    // The clear part and the binary encrypted part; no trailer.
    uint32_t clear = 0, encrypted = 0;
    programOut_.SetSize(0);
    programOut_.Seek(0);
    if (type1_->GetSegments(programOut_, &clear, &encrypted) < 0) return kOutOfMemory;
    out.Printf("/Length1 %d/Length2 %d/Length3 0", static_cast<int32_t>(clear), static_cast<int32_t>(encrypted));
    return Checked(out);
  }
  if (const EngineResult r = BuildFontProgram(); r < 0) return r;
  if (flags_ & kFontCffOutlines)
    Put(out, "/Subtype/CIDFontType0C");
  else
    out.Printf("/Length1 %d", static_cast<int32_t>(programOut_.GetBufferSize()));
  return Checked(out);
}

}  // namespace ZADADU
