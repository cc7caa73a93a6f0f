// The record walk: dispatch, debug traces, the end rules and the
// device-context records.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/alloc.h"
#include "metafile/emf_test_util.h"
#include "support/emf_writer.h"

using namespace ZADADU;
using zizi_test::EmfWriter;
using zizi_test::LoadAndWalk;

namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

TEST(RecordWalk, DebugTracesEveryRecordAndTheTransforms) {
  EmfWriter w;
  w.Raw(1, std::vector<uint8_t>(8, 0));  // a HEADER record inside the walk
  w.Record(13, {0, 0});                  // SETBRUSHORGEX
  w.SetMapMode(8).SetWindowOrg(10, 20).SetWindowExt(100, 200);
  w.SetViewportOrg(1, 2).SetViewportExt(50, 50);
  w.SetWorldTransform(2, 0, 0, 2, 10, 20);
  w.ModifyWorldTransform(1, 0, 0, 1, 5, 0, 3);
  // A save on an empty stack and the restore that undoes it both trace 0.
  w.SaveDC().RestoreDC(-1);
  // Types 69 and 500 both trace as unknown, and neither stops the walk: the polyline after them is
  // still reached.
  w.Record(69, {});
  w.Record(500, {});
  w.Record(4, {0, 0, 0, 0, 0});  // POLYLINE: its handler comes with the paths
  w.Eof();
  const auto run = LoadAndWalk(w.Bytes());
  ASSERT_EQ(run.load, 0);
  ASSERT_EQ(run.convert, 0);
  const std::string expected =
      "%EMF Header32\n"
      "%SetBrushOrgEx32\n"
      "%SetMapMode32: 8\n"
      "%SetWindowOrgEx32  : 10 20\n"
      "%SetWindowExtEx32  : 100 200\n"
      "%SetViewPortOrgEx32: 1 2\n"
      "%SetViewPortExtEx32: 50 50\n"
      "%SetWorldTransform:    2 0 0 2 10 20\n"
      "%ModifyWorldTransform: 1 0 0 1 5 0\n"
      "%SaveStack: 0\n"
      "%RestoreStack: 0\n"
      "%Unknown record!\n"
      "%Unknown record!\n"
      "%Polyline32\n";
  // The whole text is compared, so the order of the records and the spacing inside each trace line
  // count. The EOF record leaves no line, and the mode of ModifyWorldTransform is not printed.
  EXPECT_EQ(run.Text(), expected);
}

TEST(RecordWalk, WithoutDebugFlagNothingIsWritten) {
  EmfWriter w;
  w.SetMapMode(8).SetWindowExt(10, 10).SaveDC().RestoreDC(-1).Eof();
  // A flags argument of 0 turns the traces off. The records only change state, so with no traces
  // the content stays empty.
  const auto run = LoadAndWalk(w.Bytes(), 0);
  ASSERT_EQ(run.convert, 0);
  EXPECT_EQ(run.Text(), "");
}

// Each case: what follows a SETBRUSHORGEX record, and whether a second
// SETBRUSHORGEX after it is still walked.
struct EndCase {
  const char* name;
  uint32_t type;
  int64_t size;  // -1: the real size
  bool walksOn;
};

TEST(RecordWalk, EndRules) {
  const EndCase cases[] = {
      {"size 0 ends", 13, 0, false},
      {"size 4 ends like 0", 13, 4, false},
      {"size beyond the end ends", 13, 1 << 30, false},
      {"size 0xFFFFFFF8 ends", 13, 0xFFFFFFF8LL, false},
      {"EOF ends", 14, -1, false},
      {"a normal record goes on", 13, -1, true},
  };
  for (const EndCase& c : cases) {
    EmfWriter w;
    // The body is always 12 bytes, 20 with the type and size fields; c.size only changes what the
    // size field claims. The claim 0xFFFFFFF8 tests overflow: added to an offset in 32 bits it
    // would land 8 bytes back.
    w.Raw(c.type, std::vector<uint8_t>(12, 0), c.size);
    // The SetWindowOrg record is the marker: its trace appears only if the walk got past the
    // record under test.
    w.Record(9, {7, 7}).SetWindowOrg(3, 4).Eof();
    const auto run = LoadAndWalk(w.Bytes());
    // A bad size ends the walk quietly, just as EOF does; neither is reported as an error.
    ASSERT_EQ(run.convert, 0) << c.name;
    EXPECT_EQ(Contains(run.Text(), "SetWindowOrgEx32  : 3 4"), c.walksOn) << c.name;
  }
}

