/*
 * Walks the bytes of a content stream and turns its operators into calls on a consumer, which
 * holds the graphics state and decides what drawing means. ParseLoop gathers numbers, the last
 * name and strings; Operator looks up the token, checks the operands against it and dispatches.
 * Forms, patterns and glyph procedures run in nested parsers that share the consumer and one path
 * of open objects, within a saved state. A walk may blank bytes in place, and Finish may append to
 * the stream, so pointers into the buffer hold just until the buffer moves.
 */
#include "import/content_parser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include "document/imported_objects.h"
#include "document/pdf.h"
#include "fonts/font.h"
#include "fonts/font_errors.h"
#include "fonts/imported_font.h"
#include "import/content_consumers.h"
#include "foundation/stream.h"
#include "foundation/token_scanner.h"
#include "import/content_inline_image.h"
#include "images/pdf_image.h"
#include "output/color_space.h"
#include "output/ext_gstate.h"
#include "output/page.h"
#include "output/resource.h"
#include "output/shading.h"

namespace ZADADU {

namespace {

// The font that stands under the name of one the import left out.
bool IsStandIn(CFont* font) {
  const ImportedFontRecord* record = font != nullptr ? font->GetImported() : nullptr;
  return record != nullptr && static_cast<const ImportedFont*>(record)->standIn;
}

constexpr EngineResult kContentUnknownFailure = MakeError(kErrFatal, 105);
// A nested parse met an object already being read, or nested too deep.
constexpr EngineResult kContentNesting = kBadContentOperator;

bool IsWhite(uint8_t c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0 || c == '\f'; }

// The slash counts as a delimiter too, so a search for the end of a name has to start behind its
// own slash. The test c < 0x21 takes in the control bytes and the blank.
bool IsDelimiterByte(uint8_t c) noexcept {
  return c < 0x21 || c == '(' || c == ')' || c == '[' || c == ']' || c == '<' || c == '>' || c == '/' ||
         c == '%' || c == '{' || c == '}';
}

// The shift is defined for kinds 0 to 31; FindResource sorts out other kinds before it gets here.
uint32_t KindBit(int32_t kind) noexcept { return 1u << kind; }

// An operator whose name no resource carries draws nothing: every walk
// passes over it, and with cpBlankMissingNames it is blanked in place
// (from its first operand or its name to its end) so that the written
// content names only what its resources hold.
EngineResult PassMissing(uint32_t flags, const uint8_t* name, const uint8_t* operands, uint32_t operandCount,
                         uint8_t* operatorEnd) {
  if (!(flags & cpBlankMissingNames) || name == nullptr || operatorEnd == nullptr) return 0;
  // Blanking starts at whichever comes first, operand or name. In "0.5 /P1 scn" that is the 0.5;
  // in "/F9 12 Tf" the number follows the name, so it is the slash.
  const uint8_t* from = operandCount > 0 && operands != nullptr && operands < name ? operands : name;
  // Spaces take the place of the bytes one for one, so the length of the stream, the cursor and
  // other pointers into it stay valid.
  std::memset(const_cast<uint8_t*>(from), ' ', static_cast<size_t>(operatorEnd - from));
  return 0;
}

// The largest magnitude an operand keeps: products of a few such numbers
// stay finite.
constexpr double kOperandLimit = 1e100;

}  // namespace

CContentParser::CContentParser(CPDF& document, const ResourceList* resources, CStream* content,
                               CContentConsumer* consumer)
    : Document(document), Resources(resources), Content(content), Consumer(consumer) {
  // Without content Cursor stays null, which Parse takes as nothing to do.
  if (content != nullptr && content->GetBufferSize() != 0) {
    Start = Cursor = content->GetPointerAt(0);
    End = Start + content->GetBufferSize();
    Copied = Start;
  }
}

CContentParser::~CContentParser() = default;

EngineResult CContentParser::Parse() {
  if (Cursor == nullptr) return 0;
  // The outermost parser makes the path; a nested one gets its parent's from ParseNested, so a
  // loop through several objects is noticed at whatever depth it closes.
  if (Path == nullptr) {
    OwnPath.reset(new (std::nothrow) std::vector<const void*>);
    if (!OwnPath) return kOutOfMemory;
    Path = OwnPath.get();
  }
  try {
    // Exceptions from the loop end here as codes. ParseNested depends on it: it has to get back
    // from Parse to take its object off the path.
    return ParseLoop();
  } catch (const CDrvException& e) {
    return e.Code();
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  } catch (...) {
    return kContentUnknownFailure;
  }
}

void CContentParser::SkipWhite() {
  while (Cursor < End && IsWhite(*Cursor)) ++Cursor;
}

bool CContentParser::AtDelimiter(const uint8_t* p) const { return p >= End || IsDelimiterByte(*p); }

const uint8_t* CContentParser::NameEnd(const uint8_t* p) const {
  while (p < End && !IsDelimiterByte(*p)) ++p;
  return p;
}

bool CContentParser::NameIs(const char* name) const {
  if (PendingName == nullptr) return false;
  // The search begins behind the slash, but the slash stays part of the comparison, which is why
  // callers pass names such as "/Pattern".
  const uint8_t* e = NameEnd(PendingName + 1);
  const size_t n = static_cast<size_t>(e - PendingName);
  return std::strlen(name) == n && std::memcmp(name, PendingName, n) == 0;
}

CResource* CContentParser::FindResource(uint32_t kindMask, const ResourceNameList** entryOut) const {
  if (PendingName == nullptr || Resources == nullptr) return nullptr;
  const uint8_t* e = NameEnd(PendingName + 1);
  // The first entry in list order that has both a wanted kind and the name wins. A resource of
  // another kind under the same name is passed over, so a font and an image may share one.
  for (ResourceNameList* entry : *Resources) {
    auto* resource = const_cast<CResource*>(static_cast<const CResource*>(entry->owner));
    if (resource == nullptr || resource->kind < 0 || resource->kind > 31) continue;
    if ((kindMask & KindBit(resource->kind)) && entry->ContainsToken(PendingName, e)) {
      if (entryOut != nullptr) *entryOut = entry;
      return resource;
    }
  }
  return nullptr;
}

// Sign, digits, '.', digits, read in full (no digit is dropped); an
// exponent after it is passed over. The value is held within
// kOperandLimit so that no operand is infinite.
EngineResult CContentParser::ReadNumber() {
  // A thirty-third number starts the list over at index 0, which keeps the write inside the 32
  // slots. ReadArray refuses that many numbers before it comes to this.
  if (OperandCount >= 32) OperandCount = 0;
  const uint8_t* p = Cursor;
  // Repeated signs are read as one, and each minus flips it: "--5" gives 5 and "+-5" gives -5.
  bool negative = false;
  while (p < End && (*p == '+' || *p == '-')) negative ^= (*p++ == '-');
  double value = 0;
  bool digits = false;
  while (p < End && *p >= '0' && *p <= '9') {
    value = value * 10 + (*p++ - '0');
    digits = true;
  }
  if (p < End && *p == '.') {
    ++p;
    // Each digit behind the point counts a tenth of the one before: ".25" becomes 2 * 0.1 + 5 *
    // 0.01.
    double scale = 0.1;
    while (p < End && *p >= '0' && *p <= '9') {
      value += (*p++ - '0') * scale;
      scale *= 0.1;
      digits = true;
    }
  }
  // The exponent is stepped over without being applied, so "1.5e3" reads as 1.5. An "e" with no
  // digit behind it is left in place for the next token.
  if (digits && p < End && (*p == 'e' || *p == 'E')) {
    const uint8_t* q = p + 1;
    if (q < End && (*q == '+' || *q == '-')) ++q;
    if (q < End && *q >= '0' && *q <= '9') {
      while (q < End && *q >= '0' && *q <= '9') ++q;
      p = q;
    }
  }
  if (p == Cursor) p = Cursor + 1;  // a lone sign
  // Some hundreds of digits overflow a double to infinity; such a value becomes 1e100, as larger
  // finite ones do on the next line. The sign is put on afterwards, so the bound holds for both
  // directions.
  if (!std::isfinite(value)) value = kOperandLimit;
  value = std::min(value, kOperandLimit);
  // The start is noted for the first operand, so that blanking or rewriting an operator can cover
  // its whole operand list.
  if (OperandCount == 0) OperandStart = Cursor;
  Operands[OperandCount++] = negative ? -value : value;
  Cursor = const_cast<uint8_t*>(p);
  SkipWhite();
  return 0;
}

EngineResult CContentParser::SkipDictionary() {
  Cursor = const_cast<uint8_t*>(SkipDictOrHexString(Cursor, End));
  SkipWhite();
  return 0;
}

// One string token at the cursor, decoded and appended to out; the cursor
// behind it.
static EngineResult DecodeString(uint8_t*& cursor, const uint8_t* end, std::vector<uint8_t>& out) {
  uint32_t length = 0, consumed = 0;
  int32_t isHex = 0;
  uint8_t* block = ParseStringToken(cursor, end, &length, &isHex, &consumed);
  // The cursor moves by at least one byte, even when the token reports none consumed. Otherwise
  // the loops that call this would stand still on a malformed string.
  cursor += std::max<uint32_t>(std::min<uint32_t>(consumed, static_cast<uint32_t>(end - cursor)), 1);
  if (cursor > end) cursor = const_cast<uint8_t*>(end);
  if (block == nullptr) return 0;
  if (isHex) {
    // Two hex digits make one byte, with room for an odd last digit. A decode that fails or gives
    // nothing adds no bytes, and the callers go on.
    std::vector<uint8_t> bytes(length / 2 + 2);
    const EngineResult n = DecodeHexString(block, bytes.data(), length);
    if (n > 0) out.insert(out.end(), bytes.begin(), bytes.begin() + n);
  } else {
    out.insert(out.end(), block, block + length);
  }
  std::free(block);
  return 0;
}

// Strings of a text operator: one string, or the strings and numbers of a
// TJ array up to its "]". Without a font they read as nothing.
EngineResult CContentParser::ReadStrings(bool inArray) {
  // Strings belong between BT and ET; one outside a text object ends the walk with an error.
  if (!InTextObject) return kBadContentOperator;
  TextBuffer.clear();
  Runs.clear();
  std::vector<size_t> offsets;
  std::vector<float> numbers;
  // TJ numbers are thousandths of the text space unit.
  const double scale = Consumer->GetFontSize() / 1000.0;
  // Numbers between two strings add up here and become the offset of the next run. At size 12 the
  // scale is 0.012, so 120 in front of a string gives it the offset 1.44, which UnicodeRunList
  // takes off the width.
  double pending = 0;
  // The operator's operands start at the string, the numbers before it
  // (a double quote's), or the array's "[".
  StringStart = OperandCount > 0 && OperandStart != nullptr && OperandStart < Cursor ? OperandStart : Cursor;
  if (inArray) {
    StringStart = ArrayStart;
    InTextArray = true;
    // ReadArray has already read a number standing before the first string; it is taken over from
    // the operands here, or it would be lost.
    pending = OperandCount > 0 ? Operands[0] : 0;
    OperandCount = 0;
  }
  while (Cursor < End) {
    if (*Cursor == '(' || *Cursor == '<') {
      const size_t before = TextBuffer.size();
      DecodeString(Cursor, End, TextBuffer);
      // Without a font the string shows nothing.
      if (Font == nullptr) TextBuffer.resize(before);
      // An empty string makes no run, so a run holds at least one byte.
      if (TextBuffer.size() > before) {
        offsets.push_back(before);
        numbers.push_back(static_cast<float>(pending * scale));
      }
      pending = 0;
      SkipWhite();
      if (!inArray) break;
      continue;
    }
    if (!inArray) break;
    const uint8_t c = *Cursor;
    if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
      OperandCount = 0;
      ReadNumber();
      pending += Operands[0];
      OperandCount = 0;
      continue;
    }
    if (c == ']') {
      ++Cursor;
      InTextArray = false;
      SkipWhite();
      break;
    }
    if (IsWhite(c)) {
      ++Cursor;
      continue;
    }
    return kBadContentOperator;
  }
  // Pointers into TextBuffer are taken after the last string, because the buffer may move while it
  // grows. The runs are good until TextBuffer is changed again.
  StringsEnd = Cursor;
  for (size_t i = 0; i < offsets.size(); ++i) {
    // A run reaches to the start of the next one, the last to the end of the buffer: offsets 0 and
    // 3 in 5 bytes give lengths 3 and 2.
    const size_t end = i + 1 < offsets.size() ? offsets[i + 1] : TextBuffer.size();
    Runs.push_back(TextRun{numbers[i], TextBuffer.data() + offsets[i], static_cast<int32_t>(end - offsets[i])});
  }
  return 0;
}

