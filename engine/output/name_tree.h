// The one layout of every name tree the engine writes: leaves of 64 sorted
// entries, one level of intermediate nodes from 4096 entries on, at most
// 262144 entries. Every node but the root carries /Limits, and written
// keys are unique.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/obj_list.h"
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

// Puts the list into the order of its entries' keys; keys made unique are
// stored back. keyOf(const T&) gives an entry's key, setKey(T&, key)
// stores a changed one (0 or kOutOfMemory). 0 or the first error.
template <class List, class KeyOf, class StoreKey>
EngineResult SortByName(List& list, KeyOf keyOf, StoreKey setKey) {
  const int32_t count = list.GetCount();
  std::vector<NameKey> keys;
  std::vector<int32_t> order;
  std::vector<bool> renamed;
  keys.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) keys.push_back(keyOf(*list[i]));
  OrderNameKeys(keys, order, renamed);
  for (size_t i = 0; i < keys.size(); ++i) {
    if (!renamed[i]) continue;
    if (const EngineResult r = setKey(*list[static_cast<int32_t>(i)], keys[i]); r < 0) return r;
  }
  // The list's own storage holds the entries; only their order changes.
  auto* slots = list.GetItems();
  std::vector<std::remove_reference_t<decltype(*slots)>> sorted;
  sorted.reserve(order.size());
  for (int32_t index : order) sorted.push_back(std::move(slots[index]));
  for (size_t i = 0; i < sorted.size(); ++i) slots[i] = std::move(sorted[i]);
  return 0;
}

// Writes the nodes of a tree of count entries in the layout's numbers.
// writeKey(i, node) writes entry i's key string for the node's object;
// valueOf(i) is the object number entry i refers to. A number tree
// (numbers set) lists its pairs under /Nums. 0 or the first error
// (kUnknownFailure for a leaf without entries).
EngineResult WriteNameTree(CPDF& document, const NameTreeLayout& layout, int32_t count,
                           const std::function<EngineResult(int32_t, int32_t)>& writeKey,
                           const std::function<int32_t(int32_t)>& valueOf, bool numbers = false);

}  // namespace ZADADU
