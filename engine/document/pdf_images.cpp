// The image operations of the document: inserting image files, buffers,
// bitmaps and raw pixels once per document (keyed by the MD5 digest of
// their source description), placing them, and reading image files.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "document/pdf.h"
#include "foundation/error_codes.h"
#include "foundation/pdf_matrix.h"
#include "images/image_errors.h"
#include "images/packed_dib_header.h"
#include "images/pdf_image.h"
#include "output/content_writer.h"
#include "output/page.h"
#include "security/md5.h"

namespace ZADADU {

namespace {

// "%s: BitsPerPixel must be between 1 to 32!"
constexpr EngineResult kBadBitsPerPixel = MakeError(kErrArgument, 147);
// "%s: Unsupported image format!"
constexpr EngineResult kNotABitmap = MakeError(kErrFile, 159);
// "%s: The color space contains more or less colors than expexted!"
constexpr EngineResult kTooManyColors = MakeError(kErrArgument, 152);

// The source description of an image, digested.
class ImageKey {
 public:
  ImageKey() { md5_.Init(); }
  // Digests the value's bytes as they lie in memory, so its type counts too: 1 adds one byte as
  // uint8_t and four as int32_t. Doubles count bit by bit, so the slightest difference in size
  // makes another key.
  template <class T>
  ImageKey& Add(T value) {
    md5_.Update(&value, sizeof value);
    return *this;
  }
  // The digest is fed with 32-bit lengths, so long data goes in by pieces of 1 GiB: 2.5 GiB become
  // two full pieces and a rest of half a GiB. The cut does not change the digest.
  ImageKey& Bytes(const void* data, uint64_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (; n > 0x40000000; n -= 0x40000000, p += 0x40000000) md5_.Update(p, 0x40000000);
    if (n > 0) md5_.Update(p, static_cast<uint32_t>(n));
    return *this;
  }
  // What the pixels are loaded for: the fill colour space, the flags that
  // let an image keep its own colours and the masked colour. The same
  // source loaded for another space is another image.
  ImageKey& Target(const CPDF& d) {
    // The colour space counts by its address, so a key has meaning only while the document is in
    // memory and must not be stored or compared with another document's.
    return Add(d.gstate.fillColor.kind)
        .Add(reinterpret_cast<uintptr_t>(d.gstate.fillColor.colorSpace))
        .Add(d.gstate.gstateFlags & 0x18)
        .Add(d.transparentColor);
  }
  void Final(uint8_t out[16]) { md5_.Final(out); }

