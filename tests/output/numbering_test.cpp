// The numbering pass: the order of numbers, the front section and the
// shape of the pages tree.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "document/pdf.h"
#include "output/page.h"

using namespace ZADADU;

namespace {

// A document with n empty pages.
void AddPages(CPDF& doc, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    CPage* page = doc.pages.AddNew();
    ASSERT_NE(page, nullptr);
    page->listIndex = i + 1;
  }
}

bool InFront(const CPDF& doc, int32_t number) { return number >= doc.frontStart; }

TEST(NumberingTest, PagesTreeAndFrontSectionByPageCount) {
  struct Case {
    int32_t pages;
    int32_t root;
    int32_t nodes;
    int32_t catalog;
    int32_t lastPageParent;
  };
  // Pages 2..n come first (page, content), then the tree nodes, the root,
  // Info and the metadata stream; the catalog, page 1 and its content last.
  const Case cases[] = {
      {1, 1, 0, 4, 1},
      {10, 19, 0, 22, 19},
      {11, 23, 2, 26, 22},          // two leaves of 10 and 1 pages
      {101, 214, 13, 217, 211},     // 11 leaves, 2 nodes above them
      {250, 527, 28, 530, 523},     // 25 leaves, 3 nodes above them
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pages);
    CPDF doc;
    AddPages(doc, c.pages);
    ASSERT_EQ(doc.NumberObjects(), 0);
    EXPECT_EQ(doc.pagesTree, c.root);
    EXPECT_EQ(doc.pageTreeNodeCount, c.nodes);
    EXPECT_EQ(doc.infoNumber, c.root + 1);
    EXPECT_EQ(doc.metadataNumber, c.root + 2);
    EXPECT_EQ(doc.catalogNumber, c.catalog);
    EXPECT_EQ(doc.frontStart, c.catalog);
    EXPECT_EQ(doc.frontCount, 2);  // catalog, page 1, its content
    EXPECT_EQ(doc.firstPageNumber, c.catalog + 1);
    EXPECT_EQ(doc.pages[0]->contentNumber, c.catalog + 2);
    EXPECT_EQ(doc.nextObjectNumber, c.catalog + 3);
    EXPECT_EQ(doc.pages[c.pages - 1]->treeParent, c.lastPageParent);
    EXPECT_EQ(doc.pages[0]->treeParent, c.nodes == 0 ? c.root : c.root - c.nodes);
    if (c.pages > 1) {
      EXPECT_EQ(doc.pages[1]->header.number, 1);
      EXPECT_EQ(doc.pages[1]->contentNumber, 2);
      EXPECT_FALSE(InFront(doc, doc.pages[c.pages - 1]->header.number));
    }
    EXPECT_EQ(doc.openPage, nullptr);
  }
}

TEST(NumberingTest, SharedObjectsFollowTheFirstPage) {
  CPDF doc;
  AddPages(doc, 5);
  CResource font(kResFont), sharedImage(kResImage), unused(kResImage), onFirstOnly(kResColorSpace);
  unused.header.flags &= ~kObjInUse;
  // Pages 1 and 5 share the font; pages 2 and 3 share the image.
  ASSERT_EQ(doc.pages[0]->AddResource(&font), 0);
  ASSERT_EQ(doc.pages[0]->AddResource(&onFirstOnly), 0);
  ASSERT_EQ(doc.pages[4]->AddResource(&font), 0);
  ASSERT_EQ(doc.pages[1]->AddResource(&sharedImage), 0);
  ASSERT_EQ(doc.pages[2]->AddResource(&sharedImage), 0);
  ASSERT_EQ(doc.pages[2]->AddResource(&unused), 0);
  ASSERT_EQ(doc.NumberObjects(), 0);

  // Page 2 (1, content 2), then its image (3), page 3 (4, content 5).
  EXPECT_EQ(sharedImage.header.number, 3);
  EXPECT_EQ(doc.pages[2]->header.number, 4);
  EXPECT_FALSE(unused.header.IsNumbered());
  EXPECT_TRUE(InFront(doc, font.header.number));
  EXPECT_TRUE(InFront(doc, onFirstOnly.header.number));
  // Page 1 itself first, then its fonts, colour spaces, then its content.
  EXPECT_EQ(doc.firstPageNumber, doc.catalogNumber + 1);
  EXPECT_EQ(font.header.number, doc.catalogNumber + 2);
  EXPECT_EQ(onFirstOnly.header.number, doc.catalogNumber + 3);
  EXPECT_EQ(doc.pages[0]->contentNumber, doc.catalogNumber + 4);
  EXPECT_EQ(doc.frontCount, 4);
}

