// Opening an import file: the header, the cross-reference chain (classic
// tables and streams, in any mix), object streams and object lookup.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "foundation/keyword_search.h"
#include "foundation/number_parse.h"
#include "foundation/stream.h"
#include "foundation/token_scanner.h"
#include "import/dict_scan.h"
#include "import/pdf_import.h"
#include "import/text_strings.h"

namespace ZADADU {

namespace {

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// A signed integer at p (white space skipped); false when none.
bool ReadSigned(const uint8_t* p, const uint8_t* end, int64_t* value) {
  // The sign and digits are read from a local copy of p, so the caller's position does not move. A
  // caller that reads several numbers in a row has to step over each one itself.
  p = SkipSpacesAndComments(p, end);
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  if (p >= end || !IsDigit(*p)) return false;
  int64_t v = 0;
  for (; p < end && IsDigit(*p); ++p) {
    // Once v reaches 2^40, further digits are passed over but no longer added, so v cannot
    // overflow however many digits the file holds. The result stays far above any 32-bit file
    // offset, so the callers' range checks still refuse it.
    if (v < (int64_t{1} << 40)) v = v * 10 + (*p - '0');
  }
  *value = negative ? -v : v;
  return true;
}

// True when an "n g obj" whose dictionary has /Type /XRef stands at p.
bool XRefStreamAt(const uint8_t* p, const uint8_t* end) {
  uint32_t number = 0, generation = 0;
  if (!ParseUInt(p, end, &number, &p)) return false;
  p = SkipSpaces(p, end);
  if (!ParseUInt(p, end, &generation, &p)) return false;
  p = SkipSpaces(p, end);
  // The object number and generation are parsed only to get past them. What decides is the "obj"
  // keyword, the "<<" behind it and the type name, so a stray number at p is not taken for a
  // stream.
  if (!IsKeywordAt("obj", p, end)) return false;
  p = SkipSpacesAndComments(p + 3, end);
  if (end - p < 2 || p[0] != '<' || p[1] != '<') return false;
  const uint8_t* dictEnd = SkipDictOrHexString(p, end);
  const uint8_t* type = FindDictKey("/Type", p, dictEnd);
  std::string name;
  return type != nullptr && ReadName(SkipSpacesAndComments(type, dictEnd), dictEnd, name) && name == "XRef";
}

}  // namespace

CPDFParser::~CPDFParser() = default;

CPDFImport::~CPDFImport() = default;

// Loads the whole stream into fileBuffer and parses it there. Positions kept later, such as
// infoPos, encryptPos and the body of an uncompressed object, point into this buffer, so it has to
// live as long as they are used.
EngineResult CPDFParser::Open(CStream& stream, int32_t passwordKind, const char* password, bool exactPwd) {
  const int64_t streamSize = stream.GetSize();
  if (streamSize < 100) return kImportShortBuffer;
  // Offsets inside the file are 32-bit; larger files are refused.
  if (streamSize >= int64_t{0x80000000}) return kReadError;
  // Exactly the file's bytes, read once into the buffer that keeps them:
  // no scan may rely on anything behind them.
  const auto count = static_cast<uint32_t>(streamSize);
  fileBuffer.reset(new (std::nothrow) uint8_t[count]);
  if (!fileBuffer) return kOutOfMemory;
  uint32_t got = 0;
  // One Read may return fewer bytes than asked for, so the loop goes on until the buffer is full
  // or the stream gives nothing more. A short total counts as a read error, and the buffer is
  // released.
  while (got < count) {
    const int32_t n = stream.Read(fileBuffer.get() + got, count - got);
    if (n <= 0) break;
    got += static_cast<uint32_t>(n);
  }
  if (got != count) {
    fileBuffer.reset();
    return kReadError;
  }
  fileSize = count;
  bufferEnd = fileBuffer.get() + fileSize;
  useExactPwd = exactPwd;
  return ParseFile(passwordKind, password);
}

// The order matters. The header gives the shift for the offsets, and the chain fills the object
// table that GetObject needs. The encryption dictionary comes before the catalog because object
// streams are decoded with the encrypted state. The cache is sized last, when size has stopped
// growing.
EngineResult CPDFParser::ParseFile(int32_t passwordKind, const char* password) {
  if (EngineResult r = FindHeader(); r < 0) return r;
  int64_t start = 0;
  if (EngineResult r = FindStartXRef(&start); r < 0) return r;
  if (EngineResult r = ReadXRefChain(start); r < 0) return r;
  if (EngineResult r = ReadEncryptDict(passwordKind, password); r < 0) return r;
  if (EngineResult r = ReadCatalog(); r < 0) return r;
  if (EngineResult r = LoadPageTree(); r < 0) return r;
  if (EngineResult r = ReadCatalogNames(); r < 0) return r;
  if (EngineResult r = ReadCatalogDests(); r < 0) return r;
  objectCache.assign(size, ObjectCacheEntry{});
  return ReadInfoDict();
}

EngineResult CPDFParser::FindHeader() {
  // The first usable header wins. With "%PDF-1.7" at byte 12, headerOffset becomes 12,
  // majorVersion 1 and minorVersion 7. The loop bound leaves eight readable bytes at i, enough for
  // the version digit at i + 7.
  const uint8_t* base = fileBuffer.get();
  // Junk and comment lines may stand before the header.
  for (uint32_t i = 0; i + 8 <= fileSize; ++i) {
    if (base[i] != '%' || std::memcmp(base + i, "%PDF-", 5) != 0) continue;
    // A marker with another major version is passed over and the search goes on, but a 1 or 2
    // whose minor version is not a digit ends it with an error.
    if ((base[i + 5] != '1' && base[i + 5] != '2') || base[i + 6] != '.') continue;
    if (!IsDigit(base[i + 7])) return kInvalidHeader;
    headerOffset = i;
    majorVersion = base[i + 5] - '0';
    minorVersion = base[i + 7] - '0';
    return 0;
  }
  return kInvalidHeader;
}

// The search runs backward from the end, because a file that was updated by appending has several
// of these keywords and the last belongs to the newest section. The number is returned as written;
// ReadXRefChain settles whether the header shift applies to it.
EngineResult CPDFParser::FindStartXRef(int64_t* offset) {
  const uint8_t* p = FindKeywordBackward("startxref", bufferEnd, fileBuffer.get());
  if (p == nullptr) return kNoStartXRef;
  while (p < bufferEnd && *p < 0x21) ++p;
  uint32_t value = 0;
  if (!ParseUInt(p, bufferEnd, &value, &p)) return kNoStartXRef;
  *offset = value;
  return 0;
}

EngineResult CPDFParser::AllocateTables(uint32_t newSize) {
  // Every object takes bytes of the file, and the tables stay small.
  if (newSize > fileSize || newSize > kMaxObjectCount) return kBadTrailer;
  // The tables only grow, and entries already read stay in place. A size of 0 passes without
  // allocating anything, which is why ReadXRefChain checks size again before it reads a section.
  if (newSize > size) {
    size = newSize;
    xref.resize(static_cast<size_t>(size) + 1);
  }
  return 0;
}

// Walks from the newest section to the oldest through /Prev. The first section that sets an entry
// wins, since later ones leave entries with the set mark alone. The walk ends at a section with no
// /Prev, or with a /Prev of 0.
EngineResult CPDFParser::ReadXRefChain(int64_t offset) {
  // Each classic section counts its offsets from where its "xref" is
  // found: a tool that appends to a file with junk before its header
  // writes its own from the file's start.
  const int64_t header = headerOffset;
  bool newest = true;
  for (;;) {
    if (offset < 0 || offset >= fileSize) return newest ? kBadTrailer : kBadTrailer;
    // A /Prev that comes back to a section already read would loop.
    if (std::find(visitedSections.begin(), visitedSections.end(), offset) != visitedSections.end())
      return kBadTrailer;
    visitedSections.push_back(offset);
    int64_t prev = 0;
    // A shift of 0 or more means a cross-reference stream whose offsets need that much added; -1
    // means the section is read as a classic table.
    if (const int64_t shift = XRefStreamShift(offset, header); shift >= 0) {
      const uint8_t *dict, *dictEnd;
      if (EngineResult r = ReadXRefStreamHeader(offset + shift, &dict, &dictEnd, &prev); r < 0) return r;
      if (newest) hasXRefStreams = true;
      if (EngineResult r = ReadXRefStream(dict, dictEnd, newest, shift); r < 0) return r;
    } else {
      const uint8_t *dict, *dictEnd, *section, *trailer;
      // ReadXRefTable may set headerOffset to 0 for a section that counts from the file's start.
      // The value found with the header is put back here, so that choice does not carry over to
      // the next classic section.
      headerOffset = header;
      if (EngineResult r = ReadXRefTable(offset, &dict, &dictEnd, &section, &trailer, newest); r < 0) return r;
      // Only the newest classic trailer is read in full. Older ones give just their /Prev, so an
      // outdated /Root or /Encrypt in them has no effect.
      if (newest) {
        if (EngineResult r = ReadTrailer(dict, dictEnd, &prev); r < 0) return r;
      } else if (const uint8_t* q = FindDictKey("/Prev", dict, dictEnd)) {
        if (!ReadSigned(q, dictEnd, &prev) || prev < 0 || prev > fileSize) return kBadTrailer;
      }
      if (size == 0) return kBadTrailer;
      // Free entries are collected instead of being marked at once. Marked early, they would stop
      // the hybrid stream from filling in the same numbers.
      std::vector<uint32_t> freed;
      if (EngineResult r = ReadXRefSection(section, trailer, headerOffset, &freed); r < 0) return r;
      // A hybrid file's stream counts before the section's free entries,
      // which hide its objects from readers of the table alone.
      ReadHybridStream(dict, dictEnd, headerOffset);
      // Whatever the stream did not fill is now closed to older sections. Such an entry keeps type
      // 0, and GetObject answers it with the null object.
      for (uint32_t n : freed) xref[n].set = 1;
    }
    newest = false;
    if (prev == 0) break;
    offset = prev;
  }
  if (rootRef == 0 || rootRef >= size) return kBadTrailer;
  return 0;
}

// Finds the bounds of the section and its trailer without storing any entry. The caller needs the
// trailer's /Size to allocate the tables before ReadXRefSection goes over the same bytes and fills
// them.
EngineResult CPDFParser::ReadXRefTable(int64_t offset, const uint8_t** dictStart, const uint8_t** dictEnd,
                                       const uint8_t** sectionStart, const uint8_t** trailerOut, bool newest) {
  const uint8_t* base = fileBuffer.get();
  const uint8_t* p = SkipSpacesAndComments(base + offset, bufferEnd);
  if (headerOffset == 0) {
    if (IsKeywordAt("xref", p, bufferEnd)) p += 4;
  } else {
    // With junk before the header the offset counts from the header, as
    // the writer meant; the unshifted bytes may hold any "xref" (inside
    // "startxref", a string, padding before the table). Only a keyword
    // that stands at the offset itself, with no table at the shifted
    // place, tells of a section a tool wrote counting from the file's start.
    const int64_t shifted = offset + headerOffset;
    const uint8_t* there = shifted < fileSize ? SkipSpacesAndComments(base + shifted, bufferEnd) : bufferEnd;
    if (IsKeywordAt("xref", there, bufferEnd)) {
      p = there + 4;
    } else if (IsKeywordAt("xref", base + offset, bufferEnd) && (offset == 0 || IsTokenEnd(base[offset - 1]))) {
      // Offsets of this section count from the buffer's start.
      headerOffset = 0;
      p = base + offset + 4;
    } else {
      if (shifted >= fileSize) return kBadTrailer;
      p = there;
    }
  }
  *sectionStart = p;
  for (;;) {
    p = SkipSpacesAndComments(p, bufferEnd);
    if (p >= bufferEnd || !IsDigit(*p)) break;
    uint32_t first = 0, count = 0;
    if (!ParseUInt(p, bufferEnd, &first, &p)) return kBadTrailer;
    p = SkipSpaces(p, bufferEnd);
    if (!ParseUInt(p, bufferEnd, &count, &p)) return kBadTrailer;
    // Only the newest section may enlarge the tables; in an older one, ReadXRefSection refuses a
    // range past size. The sum is taken in 64 bits and cut to one above the limit, so it fits the
    // 32-bit parameter and AllocateTables still refuses it.
    if (newest && uint64_t{first} + count > size) {
      if (EngineResult r = AllocateTables(static_cast<uint32_t>(std::min<uint64_t>(uint64_t{first} + count, kMaxObjectCount + 1u)));
          r < 0)
        return r;
    }
    p = SkipSpaces(p, bufferEnd);
    // Each entry takes 20 bytes, so a subsection "0 6" is passed by skipping 120. The 64-bit
    // product cannot wrap, and entries that reach the end of the buffer are refused because a
    // trailer still has to follow.
    if (uint64_t{count} * 20 >= static_cast<uint64_t>(bufferEnd - p)) return kBadTrailer;
    p += uint64_t{count} * 20;
  }
  if (bufferEnd - p < 8) return kBadTrailer;
  const uint8_t* trailer = nullptr;
  if (IsKeywordAt("trailer", p, bufferEnd)) {
    trailer = p;
  } else {
    // The keyword may stand a little before or after where the entries end.
    for (const uint8_t* q = p; q >= base && p - q <= 1024 && trailer == nullptr; --q)
      if (*q == 't' && IsKeywordAt("trailer", q, bufferEnd)) trailer = q;
    // A keyword at or before p is preferred to one after it, and neither is looked for more than
    // 1024 bytes away.
    for (const uint8_t* q = p + 1; q < bufferEnd && q - p <= 1024 && trailer == nullptr; ++q)
      if (*q == 't' && IsKeywordAt("trailer", q, bufferEnd)) trailer = q;
    if (trailer == nullptr) return kBadTrailer;
  }
  const uint8_t* q = SkipSpacesAndComments(trailer + 7, bufferEnd);
  if (q >= bufferEnd || *q != '<') return kBadTrailer;
  *trailerOut = trailer;
  *dictStart = q;
  *dictEnd = SkipDictOrHexString(q, bufferEnd);
  return 0;
}

namespace {

// The first string of an /ID array, decoded; left empty when there is none.
void ReadIdArray(const uint8_t* p, const uint8_t* end, std::vector<uint8_t>* id) {
  ++p;  // '['
  while (p < end && *p != '<' && *p != '(' && *p != ']') ++p;
  // When "]" comes first the id stays empty, and ReadTrailerReferences may then still take it from
  // a dictionary read later.
  if (p < end && *p != ']') DecodeStringToken(p, end, id);
}

}  // namespace

EngineResult CPDFParser::ReadTrailer(const uint8_t* dict, const uint8_t* dictEnd, int64_t* prev) {
  *prev = 0;
  const uint8_t* p = FindDictKey("/Size", dict, dictEnd);
  uint32_t value = 0;
  if (p == nullptr || !ParseUInt(SkipSpacesAndComments(p, dictEnd), dictEnd, &value, &p)) return kBadTrailer;
  // ReadXRefTable has already run and may have sized the tables by the section's ranges. With
  // /Size 10 and a subsection "0 12", size stays 12.
  if (EngineResult r = AllocateTables(std::max(value, size)); r < 0) return r;
  if ((p = FindDictKey("/Prev", dict, dictEnd)) != nullptr) {
    if (!ReadSigned(p, dictEnd, prev) || *prev < 0 || *prev > fileSize) return kBadTrailer;
  }
  if (EngineResult r = ReadTrailerReferences(dict, dictEnd, kUnsupportedEncryption); r < 0) return r;
  if (rootRef == 0 || rootRef >= size) return kBadTrailer;
  return 0;
}

// Each value is taken only while it is still unset, so the dictionary read first, which is the
// newest, wins and older ones fill the gaps. The tables must have their size before this call,
// because ParseReference refuses numbers at or above it. The caller chooses the error for an
// unreadable /Encrypt.
EngineResult CPDFParser::ReadTrailerReferences(const uint8_t* dict, const uint8_t* dictEnd,
                                               EngineResult badEncrypt) {
  const uint8_t* p;
  uint32_t generation;
  if ((p = FindDictKey("/Info", dict, dictEnd)) != nullptr && infoPos == nullptr) {
    infoPos = SkipSpacesAndComments(p, dictEnd);
    infoEnd = dictEnd;
  }
  if ((p = FindDictKey("/Root", dict, dictEnd)) != nullptr && rootRef == 0) {
    if (!ParseReference(SkipSpacesAndComments(p, dictEnd), dictEnd, nullptr, &rootRef, &generation))
      return kBadTrailer;
  }
  if ((p = FindDictKey("/Encrypt", dict, dictEnd)) != nullptr && encryptRef == 0 && encryptPos == nullptr) {
    p = SkipSpacesAndComments(p, dictEnd);
    // The dictionary may be written in place or as a reference. Either encryptPos or encryptRef is
    // set, and either one keeps a later dictionary from replacing it.
    if (p < dictEnd && *p == '<') {
      encryptPos = p;
      encryptEnd = SkipDictOrHexString(p, dictEnd);
    } else if (!ParseReference(p, dictEnd, nullptr, &encryptRef, &encryptGen)) {
      return badEncrypt;
    }
  }
  if ((p = FindDictKey("/ID", dict, dictEnd)) != nullptr && fileId.empty() && fileIdRef == 0) {
    p = SkipSpacesAndComments(p, dictEnd);
    if (p < dictEnd && IsDigit(*p)) {
      if (!ParseReference(p, dictEnd, nullptr, &fileIdRef, &generation)) return kBadTrailer;
    } else if (p < dictEnd && *p == '[') {
      ReadIdArray(p, dictEnd, &fileId);
    } else {
      return kBadTrailer;
    }
  }
  return 0;
}

// Second pass over a classic section, within the bounds ReadXRefTable found. Used entries go
// straight into the table with headerShift added, while free ones are only listed in freed for the
// caller to mark.
EngineResult CPDFParser::ReadXRefSection(const uint8_t* p, const uint8_t* trailer, int64_t headerShift,
                                         std::vector<uint32_t>* freed) {
  while (p < trailer) {
    p = SkipSpaces(p, trailer);
    uint32_t first = 0, count = 0;
    if (!ParseUInt(p, trailer, &first, &p)) {
      if (p >= trailer || *p == 't') break;
      // Junk may stand between the entries and a trailer keyword found nearby.
      while (p < trailer && !IsDigit(*p)) ++p;
      if (p >= trailer) break;
      if (!ParseUInt(p, trailer, &first, &p)) return kBadXRef;
    }
    p = SkipSpaces(p, trailer);
    if (!ParseUInt(p, trailer, &count, &p)) return kBadXRef;
    if (uint64_t{first} + count > size) return kBadXRef;
    p = SkipSpaces(p, trailer);
    for (uint32_t i = 0; i < count; ++i) {
      XRefEntry& entry = xref[first + i];
      // A newer section has already settled this number. Its 20 bytes are still stepped over to
      // keep the following entries in line.
      if (entry.set) {
        if (trailer - p < 20) return kBadXRef;
        p += 20;
        continue;
      }
      uint32_t value = 0;
      const uint8_t* q = p;
      if (!ParseUInt(q, trailer, &value, &q)) {
        while (q < trailer && *q == '-') ++q;
        if (!ParseUInt(q, trailer, &value, &q)) return kBadXRef;
      }
      const int64_t at = headerShift + value;
      if (at >= fileSize) return kBadXRef;
      if (trailer - q <= 7) return kBadXRef;
      // Behind the ten offset digits come a space, five generation digits and a space, so the type
      // letter is q[7]. In "0000000017 00000 n", q stands at byte 10 and the letter at byte 17.
      const uint8_t type = q[7];
      // An entry marked "n" whose offset comes to 0 is left unset, so an older section may still
      // say where the object is.
      if (type == 'n' && at > 0) {
        entry.type = 1;
        entry.set = 1;
        entry.offset = static_cast<uint32_t>(at);
      } else if (type == 'f') {
        // A free entry hides what older sections say of the number.
        freed->push_back(first + i);
      }
      // Steps over the type letter and the two line-end bytes: 10 + 8 + 2 makes the 20 bytes of an
      // entry.
      p = q + 8 + 2;
      if (p > trailer) p = trailer;
    }
  }
  return 0;
}

// Returns what must be added to the offset, or -1 when no stream is there. With a header at 12 and
// an offset of 1000, byte 1012 is tried before byte 1000. Without junk a digit at the offset is
// enough, since a classic section starts with a keyword. The offset must lie inside the file.
int64_t CPDFParser::XRefStreamShift(int64_t offset, int64_t header) const {
  const uint8_t* p = SkipSpacesAndComments(fileBuffer.get() + offset, bufferEnd);
  if (header == 0) return p < bufferEnd && IsDigit(*p) ? 0 : -1;
  // Stream offsets count from the buffer's start, but a file that had junk
  // put before it counts them from its header, as it does its classic ones:
  // a stream at the shifted offset has its objects shifted too. The
  // unshifted bytes may be padding before that same stream, so the shifted
  // place is asked first.
  const uint8_t* base = fileBuffer.get();
  if (offset + header < fileSize && XRefStreamAt(SkipSpacesAndComments(base + offset + header, bufferEnd), bufferEnd))
    return header;
  return XRefStreamAt(p, bufferEnd) ? 0 : -1;
}

// Adds the entries of the stream that a hybrid file's trailer names. Numbers the table has already
// set keep their values. The stream's own /Prev is read but not used, as the chain goes on through
// the table's trailer.
void CPDFParser::ReadHybridStream(const uint8_t* dict, const uint8_t* dictEnd, int64_t header) {
  const uint8_t* p = FindDictKey("/XRefStm", dict, dictEnd);
  int64_t offset = 0, prev = 0;
  if (p == nullptr || !ReadSigned(p, dictEnd, &offset) || offset <= 0 || offset >= fileSize) return;
  const int64_t shift = XRefStreamShift(offset, header);
  if (shift < 0) return;
  const uint8_t *streamDict, *streamDictEnd;
  // Readers of the table alone open the file: a stream that does not read
  // leaves them the table.
  if (ReadXRefStreamHeader(offset + shift, &streamDict, &streamDictEnd, &prev) < 0) return;
  ReadXRefStream(streamDict, streamDictEnd, false, shift);
}

EngineResult CPDFParser::ReadXRefStreamHeader(int64_t offset, const uint8_t** dictStart, const uint8_t** dictEnd,
                                              int64_t* prev) {
  // The search runs on to the next "obj" and does not compare the object number before it, so the
  // offset need not hit the first digit exactly.
  const uint8_t* p = FindKeywordForward("obj", fileBuffer.get() + offset, bufferEnd);
  if (p == nullptr) return kBadTrailer;
  p = SkipSpacesAndComments(p, bufferEnd);
  while (p < bufferEnd && *p != '<') ++p;
  if (p >= bufferEnd) return kBadTrailer;
  *dictStart = p;
  *dictEnd = SkipDictOrHexString(p, bufferEnd);
  *prev = 0;
  if (const uint8_t* q = FindDictKey("/Prev", p, *dictEnd)) {
    if (!ReadSigned(q, *dictEnd, prev) || *prev < 0 || *prev >= fileSize) return kBadTrailer;
  }
  return 0;
}

// Decodes one cross-reference stream into the table. Entries already set are kept, and the result
// is 0 also when the data ends before the ranges do.
EngineResult CPDFParser::ReadXRefStream(const uint8_t* dict, const uint8_t* dictEnd, bool newest, int64_t shift) {
  const uint8_t* p;
  uint32_t value = 0;
  // Only the first section read takes its size from /Size. A later stream cannot enlarge the
  // tables, and a range of its /Index that runs past size is an error.
  if (size == 0) {
    p = FindDictKey("/Size", dict, dictEnd);
    if (p == nullptr || !ParseUInt(SkipSpacesAndComments(p, dictEnd), dictEnd, &value, &p) || value == 0)
      return kBadTrailer;
    if (EngineResult r = AllocateTables(value); r < 0) return r;
  }
  if (EngineResult r = ReadTrailerReferences(dict, dictEnd, kBadTrailer); r < 0) return r;
  uint32_t length = 0;
  p = FindDictKey("/Length", dict, dictEnd);
  // The length is taken as a plain number and no reference is followed, because the table that
  // would locate another object is the one being read here.
  if (p == nullptr || !ParseUInt(SkipSpacesAndComments(p, dictEnd), dictEnd, &length, &p)) return kBadTrailer;
  uint32_t widths[3] = {0, 0, 0};
  p = FindDictKey("/W", dict, dictEnd);
  if (p == nullptr) return kBadTrailer;
  p = SkipSpacesAndComments(p, dictEnd);
  if (p < dictEnd && *p == '[') ++p;
  for (uint32_t& w : widths) {
    p = SkipSpacesAndComments(p, dictEnd);
    // The reader below gathers a column in 32 bits, so four bytes are the widest it can hold.
    if (!ParseUInt(p, dictEnd, &w, &p) || w > 4) return kBadTrailer;
  }
  FilterList filters;
  if ((p = FindDictKey("/Filter", dict, dictEnd)) != nullptr) {
    if (EngineResult r = ReadFilterList(filters, p, dictEnd, nullptr); r < 0) return r;
  }
  if ((p = FindDictKey("/DecodeParms", dict, dictEnd)) != nullptr) {
    if (EngineResult r = ReadDecodeParms(filters, p, dictEnd, nullptr); r < 0) return r;
  }
  std::vector<int64_t> index;
  if ((p = FindDictKey("/Index", dict, dictEnd)) != nullptr) {
    p = SkipSpacesAndComments(p, dictEnd);
    if (p >= dictEnd || *p != '[') return kBadTrailer;
    ++p;
    int64_t v;
    for (;;) {
      p = SkipSpacesAndComments(p, dictEnd);
      // ReadSigned leaves p where it was, so the loop below moves it past the sign and the digits.
      // Without that step the same number would be read forever.
      if (p >= dictEnd || *p == ']' || !ReadSigned(p, dictEnd, &v)) break;
      index.push_back(v);
      while (p < dictEnd && (IsDigit(*p) || *p == '-' || *p == '+')) ++p;
    }
    if (index.empty() || index.size() % 2 != 0) return kBadTrailer;
  }
  // A type width of 0 makes every entry type 1.
  if (rootRef == 0 || rootRef >= size || length == 0 || size == 0) return kBadTrailer;
  // Without /Index the stream covers every number from 0 up to size.
  if (index.empty()) {
    index.push_back(0);
    index.push_back(size);
  }

  FilterBuffer data;
  // Cross-reference streams are not encrypted in PDF, so the stream is read as plain data with no
  // object to take a key from. A result that is not negative is the count of decoded bytes.
  const EngineResult decoded = ReadStream(dictEnd, bufferEnd, length, data, filters, false, ObjectText{});
  if (decoded < 0) return decoded;
  std::unique_ptr<uint8_t, void (*)(void*)> owned(data.data, std::free);
  const uint32_t entryLength = widths[0] + widths[1] + widths[2];
  const uint8_t* at = data.data;
  const uint8_t* end = at + decoded;
  // Reads one column, high byte first, and moves at behind it; a column of width 0 gives the
  // fallback. With widths 1, 2, 1 the bytes 01 01 F4 00 read as type 1, offset 500 and a third
  // value of 0.
  auto field = [&](uint32_t width, uint32_t fallback) {
    if (width == 0) return fallback;
    uint32_t v = 0;
    for (uint32_t k = 0; k < width; ++k) v = v << 8 | *at++;
    return v;
  };
  for (size_t pair = 0; pair + 1 < index.size(); pair += 2) {
    const int64_t first = index[pair], count = index[pair + 1];
    if (first < 0 || first >= size || count < 0 || first + count > size) return kInvalidStreamValues;
    for (int64_t k = 0; k < count; ++k) {
      // This check covers all three columns at once, so the column reader needs no bounds of its
      // own. Data that ends early leaves the remaining entries to older sections.
      if (end - at < static_cast<int64_t>(entryLength)) return 0;
      XRefEntry& entry = xref[static_cast<size_t>(first + k)];
      const uint32_t type = field(widths[0], 1);
      const uint32_t second = field(widths[1], 0);
      const uint32_t third = field(widths[2], 0);
      // The columns are read before this test on purpose: skipping earlier would leave at on the
      // wrong entry for the rest of the range.
      if (entry.set) continue;
      if (type > 2) return kInvalidStreamValues;
      // Type 0 is marked as set too, so a freed object does not come back from an older section.
      // For type 2, offset holds the number of the object stream and index the place in it, which
      // is why the shift below is for type 1 only.
      entry.set = 1;
      entry.type = static_cast<uint8_t>(type);
      // An offset past the file names no object (0 reads as none).
      const int64_t position = type == 1 ? int64_t{second} + shift : second;
      entry.offset = type == 1 && position >= fileSize ? 0 : static_cast<uint32_t>(position);
      entry.index = third;
    }
  }
  (void)newest;
  return 0;
}

// For an object in the file, end is the end of the whole buffer and not of the object. For one in
// an object stream, both pointers lie in that stream's decoded data. Null means free, out of range
// or unreadable.
const uint8_t* CPDFParser::GetObjectLocation(uint32_t n, const uint8_t** end, int32_t* kind) {
  if (n == 0 || n >= size) return nullptr;
  const XRefEntry& entry = xref[n];
  if (entry.type == 1) {
    if (entry.offset == 0 || entry.offset >= fileSize) return nullptr;
    *end = bufferEnd;
    *kind = kAtOffset;
    return fileBuffer.get() + entry.offset;
  }
  if (entry.type == 2) {
    *kind = kInObjectStream;
    return GetCompressedObject(n, end);
  }
  return nullptr;
}

const uint8_t* CPDFParser::GetCompressedObject(uint32_t n, const uint8_t** end) {
  const uint32_t streamNumber = xref[n].offset;
  const uint32_t index = xref[n].index;
  ObjectStream* found = nullptr;
  // Each stream is decoded once and kept. The records are held by pointer, so the decoded bytes
  // stay where they are when the list grows.
  for (auto& s : objectStreams)
    if (s->number == streamNumber) found = s.get();
  if (found == nullptr) {
    if (streamNumber == 0 || streamNumber >= size) return nullptr;
    const XRefEntry& host = xref[streamNumber];
    // An object stream has to lie directly in the file. One that is itself listed inside another
    // object stream is refused.
    if (host.type != 1 || host.offset == 0 || host.offset >= fileSize) return nullptr;
    if (LoadObjectStream(streamNumber, fileBuffer.get() + host.offset) < 0) {
      // Remembered, so a broken stream is decoded once, not once per object.
      auto failed = std::make_unique<ObjectStream>();
      failed->number = streamNumber;
      failed->failed = true;
      objectStreams.push_back(std::move(failed));
      return nullptr;
    }
    // Reading an indirect /Length may load other streams in between, but LoadObjectStream adds its
    // own record as its last step, so the one asked for is at the back.
    found = objectStreams.back().get();
  }
  if (found->failed || index >= found->pairs.size()) return nullptr;
  // The stream's own list must agree with the table. If the table sends object 40 to a place that
  // the stream lists as object 41, nothing is returned.
  if (found->pairs[index].first != n) return nullptr;
  *end = found->data.get() + found->length;
  return found->data.get() + found->pairs[index].second;
}

EngineResult CPDFParser::LoadObjectStream(uint32_t streamNumber, const uint8_t* p) {
  // The stream's own dictionary may name an indirect /Length inside another
  // object stream, which may not lead back here.
  if (std::find(loadingStreams.begin(), loadingStreams.end(), streamNumber) != loadingStreams.end())
    return kStreamTooShort;
  loadingStreams.push_back(streamNumber);
  // Takes the number off the list again on every way out of the function, error returns included.
  struct Pop {
    std::vector<uint32_t>& v;
    ~Pop() { v.pop_back(); }
  } pop{loadingStreams};

  const uint8_t* body;
  uint32_t number, generation;
  if (!CheckObjectHeader(kAtOffset, &p, bufferEnd, &body, &number, &generation)) return kStreamTooShort;
  body = SkipSpacesAndComments(body, bufferEnd);
  if (body >= bufferEnd || *body != '<') return kStreamTooShort;
  const uint8_t* dictEnd = SkipDictOrHexString(body, bufferEnd);
  uint32_t n = 0, first = 0, length = 0;
  const uint8_t* q;
  if ((q = FindDictKey("/N", body, dictEnd)) == nullptr || !ReadInt(q, dictEnd, &n)) return kInvalidStreamValues;
  if ((q = FindDictKey("/First", body, dictEnd)) == nullptr || !ReadInt(q, dictEnd, &first))
    return kInvalidStreamValues;
  if ((q = FindDictKey("/Length", body, dictEnd)) == nullptr || !ReadInt(q, dictEnd, &length))
    return kInvalidStreamValues;
  if (n == 0 || length == 0) return kStreamTooShort;
  FilterList filters;
  if ((q = FindDictKey("/Filter", body, dictEnd)) != nullptr) {
    if (EngineResult r = ReadFilterList(filters, q, dictEnd, nullptr); r < 0) return r;
  }
  if ((q = FindDictKey("/DecodeParms", body, dictEnd)) != nullptr) {
    if (EngineResult r = ReadDecodeParms(filters, q, dictEnd, nullptr); r < 0) return r;
  }
  // The older PDF ciphers derive a stream's key from its object number and generation, so both go
  // along with the data.
  ObjectText holder;
  holder.number = streamNumber;
  holder.generation = generation;
  holder.kind = kAtOffset;
  FilterBuffer data;
  const EngineResult decoded = ReadStream(dictEnd, bufferEnd, length, data, filters, encrypted, holder);
  if (decoded < 0) return decoded;
  auto record = std::make_unique<ObjectStream>();
  record->number = streamNumber;
  record->data.reset(data.data);
  record->length = static_cast<uint32_t>(decoded);
  // Each pair takes at least four bytes of the decoded data.
  if (uint64_t{n} * 4 > record->length) return kInvalidStreamValues;
  record->pairs.assign(n, {0u, 0u});
  const uint8_t* at = record->data.get();
  const uint8_t* end = at + record->length;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t objectNumber = 0, offset = 0;
    at = SkipSpacesAndComments(at, end);
    if (!ParseUInt(at, end, &objectNumber, &at)) return kInvalidStreamValues;
    at = SkipSpacesAndComments(at, end);
    if (!ParseUInt(at, end, &offset, &at)) return kInvalidStreamValues;
    // An object that would start behind the data leaves its pair at {0, 0}, and
    // GetCompressedObject never matches that, since object 0 is not looked up. With /First 50 and
    // an offset of 100 the object starts at byte 150.
    if (uint64_t{first} + offset < record->length) record->pairs[i] = {objectNumber, first + offset};
  }
  // The record is added only when its whole list of numbers has been read, so a stream that fails
  // halfway leaves nothing usable behind.
  objectStreams.push_back(std::move(record));
  return 0;
}

