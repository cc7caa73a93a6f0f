// The values of form fields: text values, the options of combo and list
// boxes, export values and default check states.
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "document/pdf.h"
#include "foundation/error_codes.h"

namespace ZADADU {

namespace {

constexpr EngineResult kNotChoiceField = MakeError(kErrArgument, 226);
constexpr EngineResult kDuplicateValue = MakeError(kErrArgument, 246);
constexpr EngineResult kNoValueIndex = MakeError(kErrArgument, 269);
constexpr uint32_t kFfMultiSelect = 0x200000;

template <class Char>
uint32_t Length(const Char* text) {
  uint32_t n = 0;
  while (text != nullptr && text[n] != 0) ++n;
  return n;
}

EngineResult SetString(DualString& slot, const char* text, uint32_t n) { return slot.SetA(text, n); }
EngineResult SetString(DualString& slot, const char16_t* text, uint32_t n) { return slot.SetW(text, n); }

// Replaces a string member; null or empty text deletes it. 0 or kOutOfMemory.
template <class Char>
EngineResult SetText(std::unique_ptr<DualString>& slot, const Char* text) {
  const uint32_t n = Length(text);
  if (n == 0) {
    slot.reset();
    return 0;
  }
  std::unique_ptr<DualString> next(new (std::nothrow) DualString);
  if (!next || SetString(*next, text, n) < 0) return kOutOfMemory;
  slot = std::move(next);
  return 0;
}

char16_t LowerAscii(char16_t c) { return c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + 32) : c; }

char16_t UnitAt(const DualString& s, uint32_t i) {
  return s.ansi != nullptr ? static_cast<unsigned char>(s.ansi[i]) : s.wide[i];
}

// An option's display text against 8-bit text ignoring ASCII case, or
// against UTF-16 text exactly.
bool SameDisplay(const DualString& text, const char* value, uint32_t n) {
  if (text.IsEmpty() || text.length != n) return false;
  for (uint32_t i = 0; i < n; ++i)
    if (LowerAscii(UnitAt(text, i)) != LowerAscii(static_cast<unsigned char>(value[i]))) return false;
  return true;
}

bool SameDisplay(const DualString& text, const char16_t* value, uint32_t n) {
  if (text.IsEmpty() || text.length != n) return false;
  for (uint32_t i = 0; i < n; ++i)
    if (UnitAt(text, i) != value[i]) return false;
  return true;
}

// True when an option other than skip shows the display text already.
template <class Char>
bool HasDisplay(const CField* field, const Char* value, uint32_t n, int32_t skip) {
  for (int32_t i = 0; i < field->options.GetCount(); ++i)
    if (i != skip && SameDisplay(field->options[i]->text, value, n)) return true;
  return false;
}

void UnselectAll(CField* field) {
  for (ChoiceValue* option : field->options) option->selected = 0;
}

CField* Kid(const CField* field, int32_t i) { return static_cast<CField*>(field->kids[i]); }

// The options a change of field's list edits. A list read from a field
// above the one named is shared with that field's other kids: the field
// named takes a copy first, so the others keep theirs. 0 or kOutOfMemory.
EngineResult OwnOptions(CField* field, CField** holder) {
  CField* own = field->ValueHolder();
  if (*holder == own) return 0;
  if (const EngineResult r = own->CopyOptionsDown(); r < 0) return r;
  *holder = own;
  return 0;
}

}  // namespace

template <class Char>
EngineResult CPDF::SetTextFieldValue(int32_t handle, const Char* value, const Char* defaultText, int32_t align,
                                     bool valueOnly, const char* op) {
  EngineResult error;
  CField* field = EditedField(handle, op, &error);
  if (field == nullptr) return error;
  if (field->groupType != kFieldText) return ReportError(kNotTextField, op);
  DropFieldAppearance(field);
  // Widgets without a name of their own share the value of the field they
  // belong to; a kid with a name is a field and keeps its own.
  CField* holder = field->ValueHolder();
  if (holder != field) {
    DropImportedFieldFont(holder);
    if (valueOnly || sizeof(Char) == 2) holder->appearance = nullptr;
  }
  if ((error = SetText(holder->value, value)) < 0) return ReportError(error, op);
  if (!valueOnly) {
    if ((error = SetText(holder->defaultValue, defaultText)) < 0) return ReportError(error, op);
    holder->textAlign = align;
  }
  for (int32_t i = 0; i < holder->kids.GetCount(); ++i) {
    CField* kid = Kid(holder, i);
    kid->appearance = nullptr;
    if (kid->HasOwnName()) continue;
    kid->value.reset();
    if (valueOnly) continue;
    kid->defaultValue.reset();
    // Each widget keeps its field's alignment to draw it.
    if (kid->type == kFieldText) kid->textAlign = align;
  }
  return 0;
}

