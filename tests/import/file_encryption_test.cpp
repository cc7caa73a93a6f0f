// Encrypting, re-encrypting and decrypting existing files in place, read
// back with qpdf and poppler; and the import's password settings.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kestrova.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace fs = std::filesystem;
using namespace zizi_test;

namespace {

// Two pages of different sizes, each with its own line of text.
fs::path TwoPageFile(const std::string& name, fs::perms mode = fs::perms(0640)) {
  const fs::path path = ScratchDir() / name;
  PPDF pdf = pdfNewPDF();
  EXPECT_EQ(pdfCreateNewPDFA(pdf, path.c_str()), 1);
  const struct {
    double width, height;
    const char* text;
  } pages[] = {{595, 842, "First page"}, {300, 400, "Second page"}};
  for (const auto& page : pages) {
    EXPECT_EQ(pdfAppend(pdf), 1);
    EXPECT_EQ(pdfSetPageWidth(pdf, page.width), 1);
    EXPECT_EQ(pdfSetPageHeight(pdf, page.height), 1);
    EXPECT_GE(pdfSetFontA(pdf, "DejaVu Sans", 0, 12, 1, 0), 0);
    EXPECT_EQ(pdfWriteTextA(pdf, 20, 100, page.text), 1);
    EXPECT_EQ(pdfEndPage(pdf), 1);
  }
  EXPECT_EQ(pdfCloseFile(pdf), 1);
  pdfDeletePDF(pdf);
  fs::permissions(path, mode);
  return path;
}

std::string Password(const std::string& password) { return "--password=" + password; }

// What qpdf says about the file's encryption, opened with password.
std::string ShowEncryption(const fs::path& file, const std::string& password) {
  return RunTool({"qpdf", Password(password), "--show-encryption", file.string()}).output;
}

// Both pages are there, in order, with their sizes and texts, and the
// file is sound.
void ExpectPagesSurvive(const fs::path& file, const std::string& password) {
  EXPECT_EQ(RunTool({"qpdf", Password(password), "--check", file.string()}).status, 0);
  EXPECT_EQ(RunTool({"qpdf", Password(password), "--show-npages", file.string()}).output, "2\n");
  const std::string info =
      RunTool({"pdfinfo", "-upw", password, "-f", "1", "-l", "2", file.string()}).output;
  EXPECT_NE(info.find("Page    1 size:  595 x 842 pts"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    2 size:  300 x 400 pts"), std::string::npos) << info;
  for (const auto& [page, text] : {std::pair<const char*, const char*>{"1", "First page"}, {"2", "Second page"}}) {
    const std::string extracted =
        RunTool({"pdftotext", "-upw", password, "-f", page, "-l", page, file.string(), "-"}).output;
    EXPECT_NE(extracted.find(text), std::string::npos) << extracted;
  }
}

fs::perms ModeOf(const fs::path& file) { return fs::status(file).permissions(); }

// The folder's entries: a failed rewrite leaves no temp file behind.
std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A key kind with the restriction it is asked for, and what qpdf reports.
struct Protection {
  int32_t kind;
  int32_t restrictions;
  const char* revision;  // "R = n"
  const char* method;    // the stream method line, "" below crypt filters
  const char* withdrawn;  // the right the restriction takes away
};

const Protection kProtections[] = {
    {0, 0x4, "R = 2", "", "print low resolution: not allowed"},
    {1, 0x10, "R = 3", "", "extract for any purpose: not allowed"},
    {2, 0x8, "R = 4", "stream encryption method: RC4", "modify other: not allowed"},
    {3, 0x20, "R = 4", "stream encryption method: AESv2", "modify annotations: not allowed"},
    {4, 0x800, "R = 5", "stream encryption method: AESv3", "print high resolution: not allowed"},
};

// The /P value the restrictions give: withdrawn rights cleared, the two
// lowest bits clear, the rest set.
int32_t PermissionsOf(const Protection& p) {
  const uint32_t mask = p.kind == 0 ? 0x3Cu : 0xF3Cu;
  return static_cast<int32_t>(~(static_cast<uint32_t>(p.restrictions) & mask) & ~3u);
}

void ExpectProtection(const fs::path& file, const Protection& p, const std::string& owner) {
  const std::string shown = ShowEncryption(file, owner);
  EXPECT_NE(shown.find(std::string(p.revision) + "\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("P = " + std::to_string(PermissionsOf(p)) + "\n"), std::string::npos) << shown;
  if (p.method[0] != 0) {
    EXPECT_NE(shown.find(p.method), std::string::npos) << shown;
  }
  EXPECT_NE(shown.find(p.withdrawn), std::string::npos) << shown;
  EXPECT_NE(shown.find("Supplied password is owner password"), std::string::npos) << shown;
}

class FileEncryption : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTool("qpdf") || !HaveTool("pdfinfo") || !HaveTool("pdftotext")) GTEST_SKIP();
    pdf = pdfNewPDF();
    pdfSetOnErrorProc(pdf, this, [](void* data, int32_t, const char* message, int32_t) -> int32_t {
      static_cast<FileEncryption*>(data)->reports.push_back(message);
      return 0;
    });
  }
  void TearDown() override {
    if (pdf != nullptr) pdfDeletePDF(pdf);
  }
  PPDF pdf = nullptr;
  std::vector<std::string> reports;
};

}  // namespace

// Each key kind and restriction, through all three operations on one file.
TEST_F(FileEncryption, EncryptReEncryptDecryptKeepPagesAndMode) {
  const size_t count = std::size(kProtections);
  for (size_t i = 0; i < count; ++i) {
    const Protection& first = kProtections[i];
    const Protection& second = kProtections[(i + 1) % count];
    SCOPED_TRACE(first.kind);
    const fs::path file = TwoPageFile("cycle.pdf");

    ASSERT_EQ(pdfEncryptPDFA(pdf, file.c_str(), "user", "owner", first.kind, first.restrictions), 0)
        << reports.back();
    ExpectProtection(file, first, "owner");
    ExpectPagesSurvive(file, "user");
    EXPECT_EQ(ModeOf(file), fs::perms(0640));

    // The import's permission word is the file's /P with the rights bits
    // turned round, as the import reports it; metadata is encrypted.
    ASSERT_EQ(pdfOpenImportFileA(pdf, file.c_str(), 1, "owner"), 0);
    EXPECT_EQ(static_cast<uint32_t>(pdfGetUserRights(pdf)),
              (static_cast<uint32_t>(PermissionsOf(first)) ^ 0xFFFFFFFCu) | 0x1000u);
    EXPECT_EQ(pdfGetUserRights(pdf), pdfGetInEncryptionFlags(pdf));
    ASSERT_EQ(pdfCloseImportFile(pdf), 1);

    ASSERT_EQ(pdfReEncryptPDFA(pdf, file.c_str(), 1, "owner", "user2", "owner2", second.kind,
                               second.restrictions),
              0)
        << reports.back();
    ExpectProtection(file, second, "owner2");
    ExpectPagesSurvive(file, "user2");
    EXPECT_EQ(ModeOf(file), fs::perms(0640));

    // The open password is enough to remove the protection.
    ASSERT_EQ(pdfDecryptPDFA(pdf, file.c_str(), 0, "user2"), 0) << reports.back();
    EXPECT_NE(ShowEncryption(file, "").find("File is not encrypted"), std::string::npos);
    ExpectPagesSurvive(file, "");
    EXPECT_EQ(ModeOf(file), fs::perms(0640));
    EXPECT_EQ(static_cast<uint32_t>(pdfGetImportFlags(pdf)), 0x0FFFFFFEu);
  }
  EXPECT_EQ(pdfGetImportFlags(pdf), 0x0FFFFFFE);
}

// Whatever fails leaves the file byte for byte as it was, with its mode,
// and no temp file beside it; the import flags are the caller's again.
TEST_F(FileEncryption, FailuresLeaveTheFileAlone) {
  const fs::path protectedFile = TwoPageFile("protected.pdf", fs::perms(0604));
  ASSERT_EQ(pdfEncryptPDFA(pdf, protectedFile.c_str(), "user", "owner", 3, 0), 0);
  const fs::path plainFile = TwoPageFile("plain.pdf", fs::perms(0604));
  ASSERT_EQ(pdfSetImportFlags(pdf, 0x1234), 1);

  const fs::path folder = protectedFile.parent_path();
  const std::vector<std::string> before = Entries(folder);
  const std::string protectedBytes = ReadWholeFile(protectedFile);
  const std::string plainBytes = ReadWholeFile(plainFile);
  const char* const protectedPath = protectedFile.c_str();
  const char* const plainPath = plainFile.c_str();
  const struct {
    const char* name;
    int32_t result;
    int32_t code;
  } cases[] = {
      {"decrypt, wrong open password", pdfDecryptPDFA(pdf, protectedPath, 0, "wrong"), PDF_ERR_FILE | 179},
      {"decrypt, wrong owner password", pdfDecryptPDFA(pdf, protectedPath, 1, "wrong"), PDF_ERR_FILE | 180},
      {"re-encrypt, wrong password", pdfReEncryptPDFA(pdf, protectedPath, 0, "wrong", "a", "b", 4, 0),
       PDF_ERR_FILE | 179},
      {"encrypt a file that needs a password", pdfEncryptPDFA(pdf, protectedPath, "a", "b", 4, 0),
       PDF_ERR_FILE | 178},
      // Refused at the close, once the temp file exists.
      {"encrypt, unknown key kind", pdfEncryptPDFA(pdf, plainPath, "a", "b", 7, 0), 0},
      {"re-encrypt, unknown key kind", pdfReEncryptPDFA(pdf, protectedPath, 1, "owner", "a", "b", -1, 0), 0},
      {"encrypt a missing file", pdfEncryptPDFA(pdf, (folder / "missing.pdf").c_str(), "a", "b", 3, 0),
       PDF_ERR_FILE | 106},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_LT(c.result, 0);
    if (c.code != 0) {
      EXPECT_EQ(c.result, -c.code);
    }
  }
  EXPECT_EQ(ReadWholeFile(protectedFile), protectedBytes);
  EXPECT_EQ(ReadWholeFile(plainFile), plainBytes);
  EXPECT_EQ(ModeOf(protectedFile), fs::perms(0604));
  EXPECT_EQ(ModeOf(plainFile), fs::perms(0604));
  EXPECT_EQ(Entries(folder), before);
  EXPECT_EQ(pdfGetImportFlags(pdf), 0x1234);
  EXPECT_EQ(reports.size(), std::size(cases));
}

// Beside an open document nothing runs; the report ends that document.
TEST_F(FileEncryption, RefusedWhileADocumentIsOpen) {
  const fs::path file = TwoPageFile("busy.pdf");
  const std::string bytes = ReadWholeFile(file);
  ASSERT_EQ(pdfCreateNewPDFA(pdf, nullptr), 1);
  EXPECT_EQ(pdfEncryptPDFA(pdf, file.c_str(), "a", "b", 3, 0), -(PDF_ERR_FATAL | 111));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "EncryptPDF: Cannot open PDF file!");
  EXPECT_EQ(ReadWholeFile(file), bytes);
}

