// Stream objects of an import file: their bytes, their filter lists and
// decode parameters, and decoding through the filters.
#include <cstdlib>
#include <cstring>

#include "document/imported_objects.h"
#include "document/pdf.h"
#include "foundation/number_parse.h"
#include "foundation/stream.h"
#include "foundation/token_scanner.h"
#include "import/dict_scan.h"
#include "import/pdf_parser.h"

namespace ZADADU {

namespace {

// Reads the stream objects of an import file and undoes their filters. The /Filter names become a
// list first, and /DecodeParms is then matched to it by position, so the order of these two steps
// is fixed. ReadStream decodes through the whole list into plain bytes, for data the importer
// reads itself. DecodeStreamData takes off only some leading filters and leaves the rest in the
// list, which then describes the bytes handed over. Both get their bytes from ReadStreamBody,
// which decrypts before a filter runs.
struct FilterName {
  const char* name;
  int32_t type;  // -1: /Crypt, dropped from the list
};
// The first match wins, and a long name stands before a short form it begins with, such as
// /FlateDecode before /Fl. The types of real filters must be above 0, because readName adds no
// others to the list.
constexpr FilterName kFilterNames[] = {
    {"/ASCII85Decode", kFilterASCII85}, {"/A85", kFilterASCII85},     {"/ASCIIHexDecode", kFilterASCIIHex},
    {"/AHx", kFilterASCIIHex},          {"/CCITTFaxDecode", kFilterCCITTFax}, {"/CCF", kFilterCCITTFax},
    {"/DCTDecode", kFilterDCT},         {"/DCT", kFilterDCT},         {"/FlateDecode", kFilterFlate},
    {"/Fl", kFilterFlate},              {"/JBIG2Decode", kFilterJBIG2}, {"/JPXDecode", kFilterJPX},
    {"/LZWDecode", kFilterLZW},         {"/LZW", kFilterLZW},         {"/RunLengthDecode", kFilterRunLength},
    {"/RL", kFilterRunLength},          {"/Crypt", -1},
};

// Owns a FilterBuffer's data until released.
struct DataGuard {
  // A reference and not a copy of the pointer, so the block freed is the one the buffer holds at
  // the end, even if a filter has replaced it since.
  FilterBuffer& buffer;
  bool armed = true;
  ~DataGuard() {
    if (armed) {
      // Matches the malloc in ReadStreamBody. The fields are cleared as well, so that the caller's
      // buffer doesn't keep a pointer to freed memory.
      std::free(buffer.data);
      buffer.data = nullptr;
      buffer.length = 0;
    }
  }
};

bool IsTrue(const uint8_t* p, const uint8_t* end) { return IsKeywordAt("true", SkipSpacesAndComments(p, end), end); }

}  // namespace

// Copies the raw bytes behind the stream keyword into a new block that the caller must free.
// Returns the length after decryption, 0 for an empty stream or a negative error.
EngineResult CPDFParser::ReadStreamBody(const uint8_t* p, const uint8_t* end, int64_t length, FilterBuffer& out,
                                        bool decrypt, const ObjectText& holder) {
  out.data = nullptr;
  out.length = 0;
  if (length == 0) return 0;
  // The length comes from the file. Testing it against INT32_MAX first keeps the sum small, and
  // the spare bytes leave room for the keywords around the data.
  if (length < 0 || length > INT32_MAX || end - p < length + 20) return kStreamTooShort;
  p = SkipSpacesAndComments(p, end);
  if (end - p < 16 || std::memcmp(p, "stream", 6) != 0) return kStreamTooShort;
  p += 6;
  while (p < end && *p == ' ') ++p;
  // Takes CR, LF or the pair, each at most once: a second LF already belongs to the data.
  if (p < end && *p == '\r') ++p;
  if (p < end && *p == '\n') ++p;
  if (end - p < length + 10 && end - p < length) return kStreamTooShort;
  // Spaces, the keyword and the line end have moved p since the first test, and the copy below
  // must not read past end.
  if (end - p < length) return kStreamTooShort;
  // One byte more than the data, for a closing 0 that isn't counted in the length.
  auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length) + 1));
  if (block == nullptr) return kOutOfMemory;
  std::memcpy(block, p, static_cast<size_t>(length));
  block[length] = 0;
  uint32_t n = static_cast<uint32_t>(length);
  // Gets the address of n because decryption can change the length; out.length is therefore taken
  // from n and not from length.
  if (decrypt) DecryptStream(block, &n, holder);
  out.data = block;
  out.length = static_cast<int32_t>(n);
  return out.length;
}

