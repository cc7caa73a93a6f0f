// CFontFinder: candidates from the system and from search paths, and the
// naming data of each face.
#include "fonts/font_finder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/file_names.h"
#include "foundation/result.h"
#include "foundation/text_convert.h"
#include "fonts/font_name_compare.h"
#include "fonts/sfnt_bytes.h"
#include "fonts/type1_parser.h"

namespace ZADADU {

namespace {

// Collects font files from the system and from given folders, and turns their faces into name
// records that can be searched or enumerated. Files first wait as candidates; ReadCandidates later
// opens them, and a FaceReader parses names and style bits and passes finished records to
// FontRecordList::Store. Store links faces that share a family name into one chain through
// nextStyle, under a head held in heads_. The face-name queries trigger the system scan once and
// then read what is pending, while Enumerate only reads what is pending. Returned record pointers
// remain owned by the list and end with Clear.
constexpr EngineResult kUnknown = MakeError(kErrFatal, 105);

// Languages tried in turn for the family and PostScript names.
const uint16_t kNameLanguages[] = {
    0x0000, 0x0409, 0x0809, 0x0C09, 0x1009, 0x1409, 0x1809, 0x0407, 0x0807, 0x0C07, 0x1007, 0x1407,
    0x042D, 0x0403, 0x0406, 0x0413, 0x0813, 0x040B, 0x040C, 0x080C, 0x0C0C, 0x100C, 0x140C, 0x040F,
    0x0410, 0x0810, 0x0414, 0x0814, 0x0816, 0x0416, 0x0C0A, 0x040A, 0x080A, 0x041D};

// Text is read as big-endian 16-bit units, except under language 0 when the first byte is not
// zero: then each byte is one character. So 00 41 gives "A", while 41 62 under language 0 gives
// "Ab". An odd last byte of 16-bit text is dropped.
std::u16string DecodeName(uint16_t language, const uint8_t* bytes, uint32_t n) {
  std::u16string out;
  if (n == 0) return out;
  if (language != 0 || bytes[0] == 0) {
    out.resize(n / 2);
    for (uint32_t i = 0; i < n / 2; ++i) out[i] = static_cast<char16_t>(ReadBE16(bytes + 2 * i));
  } else {
    out.assign(bytes, bytes + n);
  }
  return out;
}

}  // namespace

// ---- FontRecord ----

void FontRecord::AddName(const std::u16string& name) {
  // Keeps names free of blanks and duplicates and in order of arrival, so names[0] is the first
  // family name added. Sorting and the face-name queries rely on that.
  if (name.empty() || std::find(names.begin(), names.end(), name) != names.end()) return;
  names.push_back(name);
}

// A record without names shares none, so Store gives it a chain of its own.
bool FontRecord::SharesName(const FontRecord& other) const {
  for (const auto& n : names)
    if (std::find(other.names.begin(), other.names.end(), n) != other.names.end()) return true;
  return false;
}

void FontRecord::Reset() {
  names.clear();
  fileOffset = 0;
  path.clear();
  fileSize = 0;
  recordKind = -1;
  faceIndex = 0;
  fixedPitch = 0;
  embedFlags = 0;
  nextStyle.reset();
  fullName.clear();
  style = 0;
}

// Moves the file's path and full name out, leaving this record fit only to be dropped. The target
// keeps its names, style, kind and place in the chain.
void FontRecord::TakeFileData(FontRecord& target) {
  target.fileOffset = fileOffset;
  target.path = std::move(path);
  target.fileSize = fileSize;
  target.faceIndex = faceIndex;
  target.fixedPitch = fixedPitch;
  target.embedFlags = embedFlags;
  target.fullName = std::move(fullName);
}

const FontRecord* FontRecord::FindStyle(const FontRecord* chain, int32_t style, bool* inexact) {
  *inexact = false;
  if (chain == nullptr) return nullptr;
  for (const FontRecord* r = chain; r != nullptr; r = r->nextStyle.get())
    if (r->style == style) return r;
  *inexact = true;
  const FontRecord* next = chain->nextStyle.get();
  // A chain of one serves style 3 whatever its own style is, but serves 1 or 2 only if it is plain
  // (style 0).
  if (next == nullptr) {
    if (style == 3) return chain;
    if ((style == 1 || style == 2) && chain->style == 0) return chain;
    return nullptr;
  }
  // In a longer chain, style 3 falls back to the second record, whichever style that has.
  if (style == 3) return next;
  if (style == 1 || style == 2) {
    for (const FontRecord* r = next; r != nullptr; r = r->nextStyle.get())
      if (r->style == 0) return r;
  }
  return nullptr;
}

// ---- FontRecordList ----

template <class Match>
const FontRecord* FontRecordList::FindChain(Match match) const {
  // Searches from both ends towards the middle: five chains are tried in the order 0, 4, 1, 3, 2.
  // If several match, the one met first in that order wins, so the result can change after Sort.
  // An empty list gives j = -1 and skips the loop.
  const int32_t n = ChainCount();
  for (int32_t i = 0, j = n - 1; i <= j; ++i, --j) {
    if (match(*heads_[i])) return heads_[i].get();
    if (j != i && match(*heads_[j])) return heads_[j].get();
  }
  return nullptr;
}

template <class Match>
const FontRecord* FontRecordList::FindRecord(Match match) const {
  const FontRecord* found = nullptr;
  // FindChain serves only as the walker here: returning true stops it, and found carries out the
  // record itself, which may lie deeper than the head.
  FindChain([&](const FontRecord& head) {
    for (const FontRecord* r = &head; r != nullptr; r = r->nextStyle.get()) {
      if (match(*r)) {
        found = r;
        return true;
      }
    }
    return false;
  });
  return found;
}

namespace {
// Only the head's names are compared. A name carried solely by a later record of the chain does
// not lead to the chain by family.
template <class Char>
bool HasFamily(const FontRecord& head, const Char* name, bool ignoreBlanks, bool caseSensitive) {
  for (const auto& n : head.names)
    if (CompareFontNames(n.c_str(), name, ignoreBlanks, caseSensitive) == 0) return true;
  return false;
}
}  // namespace

// Returns the head of the chain, not a particular style; FindStyle can then choose within it.
const FontRecord* FontRecordList::FindByFamily(const char* name, bool ignoreBlanks, bool caseSensitive) const {
  return FindChain([&](const FontRecord& h) { return HasFamily(h, name, ignoreBlanks, caseSensitive); });
}

const FontRecord* FontRecordList::FindByFamilyW(const char16_t* name, bool ignoreBlanks, bool caseSensitive) const {
  return FindChain([&](const FontRecord& h) { return HasFamily(h, name, ignoreBlanks, caseSensitive); });
}

const FontRecord* FontRecordList::FindByFullName(const char* name, bool ignoreBlanks, bool caseSensitive) const {
  // Full names belong to single faces, so the whole chain is searched and the matching record is
  // returned rather than its head.
  return FindRecord([&](const FontRecord& r) {
    return CompareFontNames(r.fullName.c_str(), name, ignoreBlanks, caseSensitive) == 0;
  });
}

const FontRecord* FontRecordList::FindByFullNameW(const char16_t* name, bool ignoreBlanks,
                                                  bool caseSensitive) const {
  return FindRecord([&](const FontRecord& r) {
    return CompareFontNames(r.fullName.c_str(), name, ignoreBlanks, caseSensitive) == 0;
  });
}

const FontRecord* FontRecordList::FindByFile(const std::string& path, int32_t faceIndex) const {
  // The face index is needed because all faces of a collection share one path. The path must match
  // byte for byte.
  return FindRecord([&](const FontRecord& r) { return r.path == path && r.faceIndex == faceIndex; });
}

// Takes ownership of the record. It becomes a new head, is linked into the chain it shares a name
// with, or is dropped as a duplicate after perhaps handing over its file data.
void FontRecordList::Store(std::unique_ptr<FontRecord> record) {
  FontRecord* head = const_cast<FontRecord*>(FindChain([&](const FontRecord& h) { return h.SharesName(*record); }));
  if (head == nullptr) {
    heads_.push_back(std::move(record));
    return;
  }
  for (FontRecord* r = head; r != nullptr; r = r->nextStyle.get()) {
    if (r->fullName == record->fullName && r->recordKind == record->recordKind) {
      // The same face in two files: the larger file is kept.
      if (r->fileSize < record->fileSize) record->TakeFileData(*r);
      return;
    }
  }
  // Inserts directly behind the head: storing C into A, B gives A, C, B. The old tail has to move
  // into the new record first, since assigning head->nextStyle would otherwise destroy it.
  record->nextStyle = std::move(head->nextStyle);
  head->nextStyle = std::move(record);
  ++linked_;
}

void FontRecordList::Sort() {
  if (heads_.size() < 2) return;
  // Orders heads by the code units of their first name, nameless ones first. Chains move with
  // their heads and the records stay at their addresses, but chain indexes change.
  std::sort(heads_.begin(), heads_.end(), [](const auto& a, const auto& b) {
    static const std::u16string kNone;
    const std::u16string& x = a->names.empty() ? kNone : a->names[0];
    const std::u16string& y = b->names.empty() ? kNone : b->names[0];
    return x < y;
  });
}

void FontRecordList::Clear() noexcept {
  heads_.clear();
  linked_ = 0;
}

// ---- Reading one file's faces ----

// Reads faces of one open file into records; every read is checked against
// the file's size.
class CFontFinder::FaceReader {
 public:
  // The path is held by reference, so the caller's string must outlive the reader.
  FaceReader(FILE* file, uint64_t size, const std::string& path, FontRecordList* records)
      : file_(file), size_(size), path_(path), records_(records) {}

