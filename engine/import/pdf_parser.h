// CPDFParser: the parser of one open import file. The whole file is held in
// one buffer and read in place: the cross-reference information gives where
// each object lies, and values are scanned where they stand when they are
// needed. Every walk of the file's structure is bounded against cycles and
// depth, every offset and length is checked against the bytes present, and
// no stream decodes to more than kMaxDecodedSize bytes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/doc_info_list.h"
#include "foundation/dual_string.h"
#include "foundation/pdf_name.h"
#include "foundation/result.h"
#include "import/decode_filters.h"
#include "import/filter_list.h"
#include "import/import_errors.h"
#include "output/dest_record.h"
#include "security/security_handler.h"

namespace ZADADU {

class CStream;
class CPDF;
struct PageLanding;

// Limits on what a file may ask for.
constexpr uint32_t kMaxObjectCount = 8388607;
constexpr int32_t kMaxPageTreeDepth = 256;
constexpr int32_t kMaxNameTreeDepth = 64;
constexpr int32_t kMaxReferenceChain = 32;
// Objects that hold objects of their kind (forms, patterns, soft-mask
// groups, colour spaces, stitching functions, halftones) nest this deep.
constexpr int32_t kMaxImportNesting = 64;

// Where an object's text lies.
enum LocationKind : int32_t { kAtOffset = 1, kInObjectStream = 2 };

// An object found and its header accepted: its body and the bound of
// every scan inside it, the number and generation its strings are
// decrypted with, and where it lies.
struct ObjectText {
  const uint8_t* body = nullptr;
  const uint8_t* end = nullptr;
  uint32_t number = 0;
  uint32_t generation = 0;
  int32_t kind = 0;
};

// The print parameters and display flags of the viewer preferences.
struct ImportPrintSettings {
  int32_t duplex = 0;
  uint32_t viewerFlags = 0;
  int32_t numCopies = -1;
  int32_t pickTrayByPDFSize = -1;
  std::vector<int32_t> pageRange;  // pairs of first and last page
  int32_t printScaling = 0;
  uint32_t furtherFlags = 0;
};

// Page boxes a page tree node gives, by box code (0 art, 1 bleed, 2 crop,
// 3 trim, 4 media); bit code of given says the node has that box.
struct InheritedBoxes {
  double box[5][4] = {};
  uint32_t given = 0;
};

struct PageTreeNode {
  PageTreeNode* parent = nullptr;
  std::unique_ptr<InheritedBoxes> boxes;
  // The node's /Resources dictionary and the object it lies in, whose
  // number decrypts its strings; body null when the node has none.
  ObjectText resources;
  int32_t rotation = 0;
  bool hasRotation = false;  // /Rotate 0 is a value too
};

// What a page inherits: each attribute from the nearest node that has it.
struct InheritedAttributes {
  const PageTreeNode* node = nullptr;  // the node whose /Kids list the page
  // The box of that code from the nearest node that has it; false when none does.
  bool Box(int32_t code, double rect[4]) const;
  int32_t Rotation() const;
  // The resources' dictionary; body null when no node has one.
  ObjectText Resources() const;
};

struct PageTableEntry {
  uint32_t objectNumber;
  int32_t pageIndex;
  PageTreeNode* node;
};

// A name/value pair of a flattened name tree.
struct NameTreeEntry {
  uint32_t objectNumber = 0;          // 0: the value is a direct array or dictionary
  const uint8_t* arrayStart = nullptr;
  const uint8_t* arrayEnd = nullptr;
  ObjectText holder;                  // the object the direct value lies in
  DualString name;
};

// A named destination of the catalog's /Dests dictionary.
struct CatalogDest {
  PDFName name;
  DestRecord dest;
};

// Kinds of the object cache.
enum CacheKind : int32_t {
  kCache3DStream = 1,
  kCache3DView = 2,
  kCacheAction = 3,
  kCacheAnnotation = 4,
  kCacheColorSpace = 6,
  kCacheExtGState = 8,
  kCacheField = 9,
  kCacheFunction = 12,
  kCacheGroup = 13,
  kCacheHalftone = 14,
  kCacheImage = 15,
  kCacheJBIG2Globals = 16,
  kCacheMetadata = 17,
  kCacheOCGroup = 18,
  kCacheOCMembership = 19,
  kCachePattern = 20,
  kCacheSeparation = 22,
  kCacheShading = 23,
  kCacheSoftMask = 24,
  kCacheStructElement = 25,
  kCacheStructRoot = 26,
  kCacheTemplate = 27,
  kCacheOCExpression = 28,
};

struct ObjectCacheEntry {
  int32_t kind = 0;
  void* object = nullptr;
  bool busy = false;  // being imported: a use of it now would be a cycle
};

class CPDFParser {
 public:
  CPDFParser() = default;
  virtual ~CPDFParser();
  CPDFParser(const CPDFParser&) = delete;
  CPDFParser& operator=(const CPDFParser&) = delete;

