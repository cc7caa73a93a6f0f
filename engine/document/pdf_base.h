// CPDFBase: the interface of the document object. Every exported function
// with a document handle calls one of these operations. Each family adds
// its operations here, in the byte order of their names, as it is built.
#pragma once

#include <cstdint>

#include "foundation/result.h"
#include "kestrova.h"

namespace ZADADU {

class CPDFBase {
 public:
  CPDFBase() = default;
  CPDFBase(const CPDFBase&) = delete;
  CPDFBase& operator=(const CPDFBase&) = delete;
  virtual ~CPDFBase() = default;

  virtual EngineResult FreePDF() = 0;
  virtual const char* GetErrorMessage() = 0;
  virtual int32_t GetErrorMode() = 0;
  virtual EngineResult SetErrorMode(int32_t mode) = 0;
  virtual EngineResult SetOnErrorProc(void* data, ErrorCallback proc) = 0;
  virtual EngineResult SetOnPageBreakProc(void* data, PageBreakCallback proc) = 0;
  virtual EngineResult SetProgressProc(void* data, InitProgressCallback initProc,
                                       ProgressCallback progressProc) = 0;
};

}  // namespace ZADADU
