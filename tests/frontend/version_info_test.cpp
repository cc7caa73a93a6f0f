// Version information read from the ELF section of a program file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "FileVersionInfoUnit.h"
#include "frontend_test_support.h"
#include "platform/version_section.h"

namespace fs = std::filesystem;
using frontend_test::TestDir;
using frontend_test::WriteFile;

namespace {

// Checks how TFileVersionInfo fills its fields from a version section, using the built program,
// altered copies of it and a block packed by hand. A file without a readable section gives the
// placeholder "<info not available>" in the fields, while a readable section that lacks a key
// gives an empty string, and the tests keep these two outcomes apart. Altered programs are made
// with objcopy through the shell, and its exit status is asserted before the result is read. The
// last tests bypass files and call the splitting and lookup functions directly.
void ExpectNoInfo(const TFileVersionInfo& v) {
  for (const std::string* s : {&v.CompanyName, &v.FileDescription, &v.FileVersion, &v.InternalName,
                               &v.LegalCopyright, &v.LegalTradeMarks, &v.OriginalFilename, &v.ProductName,
                               &v.ProductVersion, &v.Comments, &v.MajorVersion, &v.MinorVersion, &v.Release,
                               &v.Build})
    EXPECT_EQ(*s, "<info not available>");
}

int Shell(const std::string& command) { return std::system(command.c_str()); }

TEST(FileVersionInfo, TheBuiltProgramReportsItsProductName) {
  TFileVersionInfo v(PAPERLARK_PATH);
  EXPECT_EQ(v.ProductName, "Paperlark");
  EXPECT_EQ(v.OriginalFilename, "paperlark");
  EXPECT_EQ(v.LegalTradeMarks, "");
  // Comparing with the split of the program's own FileVersion lets the later parts change freely;
  // just the major number is pinned to 1.
  const auto parts = TFileVersionInfo::SplitFileVersion(v.FileVersion);
  EXPECT_EQ(v.MajorVersion, parts[0]);
  EXPECT_EQ(v.Build, parts[3]);
  EXPECT_EQ(v.MajorVersion, "1");
}

TEST(FileVersionInfo, FilesWithoutTheSectionHaveNoInfo) {
  const fs::path dir = TestDir();
  const fs::path stripped = dir / "paperlark-stripped";
  ASSERT_EQ(Shell("objcopy --remove-section .zizi.verinfo '" + std::string(PAPERLARK_PATH) + "' '" +
                stripped.string() + "'"),
            0);
  // The section table cut off: the reader must not read past the end.
  const fs::path cut = dir / "paperlark-cut";
  fs::copy_file(PAPERLARK_PATH, cut);
  fs::resize_file(cut, fs::file_size(cut) / 2);
  WriteFile(dir / "text.txt", "not a program\n");
  // The literal is split because a hex escape takes in every hex digit after it, so an unbroken
  // "\x7fELF" would also swallow the E.
  WriteFile(dir / "elf-magic-only", "\x7f" "ELF\x02\x01\x01");

  for (const fs::path& file : {stripped, cut, fs::path("/bin/true"), dir / "text.txt", dir / "elf-magic-only",
                               dir / "missing"}) {
    SCOPED_TRACE(file);
    ExpectNoInfo(TFileVersionInfo(file.string()));
  }
}

// The translation bytes are two little-endian words: 07 04 is 0407 and b0 04 is 04b0, which
// together spell the 040704b0 in the other keys.
constexpr platform::VersionRecord kCommaRecords[] = {
    {"\\VarFileInfo\\Translation", std::string_view("\x07\x04\xb0\x04", 4)},
    {"\\StringFileInfo\\040704b0\\FileVersion", "1,0,0,22"},
    {"\\StringFileInfo\\040704b0\\ProductName", "Comma Product"},
};

TEST(FileVersionInfo, ReadsTheSectionOfAnotherProgramUnderItsTranslation) {
  const fs::path dir = TestDir();
  constexpr auto block = platform::MakeVersionBlock<platform::VersionBlockSize(kCommaRecords)>(kCommaRecords);
  WriteFile(dir / "block", std::string(block.begin(), block.end()));
  const fs::path program = dir / "true-with-version";
  ASSERT_EQ(Shell("objcopy --add-section .zizi.verinfo='" + (dir / "block").string() +
                "' --set-section-flags .zizi.verinfo=alloc,readonly /bin/true '" + program.string() + "'"),
            0);
  TFileVersionInfo v(program.string());
  EXPECT_EQ(v.ProductName, "Comma Product");
  EXPECT_EQ(v.CompanyName, "");  // keys the block lacks read as empty
  EXPECT_EQ(v.MajorVersion, "1");
  EXPECT_EQ(v.MinorVersion, "0");
  EXPECT_EQ(v.Release, "0");
  EXPECT_EQ(v.Build, "22");
}

// At most three cuts are made, so the fourth part keeps the rest: "1.2.3.4.5" ends in "4.5". In
// "1.2,3" the dot separates and the comma stays as text.
TEST(FileVersionInfo, SplitsTheFileVersionAtItsSeparator) {
  const std::string na = "<info not available>";
  struct Case {
    std::string version;
    std::array<std::string, 4> parts;
  } cases[] = {
      {"1.0.0.22", {"1", "0", "0", "22"}},
      {"1,0,0,22", {"1", "0", "0", "22"}},
      {"2.5", {"2", "5", "", ""}},
      {"1.2.3.4.5", {"1", "2", "3", "4.5"}},
      {"1.2,3", {"1", "2,3", "", ""}},
      {"7", {na, na, na, na}},
      {"", {na, na, na, na}},
  };
  for (const Case& c : cases) EXPECT_EQ(TFileVersionInfo::SplitFileVersion(c.version), c.parts) << c.version;
}

TEST(VersionSection, RecordsThatLeaveTheBlockAreNotRead) {
  // The key length 3 and the value length are little-endian. Added in 32 bits, 12 + 3 + 0xFFFFFFFF
  // wraps to 14, which would seem to fit these 15 bytes.
  std::vector<unsigned char> block = {'Z', 'V', 'I', '1', 3, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 'k', 'e', 'y'};
  EXPECT_FALSE(platform::QueryVersionValue(block, "key"));
  block = {'Z', 'V', 'I', '1', 3, 0, 0, 0, 1, 0, 0, 0, 'k', 'e', 'y', 'v'};
  EXPECT_EQ(platform::QueryVersionValue(block, "key"), "v");
  block[0] = 'X';
  EXPECT_FALSE(platform::QueryVersionValue(block, "key"));
}

}  // namespace
