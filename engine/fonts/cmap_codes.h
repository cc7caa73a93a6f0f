// The codes of a Type 0 font's strings as its embedded CMap reads them: by
// the CMap's code space ranges (one to four bytes a code), each code
// selecting the CID its cidrange and cidchar entries give it (0, the
// .notdef CID, where none does). Without code space ranges (a predefined
// CMap, or an embedded one that names none) codes are two bytes and are
// their own CIDs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/result.h"

namespace ZADADU {

class CMapCodes {
 public:
  // Reads the code space ranges and CID entries of a CMap stream (entries
  // that cannot be read are left out); 0 or kOutOfMemory.
  EngineResult Read(const uint8_t* data, size_t length);
  // Code space ranges were read: codes are read by them.
  bool HasCodeSpace() const noexcept { return !spaces_.empty(); }

  // The CID of a code (itself without code space ranges).
  uint32_t CIDOfCode(uint32_t code) const noexcept { return spaces_.empty() ? code : CIDOf(code); }

  // Calls each(code, cid) for the codes of bytes in order (an incomplete
  // last code included, as far as it goes; without code space ranges an
  // odd last byte is dropped); the number of codes.
  template <class Each>
  int32_t ForEachCode(const uint8_t* bytes, int32_t length, Each each) const {
    int32_t count = 0;
    if (bytes == nullptr) return 0;
    for (int32_t i = 0; i < length; ++count) {
      uint32_t code = 0;
      if (spaces_.empty()) {
        if (length - i < 2) break;
        code = static_cast<uint32_t>(bytes[i] << 8 | bytes[i + 1]);
        each(code, code);
        i += 2;
        continue;
      }
      bool inSpace = false;
      const int32_t size = CodeAt(bytes + i, length - i, &code, &inSpace);
      each(code, inSpace ? CIDOf(code) : 0);
      i += size;
    }
    return count;
  }

 private:
  struct Space {
    int32_t size = 0;  // bytes
    uint8_t low[4] = {}, high[4] = {};
  };
  struct CIDEntry {
    uint32_t low = 0, high = 0, cid = 0;
  };
  // The code at the start of bytes (length > 0) and its byte count;
  // *inSpace: a code space range holds it.
  int32_t CodeAt(const uint8_t* bytes, int32_t length, uint32_t* code, bool* inSpace) const noexcept;
  uint32_t CIDOf(uint32_t code) const noexcept;

  std::vector<Space> spaces_;
  std::vector<CIDEntry> cids_;  // by low code
};

}  // namespace ZADADU
