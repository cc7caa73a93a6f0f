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

/* Creating the document. A null or empty path builds the file in memory
   (pdfGetBuffer hands it out after pdfCloseFile). */
ZIZI_API int32_t pdfCreateNewPDFA(PPDF pdf, const char* outPDF);
ZIZI_API int32_t pdfCreateNewPDFW(PPDF pdf, const uint16_t* outPDF);
/* Sends the output to a new file instead; what was written so far is dropped. */
ZIZI_API int32_t pdfOpenOutputFileA(PPDF pdf, const char* outPDF);
ZIZI_API int32_t pdfOpenOutputFileW(PPDF pdf, const uint16_t* outPDF);
/* The bytes of a memory document and their count; owned by the engine and
   valid until pdfFreePDF or the next write. */
ZIZI_API uint8_t* pdfGetBuffer(PPDF pdf, uint32_t* bufSize);
ZIZI_API int32_t pdfHaveOpenDoc(PPDF pdf);

/* Document information keys. */
#define PDF_DI_AUTHOR   0
#define PDF_DI_CREATOR  1
#define PDF_DI_KEYWORDS 2
#define PDF_DI_PRODUCER 3
#define PDF_DI_SUBJECT  4
#define PDF_DI_TITLE    5
#define PDF_DI_COMPANY  6
#define PDF_DI_CUSTOM   8
/* Empty or null text removes the entry. */
ZIZI_API int32_t pdfSetDocInfoA(PPDF pdf, int32_t key, const char* value);
ZIZI_API int32_t pdfSetDocInfoW(PPDF pdf, int32_t key, const uint16_t* value);
/* Key PDF_DI_CUSTOM takes the name of a custom entry (with or without "/"). */
ZIZI_API int32_t pdfSetDocInfoExA(PPDF pdf, int32_t key, const char* name, const char* value);
ZIZI_API int32_t pdfSetDocInfoExW(PPDF pdf, int32_t key, const char* name, const uint16_t* value);
/* The entry as UTF-16 text and its length; 0 when there is none. */
ZIZI_API int32_t pdfGetDocInfo(PPDF pdf, int32_t key, uint16_t** value);
ZIZI_API int32_t pdfGetDocInfoCount(PPDF pdf);
/* Entry by index: its key, custom name (without "/", or NULL), value (8-bit
   text, or UTF-16 text when *unicode is 1); returns the value's length. */
ZIZI_API int32_t pdfGetDocInfoEx(PPDF pdf, int32_t index, int32_t* key, const char** name,
                                 const void** value, int32_t* unicode);

/* Settings; setters return 1, or 0 for a value out of range (reported). */
ZIZI_API int32_t pdfSetPDFVersion(PPDF pdf, int32_t version);
ZIZI_API int32_t pdfGetPDFVersion(PPDF pdf);
/* Asked by the conformance check for a font it cannot embed: supply a
   program (pdfReplaceFont) and return 0 or more, or a negative value to
   fail. style: 1 bold, 2 italic, 3 bold italic, 0 regular. */
struct ZiziFont;
typedef int32_t (*TOnFontNotFoundProc)(void* data, struct ZiziFont* font, const char* fontName, int32_t style,
                                       int32_t fontType, uint32_t descriptorFlags);
/* Asked for a profile: kind 0 gray, 1 RGB, 2 CMYK, 3 Lab; load one into the
   ICCBased space at handle (pdfReplaceICCProfile) and return 0 or more, or
   a negative value to fail. */
typedef int32_t (*TOnReplaceICCProfile)(void* data, int32_t kind, int32_t handle);
/* Prepares the document for PDF/A-1b (type 0; others return 0). options:
   4 delete prohibited annotations, 8 prohibited actions and JavaScript,
   0x10 stricter content checks, 0x20 flatten the form, 0x40 replace
   profiles through onIcc, 0x80 delete embedded files and OPI comments,
   0x10000000 leave standard fonts unembedded and keep the PDF version when
   no intent fits; without it standard fonts take installed faces (onFont is
   asked when none is installed).
   0 conforming, 1/2/3 an RGB/CMYK/gray output intent is needed, or a
   negative code. */
ZIZI_API int32_t pdfCheckConformance(PPDF pdf, int32_t type, int32_t options, void* userData,
                                     TOnFontNotFoundProc onFont, TOnReplaceICCProfile onIcc);
/* 0 Flate, 1 DCT, 2 CCITT G3, 3 CCITT G4, 7 JPEG 2000. */
ZIZI_API int32_t pdfSetCompressionFilter(PPDF pdf, int32_t filter);
ZIZI_API int32_t pdfGetCompressionFilter(PPDF pdf);
/* 0 none, 1 default, 2 fastest, 3 best. */
ZIZI_API int32_t pdfSetCompressionLevel(PPDF pdf, int32_t level);
ZIZI_API int32_t pdfGetCompressionLevel(PPDF pdf);
ZIZI_API int32_t pdfSetJPEGQuality(PPDF pdf, int32_t quality);
ZIZI_API int32_t pdfGetJPEGQuality(PPDF pdf);
ZIZI_API int32_t pdfSetResolution(PPDF pdf, int32_t dpi);
ZIZI_API int32_t pdfGetResolution(PPDF pdf);
ZIZI_API int32_t pdfSetDefBitsPerPixel(PPDF pdf, int32_t bits);
ZIZI_API int32_t pdfGetDefBitsPerPixel(PPDF pdf);
ZIZI_API int32_t pdfSetTabLen(PPDF pdf, int32_t length);
ZIZI_API int32_t pdfGetTabLen(PPDF pdf);
ZIZI_API int32_t pdfSetBidiMode(PPDF pdf, int32_t mode);
ZIZI_API int32_t pdfGetBidiMode(PPDF pdf);
/* 0 SinglePage, 1 OneColumn, 2 TwoColumnLeft, 3 TwoColumnRight,
   4 TwoPageLeft, 5 TwoPageRight, other none. */
ZIZI_API int32_t pdfSetPageLayout(PPDF pdf, int32_t layout);
ZIZI_API int32_t pdfGetPageLayout(PPDF pdf);
/* 1 UseOutlines, 2 UseThumbs, 3 FullScreen, 4 UseOC, 5 UseAttachments. */
ZIZI_API int32_t pdfSetPageMode(PPDF pdf, int32_t mode);
ZIZI_API int32_t pdfGetPageMode(PPDF pdf);
ZIZI_API int32_t pdfSetLinkHighlightMode(PPDF pdf, int32_t mode);
ZIZI_API int32_t pdfGetLinkHighlightMode(PPDF pdf);
ZIZI_API int32_t pdfSetDrawDirection(PPDF pdf, int32_t direction);
ZIZI_API int32_t pdfGetDrawDirection(PPDF pdf);
ZIZI_API int32_t pdfSetNeedAppearance(PPDF pdf, int32_t value);
ZIZI_API int32_t pdfGetNeedAppearance(PPDF pdf);
ZIZI_API int32_t pdfSetSaveNewImageFormat(PPDF pdf, int32_t value);
ZIZI_API int32_t pdfGetSaveNewImageFormat(PPDF pdf);
ZIZI_API int32_t pdfSetUseTransparency(PPDF pdf, int32_t value);
ZIZI_API int32_t pdfGetUseTransparency(PPDF pdf);
ZIZI_API int32_t pdfSetUseVisibleCoords(PPDF pdf, int32_t value);
ZIZI_API int32_t pdfGetUseVisibleCoords(PPDF pdf);
ZIZI_API void pdfSetTrapped(PPDF pdf, int32_t value);
ZIZI_API int32_t pdfGetTrapped(PPDF pdf);
/* reset 1: the flags replace the old ones; 0: they are added. */
ZIZI_API void pdfSetGStateFlags(PPDF pdf, int32_t flags, int32_t reset);
ZIZI_API int32_t pdfGetGStateFlags(PPDF pdf);
/* prefs 0 clears both words; otherwise both accumulate bits. */
ZIZI_API int32_t pdfSetViewerPreferences(PPDF pdf, int32_t prefs, int32_t additional);
ZIZI_API int32_t pdfGetViewerPrefrences(PPDF pdf, int32_t* prefs, int32_t* additional);

/* Print settings as pdfGetPrintSettings reports them. */
typedef struct TPDFPrintSettings {
  int32_t DuplexMode;        /* 1 Simplex, 2 flip short edge, 3 flip long edge */
  int32_t NumCopies;         /* written for 1 to 5 */
  int32_t PickTrayByPDFSize; /* 0 false, 1 true, other not written */
  int32_t* PrintRanges;      /* first and last page of each range; owned by the engine */
  int32_t PrintRangesCount;  /* number of ranges (pairs) */
  int32_t PrintScaling;      /* 1 None */
  uint8_t Reserved[40];
} TPDFPrintSettings;
/* ranges: rangeCount pairs of page numbers; NULL or 0 removes them. */
ZIZI_API int32_t pdfSetPrintSettings(PPDF pdf, int32_t duplex, int32_t pickTrayByPDFSize,
                                     int32_t numCopies, int32_t printScaling,
                                     const int32_t* ranges, int32_t rangeCount);
ZIZI_API int32_t pdfGetPrintSettings(PPDF pdf, TPDFPrintSettings* settings);
/* The catalog's language ("en-US"); NULL or "" removes it. */
ZIZI_API int32_t pdfSetLanguage(PPDF pdf, const char* language);
ZIZI_API const char* pdfGetLanguage(PPDF pdf);

/* Memory, swap file and version. */
/* Grow step of page contents in kilobytes; returns the value taken. */
ZIZI_API int32_t pdfSetAllocBy(PPDF pdf, int32_t kilobytes);
ZIZI_API int32_t pdfGetAllocBy(PPDF pdf);
/* Finished pages move to a temporary file once more than limitKB
   kilobytes of page content are held in memory. */
ZIZI_API int32_t pdfSetUseSwapFile(PPDF pdf, int32_t use, int32_t limitKB);
ZIZI_API int32_t pdfSetUseSwapFileEx(PPDF pdf, int32_t use, int32_t limitKB, const char* folder);
ZIZI_API uint32_t pdfCopyMem(const void* source, void* dest, uint32_t length);
ZIZI_API void pdfCopyPtr(const void* value, const void** dest);
ZIZI_API uint32_t pdfStrLenA(const char* text);
ZIZI_API uint32_t pdfStrLenW(const uint16_t* text);
/* This build has no allocation-failure facility: these return 0. */
ZIZI_API int32_t pdfGetAllocCount(void);
ZIZI_API int32_t pdfGetDenyAllocAt(void);
ZIZI_API int32_t pdfGetDenyCount(void);
ZIZI_API void pdfSetDenyAllocAt(int32_t value);
ZIZI_API int32_t pdfSelfTest(PPDF pdf);
ZIZI_API const char* pdfGetKestrovaVersion(void);

/* Unicode conversion. Results are owned by the engine: a UTF-16 result stays
   valid for the next three conversions, a UTF-32 result until the next one.
   The Ex forms read *length units of text (a zero among them is converted
   too) and store the number of units produced in *length. */
ZIZI_API uint16_t* pdfConvToUnicode(PPDF pdf, const char* text, int32_t codePage);
ZIZI_API uint32_t* pdfUTF16ToUTF32(PPDF pdf, const uint16_t* text);
ZIZI_API uint32_t* pdfUTF16ToUTF32Ex(PPDF pdf, const uint16_t* text, uint32_t* length);
ZIZI_API uint16_t* pdfUTF32ToUTF16(PPDF pdf, const uint32_t* text);
ZIZI_API uint16_t* pdfUTF32ToUTF16Ex(PPDF pdf, const uint32_t* text, uint32_t* length);
ZIZI_API int32_t pdfFreeUniBuf(PPDF pdf);

/* ---- writing the file ---- */

/* Writes the document: 1 on success, else 0. A document created with a
   file name is freed afterwards; a document in memory stays open so that
   its buffer can be fetched. A file that cannot be written completely is
   removed and the error is fatal. */
ZIZI_API int32_t pdfCloseFile(PPDF pdf);

/* ---- pages, drawing, colour ---- */

/* A transformation: a point (x, y) maps to (a x + c y + x0, b x + d y + y0). */
typedef struct TPDFMatrix {
  double a, b, c, d, x, y;
} TPDFMatrix;

/* A rectangle by its lower left and upper right corners. */
typedef struct TPDFRect {
  double Left, Bottom, Right, Top;
} TPDFRect;

/* Pages. pdfAppend adds a page of the default size and opens it;
   pdfEndPage closes it (and tags left open, with warning 377). Page
   numbers count from 1. */
ZIZI_API int32_t pdfAppend(PPDF pdf);
ZIZI_API int32_t pdfEndPage(PPDF pdf);
/* Opens page number for drawing; pages up to number are appended when
   missing. A number above 4194303 (no file can hold more pages: 8388607
   objects, at least two per page) fails with error 104, as does a pdfMovePage
   target above it. */
ZIZI_API int32_t pdfEditPage(PPDF pdf, int32_t page);
ZIZI_API int32_t pdfGetPageCount(PPDF pdf);
ZIZI_API int32_t pdfGetPageNum(PPDF pdf);
/* The open page's size, else that of the pages to come. */
ZIZI_API double pdfGetPageWidth(PPDF pdf);
ZIZI_API double pdfGetPageHeight(PPDF pdf);
ZIZI_API int32_t pdfSetPageWidth(PPDF pdf, double width);
ZIZI_API int32_t pdfSetPageHeight(PPDF pdf, double height);
/* Formats 0 to 19 (points): 0 842 x 1191, 1 595 x 842 (A4), 2 419 x 595,
   18 612 x 1008, 19 612 x 792. */
ZIZI_API int32_t pdfSetPageFormat(PPDF pdf, int32_t format);
/* Boundaries: 0 ArtBox, 1 BleedBox, 2 CropBox, 3 TrimBox, 4 MediaBox.
   Without an open page only the crop and media box (for later pages). */
ZIZI_API int32_t pdfSetBBox(PPDF pdf, int32_t boundary, double left, double bottom, double right, double top);
/* 1 when the box is set and copied to rect, else 0. */
ZIZI_API int32_t pdfGetBBox(PPDF pdf, int32_t boundary, TPDFRect* rect);
/* The area the open page's content paints, within its crop box (or media
   box): 1 with the box, 0 with four zeros when nothing is painted, or the
   code. flags: 1 white colours paint nothing; images measured by their
   ink: 2 1-bit images, 4 8-bit gray images, 8 all others (else by their
   whole area). */
ZIZI_API int32_t pdfComputeBBox(PPDF pdf, TPDFRect* rect, int32_t flags);
/* 1 when the open page's content paints nothing visible, 0 when it does,
   or the code. */
ZIZI_API int32_t pdfIsEmptyPage(PPDF pdf);
/* 1 when the open page's content paints in colour, 0 when not, or the
   code; with grayIsColor every colour but black and white counts. */
ZIZI_API int32_t pdfIsColorPage(PPDF pdf, int32_t grayIsColor);
/* The rotation of the open page (or of later pages): a multiple of 90. */
ZIZI_API int32_t pdfSetOrientation(PPDF pdf, int32_t degrees);
ZIZI_API int32_t pdfGetOrientation(PPDF pdf);
/* Turns the open page: later drawing uses the turned coordinate system
   and the page sizes change places while the page is open. */
