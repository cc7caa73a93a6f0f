/*
 * Reads name tokens from the bytes between p and end; NameLetter and IsNameValue first step over
 * spaces and comments, while DecodeName needs p on the slash itself.
 */
#include "import/field_names.h"

#include "foundation/pdf_name.h"
#include "foundation/token_scanner.h"
#include "import/dict_scan.h"

namespace ZADADU {

namespace {

const uint8_t* Skip(const uint8_t* p, const uint8_t* end) { return SkipSpacesAndComments(p, end); }

}  // namespace

uint8_t NameLetter(const uint8_t* p, const uint8_t* end) {
  p = Skip(p, end);
  return end - p >= 2 && *p == '/' ? p[1] : 0;
}

bool DecodeName(const uint8_t* p, const uint8_t* end, std::string& out, const uint8_t** behind) {
  if (p >= end || *p != '/') return false;
  PDFName name;
  const uint8_t* stop = p;
  const EngineResult r = name.Parse(p, end, &stop);
  // Set even when the parse fails, but left untouched when no slash stands at p.
  if (behind != nullptr) *behind = stop;
  if (r < 0 || name.text == nullptr) return false;
  // The parsed text keeps its slash: /Off gives Off.
  out.assign(name.text + 1, name.Length() - 1);
  // On a NUL, out has already been overwritten.
  return out.find('\0') == std::string::npos;
}

bool IsNameValue(const char* literal, const uint8_t* p, const uint8_t* end) {
  return IsKeywordAt(literal, Skip(p, end), end);
}

}  // namespace ZADADU
