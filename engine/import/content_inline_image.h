// Inline images of content streams: the dictionary between BI and ID, the
// data (referenced in place, or decoded through the filter chain) and EI.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/obj_list.h"
#include "foundation/resource_names.h"
#include "foundation/result.h"

namespace ZADADU {

class CIndexedColorSpace;
class CPDF;
class CPDFImage;

class InlineImageReader {
 public:
  InlineImageReader(CPDF& document, const CObjList<ResourceNameList>* resources, uint32_t flags) noexcept;
  ~InlineImageReader();
  InlineImageReader(const InlineImageReader&) = delete;
  InlineImageReader& operator=(const InlineImageReader&) = delete;

  // cursor stands behind "BI"; it ends behind "EI". filterType: the last
  // filter the data went through (0 when referenced in place). May rewrite
  // bytes of [start, end) as the parser flags ask. 0 or a code.
  EngineResult Read(uint8_t* start, uint8_t*& cursor, uint8_t* end, int32_t* filterType);
  // Valid until the reader is destroyed.
  CPDFImage* Image() const noexcept { return image_; }
  // After a failed Read: cursor (behind "BI") is set behind the image's
  // "EI", found as a word of its own after the data; false when there is
  // none.
  bool PassRefused(uint8_t*& cursor, uint8_t* end) const;

 private:
  CPDF& document_;
  const CObjList<ResourceNameList>* resources_;
  uint32_t flags_;
  CPDFImage* image_ = nullptr;
  std::unique_ptr<CIndexedColorSpace> indexed_;
  uint8_t* decoded_ = nullptr;  // malloc block the filter chain made
  uint8_t* palette_ = nullptr;
  uint8_t* dataStart_ = nullptr;  // behind "ID", once read
};

}  // namespace ZADADU