  // Reads the whole stream and parses the file. 0 or the first error.
  EngineResult Open(CStream& stream, int32_t passwordKind, const char* password, bool exactPwd);

  // ---- Accessors ----
  int32_t GetPageCount() const noexcept { return pageCount; }
  // The digit behind "%PDF-1.", or 20 + the digit behind "%PDF-2.".
  int32_t GetPDFVersion() const noexcept { return majorVersion == 2 ? 20 + minorVersion : minorVersion; }
  uint32_t GetObjectCount() const noexcept { return size; }
  uint32_t GetPermissions() const noexcept;
  int32_t GetDocInfoCount() const noexcept { return docInfo.entries.GetCount(); }
  DocInfoEntry* GetDocInfoEntry(int32_t index) const noexcept;
  DocInfoEntry* FindDocInfoEntry(int32_t key) const noexcept { return docInfo.Find(key); }
  const DocInfoList& GetDocInfo() const noexcept { return docInfo; }
  int32_t GetDestCount() const noexcept;
  const std::vector<std::unique_ptr<CatalogDest>>& GetCatalogDests() const noexcept { return catalogDests; }
  int32_t GetPageLayout() const noexcept { return pageLayout; }
  int32_t GetPageMode() const noexcept { return pageMode; }
  const ImportPrintSettings& GetPrintSettings() const noexcept { return printSettings; }
  bool IsCollection() const noexcept { return collectionPos != nullptr; }
  bool IsXFAForm() const noexcept { return xfaPos != nullptr; }
  bool IsEncrypted() const noexcept { return encrypted; }
  bool HasStructTree() const noexcept { return structTreeRootPos != nullptr; }
  const DualString* GetLang() const noexcept { return lang.get(); }
  // Bit 0 of the AcroForm's /SigFlags.
  int32_t GetSigFlags();

  void SetImportFlags(uint32_t flags, uint32_t flags2) noexcept {
    importFlags = flags;
    importFlags2 = flags2;
  }
  void SetPageOffset(int32_t offset) noexcept { pageOffset = offset; }
  // Destinations lead to the file's page index plus the page offset (a
  // whole file imported in order), else to where each page went.
  void SetPagesByOffset(bool byOffset) noexcept { pagesByOffset = byOffset; }
  bool PagesByOffset() const noexcept { return pagesByOffset; }

  // ---- Objects ----
  // Where object n's text lies (its header included); null when nowhere.
  const uint8_t* GetObjectLocation(uint32_t n, const uint8_t** end, int32_t* kind);
  // Object n with its header accepted, following objects whose whole body
  // is a reference (at most kMaxReferenceChain links). A free object, or
  // one no section lists, is the null object; false when it cannot be read.
  bool GetObject(uint32_t n, ObjectText* out);
  // True when the reference at p leads to an object that cannot be read
  // (a free or missing object is null, and readable).
  bool IsBrokenReference(const uint8_t* p, const uint8_t* end);
  // True when the value at p is null, itself or by reference: as if absent.
  bool IsNullValue(const uint8_t* p, const uint8_t* end);
  // A reference at p with an object number from 1 to Size-1.
  bool ParseReference(const uint8_t* p, const uint8_t* end, const uint8_t** behind, uint32_t* number,
                      uint32_t* generation) const;
  // Follows a reference standing at *p: *p, *end and *holder become the
  // referenced object's body. False when a reference stands there but
  // leads nowhere; *followed tells whether one stood there.
  bool Follow(const uint8_t** p, const uint8_t** end, ObjectText* holder, bool* followed = nullptr);
  // The value at p resolved to a dictionary: its "<<" and the object it
  // lies in. False when it is not one.
  bool ResolveDictionary(const uint8_t* p, const uint8_t* end, const ObjectText& in, ObjectText* dict);