ZIZI_API int32_t pdfSetOrientationEx(PPDF pdf, int32_t degrees);
/* 0 bottom-up (the PDF default); 1 origin at the top, y downwards. */
ZIZI_API int32_t pdfSetPageCoords(PPDF pdf, int32_t mode);
ZIZI_API int32_t pdfGetPageCoords(PPDF pdf);
/* The missing side of a box scaled from w0 x h0 to the given width (or
   height, the other 0); -1 when it cannot be computed. */
ZIZI_API double pdfCalcWidthHeight(PPDF pdf, double w0, double h0, double w, double h);
/* Returns the new page count or a negative code. */
ZIZI_API int32_t pdfDeletePage(PPDF pdf, int32_t page);
ZIZI_API int32_t pdfMovePage(PPDF pdf, int32_t source, int32_t target);
ZIZI_API int32_t pdfExchangePages(PPDF pdf, int32_t first, int32_t second);

/* Drawing. Fill modes: 0 fill, 1 stroke, 2 fill and stroke, 3 close and
   fill, 4 close and stroke, 5 close, fill and stroke, 6 close and even-odd
   fill, 7 close, even-odd fill and stroke, 8 even-odd fill, 9 even-odd
   fill and stroke, 10 no painting, 11 close only. Angles in degrees. */
ZIZI_API int32_t pdfMoveTo(PPDF pdf, double x, double y);
ZIZI_API int32_t pdfLineTo(PPDF pdf, double x, double y);
ZIZI_API int32_t pdfBezier_1_2_3(PPDF pdf, double x1, double y1, double x2, double y2, double x3, double y3);
ZIZI_API int32_t pdfBezier_1_3(PPDF pdf, double x1, double y1, double x3, double y3);
ZIZI_API int32_t pdfBezier_2_3(PPDF pdf, double x2, double y2, double x3, double y3);
ZIZI_API int32_t pdfClosePath(PPDF pdf, int32_t fillMode);
ZIZI_API int32_t pdfStrokePath(PPDF pdf);
/* clipMode 0 even-odd, 1 non-zero winding; the clip holds until the
   graphics state is restored. */
ZIZI_API int32_t pdfClipPath(PPDF pdf, int32_t clipMode, int32_t fillMode);
ZIZI_API int32_t pdfBeginClipPath(PPDF pdf);
ZIZI_API int32_t pdfRectangle(PPDF pdf, double x, double y, double width, double height, int32_t fillMode);
ZIZI_API int32_t pdfTriangle(PPDF pdf, double x1, double y1, double x2, double y2, double x3, double y3,
                             int32_t fillMode);
ZIZI_API int32_t pdfDrawCircle(PPDF pdf, double x, double y, double radius, int32_t fillMode);
ZIZI_API int32_t pdfEllipse(PPDF pdf, double x, double y, double width, double height, int32_t fillMode);
/* Arcs extend the current path around the centre (x, y). */
ZIZI_API int32_t pdfDrawArc(PPDF pdf, double x, double y, double radius, double startAngle, double endAngle);
ZIZI_API int32_t pdfDrawArcEx(PPDF pdf, double x, double y, double width, double height, double startAngle,
                              double endAngle);
ZIZI_API int32_t pdfDrawChord(PPDF pdf, double x, double y, double width, double height, double startAngle,
                              double endAngle, int32_t fillMode);
ZIZI_API int32_t pdfDrawPie(PPDF pdf, double x, double y, double width, double height, double startAngle,
                            double endAngle, int32_t fillMode);
ZIZI_API int32_t pdfRoundRect(PPDF pdf, double x, double y, double width, double height, double radius,
                              int32_t fillMode);
ZIZI_API int32_t pdfRoundRectEx(PPDF pdf, double x, double y, double width, double height, double rWidth,
                                double rHeight, int32_t fillMode);
ZIZI_API int32_t pdfSaveGraphicState(PPDF pdf);
ZIZI_API int32_t pdfRestoreGraphicState(PPDF pdf);
/* Cap and join styles 0 to 2; widths not negative. */
ZIZI_API int32_t pdfSetLineCapStyle(PPDF pdf, int32_t style);
ZIZI_API int32_t pdfGetLineCapStyle(PPDF pdf);
ZIZI_API int32_t pdfSetLineJoinStyle(PPDF pdf, int32_t style);
ZIZI_API int32_t pdfGetLineJoinStyle(PPDF pdf);
ZIZI_API int32_t pdfSetLineWidth(PPDF pdf, double width);
ZIZI_API double pdfGetLineWidth(PPDF pdf);
/* Values below 1 are taken as 1. */
ZIZI_API int32_t pdfSetMiterLimit(PPDF pdf, double limit);
ZIZI_API double pdfGetMiterLimit(PPDF pdf);
/* The coordinate operations apply before the current transformation and
   leave bottom-up page coordinates in force. */
ZIZI_API int32_t pdfSetMatrix(PPDF pdf, const TPDFMatrix* matrix);
ZIZI_API int32_t pdfGetMatrix(PPDF pdf, TPDFMatrix* matrix);
ZIZI_API int32_t pdfTranslateCoords(PPDF pdf, double originX, double originY);
ZIZI_API int32_t pdfRotateCoords(PPDF pdf, double alpha, double originX, double originY);
ZIZI_API int32_t pdfScaleCoords(PPDF pdf, double sx, double sy);
ZIZI_API int32_t pdfSkewCoords(PPDF pdf, double alpha, double beta, double originX, double originY);
/* out := m2 applied first, then m1. 0 when a pointer is null, else 1. */
ZIZI_API int32_t pdfMultiplyMatrix(const TPDFMatrix* m1, const TPDFMatrix* m2, TPDFMatrix* out);

/* Colour-space kinds: 0 DeviceRGB, 1 DeviceCMYK, 2 DeviceGray, 3 CalGray,
   4 CalRGB, 5 Lab, 6 ICCBased, 7 Pattern, 8 Indexed, 9 Separation,
   10 DeviceN, 11 NChannel. Packed colours: RGB 0x00BBGGRR, CMYK
   0xCCMMYYKK, gray in the low byte. */

/* What pdfGetColorSpaceObj tells of a colour space; pointers stay owned
   by the engine and valid while the document lives. */
typedef struct TPDFColorSpaceObj {
  int32_t Type;
  int32_t Alternate;        /* family a colour finally converts through */
  void* IAlternate;         /* alternate or base space, for pdfGetColorSpaceObjEx */
  const uint8_t* Buffer;    /* ICC profile or Indexed lookup table */
  int32_t BufSize;
  const float* BlackPoint;  /* CIE spaces */
  const float* WhitePoint;
  const float* Gamma;
  const float* Range;
  const float* Matrix;
  int32_t NumInComponents;
  int32_t NumOutComponents;
  int32_t NumColors;        /* Indexed: hival + 1 */
  const char* Colorants[32]; /* without the leading "/" */
  int32_t ColorantsCount;
  const uint8_t* Metadata;
  int32_t MetadataSize;
  void* IFunction;          /* tint transform */
  void* IAttributes;        /* DeviceN attributes, for pdfGetDeviceNAttributes */
  void* Reserved[8];
} TPDFColorSpaceObj;

typedef struct TDeviceNAttributes {
  void* IProcessColorSpace;
  const char* ProcessColorants[8];
  int32_t ProcessColorantsCount;
  void* Separations[32];    /* Separation spaces, for pdfGetColorSpaceObjEx */
  int32_t SeparationsCount;
} TDeviceNAttributes;

ZIZI_API int32_t pdfSetFillColor(PPDF pdf, uint32_t color);
ZIZI_API int32_t pdfSetStrokeColor(PPDF pdf, uint32_t color);
ZIZI_API int32_t pdfSetColors(PPDF pdf, uint32_t color);
/* count must equal the component count of the current colour. */
ZIZI_API int32_t pdfSetFillColorEx(PPDF pdf, const uint8_t* values, int32_t count);
ZIZI_API int32_t pdfSetStrokeColorEx(PPDF pdf, const uint8_t* values, int32_t count);
ZIZI_API uint32_t pdfGetFillColor(PPDF pdf);
ZIZI_API uint32_t pdfGetStrokeColor(PPDF pdf);
/* The fill colour's kind. */
ZIZI_API int32_t pdfGetColorSpace(PPDF pdf);
/* 1 CMYK, 2 gray, anything else RGB. */
ZIZI_API int32_t pdfSetFillColorSpace(PPDF pdf, int32_t kind);
ZIZI_API int32_t pdfSetStrokeColorSpace(PPDF pdf, int32_t kind);
ZIZI_API int32_t pdfSetColorSpace(PPDF pdf, int32_t kind);
/* Selects a created colour space for fill and stroke (open page needed). */
ZIZI_API int32_t pdfSetExtColorSpace(PPDF pdf, int32_t handle);
ZIZI_API int32_t pdfSetTransparentColor(PPDF pdf, uint32_t color);
ZIZI_API uint32_t pdfGetTransparentColor(PPDF pdf);
/* Each returns the new colour-space handle or a negative code.
   CIE type 3 CalGray (gamma[1]), 4 CalRGB (gamma[3], matrix[9]),
   5 Lab (gamma is the range[4]). */
ZIZI_API int32_t pdfCreateCIEColorSpace(PPDF pdf, int32_t type, const float* whitePoint,
                                        const float* blackPoint, const float* gamma, const float* matrix);
/* baseKind 0-2 device, else the kind of the space at handle; the table
   holds colors x (base components) bytes; 1 <= colors <= 256. */
ZIZI_API int32_t pdfCreateIndexedColorSpace(PPDF pdf, int32_t baseKind, int32_t handle, const void* table,
                                            int32_t colors);
/* ICC profile files: the new or reused ICCBased space's handle, or a
   negative code. */
ZIZI_API int32_t pdfCreateICCBasedColorSpaceA(PPDF pdf, const char* iccFile);
ZIZI_API int32_t pdfCreateICCBasedColorSpaceW(PPDF pdf, const uint16_t* iccFile);
/* Replaces the profile of the ICCBased space at handle: 0 or a negative code. */
ZIZI_API int32_t pdfReplaceICCProfileA(PPDF pdf, int32_t handle, const char* iccFile);
ZIZI_API int32_t pdfReplaceICCProfileW(PPDF pdf, int32_t handle, const uint16_t* iccFile);
/* Adds an output intent with the profile: its handle (0 when the profile
   is there already) or a negative code. */
ZIZI_API int32_t pdfAddRenderingIntentA(PPDF pdf, const char* iccFile);
ZIZI_API int32_t pdfAddRenderingIntentW(PPDF pdf, const uint16_t* iccFile);
ZIZI_API int32_t pdfCreateSeparationCS(PPDF pdf, const char* colorant, int32_t altKind, int32_t handle,
                                       uint32_t altColor);
/* postScript: the tint transform's calculator program, "{ ... }". */
ZIZI_API int32_t pdfCreateDeviceNColorSpace(PPDF pdf, const char* const* colorants, int32_t count,
                                            const char* postScript, int32_t altKind, int32_t handle);
ZIZI_API int32_t pdfAddDeviceNProcessColorants(PPDF pdf, int32_t handle, const char* const* names,
                                               int32_t count, int32_t processKind, int32_t processHandle);
ZIZI_API int32_t pdfAddDeviceNSeparations(PPDF pdf, int32_t handle, const char* const* names,
                                          const int32_t* separations, int32_t count);
ZIZI_API int32_t pdfGetColorSpaceCount(PPDF pdf);
ZIZI_API int32_t pdfGetColorSpaceObj(PPDF pdf, int32_t handle, TPDFColorSpaceObj* description);
/* From the IAlternate or Separations pointer of a description. */
ZIZI_API int32_t pdfGetColorSpaceObjEx(void* colorSpace, TPDFColorSpaceObj* description);
ZIZI_API int32_t pdfGetDeviceNAttributes(void* attributes, TDeviceNAttributes* description);
/* Components (0..1; Lab: L a b) of the space (null: 1 gray, 3 RGB or
   4 CMYK) as a packed colour of destKind 0 RGB, 1 CMYK or 2 gray. */
ZIZI_API uint32_t pdfConvColor(const double* components, int32_t count, int32_t reserved, void* colorSpace,
                               int32_t destKind);
/* RGB colour operators (rg, RG) of the open page's content, and of the
   forms and patterns it draws, rewritten in place as gray ones: with flag 1
   every RGB colour, else only near-white and near-black ones. 1 or 0. */
ZIZI_API int32_t pdfConvertColors(PPDF pdf, int32_t flags);
/* The separation of the open page: a Separation space (or a one-colourant
   DeviceN space) by its handle. */
ZIZI_API int32_t pdfSetSeparationInfo(PPDF pdf, int32_t handle);
ZIZI_API int32_t pdfGetSeparationInfo(PPDF pdf, const char** colorant, int32_t* kind);
ZIZI_API int32_t pdfDeleteSeparationInfo(PPDF pdf, int32_t all);
ZIZI_API int32_t pdfSetOpacity(PPDF pdf, double value);
ZIZI_API double pdfGetOpacity(PPDF pdf);
/* Numbers separated by blanks, e.g. "3 2"; null or "" clears the dash. */
ZIZI_API int32_t pdfSetLineDashPattern(PPDF pdf, const char* dash, int32_t phase);
ZIZI_API int32_t pdfSetLineDashPatternEx(PPDF pdf, const double* values, int32_t count, int32_t phase);
ZIZI_API int32_t pdfResetLineDashPattern(PPDF pdf);

/* ---- templates, extended graphics states, shadings, patterns ---- */

/* An extended graphics state; pdfInitExtGState sets every field to
   "unset" (int fields 0x7FFFFFFF, floats -1, BlendMode 0, RenderingIntent 4).
   BlendMode 1-16: Normal, Color, ColorBurn, ColorDodge, Darken, Difference,
   Exclusion, HardLight, Hue, Lighten, Luminosity, Multiply, Overlay,
   Saturation, Screen, SoftLight. RenderingIntent 0-3: AbsoluteColorimetric,
   Perceptual, RelativeColorimetric, Saturation. Booleans: 1 true, else false. */
typedef struct ExtGStateRecord {
  int32_t AutoStrokeAdjust;
  int32_t BlendMode;
  float FlatnessTol;
  int32_t OverPrintFill;
  int32_t OverPrintStroke;
  int32_t OverPrintMode;
  int32_t RenderingIntent;
  float SmoothnessTol;
  float FillAlpha;
  float StrokeAlpha;
  int32_t AlphaIsShape;
  int32_t TextKnockout;
  uint8_t Reserved[36];
} ExtGStateRecord;

/* 1, or 0 for a null record. */
ZIZI_API int32_t pdfInitExtGState(ExtGStateRecord* record);
/* The handle of an equal existing state or of a new one, or a negative code. */
ZIZI_API int32_t pdfCreateExtGState(PPDF pdf, const ExtGStateRecord* record);
/* Selects a state for the open page, template or pattern. */
ZIZI_API int32_t pdfSetExtGState(PPDF pdf, int32_t handle);

/* Templates: begun inside the open page or template (or without one),
   drawn into, ended, then placed any number of times. A width or height
   of 0 keeps the aspect ratio, -1 the template's own size mirrored. */
ZIZI_API int32_t pdfBeginTemplate(PPDF pdf, double width, double height);
ZIZI_API int32_t pdfBeginTemplateEx(PPDF pdf, const TPDFRect* bbox, const TPDFMatrix* matrix);
ZIZI_API int32_t pdfEndTemplate(PPDF pdf);
ZIZI_API int32_t pdfPlaceTemplate(PPDF pdf, int32_t handle, double x, double y, double width, double height);
ZIZI_API int32_t pdfPlaceTemplByMatrix(PPDF pdf, int32_t handle);
/* Empties the template's content; the handle stays valid. The Ex form is
   the same function. */
