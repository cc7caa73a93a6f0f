/* A C caller that makes a whole PDF through the exported functions only, as
   the print front end does: loads the library at run time, sets the print
   settings, the document information and the catalog's viewer settings,
   appends pages and closes the file.

     lifecycle_c_client LIBRARY OUTPUT PAGES TITLE

   TITLE "-" sets the Title to empty text. Exit 0 on success, 77 when the
   library does not yet export the page functions, other values on failure.
   OUTPUT in a missing folder checks the "Cannot open file!" report. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kestrova.h"

static char last_message[512];
static int32_t last_category;

static int32_t on_error(void* data, int32_t index, const char* message, int32_t category) {
  (void)data;
  (void)index;
  strncpy(last_message, message ? message : "", sizeof last_message - 1);
  last_category = category;
  fprintf(stderr, "report: %s\n", last_message);
  return 0;
}

#define BIND(lib, name)                                    \
  *(void**)(&name##_fn) = dlsym(lib, #name);               \
  if (!name##_fn) {                                        \
    fprintf(stderr, "missing %s\n", #name);                \
    return 2;                                              \
  }

typedef PPDF (*pdfNewPDF_t)(void);
typedef int32_t (*pdfDeletePDF_t)(PPDF);
typedef int32_t (*pdfSetOnErrorProc_t)(PPDF, void*, ErrorCallback);
typedef int32_t (*pdfCreateNewPDFA_t)(PPDF, const char*);
typedef int32_t (*pdfSetDocInfoA_t)(PPDF, int32_t, const char*);
typedef int32_t (*pdfIntArg_t)(PPDF, int32_t);
typedef int32_t (*pdfSetViewerPreferences_t)(PPDF, int32_t, int32_t);
typedef int32_t (*pdfSetLanguage_t)(PPDF, const char*);
typedef int32_t (*pdfNoArg_t)(PPDF);

int main(int argc, char** argv) {
  pdfNewPDF_t pdfNewPDF_fn;
  pdfDeletePDF_t pdfDeletePDF_fn;
  pdfSetOnErrorProc_t pdfSetOnErrorProc_fn;
  pdfCreateNewPDFA_t pdfCreateNewPDFA_fn;
  pdfSetDocInfoA_t pdfSetDocInfoA_fn;
  pdfIntArg_t pdfSetCompressionFilter_fn, pdfSetCompressionLevel_fn, pdfSetJPEGQuality_fn;
  pdfIntArg_t pdfSetResolution_fn, pdfSetPageMode_fn, pdfSetPageLayout_fn;
  pdfSetViewerPreferences_t pdfSetViewerPreferences_fn;
  pdfSetLanguage_t pdfSetLanguage_fn;
  pdfNoArg_t pdfCloseFile_fn, pdfAppend_fn, pdfEndPage_fn;
  void* lib;
  PPDF pdf;
  int pages, i;

  if (argc < 5) return 2;
  pages = atoi(argv[3]);
  lib = dlopen(argv[1], RTLD_NOW);
  if (!lib) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  BIND(lib, pdfNewPDF) BIND(lib, pdfDeletePDF) BIND(lib, pdfSetOnErrorProc) BIND(lib, pdfCreateNewPDFA)
  BIND(lib, pdfSetDocInfoA) BIND(lib, pdfSetCompressionFilter) BIND(lib, pdfSetCompressionLevel)
  BIND(lib, pdfSetJPEGQuality) BIND(lib, pdfSetResolution) BIND(lib, pdfSetPageMode)
  BIND(lib, pdfSetPageLayout) BIND(lib, pdfSetViewerPreferences) BIND(lib, pdfSetLanguage)
  BIND(lib, pdfCloseFile)
  /* The page functions come with the pages family; without them a document
     of one page is still made (closing adds an empty page). */
  *(void**)(&pdfAppend_fn) = dlsym(lib, "pdfAppend");
  *(void**)(&pdfEndPage_fn) = dlsym(lib, "pdfEndPage");
  if ((!pdfAppend_fn || !pdfEndPage_fn) && pages != 1) return 77;

  pdf = pdfNewPDF_fn();
  if (!pdf) return 3;
  if (pdfSetOnErrorProc_fn(pdf, NULL, on_error) != 1) return 4;
  /* The print path's settings. */
  if (pdfSetCompressionFilter_fn(pdf, 0) != 1 || pdfSetCompressionLevel_fn(pdf, 3) != 1 ||
      pdfSetJPEGQuality_fn(pdf, 85) != 1 || pdfSetResolution_fn(pdf, 300) != 1 ||
      pdfSetPageMode_fn(pdf, 2) != 1 || pdfSetPageLayout_fn(pdf, 1) != 1 ||
      pdfSetViewerPreferences_fn(pdf, 0x1 | 0x10, 0) != 1 || pdfSetLanguage_fn(pdf, "en-GB") != 1)
    return 5;

  if (pdfCreateNewPDFA_fn(pdf, argv[2]) != 1) {
    /* Expected only for an output in a missing folder. */
    if (strcmp(last_message, "CreateNewPDFA: Cannot open file!") != 0 || last_category != PDF_ERR_FILE) return 6;
    pdfDeletePDF_fn(pdf);
    dlclose(lib);
    return 10;
  }
  /* Entries set and then emptied again must not reach the file. */
  if (pdfSetDocInfoA_fn(pdf, PDF_DI_AUTHOR, "Someone") != 1 || pdfSetDocInfoA_fn(pdf, PDF_DI_SUBJECT, "Print") != 1 ||
      pdfSetDocInfoA_fn(pdf, PDF_DI_TITLE, "Old title") != 1)
    return 7;
  if (pdfSetDocInfoA_fn(pdf, PDF_DI_AUTHOR, "") != 1 || pdfSetDocInfoA_fn(pdf, PDF_DI_SUBJECT, "") != 1 ||
      pdfSetDocInfoA_fn(pdf, PDF_DI_TITLE, strcmp(argv[4], "-") == 0 ? "" : argv[4]) != 1 ||
      pdfSetDocInfoA_fn(pdf, PDF_DI_CREATOR, "Paperlark") != 1 ||
      pdfSetDocInfoA_fn(pdf, PDF_DI_PRODUCER, "ZER Evirazo") != 1)
    return 7;
  for (i = 0; pdfAppend_fn && pdfEndPage_fn && i < pages; ++i) {
    if (pdfAppend_fn(pdf) != 1) return 8;
    if (pdfEndPage_fn(pdf) != 1) return 9;
  }
  if (pdfCloseFile_fn(pdf) != 1) return 11;
  if (pdfDeletePDF_fn(pdf) != 1) return 12;
  dlclose(lib);
  return 0;
}