EngineResult CContentParser::ReadArray() {
  // What follows the leading numbers tells what the array is: a string makes it a TJ array, "]"
  // and then "T" a TJ array without strings, and otherwise it has to be a dash array with its
  // phase and "d".
  ArrayStart = Cursor;
  ++Cursor;
  SkipWhite();
  OperandCount = 0;
  while (Cursor < End) {
    const uint8_t c = *Cursor;
    if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
      if (OperandCount >= 32) return kBadContentOperator;
      ReadNumber();
      continue;
    }
    break;
  }
  if (Cursor >= End) return kBadContentOperator;
  if (*Cursor == '(' || *Cursor == '<') {
    // One number may stand before the first string. "[10 20 (A)] TJ" is refused, while between
    // strings several numbers are summed.
    if (OperandCount > 1) return kBadContentOperator;
    return ReadStrings(true);
  }
  if (*Cursor != ']') return kBadContentOperator;
  ++Cursor;
  SkipWhite();
  const uint32_t count = OperandCount;
  double values[32];
  // The copy is needed because reading the phase below writes into Operands[0], which would
  // overwrite the first dash length.
  std::copy(Operands, Operands + count, values);
  OperandCount = 0;
  if (Cursor < End && *Cursor == 'T') {
    // An array of numbers only, shown by TJ: nothing to show.
    StringStart = ArrayStart;
    StringsEnd = Cursor;
    TextBuffer.clear();
    Runs.clear();
    return 0;
  }
  double phase = 0;
  if (Cursor < End && ((*Cursor >= '0' && *Cursor <= '9') || *Cursor == '-' || *Cursor == '.' || *Cursor == '+')) {
    ReadNumber();
    phase = Operands[0];
    OperandCount = 0;
  } else if (Cursor < End) {
    return kBadContentOperator;
  }
  if (Cursor < End) {
    if (*Cursor != 'd' || !AtDelimiter(Cursor + 1)) return kBadContentOperator;
    ++Cursor;
    SkipWhite();
  }
  // "[3 2] 1 d" hands over the lengths 3 and 2 with phase 1. An empty array, as in "[] 0 d", is
  // handed over as null with count 0.
  Consumer->SetDashPattern(count > 0 ? values : nullptr, phase, static_cast<int32_t>(count));
  return 0;
}