// Moves past "n g obj" to the value. Objects in an object stream have no such header and report
// number and generation 0. The number must be in range, but it is not compared with the one the
// caller asked for.
bool CPDFParser::CheckObjectHeader(int32_t kind, const uint8_t** p, const uint8_t* end, const uint8_t** body,
                                   uint32_t* number, uint32_t* generation) const {
  if (*p == nullptr || *p >= end) return false;
  *p = SkipSpaces(*p, end);
  *number = 0;
  *generation = 0;
  if (kind == kInObjectStream) {
    // QDF files put a comment line before each object of a stream.
    *body = SkipSpacesAndComments(*p, end);
    return true;
  }
  const uint8_t* q = *p;
  if (!ParseUInt(q, end, number, &q) || *number == 0 || *number >= size) return false;
  q = SkipSpaces(q, end);
  if (!ParseUInt(q, end, generation, &q)) return false;
  q = SkipSpaces(q, end);
  if (end - q < 3) return false;
  if (std::memcmp(q, "obj", 3) == 0) {
    *body = SkipSpacesAndComments(q + 3, end);
    return true;
  }
  // A header without the "obj" keyword is accepted only when the newest section was a
  // cross-reference stream; the value then starts where the keyword was expected.
  if (!hasXRefStreams) return false;
  *body = q;
  return true;
}

