// CPDFImport: the importers of one open import file. On top of the parser
// (import/pdf_parser.h) they make the document's objects from what a page
// and the catalog refer to: resources, fonts, images, forms, colour
// spaces, annotations, form fields, actions, outlines and the rest. Each
// object is imported once and shared through the object cache.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/dual_string.h"
#include "foundation/obj_list.h"
#include "foundation/result.h"
#include "foundation/value_array.h"
#include "import/imported_face.h"
#include "import/pdf_parser.h"
#include "output/dest_record.h"
#include "output/object_id.h"
#include "output/optional_content.h"

namespace ZADADU {

class CPage;
class CPattern;
class CResource;
class CPDFImage;
class CColorSpace;
class CPDFFunction;
class CShading;
class CExtGState;
class CField;
class CButtonField;
class CAcroForm;
class CFont;
class ImportedFontRecord;
class ImportedFont;
class CIDFontImport;
struct ImportedEncoding;
struct ImportedFontDescriptor;
struct CMapHolder;
struct ImportedCMap;
struct Type3Part;
class CIDWidthEntry;
class CHalftone;
class CSoftMask;
class CTransparencyGroup;
struct NameHolder;
struct RawObject;
struct DeviceNMixingHints;
struct ImportedImage;
struct CAction;
struct Bookmark;
class EventActionList;
struct FileSpec;
class FileSpecList;
struct Collection;
struct CollectionField;
struct CollectionItem;
struct CEmbeddedFileStream;
struct StructAttributeObject;
struct StructImport;
class CStructElement;
class CAnnotation;
class CMarkupAnnot;
struct C3DStream;
struct View3D;
struct ViewSelector;
struct Projection3D;
struct Background3D;
struct Activation3D;
struct ArticleBead;

// An action whose target (fields, an annotation, a 3D view) is known only
// once the rest of the page is imported: the text that names it and the
// object that text lies in.
struct PendingActionTarget {
  CAction* action;
  const uint8_t* start;
  const uint8_t* end;
  uint32_t number;
  uint32_t generation;
  int32_t kind;
};

// A transfer, spot or dot-gain value: a function or a name.
using TransferEntry = NameHolder;

class CPDFImport : public CPDFParser {
 public:
  CPDFImport() = default;
  ~CPDFImport() override;
  CPDFImport(const CPDFImport&) = delete;
  CPDFImport& operator=(const CPDFImport&) = delete;

  // ---- Form fields (import_fields.cpp) ----
  // Handle of the first signature field imported, -1 when none was.
  int32_t GetFirstSigField() const noexcept { return firstSigField; }
  // The widget dictionary at p of object number as a field of the
  // document on the output page, with its parents. 0 also when the widget
  // is left out, or a code.
  EngineResult ImportFieldByType(uint32_t number, uint32_t generation, const uint8_t* p, const uint8_t* end);
  // The AcroForm's default fonts, /NeedAppearances and /SigFlags, once per
  // import file (tried again while /DR is missing or unreadable).
  EngineResult ImportAcroFormDict();
  // The /CO fields imported with a calculate action, each once, into form.
  EngineResult ImportCalcOrder(CAcroForm& form);
  // The /Font entries of a /DR value into the document's form fonts.
  EngineResult ImportFormFonts(const ObjectText& holder, const uint8_t* p, const uint8_t* end);
  // Parses a default-appearance text into the field's font, size, colour
  // and spacing; font names are looked up unless noFontLookup.
  void ConvertDAString(CField* field, bool noFontLookup, const uint8_t* p, const uint8_t* end);
  int32_t ClearObjectCache(bool reset);
  // Forgets the annotations imported so far and the actions they hold, as
  // when they were flattened or the file comes again: a page imported later
  // reads them anew, so its links lead where this import puts its pages.
  void ForgetAnnotations() noexcept;
  // Forgets what each copy of the file's pages holds of its own: the
  // annotations, actions and separation records. A whole file imported
  // again makes them anew, leading to and listing that copy's pages.
  void ForgetCopyObjects() noexcept;
  // Forgets the structure elements imported so far: the document's tree
  // holding them is gone.
  void ForgetStructTree() noexcept;
  // Forgets these elements: a page that left the document took them out.
  void ForgetStructElements(const std::unordered_set<const CStructElement*>& gone) noexcept;
  // Forgets the cached objects of these kinds.
  void ForgetCached(std::initializer_list<int32_t> kinds) noexcept;

