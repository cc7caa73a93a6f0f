// Exports of the document settings, memory and swap file, Unicode
// conversion, the self test and the version.
#include <cstring>
#include <functional>

#include "capi/capi.h"
#include "foundation/text_convert.h"

using namespace ZADADU;

namespace {

// A plain setter of an int field, a member of CPDF or an accessor function;
// always succeeds.
template <class Field>
int32_t Put(PPDF pdf, const char* operation, Field field, int32_t value) {
  return capi::Succeeds(pdf, operation, [&](CPDF& d) {
    // std::invoke accepts both kinds of field. With &CPDF::linkHighlightMode it yields that member
    // of d; with PageLayout it calls the function and yields the reference it returns. Either way
    // the assignment reaches the document and not a copy, so an accessor must return a reference.
    std::invoke(field, d) = value;
    return 0;
  });
}

// The reading counterpart of Put. It also serves fields whose setter goes through Set, because
// reading needs no check.
template <class Field>
int32_t Get(PPDF pdf, const char* operation, Field field) {
  return capi::Value(pdf, operation, [&](CPDF& d) { return static_cast<int32_t>(std::invoke(field, d)); });
}

// A setter that checks its value.
int32_t Set(PPDF pdf, const char* operation, EngineResult (CPDF::*setter)(int32_t), int32_t value) {
  // The setter's own EngineResult decides about success, so a refused value is reported to the
  // caller. The pointer type admits just setters with a single int32_t; those with more or other
  // parameters are written out below.
  return capi::Succeeds(pdf, operation, [&](CPDF& d) { return (d.*setter)(value); });
}

// This and the next two accessors exist because a pointer to a member of CPDF cannot name a field
// inside a nested object such as catalog or gstate. They return references so that Put can assign
// through them.
int32_t& PageLayout(CPDF& d) { return d.catalog.pageLayout; }
int32_t& PageMode(CPDF& d) { return d.catalog.pageMode; }
// This value lives in the graphics state, not in the document-wide settings, so whatever replaces
// gstate as a whole replaces the direction as well.
int32_t& DrawDirection(CPDF& d) { return d.gstate.drawDirection; }

// The same for the Boolean switches of the document's flags.
int32_t PutFlag(PPDF pdf, const char* operation, bool DocumentFlags::*flag, int32_t value) {
  return capi::Succeeds(pdf, operation, [&](CPDF& d) {
    // Stores true for any nonzero value. The flag is a member of DocumentFlags, one level below
    // CPDF, so it is applied to d.flags and cannot be passed to Put.
    d.flags.*flag = value != 0;
    return 0;
  });
}

// Returns exactly 1 or 0, whatever nonzero number the flag was set with.
int32_t GetFlag(PPDF pdf, const char* operation, bool DocumentFlags::*flag) {
  return capi::Value(pdf, operation, [&](CPDF& d) { return d.flags.*flag ? 1 : 0; });
}

const char16_t* Units(const uint16_t* text) { return reinterpret_cast<const char16_t*>(text); }
// The opposite direction, for text that the engine returns. Overload resolution picks it for a
// writable char16_t pointer, so one name serves arguments and results.
uint16_t* Units(char16_t* text) { return reinterpret_cast<uint16_t*>(text); }

}  // namespace

