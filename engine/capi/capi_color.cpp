// Exports of the colour and colour-space operations.
#include "capi/capi.h"

using namespace ZADADU;

extern "C" {

// Sets and reads colours, opacity and dash patterns, builds colour spaces and converts between
// them. Most calls resolve a PPDF handle and forward to CPDF, with capi::Succeeds for setters and
// capi::Value for getters and for creators that return an integer. Such integers identify colour
// spaces in later calls that take a handle. Three exports take no document at all and work on
// pointers: pdfGetColorSpaceObjEx, pdfGetDeviceNAttributes and pdfConvColor.
ZIZI_API int32_t pdfSetFillColor(PPDF pdf, uint32_t color) {
  return capi::Succeeds(pdf, "SetFillColor", [&](CPDF& d) { return d.SetFillColor(color); });
}
ZIZI_API int32_t pdfSetStrokeColor(PPDF pdf, uint32_t color) {
  return capi::Succeeds(pdf, "SetStrokeColor", [&](CPDF& d) { return d.SetStrokeColor(color); });
}
ZIZI_API int32_t pdfSetColors(PPDF pdf, uint32_t color) {
  return capi::Succeeds(pdf, "SetColors", [&](CPDF& d) { return d.SetColors(color); });
}
// A bare pointer carries no length, so count is all that tells the method how many bytes of values
// belong to the colour. It must not exceed what the caller's array holds.
ZIZI_API int32_t pdfSetFillColorEx(PPDF pdf, const uint8_t* values, int32_t count) {
  return capi::Succeeds(pdf, "SetFillColorEx", [&](CPDF& d) { return d.SetFillColorEx(values, count); });
}
ZIZI_API int32_t pdfSetStrokeColorEx(PPDF pdf, const uint8_t* values, int32_t count) {
  return capi::Succeeds(pdf, "SetStrokeColorEx", [&](CPDF& d) { return d.SetStrokeColorEx(values, count); });
}
// Returns an unsigned 32-bit colour, so all bits can be used and no negative value is available as
// an error mark.
ZIZI_API uint32_t pdfGetFillColor(PPDF pdf) {
  return capi::Value(pdf, "GetFillColor", [](CPDF& d) { return d.GetFillColor(); });
}
ZIZI_API uint32_t pdfGetStrokeColor(PPDF pdf) {
  return capi::Value(pdf, "GetStrokeColor", [](CPDF& d) { return d.GetStrokeColor(); });
}
ZIZI_API int32_t pdfGetColorSpace(PPDF pdf) {
  return capi::Value(pdf, "GetColorSpace", [](CPDF& d) { return d.GetColorSpace(); });
}
ZIZI_API int32_t pdfSetFillColorSpace(PPDF pdf, int32_t kind) {
  return capi::Succeeds(pdf, "SetFillColorSpace", [&](CPDF& d) { return d.SetFillColorSpace(kind); });
}
ZIZI_API int32_t pdfSetStrokeColorSpace(PPDF pdf, int32_t kind) {
  return capi::Succeeds(pdf, "SetStrokeColorSpace", [&](CPDF& d) { return d.SetStrokeColorSpace(kind); });
}
ZIZI_API int32_t pdfSetColorSpace(PPDF pdf, int32_t kind) {
  return capi::Succeeds(pdf, "SetColorSpace", [&](CPDF& d) { return d.SetColorSpace(kind); });
}
// Takes a handle, whereas pdfSetColorSpace and its fill and stroke variants take a kind. Both are
// int32_t, so the compiler does not catch a mix-up.
ZIZI_API int32_t pdfSetExtColorSpace(PPDF pdf, int32_t handle) {
  return capi::Succeeds(pdf, "SetExtColorSpace", [&](CPDF& d) { return d.SetExtColorSpace(handle); });
}
ZIZI_API int32_t pdfSetTransparentColor(PPDF pdf, uint32_t color) {
  return capi::Succeeds(pdf, "SetTransparentColor", [&](CPDF& d) { return d.SetTransparentColor(color); });
}
ZIZI_API uint32_t pdfGetTransparentColor(PPDF pdf) {
  return capi::Value(pdf, "GetTransparentColor", [](CPDF& d) { return d.GetTransparentColor(); });
}
// Four float arrays arrive without lengths. How many elements are read is settled beyond this
// call, so the caller has to supply arrays of the size the chosen type needs.
ZIZI_API int32_t pdfCreateCIEColorSpace(PPDF pdf, int32_t type, const float* whitePoint, const float* blackPoint,
                                        const float* gamma, const float* matrix) {
  return capi::Value(pdf, "CreateCIEColorSpace", [&](CPDF& d) {
    return d.CreateCIEColorSpace(type, whitePoint, blackPoint, gamma, matrix);
  });
}
ZIZI_API int32_t pdfCreateICCBasedColorSpaceA(PPDF pdf, const char* iccFile) {
  return capi::Value(pdf, "CreateICCBasedColorSpace", [&](CPDF& d) { return d.CreateICCBasedColorSpaceA(iccFile); });
}
// The cast is needed because C++ treats uint16_t and char16_t as different types. A null iccFile
// stays null here, unlike the null file name in pdfCreateImageW, which is replaced before the
// call.
ZIZI_API int32_t pdfCreateICCBasedColorSpaceW(PPDF pdf, const uint16_t* iccFile) {
  return capi::Value(pdf, "CreateICCBasedColorSpace",
                     [&](CPDF& d) { return d.CreateICCBasedColorSpaceW(reinterpret_cast<const char16_t*>(iccFile)); });
}
// Returns the method's integer through capi::Value and not a success flag, so callers must read it
// as ReplaceICCProfileA defines it.
ZIZI_API int32_t pdfReplaceICCProfileA(PPDF pdf, int32_t handle, const char* iccFile) {
  return capi::Value(pdf, "ReplaceICCProfile", [&](CPDF& d) { return d.ReplaceICCProfileA(handle, iccFile); });
}
ZIZI_API int32_t pdfReplaceICCProfileW(PPDF pdf, int32_t handle, const uint16_t* iccFile) {
  return capi::Value(pdf, "ReplaceICCProfile", [&](CPDF& d) {
    return d.ReplaceICCProfileW(handle, reinterpret_cast<const char16_t*>(iccFile));
  });
}
ZIZI_API int32_t pdfAddRenderingIntentA(PPDF pdf, const char* iccFile) {
  return capi::Value(pdf, "AddRenderingIntent", [&](CPDF& d) { return d.AddRenderingIntentA(iccFile); });
}
ZIZI_API int32_t pdfAddRenderingIntentW(PPDF pdf, const uint16_t* iccFile) {
  return capi::Value(pdf, "AddRenderingIntent",
                     [&](CPDF& d) { return d.AddRenderingIntentW(reinterpret_cast<const char16_t*>(iccFile)); });
}
// The table is untyped and comes with a colour count, not a byte count. The bytes needed therefore
// depend on the base colour space as well as on colors.
ZIZI_API int32_t pdfCreateIndexedColorSpace(PPDF pdf, int32_t baseKind, int32_t handle, const void* table,
                                            int32_t colors) {
  return capi::Value(pdf, "CreateIndexedColorSpace",
                     [&](CPDF& d) { return d.CreateIndexedColorSpace(baseKind, handle, table, colors); });
}
// altKind and handle travel together to name the alternate space, and altColor is a single packed
// 32-bit value, not an array.
ZIZI_API int32_t pdfCreateSeparationCS(PPDF pdf, const char* colorant, int32_t altKind, int32_t handle,
                                       uint32_t altColor) {
  return capi::Value(pdf, "CreateSeparationCS",
                     [&](CPDF& d) { return d.CreateSeparationCS(colorant, altKind, handle, altColor); });
}
// colorants is an array of count string pointers, so count is the number of names and not of
// characters. The postScript text is a separate string without a length argument.
ZIZI_API int32_t pdfCreateDeviceNColorSpace(PPDF pdf, const char* const* colorants, int32_t count,
                                            const char* postScript, int32_t altKind, int32_t handle) {
  return capi::Value(pdf, "CreateDeviceNColorSpace", [&](CPDF& d) {
    return d.CreateDeviceNColorSpace(colorants, count, postScript, altKind, handle);
  });
}
// Works on an existing handle and so reports only success. processKind and processHandle describe
// a second colour space, distinct from the one named by handle.
ZIZI_API int32_t pdfAddDeviceNProcessColorants(PPDF pdf, int32_t handle, const char* const* names, int32_t count,
                                               int32_t processKind, int32_t processHandle) {
  return capi::Succeeds(pdf, "AddDeviceNProcessColorants", [&](CPDF& d) {
    return d.AddDeviceNProcessColorants(handle, names, count, processKind, processHandle);
  });
}
// names and separations are parallel arrays sharing one count: with count 3, both must hold three
// entries, and entry i of one belongs to entry i of the other.
ZIZI_API int32_t pdfAddDeviceNSeparations(PPDF pdf, int32_t handle, const char* const* names,
                                          const int32_t* separations, int32_t count) {
  return capi::Succeeds(pdf, "AddDeviceNSeparations",
                        [&](CPDF& d) { return d.AddDeviceNSeparations(handle, names, separations, count); });
}
ZIZI_API int32_t pdfGetColorSpaceCount(PPDF pdf) {
  return capi::Value(pdf, "GetColorSpaceCount", [](CPDF& d) { return d.GetColorSpaceCount(); });
}
ZIZI_API int32_t pdfGetColorSpaceObj(PPDF pdf, int32_t handle, TPDFColorSpaceObj* description) {
  return capi::Succeeds(pdf, "GetColorSpaceObj", [&](CPDF& d) { return d.GetColorSpaceObj(handle, description); });
}
// Both pointers are tested before use, and 0 is returned if either is null. The static_cast from
// void* checks nothing, so colorSpace must really point to a CColorSpace; another object's address
// would be read as one.
ZIZI_API int32_t pdfGetColorSpaceObjEx(void* colorSpace, TPDFColorSpaceObj* description) {
  if (colorSpace == nullptr || description == nullptr) return 0;
  DescribeColorSpace(static_cast<CColorSpace*>(colorSpace), description);
  return 1;
}
// The static_cast also adds const, so the attributes are only read through this pointer. The
// result of DescribeDeviceNAttributes goes back as it is.
ZIZI_API int32_t pdfGetDeviceNAttributes(void* attributes, TDeviceNAttributes* description) {
  return DescribeDeviceNAttributes(static_cast<const DeviceNAttributes*>(attributes), description);
}
// The unnamed third int32_t is not read, but it holds its place in the argument list. Removing it
// would shift colorSpace and destKind for C callers already built against this signature.
ZIZI_API uint32_t pdfConvColor(const double* components, int32_t count, int32_t, void* colorSpace,
                               int32_t destKind) {
  return ConvertColorComponents(components, count, static_cast<CColorSpace*>(colorSpace), destKind);
}
// The cast to uint32_t keeps the bit pattern, so flags of -1 reach ConvertColors as 4294967295,
// with all bits set.
ZIZI_API int32_t pdfConvertColors(PPDF pdf, int32_t flags) {
  return capi::Succeeds(pdf, "ConvertColors", [&](CPDF& d) { return d.ConvertColors(static_cast<uint32_t>(flags)); });
}
ZIZI_API int32_t pdfSetSeparationInfo(PPDF pdf, int32_t handle) {
  return capi::Succeeds(pdf, "SetSeparationInfo", [&](CPDF& d) { return d.SetSeparationInfo(handle); });
}
// colorant is the address of a caller's pointer, which can be set to point at text. No caller
// buffer is filled, and the const means the text is not to be written to.
ZIZI_API int32_t pdfGetSeparationInfo(PPDF pdf, const char** colorant, int32_t* kind) {
  return capi::Succeeds(pdf, "GetSeparationInfo", [&](CPDF& d) { return d.GetSeparationInfo(colorant, kind); });
}
// Turns all into a bool with a plain test against 0, so 2 or -1 counts as true just like 1.
ZIZI_API int32_t pdfDeleteSeparationInfo(PPDF pdf, int32_t all) {
  return capi::Succeeds(pdf, "DeleteSeparationInfo", [&](CPDF& d) { return d.DeleteSeparationInfo(all != 0); });
}
ZIZI_API int32_t pdfSetOpacity(PPDF pdf, double value) {
  return capi::Succeeds(pdf, "SetOpacity", [&](CPDF& d) { return d.SetOpacity(value); });
}
ZIZI_API double pdfGetOpacity(PPDF pdf) {
  return capi::Value(pdf, "GetOpacity", [](CPDF& d) { return d.GetOpacity(); });
}
// Takes the pattern as text; pdfSetLineDashPatternEx takes it as count doubles. In both, phase is
// an integer, so a fractional phase such as 1.5 cannot be passed.
ZIZI_API int32_t pdfSetLineDashPattern(PPDF pdf, const char* dash, int32_t phase) {
  return capi::Succeeds(pdf, "SetLineDashPattern", [&](CPDF& d) { return d.SetLineDashPattern(dash, phase); });
}
ZIZI_API int32_t pdfSetLineDashPatternEx(PPDF pdf, const double* values, int32_t count, int32_t phase) {
  return capi::Succeeds(pdf, "SetLineDashPatternEx",
                        [&](CPDF& d) { return d.SetLineDashPatternEx(values, count, phase); });
}
ZIZI_API int32_t pdfResetLineDashPattern(PPDF pdf) {
  return capi::Succeeds(pdf, "ResetLineDashPattern", [](CPDF& d) { return d.ResetLineDashPattern(); });
}

}  // extern "C"
