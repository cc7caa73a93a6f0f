// Whole import files: every page onto pages of the document, then the
// catalog's document-level objects, once per import file.
#include <cstdio>
#include <new>
#include <unordered_map>
#include <vector>

#include "document/imported_objects.h"
#include "document/pdf.h"
#include "foundation/error_codes.h"
#include "images/imported_image.h"
#include "import/pdf_import.h"
#include "output/annotation.h"
#include "output/article_thread.h"
#include "output/field.h"
#include "output/page.h"
#include "output/struct_tree.h"

namespace ZADADU {

namespace {

// The import file's print settings where the document has none of its own.
void MergePrintSettings(ViewerPreferences& prefs, const ImportPrintSettings& s) {
  if (prefs.duplex == 0) prefs.duplex = s.duplex;
  if (prefs.numCopies == -1) prefs.numCopies = s.numCopies;
  if (prefs.pickTrayByPDFSize == -1) prefs.pickTrayByPDFSize = s.pickTrayByPDFSize;
  if (prefs.printPageRange.GetCount() == 0)
    for (int32_t value : s.pageRange)
      if (prefs.printPageRange.Push(value) < 0) break;
  if (prefs.printScaling == 0) prefs.printScaling = s.printScaling;
  // The display flags come as a whole, where the document set none.
  if (prefs.prefs == 0 && prefs.values == 0) {
    prefs.prefs = s.viewerFlags;
    prefs.values = s.furtherFlags;
  }
}

// The file's language, page mode, layout and print settings where the
// document has none of its own.
EngineResult MergeCatalogSettings(CPDF& d, const CPDFImport& p) {
  CatalogRecord& catalog = d.catalog;
  if (!catalog.language && p.GetLang() != nullptr) {
    std::unique_ptr<DualString> lang(new (std::nothrow) DualString);
    if (!lang || p.GetLang()->CopyTo(*lang) < 0) return kOutOfMemory;
    catalog.language = std::move(lang);
  }
  if (catalog.pageMode == 0) catalog.pageMode = p.GetPageMode();
  if (catalog.pageLayout == 6) catalog.pageLayout = p.GetPageLayout();
  MergePrintSettings(d.viewerPrefs, p.GetPrintSettings());
  return 0;
}

// While it lives (when asked), the import file's pages in the per-object
// table are those of the current run only.
class ThisRunsPages {
 public:
  ThisRunsPages(CPDF& d, bool asked) : d_(d) {
    ImportedObjects* imported = d.importedObjects.Get();
    if (!asked || imported == nullptr || imported->runs.empty() || !d.importParser) return;
    try {
      kept_ = imported->pageTable;
    } catch (const std::bad_alloc&) {
      return;  // the table stays whole
    }
    const std::vector<RunLanding>& run = imported->runs.back();
    for (int32_t i = 0; i < d.importParser->GetPageCount(); ++i) {
      const uint32_t n = d.importParser->GetPageObjectNumber(i);
      if (n >= imported->pageTable.size()) continue;
      CPage*& page = imported->pageTable[n];
      if (page != nullptr && page->kind == kPageKindPage &&
          (static_cast<size_t>(i) >= run.size() || run[static_cast<size_t>(i)].page != page))
        page = nullptr;
    }
    swapped_ = true;
  }
  ~ThisRunsPages() { Restore(); }
  ThisRunsPages(const ThisRunsPages&) = delete;
  ThisRunsPages& operator=(const ThisRunsPages&) = delete;

  void Restore() noexcept {
    if (!swapped_) return;
    swapped_ = false;
    if (ImportedObjects* imported = d_.importedObjects.Get()) imported->pageTable.swap(kept_);
  }

