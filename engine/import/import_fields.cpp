// Form fields of imported pages: each widget annotation becomes a field of
// the document with the chain of its parents, its appearance
// characteristics, border style and default appearance; the AcroForm's
// default fonts, NeedAppearances and SigFlags, and its calculation order.
// Only fields with a widget on an imported page come along.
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

// The letter behind the "/" of a name value, 0 when none stands there.
uint8_t NameLetter(const uint8_t* p, const uint8_t* end) {
  p = Skip(p, end);
  return end - p >= 2 && *p == '/' ? p[1] : 0;
}

// The bytes of the name token at p with "#" escapes decoded; false when
// none stands there or it holds a NUL.
bool DecodeName(const uint8_t* p, const uint8_t* end, std::string& out, const uint8_t** behind) {
  if (p >= end || *p != '/') return false;
  PDFName name;
  const uint8_t* stop = p;
  const EngineResult r = name.Parse(p, end, &stop);
  if (behind != nullptr) *behind = stop;
  if (r < 0 || name.text == nullptr) return false;
  out.assign(name.text + 1, name.Length() - 1);
  return out.find('\0') == std::string::npos;
}

bool IsNameValue(const char* literal, const uint8_t* p, const uint8_t* end) {
  return IsKeywordAt(literal, Skip(p, end), end);
}

// A colour of /MK: 1, 3 or 4 numbers give gray, RGB or CMYK.
bool PackComponents(const double* v, int32_t count, uint32_t* color, int32_t* kind) {
  auto byte = [](double x) -> uint32_t {
    x = std::clamp(x, 0.0, 1.0);
    return static_cast<uint32_t>(x * 255.0) & 0xFF;
  };
  switch (count) {
    case 1: *color = byte(v[0]); *kind = 2; return true;
    case 3: *color = byte(v[0]) | byte(v[1]) << 8 | byte(v[2]) << 16; *kind = 0; return true;
    case 4: *color = byte(v[0]) << 24 | byte(v[1]) << 16 | byte(v[2]) << 8 | byte(v[3]); *kind = 1; return true;
    default: return false;
  }
}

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
  if (!text || !ReadTextString(p, dict.end, dict, *text)) return false;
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

// ---- Default appearance strings ----

void CPDFImport::SetFieldTextColor(CField* field, const double* numbers, int32_t* count) {
  if (!PackComponents(numbers, *count, &field->textColor, &field->textColorSpace)) {
    field->textColor = 0;
    field->textColorSpace = 2;
  }
  *count = 0;
}

CFont* CPDFImport::FindFormFont(const std::string& name) {
  if (auto it = formFontNames.find(name); it != formFontNames.end()) return it->second;
  const std::string resource = "/" + name;
  for (ForeignList<CFont>* list : {&document->formFonts, &document->fonts})
    for (CFont* font : *list)
      if (font->header.name != nullptr && resource == font->header.name) return font;
  return nullptr;
}

