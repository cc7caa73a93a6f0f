// Loads the input as a metafile, measures it from memory and from a file,
// and walks its records with the debug traces on, with and without a
// document's patterns.
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>

#include "foundation/stream.h"
#include "metafile/emf_converter.h"
#include "metafile/emf_pattern_host.h"
#include "metafile/keyed_handle_list.h"

namespace {

// Hands out pattern and shading names as a document would.
class Patterns : public ZADADU::CEMFPatternHost {
 public:
  int32_t CreateStdPattern(int32_t, double, double, uint32_t, int32_t) override { return ++made_; }
  ZADADU::KeyedHandleList& HatchPatterns() override { return cache_; }
  const char* UsePattern(int32_t handle) override { return Name(handle); }
  const char* UseAxialShading(double, double, double, double, uint32_t, uint32_t) override {
    return Name(++made_);
  }

 private:
  const char* Name(int32_t n) {
    names_.push_back("/P" + std::to_string(n));
    return names_.back().c_str();
  }
  int32_t made_ = 0;
  ZADADU::KeyedHandleList cache_;
  std::deque<std::string> names_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ZADADU;
  if (size > 0xFFFFFFFFu) return 0;
  const uint32_t n = static_cast<uint32_t>(size);
  {
    CEMFConverter measure(nullptr, nullptr, 0, 0, 0, nullptr, nullptr, nullptr);
    int32_t rect[4];
    measure.GetBufferBounds(data, n, rect);
  }
  // The file path reads the header alone first, then the whole file.
  char path[] = "/tmp/emf_walk_fuzz_XXXXXX";
  const int fd = mkstemp(path);
  if (fd >= 0) {
    const bool written = write(fd, data, size) == static_cast<ssize_t>(size);
    close(fd);
    if (written) {
      CEMFConverter measure(nullptr, nullptr, 0, 0, 0, nullptr, nullptr, nullptr);
      int32_t rect[4];
      measure.GetFileBounds(path, rect);
      CStream content(256);
      CEMFConverter conv(nullptr, nullptr, 0, 0, 0, nullptr, nullptr, &content);
      if (conv.LoadFile(path, nullptr, 595, 0) == 0) conv.Convert(0, 4.0);
    }
    unlink(path);
  }
  int round = 0;
  for (uint32_t flags : {kMcDebug | kMcClipToBounds, kMcFrameBounds | kMcInternalPlacement}) {
    Patterns patterns;
    CStream content(256);
    CEMFConverter conv(nullptr, nullptr, 0, 0, flags, nullptr, nullptr, &content);
    if (round++ == 0) conv.SetPatternHost(&patterns);
    if (conv.LoadBuffer(data, n, nullptr, 595, 0) == 0) conv.Convert(round == 1 ? 0 : 1, 4.0);
  }
  return 0;
}
