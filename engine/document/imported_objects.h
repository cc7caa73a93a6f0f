// What page imports made that has no list of its own in the document:
// stored objects, halftones, soft masks, transparency groups, metadata
// streams and JBIG2 globals; and the per-object table of the open import file, which makes a
// page imported twice one template and a stored object one object.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "fonts/imported_font.h"
#include "foundation/obj_list.h"
#include "foundation/result.h"
#include "output/dest_record.h"
#include "output/document_dictionaries.h"
#include "output/halftone.h"
#include "output/soft_mask.h"
#include "output/transparency_group.h"
#include "output/xmp_metadata.h"

namespace ZADADU {

class CFont;
class CPage;
class CStructTreeRoot;

// An imported font's dictionary, kept as stored syntax with the objects it
// refers to.
class ImportedFont final : public ImportedFontRecord {
 public:
  int32_t AssignNumbers(int32_t next, bool mark, bool assign) override {
    return dict != nullptr ? dict->AssignNumbers(next, mark, assign, false) : next;
  }
  uint32_t IdentityWord() const noexcept override { return dict != nullptr ? dict->id.word : 0; }

  RawObject* dict = nullptr;
  // The ToUnicode stream a conformance check wrote anew for this font alone;
  // null while the font names the file's.
  RawObject* ownToUnicode = nullptr;
  // A conformance check prepared the CIDSet bits; they are written once its
  // content check has passed.
  bool cidSetPrepared = false;
  // Stands under the name of a font the import left out: it draws and reads
  // as nothing, so that content under it does not fall back to an earlier
  // font.
  bool standIn = false;
};

// Where a page of an import file went: the document page and how its
// coordinates sit there (x' = a x + c y + e, y' = b x + d y + f); for a
// placement that turns them, the page's box in its own coordinates.
struct PageLanding {
  CPage* page = nullptr;
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  double box[4] = {0, 0, 0, 0};
};

// A destination read in the file's own coordinates, placed on the page its
// page went to: positions scaled, turned and moved as that page was, the
// zoom of /XYZ divided by the scale; values past 32767 dropped (for /FitR
// all four).
void PlaceDestination(DestRecord& dest, const PageLanding& landing) noexcept;

// The key of page index of the file in a run.
inline uint64_t RunPageKey(size_t run, int32_t index) noexcept {
  return (static_cast<uint64_t>(run) << 32) | static_cast<uint32_t>(index);
}

// Page indexes from here down wait on something other than the first
// landing of a page of the open import file (kPendingPage): a page of the
// open file in one run (kRunWaitPage minus the wait's number), and a
// template of a file no longer open, until it is placed
// (kTemplateWaitPage minus the template's number).
constexpr int32_t kRunWaitPage = -(1 << 24);  // below every page of a file
constexpr int32_t kMaxRunWaits = 1 << 28;
constexpr int32_t kTemplateWaitPage = kRunWaitPage - kMaxRunWaits;
constexpr int32_t kMaxTemplateWaits = 1 << 28;

// A page's landing in one run of the file; labelled once the file's page
// label has gone with it.
struct RunLanding : PageLanding {
  bool labelled = false;
};

struct ImportedObjects {
  // Per object number of the import file.
  std::vector<CPage*> pageTable;
  std::vector<RawObject*> rawTable;
  std::vector<CFont*> fontTable;
  // The one font that stands in for every font the import left out.
  CFont* standInFont = nullptr;
  // Per page index of the import file: the document page it first went
  // onto, where destinations to it lead; and whether destinations wait for
  // pages that have not come (kPendingPage, kRunWaitPage, kTemplateWaitPage).
  std::vector<PageLanding> landedOn;
  bool pendingPages = false;
  // Of those, destinations (not separation lists): a page that comes one
  // by one resolves them at once, so that queries tell where they lead.
  bool pendingDestinations = false;
  // Runs of the file: a whole file, or pages one by one until one of them
  // comes again. Per run and page index of the file, where it went in that
  // run; the separation lists read in a run name these, and a copy's own
  // destinations lead there.
  std::vector<std::vector<RunLanding>> runs;
  // While a page's own objects are read (annotations, actions, stored
  // objects): they lead to the pages of the current run.
  bool readingPage = false;
  // The destinations of a copy waiting for a page of their run, which
  // came in an earlier run (kRunWaitPage); each (run, page index) once.
  struct RunWait {
    size_t run = 0;
    int32_t index = 0;
  };
  std::vector<RunWait> runWaits;
  std::unordered_map<uint64_t, int32_t> runWaitOf;
  // Templates made of pages of the file (pdfImportPage): the page index
  // each stands for and the run it was made in, so that placing it lands
  // that page; whether it has been placed on a page.
  struct TemplatePage {
    int32_t index = 0;
    size_t run = 0;
    bool placed = false;
  };
  std::unordered_map<const CPage*, TemplatePage> templatePages;
  // Templates of files closed or replaced before they were placed: what
  // led to their page waits for the first placement (kTemplateWaitPage).
  // Destinations to a page wait on the first template made of it (group),
  // and take the first of that page's templates placed; a separation list
  // waits on the template of its run.
  struct ParkedTemplate {
    const CPage* templ = nullptr;
    int32_t group = 0;
    bool separationLands = false;  // its page had not come in its run
    bool placed = false;
    CPage* placedOn = nullptr;  // its first placement
    PageLanding groupLanding;   // on the group's record: the group's first placement
    // The file's page labels where they were read, and its page index.
    std::shared_ptr<const CObjList<PageLabel>> labels;
    int32_t index = 0;
  };
  std::vector<ParkedTemplate> parked;
  std::unordered_map<const CPage*, int32_t> parkedOf;
  // While the open file is done with: the records just parked, by page
  // index (destinations) and by run and page index (separation lists).
  std::unordered_map<int32_t, int32_t> parkingByIndex;
  std::unordered_map<uint64_t, int32_t> parkingByRun;
  // Pages an import brought (as page content, as a template drawn there,
  // under a whole file), whichever file it was: what leads to one the
  // caller deletes leads nowhere unreported.
  std::unordered_set<const CPage*> cameIn;
  // The page labels of the open file once read (null before): the pages
  // that come afterwards take theirs as they come, a template's also once
  // the file is closed.
  std::shared_ptr<const CObjList<PageLabel>> fileLabels;
  // The run landings not labelled yet, by run and page index.
  std::vector<std::pair<size_t, int32_t>> unlabelled;
  // The document's structure tree as the open file's last whole run or
  // catalog objects brought it (null: none): a copy of the file adds its
  // tree to it rather than replacing it. Only compared, never followed.
  const CStructTreeRoot* fileTree = nullptr;

