// CPage: pages, templates (Form XObjects), named page templates and, through
// CPattern, patterns: their boxes and attributes, content stream, the
// resources the content uses, and the writers of their dictionaries.
#pragma once

#include <cstdint>
#include <memory>

#include "document/foreign_owned.h"
#include "foundation/obj_list.h"
#include "foundation/pdf_name.h"
#include "foundation/ptr_array.h"
#include "foundation/resource_names.h"
#include "foundation/stream.h"
#include "foundation/value_array.h"
#include "images/swapped_data.h"
#include "output/object_id.h"
#include "output/resource.h"

namespace ZADADU {

class CContentWriter;
class CGraphicsState;
class OCGroup;
class CStringWriter;
class CStructTreeRoot;
struct CSwapFile;

enum PageKind : int32_t {
  kPageKindPage = 4,
  kPageKindPattern = 5,
  kPageKindTemplate = 9,
  kPageKindNamedTemplate = 10,
};

enum PageFlag : uint32_t {
  kPageNoResources = 1u << 9,
  kPageAxesSwapped = 1u << 10,
  kPageOrientation = 1u << 11,
};

enum BoxKind : int32_t { kBoxArt = 0, kBoxBleed = 1, kBoxCrop = 2, kBoxTrim = 3, kBoxMedia = 4 };

// An additional action of a page: trigger 1 opens (/O), others close (/C).
struct PageAction {
  ObjectId* action;
  int32_t trigger;
};

class CPage : public CResource {
 public:
  CPage() noexcept;
  ~CPage() override;

  // Lists of objects placed on the page; each is kept once.
  EngineResult AddAnnotation(void* annotation);
  EngineResult AddField(void* field);

  // Resources. A name (not zero-terminated, n bytes) adds it to the
  // resource's names; without one the resource's own name is used.
  // Returns 0, kOutOfMemory, or kUndefinedEnum for a kind that does not exist.
  EngineResult AddNamedResource(CResource* resource, const char* name, uint32_t n);
  EngineResult AddResource(CResource* resource) { return AddNamedResource(resource, nullptr, 0); }
  // 0, or -1 when the resource is not listed.
  int32_t RemoveResource(CResource* resource);
  // Removes the entries from index count on, newest first.
  void RemoveResourcesFrom(int32_t count);
  void ClearResources();
  ResourceNameList* FindResourceEntry(const CResource* resource) const;
  // From *pos on, the next entry of an in-use resource of the kind; null at
  // the end.
  ResourceNameList* NextResourceOfKind(int32_t* pos, int32_t kind) const;
  // Calls visit(T*) for each in-use resource of the kind, in order; stops at
  // and returns the first negative code, else 0.
  template <class T, class Visit>
  EngineResult VisitResourcesOfKind(int32_t kind, Visit&& visit) const {
    int32_t pos = 0;
    while (ResourceNameList* entry = NextResourceOfKind(&pos, kind)) {
      auto* resource = const_cast<CResource*>(static_cast<const CResource*>(entry->owner));
      if (const EngineResult r = visit(static_cast<T*>(resource)); r < 0) return r;
    }
    return 0;
  }
  // The colour-space resource used under "/DefaultCMYK" or "/DefaultRGB".
  CResource* FindDefaultCMYK() const { return FindColorSpaceNamed("/DefaultCMYK"); }
  CResource* FindDefaultRGB() const { return FindColorSpaceNamed("/DefaultRGB"); }

  bool UsesColorSpaces() const noexcept { return flags & (1u << 0); }
  bool UsesExtGStates() const noexcept { return flags & (1u << 1); }
  bool UsesFonts() const noexcept { return flags & (1u << 2); }
  bool UsesImages() const noexcept { return flags & (1u << 3); }
  bool UsesPatterns() const noexcept { return flags & (1u << 4); }
  bool UsesPostScriptXObjects() const noexcept { return flags & (1u << 5); }
  bool UsesOCGs() const noexcept { return flags & (1u << 6); }
  bool UsesShadings() const noexcept { return flags & (1u << 7); }
  bool UsesTemplates() const noexcept { return flags & (1u << 8); }
  bool HasNoResources() const noexcept { return flags & kPageNoResources; }
  void SetNoResources() noexcept { flags |= kPageNoResources; }

  // Boxes: which is a BoxKind. Art, bleed and trim boxes narrower than 1
  // unit are removed; a crop box narrower than 1 unit is cleared.
  EngineResult SetBox(int32_t which, const double rect[4]);
  // False (and 0 0 0 0) for a box that is not set; the media box is always set.
  bool GetBox(int32_t which, double rect[4]) const;
  // Exchanges x and y of the media and crop boxes (once).
  void SwapBoxAxes() noexcept;
  void RestoreBoxAxes() noexcept;
  // Copies the boxes to other, x values times sx and y values times sy.
  EngineResult CopyScaledBoxes(CPage* other, float sx, float sy);
  bool GetOrientationFlag() const noexcept { return flags & kPageOrientation; }
  void SetOrientationFlag(bool on) noexcept;

  // The matrix that turns later drawing by degrees on a page of the size.
  EngineResult SetRotationMatrix(int32_t degrees, double width, double height);
  EngineResult SetMatrix(const double m[6]);
  EngineResult SetOrClearMatrix(const double* m);  // null: identity
  const double* GetMatrix() const noexcept { return matrix.get(); }

  // Hands the page-level objects and the actions to other where it has none.
  EngineResult MovePageObjectsTo(CPage* other);
  // Walks the parents up to the page the object lies on (null when none).
  CPage* FindOwningPage();

