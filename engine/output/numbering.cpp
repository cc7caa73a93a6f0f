// The numbering pass of the document: every object in use gets its object
// number in the order in which the file writer writes it. Objects that the
// first page or the document level use are marked first and numbered last,
// in the front section.

#include "document/pdf.h"
#include "output/annotation.h"
#include "output/optional_content.h"
#include "output/page.h"
#include "output/pdf_date.h"
#include "output/transparency_group.h"
#include "security/security_handler.h"

namespace ZADADU {

namespace {

// The resource kinds of a page in numbering order, before and after the
// content stream's number.
constexpr int32_t kKindsBeforeContent[] = {kResFont, kResColorSpace, kResExtGState, kResPattern, kResShading};
constexpr int32_t kKindsAfterContent[] = {kResTemplate, kResImage, kResPostScript, kResOptionalContent};

int32_t NumberKind(CPDF& document, const CPage& page, int32_t kind, int32_t next, bool mark, bool assign) {
  int32_t pos = 0;
  while (next >= 0) {
    ResourceNameList* entry = page.NextResourceOfKind(&pos, kind);
    if (entry == nullptr) break;
    auto* resource = const_cast<CResource*>(static_cast<const CResource*>(entry->owner));
    next = resource->AssignNumbers(document, next, mark, assign);
  }
  return next;
}

// Makes an object the open one for a step and gives the old one back.
class OpenPageScope {
 public:
  OpenPageScope(CPDF& document, CPage* page) noexcept : document_(document), saved_(document.openPage) {
    document.openPage = page;
  }
  ~OpenPageScope() { document_.openPage = saved_; }
  OpenPageScope(const OpenPageScope&) = delete;
  OpenPageScope& operator=(const OpenPageScope&) = delete;

