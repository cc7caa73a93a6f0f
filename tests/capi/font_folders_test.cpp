// Font folders a caller adds, as a caller sees them: every folder is read,
// one whose path differs from an earlier one only in letter case too, and
// one added again with its sub-folders; faces found twice count once. The
// faces are made with fontTools; the written files are read with pdffonts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kestrova.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using zizi_test::RunTool;

const fs::path kFaceMaker = fs::path(__FILE__).parent_path() / "folder_faces.py";

// F/Fonts holds "Kay Upper", F/fonts "Kay Lower", F/tree/sub "Kay Nested";
// F/link leads to F/fonts. Made once per run.
const fs::path& Folders() {
  static const fs::path root = [] {
    const fs::path f = zizi_test::ScratchDir() / "F";
    const struct {
      const char* folder;
      const char* family;
    } faces[] = {{"Fonts", "Kay Upper"}, {"fonts", "Kay Lower"}, {"tree/sub", "Kay Nested"}};
    for (const auto& face : faces) {
      fs::create_directories(f / face.folder);
      const std::string file = std::string(face.family).substr(4) + ".ttf";
      const zizi_test::ToolResult made =
          RunTool({"/usr/bin/python3", kFaceMaker.string(), (f / face.folder / file).string(), face.family});
      EXPECT_EQ(made.status, 0) << made.output;
    }
    fs::create_directory_symlink(f / "fonts", f / "link");
    return f;
  }();
  return root;
}

int32_t Add(PPDF pdf, const std::string& folder, int32_t recursive) {
  return pdfAddFontSearchPathA(pdf, (Folders() / folder).c_str(), recursive);
}

int32_t AddW(PPDF pdf, const std::string& folder, int32_t recursive) {
  const std::u16string wide = (Folders() / folder).u16string();
  return pdfAddFontSearchPathW(pdf, reinterpret_cast<const uint16_t*>(wide.c_str()), recursive);
}

// A new document without the system's fonts, one page open.
struct FolderDocument {
  explicit FolderDocument(const std::string& name) : pdf(pdfNewPDF()), path(zizi_test::ScratchDir() / name) {
    EXPECT_EQ(pdfCreateNewPDFA(pdf, path.c_str()), 1);
    EXPECT_EQ(pdfSetUseSystemFonts(pdf, 0), 1);
    EXPECT_EQ(pdfAppend(pdf), 1);
  }
  ~FolderDocument() { pdfDeletePDF(pdf); }
  FolderDocument(const FolderDocument&) = delete;
  FolderDocument& operator=(const FolderDocument&) = delete;

  // Sets the family (embedded, code page 2) and writes a line with it.
  void Write(const char* family) {
    const int32_t font = pdfSetFontA(pdf, family, 0, 20, 1, 2);
    EXPECT_GE(font, 0) << family << ": " << pdfGetErrorMessage(pdf);
    if (font >= 0) {
      EXPECT_EQ(pdfWriteTextA(pdf, 20, 40.0 * ++lines, family), 1);
    }
  }
  // Closes the file; the fonts pdffonts lists.
  std::string Close() {
    EXPECT_EQ(pdfEndPage(pdf), 1);
    EXPECT_EQ(pdfCloseFile(pdf), 1) << pdfGetErrorMessage(pdf);
    const zizi_test::ToolResult check = zizi_test::QpdfCheck(path);
    EXPECT_EQ(check.status, 0) << check.output;
    return RunTool({"pdffonts", path.string()}).output;
  }

  PPDF pdf;
  fs::path path;
  int lines = 0;
};

}  // namespace

TEST(FontFolders, CaseAndSubFoldersAreRead) {
  FolderDocument doc("font-folders.pdf");
  const int32_t upper = Add(doc.pdf, "Fonts", 0);
  EXPECT_EQ(upper, 1);
  const int32_t lower = Add(doc.pdf, "fonts", 0);
  EXPECT_GT(lower, upper);
  const int32_t flat = Add(doc.pdf, "tree", 0);
  EXPECT_EQ(flat, lower);
  const int32_t deep = Add(doc.pdf, "tree", 1);
  EXPECT_GT(deep, flat);
  EXPECT_EQ(Add(doc.pdf, "tree", 1), deep);
  EXPECT_EQ(Add(doc.pdf, "tree", 0), deep);
  for (const char* family : {"Kay Upper", "Kay Lower", "Kay Nested"}) doc.Write(family);
  const std::string fonts = doc.Close();
  for (const char* name : {"KayUpper-Regular", "KayLower-Regular", "KayNested-Regular"})
    EXPECT_NE(fonts.find(name), std::string::npos) << fonts;
}

