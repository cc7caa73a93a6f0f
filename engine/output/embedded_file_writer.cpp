// The numbering and writing of embedded files and of the collection: the
// EmbeddedFiles tree, /Filespec dictionaries with their /CI objects, the
// /EmbeddedFile streams and the /Collection dictionary.
#include <cstring>

#include "document/pdf.h"
#include "foundation/error_codes.h"
#include "output/embedded_file.h"

namespace ZADADU {

// Turns the document's attached files and its collection settings into PDF objects in two passes:
// the numbering methods hand out object numbers, then the writing methods emit objects that refer
// to each other by those numbers. Numbering therefore has to be complete before any writing
// starts. NumberEmbeddedFiles also fixes the order of the list, which the tree numbering and the
// name tree then follow by index. Errors travel as negative results, and a failure midway leaves a
// partly written object in the output stream.
const char* const kCollectionSubtypes[8] = {"/Subtype/CreationDate", "/Subtype/Desc",    "/Subtype/F",
                                            "/Subtype/ModDate",      "/Subtype/Size",    "/Subtype/D",
                                            "/Subtype/N",            "/Subtype/S"};

// Linear search over the exact key bytes. Lengths are compared first, so memcmp stays inside both
// names; if two items carry the same key, the earlier one is returned.
CollectionItem* CollectionItemList::Find(const PDFName& key) const {
  for (CollectionItem* item : items)
    if (item->key.Length() == key.Length() && std::memcmp(item->key.text, key.text, key.Length()) == 0) return item;
  return nullptr;
}

// Takes the next number and returns the following one, or a negative code. A negative input is
// handed straight back, so calls can be chained and checked once at the end.
int32_t CPDF::NumberEmbeddedFiles(int32_t next) {
  if (next < 0 || !embeddedFiles) return next;
  FileSpecList& files = embeddedFiles->files;
  // All keys compare in one form: one UTF-16 key makes them all UTF-16.
  bool wide = false;
  // A key counts as wide only when it has UTF-16 text and no 8-bit text, so an entirely empty key
  // doesn't force the conversion.
  for (FileSpec* spec : files) wide = wide || (spec->key.wide != nullptr && spec->key.ansi == nullptr);
  if (wide) {
    for (FileSpec* spec : files)
      if (spec->key.ansi != nullptr && spec->key.ToUnicode() < 0) return kOutOfMemory;
    // The initial document names a key, so it takes the same form.
    if (collection && collection->initialDocument && collection->initialDocument->ansi != nullptr &&
        collection->initialDocument->ToUnicode() < 0)
      return kOutOfMemory;
  }
  // A PDF name tree is searched by key order, so the list itself is sorted here, before the tree
  // is numbered and written from it.
  const EngineResult sorted = SortByName(
      files, [](const FileSpec& spec) { return KeyOf(spec.key); },
      [](FileSpec& spec, const NameKey& key) { return SetKey(spec.key, key); });
  if (sorted < 0) return sorted;
  // Streams are visited in sorted file order. One shared by several records comes up once for each
  // of them, and its own ObjectId keeps it to a single number.
  for (FileSpec* spec : files)
    for (CEmbeddedFileStream* stream : spec->streams) next = stream->id.AssignNumber(next, false, true);
  return next;
}

int32_t CPDF::NumberEmbeddedFilesTree(int32_t next) {
  // The caller must have checked that embeddedFiles exists. Call this after NumberEmbeddedFiles:
  // the layout depends on the file count, so adding or removing files between here and
  // WriteEmbeddedFilesNameTree would leave the two out of step.
  FileSpecList& files = embeddedFiles->files;
  next = embeddedFiles->layout.Number(next, files.GetCount());
  for (FileSpec* spec : files) {
    next = spec->id.AssignNumber(next, false, true);
    if (spec->collectionItems) next = spec->collectionItems->id.AssignNumber(next, false, true);
  }
  return next;
}

int32_t CPDF::NumberCollection(int32_t next) {
  return collection ? collection->id.AssignNumber(next, false, true) : next;
}

EngineResult CPDF::WriteEmbeddedFilesNameTree() {
  FileSpecList& files = embeddedFiles->files;
  // The first callback writes the key of entry i, encrypted for the tree node that contains it,
  // because PDF string encryption depends on the number of the enclosing object. The second
  // supplies the number of the record the key leads to.
  return WriteNameTree(
      *this, embeddedFiles->layout, files.GetCount(),
      [&](int32_t i, int32_t node) { return files[i]->key.WriteEncrypted(nullptr, 0, *outputStream, security, node); },
      [&](int32_t i) { return files[i]->id.Number(); });
}

EngineResult CPDF::WriteEmbeddedFileSpec(FileSpec* spec) {
  // The tree and an annotation can both ask for the same record; the first request writes it and
  // later ones succeed without output.
  if (spec->id.TestAndSetWritten()) return 0;
  CStream& out = *outputStream;
  const int32_t n = spec->id.Number();
  BeginObject(n);
  // PDF names the type /Filespec; readers warn of any other spelling.
  out.Write("/Type/Filespec", 14);
  if (spec->collectionItems) out.Printf("/CI %d 0 R", spec->collectionItems->id.Number());
  // Absent and empty texts are both left out, so optional names need no test at the call.
  auto writeText = [&](const char* key, DualString* text) -> EngineResult {
    if (text == nullptr || text->IsEmpty()) return 0;
    return text->WriteEncrypted(key, static_cast<uint32_t>(std::strlen(key)), out, security, n);
  };
  EngineResult r = 0;
  if ((r = writeText("/F", &spec->fileName)) < 0 || (r = writeText("/UF", &spec->unicodeFileName)) < 0 ||
      (r = writeText("/DOS", spec->dosName.get())) < 0 || (r = writeText("/Mac", spec->macName.get())) < 0 ||
      (r = writeText("/Unix", spec->unixName.get())) < 0 || (r = writeText("/Desc", &spec->description)) < 0)
    return r;
  if (spec->isURL) out.Write("/FS/URL", 7);
  if (spec->isVolatile) out.Write("/V true", 7);
  bool open = false;
  for (CEmbeddedFileStream* stream : spec->streams) {
    // The /EF dictionary is opened at the first stream in use, so a record without one gets no
    // empty /EF.
    if (!stream->id.InUse()) continue;
    if (!open) out.Write("/EF<<", 5);
    open = true;
    stream->efKey.Write(out);
    out.Printf(" %d 0 R", stream->id.Number());
  }
  if (open) out.Write(">>", 2);
  out.Write(">>\rendobj\r", 10);
  if (!spec->collectionItems) return out.GetError();

  // The /CI values form an object of their own, written right after the record that refers to it.
  // Its strings are encrypted with ci, not with n.
  CollectionItemList& list = *spec->collectionItems;
  const int32_t ci = list.id.Number();
  BeginObject(ci);
  for (CollectionItem* item : list.items) {
    item->key.Write(out);
    if (item->kind != CollectionItem::kNumber && item->kind != CollectionItem::kText) return kUnknownFailure;
    const bool number = item->kind == CollectionItem::kNumber;
    DualString* text = item->text.get();
    // A prefix turns the value into a small dictionary: a number 3 becomes <</D, the number, then
    // /P with the prefix text and >>. Without a prefix the value follows the key directly.
    if (item->prefix) {
      if (number)
        out.Printf("<</D %f", item->number);
      else if ((r = text != nullptr ? text->WriteEncrypted("<</D", 4, out, security, ci) : kUnknownFailure) < 0)
        return r;
      if ((r = item->prefix->WriteEncrypted("/P", 2, out, security, ci)) < 0) return r;
      out.Write(">>", 2);
    } else if (number) {
      // The leading blank keeps the digits from running into the key's name. A string needs none,
      // as it starts with its own delimiter.
      out.Printf(" %f", item->number);
    } else if ((r = text != nullptr ? text->WriteEncrypted(nullptr, 0, out, security, ci) : kUnknownFailure) < 0) {
      return r;
    }
  }
  out.Write(">>\rendobj\r", 10);
  return out.GetError();
}

EngineResult CPDF::WriteEmbeddedFiles() {
  if (!embeddedFiles) return 0;
  for (FileSpec* spec : embeddedFiles->files)
    if (const EngineResult r = WriteEmbeddedFileStreams(spec); r < 0) return r;
  return outputStream->GetError();
}

EngineResult CPDF::WriteEmbeddedFileStreams(FileSpec* spec) {
  CStream& out = *outputStream;
  for (CEmbeddedFileStream* stream : spec->streams) {
    // The use test comes first, so a stream not in use is skipped without being marked as written.
    // The second test stops a shared stream from being written again for another record.
    if (!stream->id.InUse() || stream->id.TestAndSetWritten()) continue;
    const int32_t n = stream->id.Number();
    BeginObject(n);
    out.Write("/Type/EmbeddedFile", 18);
    if (!stream->subtype.IsEmpty()) stream->subtype.WriteKeyed("/Subtype", out);
    if (stream->fileSize != 0) out.Printf("/DL %d", stream->fileSize);
    if (const EmbeddedFileParams* params = stream->params.get()) {
      out.Write("/Params<<", 9);
      if (params->hasCheckSum) {
        out.Write("/CheckSum", 9);
        // The checksum is 16 raw bytes, passed with an explicit length because it may contain
        // zeros, and encrypted like any other string of this object.
        if (const EngineResult r = security.WriteEncryptedString(out, params->checkSum, 16, n); r < 0) return r;
      }
      auto writeDate = [&](const char* key, const std::string& date) -> EngineResult {
        if (date.empty()) return 0;
        return security.WriteKeyAndString(out, key, static_cast<uint32_t>(std::strlen(key)),
                                          reinterpret_cast<const uint8_t*>(date.data()),
                                          static_cast<uint32_t>(date.size()), n);
      };
      if (const EngineResult r = writeDate("/CreationDate", params->creationDate); r < 0) return r;
      if (const EngineResult r = writeDate("/ModDate", params->modDate); r < 0) return r;
      if (params->size != 0) out.Printf("/Size %d", params->size);
      out.Write(">>", 2);
    }
    // Data read back without filters are compressed again as they go out.
    int32_t compression = 0;
    // Existing filters take precedence over recompress: the data go out as stored, with
    // compression 0 and their filters declared. With no filters and recompress clear, the entry
    // list is empty and the data stay uncompressed. The remaining case uses level 3. The entries
    // borrow the parameter pointers, which the stream keeps owning.
    if (!stream->filters.empty() || !stream->recompress) {
      std::vector<FilterEntry> entries;
      for (const EmbeddedFilter& filter : stream->filters) entries.push_back({filter.kind, filter.params.get()});
      if (const EngineResult r = WriteFilterEntries(entries.data(), static_cast<int32_t>(entries.size()), out); r < 0)
        return r;
    } else {
      compression = 3;
    }
    // The dictionary is still open here, with no closing marks written by this method; this call
    // takes over from that point with the data.
    if (const EngineResult r = security.WriteMetadataStream(stream->data, out, 0, compression, n, 1, 0); r < 0)
      return r;
  }
  return out.GetError();
}

// Needs the number given by NumberCollection. There is no written mark here, so each call emits
// the object again.
EngineResult CPDF::WriteCollection() {
  if (!collection) return 0;
  Collection& c = *collection;
  CStream& out = *outputStream;
  const int32_t n = c.id.Number();
  BeginObject(n);
  if (c.initialDocument)
    if (const EngineResult r = c.initialDocument->WriteEncrypted("/D", 2, out, security, n); r < 0) return r;
  if (c.schema) {
    out.Write("/Schema<<", 9);
    for (CollectionField* field : *c.schema) {
      // Fields are made with types 0-7 only.
      if (field->type < 0 || field->type > 7) return kUnknownFailure;
      field->key.Write(out);
      out.Write("<<", 2);
      out.Write(kCollectionSubtypes[field->type], static_cast<uint32_t>(std::strlen(kCollectionSubtypes[field->type])));
      if (const EngineResult r = field->name.WriteEncrypted("/N", 2, out, security, n); r < 0) return r;
      // Column 0 is a real position and is written; only INT32_MAX means unset.
      if (field->column != INT32_MAX) out.Printf("/O %d", field->column);
      // PDF takes fields as visible and not editable by default, so only departures from that are
      // written.
      if (!field->visible) out.Write("/V false", 8);
      if (field->editable) out.Write("/E true", 7);
      out.Write(">>", 2);
    }
    out.Write(">>", 2);
  }
  if (c.sortKeys && c.sortKeys->GetCount() > 0) {
    CObjList<CollectionSortKey>& keys = *c.sortKeys;
    // Several keys need arrays, a single key plain values. Keys /Name ascending and /Size
    // descending give /S[/Name/Size]/A[true false], while /Size descending alone gives /S/Size/A
    // false.
    if (keys.GetCount() > 1) {
      out.Write("/Sort<</S[", 10);
      bool descending = false;
      for (CollectionSortKey* key : keys) {
        key->key.Write(out);
        descending = descending || !key->ascending;
      }
      out.Write("]", 1);
      // Ascending is the PDF default, so /A is dropped when no key descends. Once one does, every
      // key gets a value, since the two arrays are matched by position.
      if (descending) {
        out.Write("/A[", 3);
        for (int32_t i = 0; i < keys.GetCount(); ++i) {
          const char* value = keys[i]->ascending ? (i == 0 ? "true" : " true") : (i == 0 ? "false" : " false");
          out.Write(value, static_cast<uint32_t>(std::strlen(value)));
        }
        out.Write("]", 1);
      }
    } else {
      out.Write("/Sort<<", 7);
      keys[0]->key.WriteKeyed("/S", out);
      if (!keys[0]->ascending) out.Write("/A false", 8);
    }
    out.Write(">>", 2);
  }
  static const char* const kViews[] = {"/View/D", "/View/T", "/View/H"};
  // The view number is one above the table index, so 2 selects /View/T. The fixed length 7 relies
  // on all three entries being equally long.
  if (c.view >= 1 && c.view <= 3) out.Write(kViews[c.view - 1], 7);
  out.Write(">>\rendobj\r", 10);
  return out.GetError();
}

}  // namespace ZADADU