EngineResult CPDFParser::ReadStream(const uint8_t* p, const uint8_t* end, int64_t length, FilterBuffer& out,
                                    const FilterList& filters, bool decrypt, const ObjectText& holder) {
  // Leaves on an error and on an empty stream alike, so the filters run only if there is data.
  if (EngineResult r = ReadStreamBody(p, end, length, out, decrypt, holder); r <= 0) return r;
  DataGuard guard{out};
  // The filters run in the order of the list, the first one being the outermost. Each takes its
  // input length from what the one before it left in out.
  for (const FilterEntry& entry : filters.entries) {
    if (out.data == nullptr) break;
    const uint32_t n = static_cast<uint32_t>(out.length);
    EngineResult r;
    switch (entry.kind) {
      case kFilterDecoded: continue;
      case kFilterASCII85: r = ASCII85Decode(out, n, true, nullptr); break;
      case kFilterASCIIHex: r = ASCIIHexDecode(out, n, true, nullptr); break;
      case kFilterFlate:
        r = FlateDecode(out, n, true, nullptr);
        // The predictor was applied before compression, so it is undone after decompression.
        if (r >= 0) r = ApplyPredictor(out, entry.params);
        break;
      case kFilterLZW: {
        // Without parameters the early change is 1, the default of the PDF standard.
        const int32_t early = entry.params != nullptr ? entry.params->earlyChange : 1;
        r = LZWDecode(out, n, early, true, nullptr);
        if (r >= 0) r = ApplyPredictor(out, entry.params);
        break;
      }
      case kFilterRunLength: r = RunLengthDecode(out, n, true, nullptr); break;
      // Image filters such as DCT or JPX end up here: this method gives plain bytes only and
      // refuses a stream that has one in its list.
      default: r = kDecompressError; break;
    }
    if (r < 0) return r;
  }
  // From here the caller owns the block; on the error returns above the guard has freed it.
  guard.armed = false;
  return out.length;
}

EngineResult CPDFParser::ReadStreamDict(uint32_t n, FilterBuffer& out, bool metadata) {
  out.data = nullptr;
  out.length = 0;
  // With this flag set, metadata is not read at all: the result is 0 with an empty buffer, and a
  // bit in state records it.
  if (metadata && (importFlags & 0x10000000) != 0) {
    state |= 0x10000;
    return 0;
  }
  ObjectText object;
  if (!GetObject(n, &object)) return kObjectNotFound;
  return ReadObjectStream(object, out, metadata);
}

// The text of the object must start with its dictionary, and the stream is expected right behind
// it. /Length is required, while a missing /Filter leaves the list empty and the bytes as they
// are.
EngineResult CPDFParser::ReadObjectStream(const ObjectText& object, FilterBuffer& out, bool metadata) {
  if (object.body >= object.end || *object.body != '<') return kStreamTooShort;
  const uint8_t* dictEnd = SkipDictOrHexString(object.body, object.end);
  const uint8_t* q = FindDictKey("/Length", object.body, dictEnd);
  uint32_t length = 0;
  if (q == nullptr || !ReadInt(q, dictEnd, &length)) return kReadError;
  FilterList filters;
  if ((q = FindDictKey("/Filter", object.body, dictEnd)) != nullptr) {
    if (EngineResult r = ReadFilterList(filters, q, dictEnd, nullptr); r < 0) return r;
  }
  // Has to follow the filter list, since the parameters are stored in its entries.
  if ((q = FindDictKey("/DecodeParms", object.body, dictEnd)) != nullptr) {
    if (EngineResult r = ReadDecodeParms(filters, q, dictEnd, nullptr); r < 0) return r;
  }
  // Objects inside an object stream were already decrypted along with it, so only those at their
  // own file offset are decrypted here. Metadata stays as it is if the file says that it isn't
  // encrypted.
  const bool decrypt = encrypted && object.kind == kAtOffset && !(metadata && !encryptMetadata);
  return ReadStream(dictEnd, object.end, length, out, filters, decrypt, object);
}

