// PDF functions (FunctionType 0, 2, 3 and 4): the tint transforms of
// Separation and DeviceN spaces, shading colour functions, transfer and
// dot-gain functions. Each evaluates to bytes for colour conversion and
// writes its dictionary entries. The document's function list owns them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/result.h"
#include "foundation/stream.h"
#include "foundation/value_array.h"
#include "output/object_id.h"

namespace ZADADU {

// "%s: Error reading postscript calculator function!"
constexpr EngineResult kCalculatorError = MakeError(kErrFile, 363);
constexpr EngineResult kCalculatorOverflow = MakeError(kErrFont, 304);
constexpr EngineResult kCalculatorUnderflow = MakeError(kErrFont, 305);
constexpr EngineResult kFunctionError = MakeError(kErrFatal, 105);
// "%s: Invalid base or alternate color space!"
constexpr EngineResult kBadAlternateSpace = MakeError(kErrState, 359);

class CPDFFunction {
 public:
  explicit CPDFFunction(int32_t type) noexcept : functionType(type) {}
  virtual ~CPDFFunction() = default;
  CPDFFunction(const CPDFFunction&) = delete;
  CPDFFunction& operator=(const CPDFFunction&) = delete;

  // Outputs are bytes: a value v, clamped to its range pair, becomes
  // trunc(v * 255) clamped to 0..255. A range pair that reaches outside
  // 0..1 is mapped onto 0..1 first.
  // Write at most outCount bytes; return the number of outputs written.
  // A function that cannot be prepared for (inCount, outCount) writes
  // zeros and returns 0. Never throw.
  virtual int32_t Evaluate(const float* in, int32_t inCount, uint8_t* out, int32_t outCount) = 0;
  // Byte b stands for b / 255.
  virtual int32_t Evaluate(const uint8_t* in, int32_t inCount, uint8_t* out, int32_t outCount);
  // The outputs as values in the function's own units, for an alternate
  // whose components do not run 0..1 (Lab's L, a and b): each clamped to
  // its range pair when the function has a range, as computed without
  // one. At most kMaxOutputs; zeros where the evaluation fails. Never
  // throw.
  int32_t EvaluateValues(const float* in, int32_t inCount, float* values, int32_t outCount);
  // Byte b stands for b / 255.
  int32_t EvaluateValues(const uint8_t* in, int32_t inCount, float* values, int32_t outCount);
  virtual CStream* GetStream() { return nullptr; }
  // 0, -1 for a shape mismatch, or a negative EngineResult.
  virtual EngineResult Prepare(int32_t inputs, int32_t outputs) = 0;
  int32_t GetFunctionType() const noexcept { return functionType; }
  // The dictionary entries after "%d 0 obj\r<<".
  virtual EngineResult Write(CStream& stream) = 0;
  // The numbering step for the function and every object it refers to.
  virtual int32_t AssignNumbers(int32_t next, bool mark, bool assign) { return id.AssignNumber(next, mark, assign); }

  static constexpr int32_t kMaxOutputs = 32;

  ObjectId id;
  CValueArray<float> domain{8};
  CValueArray<float> range{8};  // empty: no range
  int32_t functionType;

 protected:
  // Prepares on first use; false when the shape does not fit.
  bool EnsurePrepared(int32_t inputs, int32_t outputs);
  // The output step of every evaluation: the byte of output i for the
  // value v, clamped to its range pair; while EvaluateValues runs, the
  // clamped value goes to its values too.
  uint8_t OutputByte(double v, int32_t i);
  // Where EvaluateValues wants the values; null otherwise.
  float* values_ = nullptr;
  bool prepared_ = false;
  bool preparing_ = false;  // a function that reaches itself is refused
};

// "/Domain[0 1]"-style array: key, values, "]"; nothing when empty.
void WriteFloatArray(CStream& stream, const char* key, const CValueArray<float>& values);

class CSampledFunction : public CPDFFunction {
 public:
  CSampledFunction() noexcept : CPDFFunction(0) {}

  // A Separation tint transform from white to altColor (packed) over
  // altComponents (1, 3 or 4) components; Lab alternates take Lab samples.
  EngineResult InitTintTransform(uint32_t altColor, int32_t altComponents, bool isLab);

  int32_t Evaluate(const float* in, int32_t inCount, uint8_t* out, int32_t outCount) override;
  using CPDFFunction::Evaluate;
  CStream* GetStream() override { return &samples; }
  EngineResult Prepare(int32_t inputs, int32_t outputs) override;
  EngineResult Write(CStream& stream) override;

  int32_t bitsPerSample = 8;
  CValueArray<float> decode{8};
  CValueArray<float> encode{8};
  int32_t order = 1;
  CStream samples{128};
  int32_t inputCount = 0;
  CValueArray<int32_t> sizes{4};

  // How many inputs were interpolated from the samples (a repeated input
  // takes its earlier values).
  int64_t Interpolations() const noexcept { return interpolations_; }

