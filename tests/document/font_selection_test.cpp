// Font selection through the exported functions: the system's faces as the
// tests' font configuration installs them, aliases, the argument checks,
// fonts from memory and search paths, and the active font across saved
// graphics states.
#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "document/pages_support.h"
#include "document/pdf.h"
#include "fonts/font.h"
#include "fonts/font_manager.h"
#include "output/page.h"
#include "kestrova.h"
#include "support/sfnt_builder.h"

using namespace zizi_test;

namespace {

namespace fs = std::filesystem;

// Copies up to the terminating zero. A null pointer gives an empty string, so a name that was not
// filled in fails its comparison instead of crashing the test.
std::u16string U16(const uint16_t* text) {
  std::u16string out;
  for (; text != nullptr && *text != 0; ++text) out += static_cast<char16_t>(*text);
  return out;
}

// Gives each test its own document with one page already open. The open page is a precondition:
// once a page is ended, setting a font fails with a state error. A failed assertion in SetUp also
// keeps the test body from running on a half-made document.
class FontSelection : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pdfCreateNewPDFA(*doc, nullptr), 1);
    ASSERT_EQ(pdfAppend(*doc), 1);
  }
  ExportDocument doc;
};

using Face = std::tuple<std::string, int, std::string>;  // path, face index, PostScript name

// What fontconfig lists under the same configuration: every TrueType face.
std::set<std::string> ConfiguredFaces() {
  std::set<std::string> out;
  FcPattern* pattern = FcPatternCreate();
  // The null configuration passed to FcFontList means fontconfig's current one, and the empty
  // pattern matches every font. The object set limits each result to the three properties read
  // below.
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_POSTSCRIPT_NAME, FC_FONTFORMAT, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  for (int i = 0; set != nullptr && i < set->nfont; ++i) {
    FcChar8 *file = nullptr, *name = nullptr, *format = nullptr;
    FcPatternGetString(set->fonts[i], FC_FILE, 0, &file);
    FcPatternGetString(set->fonts[i], FC_POSTSCRIPT_NAME, 0, &name);
    FcPatternGetString(set->fonts[i], FC_FONTFORMAT, 0, &format);
    if (format == nullptr || std::string(reinterpret_cast<char*>(format)) != "TrueType") continue;
    // The key is the path, a blank and the PostScript name, the same form the enumeration callback
    // builds, so both sides can be compared as strings. The strings belong to the patterns, so
    // they have to be copied before the font set is destroyed.
    out.insert(std::string(reinterpret_cast<char*>(file)) + " " + reinterpret_cast<char*>(name));
  }
  if (set != nullptr) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return out;
}

TEST_F(FontSelection, HostFontsAreExactlyTheConfiguredFaces) {
  ASSERT_NE(std::getenv("FONTCONFIG_FILE"), nullptr) << "the tests run with their own font configuration";
  // A multiset keeps a face that is reported twice. The comparison as sets would hide such a
  // duplicate; the size check after it makes it visible.
  std::multiset<std::string> listed;
  const int32_t count = pdfEnumHostFontsEx(*doc, &listed,
      [](void* data, const uint16_t* family, const char* fullName, int32_t style, int32_t isType1,
         int32_t embeddable, const char* path) -> int32_t {
        EXPECT_NE(family[0], 0);
        EXPECT_GE(style, 0);
        EXPECT_LE(style, 3);
        EXPECT_EQ(isType1, 0);
        EXPECT_EQ(embeddable, 1);
        static_cast<std::multiset<std::string>*>(data)->insert(std::string(path) + " " + fullName);
        // Zero lets the enumeration go on. With any early stop the list would fall short of the
        // configured faces.
        return 0;
      });
  const std::set<std::string> configured = ConfiguredFaces();
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), configured);
  EXPECT_EQ(listed.size(), configured.size());
  EXPECT_EQ(count, static_cast<int32_t>(configured.size()));
  // Without a callback the call just counts, which is how the search path test uses it later.
  EXPECT_EQ(pdfEnumHostFonts(*doc, nullptr, nullptr), count);
}

