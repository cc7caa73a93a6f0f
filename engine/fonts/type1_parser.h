// CType1Parser: a Type 1 font program as a PFA file, a PFB file or an
// embedded stream of known lengths. It decrypts the private part and every
// charstring in place, measures the glyphs, rewrites widths, builds the
// glyph map and encrypts everything again for embedding.
//
// Every length and count read from the program is checked against the
// bytes present; charstring runs are bounded in depth and in operations.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/result.h"
#include "fonts/font_record.h"
#include "fonts/glyph_map.h"

namespace ZADADU {

class CStream;
struct FontMetrics;

// The codes of the Type 1 parser.
constexpr EngineResult kErrType1Read = static_cast<EngineResult>(0xBFFFFF5E);      // 162 damaged program
constexpr EngineResult kErrFontDict = static_cast<EngineResult>(0xBFFFFEDB);       // 293
constexpr EngineResult kErrStackOverflow = static_cast<EngineResult>(0xEFFFFED0);  // 304
constexpr EngineResult kErrStackUnderflow = static_cast<EngineResult>(0xEFFFFECF); // 305
constexpr EngineResult kErrBadEncoding = static_cast<EngineResult>(0xEFFFFECE);    // 306
constexpr EngineResult kErrMultipleMaster = static_cast<EngineResult>(0xEFFFFF2A); // 214
constexpr EngineResult kErrType1Open = static_cast<EngineResult>(0xBFFFFF2D);      // 211

// The Type 1 encryption, in place over n bytes.
void EexecDecrypt(uint8_t* bytes, size_t n) noexcept;
void EexecEncrypt(uint8_t* bytes, size_t n) noexcept;
void CharStringDecrypt(uint8_t* bytes, size_t n) noexcept;
void CharStringEncrypt(uint8_t* bytes, size_t n) noexcept;

// The weight of a /Weight string at p ("(" first); 500 for unknown words.
int32_t ParseType1Weight(const uint8_t** cursor, const uint8_t* end);
// Digits of a radix number ("#" already passed) in base 2-36; 0 for other
// bases. Saturates at INT32_MAX.
int32_t ParseRadixNumber(const uint8_t** cursor, const uint8_t* end, int32_t base);

struct Type1GlyphEntry {
  std::string name;
  uint32_t charString = 0;  // offset into the program, after the lenIV bytes
  uint16_t length = 0;
  int16_t top = 0;
  int16_t widthX = 0, widthY = 0;
  int16_t sideBearingX = 0, sideBearingY = 0;
  uint16_t glyphIndex = 0;
  uint16_t code = 0;
  uint8_t flags = 0;  // bit 0: a private code
};

class CType1Parser {
 public:
  CType1Parser() = default;
  CType1Parser(const CType1Parser&) = delete;
  CType1Parser& operator=(const CType1Parser&) = delete;

  // Names, style, pitch and segment lengths of a Type 1 file's first bytes
  // into record; stream (may be null) holds the whole file, from whose end
  // "cleartomark" is read. *clear and *encrypted get the lengths.
  static EngineResult ParseProgram(FontRecord* record, const uint8_t* data, uint32_t length,
                                   CStream* stream, uint32_t* clear = nullptr,
                                   uint32_t* encrypted = nullptr);

  // Takes a program; a PFB's segments are joined (their headers dropped)
  // and its clear and encrypted lengths remembered for Load().
  EngineResult AdoptProgram(std::vector<uint8_t>&& program);
  EngineResult LoadFile(const FontRecord& record);
  // A whole program as it came (PFA, PFB or raw binary): finds its parts,
  // then CheckHeader.
  EngineResult Load();
  // An embedded program of known lengths.
  EngineResult LoadFromBuffer(uint32_t clearLength, uint32_t encryptedLength, uint32_t trailerLength);
  // clearLength 0: no clear part, the encrypted part starts the program.
  EngineResult CheckHeader(uint32_t clearLength, uint32_t encryptedLength);

  EngineResult ParseFontDict(FontMetrics* metrics);
  EngineResult BuildGlyphTable(std::unique_ptr<CGlyphMap>* map);
  void GetMetrics(FontMetrics* metrics) const;
  const std::vector<Type1GlyphEntry>& GetGlyphs() const noexcept { return glyphs_; }
  int32_t FindGlyphByName(const char* name) const;
  int32_t FindGlyphIndex(const char* name) const;
  EngineResult WriteGlyphNames(CStream& stream) const;
  // 1 when the width operand could be rewritten, else 0.
  int32_t SetGlyphWidth(uint32_t entry, int32_t width);
  // Writes the clear part and the encrypted part (encrypted again).
  EngineResult GetSegments(CStream& out, uint32_t* clearLength, uint32_t* encryptedLength);

