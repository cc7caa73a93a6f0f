// One font face found on the system: where its program lives and its style.
// The finder fills these; the loaders open faces from them.
#pragma once

#include <cstdint>
#include <string>

namespace ZADADU {

enum : int32_t {
  kFontRecordTrueType = 0,    // a file holding one face
  kFontRecordCollection = 1,  // a face of a TrueType collection
  kFontRecordType1 = 4,
};

struct FontRecord {
  uint32_t fileOffset = 0;  // where the font data begins in the file
  std::string path;
  uint32_t fileSize = 0;
  int32_t recordKind = -1;
  int32_t faceIndex = 0;
  int32_t fixedPitch = 0;
  int32_t embedFlags = 0;
  std::string fullName;
  int32_t style = 0;  // bit 0 italic, bit 1 bold
};

}  // namespace ZADADU
