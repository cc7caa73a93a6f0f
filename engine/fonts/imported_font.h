// The records of a font taken from an import file: what its dictionary,
// descriptor, encoding, widths, CMaps and descendant CID font say. The font
// itself still goes out as the file wrote it (its dictionary and everything
// it refers to are stored objects); the records are what measuring, text
// extraction and the replacement of a missing program read. The document
// owns them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fonts/cmap_codes.h"
#include "foundation/result.h"
#include "foundation/stream.h"

namespace ZADADU {

// Code to UTF-16 text, from a ToUnicode or CMap stream. Codes are of one
// to four bytes, read as numbers. A range stays one piece however many codes
// it covers: its first code takes its text and each further code the text
// with its last unit one greater. A code entered more than once keeps the
// longer text, or of equal length the one whose first unit is greater (the
// one entered first when they tie); a range's single unit is compared as
// counted up from its first code, before any wrap past FFFF.
class CodeMap {
 public:
  // Enters the codes low to high (low <= high). May throw std::bad_alloc.
  void AddRange(uint32_t low, uint32_t high, const std::u16string& text);
  void Add(uint32_t code, const std::u16string& text) { AddRange(code, code, text); }
  // Settles which piece gives each code's text; done once the stream is
  // read, before any look-up. May throw std::bad_alloc.
  void Sort();
  // The text of a code into text; false when the map has none.
  bool FindText(uint32_t code, std::u16string& text) const;
  // The lowest code whose text starts with unit; false when none does.
  bool FindFirstUnit(char16_t unit, uint32_t* code) const noexcept;
  // Calls each(code, text) for each code up to last, in ascending order.
  template <class Each>
  void ForEachUpTo(uint32_t last, Each each) const {
    std::u16string text;
    for (const Segment& s : segments_) {
      if (s.low > last) break;
      const uint32_t end = s.high < last ? s.high : last;
      for (uint32_t c = s.low;; ++c) {
        TextAt(s, c, text);
        each(c, static_cast<const std::u16string&>(text));
        if (c == end) break;
      }
    }
  }
  // Calls each(low, high, text) for the runs of codes up to last, in
  // ascending order: text is low's, and each further code's is text with
  // its last unit that many greater (wrapping past FFFF).
  template <class Each>
  void ForEachRun(uint32_t last, Each each) const {
    std::u16string text;
    for (const Segment& s : segments_) {
      if (s.low > last) break;
      TextAt(s, s.low, text);
      each(s.low, s.high < last ? s.high : last, static_cast<const std::u16string&>(text));
    }
  }
  // True when one text serves more than half of the codes. May throw
  // std::bad_alloc.
  bool OneTextServesMost() const;
  bool IsEmpty() const noexcept { return segments_.empty(); }
  // The codes the map holds.
  uint64_t GetCount() const noexcept;
  void Clear() noexcept;

 private:
  struct Piece {
    uint32_t low = 0, high = 0;
    std::u16string text;
  };
  // Codes low to high read through pieces_[piece]; ascending, disjoint.
  struct Segment {
    uint32_t low = 0, high = 0;
    uint32_t piece = 0;
  };
  void TextAt(const Segment& s, uint32_t code, std::u16string& text) const;
  // Whether piece a's text wins over piece b's where both hold a code.
  bool Wins(uint32_t a, uint32_t b) const noexcept;

  std::vector<Piece> pieces_;  // as entered
  std::vector<Segment> segments_;
};

// An /Encoding dictionary or name of a simple font. Fonts whose encodings
// have equal differences share one.
struct ImportedEncoding {
  struct Differences {
    uint16_t first = 0;
    std::vector<std::string> names;  // glyph names without their slash
  };
  int32_t baseEncoding = 3;  // 0 WinAnsi, 1 MacRoman, 2 MacExpert, 3 none
  std::vector<Differences> differences;

  bool HasDifferences() const noexcept { return !differences.empty(); }
  // The name the differences give a code (a later entry overrides an
  // earlier one); null.
  const std::string* DifferenceName(uint8_t code) const noexcept;
  bool HasDuplicateName(const std::string& name) const;
  // By first code, ascending.
  void SortDifferences();
  bool Equals(const ImportedEncoding& other) const;
};

// A /W or /W2 entry of a CID font.
class CIDWidthEntry {
 public:
  virtual ~CIDWidthEntry() = default;
  virtual bool IsList() const = 0;
  virtual uint32_t GetCount() const = 0;
  virtual uint32_t GetFirst() const = 0;
  // One past the last code for a list, the last code for a range.
  virtual uint32_t GetLast() const = 0;
  virtual int16_t GetVx(uint32_t) const { return 0; }
  virtual int16_t GetVy(uint32_t) const { return 0; }
  virtual float GetWidth(uint32_t i) const = 0;
  virtual float GetUniformWidth() const = 0;
  // One past the last code the entry covers.
  uint32_t GetEnd() const { return IsList() ? GetLast() : GetLast() + 1; }
};

class CCIDWidthRange final : public CIDWidthEntry {
 public:
  CCIDWidthRange(uint32_t first, uint32_t last, float width) : first_(first), last_(last), width_(width) {}
  bool IsList() const override { return false; }
  uint32_t GetCount() const override { return last_ - first_ + 1; }
  uint32_t GetFirst() const override { return first_; }
  uint32_t GetLast() const override { return last_; }
  float GetWidth(uint32_t) const override { return width_; }
  float GetUniformWidth() const override { return width_; }