  // ---- Catalog objects ----
  // Once per import file, in a fixed order, each step gated by its
  // ImportFlags bit: XFA, outlines, embedded files, collection, JavaScript,
  // open action, NeedAppearances, output intents, named templates, Info,
  // page labels, structure tree. 0 or the code that stopped the run.
  EngineResult ImportCatalogObjects();
  // What each whole import of the file brings for the pages it placed,
  // also when the file came before: their labels and the structure tree.
  EngineResult ImportCopyObjects();
  bool GetNeedAppearances();
  EngineResult RegisterImportedObjects();
  EngineResult ImportXFA();
  EngineResult ImportCollection();
  EngineResult ImportCollectionSchema(Collection& collection, const ObjectText& holder, const uint8_t* p,
                                      const uint8_t* end);
  EngineResult ImportCollectionField(CollectionField& field, const ObjectText& holder, const uint8_t* p,
                                     const uint8_t* end);
  EngineResult ImportCollectionSort(Collection& collection, const ObjectText& holder, const uint8_t* p,
                                    const uint8_t* end);
  EngineResult ImportOutputIntents();
  EngineResult ImportPageLabels();
  // The /Nums pairs of the number tree whose node stands at p, leaves in
  // order; /Kids are followed at most kMaxNameTreeDepth deep and each node
  // object once (visited). A node that is no dictionary, a /Nums that is
  // no array or a node met again is kObjectNotFound; a key that is no
  // integer ends its leaf. An error of entry ends the walk.
  using NumberTreeEntry =
      std::function<EngineResult(int32_t key, const ObjectText& holder, const uint8_t* p, const uint8_t* end)>;
  EngineResult WalkNumberTree(const ObjectText& holder, const uint8_t* p, const uint8_t* end, int32_t depth,
                              std::unordered_set<uint32_t>& visited, const NumberTreeEntry& entry);
  EngineResult ImportPageLabel(int32_t firstPage, const ObjectText& holder, const uint8_t* p, const uint8_t* end);
  // The /Title of thread object n's /I dictionary.
  EngineResult ReadThreadTitle(uint32_t number, DualString& title);
  EngineResult ImportEmbeddedFiles();
  EngineResult ImportNamedFileSpec(const NameTreeEntry& entry, FileSpecList& list);
  // An annotation's /Filespec dictionary into out: a new record, shared by
  // every annotation and the EmbeddedFiles entry naming the same object.
  EngineResult ImportFileSpec(std::shared_ptr<FileSpec>& out, const ObjectText& holder, const uint8_t* p,
                              const uint8_t* end);
  // What makes dict (object number, or 0 when in place) the same as another:
  // "R" and the number, or its text with strings decrypted and decoded.
  EngineResult DictContentKey(uint32_t number, const ObjectText& dict, std::string& key);
  // The record cached under key, or dict read into a new one cached there.
  // An EmbeddedFiles entry (listed) takes a record no other entry lists.
  EngineResult ShareFileSpec(std::string&& key, const ObjectText& dict, bool listed, std::shared_ptr<FileSpec>& out);
  EngineResult ReadFileSpecKeys(FileSpec& spec, const ObjectText& dict);
  EngineResult ImportEmbeddedFileRefs(FileSpec& spec, const ObjectText& holder, const uint8_t* p, const uint8_t* end);
  // The stream keeps its data with the filters other than the ASCII and
  // run-length ones; /DL and /Params /Size are kept for writing only.
  EngineResult ImportEmbeddedFileStream(CEmbeddedFileStream& stream, const uint8_t* p, const uint8_t* end);
  EngineResult ImportEmbeddedFileParams(CEmbeddedFileStream& stream, const ObjectText& holder, const uint8_t* p,
                                        const uint8_t* end);
  EngineResult ImportCollectionItems(FileSpec& spec, const ObjectText& holder, const uint8_t* p, const uint8_t* end);
  EngineResult ImportCollectionItemValue(CollectionItem& item, const ObjectText& holder, const uint8_t* p,
                                         const uint8_t* end);
  EngineResult ImportJavaScripts();
  EngineResult ImportNamedTemplates();
  // The tagged structure; all or nothing: a failure that is not fatal
  // removes the tree and gives 0.
  EngineResult ImportStructTree();
  EngineResult ImportStructMaps(StructImport& s, const ObjectText& root);
  EngineResult StructElementFor(StructImport& s, const ObjectText& holder, const uint8_t* p, const uint8_t* end,
                                CStructElement** out);
  EngineResult FillStructElement(StructImport& s, CStructElement& e, const ObjectText& dict);
  EngineResult StructPage(const uint8_t* p, const uint8_t* end, CPage** page);
  EngineResult ImportStructClasses(CStructElement& e, const ObjectText& holder, const uint8_t* p, const uint8_t* end);
  EngineResult ImportStructKids(StructImport& s, CStructElement& e, const ObjectText& holder, const uint8_t* p,
                                const uint8_t* end);
  EngineResult ImportStructKid(StructImport& s, CStructElement& e, const ObjectText& holder, const uint8_t* p,
                               const uint8_t* end);
  EngineResult ImportParentTreeEntry(StructImport& s, int32_t key, const ObjectText& holder, const uint8_t* p,
                                     const uint8_t* end);
  EngineResult ImportStructAttributeList(std::vector<std::unique_ptr<StructAttributeObject>>& list,
                                         const ObjectText& holder, const uint8_t* p, const uint8_t* end);
  EngineResult ImportStructAttributes(StructAttributeObject& object, const ObjectText& holder, const uint8_t* p,
                                      const uint8_t* end, bool withStream);
  bool StructValueSyntax(const ObjectText& holder, const uint8_t* p, const uint8_t* end, std::string& out,
                         int32_t depth);
  uint32_t rootStructNumber = 0;

