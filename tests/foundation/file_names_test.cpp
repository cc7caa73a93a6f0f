/*
 * Checks how an extension and a last path component are found inside a C string. A table of paths
 * goes through the narrow and the wide extension search, which must agree on each row, and the
 * name lookup is tried with both kinds of slash.
 */
#include "foundation/file_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace ZADADU;

namespace {

// A dot right after a separator, a colon or another dot starts no extension, but a later backslash
// does not end one. A dot at the very end gives an empty string, not null.
TEST(FileNames, ExtensionRules) {
  struct {
    const char* path;
    const char* ext;  // null: none
  } const cases[] = {
      {"a.pdf", "pdf"},  {"..", nullptr},           {"dir/.x", nullptr},
      {"C:\\dir.d\\file", "d\\file"},               {".pdf", nullptr},
      {"a..b", nullptr}, {"c:.x", nullptr},          {"x\\.y", nullptr},
      {"ab", nullptr},   {"name.", ""},              {"a.b.c", "c"},
  };
  for (const auto& c : cases) {
    auto n = static_cast<uint32_t>(std::strlen(c.path));
    const char* ext = FindFileExtA(c.path, n);
    if (c.ext) {
      ASSERT_NE(ext, nullptr) << c.path;
      EXPECT_STREQ(ext, c.ext) << c.path;
    } else {
      EXPECT_EQ(ext, nullptr) << c.path;
    }
    std::u16string wide(c.path, c.path + n);
    const char16_t* wext = FindFileExtW(wide.c_str(), n);
    EXPECT_EQ(wext == nullptr, ext == nullptr) << c.path;
    if (wext) {
      // The results point into different strings, so only their offsets can be compared.
      EXPECT_EQ(static_cast<size_t>(wext - wide.c_str()), static_cast<size_t>(ext - c.path));
    }
  }
  EXPECT_EQ(FindFileExtA(nullptr, 5), nullptr);
}

TEST(FileNames, FileNameFromPath) {
  EXPECT_STREQ(FileNameFromPath("/tmp/x/a.pdf"), "a.pdf");
  EXPECT_STREQ(FileNameFromPath("C:\\dir\\b.emf"), "b.emf");
  EXPECT_STREQ(FileNameFromPath("plain"), "plain");
  EXPECT_STREQ(FileNameFromPath("dir/"), "");
  EXPECT_EQ(FileNameFromPath(nullptr), nullptr);
}

}  // namespace
