// DER (and the BER forms certificate files use) read in place. Every read
// is bounded by `end`; nothing past it is ever touched.
#include <cstdlib>
#include <cstring>

#include "security/toolkit.h"
#include "security/toolkit/der_header.h"

namespace ZADADU {

namespace {

// Parses tagged elements out of a byte range and steps from one to the next. ReadDERHeader is the
// gate: it checks the tag, then the length, and the typed readers look at content only after it
// succeeds. Numbers and booleans are returned by value, while strings, bit strings and octet
// strings are copied into calloc blocks that pass to the caller. Sizes handed back count header
// and content together, so p plus size is the next element. Failures return -1, null or false with
// the toolkit error set, and the numbers below tell it which reader failed.
enum Function : uint32_t {
  kFnInteger = 16,
  kFnEnumerated = 17,
  kFnBitString = 18,
  kFnOctetString = 19,
  kFnLength = 20,
  kFnString = 21,
  kFnPrintable = 22,
  kFnUTF8 = 23,
  kFnT61 = 24,
  kFnIA5 = 25,
  kFnVisible = 26,
  kFnBMP = 27,
  kFnStep = 30,
  kFnSkip = 31,
};

void Fail(uint32_t code, uint32_t function) { ToolkitSetError(code, kModDER, function, nullptr); }

uint8_t* ZeroBlock(int64_t n, uint32_t function) {
  auto* block = static_cast<uint8_t*>(calloc(size_t(n), 1));
  if (!block) Fail(kErrNoMemory, function);
  return block;
}

// Walks the segments of a constructed OCTET STRING from `q`: up to `limit`
// bytes, or to its end-of-contents when limit is -1. Adds their content
// lengths to *content and, with `copy`, copies them behind it.
bool WalkSegments(const uint8_t* q, const uint8_t* end, int64_t limit, int32_t depth,
                  int64_t* consumed, int64_t* content, uint8_t* copy) {
  // The recursion below follows nesting chosen by the input, so this limit is what bounds stack
  // use. Callers start at depth 1.
  if (depth > kDERMaxDepth) {
    Fail(kErrStructure, kFnOctetString);
    return false;
  }
  // Forming q + limit is valid only because callers have already checked that limit bytes are
  // readable.
  const uint8_t* stop = limit < 0 ? end : q + limit;
  const uint8_t* start = q;
  for (;;) {
    if (limit >= 0 && q == stop) break;
    // A definite walk leaves through the test above, so arriving here in an indefinite one means
    // the end-of-contents never came.
    if (q >= stop) {
      Fail(kErrLength, kFnOctetString);
      return false;
    }
    // Two zero bytes end just the indefinite form. In a definite one a zero tag falls through and
    // is refused as a non-octet segment.
    if (limit < 0 && q[0] == 0) {
      if (stop - q < 2 || q[1] != 0) {
        Fail(kErrLength, kFnOctetString);
        return false;
      }
      q += 2;
      break;
    }
    DERHeader h;
    if (!ReadDERHeader(q, stop, &h, kFnOctetString)) return false;
    if ((h.tag & 0x1F) != 4 || (h.tag & 0xC0) != 0) {
      Fail(kErrOctetString, kFnOctetString);
      return false;
    }
    const uint8_t* body = q + h.headerSize;
    // A nested segment is walked within the same stop. Its consumed bytes come back in inner,
    // while content keeps adding up across all levels, so copies land one behind the other.
    if (h.tag & 0x20) {
      int64_t inner = 0;
      if (!WalkSegments(body, stop, h.indefinite ? -1 : h.length, depth + 1, &inner, content, copy))
        return false;
      q = body + inner;
    } else {
      if (copy) std::memcpy(copy + *content, body, size_t(h.length));
      *content += h.length;
      q = body + h.length;
    }
    // The margin of 2 leaves room for the zero bytes that DERReadOctetString adds behind the
    // content.
    if (*content > INT32_MAX - 2) {
      Fail(kErrLength, kFnOctetString);
      return false;
    }
  }
  *consumed = q - start;
  return true;
}

// Copies the content of a primitive element into a new buffer with two zero
// bytes behind it.
char* StringContent(const uint8_t* p, const uint8_t* end, int32_t* size, int expectedTag,
                    uint32_t code, uint32_t function) {
  DERHeader h;
  if (!ReadDERHeader(p, end, &h, function)) return nullptr;
  // Just the tag number is compared, not the class or the constructed bit; -1 accepts whatever tag
  // ReadDERHeader let through.
  if (expectedTag >= 0 && (p[0] & 0x1F) != expectedTag) {
    Fail(code, function);
    return nullptr;
  }
  // Two zero bytes end both one-byte text and two-byte BMP text. The sum is taken in 64 bits
  // because length may be as large as INT32_MAX.
  uint8_t* block = ZeroBlock(int64_t(h.length) + 2, function);
  if (!block) return nullptr;
  std::memcpy(block, p + h.headerSize, size_t(h.length));
  if (size) *size = h.headerSize + h.length;
  return reinterpret_cast<char*>(block);
}

// The content of a primitive element with the given tag number.
const uint8_t* Content(const uint8_t* p, const uint8_t* end, int32_t* size, DERHeader* h,
                       int tag, bool anyTag, uint32_t code, uint32_t function) {
  if (!ReadDERHeader(p, end, h, function)) return nullptr;
  // The whole identifier byte is compared, so a constructed or context-tagged element fails unless
  // anyTag is set, as implicitly tagged fields need.
  if (!anyTag && p[0] != tag) {
    Fail(code, function);
    return nullptr;
  }
  if (size) *size = h->headerSize + h->length;
  return p + h->headerSize;
}

}  // namespace

// Decodes the short form (one byte below 0x80) or the long form, whose first byte counts the
// length bytes. 82 01 F4 has k = 2 and gives 0x01F4 = 500 with a field of 3 bytes. The byte 0x80
// has k = 0 and gives 0 with a field of 1; ReadDERHeader decides whether that means indefinite.
int32_t DERReadLength(const uint8_t* p, const uint8_t* end, int32_t* fieldSize) {
  if (!p || !end || p >= end) {
    Fail(kErrLength, kFnLength);
    return -1;
  }
  int64_t length = p[0];
  int32_t field = 1;
  if (p[0] & 0x80) {
    int32_t k = p[0] & 0x7F;
    if (k > 4 || end - p < 1 + k) {
      Fail(kErrLength, kFnLength);
      return -1;
    }
    length = 0;
    // Four bytes can reach 0xFFFFFFFF, so the value is built in 64 bits and only then held against
    // INT32_MAX.
    for (int32_t i = 1; i <= k; ++i) length = length << 8 | p[i];
    if (length > INT32_MAX) {
      Fail(kErrLength, kFnLength);
      return -1;
    }
    field = 1 + k;
  }
  // This is the check that lets the readers use the content without testing end again.
  if (length > end - p - field) {
    Fail(kErrLength, kFnLength);
    return -1;
  }
  if (fieldSize) *fieldSize = field;
  return int32_t(length);
}

bool ReadDERHeader(const uint8_t* p, const uint8_t* end, DERHeader* h, uint32_t function) {
  // The smallest element is a tag byte and a length byte.
  if (!p || !end || end - p < 2) {
    Fail(kErrLength, function);
    return false;
  }
  if (DERCheckTag(p[0]) < 0) return false;
  int32_t field = 0;
  int32_t length = DERReadLength(p + 1, end, &field);
  if (length < 0) {
    // DERReadLength reports kFnLength, so the place is set again to the reader that asked.
    ToolkitSetErrorPlace(kModDER, function);
    return false;
  }
  h->tag = p[0];
  h->headerSize = 1 + field;
  h->length = length;
  h->indefinite = p[1] == 0x80 && (p[0] & 0x20);
  return true;
}

// Accepts universal tags up to 30, with the constructed bit just on numbers 4, 16 and 17, and
// context tags up to 23 in either form. So 0x30 and 0xA0 pass, 0x23 fails as a tag, and 0x41 fails
// as a class.
int32_t DERCheckTag(uint8_t tag) {
  uint8_t number = tag & 0x1F;
  bool constructed = tag & 0x20;
  switch (tag & 0xC0) {
    case 0x00:
      // Tag numbers past 30 would need the multi-byte form, which no
      // certificate structure uses.
      if (number == 31 || (constructed && number != 4 && number != 16 && number != 17)) break;
      return 0;
    case 0x80:
      if (number < 24) return 0;
      break;
    default:
      Fail(kErrTagClass, kFnSkip);
      return -1;
  }
  Fail(kErrTag, kFnSkip);
  return -1;
}

int32_t DERReadBoolean(const uint8_t* p, const uint8_t* end, int32_t* size) {
  DERHeader h;
  const uint8_t* c = Content(p, end, size, &h, 0x01, false, kErrBoolean, kFnInteger);
  if (!c) return -1;
  if (h.length < 1) {
    Fail(kErrLength, kFnInteger);
    return -1;
  }
  return c[0] ? 1 : 0;
}

int32_t DERReadInteger(const uint8_t* p, const uint8_t* end, int32_t* size, int32_t anyTag) {
  DERHeader h;
  const uint8_t* c = Content(p, end, size, &h, 0x02, anyTag, kErrInteger, kFnInteger);
  if (!c) return -1;
  uint32_t value = 0;
  // Bytes are taken most significant first: 02 02 01 00 gives 256. Empty content gives 0.
  for (int32_t i = 0; i < h.length; ++i) value = value << 8 | c[i];
  return int32_t(value);
}

int32_t DERReadEnumerated(const uint8_t* p, const uint8_t* end, int32_t* size) {
  // A null or empty range skips this test so that the header check in DERReadInteger reports it.
  // That call needs anyTag, since 0x0A isn't the integer tag.
  if (p && end && p < end && p[0] != 0x0A) {
    Fail(kErrEnumerated, kFnEnumerated);
    return -1;
  }
  return DERReadInteger(p, end, size, 1);
}

int32_t DERReadBitString(const uint8_t* p, const uint8_t* end, int32_t* size, uint8_t** out,
                         int32_t* count, int32_t* unusedBits, int32_t anyTag) {
  DERHeader h;
  const uint8_t* c = Content(p, end, size, &h, 0x03, anyTag, kErrBitString, kFnBitString);
  if (!c) return -1;
  if (h.length < 1) {
    Fail(kErrLength, kFnBitString);
    return -1;
  }
  uint8_t* block = ZeroBlock(int64_t(h.length) + 1, kFnBitString);
  if (!block) return -1;
  int32_t n = h.length - 1;
  std::memcpy(block, c + 1, size_t(n));
  uint8_t unused = c[0];
  // The first content byte says how many low bits of the last byte are unused, and those are
  // cleared. For content 03 FF the mask is 0xF8 and the block holds F8. A count of 8 or more
  // clears the whole byte, yet is still returned as read.
  if (n > 0) block[n - 1] &= unused >= 8 ? 0 : uint8_t(0xFF << unused);
  *out = block;
  if (count) *count = n;
  if (unusedBits) *unusedBits = unused;
  return 0;
}

// On entry total is the declared content length, or negative for the indefinite form; on success
// it becomes the bytes walked, including a closing end-of-contents. On failure it is unchanged.
int32_t DERMeasureConstructed(const uint8_t* content, const uint8_t* end, int32_t* total,
                              int32_t* contentLength) {
  if (!content || !end || !total) {
    Fail(kErrMissing, kFnOctetString);
    return -1;
  }
  int64_t consumed = 0, length = 0;
  // WalkSegments trusts its limit, so it has to be checked here.
  if (*total >= 0 && *total > end - content) {
    Fail(kErrLength, kFnOctetString);
    return -1;
  }
  if (!WalkSegments(content, end, *total, 1, &consumed, &length, nullptr)) return -1;
  *total = int32_t(consumed);
  if (contentLength) *contentLength = int32_t(length);
  return 0;
}

// A primitive string is copied as it stands; a constructed one is joined from its segments. 24 80
// 04 02 AA BB 04 01 CC 00 00 gives the three bytes AA BB CC, with 9 bytes walked behind the 2-byte
// header, so size is 11. The output pointer is written only on success.
int32_t DERReadOctetString(const uint8_t* p, const uint8_t* end, int32_t* size, uint8_t** out,
                           int32_t* length, int32_t anyTag) {
  DERHeader h;
  if (!ReadDERHeader(p, end, &h, kFnOctetString)) return -1;
  if (!anyTag && (h.tag & 0x1F) != 4) {
    Fail(kErrOctetString, kFnOctetString);
    return -1;
  }
  const uint8_t* body = p + h.headerSize;
  if (!(h.tag & 0x20)) {
    uint8_t* block = ZeroBlock(int64_t(h.length) + 2, kFnOctetString);
    if (!block) return -1;
    std::memcpy(block, body, size_t(h.length));
    *out = block;
    if (length) *length = h.length;
    if (size) *size = h.headerSize + h.length;
    return 0;
  }
  int64_t limit = h.indefinite ? -1 : h.length;
  int64_t consumed = 0, total = 0;
  // The first pass only validates and measures, so the block can be allocated at its exact size.
  if (!WalkSegments(body, end, limit, 1, &consumed, &total, nullptr)) return -1;
  uint8_t* block = ZeroBlock(total + 2, kFnOctetString);
  if (!block) return -1;
  int64_t copied = 0;
  // The result needs no test: the same bytes have just passed the same walk.
  WalkSegments(body, end, limit, 1, &consumed, &copied, block);
  *out = block;
  if (length) *length = int32_t(total);
  if (size) *size = int32_t(h.headerSize + consumed);
  return 0;
}

char* DERReadStringValue(const uint8_t* p, const uint8_t* end, int32_t* size) {
  return StringContent(p, end, size, -1, 0, kFnString);
}
char* DERReadPrintableString(const uint8_t* p, const uint8_t* end, int32_t* size) {
  return StringContent(p, end, size, 19, kErrPrintable, kFnPrintable);
}
char* DERReadUTF8String(const uint8_t* p, const uint8_t* end, int32_t* size) {
  return StringContent(p, end, size, 12, kErrUTF8, kFnUTF8);
}
char* DERReadT61String(const uint8_t* p, const uint8_t* end, int32_t* size) {
  return StringContent(p, end, size, 20, kErrT61, kFnT61);
}
char* DERReadIA5String(const uint8_t* p, const uint8_t* end, int32_t* size) {
  return StringContent(p, end, size, 22, kErrIA5, kFnIA5);
}
char* DERReadVisibleString(const uint8_t* p, const uint8_t* end, int32_t* size) {
  return StringContent(p, end, size, 26, kErrVisible, kFnVisible);
}
char* DERReadBMPString(const uint8_t* p, const uint8_t* end, int32_t* size) {
  return StringContent(p, end, size, 30, kErrBMP, kFnBMP);
}

// Steps into a constructed element but over a primitive one. In 30 03 02 01 05 the first step is 2
// and lands on the integer; the next is 3 and reaches the end.
const uint8_t* DERNext(const uint8_t* p, const uint8_t* end, int32_t* step) {
  DERHeader h;
  if (!ReadDERHeader(p, end, &h, kFnStep)) return nullptr;
  int32_t n = (h.tag & 0x20) ? h.headerSize : h.headerSize + h.length;
  if (step) *step = n;
  return p + n;
}

const uint8_t* DERNextN(const uint8_t* p, const uint8_t* end, int32_t count, int32_t* sum) {
  int64_t total = 0;
  for (int32_t i = 0; i < count && p; ++i) {
    int32_t step = 0;
    p = DERNext(p, end, &step);
    total += step;
  }
  // After a failed step sum keeps its old value. A count of 0 returns p with a sum of 0.
  if (p && sum) *sum = int32_t(total);
  return p;
}

// Passes over a whole element, constructed or not, unlike DERNext.
const uint8_t* DERSkip(const uint8_t* p, const uint8_t* end, int32_t* size) {
  DERHeader h;
  if (!ReadDERHeader(p, end, &h, kFnSkip)) return nullptr;
  const uint8_t* q = p + h.headerSize;
  if (!h.indefinite) {
    q += h.length;
  } else {
    // depth counts the indefinite elements still open. Definite ones are jumped in one go, so
    // their content isn't checked.
    int32_t depth = 1;
    while (depth > 0) {
      // This must come before the header read, which would accept 00 00 as an empty element and
      // leave depth unchanged.
      if (end - q >= 2 && q[0] == 0 && q[1] == 0) {
        q += 2;
        --depth;
        continue;
      }
      DERHeader inner;
      if (!ReadDERHeader(q, end, &inner, kFnSkip)) return nullptr;
      if (inner.indefinite) {
        if (++depth > kDERMaxDepth) {
          Fail(kErrStructure, kFnSkip);
          return nullptr;
        }
        q += inner.headerSize;
      } else {
        q += inner.headerSize + inner.length;
      }
    }
  }
  if (q - p > INT32_MAX) {
    Fail(kErrLength, kFnSkip);
    return nullptr;
  }
  if (size) *size = int32_t(q - p);
  return q;
}

int32_t DERContentLength(const uint8_t* p, const uint8_t* end) {
  DERHeader h;
  if (!ReadDERHeader(p, end, &h, kFnStep)) return -1;
  return h.length;
}

}  // namespace ZADADU
