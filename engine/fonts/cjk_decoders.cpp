#include "fonts/cjk_decoders.h"

namespace ZADADU {

void AppendUTF16(uint32_t codePoint, char16_t*& cursor) noexcept {
  if (codePoint < 0x10000) {
    if (codePoint < 0xD800 || codePoint > 0xDFFF) *cursor++ = static_cast<char16_t>(codePoint);
  } else if (codePoint <= 0x10FFFF) {
    codePoint -= 0x10000;
    *cursor++ = static_cast<char16_t>(0xD800 + (codePoint >> 10));
    *cursor++ = static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
  } else {
    *cursor++ = 0xFFFD;
  }
}

CJKDecoder DecoderForCodePage(int32_t) noexcept { return nullptr; }

}  // namespace ZADADU
