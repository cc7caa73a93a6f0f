/*
 * Finds the extension or the file name inside a path by scanning it, and returns pointers into the
 * caller's text, so a result lives only as long as that text. The extension search goes backwards
 * over a given length, the name search forwards to the terminating zero.
 */
#include "foundation/file_names.h"

namespace ZADADU {
namespace {

// Reads only the given length, for either character type. "archive.tar.gz" gives "gz"; a final dot
// gives a pointer just behind the counted text.
template <typename Ch>
const Ch* FindExt(const Ch* path, uint32_t length) {
  if (!path || length <= 2) return nullptr;
  // Stopping at 1 keeps path[i - 1] inside the text and the unsigned counter from wrapping below
  // zero.
  for (uint32_t i = length - 1; i >= 1; --i) {
    if (path[i] != Ch('.')) continue;
    Ch before = path[i - 1];
    // Ends the whole search rather than trying an earlier dot, so "a.b/.txt" has no extension.
    if (before == Ch('.') || before == Ch('/') || before == Ch(':') || before == Ch('\\')) {
      return nullptr;
    }
    return path + i + 1;
  }
  return nullptr;
}

}  // namespace

const char* FindFileExtA(const char* path, uint32_t length) { return FindExt(path, length); }

const char16_t* FindFileExtW(const char16_t* path, uint32_t length) {
  return FindExt(path, length);
}

// A path that ends in a separator gives an empty string, not null. A colon does not separate, so
// "C:x" comes back whole.
const char* FileNameFromPath(const char* path) {
  if (!path) return nullptr;
  const char* name = path;
  for (const char* p = path; *p; ++p) {
    if (*p == '/' || *p == '\\') name = p + 1;
  }
  return name;
}

}  // namespace ZADADU
