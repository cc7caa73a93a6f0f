// Document settings with range checks, viewer preferences, print settings
// and the catalog's language. A value out of range is reported and leaves
// the stored value as it was.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "document/pdf.h"
#include "foundation/error_codes.h"

namespace ZADADU {

namespace {

// Stores value when it is in range, else reports error under operation.
EngineResult Store(CPDF& document, int32_t value, int32_t& field, bool inRange, EngineResult error,
                   const char* operation) {
  if (!inRange) return document.ReportError(error, operation);
  field = value;
  return 0;
}

}  // namespace

// Both ends count, so 0 and 14 are stored and 15 is refused. The value 14 is the one the signature
// code tests for as kPdfA.
EngineResult CPDF::SetPDFVersion(int32_t value) {
  return Store(*this, value, pdfVersion, value >= 0 && value <= 14, kInvalidValue, "SetPDFVersion");
}

EngineResult CPDF::SetCompressionFilter(int32_t value) {
  // The defined values have a gap: 4, 5 and 6 lie between 3 and 7 and are refused. A plain upper
  // bound of 7 would let them through.
  const bool defined = (value >= 0 && value <= 3) || value == 7;
  return Store(*this, value, compressionFilter, defined, kEnumNotDefined, "SetCompressionFilter");
}

EngineResult CPDF::SetCompressionLevel(int32_t value) {
  return Store(*this, value, compressionLevel, value >= 0 && value <= 3, kInvalidValue, "SetCompressionLevel");
}

// Zero is the one hole in the range from -1000 to 1000: -1 and 1 are stored, while 0 and 1001 are
// refused.
EngineResult CPDF::SetJPEGQuality(int32_t value) {
  // Negative qualities are passed on to the encoders as they are.
  const bool valid = value != 0 && value >= -1000 && value <= 1000;
  return Store(*this, value, jpegQuality, valid, kInvalidValue, "SetJPEGQuality");
}

EngineResult CPDF::SetResolution(int32_t value) {
  return Store(*this, value, resolution, value >= 72 && value <= 4800, kInvalidValue, "SetResolution");
}

// Each whole number from 4 to 24 passes, so code that reads the field can also meet depths such as
// 5 or 17.
EngineResult CPDF::SetDefBitsPerPixel(int32_t value) {
  return Store(*this, value, defBitsPerPixel, value >= 4 && value <= 24, kInvalidValue, "SetDefBitsPerPixel");
}

EngineResult CPDF::SetTabLen(int32_t value) {
  return Store(*this, value, tabLen, value >= 1 && value <= 256, kInvalidValue, "SetTabLen");
}

// The value picks a mode and is not an amount, so a bad one is reported as kEnumNotDefined, as in
// SetCompressionFilter.
EngineResult CPDF::SetBidiMode(int32_t value) {
  return Store(*this, value, bidiMode, value >= 0 && value <= 2, kEnumNotDefined, "SetBidiMode");
}

void CPDF::SetTrapped(bool value) noexcept {
  flags.trapped = value;
  // Records that a choice was made, so that an explicit false can be told from a value that was
  // not set.
  flags.trappedSet = true;
}

void CPDF::SetGStateFlags(int32_t value, bool reset) noexcept {
  // Without reset, bits are only added: 1 followed by 4 leaves 5. Taking a bit away needs reset
  // with the complete new set.
  gstate.gstateFlags = reset ? value : (gstate.gstateFlags | value);
}

void CPDF::SetViewerPreferences(int32_t prefs, int32_t additional) noexcept {
  // Zero clears both words, and additional is ignored in that case.
  if (prefs == 0) {
    viewerPrefs.prefs = 0;
    viewerPrefs.values = 0;
    return;
  }
  // Calls add up: prefs 1 and then 2 leave 3. A single bit cannot be withdrawn; the caller has to
  // clear with 0 and set the rest again.
  viewerPrefs.prefs |= static_cast<uint32_t>(prefs);
  viewerPrefs.values |= static_cast<uint32_t>(additional);
}

EngineResult CPDF::SetPrintSettings(int32_t duplex, int32_t pickTray, int32_t copies, int32_t scaling,
                                    const int32_t* ranges, int32_t rangeCount) {
  // Page ranges readers accept: first and last pages from 1, in order.
  if (ranges != nullptr && rangeCount > 0 && rangeCount <= INT32_MAX / 2)
    for (int32_t i = 0; i < rangeCount; ++i)
      if (ranges[2 * i] < 1 || ranges[2 * i] > ranges[2 * i + 1]) return ReportError(kInvalidValue, "SetPrintSettings");
  // The range list was checked in full above, so a bad pair returns before any setting has
  // changed. These four values are stored without a check.
  viewerPrefs.duplex = duplex;
  viewerPrefs.pickTrayByPDFSize = pickTray;
  viewerPrefs.numCopies = copies;
  viewerPrefs.printScaling = scaling;
  // The old ranges go before the early return below, so a call without ranges means no ranges, not
  // that the earlier ones are kept.
  viewerPrefs.printPageRange.FreeData();
  if (ranges == nullptr || rangeCount <= 0) return 0;
  // A count beyond what an int array can hold cannot be copied either.
  if (rangeCount > INT32_MAX / 2 || viewerPrefs.printPageRange.Append(ranges, rangeCount * 2) < 0)
    return ReportError(kOutOfMemory, "SetPrintSettings");
  return 0;
}

EngineResult CPDF::GetPrintSettings(::TPDFPrintSettings* settings) {
  if (settings == nullptr) return ReportError(kNullPointer, "GetPrintSettings");
  const int32_t count = viewerPrefs.printPageRange.GetCount();
  settings->DuplexMode = viewerPrefs.duplex;
  settings->NumCopies = viewerPrefs.numCopies;
  settings->PickTrayByPDFSize = viewerPrefs.pickTrayByPDFSize;
  // No copy is made here: the caller gets the pointer of the document's own array, which
  // SetPrintSettings frees on its next successful check. An empty array is shown as null.
  settings->PrintRanges = count > 0 ? viewerPrefs.printPageRange.GetData() : nullptr;
  // First and last pages lie one after the other in the array, so six stored numbers are three
  // ranges.
  settings->PrintRangesCount = count / 2;
  settings->PrintScaling = viewerPrefs.printScaling;
  std::memset(settings->Reserved, 0, sizeof settings->Reserved);
  return 0;
}

EngineResult CPDF::SetLanguage(const char* text) {
  // Null and empty text both remove the entry, after which GetLanguage returns null.
  if (text == nullptr || text[0] == 0) {
    catalog.language.reset();
    return 0;
  }
  // An existing string object is used again; one is created just for the first language or after a
  // removal.
  if (!catalog.language) catalog.language = std::make_unique<DualString>();
  if (catalog.language->SetA(text, static_cast<uint32_t>(std::strlen(text))) < 0)
    return ReportError(kOutOfMemory, "SetLanguage");
  return 0;
}

const char* CPDF::GetLanguage() const noexcept {
  if (!catalog.language) return nullptr;
  if (catalog.language->ansi != nullptr) return catalog.language->ansi;
  return reinterpret_cast<const char*>(catalog.language->wide);
}

}  // namespace ZADADU
