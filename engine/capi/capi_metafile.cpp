// Exports of the metafile operations and settings, and of the font
// selection mode that the metafile conversion switches.
#include "capi/capi.h"

using namespace ZADADU;

namespace {

// Presents a rectangle as the address of its first field, from which the engine reads four
// consecutive integers. The null test keeps an absent rectangle null, since taking the address of
// a field through a null pointer is undefined.
const int32_t* Rect(const TRectL* rect) { return rect ? &rect->left : nullptr; }
// The writable overload, used where the engine fills in a rectangle. The constness of the argument
// selects between the two, so a view that is passed in as const cannot end up as an output.
int32_t* Rect(TRectL* rect) { return rect ? &rect->left : nullptr; }

// Common path of the two file exports. A null view stands for a call without a view rectangle and
// reaches the engine as null. Both exports run under the one name InsertMetafile.
int32_t InsertFile(PPDF pdf, const char* fileName, const TRectL* view, double x, double y, double width,
                   double height) {
  return capi::Succeeds(pdf, "InsertMetafile",
                        [&](CPDF& d) { return d.InsertMetafile(fileName, Rect(view), x, y, width, height); });
}

// The same arrangement for a metafile in memory: pdfInsertMetafileEx passes a null view and
// pdfInsertMetafileExtEx the caller's.
int32_t InsertBuffer(PPDF pdf, const void* buffer, uint32_t size, const TRectL* view, double x, double y,
                     double width, double height) {
  return capi::Succeeds(pdf, "InsertMetafileEx", [&](CPDF& d) {
    return d.InsertMetafileEx(buffer, size, Rect(view), x, y, width, height);
  });
}

// The same again for an open metafile handle. The handle is passed on and not closed at this
// level.
int32_t InsertHandle(PPDF pdf, HENHMETAFILE handle, const TRectL* view, double x, double y, double width,
                     double height) {
  return capi::Succeeds(pdf, "InsertMetafileFromHandle", [&](CPDF& d) {
    return d.InsertMetafileFromHandle(handle, Rect(view), x, y, width, height);
  });
}

}  // namespace

// Rect relies on this: the engine steps from left through four adjacent integers, 4 * 4 = 16
// bytes. Padding or an added field would shift or extend that block, so it stops the build here.
// The check covers the size, not the order of the fields, which has to be kept by hand.
static_assert(sizeof(TRectL) == 4 * sizeof(int32_t), "TRectL is four packed 32-bit values");

