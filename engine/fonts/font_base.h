// CFontBase: a font resource of a document holding a TrueType or OpenType
// program, the tables read from it, its metrics in 1/1000 em, its code page
// and its glyph map.
//
// Every offset and length read from the program is checked against the
// bytes present (64-bit sums) before use; readers throw CDrvException with
// the codes of font_errors.h and the loaders return them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/stream.h"
#include "foundation/value_array.h"
#include "fonts/byte_string.h"
#include "fonts/font_record.h"
#include "fonts/glyph_map.h"

namespace ZADADU {

// A font's metrics in thousandths of an em.
struct FontMetrics {
  int16_t Ascent = 0;
  int16_t AvgWidth = 0;
  int16_t CapHeight = 0;
  uint16_t LineHeight = 0;
  int16_t MissingWidth = 0;
  int16_t Descent = 0;
  uint16_t FirstChar = 1;
  uint8_t FixedPitch = 0;
  int16_t DefaultWidth = 0;
  int16_t FontBBox[4] = {};  // xMin, yMin, xMax, yMax
  uint8_t Symbolic = 0;
  float ItalicAngle = 0;
  uint16_t LastChar = 0;
  uint16_t MacStyle = 0;
  uint8_t Standard = 0;
  int16_t StemV = 0;
  int16_t StrikeoutPosition = 0;
  int16_t StrikeoutSize = 0;
  int16_t UnderlinePosition = 0;
  int16_t UnderlineThickness = 0;
  uint16_t Weight = 0;
  uint16_t WidthClass = 0;
  uint16_t Selection = 0;
  int16_t XHeight = 0;
};

// Flag-word bits of CFontBase.
enum : uint32_t {
  kFontEmbedded = 1u << 0,
  kFontImported = 1u << 3,  // read from an import file, or took over a program
  kFontFormFont = 1u << 6,  // from a form's default resources
  kFontDoubleByteCmap = 1u << 4,
  kFontLegacyCJK = 1u << 5,
  kFontSerif = 1u << 8,
  kFontHandwritten = 1u << 9,
  kFontShortLoca = 1u << 10,
  kFontMultiByte = 1u << 11,
  kFontOwnEncoding = 1u << 12,  // writes an encoding object of its own
  kFontFlag13 = 1u << 13,
  kFontCollectCodes = 1u << 14,  // codes the content shows enter the glyph map
  kFontNoEmbedding = 1u << 16,
  kFontFlag17 = 1u << 17,
  kFontProgramRepaired = 1u << 19,  // an imported CID program's widths were matched
  kFontHebrew = 1u << 20,
  kFontFileBacked = 1u << 21,
  kFontCffOutlines = 1u << 22,
  kFontSymbolNotPrivate = 1u << 23,
};

// Table-directory slots, in this fixed order.
enum FontTable : int32_t {
  kTableOS2, kTableCmap, kTableCvt, kTableFpgm, kTableGlyf, kTableHead, kTableHhea,
  kTableHmtx, kTableLoca, kTableMaxp, kTableName, kTablePost, kTablePrep, kTableCff,
  kTableCount
};

struct TableEntry {
  uint32_t tag;       // file byte order
  uint32_t checksum;  // file byte order
  uint32_t offset;    // in the file, or in the table buffer once loaded
  uint32_t length;    // 0: absent
};

class CFontBase {
 public:
  CFontBase();
  virtual ~CFontBase();
  CFontBase(const CFontBase&) = delete;
  CFontBase& operator=(const CFontBase&) = delete;

  // Loaders: 0 or a negative code. A failed load leaves the object to be
  // deleted by its creator.
  virtual EngineResult LoadTrueTypeFile(int32_t loadMode, const FontRecord* record, int32_t style,
                                        bool embed, int32_t codePage);
  virtual EngineResult LoadType1File(int32_t loadMode, const FontRecord* record, int32_t style,
                                     bool embed, int32_t codePage);
  // Load the program bytes already held (SetProgramBytes).
  virtual EngineResult LoadTrueTypeFromBuffer(int32_t loadMode, int32_t style, bool embed,
                                              int32_t codePage);
  virtual EngineResult LoadOpenTypeFromBuffer(int32_t loadMode, int32_t style, bool embed,
                                              int32_t codePage);
  virtual EngineResult LoadFromStream(CStream* source, int32_t loadMode, int32_t style, bool embed,
                                      int32_t codePage);
  // Takes a copy of a program to load from memory; kOutOfMemory on failure.
  EngineResult SetProgramBytes(const uint8_t* bytes, uint32_t n);

