// Form fields of imported pages: each widget annotation becomes a field of
// the document with the chain of its parents and the keys every field has.
// Only fields with a widget on an imported page come along. The field types,
// their looks and the AcroForm are imported in import_field_types.cpp,
// import_field_appearance.cpp and import_acroform.cpp.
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

// A field's parent chain ends here: deeper chains are broken files.
constexpr int32_t kMaxFieldDepth = 32;

const uint8_t* Skip(const uint8_t* p, const uint8_t* end) { return SkipSpacesAndComments(p, end); }

void Unlink(CField* kid) {
  if (kid->parent != nullptr) {
    const int32_t at = kid->parent->kids.IndexOf(kid);
    if (at >= 0) kid->parent->kids.RemoveAt(at);
    if (kid->parent->checkedKid == kid) kid->parent->checkedKid = nullptr;
  }
  kid->parent = nullptr;
}

}  // namespace

// ---- Small readers ----

bool CPDFImport::ReadFieldText(const ObjectText& dict, const char* key, std::unique_ptr<DualString>& out) {
  const uint8_t* p = FindDictKey(key, dict.body, dict.end);
  if (p == nullptr) return false;
  std::unique_ptr<DualString> text(new (std::nothrow) DualString);
  // A long value may come as a stream of text.
  if (!text || !ReadTextOrStream(p, dict.end, dict, *text)) return false;
  out = std::move(text);
  return true;
}

bool CPDFImport::ReadFieldInt(const ObjectText& dict, const char* key, int32_t* value) {
  const uint8_t* p = FindDictKey(key, dict.body, dict.end);
  return p != nullptr && ReadIntValue(p, dict.end, value);
}

bool CPDFImport::ReadDAString(CStream& text, const ObjectText& dict) {
  const uint8_t* p = FindDictKey("/DA", dict.body, dict.end);
  if (p == nullptr) return false;
  const uint8_t* v = p;
  const uint8_t* end = dict.end;
  ObjectText in = dict;
  bool followed = false;
  if (!Follow(&v, &end, &in, &followed)) return false;
  if (!followed) in = dict;
  uint32_t length = 0;
  uint8_t* bytes = ReadString(Skip(v, end), end, in, &length, nullptr);
  text.SetSize(0);
  if (bytes == nullptr) return true;
  if (char16_t* units = DecodeTextString(&bytes, &length)) {
    // Operators and names are ASCII; other characters do not matter here.
    std::string narrow;
    for (uint32_t i = 0; i < length; ++i) narrow.push_back(units[i] < 0x100 ? static_cast<char>(units[i]) : '?');
    std::free(units);
    text.Write(narrow.data(), static_cast<uint32_t>(narrow.size()));
  } else {
    text.Write(bytes, length);
  }
  std::free(bytes);
  return true;
}

// ---- The common keys ----