  CObjList<RawObject> raws{64};
  CObjList<CHalftone> halftones{4};
  CObjList<CSoftMask> softMasks{4};
  CObjList<CTransparencyGroup> groups{4};
  CObjList<XmpMetadata> metadata{4};
  CObjList<JBIG2Globals> jbig2Globals{2};
  CObjList<ImportedFont> fonts{16};

  // The records of imported fonts, and per source object of the open
  // import file the ones read from it.
  std::vector<std::unique_ptr<ImportedEncoding>> encodings;
  std::vector<std::unique_ptr<ImportedFontDescriptor>> descriptors;
  std::vector<std::unique_ptr<ImportedCMap>> cmaps;
  std::vector<std::unique_ptr<CIDFontImport>> cidFonts;
  std::unordered_map<uint32_t, ImportedEncoding*> encodingCache;
  std::unordered_map<uint32_t, ImportedFontDescriptor*> descriptorCache;
  std::unordered_map<uint32_t, CIDFontImport*> cidFontCache;
  std::unordered_map<uint32_t, ImportedCMap*> cmapCache;
  std::unordered_map<uint32_t, std::shared_ptr<ImportedToUnicode>> toUnicodeCache;
  // The stored object that fonts with an encoding of the list refer to,
  // whichever import file they came from.
  std::unordered_map<const ImportedEncoding*, RawObject*> encodingObjects;

  // An encoding of the list with the same base and differences; null.
  ImportedEncoding* FindEqualEncoding(const ImportedEncoding& encoding) const noexcept {
    for (const auto& e : encodings)
      if (e.get() != &encoding && e->Equals(encoding)) return e.get();
    return nullptr;
  }

  XmpMetadata* FindMetadata(const ObjectId* id) const noexcept {
    for (XmpMetadata* m : metadata)
      if (&m->id == id) return m;
    return nullptr;
  }
};

class CPDF;

// The file's page labels (ranges by its own page indexes) go with its
// pages, each (page, index of the file) of landed: the document's other
// pages keep theirs. 0 or kOutOfMemory.
EngineResult LabelImportedPages(CPDF& document, const CObjList<PageLabel>& file,
                                const std::vector<std::pair<const CPage*, int32_t>>& landed);

// The page index that waits for page index of the open file in run, to
// be settled where it lands there; kNoImportedPage when it cannot wait.
int32_t RunWaitPage(ImportedObjects& imported, size_t run, int32_t index) noexcept;

}  // namespace ZADADU
