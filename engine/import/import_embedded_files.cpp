// The entries of the catalog's name trees taken into the output document:
// attached files (/Filespec dictionaries) with their embedded file streams
// (one copy per checksum; one per stream object, whichever records name
// it), document-level JavaScript and the named page templates.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "document/imported_objects.h"
#include "document/pdf.h"
#include "foundation/number_parse.h"
#include "foundation/token_scanner.h"
#include "import/dict_scan.h"
#include "import/filter_list.h"
#include "import/keyed_entries.h"
#include "import/pdf_import.h"
#include "output/action.h"
#include "output/embedded_file.h"
#include "output/javascript_tree.h"
#include "output/page.h"

namespace ZADADU {

namespace {

// Turns the entries of the source's name trees into objects of the output document. The three tree
// importers each return 0 at once when their importFlags bit is clear or their tree is empty.
// Attachments run from ImportNamedFileSpec (name tree) or ImportFileSpec (other holders) through
// DictContentKey to ShareFileSpec, which looks in fileSpecs before ReadFileSpecKeys reads a new
// record. Stream objects below a record are shared in the same way through embeddedStreams. A
// record's failure travels up as a negative result: ImportEmbeddedFiles skips the entry unless it
// is fatal, while a failing page template ends its loop.
bool IsFatal(EngineResult r) noexcept { return r < 0 && (ErrorCategory(r) & kErrFatal) != 0; }

// True when b is a copy of a: the same file names, and a stream of b
// carries the checksum of a stream of a. Equal bytes under other names are
// other attachments.
bool SameFile(const FileSpec& a, const FileSpec& b) {
  if (!a.fileName.Equals(b.fileName) || !a.unicodeFileName.Equals(b.unicodeFileName)) return false;
  for (const CEmbeddedFileStream* s : a.streams) {
    // A stream without a checksum matches nothing, so a file whose streams carry none is kept even
    // when its names repeat.
    if (!s->params || !s->params->hasCheckSum) continue;
    for (const CEmbeddedFileStream* t : b.streams)
      if (t->params && t->params->hasCheckSum && std::memcmp(s->params->checkSum, t->params->checkSum, 16) == 0)
        return true;
  }
  return false;
}

}  // namespace

// Reads all entries first and compares afterwards, because the checksums SameFile needs are known
// only once a record's streams have been read.
EngineResult CPDFImport::ImportEmbeddedFiles() {
  auto& entries = nameTrees[kTreeEmbeddedFiles];
  if ((importFlags & 0x200000) == 0 || entries.empty()) return 0;
  // With this bit set the attachments are left out, and the document keeps a mark that the source
  // had some.
  if ((importFlags & 0x10000000) != 0) {
    document->flags.embeddedFilesDropped = true;
    return 0;
  }
  // An earlier import may have made the list already; new records are then added behind its files.
  if (!document->embeddedFiles) {
    document->embeddedFiles.reset(new (std::nothrow) CEmbeddedFileList);
    if (!document->embeddedFiles) return kOutOfMemory;
  }
  FileSpecList& files = document->embeddedFiles->files;
  // Records from this position on are new. With before = 2 and five records after the loop,
  // positions 4, 3 and 2 are tested for removal, while 0 and 1 stay whatever they hold.
  const int32_t before = files.GetCount();
  for (const auto& entry : entries)
    if (const EngineResult r = ImportNamedFileSpec(*entry, files); IsFatal(r)) return r;
  // A file the document holds already (the same source imported again,
  // for instance) is attached once.
  for (int32_t i = files.GetCount() - 1; i >= before; --i) {
    // The lower positions include records of this same import, so of two new copies the earlier
    // one stays. Working from the back means RemoveAt does not move a record still to be tested.
    for (int32_t j = 0; j < i; ++j) {
      if (SameFile(*files[j], *files[i])) {
        files.RemoveAt(i);
        // Position i no longer holds the record under test, so the comparison must stop here.
        break;
      }
    }
  }
  // If no entry gave a record, the list goes again, so that a non-null embeddedFiles stands for at
  // least one file.
  if (files.GetCount() == 0) document->embeddedFiles.reset();
  return 0;
}

// The cache key of a dictionary (a /Filespec, a view given in place): "R"
// and its object number, or the text of a direct dictionary with each
// string replaced by its decoded bytes. Strings of an encrypted file are
// encrypted by their holder's key, so one dictionary repeated in many
// annotations reads differently in each; its decrypted content is what
// makes it the same.
EngineResult CPDFImport::DictContentKey(uint32_t number, const ObjectText& dict, std::string& key) {
  try {
    if (number != 0) {
      // A dictionary given as 12 0 R gets the key R12. The text of a direct dictionary starts with
      // << and so cannot meet such a key.
      key = 'R' + std::to_string(number);
      return 0;
    }
    key.clear();
    const uint8_t* p = dict.body;
    while (p < dict.end) {
      const uint8_t c = *p;
      if (c == '%') {
        while (p < dict.end && *p != '\r' && *p != '\n') ++p;
        // A comment counts as white space. One space stands in for it, so that the tokens on both
        // sides do not run together.
        key += ' ';
      } else if (c == '(' || (c == '<' && (dict.end - p < 2 || p[1] != '<'))) {
        const uint8_t* behind = p;
        uint32_t length = 0;
        // ReadString gives a malloc'ed buffer, hence std::free as the deleter. It also sets behind
        // to the first byte after the string.
        const std::unique_ptr<uint8_t, void (*)(void*)> bytes(ReadString(p, dict.end, dict, &length, &behind),
                                                              std::free);
        // If the reader did not move, the rest of the dictionary is taken as this string;
        // otherwise the loop would stay at p forever.
        if (behind <= p) behind = dict.end;
        key += '(';
        if (bytes) {
          // The length goes in front because decoded bytes may hold brackets of their own: (a\)b)
          // becomes (3:a)b), which cannot be taken for a shorter string followed by other text.
          key += std::to_string(length);
          key += ':';
          key.append(reinterpret_cast<const char*>(bytes.get()), length);
        } else if (behind - p > 2) {
          // Not read (nor plainly empty): its text in this holder only, never shared.
          key.append(reinterpret_cast<const char*>(p), static_cast<size_t>(behind - p));
          // The holder's number keeps equal unread text in two objects apart, since under their
          // different keys it may stand for different content. An empty pair of brackets is 2
          // bytes long, skips this branch and stays shareable.
          key += ' ' + std::to_string(dict.number);
        }
        key += ')';
        p = behind;
      } else if (c == '<') {
        // Both signs are taken at once; a second < looked at alone would be read as the start of a
        // hex string.
        key += "<<";
        p += 2;
      } else {
        // Other bytes are copied as they are, white space included, so two dictionaries that
        // differ only in spacing get different keys and separate records.
        key += static_cast<char>(c);
        ++p;
      }
    }
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return 0;
}

// Reads one name tree entry, whose value is either an object or a direct dictionary inside its
// holder. A value that cannot be found or is no dictionary adds nothing and is not an error.
EngineResult CPDFImport::ImportNamedFileSpec(const NameTreeEntry& entry, FileSpecList& list) {
  ObjectText dict = entry.holder;
  if (entry.objectNumber == 0) {
    // Only the range is narrowed. The holder's other fields stay, because strings in a direct
    // value are decrypted with the number of the object they stand in.
    dict.body = entry.arrayStart;
    dict.end = entry.arrayEnd;
  } else if (!GetObject(entry.objectNumber, &dict)) {
    return 0;
  }
  const uint8_t* p = SkipSpacesAndComments(dict.body, dict.end);
  if (dict.end - p < 2 || p[0] != '<' || p[1] != '<') return 0;
  dict.body = p;
  // The range is cut to the dictionary itself, so that the key text and the key scan do not run on
  // into what follows it.
  dict.end = SkipDictOrHexString(p, dict.end);
  std::string key;
  if (const EngineResult r = DictContentKey(entry.objectNumber, dict, key); r < 0)
    return r;
  std::shared_ptr<FileSpec> spec;
  // Passing true for listed gives this entry a record no other list entry holds, which matters
  // because the entry's name is written into the record next.
  if (const EngineResult r = ShareFileSpec(std::move(key), dict, true, spec); r < 0) return r;
  if (entry.name.CopyTo(spec->key) < 0 || !list.Push(spec)) return kOutOfMemory;
  return 0;
}

EngineResult CPDFImport::ImportFileSpec(std::shared_ptr<FileSpec>& out, const ObjectText& holder, const uint8_t* p,
                                        const uint8_t* end) {
  // One /FS dictionary object is one record, written once with its files;
  // so are direct dictionaries of one text (some writers repeat one in
  // every annotation, each naming the same embedded file).
  uint32_t number = 0, generation = 0;
  // The reference is parsed only for the key; ResolveDictionary follows it again for the content.
  // Number 0 marks a direct dictionary, which DictContentKey then keys by its text.
  if (!ParseReference(SkipSpacesAndComments(p, end), end, nullptr, &number, &generation)) number = 0;
  ObjectText dict;
  if (!ResolveDictionary(p, end, holder, &dict)) return kObjectNotFound;
  std::string key;
  if (const EngineResult r = DictContentKey(number, dict, key); r < 0) return r;
  return ShareFileSpec(std::move(key), dict, false, out);
}

// Returns the record cached under key, or reads a new one. A record may serve many other holders
// but one list entry at most, since it has a single name tree key. On failure out may already hold
// a partly read record, so callers must go by the result.
EngineResult CPDFImport::ShareFileSpec(std::string&& key, const ObjectText& dict, bool listed,
                                       std::shared_ptr<FileSpec>& out) {
  const auto cached = fileSpecs.find(key);
  // Say an annotation reads R12 first: it is cached with listed false. The first list entry for 12
  // reuses it and sets listed; a second one fails this test and gets its own record. Later
  // annotations still share the first.
  if (cached != fileSpecs.end() && !(listed && cached->second.listed)) {
    cached->second.listed = cached->second.listed || listed;
    out = cached->second.spec;
    return 0;
  }
  try {
    out = std::make_shared<FileSpec>();
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  out->id.word = 0x40000000;
  // Reading comes before caching, so a record that fails is not stored and the next holder tries
  // it afresh.
  if (const EngineResult r = ReadFileSpecKeys(*out, dict); r < 0) return r;
  // A second entry naming a listed record gets one of its own, not cached.
  if (cached != fileSpecs.end()) return 0;
  try {
    fileSpecs.emplace(std::move(key), SharedFileSpec{out, listed});
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return 0;
}

// Fills spec from the dictionary in one pass. The callback returns where the scan goes on, or null
// to stop it; the switch works on positions in kKeys, so table and cases must change together.
EngineResult CPDFImport::ReadFileSpecKeys(FileSpec& spec, const ObjectText& dict) {
  static const char* const kKeys[] = {"/CI", "/Desc", "/DOS", "/EF",  "/F",    "/FS", "/ID",
                                      "/Mac", "/RF",  "/Type", "/UF", "/Unix", "/V"};
  EngineResult error = 0;
  ForEachKey(dict.body, dict.end, kKeys, 13, [&](int32_t key, const uint8_t* q) -> const uint8_t* {
    // An error set by the previous key ends the scan here, one call later, and the first error is
    // what the caller gets.
    if (error < 0) return nullptr;
    const uint8_t* v = SkipSpacesAndComments(q, dict.end);
    // The slot is filled only after a successful read, so a null slot means the key was missing or
    // unreadable.
    auto optional = [&](std::unique_ptr<DualString>& slot) {
      auto text = std::make_unique<DualString>();
      if (ReadTextString(v, dict.end, dict, *text)) slot = std::move(text);
    };
    switch (key) {
      case 0: error = ImportCollectionItems(spec, dict, v, dict.end); break;
      case 1: ReadTextString(v, dict.end, dict, spec.description); break;
      case 2: optional(spec.dosName); break;
      // A failure among the streams fails the whole record, so no attachment with part of its
      // files is listed.
      case 3: error = ImportEmbeddedFileRefs(spec, dict, v, dict.end); break;
      case 4:
        // The file name is 8-bit text; what Windows-1252 cannot show becomes '?'.
        if (ReadTextString(v, dict.end, dict, spec.fileName) && spec.fileName.wide != nullptr &&
            spec.fileName.ToAnsi() < 0)
          error = kOutOfMemory;
        break;
      case 5: spec.isURL = IsKeywordAt("/URL", v, dict.end); break;
      case 7: optional(spec.macName); break;
      case 10: ReadTextString(v, dict.end, dict, spec.unicodeFileName); break;
      case 11: optional(spec.unixName); break;
      case 12: spec.isVolatile = IsKeywordAt("true", v, dict.end); break;
      // The keys /ID, /RF and /Type are in the table but are read past without being kept.
      default: break;
    }
    return SkipValueToken(v, dict.end);
  });
  return error;
}

// Collects the streams named in an /EF dictionary. The scan position q is moved behind the value
// before any test, so each continue goes on with the next key.
EngineResult CPDFImport::ImportEmbeddedFileRefs(FileSpec& spec, const ObjectText& holder, const uint8_t* p,
                                                const uint8_t* end) {
  ObjectText dict;
  if (!ResolveDictionary(p, end, holder, &dict)) return kObjectNotFound;
  const uint8_t* q = dict.body;
  int32_t depth = 0;
  while (NextKey(&q, dict.end, &depth)) {
    const uint8_t* name = q;
    q = SkipNameChars(name, dict.end);
    const uint8_t* keyEnd = q;
    const uint8_t* v = SkipSpacesAndComments(q, dict.end);
    q = SkipValueToken(v, dict.end);
    uint32_t number = 0, generation = 0;
    if (!ParseReference(v, dict.end, nullptr, &number, &generation)) continue;  // no stream stands there
    // A stream object other records name is theirs too, under whichever
    // key; one record naming it twice (/F and /UF) holds it once, under
    // the key it came by first.
    std::shared_ptr<CEmbeddedFileStream>* cached = nullptr;
    try {
      // The lookup creates an empty slot for a new number. It is filled only after a good read, so
      // after a failure the next record naming this stream tries again.
      cached = &embeddedStreams[number];
    } catch (const std::bad_alloc&) {
      return kOutOfMemory;
    }
    if (*cached) {
      bool held = false;
      // With /F 9 0 R and /UF 9 0 R, the first key reads stream 9 and adds it; the second finds it
      // cached and held here, and adds nothing.
      for (const CEmbeddedFileStream* s : spec.streams) held = held || s == cached->get();
      if (held) continue;
    } else {
      std::shared_ptr<CEmbeddedFileStream> stream(new (std::nothrow) CEmbeddedFileStream);
      if (!stream) return kOutOfMemory;
      stream->id.word = 0x40000000;
      // The key name is stored with the stream, not with the record, so all records sharing the
      // stream see the key under which it was first read.
      if (stream->efKey.Parse(name, keyEnd, nullptr) < 0) return kOutOfMemory;
      if (const EngineResult r = ImportEmbeddedFileStream(*stream, v, dict.end); r < 0) return r;
      // All four must be missing. A stream without data but with a size, a filter or parameters is
      // still kept.
      if (stream->data.GetBufferSize() == 0 && stream->filters.empty() && stream->fileSize == 0 && !stream->params)
        continue;  // nothing stood there
      *cached = std::move(stream);
    }
    if (!spec.streams.Push(*cached)) return kOutOfMemory;
  }
  return 0;
}

// Reads the stream's dictionary first and its data last, since decoding needs the complete filter
// list and the length, and keys may stand in any order.
EngineResult CPDFImport::ImportEmbeddedFileStream(CEmbeddedFileStream& stream, const uint8_t* p, const uint8_t* end) {
  uint32_t n, g;
  if (!ParseReference(SkipSpacesAndComments(p, end), end, nullptr, &n, &g)) return 0;
  ObjectText object;
  if (!GetObject(n, &object)) return kBadGStateFont;
  const uint8_t* body = SkipSpacesAndComments(object.body, object.end);
  if (object.end - body < 2 || body[0] != '<' || body[1] != '<') return kBadGStateFont;
  const uint8_t* dictEnd = SkipDictOrHexString(body, object.end);
  // Sizes the file declares are kept for writing; they size nothing.
  stream.declaredByFile = true;
  static const char* const kKeys[] = {"/DecodeParms", "/DL", "/F",     "/FDecodeParms", "/FFilter", "/Filter",
                                      "/Length",      "/Params", "/Subtype", "/Type"};
  FilterList filters;
  const uint8_t* parms = nullptr;
  // The start value -1 stands for a missing /Length, which together with a zero one is refused
  // before decoding.
  int64_t length = -1;
  EngineResult error = 0;
  ForEachKey(body, dictEnd, kKeys, 10, [&](int32_t key, const uint8_t* q) -> const uint8_t* {
    if (error < 0) return nullptr;
    const uint8_t* v = SkipSpacesAndComments(q, dictEnd);
    switch (key) {
      case 0:
        // Parameters are matched to filters already read. When /DecodeParms stands before /Filter,
        // its position is kept and it is read after the scan.
        if (filters.Count() > 0) error = ReadDecodeParms(filters, v, dictEnd, nullptr);
        else parms = v;
        break;
      case 1: {
        int32_t size;
        // A negative /DL is ignored, leaving fileSize as it was.
        if (ReadIntValue(v, dictEnd, &size) && size >= 0) stream.fileSize = size;
        break;
      }
      case 2: case 3: case 4: error = kReadError; break;  // data in a file of its own
      case 5: error = ReadFilterList(filters, v, dictEnd, nullptr); break;
      case 6: {
        uint32_t value;
        if (!ReadInt(v, dictEnd, &value)) error = kReadError;
        else length = value;
        break;
      }
      case 7: error = ImportEmbeddedFileParams(stream, object, v, dictEnd); break;
      case 8: {
        const uint8_t* s = v;
        // A subtype that cannot be parsed is dropped; the file itself is still imported.
        if (s < dictEnd && *s == '/' && stream.subtype.Parse(s, dictEnd, nullptr) < 0) stream.subtype.Free();
        break;
      }
      default: break;
    }
    return SkipValueToken(v, dictEnd);
  });
  if (error < 0) return error;
  if (parms != nullptr && filters.Count() > 0)
    if (const EngineResult r = ReadDecodeParms(filters, parms, dictEnd, nullptr); r < 0) return r;
  if (length <= 0) return kReadError;
  // An embedded file's data is decrypted with the method for embedded files.
  readingEmbeddedFile = true;
  // DecryptStream chooses its crypt filter by readingEmbeddedFile, so the flag must surround this
  // call closely. It is cleared before the result is tested, or a failed decode would leave later
  // streams under the wrong filter.
  const EngineResult decoded = DecodeStreamData(filters, dictEnd, object.end, length, object, stream.data);
  readingEmbeddedFile = false;
  if (decoded < 0) return decoded;
  try {
    // The filters are copied with their parameters because the FilterList is local, while the
    // stream lives on for writing.
    for (const FilterEntry& entry : filters.entries) {
      EmbeddedFilter filter;
      filter.kind = entry.kind;
      if (entry.params != nullptr) {
        filter.params.reset(new FilterParams(*entry.params));
        // The globals stream belongs to the image import; embedded data never names one.
        filter.params->jbig2Globals = nullptr;
      }
      stream.filters.push_back(std::move(filter));
    }
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return 0;
}

EngineResult CPDFImport::ImportEmbeddedFileParams(CEmbeddedFileStream& stream, const ObjectText& holder,
                                                  const uint8_t* p, const uint8_t* end) {
  // A reference that leads nowhere is an error, but a value that is simply no dictionary is passed
  // over and leaves params null.
  if (IsBrokenReference(p, end)) return kBadGStateFont;
  ObjectText dict;
  if (!ResolveDictionary(p, end, holder, &dict)) return 0;
  stream.params.reset(new (std::nothrow) EmbeddedFileParams);
  if (!stream.params) return kOutOfMemory;
  EmbeddedFileParams& params = *stream.params;
  static const char* const kKeys[] = {"/CheckSum", "/CreationDate", "/ModDate", "/Size"};
  ForEachKey(dict.body, dict.end, kKeys, 4, [&](int32_t key, const uint8_t* q) -> const uint8_t* {
    const uint8_t* v = SkipSpacesAndComments(q, dict.end);
    if (key == 3) {
      int32_t size;
      if (ReadIntValue(v, dict.end, &size)) params.size = size;
    } else {
      const uint8_t* s = v;
      const uint8_t* sEnd = dict.end;
      // Follow moves this copy to the object in which the string really stands, because ReadString
      // decrypts by that object and not by the dictionary naming it.
      ObjectText in = dict;
      uint32_t length = 0;
      uint8_t* bytes = Follow(&s, &sEnd, &in) ? ReadString(s, sEnd, in, &length, nullptr) : nullptr;
      if (bytes != nullptr) {
        if (key == 0) {
          // Only an MD5 sum of 16 bytes is kept.
          if (length == 16) {
            // Setting hasCheckSum is what lets SameFile compare this stream; a sum of another
            // length leaves the stream without one.
            std::memcpy(params.checkSum, bytes, 16);
            params.hasCheckSum = true;
          }
        } else {
          try {
            (key == 1 ? params.creationDate : params.modDate).assign(reinterpret_cast<char*>(bytes), length);
          } catch (const std::bad_alloc&) {
          }
        }
        std::free(bytes);
      }
    }
    return SkipValueToken(v, dict.end);
  });
  return 0;
}

// Reads the /CI dictionary into a list of its own and hands it to spec only when every entry has
// been read, so a failure leaves spec without a partial list.
EngineResult CPDFImport::ImportCollectionItems(FileSpec& spec, const ObjectText& holder, const uint8_t* p,
                                               const uint8_t* end) {
  ObjectText dict;
  if (!ResolveDictionary(p, end, holder, &dict)) return 0;
  std::unique_ptr<CollectionItemList> list(new (std::nothrow) CollectionItemList);
  if (!list) return kOutOfMemory;
  list->id.word = 0x40000000;
  const EngineResult r = ReadKeyedEntries(dict.body, dict.end, list->items, [&](CollectionItem& item, const uint8_t* v) {
    return ImportCollectionItemValue(item, dict, v, dict.end);
  });
  if (r < 0) return r;
  spec.collectionItems = std::move(list);
  return 0;
}

EngineResult CPDFImport::ImportCollectionItemValue(CollectionItem& item, const ObjectText& holder, const uint8_t* p,
                                                   const uint8_t* end) {
  ObjectText in = holder;
  bool followed = false;
  if (!Follow(&p, &end, &in, &followed)) return kObjectNotFound;
  // A direct value belongs to the holder, so its strings must be read with the holder's number.
  if (!followed) in = holder;
  p = SkipSpacesAndComments(p, end);
  if (end - p < 2) return kObjectNotFound;
  auto text = [&](const uint8_t* s, const uint8_t* sEnd, std::unique_ptr<DualString>& slot) {
    auto value = std::make_unique<DualString>();
    if (!ReadTextString(s, sEnd, in, *value)) return false;
    slot = std::move(value);
    return true;
  };
  // The first byte decides the kind: a digit for a number, a string, or a dictionary with the
  // value in /D and a prefix in /P. For example << /D 12 /P (No. ) >> gives kNumber with 12 and
  // the prefix "No. ".
  if (*p >= '0' && *p <= '9') {
    double number;
    if (ReadNumber(p, end, &number)) {
      item.number = number;
      item.kind = CollectionItem::kNumber;
    }
  } else if (*p == '(' || (*p == '<' && p[1] != '<')) {
    if (text(p, end, item.text)) item.kind = CollectionItem::kText;
  } else if (*p == '<') {
    const uint8_t* dictEnd = SkipDictOrHexString(p, end);
    if (const uint8_t* d = FindDictKey("/D", p, dictEnd)) {
      d = SkipSpacesAndComments(d, dictEnd);
      double number;
      // The bounds test guards the byte read when /D is the last thing in the dictionary.
      if (d < dictEnd && (*d == '(' || *d == '<')) {
        if (text(d, dictEnd, item.text)) item.kind = CollectionItem::kText;
      } else if (ReadNumber(d, dictEnd, &number)) {
        item.number = number;
        item.kind = CollectionItem::kNumber;
      }
    }
    if (const uint8_t* pre = FindDictKey("/P", p, dictEnd)) text(pre, dictEnd, item.prefix);
  }
  return 0;
}

// Builds the tree of document scripts from actions read by the common action code. Entries that
// give no JavaScript action are left out.
EngineResult CPDFImport::ImportJavaScripts() {
  auto& entries = nameTrees[kTreeJavaScript];
  if ((importFlags & 0x2000) == 0 || entries.empty()) return 0;
  // Names are compared only when the tree was there before; the entries of a source read into a
  // new tree are not checked against one another.
  const bool existed = document->javaScript != nullptr;
  if (!existed) {
    document->javaScript.reset(new (std::nothrow) JavaScriptNameTree);
    if (!document->javaScript) return kOutOfMemory;
  }
  CObjList<CAction>& scripts = document->javaScript->entries;
  CObjList<CAction>& actions = document->actions;
  for (auto& entry : entries) {
    // A name the document has already keeps the document's script.
    bool clash = false;
    for (int32_t i = 0; existed && i < scripts.GetCount() && !clash; ++i)
      clash = scripts[i]->nameText && scripts[i]->nameText->Equals(entry->name);
    if (clash) continue;
    // The count taken before reading shows whether the read made a new action. With 7 before, 8
    // after and the result at position 7, the action is new and can be moved.
    const int32_t count = actions.GetCount();
    CAction* action = entry->objectNumber != 0
                          ? ReadActionRef(entry->objectNumber)
                          : ImportAction(entry->holder, entry->arrayStart, entry->arrayEnd, nullptr);
    if (action == nullptr || action->type != kActJavaScript) continue;
    std::unique_ptr<CAction> named;
    if (actions.GetCount() == count + 1 && actions[count] == action) {
      // Made for this entry alone: it moves to the script list.
      named.reset(actions.Detach(count));
    } else {
      // The action was in the list before, or its reading added others too, so other holders may
      // use it. The script gets a copy with just the text.
      named.reset(new (std::nothrow) CAction);
      if (!named) return kOutOfMemory;
      named->id.word = 0x40000000;
      named->type = kActJavaScript;
      if (action->text) {
        named->text.reset(new (std::nothrow) DualString);
        if (!named->text || action->text->CopyTo(*named->text) < 0) return kOutOfMemory;
      }
    }
    // A script in the tree stands alone, so a chain taken over from the action is cut.
    named->next = nullptr;
    named->nameText.reset(new (std::nothrow) DualString);
    if (!named->nameText) return kOutOfMemory;
    if (entry->name.CopyTo(*named->nameText) < 0) return kOutOfMemory;
    // The pointer is released after the list has taken it; if Push fails, the unique_ptr still
    // frees the action.
    if (scripts.Push(named.get()) == nullptr) return kOutOfMemory;
    named.release();
  }
  if (scripts.GetCount() == 0) document->javaScript.reset();
  return 0;
}

// Imports each named page into namedTemplates, with the output directed at the new page meanwhile.
// The first failure ends the loop, and templates finished before it stay in the document.
EngineResult CPDFImport::ImportNamedTemplates() {
  auto& entries = nameTrees[kTreeTemplates];
  if ((importFlags & 0x1000000) == 0 || entries.empty()) return 0;
  ImportedObjects* imported = document->Imported();
  if (imported == nullptr) return kOutOfMemory;
  CObjList<CPage>& templates = document->namedTemplates;
  // Template pages bring no article beads.
  importFlags &= ~0x10u;
  const bool useStdFonts = document->GetUseStdFonts();
  document->SetUseStdFonts(true);
  EngineResult result = 0;
  for (auto& entry : entries) {
    // A page must be an object of its own; an entry with a direct value is skipped.
    if (entry->objectNumber == 0) continue;
    CPage* templ = templates.AddNew();
    if (templ == nullptr) {
      result = kOutOfMemory;
      break;
    }
    templ->header.flags |= kObjInUse;
    templ->kind = kPageKindNamedTemplate;
    templ->swapFile = document->swap.get();
    templ->content.SetBlockSize(document->allocBy);
    // The source's object number is tied to the new page before its content is read. Numbers
    // outside the table are left out of it.
    if (entry->objectNumber < imported->pageTable.size()) imported->pageTable[entry->objectNumber] = templ;
    SetOutputTemplate(templ);
    SetOutputPage(templ);
    currentObject = entry->objectNumber;
    EngineResult r = ImportPageObject(0, document->importScaleX, document->importScaleY, false);
    if (r >= 0) r = CopyPageContent(templ->content);
    if (r >= 0) {
      DualString name;
      // The name is stored as 8-bit text, so a wide name is converted first and its length is
      // taken afterwards.
      if (entry->name.CopyTo(name) < 0 || (name.wide != nullptr && name.ToAnsi() < 0)) {
        r = kOutOfMemory;
      } else {
        const uint32_t n = name.length;
        // One byte more than the length holds the closing zero, so an empty name becomes a valid
        // empty string.
        templ->templateName.reset(new (std::nothrow) char[n + 1]);
        if (!templ->templateName) {
          r = kOutOfMemory;
        } else {
          if (n > 0 && name.ansi != nullptr) std::memcpy(templ->templateName.get(), name.ansi, n);
          templ->templateName[n] = 0;
        }
      }
    }
    if (r < 0) {
      // The table entry is cleared before the page is deleted, or it would point to freed memory.
      if (entry->objectNumber < imported->pageTable.size()) imported->pageTable[entry->objectNumber] = nullptr;
      templates.PopDelete();
      result = r;
      break;
    }
  }
  // The loop leaves by break and not by return, so that these resets and the font setting are
  // reached after a failure too.
  SetOutputTemplate(nullptr);
  SetOutputPage(nullptr);
  document->SetUseStdFonts(useStdFonts);
  return result;
}

}  // namespace ZADADU
