// Article threads: each thread is a ring of beads, rectangles on pages in
// reading order. The close links the beads of every thread into a ring
// and writes threads and beads in the front section.
#pragma once

#include <cstdint>

#include "foundation/dual_string.h"
#include "foundation/obj_list.h"

namespace ZADADU {

class CPage;
class CArticleThread;

struct ArticleBead {
  double rect[4] = {0, 0, 0, 0};  // x1 y1 x2 y2 in the page's space
  int32_t number = 0;
  CPage* page = nullptr;  // not owned
  ArticleBead* next = nullptr;      // /N
  ArticleBead* previous = nullptr;  // /V
  CArticleThread* thread = nullptr;  // /T
  // An imported bead: its own, its neighbours' and its thread's object
  // numbers in the source file.
  uint32_t sourceNumber = 0, sourceNext = 0, sourcePrevious = 0, sourceThread = 0;
};

class CArticleThread {
 public:
  // 8-bit titles are kept in PDFDocEncoding. 0 or kOutOfMemory.
  EngineResult SetTitleA(const char* text, uint32_t n);
  EngineResult SetTitleW(const char16_t* text, uint32_t n);

  CObjList<ArticleBead> beads{10};
  int32_t number = 0;
  DualString title;
};

}  // namespace ZADADU
