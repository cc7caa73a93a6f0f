// Exports of extended graphics states.
#include "document/capi.h"
#include "output/ext_gstate.h"

using namespace ZADADU;

extern "C" {

// To be called before the caller fills in any field, as the whole record is reset first. It
// touches no document, so it runs without the capi wrappers and gives 0 for a null record, 1
// otherwise.
ZIZI_API int32_t pdfInitExtGState(ExtGStateRecord* record) {
  if (record == nullptr) return 0;
  *record = ExtGStateRecord{};
  record->AutoStrokeAdjust = kUnsetInt;
  record->FlatnessTol = -1.0f;
  record->OverPrintFill = kUnsetInt;
  record->OverPrintStroke = kUnsetInt;
  record->OverPrintMode = kUnsetInt;
  record->RenderingIntent = kDefaultIntent;
  record->SmoothnessTol = -1.0f;
  // 0 is a valid alpha, fully transparent, so a negative number marks the field as not set.
  record->FillAlpha = -1.0f;
  record->StrokeAlpha = -1.0f;
  record->AlphaIsShape = kUnsetInt;
  record->TextKnockout = kUnsetInt;
  return 1;
}

ZIZI_API int32_t pdfCreateExtGState(PPDF pdf, const ExtGStateRecord* record) {
  return capi::Value(pdf, "CreateExtGState", [&](CPDF& d) { return d.CreateExtGState(record); });
}

ZIZI_API int32_t pdfSetExtGState(PPDF pdf, int32_t handle) {
  return capi::Succeeds(pdf, "SetExtGState", [&](CPDF& d) { return d.SetExtGState(handle); });
}

}  // extern "C"
