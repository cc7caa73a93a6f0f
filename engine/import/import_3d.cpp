// 3D annotations of imported pages: the annotation, its artwork stream
// (shared by every annotation that names it), the stream's views with
// their projections, render modes, lighting and backgrounds, the default
// views and the activation dictionary.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "document/pdf.h"
#include "foundation/number_parse.h"
#include "foundation/token_scanner.h"
#include "import/dict_scan.h"
#include "import/import_nesting.h"
#include "import/pdf_import.h"
#include "output/annotation.h"
#include "output/page.h"

namespace ZADADU {

namespace {

// "%s: Unknown 3D View base transformation!"
constexpr EngineResult kBad3DTransform = MakeError(kErrFile, 330);
// View values handled inside each other end here.
constexpr int32_t kMaxViewNesting = 32;

// Needs two bytes before end, so a lone "<", which opens a hex string, is not taken for a
// dictionary. Nothing past end is read.
bool IsDictStart(const uint8_t* p, const uint8_t* end) { return end - p >= 2 && p[0] == '<' && p[1] == '<'; }

// "n g R" by its shape, whether or not the file holds object n.
bool LooksLikeReference(const uint8_t* p, const uint8_t* end) {
  // Two runs of digits, each with the spaces or comments behind it, then the letter: for "12 0 R"
  // the first pass eats "12 ", the second "0 ", and p stands on R. "12 0" runs out before the
  // letter and "/D" has no digits, so both are false.
  for (int part = 0; part < 2; ++part) {
    const uint8_t* digits = p;
    while (p < end && *p >= '0' && *p <= '9') ++p;
    if (p == digits) return false;
    p = SkipSpacesAndComments(p, end);
  }
  return p < end && *p == 'R';
}

// True when the view dictionary names a view (/XN) and tells nothing else
// of it: such a dictionary selects the artwork's view of that name.
bool NamesOnly(const ObjectText& dict) {
  // Walks the keys and stops at the first one other than /Type and /XN. A dictionary without keys
  // gives true as well, so the caller must check for /XN itself.
  const uint8_t* q = dict.body;
  int32_t depth = 0;
  while (NextKey(&q, dict.end, &depth)) {
    const uint8_t* keyEnd = SkipNameChars(q, dict.end);
    if (!IsKeywordAt("/Type", q, keyEnd) && !IsKeywordAt("/XN", q, keyEnd)) return false;
    // The value is stepped over so that a name standing as a value is not read as the next key.
    // Where no value can be skipped, the walk goes on behind the key and so still moves forward.
    const uint8_t* behind = SkipValueToken(SkipSpacesAndComments(keyEnd, dict.end), dict.end);
    q = behind > keyEnd ? behind : keyEnd;
  }
  return true;
}

// The first of the artwork's views (those its /VA lists, own and shared,
// then with unlisted those it holds beside them) that matches.
template <class Match>
View3D* FindView(const C3DStream& artwork, bool unlisted, const Match& match) {
  // The order decides between views that match equally: the stream's own views win over shared
  // ones, and those over unlisted ones. Two views of one name therefore give the earlier one of
  // the artwork's own list.
  for (View3D* view : artwork.views)
    if (match(*view)) return view;
  for (const auto& entry : artwork.sharedViews)
    if (match(*entry.second)) return entry.second;
  if (unlisted)
    for (View3D* view : artwork.unlisted)
      if (match(*view)) return view;
  return nullptr;
}

}  // namespace

EngineResult CPDFImport::Dropped3DAnnot(EngineResult r) {
  // Non-fatal errors drop the annotation, and the page tells it; fatal
  // ones end the import.
  if (IsFatal(r)) return r;
  // Returning 0 after this lets the page's import go on as if the annotation had been handled.
  NoteSkipped(r);
  return 0;
}

// Returns the index of the /Subtype name in names, and callers store that index as the value
// itself. It is -1 when the value is no dictionary or has no /Subtype; isDict tells the first case
// from the second.
int32_t CPDFImport::Read3DSubtype(const ObjectText& holder, const uint8_t* p, const uint8_t* end,
                                  const char* const* names, int32_t count, bool* isDict) {
  ObjectText dict;
  *isDict = ResolveDictionary(p, end, holder, &dict);
  if (!*isDict) return -1;
  const uint8_t* s = FindDictKey("/Subtype", dict.body, dict.end);
  if (s == nullptr) return -1;
  return FindKeywordInTable(names, count, SkipSpacesAndComments(s, dict.end), dict.end);
}

// The order of steps matters: the artwork stream must be in before /3DV is read, since the
// selector picks from annot->stream and from the view list its import built. Without flag 0x100000
// nothing is imported and the result is 0.
EngineResult CPDFImport::Import3DAnnot(const ObjectText& dict) {
  if ((importFlags & 0x100000) == 0) return 0;
  // Owned here until RegisterAnnotation takes it, so each early return below destroys the
  // half-filled annotation.
  std::unique_ptr<C3DAnnot> annot(static_cast<C3DAnnot*>(NewAnnotation(kAnnot3D)));
  if (!annot) return kOutOfMemory;
  // An error in the common entries goes back to the caller unchanged, while errors of the stream,
  // the appearance and the view pass through Dropped3DAnnot and cost only this annotation unless
  // they are fatal.
  if (const EngineResult r = ImportAnnotCommon(annot.get(), dict); r < 0) return r;
  if (const EngineResult r = Import3DStream(&annot->stream, &annot->refDict, dict); r < 0) return Dropped3DAnnot(r);
  if (const EngineResult r = ImportAnnotAppearance(annot.get(), dict); r < 0) return Dropped3DAnnot(r);
  const uint8_t* end = dict.end;
  if (const uint8_t* v = FindDictKey("/3DV", dict.body, end)) {
    // An index selects from the artwork's own view list.
    ObjectText artwork;
    uint32_t number;
    // The artwork's text is needed only for an index. Its end is drawn in to the end of the
    // dictionary, so that the key search does not run on into the stream data. The empty text used
    // otherwise makes an index lookup in the text find nothing.
    if (Find3DArtwork(dict, &number, &artwork))
      artwork.end = SkipDictOrHexString(artwork.body, artwork.end);
    else
      artwork = ObjectText{};
    auto selector = std::make_unique<ViewSelector>();
    const EngineResult r = Import3DViewRef(*selector, *annot->stream, artwork, dict, v, end);
    // Three outcomes: a negative code drops the annotation, 0 sets the view, and 1 comes from an
    // index that selects no view.
    if (r < 0) return Dropped3DAnnot(r);
    // An index that names no view leaves the annotation on its default view.
    if (r == 0) annot->view = std::move(selector);
  }
  // The result is not taken up: a malformed activation dictionary does not drop the annotation,
  // and the fields set before the bad entry keep their values.
  if (const uint8_t* a = FindDictKey("/3DA", dict.body, end)) {
    annot->activation = std::make_unique<Activation3D>();
    Import3DActivation(*annot->activation, dict, a, end);
  }
  if (const uint8_t* i = FindDictKey("/3DI", dict.body, end)) annot->interactive = ReadBoolean(i, end) ? 1 : 0;
  if (const uint8_t* b = FindDictKey("/3DB", dict.body, end)) {
    double box[4];
    // An unreadable /3DB leaves box null and the annotation stays. Only a failed allocation ends
    // the import of it.
    if (ReadBox(b, end, box)) {
      annot->box.reset(new (std::nothrow) double[4]);
      if (!annot->box) return kOutOfMemory;
      std::memcpy(annot->box.get(), box, sizeof box);
    }
  }
  return RegisterAnnotation(annot.release(), dict.number);
}

// An object with /Subtype is the artwork; one without is taken as a reference dictionary, whose
// own /3DD is tried next. If /3DD names object 7, which has only a /3DD naming object 9, step 0
// moves to 7 and step 1 returns 9. On success object->body stands on "<<", while object->end is
// still the end of the whole object. On false, number and object may hold a candidate that was
// turned down.
bool CPDFImport::Find3DArtwork(const ObjectText& annot, uint32_t* number, ObjectText* object) {
  ObjectText holder = annot;
  const uint8_t* d = FindDictKey("/3DD", holder.body, holder.end);
  // A reference dictionary names the stream by its own /3DD: followed once.
  for (int32_t step = 0; step < 2 && d != nullptr; ++step) {
    d = SkipSpacesAndComments(d, holder.end);
    uint32_t g;
    // A reference dictionary given in place uses up one of the two steps, so behind it the stream
    // must be named directly.
    if (IsDictStart(d, holder.end)) {
      ObjectText ref;
      if (!ResolveDictionary(d, holder.end, holder, &ref)) return false;
      holder = ref;
      d = FindDictKey("/3DD", holder.body, holder.end);
      continue;
    }
    if (!ParseReference(d, holder.end, nullptr, number, &g) || !GetObject(*number, object)) return false;
    object->body = SkipSpacesAndComments(object->body, object->end);
    if (!IsDictStart(object->body, object->end)) return false;
    // The object can go on with stream data behind its dictionary, so keys are searched only up to
    // this end.
    const uint8_t* dictEnd = SkipDictOrHexString(object->body, object->end);
    if (FindDictKey("/Subtype", object->body, dictEnd) != nullptr) return true;
    holder = *object;
    holder.end = dictEnd;
    d = FindDictKey("/3DD", holder.body, holder.end);
  }
  return false;
}

// A stream already imported comes from the cache, which is how several annotations share one.
// Otherwise the data is read first, then /VA, /DV and /OnInstantiate, and the document takes the
// finished stream. A failure before that point destroys it with the unique_ptr.
EngineResult CPDFImport::Import3DStream(C3DStream** out, uint8_t* refDict, const ObjectText& dict) {
  // The stream is named directly, whatever road the file takes to it.
  *refDict = 0;
  uint32_t number = 0;
  ObjectText object;
  if (!Find3DArtwork(dict, &number, &object)) return kObjectNotFound;
  ObjectCacheEntry* cache = CacheEntry(number);
  if (cache != nullptr && cache->kind == kCache3DStream) {
    *out = static_cast<C3DStream*>(cache->object);
    return 0;
  }
  // The entry is busy while its stream is being read; coming back to it from inside its own import
  // would otherwise recurse without end.
  if (cache != nullptr && cache->busy) return kBadDictionary;
  ObjectText text = object;  // where /VA, /DV and /OnInstantiate are looked for
  CacheGuard guard(cache);
  auto stream = std::make_unique<C3DStream>();
  if (const EngineResult r = ReadStreamObject(object, stream->data); r < 0) return r;
  text.end = SkipDictOrHexString(text.body, text.end);
  // Must come before /DV: an index there is looked up in the list that Import3DViewArray fills for
  // this stream.
  if (const uint8_t* va = FindDictKey("/VA", text.body, text.end))
    if (const EngineResult r = Import3DViewArray(*stream, text, va, text.end); r < 0) return r;
  if (const uint8_t* dv = FindDictKey("/DV", text.body, text.end)) {
    auto selector = std::make_unique<ViewSelector>();
    const EngineResult r = Import3DViewRef(*selector, *stream, text, text, dv, text.end);
    // A default view that cannot be read, or an index that selects none, leaves the stream without
    // one. Errors in /VA and /OnInstantiate fail the whole stream instead.
    if (IsFatal(r)) return r;
    if (r == 0) stream->defaultView = std::move(selector);
  }
  if (const uint8_t* oi = FindDictKey("/OnInstantiate", text.body, text.end)) {
    uint32_t n, g;
    if (!ParseReference(SkipSpacesAndComments(oi, text.end), text.end, nullptr, &n, &g)) return kObjectNotFound;
    ObjectText script;
    if (!GetObject(n, &script)) return kObjectNotFound;
    stream->onInstantiate = std::make_unique<C3DStream::Script>();
    if (const EngineResult r = ReadStreamObject(script, stream->onInstantiate->data); r < 0) return r;
  }
  C3DStream* added = document->streams3D.Push(stream.release());
  if (added == nullptr) return kOutOfMemory;
  // The cache learns of the stream only once the document holds it, so a failed import leaves no
  // pointer to a destroyed stream here.
  if (cache != nullptr) {
    cache->kind = kCache3DStream;
    cache->object = added;
  }
  *out = added;
  return guard.Keep(0);
}

// Adds one item to listed for each entry read, null for an entry that is no view, so that
// positions agree with the file's indices. For [12 0 R null 12 0 R] listed becomes view, null, the
// same view, while stream.views holds it once. A missing or broken array gives kObjectNotFound,
// and a view that cannot be imported fails the array.
EngineResult CPDFImport::Import3DViewArray(C3DStream& stream, const ObjectText& holder, const uint8_t* p,
                                           const uint8_t* end) {
  // Follow may lead to another object; in then describes the one that really holds the array, and
  // dictionaries given in place are resolved against it.
  ObjectText in = holder;
  if (!Follow(&p, &end, &in)) return kObjectNotFound;
  p = SkipSpacesAndComments(p, end);
  if (p >= end || *p != '[') return kObjectNotFound;
  const uint8_t* stop = SkipArray(p, end);
  // Each entry's view by its index, in place or referenced: indices select
  // these, and a view given in place is imported once. Other entries (a
  // number, null) name no view.
  std::vector<View3D*>& listed = listedViews[&stream];
  listed.clear();
  for (p = SkipSpacesAndComments(p + 1, stop); p < stop && *p != ']'; p = SkipSpacesAndComments(p, stop)) {
    uint32_t n, g;
    const uint8_t* behind = nullptr;
    View3D* view = nullptr;
    if (ParseReference(p, stop, &behind, &n, &g)) {
      ObjectCacheEntry* cache = CacheEntry(n);
      if (cache != nullptr && cache->kind == kCache3DView) {
        // A view listed twice is one view; another artwork's stays its own
        // and is listed here too.
        view = static_cast<View3D*>(cache->object);
        // Ownership must be checked in both lists, or a second listing of the same view would add
        // it to sharedViews again.
        const bool owned = std::find(stream.views.begin(), stream.views.end(), view) != stream.views.end();
        const bool shared = std::any_of(stream.sharedViews.begin(), stream.sharedViews.end(),
                                        [view](const auto& entry) { return entry.second == view; });
        if (!owned && !shared) {
          try {
            // The number stored is how many own views came before, which keeps the shared view's
            // place in the order: after two own views it is 2, so it stands ahead of the third.
            stream.sharedViews.emplace_back(stream.views.GetCount(), view);
          } catch (const std::bad_alloc&) {
            return kOutOfMemory;
          }
        }
      } else if (ObjectText object; GetObject(n, &object) &&
                 IsDictStart(SkipSpacesAndComments(object.body, object.end), object.end)) {
        view = stream.views.AddNew();
        if (view == nullptr) return kOutOfMemory;
        // The view is added before it is read, so on failure it has to be taken off again and does
        // not stay half-filled in the stream.
        if (const EngineResult r = Import3DView(*view, n); r < 0) {
          stream.views.PopDelete();
          return r;
        }
      }
      // A reference to a number, to null or to an object the file lacks
      // names no view, as those values in place do.
    } else {
      behind = SkipValueToken(p, stop);
      // A token that cannot be skipped ends the list here; without this the loop would stay on the
      // same byte for ever.
      if (behind <= p) break;
      ObjectText dict;
      if (IsDictStart(p, stop) && ResolveDictionary(p, behind, in, &dict)) {
        view = stream.views.AddNew();
        if (view == nullptr) return kOutOfMemory;
        // A dictionary in place has no object number of its own, hence no cache entry. It is found
        // again by its content key instead.
        if (const EngineResult r = Import3DViewDict(*view, dict, nullptr); r < 0) {
          stream.views.PopDelete();
          return r;
        }
        // Actions repeating it in place select it; the first of equal entries wins.
        std::string key;
        if (const EngineResult r = DictContentKey(0, dict, key); r < 0) return r;
        try {
          inPlaceViews[&stream].emplace(std::move(key), view);
        } catch (const std::bad_alloc&) {
          return kOutOfMemory;
        }
      }
    }
    try {
      listed.push_back(view);
    } catch (const std::bad_alloc&) {
      return kOutOfMemory;
    }
    p = behind;
  }
  return 0;
}

// Fills a view the caller has already added to a list and must remove on failure. The cache entry
// is passed on so that Import3DViewDict records the view under this number, and a busy entry means
// the view is being read already.
EngineResult CPDFImport::Import3DView(View3D& view, uint32_t number) {
  ObjectCacheEntry* cache = CacheEntry(number);
  if (cache != nullptr && cache->busy) return kBadDictionary;
  ObjectText object;
  if (!GetObject(number, &object)) return kObjectNotFound;
  ObjectText dict;
  if (!ResolveDictionary(object.body, object.end, object, &dict)) return kBadDictionary;
  return Import3DViewDict(view, dict, cache);
}

// Reads the dictionary into view; cache is null for one given in place. /XN is required. Some
// entries are left out when unreadable, such as /IN or an unknown render mode, while a bad /MS,
// /C2W, /P or /BG fails the view, which the caller then deletes.
EngineResult CPDFImport::Import3DViewDict(View3D& view, const ObjectText& dict, ObjectCacheEntry* cache) {
  CacheGuard guard(cache);
  const uint8_t* end = dict.end;
  auto key = [&](const char* name) { return FindDictKey(name, dict.body, end); };
  const uint8_t* xn = key("/XN");
  if (xn == nullptr || !ReadTextString(xn, end, dict, view.externalName)) return kBadDictionary;
  if (const uint8_t* in = key("/IN")) {
    // Read into a separate string first, so that internalName stays null unless the text was
    // readable; the search by /IN relies on null meaning no such name.
    auto text = std::make_unique<DualString>();
    if (ReadTextString(in, end, dict, *text)) view.internalName = std::move(text);
  }
  // The pointer is used again further down: the overlay in /O is read only for a view that has
  // /MS.
  const uint8_t* ms = key("/MS");
  if (ms != nullptr) {
    ms = SkipSpacesAndComments(ms, end);
    if (IsKeywordAt("/M", ms, end)) view.matrixSource = 1;
    else if (IsKeywordAt("/U3D", ms, end)) view.matrixSource = 2;
    else return kBad3DTransform;
  }
  if (const uint8_t* c2w = key("/C2W")) {
    float values[12];
    // All twelve numbers of the matrix must be there. They are read as float and widened to double
    // below, so the stored values carry float precision.
    if (ReadNumbers(c2w, end, values, 12) != 12) return kBadDictionary;
    view.c2w.reset(new (std::nothrow) double[12]);
    if (!view.c2w) return kOutOfMemory;
    for (int i = 0; i < 12; ++i) view.c2w[i] = values[i];
  }
  if (const uint8_t* path = key("/U3DPath")) {
    const uint8_t* p = path;
    const uint8_t* pEnd = end;
    ObjectText in = dict;
    if (!Follow(&p, &pEnd, &in)) return kObjectNotFound;
    p = SkipSpacesAndComments(p, pEnd);
    // Adds one path string. An unreadable one is taken off again without an error, so the others
    // keep their order and the view survives; only lack of memory is returned.
    auto add = [&](const uint8_t* at, const uint8_t* stop) -> EngineResult {
      DualString* text = view.u3dPath.AddNew();
      if (text == nullptr) return kOutOfMemory;
      if (!ReadTextString(at, stop, in, *text)) view.u3dPath.PopDelete();
      return 0;
    };
    if (p < pEnd && *p == '[') {
      const uint8_t* stop = SkipArray(p, pEnd);
      for (++p;;) {
        p = SkipSpacesAndComments(p, stop);
        // The first element that is no string ends the path: [(A) (B) 5 (C)] gives A and B. This
        // also stops the loop at the closing bracket.
        if (p >= stop || (*p != '(' && *p != '<')) break;
        if (const EngineResult r = add(p, stop); r < 0) return r;
        p = SkipStringToken(p, stop);
      }
    } else if (p < pEnd && (*p == '(' || *p == '<')) {
      if (const EngineResult r = add(p, pEnd); r < 0) return r;
    }
  }
  if (const uint8_t* co = key("/CO")) ReadNumber(co, end, &view.centerOfOrbit);
  if (const uint8_t* pr = key("/P")) {
    view.projection = std::make_unique<Projection3D>();
    if (const EngineResult r = Import3DProjection(*view.projection, dict, pr, end); r < 0) return r;
    // An overlay is looked for only when the view has both /P and /MS. If /O is then present, it
    // must be a reference, and a form that fails to import fails the view.
    if (ms != nullptr) {
      if (const uint8_t* o = key("/O")) {
        uint32_t n, g;
        if (!ParseReference(SkipSpacesAndComments(o, end), end, nullptr, &n, &g)) return kBadDictionary;
        CPage* overlay = nullptr;
        if (const EngineResult r = ImportFormXObject(&overlay, n, nullptr, 0); r < 0) return r;
        view.overlay = overlay;
      }
    }
  }
  // The position in the table is the value stored in renderMode, and likewise for lighting below,
  // so "/Solid" is stored as 6. Moving or inserting a name changes the meaning of the numbers, and
  // the counts 15 and 12 passed below must follow the tables.
  static const char* const kModes[] = {"/BoundingBox",    "/HiddenWireframe", "/Illustration", "/ShadedIllustration",
                                       "/ShadedVertices", "/ShadedWireframe", "/Solid",        "/SolidOutline",
                                       "/SolidWireframe", "/Transparent",     "/TransparentBoundingBox",
                                       "/TransparentBoundingBoxOutline",      "/TransparentWireframe",
                                       "/Vertices",       "/Wireframe"};
  static const char* const kSchemes[] = {"/Artwork",  "/Blue",  "/CAD",  "/Cube",    "/Day", "/Hard",
                                         "/Headlamp", "/Night", "/None", "/Primary", "/Red", "/White"};
  bool isDict;
  if (const uint8_t* rm = key("/RM")) {
    const int32_t mode = Read3DSubtype(dict, rm, end, kModes, 15, &isDict);
    // A value that is no dictionary, or whose subtype is unknown, leaves the field at its default.
    if (mode >= 0) view.renderMode = mode;
  }
  if (const uint8_t* ls = key("/LS")) {
    const int32_t scheme = Read3DSubtype(dict, ls, end, kSchemes, 12, &isDict);
    if (scheme >= 0) view.lighting = scheme;
  }
  if (const uint8_t* bg = key("/BG")) {
    view.background = std::make_unique<Background3D>();
    if (const EngineResult r = Import3DBackground(*view.background, dict, bg, end); r < 0) return r;
  }
  // Done last, when nothing can fail any more: callers delete a view that failed, and an entry set
  // earlier would point to the deleted one. From here on other references to this object share the
  // view.
  if (cache != nullptr) {
    cache->kind = kCache3DView;
    cache->object = &view;
  }
  return guard.Keep(0);
}

// Turns any form of view value into a selector: kind 0 holds a view, 1 a name still to be looked
// up, 2 a letter. It returns 0 when set, 1 when an index selects no view, or an error. holder is
// the object the text lies in; artwork is the text whose /VA an index may fall back on.
EngineResult CPDFImport::Import3DViewRef(ViewSelector& selector, C3DStream& owner, const ObjectText& artwork,
                                         const ObjectText& holder, const uint8_t* p, const uint8_t* end) {
  NestingGuard nest(viewDepth);
  // The function calls itself for a reference to something other than a dictionary, and through
  // Import3DViewAt for an index. An object 5 whose content is "5 0 R" would go round for ever
  // without this limit.
  if (viewDepth > kMaxViewNesting) return kBadDictionary;
  p = SkipSpacesAndComments(p, end);
  if (p >= end) return kBadDictionary;
  if (IsDictStart(p, end)) {
    // A view dictionary in place: the document owns it beside the stream's views.
    ObjectText dict;
    if (!ResolveDictionary(p, end, holder, &dict)) return kBadDictionary;
    // A dictionary holding a name alone selects the artwork's view of that
    // name. Any other is one view by its content (its strings decrypted):
    // many actions repeating it share it, and two views of one name with
    // different cameras stay two.
    DualString name;
    if (const uint8_t* xn = FindDictKey("/XN", dict.body, dict.end);
        xn != nullptr && NamesOnly(dict) && ReadTextString(xn, dict.end, dict, name)) {
      if (View3D* found =
              FindView(owner, true, [&](const View3D& existing) { return existing.externalName.Equals(name); })) {
        selector.kind = 0;
        selector.view = found;
        return 0;
      }
    }
    std::string key;
    if (const EngineResult r = DictContentKey(0, dict, key); r < 0) return r;
    View3D** shared = nullptr;
    try {
      // The lookup creates an empty slot for content not met before. It is filled only after the
      // import succeeded, so after a failure it stays null and the next use of the same dictionary
      // tries again.
      shared = &inPlaceViews[&owner][std::move(key)];
    } catch (const std::bad_alloc&) {
      return kOutOfMemory;
    }
    if (*shared == nullptr) {
      View3D* view = owner.unlisted.AddNew();
      if (view == nullptr) return kOutOfMemory;
      if (const EngineResult r = Import3DViewDict(*view, dict, nullptr); r < 0) {
        owner.unlisted.PopDelete();
        return r;
      }
      *shared = view;
    }
    selector.kind = 0;
    selector.view = *shared;
    return 0;
  }
  uint32_t n, g;
  if (!ParseReference(p, end, nullptr, &n, &g)) {
    // Must be asked before the number below: otherwise "12 0 R" with no object 12 would be read as
    // index 12 and could select an unrelated view.
    if (LooksLikeReference(p, end)) return kObjectNotFound;  // to an object the file lacks
    int32_t index;
    if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+') {
      // Signed values are accepted here and judged in Import3DViewAt, where -1 selects no view and
      // gives 1, not an error.
      if (!ReadIntValue(p, end, &index)) return kBadDictionary;
      return Import3DViewAt(selector, owner, artwork, index);
    }
  }
  // With three bytes at hand, p[1] can be read in the tests below.
  if (end - p < 3) return kBadDictionary;
  if (*p == '/') {
    selector.kind = 2;
    const uint8_t* stop = SkipNameChars(p, end);
    std::memset(selector.letter, 0, sizeof selector.letter);
    // Only the first letter is kept, so "/D" and "/Default" both give D. The zeroed buffer keeps
    // the letter terminated, and a bare "/" leaves it empty.
    if (stop > p + 1) selector.letter[0] = static_cast<char>(p[1]);
    return 0;
  }
  // The string is only stored; this function does not check that a view has that name. For an
  // action, Resolve3DViewTarget does the search.
  if (*p == '(' || (*p == '<' && p[1] != '<')) {
    auto name = std::make_unique<DualString>();
    if (!ReadTextString(p, end, holder, *name)) return kBadDictionary;
    selector.kind = 1;
    selector.name = std::move(name);
    return 0;
  }
  // Values that fit none of the forms above, such as true or null, fail here.
  if (!ParseReference(p, end, nullptr, &n, &g)) return kBadDictionary;
  ObjectText object;
  if (!GetObject(n, &object)) return kObjectNotFound;
  const uint8_t* body = SkipSpacesAndComments(object.body, object.end);
  // The object holds a number, a name, a string or another reference. It becomes the holder, since
  // its content is read in its own context and no longer in that of the referring one.
  if (!IsDictStart(body, object.end)) return Import3DViewRef(selector, owner, artwork, object, body, object.end);
  ObjectCacheEntry* cache = CacheEntry(n);
  selector.kind = 0;
  // A view imported before is reused whichever stream owns it, so one object in the file stays one
  // view.
  if (cache != nullptr && cache->kind == kCache3DView) {
    selector.view = static_cast<View3D*>(cache->object);
    return 0;
  }
  // A view the stream does not list (another artwork's, or none's) stays
  // out of its /VA: the document owns it beside the stream's views, and an
  // artwork listing it later shares it.
  View3D* view = owner.unlisted.AddNew();
  if (view == nullptr) return kOutOfMemory;
  if (const EngineResult r = Import3DView(*view, n); r < 0) {
    owner.unlisted.PopDelete();
    return r;
  }
  selector.view = view;
  return 0;
}

