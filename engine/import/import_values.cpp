// Value readers: numbers, boxes and strings read where they stand, following
// a reference when one stands at the position.
#include <algorithm>
#include <cstdlib>

#include "foundation/byte_buffer.h"
#include "foundation/number_parse.h"
#include "foundation/token_scanner.h"
#include "import/dict_scan.h"
#include "import/pdf_parser.h"
#include "import/text_strings.h"

namespace ZADADU {

// Both pointers are copies, so jumping to a referenced object does not move the caller's position;
// the caller steps over the value itself.
bool CPDFParser::ReadInt(const uint8_t* p, const uint8_t* end, uint32_t* value) {
  if (!Follow(&p, &end, nullptr)) return false;
  return ParseUInt(p, end, value, &p);
}

bool CPDFParser::ReadIntValue(const uint8_t* p, const uint8_t* end, int32_t* value) {
  if (!Follow(&p, &end, nullptr)) return false;
  return ParseInt(p, end, value, &p);
}

// The numbers are gathered in a local array first, so box keeps its old contents unless four of
// them parse: "[0 0 612]" fails on the fourth and changes nothing. The corners are stored in the
// order given, not sorted.
bool CPDFParser::ReadBox(const uint8_t* p, const uint8_t* end, double box[4]) {
  if (!Follow(&p, &end, nullptr)) return false;
  if (p >= end || *p != '[') return false;
  ++p;
  double values[4];
  for (double& v : values) {
    p = SkipSpacesAndComments(p, end);
    if (!ParseDouble(p, end, &v, &p)) return false;
  }
  for (int i = 0; i < 4; ++i) box[i] = values[i];
  return true;
}

// The caller owns the returned block and releases it with free. An empty string gives null with
// length 0, just as a failure does, so callers cannot tell the two apart.
uint8_t* CPDFParser::ReadString(const uint8_t* p, const uint8_t* end, const ObjectText& holder, uint32_t* length,
                                const uint8_t** behind) {
  *length = 0;
  uint32_t consumed = 0;
  int32_t isHex = 0;
  uint8_t* block = ParseStringToken(p, end, length, &isHex, &consumed);
  // consumed includes the closing delimiter.
  if (behind != nullptr) *behind = p + std::min<uint64_t>(consumed, static_cast<uint64_t>(end - p));
  if (block == nullptr) return nullptr;
  if (isHex) {
    // The block is only lent to the buffer for decoding; taking the pointer back and clearing the
    // buffer leaves this function as its one owner.
    ByteBuffer holderBuffer;
    holderBuffer.data = block;
    holderBuffer.size = *length;
    const EngineResult n = DecodeHexStringBuffer(holderBuffer, *length, true);
    block = holderBuffer.data;
    holderBuffer.data = nullptr;
    holderBuffer.size = 0;
    if (n < 0 || block == nullptr) {
      std::free(block);
      *length = 0;
      return nullptr;
    }
    *length = static_cast<uint32_t>(n);
  }
  // Decryption works on the string's bytes, so it has to come after the hex digits are decoded.
  if (holder.kind == kAtOffset) DecryptString(block, length, holder);
  if (*length == 0) {
    std::free(block);
    return nullptr;
  }
  return block;
}

bool CPDFParser::ReadTextString(const uint8_t* p, const uint8_t* end, const ObjectText& holder, DualString& value) {
  // Follow updates this copy, so decryption goes by the object the string really stands in, not
  // the one that refers to it.
  ObjectText in = holder;
  if (!Follow(&p, &end, &in)) return false;
  uint32_t length = 0;
  uint8_t* block = ReadString(p, end, in, &length, nullptr);
  if (block == nullptr) return false;
  if (AdoptTextString(block, length, value) < 0) throw CDrvException(kOutOfMemory);
  return true;
}

bool CPDFParser::ReadTextOrStream(const uint8_t* p, const uint8_t* end, const ObjectText& holder, DualString& value) {
  ObjectText in = holder;
  // The jump is made on copies because ReadTextString must start again from the original position.
  const uint8_t* q = p;
  const uint8_t* stop = end;
  bool followed = false;
  if (!Follow(&q, &stop, &in, &followed)) return false;
  q = SkipSpacesAndComments(q, stop);
  // Only an object of its own can be a stream.
  if (!followed || stop - q < 2 || q[0] != '<' || q[1] != '<') return ReadTextString(p, end, holder, value);
  // Decoded as its /Length and filters say; an empty stream is no text.
  FilterBuffer data;
  if (ReadObjectStream(in, data, false) < 0 || data.data == nullptr || data.length == 0) {
    std::free(data.data);
    return false;
  }
  // Text blocks end in a zero byte, as read strings do.
  const auto length = static_cast<uint32_t>(data.length);
  auto* block = static_cast<uint8_t*>(std::realloc(data.data, length + 1u));
  // A failed realloc leaves the old block allocated, so it is freed before the throw.
  if (block == nullptr) {
    std::free(data.data);
    throw CDrvException(kOutOfMemory);
  }
  block[length] = 0;
  if (AdoptTextString(block, length, value) < 0) throw CDrvException(kOutOfMemory);
  return true;
}

}  // namespace ZADADU