  // ---- Actions ----
  // The action value at p (a dictionary, a reference to one or a
  // destination array) and its /Next chain, appended to the document's
  // actions; null when it is none the document can hold. *behind: after
  // the value (may be null).
  CAction* ImportAction(const ObjectText& holder, const uint8_t* p, const uint8_t* end, const uint8_t** behind);
  // Action object n and its chain; an action object is imported once and
  // shared, so a chain that comes back ends at the action met again.
  CAction* ReadActionRef(uint32_t number);
  // An /AA dictionary into target by event code; pageContext: /C is close
  // (2), else calculate (11, *calculate set). False when an action could
  // not be added.
  bool ImportAdditionalActions(EventActionList& target, const ObjectText& holder, const uint8_t* p,
                               const uint8_t* end, bool pageContext, bool* calculate);
  // The catalog's /OpenAction and /AA (ImportFlags bit 1); false only
  // when memory runs out.
  bool ImportOpenAction();
  // The file name a /F string or file dictionary gives, as text; false when none.
  bool ReadFileSpecName(DualString& text, const ObjectText& holder, const uint8_t* p, const uint8_t* end);
  bool ReadWinLaunchParams(CAction* action, const ObjectText& holder, const uint8_t* p, const uint8_t* end);
  bool ReadRemoteTarget(CAction& action, const ObjectText& holder, const uint8_t* p, const uint8_t* end);
  std::vector<PendingActionTarget>& GetPendingActionTargets() noexcept { return pendingActionTargets; }
  // A page's /AA: its open and close actions added to the output page's.
  EngineResult ImportPageActions(const ObjectText& page, const uint8_t* p, const uint8_t* end);

  // ---- Annotations (import_annotations.cpp, import_3d.cpp, import_beads.cpp) ----
  // The page's /Annots onto the output page; 0 or the code that ended the walk.
  EngineResult ImportPageAnnotations(const uint8_t* p, const uint8_t* end);
  // The page's /B beads, each handed to the document's bead collector.
  EngineResult ImportPageBeads(const uint8_t* p, const uint8_t* end);
  EngineResult ImportBead(uint32_t number, ArticleBead& bead);
  // Annotation object n: the subtype's result, 0 when nothing came in.
  EngineResult ImportAnnotation(uint32_t number);
  // Fields, annotations and 3D views named by actions of the page, now
  // that its annotations are in. 0 or kOutOfMemory.
  EngineResult ResolvePendingActionTargets();
  // An RGB colour from the first three numbers of the array at p.
  EngineResult ReadColorValues(const uint8_t* p, const uint8_t* end, int32_t* color);
  // A direct array of 1, 3 or 4 numbers: gray, RGB or CMYK (kind 2, 0, 1).
  bool ReadColorArray(const uint8_t* p, const uint8_t* end, uint32_t* color, int32_t* kind);
  // Bead records the page imports collect for the document's threads.
  void SetBeadCollector(std::vector<ArticleBead*>* collector) noexcept { beadCollector = collector; }

  // ---- Optional content ----
  // The /OC value at p: a group or membership dictionary of the document,
  // one per source object (1 reused, 0 new or none), or a code. name: the
  // /Properties key it is used under (may be empty).
  EngineResult ImportOptionalContent(OCGroup** out, const ObjectText& holder, const char* name, uint32_t nameLength,
                                     const uint8_t* p, const uint8_t* end);
  // The source's /OCProperties, once per import file.
  EngineResult ImportOCProperties();
  // Group object n, appended to list unless null: 1 reused or merged by
  // name, else the list's count (0 without list or group), or a code.
  EngineResult ImportOCGroup(uint32_t number, OCGroupRefs* list, OCGroup** out = nullptr);
  // The document's group of that name, searched from both ends; null when none.
  OCGroup* FindOCGroupByName(const DualString& name) const;
  // A set-state array: the state list or a code.
  EngineResult ImportOCStateArray(std::unique_ptr<OCStateList>& out, const ObjectText& holder, const uint8_t* p,
                                  const uint8_t* end);

  // ---- Outlines ----
  // The outline tree (ImportFlags bit 3) into the document's bookmarks.
  EngineResult ImportBookmarks();
  EngineResult ImportOutlineTree(uint32_t first);
  // Item n as a new bookmark: its index or a code.
  EngineResult ImportOutlineItem(uint32_t number, Bookmark** out);
  // The bookmark index of outline item n, -1 when it was not imported.
  int32_t FindOutlineIndex(uint32_t number) const;

  // ---- Page import ----
  // One step of a resource dictionary walk: the object made from the value
  // (null: none) with the importer's result.
  using ResourceImport = std::function<EngineResult(const std::string& name, const uint8_t* value,
                                                    const uint8_t* end, const ObjectText& holder, CResource** made)>;
  // The page or template that receives boxes, resources and content, and
  // the page that receives page-level entries.
  void SetOutputTemplate(CPage* target) noexcept { outputTemplate = target; }
  void SetOutputPage(CPage* target) noexcept { outputPage = target; }
  // Page from 0 (byIndex) or the current object. 0 or a code.
  EngineResult ImportPageObject(int32_t pageIndex, double sx, double sy, bool byIndex);
  // The decoded content streams appended; the bytes copied or a code.
  EngineResult CopyPageContent(CStream& content);
  EngineResult ImportResources(const uint8_t* p, const uint8_t* end, const ObjectText& holder);
  // The first error of a resource the last page import left out; 0 none.
  EngineResult SkippedResource() const noexcept { return skippedResource; }
  // Once no importer is open (nesting 0) the resources of the Form XObjects
  // imported meanwhile are imported, and those of the forms they bring, one
  // after the other: forms that share a resource dictionary do not nest. r
  // is the result so far; an error drops what waits. r or a code.
  EngineResult ImportPendingResources(EngineResult r);
  EngineResult ImportPageRawEntry(int32_t kind, const ObjectText& holder, const uint8_t* p, const uint8_t* end);