ZIZI_API int32_t pdfDeleteTemplate(PPDF pdf, int32_t handle);
ZIZI_API int32_t pdfDeleteTemplateEx(PPDF pdf, int32_t handle);
/* Places the template on every page appended from now on (by pdfAppend,
   pdfEditPage or pdfMovePage), at x, y with width and height as in
   pdfPlaceTemplate. A template already in the list keeps its first
   position. pdfClearAutoTemplates empties the list. */
ZIZI_API int32_t pdfAutoTemplate(PPDF pdf, int32_t handle, double x, double y, double width, double height);
ZIZI_API int32_t pdfClearAutoTemplates(PPDF pdf);
/* Templates used by the open page or template. */
ZIZI_API int32_t pdfGetTemplCount(PPDF pdf);
ZIZI_API int32_t pdfGetTemplHandle(PPDF pdf);
ZIZI_API double pdfGetTemplWidth(PPDF pdf, int32_t handle);
ZIZI_API double pdfGetTemplHeight(PPDF pdf, int32_t handle);

/* Shadings between two packed colours of the fill colour's kind; each
   returns the shading handle. smoothness is the function's exponent. */
ZIZI_API int32_t pdfCreateAxialShading(PPDF pdf, double sx, double sy, double ex, double ey, double smoothness,
                                       uint32_t sColor, uint32_t eColor, int32_t extend1, int32_t extend2);
ZIZI_API int32_t pdfCreateRadialShading(PPDF pdf, double sx, double sy, double r0, double ex, double ey, double r1,
                                        double smoothness, uint32_t sColor, uint32_t eColor, int32_t extend1,
                                        int32_t extend2);
/* Paints the shading over the current clip. */
ZIZI_API int32_t pdfApplyShading(PPDF pdf, int32_t handle);
/* Tiling patterns: patternType 0 coloured, 1 uncoloured; the pattern is
   the open object until pdfEndPattern. Returns the pattern handle. */
ZIZI_API int32_t pdfBeginPattern(PPDF pdf, int32_t patternType, int32_t tilingType, double width, double height);
ZIZI_API int32_t pdfEndPattern(PPDF pdf);
/* Hatch patterns: 0 horizontal, 1 vertical, 2 descending and 3 ascending
   diagonals, 4 cross, 5 diagonal cross; backColor -15 paints no
   background. Returns the pattern handle. */
ZIZI_API int32_t pdfCreateStdPattern(PPDF pdf, int32_t pattern, double lineWidth, double distance,
                                     uint32_t lineColor, uint32_t backColor);
/* colorMode 0 fill, 1 stroke, 2 both; color goes with uncoloured patterns. */
ZIZI_API int32_t pdfApplyPattern(PPDF pdf, int32_t handle, int32_t colorMode, uint32_t color);

/* ---- images ---- */
/* An image of page content handed to a caller. Filter: the filter the
   data still need (0 decoded); ConvertFlags asks 0x08 dithered to 1 bit,
   0x10 gray, 0x20 RGB, 0x40 CMYK, 0x80 the data as stored. Image: the
   engine's image object. InlineImage: the image stood in the content. */
typedef struct TPDFImage {
  const void* Buffer;
  uint32_t BufSize;
  int32_t Filter, OrgFilter, Reserved1, Reserved2, BitsPerPixel, ColorSpace, NumComponents, MinIsWhite;
  const uint8_t* ColorTable;
  int32_t ColorCount, Width, Height, ScanLineLength, ConvertFlags, ImageMask;
  const uint8_t* ColorKey;
  void* MaskImage;
  const float* Decode;
  int32_t Intent, SMaskInData;
  void* OC;
  const uint8_t* Metadata;
  uint32_t MetadataSize;
  void* Image;
  int32_t InlineImage;
  double ResolutionX, ResolutionY;
} TPDFImage;


/* A bitmap held by the caller: a packed DIB (the info header, the colour
   table or bit masks, then the rows) and its size in bytes. */
typedef struct TBitmap {
  const uint8_t* Bits;
  uint32_t Size;
} TBitmap;
typedef TBitmap* HBITMAP;

/* x, y, width, height place the image (negative sizes mirror it, -1 is
   the natural size, 0 keeps the aspect ratio, 0 for both the natural
   size). Each insert returns the image handle or a negative code; an image
   inserted again with the same source and size is the same object. */
ZIZI_API int32_t pdfInsertImage(PPDF pdf, double x, double y, double width, double height, const char* fileName);
/* index: the page of a multi-page file, 1 the first. */
ZIZI_API int32_t pdfInsertImageEx(PPDF pdf, double x, double y, double width, double height, const char* fileName,
                                  int32_t index);
ZIZI_API int32_t pdfInsertImageFromBuffer(PPDF pdf, double x, double y, double width, double height,
                                          const void* buffer, uint32_t size, int32_t index);
/* A BMP file in memory; its header gives its size. */
ZIZI_API int32_t pdfInsertBMPFromBuffer(PPDF pdf, double x, double y, double width, double height,
                                        const void* buffer);
ZIZI_API int32_t pdfInsertBMPFromHandle(PPDF pdf, double x, double y, double width, double height,
                                        const TBitmap* bitmap);
/* Rows 4-byte aligned, B G R order, bottom-up for a positive height; for 2
   to 15 bits per pixel colors palette entries (B G R 0) follow the rows.
   The fill colour space must be a device space. */
ZIZI_API int32_t pdfInsertRawImage(PPDF pdf, const void* pixels, int32_t bitsPerPixel, int32_t colors,
                                   int32_t pixelWidth, int32_t pixelHeight, double x, double y, double width,
                                   double height);
/* Places an inserted image again; -1 is the pixel size in points. */
ZIZI_API int32_t pdfPlaceImage(PPDF pdf, int32_t handle, double x, double y, double width, double height);
ZIZI_API int32_t pdfGetImageCount(PPDF pdf, const char* fileName);
ZIZI_API int32_t pdfGetImageCountEx(PPDF pdf, const void* buffer, uint32_t size);
/* The pixel size of an inserted image. */
ZIZI_API int32_t pdfGetImageWidth(PPDF pdf, int32_t handle);
ZIZI_API int32_t pdfGetImageHeight(PPDF pdf, int32_t handle);
/* Width, height, bits per pixel and whether the depth is below 16 of the
   first image of a file, of a bitmap, or of the index-th image of a buffer. */
ZIZI_API int32_t pdfReadImageFormat(PPDF pdf, const char* fileName, uint32_t* width, uint32_t* height,
                                    int32_t* bitsPerPixel, int32_t* under16);
ZIZI_API int32_t pdfReadImageFormatEx(PPDF pdf, const TBitmap* bitmap, uint32_t* width, uint32_t* height,
                                      int32_t* bitsPerPixel, int32_t* under16);
ZIZI_API int32_t pdfReadImageFormatFromBuffer(PPDF pdf, const void* buffer, uint32_t size, int32_t index,
                                              uint32_t* width, uint32_t* height, int32_t* bitsPerPixel,
                                              int32_t* under16);
/* The same of the index-th image of a file (1 the first). */
ZIZI_API int32_t pdfReadImageFormat2(PPDF pdf, const char* fileName, int32_t index, uint32_t* width,
                                     uint32_t* height, int32_t* bitsPerPixel, int32_t* under16);
/* Dots per inch of the index-th image. */
ZIZI_API int32_t pdfReadImageResolution(PPDF pdf, const char* fileName, int32_t index, int32_t* x, int32_t* y);
ZIZI_API int32_t pdfReadImageResolutionEx(PPDF pdf, const void* buffer, uint32_t size, int32_t index, int32_t* x,
                                          int32_t* y);

/* ---- metafiles ---- */

/* A rectangle of metafile units. */
typedef struct TRectL {
  int32_t left, top, right, bottom;
} TRectL;

/* An enhanced metafile held by the caller: the bytes of an EMF file. The
   engine copies them for the call and never frees them. */
typedef struct TEnhMetafile {
  const uint8_t* Bytes;
  uint32_t Size;
} TEnhMetafile;
typedef TEnhMetafile* HENHMETAFILE;

/* Each insert places the metafile into the open page or template, mapping
   its bounds (or the view rectangle) onto x, y, width, height: a negative
   size is taken by its absolute value, -1 is the natural size, 0 keeps the
   aspect ratio from the other side, 0 for both is the natural size. 1 on
   success, else 0 (also after the whole-page bitmap fallback). */
ZIZI_API int32_t pdfInsertMetafile(PPDF pdf, const char* fileName, double x, double y, double width,
                                   double height);
ZIZI_API int32_t pdfInsertMetafileExt(PPDF pdf, const char* fileName, const TRectL* view, double x,
                                      double y, double width, double height);
/* buffer: a whole EMF or WMF file image; it needs to live only for the call. */
ZIZI_API int32_t pdfInsertMetafileEx(PPDF pdf, const void* buffer, uint32_t size, double x, double y,
                                     double width, double height);
ZIZI_API int32_t pdfInsertMetafileExtEx(PPDF pdf, const void* buffer, uint32_t size, const TRectL* view,
                                        double x, double y, double width, double height);
ZIZI_API int32_t pdfInsertMetafileFromHandle(PPDF pdf, HENHMETAFILE handle, double x, double y,
                                             double width, double height);
ZIZI_API int32_t pdfInsertMetafileFromHandleEx(PPDF pdf, HENHMETAFILE handle, const TRectL* view,
                                               double x, double y, double width, double height);
/* The metafile's bounds in its logical units; needs no open document. A
   file too short for a header fails with error 252, a folder or a file that
   cannot be read with 106. A metafile cut inside a record is drawn up to
   the cut, without a report. */
ZIZI_API int32_t pdfGetLogMetafileSize(PPDF pdf, const char* fileName, TRectL* rect);
ZIZI_API int32_t pdfGetLogMetafileSizeEx(PPDF pdf, const void* buffer, uint32_t size, TRectL* rect);
/* Conversion flags, e.g. 0x4 text widths from the PDF font, 0x8 clip to the
   output rectangle, 0x10 the header's bounds, 0x1000 ANSI fonts with the
   Unicode code page, 0x10000 no "cm" (coordinates placed by the converter). */
ZIZI_API int32_t pdfSetMetaConvFlags(PPDF pdf, uint32_t flags);
ZIZI_API uint32_t pdfGetMetaConvFlags(PPDF pdf);
/* Resolution of frame-derived bounds (flag 0x20000); both non-zero. */
ZIZI_API int32_t pdfSetEMFFrameDPI(PPDF pdf, uint32_t dpiX, uint32_t dpiY);
/* Line spacing of hatch patterns; greater than 1.0. */
ZIZI_API int32_t pdfSetEMFPatternDistance(PPDF pdf, double distance);
ZIZI_API double pdfGetEMFPatternDistance(PPDF pdf);
/* Picture extent of a WMF without placeable header. */
ZIZI_API int32_t pdfSetWMFDefExtent(PPDF pdf, int32_t width, int32_t height);
ZIZI_API int32_t pdfGetWMFDefExtent(PPDF pdf, int32_t* width, int32_t* height);
/* Units per inch of a placeable WMF's vertical extent; 2000 to 3000. */
ZIZI_API int32_t pdfSetWMFPixelPerInch(PPDF pdf, uint32_t value);
ZIZI_API uint32_t pdfGetWMFPixelPerInch(PPDF pdf);

/* ---- fonts (fnt*) ---- */

/* A font object of a document, as handed out with parsed page content and
   font information; it stays valid while the document keeps its fonts. */
typedef struct ZiziFont* PFNT;

/* Font style bits: 1 italic, 2 bold, 4 underline, 8 strike-out. */
#define PDF_FS_ITALIC    1
#define PDF_FS_BOLD      2
#define PDF_FS_UNDERLINE 4
#define PDF_FS_STRIKEOUT 8

/* How font names are matched: 0 family name and style, 1 full face name.
   Metafile conversion always matches by family. */
ZIZI_API int32_t pdfSetFontSelMode(PPDF pdf, int32_t mode);
ZIZI_API int32_t pdfGetFontSelMode(PPDF pdf);

/* Selects a font by name, style, size (at least 0.1), embedding and code
   page (0-62; 2 WinAnsi, 39 Unicode) among the document's fonts, the
   standard 14 and the system's faces, and makes it active on the open page.
   SetFont compares names exactly; SetFontEx ignores blanks and case and
   tries family and full names. The font's handle or a negative code. */
ZIZI_API int32_t pdfSetFontA(PPDF pdf, const char* name, int32_t style, double size, int32_t embed,
                             int32_t codePage);
ZIZI_API int32_t pdfSetFontW(PPDF pdf, const uint16_t* name, int32_t style, double size, int32_t embed,
                             int32_t codePage);
ZIZI_API int32_t pdfSetFontExA(PPDF pdf, const char* name, int32_t style, double size, int32_t embed,
                               int32_t codePage);
ZIZI_API int32_t pdfSetFontExW(PPDF pdf, const uint16_t* name, int32_t style, double size, int32_t embed,
                               int32_t codePage);
/* The document's font with that handle becomes active; 1 or 0. */
ZIZI_API int32_t pdfChangeFont(PPDF pdf, int32_t handle);
ZIZI_API int32_t pdfChangeFontSize(PPDF pdf, double size);
ZIZI_API int32_t pdfChangeFontStyle(PPDF pdf, int32_t style);
ZIZI_API int32_t pdfChangeFontStyleEx(PPDF pdf, int32_t style);
/* Whether the standard 14 fonts and the system's fonts may satisfy a
   lookup (both on by default; search paths are always read). */
ZIZI_API int32_t pdfSetUseStdFonts(PPDF pdf, int32_t value);
ZIZI_API int32_t pdfGetUseStdFonts(PPDF pdf);
ZIZI_API int32_t pdfSetUseSystemFonts(PPDF pdf, int32_t value);
ZIZI_API int32_t pdfGetUseSystemFonts(PPDF pdf);
/* Adds a folder of font files (recursive: its sub-folders too); the number
   of faces known afterwards, or a negative code. */
ZIZI_API int32_t pdfAddFontSearchPathA(PPDF pdf, const char* folder, int32_t recursive);
ZIZI_API int32_t pdfAddFontSearchPathW(PPDF pdf, const uint16_t* folder, int32_t recursive);
/* Forgets the search paths and the faces found; the next lookup scans again. */
ZIZI_API int32_t pdfClearHostFonts(PPDF pdf);

/* Called once per face found: user data, the family's name, the face's
   full (PostScript) name and its style 0-3; a non-zero result stops. The Ex
   form adds whether the face is Type 1, whether it may be embedded and its
   file. */
typedef int32_t (*TEnumFontProc)(void* data, const uint16_t* familyName, const char* fullName,
                                 int32_t style);
typedef int32_t (*TEnumFontProcEx)(void* data, const uint16_t* familyName, const char* fullName,
                                   int32_t style, int32_t isType1, int32_t embeddable, const char* path);
/* The index of the family where the callback stopped, else the number of
   faces. */
