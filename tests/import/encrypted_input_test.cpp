// Encrypted files of other writers (qpdf's encryption of Debian-shipped
// PDFs) opened with their passwords, the password policy and its codes,
// and the encryption dictionary's limits.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "document/pdf.h"
#include "import/import_support.h"
#include "kestrova.h"
#include "support/pdf_builder.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

using namespace ZADADU;
using namespace zizi_test;
namespace fs = std::filesystem;

namespace {


// The /P value qpdf reports for the file.
int32_t QpdfPermissions(const fs::path& file, const std::string& password) {
  // The signed number is read from just behind the first "P = ", and std::stoi stops at the end of
  // its digits, so the output that follows does no harm. Without that text the result is 0.
  const std::string out = RunTool({"qpdf", "--show-encryption", "--password=" + password, file.string()}).output;
  const size_t at = out.find("P = ");
  return at == std::string::npos ? 0 : std::stoi(out.substr(at + 4));
}

// One way to encrypt a source. plainMetadata has to agree with --cleartext-metadata in args,
// because the expected encryption flags are worked out from it and not from the arguments.
struct Variant {
  const char* name;
  std::vector<std::string> args;  // between --encrypt U O and --
  bool plainMetadata;
  bool objectStreams;
};

// The password tests pick entries by position: 2 is rc4-128-v4, 3 is aes-128 and 6 is aes-256. A
// new entry belongs at the end, or those numbers have to move with it.
const Variant kVariants[] = {
    {"rc4-40", {"40", "--print=n", "--modify=n"}, false, false},
    {"rc4-128", {"128", "--use-aes=n"}, false, true},
    {"rc4-128-v4", {"128", "--force-V4", "--use-aes=n"}, false, false},
    {"aes-128", {"128", "--use-aes=y", "--print=none", "--modify=none"}, false, true},
    {"aes-128-clear-metadata", {"128", "--use-aes=y", "--cleartext-metadata"}, true, false},
    {"aes-256-r5", {"256", "--force-R5"}, false, false},
    {"aes-256", {"256", "--print=none", "--modify=none"}, false, true},
    {"aes-256-clear-metadata", {"256", "--cleartext-metadata"}, true, false},
};

// The first path also serves the password tests, which use it directly and not as a test
// parameter.
const char* const kSources[] = {"/usr/share/doc/libtasn1-doc/libtasn1.pdf",
                                "/usr/share/doc/python-reportlab-doc/reportlab-userguide.pdf"};

// The file name is built from the source's stem and the variant's name, not from the passwords. A
// second call for the same pair therefore replaces the earlier file, so a test has to finish with
// one before it asks for the next.
fs::path Encrypt(const fs::path& source, const Variant& v, const std::string& user, const std::string& owner) {
  const fs::path out = ScratchDir() / (source.stem().string() + "-" + v.name + ".pdf");
  std::vector<std::string> argv = {"qpdf", "--allow-weak-crypto"};
  if (v.objectStreams) argv.push_back("--object-streams=generate");
  // qpdf takes the two passwords by position right after --encrypt, then the options of the
  // encryption up to the closing "--". An empty user password still has to be passed as an
  // argument of its own.
  argv.insert(argv.end(), {"--encrypt", user, owner});
  argv.insert(argv.end(), v.args.begin(), v.args.end());
  argv.insert(argv.end(), {"--", source.string(), out.string()});
  const ToolResult r = RunTool(argv);
  EXPECT_LE(r.status, 3) << r.output;
  return out;
}

// Page count, Info strings and named destinations as pdfinfo reads them.
void CompareWithPdfInfo(PPDF pdf, const fs::path& file, const std::string& user) {
  // pdf must have the file open already. The password given here goes to pdfinfo alone, so it
  // stays the user password even where the engine opened the file with the owner's.
  const auto info = InfoFields(RunTool({"pdfinfo", "-upw", user, file.string()}).output);
  ASSERT_EQ(pdfGetInPageCount(pdf), std::stoi(info.at("Pages")));
  const std::pair<const char*, int32_t> keys[] = {{"Title", PDF_DI_TITLE}, {"Subject", PDF_DI_SUBJECT},
                                                  {"Author", 0},           {"Creator", 1},
                                                  {"Producer", PDF_DI_PRODUCER}};
  for (const auto& [name, key] : keys) {
    uint16_t* value = nullptr;
    // An absent entry compares as empty text on both sides: a result of zero or less becomes
    // length 0, and a label that pdfinfo does not print counts as "".
    const int32_t n = pdfGetInDocInfo(pdf, key, &value);
    const auto it = info.find(name);
    EXPECT_EQ(Utf8(reinterpret_cast<char16_t*>(value), static_cast<size_t>(n > 0 ? n : 0)),
              it == info.end() ? "" : it->second)
        << name;
  }
  std::istringstream lines(RunTool({"pdfinfo", "-upw", user, "-dests", file.string()}).output);
  std::map<std::string, int> dests;
  std::string line;
  while (std::getline(lines, line)) {
    // A line such as 3 [ XYZ 72 720 null ] "intro" gives dests["intro"] = 3. Heading lines lack
    // the bracket or the quote and are passed over. The name runs to the last quote of the line,
    // so quotes inside it are kept.
    const size_t open = line.find('['), quote = line.find('"');
    if (open == std::string::npos || quote == std::string::npos) continue;
    dests[line.substr(quote + 1, line.rfind('"') - quote - 1)] = std::stoi(line.substr(0, open));
  }
  // The map holds a name once, so the counts agree only when the file's destination names are
  // distinct.
  ASSERT_EQ(static_cast<size_t>(pdfGetInNamedDestCount(pdf)), dests.size());
  for (int32_t i = 0; i < pdfGetInNamedDestCount(pdf); ++i) {
    TPDFNamedDest d{};
    ASSERT_EQ(pdfGetInNamedDest(pdf, i, &d), 1);
    ASSERT_NE(d.Name, nullptr);
    // The name is taken by its reported length, not up to a terminator. The null check above has
    // to come first, since a std::string cannot be built from a null pointer.
    const std::string name(d.Name, static_cast<size_t>(d.NameLen));
    // This check has to precede the lookup below, because operator[] would add a missing name with
    // page 0.
    ASSERT_TRUE(dests.count(name)) << name;
    EXPECT_EQ(d.DestPage, dests[name]) << name;
  }
}

// The parameter is the path of a source PDF. A skip in SetUp also keeps the test body from
// running, so the body can rely on the file and both tools being there.
class EncryptedInput : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!fs::exists(GetParam())) GTEST_SKIP() << GetParam() << " is not installed";
    if (!HaveTool("qpdf") || !HaveTool("pdfinfo")) GTEST_SKIP();
  }
};

}  // namespace