  // ---- XObjects, images, raw objects ----
  EngineResult ImportXObjectResources(uint32_t owner, const uint8_t* p, const uint8_t* end, const ObjectText& holder);
  // 1 reused, 0 new or nothing (*out null), or a code.
  EngineResult ImportFormXObject(CPage** out, uint32_t number, const char* name, uint32_t nameLength);
  // The names a content stream paints with "Do", as the resource walk
  // spells them.
  std::vector<std::string> DrawnNames(CStream& content);
  EngineResult ImportForm(CPage** out, ObjectCacheEntry* cache, uint32_t number, const char* name,
                          uint32_t nameLength);
  EngineResult ImportImage(CPDFImage** out, uint32_t number, const char* name, uint32_t nameLength);
  // Object n as stored syntax into raw. 0, 20 for an empty body, or a code.
  EngineResult ImportRawObject(uint32_t number, RawObject& raw);
  EngineResult CopyRawDictionary(const ObjectText& holder, const uint8_t* start, const uint8_t* end, RawObject& raw,
                                 bool plain = false);
  // The destination value of a /D or /Dest in copied text: 0 read into
  // dest (*behind after the value), 3 left as text, or a code (194).
  EngineResult ImportRawDestination(const ObjectText& holder, const uint8_t* value, const uint8_t* end,
                                    const uint8_t** behind, DestRecord* dest);

  // ---- Colour spaces, functions, shadings, patterns ----
  EngineResult ImportColorSpace(CColorSpace** out, const ObjectText& holder, const char* name, uint32_t nameLength,
                                const uint8_t* p, const uint8_t* end);
  EngineResult ImportFunction(CPDFFunction** out, const ObjectText& holder, const uint8_t* p, const uint8_t* end);
  EngineResult ImportTransferFunction(std::unique_ptr<TransferEntry>& entry, const ObjectText& holder,
                                      const uint8_t* p, const uint8_t* end);
  EngineResult ImportTransferFunctions(CObjList<TransferEntry>& list, const ObjectText& holder, const uint8_t* p,
                                       const uint8_t* end);
  EngineResult ImportShading(CShading** out, const ObjectText& holder, const char* name, uint32_t nameLength,
                             const uint8_t* p, const uint8_t* end);
  EngineResult ImportPattern(CPattern** out, const ObjectText& holder, const char* name, uint32_t nameLength,
                             const uint8_t* p, const uint8_t* end);

  // ---- Graphics states, halftones, soft masks, groups ----
  EngineResult ImportExtGState(CExtGState** out, const ObjectText& holder, const char* name, uint32_t nameLength,
                               const uint8_t* p, const uint8_t* end);
  EngineResult ImportHalftone(CHalftone** out, const ObjectText& holder, const uint8_t* p, const uint8_t* end);
  EngineResult ImportSoftMask(CSoftMask** out, const ObjectText& holder, const uint8_t* p, const uint8_t* end);
  EngineResult ImportGroup(CTransparencyGroup** out, const ObjectText& holder, const uint8_t* p, const uint8_t* end);
  // 0-3 for the four intent names, else 4.
  int32_t ReadRenderingIntent(const uint8_t* p, const uint8_t* end);
  // The /Metadata stream at p (a reference), shared per source object;
  // null when there is none.
  EngineResult ImportMetadata(ObjectId** out, const uint8_t* p, const uint8_t* end);

  // ---- Fonts ----
  // The fonts of a /Font resource dictionary, each added to the output
  // template under its name.
  EngineResult ImportFontResources(const uint8_t* p, const uint8_t* end, const ObjectText& holder);
  // The font at p, one per source object: 1 reused, 0 new, or a code.
  // form: a font of a form's default resources, into the form-font list.
  // face: where a font of the document stands in for the file's, the face
  // the file names (else left as it is).
  EngineResult ImportFont(CFont** out, const ObjectText& holder, const uint8_t* p, const uint8_t* end,
                          bool form = false, ImportedFace* face = nullptr);
  // The document's font that stands under the names of fonts left out,
  // made on first use. Null only when memory ran out.
  CFont* StandInFont();

  // ---- Value readers of the importers ----
  // Up to max numbers of the array at p (following a reference); the count
  // read, -1 when no array stands there.
  int32_t ReadNumbers(const uint8_t* p, const uint8_t* end, float* values, int32_t max);
  // The same at full precision (matrices and boxes).
  int32_t ReadNumbers(const uint8_t* p, const uint8_t* end, double* values, int32_t max);
  template <typename Number>
  int32_t ReadNumberArray(const uint8_t* p, const uint8_t* end, Number* values, int32_t max);
  // The whole number array into values; false when no array stands there.
  bool ReadFloatArray(const uint8_t* p, const uint8_t* end, CValueArray<float>& values);
  bool ReadNumber(const uint8_t* p, const uint8_t* end, double* value);
  bool ReadBoolean(const uint8_t* p, const uint8_t* end);
  // A stream object's data decoded whole; its length or a code.
  EngineResult ReadStreamObject(const ObjectText& object, CStream& out);