 private:
  uint32_t first_, last_;
  float width_;
};

class CCIDWidthList final : public CIDWidthEntry {
 public:
  CCIDWidthList(uint32_t first, std::vector<float> widths) : first_(first), widths_(std::move(widths)) {}
  bool IsList() const override { return true; }
  uint32_t GetCount() const override { return static_cast<uint32_t>(widths_.size()); }
  uint32_t GetFirst() const override { return first_; }
  uint32_t GetLast() const override { return first_ + GetCount(); }
  float GetWidth(uint32_t i) const override { return widths_[i]; }
  float GetUniformWidth() const override { return 0; }

 private:
  uint32_t first_;
  std::vector<float> widths_;
};

// A vertical metric: w1y, vx, vy.
struct VerticalMetric {
  float w1y = 0;
  int16_t vx = 0, vy = 0;
  bool operator==(const VerticalMetric&) const = default;
};

class CCIDWidthRange2 final : public CIDWidthEntry {
 public:
  CCIDWidthRange2(uint32_t first, uint32_t last, VerticalMetric m) : first_(first), last_(last), m_(m) {}
  bool IsList() const override { return false; }
  uint32_t GetCount() const override { return last_ - first_ + 1; }
  uint32_t GetFirst() const override { return first_; }
  uint32_t GetLast() const override { return last_; }
  int16_t GetVx(uint32_t) const override { return m_.vx; }
  int16_t GetVy(uint32_t) const override { return m_.vy; }
  float GetWidth(uint32_t) const override { return m_.w1y; }
  float GetUniformWidth() const override { return m_.w1y; }

 private:
  uint32_t first_, last_;
  VerticalMetric m_;
};

class CCIDWidthList2 final : public CIDWidthEntry {
 public:
  CCIDWidthList2(uint32_t first, std::vector<VerticalMetric> m) : first_(first), m_(std::move(m)) {}
  bool IsList() const override { return true; }
  uint32_t GetCount() const override { return static_cast<uint32_t>(m_.size()); }
  uint32_t GetFirst() const override { return first_; }
  uint32_t GetLast() const override { return first_ + GetCount(); }
  int16_t GetVx(uint32_t i) const override { return m_[i].vx; }
  int16_t GetVy(uint32_t i) const override { return m_[i].vy; }
  float GetWidth(uint32_t i) const override { return m_[i].w1y; }
  float GetUniformWidth() const override { return 0; }

 private:
  uint32_t first_;
  std::vector<VerticalMetric> m_;
};

using CIDWidthList = std::vector<std::unique_ptr<CIDWidthEntry>>;

// Entries that overlap or are out of order are rebuilt into ordered ranges
// (neighbouring codes of equal width) and lists; the first entry covering a
// code wins. Codes must be bounded beforehand: the rebuild's table spans
// every code up to the largest. 0 or kOutOfMemory.
EngineResult CheckWidths(CIDWidthList& list, bool vertical);
EngineResult BuildWidthsW(CIDWidthList& list);
EngineResult BuildWidthsW2(CIDWidthList& list);
uint32_t CountEqualWidths(const std::vector<float>& table, uint32_t start, float width);

// An embedded font program (decoded).
struct FontFileImport {
  int32_t fileKey = 0;  // 0 /FontFile, 1 /FontFile2, 2 /FontFile3
  int32_t length1 = 0, length2 = 0, length3 = 0;
  int32_t subtype = 9;  // 0 Type1C, 1 CIDFontType0C, 2 OpenType, 9 none
  std::vector<uint8_t> data;
};

struct ImportedFontDescriptor {
  float ascent = 0, capHeight = 0, descent = 0, italicAngle = 0, stemV = 0;
  float missingWidth = 0;
  bool hasMissingWidth = false;
  uint32_t flags = 0;
  double fontBBox[4] = {};
  std::string fontName;
  std::unique_ptr<FontFileImport> fontFile;
  int32_t useCount = 0;
};

struct ImportedCMap;

// The /Encoding of a Type 0 font: a predefined CMap's name or an embedded one.
struct CMapHolder {
  ImportedCMap* cmap = nullptr;
  std::string cmapName;  // without its slash
  // Refused only because the /UseCMap chain ran too deep from where it was
  // named.
  bool tooDeep = false;

