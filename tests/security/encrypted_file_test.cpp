// Whole encrypted files: a small two-page PDF put together from the
// handler's writers, checked by the PDF tools (qpdf, poppler) as readers.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_paths.h"
#include "security_test_util.h"

using namespace ZADADU;
using namespace security_test;

namespace {

// status is the exit code, or -1 when the command could not be started or did not exit normally.
// out holds standard output and standard error together, so it can serve as the failure message.
struct ToolRun {
  int status;
  std::string out;
};

ToolRun Shell(const std::string& cmd) {
  ToolRun r{-1, ""};
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  // The output has been read to its end before this point. Waiting first could hang, because a
  // tool that fills the pipe blocks until someone reads it.
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// The shell's own "command -v" exits with 0 only when it finds the name, so nothing of the tool
// itself is run.
bool HaveTool(const char* tool) { return Shell(std::string("command -v ") + tool).status == 0; }

// Parentheses, a backslash and a CR LF pair are the characters that a PDF literal string has to
// escape or would otherwise change on reading.
const char kTitle[] = "Quarterly (draft) \\ report\r\nline two";
// The euro sign lies outside Latin-1, so the text needs real UTF-16 units. kAuthorUtf8 is the same
// text in the form pdfinfo prints.
const char16_t kAuthor[] = u"J\u00FCrgen M\u00FCller \u20AC (Z\u00FCrich)";
const char kAuthorUtf8[] = "J\xC3\xBCrgen M\xC3\xBCller \xE2\x82\xAC (Z\xC3\xBCrich)";

// Objects: 1 catalog, 2 pages, 3 and 5 pages, 4 and 6 contents (4
// compressed), 7 info, 8 encryption dictionary, 9 metadata.
// A kind of -1 writes the file unencrypted.
std::string BuildPdf(int32_t kind, const char* user, const char* owner, int32_t flags) {
  // The file is written front to back into one stream. Each object's position is noted as it
  // begins, because the cross-reference table at the end needs these byte offsets.
  CSecurityHandler h;
  char id[33];
  h.NewFileIdentifier(id);
  if (kind >= 0) {
    // The identifier given here must be the one written to the trailer's /ID, since for kinds 0 to
    // 3 it enters the key derivation.
    h.InitEncryption(kind, id, user, owner, flags);
    h.encryptObjectNumber = 8;
  }
  CStream out(4096);
  std::vector<uint32_t> offsets(10, 0);
  auto put = [&](const std::string& s) { out.Write(s.data(), uint32_t(s.size())); };
  // Leaves the object's dictionary open. Plain objects close it with their own ">>" and "endobj";
  // for stream objects WriteMetadataStream adds the remaining entries, the data and the end of the
  // object.
  auto begin = [&](int n) {
    offsets[n] = out.GetBufferSize();
    put(std::to_string(n) + " 0 obj\r<<");
  };
  auto stream = [&](int n, const std::string& content, int mode, bool metadata) {
    CStream data(128);
    data.Write(content.data(), uint32_t(content.size()));
    h.WriteMetadataStream(data, out, 0, mode, n, 0, metadata);
  };
  // The four bytes above 127 in the comment line tell transfer programs that the file is binary.
  put("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
  begin(1);
  put("/Type/Catalog/Pages 2 0 R/Metadata 9 0 R");
  // Revision 5 is not part of PDF 1.7 itself but an extension to it, so the catalog declares the
  // extension level.
  if (h.Kind() == kEncryptAES256) put("/Extensions<</ADBE<</BaseVersion/1.7/ExtensionLevel 3>>>>");
  put(">>\rendobj\r");
  begin(2);
  put("/Type/Pages/Kids[3 0 R 5 0 R]/Count 2>>\rendobj\r");
  for (int page : {3, 5}) {
    begin(page);
    put("/Type/Page/Parent 2 0 R/MediaBox[0 0 300 200]/Resources<</Font<</F1<</Type/Font"
        "/Subtype/Type1/BaseFont/Helvetica>>>>>>/Contents " + std::to_string(page + 1) + " 0 R>>\rendobj\r");
    begin(page + 1);
    std::string text = page == 3 ? "First page of the secret" : "Second page of the secret";
    // Page 3 passes mode 1 and page 5 mode 0, so one file covers both the compressed and the
    // uncompressed way through the writer.
    stream(page + 1, "BT /F1 14 Tf 20 100 Td (" + text + ") Tj ET\n", page == 3 ? 1 : 0, false);
  }
  begin(7);
  // The last argument has to be the number of the object being written, here 7, because a reader
  // derives the string key from the object that holds the string. The - 1 leaves out the
  // terminating zero.
  h.WriteKeyAndString(out, "/Title", 6, U8(kTitle), uint32_t(sizeof kTitle - 1), 7);
  put("/Author");
  h.WriteEncryptedStringW(out, kAuthor, uint32_t(std::char_traits<char16_t>::length(kAuthor)), 7);
  put(">>\rendobj\r");
  begin(8);
  // Without encryption object 8 stays as an empty dictionary, so the object numbers and the table
  // size are the same in both forms.
  if (kind >= 0) h.WriteEncryptDict(out);
  put(">>\rendobj\r");
  begin(9);
  stream(9, "<?xpacket begin=\"\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/><?xpacket end=\"w\"?>", 0, true);
  // Taken before "xref" is written, because startxref must give the offset of that keyword.
  uint32_t xref = out.GetBufferSize();
  put("xref\n0 10\n0000000000 65535 f\r\n");
  for (int i = 1; i < 10; ++i) {
    // An entry has to be exactly 20 bytes: 10 digits, a space, 5 digits, a space, the letter and
    // CR LF. The 21st byte is for the terminator.
    char line[21];
    std::snprintf(line, sizeof line, "%010u 00000 n\r\n", offsets[i]);
    put(line);
  }
  std::string encrypt = kind >= 0 ? "/Encrypt " + std::to_string(h.encryptObjectNumber) + " 0 R" : "";
  put("trailer\n<</Size 10/Root 1 0 R/Info 7 0 R" + encrypt + "/ID[<" + id + "><" + id + ">]>>\nstartxref\n" +
      std::to_string(xref) + "\n%%EOF\n");
  return Text(out);
}

// The bytes of the hex string that follows key and a space.
std::string HexAfter(const std::string& text, const std::string& key) {
  // The space and "<" in the search keep "/O" from matching "/OE <" and "/U" from matching "/UE
  // <". A key that is absent gives an empty string.
  size_t at = text.find(key + " <");
  if (at == std::string::npos) return "";
  size_t start = at + key.size() + 2, end = text.find('>', start);
  std::vector<uint8_t> bytes((end - start) / 2 + 2);
  int32_t n = DecodeHexString(U8(text) + start, bytes.data(), uint32_t(end - start));
  return n > 0 ? std::string(reinterpret_cast<char*>(bytes.data()), size_t(n)) : "";
}

// Fills a reader from the encryption dictionary of a file written by qpdf
// (keys sorted, values separated by spaces, strings in hex).
void ReadForeignDict(const std::string& file, CSecurityHandler& r, std::string& id) {
  size_t at = file.find("/Filter /Standard");
  ASSERT_NE(at, std::string::npos);
  // Goes back to the start of the object because the keys are sorted and /CF therefore stands
  // before /Filter. Cutting at /Filter would lose the /CFM entry read below.
  size_t dictStart = file.rfind("obj", at) + 3;
  std::string dict = file.substr(dictStart, file.find("endobj", at) - dictStart);
  r.version = int32_t(NumberAfter(dict, "/V "));
  r.revision = int32_t(NumberAfter(dict, "/R "));
  r.permissions = int32_t(NumberAfter(dict, "/P "));
  // The search starts at /Filter to pass over the /Length inside /CF, which comes earlier. The
  // value is in bits, so 128 gives a keyLength of 16.
  r.keyLength = uint32_t(NumberAfter(dict.substr(dict.find("/Filter /Standard")), "/Length ") / 8);
  auto copy = [&](const char* key, uint8_t* field, size_t n) {
    std::string v = HexAfter(dict, key);
    // Copies no more than the field holds. A shorter value, such as a 32-byte /O, fills only the
    // front of the field, and an absent one leaves it untouched.
    std::memcpy(field, v.data(), v.size() < n ? v.size() : n);
  };
  copy("/O", r.O, 48);
  copy("/U", r.U, 48);
  copy("/OE", r.OE, 32);
  copy("/UE", r.UE, 32);
  copy("/Perms", r.Perms, 16);
  // Files of revision 2 and 3 have no /CFM and keep this value. Their method has to come from
  // ResolveCryptMethods, which is why version is set before that call.
  int32_t method = kCryptIdentity;
  if (dict.find("/CFM /V2") != std::string::npos) method = kCryptRC4;
  if (dict.find("/CFM /AESV2") != std::string::npos) method = kCryptAESV2;
  if (dict.find("/CFM /AESV3") != std::string::npos) method = kCryptAESV3;
  // One method is used for streams, strings and embedded files alike, so this reader suits only
  // files whose filters all agree.
  r.streamFilter = r.stringFilter = r.embeddedFileFilter = CryptFilterSpec{0, method, 0};
  r.ResolveCryptMethods();
  size_t idAt = file.find('<', file.find("/ID [")) + 1;
  std::vector<uint8_t> bytes(40);
  int32_t n = DecodeHexString(U8(file) + idAt, bytes.data(), uint32_t(file.find('>', idAt) - idAt));
  // A failed decode gives an empty identifier rather than a huge length from a negative n.
  id.assign(reinterpret_cast<char*>(bytes.data()), n > 0 ? size_t(n) : 0);
}

// Decrypts every stream object of the file and returns the plaintexts.
std::string DecryptAllStreams(const std::string& file, CSecurityHandler& r) {
  std::string all;
  for (size_t at = file.find(" 0 obj"); at != std::string::npos; at = file.find(" 0 obj", at + 1)) {
    // Steps back to the start of the line to read the object number, which DecryptStream needs for
    // the key. The generation is fixed at 0, as the search text " 0 obj" demands.
    size_t line = file.find_last_of("\r\n", at) + 1;
    uint32_t number = uint32_t(std::strtoul(file.c_str() + line, nullptr, 10));
    size_t end = file.find("endobj", at);
    size_t stream = file.find("stream\n", at);
    // A "stream" found behind this object's "endobj" belongs to a later object, so this one has no
    // stream.
    if (stream == std::string::npos || stream > end) continue;
    long length = NumberAfter(file.substr(at, stream - at), "/Length ");
    CStream data(128);
    // The 7 skips "stream\n". The /Length must stand directly in the dictionary as a number, since
    // no reference is followed. A metadata stream left in plain text is run through the decryption
    // too, so callers should look only for page text.
    data.Write(file.data() + stream + 7, uint32_t(length));
    r.DecryptStream(data, number, 0);
    all += Text(data);
  }
  return all;
}

std::string Save(const std::string& pdf, const std::string& name) {
  auto path = zizi_test::ScratchDir() / name;
  // The temporary closes the file at the end of the statement, so a tool started next sees all of
  // it. The same name overwrites the previous case's file.
  std::ofstream(path, std::ios::binary) << pdf;
  return path.string();
}

}  // namespace

TEST(EncryptedFile, ToolsOpenEveryKindWithTheRightPasswords) {
  if (!HaveTool("qpdf") || !HaveTool("pdfinfo") || !HaveTool("pdftotext")) GTEST_SKIP() << "qpdf or poppler-utils missing";
  struct Case {
    int32_t kind;
    int32_t flags;
    const char* r;
    const char* method;  // qpdf's name; null for V < 4
  };
  const Case cases[] = {
      {0, 0x4, "2", nullptr},      {1, 0x8, "3", nullptr},       {2, 0x10, "4", "RC4"},
      {3, 0, "4", "AESv2"},        {4, 0x800, "5", "AESv3"},     {2, kRestrictPlainMetadata, "4", "RC4"},
      {3, kRestrictPlainMetadata | 0x4, "4", "AESv2"}, {4, kRestrictPlainMetadata, "5", "AESv3"},
  };
  for (const Case& c : cases) {
    for (const char* user : {"", "user-pw"}) {
      SCOPED_TRACE("kind " + std::to_string(c.kind) + " flags " + std::to_string(c.flags) + " user '" + user + "'");
      CSecurityHandler probe;
      // Only supplies the expected /P. Its identifier and passwords differ from those of the real
      // file, which works because the permissions follow from kind and flags alone.
      probe.InitEncryption(c.kind, "00000000000000000000000000000000", "", "x", c.flags);
      std::string path = Save(BuildPdf(c.kind, user, "owner-pw", c.flags), "enc.pdf");

      ToolRun show = Shell("qpdf --show-encryption --password=owner-pw '" + path + "'");
      EXPECT_EQ(show.status, 0) << show.out;
      EXPECT_NE(show.out.find("R = " + std::string(c.r) + "\n"), std::string::npos) << show.out;
      EXPECT_NE(show.out.find("P = " + std::to_string(probe.permissions) + "\n"), std::string::npos) << show.out;
      // The file is opened with the owner password, so qpdf must recognise it as such and not
      // merely accept it.
      EXPECT_NE(show.out.find("Supplied password is owner password"), std::string::npos) << show.out;
      if (c.method) {
        EXPECT_NE(show.out.find(std::string("stream encryption method: ") + c.method), std::string::npos) << show.out;
        EXPECT_NE(show.out.find(std::string("string encryption method: ") + c.method), std::string::npos) << show.out;
      }

      ToolRun check = Shell("qpdf --check --password='" + std::string(user) + "' '" + path + "'");
      EXPECT_EQ(check.status, 0) << check.out;
      EXPECT_NE(check.out.find("No syntax or stream encoding errors"), std::string::npos) << check.out;

      ToolRun needs = Shell("qpdf --requires-password '" + path + "'");
      // qpdf exits with 0 when a password is needed and with 3 when the file is encrypted but
      // opens without one, as it does with an empty user password.
      EXPECT_EQ(needs.status, *user ? 0 : 3) << needs.out;
      ToolRun wrong = Shell("qpdf --check --password=wrong '" + path + "'");
      if (*user) {
        EXPECT_EQ(wrong.status, 2) << wrong.out;
      }

      // Decrypts into a second file so that pdfinfo can read the document information without a
      // password.
      std::string plain = path + ".plain.pdf";
      ToolRun decrypt = Shell("qpdf --decrypt --password='" + std::string(user) + "' '" + path + "' '" + plain + "'");
      EXPECT_EQ(decrypt.status, 0) << decrypt.out;
      ToolRun info = Shell("pdfinfo '" + plain + "'");
      EXPECT_NE(info.out.find(std::string("Author:          ") + kAuthorUtf8 + "\n"), std::string::npos) << info.out;
      ToolRun title = Shell("qpdf --show-object=7 --password='" + std::string(user) + "' '" + path + "'");
      EXPECT_NE(title.out.find("/Title (Quarterly \\(draft\\) \\\\ report\\r\\nline two)"), std::string::npos) << title.out;

      // A second, independent reader decrypts the page content.
      ToolRun text = Shell("pdftotext -upw '" + std::string(user) + "' '" + path + "' -");
      EXPECT_EQ(text.status, 0) << text.out;
      EXPECT_NE(text.out.find("First page of the secret"), std::string::npos) << text.out;
      EXPECT_NE(text.out.find("Second page of the secret"), std::string::npos) << text.out;

      // With /EncryptMetadata false the XMP packet is readable in the file.
      bool plainXmp = Shell("grep -c 'x:xmpmeta' '" + path + "'").status == 0;
      // grep succeeds only if the packet's tag stands unencrypted in the file, which takes both
      // the flag and a kind of 2 or more.
      EXPECT_EQ(plainXmp, c.kind >= 2 && (c.flags & kRestrictPlainMetadata)) << "metadata";
    }
  }
}

TEST(EncryptedFile, ReadsFilesEncryptedByQpdf) {
  if (!HaveTool("qpdf")) GTEST_SKIP() << "qpdf missing";
  // With kind -1 InitEncryption is skipped, so the null passwords are not used.
  std::string plain = Save(BuildPdf(-1, nullptr, nullptr, 0), "plain.pdf");
  ASSERT_EQ(Shell("qpdf --check '" + plain + "'").status, 0);
  struct Case {
    const char* options;
    int revision;
    bool opens;
  };
  const Case cases[] = {
      {"--allow-weak-crypto --encrypt u-pw o-pw 40 --", 2, true},
      {"--allow-weak-crypto --encrypt u-pw o-pw 128 --use-aes=n --", 3, true},
      {"--allow-weak-crypto --encrypt u-pw o-pw 128 --use-aes=n --force-V4 --", 4, true},
      {"--encrypt u-pw o-pw 128 --use-aes=y --", 4, true},
      {"--encrypt u-pw o-pw 128 --use-aes=y --cleartext-metadata --", 4, true},
      {"--encrypt u-pw o-pw 256 --force-R5 --", 5, true},
      {"--encrypt u-pw o-pw 256 --", 6, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    std::string path = plain + ".qpdf.pdf";
    // Without object streams each object appears as "n 0 obj" in the file, where the text search
    // can find it. Uncompressed stream data makes the page text readable straight after
    // decryption.
    ToolRun made = Shell("qpdf --object-streams=disable --stream-data=uncompress " + std::string(c.options) +
                         " '" + plain + "' '" + path + "'");
    ASSERT_EQ(made.status, 0) << made.out;
    std::ifstream in(path, std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto [kind, password] : {std::pair{0, "u-pw"}, std::pair{1, "o-pw"}}) {
      CSecurityHandler r;
      std::string id;
      ReadForeignDict(file, r, id);
      // Has to be set before Authenticate: in revision 4 plain metadata changes the key
      // derivation, so the right password would otherwise fail.
      r.metadataPlain = file.find("/EncryptMetadata false") != std::string::npos;
      ASSERT_EQ(r.revision, c.revision);
      std::string pw = password;
      int ok = r.Authenticate(U8(id), uint32_t(id.size()), kind, U8(pw), uint32_t(pw.size()), 0, 0);
      EXPECT_EQ(ok, c.opens ? 1 : 0) << kind;
      if (ok) {
        EXPECT_NE(DecryptAllStreams(file, r).find("First page of the secret"), std::string::npos);
      }
      CSecurityHandler wrong;
      ReadForeignDict(file, wrong, id);
      EXPECT_EQ(wrong.Authenticate(U8(id), uint32_t(id.size()), kind, U8(std::string("nope")), 4, 0, 0), 0);
    }
  }
}