// Uses the list built from /VA when this stream has one, and else walks the text of artwork.
// Returns 1, which is no error, when the index selects no view; the selector is then left as it
// was.
EngineResult CPDFImport::Import3DViewAt(ViewSelector& selector, C3DStream& owner, const ObjectText& artwork,
                                        int32_t index) {
  // The views the artwork's /VA gave, by index; an entry that is no view
  // selects none.
  if (auto listed = listedViews.find(&owner); listed != listedViews.end()) {
    // With a list of view, null, view the indices 0 and 2 select, while 1, 3 and -1 do not. The
    // sign is tested before the cast, which would turn -1 into a huge position.
    if (index < 0 || static_cast<size_t>(index) >= listed->second.size() || listed->second[index] == nullptr) return 1;
    selector.kind = 0;
    selector.view = listed->second[index];
    return 0;
  }
  // Callers without the artwork's text pass an empty one with a null body, which ends here as no
  // view.
  const uint8_t* va = artwork.body != nullptr ? FindDictKey("/VA", artwork.body, artwork.end) : nullptr;
  if (va == nullptr || index < 0) return 1;
  const uint8_t* p = va;
  const uint8_t* end = artwork.end;
  ObjectText in = artwork;
  if (!Follow(&p, &end, &in)) return 1;
  p = SkipSpacesAndComments(p, end);
  if (p >= end || *p != '[') return 1;
  const uint8_t* stop = SkipArray(p, end);
  p = SkipSpacesAndComments(p + 1, stop);
  for (int32_t at = 0; p < stop && *p != ']'; ++at) {
    const uint8_t* behind = SkipValueToken(p, stop);
    if (behind <= p) break;
    // The entry goes back through Import3DViewRef. An entry that is itself a number leads here
    // again, so /VA [0] with index 0 would repeat without end but for the nesting limit there.
    if (at == index) return Import3DViewRef(selector, owner, artwork, in, p, behind);
    p = SkipSpacesAndComments(behind, stop);
  }
  return 1;
}