 protected:
  // A reference standing at *p is followed: *p, *end and *holder become the
  // object's body and *cache its cache entry (null when no reference
  // stands there). False when the reference leads nowhere.
  bool Deref(const uint8_t** p, const uint8_t** end, ObjectText* holder, ObjectCacheEntry** cache);
  // A /Key resource name as the name writer spells it, from the token at p.
  bool ReadResourceName(const uint8_t* p, const uint8_t* end, std::string& name, const uint8_t** behind);
  // Walks the resource dictionary at p: import(name, value, end) returns
  // the object made (null: none) with its result; each is added to the
  // output template under the name.
  EngineResult WalkResources(const uint8_t* p, const uint8_t* end, const ObjectText& holder,
                             const ResourceImport& import);
  EngineResult AddToOutput(CResource* resource, const std::string& name);
  void NoteSkipped(EngineResult r) noexcept;
  // A resource import's result for an entry passed over on purpose (a
  // name the content never draws): nothing made, nothing left out.
  static constexpr EngineResult kNotDrawn = 2;
  // Once owner's resources are in: when the walk left a name out, the
  // operators of content (from byte `from` on) that name what owner lacks
  // are blanked, so that the written content names only what it has.
  EngineResult BlankLeftOutNames(CPage* owner, CStream& content, uint32_t from);
  EngineResult ImportImageMask(CPDFImage* image, const ObjectText& holder, const uint8_t* p, const uint8_t* end);
  EngineResult ImportImageAlternates(CPDFImage* image, const ObjectText& holder, const uint8_t* p, const uint8_t* end);
  EngineResult ImportCIEParams(CColorSpace* space, const ObjectText& holder, const uint8_t* p, const uint8_t* end);
  EngineResult ImportICCBased(CColorSpace* space, const ObjectText& holder, const uint8_t* p, const uint8_t* end);
  EngineResult ImportIndexed(CColorSpace* space, const ObjectText& holder, const uint8_t* p, const uint8_t* end);
  EngineResult ImportSeparation(CColorSpace* space, const ObjectText& holder, const uint8_t* p, const uint8_t* end);
  EngineResult ImportDeviceN(CColorSpace* space, const ObjectText& holder, const uint8_t* p, const uint8_t* end);
  EngineResult ImportDeviceNAttributes(CColorSpace* space, const ObjectText& holder, const uint8_t* p,
                                       const uint8_t* end);
  EngineResult ImportMixingHints(DeviceNMixingHints& hints, const ObjectText& holder, const uint8_t* p,
                                 const uint8_t* end);
  EngineResult ImportSeparationInfo(const ObjectText& holder, const uint8_t* p, const uint8_t* end);
  EngineResult ImportSoftMaskRef(std::unique_ptr<NameHolder>& ref, const ObjectText& holder, const uint8_t* p,
                                 const uint8_t* end);
  EngineResult ImportHalftoneRef(std::unique_ptr<NameHolder>& ref, const ObjectText& holder, const uint8_t* p,
                                 const uint8_t* end);
  // A new holder in ref; when the value (through a reference) is a name
  // the holder keeps it and *named is set.
  EngineResult StartNameHolder(std::unique_ptr<NameHolder>& ref, const uint8_t* p, const uint8_t* end, bool* named);
  EngineResult ImportBlendModes(CExtGState* state, const uint8_t* p, const uint8_t* end);
  // A graphics state's /Font array: the font imported and its size; 293
  // when it is not [font size].
  EngineResult ReadGStateFont(CExtGState* state, const ObjectText& holder, const uint8_t* p, const uint8_t* end);
  // Type, name, flags and whether a program is embedded, for font lists.
  EngineResult ReadFontFacts(const ObjectText& dict, ImportedFontRecord& record);
  EngineResult ReadFontDescriptorFacts(const uint8_t* p, const uint8_t* end, const ObjectText& holder,
                                       ImportedFontRecord& record);
  // A simple TrueType font's descriptor flags and encoding made to agree:
  // what was rewritten (the flags bits below).
  static constexpr int32_t kFlagsRewritten = 1;
  static constexpr int32_t kEncodingDropped = 2;
  int32_t RewriteSymbolicFlags(ImportedFontRecord& record, bool hasEncoding);
  // The font dictionary and what it refers to stored into record.dict, with
  // the rewrites made. 0 or a code.
  EngineResult CopyFontObjects(const ObjectText& dict, uint32_t number, ImportedFont& record, int32_t rewrites);
  // The dictionary stored with the value of key replaced by value, or the
  // key left out for a null value.
  EngineResult CopyDictionaryRewriting(const ObjectText& dict, const char* key, const char* value, RawObject& raw);

  // ---- Fonts the document writes itself (import_font_substitution.cpp) ----
  // What an imported page font becomes: a standard font, a font of the
  // document or an installed face in *out, or null when it stays as the
  // file has it. source holds the record. 0 or a fatal code.
  EngineResult LoadImportedFont(CFont& source, CFont** out);
  // The standard font of index for source; null when it stays.
  EngineResult LoadImportedStdFont(CFont& source, int32_t index, CFont** out);
  // An imported font of the document's list that source equals; null.
  CFont* FindImportedFont(const ImportedFontRecord& source, int32_t stdIndex) const;

