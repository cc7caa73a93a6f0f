// Loading images for the document's colour spaces and writing them as
// image XObjects.
#include "images/pdf_image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "document/pdf.h"
#include "foundation/string_writer.h"
#include "images/bmp_reader.h"
#include "images/image_errors.h"
#include "images/imported_image.h"
#include "images/jpeg_copy.h"
#include "images/jpeg_reader.h"
#include "images/png_reader.h"
#include "images/tiff_reader.h"
#include "output/color_space.h"
#include "output/optional_content.h"
#include "output/page.h"

namespace ZADADU {

CPDFImage::CPDFImage(CPDF& document, bool takeSettings) : CResource(kResImage), document_(document) {
  // Encoded bytes go to the document's swap file as page contents do; the
  // file outlives every image (FreePDF deletes it last).
  SetSwapFile(document.swap.get());
  // NewDetachedImage passes false: an imported image is written from its own description, so the
  // document's current output settings are not wanted there.
  if (takeSettings) {
    SetOutputOptions(document.compressionFilter, document.compressionLevel, document.defBitsPerPixel,
                     document.jpegQuality, document.flags.saveNewImageFormat, document.flags.useTransparency,
                     static_cast<PackedColor>(document.transparentColor));
  }
}

// Defined here, where imported_image.h is included, so that the ImportedImage held by `imported`
// is a complete type when it is deleted.
CPDFImage::~CPDFImage() = default;

CResource& ImageResource(CPDFImage* image) noexcept { return *image; }

EngineImageTraits DescribeEngineImage(CPDFImage* image) noexcept {
  return EngineImageTraits{image->GetColorSpace(), image->GetBitsPerPixel(), image->IsStencil(), image->colorSpaceObject};
}

// The encoded bytes are either in the swap file or in encoded_, and this hides which. An empty
// buffer counts as success without a write; a short write is reported as out of memory.
EngineResult CPDFImage::CopyEncodedData(CStream& target) {
  if (swap_.out) return ReadBackData(swap_, target);
  return encoded_.GetBufferSize() == 0 || target.Write(encoded_.GetPointerAt(0), encoded_.GetBufferSize()) ==
                                              static_cast<int32_t>(encoded_.GetBufferSize())
             ? 0
             : kOutOfMemory;
}

// Fills `out` with one low/high pair per component, in the order a /Mask array lists them, and
// returns how many bytes it set. 0 means no colour key: transparency off, a colour space object, a
// palette, or fewer than 2 bits. The values must stay the same as those WriteColorSpaceEntries
// prints.
int32_t CPDFImage::ColorKeyPairs(uint8_t out[8]) {
  if (!GetUseTransparency() || colorSpaceObject != nullptr || Pixels().PaletteCount() > 0) return 0;
  const uint8_t bits = GetBitsPerPixel();
  if (bits < 2) return 0;
  const PackedColor key = GetTransparentColor(), limit = GetMaskLimit();
  auto byte = [](PackedColor c, int shift) { return static_cast<uint8_t>((c >> shift) & 0xFF); };
  if (bits < 16 || colorSpace_ == kCsDeviceGray) {
    out[0] = byte(limit, 0), out[1] = byte(key, 0);
    return 2;
  }
  if (colorSpace_ == kCsDeviceRGB) {
    // Red sits in the low byte. A key of 0x0000FF with a limit of 0x0000F0 gives 240 255 0 0 0 0:
    // reds from 240 to 255 with no green or blue.
    for (int i = 0; i < 3; ++i) out[2 * i] = byte(limit, 8 * i), out[2 * i + 1] = byte(key, 8 * i);
    return 6;
  }
  if (colorSpace_ == kCsDeviceCMYK) {
    // Cyan sits in the high byte, and the ends swap roles: here the key is the low end and the
    // limit the high one.
    for (int i = 0; i < 4; ++i) out[2 * i] = byte(key, 24 - 8 * i), out[2 * i + 1] = byte(limit, 24 - 8 * i);
    return 8;
  }
  return 0;
}

// Describes an already encoded image and appends its bytes to `data`, which must be empty on entry
// because the fax header is cut from offset 0. Nothing is converted or encoded here. On an error
// `out` may be partly filled and should not be used.
EngineResult DescribeEngineImageData(CPDFImage* image, EngineImageData& out, CStream& data) {
  out = EngineImageData{};
  switch (image->Filter()) {
    case kFilterDCT: out.filter = 4; break;
    case kFilterCCITT3:
    case kFilterCCITT4:
      out.filter = 3;
      // -1 is pure two-dimensional Group 4 coding and 0 one-dimensional Group 3, the same /K
      // values WriteDictionary writes.
      out.ccittK = image->Filter() == kFilterCCITT4 ? -1 : 0;
      break;
    case kFilterJPX: out.filter = 7; break;
    default: out.predictedColors = image->Pixels().PredictedColors(); break;
  }
  out.width = image->GetWidth();
  out.height = image->GetHeight();
  out.bitsPerPixel = image->GetBitsPerPixel();
  out.kind = image->GetColorSpace();
  out.space = image->colorSpaceObject;
  out.stencil = image->IsStencil();
  out.minIsWhite = image->IsMinIsWhite();
  if (image->Pixels().PaletteCount() > 0) {
    // Palette entries beside a colour space only make sense as an Indexed
    // space's; an Indexed space's own lookup then serves.
    if (out.space != nullptr && out.space->type != kCsIndexed) return kImgUnknownError;
    if (out.space == nullptr) {
      out.palette = image->Pixels().Palette();
      out.paletteCount = image->Pixels().PaletteCount() > 256 ? 256 : image->Pixels().PaletteCount();
    }
  }
  out.colorKeyCount = image->ColorKeyPairs(out.colorKey);
  if (const EngineResult r = image->CopyEncodedData(data); r < 0) return r;
  if (out.filter == 3) {
    // The fax writer leaves an 8-byte TIFF header in front.
    if (data.GetBufferSize() <= 8) return kCompressError;
    // The ranges overlap, hence memmove; SetSize then drops the 8 stale bytes at the end, so 100
    // bytes become 92.
    std::memmove(data.GetPointerAt(0), data.GetPointerAt(8), data.GetBufferSize() - 8);
    data.SetSize(data.GetBufferSize() - 8);
  }
  return 0;
}

// The caller owns the result and gives it back through DeleteDetachedImage. If the second
// allocation fails, the unique_ptr frees the image and null is returned.
CPDFImage* NewDetachedImage(CPDF& document) {
  std::unique_ptr<CPDFImage> image(new (std::nothrow) CPDFImage(document, false));
  if (!image) return nullptr;
  image->imported.reset(new (std::nothrow) ImportedImage);
  return image->imported ? image.release() : nullptr;
}

void DeleteDetachedImage(CPDFImage* image) noexcept { delete image; }
// The image must have an imported part, as those from NewDetachedImage do; where that is not
// certain, ImportedPartIfAny returns null instead.
ImportedImage& ImportedPart(CPDFImage* image) noexcept { return *image->imported; }
ImportedImage* ImportedPartIfAny(CPDFImage* image) noexcept { return image->imported.get(); }
// Returned by reference so that the caller can set the mask as well as read it.
CPDFImage*& ImageMask(CPDFImage* image) noexcept { return image->maskImage; }
void SetImageStructParent(CPDFImage* image, int32_t value) noexcept { image->structParent = value; }

namespace {

// White point of the Lab data of TIFF files.
constexpr float kLabWhite[3] = {0.9642f, 1.0f, 0.82491f};

// Lab samples (L, then a and b spread over the reader's range) become RGB
// in place, three bytes per pixel.
void LabToRGB(CPixelBuffer& pixels, const int16_t range[4]) {
  CLabColorSpace lab;
  std::memcpy(lab.whitePoint, kLabWhite, sizeof lab.whitePoint);
  for (int i = 0; i < 4; ++i) lab.range[i] = range[i];
  lab.cieFlags |= CCIEColorSpace::kRangeSet;
  // Comes after the white point and range are filled in and before the first ToRGB, which relies
  // on the prepared values.
  lab.PrepareConversion();
  const float aStep = static_cast<float>(range[1] - range[0]) / 255.0f;
  const float bStep = static_cast<float>(range[3] - range[2]) / 255.0f;
  const RowView view = pixels.View();
  for (uint32_t y = 0; y < view.height; ++y) {
    uint8_t* p = view.Row(y);
    for (uint32_t x = 0; x < view.width; ++x, p += 3) {
      // Byte 255 of L is 100. With a range of -128 to 127 the step is 1, so byte 128 of a or b is
      // 0. The three inputs are copied out before ToRGB overwrites the same pixel.
      const float in[3] = {p[0] * (100.0f / 255.0f), range[0] + p[1] * aStep, range[2] + p[2] * bStep};
      lab.ToRGB(in, p);
    }
  }
}

}  // namespace

// Reads the image with the matching reader, settles which colour space it ends up with, then
// encodes it through PrepareForOutput (device kinds) or PrepareForSpace (document spaces). `kind`
// and colorSpaceObject may both change on the way, when the file's own colour information is kept,
// so later steps must use them and not `space`.
EngineResult CPDFImage::ReadFromStream(CPage* page, CStream& stream, int32_t index, double width, double height,
                                       double resolution, int32_t kind, CColorSpace* space) {
  // Kinds up to kCsDeviceGray are the device spaces; a `space` passed along with one of them is
  // ignored.
  colorSpaceObject = kind > kCsDeviceGray ? space : nullptr;
  resolution_ = resolution;
  // Pixels for a document space are first read as RGB; PrepareForSpace picks the final layout once
  // the depth is known.
  int32_t layout = kind <= kCsDeviceGray ? kind : kCsDeviceRGB;
  const int32_t iccComponents = kind == kCsICCBased && space != nullptr ? space->GetComponentCount() : 0;
  colorSpace_ = layout;
  // The image may begin in the middle of the stream, so the seeks below count from here and not
  // from 0.
  const int64_t start = stream.Tell();
  EngineResult r = CreateReader(stream);
  if (r < 0) return r;
  EngineResult jpeg = 0;
  if (r == 1) {
    JPEGLoadRequest request;
    request.targetKind = kind;
    request.iccComponents = static_cast<uint32_t>(iccComponents);
    request.negativeQuality = negativeQuality_;
    jpeg = CopyOrDecodeJPEG(*this, stream, index, width, height, request);
    // A result of 1 marks the data as DCT. A negative one is not returned at once, so that the
    // reader is released first.
    if (jpeg == 1) filter_ = kFilterDCT;
  } else {
    if (reader_->GetFormat() == kFormatBMP) {
      // A BMP file holds a single image, so the caller's index is dropped.
      index = 0;
      // A BMP file may carry a whole JPEG or PNG file after its header.
      r = CBMPReader::ProbeFileEmbeddedImage(stream);
      stream.Seek(static_cast<uint32_t>(start));
      if (r > 0) {
        // Bit 30 tells JPEG from PNG and the low 30 bits are the offset of the embedded file:
        // 0x40000036 is a JPEG 54 bytes after the start, 0x36 a PNG at the same place.
        const uint32_t offset = static_cast<uint32_t>(r) & 0x3FFFFFFF;
        if (r & 0x40000000)
          reader_.reset(new (std::nothrow) CJPEGReader);
        else
          reader_.reset(new (std::nothrow) CPNGReader);
        if (!reader_) return kOutOfMemory;
        stream.Seek(static_cast<uint32_t>(start + offset));
      }
    }
    r = ReadPage(stream, index, width, height, resolution, nullptr, false);
    if (r < 0) {
      reader_.reset();
      return r;
    }
  }
  const int32_t gsFlags = document_.gstate.gstateFlags;
  const bool tiff = reader_ && reader_->GetFormat() == kFormatTIFF;
  // Lab samples for a target that is not Lab have three ways out: the document gets a matching Lab
  // space, an ICC space is accepted if its alternate is Lab, or 24-bit pixels are converted to RGB
  // in place.
  if (jpeg >= 0 && tiff && static_cast<CTIFFReader*>(reader_.get())->ColorModel() == kCsLab && kind != kCsLab) {
    const int16_t* range = static_cast<CTIFFReader*>(reader_.get())->LabRange();
    if (gsFlags & 0x08) {
      // A file with a profile is left to the profile below.
      if ((gsFlags & 0x10) || !reader_->HasData()) {
        const float labRange[4] = {float(range[0]), float(range[1]), float(range[2]), float(range[3])};
        // A null result needs no check here, since PrepareForSpace refuses a missing space.
        colorSpaceObject = document_.FindOrCreateLabColorSpace(kLabWhite, labRange);
        kind = kCsLab;
      }
    } else if (kind == kCsICCBased) {
      CColorSpace* alternate = space != nullptr ? space->GetAlternate() : nullptr;
      // The samples stay Lab in this branch, so a profile whose alternate is anything else would
      // misread them.
      if (alternate == nullptr || alternate->type != kCsLab) {
        reader_.reset();
        return kImgBadColorSpace;
      }
    } else if (GetBitsPerPixel() == 24) {
      LabToRGB(Pixels(), range);
    }
  } else if (kind == kCsLab && !tiff) {
    // Lab samples come from TIFF files alone, so any other format is refused for a Lab space.
    reader_.reset();
    return kImgBadColorSpace;
  }
  // The image keeps its own colour information: its profile becomes a
  // document colour space, or the kind follows the pixels.
  if (jpeg >= 0 && (gsFlags & 0x08) && reader_) {
    bool fromProfile = false;
    if (!(gsFlags & 0x10) && reader_->HasData()) {
      CStream profile(128);
      CStream& side = reader_->GetStream();
      profile.Write(side.GetPointerAt(0), side.GetBufferSize());
      const EngineResult handle = document_.CreateICCBasedColorSpaceFromStream(profile);
      // Only a fatal error ends the load. After any other failure the profile is dropped and the
      // device kind is chosen from the pixels below.
      if (handle < 0 && (ErrorCategory(handle) & kErrFatal)) {
        reader_.reset();
        return handle;
      }
      if (handle >= 0) {
        kind = kCsICCBased;
        colorSpaceObject = document_.colors.spaces[handle];
        fromProfile = true;
      }
    }
    if (!fromProfile && kind != kCsLab) {
      const uint8_t bits = GetBitsPerPixel();
      const bool palette = Pixels().PaletteCount() > 0;
      // So 1 bit, or 8 bits without a palette, is gray; 32 bits is CMYK; 24 bits, or 8 bits with a
      // palette, is RGB. A Lab space chosen above is not replaced.
      kind = bits == 1 || (bits == 8 && !palette) ? kCsDeviceGray : bits == 32 ? kCsDeviceCMYK : kCsDeviceRGB;
      colorSpaceObject = nullptr;
    }
  }
  reader_.reset();
  // A JPEG failure that was held back is returned here, after the reader is gone.
  if (jpeg < 0) return jpeg;
  if (kind <= kCsDeviceGray) {
    colorSpace_ = kind;
    return PrepareForOutput();
  }
  return PrepareForSpace(page, kind);
}

// A document colour space has no pixel layout of its own, so its kind is passed on as RGB.
// colorSpaceObject is neither set nor read here.
EngineResult CPDFImage::LoadPixels(uint8_t* buffer, int32_t bitsPerPixel, int32_t paletteCount, int32_t width,
                                   int32_t height, double outWidth, double outHeight, double resolution,
                                   int32_t kind) {
  return CreateFromPixels(buffer, bitsPerPixel, paletteCount, width, height, outWidth, outHeight, resolution,
                          kind <= kCsDeviceGray ? kind : kCsDeviceRGB);
}

// Brings the pixels to `layout`, inverts them if asked, encodes them and moves the result to the
// swap file, in that order. Data that came already encoded skips straight to the last step, so
// neither resampling nor inversion touches it. 1-bit images are not resampled here.
EngineResult CPDFImage::EncodeAs(int32_t layout, bool mayResample, bool invert) {
  if (preEncoded_) return SwapOut();
  EngineResult r;
  if (mayResample && resampleNeeded_ && GetBitsPerPixel() > 1)
    r = pixels_.Resample(targetWidth_, targetHeight_, 8, layout);
  else
    r = pixels_.ConvertPaletteAndAlign(layout, 8);
  if (r < 0) return r;
  // Tints: a light pixel is little colourant.
  if (invert) pixels_.InvertBits();
  // Records the layout of the samples; when colorSpaceObject is set, WriteDictionary refers to
  // that object and not to this value.
  colorSpace_ = layout;
  r = pixels_.Encode(encoded_, layout, filter_, level_, jpegQuality_);
  if (r < 0) return r;
  return SwapOut();
}

// The preparations for a colour space of the document: the pixels must
// fit it; a 1-bit image drawn with transparency becomes an image mask.
EngineResult CPDFImage::PrepareForSpace(CPage* page, int32_t kind) {
  CColorSpace* space = colorSpaceObject;
  if (space == nullptr) return kImgBadColorSpace;
  const int32_t n = space->GetComponentCount();
  const uint8_t bits = GetBitsPerPixel();
  const bool palette = Pixels().PaletteCount() > 0;
  // Turns the image into a stencil: without a colour space object, a 1-bit image with transparency
  // is written by WriteDictionary as /ImageMask true. It returns straight from PrepareForSpace, so
  // the abandoned space is neither marked in use nor added to the page.
  auto stencil = [&]() -> EngineResult {
    colorSpaceObject = nullptr;
    colorSpace_ = kCsDeviceGray;
    return PrepareForOutput();
  };
  const bool stencilApplies = bits == 1 && GetUseTransparency();
  // An image of 2 to 15 bits counts as gray only without a palette, since its values would
  // otherwise be indexes.
  const bool gray = bits == 1 || (bits >= 2 && bits <= 15 && !palette);
  EngineResult r;
  switch (kind) {
    case kCsCalGray:
      if (!gray) return kImgBadColorSpace;
      if (stencilApplies) return stencil();
      // WriteDictionary writes no /Decode beside a colour space object, so a min-is-white image
      // has to be flipped in the pixels themselves.
      if (bits == 1 && IsMinIsWhite()) Pixels().InvertBits();
      r = EncodeAs(kCsDeviceGray);
      break;
    case kCsCalRGB:
    case kCsICCBased: {
      // The depth must be 8 bits for each component: 8, 24 or 32 for one, three or four. A 1-bit
      // image does not fit and becomes a stencil or is refused.
      if (bits != 8 * n && !preEncoded_) {
        if (stencilApplies) return stencil();
        return kImgBadColorSpace;
      }
      // Lab data keeps its samples: resampling would mix them as RGB.
      const CColorSpace* alternate = space->GetAlternate();
      const bool labData = kind == kCsICCBased && alternate != nullptr && alternate->type == kCsLab;
      r = EncodeAs(n == 3 ? kCsDeviceRGB : n == 4 ? kCsDeviceCMYK : kCsDeviceGray, !(n == 3 && labData));
      break;
    }
    case kCsLab:
      // Lab samples come as 24-bit pixels only: palette indexes or gray
      // written as L, a and b would draw stripes.
      if (bits != 24 && !preEncoded_) {
        if (stencilApplies) return stencil();
        return kImgBadColorSpace;
      }
      r = EncodeAs(kCsDeviceRGB, false);
      break;
    case kCsIndexed:
      if (bits > 8) return kImgBadColorSpace;
      if (stencilApplies) return stencil();
      // The pixel values are indexes into the document's Indexed space.
      Pixels().DropPalette();
      r = EncodeAs(kCsDeviceGray);
      break;
    case kCsSeparation:
      if (!gray) return kImgBadColorSpace;
      if (stencilApplies) return stencil();
      // A tint of 0 is no ink, so gray 255 (white) must become 0. A 1-bit min-is-white image
      // already has 1 for black, which is full tint, and stays as it is.
      r = EncodeAs(kCsDeviceGray, true, !(bits == 1 && IsMinIsWhite()));
      break;
    case kCsDeviceN: {
      if (stencilApplies && bits != 8 * n) return stencil();
      // Two or more than four colourants have no pixel layout to fill.
      if (n == 2 || n > 4) return kImgBadColorSpace;
      const int32_t layout = n == 3 ? kCsDeviceRGB : n == 4 ? kCsDeviceCMYK : kCsDeviceGray;
      // With one colourant any depth up to 8 bits will do; with three or four it must be exactly
      // 24 or 32. Anything else is converted first, such as 24-bit RGB for four colourants.
      const bool fits = n == 1 ? !palette && bits <= 8 : !palette && bits == 8 * n;
      if (!fits && !preEncoded_) {
        r = layout == kCsDeviceRGB    ? Pixels().ConvertToRGB(0xFFFFFF, 0, 8)
            : layout == kCsDeviceCMYK ? Pixels().ConvertToCMYK(0xFFFFFF, 0, 8)
                                      : Pixels().ConvertToGray(0xFFFFFF, 0, 8);
        if (r < 0) return r;
      }
      // Tested after the conversion, which may have changed the depth.
      const bool keepMono = GetBitsPerPixel() == 1 && IsMinIsWhite();
      // RGB and gray are light, so they are inverted into tints: white 255 255 255 becomes 0 0 0.
      // CMYK already counts ink and is left alone. Resampling is allowed for the gray layout only.
      r = EncodeAs(layout, layout == kCsDeviceGray, n < 4 && !keepMono);
      break;
    }
    default:
      return kImgBadColorSpace;
  }
  if (r < 0) return r;
  // Taken after encoding, which may change the depth. 24 bits over 3 components gives 8 and 1 bit
  // over 1 gives 1; a quotient of 0 falls back to 8.
  bitsPerComponent_ = n > 0 ? GetBitsPerPixel() / n : 8;
  if (bitsPerComponent_ <= 0) bitsPerComponent_ = 8;
  // Reached only when the image really uses the space; stencils and refused images have returned
  // before this.
  space->MarkInUse();
  if (page != nullptr && page->AddResource(space) < 0) return kOutOfMemory;
  return 0;
}

int32_t CPDFImage::AssignNumbers(CPDF& document, int32_t next, bool mark, bool assign) {
  // Unchanged flags mean this pass has nothing new to do here, so an image reached by several
  // routes does not walk its children again.
  const uint32_t before = header.flags;
  next = header.AssignNumber(next, mark, assign);
  if (next < 0 || header.flags == before) return next;
  if (maskImage != nullptr) next = maskImage->AssignNumbers(document, next, mark, assign);
  if (colorSpaceObject != nullptr && next >= 0) next = colorSpaceObject->AssignNumbers(document, next, mark, assign);
  // These are the objects WriteImportedDictionary refers to by number, so they must be numbered
  // before it runs. An object added to that dictionary needs its call here too.
  if (imported && next >= 0) {
    if (imported->colorSpace != nullptr) next = imported->colorSpace->AssignNumbers(document, next, mark, assign);
    if (imported->softMask != nullptr) next = imported->softMask->AssignNumbers(document, next, mark, assign);
    for (const ImportedImage::Alternate& alternate : imported->alternates) {
      if (next >= 0) next = alternate.image->AssignNumbers(document, next, mark, assign);
      if (alternate.ocg != nullptr && next >= 0) next = alternate.ocg->AssignNumbers(document, next, mark, assign);
    }
    if (imported->metadata != nullptr) next = imported->metadata->AssignNumber(next, mark, assign);
    if (imported->ocg != nullptr && next >= 0) next = imported->ocg->AssignNumbers(document, next, mark, assign);
    for (const FilterEntry& entry : imported->filters.entries)
      if (entry.params != nullptr && entry.params->jbig2Globals != nullptr)
        next = entry.params->jbig2Globals->id.AssignNumber(next, mark, assign);
  }
  return next;
}

// Writes depth, colour space and colour key for an image without a colour space object.
// WriteDictionary handles 1-bit images without a palette itself and resolves transparentIndex_
// before calling this.
EngineResult CPDFImage::WriteColorSpaceEntries(CStream& out, CStringWriter& strings) {
  const uint8_t bits = GetBitsPerPixel();
  const uint32_t paletteCount = Pixels().PaletteCount();
  const PackedColor key = GetTransparentColor(), limit = GetMaskLimit();
  const bool mask = GetUseTransparency();
  if (paletteCount > 0 && (colorSpace_ == kCsDeviceRGB || colorSpace_ == kCsDeviceCMYK)) {
    // The number after the base space is the highest index, not the count: 16 entries give 15, and
    // 300 are cut to 255.
    out.Printf("/BitsPerComponent %d/ColorSpace[/Indexed/%s %d", bits,
               colorSpace_ == kCsDeviceRGB ? "DeviceRGB" : "DeviceCMYK",
               static_cast<int32_t>(paletteCount > 256 ? 255 : paletteCount - 1));
    uint8_t* block = nullptr;
    uint32_t size = 0;
    Pixels().TakePalette(block, size);
    const uint32_t entry = colorSpace_ == kCsDeviceCMYK ? 4 : 3;
    if (size > 256 * entry) size = 256 * entry;  // a lookup never has more than 256 entries
    // The string is encrypted under this image's object number, which must therefore be assigned
    // already. The block is freed before the result is tested, so an error does not leak it.
    const EngineResult r = strings.WriteEncryptedString(out, block, size, header.number);
    std::free(block);
    if (r < 0) return r;
    out.Write("]", 1);
    // An indexed image is keyed by palette index, not by colour: index 5 gives [5 5].
    if (mask) out.Printf("/Mask[%d %d]", transparentIndex_, transparentIndex_);
    return out.GetError();
  }
  if (bits >= 2 && bits <= 15 && paletteCount == 0) {
    out.Printf("/BitsPerComponent %d/ColorSpace/DeviceGray", bits);
    // The limit is the low end: a key of 255 with a limit of 240 hides grays from 240 to 255.
    if (mask) out.Printf("/Mask[%d %d]", static_cast<int32_t>(limit & 0xFF), static_cast<int32_t>(key & 0xFF));
    return out.GetError();
  }
  if (bits < 16) return out.GetError();
  auto byte = [](PackedColor c, int shift) { return static_cast<int32_t>((c >> shift) & 0xFF); };
  switch (colorSpace_) {
    case kCsDeviceRGB:
      // Write takes a byte count, so a literal and its length have to be changed together, here
      // and in the other entries.
      out.Write("/BitsPerComponent 8/ColorSpace/DeviceRGB", 40);
      if (mask)
        out.Printf("/Mask[%d %d %d %d %d %d]", byte(limit, 0), byte(key, 0), byte(limit, 8), byte(key, 8),
                   byte(limit, 16), byte(key, 16));
      break;
    case kCsDeviceCMYK:
      out.Write("/BitsPerComponent 8/ColorSpace/DeviceCMYK", 41);
      // A CMYK JPEG taken over as it is holds inverted samples; this array maps 255 to 0 and 0 to
      // 1. Pixels encoded here get no such entry.
      if (preEncoded_ && filter_ == kFilterDCT) out.Write("/Decode[1 0 1 0 1 0 1 0]", 24);
      if (mask)
        out.Printf("/Mask[%d %d %d %d %d %d %d %d]", byte(key, 24), byte(limit, 24), byte(key, 16), byte(limit, 16),
                   byte(key, 8), byte(limit, 8), byte(key, 0), byte(limit, 0));
      break;
    case kCsDeviceGray:
      out.Write("/BitsPerComponent 8/ColorSpace/DeviceGray", 41);
      if (mask) out.Printf("/Mask[%d %d]", byte(limit, 0), byte(key, 0));
      break;
    default:
      break;
  }
  return out.GetError();
}

// Writes the entries the import recorded. It may also deflate the stored data and change the
// filter list, so it has to run before WriteData sends the bytes.
EngineResult CPDFImage::WriteImportedDictionary(CStream& out) {
  constexpr int32_t kImportedFlate = 5;  // FlateDecode as the import numbers filters
  const ImportedImage& in = *imported;
  out.Printf("/Type/XObject/Subtype/Image/Width %d/Height %d", in.width, in.height);
  if (in.imageMask) out.Write("/ImageMask true", 15);
  if (in.bitsPerComponent > 0) out.Printf("/BitsPerComponent %d", in.bitsPerComponent);
  // PDF does not allow a colour space in an image mask.
  if (in.colorSpace != nullptr && !in.imageMask) {
    out.Write("/ColorSpace", 11);
    in.colorSpace->WriteReference(out);
  }
  // An empty array writes nothing at all, so the reader's default applies. The key brings its own
  // opening bracket.
  auto writeNumbers = [&](const char* key, uint32_t keyLength, const CValueArray<float>& values) {
    if (values.GetCount() == 0) return;
    out.Write(key, keyLength);
    for (int32_t i = 0; i < values.GetCount(); ++i) out.Printf(i == 0 ? "%f" : " %f", values[i]);
    out.Write("]", 1);
  };
  writeNumbers("/Decode[", 8, in.decode);
  writeNumbers("/Matte[", 7, in.matte);
  static const char* const kIntents[] = {"/Intent/AbsoluteColorimetric", "/Intent/Perceptual",
                                         "/Intent/RelativeColorimetric", "/Intent/Saturation"};
  if (in.intent >= 0 && in.intent < 4) out.Write(kIntents[in.intent], static_cast<uint32_t>(std::strlen(kIntents[in.intent])));
  if (in.interpolate) out.Write("/Interpolate true", 17);
  // Both forms use the /Mask key, which may appear once, so a mask image takes precedence over a
  // colour key.
  if (maskImage != nullptr) {
    out.Printf("/Mask %d 0 R", maskImage->header.number);
  } else if (in.colorKey.GetCount() > 0) {
    out.Write("/Mask[", 6);
    for (int32_t i = 0; i < in.colorKey.GetCount(); ++i) out.Printf(i == 0 ? "%d" : " %d", in.colorKey[i]);
    out.Write("]", 1);
  }
  if (in.softMask != nullptr) out.Printf("/SMask %d 0 R", in.softMask->header.number);
  if (in.sMaskInData >= 0) out.Printf("/SMaskInData %d", in.sMaskInData);
  if (!in.alternates.empty()) {
    out.Write("/Alternates[", 12);
    for (const ImportedImage::Alternate& alternate : in.alternates) {
      out.Printf("<</Image %d 0 R", alternate.image->header.number);
      if (alternate.defaultForPrinting) out.Write("/DefaultForPrinting true", 24);
      if (alternate.ocg != nullptr && alternate.ocg->IsListed()) out.Printf("/OC %d 0 R", alternate.ocg->header.number);
      out.Write(">>", 2);
    }
    out.Write("]", 1);
  }
  if (in.metadata != nullptr) out.Printf("/Metadata %d 0 R", in.metadata->Number());
  if (in.ocg != nullptr && in.ocg->IsListed()) out.Printf("/OC %d 0 R", in.ocg->header.number);
  if (structParent >= 0) out.Printf("/StructParent %d", structParent);
  // An empty filter list counts as bare too, as does one whose entries all have kind 0.
  const bool bare = std::none_of(in.filters.entries.begin(), in.filters.entries.end(),
                                 [](const FilterEntry& e) { return e.kind != 0; });
  if (bare && (imported->swap.out || imported->data.GetBufferSize() > 0)) {
    // Samples stored bare are deflated; the filter entry keeps the image
    // describing its data for a later save or hand-out.
    StoredImageData stored(*imported);
    EngineResult r = stored.Result();
    if (r >= 0) r = stored.Data().Compress(1, false);
    if (r >= 0) r = stored.Replaced();
    if (r < 0) return r;
    // The list changes only after the deflated bytes have replaced the stored ones; otherwise a
    // failure would leave a Flate filter named over plain data.
    imported->filters.entries.clear();
    imported->filters.Add(kImportedFlate);
  }
  // `in` refers to the same object, so a Flate entry added just above is written here.
  const EngineResult r = WriteFilterEntries(in.filters.entries.data(), in.filters.Count(), out);
  return r < 0 ? r : out.GetError();
}

// Takes one of three forms: the imported description, a reference to a colour space object, or
// device entries built from the pixels. Object numbers are printed directly, so AssignNumbers must
// have run. Looking up the transparent colour may update transparentIndex_ or turn transparency
// off.
EngineResult CPDFImage::WriteDictionary(CStream& out, CStringWriter& strings) {
  if (imported) return WriteImportedDictionary(out);
  out.Printf("/Type/XObject/Subtype/Image/Width %d/Height %d", static_cast<int32_t>(GetWidth()),
             static_cast<int32_t>(GetHeight()));
  if (colorSpaceObject != nullptr) {
    out.Printf("/BitsPerComponent %d/ColorSpace %d 0 R", bitsPerComponent_, colorSpaceObject->header.number);
  } else {
    if (maskImage != nullptr) out.Printf(maskImage->softMask ? "/SMask %d 0 R" : "/Mask %d 0 R", maskImage->header.number);
    // A negative index means the colour has not been located yet. If the palette lacks it,
    // transparency is switched off, so that no mask of negative indexes is written.
    if (Pixels().PaletteCount() > 0 && transparentIndex_ < 0) {
      const int32_t found = Pixels().FindPaletteIndex(colorSpace_, GetTransparentColor());
      if (found >= 0)
        transparentIndex_ = static_cast<int16_t>(found);
      else
        useTransparency_ = false;
    }
    if (GetBitsPerPixel() == 1 && Pixels().PaletteCount() == 0) {
      out.Write(GetUseTransparency() ? "/BitsPerComponent 1/ImageMask true" : "/BitsPerComponent 1/ColorSpace/DeviceGray",
                GetUseTransparency() ? 34 : 41);
      // Swaps the meaning of the two sample values, because the pixels themselves were not
      // inverted.
      if (IsMinIsWhite()) out.Write("/Decode[1 0]", 12);
    } else if (const EngineResult r = WriteColorSpaceEntries(out, strings); r < 0) {
      return r;
    }
  }
  if (structParent >= 0) out.Printf("/StructParent %d", structParent);
  switch (filter_) {
    case kFilterDCT: out.Write("/Filter/DCTDecode", 17); break;
    case kFilterCCITT3:
      // /Columns is needed because the filter otherwise assumes 1728 pixels per row, and BlackIs1
      // says that 1 bits are black.
      out.Printf("/Filter/CCITTFaxDecode/DecodeParms<</K 0/Columns %d/BlackIs1 true>>", static_cast<int32_t>(GetWidth()));
      break;
    case kFilterCCITT4:
      out.Printf("/Filter/CCITTFaxDecode/DecodeParms<</K -1/Columns %d/BlackIs1 true>>", static_cast<int32_t>(GetWidth()));
      break;
    case kFilterJPX: out.Write("/Filter/JPXDecode", 17); break;
    default:
      // A count of 0 means no row predictor was used. Otherwise the decoder needs the colours and
      // columns to know the row length and find the predictor byte before each row.
      if (const uint8_t colors = Pixels().PredictedColors())
        out.Printf("/Filter/FlateDecode/DecodeParms<</Predictor 12/Colors %d/Columns %d>>", colors,
                   static_cast<int32_t>(GetWidth()));
      else
        out.Write("/Filter/FlateDecode", 19);
      break;
  }
  return out.GetError();
}

// Sends the bytes WriteDictionary described, so it runs after it. Imported data goes out under its
// own filters; other images supply their encoded data.
EngineResult CPDFImage::WriteData(CPDF& document) {
  if (imported) {
    StoredImageData stored(*imported);
    if (stored.Result() < 0) return stored.Result();
    // Rewinds, so that the stream is written from its first byte.
    stored.Data().Seek(0);
    return document.security.WriteMetadataStream(stored.Data(), *document.outputStream, 0, 0, header.number, 0, 0);
  }
  CStream data(128);
  EngineResult r = WriteEncodedData(data);
  if (r < 0) return r;
  uint32_t start = 0;
  if (filter_ == kFilterCCITT3 || filter_ == kFilterCCITT4) {
    // The fax writer leaves an 8-byte TIFF header in front.
    if (data.GetBufferSize() <= 8) return kCompressError;
    // The header is skipped by a start offset here, while DescribeEngineImageData has to cut it
    // out because it hands over the buffer itself.
    start = 8;
  }
  data.Seek(0);
  return document.security.WriteMetadataStream(data, *document.outputStream, start, 0, header.number, 0, 0);
}

}  // namespace ZADADU