 private:
  CPDF& d_;
  std::vector<CPage*> kept_;
  bool swapped_ = false;
};

// The tree a copy of the file brought joins the tree of the copies before
// it, so that their pages keep their tags. The copies share the file's
// parent-tree keys: the copy's are numbered anew past the earlier ones,
// and its pages, forms, images, annotations and fields follow. Without
// room for that earlier goes, as a tree another file brings does.
EngineResult JoinCopyTree(CPDF& d, std::unique_ptr<CStructTreeRoot> earlier) {
  CStructTreeRoot& fresh = *d.structTree;
  const int32_t first = earlier->NextParentKey();
  if (fresh.parentTree.size() > static_cast<size_t>(INT32_MAX - first)) return kOutOfMemory;
  // The copy's entries by key and kind, the first of a key as the lookups find it.
  auto slot = [](int32_t key, bool content) { return static_cast<int64_t>(key) * 2 + (content ? 1 : 0); };
  std::unordered_map<int64_t, int32_t> renumbered;
  std::unordered_map<const void*, CPDFImage*> imageOf;
  try {
    for (CPDFImage* image : d.images) imageOf.emplace(&ImageResource(image).header, image);
    int32_t next = first;
    for (const auto& entry : fresh.parentTree) renumbered.emplace(slot(entry->key, entry->IsContent()), next++);
    fresh.parentTree.reserve(fresh.parentTree.size() + earlier->parentTree.size());
    fresh.kids.reserve(fresh.kids.size() + earlier->kids.size());
    fresh.elements.reserve(fresh.elements.size() + earlier->elements.size());
    if (earlier->idTree && fresh.idTree)
      fresh.idTree->elements.reserve(fresh.idTree->elements.size() + earlier->idTree->elements.size());
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  auto follow = [&](int32_t& key, bool content, bool held) {
    if (held) key = renumbered.at(slot(key, content));
  };
  auto stream = [&](CPage* s) {
    follow(s->structParents, true, fresh.HoldsContentKey(s->structParents, s));
    follow(s->structParent, false, fresh.HoldsObjectKey(s->structParent, &s->header));
  };
  for (CPage* page : d.pages) stream(page);
  for (CPage* templ : d.templates) stream(templ);
  for (CPage* templ : d.namedTemplates) stream(templ);
  for (CField* field : d.acroForm.fields)
    follow(field->structParent, false, fresh.HoldsObjectKey(field->structParent, &field->id));
  for (CAnnotation* annot : d.annotations)
    follow(annot->structParent, false, fresh.HoldsObjectKey(annot->structParent, &annot->id));
  for (auto& entry : fresh.parentTree) {
    entry->key = renumbered.at(slot(entry->key, entry->IsContent()));
    // An image is found from the element naming it (its key is not read
    // here); one the copies share takes the copy's key.
    const CStructElement* element = entry->IsContent() ? nullptr : static_cast<const ParentTreeObjectEntry&>(*entry).element;
    if (element == nullptr) continue;
    for (const StructKid* kid : element->kids) {
      const auto* ref = kid->kind == StructKid::kObjectRef ? static_cast<const CObjectRef*>(kid) : nullptr;
      if (ref == nullptr || ref->resource == nullptr) continue;
      if (const auto image = imageOf.find(ref->resource); image != imageOf.end())
        SetImageStructParent(image->second, entry->key);
    }
  }
  // The earlier copies' elements come first, under the one root.
  for (auto& element : earlier->elements)
    if (element->parent == earlier.get()) element->parent = &fresh;
  fresh.parentTree.insert(fresh.parentTree.begin(), std::make_move_iterator(earlier->parentTree.begin()),
                          std::make_move_iterator(earlier->parentTree.end()));
  fresh.kids.insert(fresh.kids.begin(), earlier->kids.begin(), earlier->kids.end());
  fresh.elements.insert(fresh.elements.begin(), std::make_move_iterator(earlier->elements.begin()),
                        std::make_move_iterator(earlier->elements.end()));
  earlier->elements.clear();
  // IDs the copies share are told apart when the tree is written.
  if (earlier->idTree && fresh.idTree)
    fresh.idTree->elements.insert(fresh.idTree->elements.begin(), earlier->idTree->elements.begin(),
                                  earlier->idTree->elements.end());
  else if (earlier->idTree)
    fresh.idTree = std::move(earlier->idTree);
  if (!fresh.classMap) fresh.classMap = std::move(earlier->classMap);
  if (!fresh.roleMap) fresh.roleMap = std::move(earlier->roleMap);
  fresh.markInfo.marked = fresh.markInfo.marked || earlier->markInfo.marked;
  fresh.markInfo.userProperties = fresh.markInfo.userProperties || earlier->markInfo.userProperties;
  fresh.markInfo.suspects = fresh.markInfo.suspects || earlier->markInfo.suspects;
  return 0;
}

}  // namespace

EngineResult CPDF::ImportCatalogObjects(bool wholeFile) {
  constexpr const char* kOp = "ImportCatalogObjects";
  if (!importParser) return ReportError(kNoImportFile, kOp);
  CPDFImport& p = *importParser;
  // The file's document-level objects come once; a whole file brought
  // again labels its pages and brings its structure tree anew.
  const bool again = p.IsCatalogImported();
  if (again && !wholeFile) return 0;
  p.SetDocument(this);
  uint32_t flags32 = static_cast<uint32_t>(importFlags);
  // Pages that came in as templates hold their marked content in forms no
  // parent-tree key reaches, and with no page come as a page the tree has
  // nothing to read: either way it stays behind, and the own tree stays.
  // A whole file that came before brought its tree: it comes anew only
  // for pages this run brought as pages, and a run that brought none
  // (refused, cancelled) leaves the tree and the keys of the pages before.
  bool pageCame = false;
  if (const ImportedObjects* imported = importedObjects.Get(); imported != nullptr) {
    for (const CPage* page : imported->pageTable) {
      if (page != nullptr && page->kind == kPageKindTemplate) flags32 &= ~0x400u;
      pageCame = pageCame || (page != nullptr && page->kind == kPageKindPage);
    }
    if (again && wholeFile) {
      pageCame = false;
      const std::vector<RunLanding>* run = imported->runs.empty() ? nullptr : &imported->runs.back();
      for (size_t i = 0; run != nullptr && i < run->size() && !pageCame; ++i) {
        const uint32_t n = p.GetPageObjectNumber(static_cast<int32_t>(i));
        pageCame = (*run)[i].page != nullptr && n < imported->pageTable.size() && imported->pageTable[n] == (*run)[i].page;
      }
    }
  }
  if (!pageCame) flags32 &= ~0x400u;
  p.SetImportFlags(flags32, static_cast<uint32_t>(importFlags2));
  // Destinations read before their pages came may lead there now.
  struct ResolveAfter {
    CPDF& d;
    ~ResolveAfter() { d.ResolveImportedPages(false); }
  } resolveAfter{*this};
  if ((importFlags & 0x20000000) != 0) {
    const EngineResult r = again ? 0 : p.ImportNamedTemplates();
    return r < 0 ? ReportError(r, kOp) : 0;
  }
  if (!again)
    if (const EngineResult e = MergeCatalogSettings(*this, p); e < 0) return ReportError(e, kOp);
  // A structure tree survives only from a single source: the own tree goes
  // when the file's comes, and stays when the file brings none.
  const bool treeComes = (flags32 & 0x400u) != 0 && p.HasStructTree();
  // A copy of the file (a whole file brought again) adds its tree to the
  // one the file brought before, whose pages keep their tags.
  ImportedObjects* imported = importedObjects.Get();
  std::unique_ptr<CStructTreeRoot> earlier;
  if (treeComes && again && wholeFile && structTree && imported != nullptr && structTree.get() == imported->fileTree) {
    SetStructElem(nullptr);
    earlier = std::move(structTree);
    p.ForgetStructTree();  // the copy's elements are made anew
  } else if (treeComes) {
    DeleteStructureTree();
  }
  // The tree a whole file brings again is that copy's: its elements have
  // the pages of this run, and none where the run did not bring theirs.
  ThisRunsPages runPages(*this, treeComes && again && wholeFile);
  const EngineResult r = again ? p.ImportCopyObjects() : p.ImportCatalogObjects();
  runPages.Restore();
  if (earlier) {
    if (!structTree)
      structTree = std::move(earlier);
    else if (JoinCopyTree(*this, std::move(earlier)) < 0 && r >= 0)
      return ReportError(kOutOfMemory, kOp);
  }
  if (r < 0) return ReportError(r, kOp);
  if (treeComes && structTree) {
    flags.structTreeImported = true;
    if (imported != nullptr) imported->fileTree = structTree.get();
  }
  flags.TakeImportState(p.GetStateFlags());
  return 0;
}

EngineResult CPDF::ImportPDFFile(int32_t first, double sx, double sy) {
  constexpr const char* kOp = "ImportPDFFile";
  if (!importParser) return ReportError(kNoImportFile, kOp);
  if (!outputStream) return ReportError(kNoDocument, kOp);
  if (openPage != nullptr) return ReportError(kPageOpen, kOp);
  if (!(sx > 0) || !(sy > 0) || !AllFinite(sx, sy)) return ReportError(kBadScale, kOp);
  if (first < 1) first = 1;
  struct RestoreFlags {
    CPDF& d;
    int32_t saved;
    ~RestoreFlags() { d.importFlags = saved; }
  } restore{*this, importFlags};
  uint32_t flags32 = static_cast<uint32_t>(importFlags) | 0x40000000u;
  if ((flags32 & 0x20000000u) != 0) flags32 = 0xA1090080u;
  // Bit 0 asks for page content, which is bit 31; left set it would tell
  // the parser to take the page entries only.
  if ((flags32 & 1u) != 0) flags32 = (flags32 | 0x80000000u) & ~1u;
  // A structure tree that comes along points at the marked content of the
  // pages: that content stays in the pages' own streams. Scaled pages
  // become templates as asked, whose content no tree can reach: the tree
  // stays behind.
  if ((flags32 & 0x400u) != 0 && (flags32 & 0x80000000u) == 0 && importParser->HasStructTree()) {
    if (sx == 1.0 && sy == 1.0) flags32 |= 0x80000000u;
    else flags32 &= ~0x400u;
  }
  if ((flags32 & 0x80000000u) != 0) sx = sy = 1.0;
  // The own tree makes way only once the file's tree is known to come
  // (ImportCatalogObjects): pages that land on content of their own come as
  // forms, and the file's tree stays behind with them.
  importFlags = static_cast<int32_t>(flags32);
  importParser->SetImportFlags(flags32, static_cast<uint32_t>(importFlags2));
  importParser->SetPageOffset(first - 1);
  // The whole file is a run of its own: its annotations and separation
  // records are made anew, leading to and listing this run's pages.
  BeginImportRun();
  // Pages imported one by one afterwards make theirs anew as well, rather
  // than listing this run's on a second page.
  struct RunAfter {
    CPDF& d;
    ~RunAfter() { d.BeginImportRun(); }
  } runAfter{*this};
  ImportedObjects* imported = Imported();
  if (imported == nullptr) return ReportError(kOutOfMemory, kOp);
  // Destinations of this run lead to the pages this run brings, wherever
  // the file's pages went before; afterwards a page keeps its first landing.
  // Those read before lead to where their pages went before.
  ResolveImportedPages(false);
  struct RunLandings {
    CPDF& d;
    std::vector<PageLanding> before;
    ~RunLandings() {
      d.ResolveImportedPages(false);
      ImportedObjects* imported = d.importedObjects.Get();
      if (imported == nullptr) return;
      std::vector<PageLanding>& now = imported->landedOn;
      try {
        if (now.size() < before.size()) now.resize(before.size());
      } catch (const std::bad_alloc&) {
        // the older landings past this run's pages are forgotten
      }
      for (size_t i = 0; i < before.size() && i < now.size(); ++i)
        if (before[i].page != nullptr) now[i] = before[i];
    }
  } runLandings{*this, std::move(imported->landedOn)};
  imported->landedOn.clear();
  // Beads the pages bring wait here for their threads; those not handed
  // over leave their pages again.
  std::vector<ArticleBead*> beads;
  struct BeadCollector {
    CPDF& d;
    std::vector<ArticleBead*>& beads;
    ~BeadCollector() {
      d.importedBeads = nullptr;
      if (d.importParser) d.importParser->SetBeadCollector(nullptr);
      for (ArticleBead* bead : beads) {
        if (bead->page != nullptr) {
          const int32_t at = bead->page->beads.IndexOf(bead);
          if (at >= 0) bead->page->beads.RemoveAt(at);
        }
        delete bead;
      }
    }
  } collector{*this, beads};
  importedBeads = &beads;
  importParser->SetBeadCollector(&beads);

  const int32_t count = importParser->GetPageCount();
  CallProgressInit(count);
  int32_t target = first;
  // A page that cannot be imported stays a blank page, so that the pages
  // after it keep their places; the first such error is the result.
  EngineResult failed = 0;
  for (int32_t page = 1; page <= count; ++page, ++target) {
    if (CallProgress(page) != 0) break;
    if (const EngineResult r = OpenPageForEdit(target, false); r < 0) return r;
    const EngineResult r = ImportPageEx(page, sx, sy);
    // A fatal error has given the document up: nothing of it is touched.
    if (AbortPending()) return r;
    if (r < 0 && failed == 0) failed = r;
    if (const EngineResult e = EndPage(kOp, true); e < 0) return e;
  }
  if (AbortPending()) return lastError;
  if (const EngineResult r = ImportThreads(beads); r < 0) return ReportError(r, kOp);
  if (const EngineResult r = ImportCatalogObjects(true); r < 0) return r;
  return failed < 0 ? failed : target - 1;
}

EngineResult CPDF::ImportThreads(std::vector<ArticleBead*>& beads) {
  auto leave = [](ArticleBead* bead) {
    if (bead->page != nullptr) {
      const int32_t at = bead->page->beads.IndexOf(bead);
      if (at >= 0) bead->page->beads.RemoveAt(at);
    }
    delete bead;
  };
  std::unordered_map<uint32_t, ArticleBead*> bySource;
  for (ArticleBead* bead : beads) bySource.emplace(bead->sourceNumber, bead);
  // A bead whose neighbours did not come along leaves its page.
  std::vector<ArticleBead*> linked;
  for (ArticleBead* bead : beads) {
    if (bySource.count(bead->sourceNext) == 0 || bySource.count(bead->sourcePrevious) == 0 ||
        bead->sourceThread == 0) {
      bySource.erase(bead->sourceNumber);
      leave(bead);
    } else {
      linked.push_back(bead);
    }
  }
  beads.clear();
  std::unordered_map<uint32_t, CArticleThread*> threadOf;
  std::vector<uint32_t> order;
  EngineResult error = 0;
  for (size_t i = 0; i < linked.size() && error >= 0; ++i) {
    const uint32_t source = linked[i]->sourceThread;
    if (threadOf.count(source) != 0) continue;
    std::unique_ptr<CArticleThread> thread(new (std::nothrow) CArticleThread);
    if (!thread) {
      error = kOutOfMemory;
      break;
    }
    char text[96];
    if (importParser->ReadThreadTitle(source, thread->title) < 0) {
      std::snprintf(text, sizeof text, "Restored thread object %u 0 obj by Kestrova!", source);
      if (thread->SetTitleA(text, static_cast<uint32_t>(std::strlen(text))) < 0) error = kOutOfMemory;
    }
    for (CArticleThread* other : threads) {
      if (error < 0 || !other->title.Equals(thread->title)) continue;
      std::snprintf(text, sizeof text, "Duplicate title index %d changed by Kestrova!", static_cast<int32_t>(i));
      if (thread->SetTitleA(text, static_cast<uint32_t>(std::strlen(text))) < 0) error = kOutOfMemory;
      break;
    }
    if (error < 0) break;
    CArticleThread* added = threads.Push(thread.release());
    if (added == nullptr) {
      error = kOutOfMemory;
      break;
    }
    threadOf.emplace(source, added);
    order.push_back(source);
  }
  // Each thread's beads in reading order: along /N from its first bead in
  // the list; beads the walk does not reach follow in list order.
  std::unordered_map<const ArticleBead*, bool> placed;
  for (uint32_t source : order) {
    if (error < 0) break;
    CArticleThread* thread = threadOf[source];
    for (ArticleBead* start : linked) {
      if (start->sourceThread != source || placed[start]) continue;
      for (ArticleBead* bead = start; bead != nullptr && !placed[bead] && bead->sourceThread == source;) {
        if (thread->beads.PushRaw(bead) < 0) {
          error = kOutOfMemory;
          break;
        }
        placed[bead] = true;
        auto next = bySource.find(bead->sourceNext);
        bead = next != bySource.end() ? next->second : nullptr;
      }
      if (error < 0) break;
    }
  }
  for (ArticleBead* bead : linked)
    if (!placed[bead]) leave(bead);
  return error;
}

}  // namespace ZADADU
