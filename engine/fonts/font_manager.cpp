// CFontManager: the lookup among loaded fonts, the standard 14 and the
// system's faces, and the open-font cache.
#include "fonts/font_manager.h"

#include <new>

#include "foundation/text_convert.h"
#include "fonts/font.h"
#include "fonts/font_name_compare.h"
#include "fonts/std_fonts.h"

namespace ZADADU {

namespace {

// Turns a font request into a CFont in the caller's list and tracks which fonts hold open files.
// Lookup tries a remembered alias, then the fonts already loaded, the standard fonts and the
// system records, and passes what it finds through RegisterFont, which applies style, file and
// size. FindLoadedFont leaves its second choice in fallbackFont_, which Lookup reads right after
// that call. Overloaded helpers let char and char16_t names share one templated path. The manager
// keeps bare pointers to fonts of the list, so ReleaseFonts has to run once those are freed.
bool IsMultiByteCodePage(int32_t codePage) { return codePage >= 39 && codePage <= 56; }

bool StyleFits(const CFont& font, int32_t style) {
  return style == font.GetBaseStyle() || style == font.GetRecordStyle();
}

// Full-name search: the code page must suit the font.
bool MatchStyle(const CFont& font, int32_t codePage) {
  return font.GetCodePage() == codePage || (codePage != 65 && font.IsSymbolFont()) ||
         (font.IsLegacyMultiByte() && IsMultiByteCodePage(codePage));
}

// Adds the style test to the code page rules, except for symbol fonts: with a code page other than
// 65 they match in whatever style was asked.
bool MatchStyleCandidate(const CFont& font, int32_t style, int32_t codePage) {
  if (font.IsLegacyMultiByte() && IsMultiByteCodePage(codePage) && StyleFits(font, style)) return true;
  if (font.GetCodePage() == codePage && StyleFits(font, style)) return true;
  return codePage != 65 && font.IsSymbolFont();
}

// Takes each byte as a code point of its own, so 0xE9 becomes C3 A9. The cast to uint8_t keeps
// bytes from 0x80 up from turning negative.
std::string Utf8Of(const char* name) {
  std::string out;
  for (const char* p = name; *p != 0; ++p) {
    uint8_t buffer[4];
    const int32_t n = EncodeUtf8Char(buffer, static_cast<uint8_t>(*p));
    out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
  }
  return out;
}

std::string Utf8Of(const char16_t* name) { return Utf16ToUtf8(name); }

// The lead byte gives the number of continuation bytes, each adding six bits. F0 9F 98 80 yields
// 0x1F600, which is above 0xFFFF and is split into the surrogates D83D DE00. The size test ends a
// sequence that the string cuts short.
std::u16string Utf16Of(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const uint8_t b = static_cast<uint8_t>(utf8[i]);
    uint32_t cp = b, extra = 0;
    if (b >= 0xF0) cp = b & 0x07, extra = 3;
    else if (b >= 0xE0) cp = b & 0x0F, extra = 2;
    else if (b >= 0xC0) cp = b & 0x1F, extra = 1;
    ++i;
    for (; extra > 0 && i < utf8.size(); --extra, ++i) cp = (cp << 6) | (static_cast<uint8_t>(utf8[i]) & 0x3F);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

int32_t FindStd(CStdFontHandler* std, const char* name, int32_t style, int32_t codePage, int32_t mode) {
  return std->FindStdFontA(name, style, codePage, mode != 0);
}
int32_t FindStd(CStdFontHandler* std, const char16_t* name, int32_t style, int32_t codePage, int32_t mode) {
  return std->FindStdFontW(name, style, codePage, mode != 0);
}

const FontRecord* FindFamily(const FontRecordList& l, const char* name, bool blanks, bool cs) {
  return l.FindByFamily(name, blanks, cs);
}
const FontRecord* FindFamily(const FontRecordList& l, const char16_t* name, bool blanks, bool cs) {
  return l.FindByFamilyW(name, blanks, cs);
}
const FontRecord* FindFull(const FontRecordList& l, const char* name, bool blanks, bool cs) {
  return l.FindByFullName(name, blanks, cs);
}
const FontRecord* FindFull(const FontRecordList& l, const char16_t* name, bool blanks, bool cs) {
  return l.FindByFullNameW(name, blanks, cs);
}

}  // namespace

template <class Char>
CFont* CFontManager::FindLoadedFont(FontList& fonts, const Char* name, bool ignoreBlanks, bool caseSensitive,
                                    int32_t style, int32_t codePage, int32_t mode) {
  // Both are reset on each search, so a fallback left by an earlier request cannot answer this
  // one. A full-name search (mode 1) leaves fallbackFont_ null.
  candidates_.clear();
  fallbackFont_ = nullptr;
  const int32_t n = fonts.GetCount();
  CFont* found = nullptr;
  auto test = [&](CFont* font) {
    if (mode == 1) {
      return CompareFontNames(font->GetFontName(), name, ignoreBlanks, caseSensitive) == 0 &&
             MatchStyle(*font, codePage);
    }
    // The first family name that compares equal decides for the font; its later names are not
    // tried. A font that misses on style alone may still join the candidates, up to 12.
    for (const std::u16string& family : font->GetFamilyNames()) {
      if (CompareFontNames(family.c_str(), name, ignoreBlanks, caseSensitive) != 0) continue;
      if (MatchStyleCandidate(*font, style, codePage)) return true;
      if ((font->GetCodePage() == codePage || (font->IsLegacyMultiByte() && IsMultiByteCodePage(codePage))) &&
          candidates_.size() < 12)
        candidates_.push_back(font);
      return false;
    }
    return false;
  };
  // Walks inward from both ends: five fonts are tested in the order 0, 4, 1, 3, 2. The j != i test
  // keeps the middle font from being tested, and noted as a candidate, twice. An empty list starts
  // with j at -1 and skips the loop.
  for (int32_t i = 0, j = n - 1; i <= j && found == nullptr; ++i, --j) {
    if (test(fonts[i]))
      found = fonts[i];
    else if (j != i && test(fonts[j]))
      found = fonts[j];
  }
  if (found != nullptr) {
    // The symbol and multi-byte rules accept a font whose code page differs from the request, so
    // it is switched to the one asked for.
    found->SetCodePage(codePage);
    return found;
  }
  if (mode != 1) {
    // There is no break, so the last suitable candidate wins. Style 3 takes any candidate, styles
    // 1 and 2 need one whose record or base style is 0, and style 0 gets no fallback.
    for (CFont* c : candidates_) {
      const bool suits = style == 3 || ((style == 1 || style == 2) && (c->GetRecordStyle() == 0 || c->GetBaseStyle() == 0));
      if (suits) fallbackFont_ = c;
    }
  }
  return nullptr;
}

template <class Char>
const std::u16string* CFontManager::RememberedAlias(const Char* name, bool ignoreBlanks, bool caseSensitive) const {
  for (const auto& entry : aliases_)
    if (CompareFontNames(entry.first.c_str(), name, ignoreBlanks, caseSensitive) == 0) return &entry.second;
  return nullptr;
}

CFont* CFontManager::AppendFont(FontList& fonts) {
  // A refusal by MemMayAllocate is handled like a failed allocation. The new font goes last in the
  // list, which is what lets callers undo with DeleteLast and use count - 1 as its handle.
  CFont* font = MemMayAllocate() ? new (std::nothrow) CFont(names_) : nullptr;
  if (font == nullptr || fonts.Push(font) == nullptr) throw CDrvException(kOutOfMemory);
  return font;
}

template <class Char>
CFont* CFontManager::Lookup(FontList& fonts, int32_t charsetMode, const Char* name, bool ignoreBlanks,
                            bool caseSensitive, int32_t styleFlags, double size, bool embed, int32_t codePage,
                            int32_t mode, EngineResult* result, bool aliasTried) {
  *result = kFontNotFound;
  if (name == nullptr) return nullptr;
  // Only the low two bits take part in matching, so flags of 7 search as style 3. The full
  // styleFlags still go to the loaders and RegisterFont.
  const int32_t style = styleFlags & 3;
  // A family once aliased goes straight to its alias, ahead of loaded fonts. The nested call
  // passes aliasTried as true, which limits the recursion to one level.
  if (mode == 0 && !aliasTried) {
    if (const std::u16string* alias = RememberedAlias(name, ignoreBlanks, caseSensitive)) {
      const std::u16string family = *alias;
      return Lookup(fonts, charsetMode, family.c_str(), ignoreBlanks, caseSensitive, styleFlags, size, embed,
                    codePage, mode, result, true);
    }
  }
  CFont* font = FindLoadedFont(fonts, name, ignoreBlanks, caseSensitive, style, codePage, mode);
  if (font == nullptr) {
    // With fallbackOn false the fallback is ignored, and a request without a matching record
    // returns null.
    CFont* fallback = fallbackOn ? fallbackFont_ : nullptr;
    const int32_t index = FindStd(stdFonts_, name, style, codePage, mode);
    if (index >= 0 && index <= 13) {
      font = AppendFont(fonts);
      *result = font->InitStandardFont(charsetMode, index, styleFlags, codePage, stdFonts_);
    } else {
      const FontRecord* record = nullptr;
      bool inexact = false;
      if (mode != 0) {
        record = FindFull(records_, name, ignoreBlanks, caseSensitive);
      } else {
        const FontRecord* chain = FindFamily(records_, name, ignoreBlanks, caseSensitive);
        if (chain == nullptr && !aliasTried) {
          // No face carries the family: a metric-compatible one stands in,
          // and is remembered for later requests.
          for (const std::string& alias : MetricAliases(Utf8Of(name))) {
            const std::u16string family = Utf16Of(alias);
            if (records_.FindByFamilyW(family.c_str(), ignoreBlanks, caseSensitive) == nullptr) continue;
            // The round trip through UTF-8 brings a name of either character type to the UTF-16
            // form that aliases_ stores.
            std::u16string asked = Utf16Of(Utf8Of(name));
            // Remembered before the nested lookup runs, so the pair stays even if that lookup
            // returns null. The first alias with an installed face settles the search.
            aliases_.emplace_back(std::move(asked), family);
            return Lookup(fonts, charsetMode, family.c_str(), ignoreBlanks, caseSensitive, styleFlags, size, embed,
                          codePage, mode, result, true);
          }
        }
        record = FontRecord::FindStyle(chain, style, &inexact);
      }
      // An exact record beats the fallback, but the fallback beats an inexact one. Without a
      // fallback, the inexact face is loaded.
      if (record == nullptr || (inexact && fallback != nullptr)) {
        if (fallback == nullptr) return nullptr;
        fallback->SetCodePage(codePage);
        RegisterFont(fallback, size, mode, styleFlags);
        return fallback;
      }
      font = AppendFont(fonts);
      *result = record->recordKind == kFontRecordTrueType || record->recordKind == kFontRecordCollection
                    ? font->LoadTrueTypeFile(charsetMode, record, styleFlags, embed, codePage)
                    : font->LoadType1File(charsetMode, record, styleFlags, embed, codePage);
    }
    // Both branches above appended the font, so the last entry is the one that failed. The
    // loader's code stays in result.
    if (*result < 0) {
      fonts.DeleteLast();
      return nullptr;
    }
    // The handle is the list index: a sixth font gets 5, which SelectFontByHandle later uses to
    // index the list.
    font->SetHandle(fonts.GetCount() - 1);
  }
  RegisterFont(font, size, mode, styleFlags);
  return font;
}

template <class Char>
const FontRecord* CFontManager::FindFaceRecord(const Char* name, int32_t style, int32_t mode) {
  // The finder was given records_ at construction, so the scan has to come before the search below
  // reads them.
  finder_.EnsureScanned();
  if (mode != 0) return FindFull(records_, name, true, false);
  bool inexact = false;
  // The inexact flag is dropped here, whereas Lookup weighs it against a fallback.
  return FontRecord::FindStyle(FindFamily(records_, name, true, false), style & 3, &inexact);
}
// The template body lives in this source file, so other files can link only against these two
// character types.
template const FontRecord* CFontManager::FindFaceRecord(const char*, int32_t, int32_t);
template const FontRecord* CFontManager::FindFaceRecord(const char16_t*, int32_t, int32_t);

const FontRecord* CFontManager::FindFaceOrAlias(const char* family, int32_t style) {
  if (const FontRecord* face = FindFaceRecord(family, style, 0)) return face;
  // Both alias lists are built before the first is walked. Unlike Lookup, this leaves aliases_
  // untouched.
  for (const auto& aliases : {MetricAliases(Utf8Of(family)), MetricCompatibleFamilies(Utf8Of(family))})
    for (const std::string& alias : aliases) {
      const std::u16string name = Utf16Of(alias);
      if (const FontRecord* face = FindFaceRecord(name.c_str(), style, 0)) return face;
    }
  return nullptr;
}

CFont* CFontManager::FindOrLoadFont(FontList& fonts, int32_t charsetMode, const char* name, bool ignoreBlanks,
                                    bool caseSensitive, int32_t styleFlags, double size, bool embed,
                                    int32_t codePage, int32_t mode, EngineResult* result) {
  return Lookup(fonts, charsetMode, name, ignoreBlanks, caseSensitive, styleFlags, size, embed, codePage, mode,
                result, false);
}

CFont* CFontManager::LoadFont(FontList& fonts, int32_t charsetMode, const char16_t* name, bool ignoreBlanks,
                              bool caseSensitive, int32_t styleFlags, double size, bool embed, int32_t codePage,
                              int32_t mode, EngineResult* result) {
  return Lookup(fonts, charsetMode, name, ignoreBlanks, caseSensitive, styleFlags, size, embed, codePage, mode,
                result, false);
}

EngineResult CFontManager::LoadFontFromStream(FontList& fonts, CStream* stream, int32_t style, double size,
                                              bool embed, int32_t codePage) {
  CFont* font = AppendFont(fonts);
  const EngineResult r = font->LoadFromStream(stream, 0, style, embed, codePage);
  if (r < 0) {
    fonts.DeleteLast();
    return r;
  }
  // Selected only after loading succeeds, so the deletion above cannot leave selectedFont_
  // pointing at the removed font.
  selectedFont_ = font;
  font->SetHandle(fonts.GetCount() - 1);
  RegisterFont(font, size, 1, style);
  return font->GetHandle();
}

void CFontManager::RegisterFont(CFont* font, double size, int32_t mode, int32_t styleFlags) {
  font->ApplyStyle(mode, styleFlags);
  // A file-backed font may have been closed by CacheOpenFont to make room, so it is reopened here
  // before use. A font with neither an open file nor a backing one skips the cache.
  if (font->IsFileOpen()) {
    CacheOpenFont(font);
  } else if (font->IsFileBacked()) {
    if (font->OpenFontFile() < 0) throw CDrvException(kFontFileReopen);
    CacheOpenFont(font);
  }
  if (size > 0) font->SetSize(size);
}

EngineResult CFontManager::SetActiveFont(CFont* font) {
  // The selection changes before the file is reopened and stays changed if that fails. Unlike
  // RegisterFont, failure is returned, not thrown. Null clears the selection.
  selectedFont_ = font;
  if (font == nullptr) return 0;
  if (!font->IsFileOpen() && font->IsFileBacked() && font->OpenFontFile() < 0) return kFontFileReopenFatal;
  if (font->IsFileOpen()) CacheOpenFont(font);
  return 0;
}

EngineResult CFontManager::SelectFontByHandle(FontList& fonts, int32_t handle, double size) {
  // The unsigned comparison also rejects negative handles: -1 becomes 4294967295, beyond any
  // count.
  if (static_cast<uint32_t>(handle) >= static_cast<uint32_t>(fonts.GetCount())) return MakeError(kErrArgument, 140);
  CFont* font = fonts[handle];
  // An imported font has no metrics or encoder of its own to write text with.
  if (font->GetImported() != nullptr) return MakeError(kErrArgument, 140);
  if (size > 0) font->SetSize(size);
  return SetActiveFont(font);
}

void CFontManager::CacheOpenFont(CFont* font) {
  for (int32_t i = 0; i < openCount_; ++i)
    if (openFonts_[i] == font) return;
  if (openCount_ < 6) {
    openFonts_[openCount_++] = font;
    return;
  }
  // With all six slots taken, the font with the lowest use count gives way. The strict comparison
  // keeps the earlier slot on a tie: counts 4, 2, 7, 2, 9, 5 evict slot 1. Its file is closed, but
  // the font stays in the list.
  int32_t least = 0;
  for (int32_t i = 1; i < 6; ++i)
    if (static_cast<uint32_t>(openFonts_[i]->GetUseCount()) < static_cast<uint32_t>(openFonts_[least]->GetUseCount()))
      least = i;
  openFonts_[least]->CloseFontFile();
  openFonts_[least] = font;
}

// Touches no font, since they may already be freed, and so closes no files. Zeroing openCount_ is
// enough for CacheOpenFont, which fills slots from there. Records and aliases hold no font
// pointers and are kept.
void CFontManager::ReleaseFonts() noexcept {
  selectedFont_ = nullptr;
  candidates_.clear();
  fallbackFont_ = nullptr;
  openCount_ = 0;
  fallbackOn = true;
}

template CFont* CFontManager::FindLoadedFont(FontList&, const char*, bool, bool, int32_t, int32_t, int32_t);
template CFont* CFontManager::FindLoadedFont(FontList&, const char16_t*, bool, bool, int32_t, int32_t, int32_t);

}  // namespace ZADADU