EngineResult CContentParser::ParseLoop() {
  while (Cursor < End) {
    const uint8_t c = *Cursor;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++Cursor;
      continue;
    }
    EngineResult r = 0;
    if (c == '%') {
      while (Cursor < End && *Cursor == '%') {
        while (Cursor < End && *Cursor != '\r' && *Cursor != '\n') ++Cursor;
        SkipWhite();
      }
    } else if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      r = ReadNumber();
    } else if (c == '/') {
      // One name is remembered, and a later one replaces it. It points into the content, and the
      // operator that uses it sets it back to null so that the next one cannot pick it up.
      PendingName = Cursor;
      Cursor = const_cast<uint8_t*>(NameEnd(Cursor + 1));
      SkipWhite();
    } else if (c == '(') {
      r = ReadStrings(false);
    } else if (c == '<') {
      if (Cursor + 1 < End && Cursor[1] == '<') {
        // A dictionary among the operands belongs to marked content, as in "/Span <<...>> BDC", so
        // the tag name before it is dropped.
        PendingName = nullptr;
        r = SkipDictionary();
      } else if (InTextObject) {
        r = ReadStrings(false);
      } else {
        ++Cursor;
      }
    } else if (c == '[') {
      r = ReadArray();
    } else if (c == ']') {
      // ReadStrings takes the bracket that closes a TJ array itself, so one met here without an
      // open array is an error.
      if (!InTextArray) return kBadContentOperator;
      InTextArray = false;
      ++Cursor;
    } else {
      r = Operator(c);
    }
    // Negative codes end the walk. A positive one does not: a consumer that answers BeginForm with
    // 1 skips that form, and the walk goes on behind its Do.
    if (r < 0) return r;
  }
  return Finish();
}