// Every listed face comes from a package the test script installs, so a
// clean machine lists the same faces: a folder the configuration names may
// also hold files of packages installed here for other reasons.
TEST_F(FontSelection, HostFontsComeFromTheInstalledPackages) {
  if (!HaveTool("dpkg-query")) GTEST_SKIP() << "not a Debian system";
  std::set<std::string> paths;
  pdfEnumHostFontsEx(*doc, &paths,
      [](void* data, const uint16_t*, const char*, int32_t, int32_t, int32_t, const char* path) -> int32_t {
        static_cast<std::set<std::string>*>(data)->insert(path);
        return 0;
      });
  ASSERT_FALSE(paths.empty());
  std::vector<std::string> argv = {"dpkg-query", "-S"};
  // One dpkg-query call takes all the paths and answers with a line for each owned path, the
  // package name first and then a colon.
  argv.insert(argv.end(), paths.begin(), paths.end());
  const ToolResult owners = RunTool(argv);
  // Three steps up from this source file, through document and tests, lead to the project root,
  // where the scripts folder lies.
  std::ifstream script(fs::path(__FILE__).parent_path().parent_path().parent_path() / "scripts" / "install-deps.sh");
  std::set<std::string> installed;
  // The script is split at white space and every word goes into the set, commands included. A
  // package is therefore found only if its name stands in the script as a word of its own, with no
  // quote or other sign attached.
  for (std::string word; script >> word;) installed.insert(word);
  std::istringstream lines(owners.output);
  size_t owned = 0;
  for (std::string line; std::getline(lines, line);) {
    // Cutting at the first colon also drops an architecture suffix: both "name: /path" and
    // "name:amd64: /path" give "name".
    const std::string package = line.substr(0, line.find(':'));
    EXPECT_EQ(installed.count(package), 1u) << line;
    ++owned;
  }
  // A path that no package owns produces no line on the output, so the loop alone would miss it.
  // The count catches it.
  EXPECT_EQ(owned, paths.size()) << owners.output;
}

TEST_F(FontSelection, ArialIsLiberationSansLoadedOnce) {
  const int32_t handle = pdfSetFontA(*doc, "Arial", PDF_FS_BOLD | PDF_FS_ITALIC, 12, 1, 2);
  ASSERT_GE(handle, 0) << doc.LastMessage();
  // The size differs from the first call, 10 instead of 12, yet the handle must be the same: size
  // is not part of what identifies a loaded font.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pdfSetFontA(*doc, "Arial", PDF_FS_BOLD | PDF_FS_ITALIC, 10, 1, 2), handle);
  EXPECT_EQ(pdfGetFontCount(*doc), 1);
  EXPECT_EQ(pdfGetActiveFont(*doc), handle);
  TPDFFontInfo info;
  ASSERT_EQ(pdfGetFontEx(*doc, handle, &info), 1);
  EXPECT_EQ(U16(info.FamilyName), u"Liberation Sans");
  EXPECT_STREQ(info.PostScriptName, "LiberationSans-BoldItalic");
  EXPECT_EQ(U16(info.FullName), u"Liberation Sans Bold Italic");
  EXPECT_EQ(fs::path(info.FilePath).filename(), "LiberationSans-BoldItalic.ttf");
  // The size is that of the last call in the loop, not the 12 the font was first set with, so
  // reusing a font updates its size.
  EXPECT_EQ(info.Size, 10);
  EXPECT_EQ(info.Weight, 700);
  EXPECT_EQ(info.FontProgram, nullptr);
  TPDFFontInfo same;
  // The handle is an index into the document's font list, and the pointer stored there is what the
  // fnt functions take as their font.
  EXPECT_EQ(fntGetFont(reinterpret_cast<PFNT>(ZADADU::DocumentOf(*doc)->fonts[handle]), &same), 1);
  EXPECT_STREQ(same.PostScriptName, info.PostScriptName);
  EXPECT_EQ(fntGetFont(nullptr, &same), 0);
  // One font is loaded, with handle 0, so 1 is the first handle out of range.
  EXPECT_EQ(pdfGetFontEx(*doc, 1, &info), 0);
  EXPECT_EQ(pdfGetFontEx(*doc, handle, nullptr), 0);
}

