// The FDF file structure: header, trailer, the objects in file order up to
// the root, the /FDF dictionary and the field arrays. Every scan is bounded
// by the file's end, every stream length is checked against the bytes
// present, and nothing is followed by reference.
#include "import/fdf_reader.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "document/pdf.h"
#include "foundation/pdf_name.h"
#include "foundation/stream.h"
#include "import/decode_filters.h"
#include "import/dict_scan.h"
#include "import/text_strings.h"

namespace ZADADU {

namespace {

// Both codes are returned before the stream is read, so the form and the reader's buffer stay as
// they were.
constexpr EngineResult kNoFields = MakeError(kErrWarning, 399);
constexpr EngineResult kXfaFormWarning = MakeError(kErrWarning, 361);

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// An unsigned integer at p of at most 32 bits; *behind after its digits.
bool ReadUnsigned(const uint8_t* p, const uint8_t* end, uint32_t* value, const uint8_t** behind) {
  uint64_t v = 0;
  const uint8_t* q = p;
  while (q < end && IsDigit(*q)) {
    v = v * 10 + (*q - '0');
    // Testing after every digit keeps v below 2^32 before the next multiplication, so the 64-bit
    // sum cannot wrap; 4294967295 passes and 4294967296 fails.
    if (v > UINT32_MAX) return false;
    ++q;
  }
  // At least one digit is needed and a token end behind the last, so "12ab" is no number.
  if (q == p || (q < end && !IsTokenEnd(*q))) return false;
  *value = static_cast<uint32_t>(v);
  *behind = q;
  return true;
}

// "n g R" at p: its object number.
bool ReadReference(const uint8_t* p, const uint8_t* end, uint32_t* number) {
  uint32_t generation = 0;
  const uint8_t* q = nullptr;
  // number is written as soon as the first integer is read, even if the rest fails, so it counts
  // only when the result is true.
  if (!ReadUnsigned(p, end, number, &q)) return false;
  if (!ReadUnsigned(SkipSpaces(q, end), end, &generation, &q)) return false;
  return IsKeywordAt("R", SkipSpaces(q, end), end);
}

// Calls visit(key start, key end, value) for each key of the dictionary
// whose "<<" is at p; visit returns false to stop. The position behind the
// dictionary, or null when it is no dictionary.
template <class Visit>
const uint8_t* WalkDict(const uint8_t* p, const uint8_t* end, Visit&& visit) {
  // Null also comes back when visit stops the walk, so a caller that stops early must look at what
  // visit stored. A dictionary cut off by the end gives end, not null.
  if (end - p < 2 || p[0] != '<' || p[1] != '<') return nullptr;
  p += 2;
  for (;;) {
    p = SkipSpacesAndComments(p, end);
    if (p >= end) return end;
    if (*p == '>') return end - p >= 2 && p[1] == '>' ? p + 2 : end;
    if (*p != '/') {
      const uint8_t* next = SkipToken(p, end);
      // Stray bytes between keys are passed by at least one byte each time, or a token of length
      // zero would hold the loop forever.
      p = next > p ? next : p + 1;
      continue;
    }
    const uint8_t* keyEnd = SkipNameChars(p, end);
    const uint8_t* value = SkipSpacesAndComments(keyEnd, end);
    if (!visit(p, keyEnd, value)) return nullptr;
    p = SkipValueToken(value, end);
  }
}

bool KeyIs(const char* key, const uint8_t* start, const uint8_t* keyEnd) {
  const size_t n = std::strlen(key);
  return static_cast<size_t>(keyEnd - start) == n && std::memcmp(start, key, n) == 0;
}

// Decoded string bytes as UTF-16: with a byte-order mark as UTF-16, else
// as PDFDocEncoding.
std::u16string TextOf(const std::vector<uint8_t>& bytes) {
  std::u16string out;
  const size_t n = bytes.size();
  // The bytes FE FF 00 41 give U+0041 and so do FF FE 41 00. An odd byte count sends even marked
  // text to the PDFDocEncoding branch.
  if (n >= 2 && n % 2 == 0 && ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0xFF && bytes[1] == 0xFE))) {
    const bool big = bytes[0] == 0xFE;
    for (size_t i = 2; i + 1 < n; i += 2)
      out.push_back(static_cast<char16_t>(big ? bytes[i] << 8 | bytes[i + 1] : bytes[i + 1] << 8 | bytes[i]));
    return out;
  }
  for (uint8_t b : bytes) out.push_back(PdfDocToUnicode(b));
  return out;
}

}  // namespace

