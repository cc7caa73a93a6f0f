// Pages of the import file as templates or as the content of the open page,
// the per-object table that makes each page and stored object one output
// object, and the objects the importers make for the document.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>
#include <string_view>
#include <vector>

#include "document/imported_objects.h"
#include "document/pdf.h"
#include "foundation/error_codes.h"
#include "foundation/token_scanner.h"
#include "import/pdf_import.h"
#include "output/page.h"

namespace ZADADU {

namespace {

// The template that receives an imported page: not the open object, so
// the caller's drawing state stays as it is.
CPage* NewPageTemplate(CPDF& d) {
  CPage* templ = d.templates.AddNew();
  if (templ == nullptr) return nullptr;
  templ->kind = kPageKindTemplate;
  templ->listIndex = d.templates.GetCount() - 1;
  templ->swapFile = d.swap.get();
  templ->content.SetBlockSize(d.allocBy);
  if (templ->MakeName(d.names, "TL") < 0) return nullptr;
  return templ;
}

// Draws templ over the whole of the open page, whose boxes are templ's
// scaled by sx and sy.
EngineResult PlaceOverPage(CPDF& d, CPage* templ, double sx, double sy) {
  CPage* page = d.openPage;
  if (CPDF::Draws(templ, page)) return kDrawsItself;
  if (page->AddResource(templ) < 0) return kOutOfMemory;
  // Text and clips written before stay below the page.
  d.FlushContentWriter();
  page->content.Printf("q\n%f 0 0 %f 0 0 cm\n%s Do\nQ\n", sx, sy, templ->GetResourceName());
  return page->content.GetError();
}

// True when the open object has content or resources of its own; the
// content writer's pending drawing is flushed first.
bool OpenObjectHoldsContent(CPDF& d, CPage* open) {
  d.FlushContentWriter();
  return open->content.GetBufferSize() > 0 || open->resources.GetCount() > 0;
}

// Imported content may name MCIDs up to here for the engine's tags to
// number past; larger ones are left to chance rather than padded.
constexpr int32_t kMaxImportedMarkEnd = 1 << 20;

// One above the largest MCID the content bytes name. A "/MCID" in a
// string or image counts too: that costs only unused numbers.
int32_t MarkedContentEnd(const uint8_t* bytes, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  const uint8_t* stop = bytes + size;
  int32_t end = 0;
  for (size_t at = text.find("/MCID"); at != std::string_view::npos; at = text.find("/MCID", at + 5)) {
    const char* digits = reinterpret_cast<const char*>(SkipSpaces(bytes + at + 5, stop));
    int32_t value = -1;
    std::from_chars(digits, reinterpret_cast<const char*>(stop), value);
    if (value >= 0 && value < kMaxImportedMarkEnd) end = std::max(end, value + 1);
  }
  return end;
}

// A landing of run that its page label has not gone with yet.
void NoteUnlabelled(ImportedObjects& imported, size_t run, int32_t index) noexcept {
  try {
    imported.unlabelled.emplace_back(run, index);
  } catch (const std::bad_alloc&) {
    // the page keeps the label it has
  }
}

// The landings of the current run; null when there is no room for one.
std::vector<RunLanding>* CurrentRun(ImportedObjects& imported) noexcept {
  try {
    if (imported.runs.empty()) imported.runs.emplace_back();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return &imported.runs.back();
}

// Page index of the import file comes onto the landing's page in the
// current run; a page that came in it before begins a new run.
void NoteRunLanding(CPDF& d, int32_t index, const PageLanding& landing) {
  ImportedObjects& imported = *d.importedObjects;
  std::vector<RunLanding>* run = CurrentRun(imported);
  if (run == nullptr || landing.page->kind != kPageKindPage) return;
  const auto at = static_cast<size_t>(index);
  if (at < run->size() && (*run)[at].page != nullptr && (*run)[at].page != landing.page) {
    d.BeginImportRun();
    run = &imported.runs.back();
  }
  try {
    if (run->size() <= at) run->resize(at + 1);
  } catch (const std::bad_alloc&) {
    return;  // separations of the run leave the page out
  }
  RunLanding& entry = (*run)[at];
  if (entry.page == landing.page) {
    // Drawn there again: its label is the last to go there.
    entry.labelled = false;
    NoteUnlabelled(imported, imported.runs.size() - 1, index);
    return;
  }
  entry = RunLanding{};
  static_cast<PageLanding&>(entry) = landing;
  NoteUnlabelled(imported, imported.runs.size() - 1, index);
}

// Page index of the import file goes onto the landing's page as it says,
// unless it went elsewhere before: destinations read outside its run lead
// there. In the current run it lands here, unless it is a template placed
// (inRun false). True when this is its first page.
bool NoteLanding(CPDF& d, int32_t index, const PageLanding& landing, bool inRun = true) {
  ImportedObjects* imported = d.importedObjects.Get();
  if (imported == nullptr || landing.page == nullptr || index < 0) return false;
  if (inRun) NoteRunLanding(d, index, landing);
  std::vector<PageLanding>& landed = imported->landedOn;
  try {
    if (landed.size() <= static_cast<size_t>(index)) landed.resize(static_cast<size_t>(index) + 1);
  } catch (const std::bad_alloc&) {
    return false;  // its destinations lead nowhere
  }
  if (landed[index].page != nullptr) return false;
  landed[index] = landing;
  return true;
}

// The document page an import brought: what leads to it leads nowhere
// unreported once the caller deletes it, whichever file is open then.
void NoteCameIn(CPDF& d, const CPage* page) noexcept {
  ImportedObjects* imported = d.importedObjects.Get();
  if (imported == nullptr || page == nullptr || page->kind != kPageKindPage) return;
  try {
    imported->cameIn.insert(page);
  } catch (const std::bad_alloc&) {
    // its targets are reported as gone when it is deleted
  }
}

// After a page landed one by one: destinations read before it came
// (bookmarks, catalog objects, the links of its run) lead to it, and say
// so when asked; once the file's labels were read, it takes its label. A
// whole file resolves and labels its own once all its pages are in;
// separation lists wait for the file to be done with, as each page of a
// set lists the others.
EngineResult AfterLanding(CPDF& d) {
  ImportedObjects* imported = d.importedObjects.Get();
  if (imported == nullptr || d.importedBeads != nullptr) return 0;
  if (imported->pendingDestinations) d.ResolveImportedPages(false);
  if (imported->fileLabels && d.importParser) {
    const EngineResult r = d.importParser->ImportPageLabels();
    if (r < 0 && (ErrorCategory(r) & kErrFatal) != 0) return r;
  }
  return 0;
}

// A page that did not come onto page after all leaves no landing.
void ForgetLanding(CPDF& d, int32_t index, const CPage* page, bool noted) {
  ImportedObjects& imported = *d.importedObjects;
  if (noted) imported.landedOn[index] = PageLanding{};
  if (!imported.runs.empty()) {
    std::vector<RunLanding>& run = imported.runs.back();
    if (static_cast<size_t>(index) < run.size() && run[index].page == page) run[index] = RunLanding{};
  }
}

// A template made of page index of the file in the current run lands that
// page where it is first placed.
void NoteTemplatePage(CPDF& d, const CPage* templ, int32_t index) {
  ImportedObjects& imported = *d.importedObjects;
  if (CurrentRun(imported) == nullptr) return;
  try {
    imported.templatePages[templ] = ImportedObjects::TemplatePage{index, imported.runs.size() - 1, false};
  } catch (const std::bad_alloc&) {
    // its destinations lead nowhere
  }
}

// The page's own objects (annotations, their actions, stored objects) are
// read while this lives: they lead to the pages of the current run.
class ReadingPage {
 public:
  explicit ReadingPage(CPDF& d) : imported_(d.Imported()) {
    if (imported_ != nullptr) imported_->readingPage = true;
  }
  ~ReadingPage() {
    if (imported_ != nullptr) imported_->readingPage = false;
  }
  ReadingPage(const ReadingPage&) = delete;
  ReadingPage& operator=(const ReadingPage&) = delete;

 private:
  ImportedObjects* imported_;
};

}  // namespace

int32_t RunWaitPage(ImportedObjects& imported, size_t run, int32_t index) noexcept {
  const uint64_t key = RunPageKey(run, index);
  if (const auto found = imported.runWaitOf.find(key); found != imported.runWaitOf.end())
    return kRunWaitPage - found->second;
  const auto number = static_cast<int32_t>(imported.runWaits.size());
  if (number >= kMaxRunWaits) return kNoImportedPage;
  try {
    imported.runWaits.push_back(ImportedObjects::RunWait{run, index});
    try {
      imported.runWaitOf.emplace(key, number);
    } catch (const std::bad_alloc&) {
      imported.runWaits.pop_back();
      return kNoImportedPage;
    }
  } catch (const std::bad_alloc&) {
    return kNoImportedPage;
  }
  imported.pendingPages = imported.pendingDestinations = true;
  return kRunWaitPage - number;
}

namespace {

// The importer's flags for the Ex form: see ImportPageEx.
uint32_t FlagsForOpenObject(const CPDF& d) {
  // Beads come in only with whole files, which collect them for threads.
  uint32_t flags = static_cast<uint32_t>(d.importFlags);
  if (d.importedBeads == nullptr) flags &= ~0x10u;
  if ((flags & 0x40000000u) == 0) flags &= ~0x40000u;
  return flags;
}

// Imports place in the page's own coordinates: visible coordinates are
// off while they run and come back afterwards.
class VisibleCoordsOff {
 public:
  explicit VisibleCoordsOff(CPDF& d) : d_(d), saved_(d.flags.useVisibleCoords) { d.flags.useVisibleCoords = false; }
  ~VisibleCoordsOff() {
    if (saved_) d_.SetUseVisibleCoords(true);
  }
  VisibleCoordsOff(const VisibleCoordsOff&) = delete;
  VisibleCoordsOff& operator=(const VisibleCoordsOff&) = delete;