// Takes a single name or an array of names. A value that is neither, such as null, gives an empty
// list and no error. If behind is given, it receives the position after the value.
EngineResult CPDFParser::ReadFilterList(FilterList& list, const uint8_t* p, const uint8_t* end,
                                        const uint8_t** behind) {
  const uint8_t* valueEnd = end;
  bool followed = false;
  const uint8_t* start = p;
  if (!Follow(&p, &valueEnd, nullptr, &followed)) return kObjectNotFound;
  auto readName = [&](const uint8_t** q) -> EngineResult {
    for (const FilterName& f : kFilterNames) {
      if (IsKeywordAt(f.name, *q, valueEnd)) {
        *q += std::strlen(f.name);
        if (f.type > 0) list.Add(f.type);
        return 0;
      }
    }
    // One unknown name fails the whole list, because the data behind that filter couldn't be read.
    return kUnsupportedFilter;
  };
  const uint8_t* q = p;
  if (q < valueEnd && *q == '/') {
    if (EngineResult r = readName(&q); r < 0) return r;
  } else if (q < valueEnd && *q == '[') {
    ++q;
    for (;;) {
      q = SkipSpacesAndComments(q, valueEnd);
      if (q >= valueEnd || *q != '/') break;
      if (EngineResult r = readName(&q); r < 0) return r;
    }
    if (q < valueEnd && *q == ']') ++q;
  }
  // After a reference, q points into another object and says nothing about the caller's text, so
  // the position is worked out again from where the value began.
  if (behind != nullptr) *behind = followed ? SkipToken(SkipSpacesAndComments(start, end), end) : q;
  return 0;
}

EngineResult CPDFParser::ReadDecodeParms(FilterList& list, const uint8_t* p, const uint8_t* end,
                                         const uint8_t** behind) {
  const uint8_t* valueEnd = end;
  if (!Follow(&p, &valueEnd, nullptr)) return kObjectNotFound;
  if (p < valueEnd && *p == '[') {
    ++p;
    // The item at position i belongs to filter i. Items beyond the last filter are ignored, and
    // filters without an item keep no parameters.
    for (size_t i = 0; i < list.entries.size(); ++i) {
      p = SkipSpacesAndComments(p, valueEnd);
      if (p >= valueEnd || *p == ']') break;
      if (EngineResult r = ReadFilterParams(list, i, &p, valueEnd); r < 0) return r;
    }
  } else if (!list.entries.empty()) {
    // A dictionary outside an array belongs to the first filter.
    if (EngineResult r = ReadFilterParams(list, 0, &p, valueEnd); r < 0) return r;
  }
  if (behind != nullptr) *behind = p;
  return 0;
}

