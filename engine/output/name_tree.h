// The one layout of every name tree the engine writes: leaves of 64 sorted
// entries, one level of intermediate nodes from 4096 entries on, at most
// 262144 entries. Every node but the root carries /Limits, and written
// keys are unique.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/result.h"

namespace ZADADU {

class CPDF;
class DualString;

// "%s: Name tree is too large!"
constexpr EngineResult kNameTreeTooLarge = MakeError(kErrArgument, 245);
constexpr int32_t kNameTreeLeafSize = 64;
constexpr int32_t kNameTreeMaxEntries = 0x40000;

struct NameTreeLayout {
  int32_t rootNumber = 0;
  std::vector<int32_t> kidNumbers;   // intermediate nodes
  std::vector<int32_t> leafNumbers;

  // Numbers the nodes of a tree of count entries from next on; returns the
  // next free number, kNameTreeTooLarge or kOutOfMemory.
  int32_t Number(int32_t next, int32_t count);
  void Clear() noexcept;
};

// A key as its string is written: 8-bit keys as their PDFDocEncoding
// bytes, UTF-16 keys as FE FF and big-endian units. Byte order of these is
// the order of the tree.
struct NameKey {
  std::string bytes;
  bool wide = false;
};
NameKey KeyOf(const DualString& text);
// Sets text to the key (8-bit keys marked as PDFDocEncoding). 0 or kOutOfMemory.
EngineResult SetKey(DualString& text, const NameKey& key);

// Orders the keys ascending and makes repeated ones unique by " (2)",
// " (3)", ...: order[i] is the index of the entry that goes to place i;
// renamed[j] is set where key j was changed in place.
void OrderNameKeys(std::vector<NameKey>& keys, std::vector<int32_t>& order, std::vector<bool>& renamed);

// Writes the nodes of a tree of count entries in the layout's numbers.
// writeKey(i, node) writes entry i's key string for the node's object;
// valueOf(i) is the object number entry i refers to. 0 or the first error
// (kUnknownFailure for a leaf without entries).
EngineResult WriteNameTree(CPDF& document, const NameTreeLayout& layout, int32_t count,
                           const std::function<EngineResult(int32_t, int32_t)>& writeKey,
                           const std::function<int32_t(int32_t)>& valueOf);

}  // namespace ZADADU
