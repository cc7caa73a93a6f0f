// The document's colour operations through the exported functions, and
// the colour values they leave for the content writer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "document/pdf.h"
#include "foundation/color_convert.h"
#include "kestrova.h"
#include "output/page.h"
#include "support/stream_text.h"

using namespace ZADADU;

namespace {

using zizi_test::StreamText;

// Gets the address of the fixture's messages as data and appends a copy of the text, which Last()
// then reads.
int32_t Collect(void* data, int32_t, const char* message, int32_t) {
  static_cast<std::vector<std::string>*>(data)->push_back(message);
  return 0;
}

// A document with an open page, its reports collected.
class ColorOps : public ::testing::Test {
 protected:
  // The document is made on the heap because TearDown hands it to pdfDeletePDF. The error
  // procedure is set first, so reports from the test body are collected.
  void SetUp() override {
    pdf = new CPDF();
    pdfSetOnErrorProc(Handle(), &messages, Collect);
    pdf->openPage = &page;
  }
  // The open page is a member of the fixture, so the document must let go of it before it is
  // deleted. A test may already have set it to null.
  void TearDown() override {
    pdf->openPage = nullptr;
    pdfDeletePDF(Handle());
  }
  PPDF Handle() { return HandleOf(pdf); }
  // The list is not cleared between calls, so this can be the report of an earlier failure. Check
  // it right after the call that is expected to fail.
  std::string Last() { return messages.empty() ? "" : messages.back(); }

  CPDF* pdf = nullptr;
  CPage page;
  std::vector<std::string> messages;
};

}  // namespace

// Kind 0 packs RGB with red in the low byte, kind 1 packs CMYK with cyan in the high byte and
// black in the low one, and kind 2 gives one gray byte. Values are cut, not rounded: 0.5 * 255 =
// 127.5 becomes 0x7F, and (1 - 0.25) * 255 = 191.25 becomes 0xBF. Out of range input is clamped
// first, so {2.0, -1, 0.5} gives red 255, green 0 and blue 0x7F.
TEST(ColorComponentsToBytes, ConvertsByCountAndKind) {
  struct Case {
    std::vector<double> in;
    int32_t kind;
    uint32_t expected;
  } cases[] = {
      {{0.5}, 0, 0x7F7F7F},            {{0.5}, 2, 0x7F},
      {{0.25}, 1, 0xBF},               // K = (1 - g) * 255
      {{1, 0, 0}, 0, 0x0000FF},        {{1, 0, 0}, 1, 0x00FFFF00},  // C 0, M 255, Y 255, K 0
      {{1, 1, 1}, 2, 255},             {{2.0, -1, 0.5}, 0, 0x7F00FF},  // clamped
      {{0, 0, 0, 1}, 1, 0x000000FF},   {{0, 0, 0, 0}, 0, 0xFFFFFF},
      {{0, 0, 0, 1}, 0, PackRgb(35, 31, 32)},  // the measured black corner
      {{0, 0, 0, 0}, 2, 255},          {{0.5, 0.5}, 0, 0},  // two components: nothing
      {{0.5}, 3, 0},                   // unknown kind
  };
  for (const Case& c : cases)
    EXPECT_EQ(ColorComponentsToBytes(c.in.data(), static_cast<int32_t>(c.in.size()), c.kind), c.expected)
        << c.in.size() << " components to kind " << c.kind;
}

TEST_F(ColorOps, FillAndStrokeColours) {
  EXPECT_EQ(pdfSetFillColor(Handle(), 0x123456), 1);
  EXPECT_EQ(pdfGetFillColor(Handle()), 0x123456u);
  EXPECT_EQ(pdfSetColorSpace(Handle(), 1), 1);
  // In CMYK the first component is the highest byte, so 0x11223344 is stored as 0x11, 0x22, 0x33,
  // 0x44. In RGB the first component is the lowest byte.
  EXPECT_EQ(pdfSetColors(Handle(), 0x11223344), 1);
  EXPECT_EQ(pdfGetStrokeColor(Handle()), 0x11223344u);
  EXPECT_EQ(pdf->gstate.strokeColor.components[0], 0x11);
  EXPECT_EQ(pdf->gstate.strokeColor.components[3], 0x44);
  EXPECT_EQ(pdfGetColorSpace(Handle()), 1);
  EXPECT_EQ(pdfGetTransparentColor(Handle()), 0u);  // CMYK white

  // The call still succeeds for an unsuitable kind, so the caller sees the fallback only in the
  // resulting state: kind 0 with three components.
  EXPECT_EQ(pdfSetFillColorSpace(Handle(), 5), 1);  // not a device kind: RGB
  EXPECT_EQ(pdf->gstate.fillColor.kind, 0);
  EXPECT_EQ(pdf->gstate.fillColor.count, 3);
  EXPECT_EQ(pdfGetTransparentColor(Handle()), 0u);  // unchanged
  // A device kind that is accepted also resets the transparent colour to that space's white, which
  // is 255 for gray and 0 for CMYK.
  EXPECT_EQ(pdfSetFillColorSpace(Handle(), 2), 1);
  EXPECT_EQ(pdfGetTransparentColor(Handle()), 255u);

  const uint8_t gray = 77;
  EXPECT_EQ(pdfSetFillColorEx(Handle(), &gray, 1), 1);
  EXPECT_EQ(pdfGetFillColor(Handle()), 77u);
  // The fill space is gray at this point, so three components are refused and the number passed
  // must be exactly one.
  EXPECT_EQ(pdfSetFillColorEx(Handle(), &gray, 3), 0);
  EXPECT_EQ(Last(), "SetFillColorEx: Number of components does not match the number of components of the color space!");

  // One-component ICC colours take the value, capped at 255.
  pdf->gstate.fillColor.kind = kCsICCBased;
  // The state is set by hand, which avoids loading a profile. Capping matters here: 1000 is 0x3E8,
  // and keeping only its low byte would give 232 instead of 255.
  pdf->gstate.fillColor.count = 1;
  EXPECT_EQ(pdfSetFillColor(Handle(), 1000), 1);
  EXPECT_EQ(pdf->gstate.fillColor.components[0], 255);
}

