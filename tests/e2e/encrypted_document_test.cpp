// Whole encrypted documents made through the exports (two pages with
// compressed content, text strings in Info) and closed with pdfCloseFileEx,
// read back by qpdf, poppler and the engine's own handler.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "document/lifecycle_support.h"
#include "kestrova.h"
#include "security/security_test_util.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

using namespace ZADADU;
using namespace security_test;
using lifecycle_test::ErrorLog;
using zizi_test::RunTool;
using zizi_test::ToolResult;

namespace {

// Builds small documents, closes them under each key kind and checks the result from outside and
// inside the engine. WriteDocument makes the file; the tests then find objects in its raw bytes
// with NumberBehind and ObjectBody, compare what the command-line tools print, and hand the same
// bytes to ReadBackWithOwnHandler, which derives the key again from the password. The remaining
// tests cover the refusals: a bad key kind, no open document, and a PDF/X version setting. The
// byte searches rely on the writer's exact layout, such as a carriage return around object
// headers, so a change of layout breaks them.
constexpr int32_t kTitleKey = 5, kAuthorKey = 0;
// Holds the characters a PDF string must escape (parentheses and backslash) and a Latin-1 letter
// as one byte. The UTF-8 twin below is what pdfinfo prints for it.
const char kTitle[] = "Quarterly (draft) \\ report, \xE9t\xE9";
const char kTitleUtf8[] = "Quarterly (draft) \\ report, \xC3\xA9t\xC3\xA9";
const char16_t kAuthor[] = u"J\u00FCrgen M\u00FCller \u20AC (Z\u00FCrich)";
const char kAuthorUtf8[] = "J\xC3\xBC" "rgen M\xC3\xBCller \xE2\x82\xAC (Z\xC3\xBC" "rich)";

// char16_t and uint16_t are distinct types of the same width, so the literal needs a cast to fit
// the export's parameter.
const uint16_t* U16(const char16_t* text) { return reinterpret_cast<const uint16_t*>(text); }

bool HaveTools() { return zizi_test::HaveTool("qpdf") && zizi_test::HaveTool("pdfinfo"); }

// A document with the two Info strings, written with pdfCloseFileEx into
// a file; the call's result in *closed.
std::filesystem::path WriteDocument(const std::string& name, int32_t kind, const char* user, const char* owner,
                                    int32_t flags, int32_t* closed, int32_t version = -1) {
  // The checks here are EXPECT, since the ASSERT macros cannot leave a function that returns a
  // value. The caller has to check *closed itself before it reads the file.
  const std::filesystem::path path = zizi_test::ScratchDir() / name;
  PPDF pdf = pdfNewPDF();
  EXPECT_EQ(pdfCreateNewPDFA(pdf, path.c_str()), 1);
  // The default of -1 leaves the document's own version setting alone.
  if (version >= 0) pdfSetPDFVersion(pdf, version);
  EXPECT_EQ(pdfSetDocInfoA(pdf, kTitleKey, kTitle), 1);
  EXPECT_EQ(pdfSetDocInfoW(pdf, kAuthorKey, U16(kAuthor)), 1);
  // Two pages whose content streams are compressed before they are encrypted.
  for (int page = 0; page < 2; ++page) {
    EXPECT_EQ(pdfAppend(pdf), 1);
    pdfSetFillColor(pdf, 0xFF0000);
    // The heights are 100 and 200, so the two pages have different contents.
    pdfRectangle(pdf, 100, 100, 200, 100 + 100 * page, 0);
    EXPECT_EQ(pdfEndPage(pdf), 1);
  }
  *closed = pdfCloseFileEx(pdf, user, owner, kind, flags);
  pdfDeletePDF(pdf);
  return path;
}

// Passes one password without saying whether it is the user's or the owner's; qpdf works out which
// it is.
ToolResult Qpdf(const std::string& option, const std::string& password, const std::filesystem::path& path) {
  return RunTool({"qpdf", option, "--password=" + password, path.string()});
}

// The permissions value the standard handler stores for restriction flags.
int32_t ExpectedP(int32_t kind, int32_t flags) {
  // Kind 0 keeps only the flags in bits 0x3C, while the higher kinds also keep 0xF00. Each kept
  // flag clears its bit in a value of all ones, and the lowest two bits are cleared as well. Kind
  // 0 with 0x4 gives ~4 & ~3 = -8; kind 3 with 0x800 gives -2052.
  const int32_t mask = kind == 0 ? 0x3C : 0xF3C;
  return ~(flags & mask) & ~3;
}

// The number behind key in text ("/Info 2 0 R" -> 2), or -1.
long NumberBehind(const std::string& text, const std::string& key) {
  // The last occurrence is taken, which for trailer keys is the one nearest the end of the file. A
  // key with no number behind it gives 0, which is why callers test for a value above 0.
  const size_t at = text.rfind(key);
  return at == std::string::npos ? -1 : std::strtol(text.c_str() + at + key.size(), nullptr, 10);
}

// The body of object n as written ("n 0 obj\r" up to "endobj").
std::string ObjectBody(const std::string& file, long n) {
  // The leading carriage return keeps object 2 from matching inside "12 0 obj". A number that is
  // not found gives an empty string.
  const std::string head = "\r" + std::to_string(n) + " 0 obj\r";
  const size_t at = file.find(head);
  if (at == std::string::npos) return "";
  const size_t start = at + head.size();
  return file.substr(start, file.find("endobj", start) - start);
}

// The engine's own handler opens the file with the password and decrypts
// the Info title and the metadata stream.
void ReadBackWithOwnHandler(const std::string& file, int32_t passwordKind, const std::string& password) {
  // ASSERT leaves only this function, so a failed read-back does not stop the calling test. The
  // trace names the password kind in each message: 0 for the user password, 1 for the owner
  // password.
  SCOPED_TRACE("own handler, password kind " + std::to_string(passwordKind));
  const long encrypt = NumberBehind(file, "/Encrypt ");
  ASSERT_GT(encrypt, 0);
  CSecurityHandler reader;
  // The encryption dictionary is read as written, because its own strings are not encrypted.
  ReadEncryptDict(ObjectBody(file, encrypt), reader);
  // The 5 skips "/ID[<" itself, so decoding starts at the first hex digit. The 32 digits become 16
  // bytes, and the file identifier goes into the authentication together with the password.
  const size_t idAt = file.rfind("/ID[<") + 5;
  std::vector<uint8_t> id(18);
  ASSERT_EQ(DecodeHexString(U8(file) + idAt, id.data(), 32), 16);
  ASSERT_EQ(reader.Authenticate(id.data(), 16, passwordKind, U8(password), uint32_t(password.size()), 0, 0), 1);

  const long info = NumberBehind(file, "/Info ");
  std::string title = StringAfter(ObjectBody(file, info), "/Title");
  uint32_t length = uint32_t(title.size());
  // The object number is passed because the key for the older kinds depends on it. The length goes
  // in as the size of the encrypted string and comes back as that of the plain text, so the title
  // is cut to it before the comparison.
  reader.DecryptData(reader.stringFilter, reinterpret_cast<uint8_t*>(title.data()), &length, uint32_t(info), 0);
  EXPECT_EQ(title.substr(0, length), kTitle);

  const long metadata = NumberBehind(file, "/Metadata ");
  const std::string body = ObjectBody(file, metadata);
  // The 8 is the length of "stream" and its line end, which puts the offset on the first data
  // byte.
  const size_t data = body.find("stream\r\n") + 8;
  CStream stream(128);
  stream.Write(body.data() + data, uint32_t(NumberAfter(body, "/Length ")));
  // With plain metadata the stream is stored readable, and decrypting it would turn it into noise.
  if (!reader.metadataPlain) reader.DecryptStream(stream, uint32_t(metadata), 0);
  EXPECT_NE(Text(stream).find("<x:xmpmeta"), std::string::npos);

  // Every compressed stream decrypts to a zlib stream; the two page
  // contents hold their rectangles.
  int rectangles = 0;
  for (size_t at = file.find("/Filter/FlateDecode"); at != std::string::npos;
       at = file.find("/Filter/FlateDecode", at + 1)) {
    // Walks back from the filter entry to the header of the object that holds it. In "\r7 0 obj\r"
    // the search stops at " 0 obj", and the carriage return before it marks the start of the 7.
    const size_t head = file.rfind(" 0 obj\r", at);
    const uint32_t number = uint32_t(std::strtoul(file.c_str() + file.rfind('\r', head) + 1, nullptr, 10));
    const size_t start = file.find("stream\r\n", at) + 8;
    CStream data(128);
    // Only the text between the filter entry and the data is searched, so the length has to follow
    // the filter in the dictionary.
    data.Write(file.data() + start, uint32_t(NumberAfter(file.substr(at, start - at), "/Length ")));
    reader.DecryptStream(data, number, 0);
    // Gives each stream 64 KB of room. A larger one would make uncompress return an error, and the
    // test would fail although the decryption was right.
    std::vector<uint8_t> plain(1 << 16);
    uLongf size = plain.size();
    // zlib checks its header and checksum, so Z_OK shows that the key, the IV and the length were
    // all right.
    ASSERT_EQ(uncompress(plain.data(), &size, data.GetPointerAt(0), data.GetBufferSize()), Z_OK) << number;
    if (std::string(reinterpret_cast<char*>(plain.data()), size).find(" re") != std::string::npos) ++rectangles;
  }
  // Each page draws one rectangle, and a stream counts once however many it holds.
  EXPECT_EQ(rectangles, 2);
}

}  // namespace

