// CFont: the font object of a document. It supplies the bytes of the text
// encoders (string delimiters, codes, glyph ids and their records), writes
// glyph runs with TJ position adjustments, and measures and translates text.
// It is a page resource ("/FT..." names) and what the content writer needs
// of a font.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fonts/font_base.h"
#include "fonts/imported_font.h"
#include "fonts/type1_parser.h"
#include "kestrova.h"
#include "output/content_writer.h"
#include "output/resource.h"

namespace ZADADU {

class CStdFontHandler;
class CSecurityHandler;
class CImportedProgram;

// Font descriptor flags.
enum : uint32_t {
  kDescFixedPitch = 1u << 0,
  kDescSerif = 1u << 1,
  kDescSymbolic = 1u << 2,
  kDescScript = 1u << 3,
  kDescNonsymbolic = 1u << 5,
  kDescItalic = 1u << 6,
  kDescForceBold = 1u << 18,
};

class CFont : public CFontBase, public CResource, public CContentFont {
 public:
  // A font of a document: its resource name and subset tag come from names,
  // the document's, which outlives it.
  explicit CFont(ResourceNameSource& names) noexcept;
  // A font outside any document (a probe, a measure): it names itself
  // (names_ is bound once ownNames_ is built, never before the object).
  CFont() noexcept : CResource(kResFont), names_(ownNames_) { header.flags &= ~kObjInUse; }
  ~CFont() override = default;

  // One of the 14 base fonts, index 0-13 (see CStdFontHandler), from the
  // built-in metrics: 0 or a negative code.
  EngineResult InitStandardFont(int32_t loadMode, int32_t index, int32_t style, int32_t codePage,
                                CStdFontHandler* stdFonts);

  // A Type 1 program from a file record or from the program bytes held:
  // 0 or a negative code.
  EngineResult LoadType1File(int32_t loadMode, const FontRecord* record, int32_t style, bool embed,
                             int32_t codePage) override;
  bool IsType1Program() const noexcept { return type1_ != nullptr; }
  CType1Parser* GetType1Parser() noexcept { return type1_.get(); }

  // Descriptor flags of fonts with a program, and of standard-14 and Type 1
  // fonts.
  void ComputeDescriptorFlags() noexcept;
  void ComputeStdDescriptorFlags() noexcept;
  // Six letters (no V) and "+", for the names of embedded subsets; new in
  // the document. Throws CDrvException when out of memory.
  void MakeSubsetTag();
  const std::string& GetSubsetTag() const noexcept { return subsetTag_; }
  void ClearSubsetTag() noexcept { subsetTag_.clear(); }

  // What pdfGetFontEx and fntGetFont hand out; 0.
  EngineResult GetFontInfo(::TPDFFontInfo* info) const;

  // Sets the resource name ('/' included); 0 or kOutOfMemory.
  EngineResult SetResourceName(const char* name, uint32_t length);
  // A name marked fixed is never made unique on a page.
  bool IsNameFixed() const noexcept { return nameFixed_; }
  void SetNameFixed(bool fixed) noexcept { nameFixed_ = fixed; }

  // ---- Objects of the written file ----
  // Numbers the font dictionary and, for fonts with a program, the
  // descriptor, the descendant font, ToUnicode and CIDSet of Type0 fonts,
  // the ToUnicode of the simple fonts that have one and the font file.
  int32_t AssignNumbers(CPDF& document, int32_t next, bool mark, bool assign) override;
  int32_t GetDescriptorNumber() const noexcept { return descriptorNumber_; }
  int32_t GetDescendantNumber() const noexcept { return descendantNumber_; }
  int32_t GetToUnicodeNumber() const noexcept { return toUnicodeNumber_; }
  int32_t GetCIDSetNumber() const noexcept { return cidSetNumber_; }
  int32_t GetFontFileNumber() const noexcept { return fontFileNumber_; }
  int32_t GetEncodingNumber() const noexcept { return encodingNumber_; }
  // Bodies after "N 0 obj" and "<<", up to "endobj"; 0 or a negative code.
  EngineResult WriteFontObject(CStream& out);
  EngineResult WriteFontDescriptor(CStream& out, CSecurityHandler& security);
  // The encoding object of a Type 1 program that needs its own.
  EngineResult WriteEncodingDifferences(CStream& out);
  EngineResult WriteCIDFont(CStream& out, CSecurityHandler& security);
  // Simple TrueType fonts of a code page other than WinAnsi and MacRoman
  // carry a ToUnicode map too: their symbol cmap tells readers nothing of
  // the characters.
  bool HasCodeToUnicode() const noexcept;
  // The contents of the ToUnicode stream (Type0 fonts and the fonts above)
  // and of the CIDSet stream of a Type0 font.
  EngineResult BuildToUnicode(CStream& cmap);
  EngineResult BuildCIDSet(CStream& set);
  // The program to embed and the entries before its stream's filter and
  // length; the caller writes the stream.
  EngineResult WriteFontFileEntries(CStream& out);
  const std::string& SubsetTagForProgram() const override { return subsetTag_; }

