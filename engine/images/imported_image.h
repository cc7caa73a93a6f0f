// What an image XObject of an imported file keeps: its dictionary's values
// and its stream data as stored, still compressed by the filters listed.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/stream.h"
#include "foundation/value_array.h"
#include "images/swapped_data.h"
#include "import/filter_list.h"
#include "output/object_id.h"

namespace ZADADU {

class CColorSpace;
class CPDF;
class CPDFImage;
class CResource;
class OCGroup;

struct ImportedImage {
  ImportedImage() = default;
  ImportedImage(const ImportedImage&) = delete;
  ImportedImage& operator=(const ImportedImage&) = delete;
  ~ImportedImage() { ReleaseDataCount(swap); }

  struct Alternate {
    CPDFImage* image;
    bool defaultForPrinting;
    OCGroup* ocg;  // the alternate's own /OC; null: none
  };

  int32_t width = 0, height = 0;
  int32_t bitsPerComponent = 0;  // 0: not given (image masks)
  CColorSpace* colorSpace = nullptr;  // belongs to the document; null: none
  CValueArray<float> decode{4};
  CValueArray<float> matte{4};  // /Matte of a soft mask; empty: none
  bool imageMask = false;
  bool interpolate = false;
  int32_t intent = 4;  // 0-3 the intent names, 4 none
  FilterList filters;
  CStream data{1};  // empty while swapped out: readers go through StoredImageData
  SwappedData swap;
  bool readBack = false;  // data holds the swapped bytes for a reader
  CValueArray<int32_t> colorKey{10};  // /Mask as an array; empty: none
  CPDFImage* softMask = nullptr;      // belongs to the document
  int32_t sMaskInData = -1;
  std::vector<Alternate> alternates;
  ObjectId* metadata = nullptr;  // belongs to the document
  OCGroup* ocg = nullptr;        // belongs to the document's optional content
};

// An imported image's stored data for one reader: read back from the swap
// file when it was moved there, and dropped again when the reader is done.
class StoredImageData {
 public:
  explicit StoredImageData(ImportedImage& image);
  ~StoredImageData();
  StoredImageData(const StoredImageData&) = delete;
  StoredImageData& operator=(const StoredImageData&) = delete;

  // 0 or the code of a failed read-back (the data is then empty).
  EngineResult Result() const { return result_; }
  CStream& Data() { return image_.data; }
  // The bytes were changed: they are stored anew as the import stored them,
  // in the swap file or counted in memory.
  EngineResult Replaced();

 private:
  ImportedImage& image_;
  EngineResult result_ = 0;
  bool owner_ = false;
};

// An image's parts for code that cannot include the image classes' header
// (the import parser's filter names collide with theirs).
CResource& ImageResource(CPDFImage* image) noexcept;
ImportedImage& ImportedPart(CPDFImage* image) noexcept;
// Null for an image the engine made.
ImportedImage* ImportedPartIfAny(CPDFImage* image) noexcept;
CPDFImage*& ImageMask(CPDFImage* image) noexcept;
void SetImageStructParent(CPDFImage* image, int32_t value) noexcept;
// What the content checks read of an image the engine made.
struct EngineImageTraits {
  int32_t colorKind;  // 0 RGB, 1 CMYK, 2 gray
  int32_t bitsPerPixel;
  bool stencil;
  CColorSpace* space;  // null: a device space
};
EngineImageTraits DescribeEngineImage(CPDFImage* image) noexcept;
// What a hand-out to callers reads of an image the engine made: the
// encoded data as written (a CCITT stream without the fax writer's
// header) and how it decodes.
struct EngineImageData {
  int32_t filter = 5;    // the import's numbering: 3 CCITT, 4 DCT, 5 Flate, 7 JPX
  int32_t ccittK = 0;    // 0 Group 3, -1 Group 4
  int32_t predictedColors = 0;  // Flate rows with PNG predictors: the colours
  uint32_t width = 0, height = 0;
  int32_t bitsPerPixel = 0;
  int32_t kind = 2;      // 0 RGB, 1 CMYK, 2 gray: of the samples or the palette
  CColorSpace* space = nullptr;  // a colour space of the document; null: device
  const uint8_t* palette = nullptr;
  uint32_t paletteCount = 0;
  bool stencil = false, minIsWhite = false;
  uint8_t colorKey[8] = {};  // minimum and maximum per component, as /Mask has them
  int32_t colorKeyCount = 0;
};
// data receives the encoded bytes (read back from the swap file when they
// are there). 0 or a negative code (105 for a palette beside a colour space
// that is not Indexed).
EngineResult DescribeEngineImageData(CPDFImage* image, EngineImageData& out, CStream& data);
// An image object with an imported part that belongs to no document list
// (inline images of content); null when memory runs out.
CPDFImage* NewDetachedImage(CPDF& document);
void DeleteDetachedImage(CPDFImage* image) noexcept;

}  // namespace ZADADU