  // ---- Value readers ----
  bool ReadInt(const uint8_t* p, const uint8_t* end, uint32_t* value);
  bool ReadIntValue(const uint8_t* p, const uint8_t* end, int32_t* value);
  bool ReadBox(const uint8_t* p, const uint8_t* end, double box[4]);
  // A string token decoded (and decrypted for objects at an offset) into a
  // new malloc block; null when none stands there or it is empty.
  uint8_t* ReadString(const uint8_t* p, const uint8_t* end, const ObjectText& holder, uint32_t* length,
                      const uint8_t** behind);
  // A text string (following a reference) into value; true when one was read.
  bool ReadTextString(const uint8_t* p, const uint8_t* end, const ObjectText& holder, DualString& value);
  // The same, or a stream whose decoded bytes are the text.
  bool ReadTextOrStream(const uint8_t* p, const uint8_t* end, const ObjectText& holder, DualString& value);

  // ---- Streams ----
  // The stream whose dictionary ends at p: /Length bytes copied, decrypted
  // when asked, and decoded through the list. The decoded length or a code.
  EngineResult ReadStream(const uint8_t* p, const uint8_t* end, int64_t length, FilterBuffer& out,
                          const FilterList& filters, bool decrypt, const ObjectText& holder);
  EngineResult ReadStreamBody(const uint8_t* p, const uint8_t* end, int64_t length, FilterBuffer& out,
                              bool decrypt, const ObjectText& holder);
  // The stream object n read and decoded whole.
  EngineResult ReadStreamDict(uint32_t n, FilterBuffer& out, bool metadata);
  // The stream object read and decoded whole.
  EngineResult ReadObjectStream(const ObjectText& object, FilterBuffer& out, bool metadata);
  EngineResult ReadFilterList(FilterList& list, const uint8_t* p, const uint8_t* end, const uint8_t** behind);
  EngineResult ReadDecodeParms(FilterList& list, const uint8_t* p, const uint8_t* end, const uint8_t** behind);
  // Image data: the leading transport encodings decoded into out, the list
  // left with the filters still applied. rows: when not 0, the bytes of the
  // image's rows, where the last filter decoded here stops.
  EngineResult DecodeStreamData(FilterList& list, const uint8_t* p, const uint8_t* end, int64_t length,
                                const ObjectText& holder, CStream& out, uint64_t rows = 0);

  // ---- Pages ----
  // The page's dictionary and what it inherits; null for no such page.
  const uint8_t* GetPageObject(int32_t pageIndex, ObjectText* page, InheritedAttributes* inherited);
  uint32_t GetPageObjectNumber(int32_t pageIndex) const noexcept;
  // boxCode: 0 art, 1 bleed, 2 crop, 3 trim, 4 media.
  EngineResult GetPageBBox(int32_t pageNumber, int32_t boxCode, double rect[4]);
  EngineResult GetPageRotate(int32_t pageNumber);
  // Page index of a page object, -1 when it is none.
  int32_t LookupObjectMap(uint32_t objectNumber) const noexcept;

  // ---- Destinations ----
  // Entry index of the /Dests name tree: its name, the file's own page
  // index (see FilePage), position in the file's units, and type. 0 or a
  // code.
  EngineResult ReadNamedDest(int32_t index, const DualString** name, DestRecord* dest);
  // index as a page index of the file: -1 when it names no page of it.
  int32_t FilePage(int32_t index) const noexcept { return index >= 0 && index < pageCount ? index : -1; }
  // viaDictionaries: a dictionary, by reference or named, leads on
  // through its /D, else the /D of its /A action.
  bool ReadDestination(const uint8_t* p, const uint8_t* end, const ObjectText& holder, DestRecord* dest,
                       int32_t depth = 0, bool viaDictionaries = false);
  const uint8_t* ReadDestArray(const uint8_t* p, const uint8_t* end, int32_t* fitType, double coords[4]);
  // Numbers past 32766 in size become 0 and set *tooLarge.
  const uint8_t* ReadDestCoords(const uint8_t* p, const uint8_t* end, int32_t count, double coords[4],
                                bool* tooLarge = nullptr);
  // The /Dests name tree entry of a name, null when none.
  const NameTreeEntry* FindStringEntry(const DualString& name) const;
  const CatalogDest* FindCatalogDest(const char* name, uint32_t length) const;