// A dictionary that cannot be resolved gives kObjectNotFound if the reference is broken, else
// kBadDictionary. /Subtype decides which other entries count: /FOV and /PS for perspective, /OB
// and /OS for orthographic. The caller fails the whole view on an error.
EngineResult CPDFImport::Import3DProjection(Projection3D& projection, const ObjectText& holder, const uint8_t* p,
                                            const uint8_t* end) {
  ObjectText dict;
  if (!ResolveDictionary(p, end, holder, &dict)) return IsBrokenReference(p, end) ? kObjectNotFound : kBadDictionary;
  end = dict.end;
  auto key = [&](const char* name) { return FindDictKey(name, dict.body, end); };
  const uint8_t* s = key("/Subtype");
  if (s == nullptr) return kBadDictionary;
  s = SkipSpacesAndComments(s, end);
  if (IsKeywordAt("/O", s, end)) projection.perspective = 0;
  else if (IsKeywordAt("/P", s, end)) projection.perspective = 1;
  else return kBadDictionary;
  // The near and far planes are read only together with /XNF; under any other /CS, or none, they
  // keep their defaults.
  if (const uint8_t* cs = key("/CS"); cs != nullptr && IsKeywordAt("/XNF", SkipSpacesAndComments(cs, end), end)) {
    projection.clipping = 1;
    if (const uint8_t* f = key("/F")) ReadNumber(f, end, &projection.farPlane);
    if (const uint8_t* n = key("/N")) ReadNumber(n, end, &projection.nearPlane);
  }
  // Shared by /PS and /OB, which take either a name or a number. The record is handed to
  // projection only once it was read, so a bad value leaves no half-filled scaling behind.
  auto scaling = [&](const uint8_t* v) -> EngineResult {
    auto record = std::make_unique<Projection3D::Scaling>();
    record->kind = 1;
    record->value = 1.0;
    v = SkipSpacesAndComments(v, end);
    if (v < end && *v == '/') {
      static const char* const kNames[] = {"/H", "/Max", "/Min", "/W"};
      // Runs parallel to kNames and turns a position there into the stored kind: "/Min" is at 2
      // and becomes 3, "/W" is at 3 and becomes 1. Kind 0 is kept for a number.
      static const int32_t kKinds[] = {2, 4, 3, 1};
      const int32_t found = FindKeywordInTable(kNames, 4, v, end);
      if (found < 0) return kBadDictionary;
      record->kind = kKinds[found];
    } else {
      double value;
      if (!ReadNumber(v, end, &value)) return kBadDictionary;
      record->kind = 0;
      // Zero, negative and tiny values become 1.0, so the stored scale is not zero or below; 0.5
      // stays 0.5.
      record->value = value < 0.00001 ? 1.0 : value;
    }
    projection.scaling = std::move(record);
    return 0;
  };
  if (projection.perspective == 1) {
    const uint8_t* fov = key("/FOV");
    // The field of view has no fallback: a perspective projection without a readable /FOV is
    // refused.
    if (fov == nullptr || !ReadNumber(fov, end, &projection.fov)) return kBadDictionary;
    if (const uint8_t* ps = key("/PS"))
      if (const EngineResult r = scaling(ps); r < 0) return r;
  } else {
    if (const uint8_t* ob = key("/OB"))
      if (const EngineResult r = scaling(ob); r < 0) return r;
    if (const uint8_t* os = key("/OS")) ReadNumber(os, end, &projection.orthoScale);
  }
  return 0;
}

