// CPDF: choosing the font text is written with, the font settings, the
// system's faces and fonts loaded from memory.
#include <cstring>
#include <new>
#include <string>

#include "document/pdf.h"
#include "fonts/font.h"
#include "fonts/font_errors.h"
#include "fonts/font_manager.h"
#include "fonts/std_fonts.h"
#include "foundation/error_codes.h"
#include "foundation/text_convert.h"
#include "output/content_writer.h"
#include "output/page.h"

namespace ZADADU {

namespace {

// Chooses the font that text is written with, loads fonts from disk or memory, and passes search
// settings on to the font manager's finder. The SetFont and SetFontEx calls share one template
// that checks the arguments, searches, makes the result current and ends in SelectFont, which
// settles emulation, the resource name on the page and embedding. gstate.font is the shared state:
// the size and style changes act on it, and the content writer is told of each new font set
// through SetActiveFontObject. Failures come back as negative codes, while SetFont and LoadFont
// return a handle that also indexes fonts.
constexpr EngineResult kBadFontSize = MakeError(kErrArgument, 112);
constexpr EngineResult kBadCodePage = MakeError(kErrArgument, 141);
constexpr EngineResult kShortBuffer = MakeError(kErrArgument, 149);
constexpr EngineResult kNoPath = MakeError(kErrFile, 208);
constexpr EngineResult kNotEmbeddable = MakeError(kErrFont, 340);

template <class Char>
bool IsEmpty(const Char* text) { return text == nullptr || *text == 0; }

// Another font resource of the page already named name.
bool PageHasFontName(const CPage& page, const CFont* font, const char* name) {
  // The font itself is skipped, so selecting a font again does not clash with its own entry. A
  // name counts as taken if it is in the entry's list or is the owner's present name.
  for (int32_t i = 0; i < page.resources.GetCount(); ++i) {
    const ResourceNameList* entry = page.resources[i];
    const auto* owner = static_cast<const CResource*>(entry->owner);
    if (owner == nullptr || owner == font || owner->kind != kResFont) continue;
    if (entry->Contains(name) || std::strcmp(owner->GetResourceName(), name) == 0) return true;
  }
  return false;
}

}  // namespace

int32_t& CPDF::FontSelMode() noexcept { return fontManager->selectionMode; }

// Keeps the graphics state and the writer on the same font. It neither registers the font with the
// page nor tells the font manager, so callers do that themselves.
void CPDF::SetActiveFontObject(CFont* font) noexcept {
  gstate.font = font;
  if (contentWriter != nullptr) contentWriter->SetFont(font);
}

// Both bits are cleared first, so emulation left by the previous font does not carry over. Bold is
// emulated only when the font is lighter than gstate.fontWeight: style 2 with weight 400 against
// 700 sets the flag, weight 700 against 700 does not.
void CPDF::SetFontEmulation(const CFont& font, int32_t style) noexcept {
  CContentWriter* writer = contentWriter;
  if (writer == nullptr) return;
  writer->flags &= ~(CContentWriter::kEmulateBold | CContentWriter::kEmulateItalic);
  if ((style & 2) && font.GetMetrics().Weight < gstate.fontWeight) writer->flags |= CContentWriter::kEmulateBold;
  if ((style & 1) && !(font.GetRecordStyle() & 1)) writer->flags |= CContentWriter::kEmulateItalic;
}

// Last step of a selection. gstate.font and openPage are used without a check, so the caller must
// have set the font and made sure of a page.
EngineResult CPDF::SelectFont(int32_t style, bool embed, const char* operation) {
  CFont* font = gstate.font;
  SetFontEmulation(*font, style);
  if (!font->IsNameFixed()) {
    // Two fonts of one page never share a name: a generated name is drawn
    // again, any other gets a number.
    const std::string base = font->GetResourceName();
    // Numbers are added to the name the font came with, not to the last attempt: "F1" becomes
    // "F11", then "F12". A length of 11 is what marks a name as generated, and such a name is
    // drawn anew instead.
    for (int32_t n = 1; PageHasFontName(*openPage, font, font->GetResourceName()); ++n) {
      EngineResult r;
      if (base.size() == 11) {
        r = font->MakeName(names, "FT");
      } else {
        const std::string numbered = base + std::to_string(n);
        r = font->SetResourceName(numbered.c_str(), static_cast<uint32_t>(numbered.size()));
      }
      if (r < 0) return ReportError(kOutOfMemory, operation);
    }
  }
  if (openPage->AddResource(font) < 0) return ReportError(kOutOfMemory, operation);
  // A licence that forbids embedding is told of; the font stays
  // unembedded rather than being embedded against it.
  if (embed && (font->GetFlags() & kFontNoEmbedding)) {
    ReportError(kNotEmbeddable, operation, font->GetFontName());
    // The report may have ended the document, so the font is not touched again in that case.
    // Otherwise the call still succeeds and returns the handle.
    if (!HaveOpenDoc()) return kNotEmbeddable;
  }
  return font->GetHandle();
}

namespace {

// Lets the templates below search with either character type: char names go to FindOrLoadFont,
// char16_t names to LoadFont, with the same arguments.
template <class Char>
CFont* Find(CFontManager& m, FontList& fonts, const Char* name, bool ignoreBlanks, bool caseSensitive,
            int32_t style, double size, bool embed, int32_t codePage, int32_t mode, EngineResult* result) {
  if constexpr (std::is_same_v<Char, char>)
    return m.FindOrLoadFont(fonts, m.charsetMode, name, ignoreBlanks, caseSensitive, style, size, embed, codePage,
                            mode, result);
  else
    return m.LoadFont(fonts, m.charsetMode, name, ignoreBlanks, caseSensitive, style, size, embed, codePage, mode,
                      result);
}

// The SetFontEx order: with a style the family first, else the full name.
template <class Char>
CFont* FindEx(CFontManager& m, FontList& fonts, const Char* name, int32_t style, bool embed, int32_t codePage,
              EngineResult* result) {
  // Style 2 searches in mode 0, then 1; style 0 searches in mode 1, then 0. The size is passed as
  // -1 because SetFontOf sets the real one afterwards.
  const int32_t first = style != 0 ? 0 : 1;
  CFont* font = Find(m, fonts, name, true, false, style, -1, embed, codePage, first, result);
  if (font == nullptr) font = Find(m, fonts, name, true, false, style, -1, embed, codePage, 1 - first, result);
  return font;
}

}  // namespace

// The active font is replaced only after a usable one was found, so a rejected argument or a
// failed search does not put another font into gstate.
template <class Char>
static EngineResult SetFontOf(CPDF& d, const char* op, const Char* name, int32_t style, double size, bool embed,
                              int32_t codePage, bool ex, bool familyToo = false) {
  if (const EngineResult r = d.RequirePage(op); r < 0) return r;
  // Written as a negation so that NaN is refused too; 0.1 itself passes.
  if (!(size >= 0.1)) return d.ReportError(kBadFontSize, op);
  if (codePage < 0 || codePage > 62) return d.ReportError(kBadCodePage, op);
  if (IsEmpty(name)) return d.ReportError(kFontNotFound, op);
  CFontManager& m = *d.fontManager;
  try {
    m.Finder().EnsureScanned();
    EngineResult result = kFontNotFound;
    CFont* font = ex ? FindEx(m, d.fonts, name, style, embed, codePage, &result)
                     : Find(m, d.fonts, name, false, true, style, size, embed, codePage, m.selectionMode, &result);
    // The other mode is tried only when the font was not found, so a different error is reported
    // as it is and not hidden by a second search.
    if (font == nullptr && familyToo && result == kFontNotFound)
      font = Find(m, d.fonts, name, false, true, style, size, embed, codePage, 1 - m.selectionMode, &result);
    // A null font with a result that is not negative still has to fail, hence the substitute code.
    if (font == nullptr) return d.ReportError(result < 0 ? result : kFontNotFound, op);
    if (font->GetHandle() < 0) return d.ReportError(kInvalidHandle, op);
    if (ex) font->SetSize(size);
    m.SetSelectedFont(font);
    // Must come before SelectFont, which reads the font from gstate.
    d.SetActiveFontObject(font);
    return d.SelectFont(style, embed, op);
  } catch (const CDrvException& e) {
    return d.ReportError(e.Code(), op);
  } catch (const std::bad_alloc&) {
    return d.ReportError(kOutOfMemory, op);
  }
}

// Blanks and case in the name count here, and the search uses the current selectionMode; familyToo
// adds a second try in the other mode.
EngineResult CPDF::SetFontA(const char* name, int32_t style, double size, bool embed, int32_t codePage,
                            bool familyToo) {
  return SetFontOf(*this, "SetFont", name, style, size, embed, codePage, false, familyToo);
}

EngineResult CPDF::SetFontW(const char16_t* name, int32_t style, double size, bool embed, int32_t codePage,
                            bool familyToo) {
  return SetFontOf(*this, "SetFont", name, style, size, embed, codePage, false, familyToo);
}

// Unlike SetFont, this ignores blanks and case and tries both modes, whatever selectionMode says.
EngineResult CPDF::SetFontExA(const char* name, int32_t style, double size, bool embed, int32_t codePage) {
  return SetFontOf(*this, "SetFontEx", name, style, size, embed, codePage, true);
}

EngineResult CPDF::SetFontExW(const char16_t* name, int32_t style, double size, bool embed, int32_t codePage) {
  return SetFontOf(*this, "SetFontEx", name, style, size, embed, codePage, true);
}

EngineResult CPDF::ChangeFont(int32_t handle) {
  static const char* const kOp = "ChangeFont";
  if (const EngineResult r = RequirePage(kOp); r < 0) return r;
  // The new font takes over the size of the current one; without a current font 0 is passed.
  const double size = gstate.font != nullptr ? gstate.font->GetSize() : 0;
  if (const EngineResult r = fontManager->SelectFontByHandle(fonts, handle, size); r < 0) return ReportError(r, kOp);
  // The list is indexed only after the manager has accepted the handle.
  CFont* font = fonts[handle];
  SetActiveFontObject(font);
  SetFontEmulation(*font, font->GetStyle());
  if (openPage->AddResource(font) < 0) return ReportError(kOutOfMemory, kOp);
  return 0;
}

EngineResult CPDF::ChangeFontSize(double size) {
  if (gstate.font == nullptr) return ReportError(kNoActiveFont, "ChangeFontSize");
  if (!(size > 0)) return ReportError(kInvalidValue, "ChangeFontSize");
  // The size is kept in the font object, not in the graphics state, so it stays with this font
  // when another becomes active.
  gstate.font->SetSize(size);
  return 0;
}

// Leaves the writer's emulation flags as they are; ChangeFontStyleEx also recomputes them for the
// new style.
EngineResult CPDF::ChangeFontStyle(int32_t style) {
  if (gstate.font == nullptr) return ReportError(kNoActiveFont, "ChangeFontStyle");
  gstate.font->SetStyle(style);
  return 0;
}

EngineResult CPDF::ChangeFontStyleEx(int32_t style) {
  if (gstate.font == nullptr) return ReportError(kNoActiveFont, "ChangeFontStyleEx");
  gstate.font->SetStyle(style);
  SetFontEmulation(*gstate.font, style);
  return 0;
}

EngineResult CPDF::SetUseStdFonts(bool value) {
  stdFonts->SetUseStdFonts(value);
  return 0;
}

bool CPDF::GetUseStdFonts() const noexcept { return stdFonts->GetUseStdFonts(); }

EngineResult CPDF::SetUseSystemFonts(bool value) {
  fontManager->Finder().SetUseSystemFonts(value);
  return 0;
}

bool CPDF::GetUseSystemFonts() const noexcept { return fontManager->Finder().GetUseSystemFonts(); }

EngineResult CPDF::AddFontSearchPathA(const char* folder, bool recursive) {
  static const char* const kOp = "AddFontSearchPath";
  try {
    CFontFinder& finder = fontManager->Finder();
    finder.AddSearchPath(folder, recursive);
    finder.ReadCandidates();
    // The result is the total number of known records, not the number this folder added.
    return fontManager->Records().Size();
  } catch (const CDrvException& e) {
    return ReportError(e.Code(), kOp);
  } catch (...) {
    return ReportError(kUnknownFailure, kOp);
  }
}

EngineResult CPDF::AddFontSearchPathW(const char16_t* folder, bool recursive) {
  // Checked before the conversion, which needs a string to read; the rest is shared with the
  // narrow version.
  if (IsEmpty(folder)) return ReportError(kNoPath, "AddFontSearchPath");
  std::string path;
  try {
    path = Utf16ToUtf8(folder);
  } catch (const std::bad_alloc&) {
    return ReportError(kOutOfMemory, "AddFontSearchPath");
  }
  return AddFontSearchPathA(path.c_str(), recursive);
}

EngineResult CPDF::ClearHostFonts() { return fontManager->Finder().Clear(); }

EngineResult CPDF::EnumHostFonts(void* data, ::TEnumFontProc callback) {
  CFontFinder& finder = fontManager->Finder();
  // Scans first, so that the enumeration does not depend on an earlier font search.
  finder.EnsureScanned();
  return finder.EnumFonts(data, callback);
}

EngineResult CPDF::EnumHostFontsEx(void* data, ::TEnumFontProcEx callback) {
  CFontFinder& finder = fontManager->Finder();
  finder.EnsureScanned();
  return finder.EnumFontsEx(data, callback);
}

int32_t CPDF::GetActiveFont() const noexcept { return gstate.font != nullptr ? gstate.font->GetHandle() : -1; }

EngineResult CPDF::GetFontEx(int32_t handle, ::TPDFFontInfo* info) {
  // The unsigned comparison covers both ends: -1 becomes 4294967295 and fails like any handle past
  // the end.
  if (static_cast<uint32_t>(handle) >= static_cast<uint32_t>(fonts.GetCount()))
    return ReportError(kInvalidHandle, "GetFontEx");
  if (info == nullptr) return ReportError(kNullPointer, "GetFontEx");
  return fonts[handle]->GetFontInfo(info);
}

// Needs a document but no open page. Without a page the font is loaded and its handle returned,
// but it does not become active.
EngineResult CPDF::LoadFont(const void* buffer, uint32_t length, int32_t style, double size, bool embed,
                            int32_t codePage) {
  static const char* const kOp = "LoadFont";
  if (const EngineResult r = RequireDocument(kOp); r < 0) return r;
  if (buffer == nullptr || length == 0) return ReportError(kShortBuffer, kOp);
  CStream stream(128);
  if (stream.Write(buffer, length) != static_cast<int32_t>(length)) return ReportError(kOutOfMemory, kOp);
  const EngineResult handle = fontManager->LoadFontFromStream(fonts, &stream, style, size, embed, codePage);
  if (handle < 0) return ReportError(handle, kOp);
  CFont* font = fonts[handle];
  if (HaveOpenPage()) {
    SetActiveFontObject(font);
    // Emulation is switched off here and not derived from the style argument.
    if (contentWriter != nullptr)
      contentWriter->flags &= ~(CContentWriter::kEmulateBold | CContentWriter::kEmulateItalic);
    if (PageHasFontName(*openPage, font, font->GetResourceName())) {
      // A clash gives "F1Ex" for "F1", set before the page registers the font.
      const std::string named = std::string(font->GetResourceName()) + "Ex";
      if (font->SetResourceName(named.c_str(), static_cast<uint32_t>(named.size())) < 0)
        return ReportError(kOutOfMemory, kOp);
    }
    if (openPage->AddResource(font) < 0) return ReportError(kOutOfMemory, kOp);
  }
  if (embed && (font->GetFlags() & kFontNoEmbedding)) {
    ReportError(kNotEmbeddable, kOp, font->GetFontName());
    if (!HaveOpenDoc()) return kNotEmbeddable;
  }
  return handle;
}

// Failures give null and are not reported; only a failed search or an exception sets lastError.
// gstate.font stays unchanged, so making the font active is left to the caller.
CFont* CPDF::LoadMetafileFont(const char16_t* name, bool caseSensitive, int32_t style, bool embed,
                              int32_t codePage, bool forPage) {
  if (!HaveOpenPage()) return nullptr;
  CFontManager& m = *fontManager;
  try {
    m.Finder().EnsureScanned();
    EngineResult result = kFontNotFound;
    CFont* font = m.LoadFont(fonts, m.charsetMode, name, true, caseSensitive, style, 10, embed, codePage,
                             m.selectionMode, &result);
    if (font == nullptr) {
      lastError = result;
      return nullptr;
    }
    if (font->GetHandle() < 0) return nullptr;
    // A font for drawing only is neither selected nor used by the page.
    if (!forPage) return font;
    m.SetSelectedFont(font);
    if (openPage->AddResource(font) < 0) return nullptr;
    return font;
  } catch (const CDrvException& e) {
    lastError = e.Code();
  } catch (...) {
    lastError = kUnknownFailure;
  }
  return nullptr;
}

// Tries the name, then substitutes. With codePage 5 the order is name, Arial, Helvetica; with
// codePage 2 it is name, then Arial if pdfVersion is 14, else Helvetica. An empty name goes
// straight to the substitutes.
CFont* CPDF::LoadFontWithFallback(const char* name, int32_t style, int32_t codePage) {
  CFontManager& m = *fontManager;
  try {
    m.Finder().EnsureScanned();
    EngineResult result = kFontNotFound;
    CFont* font = IsEmpty(name) ? nullptr : FindEx(m, fonts, name, style, true, codePage, &result);
    if (font == nullptr && codePage != 2)
      font = Find(m, fonts, "Arial", true, false, style, -1, true, 2, 0, &result);
    if (font == nullptr) {
      const char* last = codePage == 2 && pdfVersion == 14 ? "Arial" : "Helvetica";
      font = Find(m, fonts, last, true, false, style, -1, true, 2, 0, &result);
    }
    // Set only when every attempt failed, so a substitute that was found leaves lastError alone.
    if (font == nullptr) lastError = result;
    return font;
  } catch (const CDrvException& e) {
    lastError = e.Code();
  } catch (...) {
    lastError = kUnknownFailure;
  }
  return nullptr;
}

// A null font is replaced through the fallback search with style 0 and code page 2. A size of 0 or
// less keeps the size the font has.
CFont* CPDF::ActivateFont(const char* name, CFont* font, double size) {
  if (font == nullptr) font = LoadFontWithFallback(name, 0, 2);
  if (font == nullptr) return nullptr;
  if (size > 0) font->SetSize(size);
  SetActiveFontObject(font);
  // A fixed name makes SelectFont skip its renaming, so the font keeps this resource name when it
  // is selected later.
  font->SetNameFixed(true);
  return font;
}

}  // namespace ZADADU