// UTF-16 passwords become Windows-1252 bytes; a character without one is
// refused before anything happens.
TEST_F(FileEncryption, WideFormsTakeWindows1252Passwords) {
  const fs::path file = TwoPageFile("wide.pdf");
  const std::u16string path = file.u16string();
  const auto* widePath = reinterpret_cast<const uint16_t*>(path.c_str());
  const auto* umlaut = reinterpret_cast<const uint16_t*>(u"\u00FC");
  const auto* omega = reinterpret_cast<const uint16_t*>(u"x\u03A9");
  const auto* owner = reinterpret_cast<const uint16_t*>(u"owner");

  ASSERT_EQ(pdfEncryptPDFW(pdf, widePath, umlaut, owner, 3, 0), 0) << reports.back();
  EXPECT_EQ(RunTool({"qpdf", "--password-mode=hex-bytes", "--password=fc", "--check", file.string()}).status, 0);
  EXPECT_EQ(pdfOpenImportFileA(pdf, file.c_str(), 0, "\xFC"), 0);
  ExpectPagesSurvive(file, "\xFC");

  const std::string bytes = ReadWholeFile(file);
  const struct {
    const char* name;
    int32_t result;
  } refused[] = {
      {"encrypt", pdfEncryptPDFW(pdf, widePath, omega, owner, 3, 0)},
      {"re-encrypt, old password", pdfReEncryptPDFW(pdf, widePath, 0, omega, umlaut, owner, 3, 0)},
      {"re-encrypt, new password", pdfReEncryptPDFW(pdf, widePath, 0, umlaut, umlaut, omega, 3, 0)},
      {"decrypt", pdfDecryptPDFW(pdf, widePath, 0, omega)},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.result, -(PDF_ERR_ARGUMENT | 115));
  }
  EXPECT_EQ(reports.size(), std::size(refused));
  EXPECT_EQ(ReadWholeFile(file), bytes);

  ASSERT_EQ(pdfDecryptPDFW(pdf, widePath, 0, umlaut), 0) << reports.back();
  EXPECT_NE(ShowEncryption(file, "").find("File is not encrypted"), std::string::npos);
}

TEST_F(FileEncryption, ExactPasswordSwitch) {
  const fs::path file = TwoPageFile("exact.pdf");
  ASSERT_EQ(pdfEncryptPDFA(pdf, file.c_str(), "user", "owner", 4, 0x4), 0);
  EXPECT_EQ(pdfGetUseExactPwd(pdf), 1);
  EXPECT_EQ(pdfOpenImportFileA(pdf, file.c_str(), 0, "owner"), -(PDF_ERR_FILE | 179));
  EXPECT_EQ(pdfSetUseExactPwd(pdf, 0), 1);
  EXPECT_EQ(pdfGetUseExactPwd(pdf), 0);
  EXPECT_EQ(pdfOpenImportFileA(pdf, file.c_str(), 0, "owner"), 0);
  EXPECT_EQ(pdfGetInPageCount(pdf), 2);
  // Without a document handle nothing happens.
  EXPECT_EQ(pdfGetUseExactPwd(nullptr), 0);
  EXPECT_EQ(pdfGetUserRights(nullptr), 0);
}
