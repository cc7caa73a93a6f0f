// NamedDest: a destination of the document known by its name.
#pragma once

#include "foundation/dual_string.h"
#include "output/dest_record.h"
#include "output/object_id.h"

namespace ZADADU {

struct NamedDest {
  ObjectId id;
  DestRecord dest;
  DualString name;  // an 8-bit name is written as it is
};

}  // namespace ZADADU