bool CPDFImport::ImportFieldCommon(CField* field, const ObjectText& dict, int32_t depth) {
  static const char* const kKeys[] = {"/A",     "/AA", "/BS", "/F",           "/Ff", "/H", "/MK",
                                      "/OC",    "/Parent", "/Rect", "/StructParent", "/T", "/TM", "/TU"};
  bool ok = true;
  ForEachKey(dict.body, dict.end, kKeys, static_cast<int32_t>(std::size(kKeys)), [&](int32_t key, const uint8_t* q) {
    if (!ok) return static_cast<const uint8_t*>(nullptr);
    const uint8_t* v = Skip(q, dict.end);
    switch (key) {
      case 0:
        if ((importFlags & 0x4000) != 0) {
          field->action = ImportAction(dict, v, dict.end, nullptr);
          ok = field->action != nullptr;
        }
        break;
      case 1:
        if ((importFlags & 0x4000) != 0) {
          if (!field->additionalActions) field->additionalActions.reset(new (std::nothrow) EventActionList);
          bool calculate = false;
          ok = field->additionalActions && ImportAdditionalActions(*field->additionalActions, dict, v, dict.end,
                                                                   false, &calculate);
          if (ok && field->additionalActions->IsEmpty()) field->additionalActions.reset();
        }
        break;
      case 2: ReadFieldBorderStyle(field, dict, v, dict.end); break;
      case 3: {
        int32_t f;
        if (ReadIntValue(v, dict.end, &f)) field->annotFlags = static_cast<uint32_t>(f);
        break;
      }
      case 4: {
        int32_t f;
        if (ReadIntValue(v, dict.end, &f)) field->fieldFlags = static_cast<uint32_t>(f);
        break;
      }
      case 5:
        switch (NameLetter(v, dict.end)) {
          case 'I': field->highlightMode = 1; break;
          case 'N': field->highlightMode = 0; break;
          case 'O': field->highlightMode = 2; break;
          case 'P': field->highlightMode = 3; break;
          case 'T': field->highlightMode = 4; break;
          default: break;
        }
        break;
      case 6: ImportFieldMK(field, dict, v, dict.end); break;
      case 7: {
        OCGroup* group = nullptr;
        const EngineResult r = ImportOptionalContent(&group, dict, nullptr, 0, v, dict.end);
        if (r < 0) {
          lastFieldError = r;
          ok = false;
        } else {
          field->ocg = group;
        }
        break;
      }
      case 8: {
        uint32_t n, g;
        if (ParseReference(v, dict.end, nullptr, &n, &g)) {
          const EngineResult r = ImportFieldParent(n, field, depth + 1);
          if (r < 0) {
            lastFieldError = r;
            ok = false;
          }
        }
        break;
      }
      case 9: {
        double box[4];
        if (!ReadBox(v, dict.end, box)) {
          ok = false;
          break;
        }
        box[0] *= scaleX, box[2] *= scaleX, box[1] *= scaleY, box[3] *= scaleY;
        if (box[2] < box[0]) std::swap(box[0], box[2]);
        if (box[3] < box[1]) std::swap(box[1], box[3]);
        std::copy(box, box + 4, field->rect);
        break;
      }
      case 10: {
        int32_t sp;
        if (ReadIntValue(v, dict.end, &sp)) field->structParent = sp;
        break;
      }
      case 11: {
        std::unique_ptr<DualString> name(new (std::nothrow) DualString);
        ok = name && ReadTextString(v, dict.end, dict, *name);
        if (ok) field->name = std::move(name);
        break;
      }
      case 12:
      case 13: {
        std::unique_ptr<DualString> text(new (std::nothrow) DualString);
        if (text && ReadTextString(v, dict.end, dict, *text)) (key == 12 ? field->mapName : field->toolTip) = std::move(text);
        break;
      }
      default: break;
    }
    return SkipValueToken(v, dict.end);
  });
  return ok;
}

// ---- Creating and dropping ----

CField* CPDFImport::NewField(int32_t type, bool fromParent) {
  CAcroForm& form = document->acroForm;
  CField* field = type == kFieldPushButton ? new (std::nothrow) CButtonField(form.fields.GetCount())
                                           : new (std::nothrow) CField(type, form.fields.GetCount());
  if (field == nullptr || form.fields.Push(field) == nullptr) return nullptr;
  field->isWidget = fromParent ? 1 : 0;
  return field;
}

void CPDFImport::DropField(CField* field) {
  Unlink(field);
  CAcroForm& form = document->acroForm;
  if (form.fields.Last() == field)
    form.fields.PopDelete();
  else
    field->TakeOutOfUse();
}

EngineResult CPDFImport::AttachField(CField* field, uint32_t number) {
  if (outputPage != nullptr) {
    if (outputPage->AddField(field) < 0) return kOutOfMemory;
    field->page = outputPage;
  }
  if (ObjectCacheEntry* cache = CacheEntry(number)) {
    cache->kind = kCacheField;
    cache->object = field;
  }
  return 0;
}

