// The properties of form fields: the document's defaults for new fields and
// the setters of one field's rectangle, colours, border, flags, font size,
// highlight, orientation, alignment, names, tool tip and maximum length.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "document/pdf.h"
#include "foundation/error_codes.h"

namespace ZADADU {

namespace {

constexpr EngineResult kNoBBox = MakeError(kErrArgument, 154);  // "Bounding box does not exist!"
constexpr EngineResult kEnumUndefined = MakeError(kErrArgument, 234);
constexpr EngineResult kTransparentText = MakeError(kErrArgument, 244);

// The interface flag bits that are the same bits of fieldFlags; bits 8 to
// 0x100 are the annotation flags shifted up by three. The type bits 0x8000
// (radio), 0x10000 (push button) and 0x20000 (combo) are neither.
constexpr uint32_t kSameFieldBits = 0x7 | 0x7000 | 0x7FC0000;
constexpr uint32_t kAnnotBits = 0x1F8;
constexpr int kAnnotShift = 3;

// The /Ff type bits a field keeps when its flags are reset; a parent that
// carries its widgets' kind keeps the bits of that kind.
uint32_t OwnTypeBits(const CField& field) {
  switch (field.groupType) {
    case kFieldPushButton: return kFfPushButton;
    case kFieldRadioGroup: return kFfRadio;
    case kFieldComboBox: return kFfCombo;
    default: return 0;
  }
}

}  // namespace

// ---- Document defaults --------------------------------------------------------

EngineResult CPDF::SetFieldTextColor(uint32_t color) {
  if (color == kNoAppearanceColor) return ReportError(kTransparentText, "SetFieldTextColor");
  fieldTextColor = static_cast<int32_t>(color);
  return 0;
}

EngineResult CPDF::SetListFont(int32_t handle) {
  if (handle < 0 || handle >= fonts.GetCount()) return ReportError(kInvalidHandle, "SetListFont");
  listFont = handle + 1;
  return 0;
}

// ---- One field ----------------------------------------------------------------

uint32_t CPDF::FieldFlagsOf(const CField& field) noexcept {
  return (field.fieldFlags & kSameFieldBits) | ((field.annotFlags << kAnnotShift) & kAnnotBits);
}

template <class Change>
EngineResult CPDF::ChangeField(int32_t handle, const char* op, bool dropAppearance, Change change) {
  EngineResult error;
  CField* field = EditedField(handle, op, &error);
  if (field == nullptr) return error;
  const EngineResult r = change(*field);
  if (r < 0) return ReportError(r, op);
  if (dropAppearance) DropFieldAppearance(field);
  return 0;
}

EngineResult CPDF::SetFieldBBox(int32_t handle, const double* bbox) {
  return ChangeField(handle, "SetFieldBBox", true, [&](CField& field) -> EngineResult {
    if (bbox == nullptr) return kNullPointer;
    if (!(bbox[2] - bbox[0] > 0) || !(bbox[3] - bbox[1] > 0)) return kNoBBox;
    std::memcpy(field.rect, bbox, sizeof field.rect);
    return 0;
  });
}

EngineResult CPDF::SetFieldBorderStyle(int32_t handle, int32_t style) {
  return ChangeField(handle, "SetFieldBorderStyle", true, [&](CField& field) -> EngineResult {
    field.borderStyle = style;
    return 0;
  });
}

EngineResult CPDF::SetFieldBorderWidth(int32_t handle, double width) {
  return ChangeField(handle, "SetFieldBorderWidth", true, [&](CField& field) -> EngineResult {
    // Stored as a float: a width beyond its range is no width.
    if (!(width >= 0 && width <= FLT_MAX)) return kInvalidValue;
    field.borderWidth = static_cast<float>(width);
    return 0;
  });
}

EngineResult CPDF::SetFieldColor(int32_t handle, int32_t colorType, int32_t colorSpace, uint32_t color) {
  return ChangeField(handle, "SetFieldColor", true, [&](CField& field) -> EngineResult {
    switch (colorType) {
      case 0: field.backColor = color, field.backColorSpace = colorSpace; break;
      case 1: field.borderColor = color, field.borderColorSpace = colorSpace; break;
      case 2: field.textColor = color, field.textColorSpace = colorSpace; break;
      default: return kEnumUndefined;
    }
    return 0;
  });
}

EngineResult CPDF::SetFieldFlags(int32_t handle, uint32_t flags, bool reset) {
  return ChangeField(handle, "SetFieldFlags", false, [&](CField& field) -> EngineResult {
    if (reset) {
      // Flags of its own hide a parent's: the kind its widgets read from
      // above (radio, push button, combo) stays.
      field.fieldFlags = OwnTypeBits(field) | (field.InheritedFlags() & (kFfRadio | kFfPushButton | kFfCombo));
      field.annotFlags = 0;
    } else {
      // Flags of its own hide those a parent holds for it: they start from
      // the ones it reads (a comb's or a radio group's kind among them).
      field.fieldFlags = field.InheritedFlags();
    }
    field.fieldFlags |= flags & kSameFieldBits;
    field.annotFlags |= (flags & kAnnotBits) >> kAnnotShift;
    return 0;
  });
}

EngineResult CPDF::SetFieldFontSize(int32_t handle, double size) {
  return ChangeField(handle, "SetFieldFontSize", true, [&](CField& field) -> EngineResult {
    if (!std::isfinite(size) || size < 0) return kInvalidValue;
    // A size the field cannot hold becomes automatic.
    const double room = field.rect[3] - field.rect[1] - 2.0 * field.borderWidth;
    field.fontSize = size <= room ? size : 0;
    return 0;
  });
}

EngineResult CPDF::SetFieldHighlightMode(int32_t handle, int32_t mode) {
  return ChangeField(handle, "SetFieldHighlightMode", false, [&](CField& field) -> EngineResult {
    switch (field.type) {
      case kFieldPushButton:
      case kFieldCheckBox:
      case kFieldSignature: field.highlightMode = mode; break;
      case kFieldRadioGroup:
        for (void* kid : field.kids) static_cast<CField*>(kid)->highlightMode = mode;
        break;
      default: return kWrongFieldType;
    }
    return 0;
  });
}

EngineResult CPDF::SetFieldMapNameA(int32_t handle, const char* name) {
  return ChangeField(handle, "SetFieldMapNameA", true, [&](CField& field) -> EngineResult {
    field.SetMapNameA(name);
    return 0;
  });
}

EngineResult CPDF::SetFieldMapNameW(int32_t handle, const char16_t* name) {
  return ChangeField(handle, "SetFieldMapNameW", true, [&](CField& field) -> EngineResult {
    field.SetMapNameW(name);
    return 0;
  });
}

EngineResult CPDF::SetFieldName(int32_t handle, const char* name) {
  return ChangeField(handle, "SetFieldName", true, [&](CField& field) -> EngineResult {
    if (name == nullptr || *name == 0) return kNullString;
    // A period would split the name in qualified lookups.
    if (std::strchr(name, '.') != nullptr) return kPeriodInName;
    field.SetNameA(name);
    return 0;
  });
}

EngineResult CPDF::SetFieldOrientation(int32_t handle, int32_t angle) {
  return ChangeField(handle, "SetFieldOrientation", true, [&](CField& field) -> EngineResult {
    const int64_t a = angle < 0 ? -static_cast<int64_t>(angle) : angle;
    if (a != 0 && a != 90 && a != 180 && a != 270) return kInvalidValue;
    ApplyFieldOrientation(&field, angle);
    return 0;
  });
}

EngineResult CPDF::SetFieldTextAlign(int32_t handle, int32_t align) {
  return ChangeField(handle, "SetFieldTextAlign", true, [&](CField& field) -> EngineResult {
    if (field.groupType != kFieldText && field.type != kFieldPushButton) return kWrongFieldType;
    field.textAlign = align;
    // Its widgets without a name of their own show it.
    for (void* item : field.kids) {
      auto* kid = static_cast<CField*>(item);
      if (kid->type == kFieldText && !kid->HasOwnName()) {
        kid->textAlign = align;
        DropFieldAppearance(kid);
      }
    }
    return 0;
  });
}

EngineResult CPDF::SetFieldToolTipA(int32_t handle, const char* tip) {
  return ChangeField(handle, "SetFieldToolTipA", true, [&](CField& field) -> EngineResult {
    // A parent that carries the field's kind, or its radio group, shows the tip.
    CField* p = field.parent;
    CField& holder = p != nullptr && (p->groupType == field.type || p->type == kFieldRadioGroup) ? *p : field;
    holder.SetToolTipA(tip);
    return 0;
  });
}

EngineResult CPDF::SetFieldToolTipW(int32_t handle, const char16_t* tip) {
  return ChangeField(handle, "SetFieldToolTipW", true, [&](CField& field) -> EngineResult {
    field.SetToolTipW(tip);
    return 0;
  });
}

EngineResult CPDF::SetMaxFieldLen(int32_t handle, int32_t length) {
  static const char kOp[] = "SetMaxFieldLen";
  // The one setter that edits a form with XFA packets too.
  CField* field = acroForm.At(handle);
  if (field == nullptr) return ReportError(kInvalidHandle, kOp);
  // A field of the file over text widgets holds the length they read.
  if (field->groupType != kFieldText) return ReportError(kNotTextField, kOp);
  field->maxLen = length > 0 ? length : 0;
  for (void* item : field->kids) {
    auto* kid = static_cast<CField*>(item);
    if (kid->type == kFieldText && !kid->HasOwnName()) kid->maxLen = field->maxLen;
  }
  return 0;
}

}  // namespace ZADADU
