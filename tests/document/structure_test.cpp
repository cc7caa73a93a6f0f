// The tagged structure through the exported functions: the elements
// poppler lists, each page's MCIDs against the parent tree, tagging that
// comes back to a page after a template or an edit, automatic paragraphs
// and figures, and the answers to bad calls.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "document/pages_support.h"
#include "document/pdf.h"
#include "output/content_writer.h"
#include "output/page.h"
#include "output/struct_tree.h"
#include "kestrova.h"
#include "support/action_check.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

using namespace zizi_test;

namespace {

const uint16_t* U(const std::u16string& s) { return reinterpret_cast<const uint16_t*>(s.c_str()); }

constexpr int32_t kH1 = 13, kP = 25, kSpan = 30, kFigure = 9, kArtifact = 1, kNote = 24;

void Text(PPDF pdf, double y, const char* text) { ASSERT_EQ(pdfWriteTextA(pdf, 50, y, text), 1); }

// Runs of white space as one space: qpdf's QDF form puts array items on
// lines of their own.
std::string Flat(const std::string& text) {
  std::string flat;
  for (char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\r';
    if (!space || (!flat.empty() && flat.back() != ' ')) flat += space ? ' ' : c;
  }
  return flat;
}

void Tagged(PPDF pdf, int32_t type, double y, const char* text) {
  ASSERT_EQ(pdfOpenTagA(pdf, type, "en", nullptr, nullptr), 1);
  Text(pdf, y, text);
  ASSERT_EQ(pdfCloseTag(pdf), 1);
}

// A new page whose text is tagged as a paragraph, with a 100 x 100
// template begun in it whose text is tagged as a note; the page stays open.
void PageWithTaggedTemplate(PPDF pdf, const char* pageText, const char* templateText, int32_t* templ) {
  ASSERT_EQ(pdfAppend(pdf), 1);
  ASSERT_GE(pdfSetFontA(pdf, "Helvetica", 0, 12, 0, 2), 0);
  Tagged(pdf, kP, 800, pageText);
  *templ = pdfBeginTemplate(pdf, 100, 100);
  ASSERT_GE(*templ, 0);
  ASSERT_GE(pdfSetFontA(pdf, "Helvetica", 0, 12, 0, 2), 0);
  Tagged(pdf, kNote, 10, templateText);
  ASSERT_EQ(pdfEndTemplate(pdf), 1);
}

}  // namespace