// Reads the parameters of one filter and moves *cursor behind the value, also when it is null. The
// array loop in ReadDecodeParms depends on this to reach the next item.
EngineResult CPDFParser::ReadFilterParams(FilterList& list, size_t index, const uint8_t** cursor,
                                          const uint8_t* end) {
  const uint8_t* p = *cursor;
  const uint8_t* valueEnd = end;
  bool followed = false;
  if (!Follow(&p, &valueEnd, nullptr, &followed)) return kObjectNotFound;
  // Behind the value in the array: the reference, the dictionary or a null.
  const uint8_t* after = followed ? *cursor : p;
  if (followed) {
    uint32_t n, g;
    // p now lies in the referenced object, so the end of the reference in the array has to be
    // found by parsing it once more.
    ParseReference(SkipSpacesAndComments(*cursor, end), end, &after, &n, &g);
  }
  if (p >= valueEnd || *p != '<') {
    if (!followed) after = SkipNameChars(p, end);  // "null"
    *cursor = after;
    return 0;
  }
  const uint8_t* dictEnd = SkipDictOrHexString(p, valueEnd);
  if (!followed) after = dictEnd;
  *cursor = after;
  const int32_t type = list.entries[index].kind;
  // The positions in these two tables are the case numbers of the switches below, so an entry
  // can't be moved or inserted without changing them. In the first table, 4 is /Predictor.
  static const char* const kPredictorKeys[] = {"/BitsPerComponent", "/Colors", "/Columns", "/EarlyChange",
                                               "/Predictor"};
  static const char* const kFaxKeys[] = {"/BlackIs1", "/Columns", "/DamagedRowsBeforeError", "/EncodedByteAlign",
                                         "/EndOfBlock", "/EndOfLine", "/K", "/Rows"};
  const uint8_t* q = p;
  int32_t depth = 0;
  if (type == kFilterFlate || type == kFilterLZW) {
    FilterParams* params = list.NewParams(index, FilterParams::kPredictor);
    while (NextKey(&q, dictEnd, &depth)) {
      const int32_t key = MatchKeywordAdvance(kPredictorKeys, 5, &q, dictEnd);
      int32_t value = 0;
      if (key < 0 || !ReadIntValue(q, dictEnd, &value)) continue;
      switch (key) {
        case 0: params->bitsPerComponent = value; break;
        case 1: params->colors = value; break;
        case 2: params->columns = value; break;
        // Every number but 1 is taken as 0, so the decoder sees only these two values.
        case 3: params->earlyChange = value == 1 ? 1 : 0; break;
        case 4: params->predictor = value; break;
      }
    }
  } else if (type == kFilterCCITTFax) {
    FilterParams* params = list.NewParams(index, FilterParams::kCCITT);
    // Stays 0 if the dictionary has no readable /Columns.
    params->columns = 0;
    while (NextKey(&q, dictEnd, &depth)) {
      const int32_t key = MatchKeywordAdvance(kFaxKeys, 8, &q, dictEnd);
      int32_t value = 0;
      switch (key) {
        case 0: params->blackIs1 = IsTrue(q, dictEnd); break;
        case 3: params->encodedByteAlign = IsTrue(q, dictEnd); break;
        case 4: params->endOfBlock = IsTrue(q, dictEnd); break;
        case 5: params->endOfLine = IsTrue(q, dictEnd); break;
        case 1: if (ReadIntValue(q, dictEnd, &value)) params->columns = value; break;
        case 2: if (ReadIntValue(q, dictEnd, &value)) params->damagedRowsBeforeError = value; break;
        case 6: if (ReadIntValue(q, dictEnd, &value)) params->k = value; break;
        case 7: if (ReadIntValue(q, dictEnd, &value)) params->rows = value; break;
        default: break;
      }
    }
  } else if (type == kFilterDCT) {
    if (const uint8_t* v = FindDictKey("/ColorTransform", p, dictEnd)) {
      uint32_t value = 0;
      // Parameters are created only if the number could be read, so an entry without them means
      // that the file gave no usable /ColorTransform.
      if (ReadInt(v, dictEnd, &value)) list.NewParams(index, FilterParams::kDCT)->colorTransform =
          static_cast<int32_t>(value);
    }
  } else if (type == kFilterJBIG2) {
    if (const uint8_t* v = FindDictKey("/JBIG2Globals", p, dictEnd)) return ReadJBIG2Globals(list, index, v, dictEnd);
  }
  return 0;
}