  virtual void CloseFontFile();
  virtual EngineResult OpenFontFile();
  bool HasFilePath() const noexcept { return !filePath_.empty(); }
  // The file the face was read from ("" for one from memory) and its
  // number inside a collection.
  const std::string& GetFilePath() const noexcept { return filePath_; }
  int32_t GetFaceIndex() const noexcept { return faceIndex_; }
  bool IsFileOpen() { return !fontFile_.IsMemory() && !fontFile_.HasNoFile(); }

  // Metrics at the current size.
  double GetAscent() const { return metrics_.Ascent * scale_; }
  double GetAvgWidth() const { return metrics_.AvgWidth * scale_; }
  double GetCapHeight() const { return metrics_.CapHeight * scale_; }
  double GetLineHeight() const { return metrics_.LineHeight * scale_; }
  double GetDescent() const { return metrics_.Descent * scale_; }
  double GetStrikeoutPosition() const { return metrics_.StrikeoutPosition * scale_; }
  double GetStrikeoutSize() const { return metrics_.StrikeoutSize * scale_; }
  double GetUnderlinePosition() const { return metrics_.UnderlinePosition * scale_; }
  double GetUnderlineThickness() const { return metrics_.UnderlineThickness * scale_; }

  const FontMetrics& GetMetrics() const noexcept { return metrics_; }
  FontMetrics& Metrics() noexcept { return metrics_; }
  int32_t GetCodePage() const noexcept { return codePage_; }
  int32_t GetNativeCodePage() const noexcept { return nativeCodePage_; }
  uint16_t GetFirstChar() const noexcept { return metrics_.FirstChar; }
  uint16_t GetLastChar() const noexcept { return metrics_.LastChar; }
  double GetSize() const noexcept { return size_; }
  double GetScale() const noexcept { return scale_; }
  int32_t GetStyle() const noexcept { return style_; }
  int32_t GetBaseStyle() const noexcept { return style_ & 3; }
  int32_t GetRecordStyle() const noexcept { return recordStyle_; }
  int32_t GetFontType() const noexcept { return fontType_; }
  uint16_t GetWeight() const noexcept { return metrics_.Weight; }
  int32_t GetHandle() const noexcept { return handle_; }
  float GetItalicAngle() const noexcept { return metrics_.ItalicAngle; }
  bool IsFixedPitch() const noexcept { return metrics_.FixedPitch != 0; }
  bool IsSymbolFont() const noexcept { return metrics_.Symbolic != 0; }
  bool IsStandardFont() const noexcept { return metrics_.Standard != 0; }
  const uint16_t* GetCodeToUnicode() const noexcept { return codeToUnicode_; }
  // The table the caller's 8-bit text is read by: the code page a face
  // with CFF outlines was set with, else the code-to-Unicode table.
  const uint16_t* GetTextTable() const noexcept { return byteTable_.empty() ? codeToUnicode_ : byteTable_.data(); }
  // The PostScript name in its 8-bit form.
  const char* GetFontName() const noexcept { return postScriptName8_.c_str(); }
  const std::u16string& GetPostScriptNameW() const noexcept { return postScriptName_; }
  const std::u16string& GetFullName() const noexcept { return fullName_; }
  const std::u16string& GetCopyright() const noexcept { return copyright_; }
  const std::u16string& GetSubfamily() const noexcept { return subfamily_; }
  const std::vector<std::u16string>& GetFamilyNames() const noexcept { return familyNames_; }
  int32_t GetUseCount() const noexcept { return useCount_; }
  int32_t GetTextMode() const noexcept { return textMode_; }
  uint32_t GetFlags() const noexcept { return flags_; }

  bool IsEmbedded() const noexcept { return flags_ & kFontEmbedded; }
  bool IsDoubleByteCmap() const noexcept { return flags_ & kFontDoubleByteCmap; }
  bool IsMultiByte() const noexcept { return flags_ & kFontMultiByte; }
  bool IsLegacyMultiByte() const noexcept {
    return (flags_ & kFontMultiByte) && nativeCodePage_ != 65;
  }
  bool IsType0() const noexcept { return flags_ & (kFontMultiByte | kFontDoubleByteCmap); }
  bool IsFileBacked() const noexcept { return flags_ & kFontFileBacked; }
  bool GetFlag13() const noexcept { return flags_ & kFontFlag13; }
  bool GetFlag17() const noexcept { return flags_ & kFontFlag17; }
  bool GetFlag20() const noexcept { return flags_ & kFontHebrew; }
  void SetFlag13() noexcept { flags_ |= kFontFlag13; }
  void SetFlag17() noexcept { flags_ |= kFontFlag17; }

