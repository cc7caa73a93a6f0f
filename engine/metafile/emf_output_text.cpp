// CEMFOutput's text: runs collected into one text block, the text state
// and placement written only where they change, TJ arrays with position
// adjustments between runs of one line, the clip of a single run, the
// opaque box behind a run and its underline and strike-out lines.
#include <cmath>
#include <cstring>

#include "fonts/font.h"
#include "foundation/device_color.h"
#include "metafile/dc_state.h"
#include "metafile/emf_output.h"

namespace ZADADU {

namespace {

// Runs further apart than this are placed with "Tm" again.
constexpr double kFarJump = 16384;
// TJ adjustments beyond this (thousandths of an em) start a new placement.
constexpr double kMaxAdjust = 1020;
// Italic emulation: tan 15 degrees.
constexpr double kItalicSkew = 0.2679491;

// The box of (x1, y1) - (x2, y2) mapped through m, ordered.
PDFRect MappedBox(const PDFMatrix& m, double x1, double y1, double x2, double y2) {
  // All four corners are mapped, because a rotation can move the extremes to the other two. Turned
  // by 90 degrees, (0, -2) - (10, 8) becomes (-8, 0) - (2, 10).
  double xs[4] = {x1, x2, x2, x1}, ys[4] = {y1, y1, y2, y2};
  PDFRect r{0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    m.TransformPoint(xs[i], ys[i]);
    if (i == 0 || xs[i] < r.x1) r.x1 = xs[i];
    if (i == 0 || xs[i] > r.x2) r.x2 = xs[i];
    if (i == 0 || ys[i] < r.y1) r.y1 = ys[i];
    if (i == 0 || ys[i] > r.y2) r.y2 = ys[i];
  }
  return r;
}

}  // namespace

void CEMFOutput::CloseTextArray() {
  if (!tjOpen_) return;
  textBuf_.WriteMem("]TJ\n", 4);
  tjOpen_ = false;
}

// Moves the buffered block into the page stream and then ends the run's clip; the block goes first
// because its text belongs between the clip's q and Q. While a run is being built the call does
// nothing, so the run is not cut in two.
void CEMFOutput::FlushText() {
  if (runBegun_) return;
  if (textBuf_.Tell() > 0) {
    CloseTextArray();
    content_->WriteMem("BT\n", 3);
    content_->WriteMem(textBuf_.GetPointerAt(0), static_cast<uint32_t>(textBuf_.Tell()));
    content_->WriteMem("ET\n", 3);
    textBuf_.Truncate(0);
    // What the block set holds for the page stream after it.
    written_ = text_;
  }
  if (clipOpen_) EndTextClip();
}

void CEMFOutput::EndTextClip() {
  // "Q" brings back the values of before the clip's "q", font included.
  written_ = clipSaved_;
  clipOpen_ = false;
  content_->WriteMem("Q\n", 2);
}

void CEMFOutput::BeginTextRun() {
  runBegun_ = true;
  // With text already buffered the run joins that block: text_ tells the state at its end, so only
  // differences are written.
  if (textBuf_.Tell() != 0) return;
  // A new block starts from what the page stream holds and is placed anew.
  text_ = written_;
  force_ = true;
}

// A set pattern counts as a difference: the colour must then be written even if it equals the last
// plain one. The comparison uses the packed colour, not the RGB value.
void CEMFOutput::PutColorChange(bool fill, uint32_t colour) {
  const PackedColor c = ConvertRgb(colour & 0xFFFFFF, colorKind_);
  if (fill ? (c == text_.fillColor && text_.fillPattern == 0)
           : (c == text_.strokeColor && text_.strokePattern == 0))
    return;
  CloseTextArray();
  PutColor(textBuf_, fill, c);
  if (fill) {
    text_.fillColor = c;
    text_.fillPattern = 0;
  } else {
    text_.strokeColor = c;
    text_.strokePattern = 0;
  }
}

// Brings text_ in line with dc_, writing operators only for what differs. A plain filled run (mode
// 0) leaves width, cap, join and dash alone, since it strokes nothing.
void CEMFOutput::WriteTextState() {
  CFont* font = dc_->activeFont;
  int32_t mode = dc_->textRenderMode;
  const bool bold = (dc_->flags & kDcBoldEmulated) != 0 && mode == 0;
  float lineWidth = text_.lineWidth;
  if (bold) {
    // Emboldened by stroking the outlines in the text colour.
    mode = 2;
    // A weight of 400 gives |700 - 400| / 1000 = 0.3, times unit_; the closer the weight is to
    // 700, the thinner the added stroke.
    lineWidth = ToStateFloat(std::fabs((700.0 - font->GetWeight()) / 1000.0) * unit_);
    PutColorChange(true, dc_->textColor);
    PutColorChange(false, dc_->textColor);
  } else if (mode == 0) {
    PutColorChange(true, dc_->textColor);
  } else if (mode == 1 || mode == 2) {
    if (mode == 2) PutColorChange(true, dc_->brushColor);
    PutColorChange(false, dc_->penColor);
    lineWidth = dc_->penWidth;
    if (dc_->lineCap != text_.lineCap) {
      CloseTextArray();
      textBuf_.PrintfMem("%d J\n", dc_->lineCap);
      text_.lineCap = dc_->lineCap;
    }
    if (dc_->lineJoin != text_.lineJoin) {
      CloseTextArray();
      textBuf_.PrintfMem("%d j\n", dc_->lineJoin);
      text_.lineJoin = dc_->lineJoin;
    }
    const uint32_t n = static_cast<uint32_t>(dc_->dashText.GetCount());
    const bool same = n == text_.dashLength &&
                      (n == 0 || std::memcmp(text_.dash, dc_->dashText.GetData(), n) == 0);
    if (!same) {
      CloseTextArray();
      if (n == 0) {
        textBuf_.WriteMem("[]0 d\n", 6);
        text_.dashLength = 0;
      } else {
        textBuf_.WriteMem(dc_->dashText.GetData(), n);
        // A dash text too long for text_.dash cannot be compared later. The length 0xFFFFFFFF
        // marks it as unknown, so the next run in mode 1 or 2 writes its dash again.
        if (n <= sizeof text_.dash) {
          std::memcpy(text_.dash, dc_->dashText.GetData(), n);
          text_.dashLength = n;
        } else {
          text_.dashLength = 0xFFFFFFFF;
        }
      }
    }
  }
  if ((bold || mode == 1 || mode == 2) && lineWidth != text_.lineWidth) {
    CloseTextArray();
    textBuf_.PrintfMem("%f w\n", static_cast<double>(lineWidth));
    text_.lineWidth = lineWidth;
    force_ = true;
  }
  if (mode != text_.renderMode) {
    CloseTextArray();
    textBuf_.PrintfMem("%d Tr\n", mode);
    text_.renderMode = mode;
    force_ = true;
  }
  if (dc_->horizontalScaling != text_.hScaling) {
    CloseTextArray();
    textBuf_.PrintfMem("%f Tz\n", static_cast<double>(dc_->horizontalScaling));
    text_.hScaling = dc_->horizontalScaling;
  }
  if (dc_->charSpacing != text_.charSpacing) {
    CloseTextArray();
    textBuf_.PrintfMem("%f Tc\n", static_cast<double>(dc_->charSpacing));
    text_.charSpacing = dc_->charSpacing;
  }
  if (text_.font != font || text_.fontSize != font->GetSize()) {
    CloseTextArray();
    textBuf_.PrintfMem("%s %f Tf\n", font->GetResourceName(), font->GetSize());
    text_.font = font;
    text_.fontSize = font->GetSize();
    font->MarkUsed();
    force_ = true;
  }
}

// Places the run by a number inside the open TJ array, by Td after a closed one, or by a full Tm
// when force_ is set, the linear part changed or the step is too large. advance is the run's width
// before the matrix; scaled, it gives the expected end that the next run is measured against.
void CEMFOutput::WriteTextPosition(PDFMatrix t, double advance) {
  if (dc_->flags & kDcItalicEmulated) t.Concat(1, 0, kItalicSkew, 1, 0, 0);
  const double tx = t.e, ty = t.f;
  const double angle = t.GetAngle();
  const double sx = t.a != 0 ? t.a : t.c;
  const double sy = t.GetYScale();
  const double scale = dc_->activeFont->GetScale();
  // Turns a distance into thousandths of an em, with the horizontal scaling taken out because it
  // also applies to TJ numbers. At hScaling 100 and scale 0.01, g is 100: if the last run ended at
  // 50 and this one starts at 52 with sx 1, v is (50 - 52) * 100 = -200, and a negative number
  // moves the text right.
  const double g = text_.hScaling > 0 && scale > 0 ? (100.0 / text_.hScaling) / scale : 0;
  const bool sameLinear = t.a == lastLinear_[0] && t.b == lastLinear_[1] && t.c == lastLinear_[2] &&
                          t.d == lastLinear_[3];

  auto place = [&](bool keepExpectY) {
    CloseTextArray();
    textBuf_.PrintfMem("%f %f %f %f %.2f %.2f Tm\n", t.a, t.b, t.c, t.d, tx, ty);
    lastX_ = tx;
    lastY_ = ty;
    expectX_ = tx + sx * advance;
    haveExpectX_ = true;
    expectY_ = ty + sy * advance;
    haveExpectY_ = keepExpectY;
  };

  if (force_ || !sameLinear) {
    force_ = false;
    place(true);
  } else if (std::fabs(tx - lastX_) > kFarJump || std::fabs(lastY_ - ty) > kFarJump) {
    place(false);
  } else if (tjOpen_) {
    if (ty == lastY_ && haveExpectX_ && angle == 0 && sx != 0) {
      const double v = (expectX_ - tx) * g / sx;
      if (std::fabs(v) < kMaxAdjust) {
        textBuf_.PrintfMem("%.0f", v);
        // lastX_ stays put: a TJ number moves the pen but not the start of the line, and a later
        // Td counts from that start.
        expectX_ = tx + sx * advance;
        haveExpectY_ = false;
      } else {
        place(true);
      }
    } else if (tx == lastX_ && haveExpectY_ && angle != 0 && sy != 0) {
      const double v = (ty - expectY_) * g / sy;
      if (std::fabs(v) < kMaxAdjust) {
        textBuf_.PrintfMem("%.0f", -v);
        expectY_ = ty + sy * advance;
        haveExpectX_ = false;
      } else {
        place(true);
      }
    } else {
      place(true);
    }
  } else if (t.b == 0 && t.c == 0 && sx != 0 && sy != 0) {
    // Td operands are read in the space of the text matrix, so the step is divided by its scale:
    // with sx 2, a step of 20 is written as 10.
    textBuf_.PrintfMem("%.2f %.2f Td\n", (tx - lastX_) / sx, (ty - lastY_) / sy);
    lastX_ = tx;
    lastY_ = ty;
    expectX_ = tx + sx * advance;
    haveExpectX_ = true;
    haveExpectY_ = false;
  } else {
    place(true);
  }
  // Kept with the italic skew included, so switching the emulation on or off counts as a changed
  // matrix and brings a new Tm.
  lastLinear_[0] = t.a;
  lastLinear_[1] = t.b;
  lastLinear_[2] = t.c;
  lastLinear_[3] = t.d;
}

// Fills from descent to ascent over the run's width, lending dc_ the background colour without a
// pattern and then giving its own values back. The box is drawn at once, so buffered text has to
// be flushed before the call.
void CEMFOutput::FillTextBackground(const PDFMatrix& tm, double width) {
  const CFont& font = *dc_->activeFont;
  const double top = font.GetAscent(), bottom = font.GetDescent();
  immediate_.Clear();
  immediate_.MoveToTransformed(tm, 0, bottom);
  immediate_.LineToTransformed(tm, width, bottom);
  immediate_.LineToTransformed(tm, width, top);
  immediate_.LineToTransformed(tm, 0, top);
  immediate_.Close();
  const uint32_t brush = dc_->brushColor, flags = dc_->flags;
  const int32_t patternMode = dc_->patternMode;
  dc_->brushColor = dc_->backgroundColor;
  dc_->patternMode = 0;
  dc_->flags &= ~kDcAlternateFill;
  WriteFillState();
  Paint(immediate_, "f");
  immediate_.Clear();
  dc_->brushColor = brush;
  dc_->patternMode = patternMode;
  dc_->flags = flags;
}

// The pen fields set here are not put back: DrawRun restores them from its saved copy. The dash is
// not in that copy, so it is parked in a local array, which leaves the lines solid, and returned
// at the end.
void CEMFOutput::DrawTextLines(const PDFMatrix& tm, double width) {
  const uint32_t style = dc_->fontStyle & 12;
  const CFont* font = dc_->activeFont;
  // Clipping letters draw no lines.
  if (style == 0 || font == nullptr || !(width > 0) || dc_->textRenderMode == 7) return;
  FlushText();
  CValueArray<uint8_t> dash(32);
  dc_->dashText.MoveTo(&dash);
  dc_->lineCap = dc_->lineJoin = 0;
  dc_->penColor = dc_->textColor;
  dc_->flags &= ~kDcNullPen;
  if (dc_->patternMode == 2) dc_->patternMode = 0;
  auto line = [&](double position, double thickness) {
    dc_->penWidth = ToStateFloat(thickness * unit_);
    immediate_.Clear();
    immediate_.MoveToTransformed(tm, 0, position);
    immediate_.LineToTransformed(tm, width, position);
    WriteStrokeState();
    Paint(immediate_, "S");
    immediate_.Clear();
  };
  if (style & 4) line(font->GetUnderlinePosition(), font->GetUnderlineThickness());
  if (style & 8) line(font->GetStrikeoutPosition(), font->GetStrikeoutSize());
  dash.MoveTo(&dc_->dashText);
}

void CEMFOutput::DrawText(const PDFMatrix& tm, double, double, const uint16_t* text,
                          const double* advances, int32_t count, bool glyphIds, double width) {
  DrawRun(tm, text, advances, count, glyphIds, nullptr, 0, width);
}

void CEMFOutput::DrawEncodedText(const PDFMatrix& tm, double, double, const uint8_t* bytes,
                                 uint32_t length, const uint16_t*, int32_t, double width) {
  DrawRun(tm, nullptr, nullptr, static_cast<int32_t>(length), false, bytes, length, width);
}

// For one run the order is clip, background box, text state, placement, glyphs, lines. A non-null
// encoded goes into the array as it stands; otherwise the font writes the glyphs from text.
void CEMFOutput::DrawRun(const PDFMatrix& tm, const uint16_t* text, const double* advances,
                         int32_t count, bool glyphIds, const uint8_t* encoded,
                         uint32_t encodedLength, double width) {
  CFont* font = dc_->activeFont;
  if (font == nullptr) {
    clipPending_ = false;
    return;
  }
  const RunFields saved{dc_->brushColor, dc_->penColor,   dc_->flags,           dc_->lineCap,
                        dc_->lineJoin,   dc_->patternMode, dc_->textRenderMode, dc_->penWidth};
  bool clipOpened = false;
  bool background = false;
  int64_t clipMark = 0;
  if (count > 0) {
    if (clipOpen_) FlushText();
    if (clipPending_) {
      // A clip without area hides the run with its box and lines. dc_ is still unchanged here, so
      // nothing has to be restored.
      if (clipEmpty_) {
        clipPending_ = false;
        return;
      }
      // A run inside the clip needs no clip of its own and can share a block with its neighbours.
      // With the slack, a run ending at 50.005 still fits a clip ending at 50.
      const PDFRect box = MappedBox(tm, 0, font->GetDescent(), width, font->GetAscent());
      constexpr double kSlack = 0.01;
      if (box.x1 < textClip_.x1 - kSlack || box.y1 < textClip_.y1 - kSlack ||
          box.x2 > textClip_.x2 + kSlack || box.y2 > textClip_.y2 + kSlack) {
        FlushText();
        // Taken after the flush, which updates written_, and before q, so it is the state that the
        // matching Q brings back.
        clipSaved_ = written_;
        clipMark = content_->Tell();
        content_->WriteMem("q\n", 2);
        content_->PrintfMem("%.2f %.2f %.2f %.2f re W n\n", textClip_.x1, textClip_.y1,
                            textClip_.x2 - textClip_.x1, textClip_.y2 - textClip_.y1);
        clipOpen_ = clipOpened = true;
      }
    }
    if (dc_->flags & kDcOpaque) {
      // A clip opened for this run was preceded by the flush already.
      if (!clipOpened) FlushText();
      FillTextBackground(tm, width);
      background = true;
    }
    BeginTextRun();
    WriteTextState();
    // The mark follows the state operators, which stay when the run is dropped because text_
    // already records them. The part cut off may include the end of the earlier array, hence
    // wasOpen.
    const int64_t mark = textBuf_.Tell();
    const bool wasOpen = tjOpen_;
    WriteTextPosition(tm, width);
    if (!tjOpen_) {
      textBuf_.WriteMem("[", 1);
      tjOpen_ = true;
    }
    int32_t written;
    if (encoded != nullptr) {
      written = textBuf_.WriteMem(encoded, encodedLength) == static_cast<int32_t>(encodedLength)
                    ? static_cast<int32_t>(encodedLength)
                    : 0;
    } else {
      written = font->WriteGlyphRun(text, advances, count, glyphIds, textBuf_, text_.hScaling);
    }
    if (written <= 0) {
      // Nothing shown: the placement goes, and so does a clip opened for it.
      textBuf_.Truncate(static_cast<uint32_t>(mark));
      tjOpen_ = wasOpen;
      // The position fields already describe the dropped placement, so the next run needs a full
      // Tm.
      force_ = true;
      if (clipOpened) {
        runBegun_ = false;
        // Only a clip with nothing in it can be cut out of the page stream; after a background box
        // or state operators it is closed by a normal flush.
        if (!background && textBuf_.Tell() == 0) {
          content_->Truncate(static_cast<uint32_t>(clipMark));
          written_ = clipSaved_;
          clipOpen_ = false;
        } else {
          FlushText();
        }
      }
    }
    // Cleared before DrawTextLines, whose flush would otherwise do nothing.
    runBegun_ = false;
  }
  DrawTextLines(tm, width);
  clipPending_ = false;
  dc_->brushColor = saved.brushColor;
  dc_->penColor = saved.penColor;
  dc_->flags = saved.flags;
  dc_->lineCap = saved.lineCap;
  dc_->lineJoin = saved.lineJoin;
  dc_->patternMode = saved.patternMode;
  dc_->textRenderMode = saved.renderMode;
  dc_->penWidth = saved.penWidth;
}

}  // namespace ZADADU
