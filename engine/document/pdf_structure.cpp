// The document's structure tree: creating and deleting it, opening and
// closing tags in the open page or template, and tagging annotations and
// fields.
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

#include "document/pdf.h"
#include "foundation/error_codes.h"
#include "import/pdf_import.h"
#include "output/annotation.h"
#include "output/content_writer.h"
#include "output/field.h"
#include "output/page.h"
#include "output/struct_tree.h"

namespace ZADADU {

namespace {

constexpr EngineResult kNoOpenTag = MakeError(kErrState, 375);

}  // namespace

void CPDF::SetStructElem(CStructTreeRoot* element) noexcept {
  structElem = element;
  // The open object and the objects it is drawn in tag through it too.
  for (CPage* object = openPage; object != nullptr; object = object->parentObject) {
    CContentWriter* writer = object->GetContentWriterIfAny();
    if (writer != nullptr && object->kind != kPageKindPattern) writer->structElem = element;
  }
}

void CPDF::AssignStructParents() noexcept {
  for (CPage* page : pages) page->structParents = -1;
  for (CPage* templ : templates) templ->structParents = -1;
  for (CPage* templ : namedTemplates) templ->structParents = -1;
  for (CField* field : acroForm.fields) field->structParent = -1;
  for (CAnnotation* annot : annotations) annot->structParent = -1;
  flags.structTreeDeleted = true;
}

EngineResult CPDF::CreateStructureTree() {
  // Imported content carries no tags of this document's tree.
  if (structTree || flags.importedUntagged) {
    SetStructElem(nullptr);
    return -1;
  }
  structTree.reset(new (std::nothrow) CStructTreeRoot(0));
  if (!structTree) return ReportError(kOutOfMemory, "CreateStructureTree");
  structTree->markInfo.marked = true;
  AssignStructParents();
  SetStructElem(structTree.get());
  return 0;
}

void CPDF::DeleteStructureTree() noexcept {
  if (!structTree) return;
  SetStructElem(nullptr);
  // The keys into the tree go with it; a later tree (another file's) may
  // use the same numbers for other pages. Keys of pages this import file
  // just brought name no entry of this tree and stay for its own.
  const CStructTreeRoot& tree = *structTree;
  auto releaseStream = [&](CPage* stream) {
    if (tree.HasEntryFor(stream) || tree.HoldsContentKey(stream->structParents, stream)) stream->structParents = -1;
    if (tree.HoldsObjectKey(stream->structParent, &stream->header)) stream->structParent = -1;
  };
  for (CPage* page : pages) releaseStream(page);
  for (CPage* templ : templates) releaseStream(templ);
  for (CPage* templ : namedTemplates) releaseStream(templ);
  for (CField* field : acroForm.fields)
    if (tree.HoldsObjectKey(field->structParent, &field->id)) field->structParent = -1;
  for (CAnnotation* annot : annotations)
    if (tree.HoldsObjectKey(annot->structParent, &annot->id)) annot->structParent = -1;
  structTree.reset();
  flags.structTreeDeleted = true;
  // The import file's elements went with the tree: a later import of its
  // tree makes them anew.
  if (importParser) importParser->ForgetStructTree();
}

void CPDF::RemoveStructureOf(const CPage* page) noexcept {
  if (!structTree) return;
  std::unordered_set<const CStructElement*> gone;
  try {
    std::vector<std::pair<const ObjectId*, int32_t>> objects;
    for (CAnnotation* annot : annotations)
      if (annot->page == page) objects.emplace_back(&annot->id, annot->structParent);
    for (CField* field : acroForm.fields)
      if (field->page == page) objects.emplace_back(&field->id, field->structParent);
    gone = structTree->RemovePage(page, objects);
  } catch (const std::bad_alloc&) {
    // A tree that still names the page's content would mislead readers.
    DeleteStructureTree();
    return;
  }
  if (importParser) importParser->ForgetStructElements(gone);
}

template <class Char>
EngineResult CPDF::OpenTag(int32_t type, const char* lang, const Char* alt, const Char* expansion) {
  static const char kOp[] = "OpenTag";
  if (type < 0 || type >= kStructTypeCount) return ReportError(kEnumNotDefined, kOp);
  if (contentWriter == nullptr) return ReportError(kNoOpenPage, kOp);
  EngineResult r;
  if constexpr (std::is_same_v<Char, char>)
    r = contentWriter->BeginMarkedContentA(type, lang, alt, expansion);
  else
    r = contentWriter->BeginMarkedContentW(type, lang, alt, expansion);
  // Untagged documents may call this unconditionally: no tree, no message.
  return r < -1 ? ReportError(r, kOp) : r;
}

EngineResult CPDF::OpenTagA(int32_t type, const char* lang, const char* alt, const char* expansion) {
  return OpenTag(type, lang, alt, expansion);
}

EngineResult CPDF::OpenTagW(int32_t type, const char* lang, const char16_t* alt, const char16_t* expansion) {
  return OpenTag(type, lang, alt, expansion);
}

EngineResult CPDF::CloseTag() {
  static const char kOp[] = "CloseTag";
  if (contentWriter == nullptr) return ReportError(kNoOpenPage, kOp);
  if (contentWriter->markedDepth == 0) return ReportError(kNoOpenTag, kOp);
  return contentWriter->EndMarkedContent();
}

EngineResult CPDF::AddObjToStructElem(CPage* page, const ObjectId* object, int32_t kind, int32_t* structParent) {
  if (!structTree || structElem == nullptr) return 0;
  if (page != nullptr) page->tabOrder = 2;  // the structure order
  return structTree->AddObjectRef(object, kind, page, structParent);
}

}  // namespace ZADADU
