// NamedDest: a destination of the document known by its name, and the
// document's list of them, written as one object each under the /Dests
// name tree.
#pragma once

#include <vector>

#include "foundation/dual_string.h"
#include "foundation/obj_list.h"
#include "output/dest_record.h"
#include "output/name_tree.h"
#include "output/object_id.h"

namespace ZADADU {

struct NamedDest {
  ObjectId id;
  DestRecord dest;
  DualString name;  // an 8-bit name is written as it is
};

struct NamedDestList {
  // The entry named name, ASCII case ignored; null when none.
  NamedDest* FindA(const char* name) const;
  // The entry whose name equals the UTF-16 text exactly; null when none.
  NamedDest* FindW(const char16_t* name) const;

  CObjList<NamedDest> entries{256};
  NameTreeLayout layout;
  // The entries the close writes (their page exists), in name order.
  std::vector<NamedDest*> written;
};

}  // namespace ZADADU
