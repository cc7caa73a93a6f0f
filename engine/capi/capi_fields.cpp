// Exports of form fields: creation, the field tree, check states, the
// actions that name fields and the formatting scripts of text fields.
#include "capi/capi.h"

using namespace ZADADU;

extern "C" {

// Creates, finds and deletes form fields and attaches images, actions and formats to them, each by
// one call on the document. Create and find calls go through capi::Value because their number is
// the answer; changes to what already exists go through capi::Succeeds, which takes a status.
// Flags pass through capi::Bool so that the document methods receive a real bool. Parameters are
// captured by reference, so each lambda must run before its export returns.
ZIZI_API int32_t pdfCreateTextField(PPDF pdf, const char* name, int32_t parent, int32_t multiLine, int32_t maxLen,
                                    double posX, double posY, double width, double height) {
  return capi::Value(pdf, "CreateTextField", [&](CPDF& d) {
    // multiLine stands after parent here, while check boxes, radio buttons, combo boxes and list
    // boxes take their flag before parent. int32_t converts to bool without a cast, so a swapped
    // pair would compile and a parent of 5 would arrive as true.
    return d.CreateTextField(name, parent, capi::Bool(multiLine) != 0, maxLen, posX, posY, width, height);
  });
}

ZIZI_API int32_t pdfCreateCheckBox(PPDF pdf, const char* name, const char* expValue, int32_t checked,
                                   int32_t parent, double posX, double posY, double width, double height) {
  return capi::Value(pdf, "CreateCheckBox", [&](CPDF& d) {
    // name and expValue are both const char*, so nothing but their order tells them apart.
    return d.CreateCheckBox(name, expValue, capi::Bool(checked) != 0, parent, posX, posY, width, height);
  });
}

ZIZI_API int32_t pdfCreateRadioButton(PPDF pdf, const char* name, const char* expValue, int32_t checked,
                                      int32_t parent, double posX, double posY, double width, double height) {
  return capi::Value(pdf, "CreateRadioButton", [&](CPDF& d) {
    return d.CreateRadioButton(name, expValue, capi::Bool(checked) != 0, parent, posX, posY, width, height);
  });
}

ZIZI_API int32_t pdfCreateComboBox(PPDF pdf, const char* name, int32_t sort, int32_t parent, double posX,
                                   double posY, double width, double height) {
  return capi::Value(pdf, "CreateComboBox", [&](CPDF& d) {
    // The caller's number for sort stops here; the document method sees just true or false.
    return d.CreateComboBox(name, capi::Bool(sort) != 0, parent, posX, posY, width, height);
  });
}

ZIZI_API int32_t pdfCreateListBox(PPDF pdf, const char* name, int32_t sort, int32_t parent, double posX,
                                  double posY, double width, double height) {
  return capi::Value(pdf, "CreateListBox", [&](CPDF& d) {
    return d.CreateListBox(name, capi::Bool(sort) != 0, parent, posX, posY, width, height);
  });
}

ZIZI_API int32_t pdfAddButtonImage(PPDF pdf, int32_t button, int32_t state, const char* caption,
                                   const char* imageFile) {
  return capi::Succeeds(pdf, "AddButtonImage",
                        [&](CPDF& d) { return d.AddButtonImage(button, state, caption, imageFile); });
}

ZIZI_API int32_t pdfAddButtonImageEx(PPDF pdf, int32_t button, int32_t state, const char* caption,
                                     const TBitmap* bitmap) {
  // The bitmap form passes the same operation name as the file form, so that name alone does not
  // tell which of the two exports was called.
  return capi::Succeeds(pdf, "AddButtonImage",
                        [&](CPDF& d) { return d.AddButtonImageEx(button, state, caption, bitmap); });
}

ZIZI_API int32_t pdfCreateButtonA(PPDF pdf, const char* name, const char* caption, int32_t parent, double posX,
                                  double posY, double width, double height) {
  return capi::Value(pdf, "CreateButtonA",
                     [&](CPDF& d) { return d.CreateButtonA(name, caption, parent, posX, posY, width, height); });
}

ZIZI_API int32_t pdfCreateButtonW(PPDF pdf, const char* name, const uint16_t* caption, int32_t parent,
                                  double posX, double posY, double width, double height) {
  return capi::Value(pdf, "CreateButtonW", [&](CPDF& d) {
    // Only the caption is wide; the field name stays a char string as in pdfCreateButtonA. The
    // cast leaves the units, and a null caption, as they are.
    return d.CreateButtonW(name, reinterpret_cast<const char16_t*>(caption), parent, posX, posY, width, height);
  });
}

ZIZI_API int32_t pdfCreateGroupField(PPDF pdf, const char* name, int32_t parent) {
  // A group field gets no position or size, just a name and the parent that places it in the field
  // tree.
  return capi::Value(pdf, "CreateGroupField", [&](CPDF& d) { return d.CreateGroupField(name, parent); });
}

ZIZI_API int32_t pdfDeleteField(PPDF pdf, int32_t field) {
  return capi::Succeeds(pdf, "DeleteField", [&](CPDF& d) { return d.DeleteField(field); });
}

ZIZI_API int32_t pdfDeleteFieldEx(PPDF pdf, const char* name) {
  // Addresses the field by name where pdfDeleteField takes its number. The name goes straight to
  // the document, without a detour through pdfFindFieldA.
  return capi::Succeeds(pdf, "DeleteFieldEx", [&](CPDF& d) { return d.DeleteFieldEx(name); });
}

ZIZI_API int32_t pdfFindFieldA(PPDF pdf, const char* name) {
  return capi::Value(pdf, "FindFieldA", [&](CPDF& d) { return d.FindFieldA(name); });
}

ZIZI_API int32_t pdfFindFieldW(PPDF pdf, const uint16_t* name) {
  // The name is wide here although the create calls take char names, so matching the two forms is
  // left to the document method.
  return capi::Value(pdf, "FindFieldW",
                     [&](CPDF& d) { return d.FindFieldW(reinterpret_cast<const char16_t*>(name)); });
}

ZIZI_API int32_t pdfCheckFieldNames(PPDF pdf) {
  // The number the check returns is the answer, so it is passed on and not treated as a status.
  return capi::Value(pdf, "CheckFieldNames", [](CPDF& d) { return d.CheckFieldNames(); });
}

ZIZI_API int32_t pdfSetCheckBoxState(PPDF pdf, int32_t field, int32_t checked) {
  return capi::Succeeds(pdf, "SetCheckBoxState",
                        [&](CPDF& d) { return d.SetCheckBoxState(field, capi::Bool(checked) != 0); });
}

ZIZI_API int32_t pdfAddFieldToFormAction(PPDF pdf, int32_t action, int32_t field, int32_t include) {
  // action comes first and field second; both are int32_t, so a swap would compile.
  return capi::Succeeds(pdf, "AddFieldToFormAction",
                        [&](CPDF& d) { return d.AddFieldToFormAction(action, field, capi::Bool(include) != 0); });
}

ZIZI_API int32_t pdfAddFieldToHideAction(PPDF pdf, int32_t action, int32_t field) {
  // No flag goes with the added field: hide is passed to pdfCreateHideAction and not here.
  return capi::Succeeds(pdf, "AddFieldToHideAction", [&](CPDF& d) { return d.AddFieldToHideAction(action, field); });
}

ZIZI_API int32_t pdfCreateHideAction(PPDF pdf, int32_t field, int32_t hide) {
  // One field is given at creation; further ones follow through pdfAddFieldToHideAction, which
  // needs the action's number.
  return capi::Value(pdf, "CreateHideAction",
                     [&](CPDF& d) { return d.CreateHideAction(field, capi::Bool(hide) != 0); });
}

ZIZI_API int32_t pdfSetDateTimeFormat(PPDF pdf, int32_t field, int32_t fmt) {
  return capi::Succeeds(pdf, "SetDateTimeFormat", [&](CPDF& d) { return d.SetDateTimeFormat(field, fmt); });
}

ZIZI_API int32_t pdfSetNumberFormat(PPDF pdf, int32_t field, int32_t sepStyle, int32_t decimals, int32_t negStyle,
                                    const char* currStr, int32_t prepend) {
  return capi::Succeeds(pdf, "SetNumberFormat", [&](CPDF& d) {
    // sepStyle, decimals and negStyle are all int32_t and would compile in any order, so they must
    // stay in the order of the export.
    return d.SetNumberFormat(field, sepStyle, decimals, negStyle, currStr, capi::Bool(prepend) != 0);
  });
}

}  // extern "C"
