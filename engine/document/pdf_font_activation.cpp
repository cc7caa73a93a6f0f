// Re-activating the font of a restored graphics state: its file is opened
// again when it was closed, and the content writer takes it.
#include "document/pdf.h"
#include "fonts/font_manager.h"

namespace ZADADU {

EngineResult CPDF::ActivateFont(CFont* font) {
  const EngineResult r = fontManager->SetActiveFont(font);
  if (r < 0) return r;
  SetActiveFontObject(font);
  return 0;
}

}  // namespace ZADADU
