// Actions that name form fields (hide, submit and reset), and the number
// and date formatting scripts of text fields.
#include <cstdio>
#include <cstring>
#include <new>

#include "document/pdf.h"
#include "foundation/error_codes.h"
#include "output/action.h"

namespace ZADADU {

namespace {

constexpr EngineResult kInvalidAction = MakeError(kErrArgument, 235);
constexpr EngineResult kInvalidField = MakeError(kErrArgument, 247);
constexpr EngineResult kNotFormAction = MakeError(kErrArgument, 248);
constexpr int32_t kEventKeystroke = 9, kEventFormat = 10;

// The field that takes a text field's scripts: the field a bare widget
// belongs to; a field with a name of its own holds its own.
CField* ScriptHolder(CField* field) { return field->ValueHolder(); }

}  // namespace

EngineResult CPDF::CreateHideAction(int32_t field, bool hide) {
  static const char kOp[] = "CreateHideAction";
  CField* target = acroForm.At(field);
  if (target == nullptr) return ReportError(kInvalidHandle, kOp);
  CAction* action = NewAction(kActHide);
  if (action == nullptr || action->fields.Add(&target->id) < 0) return ReportError(kOutOfMemory, kOp);
  action->flag = hide ? 1 : 0;
  return actions.GetCount() - 1;
}

EngineResult CPDF::AddFieldToFormAction(int32_t action, int32_t field, bool include) {
  static const char kOp[] = "AddFieldToFormAction";
  CField* target = acroForm.At(field);
  if (target == nullptr) return ReportError(kInvalidField, kOp);
  if (action < 0 || action >= actions.GetCount()) return ReportError(kInvalidAction, kOp);
  CAction* a = actions[action];
  if (a->type != kActResetForm && a->type != kActSubmitForm) return ReportError(kNotFormAction, kOp);
  if (a->fields.Add(&target->id) < 0) return ReportError(kOutOfMemory, kOp);
  // Bit 0 of the flags: the listed fields are the ones left out.
  a->param = include ? (a->param & ~1) : (a->param | 1);
  return 0;
}

EngineResult CPDF::AddFieldToHideAction(int32_t action, int32_t field) {
  static const char kOp[] = "AddFieldToHideAction";
  CField* target = acroForm.At(field);
  if (target == nullptr) return ReportError(kInvalidField, kOp);
  if (action < 0 || action >= actions.GetCount()) return ReportError(kInvalidAction, kOp);
  CAction* a = actions[action];
  if (a->fields.IndexOf(&target->id) >= 0) return 0;
  return a->fields.Add(&target->id) < 0 ? ReportError(kOutOfMemory, kOp) : 0;
}

namespace {

// Attaches a new script action to the holder's keystroke or format event.
// The holder may be the parent of same-named text fields, a group that
// the general action setter refuses, yet the field whose /AA readers
// consult. 0 or the code; a failure leaves no action behind.
EngineResult AttachScript(CPDF& d, CField* holder, const char* script, int32_t event, const char* op) {
  CAction* action = d.NewAction(kActJavaScript);
  if (action == nullptr) return d.ReportError(kOutOfMemory, op);
  EngineResult r = action->SetTextA(script, static_cast<uint32_t>(std::strlen(script))) < 0 ? kOutOfMemory : 0;
  if (r == 0 && !holder->additionalActions) {
    holder->additionalActions.reset(new (std::nothrow) EventActionList);
    if (!holder->additionalActions) r = kOutOfMemory;
  }
  if (r == 0) r = holder->additionalActions->Add(action, event);
  if (r < 0) {
    d.actions.PopDelete();
    return d.ReportError(r, op);
  }
  return 0;
}

}  // namespace

EngineResult CPDF::SetDateTimeFormat(int32_t field, int32_t format) {
  static const char kOp[] = "SetDateTimeFormat";
  CField* target = acroForm.At(field);
  if (target == nullptr || target->groupType != kFieldText) return ReportError(kInvalidHandle, kOp);
  static const char* const kFormats[] = {"m/d",          "m/d/yy",         "mm/dd/yy",      "mm/yy",
                                         "d-mmm",        "d-mmm-yy",       "dd-mmm-yy",     "yy-mm-dd",
                                         "mmm-yy",       "mmmm-yy",        "mmm d, yyyy",   "mmmm d, yyyy",
                                         "m/d/yy h:MM tt", "m/d/yy HH:MM", "0",             "1",
                                         "2",            "3"};
  if (format < 0 || format > 17) return ReportError(kEnumNotDefined, kOp);
  const char* keystroke = format <= 12 ? "AFDate_KeystrokeEx(" : format == 13 ? "AFDate_Keystroke(" : "AFTime_Keystroke(";
  const char* formatting = format <= 12 ? "AFDate_FormatEx(" : format == 13 ? "AFDate_Format(" : "AFTime_Format(";
  CField* holder = ScriptHolder(target);
  char script[64];
  std::snprintf(script, sizeof script, "%s\"%s\");", keystroke, kFormats[format]);
  if (const EngineResult r = AttachScript(*this, holder, script, kEventKeystroke, kOp); r < 0) return r;
  std::snprintf(script, sizeof script, "%s\"%s\");", formatting, kFormats[format]);
  return AttachScript(*this, holder, script, kEventFormat, kOp);
}

EngineResult CPDF::SetNumberFormat(int32_t field, int32_t separator, int32_t decimals, int32_t negative,
                                   const char* currency, bool currencyFirst) {
  static const char kOp[] = "SetNumberFormat";
  CField* target = acroForm.At(field);
  if (target == nullptr) return ReportError(kInvalidHandle, kOp);
  if (target->groupType != kFieldText) return ReportError(kNotTextField, kOp);
  CField* holder = ScriptHolder(target);
  const bool hasCurrency = currency != nullptr && *currency != 0;
  for (int32_t pass = 0; pass < 2; ++pass) {
    const char* function = pass == 0 ? "AFNumber_Keystroke" : "AFNumber_Format";
    std::snprintf(textBuffer, sizeof textBuffer, "%s(%d, %d, %d, 0, \"%s\", %s);", function, decimals, separator,
                  negative, hasCurrency ? currency : "", currencyFirst ? "true" : "false");
    if (const EngineResult r = AttachScript(*this, holder, textBuffer, pass == 0 ? kEventKeystroke : kEventFormat, kOp);
        r < 0)
      return r;
  }
  return 0;
}

}  // namespace ZADADU
