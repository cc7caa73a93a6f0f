// The page-text walk's rewriting: the content is copied to a new stream up
// to each replaced text operator, the replacement goes in its place, and
// the rest follows at the end.
#include <cstdlib>
#include <cstring>

#include "foundation/format.h"
#include "foundation/stream.h"
#include "foundation/token_scanner.h"
#include "import/content_parser.h"

namespace ZADADU {

namespace {

bool IsReplaceWhite(uint8_t c) noexcept {
  return c == 8 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32 || c == 0xA0;
}

bool IsWhiteByte(uint8_t c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0 || c == '\f'; }

// The size check keeps the signed comparison valid, since a count above INT32_MAX would turn
// negative in the cast. A short write is reported as kOutOfMemory.
EngineResult Append(CStream& out, const void* data, size_t n) {
  if (n == 0) return 0;
  if (n > INT32_MAX || out.WriteMem(data, static_cast<uint32_t>(n)) < static_cast<int32_t>(n)) return kOutOfMemory;
  return 0;
}

EngineResult AppendText(CStream& out, const char* text) { return Append(out, text, std::strlen(text)); }

}  // namespace

// Each pointer keeps its offset from the start of the buffer: one 40 bytes behind oldStart ends up
// 40 bytes behind the new start. With oldStart null there are no offsets to carry over, so only
// Start is set.
void CContentParser::Shift(const uint8_t* oldStart) {
  uint8_t* now = Content->GetBufferSize() > 0 ? Content->GetPointerAt(0) : nullptr;
  if (oldStart == nullptr || now == nullptr || now == oldStart) {
    if (oldStart == nullptr && now != nullptr) Start = now;
    return;
  }
  // Generic because some of the members point to const bytes and others do not.
  const auto move = [&](auto& p) {
    if (p != nullptr) p = now + (reinterpret_cast<const uint8_t*>(p) - oldStart);
  };
  move(Cursor);
  move(End);
  move(OperandStart);
  move(OperatorEnd);
  move(PendingName);
  move(StringStart);
  move(ArrayStart);
  move(TextOperatorEnd);
  move(Copied);
  Start = now;
}

bool CContentParser::Follow() {
  if (Start == nullptr) return true;
  if (Content->GetBufferSize() < static_cast<uint32_t>(End - Start)) return false;
  Shift(Start);
  return true;
}

// The cursor and the copy position stay, so the next parse goes on where the last one stopped.
void CContentParser::Reset() {
  TextBuffer.clear();
  Runs.clear();
  Consumer->Reset();
}

// The copy position advances only after a successful write, so a second call adds nothing.
EngineResult CContentParser::CopyRemainder(CStream& out) {
  if (Copied == nullptr || Copied >= End) return 0;
  const EngineResult r = Append(out, Copied, static_cast<size_t>(End - Copied));
  if (r == 0) Copied = End;
  return r;
}

EngineResult CContentParser::WriteReplacementText(CStream& out, const uint8_t* text, int32_t length) {
  if (StringStart == nullptr || TextOperatorEnd == nullptr) return kBadContentOperator;
  const uint8_t* start = StringStart;
  // Already replaced: the copy position lies behind this operator, and a second call for the same
  // step writes nothing.
  if (start < Copied) return 0;
  const uint8_t* operatorEnd = TextOperatorEnd;
  const bool array = *start == '[';
  EngineResult r = 0;
  if (text == nullptr && length > 0) {
    // Only the first strings of a TJ array stay.
    if (!array) return MakeError(kErrFatal, 105);
    const uint8_t* p = start + 1;
    int32_t strings = 0;
    const uint8_t* cut = nullptr;
    while (p < operatorEnd && *p != ']') {
      if (*p == '(' || *p == '<') {
        uint32_t len = 0, consumed = 0;
        int32_t hex = 0;
        // Only the consumed count matters here. Reading the whole token keeps a ']' inside a
        // string from ending the array.
        uint8_t* block = ParseStringToken(const_cast<uint8_t*>(p), End, &len, &hex, &consumed);
        std::free(block);
        p += consumed > 0 ? consumed : 1;
        if (++strings == length) {
          cut = p;
          break;
        }
        continue;
      }
      ++p;
    }
    // With fewer strings than asked nothing changes.
    if (cut == nullptr) return 0;
    // The copy ends right behind the last string kept, so later numbers go too: with length 2,
    // "[(AB) -120 (CD) 30 (EF)] TJ" becomes "[(AB) -120 (CD)]TJ".
    if ((r = Append(out, Copied, static_cast<size_t>(cut - Copied))) < 0) return r;
    if ((r = AppendText(out, "]TJ\n")) < 0) return r;
    Copied = operatorEnd;
    return 0;
  }
  if (Consumer->GetLeading() == 0) {
    // A "T*" right before the text moves by a leading of 0: it goes too.
    const uint8_t* q = start;
    while (q > Copied && IsReplaceWhite(q[-1])) --q;
    if (q - Copied >= 2 && q[-2] == 'T' && q[-1] == '*') start = q - 2;
  }
  if ((r = Append(out, Copied, static_cast<size_t>(start - Copied))) < 0) return r;
  // The line break keeps the bytes on either side of the removed operator from joining into one
  // token, even when nothing takes its place.
  if (operatorEnd < End && !IsWhiteByte(*operatorEnd)) {
    if ((r = AppendText(out, "\n")) < 0) return r;
  } else if (start > Copied && !IsWhiteByte(start[-1])) {
    if ((r = AppendText(out, "\n")) < 0) return r;
  }
  // These two operators also move to the next line, and '"' sets both spacings as well. Those
  // effects are written out separately, so they survive even when the text is removed.
  const uint8_t last = operatorEnd[-1];
  if (last == '"') {
    char line[96];
    FormatText(line, line + sizeof line - 1, "%f Tw\n%f Tc\nT*\n", Consumer->GetWordSpacing(),
               Consumer->GetCharacterSpacing());
    if ((r = AppendText(out, line)) < 0) return r;
  } else if (last == '\'') {
    if ((r = AppendText(out, "T*\n")) < 0) return r;
  }
  if (text != nullptr && length > 0) {
    if ((r = Append(out, text, static_cast<size_t>(length))) < 0) return r;
    if ((r = AppendText(out, "Tj\n")) < 0) return r;
  }
  // Skips the old operands and operator, so that the next copy starts behind them.
  Copied = operatorEnd;
  return 0;
}

}  // namespace ZADADU