  // The trees of the catalog's /Names, in the order /AP, /Dests,
  // /EmbeddedFiles, /JavaScript, /Pages, /Templates, /URLS.
  enum NameTree : int32_t { kTreeAP, kTreeDests, kTreeEmbeddedFiles, kTreeJavaScript, kTreePages,
                            kTreeTemplates, kTreeURLS, kTreeCount };
  const std::vector<std::unique_ptr<NameTreeEntry>>& GetNameTree(NameTree tree) const noexcept {
    return nameTrees[tree];
  }

  uint32_t GetStateFlags() const noexcept { return state & 0xFFFFF; }
  // State bit 28: the catalog objects were imported (or tried).
  static constexpr uint32_t kStateCatalogImported = 0x10000000;
  bool IsCatalogImported() const noexcept { return (state & kStateCatalogImported) != 0; }

  // The document that receives what is imported.
  void SetDocument(CPDF* target) noexcept { document = target; }
  // A name-tree entry passed over when the file was opened: 173, or 0.
  EngineResult SkippedNameTreeEntry() const noexcept { return skippedNameTreeEntry; }

 protected:
  // ---- File structure ----
  EngineResult ParseFile(int32_t passwordKind, const char* password);
  EngineResult FindHeader();
  EngineResult FindStartXRef(int64_t* offset);
  EngineResult ReadXRefChain(int64_t startOffset);
  EngineResult ReadXRefTable(int64_t offset, const uint8_t** dictStart, const uint8_t** dictEnd,
                             const uint8_t** sectionStart, const uint8_t** trailer, bool newest);
  EngineResult ReadTrailer(const uint8_t* dict, const uint8_t* dictEnd, int64_t* prev);
  // The in-use entries not set by a newer section; the free ones go to
  // freed, to be applied once the section's /XRefStm was read.
  EngineResult ReadXRefSection(const uint8_t* section, const uint8_t* trailer, int64_t headerShift,
                               std::vector<uint32_t>* freed);
  // The cross-reference stream a hybrid file's trailer names; header: the
  // shift of the section that names it.
  void ReadHybridStream(const uint8_t* dict, const uint8_t* dictEnd, int64_t header);
  // Where a cross-reference stream stands for offset: 0 at the offset, the
  // header's offset when only there (the file's own offsets count from its
  // header), -1 when none does.
  int64_t XRefStreamShift(int64_t offset, int64_t header) const;
  EngineResult ReadXRefStreamHeader(int64_t offset, const uint8_t** dictStart, const uint8_t** dictEnd,
                                    int64_t* prev);
  // shift: added to the stream's in-file offsets.
  EngineResult ReadXRefStream(const uint8_t* dict, const uint8_t* dictEnd, bool newest, int64_t shift);
  // /Info, /Root, /Encrypt and /ID of the newest trailer or stream that has
  // them. badEncrypt: the code for an /Encrypt that is no reference.
  EngineResult ReadTrailerReferences(const uint8_t* dict, const uint8_t* dictEnd, EngineResult badEncrypt);
  EngineResult AllocateTables(uint32_t newSize);
  bool CheckObjectHeader(int32_t kind, const uint8_t** p, const uint8_t* end, const uint8_t** body,
                         uint32_t* number, uint32_t* generation) const;
  const uint8_t* GetCompressedObject(uint32_t n, const uint8_t** end);
  EngineResult LoadObjectStream(uint32_t streamNumber, const uint8_t* p);
  // 0 not encrypted, 1 encrypted and a password accepted, or a code.
  EngineResult ReadEncryptDict(int32_t passwordKind, const char* password);
  EngineResult ReadCryptFilter(const uint8_t* p, const uint8_t* end, CryptFilterSpec* spec);
  void DecryptString(uint8_t* data, uint32_t* length, const ObjectText& holder);
  void DecryptStream(uint8_t* data, uint32_t* length, const ObjectText& holder);