  void SetSize(double size) noexcept;
  void SetSizeOnly(double size) noexcept { size_ = size; }
  void SetStyle(int32_t style) noexcept { style_ = style; }
  void SetHandle(int32_t handle) noexcept { handle_ = handle; }

  // Code pages (the text writers and the other tables come with the
  // encoding layer).
  virtual void SetCodePage(int32_t codePage);
  virtual void ApplyCodePageFlags();
  virtual void ApplyStyle(int32_t mode, int32_t style);
  // Loads the code-to-Unicode table of the native code page.
  virtual void InitCodeTable();

  // Text as one PDF string at the start of *buffer (grown as needed, a
  // MemAlloc block the caller owns): the byte count written, or a negative
  // code. Width in text-space units; spaces counts the spaces written.
  virtual int32_t WriteTextA(const uint8_t* text, int32_t length, uint8_t** buffer,
                             uint32_t* capacity, double* width, float charSpacing,
                             float wordSpacing, float hScaling, int32_t* spaces);
  virtual int32_t WriteTextW(const char16_t* text, int32_t length, uint8_t** buffer,
                             uint32_t* capacity, double* width, float charSpacing,
                             float wordSpacing, float hScaling, int32_t* spaces);
  // The width the writers would give, with one character spacing fewer.
  virtual double GetTextWidthA(const uint8_t* text, int32_t length, float charSpacing,
                               float wordSpacing, float hScaling);
  virtual double GetTextWidthW(const char16_t* text, int32_t length, float charSpacing,
                               float wordSpacing, float hScaling);
  // The single-byte code of a Unicode value through the font's table, "?"
  // when it has none; values below 256 are their own code.
  uint8_t UnicodeToCode(uint32_t unicode) const noexcept;
  static uint8_t UnicodeToWinAnsi(uint32_t unicode) noexcept;

  // Whether the font has a glyph for a Unicode value; symbol fonts, which
  // map codes rather than letters, and fonts not yet loaded count as having
  // every one.
  bool HasGlyphFor(uint32_t unicode) const;

  // Glyph data.
  CGlyphMap* GetGlyphMap() noexcept { return glyphMap_.get(); }
  int32_t GetGlyphKind() const noexcept { return glyphKind_; }
  uint16_t GetNumGlyphs() const noexcept { return numGlyphs_; }
  uint16_t GetNumberOfHMetrics() const noexcept { return numberOfHMetrics_; }
  uint16_t GetUnitsPerEm() const noexcept { return unitsPerEm_; }
  uint16_t GetSpaceGlyph() const noexcept { return spaceGlyph_; }
  uint16_t GetSpaceGlyphWidth() const noexcept { return spaceWidth_; }
  uint16_t GetCmapPlatform() const noexcept { return cmapPlatform_; }
  uint16_t GetCmapEncoding() const noexcept { return cmapEncoding_; }
  uint16_t GetNameLanguage() const noexcept { return nameLanguage_; }
  const TableEntry& GetTableEntry(int32_t n) const noexcept { return dir_[n]; }
  uint32_t GetGlyfOffset() const noexcept { return glyfOffset_; }
  uint32_t GetGlyfLength() const noexcept { return glyfLength_; }
  int32_t GetRebuildTableCount() const noexcept { return rebuildTableCount_; }
  uint16_t GetHmtxDirectoryPosition() const noexcept { return hmtxDirPos_; }
  const ByteString& GetKey() const noexcept { return key_; }

  // Where glyph g lies inside glyf, from a loca whose entries are checked
  // here (ascending, inside glyf): false when they are not.
  bool GlyphLocation(uint32_t glyph, uint32_t* offset, uint32_t* length) const;
  // Post-table glyph names; FindGlyphName gives 0 when absent.
  int32_t GetGlyphNameCount() const noexcept { return static_cast<int32_t>(postNames_.size()); }
  const char* GetGlyphName(int32_t i) const { return postNames_[i].c_str(); }
  int32_t FindGlyphName(const char* name) const;