ZIZI_API int32_t pdfEnumHostFonts(PPDF pdf, void* data, TEnumFontProc callback);
ZIZI_API int32_t pdfEnumHostFontsEx(PPDF pdf, void* data, TEnumFontProcEx callback);
/* Called once per font the document uses: user data, the font, its type
   (as TPDFFontInfo.FontType), base font name (subset tag included), font
   name, whether a program is embedded, whether only form fields use it, and
   its descriptor flags (0x40 added for an imported font whose italic angle
   is not 0); a non-zero result stops. */
typedef int32_t (*TEnumDocFontProc)(void* data, PFNT font, int32_t fontType, const char* baseFont,
                                    const char* fontName, int32_t embedded, int32_t formFont, uint32_t flags);
/* Without a callback the number of fonts in use; otherwise the number passed
   to the callback (imported Type 3 fonts are not). selection is kept for
   the kinds of fonts to prepare and is not used yet. */
ZIZI_API int32_t pdfEnumDocFonts(PPDF pdf, int32_t selection, void* data, TEnumDocFontProc callback);
/* An imported simple font without a program takes the program of an
   installed face (its full name when nameMode is 0, else its family with
   style) or of a font file, embedded; the page's text keeps its codes and
   widths. 0 or a negative code. */
ZIZI_API int32_t pdfReplaceFontA(PPDF pdf, PFNT font, const char* name, int32_t style, int32_t nameMode);
ZIZI_API int32_t pdfReplaceFontW(PPDF pdf, PFNT font, const uint16_t* name, int32_t style, int32_t nameMode);
ZIZI_API int32_t pdfReplaceFontExA(PPDF pdf, PFNT font, const char* fontFile, int32_t embed);
ZIZI_API int32_t pdfReplaceFontExW(PPDF pdf, PFNT font, const uint16_t* fontFile, int32_t embed);
/* Imported TrueType fonts whose embedded program is damaged take the
   program of the installed face of their name. 1 when a font was replaced,
   0 when none needed it, or a negative code (339 when no face of the name
   is installed). */
ZIZI_API int32_t pdfCheckAndRepairFonts(PPDF pdf);
/* The number of fonts in the document; the active font's handle, -1 when none. */
ZIZI_API int32_t pdfGetFontCount(PPDF pdf);
ZIZI_API int32_t pdfGetActiveFont(PPDF pdf);
/* Loads a font program (TrueType, OpenType or a collection's first face)
   from memory; the new font's handle or a negative code. With an open page
   it becomes active. */
ZIZI_API int32_t pdfLoadFont(PPDF pdf, const void* buffer, uint32_t length, int32_t style, double size,
                             int32_t embed, int32_t codePage);

/* What pdfGetFontEx and fntGetFont tell of a font. Texts belong to the font
   and stay valid while the document keeps it. */
typedef struct TPDFFontInfo {
  const uint16_t* FamilyName;     /* UTF-16, zero-terminated; "" when none */
  const char* PostScriptName;     /* without a subset tag */
  const uint16_t* FullName;       /* UTF-16 full name of the face */
  const char* FilePath;           /* "" for fonts not read from a file */
  int32_t FontType;               /* 0 MMType1, 1 TrueType, 2 Type0, 3 Type1, 4 Type3 */
  int32_t Style;                  /* PDF_FS_* bits of the font */
  int32_t CodePage;
  int32_t Embedded;
  int32_t IsStdFont;
  int32_t IsFixedPitch;
  int32_t Weight;                 /* 100-900 */
  uint32_t DescriptorFlags;
  float ItalicAngle;
  double Ascent, Descent, CapHeight; /* at the current size */
  double Size;
  int32_t Handle;
  /* Of fonts taken from imported documents: the embedded program and the
     lengths of its three parts; null and 0 otherwise. */
  const uint8_t* FontProgram;
  uint32_t Length1, Length2, Length3;
} TPDFFontInfo;
/* Fills info for the font with that handle; 1 or 0. */
ZIZI_API int32_t pdfGetFontEx(PPDF pdf, int32_t handle, TPDFFontInfo* info);
/* The same for a font object; 0 when either argument is null, else 1. */
ZIZI_API int32_t fntGetFont(PFNT font, TPDFFontInfo* info);

/* Width of 8-bit text shown with the font at its current size, in text-space
   units: glyph widths, character spacing per character, word spacing per
   space, times textScale / 100. 0.0 for a null font. */
ZIZI_API double fntGetTextWidth(PFNT font, const uint8_t* text, int32_t length,
                                float charSpacing, float wordSpacing, float textScale);
/* Width of one space at fontSize. 0.0 for a null font. */
ZIZI_API double fntGetSpaceWidth(PFNT font, double fontSize);
/* String bytes as shown with the font, back to UTF-16: copies at most
   outLength units to out and returns the number produced; -1 for a null
   font, 0 when out is null or shorter than length or the translation
   fails. */
ZIZI_API int32_t fntTranslateString2(PFNT font, const uint8_t* text, uint32_t length,
                                     uint16_t* out, uint32_t outLength);

/* ---- text ---- */

/* One line of text with the active font at x, y (the baseline, or the top
   with font origin 1); the Ex forms take the length in bytes or units.
   1 or 0. */
ZIZI_API int32_t pdfWriteTextA(PPDF pdf, double x, double y, const char* text);
ZIZI_API int32_t pdfWriteTextW(PPDF pdf, double x, double y, const uint16_t* text);
ZIZI_API int32_t pdfWriteTextExA(PPDF pdf, double x, double y, const char* text, uint32_t length);
ZIZI_API int32_t pdfWriteTextExW(PPDF pdf, double x, double y, const uint16_t* text, uint32_t length);
/* The same with m as the text matrix. */
ZIZI_API int32_t pdfWriteTextMatrixA(PPDF pdf, const TPDFMatrix* m, const char* text);
ZIZI_API int32_t pdfWriteTextMatrixW(PPDF pdf, const TPDFMatrix* m, const uint16_t* text);
ZIZI_API int32_t pdfWriteTextMatrixExA(PPDF pdf, const TPDFMatrix* m, const char* text, uint32_t length);
ZIZI_API int32_t pdfWriteTextMatrixExW(PPDF pdf, const TPDFMatrix* m, const uint16_t* text, uint32_t length);
/* Text turned by angle degrees about x, y, written at (radius, yOffset) of
   the turned system. */
ZIZI_API int32_t pdfWriteAngleTextA(PPDF pdf, const char* text, double angle, double x, double y, double radius,
                                    double yOffset);
ZIZI_API int32_t pdfWriteAngleTextW(PPDF pdf, const uint16_t* text, double angle, double x, double y,
                                    double radius, double yOffset);
/* Lines one leading apart from x, y on. */
ZIZI_API int32_t pdfBeginContinueText(PPDF pdf, double x, double y);
ZIZI_API int32_t pdfAddContinueTextA(PPDF pdf, const char* text);
ZIZI_API int32_t pdfAddContinueTextW(PPDF pdf, const uint16_t* text);
ZIZI_API int32_t pdfEndContinueText(PPDF pdf);
/* Width of the text with the active font and text state. */
ZIZI_API double pdfGetTextWidthA(PPDF pdf, const char* text);
ZIZI_API double pdfGetTextWidthW(PPDF pdf, const uint16_t* text);
ZIZI_API double pdfGetTextWidthExA(PPDF pdf, const char* text, uint32_t length);
ZIZI_API double pdfGetTextWidthExW(PPDF pdf, const uint16_t* text, uint32_t length);
/* Where the last text written on the open page ends. */
ZIZI_API double pdfGetLastTextPosX(PPDF pdf);
ZIZI_API double pdfGetLastTextPosY(PPDF pdf);
/* The area of formatted text; a height of 0 has no lower limit. */
ZIZI_API int32_t pdfSetTextRect(PPDF pdf, double x, double y, double width, double height);
ZIZI_API int32_t pdfGetTextRect(PPDF pdf, double* left, double* bottom, double* right, double* top);
/* Formatted text: tagged text flowed into the text rectangle (the Ex forms:
   into x, y, width, height), breaking lines at spaces, hyphens and line
   ends and continuing on new pages; align 0 left, 1 centre, 2 right,
   3 justify. 1 or 0. */
ZIZI_API int32_t pdfWriteFTextA(PPDF pdf, int32_t align, const char* text);
ZIZI_API int32_t pdfWriteFTextW(PPDF pdf, int32_t align, const uint16_t* text);
ZIZI_API int32_t pdfWriteFTextExA(PPDF pdf, double x, double y, double width, double height, int32_t align,
                                  const char* text);
ZIZI_API int32_t pdfWriteFTextExW(PPDF pdf, double x, double y, double width, double height, int32_t align,
                                  const uint16_t* text);
/* The height formatted text takes, from the rectangle's top to its lowest
   baseline (the Ex forms: in a column of width without a bottom); a
   negative code on failure. Nothing is written. */
ZIZI_API double pdfGetFTextHeightA(PPDF pdf, int32_t align, const char* text);
ZIZI_API double pdfGetFTextHeightW(PPDF pdf, int32_t align, const uint16_t* text);
ZIZI_API double pdfGetFTextHeightExA(PPDF pdf, double width, int32_t align, const char* text);
ZIZI_API double pdfGetFTextHeightExW(PPDF pdf, double width, int32_t align, const uint16_t* text);
/* Index of the first right-to-left character, or -1. */
ZIZI_API int32_t pdfIsBidiText(PPDF pdf, const uint16_t* text);
/* Metrics of the active font at its size. */
ZIZI_API double pdfGetAscent(PPDF pdf);
ZIZI_API double pdfGetCapHeight(PPDF pdf);
ZIZI_API double pdfGetDescent(PPDF pdf);
ZIZI_API int32_t pdfGetIsFixedPitch(PPDF pdf);
/* The text state (saved and restored with the graphics state). */
ZIZI_API int32_t pdfSetCharacterSpacing(PPDF pdf, double value);
ZIZI_API double pdfGetCharacterSpacing(PPDF pdf);
ZIZI_API int32_t pdfSetWordSpacing(PPDF pdf, double value);
ZIZI_API double pdfGetWordSpacing(PPDF pdf);
ZIZI_API int32_t pdfSetTextScaling(PPDF pdf, double value);
ZIZI_API double pdfGetTextScaling(PPDF pdf);
ZIZI_API int32_t pdfSetTextRise(PPDF pdf, double value);
ZIZI_API double pdfGetTextRise(PPDF pdf);
ZIZI_API int32_t pdfSetLeading(PPDF pdf, double value);
ZIZI_API double pdfGetLeading(PPDF pdf);
ZIZI_API int32_t pdfSetTextDrawMode(PPDF pdf, int32_t mode);
ZIZI_API int32_t pdfGetTextDrawMode(PPDF pdf);
ZIZI_API int32_t pdfSetFontOrigin(PPDF pdf, int32_t origin);
ZIZI_API int32_t pdfGetFontOrigin(PPDF pdf);
ZIZI_API int32_t pdfSetFontWeight(PPDF pdf, int32_t weight);
ZIZI_API int32_t pdfGetFontWeight(PPDF pdf);
ZIZI_API int32_t pdfSetItalicAngle(PPDF pdf, double angle);
ZIZI_API double pdfGetItalicAngle(PPDF pdf);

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


/* ---- actions and document JavaScript ---- */

/* Creating actions: each returns the new action's handle or a negative
   code. Destination types: 0 XYZ (left, top, zoom), 1 Fit, 2 FitH (top),
   3 FitV (left), 4 FitR (left, bottom, right, top), 5 FitB, 6 FitBH (top),
   7 FitBV (left); coordinates follow pdfSetPageCoords. pageNum counts
   from 1; a page that does not exist when the file is closed is reported
   then (warning 188) and the action is left out of its chains. */
ZIZI_API int32_t pdfCreateGoToAction(PPDF pdf, int32_t destType, int32_t pageNum, double a, double b, double c,
                                     double d);
/* pageIndex: the page of the remote file, counted from 0 and written as
   given; a negative index is refused (115). */
/* A GoTo action to a named destination (pdfCreateNamedDestA/W). */
ZIZI_API int32_t pdfCreateGoToActionEx(PPDF pdf, int32_t namedDest);
ZIZI_API int32_t pdfCreateGoToRAction(PPDF pdf, const char* fileName, int32_t pageIndex);
ZIZI_API int32_t pdfCreateGoToRActionExA(PPDF pdf, const char* fileName, const char* destName, int32_t newWindow);
ZIZI_API int32_t pdfCreateGoToRActionExW(PPDF pdf, const char* fileName, const uint16_t* destName,
                                         int32_t newWindow);
ZIZI_API int32_t pdfCreateImpDataActionA(PPDF pdf, const char* dataFile);
ZIZI_API int32_t pdfCreateImpDataActionW(PPDF pdf, const uint16_t* dataFile);
ZIZI_API int32_t pdfCreateJSActionA(PPDF pdf, const char* script);
ZIZI_API int32_t pdfCreateJSActionW(PPDF pdf, const uint16_t* script);
/* operation: 0 open, 1 print. */
ZIZI_API int32_t pdfCreateLaunchAction(PPDF pdf, int32_t operation, const char* fileName, const char* defaultDir,
                                       const char* parameters, int32_t newWindow);
/* name: 0 FirstPage, 1 LastPage, 2 NextPage, 3 PrevPage, 4 GoBack, 5 Open,
   6 Print, 7 GeneralInfo, 8 FontsInfo, 9 SaveAs, 10 SecurityInfo,
   11 FitPage, 12 FullScreen, 13 DeletePages; others are refused (234). */
ZIZI_API int32_t pdfCreateNamedAction(PPDF pdf, int32_t name);
ZIZI_API int32_t pdfCreateResetAction(PPDF pdf);
ZIZI_API int32_t pdfCreateSubmitAction(PPDF pdf, int32_t flags, const char* url);
ZIZI_API int32_t pdfCreateURIAction(PPDF pdf, const char* url);

/* Object types: 0 an action (its /Next chain), 2 bookmark, 3 the document
   (event 1 opens it, 17-21 before closing, before and after saving,
   before and after printing), 4 form field, 5 page (number from 1; event 1
   opened, 2 closed), 6 annotation. An action whose chain would meet the
   target's is refused (241). Returns 1 or 0. */
ZIZI_API int32_t pdfAddActionToObj(PPDF pdf, int32_t objType, int32_t event, int32_t actHandle, int32_t objHandle);
ZIZI_API int32_t pdfDeleteActionFromObj(PPDF pdf, int32_t objType, int32_t actHandle, int32_t objHandle);
ZIZI_API int32_t pdfDeleteActionFromObjEx(PPDF pdf, int32_t objType, int32_t objHandle, int32_t actIndex);
ZIZI_API int32_t pdfGetActionCount(PPDF pdf);
ZIZI_API int32_t pdfGetActionType(PPDF pdf, int32_t actHandle);
/* An object's actions: its own chain first, then each event chain. */
ZIZI_API int32_t pdfGetActionTypeEx(PPDF pdf, int32_t objType, int32_t objHandle, int32_t actIndex);
ZIZI_API int32_t pdfGetObjActionCount(PPDF pdf, int32_t objType, int32_t objHandle);
ZIZI_API int32_t pdfChangeJavaScriptActionA(PPDF pdf, int32_t actHandle, const char* script);
ZIZI_API int32_t pdfChangeJavaScriptActionW(PPDF pdf, int32_t actHandle, const uint16_t* script);
/* The text queries return the stored text (8-bit, or UTF-16 with
   *unicode 1) and its length in characters; owned by the document, valid
   until the text changes. Null after an error, or with length 0 when
   there is no text. */