  // ---- Catalog, Info, viewer preferences ----
  EngineResult ReadCatalog();
  EngineResult ReadViewerPreferences(const uint8_t* p, const uint8_t* end, const ObjectText& holder);
  EngineResult ReadCatalogDests();
  EngineResult ReadInfoDict();
  void ReadPageLayout(const uint8_t* p, const uint8_t* end);
  void ReadPageMode(const uint8_t* p, const uint8_t* end);

  // ---- Page tree ----
  EngineResult LoadPageTree();
  EngineResult ReadPageAttributes(const ObjectText& dict, int32_t* counter, PageTreeNode* node, int32_t depth);
  EngineResult ImportPageTreeNode(const uint8_t* p, const uint8_t* end, const ObjectText& holder,
                                  int32_t* counter, PageTreeNode* parent, int32_t depth);
  int32_t CountPageKids(uint32_t n, ObjectText* dict);
  // The page's dictionary (pages from 1): 188, 173 or 174 when it is none.
  EngineResult LocatePage(int32_t pageNumber, ObjectText* page, InheritedAttributes* inherited);
  void SortPageTable();

  // ---- Name trees ----
  void ReadNamesDict(const uint8_t* p, const uint8_t* end, const ObjectText& holder);
  EngineResult ReadCatalogNames();
  void ImportNameTreeNode(const uint8_t* p, const uint8_t* end, const ObjectText& holder, NameTree tree,
                          int32_t depth);
  void ImportNameTreeArray(const uint8_t* p, const uint8_t* end, const ObjectText& holder, NameTree tree,
                           bool kids, int32_t depth);
  const uint8_t* ImportNameTreeEntry(const uint8_t* p, const uint8_t* end, const ObjectText& holder,
                                     NameTree tree);
  // The array of a named destination's value: direct, an array object, or
  // the /D of a dictionary.
  bool ResolveDestValue(const NameTreeEntry& entry, const uint8_t** p, const uint8_t** end, ObjectText* holder,
                        bool viaAction = false);
  // The /D of the dictionary, else (viaAction) the /D of its /A action.
  bool DictionaryDest(ObjectText* dict, const uint8_t** p, bool viaAction);
  bool ReadDestPage(const uint8_t** p, const uint8_t* end, DestRecord* dest);
  // The file's page of a destination at *p: its index, -1 for a reference
  // to no page of the file.
  bool ReadSourcePage(const uint8_t** p, const uint8_t* end, int32_t* index);
  // The document's page index for page index of the file (see kPendingPage).
  int32_t DocumentPageIndex(int32_t index);
  // Where page index of the file went (its document page index in
  // *pageIndex); null when it did not come or has not come yet.
  const PageLanding* LandingOf(int32_t index, int32_t* pageIndex);
  // dest, read in the file's coordinates, to where page index of the file
  // went, placed there; a page still to come places it when it comes.
  void LeadToPage(DestRecord* dest, int32_t index);

  EngineResult ReadFilterParams(FilterList& list, size_t index, const uint8_t** p, const uint8_t* end);
  // The /JBIG2Globals value at p read into a stream of the document, shared
  // by every image that names it, as entry index's parameters.
  EngineResult ReadJBIG2Globals(FilterList& list, size_t index, const uint8_t* p, const uint8_t* end);

  // ---- State ----
  std::unique_ptr<uint8_t[]> fileBuffer;
  uint32_t fileSize = 0;
  const uint8_t* bufferEnd = nullptr;
  int64_t headerOffset = 0;
  int32_t majorVersion = 1;
  int32_t minorVersion = 0;
  uint32_t size = 0;

  // One entry per object number: where it lies. Classic sections set an
  // entry only for 'n' lines, cross-reference streams for every line, so a
  // free line of a newer stream hides older entries and a free line of a
  // newer table does not.
  struct XRefEntry {
    uint8_t type = 0;  // 0 free, 1 at an offset, 2 in an object stream
    uint8_t set = 0;
    uint32_t offset = 0;  // type 1: with the header offset; type 2: stream number
    uint32_t index = 0;   // type 2: index inside the stream
  };
  std::vector<XRefEntry> xref;
  bool hasXRefStreams = false;
  std::vector<int64_t> visitedSections;