  // What the content writer needs.
  const char* GetResourceName() const override { return CResource::GetResourceName(); }
  CResource* GetFontResource() override { return this; }
  void MarkUsed() override { header.flags |= kObjInUse; }
  double GetSize() const override { return CFontBase::GetSize(); }
  int32_t GetStyle() const override { return CFontBase::GetStyle(); }
  int32_t GetWeight() const override { return CFontBase::GetWeight(); }
  double GetUnderlinePosition() const override { return CFontBase::GetUnderlinePosition(); }
  double GetUnderlineThickness() const override { return CFontBase::GetUnderlineThickness(); }
  double GetStrikeoutPosition() const override { return CFontBase::GetStrikeoutPosition(); }
  double GetStrikeoutSize() const override { return CFontBase::GetStrikeoutSize(); }

  // UTF-16 text (or glyph ids when `glyphIds`) as "(...)" with position
  // adjustments towards the wanted advances (text-space units, may be null),
  // into an open TJ array. Returns the count, 0 when nothing was written
  // (the caller cuts the stream back), or kErrCodePageMode when the text
  // mode does not fit.
  int32_t WriteGlyphRun(const uint16_t* text, const double* advances, int32_t count,
                        bool glyphIds, CStream& out, double hScaling);

  // Measures (text-space units).
  double GetTextWidth(const uint8_t* text, int32_t length, float charSpacing, float wordSpacing,
                      float hScaling);
  double GetSpaceWidth(double size);
  // The width of a string the content shows: every code counts, those
  // below 0x20 too (the caller's text rule of GetTextWidth does not apply
  // to codes a file or the engine wrote).
  double GetShownWidth(const uint8_t* text, int32_t length, float charSpacing, float wordSpacing,
                       float hScaling);
  // An imported Type 0 font whose CMap writes top to bottom.
  bool WritesVertically() const noexcept;
  // Such a font's advance down the line (negative: downward) from its
  // vertical metrics, charSpacing added per code.
  double GetVerticalAdvance(const uint8_t* text, int32_t length, float charSpacing);
  double GetRunWidth(const uint16_t* text, int32_t count, bool glyphIds, double hScaling);
  double GetGlyphRunWidth(const uint16_t* glyphs, int32_t count, double hScaling);
  // Shown string bytes back to UTF-16 (appended to out). Returns 1, or
  // kOutOfMemory.
  int32_t TranslateToUnicode(const uint8_t* bytes, int32_t length, double* width,
                             std::u16string* out, int32_t* usedCodeMap, float charSpacing,
                             float wordSpacing, float hScaling);

  // The codes of a string the content shows, entered into the glyph map
  // while the font collects codes; kMissingGlyph (309) for a code without
  // a glyph. An imported font checks them against its embedded program:
  // 309 for a code without a glyph, kErrInconsistentWidths (362) for a
  // width the program does not draw; a CID font marks the CIDs in its
  // CIDSet bits. 0 or a code.
  EngineResult AddUsedCodes(const uint8_t* bytes, int32_t length);
  // Set once content shows visible text in the font.
  void MarkUsedForVisibleText() noexcept { visibleText_ = true; }
  bool UsedForVisibleText() const noexcept { return visibleText_; }

