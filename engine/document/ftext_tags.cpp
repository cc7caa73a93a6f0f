// Formatted text: reading one tag and its arguments.
#include "document/ftext_tags.h"

#include <cmath>
#include <type_traits>

#include "foundation/number_parse.h"

namespace ZADADU {

namespace {

struct TagName {
  char name[4];
  FTextTagKind kind;
  size_t maxArgs;  // units after "[" within which "]" must stand
};

// The names differ in their three characters and are matched with their case, so the order of the
// rows does not matter. A maxArgs of 0 marks a tag that ends with its name.
constexpr TagName kTags[] = {
    {"le#", FTextTagKind::kLeft, 0},          {"ce#", FTextTagKind::kCenter, 0},
    {"re#", FTextTagKind::kRight, 0},         {"ju#", FTextTagKind::kJustify, 0},
    {"ul#", FTextTagKind::kUnderline, 0},     {"st#", FTextTagKind::kStrikeOut, 0},
    {"us#", FTextTagKind::kUnderlineStrikeOut, 0}, {"np#", FTextTagKind::kNewPage, 0},
    {"LI[", FTextTagKind::kListItem, 25},     {"TL[", FTextTagKind::kTabLength, 4},
    {"LD[", FTextTagKind::kLeading, 10},      {"CS[", FTextTagKind::kCharSpacing, 10},
    {"TR[", FTextTagKind::kRise, 10},         {"FT[", FTextTagKind::kFont, 64},
    {"FS[", FTextTagKind::kFontSize, 10},     {"FC[", FTextTagKind::kFillColor, 10},
    {"TS[", FTextTagKind::kScaling, 10},      {"BM[", FTextTagKind::kBookmark, 64},
    {"EL#", FTextTagKind::kEndList, 0},
};

template <class Char>
bool IsBlank(Char c) {
  // The space and all codes below it count as blank, NUL and line ends included; bytes from 128 up
  // do not, whether char is signed or not.
  return static_cast<uint32_t>(static_cast<std::make_unsigned_t<Char>>(c)) < 33;
}

// The numbers of an argument list [p, end) where end is the "]".
template <class Char>
class ArgReader {
 public:
  // Blanks are skipped here and after each number or comma, so between calls p_ stands on a token
  // or on end_, which Comma and AtEnd rely on.
  ArgReader(const Char* p, const Char* end) : p_(p), end_(end) { SkipBlanks(); }

  bool Double(double* value) { return Read(value, ParseDouble, ParseDoubleW); }
  bool Int(int32_t* value) { return Read(value, ParseInt, ParseIntW); }
  // A comma and the blanks after it; false at the end of the list.
  bool Comma() {
    if (p_ == end_ || *p_ != ',') return false;
    ++p_;
    SkipBlanks();
    return true;
  }
  bool AtEnd() const { return p_ == end_; }

