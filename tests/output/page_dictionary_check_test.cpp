// Page dictionaries with every box and each rotation, and resource
// dictionaries with the kinds the other page tests leave out.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "foundation/stream.h"
#include "output/page.h"
#include "output/page_support.h"
#include "security/security_handler.h"

using namespace ZADADU;

namespace {

using page_test::Dictionary;
using page_test::NamedResource;

// Sets up pages in memory, has page_test::Dictionary write them unencrypted and compares the text
// byte for byte, so key order and spacing count as much as the values. Both tests share this
// opening, which comes from treeParent 3, contentNumber 5 and the default media box. A test that
// leaves those two numbers unset fails here, before the keys it is about.
const std::string kHead = "/Type/Page/Parent 3 0 R/Contents 5 0 R/MediaBox[0 0 595 842]";

TEST(PageDictionaryCheck, AllBoxesInTheirOrderWithEachRotation) {
  for (int32_t rotate : {0, 90, 180, 270}) {
    SCOPED_TRACE(rotate);
    CPage page;
    page.treeParent = 3;
    page.contentNumber = 5;
    // All four are at least 1 unit wide, since a narrower box is dropped; 300.5 and 9.75 show that
    // fractions survive.
    const double trim[4] = {4, 5, 6, 7}, crop[4] = {0, 0, 300.5, 400}, bleed[4] = {1, 1, 3, 3},
                 art[4] = {2, 2, 9.75, 9};
    // Set in another order than the one they are written in.
    page.SetBox(kBoxTrim, trim);
    page.SetBox(kBoxCrop, crop);
    page.SetBox(kBoxBleed, bleed);
    page.SetBox(kBoxArt, art);
    page.rotate = rotate;
    // Suppresses /Resources, so the dictionary closes straight after the last box or the rotation.
    page.SetNoResources();
    const std::string rotation = rotate != 0 ? "/Rotate " + std::to_string(rotate) : "";
    EXPECT_EQ(Dictionary(page), kHead + "/ArtBox[2 2 9.75 9]/BleedBox[1 1 3 3]/CropBox[0 0 300.5 400]"
                                        "/TrimBox[4 5 6 7]" + rotation + ">>\rendobj\r");
  }
}

TEST(PageDictionaryCheck, ResourceKindsAndTheirSubDictionaries) {
  NamedResource pattern(kResPattern, "/PT1", 20), shading(kResShading, "/SH1", 21),
      postscript(kResPostScript, "/PS1", 22), ocg(kResOptionalContent, "/OC1", 23),
      image(kResImage, "/IM1", 24), templ(kResTemplate, "/TL1", 25), font(kResFont, "/F1", 26);
  struct Case {
    const char* name;
    std::function<void(CPage&)> setup;
    const char* resources;
  };
  const Case cases[] = {
      {"images only: the full ProcSet", [&](CPage& p) { p.AddResource(&image); },
       "/Resources<</ProcSet[/PDF/Text/ImageB/ImageC/ImageI]/XObject<</IM1 24 0 R>>>>"},
      {"patterns and shadings",
       [&](CPage& p) {
         // Added in reverse of the written order: /Pattern comes before /Shading whatever the
         // order of the calls.
         p.AddResource(&shading);
         p.AddResource(&pattern);
       },
       "/Resources<</ProcSet[/PDF]/Pattern<</PT1 20 0 R>>/Shading<</SH1 21 0 R>>>>"},
      {"XObjects: templates, images, then PostScript; properties last",
       [&](CPage& p) {
         p.AddResource(&ocg);
         p.AddResource(&postscript);
         p.AddResource(&image);
         p.AddResource(&templ);
       },
       "/Resources<</ProcSet[/PDF/Text/ImageB/ImageC/ImageI]/XObject<</TL1 25 0 R/IM1 24 0 R/PS1 22 0 R>>"
       "/Properties<</OC1 23 0 R>>>>"},
      {"PostScript alone is an XObject", [&](CPage& p) { p.AddResource(&postscript); },
       "/Resources<</ProcSet[/PDF]/XObject<</PS1 22 0 R>>>>"},
      {"a resource not in use is left out of its dictionary",
       [&](CPage& p) {
         p.AddResource(&font);
         p.AddResource(&shading);
         // Cleared after the add, so the shading is still in the page's list; the writer opens
         // /Shading, skips the entry and leaves it empty.
         shading.header.flags &= ~kObjInUse;
       },
       "/Resources<</ProcSet[/PDF/Text]/Font<</F1 26 0 R>>/Shading<<>>>>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share these resource objects and the last one clears this flag, so it is set again
    // before each setup and the table can be reordered.
    shading.header.flags |= kObjInUse;
    CPage page;
    page.treeParent = 3;
    page.contentNumber = 5;
    c.setup(page);
    EXPECT_EQ(Dictionary(page), kHead + c.resources + ">>\rendobj\r");
  }
}

}  // namespace