  // The /Flags value of the font descriptor.
  uint32_t GetDescriptorFlags() const noexcept { return descriptorFlags_; }
  void SetDescriptorFlags(uint32_t flags) noexcept { descriptorFlags_ = flags; }
  int32_t GetStandardIndex() const noexcept { return standardIndex_; }

  // A font of an import file: written as the file had it (record owned
  // by the document); null for the fonts the engine makes.
  ImportedFontRecord* GetImported() const noexcept { return imported_; }
  void SetImported(ImportedFontRecord* record) noexcept {
    imported_ = record;
    if (record != nullptr) flags_ |= kFontImported;
  }
  // The type callers are told: the file's for an imported font (0 MMType1,
  // 1 TrueType, 2 Type0, 3 Type1, 4 Type3), else the engine's own.
  int32_t GetReportedType() const noexcept { return imported_ != nullptr ? imported_->fontType : GetFontType(); }
  // Whether shown strings hold codes of more than one byte: a multi-byte
  // font of the engine or a file's Type 0 font.
  bool ShowsMultiByteCodes() const noexcept {
    return IsMultiByte() || IsDoubleByteCmap() || (imported_ != nullptr && imported_->fontType == 2);
  }
  bool IsFormFont() const noexcept { return flags_ & kFontFormFont; }
  void SetFormFont(bool on) noexcept { flags_ = on ? flags_ | kFontFormFont : flags_ & ~kFontFormFont; }

