// CPDFImage: the image object the document keeps for every image XObject.
// A CImage that takes the document's image settings, loads image files for
// the target colour space (a device space or one of the document's colour
// spaces) and writes itself as an image XObject. It is a page resource of
// kind kResImage ("IM" names).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "images/image.h"
#include "output/resource.h"

namespace ZADADU {

class CColorSpace;
class CPage;
class CPDF;
class CStringWriter;
struct ImportedImage;

class CPDFImage : public CImage, public CResource {
 public:
  // With takeSettings the document's image settings in force now.
  CPDFImage(CPDF& document, bool takeSettings);
  ~CPDFImage() override;

  // Loads the index-th image of the file in stream for the target kind and
  // colour-space object, then prepares and encodes it; page is the page or
  // template that will use the colour space. 0 or a negative code.
  EngineResult ReadFromStream(CPage* page, CStream& stream, int32_t index, double width, double height,
                              double resolution, int32_t kind, CColorSpace* space);
  // Raw rows (see CImage::CreateFromPixels) for the target kind.
  EngineResult LoadPixels(uint8_t* buffer, int32_t bitsPerPixel, int32_t paletteCount, int32_t width,
                          int32_t height, double outWidth, double outHeight, double resolution, int32_t kind);

  // The dictionary keys after "%d 0 obj\r<<", then the stream.
  EngineResult WriteDictionary(CStream& out, CStringWriter& strings);
  EngineResult WriteData(CPDF& document);

  // The image, its mask image and a colour space of the document.
  int32_t AssignNumbers(CPDF& document, int32_t next, bool mark, bool assign) override;

  // A copy of a caller's raw pixels, which the pixel buffer uses in place.
  bool KeepPixels(const void* pixels, uint64_t size) {
    keptPixels_.reset(new (std::nothrow) uint8_t[size > 0 ? size : 1]);
    if (!keptPixels_) return false;
    if (size > 0) std::memcpy(keptPixels_.get(), pixels, size);
    return true;
  }
  uint8_t* KeptPixels() const { return keptPixels_.get(); }
  void DropKeptPixels() { keptPixels_.reset(); }

  // The encoded data, read back from the swap file when it is there; the
  // image keeps its own copy.
  EngineResult CopyEncodedData(CStream& target);
  // The /Mask colour-key pairs of this image's dictionary; their count.
  int32_t ColorKeyPairs(uint8_t out[8]);

  // A 1-bit image drawn with the fill colour (an image mask).
  bool IsStencil() const { return GetBitsPerPixel() == 1 && GetUseTransparency() && !colorSpaceObject; }

  uint8_t key[16] = {};          // MD5 of the source description
  CPDFImage* maskImage = nullptr;  // belongs to the document
  bool softMask = false;  // this image is a mask whose grey levels are opacity
  CColorSpace* colorSpaceObject = nullptr;  // kinds 3-10; belongs to the document
  int32_t structParent = -1;
  // Set for an image copied from an imported file: written from its
  // stored data instead of pixels.
  std::unique_ptr<ImportedImage> imported;

 private:
  // Encodes the pixels in layout kind (0 RGB, 1 CMYK, 2 gray) for the
  // colour-space object, resampled when asked and needed, every byte
  // inverted with invert.
  EngineResult EncodeAs(int32_t kind, bool mayResample = true, bool invert = false);
  EngineResult PrepareForSpace(CPage* page, int32_t kind);
  EngineResult WriteColorSpaceEntries(CStream& out, CStringWriter& strings);
  EngineResult WriteImportedDictionary(CStream& out);

  CPDF& document_;
  std::unique_ptr<uint8_t[]> keptPixels_;
  int32_t bitsPerComponent_ = 8;
};

}  // namespace ZADADU
