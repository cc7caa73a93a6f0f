// CFDFReader: reads an FDF file and sets the values of the fields the
// document already has (text values, choice selections, check-box and
// radio-button states). It creates nothing: fields it cannot find and keys
// it does not act on are passed over. The file is walked object by object
// in file order; no cross-reference table is needed.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "import/pdf_import.h"

namespace ZADADU {

class CField;

// FDF /Kids arrays nest at most this deep.
constexpr int32_t kMaxFdfKidsDepth = 32;

class CFDFReader final : public CPDFImport {
 public:
  explicit CFDFReader(CPDF* target) noexcept { SetDocument(target); }
  ~CFDFReader() override;

  // Reads the whole stream and applies its values. Values set before an
  // error stay set. The password and flags are not used. 0 or a code.
  EngineResult ParseFDFFile(CStream& stream, const char* password, int32_t flags);

  // What one field dictionary of a /Fields or /Kids array says.
  struct FieldEntry {
    bool hasName = false;
    std::u16string name;  // /T as UTF-16 (8-bit text read as PDFDocEncoding)
    bool hasValue = false;
    bool valueIsName = false;
    std::string nameValue;  // a /V name with its slash, '#' escapes decoded
    std::u16string value;   // a /V string as UTF-16
    const uint8_t* kids = nullptr;  // the /Kids value
  };

 private:
  // The position behind the header line and the comments after it.
  EngineResult FDFFindHeader(const uint8_t** body);
  // The root object's number from the trailer's /Root (1 without one).
  uint32_t FDFReadTrailer() const;
  bool FDFReadObjectHeader(const uint8_t** cursor, uint32_t* number) const;
  // Passes over an object that is not the root, streams checked against
  // the file; *cursor moves behind its "endobj".
  EngineResult SkipObject(const uint8_t** cursor) const;
  EngineResult FDFReadFDFDict(const uint8_t* p, const uint8_t* end);
  EngineResult FDFImportFieldTree(CField* parent, const uint8_t* p, const uint8_t* end, int32_t depth);
  EngineResult ReadFieldEntry(const uint8_t* dict, const uint8_t* end, FieldEntry& entry) const;
  CField* FDFFindField(CField* parent, const FieldEntry& entry) const;
  // The field of a partial name under parent (null: any field of the form).
  CField* FindPartialName(CField* parent, const std::u16string& name) const;
  void FDFSetButtonValue(CField* field, const FieldEntry& entry);
  void FDFSetChoiceValue(CField* field, const FieldEntry& entry);
  void FDFSetTextValue(CField* field, const FieldEntry& entry);

  // The fields of the document (key null) and of each parent by name.
  mutable std::unordered_map<const CField*, std::unordered_map<std::u16string, CField*>> fieldsByName;
};

}  // namespace ZADADU
