// One font face found on the system: where its program lives, its family
// names and its style. The finder fills these; the loaders open faces from
// them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ZADADU {

enum : int32_t {
  kFontRecordTrueType = 0,    // a file holding one face
  kFontRecordCollection = 1,  // a face of a TrueType collection
  kFontRecordType1 = 4,
};

struct FontRecord {
  // Family names of the face in every language found, each once; the first
  // is the one the lists are sorted and enumerated by.
  std::vector<std::u16string> names;
  uint32_t fileOffset = 0;  // where the font data begins in the file
  std::string path;
  uint32_t fileSize = 0;
  int32_t recordKind = -1;
  int32_t faceIndex = 0;
  int32_t fixedPitch = 0;
  int32_t embedFlags = 0;  // bit 0: the face's licence forbids embedding
  // The rest of the family's chain: the head's other styles, the record
  // stored last first.
  std::unique_ptr<FontRecord> nextStyle;
  std::string fullName;  // the PostScript name without blanks
  int32_t style = 0;     // bit 0 italic, bit 1 bold

  // Adds a name unless it is empty or already held.
  void AddName(const std::u16string& name);
  bool SharesName(const FontRecord& other) const;
  const char16_t* FirstName() const noexcept { return names.empty() ? nullptr : names[0].c_str(); }
  // Frees path and full name, kind -1, every other field 0, no names.
  void Reset();
  // Moves the file data (offset, path, size, face, pitch, embedding, full
  // name) into target.
  void TakeFileData(FontRecord& target);
  // The record of the chain to load for a style (0-3); inexact is set when
  // its style is not the one asked for. Null when the chain has none.
  static const FontRecord* FindStyle(const FontRecord* chain, int32_t style, bool* inexact);
};

}  // namespace ZADADU
