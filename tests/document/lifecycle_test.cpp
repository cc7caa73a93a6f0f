// Creating documents to files and memory, redirecting the output, the file
// identifier, the document information entries and the swap file; whole
// PDFs made through the exported functions, checked by qpdf and poppler.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>

#include "document/pdf.h"
#include "kestrova.h"
#include "lifecycle_support.h"
#include "output/swap_file.h"
#include "support/alloc_failure.h"
#include "support/c_client.h"
#include "support/stream_text.h"
#include "support/test_paths.h"

using namespace ZADADU;
using lifecycle_test::PdfInfo;

namespace fs = std::filesystem;

namespace {

// Does not stop the test on failure, so the calling test still goes on to free its document. The
// message is streamed after the call has filled output, so a failure prints what qpdf said.
void ExpectQpdfChecks(const fs::path& file) {
  std::string output;
  EXPECT_TRUE(lifecycle_test::QpdfChecks(file, &output)) << output;
}

// The base class supplies pdf and log. Tests that look inside the document go through
// DocumentOf(pdf) or use a CPDF of their own, whose methods return 0 on success where the exports
// return 1.
class LifecycleTest : public lifecycle_test::DocumentTest {
 protected:
  // The one report since the last call, as "message|category".
  std::string TakeReport() {
    // With no report or several, the text becomes a count such as "0 reports" or "2 reports",
    // which matches no expected message and so shows in the failure how many arrived.
    std::string text;
    if (log.reports.size() == 1) text = log.reports[0].message + "|" + std::to_string(log.reports[0].category);
    else text = std::to_string(log.reports.size()) + " reports";
    // Emptying the log makes the next call count from zero; without it the second check in a test
    // would already see two reports.
    log.reports.clear();
    return text;
  }