void CPDFImport::ConvertDAString(CField* field, bool noFontLookup, const uint8_t* p, const uint8_t* end) {
  double numbers[6] = {};
  int32_t count = 0;
  bool overlong = false;  // more numbers than any operator takes
  std::string name;
  bool haveName = false;
  while (p < end) {
    const uint8_t c = *p;
    if (c == '%') {
      while (p < end && *p != '\r' && *p != '\n') ++p;
    } else if (c == '(') {
      p = SkipStringToken(p, end);
    } else if (c == '<') {
      if (end - p >= 2 && p[1] == '<') haveName = false;
      p = SkipDictOrHexString(p, end);
    } else if (c == '/') {
      const uint8_t* behind = p + 1;
      haveName = DecodeName(p, end, name, &behind);
      p = behind > p ? behind : p + 1;
    } else if (std::isdigit(c) || c == '-') {
      const uint8_t* stop = p + 1;
      while (stop < end && !IsTokenEnd(*stop)) ++stop;
      if (count == 6) {
        count = 0;
        overlong = true;
      }
      double number = 0;
      ParseDouble(p, stop, &number, nullptr);
      numbers[count++] = number;
      p = stop;
    } else if (std::isalpha(c) || c == '\'' || c == '"' || c == '*') {
      const uint8_t* stop = p + 1;
      while (stop < end && !IsTokenEnd(*stop)) ++stop;
      const std::string op(reinterpret_cast<const char*>(p), static_cast<size_t>(stop - p));
      p = stop;
      // An operator given more numbers than it takes is left out.
      const bool one = count == 1 && !overlong;
      if (op == "Tf") {
        if (one) {
          field->fontSize = numbers[0] * scaleY;
          if (!noFontLookup && haveName) {
            if (CFont* font = FindFormFont(name)) {
              field->font = font;
              font->SetFormFont(true);
              if (document->acroForm.AddFont(font) < 0) lastFieldError = kOutOfMemory;
            }
          }
        }
      } else if (op == "Tc") {
        if (one) field->charSpacing = static_cast<float>(numbers[0]);
      } else if (op == "Tw") {
        if (one) field->wordSpacing = static_cast<float>(numbers[0]);
      } else if (op == "Tz") {
        if (one) field->textScaling = static_cast<float>(numbers[0]);
      } else if (op == "g" || op == "k" || op == "rg") {
        if (!overlong) SetFieldTextColor(field, numbers, &count);
      }
      count = 0;
      overlong = false;
    } else {
      ++p;
    }
  }
  if (field->type != kFieldPushButton) return;
  // A push button's text is rebuilt from what was read.
  CStream& da = field->defaultAppearance;
  da.SetSize(0);
  if (field->font != nullptr) {
    PDFName fontName;
    const char* resource = field->font->GetResourceName();
    if (fontName.Set(resource, static_cast<uint32_t>(std::strlen(resource)), false) == 0) {
      fontName.lengthAndFlags |= PDFName::kFromFile;
      fontName.Write(da);
      da.Printf(" %.2f Tf ", field->fontSize);
    }
    field->font->SetFormFont(true);
  }
  document->WriteColorOperators(da, field->textColor, field->textColorSpace, true);
  if (field->charSpacing != 0) da.Printf(" %f Tc", static_cast<double>(field->charSpacing));
  if (field->textScaling != 100) da.Printf(" %f Tz", static_cast<double>(field->textScaling));
  if (field->wordSpacing != 0) da.Printf(" %f Tw", static_cast<double>(field->wordSpacing));
}

void CPDFImport::ParseFieldDA(CField* field, bool noFontLookup) {
  CStream& da = field->defaultAppearance;
  const uint32_t n = da.GetBufferSize();
  if (n == 0) return;
  // The parse may rewrite the text: it reads a copy.
  std::string text(reinterpret_cast<const char*>(da.GetPointerAt(0)), n);
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  ConvertDAString(field, noFontLookup, p, p + text.size());
}

void CPDFImport::ApplyFieldDA(CField* field, bool noFontLookup, const ObjectText& dict) {
  const CField* from = nullptr;
  if (field->parent != nullptr && field->parent->defaultAppearance.GetBufferSize() > 0)
    from = field->parent;
  else if (field->parent != nullptr && field->parent->parent != nullptr &&
           field->parent->parent->defaultAppearance.GetBufferSize() > 0)
    from = field->parent->parent;
  auto parse = [&](CStream& text) {
    const uint32_t n = text.GetBufferSize();
    if (n == 0) return;
    std::string copy(reinterpret_cast<const char*>(text.GetPointerAt(0)), n);
    const auto* p = reinterpret_cast<const uint8_t*>(copy.data());
    ConvertDAString(field, noFontLookup, p, p + copy.size());
  };
  if (from != nullptr) parse(const_cast<CField*>(from)->defaultAppearance);
  CStream own(64);
  own.SetMemoryMode(1);
  if (ReadDAString(own, dict)) parse(own);
}

// ---- /MK, /BS, icon fit ----

bool CPDFImport::ReadFieldColor(const uint8_t* p, const uint8_t* end, uint32_t* color, int32_t* kind) {
  p = Skip(p, end);
  if (p >= end || *p != '[') return false;
  const uint8_t* stop = SkipArray(p, end);
  double v[4];
  int32_t count = 0;
  const uint8_t* q = Skip(p + 1, stop);
  while (q < stop && *q != ']') {
    if (count == 4 || !ReadNumber(q, stop, &v[count])) return false;
    ++count;
    const uint8_t* behind = SkipValueToken(q, stop);
    if (behind <= q) return false;
    q = Skip(behind, stop);
  }
  return PackComponents(v, count, color, kind);
}

