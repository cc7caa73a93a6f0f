/*
 * Builds and writes sorted trees of names or numbers for a PDF. KeyOf turns texts into comparable
 * bytes, OrderNameKeys sorts them and makes them unique, and SetKey puts a key back into a text.
 * NameTreeLayout::Number reserves the object numbers, and WriteNameTree later fills exactly those
 * objects, so both must be given the same count. Small trees are a single root; larger ones add
 * leaves, and the largest a level of kids between the two.
 */
#include "output/name_tree.h"

#include <new>
#include <unordered_set>
#include <utility>

#include "document/pdf.h"
#include "foundation/dual_string.h"
#include "foundation/encoding_tables.h"
#include "foundation/error_codes.h"
#include "foundation/quick_sort.h"

namespace ZADADU {

namespace {

int32_t CeilDiv(int32_t a, int32_t b) { return (a + b - 1) / b; }

// The order of the entries by key.
void SortOrder(std::vector<int32_t>& order, const std::vector<NameKey>& keys, int32_t first, int32_t last) {
  QuickSort(order.data(), first, last, [&](int32_t a, int32_t b) {
    // std::string compares bytes as unsigned values, so bytes from 0x80 up sort after ASCII.
    return keys[static_cast<size_t>(a)].bytes < keys[static_cast<size_t>(b)].bytes;
  });
}

// For k = 2 this is " (2)", 4 bytes, or 8 bytes when wide, as each character gets a zero high byte
// to match the UTF-16BE keys.
std::string Suffix(int32_t k, bool wide) {
  const std::string ascii = " (" + std::to_string(k) + ")";
  if (!wide) return ascii;
  std::string units;
  for (char c : ascii) {
    units.push_back('\0');
    units.push_back(c);
  }
  return units;
}

}  // namespace

// Returns the next free number, or a negative code. Earlier numbers are cleared first, so
// numbering can be repeated. A count that fits one leaf leaves leafNumbers empty, which tells
// WriteNameTree to put the entries in the root.
int32_t NameTreeLayout::Number(int32_t next, int32_t count) {
  Clear();
  if (next < 0) return next;
  rootNumber = next++;
  if (count <= kNameTreeLeafSize) return next;
  if (count > kNameTreeMaxEntries) return kNameTreeTooLarge;
  const int32_t leaves = CeilDiv(count, kNameTreeLeafSize);
  // Below the square of the leaf size, the root can list the leaves itself. With a leaf size of
  // 10, say, 99 entries make 10 leaves and no kids, while 100 make 10 leaves and one kid.
  const int32_t kids = count < kNameTreeLeafSize * kNameTreeLeafSize ? 0 : CeilDiv(leaves, kNameTreeLeafSize);
  try {
    kidNumbers.resize(static_cast<size_t>(kids));
    leafNumbers.resize(static_cast<size_t>(leaves));
  } catch (const std::bad_alloc&) {
    Clear();
    return kOutOfMemory;
  }
  for (int32_t& number : kidNumbers) number = next++;
  for (int32_t& number : leafNumbers) number = next++;
  return next;
}

void NameTreeLayout::Clear() noexcept {
  rootNumber = 0;
  kidNumbers.clear();
  kidNumbers.shrink_to_fit();
  leafNumbers.clear();
  leafNumbers.shrink_to_fit();
}

// Wide keys start with the bytes FE FF and hold each unit high byte first. Narrow text is
// converted to PDFDocEncoding unless it is already marked so, and wins when both forms are
// present. A text with neither form gives an empty key.
NameKey KeyOf(const DualString& text) {
  NameKey key;
  if (text.wide != nullptr && text.ansi == nullptr) {
    key.wide = true;
    key.bytes.reserve(2 + 2 * static_cast<size_t>(text.length));
    key.bytes.push_back('\xFE');
    key.bytes.push_back('\xFF');
    for (uint32_t i = 0; i < text.length; ++i) {
      key.bytes.push_back(static_cast<char>(text.wide[i] >> 8));
      key.bytes.push_back(static_cast<char>(text.wide[i] & 0xFF));
    }
    return key;
  }
  if (text.ansi == nullptr) return key;
  key.bytes.assign(text.ansi, text.length);
  if (!text.pdfDocEncoded) {
    for (char& c : key.bytes) c = static_cast<char>(WinAnsiToPdfDoc[static_cast<uint8_t>(c)]);
  }
  return key;
}

EngineResult SetKey(DualString& text, const NameKey& key) {
  if (!key.wide) {
    if (const EngineResult r = text.SetA(key.bytes.data(), static_cast<uint32_t>(key.bytes.size())); r < 0) return r;
    // Without this mark, KeyOf would convert the bytes a second time.
    text.pdfDocEncoded = 1;
    return 0;
  }
  std::u16string units;
  // Starts at 2 to skip the FE FF mark, then joins each byte pair into one unit.
  for (size_t i = 2; i + 1 < key.bytes.size(); i += 2)
    units.push_back(static_cast<char16_t>((static_cast<uint8_t>(key.bytes[i]) << 8) | static_cast<uint8_t>(key.bytes[i + 1])));
  return text.SetW(units.data(), static_cast<uint32_t>(units.size()));
}

// The keys stay in place: order lists their indexes in sorted sequence, while renamed is indexed
// like keys, not like order.
void OrderNameKeys(std::vector<NameKey>& keys, std::vector<int32_t>& order, std::vector<bool>& renamed) {
  const auto n = static_cast<int32_t>(keys.size());
  order.resize(keys.size());
  for (int32_t i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
  renamed.assign(keys.size(), false);
  SortOrder(order, keys, 0, n - 1);

  std::unordered_set<std::string> used;
  // Holds the original keys too, so a new name cannot clash with one further on. For "a", "a" and
  // "a (2)", the second "a" tries "a (2)", finds it taken and becomes "a (3)".
  for (const NameKey& key : keys) used.insert(key.bytes);
  bool changed = false;
  for (int32_t i = 0; i < n;) {
    const std::string base = keys[static_cast<size_t>(order[static_cast<size_t>(i)])].bytes;
    int32_t j = i + 1;
    int32_t suffix = 2;
    // Equal keys are neighbours after the sort. The first of a run keeps its name, the others get
    // suffixes from 2 up.
    for (; j < n && keys[static_cast<size_t>(order[static_cast<size_t>(j)])].bytes == base; ++j) {
      NameKey& key = keys[static_cast<size_t>(order[static_cast<size_t>(j)])];
      std::string candidate;
      do candidate = base + Suffix(suffix++, key.wide);
      while (used.count(candidate) != 0);
      used.insert(candidate);
      key.bytes = std::move(candidate);
      renamed[static_cast<size_t>(order[static_cast<size_t>(j)])] = true;
      changed = true;
    }
    i = j;
  }
  // A suffix can move a key past its neighbours: of "a", "a" and "a (1)", the second becomes "a
  // (2)", which belongs after "a (1)".
  if (changed) SortOrder(order, keys, 0, n - 1);
}

// The callbacks take positions in the tree, so they must deliver keys in ascending order, as
// readers search by the limits. writeKey also gets the number of the object its key is written
// into.
EngineResult WriteNameTree(CPDF& document, const NameTreeLayout& layout, int32_t count,
                           const std::function<EngineResult(int32_t, int32_t)>& writeKey,
                           const std::function<int32_t(int32_t)>& valueOf, bool numbers) {
  CStream& out = *document.outputStream;
  auto writePairs = [&](int32_t first, int32_t end, int32_t node) -> EngineResult {
    if (numbers)
      out.Write("/Nums[", 6);
    else
      out.Write("/Names[", 7);
    for (int32_t i = first; i < end; ++i) {
      if (const EngineResult r = writeKey(i, node); r < 0) return r;
      // No space is put around the reference, so writeKey must supply any separator its keys need.
      out.Printf("%d 0 R", valueOf(i));
    }
    out.Write("]", 1);
    return out.GetError();
  };
  auto writeLimits = [&](int32_t first, int32_t last, int32_t node) -> EngineResult {
    out.Write("/Limits[", 8);
    if (const EngineResult r = writeKey(first, node); r < 0) return r;
    if (const EngineResult r = writeKey(last, node); r < 0) return r;
    out.Write("]", 1);
    return out.GetError();
  };
  auto writeKids = [&](const int32_t* numbers, int32_t n) {
    out.Write("/Kids[", 6);
    for (int32_t i = 0; i < n; ++i) out.Printf(i == 0 ? "%d 0 R" : " %d 0 R", numbers[i]);
    out.Write("]", 1);
  };

  document.BeginObject(layout.rootNumber);
  // A lone root holds the pairs directly and has no limits. A count of 0 writes an empty array.
  if (layout.leafNumbers.empty()) {
    if (const EngineResult r = writePairs(0, count, layout.rootNumber); r < 0) return r;
    out.Write(">>\rendobj\r", 10);
    return out.GetError();
  }
  const auto leaves = static_cast<int32_t>(layout.leafNumbers.size());
  const auto kids = static_cast<int32_t>(layout.kidNumbers.size());
  if (kids == 0)
    writeKids(layout.leafNumbers.data(), leaves);
  else
    writeKids(layout.kidNumbers.data(), kids);
  out.Write(">>\rendobj\r", 10);

  auto leafEnd = [&](int32_t leaf) {
    // The last leaf may be short: with a leaf size of 10 and 25 entries, leaf 2 starts at 20 and
    // ends before 25. The product is taken in 64 bits so that it cannot overflow.
    const int64_t end = static_cast<int64_t>(leaf + 1) * kNameTreeLeafSize;
    return end < count ? static_cast<int32_t>(end) : count;
  };
  for (int32_t j = 0; j < kids; ++j) {
    const int32_t firstLeaf = j * kNameTreeLeafSize;
    const int32_t endLeaf = firstLeaf + kNameTreeLeafSize < leaves ? firstLeaf + kNameTreeLeafSize : leaves;
    const int32_t node = layout.kidNumbers[static_cast<size_t>(j)];
    document.BeginObject(node);
    writeKids(layout.leafNumbers.data() + firstLeaf, endLeaf - firstLeaf);
    const int32_t firstEntry = firstLeaf * kNameTreeLeafSize;
    // Reached when the layout has more nodes than the count fills, which means it was numbered for
    // a larger count.
    if (firstEntry >= count) return kUnknownFailure;
    // A kid's limits run from the first entry of its first leaf to the last entry of its last
    // leaf.
    if (const EngineResult r = writeLimits(firstEntry, leafEnd(endLeaf - 1) - 1, node); r < 0) return r;
    out.Write(">>\rendobj\r", 10);
  }
  for (int32_t k = 0; k < leaves; ++k) {
    const int32_t first = k * kNameTreeLeafSize;
    const int32_t end = leafEnd(k);
    if (first >= end) return kUnknownFailure;
    const int32_t node = layout.leafNumbers[static_cast<size_t>(k)];
    document.BeginObject(node);
    // Limits are inclusive, hence end - 1, while writePairs takes the end as exclusive.
    if (const EngineResult r = writeLimits(first, end - 1, node); r < 0) return r;
    if (const EngineResult r = writePairs(first, end, node); r < 0) return r;
    out.Write(">>\rendobj\r", 10);
  }
  return out.GetError();
}

}  // namespace ZADADU
