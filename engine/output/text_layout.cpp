// TextLayout: lines of formatted text, their breaks, alignment,
// decorations and list indents.
#include "output/text_layout.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "document/pdf.h"
#include "document/pdf_color.h"
#include "fonts/bidi.h"
#include "fonts/font.h"
#include "foundation/error_codes.h"
#include "foundation/pdf_matrix.h"
#include "output/content_writer.h"
#include "output/page.h"

namespace ZADADU {

namespace {

constexpr EngineResult kTooManyListLevels = MakeError(kErrState, 261);
// Runs longer than this are measured by their head before all of them.
constexpr int32_t kProbeUnits = 256;
// The two flags that items carry for themselves; masking with them leaves the writer's other flags
// as they are.
constexpr uint32_t kEmulationBits = CContentWriter::kEmulateBold | CContentWriter::kEmulateItalic;

// Units of one character: a DBCS lead byte takes its trail byte along, a
// high surrogate its low one.
template <class Char>
int32_t CharUnits(const CFont& font, const Char* p, int32_t left) {
  // With one unit left there is nothing to pair it with, so a lead byte or high surrogate at the
  // end counts as one and nothing past the run is read.
  if (left < 2) return 1;
  if constexpr (std::is_same_v<Char, char>) {
    const bool multiByte = font.GetTextMode() == 2 || font.GetTextMode() == 3;
    return multiByte && static_cast<uint8_t>(*p) >= 0x81 ? 2 : 1;
  } else {
    return (*p >= 0xD800 && *p < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) ? 2 : 1;
  }
}

// The text state a line is written with, put back once it is written.
struct WrittenState {
  // Takes the state at construction; the destructor puts it back, so it must stay in scope for as
  // long as items set their own state.
  explicit WrittenState(CPDF& d)
      : doc(d),
        font(d.gstate.font),
        size(font != nullptr ? font->GetSize() : 0),
        charSpacing(d.gstate.charSpacing),
        scaling(d.gstate.textScaling),
        fillPattern(d.gstate.fillPattern),
        fillPatternColor(d.gstate.fillPatternColor),
        emulation(d.contentWriter != nullptr ? d.contentWriter->flags & kEmulationBits : 0) {
    CopyColor(fill, d.gstate.fillColor);
  }
  ~WrittenState() {
    // The size lives in the font object itself and an item may have changed it, so it goes back
    // before the font is made active again.
    if (font != nullptr) font->SetSize(size);
    doc.SetActiveFontObject(font);
    doc.gstate.charSpacing = charSpacing;
    doc.gstate.textScaling = scaling;
    CopyColor(doc.gstate.fillColor, fill);
    doc.gstate.fillPattern = fillPattern;
    doc.gstate.fillPatternColor = fillPatternColor;
    // Flags other than the two emulation bits keep whatever value they gained while the line was
    // written.
    if (doc.contentWriter != nullptr) doc.contentWriter->flags = (doc.contentWriter->flags & ~kEmulationBits) | emulation;
  }
  WrittenState(const WrittenState&) = delete;
  WrittenState& operator=(const WrittenState&) = delete;