// Each variant is encrypted once and opened twice, as kind 0 with the user password and as kind 1
// with the owner's, each time in a new PDF object. Both opens must give the same flags and
// contents.
TEST_P(EncryptedInput, OpensWithUserAndOwnerPasswords) {
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    const fs::path file = Encrypt(GetParam(), v, "user", "owner");
    const uint32_t p = static_cast<uint32_t>(QpdfPermissions(file, "user"));
    for (const auto& [kind, password] : {std::pair<int32_t, const char*>{0, "user"}, {1, "owner"}}) {
      PPDF pdf = pdfNewPDF();
      ASSERT_EQ(pdfOpenImportFileA(pdf, file.string().c_str(), kind, password), 0) << password;
      EXPECT_EQ(pdfGetInIsEncrypted(pdf), 1);
      // The XOR turns permission bits around, so a set bit in the result is a right that /P
      // withholds. A /P of -4 (0xFFFFFFFC) gives 0, and -8 (0xFFFFFFF8) gives 4. Bit 0x1000 is
      // added when the metadata is encrypted too.
      EXPECT_EQ(static_cast<uint32_t>(pdfGetInEncryptionFlags(pdf)),
                (p ^ 0xFFFFFFFCu) | (v.plainMetadata ? 0u : 0x1000u));
      CompareWithPdfInfo(pdf, file, "user");
      pdfDeletePDF(pdf);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Debian, EncryptedInput, ::testing::ValuesIn(kSources));

// One PDF object serves all the opens, so the test also shows that a new open works after a
// successful or a failed one.
TEST(EncryptedInputPasswords, CodesEmptyAndNonAsciiPasswords) {
  const fs::path source = kSources[0];
  if (!fs::exists(source) || !HaveTool("qpdf") || !HaveTool("pdfinfo")) GTEST_SKIP();
  // An empty user password opens without one.
  const fs::path empty = Encrypt(source, kVariants[6], "", "owner");
  PPDF pdf = pdfNewPDF();
  int32_t reports = 0;
  // The lambda captures nothing, so that it converts to a plain function pointer. The counter
  // reaches it through the data pointer and has to live as long as pdf can report.
  pdfSetOnErrorProc(pdf, &reports, [](void* data, int32_t, const char*, int32_t) -> int32_t {
    ++*static_cast<int32_t*>(data);
    return 0;
  });
  EXPECT_EQ(pdfOpenImportFileA(pdf, empty.string().c_str(), 0, nullptr), 0);
  EXPECT_EQ(pdfGetInIsEncrypted(pdf), 1);
  CompareWithPdfInfo(pdf, empty, "");
  EXPECT_EQ(pdfOpenImportFileA(pdf, empty.string().c_str(), 1, "owner"), 0);
  CompareWithPdfInfo(pdf, empty, "");

  // qpdf takes the passwords as UTF-8; the engine takes Windows-1252 bytes.
  for (int variant : {2, 6}) {
    // In UTF-8 the two letters are C3 A9 and C3 B8, in Windows-1252 E9 and F8. The letters after
    // the escapes, s and w, are no hex digits, so each escape ends where it should.
    const fs::path file = Encrypt(source, kVariants[variant], "s\xC3\xA9same", "\xC3\xB8wner");
    EXPECT_EQ(pdfOpenImportFileA(pdf, file.string().c_str(), 0, "s\xE9same"), 0) << variant;
    EXPECT_EQ(pdfOpenImportFileA(pdf, file.string().c_str(), 1, "\xF8wner"), 0) << variant;
    // No successful open so far may have reported anything. The count must be 0 here for the three
    // failures below to add up to exactly 3.
    EXPECT_EQ(reports, 0);
    // The code tells the failures apart: 179 for a wrong password of kind 0, 180 for kind 1, and
    // 178 when none is given though the file needs one.
    EXPECT_EQ(pdfOpenImportFileA(pdf, file.string().c_str(), 0, "wrong"), -(PDF_ERR_FILE | 179)) << variant;
    EXPECT_EQ(pdfOpenImportFileA(pdf, file.string().c_str(), 1, "wrong"), -(PDF_ERR_FILE | 180)) << variant;
    EXPECT_EQ(pdfOpenImportFileA(pdf, file.string().c_str(), 0, nullptr), -(PDF_ERR_FILE | 178)) << variant;
    EXPECT_EQ(reports, 3);
    // The page count call may report an error of its own, which is not checked. The counter is
    // cleared again after it so that the next variant starts from 0.
    reports = 0;
    EXPECT_LT(pdfGetInPageCount(pdf), 0);  // a failed open leaves no file
    reports = 0;
  }
  pdfDeletePDF(pdf);
}

// With the exact flag set, a password opens the file only as its own kind. The cases share one PDF
// object, so successful opens also follow failed ones.
TEST(EncryptedInputPasswords, ExactPasswordPolicy) {
  const fs::path source = kSources[0];
  if (!fs::exists(source) || !HaveTool("qpdf")) GTEST_SKIP();
  for (int variant : {3, 6}) {
    const fs::path file = Encrypt(source, kVariants[variant], "user", "owner");
    PPDF pdf = pdfNewPDF();
    struct Case {
      bool exact;
      int32_t kind;
      const char* password;
      int32_t code;
    };
    // The code follows the kind asked for, not the password given: the valid owner password fails
    // with 179 as kind 0, and the valid user password with 180 as kind 1.
    const Case cases[] = {
        {true, 0, "user", 0},   {true, 1, "owner", 0}, {true, 0, "owner", -(PDF_ERR_FILE | 179)},
        {true, 1, "user", -(PDF_ERR_FILE | 180)},
        // Not exact: the given password is tried as the other kind only.
        {false, 0, "owner", 0}, {false, 1, "user", 0}, {false, 0, "user", -(PDF_ERR_FILE | 179)},
        {false, 2, "user", 0},
    };
    for (const Case& c : cases) {
      // The flag is set on the document itself and has to be in place before the open, where the
      // password is judged.
      DocumentOf(pdf)->flags.useExactPwd = c.exact;
      EXPECT_EQ(pdfOpenImportFileA(pdf, file.string().c_str(), c.kind, c.password), c.code)
          << variant << " " << c.exact << " " << c.kind << " " << c.password;
    }
    pdfDeletePDF(pdf);
  }
}

TEST(EncryptDictionary, Limits) {
  // A file that stops at the dictionary's checks, before any password.
  const std::string o32(32, 'o'), u32(32, 'u');
  // The encryption dictionary must become object 4, since the trailer names it by that number.
  // This relies on SimpleDocument(1) filling objects 1 to 3.
  auto file = [&](const std::string& encrypt) {
    PdfBuilder doc = SimpleDocument(1);
    doc.Add(encrypt);
    doc.trailerExtra = " /Encrypt 4 0 R /ID [<0123456789ABCDEF0123456789ABCDEF> <00>]";
    return doc.Build();
  };
  // /O and /U have the right length but hold mere letters, so they pass the length check and fit
  // no password. /V and /R are left to the cases.
  const std::string base = "/Filter /Standard /O (" + o32 + ") /U (" + u32 + ") /P -4";
  struct Case {
    const char* name;
    std::string dict;
    EngineResult code;
  };
  // Lengths 264 and 32 are whole bytes (33 and 4), so it is their size that is refused. The last
  // case has nothing wrong in its dictionary and gets as far as the password, hence 179.
  const Case cases[] = {
      {"length 264", "<< " + base + " /V 2 /R 3 /Length 264 >>", kUnsupportedEncryption},
      {"length 32", "<< " + base + " /V 2 /R 3 /Length 32 >>", kUnsupportedEncryption},
      {"v 3", "<< " + base + " /V 3 /R 3 >>", kUnsupportedEncryption},
      {"o of 31 bytes", "<< /Filter /Standard /O (" + std::string(31, 'o') + ") /U (" + u32 + ") /P -4 /V 1 /R 2 >>",
       MakeError(kErrFile, 177)},
      {"no u", "<< /Filter /Standard /O (" + o32 + ") /P -4 /V 1 /R 2 >>", MakeError(kErrFile, 177)},
      {"other filter", "<< /Filter /Other /O (" + o32 + ") /U (" + u32 + ") /P -4 /V 1 /R 2 >>",
       kUnsupportedEncryption},
      {"r not a number", "<< " + base + " /V 1 /R /Two >>", kInvalidStreamValues},
      {"unknown crypt method", "<< " + base + " /V 4 /R 4 /CF << /StdCF << /CFM /Other >> >> /StmF /StdCF >>",
       kUnsupportedEncryption},
      {"crypt filters not a dictionary", "<< " + base + " /V 4 /R 4 /CF [1] >>", MakeError(kErrFile, 190)},
      {"no password fits", "<< " + base + " /V 1 /R 2 >>", MakeError(kErrFile, 179)},
  };
  for (const Case& c : cases) {
    TestImport importer;
    EXPECT_EQ(OpenBytes(importer, file(c.dict), 0, "x"), c.code) << c.name;
  }
  // No file identifier.
  PdfBuilder doc = SimpleDocument(1);
  // This is the dictionary of the last case above. Without /ID the result is 175 instead of 179,
  // so the identifier is missed before the password is tried.
  doc.Add("<< " + base + " /V 1 /R 2 >>");
  doc.trailerExtra = " /Encrypt 4 0 R";
  TestImport importer;
  EXPECT_EQ(OpenBytes(importer, doc.Build()), MakeError(kErrFile, 175));
}

namespace {

// A file of one page whose Info holds a title, encrypted by qpdf with the
// passwords "user" and "owner"; with object streams and a cross-reference
// stream when asked.
std::string EncryptedTitled(const std::vector<std::string>& args, bool objectStreams = false) {
  PdfBuilder doc = SimpleDocument(1);
  doc.Add("<< /Title (Secret title) >>");
  doc.trailerExtra = " /Info 4 0 R";
  // Both scratch names are fixed, so the next call writes over these files. That is why the bytes
  // are returned and not a path.
  const fs::path plain = WriteScratchFile("titled.pdf", doc.Build());
  const fs::path out = ScratchDir() / "titled-encrypted.pdf";
  std::vector<std::string> argv = {"qpdf", "--allow-weak-crypto"};
  if (objectStreams) argv.push_back("--object-streams=generate");
  argv.insert(argv.end(), {"--encrypt", "user", "owner"});
  argv.insert(argv.end(), args.begin(), args.end());
  argv.insert(argv.end(), {"--", plain.string(), out.string()});
  const ToolResult r = RunTool(argv);
  EXPECT_EQ(r.status, 0) << r.output;
  return ReadWholeFile(out);
}

// The same bytes with one text replaced by another of its length.
std::string Overwrite(std::string bytes, const std::string& from, const std::string& to) {
  // Equal lengths keep the offsets of the cross-reference data valid. Only the first occurrence is
  // replaced; if there is none, the test is marked as failed and the bytes come back unchanged.
  EXPECT_EQ(from.size(), to.size());
  const size_t at = bytes.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) bytes.replace(at, from.size(), to);
  return bytes;
}

// The /Encrypt reference of the trailer or cross-reference stream replaced
// by the dictionary it names; both stand behind every object, so no offset
// moves.
std::string DirectEncrypt(std::string bytes) {
  std::smatch m;
  const std::regex ref("/Encrypt (\\d+) 0 R");
  const size_t at = bytes.rfind("/Encrypt ");
  if (at == std::string::npos) return "";
  // The match results point into tail, so it has to be a named string that lives until the return.
  const std::string tail = bytes.substr(at);
  if (!std::regex_search(tail, m, ref)) return "";
  // The leading newline keeps object 4 from being found inside "14 0 obj".
  const std::string head = "\n" + m[1].str() + " 0 obj\n";
  const size_t start = bytes.find(head) + head.size();
  const std::string dict = bytes.substr(start, bytes.find("\nendobj", start) - start);
  // "/Encrypt 9 0 R /Info" becomes "/Encrypt << ... >> /Info". The text grows behind the position
  // that startxref names, so the reader still finds the trailer or the stream.
  return bytes.substr(0, at) + m.prefix().str() + "/Encrypt " + dict + m.suffix().str();
}

}  // namespace

