// Loading a metafile, the bounds rule and the scaling rule.
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/alloc.h"
#include "foundation/stream.h"
#include "metafile/emf_converter.h"
#include "platform/wmf_translator.h"

namespace ZADADU {

namespace {

constexpr uint32_t kPlaceableHeaderBytes = 22;
// A WMF's EMF is about twice its size (32-bit numbers for 16-bit ones);
// a clip region selected again must carry its rectangles each time, so
// files that clip many drawings by one region (after RESTOREDC or an
// INTERSECTCLIPRECT) write 30 MB and more from a few hundred KB. Past
// 40 MB and four times the WMF, the file is refused as one the system
// cannot convert: two large regions selected in turn thousands of times
// would write hundreds of MB.
constexpr uint64_t kWmfTranslationLimit = uint64_t{40} << 20;
constexpr uint32_t kWmfGrowth = 4;
// The region painters draw every rectangle each time: their region data
// has a bound of its own, 4 MB and sixteen times the WMF (each region of
// the file painted a few times over).
constexpr uint64_t kWmfPaintLimit = uint64_t{4} << 20;
constexpr uint32_t kWmfPaintGrowth = 16;

int32_t ClampToInt32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Truncates toward zero; false when the value has no 32-bit form.
bool TruncToInt32(double v, int64_t& out) {
  if (!std::isfinite(v) || v >= 2147483648.0 || v <= -2147483649.0) return false;
  out = static_cast<int64_t>(v);
  return true;
}

bool LooksLikeEmf(const uint8_t* bytes, uint32_t size) {
  return size >= 44 && ReadU32(bytes) == kEmrHeader && ReadU32(bytes + 40) == kEmfSignature;
}

// Too short for an EMF header and either an EMF's first record or shorter
// than a WMF header (18 bytes).
bool CutEmfHeader(const uint8_t* bytes, uint32_t size) {
  return size < kEmfHeaderBytes && (size < 18 || ReadU32(bytes) == kEmrHeader);
}

}  // namespace

void CEMFConverter::SetFrameDPI(int32_t x, int32_t y) {
  frameDpiX_ = x;
  frameDpiY_ = y;
}

void CEMFConverter::SetWMFDefaults(int32_t extentX, int32_t extentY, int32_t pixelsPerInch) {
  wmfExtentX_ = extentX;
  wmfExtentY_ = extentY;
  wmfPixelsPerInch_ = pixelsPerInch;
}

void CEMFConverter::GetBounds(int32_t rect[4]) const { std::memcpy(rect, bounds_, sizeof bounds_); }

EngineResult CEMFConverter::LoadFile(const char* fileName, const int32_t* viewRect, double width,
                                     double height) {
  const EngineResult r = LoadFromFile(fileName, true);
  if (r < 0) return r;
  CalcBounds();
  CalcScaling(width, height, viewRect);
  return 0;
}

EngineResult CEMFConverter::LoadBuffer(const uint8_t* bytes, uint32_t size, const int32_t* viewRect,
                                       double width, double height) {
  const EngineResult r = LoadFromBuffer(bytes, size);
  if (r < 0) return r;
  CalcBounds();
  CalcScaling(width, height, viewRect);
  return 0;
}

EngineResult CEMFConverter::GetFileBounds(const char* fileName, int32_t rect[4]) {
  measuring_ = true;
  const EngineResult r = LoadFromFile(fileName, false);
  measuring_ = false;
  if (r < 0) return r;
  CalcBounds();
  GetBounds(rect);
  return 0;
}

EngineResult CEMFConverter::GetBufferBounds(const uint8_t* bytes, uint32_t size, int32_t rect[4]) {
  if (!bytes || CutEmfHeader(bytes, size)) return kMetafileTooShort;
  measuring_ = true;
  const EngineResult r = LoadFromBuffer(bytes, size);
  measuring_ = false;
  if (r < 0) return r;
  CalcBounds();
  GetBounds(rect);
  return 0;
}

EngineResult CEMFConverter::LoadFromFile(const char* fileName, bool whole) {
  CStream file;
  if (!fileName || !file.OpenA(fileName, "rb", 64)) return kCannotOpenFile;
  // A folder opens for reading here but has no bytes to read; only a
  // regular file has the size the reads below rely on.
  struct stat info {};
  if (fstat(fileno(file.GetFile()), &info) != 0 || !S_ISREG(info.st_mode)) return kCannotOpenFile;
  const int64_t fileSize = file.FileSize();
  if (fileSize < 0) return kCannotOpenFile;
  // Sizes are 32-bit; a larger file cannot be held.
  if (fileSize > UINT32_MAX) return kOutOfMemory;
  const uint32_t total = static_cast<uint32_t>(fileSize);
  // Measuring reads the header alone; a file without room for one is none.
  if (!whole && total < kEmfHeaderBytes) return kUnknownMetafile;
  const uint32_t want = whole ? total : kEmfHeaderBytes;

  FreeBytes();
  bytes_ = static_cast<uint8_t*>(MemAlloc(want ? want : 1));
  if (!bytes_) return kOutOfMemory;
  Prefault(bytes_, want);
  // A read that fails or comes up short is a file that cannot be read,
  // never a lack of memory.
  const int32_t got = want ? file.FileRead(bytes_, want) : 0;
  if (got < 0 || static_cast<uint32_t>(got) != want) return kCannotOpenFile;
  size_ = want;
  cursor_ = bytes_;
  end_ = bytes_ + size_;

  if (LooksLikeEmf(bytes_, size_)) return ReadHeader();

  // Anything else is taken for a WMF, which is converted whole.
  if (!whole) {
    FreeBytes();
    if (!file.FileSeek(0)) return kCannotOpenFile;
    bytes_ = static_cast<uint8_t*>(MemAlloc(total ? total : 1));
    if (!bytes_) return kOutOfMemory;
    const int32_t again = total ? file.FileRead(bytes_, total) : 0;
    if (again < 0 || static_cast<uint32_t>(again) != total) return kCannotOpenFile;
    size_ = total;
  }
  // The WMF bytes are released once converted.
  uint8_t* wmf = bytes_;
  const uint32_t wmfSize = size_;
  bytes_ = nullptr;
  FreeBytes();
  const EngineResult r = ConvertWmf(wmf, wmfSize);
  MemFree(wmf);
  return r;
}

EngineResult CEMFConverter::LoadFromBuffer(const uint8_t* bytes, uint32_t size) {
  // A WMF may be shorter than an EMF header, as it may be on the file road.
  if (!bytes || CutEmfHeader(bytes, size)) return kMetafileTooShort;
  FreeBytes();
  if (LooksLikeEmf(bytes, size)) {
    // Used in place; the caller keeps it alive while the converter lives.
    bytes_ = const_cast<uint8_t*>(bytes);
    size_ = size;
    ownsBytes_ = false;
    return ReadHeader();
  }
  return ConvertWmf(bytes, size);
}

EngineResult CEMFConverter::ReadHeader() {
  if (size_ < kEmfHeaderBytes) return kMetafileTooShort;
  const uint8_t* p = bytes_;
  EmfHeader& h = header_;
  h.type = ReadU32(p);
  h.headerSize = ReadU32(p + 4);
  for (int i = 0; i < 4; ++i) h.bounds[i] = ReadI32(p + 8 + 4 * i);
  for (int i = 0; i < 4; ++i) h.frame[i] = ReadI32(p + 24 + 4 * i);
  h.signature = ReadU32(p + 40);
  h.version = ReadU32(p + 44);
  h.bytes = ReadU32(p + 48);
  h.records = ReadU32(p + 52);
  h.handles = ReadU16(p + 56);
  h.reserved = ReadU16(p + 58);
  h.descriptionLength = ReadU32(p + 60);
  h.descriptionOffset = ReadU32(p + 64);
  h.paletteEntries = ReadU32(p + 68);
  h.devicePx[0] = ReadI32(p + 72);
  h.devicePx[1] = ReadI32(p + 76);
  h.deviceMm[0] = ReadI32(p + 80);
  h.deviceMm[1] = ReadI32(p + 84);
  h.pixelFormatSize = ReadU32(p + 88);
  h.pixelFormatOffset = ReadU32(p + 92);
  h.openGL = ReadU32(p + 96);
  if (h.signature != kEmfSignature || h.type != kEmrHeader) return kUnknownMetafile;
  // The object table for h.handles entries comes with the object records.
  // A header size beyond the bytes leaves no record to walk.
  const uint32_t headerSize = h.headerSize < size_ ? h.headerSize : size_;
  cursor_ = bytes_ + headerSize;
  end_ = bytes_ + size_;
  return 0;
}

WmfPicture CEMFConverter::PlaceablePicture(int16_t left, int16_t top, int16_t right, int16_t bottom,
                                           uint16_t unitsPerInch, int32_t wmfPixelsPerInch) {
  const int64_t inch = unitsPerInch ? unitsPerInch : 96;
  int64_t x = (static_cast<int64_t>(right) - left) * 2540 / inch;
  int64_t y = (static_cast<int64_t>(bottom) - top) * wmfPixelsPerInch / inch;
  // Grown by magnitude, so that negative extents end the loop too.
  while (x != 0 && y != 0 && std::llabs(x) < 6554 && std::llabs(y) < 6554) {
    x *= 10;
    y *= 10;
  }
  WmfPicture pic;
  pic.mode = 8;
  pic.xExt = ClampToInt32(x);
  pic.yExt = ClampToInt32(y);
  return pic;
}

EngineResult CEMFConverter::ConvertWmf(const uint8_t* wmf, uint32_t size) {
  WmfTranslation picture;
  const uint8_t* records = wmf;
  uint32_t recordBytes = size;
  if (size >= 4 && ReadU32(wmf) == kPlaceableWmfKey) {
    if (size < kPlaceableHeaderBytes) return kWmfNotConverted;
    wmfPicture_ = PlaceablePicture(ReadI16(wmf + 6), ReadI16(wmf + 8), ReadI16(wmf + 10),
                                   ReadI16(wmf + 12), ReadU16(wmf + 14), wmfPixelsPerInch_);
    picture.placeable = true;
    for (int i = 0; i < 4; ++i) picture.box[i] = ReadI16(wmf + 6 + 2 * i);
    picture.unitsPerInch = ReadU16(wmf + 14);
    records += kPlaceableHeaderBytes;
    recordBytes -= kPlaceableHeaderBytes;
  } else {
    wmfPicture_ = WmfPicture{8, wmfExtentX_, wmfExtentY_};
    frameDpiX_ = frameDpiY_ = 72;
  }
  picture.xExt = std::abs(wmfPicture_.xExt);
  picture.yExt = std::abs(wmfPicture_.yExt);
  picture.headerOnly = measuring_;
  picture.limit = kWmfTranslationLimit + uint64_t{kWmfGrowth} * size;
  picture.paintLimit = kWmfPaintLimit + uint64_t{kWmfPaintGrowth} * size;
  std::vector<uint8_t> emf;
  try {
    if (!TranslateWmf(records, recordBytes, picture, emf)) return kWmfNotConverted;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  if (emf.size() > UINT32_MAX) return kOutOfMemory;
  FreeBytes();
  bytes_ = static_cast<uint8_t*>(MemAlloc(static_cast<uint32_t>(emf.size())));
  if (!bytes_) return kOutOfMemory;
  std::memcpy(bytes_, emf.data(), emf.size());
  size_ = static_cast<uint32_t>(emf.size());
  ownsBytes_ = true;
  cursor_ = bytes_;
  end_ = bytes_ + size_;
  return ReadHeader();
}

void CEMFConverter::CalcBounds() {
  const EmfHeader& h = header_;
  int64_t left, top, right, bottom;
  // The frame in reference-device pixels, unrounded, when the header's
  // bounds are kept because they match it.
  bool mapFrame = false;
  double frameMap[4] = {};
  if (flags_ & kMcFrameBounds) {
    left = static_cast<int64_t>(h.frame[0]) * frameDpiX_ / 2540;
    top = static_cast<int64_t>(h.frame[1]) * frameDpiY_ / 2540;
    right = static_cast<int64_t>(h.frame[2]) * frameDpiX_ / 2540;
    bottom = static_cast<int64_t>(h.frame[3]) * frameDpiY_ / 2540;
  } else {
    left = h.bounds[0];
    top = h.bounds[1];
    right = h.bounds[2];
    bottom = h.bounds[3];
    if (!(flags_ & kMcHeaderBounds)) {
      const int64_t bw = right - left, bh = bottom - top;
      const int64_t fw = static_cast<int64_t>(h.frame[2]) - h.frame[0];
      const int64_t fh = static_cast<int64_t>(h.frame[3]) - h.frame[1];
      const bool threeQuarters = bw >= fw * 75 / 100 && bh >= fh * 75 / 100;
      // Without a reference size the frame cannot be measured in pixels:
      // the header's bounds stand.
      double pxX = 0, pxY = 0, frameW = 0, frameH = 0;
      int64_t devW = 0, devH = 0, devLeft = 0, devTop = 0;
      bool measurable = h.deviceMm[0] != 0 && h.deviceMm[1] != 0;
      if (measurable) {
        pxX = h.devicePx[0] / (h.deviceMm[0] * 100.0);
        pxY = h.devicePx[1] / (h.deviceMm[1] * 100.0);
        frameW = h.devicePx[0] * (static_cast<double>(fw) / (h.deviceMm[0] * 100.0));
        frameH = h.devicePx[1] * (static_cast<double>(fh) / (h.deviceMm[1] * 100.0));
        measurable = TruncToInt32(frameW, devW) && TruncToInt32(frameH, devH) &&
                     TruncToInt32(h.frame[0] * pxX, devLeft) && TruncToInt32(h.frame[1] * pxY, devTop);
      }
      const bool matchesFrame = measurable && std::llabs(bw - devW) <= 1 && std::llabs(bh - devH) <= 1;
      if (measurable && !threeQuarters && !matchesFrame) {
        // The frame's origin is measured in reference-device pixels like
        // its size: taken at 100 dpi it puts a 600-dpi printer's picture
        // several inches away from its drawing.
        left = devLeft;
        top = devTop;
        right = left + devW;
        bottom = top + devH;
        if (!(flags_ & kMcNoFrameClamp)) {
          const int64_t hl = h.bounds[0], ht = h.bounds[1], hr = h.bounds[2], hb = h.bounds[3];
          if (hl > 0 && hl < left) {
            left = hl;
            right = hl + devW;
          }
          if (ht > 0 && ht < top) {
            top = ht;
            bottom = ht + devH;
          }
          if (hl > 0 && right < hr && hr < right * 15 / 10) {
            right = hr;
            left = hl;
          }
          if (ht > 0 && bottom < hb && hb < bottom * 15 / 10) {
            bottom = hb;
            top = ht;
          }
        }
      } else if (matchesFrame) {
        // Header bounds are whole pixels and count the last one in: on an
        // icon a few pixels wide the picture would spill a tenth past its
        // rectangle. The frame fills the rectangle, as when the metafile
        // is played into one.
        mapFrame = true;
        frameMap[0] = h.frame[0] * pxX;
        frameMap[1] = h.frame[1] * pxY;
        frameMap[2] = frameMap[0] + frameW;
        frameMap[3] = frameMap[1] + frameH;
      }
    }
  }
  bounds_[0] = ClampToInt32(left);
  bounds_[1] = ClampToInt32(top);
  bounds_[2] = ClampToInt32(right);
  bounds_[3] = ClampToInt32(bottom);
  for (int i = 0; i < 4; ++i) mapBounds_[i] = mapFrame ? frameMap[i] : bounds_[i];
  frameMapped_ = mapFrame;
}

void CEMFConverter::CalcScaling(double width, double height, const int32_t* viewRect) {
  if (viewRect) {
    std::memcpy(bounds_, viewRect, sizeof bounds_);
    for (int i = 0; i < 4; ++i) mapBounds_[i] = bounds_[i];
    frameMapped_ = false;
  }
  const double w = mapBounds_[2] - mapBounds_[0];
  const double h = mapBounds_[3] - mapBounds_[1];
  double outW = std::fabs(width), outH = std::fabs(height);
  if (width == 0 && height == 0) {
    outW = w;
    outH = h;
  } else {
    if (width == -1) outW = w;
    if (height == -1) outH = h;
    // A zero bounds side has no aspect ratio: the natural size stands.
    if (width == 0 && outH > 0) {
      outW = h != 0 ? w * outH / h : w;
    } else if (height == 0 && outW > 0) {
      outH = w != 0 ? h * outW / w : h;
    }
  }
  outputWidth_ = outW;
  outputHeight_ = outH;
  // Zero-width bounds map at scale 1 rather than to an infinity.
  scaleX_ = w != 0 ? outW / w : 1;
  scaleY_ = h != 0 ? outH / h : 1;
  meanScale_ = (scaleX_ + scaleY_) / 2;
}

}  // namespace ZADADU