// Finds an object and follows it while its whole value is another reference, up to
// kMaxReferenceChain steps, so references that form a ring end in failure. The number put out is
// that of the last object reached, not the one asked for.
bool CPDFParser::GetObject(uint32_t n, ObjectText* out) {
  static const uint8_t kNull[] = {'n', 'u', 'l', 'l'};
  for (int32_t link = 0; link < kMaxReferenceChain; ++link) {
    const uint8_t* end = nullptr;
    int32_t kind = 0;
    const uint8_t* p = GetObjectLocation(n, &end, &kind);
    // A free number succeeds with the text "null", while a listed object that cannot be read
    // fails. IsBrokenReference relies on this difference. The text is static, so its pointers stay
    // valid after the call.
    if (p == nullptr && n > 0 && n < size && xref[n].type == 0) {
      // Free, or listed nowhere: the null object.
      *out = ObjectText{kNull, kNull + sizeof kNull, n, 0, kAtOffset};
      return true;
    }
    const uint8_t* body;
    uint32_t number, generation;
    if (p == nullptr || !CheckObjectHeader(kind, &p, end, &body, &number, &generation)) return false;
    uint32_t target, targetGeneration;
    if (ParseReference(body, end, nullptr, &target, &targetGeneration)) {
      n = target;
      continue;
    }
    out->body = body;
    out->end = end;
    out->number = n;
    out->generation = kind == kAtOffset ? generation : 0;
    out->kind = kind;
    return true;
  }
  return false;
}

