// CFontBase: construction, the loaders and table access.
#include "fonts/font_base.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/encoding_tables.h"
#include "foundation/text_convert.h"
#include "fonts/code_pages.h"
#include "fonts/font_errors.h"
#include "fonts/sfnt_bytes.h"

namespace ZADADU {

namespace {

// Loads a TrueType or CFF-flavoured OpenType program from a file, held bytes or a stream, then
// hands out its tables and glyph data. A load sets the code page and flags, reads the table
// directory, then the name and font tables, and Guarded turns exceptions on the way into return
// codes. File and memory programs are both read through fontFile_ by ReadAt, which checks against
// fileSize_, so that size must be set first. Tables kept for reuse collect in tableBuffer_, while
// glyphBuffer_ holds only the latest scratch read.
constexpr int32_t kShareRead = 64;

bool IsCollection(const uint8_t* sig) { return std::memcmp(sig, "ttcf", 4) == 0; }
bool HasCffOutlines(const uint8_t* sig) { return std::memcmp(sig, "OTTO", 4) == 0; }

// Runs a loader body; engine codes pass through, memory failures become
// kOutOfMemory and anything else a read error.
template <class Body>
EngineResult Guarded(Body body) {
  try {
    body();
    return 0;
  } catch (const CDrvException& e) {
    return e.Code();
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  } catch (...) {
    return kErrTrueTypeRead;
  }
}

}  // namespace

CFontBase::CFontBase() {
  for (int c = 0; c < 256; ++c) codeToUnicode_[c] = WinAnsiToUnicode[c];
}

CFontBase::~CFontBase() = default;

void CFontBase::SetSize(double size) noexcept {
  size_ = size;
  scale_ = size / 1000.0;
  // Metrics are in 1/1000 em, so size 12 gives scale 0.012 and an ascent of 900 becomes 10.8.
  // Sizes below 0.001, zero and negative ones included, fall back to 1.0 and the getters return
  // unscaled units.
  if (scale_ < 0.000001) scale_ = 1.0;
}

EngineResult CFontBase::SetProgramBytes(const uint8_t* bytes, uint32_t n) {
  try {
    programBytes_.assign(bytes, bytes + n);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return 0;
}

void CFontBase::SetupLoad(int32_t loadMode, int32_t style, bool embed, int32_t codePage) {
  loadMode_ = loadMode;
  codePage_ = codePage;
  nativeCodePage_ = codePage;
  style_ = style;
  ApplyCodePageFlags();
  // Set after ApplyCodePageFlags so that nothing done there to flags_ can drop the bit; embed ==
  // false leaves the bit as it was.
  if (embed) flags_ |= kFontEmbedded;
}

void CFontBase::SetupCffLoad(int32_t loadMode, int32_t style, bool embed, int32_t codePage) {
  if (codePage >= 57 && codePage <= 61) throw CDrvException(kErrCjkEncoding);
  SetupLoad(loadMode, style, embed, codePage == 65 ? 65 : 39);
  // Must follow SetupLoad, which saw only the substitute page. Page 5, for example, leaves
  // codePage_ at 39, while the Hebrew flag and the byte table come from 5.
  SetBytePage(codePage);
}

void CFontBase::SetBytePage(int32_t codePage) {
  byteTable_.clear();
  bytePage_ = codePage >= 40 && codePage <= 56 ? codePage : 0;
  // Text of a Hebrew page is written in visual order.
  if (codePage == 5 || codePage == 15)
    flags_ |= kFontHebrew;
  else
    flags_ &= ~kFontHebrew;
  uint16_t table[256];
  // An early return leaves the table empty, which ByteToUnicode takes as Windows-1252. Otherwise
  // it has exactly 256 entries, so any byte is a valid index.
  if (codePage == 39 || codePage == 65 || codePage == 22 || !LoadCodePageTable(codePage, table)) return;
  byteTable_.assign(table, table + 256);
}

uint32_t CFontBase::ByteToUnicode(uint8_t b) const noexcept {
  return byteTable_.empty() ? WinAnsiToUnicode[b] : byteTable_[b];
}

int32_t CFontBase::DecoderPage() const noexcept {
  return textMode_ == 2 ? nativeCodePage_ : textMode_ == 1 ? bytePage_ : 0;
}

EngineResult CFontBase::LoadTables(uint32_t base) {
  (void)base;
  ReadNameTable();
  ReadFontTables();
  return 0;
}

EngineResult CFontBase::LoadTrueTypeFile(int32_t loadMode, const FontRecord* record, int32_t style,
                                         bool embed, int32_t codePage) {
  if (record == nullptr) return kErrTrueTypeRead;
  fontFile_.Close();
  fontFile_.SetMemoryMode(0);
  if (!fontFile_.OpenA(record->path.c_str(), "rb", kShareRead)) return kErrFontFileOpen;
  EngineResult rc = Guarded([&] {
    filePath_ = record->path;
    faceIndex_ = std::max(record->faceIndex, 0);
    // A failed size query counts as 0, which makes the first ReadAt below throw.
    fileSize_ = static_cast<uint64_t>(std::max<int64_t>(fontFile_.FileSize(), 0));
    uint8_t sig[4];
    ReadAt(record->fileOffset, sig, 4, kErrTrueTypeRead);
    uint64_t directory = record->fileOffset;
    if (IsCollection(sig)) {
      uint32_t index = static_cast<uint32_t>(std::max(record->faceIndex, 0));
      uint8_t word[4];
      ReadAt(record->fileOffset + 8ull, word, 4, kErrTrueTypeRead);
      if (index >= ReadBE32(word)) throw CDrvException(kErrTrueTypeRead);
      // The face count is at byte 8 and the 32-bit directory offsets start at byte 12, so face 2
      // has its offset at byte 20.
      ReadAt(record->fileOffset + 12ull + 4ull * index, word, 4, kErrTrueTypeRead);
      directory = static_cast<uint64_t>(record->fileOffset) + ReadBE32(word);
      // The first signature was the collection's own; the outline kind has to come from the chosen
      // face.
      ReadAt(directory, sig, 4, kErrTrueTypeRead);
    }
    const bool cff = HasCffOutlines(sig);
    if (cff)
      SetupCffLoad(loadMode, style, embed, codePage);
    else
      SetupLoad(loadMode, style, embed, codePage);
    recordStyle_ = record->style;
    if (cff)
      ReadTableDirectoryCFF(directory, record->fileOffset);
    else
      ReadTableDirectory(directory, record->fileOffset);
    LoadTables(record->fileOffset);
  });
  // After a successful load the file stays open, because tables and glyphs are still read from it
  // on demand.
  if (rc < 0) CloseFontFile();
  return rc;
}

// The base class refuses the format; LoadFromStream reaches this through a virtual call, so a
// derived font can take it over.
EngineResult CFontBase::LoadType1File(int32_t, const FontRecord*, int32_t, bool, int32_t) {
  return kErrUnknownFontFormat;
}

void CFontBase::AttachProgramBytes() {
  fontFile_.SetBuffer(programBytes_.data(), static_cast<uint32_t>(programBytes_.size()));
  fileSize_ = programBytes_.size();
  // Also covers the buffer loader's direct reads of the signature, face count and first offset,
  // which end at byte 15.
  if (fileSize_ < 20) throw CDrvException(kErrTrueTypeRead);
}

EngineResult CFontBase::LoadTrueTypeFromBuffer(int32_t loadMode, int32_t style, bool embed,
                                               int32_t codePage) {
  return Guarded([&] {
    SetupLoad(loadMode, style, embed, codePage);
    AttachProgramBytes();
    uint64_t directory = 0;
    if (IsCollection(programBytes_.data())) {
      // Only the first face of a collection held in memory is read.
      if (ReadBE32(programBytes_.data() + 8) == 0) throw CDrvException(kErrTrueTypeRead);
      directory = ReadBE32(programBytes_.data() + 12);
    }
    ReadTableDirectory(directory, 0);
    LoadTables(0);
  });
}

EngineResult CFontBase::LoadOpenTypeFromBuffer(int32_t loadMode, int32_t style, bool embed,
                                               int32_t codePage) {
  return Guarded([&] {
    SetupCffLoad(loadMode, style, embed, codePage);
    AttachProgramBytes();
    ReadTableDirectoryCFF(0, 0);
    LoadTables(0);
  });
}

EngineResult CFontBase::LoadFromStream(CStream* source, int32_t loadMode, int32_t style, bool embed,
                                       int32_t codePage) {
  if (source == nullptr) return kErrBufferShort;
  int64_t size = source->GetSize();
  if (size < 100) return kErrBufferShort;
  // Read reports its count as int32_t, so a larger program could not be compared with it.
  if (size > INT32_MAX) return kOutOfMemory;
  try {
    programBytes_.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  source->Seek(0);
  int32_t got = source->Read(programBytes_.data(), static_cast<uint32_t>(size));
  if (got < 0) return got;
  // A program that came short would be read as truncated data anyway.
  if (got != size) return kErrBufferShort;
  const uint8_t* sig = programBytes_.data();
  static const uint8_t kVersion1[4] = {0, 1, 0, 0};
  if (std::memcmp(sig, kVersion1, 4) == 0 || std::memcmp(sig, "true", 4) == 0 || IsCollection(sig))
    return LoadTrueTypeFromBuffer(loadMode, style, embed, codePage);
  if (HasCffOutlines(sig)) return LoadOpenTypeFromBuffer(loadMode, style, embed, codePage);
  FontRecord record;
  record.fileSize = static_cast<uint32_t>(size);
  record.recordKind = kFontRecordType1;
  record.fileOffset = UINT32_MAX;  // the program is in memory
  return LoadType1File(loadMode, &record, style, embed, codePage);
}

void CFontBase::CloseFontFile() {
  // A memory program keeps its stream, since there is no path to reopen it from.
  if (!fontFile_.IsMemory()) fontFile_.CloseFile();
}

EngineResult CFontBase::OpenFontFile() {
  // A memory stream does not count as open, so a font without a path fails on the next line.
  // Reopening keeps the fileSize_ measured at load.
  if (IsFileOpen()) return 0;
  if (filePath_.empty()) return kErrFontFileOpen;
  fontFile_.SetMemoryMode(0);
  if (!fontFile_.OpenA(filePath_.c_str(), "rb", kShareRead)) return kErrFontFileOpen;
  return 0;
}

void CFontBase::ReadAt(uint64_t offset, void* out, uint32_t n, EngineResult code) {
  // The 64-bit sum keeps large offsets from wrapping: 0xFFFFFFF0 + 0x20 is refused instead of
  // becoming 0x10. Seek takes 32 bits, hence the second test.
  if (offset + n > fileSize_ || offset > UINT32_MAX) throw CDrvException(code);
  if (fontFile_.Seek(static_cast<uint32_t>(offset)) < 0) throw CDrvException(code);
  if (n != 0 && fontFile_.Read(out, n) != static_cast<int32_t>(n)) throw CDrvException(code);
}

uint8_t* CFontBase::GrowGlyphBuffer(uint32_t n) {
  if (n > glyphBuffer_.size()) {
    // Growing may move the buffer, and the next read overwrites it, so pointers from ReadTable and
    // ReadGlyphData are short-lived. With 4096 bytes held, a request for 5000 grows it to 9096.
    size_t grown = std::max<size_t>(4096, glyphBuffer_.size() + n);
    try {
      glyphBuffer_.resize(grown);
    } catch (const std::bad_alloc&) {
      throw CDrvException(kOutOfMemory);
    }
  }
  return glyphBuffer_.data();
}

void CFontBase::GetTable(int32_t n) {
  if (dir_[n].length != 0 && !(tableLoaded_ & (1u << n))) LoadTableData(n, 0);
}

// Appends the first len bytes of table n (0: all) to the table buffer and returns their offset,
// not a pointer, since later growth may move the buffer.
uint32_t CFontBase::LoadTableData(int32_t n, uint32_t len) {
  TableEntry& e = dir_[n];
  if (len == 0) len = e.length;
  if (len > e.length) throw CDrvException(kErrTableShort);
  if (static_cast<uint64_t>(tableFill_) + len > tableBuffer_.size()) {
    size_t grown = std::max<size_t>(16386, tableBuffer_.size() + len);
    try {
      tableBuffer_.resize(grown);
    } catch (const std::bad_alloc&) {
      throw CDrvException(kOutOfMemory);
    }
  }
  uint32_t at = tableFill_;
  // A table already loaded is copied to the end of the buffer; its old bytes stay behind unused.
  if (tableLoaded_ & (1u << n))
    std::memmove(tableBuffer_.data() + at, tableBuffer_.data() + e.offset, len);
  else
    ReadAt(e.offset, tableBuffer_.data() + at, len, kErrTableShort);
  // The entry changes only after the read succeeded, so a throw leaves it describing the file.
  // From here its length is len: after loading 78 of 96 bytes, asking for 96 throws.
  e.offset = at;
  e.length = len;
  tableFill_ += len;
  tableLoaded_ |= 1u << n;
  return at;
}

const uint8_t* CFontBase::GetTablePointer(int32_t n, uint32_t len) {
  const TableEntry& e = dir_[n];
  if (e.length == 0 || e.length < len) throw CDrvException(kErrTableShort);
  if (!(tableLoaded_ & (1u << n))) LoadTableData(n, len);
  // The offset is valid only now that the table is loaded; the pointer holds until the table
  // buffer next grows.
  return tableBuffer_.data() + dir_[n].offset;
}

const uint8_t* CFontBase::ReadTable(int32_t n, uint32_t len) {
  const TableEntry& e = dir_[n];
  if (len == 0) len = e.length;
  if (len > e.length) throw CDrvException(kErrTableShort);
  // Scratch copy: unlike LoadTableData, this leaves the directory entry and the loaded bit alone.
  uint8_t* out = GrowGlyphBuffer(len);
  if (tableLoaded_ & (1u << n))
    std::memcpy(out, tableBuffer_.data() + e.offset, len);
  else
    ReadAt(e.offset, out, len, kErrTableShort);
  return out;
}

const uint8_t* CFontBase::ReadGlyphData(uint32_t offset, uint32_t len) {
  if (static_cast<uint64_t>(offset) + len > glyfLength_) throw CDrvException(kErrTableShort);
  uint8_t* out = GrowGlyphBuffer(len);
  ReadAt(static_cast<uint64_t>(glyfOffset_) + offset, out, len, kErrTableShort);
  return out;
}

bool CFontBase::IsCompositeGlyph(uint32_t offset) {
  // A glyph starts with its signed contour count, and -1 marks a composite. The check overwrites
  // the glyph buffer.
  return ReadBE16(ReadGlyphData(offset, 2)) == 0xFFFF;
}

bool CFontBase::GlyphLocation(uint32_t glyph, uint32_t* offset, uint32_t* length) const {
  if (glyph >= numGlyphs_) return false;
  uint64_t start, end;
  if (flags_ & kFontShortLoca) {
    // A glyph ends where the next one starts, so two entries are needed: short glyph 5 uses bytes
    // 10 to 13 and needs 14 in all. Short entries store half the offset.
    if ((glyph + 2ull) * 2 > loca_.size()) return false;
    start = 2ull * ReadBE16(loca_.data() + 2 * glyph);
    end = 2ull * ReadBE16(loca_.data() + 2 * glyph + 2);
  } else {
    if ((glyph + 2ull) * 4 > loca_.size()) return false;
    start = ReadBE32(loca_.data() + 4 * glyph);
    end = ReadBE32(loca_.data() + 4 * glyph + 4);
  }
  // Equal offsets pass and give length 0, an empty glyph. On false the outputs are untouched.
  if (end < start || end > glyfLength_) return false;
  *offset = static_cast<uint32_t>(start);
  *length = static_cast<uint32_t>(end - start);
  return true;
}

int32_t CFontBase::FindGlyphName(const char* name) const {
  if (name == nullptr) return 0;
  int32_t n = GetGlyphNameCount();
  // Searches from both ends inwards: five names are tried as 0, 4, 1, 3, 2. Of duplicates, the one
  // met first in that order wins. A result of 0 can mean either the first name or no match.
  for (int32_t i = 0, j = n - 1; i <= j; ++i, --j) {
    if (CompareTextA(postNames_[i].c_str(), name) == 0) return i;
    if (CompareTextA(postNames_[j].c_str(), name) == 0) return j;
  }
  return 0;
}

}  // namespace ZADADU