TEST_F(ColorOps, ExtendedSpacesAreSelectedWithDefaultColours) {
  const char* five[5] = {"A", "B", "C", "D", "E"};
  // The tint program has to consume its five inputs and leave four values for the CMYK alternate,
  // hence five pops and four zeros.
  const int deviceN = pdfCreateDeviceNColorSpace(Handle(), five, 5, "{ pop pop pop pop pop 0 0 0 0 }", 1, 0);
  ASSERT_GE(deviceN, 0);
  ASSERT_EQ(pdfSetExtColorSpace(Handle(), deviceN), 1);
  EXPECT_EQ(pdf->gstate.fillColor.kind, kCsDeviceN);
  EXPECT_EQ(pdf->gstate.fillColor.count, 5);
  // Selecting the space sets fill and stroke together, and the colorants start at full tint. Index
  // 4 is the fifth and last one.
  EXPECT_EQ(pdf->gstate.strokeColor.components[4], 255);
  EXPECT_EQ(pdfGetTransparentColor(Handle()), 0u);
  // A packed colour has four bytes, so with five components it is refused rather than partly
  // applied.
  EXPECT_EQ(pdfSetFillColor(Handle(), 0), 0);  // five components do not fit a packed colour
  EXPECT_EQ(Last(), "SetFillColor: Number of components does not match the number of components of the color space!");

  const float white[3] = {0.9642f, 1, 0.8249f};
  const int lab = pdfCreateCIEColorSpace(Handle(), 5, white, nullptr, nullptr, nullptr);
  ASSERT_EQ(pdfSetExtColorSpace(Handle(), lab), 1);
  // The low byte 0x64 is 100, the top of the lightness range, and the two other bytes are 0x80.
  // The fill colour itself starts with lightness 0.
  EXPECT_EQ(pdfGetTransparentColor(Handle()), 0x808064u);
  EXPECT_EQ(pdf->gstate.fillColor.components[0], 0);

  const int count = pdfGetColorSpaceCount(Handle());
  EXPECT_EQ(pdfSetExtColorSpace(Handle(), count), 0);
  EXPECT_EQ(Last(), "SetExtColorSpace: Invalid handle!");
  EXPECT_EQ(pdfSetExtColorSpace(Handle(), -1), 0);  // never read as an index
  EXPECT_EQ(Last(), "SetExtColorSpace: Invalid handle!");
  // The handle is still a good one, so this failure comes from the missing page alone.
  pdf->openPage = nullptr;
  EXPECT_EQ(pdfSetExtColorSpace(Handle(), lab), 0);
  EXPECT_EQ(Last(), "SetExtColorSpace: No open page!");
}

