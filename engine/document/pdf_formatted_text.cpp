// CPDF: formatted text. The walk over a tagged text: runs between
// separators go to the line builder, tags change the text state where
// they stand, and a full rectangle continues on a new page.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "document/ftext_tags.h"
#include "document/pdf.h"
#include "document/pdf_color.h"
#include "fonts/font.h"
#include "fonts/font_errors.h"
#include "fonts/font_manager.h"
#include "fonts/std_fonts.h"
#include "foundation/error_codes.h"
#include "output/content_writer.h"
#include "output/page.h"
#include "output/text_layout.h"

namespace ZADADU {

namespace {

constexpr EngineResult kOpenPathText = MakeError(kErrState, 299);
constexpr EngineResult kCanceled = MakeError(kErrWarning, 216);
constexpr uint32_t kEmulationBits = CContentWriter::kEmulateBold | CContentWriter::kEmulateItalic;
constexpr int32_t kDecorationBits = TextLayout::kUnderline | TextLayout::kStrikeOut;
constexpr const char* kBulletFont = "Wingdings-Regular";
constexpr const char* kBulletFallback = "ZapfDingbats";

// Bullet codes of the list font whose look the fallback font has under
// another code; any other code is drawn as it is.
uint8_t FallbackBullet(int32_t code) {
  switch (code) {
    case 159: return 0x6C;  // small bullet: black circle
    case 167: return 0x6E;  // small square: black square
    case 251: return 0x38;  // ballot x
    case 252: return 0x34;  // check mark
    default: return static_cast<uint8_t>(code);
  }
}

// The text state formatted text changes and puts back.
struct TextState {
  CFont* font = nullptr;
  double size = 0;
  int32_t style = 0;
  float leading = 0, charSpacing = 0, wordSpacing = 0, rise = 0, scaling = 100;
  ColorValue fill;
  CPattern* fillPattern = nullptr;
  int32_t fillPatternColor = 0;

  void Capture(const CPDF& d) {
    const CGraphicsState& g = d.gstate;
    font = g.font;
    size = font != nullptr ? font->GetSize() : 0;
    style = font != nullptr ? font->GetStyle() : 0;
    leading = g.leading;
    charSpacing = g.charSpacing;
    wordSpacing = g.wordSpacing;
    rise = g.textRise;
    scaling = g.textScaling;
    CopyColor(fill, g.fillColor);
    fillPattern = g.fillPattern;
    fillPatternColor = g.fillPatternColor;
  }
  // Everything but which font is active.
  void Apply(CPDF& d) const {
    CGraphicsState& g = d.gstate;
    if (font != nullptr) {
      font->SetSize(size);
      font->SetStyle(style);
    }
    g.leading = leading;
    g.charSpacing = charSpacing;
    g.wordSpacing = wordSpacing;
    g.textRise = rise;
    g.textScaling = scaling;
    CopyColor(g.fillColor, fill);
    g.fillPattern = fillPattern;
    g.fillPatternColor = fillPatternColor;
  }
};

// Makes font the active font of the open page again, registered with it.
EngineResult Reactivate(CPDF& d, CFont* font) {
  if (const EngineResult r = d.ActivateFont(font); r < 0) return r;
  if (d.openPage->AddResource(font) < 0) return kOutOfMemory;
  return 0;
}

// What the call changes besides the text state, put back however it ends
// (also when a caller's callback throws): the caller's text state and
// active font, the font selection mode, the page coordinates, the
// standard-font switch, and in measure-only mode the content stream.
class CallState {
 public:
  CallState(CPDF& d, bool measureOnly)
      : d_(d),
        measureOnly_(measureOnly),
        selectionMode_(d.FontSelMode()),
        pageCoords_(d.gstate.pageCoords),
        useStdFonts_(d.GetUseStdFonts()),
        page_(d.openPage),
        writer_(d.contentWriter),
        emulation_(writer_ != nullptr ? writer_->flags & kEmulationBits : 0),
        contentLength_(page_ != nullptr ? page_->content.GetBufferSize() : 0) {
    saved.Capture(d);
  }
  ~CallState() {
    try {
      PutBack();
    } catch (...) {
      // A font file that cannot be opened again leaves that font inactive.
    }
  }
  CallState(const CallState&) = delete;
  CallState& operator=(const CallState&) = delete;

