// Push-button icons: an image file or a bitmap becomes the icon of one
// button state, drawn over the button's border with its caption on top.
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "document/pdf.h"
#include "foundation/error_codes.h"
#include "output/field.h"
#include "output/page.h"
#include "output/resource.h"

namespace ZADADU {

// Both entry points refuse a missing source and hand the rest to AddButtonIcon. That checks the
// field and the arguments before it changes anything, then builds two templates in turn. The first
// holds the image alone and is kept as the state's icon; the second places that icon between
// border and caption and becomes the state's appearance.
EngineResult CPDF::AddButtonImage(int32_t handle, int32_t state, const char* caption, const char* fileName) {
  if (fileName == nullptr || *fileName == 0) return ReportError(kCannotOpenFile, "AddButtonImage");
  return AddButtonIcon(handle, state, caption, fileName, nullptr);
}

EngineResult CPDF::AddButtonImageEx(int32_t handle, int32_t state, const char* caption, const ::TBitmap* bitmap) {
  if (bitmap == nullptr) return ReportError(kInvalidHandle, "AddButtonImage");
  return AddButtonIcon(handle, state, caption, nullptr, bitmap);
}

EngineResult CPDF::AddButtonIcon(int32_t handle, int32_t state, const char* caption, const char* fileName,
                                 const ::TBitmap* bitmap) {
  static const char kOp[] = "AddButtonImage";
  CField* found = acroForm.At(handle);
  // Only push buttons have icons.
  if (found == nullptr || found->type != kFieldPushButton) return ReportError(kInvalidHandle, kOp);
  auto* field = static_cast<CButtonField*>(found);
  if (!gstate.fillColor.IsDevice()) return ReportError(kBadColorSpace, kOp);
  double w = std::fabs(field->rect[2] - field->rect[0]), h = std::fabs(field->rect[3] - field->rect[1]);
  // The sign of the angle is dropped, as only a quarter turn matters here: -90 and 270 both swap
  // width and height.
  const int32_t turn = std::abs(field->orientation) % 360;
  if (turn == 90 || turn == 270) std::swap(w, h);
  const double b = field->borderWidth > 0 ? 2.0 * field->borderWidth : 2.0;
  // Written as a negated comparison so that a NaN size is refused too. Without a border b is 2, so
  // both sides must exceed 4.
  if (!(h - 2 * b > 0) || !(w - 2 * b > 0)) return ReportError(kFieldTooSmall, kOp);
  if (state < 0 || state > 2) return ReportError(kUndefinedEnum, kOp);

  const int32_t savedCoords = gstate.pageCoords, savedOrigin = gstate.fontOrigin;
  ApplyPageCoords(0);
  // Once the coordinates are switched, each return must go through here to restore them; success
  // codes such as template indices become 0.
  auto finish = [&](EngineResult r) {
    ApplyPageCoords(savedCoords);
    gstate.fontOrigin = savedOrigin;
    return r < 0 ? ReportError(r, kOp) : 0;
  };
  const double inset = field->borderStyle == 1 || field->borderStyle == 2 ? 2 * b : b;

  // The icon: a template of the field's size showing the image.
  const EngineResult icon =
      bitmap != nullptr ? ImageTemplateFromHandle(w, h, 0, bitmap) : ImageTemplateFromFile(w, h, 0, fileName);
  if (icon < 0) return finish(icon);
  CPage* iconTemplate = templates[icon];
  (state == 0 ? field->normalIcon : state == 1 ? field->downIcon : field->rolloverIcon) = iconTemplate;
  if (const EngineResult r = EndTemplate(); r < 0) return finish(r);

  // The state's appearance: the border, the icon and the caption over it.
  double tw = 0, th = 0;
  // Opens the second template, which EndFieldTemplate closes below, so later failures are carried
  // in r instead of returning early.
  const EngineResult templ = GetFieldRectSize(field, tw, th);
  if (templ < 0) return finish(templ);
  const bool up = state != 1;
  EngineResult r = SaveGraphicState();
  const bool saved = r >= 0;
  if (r >= 0) r = PaintBorder3D(field, up, w, h);
  if (r >= 0) {
    // Scales both sides by ih / h to keep the proportions: 100 x 40 with inset 4 gives 80 x 32 at
    // (10, 4), or at (11, 3) when pressed.
    const double ih = h - 2 * inset, iw = w * ih / h;
    r = PlaceTemplateObject(iconTemplate, (w - iw) / 2 + (up ? 0 : 1), inset - (up ? 0 : 1), iw, ih);
  }
  if (r >= 0) r = field->appearances.Set(state, true, templates[templ]);
  if (r >= 0) {
    std::unique_ptr<DualString>& slot =
        state == 0 ? field->value : state == 1 ? field->defaultValue : field->rolloverCaption;
    if (caption == nullptr || *caption == 0) {
      // With no caption the stored one is dropped, and PaintCaption gets null.
      slot.reset();
    } else {
      if (!slot) slot.reset(new (std::nothrow) DualString);
      if (!slot || slot->SetA(caption, static_cast<uint32_t>(std::strlen(caption))) < 0) r = kOutOfMemory;
    }
    if (r >= 0) r = PaintCaption(field, up, slot.get(), w, h);
  }
  if (saved) RestoreGraphicState();
  field->captionPosition = 6;  // the caption over the icon
  const EngineResult ended = EndFieldTemplate(false);
  // The first error wins over one from closing the template.
  if (r >= 0) r = ended;
  if (r >= 0) r = WriteDefaultAppearanceStart(field, false);
  return finish(r);
}

}  // namespace ZADADU
