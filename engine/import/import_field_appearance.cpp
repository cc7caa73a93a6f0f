// The looks of an imported form field: its default appearance string (font,
// size, colour), appearance characteristics (/MK), border style and icon fit.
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

// Turns the PDF source text that describes a field's looks into members of CField. Default
// appearance text reaches ConvertDAString either from ParseFieldDA, which takes the text already
// stored in the field, or from ApplyFieldDA, which runs a parent's text first and the field's own
// after it. The dictionary readers resolve their value, then walk it with ForEachKey, whose
// callback gets the key's index in a local table and returns where the scan goes on. Lengths are
// scaled by scaleX, font sizes by scaleY. Failures inside these void or bool methods are left in
// lastFieldError for the caller to pick up.
const uint8_t* Skip(const uint8_t* p, const uint8_t* end) { return SkipSpacesAndComments(p, end); }

// As deep as an imported chain of parents may run.
constexpr int32_t kMaxDAChain = 32;

// A colour of /MK: 1, 3 or 4 numbers give gray, RGB or CMYK.
bool PackComponents(const double* v, int32_t count, uint32_t* color, int32_t* kind) {
  // Values outside 0 to 1 are clamped and the product is cut, not rounded: 0.5 gives 127.5 and so
  // 127.
  auto byte = [](double x) -> uint32_t {
    x = std::clamp(x, 0.0, 1.0);
    return static_cast<uint32_t>(x * 255.0) & 0xFF;
  };
  switch (count) {
    case 1: *color = byte(v[0]); *kind = 2; return true;
    // Red sits in the lowest byte, so 1 0 0 packs to 0x0000FF. CMYK below runs the other way, with
    // cyan in the top byte: 1 0 0 0 packs to 0xFF000000.
    case 3: *color = byte(v[0]) | byte(v[1]) << 8 | byte(v[2]) << 16; *kind = 0; return true;
    case 4: *color = byte(v[0]) << 24 | byte(v[1]) << 16 | byte(v[2]) << 8 | byte(v[3]); *kind = 1; return true;
    // Any other count, an empty array's 0 included, leaves both outputs as they were.
    default: return false;
  }
}

}  // namespace

// ---- Default appearance strings ----

void CPDFImport::SetFieldTextColor(CField* field, const double* numbers, int32_t* count) {
  // The count of numbers picks the colour space, not the operator's name. A count that fits none
  // falls back to gray 0, which is black.
  if (!PackComponents(numbers, *count, &field->textColor, &field->textColorSpace)) {
    field->textColor = 0;
    field->textColorSpace = 2;
  }
  *count = 0;
}

// The names gathered in formFontNames win, then the document's form fonts, then its other fonts.
// Resource names are compared with their leading slash, which the name passed in lacks.
CFont* CPDFImport::FindFormFont(const std::string& name) {
  if (auto it = formFontNames.find(name); it != formFontNames.end()) return it->second;
  const std::string resource = "/" + name;
  for (ForeignList<CFont>* list : {&document->formFonts, &document->fonts})
    for (CFont* font : *list)
      if (font->header.name != nullptr && resource == font->header.name) return font;
  return nullptr;
}