  // The clear-text header of a PFA or PFB file: at most its first 8192
  // bytes are read.
  void ReadType1Names() {
    uint8_t buffer[8192];
    if (!ReadAt(0, buffer, 2)) return;
    uint64_t n;
    if (buffer[0] == 0x80 && buffer[1] == 0x01) {
      uint8_t length[2];
      if (!ReadAt(2, length, 2)) return;
      // In a PFB file the segment length follows the two marker bytes, low byte first; its low 16
      // bits are used. Bytes 34 12 give 4660 + 8 = 4668 bytes to read. The result is held between
      // 500 and 8192, the buffer's size; ReadCandidates has already skipped files under 500 bytes.
      n = std::max<uint64_t>(std::min<uint64_t>((length[0] | length[1] << 8) + 8ull, 8192), 500);
      if (!ReadAt(0, buffer, n)) return;
    } else {
      n = std::min<uint64_t>(size_, 8192);
      if (!ReadAt(0, buffer, n)) return;
    }
    auto record = std::make_unique<FontRecord>();
    record->fileOffset = 0;
    record->fileSize = static_cast<uint32_t>(std::min<uint64_t>(size_, UINT32_MAX));
    record->recordKind = kFontRecordType1;
    // The lengths are read when the face is loaded; no stream here.
    if (CType1Parser::ParseProgram(record.get(), buffer, static_cast<uint32_t>(n), nullptr) < 0) return;
    record->path = path_;
    records_->Store(std::move(record));
  }

