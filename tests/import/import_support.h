// Opening bytes made by a test as an import file.
#pragma once

#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "foundation/stream.h"
#include "foundation/text_convert.h"
#include "import/pdf_import.h"

namespace zizi_test {

// Exposes the importer's protected readers to the tests.
class TestImport : public ZADADU::CPDFImport {
 public:
  using CPDFImport::pageTable;
  using CPDFImport::headerOffset;
};

// UTF-16 units (surrogate pairs joined) as UTF-8.
inline std::string Utf8(const char16_t* units, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = units[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n) c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    uint8_t bytes[4];
    out.append(reinterpret_cast<char*>(bytes), static_cast<size_t>(ZADADU::EncodeUtf8Char(bytes, c)));
  }
  return out;
}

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

inline ZADADU::EngineResult OpenBytes(ZADADU::CPDFImport& importer, const std::string& bytes,
                                      int32_t passwordKind = 0, const char* password = "") {
  ZADADU::CStream stream(128);
  stream.SetBuffer(reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data())), static_cast<uint32_t>(bytes.size()));
  return importer.Open(stream, passwordKind, password, true);
}

}  // namespace zizi_test