TEST_F(FontSelection, ArgumentChecks) {
  // An error comes back as the negated combination of an error class and a number. The cases cover
  // a name without a face, a size just under the smallest accepted one, and code pages on both
  // sides of the valid range.
  struct Case {
    const char* name;
    double size;
    int32_t codePage;
    int32_t code;
  } cases[] = {
      {"Wingdings", 10, 2, -(PDF_ERR_WARNING | 116)},
      {"", 10, 2, -(PDF_ERR_WARNING | 116)},
      {"Helvetica", 0.09, 2, -(PDF_ERR_ARGUMENT | 112)},
      {"Helvetica", 10, 63, -(PDF_ERR_ARGUMENT | 141)},
      {"Helvetica", 10, -1, -(PDF_ERR_ARGUMENT | 141)},
  };
  for (const Case& c : cases) {
    // Clearing the reports first ties the single message expected below to this one call.
    doc.reports.clear();
    EXPECT_EQ(pdfSetFontA(*doc, c.name, 0, c.size, 0, c.codePage), c.code) << c.name;
    ASSERT_EQ(doc.reports.size(), 1u) << c.name;
    EXPECT_NE(doc.reports[0].message.find("SetFont"), std::string::npos);
  }
  // 0.1 is accepted where 0.09 was refused. The count of 1 after it shows that none of the refused
  // calls left a font behind.
  EXPECT_GE(pdfSetFontA(*doc, "Helvetica", 0, 0.1, 0, 2), 0);
  EXPECT_EQ(pdfGetFontCount(*doc), 1);
  EXPECT_EQ(pdfSetFontA(*doc, "Helvetica", 0, 10, 0, 2), 0);  // loaded already: handle 0
  // Ending the page drops the active font. The same call that just succeeded now fails because of
  // the state, although its arguments are still valid.
  EXPECT_EQ(pdfEndPage(*doc), 1);
  EXPECT_EQ(pdfGetActiveFont(*doc), -1);
  EXPECT_EQ(pdfSetFontA(*doc, "Helvetica", 0, 10, 0, 2), -(PDF_ERR_STATE | 100));
  EXPECT_EQ(pdfChangeFontSize(*doc, 12), 0);  // no active font
}

TEST_F(FontSelection, SettingsAndStandardFonts) {
  EXPECT_EQ(pdfGetUseStdFonts(*doc), 1);
  // While standard fonts are in use, the family and the style together pick the built-in face, and
  // no system font is needed.
  const int32_t std = pdfSetFontA(*doc, "Times", PDF_FS_ITALIC, 10, 0, 2);
  ASSERT_GE(std, 0);
  TPDFFontInfo info;
  ASSERT_EQ(pdfGetFontEx(*doc, std, &info), 1);
  EXPECT_STREQ(info.PostScriptName, "Times-Italic");
  EXPECT_EQ(info.IsStdFont, 1);
  EXPECT_EQ(pdfSetUseStdFonts(*doc, 0), 1);
  EXPECT_EQ(pdfGetUseStdFonts(*doc), 0);
  // No system face is named Courier, and its alias is no metric alias.
  EXPECT_EQ(pdfSetFontA(*doc, "Courier", 0, 10, 0, 2), -(PDF_ERR_WARNING | 116));
  // In this mode the name is matched as a PostScript name, so the style is part of the name and
  // the style argument stays 0. Mode 2 is refused below.
  EXPECT_EQ(pdfSetFontSelMode(*doc, 1), 1);
  EXPECT_GE(pdfSetFontA(*doc, "LiberationSerif-Italic", 0, 10, 0, 2), 0);
  EXPECT_EQ(pdfSetFontSelMode(*doc, 2), 0);
  // SetFontEx: blanks and case ignored, full names too.
  const int32_t ex = pdfSetFontExA(*doc, "liberationsans", 0, 11, 0, 2);
  ASSERT_GE(ex, 0) << doc.LastMessage();
  ASSERT_EQ(pdfGetFontEx(*doc, ex, &info), 1);
  EXPECT_STREQ(info.PostScriptName, "LiberationSans");
  EXPECT_EQ(info.Size, 11);
  EXPECT_EQ(pdfSetUseSystemFonts(*doc, 0), 1);
  EXPECT_EQ(pdfGetUseSystemFonts(*doc), 0);
}

