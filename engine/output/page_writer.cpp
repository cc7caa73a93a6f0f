// The dictionaries and resource dictionaries of pages, templates and
// patterns.
#include <cstring>

#include "foundation/string_writer.h"
#include "output/action.h"
#include "output/annotation.h"
#include "output/article_thread.h"
#include "output/field.h"
#include "output/optional_content.h"
#include "output/page.h"

namespace ZADADU {

namespace {

// Returned for a kind or pattern type that has no dictionary form here, and for a shading pattern
// without its shading.
constexpr EngineResult kUnknownKind = MakeError(kErrFatal, 105);

// The comparison is exact, so a matrix that differs from the identity only by rounding still
// counts as set and is written.
bool IsIdentity(const double* m) noexcept {
  return m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 1 && m[4] == 0 && m[5] == 0;
}

// A null box stands for one that is not set and writes nothing, which leaves the reader to the PDF
// default.
void WriteFloatBox(CStream& stream, const char* key, const std::unique_ptr<float[]>& box) {
  if (box) stream.Printf("/%s[%.2f %.2f %.2f %.2f]", key, box[0], box[1], box[2], box[3]);
}

// The key comes without its slash. The number is written as it stands, so the numbering pass must
// have run before.
void WriteReference(CStream& stream, const char* key, int32_t number) {
  stream.Printf("/%s %d 0 R", key, number);
}

}  // namespace

// The format must hold six floating-point conversions, in the order of the matrix; callers choose
// the precision through it. An unset or identity matrix is left out because identity is the PDF
// default.
EngineResult CPage::WriteMatrixIfSet(CStream& stream, const char* format) {
  if (matrix && !IsIdentity(matrix.get()))
    stream.Printf(format, matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]);
  return stream.GetError();
}

// The date string belongs to this object: it is encrypted with its key.
EngineResult CPage::WriteLastModified(CStream& stream, CStringWriter& strings) {
  if (!lastModified) return 0;
  stream.Write("/LastModified", 13);
  const char* text = lastModified.get();
  // The object's own number goes into the encryption, so header.number must be final before the
  // dictionary is written.
  return strings.WriteEncryptedString(stream, reinterpret_cast<const uint8_t*>(text),
                                      static_cast<uint32_t>(std::strlen(text)), header.number);
}

// How the object ends depends on its kind. Pages, named templates and shading patterns are plain
// dictionaries and are closed with endobj in here. Templates and tiling patterns are streams:
// their dictionary is left open, so the caller still has to add the stream's keys, close it and
// write the content.
EngineResult CPage::WriteDictionary(CStream& stream, CStringWriter& strings) {
  EngineResult result;
  switch (kind) {
    case kPageKindPage:
      stream.Printf("/Type/Page/Parent %d 0 R/Contents %d 0 R", treeParent, contentNumber);
      result = WritePageKeys(stream, strings);
      break;
    case kPageKindNamedTemplate:
      stream.Printf("/Type/Template/Contents %d 0 R", contentNumber);
      result = WritePageKeys(stream, strings);
      break;
    case kPageKindTemplate:
      result = WriteTemplateKeys(stream, strings);
      break;
    case kPageKindPattern: {
      auto& pattern = static_cast<CPattern&>(*this);
      if (pattern.patternType == 0 || pattern.patternType == 1) {
        // The stored types count from 0 and the PDF values from 1: patternType 0 (coloured) gives
        // /PaintType 1, and the default tilingType 1 gives /TilingType 2.
        stream.Printf("/Type/Pattern/PatternType 1/PaintType %d", pattern.patternType + 1);
        stream.Printf("/TilingType %d/BBox[%f %f %f %f]", pattern.tilingType + 1, mediaBox[0], mediaBox[1],
                      mediaBox[2], mediaBox[3]);
        // PDF does not allow a step of zero, so the steps count only as a pair. With xStep 20 and
        // yStep 0 on a box of 0 0 595 842, both are replaced and the cell size is written: /XStep
        // 595 and /YStep 842.
        if (pattern.xStep != 0 && pattern.yStep != 0)
          stream.Printf("/XStep %f/YStep %f", pattern.xStep, pattern.yStep);
        else
          stream.Printf("/XStep %f/YStep %f", mediaBox[2] - mediaBox[0], mediaBox[3] - mediaBox[1]);
        WriteMatrixIfSet(stream, "/Matrix[%.2f %.2f %.2f %.2f %.2f %.2f]");
        result = WriteResources(stream);
      } else if (pattern.patternType == 2) {
        // Checked before anything is written, since the shading's number is needed for the first
        // keys.
        if (pattern.shading == nullptr) return kUnknownKind;
        stream.Printf("/Type/Pattern/PatternType 2/Shading %d 0 R", pattern.shading->GetObjectNumber());
        WriteMatrixIfSet(stream, "/Matrix[%.2f %.2f %.2f %.2f %.2f %.2f]");
        if (pattern.extGState != nullptr) WriteReference(stream, "ExtGState", pattern.extGState->GetObjectNumber());
        // A shading pattern has no content stream, so the object is complete here.
        stream.Write(">>\rendobj\r", 10);
        result = stream.GetError();
      } else {
        return kUnknownKind;
      }
      break;
    }
    default:
      return kUnknownKind;
  }
  // The returns of kUnknownKind above do not get here and leave the bit clear.
  header.flags |= kObjNumbered;
  return result;
}