// Runs each kind with an empty and a set user password. The empty one must let the file open
// without asking, while the owner password stays the same in both.
TEST(EncryptedDocument, EveryKeyKindOpensInTheToolsAndTheOwnHandler) {
  if (!HaveTools()) GTEST_SKIP() << "qpdf or poppler-utils missing";
  struct Case {
    int32_t kind, flags;
    const char* revision;
    const char* method;  // qpdf's name of the stream and string method
    const char* header;
    const char* denied;  // a permission line qpdf shows as not allowed
  };
  // The flag in each row takes away one permission, and the last column is the line in which qpdf
  // reports that loss.
  const Case cases[] = {
      {0, 0x4, "2", "RC4", "%PDF-1.4", "print low resolution: not allowed"},
      {1, 0x8, "3", "RC4", "%PDF-1.4", "modify other: not allowed"},
      {2, 0x10, "4", "RC4", "%PDF-1.5", "extract for any purpose: not allowed"},
      {3, 0x800, "4", "AESv2", "%PDF-1.6", "print high resolution: not allowed"},
      {4, 0x20 | kRestrictPlainMetadata, "5", "AESv3", "%PDF-1.7", "modify annotations: not allowed"},
  };
  for (const Case& c : cases) {
    for (const std::string user : {"", "user pw"}) {
      SCOPED_TRACE("kind " + std::to_string(c.kind) + " user '" + user + "'");
      int32_t closed = 0;
      const auto path = WriteDocument("kind" + std::to_string(c.kind) + (user.empty() ? "e" : "u") + ".pdf", c.kind,
                                      user.c_str(), "owner pw", c.flags, &closed);
      ASSERT_EQ(closed, 1);
      const std::string file = zizi_test::ReadWholeFile(path);
      // Searching backwards from position 0 can match only at the start, so this is a test for the
      // prefix.
      EXPECT_EQ(file.rfind(c.header, 0), 0u) << file.substr(0, 8);
      EXPECT_EQ(ObjectBody(file, NumberBehind(file, "/Info ")).find("Quarterly"), std::string::npos)
          << "the Info title is encrypted";

      const ToolResult show = Qpdf("--show-encryption", "owner pw", path);
      EXPECT_EQ(show.status, 0) << show.output;
      EXPECT_NE(show.output.find("R = " + std::string(c.revision) + "\n"), std::string::npos) << show.output;
      // qpdf prints the permissions as a signed number, for example "P = -8" for the first row.
      EXPECT_NE(show.output.find("P = " + std::to_string(ExpectedP(c.kind, c.flags)) + "\n"), std::string::npos)
          << show.output;
      EXPECT_NE(show.output.find("Supplied password is owner password"), std::string::npos) << show.output;
      EXPECT_NE(show.output.find(c.denied), std::string::npos) << show.output;
      if (c.kind >= 2) {
        EXPECT_NE(show.output.find(std::string("stream encryption method: ") + c.method), std::string::npos)
            << show.output;
        EXPECT_NE(show.output.find(std::string("string encryption method: ") + c.method), std::string::npos)
            << show.output;
      }

      const ToolResult check = Qpdf("--check", user, path);
      EXPECT_EQ(check.status, 0) << check.output;
      EXPECT_NE(check.output.find("No syntax or stream encoding errors"), std::string::npos) << check.output;
      // qpdf ends with 0 if a password is needed and with 3 if the file is encrypted but opens
      // without one.
      EXPECT_EQ(RunTool({"qpdf", "--requires-password", path.string()}).status, user.empty() ? 3 : 0);
      if (!user.empty()) {
        // Status 2 is qpdf's code for errors, here the refused password.
        EXPECT_EQ(Qpdf("--check", "wrong", path).status, 2);
      }

      // The strings are compared on a decrypted copy, so pdfinfo needs no password there. The line
      // end in each search makes sure that nothing follows the value.
      const std::filesystem::path plain = path.string() + ".plain.pdf";
      const ToolResult decrypt =
          RunTool({"qpdf", "--decrypt", "--password=" + user, path.string(), plain.string()});
      EXPECT_EQ(decrypt.status, 0) << decrypt.output;
      const ToolResult info = RunTool({"pdfinfo", plain.string()});
      EXPECT_NE(info.output.find(std::string("Author:          ") + kAuthorUtf8 + "\n"), std::string::npos)
          << info.output;
      EXPECT_NE(info.output.find(std::string("Title:           ") + kTitleUtf8 + "\n"), std::string::npos)
          << info.output;
      EXPECT_NE(info.output.find("Pages:           2\n"), std::string::npos) << info.output;
      // poppler opens it with either password.
      for (const char* option : {"-upw", "-opw"}) {
        const ToolResult pages =
            RunTool({"pdfinfo", option, std::strcmp(option, "-upw") == 0 ? user : "owner pw", path.string()});
        EXPECT_NE(pages.output.find("Encrypted:       yes"), std::string::npos) << option << pages.output;
      }

      ReadBackWithOwnHandler(file, 0, user);
      ReadBackWithOwnHandler(file, 1, "owner pw");
    }
  }
}

