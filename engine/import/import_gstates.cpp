// Extended graphics states of imported pages with the halftones, transfer
// functions and soft masks they name; transparency groups of pages and
// Form XObjects; metadata streams.
#include <cstdlib>
#include <memory>
#include <new>

#include "document/imported_objects.h"
#include "document/pdf.h"
#include "foundation/number_parse.h"
#include "foundation/token_scanner.h"
#include "import/dict_scan.h"
#include "import/import_nesting.h"
#include "import/pdf_import.h"
#include "output/color_space.h"
#include "output/ext_gstate.h"
#include "output/page.h"

namespace ZADADU {

namespace {

// Order must match StateKey entry for entry: the scan in ImportExtGState hands back an index into
// this table and switches on it. A new key goes into both at the same position.
const char* const kStateKeys[] = {"/AIS", "/BG",  "/BG2", "/BM", "/CA", "/ca",  "/D",   "/FL",  "/Font",
                                  "/HT",  "/LC",  "/LJ",  "/LW", "/ML", "/OP",  "/op",  "/OPM", "/RI",
                                  "/SA",  "/SM",  "/SMask", "/TK", "/TR", "/TR2", "/Type", "/UCR", "/UCR2"};
enum StateKey : int32_t {
  kAIS, kBG, kBG2, kBM, kCA, kca, kD, kFL, kFont, kHT, kLC, kLJ, kLW, kML, kOP, kop, kOPM, kRI, kSA, kSM,
  kSMask, kTK, kTR, kTR2, kType, kUCR, kUCR2
};

const char* const kBlendModes[] = {"/Color",      "/ColorBurn", "/ColorDodge", "/Compatible", "/Darken",
                                   "/Difference", "/Exclusion", "/HardLight",  "/Hue",        "/Lighten",
                                   "/Luminosity", "/Multiply",  "/Normal",     "/Overlay",    "/Saturation",
                                   "/Screen",     "/SoftLight"};
// Parallel to kBlendModes, index for index: /Multiply is entry 11 and gives code 12. /Compatible
// and /Normal both give 1, so the two names are the same mode from here on.
const int32_t kBlendCodes[] = {2, 3, 4, 1, 5, 6, 7, 8, 9, 10, 11, 12, 1, 13, 14, 15, 16};

// Tells whether two groups may share one object as far as their color spaces go. Two missing
// spaces match, a missing and a present one don't. Distinct objects match only when they come down
// to the same device space.
bool SameGroupSpace(CColorSpace* a, CColorSpace* b) {
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  auto device = [](CColorSpace* s) {
    if (s->type == kCsIndexed) s = static_cast<CIndexedColorSpace*>(s)->base;
    // An Indexed space is judged by its base. Anything that isn't a device space yields -1, which
    // fails the test below, so such spaces match only by being the same object.
    return s != nullptr && s->IsDeviceSpace() ? s->type : -1;
  };
  // The final type test keeps an Indexed space over a device space apart from that device space
  // used directly.
  return device(a) >= 0 && device(a) == device(b) && a->type == b->type;
}

}  // namespace

// Accepts one name or an array of names, direct or by reference, and adds the codes to the state
// in file order. A value that is neither adds nothing and still succeeds.
EngineResult CPDFImport::ImportBlendModes(CExtGState* state, const uint8_t* p, const uint8_t* end) {
  if (!Follow(&p, &end, nullptr)) return kObjectNotFound;
  p = SkipSpacesAndComments(p, end);
  const uint8_t* stop = end;
  if (p < end && *p == '[') {
    stop = SkipArray(p, end);
    ++p;
  }
  for (;;) {
    p = SkipSpacesAndComments(p, stop);
    if (p >= stop || *p != '/') break;
    // A name missing from the table falls out of this loop without adding a code; the scan then
    // moves on to the next name, so unknown modes in an array don't spoil the known ones.
    for (size_t i = 0; i < std::size(kBlendModes); ++i)
      if (IsKeywordAt(kBlendModes[i], p, stop)) {
        if (state->AddBlendMode(kBlendCodes[i]) < 0) return kOutOfMemory;
        break;
      }
    p = SkipNameChars(p, stop);
    if (stop == end) break;  // a single name
  }
  return 0;
}

// Returns 1 when the state had been imported before, 0 when it was read now, and a negative code
// on failure. The new state joins the document's list before it is filled and stays there on
// failure, but *out is set only on success.
EngineResult CPDFImport::ImportExtGState(CExtGState** out, const ObjectText& holder, const char* name,
                                         uint32_t nameLength, const uint8_t* p, const uint8_t* end) {
  *out = nullptr;
  ObjectText dict, in = holder;
  const uint8_t* v = p;
  const uint8_t* e = end;
  ObjectCacheEntry* cache = nullptr;
  if (!Deref(&v, &e, &in, &cache)) return kObjectNotFound;
  // The busy mark isn't consulted here. A reference back to this state, met while its own entries
  // are being read, gets the state as filled so far instead of starting a second import.
  if (cache != nullptr && cache->kind == kCacheExtGState) {
    *out = static_cast<CExtGState*>(cache->object);
    return 1;
  }
  if (!ResolveDictionary(v, e, in, &dict)) return kReadError;
  CExtGState* state = document->extGStates.Push(new (std::nothrow) CExtGState);
  if (state == nullptr) return kOutOfMemory;
  state->index = document->extGStates.GetCount() - 1;
  if (SetImportedName(*state, name, nameLength) < 0) return kOutOfMemory;
  // Entered before any key is read, so that whatever the values lead to can find this state. The
  // guard covers the early error returns below; success goes through Keep.
  if (cache != nullptr) *cache = ObjectCacheEntry{kCacheExtGState, state, false};
  CacheGuard guard(cache);
  // The soft mask is remembered here and imported after the scan. Anything in its group that leads
  // back to this state through the cache then sees all the other parameters filled in, wherever
  // /SMask stands in the dictionary.
  const uint8_t* softMask = nullptr;
  EngineResult error = 0;
  // An unreadable number leaves the field at its initial value rather than failing the import. The
  // integer reader below does the same.
  auto number = [&](const uint8_t* q, float* value) {
    double d;
    if (ReadNumber(q, dict.end, &d)) *value = static_cast<float>(d);
  };
  auto integer = [&](const uint8_t* q, int32_t* value) {
    int32_t i;
    if (ReadIntValue(q, dict.end, &i)) *value = i;
  };
  // Unlike the number readers this one overwrites the field in any case: whatever ReadBoolean
  // doesn't take as true becomes 0.
  auto boolean = [&](const uint8_t* q, int32_t* value) { *value = ReadBoolean(q, dict.end) ? 1 : 0; };
  // The callback returns the position where the scan goes on, so each call has to step past its
  // own value.
  ForEachKey(dict.body, dict.end, kStateKeys, static_cast<int32_t>(std::size(kStateKeys)),
             [&](int32_t key, const uint8_t* q) -> const uint8_t* {
    // An error set by one key is noticed when the next key arrives. Without this test a later
    // successful import would overwrite the code with 0.
    if (error < 0) return nullptr;
    q = SkipSpacesAndComments(q, dict.end);
    switch (key) {
      case kAIS: boolean(q, &state->alphaIsShape); break;
      case kBG: error = ImportTransferFunction(state->blackGeneration, dict, q, dict.end); break;
      case kBG2: error = ImportTransferFunction(state->blackGeneration2, dict, q, dict.end); break;
      case kBM: error = ImportBlendModes(state, q, dict.end); break;
      case kCA: number(q, &state->strokeAlpha); break;
      case kca: number(q, &state->fillAlpha); break;
      // The value is an array holding the dash array and the phase. For [[3 2] 1.5], d steps past
      // the outer bracket, ReadFloatArray takes 3 and 2, SkipValueToken passes the inner array,
      // and the phase is cut to 1. A missing phase leaves the field as it was.
      case kD: {
        // Separate cursors, because Follow may move them into another object while q has to stay
        // in this dictionary for the final skip.
        const uint8_t* d = q;
        const uint8_t* de = dict.end;
        if (!Follow(&d, &de, nullptr) || (d = SkipSpacesAndComments(d, de)) >= de || *d != '[') {
          error = kObjectNotFound;
          break;
        }
        const uint8_t* stop = SkipArray(d, de);
        d = SkipSpacesAndComments(d + 1, stop);
        if (!ReadFloatArray(d, stop, state->dash)) {
          error = kObjectNotFound;
          break;
        }
        d = SkipSpacesAndComments(SkipValueToken(d, stop), stop);
        double phase;
        if (ParseDouble(d, stop, &phase, &d)) state->dashPhase = static_cast<int32_t>(phase);
        break;
      }
      case kFL: number(q, &state->flatness); break;
      case kHT: error = ImportHalftoneRef(state->halftone, dict, q, dict.end); break;
      case kLC: integer(q, &state->lineCap); break;
      case kLJ: integer(q, &state->lineJoin); break;
      case kLW: number(q, &state->lineWidth); break;
      case kML: number(q, &state->miterLimit); break;
      case kOP: boolean(q, &state->strokeOverprint); break;
      case kop: boolean(q, &state->fillOverprint); break;
      case kOPM: integer(q, &state->overprintMode); break;
      case kRI: state->renderingIntent = ReadRenderingIntent(q, dict.end); break;
      case kSA: boolean(q, &state->strokeAdjustment); break;
      case kSM: number(q, &state->smoothness); break;
      case kSMask: softMask = q; break;
      case kTK: boolean(q, &state->textKnockout); break;
      case kTR: error = ImportTransferFunctions(state->transfer, dict, q, dict.end); break;
      case kTR2: error = ImportTransferFunctions(state->transfer2, dict, q, dict.end); break;
      case kUCR: error = ImportTransferFunction(state->underColorRemoval, dict, q, dict.end); break;
      case kUCR2: error = ImportTransferFunction(state->underColorRemoval2, dict, q, dict.end); break;
      case kFont: error = ReadGStateFont(state, dict, q, dict.end); break;
      default:
        // /Type says nothing.
        break;
    }
    // q still points at the value as written in this dictionary, even where an importer followed a
    // reference elsewhere.
    return SkipValueToken(q, dict.end);
  });
  if (error < 0) return error;
  if (softMask != nullptr) {
    if (const EngineResult r = ImportSoftMaskRef(state->softMask, dict, softMask, dict.end); r < 0) return r;
  }
  *out = state;
  return guard.Keep(0);
}

// Replaces ref with a fresh holder and fills it if the value, direct or by reference, is a name. A
// return of 0 with *named untouched means the caller has to supply the object, so callers must set
// the flag to false beforehand.
EngineResult CPDFImport::StartNameHolder(std::unique_ptr<NameHolder>& ref, const uint8_t* p, const uint8_t* end,
                                        bool* named) {
  ref.reset(new (std::nothrow) NameHolder);
  if (!ref) return kOutOfMemory;
  const uint8_t* v = SkipSpacesAndComments(p, end);
  const uint8_t* e = end;
  if (!Follow(&v, &e, nullptr)) return kObjectNotFound;
  v = SkipSpacesAndComments(v, e);
  if (v >= e || *v != '/') return 0;
  if (ref->name.Parse(v, e, nullptr) < 0) return kOutOfMemory;
  ref->name.lengthAndFlags |= PDFName::kFromFile;
  *named = true;
  return 0;
}

EngineResult CPDFImport::ImportHalftoneRef(std::unique_ptr<NameHolder>& ref, const ObjectText& holder,
                                           const uint8_t* p, const uint8_t* end) {
  bool named = false;
  if (const EngineResult r = StartNameHolder(ref, p, end, &named); r < 0 || named) return r;
  CHalftone* halftone = nullptr;
  // Gets the original p, not the place StartNameHolder followed it to: Deref needs to see the
  // reference itself to find the cache entry of the object.
  const EngineResult r = ImportHalftone(&halftone, holder, p, end);
  // Without a halftone the holder would have neither name nor object, so it is dropped and the
  // state is left without one.
  if (halftone == nullptr) {
    ref.reset();
    return r < 0 ? r : 0;
  }
  ref->object = halftone;
  return r;
}

// *out works both ways. Null asks for a halftone kept in the document's list and shared through
// the cache; a non-null pointer is an object of the caller's to be filled, which is how type 5
// reads its components.
EngineResult CPDFImport::ImportHalftone(CHalftone** out, const ObjectText& holder, const uint8_t* p,
                                        const uint8_t* end) {
  ObjectText dict, in = holder;
  const uint8_t* v = p;
  const uint8_t* e = end;
  ObjectCacheEntry* cache = nullptr;
  if (!Deref(&v, &e, &in, &cache)) return kObjectNotFound;
  if (cache != nullptr && cache->kind == kCacheHalftone) {
    // A type 5 halftone whose entries lead back to itself.
    if (cache->busy) return kReadError;
    // A caller that brought its own object can't be given the shared one, so the dictionary is
    // read again into that object.
    if (*out == nullptr) {
      *out = static_cast<CHalftone*>(cache->object);
      return 0;
    }
  }
  // Bounds the recursion through type 5 components. Direct dictionaries have no cache entry, and
  // an object being read as a component is marked -1 instead of busy, so loops among those end
  // here.
  NestingGuard nest(nesting);
  if (nest.TooDeep()) return kReadError;
  if (!ResolveDictionary(v, e, in, &dict)) return kReadError;
  const uint8_t* q = FindDictKey("/HalftoneType", dict.body, dict.end);
  int32_t type = 0;
  if (q == nullptr || !ReadIntValue(q, dict.end, &type)) return kReadError;
  CHalftone* halftone = *out;
  if (halftone == nullptr) {
    halftone = document->Imported() != nullptr ? document->Imported()->halftones.AddNew() : nullptr;
    if (halftone == nullptr) return kOutOfMemory;
  }
  *out = halftone;
  // Only an unused entry is claimed. The -1 set by the type 5 case keeps out a component, which
  // its parent owns and which must not be handed to others.
  if (cache != nullptr && cache->kind == 0) *cache = ObjectCacheEntry{kCacheHalftone, halftone, false};
  // When the entry stands for a different halftone, or for none, the guard gets null, so a failure
  // while reading a component can't disturb an entry that isn't its own.
  CacheGuard guard(cache != nullptr && cache->object == halftone ? cache : nullptr);
  halftone->type = type;
  auto integer = [&](const char* key, int32_t* value) {
    const uint8_t* k = FindDictKey(key, dict.body, dict.end);
    return k != nullptr && ReadIntValue(k, dict.end, value);
  };
  if ((q = FindDictKey("/HalftoneName", dict.body, dict.end)) != nullptr) {
    uint32_t length = 0;
    // The text comes from malloc, while the name field releases with delete[], hence the copy and
    // the free on both paths.
    uint8_t* text = ReadString(SkipSpacesAndComments(q, dict.end), dict.end, dict, &length, nullptr);
    if (text != nullptr) {
      halftone->name.reset(new (std::nothrow) uint8_t[length]);
      if (!halftone->name) {
        std::free(text);
        return kOutOfMemory;
      }
      std::memcpy(halftone->name.get(), text, length);
      halftone->nameLength = length;
      std::free(text);
    }
  }
  // For type 5 the key isn't read at this level; each component brings its own through the
  // recursive call.
  if (type != 5 && (q = FindDictKey("/TransferFunction", dict.body, dict.end)) != nullptr) {
    if (const EngineResult r = ImportTransferFunction(halftone->transfer, dict, q, dict.end); r < 0) return r;
  }
  switch (type) {
    case 1: {
      double angle, frequency;
      const uint8_t* a = FindDictKey("/Angle", dict.body, dict.end);
      const uint8_t* f = FindDictKey("/Frequency", dict.body, dict.end);
      const uint8_t* s = FindDictKey("/SpotFunction", dict.body, dict.end);
      // Angle, frequency and spot function are all required; a missing one fails the halftone.
      // /AccurateScreens may be absent and then keeps its initial value.
      if (a == nullptr || f == nullptr || s == nullptr || !ReadNumber(a, dict.end, &angle) ||
          !ReadNumber(f, dict.end, &frequency))
        return kReadError;
      halftone->angle.reset(new (std::nothrow) float(static_cast<float>(angle)));
      halftone->frequency.reset(new (std::nothrow) float(static_cast<float>(frequency)));
      if (!halftone->angle || !halftone->frequency) return kOutOfMemory;
      if ((q = FindDictKey("/AccurateScreens", dict.body, dict.end)) != nullptr)
        halftone->accurateScreens = ReadBoolean(q, dict.end) ? 1 : 0;
      if (const EngineResult r = ImportTransferFunction(halftone->spotFunction, dict, s, dict.end); r < 0) return r;
      break;
    }
    case 5: {
      // Colorant names are arbitrary, so all keys are walked instead of looked up. With
      // /HalftoneType 5 /Cyan 12 0 R /Default 13 0 R, the first is skipped, /Cyan becomes a named
      // component and /Default goes to defaultHalftone. Each pass must move k beyond the value, or
      // the value's contents would be taken for keys.
      const uint8_t* k = dict.body;
      int32_t depth = 0;
      while (NextKey(&k, dict.end, &depth)) {
        const uint8_t* nameEnd = SkipNameChars(k, dict.end);
        const uint8_t* value = SkipSpacesAndComments(nameEnd, dict.end);
        if (IsKeywordAt("/HalftoneType", k, dict.end) || IsKeywordAt("/Type", k, dict.end) ||
            IsKeywordAt("/HalftoneName", k, dict.end)) {
          k = SkipValueToken(value, dict.end);
          continue;
        }
        // Component halftones belong to this one; they are read each time.
        std::unique_ptr<CHalftone> component(new (std::nothrow) CHalftone);
        if (!component) return kOutOfMemory;
        // Being non-null, this makes ImportHalftone fill the component instead of adding one to
        // the document's list.
        CHalftone* filled = component.get();
        ObjectCacheEntry* shared = nullptr;
        uint32_t cn, cg;
        if (ParseReference(value, dict.end, nullptr, &cn, &cg)) shared = CacheEntry(cn);
        if (shared != nullptr && shared->kind == kCacheHalftone && shared->busy) return kReadError;
        const int32_t savedKind = shared != nullptr ? shared->kind : 0;
        if (shared != nullptr && savedKind == 0) shared->kind = -1;  // read as a component, not cached
        const EngineResult r = ImportHalftone(&filled, dict, value, dict.end);
        // Has to run before the error return below. With the entry empty again, a later direct use
        // of the same object imports it as a shared halftone; left at -1 it would never be cached.
        if (shared != nullptr && savedKind == 0) *shared = ObjectCacheEntry{};
        if (r < 0) return r;
        if (IsKeywordAt("/Default", k, dict.end)) {
          halftone->defaultHalftone = std::move(component);
        } else {
          HalftoneComponent* entry = halftone->components.AddNew();
          if (entry == nullptr || entry->colorant.Parse(k, nameEnd, nullptr) < 0) return kOutOfMemory;
          entry->colorant.lengthAndFlags |= PDFName::kFromFile;
          entry->halftone = std::move(component);
        }
        k = SkipValueToken(value, dict.end);
      }
      // /Default is required, and as keys come in any order this can be tested only after the
      // walk.
      if (!halftone->defaultHalftone) return kReadError;
      break;
    }
    case 6:
    case 10:
    case 16: {
      // Type 10 stores its two square sizes in the same fields: /Xsquare 4 and /Ysquare 3 give
      // width 4 and height 3.
      const bool square = type == 10;
      if (!integer(square ? "/Xsquare" : "/Width", &halftone->width) ||
          !integer(square ? "/Ysquare" : "/Height", &halftone->height))
        return kReadError;
      if (type == 16 && (!integer("/Width2", &halftone->width2) || !integer("/Height2", &halftone->height2)))
        return kReadError;
      if (in.body != dict.body) return kReadError;  // a direct dictionary has no stream
      halftone->thresholds.reset(new (std::nothrow) CStream(4096));
      if (!halftone->thresholds) return kOutOfMemory;
      if (const EngineResult r = ReadStreamObject(in, *halftone->thresholds); r < 0) return r;
      break;
    }
    default:
      return kReadError;
  }
  return guard.Keep(0);
}

// Leaves ref with a name, an imported mask, or the name /None when there is no usable group. Real
// import errors are passed on, not turned into /None.
EngineResult CPDFImport::ImportSoftMaskRef(std::unique_ptr<NameHolder>& ref, const ObjectText& holder,
                                           const uint8_t* p, const uint8_t* end) {
  bool named = false;
  if (const EngineResult r = StartNameHolder(ref, p, end, &named); r < 0 || named) return r;
  CSoftMask* mask = nullptr;
  const EngineResult r = ImportSoftMask(&mask, holder, p, end);
  if (r < 0) return r;
  // The mask is null when its cache entry was busy, that is, when the mask's group led back to the
  // mask itself. The inner use becomes /None, which breaks the loop.
  if (mask == nullptr ||
      (mask->groupTemplate == nullptr && mask->groupObject == nullptr && mask->groupImage == nullptr)) {
    // A mask whose group cannot be drawn masks nothing.
    ref->name.Set("/None", 5, false);
    return 0;
  }
  ref->object = mask;
  return 0;
}

EngineResult CPDFImport::ImportSoftMask(CSoftMask** out, const ObjectText& holder, const uint8_t* p,
                                        const uint8_t* end) {
  *out = nullptr;
  ObjectText dict, in = holder;
  const uint8_t* v = p;
  const uint8_t* e = end;
  ObjectCacheEntry* cache = nullptr;
  if (!Deref(&v, &e, &in, &cache)) return kObjectNotFound;
  if (cache != nullptr && cache->kind == kCacheSoftMask) {
    // Success with *out still null; ImportSoftMaskRef relies on this to tell a loop from an error.
    if (cache->busy) return 0;
    *out = static_cast<CSoftMask*>(cache->object);
    return 0;
  }
  NestingGuard nest(nesting);
  if (nest.TooDeep()) return kReadError;
  if (!ResolveDictionary(v, e, in, &dict)) return kReadError;
  uint32_t n, g;
  const uint8_t* s = FindDictKey("/S", dict.body, dict.end);
  if (s == nullptr) return kReadError;
  ImportedObjects* imported = document->Imported();
  CSoftMask* mask = imported != nullptr ? imported->softMasks.AddNew() : nullptr;
  if (mask == nullptr) return kOutOfMemory;
  // Any /S other than /Alpha counts as luminosity; only a missing key is an error.
  mask->luminosity = IsKeywordAt("/Alpha", SkipSpacesAndComments(s, dict.end), dict.end) ? 0 : 1;
  const uint8_t* q;
  if ((q = FindDictKey("/BC", dict.body, dict.end)) != nullptr) ReadFloatArray(q, dict.end, mask->backdrop);
  if ((q = FindDictKey("/TR", dict.body, dict.end)) != nullptr) {
    if (const EngineResult r = ImportTransferFunction(mask->transfer, dict, q, dict.end); r < 0) return r;
  }
  const uint8_t* group = FindDictKey("/G", dict.body, dict.end);
  // The group has to be an indirect reference, since the importers below work from an object
  // number.
  if (group == nullptr || !ParseReference(SkipSpacesAndComments(group, dict.end), dict.end, nullptr, &n, &g))
    return kReadError;
  // Has to be in place before the group is imported, because the form may use a graphics state
  // naming this same mask. That inner import must find the entry rather than start over.
  if (cache != nullptr) *cache = ObjectCacheEntry{kCacheSoftMask, mask, false};
  CacheGuard guard(cache);
  *out = mask;
  ObjectText object;
  // A group object that is missing or isn't a dictionary still succeeds, with the group pointers
  // empty. A dictionary without /Subtype, or with one other than /Image and /Form, is an error
  // instead.
  if (!GetObject(n, &object) || object.body >= object.end || *object.body != '<') return guard.Keep(0);
  const uint8_t* dictEnd = SkipDictOrHexString(object.body, object.end);
  const uint8_t* subtype = FindDictKey("/Subtype", object.body, dictEnd);
  if (subtype == nullptr) return kReadError;
  if (IsKeywordAt("/Image", SkipSpacesAndComments(subtype, dictEnd), dictEnd)) {
    const EngineResult r = ImportImage(&mask->groupImage, object.number, nullptr, 0);
    return guard.Keep(r < 0 ? r : 0);
  }
  if (!IsKeywordAt("/Form", SkipSpacesAndComments(subtype, dictEnd), dictEnd)) return kBadObject;
  const EngineResult r = ImportFormXObject(&mask->groupTemplate, object.number, nullptr, 0);
  // Positive results of the form import are flattened to 0, so callers see just success or an
  // error.
  return guard.Keep(r < 0 ? r : 0);
}

// Reads the group into a new list entry, then swaps it for an earlier equal one if there is one.
// Two pages with separate dictionaries, both /DeviceRGB without /I and /K, end up sharing one
// object.
EngineResult CPDFImport::ImportGroup(CTransparencyGroup** out, const ObjectText& holder, const uint8_t* p,
                                     const uint8_t* end) {
  *out = nullptr;
  ObjectText dict, in = holder;
  const uint8_t* v = p;
  const uint8_t* e = end;
  ObjectCacheEntry* cache = nullptr;
  if (!Deref(&v, &e, &in, &cache)) return kObjectNotFound;
  if (cache != nullptr && cache->kind == kCacheGroup) {
    *out = static_cast<CTransparencyGroup*>(cache->object);
    return 0;
  }
  if (!ResolveDictionary(v, e, in, &dict)) return kReadError;
  const uint8_t* s = FindDictKey("/S", dict.body, dict.end);
  if (s == nullptr || !IsKeywordAt("/Transparency", SkipSpacesAndComments(s, dict.end), dict.end)) return kReadError;
  ImportedObjects* imported = document->Imported();
  if (imported == nullptr) return kOutOfMemory;
  CTransparencyGroup* group = imported->groups.AddNew();
  if (group == nullptr) return kOutOfMemory;
  const uint8_t* q;
  if ((q = FindDictKey("/CS", dict.body, dict.end)) != nullptr) {
    if (const EngineResult r = ImportColorSpace(&group->colorSpace, dict, nullptr, 0, q, dict.end); r < 0) return r;
  }
  if ((q = FindDictKey("/I", dict.body, dict.end)) != nullptr) group->isolated = ReadBoolean(q, dict.end) ? 1 : 0;
  if ((q = FindDictKey("/K", dict.body, dict.end)) != nullptr) group->knockout = ReadBoolean(q, dict.end) ? 1 : 0;
  // Equal groups are one object.
  for (CTransparencyGroup* earlier : imported->groups) {
    // The new group is the last in the list, so reaching it means no earlier one matched.
    if (earlier == group) break;
    if (earlier->isolated == group->isolated && earlier->knockout == group->knockout &&
        SameGroupSpace(earlier->colorSpace, group->colorSpace)) {
      // Removes the last entry, which is the new group; this relies on no group having been added
      // since AddNew. The loop must end right after, as the list has changed under it.
      imported->groups.PopDelete();
      group = earlier;
      break;
    }
  }
  // Cached only after the comparison, so the entry points at the surviving group and not at one
  // just deleted. Nothing can fail past this point, so no guard is needed.
  if (cache != nullptr) *cache = ObjectCacheEntry{kCacheGroup, group, false};
  *out = group;
  return 0;
}

// Metadata is optional: a value that isn't a reference, or a stream that can't be read, gives 0
// with *out null. Only fatal errors and lack of memory reach the caller.
EngineResult CPDFImport::ImportMetadata(ObjectId** out, const uint8_t* p, const uint8_t* end) {
  *out = nullptr;
  // With this flag set nothing is read; the bit in the importer's state records that metadata was
  // passed over.
  if ((importFlags & 0x10000000) != 0) {
    state |= 0x10000;
    return 0;
  }
  uint32_t n, g;
  if (!ParseReference(SkipSpacesAndComments(p, end), end, nullptr, &n, &g)) return 0;
  ObjectCacheEntry* cache = CacheEntry(n);
  if (cache != nullptr && cache->kind == kCacheMetadata) {
    *out = static_cast<ObjectId*>(cache->object);
    return 0;
  }
  FilterBuffer data;
  const EngineResult r = ReadStreamDict(n, data, true);
  // The buffer may be allocated even when reading failed, so it is freed here before the result is
  // judged.
  if (r <= 0 || data.data == nullptr) {
    std::free(data.data);
    return IsFatal(r) ? r : 0;
  }
  ImportedObjects* imported = document->Imported();
  XmpMetadata* metadata = imported != nullptr ? imported->metadata.AddNew() : nullptr;
  if (metadata == nullptr) {
    std::free(data.data);
    return kOutOfMemory;
  }
  // The metadata takes over the buffer, which is why this path, unlike the two above, doesn't free
  // it.
  metadata->data.AdoptBuffer(&data.data, static_cast<uint32_t>(data.length));
  // The entry holds the address of the id, not of the metadata object, and the cast in the cache
  // lookup above depends on that.
  if (cache != nullptr) *cache = ObjectCacheEntry{kCacheMetadata, &metadata->id, false};
  *out = &metadata->id;
  return 0;
}

}  // namespace ZADADU