TEST_F(ColorOps, CreationChecksItsArguments) {
  const float white[3] = {0.9505f, 1, 1.089f}, noWhite[3] = {0, 1, 1}, badBlack[3] = {0, -0.1f, 0};
  // The white point needs a positive X and the black point must not be negative. Both failures
  // return the same code 357, so only the message tells which parameter was wrong.
  EXPECT_EQ(pdfCreateCIEColorSpace(Handle(), 4, noWhite, nullptr, nullptr, nullptr), MakeError(kErrState, 357));
  EXPECT_EQ(Last(), "CreateCIEColorSpace: The parameter WhitePoint contains invalid values!");
  EXPECT_EQ(pdfCreateCIEColorSpace(Handle(), 4, white, badBlack, nullptr, nullptr), MakeError(kErrState, 357));
  EXPECT_EQ(Last(), "CreateCIEColorSpace: The parameter BlackPoint contains invalid values!");
  // Kind 6 is not one this function can create and gives the unsupported kind's code 234, even
  // though the white point is good.
  EXPECT_EQ(pdfCreateCIEColorSpace(Handle(), 6, white, nullptr, nullptr, nullptr), MakeError(kErrArgument, 234));

  // 768 bytes are 256 entries of three RGB components, the largest table allowed. The counts 0 and
  // 257 lie just outside the range on either side.
  const uint8_t table[768] = {};
  EXPECT_EQ(pdfCreateIndexedColorSpace(Handle(), 0, 0, table, 257), MakeError(kErrArgument, 115));
  EXPECT_EQ(pdfCreateIndexedColorSpace(Handle(), 0, 0, table, 0), MakeError(kErrArgument, 115));
  EXPECT_EQ(pdfCreateIndexedColorSpace(Handle(), 0, 0, nullptr, 2), MakeError(kErrArgument, 232));
  EXPECT_EQ(pdfCreateIndexedColorSpace(Handle(), 7, 0, table, 2), MakeError(kErrArgument, 234));
  // No space exists yet, so handle 0 is invalid for a base that is not a device space. The next
  // line creates the first one.
  EXPECT_EQ(pdfCreateIndexedColorSpace(Handle(), 4, 0, table, 2), MakeError(kErrArgument, 140));
  const int cal = pdfCreateCIEColorSpace(Handle(), 4, white, nullptr, nullptr, nullptr);
  // The handle is valid but refers to a space of kind 4 while kind 5 is asked for. A mismatch
  // gives 359 here, whereas pdfCreateSeparationCS below answers the same mismatch with 140.
  EXPECT_EQ(pdfCreateIndexedColorSpace(Handle(), 5, cal, table, 2), MakeError(kErrState, 359));
  EXPECT_GE(pdfCreateIndexedColorSpace(Handle(), 4, cal, table, 256), 0);

  EXPECT_EQ(pdfCreateSeparationCS(Handle(), "", 0, 0, 0), MakeError(kErrArgument, 150));
  EXPECT_EQ(pdfCreateSeparationCS(Handle(), "Spot", 8, 0, 0), MakeError(kErrState, 359));
  EXPECT_EQ(pdfCreateSeparationCS(Handle(), "Spot", 5, cal, 0), MakeError(kErrArgument, 140));

  std::vector<std::string> names;
  // All names are stored before any c_str() is taken, because a growing vector moves its strings
  // and would leave the earlier pointers dangling.
  for (int i = 0; i < 33; ++i) names.push_back("Ink" + std::to_string(i));
  std::vector<const char*> pointers;
  for (const std::string& n : names) pointers.push_back(n.c_str());
  // This program fits exactly 32 colorants with an RGB alternate: it drops 32 inputs and leaves
  // three values. The call with 33 names fails on the number of names.
  std::string program = "{";
  for (int i = 0; i < 32; ++i) program += " pop";
  program += " 0 0 0 }";
  const int before = pdfGetColorSpaceCount(Handle());
  EXPECT_EQ(pdfCreateDeviceNColorSpace(Handle(), pointers.data(), 33, program.c_str(), 0, 0),
            MakeError(kErrFile, 364));
  EXPECT_EQ(Last(), "CreateDeviceNColorSpace: A DeviceN color space cannot contain more than 32 colorants!");
  EXPECT_GE(pdfCreateDeviceNColorSpace(Handle(), pointers.data(), 32, program.c_str(), 0, 0), 0);
  // A failing tint transform removes the space and the function again.
  const int spaces = pdfGetColorSpaceCount(Handle());
  // Both counts are taken before the failing call, since the space and its tint function are kept
  // in separate lists and each must be rolled back.
  const int functions = pdf->colors.functions.GetCount();
  // Two inputs and one pop leave a single value where the RGB alternate needs three, so the
  // transform is refused with 363.
  EXPECT_EQ(pdfCreateDeviceNColorSpace(Handle(), pointers.data(), 2, "{ pop }", 0, 0), MakeError(kErrFile, 363));
  EXPECT_EQ(pdfGetColorSpaceCount(Handle()), spaces);
  EXPECT_EQ(pdf->colors.functions.GetCount(), functions);
  // Of the calls since before was read, only the one with 32 colorants added a space; the refused
  // 33 left nothing behind.
  EXPECT_EQ(spaces, before + 1);
}

