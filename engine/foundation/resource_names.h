// Resource-name lists: one resource listed under several names in a
// resource dictionary.
#pragma once

#include <cstdint>

#include "foundation/result.h"

namespace ZADADU {

class CStream;

// What a resource record gives its name list: its own name (beginning with
// '/') and its object number, read when the entries are written.
class CResourceOwner {
 public:
  virtual ~CResourceOwner() = default;
  virtual const char* GetResourceName() const = 0;
  virtual int32_t GetObjectNumber() const = 0;
};

class ResourceNameList {
 public:
  explicit ResourceNameList(const CResourceOwner* owner = nullptr) noexcept : owner(owner) {}
  ~ResourceNameList() { FreeNodes(); }
  ResourceNameList(const ResourceNameList&) = delete;
  ResourceNameList& operator=(const ResourceNameList&) = delete;

  // The owner's own name sets ownerNameUsed; a listed name is kept once.
  // Returns 0 or kOutOfMemory.
  EngineResult AddName(const char* text, uint32_t n);
  bool Contains(const char* text) const;
  bool ContainsToken(const uint8_t* start, const uint8_t* end) const;
  // "name N 0 R" for each listed name, then the owner's when used, with no
  // separator (each name begins with '/'). Returns bytes written or a code.
  int32_t WriteEntries(CStream& stream) const;
  int32_t WriteEntriesFor(CStream& stream, int32_t objectNumber) const;
  void FreeNodes() noexcept;

  struct Node {
    char* name;
    Node* next;
    // The face an import file named under this name, where the listed
    // font stands in for the file's; null for none.
    char* fileFace;
    int32_t fileFaceStyle;
  };
  // The listed name (not the owner's own) equal to the token; null.
  const Node* FindToken(const uint8_t* start, const uint8_t* end) const;
  // Gives the listed name text the file's face; 0, or kOutOfMemory.
  EngineResult SetFileFace(const char* text, uint32_t n, const char* face, int32_t style);
  const CResourceOwner* owner;
  bool ownerNameUsed = false;
  Node* first = nullptr;
  Node* last = nullptr;
};

}  // namespace ZADADU
