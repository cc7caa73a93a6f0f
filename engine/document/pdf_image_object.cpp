// Bitmaps of the metafile converter as image objects of the document: one
// image per distinct description (its source rectangle, drawn size, kind,
// operation, colours, flags and bytes, and those of its mask), each mask an
// image of its own, loaded from the packed bitmap of the record.
#include <cmath>
#include <cstring>
#include <memory>

#include "document/pdf.h"
#include "foundation/error_codes.h"
#include "foundation/pdf_matrix.h"
#include "images/pdf_image.h"
#include "metafile/metafile_bitmap.h"
#include "output/content_writer.h"
#include "output/page.h"
#include "security/md5.h"

namespace ZADADU {

namespace {

// Turns a bitmap's description into the 16-byte MD5 value by which FindImage recognises it. Fields
// go in without names or separators, so the order of the calls is part of the key: a change to it
// gives every bitmap another key.
class BitmapKey {
 public:
  BitmapKey() { md5_.Init(); }
  // A number goes in as exactly four bytes whatever its source type; one beyond 32 bits is
  // clamped, so 5000000000 is digested as 2147483647.
  void Int(int64_t v) {
    const int32_t value = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
    md5_.Update(&value, 4);
  }
  void Description(const MetafileBitmap& b) {
    for (int64_t v : {int64_t{b.kind}, int64_t{b.rasterOp}, int64_t{b.stretchMode}, int64_t{b.transparent},
                      int64_t{b.flipRows}, int64_t{b.flipBeforeCrop}, int64_t{b.colour1}, int64_t{b.colour2},
                      int64_t{b.transparentColour}, int64_t{b.size}, int64_t{b.invert}})
      Int(v);
    // The pixels count by content, not by address, so equal bitmaps from two records get one key.
    if (b.bits != nullptr && b.size > 0) md5_.Update(b.bits, b.size);
    // Palette indexes of a colour table read the logical palette.
    if (b.palette != nullptr && b.paletteCount > 0) md5_.Update(b.palette, static_cast<uint32_t>(b.paletteCount) * 4);
    if (b.sourceRect != nullptr)
      for (int i = 0; i < 4; ++i) Int(b.sourceRect[i]);
  }
  void Final(uint8_t out[16]) { md5_.Final(out); }

