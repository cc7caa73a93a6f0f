// CCffSubset: a CID-keyed CFF program holding only the glyphs a document
// shows of a CFF program (name- or CID-keyed), for a CIDFontType0C font
// file.
//
// Each kept glyph keeps its charstring, with the subroutines it calls
// written in place (so no subroutine is kept), its Private DICT (its width
// base and hints) and, under a CID-keyed source, its Font DICT. Its CID is
// its glyph id in the source, so the document's strings, /W and CIDSet,
// keyed by source glyph ids, stay as they are. Glyph 0 is always kept.
//
// Every INDEX, DICT and charstring is read within the program's bytes; the
// work of writing subroutines in place is bounded by the program's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ZADADU {

class CCffSubset {
 public:
  // The program cff of size bytes, glyphs by their source ids (unordered,
  // repeats and ids past the program are passed over).
  CCffSubset(const uint8_t* cff, size_t size) noexcept : cff_(cff), size_(size) {}

  // Writes the subset into *out: true when written, false when the
  // program is damaged or uses what the writer does not rewrite (Type 1
  // charstrings, arithmetic and storage operators, an accented endchar,
  // subroutines nested past 10 levels or expanding past the work bound);
  // the caller then embeds the program whole. Out of memory throws
  // std::bad_alloc.
  bool Write(const std::vector<uint16_t>& glyphs, std::vector<uint8_t>* out);

 private:
  struct Index {
    uint32_t count = 0;
    uint32_t offSize = 0;
    size_t offsets = 0;  // the first offset's byte
    size_t data = 0;     // entry i starts at data + offset[i]
    size_t end = 0;      // the byte after the INDEX
  };
  struct Span {
    size_t begin = 0, end = 0;
  };
  // One Font DICT of the subset: its FontMatrix as the source writes it,
  // and its Private DICT without Subrs.
  struct FontDict {
    Span matrix;
    std::vector<uint8_t> privateDict;
    Index localSubrs;
    bool hasLocalSubrs = false;
  };

  bool ReadIndex(size_t at, Index* index) const;
  bool Entry(const Index& index, uint32_t i, Span* span) const;
  bool ReadFontDict(Span dict, FontDict* font, bool* hasPrivate) const;
  bool ReadFDSelect(size_t at, uint32_t glyphCount, std::vector<uint8_t>* fds) const;
  // Writes glyph's charstring with its subroutines in place.
  bool Flatten(Span charString, const FontDict& font, std::vector<uint8_t>* out);

  const uint8_t* cff_;
  size_t size_;
  Index globalSubrs_;
  uint64_t workLeft_ = 0;  // charstring bytes the flattening may still read
};

}  // namespace ZADADU
