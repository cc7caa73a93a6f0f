#include "document/metafile_image_host.h"

#include <cstring>
#include <new>

#include "document/pdf.h"
#include "foundation/error_codes.h"
#include "foundation/pdf_matrix.h"
#include "images/pdf_image.h"
#include "kestrova.h"
#include "metafile/metafile_bitmap.h"
#include "output/ext_gstate.h"
#include "output/page.h"

namespace ZADADU {

DocumentImageHost::DocumentImageHost(CPDF& document, int32_t kind) noexcept : document_(document), kind_(kind) {
  if (std::strcmp(document.bitmapPatternsOf, document.fileID) == 0 && document.bitmapPatterns) return;
  document.bitmapPatterns.Reset(new (std::nothrow) DigestHandleList());
  if (document.bitmapPatterns) std::memcpy(document.bitmapPatternsOf, document.fileID, sizeof document.fileID);
}

int32_t DocumentImageHost::UseImage(const MetafileBitmap& bitmap, const int32_t* sourceRect, MetafileImageUse& use) {
  CPDFImage* image = nullptr;
  const EngineResult r = document_.MetafileImageObject(bitmap, sourceRect, kind_, image);
  // The walk goes on without a bitmap it cannot read and tells of it once
  // its drawing is kept.
  if (r < 0) return r;
  use.name = image->GetResourceName();
  // A one-bit image without colours is painted with the fill colour.
  use.stencil = image->IsStencil() && image->Pixels().PaletteCount() == 0 && image->maskImage == nullptr;
  use.stencilColour = image->IsMinIsWhite() ? bitmap.colour1 : bitmap.colour2;
  // An alpha blend's constant alpha (bits 16 to 23 of its blend function).
  const uint32_t constantAlpha = (bitmap.rasterOp >> 16) & 0xFF;
  if (bitmap.kind == 1 && constantAlpha < 255) {
    ExtGStateRecord record;
    InitExtGStateRecord(record);
    record.FillAlpha = static_cast<float>(constantAlpha / 255.0);
    const EngineResult state = document_.CreateExtGState(&record);
    if (state < 0) return state;
    CExtGState* made = document_.extGStates[state];
    if (document_.openPage->AddResource(made) < 0) return kOutOfMemory;
    use.alphaState = made->GetResourceName();
  }
  return r;
}

int32_t DocumentImageHost::CreateBitmapPattern(const MetafileBitmap& bitmap, double cellWidth, double cellHeight) {
  const EngineResult handle = document_.BeginPattern(0, 1, cellWidth, cellHeight);
  if (handle < 0) return handle;
  const PDFMatrix cell(cellWidth, 0, 0, cellHeight, 0, 0);
  const EngineResult drawn = document_.InsertImageObject(bitmap, nullptr, &cell, kind_);
  const EngineResult ended = document_.EndPattern();
  if (drawn < 0) return drawn;
  if (ended < 0) return ended;
  return handle + 1;  // the converter's handles are never 0
}

DigestHandleList& DocumentImageHost::BitmapPatterns() {
  return document_.bitmapPatterns ? *document_.bitmapPatterns.Get() : callOnly_;
}

}  // namespace ZADADU
