// Version information kept in the ELF section ".zizi.verinfo" of a program.
//
// The section holds the magic "ZVI1" and then records, each a 32-bit
// little-endian key length, a 32-bit value length, the key and the value.
// Keys are the query strings of the version information
// ("\VarFileInfo\Translation", "\StringFileInfo\040904e4\ProductName", ...).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr const char* kVersionSectionName = ".zizi.verinfo";
inline constexpr std::string_view kVersionMagic = "ZVI1";

struct VersionRecord {
  std::string_view key;
  std::string_view value;
};

template <std::size_t N>
constexpr std::size_t VersionBlockSize(const VersionRecord (&records)[N]) {
  std::size_t size = kVersionMagic.size();
  for (const VersionRecord& r : records) size += 8 + r.key.size() + r.value.size();
  return size;
}

// Builds the section's bytes at compile time.
template <std::size_t Size, std::size_t N>
constexpr std::array<unsigned char, Size> MakeVersionBlock(const VersionRecord (&records)[N]) {
  std::array<unsigned char, Size> out{};
  std::size_t at = 0;
  auto put32 = [&](std::size_t v) {
    for (int i = 0; i < 4; ++i) out[at++] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
  };
  for (char c : kVersionMagic) out[at++] = static_cast<unsigned char>(c);
  for (const VersionRecord& r : records) {
    put32(r.key.size());
    put32(r.value.size());
    for (char c : r.key) out[at++] = static_cast<unsigned char>(c);
    for (char c : r.value) out[at++] = static_cast<unsigned char>(c);
  }
  return out;
}

// The bytes of the named section of an ELF file, or nothing when the file
// cannot be read, is no ELF file or lacks the section.
std::optional<std::vector<unsigned char>> ReadElfSection(const std::string& fileName,
                                                         const std::string& sectionName);

// The value stored under key in a version block, or nothing.
std::optional<std::string> QueryVersionValue(const std::vector<unsigned char>& block,
                                             std::string_view key);

}  // namespace platform
