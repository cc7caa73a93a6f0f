// CFontManager: turns a font request (name, style, code page, size) into a
// font of the document: one it holds already, one of the standard 14 or a
// face found on the system, loaded into a new font. Keeps at most six
// fonts with open files.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "document/foreign_owned.h"
#include "fonts/font_finder.h"
#include "foundation/resource_name_source.h"
#include "foundation/result.h"

namespace ZADADU {

class CFont;
class CStdFontHandler;
class CStream;

using FontList = ForeignList<CFont>;

// "%s: Font not found!" (warning) and "%s: Cannot open font file!".
constexpr EngineResult kFontNotFound = MakeError(kErrWarning, 116);
constexpr EngineResult kFontFileReopen = MakeError(kErrFile, 211);
constexpr EngineResult kFontFileReopenFatal = MakeError(kErrFatal | kErrFile, 211);

class CFontManager {
 public:
  // New fonts take their names from names, the document's.
  CFontManager(CStdFontHandler* stdFonts, ResourceNameSource& names) noexcept
      : finder_(&records_), stdFonts_(stdFonts), names_(names) {}
  CFontManager(const CFontManager&) = delete;
  CFontManager& operator=(const CFontManager&) = delete;

  // The lookup. size <= 0 leaves the font's size; result gets the warning
  // 116 unless a new font was loaded (then the loader's result). Null when
  // nothing fits. Throws CDrvException when the font list cannot grow.
  CFont* FindOrLoadFont(FontList& fonts, int32_t charsetMode, const char* name, bool ignoreBlanks,
                        bool caseSensitive, int32_t styleFlags, double size, bool embed, int32_t codePage,
                        int32_t selectionMode, EngineResult* result);
  // The same for a UTF-16 name.
  CFont* LoadFont(FontList& fonts, int32_t charsetMode, const char16_t* name, bool ignoreBlanks,
                  bool caseSensitive, int32_t styleFlags, double size, bool embed, int32_t codePage,
                  int32_t selectionMode, EngineResult* result);
  // A program in a stream into a new font of the list: its handle or a
  // negative code.
  EngineResult LoadFontFromStream(FontList& fonts, CStream* stream, int32_t style, double size, bool embed,
                                  int32_t codePage);

  // Among loaded fonts, with the fallback rule; fills the candidates.
  template <class Char>
  CFont* FindLoadedFont(FontList& fonts, const Char* name, bool ignoreBlanks, bool caseSensitive, int32_t style,
                        int32_t codePage, int32_t selectionMode);

  // The installed face of a full name (mode 1) or of a family and style
  // (mode 0), names compared without blanks and case; null when none.
  template <class Char>
  const FontRecord* FindFaceRecord(const Char* name, int32_t style, int32_t mode);

  // The installed face of a family and style, else of the first family the
  // system pairs with it as metric-compatible (strongly bound ones first);
  // null when none.
  const FontRecord* FindFaceOrAlias(const char* family, int32_t style);

  // Prepares a found or new font for use: style, open-file cache, size.
  void RegisterFont(CFont* font, double size, int32_t selectionMode, int32_t styleFlags);
  EngineResult SetActiveFont(CFont* font);
  EngineResult SelectFontByHandle(FontList& fonts, int32_t handle, double size);
  void CacheOpenFont(CFont* font);
  // Forgets every pointer into the font list (the document freed it).
  void ReleaseFonts() noexcept;

  CFontFinder& Finder() noexcept { return finder_; }
  const FontRecordList& Records() const noexcept { return records_; }
  CStdFontHandler* StdFonts() const noexcept { return stdFonts_; }
  CFont* GetSelectedFont() const noexcept { return selectedFont_; }
  void SetSelectedFont(CFont* font) noexcept { selectedFont_ = font; }
  int32_t GetOpenFontCount() const noexcept { return openCount_; }
  CFont* GetOpenFont(int32_t i) const noexcept { return openFonts_[i]; }

  int32_t charsetMode = 0;
  int32_t selectionMode = 0;
  bool fallbackOn = true;

 private:
  template <class Char>
  CFont* Lookup(FontList& fonts, int32_t charsetMode, const Char* name, bool ignoreBlanks, bool caseSensitive,
                int32_t styleFlags, double size, bool embed, int32_t codePage, int32_t selectionMode,
                EngineResult* result, bool aliasTried);
  // The remembered metric alias of a family, or null.
  template <class Char>
  const std::u16string* RememberedAlias(const Char* name, bool ignoreBlanks, bool caseSensitive) const;
  // A new font at the end of the list; throws when the list cannot grow.
  CFont* AppendFont(FontList& fonts);

  FontRecordList records_;
  CFontFinder finder_;
  CFont* selectedFont_ = nullptr;
  std::vector<CFont*> candidates_;
  CFont* fallbackFont_ = nullptr;
  CFont* openFonts_[6] = {};
  int32_t openCount_ = 0;
  CStdFontHandler* stdFonts_;
  ResourceNameSource& names_;
  // Families asked for that no face carries, with the metric alias found
  // for each.
  std::vector<std::pair<std::u16string, std::u16string>> aliases_;
};

}  // namespace ZADADU
