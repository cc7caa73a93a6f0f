// CPDF: the document object behind every document handle. It holds the
// settings the caller changed, the output stream, the open page, the
// graphics state, the document's object lists, the error state and the
// caller's callbacks. FreePDF returns it to the no-document state and keeps
// the settings. Its operations live in files by family.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "document/foreign_owned.h"
#include "document/graphics_state.h"
#include "document/pdf_base.h"
#include "document/pdf_color.h"
#include "document/doc_info_list.h"
#include "foundation/obj_list.h"
#include "foundation/ptr_stack.h"
#include "foundation/resource_name_source.h"
#include "foundation/result.h"
#include "foundation/stream.h"
#include "output/action.h"
#include "output/article_thread.h"
#include "output/document_dictionaries.h"
#include "output/embedded_file.h"
#include "output/javascript_tree.h"
#include "output/name_tree.h"
#include "output/named_dest.h"
#include "output/outline.h"
#include "output/file_writer.h"
#include "output/field.h"
#include "output/optional_content.h"
#include "output/struct_tree.h"
#include "output/output_intent.h"
#include "output/xmp_metadata.h"
#include "platform/raster_memory.h"
#include "security/security_handler.h"

namespace ZADADU {

// Classes of other subsystems the document holds.
class CContentWriter;
class CFont;
struct FontRecord;
class CFontManager;
class CStdFontHandler;
struct PDFMatrix;
class CPage;
class CPattern;
struct CSwapFile;
class CPDFImage;
class CPDFImport;
class CPDF;
class KeyedHandleList;
class DigestHandleList;
struct MetafileBitmap;
class CExtGState;
class CSoftMask;
class CHalftone;
class CTransparencyGroup;
class CShading;
struct CallerContent;
struct CallerContentDeleter {
  void operator()(CallerContent* state) const noexcept;
};
struct ImportedObjects;
struct PageLanding;

// A seed for a document's names from the system's random source.
uint64_t NewNameSeed() noexcept;
class CAnnotation;
class CMarkupAnnot;
class CCaretAnnot;
class CCircleSquareAnnot;
class CFreeTextAnnot;
class CTextMarkupAnnot;
class CInkAnnot;
class CLineAnnot;
class CPolygonAnnot;
class CStampAnnot;
class CTextAnnot;
class CSoundAnnot;
class CFileAttachAnnot;
class C3DAnnot;
class CLinkAnnot;
struct C3DStream;
struct View3D;
struct ViewSelector;

// The catalog and viewer settings of the document.
struct CatalogRecord {
  std::unique_ptr<DualString> language;  // "/Lang"; null: none
  int32_t outlineRoot = 0;
  int32_t pageLabelsRef = 0;
  int32_t catalogRef3 = 0;
  int32_t catalogRef4 = 0;
  int32_t pageLayout = 6;  // none
  int32_t pageMode = 0;
  int32_t pagesTreeRef = 0;
  int32_t threadsRef = 0;
  int32_t printSettings = 0;
  int32_t viewerPreferences = 0;
  int32_t viewerValue1 = -1;
  int32_t viewerValue2 = -1;
  int32_t viewerExtra1 = 0;
  int32_t viewerExtra2 = 0;

  void Clear() noexcept { *this = CatalogRecord(); }
};

// The Boolean settings of the document.
// The colours an annotation or a field draws its appearance with: packed
// colours of their kinds; kNoAppearanceColor is none.
constexpr uint32_t kNoAppearanceColor = static_cast<uint32_t>(-15);
struct AppearanceColors {
  uint32_t fill = kNoAppearanceColor;
  int32_t fillKind = 0;
  uint32_t stroke = kNoAppearanceColor;
  int32_t strokeKind = 0;
};

struct DocumentFlags {
  bool trapped = false;
  bool trappedSet = false;
  bool saveNewImageFormat = true;
  bool useSwapFile = false;
  bool useTransparency = true;
  bool useExactPwd = true;
  bool useGlobalImpFiles = false;
  bool useVisibleCoords = false;
  bool structTreeDeleted = false;
  bool prepareParseColorSpaces = true;
  bool fontsPrepared = false;  // every font's tables for content parsing are built
  bool importedUntagged = false;  // imported page content, which is not tagged
  bool embeddedFilesDropped = false;  // an import left embedded files or a collection out
  bool structTreeImported = false;    // a structure tree came with an import
  bool metadataDropped = false;       // an import left metadata streams out
  // What the conformance check reads and sets.
  bool grayUsed = false;         // content in device gray that an intent must cover
  bool longName = false;         // a name longer than 127 bytes was made
  bool metadataRemoved = false;  // metadata was removed outside an import
  bool opiComments = false;      // an import found OPI comments
  bool pdfaChecked = false;      // the conformance check prepared the document
  bool flatteningForm = false;   // the conformance check flattens the form

  // The import parser's state flags: metadata left out, OPI comments met.
  void TakeImportState(uint32_t state) noexcept {
    if (state & 0x10000) metadataDropped = true;
    if (state & 0x400) opiComments = true;
  }
};

// The handle of an exported function and the document object behind it.
inline CPDF* DocumentOf(PPDF handle) noexcept { return reinterpret_cast<CPDF*>(handle); }

// Coordinates and sizes from a caller: NaN and infinities are refused.
template <class... Values>
bool AllFinite(Values... values) noexcept {
  return (std::isfinite(static_cast<double>(values)) && ...);
}
inline PPDF HandleOf(CPDF* document) noexcept { return reinterpret_cast<PPDF>(document); }

class CPDF : public CPDFBase {
 public:
  CPDF();
  ~CPDF() override;

  // Interface operations.
  EngineResult FreePDF() override;
  const char* GetErrorMessage() override;
  int32_t GetErrorMode() override;
  EngineResult SetErrorMode(int32_t mode) override;
  EngineResult SetOnErrorProc(void* data, ErrorCallback proc) override;
  EngineResult SetOnPageBreakProc(void* data, PageBreakCallback proc) override;
  EngineResult SetProgressProc(void* data, InitProgressCallback initProc,
                               ProgressCallback progressProc) override;

  // Starts a new document's error state and Producer.
  void InitDocument();

  // Reports a failure once, under the operation's name, and returns code.
  // The further arguments fill the message's placeholders: int32_t for
  // "%d", 8-bit text for "%s". A report that aborts latches the fatal
  // category at once but frees the document only when the operation has
  // returned to its export (FinishAbort), so nothing the operation still
  // holds is freed under it. A caller's callback that throws leaves as
  // CallerException.
  template <class... Args>
  EngineResult ReportError(EngineResult code, const char* operation, Args... args) {
    static_assert(((std::is_same_v<Args, int32_t> || std::is_same_v<Args, int> ||
                    std::is_convertible_v<Args, const char*>) && ...),
                  "message arguments are int32_t or 8-bit text");
    return ReportErrorList(code, operation, args...);
  }
  // Frees the document when a report aborted it. Never throws.
  void FinishAbort() noexcept;
  bool AbortPending() const noexcept { return abortPending; }

  // State tests; each reports its wrong-state error under operation.
  bool HaveOpenDoc() const noexcept { return outputStream != nullptr; }
  bool HaveOpenPage() const noexcept { return openPage != nullptr; }
  EngineResult RequireDocument(const char* operation);  // 102, fatal
  EngineResult RequirePage(const char* operation);      // 100
  EngineResult RequireContent(const char* operation);   // 100 without a content writer
  EngineResult RequireNoPage(const char* operation);    // 103

  // The caller's page-break and progress callbacks; the operations that
  // call them report a cancel (warning 216) themselves.
  int32_t CallPageBreak(double x, double y, uint8_t flag);  // 0 when none is set
  void CallProgressInit(int32_t pageCount);
  EngineResult CallProgress(int32_t pageNumber);  // 0 or the cancel code

  // The numbering pass: gives every object in use its number, the front
  // section (catalog, first page and what it uses) last. 0 or the first
  // error of a step, as it is.
  EngineResult NumberObjects();
  // Steps of the pass on the running counter next; each returns the new
  // counter, or a negative code, which it never counts on from.
  int32_t NumberPage(int32_t next, bool mark, bool assign);  // the open page
  int32_t NumberPagesTree(int32_t next);
  int32_t NumberTemplate(CPage* templ, int32_t next, bool mark, bool assign);
  int32_t NumberPattern(CPattern* pattern, int32_t next, bool mark, bool assign);
  // What the open page, template or pattern uses, after its own header.
  int32_t NumberPageContents(int32_t next, bool mark, bool assign);

  // Fields, in the document object's order; the lists of the subsystems
  // that fill them are added with those subsystems.
  CPage* openPage = nullptr;  // the open page, template or pattern; not owned
  int32_t allocBy = 16192;
  int32_t defAnnotFlags = 4;
  double originX = 0, originY = 0, coordHeight = 0;
  double defaultPageBox[4] = {0, 0, 595, 842};
  int32_t bidiMode = 2;
  int32_t borderStyle = 0;
  CatalogRecord catalog;
  int32_t checkBoxChar = 0;
  int32_t compressionFilter = 1;
  int32_t compressionLevel = 1;
  double continueTextX = 0, continueTextY = 0;
  double defaultCropBox[4] = {0, 0, 0, 0};
  int32_t defaultCMYKSpace = 0, defaultRGBSpace = 0;
  int32_t defBitsPerPixel = 24;
  int32_t emfFrameDPIX = 100, emfFrameDPIY = 100;
  double emfPatternDistance = 4.0;
  double italicAngle = 14.0;
  CSecurityHandler security;
  char errorBuffer[160] = {};
  int32_t catalogExtra = 0;
  void* onErrorData = nullptr;
  int32_t errorMode = 0;
  uint8_t* convBuffer = nullptr;  // MemAlloc'd; grown by the text writers
  int32_t convBufferSize = 0;
  int32_t fieldBackColor = -15;  // no colour
  int32_t fieldBorderColor = 0, fieldTextColor = 0;
  int32_t frontXrefPos = 0, xrefPos = 0, objectCount = 0;
  DocumentFlags flags;
  // Generated resource names and subset tags, seeded once from the system.
  ResourceNameSource names{NewNameSeed()};
  ForeignList<CFont> fonts{15};  // a font handle is the index here
  ForeignList<CFont> formFonts{4};  // fonts of imported forms' default resources
  char textBuffer[512] = {};
  CGraphicsState gstate;
  int32_t linkHighlightMode = 0;
  int32_t hintData[11] = {};
  int32_t iconColor = 0x99FFFF;
  char fileID[33] = {};
  ForeignList<CPDFImage> images{1024};
  int32_t importFlags = 0x0FFFFFFE;
  int32_t importFlags2 = 0;
  ForeignOwned<CPDFImport> importParser;
  InitProgressCallback progressInitProc = nullptr;
  int32_t jpegQuality = 70;
  EngineResult lastError = 0;
  int32_t linearization[9] = {};
  int32_t listFont = 0;  // the list bullets' font handle + 1; 0: none
  int32_t metaConvFlags = 0;
  int32_t namesDict = 0;
  int32_t nextObjectNumber = 1;
  void* onPageBreakData = nullptr;
  PageBreakCallback onPageBreakProc = nullptr;
  ErrorCallback onErrorProc = nullptr;
  int32_t orientation = 0;
  std::unique_ptr<CStream> outputStream;  // null: no document
  int32_t pagesTree = 0;
  CContentWriter* contentWriter = nullptr;  // owned by the open page
  PtrStack savedStates;                     // CGraphicsState copies
  CObjList<CPage> pages{1024};  // page number = index + 1
  int32_t pdfVersion = 4;
  CObjList<CPattern> patterns{5};
  ProgressCallback progressProc = nullptr;
  void* progressData = nullptr;
  int32_t resolution = 150;
  float importScaleX = 1.0f, importScaleY = 1.0f;
  // The beads a whole-file import collects for ImportThreads; null otherwise.
  std::vector<ArticleBead*>* importedBeads = nullptr;
  std::unique_ptr<char[]> swapPath;
  std::unique_ptr<CSwapFile> swap;
  int32_t swapThreshold = 0;
  int32_t tabLen = 3;
  double textRect[4] = {0, 0, 0, 0};
  CObjList<CPage> templates{1024};  // a template handle is the index here
  // Templates placed on every page appended after AutoTemplate, in order;
  // made on first use.
  struct AutoTemplateEntry {
    double x, y, width, height;
    CPage* templ;
  };
  std::unique_ptr<CValueArray<AutoTemplateEntry>> autoTemplates;
  int32_t transparentColor = 0xFFFFFF;
  uint8_t* convRing[4] = {};  // MemAlloc'd
  int32_t convRingIndex = -1;
  uint8_t* utf32Buffer = nullptr;  // MemAlloc'd
  int32_t wmfDefExtentX = 0, wmfDefExtentY = 0;
  int32_t wmfPixelPerInch = 2400;
  bool abortPending = false;
  bool memoryWritten = false;  // CloseFile wrote the memory document