  // The fixture is built anew for each test, so ScratchDir is asked once per test.
  fs::path dir = zizi_test::ScratchDir();
};

// Turns a category constant into the part that TakeReport puts after the bar.
std::string Category(int32_t category) { return std::to_string(category); }

TEST_F(LifecycleTest, MemoryDocumentHandsOutTheWholeFile) {
  // A null path and an empty one both ask for a memory document. The cast gives both elements the
  // type const char*; a bare nullptr would leave the braced list without one element type.
  for (const char* path : {static_cast<const char*>(nullptr), ""}) {
    ASSERT_EQ(pdfCreateNewPDFA(pdf, path), 1);
    EXPECT_EQ(pdfHaveOpenDoc(pdf), 1);
    ASSERT_EQ(pdfCloseFile(pdf), 1);
    // Closing a memory document keeps it open for GetBuffer.
    EXPECT_EQ(pdfHaveOpenDoc(pdf), 1);
    uint32_t size = 0;
    const uint8_t* bytes = pdfGetBuffer(pdf, &size);
    ASSERT_NE(bytes, nullptr);
    // Copies by the reported size, not up to a zero byte, because a PDF may hold zero bytes. The
    // copy is also made before the document is freed below.
    const std::string file(reinterpret_cast<const char*>(bytes), size);
    // Searching backwards from position 0 can only match at the very start, so this tests a
    // prefix.
    EXPECT_EQ(file.rfind("%PDF-1.4", 0), 0u);
    EXPECT_NE(file.find("%%EOF"), std::string::npos);
    const fs::path out = dir / "memory.pdf";
    std::ofstream(out, std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
    ExpectQpdfChecks(out);
    // The document has to be freed by hand here: it is still open after CloseFile, and the second
    // round's create call would otherwise fail.
    EXPECT_EQ(pdfFreePDF(pdf), 1);
    EXPECT_EQ(pdfHaveOpenDoc(pdf), 0);
  }
  EXPECT_TRUE(log.reports.empty());
}

TEST_F(LifecycleTest, GetBufferNeedsAMemoryDocumentAndASizePointer) {
  // The size starts at 7 so that a 0 afterwards proves the failing call wrote to it. It is set to
  // 7 again before the second check for the same reason.
  uint32_t size = 7;
  EXPECT_EQ(pdfGetBuffer(pdf, &size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(TakeReport(),
            "GetBuffer: No open pdf file -> You must first call CreateNewPDF()!|" + Category(PDF_ERR_FATAL));

  ASSERT_EQ(pdfCreateNewPDFA(pdf, (dir / "file.pdf").c_str()), 1);
  size = 7;
  EXPECT_EQ(pdfGetBuffer(pdf, &size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(TakeReport(), "GetBuffer: The PDF file was not created in memory!|" + Category(PDF_ERR_STATE));
  // The document is still a file document here, yet the report is about the pointer: the null
  // check comes before the check for a memory document.
  EXPECT_EQ(pdfGetBuffer(pdf, nullptr), nullptr);
  EXPECT_EQ(TakeReport(), "GetBuffer: Pointer cannot be NULL!|" + Category(PDF_ERR_ARGUMENT));

  ASSERT_EQ(pdfCloseFile(pdf), 1);
  // Closing a file document frees it.
  EXPECT_EQ(pdfHaveOpenDoc(pdf), 0);
  // The check has to wait for CloseFile, since the file is not complete before it.
  ExpectQpdfChecks(dir / "file.pdf");
}

TEST_F(LifecycleTest, CreatingWhileADocumentIsOpenFreesItAndFails) {
  ASSERT_EQ(pdfCreateNewPDFA(pdf, nullptr), 1);
  // The refused call costs the caller both documents: the new one is not made and the one already
  // open is gone, with a single fatal report.
  EXPECT_EQ(pdfCreateNewPDFA(pdf, nullptr), 0);
  EXPECT_EQ(TakeReport(), "CreateNewPDFA: Cannot open PDF file!|" + Category(PDF_ERR_FATAL));
  EXPECT_EQ(pdfHaveOpenDoc(pdf), 0);
  // The object takes the next document.
  EXPECT_EQ(pdfCreateNewPDFA(pdf, nullptr), 1);
}

TEST_F(LifecycleTest, MissingFolderReportsCannotOpenFile) {
  // The folder "missing" is not created, so opening the file fails while the path itself is well
  // formed.
  const std::string path = (dir / "missing" / "out.pdf").string();
  EXPECT_EQ(pdfCreateNewPDFA(pdf, path.c_str()), 0);
  EXPECT_EQ(TakeReport(), "CreateNewPDFA: Cannot open file!|" + Category(PDF_ERR_FILE));
  EXPECT_EQ(pdfHaveOpenDoc(pdf), 0);
  // No default Producer was made for the failed document.
  EXPECT_EQ(pdfGetDocInfoCount(pdf), 0);

  // Widens the path byte by byte, which is right only while the scratch path is plain ASCII.
  std::u16string wide(path.begin(), path.end());
  EXPECT_EQ(pdfCreateNewPDFW(pdf, reinterpret_cast<const uint16_t*>(wide.c_str())), 0);
  EXPECT_EQ(TakeReport(), "CreateNewPDFW: Cannot open file!|" + Category(PDF_ERR_FILE));
}

TEST_F(LifecycleTest, Utf16PathsReachTheSystemAsUtf8) {
  const std::u16string name = u"D\u00FCrer \u65E5\u672C.pdf";
  // Built from the UTF-16 form of the folder, so the path is in one encoding from end to end.
  const std::u16string path = fs::path(dir).u16string() + u"/" + name;
  ASSERT_EQ(pdfCreateNewPDFW(pdf, reinterpret_cast<const uint16_t*>(path.c_str())), 1);
  ASSERT_EQ(pdfCloseFile(pdf), 1);
  // The expected name is spelled in UTF-8 apart from the library's own conversion. U+00FC must
  // arrive as the bytes C3 BC and U+65E5 as E6 97 A5, or the file is not found under this name.
  const fs::path written = dir / fs::path(u8"D\u00FCrer \u65E5\u672C.pdf");
  ASSERT_TRUE(fs::exists(written));
  ExpectQpdfChecks(written);
}

TEST_F(LifecycleTest, FileIdentifierIsRandomHex) {
  CPDF doc;
  ASSERT_EQ(doc.CreateNewPDFA(nullptr), 0);
  // A copy is needed because the next document refills doc.fileID; a reference would later be
  // compared with itself.
  const std::string first = doc.fileID;
  // Thirty-two hex digits stand for 16 bytes. The match covers the whole string, so lower-case
  // digits or a stray character fail.
  EXPECT_TRUE(std::regex_match(first, std::regex("[0-9A-F]{32}"))) << first;
  doc.FreePDF();
  // Same object, same second: still a different identifier.
  ASSERT_EQ(doc.CreateNewPDFA(nullptr), 0);
  EXPECT_NE(first, doc.fileID);
  ASSERT_EQ(doc.CloseFile(), 0);
  // The stream can still be read after CloseFile because a memory document stays open.
  const std::string file = zizi_test::StreamText(*doc.outputStream);
  // Both halves of the ID array are the same in a newly written file, and the digits appear
  // exactly as fileID holds them.
  EXPECT_NE(file.find("/ID[<" + std::string(doc.fileID) + "><" + doc.fileID + ">]"), std::string::npos);
}

TEST_F(LifecycleTest, OpenOutputFileRedirectsTheDocument) {
  // Redirecting needs a document that is already open; without one the call is refused and reports
  // a fatal error.
  EXPECT_EQ(pdfOpenOutputFileA(pdf, (dir / "x.pdf").c_str()), 0);
  EXPECT_EQ(TakeReport(), "OpenOutputFile: No open pdf file -> You must first call CreateNewPDF()!|" +
                              Category(PDF_ERR_FATAL));

  ASSERT_EQ(pdfCreateNewPDFA(pdf, nullptr), 1);
  EXPECT_EQ(pdfOpenOutputFileA(pdf, (dir / "missing" / "x.pdf").c_str()), 0);
  EXPECT_EQ(TakeReport(), "OpenOutputFile: Cannot open file!|" + Category(PDF_ERR_FILE));
  // A failed redirection leaves the memory output in force, still empty.
  uint32_t size = 9;
  // Only the size and the absence of a report matter here. Had the output been switched to a file,
  // GetBuffer would have reported that the document was not created in memory.
  pdfGetBuffer(pdf, &size);
  EXPECT_EQ(size, 0u);
  EXPECT_TRUE(log.reports.empty());

  const std::u16string path = fs::path(dir / "redirected.pdf").u16string();
  ASSERT_EQ(pdfOpenOutputFileW(pdf, reinterpret_cast<const uint16_t*>(path.c_str())), 1);
  ASSERT_EQ(pdfCloseFile(pdf), 1);
  // After the redirection the document counts as a file document, so closing frees it, unlike the
  // memory document it was created as.
  EXPECT_EQ(pdfHaveOpenDoc(pdf), 0);
  ExpectQpdfChecks(dir / "redirected.pdf");
}

TEST(LifecycleInternalTest, BeginDocWritesToTheCallersFileAndLeavesItOpen) {
  CPDF doc;
  // A null file is refused with an error of its own and starts no document, so the next BeginDoc
  // with a real file succeeds.
  EXPECT_EQ(doc.BeginDoc(nullptr), MakeError(kErrFatal, 1104));
  const fs::path path = zizi_test::ScratchDir() / "caller.pdf";
  FILE* file = std::fopen(path.c_str(), "w+b");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(doc.BeginDoc(file), 0);
  // A second document aborts the first, which leaves the file to the caller.
  EXPECT_EQ(doc.BeginDoc(file), MakeError(kErrFatal, 111));
  // At this level the abort is completed by a call of its own before the document is gone. Through
  // the exports the same state is reached as soon as the failing call returns.
  doc.FinishAbort();
  EXPECT_FALSE(doc.HaveOpenDoc());
  ASSERT_EQ(doc.BeginDoc(file), 0);
  ASSERT_EQ(doc.CloseFile(), 0);
  // Still the caller's: it can be written to and closed.
  EXPECT_GT(std::ftell(file), 0);
  // Closing also flushes the C library's buffer, so it must come before qpdf opens the path;
  // otherwise the end of the file might not be on disk yet.
  EXPECT_EQ(std::fclose(file), 0);
  std::string output;
  EXPECT_TRUE(lifecycle_test::QpdfChecks(path, &output)) << output;
}

TEST_F(LifecycleTest, DocumentInformationEntries) {
  // A Producer given before the document stays; otherwise the default.
  ASSERT_EQ(pdfCreateNewPDFA(pdf, nullptr), 1);
  uint16_t* text = nullptr;
  const std::u16string producer = u"Kestrova 2.0.46.461";
  // The return value is the length in UTF-16 units without the terminator, 19 for this text.
  ASSERT_EQ(pdfGetDocInfo(pdf, PDF_DI_PRODUCER, &text), static_cast<int32_t>(producer.size()));
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(text)), producer);
  EXPECT_EQ(pdfSetDocInfoA(pdf, PDF_DI_PRODUCER, "ZER Evirazo"), 1);
  ASSERT_EQ(pdfGetDocInfo(pdf, PDF_DI_PRODUCER, &text), 11);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(text)), u"ZER Evirazo");

  EXPECT_EQ(pdfSetDocInfoA(pdf, PDF_DI_AUTHOR, "A. Writer"), 1);
  // The two entries are Producer and Author. Setting Author to an empty string then removes it
  // instead of storing an empty value, which takes the count back to 1.
  EXPECT_EQ(pdfGetDocInfoCount(pdf), 2);
  EXPECT_EQ(pdfSetDocInfoA(pdf, PDF_DI_AUTHOR, ""), 1);
  EXPECT_EQ(pdfGetDocInfoCount(pdf), 1);
  EXPECT_EQ(pdfGetDocInfo(pdf, PDF_DI_AUTHOR, &text), 0);
  // The pointer still held the Producer text from the earlier call, so null proves that the call
  // resets it when there is no entry.
  EXPECT_EQ(text, nullptr);

  // Bytes 0x80 and 0x81 of 8-bit text read back through WinAnsi.
  EXPECT_EQ(pdfSetDocInfoA(pdf, PDF_DI_TITLE, "\x80\x81"), 1);
  ASSERT_EQ(pdfGetDocInfo(pdf, PDF_DI_TITLE, &text), 2);
  // In WinAnsi 0x80 is the euro sign, U+20AC. 0x81 has no character there and comes back as a
  // bullet, U+2022, so no byte is dropped and the length stays 2.
  EXPECT_EQ(text[0], 0x20AC);
  EXPECT_EQ(text[1], 0x2022);
  // The terminating zero follows the two units that the length counted.
  EXPECT_EQ(text[2], 0);

  // UTF-16 entries are handed out as they are.
  const std::u16string subject = u"\u00C5ngstr\u00F6m";
  EXPECT_EQ(pdfSetDocInfoW(pdf, PDF_DI_SUBJECT, reinterpret_cast<const uint16_t*>(subject.c_str())), 1);
  // Both accented letters take one UTF-16 unit each, so the length is 8.
  ASSERT_EQ(pdfGetDocInfo(pdf, PDF_DI_SUBJECT, &text), static_cast<int32_t>(subject.size()));
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(text)), subject);

