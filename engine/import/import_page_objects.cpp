// Page import: the page dictionary's entries onto the output page or
// template, its resources through the resource importers, its decoded
// content streams appended to the output's content, and the resource
// dictionary walk the resource importers share.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "document/imported_objects.h"
#include "document/pdf.h"
#include "fonts/font.h"
#include "foundation/number_parse.h"
#include "foundation/token_scanner.h"
#include "images/imported_image.h"
#include "import/dict_scan.h"
#include "import/import_nesting.h"
#include "import/pdf_import.h"
#include "output/color_space.h"
#include "output/ext_gstate.h"
#include "output/page.h"
#include "output/shading.h"
#include "output/transparency_group.h"

namespace ZADADU {

namespace {

// Any multiple of 90 turns the page as readers show it (450 as 90); kept to
// one turn, as the orientation query reads it. Other values turn nothing.
int32_t PageTurn(int32_t value) { return value % 90 == 0 ? value % 360 : 0; }

// Each position here is the value of the PageKey with the same place: "/B" is entry 3 and so is
// kKeyB. ForEachKey reports a key by its index, so adding or moving an entry in one list without
// the other sends values to the wrong case.
const char* const kPageKeys[] = {
    "/AA",        "/Annots",  "/ArtBox",       "/B",         "/BleedBox",       "/BoxColorInfo",
    "/Contents",  "/CropBox", "/Dur",          "/Group",     "/ID",             "/LastModified",
    "/MediaBox",  "/Metadata", "/Parent",      "/PieceInfo", "/PZ",             "/Resources",
    "/Rotate",    "/SeparationInfo", "/StructParents", "/Tabs", "/TemplateInstantiated", "/Thumb",
    "/Trans",     "/TrimBox", "/Type",         "/UserUnit"};
enum PageKey : int32_t {
  kKeyAA, kKeyAnnots, kKeyArtBox, kKeyB, kKeyBleedBox, kKeyBoxColorInfo, kKeyContents, kKeyCropBox, kKeyDur,
  kKeyGroup, kKeyID, kKeyLastModified, kKeyMediaBox, kKeyMetadata, kKeyParent, kKeyPieceInfo, kKeyPZ,
  kKeyResources, kKeyRotate, kKeySeparationInfo, kKeyStructParents, kKeyTabs, kKeyTemplateInstantiated,
  kKeyThumb, kKeyTrans, kKeyTrimBox, kKeyType, kKeyUserUnit
};

// ImportResources switches on the bare index into this table, 0 for "/ColorSpace" up to 7 for
// "/XObject", so the order is fixed by the case labels there.
const char* const kResourceKeys[] = {"/ColorSpace", "/ExtGState", "/Font",    "/Pattern",
                                     "/ProcSet",    "/Properties", "/Shading", "/XObject"};

// Lower-left and upper-right corners whatever order the file gives.
void Normalize(double box[4]) {
  // Each axis is swapped by itself: [612 792 0 0] becomes [0 0 612 792], and a box with only its y
  // values reversed keeps its x values.
  if (box[0] > box[2]) std::swap(box[0], box[2]);
  if (box[1] > box[3]) std::swap(box[1], box[3]);
}

// A resource walk's import step made of an object importer.
template <class T>
CPDFImport::ResourceImport ImportAs(CPDFImport* importer,
                                    EngineResult (CPDFImport::*import)(T**, const ObjectText&, const char*, uint32_t,
                                                                       const uint8_t*, const uint8_t*)) {
  return [importer, import](const std::string& name, const uint8_t* value, const uint8_t* end,
                            const ObjectText& holder, CResource** made) -> EngineResult {
    // A T** cannot be passed as a CResource**, so the importer fills a typed local and the pointer
    // is converted to the base class afterwards.
    T* object = nullptr;
    const EngineResult r =
        (importer->*import)(&object, holder, name.data(), static_cast<uint32_t>(name.size()), value, end);
    *made = object;
    return r;
  };
}

// strchr also finds the closing zero of the string, so a zero byte counts as a delimiter too; the
// range test in ReadResourceName catches that byte first.
bool IsNameDelimiter(uint8_t c) { return std::strchr("()<>[]{}/%#", c) != nullptr; }

constexpr char kHex[] = "0123456789ABCDEF";

}  // namespace

// Brings a name to one spelling, so that different ways of writing it compare equal: "/A#42" gives
// "/AB", while "/A#20B" stays as it is because a blank must remain escaped. False means there was
// no name: without a leading slash behind is left untouched, for a lone "/" it is set.
bool CPDFImport::ReadResourceName(const uint8_t* p, const uint8_t* end, std::string& name, const uint8_t** behind) {
  if (p >= end || *p != '/') return false;
  const uint8_t* stop = SkipNameChars(p, end);
  *behind = stop;
  name.clear();
  name.push_back('/');
  uint32_t decoded = 0;
  // The name as read, with every byte a reader could take for something
  // else written as "#" and two digits, however long the name is.
  for (const uint8_t* q = p + 1; q < stop; ++q) {
    uint8_t c = *q;
    // Three bytes must be left so that both digits lie inside the name. An incomplete escape is
    // taken as a plain "#", which is then escaped itself: "/F#2" becomes "/F#232".
    if (c == '#' && stop - q >= 3 && std::isxdigit(q[1]) && std::isxdigit(q[2])) {
      const char digits[3] = {static_cast<char>(q[1]), static_cast<char>(q[2]), 0};
      c = static_cast<uint8_t>(std::strtoul(digits, nullptr, 16));
      q += 2;
    }
    ++decoded;
    if (c < 0x21 || c > 0x7E || IsNameDelimiter(c)) {
      name.push_back('#');
      name.push_back(kHex[c >> 4]);
      name.push_back(kHex[c & 15]);
    } else {
      name.push_back(static_cast<char>(c));
    }
  }
  // The count is of decoded bytes, so an escape counts once. A name over 127 bytes is still kept
  // whole; only a bit in state records it.
  if (decoded > 127) state |= 4;
  return decoded > 0;
}

// A null resource is a success that adds nothing, which lets WalkResources call this for entries
// it left out without a test of its own.
EngineResult CPDFImport::AddToOutput(CResource* resource, const std::string& name) {
  if (resource == nullptr || outputTemplate == nullptr) return 0;
  if (outputTemplate->AddNamedResource(resource, name.data(), static_cast<uint32_t>(name.size())) < 0)
    return kOutOfMemory;
  return 0;
}

// Runs through one resource dictionary and hands each named value to import, then adds what came
// back to the output under the same normalized name. Failures of single entries are noted and
// passed over; only fatal errors, a broken reference to the dictionary itself or lack of memory
// end the walk with an error.
EngineResult CPDFImport::WalkResources(const uint8_t* p, const uint8_t* end, const ObjectText& holder,
                                       const ResourceImport& import) {
  ObjectText dict;
  // A dictionary that cannot be resolved is an error only if a broken reference led to it.
  // Otherwise the category counts as empty.
  if (!ResolveDictionary(p, end, holder, &dict)) {
    return IsBrokenReference(p, end) ? kObjectNotFound : 0;
  }
  const uint8_t* q = dict.body;
  int32_t depth = 0;
  std::string name;
  while (NextKey(&q, dict.end, &depth)) {
    const uint8_t* value;
    if (!ReadResourceName(q, dict.end, name, &value)) {
      // The value has to be skipped along with the unusable name, or the walk would go on in the
      // middle of an entry.
      q = SkipValueToken(SkipNameChars(q, dict.end), dict.end);
      continue;
    }
    value = SkipSpacesAndComments(value, dict.end);
    // In PDF a null value is the same as an absent entry, so the name is neither imported nor
    // recorded as left out.
    if (IsNullValue(value, dict.end)) {
      q = SkipValueToken(value, dict.end);
      continue;
    }
    CResource* made = nullptr;
    // The importer gets dict as the holder, not the caller's holder: the dictionary may have been
    // reached through a reference, and its strings are decrypted with the number of the object
    // they lie in.
    const EngineResult r = import(name, value, dict.end, dict, &made);
    if (r < 0) {
      // An unreadable resource is left out; the content that names it
      // draws without it.
      if (IsFatal(r)) return r;
      NoteSkipped(r);
      made = nullptr;
    }
    // The owner's content is then cleared of the name, or of the text
    // under the font that stands in for one left out.
    const ImportedObjects* imported = made != nullptr ? document->Imported() : nullptr;
    const bool standIn = imported != nullptr && imported->standInFont != nullptr &&
                         made == static_cast<CResource*>(imported->standInFont);
    // The output is recorded once however many of its names fail. A result of kNotDrawn does not
    // record it, even though no resource was made.
    if ((made == nullptr || standIn) && r != kNotDrawn && outputTemplate != nullptr &&
        std::find(namesLeftOut.begin(), namesLeftOut.end(), outputTemplate) == namesLeftOut.end()) {
      try {
        namesLeftOut.push_back(outputTemplate);
      } catch (const std::bad_alloc&) {
        return kOutOfMemory;
      }
    }
    if (const EngineResult added = AddToOutput(made, name); added < 0) return added;
    q = SkipValueToken(value, dict.end);
  }
  return 0;
}

// Reads the page dictionary in one scan, fills gaps from the page tree, then imports resources,
// annotations and beads in that order. The content itself is not copied: only its position is kept
// in contentsPos for CopyPageContent, which therefore has to run after this. With byIndex false
// the page is the object in currentObject, and no tree node is looked up for it.
EngineResult CPDFImport::ImportPageObject(int32_t pageIndex, double sx, double sy, bool byIndex) {
  CPage* target = outputTemplate;
  if (document == nullptr || target == nullptr) return kNoImportFile;
  // The factors hold for what this page brings, nothing read after it.
  struct PageScale {
    CPDFImport& p;
    // Done in a destructor because the function returns from many places, and a factor left behind
    // would scale whatever is read next.
    ~PageScale() { p.scaleX = p.scaleY = 1.0; }
  } pageScale{*this};
  scaleX = sx;
  scaleY = sy;
  // Cleared first, since a page without /Contents would otherwise leave CopyPageContent with the
  // position from the page before.
  contentsPos = nullptr;
  skippedResource = 0;
  // The zeroed box also serves as the sign of a missing one: if neither the page nor an ancestor
  // gives a /MediaBox, the width stays 0 and the test further down refuses the page.
  std::memset(target->mediaBox, 0, sizeof target->mediaBox);
  std::memset(target->cropBox, 0, sizeof target->cropBox);

  ObjectText page;
  InheritedAttributes inherited;
  if (byIndex) {
    if (GetPageObject(pageIndex, &page, &inherited) == nullptr) return kObjectNotFound;
  } else {
    if (!GetObject(currentObject, &page)) return kObjectNotFound;
    // GetPageObject cuts the text to the dictionary in the same way, so both paths reach the scan
    // with page.end just behind the closing brackets.
    if (page.body < page.end && *page.body == '<') page.end = SkipDictOrHexString(page.body, page.end);
  }
  if (page.body >= page.end || *page.body != '<') return kOffsetMismatch;
  // Kept for later steps: CopyPageContent needs the end of this text as the limit for contentsPos,
  // and currentObject is passed on with the page's XObject resources.
  pageObject = page;
  currentObject = page.number;
  // The inherited turn is set before the scan so that the page's own /Rotate can replace it. If
  // that entry is absent or unreadable, the inherited turn stands.
  if (outputPage != nullptr) outputPage->rotate = PageTurn(inherited.Rotation());

  const uint8_t* resources = nullptr;
  const uint8_t* resourcesEnd = page.end;
  ObjectText resourcesHolder = page;
  const uint8_t* annots = nullptr;
  const uint8_t* beads = nullptr;
  bool haveMedia = false, haveCrop = false;
  EngineResult error = 0;
  ForEachKey(page.body, page.end, kPageKeys, static_cast<int32_t>(std::size(kPageKeys)),
             [&](int32_t key, const uint8_t* q) -> const uint8_t* {
    // Once a case has set an error, no later key of the page is acted on.
    if (error < 0) return nullptr;
    q = SkipSpacesAndComments(q, page.end);
    double box[4];
    switch (key) {
      case kKeyMediaBox:
        // An unreadable box leaves haveMedia false, so the ancestor's box is used just as if the
        // page had given none. /CropBox works the same way.
        if (ReadBox(q, page.end, box)) {
          Normalize(box);
          std::memcpy(target->mediaBox, box, sizeof box);
          haveMedia = true;
        }
        break;
      case kKeyCropBox:
        if (ReadBox(q, page.end, box)) {
          Normalize(box);
          target->SetBox(kBoxCrop, box);
          haveCrop = true;
        }
        break;
      case kKeyArtBox:
      case kKeyBleedBox:
      case kKeyTrimBox:
        if (ReadBox(q, page.end, box)) {
          Normalize(box);
          const int32_t which = key == kKeyArtBox ? kBoxArt : key == kKeyBleedBox ? kBoxBleed : kBoxTrim;
          if (target->SetBox(which, box) < 0) error = kOutOfMemory;
        }
        break;
      case kKeyRotate: {
        int32_t value;
        if (ReadIntValue(q, page.end, &value) && outputPage != nullptr) outputPage->rotate = PageTurn(value);
        break;
      }
      case kKeyGroup: {
        CTransparencyGroup* group = nullptr;
        error = ImportGroup(&group, page, q, page.end);
        // The page keeps a pointer to the id inside the group object, so the group must live as
        // long as the page uses it.
        if (group != nullptr) target->group = &group->id;
        break;
      }
      case kKeyMetadata:
        error = ImportMetadata(&target->metadata, q, page.end);
        break;
      case kKeySeparationInfo:
        error = ImportSeparationInfo(page, q, page.end);
        break;
      case kKeyStructParents: {
        int32_t value;
        if (ReadIntValue(q, page.end, &value)) target->structParents = value;
        break;
      }
      case kKeyTabs:
        // Only the first letter of the name decides: R gives 0, C gives 1, S gives 2 and any other
        // name gives 3. A value that is not a name leaves the order as it was.
        if (q + 1 < page.end && *q == '/') target->tabOrder = q[1] == 'R' ? 0 : q[1] == 'C' ? 1 : q[1] == 'S' ? 2 : 3;
        break;
      case kKeyTemplateInstantiated:
        if (target->templateInstantiated.Parse(q, page.end, nullptr) >= 0)
          target->templateInstantiated.lengthAndFlags |= PDFName::kFromFile;
        break;
      case kKeyUserUnit: {
        double value;
        // A unit outside 1 to 75 is dropped for the default instead of being moved to the nearest
        // limit, so both 0.5 and 100 give 1.
        if (ReadNumber(q, page.end, &value)) target->userUnit = (value < 1.0 || value > 75.0) ? 1.0f : static_cast<float>(value);
        break;
      }
      case kKeyDur: {
        int32_t value;
        if (ReadIntValue(q, page.end, &value) && outputPage != nullptr) outputPage->duration = value;
        break;
      }
      case kKeyTrans:
        // The first argument is the kind by which ImportPageRawEntry picks the import flag to
        // test: 0 here for /Trans, 3 for /BoxColorInfo.
        error = ImportPageRawEntry(0, page, q, page.end);
        break;
      case kKeyBoxColorInfo:
        error = ImportPageRawEntry(3, page, q, page.end);
        break;
      case kKeyResources:
        // Only the position is noted, as for the contents, annotations and beads. The work waits
        // until the scan has ended, so its order does not depend on the order of keys in the file.
        resources = q;
        break;
      case kKeyContents:
        contentsPos = q;
        break;
      case kKeyAnnots:
        annots = q;
        break;
      case kKeyB:
        beads = q;
        break;
      case kKeyThumb: {
        uint32_t n, g;
        // A thumbnail is taken only when its flag is set and the entry is a reference; a direct
        // value is passed over without a note.
        if ((importFlags & 0x40) == 0 || !ParseReference(q, page.end, nullptr, &n, &g)) break;
        CPDFImage* thumbnail = nullptr;
        // A thumbnail that cannot be read is left out like a resource.
        if (const EngineResult r = ImportImage(&thumbnail, n, nullptr, 0); r < 0) {
          if (IsFatal(r)) error = r;
          else NoteSkipped(r);
        } else if (thumbnail != nullptr) {
          target->thumbnail = &ImageResource(thumbnail);
        }
        break;
      }
      case kKeyAA:
        // Page actions need a real output page. When the output is a plain template, outputPage is
        // null and the entry is ignored.
        if ((importFlags & 4) != 0 && outputPage != nullptr) error = ImportPageActions(page, q, page.end);
        break;
      default:
        // The rest is not carried over.
        break;
    }
    return SkipValueToken(q, page.end);
  });
  if (error < 0) return error;

  // Position, end and holder change together, because the inherited dictionary lies in another
  // object's text. With no ancestor giving resources the body is null, and the resource step below
  // is skipped.
  if (resources == nullptr) {
    // Inherited resources lie in a tree node: its number decrypts them.
    resourcesHolder = inherited.Resources();
    resources = resourcesHolder.body;
    resourcesEnd = resourcesHolder.end;
  }
  // Boxes the page does not give come from the nearest ancestor that has them.
  double box[4];
  if (!haveMedia && inherited.Box(kBoxMedia, box)) {
    Normalize(box);
    std::memcpy(target->mediaBox, box, sizeof box);
  }
  if (!haveCrop && inherited.Box(kBoxCrop, box)) {
    Normalize(box);
    target->SetBox(kBoxCrop, box);
  }
  // Refuses a box less than one unit wide, such as [0 0 0.5 792], before any resource is imported.
  if (std::fabs(target->mediaBox[2] - target->mediaBox[0]) < 1.0) return kNoMediaBox;
  // Flag 1 leaves out the resources here and the content in CopyPageContent. Boxes, annotations
  // and beads are still imported.
  if (resources != nullptr && (importFlags & 1) == 0)
    if (const EngineResult r = ImportResources(resources, resourcesEnd, resourcesHolder); r < 0) return r;
  if (annots != nullptr)
    if (const EngineResult r = ImportPageAnnotations(annots, page.end); r < 0) return r;
  if (beads != nullptr) return ImportPageBeads(beads, page.end);
  return 0;
}

// Keeps the first reason only; later ones are dropped until ImportPageObject clears the field for
// the next page.
void CPDFImport::NoteSkipped(EngineResult r) noexcept {
  if (skippedResource == 0) skippedResource = r;
}

// Sends each category to its importer, with the resolved dictionary as the holder. The result is
// negative only for trouble that has to stop the page, since anything less is noted.
EngineResult CPDFImport::ImportResources(const uint8_t* p, const uint8_t* end, const ObjectText& holder) {
  ObjectText dict;
  if (!ResolveDictionary(p, end, holder, &dict)) {
    // A free or missing object is null: no resources, nothing to warn of.
    if (IsBrokenReference(p, end)) NoteSkipped(kObjectNotFound);
    return 0;
  }
  EngineResult error = 0;
  ForEachKey(dict.body, dict.end, kResourceKeys, static_cast<int32_t>(std::size(kResourceKeys)),
             [&](int32_t key, const uint8_t* q) -> const uint8_t* {
    if (error < 0) return nullptr;
    q = SkipSpacesAndComments(q, dict.end);
    switch (key) {
      case 0:
        error = WalkResources(q, dict.end, dict, ImportAs(this, &CPDFImport::ImportColorSpace));
        break;
      case 1:
        error = WalkResources(q, dict.end, dict, ImportAs(this, &CPDFImport::ImportExtGState));
        break;
      case 2:
        error = ImportFontResources(q, dict.end, dict);
        break;
      case 3:
        error = WalkResources(q, dict.end, dict, ImportAs(this, &CPDFImport::ImportPattern));
        break;
      case 6:
        error = WalkResources(q, dict.end, dict, ImportAs(this, &CPDFImport::ImportShading));
        break;
      case 7:
        error = ImportXObjectResources(currentObject, q, dict.end, dict);
        break;
      case 5:
        error = ImportPropertiesResources(q, dict.end, dict);
        break;
      default:
        // /ProcSet is not kept.
        break;
    }
    // An error that spoils a whole category, such as a broken reference to its dictionary, becomes
    // a note here. It has to be reset to 0, or the test at the top would pass over the categories
    // that follow.
    if (error < 0 && !IsFatal(error)) {
      NoteSkipped(error);
      error = 0;
    }
    return SkipValueToken(q, dict.end);
  });
  // Called even after a fatal error, which it is given; what it returns is the result of the whole
  // step.
  return ImportPendingResources(error);
}

// Appends the streams of /Contents, in order, inside one pair of "q" and "Q". The result is the
// number of source bytes copied, without the operators and line ends added here, or 0 when the
// flags or a missing /Contents leave nothing to do.
EngineResult CPDFImport::CopyPageContent(CStream& content) {
  if ((importFlags & 1) != 0 || (importFlags & 0x20000000) != 0 || contentsPos == nullptr) return 0;
  std::vector<uint32_t> streams;
  const uint8_t* p = contentsPos;
  const uint8_t* end = pageObject.end;
  uint32_t n, g;
  // /Contents comes in three forms: a reference to a stream, a reference to an array, or the array
  // itself. For an array in its own object p and end move to that object's text, so that the loop
  // below serves both array forms.
  if (ParseReference(p, end, nullptr, &n, &g)) {
    ObjectText object;
    if (!GetObject(n, &object)) return kObjectNotFound;
    if (object.body < object.end && *object.body == '[') {
      p = object.body;
      end = object.end;
    } else {
      streams.push_back(n);
    }
  } else if (p >= end || *p != '[') {
    return kBadReference;
  }
  if (streams.empty() && p < end && *p == '[') {
    const uint8_t* stop = SkipArray(p, end);
    // The list ends at the first thing that is not a reference, normally the closing bracket.
    // Streams listed before an odd element are still used.
    for (++p;;) {
      p = SkipSpacesAndComments(p, stop);
      if (!ParseReference(p, stop, &p, &n, &g)) break;
      streams.push_back(n);
    }
  }
  int64_t copied = 0;
  bool opened = false;
  // The buffer may already hold content from before this page; this offset tells BlankLeftOutNames
  // where the page's bytes begin.
  const uint32_t start = content.GetBufferSize();
  for (uint32_t number : streams) {
    ObjectText object;
    if (!GetObject(number, &object)) {
      NoteSkipped(kObjectNotFound);
      continue;
    }
    CStream data(4096);
    const EngineResult r = ReadStreamObject(object, data);
    if (r < 0) {
      if (ErrorCategory(r) == kErrFatal) return r;
      NoteSkipped(r);  // the page draws without it: told as a warning
      continue;
    }
    // Nothing decoded is a warning only if the stream has a filter and a /Length above 0. A stream
    // that is simply empty adds nothing and is not noted.
    uint32_t length = data.GetBufferSize();
    if (length == 0) {
      // Filtered data that gives nothing could not be decoded.
      const uint8_t* dictEnd = SkipDictOrHexString(object.body, object.end);
      const uint8_t* q = FindDictKey("/Length", object.body, dictEnd);
      uint32_t raw = 0;
      if (FindDictKey("/Filter", object.body, dictEnd) != nullptr && q != nullptr && ReadInt(q, dictEnd, &raw) &&
          raw > 0)
        NoteSkipped(kDecompressError);
      continue;
    }
    uint8_t* bytes = data.GetPointerAt(0);
    if (!opened) {
      // Always saved and restored, so that state the content leaves set
      // after its last restore does not leak into what follows it.
      content.Write("q\n", 2);
      opened = true;
    }
    const uint8_t last = bytes[length - 1];
    // A final carriage return or blank becomes a line feed in place, so the length does not
    // change. The index is valid because empty data was passed over above.
    if (last == '\r' || last == '\n' || last == ' ') bytes[length - 1] = '\n';
    content.Write(bytes, length);
    // Streams may not be joined inside a token: "0 g" followed by "10 w" would read as "g10".
    // After g a line feed is added; after white space or a delimiter such as ")" the next token is
    // separate anyway. The same holds for the closing "Q".
    if (last >= 0x21 && std::strchr("()<>[]{}/%", last) == nullptr) content.Write("\n", 1);
    copied += length;
  }
  if (opened) {
    content.Write("Q\n", 2);
    content.ShrinkToFit();
  }
  // The single writes are not checked, so an error in any of them is picked up here, before the
  // buffer is worked on again.
  if (const EngineResult r = content.GetError(); r < 0) return r;
  if (opened)
    if (const EngineResult r = BlankLeftOutNames(outputTemplate, content, start); r < 0) return r;
  // The sum is kept in 64 bits and capped, since a total above INT32_MAX would otherwise turn
  // negative and read as an error.
  return static_cast<EngineResult>(std::min<int64_t>(copied, INT32_MAX));
}

// Decodes one stream object into out and returns its size in bytes, or a negative error.
EngineResult CPDFImport::ReadStreamObject(const ObjectText& object, CStream& out) {
  FilterBuffer data;
  const EngineResult r = ReadObjectStream(object, data, false);
  if (r < 0) return r;
  // A filled buffer is handed over to out without copying, and the position moves to its end so
  // that later writes append. A buffer with no bytes in it is not handed over and has to be freed
  // here.
  if (data.data != nullptr && data.length > 0) {
    out.AdoptBuffer(&data.data, static_cast<uint32_t>(data.length));
    out.Seek(out.GetBufferSize());
  } else {
    std::free(data.data);
  }
  return static_cast<EngineResult>(out.GetBufferSize());
}

}  // namespace ZADADU
