// The page label operations: ranges of pages with a numbering style, a
// prefix and a first number, kept ascending by their first page.
#include <climits>
#include <new>

#include "document/pdf.h"
#include "document/text_args.h"
#include "foundation/error_codes.h"

namespace ZADADU {

namespace {

template <class Char>
EngineResult SetPrefix(PageLabel& label, const Char* prefix) {
  if (TextLength(prefix) == 0) {
    label.prefix.Free();
    return 0;
  }
  return SetText(label.prefix, prefix);
}

template <class Char>
EngineResult AddPageLabel(CPDF& d, uint32_t start, int32_t style, const Char* prefix, int32_t firstNumber) {
  static const char kOp[] = "AddPageLabel";
  // A page index holds 31 bits.
  if (start == 0 || start > static_cast<uint32_t>(INT32_MAX)) return d.ReportError(kPageDoesNotExist, kOp);
  // Pages are numbered from 1; -1 shows no number.
  if (firstNumber == 0 || firstNumber < -1) return d.ReportError(kInvalidValue, kOp);
  const auto startPage = static_cast<int32_t>(start - 1);
  // Styles the caller can name: the Roman and letter ones, else decimal.
  if (style < 1 || style > 4) style = 0;
  CObjList<PageLabel>& labels = d.pageLabels;
  bool haveFirst = false;
  for (int32_t i = 0; i < labels.GetCount();) {
    PageLabel& label = *labels[i];
    if (label.startPage == startPage) {
      if (SetPrefix(label, prefix) < 0) return d.ReportError(kOutOfMemory, kOp);
      label.style = style;
      label.firstNumber = firstNumber;
      return i;
    }
    if (label.startPage > startPage) {
      labels.RemoveAt(i);
      continue;
    }
    haveFirst = haveFirst || label.startPage == 0;
    ++i;
  }
  // The ranges before the new one read as decimal numbers.
  if (!haveFirst && startPage != 0) {
    PageLabel* first = labels.AddNew();
    if (first == nullptr) return d.ReportError(kOutOfMemory, kOp);
    first->style = 0;
  }
  std::unique_ptr<PageLabel> label(new (std::nothrow) PageLabel);
  if (!label || SetPrefix(*label, prefix) < 0) return d.ReportError(kOutOfMemory, kOp);
  label->startPage = startPage;
  label->style = style;
  label->firstNumber = firstNumber;
  if (labels.Push(label.release()) == nullptr) return d.ReportError(kOutOfMemory, kOp);
  return labels.GetCount() - 1;
}

}  // namespace

EngineResult CPDF::AddPageLabelA(uint32_t start, int32_t style, const char* prefix, int32_t firstNumber) {
  return AddPageLabel(*this, start, style, prefix, firstNumber);
}

EngineResult CPDF::AddPageLabelW(uint32_t start, int32_t style, const char16_t* prefix, int32_t firstNumber) {
  return AddPageLabel(*this, start, style, prefix, firstNumber);
}

// The pages that remain keep their labels: ranges behind the deleted page
// start a page earlier; a range that started on it starts on its next page,
// one number further, or goes when that page was its only one.
void CPDF::ShiftPageLabels(int32_t deletedIndex) noexcept {
  for (int32_t i = pageLabels.GetCount() - 1; i >= 0; --i) {
    PageLabel& label = *pageLabels[i];
    if (label.startPage > deletedIndex) {
      --label.startPage;
      continue;
    }
    if (label.startPage != deletedIndex) continue;
    const bool alone = deletedIndex >= pages.GetCount() ||
                       (i + 1 < pageLabels.GetCount() && pageLabels[i + 1]->startPage == deletedIndex);
    if (alone) {
      pageLabels.RemoveAt(i);
    } else if (label.style != kPageLabelNoNumbers) {
      const int32_t first = label.firstNumber == -1 ? 1 : label.firstNumber;
      if (first < INT32_MAX) label.firstNumber = first + 1;
    }
  }
}

EngineResult CPDF::GetPageLabel(int32_t index, ::PageLabelInfo* info) {
  static const char kOp[] = "GetPageLabel";
  if (index < 0 || index >= pageLabels.GetCount()) return ReportError(kInvalidHandle, kOp);
  if (info == nullptr) return ReportError(kNullPointer, kOp);
  const PageLabel& label = *pageLabels[index];
  info->StartRange = label.startPage + 1;
  info->Format = label.style;
  info->FirstPageNum = label.firstNumber;
  info->Prefix = QueryText(&label.prefix, &info->PrefixLen, &info->PrefixUni);
  return 0;
}

}  // namespace ZADADU