  // ---- File writer, document dictionaries, metadata and dates ----
  // Writes the document to its output. 0, or the reported code. A file
  // output is freed afterwards; a memory output stays for GetBuffer.
  EngineResult CloseFile();
  // Sets up encryption (key kind 0-4, restriction flags), raises the
  // version the kind needs, then CloseFile.
  EngineResult CloseFileEx(const char* openPassword, const char* ownerPassword, int32_t keyKind,
                           int32_t restrictions);
  EngineResult WriteHeader();
  // Record the object's offset, then "%d 0 obj\r<<" (NoDict: without "<<").
  // Out of memory for the entry throws.
  int32_t BeginObject(int32_t number);
  int32_t BeginObjectNoDict(int32_t number);
  void SortXrefEntries(int32_t first, int32_t last);
  EngineResult WriteFrontXref();
  EngineResult WriteXrefAndTrailer();
  // The stream tail of a stream object (compressed by the document's level).
  EngineResult WriteEncryptedStream(CStream* data, int32_t number);
  // The metadata stream object once.
  EngineResult WriteStreamObject(XmpMetadata* object, bool compress);
  EngineResult WriteCatalog();
  EngineResult WritePagesTree();
  int32_t WritePagesSubtree(int32_t first, int32_t pagesPerNode, int32_t firstChild, int32_t childCount);
  // The open page, template or tiling pattern and everything it owns.
  EngineResult WritePage(bool firstPage);
  EngineResult WritePagePatterns();
  // The fonts of the page being written, each once (output/font_objects.cpp).
  EngineResult WritePageFonts();
  EngineResult WriteFont(CFont* font);
  EngineResult WritePageTemplates();
  EngineResult WriteInfo();
  EngineResult WriteDateEntry(const char* key, uint32_t keyLength, int64_t time, int32_t number);
  // An object kept as stored PDF syntax, then the stored objects it refers to.
  EngineResult WriteRawObject(RawObject* raw, bool noHeader);
  EngineResult WriteRawObjectReferences(RawObject* raw);
  EngineResult WriteRawObjectBody(RawObject* raw, bool noHeader);
  // Numbers the page-label tree (main pass, after the catalog).
  int32_t NumberPageLabels(int32_t next);
  // Creates and fills the metadata stream under metadataNumber.
  EngineResult WriteXMPMetadata();
  // The PDF date of time in textBuffer; null when it cannot be converted.
  const char* FormatPDFDate(int64_t time);

  DocInfoList docInfo;
  std::unique_ptr<XmpMetadata> metadata;
  ViewerPreferences viewerPrefs;
  CObjList<PageLabel> pageLabels{4};
  FileWriterState writer;
  // The path of a file output, so that a failed write removes the file;
  // null for memory output and for a caller's own file.
  std::unique_ptr<char[]> outputPath;

  // ---- Life cycle, document information, settings, memory, Unicode ----
  // Each reports its failures under its own name and returns 0 or the code.
  EngineResult CreateNewPDFA(const char* path);  // null or "": in memory
  EngineResult CreateNewPDFW(const char16_t* path);
  EngineResult BeginDoc(FILE* file);  // the caller's file; never closed here
  EngineResult OpenOutputFileA(const char* path);
  EngineResult OpenOutputFileW(const char16_t* path);
  // The bytes of a memory document; owned by the document.
  uint8_t* GetBuffer(uint32_t* size);
  EngineResult SetDocInfoA(int32_t key, const char* text);
  EngineResult SetDocInfoW(int32_t key, const char16_t* text);
  EngineResult SetDocInfoExA(int32_t key, const char* name, const char* text);
  EngineResult SetDocInfoExW(int32_t key, const char* name, const char16_t* text);
  // Length of the entry's text (in the conversion ring when converted).
  int32_t GetDocInfo(int32_t key, char16_t** text);
  int32_t GetDocInfoCount() const noexcept { return docInfo.entries.GetCount(); }
  int32_t GetDocInfoEx(int32_t index, int32_t* key, const char** name, const void** value,
                       int32_t* unicode);
  // An entry's text as UTF-16 (8-bit values through the conversion ring);
  // 0 and null for no entry.
  int32_t DocInfoText(const DocInfoEntry* entry, char16_t** text, const char* operation);
  // The fields GetDocInfoEx and GetInDocInfoEx hand out; the value's length.
  static int32_t DocInfoFields(const DocInfoEntry& entry, int32_t* key, const char** name, const void** value,
                               int32_t* unicode) noexcept;

  EngineResult SetPDFVersion(int32_t value);
  EngineResult SetCompressionFilter(int32_t value);
  EngineResult SetCompressionLevel(int32_t value);
  EngineResult SetJPEGQuality(int32_t value);
  EngineResult SetResolution(int32_t value);
  EngineResult SetDefBitsPerPixel(int32_t value);
  EngineResult SetTabLen(int32_t value);
  EngineResult SetBidiMode(int32_t value);
  void SetTrapped(bool value) noexcept;
  void SetGStateFlags(int32_t value, bool reset) noexcept;
  void SetViewerPreferences(int32_t prefs, int32_t additional) noexcept;
  EngineResult SetPrintSettings(int32_t duplex, int32_t pickTray, int32_t copies, int32_t scaling,
                                const int32_t* ranges, int32_t rangeCount);
  EngineResult GetPrintSettings(::TPDFPrintSettings* settings);
  EngineResult SetLanguage(const char* text);
  const char* GetLanguage() const noexcept;

  // Returns the value taken (kilobytes); allocBy holds bytes.
  int32_t SetAllocBy(int32_t kb) noexcept;
  EngineResult SetUseSwapFileEx(bool use, int32_t limitKB, const char* folder);
  // A new swap object on a temporary file in swapPath; 0 or the code.
  EngineResult NewSwapFile(bool enabled, int32_t threshold);
  // A swap write that failed kept its data in memory and switched the swap
  // file off: the caller is told once, as a warning of the operation during
  // which it happened. 0, or the code when the report aborts.
  EngineResult ReportSwapFailure(const char* operation);
  // Texts in the conversion ring or utf32Buffer; null when unusable.
  char16_t* ConvToUnicode(const char* text, int32_t codePage);
  uint32_t* UTF16ToUTF32(const char16_t* text);
  uint32_t* UTF16ToUTF32Ex(const char16_t* text, uint32_t* length);
  char16_t* UTF32ToUTF16(const uint32_t* text);
  char16_t* UTF32ToUTF16Ex(const uint32_t* text, uint32_t* length);
  EngineResult FreeUniBuf() noexcept;
  // Advances the ring of four conversion buffers and frees the place.
  uint8_t*& NextRingPlace() noexcept;
  EngineResult SelfTest();
  static const char* GetKestrovaVersion() noexcept;  // "2.0.46.461"

  uint8_t needAppearances = 0;  // of the interactive form

  // ---- The import file (pdf_import_file.cpp) ----
  // Each reports its failures under its own name.
  EngineResult OpenImportFileA(const char* path, int32_t passwordKind, const char* password);
  EngineResult OpenImportFileW(const char16_t* path, int32_t passwordKind, const char* password);
  EngineResult OpenImportBuffer(const void* buffer, uint32_t size, int32_t passwordKind, const char* password);
  EngineResult CloseImportFile();
  EngineResult GetInPageCount();
  EngineResult GetInPDFVersion();
  EngineResult GetInBBox(int32_t page, int32_t boundary, ::TPDFRect* rect);
  EngineResult GetInOrientation(int32_t page);
  int32_t GetInDocInfo(int32_t key, char16_t** text);
  EngineResult GetInDocInfoCount();
  int32_t GetInDocInfoEx(int32_t index, int32_t* key, const char** name, const void** value, int32_t* unicode);
  EngineResult GetInPrintSettings(::TPDFPrintSettings* settings);
  EngineResult GetInIsCollection();
  EngineResult GetInIsXFAForm();
  EngineResult GetInIsSigned();
  EngineResult GetInIsEncrypted();
  EngineResult GetInEncryptionFlags();
  EngineResult GetInNamedDestCount();
  EngineResult GetInNamedDest(int32_t index, ::TPDFNamedDest* dest);
  EngineResult ImportDocInfo();
  // FDF data from a file or a buffer set the values of the document's
  // fields (pdf_fdf.cpp); 0 or the code reported under "LoadFDFData".
  EngineResult LoadFDFDataA(const char* path, const char* password, int32_t flags);
  EngineResult LoadFDFDataW(const char16_t* path, const char* password, int32_t flags);
  EngineResult LoadFDFDataEx(const void* buffer, uint32_t size, const char* password, int32_t flags);
  // The import file's outline as bookmarks; the document's bookmark count.
  EngineResult ImportBookmarks();
  // The catalog's document-level objects, once per import file: 0 also
  // when they came already.
  // wholeFile: a whole-file import, which labels its pages and brings
  // the structure tree again when the file came before.
  EngineResult ImportCatalogObjects(bool wholeFile = false);
  // Every page from destination page first on (0 counts as 1), then the
  // catalog objects: the number of the last page written, or the code.
  EngineResult ImportPDFFile(int32_t first, double sx, double sy);
  // The collected beads into threads named like their source threads;
  // beads whose neighbours did not come along leave their pages.
  EngineResult ImportThreads(std::vector<ArticleBead*>& beads);
  // The permission word of the import file (0xFFFFFFFC when unencrypted).
  uint32_t importPermissions = 0xFFFFFFFC;

  // ---- Encrypting an existing file in place (pdf_file_encryption.cpp) ----
  // Only without an open document; the file is replaced once the new one
  // is written completely. 0 or the code.
  EngineResult EncryptPDFA(const char* path, const char* openPassword, const char* ownerPassword, int32_t keyKind,
                           int32_t restrictions);
  EngineResult EncryptPDFW(const char16_t* path, const char16_t* openPassword, const char16_t* ownerPassword,
                           int32_t keyKind, int32_t restrictions);
  EngineResult DecryptPDFA(const char* path, int32_t passwordKind, const char* password);
  EngineResult DecryptPDFW(const char16_t* path, int32_t passwordKind, const char16_t* password);
  EngineResult ReEncryptPDFA(const char* path, int32_t passwordKind, const char* password, const char* openPassword,
                             const char* ownerPassword, int32_t keyKind, int32_t restrictions);
  EngineResult ReEncryptPDFW(const char16_t* path, int32_t passwordKind, const char16_t* password,
                             const char16_t* openPassword, const char16_t* ownerPassword, int32_t keyKind,
                             int32_t restrictions);

  // ---- Page import (pdf_import_pages.cpp) ----
  // Each reports its failures under its own name; a template handle or the code.
  EngineResult ImportPage(int32_t page);
  EngineResult ImportPageEx(int32_t page, double sx, double sy);
  // The page (from 0) into the open template or page; entries of the page
  // level go to entryPage. 0 or the code, unreported; a resource left out
  // is reported as a warning under operation.
  EngineResult ImportPageInto(int32_t page, CPage* target, CPage* entryPage, const char* operation);
  // The per-object table of a newly opened import file of count objects.
  EngineResult InitImportObjectTable(uint32_t count);
  EngineResult InitImageCache(uint32_t count) { return InitImportObjectTable(count); }
  // Objects the importers make, each appended to its document list.
  CPDFImage* NewImageObject();
  RawObject* NewRawObject();
  // The target of a page reference of a stored object: output page index.
  RawObject* NewPageReferenceTarget(int32_t pageIndex);
  // The stored object of source object n attached to page as /Trans (kind
  // 0) or /BoxColorInfo (kind 3), imported unless imported before.
  EngineResult ImportRawObjectFor(CPage* page, int32_t kind, uint32_t n);
  // raw (of source object n, 0 for a direct one) entered in the table, the
  // objects it refers to imported, and attached to page.
  EngineResult RegisterRawObject(CPage* page, int32_t kind, uint32_t n, RawObject* raw);
  EngineResult ImportPendingObjects(RawObject* raw);
  EngineResult WriteImportedImageParts(CPDFImage* image);
  EngineResult WriteImportedMetadata(ObjectId* id);

  // ---- Content access (pdf_content_access.cpp) ----
  EngineResult GetContent(char** buffer);
  EngineResult SetContent(const char* buffer, uint32_t size);
  EngineResult EditTemplate(int32_t index);
  EngineResult EditTemplate2(int32_t handle);

  // What imports made that the document owns, and the table of the open
  // import file; made on first use.
  ForeignOwned<ImportedObjects> importedObjects;
  ImportedObjects* Imported();
  // Destinations read before their page of the import file came lead to
  // where it went; once the file is done with (final), the others to no
  // page, but those waiting for a template of it not placed yet, until the
  // document is written.
  void ResolveImportedPages(bool final, bool written = true) noexcept;
  // The templates of the import file not placed yet keep what waits for
  // their pages once the file is closed or replaced.
  void ParkUnplacedTemplates() noexcept;
  // A template made of a page of the import file, drawn on the open page
  // by m (in the page's own coordinates): the first such page is where
  // that file page's destinations lead, and takes its separation.
  void NoteTemplatePlaced(CPage* templ, const PDFMatrix& m);
  // The same for a template of a file closed or replaced since.
  void PlaceParkedTemplate(CPage* templ, const PageLanding& landing) noexcept;
  // The import file's pages come in a new run: they land anew, and what
  // they bring (annotations, separations) is made anew.
  void BeginImportRun() noexcept;
  // Lists page index of the import file in a separation read in the
  // current run: where the page went in it, or waiting for it.
  EngineResult ListImportedPage(DeviceColorant& entry, int32_t sourceIndex);
  // Imported separation lists take the pages that came in their runs;
  // once the file is done with (final), those that did not are left out.
  // True while some wait.
  bool ResolveRunSeparations(bool final, bool written) noexcept;

