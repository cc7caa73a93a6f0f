// The flattening drivers: every page reopened in turn and what its fields
// or annotations show drawn into its content, then the form or the
// annotations taken out of the document.
#include <vector>

#include "document/pdf.h"
#include "foundation/error_codes.h"
#include "import/pdf_import.h"
#include "output/action.h"
#include "output/annotation.h"
#include "output/page.h"

namespace ZADADU {

namespace {

EngineResult Fatal(EngineResult code) { return -((-code) | kErrFatal); }

// The settings the form flattener draws with, put back however it ends.
class FlattenSettings {
 public:
  explicit FlattenSettings(CPDF& d)
      : d_(d),
        selMode_(d.FontSelMode()),
        pageCoords_(d.gstate.pageCoords),
        fontOrigin_(d.gstate.fontOrigin),
        stdFonts_(d.GetUseStdFonts()),
        visible_(d.flags.useVisibleCoords) {
    d.FontSelMode() = 1;
    d.SetUseStdFonts(true);
    d.flags.useVisibleCoords = false;
    d.gstate.pageCoords = 0;
    d.gstate.fontOrigin = 0;
  }
  ~FlattenSettings() {
    d_.FontSelMode() = selMode_;
    d_.SetUseStdFonts(stdFonts_);
    d_.flags.useVisibleCoords = visible_;
    d_.gstate.fontOrigin = fontOrigin_;
    d_.ApplyPageCoords(pageCoords_);
  }
  FlattenSettings(const FlattenSettings&) = delete;
  FlattenSettings& operator=(const FlattenSettings&) = delete;

 private:
  CPDF& d_;
  int32_t selMode_, pageCoords_, fontOrigin_;
  bool stdFonts_, visible_;
};

EngineResult FlattenWidget(CPDF& d, CField* field) {
  // A form that asks viewers to build its appearances anew may carry
  // appearances without the values: such fields are drawn from their values,
  // as a viewer shows them.
  if (d.needAppearances != 0 &&
      (field->type == kFieldText || field->type == kFieldComboBox || field->type == kFieldListBox))
    CPDF::DropFieldAppearance(field);
  switch (field->type) {
    case kFieldPushButton: return d.FlattenButton(static_cast<CButtonField*>(field));
    case kFieldCheckBox: return d.FlattenCheckBox(field);
    case kFieldComboBox: return d.FlattenComboBox(field);
    case kFieldListBox: return d.FlattenListBox(field);
    case kFieldText: return d.FlattenTextField(field);
    default: return 0;
  }
}

}  // namespace

void CPDF::DeleteAllFields() noexcept {
  // Nothing may name a field once it is gone: pages, actions, the
  // calculation order.
  for (CPage* page : pages) page->fields.Clear(true);
  for (CField* field : acroForm.fields) field->TakeOutOfUse();
  PruneActionFields();
  acroForm.calcOrder.Clear(true);
  acroForm.fields.DeleteAll(true);
  acroForm.sigFieldIndex = -1;
}

EngineResult CPDF::FlattenForm(bool keepSignatures) {
  static const char kOp[] = "FlattenForm";
  if (acroForm.fields.GetCount() == 0) return 0;
  if (openPage != nullptr) return ReportError(kPageOpen, kOp);
  if (!outputStream) return ReportError(kNoDocument, kOp);
  bool signatures = false;
  {
    FlattenSettings settings(*this);
    for (int32_t i = 0; i < pages.GetCount(); ++i) {
      if (const EngineResult r = OpenPageForEdit(i + 1, true); r < 0) return r;
      CPage* page = openPage;
      for (void* item : page->fields) {
        auto* field = static_cast<CField*>(item);
        if (!field->InUse()) continue;
        if (field->type == kFieldSignature) {
          signatures = true;
          field->action = nullptr;
          field->additionalActions.reset();
          field->backColor = field->borderColor = kNoAppearanceColor;
          continue;
        }
        if (const EngineResult r = FlattenWidget(*this, field); r < 0) {
          EndPage(kOp, true);
          return ReportError(Fatal(r), kOp);
        }
        field->TakeOutOfUse();
      }
      if (!(signatures && keepSignatures)) page->fields.Clear(true);
      page->actions.Clear();
      if (const EngineResult r = EndPage(kOp, true); r < 0) return r;
    }
  }
  DeleteStructureTree();
  if (signatures && keepSignatures) {
    // A group stays for the signature fields below it.
    std::vector<CField*> kept;
    for (CField* field : acroForm.fields)
      if (field->type == kFieldSignature && field->InUse())
        for (CField* up = field->parent; up != nullptr; up = up->parent) kept.push_back(up);
    for (CField* field : acroForm.fields) {
      if (field->type == kFieldSignature) continue;
      bool keep = false;
      for (CField* k : kept) keep = keep || k == field;
      if (!keep) field->TakeOutOfUse();
    }
    PruneActionFields();
  } else {
    DeleteAllFields();
  }
  // Cached objects of the import file may be gone with what follows.
  if (importParser) importParser->ClearObjectCache(false);
  javaScript.reset();
  namedTemplates.DeleteAll(true);
  templatesTree.Clear();
  documentEvents.reset();
  openAction = nullptr;
  return 0;
}

EngineResult CPDF::FlattenAnnots(int32_t option) {
  static const char kOp[] = "FlattenAnnots";
  if (openPage != nullptr) return ReportError(kPageOpen, kOp);
  int32_t flattened = 0;
  for (int32_t i = 0; i < pages.GetCount(); ++i) {
    if (const EngineResult r = OpenPageForEdit(i + 1, false); r < 0) return r;
    for (int32_t index = 0; index < openPage->annotations.GetCount();) {
      if (const EngineResult r = FlattenAnnotAppearance(index, flattened, option); r < 0) {
        EndPage(kOp, true);
        return ReportError(r, kOp);
      }
    }
    if (const EngineResult r = EndPage(kOp, true); r < 0) return r;
  }
  DeleteStructureTree();
  // What is left is what the pages still show; entries an earlier pass or
  // a deletion took out of use do not count.
  int32_t left = 0;
  for (CPage* page : pages)
    for (void* item : page->annotations)
      if (static_cast<CAnnotation*>(item)->id.InUse()) ++left;
  // The import file's cache names annotations that are gone now, or out of
  // use; fields and resources stay shared.
  if ((flattened > 0 || left == 0) && importParser) importParser->ForgetAnnotations();
  if (left > 0) return left;
  // Only deleted annotations may remain on a page; they go with the list.
  for (CPage* page : pages) page->annotations.Clear(false);
  // The actions that name an annotation lose their target with it.
  for (CAction* action : actions) action->targetAnnot = nullptr;
  annotations.DeleteAll();
  return 0;
}

}  // namespace ZADADU
