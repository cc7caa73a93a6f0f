// TextLayout: the line builder of formatted text. Runs of text come in with
// the separator that ended them; the layout encodes and measures each with
// the current font and text state, collects one line's runs as items,
// breaks the line when the column is full, and writes a finished line with
// its alignment, underline and strike-out, and text rise. Runs given with
// direction levels are split where the level changes, and a line holding
// right-to-left text is shown in visual order. It also keeps the list
// indents and places list bullets. One layout lives for one call.
#pragma once

#include <cstdint>
#include <vector>

#include "document/graphics_state.h"
#include "foundation/result.h"

namespace ZADADU {

class CFont;
class CPDF;
class CPattern;

class TextLayout {
 public:
  enum Separator : uint8_t { kNone = 0, kSpace = 1, kTab = 2 };
  enum Style : int32_t { kUnderline = 4, kStrikeOut = 8 };
  static constexpr int32_t kMaxListLevels = 6;

  // rect: left, bottom, right, top. The document's open page, content
  // writer and graphics state are taken as they are at each call, so that
  // a page break may replace them.
  TextLayout(CPDF& document, int32_t alignment, const double rect[4], double spaceWidth, double tabWidth,
             int32_t style, bool measureOnly);

  // Places a run (x relative to the line's left edge; x and y move on).
  // *consumed: the units placed; fewer than length when the rest must be
  // added again on the next line. levels (null: all 0) gives the direction
  // level of each unit of the run, separatorLevel that of the space or tab
  // that ends it. 0, or the font's negative code.
  int32_t AddRun(double& x, double& y, Separator separator, double separatorWidth, const char* run, int32_t length,
                 int32_t* consumed, const uint8_t* levels = nullptr, uint8_t separatorLevel = 0);
  int32_t AddRun(double& x, double& y, Separator separator, double separatorWidth, const char16_t* run,
                 int32_t length, int32_t* consumed, const uint8_t* levels = nullptr, uint8_t separatorLevel = 0);
  void AddSpace(double& x, double& y, uint8_t level = 0);
  void AddTab(double& x, double& y, uint8_t level = 0);
  // Writes the line (stretched when justified and not lastLine) and moves
  // to the next; an empty line only moves.
  void FinishLine(double& x, double& y, bool lastLine);
  void NewLine(double& x, double& y) { FinishLine(x, y, false); }
  // 0, or 261 (wrong state) for a seventh level.
  EngineResult PushListLevel(double indent);
  void PopListLevel(double& x, double& y);
  void SetColumn(const double rect[4]);
  // Writes 8-bit bullet text with the active font at the left edge plus x;
  // 0 or the font's negative code.
  int32_t PlaceBullet(double x, double y, const char* text, int32_t length);

  bool HasItems() const noexcept { return !items_.empty(); }
  double LineWidth() const noexcept { return lineWidth_; }
  // Lines finished so far, and the lowest baseline (with negative rise) of them.
  int32_t LinesFinished() const noexcept { return linesFinished_; }
  double LowestY() const noexcept { return lowestY_; }

  int32_t alignment;
  int32_t style;  // decoration bits of new items
  int32_t baseLevel = 0;  // the paragraph's direction level
  double spaceWidth, tabWidth;

 private:
  struct Item {
    float charSpacing;
    ColorValue fill;
    CPattern* fillPattern;
    int32_t fillPatternColor;
    CFont* font;
    double fontSize;
    int32_t style;
    uint32_t emulation;  // the content writer's bold and italic bits
    Separator separator;
    uint32_t offset, count;  // bytes in bytes_; count 0: no text
    float rise;
    float scaling;
    double width;
    double x;
    uint8_t level;
    uint8_t gapLevel;  // of the space up to the next item; kNoLevel: none seen
  };
  static constexpr uint8_t kNoLevel = 0xFF;

  template <class Char>
  int32_t Encode(const Char* run, int32_t length, float charSpacing, float scaling, double* width);
  template <class Char>
  int32_t FitUnits(const Char* run, int32_t length, double x);
  template <class Char>
  int32_t Add(double& x, double& y, Separator separator, double separatorWidth, const Char* run, int32_t length,
              int32_t* consumed, const uint8_t* levels, uint8_t separatorLevel);
  template <class Char>
  int32_t AddByLevel(double& x, Separator separator, double separatorWidth, const Char* run, int32_t length,
                     const uint8_t* levels, uint8_t separatorLevel);
  void AddItem(double& x, Separator separator, double separatorWidth, double width, uint32_t count,
               uint8_t level = 0, uint8_t separatorLevel = kNoLevel);
  void SetGapLevel(uint8_t level);
  bool ShowInVisualOrder(double extra);
  void DrawDecorations(double y, double lineOffset, double extra);
  void WriteItems(double y, double lineOffset, double extra);

  CPDF& doc_;
  bool measureOnly_;
  double leftEdge_, lineWidth_;
  double listIndents_[kMaxListLevels] = {};
  int32_t listLevel_ = -1;
  uint32_t spaceCount_ = 0;
  double highestRise_ = 0, lowestRise_ = 0;
  double lineEnd_ = 0;
  bool decorations_ = false;
  std::vector<uint8_t> bytes_;
  std::vector<Item> items_;
  int32_t linesFinished_ = 0;
  double lowestY_;
};

}  // namespace ZADADU