  // ---- Metafiles (pdf_metafile.cpp) ----
  // The insert operations place a metafile into the open page or template;
  // view (left, top, right, bottom) or null. Each returns 0, -10 after the
  // whole-page bitmap fallback, or the reported code.
  EngineResult InsertMetafile(const char* fileName, const int32_t* view, double x, double y,
                              double width, double height);
  EngineResult InsertMetafileEx(const void* buffer, uint32_t size, const int32_t* view, double x,
                                double y, double width, double height);
  EngineResult InsertMetafileFromHandle(const ::TEnhMetafile* handle, const int32_t* view, double x,
                                        double y, double width, double height);
  // The bounds InsertMetafile would use with the default metafile settings.
  EngineResult GetLogMetafileSize(const char* fileName, int32_t rect[4]);
  EngineResult GetLogMetafileSizeEx(const void* buffer, uint32_t size, int32_t rect[4]);
  EngineResult SetEMFFrameDPI(uint32_t x, uint32_t y);
  EngineResult SetEMFPatternDistance(double value);
  EngineResult SetWMFPixelPerInch(uint32_t value);
  EngineResult GetWMFDefExtent(int32_t* width, int32_t* height);
  // 0: names are family names, 1: full face names.
  EngineResult SetFontSelMode(int32_t mode);

  int32_t& FontSelMode() noexcept;  // the font manager's
  // Hatch patterns made for metafiles, by style and colours; they belong to
  // the document whose file identifier is hatchPatternsOf.
  ForeignOwned<KeyedHandleList> hatchPatterns;
  char hatchPatternsOf[33] = {};
  // Bitmap patterns made for metafiles, by digest, kept the same way.
  ForeignOwned<DigestHandleList> bitmapPatterns;
  char bitmapPatternsOf[33] = {};
  // A bitmap of the metafile converter (pdf_image_object.cpp): its image,
  // found again by the digest of its description or made for the colour
  // kind, and registered with the open object. The image's handle or a
  // negative code (kNoOpenPage, not reported, without an open object).
  EngineResult MetafileImageObject(const MetafileBitmap& bitmap, const int32_t* sourceRect, int32_t kind,
                                   CPDFImage*& image);
  // The same, placed in the open object's content with the matrix (null:
  // at the description's destination).
  EngineResult InsertImageObject(const MetafileBitmap& bitmap, const int32_t* sourceRect, const PDFMatrix* matrix,
                                 int32_t kind);

  // ---- Colour and colour spaces (pdf_color*.cpp) ----
  // Each reports its failures under its own name and returns 0 (or a
  // handle, count or value) or the code.
  EngineResult SetFillColor(uint32_t color);
  EngineResult SetStrokeColor(uint32_t color);
  EngineResult SetFillColorEx(const uint8_t* values, int32_t count);
  EngineResult SetStrokeColorEx(const uint8_t* values, int32_t count);
  EngineResult SetColors(uint32_t color);
  uint32_t GetFillColor() const noexcept;
  uint32_t GetStrokeColor() const noexcept;
  int32_t GetColorSpace() const noexcept { return gstate.fillColor.kind; }
  EngineResult SetFillColorSpace(int32_t kind);
  EngineResult SetStrokeColorSpace(int32_t kind);
  EngineResult SetColorSpace(int32_t kind);
  void SetColorSpaceKeepTransparent(int32_t kind) noexcept;  // both sides, for fields
  EngineResult SetExtColorSpace(int32_t handle);
  EngineResult SetTransparentColor(uint32_t color) noexcept;
  uint32_t GetTransparentColor() const noexcept { return static_cast<uint32_t>(transparentColor); }
  EngineResult CreateCIEColorSpace(int32_t type, const float* whitePoint, const float* blackPoint,
                                   const float* gamma, const float* matrix);
  CLabColorSpace* FindOrCreateLabColorSpace(const float whitePoint[3], const float range[4]);
  EngineResult CreateIndexedColorSpace(int32_t baseKind, int32_t handle, const void* table, int32_t colors);
  EngineResult CreateSeparationCS(const char* colorant, int32_t altKind, int32_t handle, uint32_t altColor);
  EngineResult CreateDeviceNColorSpace(const char* const* colorants, int32_t count, const char* postScript,
                                       int32_t altKind, int32_t handle);
  EngineResult AddDeviceNProcessColorants(int32_t handle, const char* const* names, int32_t count,
                                          int32_t processKind, int32_t processHandle);
  EngineResult AddDeviceNSeparations(int32_t handle, const char* const* names, const int32_t* separations,
                                     int32_t count);
  int32_t GetColorSpaceCount() const noexcept { return colors.spaces.GetCount(); }
  EngineResult GetColorSpaceObj(int32_t handle, ::TPDFColorSpaceObj* description);
  uint32_t ConvColor(const double* components, int32_t count, int32_t reserved, CColorSpace* space,
                     int32_t destKind);
  EngineResult GetDefaultRGBSpace(void* userData, DefaultSpaceCallback callback, CColorSpace** space);
  EngineResult GetDefaultCMYKSpace(void* userData, DefaultSpaceCallback callback, CColorSpace** space);
  EngineResult CreateSeparationInfo(int32_t handle);
  EngineResult SetSeparationInfo(int32_t handle);
  EngineResult GetSeparationInfo(const char** name, int32_t* kind);
  EngineResult DeleteSeparationInfo(bool all);
  EngineResult SetOpacity(double value);
  double GetOpacity() const noexcept { return gstate.opacity; }
  EngineResult SetLineDashPattern(const char* text, int32_t phase);
  EngineResult SetLineDashPatternEx(const double* values, int32_t count, int32_t phase);
  EngineResult ResetLineDashPattern() noexcept;
  // Packed-colour writers of the field, annotation and template code.
  int32_t FormatColorComponents(uint32_t color, int32_t* kind);
  int32_t FormatColorArray(uint32_t color, int32_t kind);
  int32_t WriteColorOperatorsNL(CStream& stream, uint32_t color, int32_t kind, bool fill);
  int32_t WriteColorOperators(CStream& stream, uint32_t color, int32_t kind, bool fill);
  EngineResult WriteStrokeFillColorNL(uint32_t color, bool fill);
  // Writers of the writing pass: each object once.
  EngineResult WriteColorSpace(CColorSpace* space);
  EngineResult WriteFunction(CPDFFunction* function);
  EngineResult WritePageColorSpaces();
  // Frees every colour space, function and separation entry.
  void FreeColors() noexcept;

  DocumentColors colors;

  // ---- ICC profiles and output intents (pdf_icc.cpp) ----
  // The stream forms return the handle or the code unreported; they take
  // the profile out of a memory stream. The path forms report their
  // failures under their own names.
  EngineResult CreateICCBasedColorSpaceFromStream(CStream& stream);
  EngineResult CreateICCBasedColorSpaceA(const char* path);
  EngineResult CreateICCBasedColorSpaceW(const char16_t* path);
  EngineResult ReplaceICCProfileA(int32_t handle, const char* path);
  EngineResult ReplaceICCProfileW(int32_t handle, const char16_t* path);
  EngineResult AddRenderingIntentFromStream(CStream& stream);
  EngineResult AddRenderingIntentA(const char* path);
  EngineResult AddRenderingIntentW(const char16_t* path);
  int32_t NumberOutputIntents(int32_t next);
  EngineResult WriteOutputIntent(COutputIntent* intent);

  CObjList<COutputIntent> outputIntents{4};  // an intent's handle is the index here

  // ---- Images (pdf_images.cpp) ----
  // Each reports its failures under its own name and returns the image
  // handle, count or 0, or the code.
  EngineResult InsertImageEx(double x, double y, double w, double h, const char* fileName, int32_t index);
  EngineResult InsertImageFromBuffer(double x, double y, double w, double h, const void* buffer, uint32_t size,
                                     int32_t index);
  EngineResult InsertBMPFromBuffer(double x, double y, double w, double h, const void* buffer);
  EngineResult InsertBMPFromHandle(double x, double y, double w, double h, const ::TBitmap* bitmap);
  // given: the memory that pixels start (a page bitmap), which the image
  // takes over, unless the document holds an equal image, to convert,
  // predict and compress the rows in place; null: the rows are only read.
  EngineResult InsertRawImage(const void* pixels, int32_t bitsPerPixel, int32_t colors, int32_t width,
                              int32_t height, double x, double y, double w, double h,
                              RasterMemory* given = nullptr);
  EngineResult PlaceImage(int32_t handle, double x, double y, double w, double h);
  EngineResult GetImageCount(const char* fileName);
  EngineResult GetImageCountEx(const void* buffer, uint32_t size);
  EngineResult GetImageSize(int32_t handle, bool height, const char* operation);
  struct ImageFormatOut {
    uint32_t* width;
    uint32_t* height;
    int32_t* bitsPerPixel;
    int32_t* under16;
  };
  // From a file, else from the buffer.
  EngineResult ReadImageFormat(const char* fileName, const void* buffer, uint32_t size, int32_t index,
                               ImageFormatOut out);
  EngineResult ReadImageFormatEx(const ::TBitmap* bitmap, ImageFormatOut out);
  EngineResult ReadImageResolution(const char* fileName, const void* buffer, uint32_t size, int32_t index,
                                   int32_t* x, int32_t* y);
  EngineResult WritePageImages();
  EngineResult WriteImage(CPDFImage* image);
  // The resolution images are loaded for: Resolution times the mean scale
  // of the graphics state's matrix.
  double ImageResolution() const noexcept;
  int32_t FindImage(const uint8_t key[16]) const noexcept;
  static constexpr EngineResult kNoCachedImage = -1;
  EngineResult PlaceCachedImage(const uint8_t key[16], double x, double y);
  EngineResult PlaceImageObject(CPDFImage* image, double x, double y, double w, double h);
  EngineResult AddImageFromStream(CStream& stream, const uint8_t key[16], int32_t index, double x, double y,
                                  double w, double h);
  EngineResult AddImage(std::unique_ptr<CPDFImage> image, const uint8_t key[16], double x, double y);
  // The packed DIB of a bitmap record as a BMP file; kInvalidHandle when a
  // part of it lies outside the record.
  EngineResult BitmapToFile(const ::TBitmap* bitmap, CStream& file);
  // A template of width by height showing the image of a file or bitmap,
  // fitted inside border and centred; the template stays open. Its handle,
  // or the code, reported where it arose.
  EngineResult ImageTemplateFromFile(double width, double height, double border, const char* fileName);
  EngineResult ImageTemplateFromHandle(double width, double height, double border, const ::TBitmap* bitmap);
  EngineResult BeginImageTemplate(double width, double height, double border, uint32_t pixelWidth,
                                  uint32_t pixelHeight, double box[4]);

  // ---- Optional content (output/optional_content.cpp) ----
  int32_t NumberOptionalContent(int32_t next, bool mark, bool assign);
  EngineResult WriteOCConfigurations();
  EngineResult WritePageOCGs();
  EngineResult WriteOCG(OCGroup* group);

  OCProperties optionalContent;

  // ---- Actions and document JavaScript (pdf_actions.cpp, pdf_javascript.cpp,
  // output/action_writer.cpp, output/names_dictionary.cpp) ----
  // Each reports its failures under its own name and returns the handle,
  // count, type or 0, or the code.
  EngineResult CreateGoToAction(int32_t destType, int32_t pageNum, double a, double b, double c, double d);
  EngineResult CreateGoToRAction(const char* file, int32_t pageIndex);
  EngineResult CreateGoToRActionExA(const char* file, const char* destName, bool newWindow);
  EngineResult CreateGoToRActionExW(const char* file, const char16_t* destName, bool newWindow);
  EngineResult CreateImpDataActionA(const char* file);
  EngineResult CreateImpDataActionW(const char16_t* file);
  EngineResult CreateJSActionA(const char* script);
  EngineResult CreateJSActionW(const char16_t* script);
  EngineResult CreateLaunchAction(int32_t operation, const char* file, const char* directory,
                                  const char* parameters, bool newWindow);
  EngineResult CreateNamedAction(int32_t name);
  EngineResult CreateResetAction();
  EngineResult CreateSubmitAction(int32_t flags, const char* url);
  EngineResult CreateURIAction(const char* url);
  EngineResult AddActionToObj(int32_t objType, int32_t event, int32_t actHandle, int32_t objHandle);
  EngineResult DeleteActionFromObj(int32_t objType, int32_t actHandle, int32_t objHandle);
  EngineResult DeleteActionFromObjEx(int32_t objType, int32_t objHandle, int32_t actIndex);
  int32_t GetActionCount() const noexcept { return actions.GetCount(); }
  EngineResult GetActionType(int32_t actHandle);
  EngineResult GetActionTypeEx(int32_t objType, int32_t objHandle, int32_t actIndex);
  EngineResult GetObjActionCount(int32_t objType, int32_t objHandle);
  EngineResult ChangeJavaScriptActionA(int32_t actHandle, const char* script);
  EngineResult ChangeJavaScriptActionW(int32_t actHandle, const char16_t* script);
  // The text queries: the stored text (8-bit form when there is one),
  // its length in characters and 1 in unicode for UTF-16; null after an
  // error, null with length 0 for an entry without text.
  const void* GetJavaScriptAction(int32_t actHandle, int32_t* length, int32_t* unicode);
  const void* GetJavaScriptAction2(int32_t objType, int32_t objHandle, int32_t actIndex, int32_t* length,
                                   int32_t* unicode, int32_t* event);
  EngineResult AddJavaScriptA(const char* name, const char* script);
  EngineResult AddJavaScriptW(const char* name, const char16_t* script);
  EngineResult ChangeJavaScriptA(int32_t handle, const char* script);
  EngineResult ChangeJavaScriptW(int32_t handle, const char16_t* script);
  EngineResult ChangeJavaScriptNameA(int32_t handle, const char* name);
  EngineResult ChangeJavaScriptNameW(int32_t handle, const char16_t* name);
  int32_t GetJavaScriptCount() const noexcept { return javaScript ? javaScript->entries.GetCount() : 0; }
  const void* GetJavaScript(int32_t handle, int32_t* length, int32_t* unicode);
  const void* GetJavaScriptEx(const char* name, int32_t* length, int32_t* unicode);
  const void* GetJavaScriptName(int32_t handle, int32_t* length, int32_t* unicode);

