// The document object's defaults, FreePDF, colours and the graphics state.
#include <gtest/gtest.h>

#include <memory>

#include "document/graphics_state.h"
#include "document/pdf.h"
#include "foundation/alloc.h"

using namespace ZADADU;

namespace {

// All checks read the fields straight after construction, so the constructor alone has to supply
// these values; no create call runs first.
TEST(DocumentTest, NewObjectHasNoDocumentAndTheDefaults) {
  CPDF doc;
  EXPECT_FALSE(doc.HaveOpenDoc());
  EXPECT_FALSE(doc.HaveOpenPage());
  EXPECT_EQ(doc.defaultPageBox[2], 595);
  EXPECT_EQ(doc.defaultPageBox[3], 842);
  EXPECT_EQ(doc.resolution, 150);
  EXPECT_EQ(doc.jpegQuality, 70);
  EXPECT_EQ(doc.compressionLevel, 1);
  EXPECT_EQ(doc.metaConvFlags, 0);
  EXPECT_EQ(doc.emfFrameDPIX, 100);
  EXPECT_EQ(doc.wmfPixelPerInch, 2400);
  EXPECT_EQ(doc.catalog.pageLayout, 6);
  // Bit 0 is clear and bits 1 to 27 are set, so the default is not simply "all bits on".
  EXPECT_EQ(doc.importFlags, 0x0FFFFFFE);
  // Index 0 is a real slot of convRing, so the idle value has to lie outside the array.
  EXPECT_EQ(doc.convRingIndex, -1);
  EXPECT_EQ(doc.lastError, 0);
  EXPECT_EQ(doc.GetErrorMode(), 0);
}

// Each field is first moved away from its default, so the checks can tell a reset value from one
// that was left alone: resolution has to stay 300 rather than return to 150, while pageLayout has
// to go from 2 back to 6.
TEST(DocumentTest, FreePDFResetsTheDocumentAndKeepsTheSettings) {
  CPDF doc;
  auto errorProc = [](void*, int32_t, const char*, int32_t) -> int32_t { return 0; };
  int data = 0;
  doc.SetOnErrorProc(&data, errorProc);
  doc.SetErrorMode(0x2);
  doc.compressionFilter = 0;
  doc.jpegQuality = 40;
  doc.resolution = 300;
  doc.gstate.pageCoords = 1;
  doc.gstate.fontOrigin = 1;
  doc.gstate.lineWidth = 5;
  doc.lastError = MakeError(kErrArgument, 115);
  doc.flags.useSwapFile = true;
  doc.flags.useTransparency = false;
  doc.flags.trapped = true;
  doc.catalog.pageLayout = 2;
  doc.catalog.pageMode = 3;
  doc.defaultPageBox[2] = 612;
  doc.pdfVersion = 9;
  // The stream is attached by hand instead of through a create call. The document owns it through
  // the unique_ptr.
  doc.outputStream = std::make_unique<CStream>();

  EXPECT_EQ(doc.FreePDF(), 0);

  EXPECT_FALSE(doc.HaveOpenDoc());
  EXPECT_EQ(doc.catalog.pageLayout, 6);
  EXPECT_EQ(doc.catalog.pageMode, 0);
  EXPECT_EQ(doc.defaultPageBox[2], 595);
  EXPECT_EQ(doc.pdfVersion, 4);
  // The flags are split: trapped and useTransparency go back to their defaults while useSwapFile
  // stays, so FreePDF must not clear the whole flags structure at once.
  EXPECT_FALSE(doc.flags.trapped);
  EXPECT_TRUE(doc.flags.useTransparency);
  EXPECT_TRUE(doc.flags.useSwapFile);
  // The graphics state is split as well. The line width returns to 1, but the two coordinate
  // settings below stay, which is the same division that Reset(true) makes.
  EXPECT_EQ(doc.gstate.lineWidth, 1.0f);
  // What survives.
  EXPECT_EQ(doc.gstate.pageCoords, 1);
  EXPECT_EQ(doc.gstate.fontOrigin, 1);
  EXPECT_EQ(doc.compressionFilter, 0);
  EXPECT_EQ(doc.jpegQuality, 40);
  EXPECT_EQ(doc.resolution, 300);
  EXPECT_EQ(doc.errorMode, 0x2);
  // The unary plus turns the captureless lambda into a plain function pointer, so that two
  // pointers are compared.
  EXPECT_EQ(doc.onErrorProc, +errorProc);
  EXPECT_EQ(doc.onErrorData, &data);
  EXPECT_EQ(doc.lastError, MakeError(kErrArgument, 115));
}

// Once pushed, the raw pointer in savedStates belongs to the document: the test never deletes it
// and relies on FreePDF to do so.
TEST(DocumentTest, FreePDFReleasesSavedStatesAndBuffers) {
  CPDF doc;
  auto* saved = new CGraphicsState();
  // A dash entry gives the saved state content of its own, so releasing the state has to cover its
  // array too.
  ASSERT_EQ(saved->dashPattern.Push(3.0f), 0);
  ASSERT_EQ(doc.savedStates.Push(saved), 0);
  doc.convBuffer = static_cast<uint8_t*>(MemAlloc(64));
  doc.convBufferSize = 64;
  // Slot 2 is used rather than slot 0, so a release that looked only at the start of the ring
  // would be noticed.
  doc.convRing[2] = static_cast<uint8_t*>(MemAlloc(8));
  doc.convRingIndex = 2;
  doc.FreePDF();
  EXPECT_TRUE(doc.savedStates.IsEmpty());
  EXPECT_EQ(doc.convBuffer, nullptr);
  EXPECT_EQ(doc.convBufferSize, 0);
  EXPECT_EQ(doc.convRing[2], nullptr);
  EXPECT_EQ(doc.convRingIndex, -1);
  // Anything left would show up as a leak under the sanitizer.
}

// The byte order depends on the kind. Kind 1 takes the highest byte first, so 0x11223344 gives 11
// 22 33 44. Kind 0 takes the lowest first, so 0x00332211 gives 11 22 33. Kind 2 keeps only the
// lowest byte, 7F, and ignores the rest.
TEST(ColorValueTest, SetUnpacksByKind) {
  struct Case {
    int32_t kind;
    uint32_t packed;
    int32_t count;
    uint8_t components[4];
  };
  const Case cases[] = {
      {1, 0x11223344, 4, {0x11, 0x22, 0x33, 0x44}},
      {0, 0x00332211, 3, {0x11, 0x22, 0x33, 0}},
      {2, 0xAABBCC7F, 1, {0x7F, 0, 0, 0}},
      {9, 0x00332211, 3, {0x11, 0x22, 0x33, 0}},  // not a device kind: read as RGB
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ColorValue color;
    // Any non-null pointer will do here, as it is only compared and never followed. Set has to
    // clear it, or the colour would still refer to its former colour space.
    color.colorSpace = reinterpret_cast<CColorSpace*>(&color);
    color.Set(c.kind, c.packed);
    EXPECT_EQ(color.kind, c.kind);
    EXPECT_EQ(color.colorSpace, nullptr);
    // This has to stop the test on a mismatch, because the loop below relies on count to index the
    // four expected components.
    ASSERT_EQ(color.count, c.count);
    for (int32_t i = 0; i < c.count; ++i) EXPECT_EQ(color.components[i], c.components[i]) << i;
  }
}

TEST(GraphicsStateTest, CopyBringsBackEverythingButTheFlags) {
  CGraphicsState current;
  current.lineWidth = 3;
  current.lineCap = 2;
  current.fillColor.Set(1, 0x01020304);
  current.strokeColor.Set(2, 0x80);
  current.matrix[4] = 10;
  current.textScaling = 50;
  current.charSpacing = 1.5f;
  ASSERT_EQ(current.dashPattern.Push(2.0f), 0);
  ASSERT_EQ(current.dashPattern.Push(1.0f), 0);

  CGraphicsState saved;
  ASSERT_EQ(saved.CopyFrom(current), 0);
  // Wiping the state first ensures that the values checked below can only have come from the saved
  // copy.
  current.Reset(false);
  // Set after the reset and different from what the saved copy holds, so a copy that included the
  // flags would overwrite them. Flags changed between a save and a restore therefore stay in
  // force.
  current.gstateFlags = 0x18;
  current.flagBytes[0] = 1;
  ASSERT_EQ(current.CopyFrom(saved), 0);

  EXPECT_EQ(current.lineWidth, 3);
  EXPECT_EQ(current.lineCap, 2);
  EXPECT_EQ(current.fillColor.kind, 1);
  EXPECT_EQ(current.fillColor.components[3], 0x04);
  EXPECT_EQ(current.strokeColor.kind, 2);
  EXPECT_EQ(current.matrix[4], 10);
  EXPECT_EQ(current.textScaling, 50);
  EXPECT_EQ(current.charSpacing, 1.5f);
  ASSERT_EQ(current.dashPattern.GetCount(), 2);
  EXPECT_EQ(current.dashPattern[1], 1.0f);
  EXPECT_EQ(current.gstateFlags, 0x18);
  EXPECT_EQ(current.flagBytes[0], 1);
}

TEST(GraphicsStateTest, ResetKeepsDeviceColoursAndOptionallyCoordinates) {
  CGraphicsState state;
  state.fillColor.Set(1, 0x11223344);
  // The kind is written directly, without Set, to imitate a colour that Reset cannot keep. It has
  // to become kind 0 with three zero components, while the kind 1 fill colour survives.
  state.strokeColor.kind = 9;  // a colour of a colour-space object
  state.strokeColor.components[0] = 0x55;
  state.pageCoords = 1;
  state.fontOrigin = 1;
  state.matrix[0] = 2;
  ASSERT_EQ(state.dashPattern.Push(4.0f), 0);

  state.Reset(true);
  EXPECT_EQ(state.fillColor.kind, 1);
  EXPECT_EQ(state.fillColor.components[0], 0x11);
  EXPECT_EQ(state.strokeColor.kind, 0);
  EXPECT_EQ(state.strokeColor.count, 3);
  EXPECT_EQ(state.strokeColor.components[0], 0);
  EXPECT_EQ(state.pageCoords, 1);
  EXPECT_EQ(state.fontOrigin, 1);
  EXPECT_EQ(state.matrix[0], 1);
  EXPECT_EQ(state.dashPattern.GetCount(), 0);
  EXPECT_EQ(state.miterLimit, 1.414f);

  // The second reset starts from the coordinates the first one kept, so the zeros below are the
  // work of the false argument alone.
  state.Reset(false);
  EXPECT_EQ(state.pageCoords, 0);
  EXPECT_EQ(state.fontOrigin, 0);
}

}  // namespace