bool CPDFImport::IsCachedField(uint32_t number) {
  const ObjectCacheEntry* cache = CacheEntry(number);
  return cache != nullptr && cache->kind == kCacheField;
}

EngineResult CPDFImport::ImportWidgetAgain(uint32_t number) {
  ObjectCacheEntry* cache = CacheEntry(number);
  if (cache == nullptr || cache->kind != kCacheField || outputPage == nullptr) return 0;
  auto* first = static_cast<CField*>(cache->object);
  if (first->page == nullptr || first->page == outputPage || first->type == kFieldGroup ||
      first->type == kFieldRadioGroup)
    return 0;
  // A radio button without a parent in the file is a group of its own here.
  bool ownRadioGroup = first->parent != nullptr && first->parent->type == kFieldRadioGroup;
  if (ownRadioGroup) {
    ObjectText widget;
    ownRadioGroup = GetObject(number, &widget) && FindDictKey("/Parent", widget.body, widget.end) == nullptr;
  }
  // One widget cannot lie on two pages: the widget read again is a field
  // until it joins the first one's field.
  *cache = ObjectCacheEntry{};
  const EngineResult r = ImportAnnotation(number);
  cache = CacheEntry(number);
  CField* second = cache->kind == kCacheField ? static_cast<CField*>(cache->object) : nullptr;
  if (r < 0 || second == nullptr || second == first) {
    cache->kind = kCacheField;
    cache->object = first;
    return r;
  }
  if (ownRadioGroup && second->parent != nullptr && second->parent != first->parent) {
    // Read again it made a second group of the same name: the widget joins
    // the first one's group instead.
    CField* extra = second->parent;
    Unlink(second);
    DropField(extra);
  }
  if (second->parent != nullptr) return 0;  // a kid of the file's parent field, found in the cache
  // A field and its widget in one object: its widgets become kids of a
  // field that carries the name and value.
  const uint8_t checked = first->checked;  // the group takes it from the first
  if (first->parent == nullptr) {
    CField* group = document->NewGroupFieldObject(first, second);
    if (group == nullptr) return kOutOfMemory;
    if (first->type == kFieldCheckBox) {
      // Each widget of a check box shows its state; the group names the
      // widget whose export value it holds.
      first->checked = checked;
      if (checked != 0) group->checkedKid = first;
    }
  } else {
    if (first->parent->kids.Add(second) < 0) return kOutOfMemory;
    second->parent = first->parent;
    second->isWidget = 1;
  }
  second->name.reset();
  // A push button's captions are its own (value and down caption).
  if (second->type != kFieldPushButton) {
    second->value.reset();
    second->defaultValue.reset();
  }
  second->toolTip.reset();
  second->options.DeleteAll(true);
  second->fieldFlags = 0;
  second->checked = first->type == kFieldCheckBox ? checked : 0;
  second->defaultState = 0;
  second->topIndex = 0;
  return 0;
}

// Common steps of the type importers: the field made, read and attached,
// or null when it was dropped (*result says why).
CField* CPDFImport::StartField(int32_t type, uint32_t number, const ObjectText& dict, bool fromParent,
                               EngineResult* result) {
  *result = 0;
  if (IsCachedField(number)) return nullptr;
  CField* field = NewField(type, fromParent);
  if (field == nullptr) {
    *result = kOutOfMemory;
    return nullptr;
  }
  lastFieldError = 0;
  if (!ImportFieldCommon(field, dict, 0)) {
    DropField(field);
    *result = lastFieldError;
    return nullptr;
  }
  return field;
}

// ---- Parents ----