  // The caller's text state and page coordinates, for the page-break
  // callback.
  void PutBackTextState() {
    saved.Apply(d_);
    d_.ApplyPageCoords(pageCoords_);
  }

  TextState saved;

 private:
  void PutBack() {
    if (measureOnly_ && d_.openPage == page_ && page_ != nullptr && page_->content.GetBufferSize() > contentLength_) {
      page_->content.Truncate(contentLength_);
      page_->content.SetBufferPos(contentLength_);
      if (d_.contentWriter != nullptr) d_.contentWriter->Reset();
    }
    d_.FontSelMode() = selectionMode_;
    saved.Apply(d_);
    if (d_.openPage != nullptr && saved.font != nullptr && d_.gstate.font != saved.font)
      Reactivate(d_, saved.font);
    if (d_.contentWriter != nullptr && d_.contentWriter == writer_)
      writer_->flags = (writer_->flags & ~kEmulationBits) | emulation_;
    else if (d_.gstate.font != nullptr)
      d_.SetFontEmulation(*d_.gstate.font, d_.gstate.font->GetStyle());
    d_.ApplyPageCoords(pageCoords_);
    d_.stdFonts->SetUseStdFonts(useStdFonts_);
  }

  CPDF& d_;
  bool measureOnly_;
  int32_t selectionMode_;
  int32_t pageCoords_;
  bool useStdFonts_;
  CPage* page_;
  CContentWriter* writer_;
  uint32_t emulation_;
  uint32_t contentLength_;
};

template <class Char>
class FTextWalk {
 public:
  // levels: the direction level of each unit (null: left to right
  // throughout), each line shown in visual order at baseLevel.
  FTextWalk(CPDF& d, int32_t align, const Char* text, const uint8_t* levels, int32_t baseLevel, bool measureOnly,
            const char* op)
      : d_(d),
        align_(align),
        text_(text),
        end_(text + std::char_traits<Char>::length(text)),
        levels_(levels),
        baseLevel_(baseLevel),
        measureOnly_(measureOnly),
        op_(op) {}

  // 0 or the reported code; *height: from the rectangle's top to the
  // lowest baseline reached.
  EngineResult Run(double* height);

 private:
  EngineResult Walk();
  EngineResult PlaceRun(const Char* run, const Char* stop, TextLayout::Separator separator, double width);
  EngineResult CheckBreak();
  EngineResult PageBreak(bool forced);
  EngineResult ApplyTag(const FTextTag& tag, const Char* at);
  EngineResult ChangeFont(const FTextTag& tag, const Char* at);
  EngineResult ListItem(const FTextTag& tag);
  CFont* SelectBulletFont(double size, bool* fallback);
  void FinishIfItems() {
    if (layout_->HasItems()) layout_->FinishLine(x_, y_, true);
  }
  void StartColumn();
  // A report ended the document: the text goes no further.
  bool Ended() const { return d_.AbortPending() || !d_.HaveOpenDoc(); }
  void UpdateWidths();
  // The level of the unit at p (the base level at the end).
  uint8_t LevelAt(const Char* p) const {
    return static_cast<uint8_t>(levels_ != nullptr && p < end_ ? levels_[p - text_] : baseLevel_);
  }
  // The advance of one character at the current text state.
  double CharWidth(const Char* c) {
    CFont& f = *d_.gstate.font;
    const float cs = d_.gstate.charSpacing, scaling = d_.gstate.textScaling;
    double w;
    if constexpr (std::is_same_v<Char, char>)
      w = f.GetTextWidthA(reinterpret_cast<const uint8_t*>(c), 1, cs, 0, scaling);
    else
      w = f.GetTextWidthW(c, 1, cs, 0, scaling);
    return w + cs * scaling / 100.0;
  }