TEST(Structure, EachPagesMcidsMapThroughTheParentTree) {
  ExportDocument doc;
  doc.Create("tagged.pdf");
  PPDF pdf = *doc;
  ASSERT_EQ(pdfCreateStructureTree(pdf), 1);
  ASSERT_EQ(pdfAppend(pdf), 1);
  ASSERT_GE(pdfSetFontA(pdf, "Helvetica", 0, 12, 0, 2), 0);
  Tagged(pdf, kH1, 800, "Heading");
  for (const char16_t* alt : {u"first", u"\u03B4\u03B5\u03CD\u03C4\u03B5\u03C1\u03BF", u"third"}) {
    ASSERT_EQ(pdfOpenTagW(pdf, kSpan, "de", reinterpret_cast<const uint16_t*>(alt), U(u"expansion")), 1);
    Text(pdf, 700, "wide tag");
    ASSERT_EQ(pdfCloseTag(pdf), 1);
  }
  ASSERT_EQ(pdfEndPage(pdf), 1);

  // Page 2: text without a tag is a paragraph; an artifact is no element.
  ASSERT_EQ(pdfAppend(pdf), 1);
  ASSERT_GE(pdfSetFontA(pdf, "Helvetica", 0, 12, 0, 2), 0);
  Text(pdf, 800, "plain paragraph");
  ASSERT_EQ(pdfOpenTagA(pdf, kArtifact, nullptr, nullptr, nullptr), 1);
  ASSERT_EQ(pdfRectangle(pdf, 40, 40, 100, 10, 1), 1);
  ASSERT_EQ(pdfCloseTag(pdf), 1);
  ASSERT_EQ(pdfEndPage(pdf), 1);

  // Page 3: a template drawn inside the page between two tags.
  int32_t templ = -1;
  PageWithTaggedTemplate(pdf, "before", "inside", &templ);
  ASSERT_EQ(pdfPlaceTemplate(pdf, templ, 50, 500, 100, 100), 1);
  Tagged(pdf, kP, 300, "after");
  ASSERT_EQ(pdfEndPage(pdf), 1);

  // Page 1 edited after other pages were tagged: its MCIDs go on.
  ASSERT_EQ(pdfEditPage(pdf, 1), 1);
  ASSERT_GE(pdfSetFontA(pdf, "Helvetica", 0, 12, 0, 2), 0);
  Tagged(pdf, kP, 600, "edited");
  ASSERT_EQ(pdfEndPage(pdf), 1);
  doc.Close();
  EXPECT_TRUE(DanglingReferences(doc.path).empty());

  const std::string s = ActionCheck(doc.path, "struct");
  for (const char* line : {"page1 key=0 mcids=0,1,2,3,4 mapped=True types=/H1,/Span,/Span,/Span,/P",
                           "page2 key=1 mcids=0 mapped=True types=/P",
                           "page3 key=2 mcids=0,1 mapped=True types=/P,/P", "template1 key=3 mcids=0 mapped=True types=/Note",
                           "kids 9", "nextkey 4"})
    EXPECT_NE(s.find(line), std::string::npos) << line << "\n" << s;
  // The template's text is its element's, not the page's.
  if (HaveTool("pdfinfo")) {
    const std::string text = Flat(RunTool({"pdfinfo", "-struct-text", doc.path.string()}).output);
    EXPECT_NE(text.find("P (block) \"before\" Note (inline) \"inside\" P (block) \"after\""), std::string::npos)
        << text;
  }

  const std::string objects = QpdfObjects(doc.path);
  EXPECT_NE(objects.find("/Artifact\nBMC\n"), std::string::npos);
  EXPECT_NE(objects.find("ET\nEMC\n"), std::string::npos);
  if (HaveTool("pdfinfo")) {
    const std::string tree = RunTool({"pdfinfo", "-struct", doc.path.string()}).output;
    std::vector<std::string> order;
    for (const std::string& line : LinesStarting(tree, ""))
      if (line.find("Syntax") != 0 && line.find(" (") != std::string::npos) order.push_back(line.substr(0, line.find(' ')));
    const std::vector<std::string> expected = {"H1", "Span", "Span", "Span", "P", "P", "Note", "P", "P"};
    ASSERT_GE(order.size(), expected.size()) << tree;
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(order[i], expected[i]) << tree;
  }
}

TEST(Structure, SixtyFiveTaggedPagesMakeAParentTreeWithLeaves) {
  ExportDocument doc;
  doc.Create("tagged-65.pdf");
  PPDF pdf = *doc;
  ASSERT_EQ(pdfCreateStructureTree(pdf), 1);
  for (int i = 0; i < 65; ++i) {
    ASSERT_EQ(pdfAppend(pdf), 1);
    ASSERT_GE(pdfSetFontA(pdf, "Helvetica", 0, 12, 0, 2), 0);
    Text(pdf, 800, "page");  // a paragraph of its own
    ASSERT_EQ(pdfEndPage(pdf), 1);
  }
  doc.Close();
  const std::string s = ActionCheck(doc.path, "struct");
  EXPECT_NE(s.find("page65 key=64 mcids=0 mapped=True"), std::string::npos) << s;
  EXPECT_EQ(s.find("mapped=False"), std::string::npos) << s;
  EXPECT_NE(s.find("nextkey 65"), std::string::npos) << s;
  const std::string objects = Flat(QpdfObjects(doc.path));
  EXPECT_NE(objects.find("/Limits [ 0 63 ]"), std::string::npos) << "two leaves under /Kids";
  EXPECT_NE(objects.find("/Limits [ 64 64 ]"), std::string::npos);
}