bool CPDFImport::ImportFieldMK(CField* field, const ObjectText& holder, const uint8_t* p, const uint8_t* end) {
  ObjectText mk;
  if (!ResolveDictionary(p, end, holder, &mk)) return false;
  static const char* const kKeys[] = {"/AC", "/BC", "/BG", "/CA", "/I", "/IF", "/IX", "/R", "/RC", "/RI", "/TP"};
  auto* button = field->type == kFieldPushButton ? static_cast<CButtonField*>(field) : nullptr;
  if (field->type == kFieldCheckBox && (field->fieldFlags & kFfRadio) != 0) field->checkChar[0] = 'l';
  EngineResult error = 0;
  ForEachKey(mk.body, mk.end, kKeys, static_cast<int32_t>(std::size(kKeys)), [&](int32_t key, const uint8_t* q) {
    const uint8_t* v = Skip(q, mk.end);
    auto text = [&](std::unique_ptr<DualString>& slot) {
      std::unique_ptr<DualString> t(new (std::nothrow) DualString);
      if (t && ReadTextString(v, mk.end, mk, *t)) slot = std::move(t);
    };
    auto icon = [&](CPage** slot) {
      uint32_t n, g;
      if (error < 0 || !ParseReference(v, mk.end, nullptr, &n, &g)) return;
      CPage* templ = nullptr;
      const EngineResult r = ImportFormXObject(&templ, n, nullptr, 0);
      if (r < 0) error = r;
      else *slot = templ;
    };
    switch (key) {
      case 1: ReadFieldColor(v, mk.end, &field->borderColor, &field->borderColorSpace); break;
      case 2: ReadFieldColor(v, mk.end, &field->backColor, &field->backColorSpace); break;
      case 7: {
        int32_t r;
        if (ReadIntValue(v, mk.end, &r)) field->orientation = r;
        break;
      }
      default:
        if (field->type == kFieldCheckBox && key == 3) {
          DualString ca;
          if (ReadTextString(v, mk.end, mk, ca) && ca.ToAnsi() == 0 && ca.ansi != nullptr && ca.length > 0)
            field->checkChar[0] = ca.ansi[0];
        } else if (button != nullptr) {
          switch (key) {
            case 0: text(button->defaultValue); break;
            case 3: text(button->value); break;
            case 8: text(button->rolloverCaption); break;
            case 4: icon(&button->normalIcon); break;
            case 6: icon(&button->downIcon); break;
            case 9: icon(&button->rolloverIcon); break;
            case 5: ReadIconFit(button, mk, v, mk.end); break;
            case 10: {
              int32_t tp;
              if (ReadIntValue(v, mk.end, &tp)) button->captionPosition = tp;
              break;
            }
            default: break;
          }
        }
        break;
    }
    return SkipValueToken(v, mk.end);
  });
  if (error < 0) lastFieldError = error;
  return true;
}

void CPDFImport::ReadIconFit(CButtonField* button, const ObjectText& holder, const uint8_t* p, const uint8_t* end) {
  ObjectText fit;
  if (!ResolveDictionary(p, end, holder, &fit)) return;
  button->hasIconFit = 1;
  static const char* const kKeys[] = {"/A", "/FB", "/S", "/SW"};
  ForEachKey(fit.body, fit.end, kKeys, 4, [&](int32_t key, const uint8_t* q) {
    const uint8_t* v = Skip(q, fit.end);
    if (key == 0 && v < fit.end && *v == '[') {
      const uint8_t* stop = SkipArray(v, fit.end);
      const uint8_t* a = Skip(v + 1, stop);
      double x, y;
      if (ReadNumber(a, stop, &x)) {
        a = Skip(SkipValueToken(a, stop), stop);
        if (ReadNumber(a, stop, &y)) button->iconPosition[0] = x, button->iconPosition[1] = y;
      }
    } else if (key == 1) {
      button->iconFitBounds = IsKeywordAt("true", v, fit.end) ? 1 : 0;
    } else if (key == 2 && (NameLetter(v, fit.end) == 'A' || NameLetter(v, fit.end) == 'P')) {
      button->iconScaleType[0] = static_cast<char>(NameLetter(v, fit.end));
    } else if (key == 3) {
      const uint8_t c = NameLetter(v, fit.end);
      if (c == 'A' || c == 'B' || c == 'S' || c == 'N') button->iconScaleWhen[0] = static_cast<char>(c);
    }
    return SkipValueToken(v, fit.end);
  });
}

