// PDF functions: evaluation of every function type, the calculator's
// operators and checks, the tint transforms and the dictionary entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/fixed_div.h"
#include "output/pdf_function.h"
#include "support/stream_text.h"

using namespace ZADADU;

namespace {

using zizi_test::StreamText;

// Checks the four PDF function types by building them in memory, calling Prepare with the input
// and output counts, then evaluating. Prepare comes first because it validates the shape and, for
// the calculator, compiles and tries the program; a sampled or stitching function whose Prepare
// failed gives zeros. Evaluate takes floats or bytes and returns bytes scaled over the range, so a
// float result halfway reads 127, while EvaluateValues keeps the function's own units. The sampled
// tests also compare against a plain reference evaluation, and the stitching tests cover shared
// and self-referring sub-functions.
uint8_t EvalFloat(CPDFFunction& f, float x) {
  uint8_t out[4] = {};
  f.Evaluate(&x, 1, out, 1);
  return out[0];
}

// A calculator with inputs in [0 1] and outputs in [-1000 1000].
struct Calc {
  CPostScriptFunction f;
  Calc(const char* program, int inputs, int outputs) {
    f.program.Write(program, static_cast<uint32_t>(std::strlen(program)));
    // The number of pairs is the number of inputs or outputs the function has, which Prepare
    // compares with the counts it is given.
    for (int i = 0; i < inputs; ++i) f.domain.Push2Throw(0, 1);
    for (int i = 0; i < outputs; ++i) f.range.Push2Throw(-1000, 1000);
  }
  EngineResult Prepare(int inputs, int outputs) { return f.Prepare(inputs, outputs); }
};

}  // namespace

