/*
 * Keeps a list of document information entries in which the numeric key, or for kInfoCustom the
 * name, identifies an entry. Setting a text and importing an entry both search the list before
 * appending, so a key already there gets the new value in the first case and is left alone in the
 * second. An entry that was appended but could not be filled is taken off again, so no half-built
 * one stays behind.
 */
#include "document/doc_info_list.h"

#include <cstring>

namespace ZADADU {

namespace {

// Only one slash is dropped: "/Dept" becomes "Dept", "//Dept" becomes "/Dept".
const char* WithoutSlash(const char* name) { return name[0] == '/' ? name + 1 : name; }

bool Matches(const DocInfoEntry& entry, int32_t key, const char* customKey) {
  if (entry.key != key) return false;
  if (key != kInfoCustom) return true;
  if (customKey == nullptr || entry.customKey.text == nullptr) return false;
  // Stored names carry one leading '/'; a caller may pass it or not.
  return std::strcmp(WithoutSlash(entry.customKey.text), WithoutSlash(customKey)) == 0;
}

}  // namespace

int32_t DocInfoList::IndexOf(int32_t key, const char* customKey) const {
  // Probes from both ends, as the list is short and recent entries are
  // looked up again.
  for (int32_t low = 0, high = entries.GetCount() - 1; low <= high; ++low, --high) {
    // With five entries the probes run 0, 4, 1, 3, 2, 2; an empty list starts with high at -1 and
    // makes no probe.
    if (Matches(*entries[low], key, customKey)) return low;
    if (Matches(*entries[high], key, customKey)) return high;
  }
  return -1;
}

DocInfoEntry* DocInfoList::Find(int32_t key, const char* customKey) const {
  const int32_t index = IndexOf(key, customKey);
  return index >= 0 ? entries[index] : nullptr;
}

void DocInfoList::Delete(int32_t key, const char* customKey) {
  const int32_t index = IndexOf(key, customKey);
  if (index >= 0) entries.RemoveAt(index);
}

DocInfoEntry* DocInfoList::FindOrAdd(int32_t key, const char* customKey, bool* added) {
  *added = false;
  if (DocInfoEntry* entry = Find(key, customKey)) return entry;
  auto* entry = entries.AddNew();
  if (entry == nullptr) return nullptr;
  entry->key = key;
  // strlen needs a name here: Set has already refused a null or empty customKey.
  if (key == kInfoCustom &&
      entry->customKey.Set(customKey, static_cast<uint32_t>(std::strlen(customKey)), false) != 0) {
    entries.PopDelete();
    return nullptr;
  }
  *added = true;
  return entry;
}

EngineResult DocInfoList::AddImported(const DocInfoEntry& entry) {
  const bool custom = entry.key == kInfoCustom;
  if (custom && entry.customKey.text == nullptr) return 0;
  if (Find(entry.key, custom ? entry.customKey.text : nullptr) != nullptr) return 0;
  auto* added = entries.AddNew();
  if (added == nullptr) return kOutOfMemory;
  added->key = entry.key;
  if ((custom && entry.customKey.CopyTo(added->customKey) < 0) || entry.value.CopyTo(added->value) < 0) {
    entries.PopDelete();
    return kOutOfMemory;
  }
  return 0;
}

template <class Char>
EngineResult DocInfoList::Set(int32_t key, const char* customKey, const Char* text, uint32_t n) {
  // Tested before the text, so a custom key without a name fails even when the text is empty and
  // would otherwise mean deletion.
  if (key == kInfoCustom && (customKey == nullptr || customKey[0] == 0)) return kNullString;
  if (text == nullptr || n == 0) {
    Delete(key, customKey);
    return 0;
  }
  bool added;
  DocInfoEntry* entry = FindOrAdd(key, customKey, &added);
  if (entry == nullptr) return kOutOfMemory;
  EngineResult result;
  if constexpr (sizeof(Char) == 1)
    result = entry->value.SetA(text, n);
  else
    result = entry->value.SetW(text, n);
  // Only an entry appended by this call is removed, and it is the last one, which is what
  // PopDelete takes; an entry that was there before stays in the list.
  if (result != 0 && added) entries.PopDelete();
  return result;
}

EngineResult DocInfoList::SetA(int32_t key, const char* customKey, const char* text, uint32_t n) {
  return Set(key, customKey, text, n);
}

EngineResult DocInfoList::SetW(int32_t key, const char* customKey, const char16_t* text, uint32_t n) {
  return Set(key, customKey, text, n);
}

}  // namespace ZADADU