TEST(RecordWalk, MetafileWithoutEofWalksToItsLastWholeRecord) {
  EmfWriter w;
  w.SetWindowOrg(1, 1).SetWindowOrg(2, 2);
  auto bytes = w.Bytes();
  // The second record keeps 13 of its 16 bytes, so its size field reaches past the buffer. It is
  // dropped whole, and the conversion still succeeds.
  bytes.resize(bytes.size() - 3);  // the second record is cut
  const auto run = LoadAndWalk(bytes);
  ASSERT_EQ(run.convert, 0);
  EXPECT_TRUE(Contains(run.Text(), ": 1 1"));
  EXPECT_FALSE(Contains(run.Text(), ": 2 2"));
}

TEST(RecordWalk, ShortRecordsChangeNothing) {
  EmfWriter w;
  // Raw adds 8 bytes of type and size to the body, so these records come to 28, 32, 12 and 8
  // bytes, each 4 short of what its handler needs.
  w.Raw(35, std::vector<uint8_t>(20, 0));  // SETWORLDTRANSFORM needs 32 bytes
  w.Raw(36, std::vector<uint8_t>(24, 0));  // MODIFYWORLDTRANSFORM needs 36
  w.Raw(10, std::vector<uint8_t>(4, 0));   // SETWINDOWORGEX needs 16
  w.Raw(34, {});                           // RESTOREDC needs 12
  w.Eof();
  const auto run = LoadAndWalk(w.Bytes());
  ASSERT_EQ(run.convert, 0);
  // The traces are on here, so the empty text shows that a short record is rejected before its
  // trace is written.
  EXPECT_EQ(run.Text(), "");
  EXPECT_EQ(run.conv->GetDCState().worldTransform, PDFMatrix());
}

TEST(RecordWalk, RestoreDCByRelativeIndex) {
  struct Case {
    int32_t restore;
    int32_t depthAfter;
    double worldScaleAfter;
  };
  // Save at scale 1, set 2, save, set 3: -1 goes back to 2, -2 and -3 to 1.
  const Case cases[] = {{-1, 1, 2}, {-2, 0, 1}, {-3, 0, 1}, {0, 2, 3}, {1, 2, 3},
                        {INT32_MIN, 0, 1}};
  // Two saves give a depth of 2. A negative index drops that many levels and stops at the first
  // saved state, so -3 ends like -2. Indexes 0 and 1 restore nothing. INT32_MIN is in the list
  // because its negation does not fit in an int32_t.
  for (const Case& c : cases) {
    EmfWriter w;
    w.SaveDC().SetWorldTransform(2, 0, 0, 2, 0, 0).SaveDC().SetWorldTransform(3, 0, 0, 3, 0, 0);
    w.RestoreDC(c.restore).Eof();
    const auto run = LoadAndWalk(w.Bytes(), 0);
    ASSERT_EQ(run.convert, 0);
    EXPECT_EQ(run.conv->GetSaveDepth(), c.depthAfter) << c.restore;
    EXPECT_EQ(run.conv->GetDCState().worldTransform.a, c.worldScaleAfter) << c.restore;
    // The combined matrix has to be rebuilt by the restore; a stale one would still have the scale
    // 3.
    EXPECT_EQ(run.conv->GetCombinedMatrix().a, c.worldScaleAfter) << c.restore;
    if (c.depthAfter == 0) {
      // With nothing left on the stack the base state is the current state itself, so the
      // addresses are compared, not the contents.
      EXPECT_EQ(run.conv->GetBaseState(), &run.conv->GetDCState());
    }
  }
}

TEST(RecordWalk, FailedSaveDCKeepsAUsableBaseState) {
  EmfWriter w;
  w.SaveDC().SaveDC().RestoreDC(-1).Eof();
  const auto bytes = w.Bytes();
  zizi_test::WalkRun run;
  // Built by hand instead of through LoadAndWalk, because the allocation failure has to be armed
  // between loading and converting.
  run.conv = std::make_unique<CEMFConverter>(nullptr, nullptr, 0, 0, 0, nullptr, nullptr,
                                             run.content.get());
  ASSERT_EQ(run.conv->LoadBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, 0, 0),
            0);
  alloc_seam::FailAfter(0);
  const EngineResult r = run.conv->Convert(0, 4.0);
  // Reset comes before the checks, so that the failure stays confined to Convert.
  alloc_seam::Reset();
  EXPECT_EQ(r, kOutOfMemory);
  // The save that failed must not be counted, or the base state would refer to a level that was
  // never stored.
  EXPECT_EQ(run.conv->GetSaveDepth(), 0);
  EXPECT_EQ(run.conv->GetBaseState(), &run.conv->GetDCState());
}

