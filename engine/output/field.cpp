// The form's records and the pieces of a field's dictionary that every
// field writer shares.
#include "output/field.h"

#include <cstring>
#include <new>

#include "foundation/encoding_tables.h"
#include "foundation/quick_sort.h"
#include "foundation/string_writer.h"
#include "output/action.h"

namespace ZADADU {

namespace {

void Put(CStream& out, const char* text) { out.Write(text, static_cast<uint32_t>(std::strlen(text))); }

// Null and empty text both free the slot, so the writers and the inherited lookups see the field
// as having no text. An existing DualString is reused, which lets SetText and SetTextW replace
// each other's text in one slot.
void SetText(std::unique_ptr<DualString>& slot, const char* text) {
  if (text == nullptr || *text == 0) {
    slot.reset();
    return;
  }
  if (!slot) slot.reset(new (std::nothrow) DualString);
  if (slot) slot->SetA(text, static_cast<uint32_t>(std::strlen(text)));
}

void SetTextW(std::unique_ptr<DualString>& slot, const char16_t* text) {
  // Counts 16-bit units, not characters. A null pointer gives 0 and clears the slot.
  uint32_t n = 0;
  while (text != nullptr && text[n] != 0) ++n;
  if (n == 0) {
    slot.reset();
    return;
  }
  if (!slot) slot.reset(new (std::nothrow) DualString);
  if (slot) slot->SetW(text, n);
}

// An absent text writes no key either. The number is that of the object being written, which PDF
// string encryption depends on, so a field needs its number before its writers run.
EngineResult WriteText(const char* key, DualString* text, CStream& out, CStringWriter& writer, int32_t number) {
  if (text == nullptr || text->IsEmpty()) return 0;
  return text->WriteEncrypted(key, static_cast<uint32_t>(std::strlen(key)), out, writer, number);
}

// An option's value: its export value, or its display text without one.
DualString& OptionString(ChoiceValue& option) { return option.exportValue.IsEmpty() ? option.text : option.exportValue; }

}  // namespace

// Keeps one entry per state. Only the on or the off template is replaced, so the two can be set in
// either order.
EngineResult FieldAppearanceList::Set(int32_t state, bool on, CPage* templ) {
  FieldAppearance* entry = nullptr;
  for (FieldAppearance& e : entries)
    if (e.state == state) entry = &e;
  if (entry == nullptr) {
    try {
      entries.push_back(FieldAppearance{state, nullptr, nullptr});
    } catch (const std::bad_alloc&) {
      return kOutOfMemory;
    }
    // Taken after push_back, which may move the entries.
    entry = &entries.back();
  }
  (on ? entry->onTemplate : entry->offTemplate) = templ;
  return 0;
}

CField::CField(int32_t fieldType, int32_t fieldIndex) noexcept
    : type(fieldType), groupType(fieldType), index(fieldIndex) {
  defaultAppearance.SetMemoryMode(1);
}

CField::~CField() = default;

CButtonField::CButtonField(int32_t fieldIndex) noexcept : CField(kFieldPushButton, fieldIndex) {
  textAlign = 1;
  fieldFlags = kFfPushButton | 4;
  annotFlags = 0;
  // GetHighlightName turns 3 into /P.
  highlightMode = 3;
}

CButtonField::~CButtonField() = default;

void CField::SetNameA(const char* text) { SetText(name, text); }
void CField::SetToolTipA(const char* text) { SetText(toolTip, text); }
void CField::SetValueA(const char* text) { SetText(value, text); }

void CField::SetValueW(const char16_t* text) { SetTextW(value, text); }
void CField::SetDefaultValueA(const char* text) { SetText(defaultValue, text); }
void CField::SetDefaultValueW(const char16_t* text) { SetTextW(defaultValue, text); }
void CField::SetMapNameA(const char* text) { SetText(mapName, text); }
void CField::SetMapNameW(const char16_t* text) { SetTextW(mapName, text); }
void CField::SetToolTipW(const char16_t* text) { SetTextW(toolTip, text); }

EngineResult CField::SetExportValue(const char* text) {
  // Unlike the text setters, this refuses null or empty text and keeps the old export value.
  if (text == nullptr || *text == 0) return kNullString;
  std::unique_ptr<PDFName> name(new (std::nothrow) PDFName);
  if (!name || name->Set(text, static_cast<uint32_t>(std::strlen(text)), true) < 0) return kOutOfMemory;
  // Moved in last, so a failed allocation also leaves the old name in place.
  exportValue = std::move(name);
  return 0;
}

void CField::SetWidget(int32_t colorSpace, uint32_t back, uint32_t border, uint32_t text, float width,
                       int32_t style) {
  // One colour space covers all three colours, so they have to be given in the same space.
  backColorSpace = borderColorSpace = textColorSpace = colorSpace;
  backColor = back;
  borderColor = border;
  textColor = text;
  borderWidth = width;
  borderStyle = style;
}

EngineResult CField::SetBorderDash(const float* values, int32_t count) {
  try {
    // A null pointer or a count of 0 or less removes the dash, and WriteBorderStyle goes by
    // borderStyle again.
    if (values == nullptr || count <= 0)
      borderDash.clear();
    else
      borderDash.assign(values, values + count);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return 0;
}

void CField::WriteBorderStyle(CStream& out) const {
  const float w = borderWidth;
  // An explicit dash array overrides borderStyle when the width is above 0: width 2 with dashes 3
  // and 1 gives /W 2, /S/D and /D[3 1]. The format of the last dash also closes the array and the
  // dictionary.
  if (!borderDash.empty() && w > 0) {
    out.Printf("/BS<</W %f/S/D/D[", static_cast<double>(w));
    for (size_t i = 0; i < borderDash.size(); ++i)
      out.Printf(i + 1 < borderDash.size() ? "%f " : "%f]>>", static_cast<double>(borderDash[i]));
    return;
  }
  // Solid with width 1 is what PDF assumes without /BS, so such a border needs no entry. A push
  // button still gets one for another width, so its width 0 is written as /W 0.
  if (borderStyle == 0 && (w <= 0 || w == 1.0f || borderColor == static_cast<uint32_t>(-15))) {
    if (type != kFieldPushButton || w == 1.0f) return;
  }
  Put(out, "/BS<<");
  if (w != 1.0f) out.Printf("/W %f", static_cast<double>(w));
  switch (borderStyle) {
    case 1: Put(out, "/S/B>>"); break;
    case 2: Put(out, "/S/I>>"); break;
    case 3: Put(out, "/S/U>>"); break;
    // The dash grows with the border: width 2 gives /D[6].
    case 4: out.Printf("/S/D/D[%f]>>", static_cast<double>(w) * 3); break;
    default: Put(out, ">>"); break;
  }
}

EngineResult CField::WriteDefaultAppearance(CStream& out, CStringWriter& writer) {
  const uint32_t n = defaultAppearance.GetBufferSize();
  if (n == 0) return 0;
  Put(out, "/DA");
  const EngineResult r = writer.WriteEncryptedString(out, defaultAppearance.GetPointerAt(0), n, id.Number());
  // Results above 0 are folded into 0, so callers see either 0 or a negative error.
  return r < 0 ? r : 0;
}

EngineResult CField::WriteNames(CStream& out, CStringWriter& writer) {
  const int32_t number = id.Number();
  // A widget under a field has no name; a kid with one is a field itself.
  EngineResult r = WriteText("/T", name.get(), out, writer, number);
  if (r >= 0) r = WriteText("/TU", toolTip.get(), out, writer, number);
  if (r >= 0) r = WriteText("/TM", mapName.get(), out, writer, number);
  if (r >= 0 && structParent >= 0) out.Printf("/StructParent %d", structParent);
  return r < 0 ? r : 0;
}

EngineResult CField::WriteValues(CStream& out, CStringWriter& writer) {
  EngineResult r = WriteText("/V", value.get(), out, writer, id.Number());
  if (r >= 0) r = WriteText("/DV", defaultValue.get(), out, writer, id.Number());
  return r < 0 ? r : 0;
}

EngineResult CField::WriteCheckChar(CStream& out, CStringWriter& writer) {
  Put(out, "/CA");
  const EngineResult r =
      writer.WriteEncryptedString(out, reinterpret_cast<const uint8_t*>(checkChar), 1, id.Number());
  return r < 0 ? r : 0;
}

// Writes the options, then the value in the form the group type calls for. Marks on the options
// come before the field's own value, which is used for /V only when no option is marked.
EngineResult CField::WriteOptions(CStream& out, CStringWriter& writer) {
  const int32_t number = id.Number();
  EngineResult r = 0;
  int32_t selected = 0;
  if (options.GetCount() > 0) {
    Put(out, "/Opt[");
    for (ChoiceValue* option : options) {
      // An option with an export value becomes a pair, export value first: export 1 with text One
      // gives [(1)(One)]. Without one, the display text stands alone.
      if (!option->exportValue.IsEmpty()) {
        out.Write("[", 1);
        if ((r = option->exportValue.WriteEncrypted("", 0, out, writer, number)) < 0) return r;
        if ((r = option->text.WriteEncrypted("", 0, out, writer, number)) < 0) return r;
        out.Write("]", 1);
      } else if ((r = option->text.WriteEncrypted("", 0, out, writer, number)) < 0) {
        return r;
      }
      if (option->selected) ++selected;
    }
    out.Write("]", 1);
  }
  if (groupType == kFieldListBox) {
    if (topIndex != 0) out.Printf("/TI %d", topIndex);
    // An imported list keeps the /DV its file gave it, or none.
    auto defaults = [&]() { return fileDefault ? WriteText("/DV", defaultValue.get(), out, writer, number) : 0; };
    // Without a choice among options of its own, its value names one of
    // the options a parent holds.
    if (selected == 0) {
      if ((r = WriteText("/V", value.get(), out, writer, number)) < 0) return r;
      return defaults();
    }
    auto values = [&](const char* key) -> EngineResult {
      Put(out, key);
      // One choice is written bare, several as an array: with A and C chosen from A, B, C the
      // output is /V[(A)(C)] and then /I[0 2].
      if (selected > 1) out.Write("[", 1);
      for (ChoiceValue* option : options) {
        if (!option->selected) continue;
        if (const EngineResult e = OptionString(*option).WriteEncrypted("", 0, out, writer, number); e < 0) return e;
      }
      if (selected > 1) out.Write("]", 1);
      return 0;
    };
    if ((r = values("/V")) < 0) return r;
    Put(out, "/I[");
    bool first = true;
    // Counting up keeps /I ascending, as PDF requires. The indices refer to the order of /Opt
    // above, so sorting has to come before writing.
    for (int32_t i = 0; i < options.GetCount(); ++i) {
      if (!options[i]->selected) continue;
      out.Printf(first ? "%d" : " %d", i);
      first = false;
    }
    out.Write("]", 1);
    // Without fileDefault the current choice is written as the default too, so resetting the form
    // returns to it.
    return fileDefault ? defaults() : values("/DV");
  }
  for (ChoiceValue* option : options) {
    if (!option->selected) continue;
    if ((r = OptionString(*option).WriteEncrypted("/V", 2, out, writer, number)) < 0) return r;
    // Outside list boxes /V holds a single string, so the first marked option is the one written.
    break;
  }
  // Without a chosen option a combo box shows the text typed into it.
  if (selected == 0 && groupType == kFieldComboBox && (r = WriteText("/V", value.get(), out, writer, number)) < 0)
    return r;
  return WriteText("/DV", defaultValue.get(), out, writer, number);
}

namespace {

// As deep as an imported chain may run (the importer ends deeper ones).
constexpr int32_t kInheritDepth = 32;

template <class Test>
const CField* NearestUp(const CField* field, Test has) {
  // The bound is inclusive: the field itself and up to 32 ancestors are tested. It also ends the
  // walk if a parent chain loops.
  for (int32_t depth = 0; field != nullptr && depth <= kInheritDepth; field = field->parent, ++depth)
    if (has(*field)) return field;
  return nullptr;
}

}  // namespace

uint32_t CField::InheritedFlags() const noexcept {
  // Flags of 0 count as unset, so such a field takes the nearest ancestor's flags; InheritedMaxLen
  // treats 0 the same way.
  const CField* at = NearestUp(this, [](const CField& f) { return f.fieldFlags != 0; });
  return at != nullptr ? at->fieldFlags : 0;
}

int32_t CField::InheritedMaxLen() const noexcept {
  const CField* at = NearestUp(this, [](const CField& f) { return f.maxLen > 0; });
  return at != nullptr ? at->maxLen : 0;
}

// The pointer still belongs to the field it was found in and dies when that field's value is reset
// or replaced.
const DualString* CField::InheritedValue() const noexcept {
  const CField* at = NearestUp(this, [](const CField& f) { return f.value && !f.value->IsEmpty(); });
  return at != nullptr ? at->value.get() : nullptr;
}

// Climbs from a nameless widget to the field it stands for, so that sibling widgets share one
// value. It stops at a field with its own name, at a parent of another kind or after 32 steps; a
// group returns itself.
CField* CField::ValueHolder() noexcept {
  CField* at = this;
  for (int32_t depth = 0; depth < kInheritDepth && type != kFieldGroup && at->parent != nullptr &&
                          at->parent->groupType == type && !at->HasOwnName();
       ++depth)
    at = at->parent;
  return at;
}

// Searches from the value holder upwards through fields of the same kind. With no options found it
// returns the value holder, so callers can read its list without a null check.
CField* CField::OptionsHolder() noexcept {
  CField* holder = ValueHolder();
  int32_t depth = 0;
  for (CField* up = holder; up != nullptr && up->groupType == holder->groupType && depth < kInheritDepth;
       up = up->parent, ++depth)
    if (up->options.GetCount() > 0) return up;
  return holder;
}

std::vector<CField*> CField::CheckWidgets() const {
  std::vector<CField*> widgets;
  if (type == kFieldCheckBox) {
    widgets.push_back(const_cast<CField*>(this));
    return widgets;
  }
  // Down the tree in order, with a path of its own, as deep as a chain may run.
  struct Step {
    const CField* field;
    int32_t next;
  };
  std::vector<Step> path{{this, 0}};
  while (!path.empty()) {
    const CField* at = path.back().field;
    // Advanced before anything is pushed: the push may move the path's storage, and the walk must
    // go on with the following kid when it returns to this level.
    const int32_t i = path.back().next++;
    if (i >= at->kids.GetCount()) {
      path.pop_back();
      continue;
    }
    auto* kid = static_cast<CField*>(at->kids[i]);
    if (!kid->InUse()) continue;
    if (kid->type == kFieldCheckBox) {
      // A box with a name of its own and no state of its own in its file
      // shows this field's state, as a bare widget does.
      if (!kid->HasOwnName() || !kid->holdsState) widgets.push_back(kid);
    } else if (kid->type == kFieldGroup && kid->groupType == kFieldCheckBox && !kid->holdsState &&
               path.size() <= static_cast<size_t>(kInheritDepth)) {
      // Only check box groups without a state of their own are entered. The size test lets the
      // path grow to 33 steps at most, this field included.
      path.push_back(Step{kid, 0});
    }
  }
  return widgets;
}

// Records a choice in one of two ways: as a mark when the value holder has the options itself, or
// as its value when an ancestor holds them, since marking those would change the other fields that
// share them.
EngineResult CField::ChooseOption(int32_t i, bool chosen, bool only) {
  CField* holder = OptionsHolder();
  CField* own = ValueHolder();
  // An index out of range is ignored and reported as success.
  if (i < 0 || i >= holder->options.GetCount()) return 0;
  ChoiceValue* option = holder->options[i];
  if (own == holder) {
    if (chosen && only)
      for (ChoiceValue* other : holder->options) other->selected = 0;
    option->selected = chosen ? 1 : 0;
    return 0;
  }
  if (!chosen) {
    // Dropping an option clears the value only if it names that option, so another choice stays.
    if (own->value && OptionNamed(*option, *own->value)) own->value.reset();
    return 0;
  }
  if (!only && own->value && !OptionNamed(*option, *own->value)) {
    // A second choice: the field's value names one option only, so it
    // marks its own copy of the options.
    if (const EngineResult r = own->CopyOptionsDown(); r < 0) return r;
    // The copy keeps the order of the ancestor's list, so the index still fits. With options A and
    // B and the value A, adding B leaves both marked on the copy.
    own->options[i]->selected = 1;
    return 0;
  }
  // Built before the old value is given up, so running out of memory changes nothing.
  std::unique_ptr<DualString> text(new (std::nothrow) DualString);
  if (!text || OptionString(*option).CopyTo(*text) < 0) return kOutOfMemory;
  own->value = std::move(text);
  return 0;
}

// Gives this field its own copy of an ancestor's options. Marks come from this field's value, not
// from the marks on the ancestor.
EngineResult CField::CopyOptionsDown() {
  CField* from = OptionsHolder();
  if (from == this) return 0;
  bool marked = false;
  for (const ChoiceValue* option : from->options) {
    ChoiceValue* copy = options.AddNew();
    if (copy == nullptr || option->text.CopyTo(copy->text) < 0 || option->exportValue.CopyTo(copy->exportValue) < 0) {
      // A partial list must not stay behind: OptionsHolder would find it first and hide the full
      // one above.
      options.DeleteAll(true);
      return kOutOfMemory;
    }
    copy->selected = value && OptionNamed(*option, *value) ? 1 : 0;
    marked = marked || copy->selected != 0;
  }
  // The marks now carry the choice. A value that names no option is kept, as it would otherwise be
  // lost.
  if (marked) value.reset();
  return 0;
}

namespace {

char16_t UnitAt(const DualString& s, uint32_t i) {
  // ANSI bytes are mapped to Unicode so that the same text matches whichever form each string is
  // stored in.
  return s.ansi != nullptr ? WinAnsiToUnicode[static_cast<uint8_t>(s.ansi[i])] : s.wide[i];
}

bool SameUnits(const DualString& a, const DualString& b) {
  // Empty strings match nothing, not even each other; otherwise an option without an export value
  // would match an empty value.
  if (a.IsEmpty() || b.IsEmpty() || a.length != b.length) return false;
  for (uint32_t i = 0; i < a.length; ++i)
    if (UnitAt(a, i) != UnitAt(b, i)) return false;
  return true;
}

}  // namespace

bool OptionNamed(const ChoiceValue& option, const DualString& text) noexcept {
  return SameUnits(option.exportValue, text) || SameUnits(option.text, text);
}

// Finds what decides the choice by climbing from the widget: the nearest field with a marked
// option or a value wins, and within one field marks come before the value. The object keeps plain
// pointers into those fields, so it has to be built anew after ChooseOption or a value setter.
ShownChoice::ShownChoice(CField* widget) noexcept : holder(widget->OptionsHolder()) {
  int32_t depth = 0;
  for (const CField* f = widget; f != nullptr && depth <= kInheritDepth; f = f->parent, ++depth) {
    for (const ChoiceValue* option : f->options) {
      if (option->selected) {
        marks = f;
        return;
      }
    }
    if (f->value && !f->value->IsEmpty()) {
      text = f->value.get();
      return;
    }
  }
}

bool ShownChoice::Chosen(int32_t i) const noexcept {
  if (i < 0 || i >= holder->options.GetCount()) return false;
  const ChoiceValue& option = *holder->options[i];
  // The marks are on the very list being asked about, so the option's own mark answers.
  if (marks == holder) return option.selected != 0;
  if (marks != nullptr) {
    // Chosen among another field's options: the same value chooses here.
    for (ChoiceValue* other : marks->options)
      if (other->selected && OptionNamed(option, OptionString(*other))) return true;
    return false;
  }
  // No marks were found on the way up, so the value's text decides by matching the export value or
  // display text.
  return text != nullptr && OptionNamed(option, *text);
}

int32_t ShownChoice::First() const noexcept {
  for (int32_t i = 0; i < holder->options.GetCount(); ++i)
    if (Chosen(i)) return i;
  return -1;
}

// Text counts as typed only if it matches none of the options, as in a combo box that allows free
// entry.
const DualString* ShownChoice::Typed() const noexcept { return text != nullptr && First() < 0 ? text : nullptr; }

const char* CField::GetHighlightName() const noexcept {
  static const char* const kNames[] = {"/I", "/O", "/P", "/T"};
  // Modes 1 to 4 pick /I, /O, /P and /T; any other number gives /N.
  return highlightMode >= 1 && highlightMode <= 4 ? kNames[highlightMode - 1] : "/N";
}

// A button reuses the value slots for captions: value is the normal one and defaultValue the one
// shown while pressed, so SetDefaultValueA on a button changes its /AC.
EngineResult CButtonField::WriteCaptions(CStream& out, CStringWriter& writer) {
  const int32_t number = id.Number();
  EngineResult r = WriteText("/CA", value.get(), out, writer, number);
  if (r >= 0) r = WriteText("/AC", defaultValue.get(), out, writer, number);
  if (r >= 0) r = WriteText("/RC", rolloverCaption.get(), out, writer, number);
  return r < 0 ? r : 0;
}

void CAcroForm::Clear(bool allFonts) noexcept {
  xfaStreams.clear();
  calcOrder.Clear(true);
  fields.DeleteAll(true);
  // The font list outlives the clearing unless allFonts is set; the other members here are reset
  // either way, the object id included.
  if (allFonts) fonts.Clear(true);
  sigFieldIndex = -1;
  id = ObjectId();
  sigFlags = 0;
}

EngineResult CAcroForm::AddFont(CFont* font) {
  // A font already listed counts as success and is not added twice.
  if (fonts.IndexOf(font) >= 0) return 0;
  return fonts.Add(font) < 0 ? kOutOfMemory : 0;
}

void CField::SortOptions() {
  // Also keeps the inclusive upper bound below from becoming -1 for an empty list.
  if (options.GetCount() < 2) return;
  // Orders by display text, not export value. Marks move along with their options, but an index
  // taken before the sort may name another option afterwards.
  QuickSort(options.GetItems(), 0, options.GetCount() - 1,
            [](const ChoiceValue* x, const ChoiceValue* y) { return SortsBefore(&x->text, &y->text); });
}

}  // namespace ZADADU