EngineResult CPDF::SetTextFieldValueA(int32_t handle, const char* value, const char* defaultValue, int32_t align) {
  return SetTextFieldValue(handle, value, defaultValue, align, false, "SetTextFieldValueA");
}

EngineResult CPDF::SetTextFieldValueW(int32_t handle, const char16_t* value, const char16_t* defaultValue,
                                      int32_t align) {
  return SetTextFieldValue(handle, value, defaultValue, align, false, "SetTextFieldValueW");
}

EngineResult CPDF::SetTextFieldValueExA(int32_t handle, const char* value) {
  return SetTextFieldValue<char>(handle, value, nullptr, 0, true, "SetTextFieldValueExA");
}

EngineResult CPDF::SetTextFieldValueExW(int32_t handle, const char16_t* value) {
  return SetTextFieldValue<char16_t>(handle, value, nullptr, 0, true, "SetTextFieldValueExW");
}

template <class Char>
EngineResult CPDF::AddValToChoiceField(int32_t handle, const char* exportValue, const Char* value, bool selected,
                                       const char* op) {
  EngineResult error;
  CField* field = EditedField(handle, op, &error);
  if (field == nullptr) return error;
  const uint32_t n = Length(value);
  if (n == 0) return ReportError(kNullString, op);
  if (field->groupType != kFieldComboBox && field->groupType != kFieldListBox) return ReportError(kNotChoiceField, op);
  DropFieldAppearance(field);
  CField* holder = field->OptionsHolder();
  if (holder != field) DropImportedFieldFont(holder);
  if (HasDisplay(holder, value, n, -1)) return ReportError(kDuplicateValue, op);
  if ((error = OwnOptions(field, &holder)) < 0) return ReportError(error, op);
  std::unique_ptr<ChoiceValue> option(new (std::nothrow) ChoiceValue);
  if (!option || SetString(option->text, value, n) < 0) return ReportError(kOutOfMemory, op);
  if (const uint32_t m = Length(exportValue); m > 0 && option->exportValue.SetA(exportValue, m) < 0)
    return ReportError(kOutOfMemory, op);
  if (holder->options.Push(option.release()) == nullptr) return ReportError(kOutOfMemory, op);
  if (!selected) return 0;
  const bool only = holder->groupType == kFieldComboBox || (holder->InheritedFlags() & kFfMultiSelect) == 0;
  if ((error = field->ChooseOption(holder->options.GetCount() - 1, true, only)) < 0) return ReportError(error, op);
  return 0;
}

EngineResult CPDF::AddValToChoiceFieldA(int32_t handle, const char* exportValue, const char* value, bool selected) {
  return AddValToChoiceField(handle, exportValue, value, selected, "AddValToChoiceFieldA");
}

EngineResult CPDF::AddValToChoiceFieldW(int32_t handle, const char* exportValue, const char16_t* value,
                                        bool selected) {
  return AddValToChoiceField(handle, exportValue, value, selected, "AddValToChoiceFieldW");
}