ZIZI_API const void* pdfGetJavaScriptAction(PPDF pdf, int32_t actHandle, int32_t* length, int32_t* unicode);
ZIZI_API const void* pdfGetJavaScriptAction2(PPDF pdf, int32_t objType, int32_t objHandle, int32_t actIndex,
                                             int32_t* length, int32_t* unicode, int32_t* event);

/* Document-level scripts by name (ASCII case ignored); the handle is the
   script's index, which follows name order once the file is written. A
   UTF-16 script is written as UTF-16. */
ZIZI_API int32_t pdfAddJavaScriptA(PPDF pdf, const char* name, const char* script);
ZIZI_API int32_t pdfAddJavaScriptW(PPDF pdf, const char* name, const uint16_t* script);
ZIZI_API int32_t pdfChangeJavaScriptA(PPDF pdf, int32_t handle, const char* script);
ZIZI_API int32_t pdfChangeJavaScriptW(PPDF pdf, int32_t handle, const uint16_t* script);
ZIZI_API int32_t pdfChangeJavaScriptNameA(PPDF pdf, int32_t handle, const char* name);
ZIZI_API int32_t pdfChangeJavaScriptNameW(PPDF pdf, int32_t handle, const uint16_t* name);
ZIZI_API int32_t pdfGetJavaScriptCount(PPDF pdf);
ZIZI_API const void* pdfGetJavaScript(PPDF pdf, int32_t handle, int32_t* length, int32_t* unicode);
ZIZI_API const void* pdfGetJavaScriptEx(PPDF pdf, const char* name, int32_t* length, int32_t* unicode);
ZIZI_API const void* pdfGetJavaScriptName(PPDF pdf, int32_t handle, int32_t* length, int32_t* unicode);

/* ---- bookmarks, named destinations, article threads, file comments ---- */

/* What pdfGetBookmark tells of a bookmark: its colour, its destination
   (page from 1, 0 when the page was deleted; the values in page space as
   Left, Bottom, Right, Top: XYZ left, top, zoom; FitH, FitBH top; FitV,
   FitBV left; FitR left, bottom, right, top), its open state, its parent
   (-1 at the top level), its style (1 italic, 2 bold) and its title: 8-bit
   text, or UTF-16 with Unicode 1, owned by the engine. */
typedef struct BookmarkInfo {
  int32_t Color;
  int32_t DestPage;
  TPDFRect DestPos;
  int32_t DestType;
  int32_t Open;
  int32_t Parent;
  int32_t Style;
  const void* Title;
  int32_t TitleLen;
  int32_t Unicode;
} BookmarkInfo;

/* Bookmarks: the handle is the bookmark's index, which shifts when one
   before it is deleted. A negative parent is the top level; a parent that
   does not exist, or (pdfChangeBookmarkA/W) that is the bookmark itself or
   lies under it, is refused (197). destPage counts from 1; a page that does
   not exist when the file is closed leaves the bookmark without target
   (warning 188 then). Adding a bookmark sets the page mode to UseOutlines.
   The Add functions return the handle or a negative code. */
ZIZI_API int32_t pdfAddBookmarkA(PPDF pdf, const char* title, int32_t parent, int32_t destPage, int32_t open);
ZIZI_API int32_t pdfAddBookmarkW(PPDF pdf, const uint16_t* title, int32_t parent, int32_t destPage, int32_t open);
ZIZI_API int32_t pdfAddBookmarkExA(PPDF pdf, const char* title, int32_t parent, int32_t namedDest, int32_t open);
ZIZI_API int32_t pdfAddBookmarkExW(PPDF pdf, const uint16_t* title, int32_t parent, int32_t namedDest,
                                   int32_t open);
ZIZI_API int32_t pdfChangeBookmarkA(PPDF pdf, int32_t handle, const char* title, int32_t parent, int32_t destPage,
                                    int32_t open);
ZIZI_API int32_t pdfChangeBookmarkW(PPDF pdf, int32_t handle, const uint16_t* title, int32_t parent,
                                    int32_t destPage, int32_t open);
/* Children of the deleted bookmark move to its parent. Returns the new
   count or a negative code. */
ZIZI_API int32_t pdfDeleteBookmark(PPDF pdf, int32_t handle);
/* Titles, colours, destinations and actions change places; the tree's
   shape and the styles stay. */
ZIZI_API int32_t pdfExchangeBookmarks(PPDF pdf, int32_t handle1, int32_t handle2);
/* destPage 0 or less: the first bookmark whose title contains text (case
   ignored); else the first whose destination is that page. The handle, or
   -1; pdfFindNextBookmark goes on with the same search. */
ZIZI_API int32_t pdfFindBookmarkA(PPDF pdf, int32_t destPage, const char* text);
ZIZI_API int32_t pdfFindBookmarkW(PPDF pdf, int32_t destPage, const uint16_t* text);
ZIZI_API int32_t pdfFindNextBookmark(PPDF pdf);
ZIZI_API int32_t pdfGetBookmark(PPDF pdf, int32_t handle, BookmarkInfo* info);
ZIZI_API int32_t pdfGetBookmarkCount(PPDF pdf);
/* destType 0-7 as for pdfCreateGoToAction (else 198). */
ZIZI_API int32_t pdfSetBookmarkDest(PPDF pdf, int32_t handle, int32_t destType, double a, double b, double c,
                                    double d);
/* style 0-3 (1 italic, 2 bold) replaces the style and closes the bookmark;
   color is a packed RGB colour. */
ZIZI_API int32_t pdfSetBookmarkStyle(PPDF pdf, int32_t handle, int32_t style, uint32_t color);

/* Named destinations: the handle, or a negative code. 8-bit names are
   unique ignoring ASCII case, UTF-16 names exactly (348). Handles follow
   name order once the file is written. */
ZIZI_API int32_t pdfCreateNamedDestA(PPDF pdf, const char* name, int32_t destPage, int32_t destType, double a,
                                     double b, double c, double d);
ZIZI_API int32_t pdfCreateNamedDestW(PPDF pdf, const uint16_t* name, int32_t destPage, int32_t destType, double a,
                                     double b, double c, double d);

/* Article threads: a new thread becomes the current one, to which
   pdfAddArticle adds a rectangle of the open page. The thread's index or a
   negative code; pdfAddArticle 0 or a negative code. */
ZIZI_API int32_t pdfCreateArticleThreadA(PPDF pdf, const char* title);
ZIZI_API int32_t pdfCreateArticleThreadW(PPDF pdf, const uint16_t* title);
ZIZI_API int32_t pdfAddArticle(PPDF pdf, double x, double y, double width, double height);

/* A comment written after the file's last "%%EOF" line, one "%" line per
   line of text (UTF-16 text in Windows-1252). Comments that would keep
   the last "%%EOF" out of the file's last 1024 bytes are refused (115). */
ZIZI_API int32_t pdfAddFileCommentA(PPDF pdf, const char* text);
ZIZI_API int32_t pdfAddFileCommentW(PPDF pdf, const uint16_t* text);

/* ---- page labels ---- */

/* A page label range as pdfGetPageLabel tells it: its first page (from 1),
   its style (1 upper-case Roman, 2 lower-case Roman, 3 upper-case letters,
   4 lower-case letters, other decimal), the number of its first page (-1:
   none) and its prefix (8-bit, or UTF-16 with PrefixUni 1; NULL when none;
   owned by the engine). */
typedef struct PageLabelInfo {
  int32_t StartRange;
  int32_t Format;
  int32_t FirstPageNum;
  const void* Prefix;
  int32_t PrefixLen;
  int32_t PrefixUni;
} PageLabelInfo;

/* A range from startRange (from 1) on; ranges that start behind it are
   removed, one that starts there is changed. firstPageNum is 1 or more,
   or -1 for no number (others: 115). The label's index or a negative
   code. A range that starts behind the last page is not written. */
ZIZI_API int32_t pdfAddPageLabelA(PPDF pdf, uint32_t startRange, int32_t format, const char* prefix,
                                  int32_t firstPageNum);
ZIZI_API int32_t pdfAddPageLabelW(PPDF pdf, uint32_t startRange, int32_t format, const uint16_t* prefix,
                                  int32_t firstPageNum);
ZIZI_API void pdfDeletePageLabels(PPDF pdf);
ZIZI_API int32_t pdfGetPageLabel(PPDF pdf, int32_t index, PageLabelInfo* info);
ZIZI_API int32_t pdfGetPageLabelCount(PPDF pdf);

/* Annotations on the open page (or the page an open template is drawn
   for). Rectangles are in the page's coordinates and turn with it; colours
   are packed RGB. Each creator returns the annotation's handle (its index
   among the document's annotations, popups included) or a negative code.
   Types: 0 Caret, 1 Circle, 2 file link, 3 FreeText, 4 Highlight, 5 Ink,
   6 Line, 7 page link, 8 Polygon, 9 PolyLine, 10 Popup, 11 Square,
   12 Squiggly, 13 Stamp, 14 StrikeOut, 15 Text, 16 Underline, 17 web link,
   19 3D, 20 Sound, 21 FileAttachment. */
/* A text note 24 by 24 at x, y with an open or closed popup of the size
   given; icons 0 Comment, 1 Help, 2 Insert, 3 Key, 4 NewParagraph, 5 Note,
   6 Paragraph. */
ZIZI_API int32_t pdfTextAnnotA(PPDF pdf, double x, double y, double width, double height, const char* author,
                               const char* text, int32_t icon, int32_t open);
ZIZI_API int32_t pdfTextAnnotW(PPDF pdf, double x, double y, double width, double height, const uint16_t* author,
                               const uint16_t* text, int32_t icon, int32_t open);
/* Icons 0 Approved .. 13 TopSecret. */
ZIZI_API int32_t pdfStampAnnotA(PPDF pdf, int32_t icon, double x, double y, double width, double height,
                                const char* author, const char* subject, const char* comment);
ZIZI_API int32_t pdfStampAnnotW(PPDF pdf, int32_t icon, double x, double y, double width, double height,
                                const uint16_t* author, const uint16_t* subject, const uint16_t* comment);
/* Text markup with its appearance: subtype 4 Highlight, 12 Squiggly,
   14 StrikeOut or 16 Underline. */
ZIZI_API int32_t pdfHighlightAnnotA(PPDF pdf, int32_t subtype, double x, double y, double width, double height,
                                    uint32_t color, const char* author, const char* subject, const char* comment);
ZIZI_API int32_t pdfHighlightAnnotW(PPDF pdf, int32_t subtype, double x, double y, double width, double height,
                                    uint32_t color, const uint16_t* author, const uint16_t* subject,
                                    const uint16_t* comment);
/* The file at fileName attached to the page as an icon at x, y: 0 Graph
   (20 by 20), 1 Paperclip (13 by 22), 2 PushPin (14 by 20), 3 Tag (28 by
   20); any other icon is a Paperclip. The description (the file's name when
   null or empty) is the annotation's text. The file is read now, whole
   (less than 2 GiB); compress stores it Flate-compressed. It is written
   with the annotation only, not among the document's embedded files. */
ZIZI_API int32_t pdfFileAttachAnnotA(PPDF pdf, double x, double y, int32_t icon, const char* author,
                                     const char* description, const char* fileName, int32_t compress);
ZIZI_API int32_t pdfFileAttachAnnotW(PPDF pdf, double x, double y, int32_t icon, const uint16_t* author,
                                     const uint16_t* description, const uint16_t* fileName, int32_t compress);
/* Links to a page (from 1; a page that does not exist when the file is
   written leaves the link out with warning 188), with a destination as
   pdfCreateGoToAction takes it, to a URL and to a file. */
ZIZI_API int32_t pdfPageLink(PPDF pdf, double x, double y, double width, double height, int32_t destPage);
/* A link to the named destination's handle. */
ZIZI_API int32_t pdfPageLink2(PPDF pdf, double x, double y, double width, double height, int32_t namedDest);
ZIZI_API int32_t pdfPageLinkEx(PPDF pdf, double x, double y, double width, double height, int32_t destType,
                               int32_t destPage, double a, double b, double c, double d);
ZIZI_API int32_t pdfWebLinkA(PPDF pdf, double x, double y, double width, double height, const char* url);
ZIZI_API int32_t pdfWebLinkW(PPDF pdf, double x, double y, double width, double height, const uint16_t* url);
ZIZI_API int32_t pdfFileLinkA(PPDF pdf, double x, double y, double width, double height, const char* fileName);
ZIZI_API int32_t pdfFileLinkW(PPDF pdf, double x, double y, double width, double height, const uint16_t* fileName);
/* A free-text note: the text (not null or empty) in the box of width and
   height (both above 1), aligned 0 left, 1 centred, 2 right, 3 justified,
   in the active font or Helvetica (0.8 x height, at most 12), in the stroke
   colour, over the field background colour, framed with the line width. */
ZIZI_API int32_t pdfFreeTextAnnotA(PPDF pdf, double x, double y, double width, double height, const char* author,
                                   const char* text, int32_t align);
ZIZI_API int32_t pdfFreeTextAnnotW(PPDF pdf, double x, double y, double width, double height,
                                   const uint16_t* author, const uint16_t* text, int32_t align);

/* 3D artwork: the U3D file embedded as a 3D annotation whose poster is the
   image file (PDF 1.5). A view handle stays valid until the document is
   freed; only views this document handed out are taken (others: 140). */
typedef struct Zizi3DView* P3DVIEW;
ZIZI_API int32_t pdfCreate3DAnnot(PPDF pdf, double x, double y, double width, double height, const char* author,
                                  const char* name, const char* u3dFile, const char* imageFile);
/* The annotation's default view (one per annotation, later calls change
   it) or another view of its artwork. c2w: 12 values of the camera-to-world
   matrix, or null to take the artwork's own. renderMode 0-14 (15 none),
   lighting 0-11 (12 none). Null after an error. */
ZIZI_API P3DVIEW pdfCreate3DView(PPDF pdf, int32_t annot, const char* name, int32_t isDefault, const double* c2w,
                                 double centerOfOrbit, int32_t renderMode, int32_t lighting);
/* type 1 perspective (fovOrScale: the field of view, 0 to 180 degrees),
   other orthographic (the scale, at least 0); scaleType 0 the value scale,
   1 width, 2 height, 3 min, 4 max. 1 or 0. */
ZIZI_API int32_t pdfCreate3DProjection(PPDF pdf, P3DVIEW view, int32_t type, int32_t scaleType, double scale,
                                       double fovOrScale);
/* The view's background colour (RGB). 1 or 0. */
ZIZI_API int32_t pdfCreate3DBackground(PPDF pdf, P3DVIEW view, uint32_t color);
/* A GoTo3DView action of the annotation: to the view, or without one to
   the named view 0 default, 1 first, 2 last, 3 next, 4 previous. The
   action's handle. */
ZIZI_API int32_t pdfCreate3DGotoViewAction(PPDF pdf, int32_t annot, P3DVIEW view, int32_t namedView);

/* Opens a template of the annotation's size as its appearance (not for
   links and popups); draw into it and close it with pdfEndTemplate.
   Returns the template's handle. */
ZIZI_API int32_t pdfCreateAnnotAP(PPDF pdf, int32_t handle);

/* What an annotation holds. Texts are the document's (8-bit or UTF-16,
   one of each pair set), valid until the annotation changes. The records
   are cleared first. */
