// Colour spaces: conversions of every kind, numbering and the objects
// each kind writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/pdf.h"
#include "output/xmp_metadata.h"
#include "output/color_space.h"
#include "output/pdf_function.h"
#include "support/stream_text.h"

using namespace ZADADU;

namespace {

using zizi_test::StreamText;

using Bytes = std::vector<int>;

// Runs one of the four conversions and returns as many bytes as the space reports, so a comparison
// checks the component count along with the values. The buffer has kMaxComponents bytes because
// ToOwn may give more than the four of CMYK. The input type picks the byte or the float form.
template <class Space, class In>
Bytes Conv(Space& space, int which, const In* in) {
  uint8_t out[CColorSpace::kMaxComponents] = {};
  int n = 0;
  switch (which) {
    case 0: n = space.ToRGB(in, out); break;
    case 1: n = space.ToCMYK(in, out); break;
    case 2: n = space.ToGray(in, out); break;
    default: n = space.ToOwn(in, out); break;
  }
  return Bytes(out, out + n);
}
// The values must stay in step with the case numbers in Conv; kOwn is reached through the default
// branch.
enum { kRGB, kCMYK, kGray, kOwn };

}  // namespace

TEST(ColorSpace, DeviceConversions) {
  CDeviceRGBColorSpace rgb;
  CDeviceCMYKColorSpace cmyk;
  CDeviceGrayColorSpace gray;
  const uint8_t black[3] = {0, 0, 0}, white[3] = {255, 255, 255}, red[3] = {255, 0, 0};
  // Black goes wholly into K instead of equal C, M and Y: the common part of the three inks is
  // moved to the fourth.
  EXPECT_EQ(Conv(rgb, kCMYK, black), (Bytes{0, 0, 0, 255}));
  EXPECT_EQ(Conv(rgb, kGray, black), (Bytes{0}));
  EXPECT_EQ(Conv(rgb, kCMYK, white), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(Conv(rgb, kGray, white), (Bytes{255}));
  EXPECT_EQ(Conv(rgb, kCMYK, red), (Bytes{0, 255, 255, 0}));
  EXPECT_EQ(Conv(rgb, kGray, red), (Bytes{54}));  // 255 * 6969 >> 15
  EXPECT_EQ(Conv(rgb, kOwn, red), (Bytes{255, 0, 0}));
  EXPECT_EQ(Conv(rgb, kRGB, red), (Bytes{255, 0, 0}));

  const uint8_t g0 = 0, g255 = 255, g100 = 100;
  // Gray becomes K = 255 - gray with no coloured ink, so 0 gives full K and 255 gives none.
  EXPECT_EQ(Conv(gray, kCMYK, &g0), (Bytes{0, 0, 0, 255}));
  EXPECT_EQ(Conv(gray, kCMYK, &g255), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(Conv(gray, kRGB, &g100), (Bytes{100, 100, 100}));
  EXPECT_EQ(Conv(gray, kOwn, &g100), (Bytes{100}));

  const uint8_t noInk[4] = {0, 0, 0, 0}, kOnly[4] = {0, 0, 0, 255}, c[4] = {10, 20, 30, 40};
  EXPECT_EQ(Conv(cmyk, kGray, noInk), (Bytes{255}));
  // K alone does not give RGB 0, 0, 0, so a round trip from RGB black through CMYK does not return
  // the same bytes.
  EXPECT_EQ(Conv(cmyk, kRGB, kOnly), (Bytes{35, 31, 32}));  // the measured black corner
  EXPECT_EQ(Conv(cmyk, kCMYK, c), (Bytes{10, 20, 30, 40}));

  // Float components: trunc(v * 255 + 0.5), clamped.
  const float f998 = 0.998f, f15 = 1.5f, fneg = -0.2f;
  // 0.998 * 255 + 0.5 is 254.99, which truncates to 254; the next two inputs fall outside 0 to 1
  // and show the clamp at both ends.
  EXPECT_EQ(Conv(gray, kOwn, &f998), (Bytes{254}));
  EXPECT_EQ(Conv(gray, kOwn, &f15), (Bytes{255}));
  EXPECT_EQ(Conv(gray, kOwn, &fneg), (Bytes{0}));
}

// Each byte within one of the other: the conversions keep their scales in
// single precision and truncate, so white may come out as 254.
::testing::AssertionResult Within1(const Bytes& got, const Bytes& want) {
  // Starting from the size comparison keeps the loop from indexing past the end of a shorter
  // vector, and the loop stops at the first byte that is too far off.
  bool near = got.size() == want.size();
  for (size_t i = 0; near && i < got.size(); ++i) near = std::abs(got[i] - want[i]) <= 1;
  if (near) return ::testing::AssertionSuccess();
  auto text = [](const Bytes& b) {
    std::string s;
    for (int v : b) s += std::to_string(v) + " ";
    return s;
  };
  return ::testing::AssertionFailure() << "got " << text(got) << "want " << text(want);
}

// Known colour pairs: the white point maps to white, black to black, a
// neutral to a neutral; values between are the CIE conversion to linear
// sRGB with a gamma of 2 (worked out by hand, not by the engine's code).
TEST(ColorSpace, CalibratedSpacesGiveKnownColours) {
  CCalGrayColorSpace calGray;
  // Just X and Z are set here; Y keeps the value the constructor gives it.
  calGray.whitePoint[0] = 0.9505f;
  calGray.whitePoint[2] = 1.089f;
  calGray.gamma = 2.2f;
  // Worked example for 64: (64 / 255)^2.2 is 0.0478, its square root is 0.2186, and 0.2186 * 255 =
  // 55.7 truncates to 55.
  struct GrayCase {
    uint8_t in;
    int out;  // each RGB channel
  } grays[] = {{0, 0}, {64, 55}, {128, 119}, {255, 255}};
  for (const GrayCase& g : grays) {
    EXPECT_TRUE(Within1(Conv(calGray, kRGB, &g.in), Bytes{g.out, g.out, g.out})) << int(g.in);
    EXPECT_TRUE(Within1(Conv(calGray, kGray, &g.in), Bytes{g.out})) << int(g.in);
    // The neutral result goes to CMYK by the device rule, so the K byte is the complement of the
    // gray one.
    EXPECT_TRUE(Within1(Conv(calGray, kCMYK, &g.in), Bytes{0, 0, 0, 255 - g.out})) << int(g.in);
  }

  CCalRGBColorSpace calRgb;  // converts like DeviceRGB
  const uint8_t orange[3] = {255, 128, 0};
  EXPECT_EQ(Conv(calRgb, kRGB, orange), (Bytes{255, 128, 0}));
  // The complements are 0, 127 and 255. Their minimum is 0, so nothing moves to K.
  EXPECT_EQ(Conv(calRgb, kCMYK, orange), (Bytes{0, 127, 255, 0}));

  CLabColorSpace lab;
  // This white is not the sRGB one, yet L = 100 with a = b = 0 must still give 255 in each
  // channel, so the conversion has to work relative to the space's own white point.
  const float d50[3] = {0.9642f, 1.0f, 0.8249f};
  std::memcpy(lab.whitePoint, d50, sizeof d50);
  // For L = 50 the relative luminance is ((50 + 16) / 116)^3 = 0.1842; its square root times 255
  // is 109.4, hence 109 in the neutral row.
  struct LabCase {
    float l, a, b;
    Bytes rgb;
  } labs[] = {
      {100, 0, 0, {255, 255, 255}},
      {0, 0, 0, {0, 0, 0}},
      {50, 0, 0, {109, 109, 109}},      // Y = 0.1842
      {50, 20, -30, {122, 99, 164}},    // a violet blue
      {150, 0, 0, {255, 255, 255}},     // L above 100 converts as 100
      {60, 300, -300, {221, 0, 255}},   // a and b to the range ends: as (60, 100, -100)
  };
  for (const LabCase& c : labs) {
    const float in[3] = {c.l, c.a, c.b};
    EXPECT_TRUE(Within1(Conv(lab, kRGB, in), c.rgb)) << c.l << " " << c.a << " " << c.b;
    // For a Lab space ToOwn gives RGB bytes, not L, a and b, so both calls share one expected
    // value.
    EXPECT_TRUE(Within1(Conv(lab, kOwn, in), c.rgb)) << c.l << " " << c.a << " " << c.b;
  }
  // Byte form: L = byte / 2.55, a and b = byte - 128; CMYK and gray by the
  // device rules from that RGB.
  const uint8_t white[3] = {255, 128, 128}, violet[3] = {128, 148, 98};
  EXPECT_TRUE(Within1(Conv(lab, kRGB, white), Bytes{255, 255, 255}));
  EXPECT_TRUE(Within1(Conv(lab, kCMYK, white), Bytes{0, 0, 0, 0}));
  EXPECT_TRUE(Within1(Conv(lab, kGray, white), Bytes{255}));
  // The bytes 128, 148, 98 stand for about L 50.2, a 20, b -30, close to the violet row above. The
  // order of the channels is checked rather than exact values, because L is slightly different.
  const Bytes rgb = Conv(lab, kRGB, violet);
  ASSERT_EQ(rgb.size(), 3u);
  EXPECT_LT(rgb[1], rgb[0]);
  EXPECT_LT(rgb[0], rgb[2]);
}

TEST(ColorSpace, IndexedLookupsStayInsideTheTable) {
  CIndexedColorSpace indexed;
  CDeviceRGBColorSpace rgb;
  indexed.base = &rgb;
  // hival is the highest index, not the number of entries: 1 means two entries, or six bytes over
  // an RGB base.
  indexed.hival = 1;
  const uint8_t table[6] = {255, 0, 0, 0, 0, 255};
  indexed.lookup.Write(table, 6);
  const uint8_t i0 = 0, i1 = 1, i9 = 9;
  EXPECT_EQ(Conv(indexed, kRGB, &i0), (Bytes{255, 0, 0}));
  EXPECT_EQ(Conv(indexed, kRGB, &i1), (Bytes{0, 0, 255}));
  EXPECT_EQ(Conv(indexed, kRGB, &i9), (Bytes{0, 0, 255}));  // beyond hival: clamped
  // A float input is the index itself, not a fraction of 255: 1.0 picks entry 1, blue, which is
  // full cyan and magenta in CMYK.
  const float f1 = 1.0f;
  EXPECT_EQ(Conv(indexed, kCMYK, &f1), (Bytes{255, 255, 0, 0}));
  // The family, the component count and the device test are answered for the base, not for the
  // one-byte index.
  EXPECT_EQ(indexed.GetFamily(), kCsDeviceRGB);
  EXPECT_EQ(indexed.GetOutputComponents(), 3);
  EXPECT_TRUE(indexed.IsDeviceBased());

  // With hival 200 the index 150 passes the clamp, and its entry would start at byte 450 of a
  // six-byte table. The length of the table is thus a second limit, apart from hival.
  indexed.hival = 200;  // a table shorter than hival says: zeros, never past it
  const uint8_t i150 = 150;
  EXPECT_EQ(Conv(indexed, kRGB, &i150), (Bytes{0, 0, 0}));
}

TEST(ColorSpace, SeparationAndDeviceNConvertThroughTheirAlternates) {
  CDeviceGrayColorSpace gray;
  CDeviceCMYKColorSpace cmyk;
  CSampledFunction blackTint;
  ASSERT_EQ(blackTint.InitTintTransform(0, 1, false), 0);
  CSeparationColorSpace separation;
  separation.alternate = &gray;
  separation.tintTransform = &blackTint;
  // Preparation must succeed before the first conversion, and it needs the alternate and the tint
  // transform to be set already.
  ASSERT_EQ(separation.PrepareConversion(), 0);
  const uint8_t full = 255, none = 0;
  // Tint counts ink while gray counts light, so full tint gives 0 and no tint gives 255.
  EXPECT_EQ(Conv(separation, kGray, &full), (Bytes{0}));
  EXPECT_EQ(Conv(separation, kGray, &none), (Bytes{255}));
  EXPECT_EQ(Conv(separation, kCMYK, &full), (Bytes{0, 0, 0, 255}));
  const float half = 0.5f;
  EXPECT_NEAR(Conv(separation, kRGB, &half)[0], 127, 1);

  CPostScriptFunction cyanBlack;  // (a, b) -> C = a, K = b
  // For a and b on the stack, exch gives b a, the zeros make it b a 0 0, and rolling four by -1
  // brings b to the top: a 0 0 b.
  const char* program = "{ exch 0 0 4 -1 roll }";
  cyanBlack.program.Write(program, static_cast<uint32_t>(std::strlen(program)));
  // Two inputs, one for each colourant, and four outputs, one for each CMYK component.
  ASSERT_EQ(cyanBlack.InitDomainRange(2, 4, false), 0);
  CDeviceNColorSpace deviceN;
  deviceN.AddColorantName("Cyan", 4);
  deviceN.AddColorantName("Black", 5);
  deviceN.alternate = &cmyk;
  deviceN.tintTransform = &cyanBlack;
  ASSERT_EQ(deviceN.PrepareConversion(), 0);
  const float in[2] = {1.0f, 0.5f};
  // The tint result 0.5 gives 127: 127.5 is truncated here, whereas the float components of the
  // device spaces have 0.5 added first.
  EXPECT_EQ(Conv(deviceN, kCMYK, in), (Bytes{255, 0, 0, 127}));
  const uint8_t inBytes[2] = {255, 0};
  EXPECT_EQ(Conv(deviceN, kCMYK, inBytes), (Bytes{255, 0, 0, 0}));
  const uint8_t cyan[4] = {255, 0, 0, 0};
  // RGB is reached through the alternate, so it must equal what the CMYK space itself makes of the
  // same ink values.
  EXPECT_EQ(Conv(deviceN, kRGB, inBytes), Conv(cmyk, kRGB, cyan));
  EXPECT_EQ(deviceN.GetFamily(), kCsDeviceN);
  EXPECT_EQ(deviceN.GetAlternateFamily(), kCsDeviceCMYK);
  // A leading slash is ignored in the search. The result is the zero-based position in the order
  // the names were added, and -1 means the name is absent.
  EXPECT_EQ(deviceN.FindColorant("/Black"), 1);
  EXPECT_EQ(deviceN.FindColorant("Magenta"), -1);
}

// A spot colour over Lab, directly, through an ICCBased space or as a
// DeviceN, converts the tint transform's L, a and b as the Lab space
// converts them, with or without a range in the transform.
TEST(ColorSpace, LabAlternatesTakeTheTintTransformsValues) {
  CLabColorSpace lab;
  const float white[3] = {0.9505f, 1, 1.089f};
  std::copy(white, white + 3, lab.whitePoint);
  const float range[4] = {-128, 127, -128, 127};
  std::copy(range, range + 4, lab.range);
  // The profile stream stays empty here: the ICCBased space converts by its Lab alternate.
  CICCBasedColorSpace icc;
  icc.alternate = &lab;
  // Both run from Lab 100, 0, 0 at no tint to 50, 60, -60 at full tint. One has no range; the
  // range of the other is wide enough to clip none of these values, so the two must agree.
  CExponentialFunction tint, ranged;
  for (CExponentialFunction* f : {&tint, &ranged}) {
    f->domain.Push2Throw(0, 1);
    for (float c : {100.0f, 0.0f, 0.0f}) f->c0.PushThrow(c);
    for (float c : {50.0f, 60.0f, -60.0f}) f->c1.PushThrow(c);
  }
  ranged.range.Push6Throw(0, 100, -100, 100, -100, 100);
  // The middle colour is linear between the ends: 100 + 0.5 * (50 - 100) = 75, and 0.5 * 60 = 30.
  // Clamping the transform's outputs to 0 to 1, as for a device alternate, would lose these
  // values.
  const float full[3] = {50, 60, -60}, half[3] = {75, 30, -30};
  const Bytes fullRGB = Conv(lab, kRGB, full), halfRGB = Conv(lab, kRGB, half);
  CColorSpace* alternates[2] = {&lab, &icc};
  CPDFFunction* transforms[2] = {&tint, &ranged};
  for (CColorSpace* alternate : alternates)
    for (CPDFFunction* f : transforms) {
      // The spaces are built anew for each pairing of alternate and transform, so nothing prepared
      // for one pairing can carry over into the next.
      CSeparationColorSpace separation;
      CDeviceNColorSpace deviceN;
      deviceN.AddColorantName("A", 1);
      CTintColorSpace* spots[2] = {&separation, &deviceN};
      for (CTintColorSpace* spot : spots) {
        spot->alternate = alternate;
        spot->tintTransform = f;
        ASSERT_EQ(spot->PrepareConversion(), 0);
        const float one = 1.0f, middle = 0.5f;
        const uint8_t byte = 255;
        EXPECT_EQ(Conv(*spot, kRGB, &one), fullRGB);
        // Byte 255 and float 1.0 are the same full tint and must meet in the same colour.
        EXPECT_EQ(Conv(*spot, kRGB, &byte), fullRGB);
        // ToOwn of a spot colour follows its alternate, and for Lab that means RGB bytes.
        EXPECT_EQ(Conv(*spot, kOwn, &middle), halfRGB);
        EXPECT_EQ(Conv(*spot, kGray, &one), Conv(lab, kGray, full));
        EXPECT_EQ(Conv(*spot, kCMYK, &one), Conv(lab, kCMYK, full));
      }
    }
  // A neutral Lab colour converts to a gray.
  const float neutral[3] = {40, 0, 0};
  const Bytes gray = Conv(lab, kRGB, neutral);
  EXPECT_EQ(gray[0], gray[1]);
  EXPECT_EQ(gray[1], gray[2]);
}

// An alternate of more than four components fills more of the scratch
// buffer than the four bytes a device alternate needs; nothing overflows.
TEST(ColorSpace, WideAlternatesNeverOverflowTheScratchBuffer) {
  CICCBasedColorSpace wide;
  // No alternate is set, so the space has eight components and nothing to convert them with.
  wide.n = 8;
  CPostScriptFunction tint;
  // Seven dups turn the single tint into eight equal values, one for each component of the
  // alternate.
  const char* program = "{ dup dup dup dup dup dup dup }";
  tint.program.Write(program, static_cast<uint32_t>(std::strlen(program)));
  ASSERT_EQ(tint.InitDomainRange(1, 8, false), 0);
  CSeparationColorSpace separation;
  separation.alternate = &wide;
  separation.tintTransform = &tint;
  ASSERT_EQ(separation.PrepareConversion(), 0);
  const float one = 1.0f;
  // Four bytes are still reported, so a caller that relies on the count gets a complete CMYK
  // colour.
  EXPECT_EQ(Conv(separation, kCMYK, &one).size(), 4u);  // converted as nothing: zeros
  EXPECT_EQ(Conv(separation, kRGB, &one), (Bytes{0, 0, 0}));
}

TEST(ColorSpace, PatternAndFamilies) {
  CPatternColorSpace pattern;
  const uint8_t in = 1;
  uint8_t out[4] = {9, 9, 9, 9};
  // Without a base there is no colour to convert: the result is 0 components and the output bytes
  // keep their old value.
  EXPECT_EQ(pattern.ToRGB(&in, out), 0);
  EXPECT_EQ(out[0], 9);
  EXPECT_EQ(pattern.GetFamily(), kCsPattern);
  CDeviceCMYKColorSpace cmyk;
  pattern.base = &cmyk;
  // With a base the pattern space reports the base's family, although its reference is still
  // written as /Pattern.
  EXPECT_EQ(pattern.GetFamily(), kCsDeviceCMYK);
  CStream s(16);
  pattern.WriteReference(s);
  EXPECT_EQ(StreamText(s), "/Pattern");

  CICCBasedColorSpace icc;
  CLabColorSpace lab;
  icc.alternate = &lab;
  // Unlike a pattern or indexed space, an ICCBased space keeps its own family; the alternate's is
  // asked for separately.
  EXPECT_EQ(icc.GetFamily(), kCsICCBased);
  EXPECT_EQ(icc.GetAlternateFamily(), kCsLab);
  const uint8_t labWhite[3] = {255, 128, 128};
  EXPECT_EQ(Conv(icc, kRGB, labWhite), Conv(lab, kRGB, labWhite));
  EXPECT_TRUE(icc.IsAdditive());
  // Changing the component count is enough to change the answer: the alternate is still Lab, but
  // four components count as subtractive.
  icc.n = 4;
  EXPECT_FALSE(icc.IsAdditive());
}

// ---- Objects ----

namespace {

// Gives each test a document that writes to memory. Compression is off, so stream contents and
// their /Length values can be compared as plain text.
class Written : public ::testing::Test {
 protected:
  void SetUp() override {
    pdf.outputStream = std::make_unique<CStream>(4096);
    pdf.compressionLevel = 0;
  }
  std::string Out() { return StreamText(*pdf.outputStream); }
  // Numbers the space and what it uses from next on.
  void Number(CColorSpace* space, int32_t next) {
    // Objects a space depends on take the numbers that follow next, so a caller numbering several
    // spaces must leave room: an indexed space started at 1 also uses 2 for its lookup.
    space->MarkInUse();
    space->AssignNumbers(pdf, next, false, true);
  }
  CPDF pdf;
};

}  // namespace

TEST_F(Written, CieSpacesWriteTheirDictionaries) {
  const float white[3] = {0.9505f, 1, 1.089f}, black[3] = {0.1f, 0.1f, 0.1f}, gamma[3] = {1.8f, 2.2f, 2.2f};
  const float matrix[9] = {0.4497f, 0.2446f, 0.0252f, 0.3163f, 0.672f, 0.1412f, 0.1845f, 0.0833f, 0.9227f};
  const float range[4] = {-50, 50, -60, 60};
  // CalGray has a single gamma and takes the first of the three, hence /Gamma 1.8 in its
  // dictionary.
  const int gray = pdf.CreateCIEColorSpace(kCsCalGray, white, nullptr, gamma, nullptr);
  const int rgb = pdf.CreateCIEColorSpace(kCsCalRGB, white, black, gamma, matrix);
  // For Lab the argument that carries gamma in the other kinds carries the a and b range.
  const int lab = pdf.CreateCIEColorSpace(kCsLab, white, nullptr, range, nullptr);
  const int plainLab = pdf.CreateCIEColorSpace(kCsLab, white, nullptr, nullptr, nullptr);
  ASSERT_GE(plainLab, 0);
  int next = 1;
  for (int h : {gray, rgb, lab, plainLab}) Number(pdf.colors.spaces[h], next++);
  // gray is passed a second time on purpose: the call must succeed and add nothing, so object 1
  // appears once in the expected text.
  for (int h : {gray, rgb, lab, plainLab, gray}) ASSERT_EQ(pdf.WriteColorSpace(pdf.colors.spaces[h]), 0);
  // Entries whose argument was null are left out: the first object has no black point and the last
  // has no range.
  EXPECT_EQ(Out(),
            "1 0 obj\r[/CalGray<</WhitePoint[0.9505 1 1.089]/Gamma 1.8>>]\rendobj\r"
            "2 0 obj\r[/CalRGB<</WhitePoint[0.9505 1 1.089]/BlackPoint[0.1 0.1 0.1]/Gamma[1.8 2.2 2.2]"
            "/Matrix[0.4497 0.2446 0.0252 0.3163 0.672 0.1412 0.1845 0.0833 0.9227]>>]\rendobj\r"
            "3 0 obj\r[/Lab<</WhitePoint[0.9505 1 1.089]/Range[-50 50 -60 60]>>]\rendobj\r"
            "4 0 obj\r[/Lab<</WhitePoint[0.9505 1 1.089]>>]\rendobj\r");
}

TEST_F(Written, IndexedSeparationAndDeviceNObjects) {
  const uint8_t table[6] = {255, 0, 0, 0, 0, 255};
  const int indexed = pdf.CreateIndexedColorSpace(kCsDeviceRGB, 0, table, 2);
  const int separation = pdf.CreateSeparationCS("Spot Red", kCsDeviceGray, 0, 0);
  const char* names[2] = {"Cyan", "Black"};
  const int deviceN = pdf.CreateDeviceNColorSpace(names, 2, "{ exch 0 0 4 -1 roll }", kCsDeviceCMYK, 0);
  ASSERT_GE(deviceN, 0);
  Number(pdf.colors.spaces[indexed], 1);        // 1, lookup 2
  Number(pdf.colors.spaces[separation], 3);     // 3, function 4
  Number(pdf.colors.spaces[deviceN], 5);        // 5, function 6
  for (int h : {indexed, separation, deviceN}) ASSERT_EQ(pdf.WriteColorSpace(pdf.colors.spaces[h]), 0);
  const std::string out = Out();
  // The 1 after the base is hival for two entries, and 2 0 R is the lookup stream. Position 0 pins
  // the object to the start of the output.
  EXPECT_EQ(out.find("1 0 obj\r[/Indexed/DeviceRGB 1 2 0 R]\rendobj\r2 0 obj\r<</Length 6>>stream\r\n"), 0u) << out;
  // The space in the name must be escaped as #20, since a raw one would end the PDF name. The
  // sampled transform has 256 samples of one byte for the single gray output.
  EXPECT_NE(out.find("3 0 obj\r[/Separation/Spot#20Red/DeviceGray 4 0 R]\rendobj\r"
                     "4 0 obj\r<</FunctionType 0/BitsPerSample 8/Domain[0 1]/Range[0 1]/Size[256]/Length 256>>"),
            std::string::npos)
      << out;
  // The domain has one pair for each colourant and the range one pair for each CMYK component. The
  // program is stored as given, 22 bytes long.
  EXPECT_NE(out.find("5 0 obj\r[/DeviceN[/Cyan/Black]/DeviceCMYK 6 0 R]\rendobj\r"
                     "6 0 obj\r<</FunctionType 4/Domain[0 1 0 1]/Range[0 1 0 1 0 1 0 1]/Length 22>>stream\r\n"
                     "{ exch 0 0 4 -1 roll }"),
            std::string::npos)
      << out;
}

TEST_F(Written, SharedSpacesAreWrittenOnceAndAlternatesFollow) {
  const float white[3] = {0.9642f, 1, 0.8249f};
  const int lab = pdf.CreateCIEColorSpace(kCsLab, white, nullptr, nullptr, nullptr);
  const int separation = pdf.CreateSeparationCS("Gold", kCsLab, lab, 0x50 | 0x10 << 8 | 0x40 << 16);
  // The base is a separation with one component, so an entry is one byte: no tint, then full tint.
  const uint8_t table[2] = {0, 255};
  const int indexed = pdf.CreateIndexedColorSpace(kCsSeparation, separation, table, 2);
  ASSERT_GE(indexed, 0);
  CColorSpace* labSpace = pdf.colors.spaces[lab];
  EXPECT_TRUE(labSpace->header.InUse());  // as an alternate
  Number(pdf.colors.spaces[indexed], 1);  // indexed 1, lookup 2, separation 3, lab 4, function 5
  EXPECT_EQ(labSpace->header.number, 4);
  // The indexed space goes first and reaches Lab through the separation. The two direct calls that
  // follow must not write a second copy of either.
  ASSERT_EQ(pdf.WriteColorSpace(pdf.colors.spaces[indexed]), 0);
  ASSERT_EQ(pdf.WriteColorSpace(labSpace), 0);
  ASSERT_EQ(pdf.WriteColorSpace(pdf.colors.spaces[separation]), 0);
  const std::string out = Out();
  EXPECT_NE(out.find("[/Indexed 3 0 R 1 2 0 R]"), std::string::npos) << out;
  EXPECT_NE(out.find("3 0 obj\r[/Separation/Gold 4 0 R 5 0 R]"), std::string::npos) << out;
  size_t count = 0;
  // The dictionary opening is part of the search text, so this counts Lab definitions and not
  // references to them.
  for (size_t at = out.find("/Lab<<"); at != std::string::npos; at = out.find("/Lab<<", at + 1)) ++count;
  EXPECT_EQ(count, 1u);
  // The outputs of this transform are L, a and b, so its range spans their natural values rather
  // than 0 to 1.
  EXPECT_NE(out.find("/Range[0 100 -128 127 -128 127]"), std::string::npos);  // Lab tint range
}

TEST_F(Written, PatternAndDeviceNAttributes) {
  CPatternColorSpace pattern;
  // WriteObject is called directly with a number set by hand, so this part depends on neither
  // numbering nor the in-use mark.
  pattern.header.number = 7;
  ASSERT_EQ(pattern.WriteObject(pdf, *pdf.outputStream), 0);
  EXPECT_EQ(Out(), "7 0 obj\r[/Pattern]\rendobj\r");

  // An uncoloured pattern's base is numbered with it and written after it.
  const float white[3] = {0.9505f, 1, 1.089f};
  CPatternColorSpace uncoloured;
  uncoloured.base = pdf.colors.spaces[pdf.CreateCIEColorSpace(kCsCalRGB, white, nullptr, nullptr, nullptr)];
  uncoloured.base->MarkInUse();  // as a base
  Number(&uncoloured, 8);
  EXPECT_EQ(uncoloured.base->header.number, 9);
  // Both the length and the write position go back to 0, so that Out() shows just what is written
  // from here on.
  pdf.outputStream->Truncate(0);
  pdf.outputStream->SetBufferPos(0);
  ASSERT_EQ(pdf.WriteColorSpace(&uncoloured), 0);
  EXPECT_EQ(Out(), "8 0 obj\r[/Pattern 9 0 R]\rendobj\r9 0 obj\r[/CalRGB<</WhitePoint[0.9505 1 1.089]>>]\rendobj\r");

  const char* names[2] = {"Cyan", "Spot"};
  // The program drops the second input and adds three zeros, so the alternate colour is cyan
  // alone: a, 0, 0, 0.
  const int deviceN = pdf.CreateDeviceNColorSpace(names, 2, "{ pop 0 0 0 }", kCsDeviceCMYK, 0);
  const int spot = pdf.CreateSeparationCS("Spot", kCsDeviceCMYK, 0, 0xFF000000);
  const char* process[4] = {"Cyan", "Magenta", "Yellow", "Black"};
  ASSERT_EQ(pdf.AddDeviceNProcessColorants(deviceN, process, 4, kCsDeviceCMYK, 0), 0);
  const char* separated[1] = {"Spot"};
  const int32_t handles[1] = {spot};
  ASSERT_EQ(pdf.AddDeviceNSeparations(deviceN, separated, handles, 1), 0);
  auto* space = static_cast<CDeviceNColorSpace*>(pdf.colors.spaces[deviceN]);
  // The type decides the /Subtype/NChannel entry checked below, so it must be set before the space
  // is written.
  space->type = kCsNChannel;
  pdf.outputStream->Truncate(0);
  pdf.outputStream->SetBufferPos(0);
  Number(space, 1);  // 1, function 2, attributes 3, spot 4, its function 5
  ASSERT_EQ(pdf.WriteColorSpace(space), 0);
  const std::string out = Out();
  // The fourth element, 3 0 R, refers to the attributes; a DeviceN space without them ends its
  // array after the tint transform.
  EXPECT_EQ(out.find("1 0 obj\r[/DeviceN[/Cyan/Spot]/DeviceCMYK 2 0 R 3 0 R]\rendobj\r"), 0u) << out;
  // The colourant is a reference to the separation's own object, which follows the attributes in
  // the output.
  EXPECT_NE(out.find("3 0 obj\r<</Subtype/NChannel/Colorants<</Spot 4 0 R>>/Process<</ColorSpace/DeviceCMYK"
                     "/Components[/Cyan/Magenta/Yellow/Black]>>>>\rendobj\r4 0 obj\r[/Separation/Spot"),
            std::string::npos)
      << out;
}

TEST_F(Written, IccSpacesWriteTheirProfileAndOnlyNonDeviceAlternates) {
  CICCBasedColorSpace rgb;
  rgb.n = 3;
  // A device alternate gets no /Alternate entry, so the expected dictionary below goes from /N
  // straight to /Range.
  rgb.alternate = pdf.colors.Device(kCsDeviceRGB);
  rgb.profile.Write("ICC", 3);
  rgb.iccFlags = 1;
  Number(&rgb, 1);  // 1, profile 2
  ASSERT_EQ(pdf.WriteColorSpace(&rgb), 0);
  // The match is exact down to the line ends: the ICCBased object uses line feeds where the other
  // spaces use carriage returns.
  EXPECT_EQ(Out(), "1 0 obj\r[/ICCBased 2 0 R]\nendobj\n2 0 obj\r<</N 3/Range[0 1 0 1 0 1]/Length 3>>stream\r\n"
                   "ICC\nendstream\r\nendobj\r");

  pdf.outputStream->Truncate(0);
  pdf.outputStream->SetBufferPos(0);
  const float white[3] = {0.9642f, 1, 0.8249f};
  CColorSpace* lab = pdf.colors.spaces[pdf.CreateCIEColorSpace(kCsLab, white, nullptr, nullptr, nullptr)];
  lab->MarkInUse();
  XmpMetadata metadata;
  metadata.data.Write("<x/>", 4);
  CICCBasedColorSpace labProfile;
  labProfile.n = 3;
  labProfile.alternate = lab;
  labProfile.metadata = &metadata;
  labProfile.profile.Write("ICC", 3);
  TPDFColorSpaceObj d;  // before writing, which hands the streams' bytes to the file
  DescribeColorSpace(&labProfile, &d);
  // The two sizes are the byte counts of the metadata and the profile as they stand in memory, 4
  // and 3.
  EXPECT_EQ(d.MetadataSize, 4);
  EXPECT_EQ(d.BufSize, 3);
  EXPECT_EQ(d.Alternate, kCsLab);
  Number(&labProfile, 3);  // 3, profile 4, metadata 5, Lab 6
  ASSERT_EQ(pdf.WriteColorSpace(&labProfile), 0);
  const std::string out = Out();
  // The Lab alternate is numbered after the profile and the metadata, so /Alternate refers to 6
  // even though it stands before /Metadata 5 in the dictionary.
  EXPECT_EQ(out.find("3 0 obj\r[/ICCBased 4 0 R]\nendobj\n4 0 obj\r<</N 3/Alternate 6 0 R/Metadata 5 0 R/Length 3>>"),
            0u)
      << out;
  EXPECT_NE(out.find("5 0 obj\r<</Type/Metadata/Subtype/XML/Length 4>>stream\r\n<x/>"), std::string::npos) << out;
  EXPECT_NE(out.find("6 0 obj\r[/Lab<<"), std::string::npos) << out;
}
