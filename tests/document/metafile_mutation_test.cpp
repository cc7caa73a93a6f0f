// Damaged metafiles from the corpus, made by cutting and inflating their
// records: each insert may draw less or fail, but the open document stays
// alive and writes a valid file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "document/lifecycle_support.h"
#include "kestrova.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace {

void PutU32(std::string& bytes, size_t at, uint32_t v) {
  if (at + 4 <= bytes.size()) std::memcpy(&bytes[at], &v, 4);
}

uint32_t GetU32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// Every variant of one metafile: cut at each record boundary and inside
// each record, each record's size and its first count inflated, and the
// header's byte, record and handle counts inflated.
std::vector<std::string> Mutations(const std::string& emf) {
  std::vector<size_t> starts;
  for (size_t at = 0; at + 8 <= emf.size();) {
    starts.push_back(at);
    const uint32_t size = GetU32(emf, at + 4);
    if (size < 8) break;
    at += size;
  }
  std::vector<std::string> out;
  for (size_t start : starts) {
    const uint32_t size = GetU32(emf, start + 4);
    out.push_back(emf.substr(0, start));
    out.push_back(emf.substr(0, start + size / 2));
    std::string inflated = emf;
    PutU32(inflated, start + 4, 0xFFFFFFF0u);
    out.push_back(inflated);
    if (size >= 28) {
      std::string counted = emf;
      PutU32(counted, start + 24, 0x7FFFFFFFu);
      out.push_back(counted);
    }
  }
  for (size_t field : {48u, 52u, 56u}) {
    std::string header = emf;
    PutU32(header, field, 0xFFFFFFFFu);
    out.push_back(header);
  }
  return out;
}

}  // namespace

TEST(MetafileMutation, CutAndInflatedRecordsKeepTheDocument) {
  if (!zizi_test::HaveCorpus()) GTEST_SKIP() << "no shared corpus at " << zizi_test::SharedDir();
  PPDF pdf = pdfNewPDF();
  lifecycle_test::ErrorLog log;
  log.Attach(pdf);
  ASSERT_EQ(pdfCreateNewPDFA(pdf, nullptr), 1);
  size_t variants = 0;
  for (const char* name : {"test-027.emf", "test-065.emf", "test-092.emf", "test-124.emf"}) {
    const std::string emf = zizi_test::ReadWholeFile(zizi_test::SharedDir() / "corpus" / "emf" / name);
    ASSERT_GT(emf.size(), 100u) << name;
    ASSERT_EQ(pdfAppend(pdf), 1) << name;
    for (const std::string& bytes : Mutations(emf)) {
      pdfInsertMetafileEx(pdf, bytes.data(), static_cast<uint32_t>(bytes.size()), 0, 0, 200, 0);
      TRectL rect;
      pdfGetLogMetafileSizeEx(pdf, bytes.data(), static_cast<uint32_t>(bytes.size()), &rect);
      ASSERT_EQ(pdfHaveOpenDoc(pdf), 1) << name << " variant " << variants << ": "
                                        << (log.Last() != nullptr ? log.Last()->message : "");
      ++variants;
    }
    // The page goes on being drawable after its damaged metafiles.
    EXPECT_EQ(pdfRectangle(pdf, 300, 300, 50, 50, 0), 1) << name;
    ASSERT_EQ(pdfEndPage(pdf), 1) << name;
  }
  EXPECT_GT(variants, 300u);
  ASSERT_EQ(pdfCloseFile(pdf), 1) << (log.Last() != nullptr ? log.Last()->message : "");
  uint32_t size = 0;
  const uint8_t* bytes = pdfGetBuffer(pdf, &size);
  const zizi_test::ToolResult check =
      zizi_test::QpdfCheckBytes(std::string(reinterpret_cast<const char*>(bytes), size));
  EXPECT_EQ(check.status, 0) << check.output;
  pdfDeletePDF(pdf);
}
