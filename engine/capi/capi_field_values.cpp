// Exports of form-field values, the field queries and the tab order.
#include "capi/capi.h"

using namespace ZADADU;

namespace {

// Passes form-field values, field queries and tab-order requests to the document given as the
// first argument. Calls that return a status go through capi::Succeeds, while calls whose number
// matters to the caller go through capi::Value, in some cases beside an out-parameter. W only
// relabels 16-bit units as char16_t, so wide text is not copied here and null stays null. The
// lambdas capture parameters by reference and must therefore run before their export returns.
const char16_t* W(const uint16_t* text) { return reinterpret_cast<const char16_t*>(text); }

}  // namespace

extern "C" {

ZIZI_API int32_t pdfSetTextFieldValueA(PPDF pdf, int32_t field, const char* value, const char* defValue,
                                       int32_t align) {
  // Value, default and alignment go to the document in one call; the Ex forms below carry the
  // value alone.
  return capi::Succeeds(pdf, "SetTextFieldValueA",
                        [&](CPDF& d) { return d.SetTextFieldValueA(field, value, defValue, align); });
}

ZIZI_API int32_t pdfSetTextFieldValueW(PPDF pdf, int32_t field, const uint16_t* value, const uint16_t* defValue,
                                       int32_t align) {
  // Each string is cast on its own, so either one may be null and still arrives as null.
  return capi::Succeeds(pdf, "SetTextFieldValueW",
                        [&](CPDF& d) { return d.SetTextFieldValueW(field, W(value), W(defValue), align); });
}

ZIZI_API int32_t pdfSetTextFieldValueExA(PPDF pdf, int32_t field, const char* value) {
  return capi::Succeeds(pdf, "SetTextFieldValueExA", [&](CPDF& d) { return d.SetTextFieldValueExA(field, value); });
}

ZIZI_API int32_t pdfSetTextFieldValueExW(PPDF pdf, int32_t field, const uint16_t* value) {
  return capi::Succeeds(pdf, "SetTextFieldValueExW",
                        [&](CPDF& d) { return d.SetTextFieldValueExW(field, W(value)); });
}

ZIZI_API int32_t pdfAddValToChoiceFieldA(PPDF pdf, int32_t field, const char* expValue, const char* value,
                                         int32_t selected) {
  return capi::Succeeds(pdf, "AddValToChoiceFieldA", [&](CPDF& d) {
    // capi::Bool reads the C caller's flag before the comparison makes it a bool; the other flags
    // in this file take the same route, so they are all read by one rule.
    return d.AddValToChoiceFieldA(field, expValue, value, capi::Bool(selected) != 0);
  });
}

ZIZI_API int32_t pdfAddValToChoiceFieldW(PPDF pdf, int32_t field, const char* expValue, const uint16_t* value,
                                         int32_t selected) {
  return capi::Succeeds(pdf, "AddValToChoiceFieldW", [&](CPDF& d) {
    // Only value is wide. expValue stays a char string in both forms, and passing it through W
    // would not compile.
    return d.AddValToChoiceFieldW(field, expValue, W(value), capi::Bool(selected) != 0);
  });
}

ZIZI_API int32_t pdfSetFieldExpValue(PPDF pdf, int32_t field, int32_t valIndex, const char* value,
                                     const char* expValue, int32_t selected) {
  return capi::Succeeds(pdf, "SetFieldExpValue", [&](CPDF& d) {
    // Here value comes before expValue, the reverse of pdfAddValToChoiceFieldA. Both are const
    // char*, so a swap would compile. For an entry with value "Red" and expValue "r", this call
    // passes "Red" first and the other one "r".
    return d.SetFieldExpValue(field, valIndex, value, expValue, capi::Bool(selected) != 0);
  });
}

ZIZI_API int32_t pdfSetCheckBoxDefState(PPDF pdf, int32_t field, int32_t checked) {
  return capi::Succeeds(pdf, "SetCheckBoxDefState",
                        [&](CPDF& d) { return d.SetCheckBoxDefState(field, capi::Bool(checked) != 0); });
}

ZIZI_API int32_t pdfGetFieldCount(PPDF pdf) {
  return capi::Value(pdf, "GetFieldCount", [](CPDF& d) { return d.GetFieldCount(); });
}

ZIZI_API int32_t pdfGetPageFieldCount(PPDF pdf) {
  return capi::Value(pdf, "GetPageFieldCount", [](CPDF& d) { return d.GetPageFieldCount(); });
}

ZIZI_API int32_t pdfGetField(PPDF pdf, int32_t field, FieldRecord* record) {
  // The answer is written to record, which leaves the return value free for the status.
  return capi::Succeeds(pdf, "GetField", [&](CPDF& d) { return d.GetField(field, record); });
}

ZIZI_API int32_t pdfGetPageField(PPDF pdf, int32_t index, FieldRecord* record) {
  // The argument is an index in place of the field number that pdfGetField takes. It is not
  // translated here; the document has a separate method for it.
  return capi::Succeeds(pdf, "GetPageField", [&](CPDF& d) { return d.GetPageField(index, record); });
}

ZIZI_API int32_t pdfGetFieldType(PPDF pdf, int32_t field) {
  return capi::Value(pdf, "GetFieldType", [&](CPDF& d) { return d.GetFieldType(field); });
}

ZIZI_API int32_t pdfGetFieldGroupType(PPDF pdf, int32_t field) {
  return capi::Value(pdf, "GetFieldGroupType", [&](CPDF& d) { return d.GetFieldGroupType(field); });
}

ZIZI_API int32_t pdfGetFieldOrientation(PPDF pdf, int32_t field) {
  return capi::Value(pdf, "GetFieldOrientation", [&](CPDF& d) { return d.GetFieldOrientation(field); });
}

ZIZI_API int32_t pdfGetFieldBorderStyle(PPDF pdf, int32_t field) {
  return capi::Value(pdf, "GetFieldBorderStyle", [&](CPDF& d) { return d.GetFieldBorderStyle(field); });
}

ZIZI_API double pdfGetFieldBorderWidth(PPDF pdf, int32_t field) {
  // capi::Value keeps the type the lambda returns, here a double, so a width such as 0.5 is not
  // cut to an integer.
  return capi::Value(pdf, "GetFieldBorderWidth", [&](CPDF& d) { return d.GetFieldBorderWidth(field); });
}

ZIZI_API int32_t pdfGetFieldColor(PPDF pdf, int32_t field, int32_t colorType, int32_t* colorSpace,
                                  uint32_t* color) {
  // The color and its color space both come back through pointers, so the return value carries
  // just the status.
  return capi::Succeeds(pdf, "GetFieldColor",
                        [&](CPDF& d) { return d.GetFieldColor(field, colorType, colorSpace, color); });
}

ZIZI_API int32_t pdfGetFieldFlags(PPDF pdf, int32_t field) {
  // pdfSetFieldFlags takes the flags as uint32_t, but they come back as int32_t, so a result with
  // the top bit set reads as negative.
  return capi::Value(pdf, "GetFieldFlags", [&](CPDF& d) { return d.GetFieldFlags(field); });
}

ZIZI_API int32_t pdfGetFieldHighlightMode(PPDF pdf, int32_t field) {
  return capi::Value(pdf, "GetFieldHighlightMode", [&](CPDF& d) { return d.GetFieldHighlightMode(field); });
}

ZIZI_API int32_t pdfGetFieldTextAlign(PPDF pdf, int32_t field) {
  return capi::Value(pdf, "GetFieldTextAlign", [&](CPDF& d) { return d.GetFieldTextAlign(field); });
}

ZIZI_API int32_t pdfGetMaxFieldLen(PPDF pdf, int32_t field) {
  return capi::Value(pdf, "GetMaxFieldLen", [&](CPDF& d) { return d.GetMaxFieldLen(field); });
}

ZIZI_API int32_t pdfGetFieldName(PPDF pdf, int32_t field, const char** name) {
  // Two answers leave this call: the text pointer through name and the method's number through the
  // return value. That is why it uses capi::Value despite having an out-parameter.
  return capi::Value(pdf, "GetFieldName", [&](CPDF& d) { return d.GetFieldName(field, name); });
}

ZIZI_API int32_t pdfGetFieldMapName(PPDF pdf, int32_t field, const void** value, int32_t* unicode) {
  // The text pointer is untyped because one call serves both narrow and wide text. Look at unicode
  // before casting it to char or to 16-bit units.
  return capi::Value(pdf, "GetFieldMapName", [&](CPDF& d) { return d.GetFieldMapName(field, value, unicode); });
}

ZIZI_API int32_t pdfGetFieldToolTip(PPDF pdf, int32_t field, const void** value, int32_t* unicode) {
  return capi::Value(pdf, "GetFieldToolTip", [&](CPDF& d) { return d.GetFieldToolTip(field, value, unicode); });
}

ZIZI_API int32_t pdfGetTextFieldValue(PPDF pdf, int32_t field, const void** value, int32_t* valUnicode,
                                      const void** defValue, int32_t* defUnicode) {
  return capi::Succeeds(pdf, "GetTextFieldValue", [&](CPDF& d) {
    // Value and default have a flag each, so one can be wide while the other is not: valUnicode
    // belongs to value, defUnicode to defValue.
    return d.GetTextFieldValue(field, value, valUnicode, defValue, defUnicode);
  });
}

ZIZI_API int32_t pdfGetCheckBoxCharEx(PPDF pdf, int32_t field) {
  return capi::Value(pdf, "GetCheckBoxCharEx", [&](CPDF& d) { return d.GetCheckBoxCharEx(field); });
}

ZIZI_API int32_t pdfGetCheckBoxDefState(PPDF pdf, int32_t field) {
  return capi::Value(pdf, "GetCheckBoxDefState", [&](CPDF& d) { return d.GetCheckBoxDefState(field); });
}

ZIZI_API int32_t pdfGetFieldExpValCount(PPDF pdf, int32_t field) {
  return capi::Value(pdf, "GetFieldExpValCount", [&](CPDF& d) { return d.GetFieldExpValCount(field); });
}

ZIZI_API int32_t pdfGetFieldExpValue(PPDF pdf, int32_t field, const char** value) {
  return capi::Value(pdf, "GetFieldExpValue", [&](CPDF& d) { return d.GetFieldExpValue(field, value); });
}

ZIZI_API int32_t pdfGetFieldExpValueEx(PPDF pdf, int32_t field, int32_t valIndex, const char** value,
                                       const char** expValue, int32_t* selected) {
  return capi::Succeeds(pdf, "GetFieldExpValueEx", [&](CPDF& d) {
    // valIndex picks one entry, and its parts come back through three pointers. The order is
    // value, then expValue, as in pdfSetFieldExpValue.
    return d.GetFieldExpValueEx(field, valIndex, value, expValue, selected);
  });
}

ZIZI_API int32_t pdfSetFieldIndex(PPDF pdf, int32_t index, int32_t tabIndex) {
  // Both arguments are plain int32_t numbers, so a swap would compile: index names the entry and
  // tabIndex follows it.
  return capi::Succeeds(pdf, "SetFieldIndex", [&](CPDF& d) { return d.SetFieldIndex(index, tabIndex); });
}

ZIZI_API int32_t pdfGetFieldIndex(PPDF pdf, int32_t index) {
  // index plays the same part as the first argument of pdfSetFieldIndex and is handed on
  // unchanged.
  return capi::Value(pdf, "GetFieldIndex", [&](CPDF& d) { return d.GetFieldIndex(index); });
}

ZIZI_API int32_t pdfSortFieldsByIndex(PPDF pdf) {
  return capi::Succeeds(pdf, "SortFieldsByIndex", [](CPDF& d) { return d.SortFieldsByIndex(); });
}

ZIZI_API int32_t pdfSortFieldsByName(PPDF pdf) {
  return capi::Succeeds(pdf, "SortFieldsByName", [](CPDF& d) { return d.SortFieldsByName(); });
}

}  // extern "C"