EngineResult CContentParser::Finish() {
  // Levels counted in OpenByWriter are left open. With a depth of 3 and one such level, two "Q"
  // are appended. This is reached at the real end of the content, not after an error or a stop.
  int32_t unmatched = SaveDepth - OpenByWriter;
  SaveDepth = 0;
  if (unmatched <= 0) return 0;
  Content->Seek(Content->GetBufferSize());
  std::string closing;
  try {
    // Room for "Q" and a line break per level, plus the one separator.
    closing.reserve(2 * static_cast<size_t>(unmatched) + 1);
    // Content that ends on a token needs a separator before the first "Q".
    if (End > Start && !IsWhite(End[-1]) && !IsDelimiterByte(End[-1])) closing += '\n';
    for (; unmatched > 0; --unmatched) closing += "Q\n";
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  const uint32_t n = static_cast<uint32_t>(closing.size());
  // WriteMem may reallocate the buffer, so the old address is kept for Shift to carry the stored
  // pointers over to the new one.
  const uint8_t* oldStart = Start;
  if (Content->WriteMem(closing.data(), n) < static_cast<int32_t>(n)) return kOutOfMemory;
  // The buffer may have moved.
  Shift(oldStart);
  Cursor = End = Start + Content->GetBufferSize();
  return 0;
}

namespace {

struct OperatorEntry {
  const char* name;
  int32_t code;
};

// The codes from oph to opbStar have to stay together and in the order of kPaintCodes, because
// Operator indexes that table with op - oph. For example opB lies 7 behind oph and finds
// kPaintFillStroke.
enum OpCode : int32_t {
  opUnknown = -1,
  opm, opl, opc, opv, opy, opre, oph, opn, opf, opF, opfStar, opS, ops, opB, opBStar, opb, opbStar,
  opW, opWStar, opq, opQ, opcm, opw, opJ, opj, opM, opMP, opd, opri, opi, opgs, opCS, opcs, opSC, opSCN,
  opsc, opscn, opG, opg, opRG, oprg, opK, opk, opsh, opDo, opBI, opBT, opET, opBMC, opBDC, opBX, opEMC,
  opEX, opDP, opTc, opTw, opTz, opTL, opTs, opTr, opTf, opTd, opTD, opTm, opTStar, opTj, opTJ, opQuote,
  opDoubleQuote, opd0, opd1,
};

constexpr OperatorEntry kOperators[] = {
    {"m", opm},     {"l", opl},       {"c", opc},     {"v", opv},     {"y", opy},     {"re", opre},
    {"h", oph},     {"n", opn},       {"f", opf},     {"F", opF},     {"f*", opfStar}, {"S", opS},
    {"s", ops},     {"B", opB},       {"B*", opBStar}, {"b", opb},    {"b*", opbStar}, {"W", opW},
    {"W*", opWStar}, {"q", opq},      {"Q", opQ},     {"cm", opcm},   {"w", opw},     {"J", opJ},
    {"j", opj},     {"M", opM},       {"MP", opMP},   {"d", opd},     {"ri", opri},   {"i", opi},
    {"gs", opgs},   {"CS", opCS},     {"cs", opcs},   {"SC", opSC},   {"SCN", opSCN}, {"sc", opsc},
    {"scn", opscn}, {"G", opG},       {"g", opg},     {"RG", opRG},   {"rg", oprg},   {"K", opK},
    {"k", opk},     {"sh", opsh},     {"Do", opDo},   {"BI", opBI},   {"BT", opBT},   {"ET", opET},
    {"BMC", opBMC}, {"BDC", opBDC},   {"BX", opBX},   {"EMC", opEMC}, {"EX", opEX},   {"DP", opDP},
    {"Tc", opTc},   {"Tw", opTw},     {"Tz", opTz},   {"TL", opTL},   {"Ts", opTs},   {"Tr", opTr},
    {"Tf", opTf},   {"Td", opTd},     {"TD", opTD},   {"Tm", opTm},   {"T*", opTStar}, {"Tj", opTj},
    {"TJ", opTJ},   {"'", opQuote},   {"\"", opDoubleQuote}, {"d0", opd0}, {"d1", opd1},
};

// The painting codes of h to b*, in operator order.
constexpr int32_t kPaintCodes[] = {kPaintCloseOnly,       kPaintNone,         kPaintFill,
                                   kPaintFill,            kPaintEvenOddFill,  kPaintStroke,
                                   kPaintCloseStroke,     kPaintFillStroke,   kPaintEvenOddFillStroke,
                                   kPaintCloseFillStroke, kPaintCloseEvenOddFillStroke};
// This catches a missing or surplus entry, but not two that were swapped.
static_assert(std::size(kPaintCodes) == opbStar - oph + 1);

bool IsOperatorStart(uint8_t c) noexcept {
  for (const OperatorEntry& e : kOperators)
    if (static_cast<uint8_t>(e.name[0]) == c) return true;
  return false;
}

// Length and bytes both have to match, so "f" does not answer for "f*" and the order of the table
// does not matter.
int32_t FindOperator(const uint8_t* p, size_t n) noexcept {
  for (const OperatorEntry& e : kOperators)
    if (std::strlen(e.name) == n && std::memcmp(e.name, p, n) == 0) return e.code;
  return opUnknown;
}

int32_t IntentIndex(const uint8_t* name, const uint8_t* end) noexcept {
  static const char* const kIntents[] = {"/AbsoluteColorimetric", "/Perceptual", "/RelativeColorimetric",
                                         "/Saturation"};
  const size_t n = static_cast<size_t>(end - name);
  // The index is the place in the list above, so "/Perceptual" gives 1; the comparison includes
  // the slash.
  for (int32_t i = 0; i < 4; ++i)
    if (std::strlen(kIntents[i]) == n && std::memcmp(kIntents[i], name, n) == 0) return i;
  return -1;
}

}  // namespace

int32_t ContentIntentIndex(const uint8_t* name, const uint8_t* end) { return IntentIndex(name, end); }

EngineResult CContentParser::Operator(uint8_t c) {
  // The operator token: regular bytes up to a delimiter; ' and " stand
  // alone.
  const uint8_t* tokenEnd = Cursor + 1;
  if (c != '\'' && c != '"')
    while (tokenEnd < End && !IsDelimiterByte(*tokenEnd)) ++tokenEnd;
  int32_t op = FindOperator(Cursor, static_cast<size_t>(tokenEnd - Cursor));
  if (op == opUnknown) {
    // An unknown token that begins like an operator, such as "Tq", is an error. With another first
    // byte just that byte is passed over: in "xq" the x is skipped and the q is then read as an
    // operator.
    if (IsOperatorStart(c)) return kBadContentOperator;
    // A byte that starts no token.
    if (Flags & cpBlankUnknownChars) *Cursor = ' ';
    ++Cursor;
    return 0;
  }
  Cursor = const_cast<uint8_t*>(tokenEnd);
  // The end is noted before white space is skipped, so that blanking stops at the operator and
  // leaves the separator behind it.
  OperatorEnd = Cursor;
  SkipWhite();
  const uint32_t n = OperandCount;
  const double* a = Operands;
  EngineResult r = 0;
  // Operators that use need refuse surplus operands as well as missing ones. Those that use
  // atLeast take the first values, so "1 2 3 m" moves to 1, 2.
  auto need = [&](uint32_t k) { return n == k; };
  auto atLeast = [&](uint32_t k) { return n >= k; };
  // Painting, clipping and T* set this to false and leave the operands standing for the operator
  // that follows; the others drop them at the end.
  bool clear = true;
  switch (op) {
    case opm:
      if (!atLeast(2)) return kBadContentOperator;
      r = Consumer->MoveTo(a[0], a[1]);
      break;
    case opl:
      if (!atLeast(2)) return kBadContentOperator;
      r = Consumer->LineTo(a[0], a[1]);
      break;
    case opc:
      if (!need(6)) return kBadContentOperator;
      r = Consumer->CurveTo(a[0], a[1], a[2], a[3], a[4], a[5]);
      break;
    case opv:
      if (!need(4)) return kBadContentOperator;
      r = Consumer->CurveToV(a[0], a[1], a[2], a[3]);
      break;
    case opy:
      if (!need(4)) return kBadContentOperator;
      r = Consumer->CurveToY(a[0], a[1], a[2], a[3]);
      break;
    case opre:
      if (!need(4)) return kBadContentOperator;
      r = Consumer->Rectangle(a[0], a[1], a[2], a[3]);
      break;
    case oph: case opn: case opf: case opF: case opfStar: case opS: case ops: case opB: case opBStar: case opb:
    case opbStar: {
      r = Consumer->PaintPath(kPaintCodes[op - oph]);
      clear = false;
      break;
    }
    case opW:
    case opWStar: {
      // A clip takes effect with the painting operator behind it, so the next token is read ahead.
      // In "W* f" the f is consumed here and goes to ClipPath as the fill code, and PaintPath is
      // not called for it. If no painting operator follows, nothing is consumed and the code stays
      // kPaintNone.
      if (Cursor >= End) return kBadContentOperator;
      int32_t code = kPaintNone;
      const uint8_t* t = Cursor;
      const uint8_t* e = t;
      while (e < End && !IsDelimiterByte(*e)) ++e;
      const int32_t next = FindOperator(t, static_cast<size_t>(e - t));
      // Every painting operator after the clip paints with it.
      const bool consume = next >= oph && next <= opbStar;
      if (consume && next != oph) code = kPaintCodes[next - oph];
      if (consume) {
        Cursor = const_cast<uint8_t*>(e);
        SkipWhite();
      }
      r = Consumer->ClipPath(op == opWStar, code);
      clear = false;
      break;
    }
    case opq:
      ++SaveDepth;
      r = Consumer->SaveGraphicState();
      // Whether the font was left out is part of the state saved.
      if (r >= 0) FontLeftOutSaved.push_back(FontLeftOut);
      break;
    case opQ:
      --SaveDepth;
      // The consumer hands the restored font back through Font, since the parser keeps its own
      // copy for the text operators.
      r = Consumer->RestoreGraphicState(&Font);
      if (r < 0) {
        // The restore did not take place, so the level still counts as open.
        ++SaveDepth;
      } else if (!FontLeftOutSaved.empty()) {
        FontLeftOut = FontLeftOutSaved.back();
        FontLeftOutSaved.pop_back();
      }
      if (IsStandIn(Font)) {
        Font = nullptr;
        FontLeftOut = true;
      } else if (Font != nullptr) {
        FontLeftOut = false;
      }
      break;
    case opcm:
      if (!need(6)) return kBadContentOperator;
      r = Consumer->ConcatMatrix(a);
      break;
    case opw:
      if (!need(1)) return kBadContentOperator;
      Consumer->SetLineWidth(a[0]);
      break;
    case opJ:
    case opj:
      if (!need(1)) return kBadContentOperator;
      // Values other than 0, 1 and 2 are passed over without an error, and the cap or join set
      // before stays in force.
      if (a[0] == 0 || a[0] == 1 || a[0] == 2) {
        if (op == opJ)
          Consumer->SetLineCap(static_cast<int32_t>(a[0]));
        else
          Consumer->SetLineJoin(static_cast<int32_t>(a[0]));
      }
      break;
    case opM:
      if (!need(1)) return kBadContentOperator;
      if (a[0] > 0) Consumer->SetMiterLimit(a[0]);
      break;
    case opMP:
    case opi:
    case opBX:
    case opEX:
    case opEMC:
      break;
    case opBMC:
    case opBDC:
    case opDP:
      // The name is a tag or property name; left pending, it would be taken up by the next
      // operator that looks for a resource.
      PendingName = nullptr;
      break;
    case opd:
      // A dash array is read with its "d"; a "d" alone is malformed.
      return kBadContentOperator;
    case opri: {
      if (PendingName == nullptr) return kBadContentOperator;
      const uint8_t* e = NameEnd(PendingName + 1);
      const int32_t index = IntentIndex(PendingName, e);
      // The intent is turned into a comment of the same length: "/Foo ri " becomes "%Foo ri" and a
      // line break. The break has to be there, or the comment would swallow the operators behind
      // it.
      if (index < 0 && (Flags & cpCommentUnknownIntent)) {
        *const_cast<uint8_t*>(PendingName) = '%';
        Cursor[-1] = '\n';
      } else {
        r = Consumer->SetRenderingIntent(index, PendingName, End);
      }
      PendingName = nullptr;
      break;
    }
    case opgs: {
      CResource* gs = FindResource(KindBit(kResExtGState));
      const uint8_t* name = PendingName;
      PendingName = nullptr;
      if (gs == nullptr) {
        r = PassMissing(Flags, name, OperandStart, n, OperatorEnd);
        break;
      }
      // The state's font is the face its file names, as a font of Tf is.
      if (const auto* state = static_cast<CExtGState*>(gs); state->font != nullptr) {
        // The state gets a pointer into the resource's own string, not a copy, so it is good just
        // as long as the resource.
        Consumer->State.fileFace = state->fileFace.empty() ? nullptr : state->fileFace.c_str();
        Consumer->State.fileFaceStyle = state->fileFaceStyle;
      }
      r = Consumer->SetExtGState(static_cast<CExtGState*>(gs));
      if (CFont* f = Consumer->GetFont(); f != nullptr) {
        const bool standIn = IsStandIn(f);
        Font = standIn ? nullptr : f;
        FontLeftOut = standIn;
      }
      break;
    }
    case opCS:
    case opcs:
      r = ColorSpaceOperator(op == opcs);
      break;
    case opSC:
    case opsc:
      if (op == opSC)
        Consumer->SetStrokeColor(a, static_cast<int32_t>(n), OperandStart, OperatorEnd);
      else
        Consumer->SetFillColor(a, static_cast<int32_t>(n), OperandStart, OperatorEnd);
      break;
    case opSCN:
    case opscn:
      r = ColorOperator(op == opscn, PendingName != nullptr);
      break;
    case opG:
    case opg:
      if (!need(1)) return kBadContentOperator;
      r = DeviceColor(op == opg, 2, 1);
      break;
    case opRG:
    case oprg:
      if (!need(3)) return kBadContentOperator;
      r = DeviceColor(op == oprg, 0, 3);
      break;
    case opK:
    case opk:
      if (!need(4)) return kBadContentOperator;
      r = DeviceColor(op == opk, 1, 4);
      break;
    case opsh: {
      CResource* shading = FindResource(KindBit(kResShading));
      const uint8_t* name = PendingName;
      PendingName = nullptr;
      if (shading == nullptr) {
        r = PassMissing(Flags, name, OperandStart, n, OperatorEnd);
        break;
      }
      r = Consumer->DrawShading(static_cast<CShading*>(shading));
      break;
    }
    case opDo:
      r = DoOperator();
      break;
    case opBI:
      // Numbers left before BI do not belong to the image and must not reach the operator behind
      // its EI.
      OperandCount = 0;
      r = InlineImage();
      break;
    case opBT:
      InTextObject = true;
      {
        static const double kIdentity[6] = {1, 0, 0, 1, 0, 0};
        Consumer->SetTextMatrix(kIdentity);
      }
      Consumer->SetTextPos(0, 0);
      break;
    case opET:
      InTextObject = false;
      InTextArray = false;
      PendingName = nullptr;
      break;
    case opTc: case opTw: case opTz: case opTL: case opTs: case opTr:
      if (!need(1)) return kBadContentOperator;
      switch (op) {
        case opTc: Consumer->SetCharacterSpacing(a[0]); break;
        case opTw: Consumer->SetWordSpacing(a[0]); break;
        case opTz:
          // A scaling of 0 is passed over, so the scaling set before stays in force.
          if (a[0] != 0) Consumer->SetTextScaling(a[0]);
          break;
        case opTL: Consumer->SetLeading(a[0]); break;
        case opTs: Consumer->SetTextRise(a[0]); break;
        default:
          // Whole numbers from 0 to 7 are accepted; "2.5 Tr" or "9 Tr" changes nothing and is no
          // error.
          if (a[0] >= 0 && a[0] <= 7 && a[0] == std::floor(a[0])) Consumer->SetTextDrawMode(static_cast<int32_t>(a[0]));
          break;
      }
      break;
    case opTf: {
      if (!need(1) || PendingName == nullptr) return kBadContentOperator;
      const ResourceNameList* entry = nullptr;
      CResource* font = FindResource(KindBit(kResFont), &entry);
      if (font == nullptr || IsStandIn(static_cast<CFont*>(font))) {
        // A font the import left out, or the stand-in under its name: the
        // text it would show reads as nothing until another font comes or
        // the state is restored.
        if (font == nullptr) r = PassMissing(Flags, PendingName, OperandStart, n, OperatorEnd);
        PendingName = nullptr;
        Font = nullptr;
        FontLeftOut = true;
        // The face belongs to the font set before and must not stay in the state beside a null
        // font.
        Consumer->State.fileFace = nullptr;
        Consumer->State.fileFaceStyle = 0;
        Consumer->SetFont(nullptr, a[0]);
        break;
      }
      // The face the file named under this name goes with the font.
      const ResourceNameList::Node* named = entry->FindToken(PendingName, NameEnd(PendingName + 1));
      Consumer->State.fileFace = named != nullptr ? named->fileFace : nullptr;
      Consumer->State.fileFaceStyle = named != nullptr ? named->fileFaceStyle : 0;
      PendingName = nullptr;
      Font = static_cast<CFont*>(font);
      FontLeftOut = false;
      Font->MarkUsed();
      Consumer->SetFont(Font, a[0]);
      break;
    }
    case opTd:
    case opTD:
      if (!need(2)) return kBadContentOperator;
      if (!InTextObject) return kBadContentOperator;
      // "0 -14 TD" sets the leading to 14 and then moves down by 14, so a T* behind it goes down
      // by the same amount.
      if (op == opTD) Consumer->SetLeading(-a[1]);
      Consumer->MoveTextPos(a[0], a[1]);
      break;
    case opTm:
      if (!need(6)) return kBadContentOperator;
      if (!InTextObject) return kBadContentOperator;
      Consumer->SetTextMatrix(a);
      Consumer->SetTextPos(0, 0);
      break;
    case opTStar:
      Consumer->NextLine();
      clear = false;
      break;
    case opTj:
    case opTJ:
      r = ShowOperator(op == opTJ);
      break;
    // Without a font a quote does nothing at all, as readers take it: no
    // line move, no spacing.
    case opQuote:
      if (Font != nullptr) Consumer->NextLine();
      r = ShowOperator(false);
      break;
    case opDoubleQuote:
      if (!need(2)) return kBadContentOperator;
      if (Font != nullptr) {
        // For "1 2 (x)" with a double quote the word spacing becomes 1 and the character spacing
        // 2. Both have to be in force before the string is shown.
        Consumer->SetWordSpacing(a[0]);
        Consumer->SetCharacterSpacing(a[1]);
        Consumer->NextLine();
      }
      r = ShowOperator(false);
      break;
    case opd0:
    case opd1:
      // d0 takes 2 numbers and d1 takes 6. The first is the glyph width in both, and it is kept
      // for CheckType3Width.
      if (!need(op == opd0 ? 2 : 6)) return kBadContentOperator;
      GlyphWidth = static_cast<float>(a[0]);
      break;
    default:
      return kBadContentOperator;
  }
  if (clear) OperandCount = 0;
  return r;
}

// The space is set before the components, which are read in the space in force. The code is 0 for
// RGB, 1 for CMYK and 2 for gray, so "0.5 g" comes here as fill, 2 and 1.
EngineResult CContentParser::DeviceColor(bool fill, int32_t code, uint32_t count) {
  if (fill) {
    Consumer->SetFillColorSpace(code);
    Consumer->SetFillColor(Operands, static_cast<int32_t>(count), OperandStart, OperatorEnd);
  } else {
    Consumer->SetStrokeColorSpace(code);
    Consumer->SetStrokeColor(Operands, static_cast<int32_t>(count), OperandStart, OperatorEnd);
  }
  return 0;
}

namespace {

// The colour a space starts with once chosen: every tint 1 for Separation
// and DeviceN, black for the device spaces, 0 for the others, none for a
// pattern. What the colour before it held says nothing of the new one.
void StartColor(ContentGState& state, bool fill, int32_t space, CColorSpace* object) {
  int32_t count = space == kCsDeviceRGB ? 3 : space == kCsDeviceCMYK ? 4 : space == kCsPattern ? 0 : 1;
  // A space object gives its own count, held to 0 to 6 so that the fill below writes no more than
  // six components. A DeviceN space with four colorants starts as four times 1.
  if (object != nullptr) count = std::clamp(object->GetComponentCount(), 0, 6);
  const bool tints = space == kCsSeparation || space == kCsDeviceN || space == kCsNChannel;
  float* components = fill ? state.fillComponents : state.strokeComponents;
  std::fill(components, components + count, tints ? 1.0f : 0.0f);
  // Black in CMYK is 0, 0, 0, 1, so the last component is raised after the fill with zeros.
  if (space == kCsDeviceCMYK) components[3] = 1.0f;
  (fill ? state.fillComponentCount : state.strokeComponentCount) = static_cast<uint8_t>(count);
}

}  // namespace

EngineResult CContentParser::ColorSpaceOperator(bool fill) {
  if (PendingName == nullptr) return kBadContentOperator;
  static const char* const kNames[] = {"/DeviceGray", "/DeviceRGB", "/DeviceCMYK", "/Pattern"};
  static const int32_t kCodes[] = {2, 0, 1, 7};
  const uint8_t* nameStart = PendingName;
  // The four built-in names are tried before the resources, so a resource listed under one of them
  // is not looked up here.
  for (int32_t i = 0; i < 4; ++i) {
    if (!NameIs(kNames[i])) continue;
    PendingName = nullptr;
    if (fill) {
      Consumer->SetFillColorSpace(kCodes[i]);
      if (OperandCount > 0) Consumer->SetFillColor(Operands, static_cast<int32_t>(OperandCount), OperandStart, nullptr);
    } else {
      Consumer->SetStrokeColorSpace(kCodes[i]);
      if (OperandCount > 0)
        Consumer->SetStrokeColor(Operands, static_cast<int32_t>(OperandCount), OperandStart, nullptr);
    }
    // Numbers standing before the operator have already set the colour above; the starting colour
    // applies when there were none.
    if (OperandCount == 0) StartColor(Consumer->State, fill, kCodes[i], nullptr);
    Consumer->ColorSpaceSelected(fill, nameStart, OperatorEnd);
    return 0;
  }
  CResource* found = FindResource(KindBit(kResColorSpace));
  PendingName = nullptr;
  if (found == nullptr) return PassMissing(Flags, nameStart, OperandStart, OperandCount, OperatorEnd);
  auto* space = static_cast<CColorSpace*>(found);
  // A named resource may itself be a device space. It is then selected by its type, just as its
  // built-in name would be, and not as an object.
  if (space->IsDeviceSpace()) {
    if (fill)
      Consumer->SetFillColorSpace(space->type);
    else
      Consumer->SetStrokeColorSpace(space->type);
  } else {
    const EngineResult r = fill ? Consumer->SetFillColorSpaceObject(space) : Consumer->SetStrokeColorSpaceObject(space);
    if (r != 0) return r;
  }
  StartColor(Consumer->State, fill, space->type, space->IsDeviceSpace() ? nullptr : space);
  Consumer->ColorSpaceSelected(fill, nameStart, OperatorEnd);
  return 0;
}

// Nested content draws in a state of its own, as a reader draws it: what
// it changes (colour, clip, matrix) ends with it, and its own unmatched
// "q" are closed with it.
template <typename Draw>
EngineResult CContentParser::Bracketed(Draw draw) {
  // The depth is noted before the save, so the loop below undoes this save and whatever the nested
  // content left open. It also runs when draw fails, and the result of draw is what is returned.
  const size_t depth = Consumer->SavedDepth();
  if (const EngineResult r = Consumer->SaveNestedState(); r < 0) return r;
  const EngineResult r = draw();
  while (Consumer->SavedDepth() > depth) Consumer->RestoreGraphicState(nullptr);
  return r;
}

EngineResult CContentParser::ColorOperator(bool fill, bool named) {
  const int32_t count = static_cast<int32_t>(OperandCount);
  if (!named || count > 0) {
    // Components before a pattern name are not a colour to rewrite.
    uint8_t* end = named ? nullptr : OperatorEnd;
    if (fill)
      Consumer->SetFillColor(Operands, count, OperandStart, end);
    else
      Consumer->SetStrokeColor(Operands, count, OperandStart, end);
  }
  if (!named) return 0;
  // Shadings are looked up along with patterns: one named here is drawn at once, and a pattern of
  // type 2 is handed over as a shading pattern. Other patterns have content of their own, which is
  // walked.
  CResource* found = FindResource(KindBit(kResPattern) | KindBit(kResShading));
  const uint8_t* name = PendingName;
  PendingName = nullptr;
  if (found == nullptr) return PassMissing(Flags, name, OperandStart, OperandCount, OperatorEnd);
  if (found->kind == kResShading) return Consumer->DrawShading(static_cast<CShading*>(found));
  auto* pattern = static_cast<CPattern*>(found);
  if (pattern->patternType == 2) return Consumer->SetShadingPattern(pattern, fill);
  return Bracketed([&] {
    // BeginPattern may change the consumer's context, so it is fetched before and given back to
    // EndPattern. If BeginPattern returns something other than 0, the content is skipped and
    // EndPattern is not called.
    CPage* context = Consumer->GetContext();
    if (const EngineResult r = Consumer->BeginPattern(pattern); r != 0) return r;
    const EngineResult r = Nested(pattern, &pattern->resources, &pattern->content);
    Consumer->EndPattern(context);
    return r;
  });
}

EngineResult CContentParser::DoOperator() {
  if (PendingName == nullptr) return kBadContentOperator;
  CResource* found = FindResource(KindBit(kResImage) | KindBit(kResPostScript) | KindBit(kResTemplate));
  const uint8_t* name = PendingName;
  PendingName = nullptr;
  if (found == nullptr) return PassMissing(Flags, name, OperandStart, OperandCount, OperatorEnd);
  if (found->kind == kResImage) return Consumer->DrawImage(static_cast<CPDFImage*>(found), 0, false);
  // A PostScript resource is found but passed over, and its operator stays in the content, unlike
  // one whose name is missing.
  if (found->kind == kResPostScript) return 0;
  auto* templ = static_cast<CPage*>(found);
  return Bracketed([&] {
    CPage* context = Consumer->GetContext();
    // As with patterns, a result other than 0 skips both the form's content and EndForm; 1 does so
    // without ending the walk.
    if (const EngineResult r = Consumer->BeginForm(templ); r != 0) return r;
    const EngineResult r = Nested(templ, &templ->resources, &templ->content);
    Consumer->EndForm(context);
    return r;
  });
}

EngineResult CContentParser::Nested(CPage* object, const ResourceList* resources, CStream* content) {
  const int32_t kind = Consumer->GetKind();
  // The text-state walk does not go down into nested content.
  if (kind == kConsumerTextState) return 0;
  if (kind < 0 || kind > kConsumerTextState) return MakeError(kErrArgument, 234);
  if (object != nullptr && !MayEnter(object)) return kContentNesting;
  if (object != nullptr) {
    if (object->swapped.out)
      if (const EngineResult r = object->CloseContent(); r < 0) return r;
    if (const EngineResult r = object->UnpackContent(); r < 0) return r;
  }
  // An object that brings no resources of its own is read with those of the content that draws it.
  if (resources == nullptr || resources->GetCount() == 0) resources = Resources;
  auto* conformance = kind == kConsumerConformance ? static_cast<CConformanceConsumer*>(Consumer) : nullptr;
  const uint32_t savedUse = conformance != nullptr ? conformance->SpaceUse : 0;
  // The use is counted from 0 so that the step below looks at what this nested content used. If
  // RGB was noted before and the content uses CMYK, just CMYK is asked for; the saved bits are
  // joined in again afterwards.
  if (conformance != nullptr) conformance->SpaceUse = 0;
  EngineResult r = ParseNested(object, resources, content);
  if (conformance != nullptr) {
    // Device RGB or CMYK that nested content used needs a default space
    // among the current resources; the document supplies one when it can.
    if (r >= 0 && conformance->GetContext() != nullptr)
      r = AddDefaultSpaces(Document, Resources, conformance->GetContext(), conformance->SpaceUse, DefaultSpaceData,
                           DefaultSpaceProc);
    conformance->SpaceUse |= savedUse;
  }
  return r;
}

// Content that draws itself, directly or through others, or nests too
// deep, is not entered.
bool CContentParser::MayEnter(const void* object) const {
  // The path holds objects being read at this moment, not finished ones. A form drawn twice in a
  // row is entered twice, while a form that draws itself is refused.
  return std::find(Path->begin(), Path->end(), object) == Path->end() &&
         static_cast<int32_t>(Path->size()) < kMaxContentNesting;
}

// A parser for nested content with this one's state and nesting path.
EngineResult CContentParser::ParseNested(const void* object, const ResourceList* resources, CStream* content) {
  CContentParser nested(Document, resources, content, Consumer);
  nested.Flags = Flags;
  nested.Font = Font;
  nested.Path = Path;
  nested.DefaultSpaceData = DefaultSpaceData;
  nested.DefaultSpaceProc = DefaultSpaceProc;
  // The object stays on the path just while its content is read, so push and pop have to enclose
  // the Parse call.
  Path->push_back(object);
  const EngineResult r = nested.Parse();
  Path->pop_back();
  // The width that d0 or d1 set in a glyph procedure lives in the nested parser and is carried up
  // here for CheckType3Width.
  GlyphWidth = nested.GlyphWidth;
  return r;
}

// The bits in use go in as spaces wanted and come back as spaces still missing: a bit is cleared
// when the resources already list the default space, or when one was obtained and added to owner.
EngineResult AddDefaultSpaces(CPDF& document, const ResourceList* resources, CPage* owner, uint32_t& use,
                              void* data, int32_t (*proc)(void* data, int32_t kind, int32_t handle)) {
  static const struct {
    uint32_t bit;
    const char* name;
    bool cmyk;
  } kSpaces[] = {{kUseCMYK, "/DefaultCMYK", true}, {kUseRGB, "/DefaultRGB", false}};
  for (const auto& s : kSpaces) {
    if (!(use & s.bit)) continue;
    bool found = false;
    if (resources != nullptr)
      for (ResourceNameList* entry : *resources) {
        const auto* resource = static_cast<const CResource*>(entry->owner);
        if (resource != nullptr && resource->kind == kResColorSpace && entry->Contains(s.name)) found = true;
      }
    if (found) {
      use &= ~s.bit;
      continue;
    }
    CColorSpace* space = nullptr;
    const EngineResult r = s.cmyk ? document.GetDefaultCMYKSpace(data, proc, &space)
                                  : document.GetDefaultRGBSpace(data, proc, &space);
    // A result of -1 is not an error here: no space could be supplied, and the bit stays set to
    // tell the caller so. Lower codes end the call.
    if (r < -1) return r;
    if (r == 0 && space != nullptr) {
      const size_t n = std::strlen(s.name);
      if (const EngineResult added = owner->AddNamedResource(space, s.name, static_cast<uint32_t>(n)); added < 0)
        return added;
      use &= ~s.bit;
    }
  }
  return 0;
}

EngineResult CContentParser::ShowOperator(bool array) {
  InTextArray = false;
  if (Font == nullptr) {
    TextBuffer.clear();
    Runs.clear();
  }
  if (!InTextObject) return kBadContentOperator;
  if (Font == nullptr) {
    // Text without a font shows nothing: no walk sees it. Under a font the
    // import left out, the written content drops the operator with its
    // strings, which the font before would show; only when they are this
    // operator's own (nothing but the operator behind them).
    if (FontLeftOut && (Flags & cpBlankMissingNames) && StringStart != nullptr &&
        StringsEnd != nullptr && StringStart < StringsEnd && StringsEnd < OperatorEnd && OperatorEnd - StringsEnd <= 2)
      std::memset(const_cast<uint8_t*>(StringStart), ' ', static_cast<size_t>(OperatorEnd - StringStart));
    // The strings are forgotten, so a later show operator without strings of its own cannot blank
    // these bytes.
    StringsEnd = nullptr;
    return 0;
  }
  TextOperatorEnd = OperatorEnd;
  ImportedFontRecord* record = Font != nullptr ? Font->GetImported() : nullptr;
  // Glyph procedures run for every consumer that wants them; the text
  // state keeps its show calls.
  const int32_t kind = Consumer->GetKind();
  EngineResult r = 0;
  if (record != nullptr && record->type3 != nullptr && !record->type3->procedures.empty() &&
      Consumer->WantsGlyphProcedures() && kind != kConsumerTextState)
    r = GlyphProcedures(*record);
  else
    r = array ? Consumer->ShowTextArray(Runs) : Consumer->ShowText(Runs);
  // A walk stopped here reads the text afterwards.
  if (r == -1) return r;
  TextBuffer.clear();
  Runs.clear();
  return r;
}

// A Type 3 font's glyphs drawn by their procedures, each in a saved state
// under the font matrix (placed on the text line where the consumer wants
// it), instead of the show call.
EngineResult CContentParser::GlyphProcedures(ImportedFontRecord& record) {
  const Type3Part& font = *record.type3;
  const ImportedEncoding* encoding = record.encoding;
  const bool checkWidths = (Flags & cpCheckType3Widths) != 0;
  for (const TextRun& run : Runs) {
    for (int32_t i = 0; i < run.length; ++i) {
      CStream* procedure = font.ProcedureFor(encoding, run.text[i]);
      // A code without a procedure is an error just when widths are checked. Otherwise, as with an
      // empty procedure, nothing is drawn and the position still moves on.
      if (procedure == nullptr && checkWidths) return kMissingGlyph;
      if (procedure != nullptr && procedure->GetBufferSize() != 0) {
        // A procedure that shows its own glyph, directly or through other content, would never
        // end, so procedures go through the same path check as forms.
        if (!MayEnter(procedure)) return kContentNesting;
        const EngineResult r = Bracketed([&] {
          double matrix[6] = {};
          Consumer->PlaceGlyph(run, i, font.fontMatrix, matrix);
          // The glyph's matrix is joined inside the bracket, so it is gone again before the next
          // glyph is placed.
          if (const EngineResult m = Consumer->ConcatMatrix(matrix); m != 0) return m;
          return ParseNested(procedure, Resources, procedure);
        });
        if (r != 0) return r;
        if (checkWidths)
          if (const EngineResult checked = CheckType3Width(record, run.text[i]); checked < 0) return checked;
      }
      // The advance comes after the bracket has closed. It is part of the state, so made inside it
      // would be undone by the restore.
      Consumer->AdvanceGlyph(run, i);
    }
  }
  return 0;
}

// The width the glyph procedure gives (d0, d1) against the font's: a small
// difference is taken into the font; a large one, or one for a glyph name
// the encoding gives several codes, cannot be repaired.
EngineResult CContentParser::CheckType3Width(ImportedFontRecord& record, uint8_t code) {
  // The widths begin at firstChar: with 32, code 65 has index 33. The wide signed type lets a code
  // below firstChar come out negative and be refused, as one past the table is.
  const int64_t index = static_cast<int64_t>(code) - record.firstChar;
  if (index < 0 || index >= static_cast<int64_t>(record.widths.size())) return kErrInconsistentWidths;
  float& width = record.widths[static_cast<size_t>(index)];
  if (width == GlyphWidth) return 0;
  const std::string* name = record.encoding != nullptr ? record.encoding->DifferenceName(code) : nullptr;
  const bool shared = name != nullptr && record.encoding->HasDuplicateName(*name);
  // The first entry of the font matrix scales the difference. With 0.5 a difference of 50 gives 25
  // and is taken into the font, while 70 gives 35 and is refused. A name shared by several codes
  // is refused even for a small difference.
  if (shared || std::fabs(static_cast<double>(width) - GlyphWidth) * record.type3->fontMatrix[0] > 30)
    return kErrInconsistentWidths;
  width = GlyphWidth;
  record.widthsRepaired = true;
  return 0;
}

EngineResult CContentParser::InlineImage() {
  InlineImageReader reader(Document, Resources, Flags);
  // Read works on a copy of the cursor. After a failure the search for EI starts again right
  // behind BI, wherever the reader had got to.
  uint8_t* cursor = Cursor;
  int32_t filterType = 0;
  const EngineResult r = reader.Read(Start, cursor, End, &filterType);
  if (r < 0) {
    // An image that cannot be read is left out and the walk goes on behind
    // its EI; running out of memory, or an image without an end, ends it.
    cursor = Cursor;
    // The code is negated in 64 bits, since the lowest 32-bit value has no positive counterpart.
    // The fatal bit is tested first, so after such an error no search for EI is made.
    if ((-static_cast<int64_t>(r) & kErrFatal) || !reader.PassRefused(cursor, End)) return r;
    Consumer->ImageRefused(r);
  }
  Cursor = cursor;
  SkipWhite();
  // The image belongs to reader and ends with it, so it is drawn before this method returns. For a
  // refused image 0 is returned, and the walk goes on with Cursor behind EI.
  return r < 0 ? 0 : Consumer->DrawImage(reader.Image(), filterType, true);
}

}  // namespace ZADADU
