/* The print road as the front end drives it, through the exported
   functions of the library loaded at run time: the document settings in
   the front end's order, the output file, the document information, then
   one page per metafile (measure, turn, size, insert, end) and the file.

     print_path_client LIBRARY OUTPUT METAFILE...

   For every page one line on stdout:
     page N rect LEFT TOP RIGHT BOTTOM turned 0|1 size W H insert 0|1
   and every report of the engine on stderr. Exit 0 when the file was
   written, 1 when a step of the road failed, 2 when the library or one
   of its functions is missing. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "kestrova.h"

static int reports;

static int32_t on_error(void* data, int32_t index, const char* message, int32_t category) {
  (void)data;
  (void)index;
  ++reports;
  /* Both streams go to one pipe: the page lines written so far go first,
     so that no report lands inside one. */
  fflush(stdout);
  fprintf(stderr, "report %d: %s\n", (int)category, message ? message : "");
  return 0;
}

typedef PPDF (*new_t)(void);
typedef int32_t (*doc_t)(PPDF);
typedef int32_t (*int_t)(PPDF, int32_t);
typedef int32_t (*uint_t)(PPDF, uint32_t);
typedef int32_t (*text_t)(PPDF, const char*);
typedef int32_t (*info_t)(PPDF, int32_t, const char*);
typedef int32_t (*proc_t)(PPDF, void*, ErrorCallback);
typedef int32_t (*size_t_)(PPDF, const char*, TRectL*);
typedef double (*dim_t)(PPDF);
typedef int32_t (*insert_t)(PPDF, const char*, double, double, double, double);

static void* lib;

static void* bind(const char* name) {
  void* f = dlsym(lib, name);
  if (!f) fprintf(stderr, "missing %s\n", name);
  return f;
}

#define BIND(type, var, name)       \
  type var;                         \
  *(void**)(&var) = bind(name);     \
  if (!var) return 2;

int main(int argc, char** argv) {
  PPDF pdf;
  int i, ok = 1;
  if (argc < 3) {
    fprintf(stderr, "usage: print_path_client LIBRARY OUTPUT METAFILE...\n");
    return 2;
  }
  lib = dlopen(argv[1], RTLD_NOW);
  if (!lib) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  {
    BIND(new_t, pdfNewPDF, "pdfNewPDF")
    BIND(doc_t, pdfDeletePDF, "pdfDeletePDF")
    BIND(proc_t, pdfSetOnErrorProc, "pdfSetOnErrorProc")
    BIND(int_t, pdfSetCompressionFilter, "pdfSetCompressionFilter")
    BIND(int_t, pdfSetCompressionLevel, "pdfSetCompressionLevel")
    BIND(int_t, pdfSetJPEGQuality, "pdfSetJPEGQuality")
    BIND(int_t, pdfSetResolution, "pdfSetResolution")
    BIND(int_t, pdfSetColorSpace, "pdfSetColorSpace")
    BIND(uint_t, pdfSetMetaConvFlags, "pdfSetMetaConvFlags")
    BIND(int_t, pdfSetPageCoords, "pdfSetPageCoords")
    BIND(int_t, pdfSetPageMode, "pdfSetPageMode")
    BIND(int_t, pdfSetPageLayout, "pdfSetPageLayout")
    BIND(int_t, pdfSetPageFormat, "pdfSetPageFormat")
    BIND(text_t, pdfCreateNewPDFA, "pdfCreateNewPDFA")
    BIND(info_t, pdfSetDocInfoA, "pdfSetDocInfoA")
    BIND(doc_t, pdfAppend, "pdfAppend")
    BIND(size_t_, pdfGetLogMetafileSize, "pdfGetLogMetafileSize")
    BIND(int_t, pdfSetOrientationEx, "pdfSetOrientationEx")
    BIND(dim_t, pdfGetPageWidth, "pdfGetPageWidth")
    BIND(dim_t, pdfGetPageHeight, "pdfGetPageHeight")
    BIND(insert_t, pdfInsertMetafile, "pdfInsertMetafile")
    BIND(doc_t, pdfEndPage, "pdfEndPage")
    BIND(doc_t, pdfCloseFile, "pdfCloseFile")

    pdf = pdfNewPDF();
    if (!pdf) return 1;
    pdfSetOnErrorProc(pdf, NULL, on_error);
    ok = pdfSetCompressionFilter(pdf, 0) && pdfSetCompressionLevel(pdf, 1) && pdfSetJPEGQuality(pdf, 70) &&
         pdfSetResolution(pdf, 150) && pdfSetColorSpace(pdf, 0) && pdfSetMetaConvFlags(pdf, 0x1004) &&
         pdfSetPageCoords(pdf, 1) && pdfSetPageMode(pdf, 0) && pdfSetPageLayout(pdf, 0) &&
         pdfSetPageFormat(pdf, 1) && pdfCreateNewPDFA(pdf, argv[2]) &&
         pdfSetDocInfoA(pdf, PDF_DI_AUTHOR, "") && pdfSetDocInfoA(pdf, PDF_DI_SUBJECT, "") &&
         pdfSetDocInfoA(pdf, PDF_DI_TITLE, "") && pdfSetDocInfoA(pdf, PDF_DI_CREATOR, "Paperlark") &&
         pdfSetDocInfoA(pdf, PDF_DI_PRODUCER, "ZER Evirazo");
    for (i = 3; ok && i < argc; ++i) {
      TRectL r = {0, 0, 0, 0};
      int turned, inserted;
      double w, h;
      if (!pdfAppend(pdf)) {
        ok = 0;
        break;
      }
      pdfGetLogMetafileSize(pdf, argv[i], &r);
      turned = r.right >= r.bottom;
      pdfSetOrientationEx(pdf, turned ? 90 : 0);
      w = pdfGetPageWidth(pdf);
      h = pdfGetPageHeight(pdf);
      inserted = pdfInsertMetafile(pdf, argv[i], 0, 0, w, h);
      printf("page %d rect %d %d %d %d turned %d size %.2f %.2f insert %d\n", i - 2, (int)r.left, (int)r.top,
             (int)r.right, (int)r.bottom, turned, w, h, inserted);
      if (!pdfEndPage(pdf)) ok = 0;
    }
    if (ok && !pdfCloseFile(pdf)) ok = 0;
    pdfDeletePDF(pdf);
  }
  dlclose(lib);
  return ok ? 0 : 1;
}