  // The next document starts with the default Producer alone.
  EXPECT_EQ(pdfFreePDF(pdf), 1);
  // Freeing drops the entries set by the caller as well as the default Producer, which is added
  // again when the next document is created.
  EXPECT_EQ(pdfGetDocInfoCount(pdf), 0);
  ASSERT_EQ(pdfCreateNewPDFA(pdf, nullptr), 1);
  EXPECT_EQ(pdfGetDocInfoCount(pdf), 1);
  ASSERT_EQ(pdfGetDocInfo(pdf, PDF_DI_PRODUCER, &text), static_cast<int32_t>(producer.size()));
  EXPECT_TRUE(log.reports.empty());
}

TEST_F(LifecycleTest, DocumentInformationRefusesBadKeysAndNames) {
  // The category suffix for all the reports in this test, not just those about enum constants.
  const std::string enumText = "|" + Category(PDF_ERR_ARGUMENT);
  EXPECT_EQ(pdfSetDocInfoA(pdf, 7, "x"), 0);
  EXPECT_EQ(TakeReport(), "SetDocInfoA: Enum constant is not defined!" + enumText);
  // PDF_DI_CUSTOM is refused here because this function has no parameter for the entry's name; the
  // Ex functions accept it.
  EXPECT_EQ(pdfSetDocInfoA(pdf, PDF_DI_CUSTOM, "x"), 0);
  EXPECT_EQ(TakeReport(), "SetDocInfoA: Enum constant is not defined!" + enumText);
  EXPECT_EQ(pdfSetDocInfoA(pdf, -1, "x"), 0);
  EXPECT_EQ(TakeReport(), "SetDocInfoA: Enum constant is not defined!" + enumText);
  const uint16_t wide[] = {0x41, 0};
  EXPECT_EQ(pdfSetDocInfoW(pdf, 7, wide), 0);
  EXPECT_EQ(TakeReport(), "SetDocInfoW: Enum constant is not defined!" + enumText);
  EXPECT_EQ(pdfSetDocInfoExA(pdf, 7, "Name", "x"), 0);
  EXPECT_EQ(TakeReport(), "SetDocInfoExA: Enum constant is not defined!" + enumText);
  // An empty name is refused with the same message as a null one.
  EXPECT_EQ(pdfSetDocInfoExA(pdf, PDF_DI_CUSTOM, "", "x"), 0);
  EXPECT_EQ(TakeReport(), "SetDocInfoExA: String value cannot be NULL!" + enumText);
  EXPECT_EQ(pdfSetDocInfoExW(pdf, PDF_DI_CUSTOM, nullptr, wide), 0);
  EXPECT_EQ(TakeReport(), "SetDocInfoExW: String value cannot be NULL!" + enumText);

  // The getters return the error code itself, where the setters above return 0.
  EXPECT_EQ(pdfGetDocInfo(pdf, PDF_DI_TITLE, nullptr), MakeError(kErrArgument, 232));
  EXPECT_EQ(TakeReport(), "GetDocInfo: Pointer cannot be NULL!" + enumText);
  int32_t key = 0, unicode = 0;
  const char* name = nullptr;
  const void* value = nullptr;
  // Nothing has been stored yet, because every setter above was refused, so even index 0 is out of
  // range.
  EXPECT_EQ(pdfGetDocInfoEx(pdf, 0, &key, &name, &value, &unicode), MakeError(kErrArgument, 140));
  EXPECT_EQ(TakeReport(), "GetDocInfoEx: Invalid handle!" + enumText);
  // Stores one entry so that index 0 becomes valid and the next failure can only come from the
  // null name pointer.
  pdfSetDocInfoA(pdf, PDF_DI_TITLE, "T");
  EXPECT_EQ(pdfGetDocInfoEx(pdf, 0, &key, nullptr, &value, &unicode), MakeError(kErrArgument, 232));
  EXPECT_EQ(TakeReport(), "GetDocInfoEx: Pointer cannot be NULL!" + enumText);
}

