// CEMFOutput: the converter's PDF content writer. It writes operators into
// the open page's content stream and remembers what it has written, one
// record per "q" level.
#pragma once

#include <cstdint>

#include "foundation/pdf_matrix.h"
#include "foundation/ptr_stack.h"
#include "foundation/result.h"
#include "metafile/emf_sink.h"

namespace ZADADU {

class CStream;

class CEMFOutput : public CEMFSink {
 public:
  explicit CEMFOutput(CStream* content) noexcept : content_(content) {}
  ~CEMFOutput() override;

  CEMFOutput(const CEMFOutput&) = delete;
  CEMFOutput& operator=(const CEMFOutput&) = delete;

  void Comment(const char* text, uint32_t n) override;
  void SetMatrix(const PDFMatrix& combined) override;
  void SetBaseState(CDCState* base) override { base_ = base; }
  void SetArcDirection(bool clockwise) override { clockwise_ = clockwise; }
  void StrokePending() override {}
  void FlushText() override {}
  void PopClipStates() override;
  void PopAllStates() override;
  void BeginBoundsClip(const PDFRect& r) override;
  void EndBoundsClip() override;

  // Opens a "q" level, remembering the written state; 0 or kOutOfMemory.
  EngineResult PushState();
  // Closes the newest level with "Q".
  void PopState();

  double GetUnit() const noexcept { return unit_; }
  bool GetArcDirection() const noexcept { return clockwise_; }
  int32_t GetPushedCount() const noexcept { return pushed_; }
  CDCState* GetBaseState() const noexcept { return base_; }

 private:
  // What has been written at one level; grows with the drawing records.
  struct WrittenState {
    int32_t level = 0;
  };

  CStream* content_;
  CDCState* base_ = nullptr;
  PDFMatrix matrix_;
  double unit_ = 1;
  bool clockwise_ = false;
  WrittenState written_;
  PtrStack pushedStates_;
  int32_t pushed_ = 0;
};

}  // namespace ZADADU