  // Appends a new action of the type; null when memory runs out.
  CAction* NewAction(int32_t type);
  // The chain holders of an object (ObjType 0 and 2 to 6); false when the
  // object does not exist. Page events come as a copy that StoreObjectEvents
  // puts back.
  struct ActionHolder {
    CAction** own = nullptr;
    CAction* target = nullptr;  // the head of an action's own chain
    EventActionList* events = nullptr;
    EventActionList pageEvents;
    CPage* page = nullptr;
    CField* field = nullptr;
  };
  bool FindActionHolder(int32_t objType, int32_t objHandle, bool create, ActionHolder& holder);
  EngineResult StoreObjectEvents(ActionHolder& holder);
  // Before numbering: GoTo actions whose page does not exist are left out
  // of their chains; reports warning 188 once when a written chain, a
  // bookmark or a named destination names such a page. 0, or the code when
  // the report aborted.
  EngineResult PrepareActions();
  bool PageExists(int32_t index) const noexcept { return index >= 0 && index < pages.GetCount(); }
  // Writes the action and the rest of its chain, each once.
  EngineResult WriteAction(CAction* action);
  // The tail of a field widget's dictionary: /A, /AA, /OC, /PMD, then the
  // end of the object. ocNumber and pmdNumber 0: none.
  EngineResult WriteAdditionalActions(CAction* own, const EventActionList* events, int32_t ocNumber,
                                      int32_t pmdNumber);
  // "/AA<<...>>" of the catalog, when a document event chain is written.
  EngineResult WriteCatalogActions();
  // "[%d 0 R" and the fit values of a destination on an existing page.
  EngineResult WriteDestination(const DestRecord& dest);
  int32_t NumberActionList(const EventActionList* list, int32_t next, bool mark, bool assign);
  int32_t NumberNamesDictionary(int32_t next);
  int32_t NumberTemplates(int32_t next);
  EngineResult WriteNamesDictionary();
  EngineResult WriteJavaScriptNameTree();
  EngineResult WriteTemplates();
  EngineResult WriteTemplatesNameTree();
  EngineResult WritePostScriptXObject();
  void FreeActions() noexcept;

  // ---- Annotations (output/annotation_writer.cpp, pdf_annotations.cpp,
  // pdf_annot_queries.cpp, pdf_annot_appearance.cpp) ----
  // The numbering step of the open page's annotations.
  int32_t NumberPageAnnots(int32_t next, bool mark, bool assign);
  EngineResult WritePageAnnots();
  EngineResult WriteAnnotCommonKeys(CAnnotation* annot);
  void WriteAnnotBorder(CAnnotation* annot);
  void WriteAnnotHighlight(int32_t mode);
  void WriteAnnotColor(const char* key, int32_t color);
  EngineResult WriteAnnotText(const char* key, const std::unique_ptr<DualString>& text, int32_t number);
  // "/M" with the annotation's date, else (orNow) the document time.
  EngineResult WriteAnnotModDate(CAnnotation* annot, bool orNow);
  EngineResult EndAnnotObject();
  void WriteAnnotMouseUp(CAnnotation* a);
  EngineResult WriteCaretAnnot(CCaretAnnot* annot);
  EngineResult WriteCircleSquareAnnot(CCircleSquareAnnot* annot);
  EngineResult WriteFreeTextAnnot(CFreeTextAnnot* annot);
  EngineResult WriteTextMarkupAnnot(CTextMarkupAnnot* annot);
  EngineResult WriteInkAnnot(CInkAnnot* annot);
  EngineResult WriteLineAnnot(CLineAnnot* annot);
  EngineResult WriteLinkAnnot(CLinkAnnot* annot);
  EngineResult WritePolygonAnnot(CPolygonAnnot* annot);
  EngineResult WritePopupAnnot(CMarkupAnnot* annot);
  EngineResult WriteStampAnnot(CStampAnnot* annot);
  EngineResult WriteTextAnnot(CTextAnnot* annot);
  EngineResult WriteSoundAnnot(CSoundAnnot* annot);
  EngineResult WriteFileAttachAnnot(CFileAttachAnnot* annot);
  EngineResult Write3DAnnot(C3DAnnot* annot);
  EngineResult Write3DStream(C3DStream* stream);
  EngineResult Write3DView(View3D* view);
  EngineResult Write3DSelector(const ViewSelector& selector, const char* key, int32_t number);

  // Creation: each reports its failures under its own name and returns the
  // annotation's handle or the code.
  EngineResult TextAnnotA(double x, double y, double w, double h, const char* author, const char* text,
                          int32_t icon, bool open);
  EngineResult TextAnnotW(double x, double y, double w, double h, const char16_t* author, const char16_t* text,
                          int32_t icon, bool open);
  EngineResult FreeTextAnnotA(double x, double y, double w, double h, const char* author, const char* text,
                              int32_t align);
  EngineResult FreeTextAnnotW(double x, double y, double w, double h, const char16_t* author,
                              const char16_t* text, int32_t align);
  EngineResult StampAnnotA(int32_t icon, double x, double y, double w, double h, const char* author,
                           const char* subject, const char* comment);
  EngineResult StampAnnotW(int32_t icon, double x, double y, double w, double h, const char16_t* author,
                           const char16_t* subject, const char16_t* comment);
  EngineResult HighlightAnnotA(int32_t subtype, double x, double y, double w, double h, uint32_t color,
                               const char* author, const char* subject, const char* comment);
  EngineResult HighlightAnnotW(int32_t subtype, double x, double y, double w, double h, uint32_t color,
                               const char16_t* author, const char16_t* subject, const char16_t* comment);
  EngineResult FileAttachAnnotA(double x, double y, int32_t icon, const char* author, const char* description,
                               const char* path, bool compress);
  EngineResult FileAttachAnnotW(double x, double y, int32_t icon, const char16_t* author,
                               const char16_t* description, const char16_t* path, bool compress);
  EngineResult PageLink(double x, double y, double w, double h, int32_t page);
  EngineResult PageLink2(double x, double y, double w, double h, int32_t namedDest);
  EngineResult PageLinkEx(double x, double y, double w, double h, int32_t destType, int32_t page, double a,
                          double b, double c, double d);
  EngineResult WebLinkA(double x, double y, double w, double h, const char* url);
  EngineResult WebLinkW(double x, double y, double w, double h, const char16_t* url);
  EngineResult FileLinkA(double x, double y, double w, double h, const char* path);
  EngineResult FileLinkW(double x, double y, double w, double h, const char16_t* path);
  // The page an annotation made now goes on (error 100 reported when none).
  CPage* AnnotTargetPage(const char* operation, EngineResult* error);
  // Puts the annotation on the open page, or on the page a template is drawn for.
  void AddToOpenPage(CAnnotation* annot);
  // A new annotation in the document's list and on the page, its rectangle
  // from the caller's; null when memory runs out.
  CAnnotation* NewAnnot(int32_t type, CPage* page, double x, double y, double w, double h);
  CMarkupAnnot* AddPopup(CMarkupAnnot* annot, CPage* page, double x, double y, double w, double h, bool open);
  // Tags the annotation in the open structure element, when there is one;
  // 0 or the code reported under operation.
  EngineResult TagAnnotation(CAnnotation* annot, const char* operation);
  // The device colour kind the packed stroke colour (PackColor) is in.
  int32_t StrokeColorKind() const noexcept;
  CLinkAnnot* NewLink(int32_t type, double x, double y, double w, double h, const char* operation,
                      EngineResult* error);
  EngineResult TargetLink(int32_t type, double x, double y, double w, double h, const char* target,
                          const char* operation);
  EngineResult TargetLinkW(int32_t type, double x, double y, double w, double h, const char16_t* target,
                           const char* operation);

  // Appearances and flattening.
  EngineResult CreateAnnotAP(int32_t handle);
  EngineResult CreateHighlightAppearance(CAnnotation* annot, int32_t rotation, double w, double h);
  // The box and text of a free-text note and its /DA; strokeKind is the
  // colour kind of its border colour. 0 or the code, reported where it arose.
  EngineResult CreateFreeTextAppearance(CFreeTextAnnot* annot, int32_t strokeKind, double w, double h,
                                        const char* textA, const char16_t* textW);
  // The background and border of a free-text note or 3D poster in the open
  // template; clip makes the box the clipping path too.
  void DrawAnnotBox(const CMarkupAnnot* annot, int32_t strokeKind, double w, double h, bool clip);
  // Draws the annotation at index of the open page into its content and
  // takes it (and its popup) off the page; index then names the next one.
  EngineResult FlattenAnnotAppearance(int32_t& index, int32_t& flattened, int32_t option);
  static void GetRotatedOrigin(const double rect[4], int32_t angle, PDFMatrix& m, double& x, double& y, double& w,
                               double& h);
  static void CalcPlacementMatrix(const double dest[4], const double src[4], const PDFMatrix* m, PDFMatrix& out);
  // The cm that draws templ, after its own matrix, into rect.
  static void AppearancePlacement(const CPage* templ, const double rect[4], PDFMatrix& cm);

  // Queries and changes.
  CAnnotation* AnnotAt(int32_t handle) const noexcept;
  CAnnotation* PageAnnotAt(int32_t index, const char* operation, EngineResult* error);
  void FillAnnotRecord(CAnnotation* annot, ::AnnotationInfo* record);
  void FillAnnotRecordEx(CAnnotation* annot, ::AnnotationInfoEx* record);
  int32_t GetAnnotCount() const noexcept { return annotations.GetCount(); }
  EngineResult GetAnnot(int32_t handle, ::AnnotationInfo* record);
  EngineResult GetAnnotEx(int32_t handle, ::AnnotationInfoEx* record);
  EngineResult GetPageAnnotCount();
  EngineResult GetPageAnnot(int32_t index, ::AnnotationInfo* record);
  EngineResult GetPageAnnotEx(int32_t index, ::AnnotationInfoEx* record);
  EngineResult GetAnnotBBox(int32_t handle, ::TPDFRect* rect);
  EngineResult GetAnnotType(int32_t handle);
  const char* GetAnnotLink(int32_t handle);
  EngineResult FindLinkAnnot(const char* url);
  EngineResult ChangeLinkAnnot(int32_t handle, const char* url);
  EngineResult ChangeAnnotNameA(int32_t handle, const char* name);
  EngineResult ChangeAnnotNameW(int32_t handle, const char16_t* name);
  EngineResult ChangeAnnotPos(int32_t handle, double x, double y, double width, double height);
  EngineResult SetAnnotSubjectA(int32_t handle, const char* subject);
  EngineResult SetAnnotSubjectW(int32_t handle, const char16_t* subject);
  int32_t GetAnnotFlags() const noexcept { return defAnnotFlags; }
  EngineResult SetAnnotFlags(int32_t flags) noexcept;
  EngineResult DeleteAnnotation(int32_t handle);
  EngineResult MarkAnnotDeleted(CAnnotation* annot) noexcept;
  // Sets or (null or empty text) removes an annotation's string.
  EngineResult SetAnnotString(std::unique_ptr<DualString>& slot, const char* text);
  EngineResult SetAnnotString(std::unique_ptr<DualString>& slot, const char16_t* text);

  ForeignList<CAnnotation> annotations{64};  // an annotation's handle is the index here
  ForeignList<C3DStream> streams3D{2};
  ForeignList<View3D> views3D{4};  // the annotations' default views

  // ---- 3D annotations (pdf_3d_annots.cpp) ----
  EngineResult Create3DAnnot(double x, double y, double w, double h, const char* author, const char* name,
                             const char* u3dFile, const char* imageFile);
  // The view, or null after a reported error.
  View3D* Create3DView(int32_t handle, const char* name, bool isDefault, const double* c2w, double centerOfOrbit,
                       int32_t renderMode, int32_t lighting);
  EngineResult Create3DProjection(View3D* view, int32_t type, int32_t scaleType, double scale, double angle);
  EngineResult Create3DBackground(View3D* view, uint32_t color);
  EngineResult Create3DGotoViewAction(int32_t handle, View3D* view, int32_t namedView);
  // A view this document handed out and still holds.
  bool Is3DView(const View3D* view) const noexcept;

  CObjList<CAction> actions{64};  // an action's handle is the index here
  CAction* openAction = nullptr;  // chain head; not owned
  std::unique_ptr<EventActionList> documentEvents;
  std::unique_ptr<JavaScriptNameTree> javaScript;
  CObjList<CPage> namedTemplates{4};
  NameTreeLayout templatesTree;

