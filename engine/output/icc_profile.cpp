// Reading ICC profile headers and descriptions. Every offset and size
// comes from the file, so each is checked against the profile (and the
// description against its own tag) in 64 bits before anything is read.
#include "output/icc_profile.h"

#include <cstring>
#include <new>

#include "foundation/stream.h"
#include "foundation/text_convert.h"

namespace ZADADU {

namespace {

// Each byte is widened before its shift: a first byte of 0x80 or more shifted by 24 would not fit
// a signed int.
uint32_t Be32(const uint8_t* p) noexcept {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}
uint16_t Be16(const uint8_t* p) noexcept { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// n bytes at offset, all of them or false.
bool ReadAt(CStream& stream, uint64_t offset, void* dest, uint32_t n) {
  // Seek takes 32 bits, so a larger offset would be cut to a wrong position. With this limit,
  // offset + n below cannot wrap in 64 bits.
  if (offset > UINT32_MAX) return false;
  const int64_t size = stream.GetSize();
  if (size < 0 || offset + n > static_cast<uint64_t>(size)) return false;
  stream.Seek(static_cast<uint32_t>(offset));
  return stream.Read(dest, n) == static_cast<int32_t>(n);
}

// Packs four characters as Be32 reads them, so "desc" gives 0x64657363. Being constexpr, it can
// serve as a case label; the array size of 5 admits only four characters and the NUL.
constexpr uint32_t Sig(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8 | static_cast<uint8_t>(s[3]);
}

}  // namespace

// Fields are stored before the signature, class and colour space are checked, so a failed call can
// leave them changed. The old description is dropped first and cannot outlive a failed read.
EngineResult ICCProfileHeader::ReadHeader(CStream& stream, uint8_t raw[kSize]) {
  description.reset();
  descriptionLength = 0;
  if (!ReadAt(stream, 0, raw, kSize)) return kBadIccProfile;
  profileSize = Be32(raw);
  majorVersion = raw[8];
  // Six 16-bit values, from bytes 24 to 35.
  for (int i = 0; i < 6; ++i) dateTime[i] = Be16(raw + 24 + 2 * i);
  flags = Be32(raw + 44);
  deviceModel = Be32(raw + 52);
  deviceAttributes[0] = Be32(raw + 56);
  deviceAttributes[1] = Be32(raw + 60);
  renderingIntent = Be32(raw + 64);
  tagCount = Be32(raw + 128);
  if (Be32(raw + 36) != Sig("acsp")) return kBadIccProfile;
  switch (Be32(raw + 12)) {
    case Sig("scnr"):
    case Sig("mntr"):
    case Sig("prtr"):
    case Sig("spac"):
      break;
    default:
      return kIccDeviceClass;
  }
  switch (Be32(raw + 16)) {
    // Kind and component count are set together; an unlisted colour space leaves both at their
    // previous values.
    case Sig("CMYK"): colorKind = 1, components = 4; break;
    case Sig("RGB "): colorKind = 0, components = 3; break;
    case Sig("GRAY"): colorKind = 2, components = 1; break;
    case Sig("Lab "): colorKind = 5, components = 3; break;
    default: return kIccColorSpace;
  }
  return 0;
}

EngineResult ICCProfileHeader::ReadFromBuffer(CStream& stream) {
  uint8_t raw[kSize];
  return ReadHeader(stream, raw);
}

int32_t ICCProfileHeader::ReadVersion(CStream& stream) {
  uint8_t raw[kSize];
  if (!ReadAt(stream, 0, raw, kSize) || Be32(raw + 36) != Sig("acsp")) return kBadIccProfile;
  // Clearing the top bit keeps the result from being negative, which callers would take for an
  // error code. A version word of 0x04200000 comes back as 69206016.
  return static_cast<int32_t>(Be32(raw + 8) & 0x7FFFFFFF);
}

EngineResult ICCProfileHeader::ReadFromStream(CStream& stream) {
  uint8_t raw[kSize];
  if (const EngineResult r = ReadHeader(stream, raw); r < 0) return r;
  return ReadDescription(stream);
}

// Converts to 8-bit text and stops at the first zero, so descriptionLength can be shorter than the
// tag's count. With UTF-16BE, an odd last byte is ignored: 7 bytes give at most 3 characters. The
// old description is replaced only once the new buffer exists.
EngineResult ICCProfileHeader::SetDescription(const uint8_t* bytes, uint32_t n, bool utf16be) {
  const uint32_t count = utf16be ? n / 2 : n;
  std::unique_ptr<char[]> text(new (std::nothrow) char[static_cast<size_t>(count) + 1]);
  if (!text) return kOutOfMemory;
  uint32_t length = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t c = utf16be ? UnicodeToWinAnsiByte(static_cast<char16_t>(Be16(bytes + 2 * i))) : bytes[i];
    if (c == 0) break;
    text[length++] = static_cast<char>(c);
  }
  text[length] = 0;
  description = std::move(text);
  descriptionLength = length;
  return 0;
}

// The description: a version-2 'desc' tag (an ASCII count and the text) or
// a version-4 'mluc' tag (its first record, UTF-16BE).
EngineResult ICCProfileHeader::ReadDescription(CStream& stream) {
  if (tagCount == 0) return kBadIccProfile;
  const int64_t streamSize = stream.GetSize();
  if (streamSize <= 0) return kBadIccProfile;
  const uint64_t size = static_cast<uint64_t>(streamSize);
  for (uint64_t i = 0; i < tagCount; ++i) {
    uint8_t entry[12];
    // Tag entries are 12 bytes each, starting at byte 132: signature, offset, size. A tag count
    // larger than the file can hold ends here at the first entry that does not fit, and the
    // profile is rejected.
    if (!ReadAt(stream, kSize + 12 * i, entry, 12)) break;
    const uint64_t offset = Be32(entry + 4);
    const uint64_t tagSize = Be32(entry + 8);
    // An out-of-range tag, or one too short for the 12 bytes read below, ends the search even if
    // it is not the description.
    if (offset + tagSize > size || tagSize < 12) break;
    if (Be32(entry) != Sig("desc")) continue;
    uint8_t head[12];
    if (!ReadAt(stream, offset, head, 12)) return kReadError;
    const uint32_t type = Be32(head);
    // These values suit the 'desc' type, where the word at byte 8 is the text length. For 'mluc'
    // that word is the record count, and both values are replaced below.
    uint64_t textAt = offset + 12, textBytes = Be32(head + 8);
    bool utf16 = false;
    if (type == Sig("mluc")) {
      // Records of 12 bytes or more: language, country, length, offset.
      const uint64_t records = Be32(head + 8);
      if (records == 0) return kBadIccProfile;
      uint8_t recordSize[4], record[12];
      // 28 bytes are the 16 before the first record and the 12 of the record itself.
      if (tagSize < 28 || !ReadAt(stream, offset + 12, recordSize, 4) || Be32(recordSize) < 12 ||
          !ReadAt(stream, offset + 16, record, 12))
        return kBadIccProfile;
      textBytes = Be32(record + 4);
      // The record's offset counts from the start of the tag, not of the file. For a tag at 1000
      // with a size of 100, the text must start at 1016 or later and end by 1100.
      textAt = offset + Be32(record + 8);
      utf16 = true;
      if (textAt < offset + 16 || textAt + textBytes > offset + tagSize) return kBadIccProfile;
    } else if (textBytes > tagSize - 12) {
      return kBadIccProfile;
    }
    // The bounds above keep textBytes within the tag and so within the file. The extra byte avoids
    // a zero-sized request for an empty text.
    std::unique_ptr<uint8_t[]> text(new (std::nothrow) uint8_t[static_cast<size_t>(textBytes) + 1]);
    if (!text) return kOutOfMemory;
    if (textBytes > 0 && !ReadAt(stream, textAt, text.get(), static_cast<uint32_t>(textBytes))) return kReadError;
    return SetDescription(text.get(), static_cast<uint32_t>(textBytes), utf16);
  }
  return kBadIccProfile;
}

}  // namespace ZADADU
