// Documents signed through the exports with PKCS#12 credentials that the
// installed openssl makes at test time, checked by poppler's pdfsig, by
// openssl cms over the two byte ranges, and by qpdf; visible fields are
// rendered.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "document/lifecycle_support.h"
#include "kestrova.h"
#include "output/pdf_date.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

using lifecycle_test::ErrorLog;
using zizi_test::RunTool;
using zizi_test::ToolResult;

namespace {

namespace fs = std::filesystem;

// Make splices these argument lists into openssl command lines. The name is the stem of the
// scratch files and the key of Make's cache, so it has to be unique, and it becomes part of the
// test names, which leaves letters, digits and underscores.
struct Credential {
  const char* name;
  // Empty when the key comes from a parameter file instead, as for kDSA.
  std::vector<std::string> genpkey;   // after "genpkey"
  std::vector<std::string> genparam;  // parameters made first, when given
  std::vector<std::string> pkcs12;    // further "pkcs12 -export" options
  const char* subject;
};

const Credential kRSA2048{"rsa2048", {"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"}, {}, {},
                          "/CN=Signer RSA 2048/O=Example Signers/C=DE"};
const Credential kRSA4096{"rsa4096", {"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:4096"}, {}, {},
                          "/CN=Signer RSA 4096/O=Example Signers/C=DE"};
const Credential kECP256{"ecp256", {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256"}, {}, {},
                         "/CN=Signer EC/O=Example Signers/C=DE"};
// A DSA key is drawn from domain parameters, so this entry fills genparam and leaves genpkey
// empty. Make then runs genpkey twice: first for the parameters, then with -paramfile for the key.
const Credential kDSA{"dsa", {}, {"-algorithm", "DSA", "-pkeyopt", "dsa_paramgen_bits:2048"},
                      {"-keypbe", "PBE-SHA1-3DES", "-certpbe", "PBE-SHA1-3DES"}, "/CN=Signer DSA/O=Example Signers"};
// The -legacy option makes openssl write the PKCS#12 file with its older algorithms, so the
// signing code reads a second kind of container here.
const Credential kRSA1024{"rsa1024", {"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024"}, {}, {"-legacy"},
                          "/CN=Signer RSA 1024/C=DE"};
// The subject holds UTF-8 bytes, C3 BC for each u with diaeresis. A hex escape takes in every hex
// digit that follows it; here the next letters are r and l, which end it. Before a letter from a
// to f the literal would have to be split.
const Credential kUmlauts{"umlauts", {"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"}, {}, {},
                          "/CN=J\xC3\xBCrgen M\xC3\xBCller/O=Example Signers"};
// The subject has no CN, which is what the no_common_name refusal needs.
const Credential kNoName{"noname", {"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"}, {}, {},
                         "/O=Example Signers/C=DE"};
// Shorter than the 1024 bits the refusal message names as the least, so signing must fail with
// this key.
const Credential kRSA512{"rsa512", {"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:512"}, {}, {},
                         "/CN=Small Key"};

constexpr const char* kPassword = "s3cret";

fs::path Scratch(const std::string& name) { return zizi_test::ScratchDir() / ("signing_" + name); }

// ASSERT_EQ can stand only in a function returning void, hence no status for the caller. It leaves
// this function alone: Make carries on after a failed command, with the failure recorded. The
// joined line serves the message; RunTool gets the separate arguments, so spaces in a subject need
// no quoting.
void OpenSSL(std::vector<std::string> args) {
  args.insert(args.begin(), "openssl");
  const ToolResult r = RunTool(args);
  std::string line;
  for (const auto& a : args) line += a + " ";
  ASSERT_EQ(r.status, 0) << line << "\n" << r.output;
}

struct Files {
  fs::path p12, cert;
};

// The credential's PKCS#12 file (password kPassword) and its certificate
// in PEM, made once per process.
const Files& Make(const Credential& c) {
  // Later insertions leave references into a std::map valid, so a caller may keep the returned
  // Files while other credentials are made.
  static std::map<std::string, Files> made;
  auto found = made.find(c.name);
  if (found != made.end()) return found->second;
  Files f{Scratch(std::string(c.name) + ".p12"), Scratch(std::string(c.name) + ".crt")};
  const fs::path key = Scratch(std::string(c.name) + ".key");
  std::vector<std::string> gen = {"genpkey"};
  if (!c.genparam.empty()) {
    const fs::path params = Scratch(std::string(c.name) + ".params");
    std::vector<std::string> g = {"genpkey", "-genparam"};
    g.insert(g.end(), c.genparam.begin(), c.genparam.end());
    g.insert(g.end(), {"-out", params.string()});
    OpenSSL(g);
    gen.insert(gen.end(), {"-paramfile", params.string()});
  }
  gen.insert(gen.end(), c.genpkey.begin(), c.genpkey.end());
  gen.insert(gen.end(), {"-out", key.string()});
  OpenSSL(gen);
  // With -x509 the certificate is signed by its own key, which lets CheckSigned pass it to openssl
  // as the trust anchor too. The -utf8 option makes openssl read the subject as UTF-8, which
  // kUmlauts depends on.
  OpenSSL({"req", "-x509", "-new", "-utf8", "-key", key.string(), "-subj", c.subject, "-days", "30", "-sha256",
           "-out", f.cert.string()});
  std::vector<std::string> p12 = {"pkcs12", "-export", "-inkey", key.string(), "-in", f.cert.string(),
                                  "-passout", std::string("pass:") + kPassword, "-out", f.p12.string()};
  // Appended after the common options, so an entry can choose the container's encryption without
  // repeating the rest.
  p12.insert(p12.end(), c.pkcs12.begin(), c.pkcs12.end());
  OpenSSL(p12);
  return made.emplace(c.name, f).first->second;
}

// kHidden and kMemory create no field before signing and differ in the target, a file or a buffer.
// kPlacedIcon creates a visible field with a placed icon, and kCallerFace also draws the field's
// appearance itself.
enum class Mode { kHidden, kPlacedIcon, kCallerFace, kMemory };

// The text goes into file tags and test names. The default branch stands for kMemory and gives the
// function a return on every path.
const char* ModeName(Mode m) {
  switch (m) {
    case Mode::kHidden: return "hidden";
    case Mode::kPlacedIcon: return "icon";
    case Mode::kCallerFace: return "face";
    default: return "memory";
  }
}

// The field of the visible modes, in bottom-up page coordinates.
constexpr double kFieldX = 100, kFieldY = 500, kFieldW = 300, kFieldH = 120;
// The icon's place inside the field.
constexpr double kIconX = 200, kIconY = 20, kIconW = 80, kIconH = 80;

// Two pages with some text; the visible modes put a signature field on the
// first. Returns the signed file's bytes ("" when signing failed).
std::string SignDocument(const Credential& c, Mode mode, const std::string& fileName) {
  // Runs before the document is begun, so the credential's files exist by the time signing opens
  // them.
  const Files& files = Make(c);
  const fs::path out = Scratch(fileName);
  // A file left by an earlier run must not be read back as this run's result.
  fs::remove(out);
  PPDF pdf = pdfNewPDF();
  // Without a file name the document is built in memory and fetched with pdfGetBuffer below.
  EXPECT_EQ(pdfCreateNewPDFA(pdf, mode == Mode::kMemory ? nullptr : out.c_str()), 1);
  for (int page = 0; page < 2; ++page) {
    EXPECT_EQ(pdfAppend(pdf), 1);
    pdfSetFontA(pdf, "Helvetica", 0, 12, 0, 2);
    pdfWriteTextA(pdf, 50, 700, page == 0 ? "First page" : "Second page");
    if (page == 0 && mode != Mode::kHidden && mode != Mode::kMemory) {
      const int32_t field = pdfCreateSigField(pdf, "Approval", -1, kFieldX, kFieldY, kFieldW, kFieldH);
      EXPECT_GE(field, 0);
      // The icon's position counts from the field's corner: 200, 20 in a field at 100, 500 is 300,
      // 520 on the page.
      EXPECT_EQ(pdfPlaceSigFieldValidateIcon(pdf, field, kIconX, kIconY, kIconW, kIconH), 1);
      if (mode == Mode::kCallerFace) {
        // Drawing up to pdfEndTemplate goes into the field's appearance, in its own coordinates.
        // The rectangle at 10, 10 of 150 x 100 therefore covers 110 to 260 across and 510 to 610
        // up on the page.
        EXPECT_GE(pdfCreateSigFieldAP(pdf, field), 0);
        pdfSetFillColor(pdf, 0xFF0000);  // blue (0xBBGGRR)
        pdfRectangle(pdf, 10, 10, 150, 100, 0);
        EXPECT_EQ(pdfEndTemplate(pdf), 1);
      }
    }
    EXPECT_EQ(pdfEndPage(pdf), 1);
  }
  const int32_t signedOk = pdfCloseAndSignFile(pdf, files.p12.c_str(), kPassword, "Approved", "Berlin");
  EXPECT_EQ(signedOk, 1) << pdfGetErrorMessage(pdf);
  std::string bytes;
  if (mode == Mode::kMemory) {
    uint32_t size = 0;
    const uint8_t* data = pdfGetBuffer(pdf, &size);
    // Copied while the document still exists, since pdfDeletePDF follows.
    if (data != nullptr) bytes.assign(reinterpret_cast<const char*>(data), size);
    std::ofstream(out, std::ios::binary) << bytes;
  }
  pdfDeletePDF(pdf);
  // The file is read after pdfDeletePDF, when the document is done with it.
  if (mode != Mode::kMemory) bytes = zizi_test::ReadWholeFile(out);
  // An empty string stops CheckSigned at its first assertion, whatever was left on disk.
  return signedOk == 1 ? bytes : std::string();
}

// Two pairs of offset and length, -1 when no range was found. With 0 1000 9000 500 the signature's
// hex string fills bytes 1000 to 8999 and the file has 9500 bytes.
struct ByteRange {
  long a = -1, b = -1, c = -1, d = -1;
};

ByteRange RangeOf(const std::string& bytes) {
  ByteRange r;
  std::smatch m;
  // Takes the first match and expects exactly this spacing; a /ByteRange written with other blanks
  // leaves the -1 values, and CheckSigned stops at r.a.
  if (std::regex_search(bytes, m, std::regex(R"(/ByteRange\[(\d+) (\d+) (\d+) (\d+)\])"))) {
    r.a = std::stol(m[1]), r.b = std::stol(m[2]), r.c = std::stol(m[3]), r.d = std::stol(m[4]);
  }
  return r;
}

// Two digits make a byte, so "3082" gives 0x30, 0x82. A single digit left at the end is dropped,
// and std::stoi throws on a pair that does not start with a hex digit.
std::vector<uint8_t> Unhex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Returns the printed report and drops the exit status; callers search the text for the verdict.
// Options go before the file name.
std::string PdfSig(const fs::path& file, const std::vector<std::string>& options = {}) {
  std::vector<std::string> argv = {"pdfsig"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(file.string());
  return RunTool(argv).output;
}

// Every check of a signed file: pdfsig, openssl cms over the ranges, qpdf,
// and a changed byte reported.
void CheckSigned(const std::string& bytes, const fs::path& cert, const std::string& tag) {
  ASSERT_FALSE(bytes.empty());
  const fs::path file = Scratch(tag + ".pdf");
  // The unnamed stream is closed at the end of the statement, so the bytes are on disk before
  // pdfsig opens the file. The other one-line writes rely on this too.
  std::ofstream(file, std::ios::binary) << bytes;
  const std::string report = PdfSig(file);
  EXPECT_NE(report.find("Signature Validation: Signature is Valid."), std::string::npos) << report;
  EXPECT_NE(report.find("Total document signed"), std::string::npos) << report;
  EXPECT_NE(report.find("adbe.pkcs7.detached"), std::string::npos) << report;

  const ByteRange r = RangeOf(bytes);
  ASSERT_EQ(r.a, 0);
  ASSERT_GT(r.b, 0);
  // The second range must run to the last byte, otherwise the end of the file would be unsigned.
  EXPECT_EQ(r.c + r.d, long(bytes.size()));
  // The first range starts at 0, so its length is also the offset of the opening bracket, and the
  // closing bracket is the byte just before the second range. The brackets and the digits between
  // them are all that is left out.
  ASSERT_EQ(bytes[size_t(r.b)], '<');
  ASSERT_EQ(bytes[size_t(r.c - 1)], '>');
  // The CMS from the start of /Contents, the rest "0".
  const std::string hex = bytes.substr(size_t(r.b + 1), size_t(r.c - r.b - 2));
  std::vector<uint8_t> der = Unhex(hex);
  ASSERT_GE(der.size(), 4u);
  // 0x30 is the DER tag of a SEQUENCE, the outermost element of a CMS message.
  ASSERT_EQ(der[0], 0x30);
  // The padding hides where the message ends, so its size is read from the DER header. Below 0x80
  // the second byte is the length itself, after 2 header bytes; 0x82 and 0x83 announce two or
  // three length bytes. For 30 82 06 10 that is 0x0610 = 1552 plus 4, or 1556 bytes. Other forms
  // leave 0 and fail the next assertion.
  size_t length = der[1] < 0x80 ? der[1] + 2 : 0;
  if (der[1] == 0x82) length = ((size_t(der[2]) << 8) | der[3]) + 4;
  if (der[1] == 0x83) length = ((size_t(der[2]) << 16) | (size_t(der[3]) << 8) | der[4]) + 5;
  ASSERT_GT(length, 0u);
  ASSERT_LE(length, der.size());
  // A byte takes two digits, so the padding starts at length * 2.
  EXPECT_EQ(hex.find_first_not_of('0', length * 2), std::string::npos);
  der.resize(length);
  const fs::path cms = Scratch(tag + ".cms"), content = Scratch(tag + ".content");
  std::ofstream(cms, std::ios::binary).write(reinterpret_cast<const char*>(der.data()), std::streamsize(der.size()));
  // The signed content is the file with the bracketed string cut out, the two ranges joined end to
  // end.
  std::ofstream(content, std::ios::binary) << bytes.substr(0, size_t(r.b)) << bytes.substr(size_t(r.c));
  // The signature is detached, so the content is passed separately, and -binary keeps openssl from
  // converting line ends, which would change the digest. The self-signed certificate is its own CA
  // here, and -purpose any accepts it without a mail-signing purpose.
  const ToolResult verify = RunTool({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", cms.string(),
                                     "-content", content.string(), "-CAfile", cert.string(), "-purpose", "any",
                                     "-out", "/dev/null"});
  EXPECT_EQ(verify.status, 0) << verify.output;

  std::string qpdf;
  EXPECT_TRUE(lifecycle_test::QpdfChecks(file, &qpdf)) << qpdf;

  // A changed byte of the first range: the binary comment of the header.
  std::string changed = bytes;
  // Flipping one bit keeps the file's length and its offsets, so pdfsig still finds the signature
  // and only the digest differs.
  changed[10] = static_cast<char>(changed[10] ^ 0x01);
  const fs::path tampered = Scratch(tag + "-changed.pdf");
  std::ofstream(tampered, std::ios::binary) << changed;
  const std::string bad = PdfSig(tampered);
  EXPECT_NE(bad.find("Signature Validation: Digest Mismatch."), std::string::npos) << bad;
  EXPECT_EQ(bad.find("Signature is Valid"), std::string::npos) << bad;
}

// The parameter pairs a credential with a mode for the TEST_P case. The TEST_F cases share just
// SetUp; they have no parameter and must not call GetParam.
class SigningTest : public ::testing::TestWithParam<std::tuple<const Credential*, Mode>> {
 protected:
  // A skip in SetUp also keeps the test body from running, so no body needs its own check for
  // these tools.
  void SetUp() override {
    for (const char* tool : {"pdfsig", "qpdf", "openssl"})
      if (!zizi_test::HaveTool(tool)) GTEST_SKIP() << tool << " missing";
  }
};

TEST_P(SigningTest, ValidatorsAcceptTheSignature) {
  const auto [credential, mode] = GetParam();
  const std::string tag = std::string(credential->name) + "-" + ModeName(mode);
  const std::string bytes = SignDocument(*credential, mode, tag + "-out.pdf");
  // Make returns the cached entry here, so the certificate is the one that belongs to the signing
  // key.
  CheckSigned(bytes, Make(*credential).cert, tag);
  if (mode == Mode::kHidden || mode == Mode::kMemory) {
    // The hidden field "Signature" on page 1 carries it.
    const fs::path file = Scratch(tag + ".pdf");
    EXPECT_NE(PdfSig(file).find("Signature Field Name: Signature"), std::string::npos);
    const std::string json = zizi_test::RunTool({"qpdf", "--json", "--json-key=acroform", file.string()}).output;
    EXPECT_NE(json.find("\"pageposfrom1\": 1"), std::string::npos) << json;
    EXPECT_NE(json.find("\"fieldtype\": \"/Sig\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"fullname\": \"Signature\""), std::string::npos) << json;
    // In an annotation /F 2 sets the Hidden flag alone. The class [^>]* keeps the match from
    // running past the end of the dictionary, and [^0-9] rules out values such as 20.
    EXPECT_TRUE(std::regex_search(bytes, std::regex("/Subtype/Widget[^>]*/F 2[^0-9]"))) << "no hidden widget";
  }
}

// Pixels of page 1 at 72 dpi inside a rectangle given in bottom-up page
// coordinates that match the test.
template <class Match>
int CountPixels(const zizi_test::Pixels& page, double x1, double y1, double x2, double y2, Match match) {
  int count = 0;
  // Pixel rows count from the top, so the upper edge y2 gives the first row. On a page 842 pixels
  // high, y from 500 to 620 becomes rows 222 to 341.
  for (int y = int(page.height - y2); y < int(page.height - y1); ++y)
    for (int x = int(x1); x < int(x2); ++x) {
      // Parts of the rectangle outside the page are passed over, and a page with no pixels counts
      // 0.
      if (x < 0 || y < 0 || x >= page.width || y >= page.height) continue;
      const uint8_t* p = page.At(x, y);
      if (match(p[0], p[1], p[2])) ++count;
    }
  return count;
}

// The three colour tests exclude one another, and white passes none of them, so the bare page adds
// nothing to a count.
bool Yellow(int r, int g, int b) { return r > 220 && g > 220 && b < 160; }
bool Dark(int r, int g, int b) { return r < 100 && g < 100 && b < 100; }
bool Blue(int r, int g, int b) { return r < 60 && g < 60 && b > 200; }

// Renders one document with the default face and one with the caller's, then counts colours by
// area. Each layer must appear in its own place and be missing from the others.
TEST_F(SigningTest, VisibleFieldsShowTheirLayers) {
  const double fx = kFieldX, fy = kFieldY, ix = kFieldX + kIconX, iy = kFieldY + kIconY;
  // The signer's lines left of the icon, the icon's yellow inside its place.
  const fs::path withText = Scratch("render-text.pdf");
  std::ofstream(withText, std::ios::binary) << SignDocument(kRSA2048, Mode::kPlacedIcon, "render-text-out.pdf");
  const zizi_test::Pixels text = zizi_test::RenderPage(withText, 1, 72);
  EXPECT_GT(CountPixels(text, fx, fy, ix, fy + kFieldH, Dark), 100);
  EXPECT_GT(CountPixels(text, ix, iy, ix + kIconW, iy + kIconH, Yellow), 200);
  // Equal counts for the whole page and the icon's place mean that no yellow lies outside that
  // place.
  EXPECT_EQ(CountPixels(text, 0, 0, text.width, text.height, Yellow),
            CountPixels(text, ix, iy, ix + kIconW, iy + kIconH, Yellow));
  EXPECT_EQ(CountPixels(text, 0, 0, text.width, text.height, Blue), 0);
  // The caller's drawing in place of the lines.
  const fs::path withFace = Scratch("render-face.pdf");
  std::ofstream(withFace, std::ios::binary) << SignDocument(kRSA2048, Mode::kCallerFace, "render-face-out.pdf");
  const zizi_test::Pixels face = zizi_test::RenderPage(withFace, 1, 72);
  // The caller's rectangle, taken in by 2 points on each side, is 146 x 96 = 14016 pixels. More
  // than 130 * 80 = 10400 of them must be blue, which leaves room for whatever is drawn over it.
  EXPECT_GT(CountPixels(face, fx + 12, fy + 12, fx + 158, fy + 108, Blue), 130 * 80);
  EXPECT_GT(CountPixels(face, ix, iy, ix + kIconW, iy + kIconH, Yellow), 200);
  // No dark pixel left of the icon means the signer's lines are gone. The 3 points taken off keep
  // the field's edge out of the count.
  EXPECT_EQ(CountPixels(face, fx + 3, fy + 3, ix, fy + kFieldH - 3, Dark), 0);
  // Setting this variable keeps copies of both files for looking at by eye.
  if (std::getenv("SIGNING_TEST_KEEP") != nullptr) {
    fs::copy_file(withText, "/tmp/s6a-text.pdf", fs::copy_options::overwrite_existing);
    fs::copy_file(withFace, "/tmp/s6a-face.pdf", fs::copy_options::overwrite_existing);
  }
}

// The date the signer's lines show is the signing time in /M, one clock
// reading for both.
TEST_F(SigningTest, AppearanceShowsTheSigningTime) {
  constexpr time_t kWhen = 1000000000;  // far from now, so a second reading cannot match it
  // The fixed clock is shared by the process, so it is reset straight after signing, before an
  // assertion could leave the test. The openssl commands are processes of their own and date the
  // certificate by the real clock.
  ZADADU::clock_seam::Fix(kWhen);
  const std::string bytes = SignDocument(kRSA2048, Mode::kPlacedIcon, "dated-out.pdf");
  ZADADU::clock_seam::Reset();
  const fs::path file = Scratch("dated.pdf");
  std::ofstream(file, std::ios::binary) << bytes;
  struct tm local {};
  // Both strings are expected in local time, so the test converts in the process's time zone.
  localtime_r(&kWhen, &local);
  char shown[64], stamp[32];
  std::strftime(shown, sizeof shown, "Date: %d.%m.%Y %H:%M:%S", &local);
  // The pattern stops at the seconds, so a zone offset after them is not compared.
  std::strftime(stamp, sizeof stamp, "/M(D:%Y%m%d%H%M%S", &local);
  EXPECT_NE(zizi_test::PdfToText(file, 1).find(shown), std::string::npos) << shown;
  EXPECT_NE(bytes.find(stamp), std::string::npos) << stamp;
}

TEST_F(SigningTest, EncryptedWithAES256) {
  const Files& files = Make(kRSA2048);
  const fs::path out = Scratch("aes256.pdf");
  PPDF pdf = pdfNewPDF();
  ASSERT_EQ(pdfCreateNewPDFA(pdf, out.c_str()), 1);
  ASSERT_EQ(pdfAppend(pdf), 1);
  pdfSetFontA(pdf, "Helvetica", 0, 12, 0, 2);
  pdfWriteTextA(pdf, 50, 700, "Protected and signed");
  ASSERT_EQ(pdfEndPage(pdf), 1);
  EXPECT_EQ(pdfCloseAndSignFileEx(pdf, "user", "owner", 4, 0, files.p12.c_str(), kPassword, "Reviewed", nullptr), 1)
      << pdfGetErrorMessage(pdf);
  pdfDeletePDF(pdf);
  // The file needs a password to open, so pdfsig gets the user password through -upw and qpdf
  // through --password.
  const std::string report = PdfSig(out, {"-upw", "user"});
  EXPECT_NE(report.find("Signature Validation: Signature is Valid."), std::string::npos) << report;
  EXPECT_NE(report.find("Total document signed"), std::string::npos) << report;
  const ToolResult check = RunTool({"qpdf", "--check", "--password=user", out.string()});
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_NE(check.output.find("No syntax or stream encoding errors"), std::string::npos) << check.output;
  // AESv3 is the name of the 256-bit AES crypt filter in PDF.
  EXPECT_NE(RunTool({"qpdf", "--show-encryption", "--password=user", out.string()}).output.find("AESv3"),
            std::string::npos);
}

TEST_F(SigningTest, UnicodeSignerName) {
  const std::string bytes = SignDocument(kUmlauts, Mode::kPlacedIcon, "umlauts-out.pdf");
  // CheckSigned also writes the bytes to the scratch file umlauts.pdf, which the checks below
  // read, so it has to come first.
  CheckSigned(bytes, Make(kUmlauts).cert, "umlauts");
  const fs::path file = Scratch("umlauts.pdf");
  // /Name as a UTF-16 text string.
  const std::string json = RunTool({"qpdf", "--json-output", "--json-key=qpdf", file.string()}).output;
  // In qpdf's JSON the prefix u: marks a text string converted to Unicode, so the name can be
  // compared as characters whatever its bytes in the file.
  EXPECT_NE(json.find("\"/Name\": \"u:J\u00fcrgen M\u00fcller\""), std::string::npos) << json.substr(0, 4000);
  EXPECT_NE(PdfSig(file).find("Common Name: J\xC3\xBCrgen M\xC3\xBCller"), std::string::npos);
}

// Failures before anything is written: reported through the callback, and
// no file appears.
struct Refusal {
  const char* name;
  const Credential* credential;
  const char* password;
  int32_t version;  // -1: the default
  // 100 more than the index in the error log: 272 is reported as 172.
  int32_t code;
};

// Each row departs from a working signature in one point: the password, the subject, the key's
// size or the PDF version. The names become test names.
const Refusal kRefusals[] = {
    {"wrong_password", &kRSA2048, "not the password", -1, 272},
    {"no_common_name", &kNoName, kPassword, -1, 275},
    {"key_of_512_bits", &kRSA512, kPassword, -1, 279},
    {"hidden_in_pdfa", &kRSA2048, kPassword, 14, 352},
};

class SigningRefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(SigningRefusalTest, NothingIsWritten) {
  const Refusal& r = GetParam();
  const Files& files = Make(*r.credential);
  const fs::path out = Scratch(std::string("refused-") + r.name + ".pdf");
  // A file from an earlier run would make the checks for absence fail.
  fs::remove(out);
  PPDF pdf = pdfNewPDF();
  ErrorLog log;
  // Attached before the document is created, so reports from every later call reach the log.
  log.Attach(pdf);
  ASSERT_EQ(pdfCreateNewPDFA(pdf, out.c_str()), 1);
  if (r.version >= 0) pdfSetPDFVersion(pdf, r.version);
  ASSERT_EQ(pdfAppend(pdf), 1);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  EXPECT_EQ(pdfCloseAndSignFile(pdf, files.p12.c_str(), r.password, nullptr, nullptr), 0);
  ASSERT_FALSE(log.reports.empty());
  // The last report counts, since other messages may precede the refusal.
  EXPECT_EQ(log.reports.back().index, r.code - 100) << log.reports.back().message;
  EXPECT_NE(log.reports.back().message.find("CloseAndSignFile"), std::string::npos);
  if (r.code == 279) {
    EXPECT_NE(log.reports.back().message.find("RSA 1024 to 4096 bits"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(out));
  pdfDeletePDF(pdf);
  // Checked again because deleting the document must not write the file late either.
  EXPECT_FALSE(fs::exists(out));
}

INSTANTIATE_TEST_SUITE_P(Credentials, SigningRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// Five credentials times four modes give 20 cases, with names such as rsa2048_hidden.
INSTANTIATE_TEST_SUITE_P(
    CredentialsAndPlaces, SigningTest,
    ::testing::Combine(::testing::Values(&kRSA2048, &kRSA4096, &kECP256, &kDSA, &kRSA1024),
                       ::testing::Values(Mode::kHidden, Mode::kPlacedIcon, Mode::kCallerFace, Mode::kMemory)),
    [](const auto& info) {
      // Joined with an underscore, as gtest does not accept the hyphen used in the file tags.
      return std::string(std::get<0>(info.param)->name) + "_" + ModeName(std::get<1>(info.param));
    });

}  // namespace