TEST_F(ColorOps, DescriptionsAndDeviceNAttributes) {
  const uint8_t table[6] = {1, 2, 3, 4, 5, 6};
  // Two entries of three RGB bytes make the six bytes reported as BufSize. A colour in this space
  // is one index, so it has one input component and three output components.
  const int indexed = pdfCreateIndexedColorSpace(Handle(), 0, 0, table, 2);
  TPDFColorSpaceObj d;
  ASSERT_EQ(pdfGetColorSpaceObj(Handle(), indexed, &d), 1);
  EXPECT_EQ(d.Type, kCsIndexed);
  EXPECT_EQ(d.Alternate, kCsDeviceRGB);
  EXPECT_EQ(d.NumColors, 2);
  EXPECT_EQ(d.BufSize, 6);
  EXPECT_EQ(d.Buffer[5], 6);
  EXPECT_EQ(d.NumInComponents, 1);
  EXPECT_EQ(d.NumOutComponents, 3);
  // The alternate is described through the opaque pointer from the first description, not through
  // a handle, so this works for device spaces, which have none here. A null pointer gives 0.
  TPDFColorSpaceObj base;
  ASSERT_EQ(pdfGetColorSpaceObjEx(d.IAlternate, &base), 1);
  EXPECT_EQ(base.Type, kCsDeviceRGB);
  EXPECT_EQ(pdfGetColorSpaceObjEx(nullptr, &base), 0);
  EXPECT_EQ(pdfGetColorSpaceObj(Handle(), pdfGetColorSpaceCount(Handle()), &d), 0);
  EXPECT_EQ(Last(), "GetColorSpaceObj: Invalid handle!");
  // The handle is valid here, so the refusal comes from the null description.
  EXPECT_EQ(pdfGetColorSpaceObj(Handle(), indexed, nullptr), 0);

  const char* inks[2] = {"Cyan", "Gold"};
  // The DeviceN space has the inks Cyan and Gold only. Silver exists just as a separation, which
  // lets the two kinds of mismatch below be told apart.
  const int deviceN = pdfCreateDeviceNColorSpace(Handle(), inks, 2, "{ pop pop 0 0 0 0 }", 1, 0);
  const int gold = pdfCreateSeparationCS(Handle(), "Gold", 1, 0, 0x00208000);
  const int silver = pdfCreateSeparationCS(Handle(), "Silver", 1, 0, 0x00000080);
  const char* process[4] = {"Cyan", "Magenta", "Yellow", "Black"};
  EXPECT_EQ(pdfAddDeviceNProcessColorants(Handle(), deviceN, process, 3, 1, 0), 0);  // CMYK needs four
  EXPECT_EQ(pdfAddDeviceNProcessColorants(Handle(), gold, process, 4, 1, 0), 0);     // not DeviceN
  ASSERT_EQ(pdfAddDeviceNProcessColorants(Handle(), deviceN, process, 4, 1, 0), 1);
  const char* bad[1] = {"Silver"};
  // The same array serves three calls. First the name Silver is not a colorant of the space, then
  // Gold is one but the handle leads to the Silver separation, and last the name and the handle
  // agree.
  int32_t handles[1] = {silver};
  EXPECT_EQ(pdfAddDeviceNSeparations(Handle(), deviceN, bad, handles, 1), 0);
  EXPECT_EQ(Last(), "AddDeviceNSeparations: The colorant Silver is not defined in the color space!");
  const char* goldName[1] = {"Gold"};
  EXPECT_EQ(pdfAddDeviceNSeparations(Handle(), deviceN, goldName, handles, 1), 0);
  EXPECT_EQ(Last(), "AddDeviceNSeparations: Colorant missmatch: \"Gold\" refers to \"Silver\" in the Separation color space!");
  handles[0] = gold;
  ASSERT_EQ(pdfAddDeviceNSeparations(Handle(), deviceN, goldName, handles, 1), 1);

  // The description is read again because d still holds the indexed space, and its attributes
  // pointer belongs to that one.
  ASSERT_EQ(pdfGetColorSpaceObj(Handle(), deviceN, &d), 1);
  EXPECT_EQ(d.ColorantsCount, 2);
  EXPECT_STREQ(d.Colorants[1], "Gold");
  TDeviceNAttributes attributes;
  ASSERT_EQ(pdfGetDeviceNAttributes(d.IAttributes, &attributes), 1);
  EXPECT_EQ(attributes.ProcessColorantsCount, 4);
  EXPECT_STREQ(attributes.ProcessColorants[3], "Black");
  // The count of one also shows that the two refused calls did not leave a partial entry.
  ASSERT_EQ(attributes.SeparationsCount, 1);
  ASSERT_EQ(pdfGetColorSpaceObjEx(attributes.Separations[0], &base), 1);
  EXPECT_STREQ(base.Colorants[0], "Gold");
  EXPECT_EQ(pdfGetDeviceNAttributes(nullptr, &attributes), 0);
}

TEST_F(ColorOps, ConvColorWithAndWithoutASpace) {
  const double gray[1] = {0.5};
  // Without a space the values are converted by their count alone, so one component is taken as
  // gray.
  EXPECT_EQ(pdfConvColor(gray, 1, 0, nullptr, 0), 0x7F7F7Fu);
  const int red = pdfCreateSeparationCS(Handle(), "Red", 0, 0, 0x0000FF);
  TPDFColorSpaceObj d;
  ASSERT_EQ(pdfGetColorSpaceObj(Handle(), red, &d), 1);
  CColorSpace* space = pdf->colors.spaces[red];
  // The space must be prepared before its object is handed to pdfConvColor, which is then called
  // on it directly and without a document handle.
  space->PrepareConversion();
  const double full[1] = {1.0}, none[1] = {0.0};
  // The arguments after the space select the result: 0 is RGB, 1 is CMYK and 2 is gray. Full tint
  // gives red, 0x0000FF in RGB and 0x00FFFF00 in CMYK; no tint gives white. Target 3 is unknown
  // and gives 0.
  EXPECT_EQ(pdfConvColor(full, 1, 0, space, 0), 0x0000FFu);
  EXPECT_EQ(pdfConvColor(none, 1, 0, space, 0), 0xFFFFFFu);
  EXPECT_EQ(pdfConvColor(full, 1, 0, space, 1), 0x00FFFF00u);
  EXPECT_EQ(pdfConvColor(none, 1, 0, space, 2), 255u);
  EXPECT_EQ(pdfConvColor(full, 1, 0, space, 3), 0u);
  // One component more than the 32 a DeviceN space may have gives 0.
  std::vector<double> many(33, 0.5);
  EXPECT_EQ(pdfConvColor(many.data(), 33, 0, nullptr, 0), 0u);
}