 private:
  MD5Context md5_;
};

// Puts the number together byte by byte, so p needs no alignment and the machine's byte order does
// not matter: 36 10 00 00 (hex) gives 0x1036, which is 4150.
uint32_t Le32(const uint8_t* p) noexcept {
  return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The bytes of a packed DIB's info header, colour table (or bit masks) and
// rows, all within size; 0 when they do not fit.
uint64_t PackedDibSize(const uint8_t* dib, uint64_t size, uint32_t* tableEnd) {
  PackedDibHeader h;
  if (!ReadPackedDibHeader(dib, size, kDibRgbColors, h)) return 0;
  // A JPEG or PNG file in place of the rows tells its own depth.
  const bool embedded = h.compression == 4 || h.compression == 5;
  // A negative height is let through, as it is the DIB way of saying that the rows run from the
  // top; only zero is refused. The width has no such second meaning and must be positive.
  if (h.width <= 0 || h.height == 0 || (h.bits == 0 && !embedded) || h.bits > 32) return 0;
  // Uncompressed rows are computed from the dimensions, whatever the header says of their size.
  // For the other compressions the dimensions tell nothing about the length, so the header's
  // imageSize is taken.
  const uint64_t rows = h.compression == 0 || h.compression == 3 ? h.Stride() * h.Rows() : h.imageSize;
  const uint64_t total = h.RowsOffset() + rows;
  // The sum is made in 64 bits before it is compared with size. A compressed bitmap that gives its
  // imageSize as 0 ends here too. tableEnd is set only after this test, so callers may use it only
  // when the result is not 0.
  if (rows == 0 || total > size) return 0;
  *tableEnd = static_cast<uint32_t>(h.RowsOffset());
  return total;
}

}  // namespace

// Scales the document's resolution by the mean length of the two matrix axes. A matrix of 2 0 0 4
// has the lengths 2 and 4, mean 3, so a resolution of 150 becomes 450. Taking lengths makes the
// result independent of rotation. A degenerate matrix counts as scale 1.
double CPDF::ImageResolution() const noexcept {
  const double* m = gstate.matrix;
  const double scale = (std::hypot(m[0], m[1]) + std::hypot(m[2], m[3])) / 2;
  return resolution * (scale > 0 && std::isfinite(scale) ? scale : 1.0);
}

// The index found is also the image's handle. The scan is linear and returns the first match, or
// -1.
int32_t CPDF::FindImage(const uint8_t key[16]) const noexcept {
  for (int32_t i = 0; i < images.GetCount(); ++i)
    if (std::memcmp(images[i]->key, key, 16) == 0) return i;
  return -1;
}

// Registers the image with the open object and writes its placement; W and
// H are the output size (negative: mirrored).
EngineResult CPDF::PlaceImageObject(CPDFImage* image, double x, double y, double w, double h) {
  // The content written below refers to the image by its resource name, so a failure here must
  // stop before anything is written.
  if (openPage->AddResource(image) < 0) return kOutOfMemory;
  // A mirrored image extends back from its origin; moving the origin by the size keeps it on the
  // area that starts at x and y.
  if (w < -1) x -= w;
  if (h < -1) y -= h;
  // An image fills the unit square with its top edge at 1. For x 10, y 20, w 100 and h 50 the
  // first form maps that edge to -50 + 70 = 20 and the bottom edge to 70; the second puts the top
  // at 70 and the bottom at 20.
  const PDFMatrix m = gstate.pageCoords == 1 ? PDFMatrix(w, 0, 0, -h, x, y + h) : PDFMatrix(w, 0, 0, h, x, y);
  contentWriter->PlaceXObject(m, image->GetResourceName(), image->IsStencil(), true);
  return 0;
}

// The image of key placed again; kNoCachedImage when there is none.
EngineResult CPDF::PlaceCachedImage(const uint8_t key[16], double x, double y) {
  // The position is not part of a key, so one image serves many places. The insert methods digest
  // the requested size, so the output size stored with the image fits the new request. They take
  // kNoCachedImage as the sign to load the source, and other negative results as failures.
  const int32_t found = FindImage(key);
  if (found < 0) return kNoCachedImage;
  CPDFImage* image = images[found];
  const EngineResult r = PlaceImageObject(image, x, y, image->GetOutputWidth(), image->GetOutputHeight());
  return r < 0 ? r : found;
}

// A new image from a file or buffer stream, added under key and placed.
EngineResult CPDF::AddImageFromStream(CStream& stream, const uint8_t key[16], int32_t index, double x, double y,
                                      double w, double h) {
  auto image = std::make_unique<CPDFImage>(*this, true);
  if (image->MakeName(names, "IM") < 0) return kOutOfMemory;
  const EngineResult r = image->ReadFromStream(openPage, stream, index, w, h, ImageResolution(),
                                               gstate.fillColor.kind, gstate.fillColor.colorSpace);
  // Nothing has been added to the document's images yet; the image is destroyed on return.
  if (r < 0) return r;
  return AddImage(std::move(image), key, x, y);
}

// Takes over the image and returns its index as the handle. The key is set before the push so that
// later calls find the image. If placing fails, the image stays in the list under its key.
EngineResult CPDF::AddImage(std::unique_ptr<CPDFImage> image, const uint8_t key[16], double x, double y) {
  std::memcpy(image->key, key, 16);
  // Read before the push: the count now is the index the image will have.
  const int32_t handle = images.GetCount();
  image->SetImageTag(static_cast<uint32_t>(handle));
  CPDFImage* added = images.Push(image.release());
  if (added == nullptr) return kOutOfMemory;
  if (const EngineResult r = PlaceImageObject(added, x, y, added->GetOutputWidth(), added->GetOutputHeight()); r < 0)
    return r;
  return handle;
}

EngineResult CPDF::InsertImageEx(double x, double y, double w, double h, const char* fileName, int32_t index) {
  static const char* const kOp = "InsertImageEx";
  if (openPage == nullptr || contentWriter == nullptr) return ReportError(kNoOpenPage, kOp);
  if (fileName == nullptr || *fileName == 0) return ReportError(kCannotOpenFile, kOp);
  // Two zero sizes mean the same as two of -1. Settling this before the key is made lets both ways
  // of asking find the same image.
  if (w == 0 && h == 0) w = h = -1;
  uint8_t key[16];
  // The key holds the file's name as given, not its contents. The same name with the same settings
  // therefore gives the first image again without opening the file, even if the file has changed
  // since.
  ImageKey()
      .Add(h)
      .Add(w)
      .Add(static_cast<int32_t>(flags.useTransparency))
      .Add(index)
      .Bytes(fileName, std::strlen(fileName))
      .Target(*this)
      .Final(key);
  EngineResult r = PlaceCachedImage(key, x, y);
  if (r != kNoCachedImage) return r < 0 ? ReportError(r, kOp) : r;
  CStream file;
  if (!file.OpenA(fileName, "rb", 64)) return ReportError(kCannotOpenFile, kOp);
  r = AddImageFromStream(file, key, index, x, y, w, h);
  return r < 0 ? ReportError(r, kOp) : r;
}

EngineResult CPDF::InsertImageFromBuffer(double x, double y, double w, double h, const void* buffer, uint32_t size,
                                         int32_t index) {
  static const char* const kOp = "InsertImageFromBuffer";
  if (buffer == nullptr) return ReportError(kNullPointer, kOp);
  if (openPage == nullptr || contentWriter == nullptr) return ReportError(kNoOpenPage, kOp);
  if (w == 0 && h == 0) w = h = -1;
  uint8_t key[16];
  // Here the contents are the source, so the whole buffer is digested on every call, also when the
  // image turns out to be present already. Equal bytes at another address find the same image.
  ImageKey()
      .Add(h)
      .Add(w)
      .Add(static_cast<int32_t>(flags.useTransparency))
      .Add(transparentColor)
      .Add(index)
      .Add(size)
      .Bytes(buffer, size)
      .Target(*this)
      .Final(key);
  EngineResult r = PlaceCachedImage(key, x, y);
  if (r != kNoCachedImage) return r < 0 ? ReportError(r, kOp) : r;
  CStream copy(128);
  if (size > 0 && copy.Write(buffer, size) < 0) return ReportError(kOutOfMemory, kOp);
  // Writing leaves the stream at its end; reading must begin at the first byte.
  copy.Seek(0);
  r = AddImageFromStream(copy, key, index, x, y, w, h);
  return r < 0 ? ReportError(r, kOp) : r;
}

// A BMP file carries no length of its own: its header's file size must
// hold the header and colour table it describes, and is capped, before
// anything is read from the caller's buffer.
EngineResult CPDF::InsertBMPFromBuffer(double x, double y, double w, double h, const void* buffer) {
  static const char* const kOp = "InsertBMPFromBuffer";
  if (buffer == nullptr) return ReportError(kNullPointer, kOp);
  if (openPage == nullptr || contentWriter == nullptr) return ReportError(kNoOpenPage, kOp);
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  if (bytes[0] != 'B' || bytes[1] != 'M') return ReportError(kNotABitmap, kOp);
  // The file size stands at offset 2 of the BMP file header. The caller's buffer must really hold
  // that many bytes, as nothing else tells its length.
  const uint32_t fileSize = Le32(bytes + 2);
  // 14 bytes of file header and 12 of the smallest info header are the least a BMP can have. This
  // also keeps fileSize - 14 below from wrapping around.
  if (fileSize < 14 + 12 || fileSize > kMaxPixelBlockBytes) return ReportError(kNotABitmap, kOp);
  uint32_t tableEnd = 0;
  if (PackedDibSize(bytes + 14, fileSize - 14, &tableEnd) == 0) return ReportError(kNotABitmap, kOp);
  return InsertImageFromBuffer(x, y, w, h, buffer, fileSize, 1);
}

// The packed DIB of a bitmap record becomes a BMP file in memory; every
// part must lie within the record.
EngineResult CPDF::BitmapToFile(const ::TBitmap* bitmap, CStream& file) {
  // Failures are returned unreported, so that each caller can report them under its own operation
  // name.
  if (bitmap == nullptr || bitmap->Bits == nullptr) return kInvalidHandle;
  uint32_t tableEnd = 0;
  const uint64_t dibSize = PackedDibSize(bitmap->Bits, bitmap->Size, &tableEnd);
  if (dibSize == 0 || dibSize + 14 > kMaxPixelBlockBytes) return kInvalidHandle;
  uint8_t header[14] = {'B', 'M'};
  // A BMP file header holds the file's size at offset 2 and the start of the rows at offset 10,
  // low byte first. With a 40-byte info header and no colour table, tableEnd is 40 and the rows
  // start at 54. The bytes between the two fields stay zero from the initialiser.
  const uint32_t total = static_cast<uint32_t>(dibSize + 14), offset = tableEnd + 14;
  for (int i = 0; i < 4; ++i) {
    header[2 + i] = static_cast<uint8_t>(total >> (8 * i));
    header[10 + i] = static_cast<uint8_t>(offset >> (8 * i));
  }
  if (file.Write(header, 14) < 0 || file.Write(bitmap->Bits, static_cast<uint32_t>(dibSize)) < 0) return kOutOfMemory;
  return 0;
}

EngineResult CPDF::InsertBMPFromHandle(double x, double y, double w, double h, const ::TBitmap* bitmap) {
  static const char* const kOp = "InsertBMPFromHandle";
  if (openPage == nullptr || contentWriter == nullptr) return ReportError(kNoOpenPage, kOp);
  CStream file(128);
  if (const EngineResult r = BitmapToFile(bitmap, file); r < 0) return ReportError(r, kOp);
  // Goes on as a buffer, so bitmaps with equal bytes become one image even under different
  // handles. The image index is part of the key, and it is 0 here but 1 in InsertBMPFromBuffer.
  return InsertImageFromBuffer(x, y, w, h, file.GetPointerAt(0), file.GetBufferSize(), 0);
}

// ---- Templates showing one image ----------------------------------------------

EngineResult CPDF::BeginImageTemplate(double width, double height, double border, uint32_t pixelWidth,
                                      uint32_t pixelHeight, double box[4]) {
  // The image keeps its aspect ratio: the axis it fills starts at the
  // border, the other is centred inside it.
  const double roomW = width - 2 * border, roomH = height - 2 * border;
  // Compares the two aspect ratios by cross products. For a template of 200 by 100 with border 10
  // the room is 180 by 80. An image of 400 by 400 gives 72000 > 32000, so the height is filled and
  // w becomes 80. If a pixel dimension is zero, the whole room is used.
  double w = roomW, h = roomH;
  if (pixelWidth > 0 && pixelHeight > 0) {
    if (roomW * pixelHeight > roomH * pixelWidth)
      w = roomH * pixelWidth / pixelHeight;
    else
      h = roomW * pixelHeight / pixelWidth;
  }
  // Half of the space left over goes before the image: in that example x is 10 + (180 - 80) / 2 =
  // 60 and y is 10. The box is the position and size handed to the insert method.
  box[0] = border + (roomW - w) / 2, box[1] = border + (roomH - h) / 2, box[2] = w, box[3] = h;
  return BeginTemplate(width, height);
}

EngineResult CPDF::ImageTemplateFromFile(double width, double height, double border, const char* fileName) {
  uint32_t pw = 0, ph = 0;
  int32_t bits = 0, under16 = 0;
  // The format is read before the template begins, so a file that cannot be read leaves no
  // template open.
  EngineResult r = ReadImageFormat(fileName, nullptr, 0, 1, {&pw, &ph, &bits, &under16});
  if (r < 0) return r;
  double box[4];
  const EngineResult handle = BeginImageTemplate(width, height, border, pw, ph, box);
  if (handle < 0) return handle;
  // On success the template is left open and the caller has to end it. On failure it is ended
  // here, and the insertion's error is returned, not the result of EndTemplate.
  if ((r = InsertImageEx(box[0], box[1], box[2], box[3], fileName, 1)) < 0) {
    EndTemplate();
    return r;
  }
  return handle;
}

EngineResult CPDF::ImageTemplateFromHandle(double width, double height, double border, const ::TBitmap* bitmap) {
  uint32_t pw = 0, ph = 0;
  int32_t bits = 0, under16 = 0;
  // The bitmap is checked here and again when it is inserted; as with a file, a bad one fails
  // before a template is begun.
  EngineResult r = ReadImageFormatEx(bitmap, {&pw, &ph, &bits, &under16});
  if (r < 0) return r;
  double box[4];
  const EngineResult handle = BeginImageTemplate(width, height, border, pw, ph, box);
  if (handle < 0) return handle;
  if ((r = InsertBMPFromHandle(box[0], box[1], box[2], box[3], bitmap)) < 0) {
    EndTemplate();
    return r;
  }
  return handle;
}

EngineResult CPDF::InsertRawImage(const void* pixels, int32_t bitsPerPixel, int32_t colors, int32_t width,
                                  int32_t height, double x, double y, double w, double h, RasterMemory* given) {
  static const char* const kOp = "InsertRawImage";
  if (pixels == nullptr) return ReportError(kNullPointer, kOp);
  if (openPage == nullptr || contentWriter == nullptr) return ReportError(kNoOpenPage, kOp);
  if (!gstate.fillColor.IsDevice()) return ReportError(kBadAlternateSpace, kOp);
  if (bitsPerPixel <= 0 || bitsPerPixel > 32) return ReportError(kBadBitsPerPixel, kOp);
  if (width == 0 || height == 0) return ReportError(kInvalidValue, kOp);
  if (w == 0 && h == 0) w = h = -1;
  if (colors < 0 || colors > 256) return ReportError(kTooManyColors, kOp);
  // The size is known before a byte of the caller's buffer is read.
  const uint64_t pw = static_cast<uint64_t>(std::abs(static_cast<int64_t>(width)));
  // Widened before std::abs because -2147483648 has no positive counterpart in 32 bits.
  const uint64_t ph = static_cast<uint64_t>(std::abs(static_cast<int64_t>(height)));
  // Rows are padded to four bytes: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8 words or
  // 32 bytes, and 5 rows take 160.
  const uint64_t rows = (static_cast<uint64_t>(bitsPerPixel) * pw + 31) / 32 * 4 * ph;
  // Colours are expected directly behind the rows, four bytes each, and just for depths of 2 to 15
  // bits; 16 colours add 64 bytes. At other depths the colour count adds nothing to the size.
  const uint64_t palette = bitsPerPixel >= 2 && bitsPerPixel <= 15 ? static_cast<uint64_t>(colors) * 4 : 0;
  if (pw * ph > kMaxImagePixels || rows + palette > kMaxPixelBlockBytes) return ReportError(kInvalidValue, kOp);
  const uint64_t size = rows + palette;
  uint8_t key[16];
  // The checks above keep depth and colour count within the narrow types used here. Width and
  // height go in with their signs, so a negative height makes a different image from the positive
  // one.
  ImageKey()
      .Add(static_cast<uint8_t>(bitsPerPixel))
      .Add(static_cast<uint16_t>(colors))
      .Add(width)
      .Add(height)
      .Add(h)
      .Add(w)
      .Add(static_cast<int32_t>(flags.useTransparency))
      .Bytes(pixels, size)
      .Target(*this)
      .Final(key);
  // Returning here leaves given untouched: its memory is still the caller's when the image was
  // already present.
  EngineResult r = PlaceCachedImage(key, x, y);
  if (r != kNoCachedImage) return r < 0 ? ReportError(r, kOp) : r;
  auto image = std::make_unique<CPDFImage>(*this, true);
  // Pixels of 16 bits and more are only read (converted into new rows), so
  // the caller's own serve; shallower ones may be changed in place.
  // Memory given too short for the rows stays the caller's.
  const bool take = given != nullptr && given->block.get() == pixels && given->size >= size &&
                    given->size <= UINT32_MAX;
  // The pixels are taken over, copied or merely borrowed. Borrowing is left to depths of 16 bits
  // and more, where the caller's buffer need only last for this call.
  const bool copy = bitsPerPixel < 16 && !take;
  if (image->MakeName(names, "IM") < 0 || (copy && !image->KeepPixels(pixels, size))) return ReportError(kOutOfMemory, kOp);
  uint8_t* block = copy ? image->KeptPixels() : static_cast<uint8_t*>(const_cast<void*>(pixels));
  // release() gives up the block without freeing it, so block stays valid for the loading below.
  // The size of 0 shows the caller that the memory is gone. The limit of UINT32_MAX in take is
  // what lets the size be narrowed here.
  if (take) {
    image->GivePixels(static_cast<uint32_t>(given->size));
    given->block.release();
    given->size = 0;
  }
  r = image->LoadPixels(block, bitsPerPixel, palette > 0 ? colors : 0, width, height, w, h, ImageResolution(),
                        gstate.fillColor.kind);
  // Encoded, the image holds no pixels: a page of them is not kept until
  // the file is written.
  if (r >= 0 && image->Pixels().Pixels() == nullptr) image->DropKeptPixels();
  // Only a loaded image enters the list; after a failure it is destroyed on return.
  if (r >= 0) r = AddImage(std::move(image), key, x, y);
  return r < 0 ? ReportError(r, kOp) : r;
}

EngineResult CPDF::PlaceImage(int32_t handle, double x, double y, double w, double h) {
  static const char* const kOp = "PlaceImage";
  if (openPage == nullptr || contentWriter == nullptr) return ReportError(kNoOpenPage, kOp);
  if (handle < 0 || handle >= images.GetCount()) return ReportError(kInvalidHandle, kOp);
  CPDFImage* image = images[handle];
  if (w == 0 && h == 0) w = h = -1;
  const double pw = image->GetWidth(), ph = image->GetHeight();
  // -1 stands for the pixel dimension and is resolved first, so that a size of 0 by -1 already has
  // a height from which the width can be derived.
  if (w == -1) w = pw;
  if (h == -1) h = ph;
  // A single zero is derived from the other size in the image's proportions: 400 by 200 pixels at
  // w 100 and h 0 give h = 200 * 100 / 400 = 50.
  if (w == 0 && h > 0)
    w = ph > 0 ? pw * h / ph : 0;
  else if (h == 0 && w > 0)
    h = pw > 0 ? ph * w / pw : 0;
  const EngineResult r = PlaceImageObject(image, x, y, w, h);
  // Returns 0 rather than the handle, which the caller already has.
  return r < 0 ? ReportError(r, kOp) : 0;
}

EngineResult CPDF::GetImageCount(const char* fileName) {
  CImage image;
  const EngineResult r = image.CountFilePages(fileName);
  return r < 0 ? ReportError(r, "GetImageCount") : r;
}

EngineResult CPDF::GetImageCountEx(const void* buffer, uint32_t size) {
  if (buffer == nullptr) return ReportError(kNullPointer, "GetImageCountEx");
  CImage image;
  const EngineResult r = image.CountBufferPages(static_cast<const uint8_t*>(buffer), size);
  return r < 0 ? ReportError(r, "GetImageCountEx") : r;
}

EngineResult CPDF::GetImageSize(int32_t handle, bool height, const char* operation) {
  if (handle < 0 || handle >= images.GetCount()) return ReportError(kInvalidHandle, operation);
  // Shares the return value with the error codes, which are negative.
  return static_cast<int32_t>(height ? images[handle]->GetHeight() : images[handle]->GetWidth());
}

EngineResult CPDF::ReadImageFormat(const char* fileName, const void* buffer, uint32_t size, int32_t index,
                                   ImageFormatOut out) {
  static const char* const kOp = "ReadImageFormat";
  if (out.width == nullptr || out.height == nullptr || out.bitsPerPixel == nullptr || out.under16 == nullptr ||
      (fileName == nullptr && buffer == nullptr))
    return ReportError(kNullPointer, kOp);
  CImage image;
  ImageInfo info;
  // The file name wins when both sources are given; size matters only for the buffer.
  const EngineResult r = fileName != nullptr
                             ? image.ReadFileInfo(fileName, index, info)
                             : image.ReadBufferInfo(static_cast<const uint8_t*>(buffer), size, index, info);
  // The results are written after this point, so a failure leaves the caller's variables as they
  // were.
  if (r < 0) return ReportError(r, kOp);
  *out.width = info.width;
  *out.height = info.height;
  *out.bitsPerPixel = static_cast<int32_t>(info.bitsPerPixel);
  *out.under16 = info.under16 ? 1 : 0;
  return 0;
}

EngineResult CPDF::ReadImageFormatEx(const ::TBitmap* bitmap, ImageFormatOut out) {
  static const char* const kOp = "ReadImageFormatEx";
  if (out.width == nullptr || out.height == nullptr || out.bitsPerPixel == nullptr || out.under16 == nullptr)
    return ReportError(kNullPointer, kOp);
  CStream file(128);
  // The file built here is thrown away; the call serves to check the bitmap. It has parsed the
  // same header successfully, which is why the result of the next read is not tested.
  if (const EngineResult r = BitmapToFile(bitmap, file); r < 0) return ReportError(r, kOp);
  PackedDibHeader h;
  ReadPackedDibHeader(bitmap->Bits, bitmap->Size, kDibRgbColors, h);
  *out.width = static_cast<uint32_t>(h.width);
  *out.height = static_cast<uint32_t>(h.Rows());
  *out.bitsPerPixel = static_cast<int32_t>(h.bits);
  *out.under16 = h.bits < 16 ? 1 : 0;
  return 0;
}

EngineResult CPDF::ReadImageResolution(const char* fileName, const void* buffer, uint32_t size, int32_t index,
                                       int32_t* x, int32_t* y) {
  // One method serves two operations; the source decides under which name a failure is reported.
  const char* const op = fileName != nullptr ? "ReadImageResolution" : "ReadImageResolutionEx";
  if (x == nullptr || y == nullptr || (fileName == nullptr && buffer == nullptr)) return ReportError(kNullPointer, op);
  CImage image;
  const EngineResult r = fileName != nullptr
                             ? image.ReadFileResolution(fileName, index, *x, *y)
                             : image.ReadBufferResolution(static_cast<const uint8_t*>(buffer), size, index, *x, *y);
  return r < 0 ? ReportError(r, op) : 0;
}

EngineResult CPDF::WritePageImages() {
  CPage* page = openPage;
  // The thumbnail has its own pointer in the page and is written through it, before the early
  // return for pages that use no images.
  if (page->thumbnail != nullptr)
    if (const EngineResult r = WriteImage(static_cast<CPDFImage*>(page->thumbnail)); r < 0) return r;
  if (!page->UsesImages()) return 0;
  const EngineResult r =
      page->VisitResourcesOfKind<CPDFImage>(kResImage, [&](CPDFImage* image) { return WriteImage(image); });
  return r < 0 ? r : outputStream->GetError();
}

EngineResult CPDF::WriteImage(CPDFImage* image) {
  // An image shared by several pages, or a mask shared by several images, is written at its first
  // use; later calls end here with success.
  if (image == nullptr || image->header.TestAndSetWritten()) return 0;
  BeginObject(image->header.number);
  // The structure parent may no longer be held by the structure tree. It must be cleared before
  // the dictionary is written, or the file would carry a reference to an entry that does not
  // exist.
  if (!structTree || !structTree->HoldsObjectKey(image->structParent, &image->header)) image->structParent = -1;
  EngineResult r = image->WriteDictionary(*outputStream, security);
  if (r >= 0) r = image->WriteData(*this);
  // The mask is an object of its own and objects cannot nest, so it follows once the image's data
  // is out.
  if (r >= 0 && image->maskImage != nullptr) r = WriteImage(image->maskImage);
  if (r >= 0 && image->imported) r = WriteImportedImageParts(image);
  return r < 0 ? r : 0;
}

}  // namespace ZADADU