TEST(RecordWalk, TextModeWindowExtentKeepsOneToOne) {
  EmfWriter w;
  w.SetMapMode(1).SetWindowExt(1000, 10).SetViewportExt(3, 7).Eof();
  const auto run = LoadAndWalk(w.Bytes(), 0);
  ASSERT_EQ(run.convert, 0);
  // If mode 1 used the extents, the scales would be 3 / 1000 and 7 / 10; the identity shows that
  // they are ignored.
  EXPECT_EQ(run.conv->GetCombinedMatrix(), PDFMatrix());
}

TEST(RecordWalk, AnisotropicMappingReachesTheCombinedMatrix) {
  EmfWriter w;
  w.SetMapMode(8).SetWindowOrg(100, 100).SetWindowExt(1000, 2000).SetViewportExt(500, 500).Eof();
  const auto run = LoadAndWalk(w.Bytes(), 0);
  ASSERT_EQ(run.convert, 0);
  const PDFMatrix& m = run.conv->GetCombinedMatrix();
  // Viewport over window extent: 500 / 1000 = 0.5 across and 500 / 2000 = 0.25 down.
  EXPECT_DOUBLE_EQ(m.a, 0.5);
  EXPECT_DOUBLE_EQ(m.d, 0.25);
  // The window origin has to land on the viewport origin, which was left at 0.
  double x = 100, y = 100;
  m.TransformPoint(x, y);
  EXPECT_DOUBLE_EQ(x, 0);
  EXPECT_DOUBLE_EQ(y, 0);
}

TEST(RecordWalk, ZeroExtentInAnisotropicModeFallsBackToTheBounds) {
  EmfWriter w;
  // A window width of 0 gives no ratio to scale by. The result is 1:1 in both directions, so the
  // height of 50 is not used either.
  w.SetMapMode(8).SetWindowExt(0, 50).SetWindowOrg(0, 0).Eof();
  const auto run = LoadAndWalk(w.Bytes(), 0);
  ASSERT_EQ(run.convert, 0);
  EXPECT_EQ(run.conv->GetCombinedMatrix(), PDFMatrix());
}

TEST(RecordWalk, WorldTransformRules) {
  struct Case {
    const char* name;
    float m[6];
    int32_t mode;  // 0: SETWORLDTRANSFORM
    PDFMatrix expected;
  };
  // Each starts from a world transform of scale 2 and offset (1, 1).
  const Case cases[] = {
      {"all four linear values 0 act as identity", {0, 0, 0, 0, 5, 6}, 0, {1, 0, 0, 1, 5, 6}},
      {"NaN and tiny values become 0", {NAN, 1, 1e-7f, 1, 0, 0}, 0, {0, 1, 0, 1, 0, 0}},
      {"infinity becomes 0", {INFINITY, 0, 0, 1, 0, 0}, 0, {0, 0, 0, 1, 0, 0}},
      {"mode 1 resets", {3, 0, 0, 3, 0, 0}, 1, {1, 0, 0, 1, 0, 0}},
      {"mode 2 applies X first", {1, 0, 0, 1, 10, 0}, 2, {2, 0, 0, 2, 21, 1}},
      {"mode 3 applies X after", {1, 0, 0, 1, 10, 0}, 3, {2, 0, 0, 2, 11, 1}},
      {"mode 4 replaces", {3, 0, 0, 3, 7, 7}, 4, {3, 0, 0, 3, 7, 7}},
  };
  for (const Case& c : cases) {
    EmfWriter w;
    // The start differs from the identity so that the order shows: in mode 2 the offset 10 is
    // scaled first, 10 * 2 + 1 = 21, and in mode 3 it is added last, 1 + 10 = 11. Mode 1 ignores
    // the values it is given. In the infinity case one linear value is still 1, so the identity
    // rule does not step in.
    w.SetWorldTransform(2, 0, 0, 2, 1, 1);
    if (c.mode == 0)
      w.SetWorldTransform(c.m[0], c.m[1], c.m[2], c.m[3], c.m[4], c.m[5]);
    else
      w.ModifyWorldTransform(c.m[0], c.m[1], c.m[2], c.m[3], c.m[4], c.m[5], c.mode);
    w.Eof();
    const auto run = LoadAndWalk(w.Bytes(), 0);
    ASSERT_EQ(run.convert, 0) << c.name;
    EXPECT_EQ(run.conv->GetDCState().worldTransform, c.expected) << c.name;
  }
}

