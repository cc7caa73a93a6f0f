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

/* ---- pages, drawing, colour ---- */

/* ---- metafiles ---- */

/* ---- fonts (fnt*) ---- */

/* ---- images ---- */

/* ---- polygon clipping (gpc*) ---- */

/* ---- import ---- */

/* ---- security ---- */

#ifdef __cplusplus
}
#endif

#endif /* KESTROVA_H */
