// Object identifiers: the table of known identifiers and their codes, and
// the dotted text of any identifier.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "security/toolkit.h"
#include "security/toolkit/der_header.h"

namespace ZADADU {

namespace {

// Maps encoded object identifiers to integer codes and back, and prints an identifier as dotted
// text. The identifiers are kept as dotted prefixes with their last components; Table encodes them
// once, on first use, and OIDToCode and CodeToOID then search that list from its start. OIDToText
// does not use the table: it decodes the bytes directly, so it also prints identifiers that have
// no code. Two helpers for zero-terminated big-endian 16-bit text stand at the end and share
// nothing with the rest.
enum Function : uint32_t { kFnToCode = 80, kFnToOID = 81, kFnToText = 83 };

// The prefix must hold digits and dots only, since EncodeDotted passes its parts to std::stoull,
// which throws on anything it cannot read as a number.
struct Arc {
  const char* prefix;
  // Last component and code of each identifier below the prefix.
  std::initializer_list<std::pair<uint32_t, int32_t>> entries;
};

// Codes are 1000 * the identifier's content length plus a number within
// the arc; the encode-only entries (9053, 9055, 9057) follow the table.
const Arc kArcs[] = {
    {"2.5.4", {{6, 3000}, {8, 3001}, {7, 3002}, {10, 3003}, {11, 3004}, {3, 3005}}},
    {"2.5.29",
     {{9, 3009}, {14, 3014}, {15, 3015}, {16, 3016}, {17, 3017}, {18, 3018}, {19, 3019},
      {20, 3020}, {21, 3021}, {23, 3023}, {24, 3024}, {27, 3027}, {28, 3028}, {29, 3029},
      {30, 3030}, {31, 3031}, {32, 3032}, {33, 3033}, {35, 3035}, {36, 3036}, {37, 3037}}},
    {"1.3.14.3.2", {{26, 5000}, {24, 5001}, {25, 5002}, {29, 5003}, {6, 5006}, {7, 5007}}},
    {"1.2.840.10040.4", {{1, 7000}, {3, 7001}}},
    {"1.2.840.10045.4", {{1, 7010}}},
    {"1.2.840.10045.4.3", {{2, kOidECDSAWithSHA256}}},
    {"1.2.840.10045.1", {{1, 7050}, {2, 7051}}},
    {"1.2.840.10045.2", {{1, 7055}}},
    {"1.2.840.113549.2",
     {{2, 8000}, {5, 8001}, {7, kOidHMACWithSHA1}, {9, kOidHMACWithSHA256}}},
    {"1.2.840.113549.3", {{2, 8022}, {4, 8024}, {7, 8027}, {8, 8028}, {10, 8030}}},
    {"1.2.840.10045.3.1",
     {{1, 8090}, {2, 8091}, {3, 8092}, {4, 8093}, {5, 8094}, {6, 8095}, {7, 8096}}},
    {"1.3.6.1.5.5.7.1", {{1, 8111}}},
    {"1.3.6.1.5.5.7.48", {{1, 8112}, {2, 8113}, {3, 8114}, {4, 8115}, {5, 8116}}},
    {"1.3.6.1.5.5.7.2", {{1, 8121}, {2, 8122}}},
    {"1.3.6.1.5.5.7.3",
     {{1, 8131}, {2, 8132}, {3, 8133}, {4, 8134}, {5, 8135}, {6, 8136}, {7, 8137}, {8, 8138},
      {9, 8139}}},
    {"1.3.6.1.5.5.7.4",
     {{1, 8141}, {2, 8142}, {3, 8143}, {4, 8144}, {5, 8145}, {6, 8146}, {7, 8147}, {10, 8150},
      {11, 8151}, {12, 8152}, {13, 8153}, {14, 8154}, {15, 8155}}},
    {"1.2.840.113549.1.1",
     {{1, 9000}, {2, 9002}, {4, 9003}, {5, 9004}, {11, kOidSHA256WithRSA}}},
    {"1.2.840.113549.1.7", {{1, 9011}, {2, 9012}, {3, 9013}, {4, 9014}, {5, 9015}, {6, 9016}}},
    {"1.2.840.113549.1.9",
     {{1, 9021}, {2, 9022}, {3, 9023}, {4, 9024}, {5, 9025}, {6, 9026}, {7, 9027}, {8, 9028},
      {9, 9029}, {10, 9030}, {11, 9031}, {12, 9032}, {13, 9033}, {14, 9034}, {15, 9035},
      {16, 9036}, {20, 9040}, {21, 9041}, {22, 9042}, {23, 9043}}},
    {"2.16.840.1.113730.1", {{1, 9051}, {2, 9052}, {4, 9054}, {8, 9056}, {13, 9058}}},
    {"1.2.840.113549.1.5",
     {{1, 9061}, {4, 9062}, {3, 9063}, {6, 9064}, {10, 9065}, {11, 9066}, {13, kOidPBES2},
      {12, kOidPBKDF2}}},
    {"1.2.392.100300.1.1", {{1, 9071}, {2, 9072}, {3, 9073}}},
    {"1.2.392.100300.1.2", {{105, 9081}, {104, 9082}, {21, 9083}, {22, 9084}, {1, 9085}, {2, 9086}}},
    {"1.3.6.1.5.5.7.48.1",
     {{1, 9101}, {2, 9102}, {3, 9103}, {4, 9104}, {5, 9105}, {6, 9106}, {7, 9107}}},
    {"2.16.840.1.101.3.4.2", {{1, kOidSHA256}, {2, kOidSHA384}, {3, kOidSHA512}}},
    {"2.16.840.1.101.3.4.3", {{2, kOidDSAWithSHA256}}},
    {"2.16.840.1.101.3.4.1", {{2, kOidAES128CBC}, {22, kOidAES192CBC}, {42, kOidAES256CBC}}},
    {"1.2.840.113549.1.9.22", {{1, 10000}, {2, 10001}}},
    {"1.2.840.113549.1.9.23", {{1, 10002}}},
    {"1.2.840.113549.1.12.1",
     {{1, 10011}, {2, 10012}, {3, 10013}, {4, 10014}, {5, 10015}, {6, 10016}}},
    {"1.3.6.1.4.1.311.10.3", {{1, 10101}, {3, 10103}, {4, 10104}}},
    {"1.3.6.1.4.1.311.20.2", {{2, 10112}, {3, 10113}}},
    {"0.9.2342.19200300.100.1", {{1, 10200}}},
    {"1.2.840.113549.1.12.10.1",
     {{1, 11001}, {2, 11002}, {3, 11003}, {4, 11004}, {5, 11005}, {6, 11006}}},
};

// Known to the encoder only: the decoder maps them to 0.
const Arc kEncodeOnly = {"2.16.840.1.113730.1", {{3, 9053}, {7, 9055}, {12, 9057}}};

// One identifier ready for comparison: content is the encoded value without tag and length. With
// decodes false, OIDToCode passes the entry over while CodeToOID still finds it.
struct Entry {
  std::vector<uint8_t> content;
  int32_t code;
  bool decodes;
};

// Writes v in groups of 7 bits, highest first, with the top bit set on all but the last byte. 840
// is 6 * 128 + 72 and becomes 86 48. Ten groups are enough for 64 bits, and the do loop makes zero
// come out as one byte.
void AppendBase128(std::vector<uint8_t>& out, uint64_t v) {
  uint8_t groups[10];
  int n = 0;
  do {
    groups[n++] = uint8_t(v & 0x7F);
    v >>= 7;
  } while (v);
  while (n--) out.push_back(uint8_t(groups[n] | (n ? 0x80 : 0)));
}

// Joins the prefix and the last component and encodes them. "2.5.4" with 6 gives 55 04 06, because
// the first two components share one value, 2 * 40 + 5 = 85.
std::vector<uint8_t> EncodeDotted(const std::string& dotted, uint32_t last) {
  std::vector<uint64_t> arcs;
  size_t at = 0;
  while (at < dotted.size()) {
    size_t dot = dotted.find('.', at);
    if (dot == std::string::npos) dot = dotted.size();
    arcs.push_back(std::stoull(dotted.substr(at, dot - at)));
    at = dot + 1;
  }
  arcs.push_back(last);
  std::vector<uint8_t> out;
  AppendBase128(out, arcs[0] * 40 + arcs[1]);
  for (size_t i = 2; i < arcs.size(); ++i) AppendBase128(out, arcs[i]);
  return out;
}

// call_once lets concurrent first callers wait for one build. Nothing changes the vector
// afterwards, so readers need no lock.
const std::vector<Entry>& Table() {
  static std::vector<Entry> table;
  static std::once_flag once;
  std::call_once(once, [] {
    auto add = [](const Arc& arc, bool decodes) {
      for (const auto& [last, code] : arc.entries)
        table.push_back({EncodeDotted(arc.prefix, last), code, decodes});
    };
    for (const Arc& arc : kArcs) add(arc, true);
    add(kEncodeOnly, false);
  });
  return table;
}

// The next base-128 subidentifier of [q, stop); false when it is truncated,
// starts with a padding byte or does not fit 64 bits.
bool NextSubidentifier(const uint8_t*& q, const uint8_t* stop, uint64_t* value) {
  // A leading 80 would add seven zero bits and give one number several encodings.
  if (q < stop && *q == 0x80) return false;
  uint64_t v = 0;
  while (q < stop) {
    uint8_t b = *q++;
    // Shifting left by 7 would push out bits from position 57 upwards, so the check has to come
    // before the shift.
    if (v >> 57) return false;
    v = v << 7 | (b & 0x7F);
    if (!(b & 0x80)) {
      *value = v;
      return true;
    }
  }
  return false;
}

// Leaves a readable marker in the buffer as well as the error, cut to fit when the buffer is
// small.
int32_t NotOID(char* out, int32_t outSize) {
  ToolkitSetError(kErrOID, kModDER, kFnToText, nullptr);
  if (out && outSize > 0) snprintf(out, size_t(outSize), "notOID");
  return -1;
}

}  // namespace

// Returns the code, 0 for a well-formed identifier that the table does not decode, and -1 with an
// error set for bad input. Callers must keep 0 and -1 apart.
int32_t OIDToCode(const uint8_t* p, const uint8_t* end) {
  DERHeader h;
  if (!ReadDERHeader(p, end, &h, kFnToCode)) return -1;
  if (p[0] != 0x06) {
    ToolkitSetError(kErrOID, kModDER, kFnToCode, nullptr);
    return -1;
  }
  const uint8_t* content = p + h.headerSize;
  for (const Entry& e : Table())
    if (e.decodes && int32_t(e.content.size()) == h.length &&
        std::memcmp(e.content.data(), content, e.content.size()) == 0)
      return e.code;
  return 0;
}

// Writes tag, length and content to out without a capacity check. The longest identifier in the
// table has 11 content bytes, so 13 bytes are enough, and a single length byte is too.
int32_t CodeToOID(int32_t code, uint8_t* out, int32_t* size) {
  for (const Entry& e : Table()) {
    if (e.code != code) continue;
    out[0] = 0x06;
    out[1] = uint8_t(e.content.size());
    std::memcpy(out + 2, e.content.data(), e.content.size());
    if (size) *size = int32_t(e.content.size()) + 2;
    return 0;
  }
  ToolkitSetError(kErrTagClass, kModDER, kFnToOID, nullptr);
  return -1;
}

// Returns the text length, or outSize when the text was cut to fit. A complete text returns less
// than outSize, so the two cases cannot be confused.
int32_t OIDToText(const uint8_t* p, const uint8_t* end, char* out, int32_t outSize) {
  if (!out || outSize <= 0) {
    ToolkitSetError(kErrMissing, kModDER, kFnToText, nullptr);
    return -1;
  }
  DERHeader h;
  if (!ReadDERHeader(p, end, &h, kFnToText) || p[0] != 0x06 || h.length == 0)
    return NotOID(out, outSize);
  const uint8_t* q = p + h.headerSize;
  const uint8_t* stop = q + h.length;
  std::string text;
  uint64_t v = 0;
  if (!NextSubidentifier(q, stop, &v)) return NotOID(out, outSize);
  // Undoes the 40 * x + y packing. 42 gives "1.2", and 85 gives "2.5"; from 80 upwards the first
  // component is 2, whose second component may exceed 39.
  uint64_t x = v < 40 ? 0 : v < 80 ? 1 : 2;
  char part[48];
  snprintf(part, sizeof part, "%" PRIu64 ".%" PRIu64, x, v - 40 * x);
  text = part;
  while (q < stop) {
    if (!NextSubidentifier(q, stop, &v)) return NotOID(out, outSize);
    snprintf(part, sizeof part, ".%" PRIu64, v);
    text += part;
  }
  // Equality counts as too long, because the terminating zero needs a byte of its own.
  if (int64_t(text.size()) >= outSize) {
    std::memcpy(out, text.data(), size_t(outSize - 1));
    out[outSize - 1] = 0;
    return outSize;
  }
  std::memcpy(out, text.c_str(), text.size() + 1);
  return int32_t(text.size());
}

// Counts bytes without the terminator; both bytes of a unit must be zero to end the text. 00 41 00
// 42 00 00 gives 4. A null pointer gives 0.
int32_t UCS2ByteLength(const uint8_t* text) {
  if (!text) return 0;
  int32_t n = 0;
  while (text[n] || text[n + 1]) n += 2;
  return n;
}

// Orders by unsigned 16-bit value and returns -1, 0 or 1. Both texts must end in a zero unit: a
// text that is a prefix of the other reaches it first and sorts lower.
int32_t UCS2Compare(const uint8_t* a, const uint8_t* b) {
  for (int32_t i = 0;; i += 2) {
    uint32_t ua = uint32_t(a[i]) << 8 | a[i + 1];
    uint32_t ub = uint32_t(b[i]) << 8 | b[i + 1];
    if (ua != ub) return ua < ub ? -1 : 1;
    if (ua == 0) return 0;
  }
}

}  // namespace ZADADU
