// The small DER writer for DigestInfo, key and signature structures.
#include <cstring>

#include "security/toolkit.h"

namespace ZADADU {

// Encodes lengths, integers, octet strings and wrapping headers into buffers the caller provides,
// without checking their room. Content is written first and then wrapped: DERWrapHeader shifts it
// up and puts tag and length in front, so nested structures are built from the inside out. A
// negative length here writes the indefinite marker 0x80, 300 becomes 82 01 2C, and anything above
// 0xFFFFFF fails.
int32_t DERWriteLength(int32_t length, uint8_t* out, int32_t* size) {
  int32_t n;
  if (length < 0) {
    out[0] = 0x80;
    n = 1;
  } else if (length < 0x80) {
    out[0] = uint8_t(length);
    n = 1;
  } else if (length < 0x100) {
    out[0] = 0x81;
    out[1] = uint8_t(length);
    n = 2;
  } else if (length <= 0xFFFF) {
    out[0] = 0x82;
    out[1] = uint8_t(length >> 8);
    out[2] = uint8_t(length);
    n = 3;
  } else if (length <= 0xFFFFFF) {
    out[0] = 0x83;
    out[1] = uint8_t(length >> 16);
    out[2] = uint8_t(length >> 8);
    out[3] = uint8_t(length);
    n = 4;
  } else {
    ToolkitSetError(kErrRange, kModDER, 40, nullptr);
    return -1;
  }
  if (size) *size = n;
  return 0;
}

int32_t DERWrapHeader(int32_t contentLength, uint8_t* buffer, int32_t* size, uint8_t tag) {
  uint8_t header[5];
  int32_t field = 0;
  if (DERWriteLength(contentLength, header + 1, &field) < 0) return -1;
  header[0] = tag;
  // The ranges overlap, hence memmove. The buffer needs up to five bytes beyond the content.
  std::memmove(buffer + 1 + field, buffer, size_t(contentLength));
  std::memcpy(buffer, header, size_t(1 + field));
  if (size) *size = 1 + field + contentLength;
  return 0;
}

int32_t DERWrapSequence(int32_t contentLength, uint8_t* buffer, int32_t* size) {
  return DERWrapHeader(contentLength, buffer, size, 0x30);
}

// Leading zero bytes are dropped, but one is put back when the top bit is set, so the value stays
// positive: 128 becomes 02 02 00 80, and 0 becomes 02 01 00.
int32_t DERWriteInteger(uint32_t value, uint8_t* out, int32_t* size) {
  uint8_t bytes[5];
  int32_t n = 0;
  int shift = 24;
  while (shift > 0 && ((value >> shift) & 0xFF) == 0) shift -= 8;
  if ((value >> shift) & 0x80) bytes[n++] = 0;
  for (; shift >= 0; shift -= 8) bytes[n++] = uint8_t(value >> shift);
  out[0] = 0x02;
  out[1] = uint8_t(n);
  std::memcpy(out + 2, bytes, size_t(n));
  if (size) *size = 2 + n;
  return 0;
}

int32_t DERWriteOctetString(int32_t length, const uint8_t* data, uint8_t* out, int32_t* size) {
  int32_t field = 0;
  // Negative lengths are stopped first because DERWriteLength would accept them as indefinite.
  if (length < 0 || DERWriteLength(length, out + 1, &field) < 0) {
    ToolkitSetError(kErrRange, kModDER, 41, nullptr);
    return -1;
  }
  out[0] = 0x04;
  if (length) std::memcpy(out + 1 + field, data, size_t(length));
  if (size) *size = 1 + field + length;
  return 0;
}

int32_t DERWriteNull(uint8_t* out) {
  out[0] = 0x05;
  out[1] = 0x00;
  return 2;
}

}  // namespace ZADADU
