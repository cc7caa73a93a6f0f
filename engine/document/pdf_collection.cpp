// The portable collection: the collection dictionary, its schema of
// columns and sort key, the values each embedded file shows in them, the
// initial document, and the check that values and columns agree.
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>

#include "document/pdf.h"
#include "foundation/error_codes.h"
#include "foundation/text_convert.h"
#include "output/annotation.h"
#include "output/embedded_file.h"

namespace ZADADU {

namespace {

// Reported by CreateColItemDate when the time is not 0 but FormatPDFDate has no text for it; a
// time of 0 is refused with kInvalidValue before that.
constexpr EngineResult kInvalidDate = MakeError(kErrArgument, 343);
// Shares its number with the warning below and differs in class: CheckCollection stops with this
// one, while the warning accompanies a value that is dropped so that the close can go on.
constexpr EngineResult kItemTypeMismatch = MakeError(kErrState, 344);
// At the close a value of the wrong kind is left out, with this warning.
constexpr EngineResult kItemLeftOut = MakeError(kErrWarning, 344);
constexpr EngineResult kNoCollection = MakeError(kErrState, 346);
constexpr EngineResult kSameColumn = MakeError(kErrArgument, 347);

bool IsEmpty(const char* text) { return text == nullptr || *text == 0; }
bool IsEmpty(const char16_t* text) { return text == nullptr || *text == 0; }
uint32_t TextLength(const char* text) { return static_cast<uint32_t>(std::strlen(text)); }
uint32_t TextLength(const char16_t* text) { return static_cast<uint32_t>(WStrLen(text)); }

// True only for a name held as UTF-16 alone; a name that also has an 8-bit form counts as
// different. The length is compared first so that memcmp stays within both strings, and it counts
// units, hence the factor of two bytes.
bool Equals(const DualString& a, const char16_t* b) {
  const size_t n = WStrLen(b);
  return a.wide != nullptr && a.ansi == nullptr && a.length == n && std::memcmp(a.wide, b, n * sizeof(char16_t)) == 0;
}

}  // namespace

// Makes the collection on the first call and only changes its view on later ones. The version and
// page mode are therefore set once, and a page mode chosen after the first call survives another
// call.
EngineResult CPDF::CreateCollection(int32_t view) {
  if (!collection) {
    collection.reset(new (std::nothrow) Collection);
    if (!collection) return ReportError(kOutOfMemory, "CreateCollection");
    if (pdfVersion < 7) pdfVersion = 7;
    catalog.pageMode = 5;  // the attachments panel
  }
  collection->view = view;
  return 0;
}

// The item of the file under key, made when missing; null after a report.
CollectionItem* CPDF::CollectionItemFor(int32_t file, const char* key, const char* operation, EngineResult* error) {
  // The file is checked before the key, so a call with both wrong reports kInvalidHandle. Callers
  // rely on this order when they leave a bad file or key for this method to report.
  FileSpec* spec = EmbeddedFileAt(file);
  if (spec == nullptr) {
    *error = ReportError(kInvalidHandle, operation);
    return nullptr;
  }
  if (IsEmpty(key)) {
    *error = ReportError(kNullString, operation);
    return nullptr;
  }
  PDFName name;
  // The item list is made on first use, so a file without collection values has none and readers
  // must test for null.
  if (!spec->collectionItems) spec->collectionItems.reset(new (std::nothrow) CollectionItemList);
  if (!spec->collectionItems || name.Set(key, static_cast<uint32_t>(std::strlen(key)), false) < 0) {
    *error = ReportError(kOutOfMemory, operation);
    return nullptr;
  }
  // One item per key: setting a value again under the same key changes the item found here instead
  // of adding a second one.
  if (CollectionItem* item = spec->collectionItems->Find(name)) return item;
  CollectionItem* item = spec->collectionItems->items.AddNew();
  if (item == nullptr || name.CopyTo(item->key) < 0) {
    // Takes the new item off again when its key could not be copied, because an item without a key
    // must not stay in the list.
    if (item != nullptr) spec->collectionItems->items.PopDelete();
    *error = ReportError(kOutOfMemory, operation);
    return nullptr;
  }
  return item;
}

// Shared by the 8-bit and UTF-16 text setters and by the date setter, so a date is stored as
// kText. Empty text is reported here only for a valid file; with a bad file handle
// CollectionItemFor reports the handle instead.
template <class Char>
EngineResult CPDF::SetCollectionText(int32_t file, const char* key, const Char* text, const Char* prefix,
                                     const char* operation) {
  if (EmbeddedFileAt(file) != nullptr && IsEmpty(text)) return ReportError(kNullString, operation);
  EngineResult error = 0;
  CollectionItem* item = CollectionItemFor(file, key, operation, &error);
  if (item == nullptr) return error;
  std::unique_ptr<DualString> value;
  // The new text is built aside and moved in after both conversions succeed, so running out of
  // memory leaves the item's previous text and kind in place.
  if (SetTextIfGiven(value, text) < 0 || SetTextIfGiven(item->prefix, prefix) < 0) return ReportError(kOutOfMemory, operation);
  item->text = std::move(value);
  item->kind = CollectionItem::kText;
  return 0;
}

EngineResult CPDF::CreateColItemStringA(int32_t file, const char* key, const char* text, const char* prefix) {
  return SetCollectionText(file, key, text, prefix, "CreateColItemString");
}

EngineResult CPDF::CreateColItemStringW(int32_t file, const char* key, const char16_t* text, const char16_t* prefix) {
  return SetCollectionText(file, key, text, prefix, "CreateColItemString");
}

EngineResult CPDF::CreateColItemNumber(int32_t file, const char* key, double number, const char* prefix) {
  static const char kOp[] = "CreateColItemNumber";
  // A number the file cannot hold is refused rather than written clamped.
  if (!std::isfinite(number)) return ReportError(kInvalidValue, kOp);
  EngineResult error = 0;
  CollectionItem* item = CollectionItemFor(file, key, kOp, &error);
  if (item == nullptr) return error;
  if (SetTextIfGiven(item->prefix, prefix) < 0) return ReportError(kOutOfMemory, kOp);
  // An item holds either text or a number. The old text goes when a number is set, and kind tells
  // CheckCollection which of the two applies.
  item->text.reset();
  item->number = number;
  item->kind = CollectionItem::kNumber;
  return 0;
}

EngineResult CPDF::CreateColItemDate(int32_t file, const char* key, int64_t time, const char* prefix) {
  static const char kOp[] = "CreateColItemDate";
  // The time is judged only when file and key are usable. Otherwise the date stays empty and
  // SetCollectionText reports the handle or the empty string, so those errors come before a bad
  // time.
  if (EmbeddedFileAt(file) != nullptr && !IsEmpty(key)) {
    if (time == 0) return ReportError(kInvalidValue, kOp);
    if (FormatPDFDate(time) == nullptr) return ReportError(kInvalidDate, kOp);
  }
  const char* text = EmbeddedFileAt(file) != nullptr && !IsEmpty(key) ? FormatPDFDate(time) : nullptr;
  // Holds the formatted date in a string of its own for the call below, and turns a null result
  // into empty text.
  const std::string date = text != nullptr ? text : "";
  return SetCollectionText(file, key, date.c_str(), prefix, kOp);
}

EngineResult CPDF::SetColDefFile(int32_t file) {
  static const char kOp[] = "SetColDefFile";
  if (!collection) return ReportError(kNoCollection, kOp);
  FileSpec* spec = EmbeddedFileAt(file);
  if (spec == nullptr) return ReportError(kInvalidHandle, kOp);
  // Stores a copy of the file's key, not a pointer to its record. A later call overwrites the
  // copy, so the last file set is the initial document.
  if (!collection->initialDocument) collection->initialDocument.reset(new (std::nothrow) DualString);
  if (!collection->initialDocument || spec->key.CopyTo(*collection->initialDocument) < 0)
    return ReportError(kOutOfMemory, kOp);
  return 0;
}

// Compares each file's item with the type of the column it belongs to, then looks for columns
// sharing a position. With closing false the first mismatch ends the check with an error; with
// closing true the item is removed, a warning is reported and the check goes on.
EngineResult CPDF::CheckCollection(bool closing) {
  static const char kOp[] = "CheckCollection";
  if (!embeddedFiles) return 0;
  if (!collection) {
    // Items mean nothing outside a collection, but an attachment annotation
    // sharing the record keeps its own.
    std::unordered_set<const FileSpec*> attached;
    try {
      for (CAnnotation* annot : annotations)
        if (annot->type == kAnnotFileAttach)
          if (const FileSpec* file = static_cast<CFileAttachAnnot*>(annot)->file.get()) attached.insert(file);
    } catch (const std::bad_alloc&) {
      return ReportError(kOutOfMemory, kOp);
    }
    for (FileSpec* spec : embeddedFiles->files)
      if (attached.count(spec) == 0) spec->collectionItems.reset();
    return 0;
  }
  if (!collection->schema) return 0;
  CObjList<CollectionField>& schema = *collection->schema;
  for (CollectionField* field : schema) {
    // Type 6 needs a number, types 5 and 7 need text. The other types take no item value, so 0
    // makes the file loop below end at once.
    const int32_t expected = field->type == 6 ? CollectionItem::kNumber
                             : field->type == 5 || field->type == 7 ? CollectionItem::kText
                                                                      : 0;
    for (FileSpec* spec : embeddedFiles->files) {
      if (expected == 0) break;
      if (!spec->collectionItems) continue;
      const CollectionItem* item = spec->collectionItems->Find(field->key);
      // A file without an item for this column is fine; only an item of another kind counts as a
      // mismatch.
      if (item == nullptr || item->kind == expected) continue;
      const std::string key(field->key.text + 1, field->key.Length() - 1);
      if (!closing) return ReportError(kItemTypeMismatch, kOp, key.c_str());
      CObjList<CollectionItem>& items = spec->collectionItems->items;
      // Find gives a pointer but removal needs an index, so the item is looked up again by
      // address. The loop must stop after the removal, since the later indexes have shifted.
      for (int32_t i = 0; i < items.GetCount(); ++i)
        if (items[i] == item) {
          items.RemoveAt(i);
          break;
        }
      const EngineResult r = ReportError(kItemLeftOut, kOp, key.c_str());
      if (AbortPending()) return r;
    }
    // INT32_MAX marks a field without a position, and several fields may have it. All other
    // columns must be unique.
    if (field->column == INT32_MAX) continue;
    // This error is returned when closing as well; CloseFile ends on it only if AbortPending says
    // so.
    for (CollectionField* other : schema)
      if (other != field && other->column == field->column) return ReportError(kSameColumn, kOp, field->column);
  }
  return 0;
}

// Adds a column to the schema or updates the one with the same key. Types 5 to 7 show item values
// and need a key from the caller; the others take their key from the name, so a second call with
// the same name reaches the same field.
template <class Char>
EngineResult CPDF::CreateCollectionField(int32_t type, int32_t column, const Char* name, const char* key,
                                         bool visible, bool editable) {
  static const char kOp[] = "CreateCollectionField";
  const bool valued = type >= 5 && type <= 7;
  if (IsEmpty(name) || (valued && IsEmpty(key))) return ReportError(kNullString, kOp);
  // The writer knows the subtypes of types 0-7 only.
  if (type < 0 || type > 7) return ReportError(kEnumNotDefined, kOp);
  // A field can be created before CreateCollection was called; the collection then starts with
  // view 2.
  if (!collection)
    if (const EngineResult r = CreateCollection(2); r < 0) return r;
  if (!collection->schema) collection->schema.reset(new (std::nothrow) CObjList<CollectionField>(10));
  if (!collection->schema) return ReportError(kOutOfMemory, kOp);
  constexpr bool kWide = std::is_same_v<Char, char16_t>;
  const uint32_t nameLength = TextLength(name);

  // The new field's name and key; keys are unique in the schema.
  std::unique_ptr<CollectionField> field(new (std::nothrow) CollectionField);
  if (!field) return ReportError(kOutOfMemory, kOp);
  EngineResult r;
  if constexpr (kWide)
    r = field->name.SetW(name, nameLength);
  else
    r = field->name.SetA(name, nameLength);
  if (r >= 0 && valued) {
    r = field->key.Set(key, static_cast<uint32_t>(std::strlen(key)), false);
  } else if (r >= 0) {
    if constexpr (kWide) {
      // A name is bytes: UTF-16 names become UTF-8, written with escapes.
      const std::string utf8 = Utf16ToUtf8(name);
      r = field->key.Set(utf8.data(), static_cast<uint32_t>(utf8.size()), false);
      field->key.lengthAndFlags |= PDFName::kFromFile;
    } else {
      r = field->key.Set(name, nameLength, false);
    }
  }
  if (r < 0) return ReportError(kOutOfMemory, kOp);

  // Each key has a column of its own, and a position shows one column.
  auto sameKey = [&](const CollectionField* old) {
    return old->key.Length() == field->key.Length() &&
           std::memcmp(old->key.text, field->key.text, field->key.Length()) == 0;
  };
  // Checked before an existing field is touched, so a refused call changes none. If key A sits at
  // column 2, a call for key B with column 2 fails, while another call for A with column 2 passes.
  if (column >= 0)
    for (const CollectionField* old : *collection->schema)
      if (old->column == column && !sameKey(old)) return ReportError(kSameColumn, kOp, column);
  for (CollectionField* old : *collection->schema) {
    if (!sameKey(old)) continue;
    if constexpr (kWide) {
      if (!Equals(old->name, name)) r = old->name.SetW(name, nameLength);
    } else {
      if (!EqualsNoCase(old->name, name)) r = old->name.SetA(name, nameLength);
      old->type = type;
    }
    if (r < 0) return ReportError(kOutOfMemory, kOp);
    // A negative column means no choice: an existing field stays where it is, and a new one keeps
    // its initial column.
    if (column >= 0) old->column = column;
    old->visible = visible;
    old->editable = editable;
    return 0;
  }

  field->type = type;
  field->visible = visible;
  field->editable = editable;
  if (column >= 0) field->column = column;
  if (collection->schema->Push(field.release()) == nullptr) return ReportError(kOutOfMemory, kOp);
  // The index of the new field, 0 for the first one. SetColSortField takes this index, not the
  // column number.
  return collection->schema->GetCount() - 1;
}

EngineResult CPDF::CreateCollectionFieldA(int32_t type, int32_t column, const char* name, const char* key,
                                          bool visible, bool editable) {
  return CreateCollectionField(type, column, name, key, visible, editable);
}

EngineResult CPDF::CreateCollectionFieldW(int32_t type, int32_t column, const char16_t* name, const char* key,
                                          bool visible, bool editable) {
  return CreateCollectionField(type, column, name, key, visible, editable);
}

EngineResult CPDF::SetColSortField(int32_t position, bool ascending) {
  static const char kOp[] = "SetColSortField";
  if (!collection) return ReportError(kNoCollection, kOp);
  if (!collection->schema || position < 0 || position >= collection->schema->GetCount())
    return ReportError(kInvalidHandle, kOp);
  // The new sort list is complete before it replaces the old one, so a failure keeps the previous
  // sorting. It holds a single key: each successful call replaces the earlier choice.
  std::unique_ptr<CObjList<CollectionSortKey>> keys(new (std::nothrow) CObjList<CollectionSortKey>(10));
  CollectionSortKey* key = keys ? keys->AddNew() : nullptr;
  if (key == nullptr || (*collection->schema)[position]->key.CopyTo(key->key) < 0)
    return ReportError(kOutOfMemory, kOp);
  key->ascending = ascending;
  collection->sortKeys = std::move(keys);
  return 0;
}

}  // namespace ZADADU
