// Appearance streams of form fields: each widget gets a template per state
// drawn with the document's own drawing operations, and its /DA. Built at
// close for every field that has none; the pieces also draw a field
// straight into a page when a form is flattened.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/pdf.h"
#include "fonts/font.h"
#include "fonts/font_manager.h"
#include "foundation/error_codes.h"
#include "foundation/pdf_name.h"
#include "output/content_writer.h"
#include "output/page.h"

namespace ZADADU {

namespace {

constexpr uint32_t kSelectionBar = 0x6A2409;  // R 9, G 36, B 106
constexpr int32_t kCodePageAnsi = 2, kCodePageSymbol = 22;

// The test is against a sentinel and not against zero, because 0 is a real colour (black in gray
// and RGB).
bool HasColor(uint32_t color) { return color != kNoAppearanceColor; }

using FieldTextRef = CPDF::FieldTextRef;
// Exactly one of the two pointers is set for text that has characters, and wide text wins. The
// result only borrows the characters, so the string has to outlive it. Null and empty strings both
// give an empty reference.
FieldTextRef TextOf(const DualString* s) {
  FieldTextRef t;
  if (s == nullptr || s->IsEmpty() || s->length == 0) return t;
  t.a = s->wide == nullptr ? s->ansi : nullptr;
  t.w = s->wide;
  t.n = s->length;
  return t;
}

// The first of the texts that has characters.
FieldTextRef FirstText(std::initializer_list<const DualString*> list) {
  for (const DualString* s : list) {
    FieldTextRef t = TextOf(s);
    if (!t.Empty()) return t;
  }
  return FieldTextRef();
}

// The holder of a field's value and options: its parent when the parent
// groups fields of its own type.
CField* HolderOf(CField* field) {
  // This looks one level up only, and falls back to the field itself, so the result is not null.
  // Combo and list boxes take their holder from OptionsHolder() instead.
  return field->parent != nullptr && field->parent->groupType == field->type ? field->parent : field;
}

// The text a field shows: a text field's value as a viewer reads it (the
// nearest one up the chain), else its own or its holder's.
FieldTextRef FieldText(const CField* field, const CField* holder) {
  if (field->type == kFieldText) return TextOf(field->InheritedValue());
  return FirstText({field->value.get(), holder->value.get()});
}

// The cells of a comb field, read where a viewer finds flag and length (a
// parent may hold either); 0 when the field is no comb.
int32_t CombCells(const CField* field) {
  const uint32_t flags = field->InheritedFlags();
  // Multiline overrides comb, so a field with both flags has no cells. A comb without a maximum
  // length also ends up with 0 here, which callers read as no comb.
  if (field->type != kFieldText || (flags & kFfComb) == 0 || (flags & kFfMultiline) != 0) return 0;
  return field->InheritedMaxLen();
}

bool IsMultiline(const CField* field, const CField* holder) {
  return ((field->InheritedFlags() | holder->InheritedFlags()) & kFfMultiline) != 0;
}

// Both conditions are needed: the mark must be 'l', the filled circle of ZapfDingbats, and the
// field must be a radio button by its own flag or by its parent's type. Any other mark keeps the
// rectangular border.
bool IsCircleRadio(const CField* field) {
  return field->checkChar[0] == 'l' &&
         ((field->fieldFlags & kFfRadio) != 0 || (field->parent != nullptr && field->parent->type == kFieldRadioGroup));
}

// The two polygons of a beveled or inset border in the fill colour space
// set: light over the upper left, dark over the lower right.
void FillBevel(CPDF& d, double bw, double w, double h, uint32_t light, uint32_t dark) {
  // Each polygon is an L-shaped band of thickness bw lying just inside the border line, from bw to
  // 2 * bw. The two share the slanted edges at the lower left and upper right corners, so they
  // meet there without overlapping. Both colours are read in the fill colour space that is
  // current, which the caller must set first.
  d.SetFillColor(light);
  d.MoveTo(bw, bw);
  d.LineTo(bw, h - bw);
  d.LineTo(w - bw, h - bw);
  d.LineTo(w - 2 * bw, h - 2 * bw);
  d.LineTo(2 * bw, h - 2 * bw);
  d.LineTo(2 * bw, 2 * bw);
  d.ClosePath(kPaintCloseFill);
  d.SetFillColor(dark);
  d.MoveTo(w - bw, h - bw);
  d.LineTo(w - bw, bw);
  d.LineTo(bw, bw);
  d.LineTo(2 * bw, 2 * bw);
  d.LineTo(w - 2 * bw, 2 * bw);
  d.LineTo(w - 2 * bw, h - 2 * bw);
  d.ClosePath(kPaintCloseFill);
}

}  // namespace

// There is no font parameter: the width comes from the active font and text state. The font must
// therefore be chosen and sized first, which WriteFieldTextState does for the builders.
double CPDF::FieldTextWidth(const FieldTextRef& text) {
  if (text.n == 0) return 0;
  return text.w != nullptr ? GetTextWidthExW(text.w, text.n) : GetTextWidthExA(text.a, text.n);
}

EngineResult CPDF::WriteFieldText(double x, double y, const FieldTextRef& text) {
  return text.w != nullptr ? WriteTextExW(x, y, text.w, text.n) : WriteTextExA(x, y, text.a, text.n);
}

EngineResult CPDF::WriteFieldFormattedText(double x, double y, double width, int32_t align, const FieldTextRef& text) {
  // Formatted text needs zero-terminated text; the field's strings are.
  return text.w != nullptr ? WriteFormattedTextExW(x, y, width, -1, align, text.w, false)
                           : WriteFormattedTextExA(x, y, width, -1, align, text.a, false);
}

// ---- Pieces ---------------------------------------------------------------------

EngineResult CPDF::GetFieldRectSize(CField* field, double& w, double& h) {
  // Opens a template of the widget's size and leaves it open. The caller draws into it and then
  // has to close it, on failure as well. w and h come back in the widget's own upright
  // orientation.
  w = std::fabs(field->rect[2] - field->rect[0]);
  h = std::fabs(field->rect[3] - field->rect[1]);
  const int32_t turn = std::abs(field->orientation) % 360;
  // A quarter turn exchanges the sides: a widget 20 wide and 100 high on the page, turned by 90,
  // is laid out as 100 by 20. The rotation matrix set below turns it back into the rectangle.
  if (turn == 90 || turn == 270) std::swap(w, h);
  const EngineResult handle = BeginTemplate(w, h);
  if (handle < 0) return handle;
  CPage* templ = templates[handle];
  if (field->orientation != 0) templ->SetRotationMatrix(field->orientation, w, h);
  return handle;
}

EngineResult CPDF::UseFieldFont(CField* field, bool draw, CFont** out) {
  // A font that came with an imported file (a form's default font among
  // them) cannot draw new text: the appearance takes a font of the document.
  CFont* own = field->font != nullptr && field->font->GetImported() == nullptr ? field->font : nullptr;
  CFont* font = nullptr;
  // The mark in checkChar is a character code of ZapfDingbats. In a text font the same code would
  // show a letter, so a check box accepts no other font of its own.
  if (field->type == kFieldCheckBox) {
    font = own != nullptr && std::strcmp(own->GetFontName(), "ZapfDingbats") == 0
               ? own
               : LoadFontWithFallback("ZapfDingbats", 0, kCodePageSymbol);
  } else {
    font = own != nullptr ? own : LoadFontWithFallback("Helvetica", 0, kCodePageAnsi);
  }
  // The lookup's own failure: no such font is not a lack of memory.
  if (font == nullptr) return lastError < 0 ? lastError : kFontNotFound;
  // A replaced font has to be entered in the form's font list as well, because the /DA refers to
  // it by resource name.
  if (field->font != font) {
    field->font = font;
    if (acroForm.AddFont(font) < 0) return kOutOfMemory;
  }
  font->MarkUsed();
  SetActiveFontObject(font);
  // Only draw mode adds the font to the open page's resources. Callers that pass false and then
  // write text add gstate.font themselves.
  if (draw && openPage != nullptr && openPage->AddResource(font) < 0) return kOutOfMemory;
  *out = font;
  return 0;
}

EngineResult CPDF::WriteResourceNameTo(CStream& out, const CFont* font) {
  PDFName name;
  const char* resource = font->GetResourceName();
  if (name.Set(resource, static_cast<uint32_t>(std::strlen(resource)), false) < 0) return kOutOfMemory;
  name.lengthAndFlags |= PDFName::kFromFile;
  name.Write(out);
  return out.GetError() < 0 ? kOutOfMemory : 0;
}

// Starts the /DA afresh, so calling it again replaces the earlier string and drops spacing
// operators appended after it. A field without a font is left with an empty one.
EngineResult CPDF::WriteDefaultAppearanceStart(CField* field, bool automatic) {
  CStream& da = field->defaultAppearance;
  da.SetSize(0);
  if (field->font == nullptr) return 0;
  if (WriteResourceNameTo(da, field->font) < 0) return kOutOfMemory;
  // In a /DA a size of 0 asks the viewer to choose the size itself, so a field with automatic size
  // keeps that behaviour when its text is edited.
  if (automatic)
    da.Write(" 0 Tf ", 6);
  else
    da.Printf(" %.2f Tf ", field->fontSize);
  WriteColorOperators(da, field->textColor, field->textColorSpace, true);
  return da.GetError() < 0 ? kOutOfMemory : 0;
}

// Prepares everything a field's text needs: it picks and activates the font, loads spacing and
// scaling into the graphics state, settles the size and, unless draw is set, writes the /DA. It
// changes the field as it goes: font, fontSize and possibly textAlign. The drawing methods
// afterwards rely on gstate.font having the size settled here.
EngineResult CPDF::WriteFieldTextState(CField* field, CField* holder, double w, double h, bool draw) {
  CFont* font = nullptr;
  if (const EngineResult r = UseFieldFont(field, draw, &font); r < 0) return r;
  const int32_t type = field->type;
  // The size is written as it stands, without fitting. A size of 0 prints as 0.00, so an automatic
  // field stays automatic.
  if (!draw && field->appearance != nullptr) {
    // Only the /DA of a field whose appearance stays.
    if (const EngineResult r = WriteDefaultAppearanceStart(field, false); r < 0) return r;
    return 0;
  }
  if (type == kFieldRadioGroup || type == kFieldSignature || type == kFieldGroup) return kUnknownFailure;
  const bool multiline = type != kFieldPushButton && IsMultiline(field, holder);
  const FieldTextRef text = FieldText(field, holder);
  gstate.charSpacing = field->charSpacing;
  gstate.wordSpacing = field->wordSpacing;
  gstate.textScaling = field->textScaling;
  const double bw = field->borderWidth;
  const double pad = std::max(2.0 * bw, 2.0);
  // The width the text may take, less than the box by the padding and 4 more units. With a border
  // of 1 and a width of 100, pad is 2 and room is 94.
  const double room = w - (pad + 4);
  double size = field->fontSize;
  const bool automatic = !(size > 0.01);
  auto setSize = [&](double s) {
    size = s;
    font->SetSize(size);
  };
  bool fit = false;
  if (!automatic) {
    // A fixed size is still capped at the height of the box. The font must have this size before
    // the line height and the text width are read.
    setSize(std::min(size, h));
    gstate.leading = static_cast<float>(font->GetLineHeight());
    // Text that is too wide falls back to left alignment, so that its beginning stays visible
    // instead of being cut on both sides or at the start.
    if ((type == kFieldPushButton || (type == kFieldText && !multiline)) && FieldTextWidth(text) > room)
      field->textAlign = 0;
  } else {
    // The height left for one line: bevel and inset take two border widths at each side, other
    // styles one. Thin borders give up a flat 2 units, and a box with no room left counts as 1
    // high so that the size stays positive.
    double avail = field->borderStyle == 1 || field->borderStyle == 2 ? h - 4 * bw : h - 2 * bw;
    if (bw < 1) avail = h - 2;
    if (avail < 0.01) avail = 1;
    setSize(avail);
    const double lineHeight = font->GetLineHeight();
    // Scales the size so that the line height, not the size, fills the available height. With 20
    // available and a line height of 23 at size 20, the size becomes 20 * 20 / 23, about 17.4.
    if (lineHeight > 0) setSize(size * size / lineHeight);
    switch (type) {
      case kFieldPushButton:
        setSize(std::min(size, 12.0));
        fit = true;
        break;
      case kFieldCheckBox:
        if (field->checkChar[0] == '4' || field->checkChar[0] == '5') setSize(size * 0.9);
        if (field->checkChar[0] == 'l') setSize(size * 0.55);
        break;
      case kFieldComboBox:
      case kFieldListBox:
        // The leading set here is the one DrawListLines uses to space its rows, so it has to be
        // recomputed when the size is capped. At size 12 with a descent of -3 it becomes 15.
        gstate.leading = static_cast<float>(font->GetLineHeight());
        if (size > 12) {
          setSize(12);
          gstate.leading = static_cast<float>(size - font->GetDescent());
        }
        break;
      case kFieldText: fit = true; break;
      default: return kUnknownFailure;
    }
  }
  if (fit && !text.Empty()) {
    // The leading is cleared for measuring just as DrawFieldValue clears it for drawing, so both
    // work with the same line spacing.
    gstate.leading = 0;
    if (multiline) {
      setSize(std::min(size, 12.0));
      const double limit = h - (pad + 2);
      // Each pass lowers the size by at least 0.5 and none goes below 1.
      for (;;) {
        const double needed = text.w != nullptr ? GetFTextHeightExW(room, field->textAlign, text.w)
                                                : GetFTextHeightExA(room, field->textAlign, text.a);
        // Written as a negation so that a result that cannot be compared also ends the loop.
        if (!(needed > limit)) break;
        // The coarse step needs a size above 3, so it cannot fall below 1 by itself. Only the half
        // step can reach the lower bound, and there the loop stops even if the text is still too
        // high.
        const double step = needed > 2 * limit && size > 3 ? 2 : 0.5;
        if (size - step < 1) break;
        setSize(size - step);
      }
    } else {
      const double width = FieldTextWidth(text);
      if (width > room) {
        field->textAlign = 0;
        // Width is taken as proportional to size: at size 20, a text 188 wide with room for 94
        // gets size 10. The size does not go below 1, and a single character or a box without room
        // keeps its size.
        if (text.n >= 2 && room > 0) setSize(std::max(1.0, size * room / width));
      }
    }
  } else if (fit) {
    gstate.leading = 0;
  }
  // The settled size replaces an automatic one in the field. A later call therefore sees a fixed
  // size, and a caller that still needs to know that the size was automatic must remember it
  // beforehand.
  field->fontSize = size;
  if (draw) return 0;
  // The flag comes from before the size was stored, so the /DA still says 0 for an automatic field
  // although the appearance is drawn with the computed size.
  if (const EngineResult r = WriteDefaultAppearanceStart(field, automatic); r < 0) return r;
  if (type == kFieldCheckBox) return 0;
  CStream& da = field->defaultAppearance;
  // Only values that differ from the PDF defaults are appended: 0 for both spacings and 100 for
  // the scaling.
  if (field->charSpacing != 0) da.Printf(" %f Tc", field->charSpacing);
  if (field->textScaling != 100) da.Printf(" %f Tz", field->textScaling);
  if (field->wordSpacing != 0) da.Printf(" %f Tw", field->wordSpacing);
  return da.GetError() < 0 ? kOutOfMemory : 0;
}

// Paints background and border. The result is 1 when it also set a clip for the contents, 0 when
// it set none, and negative on failure. Callers must keep the 1 until the template is closed.
EngineResult CPDF::DrawFieldBorder(CField* field, double w, double h) {
  SetFillColorSpace(field->backColorSpace);
  SetStrokeColorSpace(field->borderColorSpace);
  const double bw = field->borderWidth, half = bw / 2;
  const bool back = HasColor(field->backColor), border = HasColor(field->borderColor);
  const int32_t style = field->borderStyle;
  double clip[4] = {0, 0, w, h};
  // Bevel and inset have shading of their own, so they are painted even without a border colour.
  // The other styles need one.
  if (bw > 0.01 && (border || style == 1 || style == 2)) {
    SetLineWidth(bw);
    switch (style) {
      case 4: {
        // A dashed border is a solid one with a dash pattern set first, so it shares the code of
        // style 0. Dashes and gaps are three border widths long.
        const double dash[2] = {3 * bw, 3 * bw};
        SetLineDashPatternEx(dash, 2, 0);
        [[fallthrough]];
      }
      case 0:
        SetStrokeColor(field->borderColor);
        if (back) {
          SetFillColor(field->backColor);
          Rectangle(half, half, w - bw, h - bw, kPaintCloseFillStroke);
          if (const int32_t cells = CombCells(field); cells >= 2) {
            for (int32_t k = 1; k < cells; ++k) {
              // Separators stand at equal fractions of the full width: four cells in a width of
              // 100 give lines at 25, 50 and 75.
              const double x = k * w / cells;
              MoveTo(x, half);
              LineTo(x, h - half);
            }
            StrokePath();
          }
        } else {
          Rectangle(half, half, w - bw, h - bw, kPaintCloseStroke);
        }
        // Without the reset, later strokes in this content would be dashed too.
        if (style == 4) ResetLineDashPattern();
        clip[0] = clip[1] = bw, clip[2] = w - 2 * bw, clip[3] = h - 2 * bw;
        break;
      case 1:
      case 2: {
        if (back) {
          SetFillColor(field->backColor);
          Rectangle(0, 0, w, h, kPaintFill);
        }
        // The shades 255, 192 and 128 are gray levels, so the fill space must be gray while they
        // are used. A light upper left edge makes the box look raised, a dark one sunken.
        SetFillColorSpace(kCsDeviceGray);
        FillBevel(*this, bw, w, h, style == 1 ? 255 : 128, 192);
        SetFillColorSpace(field->backColorSpace);
        if (!border) return 0;
        SetStrokeColor(field->borderColor);
        Rectangle(half, half, w - bw, h - bw, kPaintCloseStroke);
        clip[0] = clip[1] = half, clip[2] = w - bw, clip[3] = h - bw;
        break;
      }
      // This style draws a line along the bottom edge only and sets no clip, hence the 0.
      case 3:
        if (back) {
          SetFillColor(field->backColor);
          Rectangle(0, 0, w, h, kPaintFill);
        }
        SetStrokeColor(field->borderColor);
        MoveTo(half, half);
        LineTo(w - bw, half);
        StrokePath();
        return 0;
      default: return 0;
    }
  } else if (back) {
    SetFillColor(field->backColor);
    Rectangle(0, 0, w, h, kPaintFill);
  } else {
    return 0;
  }
  return ClipFieldArea(clip);
}

// The array holds x, y, width and height, not two corners. The result of 1 is the signal that
// travels through the callers to EndFieldTemplate, which has to know that a marked area is open.
EngineResult CPDF::ClipFieldArea(const double clip[4]) {
  if (contentWriter == nullptr) return kNoOpenPage;
  contentWriter->Rectangle(clip[0], clip[1], clip[2], clip[3]);
  ClipPath(1, kPaintNone);
  contentWriter->FlushClip(false, openPage != nullptr && openPage->kind == kPageKindTemplate);
  return 1;
}

// The round counterpart of DrawFieldBorder for radio buttons. It sets no clip, so its result is 0.
// Style 3 has no bottom edge to underline here and gets a full circle.
EngineResult CPDF::DrawRoundBorder(CField* field, double r, double cx, double cy) {
  SetFillColorSpace(field->backColorSpace);
  SetStrokeColorSpace(field->borderColorSpace);
  const double bw = field->borderWidth;
  const bool back = HasColor(field->backColor), border = HasColor(field->borderColor);
  const int32_t style = field->borderStyle;
  if (bw > 0.01 && (border || style == 1 || style == 2)) {
    SetLineWidth(bw);
    if (back) SetFillColor(field->backColor);
    if (border) SetStrokeColor(field->borderColor);
    // A stroke lies half on each side of its path, so the radius shrinks by half the line width to
    // keep the border within r.
    const double outer = r - bw / 2;
    if (style == 1 || style == 2) {
      if (back) DrawCircle(cx, cy, outer, kPaintFill);
      SetStrokeColorSpace(kCsDeviceGray);
      SetStrokeColor(style == 1 ? 255 : 128);
      // The shading ring sits directly inside the border. With r 10 and a width of 1, the border
      // covers 9 to 10 and this arc, at 8.5, covers 8 to 9. The angles 45 to 225 are the upper
      // left half, 225 to 405 the lower right.
      DrawArc(cx, cy, r - 1.5 * bw, 45, 225);
      StrokePath();
      SetStrokeColor(192);
      DrawArc(cx, cy, r - 1.5 * bw, 225, 405);
      StrokePath();
      SetStrokeColorSpace(field->borderColorSpace);
      if (border) {
        SetStrokeColor(field->borderColor);
        DrawCircle(cx, cy, outer, kPaintStroke);
      }
    } else {
      if (style == 4) {
        const double dash[2] = {3 * bw, 3 * bw};
        SetLineDashPatternEx(dash, 2, 0);
      }
      DrawCircle(cx, cy, outer, back ? kPaintFillStroke : kPaintStroke);
      if (style == 4) ResetLineDashPattern();
    }
    return 0;
  }
  if (back) {
    SetFillColor(field->backColor);
    DrawCircle(cx, cy, r, kPaintFill);
  }
  return 0;
}

// Returns the drawing state to black on gray, line width 1 and no leading. Each colour space is
// set before its colour, since the value is read in that space. Character spacing, word spacing
// and text scaling are not touched, so the text methods restore those themselves.
void CPDF::ResetFieldDrawing() {
  SetFillColorSpace(kCsDeviceGray);
  SetStrokeColorSpace(kCsDeviceGray);
  SetFillColor(0);
  SetStrokeColor(0);
  SetLineWidth(1);
  gstate.leading = 0;
}

EngineResult CPDF::PaintBorder3D(CField* field, bool up, double w, double h) {
  const int32_t space = field->backColorSpace;
  const bool back = HasColor(field->backColor), border = HasColor(field->borderColor);
  if (!back && !border) return 0;
  // White depends on the space: no ink in CMYK, full level in gray and RGB.
  uint32_t light = space == kCsDeviceCMYK ? 0 : space == kCsDeviceGray ? 255 : 0xFFFFFF;
  uint32_t dark = 0;
  if (back) {
    for (int shift = 0; shift < 32; shift += 8) {
      const int32_t byte = static_cast<int32_t>((field->backColor >> shift) & 0xFF);
      // Each component is darkened separately by 75 and held at 0: 0xC0C0C0 becomes 0x757575.
      // Without the limit, a component below 75 would turn negative and its sign bits would spill
      // into the higher components.
      dark |= static_cast<uint32_t>(std::max(byte - 75, 0)) << shift;
    }
  } else {
    dark = space == kCsDeviceRGB ? 0xC0C0C0 : 192;
  }
  // A pressed button swaps the two shades, so the light seems to come from the other side and the
  // bevel looks sunken.
  return up ? PaintBorder(field, light, dark, w, h) : PaintBorder(field, dark, light, w, h);
}

// Differs from DrawFieldBorder in that the caller supplies the bevel shades and no clip is set.
// The background covers the whole box first, whatever the border style.
EngineResult CPDF::PaintBorder(CField* field, uint32_t light, uint32_t dark, double w, double h) {
  SetFillColorSpace(field->backColorSpace);
  SetStrokeColorSpace(field->borderColorSpace);
  const double bw = field->borderWidth, half = bw / 2;
  const bool back = HasColor(field->backColor), border = HasColor(field->borderColor);
  const int32_t style = field->borderStyle;
  if (back) {
    SetFillColor(field->backColor);
    Rectangle(0, 0, w, h, kPaintFill);
  }
  if (!(bw > 0.01)) return 0;
  SetLineWidth(bw);
  if (style == 1 || style == 2) {
    const bool inset = style == 2;
    // A bevel uses shades worked out in the background's colour space, while an inset uses fixed
    // gray levels, so only the inset changes the space.
    if (inset) SetFillColorSpace(kCsDeviceGray);
    FillBevel(*this, bw, w, h, inset ? 128 : light, inset ? 192 : dark);
    SetFillColorSpace(field->backColorSpace);
  }
  if (!border) return 0;
  SetStrokeColor(field->borderColor);
  if (style == 3) {
    MoveTo(half, half);
    LineTo(w - bw, half);
    StrokePath();
    return 0;
  }
  if (style == 4) {
    const double dash[2] = {3 * bw, 3 * bw};
    SetLineDashPatternEx(dash, 2, 0);
  }
  Rectangle(half, half, w - bw, h - bw, kPaintCloseStroke);
  if (style == 4) ResetLineDashPattern();
  return 0;
}

EngineResult CPDF::PaintCaption(CField* field, bool up, const DualString* caption, double w, double h) {
  const FieldTextRef text = TextOf(caption);
  if (text.Empty()) {
    // A button without a caption still gets a font, because CreateButtonAppearance writes the /DA
    // only when there is one.
    if (field->font == nullptr) {
      CFont* font = LoadFontWithFallback("Helvetica", 0, kCodePageAnsi);
      if (font == nullptr) return kOutOfMemory;
      field->font = font;
      if (acroForm.AddFont(font) < 0) return kOutOfMemory;
      font->MarkUsed();
    }
    return 0;
  }
  if (const EngineResult r = WriteFieldTextState(field, field, w, h, false); r < 0) return r;
  // The text state was prepared without draw mode, so the font is not yet among the template's
  // resources.
  if (openPage->AddResource(gstate.font) < 0) return kOutOfMemory;
  SetFillColorSpace(field->textColorSpace);
  SetFillColor(field->textColor);
  const double d = field->borderStyle == 1 || field->borderStyle == 2 ? 2 * field->borderWidth : field->borderWidth;
  gstate.leading = 0;
  const double size = gstate.font->GetSize();
  // Centres a block as high as size plus the depth below the baseline, with y as its upper edge.
  // For a height of 20, size 12 and descent -3 it is 17.5. The pressed state moves the caption one
  // unit right and down.
  const double y = (h + size - gstate.font->GetDescent()) / 2 - (up ? 0 : 1);
  return WriteFieldFormattedText(d + (up ? 0 : 1), y, w - 2 * d, field->textAlign, text);
}

// ---- Builders -------------------------------------------------------------------

EngineResult CPDF::CreateFieldAppearances() {
  for (CField* field : acroForm.fields) {
    if (!field->InUse() || field->page == nullptr) continue;
    EngineResult r = 0;
    switch (field->type) {
      case kFieldPushButton: r = CreateButtonAppearance(static_cast<CButtonField*>(field)); break;
      case kFieldCheckBox: r = CreateCheckBoxAppearance(field); break;
      case kFieldComboBox: r = CreateComboBoxAppearance(field->OptionsHolder(), field); break;
      case kFieldListBox: r = CreateListBoxAppearance(field->OptionsHolder(), field); break;
      case kFieldText: r = CreateTextFieldAppearance(HolderOf(field), field); break;
      case kFieldSignature: r = CreateSigFieldAppearance(field); break;
      default: break;
    }
    if (r < 0) return r;
  }
  return 0;
}

// The reset has to come before the close, so that the next template starts from known drawing
// settings. The flag says whether a clip opened a marked area in this template.
EngineResult CPDF::EndFieldTemplate(bool marked) {
  ResetFieldDrawing();
  return CloseTemplate(marked);
}

EngineResult CPDF::CreateTextFieldAppearance(CField* holder, CField* field) {
  if (IsMultiline(field, holder)) {
    // A comb is only valid on a single line, so the flag is cleared wherever it may be inherited
    // from.
    field->fieldFlags &= ~kFfComb;
    holder->fieldFlags &= ~kFfComb;
  }
  const FieldTextRef text = FieldText(field, holder);
  double w = 0, h = 0;
  // With an appearance already there, or with neither text nor colours to show, nothing needs
  // painting and only the /DA is made.
  if (field->appearance != nullptr ||
      (text.Empty() && !HasColor(field->backColor) && !HasColor(field->borderColor))) {
    w = std::fabs(field->rect[2] - field->rect[0]);
    h = std::fabs(field->rect[3] - field->rect[1]);
    return WriteDefaultAppearanceOnly(field, holder, w, h);
  }
  // Fitting may switch an overlong text to left alignment. That is meant for this drawing only, so
  // the field's own value is kept and put back below.
  const int32_t align = field->textAlign;
  const EngineResult handle = GetFieldRectSize(field, w, h);
  if (handle < 0) return handle;
  CPage* templ = templates[handle];
  EngineResult r = WriteFieldTextState(field, holder, w, h, false);
  if (r >= 0 && openPage->AddResource(gstate.font) < 0) r = kOutOfMemory;
  EngineResult marked = 0;
  // The clip signal is kept apart from r, which the next step overwrites.
  if (r >= 0) r = marked = DrawFieldBorder(field, w, h);
  if (r >= 0 && !text.Empty()) r = DrawFieldValue(field, holder, text, w, h, false);
  field->textAlign = align;
  field->appearance = templ;
  // The template is closed on the failure path too, and the earlier error takes precedence over
  // the result of closing.
  const EngineResult ended = EndFieldTemplate(marked > 0);
  return r < 0 ? r : ended;
}

EngineResult CPDF::WriteDefaultAppearanceOnly(CField* field, CField* holder, double w, double h) {
  // Measuring needs an open object: a template that is dropped afterwards.
  const EngineResult handle = BeginTemplate(w, h);
  if (handle < 0) return handle;
  const int32_t align = field->textAlign;
  const EngineResult r = WriteFieldTextState(field, holder, w, h, false);
  field->textAlign = align;
  // The template served for measuring only. Taking it out of use drops it, but it is still the
  // open object and has to be closed.
  templates[handle]->header.flags &= ~kObjInUse;
  const EngineResult ended = CloseTemplate(false);
  return r < 0 ? r : ended;
}

// Writes the value of a text field with the font and size left by WriteFieldTextState, which must
// have run before. The flatten flag changes only the margins.
EngineResult CPDF::DrawFieldValue(CField* field, CField* holder, const FieldTextRef& text, double w, double h,
                                  bool flatten) {
  const bool multiline = IsMultiline(field, holder);
  const double bw = field->borderWidth;
  CFont* font = gstate.font;
  const double size = font->GetSize();
  double charSpacing = field->charSpacing;
  if (const int32_t cells = CombCells(field); cells > 0 && text.n >= 2) {
    // Spreads the characters so that each takes one cell. With a width of 200, 10 cells and 4
    // characters measuring 24 together, the spacing is (80 - 24) / 4 = 14. It replaces the field's
    // own character spacing.
    const double spacing = (w / cells * text.n - FieldTextWidth(text)) / text.n;
    if (spacing != 0) charSpacing = spacing;
  }
  SetFillColorSpace(field->textColorSpace);
  SetFillColor(field->textColor);
  gstate.leading = 0;
  double y, width;
  const double x = std::max(2 * bw, 2.0);
  if (multiline) {
    if (flatten)
      y = HasColor(field->borderColor) ? h - bw : h;
    else
      y = HasColor(field->borderColor) ? h - bw - 1 : h - 2;
  } else {
    y = (h + size - font->GetDescent()) / 2;
  }
  width = flatten ? w - 2 * x : w - (x + 3);
  // A single line aligned left gets a width it will not reach, so that the formatter does not
  // break it.
  if (!multiline && field->textAlign == 0) width = 1000000;
  gstate.charSpacing = static_cast<float>(charSpacing);
  gstate.textScaling = field->textScaling;
  gstate.wordSpacing = field->wordSpacing;
  const EngineResult r = WriteFieldFormattedText(x, y, width, field->textAlign, text);
  // ResetFieldDrawing leaves these three alone, so without this the next text would inherit them.
  gstate.charSpacing = 0;
  gstate.wordSpacing = 0;
  gstate.textScaling = 100;
  return r < 0 ? r : 0;
}

EngineResult CPDF::CreateComboBoxAppearance(CField* holder, CField* field) {
  if (field->appearance != nullptr) return 0;
  double w = 0, h = 0;
  const EngineResult handle = GetFieldRectSize(field, w, h);
  if (handle < 0) return handle;
  CPage* templ = templates[handle];
  EngineResult r = WriteFieldTextState(field, holder, w, h, false);
  EngineResult clipped = 0;
  if (r >= 0) r = clipped = DrawFieldBorder(field, w, h);
  // Sorting comes before DrawComboText, which looks up the choice by its index in the options.
  if (holder->fieldFlags & kFfSort) holder->SortOptions();
  if (r >= 0) r = DrawComboText(field, holder, w, h, clipped > 0);
  field->appearance = templ;
  // The clip may come from the border or, when that set none, from DrawComboText. Either way the
  // marked area has to be closed.
  const EngineResult ended = EndFieldTemplate(r > 0 || clipped > 0);
  return r < 0 ? r : ended;
}

EngineResult CPDF::DrawComboText(CField* field, CField* holder, double w, double h, bool clipped) {
  // The value a viewer reads, the nearest up the chain: the option it
  // names, else the text typed in.
  const ShownChoice shown(field);
  // An index is meaningful only within the options it was found in. When the value was read from a
  // different holder, the typed text is used instead.
  const int32_t chosen = shown.holder == holder ? shown.First() : -1;
  FieldTextRef text = chosen >= 0 ? TextOf(&holder->options[chosen]->text) : TextOf(shown.Typed());
  if (text.Empty()) return 0;
  const double bw = field->borderWidth;
  // Without a clip from the border, the text gets one of its own inside the border width.
  if (!clipped) {
    const double clip[4] = {bw, bw, w - 2 * bw, h - 2 * bw};
    if (const EngineResult r = ClipFieldArea(clip); r < 0) return r;
  }
  CFont* font = gstate.font;
  if (openPage->AddResource(font) < 0) return kOutOfMemory;
  SetFillColorSpace(field->textColorSpace);
  SetFillColor(field->textColor);
  gstate.charSpacing = field->charSpacing;
  gstate.wordSpacing = field->wordSpacing;
  gstate.textScaling = field->textScaling;
  const double room = w - 2 * bw;
  const double width = FieldTextWidth(text);
  if (width > room && room > 0) {
    // Shrinks a wide text to the room: size 12 with a width of 120 and room for 80 becomes 8. The
    // size does not go below 1.
    font->SetSize(std::max(1.0, font->GetSize() * room / width));
    field->fontSize = font->GetSize();
  }
  const double size = font->GetSize();
  // Here y is the baseline, not the upper edge. With height 20, border 1, size 12 and descent -3
  // it is 1 + 3 + 3 = 7.
  const double y = bw + (h - size - 2 * bw) / 2 - font->GetDescent();
  const EngineResult r = WriteFieldText(std::max(bw, 2.0), y, text);
  gstate.charSpacing = 0;
  gstate.wordSpacing = 0;
  gstate.textScaling = 100;
  return r < 0 ? r : clipped ? 0 : 1;  // 1: this clip opened the marked area
}

EngineResult CPDF::CreateListBoxAppearance(CField* holder, CField* field) {
  if (field->appearance != nullptr) return 0;
  double w = 0, h = 0;
  const EngineResult handle = GetFieldRectSize(field, w, h);
  if (handle < 0) return handle;
  CPage* templ = templates[handle];
  EngineResult r = WriteFieldTextState(field, holder, w, h, false);
  EngineResult marked = 0;
  if (r >= 0) r = marked = DrawFieldBorder(field, w, h);
  // A list box in a group has the flag on its parent.
  if ((field->fieldFlags | holder->fieldFlags) & kFfSort) holder->SortOptions();
  if (r >= 0) r = DrawListLines(field, holder, w, h);
  field->appearance = templ;
  const EngineResult ended = EndFieldTemplate(marked > 0);
  return r < 0 ? r : ended;
}

EngineResult CPDF::DrawListLines(CField* field, CField* holder, double w, double h) {
  CFont* font = gstate.font;
  if (openPage->AddResource(font) < 0) return kOutOfMemory;
  const double bw = field->borderWidth;
  // The fallbacks guarantee a leading above zero, so that the rows move down the box.
  double leading = gstate.leading > 0 ? gstate.leading : font->GetLineHeight();
  if (!(leading > 0)) leading = font->GetSize() > 0 ? font->GetSize() : 1;
  const int32_t count = holder->options.GetCount();
  // The inner maximum keeps the upper bound from becoming -1 for an empty list, since std::clamp
  // requires bounds in order.
  int32_t first = std::clamp(holder->topIndex, 0, std::max(count - 1, 0));
  // The choice a viewer reads: the nearest up the chain, among these options.
  const ShownChoice shown(field);
  auto chosen = [&](int32_t i) { return shown.holder == holder ? shown.Chosen(i) : holder->options[i]->selected != 0; };
  int32_t selected = -1;
  for (int32_t i = first; i < count; ++i)
    if (chosen(i)) {
      selected = i;
      break;
    }
  // The first visible line moves down until the first selection shows.
  if (selected >= 0)
    while ((selected - first + 1) * leading > h && first < selected) ++first;
  const double size = field->fontSize;
  const double descent = font->GetDescent();
  // All bars are painted before any text, so that a bar cannot cover part of a neighbouring row's
  // characters.
  if (selected >= 0) {
    SetFillColorSpace(kCsDeviceRGB);
    SetFillColor(kSelectionBar);
    for (int32_t i = first; i < count; ++i) {
      if (!chosen(i)) continue;
      const double bottom = h - size - (i - first) * leading + descent;
      Rectangle(bw, bottom, w - 2 * bw, leading, kPaintFill);
    }
  }
  const double x = std::max(bw, 2.0);
  for (int32_t i = first; i < count; ++i) {
    const double y = h - size - bw - (i - first) * leading;
    // This row lies wholly below the box, and so do the ones after it.
    if (y + size < 0) break;
    const ChoiceValue* option = holder->options[i];
    if (chosen(i)) {
      SetFillColorSpace(kCsDeviceGray);
      SetFillColor(255);
    } else {
      SetFillColorSpace(field->textColorSpace);
      SetFillColor(field->textColor);
    }
    if (const EngineResult r = WriteFieldText(x, y, TextOf(&option->text)); r < 0) return r;
  }
  return 0;
}

// Builds one template for a state and an on or off value and files it with the field. On success
// the result is the template's handle, not 0.
EngineResult CPDF::PaintCheckBoxState(CField* field, int32_t state, bool on) {
  double w = 0, h = 0;
  const EngineResult handle = GetFieldRectSize(field, w, h);
  if (handle < 0) return handle;
  CPage* templ = templates[handle];
  EngineResult r = DrawCheckBox(field, w, h, on, false);
  const bool marked = r > 0;
  if (r >= 0) r = field->appearances.Set(state, on, templ);
  const EngineResult ended = EndFieldTemplate(marked);
  return r < 0 ? r : ended < 0 ? ended : handle;
}

EngineResult CPDF::DrawCheckBox(CField* field, double w, double h, bool on, bool flatten) {
  const double r = std::min(w, h) / 2;
  EngineResult result =
      IsCircleRadio(field) ? DrawRoundBorder(field, r, w / 2, h / 2) : DrawFieldBorder(field, w, h);
  const EngineResult marked = result;
  // The off state consists of border and background only. The border's result is passed on, as it
  // tells whether a clip is open.
  if (result < 0 || !on) return result;
  if (flatten) {
    // When flattening, a missing size comes from half the shorter side: in a box of 20 by 20, r is
    // 10, which gives 11 for the marks 'l' and 'n' and 14 for others. With the minimum of 2 below,
    // WriteFieldTextState then takes the size as fixed.
    if (field->fontSize <= 1) field->fontSize = r * (field->checkChar[0] == 'l' || field->checkChar[0] == 'n' ? 1.1 : 1.4);
    if (field->fontSize < 2) field->fontSize = 2;
  }
  if ((result = WriteFieldTextState(field, field, w, h, flatten)) < 0) return result;
  CFont* font = gstate.font;
  if (openPage->AddResource(font) < 0) return kOutOfMemory;
  SetFillColorSpace(field->textColorSpace);
  SetFillColor(field->textColor);
  const FieldTextRef mark{field->checkChar, nullptr, 1};
  double width;
  if (flatten) {
    width = FieldTextWidth(mark);
  } else {
    // In a template the mark is measured and drawn without the field's spacing and scaling, which
    // would shift a single character off centre.
    gstate.charSpacing = gstate.wordSpacing = 0;
    gstate.textScaling = 100;
    width = FieldTextWidth(mark);
  }
  result = WriteFieldText((w - width) / 2, (h - font->GetCapHeight()) / 2, mark);
  return result < 0 ? result : marked;
}

EngineResult CPDF::CreateCheckBoxAppearance(CField* field) {
  if (!field->appearances.IsEmpty()) return 0;
  // This must be read before painting, because WriteFieldTextState stores the computed size in the
  // field.
  const bool automatic = !(field->fontSize > 0.01);
  for (int32_t state = 0; state < 2; ++state) {
    // Two states, each on and off, make four templates. The on state comes first, and it is the
    // one that chooses the font and settles the size.
    for (bool on : {true, false}) {
      const EngineResult r = PaintCheckBoxState(field, state, on);
      if (r < 0) return r;
    }
  }
  if (field->font == nullptr) return kUnknownFailure;
  // Written again at the end because the later states saw a fixed size and put that into the /DA.
  return WriteDefaultAppearanceStart(field, automatic);
}

EngineResult CPDF::CreateButtonAppearance(CButtonField* field) {
  if (!field->appearances.IsEmpty()) return 0;
  // Only these highlight modes get a second template for the pressed look; otherwise the normal
  // one is the only one.
  const bool down = field->highlightMode >= 2 && field->highlightMode <= 4;
  for (int32_t state = 0; state < (down ? 2 : 1); ++state) {
    double w = 0, h = 0;
    const EngineResult handle = GetFieldRectSize(field, w, h);
    if (handle < 0) return handle;
    CPage* templ = templates[handle];
    const bool up = state == 0;
    // The caption changes font, spacing and scaling in the graphics state. Saving it here and
    // restoring it before the template closes keeps one state's settings out of the next.
    EngineResult r = SaveGraphicState();
    if (r >= 0) r = PaintBorder3D(field, up, w, h);
    if (r >= 0) r = PaintCaption(field, up, field->value.get(), w, h);
    if (r >= 0) r = field->appearances.Set(state, true, templ);
    RestoreGraphicState();
    const EngineResult ended = EndFieldTemplate(false);
    if (r < 0) return r;
    if (ended < 0) return ended;
  }
  if (field->font == nullptr) return 0;
  return WriteDefaultAppearanceStart(field, false);
}

}  // namespace ZADADU
