/*
 * Reads the version block from a section of an ELF file and spreads it over text fields. The
 * constructor passes the file name to GetInfo, which derives a key prefix from the block's
 * translation entry, queries each text and finally splits the file version into its four parts.
 * Without a block, SetAll puts one placeholder into all fields.
 */
#include "FileVersionInfoUnit.h"

#include <cstdio>
#include <cstdint>

#include "StrResources.h"
#include "platform/version_section.h"

TFileVersionInfo::TFileVersionInfo(const std::string& fileName) { GetInfo(fileName); }

// A text field added to the class must be listed here too, or it stays empty when the block is
// missing.
void TFileVersionInfo::SetAll(const std::string& text) {
  for (std::string* s : {&CompanyName, &FileDescription, &FileVersion, &InternalName, &LegalCopyright,
                         &LegalTradeMarks, &OriginalFilename, &ProductName, &ProductVersion, &Comments,
                         &MajorVersion, &MinorVersion, &Release, &Build})
    *s = text;
}

void TFileVersionInfo::GetInfo(const std::string& fileName) {
  const auto block = platform::ReadElfSection(fileName, platform::kVersionSectionName);
  if (!block || block->empty()) {
    SetAll(StrResources::kInfoNotAvailable);
    return;
  }
  // Keys the block lacks read as empty texts.
  uint16_t language = 0, codePage = 0;
  const auto translation = platform::QueryVersionValue(*block, "\\VarFileInfo\\Translation");
  if (translation && translation->size() >= 4) {
    const auto* t = reinterpret_cast<const unsigned char*>(translation->data());
    // Both numbers are stored low byte first: 09 04 E4 04 gives language 0x0409 and code page
    // 0x04E4, hence the prefix "\StringFileInfo\040904e4\". Without a translation entry both stay
    // 0.
    language = static_cast<uint16_t>(t[0] | t[1] << 8);
    codePage = static_cast<uint16_t>(t[2] | t[3] << 8);
  }
  // Two 16-bit numbers take at most four hex digits each, so the prefix needs 26 bytes with its
  // terminator.
  char prefix[40];
  std::snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%.4x%.4x\\", language, codePage);
  const struct {
    const char* key;
    std::string* field;
  } keys[] = {{"CompanyName", &CompanyName},         {"FileDescription", &FileDescription},
              {"FileVersion", &FileVersion},         {"InternalName", &InternalName},
              {"LegalCopyright", &LegalCopyright},   {"LegalTradeMarks", &LegalTradeMarks},
              {"OriginalFilename", &OriginalFilename}, {"ProductName", &ProductName},
              {"ProductVersion", &ProductVersion},   {"Comments", &Comments}};
  for (const auto& k : keys)
    *k.field = platform::QueryVersionValue(*block, std::string(prefix) + k.key).value_or(std::string());
  // Needs FileVersion filled by the loop above. If the block lacks that key, FileVersion is empty
  // but the four parts get the placeholder.
  const auto parts = SplitFileVersion(FileVersion);
  MajorVersion = parts[0];
  MinorVersion = parts[1];
  Release = parts[2];
  Build = parts[3];
}

std::array<std::string, 4> TFileVersionInfo::SplitFileVersion(const std::string& version) {
  const char sep = version.find('.') != std::string::npos   ? '.'
                   : version.find(',') != std::string::npos ? ','
                                                            : '\0';
  if (sep == '\0') {
    const std::string na = StrResources::kInfoNotAvailable;
    return {na, na, na, na};
  }
  std::array<std::string, 4> parts;
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t at = version.find(sep, start);
    if (at == std::string::npos) {
      parts[i] = version.substr(start);
      // Later rounds then find nothing and yield empty parts: "1.2" gives "1", "2", "", "".
      start = version.size();
    } else {
      parts[i] = version.substr(start, at - start);
      start = at + 1;
    }
  }
  // The last part takes all the rest, so "1.2.3.4.5" ends in "4.5".
  parts[3] = version.substr(start);
  return parts;
}
