// Record numbers of the enhanced-metafile format and unaligned readers for
// record fields. Records carry no alignment promise, so every field is
// copied out with memcpy.
#pragma once

#include <cstdint>
#include <cstring>

namespace ZADADU {

// These values are the type field of the records themselves, so they can't be renumbered. The
// 16-bit point types 85 to 91 follow the order of 2 to 8 at a distance of 83, and the point-list
// handler relies on that; kEmrPolyDraw16 (92) lies outside the pattern.
enum EmfRecordType : uint32_t {
  kEmrHeader = 1,
  kEmrPolyBezier = 2,
  kEmrPolygon = 3,
  kEmrPolyline = 4,
  kEmrPolyBezierTo = 5,
  kEmrPolylineTo = 6,
  kEmrPolyPolyline = 7,
  kEmrPolyPolygon = 8,
  kEmrSetWindowExtEx = 9,
  kEmrSetWindowOrgEx = 10,
  kEmrSetViewportExtEx = 11,
  kEmrSetViewportOrgEx = 12,
  kEmrSetBrushOrgEx = 13,
  kEmrEof = 14,
  kEmrSetPixelV = 15,
  kEmrSetMapperFlags = 16,
  kEmrSetMapMode = 17,
  kEmrSetBkMode = 18,
  kEmrSetPolyFillMode = 19,
  kEmrSetRop2 = 20,
  kEmrSetStretchBltMode = 21,
  kEmrSetTextAlign = 22,
  kEmrSetColorAdjustment = 23,
  kEmrSetTextColor = 24,
  kEmrSetBkColor = 25,
  kEmrOffsetClipRgn = 26,
  kEmrMoveToEx = 27,
  kEmrSetMetaRgn = 28,
  kEmrExcludeClipRect = 29,
  kEmrIntersectClipRect = 30,
  kEmrScaleViewportExtEx = 31,
  kEmrScaleWindowExtEx = 32,
  kEmrSaveDC = 33,
  kEmrRestoreDC = 34,
  kEmrSetWorldTransform = 35,
  kEmrModifyWorldTransform = 36,
  kEmrSelectObject = 37,
  kEmrCreatePen = 38,
  kEmrCreateBrushIndirect = 39,
  kEmrDeleteObject = 40,
  kEmrAngleArc = 41,
  kEmrEllipse = 42,
  kEmrRectangle = 43,
  kEmrRoundRect = 44,
  kEmrArc = 45,
  kEmrChord = 46,
  kEmrPie = 47,
  kEmrSelectPalette = 48,
  kEmrCreatePalette = 49,
  kEmrSetPaletteEntries = 50,
  kEmrResizePalette = 51,
  kEmrRealizePalette = 52,
  kEmrExtFloodFill = 53,
  kEmrLineTo = 54,
  kEmrArcTo = 55,
  kEmrPolyDraw = 56,
  kEmrSetArcDirection = 57,
  kEmrSetMiterLimit = 58,
  kEmrBeginPath = 59,
  kEmrEndPath = 60,
  kEmrCloseFigure = 61,
  kEmrFillPath = 62,
  kEmrStrokeAndFillPath = 63,
  kEmrStrokePath = 64,
  kEmrFlattenPath = 65,
  kEmrWidenPath = 66,
  kEmrSelectClipPath = 67,
  kEmrAbortPath = 68,
  kEmrGdiComment = 70,
  kEmrFillRgn = 71,
  kEmrFrameRgn = 72,
  kEmrInvertRgn = 73,
  kEmrPaintRgn = 74,
  kEmrExtSelectClipRgn = 75,
  kEmrBitBlt = 76,
  kEmrStretchBlt = 77,
  kEmrMaskBlt = 78,
  kEmrPlgBlt = 79,
  kEmrSetDIBitsToDevice = 80,
  kEmrStretchDIBits = 81,
  kEmrExtCreateFontIndirectW = 82,
  kEmrExtTextOutA = 83,
  kEmrExtTextOutW = 84,
  kEmrPolyBezier16 = 85,
  kEmrPolygon16 = 86,
  kEmrPolyline16 = 87,
  kEmrPolyBezierTo16 = 88,
  kEmrPolylineTo16 = 89,
  kEmrPolyPolyline16 = 90,
  kEmrPolyPolygon16 = 91,
  kEmrPolyDraw16 = 92,
  kEmrCreateMonoBrush = 93,
  kEmrCreateDIBPatternBrushPt = 94,
  kEmrExtCreatePen = 95,
  kEmrSmallTextOut = 108,
  kEmrAlphaBlend = 114,
  kEmrTransparentBlt = 116,
  kEmrGradientFill = 118,
  kEmrLastKnown = 122,
};

// Takes the bytes in the host's order, so a little-endian host is assumed. The reader checks no
// length: the caller must have made sure that four bytes lie inside the record.
inline uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The sign comes from the top bit: FF FF FF FF reads as -1 here and as 4294967295 through ReadU32.
inline int32_t ReadI32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline uint16_t ReadU16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// Signed, so that widening keeps negative coordinates: the bytes FE FF give -2, where ReadU16
// gives 65534.
inline int16_t ReadI16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// The bit pattern is taken as it stands and may be a NaN or an infinity, so handlers pass the
// value through SanitizeFloat before they calculate with it.
inline float ReadF32(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}

// The fields of the metafile header, in the order of the file.
struct EmfHeader {
  uint32_t type = 0;
  uint32_t headerSize = 0;
  int32_t bounds[4] = {};  // left, top, right, bottom in device units
  int32_t frame[4] = {};   // 0.01 mm
  uint32_t signature = 0;
  uint32_t version = 0;
  uint32_t bytes = 0;
  uint32_t records = 0;
  // The two 16-bit fields share one 32-bit slot, which keeps the fields after them on four-byte
  // offsets.
  uint16_t handles = 0;
  uint16_t reserved = 0;
  uint32_t descriptionLength = 0;
  uint32_t descriptionOffset = 0;
  uint32_t paletteEntries = 0;
  int32_t devicePx[2] = {};
  int32_t deviceMm[2] = {};
  uint32_t pixelFormatSize = 0;
  uint32_t pixelFormatOffset = 0;
  uint32_t openGL = 0;
};

// In file order the bytes are 20 45 4D 46; read low byte first they give this number.
constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"
// Equals the sum of the EmfHeader fields, from type to openGL: 60 bytes up to reserved and 40
// after it.
constexpr uint32_t kEmfHeaderBytes = 100;       // what the header copy reads
constexpr uint32_t kPlaceableWmfKey = 0x9AC6CDD7;

}  // namespace ZADADU