  // Writing top to bottom: an embedded CMap's /WMode 1, a predefined CMap
  // whose name ends in "-V".
  bool IsVertical() const noexcept;
};

// An embedded CMap, imported once per object and shared by the fonts and
// CMaps that name it.
struct ImportedCMap {
  std::string registry, ordering;
  int32_t supplement = 0;
  std::string cmapName;
  std::unique_ptr<CMapHolder> useCMap;
  int32_t wMode = 0;
  std::vector<uint8_t> data;
  // Embedded CMaps from this one down its /UseCMap chain, itself included.
  int32_t chain = 1;
  // Being imported: a /UseCMap reaching it now is a cycle.
  bool busy = false;
  EngineResult result = 0;  // of its import; negative: refused
  // Refused for a chain too deep when named this deep: named nearer the
  // head of its chain, it is read again.
  int32_t tooDeepFrom = INT32_MAX;
  // How strings divide into codes by it and those it uses, read once.
  std::shared_ptr<const CMapCodes> codes;
};

// A decoded ToUnicode stream, shared by the fonts naming one stream object,
// and the code map read from it once.
struct ImportedToUnicode {
  std::vector<uint8_t> data;
  std::shared_ptr<const CodeMap> map;  // null until first read
  // The code space and entries the conformance check writes for two-byte
  // codes, read once for all the fonts sharing the map; null until then.
  std::shared_ptr<const std::string> identityEntries;
};

class CIDFontImport {
 public:
  // Width table and glyph map, once: 0 or kOutOfMemory.
  EngineResult BuildWidths();
  // Width of the codes, read by codes, in thousandths of an em.
  double GetTextWidth(const uint8_t* bytes, int32_t length, const CMapCodes& codes) const;
  // The codes' text through map appended to out, their widths summed into
  // *width; 1, or kOutOfMemory.
  EngineResult TranslateText(const uint8_t* bytes, int32_t length, double* width, std::u16string* out,
                             const CodeMap& map, const CMapCodes& codes) const;
  double CodeWidth(uint32_t code) const;
  // The vertical advance of a CID (w1y): its /W2 entry, else /DW2's second
  // value, else -1000.
  double VerticalAdvance(uint32_t cid) const noexcept;
  EngineResult SetCIDSetBit(uint32_t cid);

  std::string baseFont;
  std::string ordering, registry;
  int32_t supplement = 0;
  std::vector<uint8_t> cidToGidMap;  // the stream's bytes
  bool hasCidToGidMap = false;
  ImportedFontDescriptor* descriptor = nullptr;
  float dw = 0;  // 1000 when the dictionary has none
  std::vector<float> dw2;
  int32_t kind = 0;  // 0 CIDFontType0, 1 CIDFontType2
  CIDWidthList w, w2;
  std::vector<uint8_t> cidSet;
  std::vector<uint16_t> cidToGid;
  float defaultWidth = 1000;
  std::vector<float> widthTable;
  bool widthsBuilt = false;
};

struct Type3Part {
  double fontBBox[4] = {};
  double fontMatrix[6] = {0.001, 0, 0, 0.001, 0, 0};
  std::vector<std::string> glyphNames;  // the /CharProcs keys
  // The glyph procedures, decoded, by the index of their name; null where
  // a procedure could not be read.
  std::vector<std::unique_ptr<CStream>> procedures;

  // The procedure a code draws through the encoding's differences; null.
  CStream* ProcedureFor(const ImportedEncoding* encoding, uint8_t code) const;
};

// "ABCDEF+Name" names a subset of Name: the length of the tag with its
// plus, or 0.
inline size_t SubsetTagLength(const std::string& name) noexcept {
  return name.size() > 7 && name[6] == '+' ? 7 : 0;
}

class ImportedFontRecord {
 public:
  ImportedFontRecord() = default;
  virtual ~ImportedFontRecord() = default;
  ImportedFontRecord(const ImportedFontRecord&) = delete;
  ImportedFontRecord& operator=(const ImportedFontRecord&) = delete;

  // Numbers the font dictionary and what it refers to; the running counter.
  virtual int32_t AssignNumbers(int32_t next, bool mark, bool assign) = 0;
  // The identity word of the font dictionary (see ObjectId).
  virtual uint32_t IdentityWord() const noexcept = 0;

  // 0-13: the standard font the base name or one of its aliases names; -1.
  int32_t GetStdFontIndex() const noexcept;

  int32_t fontType = 0;     // 0 MMType1, 1 TrueType, 2 Type0, 3 Type1, 4 Type3
  std::string baseFont;     // /BaseFont as the file spells it, subset tag included
  bool embedded = false;    // a program comes along
  bool standard = false;    // one of the 14 base fonts without a program
  bool formFont = false;    // used by a form field's appearance, not by a page
  uint32_t flags = 0;       // the descriptor's /Flags
  double italicAngle = 0;   // the descriptor's /ItalicAngle

  // What measuring and translating read.
  int32_t firstChar = 0, lastChar = -1;
  std::vector<float> widths;  // from firstChar on
  bool hasWidths = false;
  bool widthsRepaired = false;  // widths were matched to the glyphs: /Widths is written anew
  ImportedEncoding* encoding = nullptr;  // shared, owned by the document
  ImportedFontDescriptor* descriptor = nullptr;
  CIDFontImport* descendant = nullptr;
  std::unique_ptr<CMapHolder> encodingPart;  // Type 0
  std::shared_ptr<ImportedToUnicode> toUnicode;  // null without a map
  bool hasToUnicode = false;
  std::unique_ptr<Type3Part> type3;
  std::string resourceName;
};

}  // namespace ZADADU
