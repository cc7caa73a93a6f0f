// CCFFParser: a Compact Font Format program (name- or CID-keyed) read
// through a stream at a base position, to measure its glyphs, map codes to
// them and list their names. It never writes a program.
//
// Failures throw CDrvException: damaged data is kErrFontDict (293). Every
// INDEX offset is checked for order and against the program, DICT operands
// and reals are bounded by their DICT.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/result.h"
#include "fonts/glyph_map.h"

namespace ZADADU {

class CStream;
class GlyphOutline;
class CCFFParser;

constexpr EngineResult kErrUnknownCharstring = static_cast<EngineResult>(0xEFFFFE84);  // 380
constexpr EngineResult kErrUnknownCffOperator = static_cast<EngineResult>(0xEFFFFE86); // 378
constexpr EngineResult kErrNestedSubrs = static_cast<EngineResult>(0xEFFFFE85);        // 379
constexpr EngineResult kErrCharstringStub = static_cast<EngineResult>(0xFBFFFBAC);     // 1108

// One INDEX: entry i spans [dataStart + offsets[i] - 1, dataStart + offsets[i+1] - 1).
struct CFFIndex {
  uint64_t dataStart = 0;
  std::vector<uint32_t> offsets;
  uint32_t Count() const noexcept { return offsets.empty() ? 0 : static_cast<uint32_t>(offsets.size() - 1); }
};

class CCharStringInterpreter;

struct CFFFontDict {
  int64_t charset = 0, charStrings = 0, encoding = 0;
  int32_t charstringType = 2;
  int32_t cidCount = 8720;
  int64_t fdArray = 0, fdSelect = 0;
  int32_t registry = -1, ordering = -1, supplement = -1;
  uint16_t unitsPerEm = 1000;
  int64_t privateSize = 0, privateOffset = 0;
  int64_t subrs = 0;
  int32_t defaultWidthX = 0, nominalWidthX = 0;
  CFFIndex localSubrs;
  CCharStringInterpreter* interpreter = nullptr;
};

struct CFFGlyph {
  const char* name = nullptr;
  uint16_t code = 0;
  uint16_t glyph = 0;
  uint16_t component = 0;  // its own index once it served an accented glyph
  uint8_t fd = 0;
  uint16_t width = 0;  // 1/1000 em
};

class CCharStringInterpreter {
 public:
  virtual ~CCharStringInterpreter() = default;
  // Records the outline at the offsets (16.16 units of the font).
  virtual void RunToOutline(const uint8_t* start, const uint8_t* end, CFFGlyph& glyph, GlyphOutline& outline,
                            const CFFFontDict& dict, int32_t x, int32_t y) = 0;
  // Sets the glyph's width in font units; returns 0.
  virtual uint32_t RunForMetrics(const uint8_t* start, const uint8_t* end, CFFGlyph& glyph,
                                 const CFFFontDict& dict) = 0;
  virtual void Reset() = 0;
};

// Charstring type 1 inside CFF: its glyphs cannot be measured.
class CCharStringStub final : public CCharStringInterpreter {
 public:
  void RunToOutline(const uint8_t*, const uint8_t*, CFFGlyph&, GlyphOutline&, const CFFFontDict&, int32_t,
                    int32_t) override;
  uint32_t RunForMetrics(const uint8_t*, const uint8_t*, CFFGlyph&, const CFFFontDict&) override;
  void Reset() override {}
};

class CType2CharStringInterpreter final : public CCharStringInterpreter {
 public:
  explicit CType2CharStringInterpreter(CCFFParser* parser) noexcept : parser_(parser) {}
  void RunToOutline(const uint8_t* start, const uint8_t* end, CFFGlyph& glyph, GlyphOutline& outline,
                    const CFFFontDict& dict, int32_t x, int32_t y) override;
  uint32_t RunForMetrics(const uint8_t* start, const uint8_t* end, CFFGlyph& glyph,
                         const CFFFontDict& dict) override;
  void Reset() override;

 private:
  struct State;
  void Run(State& s);

