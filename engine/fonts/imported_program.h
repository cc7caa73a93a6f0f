// CImportedProgram: the embedded program of an imported font, read to learn
// which glyph a shown code or CID selects and how wide the program draws it.
// TrueType and CFF programs are read; other kinds are not. Every offset and
// length taken from the program is checked against its size.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/result.h"

namespace ZADADU {

class CCFFParser;
class CCmapTable;
class CStream;
struct CFFGlyph;
struct FontFileImport;

class CImportedProgram {
 public:
  CImportedProgram();
  ~CImportedProgram();
  CImportedProgram(const CImportedProgram&) = delete;
  CImportedProgram& operator=(const CImportedProgram&) = delete;

  // Reads file's program unless this one was read from the same bytes. 0,
  // kErrInvalidEmbeddedFont for a TrueType program whose tables do not fit,
  // or the CFF parser's code.
  EngineResult Read(const FontFileImport& file);
  bool IsTrueType() const noexcept { return trueType_; }
  bool IsCFF() const noexcept { return cff_ != nullptr; }

  // ---- TrueType ----
  uint32_t GlyphCount() const noexcept { return numGlyphs_; }
  // The hmtx advance of glyph in thousandths of an em (the last metric's
  // for glyphs past numberOfHMetrics), read from the program as it is now.
  double AdvanceWidth(uint32_t glyph) const;
  // The glyph a simple font's code selects through the program's cmap
  // subtables, (3,0) first for symbolic fonts, else (3,1) by the code's
  // Unicode value; 0 when none maps it.
  uint16_t SimpleGlyph(uint8_t code, uint32_t unicode, bool symbolic) const;

  // ---- CFF ----
  uint32_t CffGlyphCount() const noexcept;
  // A CID (CID-keyed programs) or glyph index; null when none. Throws the
  // parser's CDrvException for damaged charstrings.
  const CFFGlyph* CffGlyph(uint32_t code);
  // The glyph index of a glyph name, 0 when the program has none of it.
  uint16_t CffGlyphByName(const std::string& name);
  // The glyph the program's own encoding gives a code; 0 without one.
  uint16_t CffGlyphOfCode(uint8_t code) const;

 private:
  void Clear();
  EngineResult ReadProgram(const FontFileImport& file);
  EngineResult ReadTrueType();
  void ReadCmap(uint64_t offset, uint64_t length);

  const FontFileImport* file_ = nullptr;
  const uint8_t* bytes_ = nullptr;  // what the program was read from
  size_t size_ = 0;
  EngineResult readResult_ = 0;
  bool trueType_ = false;
  uint32_t numGlyphs_ = 0;
  uint16_t unitsPerEm_ = 1000;
  uint16_t numberOfHMetrics_ = 0;
  uint64_t hmtxOffset_ = 0, hmtxLength_ = 0;
  // cmap subtables (3,0), (3,1), (1,0); null when absent or unreadable.
  std::unique_ptr<CCmapTable> symbolCmap_, unicodeCmap_, macCmap_;
  std::vector<uint8_t> cffData_;
  std::unique_ptr<CStream> cffStream_;
  std::unique_ptr<CCFFParser> cff_;
  std::unordered_map<std::string, uint16_t> cffNames_;
};

}  // namespace ZADADU
