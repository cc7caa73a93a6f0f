// The named destination operations and GoTo actions by name.
#include <new>

#include "document/pdf.h"
#include "document/text_args.h"
#include "foundation/error_codes.h"

namespace ZADADU {

namespace {

// "%s: The document contains already a destination with this name!" A
// repeated name is the caller's mistake: the document stays.
constexpr EngineResult kDuplicateDest = MakeError(kErrArgument, 348);

// Shared by the A and W entry points. The result is the new entry's zero-based index, which
// CreateGoToActionEx takes as its handle; the first destination gives 0, so only negative results
// are errors.
template <class Char>
EngineResult CreateNamedDest(CPDF& d, const Char* name, int32_t destPage, int32_t destType, double a, double b,
                             double c, double e) {
  static const char kOp[] = "CreateNamedDest";
  // Only the lower bound is checked, so a destination may name a page that has not been appended
  // yet.
  if (destPage < 1) return d.ReportError(kInvalidPageNumber, kOp);
  if (TextLength(name) == 0) return d.ReportError(kNullString, kOp);
  if (!AllFinite(a, b, c, e)) return d.ReportError(kInvalidValue, kOp);
  // The list is made on first use; until then it is null, which other users of it must check.
  if (!d.namedDests) {
    d.namedDests.reset(new (std::nothrow) NamedDestList);
    if (!d.namedDests) return d.ReportError(kOutOfMemory, kOp);
  }
  NamedDestList& list = *d.namedDests;
  const NamedDest* found;
  // The character width picks the lookup at compile time.
  if constexpr (sizeof(Char) == 1)
    found = list.FindA(name);
  else
    found = list.FindW(name);
  if (found != nullptr) return d.ReportError(kDuplicateDest, kOp);
  // The unique_ptr frees the entry if setting its name fails; ownership is given up only at the
  // Push.
  std::unique_ptr<NamedDest> entry(new (std::nothrow) NamedDest);
  if (!entry || SetText(entry->name, name) < 0) return d.ReportError(kOutOfMemory, kOp);
  if constexpr (sizeof(Char) == 1) entry->name.pdfDocEncoded = 1;
  // Callers count pages from 1, the stored index from 0: page 3 becomes 2.
  entry->dest.pageIndex = destPage - 1;
  d.ConvertDestValues(entry->dest, destType, a, b, c, e);
  if (list.entries.Push(entry.release()) == nullptr) return d.ReportError(kOutOfMemory, kOp);
  return list.entries.GetCount() - 1;
}

}  // namespace

EngineResult CPDF::CreateNamedDestA(const char* name, int32_t destPage, int32_t destType, double a, double b,
                                    double c, double d) {
  return CreateNamedDest(*this, name, destPage, destType, a, b, c, d);
}

EngineResult CPDF::CreateNamedDestW(const char16_t* name, int32_t destPage, int32_t destType, double a, double b,
                                    double c, double d) {
  return CreateNamedDest(*this, name, destPage, destType, a, b, c, d);
}

EngineResult CPDF::CreateGoToActionEx(int32_t namedDest) {
  static const char kOp[] = "CreateGoToActionEx";
  if (!namedDests || namedDest < 0 || namedDest >= namedDests->entries.GetCount())
    return ReportError(kInvalidHandle, kOp);
  CAction* action = NewAction(kActGoTo);
  if (action == nullptr) return ReportError(kOutOfMemory, kOp);
  // The action points to the list's entry, so page renumbering applied there reaches it too.
  action->namedDest = namedDests->entries[namedDest];
  return actions.GetCount() - 1;
}

}  // namespace ZADADU