// Expects p on the first digit, so callers skip white space first. The outputs are written only on
// success, and the number must be from 1 to size - 1.
bool CPDFParser::ParseReference(const uint8_t* p, const uint8_t* end, const uint8_t** behind, uint32_t* number,
                                uint32_t* generation) const {
  uint32_t n = 0, g = 0;
  if (!ParseUInt(p, end, &n, &p) || n == 0 || n >= size) return false;
  p = SkipSpaces(p, end);
  if (!ParseUInt(p, end, &g, &p)) return false;
  p = SkipSpaces(p, end);
  // The R must be a token by itself: "5 0 R" is a reference, while in "5 0 RG" the letter begins a
  // longer word.
  if (p >= end || *p != 'R' || (p + 1 < end && !IsTokenEnd(p[1]))) return false;
  *number = n;
  *generation = g;
  if (behind != nullptr) *behind = p + 1;
  return true;
}

bool CPDFParser::IsBrokenReference(const uint8_t* p, const uint8_t* end) {
  uint32_t number, generation;
  ObjectText object;
  return ParseReference(SkipSpacesAndComments(p, end), end, nullptr, &number, &generation) &&
         !GetObject(number, &object);
}

// A reference to a free object counts as null too, because GetObject gives "null" for it. A broken
// reference does not.
bool CPDFParser::IsNullValue(const uint8_t* p, const uint8_t* end) {
  return Follow(&p, &end, nullptr) && IsKeywordAt("null", p, end);
}

