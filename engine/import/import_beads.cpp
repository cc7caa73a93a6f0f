// Article beads of imported pages: each bead of the page's /B read into a
// record on the output page, collected for the document's threads.
#include <memory>
#include <new>

#include "foundation/token_scanner.h"
#include "import/dict_scan.h"
#include "import/pdf_import.h"
#include "output/article_thread.h"
#include "output/page.h"

namespace ZADADU {

// Turns the array of bead references at p into ArticleBead records, each listed both on the output
// page and in beadCollector. ImportPageBeads drives the walk and owns a record until both lists
// hold it; ImportBead fills it, keeping thread and neighbours as object numbers of the source
// file. Without flag 0x10, an output page or a collector nothing is read. A value that is no array
// gives 0.
EngineResult CPDFImport::ImportPageBeads(const uint8_t* p, const uint8_t* end) {
  if ((importFlags & 0x10) == 0 || outputPage == nullptr || beadCollector == nullptr) return 0;
  ObjectText in = pageObject;
  if (!Follow(&p, &end, &in)) return 0;
  p = SkipSpacesAndComments(p, end);
  if (p >= end || *p != '[') return 0;
  const uint8_t* stop = SkipArray(p, end);
  for (++p;;) {
    p = SkipSpacesAndComments(p, stop);
    uint32_t n, g;
    // The first element that is no reference ends the walk, the closing bracket included; beads
    // already added stay.
    if (!ParseReference(p, stop, &p, &n, &g)) break;
    auto bead = std::make_unique<ArticleBead>();
    bead->sourceNumber = n;
    // A bead that cannot be read, or has no neighbours, is left out.
    if (ImportBead(n, *bead) < 0 || bead->sourceNext == 0 || bead->sourcePrevious == 0) continue;
    bead->page = outputPage;
    if (outputPage->beads.Add(bead.get()) < 0) return kOutOfMemory;
    try {
      beadCollector->push_back(bead.get());
    } catch (const std::bad_alloc&) {
      // The unique_ptr still frees the record on return, so the page must not go on listing it.
      outputPage->beads.DropLast();
      return kOutOfMemory;
    }
    bead.release();
  }
  return 0;
}

EngineResult CPDFImport::ImportBead(uint32_t number, ArticleBead& bead) {
  ObjectText dict;
  if (!GetObject(number, &dict)) return kObjectNotFound;
  dict.body = SkipSpacesAndComments(dict.body, dict.end);
  if (dict.end - dict.body < 2 || dict.body[0] != '<' || dict.body[1] != '<') return kObjectNotFound;
  dict.end = SkipDictOrHexString(dict.body, dict.end);
  static const char* const kKeys[] = {"/N", "/P", "/R", "/T", "/V"};
  EngineResult error = 0;
  ForEachKey(dict.body, dict.end, kKeys, 5, [&](int32_t key, const uint8_t* q) -> const uint8_t* {
    if (error < 0) return nullptr;
    q = SkipSpacesAndComments(q, dict.end);
    if (key == 2) {
      double rect[4];
      if (!ReadBox(q, dict.end, rect)) {
        error = kBadObject;
        return nullptr;
      }
      // Left and right take scaleX, bottom and top scaleY.
      bead.rect[0] = rect[0] * scaleX, bead.rect[1] = rect[1] * scaleY;
      bead.rect[2] = rect[2] * scaleX, bead.rect[3] = rect[3] * scaleY;
      return SkipValueToken(q, dict.end);
    }
    uint32_t n, g;
    // /P must be a reference like the others, though its number is not stored.
    if (!ParseReference(q, dict.end, nullptr, &n, &g)) {
      error = kBadReference;
      return nullptr;
    }
    if (key == 0) bead.sourceNext = n;
    else if (key == 3) bead.sourceThread = n;
    else if (key == 4) bead.sourcePrevious = n;
    return SkipValueToken(q, dict.end);
  });
  return error;
}

}  // namespace ZADADU
