#include "metafile/emf_output.h"

#include <cmath>
#include <new>

#include "foundation/stream.h"
#include "metafile/dc_state.h"

namespace ZADADU {

CEMFOutput::~CEMFOutput() {
  while (void* p = pushedStates_.Pop()) delete static_cast<WrittenState*>(p);
}

void CEMFOutput::Comment(const char* text, uint32_t n) {
  content_->WriteMem("%", 1);
  content_->WriteMem(text, n);
  content_->WriteMem("\n", 1);
}

void CEMFOutput::SetMatrix(const PDFMatrix& combined) {
  matrix_ = combined;
  double unit = combined.GetMeanScale();
  if (std::isnan(unit) || unit == 0 || std::fabs(unit - 1) < 0.0001) unit = 1;
  unit_ = unit;
}

EngineResult CEMFOutput::PushState() {
  WrittenState* copy = new (std::nothrow) WrittenState(written_);
  if (!copy) return kOutOfMemory;
  if (pushedStates_.Push(copy) < 0) {
    delete copy;
    return kOutOfMemory;
  }
  ++pushed_;
  content_->WriteMem("q\n", 2);
  return 0;
}

void CEMFOutput::PopState() {
  auto* top = static_cast<WrittenState*>(pushedStates_.Pop());
  if (!top) return;
  written_ = *top;
  delete top;
  --pushed_;
  content_->WriteMem("Q\n", 2);
}

void CEMFOutput::PopClipStates() {
  FlushText();
  if (!base_) return;
  while (base_->clipLevels > 0 && pushed_ > 0) {
    PopState();
    --base_->clipLevels;
  }
}

void CEMFOutput::PopAllStates() {
  while (pushed_ > 0) PopState();
}

void CEMFOutput::BeginBoundsClip(const PDFRect& r) {
  content_->PrintfMem("q\n%f %f %f %f re\nW n\n", r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1);
}

void CEMFOutput::EndBoundsClip() { content_->WriteMem("Q\n", 2); }

}  // namespace ZADADU
