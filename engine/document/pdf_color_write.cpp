// Writers of colour spaces and functions in the writing pass: each object
// once, guarded by its written bit.
#include "document/pdf.h"
#include "output/page.h"

namespace ZADADU {

EngineResult CPDF::WriteColorSpace(CColorSpace* space) {
  if (space == nullptr || space->header.TestAndSetWritten()) return 0;
  return space->WriteObject(*this, *outputStream);
}

EngineResult CPDF::WriteFunction(CPDFFunction* function) {
  if (function == nullptr || function->id.TestAndSetWritten()) return 0;
  const int32_t number = function->id.Number();
  EngineResult r = BeginObject(number);
  if (r < 0) return r;
  if ((r = function->Write(*outputStream)) < 0) return r;
  switch (function->GetFunctionType()) {
    case 0:
    case 4:
      r = WriteEncryptedStream(function->GetStream(), number);
      return r < 0 ? r : 0;
    case 3:
      for (CPDFFunction* sub : static_cast<CStitchingFunction*>(function)->functions)
        if ((r = WriteFunction(sub)) < 0) return r;
      return 0;
    default:
      return 0;
  }
}

EngineResult CPDF::WritePageColorSpaces() {
  CPage* page = openPage;
  if (page == nullptr || !page->UsesColorSpaces()) return 0;
  int32_t pos = 0;
  while (ResourceNameList* entry = page->NextResourceOfKind(&pos, kResColorSpace)) {
    auto* space = const_cast<CColorSpace*>(static_cast<const CColorSpace*>(static_cast<const CResource*>(entry->owner)));
    const EngineResult r = WriteColorSpace(space);
    if (r < 0) return r;
  }
  return outputStream->GetError();
}

}  // namespace ZADADU