// A UTF-16 folder with an unpaired surrogate names no folder before it: the
// tree above is not read.
TEST(FontFolders, AnUnpairedSurrogateNamesNoOtherFolder) {
  FolderDocument doc("font-folders-surrogate.pdf");
  const std::u16string wide = (Folders() / "tree").u16string() + std::u16string{u'/', 0xD800, u'x'};
  EXPECT_LE(pdfAddFontSearchPathW(doc.pdf, reinterpret_cast<const uint16_t*>(wide.c_str()), 1), 0);
  EXPECT_LT(pdfSetFontA(doc.pdf, "Kay Nested", 0, 20, 1, 2), 0);
  doc.Write("Helvetica");
  doc.Close();
}

TEST(FontFolders, LowerCaseFolderAndTreeAlone) {
  FolderDocument doc("font-folders-alone.pdf");
  EXPECT_EQ(Add(doc.pdf, "fonts", 0), 1);
  const int32_t deep = Add(doc.pdf, "tree", 1);
  EXPECT_EQ(deep, 2);
  EXPECT_EQ(Add(doc.pdf, "tree", 1), deep);
  EXPECT_LT(pdfSetFontA(doc.pdf, "Kay Upper", 0, 20, 1, 2), 0);
  for (const char* family : {"Kay Lower", "Kay Nested"}) doc.Write(family);
  const std::string fonts = doc.Close();
  EXPECT_EQ(fonts.find("KayUpper"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("KayNested-Regular"), std::string::npos) << fonts;
}

// Other spellings of one folder (a trailing slash, a link, the UTF-16 form)
// read it again and count its face once; a folder added after a lookup
// failed, after the list was cleared or after the document was freed is
// found.
TEST(FontFolders, SpellingsAndOrderOfCalls) {
  FolderDocument doc("font-folders-spellings.pdf");
  EXPECT_EQ(pdfSetFontA(doc.pdf, "Kay Lower", 0, 20, 1, 2), -(PDF_ERR_WARNING | 116));
  EXPECT_EQ(AddW(doc.pdf, "fonts", 0), 1);
  EXPECT_EQ(Add(doc.pdf, "fonts/", 0), 1);
  EXPECT_EQ(Add(doc.pdf, "link", 0), 1);
  EXPECT_EQ(AddW(doc.pdf, "Fonts", 0), 2);
  EXPECT_EQ(pdfClearHostFonts(doc.pdf), 1);
  EXPECT_EQ(pdfEnumHostFonts(doc.pdf, nullptr, nullptr), 0);
  EXPECT_EQ(Add(doc.pdf, "fonts", 0), 1);  // the list was cleared: read again
  EXPECT_EQ(pdfFreePDF(doc.pdf), 1);
  ASSERT_EQ(pdfCreateNewPDFA(doc.pdf, doc.path.c_str()), 1);
  ASSERT_EQ(pdfAppend(doc.pdf), 1);
  EXPECT_EQ(Add(doc.pdf, "tree", 1), 2);
  for (const char* family : {"Kay Lower", "Kay Nested"}) doc.Write(family);
  const std::string fonts = doc.Close();
  EXPECT_NE(fonts.find("KayLower-Regular"), std::string::npos) << fonts;
}

// Files that only share a file name, or its letters in another case, or a
// CRC-32 of it, are other files: each face is found, in one add.
TEST(FontFolders, FilesWithLikeNamesInOneAdd) {
  struct Face {
    const char* file;
    const char* family;
  };
  struct Case {
    const char* name;
    int32_t recursive;
    std::vector<Face> faces;
  };
  const std::vector<Case> cases = {
      {"same-name", 1, {{"one/Regular.ttf", "Kay One"}, {"two/Regular.ttf", "Kay Two"}}},
      {"case", 0, {{"kay.ttf", "Kay Small"}, {"KAY.TTF", "Kay Caps"}}},
      {"folder-case", 1, {{"Fonts/kay.ttf", "Kay Caps"}, {"fonts/kay.ttf", "Kay Small"}}},
      {"crc", 0, {{"uejgtcuo.ttf", "Kay Alpha"}, {"iiwucoup.ttf", "Kay Beta"}}},  // equal CRC-32
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = zizi_test::ScratchDir() / "G" / c.name;
    for (const Face& face : c.faces) {
      fs::create_directories((root / face.file).parent_path());
      const zizi_test::ToolResult made =
          RunTool({"/usr/bin/python3", kFaceMaker.string(), (root / face.file).string(), face.family});
      ASSERT_EQ(made.status, 0) << made.output;
    }
    FolderDocument doc(std::string("font-folders-") + c.name + ".pdf");
    EXPECT_EQ(pdfAddFontSearchPathA(doc.pdf, root.c_str(), c.recursive), 2);
    for (const Face& face : c.faces) doc.Write(face.family);
    const std::string fonts = doc.Close();
    for (const Face& face : c.faces) {
      std::string name = face.family;
      name.erase(name.find(' '), 1);
      EXPECT_NE(fonts.find(name + "-Regular"), std::string::npos) << fonts;
    }
  }
}
