// Loads the input as a metafile, measures it and walks its records with
// the debug traces on.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "foundation/stream.h"
#include "metafile/emf_converter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ZADADU;
  if (size > 0xFFFFFFFFu) return 0;
  const uint32_t n = static_cast<uint32_t>(size);
  {
    CEMFConverter measure(nullptr, nullptr, 0, 0, 0, nullptr, nullptr, nullptr);
    int32_t rect[4];
    measure.GetBufferBounds(data, n, rect);
  }
  for (uint32_t flags : {kMcDebug | kMcClipToBounds, kMcFrameBounds | kMcInternalPlacement}) {
    CStream content(256);
    CEMFConverter conv(nullptr, nullptr, 0, 0, flags, nullptr, nullptr, &content);
    if (conv.LoadBuffer(data, n, nullptr, 595, 0) == 0) conv.Convert(0, 4.0);
  }
  return 0;
}