// Both p and end may change, since the value may lie in another buffer than the reference did. For
// a direct value holder stays untouched, so callers fill it with the surrounding object
// beforehand. On failure p and end keep their values.
bool CPDFParser::Follow(const uint8_t** p, const uint8_t** end, ObjectText* holder, bool* followed) {
  const uint8_t* q = SkipSpacesAndComments(*p, *end);
  uint32_t number, generation;
  if (followed != nullptr) *followed = false;
  if (!ParseReference(q, *end, nullptr, &number, &generation)) {
    *p = q;
    return true;
  }
  if (followed != nullptr) *followed = true;
  ObjectText object;
  if (!GetObject(number, &object)) return false;
  *p = object.body;
  *end = object.end;
  if (holder != nullptr) *holder = object;
  return true;
}

bool CPDFParser::ResolveDictionary(const uint8_t* p, const uint8_t* end, const ObjectText& in, ObjectText* dict) {
  // A dictionary written in place keeps the number, generation and kind of the object around it;
  // one reached by reference gets those of its own object. The caller's dict changes only on
  // success, and its end is cut to the dictionary's own.
  ObjectText holder = in;
  if (!Follow(&p, &end, &holder)) return false;
  if (p >= end || *p != '<' || end - p < 2 || p[1] != '<') return false;
  holder.body = p;
  holder.end = SkipDictOrHexString(p, end);
  *dict = holder;
  return true;
}

