// CFont: switching embedding on and off, as a conformance check needs it.
#include "fonts/font.h"
#include "fonts/font_errors.h"

namespace ZADADU {

EngineResult CFont::SetEmbedded(bool on) {
  if (IsStandardFont()) return 0;
  if (GetFontType() != 1) {
    flags_ = on ? flags_ | kFontEmbedded : flags_ & ~kFontEmbedded;
    ComputeStdDescriptorFlags();
    return 0;
  }
  EngineResult result = 0;
  if (on) {
    flags_ |= kFontEmbedded;
    if (flags_ & kFontNoEmbedding) {
      flags_ &= ~kFontEmbedded;
      result = kErrNotEmbeddable;
    }
  } else if (!IsMultiByte()) {
    // A multi-byte font is written as a CID font, which needs its program.
    flags_ &= ~kFontEmbedded;
  }
  ComputeDescriptorFlags();
  return result;
}

EngineResult CFont::EnableEmbedding() {
  if (imported_ != nullptr || IsMultiByte() || IsStandardFont()) return 0;
  EngineResult result = 0;
  flags_ |= kFontEmbedded | kFontCollectCodes;
  // A program taken over was refused at the take-over when its licence
  // forbids embedding.
  if (!(flags_ & kFontImported) && (flags_ & kFontNoEmbedding)) {
    flags_ &= ~(kFontEmbedded | kFontCollectCodes);
    result = kErrNotEmbeddable;
  }
  ComputeDescriptorFlags();
  return result;
}

}  // namespace ZADADU