typedef struct AnnotationInfo {
  int32_t Type;
  int32_t Deleted;
  double BBox[4];
  double BorderWidth;
  int32_t BorderColor; /* -15: none */
  int32_t BorderStyle;
  int32_t BackColor;
  int32_t Handle;
  const char* AuthorA;
  const uint16_t* AuthorW;
  const char* ContentA;
  const uint16_t* ContentW;
  const char* NameA;
  const uint16_t* NameW;
  const char* SubjectA;
  const uint16_t* SubjectW;
  int32_t PageNum; /* 0: on no page */
  int32_t HighlightMode;
} AnnotationInfo;

typedef struct AnnotationInfoEx {
  int32_t Type;
  int32_t Deleted;
  double BBox[4];
  float BorderWidth;
  int32_t BorderColor;
  int32_t BorderStyle;
  int32_t BackColor;
  int32_t Handle;
  const char* AuthorA;
  const uint16_t* AuthorW;
  const char* ContentA;
  const uint16_t* ContentW;
  const char* NameA;
  const uint16_t* NameW;
  const char* SubjectA;
  const uint16_t* SubjectW;
  int32_t PageNum;
  int32_t HighlightMode;
  int32_t DestPage; /* links: from 1 */
  double DestPos[4];
  int32_t DestType;
  const char* DestFile; /* the target of a web or file link */
  int32_t Icon;         /* stamps, notes and attachments; else -1 */
  const char* StampName;
} AnnotationInfoEx;

ZIZI_API int32_t pdfGetAnnotCount(PPDF pdf);
ZIZI_API int32_t pdfGetAnnot(PPDF pdf, int32_t handle, AnnotationInfo* annot);
ZIZI_API int32_t pdfGetAnnotEx(PPDF pdf, int32_t handle, AnnotationInfoEx* annot);
/* The open page's annotations by index. */
ZIZI_API int32_t pdfGetPageAnnotCount(PPDF pdf);
ZIZI_API int32_t pdfGetPageAnnot(PPDF pdf, int32_t index, AnnotationInfo* annot);
ZIZI_API int32_t pdfGetPageAnnotEx(PPDF pdf, int32_t index, AnnotationInfoEx* annot);
ZIZI_API int32_t pdfGetAnnotBBox(PPDF pdf, int32_t handle, TPDFRect* bbox);
ZIZI_API int32_t pdfGetAnnotType(PPDF pdf, int32_t handle);
/* The target of a web or file link, or the URI of a page link's first
   action (its 8-bit text, else, for a URI read from a file as UTF-16 only,
   its UTF-16 units, zero-terminated); null when there is none. */
ZIZI_API const char* pdfGetAnnotLink(PPDF pdf, int32_t handle);
/* The first link in use to the URL, or -1. */
ZIZI_API int32_t pdfFindLinkAnnot(PPDF pdf, const char* url);
ZIZI_API int32_t pdfChangeLinkAnnot(PPDF pdf, int32_t handle, const char* url);
/* The unique name (/NM); null or empty removes it. */
ZIZI_API int32_t pdfChangeAnnotNameA(PPDF pdf, int32_t handle, const char* name);
ZIZI_API int32_t pdfChangeAnnotNameW(PPDF pdf, int32_t handle, const uint16_t* name);
/* A new rectangle on the open page's terms. */
ZIZI_API int32_t pdfChangeAnnotPos(PPDF pdf, int32_t handle, double x, double y, double width, double height);
ZIZI_API int32_t pdfSetAnnotSubjectA(PPDF pdf, int32_t handle, const char* subject);
ZIZI_API int32_t pdfSetAnnotSubjectW(PPDF pdf, int32_t handle, const uint16_t* subject);
/* The flags annotations made later take (default 4, print): a non-zero
   value is added to them, 0 clears them. */
ZIZI_API int32_t pdfGetAnnotFlags(PPDF pdf);
ZIZI_API int32_t pdfSetAnnotFlags(PPDF pdf, int32_t flags);
/* The annotation (and a note's popup) is left out of the file; its handle
   stays and reads back as deleted. */
ZIZI_API int32_t pdfDeleteAnnotation(PPDF pdf, int32_t handle);

/* ---- import ---- */

/* Opening an existing PDF file (or a copy of a caller's buffer) as the
   document's import file; any one opened before is closed. pwdKind 0 takes
   password (Windows-1252 text) as the open (user) password, 1 as the owner
   password. Return 0 or the negative error code. */
ZIZI_API int32_t pdfOpenImportFileA(PPDF pdf, const char* fileName, int32_t pwdKind, const char* password);
ZIZI_API int32_t pdfOpenImportFileW(PPDF pdf, const uint16_t* fileName, int32_t pwdKind,
                                    const char* password);
ZIZI_API int32_t pdfOpenImportBuffer(PPDF pdf, const void* buffer, uint32_t size, int32_t pwdKind,
                                     const char* password);
ZIZI_API int32_t pdfCloseImportFile(PPDF pdf);

/* Queries about the import file. Pages count from 1. */
ZIZI_API int32_t pdfGetInPageCount(PPDF pdf);
/* The digit behind "%PDF-1.", or 20 + the digit behind "%PDF-2." */
ZIZI_API int32_t pdfGetInPDFVersion(PPDF pdf);
/* Boundaries as pdfGetBBox's: 0 ArtBox, 1 BleedBox, 2 CropBox, 3 TrimBox,
   4 MediaBox. A box the page does not give (itself or inherited) is all 0. */
ZIZI_API int32_t pdfGetInBBox(PPDF pdf, int32_t page, int32_t boundary, TPDFRect* rect);
/* The page's /Rotate; a value below -360 is an error code. */
ZIZI_API int32_t pdfGetInOrientation(PPDF pdf, int32_t page);
/* Like pdfGetDocInfo and pdfGetDocInfoEx, for the import file's Info. */
ZIZI_API int32_t pdfGetInDocInfo(PPDF pdf, int32_t key, uint16_t** value);
ZIZI_API int32_t pdfGetInDocInfoCount(PPDF pdf);
ZIZI_API int32_t pdfGetInDocInfoEx(PPDF pdf, int32_t index, int32_t* key, const char** name,
                                   const void** value, int32_t* unicode);
ZIZI_API int32_t pdfGetInPrintSettings(PPDF pdf, TPDFPrintSettings* settings);
ZIZI_API int32_t pdfGetInIsCollection(PPDF pdf);
ZIZI_API int32_t pdfGetInIsXFAForm(PPDF pdf);
ZIZI_API int32_t pdfGetInIsSigned(PPDF pdf);
/* 1 when the import file is encrypted (and a password was accepted). */
ZIZI_API int32_t pdfGetInIsEncrypted(PPDF pdf);
/* The import file's permission bits: /P with all but the two lowest bits
   inverted, 0x1000 set unless the metadata is unencrypted; -4 for a file
   that is not encrypted. */
ZIZI_API int32_t pdfGetInEncryptionFlags(PPDF pdf);

/* A named destination: an 8-bit or a UTF-16 name (the other NULL, both
   owned by the engine), its page from 1, its position and its type
   (0 XYZ: left, top, zoom in Left, Bottom, Right; 1 Fit; 2 FitH: top;
   3 FitV: left; 4 FitR: left, bottom, right, top; 5 FitB; 6 FitBH: top;
   7 FitBV: left). */
typedef struct TPDFNamedDest {
  const char* Name;
  const uint16_t* NameW;
  int32_t NameLen;
  int32_t DestPage;
  TPDFRect DestPos;
  int32_t DestType;
} TPDFNamedDest;
ZIZI_API int32_t pdfGetInNamedDestCount(PPDF pdf);
ZIZI_API int32_t pdfGetInNamedDest(PPDF pdf, int32_t index, TPDFNamedDest* dest);

/* Import settings. */
ZIZI_API int32_t pdfSetImportFlags(PPDF pdf, int32_t flags);
ZIZI_API int32_t pdfSetImportFlags2(PPDF pdf, int32_t flags);
ZIZI_API int32_t pdfGetImportFlags(PPDF pdf);
/* 1: the import file stays open when the document is freed. */
ZIZI_API int32_t pdfSetUseGlobalImpFiles(PPDF pdf, int32_t value);
ZIZI_API int32_t pdfGetUseGlobalImpFiles(PPDF pdf);
/* Adds the import file's Info entries whose keys the document lacks. */
ZIZI_API int32_t pdfImportDocInfo(PPDF pdf);
/* FDF data set the values of the document's fields by their names: text
   values, choices of combo and list boxes, check-box and radio-button
   states (by their on-state names). Fields it names that the document
   lacks are passed over. A document without fields gives warning 399, one
   with XFA packets 361. password and flags are not used. 1 or 0. */
ZIZI_API int32_t pdfLoadFDFDataA(PPDF pdf, const char* fileName, const char* password, int32_t flags);
ZIZI_API int32_t pdfLoadFDFDataW(PPDF pdf, const uint16_t* fileName, const char* password, int32_t flags);
ZIZI_API int32_t pdfLoadFDFDataEx(PPDF pdf, const void* buffer, uint32_t size, const char* password, int32_t flags);
/* Adds the import file's outline to the document's bookmarks, targets
   mapped to the pages imported so far; returns the bookmark count. */
ZIZI_API int32_t pdfImportBookmarks(PPDF pdf);
/* The import file's document-level objects (XFA packets, outline, embedded
   files, collection, JavaScript, open action, output intents, named
   templates, Info, page labels, structure tree), each gated by its import
   flag, once per import file: 1 (also when they came already) or 0. */
ZIZI_API int32_t pdfImportCatalogObjects(PPDF pdf);
/* Every page of the import file onto the document's pages from firstPage
   on (0 counts as 1), scaled by sx and sy, then its catalog objects; no
   page may be open. The number of the last page written or the code. */
ZIZI_API int32_t pdfImportPDFFile(PPDF pdf, int32_t firstPage, double sx, double sy);

/* Pages of the import file (from 1). pdfImportPage returns a template
   handle; a page imported again gives the same handle. pdfImportPageEx
   with an open page draws the page on it scaled by sx and sy (the open
   page takes its boxes); with ifImportAsPage (0x80000000) in the import
   flags the content goes into the open page itself at its own size (sx
   and sy are not applied), with its annotations and fields; onto a page
   that already holds content, or for a page imported as a template
   before, it is placed as a form, and 0 is returned. */
ZIZI_API int32_t pdfImportPage(PPDF pdf, int32_t page);
ZIZI_API int32_t pdfImportPageEx(PPDF pdf, int32_t page, double sx, double sy);

/* The raw content of the open page or template: pdfGetContent points
   buffer at it (owned by the engine, valid until the content changes) and
   returns its size; pdfSetContent replaces it (size 0 removes it and the
   resources). pdfEditTemplate reopens the index-th template used on the
   open page, pdfEditTemplate2 the template of a handle, for drawing until
   pdfEndTemplate. */
ZIZI_API int32_t pdfGetContent(PPDF pdf, char** buffer);
ZIZI_API int32_t pdfSetContent(PPDF pdf, const char* buffer, uint32_t size);
ZIZI_API int32_t pdfEditTemplate(PPDF pdf, int32_t index);
ZIZI_API int32_t pdfEditTemplate2(PPDF pdf, int32_t handle);

/* Flattening; no page may be open. pdfFlattenAnnots draws the pages'
   annotations into their content (flag 1: also those shown but not
   printed; flag 2: links, sounds and file attachments stay) and removes
   them: 0 when none is left, else the number left, or the code.
   pdfFlattenForm draws every printed field into its page and removes the
   form with the document's JavaScript, named templates, document actions,
   structure tree and open action. */
ZIZI_API int32_t pdfFlattenAnnots(PPDF pdf, int32_t flags);
ZIZI_API int32_t pdfFlattenForm(PPDF pdf);

/* Walking the open page's content with the caller's callbacks. Every entry
   may be null and gets the caller's data first; most take a 0 second.
   Numbers are in the content's units, matrices six doubles (a b c d e f).
   A negative result stops the walk (-1 quietly); BeginPattern and BeginForm
   answer 0 to enter the content, a positive value (or a null entry) to
   skip it. The text line matrix of shown text leaves out the CTM. */
typedef struct TPDFTextRun {
  float Offset;  /* the TJ number times the font size / 1000 */
  const uint8_t* Text;
  int32_t Length;
} TPDFTextRun;
typedef struct TPDFUnicodeRun {
  float Offset;
  const uint16_t* Text;
  int32_t Length;
  float Width;
} TPDFUnicodeRun;
typedef struct TPDFParseInterface {
  int32_t (*Reserved)(void* data);
  int32_t (*BeginPattern)(void* data, int32_t zero, int32_t handle, int32_t paintType, const double* bbox,
                          const double* matrix, const double* xStep, const double* yStep);
  int32_t (*BeginForm)(void* data, int32_t zero, int32_t handle, const double* bbox, const double* matrix);
  int32_t (*CurveToY)(void* data, int32_t zero, double x1, double y1, double x3, double y3);
  int32_t (*CurveToV)(void* data, int32_t zero, double x2, double y2, double x3, double y3);
  int32_t (*CurveTo)(void* data, int32_t zero, double x1, double y1, double x2, double y2, double x3,
                     double y3);
  int32_t (*ClipPath)(void* data, int32_t zero, int32_t evenOdd, int32_t mode);
  int32_t (*PaintPath)(void* data, int32_t zero, int32_t mode);
  int32_t (*DrawShading)(void* data, int32_t zero, int32_t type, void* shading);
  int32_t (*EndPattern)(void* data);
  int32_t (*EndForm)(void* data);
  int32_t (*LineTo)(void* data, int32_t zero, double x, double y);
  int32_t (*MoveTo)(void* data, int32_t zero, double x, double y);
  int32_t (*ConcatMatrix)(void* data, int32_t zero, const double* matrix);
  int32_t (*Rectangle)(void* data, int32_t zero, double x, double y, double w, double h);
  int32_t (*RestoreGraphicState)(void* data);
  int32_t (*SaveGraphicState)(void* data);
  int32_t (*SetCharSpacing)(void* data, int32_t zero, double value);
  int32_t (*SetExtGState)(void* data, int32_t zero, const ExtGStateRecord* gs);
  int32_t (*SetFillColor)(void* data, int32_t zero, const double* components, int32_t count, int32_t space,
                          void* spaceObject);
  int32_t (*SetFont)(void* data, int32_t zero, int32_t fontType, int32_t embedded, const char* name,
                     int32_t style, double size, void* font);
  int32_t (*SetLeading)(void* data, int32_t zero, double value);
  int32_t (*SetLineCap)(void* data, int32_t zero, int32_t cap);
  int32_t (*SetLineDashPattern)(void* data, int32_t zero, const double* values, int32_t count, int32_t phase);
  int32_t (*SetLineJoin)(void* data, int32_t zero, int32_t join);
  int32_t (*SetLineWidth)(void* data, int32_t zero, double width);
  int32_t (*SetMiterLimit)(void* data, int32_t zero, double limit);
  int32_t (*SetStrokeColor)(void* data, int32_t zero, const double* components, int32_t count, int32_t space,
                            void* spaceObject);
  int32_t (*SetTextDrawMode)(void* data, int32_t zero, int32_t mode);
  int32_t (*SetTextScale)(void* data, int32_t zero, double scale);
  int32_t (*SetWordSpacing)(void* data, int32_t zero, double value);
  int32_t (*ShowTextBytes)(void* data, int32_t zero, const double* matrix, const uint8_t* text, int32_t length,
                           double width);
  int32_t (*ShowTextUnicode)(void* data, int32_t zero, const double* matrix, const uint16_t* text,
                             int32_t length, double width, uint8_t converted);
  int32_t (*ShowTextUnicodeArray)(void* data, const TPDFTextRun* runs, const double* matrix,
                                  const TPDFUnicodeRun* unicodeRuns, int32_t count, double width,
                                  uint8_t converted);
  int32_t (*DrawImage)(void* data, TPDFImage* image);
  int32_t (*ShowTextBytesArray)(void* data, int32_t zero, const double* matrix, const TPDFTextRun* runs,
                                int32_t count, double width);
} TPDFParseInterface;
/* flags: 1 text as UTF-16 (entries 32, 33; Type 3 glyph procedures are not
   run); images (DrawImage) are handed out decoded, JPEG and JPEG 2000 data
   only with 2; 8 decoded pixels dithered to 1 bit, else the first of 0x10
   gray, 0x20 RGB, 0x40 CMYK; 0x80 data left encoded with the filter still
   needed in Filter. 1 when the whole content was walked, else 0. */