TEST_F(ColorOps, DashPatternsAndOpacity) {
  // A pattern needs at least two numbers, a dash and a gap.
  EXPECT_EQ(pdfSetLineDashPattern(Handle(), "3", 0), 0);
  EXPECT_EQ(Last(), "SetLineDashPattern: Invalid value!");
  // Blanks before and after the numbers are skipped and do not count as elements.
  ASSERT_EQ(pdfSetLineDashPattern(Handle(), " 3 2 ", 1), 1);
  ASSERT_EQ(pdf->gstate.dashPattern.GetCount(), 2);
  EXPECT_EQ(pdf->gstate.dashPattern[0], 3.0f);
  EXPECT_EQ(pdf->gstate.dashPhase, 1);
  // Numbers beyond the 64th are dropped and the call still succeeds, so a long pattern is
  // shortened, not refused.
  std::string seventy;
  for (int i = 1; i <= 70; ++i) seventy += std::to_string(i) + " ";
  ASSERT_EQ(pdfSetLineDashPattern(Handle(), seventy.c_str(), 0), 1);
  EXPECT_EQ(pdf->gstate.dashPattern.GetCount(), 64);
  // The negative second number is found before the stored pattern is replaced, so the 64 elements
  // stay as they were.
  EXPECT_EQ(pdfSetLineDashPattern(Handle(), "3 -2", 0), 0);
  EXPECT_EQ(pdf->gstate.dashPattern.GetCount(), 64);  // unchanged
  // A null pattern means a solid line, and the phase of 5 passed with it is reset to 0.
  ASSERT_EQ(pdfSetLineDashPattern(Handle(), nullptr, 5), 1);
  EXPECT_EQ(pdf->gstate.dashPattern.GetCount(), 0);
  EXPECT_EQ(pdf->gstate.dashPhase, 0);

  // Scaled by the mean scale of the current matrix.
  pdf->gstate.matrix[0] = pdf->gstate.matrix[3] = 2;
  const double ex[3] = {4, 2, 1};
  // The matrix scales both axes by 2, so the first dash of 4 is stored as 8. Three elements are
  // accepted: the number may be odd, but a single one is refused.
  ASSERT_EQ(pdfSetLineDashPatternEx(Handle(), ex, 3, 0), 1);
  EXPECT_NEAR(pdf->gstate.dashPattern[0], 8.0f, 1e-4);
  EXPECT_EQ(pdfSetLineDashPatternEx(Handle(), ex, 1, 0), 0);
  EXPECT_EQ(Last(), "SetLineDashPatternEx: Invalid value!");
  // Infinity and NaN are tried in different positions, so each element has to be checked, not just
  // the first.
  const double notFinite[2] = {std::numeric_limits<double>::infinity(), 1};
  EXPECT_EQ(pdfSetLineDashPatternEx(Handle(), notFinite, 2, 0), 0);
  const double notANumber[2] = {1, std::nan("")};
  EXPECT_EQ(pdfSetLineDashPatternEx(Handle(), notANumber, 2, 0), 0);
  EXPECT_EQ(pdfResetLineDashPattern(Handle()), 1);
  EXPECT_EQ(pdf->gstate.dashPattern.GetCount(), 0);

  EXPECT_EQ(pdfSetOpacity(Handle(), 0.25), 1);
  EXPECT_DOUBLE_EQ(pdfGetOpacity(Handle()), 0.25);
  // A value above 1 and NaN are both refused, and the opacity of 0.25 set before stays in force.
  EXPECT_EQ(pdfSetOpacity(Handle(), 1.5), 0);
  EXPECT_EQ(pdfSetOpacity(Handle(), std::nan("")), 0);
  EXPECT_DOUBLE_EQ(pdfGetOpacity(Handle()), 0.25);
}

