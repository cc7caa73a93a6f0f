// Article threads and their beads in the file: the threads array, one
// object per thread and one per bead, all in the front section. A thread
// without beads is not written.
#include "output/article_thread.h"

#include "document/pdf.h"
#include "output/page.h"

namespace ZADADU {

EngineResult CArticleThread::SetTitleA(const char* text, uint32_t n) {
  // Stores the text first, then converts it in place. A failed SetA returns before the encoding
  // flag is touched, and a positive result comes back as 0.
  if (const EngineResult r = title.SetA(text, n); r < 0) return r;
  title.pdfDocEncoded = 0;
  title.AnsiToPdfDoc();
  return 0;
}

EngineResult CArticleThread::SetTitleW(const char16_t* text, uint32_t n) { return title.SetW(text, n); }

// Takes the next free object number and returns the one after the last used. The array comes
// first, then each thread that has beads: from 20, threads with 2, 0 and 1 beads get 21, none and
// 22, and 23 is returned. A negative input is passed on as an error.
int32_t CPDF::NumberArticleThreads(int32_t next) {
  catalog.threadsRef = 0;
  if (next < 0) return next;
  bool any = false;
  for (CArticleThread* thread : threads) {
    // Clearing the old number makes WriteArticleThreads skip a thread that has since lost its
    // beads.
    thread->number = 0;
    any = any || thread->beads.GetCount() > 0;
  }
  if (!any) return next;
  catalog.threadsRef = next++;
  for (CArticleThread* thread : threads)
    if (thread->beads.GetCount() > 0) thread->number = next++;
  return next;
}

// Must run before either writer, since each thread object names its first bead by number.
int32_t CPDF::NumberArticleBeads(int32_t next) {
  if (next < 0) return next;
  // Each thread's beads form a ring in list order.
  for (CArticleThread* thread : threads) {
    const int32_t count = thread->beads.GetCount();
    for (int32_t i = 0; i < count; ++i) {
      ArticleBead* bead = thread->beads[i];
      bead->number = next++;
      bead->thread = thread;
      // The ends wrap: with three beads, the last one's next is bead 0 and the first one's
      // previous is bead 2. A single bead points to itself both ways.
      bead->next = thread->beads[i + 1 < count ? i + 1 : 0];
      bead->previous = thread->beads[i > 0 ? i - 1 : count - 1];
    }
  }
  return next;
}

EngineResult CPDF::WriteArticleThreads() {
  if (catalog.threadsRef <= 0) return 0;
  CStream& out = *outputStream;
  BeginObjectNoDict(catalog.threadsRef);
  out.Write("[", 1);
  bool first = true;
  for (const CArticleThread* thread : threads) {
    if (thread->number <= 0) continue;
    out.Printf(first ? "%d 0 R" : " %d 0 R", thread->number);
    first = false;
  }
  out.Write("]\rendobj\r", 9);
  for (CArticleThread* thread : threads) {
    if (thread->number <= 0) continue;
    BeginObject(thread->number);
    out.Write("/I<<", 4);
    EngineResult r;
    if (!thread->title.IsEmpty()) {
      r = thread->title.WriteEncrypted("/Title", 6, out, security, thread->number);
    } else {
      // An untitled thread still gets a /Title, holding an empty string.
      out.Write("/Title", 6);
      r = security.WriteEncryptedString(out, nullptr, 0, thread->number);
    }
    if (r < 0) return r;
    // The first >> closes /I, the second the thread's own dictionary.
    out.Printf(">>/F %d 0 R>>\rendobj\r", thread->beads[0]->number);
  }
  return out.GetError();
}

EngineResult CPDF::WriteArticleBeads() {
  if (catalog.threadsRef <= 0) return 0;
  CStream& out = *outputStream;
  for (const CArticleThread* thread : threads) {
    for (const ArticleBead* bead : thread->beads) {
      // All four pointers are followed below to print object numbers.
      if (bead->page == nullptr || bead->thread == nullptr || bead->next == nullptr || bead->previous == nullptr)
        continue;
      BeginObject(bead->number);
      out.Printf("/T %d 0 R/N %d 0 R/V %d 0 R/P %d 0 R", bead->thread->number, bead->next->number,
                 bead->previous->number, bead->page->header.number);
      out.Printf("/R[%f %f %f %f]>>\rendobj\r", bead->rect[0], bead->rect[1], bead->rect[2], bead->rect[3]);
    }
  }
  return out.GetError();
}

}  // namespace ZADADU