  // The code, width and space tables and the code map of an imported font,
  // which measuring and translating read; built once. 0 or a negative code
  // (a simple font that is no standard font and has no /Widths).
  EngineResult LoadEncodingTables();
  // The code table of a font with a Type 1 or CFF program: the program's
  // own encoding where it has one, else the base encoding; the differences
  // laid over. 0 or a negative code.
  EngineResult ChooseCodePage(uint16_t table[256]);
  // An imported font's embedded Type 1 program (a /FontFile) into parser,
  // its font dictionary read. 0 or a negative code.
  static EngineResult ParseImportedType1(const FontFileImport& file, CType1Parser& parser);
  // An imported Type 1 font's Type 1 or name-keyed CFF program parsed:
  // *charSet gets the /CharSet text naming each glyph but .notdef, and the
  // font's code and width tables are built. The font stays imported. 0 or
  // a negative code (a damaged program).
  EngineResult ConvertImportedType1(std::string* charSet);
  EngineResult ConvertImportedCFF(std::string* charSet);
  // Whether a value a file's font gives a code names a character: control
  // characters and the symbol area U+F000-U+F0FF tell nothing.
  static bool NamesCharacter(uint32_t unicode) noexcept {
    return unicode >= 0x20 && !(unicode >= 0x7F && unicode <= 0x9F) && !(unicode >= 0xF000 && unicode <= 0xF0FF);
  }
  // Whether a code's record would show the program's .notdef: glyph 0 for
  // a character, or a code in the symbol area, the program lacks. A
  // control character tells no glyph to look for (a code whose text the
  // file left out).
  static bool LacksGlyph(const GlyphRecord& r) noexcept {
    return r.glyph == 0 && (NamesCharacter(r.unicode) || (r.unicode & 0xFF00) == 0xF000);
  }
  // A ToUnicode or CMap stream into map (sorted); 0 or a negative code.
  static EngineResult ParseCMap(const uint8_t* data, size_t length, CodeMap& map);
  // The code map of a shared ToUnicode stream, read once (an unreadable map,
  // or one giving most codes one text, reads as none); 0 or kOutOfMemory.
  static EngineResult ReadToUnicode(ImportedToUnicode& toUnicode);
  // The code page and style of the system font an imported font, or a
  // font of the engine, is replaced by.
  int32_t ImportedCodePage() const noexcept;
  int32_t ImportedStyle() const noexcept;
  // Loads a program into the font (load gets the font itself); an imported
  // font keeps its identity, resource name and codes: each code it may show
  // (those its differences name too) enters with the file's width, its
  // ToUnicode map tells what the file's did (else its encoding), its
  // descriptor's metrics are taken over, and it becomes a font of the
  // engine. A program that does not load leaves the imported font as it
  // was. ownProgram: the program is the file's own, its glyphs found by the
  // codes as the file's encoding gives them; another program's glyphs are
  // found by the characters the file says the codes stand for.
  // keepStandardWidths: a standard font keeps its built-in widths, as
  // readers measured its text (else only widths a file gave it). 0 or a
  // code.
  EngineResult TakeProgram(const std::function<EngineResult(CFont&)>& load, bool ownProgram = false,
                           bool keepStandardWidths = false);
  // Codes the file's own embedded TrueType program draws a glyph for (a
  // subset holds the glyphs the file shows); none for other fonts.
  std::bitset<256> CodesTheFileDraws();
  // Codes the loaded program shows as glyph 0 (codes named .notdef aside).
  std::bitset<256> CodesWithoutGlyph() const;
  // A font of the engine standing in for the imported source font: takes
  // its descriptor's metrics, and every code the source may show enters
  // with the source's width. 0, or a negative code when the font cannot
  // show single-byte codes.
  EngineResult ApplyImportedMetrics(CFont& source);
  // Every code from first to last with a Unicode value (from tables, else
  // the font's own) and a glyph enters the glyph map, with the table's
  // width or the glyph's, so the subset holds each glyph content may show.
  void UseFullCharset(int32_t first, int32_t last, const float* widths, const uint16_t* codes);
  // A standard font standing in for the imported source font takes the
  // file's width of every code its /Widths give, each code keeping the
  // standard font's own character. 0 or a negative code.
  EngineResult AdoptFileWidths(CFont& source);
  // Whether the font measures every code of the source font's /Widths as
  // they do (within a unit); true for a source without them.
  bool MeasuresAsFile(CFont& source);
  // A standard font whose widths differ from its built-in ones: it writes
  // them (/Widths).
  bool HasOwnWidths() const noexcept { return ownWidths_; }
  // Embedding on or off; a TrueType font whose licence forbids embedding
  // stays unembedded and gives kErrNotEmbeddable. Standard fonts have no
  // program and are left alone.
  EngineResult SetEmbedded(bool on);
  // Embedding for a simple font of the engine before a conformance check:
  // codes shown afterwards are checked for glyphs. Nothing for imported
  // and multi-byte fonts. 0 or kErrNotEmbeddable.
  EngineResult EnableEmbedding();
  // An imported simple TrueType font made a font of the engine from its
  // own embedded program, so it is written anew: AssembleTrueTypeProgram
  // reduces the program's cmap to the subtable its encoding needs, and
  // LoadImportedTrueType (or LoadImportedProgram, for a font whose
  // /Differences name the glyphs) takes the program over with the file's
  // codes and widths. 0 or a negative code; a program that does not load
  // leaves the font imported.
  EngineResult AssembleTrueTypeProgram();
  EngineResult LoadImportedTrueType();
  // The same for a font whose differences name its glyphs: the written
  // font keeps the file's codes, keyed by code in a (3,0) cmap, its text in
  // its ToUnicode map.
  EngineResult LoadImportedProgram();
  // The widths of the codes entered made the program's: each glyph's
  // advance rewritten to the width of the first code showing it;
  // kErrInconsistentWidths when a code's width still differs (a glyph two
  // codes show at different widths, or no 16-bit advance reaches it).
  EngineResult ApplyImportedWidths();
  // The repair of an imported CID font before a conformance check, after
  // its CID widths are built. RebuildTrueTypeProgram matches a TrueType
  // program's hmtx to /W (list entries rewrite the advance, ranges within
  // 5 take the program's width); 1 when /W changed, else 0, or a negative
  // code. CreateCFFParser reads a CFF program once. RebuildToUnicode
  // writes the ToUnicode map of an Identity-H font anew (1 when it did).
  // PrepareCIDSet zeroes the CIDSet bits, sized by the CID widths or the
  // glyph count, for the codes the content check enters; when the font's
  // codes cannot be read into CIDs (ReadsCIDCodes) it leaves the file's
  // CIDSet as it is and gives 1.
  EngineResult RebuildTrueTypeProgram();
  EngineResult CreateCFFParser();
  EngineResult RebuildToUnicode();
  EngineResult PrepareCIDSet();
  // An imported Type 0 font whose shown codes can be read into CIDs: under
  // an Identity CMap, or an embedded one with code space ranges whose CIDs
  // are all known (not those of a predefined CMap it uses).
  bool ReadsCIDCodes();
  const CodeMap* GetImportedCodeMap() const noexcept { return tables_ ? tables_->map.get() : nullptr; }
  // The imported width of a code (thousandths of an em); 0 before the tables.
  float GetImportedWidth(uint8_t code) const noexcept { return tables_ ? tables_->widths[code] : 0; }
  uint16_t GetImportedUnicode(uint8_t code) const noexcept { return tables_ ? tables_->codes[code] : 0; }