ZIZI_API int32_t pdfParseContent(PPDF pdf, void* data, const TPDFParseInterface* callbacks, int32_t flags);

/* Page text one text-showing operator at a time. pdfInitStack starts a
   walk over the open page and fills the record (callers zero it by
   sizeof); each pdfGetPageText step (1: a step was delivered, 0: the end)
   fills Text, Runs and the state in force. The replace calls change the
   step's text ("" removes it): the A form writes the bytes as a string in
   the same font (KeepRuns > 0 keeps only that many strings of a TJ array),
   the Ex forms draw the text with the active font. pdfFlushPageContent
   makes the rewritten content the page's and starts a new walk. */
typedef struct TPDFStack {
  TPDFMatrix ctm, tm;
  double Reserved1[2];
  double FontSize, CharSP, WordSP, TextScale, Reserved2, Leading, LineWidth;
  int32_t DrawMode, FillSpace, StrokeSpace;
  uint32_t FillColor, StrokeColor;
  void* Page;
  int32_t MultiByteFont;
  const uint8_t* Text;
  int32_t TextLen;
  const TPDFTextRun* Runs;
  const TPDFUnicodeRun* URuns;
  int32_t URunCount;
  float TextWidth;
  PFNT Font;
  int32_t Embedded;
  float SpaceWidth;
  int32_t ConvColors, TargetSpace, KeepRuns;
  int32_t Reserved3[12];
  const uint8_t* Position;
} TPDFStack;
ZIZI_API int32_t pdfInitStack(PPDF pdf, TPDFStack* stack);
ZIZI_API int32_t pdfGetPageText(PPDF pdf, TPDFStack* stack);
ZIZI_API int32_t pdfReplacePageTextA(PPDF pdf, const char* text, TPDFStack* stack);
ZIZI_API int32_t pdfReplacePageTextExA(PPDF pdf, const char* text, TPDFStack* stack);
ZIZI_API int32_t pdfReplacePageTextExW(PPDF pdf, const uint16_t* text, TPDFStack* stack);
ZIZI_API int32_t pdfFlushPageContent(PPDF pdf, TPDFStack* stack);

/* A shown string with what it was shown with; fntTranslateString writes its
   UTF-16 text (at most outLength units, none when outLength is shorter
   than the string) and returns the units written. */
typedef struct TPDFTextRecord {
  PFNT Font;
  const uint8_t* Text;
  int32_t Length;
  float CharSpacing, WordSpacing, TextScale;
} TPDFTextRecord;
ZIZI_API int32_t fntTranslateString(const TPDFTextRecord* record, uint16_t* out, uint32_t outLength);

/* Image files of images handed out by pdfParseContent: format 0 TIFF,
   1 JPEG, 2 PNG, 4 BMP; a null or empty file name writes into memory
   (pdfGetImageBuffer, released by pdfFreeImageBuffer). pdfAddImage takes
   only the record of the image being handed out (from within DrawImage). */
ZIZI_API int32_t pdfCreateImageA(PPDF pdf, const char* file, int32_t format);
ZIZI_API int32_t pdfCreateImageW(PPDF pdf, const uint16_t* file, int32_t format);
ZIZI_API int32_t pdfAddImage(PPDF pdf, int32_t compression, int32_t flags, TPDFImage* image);
ZIZI_API int32_t pdfCloseImage(PPDF pdf);
ZIZI_API const uint8_t* pdfGetImageBuffer(PPDF pdf, uint32_t* size);
ZIZI_API void pdfFreeImageBuffer(PPDF pdf);

/* ---- security ---- */

/* Key kinds of pdfCloseFileEx: 0 RC4 40 bits, 1 RC4 128 bits, 2 RC4 128
   bits with crypt filters, 3 AES-128, 4 AES-256. A set restriction bit
   withdraws a right: 0x4 printing, 0x8 changing, 0x10 copying, 0x20
   annotating, 0x100 filling forms, 0x200 extracting for accessibility,
   0x400 assembling, 0x800 high-quality printing; 0x1000 leaves the
   metadata stream unencrypted (kinds 2-4). Passwords may be null. */
ZIZI_API int32_t pdfCloseFileEx(PPDF pdf, const char* openPwd, const char* ownerPwd, int32_t keyLen,
                                int32_t restrictions);

/* Existing files, in place and only while no document is open: the pages
   are imported and the file is replaced once the new one is written (a
   failure leaves it as it was). Key kinds and restrictions as above; the
   password kind as pdfOpenImportFileA's (0 open, 1 owner). W forms take
   Windows-1252 passwords as UTF-16 (other characters: error 115). 0 or a
   negative code. */
ZIZI_API int32_t pdfEncryptPDFA(PPDF pdf, const char* fileName, const char* openPwd, const char* ownerPwd,
                                int32_t keyLen, int32_t restrictions);
ZIZI_API int32_t pdfEncryptPDFW(PPDF pdf, const uint16_t* fileName, const uint16_t* openPwd,
                                const uint16_t* ownerPwd, int32_t keyLen, int32_t restrictions);
/* Writes the file without encryption (the open password suffices). */
ZIZI_API int32_t pdfDecryptPDFA(PPDF pdf, const char* fileName, int32_t pwdType, const char* password);
ZIZI_API int32_t pdfDecryptPDFW(PPDF pdf, const uint16_t* fileName, int32_t pwdType, const uint16_t* password);
ZIZI_API int32_t pdfReEncryptPDFA(PPDF pdf, const char* fileName, int32_t pwdType, const char* password,
                                  const char* newOpenPwd, const char* newOwnerPwd, int32_t newKeyLen,
                                  int32_t restrictions);
ZIZI_API int32_t pdfReEncryptPDFW(PPDF pdf, const uint16_t* fileName, int32_t pwdType, const uint16_t* password,
                                  const uint16_t* newOpenPwd, const uint16_t* newOwnerPwd, int32_t newKeyLen,
                                  int32_t restrictions);
/* The permission word of the last import file, as pdfGetInEncryptionFlags
   gives it (0xFFFFFFFC when unencrypted). */
ZIZI_API int32_t pdfGetUserRights(PPDF pdf);
/* On (the default): the import tries the password only as the kind given;
   off: also the empty passwords and the given one as the other kind. */
ZIZI_API int32_t pdfSetUseExactPwd(PPDF pdf, int32_t value);
ZIZI_API int32_t pdfGetUseExactPwd(PPDF pdf);

/* ---- embedded files, portable collections and tagged structure ---- */

/* An attached file as pdfGetEmbeddedFile reports it. Every pointer points
   into the document and stays valid until the file is changed or deleted
   or the document is freed; texts are 8-bit, or UTF-16 where the matching
   *Unicode member is 1. */
typedef struct FileSpecInfo {
  const void* Buffer;  /* the stored data */
  int32_t BufSize;
  int32_t Compressed;  /* 1: Buffer still carries filters */
  const void* ColItem; /* the file's collection values; opaque */
  const void* Name;    /* its key in the EmbeddedFiles tree */
  int32_t NameUnicode;
  const char* FileName; /* /F */
  int32_t IsURL;
  const void* UF;
  int32_t UFUnicode;
  const void* Desc;
  int32_t DescUnicode;
  int32_t FileSize;     /* the size without filters */
  const char* MIMEType; /* null when unknown */
  const char* CreationDate;
  const char* ModDate;
  const void* CheckSum; /* 16 bytes: the MD5 digest of the data */
} FileSpecInfo;

/* Attaching a file from a path or from memory: the index of the new file
   or a negative code. Files of 2 GiB or more are refused (115); compress
   stores the data with Flate. A file name ending in ".pdf" gives the type
   application/pdf. */
ZIZI_API int32_t pdfAttachFileA(PPDF pdf, const char* filePath, const char* description, int32_t compress);
ZIZI_API int32_t pdfAttachFileW(PPDF pdf, const uint16_t* filePath, const uint16_t* description, int32_t compress);
ZIZI_API int32_t pdfAttachFileExA(PPDF pdf, const void* buffer, uint32_t bufSize, const char* fileName,
                                  const char* description, int32_t compress);
ZIZI_API int32_t pdfAttachFileExW(PPDF pdf, const void* buffer, uint32_t bufSize, const uint16_t* fileName,
                                  const uint16_t* description, int32_t compress);
ZIZI_API int32_t pdfGetEmbeddedFileCount(PPDF pdf);
/* decompress undoes Flate: the result may not pass the larger of 256 MiB
   and the declared size (170). Returns 1 or 0. */
ZIZI_API int32_t pdfGetEmbeddedFile(PPDF pdf, int32_t handle, FileSpecInfo* fileSpec, int32_t decompress);
ZIZI_API int32_t pdfDeleteEmbeddedFile(PPDF pdf, int32_t handle);

/* A portable collection: view 1 details, 2 tiles, 3 hidden, others none.
   The columns: colType 0 creation date, 1 description, 2 file name,
   3 modification date, 4 size, 5 a date, 6 a number, 7 a text of each
   file (5-7 take their values under key); others are refused (234). A
   negative column leaves the position open; a position another key's
   column holds is refused (347). A field of the same key is changed
   (result 0), else the new field's position is returned. A UTF-16 name
   gives the key of types 0-4 as UTF-8. */
ZIZI_API int32_t pdfCreateCollection(PPDF pdf, int32_t view);
ZIZI_API int32_t pdfCreateCollectionFieldA(PPDF pdf, int32_t colType, int32_t column, const char* name,
                                           const char* key, int32_t visible, int32_t editable);
ZIZI_API int32_t pdfCreateCollectionFieldW(PPDF pdf, int32_t colType, int32_t column, const uint16_t* name,
                                           const char* key, int32_t visible, int32_t editable);
ZIZI_API int32_t pdfSetColSortField(PPDF pdf, int32_t colField, int32_t ascending);
/* The value of an embedded file under a column's key; date in seconds
   since 1970. A number must be finite (115). */
ZIZI_API int32_t pdfCreateColItemDate(PPDF pdf, int32_t embFile, const char* key, int64_t date, const char* prefix);
ZIZI_API int32_t pdfCreateColItemNumber(PPDF pdf, int32_t embFile, const char* key, double value,
                                        const char* prefix);
ZIZI_API int32_t pdfCreateColItemStringA(PPDF pdf, int32_t embFile, const char* key, const char* value,
                                         const char* prefix);
ZIZI_API int32_t pdfCreateColItemStringW(PPDF pdf, int32_t embFile, const char* key, const uint16_t* value,
                                         const uint16_t* prefix);
/* The file a viewer shows first. */
ZIZI_API int32_t pdfSetColDefFile(PPDF pdf, int32_t embFile);
/* A value of the wrong kind under a column is refused (344); CloseFile
   leaves such values out with a warning. */
ZIZI_API int32_t pdfCheckCollection(PPDF pdf);

/* The structure tree: 1, or 0 when the document has one already (tags
   then stop being added). While tagging, text outside a caller's tag is
   tagged P and images Figure. Tag types: 0 Art, 1 Artifact (no element),
   2 Annot, 3 BibEntry, 4 BlockQuote, 5 Caption, 6 Code, 7 Div,
   8 Document, 9 Figure, 10 Form, 11 Formula, 12 H, 13-18 H1-H6, 19 Index,
   20 Link, 21 L, 22 LI, 23 LBody, 24 Note, 25 P, 26 Part, 27 Quote,
   28 Reference, 29 Sect, 30 Span, 31 Table, 32 TD, 33 TH, 34 TR, 35 TOC,
   36 TOCI. pdfOpenTag* return 0 without a tree; each needs a matching
   pdfCloseTag (375 without an open tag). */
ZIZI_API int32_t pdfCreateStructureTree(PPDF pdf);
ZIZI_API int32_t pdfOpenTagA(PPDF pdf, int32_t tagType, const char* lang, const char* altText,
                             const char* expansion);
ZIZI_API int32_t pdfOpenTagW(PPDF pdf, int32_t tagType, const char* lang, const uint16_t* altText,
                             const uint16_t* expansion);
ZIZI_API int32_t pdfCloseTag(PPDF pdf);

/* ---- form fields ---- */
/* Fields go on the open page (or the page a template is drawn for) at x, y
   with width and height in page coordinates; parent is the handle of a
   group field or radio group, or -1. Each creator returns the new field's
   handle (a radio button: its group's; the first button is the next
   handle) or a negative code. Names hold no period (278); a root name
   equal, ignoring case, to a root field of the same kind makes both
   widgets of one new parent field; of another kind it is refused (221).
   The active font, if any, must use code page 2 (223). Field types:
   0 push button, 1 check box, 2 radio group, 3 combo box, 4 list box,
   5 text field, 6 signature, 7 group. */
ZIZI_API int32_t pdfCreateTextField(PPDF pdf, const char* name, int32_t parent, int32_t multiLine, int32_t maxLen,
                                    double posX, double posY, double width, double height);
ZIZI_API int32_t pdfCreateCheckBox(PPDF pdf, const char* name, const char* expValue, int32_t checked,
                                   int32_t parent, double posX, double posY, double width, double height);
ZIZI_API int32_t pdfCreateRadioButton(PPDF pdf, const char* name, const char* expValue, int32_t checked,
                                      int32_t parent, double posX, double posY, double width, double height);
ZIZI_API int32_t pdfCreateComboBox(PPDF pdf, const char* name, int32_t sort, int32_t parent, double posX,
                                   double posY, double width, double height);
ZIZI_API int32_t pdfCreateListBox(PPDF pdf, const char* name, int32_t sort, int32_t parent, double posX,
                                  double posY, double width, double height);
ZIZI_API int32_t pdfCreateButtonA(PPDF pdf, const char* name, const char* caption, int32_t parent, double posX,
                                  double posY, double width, double height);
ZIZI_API int32_t pdfCreateButtonW(PPDF pdf, const char* name, const uint16_t* caption, int32_t parent,
                                  double posX, double posY, double width, double height);
ZIZI_API int32_t pdfCreateGroupField(PPDF pdf, const char* name, int32_t parent);
/* A signature field; the first one made receives the signature of
   pdfCloseAndSignFile. pdfCreateSigFieldAP opens a template of the field's
   size that becomes the text layer of the signed face (end it with
   pdfEndTemplate); its handle or a negative code. The validity icon goes
   into x, y, width, height of the field's own space (115 when it leaves
   the field); 1 or 0. */
ZIZI_API int32_t pdfCreateSigField(PPDF pdf, const char* name, int32_t parent, double posX, double posY,
                                   double width, double height);