 private:
  static constexpr size_t kMemoSlots = 1024;
  // The values of every output (before decoding) at the inputs.
  const float* Interpolate(const float* in, int32_t inCount);
  // The value of the sample at index, 0 past the data.
  float Sample(int64_t index);

  // Filled by Prepare.
  int32_t outputs_ = 0;
  std::unique_ptr<int64_t[]> strides_;
  std::unique_ptr<float[]> inputTable_;   // per input: domain min, encode min, factor, size - 1
  std::unique_ptr<float[]> outputTable_;  // per output: decode min, max, range min, max
  std::unique_ptr<float[]> levels_;       // the value of each sample of 8 bits or fewer
  double maxValue_ = 1;                   // 2^bits - 1
  int64_t heldSamples_ = 0;               // samples the data reach (the last perhaps cut short)
  std::unique_ptr<float[]> corners_;
  std::unique_ptr<int64_t[]> offsets_;    // per corner, its first sample
  std::unique_ptr<float[]> results_;
  // Recent inputs and their values, by a hash of the inputs: per slot the
  // inputs, then the outputs' values; two slots a set.
  std::unique_ptr<float[]> memo_;
  std::unique_ptr<uint8_t[]> memoSets_;
  int64_t interpolations_ = 0;
};

class CExponentialFunction : public CPDFFunction {
 public:
  CExponentialFunction() noexcept : CPDFFunction(2) {}

  // A shading colour function from colour0 to colour1 (packed, 1, 3 or 4
  // components). Other counts give kBadAlternateSpace.
  EngineResult InitFromColors(float n, uint32_t colour0, uint32_t colour1, int32_t components);

  int32_t Evaluate(const float* in, int32_t inCount, uint8_t* out, int32_t outCount) override;
  using CPDFFunction::Evaluate;
  EngineResult Prepare(int32_t inputs, int32_t outputs) override;
  EngineResult Write(CStream& stream) override;

  CValueArray<float> c0{4};
  CValueArray<float> c1{4};
  float n = 1.0f;
};

class CStitchingFunction : public CPDFFunction {
 public:
  CStitchingFunction() noexcept : CPDFFunction(3) {}

  int32_t Evaluate(const float* in, int32_t inCount, uint8_t* out, int32_t outCount) override;
  using CPDFFunction::Evaluate;
  EngineResult Prepare(int32_t inputs, int32_t outputs) override;
  EngineResult Write(CStream& stream) override;
  // The sub-functions too: nothing else numbers them.
  int32_t AssignNumbers(int32_t next, bool mark, bool assign) override;
  // Appends a sub-function (owned by the document's list).
  EngineResult AddFunction(CPDFFunction* function);
  int32_t Count() const noexcept { return functions.GetCount(); }

  CValueArray<float> bounds{5};
  CValueArray<float> encode{10};
  CValueArray<CPDFFunction*> functions{5};

 private:
  std::unique_ptr<float[]> boundaries_;
  std::unique_ptr<float[]> scales_;
  int32_t outputs_ = 0;
  bool numbering_ = false;  // a function that reaches itself is numbered once
};

class CPostScriptFunction : public CPDFFunction {
 public:
  struct Instruction {
    int32_t op;
    int32_t value;
  };
  static constexpr int32_t kStackSize = 100;
  static constexpr int32_t kPendingBlocks = 20;
  static constexpr int32_t kMaxNesting = 10;

  CPostScriptFunction() noexcept : CPDFFunction(4) {}

  // Domain [0 1] per input, range [0 1] per output (Lab: 0 100 -128 127
  // -128 127), then Prepare.
  EngineResult InitDomainRange(int32_t inputs, int32_t outputs, bool isLab);

  int32_t Evaluate(const float* in, int32_t inCount, uint8_t* out, int32_t outCount) override;
  int32_t Evaluate(const uint8_t* in, int32_t inCount, uint8_t* out, int32_t outCount) override;
  CStream* GetStream() override { return &program; }
  EngineResult Prepare(int32_t inputs, int32_t outputs) override;
  EngineResult Write(CStream& stream) override;

  // Runs the compiled code on the 16.16 inputs; the stack is checked at
  // every step. Returns the final depth or a negative code; the stack
  // holds the results. Exposed for tests.
  int32_t Run(const int32_t* inputs, int32_t count, int32_t* stack, bool trial) const;

  CStream program{128};
  CValueArray<Instruction> code{100};

 private:
  void Compile();
  void CompileBlock(const uint8_t* start, const uint8_t* end, int32_t depth);
  int32_t Finish(const int32_t* inputs, int32_t inCount, uint8_t* out, int32_t outCount, bool bytes);

  int32_t pending_[kPendingBlocks] = {};
  int32_t pendingCount_ = 0;
  int32_t outputs_ = 0;
};

}  // namespace ZADADU
