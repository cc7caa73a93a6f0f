// The tab order of a page's fields: the page writes its widgets in the order
// of its field list, which the sorts rearrange.
#include "document/pdf.h"
#include "foundation/error_codes.h"
#include "foundation/quick_sort.h"
#include "output/page.h"

namespace ZADADU {

namespace {

const CField* F(const void* item) { return static_cast<const CField*>(item); }

}  // namespace

EngineResult CPDF::SetFieldIndex(int32_t index, int32_t tabIndex) {
  static const char kOp[] = "SetFieldIndex";
  EngineResult error = RefuseXfaForm(kOp);
  if (error < 0) return error;
  CField* field = PageFieldAt(index, kOp, &error);
  if (field == nullptr) return error;
  field->tabIndex = tabIndex;
  return 0;
}

EngineResult CPDF::GetFieldIndex(int32_t index) {
  EngineResult error;
  CField* field = PageFieldAt(index, "GetFieldIndex", &error);
  return field != nullptr ? field->tabIndex : error;
}

namespace {

template <class Less>
EngineResult SortPageFields(CPDF& d, const char* op, Less less) {
  CPage* page = d.openPage != nullptr ? d.OpenPageOwner() : nullptr;
  if (page == nullptr) return d.ReportError(kNoOpenPage, op);
  QuickSort(page->fields.GetItems(), 0, page->fields.GetCount() - 1, less);
  return 0;
}

}  // namespace

EngineResult CPDF::SortFieldsByIndex() {
  return SortPageFields(*this, "SortFieldsByIndex",
                        [](const void* a, const void* b) { return F(a)->tabIndex < F(b)->tabIndex; });
}

EngineResult CPDF::SortFieldsByName() {
  // Fields without a name come first.
  return SortPageFields(*this, "SortFieldsByName",
                        [](const void* a, const void* b) { return SortsBefore(F(a)->name.get(), F(b)->name.get()); });
}

}  // namespace ZADADU