// Builds a small font in memory. The second name uses only the first word of the family, so "Zizi
// Memory" and "Zizi Folder" both get "Zizi-Regular" and only the family tells the two faces apart.
Bytes TestFace(const std::u16string& family) {
  auto t = MinimalFontTables();
  t["name"] = NameTable(family, family.substr(0, family.find(u' ')) + u"-Regular");
  t["zpad"] = Bytes(600, 0);
  return BuildSfnt(t);
}

TEST_F(FontSelection, FontsFromMemoryAndSearchPaths) {
  const Bytes face = TestFace(u"Zizi Memory");
  const int32_t loaded = pdfLoadFont(*doc, face.data(), static_cast<uint32_t>(face.size()), 0, 9, 0, 2);
  ASSERT_GE(loaded, 0) << doc.LastMessage();
  EXPECT_EQ(pdfGetActiveFont(*doc), loaded);
  EXPECT_EQ(pdfGetFontCount(*doc), 1);
  EXPECT_EQ(pdfSetFontA(*doc, "Zizi Memory", 0, 10, 0, 2), loaded);  // found among the loaded fonts
  EXPECT_EQ(pdfLoadFont(*doc, nullptr, 10, 0, 9, 0, 2), -(PDF_ERR_ARGUMENT | 149));
  Bytes damaged = face;
  // 60 bytes hold the 12-byte sfnt header and three 16-byte table records, so the load has to fail
  // on a truncated file. The count afterwards shows that it adds no font.
  damaged.resize(60);
  EXPECT_LT(pdfLoadFont(*doc, damaged.data(), static_cast<uint32_t>(damaged.size()), 0, 9, 0, 2), 0);
  EXPECT_EQ(pdfGetFontCount(*doc), 1);

  const fs::path dir = ScratchDir() / "search_path";
  // The font goes into a subfolder, so adding the parent without recursion must find nothing,
  // while adding the subfolder itself finds exactly one face.
  fs::create_directories(dir / "sub");
  const Bytes other = TestFace(u"Zizi Folder");
  std::ofstream(dir / "sub" / "zizi.ttf", std::ios::binary)
      .write(reinterpret_cast<const char*>(other.data()), static_cast<std::streamsize>(other.size()));
  // This must fail before the folder is added; otherwise the success further down would prove
  // nothing about search paths.
  EXPECT_EQ(pdfSetFontA(*doc, "Zizi Folder", 0, 10, 0, 2), -(PDF_ERR_WARNING | 116));
  const int32_t before = pdfEnumHostFonts(*doc, nullptr, nullptr);
  // The result is the total number of host fonts after the scan, not the number added, hence the
  // comparison with the count taken before.
  EXPECT_EQ(pdfAddFontSearchPathA(*doc, dir.c_str(), 0), before);  // not recursive
  const std::u16string wide = dir.u16string();
  EXPECT_EQ(pdfAddFontSearchPathW(*doc, reinterpret_cast<const uint16_t*>((wide + u"/sub").c_str()), 0), before + 1);
  EXPECT_EQ(pdfAddFontSearchPathW(*doc, reinterpret_cast<const uint16_t*>(u""), 0), -(PDF_ERR_FILE | 208));
  EXPECT_GE(pdfSetFontA(*doc, "Zizi Folder", 0, 10, 0, 2), 0) << doc.LastMessage();
  EXPECT_EQ(pdfClearHostFonts(*doc), 1);
  EXPECT_EQ(pdfEnumHostFonts(*doc, nullptr, nullptr), before);  // scanned again, without the folder
}