 private:
  MD5Context md5_;
};

// std::llround has no defined result for NaN, infinity or values beyond its range, hence the 0 and
// the clamp. Sizes of 100.2 and 100.4 both give 100 and so share a key.
int64_t Rounded(double v) { return std::isfinite(v) ? static_cast<int64_t>(std::llround(std::fmax(-1e15, std::fmin(1e15, v)))) : 0; }


}  // namespace

// Returns the image's index in images. A bitmap met before is reused; otherwise its mask is found
// or loaded first, because the image's own source description points to the mask's.
EngineResult CPDF::MetafileImageObject(const MetafileBitmap& bitmap, const int32_t* sourceRect, int32_t kind,
                                       CPDFImage*& image) {
  image = nullptr;
  if (openPage == nullptr || contentWriter == nullptr) return kNoOpenPage;
  uint8_t key[16];
  {
    BitmapKey k;
    if (sourceRect != nullptr)
      for (int i = 0; i < 4; ++i) k.Int(sourceRect[i]);
    k.Int(Rounded(bitmap.width));
    k.Int(Rounded(bitmap.height));
    k.Description(bitmap);
    // With the mask in the key, one bitmap under two different masks becomes two images.
    if (bitmap.mask != nullptr) k.Description(*bitmap.mask);
    k.Final(key);
  }
  if (const int32_t found = FindImage(key); found >= 0) {
    image = images[found];
    // The open page may not have used this image yet, and its content can name it only once it is
    // a resource there.
    return openPage->AddResource(image) < 0 ? kOutOfMemory : found;
  }
  const double resolution = ImageResolution();
  // A new image with the document's settings and the description's
  // transparency.
  auto make = [&](const MetafileBitmap& b) {
    auto made = std::make_unique<CPDFImage>(*this, false);
    made->SetOutputOptions(compressionFilter, compressionLevel, defBitsPerPixel, jpegQuality,
                           flags.saveNewImageFormat, b.transparent, static_cast<PackedColor>(b.transparentColour));
    made->SetScaleFactors(b.scaleX, b.scaleY);
    return made;
  };
  CPDFImage* maskImage = nullptr;
  DibSource maskSource;
  // Masks are cropped to their own source rectangle as the image to its.
  PixelRect maskCrop;
  if (bitmap.mask != nullptr) {
    const MetafileBitmap& m = *bitmap.mask;
    uint8_t maskKey[16];
    BitmapKey k;
    // The mask's key takes the drawn size of the bitmap it belongs to, but not the caller's source
    // rectangle, so two crops of one bitmap can share a mask.
    k.Int(Rounded(bitmap.width));
    k.Int(Rounded(bitmap.height));
    k.Description(m);
    k.Final(maskKey);
    // Built even when the mask image is found below, since ToDibSource for the bitmap itself takes
    // it further down.
    maskSource = ToDibSource(m, nullptr);
    maskSource.width = bitmap.width;
    maskSource.height = bitmap.height;
    if (const int32_t found = FindImage(maskKey); found >= 0) {
      maskImage = images[found];
    } else {
      auto made = make(m);
      // Grey levels of opacity go out as a soft mask, which is grey.
      made->softMask = m.kind == 12;
      if (m.sourceRect != nullptr)
        maskCrop = PixelRect{m.sourceRect[0], m.sourceRect[1], m.sourceRect[2], m.sourceRect[3]};
      if (const EngineResult r = made->LoadDIB(maskSource, resolution, made->softMask ? kColorGray : kind,
                                               m.sourceRect != nullptr ? &maskCrop : nullptr);
          r < 0)
        return r;
      std::memcpy(made->key, maskKey, 16);
      // The tag is the index the mask is about to get, so the count has to be read before the
      // push.
      made->SetImageTag(static_cast<uint32_t>(images.GetCount()));
      maskImage = images.Push(made.release());
      if (maskImage == nullptr) return kOutOfMemory;
    }
  }
  auto made = make(bitmap);
  // The mask above gets no resource name: page content does not name it, and WriteImage reaches it
  // through maskImage.
  if (made->MakeName(names, "IM") < 0) return kOutOfMemory;
  made->maskImage = maskImage;
  PixelRect crop;
  if (sourceRect != nullptr) crop = PixelRect{sourceRect[0], sourceRect[1], sourceRect[2], sourceRect[3]};
  const DibSource source = ToDibSource(bitmap, maskImage != nullptr ? &maskSource : nullptr);
  if (const EngineResult r = made->LoadDIB(source, resolution, kind, sourceRect != nullptr ? &crop : nullptr); r < 0)
    return r;
  std::memcpy(made->key, key, 16);
  const int32_t handle = images.GetCount();
  made->SetImageTag(static_cast<uint32_t>(handle));
  image = images.Push(made.release());
  if (image == nullptr) return kOutOfMemory;
  return openPage->AddResource(image) < 0 ? kOutOfMemory : handle;
}

EngineResult CPDF::InsertImageObject(const MetafileBitmap& bitmap, const int32_t* sourceRect,
                                     const PDFMatrix* matrix, int32_t kind) {
  CPDFImage* image = nullptr;
  const EngineResult handle = MetafileImageObject(bitmap, sourceRect, kind, image);
  if (handle < 0) return handle;
  CStream& out = *contentWriter->out;
  out.Write("q\n", 2);
  // A stencil without palette or mask has no colours of its own and is painted in the current fill
  // colour, so that colour is set first. The q and Q around it keep colour and matrix from the
  // content that follows.
  if (image->IsStencil() && image->Pixels().PaletteCount() == 0 && image->maskImage == nullptr) {
    // Red lies in the low byte: 0x0080FF gives 255, 128 and 0, written as about 1, 0.502 and 0.
    // The mask drops the top byte.
    const uint32_t c = (image->IsMinIsWhite() ? bitmap.colour1 : bitmap.colour2) & 0xFFFFFF;
    out.Printf("%f %f %f rg\n", (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
  }
  // A given matrix replaces the bitmap's own position and size entirely.
  if (matrix != nullptr) {
    out.Printf("%f %f %f %f %f %f cm\n", matrix->a, matrix->b, matrix->c, matrix->d, matrix->e, matrix->f);
  } else {
    double x = bitmap.x, y = bitmap.y;
    const double w = bitmap.width, h = bitmap.height;
    // A negative width mirrors the image to the left of its origin, so the origin moves right by
    // that width: x 10 and w -50 give x 60, and the image still covers 10 to 60. Height works
    // alike; values from -1 up are not shifted.
    if (w < -1) x -= w;
    if (h < -1) y -= h;
    out.Printf("%f 0 0 %f %f %f cm\n", w, h, x, y);
  }
  out.Printf("%s Do\nQ\n", image->GetResourceName());
  return handle;
}

}  // namespace ZADADU
