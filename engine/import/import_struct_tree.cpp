// The tagged structure of an import file.
#include "document/pdf.h"
#include "import/pdf_import.h"

namespace ZADADU {

EngineResult CPDFImport::ImportStructTree() { return 0; }

}  // namespace ZADADU
