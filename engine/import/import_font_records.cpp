// The records of imported fonts: widths, encodings, descriptors with their
// programs, Type 3 glyph names, and the CMap and descendant CID font of
// composite fonts, read for measuring, text extraction and replacement.
// The font's objects themselves go out as copied (import_fonts.cpp).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <new>

#include "document/imported_objects.h"
#include "document/pdf.h"
#include "fonts/imported_font.h"
#include "foundation/number_parse.h"
#include "foundation/token_scanner.h"
#include "import/dict_scan.h"
#include "import/import_nesting.h"
#include "import/pdf_import.h"

namespace ZADADU {

namespace {

constexpr EngineResult kBadFont = kBadGStateFont;  // "Error reading font dictionary!"
constexpr EngineResult kUnknownFontFormat = MakeError(kErrFatal, 294);
// Parent CMaps named by /UseCMap nest this deep.
constexpr int32_t kMaxUseCMapDepth = 16;
// A run of codes may end at 65535 but not pass it, so the width readers compare first code plus
// count with kMaxCID + 1. A run from 65534 holding two entries sums to 65536 and passes; a third
// entry is refused.
constexpr uint32_t kMaxCID = 65535;

// A CID read as a number without wrapping: false beyond 0-65535.
bool ReadCode(const uint8_t*& p, const uint8_t* end, uint32_t* code, bool* isNumber) {
  double v = 0;
  *isNumber = ParseDouble(p, end, &v, &p);
  // The test is a negated range so that a NaN fails it too, and it comes before the cast because
  // converting an out-of-range double to an unsigned integer is undefined. A fraction is cut off:
  // 12.7 gives 12, while 65535.5 is refused.
  if (!*isNumber || !(v >= 0 && v <= kMaxCID)) return false;
  *code = static_cast<uint32_t>(v);
  return true;
}

// Keeps the low 16 bits of the whole part. The fmod first brings the value within 65535 either
// side of zero, so the 64-bit cast is defined for huge input. For example 40000 becomes -25536 and
// -70000 becomes -4464; an infinity or NaN becomes 0.
int16_t Truncate16(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int16_t>(static_cast<int64_t>(std::fmod(std::trunc(v), 65536.0)));
}

}  // namespace

// Returns the count of numbers read, 0 for an empty array, or a negative code: kObjectNotFound
// when the value cannot be followed or is no array, kOutOfMemory when the vector cannot grow.
// Callers must test the sign before using the result as a count.
int32_t CPDFImport::ReadFloatVector(std::vector<float>& out, int32_t expected, const uint8_t* p,
                                    const uint8_t* end) {
  out.clear();
  if (!Follow(&p, &end, nullptr)) return kObjectNotFound;
  p = SkipSpacesAndComments(p, end);
  if (p >= end || *p != '[') return kObjectNotFound;
  const uint8_t* stop = SkipArray(p, end);
  // What the array holds, never what a count read from the file claims.
  try {
    for (const uint8_t* q = p + 1;;) {
      q = SkipSpacesAndComments(q, stop);
      double v;
      // The first token that is not a number ends the list, and this is also how the closing
      // bracket stops it.
      if (!ParseDouble(q, stop, &v, &q)) break;
      out.push_back(static_cast<float>(v));
    }
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  (void)expected;
  return static_cast<int32_t>(out.size());
}

// Replaces out with the decoded bytes of the stream that p refers to. A PDF stream is always an
// indirect object, so a direct value is refused. An empty stream succeeds and leaves out empty.
EngineResult CPDFImport::ReadDecodedStream(std::vector<uint8_t>& out, const uint8_t* p, const uint8_t* end) {
  out.clear();
  p = SkipSpacesAndComments(p, end);
  uint32_t n = 0, g = 0;
  if (!ParseReference(p, end, nullptr, &n, &g)) return kBadFont;
  ObjectText object;
  if (!GetObject(n, &object)) return kBadFont;
  FilterBuffer data;
  const EngineResult r = ReadObjectStream(object, data, false);
  if (r < 0) {
    // The buffer is released with free on each way out, failed reads included, because
    // FilterBuffer hands over a raw pointer that this function has to release.
    std::free(data.data);
    return r;
  }
  try {
    if (data.data != nullptr && data.length > 0) out.assign(data.data, data.data + data.length);
  } catch (const std::bad_alloc&) {
    std::free(data.data);
    return kOutOfMemory;
  }
  std::free(data.data);
  return 0;
}

// Succeeds with a null *out when the encoding has neither differences nor one of the three known
// bases; callers must accept that. Otherwise *out borrows an encoding owned by the document's
// imported objects, possibly the same one other fonts hold.
EngineResult CPDFImport::ImportEncoding(ImportedEncoding** out, const ObjectText& holder, const uint8_t* p,
                                        const uint8_t* end) {
  *out = nullptr;
  ImportedObjects& imported = *document->Imported();
  ObjectText in = holder;
  uint32_t number = 0, generation = 0;
  const uint8_t* v = SkipSpacesAndComments(p, end);
  // The cache is keyed by object number, so the reference has to be parsed before Follow moves p
  // to the object itself. A direct value leaves number at 0, which later means that nothing is
  // cached.
  if (ParseReference(v, end, nullptr, &number, &generation)) {
    auto cached = imported.encodingCache.find(number);
    if (cached != imported.encodingCache.end()) {
      *out = cached->second;
      return 0;
    }
  }
  if (!Follow(&p, &end, &in)) return kBadFont;
  p = SkipSpacesAndComments(p, end);
  static const char* const kBases[] = {"/WinAnsiEncoding", "/MacRomanEncoding", "/MacExpertEncoding"};
  // Gives the index in kBases, or 3 when no name matches; /StandardEncoding, for instance, gives
  // 3.
  const auto base = [&](const uint8_t* q, const uint8_t* e) {
    for (int32_t i = 0; i < 3; ++i)
      if (IsKeywordAt(kBases[i], q, e)) return i;
    return 3;
  };
  auto encoding = std::make_unique<ImportedEncoding>();
  if (p < end && *p == '/') {
    encoding->baseEncoding = base(p, end);
  } else {
    ObjectText dict;
    if (!ResolveDictionary(p, end, in, &dict)) return kBadFont;
    if (const uint8_t* q = FindDictKey("/BaseEncoding", dict.body, dict.end)) {
      const uint8_t* e = dict.end;
      if (Follow(&q, &e, nullptr)) encoding->baseEncoding = base(SkipSpacesAndComments(q, e), e);
    }
    // A number opens a run and the names after it take consecutive codes from there. From [39
    // /quotesingle 96 /grave /a] come two runs: 39 with one name, and 96 with two, so /a stands
    // for code 97.
    if (const uint8_t* q = FindDictKey("/Differences", dict.body, dict.end)) {
      const uint8_t* e = dict.end;
      if (!Follow(&q, &e, nullptr)) return kBadFont;
      q = SkipSpacesAndComments(q, e);
      if (q >= e || *q != '[') return kBadFont;
      const uint8_t* stop = SkipArray(q, e);
      std::string name;
      try {
        for (q = SkipSpacesAndComments(q + 1, stop); q < stop && *q != ']'; q = SkipSpacesAndComments(q, stop)) {
          if (*q == '/') {
            // A name before any number has no code to belong to, and back() on an empty list would
            // be undefined.
            if (encoding->differences.empty()) return kBadFont;
            ReadName(q, stop, name);
            encoding->differences.back().names.push_back(name);
            q = SkipNameChars(q, stop);
            continue;
          }
          double code = 0;
          if (!ParseDouble(q, stop, &code, &q) || !(code >= 0 && code <= 255)) return kBadFont;
          encoding->differences.push_back({static_cast<uint16_t>(code), {}});
        }
      } catch (const std::bad_alloc&) {
        return kOutOfMemory;
      }
    }
  }
  ImportedEncoding* result = nullptr;
  // Sorting comes before the search because the stored encodings with differences were sorted here
  // too, so like is compared with like. When an equal one is found, the new encoding is dropped as
  // its unique_ptr goes out of scope.
  if (encoding->HasDifferences()) {
    encoding->SortDifferences();
    // Fonts with equal differences share one encoding.
    result = imported.FindEqualEncoding(*encoding);
  } else if (encoding->baseEncoding == 3) {
    // The null is cached as well, so the next font naming this object gets the same answer without
    // parsing it again.
    if (number != 0) imported.encodingCache[number] = nullptr;
    return 0;
  }
  // Reached with no result either when no equal set of differences exists or when the encoding is
  // a bare base name. The list then takes ownership, and the cache and the caller keep plain
  // pointers into it.
  if (result == nullptr) {
    imported.encodings.push_back(std::move(encoding));
    result = imported.encodings.back().get();
  }
  if (number != 0) imported.encodingCache[number] = result;
  *out = result;
  return 0;
}

// Returns 1 when the descriptor was already imported, 0 when it was read now, and a negative code
// on failure, so callers test for less than zero and not for nonzero. Both successful ways raise
// useCount by one. The font type decides how the program is filed, and repair allows a tiny
// bounding box to be replaced.
EngineResult CPDFImport::ImportFontFile(int32_t fontType, ImportedFontDescriptor** out, const ObjectText& holder,
                                        const uint8_t* p, const uint8_t* end, bool repair) {
  *out = nullptr;
  ImportedObjects& imported = *document->Imported();
  uint32_t number = 0, generation = 0;
  if (ParseReference(SkipSpacesAndComments(p, end), end, nullptr, &number, &generation)) {
    auto cached = imported.descriptorCache.find(number);
    if (cached != imported.descriptorCache.end()) {
      *out = cached->second;
      ++cached->second->useCount;
      return 1;
    }
  }
  ObjectText dict;
  if (!ResolveDictionary(p, end, holder, &dict)) return kBadFont;
  imported.descriptors.push_back(std::make_unique<ImportedFontDescriptor>());
  ImportedFontDescriptor& d = *imported.descriptors.back();
  ++d.useCount;
  if (number != 0) imported.descriptorCache[number] = &d;
  *out = &d;
  static const char* const kKeys[] = {"/Ascent",   "/CapHeight", "/Descent",    "/Flags",       "/FontBBox",
                                      "/FontFile", "/FontFile2", "/FontFile3",  "/FontName",    "/ItalicAngle",
                                      "/MissingWidth", "/StemV"};
  EngineResult result = 0;
  ForEachKey(dict.body, dict.end, kKeys, static_cast<int32_t>(std::size(kKeys)),
             [&](int32_t key, const uint8_t* q) -> const uint8_t* {
    // The first failure is kept: once result is negative, a further call returns before it can
    // read an entry or overwrite the code.
    if (result < 0) return nullptr;
    double v = 0;
    switch (key) {
      case 0: case 1: case 2: case 9: case 10: case 11:
        if (!ReadNumber(q, dict.end, &v)) {
          // An unreadable /MissingWidth is passed over and hasMissingWidth stays as it was; the
          // other five numbers of this group refuse the descriptor.
          if (key != 10) result = kBadFont;
          break;
        }
        (key == 0 ? d.ascent : key == 1 ? d.capHeight : key == 2 ? d.descent : key == 9 ? d.italicAngle
                                                        : key == 10 ? d.missingWidth : d.stemV) = static_cast<float>(v);
        if (key == 10) d.hasMissingWidth = true;
        break;
      case 3:
        // The range spans signed and unsigned 32-bit values because some files write the flag word
        // as a negative number. Going through int64_t keeps its bits: -1 becomes 0xFFFFFFFF, the
        // same as 4294967295. A value outside the range is ignored.
        if (ReadNumber(q, dict.end, &v) && v >= INT32_MIN && v <= UINT32_MAX)
          d.flags = static_cast<uint32_t>(static_cast<int64_t>(v));
        break;
      case 4:
        if (!ReadBox(SkipSpacesAndComments(q, dict.end), dict.end, d.fontBBox)) result = kBadFont;
        break;
      case 8: {
        const uint8_t* e = dict.end;
        // Follow moves the pointer it is given, possibly into another object, so it works on a
        // copy; q is still needed below to step over this value in the descriptor.
        const uint8_t* n = q;
        if (Follow(&n, &e, nullptr)) ReadName(SkipSpacesAndComments(n, e), e, d.fontName);
        break;
      }
      default: {  // the program
        auto file = std::make_unique<FontFileImport>();
        // Keys 5, 6 and 7 become 0 for /FontFile, 1 for /FontFile2 and 2 for /FontFile3.
        file->fileKey = key - 5;
        uint32_t n = 0, g = 0;
        ObjectText stream;
        if (!ParseReference(SkipSpacesAndComments(q, dict.end), dict.end, nullptr, &n, &g) || !GetObject(n, &stream) ||
            stream.body >= stream.end || *stream.body != '<') {
          result = kBadFont;
          break;
        }
        const uint8_t* streamDictEnd = SkipDictOrHexString(stream.body, stream.end);
        if (const uint8_t* s = FindDictKey("/Subtype", stream.body, streamDictEnd)) {
          static const char* const kSubtypes[] = {"/Type1C", "/CIDFontType0C", "/OpenType"};
          s = SkipSpacesAndComments(s, streamDictEnd);
          for (int32_t i = 0; i < 3; ++i)
            if (IsKeywordAt(kSubtypes[i], s, streamDictEnd)) file->subtype = i;
          // The loop stores 0, 1 or 2 on a match, so a subtype still at 9 was not recognised and
          // the font is refused.
          if (file->subtype == 9) {
            result = kBadFont;
            break;
          }
        } else if (file->fileKey == 2) {
          // /FontFile3 covers several program formats and /Subtype alone tells them apart, so it
          // cannot be missing there. The other two keys do without it.
          result = kBadFont;
          break;
        }
        // For types 0, 1 and 3 the font type outranks the key the program was found under: a type
        // 0 font with its program under /FontFile2 is filed as 0. Type 2, passed for descendant
        // CID fonts, keeps the key as found, and so does /FontFile3.
        if (file->fileKey < 2 && (fontType == 0 || fontType == 3)) file->fileKey = 0;
        if (file->fileKey < 2 && fontType == 1) file->fileKey = 1;
        static const char* const kLengths[] = {"/Length1", "/Length2", "/Length3"};
        int32_t* lengths[] = {&file->length1, &file->length2, &file->length3};
        for (int32_t i = 0; i < 3; ++i)
          if (const uint8_t* s = FindDictKey(kLengths[i], stream.body, streamDictEnd)) {
            uint32_t len = 0;
            if (!ReadInt(SkipSpacesAndComments(s, streamDictEnd), streamDictEnd, &len)) {
              result = kBadFont;
              // A break would leave just the loop over the lengths and go on to decode the
              // program, so the callback itself returns.
              return nullptr;
            }
            *lengths[i] = static_cast<int32_t>(std::min<uint32_t>(len, INT32_MAX));
          }
        FilterBuffer data;
        const EngineResult r = ReadObjectStream(stream, data, false);
        if (r < 0) {
          std::free(data.data);
          result = r;
          break;
        }
        try {
          if (data.data != nullptr && data.length > 0) file->data.assign(data.data, data.data + data.length);
        } catch (const std::bad_alloc&) {
          result = kOutOfMemory;
        }
        std::free(data.data);
        // For type 1 the size of the decoded data replaces whatever /Length1 claimed.
        if (fontType == 1) file->length1 = static_cast<int32_t>(file->data.size());
        d.fontFile = std::move(file);
        break;
      }
    }
    return SkipValueToken(SkipSpacesAndComments(q, dict.end), dict.end);
  });
  if (result < 0) return result;
  // A box too small to hold any glyph is replaced.
  if (repair && (d.fontBBox[2] - d.fontBBox[0] < 100 || d.fontBBox[3] - d.fontBBox[1] < 500)) {
    // For example [0 -200 1000 200] is wide enough but only 400 high, under the 500 asked for, so
    // it is replaced. A descriptor found in the cache returned earlier and does not come through
    // here.
    const double box[4] = {0, -250, 1000, 900};
    std::copy(box, box + 4, d.fontBBox);
  }
  return 0;
}

// Fills two lists that run in parallel: glyphNames[i] belongs to procedures[i]. A value that is
// not a reference refuses the whole font, whereas a procedure that cannot be read costs just its
// own glyph.
EngineResult CPDFImport::ImportCharProcs(Type3Part& part, const ObjectText& holder, const uint8_t* p,
                                         const uint8_t* end) {
  ObjectText dict;
  if (!ResolveDictionary(p, end, holder, &dict)) return kBadFont;
  const uint8_t* q = dict.body;
  int32_t depth = 0;
  std::string name;
  try {
    while (NextKey(&q, dict.end, &depth)) {
      ReadName(q, dict.end, name);
      part.glyphNames.push_back(name);
      q = SkipNameChars(q, dict.end);
      const uint8_t* value = SkipSpacesAndComments(q, dict.end);
      uint32_t n = 0, g = 0;
      if (!ParseReference(value, dict.end, nullptr, &n, &g)) return kBadFont;
      q = SkipValueToken(value, dict.end);
      // The procedure is kept decoded for content parsing; one that cannot
      // be read draws nothing.
      std::unique_ptr<CStream> procedure;
      ObjectText object;
      if (GetObject(n, &object)) {
        procedure = std::make_unique<CStream>(1024);
        const EngineResult r = ReadStreamObject(object, *procedure);
        // Running out of memory is not a fault of the glyph, so it is reported and not turned into
        // an empty procedure.
        if (r == kOutOfMemory) return r;
        if (r < 0) procedure.reset();
      }
      // A null is pushed too; skipping it would shift the later procedures against their names.
      part.procedures.push_back(std::move(procedure));
    }
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return 0;
}

// Returns false when the key is missing, cannot be followed or does not hold a literal or
// hexadecimal string. A string for which ReadString gives no block still counts as found and
// leaves out empty.
bool CPDFImport::ReadPlainString(const char* key, const ObjectText& dict, std::string& out) {
  const uint8_t* q = FindDictKey(key, dict.body, dict.end);
  const uint8_t* e = dict.end;
  ObjectText in = dict;
  if (q == nullptr || !Follow(&q, &e, &in)) return false;
  q = SkipSpacesAndComments(q, e);
  if (q >= e || (*q != '(' && *q != '<')) return false;
  uint32_t length = 0;
  uint8_t* block = ReadString(q, e, in, &length, nullptr);
  out.assign(reinterpret_cast<const char*>(block), block != nullptr ? length : 0);
  std::free(block);
  return true;
}

// Serves both CMaps and CID fonts. All three entries are required, and the strings may already be
// filled when a later entry fails, so the outputs count only on success.
EngineResult CPDFImport::ReadCIDSystemInfo(std::string& registry, std::string& ordering, int32_t* supplement,
                                           const ObjectText& holder, const uint8_t* p, const uint8_t* end) {
  ObjectText dict;
  if (!ResolveDictionary(p, end, holder, &dict)) return kBadFont;
  if (!ReadPlainString("/Registry", dict, registry) || !ReadPlainString("/Ordering", dict, ordering)) return kBadFont;
  const uint8_t* q = FindDictKey("/Supplement", dict.body, dict.end);
  double v = 0;
  // The bounds are checked before the cast, since a double beyond the range of int32_t has no
  // defined conversion.
  if (q == nullptr || !ReadNumber(q, dict.end, &v) || !(v >= INT32_MIN && v <= INT32_MAX)) return kBadFont;
  *supplement = static_cast<int32_t>(v);
  return 0;
}

// Reads the two forms a width array mixes: a first code with a list, or a first code, a last code
// and one value for all between. [10 [500 600] 20 29 1000] gives 500 to CID 10, 600 to 11 and 1000
// to 20 through 29. With vertical set, three numbers w, x and y stand where one width would.
EngineResult CPDFImport::ReadCIDWidths(CIDWidthList& list, const ObjectText& holder, const uint8_t* p,
                                       const uint8_t* end, bool vertical) {
  (void)holder;
  list.clear();
  if (!Follow(&p, &end, nullptr)) return kBadFont;
  p = SkipSpacesAndComments(p, end);
  if (p >= end || *p != '[') return kBadFont;
  const uint8_t* stop = SkipArray(p, end);
  // The closing bracket is cut off so that the loop ends at stop; otherwise ReadCode would meet
  // the bracket, find no number and refuse a well-formed array.
  if (stop > p && stop[-1] == ']') --stop;
  const auto number = [&](const uint8_t*& q, double* v) {
    q = SkipSpacesAndComments(q, stop);
    return ParseDouble(q, stop, v, &q);
  };
  try {
    for (const uint8_t* q = SkipSpacesAndComments(p + 1, stop); q < stop; q = SkipSpacesAndComments(q, stop)) {
      uint32_t first = 0;
      bool isNumber = false;
      // Every code, first and last alike, is bounded to 0-65535 and read
      // without wrapping.
      if (!ReadCode(q, stop, &first, &isNumber)) return kBadFont;
      q = SkipSpacesAndComments(q, stop);
      if (q < stop && *q == '[') {
        // The position after the inner array is taken beforehand, so the outer loop resumes there
        // even if something other than a number ended the inner reading early.
        const uint8_t* close = SkipArray(q, stop);
        const uint8_t* r = q + 1;
        if (!vertical) {
          std::vector<float> widths;
          double v;
          while (number(r, &v)) widths.push_back(static_cast<float>(v));
          if (first + widths.size() > kMaxCID + 1) return kBadFont;
          list.push_back(std::make_unique<CCIDWidthList>(first, std::move(widths)));
        } else {
          std::vector<VerticalMetric> metrics;
          double w, x, y;
          // A missing w ends the list normally, but once w is read both x and y must follow: five
          // numbers are one metric and a broken second one, and are refused.
          while (number(r, &w)) {
            if (!number(r, &x) || !number(r, &y)) return kBadFont;
            metrics.push_back({static_cast<float>(w), Truncate16(x), Truncate16(y)});
          }
          if (first + metrics.size() > kMaxCID + 1) return kBadFont;
          list.push_back(std::make_unique<CCIDWidthList2>(first, std::move(metrics)));
        }
        q = close;
        continue;
      }
      uint32_t last = 0;
      // Equal codes are allowed and describe a single CID; a reversed range is refused.
      if (!ReadCode(q, stop, &last, &isNumber) || last < first) return kBadFont;
      double w;
      if (!number(q, &w)) return kBadFont;
      if (!vertical) {
        list.push_back(std::make_unique<CCIDWidthRange>(first, last, static_cast<float>(w)));
      } else {
        double x, y;
        if (!number(q, &x) || !number(q, &y)) return kBadFont;
        list.push_back(std::make_unique<CCIDWidthRange2>(first, last,
                                                         VerticalMetric{static_cast<float>(w), Truncate16(x), Truncate16(y)}));
      }
    }
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return list.empty() ? 0 : CheckWidths(list, vertical);
}

// Fills out in one of two ways: cmapName for a predefined CMap, or cmap for an embedded one owned
// by the imported objects. It recurses through ReadCMapObject, which calls back here with depth +
// 1 for /UseCMap; a font's own /Encoding starts at 0. On failure out.tooDeep tells the caller
// whether depth was the reason.
EngineResult CPDFImport::ImportCMap(CMapHolder& out, const ObjectText& /*holder*/, const uint8_t* p, const uint8_t* end,
                                    int32_t depth) {
  if (depth >= kMaxUseCMapDepth) {
    out.tooDeep = true;
    return kBadFont;
  }
  const uint8_t* v = SkipSpacesAndComments(p, end);
  if (v < end && *v == '/') {
    ReadName(v, end, out.cmapName);
    return 0;
  }
  uint32_t n = 0, g = 0;
  ObjectText stream;
  if (!ParseReference(v, end, nullptr, &n, &g)) return kBadFont;
  // Each CMap object is imported once and shared by every font and CMap
  // naming it; one reached again while it is being imported is a cycle. One
  // refused only for its depth is read again where named nearer the head of
  // its chain (its own entries are read only once its chain is whole, and
  // the depth falls each time, so it is read a bounded number of times).
  ImportedObjects& imported = *document->Imported();
  if (auto cached = imported.cmapCache.find(n); cached != imported.cmapCache.end()) {
    ImportedCMap& cmap = *cached->second;
    if (cmap.busy) return kBadFont;
    // A finished CMap brings its own parents along, so their number counts together with the depth
    // here: a chain of 10 may be named at depth 6, giving 16, but not at depth 7.
    if (cmap.result >= 0 && depth + cmap.chain <= kMaxUseCMapDepth) {
      out.cmap = &cmap;
      return 0;
    }
    // With tooDeepFrom at 5, naming the CMap at depth 5 or more is refused at once, and at depth 3
    // it falls through to be read again. INT32_MAX means depth was not the cause of the failure,
    // so another attempt would change nothing.
    out.tooDeep = cmap.result >= 0 || depth >= cmap.tooDeepFrom;
    if (out.tooDeep || cmap.tooDeepFrom == INT32_MAX) return kBadFont;
  }
  if (!GetObject(n, &stream)) return kBadFont;
  const uint8_t* q = SkipSpacesAndComments(stream.body, stream.end);
  // A name standing in an object of its own names a predefined CMap.
  if (q < stream.end && *q == '/') return ReadName(q, stream.end, out.cmapName) ? 0 : kBadFont;
  if (q >= stream.end || *q != '<') return kBadFont;
  const uint8_t* dictEnd = SkipDictOrHexString(q, stream.end);
  try {
    imported.cmaps.push_back(std::make_unique<ImportedCMap>());
    imported.cmapCache[n] = imported.cmaps.back().get();
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  // This refers to the object behind the unique_ptr, not to the list slot, so it stays valid while
  // nested imports add further CMaps to the list.
  ImportedCMap& cmap = *imported.cmaps.back();
  out.cmap = &cmap;
  cmap.busy = true;
  cmap.result = ReadCMapObject(cmap, stream, q, dictEnd, depth);
  cmap.busy = false;
  // Passing the flag up lets each user in the chain record its own depth. When a parent would
  // stand at depth 16, the CMap at 15 records 15, the one using it at 14 records 14, and so on up
  // to the head.
  out.tooDeep = cmap.result < 0 && cmap.tooDeepFrom != INT32_MAX;
  return cmap.result;
}

// The name and system info are required and are read before the parent; the stream's bytes come
// last. A failing parent therefore refuses this CMap before its data is decoded.
EngineResult CPDFImport::ReadCMapObject(ImportedCMap& cmap, const ObjectText& stream, const uint8_t* q,
                                        const uint8_t* dictEnd, int32_t depth) {
  const uint8_t* s = FindDictKey("/CMapName", q, dictEnd);
  if (s == nullptr || !ReadName(SkipSpacesAndComments(s, dictEnd), dictEnd, cmap.cmapName)) return kBadFont;
  s = FindDictKey("/CIDSystemInfo", q, dictEnd);
  if (s == nullptr) return kBadFont;
  if (const EngineResult r = ReadCIDSystemInfo(cmap.registry, cmap.ordering, &cmap.supplement, stream, s, dictEnd);
      r < 0)
    return r;
  // A writing mode other than 0 or 1 is ignored and the field keeps its initial value.
  if ((s = FindDictKey("/WMode", q, dictEnd)) != nullptr) {
    double w = 0;
    if (ReadNumber(s, dictEnd, &w) && (w == 0 || w == 1)) cmap.wMode = static_cast<int32_t>(w);
  }
  // The CMap it uses, and then its own entries, which win for their codes.
  if ((s = FindDictKey("/UseCMap", q, dictEnd)) != nullptr) {
    cmap.useCMap = std::make_unique<CMapHolder>();
    if (const EngineResult r = ImportCMap(*cmap.useCMap, stream, s, dictEnd, depth + 1); r < 0) {
      if (cmap.useCMap->tooDeep) cmap.tooDeepFrom = depth;
      return r;
    }
    if (cmap.useCMap->cmap != nullptr) cmap.chain = 1 + cmap.useCMap->cmap->chain;
  }
  FilterBuffer data;
  const EngineResult r = ReadObjectStream(stream, data, false);
  if (r >= 0 && data.data != nullptr && data.length > 0) {
    try {
      cmap.data.assign(data.data, data.data + data.length);
    } catch (const std::bad_alloc&) {
      std::free(data.data);
      return kOutOfMemory;
    }
  }
  std::free(data.data);
  // A stream that fails without a fatal error leaves data empty, and the CMap is still accepted
  // with its name, system info and parent.
  return IsFatal(r) ? r : 0;
}

// Imports the first element of the /DescendantFonts array. Returns 1 for a font already in the
// cache, 0 for one read now and a negative code on failure; *out borrows from the document's
// imported objects.
EngineResult CPDFImport::ImportCIDFont(CIDFontImport** out, const ObjectText& holder, const uint8_t* p,
                                       const uint8_t* end) {
  *out = nullptr;
  ObjectText in = holder;
  if (!Follow(&p, &end, &in)) return kBadFont;
  p = SkipSpacesAndComments(p, end);
  if (p >= end || *p != '[') return kBadFont;
  const uint8_t* stop = SkipArray(p, end);
  const uint8_t* first = SkipSpacesAndComments(p + 1, stop);
  ImportedObjects& imported = *document->Imported();
  uint32_t number = 0, generation = 0;
  if (ParseReference(first, stop, nullptr, &number, &generation)) {
    auto cached = imported.cidFontCache.find(number);
    if (cached != imported.cidFontCache.end()) {
      *out = cached->second;
      return 1;
    }
  }
  ObjectText dict;
  if (!ResolveDictionary(first, stop, in, &dict)) return kBadFont;
  imported.cidFonts.push_back(std::make_unique<CIDFontImport>());
  CIDFontImport& font = *imported.cidFonts.back();
  if (number != 0) imported.cidFontCache[number] = &font;
  *out = &font;

  std::string name;
  const uint8_t* q = FindDictKey("/Subtype", dict.body, dict.end);
  if (q == nullptr) return kBadFont;
  q = SkipSpacesAndComments(q, dict.end);
  const uint8_t* e = dict.end;
  if (!Follow(&q, &e, nullptr) || !ReadName(SkipSpacesAndComments(q, e), e, name)) return kBadFont;
  if (name == "CIDFontType0")
    font.kind = 0;
  else if (name == "CIDFontType2")
    font.kind = 1;
  else
    return kUnknownFontFormat;
  if ((q = FindDictKey("/BaseFont", dict.body, dict.end)) == nullptr) return kBadFont;
  e = dict.end;
  if (!Follow(&q, &e, nullptr) || !ReadName(SkipSpacesAndComments(q, e), e, font.baseFont)) return kBadFont;
  if ((q = FindDictKey("/CIDSystemInfo", dict.body, dict.end)) == nullptr) return kBadFont;
  if (const EngineResult r = ReadCIDSystemInfo(font.registry, font.ordering, &font.supplement, dict, q, dict.end);
      r < 0)
    return r;
  if ((q = FindDictKey("/FontDescriptor", dict.body, dict.end)) == nullptr) return kBadFont;
  // Type 2 makes ImportFontFile keep the program under the key it was found with. A return of 1
  // means a shared descriptor and is a success.
  if (const EngineResult r = ImportFontFile(2, &font.descriptor, dict, q, dict.end, true); r < 0) return r;
  double v = 0;
  font.dw = 1000;  // what readers take when /DW is absent
  if ((q = FindDictKey("/DW", dict.body, dict.end)) != nullptr && ReadNumber(q, dict.end, &v)) font.dw = Truncate16(v);
  font.defaultWidth = font.dw;
  if ((q = FindDictKey("/DW2", dict.body, dict.end)) != nullptr) {
    const int32_t n = ReadFloatVector(font.dw2, 2, q, dict.end);
    // A /DW2 that is missing or not an array does not refuse the font; just a fatal error such as
    // lack of memory is passed on.
    if (n < 0 && IsFatal(n)) return n;
  }
  if ((q = FindDictKey("/W", dict.body, dict.end)) != nullptr)
    if (const EngineResult r = ReadCIDWidths(font.w, dict, q, dict.end, false); r < 0) return r;
  if ((q = FindDictKey("/W2", dict.body, dict.end)) != nullptr)
    if (const EngineResult r = ReadCIDWidths(font.w2, dict, q, dict.end, true); r < 0) return r;
  // The map is read for CIDFontType2 alone, and only when it is a stream reference. A name such as
  // /Identity leaves hasCidToGidMap as it was, with no table to consult.
  if (font.kind == 1 && (q = FindDictKey("/CIDToGIDMap", dict.body, dict.end)) != nullptr) {
    const uint8_t* m = SkipSpacesAndComments(q, dict.end);
    uint32_t n = 0, g = 0;
    if (ParseReference(m, dict.end, nullptr, &n, &g)) {
      if (const EngineResult r = ReadDecodedStream(font.cidToGidMap, m, dict.end); r < 0) return r;
      font.hasCidToGidMap = true;
    }
  }
  return 0;
}

// Reads the entries according to record.fontType, which the caller must have set. Type 2 goes
// through its CMap and descendant and returns early. Type 4 is a Type 3 font, for which the box,
// matrix, procedures, code range, widths and encoding are mandatory; the remaining types may lack
// any of these.
EngineResult CPDFImport::ReadFontRecord(const ObjectText& dict, ImportedFontRecord& record) {
  const int32_t type = record.fontType;
  const uint8_t* q = nullptr;
  if ((q = FindDictKey("/ToUnicode", dict.body, dict.end)) != nullptr) {
    const uint8_t* v = SkipSpacesAndComments(q, dict.end);
    uint32_t n = 0, g = 0;
    if (ParseReference(v, dict.end, nullptr, &n, &g)) {
      // Fonts naming one map share its decoded bytes and the code map read
      // from them.
      ImportedObjects& imported = *document->Imported();
      if (auto cached = imported.toUnicodeCache.find(n); cached != imported.toUnicodeCache.end()) {
        record.toUnicode = cached->second;
      } else {
        try {
          auto map = std::make_shared<ImportedToUnicode>();
          // The map enters the cache after its stream has been read, so a failed read leaves no
          // empty map for other fonts to pick up.
          if (const EngineResult r = ReadDecodedStream(map->data, v, dict.end); r < 0) return r;
          imported.toUnicodeCache[n] = map;
          record.toUnicode = std::move(map);
        } catch (const std::bad_alloc&) {
          return kOutOfMemory;
        }
      }
      record.hasToUnicode = true;
    }
  }
  if ((q = FindDictKey("/Name", dict.body, dict.end)) != nullptr)
    ReadName(SkipSpacesAndComments(q, dict.end), dict.end, record.resourceName);
  if (type == 2) {
    record.encodingPart = std::make_unique<CMapHolder>();
    if ((q = FindDictKey("/Encoding", dict.body, dict.end)) == nullptr) return kBadFont;
    if (const EngineResult r = ImportCMap(*record.encodingPart, dict, q, dict.end, 0); r < 0) return r;
    if ((q = FindDictKey("/DescendantFonts", dict.body, dict.end)) == nullptr) return kBadFont;
    if (const EngineResult r = ImportCIDFont(&record.descendant, dict, q, dict.end); r < 0) return r;
    // The descriptor is the descendant's own, shared by pointer; a composite font's dictionary is
    // not searched for one.
    record.descriptor = record.descendant->descriptor;
    return 0;
  }
  if (type == 4) {
    record.type3 = std::make_unique<Type3Part>();
    Type3Part& t3 = *record.type3;
    // Sized for the matrix, the larger of the two; the box uses the first four places. A count
    // other than exactly 4 or 6 refuses the font.
    float values[6];
    if ((q = FindDictKey("/FontBBox", dict.body, dict.end)) == nullptr || ReadNumbers(q, dict.end, values, 4) != 4)
      return kBadFont;
    std::copy(values, values + 4, t3.fontBBox);
    if ((q = FindDictKey("/FontMatrix", dict.body, dict.end)) == nullptr || ReadNumbers(q, dict.end, values, 6) != 6)
      return kBadFont;
    std::copy(values, values + 6, t3.fontMatrix);
    if ((q = FindDictKey("/CharProcs", dict.body, dict.end)) == nullptr) return kBadFont;
    if (const EngineResult r = ImportCharProcs(t3, dict, q, dict.end); r < 0) return r;
  }
  // First and last code, widths.
  double v = 0;
  if ((q = FindDictKey("/FirstChar", dict.body, dict.end)) != nullptr) {
    // Codes are not negative; the last code is counted on from the first.
    if (!ReadNumber(q, dict.end, &v) || !(v >= 0 && v <= INT32_MAX)) return kBadFont;
    record.firstChar = static_cast<int32_t>(v);
  } else if (type == 4) {
    return kBadFont;
  }
  if ((q = FindDictKey("/LastChar", dict.body, dict.end)) != nullptr) {
    // Unlike the first code, the last may be negative: first 0 with last -1 describes a font of no
    // codes and gives an expected count of 0 below.
    if (!ReadNumber(q, dict.end, &v) || !(v >= INT32_MIN && v <= INT32_MAX)) return kBadFont;
    record.lastChar = static_cast<int32_t>(v);
  } else if (type == 4) {
    return kBadFont;
  }
  if ((q = FindDictKey("/Widths", dict.body, dict.end)) != nullptr) {
    // Worked out in 64 bits because the difference of two 32-bit codes, plus one, can overflow.
    // Codes 32 to 126 expect 95 widths: an array of 100 is cut to 95, and one of 90 moves lastChar
    // back to 121, so the widths and the code range always agree.
    const int64_t expected = static_cast<int64_t>(record.lastChar) - record.firstChar + 1;
    if (expected < 0) return kBadFont;
    const int32_t n = ReadFloatVector(record.widths, static_cast<int32_t>(std::min<int64_t>(expected, INT32_MAX)), q,
                                      dict.end);
    // A Type 3 font reports any failure here as a bad font, while the other types pass on the
    // code, which keeps kObjectNotFound distinct.
    if (n < 0) return type == 4 ? kBadFont : n;
    if (n > expected)
      record.widths.resize(static_cast<size_t>(expected));
    else
      record.lastChar = record.firstChar + n - 1;
    record.hasWidths = true;
  } else if (type == 4) {
    return kBadFont;
  }
  // Type 4 is passed with repair off, so its descriptor keeps the box as written.
  if ((q = FindDictKey("/FontDescriptor", dict.body, dict.end)) != nullptr)
    if (const EngineResult r = ImportFontFile(type, &record.descriptor, dict, q, dict.end, type != 4); r < 0)
      return r;
  if ((q = FindDictKey("/Encoding", dict.body, dict.end)) != nullptr) {
    // The result may be a success with a null encoding, so a Type 3 font is required to have the
    // entry but not to yield an encoding from it.
    if (const EngineResult r = ImportEncoding(&record.encoding, dict, q, dict.end); r < 0) return r;
  } else if (type == 4) {
    return kBadFont;
  }
  return 0;
}

}  // namespace ZADADU