// What the importer fills, built by hand: nested elements with attributes,
// classes, IDs and titles, a class map, a role map, and a chain of
// elements deeper than any recursion could walk.
TEST(Structure, BuiltTreesWithMapsIdsAndDepthAreWritten) {
  using namespace ZADADU;
  ExportDocument doc;
  doc.Create("tagged-built.pdf");
  PPDF pdf = *doc;
  ASSERT_EQ(pdfCreateStructureTree(pdf), 1);
  ASSERT_EQ(pdfAppend(pdf), 1);
  ASSERT_GE(pdfSetFontA(pdf, "Helvetica", 0, 12, 0, 2), 0);
  Tagged(pdf, kP, 800, "root text");
  ASSERT_EQ(pdfEndPage(pdf), 1);
  CStructTreeRoot& root = *DocumentOf(pdf)->structTree;
  CStructElement* top = root.elements[0].get();

  auto attributes = [](int32_t key, const char* value) {
    auto object = std::make_unique<StructAttributeObject>();
    object->attributes.push_back({key, value});
    return object;
  };
  auto child = [&](CStructElement* parent, const char* type) {
    root.elements.push_back(std::make_unique<CStructElement>());
    CStructElement* e = root.elements.back().get();
    e->parent = parent;
    e->type.Set(type, static_cast<uint32_t>(std::strlen(type)), false);
    parent->kids.Push(new CStructElementKid(e));
    return e;
  };
  CStructElement* table = child(top, "MyTable");
  table->attributes.push_back(attributes(32, "(a summary)"));
  table->attributes.push_back(attributes(40, "120"));
  table->attributes[1]->revision = 2;
  table->classes.AddNew()->name.Set("Wide", 4, false);
  table->elementID.reset(new DualString);
  table->elementID->SetA("t-1", 3);
  table->title.reset(new DualString);
  table->title->SetA("Totals", 6);
  CStructElement* cell = child(table, "TD");
  cell->elementID.reset(new DualString);
  cell->elementID->SetA("a-0", 3);
  root.idTree.reset(new StructIDTree);
  root.idTree->elements = {table, cell};
  root.roleMap.reset(new StructRoleMap);
  StructRole* role = root.roleMap->roles.AddNew();
  role->custom.Set("MyTable", 7, false);
  role->standard.Set("Table", 5, false);
  root.classMap.reset(new StructClassMap);
  for (int n : {1, 2}) {
    root.classMap->classes.push_back(std::make_unique<StructClass>());
    root.classMap->classes.back()->name.Set(n == 1 ? "Wide" : "Tall", 4, false);
    for (int i = 0; i < n; ++i) root.classMap->classes.back()->objects.push_back(attributes(17, "300"));
  }
  CStructElement* deep = cell;
  for (int i = 0; i < 10000; ++i) deep = child(deep, "Span");

  doc.Close();
  EXPECT_TRUE(DanglingReferences(doc.path).empty());
  const std::string objects = Flat(QpdfObjects(doc.path));
  for (const char* text : {"/RoleMap", "/MyTable /Table", "/IDTree", "/ClassMap", "/Wide << /Height 300 >>",
                           "/Summary (a summary)", "/Width 120", "/C /Wide", "/T (Totals)", "/ID (t-1)",
                           "/Names [ (a-0)"})
    EXPECT_NE(objects.find(text), std::string::npos) << text;
  EXPECT_NE(objects.find("/Tall ["), std::string::npos);
}

TEST(Structure, PlacedImagesAreFigures) {
  ZADADU::CStructTreeRoot root(0);
  ZADADU::CPDF document;
  ASSERT_EQ(document.CreateNewPDFA(nullptr), 0);
  ASSERT_EQ(document.Append(), 0);
  ZADADU::CContentWriter& writer = *document.contentWriter;
  writer.structElem = &root;
  writer.PlaceXObject(ZADADU::PDFMatrix(10, 0, 0, 10, 0, 0), "/IM0", false, true);
  ASSERT_EQ(writer.BeginMarkedContentA(kP), 0);
  writer.PlaceXObject(ZADADU::PDFMatrix(10, 0, 0, 10, 0, 0), "/IM1", false, true);
  ASSERT_EQ(writer.EndMarkedContent(), 0);
  writer.PlaceXObject(ZADADU::PDFMatrix(10, 0, 0, 10, 0, 0), "/TL0", false, false);
  const std::string content(reinterpret_cast<const char*>(document.openPage->content.GetPointerAt(0)),
                            document.openPage->content.GetBufferSize());
  // The image inside the caller's tag takes no figure of its own.
  EXPECT_EQ(content.find("/Figure<</MCID 0>>BDC\nq\n"), 0u) << content;
  EXPECT_NE(content.find("/IM0 Do\nQ\nEMC\n/P<</MCID 1>>BDC\nq\n"), std::string::npos) << content;
  EXPECT_NE(content.find("/IM1 Do\nQ\nEMC\nq\n"), std::string::npos) << content;
  EXPECT_NE(content.find("/TL0 Do\nQ\n"), std::string::npos) << content;
  ASSERT_EQ(root.elements.size(), 2u);
  EXPECT_STREQ(root.elements[0]->type.text, "/Figure");
  writer.structElem = nullptr;
}