CFDFReader::~CFDFReader() = default;

EngineResult CFDFReader::ParseFDFFile(CStream& stream, const char*, int32_t) {
  CAcroForm& form = document->acroForm;
  if (form.HasXfa()) return kXfaFormWarning;
  bool anyField = false;
  for (CField* field : form.fields) anyField = anyField || field->InUse();
  if (!anyField) return kNoFields;

  const int64_t streamSize = stream.GetSize();
  // Sizes from 2^31 up are refused because the byte count comes back as int32_t, whose negative
  // values are error codes.
  if (streamSize < 0 || streamSize >= int64_t{0x80000000}) return kReadError;
  uint8_t* block = nullptr;
  const int32_t count = streamSize > 0 ? stream.ReadAlloc(&block, static_cast<uint32_t>(streamSize)) : 0;
  if (count < 0) return count;
  // owned takes the block before the count is compared, so a short read frees it too.
  std::unique_ptr<uint8_t, void (*)(void*)> owned(block, std::free);
  if (count != streamSize) return kReadError;
  fileBuffer.reset(new uint8_t[static_cast<size_t>(count) + 1]);
  if (count > 0) std::memcpy(fileBuffer.get(), block, static_cast<size_t>(count));
  owned.reset();
  fileSize = static_cast<uint32_t>(count);
  bufferEnd = fileBuffer.get() + fileSize;

  const uint8_t* p = nullptr;
  if (const EngineResult r = FDFFindHeader(&p); r < 0) return r;
  const uint32_t root = FDFReadTrailer();
  // Objects must stand one after another up to the root: with /Root 5 0 R, objects 1 and 2 are
  // skipped and 5 is read. If the root never comes, the next header fails to parse and gives
  // kReadError. Objects behind the root are not looked at.
  for (;;) {
    uint32_t number = 0;
    if (!FDFReadObjectHeader(&p, &number)) return kReadError;
    if (number != root) {
      if (const EngineResult r = SkipObject(&p); r < 0) return r;
      continue;
    }
    const uint8_t* fdf = nullptr;
    const uint8_t* dictEnd = WalkDict(p, bufferEnd, [&](const uint8_t* key, const uint8_t* keyEnd, const uint8_t* v) {
      if (KeyIs("/FDF", key, keyEnd)) fdf = v;
      return fdf == nullptr;
    });
    // The walk returns null once /FDF is found, so null is an error only while fdf is unset. A
    // root without /FDF is accepted and changes no field.
    if (dictEnd == nullptr && fdf == nullptr) return kReadError;
    if (fdf == nullptr) return 0;
    return FDFReadFDFDict(fdf, SkipDictOrHexString(p, bufferEnd));
  }
}

EngineResult CFDFReader::FDFFindHeader(const uint8_t** body) {
  const uint8_t* p = fileBuffer.get();
  const uint8_t* end = bufferEnd;
  auto lineEnd = [&](const uint8_t* q) {
    while (q < end && *q != '\r' && *q != '\n') ++q;
    return q;
  };
  while (p < end) {
    // The marker is looked for at the start of each line, so lines ahead of it are passed over;
    // the digit behind "1." is not checked.
    if (end - p >= 7 && std::memcmp(p, "%FDF-1.", 7) == 0) {
      *body = SkipSpacesAndComments(lineEnd(p), end);
      return 0;
    }
    p = SkipSpaces(lineEnd(p), end);
  }
  return kReadError;
}

