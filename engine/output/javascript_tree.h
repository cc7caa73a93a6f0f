// JavaScriptNameTree: the document-level scripts, one JavaScript action per
// name, written as the /JavaScript tree of the Names dictionary.
#pragma once

#include <cstdint>

#include "foundation/dual_string.h"
#include "foundation/obj_list.h"
#include "output/action.h"
#include "output/name_tree.h"

namespace ZADADU {

struct JavaScriptNameTree {
  // The index of the entry named name, ASCII case ignored; -1 when none.
  int32_t Find(const char* name) const;

  CObjList<CAction> entries{16};  // name in nameText, script in text
  NameTreeLayout layout;
};

// ASCII case ignored; 8-bit text is read as Windows-1252.
bool EqualsNoCase(const DualString& text, const char* name);

}  // namespace ZADADU
