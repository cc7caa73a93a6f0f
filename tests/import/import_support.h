// Opening bytes made by a test as an import file.
#pragma once

#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "foundation/stream.h"
#include "import/pdf_import.h"
#include "support/utf8_text.h"

namespace zizi_test {

// Exposes the importer's protected readers to the tests.
class TestImport : public ZADADU::CPDFImport {
 public:
  using CPDFImport::pageTable;
  using CPDFImport::headerOffset;
};

// The "Key:   value" lines of pdfinfo's output.
inline std::map<std::string, std::string> InfoFields(const std::string& text) {
  std::map<std::string, std::string> fields;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    fields[line.substr(0, colon)] = value;
  }
  return fields;
}

// A text as 8-bit characters (UTF-16 units cut to their low byte); "<none>" for null.
inline std::string TextOf(const ZADADU::DualString* text) {
  if (text == nullptr) return "<none>";
  if (text->ansi != nullptr) return std::string(text->ansi, text->length);
  std::string out;
  for (uint32_t i = 0; i < text->length; ++i) out.push_back(static_cast<char>(text->wide[i]));
  return out;
}

inline ZADADU::EngineResult OpenBytes(ZADADU::CPDFImport& importer, const std::string& bytes,
                                      int32_t passwordKind = 0, const char* password = "") {
  ZADADU::CStream stream(128);
  stream.SetBuffer(reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data())), static_cast<uint32_t>(bytes.size()));
  return importer.Open(stream, passwordKind, password, true);
}

}  // namespace zizi_test
