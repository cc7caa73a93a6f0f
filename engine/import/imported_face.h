// The face an imported file names for a font: its name without a subset tag
// or style suffix, its style bits and whether a program comes along.
#pragma once

#include <cstdint>
#include <string>

namespace ZADADU {

class ImportedFontRecord;

struct ImportedFace {
  std::string name;  // at most 64 bytes
  int32_t style = 0;  // bit 0 italic, bit 1 bold
  bool embedded = false;
};

// forceBold: the descriptor's ForceBold flag makes the face bold.
ImportedFace ReadImportedFace(const ImportedFontRecord& record, bool forceBold);

}  // namespace ZADADU