ZIZI_API int32_t pdfCreateSigFieldAP(PPDF pdf, int32_t sigField);
ZIZI_API int32_t pdfPlaceSigFieldValidateIcon(PPDF pdf, int32_t sigField, double posX, double posY, double width,
                                              double height);
/* Writes the document like pdfCloseFile (the Ex form like pdfCloseFileEx)
   and signs it with the PKCS#12 file's key (RSA 1024-4096 bits, DSA from
   1024 bits, EC): /SubFilter adbe.pkcs7.detached, a SHA-256 CMS. Without a
   signature field a hidden field "Signature" on page 1 is signed. A file
   document is freed; a memory document keeps the signed file for
   pdfGetBuffer. Reason and location may be null. 1 or 0. */
ZIZI_API int32_t pdfCloseAndSignFile(PPDF pdf, const char* certFile, const char* password, const char* reason,
                                     const char* location);
ZIZI_API int32_t pdfCloseAndSignFileEx(PPDF pdf, const char* openPwd, const char* ownerPwd, int32_t keyLen,
                                       int32_t restrictions, const char* certFile, const char* password,
                                       const char* reason, const char* location);
/* A push button's icon for state 0 normal, 1 down, 2 rollover from an
   image file or a bitmap, with the caption drawn over it. 1 or 0. */
ZIZI_API int32_t pdfAddButtonImage(PPDF pdf, int32_t button, int32_t state, const char* caption,
                                   const char* imageFile);
ZIZI_API int32_t pdfAddButtonImageEx(PPDF pdf, int32_t button, int32_t state, const char* caption,
                                     const TBitmap* bitmap);
/* Deleting a field takes it, and a group's whole subtree, off its page and
   out of every hide, submit and reset action; an action left without a
   field is unlinked everywhere. The Ex form takes a qualified name
   ("group.field"; null: the first field without a name); 249 when none.
   Both delete the structure tree. 1 or 0. */
ZIZI_API int32_t pdfDeleteField(PPDF pdf, int32_t field);
ZIZI_API int32_t pdfDeleteFieldEx(PPDF pdf, const char* name);
/* The handle of the field with the qualified name, or -1. */
ZIZI_API int32_t pdfFindFieldA(PPDF pdf, const char* name);
ZIZI_API int32_t pdfFindFieldW(PPDF pdf, const uint16_t* name);
/* The handle of a field whose name a field with the same parent uses too,
   or -1. */
ZIZI_API int32_t pdfCheckFieldNames(PPDF pdf);
/* Check boxes and radio buttons; 1 or 0. */
ZIZI_API int32_t pdfSetCheckBoxState(PPDF pdf, int32_t field, int32_t checked);
/* A field for a submit or reset action (include 0: the listed fields are
   the ones left out) and for a hide action; 1 or 0. */
ZIZI_API int32_t pdfAddFieldToFormAction(PPDF pdf, int32_t action, int32_t field, int32_t include);
ZIZI_API int32_t pdfAddFieldToHideAction(PPDF pdf, int32_t action, int32_t field);
/* A hide action (hide 0: show) for the field; the action's handle. */
ZIZI_API int32_t pdfCreateHideAction(PPDF pdf, int32_t field, int32_t hide);
/* Keystroke and format scripts of a text field. fmt: 0 "m/d" ... 11
   "mmmm d, yyyy", 12 "m/d/yy h:MM tt", 13 "m/d/yy HH:MM", 14-17 time
   formats 0-3. 1 or 0. */
ZIZI_API int32_t pdfSetDateTimeFormat(PPDF pdf, int32_t field, int32_t fmt);
ZIZI_API int32_t pdfSetNumberFormat(PPDF pdf, int32_t field, int32_t sepStyle, int32_t decimals,
                                    int32_t negStyle, const char* currStr, int32_t prepend);

/* ---- form field properties: defaults and setters ---- */
/* Defaults that new fields take: background colour (-15 none), border and
   text colour (packed in the colour space of the fill colour when a field
   is made; a transparent text colour, -15, is refused with 244), border
   style (0 solid, 1 beveled, 2 inset, 3 underline, 4 dashed) and check-box
   character style (1 circle, 2 cross, 3-5, 6 diamond, 7 square, 8 star,
   else a check mark). The icon colour is that of note and file-attachment
   annotations. Setters 1 or 0; getters the value. */
ZIZI_API int32_t pdfSetFieldBackColor(PPDF pdf, uint32_t color);
ZIZI_API int32_t pdfSetFieldBorderColor(PPDF pdf, uint32_t color);
ZIZI_API int32_t pdfSetFieldTextColor(PPDF pdf, uint32_t color);
ZIZI_API int32_t pdfSetBorderStyle(PPDF pdf, int32_t style);
ZIZI_API int32_t pdfSetCheckBoxChar(PPDF pdf, int32_t style);
ZIZI_API int32_t pdfSetIconColor(PPDF pdf, uint32_t color);
ZIZI_API int32_t pdfGetFieldBackColor(PPDF pdf);
ZIZI_API int32_t pdfGetFieldBorderColor(PPDF pdf);
ZIZI_API int32_t pdfGetFieldTextColor(PPDF pdf);
ZIZI_API int32_t pdfGetBorderStyle(PPDF pdf);
ZIZI_API int32_t pdfGetCheckBoxChar(PPDF pdf);
ZIZI_API int32_t pdfGetIconColor(PPDF pdf);
/* The font (a handle of the font list) of formatted-text list bullets;
   140 outside the list. 1 or 0. */
ZIZI_API int32_t pdfSetListFont(PPDF pdf, int32_t handle);
/* Setters of one field; 1 or 0. Each but pdfSetMaxFieldLen is refused with
   361 while the form holds XFA packets; a handle out of range gives 140.
   All but the flags, the maximum length and the highlight mode drop the
   field's appearance. bbox: in page space, not turned (154 when empty).
   colorType 0 background, 1 border, 2 text (else 234); colorSpace 0 RGB,
   1 CMYK, 2 gray. flags: 1 read-only, 2 required, 4 no export; 8, 0x10,
   0x20, 0x40, 0x80, 0x100 the annotation flags invisible, hidden, print,
   no zoom, no rotate, no view; 0x1000 multiline, 0x2000 password, 0x4000
   no toggle to off, 0x40000 edit, 0x80000 sort, 0x100000 file select,
   0x200000 multiple selection, 0x400000 no spell check, 0x800000 no
   scroll, 0x1000000 comb, 0x2000000 radios in unison, 0x4000000 commit on
   change; reset first clears all but the field kind's own. A font size
   the field cannot hold becomes 0 (automatic). Highlight (0 none, 1
   invert, 2 outline, 3 push, 4 toggle): push buttons, check boxes,
   signatures and radio groups (242 for others). Orientation 0, 90, 180 or
   270, also negative (115). Alignment (0 left, 1 centre, 2 right): text
   fields and push buttons (242). A name holds no period (278). An 8-bit
   tool tip of a widget goes to the parent that carries its kind. The
   maximum length is for text fields (228); 0 or less: none. */
ZIZI_API int32_t pdfSetFieldBBox(PPDF pdf, int32_t field, const TPDFRect* bbox);
ZIZI_API int32_t pdfSetFieldBorderStyle(PPDF pdf, int32_t field, int32_t style);
ZIZI_API int32_t pdfSetFieldBorderWidth(PPDF pdf, int32_t field, double width);
ZIZI_API int32_t pdfSetFieldColor(PPDF pdf, int32_t field, int32_t colorType, int32_t colorSpace, uint32_t color);
ZIZI_API int32_t pdfSetFieldFlags(PPDF pdf, int32_t field, uint32_t flags, int32_t reset);
ZIZI_API int32_t pdfSetFieldFontSize(PPDF pdf, int32_t field, double fontSize);
ZIZI_API int32_t pdfSetFieldHighlightMode(PPDF pdf, int32_t field, int32_t mode);
ZIZI_API int32_t pdfSetFieldMapNameA(PPDF pdf, int32_t field, const char* name);
ZIZI_API int32_t pdfSetFieldMapNameW(PPDF pdf, int32_t field, const uint16_t* name);
ZIZI_API int32_t pdfSetFieldName(PPDF pdf, int32_t field, const char* newName);
ZIZI_API int32_t pdfSetFieldOrientation(PPDF pdf, int32_t field, int32_t value);
ZIZI_API int32_t pdfSetFieldTextAlign(PPDF pdf, int32_t field, int32_t align);
ZIZI_API int32_t pdfSetFieldToolTipA(PPDF pdf, int32_t field, const char* value);
ZIZI_API int32_t pdfSetFieldToolTipW(PPDF pdf, int32_t field, const uint16_t* value);
ZIZI_API int32_t pdfSetMaxFieldLen(PPDF pdf, int32_t txtField, int32_t maxLen);
/* ---- field values, queries and tab order ---- */
/* Text values (a same-named parent holds them for its widgets); null or
   empty text deletes one; align is the /Q quadding. 1 or 0. */
ZIZI_API int32_t pdfSetTextFieldValueA(PPDF pdf, int32_t field, const char* value, const char* defValue,
                                       int32_t align);
ZIZI_API int32_t pdfSetTextFieldValueW(PPDF pdf, int32_t field, const uint16_t* value, const uint16_t* defValue,
                                       int32_t align);
ZIZI_API int32_t pdfSetTextFieldValueExA(PPDF pdf, int32_t field, const char* value);
ZIZI_API int32_t pdfSetTextFieldValueExW(PPDF pdf, int32_t field, const uint16_t* value);
/* An option of a combo or list box; a display value another option shows
   (8-bit: ignoring ASCII case) is refused (246). 1 or 0. */
ZIZI_API int32_t pdfAddValToChoiceFieldA(PPDF pdf, int32_t field, const char* expValue, const char* value,
                                         int32_t selected);
ZIZI_API int32_t pdfAddValToChoiceFieldW(PPDF pdf, int32_t field, const char* expValue, const uint16_t* value,
                                         int32_t selected);
/* Check box: its export value ("Off" refused, 115) and state; radio group:
   button valIndex; combo or list box: option valIndex (empty value deletes
   it); a combo box's valIndex 0x7FFFFFFF sets its typed-in value. 1 or 0. */
ZIZI_API int32_t pdfSetFieldExpValue(PPDF pdf, int32_t field, int32_t valIndex, const char* value,
                                     const char* expValue, int32_t selected);
/* The default state of a check box or radio button (a radio button made
   the default takes it from the others). 1 or 0. */
ZIZI_API int32_t pdfSetCheckBoxDefState(PPDF pdf, int32_t field, int32_t checked);

/* A field as pdfGetField and pdfGetPageField report it. Strings are the
   engine's, valid until the field changes; name and value are 8-bit unless
   valueIsUnicode says UTF-16. kidCount is the option count of choice
   fields; value: a check box's on state or "Off", a combo box's choice or
   typed value, else the field's value (none for list boxes and radio
   groups). */
typedef struct FieldRecord {
  int32_t fieldType, deleted;
  double bbox[4];
  int32_t handle;
  const void* name;
  int32_t nameLen, backColorSpace, textColorSpace;
  uint32_t backColor, borderColor, textColor;
  int32_t checked, parent, kidCount;
  const char* fontName;
  double fontSize;
  const void* value;
  int32_t valueIsUnicode, valueLen;
  const void* toolTip;
  int32_t toolTipIsUnicode, toolTipLen;
} FieldRecord;

/* Every field ever made (deleted and group fields too), and the fields of
   the open page (100 without one). */
ZIZI_API int32_t pdfGetFieldCount(PPDF pdf);
ZIZI_API int32_t pdfGetPageFieldCount(PPDF pdf);
/* By handle, or by position in the open page's field list. 1 or 0. */
ZIZI_API int32_t pdfGetField(PPDF pdf, int32_t field, FieldRecord* record);
ZIZI_API int32_t pdfGetPageField(PPDF pdf, int32_t index, FieldRecord* record);
/* One property of a field, or the negative code. */
ZIZI_API int32_t pdfGetFieldType(PPDF pdf, int32_t field);
ZIZI_API int32_t pdfGetFieldGroupType(PPDF pdf, int32_t field);
ZIZI_API int32_t pdfGetFieldOrientation(PPDF pdf, int32_t field);
ZIZI_API int32_t pdfGetFieldBorderStyle(PPDF pdf, int32_t field);
ZIZI_API double pdfGetFieldBorderWidth(PPDF pdf, int32_t field);
/* colorType 0 background, 1 border, 2 text. 1 or 0. */
ZIZI_API int32_t pdfGetFieldColor(PPDF pdf, int32_t field, int32_t colorType, int32_t* colorSpace,
                                  uint32_t* color);
/* Field flags 1, 2, 4, 0x1000-0x4000 and 0x40000-0x4000000 as /Ff has
   them; annotation flags 1-0x20 as 8-0x100. */
ZIZI_API int32_t pdfGetFieldFlags(PPDF pdf, int32_t field);
ZIZI_API int32_t pdfGetFieldHighlightMode(PPDF pdf, int32_t field);
ZIZI_API int32_t pdfGetFieldTextAlign(PPDF pdf, int32_t field);
ZIZI_API int32_t pdfGetMaxFieldLen(PPDF pdf, int32_t field);
/* The length of the text handed out (0 and null when none). */
ZIZI_API int32_t pdfGetFieldName(PPDF pdf, int32_t field, const char** name);
ZIZI_API int32_t pdfGetFieldMapName(PPDF pdf, int32_t field, const void** value, int32_t* unicode);
ZIZI_API int32_t pdfGetFieldToolTip(PPDF pdf, int32_t field, const void** value, int32_t* unicode);
/* A text field's (or its same-named parent's) value and default. 1 or 0. */
ZIZI_API int32_t pdfGetTextFieldValue(PPDF pdf, int32_t field, const void** value, int32_t* valUnicode,
                                      const void** defValue, int32_t* defUnicode);
/* A check box's ZapfDingbats character code and default state (1 on). */
ZIZI_API int32_t pdfGetCheckBoxCharEx(PPDF pdf, int32_t field);
ZIZI_API int32_t pdfGetCheckBoxDefState(PPDF pdf, int32_t field);
/* Check box 1, radio group its buttons, choice fields their options. */
ZIZI_API int32_t pdfGetFieldExpValCount(PPDF pdf, int32_t field);
/* A check box's on state or "Off"; a combo box's choice (export value,
   else display text) or typed value, its length in bytes; a list box's
   selected values one after another, each ended by a NUL, in Windows-1252,
   the length without the last NUL. */
ZIZI_API int32_t pdfGetFieldExpValue(PPDF pdf, int32_t field, const char** value);
/* Option or button valIndex (ignored for a check box): display text (in
   Windows-1252), export value and whether it is selected. 1 or 0. */
ZIZI_API int32_t pdfGetFieldExpValueEx(PPDF pdf, int32_t field, int32_t valIndex, const char** value,
                                       const char** expValue, int32_t* selected);
/* Tab order of the open page's fields (index in its list); the sorts order
   the page's widgets by tab index or by name. */
ZIZI_API int32_t pdfSetFieldIndex(PPDF pdf, int32_t index, int32_t tabIndex);
ZIZI_API int32_t pdfGetFieldIndex(PPDF pdf, int32_t index);
ZIZI_API int32_t pdfSortFieldsByIndex(PPDF pdf);
ZIZI_API int32_t pdfSortFieldsByName(PPDF pdf);

#ifdef __cplusplus
}
#endif

#endif /* KESTROVA_H */
