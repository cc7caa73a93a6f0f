// COutputIntent: the catalog's statement of the printing condition a PDF/A
// or PDF/X file aims at, with the profile of that condition.
#pragma once

#include <cstdint>

#include "foundation/dual_string.h"
#include "foundation/pdf_name.h"
#include "foundation/stream.h"
#include "output/object_id.h"

namespace ZADADU {

class CICCBasedColorSpace;

class COutputIntent {
 public:
  // A null text or a zero length removes the entry. 0 or kOutOfMemory.
  EngineResult SetOutputCondition(const char* text, uint32_t length) { return SetText(outputCondition, text, length); }
  EngineResult SetOutputConditionId(const char* text, uint32_t length) {
    return SetText(outputConditionId, text, length);
  }
  // True when the intent's own profile stream is to be written.
  bool HasOwnProfile() const noexcept { return profileId.IsNumbered(); }
  // An imported intent may name its condition by registry only.
  bool HasProfile() { return profile.GetBufferSize() > 0; }

  ObjectId id;
  int32_t colorKind = 2;
  CICCBasedColorSpace* linked = nullptr;  // a page's space with the same profile; not owned
  DualString outputCondition;
  DualString outputConditionId;  // set on every intent, an imported one's maybe to empty text
  DualString info;               // an imported description; /Info is written from it when set
  PDFName subtype;               // an imported intent's /S; empty: the document's kind
  int32_t n = 4;
  // Numbered only when no written space supplies the profile.
  ObjectId profileId;
  CStream profile{128};
  // Set while numbering: an earlier intent whose profile stream has the
  // same bytes and is written for both.
  const COutputIntent* profileOwner = nullptr;
  DualString registryName;

 private:
  static EngineResult SetText(DualString& target, const char* text, uint32_t length) {
    if (text == nullptr || length == 0) {
      target.Free();
      return 0;
    }
    return target.SetA(text, length);
  }
};

}  // namespace ZADADU
