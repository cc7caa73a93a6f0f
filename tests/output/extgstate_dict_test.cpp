// The ExtGState and shading dictionaries as written, entry by entry.
#include <gtest/gtest.h>

#include <string>

#include "foundation/stream.h"
#include "output/color_space.h"
#include "output/ext_gstate.h"
#include "output/pdf_function.h"
#include "output/shading.h"
#include "support/stream_text.h"

using namespace ZADADU;

namespace {

using zizi_test::StreamText;

// Zero is a real value for the flags and tolerances, so each of them needs its own "unset" mark:
// kUnsetInt or -1. BlendMode keeps the 0 from the braces, which counts as unset.
ExtGStateRecord Unset() {
  ExtGStateRecord r{};
  r.AutoStrokeAdjust = r.OverPrintFill = r.OverPrintStroke = r.OverPrintMode = r.AlphaIsShape = r.TextKnockout =
      kUnsetInt;
  r.FlatnessTol = r.SmoothnessTol = r.FillAlpha = r.StrokeAlpha = -1;
  r.RenderingIntent = kDefaultIntent;
  return r;
}

std::string Dictionary(const CExtGState& state) {
  CStream out(256);
  EXPECT_EQ(state.WriteDictionary(out), 0);
  return StreamText(out);
}

}  // namespace

TEST(ExtGStateDict, RecordFieldsBecomeEntries) {
  struct Case {
    void (*fill)(ExtGStateRecord&);
    const char* written;
  };
  // Values without a known name, such as intent 9 and blend mode 17, are accepted but write no
  // entry. Blend mode 12 is written as a plain name when it is the only one.
  const Case cases[] = {
      {[](ExtGStateRecord& r) { r.FillAlpha = 0.5f; }, "/Type/ExtGState/ca 0.5"},
      {[](ExtGStateRecord& r) { r.StrokeAlpha = 0.25f; r.BlendMode = 12; }, "/Type/ExtGState/BM/Multiply/CA 0.25"},
      {[](ExtGStateRecord& r) { r.FlatnessTol = 0; }, "/Type/ExtGState"},  // set, but no /FL
      {[](ExtGStateRecord& r) { r.FlatnessTol = 2; r.SmoothnessTol = 0.1f; }, "/Type/ExtGState/FL 2/SM 0.1"},
      {[](ExtGStateRecord& r) { r.OverPrintFill = 1; r.OverPrintStroke = 0; r.OverPrintMode = 1; },
       "/Type/ExtGState/OPM 1/OP false/op true"},
      {[](ExtGStateRecord& r) { r.RenderingIntent = 1; r.AutoStrokeAdjust = 1; r.TextKnockout = 7; },
       "/Type/ExtGState/RI/Perceptual/SA true/TK false"},
      {[](ExtGStateRecord& r) { r.RenderingIntent = 9; r.AlphaIsShape = 1; }, "/Type/ExtGState/AIS true"},
      {[](ExtGStateRecord& r) { r.BlendMode = 17; }, "/Type/ExtGState"},
  };
  for (const Case& c : cases) {
    ExtGStateRecord record = Unset();
    c.fill(record);
    // The record counts as filled even when nothing beyond /Type/ExtGState is written, as with
    // FlatnessTol 0 or blend mode 17.
    EXPECT_FALSE(ExtGStateRecordEmpty(record));
    CExtGState state;
    ASSERT_EQ(state.SetFromUserRecord(record), 0);
    EXPECT_EQ(Dictionary(state), c.written);
    // A state matches the record it was made from unless the record sets TextKnockout. Among these
    // cases only the one with 7 does so.
    EXPECT_EQ(state.EqualsUserRecord(record), record.TextKnockout == kUnsetInt) << c.written;
  }
  EXPECT_TRUE(ExtGStateRecordEmpty(Unset()));
}

