// What the converter needs of the document to write text: fonts looked up
// by face, the switch that lets the standard 14 fonts be found, and the
// selection mode. The document's metafile operation implements it; a
// replay that only draws can look fonts up without adding them to a page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/result.h"

namespace ZADADU {

class CFont;

class CEMFFontHost {
 public:
  virtual ~CEMFFontHost() = default;
  // A document font of the face (UTF-16, blanks ignored) at size 10 with
  // style bits (1 italic, 2 bold, 4 underline, 8 strike-out), embedding and
  // code page (2, 22, 39 or 65); substitute is set for the converter's own
  // substitute names. Null when none; LastError then tells why.
  virtual CFont* LoadFont(const char16_t* face, bool substitute, int32_t style, bool embed,
                          int32_t codePage) = 0;
  virtual EngineResult LastError() const = 0;
  // Whether lookups may give one of the standard 14 fonts.
  virtual bool GetUseStdFonts() const = 0;
  virtual void SetUseStdFonts(bool on) = 0;
  // 0 matches family names, 1 full names.
  virtual void SetFontSelMode(int32_t mode) = 0;
  // The face the system would pick for a logical font (pitch 1 fixed,
  // 2 variable, 0 any; a Windows character set); empty when none.
  virtual std::u16string SystemFace(const std::u16string& face, int32_t weight, bool italic,
                                    int32_t pitch, int32_t charset) = 0;
  // The family of the installed face nearest to a family, weight and
  // italic that has glyphs for all of chars (code points); empty when none.
  virtual std::u16string CoveringFace(const std::u16string& family, int32_t weight, bool italic,
                                      const std::vector<uint32_t>& chars) = 0;
  // The family of the installed face that a name means when it is neither
  // a family nor a PostScript name (a full name, a file's name); empty
  // when none.
  virtual std::u16string FaceByOtherName(const std::u16string& name) = 0;
  // A warning about the text of face; the conversion goes on.
  virtual void Warn(EngineResult code, const std::u16string& face) = 0;
  // The font of a restored state becomes the document's active font again;
  // 0 or a negative code.
  virtual EngineResult ActivateFont(CFont* font) = 0;
};

}  // namespace ZADADU
