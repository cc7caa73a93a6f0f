// The walk over a number tree of the import file (page labels, the
// structure's parent tree): the /Nums pairs of its leaves in order, /Kids
// followed depth first.
#include "foundation/number_parse.h"
#include "foundation/token_scanner.h"
#include "import/dict_scan.h"
#include "import/pdf_import.h"

namespace ZADADU {

EngineResult CPDFImport::WalkNumberTree(const ObjectText& holder, const uint8_t* p, const uint8_t* end, int32_t depth,
                                        std::unordered_set<uint32_t>& visited, const NumberTreeEntry& entry) {
  if (depth > kMaxNameTreeDepth) return kObjectNotFound;
  uint32_t n, g;
  if (ParseReference(SkipSpacesAndComments(p, end), end, nullptr, &n, &g) && !visited.insert(n).second)
    return kObjectNotFound;  // a node met again: a cycle
  ObjectText dict;
  if (!ResolveDictionary(p, end, holder, &dict)) return kObjectNotFound;
  static const char* const kKeys[] = {"/Kids", "/Nums"};
  EngineResult error = 0;
  ForEachKey(dict.body, dict.end, kKeys, 2, [&](int32_t key, const uint8_t* q) -> const uint8_t* {
    if (error < 0) return nullptr;
    const uint8_t* a = q;
    const uint8_t* aEnd = dict.end;
    ObjectText in = dict;
    bool followed = false;
    if (!Follow(&a, &aEnd, &in, &followed)) {
      if (key == 1) error = kObjectNotFound;
      return SkipValueToken(SkipSpacesAndComments(q, dict.end), dict.end);
    }
    if (!followed) in = dict;
    a = SkipSpacesAndComments(a, aEnd);
    if (a >= aEnd || *a != '[') {
      if (key == 1) error = kObjectNotFound;
      return SkipValueToken(SkipSpacesAndComments(q, dict.end), dict.end);
    }
    ++a;
    for (;;) {
      a = SkipSpacesAndComments(a, aEnd);
      if (a >= aEnd || *a == ']') break;
      if (key == 0) {
        const uint8_t* behind = SkipValueToken(a, aEnd);
        if (behind <= a || (error = WalkNumberTree(in, a, behind, depth + 1, visited, entry)) < 0) break;
        a = behind;
        continue;
      }
      int32_t number;
      if (!ParseInt(a, aEnd, &number, &a)) break;  // a key that is no integer ends the leaf
      a = SkipSpacesAndComments(a, aEnd);
      const uint8_t* behind = SkipValueToken(a, aEnd);
      if (behind <= a || (error = entry(number, in, a, behind)) < 0) break;
      a = behind;
    }
    return SkipValueToken(SkipSpacesAndComments(q, dict.end), dict.end);
  });
  return error;
}

}  // namespace ZADADU