 private:
  CPDF& d_;
  bool saved_;
};

}  // namespace

ImportedObjects* CPDF::Imported() {
  if (!importedObjects) importedObjects.Reset(new (std::nothrow) ImportedObjects);
  return importedObjects.Get();
}

EngineResult CPDF::InitImportObjectTable(uint32_t count) {
  // The file is done with: what waits for its templates not placed yet
  // keeps waiting for them, the rest leads where its pages went or nowhere.
  ParkUnplacedTemplates();
  ResolveImportedPages(true, false);
  ImportedObjects* imported = Imported();
  if (imported == nullptr) return kOutOfMemory;
  imported->landedOn.clear();
  imported->runs.clear();
  imported->runWaits.clear();
  imported->runWaitOf.clear();
  imported->templatePages.clear();
  imported->parkingByIndex.clear();
  imported->parkingByRun.clear();
  imported->fileLabels.reset();
  imported->unlabelled.clear();
  imported->fileTree = nullptr;
  try {
    imported->pageTable.assign(count, nullptr);
    imported->rawTable.assign(count, nullptr);
    imported->fontTable.assign(count, nullptr);
    imported->encodingCache.clear();
    imported->descriptorCache.clear();
    imported->cidFontCache.clear();
    imported->cmapCache.clear();
    imported->toUnicodeCache.clear();
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return 0;
}

void CPDF::ParkUnplacedTemplates() noexcept {
  ImportedObjects* imported = importedObjects.Get();
  if (imported == nullptr || imported->templatePages.empty()) return;
  // In the order they were made: destinations to a page wait on its first.
  std::vector<std::pair<const CPage*, const ImportedObjects::TemplatePage*>> unplaced;
  try {
    for (const auto& [templ, made] : imported->templatePages)
      if (!made.placed) unplaced.emplace_back(templ, &made);
  } catch (const std::bad_alloc&) {
    return;  // what waits for them leads nowhere
  }
  std::sort(unplaced.begin(), unplaced.end(),
            [](const auto& a, const auto& b) { return a.first->listIndex < b.first->listIndex; });
  for (const auto& [templ, made] : unplaced) {
    const auto number = static_cast<int32_t>(imported->parked.size());
    if (number >= kMaxTemplateWaits) break;
    ImportedObjects::ParkedTemplate record;
    record.templ = templ;
    record.group = number;
    const auto at = static_cast<size_t>(made->index);
    const std::vector<RunLanding>* run = made->run < imported->runs.size() ? &imported->runs[made->run] : nullptr;
    record.separationLands = run != nullptr && (at >= run->size() || (*run)[at].page == nullptr);
    record.labels = imported->fileLabels;
    record.index = made->index;
    try {
      imported->parked.push_back(record);
    } catch (const std::bad_alloc&) {
      break;  // what waits for it leads nowhere
    }
    try {
      imported->parked.back().group = imported->parkingByIndex.emplace(made->index, number).first->second;
      imported->parkedOf[templ] = number;
      if (record.separationLands) imported->parkingByRun.emplace(RunPageKey(made->run, made->index), number);
    } catch (const std::bad_alloc&) {
      // what the maps do not name waits for nothing: it leads nowhere
    }
  }
}

RawObject* CPDF::NewRawObject() {
  ImportedObjects* imported = Imported();
  if (imported == nullptr) return nullptr;
  // Chains of stored objects may be as long as the file: the list doubles.
  CObjList<RawObject>& raws = imported->raws;
  if (raws.GetCount() == raws.GetCapacity()) raws.SetGrowBy(raws.GetCount() > 64 ? raws.GetCount() : 64);
  return raws.AddNew();
}

RawObject* CPDF::NewPageReferenceTarget(int32_t pageIndex) {
  RawObject* target = NewRawObject();
  if (target == nullptr) return nullptr;
  target->id.word = 0;  // never numbered nor written
  target->pageIndex = pageIndex;
  return target;
}

EngineResult CPDF::ImportRawObjectFor(CPage* page, int32_t kind, uint32_t n) {
  ImportedObjects* imported = Imported();
  if (imported == nullptr || !importParser) return kOutOfMemory;
  if (n < imported->rawTable.size() && imported->rawTable[n] != nullptr)
    return RegisterRawObject(page, kind, n, imported->rawTable[n]);
  RawObject* raw = NewRawObject();
  if (raw == nullptr) return kOutOfMemory;
  EngineResult r = importParser->ImportRawObject(n, *raw);
  if (r == 20) r = kBadObject;
  if (r < 0) {
    raw->id.word = 0;  // dropped
    raw->chunks.DeleteAll(true);
    return r;
  }
  return RegisterRawObject(page, kind, n, raw);
}

EngineResult CPDF::RegisterRawObject(CPage* page, int32_t kind, uint32_t n, RawObject* raw) {
  ImportedObjects* imported = Imported();
  if (imported == nullptr) return kOutOfMemory;
  if (n != 0 && n < imported->rawTable.size()) {
    RawObject*& slot = imported->rawTable[n];
    if (slot != nullptr && slot != raw) {
      raw->id.word = 0;
      raw->chunks.DeleteAll(true);
      raw = slot;
    } else {
      slot = raw;
    }
  }
  if (const EngineResult r = ImportPendingObjects(raw); r < 0) return r;
  ObjectId*& entry = kind == 0 ? page->transition : page->boxColorInfo;
  if (entry == nullptr) entry = &raw->id;
  return 0;
}

EngineResult CPDF::ImportPendingObjects(RawObject* raw) {
  ImportedObjects* imported = Imported();
  if (imported == nullptr || !importParser) return kOutOfMemory;
  std::vector<RawObject*> work{raw};
  while (!work.empty()) {
    RawObject* object = work.back();
    work.pop_back();
    for (ImportedDataChunk* chunk : object->chunks) {
      if (chunk->kind != ImportedDataChunk::kReference || chunk->target != nullptr) continue;
      const uint32_t n = chunk->sourceNumber;
      chunk->sourceNumber = 0;
      if (n >= imported->rawTable.size()) continue;
      RawObject*& slot = imported->rawTable[n];
      if (slot != nullptr) {
        chunk->target = slot;
        continue;
      }
      RawObject* target = NewRawObject();
      if (target == nullptr) return kOutOfMemory;
      slot = target;
      chunk->target = target;
      const EngineResult r = importParser->ImportRawObject(n, *target);
      if (r < 0 && (ErrorCategory(r) & kErrFatal) != 0) return r;
      if (r < 0 || r == 20) {
        // What cannot be copied is written as the null object.
        target->chunks.DeleteAll(true);
        ImportedDataChunk* null = target->chunks.AddNew();
        if (null == nullptr || null->SetData("null", 4) < 0) return kOutOfMemory;
        null->kind = ImportedDataChunk::kTokens;
        continue;
      }
      work.push_back(target);
    }
  }
  return 0;
}

EngineResult CPDF::ImportPageInto(int32_t page, CPage* target, CPage* entryPage, const char* operation) {
  CPDFImport& parser = *importParser;
  parser.SetDocument(this);
  parser.SetOutputTemplate(target);
  parser.SetOutputPage(entryPage);
  // Standard fonts may serve imported text for the length of the import.
  const bool useStdFonts = GetUseStdFonts();
  SetUseStdFonts(true);
  const uint32_t before = target->content.GetBufferSize();
  EngineResult r = 0;
  {
    const ReadingPage reading(*this);
    r = parser.ImportPageObject(page, importScaleX, importScaleY, true);
  }
  if (r >= 0) r = parser.CopyPageContent(target->content);
  if (r > 0) {
    target->wrapsImportedContent = true;
    const int32_t marks = MarkedContentEnd(target->content.GetPointerAt(static_cast<int32_t>(before)),
                                           target->content.GetBufferSize() - before);
    target->importedMarkEnd = std::max(target->importedMarkEnd, marks);
  }
  SetUseStdFonts(useStdFonts);
  flags.prepareParseColorSpaces = true;
  flags.fontsPrepared = false;
  flags.importedUntagged = true;
  flags.TakeImportState(parser.GetStateFlags());
  if (r < 0) return r;
  if (const EngineResult skipped = parser.SkippedResource(); skipped < 0) {
    // The page came in without a resource it names: told, not failed.
    const EngineResult w = ReportError(MakeError(kErrWarning, ErrorNumber(skipped)), operation);
    if (AbortPending()) return w;
  }
  return 0;
}

EngineResult CPDF::ImportPage(int32_t page) {
  constexpr const char* kOp = "ImportPage";
  if (!importParser) return ReportError(kNoImportFile, kOp);
  if (page < 1 || page > importParser->GetPageCount()) return ReportError(kPageMissing, kOp);
  ImportedObjects* imported = Imported();
  if (imported == nullptr) return ReportError(kOutOfMemory, kOp);
  importParser->SetImportFlags(static_cast<uint32_t>(importFlags) & 0x40000000u, static_cast<uint32_t>(importFlags2));
  importScaleX = importScaleY = 1.0f;
  const VisibleCoordsOff plainCoords(*this);
  const uint32_t number = importParser->GetPageObjectNumber(page - 1);
  if (number >= imported->pageTable.size()) return ReportError(kObjectNotFound, kOp);
  CPage* known = imported->pageTable[number];
  if (known != nullptr && known->kind == kPageKindTemplate) return known->listIndex;
  CPage* templ = NewPageTemplate(*this);
  if (templ == nullptr) return ReportError(kOutOfMemory, kOp);
  const EngineResult r = ImportPageInto(page - 1, templ, templ, kOp);
  if (r < 0) return ReportError(r, kOp);
  imported->pageTable[number] = templ;
  NoteTemplatePage(*this, templ, page - 1);
  return templ->listIndex;
}

EngineResult CPDF::ImportPageEx(int32_t page, double sx, double sy) {
  constexpr const char* kOp = "ImportPageEx";
  if (!importParser) return ReportError(kNoImportFile, kOp);
  if (!(sx > 0) || !(sy > 0) || !AllFinite(sx, sy)) return ReportError(kBadScale, kOp);
  const bool asPage = (static_cast<uint32_t>(importFlags) & 0x80000000u) != 0;
  if (asPage && openPage == nullptr) return ReportError(kImportAsPageNoPage, kOp);
  if (page < 1 || page > importParser->GetPageCount()) return ReportError(kPageMissing, kOp);
  ImportedObjects* imported = Imported();
  if (imported == nullptr) return ReportError(kOutOfMemory, kOp);
  const uint32_t number = importParser->GetPageObjectNumber(page - 1);
  if (number >= imported->pageTable.size()) return ReportError(kObjectNotFound, kOp);

  CPage* open = openPage;
  // Page-level entries go to a page; a template that belongs to no page
  // takes none.
  CPage* entryPage = open != nullptr ? open->FindOwningPage() : nullptr;
  uint32_t flags = FlagsForOpenObject(*this);
  if (open == nullptr) {
    flags = static_cast<uint32_t>(importFlags) & 0x40000000u;
    sx = sy = 1.0;
    importParser->SetPageOffset(0);
  } else if (entryPage == nullptr) {
    flags = 0;
  }
  // Page content comes in at its own size: a scale would move the
  // annotations and fields but not the content they belong to.
  if (asPage) sx = sy = 1.0;
  importParser->SetImportFlags(flags, static_cast<uint32_t>(importFlags2));
  importScaleX = static_cast<float>(sx);
  importScaleY = static_cast<float>(sy);
  struct ResetScale {
    CPDF& d;
    ~ResetScale() { d.importScaleX = d.importScaleY = 1.0f; }
  } resetScale{*this};
  const VisibleCoordsOff plainCoords(*this);

  CPage*& slot = imported->pageTable[number];
  if (slot != nullptr && slot == open) return ReportError(kPageImported, kOp);
  // Page content shares no stream with other content: resource names and
  // marked-content ids would clash. Onto an object that holds content, or
  // where the page is a template already, it comes as a form placed over
  // the object, and the file's structure tree stays behind.
  const bool asForm = asPage && OpenObjectHoldsContent(*this, open);
  if (slot != nullptr && slot->kind == kPageKindTemplate) {
    CPage* templ = slot;
    if (open == nullptr) return templ->listIndex;
    if (templ->CopyScaledBoxes(open, static_cast<float>(sx), static_cast<float>(sy)) < 0)
      return ReportError(kOutOfMemory, kOp);
    ApplyPageCoords(gstate.pageCoords);
    if (const EngineResult r = PlaceOverPage(*this, templ, sx, sy); r < 0) return ReportError(r, kOp);
    NoteLanding(*this, page - 1, PageLanding{entryPage, sx, 0, 0, sy});
    NoteCameIn(*this, entryPage);
    if (flags != 0 && entryPage != nullptr) {
      // The page's own entries (its rotation among them) once more.
      importParser->SetImportFlags(flags | 1u, static_cast<uint32_t>(importFlags2));
      CPage scratch;
      const EngineResult r = ImportPageInto(page - 1, &scratch, entryPage, kOp);
      if (r < 0) return ReportError(r, kOp);
      // Its separation record, group, transition and actions go with it.
      if (const EngineResult moved = scratch.MovePageObjectsTo(entryPage); moved < 0) return ReportError(moved, kOp);
      // The form keeps no separation of the page it stands for.
      if (entryPage->separationInfo != nullptr) templ->separationInfo = nullptr;
    }
    if (const EngineResult r = AfterLanding(*this); r < 0) return ReportError(r, kOp);
    return asPage ? 0 : templ->listIndex;
  }
  if (asPage && !asForm) {
    FlushContentWriter();
    slot = open;
    const bool landing = NoteLanding(*this, page - 1, PageLanding{entryPage != nullptr ? entryPage : open});
    const EngineResult r = ImportPageInto(page - 1, open, entryPage != nullptr ? entryPage : open, kOp);
    if (r < 0) {
      slot = nullptr;  // a page that did not come in is not registered
      ForgetLanding(*this, page - 1, entryPage != nullptr ? entryPage : open, landing);
      return ReportError(r, kOp);
    }
    ApplyPageCoords(gstate.pageCoords);
    NoteCameIn(*this, entryPage != nullptr ? entryPage : open);
    if (const EngineResult after = AfterLanding(*this); after < 0) return ReportError(after, kOp);
    return 0;
  }
  CPage* templ = NewPageTemplate(*this);
  if (templ == nullptr) return ReportError(kOutOfMemory, kOp);
  slot = templ;
  const bool landing = NoteLanding(*this, page - 1, PageLanding{entryPage, sx, 0, 0, sy});
  const EngineResult r = ImportPageInto(page - 1, templ, entryPage != nullptr ? entryPage : templ, kOp);
  if (r < 0) {
    slot = nullptr;
    ForgetLanding(*this, page - 1, entryPage, landing);
    return ReportError(r, kOp);
  }
  if (open == nullptr) {
    NoteTemplatePage(*this, templ, page - 1);
    return templ->listIndex;
  }
  if (templ->CopyScaledBoxes(open, static_cast<float>(sx), static_cast<float>(sy)) < 0)
    return ReportError(kOutOfMemory, kOp);
  if (entryPage != nullptr && entryPage->userUnit == 1.0f) entryPage->userUnit = templ->userUnit;
  templ->MovePageObjectsTo(open);
  ApplyPageCoords(gstate.pageCoords);
  if (const EngineResult placed = PlaceOverPage(*this, templ, sx, sy); placed < 0) return ReportError(placed, kOp);
  NoteCameIn(*this, entryPage);
  if (const EngineResult after = AfterLanding(*this); after < 0) return ReportError(after, kOp);
  return asPage ? 0 : templ->listIndex;
}

void CPDF::NoteTemplatePlaced(CPage* templ, const PDFMatrix& m) {
  ImportedObjects* imported = importedObjects.Get();
  if (imported == nullptr || openPage == nullptr || openPage->kind != kPageKindPage) return;
  // Destinations into it follow the placement: scaled, moved and turned.
  const PageLanding landing{openPage, m.a, m.b, m.c, m.d, m.e, m.f,
                            {templ->mediaBox[0], templ->mediaBox[1], templ->mediaBox[2], templ->mediaBox[3]}};
  const auto found = imported->templatePages.find(templ);
  if (found == imported->templatePages.end()) {
    PlaceParkedTemplate(templ, landing);
    return;
  }
  ImportedObjects::TemplatePage& made = found->second;
  if (!made.placed) {
    // The file's page lands here in the run the template was made in, and
    // its separation goes with it: a form has none.
    made.placed = true;
    std::vector<RunLanding>& run = imported->runs[made.run];
    const auto at = static_cast<size_t>(made.index);
    bool lands = false;
    try {
      if (run.size() <= at) run.resize(at + 1);
      if (run[at].page == nullptr) {
        static_cast<PageLanding&>(run[at]) = landing;
        NoteUnlabelled(*imported, made.run, made.index);
      }
      lands = run[at].page == openPage;
    } catch (const std::bad_alloc&) {
      // its separation stays behind
    }
    // The separation goes with the page only where the file's page lands
    // in that run (elsewhere it would not list its page); a form has none.
    if (lands && openPage->separationInfo == nullptr) openPage->separationInfo = templ->separationInfo;
    templ->separationInfo = nullptr;
    NoteCameIn(*this, openPage);
    if (lands && imported->fileLabels && importParser) importParser->ImportPageLabels();
  }
  NoteLanding(*this, made.index, landing, false);
  ResolveImportedPages(false);
}

void CPDF::PlaceParkedTemplate(CPage* templ, const PageLanding& landing) noexcept {
  ImportedObjects& imported = *importedObjects;
  const auto found = imported.parkedOf.find(templ);
  if (found == imported.parkedOf.end()) return;
  ImportedObjects::ParkedTemplate& parked = imported.parked[static_cast<size_t>(found->second)];
  if (parked.placed) return;
  // Its first placement is where its page goes: its separation with it
  // (where its page had not come in its run), and the destinations to
  // that page where none of the page's templates was placed before.
  parked.placed = true;
  parked.placedOn = landing.page;
  if (parked.separationLands && landing.page->separationInfo == nullptr)
    landing.page->separationInfo = templ->separationInfo;
  templ->separationInfo = nullptr;
  ImportedObjects::ParkedTemplate& group = imported.parked[static_cast<size_t>(parked.group)];
  if (group.groupLanding.page == nullptr) group.groupLanding = landing;
  NoteCameIn(*this, landing.page);
  // Its label goes with it as its separation does, where the labels were read.
  if (parked.separationLands && parked.labels) {
    try {
      LabelImportedPages(*this, *parked.labels, {{landing.page, parked.index}});
    } catch (const std::bad_alloc&) {
      // the page keeps the label it has
    }
  }
  imported.pendingPages = true;
  ResolveImportedPages(false);
}

void CPDF::BeginImportRun() noexcept {
  if (importParser) importParser->ForgetCopyObjects();
  ImportedObjects* imported = importedObjects.Get();
  if (imported == nullptr) return;
  try {
    imported->runs.emplace_back();
  } catch (const std::bad_alloc&) {
    // the run goes on: its separations may name this run's pages too
  }
}

EngineResult CPDF::ListImportedPage(DeviceColorant& entry, int32_t sourceIndex) {
  ImportedObjects* imported = Imported();
  if (imported == nullptr) return kOutOfMemory;
  const std::vector<RunLanding>* run = CurrentRun(*imported);
  if (run == nullptr) return kOutOfMemory;
  // An entry that names no page of the file is left out.
  if (!importParser || sourceIndex < 0 || sourceIndex >= importParser->GetPageCount()) return 0;
  entry.importRun = imported->runs.size() - 1;
  const auto at = static_cast<size_t>(sourceIndex);
  int32_t index = kPendingPage - sourceIndex;
  if (at < run->size() && (*run)[at].page != nullptr)
    index = (*run)[at].page->listIndex - 1;
  else
    imported->pendingPages = true;
  return entry.pages.Push(index) < 0 ? kOutOfMemory : 0;
}

bool CPDF::ResolveRunSeparations(bool final, bool written) noexcept {
  ImportedObjects* imported = importedObjects.Get();
  bool pending = false;
  for (DeviceColorant* entry : colors.separations) {
    for (int32_t& index : entry->pages) {
      if (index > kPendingPage) continue;
      const CPage* page = nullptr;
      if (index <= kTemplateWaitPage) {
        // A template of a file done with: where it is first placed.
        const auto number = static_cast<size_t>(static_cast<int64_t>(kTemplateWaitPage) - index);
        if (imported != nullptr && number < imported->parked.size()) page = imported->parked[number].placedOn;
        if (page != nullptr)
          index = page->listIndex - 1;
        else if (final && written)
          index = kNoImportedPage;
        else
          pending = true;
        continue;
      }
      const auto source = static_cast<size_t>(static_cast<int64_t>(kPendingPage) - index);
      if (imported != nullptr && entry->importRun < imported->runs.size() &&
          source < imported->runs[entry->importRun].size())
        page = imported->runs[entry->importRun][source].page;
      if (page != nullptr) {
        index = page->listIndex - 1;
        continue;
      }
      if (final && !written && imported != nullptr) {
        // The page's template in that run, not placed yet, may still land it.
        const auto parked = imported->parkingByRun.find(RunPageKey(entry->importRun, static_cast<int32_t>(source)));
        if (parked != imported->parkingByRun.end()) {
          index = kTemplateWaitPage - parked->second;
          pending = true;
          continue;
        }
      }
      if (final)
        index = kNoImportedPage;
      else
        pending = true;
    }
  }
  return pending;
}

EngineResult CPDF::WriteImportedMetadata(ObjectId* id) {
  if (id == nullptr || !importedObjects) return 0;
  XmpMetadata* metadata = importedObjects->FindMetadata(id);
  if (metadata == nullptr) return 0;
  return WriteStreamObject(metadata, compressionLevel != 0);
}

}  // namespace ZADADU
