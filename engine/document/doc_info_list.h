// DocInfoList: the document information entries (Author, Creator, ...,
// custom keys) that the Info dictionary and the metadata packet repeat.
#pragma once

#include <cstdint>

#include "foundation/dual_string.h"
#include "foundation/obj_list.h"
#include "foundation/pdf_name.h"
#include "foundation/result.h"

namespace ZADADU {

enum DocInfoKey : int32_t {
  kInfoAuthor = 0,
  kInfoCreator = 1,
  kInfoKeywords = 2,
  kInfoProducer = 3,
  kInfoSubject = 4,
  kInfoTitle = 5,
  kInfoCompany = 6,
  kInfoReserved = 7,  // never set, never written
  kInfoCustom = 8,    // the entry's customKey is the name
};

struct DocInfoEntry {
  int32_t key = 0;
  PDFName customKey;  // key 8 only
  DualString value;
};

class DocInfoList {
 public:
  // The first entry with the key (key 8: with the custom name, compared
  // without its leading '/'); null when none.
  DocInfoEntry* Find(int32_t key, const char* customKey = nullptr) const;
  // Null or empty text deletes the entry; otherwise the entry's value is
  // replaced or a new entry appended. Returns 0 or kOutOfMemory.
  EngineResult SetA(int32_t key, const char* customKey, const char* text, uint32_t n);
  EngineResult SetW(int32_t key, const char* customKey, const char16_t* text, uint32_t n);
  void Delete(int32_t key, const char* customKey);
  // An entry read from an imported file, copied unless the list already
  // has its key (custom entries: its name). Returns 0 or kOutOfMemory.
  EngineResult AddImported(const DocInfoEntry& entry);
  void Clear() { entries.DeleteAll(true); }

  CObjList<DocInfoEntry> entries{6};

 private:
  int32_t IndexOf(int32_t key, const char* customKey) const;
  DocInfoEntry* FindOrAdd(int32_t key, const char* customKey, bool* added);
  template <class Char>
  EngineResult Set(int32_t key, const char* customKey, const Char* text, uint32_t n);
};

}  // namespace ZADADU