  void ReadTrueTypeNames() {
    uint8_t sig[4];
    if (!ReadAt(0, sig, 4)) return;
    if (std::memcmp(sig, "ttcf", 4) == 0) {
      uint8_t head[4];
      if (!ReadAt(8, head, 4)) return;
      // At most 16 faces of a collection are read, which also bounds the offset buffer whatever
      // count the file claims.
      const uint32_t count = std::min<uint32_t>(ReadBE32(head), 16);
      std::vector<uint8_t> offsets(count * 4ull);
      if (count == 0 || !ReadAt(12, offsets.data(), count * 4)) return;
      for (uint32_t i = 0; i < count; ++i) {
        // A damaged face ends the collection; the faces before it stay.
        if (!ReadFace(ReadBE32(offsets.data() + 4 * i), kFontRecordCollection, static_cast<int32_t>(i)))
          return;
      }
      return;
    }
    ReadFace(0, kFontRecordTrueType, 0);
  }

 private:
  bool ReadAt(uint64_t offset, void* out, uint64_t n) {
    // Subtracting instead of adding keeps a huge offset or length from wrapping. With a size of
    // 1000, offset 996 allows 4 bytes and refuses 5.
    if (offset > size_ || n > size_ - offset) return false;
    if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    return n == 0 || std::fread(out, 1, n, file_) == n;
  }

  bool ReadFace(uint64_t at, int32_t kind, int32_t faceIndex) {
    auto record = std::make_unique<FontRecord>();
    record->fileOffset = 0;
    record->fileSize = static_cast<uint32_t>(std::min<uint64_t>(size_, UINT32_MAX));
    record->recordKind = kind;
    record->faceIndex = faceIndex;
    // The record is stored only once names and style bits have been read; on failure it is
    // discarded here and the list is unchanged.
    if (!ReadTableDirectory(at, *record)) return false;
    record->path = path_;
    records_->Store(std::move(record));
    return true;
  }