  struct ObjectStream {
    uint32_t number = 0;
    std::unique_ptr<uint8_t, void (*)(void*)> data{nullptr, std::free};
    uint32_t length = 0;
    std::vector<std::pair<uint32_t, uint32_t>> pairs;  // object number, offset
    bool failed = false;
  };
  std::vector<std::unique_ptr<ObjectStream>> objectStreams;
  std::vector<uint32_t> loadingStreams;  // against object streams inside themselves

  uint32_t rootRef = 0;
  uint32_t infoRef = 0;
  const uint8_t* infoPos = nullptr;
  const uint8_t* infoEnd = nullptr;
  uint32_t encryptRef = 0;
  uint32_t encryptGen = 0;
  const uint8_t* encryptPos = nullptr;  // a direct /Encrypt dictionary
  const uint8_t* encryptEnd = nullptr;
  bool encrypted = false;
  bool encryptMetadata = true;
  std::vector<uint8_t> fileId;
  uint32_t fileIdRef = 0;

  ObjectText catalog;
  const uint8_t* catalogEnd = nullptr;
  const uint8_t* pagesPos = nullptr;
  const uint8_t* acroFormPos = nullptr;
  ObjectText acroForm;
  const uint8_t* xfaPos = nullptr;
  const uint8_t* collectionPos = nullptr;
  const uint8_t* catalogDestsPos = nullptr;
  const uint8_t* namesPos[kTreeCount] = {};
  ObjectText namesHolder[kTreeCount];
  const uint8_t* aaPos = nullptr;
  const uint8_t* markInfoPos = nullptr;
  const uint8_t* metadataPos = nullptr;
  const uint8_t* ocPropertiesPos = nullptr;
  bool ocPropertiesRead = false;  // ImportOCProperties ran for this document
  const uint8_t* openActionPos = nullptr;
  const uint8_t* outputIntentsPos = nullptr;
  const uint8_t* outlinesPos = nullptr;
  const uint8_t* pageLabelsPos = nullptr;
  const uint8_t* searchPos = nullptr;
  const uint8_t* structTreeRootPos = nullptr;
  const uint8_t* threadsPos = nullptr;
  std::unique_ptr<DualString> lang;
  int32_t pageLayout = 6;
  int32_t pageMode = 0;
  ImportPrintSettings printSettings;
  int32_t sigFlags = 0;

  DocInfoList docInfo;
  std::vector<std::unique_ptr<CatalogDest>> catalogDests;
  std::vector<std::unique_ptr<NameTreeEntry>> nameTrees[kTreeCount];

  std::vector<PageTableEntry> pageTable;
  std::vector<std::unique_ptr<PageTreeNode>> pageNodes;
  int32_t pageCount = 0;
  uint32_t pageLimit = 0;          // the object count: no file holds more pages
  std::vector<bool> visitedNodes;  // tree nodes met during a walk
  bool nameTreeFailed = false;
  EngineResult skippedNameTreeEntry = 0;

  std::vector<ObjectCacheEntry> objectCache;
  ObjectCacheEntry* CacheEntry(uint32_t n) noexcept { return n < objectCache.size() ? &objectCache[n] : nullptr; }

  // What the importers set: the target document, the import flags, the
  // state bits, and the page offset and scale of destinations read.
  CPDF* document = nullptr;
  uint32_t importFlags = 0x0FFFFFFE;
  uint32_t importFlags2 = 0;
  uint32_t state = 0;
  int32_t pageOffset = 0;
  bool pagesByOffset = false;
  bool ownPages = false;  // destinations keep the file's page index (FilePage)
  double scaleX = 1.0, scaleY = 1.0;
  bool useExactPwd = true;
  bool readingEmbeddedFile = false;  // streams are decrypted with the embedded-file method
  uint32_t permissions = 0xFFFFFFFC;
  CSecurityHandler security;  // wipes its keys when the importer goes
};

}  // namespace ZADADU