EngineResult CPDFImport::ImportFieldParent(uint32_t number, CField* kid, int32_t depth) {
  if (ObjectCacheEntry* cache = CacheEntry(number); cache != nullptr && cache->kind == kCacheField) {
    if (kid->parent == nullptr) {
      auto* parent = static_cast<CField*>(cache->object);
      // A parent met again under its own kid would close a loop.
      for (CField* up = parent; up != nullptr; up = up->parent)
        if (up == kid) return kReadError;
      if (parent->kids.Add(kid) < 0) return kOutOfMemory;
      kid->parent = parent;
    }
    return 0;
  }
  // Chains that come back to a parent under construction, or run deeper
  // than any form needs, are broken files.
  if (depth > kMaxFieldDepth) return kReadError;
  ObjectCacheEntry* cache = CacheEntry(number);
  if (cache != nullptr && cache->busy) return kReadError;
  ObjectText object;
  if (!GetObject(number, &object)) return 0;
  const uint8_t* body = Skip(object.body, object.end);
  if (object.end - body < 2 || body[0] != '<' || body[1] != '<') return 0;
  ObjectText dict = object;
  dict.body = body;
  dict.end = SkipDictOrHexString(body, object.end);
  CField* group = NewField(kFieldGroup, false);
  if (group == nullptr) return kOutOfMemory;
  group->annotFlags = 0;
  if (cache != nullptr) cache->busy = true;
  const EngineResult saved = lastFieldError;
  lastFieldError = 0;
  const bool read = ImportFieldCommon(group, dict, depth);
  if (cache != nullptr) cache->busy = false;
  const EngineResult chain = lastFieldError;
  lastFieldError = saved;
  if (!read && chain < 0) {
    DropField(group);
    return chain;
  }
  // The type may sit further up, on a parent of this one.
  ObjectText typeHolder = dict;
  const uint8_t* ft = FindDictKey("/FT", dict.body, dict.end);
  const bool ownType = ft != nullptr;
  uint32_t unusedFlags = 0;
  if (ft == nullptr) ft = InheritedFieldType(dict, &typeHolder, &unusedFlags);
  if (ft != nullptr) {
    kid->isWidget = 1;
    group->isWidget = 1;
    switch (NameLetter(ft, typeHolder.end)) {
      case 'B':
        kid->groupType = kFieldCheckBox;
        if ((group->annotFlags & kFfRadio) != 0) {
          group->annotFlags &= ~kFfRadio;
          group->fieldFlags |= kFfRadio;
          if ((group->annotFlags & kFfNoToggleToOff) != 0) {
            group->annotFlags &= ~kFfNoToggleToOff;
            group->fieldFlags |= kFfNoToggleToOff;
          }
        }
        // The radio flag may sit on any parent up; the group is the field
        // whose kids are the buttons, not a parent of such fields.
        if ((group->InheritedFlags() & kFfRadio) != 0 && kid->type != kFieldGroup) {
          // Its buttons stay check boxes, as the ones met later are.
          group->type = group->groupType = kFieldRadioGroup;
          kid->isWidget = 0;
          group->isWidget = 0;
        }
        if (const EngineResult r = ReadParentValues(group, dict, kFieldCheckBox); r < 0) return r;
        break;
      case 'C':
        kid->groupType = (group->InheritedFlags() & kFfCombo) != 0 ? kFieldComboBox : kFieldListBox;
        if (const EngineResult r = ReadParentValues(group, dict, kid->groupType); r < 0) return r;
        break;
      case 'S': kid->groupType = kFieldSignature; break;
      case 'T':
        kid->groupType = kFieldText;
        if (const EngineResult r = ReadParentValues(group, dict, kFieldText); r < 0) return r;
        break;
      default: break;
    }
    // The parent is the field of its kids' type: it writes /FT and the
    // values it holds, and values set later (FDF) reach it by that type.
    if (group->type == kFieldGroup && group->isWidget && kid->groupType != kFieldGroup) group->groupType = kid->groupType;
    if (ownType && group->type == kFieldGroup) {
      if (const EngineResult r = ReadKeysAboveType(group, dict); r < 0) return r;
    }
  }
  if (ReadDAString(group->defaultAppearance, dict)) ParseFieldDA(group, false);
  if (group->kids.Add(kid) < 0) return kOutOfMemory;
  if (cache != nullptr) {
    cache->kind = kCacheField;
    cache->object = group;
  }
  // The group's own /Parent was built above, before this group could be
  // found in the cache.
  kid->parent = group;
  return 0;
}