  bool ReadTableDirectory(uint64_t at, FontRecord& record) {
    uint8_t header[12];
    if (!ReadAt(at, header, 12)) return false;
    const uint32_t numTables = ReadBE16(header + 4);
    if (numTables == 0) return false;
    // The count is a 16-bit value, so this buffer stays just under 1 MiB even for a damaged
    // header.
    std::vector<uint8_t> dir(numTables * 16ull);
    if (!ReadAt(at + 12, dir.data(), dir.size())) return false;
    uint32_t os2Offset = 0, os2Length = 0, headOffset = 0, headLength = 0, nameOffset = 0, nameLength = 0;
    // Counts the five tables looked for: OS/2, head, name, cmap, and either loca or CFF. The walk
    // stops as soon as all are met.
    int hits = 0;
    for (uint32_t i = 0; i < numTables && hits < 5; ++i) {
      const uint8_t* e = dir.data() + 16 * i;
      const uint32_t offset = ReadBE32(e + 8), length = ReadBE32(e + 12);
      if (std::memcmp(e, "OS/2", 4) == 0) {
        os2Offset = offset, os2Length = length, ++hits;
      } else if (std::memcmp(e, "head", 4) == 0) {
        headOffset = offset, headLength = length, ++hits;
      } else if (std::memcmp(e, "name", 4) == 0) {
        nameOffset = offset, nameLength = length, ++hits;
      } else if (std::memcmp(e, "loca", 4) == 0 || std::memcmp(e, "CFF ", 4) == 0 ||
                 std::memcmp(e, "cmap", 4) == 0) {
        // CFF outlines stand where TrueType ones have their loca table.
        ++hits;
      }
    }
    // Fewer than five is accepted only when OS/2 is absent or empty; the style then comes from the
    // head table.
    if (hits < 5 && os2Length != 0) return false;
    if (nameLength == 0) return false;
    return ReadNameTable(record, nameOffset, nameLength) &&
           ReadStyleBits(record, os2Offset, os2Length, headOffset, headLength);
  }

  bool ReadNameTable(FontRecord& record, uint64_t offset, uint32_t length) {
    // The directory's length is checked against the file before any buffer
    // is made for it.
    if (offset > size_ || length > size_ - offset || length < 6) return false;
    std::vector<uint8_t> table(length);
    if (!ReadAt(offset, table.data(), length)) return false;
    const uint8_t* p = table.data();
    if (ReadBE16(p) != 0) return false;
    const uint32_t count = ReadBE16(p + 2);
    const uint64_t storage = ReadBE16(p + 4);
    if (count * 12ull + 6 > length) return false;

    struct Name {
      uint16_t language, nameId;
      const uint8_t* text;
      uint32_t length;
    };
    // The entries point into table's bytes, so they are valid only inside this method. The list
    // must not grow once family and postScript point into it.
    std::vector<Name> names;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* r = p + 6 + 12 * i;
      const uint32_t n = ReadBE16(r + 8);
      // Text offsets count from the storage area: storage 30 and offset 10 with 12 bytes cover
      // bytes 40 to 51 of the table. An entry that is empty or runs past the end is skipped
      // without failing the face.
      const uint64_t start = storage + ReadBE16(r + 10);
      if (n == 0 || start + n > length) continue;
      names.push_back({ReadBE16(r + 4), ReadBE16(r + 6), p + start, n});
    }

    const Name* family = nullptr;
    const Name* postScript = nullptr;
    // The first listed language that has any entry ends this pass, even if it supplies only one of
    // the two names, or neither. A font with only 0x0407 entries is therefore settled at that
    // language, after those before it found nothing.
    for (uint16_t language : kNameLanguages) {
      bool sawLanguage = false, sawOther = false;
      for (const Name& n : names) {
        if (n.language != language) {
          sawOther = true;
          continue;
        }
        sawLanguage = true;
        if (n.nameId == 1 && family == nullptr) family = &n;
        if (n.nameId == 6 && postScript == nullptr) postScript = &n;
        if (family != nullptr && postScript != nullptr) break;
      }
      if ((family != nullptr && postScript != nullptr) || sawLanguage || !sawOther) break;
    }
    // Fills whichever name is still missing from the first entry of any language, including
    // languages outside the list.
    for (const Name& n : names) {
      if (n.nameId == 1 && family == nullptr) family = &n;
      if (n.nameId == 6 && postScript == nullptr) postScript = &n;
    }
    if (family == nullptr && postScript == nullptr) return false;

