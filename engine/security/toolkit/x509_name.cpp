// Names, directory strings, times and general names of certificates.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <memory>

#include "security/toolkit.h"
#include "security/toolkit/der_header.h"

namespace ZADADU {

namespace {

enum Function : uint32_t { kFnName = 40, kFnString = 41, kFnTime = 42, kFnGeneralNames = 43 };

void Fail(uint32_t code, uint32_t module, uint32_t function) { ToolkitSetError(code, module, function, nullptr); }

// Returns a malloc'd copy with its terminator, or null when memory runs out; the caller releases
// it with free.
char* Copy(const char* text) {
  size_t n = strlen(text);
  char* out = static_cast<char*>(malloc(n + 1));
  if (out) std::memcpy(out, text, n + 1);
  return out;
}

const char* ShortName(int32_t code) {
  switch (code) {
    case 3000: return "C";
    case 3001: return "ST";
    case 3002: return "L";
    case 3003: return "O";
    case 3004: return "OU";
    case 3005: return "CN";
    case 10200: return "UID";
    default: return nullptr;
  }
}

// Appends to the name text, which stops at its room.
void Append(char* text, const char* piece) {
  // The text must already be terminated and hold at most kNameTextRoom - 1 characters, otherwise
  // the unsigned subtraction below would wrap. A piece that doesn't fit is cut, not refused.
  size_t used = strlen(text);
  size_t room = kNameTextRoom - 1 - used;
  size_t n = strlen(piece);
  if (n > room) n = room;
  std::memcpy(text + used, piece, n);
  text[used + n] = 0;
}

// Two digits at s[i]; -1 when either is not a digit.
int32_t TwoDigits(const uint8_t* s, int32_t i) {
  // Reads s[i + 1] as well, so callers first check that two bytes remain.
  if (s[i] < '0' || s[i] > '9' || s[i + 1] < '0' || s[i + 1] > '9') return -1;
  return (s[i] - '0') * 10 + (s[i + 1] - '0');
}

}  // namespace

// The caller frees the result. Null means an unreadable header or no memory; an unsupported tag or
// a failed conversion gives the placeholder text instead, so a name with one odd value can still
// be shown.
char* DirectoryStringToText(const uint8_t* p, const uint8_t* end) {
  DERHeader h;
  if (!ReadDERHeader(p, end, &h, kFnString)) return nullptr;
  const char* content = reinterpret_cast<const char*>(p + h.headerSize);
  // The zeroed spare bytes terminate the text that memcpy leaves open: a 5-byte PrintableString
  // gets 7 bytes, the last two zero.
  char* text = static_cast<char*>(calloc(size_t(h.length) + 2, 1));
  if (!text) {
    Fail(kErrNoMemory, kModDER, kFnString);
    return nullptr;
  }
  switch (h.tag) {
    case 0x0C:  // UTF8String
    case 0x1E:  // BMPString
      // Shift-JIS is never longer than either form.
      if (ConvertCharset(h.tag == 0x0C ? kCharsetUTF8 : kCharsetUCS2, kCharsetShiftJIS, content, h.length, text,
                         h.length + 1) >= 0)
        return text;
      break;
    case 0x13:  // PrintableString
    case 0x14:  // TeletexString
    case 0x16:  // IA5String
    case 0x1A:  // VisibleString
      std::memcpy(text, content, size_t(h.length));
      return text;
    default:
      Fail(kErrAlgorithm, kModDER, kFnString);
      break;
  }
  free(text);
  return Copy("!not string!");
}

// Releases what the entries own but not the area itself, which belongs to the caller. Clearing it
// resets the count, so a second call finds nothing to free.
void FreeNameEntries(X509Name* area) {
  if (!area) return;
  for (int32_t i = 0; i < area->count && i < kNameEntries; ++i) {
    free(area->entries[i].text);
    free(area->entries[i].value);
  }
  std::memset(area, 0, sizeof *area);
}

// Builds a readable line and, in area, the separate entries. On success the caller owns both: the
// line goes to free, the entries to FreeNameEntries. Earlier contents of area are overwritten
// without being released, so pass an empty one.
char* ParseName(const uint8_t* p, const uint8_t* end, X509Name* area) {
  DERHeader h;
  if (!ReadDERHeader(p, end, &h, kFnName)) return nullptr;
  // Bit 0x20 marks a constructed element. An indefinite length is refused because the end of the
  // loop below is computed from the length.
  if (!(h.tag & 0x20) || h.indefinite) {
    Fail(kErrStructure, kModDER, kFnName);
    return nullptr;
  }
  // Must come before the first jump to failed, where FreeNameEntries would otherwise free stray
  // pointers.
  std::memset(area, 0, sizeof *area);
  std::unique_ptr<char, void (*)(void*)> text(static_cast<char*>(calloc(kNameTextRoom, 1)), free);
  if (!text) {
    Fail(kErrNoMemory, kModDER, kFnName);
    return nullptr;
  }
  const uint8_t* q = p + h.headerSize;
  const uint8_t* stop = q + h.length;
  // 0x31 is the tag of a SET, one per RDN. An element with another tag ends the loop without an
  // error, and an empty name gives an empty text.
  while (q < stop && q[0] == 0x31) {
    DERHeader set;
    if (!ReadDERHeader(q, stop, &set, kFnName) || set.indefinite) goto failed;
    {
      const uint8_t* rdnEnd = q + set.headerSize + set.length;
      // The first AttributeTypeAndValue of the RDN.
      const uint8_t *atv = q + set.headerSize, *type, *value;
      DERHeader pair;
      if (!ReadDERHeader(atv, rdnEnd, &pair, kFnName) || pair.tag != 0x30 || pair.indefinite) goto failed;
      type = atv + pair.headerSize;
      const uint8_t* pairEnd = type + pair.length;
      int32_t code = OIDToCode(type, pairEnd);
      // Skipping the type's OID leaves the address of the value that follows it.
      if (code < 0 || !(value = DERSkip(type, pairEnd, nullptr))) goto failed;
      DERHeader v;
      // The header is read here too because the entry keeps the original tag and raw bytes beside
      // the converted text.
      if (!ReadDERHeader(value, pairEnd, &v, kFnName)) goto failed;
      char* valueText = DirectoryStringToText(value, pairEnd);
      if (!valueText) goto failed;
      char piece[kNameTextRoom + 16];
      // Other attributes end in ", " while the e-mail form starts with "/" and has no separator
      // after it. Country JP, common name Test and e-mail x give "C=JP, CN=Test, /Email=x".
      if (code == kOidEmail)
        snprintf(piece, sizeof piece, "/Email=%.511s", valueText);
      else if (const char* name = ShortName(code))
        snprintf(piece, sizeof piece, "%s=%.500s, ", name, valueText);
      else
        snprintf(piece, sizeof piece, "?\?=%.500s, ", valueText);
      Append(text.get(), piece);
      // Only the first 16 RDNs have room for their entries.
      if (area->count < kNameEntries) {
        // The entry takes over valueText, but it counts only once its value is stored.
        // FreeNameEntries therefore misses an unfinished entry, and the failure path below has to
        // free the text itself.
        X509NameEntry& e = area->entries[area->count];
        e.tag = v.tag;
        e.code = code;
        e.text = valueText;
        // The extra byte keeps an empty value from asking for zero bytes, where malloc may return
        // null and look like a lack of memory.
        e.value = static_cast<uint8_t*>(malloc(size_t(v.length) + 1));
        if (!e.value) {
          free(valueText);
          e.text = nullptr;
          Fail(kErrNoMemory, kModDER, kFnName);
          goto failed;
        }
        std::memcpy(e.value, value + v.headerSize, size_t(v.length));
        e.valueLength = v.length;
        ++area->count;
      } else {
        // The value already stands in the name text; only its separate entry is dropped.
        free(valueText);
      }
      // Jumps past the whole SET, including further attribute pairs in it.
      q = rdnEnd;
    }
  }
  return text.release();
failed:
  FreeNameEntries(area);
  return nullptr;
}

// Returns 0, or -1 on failure. An unreadable header leaves out untouched; later failures leave it
// zeroed. Tag 0x17 is UTCTime and 0x18 GeneralizedTime, both stored in the manner of struct tm,
// while 0x13 keeps its numbers as written.
int32_t ParseTime(const uint8_t* p, const uint8_t* end, X509Time* out) {
  DERHeader h;
  if (!ReadDERHeader(p, end, &h, kFnTime)) return -1;
  std::memset(out, 0, sizeof *out);
  const uint8_t* s = p + h.headerSize;
  const int32_t n = h.length;
  bool utc = h.tag == 0x17, raw = h.tag == 0x13;
  if (!utc && !raw && h.tag != 0x18) {
    Fail(kErrStructure, kModTime, kFnTime);
    return -1;
  }
  int32_t i = 0;
  int32_t year;
  if (utc) {
    if (n < 2 || (year = TwoDigits(s, 0)) < 0) goto bad;
    // tm_year counts from 1900: "24" becomes 124 for 2024, and "75" stays 75 for 1975.
    out->time.tm_year = year < 50 ? year + 100 : year;
    i = 2;
  } else {
    int32_t high, low;
    if (n < 4 || (high = TwoDigits(s, 0)) < 0 || (low = TwoDigits(s, 2)) < 0) goto bad;
    // For "2024" this stores 2024 when raw, otherwise 124.
    out->time.tm_year = raw ? high * 100 + low : high * 100 + low - 1900;
    i = 4;
  }
  {
    // The enclosing braces keep this array out of scope at the bad label, since C++ forbids a goto
    // past an initialised variable into its scope.
    int* fields[5] = {&out->time.tm_mon, &out->time.tm_mday, &out->time.tm_hour, &out->time.tm_min,
                      &out->time.tm_sec};
    for (int32_t f = 0; f < 5; ++f) {
      // The end, "Z" or an offset where a field would begin ends the time.
      if (i >= n || s[i] == 'Z' || s[i] == '+' || s[i] == '-') break;
      int32_t v;
      // A lone digit is an error, but fields that are left out stay zero: "2401311200Z" has no
      // seconds and still succeeds.
      if (n - i < 2 || (v = TwoDigits(s, i)) < 0) goto bad;
      i += 2;
      // Other forms are wrapped into range, not refused: month "01" gives 0, "13" also 0 and "00"
      // gives 11; day "00" gives 31 and hour "24" gives 0.
      if (raw) *fields[f] = v;
      else if (f == 0) *fields[f] = ((v - 1) % 12 + 12) % 12;
      else if (f == 1) *fields[f] = ((v - 1) % 31 + 31) % 31 + 1;
      else *fields[f] = v % (f == 2 ? 24 : 60);
    }
  }
  out->tag = h.tag;
  return 0;
bad:
  std::memset(out, 0, sizeof *out);
  Fail(kErrStructure, kModTime, kFnTime);
  return -1;
}

// Accepts null and partly filled nodes. The link is read before its node is freed.
void FreeGeneralNames(GeneralName* list) {
  while (list) {
    GeneralName* next = list->next;
    free(list->data);
    if (list->name) FreeNameEntries(list->name);
    free(list->name);
    free(list);
    list = next;
  }
}

// Returns the names in their encoded order, to be released with FreeGeneralNames. Null stands for
// failure but also for an empty sequence, which records no error.
GeneralName* ParseGeneralNames(const uint8_t* p, const uint8_t* end) {
  DERHeader h;
  if (!ReadDERHeader(p, end, &h, kFnGeneralNames)) return nullptr;
  if (h.tag != 0x30 || h.indefinite) {
    Fail(kErrStructure, kModExtension, kFnGeneralNames);
    return nullptr;
  }
  GeneralName* first = nullptr;
  GeneralName** tail = &first;
  const uint8_t* q = p + h.headerSize;
  const uint8_t* stop = q + h.length;
  // Releases everything collected so far. Code 0 adds no error record of its own.
  auto fail = [&first](uint32_t code) {
    if (code) Fail(code, kModExtension, kFnGeneralNames);
    FreeGeneralNames(first);
    return nullptr;
  };
  while (q < stop) {
    DERHeader e;
    if (!ReadDERHeader(q, stop, &e, kFnGeneralNames) || e.indefinite) return fail(0);
    int32_t tag = e.tag & 0x1F;
    // The top two bits must mark a context-specific tag, and the low five give the choice: 0x82
    // passes as 2, whereas 0x30 is refused.
    if ((e.tag & 0xC0) != 0x80 || tag > 8) return fail(kErrStructure);
    bool constructed = e.tag & 0x20;
    if ((tag == 1 || tag == 2 || tag == 6) && constructed) return fail(kErrStructure);
    auto* g = static_cast<GeneralName*>(calloc(1, sizeof(GeneralName)));
    if (!g) return fail(kErrNoMemory);
    *tail = g;
    // The node is linked before it is filled, so fail also reaches its half-built contents; calloc
    // has made the unset pointers null.
    tail = &g->next;
    g->tag = tag;
    const uint8_t* c = q + e.headerSize;
    const uint8_t* cEnd = c + e.length;
    // The spare zero byte terminates the data for use as text and isn't counted in length. Tags 3
    // and 5 match no branch here, so their nodes carry only the tag.
    if (tag == 1 || tag == 2 || tag == 6 || tag == 7) {
      g->data = static_cast<uint8_t*>(calloc(size_t(e.length) + 1, 1));
      if (!g->data) return fail(kErrNoMemory);
      std::memcpy(g->data, c, size_t(e.length));
      g->length = e.length;
    } else if (tag == 0) {
      // type-id, then [0] EXPLICIT value
      g->typeCode = OIDToCode(c, cEnd);
      if (g->typeCode < 0) return fail(0);
      OIDToText(c, cEnd, g->typeText, 63);
      const uint8_t* value = DERSkip(c, cEnd, nullptr);
      int32_t size = 0;
      if (!value || value >= cEnd || !DERSkip(value, cEnd, &size)) return fail(kErrStructure);
      g->data = static_cast<uint8_t*>(malloc(size_t(size)));
      if (!g->data) return fail(kErrNoMemory);
      // The copy starts at the [0] wrapper, so data includes its header.
      std::memcpy(g->data, value, size_t(size));
      g->length = size;
    } else if (tag == 4) {
      g->name = static_cast<X509Name*>(calloc(1, sizeof(X509Name)));
      if (!g->name) return fail(kErrNoMemory);
      // Only the entries are wanted here, so the readable line is thrown away.
      char* text = ParseName(c, cEnd, g->name);
      if (!text) return fail(0);
      free(text);
    } else if (tag == 8) {
      // The identifier's content under the implicit tag.
      uint8_t element[2 + 127];
      // The length must fit the single byte of the short form, which ends at 127.
      if (e.length > 127) return fail(kErrStructure);
      element[0] = 0x06;
      element[1] = uint8_t(e.length);
      // OIDToText is given a whole element, so tag and length are put back: content 2A 03 04
      // becomes 06 03 2A 03 04.
      std::memcpy(element + 2, c, size_t(e.length));
      char dotted[256];
      if (OIDToText(element, element + 2 + e.length, dotted, sizeof dotted) < 0) return fail(0);
      g->data = reinterpret_cast<uint8_t*>(Copy(dotted));
      if (!g->data) return fail(kErrNoMemory);
      // Counts the characters of the dotted text, not the encoded bytes.
      g->length = int32_t(strlen(dotted));
    }
    q = cEnd;
  }
  return first;
}

}  // namespace ZADADU
