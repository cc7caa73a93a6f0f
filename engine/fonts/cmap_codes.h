// The codes of a Type 0 font's strings as its CMap reads them: by the
// CMap's code space ranges (one to four bytes a code), each code selecting
// the CID its cidrange and cidchar entries give it (0, the .notdef CID,
// where none does). An embedded CMap is read after the CMaps it uses, so
// that its entries win for their own codes. Without code space ranges (the
// Identity CMaps, a predefined CMap the engine does not know, or an
// embedded one that names none) codes are two bytes and are their own CIDs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/result.h"

namespace ZADADU {

class CMapCodes {
 public:
  // The CID of a code of a predefined CMap whose CIDs the engine has no
  // table of: such codes are measured at the default width.
  static constexpr uint32_t kUnknownCID = 0xFFFFFFFF;

  struct Stream {
    const uint8_t* data = nullptr;
    size_t length = 0;
  };

  // Reads the code space ranges and CID entries of a CMap stream (entries
  // that cannot be read are left out); 0 or kOutOfMemory.
  EngineResult Read(const uint8_t* data, size_t length) { return Read(std::string(), {Stream{data, length}}); }
  // Reads a CMap together with those it uses: predefined names the
  // predefined CMap at the root ("" for none), streams the embedded ones
  // from the root on, the font's own last. 0 or kOutOfMemory.
  EngineResult Read(const std::string& predefined, const std::vector<Stream>& streams);
  // Reads an embedded CMap over the codes of the CMap it uses, read before
  // (null for none; predefined then names a predefined one, "" for none),
  // so that each CMap of a chain is read once for all those above it. 0 or
  // kOutOfMemory.
  EngineResult ReadOver(const CMapCodes* used, const std::string& predefined, Stream own);

  // Codes are read by code space ranges and each code's CID is known.
  bool KnowsCIDs() const noexcept { return shortest_ != 0 && base_ != Base::kUnknown; }

  // The CID of a code (itself without code space ranges).
  uint32_t CIDOfCode(uint32_t code) const noexcept { return shortest_ == 0 ? code : CIDOf(code); }

  // Appends the text of a code of a CMap whose codes are Unicode (UCS-2,
  // UTF-16, UTF-8 or UTF-32); false for other CMaps and codes that are no
  // character.
  bool AppendCodeText(uint32_t code, std::u16string* out) const;

  // Calls each(code, cid) for the codes of bytes in order (an incomplete
  // last code included, as far as it goes; without code space ranges an
  // odd last byte is dropped); the number of codes.
  template <class Each>
  int32_t ForEachCode(const uint8_t* bytes, int32_t length, Each each) const {
    int32_t count = 0;
    if (bytes == nullptr) return 0;
    for (int32_t i = 0; i < length; ++count) {
      uint32_t code = 0;
      if (shortest_ == 0) {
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
  // The CID of codes no entry covers.
  enum class Base : uint8_t { kNotdef, kIdentity, kUnknown };
  enum class Text : uint8_t { kNone, kUCS2, kUTF16, kUTF8, kUTF32 };
  struct Space {
    int32_t size = 0;  // bytes
    uint8_t low[4] = {}, high[4] = {};
  };
  // Neighbouring codes of one size inside the code space.
  struct Run {
    uint32_t low = 0, high = 0;
  };
  struct CIDEntry {
    uint32_t low = 0, high = 0;
    uint64_t cid = 0;  // of the low code
  };

  void Clear() noexcept;
  bool ReadPredefined(const std::string& name, std::vector<Space>& spaces);
  void ReadStream(const uint8_t* data, size_t length, std::vector<Space>& spaces, std::vector<CIDEntry>& entries);
  // Indexes the spaces and lays the entries over each other, later ones
  // winning for their codes.
  void Build(std::vector<Space>& spaces, std::vector<CIDEntry>& entries);
  void IndexSpaces(std::vector<Space>& spaces);
  void OverlayEntries(std::vector<CIDEntry>& entries);
  bool InSpace(const uint8_t* bytes, int32_t size) const noexcept;
  // The code at the start of bytes (length > 0) and its byte count;
  // *inSpace: a code space range holds it.
  int32_t CodeAt(const uint8_t* bytes, int32_t length, uint32_t* code, bool* inSpace) const noexcept;
  uint32_t CIDOf(uint32_t code) const noexcept;

  std::vector<Space> spaces_;  // every range read, sorted, each once: what a CMap over it starts from
  std::vector<Run> runs_[4];   // by code size, sorted and apart
  std::vector<Space> loose_;   // ranges too scattered to hold as runs
  // Per code size, byte position and byte value, the loose ranges (bits by
  // their index) whose bytes there admit the value: a code is in one when
  // the sets of its bytes meet. Empty without loose ranges.
  std::vector<uint64_t> looseBits_;
  uint8_t byFirst_[256] = {};  // the shortest range size whose first byte fits, 0 for none
  int32_t shortest_ = 0;       // 0: no code space
  std::vector<CIDEntry> cids_;  // sorted and apart
  Base base_ = Base::kNotdef;
  Text text_ = Text::kNone;
};

}  // namespace ZADADU