  // ---- Font records (import_font_records.cpp) ----
  // Widths, encoding, descriptor and program, ToUnicode, Type 3 part, CMap
  // and descendant of a font dictionary whose type ReadFontFacts set.
  EngineResult ReadFontRecord(const ObjectText& dict, ImportedFontRecord& record);
  // The numbers of the array at p; their count or a code. expected is what
  // the dictionary claims and sizes nothing.
  int32_t ReadFloatVector(std::vector<float>& out, int32_t expected, const uint8_t* p, const uint8_t* end);
  // The referenced stream at p decoded whole.
  EngineResult ReadDecodedStream(std::vector<uint8_t>& out, const uint8_t* p, const uint8_t* end);
  // Shared per source object, and among fonts with equal differences; null
  // for a name or dictionary that says nothing.
  EngineResult ImportEncoding(ImportedEncoding** out, const ObjectText& holder, const uint8_t* p, const uint8_t* end);
  // A /FontDescriptor with its program: 1 shared, 0 new, or a code.
  EngineResult ImportFontFile(int32_t fontType, ImportedFontDescriptor** out, const ObjectText& holder,
                              const uint8_t* p, const uint8_t* end, bool repair);
  EngineResult ImportCharProcs(Type3Part& part, const ObjectText& holder, const uint8_t* p, const uint8_t* end);
  // /DescendantFonts: 1 shared, 0 new, or a code.
  EngineResult ImportCIDFont(CIDFontImport** out, const ObjectText& holder, const uint8_t* p, const uint8_t* end);
  EngineResult ReadCIDSystemInfo(std::string& registry, std::string& ordering, int32_t* supplement,
                                 const ObjectText& holder, const uint8_t* p, const uint8_t* end);
  // /W or /W2 (vertical); codes beyond 0-65535 are 293.
  EngineResult ReadCIDWidths(std::vector<std::unique_ptr<CIDWidthEntry>>& list, const ObjectText& holder,
                             const uint8_t* p, const uint8_t* end, bool vertical);
  // A Type 0 font's /Encoding; depth counts the /UseCMap links (16 at most).
  EngineResult ImportCMap(CMapHolder& out, const ObjectText& holder, const uint8_t* p, const uint8_t* end,
                          int32_t depth);
  // The dictionary (q to dictEnd) and data of a CMap stream object into cmap.
  EngineResult ReadCMapObject(ImportedCMap& cmap, const ObjectText& stream, const uint8_t* q, const uint8_t* dictEnd,
                              int32_t depth);
  bool ReadPlainString(const char* key, const ObjectText& dict, std::string& out);

  // ---- Form fields (import_fields.cpp) ----
  EngineResult ImportButtonByFlags(uint32_t number, const ObjectText& dict, uint32_t flags, bool fromParent);
  EngineResult ImportCheckBox(uint32_t number, const ObjectText& dict, bool fromParent);
  EngineResult ImportPushButton(uint32_t number, const ObjectText& dict, bool fromParent);
  EngineResult ImportChoiceField(uint32_t number, const ObjectText& dict, bool fromParent);
  EngineResult ImportTextField(uint32_t number, const ObjectText& dict, bool fromParent);
  EngineResult ImportSignatureField(uint32_t number, const ObjectText& dict, bool fromParent);
  // False when the field must be dropped (lastFieldError then may hold why).
  bool ImportFieldCommon(CField* field, const ObjectText& dict, int32_t depth);
  // Group object number as the kid's parent; depth counts the chain.
  EngineResult ImportFieldParent(uint32_t number, CField* kid, int32_t depth);
  // The keys a parent of type (a field type) holds for its kids: value,
  // default, options, length, alignment.
  EngineResult ReadParentValues(CField* group, const ObjectText& dict, int32_t type);
  // Parents above the field that names the type, read as fields of its type.
  EngineResult ReadKeysAboveType(CField* field, const ObjectText& dict);
  // /FT of the nearest of dict's parents that has one (the value's position,
  // *holder its dictionary), and in *flags /Ff of the nearest that has one; null
  // when no parent has /FT; *tooDeep, when given, tells a chain that runs on
  // past the deepest parent read.
  const uint8_t* InheritedFieldType(const ObjectText& dict, ObjectText* holder, uint32_t* flags,
                                    bool* tooDeep = nullptr);
  // key's value in the nearest of dict's parents that has it (*holder that
  // parent's dictionary); null when none has (*tooDeep as above).
  const uint8_t* InheritedKey(const ObjectText& dict, const char* key, ObjectText* holder,
                              bool* tooDeep = nullptr);
  EngineResult ImportWidgetAppearances(CField* field, const ObjectText& dict);
  EngineResult ImportNormalAppearance(CField* field, const ObjectText& dict);
  bool ImportFieldMK(CField* field, const ObjectText& holder, const uint8_t* p, const uint8_t* end);
  void ReadIconFit(CButtonField* button, const ObjectText& holder, const uint8_t* p, const uint8_t* end);
  bool ReadFieldBorderStyle(CField* field, const ObjectText& holder, const uint8_t* p, const uint8_t* end);
  bool ReadFieldColor(const uint8_t* p, const uint8_t* end, uint32_t* color, int32_t* kind);
  bool ReadDAString(CStream& text, const ObjectText& dict);
  void ParseFieldDA(CField* field, bool noFontLookup);
  void ApplyFieldDA(CField* field, bool noFontLookup, const ObjectText& dict);
  void SetFieldTextColor(CField* field, const double* numbers, int32_t* count);
  CFont* FindFormFont(const std::string& name);
  bool ReadFieldText(const ObjectText& dict, const char* key, std::unique_ptr<DualString>& out);
  bool ReadFieldInt(const ObjectText& dict, const char* key, int32_t* value);
  // A text field's /Q (0, 1 or 2), its own or the nearest parent's.
  void ReadFieldAlign(CField* field, const ObjectText& dict);
  // /Opt of dict, or with inherit of its nearest parent that has one.
  EngineResult ReadFieldOptions(CField* field, const ObjectText& dict, bool inherit = false);
  void MatchChoiceValue(CField* options, CField* target, const ObjectText& dict);
  CField* NewField(int32_t type, bool fromParent);
  void DropField(CField* field);
  CField* StartField(int32_t type, uint32_t number, const ObjectText& dict, bool fromParent, EngineResult* result);
  EngineResult AttachField(CField* field, uint32_t number);
  EngineResult FinishField(CField* field, uint32_t number);
  bool IsCachedField(uint32_t number);
  // Widget object number, whose field lies on another page, read anew as a
  // second widget of that field on the output page. 0 or a code.
  EngineResult ImportWidgetAgain(uint32_t number);
  // visit(number, generation) for each reference of the array at p (a
  // reference to one is followed) until one returns non-zero: its code, or 0.
  EngineResult ForEachArrayReference(const uint8_t* p, const uint8_t* end,
                                     const std::function<EngineResult(uint32_t, uint32_t)>& visit);
  bool acroFormImported = false;
  bool needAppearances = false;
  int32_t firstSigField = -1;
  EngineResult lastFieldError = 0;  // why the field being read was dropped
  std::unordered_map<std::string, CFont*> formFontNames;  // /DR names, decoded
  std::unordered_map<uint32_t, ImportedFace> standInFaces;  // per font object a document font stands in for
  // /Filespec records of annotations and the EmbeddedFiles tree per object
  // number ("R" and the number) or direct dictionary content, until the cache
  // is cleared; listed once an EmbeddedFiles entry holds the record.
  struct SharedFileSpec {
    std::shared_ptr<FileSpec> spec;
    bool listed = false;
  };
  std::unordered_map<std::string, SharedFileSpec> fileSpecs;
  // /EmbeddedFile streams by object number: records that differ yet name
  // one stream object, under any /EF key, share it.
  std::unordered_map<uint32_t, std::shared_ptr<CEmbeddedFileStream>> embeddedStreams;
  // Per 3D stream, the views its /VA lists, by index (null: no view there).
  std::unordered_map<const C3DStream*, std::vector<View3D*>> listedViews;
  // Per 3D stream, the views given in place by their content: one repeated
  // in /VA and in many actions is one view.
  std::unordered_map<const C3DStream*, std::unordered_map<std::string, View3D*>> inPlaceViews;

