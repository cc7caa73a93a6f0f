// Exports of form field properties: the defaults new fields take and the
// setters of one field.
#include "capi/capi.h"
#include "kestrova.h"

using namespace ZADADU;

namespace {

// A default of the document that any value may take.
int32_t PutDefault(PPDF pdf, const char* operation, int32_t CPDF::*member, int32_t value) {
  // The lambda holds the parameters by reference, so capi::Succeeds has to run it before this
  // function returns.
  return capi::Succeeds(pdf, operation, [&](CPDF& d) {
    // The value is stored without a range check: a style of 99 is kept as 99 and read back as 99
    // by GetDefault.
    d.*member = value;
    // A status of 0 reports the store as done, since a plain assignment to the member cannot fail.
    return 0;
  });
}

// Reads the same member that PutDefault writes. The member pointer picks the field, so one body
// serves all six default getters. The number read is the answer and not a status, so it goes
// through capi::Value.
int32_t GetDefault(PPDF pdf, const char* operation, int32_t CPDF::*member) {
  return capi::Value(pdf, operation, [&](CPDF& d) { return d.*member; });
}

// Only the pointer type changes: no unit is copied or converted, and null stays null.
const char16_t* Utf16(const uint16_t* text) { return reinterpret_cast<const char16_t*>(text); }

}  // namespace