// The valid kinds are 0 to 4, so -1 and 5 lie just outside either end.
TEST(EncryptedDocument, KeyKindOutsideTheRangeIsRefusedAndNothingIsWritten) {
  for (int32_t kind : {-1, 5, 0x7FFFFFFF}) {
    SCOPED_TRACE(kind);
    const std::filesystem::path path = zizi_test::ScratchDir() / ("refused" + std::to_string(kind) + ".pdf");
    PPDF pdf = pdfNewPDF();
    ErrorLog log;
    log.Attach(pdf);
    ASSERT_EQ(pdfCreateNewPDFA(pdf, path.c_str()), 1);
    EXPECT_EQ(pdfCloseFileEx(pdf, "u", "o", kind, 0), 0);
    ASSERT_NE(log.Last(), nullptr);
    EXPECT_EQ(log.Last()->message, "CloseFileEx: Enum constant is not defined!");
    EXPECT_EQ(log.Last()->category, PDF_ERR_ARGUMENT);
    // The file is made only by a close that writes it.
    EXPECT_FALSE(std::filesystem::exists(path));
    // The document stays open and is written unencrypted afterwards.
    EXPECT_EQ(pdfHaveOpenDoc(pdf), 1);
    // A plain close on the same document must still work, which shows that the refused call left
    // no encryption state behind.
    EXPECT_EQ(pdfCloseFile(pdf), 1);
    EXPECT_EQ(zizi_test::ReadWholeFile(path).find("/Encrypt"), std::string::npos);
    EXPECT_EQ(zizi_test::QpdfCheck(path).status, 0);
    pdfDeletePDF(pdf);
  }
}