  CPDF& doc;
  CFont* font;
  double size;
  float charSpacing, scaling;
  ColorValue fill;
  CPattern* fillPattern;
  int32_t fillPatternColor;
  uint32_t emulation;
};

}  // namespace

// Lines can only lower lowestY_, which therefore starts at the top of the rectangle.
TextLayout::TextLayout(CPDF& document, int32_t alignment_, const double rect[4], double spaceWidth_,
                       double tabWidth_, int32_t style_, bool measureOnly)
    : alignment(alignment_),
      style(style_),
      spaceWidth(spaceWidth_),
      tabWidth(tabWidth_),
      doc_(document),
      measureOnly_(measureOnly),
      leftEdge_(rect[0]),
      lineWidth_(rect[2] - rect[0]),
      lowestY_(rect[3]) {}

// Callers take the encoded bytes from doc_.convBuffer right after the call; the result is their
// count, or negative on failure.
template <class Char>
int32_t TextLayout::Encode(const Char* run, int32_t length, float charSpacing, float scaling, double* width) {
  CFont& font = *doc_.gstate.font;
  const auto n = static_cast<uint32_t>(length);
  if constexpr (std::is_same_v<Char, char>)
    return doc_.EncodeTextA(font, run, n, charSpacing, 0, scaling, width);
  else
    return doc_.EncodeTextW(font, run, n, charSpacing, 0, scaling, width);
}

// The units of run that fit from x to the line's end, character by character.
template <class Char>
int32_t TextLayout::FitUnits(const Char* run, int32_t length, double x) {
  CFont& font = *doc_.gstate.font;
  const float cs = doc_.gstate.charSpacing, scaling = doc_.gstate.textScaling;
  // Scaling is a percentage: a character spacing of 2 at scaling 50 adds 1 after each character.
  const double spacing = cs * scaling / 100.0;
  int32_t i = 0;
  while (i < length) {
    const int32_t n = CharUnits(font, run + i, length - i);
    double w;
    if constexpr (std::is_same_v<Char, char>)
      w = font.GetTextWidthA(reinterpret_cast<const uint8_t*>(run + i), n, cs, 0, scaling);
    else
      w = font.GetTextWidthW(run + i, n, cs, 0, scaling);
    x += w + spacing;
    // Tested before i moves on, so the result ends between characters; 0 means that not even the
    // first one fits. A character ending exactly at the line's width still fits.
    if (x > lineWidth_) break;
    i += n;
  }
  return i;
}

// Measures the run, decides whether the line must end before it or inside it, then stores what is
// placed as one item or, through AddByLevel, several. The caller repeats the call with the
// remaining units while *consumed is less than length; 0 consumed means that only the line was
// finished.
template <class Char>
int32_t TextLayout::Add(double& x, double& y, Separator separator, double separatorWidth, const Char* run,
                        int32_t length, int32_t* consumed, const uint8_t* levels, uint8_t separatorLevel) {
  *consumed = length;
  const CGraphicsState& g = doc_.gstate;
  if (g.textRise > 0)
    highestRise_ = std::max(highestRise_, static_cast<double>(g.textRise));
  else if (g.textRise < 0)
    lowestRise_ = std::min(lowestRise_, static_cast<double>(g.textRise));
  double width = 0;
  int32_t count = 0;
  // A long word is measured by its head first: when the head alone is wider
  // than the line, the word is cut without encoding all of it, which would
  // otherwise happen again for every line it fills.
  bool tooWide = false;
  // With negative character spacing a longer run may be narrower than its head, so the head's
  // width would prove nothing.
  if (length > kProbeUnits && g.charSpacing >= 0) {
    // Counted in whole characters, so a pair across the limit makes the head 257 units instead of
    // 256.
    int32_t head = 0;
    while (head < kProbeUnits) head += CharUnits(*g.font, run + head, length - head);
    double headWidth = 0;
    if (const int32_t r = Encode(run, head, g.charSpacing, g.textScaling, &headWidth); r < 0) return r;
    tooWide = headWidth > lineWidth_;
  }
  if (!tooWide && length > 0) {
    count = Encode(run, length, g.charSpacing, g.textScaling, &width);
    if (count < 0) return count;
  }
  // In a column 100 wide with x at 70, a run 40 wide moves whole to the next line, while one 120
  // wide fits no line and has to be cut.
  if (length > 0 && (tooWide || x + width > lineWidth_)) {
    if (tooWide || width > lineWidth_) {
      if (!items_.empty()) {
        // Read again on a line of its own.
        *consumed = 0;
        NewLine(x, y);
        return 0;
      }
      // A character wider than the column stands on a line of its own.
      int32_t fit = FitUnits(run, length, x);
      // At least one character is taken even when none fits; otherwise the caller would offer the
      // same run forever.
      if (fit == 0) fit = CharUnits(*g.font, run, length);
      if (fit < length) {
        // The rest follows on the next line with the separator.
        *consumed = fit;
        separator = kNone;
        separatorWidth = 0;
        // The buffer holds the whole run or its head at this point, so the part that stays is
        // encoded by itself to get its own bytes and width.
        count = Encode(run, fit, g.charSpacing, g.textScaling, &width);
        if (count < 0) return count;
      } else if (tooWide) {
        // FitUnits adds up single characters and may find room where the head's encoded width did
        // not. Only the head has been encoded then, so the whole run still has to be.
        count = Encode(run, length, g.charSpacing, g.textScaling, &width);
        if (count < 0) return count;
      }
    } else {
      NewLine(x, y);
    }
  }
  // Two bytes or fewer count as no text. An empty run, whose count stays 0, still leaves an item
  // for its separator, as wide as the separator.
  if (count <= 2) {
    AddItem(x, separator, separatorWidth, separatorWidth, 0, kNoLevel, separatorLevel);
    return 0;
  }
  const uint8_t level = levels != nullptr ? levels[0] : 0;
  // Only the units placed now are looked at. A run of one even level is stored as it was encoded;
  // any other is handed over and encoded again piece by piece.
  if (levels != nullptr &&
      ((level & 1) != 0 || std::any_of(levels, levels + *consumed, [level](uint8_t l) { return l != level; })))
    return AddByLevel(x, separator, separatorWidth, run, *consumed, levels, separatorLevel);
  // An offset stays valid when bytes_ grows and moves its storage; a pointer would not.
  const auto offset = static_cast<uint32_t>(bytes_.size());
  bytes_.insert(bytes_.end(), doc_.convBuffer, doc_.convBuffer + count);
  AddItem(x, separator, separatorWidth, width, static_cast<uint32_t>(count), level, separatorLevel);
  items_.back().offset = offset;
  return 0;
}

// A run that is not left to right throughout: an item for each stretch of
// one level, a right-to-left one with its characters in reverse; the
// separator follows the last.
template <class Char>
int32_t TextLayout::AddByLevel(double& x, Separator separator, double separatorWidth, const Char* run,
                               int32_t length, const uint8_t* levels, uint8_t separatorLevel) {
  // The line break has been settled for the run as a whole, so the pieces only move x and never
  // start a new line.
  const CGraphicsState& g = doc_.gstate;
  const CFont& font = *g.font;
  std::vector<Char> reversed;
  for (int32_t start = 0; start < length;) {
    const uint8_t level = levels[start];
    // The level of a character's first unit decides for the whole character, so a pair is never
    // split between two pieces.
    int32_t end = start;
    while (end < length && levels[end] == level) end += CharUnits(font, run + end, length - end);
    end = std::min(end, length);
    const int32_t n = end - start;
    const Char* piece = run + start;
    if (level & 1) {
      reversed.resize(static_cast<size_t>(n));
      for (int32_t i = 0; i < n;) {
        const int32_t units = CharUnits(font, piece + i, n - i);
        // Characters swap places but the units inside each keep their order: A, high, low, B
        // becomes B, high, low, A.
        std::copy(piece + i, piece + i + units, reversed.end() - i - units);
        i += units;
      }
      piece = reversed.data();
    }
    double width = 0;
    const int32_t count = Encode(piece, n, g.charSpacing, g.textScaling, &width);
    if (count < 0) return count;
    const bool last = end == length;
    if (count > 2) {
      const auto offset = static_cast<uint32_t>(bytes_.size());
      bytes_.insert(bytes_.end(), doc_.convBuffer, doc_.convBuffer + count);
      AddItem(x, last ? separator : kNone, last ? separatorWidth : 0, width, static_cast<uint32_t>(count), level,
              separatorLevel);
      items_.back().offset = offset;
    } else if (last) {
      // When the last piece yields no text, the separator still needs an item, or its width would
      // be lost.
      AddItem(x, separator, separatorWidth, separatorWidth, 0, kNoLevel, separatorLevel);
    }
    start = end;
  }
  return 0;
}

int32_t TextLayout::AddRun(double& x, double& y, Separator separator, double separatorWidth, const char* run,
                           int32_t length, int32_t* consumed, const uint8_t* levels, uint8_t separatorLevel) {
  return Add(x, y, separator, separatorWidth, run, length, consumed, levels, separatorLevel);
}

int32_t TextLayout::AddRun(double& x, double& y, Separator separator, double separatorWidth, const char16_t* run,
                           int32_t length, int32_t* consumed, const uint8_t* levels, uint8_t separatorLevel) {
  return Add(x, y, separator, separatorWidth, run, length, consumed, levels, separatorLevel);
}

// An item of count bytes (0: none, its width the separator's) at x, with
// the level of its text and of the separator after it.
void TextLayout::AddItem(double& x, Separator separator, double separatorWidth, double width, uint32_t count,
                         uint8_t level, uint8_t separatorLevel) {
  // The text state is copied into the item because the line is written later, in FinishLine, when
  // the document's state may have moved on. The size is copied as well, since one font object can
  // serve items of different sizes.
  const CGraphicsState& g = doc_.gstate;
  Item item{};
  item.charSpacing = g.charSpacing;
  CopyColor(item.fill, g.fillColor);
  item.fillPattern = g.fillPattern;
  item.fillPatternColor = g.fillPatternColor;
  item.font = g.font;
  item.fontSize = g.font->GetSize();
  item.style = style;
  item.emulation = doc_.contentWriter != nullptr ? doc_.contentWriter->flags & kEmulationBits : 0;
  item.separator = separator;
  item.count = count;
  item.rise = g.textRise;
  item.scaling = g.textScaling;
  item.width = width;
  item.x = x;
  item.level = level;
  item.gapLevel = separator != kNone ? separatorLevel : kNoLevel;
  items_.push_back(item);
  if (style & (kUnderline | kStrikeOut)) decorations_ = true;
  // lineEnd_ stops before a separator that follows text, so a trailing space does not disturb the
  // alignment. Text 30 wide at x 10 with a tab of 5 gives lineEnd_ 40 and x 45. An item without
  // text is its separator, so there lineEnd_ includes it.
  if (count == 0) {
    x += separatorWidth;
    lineEnd_ = x;
  } else {
    x += width;
    lineEnd_ = x;
    x += separatorWidth;
  }
  if (separator == kSpace) {
    ++spaceCount_;
    if (count != 0) x += g.wordSpacing;
  }
}

// Adds no item and leaves spaceCount_ alone: the space is a plain advance of x and gets no share
// when the line is justified. The line breaks here only if its last item already ended with a
// space, and the space is then added to the new line too.
void TextLayout::AddSpace(double& x, double& y, uint8_t level) {
  const CGraphicsState& g = doc_.gstate;
  if (!items_.empty() && items_.back().separator == kSpace && x + spaceWidth > lineWidth_) NewLine(x, y);
  SetGapLevel(level);
  x += g.wordSpacing + spaceWidth;
}

// Tabs are a fixed advance, not stops: with a tab width of 36, x goes from 30 to 66.
void TextLayout::AddTab(double& x, double& y, uint8_t level) {
  if (x + tabWidth > lineWidth_) NewLine(x, y);
  SetGapLevel(level);
  x += tabWidth;
}

// The level of a space that follows the last item without a separator.
void TextLayout::SetGapLevel(uint8_t level) {
  // The first level given after an item stays; further spaces or tabs in the same gap do not
  // change it.
  if (!items_.empty() && items_.back().gapLevel == kNoLevel) items_.back().gapLevel = level;
}

// Lowers the baseline for raised text, works out the alignment, writes the items and clears all
// that belongs to the line. With y 700, rises of 5 and -3 and a leading of 12, the baseline is
// 695, lowestY_ at most 692 and the next y 680.
void TextLayout::FinishLine(double& x, double& y, bool lastLine) {
  CPage* page = doc_.openPage;
  const double leading = doc_.gstate.leading;
  ++linesFinished_;
  // An empty line may still have an x from AddSpace or AddTab; the page's last text position takes
  // it in before x returns to 0.
  if (items_.empty()) {
    lowestY_ = std::min(lowestY_, y);
    if (page != nullptr) {
      page->lastTextX = leftEdge_ + x;
      page->lastTextY = y;
    }
    x = 0;
    y -= leading;
    highestRise_ = lowestRise_ = 0;
    return;
  }
  y -= highestRise_;
  // No text follows the last space, so it gets no share: three words each ended by a space leave
  // two gaps to stretch.
  if (items_.back().separator == kSpace && spaceCount_ > 0) --spaceCount_;
  // A line ending at 150 in a column 200 wide moves by 25 when centred (1) and by 50 when set to
  // the right (2).
  double offset = leftEdge_;
  if (alignment == 1)
    offset += (lineWidth_ - lineEnd_) / 2;
  else if (alignment == 2)
    offset += lineWidth_ - lineEnd_;
  // The free width is shared among the spaces: 50 over two spaces makes 25 each. A line that is
  // wider than its column gives a negative share, which becomes 0 so that the spaces are not
  // squeezed.
  const double extra =
      alignment == 3 && !lastLine && spaceCount_ > 0 ? std::max(0.0, (lineWidth_ - lineEnd_) / spaceCount_) : 0;
  {
    WrittenState state(doc_);
    // After reordering, the items' x values already include the extra width; passing it on would
    // add it twice.
    const double itemExtra = ShowInVisualOrder(extra) ? 0 : extra;
    if (decorations_ && !measureOnly_) DrawDecorations(y, offset, itemExtra);
    WriteItems(y, offset, itemExtra);
  }
  lowestY_ = std::min(lowestY_, y + lowestRise_);
  // Items hold offsets into bytes_, so both are emptied together, and only after writing.
  items_.clear();
  bytes_.clear();
  spaceCount_ = 0;
  lineEnd_ = 0;
  decorations_ = false;
  x = 0;
  y = y - leading + lowestRise_;
  highestRise_ = lowestRise_ = 0;
}

// A line with right-to-left text: its items and the spaces between them
// (the leading space at the base level, the widths of justified spaces
// added) are ordered by their levels, and the items placed, from left to
// right, where they are shown. False when the line reads as it stands.
bool TextLayout::ShowInVisualOrder(double extra) {
  // kNoLevel is 0xFF and would pass as odd, so it is ruled out first.
  const auto odd = [](uint8_t level) { return level != kNoLevel && (level & 1) != 0; };
  bool any = odd(static_cast<uint8_t>(baseLevel));
  for (const Item& item : items_) any = any || (item.count != 0 && odd(item.level)) || odd(item.gapLevel);
  if (!any) return false;
  // Three parallel lists with one entry for each piece of text and each space, in reading order.
  std::vector<double> widths;
  std::vector<int32_t> itemOf;  // -1 for a space
  std::vector<uint8_t> levels;
  const auto add = [&](double width, int32_t item, uint8_t level) {
    widths.push_back(width);
    itemOf.push_back(item);
    levels.push_back(level);
  };
  if (items_.front().x > 0) add(items_.front().x, -1, static_cast<uint8_t>(baseLevel));
  for (size_t i = 0; i < items_.size(); ++i) {
    const Item& item = items_[i];
    double gap = 0;
    // The gap is what lies between the items' positions, so it includes word spacing and the
    // advances of AddSpace and AddTab. An item at 0 and 30 wide, the next at 36 and an extra of 4
    // give 10.
    if (i + 1 < items_.size()) gap = items_[i + 1].x - (item.x + item.width) + (item.separator == kSpace ? extra : 0);
    if (item.count == 0) {
      // An item without text takes part as a space, so it holds its width in the order but is not
      // among the items shown.
      add(item.width + gap, -1, item.gapLevel);
      continue;
    }
    add(item.width, static_cast<int32_t>(i), item.level);
    if (i + 1 < items_.size()) add(gap, -1, item.gapLevel);
  }
  // A space of no known level takes the lower of its neighbours' text
  // levels, which moves nothing around it.
  const auto n = static_cast<int32_t>(levels.size());
  for (int32_t k = 0; k < n; ++k) {
    if (levels[k] != kNoLevel) continue;
    // A side without text counts as the base level. Between text of levels 0 and 1 the space gets
    // 0, between 1 and 2 it gets 1.
    uint8_t before = static_cast<uint8_t>(baseLevel), after = before;
    for (int32_t j = k - 1; j >= 0; --j)
      if (itemOf[j] >= 0) {
        before = levels[j];
        break;
      }
    for (int32_t j = k + 1; j < n; ++j)
      if (itemOf[j] >= 0) {
        after = levels[j];
        break;
      }
    levels[k] = std::min(before, after);
  }
  std::vector<int32_t> order(levels.size());
  BidiVisualOrder(levels.data(), n, baseLevel, order.data());
  bool moved = false;
  for (int32_t k = 0; k < n && !moved; ++k) moved = order[k] != k;
  // items_ is untouched at this point, so the caller still has to spread the extra width itself.
  if (!moved) return false;
  std::vector<Item> shown;
  shown.reserve(items_.size());
  // Positions are counted anew from the line's left edge; spaces move at along without being
  // stored.
  double at = 0;
  for (const int32_t k : order) {
    if (itemOf[k] >= 0) {
      shown.push_back(items_[itemOf[k]]);
      shown.back().x = at;
    }
    at += widths[k];
  }
  items_.swap(shown);
  return true;
}

void TextLayout::WriteItems(double y, double lineOffset, double extra) {
  CGraphicsState& g = doc_.gstate;
  double accumulated = 0;
  double endX = 0, endY = y;
  for (const Item& item : items_) {
    item.font->SetSize(item.fontSize);
    doc_.SetActiveFontObject(item.font);
    g.charSpacing = item.charSpacing;
    CopyColor(g.fillColor, item.fill);
    g.fillPattern = item.fillPattern;
    g.fillPatternColor = item.fillPatternColor;
    g.textScaling = item.scaling;
    // Each space before the item has shifted it by extra: with 4, the items after the first and
    // second space move by 4 and 8.
    const double x = item.x + accumulated + lineOffset;
    const double itemY = y + item.rise;
    CContentWriter* writer = doc_.contentWriter;
    // Items that are not written, for lack of text or when only measuring, still count for the end
    // position and the stretched spaces.
    if (item.count != 0 && !measureOnly_ && writer != nullptr) {
      writer->flags = (writer->flags & ~kEmulationBits) | item.emulation;
      writer->ShowText(PDFMatrix(1, 0, 0, 1, x, itemY), reinterpret_cast<const char*>(bytes_.data() + item.offset),
                       item.count, item.width);
    }
    endX = x + item.width;
    endY = itemY;
    if (item.separator == kSpace) accumulated += extra;
  }
  if (doc_.openPage != nullptr) {
    doc_.openPage->lastTextX = endX;
    doc_.openPage->lastTextY = endY;
  }
}

// One line per run of items with the bit and the same colour, font, size
// and rise, drawn by the content writer as the font's own decoration.
void TextLayout::DrawDecorations(double y, double lineOffset, double extra) {
  CContentWriter* writer = doc_.contentWriter;
  if (writer == nullptr) return;
  // Summed in the same way as in WriteItems, so the lines start exactly where the text does.
  std::vector<double> starts(items_.size());
  double accumulated = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    starts[i] = items_[i].x + accumulated + lineOffset;
    if (items_[i].separator == kSpace) accumulated += extra;
  }
  CGraphicsState& g = doc_.gstate;
  // Each kind has its own pass because its runs may begin and end at different items.
  for (const int32_t bit : {int32_t{kUnderline}, int32_t{kStrikeOut}}) {
    for (size_t i = 0; i < items_.size();) {
      const Item& first = items_[i];
      if (!(first.style & bit)) {
        ++i;
        continue;
      }
      size_t last = i;
      while (last + 1 < items_.size()) {
        const Item& next = items_[last + 1];
        if (!(next.style & bit) || next.font != first.font || next.fontSize != first.fontSize ||
            next.rise != first.rise || !SameColor(next.fill, first.fill))
          break;
        ++last;
      }
      const double start = starts[i];
      // Spaces between the run's items are covered too, but a separator after text at its end is
      // not.
      const double end = starts[last] + items_[last].width;
      if (end - start > 0.01) {
        CFont* font = first.font;
        const int32_t fontStyle = font->GetStyle();
        font->SetSize(first.fontSize);
        // The style is set to this one bit while the line is drawn, then put back here because
        // WrittenState does not keep it.
        font->SetStyle(bit);
        doc_.SetActiveFontObject(font);
        CopyColor(g.fillColor, first.fill);
        writer->DrawDecorations(PDFMatrix(1, 0, 0, 1, start, y + first.rise), end - start);
        font->SetStyle(fontStyle);
      }
      i = last + 1;
    }
  }
}

