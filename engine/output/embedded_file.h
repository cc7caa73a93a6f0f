// Embedded files: the /Filespec records the EmbeddedFiles tree lists,
// their /EmbeddedFile streams with parameters, and the values a portable
// collection shows for each file. A /Filespec record is shared: the tree
// and the annotations that attach its file may hold one record.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "foundation/alloc.h"
#include "foundation/dual_string.h"
#include "foundation/obj_list.h"
#include "foundation/pdf_name.h"
#include "foundation/stream.h"
#include "output/document_dictionaries.h"
#include "output/name_tree.h"
#include "output/object_id.h"

namespace ZADADU {

// One value of a file under a collection field's key.
struct CollectionItem {
  enum : int32_t { kNumber = 1, kText = 2 };  // a date is a text: a PDF date string

  PDFName key;
  double number = 0;
  std::unique_ptr<DualString> prefix;  // /P; null: none
  std::unique_ptr<DualString> text;
  int32_t kind = 0;
};

// A file's /CI object.
struct CollectionItemList {
  // The item stored under key (with its leading '/'); null when none.
  CollectionItem* Find(const PDFName& key) const;

  ObjectId id;
  CObjList<CollectionItem> items{1};
};

struct EmbeddedFileParams {
  uint8_t checkSum[16] = {};  // MD5 of the stored data
  bool hasCheckSum = false;
  std::string creationDate, modDate;  // PDF dates; empty: none
  int32_t size = 0;                   // /Size; 0: not written
};

// A filter already applied to an embedded file's data.
struct EmbeddedFilter {
  int32_t kind = 0;  // the filter kinds of FilterEntry
  std::unique_ptr<FilterParams> params;
};

// One /EmbeddedFile stream. Records naming one imported stream object hold
// it shared: it is numbered and written once, and stays while one names it.
struct CEmbeddedFileStream {
  ObjectId id;
  CStream data{128};
  bool recompress = false;  // decompressed by a reader: compressed again when written
  int32_t fileSize = 0;     // /DL: the size of the data without filters
  bool declaredByFile = false;  // fileSize and /Params /Size come from an imported file: never trusted
  std::vector<EmbeddedFilter> filters;
  PDFName efKey;    // its key in /EF: always /F
  PDFName subtype;  // the MIME type; empty when unknown
  std::unique_ptr<EmbeddedFileParams> params;
};

// Objects held shared, walked as plain pointers in their order.
template <class T>
class SharedList {
 public:
  class Iterator {
   public:
    explicit Iterator(const std::shared_ptr<T>* at) noexcept : at_(at) {}
    T* operator*() const noexcept { return at_->get(); }
    Iterator& operator++() noexcept {
      ++at_;
      return *this;
    }
    bool operator!=(const Iterator& other) const noexcept { return at_ != other.at_; }

   private:
    const std::shared_ptr<T>* at_;
  };

  SharedList() = default;
  SharedList(const SharedList&) = delete;
  SharedList& operator=(const SharedList&) = delete;

  int32_t GetCount() const noexcept { return static_cast<int32_t>(items_.size()); }
  T* operator[](int32_t index) const noexcept { return items_[static_cast<size_t>(index)].get(); }
  Iterator begin() const noexcept { return Iterator(items_.data()); }
  Iterator end() const noexcept { return Iterator(items_.data() + items_.size()); }
  // The slots themselves, for sorting in place.
  std::shared_ptr<T>* GetItems() noexcept { return items_.data(); }
  const std::shared_ptr<T>& Shared(int32_t index) const noexcept { return items_[static_cast<size_t>(index)]; }

  // Appends item (not null); false when the list cannot grow.
  bool Push(std::shared_ptr<T> item) noexcept {
    try {
      items_.push_back(std::move(item));
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  // Appends a new T held by this list alone; null when out of memory.
  T* AddNew() noexcept {
    if (!MemMayAllocate()) return nullptr;
    try {
      items_.push_back(std::make_shared<T>());
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    return items_.back().get();
  }
  // Drops the entry at index; ignored when out of range.
  void RemoveAt(int32_t index) noexcept {
    if (index < 0 || index >= GetCount()) return;
    items_.erase(items_.begin() + index);
  }

 protected:
  std::vector<std::shared_ptr<T>> items_;
};

// One attached or referenced file.
struct FileSpec {
  ObjectId id;
  std::unique_ptr<CollectionItemList> collectionItems;  // /CI
  DualString description;                               // /Desc
  std::unique_ptr<DualString> dosName;                  // /DOS
  SharedList<CEmbeddedFileStream> streams;              // /EF; an imported stream may be named by many
  DualString fileName;                                  // /F
  bool isURL = false;                                   // /FS/URL
  bool isVolatile = false;                              // /V true
  std::unique_ptr<DualString> macName;                  // /Mac
  DualString key;                                       // its key in the EmbeddedFiles tree
  DualString unicodeFileName;                           // /UF
  std::unique_ptr<DualString> unixName;                 // /Unix
  // Held by the EmbeddedFiles tree: numbered and written with it, annotations
  // sharing it only refer to it. Kept by FileSpecList.
  bool listed = false;
};

// The records of the EmbeddedFiles tree in their order. Each is held
// shared: an annotation attaching the same file keeps it when the entry
// goes, and the entry keeps it when the annotation goes.
class FileSpecList : public SharedList<FileSpec> {
 public:
  FileSpecList() = default;
  ~FileSpecList() {
    for (const std::shared_ptr<FileSpec>& spec : items_) spec->listed = false;
  }

  // Appends spec (not null, not listed yet); false when the list cannot grow.
  bool Push(std::shared_ptr<FileSpec> spec) noexcept {
    FileSpec* added = spec.get();
    if (!SharedList::Push(std::move(spec))) return false;
    added->listed = true;
    return true;
  }
  // Drops the entry at index; ignored when out of range.
  void RemoveAt(int32_t index) noexcept {
    if (index < 0 || index >= GetCount()) return;
    items_[static_cast<size_t>(index)]->listed = false;
    SharedList::RemoveAt(index);
  }
};

// The document's attached files: the EmbeddedFiles tree.
struct CEmbeddedFileList {
  FileSpecList files;
  NameTreeLayout layout;
};

// The portable-collection dictionary and its schema.
struct CollectionField {
  DualString name;  // /N
  PDFName key;      // the schema key
  int32_t column = INT32_MAX;  // /O; INT32_MAX: not set
  int32_t type = 0;            // 0-7, the subtypes of kCollectionSubtypes
  bool editable = false;
  bool visible = true;
};

struct CollectionSortKey {
  bool ascending = true;
  PDFName key;
};

struct Collection {
  ObjectId id;
  std::unique_ptr<DualString> initialDocument;  // /D: the key of the file shown first
  std::unique_ptr<CObjList<CollectionField>> schema;
  std::unique_ptr<CObjList<CollectionSortKey>> sortKeys;
  int32_t view = 0;  // 1 details, 2 tiles, 3 hidden; others: no /View
};

// The written subtypes of the field types 0-7.
extern const char* const kCollectionSubtypes[8];

}  // namespace ZADADU