// Works as a small operand stack: numbers and the latest name are kept until an operator arrives,
// which uses them and clears the numbers. Only what the text sets is changed in the field, so
// calls can be layered.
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
      // A dictionary between a name and Tf parts the two, so the name no longer counts as the
      // font.
      if (end - p >= 2 && p[1] == '<') haveName = false;
      p = SkipDictOrHexString(p, end);
    } else if (c == '/') {
      const uint8_t* behind = p + 1;
      haveName = DecodeName(p, end, name, &behind);
      // Moves on by at least one byte even when the name can't be decoded, or the loop would never
      // end.
      p = behind > p ? behind : p + 1;
    } else if (std::isdigit(c) || c == '-') {
      const uint8_t* stop = p + 1;
      while (stop < end && !IsTokenEnd(*stop)) ++stop;
      // A seventh number would overrun the array, so counting restarts. The flag remembers this:
      // after seven numbers count is 1, and g would otherwise take the last one as a valid gray.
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
          // The size is taken even when the font is not looked up or not found; the field then
          // keeps the font it had. Check boxes are read with noFontLookup set.
          if (!noFontLookup && haveName) {
            if (CFont* font = FindFormFont(name)) {
              field->font = font;
              font->SetFormFont(true);
              // This method returns nothing, so the failure is stored; FinishField returns it if
              // it is fatal.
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
      // Operators not handled here also use up their numbers, so these can't leak into the next
      // operator.
      count = 0;
      overlong = false;
    } else {
      ++p;
    }
  }
  if (field->type != kFieldPushButton) return;
  // A push button's text is rebuilt from what was read.
  CStream& da = field->defaultAppearance;
  // Rewritten from the field's members, not from the text just read. After a parent's pass and an
  // own pass, the second rewrite therefore holds the merged result.
  da.SetSize(0);
  if (field->font != nullptr) {
    PDFName fontName;
    const char* resource = field->font->GetResourceName();
    if (fontName.Set(resource, static_cast<uint32_t>(std::strlen(resource)), false) == 0) {
      fontName.lengthAndFlags |= PDFName::kFromFile;
      fontName.Write(da);
      // The size was already multiplied by scaleY, so the rebuilt text is in output units.
      da.Printf(" %.2f Tf ", field->fontSize);
    }
    field->font->SetFormFont(true);
  }
  document->WriteColorOperators(da, field->textColor, field->textColorSpace, true);
  // Spacing 0 and scaling 100 are the initial values in PDF, so they need no operator.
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

// Two passes over the same field, the inherited text first. With "12 Tf 1 0 0 rg" above and "0 g"
// in the field itself, the size stays 12 and the colour ends as gray 0.
void CPDFImport::ApplyFieldDA(CField* field, bool noFontLookup, const ObjectText& dict) {
  // The nearest /DA up the chain, as a viewer reads it; the parents were
  // read before their kid, each with its own /DA.
  CField* from = field->parent;
  // The depth limit also ends a chain of parents that loops. The walk may then stop on a parent
  // with empty text, which the check below drops.
  for (int32_t depth = 0; from != nullptr && from->defaultAppearance.GetBufferSize() == 0 && depth < kMaxDAChain;
       ++depth)
    from = from->parent;
  if (from != nullptr && from->defaultAppearance.GetBufferSize() == 0) from = nullptr;
  auto parse = [&](CStream& text) {
    const uint32_t n = text.GetBufferSize();
    if (n == 0) return;
    std::string copy(reinterpret_cast<const char*>(text.GetPointerAt(0)), n);
    const auto* p = reinterpret_cast<const uint8_t*>(copy.data());
    ConvertDAString(field, noFontLookup, p, p + copy.size());
  };
  if (from != nullptr) parse(from->defaultAppearance);
  CStream own(64);
  own.SetMemoryMode(1);
  if (ReadDAString(own, dict)) parse(own);
}

// ---- /MK, /BS, icon fit ----

bool CPDFImport::ReadFieldColor(const uint8_t* p, const uint8_t* end, uint32_t* color, int32_t* kind) {
  // Wants an array right here and follows no reference. On false the colour is untouched, so the
  // callers can ignore the result.
  p = Skip(p, end);
  if (p >= end || *p != '[') return false;
  const uint8_t* stop = SkipArray(p, end);
  double v[4];
  int32_t count = 0;
  const uint8_t* q = Skip(p + 1, stop);
  while (q < stop && *q != ']') {
    // The count is tested before the read, so a fifth number fails instead of being written past
    // v.
    if (count == 4 || !ReadNumber(q, stop, &v[count])) return false;
    ++count;
    const uint8_t* behind = SkipValueToken(q, stop);
    if (behind <= q) return false;
    q = Skip(behind, stop);
  }
  return PackComponents(v, count, color, kind);
}

// False means only that no dictionary was found. Entries that can't be read leave their members
// alone, and a failed icon still gives true, with its error in lastFieldError.
bool CPDFImport::ImportFieldMK(CField* field, const ObjectText& holder, const uint8_t* p, const uint8_t* end) {
  ObjectText mk;
  if (!ResolveDictionary(p, end, holder, &mk)) return false;
  // The switches below use positions in this table, so a key added in the middle shifts every case
  // after it.
  static const char* const kKeys[] = {"/AC", "/BC", "/BG", "/CA", "/I", "/IF", "/IX", "/R", "/RC", "/RI", "/TP"};
  auto* button = field->type == kFieldPushButton ? static_cast<CButtonField*>(field) : nullptr;
  // The default mark of a radio button, set before the scan so that a /CA entry can replace it.
  if (field->type == kFieldCheckBox && (field->fieldFlags & kFfRadio) != 0) field->checkChar[0] = 'l';
  EngineResult error = 0;
  ForEachKey(mk.body, mk.end, kKeys, static_cast<int32_t>(std::size(kKeys)), [&](int32_t key, const uint8_t* q) {
    const uint8_t* v = Skip(q, mk.end);
    auto text = [&](std::unique_ptr<DualString>& slot) {
      std::unique_ptr<DualString> t(new (std::nothrow) DualString);
      // The old text is replaced only after a full read.
      if (t && ReadTextString(v, mk.end, mk, *t)) slot = std::move(t);
    };
    auto icon = [&](CPage** slot) {
      uint32_t n, g;
      // After one failed icon the rest are not imported, so the first error is the one reported.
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
        // For a check box /CA is the mark itself and only its first character counts; for a push
        // button it is the caption.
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
  // Set as soon as the dictionary resolves, even if it turns out to be empty.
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
        // Both numbers must be readable before either is stored: [0.5] changes nothing.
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
  // Only remembered during the scan, because the test below needs the final width and /W may come
  // after /D.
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
        // A style that is not known counts as 0, the same as a solid one.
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
      // With scaleX 1 and width 1, [3] differs from 3 by 0 and is skipped, while [5] differs by 2
      // and is set. [5 2] has a second value and is left out.
      if ((behind >= stop || *behind == ']') && std::abs(value - 3.0f * field->borderWidth) > 0.1f)
        field->SetBorderDash(&value, 1);
    }
  }
  return true;
}

}  // namespace ZADADU