// Both entries are optional and leave the defaults when absent, but a /C that is present and
// unreadable fails the background and with it the view.
EngineResult CPDFImport::Import3DBackground(Background3D& background, const ObjectText& holder, const uint8_t* p,
                                            const uint8_t* end) {
  ObjectText dict;
  if (!ResolveDictionary(p, end, holder, &dict)) return IsBrokenReference(p, end) ? kObjectNotFound : kBadDictionary;
  if (const uint8_t* c = FindDictKey("/C", dict.body, dict.end))
    if (!ReadColorArray(c, dict.end, &background.color, &background.colorKind)) return kBadDictionary;
  if (const uint8_t* ea = FindDictKey("/EA", dict.body, dict.end))
    background.entireAnnot = ReadBoolean(ea, dict.end) ? 1 : 0;
  return 0;
}

// Takes the entries in the order the file has them and stops at the first that is no name or is
// too short. Those read before it stay set, and the error is returned.
EngineResult CPDFImport::Import3DActivation(Activation3D& activation, const ObjectText& holder, const uint8_t* p,
                                            const uint8_t* end) {
  ObjectText dict;
  if (!ResolveDictionary(p, end, holder, &dict)) return IsBrokenReference(p, end) ? kObjectNotFound : kBadDictionary;
  static const char* const kKeys[] = {"/A", "/AIS", "/D", "/DIS"};
  EngineResult error = 0;
  ForEachKey(dict.body, dict.end, kKeys, 4, [&](int32_t key, const uint8_t* q) -> const uint8_t* {
    if (error < 0) return nullptr;
    q = SkipSpacesAndComments(q, dict.end);
    // /A and /D are told apart by two letters, so q[2] must be readable; /AIS and /DIS need q[1]
    // alone.
    const int32_t need = key == 0 || key == 2 ? 3 : 2;  // "/" and the letters read
    if (dict.end - q < need || *q != '/') {
      error = kBadDictionary;
      return nullptr;
    }
    switch (key) {
      // "/PO" gives 1, another name starting with P gives 2, one starting with X gives 3. Anything
      // else leaves the value as it was.
      case 0: activation.activate = q[1] == 'P' ? (q[2] == 'O' ? 1 : 2) : q[1] == 'X' ? 3 : activation.activate; break;
      case 1: activation.activeState = q[1] == 'I' ? 1 : 2; break;
      // Coded like activate but with C as the second letter: "/PC" gives 1, "/PI" gives 2, "/XD"
      // gives 3.
      case 2: activation.deactivate = q[1] == 'P' ? (q[2] == 'C' ? 1 : 2) : q[1] == 'X' ? 3 : activation.deactivate; break;
      default:
        activation.deactiveState = q[1] == 'I' ? 2 : q[1] == 'L' ? 3 : q[1] == 'U' ? 1 : 0;
        break;
    }
    return SkipValueToken(q, dict.end);
  });
  return error;
}