uint32_t CFDFReader::FDFReadTrailer() const {
  const uint8_t* start = fileBuffer.get();
  const uint8_t* end = bufferEnd;
  static const char kTrailer[] = "trailer";
  constexpr size_t n = sizeof kTrailer - 1;
  if (end - start < static_cast<ptrdiff_t>(n)) return 1;
  // Searching backwards makes the last trailer win, even if it has no usable /Root; the length
  // test above keeps end - n inside the buffer.
  for (const uint8_t* p = end - n;; --p) {
    if (std::memcmp(p, kTrailer, n) == 0 && (p + n == end || IsTokenEnd(p[n]))) {
      uint32_t root = 1;
      WalkDict(SkipSpacesAndComments(p + n, end), end,
               [&](const uint8_t* key, const uint8_t* keyEnd, const uint8_t* v) {
                 if (!KeyIs("/Root", key, keyEnd)) return true;
                 uint32_t number = 0;
                 if (ReadReference(v, end, &number)) root = number;
                 return false;
               });
      return root;
    }
    // The test stands before --p because a pointer ahead of the buffer's start would be undefined.
    if (p == start) break;
  }
  return 1;
}

bool CFDFReader::FDFReadObjectHeader(const uint8_t** cursor, uint32_t* number) const {
  const uint8_t* end = bufferEnd;
  uint32_t generation = 0;
  const uint8_t* q = nullptr;
  if (!ReadUnsigned(SkipSpacesAndComments(*cursor, end), end, number, &q)) return false;
  // The generation must be there but is dropped; the root is matched by its number alone. The
  // cursor moves only on success.
  if (!ReadUnsigned(SkipSpaces(q, end), end, &generation, &q)) return false;
  q = SkipSpaces(q, end);
  if (!IsKeywordAt("obj", q, end)) return false;
  *cursor = SkipSpacesAndComments(q + 3, end);
  return true;
}

EngineResult CFDFReader::SkipObject(const uint8_t** cursor) const {
  const uint8_t* end = bufferEnd;
  const uint8_t* p = *cursor;
  auto behindKeyword = [&](const char* keyword, const uint8_t* q) -> const uint8_t* {
    q = SkipSpacesAndComments(q, end);
    return IsKeywordAt(keyword, q, end) ? q + std::strlen(keyword) : nullptr;
  };
  const bool dict = end - p >= 2 && p[0] == '<' && p[1] == '<';
  // A top-level /Length makes the object a stream; one inside a nested dictionary does not count.
  const uint8_t* lengthAt = dict ? FindDictKey("/Length", p, end) : nullptr;
  const uint8_t* behind = dict ? SkipDictOrHexString(p, end) : SkipValueToken(p, end);
  if (lengthAt != nullptr) {
    // The length stands in the dictionary itself: a reference is not
    // followed, and the data must lie inside the file.
    const uint8_t* v = SkipSpacesAndComments(lengthAt, end);
    uint32_t length = 0, number = 0;
    const uint8_t* q = nullptr;
    // The reference test comes first, since "12 0 R" would otherwise be read as a length of 12.
    if (ReadReference(v, end, &number) || !ReadUnsigned(v, end, &length, &q)) return kReadError;
    auto left = [&](const uint8_t* at) { return static_cast<int64_t>(end - at); };
    // The sum is taken in 64 bits, as a length near 2^32 would wrap in 32 and pass the test.
    if (left(behind) < int64_t{length} + 20) return kStreamTooShort;
    const uint8_t* s = SkipSpacesAndComments(behind, end);
    if (!IsKeywordAt("stream", s, end) || left(s) < 10) return kStreamTooShort;
    s += 6;
    while (s < end && *s == ' ') ++s;
    if (left(s) < 10) return kStreamTooShort;
    // One end of line: CR LF, CR or LF.
    if (*s != '\r' && *s != '\n') return kStreamTooShort;
    if (*s == '\r') ++s;
    // After CR this takes the LF of a CR LF pair; without one it takes a lone LF, where s[-1] is
    // the end of "stream" or a space.
    if (s < end && *s == '\n' && s[-1] != '\n') ++s;
    // Checked again from the first data byte, so that adding length cannot carry s past the end.
    if (left(s) < int64_t{length} + 10) return kStreamTooShort;
    s += length;
    if ((s = behindKeyword("endstream", s)) == nullptr) return kStreamTooShort;
    if ((s = behindKeyword("endobj", s)) == nullptr) return kStreamTooShort;
    *cursor = s;
    return 0;
  }
  // An object without /Length may lack its endobj; the cursor then stays behind the value.
  const uint8_t* tail = behindKeyword("endobj", behind);
  *cursor = tail != nullptr ? tail : behind;
  return 0;
}