 private:
  CPDF& document_;
  CPage* saved_;
};

// Runs a step on a resource object only when the step changes its header:
// otherwise everything it uses was handled when it was marked or numbered,
// and a template that (through others) uses itself ends here.
template <class Step>
int32_t WhenChanged(NumberedObject& header, int32_t next, bool mark, bool assign, Step step) {
  const uint32_t before = header.flags;
  next = header.AssignNumber(next, mark, assign);
  if (next < 0 || header.flags == before) return next;
  return step(next);
}

}  // namespace

int32_t CPage::AssignNumbers(CPDF& document, int32_t next, bool mark, bool assign) {
  return document.NumberTemplate(this, next, mark, assign);
}

int32_t CPattern::AssignNumbers(CPDF& document, int32_t next, bool mark, bool assign) {
  return document.NumberPattern(this, next, mark, assign);
}

int32_t CPDF::NumberPage(int32_t next, bool mark, bool assign) {
  CPage* page = openPage;
  if (page == nullptr || next < 0) return next;
  next = page->header.AssignNumber(next, mark, assign);
  // An outline shown when the file opens goes into the front section.
  if (mark && page->kind == kPageKindPage && catalog.pageMode == 1) next = NumberOutlines(next, !assign, true);
  // The page's additional actions, written right after its dictionary.
  for (const PageAction& entry : page->actions) {
    if (next < 0) return next;
    if (entry.action != nullptr) next = CAction::FromId(entry.action)->AssignNumbers(next, mark, assign);
  }
  next = NumberPageAnnots(next, mark, assign);
  next = NumberPageFields(next, mark, assign);
  return NumberPageContents(next, mark, assign);
}

// The open action and the catalog's event chains go into the front
// section: marked before any page is numbered, numbered with the catalog.
static int32_t NumberDocumentActions(CPDF& d, int32_t next, bool assign) {
  if (d.openAction != nullptr && next >= 0) next = d.openAction->AssignNumbers(next, true, assign);
  return d.NumberActionList(d.documentEvents.get(), next, true, assign);
}

// Everything the open page uses; the outlines, actions, annotations and
// form fields are numbered by their own Parts' steps.
int32_t CPDF::NumberPageContents(int32_t next, bool mark, bool assign) {
  CPage* page = openPage;
  for (int32_t kind : kKindsBeforeContent) next = NumberKind(*this, *page, kind, next, mark, assign);
  next = page->AssignContentNumber(next, assign);
  for (int32_t kind : kKindsAfterContent) next = NumberKind(*this, *page, kind, next, mark, assign);
  if (next < 0) return next;
  if (page->metadata != nullptr) next = page->metadata->AssignNumber(next, mark, assign);
  // Stored objects bring what they refer to.
  if (page->boxColorInfo != nullptr) next = RawObject::FromId(page->boxColorInfo)->AssignNumbers(next, mark, assign, false);
  if (ObjectId* info = page->WrittenSeparationInfo()) next = info->AssignNumber(next, mark, assign);
  if (page->transition != nullptr) next = RawObject::FromId(page->transition)->AssignNumbers(next, mark, assign, false);
  if (page->thumbnail != nullptr) next = page->thumbnail->AssignNumbers(*this, next, mark, assign);
  if (page->ocg != nullptr) next = page->ocg->AssignNumbers(*this, next, mark, assign);
  if (page->group != nullptr) next = CTransparencyGroup::FromId(page->group)->AssignNumbers(*this, next, mark, assign);
  return next;
}

int32_t CPDF::NumberTemplate(CPage* templ, int32_t next, bool mark, bool assign) {
  return WhenChanged(templ->header, next, mark, assign, [&](int32_t n) {
    OpenPageScope scope(*this, templ);
    return NumberPageContents(n, mark, assign);
  });
}

int32_t CPDF::NumberPattern(CPattern* pattern, int32_t next, bool mark, bool assign) {
  return WhenChanged(pattern->header, next, mark, assign, [&](int32_t n) {
    if (pattern->patternType == 2) {
      if (pattern->shading != nullptr) n = pattern->shading->AssignNumbers(*this, n, mark, assign);
      if (pattern->extGState != nullptr && n >= 0) n = pattern->extGState->AssignNumbers(*this, n, mark, assign);
      return n;
    }
    OpenPageScope scope(*this, pattern);
    return NumberPageContents(n, mark, assign);
  });
}

int32_t CPDF::NumberPagesTree(int32_t next) {
  if (next < 0) return next;
  const int32_t count = pages.GetCount();
  int32_t nodes = 0;
  if (count > 10) {
    for (int64_t divisor = 10; divisor <= 1000000 && count >= divisor; divisor *= 10)
      nodes += static_cast<int32_t>((count + divisor - 1) / divisor);
  }
  pageTreeNodeCount = nodes;
  const int32_t first = next;
  if (nodes == 0) {
    pagesTree = next++;
    for (CPage* page : pages) page->treeParent = pagesTree;
    return next;
  }
  for (int32_t i = 0; i < count; ++i) pages[i]->treeParent = first + i / 10;
  next += nodes;
  pagesTree = next++;
  return next;
}

EngineResult CPDF::NumberObjects() {
  // One clock reading for the whole file: appearances built below show it
  // and the dates written later repeat it (a test seam can fix it).
  documentTime = static_cast<int64_t>(DocumentClockNow());
  frontStart = frontCount = catalogNumber = infoNumber = metadataNumber = firstPageNumber = 0;
  catalog.outlineRoot = catalog.threadsRef = 0;
  OpenPageScope scope(*this, openPage);
  // A tree without elements or parent-tree entries has nothing to say,
  // unless a tagged file brought it: the output stays marked as tagged.
  if (structTree && structTree->elements.empty() && structTree->parentTree.empty() && !flags.structTreeImported)
    DeleteStructureTree();
  // An annotation or field keeps its key only where the tree's entry is
  // its own element: a key of another file's tree names other objects.
  for (CField* field : acroForm.fields)
    if (!structTree || !structTree->HoldsObjectKey(field->structParent, &field->id)) field->structParent = -1;
  for (CAnnotation* annot : annotations)
    if (!structTree || !structTree->HoldsObjectKey(annot->structParent, &annot->id)) annot->structParent = -1;
  // Every widget shows itself: what was never drawn or a change dropped is
  // drawn now, before anything is numbered.
  if (const EngineResult r = CreateFieldAppearances(); r < 0) return r;

  int32_t next = nextObjectNumber;
  auto failed = [&]() {
    nextObjectNumber = next;
    return next < 0;
  };
  CPage* first = pages.GetCount() > 0 ? pages[0] : nullptr;

  // The optional content goes into the front section.
  next = NumberOptionalContent(next, true, false);
  next = NumberDocumentActions(*this, next, false);
  // Mark everything the first page uses, and the form's fonts with it.
  openPage = first;
  next = MarkFormFonts(next);
  next = NumberPage(next, true, false);
  if (failed()) return next;
  // The other pages in the main section, skipping marked objects.
  for (int32_t i = 1; i < pages.GetCount(); ++i) {
    openPage = pages[i];
    next = NumberPage(next, false, true);
    if (failed()) return next;
  }
  if (catalog.pageMode != 1) next = NumberOutlines(next, false, false);
  next = NumberPagesTree(next);
  next = NumberNamedDests(next);
  next = NumberEmbeddedFiles(next);
  next = NumberTemplates(next);
  if (structTree && next >= 0) next = structTree->AssignNumbers(next);
  next = NumberOutputIntents(next);
  if (failed()) return next;
  infoNumber = next++;
  metadataNumber = next++;

  // The front section: the catalog, the document-level dictionaries and the
  // first page with everything marked.
  frontStart = next;
  catalogNumber = next++;
  next = NumberDocumentActions(*this, next, true);
  next = NumberPageLabels(next);
  if (failed()) return next;
  if (security.IsEncrypting()) security.encryptObjectNumber = next++;
  next = NumberAcroForm(next);
  next = NumberNamesDictionary(next);
  next = NumberCollection(next);
  next = NumberArticleThreads(next);
  next = NumberArticleBeads(next);
  if (failed()) return next;
  next = NumberOptionalContent(next, true, true);
  openPage = first;
  next = NumberPage(next, true, true);
  if (failed()) return next;

  firstPageNumber = first != nullptr ? first->header.number : 0;
  frontCount = next - (frontStart + 2) + 1;
  return 0;
}

}  // namespace ZADADU
