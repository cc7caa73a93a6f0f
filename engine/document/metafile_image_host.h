// The document's images and bitmap patterns for one metafile conversion.
// The bitmap-pattern cache serves every metafile of the document; it is
// started afresh for another document and, when that cannot be allocated,
// kept for the call only.
#pragma once

#include <cstdint>

#include "metafile/digest_handle_list.h"
#include "metafile/emf_image_host.h"

namespace ZADADU {

class CPDF;

class DocumentImageHost final : public CEMFImageHost {
 public:
  // kind: the conversion's colour kind (0 RGB, 1 CMYK, 2 gray); a bitmap
  // that cannot be read is refused with its reader's code, which the walk
  // keeps among its left-out bitmaps.
  DocumentImageHost(CPDF& document, int32_t kind) noexcept;

  int32_t UseImage(const MetafileBitmap& bitmap, const int32_t* sourceRect, MetafileImageUse& use) override;
  int32_t CreateBitmapPattern(const MetafileBitmap& bitmap, double cellWidth, double cellHeight) override;
  DigestHandleList& BitmapPatterns() override;

 private:
  CPDF& document_;
  int32_t kind_;
  DigestHandleList callOnly_;
};

}  // namespace ZADADU
