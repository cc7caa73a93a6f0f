// Compiles the input as a PostScript calculator program of up to four
// inputs and outputs (the first byte picks the shape) and evaluates it on
// a few inputs; the sanitizers catch any fault, the checks any result out
// of shape.
#include <cstdint>
#include <cstdlib>

#include "output/pdf_function.h"

using namespace ZADADU;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const int32_t inputs = data[0] & 3, outputs = 1 + (data[0] >> 2 & 3);
  CPostScriptFunction f;
  f.program.Write(data + 1, static_cast<uint32_t>(size - 1));
  for (int32_t i = 0; i < inputs; ++i) f.domain.Push2Throw(0, 1);
  for (int32_t i = 0; i < outputs; ++i) f.range.Push2Throw(0, 1);
  if (f.Prepare(inputs, outputs) != 0) return 0;
  const float probes[] = {0.0f, 0.5f, 1.0f, -3.0f};
  for (float probe : probes) {
    float in[4] = {probe, probe, 1 - probe, probe};
    uint8_t out[4] = {};
    if (f.Evaluate(in, inputs, out, outputs) > outputs) std::abort();
    const uint8_t bytes[4] = {0, 128, 255, 7};
    if (f.Evaluate(bytes, inputs, out, outputs) > outputs) std::abort();
  }
  return 0;
}