EngineResult CPDFImport::ReadParentValues(CField* group, const ObjectText& dict, int32_t type) {
  switch (type) {
    case kFieldCheckBox: {
      if (const EngineResult r = ReadFieldOptions(group, dict, true); r < 0) return r;
      if (const uint8_t* v = FindDictKey("/V", dict.body, dict.end)) {
        // Its own state, off too: its widgets read it before a parent's.
        group->holdsState = 1;
        std::string on;
        if (!IsNameValue("/Off", v, dict.end) && DecodeName(Skip(v, dict.end), dict.end, on, nullptr) &&
            !on.empty()) {
          group->checked = 1;
          if (group->SetExportValue(on.c_str()) < 0) return kOutOfMemory;
        }
      }
      group->fileDefault = 1;
      if (const uint8_t* dv = FindDictKey("/DV", dict.body, dict.end)) {
        group->defaultState = IsNameValue("/Off", dv, dict.end) ? 2 : 1;
        // The default state's name, which no kid of a middle field carries.
        std::string on;
        if (group->defaultState == 1 && DecodeName(Skip(dv, dict.end), dict.end, on, nullptr) && !on.empty()) {
          group->defaultName.reset(new (std::nothrow) PDFName);
          if (!group->defaultName || group->defaultName->Set(on.c_str(), static_cast<uint32_t>(on.size()), true) < 0)
            return kOutOfMemory;
        }
      }
      break;
    }
    case kFieldComboBox:
    case kFieldListBox: {
      group->groupType = type;  // its choices may name the options of a field up
      int32_t top;
      if (type == kFieldListBox && ReadFieldInt(dict, "/TI", &top)) group->topIndex = top;
      // Options stay on the field that has them, written once: a value
      // further down names one of them as text.
      if (const EngineResult r = ReadFieldOptions(group, dict, false); r < 0) return r;
      // Text that is none of the options is the field's: written as its
      // /V and read by each widget through it.
      MatchChoiceValue(group, group, dict);
      ReadFieldText(dict, "/DV", group->defaultValue);
      group->fileDefault = 1;
      break;
    }
    case kFieldText: {
      ReadFieldText(dict, "/V", group->value);
      ReadFieldText(dict, "/DV", group->defaultValue);
      int32_t v;
      if (ReadFieldInt(dict, "/MaxLen", &v)) group->maxLen = v;
      ReadFieldAlign(group, dict);
      break;
    }
    default: break;
  }
  return 0;
}

EngineResult CPDFImport::ReadKeysAboveType(CField* field, const ObjectText& dict) {
  // Values and options a viewer reads through the parents above the type:
  // they are fields of its type, each read once.
  const int32_t type = field->groupType;
  if (type != kFieldCheckBox && type != kFieldComboBox && type != kFieldListBox && type != kFieldText) return 0;
  ObjectText at = dict;
  CField* up = field->parent;
  for (int32_t depth = 0; up != nullptr && depth < kMaxFieldDepth; ++depth, up = up->parent) {
    if (up->type != kFieldGroup || up->groupType != kFieldGroup) break;
    const uint8_t* q = FindDictKey("/Parent", at.body, at.end);
    ObjectText parent;
    if (q == nullptr || !ResolveDictionary(Skip(q, at.end), at.end, at, &parent)) break;
    up->groupType = type;
    if (const EngineResult r = ReadParentValues(up, parent, type); r < 0) return r;
    at = parent;
  }
  return 0;
}

}  // namespace ZADADU
