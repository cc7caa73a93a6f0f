// Big integers of the certificate toolkit against Python's integers, and
// the record's limits and codes.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>

#include "security/toolkit.h"
#include "security/toolkit_fixtures.h"

using namespace ZADADU;
using namespace toolkit_test;

namespace {

// Checks the toolkit's big integers by passing every operand and result through hex text. Random
// cases are written to one Python process, whose output lines are then matched in the same order
// with what the toolkit computes. Fixed cases cover signs, zero and DER, and the last test steps
// just over the size limits and reads the error code after each refusal. The code is stored apart
// from the return value, so it has to be read before another toolkit call can replace it.
uint32_t Code() { return ToolkitErrorCode(ToolkitGetError()); }

// Lets Big release its record when a failed ASSERT leaves a test early.
struct Free {
  void operator()(BigInt* a) const { BigIntFree(a); }
};
using Big = std::unique_ptr<BigInt, Free>;

Big Make() { return Big(BigIntCreate()); }

Big FromHex(const std::string& hex) {
  bool negative = !hex.empty() && hex[0] == '-';
  std::string digits = hex.substr(negative ? 1 : 0);
  // Bytes are cut from pairs of digits, so an odd count needs a leading zero: "123" becomes 01 23,
  // not 12 3.
  if (digits.size() % 2) digits = "0" + digits;
  Bytes bytes;
  for (size_t i = 0; i < digits.size(); i += 2) bytes.push_back(uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
  Big r = Make();
  EXPECT_EQ(BigIntFromBytes(bytes.data(), int32_t(bytes.size()), r.get()), 0);
  // The sign is set by hand, since the bytes carry only the magnitude. Zero keeps sign 0 even when
  // written "-0".
  r->sign = negative && r->used ? 1 : 0;
  return r;
}

// From the words themselves: BigIntToBytes stops at 515 bytes.
std::string Hex(const BigInt* a) {
  std::ostringstream o;
  if (a->sign && a->used) o << '-';
  char w[9];
  // The number sits at the end of the word array, most significant word first, so its top word is
  // at capacity - used. Only that word is printed without leading zeros: the words 1 and 0 give
  // "100000000", as Python prints them.
  for (int32_t i = a->capacity - a->used; i < a->capacity; ++i) {
    snprintf(w, sizeof w, i == a->capacity - a->used ? "%x" : "%08x", a->words[i]);
    o << w;
  }
  // Zero has no used words, so the loop prints nothing and the digit has to be supplied.
  return a->used ? o.str() : "0";
}

// `full`: exactly `words` words, the top bit set.
std::string RandomHex(std::mt19937_64& rng, int words, bool maySign, bool full = false) {
  std::uniform_int_distribution<int> count(1, words);
  int n = full ? words : count(rng);
  std::ostringstream o;
  if (maySign && (rng() & 1)) o << '-';
  // The top bit of the first word is set, so the number fills exactly n words, has no leading
  // zeros and is never zero, which keeps divisors and moduli valid.
  o << std::hex << (uint32_t(rng()) | 1u << 31);
  for (int i = 1; i < n; ++i) {
    char w[9];
    snprintf(w, sizeof w, "%08x", uint32_t(rng()));
    o << w;
  }
  return o.str();
}

// The operation, operands and Python's result; Python divides with
// truncation here, like the toolkit.
const char* kPython = R"(
import sys
def t(a, b):
    q = abs(a) // abs(b)
    if (a < 0) != (b < 0): q = -q
    return q, a - q * b
def h(v): return ('-' if v < 0 else '') + format(abs(v), 'x')
for line in sys.stdin:
    op, *args = line.split()
    a, b, m = ([int(x, 16) for x in args] + [0, 0])[:3]
    if op == 'add': r = [a + b]
    elif op == 'sub': r = [a - b]
    elif op == 'mul': r = [a * b]
    elif op == 'div': r = list(t(a, b))
    elif op == 'exp': r = [pow(a, b, m)]
    elif op == 'inv':
        try: r = [pow(a, -1, b)]
        except ValueError: r = [0]
    elif op == 'shl': r = [a << b]
    elif op == 'shr': r = [-(abs(a) >> b) if a < 0 else a >> b]
    print(' '.join(h(v) for v in r))
)";

TEST(ToolkitBigInt, ResultsEqualPythonsUpToTheLimits) {
  // The fixed seed repeats the same operands on each run, so a failing case can be reproduced.
  std::mt19937_64 rng(20261214);
  struct Op {
    const char* name;
    // Largest operand sizes in words. Sums start from 128 words so that a carry still fits in the
    // 129th, and factors of 64 words give at most 128.
    int aWords, bWords, mWords;
    bool signedOperands;
  } ops[] = {{"add", 128, 128, 0, true}, {"sub", 128, 128, 0, true}, {"mul", 64, 64, 0, true},
             {"div", 129, 129, 0, true}, {"div", 129, 8, 0, true},  {"exp", 64, 64, 64, false},
             {"inv", 64, 64, 0, false},  {"shl", 128, 0, 0, false}, {"shr", 129, 0, 0, true}};
  std::ostringstream input;
  std::vector<std::vector<std::string>> cases;
  for (const Op& op : ops)
    for (int i = 0; i < 40; ++i) {
      bool full = i < 2;  // operands of the largest size the operation takes
      std::vector<std::string> c{op.name, RandomHex(rng, op.aWords, op.signedOperands, full)};
      if (std::string(op.name) == "shl" || std::string(op.name) == "shr") {
        char s[4];
        // Shift counts run from 0 to 32 and are written in hex, because the script reads every
        // operand in base 16: 32 goes out as "20".
        snprintf(s, sizeof s, "%x", int(rng() % 33));
        c.push_back(s);
      } else {
        c.push_back(RandomHex(rng, op.bWords, op.signedOperands, full));
      }
      if (op.mWords) c.push_back(RandomHex(rng, op.mWords, false, full));
      // One line per case: the name, then the operands. The script fills missing operands with 0.
      for (const std::string& s : c) input << s << ' ';
      input << '\n';
      cases.push_back(c);
    }
  std::istringstream expected(Python(kPython, input.str()));
  for (const auto& c : cases) {
    std::string line;
    // Read before any check can skip the case, so that each case stays paired with its own line.
    std::getline(expected, line);
    Big a = FromHex(c[1]), r = Make(), r2 = Make();
    std::string got;
    const std::string& op = c[0];
    if (op == "shl" || op == "shr") {
      int32_t bits = int32_t(std::stoi(c[2], nullptr, 16));
      int32_t rc = op == "shl" ? BigIntShiftLeft(a.get(), bits, r.get()) : BigIntShiftRight(a.get(), bits, r.get());
      // A left shift may be refused for size, but then only with the overflow code. There is no
      // result to compare.
      if (op == "shl" && rc < 0) {
        EXPECT_EQ(Code(), kErrOverflow);
        continue;
      }
      ASSERT_EQ(rc, 0);
      got = Hex(r.get());
    } else {
      Big b = FromHex(c[2]);
      int32_t rc = 0;
      if (op == "add") rc = BigIntAdd(a.get(), b.get(), r.get());
      if (op == "sub") rc = BigIntSub(a.get(), b.get(), r.get());
      if (op == "mul") rc = BigIntMul(a.get(), b.get(), r.get());
      // Random operands often share a factor and then have no inverse. The call still returns 0
      // and leaves zero in r, which the script prints for its ValueError.
      if (op == "inv") rc = BigIntModInverse(a.get(), b.get(), r.get());
      ASSERT_EQ(rc, 0) << op;
      if (op == "exp") {
        Big m = FromHex(c[3]);
        ASSERT_EQ(BigIntModExp(a.get(), b.get(), m.get(), r.get()), 0);
      }
      got = Hex(r.get());
      // No branch above ran for "div", so r is still fresh. Quotient and remainder are joined by a
      // space, as on Python's line.
      if (op == "div") {
        ASSERT_EQ(BigIntDivide(a.get(), b.get(), r.get(), r2.get()), 0);
        got = Hex(r.get()) + " " + Hex(r2.get());
      }
    }
    EXPECT_EQ(got, line) << op << " " << c[1] << " " << c[2];
  }
}

TEST(ToolkitBigInt, EdgeCases) {
  Big zero = Make(), x80 = FromHex("80");
  EXPECT_EQ(BigIntByteLength(zero.get()), 0);
  EXPECT_EQ(BigIntBitLength(zero.get()), 0);
  EXPECT_EQ(BigIntByteLength(x80.get()), 1);
  EXPECT_EQ(BigIntBitLength(x80.get()), 8);
  // Bits are numbered from 1: the only set bit of 0x80 is number 8, equal to the bit length.
  EXPECT_TRUE(BigIntTestBit(x80.get(), 8));
  EXPECT_FALSE(BigIntTestBit(x80.get(), 7));
  uint8_t der[16];
  int32_t size = 0;
  // DER integers are signed, so 0x80 takes a leading zero byte to stay positive. Zero still needs
  // one content byte.
  WriteDERInteger(x80.get(), der, &size);
  EXPECT_EQ(Bytes(der, der + size), (Bytes{2, 2, 0, 0x80}));
  WriteDERInteger(zero.get(), der, &size);
  EXPECT_EQ(Bytes(der, der + size), (Bytes{2, 1, 0}));
  Big back = Make();
  ASSERT_EQ(ReadDERInteger(der, der + size, &size, back.get()), 0);
  EXPECT_EQ(back->used, 0);

  struct Div {
    // Quotients round towards zero and the remainder takes the dividend's sign: -7 = -3 * 2 - 1.
    // Rounding down would give -4 and 1.
    const char *a, *b, *q, *r;
  } divs[] = {{"-7", "2", "-3", "-1"}, {"-7", "7", "-1", "0"}, {"7", "-7", "-1", "0"}, {"3", "7", "0", "3"}};
  for (const Div& d : divs) {
    Big q = Make(), r = Make();
    ASSERT_EQ(BigIntDivide(FromHex(d.a).get(), FromHex(d.b).get(), q.get(), r.get()), 0);
    EXPECT_EQ(Hex(q.get()), d.q) << d.a << "/" << d.b;
    EXPECT_EQ(Hex(r.get()), d.r) << d.a << "/" << d.b;
  }
  EXPECT_EQ(BigIntCompare(FromHex("-5").get(), FromHex("3").get()), -1);
  // Between two negative numbers the larger magnitude is the smaller number.
  EXPECT_EQ(BigIntCompare(FromHex("-5").get(), FromHex("-3").get()), -1);
  EXPECT_EQ(BigIntCompare(FromHex("5").get(), FromHex("5").get()), 0);

  Big r = Make();
  // 4 and 8 share the factor 4, so no inverse exists and the result is zero.
  BigIntModInverse(FromHex("4").get(), FromHex("8").get(), r.get());
  EXPECT_EQ(Hex(r.get()), "0");
  // 3 * 5 = 15 = 2 * 7 + 1.
  BigIntModInverse(FromHex("3").get(), FromHex("7").get(), r.get());
  EXPECT_EQ(Hex(r.get()), "5");
  ASSERT_EQ(BigIntModExp(FromHex("1234").get(), zero.get(), FromHex("10001").get(), r.get()), 0);
  EXPECT_EQ(Hex(r.get()), "1");
  // 512 hex digits are 2048 bits, the full 64 words for exponent and modulus. Dropping the leading
  // digit gives a base below the modulus.
  std::string big2048 = "c" + std::string(511, 'f');
  ASSERT_EQ(BigIntModExp(FromHex(big2048.substr(1)).get(), FromHex(big2048).get(),
                         FromHex(big2048).get(), r.get()),
            0);
  Big sum = Make();
  ASSERT_EQ(BigIntAdd(FromHex("-5").get(), FromHex("5").get(), sum.get()), 0);
  // Opposite numbers must cancel to the plain zero, without a sign or used words left over.
  EXPECT_EQ(sum->sign, 0);
  EXPECT_EQ(sum->used, 0);
}

TEST(ToolkitBigInt, LimitsAndCodes) {
  // A record holds 129 words, or 516 bytes, so 517 is the first size refused.
  Bytes bytes(517, 0xAB);
  Big r = Make();
  EXPECT_EQ(BigIntFromBytes(bytes.data(), 517, r.get()), -1);
  EXPECT_EQ(Code(), kErrRange);
  ASSERT_EQ(BigIntFromBytes(bytes.data(), 516, r.get()), 0);
  EXPECT_EQ(r->used, 129);
  // With all 129 words used the number begins at index 0. This full value also serves for the sum
  // below.
  EXPECT_EQ(r->words[0], 0xABABABABu);
  uint8_t out[520];
  EXPECT_EQ(BigIntToBytes(r.get(), out, 516), -1);
  EXPECT_EQ(Code(), kErrRange);
  ASSERT_EQ(BigIntToBytes(r.get(), out, 515), 0);
  EXPECT_EQ(out[0], 0xAB);

  // 2^2048 - 1 is the largest 64-word number and 2^2048 the smallest that needs 65.
  Big w64 = FromHex(std::string(512, 'f')), w65 = FromHex("1" + std::string(512, '0'));
  EXPECT_EQ(w64->used, 64);
  EXPECT_EQ(w65->used, 65);
  Big p = Make();
  EXPECT_EQ(BigIntMul(w64.get(), w64.get(), p.get()), 0);
  EXPECT_EQ(p->used, 128);
  // The product, 2^4096 - 2^2048, would fit in 128 words. It is the 65-word factor that is
  // refused, not the size of the result.
  EXPECT_EQ(BigIntMul(w65.get(), w64.get(), p.get()), -1);
  EXPECT_EQ(Code(), kErrOverflow);
  EXPECT_EQ(ToolkitErrorModule(ToolkitGetError()), kModBigInt);
  // A sum past 129 words.
  EXPECT_EQ(BigIntAdd(r.get(), r.get(), p.get()), -1);
  EXPECT_EQ(Code(), kErrOverflow);
  // A zero divisor is reported as kErrTooLong.
  EXPECT_EQ(BigIntDivide(w64.get(), Make().get(), p.get(), nullptr), -1);
  EXPECT_EQ(Code(), kErrTooLong);
  // 32 is the largest shift the random cases use. One more is a range error, not an overflow.
  EXPECT_EQ(BigIntShiftLeft(w64.get(), 33, p.get()), -1);
  EXPECT_EQ(Code(), kErrRange);
  EXPECT_EQ(BigIntModExp(w64.get(), w64.get(), w65.get(), p.get()), -1);
  EXPECT_EQ(Code(), kErrOverflow);
  // The four length bytes 80 00 00 00 have the top bit set, which would be negative in an int32_t.
  Bytes negative = {0x02, 0x84, 0x80, 0, 0, 0};
  EXPECT_EQ(ReadDERInteger(negative.data(), negative.data() + negative.size(), nullptr, p.get()), -1);
  EXPECT_EQ(Code(), kErrLength);
  // Well-formed, but the tag is OCTET STRING, so the code names the type and not the length.
  Bytes octets = {0x04, 0x01, 0x00};
  EXPECT_EQ(ReadDERInteger(octets.data(), octets.data() + 3, nullptr, p.get()), -1);
  EXPECT_EQ(Code(), kErrInteger);
}

}  // namespace
