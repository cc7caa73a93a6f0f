/*
 * Reads one named section out of a little-endian ELF file and looks up values in the block of
 * records it holds. ReadElfSection measures the file, checks its identification bytes and picks
 * the 32-bit or 64-bit FindSection. The bytes it returns are what QueryVersionValue walks, without
 * touching the file again. Offsets and lengths taken from the input are checked against the file
 * or block size before they are used, and a failure comes back as nullopt with no reason given.
 */
#include "platform/version_section.h"

#include <elf.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace platform {
namespace {

// Version blocks are small; a larger section is not ours.
constexpr uint64_t kMaxSection = 1u << 20;
constexpr uint64_t kMaxNameTable = 16u << 20;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A short read counts as failure, so a caller that goes on has a completely filled buffer.
bool ReadAt(std::FILE* f, uint64_t offset, void* dest, uint64_t size) {
  if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  return std::fread(dest, 1, size, f) == size;
}

// True when [offset, offset + size) lies inside a file of fileSize bytes.
bool Inside(uint64_t offset, uint64_t size, uint64_t fileSize) {
  // The sum offset + size could wrap around, so the size is compared with what remains: for a file
  // of 100 bytes, offset 90 and size 20, 20 <= 10 fails.
  return offset <= fileSize && size <= fileSize - offset;
}

template <typename Ehdr, typename Shdr>
std::optional<std::vector<unsigned char>> FindSection(std::FILE* f, uint64_t fileSize,
                                                      const std::string& wanted) {
  Ehdr eh;
  if (!ReadAt(f, 0, &eh, sizeof eh)) return std::nullopt;
  const uint64_t count = eh.e_shnum;
  const uint64_t entSize = eh.e_shentsize;
  // Entries may be larger than Shdr, since the loop below steps by entSize and reads just the
  // known part; smaller ones would leave fields undefined.
  if (count == 0 || entSize < sizeof(Shdr) || eh.e_shstrndx >= count) return std::nullopt;
  if (!Inside(eh.e_shoff, count * entSize, fileSize)) return std::nullopt;

  std::vector<Shdr> sections(count);
  for (uint64_t i = 0; i < count; ++i)
    if (!ReadAt(f, eh.e_shoff + i * entSize, &sections[i], sizeof(Shdr))) return std::nullopt;

  const Shdr& names = sections[eh.e_shstrndx];
  // A NOBITS section occupies no bytes in the file, so its offset and size describe nothing that
  // can be read.
  if (names.sh_type == SHT_NOBITS || names.sh_size > kMaxNameTable ||
      !Inside(names.sh_offset, names.sh_size, fileSize))
    return std::nullopt;
  std::vector<char> table(names.sh_size);
  if (!ReadAt(f, names.sh_offset, table.data(), table.size())) return std::nullopt;

  for (const Shdr& s : sections) {
    if (s.sh_name >= table.size()) continue;
    const char* name = table.data() + s.sh_name;
    const std::size_t room = table.size() - s.sh_name;
    // strnlen stops at the table's end, so a name without a terminator is not read past it. Equal
    // lengths are required before memcmp, which also keeps a mere prefix from matching.
    if (strnlen(name, room) != wanted.size() || std::memcmp(name, wanted.data(), wanted.size()) != 0)
      continue;
    // The first section with the wanted name decides: if it is unusable, the search ends instead
    // of trying a later one. An empty section yields an empty vector, not nullopt.
    if (s.sh_type == SHT_NOBITS || s.sh_size > kMaxSection || !Inside(s.sh_offset, s.sh_size, fileSize))
      return std::nullopt;
    std::vector<unsigned char> bytes(s.sh_size);
    if (!ReadAt(f, s.sh_offset, bytes.data(), bytes.size())) return std::nullopt;
    return bytes;
  }
  return std::nullopt;
}

// The caller must make sure that four bytes exist at the position. The lowest byte comes first: 05
// 01 00 00 gives 261.
uint32_t Get32(const std::vector<unsigned char>& b, std::size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

}  // namespace

std::optional<std::vector<unsigned char>> ReadElfSection(const std::string& fileName,
                                                         const std::string& sectionName) {
  File f(std::fopen(fileName.c_str(), "rb"));
  if (!f) return std::nullopt;
  if (fseeko(f.get(), 0, SEEK_END) != 0) return std::nullopt;
  const off_t end = ftello(f.get());
  if (end < 0) return std::nullopt;
  const uint64_t fileSize = static_cast<uint64_t>(end);

  unsigned char ident[EI_NIDENT];
  if (!ReadAt(f.get(), 0, ident, sizeof ident)) return std::nullopt;
  // Header fields are used without swapping bytes, so big-endian files are turned away here.
  if (std::memcmp(ident, ELFMAG, SELFMAG) != 0 || ident[EI_DATA] != ELFDATA2LSB) return std::nullopt;
  if (ident[EI_CLASS] == ELFCLASS64)
    return FindSection<Elf64_Ehdr, Elf64_Shdr>(f.get(), fileSize, sectionName);
  if (ident[EI_CLASS] == ELFCLASS32)
    return FindSection<Elf32_Ehdr, Elf32_Shdr>(f.get(), fileSize, sectionName);
  return std::nullopt;
}

std::optional<std::string> QueryVersionValue(const std::vector<unsigned char>& block,
                                             std::string_view key) {
  const std::size_t size = block.size();
  if (size < kVersionMagic.size() ||
      std::memcmp(block.data(), kVersionMagic.data(), kVersionMagic.size()) != 0)
    return std::nullopt;
  uint64_t at = kVersionMagic.size();
  while (at + 8 <= size) {
    const uint64_t keyLen = Get32(block, at);
    const uint64_t valueLen = Get32(block, at + 4);
    at += 8;
    // Neither subtraction can go below zero: the loop condition keeps at within size, and the
    // second test runs only once the key fits. With size 30, at 12 and a key of 10, a value of 9
    // is refused because 8 bytes remain.
    if (keyLen > size - at || valueLen > size - at - keyLen) return std::nullopt;
    const std::string_view k(reinterpret_cast<const char*>(block.data() + at), keyLen);
    // With duplicate keys the first record wins.
    if (k == key)
      return std::string(reinterpret_cast<const char*>(block.data() + at + keyLen), valueLen);
    at += keyLen + valueLen;
  }
  return std::nullopt;
}

}  // namespace platform
