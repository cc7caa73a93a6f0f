// The FDF values applied to the document's fields: finding a field by its
// partial name, and setting check states, choice selections and text
// values through the field value operations.
#include <memory>
#include <string>
#include <unordered_map>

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

// What a changed field shows is built again, the kids' appearances with it.
void DropAppearances(CField* field) {
  CField* parent = field->parent;
  CField* over = parent != nullptr && parent->groupType == field->type ? parent : field;
  CPDF::DropFieldAppearance(field);
  if (over != field) CPDF::DropFieldAppearance(over);
  for (int32_t i = 0; i < over->kids.GetCount(); ++i) {
    CField* kid = KidOf(over, i);
    CPDF::DropFieldAppearance(kid);
  }
}

}  // namespace

CField* CFDFReader::FDFFindField(CField* parent, const FieldEntry& entry) const {
  if (!entry.hasName) return nullptr;
  // Each list is indexed by name once: a file may name every field of a
  // large form. Of fields of one name the one a search from both ends
  // towards the middle meets first is taken.
  auto [at, added] = fieldsByName.try_emplace(parent);
  std::unordered_map<std::u16string, CField*>& index = at->second;
  if (added) {
    const int32_t count = parent != nullptr ? parent->kids.GetCount() : document->acroForm.fields.GetCount();
    std::unordered_map<std::u16string, int64_t> ranks;
    for (int32_t i = 0; i < count; ++i) {
      CField* f = parent != nullptr ? KidOf(parent, i) : document->acroForm.fields[i];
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
  const auto found = index.find(entry.name);
  return found != index.end() ? found->second : nullptr;
}

void CFDFReader::FDFSetButtonValue(CField* field, const FieldEntry& entry) {
  if (field->type == kFieldCheckBox) {
    document->SetCheckBoxState(field->index, entry.hasValue && OnStateMatches(field, entry));
    return;
  }
  // A radio group, or check boxes of one name under their parent.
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
  if (field->type == kFieldGroup) field->checked = field->checkedKid != nullptr ? 1 : 0;
}

void CFDFReader::FDFSetChoiceValue(CField* field, const FieldEntry& entry) {
  // The options where the field reads them (its own or a parent's), and
  // the field that holds its typed-in text, as the setters find them.
  CField* holder = field->OptionsHolder();
  CField* typed = field->ValueHolder();
  CObjList<ChoiceValue>& options = holder->options;
  const bool combo = holder->groupType == kFieldComboBox;
  if (!entry.hasValue) {
    for (ChoiceValue* option : options) option->selected = 0;
    if (combo) typed->value.reset();
  } else {
    // One choice of a combo box or single-selection list replaces the
    // one before; a multiple-selection list adds to its choices. A value
    // names an option by its export value or its text.
    const bool single = combo || (holder->fieldFlags & kFfMultiSelect) == 0;
    ChoiceValue* first = nullptr;
    for (ChoiceValue* option : options) {
      if (!SameText(&option->exportValue, entry.value) && !SameText(&option->text, entry.value)) continue;
      if (first == nullptr) first = option;
      if (single) break;
      option->selected = 1;
    }
    if (single && first != nullptr) {
      for (ChoiceValue* option : options) option->selected = option == first ? 1 : 0;
    }
    if (combo && first == nullptr && (field->InheritedFlags() & kFfEdit) != 0) {
      // Other text is typed into an editable combo box: no option stays
      // chosen. One that cannot be edited keeps its choice.
      for (ChoiceValue* option : options) option->selected = 0;
      std::string narrow;
      std::unique_ptr<DualString> text(new (std::nothrow) DualString);
      if (!text) throw CDrvException(kOutOfMemory);
      const EngineResult r = ToWinAnsi(entry.value, &narrow)
                                 ? text->SetA(narrow.data(), static_cast<uint32_t>(narrow.size()))
                                 : text->SetW(entry.value.data(), static_cast<uint32_t>(entry.value.size()));
      if (r < 0) throw CDrvException(r);
      typed->value = std::move(text);
    } else if (first != nullptr && combo) {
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
