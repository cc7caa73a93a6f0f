#include "document/raw_object_edit.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "foundation/format.h"
#include "import/dict_scan.h"
#include "import/import_errors.h"
#include "output/document_dictionaries.h"

namespace ZADADU {

namespace {

// A place in the chunk list: a byte offset in a chunk of tokens, or 0 for
// the start of any other chunk (a string, a reference: one value each).
struct Place {
  int32_t chunk = 0;
  int32_t offset = 0;
};

bool IsTextChunk(const ImportedDataChunk& c) {
  return c.kind == ImportedDataChunk::kTokens || c.kind == ImportedDataChunk::kTokensBlank ||
         c.kind == ImportedDataChunk::kVerbatim;
}

bool IsBlankByte(uint8_t c) { return c <= 0x20; }
bool IsDelimiterByte(uint8_t c) { return c != 0 && std::strchr("()[]<>/%{}", c) != nullptr; }

// One token of the stored syntax: an opening or closing bracket, a name or
// any other single value.
struct Token {
  enum Type { kOpen, kClose, kName, kOther, kEnd };
  Type type = kEnd;
  Place start, end;  // end: just behind the token
};

class TokenReader {
 public:
  explicit TokenReader(const RawObject& raw) : raw_(raw) {}

  Token Next() {
    Token t;
    while (at_.chunk < raw_.chunks.GetCount()) {
      const ImportedDataChunk& c = *raw_.chunks[at_.chunk];
      if (c.kind == ImportedDataChunk::kStreamData) break;  // the dictionary ends here
      if (!IsTextChunk(c)) {
        t.type = Token::kOther;
        t.start = at_;
        t.end = at_ = Place{at_.chunk + 1, 0};
        return t;
      }
      const uint8_t* d = c.data;
      const int32_t n = d != nullptr ? c.length : 0;
      int32_t i = at_.offset;
      while (i < n && (IsBlankByte(d[i]) || d[i] == '%')) {
        if (d[i] == '%')
          while (i < n && d[i] != '\r' && d[i] != '\n') ++i;
        else
          ++i;
      }
      if (i >= n) {
        at_ = Place{at_.chunk + 1, 0};
        continue;
      }
      t.start = Place{at_.chunk, i};
      const uint8_t b = d[i];
      if ((b == '<' || b == '>') && i + 1 < n && d[i + 1] == b) {
        t.type = b == '<' ? Token::kOpen : Token::kClose;
        i += 2;
      } else if (b == '[' || b == '{') {
        t.type = Token::kOpen;
        ++i;
      } else if (b == ']' || b == '}') {
        t.type = Token::kClose;
        ++i;
      } else if (b == '(') {
        t.type = Token::kOther;
        int32_t depth = 0;
        for (; i < n; ++i) {
          if (d[i] == '\\') {
            ++i;
          } else if (d[i] == '(') {
            ++depth;
          } else if (d[i] == ')' && --depth == 0) {
            ++i;
            break;
          }
        }
      } else if (b == '<') {
        t.type = Token::kOther;
        while (i < n && d[i] != '>') ++i;
        if (i < n) ++i;
      } else {
        t.type = b == '/' ? Token::kName : Token::kOther;
        ++i;
        while (i < n && !IsBlankByte(d[i]) && !IsDelimiterByte(d[i])) ++i;
      }
      if (i > n) i = n;
      t.end = at_ = Place{at_.chunk, i};
      return t;
    }
    t.type = Token::kEnd;
    t.start = t.end = at_;
    return t;
  }

  // The name token's text with its escapes decoded, slash included.
  std::string NameText(const Token& t) const {
    const ImportedDataChunk& c = *raw_.chunks[t.start.chunk];
    std::string name;
    ReadName(c.data + t.start.offset, c.data + t.end.offset, name);
    return "/" + name;
  }

