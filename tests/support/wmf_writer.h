// Builds small Windows metafiles in memory for tests and fuzz seeds, plain
// or behind a placeable header.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace zizi_test {

// The fixed metric and English mapping modes and their logical units per
// inch.
struct FixedMapMode {
  const char* name;
  int16_t mode, perInch;
};
inline constexpr FixedMapMode kFixedMapModes[] = {
    {"low metric", 2, 254}, {"high metric", 3, 2540}, {"low English", 4, 100}, {"high English", 5, 1000},
    {"twips", 6, 1440}};

class WmfWriter {
 public:
  // objects: the header's object count.
  explicit WmfWriter(uint16_t objects = 4) : objects_(objects) {}

  // A record of the function whose parameters are the given words.
  WmfWriter& Record(uint16_t function, std::initializer_list<int32_t> words);
  // A record header claiming the given size in words, without parameters.
  WmfWriter& BadSize(uint32_t words, uint16_t function);
  // A record with raw parameter bytes (padded to whole words).
  WmfWriter& Raw(uint16_t function, const std::vector<uint8_t>& params);

  WmfWriter& Window(int16_t x, int16_t y, int16_t cx, int16_t cy) {
    return Record(0x020B, {y, x}).Record(0x020C, {cy, cx});
  }
  WmfWriter& Rectangle(int16_t l, int16_t t, int16_t r, int16_t b) { return Record(0x041B, {b, r, t, l}); }
  WmfWriter& Ellipse(int16_t l, int16_t t, int16_t r, int16_t b) { return Record(0x0418, {b, r, t, l}); }
  // A solid brush, or a hatched one (style 2 with a hatch).
  WmfWriter& Brush(uint32_t colour, uint16_t style = 0, uint16_t hatch = 0) {
    return Record(0x02FC, {style, static_cast<int32_t>(colour & 0xFFFF), static_cast<int32_t>(colour >> 16), hatch});
  }
  WmfWriter& Pen(uint16_t style, int16_t width, uint32_t colour) {
    return Record(0x02FA, {style, width, 0, static_cast<int32_t>(colour & 0xFFFF), static_cast<int32_t>(colour >> 16)});
  }
  WmfWriter& Select(uint16_t index) { return Record(0x012D, {index}); }
  WmfWriter& Delete(uint16_t index) { return Record(0x01F0, {index}); }
  // CREATEFONTINDIRECT of the height and face.
  WmfWriter& Font(int16_t height, const std::string& face);
  // TEXTOUT of single-byte text at (x, y).
  WmfWriter& TextOut(int16_t x, int16_t y, const std::string& text);
  WmfWriter& Polygon(std::initializer_list<int16_t> xy);
  // CREATEREGION of one scan per band: top, bottom and its left-right
  // pairs. scanCount, when not negative, is written in place of the count.
  struct Band {
    int16_t top, bottom;
    std::vector<int16_t> xs;
  };
  WmfWriter& Region(const std::vector<Band>& bands, int32_t scanCount = -1);

  // A device bitmap (Bitmap16) of rows top-down, each row widthBytes long,
  // its header saying width x height at bitsPixel.
  static std::vector<uint8_t> Bitmap16(int16_t width, int16_t height, uint8_t bitsPixel,
                                       const std::vector<uint8_t>& rows);

  // The metafile: header, records, EOF. A placeable one starts with the
  // placeable header of the box (left, top, right, bottom) and units per
  // inch.
  std::vector<uint8_t> Bytes() const;
  std::vector<uint8_t> Placeable(int16_t l, int16_t t, int16_t r, int16_t b, uint16_t unitsPerInch) const;
  static void WriteTo(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

 private:
  uint16_t objects_;
  std::vector<uint8_t> records_;
  uint32_t largest_ = 3;
};

}  // namespace zizi_test