  // ---- Bookmarks, named destinations, article threads, page labels and
  // file comments (pdf_bookmarks.cpp, pdf_named_dests.cpp, pdf_articles.cpp,
  // pdf_page_labels.cpp, output/outline_writer.cpp, output/article_writer.cpp) ----
  // Each reports its failures under its own name and returns the handle,
  // count, index or 0, or the code.
  EngineResult CreateGoToActionEx(int32_t namedDest);
  EngineResult AddBookmarkA(const char* title, int32_t parent, int32_t destPage, bool open);
  EngineResult AddBookmarkW(const char16_t* title, int32_t parent, int32_t destPage, bool open);
  EngineResult AddBookmarkExA(const char* title, int32_t parent, int32_t namedDest, bool open);
  EngineResult AddBookmarkExW(const char16_t* title, int32_t parent, int32_t namedDest, bool open);
  EngineResult ChangeBookmarkA(int32_t handle, const char* title, int32_t parent, int32_t destPage, bool open);
  EngineResult ChangeBookmarkW(int32_t handle, const char16_t* title, int32_t parent, int32_t destPage, bool open);
  EngineResult DeleteBookmark(int32_t handle);  // the new count
  EngineResult ExchangeBookmarks(int32_t first, int32_t second);
  // text is 8-bit, or UTF-16 when unicode is set; page 0 or less searches
  // the titles. The handle found, or -1.
  EngineResult FindBookmark(int32_t destPage, const void* text, bool unicode);
  EngineResult FindNextBookmark();
  EngineResult GetBookmark(int32_t handle, ::BookmarkInfo* info);
  int32_t GetBookmarkCount() const noexcept { return bookmarks.GetCount(); }
  EngineResult SetBookmarkDest(int32_t handle, int32_t destType, double a, double b, double c, double d);
  EngineResult SetBookmarkStyle(int32_t handle, int32_t style, uint32_t color);
  EngineResult CreateNamedDestA(const char* name, int32_t destPage, int32_t destType, double a, double b, double c,
                                double d);
  EngineResult CreateNamedDestW(const char16_t* name, int32_t destPage, int32_t destType, double a, double b,
                                double c, double d);
  EngineResult CreateArticleThreadA(const char* title);
  EngineResult CreateArticleThreadW(const char16_t* title);
  EngineResult AddArticle(double x, double y, double width, double height);
  EngineResult AddFileCommentA(const char* text);
  EngineResult AddFileCommentW(const char16_t* text);
  EngineResult AddPageLabelA(uint32_t start, int32_t style, const char* prefix, int32_t firstNumber);
  EngineResult AddPageLabelW(uint32_t start, int32_t style, const char16_t* prefix, int32_t firstNumber);
  void DeletePageLabels() noexcept { pageLabels.DeleteAll(true); }
  EngineResult GetPageLabel(int32_t index, ::PageLabelInfo* info);
  int32_t GetPageLabelCount() const noexcept { return pageLabels.GetCount(); }

  // The caller's rectangle (x, y, width, height) in the space of page, the
  // open object's matrix applied: left, bottom, right, top.
  void CalcAnnotRect(double rect[4], const CPage* page, double x, double y, double width, double height);
  // A destination's fit type and values in page space from the caller's.
  void ConvertDestValues(DestRecord& dest, int32_t destType, double a, double b, double c, double d) const noexcept;
  // The page the open page or template lies on; null when none.
  CPage* OpenPageOwner() const noexcept;
  // True when a bookmark, named destination or action chain the close
  // writes names a page that does not exist.
  bool NamesMissingPage();

  int32_t NumberOutlines(int32_t next, bool onlyMark, bool mark);
  EngineResult WriteOutlines();
  int32_t NumberNamedDests(int32_t next);
  EngineResult WriteNamedDests();
  EngineResult WriteDestsNameTree();
  int32_t NumberArticleThreads(int32_t next);
  int32_t NumberArticleBeads(int32_t next);
  EngineResult WriteArticleThreads();
  EngineResult WriteArticleBeads();
  // The comment lines after the main trailer.
  EngineResult WriteFileComments();
  void FreeOutlinesAndThreads() noexcept;

  CObjList<Bookmark> bookmarks{256};
  std::unique_ptr<NamedDestList> namedDests;
  CObjList<CArticleThread> threads{4};
  CArticleThread* openThread = nullptr;  // the thread AddArticle adds to; not owned
  std::unique_ptr<CStream> fileComment;
  // FindBookmark's text, searched page (-1: a title search) and current
  // index (-1: no search ran).
  std::unique_ptr<DualString> bookmarkSearchText;
  int32_t bookmarkSearchPage = -1;
  int32_t bookmarkSearchIndex = -1;

  // ---- Embedded files and collections (pdf_embedded_files.cpp,
  // pdf_collection.cpp, output/embedded_file_writer.cpp) ----
  // Each reports its failures under its own name and returns the index,
  // count or 0, or the code.
  EngineResult AttachFileA(const char* path, const char* description, bool compress);
  EngineResult AttachFileW(const char16_t* path, const char16_t* description, bool compress);
  EngineResult AttachFileExA(const void* buffer, uint32_t size, const char* name, const char* description,
                             bool compress);
  EngineResult AttachFileExW(const void* buffer, uint32_t size, const char16_t* name, const char16_t* description,
                             bool compress);
  int32_t GetEmbeddedFileCount() const noexcept { return embeddedFiles ? embeddedFiles->files.GetCount() : 0; }
  EngineResult GetEmbeddedFile(int32_t index, ::FileSpecInfo* info, bool decompress);
  EngineResult DeleteEmbeddedFile(int32_t index);
  // Appends a file to the list (made on first use): its index or kOutOfMemory.
  EngineResult AddEmbeddedFile(std::unique_ptr<FileSpec> spec);
  // Reads the file at path whole into a new /Filespec record named after
  // the path's last part: its stream with checksum, sizes, dates and MIME
  // type, compressed when asked. Failures are reported under operation.
  EngineResult LoadFileSpec(const char* path, const char* description, bool compress, const char* operation,
                            std::unique_ptr<FileSpec>& spec);
  EngineResult LoadFileSpec(const char16_t* path, const char16_t* description, bool compress, const char* operation,
                            std::unique_ptr<FileSpec>& spec);
  FileSpec* EmbeddedFileAt(int32_t index) const noexcept;  // null outside the list
  // Sorts the tree and numbers the files' streams (main section).
  int32_t NumberEmbeddedFiles(int32_t next);
  // The tree's nodes, then each /Filespec dictionary and its /CI object.
  int32_t NumberEmbeddedFilesTree(int32_t next);
  int32_t NumberCollection(int32_t next);
  EngineResult WriteEmbeddedFilesNameTree();
  EngineResult WriteEmbeddedFileSpec(FileSpec* spec);
  EngineResult WriteEmbeddedFiles();
  // The file's /EmbeddedFile streams that are in use and not yet written.
  EngineResult WriteEmbeddedFileStreams(FileSpec* spec);
  EngineResult WriteCollection();

  EngineResult CreateCollection(int32_t view);
  EngineResult CreateColItemDate(int32_t file, const char* key, int64_t time, const char* prefix);
  EngineResult CreateColItemNumber(int32_t file, const char* key, double number, const char* prefix);
  EngineResult CreateColItemStringA(int32_t file, const char* key, const char* text, const char* prefix);
  EngineResult CreateColItemStringW(int32_t file, const char* key, const char16_t* text, const char16_t* prefix);
  EngineResult SetColDefFile(int32_t file);
  // Closing leaves values of the wrong kind out with a warning instead of failing.
  EngineResult CheckCollection(bool closing = false);
  EngineResult CreateCollectionFieldA(int32_t type, int32_t column, const char* name, const char* key, bool visible,
                                      bool editable);
  EngineResult CreateCollectionFieldW(int32_t type, int32_t column, const char16_t* name, const char* key,
                                      bool visible, bool editable);
  EngineResult SetColSortField(int32_t position, bool ascending);

  std::unique_ptr<CEmbeddedFileList> embeddedFiles;
  std::unique_ptr<Collection> collection;

  // ---- Form fields (pdf_fields.cpp, pdf_field_tree.cpp, output/field_writer.cpp) ----
  // The creators report under their own names and return the new field's
  // handle or the code.
  EngineResult CreateTextField(const char* name, int32_t parent, bool multiline, int32_t maxLen, double x, double y,
                               double width, double height);
  EngineResult CreateCheckBox(const char* name, const char* exportValue, bool checked, int32_t parent, double x,
                              double y, double width, double height);
  EngineResult CreateRadioButton(const char* name, const char* exportValue, bool checked, int32_t parent, double x,
                                 double y, double width, double height);
  EngineResult CreateComboBox(const char* name, bool sort, int32_t parent, double x, double y, double width,
                              double height);
  EngineResult CreateListBox(const char* name, bool sort, int32_t parent, double x, double y, double width,
                             double height);
  EngineResult CreateButtonA(const char* name, const char* caption, int32_t parent, double x, double y,
                             double width, double height);
  EngineResult CreateButtonW(const char* name, const char16_t* caption, int32_t parent, double x, double y,
                             double width, double height);
  EngineResult CreateGroupField(const char* name, int32_t parent);
  EngineResult DeleteField(int32_t handle);
  EngineResult DeleteFieldEx(const char* name);
  // The handle, or -1 when no field has the name.
  EngineResult FindFieldA(const char* name);
  EngineResult FindFieldW(const char16_t* name);
  EngineResult CheckFieldNames();
  EngineResult SetCheckBoxState(int32_t handle, bool checked);
  EngineResult AddFieldToFormAction(int32_t action, int32_t field, bool include);
  EngineResult AddFieldToHideAction(int32_t action, int32_t field);
  EngineResult CreateHideAction(int32_t field, bool hide);
  EngineResult SetDateTimeFormat(int32_t field, int32_t format);
  EngineResult SetNumberFormat(int32_t field, int32_t separator, int32_t decimals, int32_t negative,
                               const char* currency, bool currencyFirst);

  // Values, queries and tab order (pdf_field_values.cpp,
  // pdf_field_queries.cpp, pdf_field_order.cpp).
  EngineResult SetTextFieldValueA(int32_t handle, const char* value, const char* defaultValue, int32_t align);
  EngineResult SetTextFieldValueW(int32_t handle, const char16_t* value, const char16_t* defaultValue,
                                  int32_t align);
  EngineResult SetTextFieldValueExA(int32_t handle, const char* value);
  EngineResult SetTextFieldValueExW(int32_t handle, const char16_t* value);
  EngineResult AddValToChoiceFieldA(int32_t handle, const char* exportValue, const char* value, bool selected);
  EngineResult AddValToChoiceFieldW(int32_t handle, const char* exportValue, const char16_t* value, bool selected);
  EngineResult SetFieldExpValue(int32_t handle, int32_t valueIndex, const char* value, const char* exportValue,
                                bool selected);
  EngineResult SetCheckBoxDefState(int32_t handle, bool checked);
  EngineResult GetFieldCount();
  EngineResult GetPageFieldCount();
  EngineResult GetField(int32_t handle, ::FieldRecord* record);
  EngineResult GetPageField(int32_t index, ::FieldRecord* record);
  void FillFieldRecord(CField* field, ::FieldRecord* record);
  // The getters of one field property: the value or the reported code.
  EngineResult GetFieldType(int32_t handle);
  EngineResult GetFieldGroupType(int32_t handle);
  EngineResult GetFieldOrientation(int32_t handle);
  EngineResult GetFieldBorderStyle(int32_t handle);
  double GetFieldBorderWidth(int32_t handle);
  EngineResult GetFieldColor(int32_t handle, int32_t colorType, int32_t* colorSpace, uint32_t* color);
  EngineResult GetFieldFlags(int32_t handle);
  EngineResult GetFieldHighlightMode(int32_t handle);
  EngineResult GetFieldTextAlign(int32_t handle);
  EngineResult GetMaxFieldLen(int32_t handle);
  EngineResult GetFieldName(int32_t handle, const char** name);
  EngineResult GetFieldMapName(int32_t handle, const void** text, int32_t* unicode);
  EngineResult GetFieldToolTip(int32_t handle, const void** text, int32_t* unicode);
  EngineResult GetTextFieldValue(int32_t handle, const void** value, int32_t* valueUnicode, const void** defaultValue,
                                 int32_t* defaultUnicode);
  EngineResult GetCheckBoxCharEx(int32_t handle);
  EngineResult GetCheckBoxDefState(int32_t handle);
  EngineResult GetFieldExpValCount(int32_t handle);
  EngineResult GetFieldExpValue(int32_t handle, const char** value);
  EngineResult GetFieldExpValueEx(int32_t handle, int32_t valueIndex, const char** value, const char** exportValue,
                                  int32_t* selected);
  // The interface's flag word: the field flags it names and the widget's
  // annotation flags three bits up.
  static uint32_t InterfaceFieldFlags(const CField* field) noexcept;
  EngineResult SetFieldIndex(int32_t index, int32_t tabIndex);
  EngineResult GetFieldIndex(int32_t index);
  EngineResult SortFieldsByIndex();
  EngineResult SortFieldsByName();
  // The field at index of the open page's list, or null with 100 or 140
  // reported under op.
  CField* PageFieldAt(int32_t index, const char* op, EngineResult* error);
  template <class Char>
  EngineResult SetTextFieldValue(int32_t handle, const Char* value, const Char* defaultText, int32_t align,
                                 bool valueOnly, const char* op);
  template <class Char>
  EngineResult AddValToChoiceField(int32_t handle, const char* exportValue, const Char* value, bool selected,
                                   const char* op);
  // The list box's selected values as GetFieldExpValue hands them out.
  char fieldValueBuffer[512] = {};