// Shared by pages and named templates. Closes the dictionary and the object itself, unless a step
// fails and its code is returned first.
EngineResult CPage::WritePageKeys(CStream& stream, CStringWriter& strings) {
  stream.Printf("/MediaBox[%.2f %.2f %.2f %.2f]", mediaBox[0], mediaBox[1], mediaBox[2], mediaBox[3]);
  WriteFloatBox(stream, "ArtBox", artBox);
  WriteFloatBox(stream, "BleedBox", bleedBox);
  // Only the width decides. The default box 0 0 0 0 has width 0 and is left out, and the reader
  // then uses the media box.
  if (cropBox[2] - cropBox[0] > 1)
    stream.Printf("/CropBox[%.2f %.2f %.2f %.2f]", cropBox[0], cropBox[1], cropBox[2], cropBox[3]);
  WriteFloatBox(stream, "TrimBox", trimBox);
  if (rotate != 0) stream.Printf("/Rotate %d", rotate);
  if (const EngineResult written = WriteLastModified(stream, strings); written < 0) return written;
  // 0 is a valid key of the parent tree; -1 means none.
  if (structParents >= 0) stream.Printf("/StructParents %d", structParents);
  static const char* const kTabs[] = {"/Tabs/R", "/Tabs/C", "/Tabs/S"};
  // 0, 1 and 2 choose row, column and structure order; any other value, such as the default 3,
  // writes no key.
  if (tabOrder >= 0 && tabOrder <= 2) stream.Write(kTabs[tabOrder], 7);
  if (!templateInstantiated.IsEmpty()) {
    stream.Write("/TemplateInstantiated", 21);
    templateInstantiated.Write(stream);
  }
  if (userUnit != 1.0f) stream.Printf("/UserUnit %f", userUnit);
  bool open = false;
  for (const PageAction& entry : actions) {
    // A chain whose actions are all left out writes no entry.
    CAction* head = entry.action != nullptr ? CAction::FromId(entry.action)->Live() : nullptr;
    if (head == nullptr) continue;
    // The dictionary is opened by the first live action, so a page whose actions are all skipped
    // gets no empty /AA.
    if (!open) stream.Write("/AA<<", 5);
    open = true;
    stream.Printf(entry.trigger == 1 ? "/O %d 0 R" : "/C %d 0 R", head->id.Number());
  }
  if (open) stream.Write(">>", 2);
  // Only numbered annotations are written; the others are named nowhere.
  bool listed = false;
  for (void* item : annotations) {
    const auto* annot = static_cast<const CAnnotation*>(item);
    if (!annot->IsWritten()) continue;
    // The first entry opens the array and later ones add to it. The flag carries over to the
    // fields below, because a page may have only one /Annots key: annotations 12 and 15 with field
    // 20 give "/Annots[12 0 R 15 0 R 20 0 R]".
    stream.Printf(listed ? " %d 0 R" : "/Annots[%d 0 R", annot->id.Number());
    listed = true;
  }
  // The widgets of the page's fields follow the annotations.
  if (kind == kPageKindPage) {
    for (void* item : fields) {
      const auto* field = static_cast<const CField*>(item);
      if (!field->IsWritten()) continue;
      stream.Printf(listed ? " %d 0 R" : "/Annots[%d 0 R", field->id.Number());
      listed = true;
    }
  }
  if (listed) stream.Write("]", 1);
  if (beads.GetCount() > 0) {
    stream.Write("/B[", 3);
    for (int32_t i = 0; i < beads.GetCount(); ++i)
      stream.Printf(i == 0 ? "%d 0 R" : " %d 0 R", static_cast<const ArticleBead*>(beads[i])->number);
    stream.Write("]", 1);
  }
  // Has to come before the closing ">>", as it adds the resources and further keys to this same
  // dictionary.
  const EngineResult result = WriteResources(stream);
  if (result < 0) return result;
  stream.Write(">>\rendobj\r", 10);
  return stream.GetError();
}