TEST_F(FontSelection, RestoredStateReactivatesItsFont) {
  const int32_t first = pdfSetFontA(*doc, "Liberation Serif", 0, 10, 0, 2);
  ASSERT_GE(first, 0);
  // The saved state holds the first font as the active one. Setting another font afterwards
  // changes only the current state.
  ASSERT_EQ(pdfSaveGraphicState(*doc), 1);
  const int32_t second = pdfSetFontA(*doc, "Liberation Mono", 0, 10, 0, 2);
  ASSERT_GE(second, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(pdfGetActiveFont(*doc), second);
  ASSERT_EQ(pdfRestoreGraphicState(*doc), 1);
  EXPECT_EQ(pdfGetActiveFont(*doc), first);
  ZADADU::CPDF& d = *ZADADU::DocumentOf(*doc);
  // The document and the content writer each keep track of the font, and a restore has to bring
  // both back, or text would be written with a font other than the one reported as active.
  EXPECT_EQ(d.contentWriter->GetFont(), d.fonts[first]);
  EXPECT_EQ(pdfChangeFont(*doc, second), 1);
  EXPECT_EQ(pdfGetActiveFont(*doc), second);
  // Only two fonts are loaded, so handle 7 is out of range.
  EXPECT_EQ(pdfChangeFont(*doc, 7), 0);
}

TEST_F(FontSelection, NamesAreUniqueOnAPageAndEmulationFollowsTheStyle) {
  ZADADU::CPDF& d = *ZADADU::DocumentOf(*doc);
  const int32_t a = pdfSetFontA(*doc, "Liberation Serif", 0, 10, 0, 2);
  ASSERT_GE(a, 0);
  ASSERT_EQ(d.fonts[a]->SetResourceName("/Custom", 7), 0);
  // The name has to be in the page's resources first, since the clash is looked for there when the
  // other font is set.
  ASSERT_EQ(d.openPage->AddResource(d.fonts[a]), 0);
  const int32_t b = pdfSetFontA(*doc, "Liberation Mono", 0, 10, 0, 2);
  ASSERT_GE(b, 0);
  ASSERT_EQ(d.fonts[b]->SetResourceName("/Custom", 7), 0);
  // Setting the font again is what resolves the clash: "/Custom" is taken on this page by the
  // first font, so this one becomes "/Custom1".
  ASSERT_EQ(pdfSetFontA(*doc, "Liberation Mono", 0, 10, 0, 2), b);
  EXPECT_STREQ(d.fonts[b]->GetResourceName(), "/Custom1");
  // A generated name is drawn again.
  const std::string generated = d.fonts[a]->GetResourceName();
  ASSERT_EQ(d.fonts[a]->MakeName(d.names, "FT"), 0);
  // Forces a clash between generated names. The 11 is the length with the slash, and the length
  // check below shows that a new name is drawn: an added digit would make it 12.
  ASSERT_EQ(d.fonts[b]->SetResourceName(d.fonts[a]->GetResourceName(), 11), 0);
  ASSERT_EQ(pdfSetFontA(*doc, "Liberation Mono", 0, 10, 0, 2), b);
  EXPECT_EQ(std::string(d.fonts[b]->GetResourceName()).size(), 11u);
  EXPECT_STRNE(d.fonts[b]->GetResourceName(), d.fonts[a]->GetResourceName());
  (void)generated;

  // Bold of a regular face is emulated; ChangeFontStyle leaves the flags.
  const uint32_t kBold = ZADADU::CContentWriter::kEmulateBold, kItalic = ZADADU::CContentWriter::kEmulateItalic;
  ASSERT_GE(pdfSetFontA(*doc, "Symbol", PDF_FS_BOLD | PDF_FS_ITALIC, 10, 0, 2), 0);
  EXPECT_EQ(d.contentWriter->flags & (kBold | kItalic), kBold | kItalic);
  EXPECT_EQ(pdfChangeFontStyle(*doc, 0), 1);
  EXPECT_EQ(d.contentWriter->flags & (kBold | kItalic), kBold | kItalic);
  // Unlike the plain call, the Ex variant applies the style to the emulation flags, so style 0
  // clears both.
  EXPECT_EQ(pdfChangeFontStyleEx(*doc, 0), 1);
  EXPECT_EQ(d.contentWriter->flags & (kBold | kItalic), 0u);
  // This family has a real bold face, so bold comes from the font itself and the flag must stay
  // clear, or the text would be emboldened twice.
  ASSERT_GE(pdfSetFontA(*doc, "Liberation Serif", PDF_FS_BOLD, 10, 0, 2), 0);  // a bold face
  EXPECT_EQ(d.contentWriter->flags & kBold, 0u);
}

}  // namespace