// The higher of the setting and the kind's minimum wins. Setting 5 with kind 4 gives 7, while
// setting 8 with kind 0 stays 8.
TEST(EncryptedDocument, VersionIsRaisedForTheKindButNeverLowered) {
  struct Case {
    int32_t setting, kind;
    const char* header;
  };
  const Case cases[] = {{5, 4, "%PDF-1.7"}, {0, 0, "%PDF-1.2"}, {8, 0, "%PDF-1.8"}, {6, 3, "%PDF-1.6"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    PPDF pdf = pdfNewPDF();
    ASSERT_EQ(pdfCreateNewPDFA(pdf, nullptr), 1);
    ASSERT_EQ(pdfSetPDFVersion(pdf, c.setting), 1);
    ASSERT_EQ(pdfCloseFileEx(pdf, nullptr, "owner", c.kind, 0), 1);
    // The seven characters of "%PDF-1." are skipped, so atoi reads the last digit: "%PDF-1.7"
    // gives 7.
    EXPECT_EQ(pdfGetPDFVersion(pdf), std::max(c.setting, std::atoi(c.header + 7)));
    uint32_t size = 0;
    const uint8_t* bytes = pdfGetBuffer(pdf, &size);
    ASSERT_NE(bytes, nullptr);
    // Copied into a string, because the buffer belongs to the document that is deleted below.
    const std::string file(reinterpret_cast<const char*>(bytes), size);
    EXPECT_EQ(file.rfind(c.header, 0), 0u);
    EXPECT_EQ(zizi_test::QpdfCheckBytes(file).status, 0);
    pdfDeletePDF(pdf);
  }
}

TEST(EncryptedDocument, StateErrorsAreReportedUnderCloseFileEx) {
  PPDF pdf = pdfNewPDF();
  ErrorLog log;
  log.Attach(pdf);
  // No document has been created on this instance, so the call must fail before the passwords or
  // the kind matter.
  EXPECT_EQ(pdfCloseFileEx(pdf, "u", "o", 3, 0), 0);
  ASSERT_NE(log.Last(), nullptr);
  EXPECT_EQ(log.Last()->message, "CloseFileEx: No open pdf file -> You must first call CreateNewPDF()!");
  pdfDeletePDF(pdf);
}

TEST(EncryptedDocument, PdfxModeWarnsAndEncryptsUnlessTheReportAborts) {
  if (!HaveTools()) GTEST_SKIP() << "qpdf missing";
  for (int32_t mode : {0, PDF_ABORT_ON_STATE}) {
    SCOPED_TRACE(mode);
    const std::filesystem::path path = zizi_test::ScratchDir() / "pdfx.pdf";
    // Both rounds use the same path. Without this, the file written in the first round would make
    // the second round's check for a missing file fail.
    std::filesystem::remove(path);
    PPDF pdf = pdfNewPDF();
    ErrorLog log;
    log.Attach(pdf);
    pdfSetErrorMode(pdf, mode);
    ASSERT_EQ(pdfCreateNewPDFA(pdf, path.c_str()), 1);
    ASSERT_EQ(pdfSetPDFVersion(pdf, 10), 1);
    const int32_t closed = pdfCloseFileEx(pdf, "", "owner", 1, 0);
    ASSERT_FALSE(log.reports.empty());
    // The first report is checked, not the last, so the check holds in both modes.
    EXPECT_EQ(log.reports[0].message, "CloseFileEx: PDF/X or PDF/A compliant PDF files must not be encrypted!");
    // The document is closed in both modes, even when the close fails, unlike after a refused key
    // kind.
    EXPECT_EQ(pdfHaveOpenDoc(pdf), 0);
    if (mode == 0) {
      EXPECT_EQ(closed, 1);
      EXPECT_EQ(log.reports.size(), 1u);
      EXPECT_EQ(Qpdf("--check", "", path).status, 0);
      EXPECT_NE(Qpdf("--show-encryption", "owner", path).output.find("R = 3"), std::string::npos);
    } else {
      EXPECT_EQ(closed, 0);
      EXPECT_FALSE(std::filesystem::exists(path)) << "an aborted close makes no file";
    }
    pdfDeletePDF(pdf);
  }
}