  CPDF& d_;
  int32_t align_;
  const Char* text_;
  const Char* end_;
  const uint8_t* levels_;
  int32_t baseLevel_;
  bool measureOnly_;
  const char* op_;
  std::unique_ptr<TextLayout> layout_;
  CallState* call_ = nullptr;
  double x_ = 0, y_ = 0;
  bool stopped_ = false;  // ended early without an error
  int32_t linesAtBreak_ = 0;
};

template <class Char>
EngineResult FTextWalk<Char>::Run(double* height) {
  CallState call(d_, measureOnly_);
  call_ = &call;
  CFont* font = d_.gstate.font;
  d_.FontSelMode() = 1;
  d_.DefaultTextRect(d_.textRect);
  d_.ApplyPageCoords(0);
  if (d_.gstate.leading < font->GetSize()) d_.gstate.leading = static_cast<float>(font->GetSize());
  // The layout draws underline and strike-out itself; a style tag at the
  // very start starts from none.
  int32_t style = font->GetStyle() & kDecorationBits;
  FTextTag first;
  if (ParseFTextTag(text_, end_, &first) && first.kind >= FTextTagKind::kUnderline &&
      first.kind <= FTextTagKind::kUnderlineStrikeOut)
    style = 0;
  font->SetStyle(font->GetStyle() & ~kDecorationBits);
  layout_ = std::make_unique<TextLayout>(d_, std::clamp(align_, 0, 3) == align_ ? align_ : 0, d_.textRect, 0, 0,
                                         style, measureOnly_);
  if (levels_ != nullptr) layout_->baseLevel = baseLevel_;
  UpdateWidths();
  x_ = 0;
  y_ = d_.textRect[3] - d_.gstate.leading;
  const EngineResult r = Walk();
  if (r >= 0 && !stopped_) FinishIfItems();
  *height = d_.textRect[3] - layout_->LowestY();
  return r < 0 ? r : 0;
}

template <class Char>
void FTextWalk<Char>::UpdateWidths() {
  static const Char kSpace[] = {' '};
  layout_->spaceWidth = CharWidth(kSpace);
  layout_->tabWidth = d_.tabLen * layout_->spaceWidth;
}

template <class Char>
EngineResult FTextWalk<Char>::Walk() {
  const Char* run = text_;
  for (const Char* p = text_;; ++p) {
    const Char c = p < end_ ? *p : 0;
    if (c == '\\') {
      FTextTag tag;
      if (!ParseFTextTag(p, end_, &tag)) continue;
      if (const EngineResult r = PlaceRun(run, p, TextLayout::kNone, 0); r < 0 || stopped_) return r;
      if (const EngineResult r = ApplyTag(tag, p); r < 0 || stopped_) return r;
      p += tag.length - 1;
      run = p + 1;
      continue;
    }
    if (c == 0) return PlaceRun(run, p, TextLayout::kNone, 0);
    if (c == ' ' || c == '\t') {
      const bool space = c == ' ';
      if (run == p) {
        if (const EngineResult r = CheckBreak(); r < 0 || stopped_) return r;
        if (space)
          layout_->AddSpace(x_, y_, LevelAt(p));
        else
          layout_->AddTab(x_, y_, LevelAt(p));
      } else {
        const EngineResult r = PlaceRun(run, p, space ? TextLayout::kSpace : TextLayout::kTab,
                                        space ? layout_->spaceWidth : layout_->tabWidth);
        if (r < 0 || stopped_) return r;
      }
      run = p + 1;
    } else if (c == '-') {
      if (const EngineResult r = PlaceRun(run, p + 1, TextLayout::kNone, 0); r < 0 || stopped_) return r;
      run = p + 1;
    } else if (c == '\r' || c == '\n') {
      if (const EngineResult r = PlaceRun(run, p, TextLayout::kNone, 0); r < 0 || stopped_) return r;
      layout_->FinishLine(x_, y_, true);
      if (c == '\r' && p + 1 < end_ && p[1] == '\n') ++p;
      run = p + 1;
    }
  }
}

// Hands [run, stop) to the layout until all of it is placed.
template <class Char>
EngineResult FTextWalk<Char>::PlaceRun(const Char* run, const Char* stop, TextLayout::Separator separator,
                                       double width) {
  constexpr ptrdiff_t kMaxRun = INT32_MAX / 32;
  while (run < stop) {
    if (const EngineResult r = CheckBreak(); r < 0 || stopped_) return r;
    int32_t consumed = 0;
    // A run beyond what the font encodes at once goes in pieces; the
    // separator follows the last.
    const bool last = stop - run <= kMaxRun;
    const auto length = static_cast<int32_t>(last ? stop - run : kMaxRun);
    const int32_t r = layout_->AddRun(x_, y_, last ? separator : TextLayout::kNone, last ? width : 0, run, length,
                                      &consumed, levels_ != nullptr ? levels_ + (run - text_) : nullptr,
                                      LevelAt(stop));
    if (r < 0) return d_.ReportError(r, op_);
    run += consumed;
  }
  if (layout_->HasItems()) return CheckBreak();
  return 0;
}

// A page break when the next line would stand below the rectangle, unless
// no line was finished since the last break: a rectangle lower than a line
// takes one line per page instead of breaking for ever.
template <class Char>
EngineResult FTextWalk<Char>::CheckBreak() {
  const double bottom = d_.textRect[1];
  if (!(y_ < bottom - 1e-6 * std::max(1.0, std::fabs(bottom)))) return 0;
  if (layout_->LinesFinished() == linesAtBreak_) return 0;
  return PageBreak(false);
}

template <class Char>
EngineResult FTextWalk<Char>::PageBreak(bool forced) {
  linesAtBreak_ = layout_->LinesFinished();
  if (measureOnly_) {
    stopped_ = true;
    return 0;
  }
  TextState current;
  current.Capture(d_);
  call_->PutBackTextState();
  if (d_.onPageBreakProc != nullptr) {
    const double lastX = d_.openPage != nullptr ? d_.openPage->lastTextX : 0;
    const double lastY = d_.openPage != nullptr ? d_.openPage->lastTextY : 0;
    const int32_t r = d_.CallPageBreak(lastX, lastY, forced ? 1 : 0);
    if (r < 0) return d_.ReportError(kCanceled, op_);
    static const int32_t kAlignments[] = {0, 2, 1, 3};  // results 1-4: left, right, centre, justify
    if (r >= 1 && r <= 4) layout_->alignment = kAlignments[r - 1];
    if (d_.openPage == nullptr) return d_.ReportError(kNoOpenPage, op_);
  } else {
    // Templates and patterns have no next page: the text ends there.
    if (d_.openPage == nullptr || d_.openPage->kind != kPageKindPage || !d_.drawnFrames.empty()) {
      stopped_ = true;
      return 0;
    }
    if (const EngineResult r = d_.EndPage(op_, true); r < 0) return r;
    if (const EngineResult r = d_.Append(); r < 0) return r;
  }
  if (d_.gstate.font == nullptr) {
    if (const EngineResult r = Reactivate(d_, current.font); r < 0) return d_.ReportError(r, op_);
  }
  current.Apply(d_);
  d_.SetFontEmulation(*current.font, current.style);
  if (d_.gstate.leading < current.font->GetSize()) d_.gstate.leading = static_cast<float>(current.font->GetSize());
  d_.ApplyPageCoords(0);
  StartColumn();
  return 0;
}

template <class Char>
void FTextWalk<Char>::StartColumn() {
  d_.DefaultTextRect(d_.textRect);
  layout_->SetColumn(d_.textRect);
  UpdateWidths();
  // A line begun before the break goes on where it stands.
  if (!layout_->HasItems()) x_ = 0;
  y_ = d_.textRect[3] - d_.gstate.leading;
}

template <class Char>
EngineResult FTextWalk<Char>::ApplyTag(const FTextTag& tag, const Char* at) {
  CGraphicsState& g = d_.gstate;
  switch (tag.kind) {
    case FTextTagKind::kLeft:
    case FTextTagKind::kCenter:
    case FTextTagKind::kRight:
    case FTextTagKind::kJustify: {
      const auto align = static_cast<int32_t>(tag.kind);
      if (align != layout_->alignment) {
        FinishIfItems();
        layout_->alignment = align;
      }
      return 0;
    }
    case FTextTagKind::kUnderline:
      layout_->style ^= TextLayout::kUnderline;
      return 0;
    case FTextTagKind::kStrikeOut:
      layout_->style ^= TextLayout::kStrikeOut;
      return 0;
    case FTextTagKind::kUnderlineStrikeOut:
      layout_->style ^= kDecorationBits;
      return 0;
    case FTextTagKind::kNewPage:
      FinishIfItems();
      return PageBreak(true);
    case FTextTagKind::kListItem:
      return ListItem(tag);
    case FTextTagKind::kTabLength:
      d_.tabLen = tag.integer;
      UpdateWidths();
      return 0;
    case FTextTagKind::kLeading:
      g.leading = static_cast<float>(tag.number);
      return 0;
    case FTextTagKind::kCharSpacing:
      g.charSpacing = static_cast<float>(tag.number);
      UpdateWidths();
      return 0;
    case FTextTagKind::kRise:
      g.textRise = static_cast<float>(tag.number);
      return 0;
    case FTextTagKind::kFont:
      return ChangeFont(tag, at);
    case FTextTagKind::kFontSize:
      g.font->SetSize(tag.number);
      if (tag.number > g.leading) y_ -= tag.number - g.leading;
      g.leading = static_cast<float>(tag.number);
      UpdateWidths();
      return 0;
    case FTextTagKind::kFillColor: {
      const EngineResult r = d_.SetFillColor(static_cast<uint32_t>(tag.integer));
      return r < 0 && Ended() ? r : 0;
    }
    case FTextTagKind::kScaling:
      g.textScaling = static_cast<float>(tag.number);
      UpdateWidths();
      return 0;
    case FTextTagKind::kBookmark:
      return 0;
    case FTextTagKind::kEndList:
      layout_->PopListLevel(x_, y_);
      return 0;
  }
  return 0;
}

// A failed change is reported by the font operation; the text goes on in
// the font it had unless the report ended the document.
template <class Char>
EngineResult FTextWalk<Char>::ChangeFont(const FTextTag& tag, const Char* at) {
  CFont* font = d_.gstate.font;
  EngineResult r;
  if (tag.fontHandle) {
    r = d_.ChangeFont(tag.integer);
  } else {
    const std::basic_string<Char> name(at + tag.nameAt, tag.nameLength);
    const bool embed = font->IsEmbedded();
    // The full name first, then the family, as metafile fonts are found.
    if constexpr (std::is_same_v<Char, char>)
      r = d_.SetFontA(name.c_str(), 0, font->GetSize(), embed, font->GetCodePage(), true);
    else
      r = d_.SetFontW(name.c_str(), 0, font->GetSize(), embed, font->GetCodePage(), true);
  }
  if (r < 0 && Ended()) return r;
  if (d_.gstate.font == nullptr) return d_.ReportError(kNoActiveFont, op_);
  UpdateWidths();
  return 0;
}

// The bullet font, active and registered with the page; null when none
// can be had (reported). *fallback: the stand-in for the missing list font.
template <class Char>
CFont* FTextWalk<Char>::SelectBulletFont(double size, bool* fallback) {
  *fallback = false;
  if (d_.listFont > 0 && d_.listFont <= d_.fonts.GetCount()) {
    CFont* font = d_.fonts[d_.listFont - 1];
    font->SetSize(size);
    if (const EngineResult r = Reactivate(d_, font); r < 0) {
      d_.ReportError(r, op_);
      return nullptr;
    }
    return font;
  }
  CFontManager& m = *d_.fontManager;
  EngineResult result = kFontNotFound;
  CFont* font = nullptr;
  bool embed = true;
  try {
    m.Finder().EnsureScanned();
    font = m.FindOrLoadFont(d_.fonts, m.charsetMode, kBulletFont, false, true, 0, size, true, 22, 1, &result);
    if (font == nullptr) {
      // Not a system font here: the standard dingbats font serves, whatever
      // the caller's standard-font switch (put back when the call ends).
      d_.stdFonts->SetUseStdFonts(true);
      embed = false;
      *fallback = true;
      font = m.FindOrLoadFont(d_.fonts, m.charsetMode, kBulletFallback, false, true, 0, size, false, 22, 1, &result);
    }
  } catch (const CDrvException& e) {
    result = e.Code();
    font = nullptr;
  }
  if (font == nullptr || font->GetHandle() < 0) {
    d_.ReportError(result < 0 ? result : kFontNotFound, op_);
    return nullptr;
  }
  m.SetSelectedFont(font);
  d_.SetActiveFontObject(font);
  if (d_.SelectFont(0, embed, op_) < 0) return nullptr;
  return font;
}

template <class Char>
EngineResult FTextWalk<Char>::ListItem(const FTextTag& tag) {
  FinishIfItems();
  if (const EngineResult r = CheckBreak(); r < 0 || stopped_) return r;
  CFont* textFont = d_.gstate.font;
  double width = 0;
  if (tag.integer >= 1000) {
    const std::string number = std::to_string(tag.integer - 1000) + ".";
    const auto n = static_cast<int32_t>(number.size());
    width = textFont->GetTextWidthA(reinterpret_cast<const uint8_t*>(number.data()), n, 0, 0, 100);
    if (const int32_t r = layout_->PlaceBullet(tag.number, y_, number.data(), n); r < 0)
      return d_.ReportError(r, op_);
  } else {
    const uint32_t emulation = d_.contentWriter != nullptr ? d_.contentWriter->flags & kEmulationBits : 0;
    bool fallback = false;
    CFont* bulletFont = SelectBulletFont(textFont->GetSize(), &fallback);
    if (bulletFont == nullptr && Ended()) return d_.lastError;
    if (bulletFont != nullptr) {
      const char code = static_cast<char>(fallback ? FallbackBullet(tag.integer) : tag.integer);
      width = bulletFont->GetTextWidthA(reinterpret_cast<const uint8_t*>(&code), 1, d_.gstate.charSpacing, 0,
                                        d_.gstate.textScaling);
      const int32_t r = layout_->PlaceBullet(tag.number, y_, &code, 1);
      if (r < 0) return d_.ReportError(r, op_);
    }
    if (const EngineResult r = Reactivate(d_, textFont); r < 0) return d_.ReportError(r, op_);
    if (d_.contentWriter != nullptr)
      d_.contentWriter->flags = (d_.contentWriter->flags & ~kEmulationBits) | emulation;
  }
  if (const EngineResult r = layout_->PushListLevel(tag.number + width + tag.distance); r < 0)
    return d_.ReportError(r, op_);
  x_ = 0;
  return 0;
}

// The checks every entry makes before the walk: 0 to go on, 1 for nothing
// to do, or the reported code.
template <class Char>
EngineResult Prepare(CPDF& d, const Char* text, const char* op) {
  if (text == nullptr || *text == 0) return 1;
  if (d.gstate.font == nullptr || d.openPage == nullptr) return d.ReportError(kNoActiveFont, op);
  if (d.contentWriter != nullptr && d.contentWriter->path.GetBufferSize() != 0) {
    const EngineResult r = d.ReportError(kOpenPathText, op);
    if (!d.HaveOpenDoc()) return r;
    d.contentWriter->DiscardPath();
  }
  return 0;
}

template <class Char>
EngineResult WriteFormatted(CPDF& d, int32_t align, const Char* text, bool measureOnly, const char* op,
                            double* height) {
  *height = 0;
  const EngineResult r = Prepare(d, text, op);
  if (r != 0) return r < 0 ? r : 0;
  // Lines are broken in reading order and each is shown in visual order.
  std::unique_ptr<Char[]> copy;
  std::unique_ptr<uint8_t[]> levels;
  int32_t baseLevel = 0;
  uint32_t length = 0;
  while (length < INT32_MAX && text[length] != 0) ++length;
  if (const EngineResult r = d.ReadingOrder(text, length, copy, levels, baseLevel); r < 0)
    return d.ReportError(r, op);
  FTextWalk<Char> walk(d, align, text, levels.get(), baseLevel, measureOnly, op);
  return walk.Run(height);
}

// The rectangle put back when the call ends.
class SavedTextRect {
 public:
  explicit SavedTextRect(CPDF& d) : d_(d) { std::copy(d.textRect, d.textRect + 4, rect_); }
  ~SavedTextRect() { std::copy(rect_, rect_ + 4, d_.textRect); }
  SavedTextRect(const SavedTextRect&) = delete;
  SavedTextRect& operator=(const SavedTextRect&) = delete;