EngineResult CPDF::SetFieldExpValue(int32_t handle, int32_t valueIndex, const char* value, const char* exportValue,
                                    bool selected) {
  static const char kOp[] = "SetFieldExpValue";
  EngineResult error;
  CField* field = EditedField(handle, kOp, &error);
  if (field == nullptr) return error;
  DropFieldAppearance(field);
  CField* holder = field;
  if (field->groupType == kFieldComboBox || field->groupType == kFieldListBox) {
    holder = field->OptionsHolder();
  } else if (field->parent != nullptr && field->parent->groupType != kFieldGroup &&
             field->parent->groupType != kFieldCheckBox) {
    holder = field->parent;
  }
  if (holder != field) DropImportedFieldFont(holder);
  const bool noExport = exportValue == nullptr || *exportValue == 0;
  switch (holder->groupType) {
    case kFieldCheckBox:
    case kFieldRadioGroup: {
      if (noExport) return ReportError(kEmptyExportValue, kOp);
      // "Off" names the off state: an on state of that name is never on.
      if (std::strcmp(exportValue, "Off") == 0) return ReportError(kInvalidValue, kOp);
      CField* box = holder;
      if (holder->groupType == kFieldRadioGroup) {
        if (valueIndex < 0 || valueIndex >= holder->kids.GetCount()) return ReportError(kNoValueIndex, kOp);
        box = Kid(holder, valueIndex);
      }
      // A field over check boxes names the on state of the widgets its
      // state reaches, as it names its own.
      if (box->type == kFieldGroup) {
        for (CField* widget : box->CheckWidgets())
          if ((error = widget->SetExportValue(exportValue)) < 0) return ReportError(error, kOp);
      }
      if ((error = box->SetExportValue(exportValue)) < 0) return ReportError(error, kOp);
      return SetCheckBoxState(box->index, selected);
    }
    case kFieldComboBox:
    case kFieldListBox: break;
    default: return ReportError(kWrongFieldType, kOp);
  }
  const bool combo = holder->groupType == kFieldComboBox;
  if (combo && valueIndex == INT_MAX) {
    // The typed-in text of a combo box, the field's own value: no option
    // is chosen then where the field holds its options.
    CField* own = field->ValueHolder();
    if ((error = SetText(own->value, value)) < 0) return ReportError(error, kOp);
    if (own == holder) UnselectAll(holder);
    return 0;
  }
  if (valueIndex < 0 || valueIndex >= holder->options.GetCount()) return ReportError(kNoValueIndex, kOp);
  const uint32_t n = Length(value);
  if (n != 0 && HasDisplay(holder, value, n, valueIndex)) return ReportError(kDuplicateValue, kOp);
  DualString text, exported;
  if (n != 0 && text.SetA(value, n) < 0) return ReportError(kOutOfMemory, kOp);
  if (n != 0 && !noExport && exported.SetA(exportValue, Length(exportValue)) < 0) return ReportError(kOutOfMemory, kOp);
  // An option given as it is only chooses: the options stay shared.
  const ChoiceValue& current = *holder->options[valueIndex];
  const bool same = n != 0 && current.text.Equals(text) &&
                    (noExport ? current.exportValue.IsEmpty()
                              : exported.Equals(current.exportValue.IsEmpty() ? current.text : current.exportValue));
  if (!same && (error = OwnOptions(field, &holder)) < 0) return ReportError(error, kOp);
  if (n == 0) {
    holder->options.RemoveAt(valueIndex);
    return 0;
  }
  if (!same) {
    ChoiceValue* option = holder->options[valueIndex];
    text.MoveTo(option->text);
    exported.MoveTo(option->exportValue);
  }
  // The choice is the field's: on the options where it holds them, else its value.
  const bool only = combo || (holder->InheritedFlags() & kFfMultiSelect) == 0;
  if ((error = field->ChooseOption(valueIndex, selected, only)) < 0) return ReportError(error, kOp);
  return 0;
}

EngineResult CPDF::SetCheckBoxDefState(int32_t handle, bool checked) {
  static const char kOp[] = "SetCheckBoxDefState";
  EngineResult error;
  CField* field = EditedField(handle, kOp, &error);
  if (field == nullptr) return error;
  if (field->groupType != kFieldCheckBox) return ReportError(kWrongFieldType, kOp);
  CField* parent = field->parent;
  CField* holder = field;
  if (parent != nullptr && parent->type == kFieldRadioGroup) {
    // One default of a group: a button made the default takes it from the
    // others; one made off by default changes alone.
    if (checked)
      for (int32_t i = 0; i < parent->kids.GetCount(); ++i) Kid(parent, i)->defaultState = 2;
  } else if (parent != nullptr && parent->groupType == kFieldCheckBox && field->type == kFieldCheckBox &&
             !field->HasOwnName()) {
    // A widget without a name of its own: its field holds the default; a
    // field under a parent of check boxes holds its own.
    holder = parent;
  }
  holder->defaultState = checked ? 1 : 2;
  return 0;
}

}  // namespace ZADADU