TEST_F(LifecycleTest, CustomEntriesAreFoundWithOrWithoutTheirSlash) {
  // No document is open: entries belong to the object and can be set beforehand.
  EXPECT_EQ(pdfSetDocInfoExA(pdf, PDF_DI_CUSTOM, "Department", "Sales"), 1);
  EXPECT_EQ(pdfSetDocInfoExA(pdf, PDF_DI_CUSTOM, "Department", "Purchasing"), 1);
  EXPECT_EQ(pdfSetDocInfoExA(pdf, PDF_DI_CUSTOM, "/Department", "Legal"), 1);
  const uint16_t wide[] = {0x57, 0};
  EXPECT_EQ(pdfSetDocInfoExW(pdf, PDF_DI_CUSTOM, "Project", wide), 1);
  EXPECT_EQ(pdfSetDocInfoExA(pdf, PDF_DI_CREATOR, "ignored", "Tool"), 1);
  // Five calls leave three entries, because the three Department calls share one entry whether or
  // not the name has a slash.
  ASSERT_EQ(pdfGetDocInfoCount(pdf), 3);

  int32_t key = -1, unicode = -1;
  const char* name = nullptr;
  const void* value = nullptr;
  // Returns 5, the length of "Legal". The replaced entry keeps its first place in the order, and
  // its name is handed out without the slash.
  ASSERT_EQ(pdfGetDocInfoEx(pdf, 0, &key, &name, &value, &unicode), 5);
  EXPECT_EQ(key, PDF_DI_CUSTOM);
  EXPECT_STREQ(name, "Department");
  EXPECT_STREQ(static_cast<const char*>(value), "Legal");
  EXPECT_EQ(unicode, 0);
  // For a UTF-16 value the length counts units, not bytes, hence 1.
  ASSERT_EQ(pdfGetDocInfoEx(pdf, 1, &key, &name, &value, &unicode), 1);
  EXPECT_STREQ(name, "Project");
  EXPECT_EQ(unicode, 1);
  EXPECT_EQ(static_cast<const uint16_t*>(value)[0], 0x57);
  ASSERT_EQ(pdfGetDocInfoEx(pdf, 2, &key, &name, &value, &unicode), 4);
  EXPECT_EQ(key, PDF_DI_CREATOR);
  // The name given with a standard key is dropped, so the caller gets null and must go by the key.
  EXPECT_EQ(name, nullptr);
  // A custom entry is not read by key.
  uint16_t* text = nullptr;
  EXPECT_EQ(pdfGetDocInfo(pdf, PDF_DI_CUSTOM, &text), 0);

  // An empty value deletes a custom entry too, leaving Project and Creator.
  EXPECT_EQ(pdfSetDocInfoExA(pdf, PDF_DI_CUSTOM, "Department", ""), 1);
  EXPECT_EQ(pdfGetDocInfoCount(pdf), 2);
  // A Producer set before the document stays the document's Producer.
  EXPECT_EQ(pdfSetDocInfoA(pdf, PDF_DI_PRODUCER, "Mine"), 1);
  ASSERT_EQ(pdfCreateNewPDFA(pdf, nullptr), 1);
  ASSERT_EQ(pdfGetDocInfo(pdf, PDF_DI_PRODUCER, &text), 4);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(text)), u"Mine");
}

