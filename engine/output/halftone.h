// CHalftone: a halftone dictionary or stream of an imported ExtGState
// (types 1, 5, 6, 10 and 16). The writer is CPDF::WriteHalftone.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/obj_list.h"
#include "foundation/pdf_name.h"
#include "foundation/stream.h"
#include "output/ext_gstate.h"
#include "output/object_id.h"

namespace ZADADU {

class CHalftone;

// One colorant of a type-5 halftone.
struct HalftoneComponent {
  PDFName colorant;
  std::unique_ptr<CHalftone> halftone;
};

class CHalftone {
 public:
  CHalftone() noexcept = default;
  ~CHalftone();
  CHalftone(const CHalftone&) = delete;
  CHalftone& operator=(const CHalftone&) = delete;

  // Numbers the halftone, then its spot function, default and component
  // halftones and transfer function, in the order they are written.
  int32_t AssignNumbers(CPDF& document, int32_t next, bool mark, bool assign);

  ObjectId id;
  int32_t accurateScreens = 0;
  std::unique_ptr<float> angle;
  CObjList<HalftoneComponent> components{4};
  std::unique_ptr<CHalftone> defaultHalftone;
  std::unique_ptr<float> frequency;
  int32_t height = 0, height2 = 0;
  std::unique_ptr<uint8_t[]> name;  // /HalftoneName; null: none
  uint32_t nameLength = 0;
  std::unique_ptr<NameHolder> spotFunction;
  std::unique_ptr<CStream> thresholds;  // types 6, 10 and 16
  std::unique_ptr<NameHolder> transfer;
  int32_t type = 1;
  int32_t width = 0, width2 = 0;
};

}  // namespace ZADADU