  // Table access.
  void GetTable(int32_t n);
  uint32_t LoadTableData(int32_t n, uint32_t len);
  const uint8_t* GetTablePointer(int32_t n, uint32_t len);
  const uint8_t* ReadTable(int32_t n, uint32_t len);
  const uint8_t* ReadGlyphData(uint32_t offset, uint32_t len);
  bool IsCompositeGlyph(uint32_t offset);
  // Offset of the first record matching platform (and encoding, unless
  // `any` lets the first record of the platform or of the table serve), -1
  // when none; records the ids of the match.
  int64_t FindCmapSubtable(const uint8_t* records, uint32_t count, uint16_t platform,
                           uint16_t encoding, bool any);
  // The subset glyph list: source glyph ids in subset order.
  int32_t FindSubsetGlyph(uint16_t glyph) const;
  // Adds a glyph and its composite components; with `reuse` the caller's
  // id becomes the subset id (and a glyph already there is not added again).
  void AddSubsetGlyphsLong(uint16_t* glyph, bool reuse, bool mergeEmpty);
  void AddSubsetGlyphsShort(uint16_t* glyph, bool reuse, bool mergeEmpty);
  // Reads a composite component at glyf + position; returns the subset id
  // of its glyph or -1.
  int32_t ReadComponent(uint32_t position, uint16_t* flags, uint16_t* glyphIndex);
  const CValueArray<uint16_t>& GetSubsetGlyphs() const noexcept { return subsetGlyphs_; }
  CStream& GetNewGlyphStream() noexcept { return newGlyphs_; }
  uint16_t GetFirstSubsetGlyph() const noexcept { return firstSubsetGlyph_; }

  // The program to embed: a subset of the used glyphs with rewritten
  // tables, in GetProgram(). 0 without doing anything unless the font is an
  // embedded TrueType font; else 0 or a negative code.
  EngineResult BuildFontProgram();
  CStream& GetProgram() noexcept { return programOut_; }
  // The TrueType checksum of n bytes (the last word padded with zeros).
  static uint32_t CalcTableChecksum(const uint8_t* bytes, uint32_t n) noexcept;
  // The subset tag to prefix to the names of a rebuilt program ("" none).
  virtual const std::string& SubsetTagForProgram() const;

  // Converts a name-table string into target.
  static void DecodeNameString(uint16_t language, const uint8_t* string, uint32_t length,
                               std::u16string* target);

 protected:
  // Table readers, in the order the loader calls them.
  // The directory at `at`; table offsets get `base` added. Bit 31 of base
  // asks for the reduced mode of programs embedded in imported documents.
  virtual void ReadTableDirectory(uint64_t at, uint32_t base);
  virtual void ReadTableDirectoryCFF(uint64_t at, uint32_t base);
  // The header and the records of the first tagCount fixed tags.
  void ReadDirectoryRecords(uint64_t at, uint32_t base, int32_t tagCount);
  virtual void ReadFontTables();
  void ReadNameTable();
  void ReadHead();
  int32_t ReadOS2();
  void ReadPost();
  void ReadMaxp();
  void ReadHhea();
  void ReadCmap();
  void ReadLoca();
  void LocateGlyphTable();
  void ReadHmtx();

  // Encoding initialisers run at the end of loading.
  virtual void InitEncodingForward() { InitEncodingGlyphs(); }
  virtual void InitEncodingGlyphs();
  virtual void InitCodePageForward() { InitCodePage(); }
  virtual void InitCodePage();
  virtual void BuildSymbolEncoding();
  virtual void BuildEncoding();

  void AddSubsetGlyph(uint16_t* glyph, bool reuse, bool mergeEmpty);
  // The rebuild's steps.
  void CollectSubsetGlyphs(bool all);
  void BeginTable(int32_t n);
  void EndTable(int32_t n, uint32_t length);
  void WriteProgramBytes(const void* bytes, uint32_t n);
  void WriteTableCopy(int32_t n, uint32_t minimum, EngineResult code, uint32_t countAt, uint32_t count);
  void WriteCmapTable();
  // A CFF program: the used glyphs as a CID-keyed subset, else whole.
  void BuildCffProgram();
  void WriteGlyfTable();
  void WriteHmtxTable();
  void WriteLocaTable();
  void WriteNameTableOut();
  void WriteOS2Table();
  void WritePostTable();
  void AddSubsetGlyphAt(uint16_t* glyph, bool reuse, int32_t depth);
  // Renumbers the components of a composite glyph copied to `position` of
  // the new-glyph stream from `source` (glyf offset, `length` bytes).
  void CopyGlyph(uint32_t source, uint32_t length, uint32_t position, int32_t depth);

