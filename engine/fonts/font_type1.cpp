// CFont: set-up from a Type 1 program, and the encoding object that maps
// its codes to the program's glyph names.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/stream.h"
#include "fonts/font.h"
#include "fonts/font_errors.h"

namespace ZADADU {

namespace {
constexpr EngineResult kErrType1Unicode = FontCode(0xF7FFFF5D);  // "Unicode is not supported with Type1 fonts!"
constexpr EngineResult kErrType1Cjk = FontCode(0xF7FFFF35);      // "CJK encodings are not supported with Type1 fonts!"
// Returned when neither the record nor the program's header supplies a family name.
constexpr EngineResult kNoFamilyName = FontCode(0xDFFFFF97);
}  // namespace

EngineResult CFont::LoadType1File(int32_t loadMode, const FontRecord* record, int32_t style, bool embed,
                                  int32_t codePage) {
  if (codePage == 39) return kErrType1Unicode;
  // Together with the test above this leaves pages 0 to 38, 62 and 63.
  if ((codePage >= 40 && codePage <= 61) || codePage >= 64 || codePage < 0) return kErrType1Cjk;
  if (record == nullptr) return kErrTrueTypeRead;
  try {
    auto parser = std::make_unique<CType1Parser>();
    // An offset of UINT32_MAX marks a program held in programBytes_ instead of a file.
    const bool inMemory = record->fileOffset == UINT32_MAX;
    EngineResult r = inMemory ? parser->AdoptProgram(std::move(programBytes_)) : parser->LoadFile(*record);
    // Emptied before the result is checked, so a failed load keeps no bytes either.
    programBytes_.clear();
    programBytes_.shrink_to_fit();
    if (r < 0) return r;
    loadMode_ = loadMode;
    recordStyle_ = record->style;
    codePage_ = nativeCodePage_ = codePage;
    style_ = style;
    // Mode 0 sends text through the 8-bit writers.
    textMode_ = 0;
    fontType_ = 3;
    // A font stays without the flag only if embedding was not asked for and the page is 2; page 62
    // sets it regardless.
    if (embed || codePage != 2) flags_ |= kFontEmbedded;
    // The names come from the record, else (a program in memory) from the
    // program's own header.
    FontRecord names;
    if ((r = CType1Parser::ParseProgram(&names, parser->Program().data(),
                                        static_cast<uint32_t>(std::min<size_t>(parser->Program().size(), UINT32_MAX)),
                                        nullptr)) < 0)
      return r;
    if ((r = parser->Load()) < 0) return r;
    // Reset first, so that no value of an earlier font remains where the program gives none.
    metrics_ = FontMetrics();
    if ((r = parser->ParseFontDict(&metrics_)) < 0) return r;
    if ((r = parser->BuildGlyphTable(&glyphMap_)) < 0) return r;
    parser->GetMetrics(&metrics_);
    // From here type1_ owns the parser and the local pointer is null.
    type1_ = std::move(parser);
    // The program decides: a symbolic one takes page 22 whatever was asked, and asking for 22 with
    // any other is an error. codePage_ keeps the requested page.
    if (metrics_.Symbolic) {
      nativeCodePage_ = 22;
    } else if (codePage == 22) {
      return kErrNoSymbolEncoding;
    }
    // The flag makes AssignNumbers reserve a number for an encoding object. Page 2 with flag bit 2
    // clear needs none; page 0 does.
    if (!((nativeCodePage_ == 2 || nativeCodePage_ == 22 || nativeCodePage_ == 62) && !(type1_->GetFlags() & 2)))
      flags_ |= kFontOwnEncoding;
    InitCodeTable();
    CGlyphMap& map = *glyphMap_;
    // Symbolic programs keep their characters at U+F000 plus the code, so the space is at U+F020.
    // WriteWidths falls back on its width when no code has one.
    spaceGlyph_ = map.LookupGlyph(metrics_.Symbolic ? 0xF020 : 0x20);
    spaceWidth_ = static_cast<uint16_t>(map.GetGlyphWidth(spaceGlyph_));
    map.AddRecord(metrics_.Symbolic ? 0xF020 : 0x20, spaceGlyph_, spaceWidth_, 32);
    ComputeStdDescriptorFlags();
    // Style bits are added to those of the record, never cleared.
    if (metrics_.Weight > 600) recordStyle_ |= 2;
    if (metrics_.ItalicAngle != 0) recordStyle_ |= 1;
    const std::vector<std::u16string>& family = !record->names.empty() ? record->names : names.names;
    if (family.empty()) return kNoFamilyName;
    familyNames_ = family;
    postScriptName8_ = type1_->GetFontName().empty() ? names.fullName : type1_->GetFontName();
    postScriptName_.assign(postScriptName8_.begin(), postScriptName8_.end());
    fullName_ = postScriptName_;
    if (!inMemory) filePath_ = record->path;
    // A name set earlier is kept.
    if (header.name == nullptr && MakeName(names_, "FT") < 0) return kOutOfMemory;
    return 0;
  } catch (const CDrvException& e) {
    return e.Code();
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
}

EngineResult CFont::WriteEncodingDifferences(CStream& out) {
  CGlyphMap& map = *glyphMap_;
  const auto& glyphs = type1_->GetGlyphs();
  // An entry beyond the glyph list is named .notdef instead of being read.
  auto nameOf = [&](uint16_t entry) -> const char* {
    return entry < glyphs.size() ? glyphs[entry].name.c_str() : ".notdef";
  };
  out.Write("/Differences[", 13);
  if (type1_->GetFlags() & 2) {
    // The private codes that follow the program's own encoding.
    const CGlyphTable& table = map.GetTable();
    // Searches down from 255 for the last code of the program's own encoding and starts after it:
    // if that is 126, from is 127. If it is 255, from is 256 and the array stays empty.
    int32_t from = 0;
    for (int32_t code = 255; code >= 0; --code) {
      const uint16_t entry = table.LookupGlyph(0xF000u | static_cast<uint32_t>(code));
      if (entry != 0 && entry < glyphs.size() && !(glyphs[entry].flags & 1)) {
        from = code + 1;
        break;
      }
    }
    if (from <= 255) out.Printf("%d", from);
    for (int32_t code = from; code <= 255; ++code) {
      const uint16_t entry = table.LookupGlyph(0xF000u | static_cast<uint32_t>(code));
      if (entry == 0 || !(glyphs[entry].flags & 1)) continue;
      out.Printf("/%s", nameOf(entry));
    }
  } else {
    // Each code's glyph name; code 0 only where it shows a glyph, codes
    // the file named .notdef as such (the built-in encoding would give
    // them a glyph).
    map.SortRecords(2);
    std::vector<const char*> names(256, nullptr);
    // Code 0 without a glyph is left out unless it is the sole record.
    const bool skipZero = map.GetRecordCount() > 1;
    for (int32_t i = 0; i < map.GetRecordCount(); ++i) {
      const GlyphRecord& r = map.Record(i);
      // The range test must precede the names lookup, which has 256 entries. The first record of a
      // code wins.
      if ((r.code == 0 && skipZero && r.glyph == 0) || r.code > 255 || names[r.code] != nullptr) continue;
      names[r.code] = nameOf(r.glyph);
    }
    // Runs after the records, so .notdef replaces a name they gave.
    for (uint32_t c = 0; c < 256; ++c)
      if (notdefCodes_[c]) names[c] = ".notdef";
    // Starting at -2 keeps code 0 from passing as the successor of a previous code.
    int32_t previous = -2;
    // A number is written where a run of codes begins: space at 32, exclam at 33 and A at 65 give
    // 32/space/exclam 65/A.
    for (int32_t code = 0; code < 256; ++code) {
      if (names[code] == nullptr) continue;
      if (code == previous + 1)
        out.Printf("/%s", names[code]);
      else
        out.Printf(previous < 0 ? "%d/%s" : " %d/%s", code, names[code]);
      previous = code;
    }
  }
  out.Write("]>>\rendobj\r", 11);
  // Write errors are checked once, here, through the stream's own error state.
  return out.GetError() < 0 ? out.GetError() : 0;
}

}  // namespace ZADADU
