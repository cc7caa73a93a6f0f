// The font manager's lookup: installed faces by name, style and code page,
// metric aliases, the standard 14, the loaded-font fallbacks and the cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fonts/font.h"
#include "fonts/font_manager.h"
#include "fonts/std_fonts.h"
#include "support/sfnt_builder.h"
#include "support/test_paths.h"

namespace ZADADU {
namespace {

namespace fs = std::filesystem;
using zizi_test::Bytes;

class ManagerTest : public ::testing::Test {
 protected:
  CFont* Find(const char* name, int32_t style, int32_t codePage = 2, int32_t mode = 0,
              EngineResult* result = nullptr) {
    EngineResult r = 0;
    CFont* font = manager_.FindOrLoadFont(fonts_, 0, name, false, true, style, 10, false, codePage, mode, &r);
    if (result != nullptr) *result = r;
    return font;
  }
  std::string FileOf(const CFont* font) {
    TPDFFontInfo info;
    font->GetFontInfo(&info);
    return fs::path(info.FilePath).filename().string();
  }

  CStdFontHandler std_;
  ResourceNameSource names_{1};
  CFontManager manager_{&std_, names_};
  FontList fonts_{15};
};

// The faces the tests' font configuration installs.
TEST_F(ManagerTest, InstalledFacesByNameStyleAndCodePage) {
  manager_.Finder().EnsureScanned();
  struct Case {
    const char* name;
    int32_t style, codePage, mode;
    const char* file;       // "" for a standard font
    const char* postScript;
  } cases[] = {
      {"Liberation Sans", 0, 2, 0, "LiberationSans-Regular.ttf", "LiberationSans"},
      {"Liberation Sans", 2, 2, 0, "LiberationSans-Bold.ttf", "LiberationSans-Bold"},
      {"Liberation Serif", 3, 0, 0, "LiberationSerif-BoldItalic.ttf", "LiberationSerif-BoldItalic"},
      {"Carlito", 1, 2, 0, "Carlito-Italic.ttf", "Carlito-Italic"},
      {"DejaVu Sans", 2, 2, 0, "DejaVuSans-Bold.ttf", "DejaVuSans-Bold"},
      {"LiberationMono-Bold", 0, 2, 1, "LiberationMono-Bold.ttf", "LiberationMono-Bold"},
      {"WenQuanYiZenHeiMono", 0, 39, 1, "wqy-zenhei.ttc", "WenQuanYiZenHeiMono"},
      // Metric aliases of families no face carries.
      {"Arial", 3, 2, 0, "LiberationSans-BoldItalic.ttf", "LiberationSans-BoldItalic"},
      {"Times New Roman", 0, 2, 0, "LiberationSerif-Regular.ttf", "LiberationSerif"},
      {"Courier New", 2, 2, 0, "LiberationMono-Bold.ttf", "LiberationMono-Bold"},
      // The standard 14 before any system face, but not for Unicode.
      {"Helvetica", 2, 2, 0, "", "Helvetica-Bold"},
      {"Times-Italic", 0, 62, 1, "", "Times-Italic"},
      {"Symbol", 0, 2, 0, "", "Symbol"},
  };
  for (const Case& c : cases) {
    CFont* font = Find(c.name, c.style, c.codePage, c.mode);
    ASSERT_NE(font, nullptr) << c.name;
    EXPECT_EQ(FileOf(font), c.file) << c.name;
    EXPECT_STREQ(font->GetFontName(), c.postScript) << c.name;
    EXPECT_EQ(fonts_[font->GetHandle()], font) << c.name;
  }
  EngineResult r = 0;
  EXPECT_EQ(Find("Helvetica", 0, 65, 0, &r), nullptr);
  EXPECT_EQ(r, kFontNotFound);
  EXPECT_EQ(Find("Wingdings", 0, 2, 0, &r), nullptr);
  EXPECT_EQ(r, kFontNotFound);
  EXPECT_EQ(Find("Liberation Sans ", 0), nullptr);  // blanks count with exact comparison
}

TEST_F(ManagerTest, RepeatedRequestsReuseLoadedFonts) {
  manager_.Finder().EnsureScanned();
  CFont* arial = Find("Arial", 3);
  ASSERT_NE(arial, nullptr);
  EXPECT_EQ(Find("Arial", 3), arial);
  EXPECT_EQ(Find("Liberation Sans", 3), arial);
  EXPECT_EQ(fonts_.GetCount(), 1);
  // Another code page the font cannot serve loads the face again.
  CFont* unicode = Find("Arial", 3, 39);
  ASSERT_NE(unicode, nullptr);
  EXPECT_NE(unicode, arial);
  EXPECT_EQ(fonts_.GetCount(), 2);
  // A symbol font serves any style; standard fonts are found loaded too.
  CFont* symbol = Find("Symbol", 0);
  EXPECT_EQ(Find("Symbol", 3), symbol);
  EXPECT_EQ(fonts_.GetCount(), 3);
}

TEST_F(ManagerTest, SearchPathsWithoutSystemFonts) {
  const fs::path dir = zizi_test::ScratchDir() / "manager_fallback";
  auto t = zizi_test::MinimalFontTables();
  t["name"] = zizi_test::NameTable(u"Only Regular", u"OnlyRegular");
  t["zpad"] = Bytes(600, 0);
  const Bytes face = zizi_test::BuildSfnt(t);
  fs::create_directories(dir);
  std::ofstream(dir / "only.ttf", std::ios::binary).write(reinterpret_cast<const char*>(face.data()), face.size());
  manager_.Finder().SetUseSystemFonts(false);
  manager_.Finder().EnsureScanned();
  EXPECT_EQ(Find("Liberation Sans", 0), nullptr);  // nothing scanned
  manager_.Finder().AddSearchPath(dir.c_str(), false);
  manager_.Finder().ReadCandidates();

  CFont* regular = Find("Only Regular", 0);
  ASSERT_NE(regular, nullptr);
  // Bold: the loaded regular font stands in, switched to the code page.
  EXPECT_EQ(Find("Only Regular", 2, 2), regular);
  EXPECT_EQ(fonts_.GetCount(), 1);
  // Without the fallback the regular face is loaded again.
  manager_.fallbackOn = false;
  CFont* again = Find("Only Regular", 2, 2);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, regular);
  EXPECT_EQ(fonts_.GetCount(), 2);
}

TEST_F(ManagerTest, OpenFileCacheClosesTheLeastUsed) {
  manager_.Finder().EnsureScanned();
  const char* names[] = {"LiberationSans", "LiberationSans-Bold", "LiberationSerif", "LiberationSerif-Bold",
                         "LiberationMono", "LiberationMono-Bold", "Carlito"};
  std::vector<CFont*> open;
  for (const char* name : names) {
    CFont* font = Find(name, 0, 2, 1);
    ASSERT_NE(font, nullptr) << name;
    ASSERT_EQ(font->OpenFontFile(), 0);
    manager_.CacheOpenFont(font);
    open.push_back(font);
  }
  EXPECT_EQ(manager_.GetOpenFontCount(), 6);
  EXPECT_FALSE(open[0]->IsFileOpen());  // all used equally: the first is closed
  for (size_t i = 1; i < open.size(); ++i) EXPECT_TRUE(open[i]->IsFileOpen()) << i;
  manager_.CacheOpenFont(open[6]);  // held already: nothing changes
  EXPECT_TRUE(open[1]->IsFileOpen());
  EXPECT_EQ(manager_.SelectFontByHandle(fonts_, 99, 0), MakeError(kErrArgument, 140));
  EXPECT_EQ(manager_.SelectFontByHandle(fonts_, open[2]->GetHandle(), 14), 0);
  EXPECT_EQ(manager_.GetSelectedFont(), open[2]);
  EXPECT_EQ(open[2]->GetSize(), 14);
}

}  // namespace
}  // namespace ZADADU
