// CFont: the font object of a document. It supplies the bytes of the text
// encoders (string delimiters, codes, glyph ids and their records), writes
// glyph runs with TJ position adjustments, and measures and translates text.
#pragma once

#include <cstdint>
#include <string>

#include "fonts/font_base.h"

namespace ZADADU {

class CFont : public CFontBase {
 public:
  CFont() = default;
  ~CFont() override = default;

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
  double GetRunWidth(const uint16_t* text, int32_t count, bool glyphIds, double hScaling);
  double GetGlyphRunWidth(const uint16_t* glyphs, int32_t count, double hScaling);
  // Shown string bytes back to UTF-16 (appended to out). Returns 1, or
  // kOutOfMemory.
  int32_t TranslateToUnicode(const uint8_t* bytes, int32_t length, double* width,
                             std::u16string* out, int32_t* usedCodeMap, float charSpacing,
                             float wordSpacing, float hScaling);

  // The /Flags value of the font descriptor.
  uint32_t GetDescriptorFlags() const noexcept { return descriptorFlags_; }
  void SetDescriptorFlags(uint32_t flags) noexcept { descriptorFlags_ = flags; }
  int32_t GetStandardIndex() const noexcept { return standardIndex_; }

 protected:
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

  uint32_t descriptorFlags_ = 0;
  double emDivisor_ = 1000.0;
  double tjRemainder_ = 0;
  int32_t standardIndex_ = -1;
};

}  // namespace ZADADU