TEST_F(ColorOps, SeparationInformationOfThePage) {
  // A value that is not null, so that the check below proves the call overwrites it when the page
  // has no separation information.
  const char* name = "x";
  int32_t kind = 0;
  EXPECT_EQ(pdfGetSeparationInfo(Handle(), &name, &kind), 0);  // none: the operation says 1
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(kind, kCsSeparation);
  const int spot = pdfCreateSeparationCS(Handle(), "Spot Blue", 0, 0, 0xFF0000);
  // One past the only space, so it is refused before anything is attached to the page.
  EXPECT_EQ(pdfSetSeparationInfo(Handle(), spot + 1), 0);
  ASSERT_EQ(pdfSetSeparationInfo(Handle(), spot), 1);
  // Setting the same separation again succeeds but must not add a second record or list the page
  // twice, as the two counts below check.
  ASSERT_EQ(pdfSetSeparationInfo(Handle(), spot), 1);
  ASSERT_EQ(pdfGetSeparationInfo(Handle(), &name, &kind), 1);
  EXPECT_STREQ(name, "Spot Blue");
  EXPECT_EQ(kind, kCsSeparation);
  ASSERT_EQ(pdf->colors.separations.GetCount(), 1);
  EXPECT_EQ(pdf->colors.separations[0]->pages.GetCount(), 1);
  // The argument 0 takes the information off the open page. After the call with 1 the document's
  // whole list of separations is empty.
  EXPECT_EQ(pdfDeleteSeparationInfo(Handle(), 0), 1);
  EXPECT_EQ(page.separationInfo, nullptr);
  EXPECT_EQ(pdfDeleteSeparationInfo(Handle(), 1), 1);
  EXPECT_EQ(pdf->colors.separations.GetCount(), 0);
}

// Component bytes are written as value / 255, so 51 becomes 0.2. Two kinds differ: for kind 5 the
// first byte is written as it is and the others as signed bytes, so 226 becomes 226 - 256 = -30,
// and kind 8 writes its byte unscaled, as 200. RGB black and white are shortened to the gray
// operator unless keepRgb is set. Kind 7 writes nothing at all.
TEST(ColorOperators, EachKindWritesItsOperator) {
  struct Case {
    int32_t kind;
    std::vector<uint8_t> components;
    bool keepRgb;
    const char* fill;
    const char* stroke;
  } cases[] = {
      {0, {0, 0, 0}, false, "0 g\n", "0 G\n"},
      {0, {255, 255, 255}, false, "1 g\n", "1 G\n"},
      {0, {0, 0, 0}, true, "0 0 0 rg\n", "0 0 0 RG\n"},
      {0, {255, 255, 255}, true, "1 1 1 rg\n", "1 1 1 RG\n"},
      {0, {255, 0, 51}, false, "1 0 0.2 rg\n", "1 0 0.2 RG\n"},
      {1, {0, 51, 102, 255}, false, "0 0.2 0.4 1 k\n", "0 0.2 0.4 1 K\n"},
      {2, {51}, false, "0.2 g\n", "0.2 G\n"},
      {3, {51}, false, "0.2 sc\n", "0.2 SC\n"},
      {4, {51, 0, 255}, false, "0.2 0 1 sc\n", "0.2 0 1 SC\n"},
      {5, {50, 20, 226}, false, "50 20 -30 sc\n", "50 20 -30 SC\n"},
      {6, {51, 102}, false, "0.2 0.4 scn\n", "0.2 0.4 SCN\n"},
      {7, {}, false, "", ""},
      {8, {200}, false, "200 sc\n", "200 SC\n"},
      {9, {51}, false, "0.2 scn\n", "0.2 SCN\n"},
      {10, {255, 0, 51}, false, "1 0 0.2 scn\n", "1 0 0.2 SCN\n"},
  };
  for (const Case& c : cases) {
    ColorValue color;
    color.kind = c.kind;
    color.count = static_cast<int32_t>(c.components.size());
    // The kind and count are set by hand, so a case must agree with its kind in the number of
    // components; nothing here checks it.
    for (size_t i = 0; i < c.components.size(); ++i) color.components[i] = c.components[i];
    CStream fill(64), stroke(64);
    WriteFillOperator(color, fill, c.keepRgb);
    WriteStrokeOperator(color, stroke, c.keepRgb);
    EXPECT_EQ(StreamText(fill), c.fill) << c.kind;
    EXPECT_EQ(StreamText(stroke), c.stroke) << c.kind;
  }
}

TEST(ColorOperators, PackedColourWriters) {
  CPDF pdf;
  CStream s(64);
  // The last argument chooses fill when true and stroke when false, and the NL variant ends the
  // operator with a line feed. Red is the low byte of 0x336699: 0x99 is 153, and 153 / 255 = 0.6.
  // The CMYK value 0x000000FF is black alone and is shortened to "0 g".
  pdf.WriteColorOperatorsNL(s, 0xFFFFFF, 0, true);
  pdf.WriteColorOperatorsNL(s, 0x336699, 0, false);
  pdf.WriteColorOperatorsNL(s, 0x000000FF, 1, true);
  pdf.WriteColorOperators(s, 0x00336600, 1, false);
  pdf.WriteColorOperators(s, 0x33, 2, true);
  EXPECT_EQ(StreamText(s), "1 g\n0.6 0.4 0.2 RG\n0 g\n0 0.2 0.4 0 K0.2 g");
  // The result is the length of the text left in textBuffer: three numbers of three characters and
  // two blanks make 11. A kind that is not a device space gives 0.
  ASSERT_EQ(pdf.FormatColorArray(0x336699, 0), 11);
  EXPECT_STREQ(pdf.textBuffer, "0.6 0.4 0.2");
  EXPECT_EQ(pdf.FormatColorArray(0x336699, 7), 0);
}

