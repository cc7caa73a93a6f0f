// A caller's error callback that throws while a metafile is converted: the
// exception reaches the caller unchanged, the document stays open and the
// page's content keeps its "q"/"Q" pairs, so the file can still be written.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "document/pdf.h"
#include "kestrova.h"
#include "output/content_writer.h"
#include "support/emf_writer.h"
#include "support/pdf_check.h"
#include "support/stream_text.h"
#include "support/test_paths.h"

using namespace ZADADU;

namespace {

struct CallerFault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

int32_t Throwing(void*, int32_t, const char* message, int32_t) { throw CallerFault(message); }

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(MetafileCallback, AThrowingCallbackLeavesTheFrameClosedAndTheDocumentOpen) {
  PPDF pdf = pdfNewPDF();
  const std::filesystem::path file = zizi_test::ScratchDir() / "metafile-callback.pdf";
  ASSERT_EQ(pdfCreateNewPDFA(pdf, file.c_str()), 1);
  ASSERT_EQ(pdfSetCompressionLevel(pdf, 0), 1);
  ASSERT_EQ(pdfAppend(pdf), 1);
  // Diagonal hatches at this distance ask for a pattern the document refuses,
  // which is reported through the callback in the middle of the walk.
  ASSERT_EQ(pdfSetEMFPatternDistance(pdf, 1.5), 1);
  pdfSetOnErrorProc(pdf, nullptr, Throwing);

  zizi_test::EmfHeaderSpec spec;
  spec.handles = 2;
  zizi_test::EmfWriter w(spec);
  w.CreateBrush(1, 2, 0x0000FF, 2).Select(1).Select(0x80000008u);  // HS_FDIAGONAL, NULL_PEN
  w.Rectangle(0, 0, 500, 400).Eof();
  const std::vector<uint8_t> emf = w.Bytes();
  EXPECT_THROW(pdfInsertMetafileExtEx(pdf, emf.data(), static_cast<uint32_t>(emf.size()), nullptr, 0, 0, 595, 842),
               CallerFault);

  const std::string content = zizi_test::StreamText(*DocumentOf(pdf)->contentWriter->out);
  EXPECT_EQ(Count(content, "q\n"), Count(content, "Q\n")) << content;

  pdfSetOnErrorProc(pdf, nullptr, nullptr);
  EXPECT_EQ(pdfEndPage(pdf), 1);
  EXPECT_EQ(pdfCloseFile(pdf), 1);
  const zizi_test::ToolResult check = zizi_test::QpdfCheck(file);
  EXPECT_EQ(check.status, 0) << check.output;
  pdfDeletePDF(pdf);
}

}  // namespace