TEST(NumberingTest, TemplatesNumberWhatTheyUseAndEndOnCycles) {
  CPDF doc;
  AddPages(doc, 2);
  CPage* outer = doc.templates.AddNew();
  CPage* inner = doc.templates.AddNew();
  ASSERT_TRUE(outer && inner);
  outer->kind = inner->kind = kPageKindTemplate;
  CResource image(kResImage);
  ASSERT_EQ(outer->AddResource(inner), 0);
  ASSERT_EQ(inner->AddResource(outer), 0);  // a cycle through both
  ASSERT_EQ(inner->AddResource(&image), 0);
  ASSERT_EQ(doc.pages[1]->AddResource(outer), 0);
  ASSERT_EQ(doc.NumberObjects(), 0);
  // Page 2 (1, content 2), the outer template, the inner one, its image.
  EXPECT_EQ(outer->header.number, 3);
  EXPECT_EQ(inner->header.number, 4);
  EXPECT_EQ(image.header.number, 5);
  EXPECT_EQ(outer->contentNumber, 0);  // a template's content is its own stream
}

// A resource whose numbering fails, as a font does when it cannot get a
// record.
class FailingResource : public CResource {
 public:
  FailingResource() : CResource(kResFont) {}
  int32_t AssignNumbers(CPDF&, int32_t next, bool, bool assign) override {
    ++calls;
    return assign ? kOutOfMemory : next;
  }
  int calls = 0;
};

TEST(NumberingTest, PassStopsAtTheFirstErrorAndReturnsItAsItIs) {
  CPDF doc;
  AddPages(doc, 4);
  FailingResource failing;
  CResource later(kResImage);
  ASSERT_EQ(doc.pages[1]->AddResource(&failing), 0);
  ASSERT_EQ(doc.pages[1]->AddResource(&later), 0);
  ASSERT_EQ(doc.pages[2]->AddResource(&later), 0);

  EXPECT_EQ(doc.NumberObjects(), kOutOfMemory);
  EXPECT_EQ(doc.nextObjectNumber, kOutOfMemory);
  EXPECT_EQ(failing.calls, 1);
  // Nothing after the failing step got a number, also not from the error.
  EXPECT_FALSE(later.header.IsNumbered());
  EXPECT_EQ(doc.pages[1]->contentNumber, 0);
  EXPECT_FALSE(doc.pages[2]->header.IsNumbered());
  EXPECT_EQ(doc.catalogNumber, 0);
}

TEST(NumberingTest, StepsNeverCountOnFromAnError) {
  ObjectId id;
  EXPECT_EQ(id.AssignNumber(kOutOfMemory, false, true), kOutOfMemory);
  EXPECT_FALSE(id.IsNumbered());
  CPage page;
  EXPECT_EQ(page.AssignContentNumber(kOutOfMemory, true), kOutOfMemory);
  EXPECT_EQ(page.contentNumber, 0);
}

TEST(NumberingTest, NumberingStepRules) {
  struct Case {
    uint32_t before;
    bool mark, assign;
    int32_t result;
    uint32_t after;
  };
  constexpr uint32_t U = kObjInUse, M = kObjMarked, N = kObjNumbered;
  const Case cases[] = {
      {U, false, true, 8, U | N | 7},     // numbered
      {U, true, true, 7, U | M},          // only marked, even with assign
      {U | M, true, true, 8, U | M | N | 7},
      {U | M, false, true, 7, U | M},     // front section: left for later
      {U, false, false, 7, U},
      {0, false, true, 7, 0},             // not in use: never numbered
      {U | N | 3, false, true, 7, U | N | 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.before << " " << c.mark << c.assign);
    ObjectId id;
    id.word = c.before;
    EXPECT_EQ(id.AssignNumber(7, c.mark, c.assign), c.result);
    EXPECT_EQ(id.word, c.after);
    NumberedObject header;
    header.flags = c.before;
    EXPECT_EQ(header.AssignNumber(7, c.mark, c.assign), c.result);
    EXPECT_EQ(header.flags & ~kObjNumberMask, c.after & ~kObjNumberMask);
  }
}

}  // namespace
