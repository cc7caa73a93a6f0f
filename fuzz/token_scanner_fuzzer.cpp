// Runs every PDF token scanner and number parser over the input from each
// of its first positions; the sanitizers catch any read at or past the end.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/byte_buffer.h"
#include "foundation/keyword_search.h"
#include "foundation/number_parse.h"
#include "foundation/pdf_name.h"
#include "foundation/stream.h"
#include "foundation/token_scanner.h"

using namespace ZADADU;

namespace {

// Aborts rather than asserts, so a broken result stops the run in builds with NDEBUG too.
void Check(bool ok) {
  if (!ok) std::abort();
}

// Requires p <= end; p == end is a valid, empty range. The scanners run independently, each
// starting again from p, so one that stops early hides nothing from the next.
void ScanAt(const uint8_t* p, const uint8_t* end) {
  using Skipper = const uint8_t* (*)(const uint8_t*, const uint8_t*);
  for (Skipper s : {SkipDictOrHexString, SkipArray, SkipStringToken, SkipGroup, SkipToken,
                    SkipNameToken}) {
    const uint8_t* q = s(p, end);
    // Staying at p is accepted, since a scanner may find nothing to skip; leaving the range either
    // way is not.
    Check(q >= p && q <= end);
  }
  const uint8_t* cursor = p;
  SkipNameAndSpace(&cursor, end);
  Check(cursor >= p && cursor <= end);

  static const char* const kTable[] = {"obj", "endobj", "stream", "R", "true", "false"};
  cursor = p;
  MatchKeywordAdvance(kTable, 6, &cursor, end);
  Check(cursor >= p && cursor <= end);
  FindKeywordInTable(kTable, 6, p, end);
  FindKeywordForward("obj", p, end);
  // The bounds are swapped here because this search runs from end down to p.
  FindKeywordBackward("endobj", end, p);

  uint32_t u = 0;
  int32_t i = 0;
  double d = 0;
  float f = 0;
  ParseUInt(p, end, &u, &cursor);
  Check(cursor <= end);
  ParseInt(p, end, &i, &cursor);
  Check(cursor <= end);
  ParseIntCursor(p, end, &cursor);
  ParseHexUInt(p, end, &cursor);
  Check(cursor <= end);
  ParseDouble(p, end, &d, &cursor);
  Check(cursor <= end);
  ParseFloat(p, end, &f, &cursor);

  uint32_t length = 0, consumed = 0;
  int32_t isHex = 0;
  uint8_t* block = ParseStringToken(p, end, &length, &isHex, &consumed);
  // Checked before the null test, so it also holds when no block comes back.
  Check(consumed <= static_cast<uint32_t>(end - p));
  if (block) {
    // The block needs length + 1 bytes, as the terminator lies just past the text.
    Check(block[length] == 0);
    if (isHex) {
      ByteBuffer holder;
      holder.Set(block, length);
      DecodeHexStringBuffer(holder, length, true);
    }
    std::free(block);
  }

  PDFName name;
  // Round trip: a name that parses must still parse after being written out.
  if (name.Parse(p, end, &cursor) >= 0) {
    CStream out(128);
    name.Write(out);
    PDFName again;
    const uint8_t* written = out.GetPointerAt(0);
    Check(again.Parse(written, written + out.GetBufferSize(), &cursor) >= 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact copy, so a read one byte too far is caught here too.
  std::vector<uint8_t> in(data, data + size);
  const uint8_t* begin = in.data();
  const uint8_t* end = begin + in.size();
  // Includes the empty range at the end: 3 bytes give starts 0 to 3, while long inputs stop after
  // start 47.
  for (size_t at = 0; at <= in.size() && at < 48; ++at) ScanAt(begin + at, end);

  // Two digits make one byte; the 2 spare bytes cover an odd digit and keep the block non-empty
  // for empty input.
  std::vector<uint8_t> hex(in.size() / 2 + 2);
  DecodeHexString(begin, hex.data(), static_cast<uint32_t>(in.size()));

  // An odd last byte is dropped: 5 bytes give 2 units.
  std::vector<char16_t> wide(in.size() / 2);
  if (!wide.empty()) std::memcpy(wide.data(), begin, wide.size() * 2);
  const char16_t* wbegin = wide.data();
  const char16_t* wend = wbegin + wide.size();
  const char16_t* wcursor = nullptr;
  uint32_t u = 0;
  int32_t i = 0;
  double d = 0;
  ParseUIntW(wbegin, wend, &u, &wcursor);
  ParseIntW(wbegin, wend, &i, &wcursor);
  ParseDoubleW(wbegin, wend, &d, &wcursor);
  return 0;
}