TEST_F(ColorOps, LabAlternatesConvertThroughTheirByteEncoding) {
  const float white[3] = {0.9642f, 1, 0.8249f};
  const int lab = pdfCreateCIEColorSpace(Handle(), 5, white, nullptr, nullptr, nullptr);
  // The packed Lab colour has the lightness 60 in its low byte, then 0x14 for 20 and 0xE2 for -30
  // as a signed byte.
  const int spot = pdfCreateSeparationCS(Handle(), "Lab Spot", 5, lab, 60u | 0x14u << 8 | 0xE2u << 16);
  ASSERT_GE(spot, 0);
  CColorSpace* space = pdf->colors.spaces[spot];
  // The result is checked because a conversion only makes sense once the alternate space is ready
  // too; 0 means success.
  ASSERT_EQ(space->PrepareConversion(), 0);
  // No tint is paper white; full tint is the Lab colour's lightness.
  const double none[1] = {0}, full[1] = {1};
  const uint32_t paper = pdfConvColor(none, 1, 0, space, 0);
  for (int ch = 0; ch < 3; ++ch) EXPECT_GE((paper >> (8 * ch)) & 0xFF, 250u) << ch;
  uint8_t lightness = 0;
  const float l = 1.0f;
  uint8_t bytes[CColorSpace::kMaxComponents];
  // The tint function is asked directly for the bytes it passes to the Lab alternate. There the
  // lightness covers the full byte, so 60 appears as about 60 * 2.55 = 153, unlike in the packed
  // colour, which holds 60 itself. The tolerance of 2 allows for rounding.
  static_cast<CTintColorSpace*>(space)->tintTransform->Evaluate(&l, 1, bytes, 3);
  lightness = bytes[0];
  EXPECT_NEAR(lightness / 2.55, 60, 2);  // L * 2.55
  EXPECT_NE(pdfConvColor(full, 1, 0, space, 0), paper);
}

TEST_F(ColorOps, DefaultSpacesAreFoundOrMadeByTheCallback) {
  CColorSpace* found = nullptr;
  EXPECT_EQ(pdf->GetDefaultRGBSpace(nullptr, nullptr, &found), -1);  // none, no callback
  // An ICC space with three components and the RGB alternate, put straight into the document's
  // list, is what the search for a default RGB space accepts. Being found also marks its header as
  // used.
  auto* icc = new CICCBasedColorSpace();
  icc->n = 3;
  icc->alternate = pdf->colors.Device(kCsDeviceRGB);
  pdf->colors.spaces.Push(icc);
  ASSERT_EQ(pdf->GetDefaultRGBSpace(nullptr, nullptr, &found), 0);
  EXPECT_EQ(found, icc);
  EXPECT_TRUE(icc->header.InUse());
  // The space in the list has three components, so it cannot serve as the CMYK default.
  EXPECT_EQ(pdf->GetDefaultCMYKSpace(nullptr, nullptr, &found), -1);

  struct Loader {
    // The callback gets the handle of a space the document has just made for it and has to fill in
    // the profile. The document itself is passed as the data pointer so that the space can be
    // reached.
    static int32_t Load(void* data, int32_t kind, int32_t handle) {
      auto* d = static_cast<CPDF*>(data);
      EXPECT_EQ(kind, 2);
      auto* space = static_cast<CICCBasedColorSpace*>(d->colors.spaces[handle]);
      EXPECT_STREQ(space->GetResourceName(), "/DefaultCMYK");
      // Any bytes will do for this test; what counts is that the profile is no longer empty.
      space->profile.Write("profile", 7);
      return 0;
    }
    // This returns 0 just as Load does, so it is the empty profile, not the result, that makes the
    // document remove the new space.
    static int32_t Refuse(void*, int32_t, int32_t) { return 0; }
  };
  pdf->outputStream = std::make_unique<CStream>(64);  // a document is open
  const int before = pdf->GetColorSpaceCount();
  // The count is compared before and after, because the space is added for the callback and must
  // be taken out again.
  EXPECT_EQ(pdf->GetDefaultCMYKSpace(pdf, Loader::Refuse, &found), -1);  // no profile: removed again
  EXPECT_EQ(pdf->GetColorSpaceCount(), before);
  ASSERT_EQ(pdf->GetDefaultCMYKSpace(pdf, Loader::Load, &found), 0);
  EXPECT_EQ(found->GetComponentCount(), 4);
  EXPECT_EQ(found->GetAlternateFamily(), kCsDeviceCMYK);
}

