// CShading: a shading dictionary (types 1-7): axial and radial shadings
// made by the document, gradient fills of the metafile converter and
// imported shadings. The colour space and function belong to the document.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/stream.h"
#include "foundation/value_array.h"
#include "output/resource.h"

namespace ZADADU {

class CColorSpace;
class CPDFFunction;

// "%s: Unknown error!" for a shading that cannot be written.
constexpr EngineResult kShadingIncomplete = MakeError(kErrFatal, 105);

class CShading : public CResource {
 public:
  CShading() noexcept : CResource(kResShading) {}
  ~CShading() override = default;

  // The dictionary entries after "%d 0 obj\r<<"; types 1-3 end the object,
  // mesh types leave the dictionary open for the stream tail.
  EngineResult Write(CStream& out);
  // The shading, then its colour space (unless a device space) and functions.
  int32_t AssignNumbers(CPDF& document, int32_t next, bool mark, bool assign) override;

  bool antiAlias = false;
  CValueArray<float> background{4};  // empty: none
  std::unique_ptr<double[]> bbox;    // 4 values; null: none
  int32_t bitsPerCoordinate = 0, bitsPerComponent = 0, bitsPerFlag = 0;  // bitsPerFlag: vertices per row for type 5
  CColorSpace* colorSpace = nullptr;
  CValueArray<float> coords{4};
  CValueArray<float> domain{2};  // the decode array of mesh types
  uint8_t extend = 0;            // bit 0 at the start, bit 1 at the end
  CPDFFunction* function = nullptr;
  // In place of function: one single-output function per colour component.
  CValueArray<CPDFFunction*> functions{4};
  std::unique_ptr<double[]> matrix;  // 6 values, type 1 only
  int32_t shadingType = 2;
  std::unique_ptr<CStream> meshData;  // types 4-7
};

}  // namespace ZADADU
