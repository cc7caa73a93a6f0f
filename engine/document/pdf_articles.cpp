// The article thread operations: threads and the beads added to the
// current one.
#include <new>

#include "document/pdf.h"
#include "document/text_args.h"
#include "foundation/error_codes.h"
#include "output/page.h"

namespace ZADADU {

namespace {

// "%s: No open Article Thread"
constexpr EngineResult kNoThread = MakeError(kErrState, 199);

// Builds the thread completely before listing it, so a failed title leaves the document's threads
// as they were. The result is the thread's index in the list: 0 for the first.
template <class Char>
EngineResult CreateArticleThread(CPDF& d, const Char* title) {
  static const char kOp[] = "CreateArticleThread";
  if (const EngineResult r = d.RequireDocument(kOp); r < 0) return r;
  std::unique_ptr<CArticleThread> thread(new (std::nothrow) CArticleThread);
  if (!thread) return d.ReportError(kOutOfMemory, kOp);
  EngineResult set;
  if constexpr (sizeof(Char) == 1)
    set = thread->SetTitleA(title, TextLength(title));
  else
    set = thread->SetTitleW(title, TextLength(title));
  if (set < 0) return d.ReportError(kOutOfMemory, kOp);
  CArticleThread* added = d.threads.Push(thread.release());
  if (added == nullptr) return d.ReportError(kOutOfMemory, kOp);
  // Set only after the list has taken the thread, so on failure the earlier thread stays the
  // current one. AddArticle puts its beads here.
  d.openThread = added;
  return d.threads.GetCount() - 1;
}

}  // namespace

EngineResult CPDF::CreateArticleThreadA(const char* title) { return CreateArticleThread(*this, title); }

EngineResult CPDF::CreateArticleThreadW(const char16_t* title) { return CreateArticleThread(*this, title); }

// Needs both an open page and a current thread, checked in that order. Returns 0 on success, not a
// handle.
EngineResult CPDF::AddArticle(double x, double y, double width, double height) {
  static const char kOp[] = "AddArticle";
  CPage* page = OpenPageOwner();
  if (page == nullptr) return ReportError(kNoOpenPage, kOp);
  if (openThread == nullptr) return ReportError(kNoThread, kOp);
  if (!AllFinite(x, y, width, height)) return ReportError(kInvalidValue, kOp);
  std::unique_ptr<ArticleBead> bead(new (std::nothrow) ArticleBead);
  if (!bead) return ReportError(kOutOfMemory, kOp);
  CalcAnnotRect(bead->rect, page, x, y, width, height);
  bead->page = page;
  // The thread owns the bead; the page lists it.
  if (openThread->beads.PushRaw(bead.get()) < 0) return ReportError(kOutOfMemory, kOp);
  // If the page cannot list the bead, it is taken back out of the thread as its last entry. The
  // local pointer still owns it and frees it on return.
  if (page->beads.Add(bead.get()) < 0) {
    openThread->beads.Detach(openThread->beads.GetCount() - 1);
    return ReportError(kOutOfMemory, kOp);
  }
  // Ownership is given up only when both lists hold the bead.
  bead.release();
  return 0;
}

}  // namespace ZADADU