bool CPDFImport::ReadFieldBorderStyle(CField* field, const ObjectText& holder, const uint8_t* p, const uint8_t* end) {
  ObjectText bs;
  if (!ResolveDictionary(p, end, holder, &bs)) return false;
  static const char* const kKeys[] = {"/D", "/S", "/W"};
  const uint8_t* dash = nullptr;
  ForEachKey(bs.body, bs.end, kKeys, 3, [&](int32_t key, const uint8_t* q) {
    const uint8_t* v = Skip(q, bs.end);
    if (key == 0) {
      dash = v;
    } else if (key == 1) {
      switch (NameLetter(v, bs.end)) {
        case 'B': field->borderStyle = 1; break;
        case 'D': field->borderStyle = 4; break;
        case 'I': field->borderStyle = 2; break;
        case 'U': field->borderStyle = 3; break;
        default: field->borderStyle = 0; break;
      }
    } else {
      double w;
      if (ReadNumber(v, bs.end, &w)) field->borderWidth = static_cast<float>(w * scaleX);
    }
    return SkipValueToken(v, bs.end);
  });
  // A single dash value is taken when it is not the default of three times the width.
  if (dash != nullptr && dash < bs.end && *dash == '[') {
    const uint8_t* stop = SkipArray(dash, bs.end);
    const uint8_t* a = Skip(dash + 1, stop);
    double d;
    if (ReadNumber(a, stop, &d)) {
      const uint8_t* behind = Skip(SkipValueToken(a, stop), stop);
      const float value = static_cast<float>(d * scaleX);
      if ((behind >= stop || *behind == ']') && std::abs(value - 3.0f * field->borderWidth) > 0.1f)
        field->SetBorderDash(&value, 1);
    }
  }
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
  second->value.reset();
  second->defaultValue.reset();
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
  } else {
    const uint8_t* q = FindDictKey("/Parent", dict.body, dict.end);
    uint32_t n, g;
    ObjectText parent;
    if (q == nullptr || !ParseReference(Skip(q, dict.end), dict.end, nullptr, &n, &g) ||
        !ResolveDictionary(Skip(q, dict.end), dict.end, dict, &parent))
      return 0;
    int32_t ff = 0;
    if (ReadFieldInt(parent, "/Ff", &ff)) parentFlags = static_cast<uint32_t>(ff);
    const uint8_t* pft = FindDictKey("/FT", parent.body, parent.end);
    if (pft == nullptr) return 0;
    letter = NameLetter(pft, parent.end);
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

EngineResult CPDFImport::ImportButtonByFlags(uint32_t number, const ObjectText& dict, uint32_t flags,
                                             bool fromParent) {
  if (flags == 0) {
    int32_t ff = 0;
    if (!ReadFieldInt(dict, "/Ff", &ff)) ff = 0;
    flags = static_cast<uint32_t>(ff);
  }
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
  int32_t q;
  if (ReadFieldInt(dict, "/Q", &q)) {
    if (q >= 0 && q <= 2) field->textAlign = q;
  } else if (field->parent != nullptr) {
    field->textAlign = field->parent->textAlign;
  }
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
EngineResult CPDFImport::ReadFieldOptions(CField* field, const ObjectText& dict) {
  const uint8_t* p = FindDictKey("/Opt", dict.body, dict.end);
  if (p == nullptr) return 0;
  const uint8_t* end = dict.end;
  ObjectText in = dict;
  bool followed = false;
  if (!Follow(&p, &end, &in, &followed)) return 0;
  if (!followed) in = dict;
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
  const uint32_t parentFlags = field->parent != nullptr ? field->parent->fieldFlags : 0;
  if (((field->fieldFlags | parentFlags) & kFfCombo) != 0) field->type = field->groupType = kFieldComboBox;
  int32_t top;
  if (field->type == kFieldListBox && ReadFieldInt(dict, "/TI", &top)) field->topIndex = top;
  if ((r = ReadFieldOptions(field, dict)) < 0) {
    DropField(field);
    return r;
  }
  MatchChoiceValue(field, field, dict);
  ReadFieldText(dict, "/DV", field->defaultValue);
  if (ReadDAString(field->defaultAppearance, dict)) ParseFieldDA(field, false);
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
  if (const uint8_t* ft = FindDictKey("/FT", dict.body, dict.end)) {
    kid->isWidget = 1;
    group->isWidget = 1;
    switch (NameLetter(ft, dict.end)) {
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
        if ((group->fieldFlags & kFfRadio) != 0) {
          group->type = group->groupType = kFieldRadioGroup;
          kid->groupType = kFieldRadioGroup;
          kid->isWidget = 0;
          group->isWidget = 0;
        }
        if (const EngineResult r = ReadFieldOptions(group, dict); r < 0) return r;
        if (const uint8_t* v = FindDictKey("/V", dict.body, dict.end)) {
          std::string on;
          if (!IsNameValue("/Off", v, dict.end) && DecodeName(Skip(v, dict.end), dict.end, on, nullptr) &&
              !on.empty()) {
            group->checked = 1;
            if (group->SetExportValue(on.c_str()) < 0) return kOutOfMemory;
          }
        }
        if (const uint8_t* dv = FindDictKey("/DV", dict.body, dict.end))
          group->defaultState = IsNameValue("/Off", dv, dict.end) ? 2 : 1;
        break;
      case 'C': {
        kid->groupType = (group->fieldFlags & kFfCombo) != 0 ? kFieldComboBox : kFieldListBox;
        int32_t top;
        if (kid->groupType == kFieldListBox && ReadFieldInt(dict, "/TI", &top)) group->topIndex = top;
        if (const EngineResult r = ReadFieldOptions(group, dict); r < 0) return r;
        MatchChoiceValue(group, kid, dict);
        break;
      }
      case 'S': kid->groupType = kFieldSignature; break;
      case 'T': {
        kid->groupType = kFieldText;
        ReadFieldText(dict, "/V", group->value);
        ReadFieldText(dict, "/DV", group->defaultValue);
        int32_t v;
        if (ReadFieldInt(dict, "/MaxLen", &v)) group->maxLen = v;
        if (ReadFieldInt(dict, "/Q", &v) && v >= 0 && v <= 2) group->textAlign = v;
        break;
      }
      default: break;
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

// ---- The AcroForm ----

EngineResult CPDFImport::ImportFormFonts(const ObjectText& holder, const uint8_t* p, const uint8_t* end) {
  ObjectText dr;
  if (!ResolveDictionary(p, end, holder, &dr)) return 0;
  const uint8_t* f = FindDictKey("/Font", dr.body, dr.end);
  ObjectText fonts;
  if (f == nullptr || !ResolveDictionary(f, dr.end, dr, &fonts)) return 0;
  const uint8_t* q = fonts.body;
  int32_t depth = 0;
  std::string name;
  while (NextKey(&q, fonts.end, &depth)) {
    const uint8_t* value = q;
    if (!DecodeName(q, fonts.end, name, &value) || name.empty()) {
      q = SkipValueToken(SkipNameChars(q, fonts.end), fonts.end);
      continue;
    }
    value = Skip(value, fonts.end);
    q = SkipValueToken(value, fonts.end);
    ObjectText fontDict;
    // An entry that is no font dictionary names nothing a field could use.
    if (!ResolveDictionary(value, fonts.end, fonts, &fontDict) ||
        FindDictKey("/Subtype", fontDict.body, fontDict.end) == nullptr)
      continue;
    CFont* font = nullptr;
    const EngineResult r = ImportFont(&font, fonts, value, fonts.end, true);
    if (r < 0) {
      if (IsFatal(r)) return r;
      NoteSkipped(r);
      continue;
    }
    if (font == nullptr) continue;
    if (font->header.name == nullptr) {
      // The form's name for it, unless another form font has that name.
      CFont* other = FindFormFont(name);
      const std::string resource = "/" + name;
      const EngineResult named = other == nullptr || other == font
                                     ? font->SetResourceName(resource.data(), static_cast<uint32_t>(resource.size()))
                                     : font->MakeName(document->names, "FT");
      if (named < 0) return kOutOfMemory;
    }
    try {
      formFontNames[name] = font;
    } catch (const std::bad_alloc&) {
      return kOutOfMemory;
    }
  }
  return 0;
}

EngineResult CPDFImport::ImportAcroFormDict() {
  if (acroFormImported || acroFormPos == nullptr || document == nullptr) return 0;
  if (const uint8_t* p = FindDictKey("/NeedAppearances", acroForm.body, acroForm.end))
    needAppearances = IsNameValue("true", p, acroForm.end);
  int32_t flags;
  if (ReadFieldInt(acroForm, "/SigFlags", &flags)) sigFlags = flags;
  const uint8_t* dr = FindDictKey("/DR", acroForm.body, acroForm.end);
  if (dr == nullptr) return 0;
  if (const EngineResult r = ImportFormFonts(acroForm, dr, acroForm.end); r < 0) return IsFatal(r) ? r : 0;
  acroFormImported = true;
  return 0;
}

EngineResult CPDFImport::ImportCalcOrder(CAcroForm& form) {
  if (acroFormPos == nullptr) return 0;
  const uint8_t* p = FindDictKey("/CO", acroForm.body, acroForm.end);
  if (p == nullptr) return 0;
  return ForEachArrayReference(p, acroForm.end, [&](uint32_t n, uint32_t) -> EngineResult {
    const ObjectCacheEntry* cache = CacheEntry(n);
    if (cache == nullptr || cache->kind != kCacheField) return 0;
    auto* field = static_cast<CField*>(cache->object);
    if (!field->InUse() || !field->additionalActions || field->additionalActions->Find(11) < 0) return 0;
    if (form.calcOrder.IndexOf(field) >= 0) return 0;
    if (form.calcOrder.Add(field) < 0) return kOutOfMemory;
    field->inCalcOrder = 1;
    return 0;
  });
}

}  // namespace ZADADU
