// AES documents as written by pdfCloseFileEx: no two strings or streams of
// one file share an IV, even where their plaintexts are equal, and the
// handler holds no key material once the file is written (into memory:
// once the document is freed, since its buffer stays readable until then).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "document/pdf.h"
#include "kestrova.h"
#include "security/security_test_util.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

using namespace ZADADU;
using namespace security_test;

namespace {

// Writes AES documents full of equal plaintexts, to a file and to memory, and gathers the first 16
// bytes of each encrypted stream and of three Info strings. AES data in a PDF begins with its IV,
// so a set of these prefixes that is smaller than their count means one was reused. This helper
// looks into the document's handler and must run after the close, or after the free for a document
// in memory, but before the instance is deleted. The zero array must be at least as long as either
// key it is compared with.
void ExpectNoKeyMaterial(const CSecurityHandler& handler) {
  EXPECT_FALSE(handler.IsEncrypting());
  const uint8_t zero[48] = {};
  EXPECT_EQ(std::memcmp(handler.keyBuffer, zero, sizeof zero), 0) << "the file key is left in memory";
  EXPECT_EQ(std::memcmp(handler.objectKey, zero, sizeof handler.objectKey), 0);
  EXPECT_EQ(handler.workBuffer, nullptr);
}

}  // namespace

TEST(EncryptionCheck, EveryStringAndStreamHasItsOwnIvAndTheKeyIsWiped) {
  const struct {
    int32_t kind;
    bool toMemory;
  } cases[] = {{kEncryptAES128, false}, {kEncryptAES128, true}, {kEncryptAES256, false}, {kEncryptAES256, true}};
  for (const auto& [kind, toMemory] : cases) {
    SCOPED_TRACE(std::to_string(kind) + (toMemory ? " in memory" : " to a file"));
    const std::filesystem::path path = zizi_test::ScratchDir() / "ivs.pdf";
    PPDF pdf = pdfNewPDF();
    ASSERT_EQ(pdfCreateNewPDFA(pdf, toMemory ? nullptr : path.c_str()), 1);
    ASSERT_EQ(pdfSetDocInfoA(pdf, 5, "same"), 1);  // Title
    ASSERT_EQ(pdfSetDocInfoA(pdf, 0, "same"), 1);  // Author
    for (int page = 0; page < 2; ++page) {  // equal content streams
      ASSERT_EQ(pdfAppend(pdf), 1);
      pdfRectangle(pdf, 100, 100, 200, 200, 0);
      ASSERT_EQ(pdfEndPage(pdf), 1);
    }
    // All strings and streams are encrypted during this call, so everything the test compares must
    // be set before it.
    ASSERT_EQ(pdfCloseFileEx(pdf, "user", "owner", kind, 0), 1);

    std::string file;
    if (toMemory) {
      uint32_t size = 0;
      const uint8_t* bytes = pdfGetBuffer(pdf, &size);
      ASSERT_NE(bytes, nullptr);
      // The bytes are copied first, because freeing the document ends the life of the buffer. The
      // free has to come before the key check, since the key may stay until then.
      file.assign(reinterpret_cast<const char*>(bytes), size);
      ASSERT_EQ(pdfFreePDF(pdf), 1);
    } else {
      file = zizi_test::ReadWholeFile(path);
      if (zizi_test::HaveTool("qpdf")) {
        const zizi_test::ToolResult check =
            zizi_test::RunTool({"qpdf", "--check", "--password=user", path.string()});
        EXPECT_EQ(check.status, 0) << check.output;
      }
    }
    ExpectNoKeyMaterial(DocumentOf(pdf)->security);

    std::set<std::string> ivs;
    size_t blocks = 0;
    for (size_t at = file.find("stream\r\n"); at != std::string::npos; at = file.find("stream\r\n", at + 1)) {
      // "endstream" contains the same text, and the letter before it tells the two apart. Without
      // this, the bytes after a stream's end would be counted as an IV.
      if (at > 0 && file[at - 1] == 'd') continue;  // "endstream"
      ivs.insert(file.substr(at + 8, 16));
      ++blocks;
    }
    EXPECT_GE(blocks, 3u) << "two pages and the metadata";
    const size_t info = file.find("/Title(");
    ASSERT_NE(info, std::string::npos);
    for (const char* key : {"/Title", "/Author", "/Producer"}) {
      // Cutting the file at the header of the Info object keeps a key of the same name in an
      // earlier object from being found.
      const std::string value = StringAfter(file.substr(file.rfind(" 0 obj", info)), key);
      // The shortest value is the 16-byte IV and one padded block: "same" has 4 bytes and grows to
      // 16, which makes 32.
      ASSERT_GE(value.size(), 32u) << key;
      ivs.insert(value.substr(0, 16));
      ++blocks;
    }
    // With two pages, the metadata and three strings there are at least 6 entries, and one
    // repeated IV would leave the set smaller than the count.
    EXPECT_EQ(ivs.size(), blocks) << "an IV was used twice";
    pdfDeletePDF(pdf);
  }
}
