// Creating form fields on the open page: the seven kinds, their place in the
// field tree, their rectangle and orientation, and check states.
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "document/pdf.h"
#include "fonts/font.h"
#include "foundation/error_codes.h"
#include "output/content_writer.h"
#include "output/page.h"

namespace ZADADU {

namespace {

constexpr EngineResult kParentMissing = MakeError(kErrArgument, 217);
constexpr EngineResult kParentKind = MakeError(kErrArgument, 218);
constexpr EngineResult kEmptyFieldName = MakeError(kErrArgument, 220);
constexpr EngineResult kDuplicateName = MakeError(kErrArgument, 221);
constexpr EngineResult kCodePage1252Only = MakeError(kErrArgument, 223);
constexpr int32_t kWinAnsi = 2;

// Null and "" count alike as no name, so the creators refuse both with one test and
// RegisterFieldName leaves such a field unmatched at the top level.
bool Empty(const char* text) { return text == nullptr || *text == 0; }

// Case-blind equality of a field's name and an 8-bit text (ASCII letters).
bool SameNameNoCase(const DualString* name, const char* text) {
  // A name stored as UTF-16 has no 8-bit text and so matches nothing here, whatever its letters
  // are.
  if (name == nullptr || name->ansi == nullptr || text == nullptr) return false;
  const size_t n = std::strlen(text);
  if (name->length != n) return false;
  for (size_t i = 0; i < n; ++i) {
    // A to Z alone are folded, as 'A' (65) to 97; bytes above 127 must be equal. The unsigned
    // casts below keep those bytes from turning negative.
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    if (lower(static_cast<unsigned char>(name->ansi[i])) != lower(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

bool SameName(const DualString* name, const char* text) {
  return name != nullptr && text != nullptr && name->CompareA(text) == 0;
}

bool SameExport(const CField* a, const CField* b) {
  // Two boxes without an export value are not the same: a missing value equals nothing, so such
  // boxes do not switch together in a radio group.
  if (!a->exportValue || !b->exportValue) return false;
  const uint32_t n = a->exportValue->Length();
  // The lengths are compared first, so memcmp stays inside both texts and "Yes" does not match
  // "Yes1".
  return n == b->exportValue->Length() && std::memcmp(a->exportValue->text, b->exportValue->text, n) == 0;
}

CField* KidAt(const CField* field, int32_t i) { return static_cast<CField*>(field->kids[i]); }

EngineResult Attach(CField* field, CField* parent) {
  // The link is kept in both directions: name matching walks down through kids, while the check
  // state code also climbs through parent. A negative result of Add means the kid was not listed.
  field->parent = parent;
  return parent->kids.Add(field) < 0 ? kOutOfMemory : 0;
}

// The checks of a creator in the kind's order: n name, c code page, s size,
// k colour space, e export value.
struct CreateChecks {
  // Each letter is one check, run from left to right, so the order decides which error a call with
  // several faults reports.
  const char* order;
  // Smallest width and height allowed; with 4, a side of 4 passes and one of 3.9 does not.
  double minSize;
};

}  // namespace

// ---- The tree ---------------------------------------------------------------

CField* CPDF::NewGroupFieldObject(CField* first, CField* second) {
  // The new group goes behind all existing fields with the list's count as its index, so no handle
  // given out earlier changes. It takes over what belongs to the field as a whole, while first and
  // second stay as its widgets. The caller must have removed first from the kids of an earlier
  // parent, since its parent link is overwritten below.
  CField* group = acroForm.fields.AddNew(kFieldGroup, acroForm.fields.GetCount());
  if (group == nullptr) return nullptr;
  // The group answers for the kind of its widgets. RegisterFieldName compares this with the type
  // of a new field to decide whether that field may join.
  group->groupType = first->type;
  if (group->kids.Add(first) < 0 || group->kids.Add(second) < 0) return nullptr;
  group->isWidget = 1;
  group->checked = first->checked;
  group->defaultState = first->defaultState;
  group->fieldFlags = first->fieldFlags;
  // The name is moved, not copied: first is left without one, so a later search by name meets the
  // group and not its first widget.
  group->name = std::move(first->name);
  group->toolTip = std::move(first->toolTip);
  group->topIndex = first->topIndex;
  // A push button's value and default value are its captions: they stay.
  if (first->type != kFieldPushButton) {
    group->value = std::move(first->value);
    group->defaultValue = std::move(first->defaultValue);
  }
  // The choices of a combo or list box now have one list on the group, shared by its widgets.
  first->options.MoveTo(&group->options);
  // The state, flags and top index were copied to the group above and are cleared here, so that
  // they are held in one place. The export value stays on first, because widgets of one check box
  // may carry different ones.
  first->checked = 0;
  first->defaultState = 0;
  first->fieldFlags = 0;
  first->topIndex = 0;
  first->parent = second->parent = group;
  first->isWidget = second->isWidget = 1;
  return group;
}

EngineResult CPDF::RegisterFieldName(CField* field, const char* name, int32_t parentHandle) {
  // A negative handle means no parent, so it passes this upper bound and the field is placed at
  // the top level.
  if (parentHandle >= acroForm.fields.GetCount()) return kParentMissing;
  // The period separates the parts of a qualified name. A part such as "a.b" would read as field b
  // under a.
  if (name != nullptr && std::strchr(name, '.') != nullptr) return kPeriodInName;
  if (parentHandle >= 0) {
    CField* parent = acroForm.fields[parentHandle];
    // A radio group takes check boxes alone, as its buttons. They join as widgets and their names
    // are not looked at, so no duplicate can be reported here.
    if (parent->type == kFieldRadioGroup) {
      if (field->type != kFieldCheckBox) return kParentKind;
      field->isWidget = 1;
      return Attach(field, parent);
    }
    if (parent->type != kFieldGroup) return kParentMissing;
    for (int32_t i = 0; i < parent->kids.GetCount(); ++i) {
      CField* kid = KidAt(parent, i);
      // Kids out of use do not block their name, and a null name matches no kid, so an unnamed
      // field is simply attached to the parent below.
      if (!kid->InUse() || !SameName(kid->name.get(), name)) continue;
      if (kid->groupType != field->type) return kDuplicateName;
      // The kid is still a single field: it leaves the parent's list, is joined with the new field
      // under a new group, and the group takes its place under the parent. Removing it first keeps
      // it from being listed both under the parent and under the group.
      if (kid->type == field->type) {
        parent->kids.RemoveAt(i);
        CField* group = NewGroupFieldObject(kid, field);
        if (group == nullptr) return kOutOfMemory;
        return Attach(group, parent);
      }
      // The name already belongs to a group of this kind, so the field becomes one more widget of
      // it. For three text fields "a", the second call builds the group and the third arrives
      // here.
      if (kid->type == kFieldGroup) {
        field->isWidget = 1;
        return Attach(field, kid);
      }
    }
    return Attach(field, parent);
  }
  if (Empty(name)) return 0;
  for (CField* other : acroForm.fields) {
    // The new field is already in the list and must not match itself. Fields with a parent are
    // skipped too, since their names compete only among the kids of that parent. Unlike the search
    // among kids, ASCII case is ignored here by our own comparison, so "Total" meets "total".
    if (other == field || !other->InUse() || other->parent != nullptr || !SameNameNoCase(other->name.get(), name))
      continue;
    // A new group never joins an existing top field: its name must be free. Other kinds may share
    // a name when the kind is the same.
    if (field->type == kFieldGroup || other->groupType != field->type) return kDuplicateName;
    if (other->type == kFieldGroup) {
      field->isWidget = 1;
      return Attach(field, other);
    }
    // Two single fields of one name become widgets of a new top group. The group keeps the
    // spelling of the older field, whose name is moved into it.
    return NewGroupFieldObject(other, field) != nullptr ? 0 : kOutOfMemory;
  }
  return 0;
}

// ---- Rectangles -------------------------------------------------------------

void CPDF::RotateRect(double rect[4], int32_t angle, bool flip, bool inverse) noexcept {
  // The angle is brought into 0 to 359 first, because % keeps the sign in C++: -90 becomes 270.
  // When exactly one of flip and inverse is set the turn is reversed, so 270 becomes 90; when both
  // are set they cancel out.
  int32_t a = ((angle % 360) + 360) % 360;
  if (flip != inverse) a = (360 - a) % 360;
  // The turn is about the corner (rect[0], rect[1]), and its values are saved before the cases
  // overwrite them. With {100, 200, 150, 220}, w is 50 and h is 20: a turn of 90 gives {80, 200,
  // 100, 250}, and one of 270 gives {100, 150, 120, 200}. Angles that are not quarter turns leave
  // the rectangle alone.
  const double x = rect[0], y = rect[1], w = rect[2] - rect[0], h = rect[3] - rect[1];
  switch (a) {
    case 90: rect[0] = x - h, rect[1] = y, rect[2] = x, rect[3] = y + w; break;
    case 180: rect[0] = x - w, rect[1] = y - h, rect[2] = x, rect[3] = y; break;
    case 270: rect[0] = x, rect[1] = y - w, rect[2] = x + h, rect[3] = y; break;
    default: break;
  }
}

void CPDF::CalcFieldRect(CPage* page, double x, double y, double w, double h, double rect[4]) {
  const bool topDown = GetPageCoords() == 1;
  const int32_t angle = page != nullptr ? page->rotate : 0;
  double ax, ay, bx, by;
  // The two opposite corners are chosen by page rotation and by the direction of the y axis. Both
  // signs of an angle are listed, since page->rotate is not normalised here.
  switch (angle) {
    case 90: case -270:
      if (topDown) ax = x, ay = y, bx = x + w, by = y + h;
      else ax = x, ay = y + h, bx = x + w, by = y;
      break;
    case 180: case -180:
      if (topDown) ax = x, ay = y - 2 * h, bx = x - w, by = y - h;
      else ax = x - w, ay = y - 2 * h, bx = x, by = y - h;
      break;
    case 270: case -90:
      if (topDown) ax = x + w, ay = y + h, bx = x, by = y;
      else ax = x + w, ay = y, bx = x, by = y + h;
      break;
    default:
      // With y growing downwards, y + h is the lower edge and goes first. For x 50, y 100, w 80
      // and h 20 the corners are (50, 120) and (130, 100), against (50, 100) and (130, 120) with y
      // growing upwards.
      if (topDown) ax = x, ay = y + h, bx = x + w, by = y;
      else ax = x, ay = y, bx = x + w, by = y + h;
      break;
  }
  // The current matrix of the open content applies to fields as well. Without a writer the
  // coordinates are taken as they are.
  if (contentWriter != nullptr) {
    contentWriter->Matrix().TransformPoint(ax, ay);
    contentWriter->Matrix().TransformPoint(bx, by);
  }
  rect[0] = ax, rect[1] = ay, rect[2] = bx, rect[3] = by;
  // The turn comes after the transform because it pivots on the transformed first corner.
  if (angle % 360 != 0) RotateRect(rect, angle, topDown, false);
}

void CPDF::ApplyFieldOrientation(CField* field, int32_t angle) {
  if (angle == field->orientation) return;
  double* r = field->rect;
  // The old orientation is taken out first, read in the coordinate mode the rectangle was stored
  // with. That is why rectPageCoords is replaced on the next line and not earlier.
  RotateRect(r, field->orientation, field->rectPageCoords == 1, true);
  field->rectPageCoords = GetPageCoords();
  const bool topDown = field->rectPageCoords == 1;
  // Width and height are measured after the old turn is out, and all four values are saved because
  // the cases overwrite r piece by piece. From {100, 200, 150, 220}, 90 degrees gives {80, 200,
  // 100, 250} with y upwards and {100, 220, 120, 270} with y downwards.
  const double x1 = r[0], y1 = r[1], w = r[2] - r[0], h = r[3] - r[1];
  switch (angle) {
    case 90: case -270:
      if (topDown) r[2] = x1 + h, r[1] = y1 + h, r[3] = y1 + h + w;
      else r[0] = x1 - h, r[2] = x1, r[3] = y1 + w;
      break;
    case 180: case -180:
      r[0] -= w, r[2] -= w;
      r[1] += topDown ? h : -h;
      r[3] += topDown ? h : -h;
      break;
    case 270: case -90:
      if (topDown) r[0] = x1 - h, r[2] = x1, r[1] = y1 + h - w, r[3] = y1 + h;
      else r[2] = x1 + h, r[1] = y1 - w, r[3] = y1;
      break;
    default: break;
  }
  field->orientation = angle;
}

// ---- Creation ---------------------------------------------------------------

namespace {

// Steps shared by every creator up to the field's registration; the new
// field, or null with *error set (reported).
template <class Make>
CField* BeginField(CPDF& d, const char* op, const CreateChecks& checks, const char* name, const char* exportValue,
                   int32_t parent, double w, double h, Make make, CPage** pageOut, EngineResult* error) {
  auto fail = [&](EngineResult code) -> CField* {
    *error = d.ReportError(code, op);
    return nullptr;
  };
  if (d.acroForm.HasXfa()) return fail(kXfaForm);
  CPage* page = d.OpenPageOwner();
  if (page == nullptr || d.openPage == nullptr) return fail(kNoOpenPage);
  // Only the size is tested here; the callers test x and y before they call, since the position is
  // not passed in.
  if (!AllFinite(w, h)) return fail(kInvalidValue);
  CFont* font = d.gstate.font;
  for (const char* c = checks.order; *c != 0; ++c) {
    switch (*c) {
      case 'n':
        if (Empty(name)) return fail(kEmptyFieldName);
        break;
      case 'c':
        // Without an active font there is no code page to object to, so the check passes.
        if (font != nullptr && font->GetCodePage() != kWinAnsi) return fail(kCodePage1252Only);
        break;
      case 's':
        if (w < checks.minSize || h < checks.minSize) return fail(kFieldTooSmall);
        break;
      case 'k':
        if (d.gstate.fillColor.kind < 0 || d.gstate.fillColor.kind > 2) return fail(kBadColorSpace);
        break;
      case 'e':
        if (Empty(exportValue)) return fail(kEmptyExportValue);
        // "Off" names the off state of every check box.
        if (std::strcmp(exportValue, "Off") == 0) return fail(kInvalidValue);
        break;
      default: break;
    }
  }
  // The index is the count before the push and so equals the field's place in the list, which is
  // what handles rely on. The tab index follows the page's own count: the third field of a page
  // gets 1002.
  CField* field = make(d.acroForm.fields.GetCount(), 1000 + page->fields.GetCount());
  if (field == nullptr || d.acroForm.fields.Push(field) == nullptr) return fail(kOutOfMemory);
  field->page = page;
  // The field must be in the list before this call: a group created while registering is then
  // appended behind it, and the field's index stays true.
  if (const EngineResult r = d.RegisterFieldName(field, name, parent); r < 0) {
    // A refused name or parent is found before any group is added, so the field is still the last
    // entry and is the one removed.
    d.acroForm.fields.PopDelete();
    return fail(r);
  }
  *pageOut = page;
  *error = 0;
  return field;
}

CField* MakeField(int32_t type, int32_t index, int32_t tabIndex) {
  auto* field = new (std::nothrow) CField(type, index);
  if (field != nullptr) field->tabIndex = tabIndex;
  return field;
}

}  // namespace

// Steps 6 to 11 of a widget: the page's list, name, rectangle, colours,
// font, orientation and tag. The field's handle or the reported code.
static EngineResult FinishField(CPDF& d, CField* field, CPage* page, const char* name, double x, double y, double w,
                                double h, const char* op) {
  if (page->AddField(field) < 0) return d.ReportError(kOutOfMemory, op);
  // A widget stays unnamed here because the field above it holds the name. Registration has set
  // isWidget by now, so this must not move ahead of it.
  if (!field->isWidget) field->SetNameA(name);
  d.CalcFieldRect(page, x, y, w, h, field->rect);
  field->SetWidget(d.gstate.fillColor.kind, static_cast<uint32_t>(d.fieldBackColor),
                   static_cast<uint32_t>(d.fieldBorderColor), static_cast<uint32_t>(d.fieldTextColor),
                   d.gstate.lineWidth, d.borderStyle);
  if (CFont* active = d.gstate.font) {
    // A check box gets no font of its own but still takes a size below. Without an active font,
    // neither is set.
    if (field->type != kFieldCheckBox) {
      CFont* font = d.LoadFontWithFallback(active->GetFontName(), active->GetStyle(), active->GetCodePage());
      if (font != nullptr && d.acroForm.AddFont(font) < 0) return d.ReportError(kOutOfMemory, op);
      // The default resources list it whether or not text has used it.
      if (font != nullptr) font->MarkUsed();
      field->font = font;
    }
    double size = active->GetSize();
    // A size of 0 in a PDF field lets the viewer fit the text to the rectangle. Sizes under 1.01
    // turn into that, except on push buttons, which keep them.
    if (field->type != kFieldPushButton && size < 1.01) size = 0;
    // A mark too large for its box is fitted as well. In a box of 14 by 14, size 12 stays with a
    // border of 1 (14 - 2 = 12) and becomes 0 with a border of 2 (14 - 4 = 10).
    if (field->type == kFieldCheckBox && (size > w || size > h - 2 * field->borderWidth)) size = 0;
    field->fontSize = size;
  }
  // This edits the rectangle in place, so CalcFieldRect must have filled it first.
  d.ApplyFieldOrientation(field, page->rotate);
  if (const EngineResult r = d.AddObjToStructElem(page, &field->id, 9, &field->structParent); r < 0)
    return d.ReportError(r, op);
  return field->index;
}

EngineResult CPDF::CreateTextField(const char* name, int32_t parent, bool multiline, int32_t maxLen, double x,
                                   double y, double width, double height) {
  static const char kOp[] = "CreateTextField";
  if (!AllFinite(x, y)) return ReportError(kInvalidValue, kOp);
  EngineResult error;
  CPage* page = nullptr;
  CField* field = BeginField(*this, kOp, {"ncsk", 4}, name, nullptr, parent, width, height,
                             [](int32_t i, int32_t tab) { return MakeField(kFieldText, i, tab); }, &page, &error);
  if (field == nullptr) return error;
  field->charSpacing = gstate.charSpacing;
  field->wordSpacing = gstate.wordSpacing;
  field->textScaling = gstate.textScaling;
  if (maxLen > 0) field->maxLen = maxLen;
  const uint32_t flags = multiline ? kFfMultiline | kFfDoNotSpellCheck : kFfDoNotSpellCheck;
  // Widgets sharing one text field have their flags on the field above. They are assigned, not
  // added, so the widget created last decides whether the whole field is multiline. Under a plain
  // group the field keeps its own flags.
  if (field->parent != nullptr && field->parent->groupType == kFieldText)
    field->parent->fieldFlags = flags;
  else
    field->fieldFlags = flags;
  return FinishField(*this, field, page, name, x, y, width, height, kOp);
}

EngineResult CPDF::CreateCheckBox(const char* name, const char* exportValue, bool checked, int32_t parent, double x,
                                  double y, double width, double height) {
  static const char kOp[] = "CreateCheckBox";
  if (!AllFinite(x, y)) return ReportError(kInvalidValue, kOp);
  EngineResult error;
  CPage* page = nullptr;
  // A name is demanded only without a parent: a button of a radio group, for one, has none.
  CField* field = BeginField(*this, kOp, {parent < 0 ? "nesk" : "esk", 4}, name, exportValue, parent, width, height,
                             [](int32_t i, int32_t tab) { return MakeField(kFieldCheckBox, i, tab); }, &page, &error);
  if (field == nullptr) return error;
  CField* up = field->parent;
  const bool inRadioGroup = up != nullptr && up->type == kFieldRadioGroup;
  if (const EngineResult r = field->SetExportValue(exportValue); r < 0) return ReportError(r, kOp);
  field->highlightMode = 3;
  field->checked = checked ? 1 : 0;
  // The default belongs to the field as a whole, so it goes to the check box field or radio group
  // above when there is one. A plain group above holds no such default.
  CField* holder = up != nullptr && (up->groupType == kFieldCheckBox || up->groupType == kFieldRadioGroup) ? up : field;
  holder->defaultState = checked ? 1 : 2;
  field->checkChar[0] = static_cast<char>(GetCheckBoxCharCode(checkBoxChar));
  const EngineResult result = FinishField(*this, field, page, inRadioGroup ? nullptr : name, x, y, width, height, kOp);
  if (result < 0) return result;
  // Only a button made on switches the others: one made off leaves them.
  if (checked) {
    if (const EngineResult r = SetCheckBoxState(field->index, true); r < 0) return r;
  }
  // SetCheckBoxState returns 0 on success, so the handle saved from FinishField is what the caller
  // gets.
  return result;
}

EngineResult CPDF::CreateRadioButton(const char* name, const char* exportValue, bool checked, int32_t parent,
                                     double x, double y, double width, double height) {
  static const char kOp[] = "CreateRadioButton";
  if (!AllFinite(x, y)) return ReportError(kInvalidValue, kOp);
  EngineResult error;
  CPage* page = nullptr;
  // The minimum of 5 lies above the 4 that CreateCheckBox asks for, so a size accepted here is
  // accepted for the first button too.
  CField* group = BeginField(*this, kOp, {"nesk", 5}, name, exportValue, parent, width, height,
                             [](int32_t i, int32_t) { return MakeField(kFieldRadioGroup, i, 1000); }, &page, &error);
  if (group == nullptr) return error;
  group->fieldFlags = kFfRadio | kFfNoToggleToOff;
  // The group does not pass through FinishField: it gets its name, rectangle and colours here, and
  // the button made below is what joins the page's list.
  group->SetNameA(name);
  CalcFieldRect(page, x, y, width, height, group->rect);
  group->SetWidget(gstate.fillColor.kind, static_cast<uint32_t>(fieldBackColor), static_cast<uint32_t>(fieldBorderColor),
                   static_cast<uint32_t>(fieldTextColor), gstate.lineWidth, borderStyle);
  group->highlightMode = 0;
  // The first button; its own failure is reported under its name.
  if (CreateCheckBox(nullptr, exportValue, checked, group->index, x, y, width, height) < 0)
    return ReportError(kOutOfMemory, kOp);
  // The group's handle is returned, not the button's; passing it as parent to CreateCheckBox adds
  // further buttons.
  return group->index;
}

namespace {

EngineResult CreateChoice(CPDF& d, int32_t type, const char* op, const CreateChecks& checks, const char* name,
                          bool sort, int32_t parent, double x, double y, double w, double h) {
  if (!AllFinite(x, y)) return d.ReportError(kInvalidValue, op);
  EngineResult error;
  CPage* page = nullptr;
  CField* field = BeginField(d, op, checks, name, nullptr, parent, w, h,
                             [type](int32_t i, int32_t tab) { return MakeField(type, i, tab); }, &page, &error);
  if (field == nullptr) return error;
  // This assignment must come before the sort flag is added, or it would wipe it. A widget is
  // skipped because its flags are on the group above.
  if (type == kFieldComboBox && !field->isWidget) field->fieldFlags = kFfCombo;
  if (sort) {
    CField* holder = field->parent != nullptr && field->parent->groupType == type ? field->parent : field;
    holder->fieldFlags |= kFfSort;
  }
  return FinishField(d, field, page, name, x, y, w, h, op);
}

template <class SetCaption>
EngineResult CreateButton(CPDF& d, const char* op, double minSize, const char* name, int32_t parent, double x,
                          double y, double w, double h, SetCaption setCaption) {
  if (!AllFinite(x, y)) return d.ReportError(kInvalidValue, op);
  EngineResult error;
  CPage* page = nullptr;
  CField* field = BeginField(d, op, {"cnsk", minSize}, name, nullptr, parent, w, h,
                             [](int32_t i, int32_t tab) -> CField* {
                               // A push button is an object of a class of its own, so MakeField,
                               // which builds a plain CField, does not serve here.
                               auto* button = new (std::nothrow) CButtonField(i);
                               if (button != nullptr) button->tabIndex = tab;
                               return button;
                             },
                             &page, &error);
  if (field == nullptr) return error;
  field->SetNameA(name);
  // The caption is stored as the button's value, the one NewGroupFieldObject leaves in place, so
  // buttons sharing a name can show different captions.
  setCaption(field);
  return FinishField(d, field, page, name, x, y, w, h, op);
}

}  // namespace

EngineResult CPDF::CreateComboBox(const char* name, bool sort, int32_t parent, double x, double y, double width,
                                  double height) {
  return CreateChoice(*this, kFieldComboBox, "CreateComboBox", {"ncsk", 4}, name, sort, parent, x, y, width, height);
}

EngineResult CPDF::CreateListBox(const char* name, bool sort, int32_t parent, double x, double y, double width,
                                 double height) {
  // The font check comes last here but second for a combo box. With both a wrong code page and a
  // size too small, a list box reports the size and a combo box the code page.
  return CreateChoice(*this, kFieldListBox, "CreateListBox", {"nskc", 4}, name, sort, parent, x, y, width, height);
}

EngineResult CPDF::CreateButtonA(const char* name, const char* caption, int32_t parent, double x, double y,
                                 double width, double height) {
  return CreateButton(*this, "CreateButtonA", 5, name, parent, x, y, width, height,
                      [&](CField* field) { field->SetValueA(caption); });
}

EngineResult CPDF::CreateButtonW(const char* name, const char16_t* caption, int32_t parent, double x, double y,
                                 double width, double height) {
  return CreateButton(*this, "CreateButtonW", 4, name, parent, x, y, width, height,
                      [&](CField* field) { field->SetValueW(caption); });
}

EngineResult CPDF::CreateSigField(const char* name, int32_t parent, double x, double y, double width,
                                  double height) {
  static const char kOp[] = "CreateSigField";
  if (!AllFinite(x, y)) return ReportError(kInvalidValue, kOp);
  EngineResult error;
  CPage* page = nullptr;
  // No name is demanded: an unnamed signature field at the top level is registered without any
  // comparison.
  CField* field = BeginField(*this, kOp, {"sk", 4}, name, nullptr, parent, width, height,
                             [](int32_t i, int32_t tab) { return MakeField(kFieldSignature, i, tab); }, &page, &error);
  if (field == nullptr) return error;
  // The first signature field in use keeps this place; when fields are deleted, RemoveFieldFromUse
  // looks for another.
  if (acroForm.sigFieldIndex < 0) acroForm.sigFieldIndex = field->index;
  acroForm.sigFlags |= 1;
  return FinishField(*this, field, page, name, x, y, width, height, kOp);
}

EngineResult CPDF::CreateGroupField(const char* name, int32_t parent) {
  static const char kOp[] = "CreateGroupField";
  if (const EngineResult r = RefuseXfaForm(kOp); r < 0) return r;
  CPage* page = OpenPageOwner();
  if (page == nullptr || openPage == nullptr) return ReportError(kNoOpenPage, kOp);
  if (Empty(name)) return ReportError(kEmptyFieldName, kOp);
  // A group has no widget and is not added to the page's list, so the next field created on this
  // page gets the same tab index.
  CField* field = MakeField(kFieldGroup, acroForm.fields.GetCount(), 1000 + page->fields.GetCount());
  if (field == nullptr || acroForm.fields.Push(field) == nullptr) return ReportError(kOutOfMemory, kOp);
  if (const EngineResult r = RegisterFieldName(field, name, parent); r < 0) {
    acroForm.fields.PopDelete();
    return ReportError(r, kOp);
  }
  field->SetNameA(name);
  return field->index;
}

int32_t CPDF::GetCheckBoxCharCode(int32_t style) noexcept {
  static const char kCodes[] = {'l', '5', '6', '7', '8', 'u', 'n', 'H'};
  // Styles 1 to 8 index the table from 0, so 1 gives 'l' and 8 gives 'H'; values outside, such as
  // 0 or 9, give '4'.
  return style >= 1 && style <= 8 ? kCodes[style - 1] : '4';
}

// ---- Check states -----------------------------------------------------------

EngineResult CPDF::SetCheckBoxState(int32_t handle, bool checked) {
  static const char kOp[] = "SetCheckBoxState";
  EngineResult error;
  CField* field = EditedField(handle, kOp, &error);
  if (field == nullptr) return error;
  // The test is on groupType, so a group over check boxes is accepted along with a single box.
  if (field->groupType != kFieldCheckBox) return ReportError(kWrongFieldType, kOp);
  const uint8_t on = checked ? 1 : 0;
  CField* parent = field->parent;
  if (parent != nullptr && parent->type == kFieldRadioGroup) {
    for (int32_t i = 0; i < parent->kids.GetCount(); ++i) {
      CField* kid = KidAt(parent, i);
      // Buttons with the same export value switch together. With values A, B, A, turning on the
      // first also turns on the third and clears B; turning any of them off clears the whole
      // group.
      kid->checked = field->exportValue && SameExport(kid, field) ? on : 0;
    }
    return 0;
  }
  // A widget without a name of its own shows the state of the field above
  // it, and names the on state; a box with a name holds its own.
  const bool widget = field->type == kFieldCheckBox && !field->HasOwnName() && parent != nullptr &&
                      parent->groupType == kFieldCheckBox;
  CField* holder = widget ? parent : field;
  if (holder->type == kFieldCheckBox) {
    holder->checked = on;
    return 0;
  }
  // The state goes to the widgets the field's state reaches, each on when
  // it carries the on state's name; the value stays on the field itself.
  const std::vector<CField*> widgets = holder->CheckWidgets();
  // The name of the on state is searched in order: the widget's or the holder's own, then that of
  // the kid now checked, then the first one found among the widgets.
  const PDFName* named = widget ? field->exportValue.get() : holder->exportValue.get();
  if (named == nullptr && holder->checkedKid != nullptr) named = holder->checkedKid->exportValue.get();
  for (size_t i = 0; named == nullptr && i < widgets.size(); ++i) named = widgets[i]->exportValue.get();
  std::unique_ptr<PDFName> name;
  // The name is copied before any state changes, so running out of memory here leaves the old
  // state whole. Nothing is copied when the holder has this name already, or when the box is
  // turned off.
  if (on && named != nullptr && named != holder->exportValue.get()) {
    name.reset(new (std::nothrow) PDFName);
    if (!name || named->CopyTo(*name) < 0) return ReportError(kOutOfMemory, kOp);
  }
  auto isOn = [&](const CField* w) {
    // When the box is turned off this is false for all widgets, so the loop below clears them.
    const PDFName* n = w->exportValue.get();
    return on && named != nullptr && n != nullptr && n->Length() == named->Length() &&
           std::memcmp(n->text, named->text, n->Length()) == 0;
  };
  // Fields between hold no state of their own: each shows its widgets'.
  for (CField* w : widgets) {
    // All fields between are cleared in a pass of their own. Done in the loop below, a later
    // widget that is off would wipe what an earlier one had set on a parent they share.
    for (CField* up = w->parent; up != nullptr && up != holder; up = up->parent) {
      up->checked = 0;
      up->checkedKid = nullptr;
    }
  }
  bool any = false;
  holder->checkedKid = nullptr;
  for (CField* w : widgets) {
    w->checked = isOn(w) ? 1 : 0;
    if (!w->checked) continue;
    any = true;
    // The first widget found on stays the checked kid of its parent; later ones with the same name
    // do not replace it.
    if (w->parent != nullptr && w->parent->checkedKid == nullptr) w->parent->checkedKid = w;
    for (CField* up = w->parent; up != nullptr && up != holder; up = up->parent) up->checked = 1;
  }
  // A holder with a name for its on state is on even if no widget carries that name. With no name
  // found anywhere, it stays off.
  holder->checked = on && (any || named != nullptr) ? 1 : 0;
  if (name) holder->exportValue = std::move(name);
  // Under a parent of check boxes, its off state is written too: its widgets
  // would read the parent's state otherwise.
  if (holder->parent != nullptr && holder->parent->groupType == kFieldCheckBox) holder->holdsState = 1;
  return 0;
}

}  // namespace ZADADU