 private:
  const RawObject& raw_;
  Place at_;
};

// Where key's entry lies in the top-level dictionary, or where a new entry
// goes (before its closing ">>", or before the stream data).
struct EntrySpan {
  bool found = false;
  Place start, end;
};

bool FindEntry(const RawObject& raw, const char* key, EntrySpan* span) {
  TokenReader reader(raw);
  Token t = reader.Next();
  if (t.type != Token::kOpen) return false;
  {
    const ImportedDataChunk& c = *raw.chunks[t.start.chunk];
    if (c.data[t.start.offset] != '<') return false;
  }
  for (;;) {
    t = reader.Next();
    if (t.type == Token::kEnd || t.type == Token::kClose) {
      span->found = false;
      span->start = span->end = t.start;
      return true;
    }
    if (t.type != Token::kName) continue;  // not a key: passed over
    const bool match = reader.NameText(t) == key;
    const Place keyStart = t.start;
    Token value = reader.Next();
    if (value.type == Token::kEnd) {
      span->found = false;
      span->start = span->end = value.start;
      return true;
    }
    if (value.type == Token::kClose) {
      // A key without a value: it is dropped with a new entry.
      if (match) {
        span->found = true;
        span->start = keyStart;
        span->end = value.start;
        return true;
      }
      span->found = false;
      span->start = span->end = value.start;
      return true;
    }
    if (value.type == Token::kOpen) {
      for (int32_t depth = 1; depth > 0;) {
        value = reader.Next();
        if (value.type == Token::kEnd) return false;
        if (value.type == Token::kOpen) ++depth;
        if (value.type == Token::kClose) --depth;
      }
    }
    if (match) {
      span->found = true;
      span->start = keyStart;
      span->end = value.end;
      return true;
    }
  }
}

ImportedDataChunk* NewChunk(int32_t kind, const void* bytes, uint32_t n) {
  auto* chunk = new (std::nothrow) ImportedDataChunk;
  if (chunk == nullptr) return nullptr;
  chunk->kind = kind;
  if (chunk->SetData(bytes, n) < 0) {
    delete chunk;
    return nullptr;
  }
  return chunk;
}

// Replaces what lies between start and end by the chunks made (which the
// list takes over). 0 or kOutOfMemory (nothing changed).
EngineResult Splice(RawObject& raw, Place start, Place end, std::vector<ImportedDataChunk*>& made) {
  std::vector<ImportedDataChunk*> result;
  auto dropMade = [&]() {
    for (ImportedDataChunk* c : made) delete c;
    made.clear();
  };
  try {
    const int32_t count = raw.chunks.GetCount();
    result.reserve(static_cast<size_t>(count) + made.size() + 2);
    ImportedDataChunk* prefix = nullptr;
    ImportedDataChunk* suffix = nullptr;
    if (start.chunk < count && start.offset > 0) {
      const ImportedDataChunk& c = *raw.chunks[start.chunk];
      prefix = NewChunk(c.kind, c.data, static_cast<uint32_t>(start.offset));
      if (prefix == nullptr) {
        dropMade();
        return kOutOfMemory;
      }
    }
    const bool endInText = end.chunk < count && IsTextChunk(*raw.chunks[end.chunk]);
    if (endInText && end.offset < raw.chunks[end.chunk]->length) {
      const ImportedDataChunk& c = *raw.chunks[end.chunk];
      suffix = NewChunk(c.kind, c.data + end.offset, static_cast<uint32_t>(c.length - end.offset));
      if (suffix == nullptr) {
        delete prefix;
        dropMade();
        return kOutOfMemory;
      }
    }
    // The chunks from start's to end's are replaced; a chunk that is no
    // text and where end lies at its start stays.
    const int32_t lastReplaced = endInText ? end.chunk : end.chunk - 1;
    std::vector<ImportedDataChunk*> old;
    old.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) old.push_back(raw.chunks[i]);
    for (int32_t i = 0; i < start.chunk && i < count; ++i) result.push_back(old[i]);
    if (prefix != nullptr) result.push_back(prefix);
    for (ImportedDataChunk* c : made) result.push_back(c);
    if (suffix != nullptr) result.push_back(suffix);
    for (int32_t i = lastReplaced + 1; i < count; ++i) result.push_back(old[i]);
    // From here nothing allocates but the list's own storage, which holds
    // count entries already; it grows only by what was made.
    while (raw.chunks.GetCount() > 0) raw.chunks.Detach(raw.chunks.GetCount() - 1);
    for (ImportedDataChunk* c : result) {
      if (raw.chunks.PushRaw(c) < 0) {
        // Out of memory halfway: what could not be listed is lost to the
        // object, but no chunk leaks.
        for (size_t i = static_cast<size_t>(raw.chunks.GetCount()); i < result.size(); ++i) delete result[i];
        for (int32_t i = start.chunk; i <= lastReplaced && i < count; ++i) delete old[i];
        made.clear();
        return kOutOfMemory;
      }
    }
    for (int32_t i = start.chunk; i <= lastReplaced && i < count; ++i) delete old[i];
    made.clear();
    return 0;
  } catch (const std::bad_alloc&) {
    dropMade();
    return kOutOfMemory;
  }
}

// The key as the name writer spells it.
std::string KeyText(const char* key) {
  std::string text(3 * std::strlen(key) + 4, '\0');
  const int32_t n = FormatText(text.data(), text.data() + text.size() - 1, "%n", key);
  text.resize(static_cast<size_t>(n));
  return text;
}

EngineResult SetEntry(RawObject& dict, const char* key, std::vector<ImportedDataChunk*>& made) {
  EntrySpan span;
  if (!FindEntry(dict, key, &span)) {
    for (ImportedDataChunk* c : made) delete c;
    made.clear();
    return kBadDictionary;
  }
  return Splice(dict, span.start, span.found ? span.end : span.start, made);
}

// Sets key to its name followed by the value chunk, which it takes over;
// a null value means out of memory.
EngineResult SetKeyTo(RawObject& dict, const char* key, ImportedDataChunk* value) {
  std::unique_ptr<ImportedDataChunk> owned(value);
  const std::string text = KeyText(key);
  std::unique_ptr<ImportedDataChunk> name(
      NewChunk(ImportedDataChunk::kTokens, text.data(), static_cast<uint32_t>(text.size())));
  if (name == nullptr || owned == nullptr) return kOutOfMemory;
  std::vector<ImportedDataChunk*> made;
  try {
    made.reserve(2);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  made.push_back(name.release());
  made.push_back(owned.release());
  return SetEntry(dict, key, made);
}

}  // namespace

RawObject* FindRawReference(const RawObject& dict, const char* key) {
  EntrySpan span;
  if (!FindEntry(dict, key, &span) || !span.found) return nullptr;
  // The value starts at the first chunk behind the key's token.
  TokenReader reader(dict);
  for (Token t = reader.Next(); t.type != Token::kEnd; t = reader.Next()) {
    if (t.start.chunk < span.start.chunk || (t.start.chunk == span.start.chunk && t.start.offset <= span.start.offset))
      continue;
    if (t.start.chunk > span.end.chunk || (t.start.chunk == span.end.chunk && t.start.offset >= span.end.offset))
      return nullptr;
    const ImportedDataChunk& c = *dict.chunks[t.start.chunk];
    if (t.type == Token::kOpen && c.data[t.start.offset] == '[') continue;
    if (c.kind == ImportedDataChunk::kReference) return c.target;
    return nullptr;
  }
  return nullptr;
}

bool HasRawKey(const RawObject& dict, const char* key) {
  EntrySpan span;
  return FindEntry(dict, key, &span) && span.found;
}

EngineResult SetRawKey(RawObject& dict, const char* key, const char* value) {
  const std::string text = KeyText(key) + " " + value;
  std::vector<ImportedDataChunk*> made;
  ImportedDataChunk* chunk = NewChunk(ImportedDataChunk::kTokens, text.data(), static_cast<uint32_t>(text.size()));
  if (chunk == nullptr) return kOutOfMemory;
  made.push_back(chunk);
  return SetEntry(dict, key, made);
}

EngineResult SetRawKeyString(RawObject& dict, const char* key, const uint8_t* bytes, uint32_t n) {
  return SetKeyTo(dict, key, NewChunk(ImportedDataChunk::kString, bytes, n));
}

EngineResult SetRawKeyReference(RawObject& dict, const char* key, RawObject* target) {
  auto* reference = new (std::nothrow) ImportedDataChunk;
  if (reference != nullptr) {
    reference->kind = ImportedDataChunk::kReference;
    reference->target = target;
  }
  return SetKeyTo(dict, key, reference);
}

EngineResult RemoveRawKey(RawObject& dict, const char* key) {
  EntrySpan span;
  if (!FindEntry(dict, key, &span)) return kBadDictionary;
  if (!span.found) return 0;
  std::vector<ImportedDataChunk*> made;
  return Splice(dict, span.start, span.end, made);
}

EngineResult ReplaceRawStream(RawObject& stream, const char* entries, const uint8_t* data, uint32_t n,
                              int32_t compression) {
  const std::string head = std::string("<<") + entries;
  ImportedDataChunk* dict = NewChunk(ImportedDataChunk::kTokens, head.data(), static_cast<uint32_t>(head.size()));
  ImportedDataChunk* body = NewChunk(ImportedDataChunk::kStreamData, data, n);
  if (dict == nullptr || body == nullptr) {
    delete dict;
    delete body;
    return kOutOfMemory;
  }
  body->compression = compression > 0 ? compression : 0;
  stream.chunks.DeleteAll(false);
  if (stream.chunks.PushRaw(dict) < 0) {
    delete dict;
    delete body;
    return kOutOfMemory;
  }
  if (stream.chunks.PushRaw(body) < 0) {
    delete body;
    return kOutOfMemory;
  }
  return 0;
}

}  // namespace ZADADU