namespace {

// The internal lookups of the metafile converter and of formatted text.
TEST_F(FontSelection, InternalLookups) {
  ZADADU::CPDF& d = *ZADADU::DocumentOf(*doc);
  // A missing face falls back to the standard Helvetica only for code page 2 with version 4.
  // Either the later version 14 or code page 0 leads to a system face instead.
  struct Case {
    const char* name;
    int32_t codePage, version;
    const char* postScript;
  } cases[] = {
      {"Carlito", 2, 4, "Carlito"},
      {"No Such Face", 2, 4, "Helvetica"},
      {"No Such Face", 2, 14, "LiberationSans"},  // "Arial"
      {"No Such Face", 0, 4, "LiberationSans"},
  };
  for (const Case& c : cases) {
    // The fallback depends on the document's version, so it is set before each lookup. The last
    // row leaves it at 4 for the rest of the test.
    d.pdfVersion = c.version;
    ZADADU::CFont* font = d.LoadFontWithFallback(c.name, 0, c.codePage);
    ASSERT_NE(font, nullptr) << c.name;
    EXPECT_STREQ(font->GetFontName(), c.postScript) << c.name << " " << c.version;
  }
  // Besides loading the font, this makes it the active one, sets its size and fixes its resource
  // name.
  ZADADU::CFont* active = d.ActivateFont("Carlito", nullptr, 15);
  ASSERT_NE(active, nullptr);
  EXPECT_TRUE(active->IsNameFixed());
  EXPECT_EQ(active->GetSize(), 15);
  EXPECT_EQ(pdfGetActiveFont(*doc), active->GetHandle());

  ZADADU::CFont* meta = d.LoadMetafileFont(u"TimesNewRoman", true, 2, false, 2);
  ASSERT_NE(meta, nullptr);
  EXPECT_STREQ(meta->GetFontName(), "LiberationSerif-Bold");
  EXPECT_EQ(meta->GetSize(), 10);
  // This call and the next differ only in the second argument: with true the lower-case name finds
  // nothing, with false it finds the face.
  EXPECT_EQ(d.LoadMetafileFont(u"liberation serif", true, 0, false, 2), nullptr);  // case counts here
  EXPECT_NE(d.LoadMetafileFont(u"liberation serif", false, 0, false, 2), nullptr);

  // The face the system picks for a logical font, named as the finder read it.
  ZADADU::CFontFinder& finder = d.fontManager->Finder();
  // The result is the family name alone. Asking for weight 700 adds no style word, and an alias
  // such as "Arial" gives the family of the face that replaces it.
  EXPECT_EQ(finder.FaceNameForLogFont("Liberation Mono", 700, false, 0, 0), u"Liberation Mono");
  EXPECT_EQ(finder.FaceNameForLogFont("Arial", 400, true, 0, 0), u"Liberation Sans");
}

}  // namespace