  // The field a change is made to, or null with the code reported under op:
  // 361 while the form holds XFA packets, 140 for a handle out of range
  // (pdf_field_edit.cpp).
  CField* EditedField(int32_t handle, const char* op, EngineResult* error);
  // The same without the XFA refusal, for the queries.
  CField* QueriedField(int32_t handle, const char* op, EngineResult* error);
  // 0, or 361 reported under op while the form holds XFA packets: the
  // fields of such a form are not ours to edit.
  EngineResult RefuseXfaForm(const char* op);
  // A changed field's appearance is built again at close, without a font
  // taken over from an imported file; the second drops only that font.
  static void DropFieldAppearance(CField* field) noexcept;
  static void DropImportedFieldFont(CField* field) noexcept;

  // ---- Field appearances (pdf_field_appearance.cpp) ----
  // A field's text: 8-bit or UTF-16 (zero-terminated), never both.
  struct FieldTextRef {
    const char* a = nullptr;
    const char16_t* w = nullptr;
    uint32_t n = 0;
    bool Empty() const noexcept { return n == 0 || (a == nullptr && w == nullptr); }
  };
  // Builds what every in-use field on a page lacks: its state templates and
  // its /DA. 0 or the first error, unreported.
  EngineResult CreateFieldAppearances();
  EngineResult CreateButtonAppearance(CButtonField* field);
  // Push-button icons of state 0 normal, 1 down, 2 rollover from an image
  // file or a bitmap; 0 or the reported code.
  EngineResult AddButtonImage(int32_t handle, int32_t state, const char* caption, const char* fileName);
  EngineResult AddButtonImageEx(int32_t handle, int32_t state, const char* caption, const ::TBitmap* bitmap);
  EngineResult AddButtonIcon(int32_t handle, int32_t state, const char* caption, const char* fileName,
                             const ::TBitmap* bitmap);
  // The font's resource name as a PDF name.
  static EngineResult WriteResourceNameTo(CStream& out, const CFont* font);
  EngineResult CreateCheckBoxAppearance(CField* field);
  EngineResult CreateComboBoxAppearance(CField* holder, CField* field);
  EngineResult CreateListBoxAppearance(CField* holder, CField* field);
  EngineResult CreateTextFieldAppearance(CField* holder, CField* field);
  // Begins the field's template, turned by its orientation; the handle.
  EngineResult GetFieldRectSize(CField* field, double& w, double& h);
  // The field's font active at the size that fits; draw selects it into
  // the open content, else the /DA is written.
  EngineResult WriteFieldTextState(CField* field, CField* holder, double w, double h, bool draw);
  EngineResult UseFieldFont(CField* field, bool draw, CFont** out);
  EngineResult WriteDefaultAppearanceStart(CField* field, bool automatic);
  EngineResult WriteDefaultAppearanceOnly(CField* field, CField* holder, double w, double h);
  // Background, border and clip: 1 when a clipped text area follows.
  EngineResult DrawFieldBorder(CField* field, double w, double h);
  EngineResult DrawRoundBorder(CField* field, double r, double cx, double cy);
  EngineResult ClipFieldArea(const double clip[4]);
  EngineResult PaintBorder3D(CField* field, bool up, double w, double h);
  EngineResult PaintBorder(CField* field, uint32_t light, uint32_t dark, double w, double h);
  EngineResult PaintCaption(CField* field, bool up, const DualString* caption, double w, double h);
  EngineResult PaintCheckBoxState(CField* field, int32_t state, bool on);
  // 1 when the border left a marked clip open.
  EngineResult DrawCheckBox(CField* field, double w, double h, bool on, bool flatten);
  EngineResult DrawComboText(CField* field, CField* holder, double w, double h, bool clipped);
  EngineResult DrawListLines(CField* field, CField* holder, double w, double h);
  EngineResult DrawFieldValue(CField* field, CField* holder, const FieldTextRef& text, double w, double h,
                              bool flatten);
  // Resets colours and line width and ends the template; marked closes
  // the "/Tx BMC" a clip opened.
  EngineResult EndFieldTemplate(bool marked);
  void ResetFieldDrawing();
  double FieldTextWidth(const FieldTextRef& text);
  EngineResult WriteFieldText(double x, double y, const FieldTextRef& text);
  EngineResult WriteFieldFormattedText(double x, double y, double width, int32_t align, const FieldTextRef& text);

  // ---- Form flattening (pdf_field_flatten.cpp) ----
  // Each draws what the field shows into the open page (nothing for a
  // field that is not printed); 0 or the code, unreported.
  EngineResult FlattenButton(CButtonField* field);
  EngineResult FlattenCheckBox(CField* field);
  EngineResult FlattenComboBox(CField* field);
  EngineResult FlattenListBox(CField* field);
  EngineResult FlattenTextField(CField* field);
  // A ready appearance placed over the field's rectangle.
  EngineResult PlaceFieldTemplate(CField* field, CPage* templ, const char* prefix);
  // draw(w, h) in the field's unrotated space, inside a saved state.
  template <class Draw>
  EngineResult DrawFieldDirectly(CField* field, Draw draw);

  // ---- Flattening drivers (pdf_flatten.cpp) ----
  // Draws every printed field into its page and removes the form, with the
  // document's scripts, named templates, catalog actions, structure tree
  // and open action. keepSignatures (the conformance check's call): signature
  // fields and the groups above them stay, the others only leave use.
  // 0 or the reported code.
  EngineResult FlattenForm(bool keepSignatures = false);
  // Draws the pages' annotations into their content; 0 when none is left,
  // else the number left, or the reported code.
  EngineResult FlattenAnnots(int32_t option);
  // Every field deleted, and every reference to one with it.
  void DeleteAllFields() noexcept;

  // ---- Field properties (pdf_field_properties.cpp) ----
  // The defaults new fields take that a caller may get wrong; 0 or the
  // reported code.
  EngineResult SetFieldTextColor(uint32_t color);
  EngineResult SetListFont(int32_t handle);
  // The setters of one field report under their own names; 0 or the code.
  EngineResult SetFieldBBox(int32_t handle, const double* bbox);
  EngineResult SetFieldBorderStyle(int32_t handle, int32_t style);
  EngineResult SetFieldBorderWidth(int32_t handle, double width);
  EngineResult SetFieldColor(int32_t handle, int32_t colorType, int32_t colorSpace, uint32_t color);
  EngineResult SetFieldFlags(int32_t handle, uint32_t flags, bool reset);
  EngineResult SetFieldFontSize(int32_t handle, double size);
  EngineResult SetFieldHighlightMode(int32_t handle, int32_t mode);
  EngineResult SetFieldMapNameA(int32_t handle, const char* name);
  EngineResult SetFieldMapNameW(int32_t handle, const char16_t* name);
  EngineResult SetFieldName(int32_t handle, const char* name);
  EngineResult SetFieldOrientation(int32_t handle, int32_t angle);
  EngineResult SetFieldTextAlign(int32_t handle, int32_t align);
  EngineResult SetFieldToolTipA(int32_t handle, const char* tip);
  EngineResult SetFieldToolTipW(int32_t handle, const char16_t* tip);
  EngineResult SetMaxFieldLen(int32_t handle, int32_t length);
  // The flag word of the exported interface: the field's /Ff bits but its
  // type bits, and its annotation flags shifted up by three.
  static uint32_t FieldFlagsOf(const CField& field) noexcept;
  // Runs change on an editable field and drops its appearance when asked;
  // a code change returns is reported under op.
  template <class Change>
  EngineResult ChangeField(int32_t handle, const char* op, bool dropAppearance, Change change);

  // The tree: attaches a new field under its parent or beside a same-named
  // root field. 0 or the code, unreported.
  EngineResult RegisterFieldName(CField* field, const char* name, int32_t parent);
  // A new parent of two same-named fields F and N; null out of memory.
  CField* NewGroupFieldObject(CField* first, CField* second);
  // The ZapfDingbats character of a check-box style.
  static int32_t GetCheckBoxCharCode(int32_t style) noexcept;
  void CalcFieldRect(CPage* page, double x, double y, double w, double h, double rect[4]);
  void ApplyFieldOrientation(CField* field, int32_t angle);
  // Turns rect by a multiple of 90 degrees about its lower left corner;
  // flip for top-down page coordinates, inverse undoes the turn.
  static void RotateRect(double rect[4], int32_t angle, bool flip, bool inverse) noexcept;
  // Takes the field and, for a group, its whole subtree out of use, off
  // every page and out of every action's field list.
  void RemoveFieldFromUse(CField* field);
  // Every place that names the action names its next action instead.
  void UnlinkAction(CAction* action);
  // Drops fields that left use from every form and hide action; actions
  // left without a field are unlinked.
  void PruneActionFields();

  // Numbering and writing.
  int32_t NumberFieldObject(CField* field, int32_t next, bool mark, bool assign);
  int32_t NumberPageFields(int32_t next, bool mark, bool assign);
  int32_t MarkFormFonts(int32_t next);
  int32_t NumberAcroForm(int32_t next);
  EngineResult WriteAcroForm();
  EngineResult WritePageFields();
  EngineResult WriteFieldParents(CField* parent);
  EngineResult WritePushButton(CButtonField* field);
  EngineResult WriteCheckBox(CField* field);
  EngineResult WriteChoiceField(CField* field);
  EngineResult WriteTextField(CField* field);
  EngineResult WriteSignatureField(CField* field);
  void WriteSignatureRef(CStream& out, CField* field);
  EngineResult WriteRadioGroup(CField* field);
  EngineResult WriteFieldParent(CField* field);
  EngineResult WriteFieldActions(CField* field);
  void BeginWidget(CField* field, const char* typeKey);
  EngineResult EndWidget(CField* field);
  void WriteFieldHighlight(CField* field);
  void WriteFieldCommon(CField* field, bool highlight);
  void WriteFieldColors(CField* field);
  void WriteFieldParentRef(CField* field);
  void WriteFieldPage(CField* field);
  EngineResult CloseFieldObject(CField* field);

  CAcroForm acroForm;

  // ---- Signing (pdf_signing.cpp, pdf_sig_field.cpp, pdf_sig_appearance.cpp) ----
  // Writes the document once into memory, signs it with the PKCS#12
  // credential (a detached CMS in /Contents over both byte ranges) and
  // sends it to the document's output. 0 or the reported code.
  EngineResult CloseAndSignFileCommon(bool ex, const char* openPwd, const char* ownerPwd, int32_t kind,
                                      int32_t restrict, const char* certFile, const char* password,
                                      const char* reason, const char* location);
  EngineResult CreateSigField(const char* name, int32_t parent, double x, double y, double width, double height);
  EngineResult CreateSigFieldAP(int32_t handle);
  EngineResult PlaceSigFieldValidateIcon(int32_t handle, double x, double y, double width, double height);
  // The unsigned face (background and border) or the layered signed one.
  EngineResult CreateSigFieldAppearance(CField* field);
  // The text layer's font size for lines of text in width x height; the
  // height the distinguished name takes at that size.
  double FitSignatureText(CField* field, int32_t lines, double* width, double height);
  // The signature field's /V object; records where /Contents and /ByteRange
  // stand in the output.
  EngineResult WriteSignatureDict(SignatureDict* signature);
  // Gives a layer template of the signed appearance its fixed resource name.
  static EngineResult NameSigLayer(CPage* templ, const char* name);
  static void SigFieldSize(const CField* field, double* w, double* h);
  // Sends a file document written into memory to its file (the temp file,
  // then its name); 0 or kErrorWritingFile, the old file kept on failure.
  EngineResult CommitMemoryOutput();

  struct SigningState {
    std::u16string signerDN;  // the certificate's subject for display
    int32_t contentsPos = 0;   // the "<" that opens /Contents
    int32_t range2Start = 0;   // behind the ">" that closes it
    int32_t byteRangePos = 0;  // behind "/ByteRange[0 "
    int32_t reserved = 0;      // hexadecimal digits reserved for the CMS
  } signing;

  // ---- The structure tree (pdf_structure.cpp, output/struct_tree*.cpp) ----
  // 0, -1 when a tree exists already (tagging then stops), or the code.
  EngineResult CreateStructureTree();
  void DeleteStructureTree() noexcept;
  // A page leaves the document: the tree keeps what lives on other pages.
  void RemoveStructureOf(const CPage* page) noexcept;
  // 0, -1 without a current structure element, or the reported code.
  EngineResult OpenTagA(int32_t type, const char* lang, const char* alt, const char* expansion);
  EngineResult OpenTagW(int32_t type, const char* lang, const char16_t* alt, const char16_t* expansion);
  EngineResult CloseTag();
  // Tags an annotation (kind 4) or a field (kind 9) of page while a tree
  // exists; its parent-tree key goes to *structParent. 0 or the code.
  EngineResult AddObjToStructElem(CPage* page, const ObjectId* object, int32_t kind, int32_t* structParent);
  // Every page and template loses its structure-parent key.
  void AssignStructParents() noexcept;
  // The element the open object and the objects it is drawn in tag into.
  void SetStructElem(CStructTreeRoot* element) noexcept;

