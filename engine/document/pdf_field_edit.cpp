// What every operation that changes a field shares: finding the field by
// handle and dropping what the change makes stale.
#include "document/pdf.h"
#include "fonts/font.h"
#include "foundation/error_codes.h"

namespace ZADADU {

CField* CPDF::EditedField(int32_t handle, const char* op, EngineResult* error) {
  if ((*error = RefuseXfaForm(op)) < 0) return nullptr;
  return QueriedField(handle, op, error);
}

CField* CPDF::QueriedField(int32_t handle, const char* op, EngineResult* error) {
  CField* field = acroForm.At(handle);
  *error = field != nullptr ? 0 : ReportError(kInvalidHandle, op);
  return field;
}

EngineResult CPDF::RefuseXfaForm(const char* op) {
  return acroForm.HasXfa() ? ReportError(kXfaForm, op) : 0;
}

void CPDF::DropImportedFieldFont(CField* field) noexcept {
  // A font taken over from an imported file cannot draw new text.
  if (field == nullptr || field->font == nullptr) return;
  if (field->importedFont || field->font->GetImported() != nullptr) field->font = nullptr;
  field->importedFont = 0;
}

void CPDF::DropFieldAppearance(CField* field) noexcept {
  if (field == nullptr) return;
  field->appearance = nullptr;  // built again when the file is closed
  DropImportedFieldFont(field);
}

}  // namespace ZADADU
