// What the converter needs of the document to place bitmaps and to fill or
// stroke with bitmap patterns. The document's metafile operation implements
// it; without one bitmaps are left out and bitmap brushes fill in their
// colour. A pattern made here is used through CEMFPatternHost::UsePattern.
#pragma once

#include <cstdint>

namespace ZADADU {

class DigestHandleList;
struct MetafileBitmap;

// An image object ready to be drawn on the open page.
struct MetafileImageUse {
  const char* name = nullptr;  // its resource name ("/...")
  // Drawn as a stencil: painted with this fill colour (Windows RGB).
  bool stencil = false;
  uint32_t stencilColour = 0;
  // A graphics state that draws it at the blend's constant alpha, or null.
  const char* alphaState = nullptr;
};

class CEMFImageHost {
 public:
  virtual ~CEMFImageHost() = default;
  // The image of the bitmap, found again by the digest of its description
  // or made, and registered with the open page. sourceRect (left, top,
  // right, bottom in bitmap pixels) or null. 0 or more, or a negative code.
  virtual int32_t UseImage(const MetafileBitmap& bitmap, const int32_t* sourceRect,
                           MetafileImageUse& use) = 0;
  // A coloured tiling pattern of one cell (points) that shows the bitmap
  // across it. Its handle (never 0), or a negative code.
  virtual int32_t CreateBitmapPattern(const MetafileBitmap& bitmap, double cellWidth,
                                      double cellHeight) = 0;
  // The document's bitmap-pattern cache, keyed by digest.
  virtual DigestHandleList& BitmapPatterns() = 0;
};

}  // namespace ZADADU