// Each scheme is encrypted once, and its bytes are then altered in memory. All the cases must
// still open with the user password; what differs is the title they give.
TEST(EncryptDictionary, KeyLengthsAndDirectDictionaries) {
  if (!HaveTool("qpdf")) GTEST_SKIP();
  const std::string rc4v4 = EncryptedTitled({"128", "--force-V4", "--use-aes=n"});
  const std::string aes128 = EncryptedTitled({"128", "--use-aes=y"});
  const std::string aes256 = EncryptedTitled({"256"});
  const std::string rc4v1 = EncryptedTitled({"40"});
  struct Case {
    const char* name;
    std::string bytes;
    const char* title;
  };
  // Each replacement is padded to its original's length: "/Length 128 " gives way to 12 spaces,
  // and "/Length 16 >>" and "/Length 128>>" both have 13 characters. Spaces between tokens mean
  // nothing in a PDF.
  const Case cases[] = {
      {"v4 without /Length takes the filter's 16 bytes", Overwrite(rc4v4, "/Length 128 ", std::string(12, ' ')),
       "Secret title"},
      {"filter /Length in bits", Overwrite(aes128, "/Length 16 >>", "/Length 128>>"), "Secret title"},
      {"filter /Length out of both ranges", Overwrite(aes128, "/Length 16 >>", "/Length 999>>"), "Secret title"},
      {"filter /Length of other bytes for aes-256", Overwrite(aes256, "/Length 32 >>", "/Length 7  >>"),
       "Secret title"},
      {"direct dictionary, aes-256", DirectEncrypt(aes256), "Secret title"},
      {"direct dictionary, rc4-40", DirectEncrypt(rc4v1), "Secret title"},
      {"direct dictionary in a cross-reference stream", DirectEncrypt(EncryptedTitled({"128", "--use-aes=y"}, true)),
       "Secret title"},
      // An AES string of 16 bytes holds no more than its vector.
      {"aes string shorter than 32 bytes", [&] {
         // Adding 7 stops at the "<" of the string, and end lies one past its ">". The 12 bytes of
         // the title pad to 16 and follow a 16-byte vector, so the hex string has 66 characters.
         // The new one has 34 and is filled up with 32 spaces.
         const size_t at = aes128.find("/Title <") + 7;
         const size_t end = aes128.find('>', at) + 1;
         std::string shorter = "<00112233445566778899AABBCCDDEEFF>";
         shorter.resize(end - at, ' ');
         return Overwrite(aes128, aes128.substr(at, end - at), shorter);
       }(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestImport importer;
    ASSERT_EQ(OpenBytes(importer, c.bytes, 0, "user"), 0);
    EXPECT_TRUE(importer.IsEncrypted());
    const DocInfoEntry* title = importer.GetDocInfoEntry(0);
    // The text may be held in wide or in single-byte form. A missing entry and one with neither
    // form both count as "", so the short AES string may be read either way.
    const std::string text = title == nullptr                 ? ""
                             : title->value.wide != nullptr ? Utf8(title->value.wide, title->value.length)
                             : title->value.ansi != nullptr ? std::string(title->value.ansi, title->value.length)
                                                            : "";
    EXPECT_EQ(text, c.title);
  }
}
