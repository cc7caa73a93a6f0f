// Exports of actions and document-level JavaScript.
#include "capi/capi.h"

using namespace ZADADU;

namespace {

// Views the caller's 16-bit units as char16_t without copying or converting them, because the two
// are distinct types in C++ even at equal width. A null pointer stays null, and the result points
// into the caller's own buffer, so it is valid only as long as that buffer is.
const char16_t* Units(const uint16_t* text) { return reinterpret_cast<const char16_t*>(text); }

}  // namespace

extern "C" {

ZIZI_API int32_t pdfCreateGoToAction(PPDF pdf, int32_t destType, int32_t pageNum, double a, double b, double c,
                                     double d) {
  // The lambda calls the document doc, unlike its neighbours, because d is already the fourth
  // destination number; naming the document d would hide that number inside the lambda.
  return capi::Value(pdf, "CreateGoToAction",
                     [&](CPDF& doc) { return doc.CreateGoToAction(destType, pageNum, a, b, c, d); });
}

// Returns the operation's own number rather than a 1 or 0 success flag, so a failure arrives as an
// error code in the place of the action. A null document gives 0 before fileName is looked at.
ZIZI_API int32_t pdfCreateGoToRAction(PPDF pdf, const char* fileName, int32_t pageIndex) {
  return capi::Value(pdf, "CreateGoToRAction", [&](CPDF& d) { return d.CreateGoToRAction(fileName, pageIndex); });
}

ZIZI_API int32_t pdfCreateGoToRActionExA(PPDF pdf, const char* fileName, const char* destName, int32_t newWindow) {
  return capi::Value(pdf, "CreateGoToRActionEx", [&](CPDF& d) {
    // Any nonzero newWindow counts as true: 5 becomes 1 in Bool, and the comparison then makes it
    // the bool the engine method takes; only 0 gives false.
    return d.CreateGoToRActionExA(fileName, destName, capi::Bool(newWindow) != 0);
  });
}

// Only the destination name is wide here; fileName stays a char string as in the A form. Both
// forms report under the same operation name, so a report does not tell which of them was called.
ZIZI_API int32_t pdfCreateGoToRActionExW(PPDF pdf, const char* fileName, const uint16_t* destName,
                                         int32_t newWindow) {
  return capi::Value(pdf, "CreateGoToRActionEx", [&](CPDF& d) {
    return d.CreateGoToRActionExW(fileName, Units(destName), capi::Bool(newWindow) != 0);
  });
}

ZIZI_API int32_t pdfCreateImpDataActionA(PPDF pdf, const char* dataFile) {
  // This pair keeps the A or W suffix in its operation name, so its reports do tell the two forms
  // apart.
  return capi::Value(pdf, "CreateImpDataActionA", [&](CPDF& d) { return d.CreateImpDataActionA(dataFile); });
}

ZIZI_API int32_t pdfCreateImpDataActionW(PPDF pdf, const uint16_t* dataFile) {
  return capi::Value(pdf, "CreateImpDataActionW", [&](CPDF& d) { return d.CreateImpDataActionW(Units(dataFile)); });
}

ZIZI_API int32_t pdfCreateJSActionA(PPDF pdf, const char* script) {
  // The reported name spells out JavaScript while the export says JS; a search for the export's
  // name will not find its error reports.
  return capi::Value(pdf, "CreateJavaScriptActionA", [&](CPDF& d) { return d.CreateJSActionA(script); });
}

ZIZI_API int32_t pdfCreateJSActionW(PPDF pdf, const uint16_t* script) {
  return capi::Value(pdf, "CreateJavaScriptActionW", [&](CPDF& d) { return d.CreateJSActionW(Units(script)); });
}

ZIZI_API int32_t pdfCreateLaunchAction(PPDF pdf, int32_t operation, const char* fileName, const char* defaultDir,
                                       const char* parameters, int32_t newWindow) {
  // The quoted name is the label for error reports; the operation parameter is a separate number
  // that goes to the engine unchanged, as do the three strings.
  return capi::Value(pdf, "CreateLaunchAction", [&](CPDF& d) {
    return d.CreateLaunchAction(operation, fileName, defaultDir, parameters, capi::Bool(newWindow) != 0);
  });
}

ZIZI_API int32_t pdfCreateNamedAction(PPDF pdf, int32_t name) {
  return capi::Value(pdf, "CreateNamedAction", [&](CPDF& d) { return d.CreateNamedAction(name); });
}

ZIZI_API int32_t pdfCreateResetAction(PPDF pdf) {
  // Nothing is captured because the action is created from the document alone; the same holds for
  // the count queries below.
  return capi::Value(pdf, "CreateResetAction", [](CPDF& d) { return d.CreateResetAction(); });
}

ZIZI_API int32_t pdfCreateSubmitAction(PPDF pdf, int32_t flags, const char* url) {
  return capi::Value(pdf, "CreateSubmitAction", [&](CPDF& d) { return d.CreateSubmitAction(flags, url); });
}

ZIZI_API int32_t pdfCreateURIAction(PPDF pdf, const char* url) {
  return capi::Value(pdf, "CreateURIAction", [&](CPDF& d) { return d.CreateURIAction(url); });
}

// Turns the engine's convention round: a code of 0 from the engine becomes 1 for the caller, and
// another code becomes 0. The caller therefore learns that the call failed but not which code it
// was. The four integers share one type, so swapping actHandle and objHandle still compiles.
ZIZI_API int32_t pdfAddActionToObj(PPDF pdf, int32_t objType, int32_t event, int32_t actHandle, int32_t objHandle) {
  return capi::Succeeds(pdf, "AddActionToObj",
                        [&](CPDF& d) { return d.AddActionToObj(objType, event, actHandle, objHandle); });
}

// Names the action to detach by its handle, where the Ex form below names it by its position on
// the object.
ZIZI_API int32_t pdfDeleteActionFromObj(PPDF pdf, int32_t objType, int32_t actHandle, int32_t objHandle) {
  return capi::Succeeds(pdf, "DeleteActionFromObj",
                        [&](CPDF& d) { return d.DeleteActionFromObj(objType, actHandle, objHandle); });
}

// The object handle comes before the action index here, while the form above puts the action
// before the object. Moving a call from one to the other means reordering the arguments, and the
// compiler will not notice a mistake.
ZIZI_API int32_t pdfDeleteActionFromObjEx(PPDF pdf, int32_t objType, int32_t objHandle, int32_t actIndex) {
  return capi::Succeeds(pdf, "DeleteActionFromObjEx",
                        [&](CPDF& d) { return d.DeleteActionFromObjEx(objType, objHandle, actIndex); });
}

// A result of 0 is ambiguous: it is an empty count, but also what a null document gives.
ZIZI_API int32_t pdfGetActionCount(PPDF pdf) {
  return capi::Value(pdf, "GetActionCount", [](CPDF& d) { return d.GetActionCount(); });
}

ZIZI_API int32_t pdfGetActionType(PPDF pdf, int32_t actHandle) {
  return capi::Value(pdf, "GetActionType", [&](CPDF& d) { return d.GetActionType(actHandle); });
}

// Finds the action through its object and index, so the caller needs no action handle, unlike
// pdfGetActionType.
ZIZI_API int32_t pdfGetActionTypeEx(PPDF pdf, int32_t objType, int32_t objHandle, int32_t actIndex) {
  return capi::Value(pdf, "GetActionTypeEx",
                     [&](CPDF& d) { return d.GetActionTypeEx(objType, objHandle, actIndex); });
}

ZIZI_API int32_t pdfGetObjActionCount(PPDF pdf, int32_t objType, int32_t objHandle) {
  return capi::Value(pdf, "GetObjActionCount", [&](CPDF& d) { return d.GetObjActionCount(objType, objHandle); });
}

ZIZI_API int32_t pdfChangeJavaScriptActionA(PPDF pdf, int32_t actHandle, const char* script) {
  return capi::Succeeds(pdf, "ChangeJavaScriptActionA",
                        [&](CPDF& d) { return d.ChangeJavaScriptActionA(actHandle, script); });
}

ZIZI_API int32_t pdfChangeJavaScriptActionW(PPDF pdf, int32_t actHandle, const uint16_t* script) {
  return capi::Succeeds(pdf, "ChangeJavaScriptActionW",
                        [&](CPDF& d) { return d.ChangeJavaScriptActionW(actHandle, Units(script)); });
}

// A null result covers a null document as well as an exception in the engine, since a pointer
// cannot carry an error code. The wrapper itself never writes length or unicode, so test the
// pointer before using either. The type is void, so the caller has to settle the character width
// before reading the text.
ZIZI_API const void* pdfGetJavaScriptAction(PPDF pdf, int32_t actHandle, int32_t* length, int32_t* unicode) {
  return capi::Value(pdf, "GetJavaScriptAction",
                     [&](CPDF& d) { return d.GetJavaScriptAction(actHandle, length, unicode); });
}

// Reaches the script by object and index and has a third output, event. A null document leaves all
// three outputs untouched.
ZIZI_API const void* pdfGetJavaScriptAction2(PPDF pdf, int32_t objType, int32_t objHandle, int32_t actIndex,
                                             int32_t* length, int32_t* unicode, int32_t* event) {
  return capi::Value(pdf, "GetJavaScriptAction2", [&](CPDF& d) {
    return d.GetJavaScriptAction2(objType, objHandle, actIndex, length, unicode, event);
  });
}

// Passes on the number the engine returns, while the Change functions below reduce their outcome
// to 1 or 0; the two kinds of result must not be tested the same way.
ZIZI_API int32_t pdfAddJavaScriptA(PPDF pdf, const char* name, const char* script) {
  return capi::Value(pdf, "AddJavaScript", [&](CPDF& d) { return d.AddJavaScriptA(name, script); });
}

// The script is wide but its name is still a char string; pdfChangeJavaScriptNameW is the call
// here that takes a wide name.
ZIZI_API int32_t pdfAddJavaScriptW(PPDF pdf, const char* name, const uint16_t* script) {
  return capi::Value(pdf, "AddJavaScript", [&](CPDF& d) { return d.AddJavaScriptW(name, Units(script)); });
}

ZIZI_API int32_t pdfChangeJavaScriptA(PPDF pdf, int32_t handle, const char* script) {
  return capi::Succeeds(pdf, "ChangeJavaScriptA", [&](CPDF& d) { return d.ChangeJavaScriptA(handle, script); });
}

ZIZI_API int32_t pdfChangeJavaScriptW(PPDF pdf, int32_t handle, const uint16_t* script) {
  return capi::Succeeds(pdf, "ChangeJavaScriptW",
                        [&](CPDF& d) { return d.ChangeJavaScriptW(handle, Units(script)); });
}

ZIZI_API int32_t pdfChangeJavaScriptNameA(PPDF pdf, int32_t handle, const char* name) {
  return capi::Succeeds(pdf, "ChangeJavaScriptNameA", [&](CPDF& d) { return d.ChangeJavaScriptNameA(handle, name); });
}

ZIZI_API int32_t pdfChangeJavaScriptNameW(PPDF pdf, int32_t handle, const uint16_t* name) {
  return capi::Succeeds(pdf, "ChangeJavaScriptNameW",
                        [&](CPDF& d) { return d.ChangeJavaScriptNameW(handle, Units(name)); });
}

ZIZI_API int32_t pdfGetJavaScriptCount(PPDF pdf) {
  return capi::Value(pdf, "GetJavaScriptCount", [](CPDF& d) { return d.GetJavaScriptCount(); });
}

ZIZI_API const void* pdfGetJavaScript(PPDF pdf, int32_t handle, int32_t* length, int32_t* unicode) {
  return capi::Value(pdf, "GetJavaScript", [&](CPDF& d) { return d.GetJavaScript(handle, length, unicode); });
}

// Looks the script up by a char name instead of a handle; the result and both outputs follow the
// same rules as in pdfGetJavaScript.
ZIZI_API const void* pdfGetJavaScriptEx(PPDF pdf, const char* name, int32_t* length, int32_t* unicode) {
  return capi::Value(pdf, "GetJavaScriptEx", [&](CPDF& d) { return d.GetJavaScriptEx(name, length, unicode); });
}

ZIZI_API const void* pdfGetJavaScriptName(PPDF pdf, int32_t handle, int32_t* length, int32_t* unicode) {
  return capi::Value(pdf, "GetJavaScriptName",
                     [&](CPDF& d) { return d.GetJavaScriptName(handle, length, unicode); });
}

}  // extern "C"
