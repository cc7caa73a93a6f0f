#include "document/pdf.h"
#include "foundation/error_codes.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "document/imported_objects.h"
#include "fonts/font_manager.h"
#include "fonts/std_fonts.h"
#include "foundation/alloc.h"
#include "import/pdf_import.h"
#include "output/page.h"
#include "output/swap_file.h"
#include "security/random_source.h"

namespace ZADADU {

namespace {

void DestroySavedState(void* state) { delete static_cast<CGraphicsState*>(state); }

}  // namespace

uint64_t NewNameSeed() noexcept {
  uint64_t seed = 0;
  // Without the kernel's bytes the clock and the place still differ
  // between documents; names stay unique within each in any case.
  if (!RandomBytes(&seed, sizeof seed)) seed = static_cast<uint64_t>(time(nullptr)) ^ reinterpret_cast<uintptr_t>(&seed);
  return seed;
}

CPDF::CPDF() {
  // Floating-point exceptions are masked by default on Linux, so the control
  // word that the document sets at creation and restores at destruction
  // needs no call.
  stdFonts.Reset(new CStdFontHandler());
  fontManager.Reset(new CFontManager(stdFonts.Get(), names));
}

CPDF::~CPDF() {
  FreePDF();
  importParser.Reset();
}

void CPDF::FreeSavedStates() noexcept { savedStates.Clear(DestroySavedState); }

EngineResult CPDF::FreePDF() {
  catalog.Clear();
  viewerPrefs.Clear();
  pageLabels.DeleteAll(true);
  docInfo.Clear();
  metadata.reset();
  outputPath.reset();
  gstate.Reset(true);
  openPage = nullptr;
  defAnnotFlags = 4;
  defaultCMYKSpace = defaultRGBSpace = 0;
  catalogExtra = 0;

  const DocumentFlags kept = flags;
  flags = DocumentFlags();
  flags.useSwapFile = kept.useSwapFile;
  flags.useGlobalImpFiles = kept.useGlobalImpFiles;
  flags.useVisibleCoords = kept.useVisibleCoords;

  iconColor = 0x99FFFF;
  linkHighlightMode = 0;
  listFont = 0;
  namesDict = 0;
  nextObjectNumber = 1;
  orientation = 0;
  pagesTree = 0;
  contentWriter = nullptr;
  pdfVersion = 4;
  transparentColor = 0xFFFFFF;
  security.Reset();

  FreeOutlinesAndThreads();
  std::memset(hintData, 0, sizeof hintData);
  outputStream.reset();
  memoryWritten = false;

  MemFree(utf32Buffer);
  utf32Buffer = nullptr;
  MemFree(convBuffer);
  convBuffer = nullptr;
  convBufferSize = 0;
  for (uint8_t*& buffer : convRing) {
    MemFree(buffer);
    buffer = nullptr;
  }
  convRingIndex = -1;

  FreeSavedStates();
  pages.DeleteAll(true);
  autoTemplates.reset();  // before the templates it points to
  templates.DeleteAll(true);
  acroForm.Clear(true);
  FreeActions();
  annotations.DeleteAll();
  streams3D.DeleteAll();
  views3D.DeleteAll();
  embeddedFiles.reset();
  collection.reset();
  structElem = nullptr;
  structTree.reset();
  patterns.DeleteAll(true);
  extGStates.DeleteAll();
  shadings.DeleteAll();
  outputIntents.DeleteAll(true);
  optionalContent.Clear();
  FreeColors();
  drawnFrames.clear();
  images.DeleteAll();
  formFonts.DeleteAll();
  fonts.DeleteAll();
  flags.fontsPrepared = false;
  fontManager->ReleaseFonts();
  if (!flags.useGlobalImpFiles) importParser.Reset();
  // What imports made went with the lists above; a kept import file forgets it.
  importedObjects.Reset();
  if (importParser) {
    importParser->ClearObjectCache(true);
    InitImportObjectTable(importParser->GetObjectCount());
  }
  swap.reset();  // after the pages, which give back their memory count

  gstate.font = nullptr;
  std::memset(defaultCropBox, 0, sizeof defaultCropBox);
  defaultPageBox[0] = 0;
  defaultPageBox[1] = 0;
  defaultPageBox[2] = 595;
  defaultPageBox[3] = 842;
  // A page bitmap's block kept for the next page is not kept past the job.
  MemReleaseKept();
  return 0;
}

void CPDF::InitDocument() {
  errorBuffer[0] = 0;
  lastError = 0;
  pages.SetGrowBy(100);
}

EngineResult CPDF::RequireDocument(const char* operation) {
  if (outputStream) return 0;
  return ReportError(kNoDocument, operation);
}

EngineResult CPDF::RequirePage(const char* operation) {
  if (openPage) return 0;
  return ReportError(kNoOpenPage, operation);
}

EngineResult CPDF::RequireContent(const char* operation) {
  if (contentWriter) return 0;
  return ReportError(kNoOpenPage, operation);
}

EngineResult CPDF::RequireNoPage(const char* operation) {
  if (!openPage) return 0;
  return ReportError(kPageOpen, operation);
}

}  // namespace ZADADU
