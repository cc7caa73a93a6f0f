// Colour spaces of imported pages, images, shadings and groups: each
// source object becomes one colour-space object of the document, named
// device spaces their own objects, unnamed ones the document's built-in
// device spaces.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "document/imported_objects.h"
#include "document/pdf.h"
#include "foundation/number_parse.h"
#include "foundation/pdf_name.h"
#include "foundation/token_scanner.h"
#include "import/dict_scan.h"
#include "import/import_nesting.h"
#include "import/pdf_import.h"
#include "output/color_space.h"
#include "output/page.h"

namespace ZADADU {

namespace {

// The position of a name here is its Family value, because FamilyAt returns the index it matched
// at. Both lists have to keep the same order and length. The first three positions are also handed
// directly to colors.Device, so the device families have to stay in front.
const char* const kFamilies[] = {"/DeviceRGB", "/DeviceCMYK", "/DeviceGray", "/CalGray",    "/CalRGB",  "/Lab",
                                 "/ICCBased",  "/Pattern",    "/Indexed",    "/Separation", "/DeviceN", "/CalCMYK"};
enum Family : int32_t {
  kFamRGB, kFamCMYK, kFamGray, kFamCalGray, kFamCalRGB, kFamLab, kFamICC, kFamPattern, kFamIndexed,
  kFamSeparation, kFamDeviceN, kFamCalCMYK, kFamCount
};

// The text has to start exactly at the name, so callers skip spaces and comments first. The result
// is -1 when none of the names stands there, and also for an empty range.
int32_t FamilyAt(const uint8_t* p, const uint8_t* end) {
  for (int32_t i = 0; i < kFamCount; ++i)
    if (IsKeywordAt(kFamilies[i], p, end)) return i;
  return -1;
}

// The default branch builds a DeviceN space, so family has to be a valid index: a -1 from FamilyAt
// would end there as well. ImportColorSpace rejects negative values before it calls this.
CColorSpace* NewSpace(int32_t family) {
  switch (family) {
    case kFamRGB: return new (std::nothrow) CDeviceRGBColorSpace;
    // CalCMYK is imported as plain DeviceCMYK. The parameter switch in ImportColorSpace has no
    // case for it either, so a dictionary written after the name is not read.
    case kFamCMYK:
    case kFamCalCMYK: return new (std::nothrow) CDeviceCMYKColorSpace;
    case kFamGray: return new (std::nothrow) CDeviceGrayColorSpace;
    case kFamCalGray: return new (std::nothrow) CCalGrayColorSpace;
    case kFamCalRGB: return new (std::nothrow) CCalRGBColorSpace;
    case kFamLab: return new (std::nothrow) CLabColorSpace;
    case kFamICC: return new (std::nothrow) CICCBasedColorSpace;
    case kFamPattern: return new (std::nothrow) CPatternColorSpace;
    case kFamIndexed: return new (std::nothrow) CIndexedColorSpace;
    case kFamSeparation: return new (std::nothrow) CSeparationColorSpace;
    default: return new (std::nothrow) CDeviceNColorSpace;
  }
}

// A base or alternate written as a device name: the built-in space.
CColorSpace* DeviceByName(CPDF& d, const uint8_t* p, const uint8_t* end) {
  const int32_t family = FamilyAt(p, end);
  // A name that is no device family gives null, which the callers report as a bad value. They
  // cannot use a CIE or special family given by name alone, since its parameters would be absent.
  return family >= kFamRGB && family <= kFamGray ? d.colors.Device(family) : nullptr;
}

}  // namespace

// First unwraps references and arrays until a family name is reached, then looks in the cache,
// then creates the space and lets the family's importer fill it. Those importers call back into
// this method for bases and alternates. Returns 0 for a space read now, 1 for one found in the
// cache and a negative code on failure, so callers test for less than zero.
EngineResult CPDFImport::ImportColorSpace(CColorSpace** out, const ObjectText& holder, const char* name,
                                          uint32_t nameLength, const uint8_t* p, const uint8_t* end) {
  *out = nullptr;
  // Bases and alternates recurse through this method, so the shared nesting member counts the
  // levels. Spaces nested in place have no cache entry that could stop them, and without this
  // limit long nesting could exhaust the stack.
  NestingGuard nest(nesting);
  if (nest.TooDeep()) return kBadColorSpaceValue;
  // The text being read and the object that contains it move together: after a reference is
  // followed, in, v and e all describe the new object. The importers below get in as their holder,
  // not the one passed by the caller.
  ObjectText in = holder;
  uint32_t reference = 0;
  const uint8_t* v = p;
  const uint8_t* e = end;
  // For 7 0 R, with object 7 holding [/ICCBased 8 0 R], step 0 moves to object 7, step 1 enters
  // the array and narrows e to its end, and step 2 finds the name and leaves the loop.
  for (int32_t step = 0;; ++step) {
    // A chain of references and arrays that never reaches a family name.
    if (step >= kMaxReferenceChain) return kBadColorSpaceValue;
    v = SkipSpacesAndComments(v, e);
    uint32_t n, g;
    if (ParseReference(v, e, nullptr, &n, &g)) {
      ObjectText object;
      if (!GetObject(n, &object)) return kObjectNotFound;
      // A later reference overwrites an earlier one, so the cache key is the last object in the
      // chain. Two different references that lead to the same object therefore share one space.
      reference = object.number;
      in = object;
      v = object.body;
      e = object.end;
      continue;
    }
    if (v < e && *v == '[') {
      e = SkipArray(v, e);
      ++v;
      continue;
    }
    break;
  }
  // A space written in place has no object number, so it is neither looked up nor stored, and
  // importing the same text twice creates two objects.
  ObjectCacheEntry* cache = reference != 0 ? CacheEntry(reference) : nullptr;
  if (cache != nullptr && cache->kind == kCacheColorSpace) {
    // A space whose base or alternate leads back to itself is refused: the
    // output's walks over bases and alternates would never end.
    if (cache->busy) return kBadColorSpaceValue;
    *out = static_cast<CColorSpace*>(cache->object);
    // The cached space is returned as it is: name and nameLength are not applied to it.
    return 1;
  }
  const int32_t family = FamilyAt(v, e);
  if (family < 0) return kBadColorSpaceValue;
  CColorSpace* space;
  // Families 0 to 2 are the device spaces. Without a name they use the document's shared object,
  // which this method must neither rename nor remove. CalCMYK has the last index, so it gets an
  // object of its own even when unnamed.
  const bool builtIn = family <= kFamGray && nameLength == 0;
  if (builtIn) {
    space = document->colors.Device(family);
  } else {
    space = document->colors.spaces.Push(NewSpace(family));
    if (space == nullptr) return kOutOfMemory;
    if (SetImportedName(*space, name, nameLength) < 0) return kOutOfMemory;
    // Whatever imports a space uses it.
    space->MarkInUse();
  }
  // The entry is stored before the parameters are read. A base or alternate that leads back to
  // this object then finds the entry instead of starting another import of it.
  if (cache != nullptr) *cache = ObjectCacheEntry{kCacheColorSpace, space, false};
  // From here to the end there is a single exit, which passes the final result to the guard. A
  // return added in between would bypass that.
  CacheGuard guard(cache);
  *out = space;
  // The parameters start right after the family name. Each importer receives that position and the
  // end of the enclosing array or object.
  const uint8_t* q = SkipNameChars(v, e);
  EngineResult r = 0;
  switch (family) {
    case kFamCalGray:
    case kFamCalRGB:
    case kFamLab: r = ImportCIEParams(space, in, q, e); break;
    case kFamICC: r = ImportICCBased(space, in, q, e); break;
    case kFamIndexed: r = ImportIndexed(space, in, q, e); break;
    case kFamSeparation: r = ImportSeparation(space, in, q, e); break;
    case kFamDeviceN: r = ImportDeviceN(space, in, q, e); break;
    case kFamPattern:
      // The underlying space by name, by reference, or as an array written
      // in place ([/Pattern [/Separation ...]]).
      q = SkipSpacesAndComments(q, e);
      // The slash directly precedes the digit 0 in ASCII, so this one range covers a name or the
      // first digit of a reference. A closing bracket or the end of the text leaves base
      // untouched.
      if (q < e && ((*q >= '/' && *q <= '9') || *q == '[')) {
        CColorSpace* base = nullptr;
        r = ImportColorSpace(&base, in, nullptr, 0, q, e);
        static_cast<CPatternColorSpace*>(space)->base = base;
      }
      break;
    default: break;
  }
  // A nested import may have returned 1 because the base came from the cache. That says nothing
  // about this space, which is new, so positive results become 0 before the caller sees them.
  if (r >= 0) r = 0;
  // A spot colour whose tint transform the walks cannot evaluate for its
  // alternate (outputs that do not fit it) is left out, warned of once, as
  // one that cannot be read.
  if (r == 0 && (family == kFamSeparation || family == kFamDeviceN) && space->PrepareConversion() < 0)
    r = kBadFunction;
  // Built-in device spaces belong to the document and are used elsewhere, so they stay in place
  // whatever the result.
  if (r < 0 && !builtIn) {
    // Nothing keeps a space that failed: it leaves the list half-built.
    *out = nullptr;
    // The space need not be the last entry, because its own base or alternate may have been pushed
    // after it. If a Separation sits at index 4 and its alternate at 5, a bad tint transform has
    // to remove 4 and leave 5. Searching from the back finds it quickly.
    for (int32_t i = document->colors.spaces.GetCount() - 1; i >= 0; --i)
      if (document->colors.spaces[i] == space) {
        document->colors.spaces.RemoveAt(i);
        break;
      }
  }
  return guard.Keep(r);
}

// Serves CalGray, CalRGB and Lab, which share the white and black point. The white point is
// required. The other entries are optional, and flags record which of them were taken from the
// file.
EngineResult CPDFImport::ImportCIEParams(CColorSpace* space, const ObjectText& holder, const uint8_t* p,
                                         const uint8_t* end) {
  ObjectText dict;
  if (!ResolveDictionary(SkipSpacesAndComments(p, end), end, holder, &dict)) return kObjectNotFound;
  auto* cie = static_cast<CCIEColorSpace*>(space);
  const uint8_t* q = FindDictKey("/WhitePoint", dict.body, dict.end);
  if (q == nullptr || ReadNumbers(q, dict.end, cie->whitePoint, 3) < 3) return kBadColorSpaceValue;
  if ((q = FindDictKey("/BlackPoint", dict.body, dict.end)) != nullptr) {
    // An optional array that is present but too short fails the import instead of leaving a
    // half-filled value behind. The three-number Gamma, Matrix and Range below follow the same
    // rule.
    if (ReadNumbers(q, dict.end, cie->blackPoint, 3) < 3) return kBadColorSpaceValue;
    cie->cieFlags |= CCIEColorSpace::kBlackPointSet;
  }
  if (space->type == kCsCalGray) {
    double gamma;
    if ((q = FindDictKey("/Gamma", dict.body, dict.end)) != nullptr && ReadNumber(q, dict.end, &gamma)) {
      auto* gray = static_cast<CCalGrayColorSpace*>(space);
      // A gamma below 1 is replaced by 1 and not flagged: 2.2 is stored with kGammaSet, while 0.8
      // becomes 1.0 without it. An unreadable value leaves the field as constructed.
      if (gamma >= 1.0) {
        gray->gamma = static_cast<float>(gamma);
        gray->cieFlags |= CCIEColorSpace::kGammaSet;
      } else {
        gray->gamma = 1.0f;
      }
    }
  } else if (space->type == kCsCalRGB) {
    auto* rgb = static_cast<CCalRGBColorSpace*>(space);
    if ((q = FindDictKey("/Gamma", dict.body, dict.end)) != nullptr) {
      if (ReadNumbers(q, dict.end, rgb->gamma, 3) < 3) return kBadColorSpaceValue;
      rgb->cieFlags |= CCIEColorSpace::kGammaSet;
    }
    if ((q = FindDictKey("/Matrix", dict.body, dict.end)) != nullptr) {
      if (ReadNumbers(q, dict.end, rgb->matrix, 9) < 9) return kBadColorSpaceValue;
      rgb->cieFlags |= CCIEColorSpace::kMatrixSet;
    }
  } else if ((q = FindDictKey("/Range", dict.body, dict.end)) != nullptr) {
    auto* lab = static_cast<CLabColorSpace*>(space);
    if (ReadNumbers(q, dict.end, lab->range, 4) < 4) return kBadColorSpaceValue;
    lab->cieFlags |= CCIEColorSpace::kRangeSet;
  }
  return 0;
}

EngineResult CPDFImport::ImportICCBased(CColorSpace* space, const ObjectText&, const uint8_t* p,
                                        const uint8_t* end) {
  auto* icc = static_cast<CICCBasedColorSpace*>(space);
  uint32_t n, g;
  ObjectText object;
  // The profile is a stream, so it has to be given by reference and its object has to begin with a
  // dictionary. The && chain matters: object is filled by GetObject before its body is looked at.
  if (!ParseReference(SkipSpacesAndComments(p, end), end, nullptr, &n, &g) || !GetObject(n, &object) ||
      object.body >= object.end || *object.body != '<')
    return kObjectNotFound;
  // Key lookups stop at the end of the dictionary, so bytes of the profile itself are not searched
  // for keys.
  const uint8_t* dictEnd = SkipDictOrHexString(object.body, object.end);
  const uint8_t* q = FindDictKey("/N", object.body, dictEnd);
  int32_t components = 0;
  // One, three or four components are accepted. Later steps rely on this: the default alternate is
  // chosen from the count, and the size of Range is computed from it.
  if (q == nullptr || !ReadIntValue(q, dictEnd, &components) ||
      (components != 1 && components != 3 && components != 4))
    return kBadColorSpaceValue;
  icc->n = components;
  if ((q = FindDictKey("/Alternate", object.body, dictEnd)) != nullptr) {
    const EngineResult r = ImportColorSpace(&icc->alternate, object, nullptr, 0, q, dictEnd);
    if (r < 0) return r;
  } else {
    // Without an alternate in the file, the component count picks the device space: 1 gives gray,
    // 3 gives RGB and the remaining value, 4, gives CMYK.
    icc->alternate = document->colors.Device(components == 1 ? kCsDeviceGray : components == 3 ? kCsDeviceRGB : kCsDeviceCMYK);
  }
  if ((q = FindDictKey("/Range", object.body, dictEnd)) != nullptr) {
    // Range holds a lower and an upper bound per component, so a profile with four components
    // needs eight numbers.
    if (ReadNumbers(q, dictEnd, icc->range, 2 * components) < 2 * components) return kBadColorSpaceValue;
    icc->iccFlags |= 1;
  }
  if ((q = FindDictKey("/Metadata", object.body, dictEnd)) != nullptr) {
    ObjectId* id = nullptr;
    if (const EngineResult r = ImportMetadata(&id, q, dictEnd); r < 0) return r;
    if (id != nullptr) icc->metadata = document->Imported()->FindMetadata(id);
  }
  const EngineResult r = ReadStreamObject(object, icc->profile);
  if (r < 0) return r;
  // A read that ends with 0 has produced no usable profile and is refused. A positive result
  // counts as success and is returned as 0.
  return r == 0 ? kBadColorSpaceValue : 0;
}

EngineResult CPDFImport::ImportIndexed(CColorSpace* space, const ObjectText& holder, const uint8_t* p,
                                       const uint8_t* end) {
  auto* indexed = static_cast<CIndexedColorSpace*>(space);
  const uint8_t* q = SkipSpacesAndComments(p, end);
  uint32_t n, g;
  // A base in an array or behind a reference goes through the full import. A bare name has to be a
  // device space, because other families need parameters that a name alone does not carry.
  if (q < end && (*q == '[' || ParseReference(q, end, nullptr, &n, &g))) {
    const EngineResult r = ImportColorSpace(&indexed->base, holder, nullptr, 0, q, end);
    if (r < 0) return r;
  } else if ((indexed->base = DeviceByName(*document, q, end)) == nullptr) {
    return kBadColorSpaceValue;
  }
  // ImportColorSpace does not move q, so the base has to be stepped over here, whichever way it
  // was written.
  q = SkipValueToken(q, end);
  uint32_t hival = 0;
  // The highest index is limited to 255, which allows at most 256 palette entries.
  if (!ReadInt(q, end, &hival) || hival > 255) return kBadColorSpaceValue;
  q = SkipSpacesAndComments(SkipValueToken(q, end), end);
  // The table may be a string in place, a string behind a reference, or a stream. If a reference
  // is followed, in has to change with q and end, because ReadString is given the object that
  // contains the string.
  ObjectText in = holder;
  if (ParseReference(q, end, nullptr, &n, &g)) {
    ObjectText object;
    if (!GetObject(n, &object)) return kBadColorSpaceValue;
    in = object;
    // Two opening angle brackets start a stream's dictionary, while a single one starts a
    // hexadecimal string. The string case falls through to the reading below.
    if (object.body < object.end && *object.body == '<' && object.body + 1 < object.end && object.body[1] == '<') {
      const EngineResult r = ReadStreamObject(object, indexed->lookup);
      if (r < 0) return r;
    }
    q = object.body;
    end = object.end;
  }
  if (indexed->lookup.GetBufferSize() == 0) {
    if (q >= end || (*q != '(' && *q != '<')) return kBadColorSpaceValue;
    uint32_t length = 0;
    uint8_t* bytes = ReadString(q, end, in, &length, nullptr);
    if (bytes == nullptr) return kBadColorSpaceValue;
    const int32_t written = indexed->lookup.Write(bytes, length);
    // The block is released before the result of the write is checked, so a failed write does not
    // leak it.
    std::free(bytes);
    if (written < 0) return kOutOfMemory;
  }
  const int64_t components = indexed->base->GetComponentCount();
  const int64_t length = indexed->lookup.GetBufferSize();
  // This check has to precede the division below, which would otherwise divide by zero for a base
  // without components.
  if (components < 1) return kBadColorSpaceValue;
  // A table that is too short lowers the highest index instead of failing. An RGB base with hival
  // 255 needs 3 * 256 = 768 bytes. With 600 bytes, 600 / 3 - 1 = 199 becomes the limit. With 2
  // bytes the result is -1, not even one full entry, and the space is refused. The signed 64-bit
  // type keeps that -1 intact.
  if (length < components * (int64_t{hival} + 1)) {
    const int64_t fitting = length / components - 1;
    if (fitting < 0) return kBadColorSpaceValue;
    hival = static_cast<uint32_t>(fitting);
  }
  indexed->hival = static_cast<int32_t>(hival);
  return 0;
}

// Reads the colourant name, the alternate and the tint transform in the order they stand in the
// array. Each step leaves q where the next one starts.
EngineResult CPDFImport::ImportSeparation(CColorSpace* space, const ObjectText& holder, const uint8_t* p,
                                          const uint8_t* end) {
  auto* separation = static_cast<CSeparationColorSpace*>(space);
  const uint8_t* q = SkipSpacesAndComments(p, end);
  if (q >= end || *q != '/') return kBadColorSpaceValue;
  if (const EngineResult r = separation->colorant.Parse(q, end, &q); r < 0) return r;
  separation->colorant.lengthAndFlags |= PDFName::kFromFile;
  q = SkipSpacesAndComments(q, end);
  if (q < end && *q == '/') {
    // A name written directly must be one of the three device spaces. Arrays and references take
    // the recursive import in the other branch.
    if ((separation->alternate = DeviceByName(*document, q, end)) == nullptr) return kBadColorSpaceValue;
  } else {
    const EngineResult r = ImportColorSpace(&separation->alternate, holder, nullptr, 0, q, end);
    if (r < 0) return r;
  }
  q = SkipValueToken(q, end);
  return ImportFunction(&separation->tintTransform, holder, q, end);
}

EngineResult CPDFImport::ImportDeviceN(CColorSpace* space, const ObjectText& holder, const uint8_t* p,
                                       const uint8_t* end) {
  auto* deviceN = static_cast<CDeviceNColorSpace*>(space);
  const uint8_t* q = SkipSpacesAndComments(p, end);
  // The list of names may be an object of its own. Follow then moves names and namesEnd into it,
  // while q stays in this array so that the alternate after the list can still be found.
  const uint8_t* names = q;
  const uint8_t* namesEnd = end;
  if (!Follow(&names, &namesEnd, nullptr)) return kObjectNotFound;
  names = SkipSpacesAndComments(names, namesEnd);
  if (names >= namesEnd || *names != '[') return kReadError;
  const uint8_t* stop = SkipArray(names, namesEnd);
  PDFName name;
  // The list ends at the first item that is not a name, normally the closing bracket. Names read
  // before that point are kept.
  for (const uint8_t* n = names + 1;;) {
    n = SkipSpacesAndComments(n, stop);
    if (n >= stop || *n != '/') break;
    if (name.Parse(n, stop, &n) < 0) break;
    // The length includes the leading slash, so a name of 127 characters still passes and one of
    // 128 sets the flag. The import continues in both cases.
    if (name.Length() > 128) state |= 4;
    // Checked before the name is added, so 32 colourants are accepted and the 33rd fails the
    // space.
    if (deviceN->colorants.GetCount() >= 32) return kTooManyDeviceNColorants;
    if (deviceN->AddColorantName(name.text, name.Length()) < 0) return kOutOfMemory;
  }
  if (deviceN->colorants.GetCount() == 0) return kBadColorSpaceValue;
  q = SkipSpacesAndComments(SkipValueToken(q, end), end);
  uint32_t number, generation;
  // An alternate written in place ([/ICCBased 7 0 R], [/DeviceRGB]) is
  // read as a referenced one is.
  if (q < end && (*q == '[' || ParseReference(q, end, nullptr, &number, &generation))) {
    const EngineResult r = ImportColorSpace(&deviceN->alternate, holder, nullptr, 0, q, end);
    if (r < 0) return r;
  } else if ((deviceN->alternate = DeviceByName(*document, q, end)) == nullptr) {
    return kBadColorSpaceValue;
  }
  q = SkipValueToken(q, end);
  if (const EngineResult r = ImportFunction(&deviceN->tintTransform, holder, q, end); r < 0) return r;
  // Steps over the tint transform. In [/DeviceN [/A /B] /DeviceCMYK 9 0 R 10 0 R] this arrives at
  // 10 0 R, the attributes. If the bracket follows instead, there are none.
  q = SkipSpacesAndComments(SkipValueToken(SkipSpacesAndComments(q, end), end), end);
  if (q < end && *q != ']') return ImportDeviceNAttributes(space, holder, q, end);
  return 0;
}

EngineResult CPDFImport::ImportDeviceNAttributes(CColorSpace* space, const ObjectText& holder, const uint8_t* p,
                                                 const uint8_t* end) {
  auto* deviceN = static_cast<CDeviceNColorSpace*>(space);
  ObjectText dict;
  if (!ResolveDictionary(p, end, holder, &dict)) return kBadColorSpaceValue;
  const uint8_t* q = FindDictKey("/Subtype", dict.body, dict.end);
  // The object stays a CDeviceNColorSpace and just its type changes, so the casts made for DeviceN
  // remain valid.
  if (q != nullptr && IsKeywordAt("/NChannel", SkipSpacesAndComments(q, dict.end), dict.end)) deviceN->type = kCsNChannel;
  // Creates the record on first use and returns the same one afterwards. A dictionary with none of
  // the three entries below leaves attributes empty. A null result means that memory ran out.
  auto attributes = [&]() -> DeviceNAttributes* {
    if (!deviceN->attributes) deviceN->attributes.reset(new (std::nothrow) DeviceNAttributes);
    return deviceN->attributes.get();
  };
  if ((q = FindDictKey("/Colorants", dict.body, dict.end)) != nullptr) {
    ObjectText colorants;
    if (!ResolveDictionary(q, dict.end, dict, &colorants)) return kBadColorSpaceValue;
    DeviceNAttributes* record = attributes();
    if (record == nullptr) return kOutOfMemory;
    const uint8_t* k = colorants.body;
    int32_t depth = 0;
    // NextKey leaves k at a key, Parse puts value behind that key, and the last step of the loop
    // moves k past the value. Without that step, keys inside a value could be taken for
    // colourants. One colourant whose space fails makes the whole DeviceN space fail.
    while (NextKey(&k, colorants.end, &depth)) {
      ColorantEntry* entry = record->colorants.AddNew();
      if (entry == nullptr) return kOutOfMemory;
      const uint8_t* value = k;
      if (entry->name.Parse(k, colorants.end, &value) < 0) return kBadColorSpaceValue;
      entry->name.lengthAndFlags |= PDFName::kFromFile;
      const EngineResult r = ImportColorSpace(&entry->space, colorants, nullptr, 0, value, colorants.end);
      if (r < 0) return r;
      k = SkipValueToken(value, colorants.end);
    }
  }
  if ((q = FindDictKey("/Process", dict.body, dict.end)) != nullptr) {
    ObjectText process;
    if (!ResolveDictionary(q, dict.end, dict, &process)) return kBadColorSpaceValue;
    DeviceNAttributes* record = attributes();
    if (record == nullptr) return kOutOfMemory;
    record->process.reset(new (std::nothrow) DeviceNProcess);
    if (!record->process) return kOutOfMemory;
    const uint8_t* cs = FindDictKey("/ColorSpace", process.body, process.end);
    const uint8_t* components = FindDictKey("/Components", process.body, process.end);
    // The process entry needs both its colour space and its component names. If either is absent,
    // the whole space is refused, not just this entry.
    if (cs == nullptr || components == nullptr) return kBadColorSpaceValue;
    const EngineResult r = ImportColorSpace(&record->process->space, process, nullptr, 0, cs, process.end);
    if (r < 0) return r;
    const uint8_t* e = process.end;
    if (!Follow(&components, &e, nullptr)) return kBadColorSpaceValue;
    components = SkipSpacesAndComments(components, e);
    if (components >= e || *components != '[') return kBadColorSpaceValue;
    const uint8_t* stop = SkipArray(components, e);
    // Unlike the colourant list of DeviceN, this loop moves on byte by byte to the next slash, so
    // items that are not names do not end it. Comments are skipped as a unit, because a slash
    // inside one would otherwise be read as the start of a name.
    for (const uint8_t* n = components + 1; n < stop;) {
      if (*n == '%') {
        n = SkipSpacesAndComments(n, stop);
        continue;
      }
      if (*n != '/') {
        ++n;
        continue;
      }
      PDFName* name = record->process->components.AddNew();
      if (name == nullptr) return kOutOfMemory;
      if (name->Parse(n, stop, &n) < 0) break;
      name->lengthAndFlags |= PDFName::kFromFile;
    }
  }
  if ((q = FindDictKey("/MixingHints", dict.body, dict.end)) != nullptr) {
    DeviceNAttributes* record = attributes();
    if (record == nullptr) return kOutOfMemory;
    record->mixingHints.reset(new (std::nothrow) DeviceNMixingHints);
    if (!record->mixingHints) return kOutOfMemory;
    // This return ends the method when hints are present, so mixing hints have to remain the last
    // entry read here.
    return ImportMixingHints(*record->mixingHints, dict, q, dict.end);
  }
  return 0;
}

EngineResult CPDFImport::ImportMixingHints(DeviceNMixingHints& hints, const ObjectText& holder, const uint8_t* p,
                                           const uint8_t* end) {
  ObjectText dict;
  if (!ResolveDictionary(p, end, holder, &dict)) return kBadColorSpaceValue;
  // Each key of the dictionary at key, with its value.
  auto eachKey = [&](const char* key, auto&& take) -> EngineResult {
    const uint8_t* q = FindDictKey(key, dict.body, dict.end);
    if (q == nullptr) return 0;
    ObjectText sub;
    if (!ResolveDictionary(q, dict.end, dict, &sub)) return kObjectNotFound;
    const uint8_t* k = sub.body;
    int32_t depth = 0;
    while (NextKey(&k, sub.end, &depth)) {
      PDFName name;
      const uint8_t* value = k;
      if (name.Parse(k, sub.end, &value) < 0) return kBadColorSpaceValue;
      if (name.Length() > 128) state |= 4;
      name.lengthAndFlags |= PDFName::kFromFile;
      value = SkipSpacesAndComments(value, sub.end);
      if (const EngineResult r = take(name, sub, value); r < 0) return r;
      k = SkipValueToken(value, sub.end);
    }
    return 0;
  };
  EngineResult r = eachKey("/Solidities", [&](PDFName& name, const ObjectText& in, const uint8_t* value) {
    double number = 0;
    // A solidity that is not a number is skipped before an entry is added, so the list gets no
    // record without a value.
    if (!ReadNumber(value, in.end, &number)) return EngineResult{0};
    SolidityEntry* entry = hints.solidities.AddNew();
    // The name passed in is a local of eachKey that ends with the current key, so the entry needs
    // its own copy.
    if (entry == nullptr || name.CopyTo(entry->name) < 0) return kOutOfMemory;
    entry->value = number;
    return EngineResult{0};
  });
  if (r < 0) return r;
  r = eachKey("/DotGain", [&](PDFName& name, const ObjectText& in, const uint8_t* value) {
    DotGainEntry* entry = hints.dotGain.AddNew();
    if (entry == nullptr || name.CopyTo(entry->name) < 0) return kOutOfMemory;
    uint32_t n, g;
    // Only a dictionary or a reference is imported as a function. With another kind of value the
    // entry keeps its name and no function is read for it.
    if (value < in.end && (*value == '<' || ParseReference(value, in.end, nullptr, &n, &g)))
      return ImportFunction(&entry->function, in, value, in.end);
    return EngineResult{0};
  });
  if (r < 0) return r;
  if (const uint8_t* q = FindDictKey("/PrintingOrder", dict.body, dict.end)) {
    const uint8_t* v = q;
    const uint8_t* e = dict.end;
    if (!Follow(&v, &e, nullptr)) return kObjectNotFound;
    v = SkipSpacesAndComments(v, e);
    if (v >= e || (*v != '/' && *v != '[')) return kReadError;
    // The printing order may be an array or a single name. A single name has no closing bracket to
    // stop at, so the range runs to the end of the enclosing text.
    const uint8_t* stop = *v == '[' ? SkipArray(v, e) : e;
    for (const uint8_t* n = *v == '[' ? v + 1 : v;;) {
      n = SkipSpacesAndComments(n, stop);
      if (n >= stop || *n != '/') break;
      PDFName* name = hints.printingOrder.AddNew();
      if (name == nullptr) return kOutOfMemory;
      if (name->Parse(n, stop, &n) < 0) break;
      if (name->Length() > 128) state |= 4;
      name->lengthAndFlags |= PDFName::kFromFile;
      // A single name ends the loop after one round. Otherwise, in /PrintingOrder /Cyan
      // /Solidities, the next key would be taken for a second colourant.
      if (*v == '/') break;
    }
  }
  return 0;
}

namespace {

// The colourant's name as text with its leading '/': a name (its escapes
// decoded, as the writer escapes it again) or a string; empty when neither
// stands there.
std::string ColorantName(CPDFParser& parser, const ObjectText& holder, const uint8_t* p, const uint8_t* end) {
  if (p < end && *p == '/') {
    PDFName name;
    // The length counts the slash, so a length of 1 is an empty name and is treated like a missing
    // one.
    if (name.Parse(p, end, nullptr) < 0 || name.Length() <= 1) return {};
    return std::string(name.text, name.Length());
  }
  // A string may open with a parenthesis or a single angle bracket. Two angle brackets open a
  // dictionary, which cannot name a colourant.
  if (p >= end || (*p != '(' && !(*p == '<' && !(end - p >= 2 && p[1] == '<')))) return {};
  uint32_t length = 0;
  uint8_t* block = parser.ReadString(p, end, holder, &length, nullptr);
  if (block == nullptr) return {};
  // Building the text below can throw when memory runs out. The owner frees the block in that case
  // too, and ImportSeparationInfo catches the exception.
  std::unique_ptr<uint8_t, decltype(&std::free)> owned(block, &std::free);
  // The slash is added so that both notations give the same text: (Cyan) and /Cyan both become
  // /Cyan.
  std::string name(1, '/');
  name.append(reinterpret_cast<const char*>(block), length);
  return name;
}

}  // namespace

// Separation information is optional for a page, so a missing or malformed part returns 0 and the
// page is imported without it. Negative results are kept for lack of memory, a failure to list a
// page and a fatal error in the colour space.
EngineResult CPDFImport::ImportSeparationInfo(const ObjectText& holder, const uint8_t* p, const uint8_t* end) {
  // A dictionary written in the page is read as one behind a reference;
  // only the latter is shared through the cache.
  uint32_t n, g;
  const bool shared = ParseReference(SkipSpacesAndComments(p, end), end, nullptr, &n, &g);
  // The entry is fetched now because the page loop below reuses n and would overwrite the number
  // it is looked up by.
  ObjectCacheEntry* cache = shared ? CacheEntry(n) : nullptr;
  if (cache != nullptr && cache->kind == kCacheSeparation) {
    if (outputTemplate != nullptr) outputTemplate->separationInfo = static_cast<ObjectId*>(cache->object);
    return 0;
  }
  ObjectText dict;
  if (!ResolveDictionary(p, end, holder, &dict)) return 0;
  const uint8_t* pages = FindDictKey("/Pages", dict.body, dict.end);
  const uint8_t* colorant = FindDictKey("/DeviceColorant", dict.body, dict.end);
  const uint8_t* pagesEnd = dict.end;
  const uint8_t* colorantEnd = dict.end;
  ObjectText colorantHolder = dict;
  // Following the colourant also updates colorantHolder, so a string behind a reference is read
  // with the object it stands in.
  if (pages == nullptr || colorant == nullptr || !Follow(&pages, &pagesEnd, nullptr) ||
      !Follow(&colorant, &colorantEnd, &colorantHolder))
    return 0;
  pages = SkipSpacesAndComments(pages, pagesEnd);
  if (pages >= pagesEnd || *pages != '[') return 0;
  // The colourant is a name or a string.
  std::string name;
  try {
    name = ColorantName(*this, colorantHolder, SkipSpacesAndComments(colorant, colorantEnd), colorantEnd);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  if (name.size() <= 1) return 0;
  // The record is added after the checks on the dictionary, the pages and the name, so information
  // rejected by them leaves no empty record in the document.
  DeviceColorant* record = document->colors.separations.AddNew();
  if (record == nullptr) return kOutOfMemory;
  const uint8_t* stop = SkipArray(pages, pagesEnd);
  // The loop ends at the first item that is not a reference, and ParseReference moves q past the
  // ones it reads.
  for (const uint8_t* q = pages + 1;;) {
    q = SkipSpacesAndComments(q, stop);
    if (!ParseReference(q, stop, &q, &n, &g)) break;
    // Where the page went in this run; one that does not come in it is
    // left out.
    if (const EngineResult r = document->ListImportedPage(*record, LookupObjectMap(n)); r < 0) return r;
  }
  // One byte more than the text is reserved for the terminating zero, which the copy includes:
  // /Cyan has 5 characters and takes 6 bytes.
  record->name.reset(new (std::nothrow) char[name.size() + 1]);
  if (!record->name) return kOutOfMemory;
  std::memcpy(record->name.get(), name.c_str(), name.size() + 1);
  record->nameFromFile = true;
  if (outputTemplate != nullptr) outputTemplate->separationInfo = &record->id;
  // Stored before the colour space is read, so a space that cannot be read does not keep other
  // pages from sharing this record.
  if (cache != nullptr) *cache = ObjectCacheEntry{kCacheSeparation, &record->id, false};
  // The colour space only tells the colourant's kind: one that cannot be
  // read is left out (with the import's warning), the page keeps its
  // separation.
  const uint8_t* cs = FindDictKey("/CS", dict.body, dict.end);
  if (cs == nullptr) return 0;
  if (const EngineResult r = ImportColorSpace(&record->space, dict, nullptr, 0, cs, dict.end); r < 0) {
    record->space = nullptr;
    // A fatal error still ends the import. Other failures are noted, and the record stays valid
    // with a null space.
    if (IsFatal(r)) return r;
    NoteSkipped(r);
  }
  return 0;
}

}  // namespace ZADADU