// The media box serves as the form's /BBox. The dictionary stays open on return, because a form is
// a stream.
EngineResult CPage::WriteTemplateKeys(CStream& stream, CStringWriter& strings) {
  stream.Printf("/Subtype/Form/BBox[%f %f %f %f]", mediaBox[0], mediaBox[1], mediaBox[2], mediaBox[3]);
  WriteMatrixIfSet(stream, "/Matrix[%f %f %f %f %f %f]");
  if (const EngineResult written = WriteLastModified(stream, strings); written < 0) return written;
  // Its marked content is found through its own parent-tree entry.
  if (structParents >= 0) stream.Printf("/StructParents %d", structParents);
  if (structParent >= 0) stream.Printf("/StructParent %d", structParent);
  return WriteResources(stream);
}

// Adds to a dictionary that is already open and does not close it, so that pages, templates and
// tiling patterns can each end their object in their own way.
EngineResult CPage::WriteResources(CStream& stream) {
  // A template without resources of its own still has its other keys.
  if (!HasNoResources()) {
    if (const EngineResult result = WriteResourceDictionary(stream); result < 0) return result;
  }

  if (metadata != nullptr) WriteReference(stream, "Metadata", metadata->Number());
  if (boxColorInfo != nullptr) WriteReference(stream, "BoxColorInfo", boxColorInfo->Number());
  // Null for templates and patterns, even when they hold a record, so the key appears only on
  // pages and named templates.
  if (const ObjectId* info = WrittenSeparationInfo()) WriteReference(stream, "SeparationInfo", info->Number());
  if (transition != nullptr) WriteReference(stream, "Trans", transition->Number());
  if (thumbnail != nullptr) WriteReference(stream, "Thumb", thumbnail->header.number);
  // A duration of 0 is written; the default -1 means that none was set.
  if (duration >= 0) stream.Printf("/Dur %d", duration);
  // A group that is not listed gets no reference.
  if (ocg != nullptr && ocg->IsListed()) WriteReference(stream, "OC", ocg->header.number);
  if (group != nullptr) WriteReference(stream, "Group", group->Number());
  return stream.GetError();
}

EngineResult CPage::WriteResourceDictionary(CStream& stream) {
  // Images bring in the longest list, which names /Text as well, so the font flag matters only
  // when no images are used.
  if (!UsesFonts() && !UsesImages())
    stream.Write("/Resources<</ProcSet[/PDF]", 26);
  else if (!UsesImages())
    stream.Write("/Resources<</ProcSet[/PDF/Text]", 31);
  else
    stream.Write("/Resources<</ProcSet[/PDF/Text/ImageB/ImageC/ImageI]", 52);
  if (UsesFonts()) {
    bool open = false;
    int32_t pos = 0;
    // The font flag alone does not open /Font: the key is written at the first entry found, and
    // left out when no font in use is listed.
    while (ResourceNameList* entry = NextResourceOfKind(&pos, kResFont)) {
      if (!open) stream.Write("/Font<<", 7);
      open = true;
      entry->WriteEntries(stream);
    }
    if (open) stream.Write(">>", 2);
  }
  const EngineResult result = WriteResourceDicts(stream);
  if (result < 0) return result;
  stream.Write(">>", 2);
  return stream.GetError();
}

EngineResult CPage::WriteResourceDicts(CStream& stream) {
  auto writeEntries = [&](int32_t resourceKind) {
    int32_t pos = 0;
    while (ResourceNameList* entry = NextResourceOfKind(&pos, resourceKind)) entry->WriteEntries(stream);
  };
  // Unlike /Font above, the flag alone decides here: a kind that is flagged but has no entry in
  // use gives an empty dictionary, which PDF permits.
  auto writeDict = [&](bool used, int32_t resourceKind, const char* key) {
    if (!used) return;
    stream.Write(key, static_cast<uint32_t>(std::strlen(key)));
    writeEntries(resourceKind);
    stream.Write(">>", 2);
  };
  writeDict(UsesColorSpaces(), kResColorSpace, "/ColorSpace<<");
  writeDict(UsesExtGStates(), kResExtGState, "/ExtGState<<");
  writeDict(UsesPatterns(), kResPattern, "/Pattern<<");
  writeDict(UsesShadings(), kResShading, "/Shading<<");
  // Forms, images and PostScript XObjects share one PDF dictionary, so any of the three flags
  // opens it and all three kinds are written into it. Separate calls of writeDict would repeat the
  // /XObject key.
  if (UsesImages() || UsesPostScriptXObjects() || UsesTemplates()) {
    stream.Write("/XObject<<", 10);
    writeEntries(kResTemplate);
    writeEntries(kResImage);
    writeEntries(kResPostScript);
    stream.Write(">>", 2);
  }
  // Marked content refers to optional content groups by name through /Properties, hence the key.
  writeDict(UsesOCGs(), kResOptionalContent, "/Properties<<");
  return stream.GetError();
}

}  // namespace ZADADU