  CCFFParser* parser_;
  int32_t transient_[32] = {};
  int32_t nesting_ = 0;  // accent components being run
};

// 16.16 helpers of the charstring arithmetic; they wrap, never overflow.
int32_t FixedMul16(int32_t a, int32_t b) noexcept;
int32_t FixedSqrt(int32_t a) noexcept;
// The subroutine bias of a Subrs count.
int32_t SubrBias(uint32_t count) noexcept;

class CCFFParser {
 public:
  CCFFParser(CStream& stream, uint64_t base) noexcept : stream_(stream), base_(base) {}
  ~CCFFParser();
  CCFFParser(const CCFFParser&) = delete;
  CCFFParser& operator=(const CCFFParser&) = delete;

  void Parse();
  // Measures on first use; null when the code maps to no glyph. A CID for
  // CID-keyed fonts, else a glyph index.
  const CFFGlyph* GetGlyph(uint32_t code);
  void BuildGlyphMap(std::unique_ptr<CGlyphMap>* map);
  uint16_t FindGlyphByName(const char* name) const;
  void WriteCharSet(CStream& stream) const;
  void WriteGlyphNames(CStream& stream) const;
  bool HasOwnEncoding() const noexcept { return hasOwnEncoding_; }
  bool IsCIDKeyed() const noexcept { return topDict_.registry != -1; }
  uint16_t GetGlyphCount() const noexcept { return glyphCount_; }
  const CFFFontDict& TopDict() const noexcept { return topDict_; }
  const char* GlyphName(uint32_t glyph) const;
  uint16_t GlyphOfCode(uint32_t code) const noexcept { return code < 256 ? codeToGid_[code] : 0; }

  // What the interpreter reads.
  const CFFIndex& GlobalSubrs() const noexcept { return globalSubrs_; }
  const CFFIndex& CharStrings() const noexcept { return charStrings_; }
  int32_t GlobalBias() const noexcept { return globalBias_; }
  // The bytes of an INDEX entry (empty beyond the INDEX).
  void ReadEntry(const CFFIndex& index, uint32_t i, std::vector<uint8_t>* out);
  // The glyph of a StandardEncoding code through the code-to-SID table and
  // the charset; throws kErrFontDict when there is none.
  uint16_t AccentGlyph(int32_t code) const;
  // Measures glyph g as an accent component.
  CFFGlyph& MeasureComponent(uint16_t glyph);
  const CFFFontDict& DictOfGlyph(uint16_t glyph);

 private:
  void Seek(uint64_t at);
  void ReadBytes(void* out, uint32_t n);
  uint32_t ReadOffset(uint32_t size);
  bool ReadIndex(CFFIndex* index, bool required);
  void ReadFontDict(const CFFIndex& index, CFFFontDict* dict, uint32_t i);
  void ParseDict(const uint8_t* p, const uint8_t* end, CFFFontDict* dict, bool privateDict);
  void ReadCharset(bool buildCidMap);
  void ReadEncoding();
  void ReadFDSelect();
  uint8_t GetFDIndex(uint16_t glyph);
  void LoadGlyphNames();
  CFFGlyph& Measure(uint16_t glyph, uint16_t code);

  CStream& stream_;
  uint64_t base_;
  uint64_t size_ = 0;  // bytes of the stream from base
  int32_t globalBias_ = 0;
  bool hasOwnEncoding_ = false;
  std::vector<uint16_t> charset_;
  std::vector<uint16_t> cidToGid_;
  uint16_t codeToGid_[256] = {};
  uint16_t codeToSid_[256] = {};
  std::vector<uint8_t> fdSelect_;
  int32_t fdSelectFormat_ = -1;
  uint32_t fdCacheFirst_ = 0, fdCacheSpan_ = 0;
  uint8_t fdCacheFd_ = 0;
  std::vector<std::pair<uint32_t, uint16_t>> unicodePairs_;
  CFFIndex charStrings_, topDicts_, globalSubrs_, names_, stringIndex_;
  std::vector<std::string> strings_;
  std::vector<const char*> glyphNames_;
  std::vector<std::unique_ptr<CFFGlyph>> glyphs_;
  std::vector<uint8_t> fdUsed_ = std::vector<uint8_t>(256);
  uint16_t glyphCount_ = 0;
  std::vector<std::unique_ptr<CFFFontDict>> fontDicts_;
  CFFFontDict topDict_;
  std::unique_ptr<CCharStringStub> stub_;
  std::unique_ptr<CType2CharStringInterpreter> type2_;
  std::vector<uint8_t> charString_;
  int32_t componentDepth_ = 0;
};

}  // namespace ZADADU
