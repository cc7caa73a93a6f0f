// Re-activating the font of a restored graphics state. The font manager
// takes this over; until fonts can be selected no font is ever active, so
// there is nothing to do.
#include "document/pdf.h"

namespace ZADADU {

EngineResult CPDF::ActivateFont(CFont* /*font*/) { return 0; }

}  // namespace ZADADU
