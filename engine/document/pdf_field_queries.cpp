// Reading form fields back: the field record, one property at a time, text
// values and the export values of check boxes, radio groups and choices.
#include <algorithm>
#include <cstring>
#include <vector>

#include "document/pdf.h"
#include "fonts/font.h"
#include "foundation/device_color.h"
#include "foundation/error_codes.h"
#include "foundation/text_convert.h"
#include "output/page.h"

namespace ZADADU {

namespace {

constexpr EngineResult kNoValueIndex = MakeError(kErrArgument, 269);
constexpr uint32_t kNoColor = static_cast<uint32_t>(-15);
// The flag bits the interface shares with /Ff; the type bits stay inside.
constexpr uint32_t kInterfaceFieldBits = 0x7 | 0x7000 | 0x7FC0000;

// A string member as the interface hands it out: the 8-bit form, else the
// UTF-16 one; its length in characters.
struct Text {
  const void* text = nullptr;
  int32_t length = 0;
  int32_t unicode = 0;
};

Text TextOf(const DualString* s) {
  Text t;
  if (s == nullptr || s->IsEmpty()) return t;
  t.length = static_cast<int32_t>(s->length);
  if (s->ansi != nullptr) {
    t.text = s->ansi;
  } else {
    t.text = s->wide;
    t.unicode = 1;
  }
  return t;
}

// The on state of a check box without its slash, or "Off". A field over
// check boxes reads as its widgets show its state, its own or inherited.
Text CheckBoxValue(const CField* field) {
  Text t;
  if (field->type == kFieldGroup) {
    for (const CField* widget : field->CheckWidgets())
      if (widget->checked) return CheckBoxValue(widget);
    t.text = "Off";
    t.length = 3;
    return t;
  }
  if (field->checked && field->exportValue && field->exportValue->Length() > 1) {
    t.text = field->exportValue->text + 1;
    t.length = static_cast<int32_t>(field->exportValue->Length() - 1);
  } else if (!field->checked) {
    t.text = "Off";
    t.length = 3;
  }
  return t;
}

// A combo box's choice as a viewer reads it: the option the nearest value
// up the chain names among the options it shows, else (null) that value as
// typed-in text.
const ChoiceValue* ComboChoice(CField* field, const DualString** typed) {
  const ShownChoice shown(field);
  const int32_t chosen = shown.First();
  if (chosen >= 0) return shown.holder->options[chosen];
  *typed = shown.Typed();
  return nullptr;
}

const DualString& OptionString(const ChoiceValue& option) {
  return option.exportValue.IsEmpty() ? option.text : option.exportValue;
}

}  // namespace

uint32_t CPDF::InterfaceFieldFlags(const CField* field) noexcept {
  // The flags a viewer reads: its own, else the nearest parent's.
  return (field->InheritedFlags() & kInterfaceFieldBits) | (field->annotFlags & 0x3F) << 3;
}

void CPDF::FillFieldRecord(CField* field, ::FieldRecord* r) {
  std::memset(r, 0, sizeof *r);
  r->fieldType = field->type;
  r->deleted = field->InUse() ? 0 : 1;
  std::memcpy(r->bbox, field->rect, sizeof r->bbox);
  r->handle = field->index;
  const Text name = TextOf(field->name.get());
  r->name = name.text;
  r->nameLen = name.length;
  r->backColorSpace = field->backColorSpace;
  r->textColorSpace = field->textColorSpace;
  r->backColor = field->backColor;
  // One colour space for both: the border's in the background's.
  r->borderColor = field->borderColor == kNoColor
                       ? kNoColor
                       : ConvertColor(field->borderColorSpace, field->backColorSpace, field->borderColor);
  r->textColor = field->textColor;
  r->checked = field->checked;
  r->parent = field->parent != nullptr ? field->parent->index : -1;
  const bool choice = field->type == kFieldComboBox || field->type == kFieldListBox;
  // A choice field counts the options it shows, its own or a parent's.
  r->kidCount = choice ? field->OptionsHolder()->options.GetCount() : field->kids.GetCount();
  r->fontName = field->font != nullptr ? field->font->GetFontName() : nullptr;
  r->fontSize = field->fontSize;
  Text value;
  // A field over widgets of one kind (a group of the file) reads as one.
  switch (field->type == kFieldGroup ? field->groupType : field->type) {
    case kFieldCheckBox:
      value = CheckBoxValue(field);
      if (field->type == kFieldGroup)
        r->checked = value.text != nullptr && std::strcmp("Off", static_cast<const char*>(value.text)) != 0;
      break;
    case kFieldComboBox: {
      const DualString* typed = field->value.get();
      const ChoiceValue* chosen = field->InUse() ? ComboChoice(field, &typed) : nullptr;
      value = chosen != nullptr ? TextOf(&chosen->text) : TextOf(typed);
      break;
    }
    case kFieldListBox:
    case kFieldRadioGroup: break;
    default: value = TextOf(field->value.get()); break;
  }
  r->value = value.text;
  r->valueIsUnicode = value.unicode;
  r->valueLen = value.length;
  const Text tip = TextOf(field->toolTip.get());
  r->toolTip = tip.text;
  r->toolTipIsUnicode = tip.unicode;
  r->toolTipLen = tip.length;
}

EngineResult CPDF::GetFieldCount() { return acroForm.fields.GetCount(); }

CField* CPDF::PageFieldAt(int32_t index, const char* op, EngineResult* error) {
  CPage* page = openPage != nullptr ? OpenPageOwner() : nullptr;
  if (page == nullptr) {
    *error = ReportError(kNoOpenPage, op);
    return nullptr;
  }
  if (index < 0 || index >= page->fields.GetCount()) {
    *error = ReportError(kInvalidHandle, op);
    return nullptr;
  }
  *error = 0;
  return static_cast<CField*>(page->fields[index]);
}

EngineResult CPDF::GetPageFieldCount() {
  CPage* page = openPage != nullptr ? OpenPageOwner() : nullptr;
  if (page == nullptr) return ReportError(kNoOpenPage, "GetPageFieldCount");
  return page->fields.GetCount();
}

EngineResult CPDF::GetField(int32_t handle, ::FieldRecord* record) {
  static const char kOp[] = "GetField";
  EngineResult error;
  CField* field = QueriedField(handle, kOp, &error);
  if (field == nullptr) return error;
  if (record == nullptr) return ReportError(kNullPointer, kOp);
  FillFieldRecord(field, record);
  return 0;
}

EngineResult CPDF::GetPageField(int32_t index, ::FieldRecord* record) {
  static const char kOp[] = "GetPageField";
  EngineResult error;
  CField* field = PageFieldAt(index, kOp, &error);
  if (field == nullptr) return error;
  if (record == nullptr) return ReportError(kNullPointer, kOp);
  FillFieldRecord(field, record);
  return 0;
}

namespace {

// A getter of one property: the field's value or the reported code.
template <class Get>
EngineResult Property(CPDF& d, int32_t handle, const char* op, Get get) {
  EngineResult error;
  CField* field = d.QueriedField(handle, op, &error);
  return field != nullptr ? get(field) : error;
}

}  // namespace

EngineResult CPDF::GetFieldType(int32_t handle) {
  return Property(*this, handle, "GetFieldType", [](CField* f) { return f->type; });
}

EngineResult CPDF::GetFieldGroupType(int32_t handle) {
  return Property(*this, handle, "GetFieldGroupType", [](CField* f) { return f->groupType; });
}

EngineResult CPDF::GetFieldOrientation(int32_t handle) {
  return Property(*this, handle, "GetFieldOrientation", [](CField* f) { return f->orientation; });
}

EngineResult CPDF::GetFieldBorderStyle(int32_t handle) {
  return Property(*this, handle, "GetFieldBorderStyle", [](CField* f) { return f->borderStyle; });
}

double CPDF::GetFieldBorderWidth(int32_t handle) {
  EngineResult error;
  CField* field = QueriedField(handle, "GetFieldBorderWidth", &error);
  return field != nullptr ? static_cast<double>(field->borderWidth) : static_cast<double>(error);
}

EngineResult CPDF::GetFieldColor(int32_t handle, int32_t colorType, int32_t* colorSpace, uint32_t* color) {
  static const char kOp[] = "GetFieldColor";
  EngineResult error;
  CField* field = QueriedField(handle, kOp, &error);
  if (field == nullptr) return error;
  if (colorSpace == nullptr || color == nullptr) return ReportError(kNullPointer, kOp);
  switch (colorType) {
    case 0: *colorSpace = field->backColorSpace, *color = field->backColor; break;
    case 1: *colorSpace = field->borderColorSpace, *color = field->borderColor; break;
    case 2: *colorSpace = field->textColorSpace, *color = field->textColor; break;
    default: *color = 0; return ReportError(kEnumNotDefined, kOp);
  }
  return 0;
}

EngineResult CPDF::GetFieldFlags(int32_t handle) {
  return Property(*this, handle, "GetFieldFlags",
                  [](CField* f) { return static_cast<EngineResult>(InterfaceFieldFlags(f)); });
}

EngineResult CPDF::GetFieldHighlightMode(int32_t handle) {
  return Property(*this, handle, "GetFieldHighlightMode", [](CField* f) {
    const bool has = f->type == kFieldPushButton || f->type == kFieldCheckBox || f->type == kFieldSignature;
    return has ? f->highlightMode : 0;
  });
}

EngineResult CPDF::GetFieldTextAlign(int32_t handle) {
  static const char kOp[] = "GetFieldTextAlign";
  return Property(*this, handle, kOp, [&](CField* f) {
    // A field of the file over text widgets holds the alignment they read.
    return f->groupType == kFieldText || f->type == kFieldPushButton ? f->textAlign
                                                                     : ReportError(kWrongFieldType, kOp);
  });
}

EngineResult CPDF::GetMaxFieldLen(int32_t handle) {
  static const char kOp[] = "GetMaxFieldLen";
  // The length its widgets read: its own, else the nearest field's up.
  return Property(*this, handle, kOp, [&](CField* f) {
    return f->groupType == kFieldText ? f->InheritedMaxLen() : ReportError(kNotTextField, kOp);
  });
}

EngineResult CPDF::GetFieldName(int32_t handle, const char** name) {
  static const char kOp[] = "GetFieldName";
  return Property(*this, handle, kOp, [&](CField* f) {
    if (name == nullptr) return ReportError(kNullPointer, kOp);
    const Text t = TextOf(f->name.get());
    *name = static_cast<const char*>(t.text);
    return t.length;
  });
}

namespace {

template <class Member>
EngineResult TextProperty(CPDF& d, int32_t handle, const char* op, const void** text, int32_t* unicode,
                          Member member) {
  return Property(d, handle, op, [&](CField* f) {
    if (text == nullptr || unicode == nullptr) return d.ReportError(kNullPointer, op);
    const Text t = TextOf((f->*member).get());
    *text = t.text;
    *unicode = t.unicode;
    return t.length;
  });
}

}  // namespace

EngineResult CPDF::GetFieldMapName(int32_t handle, const void** text, int32_t* unicode) {
  return TextProperty(*this, handle, "GetFieldMapName", text, unicode, &CField::mapName);
}

EngineResult CPDF::GetFieldToolTip(int32_t handle, const void** text, int32_t* unicode) {
  return TextProperty(*this, handle, "GetFieldToolTip", text, unicode, &CField::toolTip);
}

EngineResult CPDF::GetTextFieldValue(int32_t handle, const void** value, int32_t* valueUnicode,
                                     const void** defaultValue, int32_t* defaultUnicode) {
  static const char kOp[] = "GetTextFieldValue";
  return Property(*this, handle, kOp, [&](CField* f) {
    if (value == nullptr || valueUnicode == nullptr || defaultValue == nullptr || defaultUnicode == nullptr)
      return ReportError(kNullPointer, kOp);
    if (f->groupType != kFieldText) return ReportError(kNotTextField, kOp);
    // The value a viewer reads: the field's own, else the nearest one up.
    const CField* holder = f->ValueHolder();
    const Text v = TextOf(holder->InheritedValue()), dv = TextOf(holder->defaultValue.get());
    *value = v.text, *valueUnicode = v.unicode;
    *defaultValue = dv.text, *defaultUnicode = dv.unicode;
    return 0;
  });
}

EngineResult CPDF::GetCheckBoxCharEx(int32_t handle) {
  static const char kOp[] = "GetCheckBoxCharEx";
  return Property(*this, handle, kOp, [&](CField* f) {
    return f->groupType == kFieldCheckBox ? static_cast<unsigned char>(f->checkChar[0])
                                          : ReportError(kWrongFieldType, kOp);
  });
}

EngineResult CPDF::GetCheckBoxDefState(int32_t handle) {
  static const char kOp[] = "GetCheckBoxDefState";
  return Property(*this, handle, kOp, [&](CField* f) {
    if (f->groupType != kFieldCheckBox) return ReportError(kWrongFieldType, kOp);
    // A widget without a name of its own keeps its default on its field (as
    // the setter does); a field reads its own, else the nearest one up, as
    // a viewer reads /DV.
    const bool widget = f->type == kFieldCheckBox && !f->HasOwnName();
    const CField* holder = widget && f->parent != nullptr && f->parent->groupType == kFieldCheckBox ? f->parent : f;
    for (int32_t depth = 0; holder->defaultState == 0 && holder->parent != nullptr &&
                            holder->parent->groupType == kFieldCheckBox && depth < 32;
         ++depth)
      holder = holder->parent;
    return holder->defaultState == 1 ? 1 : 0;
  });
}

EngineResult CPDF::GetFieldExpValCount(int32_t handle) {
  static const char kOp[] = "GetFieldExpValCount";
  return Property(*this, handle, kOp, [&](CField* f) {
    switch (f->type) {
      case kFieldCheckBox: return 1;
      case kFieldRadioGroup: return f->kids.GetCount();
      case kFieldGroup:
        if (f->groupType == kFieldCheckBox) return 1;
        if (f->groupType != kFieldComboBox && f->groupType != kFieldListBox) return ReportError(kWrongFieldType, kOp);
        [[fallthrough]];
      case kFieldComboBox:
      case kFieldListBox: return f->OptionsHolder()->options.GetCount();  // the options it shows
      default: return ReportError(kWrongFieldType, kOp);
    }
  });
}

EngineResult CPDF::GetFieldExpValue(int32_t handle, const char** value) {
  static const char kOp[] = "GetFieldExpValue";
  EngineResult error;
  CField* field = QueriedField(handle, kOp, &error);
  if (field == nullptr) return error;
  if (value == nullptr) return ReportError(kNullPointer, kOp);
  *value = nullptr;
  // A field over widgets of one kind (a group of the file) reads as one.
  switch (field->type == kFieldGroup ? field->groupType : field->type) {
    case kFieldCheckBox: {
      const Text t = CheckBoxValue(field);
      *value = static_cast<const char*>(t.text);
      return t.length;
    }
    case kFieldComboBox: {
      const DualString* typed = nullptr;
      const ChoiceValue* chosen = ComboChoice(field, &typed);
      const Text t = TextOf(chosen != nullptr ? &OptionString(*chosen) : typed);
      *value = static_cast<const char*>(t.text);
      return t.unicode ? t.length * 2 : t.length;
    }
    case kFieldListBox: break;
    default: return ReportError(kWrongFieldType, kOp);
  }
  // Each value shown selected and its NUL while they fit into the buffer.
  const ShownChoice shown(field);
  uint32_t used = 0;
  for (int32_t i = 0; i < shown.holder->options.GetCount(); ++i) {
    if (!shown.Chosen(i)) continue;
    const DualString& s = OptionString(*shown.holder->options[i]);
    if (used + s.length + 1 > sizeof fieldValueBuffer) break;
    for (uint32_t i = 0; i < s.length; ++i)
      fieldValueBuffer[used + i] = s.ansi != nullptr ? s.ansi[i] : static_cast<char>(UnicodeToWinAnsiByte(s.wide[i]));
    used += s.length;
    fieldValueBuffer[used++] = 0;
  }
  if (used == 0) return 0;
  *value = fieldValueBuffer;
  return static_cast<EngineResult>(used - 1);
}

EngineResult CPDF::GetFieldExpValueEx(int32_t handle, int32_t valueIndex, const char** value,
                                      const char** exportValue, int32_t* selected) {
  static const char kOp[] = "GetFieldExpValueEx";
  EngineResult error;
  CField* field = QueriedField(handle, kOp, &error);
  if (field == nullptr) return error;
  if (value == nullptr || exportValue == nullptr || selected == nullptr) return ReportError(kNullPointer, kOp);
  // A field over check boxes answers for the widget that shows its state,
  // else its first.
  if (field->type == kFieldGroup && field->groupType == kFieldCheckBox) {
    const std::vector<CField*> widgets = field->CheckWidgets();
    if (widgets.empty()) return ReportError(kWrongFieldType, kOp);
    field = widgets.front();
    for (CField* widget : widgets)
      if (widget->checked) {
        field = widget;
        break;
      }
  }
  switch (field->type) {
    case kFieldRadioGroup:
      if (valueIndex < 0 || valueIndex >= field->kids.GetCount()) return ReportError(kNoValueIndex, kOp);
      field = static_cast<CField*>(field->kids[valueIndex]);
      [[fallthrough]];
    case kFieldCheckBox: {
      const bool named = field->exportValue && field->exportValue->Length() > 1;
      *exportValue = named ? field->exportValue->text + 1 : nullptr;
      *value = field->checked ? *exportValue : "Off";
      *selected = field->checked ? 1 : 0;
      return 0;
    }
    case kFieldGroup:
      if (field->groupType == kFieldComboBox || field->groupType == kFieldListBox) break;
      return ReportError(kWrongFieldType, kOp);
    case kFieldComboBox:
    case kFieldListBox: break;
    default: return ReportError(kWrongFieldType, kOp);
  }
  // The options the field shows (its own or a parent's), chosen as a
  // viewer reads its value.
  const ShownChoice shown(field);
  const CObjList<ChoiceValue>& options = shown.holder->options;
  if (valueIndex < 0 || valueIndex >= options.GetCount()) return ReportError(kNoValueIndex, kOp);
  const ChoiceValue* option = options[valueIndex];
  if (option->text.ansi != nullptr) {
    *value = option->text.ansi;
  } else {
    // UTF-16 display text goes out in Windows-1252, through the buffer.
    const uint32_t n = std::min<uint32_t>(option->text.length, sizeof fieldValueBuffer - 1);
    for (uint32_t i = 0; i < n; ++i) fieldValueBuffer[i] = static_cast<char>(UnicodeToWinAnsiByte(option->text.wide[i]));
    fieldValueBuffer[n] = 0;
    *value = fieldValueBuffer;
  }
  *exportValue = option->exportValue.IsEmpty() ? nullptr : option->exportValue.ansi;
  *selected = shown.Chosen(valueIndex) ? 1 : 0;
  return 0;
}

}  // namespace ZADADU
