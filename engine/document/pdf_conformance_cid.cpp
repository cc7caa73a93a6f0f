// The font step of the conformance check for imported CID fonts: the
// program's widths matched to /W, the ToUnicode map written anew, a CIDSet
// prepared; the stored objects the font is written from take the results,
// as the /Widths of simple fonts take the widths the content check matched.
#include <new>
#include <string>
#include <vector>

#include "document/imported_objects.h"
#include "document/pdf.h"
#include "document/raw_object_edit.h"
#include "fonts/font.h"
#include "fonts/font_errors.h"
#include "fonts/imported_font.h"
#include "foundation/error_codes.h"
#include "foundation/format.h"

namespace ZADADU {

namespace {

constexpr EngineResult kNonEmbeddedCID = MakeError(kErrFatal, 322);
constexpr EngineResult kOpenTypeFont = MakeError(kErrFatal, 333);
constexpr EngineResult kNonEmbeddedCMap = MakeError(kErrFatal, 385);

bool IsPredefinedIdentity(const CMapHolder* encoding) {
  return encoding != nullptr && encoding->cmap == nullptr &&
         (encoding->cmapName == "Identity-H" || encoding->cmapName == "Identity-V");
}

// The stored objects of a Type 0 font: its descendant and its descriptor.
struct CIDObjects {
  RawObject* descendant = nullptr;
  RawObject* descriptor = nullptr;
};

CIDObjects FindCIDObjects(const ImportedFont& record) {
  CIDObjects o;
  if (record.dict == nullptr) return o;
  o.descendant = FindRawReference(*record.dict, "/DescendantFonts");
  if (o.descendant != nullptr) o.descriptor = FindRawReference(*o.descendant, "/FontDescriptor");
  return o;
}

// /W as PDF syntax: "first [w ...]" for lists, "first last w" for ranges.
std::string WidthsText(const CIDWidthList& list) {
  std::string text = "[";
  char number[40];
  auto put = [&](const char* format, auto value) {
    FormatText(number, number + sizeof number - 1, format, value);
    text += number;
  };
  for (const auto& e : list) {
    put("%d ", static_cast<int32_t>(e->GetFirst()));
    if (e->IsList()) {
      text += '[';
      for (uint32_t i = 0; i < e->GetCount(); ++i) put(i == 0 ? "%f" : " %f", static_cast<double>(e->GetWidth(i)));
      text += "] ";
    } else {
      put("%d ", static_cast<int32_t>(e->GetLast()));
      put("%f ", static_cast<double>(e->GetUniformWidth()));
    }
  }
  if (text.size() > 1) text.pop_back();
  return text + "]";
}

// /Widths as PDF syntax.
std::string SimpleWidthsText(const std::vector<float>& widths) {
  std::string text = "[";
  char number[40];
  for (float w : widths) {
    FormatText(number, number + sizeof number - 1, text.size() > 1 ? " %f" : "%f", static_cast<double>(w));
    text += number;
  }
  return text + "]";
}

// The CIDSet bits a check prepared and its content check filled go into the
// descriptor's CIDSet stream, a new one where it has none.
EngineResult WriteCIDSet(CPDF& pdf, ImportedFont& record, int32_t compression) {
  if (!record.cidSetPrepared || record.descendant == nullptr) return 0;
  record.cidSetPrepared = false;
  const CIDObjects objects = FindCIDObjects(record);
  if (objects.descriptor == nullptr) return kErrProgramUnknown;
  RawObject* cidSet = FindRawReference(*objects.descriptor, "/CIDSet");
  if (cidSet == nullptr) {
    cidSet = pdf.NewRawObject();
    if (cidSet == nullptr) return kOutOfMemory;
    if (const EngineResult r = SetRawKeyReference(*objects.descriptor, "/CIDSet", cidSet); r < 0) return r;
  }
  const std::vector<uint8_t>& bits = record.descendant->cidSet;
  return ReplaceRawStream(*cidSet, "", bits.data(), static_cast<uint32_t>(bits.size()), compression);
}

}  // namespace

EngineResult CPDF::CheckCIDFontConformance(CFont* font) {
  auto* record = static_cast<ImportedFont*>(font->GetImported());
  record->cidSetPrepared = false;
  CIDFontImport* cid = record->descendant;
  FontFileImport* file = cid != nullptr && cid->descriptor != nullptr ? cid->descriptor->fontFile.get() : nullptr;
  if (file != nullptr && file->subtype == 2) return kOpenTypeFont;
  const CMapHolder* encoding = record->encodingPart.get();
  if (cid == nullptr || file == nullptr) return kNonEmbeddedCID;
  const bool trueType = cid->kind == 1;
  // A TrueType CID font's codes must reach its glyphs through a CMap the
  // reader has.
  if (trueType && (encoding == nullptr || (encoding->cmap == nullptr && !IsPredefinedIdentity(encoding))))
    return kNonEmbeddedCMap;
  const CIDObjects objects = FindCIDObjects(*record);
  if (objects.descriptor == nullptr) return kErrProgramUnknown;

  if (const EngineResult r = cid->BuildWidths(); r < 0) return r;
  EngineResult widths = 0;
  if (trueType) {
    widths = font->RebuildTrueTypeProgram();
    if (widths < 0) return widths;
  } else if (const EngineResult r = font->CreateCFFParser(); r < 0) {
    return r;
  }
  const EngineResult toUnicode = font->RebuildToUnicode();
  if (toUnicode < 0) return toUnicode;
  const EngineResult cidSetPrepared = font->PrepareCIDSet();
  if (cidSetPrepared < 0) return cidSetPrepared;
  if (!trueType && !IsPredefinedIdentity(encoding) && !record->hasToUnicode) return kNonEmbeddedCMap;

  // The stored objects take what changed.
  if (trueType) {
    RawObject* program = FindRawReference(*objects.descriptor, "/FontFile2");
    if (program == nullptr) return kErrProgramUnknown;
    const std::string length1 = "/Length1 " + std::to_string(file->data.size());
    if (const EngineResult r = ReplaceRawStream(*program, length1.c_str(), file->data.data(),
                                                static_cast<uint32_t>(file->data.size()), compressionLevel);
        r < 0)
      return r;
  }
  if (widths > 0) {
    if (objects.descendant == nullptr) return kErrProgramUnknown;
    std::string text;
    try {
      text = WidthsText(cid->w);
    } catch (const std::bad_alloc&) {
      return kOutOfMemory;
    }
    if (const EngineResult r = SetRawKey(*objects.descendant, "/W", text.c_str()); r < 0) return r;
  }
  if (toUnicode > 0) {
    // The map written anew goes into an object of the font's own: other
    // fonts naming the file's map keep it as it was.
    RawObject* stream = record->ownToUnicode;
    if (stream == nullptr) {
      if (FindRawReference(*record->dict, "/ToUnicode") == nullptr) return kErrProgramUnknown;
      stream = NewRawObject();
      if (stream == nullptr) return kOutOfMemory;
      if (const EngineResult r = SetRawKeyReference(*record->dict, "/ToUnicode", stream); r < 0) return r;
      record->ownToUnicode = stream;
    }
    if (const EngineResult r = ReplaceRawStream(*stream, "", record->toUnicode->data.data(),
                                                static_cast<uint32_t>(record->toUnicode->data.size()),
                                                compressionLevel);
        r < 0)
      return r;
  }
  // A CIDSet the check could not fill, or whose content check refuses,
  // stays as the file wrote it, or absent.
  record->cidSetPrepared = cidSetPrepared == 0;
  return 0;
}

EngineResult CPDF::WriteRepairedFonts() {
  ImportedObjects* imported = Imported();
  if (imported == nullptr) return kOutOfMemory;
  for (ImportedFont* record : imported->fonts) {
    if (record == nullptr) continue;
    if (const EngineResult r = WriteCIDSet(*this, *record, compressionLevel); r < 0) return r;
    if (!record->widthsRepaired || record->dict == nullptr) continue;
    std::string text;
    try {
      text = SimpleWidthsText(record->widths);
    } catch (const std::bad_alloc&) {
      return kOutOfMemory;
    }
    if (const EngineResult r = SetRawKey(*record->dict, "/Widths", text.c_str()); r < 0) return r;
    record->widthsRepaired = false;
  }
  return 0;
}

}  // namespace ZADADU