 protected:
  // After the base reading of a TrueType program: descriptor flags, subset
  // tag and resource name.
  void ReadFontTables() override;

  void BeginString(uint8_t*& out) override { *out++ = '('; }
  void EndString(uint8_t*& out) override { *out++ = ')'; }
  uint32_t PutCode8(uint8_t*& out, uint32_t unicode, uint8_t code, uint16_t* lastGlyph) override;
  uint32_t PutSpace8(uint8_t*& out) override;
  uint32_t PutGlyph16(uint8_t*& out, uint32_t value) override;
  uint32_t PutSpace16(uint8_t*& out, double extraSpacing) override;

 private:
  // Enters a new glyph into the subset and its record (code 0); returns the
  // subset id.
  uint16_t AddGlyph16(uint32_t key, uint16_t glyph, uint16_t width);
  // The record of key, or a new subset glyph for source (false when it is 0).
  bool FindOrAddGlyph16(uint32_t key, uint16_t source, uint16_t* glyph, uint16_t* width);
  void PutPositionAdjust(CStream& out, double wanted, double advance);
  // The adjustment after character i of a run with wanted advances.
  void AdjustAfter(CStream& out, const double* advances, int32_t i, int32_t count, uint16_t width,
                   double hScaling);
  int32_t WriteRun8(const uint16_t* text, const double* advances, int32_t count, CStream& out,
                    double hScaling);
  int32_t WriteRun16(const uint16_t* text, const double* advances, int32_t count, CStream& out,
                     double hScaling);
  int32_t WriteGlyphIdRun(const uint16_t* glyphs, const double* advances, int32_t count,
                          CStream& out, double hScaling);
  // The character a record of a Type0 font stands for: its key, or for a
  // glyph shown by id the lowest character the face maps to that source
  // glyph (U+0020 for the space glyph); 0 when no character reaches it.
  uint32_t RecordText(const GlyphRecord& r);
  // The lowest character of each source glyph, made on first need.
  std::vector<uint32_t> glyphCharacters_;

  uint32_t descriptorFlags_ = 0;
  double emDivisor_ = 1000.0;
  double tjRemainder_ = 0;
  int32_t standardIndex_ = -1;
  void WriteWidths(CStream& out);
  void WriteCIDWidths(CStream& out);

