// The tags of formatted text: a backslash, a three-character name and, for
// names ending in "[", an argument list closed by "]". A backslash that
// starts no known tag, or a tag whose arguments do not parse or lie out of
// their range, is ordinary text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ZADADU {

enum class FTextTagKind : int32_t {
  kLeft, kCenter, kRight, kJustify,  // alignment 0-3, in this order
  kUnderline, kStrikeOut, kUnderlineStrikeOut, kNewPage,
  kListItem, kTabLength, kLeading, kCharSpacing, kRise, kFont, kFontSize, kFillColor, kScaling, kBookmark,
  kEndList,
};

struct FTextTag {
  FTextTagKind kind = FTextTagKind::kLeft;
  size_t length = 0;  // units from the backslash to the end of the tag
  double number = 0;  // LD, CS, TR, FS, TS; LI: the indent
  int32_t integer = 0;  // TL, FC; LI: the bullet character
  double distance = 10;  // LI
  // FT: the argument, trimmed of blanks, from its offset in the tag; a
  // handle when it starts with a digit.
  size_t nameAt = 0, nameLength = 0;
  bool fontHandle = false;
};

// Reads the tag at text[0] (a backslash) with end - text units left; true
// with *tag filled, false when it is ordinary text.
bool ParseFTextTag(const char* text, const char* end, FTextTag* tag);
bool ParseFTextTag(const char16_t* text, const char16_t* end, FTextTag* tag);

}  // namespace ZADADU
