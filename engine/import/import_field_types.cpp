// The widget's field by its type: text, choice, check box, radio button,
// push button and signature fields, with their values and options.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include "document/imported_objects.h"
#include "document/pdf.h"
#include "fonts/font.h"
#include "foundation/number_parse.h"
#include "foundation/pdf_name.h"
#include "foundation/token_scanner.h"
#include "import/dict_scan.h"
#include "import/field_names.h"
#include "import/import_nesting.h"
#include "import/pdf_import.h"
#include "import/text_strings.h"
#include "output/action.h"
#include "output/field.h"
#include "output/page.h"

namespace ZADADU {

namespace {

const uint8_t* Skip(const uint8_t* p, const uint8_t* end) { return SkipSpacesAndComments(p, end); }

}  // namespace

// ---- The widget's field by its type ----

EngineResult CPDFImport::ImportFieldByType(uint32_t number, uint32_t generation, const uint8_t* p, const uint8_t* end) {
  if ((importFlags & 0x01000000) == 0 || document == nullptr) return 0;
  p = Skip(p, end);
  if (end - p < 2 || p[0] != '<' || p[1] != '<') return 0;
  ObjectText dict;
  ObjectText object;
  dict.kind = number != 0 && GetObject(number, &object) ? object.kind : kAtOffset;
  dict.body = p;
  dict.end = SkipDictOrHexString(p, end);
  dict.number = number;
  dict.generation = generation;
  bool fromParent = false;
  uint32_t parentFlags = 0;
  uint8_t letter = 0;
  if (const uint8_t* ft = FindDictKey("/FT", dict.body, dict.end)) {
    letter = NameLetter(ft, dict.end);
    ObjectText unused;
    InheritedFieldType(dict, &unused, &parentFlags);
  } else {
    ObjectText holder;
    bool tooDeep = false;
    const uint8_t* pft = InheritedFieldType(dict, &holder, &parentFlags, &tooDeep);
    // A type out of reach is a broken form, told as a looping chain is.
    if (pft == nullptr) return tooDeep ? kReadError : 0;
    letter = NameLetter(pft, holder.end);
    fromParent = true;
  }
  switch (letter) {
    case 'B': return ImportButtonByFlags(number, dict, parentFlags, fromParent);
    case 'C': return ImportChoiceField(number, dict, fromParent);
    case 'S': return ImportSignatureField(number, dict, fromParent);
    case 'T': return ImportTextField(number, dict, fromParent);
    default: return 0;
  }
}

const uint8_t* CPDFImport::InheritedKey(const ObjectText& dict, const char* key, ObjectText* holder,
                                        bool* tooDeep) {
  // As deep as a parent chain may run (ImportFieldParent ends deeper ones).
  constexpr int32_t kInheritedKeyDepth = 32;
  ObjectText at = dict;
  int32_t depth = 0;
  for (; depth < kInheritedKeyDepth; ++depth) {
    const uint8_t* q = FindDictKey("/Parent", at.body, at.end);
    uint32_t n, g;
    ObjectText parent;
    if (q == nullptr || !ParseReference(Skip(q, at.end), at.end, nullptr, &n, &g) ||
        !ResolveDictionary(Skip(q, at.end), at.end, at, &parent))
      break;
    if (const uint8_t* v = FindDictKey(key, parent.body, parent.end)) {
      *holder = parent;
      return v;
    }
    at = parent;
  }
  if (tooDeep != nullptr)
    *tooDeep = depth == kInheritedKeyDepth && FindDictKey("/Parent", at.body, at.end) != nullptr;
  return nullptr;
}

const uint8_t* CPDFImport::InheritedFieldType(const ObjectText& dict, ObjectText* holder, uint32_t* flags,
                                              bool* tooDeep) {
  // /FT and /Ff each come from the nearest parent that has them.
  ObjectText flagHolder;
  int32_t ff = 0;
  if (InheritedKey(dict, "/Ff", &flagHolder) != nullptr && ReadFieldInt(flagHolder, "/Ff", &ff))
    *flags = static_cast<uint32_t>(ff);
  return InheritedKey(dict, "/FT", holder, tooDeep);
}

EngineResult CPDFImport::ImportButtonByFlags(uint32_t number, const ObjectText& dict, uint32_t flags,
                                             bool fromParent) {
  // The widget's own /Ff before any parent's.
  int32_t ff = 0;
  if (ReadFieldInt(dict, "/Ff", &ff)) flags = static_cast<uint32_t>(ff);
  return (flags & kFfPushButton) != 0 ? ImportPushButton(number, dict, fromParent)
                                      : ImportCheckBox(number, dict, fromParent);
}

EngineResult CPDFImport::FinishField(CField* field, uint32_t number) {
  if (const EngineResult r = AttachField(field, number); r < 0) return r;
  return IsFatal(lastFieldError) ? lastFieldError : 0;
}

// The field's font came with the import file: it cannot draw new text.
static void MarkImportedFont(CField* field) {
  if (field->font != nullptr && field->font->GetImported() != nullptr) field->importedFont = 1;
}

EngineResult CPDFImport::ImportTextField(uint32_t number, const ObjectText& dict, bool fromParent) {
  EngineResult r;
  CField* field = StartField(kFieldText, number, dict, fromParent, &r);
  if (field == nullptr) return r;
  ReadFieldAlign(field, dict);
  int32_t maxLen;
  if (ReadFieldInt(dict, "/MaxLen", &maxLen)) field->maxLen = maxLen;
  else if (field->parent != nullptr) field->maxLen = field->parent->maxLen;
  ReadFieldText(dict, "/V", field->value);
  ReadFieldText(dict, "/DV", field->defaultValue);
  int32_t prep;
  if (ReadFieldInt(dict, "/DataPrep", &prep)) field->dataPrep = prep;
  if (const uint8_t* dr = FindDictKey("/DR", dict.body, dict.end)) {
    if ((r = ImportFormFonts(dict, dr, dict.end)) < 0) {
      DropField(field);
      return r;
    }
  }
  ApplyFieldDA(field, false, dict);
  if ((r = ImportNormalAppearance(field, dict)) < 0) {
    DropField(field);
    return r;
  }
  MarkImportedFont(field);
  if (field->importedFont && field->appearance == nullptr && (field->value || field->defaultValue))
    field->font = nullptr;
  return FinishField(field, number);
}

void CPDFImport::ReadFieldAlign(CField* field, const ObjectText& dict) {
  // /Q from the nearest field up that has it, as a viewer reads it.
  ObjectText holder = dict;
  if (FindDictKey("/Q", dict.body, dict.end) == nullptr && InheritedKey(dict, "/Q", &holder) == nullptr) return;
  int32_t q;
  if (ReadFieldInt(holder, "/Q", &q) && q >= 0 && q <= 2) field->textAlign = q;
}

EngineResult CPDFImport::ImportNormalAppearance(CField* field, const ObjectText& dict) {
  // A form that asks for its appearances to be built may carry them without
  // its values: the field's appearance is built from its value at close.
  if (needAppearances) return 0;
  ObjectText ap;
  const uint8_t* p = FindDictKey("/AP", dict.body, dict.end);
  if (p == nullptr || !ResolveDictionary(p, dict.end, dict, &ap)) return 0;
  const uint8_t* n = FindDictKey("/N", ap.body, ap.end);
  uint32_t number, generation;
  if (n == nullptr || !ParseReference(Skip(n, ap.end), ap.end, nullptr, &number, &generation)) return 0;
  CPage* templ = nullptr;
  const EngineResult r = ImportFormXObject(&templ, number, nullptr, 0);
  if (r < 0) return r;
  field->appearance = templ;
  return 0;
}

// Each value of an option list: [export display] or display alone.
EngineResult CPDFImport::ReadFieldOptions(CField* field, const ObjectText& dict, bool inherit) {
  ObjectText in = dict;
  const uint8_t* p = FindDictKey("/Opt", dict.body, dict.end);
  // A field's options may sit on any parent up; the field takes them as its
  // own, so that its value selects one and its widgets draw them.
  if (p == nullptr && inherit) p = InheritedKey(dict, "/Opt", &in);
  if (p == nullptr) return 0;
  const uint8_t* end = in.end;
  const ObjectText holder = in;
  bool followed = false;
  if (!Follow(&p, &end, &in, &followed)) return 0;
  if (!followed) in = holder;
  p = Skip(p, end);
  if (p >= end || *p != '[') return 0;
  const uint8_t* stop = SkipArray(p, end);
  p = Skip(p + 1, stop);
  while (p < stop && *p != ']') {
    const uint8_t* behind = SkipValueToken(p, stop);
    if (behind <= p) break;
    ChoiceValue* option = field->options.AddNew();
    if (option == nullptr) return kOutOfMemory;
    bool read;
    if (*p == '[') {
      const uint8_t* a = Skip(p + 1, behind);
      const uint8_t* second = Skip(SkipValueToken(a, behind), behind);
      ReadTextString(a, behind, in, option->exportValue);
      read = second < behind && *second != ']' && ReadTextString(second, behind, in, option->text);
    } else {
      read = ReadTextString(p, stop, in, option->text);
    }
    if (!read) {
      field->options.PopDelete();
      break;
    }
    p = Skip(behind, stop);
  }
  return 0;
}

// /V of a choice field against the options: a value equal to an option's
// export or display text selects it; one that matches none stays as text.
void CPDFImport::MatchChoiceValue(CField* options, CField* target, const ObjectText& dict) {
  const uint8_t* p = FindDictKey("/V", dict.body, dict.end);
  if (p == nullptr) return;
  const uint8_t* end = dict.end;
  ObjectText in = dict;
  bool followed = false;
  if (!Follow(&p, &end, &in, &followed)) return;
  if (!followed) in = dict;
  p = Skip(p, end);
  auto one = [&](const uint8_t* v, const uint8_t* e) {
    std::unique_ptr<DualString> value(new (std::nothrow) DualString);
    if (!value || !ReadTextString(v, e, in, *value)) return;
    for (ChoiceValue* option : options->options) {
      if (option->exportValue.Equals(*value) || option->text.Equals(*value)) {
        option->selected = 1;
        return;
      }
    }
    target->value = std::move(value);
  };
  if (p < end && *p == '[') {
    const uint8_t* stop = SkipArray(p, end);
    const uint8_t* a = Skip(p + 1, stop);
    // Several choices below the field that holds the options: one value
    // text cannot name them all, so they mark a copy of the options.
    const uint8_t* second = Skip(SkipValueToken(a, stop), stop);
    if (options->options.GetCount() == 0 && a < stop && *a != ']' && second < stop && *second != ']' &&
        options->CopyOptionsDown() < 0)
      return;
    while (a < stop && *a != ']') {
      const uint8_t* behind = SkipValueToken(a, stop);
      if (behind <= a) break;
      one(a, behind);
      a = Skip(behind, stop);
    }
  } else {
    one(p, end);
  }
}

EngineResult CPDFImport::ImportChoiceField(uint32_t number, const ObjectText& dict, bool fromParent) {
  EngineResult r;
  CField* field = StartField(kFieldListBox, number, dict, fromParent, &r);
  if (field == nullptr) return r;
  if ((field->InheritedFlags() & kFfCombo) != 0) field->type = field->groupType = kFieldComboBox;
  int32_t top;
  if (field->type == kFieldListBox && ReadFieldInt(dict, "/TI", &top)) field->topIndex = top;
  // Options stay where the file has them: a widget with a name of its own
  // is a field whose value names one of its parent's options.
  if ((r = ReadFieldOptions(field, dict, false)) < 0) {
    DropField(field);
    return r;
  }
  MatchChoiceValue(field, field, dict);
  ReadFieldText(dict, "/DV", field->defaultValue);
  field->fileDefault = 1;
  if (ReadDAString(field->defaultAppearance, dict))
    ParseFieldDA(field, false);
  else
    ApplyFieldDA(field, false, dict);
  MarkImportedFont(field);
  if (field->importedFont && (r = ImportNormalAppearance(field, dict)) < 0) {
    DropField(field);
    return r;
  }
  // Its options are drawn anew at close, with a font of the document.
  if (field->importedFont && field->appearance == nullptr) field->font = nullptr;
  return FinishField(field, number);
}

EngineResult CPDFImport::ImportCheckBox(uint32_t number, const ObjectText& dict, bool fromParent) {
  if (IsCachedField(number)) return 0;
  CField* field = NewField(kFieldCheckBox, fromParent);
  if (field == nullptr) return kOutOfMemory;
  field->checkChar[0] = 0;
  lastFieldError = 0;
  if (!ImportFieldCommon(field, dict, 0)) {
    DropField(field);
    return lastFieldError;
  }
  if (field->checkChar[0] == 0)
    field->checkChar[0] = field->parent != nullptr && field->parent->type == kFieldRadioGroup ? 'l' : '4';
  const uint8_t* as = FindDictKey("/AS", dict.body, dict.end);
  if (as == nullptr) {
    DropField(field);
    return 0;
  }
  std::string onState;
  const uint8_t* asValue = Skip(as, dict.end);
  if (IsKeywordAt("/Off", asValue, dict.end)) {
    field->checked = 0;
    // The on state is the first other key of /N, else of /D.
    ObjectText ap;
    const uint8_t* p = FindDictKey("/AP", dict.body, dict.end);
    if (p == nullptr || !ResolveDictionary(p, dict.end, dict, &ap)) {
      DropField(field);
      return 0;
    }
    bool broken = false;
    auto search = [&](const char* key) -> bool {
      ObjectText states;
      const uint8_t* s = FindDictKey(key, ap.body, ap.end);
      if (s == nullptr || !ResolveDictionary(s, ap.end, ap, &states)) {
        broken = true;
        return false;
      }
      const uint8_t* q = states.body;
      int32_t depth = 0;
      std::string name;
      while (NextKey(&q, states.end, &depth)) {
        const uint8_t* behind = q;
        if (!DecodeName(q, states.end, name, &behind)) {
          q = SkipValueToken(SkipNameChars(q, states.end), states.end);
          continue;
        }
        const uint8_t* v = Skip(behind, states.end);
        if (name == "Off") {
          uint32_t n, g;
          if (!ParseReference(v, states.end, nullptr, &n, &g)) {
            broken = true;
            return false;
          }
        } else {
          onState = name;
          return true;
        }
        q = SkipValueToken(v, states.end);
      }
      return false;
    };
    if (!search("/N") && (broken || !search("/D"))) {
      DropField(field);
      return 0;
    }
  } else {
    if (!DecodeName(asValue, dict.end, onState, nullptr) || onState.empty()) {
      DropField(field);
      return 0;
    }
    field->checked = 1;
    if (field->parent != nullptr && field->parent->groupType == kFieldCheckBox) field->parent->checkedKid = field;
  }
  if (onState.empty() || field->SetExportValue(onState.c_str()) < 0) {
    DropField(field);
    return onState.empty() ? 0 : kOutOfMemory;
  }
  if (const uint8_t* dv = FindDictKey("/DV", dict.body, dict.end))
    field->defaultState = IsNameValue("/Off", dv, dict.end) ? 2 : 1;
  // A named box with a /V of its own is a field of its own: a state set on
  // a field above does not reach it.
  if (FindDictKey("/V", dict.body, dict.end) != nullptr) field->holdsState = 1;
  if ((field->fieldFlags & kFfRadio) != 0) {
    // A radio button without a group of its own gets one holding its name and flags.
    CField* group = NewField(kFieldRadioGroup, false);
    if (group == nullptr) return kOutOfMemory;
    group->fieldFlags = field->fieldFlags;
    field->fieldFlags = 0;
    group->name = std::move(field->name);
    group->annotFlags = 0;
    group->parent = field->parent;
    if (field->parent != nullptr) {
      const int32_t at = field->parent->kids.IndexOf(field);
      if (at >= 0) field->parent->kids.RemoveAt(at);
      if (field->parent->kids.Add(group) < 0) return kOutOfMemory;
    }
    field->parent = group;
    field->isWidget = 1;
    if (field->checked) group->checkedKid = field;
    if (group->kids.Add(field) < 0) return kOutOfMemory;
  }
  ApplyFieldDA(field, true, dict);
  return FinishField(field, number);
}

EngineResult CPDFImport::ImportPushButton(uint32_t number, const ObjectText& dict, bool fromParent) {
  EngineResult r;
  if (IsCachedField(number)) return 0;
  CField* field = NewField(kFieldPushButton, fromParent);
  if (field == nullptr) return kOutOfMemory;
  field->fieldFlags = 0;
  lastFieldError = 0;
  if (!ImportFieldCommon(field, dict, 0)) {
    DropField(field);
    return lastFieldError;
  }
  if (ReadDAString(field->defaultAppearance, dict)) ParseFieldDA(field, false);
  if ((r = ImportWidgetAppearances(field, dict)) < 0) {
    DropField(field);
    return r;
  }
  MarkImportedFont(field);
  return FinishField(field, number);
}

EngineResult CPDFImport::ImportSignatureField(uint32_t number, const ObjectText& dict, bool fromParent) {
  // A signed field's signature would no longer match.
  if (FindDictKey("/V", dict.body, dict.end) != nullptr) return 0;
  EngineResult r;
  CField* field = StartField(kFieldSignature, number, dict, fromParent, &r);
  if (field == nullptr) return r;
  if (firstSigField < 0) firstSigField = field->index;
  return FinishField(field, number);
}

EngineResult CPDFImport::ImportWidgetAppearances(CField* field, const ObjectText& dict) {
  ObjectText ap;
  const uint8_t* p = FindDictKey("/AP", dict.body, dict.end);
  if (p == nullptr || !ResolveDictionary(p, dict.end, dict, &ap)) return 0;
  static const char* const kKeys[] = {"/D", "/N", "/R"};
  static const int32_t kStates[] = {1, 0, 2};
  EngineResult error = 0;
  ForEachKey(ap.body, ap.end, kKeys, 3, [&](int32_t key, const uint8_t* q) -> const uint8_t* {
    if (error < 0) return nullptr;
    const uint8_t* v = Skip(q, ap.end);
    uint32_t n, g;
    if (ParseReference(v, ap.end, nullptr, &n, &g)) {
      CPage* templ = nullptr;
      EngineResult r = ImportFormXObject(&templ, n, nullptr, 0);
      if (r >= 0 && templ != nullptr) r = field->appearances.Set(kStates[key], true, templ);
      if (r < 0) error = r;
    }
    return SkipValueToken(v, ap.end);
  });
  return error;
}

EngineResult CPDFImport::ForEachArrayReference(const uint8_t* p, const uint8_t* end,
                                               const std::function<EngineResult(uint32_t, uint32_t)>& visit) {
  if (!Follow(&p, &end, nullptr)) return 0;
  p = Skip(p, end);
  if (p >= end || *p != '[') return 0;
  const uint8_t* stop = SkipArray(p, end);
  p = Skip(p + 1, stop);
  uint32_t n, g;
  while (ParseReference(p, stop, &p, &n, &g)) {
    p = Skip(p, stop);
    if (const EngineResult r = visit(n, g); r != 0) return r < 0 ? r : 0;
  }
  return 0;
}

}  // namespace ZADADU
