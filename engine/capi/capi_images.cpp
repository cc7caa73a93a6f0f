// Exports of the image operations.
#include "capi/capi.h"

using namespace ZADADU;

extern "C" {

// Shares InsertImageEx with pdfInsertImageEx but fixes the index at 1, so a caller that needs
// another image of the same file has to use that export instead. The wrapper still receives the
// name InsertImage, which keeps the two exports distinguishable by operation name.
ZIZI_API int32_t pdfInsertImage(PPDF pdf, double x, double y, double width, double height, const char* fileName) {
  return capi::Value(pdf, "InsertImage",
                     [&](CPDF& d) { return d.InsertImageEx(x, y, width, height, fileName, 1); });
}
// Index is handed on as given, without a range check at this level. An index of 1 leads to the
// same engine call as pdfInsertImage.
ZIZI_API int32_t pdfInsertImageEx(PPDF pdf, double x, double y, double width, double height, const char* fileName,
                                  int32_t index) {
  return capi::Value(pdf, "InsertImageEx",
                     [&](CPDF& d) { return d.InsertImageEx(x, y, width, height, fileName, index); });
}
// The size travels beside the pointer because a void pointer carries no length; the two must
// describe the same block.
ZIZI_API int32_t pdfInsertImageFromBuffer(PPDF pdf, double x, double y, double width, double height,
                                          const void* buffer, uint32_t size, int32_t index) {
  return capi::Value(pdf, "InsertImageFromBuffer",
                     [&](CPDF& d) { return d.InsertImageFromBuffer(x, y, width, height, buffer, size, index); });
}
// Takes no size, so the engine method has just the pointer to work from: the extent of the data
// has to follow from the data itself, and the complete bitmap must be in memory during the call.
ZIZI_API int32_t pdfInsertBMPFromBuffer(PPDF pdf, double x, double y, double width, double height,
                                        const void* buffer) {
  return capi::Value(pdf, "InsertBMPFromBuffer",
                     [&](CPDF& d) { return d.InsertBMPFromBuffer(x, y, width, height, buffer); });
}
ZIZI_API int32_t pdfInsertBMPFromHandle(PPDF pdf, double x, double y, double width, double height,
                                        const TBitmap* bitmap) {
  return capi::Value(pdf, "InsertBMPFromHandle",
                     [&](CPDF& d) { return d.InsertBMPFromHandle(x, y, width, height, bitmap); });
}
// The source comes first here and the placement last, unlike in the other insert exports. The
// integers pixelWidth and pixelHeight describe the pixel data, the doubles width and height the
// area on the page. The four neighbouring integers share a type, so swapping two of them compiles
// without a warning.
ZIZI_API int32_t pdfInsertRawImage(PPDF pdf, const void* pixels, int32_t bitsPerPixel, int32_t colors,
                                   int32_t pixelWidth, int32_t pixelHeight, double x, double y, double width,
                                   double height) {
  return capi::Value(pdf, "InsertRawImage", [&](CPDF& d) {
    return d.InsertRawImage(pixels, bitsPerPixel, colors, pixelWidth, pixelHeight, x, y, width, height);
  });
}
// Reports success or failure through capi::Succeeds, while the insert exports hand back the
// engine's number through capi::Value. There is no new number to return, since the caller already
// holds the handle.
ZIZI_API int32_t pdfPlaceImage(PPDF pdf, int32_t handle, double x, double y, double width, double height) {
  return capi::Succeeds(pdf, "PlaceImage", [&](CPDF& d) { return d.PlaceImage(handle, x, y, width, height); });
}
ZIZI_API int32_t pdfGetImageCount(PPDF pdf, const char* fileName) {
  return capi::Value(pdf, "GetImageCount", [&](CPDF& d) { return d.GetImageCount(fileName); });
}
// In-memory counterpart of pdfGetImageCount, with a separate engine method instead of a shared one
// that tells the sources apart by a null argument.
ZIZI_API int32_t pdfGetImageCountEx(PPDF pdf, const void* buffer, uint32_t size) {
  return capi::Value(pdf, "GetImageCountEx", [&](CPDF& d) { return d.GetImageCountEx(buffer, size); });
}
// Width and height share GetImageSize, and the bool picks the dimension: false for the width. The
// operation name is passed a second time because the shared method cannot tell by itself which
// export called it.
ZIZI_API int32_t pdfGetImageWidth(PPDF pdf, int32_t handle) {
  return capi::Value(pdf, "GetImageWidth", [&](CPDF& d) { return d.GetImageSize(handle, false, "GetImageWidth"); });
}
// True selects the height. Exchanging the flags of this export and pdfGetImageWidth would compile
// and silently swap the two answers.
ZIZI_API int32_t pdfGetImageHeight(PPDF pdf, int32_t handle) {
  return capi::Value(pdf, "GetImageHeight", [&](CPDF& d) { return d.GetImageSize(handle, true, "GetImageHeight"); });
}
ZIZI_API int32_t pdfReadImageFormat(PPDF pdf, const char* fileName, uint32_t* width, uint32_t* height,
                                    int32_t* bitsPerPixel, int32_t* under16) {
  return capi::Succeeds(pdf, "ReadImageFormat", [&](CPDF& d) {
    // A null name is refused as a null pointer, not taken for a buffer.
    if (fileName == nullptr) return d.ReportError(kNullPointer, "ReadImageFormat");
    // One engine method serves files and buffers: here the buffer is null and its size 0, and the
    // index is fixed at 1. The output pointers go in as one braced list, so their order, width,
    // height, bitsPerPixel, under16, has to be kept.
    return d.ReadImageFormat(fileName, nullptr, 0, 1, {width, height, bitsPerPixel, under16});
  });
}
// The variant of pdfReadImageFormat with a free choice of index; index 1 gives the same engine
// call. Both run under the operation name ReadImageFormat, so that name does not tell which of the
// two was called.
ZIZI_API int32_t pdfReadImageFormat2(PPDF pdf, const char* fileName, int32_t index, uint32_t* width,
                                     uint32_t* height, int32_t* bitsPerPixel, int32_t* under16) {
  return capi::Succeeds(pdf, "ReadImageFormat", [&](CPDF& d) {
    // Has to come before the engine call, which would otherwise get a null name together with a
    // null buffer and so no source at all.
    if (fileName == nullptr) return d.ReportError(kNullPointer, "ReadImageFormat");
    return d.ReadImageFormat(fileName, nullptr, 0, index, {width, height, bitsPerPixel, under16});
  });
}
// Describes a bitmap that is already in memory as a TBitmap, so there is no name, size or index to
// pass. The outputs are packed in the same order as for the file variants.
ZIZI_API int32_t pdfReadImageFormatEx(PPDF pdf, const TBitmap* bitmap, uint32_t* width, uint32_t* height,
                                      int32_t* bitsPerPixel, int32_t* under16) {
  return capi::Succeeds(pdf, "ReadImageFormatEx", [&](CPDF& d) {
    return d.ReadImageFormatEx(bitmap, {width, height, bitsPerPixel, under16});
  });
}
ZIZI_API int32_t pdfReadImageFormatFromBuffer(PPDF pdf, const void* buffer, uint32_t size, int32_t index,
                                              uint32_t* width, uint32_t* height, int32_t* bitsPerPixel,
                                              int32_t* under16) {
  return capi::Succeeds(pdf, "ReadImageFormatFromBuffer", [&](CPDF& d) {
    // The reverse of the file variants: the null name leaves buffer and size as the source.
    return d.ReadImageFormat(nullptr, buffer, size, index, {width, height, bitsPerPixel, under16});
  });
}
// Follows the pattern of the format queries: ReadImageResolution also serves both kinds of source,
// hence the null test on the name. The two results go through plain pointers, not through a braced
// list.
ZIZI_API int32_t pdfReadImageResolution(PPDF pdf, const char* fileName, int32_t index, int32_t* x, int32_t* y) {
  return capi::Succeeds(pdf, "ReadImageResolution", [&](CPDF& d) {
    if (fileName == nullptr) return d.ReportError(kNullPointer, "ReadImageResolution");
    return d.ReadImageResolution(fileName, nullptr, 0, index, x, y);
  });
}
// Calls the same engine method as pdfReadImageResolution with the source arguments reversed, a
// null name followed by the buffer and its size.
ZIZI_API int32_t pdfReadImageResolutionEx(PPDF pdf, const void* buffer, uint32_t size, int32_t index, int32_t* x,
                                          int32_t* y) {
  return capi::Succeeds(pdf, "ReadImageResolutionEx",
                        [&](CPDF& d) { return d.ReadImageResolution(nullptr, buffer, size, index, x, y); });
}

}  // extern "C"
