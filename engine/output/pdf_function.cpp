/*
 * Evaluates PDF functions of four kinds and writes their dictionary entries: sampled tables,
 * exponential blends, stitched intervals of other functions, and PostScript calculator programs.
 * Inputs arrive as floats or bytes; the kinds that need derived tables or compiled code prepare
 * them on first use, and results end in OutputByte, which holds them to the range and makes a
 * byte. EvaluateValues runs the same path with values_ set, so OutputByte also records the
 * unrounded result. The Init methods and AddFunction clear prepared_, which makes the next use
 * derive everything again. Evaluation can write member scratch and values_, so one object must not
 * serve two evaluations at once.
 */
#include "output/pdf_function.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "foundation/fixed_div.h"
#include "foundation/number_parse.h"
#include "output/color_space.h"

namespace ZADADU {
namespace {

// Size of the stack buffers into which byte inputs are widened to floats; larger counts are
// refused before the buffers are touched.
constexpr int32_t kMaxInputs = 32;
// Sampled functions: 2^inputs corners are visited per output, and every
// sample is decoded up front, so both are bounded.
constexpr int32_t kMaxSampledInputs = 16;
constexpr int64_t kMaxSamples = int64_t{1} << 24;

// Scales 0..1 to 0..255 by truncation, so 0.5 gives 127.5 and then 127. The negated test also
// sends NaN to 0, which the cast could not take.
uint8_t UnitToByte(double v) {
  const double scaled = v * 255.0;
  if (!(scaled > 0.0)) return 0;
  if (scaled >= 255.0) return 255;
  return static_cast<uint8_t>(scaled);
}

// NaN fails both comparisons and comes back unchanged, so callers must cope with it further on.
float Clamp(float v, float lo, float hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

void Zero(uint8_t* out, int32_t count) {
  if (out != nullptr && count > 0) std::memset(out, 0, static_cast<size_t>(count));
}

// Replaces the whole array with the same (lo, hi) pair repeated, the layout used for domains and
// ranges.
void SetPairs(CValueArray<float>& array, int32_t pairs, float lo, float hi) {
  array.Clear();
  for (int32_t i = 0; i < pairs; ++i) array.Push2Throw(lo, hi);
}

}  // namespace

// The key carries its own opening bracket, as in "/Domain[", and the closing one is added here. An
// empty array writes nothing at all, so an optional entry is left out of the dictionary rather
// than written empty.
void WriteFloatArray(CStream& stream, const char* key, const CValueArray<float>& values) {
  if (values.GetCount() == 0) return;
  stream.Printf("%s%f", key, static_cast<double>(values[0]));
  for (int32_t i = 1; i < values.GetCount(); ++i) stream.Printf(" %f", static_cast<double>(values[i]));
  stream.Write("]", 1);
}

// Turns both an error code and an exception from Prepare into false, so the evaluators can zero
// their output instead of throwing. Once prepared, the counts are not compared again; the sampled
// and calculator evaluators therefore take the smaller of outCount and outputs_.
bool CPDFFunction::EnsurePrepared(int32_t inputs, int32_t outputs) {
  if (prepared_) return true;
  try {
    return Prepare(inputs, outputs) == 0;
  } catch (...) {
    return false;
  }
}

// Last step for one output: clamp to its range pair, record the value in values_ when a caller
// wants it, then scale to a byte. With a range of 0..100, a result of 50 is recorded as 50 and
// returned as 127.
uint8_t CPDFFunction::OutputByte(double v, int32_t i) {
  // An output without a complete pair in range is neither clamped nor rescaled.
  const bool ranged = i >= 0 && range.GetCount() >= 2 * (i + 1);
  const double lo = ranged ? range[2 * i] : 0.0, hi = ranged ? range[2 * i + 1] : 0.0;
  if (ranged && v < lo) v = lo;
  if (ranged && v > hi) v = hi;
  if (values_ != nullptr && i >= 0 && i < kMaxOutputs)
    values_[i] = std::isfinite(v) ? static_cast<float>(std::clamp(v, -double{FLT_MAX}, double{FLT_MAX})) : 0.0f;
  // A range lying within 0..1 is taken as it stands and not stretched: with 0..0.5, a value of 0.5
  // gives 127, not 255. The last test keeps an empty or reversed range away from the division
  // below.
  if (!ranged || (lo >= 0 && hi <= 1) || !(hi > lo)) return UnitToByte(v);
  return UnitToByte((v - lo) / (hi - lo));
}

// Gets unrounded results by pointing values_ at the caller's array while the ordinary Evaluate
// runs. The array must hold outCount floats, up to kMaxOutputs; the return is the number of
// outputs produced.
int32_t CPDFFunction::EvaluateValues(const float* in, int32_t inCount, float* values, int32_t outCount) {
  if (outCount > kMaxOutputs) outCount = kMaxOutputs;
  if (outCount <= 0) return 0;
  // Outputs the evaluation never reaches, or all of them when it fails, read 0.
  std::fill(values, values + outCount, 0.0f);
  // The values come out of the output step beside the bytes.
  struct Restore {
    float*& slot;
    float* before;
    // Runs on a throw as well, so values_ never outlives the caller's array; putting back the
    // earlier pointer keeps an outer call on the same object intact.
    ~Restore() { slot = before; }
  } restore{values_, values_};
  values_ = values;
  // Evaluate needs somewhere to put its bytes; they are dropped here.
  uint8_t bytes[kMaxOutputs];
  return Evaluate(in, inCount, bytes, outCount);
}

// Bytes are mapped so that 255 becomes exactly 1.0, then take the float path. A count that does
// not fit the buffer yields zeros and a return of 0.
int32_t CPDFFunction::EvaluateValues(const uint8_t* in, int32_t inCount, float* values, int32_t outCount) {
  if (inCount < 0 || inCount > kMaxInputs) {
    if (outCount > 0) std::fill(values, values + std::min(outCount, kMaxOutputs), 0.0f);
    return 0;
  }
  float units[kMaxInputs];
  for (int32_t i = 0; i < inCount; ++i) units[i] = static_cast<float>(in[i]) / 255.0f;
  return EvaluateValues(units, inCount, values, outCount);
}

// Default byte entry: widens to 0..1 and hands over to the float Evaluate. The calculator has its
// own version, which goes to fixed point without passing through floats.
int32_t CPDFFunction::Evaluate(const uint8_t* in, int32_t inCount, uint8_t* out, int32_t outCount) {
  if (inCount < 0 || inCount > kMaxInputs) {
    Zero(out, outCount);
    return 0;
  }
  float values[kMaxInputs];
  for (int32_t i = 0; i < inCount; ++i) values[i] = static_cast<float>(in[i]) / 255.0f;
  return Evaluate(values, inCount, out, outCount);
}

// ---- Type 0: sampled ----

EngineResult CSampledFunction::Prepare(int32_t inputs, int32_t outputs) {
  // The output count must match the range exactly, since the samples of one grid point are
  // interleaved by output. The new tables are built in locals, so a refusal up to that point
  // leaves the old ones as they were.
  if (inputs != inputCount || outputs < 1 || 2 * outputs != range.GetCount()) return -1;
  if (prepared_) return 0;
  if (inputs < 1 || inputs > kMaxSampledInputs || sizes.GetCount() < inputs ||
      domain.GetCount() < 2 * inputs || bitsPerSample < 1 || bitsPerSample > 32)
    return -1;
  std::unique_ptr<int64_t[]> strides(new int64_t[inputs]);
  int64_t total = outputs;
  for (int32_t i = 0; i < inputs; ++i) {
    if (sizes[i] <= 0) return -1;
    // The first input varies fastest. With 3 outputs and sizes 4 and 3, the strides are 3 and 12
    // and the total is 36 samples.
    strides[i] = total;
    total *= sizes[i];
    // Checked after each factor, not at the end: the product is then at most kMaxSamples before
    // the next multiplication, which keeps it within 64 bits.
    if (total > kMaxSamples) return -1;
  }
  // Four floats per input: domain start, encode start, encode slope and last sample index. For a
  // domain 0..1, 256 samples and no encode they are 0, 0, 255, 255, so an input of 0.5 lands at
  // position 127.5.
  std::unique_ptr<float[]> inputTable(new float[4 * inputs]);
  for (int32_t i = 0; i < inputs; ++i) {
    const float d0 = domain[2 * i], d1 = domain[2 * i + 1];
    const bool haveEncode = encode.GetCount() >= 2 * (i + 1);
    const float e0 = haveEncode ? encode[2 * i] : 0.0f;
    const float e1 = haveEncode ? encode[2 * i + 1] : static_cast<float>(sizes[i] - 1);
    inputTable[4 * i] = d0;
    inputTable[4 * i + 1] = e0;
    // A domain of zero width gets slope 0, which sends every input to the encode start instead of
    // dividing by zero.
    inputTable[4 * i + 2] = d1 != d0 ? (e1 - e0) / (d1 - d0) : 0.0f;
    inputTable[4 * i + 3] = static_cast<float>(sizes[i] - 1);
  }
  std::unique_ptr<float[]> outputTable(new float[4 * outputs]);
  // Decode counts only when it has a pair for each output; otherwise the range takes its place for
  // all of them.
  const bool haveDecode = decode.GetCount() >= 2 * outputs;
  for (int32_t j = 0; j < outputs; ++j) {
    outputTable[4 * j] = haveDecode ? decode[2 * j] : range[2 * j];
    outputTable[4 * j + 1] = haveDecode ? decode[2 * j + 1] : range[2 * j + 1];
    outputTable[4 * j + 2] = range[2 * j];
    outputTable[4 * j + 3] = range[2 * j + 1];
  }
  // Samples are read where they lie when an evaluation needs them (see
  // Sample), so a claim far past the data costs nothing; those the data
  // do not reach read 0. Samples of 8 bits or fewer take their values from
  // a table.
  const uint64_t bits = static_cast<uint64_t>(bitsPerSample);
  // Rounded up, so a last sample that the data reach only in part still counts. Five bytes of
  // 12-bit samples give (40 + 11) / 12 = 4, the fourth having 4 real bits and 8 zero bits.
  const auto reached = static_cast<int64_t>((samples.GetBufferSize() * 8 + bits - 1) / bits);
  // Kept as a double because a float cannot hold 2^32 - 1 exactly.
  const double maxValue = std::ldexp(1.0, bitsPerSample) - 1.0;
  std::unique_ptr<float[]> levels;
  if (bitsPerSample <= 8) {
    levels.reset(new float[size_t{1} << bitsPerSample]);
    for (uint32_t v = 0; v < 1u << bitsPerSample; ++v) levels[v] = static_cast<float>(v / maxValue);
  }
  // Scratch for Interpolate, sized for the worst case in which each input falls between two
  // samples and doubles the corners.
  corners_.reset(new float[size_t{1} << inputs]);
  offsets_.reset(new int64_t[size_t{1} << inputs]);
  results_.reset(new float[static_cast<size_t>(outputs)]);
  // Remembered results belong to the old tables, and the entry size depends on the output count,
  // so the memo must go whenever the tables are rebuilt.
  memo_.reset();
  memoSets_.reset();
  // Only moves and plain assignments follow, none of which throws, so prepared_ is set with a
  // complete set of tables.
  strides_ = std::move(strides);
  inputTable_ = std::move(inputTable);
  outputTable_ = std::move(outputTable);
  levels_ = std::move(levels);
  maxValue_ = maxValue;
  heldSamples_ = reached < total ? reached : total;
  outputs_ = outputs;
  prepared_ = true;
  return 0;
}

// Big-endian, most significant bit first; bytes past the end of the data
// read 0; the value is the sample divided by 2^bits - 1.
float CSampledFunction::Sample(int64_t index) {
  // Also ensures that a sample with no real bits at all is never looked up.
  if (index >= heldSamples_) return 0.0f;
  const uint8_t* data = samples.GetPointerAt(0);
  const uint64_t size = samples.GetBufferSize();
  const auto bits = static_cast<uint64_t>(bitsPerSample);
  uint64_t bit = static_cast<uint64_t>(index) * bits;
  uint64_t sample = 0;
  // Whole-byte samples lying fully within the data are joined a byte at a time; the rest,
  // including one cut short by the end of the data, go bit by bit.
  if ((bits & 7) == 0 && (bit >> 3) + (bits >> 3) <= size) {
    for (uint64_t at = bit >> 3, stop = at + (bits >> 3); at < stop; ++at) sample = sample << 8 | data[at];
  } else {
    // For 4-bit samples, index 1 starts at bit 4, so a first byte of 0xA5 gives 5 and the result
    // is 5/15.
    for (const uint64_t stop = bit + bits; bit < stop; ++bit) {
      const uint32_t byte = (bit >> 3) < size ? data[bit >> 3] : 0;
      sample = sample << 1 | ((byte >> (7 - (bit & 7))) & 1);
    }
  }
  return levels_ ? levels_[sample] : static_cast<float>(static_cast<double>(sample) / maxValue_);
}

// Multilinear interpolation over the sample grid, giving values in 0..1 before decoding. The
// returned pointer lies in the memo or in results_, so it holds good only until the next call or
// preparation.
const float* CSampledFunction::Interpolate(const float* in, int32_t inCount) {
  const int32_t m = inputCount;
  float x[kMaxSampledInputs];
  // Inputs the caller did not supply are 0 and surplus ones are ignored, which also fixes the memo
  // key at m floats.
  for (int32_t i = 0; i < m; ++i) x[i] = i < inCount ? in[i] : 0.0f;
  // Colour conversion asks for the same colours over and over (an image
  // of few colours, a fill repeated): a repeated input takes the values
  // of its last evaluation. One input has only two corners to read.
  float* slot = nullptr;
  if (m > 1) {
    const size_t entry = static_cast<size_t>(m + outputs_);
    if (!memo_) {
      // An entry is the m inputs followed by the outputs. The allocation does not throw: when
      // memory is short, the evaluation goes on without a memo.
      memo_.reset(new (std::nothrow) float[kMemoSlots * entry]);
      memoSets_.reset(new (std::nothrow) uint8_t[kMemoSlots / 2]());
    }
    if (memo_ && memoSets_) {
      uint64_t hash = 0;
      for (int32_t i = 0; i < m; ++i) {
        uint32_t word;
        // The raw bits are hashed to agree with the memcmp below. So 0.0 and -0.0 are separate
        // keys, which costs at most a second evaluation.
        std::memcpy(&word, &x[i], sizeof word);
        hash = (hash ^ word) * 0x9E3779B97F4A7C15u;
        hash ^= hash >> 29;
      }
      // Two slots a set, the one used last kept: two inputs in turn that
      // meet in a set still find their values. A set's bits 0 and 1 tell
      // its slots in use, bit 2 the slot to fill next.
      const size_t set = static_cast<size_t>(hash >> 32) & (kMemoSlots / 2 - 1);
      uint8_t& state = memoSets_[set];
      for (uint8_t way = 0; way < 2; ++way) {
        float* candidate = &memo_[(2 * set + way) * entry];
        if ((state >> way & 1) != 0 && std::memcmp(candidate, x, sizeof(float) * static_cast<size_t>(m)) == 0) {
          // A hit on one slot names the other as the next to fill, so the slot just used survives
          // the next miss.
          state = static_cast<uint8_t>((state & 3) | (way ^ 1) << 2);
          return candidate + m;
        }
      }
      // From an empty set with state 0, the first miss fills slot 0 and leaves state 5; the second
      // fills slot 1 and leaves 3; a third replaces slot 0.
      const uint8_t way = state >> 2 & 1;
      state = static_cast<uint8_t>((state & 3) | 1 << way | (way ^ 1) << 2);
      slot = &memo_[(2 * set + way) * entry];
      // The slot is already marked in use while its results are still missing. That holds because
      // no path below returns before they are filled in.
      std::memcpy(slot, x, sizeof(float) * static_cast<size_t>(m));
    }
  }
  // Counts evaluations really carried out; memo hits return before this.
  ++interpolations_;
  // The inputs that fall between two samples; one that falls on a sample
  // (or at the last) reads that sample alone, whatever its weight would be.
  int32_t between[kMaxSampledInputs];
  float w[kMaxSampledInputs];
  int32_t active = 0;
  int64_t base = 0;
  for (int32_t i = 0; i < m; ++i) {
    const float* t = &inputTable_[4 * i];
    // Maps the input from its domain to a position on the sample grid. With the table 0, 0, 255,
    // 255, an input of 0.5 gives 127.5: sample 127 with weight 0.5 towards sample 128.
    float e = (x[i] - t[0]) * t[2] + t[1];
    // Written as a negation so that NaN becomes 0 too; it would otherwise reach the integer cast.
    if (!(e > 0.0f)) e = 0.0f;
    if (e > t[3]) e = t[3];
    const auto e0 = static_cast<int64_t>(e);
    base += e0 * strides_[i];
    const float weight = e - static_cast<float>(e0);
    // The last sample has no neighbour to blend with, and leaving out inputs of weight 0 halves
    // the corners for each one.
    if (e0 < static_cast<int64_t>(t[3]) && weight != 0.0f) {
      between[active] = i;
      w[active++] = weight;
    }
  }
  // Each corner's first sample: corner bit k takes the next sample along
  // the k-th input that falls between two.
  const int32_t cornerCount = 1 << active;
  offsets_[0] = base;
  // Each pass doubles the list by repeating it one stride further on. With strides 3 and 12 the
  // offsets become base, base + 3, base + 12 and base + 15.
  for (int32_t k = 0; k < active; ++k)
    for (int32_t c = 0; c < 1 << k; ++c) offsets_[c | 1 << k] = offsets_[c] + strides_[between[k]];
  // With a memo slot the results are written straight behind their key, so no copy is needed
  // afterwards.
  float* results = slot != nullptr ? slot + m : results_.get();
  // Byte samples, the common kind, are read in place.
  const uint8_t* bytes = bitsPerSample == 8 ? samples.GetPointerAt(0) : nullptr;
  for (int32_t j = 0; j < outputs_; ++j) {
    if (bytes != nullptr) {
      for (int32_t corner = 0; corner < cornerCount; ++corner) {
        // Outputs are interleaved, so output j lies j samples after the corner's first. The
        // comparison with heldSamples_ keeps the direct read inside the data.
        const int64_t index = offsets_[corner] + j;
        corners_[corner] = index < heldSamples_ ? levels_[bytes[index]] : 0.0f;
      }
    } else {
      for (int32_t corner = 0; corner < cornerCount; ++corner) corners_[corner] = Sample(offsets_[corner] + j);
    }
    // Input by input, the pairs that differ in that input's bit.
    for (int32_t k = 0, count = cornerCount; k < active; ++k, count >>= 1)
      for (int32_t c = 0; c < count / 2; ++c)
        corners_[c] = corners_[2 * c] * (1.0f - w[k]) + corners_[2 * c + 1] * w[k];
    // Each pass halves the corners until one is left. Corners 0, 1, 1, 1 with weights 0.5 and 0.25
    // become 0.5 and 1, then 0.5 * 0.75 + 1 * 0.25 = 0.625.
    results[j] = corners_[0];
  }
  return results;
}

int32_t CSampledFunction::Evaluate(const float* in, int32_t inCount, uint8_t* out, int32_t outCount) {
  if (!EnsurePrepared(inCount, outCount)) {
    Zero(out, outCount);
    return 0;
  }
  const float* sampled = Interpolate(in, inCount);
  // The function may have been prepared for another count than this call asks for, and neither the
  // tables nor out may be overrun.
  const int32_t n = outCount < outputs_ ? outCount : outputs_;
  for (int32_t j = 0; j < n; ++j) {
    const float* t = &outputTable_[4 * j];
    // Decoding is a linear map from 0..1 onto the output's decode pair; OutputByte then applies
    // the range.
    out[j] = OutputByte(t[0] + (t[1] - t[0]) * sampled[j], j);
  }
  return n;
}

// Writes the entries alone: neither the end of the dictionary nor the sample data is written here.
EngineResult CSampledFunction::Write(CStream& stream) {
  // Order 1 is the default in PDF, so the entry is left out.
  if (order == 1)
    stream.Printf("/FunctionType 0/BitsPerSample %d", bitsPerSample);
  else
    stream.Printf("/FunctionType 0/BitsPerSample %d/Order %d", bitsPerSample, order);
  WriteFloatArray(stream, "/Domain[", domain);
  WriteFloatArray(stream, "/Range[", range);
  WriteFloatArray(stream, "/Encode[", encode);
  WriteFloatArray(stream, "/Decode[", decode);
  if (sizes.GetCount() > 0) {
    stream.Printf("/Size[%d", sizes[0]);
    for (int32_t i = 1; i < sizes.GetCount(); ++i) stream.Printf(" %d", sizes[i]);
    stream.Write("]", 1);
  }
  return stream.GetError();
}

// Fills the samples with 256 steps of one tint, from none at index 0 to the full alternate colour
// at 255. Gray and three-component colours are packed from the low byte up, four-component ones
// from the high byte down.
EngineResult CSampledFunction::InitTintTransform(uint32_t altColor, int32_t altComponents, bool isLab) {
  domain.Clear();
  domain.Push2Throw(0.0f, 1.0f);
  range.Clear();
  if (isLab && altComponents == 3) {
    range.Push6Throw(0.0f, 100.0f, -128.0f, 127.0f, -128.0f, 127.0f);
  } else {
    SetPairs(range, altComponents, 0.0f, 1.0f);
  }
  sizes.Clear();
  sizes.PushThrow(256);
  bitsPerSample = 8;
  inputCount = 1;
  // Makes the next evaluation rebuild strides and tables and drop remembered results of the former
  // samples.
  prepared_ = false;

  uint8_t table[256 * 4];
  // Runs from white at k = 0 to the colour at k = 255. For c = 55, k = 127 gives 55 + 200 * 128 /
  // 255 = 155 in whole numbers.
  auto ramp = [](uint32_t c, uint32_t k) { return static_cast<uint8_t>(c + ((255 - c) * (255 - k)) / 255); };
  int32_t bytes = 0;
  if (altComponents == 1) {
    for (uint32_t k = 0; k < 256; ++k) table[bytes++] = ramp(altColor & 0xFF, k);
  } else if (altComponents == 3 && !isLab) {
    for (uint32_t k = 0; k < 256; ++k)
      for (int ch = 0; ch < 3; ++ch) table[bytes++] = ramp(altColor >> (8 * ch) & 0xFF, k);
  } else if (altComponents == 3) {
    // The tint is not ramped in Lab: the colour is converted to RGB, ramped towards white there,
    // and each step converted back.
    CLabColorSpace lab;
    const float white[3] = {0.9642f, 1.0f, 0.82491f};
    std::memcpy(lab.whitePoint, white, sizeof white);
    const float labRange[4] = {-128, 127, -128, 127};
    std::memcpy(lab.range, labRange, sizeof labRange);
    lab.PrepareConversion();
    uint32_t l = altColor & 0xFF;
    // Lightness ends at 100 although its byte could hold up to 255; the other two components are
    // signed bytes.
    if (l > 100) l = 100;
    const float in[3] = {static_cast<float>(l), static_cast<float>(static_cast<int8_t>(altColor >> 8)),
                         static_cast<float>(static_cast<int8_t>(altColor >> 16))};
    uint8_t rgb[4];
    lab.ToRGB(in, rgb);
    for (uint32_t k = 0; k < 256; ++k) {
      double lin[3];
      for (int ch = 0; ch < 3; ++ch) {
        const double c = ramp(rgb[ch], k) / 255.0;
        // Undoes the RGB transfer curve, with a straight line near black in place of the power.
        lin[ch] = c * 1.2 >= 0.055 ? std::pow((c + 0.055) / 1.055, 2.2) : c / 12.92;
      }
      // Each row of coefficients sums to 1, so equal RGB gives equal x, y and z up to rounding,
      // and the differences taken below vanish for grays.
      const double x = 0.5030365916 * lin[0] + 0.3618454493 * lin[1] + 0.1351179590 * lin[2];
      const double y = 0.2500956126 * lin[0] + 0.6977914447 * lin[1] + 0.0521129427 * lin[2];
      const double z = 0.0275524571 * lin[0] + 0.1409358037 * lin[1] + 0.8315117392 * lin[2];
      // The Lab curve: a cube root, replaced near zero by a line that meets it at about 0.2069.
      auto f = [](double t) { return t > 0.008856452 ? std::cbrt(t) : (t / 0.042806186 + 0.41379312) / 3.0; };
      auto byte = [](double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
      // Lightness 0..100 is spread over the whole byte, so 50 is stored as 127; the two colour
      // differences are stored around 127.
      table[bytes++] = byte((116.0 * f(y) - 16.0) * 255.0 / 100.0);
      table[bytes++] = byte(500.0 * (f(x) - f(y)) + 127.0);
      table[bytes++] = byte(200.0 * (f(y) - f(z)) + 127.0);
    }
  } else if (altComponents == 4) {
    for (uint32_t k = 0; k < 256; ++k)
      for (int ch = 0; ch < 4; ++ch) {
        const uint32_t c = altColor >> (24 - 8 * ch) & 0xFF;
        // Ink grows from 0 where the other ramps come down from white: c = 200 at k = 51 gives 200
        // - 200 * 204 / 255 = 40.
        table[bytes++] = static_cast<uint8_t>(c - (c * (255 - k)) / 255);
      }
  }
  // Emptied and rewound first, or bytes of an earlier, longer table could remain behind the new
  // one.
  samples.Truncate(0);
  samples.SetBufferPos(0);
  if (bytes > 0 && samples.Write(table, static_cast<uint32_t>(bytes)) < 0) return samples.GetError();
  return 0;
}

// ---- Type 2: exponential ----

EngineResult CExponentialFunction::Prepare(int32_t inputs, int32_t outputs) {
  // No tables are needed, so this just checks the counts: one input, and as many outputs as C0 has
  // entries. Evaluate does not depend on it, but a stitching function asks it of its
  // sub-functions.
  if (inputs != 1 || outputs != c0.GetCount()) return -1;
  prepared_ = true;
  return 0;
}

int32_t CExponentialFunction::Evaluate(const float* in, int32_t inCount, uint8_t* out, int32_t outCount) {
  if (inCount < 1) {
    Zero(out, outCount);
    return 0;
  }
  float x = in[0];
  // Clamped before the power, so the domain bounds what std::pow sees.
  if (domain.GetCount() >= 2) x = Clamp(x, domain[0], domain[1]);
  const int32_t count = outCount < c0.GetCount() ? outCount : c0.GetCount();
  // Shared by all outputs. If the power has no real result the NaN travels on, and OutputByte
  // turns it into 0.
  const float xn = std::pow(x, n);
  for (int32_t i = 0; i < count; ++i) {
    // Entries missing from C1 count as 1. With C0 = 0, an end of 1, n = 2 and x = 0.5, the result
    // is 0.25 and the byte 63.
    const float end = i < c1.GetCount() ? c1[i] : 1.0f;
    out[i] = OutputByte(c0[i] + xn * (end - c0[i]), i);
  }
  return count;
}

EngineResult CExponentialFunction::Write(CStream& stream) {
  stream.Printf("/FunctionType 2/N %f", static_cast<double>(n));
  WriteFloatArray(stream, "/Domain[", domain);
  WriteFloatArray(stream, "/C0[", c0);
  WriteFloatArray(stream, "/C1[", c1);
  // Closes both the dictionary and its object, so nothing more may be added to it after this call.
  stream.Write(">>\rendobj\r", 10);
  return stream.GetError();
}

EngineResult CExponentialFunction::InitFromColors(float exponent, uint32_t colour0, uint32_t colour1,
                                                  int32_t components) {
  // Tested before anything changes, so a refused component count leaves the previous definition in
  // place.
  if (components != 1 && components != 3 && components != 4) return kBadAlternateSpace;
  n = exponent;
  domain.Clear();
  domain.Push2Throw(0.0f, 1.0f);
  c0.Clear();
  c1.Clear();
  for (int32_t i = 0; i < components; ++i) {
    // Gray: the low byte; RGB: R, G, B from bit 0 up; CMYK: C, M, Y, K from bit 24 down.
    const int shift = components == 4 ? 24 - 8 * i : 8 * i;
    // The length of c0 becomes the function's output count, which Prepare and Evaluate go by.
    c0.PushThrow(static_cast<float>(colour0 >> shift & 0xFF) / 255.0f);
    c1.PushThrow(static_cast<float>(colour1 >> shift & 0xFF) / 255.0f);
  }
  prepared_ = false;
  return 0;
}

// ---- Type 3: stitching ----

EngineResult CStitchingFunction::AddFunction(CPDFFunction* function) {
  if (function == nullptr) return kFunctionError;
  // The boundary and scale tables are sized by the number of functions, so they must be built
  // anew.
  prepared_ = false;
  return functions.Push(function);
}

EngineResult CStitchingFunction::Prepare(int32_t inputs, int32_t outputs) {
  // Every sub-function gives the stitching function's outputs (a tint
  // transform gives its alternate space's components).
  if (inputs != 1 || outputs < 1) return -1;
  // The sub-functions were checked against the earlier output count, so another one is refused
  // rather than prepared again.
  if (prepared_) return outputs == outputs_ ? 0 : -1;
  // Set while the sub-functions prepare; meeting it here means the function contains itself, and
  // failing ends what would be endless recursion.
  if (preparing_) return -1;
  const int32_t k = functions.GetCount();
  // k functions meet at k - 1 inner bounds, with the domain supplying the two outer ends.
  if (k < 1 || domain.GetCount() < 2 || bounds.GetCount() < k - 1) return -1;
  std::unique_ptr<float[]> boundaries(new float[k + 1]);
  std::unique_ptr<float[]> scales(new float[k]);
  // For three functions the table reads domain[0], bounds[0], bounds[1], domain[1], so interval i
  // runs from entry i to entry i + 1.
  boundaries[0] = domain[0];
  for (int32_t i = 1; i < k; ++i) boundaries[i] = bounds[i - 1];
  boundaries[k] = domain[1];
  for (int32_t i = 0; i < k; ++i) {
    // A missing encode value falls back to 0 for the start and 1 for the end of the interval.
    const float e0 = encode.GetCount() > 2 * i ? encode[2 * i] : 0.0f;
    const float e1 = encode.GetCount() > 2 * i + 1 ? encode[2 * i + 1] : 1.0f;
    const float span = boundaries[i + 1] - boundaries[i];
    // An interval of zero width gets scale 0 and so maps to its encode start.
    scales[i] = span != 0.0f ? (e1 - e0) / span : 0.0f;
  }
  preparing_ = true;
  EngineResult result = 0;
  for (int32_t i = 0; i < k && result == 0; ++i) {
    // The flag must be cleared before the exception leaves, or every later preparation would be
    // taken for a cycle and fail.
    try {
      result = functions[i] != nullptr ? functions[i]->Prepare(1, outputs) : -1;
    } catch (...) {
      preparing_ = false;
      throw;
    }
  }
  preparing_ = false;
  if (result != 0) return result;
  // Stored only after all sub-functions have accepted the output count.
  boundaries_ = std::move(boundaries);
  scales_ = std::move(scales);
  outputs_ = outputs;
  prepared_ = true;
  return 0;
}

int32_t CStitchingFunction::Evaluate(const float* in, int32_t inCount, uint8_t* out, int32_t outCount) {
  if (inCount < 1 || !EnsurePrepared(1, outCount)) {
    Zero(out, outCount);
    return 0;
  }
  const int32_t k = functions.GetCount();
  const float x = Clamp(in[0], boundaries_[0], boundaries_[k]);
  // Finds the interval, with a bound belonging to the one on its right and the domain's end to the
  // last. For domain 0..1, bound 0.25 and encode 0..1 throughout, x = 0.25 picks interval 1 and
  // maps to 0, while x = 0.625 maps to 0.375 / 0.75 = 0.5.
  int32_t i = 0;
  while (i < k - 1 && !(x < boundaries_[i + 1])) ++i;
  const float e0 = encode.GetCount() > 2 * i ? encode[2 * i] : 0.0f;
  const float xs = (x - boundaries_[i]) * scales_[i] + e0;
  // When nobody wants unrounded values, the sub-function writes its bytes straight to out.
  if (values_ == nullptr) return functions[i]->Evaluate(&xs, 1, out, outCount);
  // The sub-function's values, held to this function's range when it has one.
  float values[kMaxOutputs];
  // values_ belongs to this object, not to the sub-function, so the values are fetched separately
  // and recorded by this object's own OutputByte.
  const int32_t n = functions[i]->EvaluateValues(&xs, 1, values, outCount);
  for (int32_t j = 0; j < n; ++j) out[j] = OutputByte(values[j], j);
  return n;
}

EngineResult CStitchingFunction::Write(CStream& stream) {
  // Refused before the first byte is written, as the code below reads functions[0] without asking.
  if (functions.GetCount() == 0) return kFunctionError;
  stream.Printf("/FunctionType 3");
  // Bounds are written even when empty, as with a single function; WriteFloatArray would drop the
  // entry.
  if (bounds.GetCount() > 0)
    WriteFloatArray(stream, "/Bounds[", bounds);
  else
    stream.Printf("/Bounds[]");
  WriteFloatArray(stream, "/Domain[", domain);
  WriteFloatArray(stream, "/Encode[", encode);
  // The sub-functions are written as references to their object numbers, so AssignNumbers has to
  // come before this.
  stream.Printf("/Functions[%d 0 R", functions[0]->id.Number());
  for (int32_t i = 1; i < functions.GetCount(); ++i) stream.Printf(" %d 0 R", functions[i]->id.Number());
  stream.Write("]>>\rendobj\r", 11);
  return stream.GetError();
}

// Threads the running number through this function and then its sub-functions in order, returning
// the number to go on with or a negative error, which stops the walk.
int32_t CStitchingFunction::AssignNumbers(int32_t next, bool mark, bool assign) {
  // The sub-functions take the step only with the function that names
  // them: one named again (here, by another function, or through itself)
  // took it already, so functions naming one twice a level cost one step
  // each, not one a path.
  const uint32_t before = id.word;
  next = id.AssignNumber(next, mark, assign);
  if (next < 0 || id.word == before || numbering_) return next;
  // Guards the walk below, so a function that reaches itself through its sub-functions does not
  // descend again.
  numbering_ = true;
  for (CPDFFunction* sub : functions)
    if (sub != nullptr && next >= 0) next = sub->AssignNumbers(next, mark, assign);
  numbering_ = false;
  return next;
}

// ---- Type 4: PostScript calculator ----

namespace {

// The values index kOperatorNames, kPops and kPushes, so all four must keep the same order. kPush
// stands last: it marks a literal, has no name a program could use, and doubles as the number of
// names.
enum CalcOp : int32_t {
  kAbs, kAdd, kAnd, kAtan, kBitshift, kCeiling, kCopy, kCos, kCvi, kCvr, kDiv, kDup, kEq, kExch, kExp,
  kFalse, kFloor, kGe, kGt, kIdiv, kIf, kIfelse, kIndex, kLe, kLn, kLog, kLt, kMod, kMul, kNe, kNeg,
  kNot, kOr, kPop, kRoll, kRound, kSin, kSqrt, kSub, kTrue, kTruncate, kXor, kPush
};

constexpr const char* kOperatorNames[] = {
    "abs", "add", "and", "atan", "bitshift", "ceiling", "copy", "cos", "cvi", "cvr", "div",
    "dup", "eq", "exch", "exp", "false", "floor", "ge", "gt", "idiv", "if", "ifelse",
    "index", "le", "ln", "log", "lt", "mod", "mul", "ne", "neg", "not", "or",
    "pop", "roll", "round", "sin", "sqrt", "sub", "true", "truncate", "xor"};

// Operands taken and results left by each operator (copy, index and roll
// check their counts themselves).
constexpr int8_t kPops[] = {1, 2, 2, 2, 2, 1, 1, 1, 1, 1, 2, 1, 2, 2, 2, 0, 1, 2, 2, 2, 1, 1,
                            1, 2, 1, 1, 2, 2, 2, 2, 1, 1, 2, 1, 2, 1, 1, 1, 2, 0, 1, 2, 0};
constexpr int8_t kPushes[] = {1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 2, 1, 2, 1, 1, 1, 1, 1, 1, 0, 0,
                              1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1};

// Calculator values are 16.16 fixed point, 1.0 being 65536. The limits are symmetric, so negating
// a saturated value always fits.
constexpr int64_t kFixedMax = 0x7FFFFFFF;
constexpr double kPi = 3.14159265358979323846;

int32_t Saturate(int64_t v) {
  if (v > kFixedMax) return static_cast<int32_t>(kFixedMax);
  if (v < -kFixedMax) return static_cast<int32_t>(-kFixedMax);
  return static_cast<int32_t>(v);
}

// Truncates toward zero: 0.5 becomes 32768. NaN becomes 0 and infinities go to the limits, so the
// mathematical operators can pass their results here unchecked.
int32_t ToFixed(double v) {
  const double scaled = v * 65536.0;
  if (std::isnan(scaled)) return 0;
  if (scaled >= static_cast<double>(kFixedMax)) return static_cast<int32_t>(kFixedMax);
  if (scaled <= -static_cast<double>(kFixedMax)) return static_cast<int32_t>(-kFixedMax);
  return static_cast<int32_t>(scaled);
}

double ToDouble(int32_t v) { return v / 65536.0; }

// Integer part toward zero, and back.
int32_t IntPart(int32_t v) { return v / 65536; }
// Integers beyond the 16-bit part saturate: 40000 becomes 0x7FFFFFFF.
int32_t FromInt(int64_t i) { return Saturate(i * 65536); }

// Booleans are one raw unit; two of them combine bitwise as they are, so
// "true true and" stays true. Other values work on their integer parts.
int32_t Bitwise(int32_t op, int32_t a, int32_t b) {
  // Zero counts as a boolean as well as a number, which gives the same result either way.
  // Numerically, 6 and 3 combine as 6 & 3 = 2, stored as 131072.
  const bool booleans = (a == 0 || a == 1) && (b == 0 || b == 1);
  const int32_t x = booleans ? a : IntPart(a), y = booleans ? b : IntPart(b);
  const int32_t r = op == kAnd ? (x & y) : op == kOr ? (x | y) : (x ^ y);
  return booleans ? r : FromInt(r);
}

// Clearing the fraction bits rounds toward minus infinity, because negatives are two's complement:
// -1.5 is -98304 and becomes -131072, which is -2.
int32_t Floor(int32_t v) { return static_cast<int32_t>(static_cast<int64_t>(v) & ~int64_t{0xFFFF}); }

// Takes in space, line ends, tabs, NUL and the other control characters.
bool IsSeparator(uint8_t c) { return c < 33; }
bool IsDelimiter(uint8_t c) { return IsSeparator(c) || c == '{' || c == '}' || c == '%'; }

// Past separators and comments.
const uint8_t* SkipBlank(const uint8_t* p, const uint8_t* end) {
  // Stops at end if nothing else follows. The line end closing a comment is left for the next
  // turn, which skips it as a separator.
  while (p < end) {
    if (IsSeparator(*p)) {
      ++p;
    } else if (*p == '%') {
      while (p < end && *p != '\r' && *p != '\n') ++p;
    } else {
      break;
    }
  }
  return p;
}

// p just after a '{': the position of its matching '}', or null.
const uint8_t* MatchingBrace(const uint8_t* p, const uint8_t* end) {
  // Skips blanks at each step, not just at the start, so that braces inside comments are not
  // counted.
  int32_t depth = 1;
  for (p = SkipBlank(p, end); p < end; p = SkipBlank(p, end)) {
    if (*p == '{') {
      ++depth;
    } else if (*p == '}' && --depth == 0) {
      return p;
    }
    ++p;
  }
  return nullptr;
}

}  // namespace

// Compiles at once, so the program text must already be in place; errors in it are returned from
// here.
EngineResult CPostScriptFunction::InitDomainRange(int32_t inputs, int32_t outputs, bool isLab) {
  SetPairs(domain, inputs, 0.0f, 1.0f);
  if (isLab && outputs == 3) {
    range.Clear();
    range.Push6Throw(0.0f, 100.0f, -128.0f, 127.0f, -128.0f, 127.0f);
  } else {
    SetPairs(range, outputs, 0.0f, 1.0f);
  }
  prepared_ = false;
  return Prepare(inputs, outputs);
}

EngineResult CPostScriptFunction::Prepare(int32_t inputs, int32_t outputs) {
  if (prepared_) return 0;
  // The counts must equal the domain and range pairs exactly, and the inputs must fit on the stack
  // they start on.
  if (inputs < 0 || inputs > kStackSize || 2 * inputs != domain.GetCount() ||
      2 * outputs != range.GetCount())
    return kCalculatorError;
  // Compiles, then runs the program once on zero inputs to see that it leaves exactly the declared
  // number of outputs. On each failure the code is cleared, and exceptions become error codes.
  try {
    Compile();
    int32_t zeros[kStackSize] = {};
    int32_t stack[kStackSize];
    // The trial flag makes some operations fail that later evaluations answer with 0. Just the
    // branches that zero inputs lead to are exercised.
    const int32_t depth = Run(zeros, inputs, stack, true);
    if (depth < 0) {
      code.Clear();
      return depth;
    }
    if (depth != outputs) {
      code.Clear();
      return kCalculatorError;
    }
  } catch (const CDrvException& e) {
    code.Clear();
    return e.Code();
  } catch (...) {
    code.Clear();
    return kFunctionError;
  }
  outputs_ = outputs;
  prepared_ = true;
  return 0;
}

void CPostScriptFunction::Compile() {
  code.Clear();
  pendingCount_ = 0;
  const uint8_t* text = program.GetPointerAt(0);
  const uint8_t* end = text + program.GetBufferSize();
  const uint8_t* p = SkipBlank(text, end);
  // The program must be a single braced block; whatever follows its closing brace is not looked
  // at.
  if (p >= end || *p != '{') throw CDrvException(kCalculatorError);
  const uint8_t* close = MatchingBrace(p + 1, end);
  if (close == nullptr) throw CDrvException(kCalculatorError);
  CompileBlock(p + 1, close, 1);
}

// Compiles into a flat array. A nested block is merely noted at its '{' and compiled once the if
// or ifelse after it is met, which puts the operator and a length entry ahead of the block's code.
void CPostScriptFunction::CompileBlock(const uint8_t* start, const uint8_t* end, int32_t depth) {
  if (depth > kMaxNesting) throw CDrvException(kCalculatorOverflow);
  // Blocks noted below this mark belong to enclosing levels, so an if in this block cannot take
  // them.
  const int32_t base = pendingCount_;
  const uint8_t* text = program.GetPointerAt(0);
  // Compiles the pending block whose '{' is at offset, then returns its length.
  auto block = [&](int32_t offset) {
    const uint8_t* open = text + offset;
    const uint8_t* close = MatchingBrace(open + 1, end);
    if (close == nullptr) throw CDrvException(kCalculatorError);
    const int32_t before = code.GetCount();
    CompileBlock(open + 1, close, depth + 1);
    return code.GetCount() - before;
  };
  for (const uint8_t* p = SkipBlank(start, end); p < end; p = SkipBlank(p, end)) {
    if (*p == '{') {
      if (pendingCount_ >= kPendingBlocks) throw CDrvException(kCalculatorOverflow);
      // Noted as an offset; the text between the braces is passed over for now.
      pending_[pendingCount_++] = static_cast<int32_t>(p - text);
      const uint8_t* close = MatchingBrace(p + 1, end);
      if (close == nullptr) throw CDrvException(kCalculatorError);
      p = close + 1;
      continue;
    }
    if (*p == '}') throw CDrvException(kCalculatorError);
    const uint8_t* tokenEnd = p;
    while (tokenEnd < end && !IsDelimiter(*tokenEnd)) ++tokenEnd;
    const size_t length = static_cast<size_t>(tokenEnd - p);
    if (*p == '+' || *p == '-' || *p == '.' || (*p >= '0' && *p <= '9')) {
      double value = 0;
      const uint8_t* cursor = p;
      // The number must use up the whole token, so "12abc" is an error rather than 12 followed by
      // an operator.
      if (!ParseDouble(p, tokenEnd, &value, &cursor) || cursor != tokenEnd)
        throw CDrvException(kCalculatorError);
      code.PushThrow({kPush, ToFixed(value)});
      p = tokenEnd;
      continue;
    }
    int32_t op = -1;
    for (int32_t i = 0; i < kPush; ++i)
      if (std::strlen(kOperatorNames[i]) == length && std::memcmp(kOperatorNames[i], p, length) == 0) op = i;
    if (op < 0) throw CDrvException(kCalculatorError);
    p = tokenEnd;
    if (op == kIf) {
      if (pendingCount_ - base < 1) throw CDrvException(kCalculatorUnderflow);
      const int32_t offset = pending_[--pendingCount_];
      code.PushThrow({kIf, 0});
      const int32_t lengthAt = code.GetCount();
      code.PushThrow({0, 0});
      // The right side of the assignment runs first, so code[lengthAt] is looked up after the
      // block has been appended; a reference taken earlier could dangle once the array grows.
      code[lengthAt].op = block(offset);
    } else if (op == kIfelse) {
      // The last block noted is the one for false. "{1} {2} ifelse" gives five entries: ifelse,
      // length 1, push 1, length 1, push 2.
      if (pendingCount_ - base < 2) throw CDrvException(kCalculatorUnderflow);
      const int32_t second = pending_[--pendingCount_];
      const int32_t first = pending_[--pendingCount_];
      code.PushThrow({kIfelse, 0});
      int32_t lengthAt = code.GetCount();
      code.PushThrow({0, 0});
      code[lengthAt].op = block(first);
      lengthAt = code.GetCount();
      code.PushThrow({0, 0});
      code[lengthAt].op = block(second);
    } else {
      code.PushThrow({op, 0});
    }
  }
  // Hands the pending list back to the enclosing block as it was on entry.
  pendingCount_ = base;
}

// Runs the compiled code on a caller's stack of kStackSize entries. Returns the final depth, with
// the results from the bottom up, or a negative error.
int32_t CPostScriptFunction::Run(const int32_t* inputs, int32_t count, int32_t* stack, bool trial) const {
  if (count < 0 || count > kStackSize) return kCalculatorOverflow;
  int32_t depth = count;
  if (count > 0) std::memcpy(stack, inputs, sizeof(int32_t) * static_cast<size_t>(count));
  const Instruction* program = code.GetData();

  // Runs [pc, end); the nesting of if/ifelse is bounded by the compiler.
  auto exec = [&](auto& self, int32_t pc, int32_t end) -> EngineResult {
    while (pc < end) {
      const int32_t op = program[pc].op;
      if (op < 0 || op > kPush) return kCalculatorError;
      // Both limits are checked here from the tables, so the simple cases below can read a and b
      // and write without checks of their own.
      if (depth < kPops[op]) return kCalculatorUnderflow;
      if (depth - kPops[op] + kPushes[op] > kStackSize) return kCalculatorOverflow;
      int32_t* top = depth > 0 ? stack + depth - 1 : stack;  // the top when the operator pops
      const int32_t a = depth >= 2 ? top[-1] : 0;
      const int32_t b = depth >= 1 ? top[0] : 0;
      switch (op) {
        case kPush: stack[depth++] = program[pc].value; break;
        case kTrue: stack[depth++] = 1; break;
        case kFalse: stack[depth++] = 0; break;
        // Widened first because bitshift can leave the lowest 32-bit value, whose negation does
        // not fit.
        case kAbs: *top = Saturate(b < 0 ? -static_cast<int64_t>(b) : b); break;
        case kNeg: *top = Saturate(-static_cast<int64_t>(b)); break;
        case kAdd: top[-1] = Saturate(static_cast<int64_t>(a) + b); --depth; break;
        case kSub: top[-1] = Saturate(static_cast<int64_t>(a) - b); --depth; break;
        // Multiplies magnitudes and restores the sign, so rounding is the same on both sides of
        // zero. For 1.5 * 2, 98304 * 131072 shifted down by 16 is 196608, or 3.
        case kMul: {
          const bool negative = (a < 0) != (b < 0);
          const uint64_t product = static_cast<uint64_t>(a < 0 ? -static_cast<int64_t>(a) : a) *
                                   static_cast<uint64_t>(b < 0 ? -static_cast<int64_t>(b) : b);
          const uint64_t rounded = (product + 0x8000) >> 16;
          const int64_t magnitude = rounded > static_cast<uint64_t>(kFixedMax) ? kFixedMax : static_cast<int64_t>(rounded);
          top[-1] = static_cast<int32_t>(negative ? -magnitude : magnitude);
          --depth;
          break;
        }
        case kDiv: top[-1] = FixedDiv(a, b); --depth; break;
        case kIdiv:
        case kMod: {
          // A divisor from 0 to just below 1 has integer part 0. For idiv that is an error in the
          // trial; in a real evaluation the result is 0, as it is for mod.
          if (trial && op == kIdiv && b >= 0 && b < 65536) return kCalculatorError;
          const int32_t x = IntPart(a), y = IntPart(b);
          top[-1] = y == 0 ? 0 : FromInt(op == kIdiv ? x / y : x % y);
          --depth;
          break;
        }
        case kAnd: case kOr: case kXor: top[-1] = Bitwise(op, a, b); --depth; break;
        // A boolean flips its raw unit; a number is inverted on its integer part, so 5 becomes -6.
        case kNot: *top = (b == 0 || b == 1) ? (b ^ 1) : FromInt(~IntPart(b)); break;
        case kBitshift: {
          // A positive count shifts left, modulo 32; a negative one shifts right, capped at 31
          // places, since wider shifts are undefined.
          const int32_t x = IntPart(a), s = IntPart(b);
          int64_t r;
          if (s >= 0)
            r = static_cast<int64_t>(static_cast<uint32_t>(x) << (s % 32));
          else
            r = x >> (-static_cast<int64_t>(s) >= 31 ? 31 : -s);
          // The result keeps 16 bits with sign, so 1 shifted left by 15 gives -32768.
          top[-1] = static_cast<int32_t>(static_cast<int16_t>(r & 0xFFFF)) * 65536;
          --depth;
          break;
        }
        case kEq: top[-1] = a == b; --depth; break;
        case kNe: top[-1] = a != b; --depth; break;
        case kGe: top[-1] = a >= b; --depth; break;
        case kGt: top[-1] = a > b; --depth; break;
        case kLe: top[-1] = a <= b; --depth; break;
        case kLt: top[-1] = a < b; --depth; break;
        case kFloor: *top = Floor(b); break;
        // Ceiling as the negated floor of the negated value: 1.2 goes through -1.2 and -2 to 2.
        case kCeiling: *top = Saturate(-static_cast<int64_t>(Floor(Saturate(-static_cast<int64_t>(b))))); break;
        case kTruncate: case kCvi: *top = FromInt(IntPart(b)); break;
        // Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
        case kRound:
          *top = b >= 0 ? Floor(Saturate(static_cast<int64_t>(b) + 0x8000))
                        : Saturate(-static_cast<int64_t>(Floor(Saturate(-static_cast<int64_t>(b) + 0x8000))));
          break;
        // Integers and reals share one representation, so there is nothing to convert.
        case kCvr: break;
        case kSqrt:
          if (b < 0) {
            if (trial) return kCalculatorError;
            *top = 0;
          } else {
            *top = ToFixed(std::sqrt(ToDouble(b)));
          }
          break;
        case kSin: *top = ToFixed(std::sin(ToDouble(b) * kPi / 180.0)); break;
        case kCos: *top = ToFixed(std::cos(ToDouble(b) * kPi / 180.0)); break;
        // The logarithm of 0 is minus infinity and saturates at the lower limit; that of a
        // negative number is NaN and becomes 0.
        case kLn: *top = ToFixed(std::log(ToDouble(b))); break;
        case kLog: *top = ToFixed(std::log10(ToDouble(b))); break;
        case kExp: top[-1] = ToFixed(std::pow(ToDouble(a), ToDouble(b))); --depth; break;
        case kAtan: {
          double angle = (a == 0 && b == 0) ? 0.0 : std::atan2(ToDouble(a), ToDouble(b)) * 180.0 / kPi;
          // Brings the angle into 0..360 degrees: -1 over 0 gives -90 and so 270.
          if (angle < 0) angle += 360.0;
          top[-1] = ToFixed(angle);
          --depth;
          break;
        }
        case kDup: stack[depth] = b; ++depth; break;
        case kExch: top[0] = a; top[-1] = b; break;
        case kPop: --depth; break;
        case kCopy: {
          // The count has been popped before n is compared, so it is not itself among the values
          // copied: 5 6 2 copy leaves 5 6 5 6.
          const int32_t n = IntPart(b);
          --depth;
          if (n < 0 || n > depth) return kCalculatorError;
          if (depth + n > kStackSize) return kCalculatorOverflow;
          std::memmove(stack + depth, stack + depth - n, sizeof(int32_t) * static_cast<size_t>(n));
          depth += n;
          break;
        }
        case kIndex: {
          const int32_t n = IntPart(b);
          --depth;
          if (n < 0 || n >= depth) return kCalculatorError;
          // The result takes the place of the popped index, so the stack cannot overflow; index 0
          // repeats the top.
          stack[depth] = stack[depth - 1 - n];
          ++depth;
          break;
        }
        case kRoll: {
          const int32_t n = IntPart(a), j = IntPart(b);
          depth -= 2;
          if (n < 0 || n > depth) return kCalculatorError;
          if (n > 1) {
            int32_t rolled[kStackSize];
            int32_t* first = stack + depth - n;
            // Brings j into 0..n-1, negative values included. For 1 2 3, j = 1 gives 3 1 2, and j
            // = -1 becomes shift 2 and gives 2 3 1.
            const int32_t shift = ((j % n) + n) % n;
            for (int32_t i = 0; i < n; ++i) rolled[(i + shift) % n] = first[i];
            std::memcpy(first, rolled, sizeof(int32_t) * static_cast<size_t>(n));
          }
          break;
        }
        case kIf: {
          // The entry after the operator holds the block's length in its op field; it is never
          // executed as an instruction.
          const int32_t length = pc + 1 < end ? program[pc + 1].op : 0;
          if (length < 0 || pc + 2 + length > end) return kCalculatorError;
          --depth;
          if (b != 0) {
            const EngineResult r = self(self, pc + 2, pc + 2 + length);
            if (r < 0) return r;
          }
          // Steps over operator, length and block whether or not the block ran; the continue then
          // avoids the increment at the end of the loop.
          pc += 2 + length;
          continue;
        }
        case kIfelse: {
          const int32_t length1 = pc + 1 < end ? program[pc + 1].op : -1;
          // Position of the second length entry, directly behind the first block.
          const int32_t second = pc + 2 + length1;
          if (length1 < 0 || second >= end) return kCalculatorError;
          const int32_t length2 = program[second].op;
          if (length2 < 0 || second + 1 + length2 > end) return kCalculatorError;
          --depth;
          const EngineResult r = b != 0 ? self(self, pc + 2, second) : self(self, second + 1, second + 1 + length2);
          if (r < 0) return r;
          pc = second + 1 + length2;
          continue;
        }
        default: return kCalculatorError;
      }
      ++pc;
    }
    return 0;
  };
  const EngineResult result = exec(exec, 0, code.GetCount());
  return result < 0 ? result : depth;
}

// Common end of both Evaluate versions: runs the program on fixed-point inputs and converts the
// results. bytes tells that the inputs were bytes scaled by 256, so the outputs are scaled back in
// the same way.
int32_t CPostScriptFunction::Finish(const int32_t* inputs, int32_t inCount, uint8_t* out, int32_t outCount,
                                    bool bytes) {
  if (!EnsurePrepared(inCount, outCount)) {
    Zero(out, outCount);
    return 0;
  }
  int32_t stack[kStackSize];
  const int32_t depth = Run(inputs, inCount, stack, false);
  if (depth < 0) {
    Zero(out, outCount);
    return 0;
  }
  const int32_t n = outCount < outputs_ ? outCount : outputs_;
  for (int32_t i = 0; i < n; ++i) {
    // Called even where its byte is not used, because it also records the value in values_.
    const uint8_t byte = OutputByte(i < depth ? ToDouble(stack[i]) : 0.0, i);
    if (i >= depth) {
      out[i] = 0;
    } else if (bytes && range.GetCount() >= 2 * (i + 1) && range[2 * i] >= 0 && range[2 * i + 1] <= 1) {
      // The inverse of the byte input scale: 200 enters as 51200 and, if unchanged, leaves as 200.
      // A full 1.0 would give 256 and is capped at 255.
      const int32_t v = stack[i] >> 8;
      out[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    } else {
      out[i] = byte;
    }
  }
  return n;
}

int32_t CPostScriptFunction::Evaluate(const float* in, int32_t inCount, uint8_t* out, int32_t outCount) {
  if (inCount < 0 || inCount > kStackSize) {
    Zero(out, outCount);
    return 0;
  }
  int32_t fixed[kStackSize];
  // Inputs go in as given; they are not clamped to the domain here.
  for (int32_t i = 0; i < inCount; ++i) fixed[i] = ToFixed(in[i]);
  return Finish(fixed, inCount, out, outCount, false);
}

int32_t CPostScriptFunction::Evaluate(const uint8_t* in, int32_t inCount, uint8_t* out, int32_t outCount) {
  if (inCount < 0 || inCount > kStackSize) {
    Zero(out, outCount);
    return 0;
  }
  int32_t fixed[kStackSize];
  // A byte becomes a 256th part, so 255 is 65280, just under 1.0; Finish shifts by the same 8 bits
  // on the way out.
  for (int32_t i = 0; i < inCount; ++i) fixed[i] = in[i] * 256;
  return Finish(fixed, inCount, out, outCount, true);
}

// Writes the type, domain and range entries alone; the dictionary stays open and the program text
// is not written here.
EngineResult CPostScriptFunction::Write(CStream& stream) {
  stream.Printf("/FunctionType 4");
  WriteFloatArray(stream, "/Domain[", domain);
  WriteFloatArray(stream, "/Range[", range);
  return stream.GetError();
}

}  // namespace ZADADU
