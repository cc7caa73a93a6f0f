// CSoftMask: a soft-mask dictionary of an ExtGState, with the transparency
// group (an explicit group object or a template) that defines the mask.
// Only imported documents carry them; the writer is CPDF::WriteSoftMask.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/value_array.h"
#include "output/ext_gstate.h"
#include "output/object_id.h"

namespace ZADADU {

class CPage;
class CPDFImage;

class CSoftMask {
 public:
  CSoftMask() noexcept = default;
  CSoftMask(const CSoftMask&) = delete;
  CSoftMask& operator=(const CSoftMask&) = delete;

  // Numbers the mask, then its group template and transfer function.
  int32_t AssignNumbers(CPDF& document, int32_t next, bool mark, bool assign);

  ObjectId id;
  CValueArray<float> backdrop{4};  // empty: no /BC
  std::unique_ptr<NameHolder> transfer;
  ObjectId* groupObject = nullptr;  // an explicit group, numbered and written by its owner
  CPage* groupTemplate = nullptr;   // not owned
  CPDFImage* groupImage = nullptr;  // an image as the mask's /G; not owned
  int32_t luminosity = 1;           // non-zero: /Luminosity, else /Alpha
};

}  // namespace ZADADU