    // The PostScript name is preferred as the full name. Blanks and no-break spaces are removed
    // and the low byte of each unit is kept, so "My Font" becomes "MyFont".
    const Name* full = postScript != nullptr ? postScript : family;
    for (char16_t u : DecodeName(full->language, full->text, full->length))
      if (u != 0x20 && u != 0xA0) record.fullName.push_back(static_cast<char>(u & 0xFF));
    // The chosen family name goes in first and so becomes names[0]; family names in other
    // languages follow as alternatives. A face with only a PostScript name keeps an empty list.
    if (family != nullptr) {
      record.AddName(DecodeName(family->language, family->text, family->length));
      for (const Name& n : names)
        if (n.nameId == 1 && n.language != family->language) record.AddName(DecodeName(n.language, n.text, n.length));
    }
    return true;
  }

  bool ReadStyleBits(FontRecord& record, uint64_t os2Offset, uint32_t os2Length, uint64_t headOffset,
                     uint32_t headLength) {
    uint8_t word[2];
    // 78 bytes cover both fields read here, fsType at 8 and fsSelection at 62.
    if (os2Length >= 78) {
      if (!ReadAt(os2Offset + 8, word, 2)) return false;
      const uint16_t fsType = ReadBE16(word);
      if (!ReadAt(os2Offset + 62, word, 2)) return false;
      const uint16_t selection = ReadBE16(word);
      // The no-embedding mark is set only if restricted use stands without a milder permission:
      // fsType 0x0002 sets it, 0x0006 does not.
      if ((fsType & 0x0002) && !(fsType & 0x000C)) record.embedFlags |= 1;
      // In the record's style, 2 is bold and 1 is italic. fsSelection has bold in bit 5 and italic
      // in bit 0.
      if (selection & 0x20) record.style |= 2;
      if (selection & 0x01) record.style |= 1;
      return true;
    }
    // Without a usable OS/2 table the style comes from macStyle, where bold is bit 0 and italic
    // bit 1, and embedFlags stays as it was.
    if (headLength < 54 || !ReadAt(headOffset + 44, word, 2)) return false;
    const uint16_t macStyle = ReadBE16(word);
    if (macStyle & 1) record.style |= 2;
    if (macStyle & 2) record.style |= 1;
    return true;
  }

  FILE* file_;
  uint64_t size_;
  const std::string& path_;
  FontRecordList* records_;
};

// ---- CFontFinder ----

int32_t CFontFinder::GetExtensionKind(const char* extension) {
  if (extension == nullptr) return -1;
  // The position is the kind, and other methods depend on the order: AddCandidate checks the
  // content of kind 3, and ReadCandidates treats kinds above 3 as Type 1.
  static const char* const kKinds[] = {"ttf", "ttc", "otf", "tmp", "pfb", "pfa"};
  for (int32_t i = 0; i < 6; ++i)
    if (CompareFontNames(extension, kKinds[i], false, false) == 0) return i;
  return -1;
}

void CFontFinder::EnsureScanned() {
  if (scanned_ || !useSystemFonts_) return;
  // Set before the scan, so a scan that throws is not repeated by the next query; Clear allows a
  // new one.
  scanned_ = true;
  ScanSystem();
  ReadCandidates();
}

void CFontFinder::ScanSystem() {
  try {
    // fontconfig's face list stands for the registry's font list, its
    // folders for the font folder.
    for (const SystemFontFile& f : SystemFontFiles()) AddFile(f.path, -1);
    for (const std::string& folder : SystemFontFolders()) AddSearchPath(folder.c_str(), false);
  } catch (const CDrvException&) {
    throw;
  } catch (const std::bad_alloc&) {
    // Other exceptions are turned into CDrvException, so callers have one type to catch.
    throw CDrvException(kOutOfMemory);
  } catch (...) {
    throw CDrvException(kUnknown);
  }
}

void CFontFinder::AddFile(const std::string& path, int32_t kind) {
  // A negative kind asks for it to be worked out from the extension; files with an unknown one are
  // ignored.
  if (kind < 0) kind = GetExtensionKind(FindFileExtA(path.c_str(), static_cast<uint32_t>(path.size())));
  if (kind < 0) return;
  AddCandidate(std::string(), path, kind);
}

