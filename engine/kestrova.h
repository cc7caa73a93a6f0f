/* The exported interface of the PDF engine (libzizi.so).
 *
 * Plain C; compiles as C99 and as C++. Every function takes the document
 * handle first unless it is a font helper (fnt*), a polygon helper (gpc*)
 * or one of the few handle-free helpers. UTF-16 text is uint16_t; 8-bit
 * paths are passed to the system as bytes.
 */
#ifndef KESTROVA_H
#define KESTROVA_H

#include <stddef.h>
#include <stdint.h>

#if defined(ZIZI_BUILDING_ENGINE)
#define ZIZI_API __attribute__((visibility("default")))
#else
#define ZIZI_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque document handle. */
typedef struct ZiziDocument* PPDF;

/* Each family keeps its declarations in its own section below; add new
   ones inside the section of their family. */

/* ---- document life cycle, settings, errors ---- */

/* Error callback: user data, message index (number less 100, or less 1100
   for the numbers 1100 to 1131), the formatted message (owned by the
   engine, valid until the next report) and the category bits. A non-zero
   result aborts the document: it is freed inside the failing call. */
typedef int32_t (*ErrorCallback)(void* data, int32_t index, const char* message, int32_t category);
/* Page-break callback of formatted text: user data, the last text position
   (x, y) and a flag; a negative result cancels. */
typedef int32_t (*PageBreakCallback)(void* data, double x, double y, uint8_t flag);
/* Progress callbacks: the init callback once with (data, 1, page count),
   the progress callback before each page with (data, page number from 1);
   a non-zero progress result cancels. */
typedef void (*InitProgressCallback)(void* data, int32_t progressType, int32_t maxCount);
typedef int32_t (*ProgressCallback)(void* data, int32_t pageNumber);

/* Error mode bits: which categories abort the document. */
#define PDF_ABORT_ON_STATE    0x00000001
#define PDF_ABORT_ON_ARGUMENT 0x00000002
#define PDF_ABORT_ON_WARNING  0x00000004
#define PDF_ABORT_ON_FILE     0x00000008
#define PDF_ABORT_ON_FONT     0x00000010
#define PDF_SHORT_MESSAGES    0x10000000

/* Error categories, as passed to the callback (absolute values). */
#define PDF_ERR_FILE     0x40000000
#define PDF_ERR_FATAL    0x20000000
#define PDF_ERR_FONT     0x10000000
#define PDF_ERR_ARGUMENT 0x08000000
#define PDF_ERR_STATE    0x04000000
#define PDF_ERR_WARNING  0x02000000

/* A new document object without a document; null when memory runs out. */
ZIZI_API PPDF pdfNewPDF(void);
/* Frees the document and destroys the object: 1, or 0 for a null handle. */
ZIZI_API int32_t pdfDeletePDF(PPDF pdf);
/* Frees the document's contents; the settings and callbacks stay. */
ZIZI_API int32_t pdfFreePDF(PPDF pdf);

ZIZI_API int32_t pdfSetErrorMode(PPDF pdf, int32_t mode);
ZIZI_API int32_t pdfGetErrorMode(PPDF pdf);
/* A null callback switches error callbacks off. */
ZIZI_API int32_t pdfSetOnErrorProc(PPDF pdf, void* data, ErrorCallback proc);
ZIZI_API int32_t pdfSetOnPageBreakProc(PPDF pdf, void* data, PageBreakCallback proc);
ZIZI_API int32_t pdfSetProgressProc(PPDF pdf, void* data, InitProgressCallback initProc,
                                    ProgressCallback progressProc);
/* The last error's text without the operation name, placeholders
   unfilled; null when there is no error. Owned by the engine. */
ZIZI_API const char* pdfGetErrorMessage(PPDF pdf);

/* ---- pages, drawing, colour ---- */

/* ---- metafiles ---- */

/* ---- fonts (fnt*) ---- */

/* ---- images ---- */

/* ---- polygon clipping (gpc*) ---- */

/* A clipper context: the storage of every polygon built or computed in it. */
typedef struct ZiziGpc* PGPC;

typedef struct TGpcVertex {
  double x;
  double y;
} TGpcVertex;

typedef struct TGpcContour {
  int32_t count;
  TGpcVertex* vertices;
} TGpcContour;

/* Even-odd rule; no contour carries a hole flag. {0, NULL} is empty. */
typedef struct TGpcPolygon {
  int32_t count;
  TGpcContour* contours;
} TGpcPolygon;

/* Operations of gpcClipPoly. */
#define GPC_DIFFERENCE 0
#define GPC_INTERSECTION 1
#define GPC_XOR 2
#define GPC_UNION 3

/* A new empty context, or NULL when memory is short. */
ZIZI_API PGPC gpcNewGPC(void);
/* Appends a copy of the whole contour to the polygon (storage from the
   context). Returns 0 or a negative code. */
ZIZI_API int32_t gpcAddVertex(PGPC gpc, TGpcPolygon* polygon, const TGpcContour* contour);
/* result := subject <operation> clip, in the context's storage; the inputs
   are only read. Returns 0 or a negative code. */
ZIZI_API int32_t gpcClipPoly(PGPC gpc, int32_t operation, const TGpcPolygon* subject,
                             const TGpcPolygon* clip, TGpcPolygon* result);
/* Reuses the context's storage: every polygon built in it becomes invalid. */
ZIZI_API int32_t gpcReset(PGPC gpc);
/* Frees the context and everything built in it; NULL is ignored. */
ZIZI_API void gpcDeleteGPC(PGPC gpc);


/* ---- import ---- */

/* ---- security ---- */

#ifdef __cplusplus
}
#endif

#endif /* KESTROVA_H */
