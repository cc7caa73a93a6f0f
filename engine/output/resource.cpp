/*
 * Frees a resource's name, makes a new one with its length kept in the header flags, and numbers
 * the object alone.
 */
#include "output/resource.h"

#include <cstring>

#include "foundation/alloc.h"

namespace ZADADU {

CResource::~CResource() { MemFree(header.name); }

EngineResult CResource::MakeName(ResourceNameSource& names, const char* prefix) {
  const EngineResult result = names.MakeName(prefix, &header.name);
  // A null name counts as length 0, so no old length survives a failure.
  const uint32_t length = header.name != nullptr ? static_cast<uint32_t>(std::strlen(header.name)) : 0;
  header.flags = (header.flags & ~kObjNumberMask) | (length & kObjNumberMask);
  return result;
}

int32_t CResource::AssignNumbers(CPDF&, int32_t next, bool mark, bool assign) {
  return header.AssignNumber(next, mark, assign);
}

}  // namespace ZADADU
