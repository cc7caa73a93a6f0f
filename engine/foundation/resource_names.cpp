/*
 * Keeps the names under which one resource is listed, as a linked list in order of arrival, with
 * the owner's own name held apart as a flag. AddName sends a name to the flag or to the list, and
 * ContainsToken looks at both, while FindToken and SetFileFace search the list alone. Writing
 * walks the list first and puts the owner's name last.
 */
#include "foundation/resource_names.h"

#include <cstring>

#include "foundation/alloc.h"
#include "foundation/stream.h"

namespace ZADADU {
namespace {

// The token need not end in a zero, so the lengths are compared first; that also keeps memcmp
// within both texts.
bool SameToken(const char* name, const uint8_t* start, size_t n) {
  return name && std::strlen(name) == n && std::memcmp(name, start, n) == 0;
}

}  // namespace

EngineResult ResourceNameList::AddName(const char* text, uint32_t n) {
  if (!text) return 0;
  const auto* token = reinterpret_cast<const uint8_t*>(text);
  if (owner && SameToken(owner->GetResourceName(), token, n)) {
    ownerNameUsed = true;
    return 0;
  }
  for (Node* node = first; node; node = node->next) {
    if (SameToken(node->name, token, n)) return 0;
  }
  auto* node = static_cast<Node*>(MemAlloc(sizeof(Node)));
  char* copy = static_cast<char*>(MemAlloc(static_cast<size_t>(n) + 1));
  // If either allocation fails, the other block is given back and the list stays as it was.
  if (!node || !copy) {
    MemFree(node);
    MemFree(copy);
    return kOutOfMemory;
  }
  std::memcpy(copy, text, n);
  copy[n] = 0;
  node->name = copy;
  node->next = nullptr;
  node->fileFace = nullptr;
  node->fileFaceStyle = 0;
  // Appending at the tail keeps the entries in the order in which they were added.
  if (last) {
    last->next = node;
  } else {
    first = node;
  }
  last = node;
  return 0;
}

bool ResourceNameList::Contains(const char* text) const {
  if (!text) return false;
  const auto* start = reinterpret_cast<const uint8_t*>(text);
  return ContainsToken(start, start + std::strlen(text));
}

bool ResourceNameList::ContainsToken(const uint8_t* start, const uint8_t* end) const {
  if (!start || end < start) return false;
  size_t n = static_cast<size_t>(end - start);
  if (ownerNameUsed && owner && SameToken(owner->GetResourceName(), start, n)) return true;
  return FindToken(start, end) != nullptr;
}

const ResourceNameList::Node* ResourceNameList::FindToken(const uint8_t* start, const uint8_t* end) const {
  if (!start || end < start) return nullptr;
  for (Node* node = first; node; node = node->next) {
    if (SameToken(node->name, start, static_cast<size_t>(end - start))) return node;
  }
  return nullptr;
}

EngineResult ResourceNameList::SetFileFace(const char* text, uint32_t n, const char* face, int32_t style) {
  const auto* token = reinterpret_cast<const uint8_t*>(text);
  auto* node = const_cast<Node*>(FindToken(token, token + n));
  if (!node || !face) return 0;
  const size_t length = std::strlen(face);
  // The copy is made before the old face is freed, so a failed allocation keeps the old face, and
  // face may even point to it.
  char* copy = static_cast<char*>(MemAlloc(length + 1));
  if (!copy) return kOutOfMemory;
  std::memcpy(copy, face, length + 1);
  MemFree(node->fileFace);
  node->fileFace = copy;
  node->fileFaceStyle = style;
  return 0;
}

int32_t ResourceNameList::WriteEntries(CStream& stream) const {
  return WriteEntriesFor(stream, owner ? owner->GetObjectNumber() : 0);
}

int32_t ResourceNameList::WriteEntriesFor(CStream& stream, int32_t objectNumber) const {
  int32_t total = 0;
  // Names may be long: they go out with Write, the reference with Printf.
  auto entry = [&](const char* name) {
    // After an error total stays negative, so the remaining entries are skipped and that code is
    // returned.
    if (total < 0 || !name) return;
    int32_t r = stream.Write(name, static_cast<uint32_t>(std::strlen(name)));
    if (r >= 0) {
      // For "/F1" and object 12 this completes "/F1 12 0 R": 3 bytes from Write and 7 from here,
      // 10 in total.
      int32_t s = stream.Printf(" %d 0 R", objectNumber);
      r = s < 0 ? s : r + s;
    }
    total = r < 0 ? r : total + r;
  };
  for (Node* node = first; node; node = node->next) entry(node->name);
  if (ownerNameUsed && owner) entry(owner->GetResourceName());
  return total;
}

void ResourceNameList::FreeNodes() noexcept {
  for (Node* node = first; node;) {
    // The link is read before its node is freed.
    Node* next = node->next;
    MemFree(node->name);
    MemFree(node->fileFace);
    MemFree(node);
    node = next;
  }
  first = nullptr;
  last = nullptr;
}

}  // namespace ZADADU
