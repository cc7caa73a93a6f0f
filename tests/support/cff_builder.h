// Small CFF programs made by code: a name-keyed font of given charstrings
// with optional Subrs, DICT extras and charset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zizi_test {

using Bytes = std::vector<uint8_t>;

// An INDEX of the entries with the given offset size.
Bytes CffIndex(const std::vector<Bytes>& entries, uint8_t offSize = 1);
// A DICT integer operand (the five-byte form for large values).
Bytes CffInt(int32_t v);

// Type 2 charstring bytes.
class Type2 {
 public:
  Type2& N(int32_t v);
  Type2& Op(int32_t op);  // 256 + x for "12 x"
  Type2& Raw(std::initializer_list<uint8_t> bytes);
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

struct CffSpec {
  std::vector<Bytes> charStrings;
  std::vector<Bytes> localSubrs;
  std::vector<Bytes> globalSubrs;
  std::vector<std::string> strings;  // SIDs from 391
  // Charset SIDs of glyphs 1..n-1; empty: ISOAdobe (offset 0).
  std::vector<uint16_t> charset;
  Bytes topExtra;  // operands and operators added to the Top DICT
  int32_t defaultWidthX = 0;
  int32_t nominalWidthX = 0;
  uint8_t headerSize = 4;
  // CID-keyed: ROS Adobe-Identity-0, this CIDCount, one Font DICT holding
  // the Private DICT; charset then lists the CIDs of glyphs 1..n-1.
  bool cidKeyed = false;
  int32_t cidCount = 65535;
};

Bytes BuildCff(const CffSpec& spec);

}  // namespace zizi_test
