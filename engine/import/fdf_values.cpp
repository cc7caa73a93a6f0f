// The FDF values applied to the document's fields: finding a field by its
// partial name, and setting check states, choice selections and text
// values through the field value operations.
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "document/pdf.h"
#include "foundation/dual_string.h"
#include "foundation/encoding_tables.h"
#include "foundation/text_convert.h"
#include "import/fdf_reader.h"

namespace ZADADU {

namespace {

constexpr uint32_t kFfMultiSelect = 0x200000;
constexpr uint32_t kFfEdit = 0x40000;

CField* KidOf(const CField* field, int32_t i) { return static_cast<CField*>(field->kids[i]); }

char16_t UnitOf(const DualString& s, uint32_t i) {
  return s.wide != nullptr ? s.wide[i] : WinAnsiToUnicode[static_cast<uint8_t>(s.ansi[i])];
}

bool SameText(const DualString* s, const std::u16string& text) {
  if (s == nullptr || s->IsEmpty() || s->length != text.size()) return false;
  for (uint32_t i = 0; i < s->length; ++i)
    if (UnitOf(*s, i) != text[i]) return false;
  return true;
}

// The on-state name with its slash against a /V name.
bool OnStateIs(const CField* field, const std::string& name) {
  const PDFName* on = field->exportValue.get();
  return on != nullptr && on->Length() == name.size() && name.compare(0, name.size(), on->text, on->Length()) == 0;
}

// The on-state name without its slash against a /V string.
bool OnStateIs(const CField* field, const std::u16string& text) {
  const PDFName* on = field->exportValue.get();
  if (on == nullptr || on->Length() != text.size() + 1) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (WinAnsiToUnicode[static_cast<uint8_t>(on->text[i + 1])] != text[i]) return false;
  return true;
}

bool OnStateMatches(const CField* field, const CFDFReader::FieldEntry& entry) {
  return entry.valueIsName ? OnStateIs(field, entry.nameValue) : OnStateIs(field, entry.value);
}

// The text in Windows-1252 when that holds every character (8-bit text is
// kept so), else false.
bool ToWinAnsi(const std::u16string& text, std::string* narrow) {
  for (char16_t c : text) {
    const uint8_t byte = UnicodeToWinAnsiByte(c);
    if (c == 0 || WinAnsiToUnicode[byte] != c) return false;
    narrow->push_back(static_cast<char>(byte));
  }
  return true;
}

// As deep as an imported chain of fields may run.
constexpr int32_t kMaxFieldDepth = 32;

// What a changed field shows is built again, with the appearances of the
// widgets under it, however deep they sit.
void DropAppearances(CField* field) {
  CField* parent = field->parent;
  CField* over = parent != nullptr && parent->groupType == field->type ? parent : field;
  CPDF::DropFieldAppearance(field);
  std::vector<std::pair<CField*, int32_t>> pending{{over, 0}};
  while (!pending.empty()) {
    const auto [at, depth] = pending.back();
    pending.pop_back();
    CPDF::DropFieldAppearance(at);
    if (depth < kMaxFieldDepth)
      for (int32_t i = 0; i < at->kids.GetCount(); ++i) pending.emplace_back(KidOf(at, i), depth + 1);
  }
}

// The radio groups a value set on field reaches: under it, through fields
// that hold no state of their own.
std::vector<CField*> RadioGroupsUnder(CField* field) {
  std::vector<CField*> groups;
  std::vector<std::pair<CField*, int32_t>> pending{{field, 0}};
  while (!pending.empty()) {
    const auto [at, depth] = pending.back();
    pending.pop_back();
    for (int32_t i = at->kids.GetCount() - 1; i >= 0; --i) {
      CField* kid = KidOf(at, i);
      if (!kid->InUse() || kid->holdsState) continue;
      if (kid->type == kFieldRadioGroup)
        groups.push_back(kid);
      else if (kid->type == kFieldGroup && kid->groupType == kFieldCheckBox && depth < kMaxFieldDepth)
        pending.emplace_back(kid, depth + 1);
    }
  }
  return groups;
}

}  // namespace

CField* CFDFReader::FDFFindField(CField* parent, const FieldEntry& entry) const {
  if (!entry.hasName) return nullptr;
  if (CField* field = FindPartialName(parent, entry.name)) return field;
  // A /T that holds a qualified name (c.b.a): each part names a kid of the
  // field the part before it found.
  if (entry.name.find(u'.') == std::u16string::npos) return nullptr;
  CField* at = parent;
  for (size_t start = 0;;) {
    const size_t dot = entry.name.find(u'.', start);
    at = FindPartialName(at, entry.name.substr(start, dot == std::u16string::npos ? dot : dot - start));
    if (at == nullptr || dot == std::u16string::npos) return at;
    start = dot + 1;
  }
}

CField* CFDFReader::FindPartialName(CField* parent, const std::u16string& name) const {
  // Each list is indexed by name once: a file may name every field of a
  // large form. Of fields of one name the one a search from both ends
  // towards the middle meets first is taken.
  auto [at, added] = fieldsByName.try_emplace(parent);
  std::unordered_map<std::u16string, CField*>& index = at->second;
  if (added) {
    // Under a parent, the kids of a kid without a name are its kids too: a
    // field without /T adds no part to the names under it.
    std::vector<CField*> fields;
    std::vector<std::pair<const CField*, int32_t>> nameless;
    auto list = [&](const CField* of, int32_t depth) {
      for (int32_t i = 0; i < of->kids.GetCount(); ++i) {
        CField* kid = KidOf(of, i);
        if (kid->HasOwnName() || kid->kids.GetCount() == 0)
          fields.push_back(kid);
        else if (depth < kMaxFieldDepth)
          nameless.emplace_back(kid, depth + 1);
      }
    };
    if (parent != nullptr) {
      list(parent, 0);
      for (size_t k = 0; k < nameless.size(); ++k) list(nameless[k].first, nameless[k].second);
    }
    const int32_t count =
        parent != nullptr ? static_cast<int32_t>(fields.size()) : document->acroForm.fields.GetCount();
    std::unordered_map<std::u16string, int64_t> ranks;
    for (int32_t i = 0; i < count; ++i) {
      CField* f = parent != nullptr ? fields[static_cast<size_t>(i)] : document->acroForm.fields[i];
      const DualString* name = f->name.get();
      if (!f->InUse() || name == nullptr || name->IsEmpty()) continue;
      std::u16string key(name->length, u'\0');
      for (uint32_t k = 0; k < name->length; ++k) key[k] = UnitOf(*name, k);
      const int32_t fromEnd = count - 1 - i;
      const int64_t rank = i <= fromEnd ? 2 * int64_t{i} : 2 * int64_t{fromEnd} + 1;
      auto [r, fresh] = ranks.try_emplace(key, rank);
      if (fresh || rank < r->second) {
        r->second = rank;
        index[key] = f;
      }
    }
  }
  const auto found = index.find(name);
  return found != index.end() ? found->second : nullptr;
}

void CFDFReader::FDFSetButtonValue(CField* field, const FieldEntry& entry) {
  if (field->type == kFieldGroup) {
    // A field over radio groups that read their value from it: each takes
    // the value, and the field names the button chosen.
    const std::vector<CField*> groups = RadioGroupsUnder(field);
    if (!groups.empty()) {
      const CField* chosen = nullptr;
      for (CField* group : groups) {
        FDFSetButtonValue(group, entry);
        if (chosen == nullptr && group->checkedKid != nullptr) chosen = group->checkedKid;
      }
      field->checked = chosen != nullptr && chosen->exportValue ? 1 : 0;
      if (field->checked) {
        std::unique_ptr<PDFName> name(new (std::nothrow) PDFName);
        if (!name || chosen->exportValue->CopyTo(*name) < 0) throw CDrvException(kOutOfMemory);
        field->exportValue = std::move(name);
      }
      DropAppearances(field);
      return;
    }
  }
  if (field->type != kFieldRadioGroup) {
    // A check box, or a field over check boxes at any depth: the state the
    // value names goes to the widgets the field's state reaches, the value
    // to the field.
    const CField* named = nullptr;
    if (entry.hasValue) {
      for (const CField* widget : field->CheckWidgets()) {
        if (OnStateMatches(widget, entry)) {
          named = widget;
          break;
        }
      }
    }
    if (named != nullptr && named != field) {
      std::unique_ptr<PDFName> name(new (std::nothrow) PDFName);
      if (!name || named->exportValue->CopyTo(*name) < 0) throw CDrvException(kOutOfMemory);
      field->exportValue = std::move(name);
    }
    document->SetCheckBoxState(field->index, named != nullptr);
    return;
  }
  // A radio group.
  const int32_t kids = field->kids.GetCount();
  CField* selected = nullptr;
  if (entry.hasValue && !entry.valueIsName && field->options.GetCount() > 0) {
    // The value names an export value: the kid at its index is chosen and
    // the others go off, as for a name.
    int32_t at = -1;
    for (int32_t i = 0; i < field->options.GetCount() && at < 0; ++i)
      if (SameText(&field->options[i]->text, entry.value)) at = i;
    if (at < 0) return;
    for (int32_t i = 0; i < kids; ++i) KidOf(field, i)->checked = i == at ? 1 : 0;
    if (at < kids) selected = KidOf(field, at);
  } else {
    for (int32_t i = 0; i < kids; ++i) {
      CField* kid = KidOf(field, i);
      kid->checked = entry.hasValue && OnStateMatches(kid, entry) ? 1 : 0;
      if (kid->checked) selected = kid;
    }
  }
  field->checkedKid = selected;
}

void CFDFReader::FDFSetChoiceValue(CField* field, const FieldEntry& entry) {
  // The options where the field reads them (its own or a parent's); the
  // choice and the typed-in text are the field's own (ChooseOption).
  CField* holder = field->OptionsHolder();
  CField* typed = field->ValueHolder();
  CObjList<ChoiceValue>& options = holder->options;
  const bool combo = holder->groupType == kFieldComboBox;
  auto check = [](EngineResult r) {
    if (r < 0) throw CDrvException(r);
  };
  if (!entry.hasValue) {
    if (typed == holder)
      for (ChoiceValue* option : options) option->selected = 0;
    typed->value.reset();
  } else {
    // One choice of a combo box or single-selection list replaces the
    // one before; a multiple-selection list adds to its choices. A value
    // names an option by its export value or its text.
    const bool single = combo || (holder->InheritedFlags() & kFfMultiSelect) == 0;
    int32_t first = -1;
    for (int32_t i = 0; i < options.GetCount(); ++i) {
      const ChoiceValue* option = options[i];
      if (!SameText(&option->exportValue, entry.value) && !SameText(&option->text, entry.value)) continue;
      if (first < 0) first = i;
      if (single) break;
      check(field->ChooseOption(i, true, false));
    }
    if (single && first >= 0) check(field->ChooseOption(first, true, true));
    if (combo && first < 0 && (field->InheritedFlags() & kFfEdit) != 0) {
      // Other text is typed into an editable combo box: no option stays
      // chosen. One that cannot be edited keeps its choice.
      if (typed == holder)
        for (ChoiceValue* option : options) option->selected = 0;
      std::string narrow;
      std::unique_ptr<DualString> text(new (std::nothrow) DualString);
      if (!text) throw CDrvException(kOutOfMemory);
      check(ToWinAnsi(entry.value, &narrow) ? text->SetA(narrow.data(), static_cast<uint32_t>(narrow.size()))
                                            : text->SetW(entry.value.data(), static_cast<uint32_t>(entry.value.size())));
      typed->value = std::move(text);
    } else if (first >= 0 && combo && typed == holder) {
      typed->value.reset();
    }
  }
  DropAppearances(field);
}

void CFDFReader::FDFSetTextValue(CField* field, const FieldEntry& entry) {
  std::string narrow;
  const bool wide = !ToWinAnsi(entry.value, &narrow);
  if (!entry.hasValue)
    document->SetTextFieldValueExA(field->index, nullptr);
  else if (wide)
    document->SetTextFieldValueExW(field->index, entry.value.c_str());
  else
    document->SetTextFieldValueExA(field->index, narrow.c_str());
  DropAppearances(field);
}

}  // namespace ZADADU
