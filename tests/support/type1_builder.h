// Small Type 1 font programs made by code: charstrings from numbers and
// operators, the private part encrypted, as PFA, PFB or raw binary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zizi_test {

using Bytes = std::vector<uint8_t>;

// A charstring: numbers in the compact number forms and operators.
class CharString {
 public:
  CharString& N(int32_t v);        // shortest form
  CharString& N5(int32_t v);       // the five-byte form
  CharString& Op(int32_t op);      // 0-31, or 256 + x for "12 x"
  CharString& Raw(std::initializer_list<uint8_t> bytes);
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// "sbx wx hsbw ... endchar" drawing a box of the given height.
CharString BoxGlyph(int32_t sbx, int32_t width, int32_t height);

struct Type1Glyph {
  std::string name;
  Bytes charString;  // plain
};

enum class Type1Form { kPfa, kPfb, kBinary };

struct Type1Spec {
  std::string fontName = "ZiziTest-Regular";
  std::string familyName = "Zizi Test";  // empty: no /FamilyName
  std::string weight = "Regular";
  std::string italicAngle = "0";
  bool fixedPitch = false;
  std::string fontBBox = "{-10 -200 900 800}";
  std::string fontMatrix = "[0.001 0 0 0.001 0 0]";
  // Empty: StandardEncoding; otherwise the whole /Encoding value text.
  std::string encoding;
  int32_t lenIV = 4;
  std::vector<Type1Glyph> glyphs;
  std::vector<Bytes> subrs;
  Type1Form form = Type1Form::kPfb;
  int32_t binarySegments = 1;  // a PFB's encrypted part split into this many segments
  std::string clearLineEnd = "\n";  // after "eexec"
};

Bytes BuildType1(const Type1Spec& spec);
// The decrypted private text of a spec (what eexec encrypts).
std::string Type1PrivateText(const Type1Spec& spec);

}  // namespace zizi_test
