// The document's page operations: appending, ending and editing pages,
// their sizes, boxes and orientation, the page coordinate system, and
// deleting, moving and exchanging pages.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/imported_objects.h"
#include "document/pdf.h"
#include "foundation/error_codes.h"
#include "import/pdf_import.h"
#include "output/annotation.h"
#include "output/content_writer.h"
#include "output/page.h"
#include "output/swap_file.h"

namespace ZADADU {
namespace {

// Width and height in points of the page formats 0 to 19.
constexpr double kPageFormats[20][2] = {
    {842, 1191}, {595, 842}, {419, 595}, {709, 1001}, {499, 709}, {354, 499}, {918, 1298},
    {649, 918},  {459, 649}, {323, 459}, {323, 649},  {312, 624}, {624, 879}, {439, 624},
    {312, 439},  {312, 624}, {439, 632}, {317, 632},  {612, 1008}, {612, 792},
};

// The list's slots, so that two pages can change places without a copy.
CPage** PageSlots(CObjList<CPage>& pages) { return const_cast<CPage**>(pages.begin()); }

bool CropBoxSet(const double box[4], double minWidth) { return box[2] - box[0] > minWidth; }

// No file can hold more pages: ISO 32000-1 (Annex C) allows 8,388,607
// indirect objects, and a page takes at least two (its dictionary and its
// content). Editing or moving beyond it would only append pages in vain.
constexpr int32_t kMaxPageNumber = 8388607 / 2;

}  // namespace

// ---- Opening and closing pages ----

EngineResult CPDF::Append() { return AppendPage(true); }

EngineResult CPDF::AppendPage(bool openContent) {
  static const char kOp[] = "Append";
  if (openPage != nullptr) return ReportError(kPageOpen, kOp);
  if (!outputStream) return ReportError(kNoDocument, kOp);

  CPage* page = pages.AddNew();
  if (page == nullptr) return ReportError(kOutOfMemory, kOp);
  openPage = page;
  page->header.flags |= kObjInUse;
  page->swapFile = swap.get();
  page->listIndex = pages.GetCount();
  page->SetBox(kBoxMedia, defaultPageBox);
  page->content.SetBlockSize(allocBy);
  page->rotate = orientation;
  if (CropBoxSet(defaultCropBox, 10) && page->SetBox(kBoxCrop, defaultCropBox) < 0)
    return ReportError(kOutOfMemory, kOp);
  if (openContent) {
    if (const EngineResult r = OpenContentWriter(); r < 0) return ReportError(r, kOp);
  }
  if (autoTemplates && autoTemplates->GetCount() > 0) {
    // Positions are in the new page's coordinates, also without a writer.
    if (!openContent) ApplyPageCoords(gstate.pageCoords);
    for (const AutoTemplateEntry& entry : *autoTemplates)
      if (const EngineResult r = PlaceTemplateObject(entry.templ, entry.x, entry.y, entry.width, entry.height); r < 0)
        return ReportError(r, kOp);
  }
  return 0;
}

EngineResult CPDF::OpenContentWriter() {
  gstate.Reset(true);
  saveMarks.clear();
  pendingClips = 0;
  contentWriter = openPage->GetContentWriter(&gstate, structElem, 0);
  if (contentWriter == nullptr) return kOutOfMemory;
  ApplyPageCoords(gstate.pageCoords);
  return 0;
}

EngineResult CPDF::EndPage(const char* name, bool close) {
  if (openPage == nullptr) return ReportError(kNoOpenPage, name);
  openPage->RestoreBoxAxes();
  if (contentWriter != nullptr) {
    if (contentWriter->markedDepth > 0) {
      while (contentWriter->markedDepth > 0) contentWriter->EndMarkedContent();
      const EngineResult r = ReportError(kOpenTag, name);
      if (AbortPending()) return r;
    }
    if (contentWriter->segments > 0) {
      contentWriter->DiscardPath();
      const EngineResult r = ReportError(kOpenPath, name);
      if (AbortPending()) return r;
    }
    contentWriter->Finish();
    openPage->DeleteContentWriter();
    contentWriter = nullptr;
    for (; !saveMarks.empty(); saveMarks.pop_back()) {
      auto* saved = static_cast<CGraphicsState*>(savedStates.Pop());
      if (saved == nullptr) return ReportError(kUnknownFailure, name);
      const EngineResult r = gstate.CopyFrom(*saved);
      delete saved;
      if (r < 0) return ReportError(r, name);
    }
  }
  if (swap && swap->enabled) {
    if (const EngineResult r = openPage->SwapOut(); r < 0) {
      openPage = nullptr;
      return ReportError(r, name);
    }
  }
  if (close) {
    // With a swap file its limit counts the content as drawn.
    if (openPage->kind == kPageKindPage && !(swap && swap->enabled)) openPage->PackContent(compressionLevel);
    gstate.font = nullptr;
    openPage = nullptr;
  }
  return 0;
}

EngineResult CPDF::EditPage(int32_t number) { return OpenPageForEdit(number, true); }

EngineResult CPDF::OpenPageForEdit(int32_t number, bool openContent) {
  static const char kOp[] = "EditPage";
  if (openPage != nullptr) return ReportError(kPageOpen, kOp);
  if (!outputStream) return ReportError(kNoDocument, kOp);
  if (number > kMaxPageNumber) return ReportError(kInvalidPageNumber, kOp);
  if (number > pages.GetCount()) {
    // Missing pages up to number are appended; the last stays open.
    for (;;) {
      if (const EngineResult r = AppendPage(false); r < 0) return r;
      if (pages.GetCount() >= number) break;
      if (const EngineResult r = EndPage(kOp, true); r < 0) return r;
    }
  } else if (number < 1) {
    return ReportError(kInvalidPageNumber, kOp);
  } else {
    CPage* page = pages[number - 1];
    if (const EngineResult r = page->CloseContent(); r < 0) return ReportError(r, kOp);
    if (const EngineResult r = page->UnpackContent(); r < 0) return ReportError(r, kOp);
    openPage = page;
  }
  if (openContent) {
    if (const EngineResult r = OpenContentWriter(); r < 0) return ReportError(r, kOp);
  }
  return 0;
}

EngineResult CPDF::GetPageNum() {
  if (openPage == nullptr) return ReportError(kNoOpenPage, "GetPageNum");
  return openPage->listIndex;
}

// ---- Sizes, boxes and orientation ----

// The box the coordinates and sizes refer to: the crop box when visible
// coordinates are used and one is set, else the media box.
const double* CPDF::CoordinateBox(bool height) const noexcept {
  const double* media = openPage != nullptr ? openPage->mediaBox : defaultPageBox;
  const double* crop = openPage != nullptr ? openPage->cropBox : defaultCropBox;
  if (!flags.useVisibleCoords) return media;
  const double extent = height ? crop[3] - crop[1] : crop[2] - crop[0];
  return extent > 1 ? crop : media;
}

double CPDF::GetPageWidth() const noexcept {
  const double* box = CoordinateBox(false);
  return box[2] - box[0];
}

double CPDF::GetPageHeight() const noexcept {
  const double* box = CoordinateBox(true);
  return box[3] - box[1];
}

EngineResult CPDF::SetPageSize(int32_t axis, double value, const char* operation) {
  // A page below one unit is no page readers show.
  if (!(value >= 1) || !std::isfinite(value)) return ReportError(kInvalidValue, operation);
  defaultPageBox[axis] = 0;
  defaultPageBox[axis + 2] = value;
  if (openPage != nullptr) {
    openPage->mediaBox[axis] = 0;
    openPage->mediaBox[axis + 2] = value;
    ApplyPageCoords(gstate.pageCoords);
  }
  return 0;
}

EngineResult CPDF::SetPageWidth(double width) { return SetPageSize(0, width, "SetPageWidth"); }
EngineResult CPDF::SetPageHeight(double height) { return SetPageSize(1, height, "SetPageHeight"); }

EngineResult CPDF::SetPageFormat(int32_t format) {
  if (format < 0 || format > 19) return ReportError(kEnumNotDefined, "SetPageFormat");
  const double box[4] = {0, 0, kPageFormats[format][0], kPageFormats[format][1]};
  std::memcpy(defaultPageBox, box, sizeof box);
  if (openPage != nullptr) {
    openPage->SetBox(kBoxMedia, box);
    ApplyPageCoords(gstate.pageCoords);
  }
  return 0;
}

EngineResult CPDF::SetBBox(int32_t boundary, double x1, double y1, double x2, double y2) {
  static const char kOp[] = "SetBBox";
  const double rect[4] = {x1, y1, x2, y2};
  for (double v : rect)
    if (!std::isfinite(v)) return ReportError(kInvalidValue, kOp);
  // A media box narrower or lower than one unit is no page; inverted is fine.
  if (boundary == kBoxMedia && (std::fabs(x2 - x1) < 1 || std::fabs(y2 - y1) < 1))
    return ReportError(kInvalidValue, kOp);
  if (openPage == nullptr) {
    if (boundary == kBoxCrop)
      std::memcpy(defaultCropBox, rect, sizeof rect);
    else if (boundary == kBoxMedia)
      std::memcpy(defaultPageBox, rect, sizeof rect);
    else
      return ReportError(kNoOpenPage, kOp);
    return 0;
  }
  if (const EngineResult r = openPage->SetBox(boundary, rect); r < 0) return ReportError(r, kOp);
  // Later pages get the same crop and media box.
  if (boundary == kBoxCrop) std::memcpy(defaultCropBox, openPage->cropBox, sizeof defaultCropBox);
  if (boundary == kBoxMedia) std::memcpy(defaultPageBox, openPage->mediaBox, sizeof defaultPageBox);
  ApplyPageCoords(gstate.pageCoords);
  return 0;
}

EngineResult CPDF::GetBBox(int32_t boundary, double rect[4]) {
  static const char kOp[] = "GetBBox";
  if (openPage == nullptr) return ReportError(kNoOpenPage, kOp);
  if (rect == nullptr) return ReportError(kNullPointer, kOp);
  return openPage->GetBox(boundary, rect) ? 0 : 1;
}

EngineResult CPDF::SetOrientation(int32_t degrees) {
  const int64_t size = degrees < 0 ? -static_cast<int64_t>(degrees) : degrees;
  if (size != 0 && size != 90 && size != 180 && size != 270) return ReportError(kBadOrientation, "SetOrientation");
  orientation = degrees;
  if (openPage != nullptr) openPage->rotate = degrees;
  return 0;
}

EngineResult CPDF::SetOrientationEx(int32_t degrees) {
  static const char kOp[] = "SetOrientationEx";
  if (openPage == nullptr) return ReportError(kNoOpenPage, kOp);
  const bool visible = flags.useVisibleCoords;
  const int32_t fontOrigin = gstate.fontOrigin;
  const int32_t coords = gstate.pageCoords;
  flags.useVisibleCoords = true;
  ApplyPageCoords(0);

  const double* media = openPage->mediaBox;
  const double* crop = openPage->cropBox;
  double x = media[2], y = media[3];
  if (CropBoxSet(crop, 1)) {
    x = media[2] - (media[2] - crop[2]) / 2;
    y = media[3] - (media[3] - crop[3]) / 2;
  }
  EngineResult r = 0;
  switch (degrees) {
    case 90:
    case -270:
      r = RotateCoords(90, x, 0);
      if (r >= 0) openPage->SwapBoxAxes();
      break;
    case 270:
    case -90:
      r = RotateCoords(-90, 0, y);
      if (r >= 0) openPage->SwapBoxAxes();
      break;
    case 180:
    case -180:
      r = RotateCoords(degrees, x, y);
      break;
    case 0:
      break;
    default:
      flags.useVisibleCoords = visible;
      ApplyPageCoords(coords);
      return ReportError(kBadOrientation, kOp);
  }
  if (r < 0) return r;
  openPage->rotate = degrees;
  openPage->SetOrientationFlag(true);
  ApplyPageCoords(coords);
  gstate.fontOrigin = fontOrigin;
  return 0;
}

int32_t CPDF::GetOrientation() const noexcept { return openPage != nullptr ? openPage->rotate : orientation; }

// ---- Page coordinates ----

EngineResult CPDF::SetPageCoords(int32_t mode) {
  if (mode != 0 && mode != 1) return ReportError(kEnumNotDefined, "SetPageCoords");
  ApplyPageCoords(mode);
  gstate.fontOrigin = mode;
  return 0;
}

void CPDF::SetUseVisibleCoords(bool on) {
  flags.useVisibleCoords = on;
  ApplyPageCoords(gstate.pageCoords);
}

void CPDF::ApplyPageCoords(int32_t mode) {
  gstate.pageCoords = mode;
  const double* media = openPage != nullptr ? openPage->mediaBox : defaultPageBox;
  const double* box = CoordinateBox(true);
  if (mode == 1) {
    if (flags.useVisibleCoords) {
      originX = box[0];
      originY = box[3];
      coordHeight = box[3] - box[1];
    } else {
      originX = 0;
      originY = coordHeight = media[3];
    }
  } else {
    originX = flags.useVisibleCoords ? box[0] : 0;
    originY = flags.useVisibleCoords ? box[1] : 0;
    coordHeight = 0;
  }
  if (contentWriter != nullptr) {
    // Points go through the page-coordinate matrix first, then the user's.
    PDFMatrix ctm(1, 0, 0, mode == 1 ? -1 : 1, originX, originY);
    PDFMatrix user;
    std::memcpy(&user, gstate.matrix, sizeof user);
    ctm.Multiply(user);
    contentWriter->ctm = ctm;
    contentWriter->UpdateMatrixScale();
  }
}

double CPDF::CalcWidthHeight(double w0, double h0, double w, double h) noexcept {
  if (!(w0 > 0) || !(h0 > 0)) return -1;
  if (w == 0 && h != 0) return w0 * (h / h0);
  if (h == 0 && w != 0) return h0 * (w / w0);
  return -1;
}

// ---- Deleting and rearranging pages ----

EngineResult CPDF::DeletePage(int32_t number) {
  static const char kOp[] = "DeletePage";
  if (number < 1 || number > pages.GetCount()) return ReportError(kPageDoesNotExist, kOp);
  CPage* page = pages[number - 1];
  // The open page is closed first, so that neither the document nor its
  // content writer refers to it afterwards.
  if (openPage == page) {
    const EngineResult r = EndPage(kOp, true);
    if (AbortPending()) return r;
    openPage = nullptr;
    contentWriter = nullptr;
  }
  for (CPage* templ : templates)
    if (templ->parentObject == page) templ->parentObject = nullptr;
  for (CPage* pattern : patterns)
    if (pattern->parentObject == page) pattern->parentObject = nullptr;
  // What led to a page an import brought leads nowhere quietly, as when
  // that page had not come, whichever import file is open now.
  ImportedObjects* imported = importedObjects.Get();
  const bool cameIn =
      imported != nullptr &&
      (imported->cameIn.count(page) != 0 ||
       std::any_of(imported->landedOn.begin(), imported->landedOn.end(),
                   [page](const PageLanding& l) { return l.page == page; }) ||
       std::find(imported->pageTable.begin(), imported->pageTable.end(), page) != imported->pageTable.end());
  ShiftPageReferences(number - 1, cameIn ? kNoImportedPage : kNoPage);
  // The import file's pages that went onto it went nowhere: as page content
  // or as the template drawn there.
  if (imported != nullptr) {
    for (size_t i = 0; i < imported->landedOn.size(); ++i) {
      if (imported->landedOn[i].page != page) continue;
      imported->landedOn[i] = PageLanding{};
      const uint32_t n = importParser ? importParser->GetPageObjectNumber(static_cast<int32_t>(i)) : 0;
      if (n < imported->pageTable.size() && imported->pageTable[n] != nullptr &&
          imported->pageTable[n]->kind == kPageKindTemplate)
        imported->pageTable[n] = nullptr;
    }
    for (CPage*& made : imported->pageTable)
      if (made == page) made = nullptr;
    for (std::vector<RunLanding>& run : imported->runs)
      for (RunLanding& landing : run)
        if (landing.page == page) landing = RunLanding{};
    for (ImportedObjects::ParkedTemplate& parked : imported->parked) {
      if (parked.placedOn == page) parked.placedOn = nullptr;
      if (parked.groupLanding.page == page) parked.groupLanding = PageLanding{};
    }
    // Its address may serve a page made later.
    imported->cameIn.erase(page);
  }
  // Before its annotations and fields let go of it: the tree's entries
  // for them go with the page.
  RemoveStructureOf(page);
  for (CAnnotation* annot : annotations)
    if (annot->page == page) annot->page = nullptr;
  // Its widgets leave use, with parents left without a field; a radio
  // group made here keeps its buttons on other pages.
  for (CField* field : acroForm.fields) {
    if (field->page != page) continue;
    if (field->InUse() && field->type != kFieldRadioGroup && field->type != kFieldGroup) RemoveFieldFromUse(field);
    field->page = nullptr;
  }
  pages.RemoveAt(number - 1);
  ShiftPageLabels(number - 1);
  for (int32_t i = number - 1; i < pages.GetCount(); ++i) pages[i]->listIndex = i + 1;
  return pages.GetCount();
}

EngineResult CPDF::ExchangePages(int32_t first, int32_t second) {
  static const char kOp[] = "ExchangePages";
  if (openPage != nullptr) return ReportError(kPageOpen, kOp);
  const int32_t count = pages.GetCount();
  if (first < 1 || first > count || second < 1 || second > count) return ReportError(kPageDoesNotExist, kOp);
  SwapPages(first - 1, second - 1);
  return 0;
}

void CPDF::SwapPages(int32_t i, int32_t j) {
  if (i == j) return;
  CPage** slots = PageSlots(pages);
  std::swap(slots[i], slots[j]);
  std::swap(slots[i]->listIndex, slots[j]->listIndex);
  ExchangePageReferences(i, j);
}

EngineResult CPDF::MovePage(int32_t source, int32_t target) {
  static const char kOp[] = "MovePage";
  if (openPage != nullptr) return ReportError(kPageOpen, kOp);
  if (source < 1 || target < 1 || source > pages.GetCount()) return ReportError(kPageDoesNotExist, kOp);
  if (target > kMaxPageNumber) return ReportError(kInvalidPageNumber, kOp);
  if (target > pages.GetCount()) {
    if (const EngineResult r = OpenPageForEdit(target, false); r < 0) return r;
    if (const EngineResult r = EndPage(kOp, true); r < 0) return r;
  }
  for (int32_t i = source - 1; i < target - 1; ++i) SwapPages(i, i + 1);
  for (int32_t i = source - 1; i > target - 1; --i) SwapPages(i, i - 1);
  return 0;
}

namespace {

// Every destination of the document: go-to actions, bookmarks, named
// destinations, links and those inside objects copied from import files.
template <class Fn>
void VisitDestinations(CPDF& d, Fn fn) {
  for (CAction* action : d.actions)
    if (action->dest) fn(*action->dest);
  for (Bookmark* b : d.bookmarks) fn(b->dest);
  if (d.namedDests)
    for (NamedDest* entry : d.namedDests->entries) fn(entry->dest);
  for (CAnnotation* annot : d.annotations)
    if (annot->type == kAnnotPageLink) fn(static_cast<CLinkAnnot*>(annot)->dest);
  if (ImportedObjects* imported = d.importedObjects.Get())
    for (RawObject* raw : imported->raws)
      for (ImportedDataChunk* chunk : raw->chunks)
        if (chunk->dest) fn(*chunk->dest);
}

// Every page index the document holds: those of destinations, of page
// references copied from import files and of separation page lists.
template <class Fn>
void VisitPageIndexes(CPDF& d, Fn fn) {
  VisitDestinations(d, [&](DestRecord& dest) { fn(dest.pageIndex); });
  if (ImportedObjects* imported = d.importedObjects.Get())
    for (RawObject* raw : imported->raws) fn(raw->pageIndex);
  for (DeviceColorant* entry : d.colors.separations)
    for (int32_t& index : entry->pages) fn(index);
}

}  // namespace

// Page references follow the pages here. References behind a deleted page
// move one page forward; those to it become gone (and are not written).
// Beads on the page leave their thread.
void CPDF::ShiftPageReferences(int32_t deletedIndex, int32_t gone) noexcept {
  VisitPageIndexes(*this, [deletedIndex, gone](int32_t& index) {
    if (index == deletedIndex)
      index = gone;
    else if (index > deletedIndex)
      --index;
  });
  const CPage* deleted = pages[deletedIndex];
  for (CArticleThread* thread : threads)
    for (int32_t i = thread->beads.GetCount() - 1; i >= 0; --i)
      if (thread->beads[i]->page == deleted) thread->beads.RemoveAt(i);
}

void CPDF::ResolveImportedPages(bool final, bool written) noexcept {
  ImportedObjects* imported = importedObjects.Get();
  if (imported == nullptr || !imported->pendingPages) return;
  bool pending = false;
  const std::vector<PageLanding>& landedOn = imported->landedOn;
  // Where a waiting index leads now: its landing, with index set to its
  // page; null while it waits (index may change what it waits for) or
  // once it leads nowhere.
  auto settle = [&](int32_t& index) -> const PageLanding* {
    if (index > kPendingPage) return nullptr;
    if (index <= kTemplateWaitPage) {
      // A template of a file done with: the first of its page's placed.
      const auto number = static_cast<size_t>(static_cast<int64_t>(kTemplateWaitPage) - index);
      const PageLanding* to = number < imported->parked.size() ? &imported->parked[number].groupLanding : nullptr;
      if (to != nullptr && to->page != nullptr) {
        index = to->page->listIndex - 1;
        return to;
      }
      if (final && written)
        index = kNoImportedPage;
      else
        pending = true;
      return nullptr;
    }
    if (index <= kRunWaitPage) {
      // A copy's own page: where it lands in its run; once that run is
      // over without it, where the page first went.
      const auto number = static_cast<size_t>(static_cast<int64_t>(kRunWaitPage) - index);
      if (number >= imported->runWaits.size()) {
        index = kNoImportedPage;
        return nullptr;
      }
      const ImportedObjects::RunWait wait = imported->runWaits[number];
      const auto at = static_cast<size_t>(wait.index);
      if (wait.run < imported->runs.size() && at < imported->runs[wait.run].size() &&
          imported->runs[wait.run][at].page != nullptr) {
        const PageLanding* to = &imported->runs[wait.run][at];
        index = to->page->listIndex - 1;
        return to;
      }
      if (!final && wait.run + 1 >= imported->runs.size()) {
        pending = true;
        return nullptr;
      }
      index = kPendingPage - wait.index;
    }
    const auto source = static_cast<size_t>(static_cast<int64_t>(kPendingPage) - index);
    if (source < landedOn.size() && landedOn[source].page != nullptr) {
      index = landedOn[source].page->listIndex - 1;
      return &landedOn[source];
    }
    if (final && !written) {
      // A template of the page, not placed yet, may still land it.
      const auto parked = imported->parkingByIndex.find(static_cast<int32_t>(source));
      if (parked != imported->parkingByIndex.end()) {
        index = kTemplateWaitPage - parked->second;
        pending = true;
        return nullptr;
      }
    }
    if (final)
      index = kNoImportedPage;
    else
      pending = true;
    return nullptr;
  };
  // Destinations were read in the file's coordinates: they take those of
  // the page they lead to as they resolve.
  VisitDestinations(*this, [&](DestRecord& dest) {
    if (const PageLanding* to = settle(dest.pageIndex)) PlaceDestination(dest, *to);
  });
  for (RawObject* raw : imported->raws) settle(raw->pageIndex);
  imported->pendingDestinations = pending;
  // Separation lists take the pages of the run they were read in.
  if (ResolveRunSeparations(final, written)) pending = true;
  imported->pendingPages = pending;
}

void CPDF::ExchangePageReferences(int32_t i, int32_t j) noexcept {
  VisitPageIndexes(*this, [i, j](int32_t& index) {
    if (index == i)
      index = j;
    else if (index == j)
      index = i;
  });
}

}  // namespace ZADADU
