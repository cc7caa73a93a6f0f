// What the form field tests share: the reports of the field check scripts,
// the document behind a handle, and a page ready for fields.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/pdf.h"
#include "kestrova.h"
#include "support/pdf_check.h"

namespace zizi_test {

inline const uint16_t* U(const std::u16string& s) { return reinterpret_cast<const uint16_t*>(s.c_str()); }

// The report of a script beside this header, run on pdf.
inline std::string FieldScript(const char* script, const std::filesystem::path& pdf, const std::string& mode = "") {
  const std::string path = (std::filesystem::path(__FILE__).parent_path() / script).string();
  std::vector<std::string> argv = {"/usr/bin/python3", path, pdf.string()};
  if (!mode.empty()) argv.push_back(mode);
  const ToolResult result = RunTool(argv);
  EXPECT_EQ(result.status, 0) << result.output;
  return result.output;
}

// field_check.py's report; mode "form", "actions", "structure" or "values".
inline std::string FieldCheck(const std::filesystem::path& pdf, const std::string& mode = "form") {
  return FieldScript("field_check.py", pdf, mode);
}

// field_props_check.py's report: one line of widget keys per field.
inline std::string FieldProps(const std::filesystem::path& pdf) { return FieldScript("field_props_check.py", pdf); }

inline bool HasLine(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// The file passes qpdf and names no object it lacks.
inline void ExpectSound(const std::filesystem::path& pdf) {
  const ToolResult check = QpdfCheck(pdf);
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_TRUE(DanglingReferences(pdf).empty());
}

inline ZADADU::CPDF& Doc(PPDF pdf) { return *reinterpret_cast<ZADADU::CPDF*>(pdf); }

// An XFA packet as the importer would keep it.
inline void AddXfaPacket(ZADADU::CPDF& d, const char* name, const std::string& data) {
  auto packet = std::make_unique<ZADADU::XfaStream>();
  packet->name.SetA(name, static_cast<uint32_t>(std::strlen(name)));
  packet->data.Write(data.data(), static_cast<uint32_t>(data.size()));
  d.acroForm.xfaStreams.push_back(std::move(packet));
}

inline void OpenPageWithFont(PPDF pdf) {
  ASSERT_EQ(pdfAppend(pdf), 1);
  ASSERT_GE(pdfSetFontA(pdf, "Helvetica", 0, 10, 0, 2), 0);
}

}  // namespace zizi_test
