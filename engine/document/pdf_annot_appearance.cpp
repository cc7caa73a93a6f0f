// Appearance streams of annotations: the caller's own (CreateAnnotAP), the
// drawn text-markup appearances, and drawing an appearance into its page
// in place of the annotation.
#include <algorithm>
#include <cmath>

#include "foundation/error_codes.h"
#include "document/pdf.h"
#include "foundation/pdf_matrix.h"
#include "kestrova.h"
#include "fonts/font.h"
#include "output/annotation.h"
#include "output/color_space.h"
#include "output/content_writer.h"
#include "output/ext_gstate.h"
#include "output/page.h"

namespace ZADADU {

namespace {

// True for the quarter turns, where width and height trade places. Only these four values count,
// so 450 or an angle such as 45 is taken as not turned.
bool Turned(int32_t rotation) { return rotation == 90 || rotation == -90 || rotation == 270 || rotation == -270; }

// A template opened for an annotation stands upright on its rotated page.
void RotateAppearance(CPage* templ, int32_t rotation, double w, double h) {
  if (rotation != 0) templ->SetRotationMatrix(rotation, w, h);
}

}  // namespace

// On success the new template is still open when its handle is returned: the caller draws into it
// and then ends it. If the template cannot be opened, the annotation keeps the appearance it had.
EngineResult CPDF::CreateAnnotAP(int32_t handle) {
  static const char kOp[] = "CreateAnnotAP";
  CAnnotation* a = AnnotAt(handle);
  if (a == nullptr || IsLinkType(a->type) || a->type == kAnnotPopup || a->type == kAnnotWidget)
    return ReportError(kInvalidHandle, kOp);
  const int32_t rotation = a->page != nullptr ? a->page->rotate : 0;
  double w = a->x2 - a->x1, h = a->y2 - a->y1;
  // The template is sized for upright content, so a 200 by 50 rectangle on a page turned by 90
  // gets a 50 by 200 template. The rotation matrix below must be given the same swapped sizes.
  if (Turned(rotation)) std::swap(w, h);
  const EngineResult templ = BeginTemplate(w, h);
  if (templ < 0) return templ;
  RotateAppearance(templates[templ], rotation, w, h);
  a->appearance = templates[templ];
  return templ;
}

// Unlike CreateAnnotAP, this takes w and h as they come: w runs along the marked text and h across
// it, also on a turned page, so the caller does any swapping.
EngineResult CPDF::CreateHighlightAppearance(CAnnotation* a, int32_t rotation, double w, double h) {
  const int32_t savedCoords = gstate.pageCoords;
  const EngineResult handle = BeginTemplate(w, h);
  if (handle < 0) return handle;
  CPage* outer = templates[handle];
  // The paths below measure y from the bottom edge, so the coordinate mode is forced to 0 while
  // they are written. The call and the field are set as a pair here and restored as a pair at the
  // end.
  ApplyPageCoords(0);
  gstate.pageCoords = 0;
  RotateAppearance(outer, rotation, w, h);
  a->appearance = outer;
  const uint32_t color = static_cast<uint32_t>(a->color);
  // Selects a graphics state only where one is needed and returns 0 for an opaque annotation
  // without blending. It must run before the painting it is meant to affect.
  auto alpha = [&](bool fill, bool multiply) -> EngineResult {
    if (!multiply && !(a->opacity < 1.0f)) return 0;
    ExtGStateRecord record;
    InitExtGStateRecord(record);
    if (multiply) record.BlendMode = 12;
    if (a->opacity < 1.0f) (fill ? record.FillAlpha : record.StrokeAlpha) = a->opacity;
    const EngineResult state = CreateExtGState(&record);
    return state < 0 ? state : SetExtGState(state);
  };
  EngineResult r = 0;
  switch (a->type) {
    case kAnnotHighlight: {
      // The factor 0.75 makes the bulging ends touch the template's edge exactly. With h = 18, rr
      // is 4 and d is 3: the left curve runs from x = 3 through control points at x = -1 back to
      // 3, and its middle lies at (3 - 3 - 3 + 3) / 8 = 0.
      const double rr = h / 4.5, d = 0.75 * rr;
      if ((r = alpha(true, true)) < 0) break;
      // The rectangle grows by d at both ends of the text so that the bulges lie outside it; on a
      // turned page the text runs along y. The stored rectangle changes, so a second call on the
      // same annotation would widen it again.
      if (Turned(rotation)) {
        a->y1 -= d, a->y2 += d;
      } else {
        a->x1 -= d, a->x2 += d;
      }
      SetFillColor(color);
      MoveTo(d, 0);
      Bezier_1_2_3(d - rr, rr, d - rr, h - rr, d, h);
      LineTo(w - d, h);
      Bezier_1_2_3(w - d + rr, h - rr, w - d + rr, rr, w - d, 0);
      r = ClosePath(kPaintCloseFill);
      break;
    }
    case kAnnotStrikeOut:
    case kAnnotUnderline: {
      if ((r = alpha(false, false)) < 0) break;
      // Both lines scale with the text height: h = 18 gives a strike-out 1 wide at y = 8, just
      // below the middle, and h = 16 gives an underline 1 wide at y = 2.5.
      const float width = a->type == kAnnotStrikeOut ? static_cast<float>(h) / 18.0f : static_cast<float>(h) / 16.0f;
      const double y = a->type == kAnnotStrikeOut ? h * 0.5 - width : 2.0 * width + 0.5;
      SetLineWidth(width);
      SetStrokeColor(color);
      MoveTo(0, y);
      LineTo(w, y);
      r = StrokePath();
      break;
    }
    case kAnnotSquiggly: {
      // The wave is one zigzag tile, repeated by a pattern fill inside an inner template, which is
      // then scaled into this one. The tile ends at x = 10 at the height where it began, so with
      // an xStep of 10 the teeth join. A second row would start at y = 13, above the 12 units that
      // are filled.
      const EngineResult pattern = BeginPattern(1, 2, 10, 12);
      if ((r = pattern) < 0) break;
      patterns[pattern]->xStep = 10;
      patterns[pattern]->yStep = 13;
      SetLineCapStyle(1);
      SetLineJoinStyle(1);
      SetLineWidth(1);
      SetMiterLimit(10);
      MoveTo(0, 1);
      LineTo(5, 11);
      LineTo(10, 1);
      StrokePath();
      if ((r = EndPattern()) < 0) break;
      // g is the height of the finished strip and s the factor that blows it up to the tile's 12
      // units. With h = 11.7 and w = 100, g is 2, s is 6 and the inner template is 341.7 by 12,
      // later placed as 100 by 2. A longer text therefore gets more teeth, not wider ones.
      const double g = h / 5.85, s = 12 / g;
      const EngineResult inner = BeginTemplate(s * w * 0.5695, 12);
      if ((r = inner) < 0) break;
      ApplyPageCoords(0);
      gstate.pageCoords = 0;
      // The tile sets no colour of its own; the annotation's colour is supplied here, when the
      // pattern is selected.
      if ((r = ApplyPattern(pattern, 0, color)) < 0) break;
      Rectangle(0, 0, s * w * 0.5695, 12, kPaintFill);
      if ((r = EndTemplate()) < 0) break;
      if ((r = alpha(false, false)) < 0) break;
      // The strip sits 1 unit above the bottom edge; s takes over as the offset only when it drops
      // below 1, which needs h above 70.2.
      r = PlaceTemplate(inner, 0, std::min(s, 1.0), w, g);
      break;
    }
    default:
      r = kUnknownFailure;
      break;
  }
  // Failed cases break to this point too, so the caller's coordinate mode comes back and the outer
  // template is closed either way. An earlier error takes precedence over the result of
  // EndTemplate.
  ApplyPageCoords(savedCoords);
  gstate.pageCoords = savedCoords;
  const EngineResult ended = EndTemplate();
  return r < 0 ? r : ended;
}

// Here color fills the box and backColor strokes its border. With clip set, the painted box also
// becomes the clip path for what the caller draws next; if nothing is painted, no clip is set.
void CPDF::DrawAnnotBox(const CMarkupAnnot* a, int32_t strokeKind, double w, double h, bool clip) {
  const double lw = a->borderWidth;
  const bool stroke = a->backColor != kNoAnnotColor, fill = a->color != kNoAnnotColor;
  auto paint = [&](double x, double y, double rw, double rh, int32_t mode) {
    if (!clip) {
      Rectangle(x, y, rw, rh, mode);
      return;
    }
    // The path goes straight to the content writer because clipping and painting must use the same
    // path: ClipPath marks it as the clip and paints it with mode in one step.
    contentWriter->Rectangle(x, y, rw, rh);
    ClipPath(1, mode);
  };
  SetFillColorSpace(kCsDeviceRGB);
  if (fill) SetFillColor(static_cast<uint32_t>(a->color));
  if (stroke) {
    SetStrokeColorSpace(strokeKind);
    SetStrokeColor(static_cast<uint32_t>(a->backColor));
  }
  if (!stroke) {
    if (fill) paint(0, 0, w, h, kPaintFill);
    return;
  }
  if (lw > 0) {
    SetLineWidth(lw);
    // A stroke straddles its path, so the rectangle is inset by half the line width. With w = 100
    // and lw = 4 it runs from 2 to 98 and the ink covers 0 to 100.
    paint(lw / 2, lw / 2, w - lw, h - lw, fill ? kPaintFillStroke : kPaintStroke);
  } else if (fill) {
    paint(0, 0, w, h, kPaintFill);
  }
}

EngineResult CPDF::CreateFreeTextAppearance(CFreeTextAnnot* a, int32_t strokeKind, double w, double h,
                                            const char* textA, const char16_t* textW) {
  // The caller's font is taken before the template opens and made active again inside it.
  CFont* font = gstate.font;
  const int32_t savedCoords = gstate.pageCoords, savedOrigin = gstate.fontOrigin;
  const EngineResult handle = BeginTemplate(w, h);
  if (handle < 0) return handle;
  CPage* templ = templates[handle];
  RotateAppearance(templ, a->page != nullptr ? a->page->rotate : 0, w, h);
  a->appearance = templ;
  SetPageCoords(1);
  EngineResult r = 0;
  if (font != nullptr) {
    SetActiveFontObject(font);
    if (openPage->AddResource(font) < 0) r = kOutOfMemory;
  } else {
    // The standard Helvetica, also where the caller turned standard fonts off.
    const bool standard = GetUseStdFonts();
    SetUseStdFonts(true);
    // The size follows the box up to 12: a box 10 high gets 8, one 40 high gets 12.
    r = SetFontA("Helvetica", 0, std::min(0.8 * h, 12.0), false, 2);
    SetUseStdFonts(standard);
    font = gstate.font;
    if (r >= 0 && font == nullptr) r = kUnknownFailure;
  }
  // The /DA: the colour as operators a reader parses, then the font.
  const bool stroke = a->backColor != kNoAnnotColor;
  CStream& da = a->defaultAppearance;
  // Emptied first, so that building the appearance again replaces the string instead of adding to
  // it. Text and border share backColor; without one the text is black.
  da.SetSize(0);
  if (r >= 0) {
    if (stroke)
      WriteColorOperators(da, static_cast<uint32_t>(a->backColor), strokeKind, true);
    else
      da.Write("0 g", 3);
    da.Write(" ", 1);
    if (WriteResourceNameTo(da, font) < 0) r = kOutOfMemory;
    da.Printf(" %.1f Tf", font->GetSize());
    if (da.GetError() < 0) r = kOutOfMemory;
  }
  // The saved state confines the clip set by DrawAnnotBox to the text. The flag records that the
  // save worked, so the restore below stays balanced when an earlier step failed.
  const bool saved = r >= 0 && (r = SaveGraphicState()) >= 0;
  if (r >= 0) {
    DrawAnnotBox(a, strokeKind, w, h, true);
    SetFillColorSpace(stroke ? strokeKind : kCsDeviceGray);
    SetFillColor(stroke ? static_cast<uint32_t>(a->backColor) : 0);
    const double lw = a->borderWidth;
    // The text stops at the box's bottom: what lies below is clipped anyway,
    // and a long word broken into a narrow box would otherwise be laid out
    // line by line to its end.
    const double textH = std::max(h - 2 * lw, 1.0);
    // The text keeps clear of the border, with one more unit at each side: w = 100 and lw = 2 give
    // x = 3 and a width of 94. The wide text wins when both are passed.
    r = textW != nullptr ? WriteFormattedTextExW(lw + 1, lw, w - 2 * lw - 2, textH, a->quadding, textW, false)
                         : WriteFormattedTextExA(lw + 1, lw, w - 2 * lw - 2, textH, a->quadding, textA, false);
  }
  ApplyPageCoords(savedCoords);
  if (saved) RestoreGraphicState();
  const EngineResult ended = EndTemplate();
  gstate.fontOrigin = savedOrigin;
  return r < 0 ? r : ended < 0 ? ended : 0;
}

// ---- Placement ----------------------------------------------------------------

void CPDF::GetRotatedOrigin(const double rect[4], int32_t angle, PDFMatrix& m, double& x, double& y, double& w,
                            double& h) {
  // The remainder keeps the sign of the angle, so -90 is lifted to 270, and 450 becomes 90. Angles
  // that are no multiple of 90 fall to the default and count as 0.
  int32_t turn = angle % 360;
  if (turn < 0) turn += 360;
  const double rw = rect[2] - rect[0], rh = rect[3] - rect[1];
  switch (turn) {
    // The origin is the corner from which the turned axes cover the rectangle. For 0 0 200 50 at
    // 90 it is (200, 0), with w = 50 running up the page and h = 200 running left.
    case 90: x = rect[2], y = rect[1], w = rh, h = rw; break;
    case 180: x = rect[2], y = rect[3], w = rw, h = rh; break;
    case 270: x = rect[0], y = rect[3], w = rh, h = rw; break;
    default: x = rect[0], y = rect[1], w = rw, h = rh; turn = 0; break;
  }
  MakeRotationMatrix(turn, m);
  m.e = x, m.f = y;
}

void CPDF::CalcPlacementMatrix(const double dest[4], const double src[4], const PDFMatrix* m, PDFMatrix& out) {
  const PDFMatrix base = m != nullptr ? *m : PDFMatrix();
  // The box src covers after m.
  double xs[4] = {src[0], src[2], src[0], src[2]}, ys[4] = {src[1], src[1], src[3], src[3]};
  // All four corners are transformed because a rotation can turn any of them into an extreme; two
  // opposite ones would not do for a slanted box.
  for (int i = 0; i < 4; ++i) base.TransformPoint(xs[i], ys[i]);
  const double bx1 = *std::min_element(xs, xs + 4), bx2 = *std::max_element(xs, xs + 4);
  const double by1 = *std::min_element(ys, ys + 4), by2 = *std::max_element(ys, ys + 4);
  // A box without extent keeps scale 1 instead of dividing by zero. A 100 by 50 box turned by 90
  // covers 50 by 100, so a 100 by 100 target gives sx = 2 and sy = 1.
  const double sx = bx2 - bx1 != 0 ? (dest[2] - dest[0]) / (bx2 - bx1) : 1;
  const double sy = by2 - by1 != 0 ? (dest[3] - dest[1]) / (by2 - by1) : 1;
  out = base;
  // The fit comes after m, and its offset moves the scaled lower-left corner onto that of dest.
  out.Multiply(PDFMatrix(sx, 0, 0, sy, dest[0] - bx1 * sx, dest[1] - by1 * sy));
}

void CPDF::AppearancePlacement(const CPage* templ, const double rect[4], PDFMatrix& cm) {
  PDFMatrix own;
  if (const double* m = templ->GetMatrix()) own = PDFMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
  // The appearance carries its rotation: its box, turned by its own
  // matrix, is fitted into the rectangle as a viewer shows it.
  PDFMatrix placement;
  CalcPlacementMatrix(rect, templ->mediaBox, &own, placement);
  // The template's own matrix applies inside Do: only what follows it goes into cm.
  cm = PDFMatrix(1, 0, 0, 1, 0, 0);
  // Since Do applies the template's matrix first, cm is its inverse followed by the placement, and
  // the two together give exactly the placement. A matrix with determinant 0 has no inverse, and
  // cm then stays the identity.
  const double det = own.a * own.d - own.b * own.c;
  if (det != 0) {
    const PDFMatrix inverse(own.d / det, -own.b / det, -own.c / det, own.a / det,
                            (own.c * own.f - own.d * own.e) / det, (own.b * own.e - own.a * own.f) / det);
    cm = inverse;
    cm.Multiply(placement);
  }
}

// Meant for a loop over the page's list: a removal leaves index alone, because the next annotation
// slides into its place, and only a skipped one advances it. flattened counts every entry taken
// off the page, popups included.
EngineResult CPDF::FlattenAnnotAppearance(int32_t& index, int32_t& flattened, int32_t option) {
  CPage* page = openPage;
  if (page == nullptr || index < 0 || index >= page->annotations.GetCount()) return kNoOpenPage;
  auto* a = static_cast<CAnnotation*>(page->annotations[index]);
  const int32_t type = a->type;
  if ((option & 2) && (IsLinkType(type) || type == kAnnotSound || type == kAnnotFileAttach)) {
    ++index;
    return 0;
  }
  if (!IsLinkType(type) && type != kAnnotPopup && type != kAnnotWidget) {
    // A popup leaves with its parent and is not drawn. If it stood earlier in the list, the parent
    // moves down by one: with the popup at 2 and the parent at 5, index becomes 4.
    if (CMarkupAnnot* popup = static_cast<CMarkupAnnot*>(a)->popup) {
      popup->id.word &= ~kObjInUse;
      const int32_t at = page->annotations.IndexOf(popup);
      if (at >= 0) {
        page->annotations.RemoveAt(at);
        if (at < index) --index;
        ++flattened;
      }
    }
  }
  // A deleted annotation is not drawn.
  const int32_t f = a->flags;
  // Flag 2 always prevents drawing and flag 4 otherwise forces it; without flag 4, option bit 1
  // draws unless flag 32 is set. An annotation that fails this test is still removed below,
  // without leaving a mark on the page.
  if (a->id.InUse() && a->appearance != nullptr && !(f & 2) && (((option & 1) && !(f & 32)) || (f & 4))) {
    CPage* templ = a->appearance;
    const double rect[4] = {a->x1, a->y1, a->x2, a->y2};
    PDFMatrix cm;
    AppearancePlacement(templ, rect, cm);
    // The name is made only once, so a template already in use elsewhere keeps the one it is known
    // by.
    if (templ->header.name == nullptr && templ->MakeName(names, "TP") < 0) return kOutOfMemory;
    if (page->AddResource(templ) < 0) return kOutOfMemory;
    // The q and Q pair keeps cm from shifting whatever is written to the page afterwards.
    page->content.Printf("q\n%f %f %f %f %f %f cm\n", cm.a, cm.b, cm.c, cm.d, cm.e, cm.f);
    page->content.Printf("%s Do\nQ\n", templ->GetResourceName());
    if (page->content.GetError() < 0) return kOutOfMemory;
  }
  // Only the page's list loses the entry. The document's list is not touched, so the handle still
  // resolves and its record reads as deleted.
  a->id.word &= ~kObjInUse;
  page->annotations.RemoveAt(index);
  ++flattened;
  return 0;
}

}  // namespace ZADADU
