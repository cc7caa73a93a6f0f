// The engine's version text.
#include "document/pdf.h"

namespace ZADADU {

const char* CPDF::GetKestrovaVersion() noexcept { return "2.0.46.461"; }

}  // namespace ZADADU
