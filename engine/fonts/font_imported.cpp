// CFont: the tables of a font read from an import file, which measuring and
// translating read while the font goes out as the file had it: the Unicode
// value and width of each single-byte code, the space code, and the code
// map of its ToUnicode stream.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "fonts/cff_parser.h"
#include "fonts/cmap_scanner.h"
#include "fonts/code_pages.h"
#include "fonts/font.h"
#include "fonts/font_errors.h"
#include "fonts/type1_parser.h"
#include "fonts/glyph_names.h"

namespace ZADADU {

namespace {

// The base table of an encoding kind (0 WinAnsi, 1 MacRoman, else the
// standard encoding).
void BaseTable(int32_t kind, uint16_t table[256]) {
  if (kind == 0 && LoadCodePageTable(2, table)) return;
  if (kind == 1 && LoadCodePageTable(62, table)) return;
  for (int32_t c = 0; c < 256; ++c) {
    const char* name = StandardEncodingName(static_cast<uint32_t>(c));
    table[c] = name != nullptr ? GlyphNameToUnicode(name) : 0;
  }
}

// A glyph name's Unicode value (ZapfDingbats' names a1 to a206 too); "gNN",
// "cidNN" and other names without one keep the code.
uint16_t NameValue(const std::string& name, uint32_t code) {
  uint16_t u = GlyphNameToUnicodeEx(name.c_str());
  if (u == 0) u = DingbatNameToUnicode(name.c_str());
  return u != 0 ? u : static_cast<uint16_t>(code);
}

// The code of a character in the built-in encoding of a standard symbol
// font (index 12 or 13), or -1.
int32_t StandardSymbolCode(int32_t stdIndex, uint16_t unicode) {
  uint16_t standard[256];
  if (unicode == 0 || !LoadSymbolEncodingTable(stdIndex, standard)) return -1;
  for (int32_t c = 32; c < 256; ++c)
    if (standard[c] == unicode) return c;
  return -1;
}

// Lays the differences over table (codes up to last).
void ApplyDifferences(const ImportedEncoding& encoding, uint16_t table[256], int32_t last, uint8_t* spaceCode) {
  bool spaceSet = false;
  for (const ImportedEncoding::Differences& d : encoding.differences) {
    uint32_t code = d.first;
    for (const std::string& name : d.names) {
      if (code > 255 || static_cast<int32_t>(code) > last) break;
      // A code named .notdef shows no glyph and stands for no character.
      table[code] = name == ".notdef" ? 0 : NameValue(name, code);
      if (!spaceSet && table[code] == 0x20) {
        *spaceCode = static_cast<uint8_t>(code);
        spaceSet = true;
      }
      ++code;
    }
  }
}

// What a code stood for in the file: its ToUnicode text, else the
// character its encoding gives it. Control characters and the symbol area
// tell nothing (empty).
std::u16string FileText(const CodeMap& map, const uint16_t codes[256], uint32_t code) {
  if (std::u16string text; map.FindText(code, text) && !text.empty() && text[0] >= 0x20) return text;
  const uint16_t u = codes[code];
  if (!CFont::NamesCharacter(u)) return {};
  return std::u16string(1, static_cast<char16_t>(u));
}

// A source code of one to four bytes, as a number.
bool HexCode(const std::vector<uint8_t>& digits, uint32_t* code) {
  if (digits.empty() || digits.size() > 8) return false;
  uint32_t v = 0;
  for (uint8_t d : digits) v = v << 4 | d;
  *code = v;
  return true;
}

// A destination: four digits per unit, at most 512 units, 0xFFFC-0xFFFF
// left out.
bool HexText(const std::vector<uint8_t>& digits, std::u16string& text) {
  text.clear();
  const size_t units = digits.size() / 4;
  if (units == 0 || units > 512) return false;
  for (size_t i = 0; i < units; ++i) {
    uint32_t v = 0;
    for (size_t j = 0; j < 4; ++j) v = v << 4 | digits[4 * i + j];
    if (v < 0xFFFC) text.push_back(static_cast<char16_t>(v));
  }
  return true;
}

const std::shared_ptr<const CodeMap>& NoCodeMap() {
  static const std::shared_ptr<const CodeMap> none = std::make_shared<const CodeMap>();
  return none;
}

const std::shared_ptr<const CMapCodes>& NoCMapCodes() {
  static const std::shared_ptr<const CMapCodes> none = std::make_shared<const CMapCodes>();
  return none;
}

// The codes of an embedded CMap and of each it uses that lacks them, read
// from the root of its chain on, each over the one it uses.
EngineResult ReadChainCodes(ImportedCMap& head) {
  try {
    std::vector<ImportedCMap*> unread;  // head first
    for (ImportedCMap* c = &head; c != nullptr && c->codes == nullptr; c = c->useCMap ? c->useCMap->cmap : nullptr)
      unread.push_back(c);
    for (auto at = unread.rbegin(); at != unread.rend(); ++at) {
      ImportedCMap& cmap = **at;
      const CMapHolder* use = cmap.useCMap.get();
      const CMapCodes* used = use != nullptr && use->cmap != nullptr ? use->cmap->codes.get() : nullptr;
      const std::string none;
      const std::string& predefined = use != nullptr && use->cmap == nullptr ? use->cmapName : none;
      auto codes = std::make_shared<CMapCodes>();
      if (const EngineResult e = codes->ReadOver(used, predefined, {cmap.data.data(), cmap.data.size()}); e < 0)
        return e;
      cmap.codes = std::move(codes);
    }
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return 0;
}

}  // namespace

EngineResult CFont::ParseCMap(const uint8_t* data, size_t length, CodeMap& map) {
  if (data == nullptr || length == 0) return 0;
  CMapScanner s{data, data + length, {}};
  std::string word;
  std::u16string text;
  try {
    s.ForEachWord(word, [&]() {
      int t = 'w';
      if (word == "beginnotdefrange") {
        while ((t = s.Next(word)) != 0 && !(t == 'w' && word == "endnotdefrange")) {
        }
      } else if (word == "beginbfchar") {
        for (;;) {
          t = s.Next(word);
          if (t != '<') break;
          uint32_t code = 0;
          const bool ok = HexCode(s.digits, &code);
          if (s.Next(word) != '<') break;
          if (ok && HexText(s.digits, text)) map.Add(code, text);
        }
      } else if (word == "beginbfrange") {
        for (;;) {
          t = s.Next(word);
          if (t != '<') break;
          uint32_t low = 0, high = 0;
          const bool okLow = HexCode(s.digits, &low);
          if (s.Next(word) != '<') break;
          const bool ok = okLow && HexCode(s.digits, &high) && low <= high;
          t = s.Next(word);
          if (t == '<') {
            // A destination without a unit (dropped, or under four digits)
            // leaves the range out, as a bad bfchar entry is.
            if (!ok || !HexText(s.digits, text) || text.empty()) continue;
            map.AddRange(low, high, text);
          } else if (t == '[') {
            uint64_t c = low;
            while ((t = s.Next(word)) == '<') {
              if (ok && c <= high && HexText(s.digits, text)) map.Add(static_cast<uint32_t>(c), text);
              ++c;
            }
            if (t == 0) break;
          } else {
            break;
          }
        }
      }
      // begincidchar and begincidrange map codes to CIDs, not to text: their
      // entries are passed over with the other tokens.
      return t;
    });
    map.Sort();
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return 0;
}

EngineResult CFont::ReadToUnicode(ImportedToUnicode& toUnicode) {
  if (toUnicode.map != nullptr) return 0;
  std::shared_ptr<CodeMap> map;
  try {
    map = std::make_shared<CodeMap>();
    // A map that cannot be read is lost alone: codes, widths and the font stay.
    if (ParseCMap(toUnicode.data.data(), toUnicode.data.size(), *map) < 0) map->Clear();
    // A map that gives one text to most of its codes says nothing of the
    // characters. Whole texts count: ligatures (ff, fi, fl) and letters
    // beyond U+FFFF of one block share their first unit.
    if (map->GetCount() >= 4 && map->OneTextServesMost()) map->Clear();
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  toUnicode.map = std::move(map);
  return 0;
}

EngineResult CFont::ParseImportedType1(const FontFileImport& file, CType1Parser& parser) {
  FontMetrics metrics;
  std::vector<uint8_t> program(file.data);
  const bool lengthsFit = file.length1 > 0 && file.length2 > 0 && file.length3 >= 0 &&
                          static_cast<uint64_t>(file.length1) + file.length2 + file.length3 <= file.data.size();
  if (const EngineResult r = parser.AdoptProgram(std::move(program)); r < 0) return r;
  if (const EngineResult r = lengthsFit ? parser.LoadFromBuffer(file.length1, file.length2, file.length3) : parser.Load();
      r < 0)
    return r;
  return parser.ParseFontDict(&metrics);
}

EngineResult CFont::ChooseCodePage(uint16_t table[256]) {
  const ImportedFontRecord& r = *imported_;
  const ImportedEncoding* encoding = r.encoding;
  const FontFileImport* file = r.descriptor != nullptr ? r.descriptor->fontFile.get() : nullptr;
  const int32_t stdIndex = r.GetStdFontIndex();
  // The program's own encoding, code by code (null names: none).
  std::vector<std::string> own;
  if (file != nullptr && file->fileKey == 0 && !file->data.empty()) {
    CType1Parser parser;
    if (ParseImportedType1(*file, parser) >= 0 && parser.GetEncodingKind() == -1) {
      own.resize(256);
      for (int32_t c = 0; c < 256; ++c) own[c] = parser.GetEncodingName(c);
    }
  } else if (file != nullptr && file->fileKey == 2 && file->subtype == 0 && !file->data.empty()) {
    CStream stream(0);
    std::vector<uint8_t> copy(file->data);
    stream.SetBuffer(copy.data(), static_cast<uint32_t>(copy.size()));
    CCFFParser parser(stream, 0);
    try {
      parser.Parse();
      if (parser.HasOwnEncoding()) {
        own.resize(256);
        for (int32_t c = 0; c < 256; ++c) {
          const uint16_t glyph = parser.GlyphOfCode(static_cast<uint32_t>(c));
          const char* name = glyph != 0 ? parser.GlyphName(glyph) : nullptr;
          if (name != nullptr) own[c] = name;
        }
      }
    } catch (...) {
      own.clear();  // an unreadable program: the base encoding serves
    }
  }
  const bool symbolic = stdIndex > 11 || (r.descriptor != nullptr && (r.descriptor->flags & 4) != 0);
  if (!own.empty() && (encoding == nullptr || symbolic || encoding->baseEncoding == 3)) {
    for (int32_t c = 0; c < 256; ++c)
      table[c] = own[c].empty() || own[c] == ".notdef" ? static_cast<uint16_t>(symbolic ? 0xF000 + c : c)
                                                       : NameValue(own[c], static_cast<uint32_t>(c));
  } else if (stdIndex > 11 || (own.empty() && symbolic && encoding == nullptr)) {
    LoadCodePageTable(22, table);
    // Symbol and ZapfDingbats without a program stand for the characters
    // of their built-in encodings.
    uint16_t standard[256];
    if (file == nullptr && LoadSymbolEncodingTable(stdIndex, standard))
      for (int32_t c = 0; c < 256; ++c)
        if (standard[c] != 0) table[c] = standard[c];
  } else if (encoding != nullptr) {
    if (encoding->baseEncoding == 2) return kErrBadEncoding;
    BaseTable(encoding->baseEncoding, table);
  } else {
    BaseTable(3, table);
  }
  return 0;
}

EngineResult CFont::LoadEncodingTables() {
  if (tables_ != nullptr || imported_ == nullptr) return 0;
  ImportedFontRecord& r = *imported_;
  auto tables = std::unique_ptr<ImportedTables>(new (std::nothrow) ImportedTables);
  if (tables == nullptr) return kOutOfMemory;
  if (r.fontType == 2) {
    if (r.descendant != nullptr)
      if (const EngineResult e = r.descendant->BuildWidths(); e < 0) return e;
    // The CMap and those it uses (the importer bounds the chain), each read
    // once over the one it uses, for all the fonts and CMaps naming it.
    ImportedCMap* shared = r.encodingPart != nullptr ? r.encodingPart->cmap : nullptr;
    if (shared != nullptr) {
      if (const EngineResult e = ReadChainCodes(*shared); e < 0) return e;
      tables->cmapCodes = shared->codes;
    } else {
      std::shared_ptr<CMapCodes> codes(new (std::nothrow) CMapCodes);
      if (codes == nullptr) return kOutOfMemory;
      const std::string none;
      const std::string& predefined = r.encodingPart != nullptr ? r.encodingPart->cmapName : none;
      if (const EngineResult e = codes->Read(predefined, {}); e < 0) return e;
      tables->cmapCodes = std::move(codes);
    }
  } else {
    // Codes to Unicode.
    const FontFileImport* file = r.descriptor != nullptr ? r.descriptor->fontFile.get() : nullptr;
    const bool type1Program = file != nullptr && (file->fileKey == 0 || (file->fileKey == 2 && file->subtype == 0));
    if (type1Program || r.GetStdFontIndex() > 11) {
      if (const EngineResult e = ChooseCodePage(tables->codes); e < 0) return e;
    } else if (r.encoding != nullptr) {
      if (r.encoding->baseEncoding == 2) return kErrBadEncoding;
      BaseTable(r.encoding->baseEncoding, tables->codes);
    } else {
      BaseTable(0, tables->codes);
    }
    if (r.encoding != nullptr) ApplyDifferences(*r.encoding, tables->codes, r.lastChar < 0 ? 255 : r.lastChar, &tables->spaceCode);
    for (int32_t c = 0; c < 256 && tables->spaceCode == 32; ++c)
      if (tables->codes[c] == 0x20 && tables->codes[32] != 0x20) tables->spaceCode = static_cast<uint8_t>(c);

    // Widths, in thousandths of an em.
    double factor = 1;
    if (r.fontType == 4 && r.type3 != nullptr) {
      // Glyph space to text space: the length of the unit diagonal under the
      // font matrix.
      const double* m = r.type3->fontMatrix;
      const double k = 1 / std::sqrt(2.0);
      factor = 1000 * std::hypot(k * m[0] + k * m[2], k * m[1] + k * m[3]);
      if (!std::isfinite(factor)) factor = 1;
    }
    const int32_t stdIndex = r.GetStdFontIndex();
    if (r.hasWidths) {
      const float missing = r.descriptor != nullptr ? r.descriptor->missingWidth : 0;
      for (float& w : tables->widths) w = static_cast<float>(missing * factor);
      for (size_t i = 0; i < r.widths.size() && r.firstChar + i < 256; ++i)
        tables->widths[r.firstChar + i] = static_cast<float>(r.widths[i] * factor);
    } else if (stdIndex >= 0 && !r.embedded) {
      // The standard font's own widths, by the Unicode value of each code
      // (Symbol and ZapfDingbats by code).
      CFont standard;
      if (const EngineResult e = standard.InitStandardFont(0, stdIndex, 0, stdIndex > 11 ? 22 : 2, nullptr); e < 0)
        return e;
      standard.SetSize(1000);
      for (int32_t c = 0; c < 256; ++c) {
        if (stdIndex > 11) {
          // The width of the glyph the code shows: differences may name
          // one of another code.
          const int32_t shown = StandardSymbolCode(stdIndex, tables->codes[c]);
          const uint8_t code = static_cast<uint8_t>(shown >= 0 ? shown : c);
          tables->widths[c] = static_cast<float>(standard.GetTextWidthA(&code, 1, 0, 0, 100));
        } else {
          const char16_t u = static_cast<char16_t>(tables->codes[c]);
          tables->widths[c] = u != 0 ? static_cast<float>(standard.GetTextWidthW(&u, 1, 0, 0, 100)) : 0;
        }
      }
    } else {
      return kErrBadFontDict;
    }
  }
  if (r.hasToUnicode && r.toUnicode != nullptr) {
    if (const EngineResult e = ReadToUnicode(*r.toUnicode); e < 0) return e;
    tables->map = r.toUnicode->map;
  }
  if (tables->map == nullptr) tables->map = NoCodeMap();
  if (tables->cmapCodes == nullptr) tables->cmapCodes = NoCMapCodes();
  tables_ = std::move(tables);
  return 0;
}

bool CFont::WritesVertically() const noexcept {
  return imported_ != nullptr && imported_->fontType == 2 && imported_->encodingPart != nullptr &&
         imported_->encodingPart->IsVertical();
}

double CFont::GetVerticalAdvance(const uint8_t* text, int32_t length, float charSpacing) {
  if (text == nullptr || length <= 0 || !WritesVertically()) return 0;
  if (LoadEncodingTables() < 0 || tables_ == nullptr || imported_->descendant == nullptr) return 0;
  const CIDFontImport& cid = *imported_->descendant;
  double sum = 0;
  const int32_t n =
      tables_->cmapCodes->ForEachCode(text, length, [&](uint32_t, uint32_t c) { sum += cid.VerticalAdvance(c); });
  return n * static_cast<double>(charSpacing) + sum * scale_;
}

int32_t CFont::ImportedCodePage() const noexcept {
  // Symbol and ZapfDingbats keep their codes under any code page the
  // caller set them with: the program is read by code.
  if (imported_ == nullptr) return standardIndex_ > 11 ? 22 : codePage_;
  const ImportedFontRecord& r = *imported_;
  if (r.GetStdFontIndex() > 11 || (r.descriptor != nullptr && (r.descriptor->flags & kDescSymbolic) != 0)) return 22;
  if (r.encoding != nullptr && r.encoding->baseEncoding == 1) return 62;
  return 2;
}

int32_t CFont::ImportedStyle() const noexcept {
  if (imported_ == nullptr) return style_;
  const ImportedFontRecord& r = *imported_;
  const uint32_t flags = r.descriptor != nullptr ? r.descriptor->flags : r.flags;
  int32_t style = 0;
  if ((flags & kDescItalic) != 0 || r.italicAngle != 0) style |= 1;
  if ((flags & kDescForceBold) != 0 || r.baseFont.find("Bold") != std::string::npos) style |= 2;
  return style;
}

EngineResult CFont::TakeProgram(const std::function<EngineResult(CFont&)>& load, bool ownProgram,
                                bool keepStandardWidths) {
  if (imported_ == nullptr) {
    if (!IsStandardFont()) return load(*this);
    // A standard font of the engine: the codes its text used stay, each now
    // showing the new program's glyph; widths a file gave it stay too.
    const int32_t index = standardIndex_;
    float widths[256];
    const bool keepWidths = ownWidths_ || keepStandardWidths;
    for (uint32_t c = 0; c < 256 && keepWidths; ++c) {
      const GlyphRecord* r = glyphMap_->FindByCode(static_cast<uint16_t>(c));
      widths[c] = static_cast<float>(r != nullptr ? r->width : glyphMap_->GetGlyphWidth(c));
    }
    ClearStandardFont();
    if (const EngineResult r = load(*this); r < 0) return r;
    uint16_t keys[256];
    if (!StandardSymbolKeys(index, keys)) {
      UseFullCharset(32, 255, keepWidths ? widths : nullptr, nullptr);
      NoteCodesWithoutGlyph();
      return 0;
    }
    UseFullCharset(32, 255, keepWidths ? widths : nullptr, keys);
    try {
      KeepStandardSymbolCodes(index);
    } catch (const std::bad_alloc&) {
      return kOutOfMemory;
    }
    return 0;
  }
  // The codes' text and widths as the file gave them; a font whose widths
  // cannot be read takes the program's.
  if (LoadEncodingTables() < 0) tables_.reset();
  std::unique_ptr<ImportedTables> tables = std::move(tables_);
  ImportedFontRecord* record = imported_;
  imported_ = nullptr;  // loaded as a font of the engine
  const EngineResult r = load(*this);
  if (r < 0) {
    imported_ = record;
    return r;
  }
  standardIndex_ = -1;
  try {
    AdoptImportedMetrics(*record, tables.get(), !ownProgram, ownProgram);
    if (tables != nullptr) KeepFileText(*tables);
    if (!ownProgram) NoteCodesWithoutGlyph();
  } catch (const CDrvException& e) {
    return e.Code();
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  // Codes the file's differences gave other characters keep them: a
  // TrueType program is then read by code, through a (3,0) cmap, with the
  // characters in its ToUnicode map.
  if (record->encoding != nullptr && record->encoding->HasDifferences() && fontType_ == 1 && type1_ == nullptr)
    ReadByCode();
  // A Type 1 program names the glyphs of those codes in an encoding of its
  // own: its standard encoding would not give them.
  if (record->encoding != nullptr && record->encoding->HasDifferences() && type1_ != nullptr)
    flags_ |= kFontOwnEncoding;
  return 0;
}

bool CFont::StandardSymbolKeys(int32_t stdIndex, uint16_t keys[256]) const {
  if (!LoadSymbolEncodingTable(stdIndex, keys)) return false;
  if (ReadsByCode()) OwnProgramKeys(keys);
  return true;
}

bool CFont::ReadsByCode() const noexcept {
  return metrics_.Symbolic || macCmap_ || glyphKind_ == kGlyphKindCmap0;
}

void CFont::KeepStandardSymbolCodes(int32_t stdIndex) {
  uint16_t standard[256];
  if (!LoadSymbolEncodingTable(stdIndex, standard)) return;
  auto text = std::make_unique<std::array<std::u16string, 256>>();
  lostCodes_.reset();
  for (uint32_t c = 0; c < 256; ++c) {
    if (standard[c] == 0) continue;
    (*text)[c].assign(1, static_cast<char16_t>(standard[c]));
    const GlyphRecord* record = glyphMap_ != nullptr ? glyphMap_->FindByCode(static_cast<uint16_t>(c)) : nullptr;
    if (c >= 32 && (record == nullptr || record->glyph == 0)) lostCodes_.set(c);
  }
  fileText_ = std::move(text);
}

void CFont::NoteCodesWithoutGlyph() noexcept {
  lostCodes_.reset();
  if (glyphMap_ == nullptr || IsMultiByte()) return;
  for (uint32_t c = 0; c < 256; ++c)
    if (const GlyphRecord* r = glyphMap_->FindByCode(static_cast<uint16_t>(c)); r != nullptr && LacksGlyph(*r))
      lostCodes_.set(c);
}

void CFont::ReadByCode() noexcept {
  if (cmapEncoding_ == 0 && cmapPlatform_ == 3) return;
  cmapEncoding_ = 0;
  cmapPlatform_ = 3;
  ComputeDescriptorFlags();
}

double CFont::FileSpaceWidth(const ImportedTables& tables) {
  for (uint32_t c = 0; c < 256; ++c)
    if (FileText(*tables.map, tables.codes, c) == u" ") return std::max(tables.widths[c], 0.0f);
  return 0;
}

void CFont::KeepFileText(const ImportedTables& tables) {
  auto text = std::make_unique<std::array<std::u16string, 256>>();
  bool known = false;
  for (uint32_t c = 0; c < 256; ++c) {
    (*text)[c] = FileText(*tables.map, tables.codes, c);
    known = known || !(*text)[c].empty();
  }
  if (!known || glyphMap_ == nullptr || IsMultiByte()) return;
  // A font read through the encoding the writer names must give each code
  // the same glyph and text that way; otherwise it is read by code.
  uint16_t native[256];
  bool byCode = cmapEncoding_ == 0 || !LoadCodePageTable(nativeCodePage_, native);
  CGlyphMap& map = *glyphMap_;
  for (int32_t i = 0; i < map.GetRecordCount() && !byCode; ++i) {
    const GlyphRecord& r = map.Record(i);
    if (r.code > 255) continue;
    const std::u16string& t = (*text)[r.code];
    byCode = r.unicode != native[r.code] || (!t.empty() && (t.size() != 1 || t[0] != native[r.code]));
  }
  // An encoding would give a code named .notdef its character back.
  byCode = byCode || notdefCodes_.any();
  if (byCode && fontType_ == 1 && type1_ == nullptr) ReadByCode();
  fileText_ = std::move(text);
}

EngineResult CFont::ApplyImportedMetrics(CFont& source) {
  if (source.imported_ == nullptr || glyphMap_ == nullptr || IsMultiByte()) return kErrBadFontDict;
  // A font without widths of its own is shown with this font's.
  if (source.LoadEncodingTables() < 0) source.tables_.reset();
  try {
    AdoptImportedMetrics(*source.imported_, source.tables_.get(), false);
  } catch (const CDrvException& e) {
    return e.Code();
  }
  return 0;
}

void CFont::ClearStandardFont() noexcept {
  metrics_ = FontMetrics();
  glyphMap_.reset();
  standardIndex_ = -1;
  fontType_ = 1;
  textMode_ = 0;
  flags_ &= kFontFormFont;
  ownWidths_ = false;
}

void CFont::AdoptImportedMetrics(const ImportedFontRecord& r, const ImportedTables* tables, bool byText,
                                 bool ownProgram) {
  FontMetrics& m = metrics_;
  if (const ImportedFontDescriptor* d = r.descriptor) {
    const auto clamp16 = [](double v) { return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0)); };
    if (d->ascent > 0) m.Ascent = clamp16(d->ascent);
    if (d->capHeight > 0) m.CapHeight = clamp16(d->capHeight);
    if (d->stemV > 0) m.StemV = clamp16(d->stemV);
    if (d->descent < 0) m.Descent = clamp16(d->descent);
    if (d->fontBBox[3] - d->fontBBox[1] > 0)
      for (int32_t i = 0; i < 4; ++i) m.FontBBox[i] = clamp16(d->fontBBox[i]);
  }
  // Every code the file's content may show enters the font, so the subset
  // holds its glyph and /Widths the file's width: those of its /Widths, else
  // 32 on and every code its differences name.
  int32_t first = 32, last = 255;
  if (r.hasWidths && r.lastChar >= r.firstChar) {
    first = std::clamp(r.firstChar, 0, 255);
    last = std::clamp(r.lastChar, 0, 255);
  } else if (r.encoding != nullptr) {
    for (const ImportedEncoding::Differences& d : r.encoding->differences)
      if (!d.names.empty()) first = std::min<int32_t>(first, d.first);
  }
  // Codes the differences name .notdef stay without glyph and text.
  notdefCodes_.reset();
  if (r.encoding != nullptr)
    for (const ImportedEncoding::Differences& d : r.encoding->differences)
      for (size_t i = 0; i < d.names.size() && d.first + i < 256; ++i)
        if (d.names[i] == ".notdef") notdefCodes_.set(d.first + i);
  showsFileCodes_ = true;
  fileSpaceWidth_ = tables != nullptr ? FileSpaceWidth(*tables) : 0;
  if (fileSpaceWidth_ == 0) fileSpaceWidth_ = (r.flags & 1) != 0 ? 600 : 250;  // fixed pitch or not
  if (tables == nullptr) {
    UseFullCharset(first, last, nullptr, nullptr);
    DropNotdefCodes(nullptr);
    return;
  }
  // Another program finds each glyph by the character the file's text
  // names, where that is one.
  uint16_t keys[256];
  std::copy(tables->codes, tables->codes + 256, keys);
  if (byText)
    for (uint32_t c = 0; c < 256; ++c)
      if (const std::u16string t = FileText(*tables->map, tables->codes, c); t.size() == 1) keys[c] = t[0];
  if (ownProgram) OwnProgramKeys(keys);
  // Symbol and ZapfDingbats given a program read by code (a symbol cmap, a
  // Type 1 program's own encoding) find each character at its code in
  // their built-in encoding.
  if (const int32_t index = r.GetStdFontIndex(); byText && index > 11 && ReadsByCode()) {
    uint16_t byCode[256];
    for (uint32_t c = 0; c < 256; ++c) byCode[c] = static_cast<uint16_t>(0xF000 | c);
    OwnProgramKeys(byCode);
    for (uint32_t c = 0; c < 256; ++c) {
      const int32_t code = (keys[c] & 0xFF00) == 0xF000 ? keys[c] & 0xFF : StandardSymbolCode(index, keys[c]);
      if (code >= 0) keys[c] = byCode[code];
    }
  }
  for (uint32_t c = 0; c < 256; ++c)
    if (notdefCodes_[c]) keys[c] = 0;
  UseFullCharset(first, last, tables->widths, keys);
  DropNotdefCodes(tables->widths);
}

void CFont::DropNotdefCodes(const float* widths) {
  if (glyphMap_ == nullptr || notdefCodes_.none()) return;
  for (uint32_t c = 0; c < 256; ++c) {
    if (!notdefCodes_[c]) continue;
    glyphMap_->RemoveCode(static_cast<uint16_t>(c));
    codeToUnicode_[c] = 0;
    // The program's .notdef may draw a box: the code shows the empty space
    // glyph at the file's width, and no character.
    const double width = widths != nullptr ? std::clamp<double>(widths[c], 0, 65535) : 0;
    if (spaceGlyph_ != 0) glyphMap_->AddRecord(0, spaceGlyph_, static_cast<uint16_t>(width), static_cast<uint16_t>(c));
  }
  // A Type 1 program names them in an encoding of its own.
  if (type1_ != nullptr) flags_ |= kFontOwnEncoding;
}

void CFont::OwnProgramKeys(uint16_t keys[256]) const {
  if (glyphMap_ == nullptr) return;
  if (metrics_.Symbolic) {
    // A (3,0) subtable maps the code in the page U+F000 (some programs the
    // code itself, or the pages U+F100 and U+F200), whatever the text.
    for (uint32_t c = 0; c < 256; ++c) {
      keys[c] = static_cast<uint16_t>(0xF000 | c);
      for (const uint32_t page : {0xF000u, 0u, 0xF100u, 0xF200u})
        if (glyphMap_->LookupGlyph(page | c) != 0) {
          keys[c] = static_cast<uint16_t>(page | c);
          break;
        }
    }
  } else if (glyphKind_ == kGlyphKindCmap0) {
    // A format 0 subtable maps the code: the glyph map reads it by the Mac
    // OS Roman character of the code.
    uint16_t mac[256];
    if (!LoadCodePageTable(62, mac)) return;
    for (uint32_t c = 0; c < 256; ++c) keys[c] = c < 128 ? static_cast<uint16_t>(c) : mac[c];
  } else if (macCmap_) {
    // Another format of a (1,0) subtable is read by the code itself.
    for (uint32_t c = 0; c < 256; ++c) keys[c] = static_cast<uint16_t>(c);
  }
}

void CFont::UseFullCharset(int32_t first, int32_t last, const float* widths, const uint16_t* codes) {
  if (glyphMap_ == nullptr || IsMultiByte()) return;
  first = std::clamp(first, 0, 255);
  last = std::clamp(last, first, 255);
  CGlyphMap& map = *glyphMap_;
  for (int32_t c = first; c <= last; ++c) {
    const uint32_t unicode = codes != nullptr ? codes[c] : codeToUnicode_[c];
    if (unicode == 0) continue;
    GlyphRecord* existing = map.FindByCode(static_cast<uint16_t>(c));
    // A code the given table gives another character shows that one; one
    // that keeps its character takes the file's width (the face's own space
    // on code 32 too).
    const bool sameCharacter = existing != nullptr && (codes == nullptr || existing->unicode == unicode);
    if (sameCharacter && widths == nullptr) continue;
    const uint16_t glyph = sameCharacter ? existing->glyph : map.LookupGlyph(unicode);
    const double width = widths != nullptr ? widths[c] : map.GetGlyphWidth(glyph);
    const uint16_t advance = static_cast<uint16_t>(std::clamp(width, 0.0, 65535.0));
    if (c == 32 && unicode == (metrics_.Symbolic ? 0xF020u : 0x20u)) spaceWidth_ = advance;
    // Readers measure a standard font by its built-in widths unless it
    // gives its own.
    if (widths != nullptr && IsStandardFont() && std::fabs(width - map.GetGlyphWidth(glyph)) >= 1) ownWidths_ = true;
    if (existing != nullptr) {
      existing->unicode = unicode;
      existing->glyph = glyph;
      existing->width = advance;
    } else {
      map.AddRecord(unicode, glyph, advance, static_cast<uint16_t>(c));
    }
    codeToUnicode_[c] = static_cast<uint16_t>(unicode);
  }
  metrics_.FirstChar = static_cast<uint16_t>(first);
  metrics_.LastChar = static_cast<uint16_t>(last);
}

EngineResult CFont::AdoptFileWidths(CFont& source) {
  const ImportedFontRecord* r = source.imported_;
  if (r == nullptr || !r->hasWidths || r->lastChar < r->firstChar || glyphMap_ == nullptr || IsMultiByte()) return 0;
  if (const EngineResult e = source.LoadEncodingTables(); e < 0) return e == kOutOfMemory ? e : 0;
  try {
    UseFullCharset(r->firstChar, r->lastChar, source.tables_->widths, nullptr);
  } catch (const CDrvException& e) {
    return e.Code();
  }
  return 0;
}

bool CFont::MeasuresAsFile(CFont& source) {
  const ImportedFontRecord* r = source.imported_;
  if (r == nullptr || !r->hasWidths || glyphMap_ == nullptr || IsMultiByte()) return true;
  if (source.LoadEncodingTables() < 0 || source.tables_ == nullptr) return true;
  const ImportedTables& t = *source.tables_;
  for (int32_t c = std::max(r->firstChar, 0); c <= std::min(r->lastChar, 255); ++c) {
    if (t.codes[c] == 0) continue;
    const GlyphRecord* record = glyphMap_->FindByCode(static_cast<uint16_t>(c));
    const double width =
        record != nullptr ? record->width : glyphMap_->GetGlyphWidth(glyphMap_->LookupGlyph(codeToUnicode_[c]));
    if (std::fabs(width - t.widths[c]) >= 1) return false;
  }
  return true;
}

}  // namespace ZADADU
