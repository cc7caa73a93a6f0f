// Flattening form fields: what a field shows is drawn into the content of
// the open page, its ready appearance placed where it has one, else drawn
// with the pieces of the field appearances. The field records stay.
#include <algorithm>
#include <cmath>

#include "document/pdf.h"
#include "fonts/font.h"
#include "foundation/error_codes.h"
#include "foundation/pdf_matrix.h"
#include "output/content_writer.h"
#include "output/page.h"

namespace ZADADU {

namespace {

// Only what would be printed is flattened.
bool Printed(const CField* field) {
  // In the PDF annotation flags 4 is Print and 2 is Hidden, so 4 passes, while 6 (print but
  // hidden) and 0 do not.
  const uint32_t f = field->annotFlags;
  return f != 0 && (f & 4) != 0 && (f & 2) == 0;
}

bool HasColor(uint32_t color) { return color != kNoAppearanceColor; }

// A width under 0.01 counts as no border even when a border colour is set.
bool VisibleBorder(const CField* field) { return HasColor(field->borderColor) && field->borderWidth >= 0.01; }

CPDF::FieldTextRef TextOf(const DualString* s) {
  CPDF::FieldTextRef t;
  if (s == nullptr || s->IsEmpty() || s->length == 0) return t;
  // The wide form wins when both are present, and then a stays null. An empty or null string gives
  // the default reference, which callers test with Empty().
  t.a = s->wide == nullptr ? s->ansi : nullptr;
  t.w = s->wide;
  t.n = s->length;
  return t;
}

}  // namespace

EngineResult CPDF::PlaceFieldTemplate(CField* field, CPage* templ, const char* prefix) {
  // A template is named on its first placement only; a later field that shares it reuses the name.
  if (templ->header.name == nullptr && templ->MakeName(names, prefix) < 0) return kOutOfMemory;
  if (contentWriter != nullptr) contentWriter->Finish();
  const double rect[4] = {field->rect[0], field->rect[1], field->rect[2], field->rect[3]};
  PDFMatrix cm;
  AppearancePlacement(templ, rect, cm);
  const EngineResult r = DrawTemplate(templ, AppearanceColors(), cm);
  return r < 0 ? r : 0;
}

// Runs draw with the field's rotated origin as coordinate system and passes it the width and
// height to fill. Positive results of draw are folded to 0, so callers see an error or 0.
template <class Draw>
EngineResult CPDF::DrawFieldDirectly(CField* field, Draw draw) {
  PDFMatrix m;
  double x = 0, y = 0, w = 0, h = 0;
  GetRotatedOrigin(field->rect, field->orientation, m, x, y, w, h);
  EngineResult r = SaveGraphicState();
  if (r < 0) return r;
  // Page coordinates are switched off before the matrix is concatenated, so that the matrix and
  // all of draw work in mode 0. The old mode is put back after the graphics state is restored,
  // also when draw fails.
  const int32_t coords = gstate.pageCoords;
  ApplyPageCoords(0);
  gstate.pageCoords = 0;
  ConcatMatrix(m);
  r = draw(w, h);
  RestoreGraphicState();
  ApplyPageCoords(coords);
  gstate.pageCoords = coords;
  if (contentWriter != nullptr) contentWriter->Finish();
  return r < 0 ? r : 0;
}

EngineResult CPDF::FlattenButton(CButtonField* field) {
  if (!Printed(field)) return 0;
  if (!field->appearances.IsEmpty()) {
    for (const FieldAppearance& entry : field->appearances.entries) {
      // The first entry of state 0 with an on template decides. If its content is empty the normal
      // icon stands in, and without an icon nothing is drawn. Direct drawing is left to buttons
      // with no entries at all.
      if (entry.state != 0 || entry.onTemplate == nullptr) continue;
      CPage* templ = entry.onTemplate->content.GetBufferSize() > 0 ? entry.onTemplate : field->normalIcon;
      return templ != nullptr ? PlaceFieldTemplate(field, templ, "TL") : 0;
    }
    return 0;
  }
  return DrawFieldDirectly(field, [&](double w, double h) -> EngineResult {
    EngineResult r = DrawFieldBorder(field, w, h);
    if (r >= 0) r = WriteFieldTextState(field, field, w, h, true);
    if (r >= 0 && field->normalIcon != nullptr) r = PlaceTemplateObject(field->normalIcon, 0, 0, w, h);
    // The caption comes last, so it lies over the icon.
    if (r >= 0) r = PaintCaption(field, true, field->value.get(), w, h);
    return r;
  });
}

EngineResult CPDF::FlattenCheckBox(CField* field) {
  if (!Printed(field)) return 0;
  CField* up = field->parent;
  CField* holder = up != nullptr && up->groupType == kFieldCheckBox ? up : field;
  bool on = holder->checked != 0;
  // The parent's state counts only for a widget without an export value under a parent that is
  // neither a group nor a radio group. Such a widget is drawn checked when the parent is, even if
  // its own flag is 0.
  if (up == nullptr || up->type == kFieldGroup || up->type == kFieldRadioGroup || field->exportValue) on = field->checked != 0;
  if (!holder->checked && !field->checked && !HasColor(field->backColor) && !VisibleBorder(field)) return 0;
  return DrawFieldDirectly(field, [&](double w, double h) { return DrawCheckBox(field, w, h, on, true); });
}

EngineResult CPDF::FlattenComboBox(CField* field) {
  if (!Printed(field)) return 0;
  if (field->appearance != nullptr) return PlaceFieldTemplate(field, field->appearance, "TP");
  // Options as the appearance draws them: a named kid holds its own.
  CField* holder = field->OptionsHolder();
  return DrawFieldDirectly(field, [&](double w, double h) -> EngineResult {
    EngineResult r = DrawFieldBorder(field, w, h);
    // Read before r is overwritten: a positive result of the border step means that it has already
    // set a clip.
    const bool clipped = r > 0;
    if (r >= 0) r = WriteFieldTextState(field, holder, w, h, true);
    if (r >= 0) r = DrawComboText(field, holder, w, h, clipped);
    return r;
  });
}

EngineResult CPDF::FlattenListBox(CField* field) {
  if (!Printed(field)) return 0;
  if (field->appearance != nullptr) return PlaceFieldTemplate(field, field->appearance, "TP");
  CField* holder = field->OptionsHolder();
  return DrawFieldDirectly(field, [&](double w, double h) -> EngineResult {
    EngineResult r = DrawFieldBorder(field, w, h);
    // Border and rectangle come from the widget itself, the options and text state from the
    // holder, which may be a parent.
    if (r >= 0) r = WriteFieldTextState(field, holder, w, h, true);
    if (r >= 0) r = DrawListLines(field, holder, w, h);
    return r;
  });
}

EngineResult CPDF::FlattenTextField(CField* field) {
  if (!Printed(field)) return 0;
  CField* holder = field->parent != nullptr && field->parent->groupType == kFieldText ? field->parent : field;
  // The value a viewer shows: the nearest one up the chain.
  FieldTextRef text = TextOf(field->InheritedValue());
  // Without a value the default is shown, the field's own before the holder's.
  for (const DualString* s : {field->defaultValue.get(), holder->defaultValue.get()})
    if (text.Empty()) text = TextOf(s);
  // This test comes before the ready appearance is looked at, so a field with no text, background
  // or border adds nothing to the page.
  if (text.Empty() && !HasColor(field->backColor) && !VisibleBorder(field)) return 0;
  if (field->appearance != nullptr) return PlaceFieldTemplate(field, field->appearance, "TP");
  // Comb has no meaning in a multiline field, so it is cleared when either record reads as
  // multiline. The change stays in both records after the drawing.
  if (((field->InheritedFlags() | holder->InheritedFlags()) & kFfMultiline) != 0) {
    field->fieldFlags &= ~kFfComb;
    holder->fieldFlags &= ~kFfComb;
  }
  return DrawFieldDirectly(field, [&](double w, double h) -> EngineResult {
    EngineResult r = DrawFieldBorder(field, w, h);
    if (r < 0 || text.Empty()) return r;
    // With 0 the border step set no clip, so the text is clipped here to the area inside the
    // border: a 100 by 20 field with border width 1 gives 1, 1, 98, 18.
    if (r == 0) {
      const double bw = field->borderWidth;
      const double clip[4] = {bw, bw, w - 2 * bw, h - 2 * bw};
      if ((r = ClipFieldArea(clip)) < 0) return r;
    }
    // The alignment is kept and put back after the drawing steps, on failure too, so that
    // flattening leaves the field's own setting as it was.
    const int32_t align = field->textAlign;
    r = WriteFieldTextState(field, holder, w, h, true);
    if (r >= 0) r = DrawFieldValue(field, holder, text, w, h, true);
    field->textAlign = align;
    return r;
  });
}

}  // namespace ZADADU