// Values are 16.16 fixed point, 65536 for 1. One third is 65536 * 65536 / 196608 = 21845.33,
// rounded to 21845. Results that do not fit and zero divisors give plus or minus 0x7FFFFFFF, a
// symmetric pair, so either can be negated without overflow.
TEST(FixedDiv, RoundsAndSaturates) {
  struct Case {
    int32_t a, b, expected;
  } cases[] = {
      {65536, 131072, 32768},                 // 1 / 2
      {65536, 196608, 21845},                 // 1 / 3
      {-65536, 196608, -21845},               // sign restored after rounding
      {131072, -65536, -131072},              // 2 / -1
      {1, 0, 0x7FFFFFFF},                     // zero divisor by sign of a
      {0, 0, 0x7FFFFFFF},
      {-1, 0, -0x7FFFFFFF},
      {0x7FFFFFFF, 1, 0x7FFFFFFF},            // beyond 32 bits: clamped
      {-0x7FFFFFFF, 1, -0x7FFFFFFF},
  };
  for (const Case& c : cases) EXPECT_EQ(FixedDiv(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

// With no inputs, the operands are the program's own literals. Run works on 16.16 values and
// returns the number of entries left, so 1 also shows that the operators consumed their operands.
TEST(PostScriptFunction, OperatorsGiveTheirResults) {
  struct Case {
    const char* program;
    // Rolling 1 2 3 by 1 gives 3 1 2, and two pops leave the 3. Halves round away from zero (-2.5
    // to -3), idiv truncates (-7 by 2 gives -3) and atan answers in 0 to 360 degrees, hence 270
    // for -1 over 0. In the nested case the inner block leads to 3 + 4 = 7 and the outer add makes
    // 9.
    double expected;  // the value at the stack bottom
  } cases[] = {
      {"{ -1.5 floor }", -2},     {"{ -1.5 ceiling }", -1}, {"{ -1.5 truncate }", -1}, {"{ 1.5 ceiling }", 2},
      {"{ -2 neg }", 2},          {"{ 4 sqrt }", 2},        {"{ 2.5 round }", 3},      {"{ -2.5 round }", -3},
      {"{ -3 abs }", 3},          {"{ 2 3 add }", 5},       {"{ 10 3 sub }", 7},       {"{ 2.5 4 mul }", 10},
      {"{ -2 3 mul }", -6},       {"{ 1 4 div }", 0.25},    {"{ 7 2 idiv }", 3},       {"{ -7 2 idiv }", -3},
      {"{ 7 2 mod }", 1},         {"{ 2 3 exp }", 8},       {"{ 90 sin }", 1},         {"{ 0 cos }", 1},
      {"{ 1 0 atan }", 90},       {"{ -1 0 atan }", 270},   {"{ 0 1 atan }", 0},       {"{ 3.7 cvi }", 3},
      {"{ 3.5 cvr }", 3.5},       {"{ 3 5 and }", 1},       {"{ 3 5 or }", 7},         {"{ 3 5 xor }", 6},
      {"{ 1 4 bitshift }", 16},   {"{ 16 -2 bitshift }", 4}, {"{ 1 2 3 3 1 roll pop pop }", 3},
      {"{ 1 2 3 3 -1 roll pop pop }", 2},                   {"{ 5 6 1 index pop pop }", 5},
      {"{ 3 2 gt { 10 } { 20 } ifelse }", 10},              {"{ 1 2 gt { 10 } { 20 } ifelse }", 20},
      {"{ 1 { 5 } if }", 5},      {"{ 1 2 exch pop }", 2},  {"{ 4 dup mul }", 16},
      {"{ 1 1 eq 2 mul }", 2.0 / 65536},  // a true comparison is one raw unit
      {"% comment { ignored\n{ 2 % inline\n 3 add }", 5},
      {"{ 2 1 { 3 1 { 4 } if add } if add }", 9},  // nested blocks
  };
  for (const Case& c : cases) {
    Calc calc(c.program, 0, 1);
    ASSERT_EQ(calc.Prepare(0, 1), 0) << c.program;
    int32_t stack[CPostScriptFunction::kStackSize];
    ASSERT_EQ(calc.f.Run(nullptr, 0, stack, false), 1) << c.program;
    EXPECT_NEAR(stack[0] / 65536.0, c.expected, 1.0 / 32768) << c.program;
  }
}

TEST(PostScriptFunction, BooleansCombineAsBooleans) {
  // The steps are true or false, true and true, then not true. A true is the raw value 1, so
  // inverting its bits would leave -2 instead of 0.
  Calc calc("{ 1 1 eq 1 2 eq or 2 2 eq and not }", 0, 1);
  ASSERT_EQ(calc.Prepare(0, 1), 0);
  int32_t stack[CPostScriptFunction::kStackSize];
  ASSERT_EQ(calc.f.Run(nullptr, 0, stack, false), 1);
  EXPECT_EQ(stack[0], 0);  // not (true and true)
}

TEST(PostScriptFunction, CopyAndIndexDuplicateEntries) {
  // Copy duplicates the top two, giving 1 2 1 2; index counts from 0 at the top, so 3 reaches the
  // bottom 1.
  Calc calc("{ 1 2 2 copy 3 index }", 0, 5);
  ASSERT_EQ(calc.Prepare(0, 5), 0);
  int32_t stack[CPostScriptFunction::kStackSize];
  ASSERT_EQ(calc.f.Run(nullptr, 0, stack, false), 5);
  const int32_t expected[] = {1, 2, 1, 2, 1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(stack[i], expected[i] * 65536) << i;
}

TEST(PostScriptFunction, BadProgramsAreRefused) {
  // Eleven blocks inside the outer braces, each closed by its own if, so the nesting limit is what
  // refuses an otherwise well-formed program.
  std::string deep = "{ 1 ";
  for (int i = 0; i < 11; ++i) deep += "{ 1 ";
  deep += "2";
  for (int i = 0; i < 11; ++i) deep += " } if";
  deep += " }";
  std::string pending = "{ 1 ";
  for (int i = 0; i < 21; ++i) pending += "{ 1 } ";
  pending += "}";
  // The case asks for 101 outputs, so the final depth would match and the stack limit alone
  // refuses it.
  std::string many = "{ ";
  for (int i = 0; i < 101; ++i) many += "1 ";
  many += "}";
  struct Case {
    std::string program;
    // These counts decide the depth check: an input lies on the stack before the program starts,
    // so { 1 2 3 } with one input ends at depth 4.
    int inputs, outputs;
    EngineResult expected;
  } cases[] = {
      {"{ pop }", 1, 1, kCalculatorError},       // depth 0 at the end
      {"{ 1 2 3 }", 1, 1, kCalculatorError},     // depth 4
      {"{ 2 foo }", 0, 1, kCalculatorError},     // unknown operator
      {"{ 1.2.3 }", 0, 1, kCalculatorError},     // bad number
      {"2 mul", 1, 1, kCalculatorError},         // no program braces
      {"{ 2 mul", 1, 1, kCalculatorError},       // unclosed
      {"{ 1 if }", 0, 0, kCalculatorUnderflow},     // if without a block
      {"{ { 1 } ifelse }", 0, 1, kCalculatorUnderflow},
      {"{ add }", 1, 1, kCalculatorUnderflow},
      {"{ 0 0 idiv }", 0, 1, kCalculatorError},  // divisor below 1
      {"{ -1 sqrt }", 0, 1, kCalculatorError},
      {"{ 1 5 index }", 0, 2, kCalculatorError},
      {"{ 1 3 copy }", 0, 1, kCalculatorError},
      {deep, 0, 1, kCalculatorOverflow},            // nesting above 10
      {pending, 0, 1, kCalculatorOverflow},         // 21 pending blocks
      {many, 0, 101, kCalculatorOverflow},
  };
  for (const Case& c : cases) {
    Calc calc(c.program.c_str(), c.inputs, c.outputs);
    EXPECT_EQ(calc.Prepare(c.inputs, c.outputs), c.expected) << c.program;
    // A refused Prepare must leave no code behind, or a later evaluation could run a rejected
    // program.
    EXPECT_EQ(calc.f.code.GetCount(), 0) << c.program;  // stays uncompiled
  }
  Calc shape("{ 2 mul }", 1, 1);
  EXPECT_EQ(shape.Prepare(2, 1), kCalculatorError);  // domain of one input
}

TEST(PostScriptFunction, EvaluatesFloatsAndBytes) {
  Calc calc("{ 2 mul }", 1, 1);
  // The old pair has to go first, since a second pair would mean a second output. Result bytes are
  // scaled over the new range of 0 to 1.
  calc.f.range.Clear();
  calc.f.range.Push2Throw(0, 1);
  ASSERT_EQ(calc.Prepare(1, 1), 0);
  EXPECT_EQ(EvalFloat(calc.f, 0.25f), 127);
  EXPECT_EQ(EvalFloat(calc.f, 0.75f), 255);  // clamped
  // A byte enters as 64 * 256 in raw units, which is 0.25, yet gives 128 where the float 0.25 gave
  // 127: the byte path shifts by 8 instead of multiplying by 255.
  const uint8_t in = 64;
  uint8_t out = 0;
  calc.f.Evaluate(&in, 1, &out, 1);
  EXPECT_EQ(out, 128);  // 64 * 256 * 2 >> 8
}

// The stack is checked on every evaluation, not only on the trial run
// with zero inputs: a branch that the trial never took underflows here.
TEST(PostScriptFunction, EveryEvaluationChecksTheStack) {
  // With input 0 the branch is skipped and one value remains, so Prepare accepts the program. With
  // 1 the block starts with a single entry and the second pop finds none.
  Calc calc("{ dup 0.5 gt { pop pop pop } if }", 1, 1);
  calc.f.range.Clear();
  calc.f.range.Push2Throw(0, 1);
  ASSERT_EQ(calc.Prepare(1, 1), 0);
  EXPECT_EQ(EvalFloat(calc.f, 0.25f), 63);
  uint8_t out = 77;
  const float x = 1.0f;
  EXPECT_EQ(calc.f.Evaluate(&x, 1, &out, 1), 0);
  EXPECT_EQ(out, 0);
  std::string program = "{ 0.5 gt { ";
  for (int i = 0; i < 101; ++i) program += "1 ";
  program += "} if 0 }";
  Calc grow(program.c_str(), 1, 1);
  // The trial skips the long block too: 0 is not above 0.5, and the closing 0 is the one result.
  ASSERT_EQ(grow.Prepare(1, 1), 0);
  EXPECT_EQ(grow.f.Evaluate(&x, 1, &out, 1), 0);  // 101 entries: overflow, refused
}

TEST(PostScriptFunction, InitDomainRangeShapesATintTransform) {
  CPostScriptFunction f;
  f.program.Write("{ 0 }", 5);
  ASSERT_EQ(f.InitDomainRange(1, 3, true), kCalculatorError);  // two results for three outputs
  CPostScriptFunction g;
  g.program.Write("{ pop 0 0 0 }", 13);
  ASSERT_EQ(g.InitDomainRange(2, 3, true), kCalculatorError);
  CPostScriptFunction h;
  h.program.Write("{ pop 50 0 0 }", 14);
  ASSERT_EQ(h.InitDomainRange(1, 3, true), 0);
  CStream s(64);
  // The third argument of true picked the ranges 0 to 100 and -128 to 127. The text stops without
  // closing the dictionary, unlike that of the types that carry no stream.
  h.Write(s);
  EXPECT_EQ(StreamText(s), "/FunctionType 4/Domain[0 1]/Range[0 100 -128 127 -128 127]");
}

TEST(SampledFunction, SeparationTintTransforms) {
  CSampledFunction gray;
  // The table runs from white at tint 0 to the given colour at tint 255; for gray 0 that is 255 -
  // k.
  ASSERT_EQ(gray.InitTintTransform(0, 1, false), 0);
  ASSERT_EQ(gray.samples.GetBufferSize(), 256u);
  for (int k = 0; k < 256; ++k) ASSERT_EQ(gray.samples.GetPointerAt(0)[k], 255 - k) << k;

  CSampledFunction cmyk;
  // Four bytes per sample make 256 * 4 = 1024. The lowest byte of the colour is K, and CMYK white
  // is all zeros, so K alone rises with k.
  ASSERT_EQ(cmyk.InitTintTransform(0x000000FF, 4, false), 0);  // K only
  ASSERT_EQ(cmyk.samples.GetBufferSize(), 1024u);
  const uint8_t* s = cmyk.samples.GetPointerAt(0);
  for (int k = 0; k < 256; ++k) {
    ASSERT_EQ(s[4 * k + 3], k);
    ASSERT_EQ(s[4 * k], 0);
  }

  CSampledFunction rgb;
  ASSERT_EQ(rgb.InitTintTransform(0x0000FF, 3, false), 0);  // red
  const uint8_t* r = rgb.samples.GetPointerAt(0);
  EXPECT_EQ(r[0], 255);  // k = 0: white
  EXPECT_EQ(r[1], 255);
  EXPECT_EQ(r[3 * 255], 255);  // k = 255: the colour
  EXPECT_EQ(r[3 * 255 + 1], 0);

  CSampledFunction none;
  // Two components get no table, but the call still returns 0, so success does not mean that there
  // are samples.
  ASSERT_EQ(none.InitTintTransform(0, 2, false), 0);
  EXPECT_EQ(none.samples.GetBufferSize(), 0u);

  CStream out(64);
  gray.Write(out);
  EXPECT_EQ(StreamText(out), "/FunctionType 0/BitsPerSample 8/Domain[0 1]/Range[0 1]/Size[256]");
}

TEST(SampledFunction, LabTintTransformEndsAtTheColour) {
  CSampledFunction lab;
  // L 50, a 20, b -30 as bytes.
  ASSERT_EQ(lab.InitTintTransform(50u | (20u << 8) | (static_cast<uint32_t>(static_cast<uint8_t>(-30)) << 16), 3, true), 0);
  const uint8_t* s = lab.samples.GetPointerAt(0);
  EXPECT_NEAR(s[0], 255, 1);  // white: L 100
  EXPECT_NEAR(s[1], 127, 1);
  EXPECT_NEAR(s[2], 127, 1);
  EXPECT_NEAR(s[3 * 255] * 100.0 / 255.0, 50, 2);
  EXPECT_NEAR(s[3 * 255 + 1] - 127, 20, 3);
  EXPECT_NEAR(s[3 * 255 + 2] - 127, -30, 3);
  CStream out(64);
  lab.Write(out);
  EXPECT_EQ(StreamText(out), "/FunctionType 0/BitsPerSample 8/Domain[0 1]/Range[0 100 -128 127 -128 127]/Size[256]");
}

TEST(SampledFunction, InterpolatesBetweenSamples) {
  CSampledFunction gray;
  ASSERT_EQ(gray.InitTintTransform(0, 1, false), 0);
  ASSERT_EQ(gray.Prepare(1, 1), 0);
  EXPECT_EQ(EvalFloat(gray, 0.0f), 255);
  EXPECT_EQ(EvalFloat(gray, 1.0f), 0);
  EXPECT_EQ(EvalFloat(gray, 2.0f), 0);  // clamped to the last sample
  EXPECT_NEAR(EvalFloat(gray, 0.5f), 127, 1);
  EXPECT_EQ(gray.Prepare(2, 1), -1);

  // Two inputs, 2 x 2 samples of 4 bits: the centre is the mean.
  CSampledFunction two;
  two.inputCount = 2;
  two.bitsPerSample = 4;
  two.domain.Push2Throw(0, 1);
  two.domain.Push2Throw(0, 1);
  two.range.Push2Throw(0, 1);
  two.sizes.PushThrow(2);
  two.sizes.PushThrow(2);
  const uint8_t nibbles[] = {0x0F, 0xF0};  // 0, 15, 15, 0
  two.samples.Write(nibbles, 2);
  ASSERT_EQ(two.Prepare(2, 1), 0);
  // Corner (1, 0) is the second nibble, 15 of 15, since the first input varies fastest. The centre
  // averages 0, 15, 15 and 0 to 7.5, half the range.
  const float corner[2] = {1, 0}, centre[2] = {0.5f, 0.5f};
  uint8_t out = 0;
  two.Evaluate(corner, 2, &out, 1);
  EXPECT_EQ(out, 255);
  two.Evaluate(centre, 2, &out, 1);
  EXPECT_NEAR(out, 127, 1);
}

TEST(SampledFunction, ShortDataReadsAsZeroAndHugeTablesAreRefused) {
  CSampledFunction f;
  f.inputCount = 1;
  f.domain.Push2Throw(0, 1);
  f.range.Push2Throw(0, 1);
  f.sizes.PushThrow(4);
  const uint8_t one = 255;
  // One byte for four claimed samples: Prepare accepts the shortage, and input 1 lands on sample
  // 3, which reads as 0.
  f.samples.Write(&one, 1);
  ASSERT_EQ(f.Prepare(1, 1), 0);
  EXPECT_EQ(EvalFloat(f, 0.0f), 255);
  EXPECT_EQ(EvalFloat(f, 1.0f), 0);

  CSampledFunction huge;
  huge.inputCount = 3;
  for (int i = 0; i < 3; ++i) {
    huge.domain.Push2Throw(0, 1);
    // A count of 65536 cubed is 2^48, which would wrap to 0 in 32-bit arithmetic and pass for a
    // small table.
    huge.sizes.PushThrow(65536);
  }
  huge.range.Push2Throw(0, 1);
  EXPECT_EQ(huge.Prepare(3, 1), -1);
  EXPECT_EQ(EvalFloat(huge, 0.5f), 0);  // unprepared: zeros, no fault
}

namespace {

// A sampled function of the given sizes (one input each, domain 0 1),
// outputs in 0 1 and samples as given.
void ShapeSampled(CSampledFunction& f, const std::vector<int32_t>& sizes, int outputs, int bits,
                  const std::vector<uint8_t>& data) {
  f.inputCount = static_cast<int32_t>(sizes.size());
  f.bitsPerSample = bits;
  for (int32_t size : sizes) {
    f.domain.Push2Throw(0, 1);
    f.sizes.PushThrow(size);
  }
  for (int i = 0; i < outputs; ++i) f.range.Push2Throw(0, 1);
  if (!data.empty()) f.samples.Write(data.data(), static_cast<uint32_t>(data.size()));
}

// The sampled evaluation read plainly: every one of the 2^m corners,
// reduced input by input, of 8-bit samples with the default encode and
// decode; output trunc(v * 255).
std::vector<uint8_t> PlainSampled(const std::vector<int32_t>& sizes, int outputs, const std::vector<uint8_t>& data,
                                  const std::vector<float>& x) {
  const size_t m = sizes.size();
  std::vector<int64_t> e0(m), e1(m), stride(m);
  std::vector<float> w(m);
  // The outputs of one sample lie side by side and the first input varies fastest. Sizes 3, 4, 2
  // with two outputs give strides 2, 6 and 24.
  int64_t step = outputs;
  for (size_t i = 0; i < m; ++i) {
    stride[i] = step;
    step *= sizes[i];
    float e = x[i] * static_cast<float>(sizes[i] - 1);
    e = std::clamp(e, 0.0f, static_cast<float>(sizes[i] - 1));
    e0[i] = static_cast<int64_t>(e);
    // At the last sample there is no upper neighbour, so both ends are the same one; the weight is
    // 0 there.
    e1[i] = e0[i] < sizes[i] - 1 ? e0[i] + 1 : e0[i];
    w[i] = e - static_cast<float>(e0[i]);
  }
  std::vector<uint8_t> out;
  for (int j = 0; j < outputs; ++j) {
    // Bit k of a corner's number chooses the lower or upper neighbour along input k.
    std::vector<float> corners(size_t{1} << m);
    for (size_t c = 0; c < corners.size(); ++c) {
      int64_t index = j;
      for (size_t k = 0; k < m; ++k) index += ((c >> k) & 1 ? e1[k] : e0[k]) * stride[k];
      corners[c] = static_cast<size_t>(index) < data.size() ? static_cast<float>(data[static_cast<size_t>(index)] / 255.0) : 0.0f;
    }
    // Corners 2c and 2c + 1 differ in the lowest bit, so a pass removes one input, halves the
    // count and moves the next input into that bit. Working in place is possible because a pass
    // does not read slot c again once it is filled.
    for (size_t k = 0, count = corners.size(); k < m; ++k, count >>= 1)
      for (size_t c = 0; c < count / 2; ++c) corners[c] = corners[2 * c] * (1.0f - w[k]) + corners[2 * c + 1] * w[k];
    out.push_back(static_cast<uint8_t>(static_cast<double>(std::clamp(corners[0], 0.0f, 1.0f)) * 255.0));
  }
  return out;
}

}  // namespace

TEST(SampledFunction, ClaimsPastTheDataReadZero) {
  // 5592405 samples of 32 bits claimed, two bytes held: the first sample
  // is 12 34 00 00, every other one 0.
  CSampledFunction claimed;
  // The claim is 5592405 * 3 * 4 = 67108860 bytes, yet Prepare has to accept it on two bytes of
  // data.
  ShapeSampled(claimed, {5592405}, 3, 32, {0x12, 0x34});
  ASSERT_EQ(claimed.Prepare(1, 3), 0);
  uint8_t out[3] = {9, 9, 9};
  const float zero = 0, half = 0.5f;
  EXPECT_EQ(claimed.Evaluate(&zero, 1, out, 3), 3);
  // 0x1234 over 65536 is 0.0711, and times 255 that is 18.1, so the byte is 18.
  EXPECT_EQ(out[0], static_cast<uint8_t>(0x12340000 / 4294967295.0 * 255));
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 0);
  claimed.Evaluate(&half, 1, out, 3);
  EXPECT_EQ(out[0], 0);

  // Samples of 16 and 12 bits cut short keep the bits the data hold.
  const struct {
    int bits;
    std::vector<uint8_t> data;
    // Missing bits are filled with zeros from the right: AB CD EF 12 in 12-bit steps is ABC, DEF
    // and then 12 padded to 120.
    std::vector<uint32_t> samples;  // of the four claimed
  } cases[] = {
      {16, {0x12, 0x34, 0x56}, {0x1234, 0x5600, 0, 0}},
      {12, {0xAB, 0xCD, 0xEF, 0x12}, {0xABC, 0xDEF, 0x120, 0}},
      {8, {0x80}, {0x80, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    CSampledFunction f;
    ShapeSampled(f, {4}, 1, c.bits, c.data);
    ASSERT_EQ(f.Prepare(1, 1), 0);
    for (int i = 0; i < 4; ++i) {
      const float x = i / 3.0f;
      uint8_t v = 0;
      f.Evaluate(&x, 1, &v, 1);
      EXPECT_EQ(v, static_cast<uint8_t>(c.samples[i] / (std::ldexp(1.0, c.bits) - 1) * 255)) << i;
    }
  }
}

TEST(SampledFunction, EveryCornerCountsAsInThePlainReading) {
  // Three inputs of 3, 4 and 2 samples, two outputs, 8-bit samples (the
  // last few missing): inputs on samples, between them and past the ends.
  const std::vector<int32_t> sizes = {3, 4, 2};
  std::vector<uint8_t> data;
  // Five of the 48 values are left out and must read as 0. The factor 97 is odd, so the 43 present
  // all differ and a wrong index picks another value.
  for (int i = 0; i < 3 * 4 * 2 * 2 - 5; ++i) data.push_back(static_cast<uint8_t>((i * 97 + 31) % 256));
  CSampledFunction f;
  ShapeSampled(f, sizes, 2, 8, data);
  ASSERT_EQ(f.Prepare(3, 2), 0);
  const float values[] = {-0.5f, 0.0f, 0.2f, 1.0f / 3, 0.5f, 0.77f, 1.0f, 1.5f};
  for (float a : values)
    for (float b : values)
      for (float c : values) {
        const std::vector<float> x = {a, b, c};
        uint8_t out[2] = {};
        ASSERT_EQ(f.Evaluate(x.data(), 3, out, 2), 2);
        // Each input twice: the second read comes from the first.
        uint8_t again[2] = {};
        f.Evaluate(x.data(), 3, again, 2);
        const std::vector<uint8_t> plain = PlainSampled(sizes, 2, data, x);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 2), plain) << a << " " << b << " " << c;
        EXPECT_EQ(std::vector<uint8_t>(again, again + 2), plain);
      }
}

TEST(SampledFunction, RepeatedInputsAreInterpolatedOnce) {
  // Sixteen inputs of 2 samples, every sample 0x40: an image of 24 x 24
  // pixels in two colours interpolates two inputs.
  CSampledFunction f;
  // Two samples along sixteen inputs make 2^16 grid points of three bytes. With all of them equal,
  // the result is 64 whatever the weights, which leaves the number of interpolations as the point.
  ShapeSampled(f, std::vector<int32_t>(16, 2), 3, 8, std::vector<uint8_t>(size_t{3} << 16, 0x40));
  ASSERT_EQ(f.Prepare(16, 3), 0);
  uint8_t gray[16], dark[16];
  std::memset(gray, 0x80, sizeof gray);
  std::memset(dark, 0x10, sizeof dark);
  for (int pixel = 0; pixel < 24 * 24; ++pixel) {
    uint8_t out[3] = {};
    // The colours run dark, gray, gray and over again, so remembering just the last input would
    // interpolate 2 * 192 = 384 times; the expected 2 needs both kept.
    ASSERT_EQ(f.Evaluate(pixel % 3 == 0 ? dark : gray, 16, out, 3), 3);
    for (uint8_t v : out) EXPECT_EQ(v, 64);
  }
  EXPECT_EQ(f.Interpolations(), 2);
}

TEST(ExponentialFunction, EvaluatesAndWrites) {
  CExponentialFunction f;
  f.domain.Push2Throw(0, 1);
  f.c0.PushThrow(0);
  f.c1.PushThrow(1);
  f.n = 2;
  ASSERT_EQ(f.Prepare(1, 1), 0);
  // The coefficients have one entry, so two outputs are refused. The function stays usable as
  // prepared before.
  EXPECT_EQ(f.Prepare(1, 2), -1);
  EXPECT_EQ(EvalFloat(f, 0.5f), 63);  // 0.25
  EXPECT_EQ(EvalFloat(f, -1.0f), 0);  // domain clamp
  EXPECT_EQ(EvalFloat(f, 1.0f), 255);
  f.range.Push2Throw(0, 0.5f);
  EXPECT_EQ(EvalFloat(f, 1.0f), 127);
  CStream out(64);
  f.Write(out);
  EXPECT_EQ(StreamText(out), "/FunctionType 2/N 2/Domain[0 1]/C0[0]/C1[1]>>\rendobj\r");

  CExponentialFunction colours;
  ASSERT_EQ(colours.InitFromColors(1, 0x0000FF, 0xFF0000, 3), 0);  // red to blue
  uint8_t rgb[3];
  const float half = 0.5f;
  ASSERT_EQ(colours.Evaluate(&half, 1, rgb, 3), 3);
  EXPECT_EQ(rgb[0], 127);
  EXPECT_EQ(rgb[1], 0);
  EXPECT_EQ(rgb[2], 127);
  CExponentialFunction cmyk;
  ASSERT_EQ(cmyk.InitFromColors(1, 0xFF000000, 0x000000FF, 4), 0);
  EXPECT_EQ(cmyk.c0[0], 1.0f);
  EXPECT_EQ(cmyk.c1[3], 1.0f);
  EXPECT_EQ(cmyk.InitFromColors(1, 0, 0, 2), kBadAlternateSpace);
}

TEST(StitchingFunction, ABoundBelongsToTheNextFunction) {
  CExponentialFunction low, identity;  // constant 1, and x
  low.domain.Push2Throw(0, 1);
  low.c0.PushThrow(1);
  low.c1.PushThrow(1);
  identity.domain.Push2Throw(0, 1);
  identity.c0.PushThrow(0);
  identity.c1.PushThrow(1);
  CStitchingFunction f;
  f.domain.Push2Throw(0, 1);
  // One bound splits the domain in two. Input 0.75 lies halfway between 0.5 and 1, and the encode
  // pair 0 1 turns that into 0.5.
  f.bounds.PushThrow(0.5f);
  f.encode.Push2Throw(0, 1);
  f.encode.Push2Throw(0, 1);
  f.AddFunction(&low);
  f.AddFunction(&identity);
  ASSERT_EQ(f.Prepare(1, 1), 0);
  EXPECT_EQ(f.Prepare(1, 3), -1);
  EXPECT_EQ(EvalFloat(f, 0.49f), 255);
  EXPECT_EQ(EvalFloat(f, 0.5f), 0);     // the second function at its start
  EXPECT_EQ(EvalFloat(f, 0.75f), 127);  // encoded to 0.5
  EXPECT_EQ(EvalFloat(f, 5.0f), 255);   // domain clamp
  low.id.word = 12 | kObjInUse;
  identity.id.word = 13 | kObjInUse;
  CStream out(64);
  f.Write(out);
  EXPECT_EQ(StreamText(out),
            "/FunctionType 3/Bounds[0.5]/Domain[0 1]/Encode[0 1 0 1]/Functions[12 0 R 13 0 R]>>\rendobj\r");

  CStitchingFunction empty;
  CStream none(64);
  EXPECT_EQ(empty.Write(none), kFunctionError);

  CStitchingFunction self;  // reaches itself: refused, never recursed
  self.domain.Push2Throw(0, 1);
  self.AddFunction(&self);
  EXPECT_EQ(self.Prepare(1, 1), -1);
  EXPECT_EQ(EvalFloat(self, 0.5f), 0);
}

TEST(StitchingFunction, FunctionsNamedTwiceAtEveryLevelTakeEachStepOnce) {
  // Thirty levels, each naming the next twice, over one exponential leaf:
  // followed as a tree, 2^30 paths.
  struct CountingLeaf : CExponentialFunction {
    int steps = 0;
    int32_t AssignNumbers(int32_t next, bool mark, bool assign) override {
      ++steps;
      return CExponentialFunction::AssignNumbers(next, mark, assign);
    }
  } leaf;
  leaf.domain.Push2Throw(0, 1);
  leaf.c0.PushThrow(0);
  leaf.c1.PushThrow(1);
  std::vector<std::unique_ptr<CStitchingFunction>> levels;
  CPDFFunction* below = &leaf;
  for (int i = 0; i < 30; ++i) {
    auto f = std::make_unique<CStitchingFunction>();
    f->domain.Push2Throw(0, 1);
    f->bounds.PushThrow(0.5f);
    f->encode.Push2Throw(0, 1);
    f->encode.Push2Throw(0, 1);
    f->AddFunction(below);
    f->AddFunction(below);
    below = f.get();
    levels.push_back(std::move(f));
  }
  // Marked, then numbered, as the front section is.
  int32_t next = below->AssignNumbers(1, true, false);
  EXPECT_EQ(next, 1);
  // Thirty levels and the leaf take 1 to 31, so 32 is the next free number.
  next = below->AssignNumbers(next, true, true);
  EXPECT_EQ(next, 32);
  EXPECT_EQ(leaf.steps, 4);  // twice a pass, by the one function naming it
  EXPECT_TRUE(leaf.id.IsNumbered());
  for (const auto& f : levels) EXPECT_TRUE(f->id.IsNumbered());
  ASSERT_EQ(below->Prepare(1, 1), 0);
  EXPECT_EQ(EvalFloat(*below, 0.25f), EvalFloat(*below, 0.25f));
}

// Values come out in the function's own units, held to its range when it
// has one, for every type; a stitching function holds its sub-function's
// values to its own range too. The bytes stay as they were.
TEST(FunctionValues, KeepTheFunctionsOwnUnits) {
  auto wide = [](CPDFFunction& f) { f.range.Push6Throw(0, 100, -128, 127, -128, 127); };
  // Runs from white, L 100 with a and b 0, at input 0 to the given colour at 1.
  auto lab = [](CExponentialFunction& f, float l, float a, float b) {
    f.domain.Push2Throw(0, 1);
    for (float c : {100.0f, 0.0f, 0.0f}) f.c0.PushThrow(c);
    for (float c : {l, a, b}) f.c1.PushThrow(c);
  };
  CExponentialFunction exponential, narrow, low, high;
  lab(exponential, 50, 60, -60);
  lab(narrow, 50, 60, -60);
  narrow.range.Push6Throw(0, 100, -50, 50, -50, 50);
  lab(low, 75, 30, -30);
  lab(high, 50, 60, -60);
  // Starts high where low ends, so both sides of the bound agree and the stitched function passes
  // through a = 30 at 0.5.
  high.c0[0] = 75;
  high.c0[1] = 30;
  high.c0[2] = -30;
  CStitchingFunction stitching, held;
  for (CStitchingFunction* s : {&stitching, &held}) {
    s->domain.Push2Throw(0, 1);
    s->bounds.PushThrow(0.5f);
    s->encode.Push2Throw(0, 1);
    s->encode.Push2Throw(0, 1);
    ASSERT_EQ(s->AddFunction(&low), 0);
    ASSERT_EQ(s->AddFunction(&high), 0);
  }
  // The sub-functions have no range of their own, so the limit of 50 has to come from the
  // stitching function.
  held.range.Push6Throw(0, 100, -50, 50, -50, 50);
  CSampledFunction sampled;  // two samples: white, then L 49.8, a 60, b -60
  sampled.inputCount = 1;
  sampled.domain.Push2Throw(0, 1);
  sampled.sizes.PushThrow(2);
  wide(sampled);
  // Decoded over the ranges, 0x7F is 127 / 255 * 100 = 49.8, 0xBC is 188 - 128 = 60 and 0x44 is 68
  // - 128 = -60.
  const uint8_t samples[] = {0xFF, 0x80, 0x80, 0x7F, 0xBC, 0x44};
  sampled.samples.Write(samples, sizeof samples);
  CPostScriptFunction calculator;
  // For input x this leaves 100 - 50x, 60x and -60x; dup and exch keep a copy of x on top for the
  // next product.
  const char* program = "{ dup -50 mul 100 add exch dup 60 mul exch -60 mul }";
  calculator.program.Write(program, static_cast<uint32_t>(std::strlen(program)));
  calculator.domain.Push2Throw(0, 1);
  wide(calculator);
  const struct Case {
    const char* name;
    CPDFFunction* f;
    float l, a, b;  // at 1
  } cases[] = {
      {"exponential", &exponential, 50, 60, -60}, {"exponential-narrow", &narrow, 50, 50, -50},
      {"stitching", &stitching, 50, 60, -60},     {"stitching-held", &held, 50, 50, -50},
      {"sampled", &sampled, 49.8f, 60, -60},      {"calculator", &calculator, 50, 60, -60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.f->Prepare(1, 3), 0);
    // Twice each: a repeated input gives the same values.
    for (int round = 0; round < 2; ++round) {
      float values[3] = {-1, -1, -1};
      const float one = 1.0f;
      ASSERT_EQ(c.f->EvaluateValues(&one, 1, values, 3), 3);
      EXPECT_NEAR(values[0], c.l, 0.1);
      EXPECT_NEAR(values[1], c.a, 0.1);
      EXPECT_NEAR(values[2], c.b, 0.1);
      // The byte 255 must count as a full 1; taken as 255 / 256 the calculator would give 59.8 and
      // miss the tolerance.
      const uint8_t full = 255;
      float fromByte[3] = {};
      ASSERT_EQ(c.f->EvaluateValues(&full, 1, fromByte, 3), 3);
      EXPECT_NEAR(fromByte[1], c.a, 0.1);
      float half[3] = {};
      const float middle = 0.5f;
      ASSERT_EQ(c.f->EvaluateValues(&middle, 1, half, 3), 3);
      EXPECT_NEAR(half[1], 30, 0.5);
    }
  }
  // The bytes map a range reaching past 0..1 onto it, as before.
  uint8_t bytes[3] = {};
  const float one = 1.0f;
  ASSERT_EQ(calculator.Evaluate(&one, 1, bytes, 3), 3);
  // 50 in 0 to 100 is 127.5, truncated to 127; 60 lies 188 above -128 in a range 255 wide, hence
  // 188.
  EXPECT_EQ(bytes[0], 127);
  EXPECT_EQ(bytes[1], 188);
  // An evaluation that fails gives zeros.
  float values[3] = {1, 1, 1};
  // An input count of 0 is a failure that both returns 0 and clears the values.
  EXPECT_EQ(exponential.EvaluateValues(&one, 0, values, 3), 0);
  EXPECT_EQ(values[0], 0.0f);
}
