// Objects the output model has no class for (a page's /Trans and
// /BoxColorInfo and what they refer to) copied as stored syntax: their text
// cut into pieces with strings decrypted, references to be renumbered,
// references to pages pointed at the output pages and rectangles scaled.
#include <cstdlib>
#include <cstring>
#include <new>

#include "document/pdf.h"
#include "foundation/format.h"
#include "foundation/number_parse.h"
#include "foundation/token_scanner.h"
#include "import/dict_scan.h"
#include "import/import_nesting.h"
#include "import/pdf_import.h"

namespace ZADADU {

namespace {

// Pieces are written in the order they are added, so callers must flush earlier text first. With
// null bytes the piece has a kind but no data.
EngineResult AddChunk(RawObject& raw, int32_t kind, const void* bytes, uint32_t n) {
  ImportedDataChunk* chunk = raw.chunks.AddNew();
  if (chunk == nullptr) return kOutOfMemory;
  chunk->kind = kind;
  if (bytes != nullptr && chunk->SetData(bytes, n) < 0) return kOutOfMemory;
  return 0;
}

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

// Cuts the text into pieces; it serves arrays and parts of dictionaries as well. Text that needs
// no change is gathered from text up to p and added in one go: "<< /S 12 0 R >>" gives "<< /S ", a
// reference to 12 and " >>". With plain set, destinations and rectangles are copied like anything
// else.
EngineResult CPDFImport::CopyRawDictionary(const ObjectText& holder, const uint8_t* start, const uint8_t* end,
                                           RawObject& raw, bool plain) {
  const uint8_t* text = start;  // the text not yet copied
  auto flush = [&](const uint8_t* upTo) -> EngineResult {
    if (upTo <= text) return 0;
    const EngineResult r = AddChunk(raw, ImportedDataChunk::kTokens, text, static_cast<uint32_t>(upTo - text));
    text = upTo;
    return r;
  };
  const uint8_t* p = start;
  while (p < end) {
    const uint8_t c = *p;
    // Comments are stepped over so that brackets or digits in them are not taken for tokens. They
    // stay part of the gathered text.
    if (c == '%') {
      while (p < end && *p != '\r' && *p != '\n') ++p;
      continue;
    }
    if (c == '(' || (c == '<' && (p + 1 >= end || p[1] != '<'))) {
      uint32_t length = 0;
      const uint8_t* behind = p;
      uint8_t* bytes = ReadString(p, end, holder, &length, &behind);
      // A string that cannot be read is left in the gathered text as it stands, since text is not
      // moved on. The scan still advances by at least one byte.
      if (bytes != nullptr) {
        EngineResult r = flush(p);
        if (r >= 0) r = AddChunk(raw, ImportedDataChunk::kString, bytes, length);
        std::free(bytes);
        if (r < 0) return r;
        text = behind;
      }
      p = behind > p ? behind : p + 1;
      continue;
    }
    if (c == '<') {
      // Both brackets are passed at once, or the second would look like the start of a hexadecimal
      // string.
      p += 2;
      continue;
    }
    if (c == '/') {
      const uint8_t* nameEnd = SkipNameChars(p, end);
      const uint32_t n = static_cast<uint32_t>(nameEnd - p);
      const uint8_t* value = SkipSpacesAndComments(nameEnd, end);
      // /D may also hold something else, such as a dash array. ImportRawDestination then gives 3,
      // and the value is scanned like any other.
      if (!plain && ((n == 2 && p[1] == 'D') || (n == 5 && std::memcmp(p, "/Dest", 5) == 0))) {
        // A destination becomes the output page and its position.
        DestRecord dest;
        const uint8_t* behind = value;
        const EngineResult taken = ImportRawDestination(holder, value, end, &behind, &dest);
        if (taken < 0) return taken;
        if (taken == 0) {
          // The key and the space behind it go out with the earlier text, so the destination piece
          // replaces the value alone.
          if (const EngineResult r = flush(value); r < 0) return r;
          ImportedDataChunk* chunk = raw.chunks.AddNew();
          if (chunk == nullptr) return kOutOfMemory;
          chunk->kind = ImportedDataChunk::kDestination;
          chunk->dest.reset(new (std::nothrow) DestRecord(dest));
          if (!chunk->dest) return kOutOfMemory;
          text = p = behind;
          continue;
        }
      }
      if (!plain && ((n == 2 && p[1] == 'R') || (n == 5 && std::memcmp(p, "/Rect", 5) == 0)) && value < end &&
          *value == '[') {
        double box[4];
        if (!ReadBox(value, end, box)) return kBadObject;
        // The opening bracket goes out with the earlier text and the four numbers are replaced.
        // With scaleX 2 and scaleY 0.5, [10 20 110 220] becomes 20 10 220 110.
        if (const EngineResult r = flush(value + 1); r < 0) return r;
        char formatted[160];
        FormatText(formatted, formatted + sizeof formatted - 1, "%f %f %f %f", box[0] * scaleX, box[1] * scaleY,
                   box[2] * scaleX, box[3] * scaleY);
        if (const EngineResult r = AddChunk(raw, ImportedDataChunk::kVerbatim, formatted,
                                            static_cast<uint32_t>(std::strlen(formatted)));
            r < 0)
          return r;
        // The closing bracket stays in the text that follows.
        const uint8_t* q = value + 1;
        // Steps over the four source numbers by parsing them, so that copying resumes right behind
        // the last one.
        for (int i = 0; i < 4; ++i) {
          q = SkipSpacesAndComments(q, end);
          double v;
          ParseDouble(q, end, &v, &q);
        }
        text = p = q;
        continue;
      }
      p = nameEnd > p ? nameEnd : p + 1;
      continue;
    }
    if (IsDigit(c)) {
      uint32_t number, generation;
      const uint8_t* behind = p;
      // A number that starts no reference is skipped as a whole below, so its later digits are not
      // tried as the start of one.
      if (ParseReference(p, end, &behind, &number, &generation)) {
        if (const EngineResult r = flush(p); r < 0) return r;
        ImportedDataChunk* chunk = raw.chunks.AddNew();
        if (chunk == nullptr) return kOutOfMemory;
        // A page must not be copied as an ordinary object, so a reference to one is tied to the
        // matching page of the document. Other references keep their source number until they are
        // renumbered.
        const int32_t page = LookupObjectMap(number);
        if (page >= 0) {
          chunk->kind = ImportedDataChunk::kPageReference;
          chunk->target = document->NewPageReferenceTarget(DocumentPageIndex(page));
          if (chunk->target == nullptr) return kOutOfMemory;
        } else {
          chunk->kind = ImportedDataChunk::kReference;
          chunk->sourceNumber = number;
        }
        text = p = behind;
        continue;
      }
      while (p < end && !IsTokenEnd(*p)) ++p;
      continue;
    }
    ++p;
  }
  // Whatever follows the last replaced value, at least the closing brackets of a whole dictionary,
  // is still waiting here.
  return flush(end);
}

// Gives 0 when the value was taken as a destination, 3 when it is something else and should be
// copied as plain syntax, and a negative error otherwise. Only with 0 is behind set, so the caller
// must not use it after a 3.
EngineResult CPDFImport::ImportRawDestination(const ObjectText& holder, const uint8_t* value, const uint8_t* end,
                                              const uint8_t** behind, DestRecord* dest) {
  const uint8_t* p = SkipSpacesAndComments(value, end);
  if (p >= end || (*p == '<' && end - p >= 2 && p[1] == '<')) return 3;
  const uint8_t* after = SkipValueToken(p, end);
  if (*p == '[') {
    // The page must be followed by the fit name: [3 2] is a dash array.
    const uint8_t* q = SkipSpacesAndComments(p + 1, end);
    DestRecord page;
    if (!ReadDestPage(&q, end, &page) || (q = SkipSpacesAndComments(q, end)) >= end || *q != '/') return 3;
  } else if (*p != '(' && *p != '<' && *p != '/') {
    // A reference leads to a dictionary that holds the destination.
    uint32_t n, g;
    // The end is set anew here, because a reference is three tokens and all of them have to be
    // replaced.
    if (!ParseReference(p, end, &after, &n, &g)) return 3;
    ObjectText object;
    if (!GetObject(n, &object)) return kBadObject;
    const uint8_t* body = SkipSpacesAndComments(object.body, object.end);
    if (object.end - body < 2 || body[0] != '<' || body[1] != '<') return 3;
  }
  if (!ReadDestination(p, after, holder, dest, 0, true)) return 3;
  *behind = after;
  return 0;
}

// Copies one indirect object, choosing by its first character. Simple values become a single
// piece, arrays and dictionaries go through CopyRawDictionary, and a stream ends with a piece for
// its decoded data.
EngineResult CPDFImport::ImportRawObject(uint32_t number, RawObject& raw) {
  ObjectText object;
  if (!GetObject(number, &object)) return kObjectNotFound;
  const uint8_t* p = SkipSpacesAndComments(object.body, object.end);
  const uint8_t* end = object.end;
  if (p >= end) return kBadValue;
  const uint8_t c = *p;
  if (c == '(' || (c == '<' && (p + 1 >= end || p[1] != '<'))) {
    uint32_t length = 0;
    uint8_t* bytes = ReadString(p, end, object, &length, nullptr);
    if (bytes == nullptr) return 0;
    const EngineResult r = AddChunk(raw, ImportedDataChunk::kString, bytes, length);
    std::free(bytes);
    return r;
  }
  if (c == '/') {
    const uint8_t* stop = SkipNameChars(p, end);
    if (stop - p <= 1) return 0;
    return AddChunk(raw, ImportedDataChunk::kTokensBlank, p, static_cast<uint32_t>(stop - p));
  }
  if (IsDigit(c)) {
    const uint8_t* stop = p;
    while (stop < end && !IsTokenEnd(*stop)) ++stop;
    return AddChunk(raw, ImportedDataChunk::kTokens, p, static_cast<uint32_t>(stop - p));
  }
  if (c == '[') return CopyRawDictionary(object, p, SkipArray(p, end), raw);
  // An object that ends before any value gives 20, which is not negative and so does not count as
  // a failure.
  if (IsKeywordAt("endobj", p, end)) return 20;
  if (c != '<') return kBadValue;

  const uint8_t* dictEnd = SkipDictOrHexString(p, end);
  const uint8_t* after = SkipSpacesAndComments(dictEnd, end);
  if (!IsKeywordAt("stream", after, end)) return CopyRawDictionary(object, p, dictEnd, raw);
  const uint8_t* lengthKey = FindDictKey("/Length", p, dictEnd);
  if (lengthKey == nullptr) return kBadStreamLength;
  uint32_t length = 0;
  if (!ReadInt(lengthKey, dictEnd, &length)) return kReadError;
  // The dictionary without /Length and its closing ">>": the stream writer
  // gives the length of what it writes and closes the dictionary.
  const uint8_t* keyStart = lengthKey - 7;
  const uint8_t* valueEnd = SkipValueToken(lengthKey, dictEnd);
  const uint8_t* dictClose = dictEnd - 2 >= p ? dictEnd - 2 : dictEnd;
  // The dictionary is copied in two parts around the length: "<< /A 1 /Length 5 /B 2 >>" gives "<<
  // /A 1 " and then " /B 2 ".
  if (const EngineResult r = CopyRawDictionary(object, p, keyStart, raw); r < 0) return r;
  if (valueEnd < dictClose) {
    if (const EngineResult r = CopyRawDictionary(object, valueEnd, dictClose, raw); r < 0) return r;
  }
  FilterBuffer data;
  // Decryption is asked for only if the file is encrypted and the object is stored at an offset of
  // its own.
  const EngineResult r = ReadStreamBody(dictEnd, end, length, data, encrypted && object.kind == kAtOffset, object);
  if (r < 0) return r;
  ImportedDataChunk* chunk = raw.chunks.AddNew();
  if (chunk == nullptr) {
    std::free(data.data);
    return kOutOfMemory;
  }
  chunk->kind = ImportedDataChunk::kStreamData;
  // An empty stream still needs its tail.
  const EngineResult set = chunk->SetData(data.data, data.data != nullptr ? static_cast<uint32_t>(data.length) : 0);
  // The buffer is freed here whether or not SetData succeeded, and also on the path where no piece
  // could be made.
  std::free(data.data);
  return set < 0 ? set : 0;
}

// Handles a page entry given as a reference, a direct dictionary or an array of references. Only
// fatal errors are passed on, so an entry that cannot be copied does not stop the page.
EngineResult CPDFImport::ImportPageRawEntry(int32_t kind, const ObjectText& holder, const uint8_t* p,
                                            const uint8_t* end) {
  const uint32_t bit = kind == 0 ? 0x800u : 0x200u;
  if ((importFlags & bit) == 0 || outputPage == nullptr) return 0;
  p = SkipSpacesAndComments(p, end);
  if (p >= end) return 0;
  if (IsDigit(*p)) {
    uint32_t n, g;
    if (!ParseReference(p, end, nullptr, &n, &g)) return 0;
    const EngineResult r = document->ImportRawObjectFor(outputPage, kind, n);
    return IsFatal(r) ? r : 0;
  }
  if (*p == '<') {
    RawObject* raw = document->NewRawObject();
    if (raw == nullptr) return kOutOfMemory;
    EngineResult r = CopyRawDictionary(holder, p, SkipDictOrHexString(p, end), *raw);
    // A direct dictionary has no object number in the source, so it is registered with 0.
    if (r >= 0) r = document->RegisterRawObject(outputPage, kind, 0, raw);
    return IsFatal(r) ? r : 0;
  }
  if (*p == '[') {
    const uint8_t* stop = SkipArray(p, end);
    // Each reference in the array is imported as an object of its own for the page. The loop ends
    // at the first element that is not a reference.
    for (const uint8_t* q = p + 1;;) {
      q = SkipSpacesAndComments(q, stop);
      uint32_t n, g;
      if (!ParseReference(q, stop, &q, &n, &g)) break;
      const EngineResult r = document->ImportRawObjectFor(outputPage, kind, n);
      if (IsFatal(r)) return r;
    }
  }
  return 0;
}

}  // namespace ZADADU