  // Declared before names_, which may refer to it.
  ResourceNameSource ownNames_{0};
  ResourceNameSource& names_;
  std::string subsetTag_;
  bool nameFixed_ = false;
  int32_t descriptorNumber_ = 0;
  int32_t descendantNumber_ = 0;
  int32_t toUnicodeNumber_ = 0;
  int32_t cidSetNumber_ = 0;
  int32_t fontFileNumber_ = 0;
  int32_t encodingNumber_ = 0;
  std::unique_ptr<CType1Parser> type1_;
  ImportedFontRecord* imported_ = nullptr;
  struct ImportedTables {
    uint16_t codes[256] = {};
    float widths[256] = {};
    uint8_t spaceCode = 32;
    // Shared by the fonts of one ToUnicode stream and of one CMap; never null.
    std::shared_ptr<const CodeMap> map;
    std::shared_ptr<const CMapCodes> cmapCodes;  // how a Type 0 font's strings divide into codes
  };
  std::unique_ptr<ImportedTables> tables_;
  // The text each code stood for in the file a font took over came from
  // (empty: not known); its ToUnicode map tells the same. Null for others.
  std::unique_ptr<std::array<std::u16string, 256>> fileText_;
  // Measures of imported fonts: the sum of widths (thousandths of an em)
  // and the spaces of the shown bytes.
  double ImportedWidthSum(const uint8_t* text, int32_t length, int32_t* spaces) const;
  // The codes a Type 0 font's string holds (its tables built).
  int32_t CodeCount(const uint8_t* text, int32_t length) const;
  // byText: another program, whose glyphs are found by the file's text;
  // ownProgram: the file's own, whose glyphs are found through the cmap
  // subtable it is read by.
  void AdoptImportedMetrics(const ImportedFontRecord& record, const ImportedTables* tables, bool byText,
                            bool ownProgram = false);
  // The keys that find each code's glyph in the file's own program: the
  // code in the symbol area for a (3,0) subtable, the code itself for a
  // (1,0) one; others keep the encoding's characters.
  void OwnProgramKeys(uint16_t keys[256]) const;
  // The file's text of every code, kept for the ToUnicode map; the font
  // goes out keyed by code when its encoding cannot tell that text.
  void KeepFileText(const ImportedTables& tables);
  // The width of the first code the file reads as the space (by its
  // ToUnicode map, else its encoding), in thousandths; 0 when there is no
  // such code or its width is 0.
  static double FileSpaceWidth(const ImportedTables& tables);
  // The keys that find a standard symbol font's codes (index 12 Symbol, 13
  // ZapfDingbats) in the program loaded: U+F000 + code in a program read
  // by code (a symbol cmap, a Type 1 built-in encoding), the code's
  // standard character in another; false for other indexes.
  bool StandardSymbolKeys(int32_t stdIndex, uint16_t keys[256]) const;
  // Whether the program loaded finds glyphs by code: a symbol cmap, a Type 1
  // built-in encoding, a (1,0) subtable or a format 0 one.
  bool ReadsByCode() const noexcept;
  // After such a font's codes entered: their standard characters kept as
  // their text, for the ToUnicode map (the program's glyph names or cmap
  // tell readers nothing of them), and those the program has no glyph for
  // noted as lost. Throws std::bad_alloc.
  void KeepStandardSymbolCodes(int32_t stdIndex);
  // After another program took a font's codes: those it entered for a
  // character the program has no glyph for noted as lost.
  void NoteCodesWithoutGlyph() noexcept;
  // A TrueType font written with a (3,0) cmap keyed by code.
  void ReadByCode() noexcept;
  // Drops what a standard font holds instead of a program, so a program
  // can be loaded into it.
  void ClearStandardFont() noexcept;
  int32_t TranslateImported(const uint8_t* bytes, int32_t length, double* width, std::u16string* out,
                            int32_t* usedCodeMap, float charSpacing, float wordSpacing, float hScaling);
  // Codes the file's own TrueType program showed a glyph for, read before
  // the program is rebuilt; and those of them the rebuilt font shows as
  // glyph 0 (or those whose character a new program lacks), which content
  // may not show.
  void NoteSourceGlyphs(const FontFileImport& file);
  std::bitset<256> sourceGlyphs_;
  bool sourceGlyphsRead_ = false;
  std::bitset<256> lostCodes_;
  // Codes the file's differences named .notdef: no glyph, no text.
  std::bitset<256> notdefCodes_;
  void DropNotdefCodes(const float* widths);
  bool visibleText_ = false;
  bool ownWidths_ = false;
  // A font that took a file's simple font over shows the file's codes:
  // callers' measures read them code by code, and a space is the width the
  // file gave the code it reads as the space (thousandths), else its
  // default.
  bool showsFileCodes_ = false;
  double fileSpaceWidth_ = 0;
  // The imported font's program, read once for AddUsedCodes.
  EngineResult AddImportedCodes(const uint8_t* bytes, int32_t length);
  std::shared_ptr<CImportedProgram> importedProgram_;
};

}  // namespace ZADADU