EngineResult CFDFReader::FDFReadFDFDict(const uint8_t* p, const uint8_t* end) {
  const uint8_t* fields = nullptr;
  if (WalkDict(p, end, [&](const uint8_t* key, const uint8_t* keyEnd, const uint8_t* v) {
        if (KeyIs("/Fields", key, keyEnd)) fields = v;
        return fields == nullptr;
      }) == nullptr &&
      fields == nullptr)
    return kReadError;
  // Unlike a missing /FDF, a missing /Fields is an error.
  if (fields == nullptr) return kReadError;
  return FDFImportFieldTree(nullptr, fields, SkipDictOrHexString(p, end), 0);
}

EngineResult CFDFReader::FDFImportFieldTree(CField* parent, const uint8_t* p, const uint8_t* end, int32_t depth) {
  // The /Fields array is depth 0, so 32 levels of /Kids pass and the next gives kBadDictionary,
  // which bounds the recursion.
  if (depth > kMaxFdfKidsDepth) return kBadDictionary;
  p = SkipSpacesAndComments(p, end);
  if (p >= end || *p != '[') return kReadError;
  int64_t nesting = 0;
  while (p < end) {
    const uint8_t c = *p;
    if (IsScanSpace(c)) {
      ++p;
    } else if (c == '%') {
      p = SkipSpacesAndComments(p, end);
    } else if (c == '[') {
      ++nesting;
      ++p;
    } else if (c == ']') {
      ++p;
      // Inner brackets are only counted, so entries in nested arrays read like those of one array,
      // and the walk ends at the bracket matching the first.
      if (--nesting == 0) return 0;
    } else if (c == '<') {
      FieldEntry entry;
      if (const EngineResult r = ReadFieldEntry(p, end, entry); r < 0) return r;
      p = SkipDictOrHexString(p, end);
      CField* field = FDFFindField(parent, entry);
      // An unfound field takes its kids with it: p is already behind the whole dictionary.
      if (field == nullptr) continue;
      // The entry's own value, if any (one with neither a value nor kids
      // clears), then its kids, each value landing on its own field.
      if (entry.hasValue || entry.kids == nullptr) {
        switch (field->groupType) {
          case kFieldCheckBox:
          case kFieldRadioGroup: FDFSetButtonValue(field, entry); break;
          case kFieldComboBox:
          case kFieldListBox: FDFSetChoiceValue(field, entry); break;
          case kFieldText: FDFSetTextValue(field, entry); break;
          default: break;
        }
      }
      if (entry.kids != nullptr) {
        if (const EngineResult r = FDFImportFieldTree(field, entry.kids, end, depth + 1); r < 0) return r;
      }
    } else {
      return kReadError;
    }
  }
  return kReadError;
}

EngineResult CFDFReader::ReadFieldEntry(const uint8_t* dict, const uint8_t* end, FieldEntry& entry) const {
  EngineResult result = 0;
  const uint8_t* behind = WalkDict(dict, end, [&](const uint8_t* key, const uint8_t* keyEnd, const uint8_t* v) {
    std::vector<uint8_t> bytes;
    if (KeyIs("/T", key, keyEnd)) {
      entry.hasName = DecodeStringToken(v, end, &bytes);
      entry.name = TextOf(bytes);
    } else if (KeyIs("/Kids", key, keyEnd)) {
      entry.kids = v;
    } else if (KeyIs("/V", key, keyEnd)) {
      if (v < end && *v == '/') {
        PDFName name;
        const uint8_t* q = nullptr;
        entry.hasValue = entry.valueIsName = true;
        if (name.Parse(v, end, &q) >= 0) entry.nameValue.assign(name.text, name.Length());
      } else if (v < end && (*v == '(' || (*v == '<' && (end - v < 2 || v[1] != '<')))) {
        // hasValue is set before decoding, so a string that fails to decode still counts as a
        // value.
        entry.hasValue = true;
        if (DecodeStringToken(v, end, &bytes)) entry.value = TextOf(bytes);
      } else {
        result = kReadError;  // an array, number, dictionary or reference
        return false;
      }
    }
    return true;
  });
  if (result < 0) return result;
  return behind != nullptr ? 0 : kReadError;
}

}  // namespace ZADADU