uint32_t CPDFParser::GetPermissions() const noexcept { return permissions; }

DocInfoEntry* CPDFParser::GetDocInfoEntry(int32_t index) const noexcept {
  if (index < 0 || index >= docInfo.entries.GetCount()) return nullptr;
  return docInfo.entries[index];
}

int32_t CPDFParser::GetDestCount() const noexcept {
  // Destinations can come from the catalog's dictionary and from the name tree. The two counts are
  // simply added, with no check for a name that is in both.
  return static_cast<int32_t>(catalogDests.size() + nameTrees[kTreeDests].size());
}

// Drops the links from file objects to what was built from them. Without reset the once-per-file
// marks stay, so later pages going into the same document do not bring the form in again. The
// result is the size of the object table, entry 0 included.
int32_t CPDFImport::ClearObjectCache(bool reset) {
  std::fill(objectCache.begin(), objectCache.end(), ObjectCacheEntry{});
  fileSpecs.clear();
  embeddedStreams.clear();
  listedViews.clear();
  inPlaceViews.clear();
  annotatedPages.clear();
  waitingViewTargets.clear();
  if (reset) {
    // The document served is gone: what points into it, and the marks that
    // kept its once-per-file objects from coming again, go with it.
    acroFormImported = false;
    needAppearances = false;
    firstSigField = -1;
    formFontNames.clear();
    mergedGroups.clear();
    outlineMap.clear();
    pendingActionTargets.clear();
    deferredReplies.clear();
    pendingResources.clear();
    ocPropertiesRead = false;
    state &= ~kStateCatalogImported;
  }
  return static_cast<int32_t>(size);
}

// Clears whole entries of the given kinds, so the next import of such an object builds it anew.
// Entries of other kinds, such as fields, keep their links.
void CPDFImport::ForgetCached(std::initializer_list<int32_t> kinds) noexcept {
  for (ObjectCacheEntry& entry : objectCache)
    if (std::find(kinds.begin(), kinds.end(), entry.kind) != kinds.end()) entry = ObjectCacheEntry{};
}

void CPDFImport::ForgetAnnotations() noexcept { ForgetCached({kCacheAnnotation, kCacheAction}); }

// Goes one kind further than ForgetAnnotations: separations are forgotten as well.
void CPDFImport::ForgetCopyObjects() noexcept { ForgetCached({kCacheAnnotation, kCacheAction, kCacheSeparation}); }

void CPDFImport::ForgetStructTree() noexcept { ForgetCached({kCacheStructElement, kCacheStructRoot}); }

}  // namespace ZADADU
