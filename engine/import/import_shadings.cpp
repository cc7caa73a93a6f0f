// PDF functions, shadings and patterns of imported pages. A pattern is
// built like a template: its content is copied and its own resources are
// imported into it.
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "document/pdf.h"
#include "foundation/number_parse.h"
#include "foundation/token_scanner.h"
#include "import/dict_scan.h"
#include "import/import_nesting.h"
#include "import/pdf_import.h"
#include "output/color_space.h"
#include "output/ext_gstate.h"
#include "output/page.h"
#include "output/pdf_function.h"
#include "output/shading.h"

namespace ZADADU {

namespace {

// Turns the functions, transfer functions, shadings and patterns of an import file into objects of
// the output document. Functions, shadings and patterns are followed to their dictionary, looked
// up in the object cache, put into a list of the document and then filled key by key; the caller
// gets a plain pointer. Patterns call the shading importer, shadings and transfer functions call
// the function importer, and that one calls itself for stitching functions. Functions and patterns
// enter the cache before their parts are read, so that one reaching itself is noticed, while a
// shading enters it only when complete.
CPDFFunction* NewFunction(int32_t type) {
  switch (type) {
    case 0: return new (std::nothrow) CSampledFunction;
    case 2: return new (std::nothrow) CExponentialFunction;
    case 3: return new (std::nothrow) CStitchingFunction;
    // Type 4 lands here. ImportFunction has already refused every type but 0, 2, 3 and 4, so no
    // other number gets this far.
    default: return new (std::nothrow) CPostScriptFunction;
  }
}

}  // namespace

// Checks the type and the domain first, since they are common to the four kinds, then reads the
// keys of the one kind. *out stays null unless the function was read to its end or came from the
// cache.
EngineResult CPDFImport::ImportFunction(CPDFFunction** out, const ObjectText& holder, const uint8_t* p,
                                        const uint8_t* end) {
  *out = nullptr;
  // The busy flag below only catches a function that reaches itself. A long chain of different
  // stitching functions is stopped by this depth limit instead.
  NestingGuard nest(nesting);
  if (nest.TooDeep()) return kBadFunction;
  ObjectText in = holder;
  const uint8_t* v = p;
  const uint8_t* e = end;
  ObjectCacheEntry* cache = nullptr;
  if (!Deref(&v, &e, &in, &cache)) return kObjectNotFound;
  // Deref moves v to another object only if the value was a reference. Types 0 and 4 need to know,
  // because their samples or program are stream data, and a stream is always an indirect object.
  const bool isReference = v != SkipSpacesAndComments(p, end);
  if (cache != nullptr && cache->kind == kCacheFunction) {
    // A stitching function that reaches itself.
    if (cache->busy) return kBadFunction;
    *out = static_cast<CPDFFunction*>(cache->object);
    return 0;
  }
  if (v >= e || *v != '<') return kBadFunction;
  const uint8_t* dictEnd = SkipDictOrHexString(v, e);
  const uint8_t* q = FindDictKey("/FunctionType", v, dictEnd);
  int32_t type = -1;
  if (q == nullptr || !ReadIntValue(q, dictEnd, &type) || (type != 0 && type != 2 && type != 3 && type != 4))
    return kBadFunction;
  const uint8_t* domain = FindDictKey("/Domain", v, dictEnd);
  if (domain == nullptr) return kBadFunction;
  // The document's list holds the function from here on, which is why the error returns below
  // don't delete it.
  CPDFFunction* function = document->colors.functions.Push(NewFunction(type));
  if (function == nullptr) return kOutOfMemory;
  // A domain is a lower and an upper limit for each input, so fewer than two numbers can't
  // describe even one input.
  if (!ReadFloatArray(domain, dictEnd, function->domain) || function->domain.GetCount() < 2) return kBadFunction;
  // Entered before the sub-functions are read: a stitching function that names itself then finds
  // this entry and not a second copy to build.
  if (cache != nullptr) *cache = ObjectCacheEntry{kCacheFunction, function, false};
  // Covers the time in which the entry exists but the function is unfinished. Only the successful
  // return at the end calls Keep.
  CacheGuard guard(cache);
  auto fail = [](EngineResult r) { return r; };
  auto required = [&](const char* key) { return FindDictKey(key, v, dictEnd); };
  switch (type) {
    case 0: {
      auto* sampled = static_cast<CSampledFunction*>(function);
      const uint8_t* range = required("/Range");
      const uint8_t* sizes = required("/Size");
      const uint8_t* bits = required("/BitsPerSample");
      if (!isReference || range == nullptr || sizes == nullptr || bits == nullptr) return fail(kBadFunction);
      if (!ReadFloatArray(range, dictEnd, sampled->range)) return fail(kBadFunction);
      CValueArray<float> sizeValues{4};
      // One size belongs to each pair of the domain. A domain of 0 1 0 1 has four numbers and
      // needs two sizes; an odd count in the domain can never match.
      if (!ReadFloatArray(sizes, dictEnd, sizeValues) || sizeValues.GetCount() * 2 != sampled->domain.GetCount())
        return fail(kBadFunction);
      for (int32_t i = 0; i < sizeValues.GetCount(); ++i) {
        const float s = sizeValues[i];
        // Written as a negated range so that a NaN is refused too, and the cast below only sees
        // values an int32_t can hold. A size of 2.7 is stored as 2.
        if (!(s >= 1 && s < 2147483648.0f)) return fail(kBadFunction);  // INT32_MAX rounds up as a float
        if (sampled->sizes.Push(static_cast<int32_t>(s)) < 0) return fail(kOutOfMemory);
      }
      // One input for each size.
      sampled->inputCount = sizeValues.GetCount();
      int32_t bps = 0;
      if (!ReadIntValue(bits, dictEnd, &bps) || bps < 1 || bps > 32) return fail(kBadFunction);
      sampled->bitsPerSample = bps;
      int32_t order = 1;
      // Only the value 3 changes the order. A missing, unreadable or different value leaves what
      // the object was created with.
      if ((q = FindDictKey("/Order", v, dictEnd)) != nullptr && ReadIntValue(q, dictEnd, &order) && order == 3)
        sampled->order = 3;
      // A given /Encode must have a pair for each input, as many numbers as the domain. /Decode
      // below needs a pair for each output, as many as the range. If a key is missing, its array
      // is left as it was created.
      if ((q = FindDictKey("/Encode", v, dictEnd)) != nullptr &&
          (!ReadFloatArray(q, dictEnd, sampled->encode) || sampled->encode.GetCount() != sampled->domain.GetCount()))
        return fail(kBadFunction);
      if ((q = FindDictKey("/Decode", v, dictEnd)) != nullptr &&
          (!ReadFloatArray(q, dictEnd, sampled->decode) || sampled->decode.GetCount() != sampled->range.GetCount()))
        return fail(kBadFunction);
      // Fewer samples than the sizes ask for are kept: missing ones read as 0.
      if (const EngineResult r = ReadStreamObject(in, sampled->samples); r < 0) return fail(r);
      break;
    }
    case 2: {
      auto* exponential = static_cast<CExponentialFunction*>(function);
      double exponent;
      if ((q = required("/N")) == nullptr || !ReadNumber(q, dictEnd, &exponent)) return fail(kBadFunction);
      exponential->n = static_cast<float>(exponent);
      // The results of these two reads aren't checked here; what counts is whether the arrays hold
      // something afterwards. An empty one gets its default below.
      if ((q = FindDictKey("/C0", v, dictEnd)) != nullptr) ReadFloatArray(q, dictEnd, exponential->c0);
      if ((q = FindDictKey("/C1", v, dictEnd)) != nullptr) ReadFloatArray(q, dictEnd, exponential->c1);
      // Ends left out are 0 and 1 of one output (a gray tint transform
      // often gives neither).
      if (exponential->c0.GetCount() == 0 && exponential->c0.Push(0.0f) < 0) return fail(kOutOfMemory);
      if (exponential->c1.GetCount() == 0 && exponential->c1.Push(1.0f) < 0) return fail(kOutOfMemory);
      if ((q = FindDictKey("/Range", v, dictEnd)) != nullptr) ReadFloatArray(q, dictEnd, function->range);
      break;
    }
    case 3: {
      auto* stitching = static_cast<CStitchingFunction*>(function);
      const uint8_t* bounds = required("/Bounds");
      const uint8_t* encode = required("/Encode");
      const uint8_t* functions = required("/Functions");
      if (bounds == nullptr || encode == nullptr || functions == nullptr) return fail(kBadFunction);
      if (!ReadFloatArray(bounds, dictEnd, stitching->bounds) || !ReadFloatArray(encode, dictEnd, stitching->encode))
        return fail(kBadFunction);
      if ((q = FindDictKey("/Range", v, dictEnd)) != nullptr) ReadFloatArray(q, dictEnd, function->range);
      // The array of functions may be an object of its own. Follow then moves list along with f
      // and fe, so that the sub-functions are read with the object they stand in as their holder.
      ObjectText list = in;
      const uint8_t* f = functions;
      const uint8_t* fe = dictEnd;
      if (!Follow(&f, &fe, &list)) return fail(kBadFunction);
      f = SkipSpacesAndComments(f, fe);
      if (f >= fe || *f != '[') return fail(kBadFunction);
      const uint8_t* stop = SkipArray(f, fe);
      for (++f;;) {
        f = SkipSpacesAndComments(f, stop);
        if (f >= stop || *f == ']') break;
        const uint8_t* next = SkipValueToken(f, stop);
        // A sub-function is a dictionary or a reference, which starts with its object number.
        // Other items, such as null, are passed over and not counted.
        if (*f == '<' || (*f >= '0' && *f <= '9')) {
          CPDFFunction* sub = nullptr;
          // The item is handed on unresolved, so that the inner call sees the reference and can
          // use its cache entry.
          if (const EngineResult r = ImportFunction(&sub, list, f, stop); r < 0) return fail(r);
          if (sub != nullptr && stitching->AddFunction(sub) < 0) return fail(kOutOfMemory);
        }
        // If SkipValueToken doesn't move, one byte is stepped over, so the loop gets to its end on
        // malformed text too.
        f = next > f ? next : f + 1;
      }
      // The bounds are the inner borders between neighbouring functions: bounds of 0.3 and 0.7 cut
      // the domain into three parts and need three functions. A wrong count would leave a part
      // without its function.
      if (stitching->Count() != stitching->bounds.GetCount() + 1) return fail(kBadFunction);
      break;
    }
    default: {
      auto* calculator = static_cast<CPostScriptFunction*>(function);
      const uint8_t* range = required("/Range");
      // /Range is required here because the number of outputs can't be told from the dictionary
      // otherwise; the program itself doesn't state it.
      if (range == nullptr || !ReadFloatArray(range, dictEnd, function->range)) return fail(kBadFunction);
      if (!isReference) return fail(kBadFunction);
      if (const EngineResult r = ReadStreamObject(in, calculator->program); r < 0) return fail(r);
      break;
    }
  }
  *out = function;
  return guard.Keep(0);
}

// Accepts a name or a function. An empty entry is created first; it is dropped again if the value
// is neither of the two or its reference leads nowhere.
EngineResult CPDFImport::ImportTransferFunction(std::unique_ptr<TransferEntry>& entry, const ObjectText& holder,
                                                const uint8_t* p, const uint8_t* end) {
  if (!entry) entry.reset(new (std::nothrow) TransferEntry);
  if (!entry) return kOutOfMemory;
  const uint8_t* v = SkipSpacesAndComments(p, end);
  const uint8_t* e = end;
  ObjectText in = holder;
  uint32_t n, g;
  // The reference is resolved only to see whether a name stands behind it. If not, v stays at the
  // reference, so that ImportFunction resolves it itself and finds the cache entry and the stream.
  if (ParseReference(v, e, nullptr, &n, &g)) {
    ObjectText object;
    if (!GetObject(n, &object)) {
      entry.reset();
      return kObjectNotFound;
    }
    if (object.body < object.end && *object.body == '/') {
      v = object.body;
      e = object.end;
    }
  }
  if (v < e && *v == '/') {
    if (entry->name.Parse(v, e, nullptr) < 0) return kOutOfMemory;
    entry->name.lengthAndFlags |= PDFName::kFromFile;
    return 0;
  }
  if (v < e && (*v == '<' || (*v >= '0' && *v <= '9'))) {
    CPDFFunction* function = nullptr;
    const EngineResult r = ImportFunction(&function, in, v, e);
    entry->object = function;
    return r;
  }
  entry.reset();
  return kObjectNotFound;
}

// Reads either one value for the whole list or an array of four, adding one entry for each value
// read.
EngineResult CPDFImport::ImportTransferFunctions(CObjList<TransferEntry>& list, const ObjectText& holder,
                                                 const uint8_t* p, const uint8_t* end) {
  const uint8_t* v = p;
  const uint8_t* e = end;
  ObjectText in = holder;
  if (!Follow(&v, &e, &in)) return kObjectNotFound;
  v = SkipSpacesAndComments(v, e);
  auto add = [&](const uint8_t* at, const uint8_t* stop) -> EngineResult {
    std::unique_ptr<TransferEntry> entry;
    if (const EngineResult r = ImportTransferFunction(entry, in, at, stop); r < 0) return r;
    // Released only after the list has taken the pointer; if Push fails, the unique_ptr still
    // deletes the entry.
    if (list.Push(entry.get()) == nullptr) return kOutOfMemory;
    entry.release();
    return 0;
  };
  // Hands on the value as first given and not the followed one. A sampled or calculator function
  // is refused by ImportFunction unless it arrives as a reference.
  if (v >= e || *v != '[') return add(p, end);
  const uint8_t* stop = SkipArray(v, e);
  const uint8_t* q = v + 1;
  // Exactly four items are read. An array that ends earlier fails, with the entries read so far
  // left in the list, and a fifth item is not looked at.
  for (int i = 0; i < 4; ++i) {
    q = SkipSpacesAndComments(q, stop);
    if (q >= stop || *q == ']') return kObjectNotFound;
    if (const EngineResult r = add(q, stop); r < 0) return r;
    q = SkipValueToken(q, stop);
  }
  return 0;
}

// Returns 0 for a shading read now and 1 for one taken from the cache, which keeps the name it
// already has. Callers must therefore test for a negative result and not for zero.
EngineResult CPDFImport::ImportShading(CShading** out, const ObjectText& holder, const char* name,
                                       uint32_t nameLength, const uint8_t* p, const uint8_t* end) {
  *out = nullptr;
  ObjectText in = holder;
  const uint8_t* v = p;
  const uint8_t* e = end;
  ObjectCacheEntry* cache = nullptr;
  if (!Deref(&v, &e, &in, &cache)) return kObjectNotFound;
  if (cache != nullptr && cache->kind == kCacheShading) {
    *out = static_cast<CShading*>(cache->object);
    return 1;
  }
  if (v >= e || *v != '<') return kReadError;
  const uint8_t* dictEnd = SkipDictOrHexString(v, e);
  const uint8_t* q = FindDictKey("/ShadingType", v, dictEnd);
  if (q == nullptr) return kReadError;
  CShading* shading = document->shadings.Push(new (std::nothrow) CShading);
  if (shading == nullptr || SetImportedName(*shading, name, nameLength) < 0) return kOutOfMemory;
  int32_t type = 0;
  if (!ReadIntValue(q, dictEnd, &type)) return kReadError;
  shading->shadingType = type;
  if ((q = FindDictKey("/ColorSpace", v, dictEnd)) == nullptr) return kReadError;
  if (const EngineResult r = ImportColorSpace(&shading->colorSpace, in, nullptr, 0, q, dictEnd); r < 0) return r;
  if ((q = FindDictKey("/Background", v, dictEnd)) != nullptr) ReadFloatArray(q, dictEnd, shading->background);
  // The box may be missing, but one with fewer than four numbers makes the shading fail.
  if ((q = FindDictKey("/BBox", v, dictEnd)) != nullptr) {
    double box[4];
    if (ReadNumbers(q, dictEnd, box, 4) < 4) return kReadError;
    shading->bbox.reset(new (std::nothrow) double[4]{box[0], box[1], box[2], box[3]});
    if (!shading->bbox) return kOutOfMemory;
  }
  if ((q = FindDictKey("/AntiAlias", v, dictEnd)) != nullptr) shading->antiAlias = ReadBoolean(q, dictEnd);
  // Fills either shading->function from a single function or shading->functions from an array. A
  // missing /Function is an error only if needed is set, while an empty array always is.
  auto function = [&](bool needed) -> EngineResult {
    const uint8_t* f = FindDictKey("/Function", v, dictEnd);
    if (f == nullptr) return needed ? kReadError : 0;
    const uint8_t* a = f;
    const uint8_t* fe = dictEnd;
    ObjectText list = in;
    if (!Follow(&a, &fe, &list)) return kObjectNotFound;
    // Uses f and in, the value before it was followed, so that a reference reaches ImportFunction
    // as a reference.
    if (a >= fe || *a != '[') return ImportFunction(&shading->function, in, f, dictEnd);
    f = a;
    // One function per colour component.
    const uint8_t* stop = SkipArray(f, fe);
    for (f = SkipSpacesAndComments(f + 1, stop); f < stop && *f != ']'; f = SkipSpacesAndComments(f, stop)) {
      CPDFFunction* part = nullptr;
      if (const EngineResult r = ImportFunction(&part, list, f, stop); r < 0) return r;
      if (part == nullptr) return kBadFunction;
      if (shading->functions.Push(part) < 0) return kOutOfMemory;
      f = SkipValueToken(f, stop);
    }
    return shading->functions.GetCount() > 0 ? 0 : kBadFunction;
  };
  auto integer = [&](const char* key, int32_t* value) {
    const uint8_t* k = FindDictKey(key, v, dictEnd);
    return k != nullptr && ReadIntValue(k, dictEnd, value);
  };
  if (type < 1 || type > 7) return kReadError;
  // Types 1 to 3 compute their colours from a function and can't do without it. The mesh types 4
  // to 7 can carry colours in their vertices, so for them it is optional.
  if (const EngineResult r = function(type <= 3); r < 0) return r;
  // Left alone for the mesh types, which keep their /Decode array in the same field.
  if ((q = FindDictKey("/Domain", v, dictEnd)) != nullptr && type <= 3) ReadFloatArray(q, dictEnd, shading->domain);
  if (type == 1) {
    double m[6];
    if ((q = FindDictKey("/Matrix", v, dictEnd)) != nullptr && ReadNumbers(q, dictEnd, m, 6) == 6) {
      shading->matrix.reset(new (std::nothrow) double[6]{m[0], m[1], m[2], m[3], m[4], m[5]});
      if (!shading->matrix) return kOutOfMemory;
    }
  } else if (type <= 3) {
    if ((q = FindDictKey("/Coords", v, dictEnd)) == nullptr || !ReadFloatArray(q, dictEnd, shading->coords))
      return kReadError;
    // Bit 1 stands for the first item and bit 2 for the second: [false true] gives 2, [true true]
    // gives 3. A missing item counts as false.
    if ((q = FindDictKey("/Extend", v, dictEnd)) != nullptr) {
      const uint8_t* x = q;
      const uint8_t* xe = dictEnd;
      if (Follow(&x, &xe, nullptr) && (x = SkipSpacesAndComments(x, xe)) < xe && *x == '[') {
        x = SkipSpacesAndComments(x + 1, xe);
        if (IsKeywordAt("true", x, xe)) shading->extend |= 1;
        x = SkipSpacesAndComments(SkipValueToken(x, xe), xe);
        if (IsKeywordAt("true", x, xe)) shading->extend |= 2;
      }
    }
  } else {
    if (!integer("/BitsPerCoordinate", &shading->bitsPerCoordinate) ||
        !integer("/BitsPerComponent", &shading->bitsPerComponent))
      return kReadError;
    // The field has two meanings: for type 5, whose vertices have no flags, it holds the vertices
    // per row.
    if (!integer(type == 5 ? "/VerticesPerRow" : "/BitsPerFlag", &shading->bitsPerFlag)) return kReadError;
    if ((q = FindDictKey("/Decode", v, dictEnd)) == nullptr || !ReadFloatArray(q, dictEnd, shading->domain))
      return kReadError;
    shading->meshData.reset(new (std::nothrow) CStream(4096));
    if (!shading->meshData) return kOutOfMemory;
    if (const EngineResult r = ReadStreamObject(in, *shading->meshData); r < 0) return r;
  }
  // Entered last, so an error return above leaves no unfinished shading for a later lookup to
  // find.
  if (cache != nullptr) *cache = ObjectCacheEntry{kCacheShading, shading, false};
  *out = shading;
  return 0;
}

// Returns 1 for a cached pattern and 0 for a new one. It also returns 0 with *out still null for a
// pattern met inside its own resources, so callers must check the pointer as well.
EngineResult CPDFImport::ImportPattern(CPattern** out, const ObjectText& holder, const char* name,
                                       uint32_t nameLength, const uint8_t* p, const uint8_t* end) {
  *out = nullptr;
  ObjectText in = holder;
  const uint8_t* v = p;
  const uint8_t* e = end;
  ObjectCacheEntry* cache = nullptr;
  if (!Deref(&v, &e, &in, &cache)) return kObjectNotFound;
  if (cache != nullptr && cache->kind == kCachePattern) {
    // A pattern its own resources use again would draw itself: passed over.
    if (cache->busy) return 0;
    *out = static_cast<CPattern*>(cache->object);
    return 1;
  }
  if (v >= e || *v != '<') return kReadError;
  const uint8_t* dictEnd = SkipDictOrHexString(v, e);
  const uint8_t* q = FindDictKey("/PatternType", v, dictEnd);
  if (q == nullptr) return kReadError;
  NestingGuard nest(nesting);
  if (nest.TooDeep()) return kReadError;
  CPattern* pattern = document->patterns.AddNew();
  if (pattern == nullptr || SetImportedName(*pattern, name, nameLength) < 0) return kOutOfMemory;
  // The index of the pattern just added, which is the last one in the list.
  pattern->listIndex = document->patterns.GetCount() - 1;
  pattern->swapFile = document->swap.get();
  pattern->content.SetBlockSize(document->allocBy);
  // Must come before the resources are imported: they may name this very pattern, and the lookup
  // above can only pass it over if it finds the entry.
  if (cache != nullptr) *cache = ObjectCacheEntry{kCachePattern, pattern, false};
  CacheGuard guard(cache);
  int32_t type = 0;
  if (!ReadIntValue(q, dictEnd, &type)) return kReadError;
  double m[6];
  if ((q = FindDictKey("/Matrix", v, dictEnd)) != nullptr && ReadNumbers(q, dictEnd, m, 6) == 6)
    if (pattern->SetMatrix(m) < 0) return kOutOfMemory;
  if (type == 2) {
    pattern->patternType = 2;
    if ((q = FindDictKey("/ExtGState", v, dictEnd)) != nullptr) {
      CExtGState* state = nullptr;
      if (const EngineResult r = ImportExtGState(&state, in, nullptr, 0, q, dictEnd); r < 0) return r;
      pattern->extGState = state;
    }
    if ((q = FindDictKey("/Shading", v, dictEnd)) == nullptr) return kReadError;
    CShading* shading = nullptr;
    // A result of 1 is a shading shared through the cache and just as good as a new one.
    if (const EngineResult r = ImportShading(&shading, in, nullptr, 0, q, dictEnd); r < 0) return r;
    if (shading == nullptr) return kReadError;
    pattern->shading = shading;
  } else if (type == 1) {
    int32_t paint = 0, tiling = 0;
    if ((q = FindDictKey("/PaintType", v, dictEnd)) == nullptr || !ReadIntValue(q, dictEnd, &paint) ||
        (paint != 1 && paint != 2))
      return kReadError;
    // One field tells three cases apart: 0 for a coloured tiling pattern, 1 for an uncoloured one,
    // and 2, set above, for a shading pattern.
    pattern->patternType = paint - 1;
    if ((q = FindDictKey("/TilingType", v, dictEnd)) == nullptr || !ReadIntValue(q, dictEnd, &tiling))
      return kReadError;
    // Types 1 and 2 become 0 and 1. Type 3 becomes 2, and so does a number outside the standard's
    // range.
    pattern->tilingType = tiling == 1 ? 0 : tiling == 2 ? 1 : 2;
    if ((q = FindDictKey("/BBox", v, dictEnd)) == nullptr || !ReadBox(q, dictEnd, pattern->mediaBox))
      return kReadError;
    double step;
    // /YStep is looked at only if /XStep could be read, so without /XStep both steps keep the
    // values the pattern was created with.
    if ((q = FindDictKey("/XStep", v, dictEnd)) != nullptr && ReadNumber(q, dictEnd, &step)) {
      pattern->xStep = static_cast<float>(step);
      if ((q = FindDictKey("/YStep", v, dictEnd)) != nullptr && ReadNumber(q, dictEnd, &step))
        pattern->yStep = static_cast<float>(step);
    }
    if (const EngineResult r = ReadStreamObject(in, pattern->content); r < 0) return r;
    if ((q = FindDictKey("/Resources", v, dictEnd)) == nullptr) return kReadError;
    // ImportResources works on the current output template and object, so both are switched to the
    // pattern for the call. Patterns can be nested in one another's resources, hence the old
    // values are saved and not just cleared.
    CPage* savedTemplate = outputTemplate;
    const uint32_t savedObject = currentObject;
    outputTemplate = pattern;
    currentObject = in.number;
    EngineResult r = ImportResources(q, dictEnd, in);
    // Needs the content copied above and the resources already imported, so it can't move before
    // either step.
    if (r >= 0) r = BlankLeftOutNames(pattern, pattern->content, 0);
    // Put back before r is tested, so that a failed import doesn't leave later work pointing at
    // this pattern.
    outputTemplate = savedTemplate;
    currentObject = savedObject;
    if (r < 0) return r;
  } else {
    return kReadError;
  }
  *out = pattern;
  return guard.Keep(0);
}

}  // namespace ZADADU
