// Pages, templates and patterns: boxes, rotation, resources, their
// dictionaries and the swap file.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "foundation/stream.h"
#include "output/action.h"
#include "output/page.h"
#include "output/page_support.h"
#include "output/swap_file.h"
#include "security/security_handler.h"
#include "support/alloc_failure.h"
#include "support/stream_text.h"
#include "support/test_paths.h"

using namespace ZADADU;

namespace {

using page_test::Dictionary;
using page_test::NamedResource;
using zizi_test::StreamText;

// Drives pages, templates and patterns through the calls that shape them, then checks the exact
// dictionary text, the getters or the swap counters. Tables pair a setup lambda with its expected
// text, and a fresh page per case keeps state from leaking between them. Resources, actions and
// swap files are attached by raw pointer and stay owned by the test. The swap tests follow content
// from memory to the temporary file with SwapOut and back with CloseContent.
TEST(PageTest, DictionaryText) {
  NamedResource font(kResFont, "/F1", 7), image(kResImage, "/IMabc", 8), cs(kResColorSpace, "/CS1", 9),
      templ(kResTemplate, "/TLx", 10), gs(kResExtGState, "/GS1", 11);
  struct Case {
    const char* name;
    std::function<void(CPage&)> setup;
    const char* expected;
  };
  const Case cases[] = {
      {"new page", [](CPage&) {},
       "/Type/Page/Parent 3 0 R/Contents 5 0 R/MediaBox[0 0 595 842]/Resources<</ProcSet[/PDF]>>>>\rendobj\r"},
      {"narrow crop box",
       [](CPage& p) {
         // 10 to 10.5 is half a unit wide, so the box is dropped and the text equals that of a new
         // page.
         const double crop[4] = {10, 10, 10.5, 800};
         p.SetBox(kBoxCrop, crop);
       },
       "/Type/Page/Parent 3 0 R/Contents 5 0 R/MediaBox[0 0 595 842]/Resources<</ProcSet[/PDF]>>>>\rendobj\r"},
      {"boxes and rotation",
       [](CPage& p) {
         const double crop[4] = {10, 10, 12, 800}, art[4] = {1, 2, 100.25, 200}, trim[4] = {5, 5, 5.5, 9};
         p.SetBox(kBoxCrop, crop);
         p.SetBox(kBoxArt, art);
         p.SetBox(kBoxTrim, trim);  // narrower than 1: removed
         p.rotate = 90;
       },
       "/Type/Page/Parent 3 0 R/Contents 5 0 R/MediaBox[0 0 595 842]/ArtBox[1 2 100.25 200]"
       "/CropBox[10 10 12 800]/Rotate 90/Resources<</ProcSet[/PDF]>>>>\rendobj\r"},
      {"fonts and images",
       [&](CPage& p) {
         p.AddResource(&image);
         p.AddResource(&font);
       },
       "/Type/Page/Parent 3 0 R/Contents 5 0 R/MediaBox[0 0 595 842]/Resources<</ProcSet[/PDF/Text/ImageB/ImageC/"
       "ImageI]/Font<</F1 7 0 R>>/XObject<</IMabc 8 0 R>>>>>>\rendobj\r"},
      {"fonts only", [&](CPage& p) { p.AddResource(&font); },
       "/Type/Page/Parent 3 0 R/Contents 5 0 R/MediaBox[0 0 595 842]/Resources<</ProcSet[/PDF/Text]/Font<</F1 7 0 "
       "R>>>>>>\rendobj\r"},
      {"one resource under two names, templates before images",
       [&](CPage& p) {
         p.AddResource(&image);
         // 11 is the length of the name without its terminator. The own-name entry added next does
         // not replace this one, so object 9 is listed twice.
         p.AddNamedResource(&cs, "/DefaultRGB", 11);
         p.AddResource(&cs);
         p.AddResource(&gs);
         p.AddResource(&templ);
       },
       "/Type/Page/Parent 3 0 R/Contents 5 0 R/MediaBox[0 0 595 842]/Resources<</ProcSet[/PDF/Text/ImageB/ImageC/"
       "ImageI]/ColorSpace<</DefaultRGB 9 0 R/CS1 9 0 R>>/ExtGState<</GS1 11 0 R>>/XObject<</TLx 10 0 R/IMabc 8 0 "
       "R>>>>>>\rendobj\r"},
      {"page-level keys",
       [](CPage& p) {
         // The page owns this buffer. Nine characters and the terminator fit in 16, and the
         // parentheses come out with backslashes in the PDF string.
         p.lastModified.reset(new char[16]);
         std::strcpy(p.lastModified.get(), "D:2026(x)");
         p.structParents = 2;
         p.tabOrder = 2;
         p.userUnit = 2.5f;
         p.duration = 4;
         p.SetNoResources();
       },
       // Without resources of its own the page keeps its other keys.
       "/Type/Page/Parent 3 0 R/Contents 5 0 R/MediaBox[0 0 595 842]/LastModified(D:2026\\(x\\))/StructParents 2"
       "/Tabs/S/UserUnit 2.5/Dur 4>>\rendobj\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPage page;
    page.treeParent = 3;
    page.contentNumber = 5;
    c.setup(page);
    EXPECT_EQ(Dictionary(page), c.expected);
    EXPECT_TRUE(page.header.IsNumbered());
  }
}

// The kind picks the layout. A form template turns its media box into /BBox and stops after
// /Resources with the dictionary still open, while a named template is a closed object with
// /Contents but no /Parent.
TEST(PageTest, TemplateAndNamedTemplateDictionaries) {
  CPage templ;
  templ.kind = kPageKindTemplate;
  const double box[4] = {0, 0, 100, 50.5};
  templ.SetBox(kBoxMedia, box);
  const double m[6] = {1, 0, 0, 1, 10, 20};
  ASSERT_EQ(templ.SetMatrix(m), 0);
  templ.structParents = 4;  // its tagged content has parent-tree entry 4
  EXPECT_EQ(Dictionary(templ),
            "/Subtype/Form/BBox[0 0 100 50.5]/Matrix[1 0 0 1 10 20]/StructParents 4/Resources<</ProcSet[/PDF]>>");

  // An identity matrix and a structParents of -1 both mean no entry, so the keys written above
  // must disappear again.
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  ASSERT_EQ(templ.SetMatrix(identity), 0);
  templ.structParents = -1;
  EXPECT_EQ(Dictionary(templ), "/Subtype/Form/BBox[0 0 100 50.5]/Resources<</ProcSet[/PDF]>>");

  CPage named;
  named.kind = kPageKindNamedTemplate;
  named.contentNumber = 12;
  EXPECT_EQ(Dictionary(named),
            "/Type/Template/Contents 12 0 R/MediaBox[0 0 595 842]/Resources<</ProcSet[/PDF]>>>>\rendobj\r");
}

TEST(PageTest, PatternDictionaries) {
  CPattern tiling;
  tiling.SetParams(nullptr, 0, 1, 20, 10);
  EXPECT_EQ(Dictionary(tiling),
            "/Type/Pattern/PatternType 1/PaintType 1/TilingType 2/BBox[0 0 20 10]/XStep 20/YStep 10"
            "/Resources<</ProcSet[/PDF]>>");
  tiling.patternType = 1;
  // The steps are independent of the box: the cell stays 20 by 10 while it repeats at 5 and 6.
  tiling.xStep = 5;
  tiling.yStep = 6;
  // 1.006 is written as 1.01, with two decimals.
  const double m[6] = {2, 0, 0, 2, 1.006, 0};
  tiling.SetMatrix(m);
  EXPECT_EQ(Dictionary(tiling),
            "/Type/Pattern/PatternType 1/PaintType 2/TilingType 2/BBox[0 0 20 10]/XStep 5/YStep 6"
            "/Matrix[2 0 0 2 1.01 0]/Resources<</ProcSet[/PDF]>>");

  CPattern shading;
  shading.patternType = 2;
  CStream out(128);
  CSecurityHandler plain;
  // A shading pattern cannot be written before its shading is set. The call is made directly
  // because the Dictionary helper expects success.
  EXPECT_EQ(shading.WriteDictionary(out, plain), MakeError(kErrFatal, 105));
  NamedResource sh(kResShading, "/SH1", 21), gs(kResExtGState, "/GS1", 22);
  shading.shading = &sh;
  shading.extGState = &gs;
  EXPECT_EQ(Dictionary(shading), "/Type/Pattern/PatternType 2/Shading 21 0 R/ExtGState 22 0 R>>\rendobj\r");

  CPattern unknown;
  unknown.patternType = 3;
  EXPECT_EQ(unknown.WriteDictionary(out, plain), MakeError(kErrFatal, 105));
}

// The translation moves the turned area back into the positive quadrant. For 90 degrees, x' = 100
// - y and y' = x, so the corner (200, 100) lands on (0, 200). Negative angles match their positive
// equivalents, -270 with 90.
TEST(PageTest, RotationMatrices) {
  struct Case {
    int32_t degrees;
    double m[6];
  };
  const Case cases[] = {
      {90, {0, 1, -1, 0, 100, 0}},   {-270, {0, 1, -1, 0, 100, 0}}, {180, {-1, 0, 0, -1, 200, 100}},
      {270, {0, -1, 1, 0, 0, 200}},  {-90, {0, -1, 1, 0, 0, 200}},  {0, {1, 0, 0, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    CPage page;
    ASSERT_EQ(page.SetRotationMatrix(c.degrees, 200, 100), 0);
    // Around zero this comparison allows practically no slack, so a cosine left at 6e-17 instead
    // of 0 would fail.
    for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(page.GetMatrix()[i], c.m[i]) << i;
  }
}

TEST(PageTest, BoxesAndTheirAxes) {
  CPage page;
  double box[4];
  EXPECT_TRUE(page.GetBox(kBoxMedia, box));
  EXPECT_FALSE(page.GetBox(kBoxCrop, box));
  EXPECT_FALSE(page.GetBox(kBoxArt, box));
  const double crop[4] = {0, 0, 2, 800};
  page.SetBox(kBoxCrop, crop);
  EXPECT_TRUE(page.GetBox(kBoxCrop, box));
  EXPECT_EQ(page.SetBox(7, crop), kUndefinedEnum);

  // Swapping exchanges x and y in the boxes, 595 by 842 becoming 842 by 595, and a flag on the
  // page makes the second call do nothing. RestoreBoxAxes also clears the orientation flag set
  // below.
  page.SwapBoxAxes();
  page.SwapBoxAxes();  // once only
  page.SetOrientationFlag(true);
  EXPECT_EQ(page.mediaBox[2], 842);
  EXPECT_EQ(page.mediaBox[3], 595);
  EXPECT_EQ(page.cropBox[2], 800);
  page.RestoreBoxAxes();
  EXPECT_EQ(page.mediaBox[2], 595);
  EXPECT_EQ(page.cropBox[3], 800);
  EXPECT_FALSE(page.GetOrientationFlag());

  const double bleed[4] = {0, 0, 10, 20};
  page.SetBox(kBoxBleed, bleed);
  CPage scaled;
  // The factors apply by axis: 595 * 2 = 1190 across and 842 * 0.5 = 421 up.
  ASSERT_EQ(page.CopyScaledBoxes(&scaled, 2, 0.5f), 0);
  EXPECT_EQ(scaled.mediaBox[2], 1190);
  EXPECT_EQ(scaled.mediaBox[3], 421);
  ASSERT_TRUE(scaled.GetBox(kBoxBleed, box));
  EXPECT_EQ(box[2], 20);
  EXPECT_EQ(box[3], 10);
}

TEST(PageTest, ResourceListKeepsFlagsAndRejectsUnknownKinds) {
  CPage page;
  NamedResource font(kResFont, "/F1", 1), image(kResImage, "/IM1", 2);
  CResource bad(4), beyond(10);
  // Kinds 4 and 10 are refused before they reach the list. The second add of the font succeeds
  // without a new entry, so the count below is 2.
  EXPECT_EQ(page.AddResource(&bad), kUndefinedEnum);
  EXPECT_EQ(page.AddResource(&beyond), kUndefinedEnum);
  EXPECT_EQ(page.AddResource(&font), 0);
  EXPECT_EQ(page.AddResource(&font), 0);
  EXPECT_EQ(page.AddResource(&image), 0);
  EXPECT_EQ(page.resources.GetCount(), 2);
  EXPECT_TRUE(page.UsesFonts());
  EXPECT_TRUE(page.UsesImages());
  EXPECT_EQ(page.RemoveResource(&font), 0);
  EXPECT_EQ(page.RemoveResource(&font), -1);
  // Both flags are set before clearing to show that ClearResources resets what the resources
  // caused and leaves these two alone.
  page.SwapBoxAxes();
  page.SetNoResources();
  page.ClearResources();
  EXPECT_EQ(page.resources.GetCount(), 0);
  EXPECT_FALSE(page.UsesImages());
  EXPECT_TRUE(page.HasNoResources());
  EXPECT_NE(page.flags & kPageAxesSwapped, 0u);
}

TEST(PageTest, DefaultColorSpacesAreFoundByName) {
  CPage page;
  NamedResource cmyk(kResColorSpace, "/CS1", 1), rgb(kResColorSpace, "/CS2", 2);
  // The lookup goes by the name given here, not by the resource's own /CS1; the second space,
  // listed as /CS2, is therefore no default.
  page.AddNamedResource(&cmyk, "/DefaultCMYK", 12);
  page.AddResource(&rgb);
  EXPECT_EQ(page.FindDefaultCMYK(), &cmyk);
  EXPECT_EQ(page.FindDefaultRGB(), nullptr);
}

TEST(PageTest, MovePageObjectsKeepsTheOthersOwn) {
  CPage from, to;
  ObjectId group, theirs, trans, action1, action2;
  from.group = &group;
  to.group = &theirs;
  from.transition = &trans;
  ASSERT_EQ(from.actions.Push({&action1, 1}), 0);
  ASSERT_EQ(to.actions.Push({&action2, 0}), 0);
  // Moving fills gaps but does not overwrite: the group already in the target stays, the
  // transition is handed over and the actions are appended. The source is emptied even of the
  // group that was not taken.
  ASSERT_EQ(from.MovePageObjectsTo(&to), 0);
  EXPECT_EQ(to.group, &theirs);
  EXPECT_EQ(to.transition, &trans);
  EXPECT_EQ(from.group, nullptr);
  EXPECT_EQ(from.transition, nullptr);
  ASSERT_EQ(to.actions.GetCount(), 2);
  EXPECT_EQ(to.actions[1].action, &action1);
  EXPECT_EQ(from.actions.GetCount(), 0);
}

TEST(PageTest, AdditionalActionsInTheDictionary) {
  CPage page;
  CAction open, close, unused, gone;
  open.id.word = kObjInUse | kObjNumbered | 31;
  close.id.word = kObjInUse | kObjNumbered | 32;
  unused.id.word = 0;
  // A chain whose only action is left out (its page is gone) has no entry.
  gone.id.word = kObjInUse | kObjNumbered | 33;
  gone.skipped = true;
  page.actions.Push({&open.id, 1});
  // Shares event 1 with the open action, so writing it would give /O twice.
  page.actions.Push({&unused.id, 1});
  page.actions.Push({&gone.id, 2});
  page.actions.Push({&close.id, 2});
  page.SetNoResources();
  EXPECT_EQ(Dictionary(page),
            "/Type/Page/Parent 0 0 R/Contents 0 0 R/MediaBox[0 0 595 842]/AA<</O 31 0 R/C 32 0 R>>>>\rendobj\r");
}

// Gives its tests a working swap file with a 10-byte threshold. Pages hold a raw pointer to it; as
// locals of the test body they are destroyed before this fixture's member.
class SwapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(swap.stream.CreateTempFile(zizi_test::ScratchDir().c_str()), 0);
    swap.enabled = 1;
    swap.threshold = 10;
  }
  CSwapFile swap;
};

TEST_F(SwapTest, ContentBeyondTheThresholdGoesToTheFileAndComesBack) {
  CPage small, large;
  small.swapFile = large.swapFile = &swap;
  small.content.Write("0123", 4);
  const std::string data = "q 1 0 0 1 0 0 cm 0 0 m 10 10 l S Q";
  large.content.Write(data.data(), static_cast<uint32_t>(data.size()));

  // Zero means no error, not that anything was moved: the 4 bytes stay in memory and are counted
  // in memUsed.
  ASSERT_EQ(small.SwapOut(), 0);
  EXPECT_EQ(swap.memUsed, 4);
  EXPECT_FALSE(small.swapped.out);
  // These 34 bytes exceed the threshold, so they go to the file and memUsed keeps the 4 of the
  // small page.
  ASSERT_EQ(large.SwapOut(), 0);
  EXPECT_TRUE(large.swapped.out);
  EXPECT_EQ(large.content.GetSize(), 0);
  EXPECT_EQ(swap.memUsed, 4);

  ASSERT_EQ(large.CloseContent(), 0);
  EXPECT_FALSE(large.swapped.out);
  EXPECT_EQ(StreamText(large.content), data);
  ASSERT_EQ(small.CloseContent(), 0);
  EXPECT_EQ(swap.memUsed, 0);
  EXPECT_EQ(StreamText(small.content), "0123");
}

// A swap file that cannot be written (it has no file): the page keeps its
// content, the job goes on without the swap file and the failure waits to
// be told; the failed write counts nothing, so nothing is taken back when
// the page goes.
TEST(SwapFile, AFailedWriteCountsNothing) {
  CSwapFile broken;
  broken.enabled = 1;
  broken.threshold = 1;
  {
    // The inner scope ends the page's life before memUsed is read, so a destructor that subtracted
    // uncounted bytes would show as a wrong total.
    CPage page;
    page.swapFile = &broken;
    page.content.Write("0123", 4);
    EXPECT_EQ(page.SwapOut(), 0);
    EXPECT_FALSE(page.swapped.out);
    EXPECT_EQ(StreamText(page.content), "0123");
    EXPECT_EQ(broken.enabled, 0);
    EXPECT_TRUE(broken.failurePending);
  }
  EXPECT_EQ(broken.memUsed, 0);
}

TEST_F(SwapTest, ReadBackFailsCleanlyWithoutMemory) {
  CPage page;
  page.swapFile = &swap;
  page.content.Write("0123456789abcdef", 16);
  ASSERT_EQ(page.SwapOut(), 0);
  ASSERT_TRUE(page.swapped.out);
  {
    zizi_test::FailAllocations fail;
    EXPECT_EQ(page.CloseContent(), kOutOfMemory);
  }
  // The page must still count as swapped out, or the retry would not fetch the content from the
  // file.
  EXPECT_TRUE(page.swapped.out);
  ASSERT_EQ(page.CloseContent(), 0);
  EXPECT_EQ(StreamText(page.content), "0123456789abcdef");
}

}  // namespace
