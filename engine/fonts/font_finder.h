// CFontFinder: turns the system's font files and the folders a caller adds
// into font face records, one chain per family, read once per document on
// the first lookup. Only naming data is read: the table directory, the
// name table and two style fields of each face.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "fonts/font_record.h"
#include "kestrova.h"
#include "platform/system_fonts.h"

namespace ZADADU {

// The family chains, sorted by the heads' first family names after each
// reading pass.
class FontRecordList {
 public:
  // Heads plus linked records.
  int32_t Size() const noexcept { return static_cast<int32_t>(heads_.size()) + linked_; }
  int32_t ChainCount() const noexcept { return static_cast<int32_t>(heads_.size()); }
  const FontRecord* Chain(int32_t i) const noexcept { return heads_[i].get(); }

  // The chain whose family names include name; the list is probed from both
  // ends and the first match in that order wins.
  const FontRecord* FindByFamily(const char* name, bool ignoreBlanks, bool caseSensitive) const;
  const FontRecord* FindByFamilyW(const char16_t* name, bool ignoreBlanks, bool caseSensitive) const;
  // The record, head or linked, whose full name equals name.
  const FontRecord* FindByFullName(const char* name, bool ignoreBlanks, bool caseSensitive) const;
  const FontRecord* FindByFullNameW(const char16_t* name, bool ignoreBlanks, bool caseSensitive) const;
  // The record of a file's face, or null.
  const FontRecord* FindByFile(const std::string& path, int32_t faceIndex) const;

  // Files a record (see CFontFinder::StoreRecord).
  void Store(std::unique_ptr<FontRecord> record);
  void Sort();
  void Clear() noexcept;

 private:
  template <class Match>
  const FontRecord* FindChain(Match match) const;
  template <class Match>
  const FontRecord* FindRecord(Match match) const;

  std::vector<std::unique_ptr<FontRecord>> heads_;
  int32_t linked_ = 0;
};

// Enumeration callbacks (see kestrova.h).
using HostFontCallback = ::TEnumFontProc;
using HostFontCallbackEx = ::TEnumFontProcEx;

class CFontFinder {
 public:
  explicit CFontFinder(FontRecordList* records) noexcept : records_(records) {}
  ~CFontFinder() { Clear(); }
  CFontFinder(const CFontFinder&) = delete;
  CFontFinder& operator=(const CFontFinder&) = delete;

  // Scans the system's fonts once while UseSystemFonts is on.
  void EnsureScanned();
  // Adds a folder and lists its font files as candidates; recursive
  // descends into sub-folders, each folder once. A path given before (byte
  // for byte) is listed again only when it now asks for its sub-folders.
  void AddSearchPath(const char* path, bool recursive);
  // Reads every pending candidate into records and sorts the list.
  void ReadCandidates();
  // Forgets search paths, candidates and records; the next lookup scans
  // again.
  int32_t Clear() noexcept;
  int32_t EnumFonts(void* data, HostFontCallback callback);
  int32_t EnumFontsEx(void* data, HostFontCallbackEx callback);

  bool GetUseSystemFonts() const noexcept { return useSystemFonts_; }
  void SetUseSystemFonts(bool value) noexcept { useSystemFonts_ = value; }
  bool IsScanned() const noexcept { return scanned_; }

  // The family (name ID 1, at most 31 units) of the face the system picks
  // for a logical font, as this finder read it; empty when the face is not
  // among the records.
  std::u16string FaceNameForLogFont(const std::string& face, int32_t weight, bool italic,
                                    int32_t pitch, int32_t charset);

  // The family (name ID 1) of the nearest face among the records that has
  // a glyph for every value of chars; empty when none has.
  std::u16string FaceNameCovering(const std::string& family, int32_t weight, bool italic,
                                  const std::vector<uint32_t>& chars);

  // The family (name ID 1) of a face known by neither its family nor its
  // PostScript name but by name as its full name or its file's name
  // without the extension (blanks and case ignored); empty when none.
  std::u16string FaceNameByOtherName(const std::string& name);

  // File-name kinds: 0 ttf, 1 ttc, 2 otf, 3 tmp, 4 pfb, 5 pfa, -1 others.
  static int32_t GetExtensionKind(const char* extension);

 private:
  struct Candidate {
    int32_t kind;
    std::string path;
  };
  class FaceReader;

  int32_t Enumerate(void* data, HostFontCallbackEx ex, HostFontCallback plain);
  void ScanSystem();
  void AddFile(const std::string& path, int32_t kind);
  void ScanFolder(const std::string& path, bool recursive, std::set<FolderIdentity>* visited);
  void AddCandidate(const std::string& folder, const std::string& name, int32_t kind);

  struct SearchPath {
    std::string path;
    bool recursive;
  };

  std::vector<Candidate> candidates_;
  std::unordered_set<std::string> pendingPaths_;  // the candidates' paths
  std::vector<SearchPath> searchPaths_;
  FontRecordList* records_;
  bool scanned_ = false;
  bool useSystemFonts_ = true;
};

}  // namespace ZADADU