 private:
  CPDF& d_;
  double rect_[4];
};

template <class Char>
EngineResult WriteFormattedEx(CPDF& d, double x, double y, double width, double height, int32_t align,
                              const Char* text, bool measureOnly) {
  SavedTextRect saved(d);
  if (const EngineResult r = d.SetTextRect(x, y, std::max(width, 1.0), height); r < 0) return r;
  double reached = 0;
  return WriteFormatted(d, align, text, measureOnly, "WriteFText", &reached);
}

// Measures in the text rectangle, or (width given) in a column of that
// width without a bottom.
template <class Char>
double MeasureHeight(CPDF& d, const double* width, int32_t align, const Char* text, const char* op) {
  if (d.gstate.font == nullptr || d.openPage == nullptr) return d.ReportError(kNoActiveFont, op);
  if (d.contentWriter != nullptr) d.contentWriter->FlushText();
  SavedTextRect savedRect(d);
  if (width != nullptr) {
    if (const EngineResult r = d.SetTextRect(0, 10000000, *width, -1); r < 0) return r;
  }
  const double lastX = d.openPage->lastTextX, lastY = d.openPage->lastTextY;
  double height = 0;
  const EngineResult r = WriteFormatted(d, align, text, true, op, &height);
  if (d.openPage != nullptr) {
    d.openPage->lastTextX = lastX;
    d.openPage->lastTextY = lastY;
  }
  return r < 0 ? r : height;
}

}  // namespace

void CPDF::DefaultTextRect(double rect[4]) const noexcept {
  if (rect[2] - rect[0] >= 1) return;
  const double* media = openPage != nullptr ? openPage->mediaBox : defaultPageBox;
  const double* crop = openPage != nullptr ? openPage->cropBox : defaultCropBox;
  const double* box = crop[2] - crop[0] > 1 ? crop : media;
  rect[0] = 50;
  rect[1] = 50;
  rect[2] = box[2] - box[0] - 50;
  rect[3] = box[3] - box[1] - 50;
  if (!(rect[2] - rect[0] > 0)) std::copy(media, media + 4, rect);
}

EngineResult CPDF::WriteFormattedTextA(int32_t align, const char* text, bool measureOnly) {
  double height = 0;
  return WriteFormatted(*this, align, text, measureOnly, "WriteFText", &height);
}
EngineResult CPDF::WriteFormattedTextW(int32_t align, const char16_t* text, bool measureOnly) {
  double height = 0;
  return WriteFormatted(*this, align, text, measureOnly, "WriteFText", &height);
}
EngineResult CPDF::WriteFormattedTextExA(double x, double y, double width, double height, int32_t align,
                                         const char* text, bool measureOnly) {
  return WriteFormattedEx(*this, x, y, width, height, align, text, measureOnly);
}
EngineResult CPDF::WriteFormattedTextExW(double x, double y, double width, double height, int32_t align,
                                         const char16_t* text, bool measureOnly) {
  return WriteFormattedEx(*this, x, y, width, height, align, text, measureOnly);
}

double CPDF::GetFTextHeightA(int32_t align, const char* text) {
  return MeasureHeight(*this, nullptr, align, text, "GetFTextHeightA");
}
double CPDF::GetFTextHeightW(int32_t align, const char16_t* text) {
  return MeasureHeight(*this, nullptr, align, text, "GetFTextHeightW");
}
double CPDF::GetFTextHeightExA(double width, int32_t align, const char* text) {
  return MeasureHeight(*this, &width, align, text, "GetFTextHeightExA");
}
double CPDF::GetFTextHeightExW(double width, int32_t align, const char16_t* text) {
  return MeasureHeight(*this, &width, align, text, "GetFTextHeightExW");
}

}  // namespace ZADADU
