// CResource: the base of every object a content stream uses by name: its
// NumberedObject header and its kind.
#pragma once

#include <cstdint>

#include "foundation/resource_name_source.h"
#include "foundation/resource_names.h"
#include "foundation/result.h"
#include "output/object_id.h"

namespace ZADADU {

class CPDF;

enum ResourceKind : int32_t {
  kResColorSpace = 0,
  kResExtGState = 1,
  kResFont = 2,
  kResImage = 3,
  kResPattern = 5,
  kResPostScript = 6,
  kResOptionalContent = 7,
  kResShading = 8,
  kResTemplate = 9,
};

// "%s: Enum constant is not defined!"
constexpr EngineResult kUndefinedEnum = MakeError(kErrArgument, 234);

class CResource : public CResourceOwner {
 public:
  explicit CResource(int32_t kind) noexcept : kind(kind) {}
  ~CResource() override;
  CResource(const CResource&) = delete;
  CResource& operator=(const CResource&) = delete;

  const char* GetResourceName() const override { return header.name != nullptr ? header.name : ""; }
  int32_t GetObjectNumber() const override { return header.number; }

  // A new name from the document's source: '/', the two-letter prefix and
  // 8 letters. Returns 0 or kOutOfMemory.
  EngineResult MakeName(ResourceNameSource& names, const char* prefix);

  // Numbers this object and the objects it refers to, with the same mark and
  // assign; returns the new running counter (negative: an error). Resources
  // with sub-objects extend it.
  virtual int32_t AssignNumbers(CPDF& document, int32_t next, bool mark, bool assign);

  NumberedObject header;
  int32_t kind;
};

}  // namespace ZADADU