TEST_F(ColorOps, PageColourSpacesAreWrittenOnce) {
  pdf->outputStream = std::make_unique<CStream>(1024);
  // Without compression the table appears in the output as it is, with its true length of 3 and no
  // filter entry.
  pdf->compressionLevel = 0;
  const uint8_t table[3] = {0, 128, 255};
  const int indexed = pdfCreateIndexedColorSpace(Handle(), 2, 0, table, 3);
  CColorSpace* space = pdf->colors.spaces[indexed];
  // The space is marked by hand, as no content that uses it is written in this test.
  space->MarkInUse();
  ASSERT_EQ(page.AddResource(space), 0);
  // The same space is registered under a second name, so the writer meets it twice on one page.
  ASSERT_EQ(page.AddNamedResource(space, "/Other", 6), 0);
  // Numbering starts at 10 and takes two objects, 10 for the array and 11 for the table, so the
  // next free number is 12.
  EXPECT_EQ(space->AssignNumbers(*pdf, 10, false, true), 12);
  ASSERT_EQ(pdf->WritePageColorSpaces(), 0);
  // The second pass must add nothing, because the space was already written by the first.
  ASSERT_EQ(pdf->WritePageColorSpaces(), 0);
  const std::string out = zizi_test::StreamText(*pdf->outputStream);
  // The 2 after the base space is the highest index, one less than the three entries.
  EXPECT_EQ(out.find("10 0 obj\r[/Indexed/DeviceGray 2 11 0 R]\rendobj\r11 0 obj\r<</Length 3>>stream\r\n"), 0u) << out;
  // The first object begins at position 0, so a search from 1 finds only a second copy.
  EXPECT_EQ(out.find("10 0 obj", 1), std::string::npos);
  // The page drops its reference to the space before TearDown deletes the document.
  page.ClearResources();
}

// The other arguments are mostly usable ones, so the result depends on the missing document. The
// creating functions give 0 as well, not one of the error codes they return for a bad argument,
// and the opacity comes back as 0.0.
TEST(ColorExports, NullHandleGivesZero) {
  const float white[3] = {1, 1, 1};
  const uint8_t bytes[4] = {};
  const char* names[1] = {"A"};
  const int32_t handles[1] = {0};
  const char* name = nullptr;
  int32_t kind = 0;
  const double values[2] = {1, 1};
  EXPECT_EQ(pdfSetFillColor(nullptr, 0), 0);
  EXPECT_EQ(pdfSetStrokeColor(nullptr, 0), 0);
  EXPECT_EQ(pdfSetColors(nullptr, 0), 0);
  EXPECT_EQ(pdfSetFillColorEx(nullptr, bytes, 3), 0);
  EXPECT_EQ(pdfSetStrokeColorEx(nullptr, bytes, 3), 0);
  EXPECT_EQ(pdfGetFillColor(nullptr), 0u);
  EXPECT_EQ(pdfGetStrokeColor(nullptr), 0u);
  EXPECT_EQ(pdfGetColorSpace(nullptr), 0);
  EXPECT_EQ(pdfSetFillColorSpace(nullptr, 1), 0);
  EXPECT_EQ(pdfSetStrokeColorSpace(nullptr, 1), 0);
  EXPECT_EQ(pdfSetColorSpace(nullptr, 1), 0);
  EXPECT_EQ(pdfSetExtColorSpace(nullptr, 0), 0);
  EXPECT_EQ(pdfSetTransparentColor(nullptr, 0), 0);
  EXPECT_EQ(pdfGetTransparentColor(nullptr), 0u);
  EXPECT_EQ(pdfCreateCIEColorSpace(nullptr, 3, white, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(pdfCreateIndexedColorSpace(nullptr, 0, 0, bytes, 1), 0);
  EXPECT_EQ(pdfCreateSeparationCS(nullptr, "A", 0, 0, 0), 0);
  EXPECT_EQ(pdfCreateDeviceNColorSpace(nullptr, names, 1, "{ 0 0 }", 0, 0), 0);
  EXPECT_EQ(pdfAddDeviceNProcessColorants(nullptr, 0, names, 1, 2, 0), 0);
  EXPECT_EQ(pdfAddDeviceNSeparations(nullptr, 0, names, handles, 1), 0);
  EXPECT_EQ(pdfGetColorSpaceCount(nullptr), 0);
  EXPECT_EQ(pdfGetColorSpaceObj(nullptr, 0, nullptr), 0);
  EXPECT_EQ(pdfSetSeparationInfo(nullptr, 0), 0);
  EXPECT_EQ(pdfGetSeparationInfo(nullptr, &name, &kind), 0);
  EXPECT_EQ(pdfDeleteSeparationInfo(nullptr, 1), 0);
  EXPECT_EQ(pdfSetOpacity(nullptr, 0.5), 0);
  EXPECT_EQ(pdfGetOpacity(nullptr), 0.0);
  EXPECT_EQ(pdfSetLineDashPattern(nullptr, "1 1", 0), 0);
  EXPECT_EQ(pdfSetLineDashPatternEx(nullptr, values, 2, 0), 0);
  EXPECT_EQ(pdfResetLineDashPattern(nullptr), 0);
}