  std::unique_ptr<CStructTreeRoot> structTree;
  CStructTreeRoot* structElem = nullptr;  // the root while tagging; null: none

 private:
  template <class Char>
  EngineResult OpenTag(int32_t type, const char* lang, const Char* alt, const Char* expansion);
  CollectionItem* CollectionItemFor(int32_t file, const char* key, const char* operation, EngineResult* error);
  template <class Char>
  EngineResult SetCollectionText(int32_t file, const char* key, const Char* text, const Char* prefix,
                                 const char* operation);
  template <class Char>
  EngineResult CreateCollectionField(int32_t type, int32_t column, const Char* name, const char* key, bool visible,
                                     bool editable);
  template <class Char>
  EngineResult LoadFile(const Char* path, const Char* description, bool compress, const char* operation,
                        std::unique_ptr<FileSpec>& spec);
  template <class Char>
  EngineResult AttachFileFromBuffer(const void* buffer, uint32_t size, const Char* name, const Char* description,
                                    bool compress);

 public:

  // ---- Content parsing of the open page (pdf_content_parsing.cpp) ----
  // Fonts and colour spaces made ready for measuring content.
  EngineResult PrepareContentParsing();
  // 1 with the painted area in rect, 0 with zeros when nothing is painted,
  // or the code (reported). flags: the bounding-box flags.
  EngineResult ComputeBBox(double rect[4], uint32_t flags);
  // 1 or 0, or the code (reported).
  EngineResult IsEmptyPage();
  EngineResult IsColorPage(bool grayIsColor);
  // RGB colour operators of the open page's content become gray ones.
  EngineResult ConvertColors(uint32_t flags);

  // ---- Conformance check (pdf_conformance.cpp, pdf_conformance_fonts.cpp) ----
  // Prepares the document for PDF/A-1b (type 0): 0 conforming, 1, 2 or 3
  // when an RGB, CMYK or gray output intent is still needed, or the
  // reported code. Any other type answers 0 and changes nothing.
  EngineResult CheckConformance(int32_t type, int32_t options, void* userData, ::TOnFontNotFoundProc onFont,
                                ::TOnReplaceICCProfile onIcc);
  // Reports a refusal of the check under "CheckConformance" (name fills a
  // "%s" of the message) without losing the document: the code loses its
  // fatal category and no error mode makes it abort; only out of memory
  // stays fatal. The code as reported.
  EngineResult RefuseConformance(EngineResult code, const char* name = nullptr);
  // The state of one run of the check.
  struct ConformanceRun {
    int32_t options = 0;
    void* userData = nullptr;
    ::TOnFontNotFoundProc onFont = nullptr;
    ::TOnReplaceICCProfile onIcc = nullptr;
    uint32_t colorUse = 0;  // SpaceUseBit bits
    int32_t actionsDeleted = 0, annotsDeleted = 0, damagedDeleted = 0, printFlagsSet = 0;
    int32_t previousVersion = 0;  // the caller's PDF version
  };
  // The steps of the check, with the PDF/A version set.
  EngineResult CheckConformanceSteps(ConformanceRun& run);
  // -1 when the chain holds an action PDF/A forbids, else 0.
  static int32_t CheckActionTypes(CAction* chain);
  // Drops what PDF 1.4 readers do not know of an annotation; true when
  // anything changed.
  static bool StripAnnotExtras(CAnnotation* annot);
  EngineResult CheckAnnotsConformance(CPage* page, ConformanceRun& run);
  EngineResult CheckICCConformance(ConformanceRun& run);
  // Parses a page or template with a fresh conformance consumer and gives
  // it the default spaces its device colours need; the colour use left
  // is added to run. 0 or the code.
  EngineResult CheckContentConformance(CPage* owner, ConformanceRun& run, bool page);
  // The number of transfer functions removed, or the code.
  EngineResult CheckTransferFunctions(int32_t options);
  EngineResult CheckFontConformance(CFont* font, ConformanceRun& run);
  // 0, -1 when a font cannot be embedded, or the code (reported).
  EngineResult CheckFontsConformance(ConformanceRun& run);
  // An imported CID font's program, widths, ToUnicode map and CIDSet made
  // consistent, and its stored objects rewritten to match.
  EngineResult CheckCIDFontConformance(CFont* font);
  // The stored objects of repaired imported fonts take what the content
  // check found: CIDSet streams the CIDs shown, /Widths the widths matched
  // to the glyphs.
  EngineResult WriteRepairedFonts();

  // ---- Page content for callers (pdf_caller_content.cpp) ----
  // The callback walk, the page-text walk with its rewritten content, and
  // the output image file; made on first use.
  std::unique_ptr<CallerContent, CallerContentDeleter> callerContent;
  CallerContent& GetCallerContent();
  EngineResult ParseContent(void* data, const ::TPDFParseInterface* callbacks, uint32_t flags);
  EngineResult InitStack(::TPDFStack* stack, bool reset);
  EngineResult GetPageText(::TPDFStack* stack);
  EngineResult ReplacePageTextA(const char* text, ::TPDFStack* stack);
  EngineResult ReplacePageTextEx(const char* text, const char16_t* wideText, ::TPDFStack* stack);
  EngineResult FlushPageContent(::TPDFStack* stack);
  // The image record handed to a caller's DrawImage, and the record as the
  // engine filled it (what AddImage reads).
  void BeginImageHandOut(const ::TPDFImage* handed, const ::TPDFImage* filled);
  void EndImageHandOut(const ::TPDFImage* handed) noexcept;
  EngineResult CreateImage(const char* path, const char16_t* widePath, int32_t format);
  EngineResult CreateImageWriter(int32_t format);
  EngineResult AddImage(int32_t compression, int32_t flags, const ::TPDFImage* image);
  EngineResult CloseImage();
  const uint8_t* GetImageBuffer(uint32_t* size);
  void FreeImageBuffer() noexcept;
  // Pending text and clips of the open object's content writer go into its
  // content before anything reads or appends to it; returns the "q" the
  // writer keeps open.
  int32_t FlushContentWriter();

  // ---- Pages (pdf_pages.cpp) ----
  // Each reports its failures under its own name and returns 0 (or the
  // value named) or the code.
  EngineResult Append();
  EngineResult AppendPage(bool openContent);  // reports as "Append"
  EngineResult EndPage(const char* name, bool close);
  EngineResult EditPage(int32_t number);
  EngineResult OpenPageForEdit(int32_t number, bool openContent);  // reports as "EditPage"
  int32_t GetPageCount() const noexcept { return pages.GetCount(); }
  EngineResult GetPageNum();
  double GetPageWidth() const noexcept;
  double GetPageHeight() const noexcept;
  EngineResult SetPageWidth(double width);
  EngineResult SetPageHeight(double height);
  EngineResult SetPageFormat(int32_t format);
  EngineResult SetBBox(int32_t boundary, double x1, double y1, double x2, double y2);
  // 0 when the box is set, 1 when it is not (rect then zeroes).
  EngineResult GetBBox(int32_t boundary, double rect[4]);
  EngineResult SetOrientation(int32_t degrees);
  EngineResult SetOrientationEx(int32_t degrees);
  int32_t GetOrientation() const noexcept;
  EngineResult SetPageCoords(int32_t mode);
  void SetUseVisibleCoords(bool on);
  int32_t GetPageCoords() const noexcept { return gstate.pageCoords; }
  // Sets the origin for the mode and rebuilds the content writer's matrix.
  void ApplyPageCoords(int32_t mode);
  double ToPageX(double x) const noexcept { return x + originX; }
  static double CalcWidthHeight(double w0, double h0, double w, double h) noexcept;
  EngineResult DeletePage(int32_t number);  // the new page count
  EngineResult MovePage(int32_t source, int32_t target);
  EngineResult ExchangePages(int32_t first, int32_t second);
  // Exchanges the pages at two indexes and every reference to them.
  void SwapPages(int32_t i, int32_t j);

  // ---- Drawing, paths and the graphics state (pdf_drawing.cpp) ----
  EngineResult MoveTo(double x, double y);
  EngineResult LineTo(double x, double y);
  EngineResult Bezier_1_2_3(double x1, double y1, double x2, double y2, double x3, double y3);
  EngineResult Bezier_1_3(double x1, double y1, double x3, double y3);
  EngineResult Bezier_2_3(double x2, double y2, double x3, double y3);
  EngineResult ClosePath(int32_t mode);
  EngineResult StrokePath();
  EngineResult ClipPath(int32_t clipMode, int32_t mode);
  EngineResult Rectangle(double x, double y, double w, double h, int32_t mode);
  EngineResult Triangle(double x1, double y1, double x2, double y2, double x3, double y3, int32_t mode);
  EngineResult DrawCircle(double x, double y, double r, int32_t mode);
  EngineResult Ellipse(double x, double y, double w, double h, int32_t mode);
  EngineResult DrawArc(double x, double y, double r, double startAngle, double endAngle);
  EngineResult DrawArcEx(double x, double y, double w, double h, double startAngle, double endAngle);
  EngineResult DrawChord(double x, double y, double w, double h, double startAngle, double endAngle,
                         int32_t mode);
  EngineResult DrawPie(double x, double y, double w, double h, double startAngle, double endAngle, int32_t mode);
  EngineResult RoundRect(double x, double y, double w, double h, double r, int32_t mode);
  EngineResult RoundRectEx(double x, double y, double w, double h, double rx, double ry, int32_t mode);
  EngineResult SaveGraphicState();
  EngineResult RestoreGraphicState();
  EngineResult SetLineCapStyle(int32_t style);
  EngineResult SetLineJoinStyle(int32_t style);
  EngineResult SetLineWidth(double width);
  void SetMiterLimit(double limit) noexcept;
  EngineResult SetMatrix(const PDFMatrix* m);
  EngineResult GetMatrix(PDFMatrix* out);
  EngineResult ConcatMatrix(const PDFMatrix& m);
  EngineResult TranslateCoords(double x, double y);
  EngineResult RotateCoords(double angle, double x, double y);
  EngineResult ScaleCoords(double sx, double sy);
  EngineResult SkewCoords(double alpha, double beta, double x, double y);
  // cos sin -sin cos 0 0; values under 0.0001 in size are 0.
  static void MakeRotationMatrix(double degrees, PDFMatrix& out) noexcept;
  // The font manager makes the font of a restored state the active one.
  EngineResult ActivateFont(CFont* font);

  // ---- Font selection (pdf_fonts.cpp) ----
  // Each reports its failures under its own name; a font handle, 0 or the
  // value named, or the code.
  // familyToo: a name not found by the selection mode is tried as the
  // other kind of name (full name or family).
  EngineResult SetFontA(const char* name, int32_t style, double size, bool embed, int32_t codePage,
                        bool familyToo = false);
  EngineResult SetFontW(const char16_t* name, int32_t style, double size, bool embed, int32_t codePage,
                        bool familyToo = false);
  EngineResult SetFontExA(const char* name, int32_t style, double size, bool embed, int32_t codePage);
  EngineResult SetFontExW(const char16_t* name, int32_t style, double size, bool embed, int32_t codePage);
  EngineResult ChangeFont(int32_t handle);
  EngineResult ChangeFontSize(double size);
  EngineResult ChangeFontStyle(int32_t style);
  EngineResult ChangeFontStyleEx(int32_t style);
  EngineResult SetUseStdFonts(bool value);
  bool GetUseStdFonts() const noexcept;
  EngineResult SetUseSystemFonts(bool value);
  bool GetUseSystemFonts() const noexcept;
  EngineResult AddFontSearchPathA(const char* folder, bool recursive);
  EngineResult AddFontSearchPathW(const char16_t* folder, bool recursive);
  EngineResult ClearHostFonts();
  EngineResult EnumHostFonts(void* data, ::TEnumFontProc callback);
  EngineResult EnumHostFontsEx(void* data, ::TEnumFontProcEx callback);
  EngineResult EnumDocFonts(int32_t selection, void* data, ::TEnumDocFontProc callback);
  // An imported simple font takes the program of an installed face (full
  // name when nameMode is 0, else family and style) or of a font file.
  EngineResult ReplaceFontA(CFont* font, const char* name, int32_t style, int32_t nameMode);
  EngineResult ReplaceFontW(CFont* font, const char16_t* name, int32_t style, int32_t nameMode);
  EngineResult ReplaceFontExA(CFont* font, const char* path, bool embed);
  EngineResult ReplaceFontExW(CFont* font, const char16_t* path, bool embed);
  template <class Char>
  EngineResult ReplaceFontOf(CFont* font, const Char* name, int32_t style, int32_t nameMode);
  template <class Char>
  EngineResult ReplaceFontExOf(CFont* font, const Char* path, bool embed);
  // Loads a program into a font (the font itself is handed to load),
  // probing a scratch font first so that a program that does not load, or
  // may not be embedded, leaves the font as it was. 0 or the code, not
  // reported; a refused face's name goes to refusedFace.
  EngineResult LoadProgramInto(CFont& font, const std::function<EngineResult(CFont&)>& load,
                               std::string* refusedFace = nullptr);
  // The same, with a failure reported under operation.
  EngineResult ReportedLoadProgramInto(CFont& font, const std::function<EngineResult(CFont&)>& load,
                                       const char* operation);
  // The loader of an installed face, embedded, in a style and code page.
  std::function<EngineResult(CFont&)> FaceLoader(const FontRecord* record, int32_t style, int32_t codePage);