extern "C" {

// Typical of the checked settings: the setter goes through an engine method that can refuse the
// value, while the getter reads the field directly.
ZIZI_API int32_t pdfSetPDFVersion(PPDF pdf, int32_t version) {
  return Set(pdf, "SetPDFVersion", &CPDF::SetPDFVersion, version);
}
ZIZI_API int32_t pdfGetPDFVersion(PPDF pdf) { return Get(pdf, "GetPDFVersion", &CPDF::pdfVersion); }

ZIZI_API int32_t pdfSetCompressionFilter(PPDF pdf, int32_t filter) {
  return Set(pdf, "SetCompressionFilter", &CPDF::SetCompressionFilter, filter);
}
ZIZI_API int32_t pdfGetCompressionFilter(PPDF pdf) {
  return Get(pdf, "GetCompressionFilter", &CPDF::compressionFilter);
}

ZIZI_API int32_t pdfSetCompressionLevel(PPDF pdf, int32_t level) {
  return Set(pdf, "SetCompressionLevel", &CPDF::SetCompressionLevel, level);
}
ZIZI_API int32_t pdfGetCompressionLevel(PPDF pdf) { return Get(pdf, "GetCompressionLevel", &CPDF::compressionLevel); }

ZIZI_API int32_t pdfSetJPEGQuality(PPDF pdf, int32_t quality) {
  return Set(pdf, "SetJPEGQuality", &CPDF::SetJPEGQuality, quality);
}
ZIZI_API int32_t pdfGetJPEGQuality(PPDF pdf) { return Get(pdf, "GetJPEGQuality", &CPDF::jpegQuality); }

ZIZI_API int32_t pdfSetResolution(PPDF pdf, int32_t dpi) {
  return Set(pdf, "SetResolution", &CPDF::SetResolution, dpi);
}
ZIZI_API int32_t pdfGetResolution(PPDF pdf) { return Get(pdf, "GetResolution", &CPDF::resolution); }

ZIZI_API int32_t pdfSetDefBitsPerPixel(PPDF pdf, int32_t bits) {
  return Set(pdf, "SetDefBitsPerPixel", &CPDF::SetDefBitsPerPixel, bits);
}
ZIZI_API int32_t pdfGetDefBitsPerPixel(PPDF pdf) { return Get(pdf, "GetDefBitsPerPixel", &CPDF::defBitsPerPixel); }

ZIZI_API int32_t pdfSetTabLen(PPDF pdf, int32_t length) { return Set(pdf, "SetTabLen", &CPDF::SetTabLen, length); }
ZIZI_API int32_t pdfGetTabLen(PPDF pdf) { return Get(pdf, "GetTabLen", &CPDF::tabLen); }

ZIZI_API int32_t pdfSetBidiMode(PPDF pdf, int32_t mode) { return Set(pdf, "SetBidiMode", &CPDF::SetBidiMode, mode); }
ZIZI_API int32_t pdfGetBidiMode(PPDF pdf) { return Get(pdf, "GetBidiMode", &CPDF::bidiMode); }

// Put stores the number without a check, so pdfGetPageLayout returns whatever was passed in, even
// a value with no meaning as a layout. The page mode, link highlight mode and draw direction
// behave in the same way.
ZIZI_API int32_t pdfSetPageLayout(PPDF pdf, int32_t layout) { return Put(pdf, "SetPageLayout", PageLayout, layout); }
ZIZI_API int32_t pdfGetPageLayout(PPDF pdf) { return Get(pdf, "GetPageLayout", PageLayout); }

ZIZI_API int32_t pdfSetPageMode(PPDF pdf, int32_t mode) { return Put(pdf, "SetPageMode", PageMode, mode); }
ZIZI_API int32_t pdfGetPageMode(PPDF pdf) { return Get(pdf, "GetPageMode", PageMode); }

ZIZI_API int32_t pdfSetLinkHighlightMode(PPDF pdf, int32_t mode) {
  return Put(pdf, "SetLinkHighlightMode", &CPDF::linkHighlightMode, mode);
}
ZIZI_API int32_t pdfGetLinkHighlightMode(PPDF pdf) {
  return Get(pdf, "GetLinkHighlightMode", &CPDF::linkHighlightMode);
}

ZIZI_API int32_t pdfSetDrawDirection(PPDF pdf, int32_t direction) {
  return Put(pdf, "SetDrawDirection", DrawDirection, direction);
}
ZIZI_API int32_t pdfGetDrawDirection(PPDF pdf) { return Get(pdf, "GetDrawDirection", DrawDirection); }

ZIZI_API int32_t pdfSetNeedAppearance(PPDF pdf, int32_t value) {
  // needAppearances is an integer member of CPDF and not one of the DocumentFlags, so PutFlag does
  // not fit. capi::Bool converts the value first, because Put would store it as given.
  return Put(pdf, "SetNeedAppearance", &CPDF::needAppearances, capi::Bool(value));
}
ZIZI_API int32_t pdfGetNeedAppearance(PPDF pdf) { return Get(pdf, "GetNeedAppearance", &CPDF::needAppearances); }

ZIZI_API int32_t pdfSetSaveNewImageFormat(PPDF pdf, int32_t value) {
  return PutFlag(pdf, "SetSaveNewImageFormat", &DocumentFlags::saveNewImageFormat, value);
}
ZIZI_API int32_t pdfGetSaveNewImageFormat(PPDF pdf) {
  return GetFlag(pdf, "GetSaveNewImageFormat", &DocumentFlags::saveNewImageFormat);
}

ZIZI_API int32_t pdfSetUseTransparency(PPDF pdf, int32_t value) {
  return PutFlag(pdf, "SetUseTransparency", &DocumentFlags::useTransparency, value);
}
ZIZI_API int32_t pdfGetUseTransparency(PPDF pdf) {
  return GetFlag(pdf, "GetUseTransparency", &DocumentFlags::useTransparency);
}

ZIZI_API int32_t pdfSetUseVisibleCoords(PPDF pdf, int32_t value) {
  return capi::Succeeds(pdf, "SetUseVisibleCoords", [&](CPDF& d) {
    // Goes through the engine method although the getter reads a plain flag. Replacing this with
    // PutFlag would bypass SetUseVisibleCoords and anything it does besides setting the flag.
    d.SetUseVisibleCoords(value != 0);
    return 0;
  });
}
ZIZI_API int32_t pdfGetUseVisibleCoords(PPDF pdf) {
  return GetFlag(pdf, "GetUseVisibleCoords", &DocumentFlags::useVisibleCoords);
}

// Returns nothing to the caller. The zero in the lambda just gives capi::Value a result to carry,
// and it is then dropped.
ZIZI_API void pdfSetTrapped(PPDF pdf, int32_t value) {
  capi::Value(pdf, "SetTrapped", [&](CPDF& d) {
    d.SetTrapped(value != 0);
    return 0;
  });
}
ZIZI_API int32_t pdfGetTrapped(PPDF pdf) { return GetFlag(pdf, "GetTrapped", &DocumentFlags::trapped); }

// As with pdfSetTrapped, the result of the wrapper is discarded. Reset is a C truth value, so any
// nonzero number requests it, and the engine method decides how flags and reset combine.
ZIZI_API void pdfSetGStateFlags(PPDF pdf, int32_t flags, int32_t reset) {
  capi::Value(pdf, "SetGStateFlags", [&](CPDF& d) {
    d.SetGStateFlags(flags, reset != 0);
    return 0;
  });
}
ZIZI_API int32_t pdfGetGStateFlags(PPDF pdf) {
  // The flags sit inside gstate, out of reach of a pointer to a member of CPDF, so this is written
  // out instead of using Get.
  return capi::Value(pdf, "GetGStateFlags", [](CPDF& d) { return d.gstate.gstateFlags; });
}

// The method gives no result to test, so the lambda supplies the zero that stands for success.
ZIZI_API int32_t pdfSetViewerPreferences(PPDF pdf, int32_t prefs, int32_t additional) {
  return capi::Succeeds(pdf, "SetViewerPreferences", [&](CPDF& d) {
    d.SetViewerPreferences(prefs, additional);
    return 0;
  });
}
// The exported spelling is what callers bind to, and the operation name repeats it, so both have
// to stay as they are.
ZIZI_API int32_t pdfGetViewerPrefrences(PPDF pdf, int32_t* prefs, int32_t* additional) {
  return capi::Succeeds(pdf, "GetViewerPrefrences", [&](CPDF& d) {
    // Each output is optional: a caller that wants just one of the two values passes null for the
    // other, and the call still succeeds.
    if (prefs != nullptr) *prefs = static_cast<int32_t>(d.viewerPrefs.prefs);
    if (additional != nullptr) *additional = static_cast<int32_t>(d.viewerPrefs.values);
    return 0;
  });
}

// Ranges is a bare pointer, so rangeCount is the engine's sole information about its length and
// must not exceed what the array holds.
ZIZI_API int32_t pdfSetPrintSettings(PPDF pdf, int32_t duplex, int32_t pickTrayByPDFSize, int32_t numCopies,
                                     int32_t printScaling, const int32_t* ranges, int32_t rangeCount) {
  return capi::Succeeds(pdf, "SetPrintSettings", [&](CPDF& d) {
    return d.SetPrintSettings(duplex, pickTrayByPDFSize, numCopies, printScaling, ranges, rangeCount);
  });
}
ZIZI_API int32_t pdfGetPrintSettings(PPDF pdf, TPDFPrintSettings* settings) {
  return capi::Succeeds(pdf, "GetPrintSettings", [&](CPDF& d) { return d.GetPrintSettings(settings); });
}

ZIZI_API int32_t pdfSetLanguage(PPDF pdf, const char* language) {
  return capi::Succeeds(pdf, "SetLanguage", [&](CPDF& d) { return d.SetLanguage(language); });
}
// Hands out the engine's own pointer without a copy, so the text must be treated as read-only.
ZIZI_API const char* pdfGetLanguage(PPDF pdf) {
  return capi::Value(pdf, "GetLanguage", [](CPDF& d) { return d.GetLanguage(); });
}

// Returns the number that SetAllocBy yields through capi::Value, unlike the settings that go
// through Set and report a status.
ZIZI_API int32_t pdfSetAllocBy(PPDF pdf, int32_t kilobytes) {
  return capi::Value(pdf, "SetAllocBy", [&](CPDF& d) { return d.SetAllocBy(kilobytes); });
}
ZIZI_API int32_t pdfGetAllocBy(PPDF pdf) { return Get(pdf, "GetAllocBy", &CPDF::allocBy); }

// The short form of pdfSetUseSwapFileEx, with null for the folder. Both run under the name
// SetUseSwapFile and both turn use into a bool.
ZIZI_API int32_t pdfSetUseSwapFile(PPDF pdf, int32_t use, int32_t limitKB) {
  return capi::Succeeds(pdf, "SetUseSwapFile", [&](CPDF& d) { return d.SetUseSwapFileEx(use != 0, limitKB, nullptr); });
}
ZIZI_API int32_t pdfSetUseSwapFileEx(PPDF pdf, int32_t use, int32_t limitKB, const char* folder) {
  return capi::Succeeds(pdf, "SetUseSwapFile", [&](CPDF& d) { return d.SetUseSwapFileEx(use != 0, limitKB, folder); });
}

ZIZI_API uint32_t pdfCopyMem(const void* source, void* dest, uint32_t length) {
  // memmove allows source and destination to overlap, which memcpy would not. A null pointer or a
  // zero length skips the copy, yet length is returned all the same, so the result does not prove
  // that bytes were moved.
  if (source != nullptr && dest != nullptr && length > 0) std::memmove(dest, source, length);
  return length;
}
ZIZI_API void pdfCopyPtr(const void* value, const void** dest) {
  // Stores the address itself, not the data behind it. A null value is a valid thing to store;
  // just a null dest is ignored.
  if (dest != nullptr) *dest = value;
}
ZIZI_API uint32_t pdfStrLenA(const char* text) {
  // Null counts as an empty string, since strlen must not be given a null pointer. The result is
  // in bytes without the terminating zero, so a character that takes two bytes in UTF-8 counts as
  // 2.
  return text != nullptr ? static_cast<uint32_t>(std::strlen(text)) : 0;
}
ZIZI_API uint32_t pdfStrLenW(const uint16_t* text) {
  // The same treatment of null for 16-bit text, with the cast needed because WStrLen works on the
  // engine's character type.
  return text != nullptr ? static_cast<uint32_t>(WStrLen(Units(text))) : 0;
}
// This and the three functions below take no document handle and touch no state: the getters
// answer 0, and the setter ignores its argument.
ZIZI_API int32_t pdfGetAllocCount(void) { return 0; }
ZIZI_API int32_t pdfGetDenyAllocAt(void) { return 0; }
ZIZI_API int32_t pdfGetDenyCount(void) { return 0; }
ZIZI_API void pdfSetDenyAllocAt(int32_t) {}

ZIZI_API int32_t pdfSelfTest(PPDF pdf) {
  return capi::Succeeds(pdf, "SelfTest", [](CPDF& d) { return d.SelfTest(); });
}
// Calls a static method without a handle, so the version can be asked for before any document
// object exists.
ZIZI_API const char* pdfGetKestrovaVersion(void) { return CPDF::GetKestrovaVersion(); }

// The outer Units turns the engine's char16_t result into the type of the C interface. The caller
// gets the engine's pointer itself, so the text is not a separate copy that belongs to the caller.
ZIZI_API uint16_t* pdfConvToUnicode(PPDF pdf, const char* text, int32_t codePage) {
  return capi::Value(pdf, "ConvToUnicode", [&](CPDF& d) { return Units(d.ConvToUnicode(text, codePage)); });
}
ZIZI_API uint32_t* pdfUTF16ToUTF32(PPDF pdf, const uint16_t* text) {
  return capi::Value(pdf, "UTF16ToUTF32", [&](CPDF& d) { return d.UTF16ToUTF32(Units(text)); });
}
// Adds an output for the length, which need not equal the number of 16-bit units passed in:
// U+1F600 is the pair D83D DE00 in UTF-16 but a single UTF-32 unit.
ZIZI_API uint32_t* pdfUTF16ToUTF32Ex(PPDF pdf, const uint16_t* text, uint32_t* length) {
  return capi::Value(pdf, "UTF16ToUTF32Ex", [&](CPDF& d) { return d.UTF16ToUTF32Ex(Units(text), length); });
}
// Just the result needs Units here, because UTF-32 text is uint32_t on both sides.
ZIZI_API uint16_t* pdfUTF32ToUTF16(PPDF pdf, const uint32_t* text) {
  return capi::Value(pdf, "UTF32ToUTF16", [&](CPDF& d) { return Units(d.UTF32ToUTF16(text)); });
}
// The same difference in length applies in this direction: a single unit above U+FFFF becomes two
// 16-bit units.
ZIZI_API uint16_t* pdfUTF32ToUTF16Ex(PPDF pdf, const uint32_t* text, uint32_t* length) {
  return capi::Value(pdf, "UTF32ToUTF16Ex", [&](CPDF& d) { return Units(d.UTF32ToUTF16Ex(text, length)); });
}
// Takes no pointer, so a caller cannot release one particular text; the call acts on buffers that
// the CPDF object keeps. Copy any converted text that is still needed before calling it.
ZIZI_API int32_t pdfFreeUniBuf(PPDF pdf) {
  return capi::Succeeds(pdf, "FreeUniBuf", [](CPDF& d) { return d.FreeUniBuf(); });
}

}  // extern "C"
