// XObject resources: Form XObjects become templates with their own content
// and resources, images become image objects that keep their stored data.
// Each is imported once per source object and shared by all its uses.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "document/pdf.h"
#include "foundation/number_parse.h"
#include "foundation/token_scanner.h"
#include "images/imported_image.h"
#include "import/content_consumer.h"
#include "import/content_parser.h"
#include "import/dict_scan.h"
#include "import/import_nesting.h"
#include "import/pdf_import.h"
#include "output/color_space.h"
#include "output/page.h"
#include "output/transparency_group.h"

namespace ZADADU {

namespace {

// ImportForm switches on positions in this list: /BBox is 0, /Matrix 3, /Resources 5, /OC 8. A key
// inserted in the middle shifts the cases after it.
const char* const kFormKeys[] = {"/BBox", "/Group", "/LastModified", "/Matrix", "/Metadata",
                                 "/Resources", "/StructParent", "/StructParents", "/OC"};

const char* const kImageKeys[] = {"/Alternates", "/BitsPerComponent", "/ColorSpace", "/Decode", "/DecodeParms",
                                  "/F", "/FDecodeParms", "/FFilter", "/Filter", "/Height", "/ImageMask",
                                  "/Intent", "/Interpolate", "/Length", "/Mask", "/Metadata", "/OPI", "/SMask",
                                  "/SMaskInData", "/StructParent", "/Width", "/OC", "/Matte"};
// Each value is the position of its key in kImageKeys, for instance kImgF and "/F" are both 5. The
// two lists have to change together.
enum ImageKey : int32_t {
  kImgAlternates, kImgBitsPerComponent, kImgColorSpace, kImgDecode, kImgDecodeParms, kImgF, kImgFDecodeParms,
  kImgFFilter, kImgFilter, kImgHeight, kImgImageMask, kImgIntent, kImgInterpolate, kImgLength, kImgMask,
  kImgMetadata, kImgOPI, kImgSMask, kImgSMaskInData, kImgStructParent, kImgWidth, kImgOC, kImgMatte
};

// The dictionary's /Subtype: 1 Form, 2 Image, 3 PS, 0 other or none.
int32_t XObjectSubtype(const uint8_t* dict, const uint8_t* dictEnd) {
  const uint8_t* q = FindDictKey("/Subtype", dict, dictEnd);
  if (q == nullptr) return 0;
  q = SkipSpacesAndComments(q, dictEnd);
  if (IsKeywordAt("/Form", q, dictEnd)) return 1;
  if (IsKeywordAt("/Image", q, dictEnd)) return 2;
  if (IsKeywordAt("/PS", q, dictEnd)) return 3;
  return 0;
}

}  // namespace

// An entry that returns 0 without setting made adds no resource. That is how direct values,
// objects that are not dictionaries and unknown subtypes are passed over without stopping the
// walk.
EngineResult CPDFImport::ImportXObjectResources(uint32_t owner, const uint8_t* p, const uint8_t* end,
                                                const ObjectText& holder) {
  return WalkResources(p, end, holder,
                       [&](const std::string& name, const uint8_t* v, const uint8_t* e, const ObjectText&,
                           CResource** made) -> EngineResult {
    uint32_t n, g;
    // A stream can only be reached by reference, so direct values are left out. A reference back
    // to the owner is left out too, which stops a resource from listing itself.
    if (!ParseReference(v, e, nullptr, &n, &g) || n == owner) return 0;
    ObjectText object;
    if (!GetObject(n, &object) || object.body >= object.end || *object.body != '<') return 0;
    const uint8_t* dictEnd = SkipDictOrHexString(object.body, object.end);
    switch (XObjectSubtype(object.body, dictEnd)) {
      case 1: {
        // Forms that share one resource dictionary list each other; a form
        // keeps only those its content draws, so listing makes no cycle.
        const PendingResources* lister = resourcesOf;
        // The lookup relies on the sorted list that DrawnNames returns. It applies only while the
        // resources being read belong to the pending form itself; when resourcesOf is null, as for
        // a page, the listed forms are imported whether drawn or not.
        if (lister != nullptr && lister->owner == outputTemplate &&
            !std::binary_search(lister->drawn.begin(), lister->drawn.end(), name))
          return kNotDrawn;
        CPage* templ = nullptr;
        // The result is 1 for a form found in the cache and 0 for one just made. Only the cached
        // one may already have links that lead back to outputTemplate, so the check for a loop is
        // limited to it.
        const EngineResult r = ImportFormXObject(&templ, object.number, name.data(), static_cast<uint32_t>(name.size()));
        // A form met again that leads back to the one it would be drawn in
        // would draw itself.
        if (r == 1 && outputTemplate != nullptr && CPDF::Draws(templ, outputTemplate)) return 0;
        *made = templ;
        return r;
      }
      case 2: {
        CPDFImage* image = nullptr;
        const EngineResult r = ImportImage(&image, object.number, name.data(), static_cast<uint32_t>(name.size()));
        *made = image != nullptr ? &ImageResource(image) : nullptr;
        return r;
      }
      case 3: {
        // A PostScript XObject is copied for every entry that names it.
        CPage* ps = document->templates.AddNew();
        if (ps == nullptr) return kOutOfMemory;
        ps->kind = kResPostScript;
        ps->listIndex = document->templates.GetCount() - 1;
        ps->swapFile = document->swap.get();
        if (SetImportedName(*ps, name.data(), static_cast<uint32_t>(name.size())) < 0) return kOutOfMemory;
        if (const EngineResult r = ReadStreamObject(object, ps->content); r < 0) {
          // The entry has already been added to the templates list and stays there, so a failed
          // read takes it out of use by clearing its flag.
          ps->header.flags &= ~kObjInUse;
          return r;
        }
        *made = ps;
        return 0;
      }
      default:
        return 0;
    }
  });
}

EngineResult CPDFImport::ImportFormXObject(CPage** out, uint32_t number, const char* name, uint32_t nameLength) {
  *out = nullptr;
  // A cache hit returns before the pending resources are looked at, since nothing new was queued.
  ObjectCacheEntry* cache = CacheEntry(number);
  if (cache != nullptr && cache->kind == kCacheTemplate) {
    *out = static_cast<CPage*>(cache->object);
    return 1;
  }
  EngineResult r;
  {
    // The inner block ends the guard's life before ImportPendingResources is called. That method
    // works only at nesting 0, so with the guard still alive the queue would not be started from
    // here.
    NestingGuard nest(nesting);
    r = nest.TooDeep() ? kBadObject : ImportForm(out, cache, number, name, nameLength);
  }
  return ImportPendingResources(r);
}

// Turns recursion over nested forms into a loop. If a page draws A and A draws B, A is finished
// and queued first; reading A's resources then imports B, which queues its own entry for a later
// round. The result passed in is handed back unless a fatal error replaces it.
EngineResult CPDFImport::ImportPendingResources(EngineResult r) {
  if (IsFatal(r)) {
    if (nesting == 0) pendingResources.clear();
    return r;
  }
  // Forms imported by the loop below come back through here. The importingPending flag makes them
  // return at once, leaving their entries to the loop already running.
  if (nesting > 0 || importingPending) return r;
  importingPending = true;
  CPage* savedTemplate = outputTemplate;
  const uint32_t savedObject = currentObject;
  while (!pendingResources.empty()) {
    // The entry is moved out before the pop because importing its resources can push to
    // pendingResources and so move its storage, while resourcesOf goes on pointing at this entry.
    const PendingResources next = std::move(pendingResources.back());
    pendingResources.pop_back();
    outputTemplate = next.owner;
    currentObject = next.holder.number;
    resourcesOf = &next;
    EngineResult e = ImportResources(next.value, next.end, next.holder);
    resourcesOf = nullptr;
    if (!IsFatal(e))
      if (const EngineResult blanked = BlankLeftOutNames(next.owner, next.owner->content, 0); blanked < 0) e = blanked;
    // Resources that cannot be read are left out, as a page's are.
    if (IsFatal(e)) {
      r = e;
      break;
    }
    // An error that is not fatal costs only this form's resources; it is noted and the loop goes
    // on with the next entry.
    if (e < 0) NoteSkipped(e);
  }
  // After a fatal error entries may be left over; they are dropped so that a later import does not
  // pick them up.
  pendingResources.clear();
  outputTemplate = savedTemplate;
  currentObject = savedObject;
  importingPending = false;
  return r;
}

namespace {

// Walks content for the names it uses and nothing else: forms, patterns
// and glyph procedures are content of their own, and a stray "Q" ends no
// walk.
class NameWalk final : public CContentConsumer {
 public:
  NameWalk() noexcept : CContentConsumer(kConsumerEmptyPage, nullptr) {}
  EngineResult SetShadingPattern(CPattern*, bool) override { return 0; }
  EngineResult BeginPattern(CPattern*) override { return 1; }
  EngineResult BeginForm(CPage*) override { return 1; }
  EngineResult PaintPath(int32_t) override { return 0; }
  EngineResult DrawShading(CShading*) override { return 0; }
  EngineResult DrawImage(CPDFImage*, int32_t, bool) override { return 0; }
  EngineResult ShowText(const TextRuns&) override { return 0; }
  EngineResult ShowTextArray(const TextRuns&) override { return 0; }
  bool WantsGlyphProcedures() const override { return false; }
  EngineResult RestoreGraphicState(CFont** fontOut) override {
    return SavedDepth() > 0 ? CContentConsumer::RestoreGraphicState(fontOut) : 0;
  }
};

}  // namespace

// Works on the content from byte offset from onward and leaves the bytes before it alone. An owner
// with no entry in namesLeftOut costs no walk.
EngineResult CPDFImport::BlankLeftOutNames(CPage* owner, CStream& content, uint32_t from) {
  const auto known = std::find(namesLeftOut.begin(), namesLeftOut.end(), owner);
  if (owner == nullptr || known == namesLeftOut.end()) return 0;
  // The entry is erased before the checks below, so a second call for the same owner does nothing
  // unless names were left out again in between.
  namesLeftOut.erase(known);
  const uint32_t size = content.GetBufferSize();
  // The walk reads and overwrites plain content bytes in memory, so swapped out or packed content
  // is left as it is.
  if (from >= size || owner->swapped.out || owner->packedMode != 0) return 0;
  // A view of the bytes: the walk blanks in place and appends nothing.
  CStream view(128);
  view.SetBuffer(content.GetPointerAt(static_cast<int32_t>(from)), size - from);
  NameWalk walk;
  CContentParser parser(*document, &owner->resources, &view, &walk);
  parser.Flags = cpBlankMissingNames;
  parser.OpenByWriter = INT32_MAX;
  const EngineResult r = parser.Parse();
  // Content the walk cannot read to its end keeps the rest as it is.
  return IsFatal(r) ? r : 0;
}

// Collects the names that stand directly before a "Do" operator, by tokens alone: "/Fm1 Do" gives
// Fm1, while "/Gs1 gs" gives nothing. Operands are not checked against the resources, so names of
// images are returned as well.
std::vector<std::string> CPDFImport::DrawnNames(CStream& content) {
  std::vector<std::string> names;
  const uint32_t size = content.GetBufferSize();
  if (size == 0) return names;
  const uint8_t* p = content.GetPointerAt(0);
  if (p == nullptr) return names;
  const uint8_t* end = p + size;
  const uint32_t savedState = state;  // long names are reported by the resource walk
  std::string name, last;
  bool afterName = false;
  while ((p = SkipSpacesAndComments(p, end)) < end) {
    const uint8_t* next;
    if (*p == '/') {
      afterName = ReadResourceName(p, end, name, &next);
      if (afterName) last.swap(name);
    } else {
      // Strings are stepped over whole, so text such as "(/Fm1 Do)" is not taken for a drawing
      // operator.
      if (*p == '(' || (*p == '<' && !(end - p >= 2 && p[1] == '<'))) {
        next = SkipStringToken(p, end);
      } else if (IsTokenEnd(*p)) {
        next = p + 1;
      } else {
        next = p;
        while (next < end && !IsTokenEnd(*next)) ++next;
        if (afterName && next - p == 2 && p[0] == 'D' && p[1] == 'o') names.push_back(last);
        // The bytes of an inline image can look like names, strings or operators, so they must not
        // be read as tokens.
        if (next - p == 2 && p[0] == 'I' && p[1] == 'D') {
          // An inline image's data runs to "EI" between white space.
          const uint8_t* q = next + 1;
          // The search starts one byte past the white space after "ID", with q[-1] on that space,
          // so empty data as in "ID EI" is found too. Without an "EI" the scan stops at the end of
          // the content.
          while (q + 2 <= end && !(IsScanSpace(q[-1]) && q[0] == 'E' && q[1] == 'I' && (q + 2 == end || IsTokenEnd(q[2]))))
            ++q;
          next = q + 2 <= end ? q + 2 : end;
        }
      }
      // The name counts only if the operator follows at once; another token in between, as in
      // "/Fm1 1 Do", clears the mark.
      afterName = false;
    }
    // At least one byte is consumed in each round, so a token that does not advance cannot hold
    // the loop in place.
    p = next > p ? next : p + 1;
  }
  state = savedState;
  // ImportXObjectResources uses a binary search on this list, so it has to be sorted.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// Makes the template and fills in its own keys and content, but only queues its resources. The out
// pointer is set just before the end, so a dropped or failed form leaves it null.
EngineResult CPDFImport::ImportForm(CPage** out, ObjectCacheEntry* cache, uint32_t number, const char* name,
                                    uint32_t nameLength) {
  // Drawn inside the form whose resources are imported, or by the page.
  const int32_t depth = (resourcesOf != nullptr ? resourcesOf->depth : 0) + 1;
  // The queue is worked off at nesting 0, so the nesting guard does not see how deep forms lie in
  // one another; this depth does. A page's form has depth 1, a form from that one's resources
  // depth 2.
  if (depth > kMaxImportNesting) return kBadObject;
  ObjectText form;
  if (!GetObject(number, &form) || form.body >= form.end || *form.body != '<') return 0;
  const uint8_t* dictEnd = SkipDictOrHexString(form.body, form.end);

  CPage* templ = document->templates.AddNew();
  if (templ == nullptr) return kOutOfMemory;
  templ->kind = kPageKindTemplate;
  templ->listIndex = document->templates.GetCount() - 1;
  templ->swapFile = document->swap.get();
  templ->content.SetBlockSize(document->allocBy);
  if (SetImportedName(*templ, name, nameLength) < 0) return kOutOfMemory;
  // The cache is filled before the dictionary is read, so a reference that leads back to this
  // object finds the template instead of importing it again.
  if (cache != nullptr) *cache = ObjectCacheEntry{kCacheTemplate, templ, false};
  CacheGuard guard(cache);

  CPage* savedTemplate = outputTemplate;
  const uint32_t savedObject = currentObject;
  outputTemplate = templ;
  currentObject = form.number;
  // The destructor puts back the outer template and object number on each way out, including the
  // early returns for errors and for a missing box.
  struct Restore {
    CPDFImport& self;
    CPage* templ;
    uint32_t object;
    ~Restore() {
      self.outputTemplate = templ;
      self.currentObject = object;
    }
  } restore{*this, savedTemplate, savedObject};

  bool haveBox = false, haveResources = false;
  const uint8_t* resources = nullptr;
  EngineResult error = 0;
  ForEachKey(form.body, dictEnd, kFormKeys, static_cast<int32_t>(std::size(kFormKeys)),
             [&](int32_t key, const uint8_t* q) -> const uint8_t* {
    // After the first error no further key is handled, so the error that is returned is the first
    // one.
    if (error < 0) return nullptr;
    q = SkipSpacesAndComments(q, dictEnd);
    switch (key) {
      case 0:
        // A box that cannot be read counts as a missing one, and the form is dropped below.
        haveBox = ReadBox(q, dictEnd, templ->mediaBox);
        break;
      case 1: {
        CTransparencyGroup* group = nullptr;
        error = ImportGroup(&group, form, q, dictEnd);
        if (group != nullptr) templ->group = &group->id;
        break;
      }
      case 2: {
        uint32_t length = 0;
        uint8_t* text = ReadString(q, dictEnd, form, &length, nullptr);
        if (text != nullptr) {
          // The block from ReadString belongs to free, while lastModified takes an array made with
          // new, so the text is copied and the block released.
          auto* copy = new (std::nothrow) char[length + 1];
          if (copy == nullptr) {
            std::free(text);
            error = kOutOfMemory;
            break;
          }
          std::memcpy(copy, text, length);
          copy[length] = 0;
          templ->lastModified.reset(copy);
          std::free(text);
        }
        break;
      }
      case 3: {
        double m[6];
        // The identity matrix [1 0 0 1 0 0] is PDF's default for a form, so it is not stored. An
        // array with fewer than six numbers is passed over without an error.
        if (ReadNumbers(q, dictEnd, m, 6) == 6 &&
            !(m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 1 && m[4] == 0 && m[5] == 0))
          if (templ->SetMatrix(m) < 0) error = kOutOfMemory;
        break;
      }
      case 4:
        error = ImportMetadata(&templ->metadata, q, dictEnd);
        break;
      case 5:
        haveResources = true;
        resources = q;
        break;
      case 8: {
        OCGroup* group = nullptr;
        const EngineResult r = ImportOptionalContent(&group, form, nullptr, 0, q, dictEnd);
        if (r < 0) error = r;
        else templ->ocg = group;
        break;
      }
      default: {
        // Only keys 6 and 7 reach this case, since the other positions have cases of their own.
        int32_t value;
        // /StructParent: the form is an object of an element; /StructParents:
        // its content is marked.
        if (ReadIntValue(q, dictEnd, &value)) (key == 6 ? templ->structParent : templ->structParents) = value;
        break;
      }
    }
    return SkipValueToken(q, dictEnd);
  });
  if (!haveBox) {
    // A Form without a box cannot be placed: it is dropped.
    templ->header.flags &= ~kObjInUse;
    templ->ClearResources();
    return 0;
  }
  if (error < 0) return error;
  if ((importFlags & 0x10000000) != 0) {
    double* box = templ->mediaBox;
    if (box[0] < -32767 || box[0] > 32767 || box[1] < -32768 || box[3] > 32767)
      for (int i = 0; i < 4; ++i) box[i] = box[i] < -32768 ? -32768 : box[i] > 32767 ? 32767 : box[i];
  }
  if (!haveResources) templ->SetNoResources();
  // When this flag is set the content stays empty. DrawnNames then finds no names, and forms
  // listed in the resources are not imported either.
  if ((importFlags & 0x20000000) == 0) {
    if (const EngineResult r = ReadStreamObject(form, templ->content); r < 0) return r;
  }
  // Its resources come once the form is finished (ImportPendingResources).
  if (resources != nullptr) {
    try {
      // The entry copies the object's description but only points at the resource text, so that
      // text has to stay in place until the queue is worked off. The drawn names are collected
      // now, from the content just read.
      pendingResources.push_back({templ, form, resources, dictEnd, depth, DrawnNames(templ->content)});
    } catch (const std::bad_alloc&) {
      return kOutOfMemory;
    }
  }
  *out = templ;
  return guard.Keep(0);
}

// Returns 1 for an image found in the cache and 0 for a new one, but also 0 with a null image when
// nothing was imported. Callers therefore have to look at the pointer as well as the result.
EngineResult CPDFImport::ImportImage(CPDFImage** out, uint32_t number, const char* name, uint32_t nameLength) {
  *out = nullptr;
  if ((importFlags & 0x20000000) != 0) return 0;
  ObjectCacheEntry* cache = CacheEntry(number);
  if (cache != nullptr && cache->kind == kCacheImage) {
    // A busy entry gives no image, so an image that leads back to itself ends here: as a soft mask
    // it is left null, as an alternate it is refused.
    if (cache->busy) return 0;
    *out = static_cast<CPDFImage*>(cache->object);
    return 1;
  }
  NestingGuard nest(nesting);
  if (nest.TooDeep()) return kBadImage;
  ObjectText object;
  if (!GetObject(number, &object)) return 0;
  if (object.body >= object.end || *object.body != '<') return kBadImage;
  const uint8_t* dictEnd = SkipDictOrHexString(object.body, object.end);

  CPDFImage* image = document->NewImageObject();
  if (image == nullptr) return kOutOfMemory;
  if (SetImportedName(ImageResource(image), name, nameLength) < 0) return kOutOfMemory;
  ImportedImage& in = ImportedPart(image);
  if (cache != nullptr) *cache = ObjectCacheEntry{kCacheImage, image, false};
  CacheGuard guard(cache);

  uint32_t width = 0, height = 0, bits = 0, length = 0;
  bool haveLength = false;
  // Parameters belong to filters, so the filter list must exist first. If /DecodeParms stands
  // before /Filter, its position is kept here and read once the filters are known.
  const uint8_t* parmsBeforeFilter = nullptr;
  bool haveFilter = false;
  EngineResult error = 0;
  // Sizes are positive 32-bit values or the image is refused; the digits
  // are read in 64 bits so that a value past 32 bits cannot wrap around.
  auto readPositive = [&](const uint8_t* q, uint32_t* value) {
    const uint8_t* e = dictEnd;
    uint64_t number = 0;
    int32_t digits = 0;
    if (Follow(&q, &e, nullptr))
      for (q = SkipSpacesAndComments(q, e); q < e && *q >= '0' && *q <= '9' && digits <= 10; ++q, ++digits)
        number = number * 10 + static_cast<uint64_t>(*q - '0');
    // For example, 4294967297 stays itself in 64 bits and is refused, where 32 bits would make it
    // 1. The loop reads at most eleven digits, enough to tell that a number is too long. Signs are
    // refused because no digit is found.
    if (digits == 0 || digits > 10 || (q < e && !IsTokenEnd(*q)) || number == 0 || number > INT32_MAX)
      error = kBadImage;
    else
      *value = static_cast<uint32_t>(number);
  };
  ForEachKey(object.body, dictEnd, kImageKeys, static_cast<int32_t>(std::size(kImageKeys)),
             [&](int32_t key, const uint8_t* q) -> const uint8_t* {
    if (error < 0) return nullptr;
    q = SkipSpacesAndComments(q, dictEnd);
    switch (key) {
      case kImgWidth: readPositive(q, &width); break;
      case kImgHeight: readPositive(q, &height); break;
      case kImgBitsPerComponent: readPositive(q, &bits); break;
      case kImgLength:
        if (!ReadInt(q, dictEnd, &length)) error = kBadImage;
        haveLength = true;
        break;
      case kImgSMaskInData: {
        int32_t value;
        if (!ReadIntValue(q, dictEnd, &value)) error = kBadImage;
        else in.sMaskInData = value;
        break;
      }
      case kImgStructParent: {
        int32_t value;
        if (ReadIntValue(q, dictEnd, &value)) SetImageStructParent(image, value);
        break;
      }
      case kImgColorSpace:
        error = ImportColorSpace(&in.colorSpace, object, nullptr, 0, q, dictEnd);
        if (error > 0) error = 0;
        break;
      case kImgDecode:
        // The result is not looked at: an array that cannot be read does not cost the image.
        ReadFloatArray(q, dictEnd, in.decode);
        break;
      case kImgMatte:
        // A soft mask's colour the image was blended with: readers undo it.
        ReadFloatArray(q, dictEnd, in.matte);
        break;
      case kImgIntent:
        in.intent = ReadRenderingIntent(q, dictEnd);
        break;
      case kImgMetadata:
        error = ImportMetadata(&in.metadata, q, dictEnd);
        break;
      case kImgOC: {
        const EngineResult r = ImportOptionalContent(&in.ocg, object, nullptr, 0, q, dictEnd);
        if (r < 0) error = r;
        break;
      }
      case kImgFilter:
        haveFilter = true;
        error = ReadFilterList(in.filters, q, dictEnd, nullptr);
        if (error >= 0 && parmsBeforeFilter != nullptr) error = ReadDecodeParms(in.filters, parmsBeforeFilter, dictEnd, nullptr);
        break;
      case kImgDecodeParms:
        if (haveFilter)
          error = ReadDecodeParms(in.filters, q, dictEnd, nullptr);
        else
          parmsBeforeFilter = q;
        break;
      case kImgImageMask:
        in.imageMask = ReadBoolean(q, dictEnd);
        break;
      case kImgInterpolate:
        // This import flag switches interpolation off whatever the dictionary says.
        in.interpolate = (importFlags & 0x10000000) == 0 && ReadBoolean(q, dictEnd);
        break;
      case kImgMask:
        error = ImportImageMask(image, object, q, dictEnd);
        break;
      case kImgSMask: {
        uint32_t n, g;
        // The soft mask is an image of its own, imported without a name by a nested call; the
        // nesting guard bounds chains of masks. A direct value is passed over.
        if (ParseReference(q, dictEnd, nullptr, &n, &g)) {
          error = ImportImage(&in.softMask, n, nullptr, 0);
          if (error > 0) error = 0;
        }
        break;
      }
      case kImgAlternates:
        error = ImportImageAlternates(image, object, q, dictEnd);
        break;
      case kImgF:
      case kImgFDecodeParms:
      case kImgFFilter:
        // Data in an external file is not carried over.
        error = kBadImage;
        break;
      case kImgOPI:
        // The /OPI entry is not copied; the state bit only records that one was met.
        state |= 0x400;
        break;
      default:
        break;
    }
    return SkipValueToken(q, dictEnd);
  });
  if (error < 0) return error;
  // These checks wait until the walk is over because the keys can come in any order.
  if (width == 0 || height == 0 || !haveLength || length == 0) return kBadImage;
  in.width = static_cast<int32_t>(width);
  in.height = static_cast<int32_t>(height);
  in.bitsPerComponent = static_cast<int32_t>(bits);
  // JPEG 2000 data carries its own depth and colours.
  const bool jpx = in.filters.Count() > 0 && in.filters.entries.back().kind == kFilterJPX;
  // Filters are applied in list order, so the last one yields the samples and tells whether this
  // is JPEG 2000. Such data and image masks may come without /BitsPerComponent; other images are
  // refused.
  if (in.bitsPerComponent == 0 && !in.imageMask && !jpx) return kBadImage;
  // Rows of samples: the filters decoded here stop where they are out.
  const uint64_t components =
      in.imageMask ? 1 : in.colorSpace != nullptr ? static_cast<uint64_t>(std::max(in.colorSpace->GetComponentCount(), 1)) : 0;
  const uint64_t depth = in.imageMask ? 1 : static_cast<uint32_t>(in.bitsPerComponent);
  // Each row is padded to whole bytes: a mask 10 wide and 4 high takes (10 + 7) / 8 = 2 bytes a
  // row, 8 in all. Three components of 8 bits at 100 by 50 take 300 * 50 = 15000. Without a colour
  // space or a depth the result is 0.
  const uint64_t rows = (uint64_t{width} * components * depth + 7) / 8 * height;
  const EngineResult r = DecodeStreamData(in.filters, dictEnd, object.end, length, object, in.data, rows);
  if (r < 0) return r;
  if (in.data.GetBufferSize() == 0) return kBadImage;
  if (const EngineResult swapped = SwapOutData(document->swap.get(), in.data, in.swap); swapped < 0) return swapped;
  *out = image;
  // Reached only once the data is complete; the error returns above leave without keeping the
  // cache entry.
  return guard.Keep(0);
}

// A /Mask is either an image or an array of colour key numbers. A value that is neither is ignored
// and the image is kept without a mask.
EngineResult CPDFImport::ImportImageMask(CPDFImage* image, const ObjectText& holder, const uint8_t* p,
                                         const uint8_t* end) {
  ObjectText in = holder;
  const uint8_t* q = p;
  const uint8_t* e = end;
  uint32_t n, g;
  // A reference may lead to either kind. A body that starts with "<" is imported as an image;
  // otherwise the scan moves into the referenced object and looks for the array there.
  if (ParseReference(q, e, nullptr, &n, &g)) {
    ObjectText object;
    if (!GetObject(n, &object)) return kObjectNotFound;
    if (object.body < object.end && *object.body == '<') {
      const EngineResult r = ImportImage(&ImageMask(image), object.number, nullptr, 0);
      // A mask already in the cache gives 1, which is success here and is turned into 0.
      return r > 0 ? 0 : r;
    }
    q = object.body;
    e = object.end;
    in = object;
  }
  if (q >= e || *q != '[') return 0;
  const uint8_t* stop = SkipArray(q, e);
  // Integers are stored in the order they stand, so [0 10 20 30] pushes 0, 10, 20 and 30. The
  // closing bracket ends the loop because it does not parse as a number, and so does another token
  // that is not an integer.
  for (++q;;) {
    q = SkipSpacesAndComments(q, stop);
    int32_t value;
    if (!ParseInt(q, stop, &value, &q)) break;
    if (ImportedPart(image).colorKey.Push(value) < 0) return kOutOfMemory;
  }
  return 0;
}

// An alternate that cannot be used returns an error, which makes ImportImage refuse the base image
// too; only a /Alternates reference that cannot be followed is ignored.
EngineResult CPDFImport::ImportImageAlternates(CPDFImage* image, const ObjectText& holder, const uint8_t* p,
                                               const uint8_t* end) {
  ObjectText in = holder;
  if (!Follow(&p, &end, &in)) return 0;
  if (p >= end || *p != '[') return kObjectNotFound;
  const uint8_t* stop = SkipArray(p, end);
  for (const uint8_t* q = p + 1;;) {
    q = SkipSpacesAndComments(q, stop);
    if (q >= stop || *q == ']') break;
    ObjectText entry;
    // The entry may be a dictionary in another object, so its text is kept apart from q, which
    // goes on through the array itself.
    if (!ResolveDictionary(q, stop, in, &entry)) return kBadImage;
    q = SkipValueToken(q, stop);
    const uint8_t* v = FindDictKey("/Image", entry.body, entry.end);
    uint32_t n, g;
    if (v == nullptr || !ParseReference(SkipSpacesAndComments(v, entry.end), entry.end, nullptr, &n, &g))
      return kBadImage;
    CPDFImage* alternate = nullptr;
    const EngineResult r = ImportImage(&alternate, n, nullptr, 0);
    if (r < 0) return r;
    // ImportImage can return 0 without an image, for instance when the alternate leads back to an
    // image still being imported, so the pointer is checked separately.
    if (alternate == nullptr) return kBadImage;
    const uint8_t* d = FindDictKey("/DefaultForPrinting", entry.body, entry.end);
    OCGroup* group = nullptr;
    if (const uint8_t* oc = FindDictKey("/OC", entry.body, entry.end)) {
      const EngineResult got = ImportOptionalContent(&group, entry, nullptr, 0, oc, entry.end);
      if (got < 0) return got;
    }
    try {
      // A missing /DefaultForPrinting counts as false, and a missing /OC leaves the group null.
      ImportedPart(image).alternates.push_back({alternate, d != nullptr && ReadBoolean(d, entry.end), group});
    } catch (const std::bad_alloc&) {
      return kOutOfMemory;
    }
  }
  return 0;
}

}  // namespace ZADADU