 private:
  template <class T, class Bytes, class Units>
  bool Read(T* value, Bytes bytes, Units units) {
    bool ok;
    if constexpr (std::is_same_v<Char, char>) {
      const uint8_t* at = reinterpret_cast<const uint8_t*>(p_);
      ok = bytes(at, reinterpret_cast<const uint8_t*>(end_), value, &at);
      p_ = reinterpret_cast<const Char*>(at);
    } else {
      ok = units(p_, end_, value, &p_);
    }
    SkipBlanks();
    return ok;
  }
  void SkipBlanks() {
    while (p_ != end_ && IsBlank(*p_)) ++p_;
  }
  const Char* p_;
  const Char* end_;
};

// Fills only the fields that the tag's kind uses. On false some of them may already be written, so
// the tag counts only when the result is true.
template <class Char>
bool ParseArguments(FTextTag* tag, const Char* args, const Char* close) {
  ArgReader<Char> r(args, close);
  double v = 0;
  switch (tag->kind) {
    case FTextTagKind::kListItem: {
      if (!r.Double(&tag->number)) return false;
      // Bullet and distance are optional: "20" alone gives indent 20, bullet 159 and distance 10.
      tag->integer = 159;
      tag->distance = 10;
      if (r.Comma()) {
        int32_t c = 0;
        if (!r.Int(&c)) return false;
        // A code outside these ranges does not spoil the tag: 300 leaves the bullet at 159.
        if ((c >= 32 && c <= 255) || c >= 1000) tag->integer = c;
        if (r.Comma()) {
          if (!r.Double(&tag->distance)) return false;
          // Negated so that a NaN falls back to 10 as a negative distance does.
          if (!(tag->distance >= 0)) tag->distance = 10;
        }
      }
      return r.AtEnd();
    }
    case FTextTagKind::kTabLength:
      return r.Int(&tag->integer) && r.AtEnd() && tag->integer >= 1 && tag->integer <= 255;
    case FTextTagKind::kFillColor:
      return r.Int(&tag->integer) && r.AtEnd();
    case FTextTagKind::kFont: {
      const Char* first = args;
      const Char* last = close;
      while (first != last && IsBlank(*first)) ++first;
      while (last != first && IsBlank(last[-1])) --last;
      if (first == last) return false;
      // The offset counts from the backslash, hence the 4 units of "\FT[". For "\FT[ Arial ]"
      // nameAt is 5 and nameLength 5.
      tag->nameAt = static_cast<size_t>(first - args) + 4;
      tag->nameLength = static_cast<size_t>(last - first);
      // A leading digit decides for a handle, and then the whole argument must be an integer:
      // "12a" fails rather than being taken as a name.
      tag->fontHandle = *first >= '0' && *first <= '9';
      if (tag->fontHandle) {
        ArgReader<Char> h(first, last);
        return h.Int(&tag->integer) && h.AtEnd();
      }
      return true;
    }
    case FTextTagKind::kBookmark:
      // The text is left unread and no offset is stored; the caller finds it between the fourth
      // unit and the closing bracket that length includes.
      return true;
    default:
      break;
  }
  // The remaining kinds take exactly one number; anything after it but blanks makes the tag
  // ordinary text.
  if (!r.Double(&v) || !r.AtEnd()) return false;
  tag->number = v;
  switch (tag->kind) {
    case FTextTagKind::kLeading: return v >= 0;
    case FTextTagKind::kCharSpacing:
    case FTextTagKind::kRise: return v > -100 && v < 100;
    default: return v > 0;  // FS, TS
  }
}

template <class Char>
bool Parse(const Char* text, const Char* end, FTextTag* tag) {
  // Four units are the shortest tag, and the check keeps the name comparison below inside the
  // text.
  if (end - text < 4 || text[0] != '\\') return false;
  for (const TagName& t : kTags) {
    if (text[1] != t.name[0] || text[2] != t.name[1] || text[3] != t.name[2]) continue;
    tag->kind = t.kind;
    if (t.maxArgs == 0) {
      tag->length = 4;
      return true;
    }
    const Char* args = text + 4;
    // The search stops at the first "]", at a NUL or past the limit, so an unclosed bracket does
    // not scan the rest of the text. For TL, with a limit of 4, "]" may stand at offsets 0 to 4.
    const Char* close = args;
    while (close != end && static_cast<size_t>(close - args) <= t.maxArgs && *close != ']' && *close != 0) ++close;
    if (close == end || *close != ']' || static_cast<size_t>(close - args) > t.maxArgs) return false;
    if (!ParseArguments(tag, args, close)) return false;
    // For "\TL[8]" close is at offset 5, so the length is 6 and covers the bracket.
    tag->length = static_cast<size_t>(close - text) + 1;
    return true;
  }
  return false;
}

}  // namespace

bool ParseFTextTag(const char* text, const char* end, FTextTag* tag) { return Parse(text, end, tag); }
bool ParseFTextTag(const char16_t* text, const char16_t* end, FTextTag* tag) { return Parse(text, end, tag); }

}  // namespace ZADADU
