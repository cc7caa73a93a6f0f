// Image fixtures for the reader tests: small files written by code, and
// ImageMagick's decoding of a file as the reference.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "images/image.h"
#include "support/test_paths.h"

namespace zizi_test {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& p, const Bytes& b) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

inline Bytes CommandOutput(const std::string& cmd) {
  Bytes out;
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return out;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  pclose(f);
  return out;
}

inline bool RunCommand(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

// True when ImageMagick (not a stand-in) is installed.
inline bool HaveImageMagick() {
  const Bytes v = CommandOutput("convert -version 2>/dev/null");
  return std::string(v.begin(), v.end()).find("ImageMagick") != std::string::npos;
}

// ImageMagick's decoding of a file as 8-bit R, G, B rows; overWhite lays
// its alpha over white first.
inline Bytes MagickRGB(const std::filesystem::path& p, bool overWhite = false) {
  return CommandOutput("convert '" + p.string() + "[0]'" +
                       (overWhite ? " -background white -alpha remove" : "") + " -depth 8 rgb:- 2>/dev/null");
}

// A deterministic photo-like picture of w x h pixels as a binary PPM.
inline Bytes MakePPM(uint32_t w, uint32_t h) {
  std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  Bytes b(head.begin(), head.end());
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      b.push_back(uint8_t(x * 255 / (w - 1)));
      b.push_back(uint8_t(y * 255 / (h - 1)));
      b.push_back(uint8_t(((x / 4 + y / 3) % 2) ? 200 : 40));
    }
  return b;
}

// Decodes an image file held in memory through CImage and returns its
// pixels as 8-bit R, G, B rows (top row first).
inline ZADADU::EngineResult DecodeRGB(const Bytes& file, Bytes& rgb, uint32_t* width = nullptr,
                                      uint32_t* height = nullptr) {
  using namespace ZADADU;
  CImage img;
  CStream s(128);
  s.SetBuffer(const_cast<uint8_t*>(file.data()), uint32_t(file.size()));
  EngineResult r = img.CreateReader(s);
  if (r < 0) return r;
  r = img.ReadPage(s, 1, -1, -1, 72, nullptr, false);
  if (r < 0) return r;
  CPixelBuffer& px = img.Pixels();
  r = px.ConvertToRGB(0xFFFFFF, 0, 8);
  if (r < 0) return r;
  const bool gray = px.BitsPerPixel() == 8 && px.PaletteCount() == 0;
  if (px.BitsPerPixel() != 24 && !gray) return MakeError(kErrArgument, 152);
  rgb.clear();
  const RowView v = px.View();
  for (uint32_t y = 0; y < px.Height(); ++y) {
    const uint8_t* row = v.Row(y);
    if (!gray) {
      rgb.insert(rgb.end(), row, row + px.Width() * 3);
      continue;
    }
    for (uint32_t x = 0; x < px.Width(); ++x) rgb.insert(rgb.end(), 3, row[x]);
  }
  if (width) *width = px.Width();
  if (height) *height = px.Height();
  return 0;
}

// Decodes the file with the engine and compares it with ImageMagick's
// decoding, channel by channel, allowing `tolerance`.
inline void ExpectMatchesMagick(const std::filesystem::path& file, int tolerance = 0, bool overWhite = false) {
  const Bytes data = ReadBytes(file);
  ASSERT_FALSE(data.empty()) << file;
  Bytes ours;
  ASSERT_EQ(DecodeRGB(data, ours), 0) << file;
  const Bytes ref = MagickRGB(file, overWhite);
  ASSERT_EQ(ours.size(), ref.size()) << file;
  int worst = 0;
  size_t at = 0;
  for (size_t i = 0; i < ref.size(); ++i) {
    const int d = std::abs(int(ours[i]) - int(ref[i]));
    if (d > worst) worst = d, at = i;
  }
  EXPECT_LE(worst, tolerance) << file << ": byte " << at << " is " << int(ours[at])
                              << ", ImageMagick says " << int(ref[at]);
}

// An 8 x 6 CCITT G4 page whose XResolution is 1.4e-45 (a float's smallest
// step) beside a YResolution of 1, with damaged tags around them: 180
// bytes a fuzzer found (also in the image_tiff fuzz corpus).
inline Bytes TinyXResolutionFaxTiff() {
  return {
      0x49, 0x49, 0x2A, 0x00, 0x12, 0x00, 0x00, 0x00, 0x26, 0xA2, 0xFC, 0x2C, 0xAF, 0x18, 0x00, 0x80,
      0x08, 0x00, 0x0D, 0x00, 0x00, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00,
      0x01, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x02, 0x01, 0x03, 0x00,
      0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00,
      0x04, 0x00, 0x00, 0x00, 0x27, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x1A, 0x01, 0x0B, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x11, 0x01, 0x04, 0x00,
      0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01,
      0x01, 0x00, 0x00, 0x00, 0x00, 0x15, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFC, 0xFF, 0x00, 0x00,
      0x16, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x17, 0x00, 0x00, 0x06, 0x01, 0x04, 0x00,
      0x01, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x1B, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00,
      0x01, 0x00, 0x00, 0x00, 0x29, 0x01, 0x03, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
      0x7A, 0x00, 0x00, 0x00,
  };
}

// Little-endian writers for handcrafted files.
inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

struct BmpSpec {
  uint32_t headerSize = 40;
  int32_t width = 1, height = 1;  // negative height: top-down
  uint16_t bits = 24;
  uint32_t compression = 0;
  uint32_t colorsUsed = 0;
  Bytes table;                      // colour table bytes as stored
  std::vector<uint32_t> masks;      // bit-field masks
  Bytes pixels;                     // as stored
  uint32_t gap = 0;                 // bytes between the table and the pixels
  int32_t xPels = 0, yPels = 0;
};

// A BMP file; with file = false the packed bitmap alone.
inline Bytes MakeBmp(const BmpSpec& s, bool file = true) {
  Bytes dib;
  Put32(dib, s.headerSize);
  if (s.headerSize == 12) {
    Put16(dib, uint32_t(s.width));
    Put16(dib, uint32_t(s.height));
    Put16(dib, 1);
    Put16(dib, s.bits);
  } else {
    Put32(dib, uint32_t(s.width));
    Put32(dib, uint32_t(s.height));
    Put16(dib, 1);
    Put16(dib, s.bits);
    Put32(dib, s.compression);
    Put32(dib, uint32_t(s.pixels.size()));
    Put32(dib, uint32_t(s.xPels));
    Put32(dib, uint32_t(s.yPels));
    Put32(dib, s.colorsUsed);
    Put32(dib, 0);
    Bytes ext;
    for (uint32_t m : s.masks) Put32(ext, m);
    if (s.headerSize > 40) {
      ext.resize(s.headerSize - 40, 0);
      dib.insert(dib.end(), ext.begin(), ext.end());
    } else {
      dib.insert(dib.end(), ext.begin(), ext.end());
    }
  }
  dib.insert(dib.end(), s.table.begin(), s.table.end());
  dib.insert(dib.end(), s.gap, 0xEE);
  const uint32_t pixelOffset = uint32_t(dib.size()) + 14;
  dib.insert(dib.end(), s.pixels.begin(), s.pixels.end());
  if (!file) return dib;
  Bytes out = {'B', 'M'};
  Put32(out, uint32_t(dib.size() + 14));
  Put32(out, 0);
  Put32(out, pixelOffset);
  out.insert(out.end(), dib.begin(), dib.end());
  return out;
}

}  // namespace zizi_test