void CFontFinder::AddSearchPath(const char* path, bool recursive) {
  if (path == nullptr || *path == 0) return;
  try {
    // Byte for byte: file names here tell case apart, so "Fonts" and
    // "fonts" are two folders.
    auto known = std::find_if(searchPaths_.begin(), searchPaths_.end(),
                              [&](const SearchPath& p) { return p.path == path; });
    if (known == searchPaths_.end()) {
      searchPaths_.push_back({path, recursive});
    } else {
      // Read once without its sub-folders, now with them: its own faces
      // come again and are stored once.
      if (known->recursive || !recursive) return;
      known->recursive = true;
    }
    // A fresh set for each call lets a second, recursive request enter the top folder again.
    std::set<FolderIdentity> visited;
    ScanFolder(path, recursive, &visited);
  } catch (const CDrvException&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw CDrvException(kOutOfMemory);
  } catch (...) {
    throw CDrvException(kUnknown);
  }
}

void CFontFinder::ScanFolder(const std::string& path, bool recursive, std::set<FolderIdentity>* visited) {
  // Paths over 502 characters are not entered, which also ends very deep trees.
  if (path.empty() || path.size() + 8 > 510) return;
  // Each folder is entered once, so links that point back up the tree end
  // the walk.
  FolderIdentity id;
  if (!IdentifyFolder(path, &id) || !visited->insert(id).second) return;
  std::string folder = path;
  // Gives a path with forward slashes and one at the end, so that names can simply be appended.
  std::replace(folder.begin(), folder.end(), '\\', '/');
  if (folder.back() != '/') folder += '/';
  std::vector<std::string> names;
  if (!ListFolder(folder, &names)) return;
  for (const std::string& name : names) {
    if (name[0] == '.') continue;
    // A name with an extension is taken as a file and not descended into, whether or not its kind
    // is known.
    if (const char* ext = FindFileExtA(name.c_str(), static_cast<uint32_t>(name.size()))) {
      const int32_t kind = GetExtensionKind(ext);
      if (kind >= 0) AddCandidate(folder, name, kind);
      continue;
    }
    if (!recursive || folder.size() + name.size() > 511) continue;
    ScanFolder(folder + name, true, visited);
  }
}

void CFontFinder::AddCandidate(const std::string& folder, const std::string& name, int32_t kind) {
  std::string full = folder.empty() ? name : folder + name;
  // A file is listed once per pass however often it is found (the system's
  // file list and its folders name the same files). Files that only share
  // a name, in other folders or in another case, are other files; a face
  // found in two files is stored once (FontRecordList::Store).
  if (pendingPaths_.count(full) != 0) return;
  // The tmp extension says nothing about the content, so the file must start with a TrueType or
  // collection signature to be listed.
  if (kind == 3) {
    if (full.size() >= 512) return;
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(full.c_str(), "rb"), std::fclose);
    uint8_t sig[4];
    if (!f || std::fread(sig, 1, 4, f.get()) != 4) return;
    static const uint8_t kTrueType[4] = {0, 1, 0, 0};
    if (std::memcmp(sig, kTrueType, 4) != 0 && std::memcmp(sig, "true", 4) != 0 && std::memcmp(sig, "ttcf", 4) != 0)
      return;
  }
  // The insertion copies the path and must come before the move on the next line, which empties
  // it.
  pendingPaths_.insert(full);
  candidates_.push_back({kind, std::move(full)});
}

void CFontFinder::ReadCandidates() {
  if (candidates_.empty()) return;
  std::vector<Candidate> pending;
  // Takes the batch out before reading and forgets its paths, so a later pass may list the same
  // file again; Store then recognises its faces.
  pending.swap(candidates_);
  pendingPaths_.clear();
  for (const Candidate& c : pending) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(c.path.c_str(), "rb"), std::fclose);
    if (!f || fseeko(f.get(), 0, SEEK_END) != 0) continue;
    const off_t size = ftello(f.get());
    // Also catches the -1 that ftello returns on failure. A file that can't be opened or measured
    // is passed over and the batch goes on.
    if (size < 500) continue;
    FaceReader reader(f.get(), static_cast<uint64_t>(size), c.path, records_);
    if (c.kind > 3)
      reader.ReadType1Names();
    else
      reader.ReadTrueTypeNames();
  }
  // Sorted once after the whole batch, since Store appends new heads at the end.
  records_->Sort();
}