extern "C" {

ZIZI_API int32_t pdfSetFieldBackColor(PPDF pdf, uint32_t color) {
  // The member is signed, so the color is kept by its bit pattern: 0xFFFFFFFF is held as -1. A
  // caller of pdfGetFieldBackColor has to cast the result back to uint32_t to compare it with the
  // color it set.
  return PutDefault(pdf, "SetFieldBackColor", &CPDF::fieldBackColor, static_cast<int32_t>(color));
}
ZIZI_API int32_t pdfSetFieldBorderColor(PPDF pdf, uint32_t color) {
  return PutDefault(pdf, "SetFieldBorderColor", &CPDF::fieldBorderColor, static_cast<int32_t>(color));
}
ZIZI_API int32_t pdfSetFieldTextColor(PPDF pdf, uint32_t color) {
  // Unlike the back and border colors, this one goes through the document's own setter, whose
  // status becomes the result. Switching it to PutDefault would store the member but skip whatever
  // else that setter does.
  return capi::Succeeds(pdf, "SetFieldTextColor", [&](CPDF& d) { return d.SetFieldTextColor(color); });
}
ZIZI_API int32_t pdfSetBorderStyle(PPDF pdf, int32_t style) {
  return PutDefault(pdf, "SetBorderStyle", &CPDF::borderStyle, style);
}
ZIZI_API int32_t pdfSetCheckBoxChar(PPDF pdf, int32_t style) {
  return PutDefault(pdf, "SetCheckBoxChar", &CPDF::checkBoxChar, style);
}
ZIZI_API int32_t pdfSetIconColor(PPDF pdf, uint32_t color) {
  return PutDefault(pdf, "SetIconColor", &CPDF::iconColor, static_cast<int32_t>(color));
}
ZIZI_API int32_t pdfGetFieldBackColor(PPDF pdf) { return GetDefault(pdf, "GetFieldBackColor", &CPDF::fieldBackColor); }
ZIZI_API int32_t pdfGetFieldBorderColor(PPDF pdf) {
  return GetDefault(pdf, "GetFieldBorderColor", &CPDF::fieldBorderColor);
}
// Reads the member directly, although the matching export sets the color through a CPDF method.
ZIZI_API int32_t pdfGetFieldTextColor(PPDF pdf) { return GetDefault(pdf, "GetFieldTextColor", &CPDF::fieldTextColor); }
ZIZI_API int32_t pdfGetBorderStyle(PPDF pdf) { return GetDefault(pdf, "GetBorderStyle", &CPDF::borderStyle); }
ZIZI_API int32_t pdfGetCheckBoxChar(PPDF pdf) { return GetDefault(pdf, "GetCheckBoxChar", &CPDF::checkBoxChar); }
ZIZI_API int32_t pdfGetIconColor(PPDF pdf) { return GetDefault(pdf, "GetIconColor", &CPDF::iconColor); }
ZIZI_API int32_t pdfSetListFont(PPDF pdf, int32_t handle) {
  // A font handle is not stored as a plain default; a document method takes it and its status is
  // the result.
  return capi::Succeeds(pdf, "SetListFont", [&](CPDF& d) { return d.SetListFont(handle); });
}

ZIZI_API int32_t pdfSetFieldBBox(PPDF pdf, int32_t field, const TPDFRect* bbox) {
  return capi::Succeeds(pdf, "SetFieldBBox", [&](CPDF& d) {
    // A null rectangle is passed on as null, because the copy below would dereference it.
    if (bbox == nullptr) return d.SetFieldBBox(field, nullptr);
    // The members are picked by name, so the array keeps the order left, bottom, right, top
    // whatever order TPDFRect declares them in. Left 10, Bottom 20, Right 110 and Top 40 become
    // {10, 20, 110, 40}. The array lives only until the lambda returns.
    const double rect[4] = {bbox->Left, bbox->Bottom, bbox->Right, bbox->Top};
    return d.SetFieldBBox(field, rect);
  });
}
ZIZI_API int32_t pdfSetFieldBorderStyle(PPDF pdf, int32_t field, int32_t style) {
  return capi::Succeeds(pdf, "SetFieldBorderStyle", [&](CPDF& d) { return d.SetFieldBorderStyle(field, style); });
}
ZIZI_API int32_t pdfSetFieldBorderWidth(PPDF pdf, int32_t field, double width) {
  return capi::Succeeds(pdf, "SetFieldBorderWidth", [&](CPDF& d) { return d.SetFieldBorderWidth(field, width); });
}
ZIZI_API int32_t pdfSetFieldColor(PPDF pdf, int32_t field, int32_t colorType, int32_t colorSpace, uint32_t color) {
  // colorType and colorSpace are both int32_t, so the compiler would accept them swapped; keep the
  // order of the export.
  return capi::Succeeds(pdf, "SetFieldColor",
                        [&](CPDF& d) { return d.SetFieldColor(field, colorType, colorSpace, color); });
}
ZIZI_API int32_t pdfSetFieldFlags(PPDF pdf, int32_t field, uint32_t flags, int32_t reset) {
  // The C interface carries reset as an int32_t. It passes through capi::Bool and the comparison
  // to become the bool the document method takes, while flags keep all 32 bits.
  return capi::Succeeds(pdf, "SetFieldFlags",
                        [&](CPDF& d) { return d.SetFieldFlags(field, flags, capi::Bool(reset) != 0); });
}
ZIZI_API int32_t pdfSetFieldFontSize(PPDF pdf, int32_t field, double fontSize) {
  return capi::Succeeds(pdf, "SetFieldFontSize", [&](CPDF& d) { return d.SetFieldFontSize(field, fontSize); });
}
ZIZI_API int32_t pdfSetFieldHighlightMode(PPDF pdf, int32_t field, int32_t mode) {
  return capi::Succeeds(pdf, "SetFieldHighlightMode", [&](CPDF& d) { return d.SetFieldHighlightMode(field, mode); });
}
ZIZI_API int32_t pdfSetFieldMapNameA(PPDF pdf, int32_t field, const char* name) {
  return capi::Succeeds(pdf, "SetFieldMapNameA", [&](CPDF& d) { return d.SetFieldMapNameA(field, name); });
}
ZIZI_API int32_t pdfSetFieldMapNameW(PPDF pdf, int32_t field, const uint16_t* name) {
  // The field number and the status are handled as in the A form; only the name needs the cast to
  // char16_t.
  return capi::Succeeds(pdf, "SetFieldMapNameW", [&](CPDF& d) { return d.SetFieldMapNameW(field, Utf16(name)); });
}
ZIZI_API int32_t pdfSetFieldName(PPDF pdf, int32_t field, const char* newName) {
  return capi::Succeeds(pdf, "SetFieldName", [&](CPDF& d) { return d.SetFieldName(field, newName); });
}
ZIZI_API int32_t pdfSetFieldOrientation(PPDF pdf, int32_t field, int32_t value) {
  return capi::Succeeds(pdf, "SetFieldOrientation", [&](CPDF& d) { return d.SetFieldOrientation(field, value); });
}
ZIZI_API int32_t pdfSetFieldTextAlign(PPDF pdf, int32_t field, int32_t align) {
  return capi::Succeeds(pdf, "SetFieldTextAlign", [&](CPDF& d) { return d.SetFieldTextAlign(field, align); });
}
ZIZI_API int32_t pdfSetFieldToolTipA(PPDF pdf, int32_t field, const char* value) {
  return capi::Succeeds(pdf, "SetFieldToolTipA", [&](CPDF& d) { return d.SetFieldToolTipA(field, value); });
}
ZIZI_API int32_t pdfSetFieldToolTipW(PPDF pdf, int32_t field, const uint16_t* value) {
  return capi::Succeeds(pdf, "SetFieldToolTipW", [&](CPDF& d) { return d.SetFieldToolTipW(field, Utf16(value)); });
}
ZIZI_API int32_t pdfSetMaxFieldLen(PPDF pdf, int32_t txtField, int32_t maxLen) {
  return capi::Succeeds(pdf, "SetMaxFieldLen", [&](CPDF& d) { return d.SetMaxFieldLen(txtField, maxLen); });
}

}  // extern "C"