// ---- GoTo3DView targets ----------------------------------------------------------------

EngineResult CPDFImport::Park3DViewTargets() {
  // Splits the pending list in place: with [link, view, link] the two links move up to positions 0
  // and 1 and the view action goes to waitingViewTargets. kept does not run ahead of the entry
  // being read, so no unread entry is overwritten.
  size_t kept = 0;
  for (const PendingActionTarget& pending : pendingActionTargets) {
    if (pending.action->type != kActGoTo3DView) {
      pendingActionTargets[kept++] = pending;
      continue;
    }
    try {
      waitingViewTargets.push_back(pending);
    } catch (const std::bad_alloc&) {
      return kOutOfMemory;
    }
  }
  pendingActionTargets.resize(kept);
  return 0;
}

EngineResult CPDFImport::Resolve3DViewTargets() {
  // Those whose annotation is not in yet wait for the page that brings it.
  size_t kept = 0;
  EngineResult result = 0;
  for (size_t i = 0; i < waitingViewTargets.size(); ++i) {
    // After an error the remaining entries are not tried but count as still waiting.
    const EngineResult r = result < 0 ? 1 : Resolve3DViewTarget(waitingViewTargets[i]);
    if (r < 0) result = r;
    // Only settled entries, those with 0, leave the list. If four entries give 0, 1 and an error,
    // the second, the third with the error and the untried fourth stay, in that order.
    if (r != 0) waitingViewTargets[kept++] = waitingViewTargets[i];
  }
  waitingViewTargets.resize(kept);
  return result;
}

