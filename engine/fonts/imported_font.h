// The record of a font taken from an import file. The font's dictionary and
// everything it refers to (descriptor, program, encoding, widths, CMaps,
// glyph procedures) stay as the file wrote them; the document owns the
// record and numbers and writes those objects.
#pragma once

#include <cstdint>
#include <string>

namespace ZADADU {

class ImportedFontRecord {
 public:
  ImportedFontRecord() = default;
  virtual ~ImportedFontRecord() = default;
  ImportedFontRecord(const ImportedFontRecord&) = delete;
  ImportedFontRecord& operator=(const ImportedFontRecord&) = delete;

  // Numbers the font dictionary and what it refers to; the running counter.
  virtual int32_t AssignNumbers(int32_t next, bool mark, bool assign) = 0;
  // The identity word of the font dictionary (see ObjectId).
  virtual uint32_t IdentityWord() const noexcept = 0;

  int32_t fontType = 0;     // 0 MMType1, 1 TrueType, 2 Type0, 3 Type1, 4 Type3
  std::string baseFont;     // /BaseFont as the file spells it, subset tag included
  bool embedded = false;    // a program comes along
  bool standard = false;    // one of the 14 base fonts without a program
  bool formFont = false;    // used by a form field's appearance, not by a page
  uint32_t flags = 0;       // the descriptor's /Flags
  double italicAngle = 0;   // the descriptor's /ItalicAngle
};

}  // namespace ZADADU