  int32_t GetEncodingKind() const noexcept { return encodingKind_; }
  uint32_t GetFlags() const noexcept { return flags_; }
  const std::string& GetEncodingName(int32_t code) const { return encoding_[code & 255]; }
  uint8_t GetFirstCode() const noexcept { return firstCode_; }
  uint8_t GetLastCode() const noexcept { return lastCode_; }
  const std::string& GetFontName() const noexcept { return fontName_; }
  int32_t GetLenIV() const noexcept { return lenIV_; }
  const std::vector<uint8_t>& Program() const noexcept { return program_; }

 private:
  struct Subr {
    uint32_t offset = 0;
    uint32_t length = 0;
  };
  struct Run;  // the state of one charstring run

  EngineResult ParsePrivate();
  EngineResult ParseCharStrings(const uint8_t** cursor, const uint8_t* end);
  EngineResult ParseSubrs(const uint8_t** cursor, const uint8_t* end);
  // Reads "length RD bytes" of a charstring or Subr; decrypts in place.
  EngineResult ReadCharStringBytes(const uint8_t** cursor, const uint8_t* end, uint32_t* offset,
                                   uint32_t* length);
  EngineResult ParseEncoding(const uint8_t** cursor, const uint8_t* end, bool store);
  EngineResult MeasureGlyphs();
  EngineResult MeasureCharString(Run& run, uint32_t offset, uint32_t length, int64_t originX,
                                 int64_t originY);
  EngineResult MeasureSeac(Run& run, int64_t asb, int64_t adx, int64_t ady, int64_t bchar,
                           int64_t achar);
  EngineResult WalkForWidth(Run& run, uint32_t offset, uint32_t length, int32_t width, bool* done);
  void AddPoint(Run& run, int64_t x, int64_t y);
  void ReencryptCharStrings();
  bool Encrypted() const noexcept { return encrypted_; }

  int32_t encodingKind_ = -1;
  std::vector<uint8_t> program_;
  uint32_t flags_ = 0;
  std::vector<Type1GlyphEntry> glyphs_;
  std::string encoding_[256];
  uint8_t firstCode_ = 0, lastCode_ = 0;
  int32_t lenIV_ = 4;
  uint32_t clearLength_ = 0, encryptedLength_ = 0;
  double fontMatrix_[6] = {0.001, 0, 0, 0.001, 0, 0};
  uint32_t password_ = 0;
  std::vector<Subr> subrs_;
  int16_t minX_ = 0, minY_ = 0, maxX_ = 0, maxY_ = 0;
  int16_t fontBBox_[4] = {};
  uint32_t clearStart_ = 0, encryptedStart_ = 0, eexecMark_ = 0, versionText_ = 0;
  std::string fontName_;
  // The lengths a joined PFB gave; 0 when the program is not one.
  uint32_t pfbClear_ = 0, pfbEncrypted_ = 0;
  bool encrypted_ = false;  // the private part is currently encrypted
  bool decrypted_ = false;  // CheckHeader decrypted it
};

// The inner glyph table of a Type 1 font: ranges of consecutive codes over
// the parser's entries sorted by code.
class CType1GlyphTable final : public CGlyphTable {
 public:
  int32_t GetKind() const override { return kGlyphKindType1; }
  uint16_t LookupGlyph(uint32_t code) const override;
  uint16_t LookupFontGlyph(uint32_t code) const override;
  uint32_t GetGlyphWidth(uint32_t entry) const override;
  uint16_t GetAdvance(uint32_t entry) const override {
    return static_cast<uint16_t>(GetGlyphWidth(entry));
  }
  void SetDefaultAdvance(uint16_t) override {}
  bool UsesPrivateArea() const override;
  bool SetGlyphWidth(uint32_t entry, uint32_t width) override;

  CValueArray<uint16_t> starts{16}, ends{16}, deltas{16};
  uint32_t entryCount = 0;
  CType1Parser* parser = nullptr;
};

// Rewrites the /CharSet text held in stream: the names found in it (all
// dropped when a byte other than white space stands between them; .notdef
// dropped unless keepNotdef), then each of names that is not among them.
EngineResult MergeCharSetText(CStream& stream, const std::vector<const std::string*>& names, bool keepNotdef);

// Ranges of consecutive codes over codes sorted ascending: delta = index -
// start, closed by the range 0xFFFF..0xFFFF. Throws kOutOfMemory.
void BuildCodeRanges(const uint16_t* codes, uint32_t count, CValueArray<uint16_t>& starts,
                     CValueArray<uint16_t>& ends, CValueArray<uint16_t>& deltas);
// The index a code gives in such ranges, or -1.
int32_t LookupCodeRanges(const CValueArray<uint16_t>& starts, const CValueArray<uint16_t>& ends,
                         const CValueArray<uint16_t>& deltas, uint32_t code);

}  // namespace ZADADU
