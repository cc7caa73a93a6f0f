// Helpers for the converter tests: run a metafile through load and walk
// and read back the content written.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/stream.h"
#include "metafile/emf_converter.h"

namespace zizi_test {

struct WalkRun {
  std::unique_ptr<ZADADU::CStream> content = std::make_unique<ZADADU::CStream>(256);
  std::unique_ptr<ZADADU::CEMFConverter> conv;
  ZADADU::EngineResult load = 0;
  ZADADU::EngineResult convert = 0;

  std::string Text() const {
    return std::string(reinterpret_cast<const char*>(content->GetPointerAt(0)),
                       content->GetBufferSize());
  }
};

// Loads the bytes (natural size) and, when loading worked, converts them.
inline WalkRun LoadAndWalk(const std::vector<uint8_t>& bytes, uint32_t flags = ZADADU::kMcDebug,
                           double width = 0, double height = 0) {
  WalkRun run;
  run.conv = std::make_unique<ZADADU::CEMFConverter>(nullptr, nullptr, 0, 0, flags, nullptr,
                                                     nullptr, run.content.get());
  run.load = run.conv->LoadBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr,
                                  width, height);
  if (run.load == 0) run.convert = run.conv->Convert(0, 4.0);
  return run;
}

}  // namespace zizi_test