// Returns 0 when the action is settled, be it completed or left out, 1 when its annotation has yet
// to be imported, and a negative code for a fatal error. The action is marked in use only at the
// very end, after both the annotation and the view are known.
EngineResult CPDFImport::Resolve3DViewTarget(const PendingActionTarget& pending) {
  CAction* action = pending.action;
  ObjectText dict{pending.start, pending.end, pending.number, pending.generation, pending.kind};
  const uint8_t* ta = FindDictKey("/TA", dict.body, dict.end);
  uint32_t n, g;
  if (ta == nullptr || !ParseReference(SkipSpacesAndComments(ta, dict.end), dict.end, nullptr, &n, &g)) return 0;
  // Saved because n is overwritten when /V is a reference, and the index case further down needs
  // the annotation's number again.
  const uint32_t targetNumber = n;
  ObjectCacheEntry* target = CacheEntry(n);
  if (target == nullptr) return 0;
  // An annotation of a page not imported yet: the action waits for it.
  if (target->kind == 0 && !target->busy) return 1;
  if (target->kind != kCacheAnnotation) return 0;
  auto* annot = static_cast<CAnnotation*>(target->object);
  // The action keeps the address of the annotation's id, not a copy, so the annotation must stay
  // where it is as long as the action is used.
  action->targetAnnot = &annot->id;
  // A view the artwork does not have leaves the action without the view it
  // must name, and readers refuse such an action: it is left out, and told.
  auto missing = [&] {
    NoteSkipped(kObjectNotFound);
    return 0;
  };
  const uint8_t* v = FindDictKey("/V", dict.body, dict.end);
  if (v == nullptr) return missing();
  v = SkipSpacesAndComments(v, dict.end);
  bool chosen = false;
  // Null when the target is an annotation of another type. A view dictionary, a string or an index
  // then ends in missing(), as none of them can be looked up.
  C3DStream* artwork = annot->type == kAnnot3D ? static_cast<C3DAnnot*>(annot)->stream : nullptr;
  const bool byReference = ParseReference(v, dict.end, nullptr, &n, &g);
  const ObjectCacheEntry* listed = byReference ? CacheEntry(n) : nullptr;
  // A view that is imported already is taken straight from the cache, without asking whether the
  // target's artwork lists it.
  if (listed != nullptr && listed->kind == kCache3DView) {
    action->view = &static_cast<View3D*>(listed->object)->id;
    chosen = true;
  } else if (byReference || (v < dict.end && (*v == '(' || *v == '<'))) {
    // A view dictionary in place, or one the artwork does not list, joins
    // the artwork's views; a string names a view by its /IN, and is kept as
    // it is when none has that name.
    if (artwork == nullptr) return missing();
    ViewSelector selector;
    // No artwork text is passed, so a number reached through a reference is looked up only in the
    // list built from /VA. A fatal error is returned; any other leaves chosen false and the action
    // out.
    const EngineResult r = Import3DViewRef(selector, *artwork, ObjectText{}, dict, v, dict.end);
    if (IsFatal(r)) return r;
    if (r == 0 && selector.kind == 0 && selector.view != nullptr) {
      action->view = &selector.view->id;
      chosen = true;
    } else if (r == 0 && selector.kind == 1 && selector.name) {
      // Unlisted views are not searched: a string matches the /IN only of views that /VA lists,
      // own ones before shared ones.
      if (View3D* view = FindView(*artwork, false, [&](const View3D& listed) {
            return listed.internalName && listed.internalName->Equals(*selector.name);
          }))
        action->view = &view->id;
      // A null view, as when no name matched, ends in missing() below.
      chosen = action->view != nullptr;
    }
  } else if (v < dict.end && *v == '/') {
    // Default, first, last, next or previous: one letter, nothing more.
    static const char* const kSteps[] = {"/D", "/F", "/L", "/N", "/P"};
    // The length is checked too: "/N" passes, a longer name such as "/Next" does not.
    if (FindKeywordInTable(kSteps, 5, v, dict.end) >= 0 && SkipNameChars(v, dict.end) == v + 2) {
      action->param = v[1];
      chosen = true;
    }
  } else {
    int32_t index;
    const uint8_t* behind;
    if (ParseInt(v, dict.end, &index, &behind)) {
      // The index counts the views of the artwork's own /VA, as the
      // annotation's /3DV does.
      C3DStream* stream = annot->type == kAnnot3D ? static_cast<C3DAnnot*>(annot)->stream : nullptr;
      ObjectText object, annotDict, artwork;
      uint32_t number;
      // The artwork is found again from the annotation's own object, since Import3DViewAt reads
      // /VA from the text when no list was built for the stream.
      if (stream != nullptr && GetObject(targetNumber, &object) &&
          ResolveDictionary(object.body, object.end, object, &annotDict) &&
          Find3DArtwork(annotDict, &number, &artwork)) {
        artwork.end = SkipDictOrHexString(artwork.body, artwork.end);
        ViewSelector selector;
        const EngineResult r = Import3DViewAt(selector, *stream, artwork, index);
        if (IsFatal(r)) return r;
        if (r == 0 && selector.kind == 0 && selector.view != nullptr) action->view = &selector.view->id;
      }
      // An index out of range, or one of an entry that is no view, leaves the view null and the
      // action is left out.
      chosen = action->view != nullptr;
    }
  }
  if (!chosen) return missing();
  // Reached only with annotation and view both settled; an action that ended in missing() may have
  // targetAnnot set but does not get this mark here.
  action->id.word |= kObjInUse;
  return 0;
}

}  // namespace ZADADU
