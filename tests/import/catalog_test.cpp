// The catalog, the page tree, the Info dictionary, the viewer preferences,
// the name trees and destinations of an opened file.
#include <gtest/gtest.h>

#include <string>

#include "import/import_support.h"
#include "support/pdf_builder.h"

using namespace ZADADU;
using namespace zizi_test;

namespace {

// A document whose page tree the test writes: objects from 3 on.
PdfBuilder WithTree(const std::string& catalogExtra, const std::vector<std::string>& tree) {
  // Objects are numbered in the order they are added, so the catalog is object 1 and tree[i] is
  // object i + 2. The first string must therefore be the root that /Pages 2 0 R names, and
  // references inside the tree strings have to be counted the same way.
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R" + catalogExtra + " >>");
  for (const std::string& object : tree) b.Add(object);
  return b;
}

// The wide form wins when it is set. The narrow bytes are copied as they are, without conversion,
// so a narrow value compares equal to UTF-8 text only while it is plain ASCII. With neither
// pointer set the result is an empty string.
std::string Utf8(const DualString& s) {
  if (s.wide != nullptr) return zizi_test::Utf8(s.wide, s.length);
  return s.ansi != nullptr ? std::string(s.ansi, s.length) : "";
}

}  // namespace

// Node 3 lists its kids as 6, then 5, so that page order differs from object order: the pages are
// objects 6, 5 and 7. A reader that followed object numbers would swap the first two.
TEST(PageTree, OrderInheritanceAndCounts) {
  // Root 2 with nodes 3 (pages 5, 6) and 4 (page 7); 4 turns its page by 90.
  const std::vector<std::string> tree = {
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 /MediaBox [0 0 500 600] /Rotate 180 >>",
      "<< /Type /Pages /Parent 2 0 R /Kids [6 0 R 5 0 R] /Count 2 /Rotate 0 >>",
      "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R] /Count 1 /Rotate 90 /CropBox [1 2 3 4] >>",
      "<< /Type /Page /Parent 3 0 R >>",
      "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 10 20] >>",
      "<< /Type /Page /Parent 4 0 R >>"};
  TestImport importer;
  ASSERT_EQ(OpenBytes(importer, WithTree("", tree).Build()), 0);
  ASSERT_EQ(importer.GetPageCount(), 3);
  // Tree order gives the indexes; the table is sorted by object number.
  EXPECT_EQ(importer.GetPageObjectNumber(0), 7u - 1);
  // GetPageObjectNumber counts pages from 0, while GetPageBBox and GetPageRotate below count them
  // from 1.
  EXPECT_EQ(importer.GetPageObjectNumber(1), 5u);
  EXPECT_EQ(importer.GetPageObjectNumber(2), 7u);
  EXPECT_EQ(importer.pageTable[0].objectNumber, 5u);
  // The lookup goes from object number to page index. Object 3 is an inner node, not a page, so it
  // gives -1.
  EXPECT_EQ(importer.LookupObjectMap(7), 2);
  EXPECT_EQ(importer.LookupObjectMap(3), -1);

  // In these calls 4 asks for the media box and 2 for the crop box. The corners keep the order of
  // the PDF array, so box[2] and box[3] are the upper right x and y.
  double box[4];
  ASSERT_EQ(importer.GetPageBBox(1, 4, box), 0);  // its own media box
  EXPECT_EQ(box[2], 10);
  ASSERT_EQ(importer.GetPageBBox(2, 4, box), 0);  // inherited from the root
  EXPECT_EQ(box[3], 600);
  ASSERT_EQ(importer.GetPageBBox(2, 2, box), 0);  // no crop box: zero, no fallback
  EXPECT_EQ(box[2], 0);
  ASSERT_EQ(importer.GetPageBBox(3, 2, box), 0);
  EXPECT_EQ(box[3], 4);
  ASSERT_EQ(importer.GetPageBBox(3, 4, box), 0);  // each box from the nearest node that has it
  EXPECT_EQ(box[3], 600);
  // A box kind of 5 is refused even for a page that exists, and page 4 of a three-page file is
  // reported as missing; the two errors stay distinct.
  EXPECT_EQ(importer.GetPageBBox(1, 5, box), kNoBoundingBox);
  EXPECT_EQ(importer.GetPageBBox(4, 4, box), kPageMissing);
  // /Rotate 0 is a value: node 3's pages are upright.
  EXPECT_EQ(importer.GetPageRotate(1), 0);
  EXPECT_EQ(importer.GetPageRotate(3), 90);
}