  // ---- Font repair (pdf_repair_fonts.cpp) ----
  // Imported simple TrueType fonts whose embedded program does not load
  // take the installed face of their name: 1 when one was replaced, 0 when
  // none needed it, or the reported code (339 when no face is installed).
  EngineResult CheckAndRepairFonts();
  // Asked for a standard font no installed face serves: supplies a program
  // (as pdfReplaceFontEx does) and returns 0 or more, or a negative value
  // to give up.
  using FontSupplier = std::function<int32_t(CFont& font, int32_t style)>;
  // A standard font (of the engine, or imported without a program) takes
  // the program of the installed face of its family and style, or of what
  // supply gives, and is embedded. 0, or the code (not reported, the
  // check reports it as its refusal): 308 when no program was found, 216
  // when supply gave up, 105 for a font that is no standard font; a failed
  // load as the loader gives it.
  EngineResult ReplaceStandardFont(CFont* font, const FontSupplier& supply);
  // The conformance check's supplier: asks run's font callback
  // (pdf_conformance_fonts.cpp).
  FontSupplier StandardFontSupplier(ConformanceRun& run);

  // Builds the tables every font of both lists needs before content is
  // parsed (once until fonts change). A font whose tables cannot be built
  // fails only the walks that show its text, and is tried again only when
  // its error is asked for (*fontError, the first one). 0, or kOutOfMemory.
  EngineResult PrepareFontsForParsing(EngineResult* fontError = nullptr);
  int32_t GetFontCount() const noexcept { return fonts.GetCount(); }
  int32_t GetActiveFont() const noexcept;
  EngineResult GetFontEx(int32_t handle, ::TPDFFontInfo* info);
  EngineResult LoadFont(const void* buffer, uint32_t length, int32_t style, double size, bool embed,
                        int32_t codePage);
  // Ends every selection: emulation flags, a name unique on the page, the
  // page's resources, the licence check. The font's handle or the code.
  EngineResult SelectFont(int32_t style, bool embed, const char* operation);
  // For the metafile converter: a UTF-16 family at size 10, registered with
  // the page (forPage) or only found for drawing; null when none (the code
  // is kept as the last error).
  CFont* LoadMetafileFont(const char16_t* name, bool caseSensitive, int32_t style, bool embed,
                          int32_t codePage, bool forPage = true);
  // For formatted text and field appearances: the name as SetFontEx looks it
  // up, else Arial or Helvetica; null when none.
  CFont* LoadFontWithFallback(const char* name, int32_t style, int32_t codePage);
  // font (or the fallback lookup of name) becomes active with size and keeps
  // its resource name; null when none.
  CFont* ActivateFont(const char* name, CFont* font, double size);
  // ---- Text (pdf_text.cpp) ----
  EngineResult WriteTextExA(double x, double y, const char* text, uint32_t length);
  EngineResult WriteTextExW(double x, double y, const char16_t* text, uint32_t length);
  EngineResult WriteTextMatrixExA(const PDFMatrix* m, const char* text, uint32_t length);
  EngineResult WriteTextMatrixExW(const PDFMatrix* m, const char16_t* text, uint32_t length);
  EngineResult WriteAngleTextA(const char* text, uint32_t length, double angle, double x, double y,
                               double radius, double yOffset);
  EngineResult WriteAngleTextW(const char16_t* text, uint32_t length, double angle, double x, double y,
                               double radius, double yOffset);
  EngineResult BeginContinueText(double x, double y);
  EngineResult AddContinueTextA(const char* text, uint32_t length);
  EngineResult AddContinueTextW(const char16_t* text, uint32_t length);
  EngineResult EndContinueText();
  double GetTextWidthExA(const char* text, uint32_t length);
  double GetTextWidthExW(const char16_t* text, uint32_t length);
  double GetLastTextPos(bool y);
  EngineResult SetTextRect(double x, double y, double width, double height);
  EngineResult GetTextRect(double* left, double* bottom, double* right, double* top);
  static int32_t IsBidiText(const char16_t* text) noexcept;
  // The text in visual order when the active font (Hebrew code pages) or
  // bidiMode (Unicode fonts) asks for it: copy holds it and text and
  // length point at it; otherwise nothing changes. 0 or a negative code.
  EngineResult VisualOrder(const char*& text, uint32_t& length, std::unique_ptr<char[]>& copy);
  EngineResult VisualOrder(const char16_t*& text, uint32_t& length, std::unique_ptr<char16_t[]>& copy);
  // Formatted text stays in reading order, to be broken into lines that are
  // then shown in visual order: under the same conditions, copy holds the
  // text with the units at odd levels mirrored and the direction controls
  // dropped, levels the level of each of its units and baseLevel the
  // paragraph's; the tags of formatted text take no part. levels stays
  // empty when no unit lies at an odd level. 0 or a negative code.
  EngineResult ReadingOrder(const char*& text, uint32_t& length, std::unique_ptr<char[]>& copy,
                            std::unique_ptr<uint8_t[]>& levels, int32_t& baseLevel);
  EngineResult ReadingOrder(const char16_t*& text, uint32_t& length, std::unique_ptr<char16_t[]>& copy,
                            std::unique_ptr<uint8_t[]>& levels, int32_t& baseLevel);
  // Metrics of the active font: ascent, cap height, descent (kind 0-2).
  double GetFontMetric(int32_t kind, const char* operation);
  EngineResult GetIsFixedPitch();
  EngineResult SetTextScaling(double value);
  EngineResult SetItalicAngle(double value);

  // The active font of the graphics state and the content writer.
  void SetActiveFontObject(CFont* font) noexcept;
  // The content writer's bold and italic emulation for font in style.
  void SetFontEmulation(const CFont& font, int32_t style) noexcept;
  // Text as one PDF string in convBuffer, encoded by font with the spacing
  // given: the byte count (delimiters included) or a negative code.
  int32_t EncodeTextA(CFont& font, const char* text, uint32_t length, float charSpacing, float wordSpacing,
                      float scaling, double* width);
  int32_t EncodeTextW(CFont& font, const char16_t* text, uint32_t length, float charSpacing, float wordSpacing,
                      float scaling, double* width);

  // ---- Formatted text (pdf_formatted_text.cpp) ----
  // Tagged text flowed into textRect (the Ex forms: into the rectangle
  // given, for the call), alignment 0 left, 1 centre, 2 right, 3 justify.
  // 0 or the reported code; measureOnly writes nothing.
  EngineResult WriteFormattedTextA(int32_t align, const char* text, bool measureOnly);
  EngineResult WriteFormattedTextW(int32_t align, const char16_t* text, bool measureOnly);
  EngineResult WriteFormattedTextExA(double x, double y, double width, double height, int32_t align,
                                     const char* text, bool measureOnly);
  EngineResult WriteFormattedTextExW(double x, double y, double width, double height, int32_t align,
                                     const char16_t* text, bool measureOnly);
  // The height the text takes: from the rectangle's top to the lowest
  // baseline it reaches; the Ex forms in a column of width without a
  // bottom. A negative code on failure.
  double GetFTextHeightA(int32_t align, const char* text);
  double GetFTextHeightW(int32_t align, const char16_t* text);
  double GetFTextHeightExA(double width, int32_t align, const char* text);
  double GetFTextHeightExW(double width, int32_t align, const char16_t* text);
  // rect (left, bottom, right, top) when under 1 wide: the open page's
  // visible box less 50 on each side, else its media box.
  void DefaultTextRect(double rect[4]) const noexcept;

  ForeignOwned<CStdFontHandler> stdFonts;
  ForeignOwned<CFontManager> fontManager;

  // The saves of the open object: the content writer's "q" depth and its
  // pending clip at each, so that a restore undoes just what followed it.
  struct SaveMark {
    int32_t qDepth;
    uint32_t clipSize;     // bytes of the pending clip
    int32_t pendingClips;  // clips in it, each with its saved snapshot
    bool clipFlag;         // the writer's pending-clip bit
  };
  std::vector<SaveMark> saveMarks;
  int32_t pendingClips = 0;  // clips waiting in the content writer

  // ---- Templates, ExtGStates, shadings, patterns (pdf_templates.cpp,
  // pdf_extgstate.cpp, pdf_shading.cpp) ----
  EngineResult BeginTemplate(double width, double height);  // the handle
  EngineResult BeginTemplateEx(const double* bbox, const PDFMatrix* matrix);
  CPage* BeginTemplateObject(bool named);
  EngineResult EndTemplate();
  EngineResult CloseTemplate(bool closeMarked);
  EngineResult PlaceTemplate(int32_t handle, double x, double y, double width, double height);
  EngineResult PlaceTemplByMatrix(int32_t handle);
  EngineResult PlaceTemplateObject(CPage* templ, double x, double y, double width, double height);
  // Draws templ with the matrix m into the open object, the owner's colours
  // as the defaults its content paints with (appearances of annotations
  // and fields). 0 or kOutOfMemory, unreported.
  EngineResult DrawTemplate(CPage* templ, const AppearanceColors& owner, const PDFMatrix& m);
  // True when from is target or draws it, through the templates and
  // patterns it uses at any depth.
  static bool Draws(const CPage* from, const CPage* target);
  EngineResult AutoTemplate(int32_t handle, double x, double y, double width, double height);
  EngineResult ClearAutoTemplates();
  EngineResult DeleteTemplate(int32_t handle);
  EngineResult GetTemplCount();
  EngineResult GetTemplHandle();
  double GetTemplWidth(int32_t handle);
  double GetTemplHeight(int32_t handle);

  EngineResult CreateExtGState(const ::ExtGStateRecord* record);  // the handle
  EngineResult SetExtGState(int32_t handle);
  EngineResult WriteExtGState(CExtGState* state);
  EngineResult WritePageExtGStates();
  EngineResult WriteSoftMask(CSoftMask* mask);
  EngineResult WriteHalftone(CHalftone* halftone);
  EngineResult WriteTransparencyGroup(CTransparencyGroup* group);
  // The separation information the page being written points to.
  EngineResult WriteSeparationInfo(ObjectId* entryId);

  // Colours are packed colours of the fill colour's kind.
  EngineResult CreateAxialShading(double x0, double y0, double x1, double y1, double exponent, uint32_t startColor,
                                  uint32_t endColor, bool extendStart, bool extendEnd);
  EngineResult CreateRadialShading(double x0, double y0, double r0, double x1, double y1, double r1,
                                   double exponent, uint32_t startColor, uint32_t endColor, bool extendStart,
                                   bool extendEnd);
  // Null on failure (out of memory or a function that cannot be made).
  CShading* CreateAxialShadingObject(double x0, double y0, double x1, double y1, double exponent,
                                     uint32_t startColor, uint32_t endColor, bool extendStart, bool extendEnd,
                                     bool convert);
  EngineResult ApplyShading(int32_t handle);
  EngineResult WriteShading(CShading* shading);
  EngineResult WritePageShadings();
  EngineResult BeginPattern(int32_t paintKind, int32_t tilingType, double width, double height);
  CPattern* BeginPatternObject();
  EngineResult EndPattern();
  EngineResult CreateStdPattern(int32_t type, double lineWidth, double distance, uint32_t lineColor,
                                uint32_t backColor);
  EngineResult ApplyPattern(int32_t handle, int32_t side, uint32_t value);

  // A template or pattern being drawn: its parent becomes the open object
  // again when it ends, with the graphics state and saves of that time.
  struct DrawnFrame {
    std::unique_ptr<CGraphicsState> state;
    std::vector<SaveMark> saveMarks;
  };
  // Makes object (parent: the open object) the open one with its own
  // content writer and a fresh graphics state; 0 or the reported code.
  EngineResult OpenDrawnObject(CPage* object, const char* operation);
  // Ends the open template or pattern and returns to its parent.
  EngineResult CloseDrawnObject(const char* operation);
  std::vector<DrawnFrame> drawnFrames;

  ForeignList<CExtGState> extGStates{16};  // a state's handle is the index here
  ForeignList<CShading> shadings{16};      // a shading's handle is the index here

  // Numbers kept by the numbering pass for the file writer.
  int64_t documentTime = 0;  // seconds since 1970
  int32_t frontStart = 0;    // first number of the front section: the catalog
  int32_t frontCount = 0;    // front objects - 1
  int32_t catalogNumber = 0;
  int32_t infoNumber = 0;
  int32_t metadataNumber = 0;
  int32_t pageTreeNodeCount = 0;  // nodes below the root
  int32_t firstPageNumber = 0;

 private:
  EngineResult OpenContentWriter();
  const double* CoordinateBox(bool height) const noexcept;
  EngineResult SetPageSize(int32_t axis, double value, const char* operation);
  void ShiftPageReferences(int32_t deletedIndex, int32_t gone) noexcept;
  void ShiftPageLabels(int32_t deletedIndex) noexcept;
  void ExchangePageReferences(int32_t i, int32_t j) noexcept;
  EngineResult ChangeCoords(const PDFMatrix& m, const char* operation);
  EngineResult ReportErrorList(EngineResult code, const char* operation, ...);
  void MarkAbort(int64_t category) noexcept;
  void FreeSavedStates() noexcept;
};

}  // namespace ZADADU
