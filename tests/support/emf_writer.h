// Builds small enhanced metafiles in memory for tests and fuzz seeds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace zizi_test {

struct EmfRect {
  int32_t left, top, right, bottom;
};

// Header values the bounds rule reads; the defaults describe a 1000 x 800
// unit picture on a 1000 x 800 pixel, 254 x 203.2 mm (100 dpi) device.
struct EmfHeaderSpec {
  EmfRect bounds{0, 0, 999, 799};
  EmfRect frame{0, 0, 25400, 20320};  // 0.01 mm
  int32_t devicePx[2]{1000, 800};
  int32_t deviceMm[2]{254, 203};
  uint16_t handles{1};
  uint32_t headerSize{108};
};

// Little-endian fields of record bodies.
void PutU32(std::vector<uint8_t>& out, uint32_t v);
void PutF32(std::vector<uint8_t>& out, float f);

class EmfWriter {
 public:
  explicit EmfWriter(const EmfHeaderSpec& spec = {});

  // A record of the given type whose body is the given 32-bit values.
  EmfWriter& Record(uint32_t type, std::initializer_list<int32_t> values);
  // A record with a raw body; the size written is 8 + body size unless given.
  EmfWriter& Raw(uint32_t type, const std::vector<uint8_t>& body, int64_t sizeOverride = -1);

  EmfWriter& SetMapMode(int32_t mode) { return Record(17, {mode}); }
  EmfWriter& SetWindowExt(int32_t cx, int32_t cy) { return Record(9, {cx, cy}); }
  EmfWriter& SetWindowOrg(int32_t x, int32_t y) { return Record(10, {x, y}); }
  EmfWriter& SetViewportExt(int32_t cx, int32_t cy) { return Record(11, {cx, cy}); }
  EmfWriter& SetViewportOrg(int32_t x, int32_t y) { return Record(12, {x, y}); }
  EmfWriter& ScaleViewportExt(int32_t xn, int32_t xd, int32_t yn, int32_t yd) {
    return Record(31, {xn, xd, yn, yd});
  }
  EmfWriter& ScaleWindowExt(int32_t xn, int32_t xd, int32_t yn, int32_t yd) {
    return Record(32, {xn, xd, yn, yd});
  }
  EmfWriter& SaveDC() { return Record(33, {}); }
  EmfWriter& RestoreDC(int32_t relative) { return Record(34, {relative}); }
  EmfWriter& SetWorldTransform(float m11, float m12, float m21, float m22, float dx, float dy);
  EmfWriter& ModifyWorldTransform(float m11, float m12, float m21, float m22, float dx, float dy,
                                  int32_t mode);
  EmfWriter& Eof() { return Record(14, {0, 16, 20}); }

  // Drawing state and objects.
  EmfWriter& CreatePen(int32_t index, int32_t style, int32_t width, uint32_t colour) {
    return Record(38, {index, style, width, 0, static_cast<int32_t>(colour)});
  }
  EmfWriter& CreateBrush(int32_t index, int32_t style, uint32_t colour, int32_t hatch = 0) {
    return Record(39, {index, style, static_cast<int32_t>(colour), hatch});
  }
  EmfWriter& Select(uint32_t index) { return Record(37, {static_cast<int32_t>(index)}); }
  EmfWriter& Delete(int32_t index) { return Record(40, {index}); }
  EmfWriter& Rectangle(int32_t l, int32_t t, int32_t r, int32_t b) { return Record(43, {l, t, r, b}); }
  EmfWriter& Ellipse(int32_t l, int32_t t, int32_t r, int32_t b) { return Record(42, {l, t, r, b}); }
  // EXTCREATEFONTINDIRECTW with a LOGFONTW (92 bytes).
  struct Font {
    int32_t height = -20;
    int32_t width = 0;
    int32_t escapement = 0;
    int32_t weight = 400;
    bool italic = false, underline = false, strikeOut = false;
    uint8_t charset = 0;
    uint8_t pitchAndFamily = 0;
    std::u16string face = u"Arial";
  };
  EmfWriter& CreateFont(int32_t index, const Font& font);
  // EXTTEXTOUTW (or A, the text's units as bytes) at the reference point
  // with graphics mode 1 and scales 1; the rectangle goes with the
  // options; advances, when given, one per character.
  struct Text {
    int32_t x = 0, y = 0;
    std::u16string text;
    uint32_t options = 0;
    EmfRect rect{0, 0, -1, -1};
    EmfRect bounds{0, 0, -1, -1};
    std::vector<int32_t> advances;
    float scaleY = 1;
    bool ansi = false;
  };
  EmfWriter& TextOut(const Text& text);
  // EMR_SMALLTEXTOUT at the reference point with graphics mode 1 and
  // scales 1: the text's units as bytes with ETO_SMALL_CHARS (0x200) in the
  // options, else UTF-16; the rectangle unless they hold ETO_NO_RECT (0x100).
  EmfWriter& SmallTextOut(int32_t x, int32_t y, const std::u16string& text, uint32_t options,
                          const EmfRect& rect = {0, 0, -1, -1});
  EmfWriter& SetTextAlign(uint32_t align) { return Record(22, {static_cast<int32_t>(align)}); }
  EmfWriter& SetTextColor(uint32_t colour) { return Record(24, {static_cast<int32_t>(colour)}); }
  EmfWriter& SetBkMode(int32_t mode) { return Record(18, {mode}); }
  EmfWriter& SetBkColor(uint32_t colour) { return Record(25, {static_cast<int32_t>(colour)}); }
  EmfWriter& MoveTo(int32_t x, int32_t y) { return Record(27, {x, y}); }
  EmfWriter& BeginPath() { return Record(59, {}); }
  EmfWriter& EndPath() { return Record(60, {}); }
  EmfWriter& FillPath() { return Record(62, {0, 0, -1, -1}); }
  // Ints, then floats, as one body.
  EmfWriter& RecordF(uint32_t type, std::initializer_list<int32_t> ints,
                     std::initializer_list<float> floats);
  // A point-list record: zero bounds, the count and the points (x, y
  // pairs), 32-bit or (small) 16-bit.
  EmfWriter& Points(uint32_t type, std::initializer_list<int32_t> xy, bool small = false);
  // POLYPOLYGON/POLYPOLYLINE (32- or 16-bit) with per-polygon counts.
  EmfWriter& PolyPoints(uint32_t type, std::initializer_list<int32_t> counts,
                        std::initializer_list<int32_t> xy, bool small = false);
  // RGNDATA: the 32-byte header (count overridable) and the rectangles.
  static std::vector<uint8_t> RegionData(const std::vector<EmfRect>& rects,
                                         int64_t countOverride = -1);

  // The bytes with the header's size and record count filled in.
  std::vector<uint8_t> Bytes() const;
  void WriteTo(const std::filesystem::path& path) const;

 private:
  std::vector<uint8_t> bytes_;
  uint32_t records_ = 1;
};

}  // namespace zizi_test