// What the check script says of pdf in mode ("" for the resolving both
// ways; "pages" for /Pg entries and parent-tree keys).
std::string TreeCheck(const std::filesystem::path& pdf, const char* mode) {
  std::vector<std::string> args = {"/usr/bin/python3",
                                   (FixtureDir().parent_path() / "import" / "tagged_import_check.py").string(),
                                   pdf.string()};
  if (*mode != '\0') args.push_back(mode);
  const ToolResult r = RunTool(args);
  EXPECT_EQ(r.status, 0) << r.output;
  return r.output;
}

// The texts pdfinfo reads through the tree, in its order, "|" between.
std::string TreeTexts(const std::filesystem::path& pdf) {
  std::string texts;
  for (const std::string& line : LinesStarting(RunTool({"pdfinfo", "-struct-text", pdf.string()}).output, "")) {
    const size_t q = line.find('"');
    if (q != std::string::npos) texts += (texts.empty() ? "" : "|") + line.substr(q + 1, line.rfind('"') - q - 1);
  }
  return texts;
}

// Deleting a page takes out only what lives on it: the other pages keep
// their tags, keys and parent-tree entries, through later deletions,
// moves and exchanges, and tagging goes on in the same tree.
TEST(Structure, DeletedAndMovedPagesKeepTheOtherPagesTags) {
  if (!HaveTool("pdfinfo")) GTEST_SKIP() << "pdfinfo missing";
  struct Step {
    char op;  // 'D' delete a, 'M' move a to b, 'X' exchange a and b, 'T' tag page a anew
    int32_t a, b;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    const char* texts;
    bool link;  // page 2's tagged link is still there
  } cases[] = {
      {"delete 2", {{'D', 2, 0}}, "Page 1 words|Page 3 words", false},
      {"delete 1", {{'D', 1, 0}}, "Page 2 words|Page 3 words", true},
      {"delete 1, move 2 to 1", {{'D', 1, 0}, {'M', 2, 1}}, "Page 2 words|Page 3 words", true},
      {"exchange 1 and 3, delete 3", {{'X', 1, 3}, {'D', 3, 0}}, "Page 2 words|Page 3 words", true},
      {"move 3 to 1, delete 2, delete 2", {{'M', 3, 1}, {'D', 2, 0}, {'D', 2, 0}}, "Page 3 words", false},
      {"delete 2, tag page 1 and a new page", {{'D', 2, 0}, {'T', 1, 0}, {'T', 3, 0}},
       "Page 1 words|Page 3 words|Later words|Later words", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExportDocument doc;
    doc.Create("tagged-deleted.pdf");
    PPDF pdf = *doc;
    ASSERT_EQ(pdfCreateStructureTree(pdf), 1);
    for (int i = 1; i <= 3; ++i) {
      ASSERT_EQ(pdfAppend(pdf), 1);
      ASSERT_GE(pdfSetFontA(pdf, "Helvetica", 0, 12, 0, 2), 0);
      Tagged(pdf, kP, 800, ("Page " + std::to_string(i) + " words").c_str());
      if (i == 2) {
        ASSERT_GE(pdfWebLinkA(pdf, 50, 700, 100, 20, "http://example.com/"), 0);
      }
      ASSERT_EQ(pdfEndPage(pdf), 1);
    }
    for (const Step& step : c.steps) {
      switch (step.op) {
        case 'D': ASSERT_GE(pdfDeletePage(pdf, step.a), 0) << doc.LastMessage(); break;
        case 'M': ASSERT_EQ(pdfMovePage(pdf, step.a, step.b), 1) << doc.LastMessage(); break;
        case 'X': ASSERT_EQ(pdfExchangePages(pdf, step.a, step.b), 1) << doc.LastMessage(); break;
        default:
          ASSERT_EQ(pdfEditPage(pdf, step.a), 1);
          ASSERT_GE(pdfSetFontA(pdf, "Helvetica", 0, 12, 0, 2), 0);
          Tagged(pdf, kP, 600, "Later words");
          ASSERT_EQ(pdfEndPage(pdf), 1);
      }
    }
    doc.Close();
    EXPECT_TRUE(DanglingReferences(doc.path).empty());
    EXPECT_NE(ReadWholeFile(doc.path).find("/MarkInfo<</Marked true"), std::string::npos);
    EXPECT_EQ(TreeTexts(doc.path), c.texts);
    // Each MCID and the link resolve both ways; every /Pg is a page here.
    const std::string links = TreeCheck(doc.path, "");
    EXPECT_EQ(links.find("BROKEN"), std::string::npos) << links;
    EXPECT_EQ(links.find("OBJR link -> /Annot") != std::string::npos, c.link) << links;
    const std::string pages = TreeCheck(doc.path, "pages");
    EXPECT_EQ(pages.find("BROKEN"), std::string::npos) << pages;
  }
}

// A tagged template is read where a page draws it: drawn on a page that
// stays it reads once, drawn nowhere (never, or only on a deleted page) its
// tags go, and nothing names the template the file leaves out.
TEST(Structure, TemplateTagsLastAsLongAsAPageDrawsThem) {
  if (!HaveTool("pdfinfo")) GTEST_SKIP() << "pdfinfo missing";
  struct Case {
    const char* name;
    bool onPage1, onPage2, deletePage1;
    const char* texts;
  } cases[] = {
      {"drawn on pages 1 and 2, page 1 deleted", true, true, true, "Template words|Page 2 words"},
      {"drawn on page 1, page 1 deleted", true, false, true, "Page 2 words"},
      {"drawn nowhere", false, false, false, "Page 1 words|Page 2 words"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExportDocument doc;
    doc.Create("tagged-template-deleted.pdf");
    PPDF pdf = *doc;
    ASSERT_EQ(pdfCreateStructureTree(pdf), 1);
    int32_t templ = -1;
    PageWithTaggedTemplate(pdf, "Page 1 words", "Template words", &templ);
    if (c.onPage1) {
      ASSERT_EQ(pdfPlaceTemplate(pdf, templ, 50, 500, 100, 100), 1);
    }
    ASSERT_EQ(pdfEndPage(pdf), 1);
    ASSERT_EQ(pdfAppend(pdf), 1);
    ASSERT_GE(pdfSetFontA(pdf, "Helvetica", 0, 12, 0, 2), 0);
    Tagged(pdf, kP, 800, "Page 2 words");
    if (c.onPage2) {
      ASSERT_EQ(pdfPlaceTemplate(pdf, templ, 50, 500, 100, 100), 1);
    }
    ASSERT_EQ(pdfEndPage(pdf), 1);
    if (c.deletePage1) {
      ASSERT_EQ(pdfDeletePage(pdf, 1), 1);
    }
    doc.Close();
    EXPECT_TRUE(DanglingReferences(doc.path).empty());
    EXPECT_EQ(TreeTexts(doc.path), c.texts);
    for (const char* mode : {"", "pages"}) {
      const std::string check = TreeCheck(doc.path, mode);
      EXPECT_EQ(check.find("BROKEN"), std::string::npos) << check;
    }
  }
}

// Tens of thousands of tags of one page or template are made, and taken
// out together when what holds them goes (a deleted page, a template no
// page draws): the tree keeps the one paragraph that stays.
TEST(Structure, ManyTagsOfWhatGoesLeaveTogether) {
  if (!HaveTool("pdfinfo")) GTEST_SKIP() << "pdfinfo missing";
  constexpr int kTags = 30000;
  for (const bool onTemplate : {false, true}) {
    SCOPED_TRACE(onTemplate ? "template drawn nowhere" : "deleted page");
    ExportDocument doc;
    doc.Create("many-tags-gone.pdf");
    PPDF pdf = *doc;
    ASSERT_EQ(pdfCreateStructureTree(pdf), 1);
    ASSERT_EQ(pdfAppend(pdf), 1);
    ASSERT_GE(pdfSetFontA(pdf, "Helvetica", 0, 12, 0, 2), 0);
    if (onTemplate) {
      Tagged(pdf, kP, 800, "Page words");
      ASSERT_GE(pdfBeginTemplate(pdf, 100, 100), 0);
    }
    for (int i = 0; i < kTags; ++i) {
      ASSERT_EQ(pdfOpenTagA(pdf, kP, nullptr, nullptr, nullptr), 1);
      ASSERT_EQ(pdfCloseTag(pdf), 1);
    }
    if (onTemplate) {
      ASSERT_EQ(pdfEndTemplate(pdf), 1);
    }
    ASSERT_EQ(pdfEndPage(pdf), 1);
    if (!onTemplate) {
      ASSERT_EQ(pdfAppend(pdf), 1);
      ASSERT_GE(pdfSetFontA(pdf, "Helvetica", 0, 12, 0, 2), 0);
      Tagged(pdf, kP, 800, "Page words");
      ASSERT_EQ(pdfEndPage(pdf), 1);
      ASSERT_EQ(pdfDeletePage(pdf, 1), 1);
    }
    doc.Close();
    EXPECT_TRUE(DanglingReferences(doc.path).empty());
    EXPECT_EQ(TreeTexts(doc.path), "Page words");
    const ToolResult tree = RunTool({"/usr/bin/python3",
                                     (FixtureDir().parent_path() / "import" / "struct_paragraphs.py").string(),
                                     doc.path.string()});
    EXPECT_EQ(tree.output, "1 1\n");
  }
}

TEST(Structure, ImportedPagesKeepNoForeignKeysAndBlockANewTree) {
  // A tagged source page: its /StructParents names its own parent tree.
  ExportDocument source;
  source.Create("tagged-source.pdf");
  ASSERT_EQ(pdfCreateStructureTree(*source), 1);
  ASSERT_EQ(pdfAppend(*source), 1);
  ASSERT_GE(pdfSetFontA(*source, "Helvetica", 0, 12, 0, 2), 0);
  Tagged(*source, kP, 800, "source");
  ASSERT_EQ(pdfEndPage(*source), 1);
  source.Close();

  ExportDocument doc;
  doc.Create("tagged-import.pdf");
  PPDF pdf = *doc;
  ASSERT_EQ(pdfCreateStructureTree(pdf), 1);
  ASSERT_EQ(pdfOpenImportFileA(pdf, source.path.c_str(), 0, nullptr), 0) << doc.LastMessage();
  ASSERT_EQ(pdfAppend(pdf), 1);
  ASSERT_GE(pdfImportPageEx(pdf, 1, 1, 1), 0) << doc.LastMessage();
  ASSERT_EQ(pdfEndPage(pdf), 1);
  ASSERT_EQ(pdfAppend(pdf), 1);
  ASSERT_GE(pdfSetFontA(pdf, "Helvetica", 0, 12, 0, 2), 0);
  Tagged(pdf, kP, 800, "own");
  ASSERT_EQ(pdfEndPage(pdf), 1);
  // The imported content is not tagged here: no tree can be made anew.
  EXPECT_EQ(pdfCreateStructureTree(pdf), 0);
  doc.Close();
  const std::string s = ActionCheck(doc.path, "struct");
  EXPECT_NE(s.find("page1 key=None"), std::string::npos) << s;
  EXPECT_NE(s.find("page2 key=0 mcids=0 mapped=True types=/P"), std::string::npos) << s;
}

TEST(Structure, BadCallsAnswerAsTheTableSays) {
  struct BadCall {
    const char* name;
    std::function<void(PPDF)> before;
    std::function<int32_t(PPDF)> call;
    int32_t result;
    int32_t message;  // 0: none
  };
  auto page = [](PPDF p) { ASSERT_EQ(pdfAppend(p), 1); };
  auto tree = [&](PPDF p) {
    ASSERT_EQ(pdfCreateStructureTree(p), 1);
    page(p);
  };
  const std::vector<BadCall> calls = {
      {"CloseTag without tag", tree, [](PPDF p) { return pdfCloseTag(p); }, 0, 375},
      {"CloseTag without page", [](PPDF) {}, [](PPDF p) { return pdfCloseTag(p); }, 0, 100},
      {"OpenTagA type", tree, [](PPDF p) { return pdfOpenTagA(p, 37, nullptr, nullptr, nullptr); }, 0, 234},
      {"OpenTagW type", tree, [](PPDF p) { return pdfOpenTagW(p, -1, nullptr, nullptr, nullptr); }, 0, 234},
      {"OpenTagA without page", [](PPDF p) { ASSERT_EQ(pdfCreateStructureTree(p), 1); },
       [](PPDF p) { return pdfOpenTagA(p, kP, nullptr, nullptr, nullptr); }, 0, 100},
      {"OpenTagA without tree", page, [](PPDF p) { return pdfOpenTagA(p, kP, nullptr, nullptr, nullptr); }, 0, 0},
      {"CreateStructureTree twice", tree, [](PPDF p) { return pdfCreateStructureTree(p); }, 0, 0},
      {"OpenTagA after the second tree", [&](PPDF p) { tree(p); pdfCreateStructureTree(p); },
       [](PPDF p) { return pdfOpenTagA(p, kP, nullptr, nullptr, nullptr); }, 0, 0},
      {"OpenTagW artifact", tree, [](PPDF p) { return pdfOpenTagW(p, kArtifact, nullptr, nullptr, nullptr); }, 1, 0},
      {"OpenTagA figure", tree, [](PPDF p) { return pdfOpenTagA(p, kFigure, "en", "alt", "exp"); }, 1, 0},
  };
  for (const BadCall& bad : calls) {
    SCOPED_TRACE(bad.name);
    EXPECT_EQ(bad.call(nullptr), 0);
    ExportDocument doc;
    doc.Create("tagged-bad.pdf");
    bad.before(*doc);
    const size_t before = doc.reports.size();
    EXPECT_EQ(bad.call(*doc), bad.result);
    doc.ExpectReportedSince(before, bad.message);
  }
}

// Tags left open at a page's or template's end are closed there, with a
// warning; the document goes on.
TEST(Structure, OpenTagsAreClosedAtTheEndWithAWarning) {
  ExportDocument doc;
  doc.Create("tagged-open.pdf");
  PPDF pdf = *doc;
  ASSERT_EQ(pdfCreateStructureTree(pdf), 1);
  ASSERT_EQ(pdfAppend(pdf), 1);
  ASSERT_GE(pdfSetFontA(pdf, "Helvetica", 0, 12, 0, 2), 0);
  ASSERT_EQ(pdfOpenTagA(pdf, kP, "en", nullptr, nullptr), 1);
  ASSERT_EQ(pdfOpenTagA(pdf, kSpan, "en", nullptr, nullptr), 1);
  Text(pdf, 800, "open");
  const int32_t templ = pdfBeginTemplate(pdf, 100, 100);
  ASSERT_GE(templ, 0);
  ASSERT_GE(pdfSetFontA(pdf, "Helvetica", 0, 12, 0, 2), 0);
  ASSERT_EQ(pdfOpenTagA(pdf, kNote, "en", nullptr, nullptr), 1);
  Text(pdf, 10, "inside");
  size_t before = doc.reports.size();
  ASSERT_EQ(pdfEndTemplate(pdf), 1);
  doc.ExpectReportedSince(before, 377);
  EXPECT_EQ(doc.reports.back().category, PDF_ERR_WARNING);
  ASSERT_EQ(pdfPlaceTemplate(pdf, templ, 50, 500, 100, 100), 1);
  before = doc.reports.size();
  ASSERT_EQ(pdfEndPage(pdf), 1);
  doc.ExpectReportedSince(before, 377);
  EXPECT_EQ(doc.reports.back().category, PDF_ERR_WARNING);
  // The next page tags as usual.
  ASSERT_EQ(pdfAppend(pdf), 1);
  ASSERT_GE(pdfSetFontA(pdf, "Helvetica", 0, 12, 0, 2), 0);
  Tagged(pdf, kP, 800, "next");
  ASSERT_EQ(pdfEndPage(pdf), 1);
  doc.Close();
  const std::string s = ActionCheck(doc.path, "struct");
  for (const char* line : {"page1 key=0 mcids=0,1 mapped=True types=/P,/Span", "template1 key=1 mcids=0 mapped=True",
                           "page2 key=2 mcids=0 mapped=True types=/P"})
    EXPECT_NE(s.find(line), std::string::npos) << line << "\n" << s;
  // Every BDC has its EMC.
  const std::string objects = QpdfObjects(doc.path);
  size_t opened = 0, closed = 0;
  for (size_t at = objects.find("BDC\n"); at != std::string::npos; at = objects.find("BDC\n", at + 1)) ++opened;
  for (size_t at = objects.find("EMC\n"); at != std::string::npos; at = objects.find("EMC\n", at + 1)) ++closed;
  EXPECT_EQ(opened, 4u);
  EXPECT_EQ(closed, opened);
}
