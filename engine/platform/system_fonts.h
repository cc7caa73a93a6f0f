// The system's fonts on Linux, through fontconfig: the folders and files
// the font finder scans in place of the Windows font folder and the
// registry's font lists, folder listings, metric-compatible aliases and
// the face the system would pick for a logical font.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ZADADU {

// fontconfig's font folders (sub-folders included), sorted.
std::vector<std::string> SystemFontFolders();

// One installed face: its full name and file, as the registry's font list
// gives them.
struct SystemFontFile {
  std::string fullName;
  std::string path;
};
// Every installed face, sorted by full name.
std::vector<SystemFontFile> SystemFontFiles();

// The names in a folder, sorted, without "." and ".."; false when the
// folder cannot be listed.
bool ListFolder(const std::string& path, std::vector<std::string>* names);

// Device and inode of a folder (following links); false when it is none.
struct FolderIdentity {
  dev_t device;
  ino_t inode;
  bool operator<(const FolderIdentity& o) const noexcept {
    return device != o.device ? device < o.device : inode < o.inode;
  }
};
bool IdentifyFolder(const std::string& path, FolderIdentity* id);

// The families that the metric-alias configuration pairs with a family
// (UTF-8), strongest first: those the system's configuration binds
// strongly after the family itself, kept only when the metric-alias file
// names them for it. Empty when there are none.
std::vector<std::string> MetricAliases(const std::string& family);
// Every family the metric-alias configuration pairs with a family, weakly
// bound ones too, in its order ("Helvetica": ..., "Liberation Sans").
std::vector<std::string> MetricCompatibleFamilies(const std::string& family);

// The file and face index of the face the system picks for a logical font:
// face name (UTF-8), weight (100-900, 0 any), italic, pitch (1 fixed,
// 2 variable, 0 any) and Windows character set. False when none.
struct SystemFaceMatch {
  std::string path;
  int32_t index = 0;
};
bool MatchSystemFace(const std::string& face, int32_t weight, bool italic, int32_t pitch,
                     int32_t charset, SystemFaceMatch* match);

// The faces whose full name, in any language the face gives, is name
// (UTF-8; blanks and case ignored), in fontconfig's listing order.
std::vector<SystemFaceMatch> SystemFacesByFullName(const std::string& name);

// The faces that have a glyph for every value of chars (Unicode code
// points), nearest first to a family (UTF-8), weight (100-900, 0 any) and
// italic: fontconfig's order of its character-set match. Empty when no
// face covers them all.
std::vector<SystemFaceMatch> CoveringSystemFaces(const std::string& family, int32_t weight, bool italic,
                                                 const std::vector<uint32_t>& chars);

}  // namespace ZADADU