int32_t CFontFinder::Clear() noexcept {
  searchPaths_.clear();
  candidates_.clear();
  pendingPaths_.clear();
  // Destroys the records, so FontRecord pointers obtained earlier become invalid.
  records_->Clear();
  scanned_ = false;
  return 0;
}

// Without a callback it only returns the number of records. Otherwise a non-zero answer from the
// callback ends the walk and returns the index of the current chain; a full walk returns the
// record count. When both callbacks are given, ex is used.
int32_t CFontFinder::Enumerate(void* data, HostFontCallbackEx ex, HostFontCallback plain) {
  ReadCandidates();
  if (ex == nullptr && plain == nullptr) return records_->Size();
  for (int32_t i = 0; i < records_->ChainCount(); ++i) {
    const FontRecord* head = records_->Chain(i);
    if (head->names.empty()) continue;
    const uint16_t* family = reinterpret_cast<const uint16_t*>(head->names[0].c_str());
    const int32_t isType1 = head->recordKind == kFontRecordType1 ? 1 : 0;
    for (const FontRecord* r = head; r != nullptr; r = r->nextStyle.get()) {
      // Type 1 faces are reported as embeddable; for others the mark set from fsType decides.
      const int32_t embeddable = (r->recordKind == kFontRecordType1 || !(r->embedFlags & 1)) ? 1 : 0;
      const int32_t stop = ex != nullptr
                               ? ex(data, family, r->fullName.c_str(), r->style, isType1, embeddable, r->path.c_str())
                               : plain(data, family, r->fullName.c_str(), r->style);
      if (stop != 0) return i;
    }
  }
  return records_->Size();
}

int32_t CFontFinder::EnumFonts(void* data, HostFontCallback callback) {
  return Enumerate(data, nullptr, callback);
}

int32_t CFontFinder::EnumFontsEx(void* data, HostFontCallbackEx callback) {
  return Enumerate(data, callback, nullptr);
}

std::u16string CFontFinder::FaceNameForLogFont(const std::string& face, int32_t weight, bool italic,
                                               int32_t pitch, int32_t charset) {
  EnsureScanned();
  ReadCandidates();
  SystemFaceMatch match;
  if (!MatchSystemFace(face, weight, italic, pitch, charset, &match)) return std::u16string();
  // A system match counts only if its file was read into the records; otherwise the result is
  // empty.
  const FontRecord* record = records_->FindByFile(match.path, match.index);
  if (record == nullptr || record->names.empty()) return std::u16string();
  // Cut to 31 units, which leaves room for the terminator in the 32 units of a LOGFONT face name.
  return record->names[0].substr(0, 31);
}

std::u16string CFontFinder::FaceNameCovering(const std::string& family, int32_t weight, bool italic,
                                             const std::vector<uint32_t>& chars) {
  EnsureScanned();
  ReadCandidates();
  // Tries the candidates in the order given and returns the first that has a named record.
  for (const SystemFaceMatch& match : CoveringSystemFaces(family, weight, italic, chars)) {
    const FontRecord* record = records_->FindByFile(match.path, match.index);
    if (record != nullptr && !record->names.empty()) return record->names[0];
  }
  return std::u16string();
}

std::u16string CFontFinder::FaceNameByOtherName(const std::string& name) {
  EnsureScanned();
  ReadCandidates();
  for (const SystemFaceMatch& match : SystemFacesByFullName(name)) {
    const FontRecord* record = records_->FindByFile(match.path, match.index);
    if (record != nullptr && !record->names.empty()) return record->names[0];
  }
  // Faces of the caller's folders too: the records hold every file read.
  for (int32_t i = 0; i < records_->ChainCount(); ++i) {
    for (const FontRecord* r = records_->Chain(i); r != nullptr; r = r->nextStyle.get()) {
      // Compares the bare file name: "/a/b/My-Font.ttf" is reduced to "My-Font". The dot > 0 test
      // keeps a name whose only dot comes first from becoming empty.
      const size_t slash = r->path.find_last_of('/');
      std::string file = r->path.substr(slash == std::string::npos ? 0 : slash + 1);
      if (const size_t dot = file.find_last_of('.'); dot != std::string::npos && dot > 0) file.resize(dot);
      if (!r->names.empty() && CompareFontNames(file.c_str(), name.c_str(), true, false) == 0) return r->names[0];
    }
  }
  return std::u16string();
}

}  // namespace ZADADU