// Attaches the shared JBIG2 data to the filter's parameters. The imported objects own it and the
// parameters only point to it. Without a document, or if the value is not a reference, nothing is
// attached and the result is 0.
EngineResult CPDFParser::ReadJBIG2Globals(FilterList& list, size_t index, const uint8_t* p, const uint8_t* end) {
  uint32_t n, g;
  ImportedObjects* imported = document != nullptr ? document->Imported() : nullptr;
  if (imported == nullptr || !ParseReference(SkipSpacesAndComments(p, end), end, nullptr, &n, &g)) return 0;
  ObjectCacheEntry* cache = CacheEntry(n);
  JBIG2Globals* globals = nullptr;
  // Images often share one globals stream; the cache makes them use the same copy and not decode
  // it again.
  if (cache != nullptr && cache->kind == kCacheJBIG2Globals) {
    globals = static_cast<JBIG2Globals*>(cache->object);
  } else {
    ObjectText object;
    if (!GetObject(n, &object)) return kObjectNotFound;
    FilterBuffer data;
    if (const EngineResult r = ReadObjectStream(object, data, false); r < 0) return r;
    // Frees the data if it is empty or no new entry can be made.
    DataGuard guard{data};
    if (data.data == nullptr || data.length <= 0) return 0;
    if ((globals = imported->jbig2Globals.AddNew()) == nullptr) return kOutOfMemory;
    globals->data.AdoptBuffer(&data.data, static_cast<uint32_t>(data.length));
    if (cache != nullptr) *cache = ObjectCacheEntry{kCacheJBIG2Globals, globals, false};
  }
  list.NewParams(index, FilterParams::kJBIG2)->jbig2Globals = globals;
  return 0;
}

// Returns 0 on success, even if there are no bytes, in which case out is left untouched.
// Afterwards the list names only the filters still applied to the data.
EngineResult CPDFParser::DecodeStreamData(FilterList& list, const uint8_t* p, const uint8_t* end, int64_t length,
                                          const ObjectText& holder, CStream& out, uint64_t rows) {
  FilterBuffer data;
  if (EngineResult r = ReadStreamBody(p, end, length, data, encrypted && holder.kind == kAtOffset, holder); r < 0)
    return r;
  DataGuard guard{data};
  while (!list.entries.empty() && data.data != nullptr) {
    const FilterEntry& entry = list.entries.front();
    const uint32_t n = static_cast<uint32_t>(data.length);
    EngineResult r;
    // What the last filter gives past the image's rows is never read.
    RowsBound bound;
    // The limit counts decoded bytes, so it fits only the last filter. With ASCII85 before DCT,
    // the ASCII85 output is still JPEG data and cutting it would damage the image.
    if (list.entries.size() == 1 && rows <= kMaxDecodedSize) bound.cut = rows;
    if (entry.kind == kFilterASCII85) {
      r = ASCII85DecodeRows(data, n, true, nullptr, bound);
    } else if (entry.kind == kFilterASCIIHex) {
      r = ASCIIHexDecodeRows(data, n, true, nullptr, bound);
    } else if (entry.kind == kFilterRunLength) {
      r = RunLengthDecodeRows(data, n, true, nullptr, bound);
    } else if (entry.kind == kFilterLZW && (importFlags & 0x10000000) != 0) {
      // LZW data is stored again as Flate at the best level.
      r = LZWDecode(data, n, entry.params != nullptr ? entry.params->earlyChange : 1, true, nullptr);
      // Must be undone before packing again, because the new Flate entry is stored without
      // parameters.
      if (r >= 0) r = ApplyPredictor(data, entry.params);
      if (r < 0) return r;
      CStream packed(4096);
      if (data.length > 0) {
        packed.AdoptBuffer(&data.data, static_cast<uint32_t>(data.length));
        // The bytes now belong to packed; the length is set again once the compressed block has
        // been taken back.
        data.length = 0;
        if (EngineResult c = packed.Compress(3, true); c < 0) return c;
        uint32_t packedSize = 0;
        if (EngineResult d = packed.DetachBuffer(&data.data, &packedSize); d < 0) return d;
        data.length = static_cast<int32_t>(packedSize);
      }
      // Replaces the LZW entry in place. The next pass finds Flate at the front, which no branch
      // handles, and ends the loop: ASCII85 then LZW leaves a list with Flate alone.
      list.entries.front() = FilterEntry{kFilterFlate, nullptr};
      continue;
    } else {
      // Flate, image filters, and LZW without the flag are kept as they are, together with
      // whatever follows them in the list.
      break;
    }
    if (r < 0) return r;
    // Only after the filter has succeeded; entry refers to the front of the list and must not be
    // used after this.
    list.RemoveFirst();
  }
  if (data.data != nullptr && data.length > 0) {
    out.AdoptBuffer(&data.data, static_cast<uint32_t>(data.length));
  }
  return 0;
}

}  // namespace ZADADU
