// Image data under each filter, with or without the end their filter
// marks: what a writer that stopped early leaves in an inline image.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/stream.h"
#include "images/jpeg_writer.h"
#include "images/pixel_buffer.h"

namespace zizi_test {

// 64 samples of an 8 x 8 gray image: no white space, letters or
// delimiters among them.
inline std::string Samples64() {
  std::string s;
  for (int i = 0; i < 64; ++i) s.push_back(static_cast<char>(0x80 + i));
  return s;
}

inline std::string A85(const std::string& bytes, bool withEnd) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 4) {
    const size_t n = std::min<size_t>(4, bytes.size() - i);
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) v = v << 8 | (k < n ? static_cast<uint8_t>(bytes[i + k]) : 0);
    char group[5];
    for (int k = 4; k >= 0; --k) {
      group[k] = static_cast<char>('!' + v % 85);
      v /= 85;
    }
    out.append(group, n + 1);
  }
  return withEnd ? out + "~>" : out;
}

inline std::string Hex(const std::string& bytes, bool withEnd) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return withEnd ? out + ">" : out;
}

// Literal runs of up to 128 bytes.
inline std::string RunLength(const std::string& bytes, bool withEnd) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 128) {
    const size_t n = std::min<size_t>(128, bytes.size() - i);
    out.push_back(static_cast<char>(n - 1));
    out += bytes.substr(i, n);
  }
  return withEnd ? out + "\x80" : out;
}

// Deflated and flushed to a byte boundary, without the final block.
inline std::string FlateFlushed(const std::string& bytes) {
  z_stream z{};
  deflateInit(&z, 6);
  std::string out(bytes.size() + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_SYNC_FLUSH);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

// Deflated whole at zlib's default level.
inline std::string FlateWhole(const std::string& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                static_cast<uLong>(bytes.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
    return "";
  out.resize(size);
  return out;
}

// A clear code, each byte as its own 9-bit code (the table stays below
// 512 entries), and the end code when asked.
inline std::string LzwLiterals(const std::string& bytes, bool withEnd) {
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  auto put = [&](uint32_t code) {
    bits = bits << 9 | code;
    count += 9;
    while (count >= 8) {
      out.push_back(static_cast<char>(bits >> (count - 8)));
      count -= 8;
    }
  };
  put(256);
  for (unsigned char c : bytes) put(c);
  if (withEnd) put(257);
  if (count > 0) out.push_back(static_cast<char>(bits << (8 - count)));
  return out;
}

// Rows of 64 white pixels in one-dimensional fax codes (a make-up code of
// 64 and a terminating code of 0), and six end-of-line codes when asked.
inline std::string FaxWhiteRows(int rows, bool withEnd) {
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  auto put = [&](uint32_t code, int n) {
    bits = bits << n | code;
    count += n;
    while (count >= 8) {
      out.push_back(static_cast<char>(bits >> (count - 8)));
      count -= 8;
    }
  };
  for (int y = 0; y < rows; ++y) {
    put(0x1B, 5);  // 11011: white 64
    put(0x35, 8);  // 00110101: white 0
  }
  if (withEnd)
    for (int i = 0; i < 6; ++i) put(1, 12);
  if (count > 0) out.push_back(static_cast<char>(bits << (8 - count)));
  return out;
}

// A baseline JPEG of an 8 x 8 gray square of one value.
inline std::string GrayJpeg(uint8_t value) {
  ZADADU::CStream out(128);
  ZADADU::CJPEGWriter writer(out);
  auto* block = static_cast<uint8_t*>(std::malloc(64));
  if (block == nullptr) return "";
  std::memset(block, value, 64);
  ZADADU::CPixelBuffer px;
  uint8_t* palette = nullptr;
  uint32_t size = 64;
  if (px.Attach(block, size, false, 8, 8, 8, 8, false, false, false, palette, 0, true) != 0) return "";
  if (writer.Write(px, 1, 0, 90) != 0) return "";
  writer.Close();
  return std::string(reinterpret_cast<const char*>(out.GetPointerAt(0)), out.GetBufferSize());
}

}  // namespace zizi_test