  // Pages and named templates get their content's number once.
  int32_t AssignContentNumber(int32_t next, bool assign);

  // Makes the content writer on first use; null when memory runs out.
  CContentWriter* GetContentWriter(CGraphicsState* gstate, CStructTreeRoot* structElem, uint32_t docFlags);
  CContentWriter* GetContentWriterIfAny() const noexcept { return contentWriter.Get(); }
  void DeleteContentWriter() noexcept { contentWriter.Reset(); }

  // Swap file: SwapOut when a page ends, CloseContent before its content is
  // written.
  EngineResult SwapOut();
  EngineResult CloseContent();
  // A finished page's content compressed as the file will hold it (mode of
  // CStream::Compress), so that pages wait for the file's end in a
  // fraction of their memory; left as drawn when that fails.
  void PackContent(int32_t mode);
  // The content as drawn again; 0 or a code.
  EngineResult UnpackContent();
  // 1 when the content is packed with `mode`; else it is unpacked and 0 is
  // returned; or a code.
  EngineResult ContentPackedAs(int32_t mode);

  // The dictionary of the object (after "%d 0 obj\r<<"); sets the numbered
  // bit of the header at the end.
  EngineResult WriteDictionary(CStream& stream, CStringWriter& strings);
  // "/Resources<<...>>" and the page-level keys.
  EngineResult WriteResources(CStream& stream);
  EngineResult WriteResourceDicts(CStream& stream);
  EngineResult WriteResourceDictionary(CStream& stream);
  // The separation record the object writes: a page's key, which a form or
  // pattern holding one (a template not placed yet) does not write.
  ObjectId* WrittenSeparationInfo() const noexcept {
    return kind == kPageKindPage || kind == kPageKindNamedTemplate ? separationInfo : nullptr;
  }

  int32_t AssignNumbers(CPDF& document, int32_t next, bool mark, bool assign) override;

  // Fields. The annotation, field and bead lists hold objects of their own
  // Parts, which number and write them.
  CValueArray<PageAction> actions{1};
  CPtrArray annotations{20};
  double mediaBox[4] = {0, 0, 595, 842};
  CPtrArray beads{2};
  double cropBox[4] = {0, 0, 0, 0};
  CStream content{512};
  CPtrArray fields{50};
  ObjectId* group = nullptr;
  ObjectId* boxColorInfo = nullptr;  // stored objects
  ObjectId* transition = nullptr;
  ObjectId* metadata = nullptr;
  std::unique_ptr<char[]> templateName;  // named templates
  OCGroup* ocg = nullptr;  // owned by the document's optional content
  CObjList<ResourceNameList> resources{32};
  double lastTextX = 0, lastTextY = 0;  // where the last text written ends
  ObjectId* separationInfo = nullptr;
  CResource* thumbnail = nullptr;  // an image of the document
  std::unique_ptr<float[]> artBox, bleedBox;
  int32_t contentNumber = 0;
  int32_t duration = -1;
  uint32_t flags = 0;
  int32_t listIndex = -1;
  std::unique_ptr<double[]> matrix;
  std::unique_ptr<char[]> lastModified;
  int32_t rotate = 0;
  CPage* parentObject = nullptr;
  int32_t treeParent = 0;
  int32_t structParents = -1;
  int32_t structParent = -1;  // a form that is itself a structure element's object
  // The importer saved and restored the state around the content it copied.
  bool wrapsImportedContent = false;
  // One above the largest MCID of imported content: the engine's own tags
  // in this stream number from here.
  int32_t importedMarkEnd = 0;
  uint8_t packedMode = 0;    // 0: content as drawn
  uint32_t unpackedSize = 0;  // content bytes before packing
  CSwapFile* swapFile = nullptr;
  SwappedData swapped;  // the content, when it went to the swap file
  int32_t tabOrder = 3;
  PDFName templateInstantiated;
  std::unique_ptr<float[]> trimBox;
  float userUnit = 1.0f;

 protected:
  explicit CPage(int32_t pageKind) noexcept;
  EngineResult WritePageKeys(CStream& stream, CStringWriter& strings);
  EngineResult WriteTemplateKeys(CStream& stream, CStringWriter& strings);
  EngineResult WriteMatrixIfSet(CStream& stream, const char* format);
  EngineResult WriteLastModified(CStream& stream, CStringWriter& strings);

  ForeignOwned<CContentWriter> contentWriter;  // made on first use

 private:
  CResource* FindColorSpaceNamed(const char* name) const;
  int32_t FindResourceIndex(const CResource* resource) const;
};

// A tiling or shading pattern. Shading patterns refer to their shading and
// ExtGState; tiling patterns carry content like a template.
class CPattern : public CPage {
 public:
  CPattern() noexcept;
  ~CPattern() override;

  void SetParams(CSwapFile* swap, int32_t type, int32_t tiling, double width, double height);
  int32_t AssignNumbers(CPDF& document, int32_t next, bool mark, bool assign) override;

  void* reserved = nullptr;
  CResource* extGState = nullptr;
  CResource* shading = nullptr;
  CResource* colorSpace = nullptr;  // an uncoloured pattern's Pattern space; the document's
  int32_t patternType = 0;  // 0 coloured tiling, 1 uncoloured tiling, 2 shading
  int32_t tilingType = 1;   // written + 1
  float xStep = 0, yStep = 0;
};

}  // namespace ZADADU
