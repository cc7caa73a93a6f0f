// The source files a probe writes, the page it walks, and the engine's last
// report kept for its closing line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "kestrova.h"

namespace zizi_bench {

inline void WriteFile(const std::string& path, const std::string& bytes) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

// An error callback (pdfSetOnErrorProc) keeping the last message in a
// std::string.
inline int32_t KeepLastReport(void* data, int32_t, const char* message, int32_t) {
  *static_cast<std::string*>(data) = message;
  return 0;
}

// A new document written to out, importing source: *opened tells that both
// worked; true when page 1 of source is then the open page's own content.
inline bool OpenPageContent(PPDF pdf, const std::string& out, const std::string& source, bool* opened) {
  *opened = pdfCreateNewPDFA(pdf, out.c_str()) == 1 && pdfOpenImportFileA(pdf, source.c_str(), 0, nullptr) == 0;
  if (!*opened) return false;
  pdfSetImportFlags(pdf, pdfGetImportFlags(pdf) | static_cast<int32_t>(0x80000000u));
  return pdfAppend(pdf) == 1 && pdfImportPageEx(pdf, 1, 1.0, 1.0) >= 0;
}

// The steps of the page-text walk over the open page; *started: the result
// of pdfInitStack.
inline int32_t PageTextSteps(PPDF pdf, int32_t* started) {
  TPDFStack s;
  std::memset(&s, 0, sizeof s);
  int32_t steps = 0;
  *started = pdfInitStack(pdf, &s);
  while (*started == 1 && pdfGetPageText(pdf, &s) == 1) ++steps;
  return steps;
}

// Closes the document when it was opened and deletes it: pdfCloseFile's
// result, 0 when it was never opened.
inline int32_t CloseAndDelete(PPDF pdf, bool opened) {
  const int32_t closed = opened ? pdfCloseFile(pdf) : 0;
  pdfDeletePDF(pdf);
  return closed;
}

}  // namespace zizi_bench