TEST(ExtGStateDict, SeveralBlendModesAndSharing) {
  CExtGState state;
  // Code 40 has no name. It is accepted with result 0 but is missing from the array, while the
  // other three keep the order in which they were added.
  for (int32_t code : {12, 40, 15, 1}) ASSERT_EQ(state.AddBlendMode(code), 0);
  EXPECT_EQ(Dictionary(state), "/Type/ExtGState/BM[/Multiply/Screen/Normal]");

  // The records differ only in the blend mode. Checking both directions proves that a missing mode
  // and an extra mode both prevent a match.
  ExtGStateRecord plain = Unset();
  plain.FillAlpha = 0.5f;
  ExtGStateRecord blended = plain;
  blended.BlendMode = 12;
  CExtGState a, b;
  ASSERT_EQ(a.SetFromUserRecord(plain), 0);
  ASSERT_EQ(b.SetFromUserRecord(blended), 0);
  EXPECT_TRUE(a.EqualsUserRecord(plain));
  EXPECT_FALSE(a.EqualsUserRecord(blended));
  EXPECT_FALSE(b.EqualsUserRecord(plain));
  EXPECT_TRUE(b.EqualsUserRecord(blended));
  // A state with entries the record cannot carry is never shared.
  a.softMask = std::make_unique<NameHolder>();
  // A holder with a name and no object is written as that name, here /SMask/None.
  ASSERT_EQ(a.softMask->name.Set("None", 4, false), 0);
  EXPECT_FALSE(a.EqualsUserRecord(plain));
  EXPECT_EQ(Dictionary(a), "/Type/ExtGState/ca 0.5/SMask/None");
}

TEST(ShadingDict, ExtendFlagsMatrixAndMissingParts) {
  CDeviceRGBColorSpace rgb;
  CExponentialFunction function;
  ASSERT_EQ(function.InitFromColors(1, 0x0000FF, 0xFF0000, 3), 0);
  // This gives the function object number 7 without a numbering pass, which is where "/Function 7
  // 0 R" comes from.
  function.id.word |= 7;
  struct Case {
    // Bit 1 extends the start and bit 2 the end, so 2 gives [false true]. With 0 the entry is left
    // out.
    uint8_t extend;
    const char* entry;  // "": no /Extend
  };
  for (const Case& c : {Case{3, "/Extend[true true]"}, Case{2, "/Extend[false true]"}, Case{1, "/Extend[true false]"},
                        Case{0, ""}}) {
    // The shading type is not set, and the expected text shows that a new object is of type 2.
    CShading shading;
    shading.colorSpace = &rgb;
    shading.function = &function;
    for (float v : {10.0f, 20.0f, 30.0f, 40.0f}) shading.coords.Push(v);
    shading.extend = c.extend;
    CStream out(256);
    // Write closes the dictionary and the object itself, but the "N 0 obj" line and the opening <<
    // are not part of its output.
    ASSERT_EQ(shading.Write(out), 0);
    // The whole object's tail, byte for byte: nothing after "endobj\r".
    EXPECT_EQ(StreamText(out), std::string("/Type/Shading/ShadingType 2/ColorSpace/DeviceRGB/Coords[10 20 30 40]") +
                                   c.entry + "/Function 7 0 R>>\rendobj\r");
  }

  CShading functional;
  functional.shadingType = 1;
  functional.function = &function;
  // The six numbers are the identity matrix, which readers assume when /Matrix is absent.
  functional.matrix.reset(new double[6]{1, 0, 0, 1, 0, 0});
  CStream out(128);
  ASSERT_EQ(functional.Write(out), 0);
  EXPECT_EQ(StreamText(out).find("/Matrix"), std::string::npos) << "the identity is not written";
  // One changed number, a shift of 5 along x, is enough for the matrix to be written in full.
  functional.matrix[4] = 5;
  CStream moved(128);
  ASSERT_EQ(functional.Write(moved), 0);
  EXPECT_NE(StreamText(moved).find("/Matrix[1 0 0 1 5 0]"), std::string::npos) << StreamText(moved);

  // A new shading has neither function nor coordinates, so types 2, 3 and 4 lack their parts. 0
  // and 8 lie outside the types 1 to 7 that PDF defines and give the same error.
  for (int32_t type : {0, 2, 3, 4, 8}) {
    CShading broken;
    broken.shadingType = type;
    CStream sink(64);
    EXPECT_EQ(broken.Write(sink), kShadingIncomplete) << type;
  }
}
