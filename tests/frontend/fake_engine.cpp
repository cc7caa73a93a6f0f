// A stand-in for libzizi.so with the functions the front end binds. Every
// call is appended as one line to the file named by FAKE_ENGINE_LOG.
// Variants leave functions out (FAKE_NO_NEWPDF, FAKE_NO_ENDPAGE,
// FAKE_NO_DELETEPDF) or make pdfNewPDF fail (FAKE_NEWPDF_NULL).
// At run time:
//   FAKE_ENGINE_SWALLOW=1  pdfInsertMetafile reports a fatal error inside its
//                          own guard, like the engine's conversion pass does
//   FAKE_ENGINE_CLOSE_FAILS=1  pdfCloseFile fails without a report
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define FAKE_API extern "C" __attribute__((visibility("default")))

namespace {

using ErrorProc = int (*)(void*, int32_t, const char*, int32_t);

struct Doc {
  ErrorProc proc = nullptr;
  void* data = nullptr;
  FILE* out = nullptr;
  bool failed = false;
  int pages = 0;
  double width = 595, height = 842;
};

void Log(const char* format, ...) {
  const char* path = std::getenv("FAKE_ENGINE_LOG");
  if (!path) return;
  FILE* f = std::fopen(path, "a");
  if (!f) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(f, format, args);
  va_end(args);
  std::fputc('\n', f);
  std::fclose(f);
}

bool Flag(const char* name) {
  const char* v = std::getenv(name);
  return v && std::strcmp(v, "1") == 0;
}

int Report(Doc* d, const char* message, int32_t category) {
  if (d->proc) d->proc(d->data, 6, message, category);
  return 0;
}

}  // namespace

#ifndef FAKE_NO_NEWPDF
FAKE_API void* pdfNewPDF() {
  Log("pdfNewPDF");
#if defined(FAKE_NEWPDF_NULL)
  return nullptr;
#elif defined(FAKE_NO_DELETEPDF)
  static Doc doc;  // nothing would delete it
  return &doc;
#else
  return new Doc;
#endif
}
#endif

#ifndef FAKE_NO_DELETEPDF
FAKE_API int32_t pdfDeletePDF(void* h) {
  Log("pdfDeletePDF %s", h ? "doc" : "null");
  Doc* d = static_cast<Doc*>(h);
  if (d && d->out) std::fclose(d->out);
  delete d;
  return h ? 1 : 0;
}
#endif

FAKE_API int32_t pdfSetOnErrorProc(void* h, void* data, ErrorProc proc) {
  Log("pdfSetOnErrorProc %s %s", data ? "data" : "null", proc ? "proc" : "null");
  static_cast<Doc*>(h)->proc = proc;
  static_cast<Doc*>(h)->data = data;
  return 1;
}

#define FAKE_SETTER(name)                      \
  FAKE_API int32_t name(void*, int32_t value) { \
    Log(#name " %d", value);                   \
    return 1;                                  \
  }
FAKE_SETTER(pdfSetCompressionFilter)
FAKE_SETTER(pdfSetCompressionLevel)
FAKE_SETTER(pdfSetJPEGQuality)
FAKE_SETTER(pdfSetResolution)
FAKE_SETTER(pdfSetColorSpace)
FAKE_SETTER(pdfSetMetaConvFlags)
FAKE_SETTER(pdfSetPageCoords)
FAKE_SETTER(pdfSetPageMode)
FAKE_SETTER(pdfSetPageLayout)
FAKE_SETTER(pdfSetPageFormat)

FAKE_API int32_t pdfCreateNewPDFA(void* h, const char* name) {
  Log("pdfCreateNewPDFA %s", name);
  Doc* d = static_cast<Doc*>(h);
  d->out = std::fopen(name, "wb");
  if (!d->out) return Report(d, "CreateNewPDFA: Cannot open file!", 0x40000000);
  return 1;
}

FAKE_API int32_t pdfSetDocInfoA(void*, int32_t key, const char* text) {
  Log("pdfSetDocInfoA %d \"%s\"", key, text ? text : "(null)");
  return 1;
}

FAKE_API int32_t pdfAppend(void* h) {
  Log("pdfAppend");
  Doc* d = static_cast<Doc*>(h);
  d->width = 595;
  d->height = 842;
  ++d->pages;
  return 1;
}

// The fake's "metafile" is a text file with the four bounds.
FAKE_API int32_t pdfGetLogMetafileSize(void* h, const char* name, int32_t* rect) {
  Log("pdfGetLogMetafileSize %s", name);
  Doc* d = static_cast<Doc*>(h);
  FILE* f = std::fopen(name, "rb");
  if (!f) return Report(d, "GetLogMetafileSize: Cannot open file!", 0x40000000);
  const int n = std::fscanf(f, "%d %d %d %d", &rect[0], &rect[1], &rect[2], &rect[3]);
  std::fclose(f);
  return n == 4 ? 1 : Report(d, "GetLogMetafileSize: Invalid metafile!", 0x40000000);
}

FAKE_API int32_t pdfSetOrientationEx(void* h, int32_t angle) {
  Log("pdfSetOrientationEx %d", angle);
  Doc* d = static_cast<Doc*>(h);
  if (angle == 90) {
    const double w = d->width;
    d->width = d->height;
    d->height = w;
  }
  return 1;
}

FAKE_API double pdfGetPageWidth(void* h) {
  Log("pdfGetPageWidth");
  return static_cast<Doc*>(h)->width;
}

FAKE_API double pdfGetPageHeight(void* h) {
  Log("pdfGetPageHeight");
  return static_cast<Doc*>(h)->height;
}

FAKE_API int32_t pdfInsertMetafile(void* h, const char* name, double x, double y, double w, double ht) {
  Log("pdfInsertMetafile %s %g %g %g %g", name, x, y, w, ht);
  Doc* d = static_cast<Doc*>(h);
  if (Flag("FAKE_ENGINE_SWALLOW")) {
    // A fatal report inside the guarded pass: the engine catches whatever
    // the callback raised, frees the document and returns failure.
    try {
      Report(d, "InsertMetafile: Out of memory!", 0x20000000);
    } catch (...) {
    }
    d->failed = true;
    return 0;
  }
  return 1;
}

#ifndef FAKE_NO_ENDPAGE
FAKE_API int32_t pdfEndPage(void*) {
  Log("pdfEndPage");
  return 1;
}
#endif

FAKE_API int32_t pdfCloseFile(void* h) {
  Log("pdfCloseFile");
  Doc* d = static_cast<Doc*>(h);
  if (!d->out || d->failed || Flag("FAKE_ENGINE_CLOSE_FAILS")) return 0;
  std::fprintf(d->out, "%%PDF-fake pages=%d\n", d->pages);
  const bool ok = std::fclose(d->out) == 0;
  d->out = nullptr;
  return ok ? 1 : 0;
}