TEST(PageTree, CountsSinglePageAndLoops) {
  const std::string page = "<< /Type /Page /Parent 2 0 R >>";
  struct Case {
    const char* name;
    std::vector<std::string> tree;
    EngineResult code;
    int pages;
  };
  // Only the kids reached by walking the tree decide the result: /Count may be too small, too
  // large, zero or absent without changing it. A tree that yields no page, or that leads back to a
  // node already on the path, fails with kBadPageTree. In the null kid case object 5 is the null,
  // which leaves pages 3 and 4.
  const Case cases[] = {
      // The kids count, whatever /Count says.
      {"count 2, three pages", {"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 2 >>", page, page, page}, 0, 3},
      {"count 5, three pages", {"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 5 >>", page, page, page}, 0, 3},
      {"count 0", {"<< /Type /Pages /Kids [3 0 R] /Count 0 >>", page}, 0, 1},
      {"no count", {"<< /Type /Pages /Kids [3 0 R] >>", page}, 0, 1},
      {"no kids", {"<< /Type /Pages /Kids [] /Count 1 >>"}, kBadPageTree, 0},
      // A null kid (as a free or missing object is) is no page.
      {"null kid", {"<< /Type /Pages /Kids [3 0 R 5 0 R 4 0 R] /Count 3 >>", page, page, "null"}, 0, 2},
      {"root is a page", {"<< /Type /Page /MediaBox [0 0 1 1] >>"}, 0, 1},
      {"root is neither", {"<< /Type /Font >>"}, kBadPageTree, 0},
      {"kids cycle", {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"},
       kBadPageTree, 0},
      {"kid is itself", {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
       kBadPageTree, 0},
      {"huge count", {"<< /Type /Pages /Kids [3 0 R] /Count 2000000000 >>", page}, 0, 1},
  };
  for (const Case& c : cases) {
    TestImport importer;
    EXPECT_EQ(OpenBytes(importer, WithTree("", c.tree).Build()), c.code) << c.name;
    // The page count is compared only after a successful open, so the 0 in the failing rows is
    // never checked.
    if (c.code == 0) {
      EXPECT_EQ(importer.GetPageCount(), c.pages) << c.name;
    }
  }
}

TEST(PageTree, DeepTreeIsRefused) {
  std::vector<std::string> tree;
  const int depth = 300;
  // Node i is object i + 2 and its one kid is object i + 3. The last node, object 301, points at
  // the page, object 302. No reference repeats, so the refusal comes from the depth and not from a
  // cycle.
  for (int i = 0; i < depth; ++i)
    tree.push_back("<< /Type /Pages /Kids [" + std::to_string(3 + i) + " 0 R] /Count 1 >>");
  tree.push_back("<< /Type /Page >>");
  TestImport importer;
  EXPECT_EQ(OpenBytes(importer, WithTree("", tree).Build()), kBadPageTree);
}

TEST(Catalog, InfoEntries) {
  PdfBuilder doc = SimpleDocument(1);
  // The doubled backslashes leave octal escapes for the PDF reader: \232 is byte 0x9A and \225 is
  // byte 0x95. SimpleDocument(1) takes objects 1 to 3, which makes this dictionary object 4, as
  // the trailer entry expects.
  doc.Add("<< /Author (x) /GTS_PDFXConformance (PDF/X-1a:2001) /Author (y) /CreationDate (D:2020) "
          "/My#01Key (custom) /Title <FEFF004100B5> /Subject (a\\232b) /Creator (\\225) /Keywords 5 >>");
  doc.trailerExtra = " /Info 4 0 R";
  TestImport importer;
  ASSERT_EQ(OpenBytes(importer, doc.Build()), 0);
  struct Want {
    int32_t key;
    const char* name;
    std::string value;
  };
  // File order is kept and a repeated /Author stays as two entries. The conformance key, the
  // creation date and the numeric /Keywords are not listed, which leaves six of nine. The title's
  // FEFF mark selects UTF-16, so 00B5 becomes C2 B5 in UTF-8. The subject literal is split because
  // "\xB1b" would be read as one longer hex escape.
  const Want want[] = {{kInfoAuthor, nullptr, "x"}, {kInfoAuthor, nullptr, "y"}, {kInfoCustom, "/My Key", "custom"},
                       {kInfoTitle, nullptr, "A\xC2\xB5"},
                       // PDFDocEncoding 0x9A (dotless i) has no Windows-1252 byte: kept as UTF-16.
                       {kInfoSubject, nullptr, "a\xC4\xB1" "b"},
                       // 0x95 in PDFDocEncoding is Lslash, which Windows-1252 lacks: kept as UTF-16.
                       {kInfoCreator, nullptr, "\xC5\x81"}};
  ASSERT_EQ(importer.GetDocInfoCount(), 6);
  for (int i = 0; i < 6; ++i) {
    const DocInfoEntry* e = importer.GetDocInfoEntry(i);
    EXPECT_EQ(e->key, want[i].key) << i;
    if (want[i].name != nullptr) {
      EXPECT_STREQ(e->customKey.text, want[i].name);
    }
    EXPECT_EQ(Utf8(e->value), want[i].value) << i;
  }
  // Utf8 hides which form a value is stored in, so the wide pointers are checked separately.
  EXPECT_NE(importer.GetDocInfoEntry(4)->value.wide, nullptr);
  EXPECT_NE(importer.GetDocInfoEntry(5)->value.wide, nullptr);
  EXPECT_EQ(importer.GetDocInfoEntry(6), nullptr);
}

TEST(Catalog, ViewerPreferencesLayoutModeAndFlags) {
  PdfBuilder doc = SimpleDocument(1);
  // The rewritten string is the catalog, since objects[0] is object 1.
  doc.objects[0] =
      "<< /Type /Catalog /Pages 2 0 R /PageLayout /TwoPageRight /PageMode /UseOutlines "
      "/ViewerPreferences << /Direction /R2L /PrintScaling /None /PrintPageRange [1 3 5] /NumCopies 3 "
      "/HideToolbar true /Duplex /DuplexFlipLongEdge >> /Collection << >> "
      "/AcroForm << /Fields [] /SigFlags 3 /XFA 7 0 R >> /Lang (de) >>";
  TestImport importer;
  ASSERT_EQ(OpenBytes(importer, doc.Build()), 0);
  EXPECT_EQ(importer.GetPageLayout(), 5);
  EXPECT_EQ(importer.GetPageMode(), 1);
  const ImportPrintSettings& s = importer.GetPrintSettings();
  EXPECT_EQ(s.viewerFlags, 0x80u | 0x1u);
  EXPECT_EQ(s.furtherFlags, 0x10u);
  EXPECT_EQ(s.printScaling, 1);
  // A print range is made of first and last page pairs. Three numbers cannot be paired, and the
  // whole range is dropped rather than just the 5.
  EXPECT_TRUE(s.pageRange.empty());
  EXPECT_EQ(s.numCopies, 3);
  EXPECT_EQ(s.duplex, 3);
  // Being present is enough here: the /Collection dictionary is empty, and /XFA refers to object
  // 7, which this document does not define.
  EXPECT_TRUE(importer.IsCollection());
  EXPECT_TRUE(importer.IsXFAForm());
  // The result is 1 although the file says 3, so the raw /SigFlags value is not passed through.
  EXPECT_EQ(importer.GetSigFlags(), 1);
  ASSERT_NE(importer.GetLang(), nullptr);
  EXPECT_EQ(Utf8(*importer.GetLang()), "de");

  doc.objects[0] = "<< /Type /Catalog /Pages 2 0 R /PageLayout /Unknown >>";
  TestImport plain;
  ASSERT_EQ(OpenBytes(plain, doc.Build()), 0);
  // An unknown layout name does not stop the file from opening; it reads as 6.
  EXPECT_EQ(plain.GetPageLayout(), 6);
  EXPECT_FALSE(plain.IsCollection());
  EXPECT_EQ(plain.GetSigFlags(), 0);
}

// A key that ends its object has no value: it is left out (and its string
// freed).
TEST(Destinations, KeyEndingItsObjectIsLeftOut) {
  PdfBuilder doc = SimpleDocument(1);
  doc.objects[0] = "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 4 0 R >> >>";
  doc.Add("<< /Names 5 0 R >>");    // 4
  doc.Add("[(a) [3 0 R /Fit] (b)");  // 5: the array and object end after (b)
  TestImport importer;
  ASSERT_EQ(OpenBytes(importer, doc.Build()), 0);
  ASSERT_EQ(importer.GetDestCount(), 1);
  const DualString* name = nullptr;
  DestRecord dest;
  ASSERT_EQ(importer.ReadNamedDest(0, &name, &dest), 0);
  EXPECT_EQ(Utf8(*name), "a");
}

TEST(Destinations, NameTreeAndCatalogDests) {
  PdfBuilder doc = SimpleDocument(3);  // pages 3, 4, 5
  doc.objects[0] = "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 6 0 R >> /Dests 9 0 R >>";
  doc.Add("<< /Kids [7 0 R 8 0 R] >>");                                              // 6
  // The names stand out of order, (b) before (a), to show that sorting does not rely on the file.
  // (a) reaches its array through the /D entry of object 10, and (n) has a null value and is left
  // out.
  doc.Add("<< /Limits [(a) (b)] /Names [(b) [4 0 R /FitH 700] (a) 10 0 R (n) null] >>");  // 7
  doc.Add("<< /Names [(c) [5 0 R /XYZ 100 null 2] (z) [3 0 R /FitR 1 2 40000 4]] /Kids [6 0 R] >>");  // 8: loops
  doc.Add("<< /Old [3 0 R /Fit] /Older 11 0 R >>");                                   // 9
  doc.Add("<< /D [5 0 R /FitBV 12] >>");                                              // 10
  doc.Add("<< /D [4 0 R /Unknown] >>");                                               // 11
  TestImport importer;
  ASSERT_EQ(OpenBytes(importer, doc.Build()), 0);
  // Two catalog destinations first, then the tree sorted by name: a b c z.
  ASSERT_EQ(importer.GetDestCount(), 6);
  struct Want {
    const char* name;
    int32_t page, type;
    double c0, c1, c2;
  };
  // Pages are indexes from 0, so object 5 is page 2. The null in the /XYZ array reads as 0. For
  // (z) the 40000 makes the whole rectangle zero, not just that coordinate, while page and fit
  // type are kept.
  const Want tree[] = {{"a", 2, 7, 12, 0, 0}, {"b", 1, 2, 700, 0, 0}, {"c", 2, 0, 100, 0, 2}, {"z", 0, 4, 0, 0, 0}};
  // ReadNamedDest covers the four tree entries only; the two catalog destinations are part of the
  // count but are read through GetCatalogDests.
  for (int i = 0; i < 4; ++i) {
    const DualString* name = nullptr;
    DestRecord dest;
    ASSERT_EQ(importer.ReadNamedDest(i, &name, &dest), 0) << i;
    EXPECT_EQ(Utf8(*name), tree[i].name);
    EXPECT_EQ(dest.pageIndex, tree[i].page) << i;
    EXPECT_EQ(dest.fitType, tree[i].type) << i;
    EXPECT_EQ(dest.coords[0], tree[i].c0) << i;
    EXPECT_EQ(dest.coords[1], tree[i].c1) << i;
    EXPECT_EQ(dest.coords[2], tree[i].c2) << i;
  }
  const auto& catalog = importer.GetCatalogDests();
  ASSERT_EQ(catalog.size(), 2u);
  EXPECT_STREQ(catalog[0]->name.text, "/Old");
  EXPECT_EQ(catalog[0]->dest.fitType, 1);
  EXPECT_STREQ(catalog[1]->name.text, "/Older");
  EXPECT_EQ(catalog[1]->dest.pageIndex, 1);
  // An unknown fit name keeps the destination and its page, with fit type 5.
  EXPECT_EQ(catalog[1]->dest.fitType, 5);

  // A destination given by name or by a string resolves through the lists.
  const std::string text = "(b) /Old";
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  DestRecord dest;
  // The end pointer is exclusive: p to p + 3 spans "(b)", which is found in the name tree, and p +
  // 4 starts "/Old", which is found among the catalog destinations.
  ASSERT_TRUE(importer.ReadDestination(p, p + 3, ObjectText{}, &dest));
  EXPECT_EQ(dest.fitType, 2);
  ASSERT_TRUE(importer.ReadDestination(p + 4, p + text.size(), ObjectText{}, &dest));
  EXPECT_EQ(dest.fitType, 1);
  EXPECT_FALSE(importer.ReadDestination(reinterpret_cast<const uint8_t*>("(q)"),
                                        reinterpret_cast<const uint8_t*>("(q)") + 3, ObjectText{}, &dest));
}