  // Leaf writers of the text encoders, supplied by the concrete font. They
  // write at the cursor (room is reserved beforehand) and return widths in
  // 1/1000 em.
  virtual void BeginString(uint8_t*& out) = 0;
  virtual void EndString(uint8_t*& out) = 0;
  // Sets *lastGlyph when the glyph is neither 0 nor the space glyph.
  virtual uint32_t PutCode8(uint8_t*& out, uint32_t unicode, uint8_t code, uint16_t* lastGlyph) = 0;
  virtual uint32_t PutSpace8(uint8_t*& out) = 0;
  virtual uint32_t PutGlyph16(uint8_t*& out, uint32_t value) = 0;
  virtual uint32_t PutSpace16(uint8_t*& out, double extraSpacing) = 0;
  // Most bytes one input character can produce (a space with an adjustment).
  static constexpr uint32_t kMaxBytesPerChar = 20;
  // Makes room for the output of `characters` input characters.
  static void ReserveTextBuffer(uint8_t** buffer, uint32_t* capacity, int32_t characters);

  // Run writers by text mode: bytes written; *sum gets the width sum.
  int32_t WriteTextATo8Bit(const uint8_t* text, int32_t length, uint8_t** buffer,
                           uint32_t* capacity, int32_t* spaces, uint32_t* sum);
  int32_t WriteTextWTo8Bit(const char16_t* text, int32_t length, uint8_t** buffer,
                           uint32_t* capacity, int32_t* spaces, uint32_t* sum);
  int32_t WriteTextAToCID(const uint8_t* text, int32_t length, uint8_t** buffer,
                          uint32_t* capacity, float wordSpacing, int32_t* spaces, uint32_t* sum);
  int32_t WriteTextWToCID(const char16_t* text, int32_t length, uint8_t** buffer,
                          uint32_t* capacity, float wordSpacing, int32_t* spaces, uint32_t* sum);
  int32_t WriteTextADoubleByte(const uint8_t* text, int32_t length, uint8_t** buffer,
                               uint32_t* capacity, float wordSpacing, int32_t* spaces,
                               uint32_t* sum);
  int32_t WriteTextWDoubleByte(const char16_t* text, int32_t length, uint8_t** buffer,
                               uint32_t* capacity, float wordSpacing, int32_t* spaces,
                               uint32_t* sum);
  int32_t WriteTextLegacyCJK(const uint8_t* text, int32_t length, uint8_t** buffer,
                             uint32_t* capacity, double* width, float charSpacing,
                             float wordSpacing, float hScaling, int32_t* spaces);
  double GetTextWidthLegacyCJK(const uint8_t* text, int32_t length, float charSpacing,
                               float wordSpacing, float hScaling);
  // The loops behind the run writers. For each unit at i, map says whether
  // it shows (false: skipped) and gives what is written: for 8-bit runs its
  // code and Unicode value (0: none), for 16-bit runs its value and whether
  // it is a space. A 16-bit map may move i past a unit it took in.
  template <class Map>
  int32_t WriteRun8Bit(int32_t length, uint8_t** buffer, uint32_t* capacity, int32_t* spaces,
                       uint32_t* sum, Map map);
  template <class Map>
  int32_t WriteRun16Bit(int32_t length, uint8_t** buffer, uint32_t* capacity, float wordSpacing,
                        int32_t* spaces, uint32_t* sum, Map map);
  int32_t FinishRun16(uint8_t* out, uint8_t* start);
  // The code and Unicode value of a UTF-16 unit in single-byte mode.
  void MapUnitTo8Bit(uint32_t unit, uint8_t* code, uint32_t* unicode) const noexcept;
  // Width of a character value: its record's, else its glyph's.
  uint32_t CharWidth(uint32_t value);