TEST_F(LifecycleTest, GetDocInfoUsesTheConversionRing) {
  // Lengths from 1 to 4 and a different letter for each make any mix-up between the returned texts
  // visible.
  const char* values[] = {"a", "bb", "ccc", "dddd"};
  const int32_t keys[] = {PDF_DI_AUTHOR, PDF_DI_KEYWORDS, PDF_DI_SUBJECT, PDF_DI_TITLE};
  for (int i = 0; i < 4; ++i) pdfSetDocInfoA(pdf, keys[i], values[i]);
  uint16_t* texts[4];
  for (int i = 0; i < 4; ++i) ASSERT_EQ(pdfGetDocInfo(pdf, keys[i], &texts[i]), i + 1);
  // The texts are read only after all four calls. If they shared one buffer, every pointer would
  // show "dddd".
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < i + 1; ++j) EXPECT_EQ(texts[i][j], values[i][0]) << i;
  const CPDF& doc = *DocumentOf(pdf);
  uint16_t* fifth = nullptr;
  ASSERT_EQ(pdfGetDocInfo(pdf, PDF_DI_AUTHOR, &fifth), 1);
  // The fifth conversion lands in slot 0 and the index names the slot just used. A caller must
  // therefore copy a text it wants to keep beyond the next few calls.
  EXPECT_EQ(doc.convRingIndex, 0);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(fifth), doc.convRing[0]);
}