  CPage* outputTemplate = nullptr;
  CPage* outputPage = nullptr;
  const uint8_t* contentsPos = nullptr;  // the page's /Contents value
  ObjectText pageObject;                 // the page being imported
  uint32_t currentObject = 0;            // the object whose resources are imported
  int32_t nesting = 0;                   // depth of nested importers
  EngineResult skippedResource = 0;      // first error of a resource left out
  std::vector<const CPage*> namesLeftOut;  // owners whose resource walk left a name out
  // A Form XObject's /Resources value, imported into its template later;
  // its depth counts the forms that draw it (a page's forms are 1) and
  // drawn holds the names its content paints with "Do", sorted.
  struct PendingResources {
    CPage* owner;
    ObjectText holder;
    const uint8_t* value;
    const uint8_t* end;
    int32_t depth;
    std::vector<std::string> drawn;
  };
  std::vector<PendingResources> pendingResources;
  bool importingPending = false;
  const PendingResources* resourcesOf = nullptr;  // the form whose resources are imported

  // ---- Actions, optional content and outlines ----
  // One action dictionary or destination array without its /Next; *next
  // the /Next reference (0: none).
  CAction* ImportOneAction(const ObjectText& holder, const uint8_t* p, const uint8_t* end, uint32_t* next);
  EngineResult OCDictionary(const ObjectText& holder, const uint8_t* p, const uint8_t* end, ObjectText* dict);
  EngineResult ImportOCGroupList(OCGroupRefs& list, const ObjectText& holder, const uint8_t* p, const uint8_t* end);
  EngineResult ImportOCGroupArray(const ObjectText& holder, const uint8_t* p, const uint8_t* end);
  EngineResult ImportOCConfigs(const ObjectText& holder, const uint8_t* p, const uint8_t* end);
  EngineResult ImportOCConfig(OCConfig& config, const ObjectText& holder, const uint8_t* p, const uint8_t* end);
  EngineResult ImportOCOrderList(std::unique_ptr<CObjList<OCGroupList>>& list, const ObjectText& holder,
                                 const uint8_t* p, const uint8_t* end);
  void ImportOCIntent(uint8_t& intent, const ObjectText& holder, const uint8_t* p, const uint8_t* end);
  EngineResult ImportOCUsage(OCUsage& usage, const ObjectText& holder, const uint8_t* p, const uint8_t* end);
  EngineResult ImportOCUsageApps(CObjList<OCUsageApp>& apps, const ObjectText& holder, const uint8_t* p,
                                 const uint8_t* end);
  EngineResult ImportOCVisibilityExpr(OCMembership& membership, const ObjectText& holder, const uint8_t* p,
                                      const uint8_t* end);
  EngineResult ImportPropertyList(uint32_t number, const ObjectText& holder, const uint8_t* p, const uint8_t* dictEnd,
                                  RawObject** out);
  EngineResult ImportOCExpression(OCVisibilityExpression& expression, const ObjectText& holder, const uint8_t* p,
                                  const uint8_t* end, int32_t depth);
  EngineResult ImportSharedOCExpression(const ObjectText& object, const uint8_t* body, int32_t depth,
                                        OCVisibilityExpression** out);
  // Expressions refused for their depth alone so far: such a refusal
  // depends on where an array is named, so it is not kept for the array.
  uint32_t ocTooDeep = 0;
  // An OCG added to the output template under its /Properties key.
  EngineResult ImportPropertiesResources(const uint8_t* p, const uint8_t* end, const ObjectText& holder);
  std::vector<PendingActionTarget> pendingActionTargets;
  // Go-to-view actions whose annotation lies on a page not imported yet.
  std::vector<PendingActionTarget> waitingViewTargets;
  EngineResult ImportAnnotCommon(CAnnotation* annot, const ObjectText& dict);
  EngineResult ImportAnnotAppearance(CAnnotation* annot, const ObjectText& dict);
  EngineResult ImportPopupAnnot(CMarkupAnnot* parent, const ObjectText& dict);
  // Handle, page, document list, page list and cache entry; an annotation
  // that cannot be listed is deleted.
  EngineResult RegisterAnnotation(CAnnotation* annot, uint32_t number);
  EngineResult ImportMarkupAnnot(int32_t type, const ObjectText& dict);
  EngineResult ImportLinkAnnot(const ObjectText& dict);
  EngineResult ImportSoundAnnot(const ObjectText& dict);
  // Widgets are form fields: their importer comes with the field import.
  EngineResult ImportWidgetAnnot(const ObjectText& dict);
  bool ReadScaledRect(const uint8_t* p, const uint8_t* end, double rect[4]);
  void ReadAnnotBorder(CAnnotation* annot, const uint8_t* p, const uint8_t* end);
  bool ReadAnnotBorderStyle(CAnnotation* annot, const uint8_t* p, const uint8_t* end, const ObjectText& holder);
  void ReadBorderEffect(int32_t* style, double* intensity, const uint8_t* p, const uint8_t* end);
  // The dash array at p (scaled) replaces the annotation's pattern.
  void ReadAnnotDash(CAnnotation* annot, const uint8_t* p, const uint8_t* end, double scale);
  // Links replies whose annotation was under import when they named it.
  void LinkDeferredReplies();
  // Annotations listed from p to stop (an /Annots array's inside) are read
  // anew when met next.
  void ForgetListedAnnotations(const uint8_t* p, const uint8_t* stop);
  EngineResult ResolveFieldTargets(const PendingActionTarget& pending);
  // 0 done (the action kept or left out), 1 its annotation is not in yet.
  EngineResult Resolve3DViewTarget(const PendingActionTarget& pending);
  // Moves the pending go-to-view actions to those waiting for their annotation.
  EngineResult Park3DViewTargets();
  // Resolves the waiting go-to-view actions whose annotation is in.
  EngineResult Resolve3DViewTargets();
  EngineResult Import3DAnnot(const ObjectText& dict);
  EngineResult Dropped3DAnnot(EngineResult r);
  EngineResult Import3DStream(C3DStream** out, uint8_t* refDict, const ObjectText& dict);
  // The artwork stream a 3D annotation's /3DD names, directly or through a
  // reference dictionary: its number and dictionary (the whole object).
  bool Find3DArtwork(const ObjectText& annot, uint32_t* number, ObjectText* object);
  EngineResult Import3DViewArray(C3DStream& stream, const ObjectText& holder, const uint8_t* p, const uint8_t* end);
  EngineResult Import3DView(View3D& view, uint32_t number);
  EngineResult Import3DViewDict(View3D& view, const ObjectText& dict, ObjectCacheEntry* cache);
  // A view selector: a name, a string, a view (by reference or in place) or
  // an index into the /VA of artwork (the stream's dictionary). 0 when read,
  // 1 when it selects no view, or a code.
  EngineResult Import3DViewRef(ViewSelector& selector, C3DStream& owner, const ObjectText& artwork,
                               const ObjectText& holder, const uint8_t* p, const uint8_t* end);
  EngineResult Import3DViewAt(ViewSelector& selector, C3DStream& owner, const ObjectText& artwork, int32_t index);
  EngineResult Import3DProjection(Projection3D& projection, const ObjectText& holder, const uint8_t* p,
                                  const uint8_t* end);
  EngineResult Import3DBackground(Background3D& background, const ObjectText& holder, const uint8_t* p,
                                  const uint8_t* end);
  EngineResult Import3DActivation(Activation3D& activation, const ObjectText& holder, const uint8_t* p,
                                  const uint8_t* end);
  // The /Subtype of the dictionary at p among names: its index, -1 none.
  int32_t Read3DSubtype(const ObjectText& holder, const uint8_t* p, const uint8_t* end, const char* const* names,
                        int32_t count, bool* isDict);
  // Replies (source numbers of the reply and of the annotation it answers)
  // met while the annotation they answer was being imported.
  std::vector<std::pair<uint32_t, uint32_t>> deferredReplies;
  // Page objects of the file whose annotations came: a page that comes
  // again reads its own anew.
  std::unordered_set<uint32_t> annotatedPages;
  int32_t replyDepth = 0;  // /IRT links followed from the annotation being imported
  int32_t viewDepth = 0;   // 3D view values handled inside each other
  std::vector<ArticleBead*>* beadCollector = nullptr;
  // Groups the document had that groups of this file were merged with:
  // lists name each of them once.
  std::unordered_set<const OCGroup*> mergedGroups;
  std::unordered_map<uint32_t, int32_t> outlineMap;  // outline item object number: bookmark index
  uint32_t outlineLinks[3] = {};                      // /First, /Next, /Parent of the last item read
};

}  // namespace ZADADU
