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

  // The bytes with the header's size and record count filled in.
  std::vector<uint8_t> Bytes() const;
  void WriteTo(const std::filesystem::path& path) const;

 private:
  std::vector<uint8_t> bytes_;
  uint32_t records_ = 1;
};

}  // namespace zizi_test
