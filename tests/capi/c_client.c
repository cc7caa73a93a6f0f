/* A C caller of the engine: loads the library at run time, binds the
   functions by name, creates a document, sets the error callback and the
   error mode, and deletes the document. Exits 0 on success. */
#include <dlfcn.h>
#include <stdio.h>

#include "kestrova.h"

static int32_t on_error(void* data, int32_t index, const char* message, int32_t category) {
  (void)data; (void)index; (void)message; (void)category;
  return 0;
}

/* POSIX's form of taking a function from dlsym. */
#define BIND(lib, name) *(void**)(&name##_fn) = dlsym(lib, #name); \
  if (!name##_fn) { fprintf(stderr, "missing %s\n", #name); return 2; }

typedef PPDF (*pdfNewPDF_t)(void);
typedef int32_t (*pdfDeletePDF_t)(PPDF);
typedef int32_t (*pdfSetOnErrorProc_t)(PPDF, void*, ErrorCallback);
typedef int32_t (*pdfSetErrorMode_t)(PPDF, int32_t);
typedef int32_t (*pdfGetErrorMode_t)(PPDF);
typedef const char* (*pdfGetErrorMessage_t)(PPDF);

int main(int argc, char** argv) {
  pdfNewPDF_t pdfNewPDF_fn;
  pdfDeletePDF_t pdfDeletePDF_fn;
  pdfSetOnErrorProc_t pdfSetOnErrorProc_fn;
  pdfSetErrorMode_t pdfSetErrorMode_fn;
  pdfGetErrorMode_t pdfGetErrorMode_fn;
  pdfGetErrorMessage_t pdfGetErrorMessage_fn;
  void* lib;
  PPDF pdf;

  if (argc < 2) return 2;
  lib = dlopen(argv[1], RTLD_NOW);
  if (!lib) { fprintf(stderr, "%s\n", dlerror()); return 2; }
  BIND(lib, pdfNewPDF) BIND(lib, pdfDeletePDF) BIND(lib, pdfSetOnErrorProc)
  BIND(lib, pdfSetErrorMode) BIND(lib, pdfGetErrorMode) BIND(lib, pdfGetErrorMessage)

  pdf = pdfNewPDF_fn();
  if (!pdf) return 3;
  if (pdfSetOnErrorProc_fn(pdf, NULL, on_error) != 1) return 4;
  if (pdfSetErrorMode_fn(pdf, PDF_ABORT_ON_ARGUMENT) != 1) return 5;
  if (pdfGetErrorMode_fn(pdf) != PDF_ABORT_ON_ARGUMENT) return 6;
  if (pdfGetErrorMessage_fn(pdf) != NULL) return 7;
  if (pdfDeletePDF_fn(pdf) != 1) return 8;
  if (pdfDeletePDF_fn(NULL) != 0) return 9;
  dlclose(lib);
  return 0;
}