  // Reads exactly n bytes at an absolute offset of the program; throws
  // `code` when they are not all there.
  void ReadAt(uint64_t offset, void* out, uint32_t n, EngineResult code);
  uint64_t ProgramSize() const noexcept { return fileSize_; }
  uint8_t* GrowGlyphBuffer(uint32_t n);
  void SetupLoad(int32_t loadMode, int32_t style, bool embed, int32_t codePage);
  // The same for CFF outlines, which are written as a CID font addressed by
  // glyph id (code page 39, or 65 for glyph ids) under any code page; the
  // page asked for reads 8-bit text (SetBytePage). The double-byte cmap
  // pages (57-61) find no subtable to read them by and are refused.
  void SetupCffLoad(int32_t loadMode, int32_t style, bool embed, int32_t codePage);
  // The code page 8-bit text of a mode-1 font is read by: an 8-bit page's
  // table, a legacy CJK page's decoder (40-56), else Windows-1252. A
  // Hebrew page (5, 15) sets kFontHebrew, any other clears it.
  void SetBytePage(int32_t codePage);
  uint32_t ByteToUnicode(uint8_t b) const noexcept;
  // The legacy CJK code page (40-56) 8-bit text is decoded by; 0: none.
  int32_t DecoderPage() const noexcept;
  // Reads the program bytes through the font file stream; short ones throw.
  void AttachProgramBytes();
  EngineResult LoadTables(uint32_t base);

  ByteString key_;
  std::vector<std::u16string> familyNames_;
  CStream programOut_{32768};
  std::vector<uint8_t> programBytes_;
  std::vector<uint8_t> glyphBuffer_;
  uint32_t checkSumAdjustmentPos_ = 0;
  uint16_t codeToUnicode_[256];
  int32_t glyphKind_ = 0;
  int32_t codePage_ = 2;
  int32_t nativeCodePage_ = 2;
  std::u16string copyright_, fullName_, postScriptName_, subfamily_;
  std::string postScriptName8_;
  std::string filePath_;
  int32_t faceIndex_ = 0;
  uint64_t fileSize_ = 0;
  uint32_t flags_ = 0;
  int32_t loadMode_ = 0;
  double size_ = 10;
  double scale_ = 1.0;
  CStream fontFile_{128};
  int32_t style_ = 0;
  int32_t fontType_ = 1;
  std::unique_ptr<CGlyphMap> glyphMap_;
  CStream newGlyphs_{8096};
  uint32_t glyfLength_ = 0;
  uint32_t glyfOffset_ = 0;
  int32_t handle_ = -1;
  std::vector<uint8_t> hmtx_;
  std::vector<uint8_t> loca_;  // file byte order, 2 or 4 bytes per entry
  FontMetrics metrics_;
  std::vector<std::string> postNames_;
  CValueArray<uint16_t> subsetGlyphs_{50};
  CValueArray<uint32_t> newLocaLong_{50};
  CValueArray<uint16_t> newLocaShort_{50};
  uint16_t firstSubsetGlyph_ = 0;
  uint16_t numGlyphs_ = 0;
  uint16_t numberOfHMetrics_ = 0;
  uint16_t hmtxDirPos_ = 0;
  uint16_t spaceGlyph_ = 0;
  uint16_t spaceWidth_ = 0;
  int32_t recordStyle_ = 0;
  std::vector<uint8_t> tableBuffer_;
  uint32_t tableFill_ = 0;
  TableEntry dir_[kTableCount] = {};
  TableEntry programDir_[kTableCount] = {};  // of the rebuilt program
  uint32_t tableLoaded_ = 0;  // bit n: entry n lives in the table buffer
  int32_t textMode_ = 0;
  uint32_t sfntVersion_ = 0;
  uint16_t numTables_ = 0, searchRange_ = 0, entrySelector_ = 0, rangeShift_ = 0;
  int32_t rebuildTableCount_ = 0;
  uint16_t cmapPlatform_ = 0;
  uint16_t cmapEncoding_ = 0;
  // The program was read through a (1,0) subtable: its glyphs are found by
  // code, whatever platform the written font's cmap takes.
  bool macCmap_ = false;
  // What SetBytePage chose: the page's table (empty: Windows-1252) and a
  // legacy CJK page.
  std::vector<uint16_t> byteTable_;
  int32_t bytePage_ = 0;
  uint16_t nameLanguage_ = 0;
  uint16_t unitsPerEm_ = 1000;
  int32_t useCount_ = 0;
};

}  // namespace ZADADU
