// Edits of objects kept as stored syntax after they were imported: the
// object a key refers to, a key set or replaced, a stream's dictionary and
// data replaced. Keys are given as plain names with their slash ("/CIDSet")
// and written with '#' escapes; they are matched against the stored names
// with their escapes decoded. Only the top level of the dictionary is
// searched.
#pragma once

#include <cstdint>

#include "foundation/result.h"

namespace ZADADU {

struct RawObject;

// The stored object the value of key refers to: the value itself or, for
// an array, its first element. Null when the key is missing or its value
// is no reference.
RawObject* FindRawReference(const RawObject& dict, const char* key);
// Whether the dictionary has the key.
bool HasRawKey(const RawObject& dict, const char* key);

// Sets key to value, PDF tokens without strings ("12", "/Name", "[1 2]"),
// replacing the value it had. For a stream object the key goes into the
// stream's dictionary. 0, kOutOfMemory, or kBadDictionary when the object
// is no dictionary.
EngineResult SetRawKey(RawObject& dict, const char* key, const char* value);
// Sets key to a string of n bytes, written (encrypted) as the object's
// other strings are.
EngineResult SetRawKeyString(RawObject& dict, const char* key, const uint8_t* bytes, uint32_t n);
// Sets key to a reference to target.
EngineResult SetRawKeyReference(RawObject& dict, const char* key, RawObject* target);
// Removes key and its value; 0 also when it was missing.
EngineResult RemoveRawKey(RawObject& dict, const char* key);

// Makes the object a stream of data (n bytes) whose dictionary holds
// entries (tokens, "" for none) besides /Length, and /Filter when written
// compressed at compression (the document's compression level; 0 writes
// the data as it is). 0 or kOutOfMemory.
EngineResult ReplaceRawStream(RawObject& stream, const char* entries, const uint8_t* data, uint32_t n,
                              int32_t compression);

}  // namespace ZADADU