// Narrows the column from the left; the right edge stays. Items already collected are placed by
// the edge in force when their line is finished, so the pending line should be finished first.
EngineResult TextLayout::PushListLevel(double indent) {
  if (listLevel_ + 1 >= kMaxListLevels) return kTooManyListLevels;
  listIndents_[++listLevel_] = indent;
  leftEdge_ += indent;
  lineWidth_ -= indent;
  return 0;
}

void TextLayout::PopListLevel(double& x, double& y) {
  if (listLevel_ < 0) return;
  // The pending line is written while its indent still applies, and as a last line, so it is not
  // stretched.
  if (!items_.empty()) FinishLine(x, y, true);
  leftEdge_ -= listIndents_[listLevel_];
  lineWidth_ += listIndents_[listLevel_];
  --listLevel_;
}

// Open list levels carry over to the new column: left 50, right 250 and indents of 20 and 10 give
// a left edge of 80 and a width of 170.
void TextLayout::SetColumn(const double rect[4]) {
  double indents = 0;
  for (int32_t i = 0; i <= listLevel_; ++i) indents += listIndents_[i];
  leftEdge_ = rect[0] + indents;
  lineWidth_ = rect[2] - rect[0] - indents;
}

// Goes straight to the content writer and not through the items, so neither alignment nor line
// breaking moves the bullet.
int32_t TextLayout::PlaceBullet(double x, double y, const char* text, int32_t length) {
  if (measureOnly_ || doc_.contentWriter == nullptr) return 0;
  double width = 0;
  const int32_t count = Encode(text, length, 0, 100, &width);
  if (count < 0) return count;
  if (count > 2) {
    CGraphicsState& g = doc_.gstate;
    // The bullet was measured with spacing 0 and scaling 100, so it must be shown with the same
    // values for its width to hold.
    const float cs = g.charSpacing, scaling = g.textScaling;
    g.charSpacing = 0;
    g.textScaling = 100;
    doc_.contentWriter->ShowText(PDFMatrix(1, 0, 0, 1, leftEdge_ + x, y), reinterpret_cast<const char*>(doc_.convBuffer),
                                 static_cast<uint32_t>(count), width);
    g.charSpacing = cs;
    g.textScaling = scaling;
  }
  return 0;
}

}  // namespace ZADADU