extern "C" {

ZIZI_API int32_t pdfInsertMetafile(PPDF pdf, const char* fileName, double x, double y, double width,
                                   double height) {
  // The null fixes the meaning of the short export: no view rectangle. pdfInsertMetafileExt with a
  // null view results in the identical call.
  return InsertFile(pdf, fileName, nullptr, x, y, width, height);
}
ZIZI_API int32_t pdfInsertMetafileExt(PPDF pdf, const char* fileName, const TRectL* view, double x,
                                      double y, double width, double height) {
  return InsertFile(pdf, fileName, view, x, y, width, height);
}
ZIZI_API int32_t pdfInsertMetafileEx(PPDF pdf, const void* buffer, uint32_t size, double x, double y,
                                     double width, double height) {
  return InsertBuffer(pdf, buffer, size, nullptr, x, y, width, height);
}
// Takes the view between the size and the position. A null view is allowed by Rect and makes this
// the same call as pdfInsertMetafileEx.
ZIZI_API int32_t pdfInsertMetafileExtEx(PPDF pdf, const void* buffer, uint32_t size, const TRectL* view,
                                        double x, double y, double width, double height) {
  return InsertBuffer(pdf, buffer, size, view, x, y, width, height);
}
ZIZI_API int32_t pdfInsertMetafileFromHandle(PPDF pdf, HENHMETAFILE handle, double x, double y,
                                             double width, double height) {
  return InsertHandle(pdf, handle, nullptr, x, y, width, height);
}
// Differs from pdfInsertMetafileFromHandle in the view alone, and equals it when view is null.
ZIZI_API int32_t pdfInsertMetafileFromHandleEx(PPDF pdf, HENHMETAFILE handle, const TRectL* view,
                                               double x, double y, double width, double height) {
  return InsertHandle(pdf, handle, view, x, y, width, height);
}

// Here the rectangle is an output, so the writable overload of Rect is chosen. A null rect reaches
// the engine as null.
ZIZI_API int32_t pdfGetLogMetafileSize(PPDF pdf, const char* fileName, TRectL* rect) {
  return capi::Succeeds(pdf, "GetLogMetafileSize",
                        [&](CPDF& d) { return d.GetLogMetafileSize(fileName, Rect(rect)); });
}
ZIZI_API int32_t pdfGetLogMetafileSizeEx(PPDF pdf, const void* buffer, uint32_t size, TRectL* rect) {
  return capi::Succeeds(pdf, "GetLogMetafileSizeEx",
                        [&](CPDF& d) { return d.GetLogMetafileSizeEx(buffer, size, Rect(rect)); });
}

ZIZI_API int32_t pdfSetMetaConvFlags(PPDF pdf, uint32_t flags) {
  return capi::Succeeds(pdf, "SetMetaConvFlags", [&](CPDF& d) {
    // The C interface uses unsigned bits, the field is a signed integer. The cast keeps all 32
    // bits: 0x80000000 is stored as -2147483648, and the cast in pdfGetMetaConvFlags turns it back
    // into 0x80000000.
    d.metaConvFlags = static_cast<int32_t>(flags);
    return 0;
  });
}
ZIZI_API uint32_t pdfGetMetaConvFlags(PPDF pdf) {
  return capi::Value(pdf, "GetMetaConvFlags", [](CPDF& d) { return static_cast<uint32_t>(d.metaConvFlags); });
}

// Goes through an engine method whose result decides about success, unlike pdfSetMetaConvFlags,
// which stores its value directly and reports success itself.
ZIZI_API int32_t pdfSetEMFFrameDPI(PPDF pdf, uint32_t dpiX, uint32_t dpiY) {
  return capi::Succeeds(pdf, "SetEMFFrameDPI", [&](CPDF& d) { return d.SetEMFFrameDPI(dpiX, dpiY); });
}

ZIZI_API int32_t pdfSetEMFPatternDistance(PPDF pdf, double distance) {
  return capi::Succeeds(pdf, "SetEMFPatternDistance", [&](CPDF& d) { return d.SetEMFPatternDistance(distance); });
}
// Reads the field directly, although the setter goes through an engine method; the double is
// returned without rounding.
ZIZI_API double pdfGetEMFPatternDistance(PPDF pdf) {
  return capi::Value(pdf, "GetEMFPatternDistance", [](CPDF& d) { return d.emfPatternDistance; });
}

ZIZI_API int32_t pdfSetWMFDefExtent(PPDF pdf, int32_t width, int32_t height) {
  return capi::Succeeds(pdf, "SetWMFDefExtent", [&](CPDF& d) {
    // Both extents are stored exactly as given, zero and negative values included, because no
    // check stands between the caller and the fields.
    d.wmfDefExtentX = width;
    d.wmfDefExtentY = height;
    return 0;
  });
}
// Two values have to come back, so they go through pointers and the return value is the status.
ZIZI_API int32_t pdfGetWMFDefExtent(PPDF pdf, int32_t* width, int32_t* height) {
  return capi::Succeeds(pdf, "GetWMFDefExtent", [&](CPDF& d) { return d.GetWMFDefExtent(width, height); });
}

ZIZI_API int32_t pdfSetWMFPixelPerInch(PPDF pdf, uint32_t value) {
  return capi::Succeeds(pdf, "SetWMFPixelPerInch", [&](CPDF& d) { return d.SetWMFPixelPerInch(value); });
}
ZIZI_API uint32_t pdfGetWMFPixelPerInch(PPDF pdf) {
  // The setter takes an unsigned value, so the stored field is cast back to unsigned to match.
  return capi::Value(pdf, "GetWMFPixelPerInch", [](CPDF& d) { return static_cast<uint32_t>(d.wmfPixelPerInch); });
}

ZIZI_API int32_t pdfSetFontSelMode(PPDF pdf, int32_t mode) {
  return capi::Succeeds(pdf, "SetFontSelMode", [&](CPDF& d) { return d.SetFontSelMode(mode); });
}
// Asks the engine through a method call instead of reading a field, unlike the other getters of
// this group.
ZIZI_API int32_t pdfGetFontSelMode(PPDF pdf) {
  return capi::Value(pdf, "GetFontSelMode", [](CPDF& d) { return d.FontSelMode(); });
}

}  // extern "C"