TEST(RecordWalk, ClipToBoundsWrapsTheContent) {
  EmfWriter w;
  w.Eof();
  // The header's bounds (999 x 799) match the frame in device pixels
  // (1000 x 800.79), which fills the output and is clipped to.
  const auto run = LoadAndWalk(w.Bytes(), kMcClipToBounds);
  ASSERT_EQ(run.convert, 0);
  // The q and Q pair is written even though the metafile draws nothing.
  EXPECT_EQ(run.Text(), "q\n0 0 1000 800.78818 re\nW n\nQ\n");
}

TEST(RecordWalk, BitmapRecordsAreSkippedWhenImagesAreOff) {
  EmfWriter w;
  // The bodies hold one value and no bitmap. With images off each record still leaves its one
  // trace line and nothing is drawn.
  w.Record(76, {0}).Record(114, {0}).Eof();
  const auto run = LoadAndWalk(w.Bytes(), kMcDebug | kMcNoImages);
  ASSERT_EQ(run.convert, 0);
  EXPECT_EQ(run.Text(), "%Images are disabled!\n%AlphaBlend\n");
}

TEST(RecordWalk, TransparentBackgroundFlag) {
  CStream content(128);
  CEMFConverter opaque(nullptr, nullptr, 0, 0, 0, nullptr, nullptr, &content);
  CEMFConverter clear(nullptr, nullptr, 0, 0, kMcTransparentBk, nullptr, nullptr, &content);
  // The flag takes effect in the constructor: no metafile has been loaded, and the two states
  // already differ.
  EXPECT_TRUE(opaque.GetDCState().flags & kDcOpaque);
  EXPECT_FALSE(clear.GetDCState().flags & kDcOpaque);
  EXPECT_FALSE(clear.MayRenderAsBitmap());
}

TEST(RecordWalk, InternalPlacementGoesIntoTheCombinedMatrix) {
  EmfWriter w;
  w.SetWorldTransform(1, 0, 0, 1, 10, 0).Eof();
  const auto bytes = w.Bytes();
  CStream content(128);
  CEMFConverter conv(nullptr, nullptr, 0, 0, kMcInternalPlacement, nullptr, nullptr, &content);
  ASSERT_EQ(conv.LoadBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, 0, 0), 0);
  // Set after loading and before Convert, which folds it into the combined matrix.
  conv.SetPlacementMatrix(PDFMatrix(2, 0, 0, -2, 5, 800));
  ASSERT_EQ(conv.Convert(0, 4.0), 0);
  // World first, then the placement: x' = 2 (x + 10) + 5.
  EXPECT_EQ(conv.GetCombinedMatrix(), PDFMatrix(2, 0, 0, -2, 25, 800));
  // The placement lives in the matrix alone; no cm operator is written for it.
  EXPECT_EQ(content.GetBufferSize(), 0u);
}

TEST(DCState, CopiesOwnTheirDashText) {
  CDCState a;
  const uint8_t dash[] = "[3 1]0 d\n";
  // The count of 9 leaves out the literal's terminating zero.
  ASSERT_EQ(a.dashText.Append(dash, 9), 9);
  a.penWidth = 3;
  a.mapping.scaleX = 7;
  CDCState b(a);
  // Changing the source after the copy shows whether the two share a buffer; b must still start
  // with '['.
  a.dashText[0] = 'X';
  EXPECT_EQ(b.dashText.GetCount(), 9);
  EXPECT_EQ(b.dashText[0], '[');
  EXPECT_EQ(b.penWidth, 3);
  EXPECT_EQ(b.mapping.scaleX, 7);
  // Armed before c is declared, so default construction has to manage without allocating; the
  // failure is meant for the copy of the dash text in the assignment.
  alloc_seam::FailAfter(0);
  CDCState c;
  EXPECT_THROW(c = a, CDrvException);
  alloc_seam::Reset();
  // After the throw c holds no dash text, neither a part of it nor a count without a buffer.
  EXPECT_EQ(c.dashText.GetCount(), 0);
}