// Every allocation failure is reported once as "Out of memory!", which
// aborts an open document (and latches: later reports wait for the next one).
TEST_F(LifecycleTest, AllocationFailuresAreFatalReports) {
  struct Case {
    // The function name expected in front of the report's message.
    const char* operation;
    // False for the create call, which would fail for another reason if a document were already
    // open.
    bool needsDocument;
    // Must return 0 on failure, so that one check serves all the cases.
    int32_t (*call)(PPDF);
  } cases[] = {
      {"CreateNewPDFA", false, [](PPDF p) { return pdfCreateNewPDFA(p, nullptr); }},
      {"SetDocInfoA", true, [](PPDF p) { return pdfSetDocInfoA(p, PDF_DI_TITLE, "Title"); }},
      {"GetDocInfo", true,
       [](PPDF p) {
         uint16_t* text = nullptr;
         // GetDocInfo returns a length or an error code, so anything not above 0 is turned into
         // the 0 that the loop expects.
         return pdfGetDocInfo(p, PDF_DI_PRODUCER, &text) > 0 ? 1 : 0;
       }},
      {"SetLanguage", true, [](PPDF p) { return pdfSetLanguage(p, "en"); }},
      {"SetPrintSettings", true,
       [](PPDF p) {
         // Two numbers make one range, which is why the count passed is 1.
         const int32_t ranges[] = {1, 2};
         return pdfSetPrintSettings(p, 0, -1, 1, 0, ranges, 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    if (c.needsDocument) {
      ASSERT_EQ(pdfCreateNewPDFA(pdf, nullptr), 1);
    }
    {
      // The inner block limits the failure to this one call. TakeReport builds strings and needs
      // allocation to work again.
      zizi_test::FailAllocations fail;
      EXPECT_EQ(c.call(pdf), 0);
    }
    EXPECT_EQ(TakeReport(), std::string(c.operation) + ": Out of memory!|" + Category(PDF_ERR_FATAL));
    // Each case must end without a document, or the next one could not create its own.
    EXPECT_EQ(pdfHaveOpenDoc(pdf), 0);
  }
}

TEST(LifecycleSwapTest, SwapFileInAFolderAndItsLimit) {
  const fs::path folder = zizi_test::ScratchDir() / "swap";
  // The folder must exist before the call; a missing one is an error, as
  // SwapFileInAMissingFolderIsReported shows.
  fs::create_directories(folder);
  {
    CPDF doc;
    ASSERT_EQ(doc.SetUseSwapFileEx(true, 64, folder.c_str()), 0);
    ASSERT_NE(doc.swap, nullptr);
    EXPECT_EQ(doc.swap->enabled, 1);
    // The limit is given in units of 1024 bytes: 64 * 1024 = 65536.
    EXPECT_EQ(doc.swap->threshold, 65536);
    EXPECT_EQ(doc.swapThreshold, 65536);
    // The swap file is there as soon as the option is set, before any document exists.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    // A second call keeps the existing object's own switch and threshold.
    ASSERT_EQ(doc.SetUseSwapFileEx(false, 8, nullptr), 0);
    EXPECT_EQ(doc.swap->enabled, 1);
    EXPECT_EQ(doc.swap->threshold, 65536);
    // Only the document's own setting changes, to 8 * 1024 = 8192. It takes effect when the next
    // swap object is made.
    EXPECT_EQ(doc.swapThreshold, 8192);
    EXPECT_FALSE(doc.flags.useSwapFile);
    // FreePDF deletes the swap object; the next document makes a new one.
    doc.FreePDF();
    EXPECT_EQ(doc.swap, nullptr);
    ASSERT_EQ(doc.CreateNewPDFA(nullptr), 0);
    ASSERT_NE(doc.swap, nullptr);
    // The new object takes both values from the second call: switched off, with a threshold of
    // 8192.
    EXPECT_EQ(doc.swap->enabled, 0);
    EXPECT_EQ(doc.swap->threshold, 8192);
  }
  // By the end of the block the document has been destroyed and its file has gone from the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 0);

  // The limit in bytes cannot overflow.
  CPDF doc;
  ASSERT_EQ(doc.SetUseSwapFileEx(true, INT32_MAX, nullptr), 0);
  // INT32_MAX * 1024 does not fit in 32 bits, so the result is held at INT32_MAX instead of
  // wrapping to a small or negative limit.
  EXPECT_EQ(doc.swapThreshold, INT32_MAX);
  EXPECT_EQ(doc.swap->threshold, INT32_MAX);

  // A limit of 0 makes no swap object.
  CPDF none;
  ASSERT_EQ(none.SetUseSwapFileEx(true, 0, nullptr), 0);
  EXPECT_EQ(none.swap, nullptr);
  // The flag is still recorded, so it alone does not tell whether a swap object exists; code must
  // test the pointer.
  EXPECT_TRUE(none.flags.useSwapFile);
}

TEST_F(LifecycleTest, SwapFileInAMissingFolderIsReported) {
  const std::string folder = (dir / "missing").string();
  EXPECT_EQ(pdfSetUseSwapFileEx(pdf, 1, 10, folder.c_str()), 0);
  ASSERT_EQ(log.reports.size(), 1u);
  EXPECT_EQ(log.reports[0].category, PDF_ERR_FILE);
  // The report's prefix lacks the "Ex" of the export. Only the prefix is compared, so the rest of
  // the message is free to vary.
  EXPECT_EQ(log.reports[0].message.rfind("SetUseSwapFile: ", 0), 0u) << log.reports[0].message;
  // A failed call leaves no half-made swap object behind.
  EXPECT_EQ(DocumentOf(pdf)->swap, nullptr);
}

// The print path's document made through the exported functions, then read
// by qpdf and poppler.
TEST_F(LifecycleTest, PrintSettingsReachTheFile) {
  const fs::path out = dir / "print.pdf";
  // The settings down to the language are made before the document exists, so the checks below
  // also show that creating a document does not reset them.
  ASSERT_EQ(pdfSetCompressionLevel(pdf, 3), 1);
  ASSERT_EQ(pdfSetPageMode(pdf, 3), 1);
  ASSERT_EQ(pdfSetPageLayout(pdf, 4), 1);
  // The two bits come out below as /HideMenubar and /DisplayDocTitle.
  ASSERT_EQ(pdfSetViewerPreferences(pdf, 0x2 | 0x20, 0), 1);
  const int32_t ranges[] = {1, 1};
  ASSERT_EQ(pdfSetPrintSettings(pdf, 2, 1, 3, 1, ranges, 1), 1);
  ASSERT_EQ(pdfSetLanguage(pdf, "de-AT"), 1);
  ASSERT_EQ(pdfCreateNewPDFA(pdf, out.c_str()), 1);
  ASSERT_EQ(pdfSetDocInfoA(pdf, PDF_DI_TITLE, "a (b) \\ c)"), 1);
  // The space in the name has to be escaped in the file, since a raw space ends a PDF name.
  ASSERT_EQ(pdfSetDocInfoExA(pdf, PDF_DI_CUSTOM, "Job Id", "42"), 1);
  ASSERT_EQ(pdfCloseFile(pdf), 1);
  ExpectQpdfChecks(out);

  const std::string info = PdfInfo(out, {"-custom"});
  // The label is matched with its column padding and the line end, so the whole value is compared
  // and not just its beginning.
  EXPECT_NE(info.find("Title:           a (b) \\ c)\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Producer:        Kestrova 2.0.46.461\n"), std::string::npos) << info;

  const std::string catalog = lifecycle_test::CatalogOf(out);
  EXPECT_NE(catalog.find("/PageMode /FullScreen"), std::string::npos) << catalog;
  EXPECT_NE(catalog.find("/PageLayout /TwoPageLeft"), std::string::npos) << catalog;
  EXPECT_NE(catalog.find("/Lang (de-AT)"), std::string::npos) << catalog;
  EXPECT_NE(catalog.find("/HideMenubar true"), std::string::npos) << catalog;
  EXPECT_NE(catalog.find("/DisplayDocTitle true"), std::string::npos) << catalog;
  EXPECT_NE(catalog.find("/Duplex /DuplexFlipShortEdge"), std::string::npos) << catalog;
  EXPECT_NE(catalog.find("/PrintScaling /None"), std::string::npos) << catalog;
}

// Trapped reaches the Info dictionary once it was set, as its only
// /Trapped entry also in PDF/X mode (which writes False unless set); the
// PDF/X-1a:2003 Info names its version as the metadata packet does.
TEST_F(LifecycleTest, TrappedReachesTheInfoDictionary) {
  struct Case {
    int32_t version;  // pdfSetPDFVersion
    int32_t trapped;  // -1: not set
    const char* entry;
  };
  for (const Case& c : {Case{4, 0, "/Trapped /False"}, Case{4, 1, "/Trapped /True"}, Case{11, -1, "/Trapped /False"},
                        Case{11, 1, "/Trapped /True"}, Case{11, 0, "/Trapped /False"}}) {
    SCOPED_TRACE(std::to_string(c.version) + " " + std::to_string(c.trapped));
    // Version and setting together make the name, as in trapped40.pdf or trapped11-1.pdf, so no
    // case overwrites another's file.
    const fs::path out = dir / ("trapped" + std::to_string(c.version) + std::to_string(c.trapped) + ".pdf");
    ASSERT_EQ(pdfCreateNewPDFA(pdf, out.c_str()), 1);
    ASSERT_EQ(pdfSetPDFVersion(pdf, c.version), 1);
    // For -1 the call is left out, which leaves the entry to the PDF/X default.
    if (c.trapped >= 0) pdfSetTrapped(pdf, c.trapped);
    ASSERT_EQ(pdfCloseFile(pdf), 1);
    ExpectQpdfChecks(out);

    const std::string infoObject = lifecycle_test::TrailerObject(out, "Info");
    // Stops here when the trailer has no Info dictionary, so that the helper's message is not
    // searched as if it were one.
    ASSERT_EQ(infoObject.find("no /Info"), std::string::npos) << infoObject;
    const size_t at = infoObject.find("/Trapped");
    ASSERT_NE(at, std::string::npos) << infoObject;
    // Compares name and value in one piece, starting at the first /Trapped; the search from at + 1
    // then rules out a second entry.
    EXPECT_EQ(infoObject.compare(at, std::strlen(c.entry), c.entry), 0) << infoObject;
    EXPECT_EQ(infoObject.find("/Trapped", at + 1), std::string::npos) << infoObject;
    if (c.version == 11) {
      EXPECT_NE(infoObject.find("/GTS_PDFXVersion (PDF/X-1:2003)"), std::string::npos) << infoObject;
      EXPECT_NE(infoObject.find("/GTS_PDFXConformance (PDF/X-1a:2003)"), std::string::npos) << infoObject;
      const std::string meta = zizi_test::PdfInfoMeta(out);
      EXPECT_NE(meta.find("<pdfx:GTS_PDFXVersion>PDF/X-1:2003</pdfx:GTS_PDFXVersion>"), std::string::npos) << meta;
    }
  }
}

// The program in lifecycle_c_client.c, compiled as C99 and run against the
// built library.
class CCallerTest : public ::testing::Test {
 protected:
  // Compiles the client once for the whole suite. The result is stored, not asserted, so that each
  // test can stop with the compiler's output as its message.
  static void SetUpTestSuite() {
    program = new fs::path(zizi_test::ScratchDir() / "lifecycle_c_client");
    const zizi_test::ToolResult result = zizi_test::CompileCClient("tests/document/lifecycle_c_client.c", *program);
    compileOutput = new std::string(result.output);
    compiled = result.status == 0;
  }
  static void TearDownTestSuite() {
    delete program;
    delete compileOutput;
  }

  // The client's exit status, or -1 when it did not exit normally.
  static int RunClient(const fs::path& out, int pages, const std::string& title, std::string* output) {
    // The client takes the output path, the page count and the title; with "-" the finished file
    // has no title.
    const zizi_test::ToolResult result = zizi_test::RunCClient(*program, {out.string(), std::to_string(pages), title});
    *output = result.output;
    return result.status;
  }

  // These are static because the suite's set-up is, and pointers so that TearDownTestSuite decides
  // when they are destroyed.
  static fs::path* program;
  static std::string* compileOutput;
  static bool compiled;
};

fs::path* CCallerTest::program = nullptr;
std::string* CCallerTest::compileOutput = nullptr;
bool CCallerTest::compiled = false;

TEST_F(CCallerTest, DocumentsOfOneElevenAndTwoHundredFiftyPages) {
  ASSERT_TRUE(compiled) << *compileOutput;
  for (int pages : {1, 11, 250}) {
    SCOPED_TRACE(pages);
    const fs::path out = zizi_test::ScratchDir() / ("c_" + std::to_string(pages) + ".pdf");
    std::string output;
    const int exit = RunClient(out, pages, "-", &output);
    ASSERT_EQ(exit, 0) << output;
    ExpectQpdfChecks(out);

    const std::string info = PdfInfo(out);
    EXPECT_NE(info.find("Producer:        ZER Evirazo\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Creator:         Paperlark\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Pages:           " + std::to_string(pages) + "\n"), std::string::npos) << info;
    // pdfinfo leaves out the line of an entry that is not in the file, so a missing label means a
    // missing entry. The title "-" must not show up as a title.
    for (const char* absent : {"Author:", "Subject:", "Title:"})
      EXPECT_EQ(info.find(absent), std::string::npos) << info;

    const std::string catalog = lifecycle_test::CatalogOf(out);
    EXPECT_NE(catalog.find("/PageMode /UseThumbs"), std::string::npos) << catalog;
    EXPECT_NE(catalog.find("/PageLayout /OneColumn"), std::string::npos) << catalog;
    // The match runs from the opening to the closing brackets, so any further viewer preference
    // would make it fail.
    EXPECT_NE(catalog.find("/ViewerPreferences << /CenterWindow true /HideToolbar true >>"), std::string::npos)
        << catalog;
    EXPECT_NE(catalog.find("/Lang (en-GB)"), std::string::npos) << catalog;
  }
}

TEST_F(CCallerTest, TitleWithParenthesesAndBackslashReadsBackUnchanged) {
  ASSERT_TRUE(compiled) << *compileOutput;
  const fs::path out = zizi_test::ScratchDir() / "c_title.pdf";
  // The text holds unbalanced parentheses and ends in a backslash. Unescaped, that last backslash
  // would swallow the parenthesis that closes the PDF string.
  const std::string title = "Report (draft) \\ 2)( end\\";
  std::string output;
  ASSERT_EQ(RunClient(out, 1, title, &output), 0) << output;
  ExpectQpdfChecks(out);
  const std::string info = PdfInfo(out);
  EXPECT_NE(info.find("Title:           " + title + "\n"), std::string::npos) << info;
}

TEST_F(CCallerTest, MissingFolderIsReportedThroughTheCallback) {
  ASSERT_TRUE(compiled) << *compileOutput;
  std::string output;
  // Exit 10: the report read "CreateNewPDFA: Cannot open file!" in the file category.
  EXPECT_EQ(RunClient(zizi_test::ScratchDir() / "missing" / "out.pdf", 1, "-", &output), 10) << output;
}

}  // namespace
