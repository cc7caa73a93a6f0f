// The system's fonts through fontconfig.
#include "platform/system_fonts.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fontconfig/fontconfig.h>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "fonts/font_name_compare.h"
#include "platform/font_config.h"

namespace ZADADU {

namespace {

// Wraps fontconfig queries so that callers get plain strings, paths and face indexes that outlive
// the library's objects. Listing functions ask for the faces with chosen properties and copy what
// they need. Matching functions build a pattern, run the configuration's substitutions, fill in
// defaults and then let fontconfig choose or rank faces, in that order. The alias functions read
// the families a substitution adds to a pattern, against a separate configuration holding just the
// metric aliases. That configuration and the remembered alias answers are the state kept here
// between calls.
struct PatternFree {
  void operator()(FcPattern* p) const noexcept { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFree>;

struct FontSetFree {
  void operator()(FcFontSet* s) const noexcept { FcFontSetDestroy(s); }
};
using FontSet = std::unique_ptr<FcFontSet, FontSetFree>;

// Every installed face with the given objects, which it takes; null when
// fontconfig fails.
FontSet ListAllFaces(FcObjectSet* objects) {
  // A failed FcObjectSetBuild arrives here as null, so callers can pass its result straight in.
  if (objects == nullptr) return nullptr;
  Pattern pattern(FcPatternCreate());
  // A pattern without any properties matches every face; the object set only says which properties
  // each listed face carries.
  FontSet set(pattern ? FcFontList(CurrentFontConfig(), pattern.get(), objects) : nullptr);
  // Reached whether or not the pattern could be made, so the set is released on both paths.
  FcObjectSetDestroy(objects);
  return set;
}

const FcChar8* Bytes(const std::string& s) { return reinterpret_cast<const FcChar8*>(s.c_str()); }

// The metric-alias file alone, read once; null when it is not installed.
FcConfig* MetricAliasConfig() {
  // The initialiser runs once, even with several threads asking. A null result is kept as well, so
  // a file installed later is not seen until the process restarts.
  static FcConfig* config = [] {
    FcConfig* c = FcConfigCreate();
    if (c == nullptr) return c;
    const char* const kFiles[] = {"/usr/share/fontconfig/conf.avail/30-metric-aliases.conf",
                                  "/etc/fonts/conf.d/30-metric-aliases.conf"};
    // The first path that loads wins. FcFalse keeps fontconfig from complaining about a path that
    // does not exist.
    for (const char* file : kFiles) {
      if (FcConfigParseAndLoad(c, reinterpret_cast<const FcChar8*>(file), FcFalse)) return c;
    }
    FcConfigDestroy(c);
    return static_cast<FcConfig*>(nullptr);
  }();
  return config;
}

// The families bound strongly behind the first one, up to the first weak
// one (or all of them, with weakToo), after the configuration's
// substitutions of a pattern of the family.
std::vector<std::string> StrongFamilies(FcConfig* config, const std::string& family, bool weakToo = false) {
  std::vector<std::string> out;
  Pattern p(FcPatternCreate());
  if (!p || !FcPatternAddString(p.get(), FC_FAMILY, Bytes(family))) return out;
  if (!FcConfigSubstitute(config, p.get(), FcMatchPattern)) return out;
  FcValue value;
  FcValueBinding binding;
  // Index 0 is taken as the family itself and skipped. If substitution gives A, B (strong), C
  // (weak), D (strong), the result is B; with weakToo it is B, C, D.
  for (int i = 1; FcPatternGetWithBinding(p.get(), FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i) {
    // Stops rather than skips: a strong family that comes after a weak one is left out too.
    if (binding == FcValueBindingWeak && !weakToo) break;
    if (value.type == FcTypeString) out.emplace_back(reinterpret_cast<const char*>(value.u.s));
  }
  return out;
}

// The fontconfig language of a Windows character set; null for the rest.
const char* CharsetLanguage(int32_t charset) {
  // A null answer, as for 0 or 1, leaves the caller's pattern without a language. One language
  // stands for the whole set, so 238 asks for Polish coverage only.
  switch (charset) {
    case 128: return "ja";
    case 129: return "ko";
    case 134: return "zh-cn";
    case 136: return "zh-tw";
    case 161: return "el";
    case 162: return "tr";
    case 177: return "he";
    case 178: return "ar";
    case 186: return "lt";
    case 204: return "ru";
    case 222: return "th";
    case 238: return "pl";
    default: return nullptr;
  }
}

}  // namespace

std::vector<std::string> SystemFontFolders() {
  std::vector<std::string> out;
  FcStrList* list = FcConfigGetFontDirs(CurrentFontConfig());
  if (list == nullptr) return out;
  while (FcChar8* dir = FcStrListNext(list)) out.emplace_back(reinterpret_cast<const char*>(dir));
  FcStrListDone(list);
  // Sorting must come first, because std::unique only drops equal neighbours.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<SystemFontFile> SystemFontFiles() {
  std::vector<SystemFontFile> out;
  // Listed faces carry only the properties named here, so anything read in the loop below must be
  // added to this list.
  const FontSet set = ListAllFaces(FcObjectSetBuild(FC_FULLNAME, FC_FILE, nullptr));
  if (!set) return out;
  for (int i = 0; i < set->nfont; ++i) {
    FcChar8* file = nullptr;
    FcChar8* name = nullptr;
    if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
    // A face without a full name is kept with an empty one, which sorts to the front; a face
    // without a file is dropped above.
    if (FcPatternGetString(set->fonts[i], FC_FULLNAME, 0, &name) != FcResultMatch) name = nullptr;
    out.push_back({name != nullptr ? reinterpret_cast<const char*>(name) : "",
                   reinterpret_cast<const char*>(file)});
  }
  // The path breaks ties, so faces sharing a full name come out in the same order on each call.
  std::sort(out.begin(), out.end(), [](const SystemFontFile& a, const SystemFontFile& b) {
    return a.fullName != b.fullName ? a.fullName < b.fullName : a.path < b.path;
  });
  return out;
}

bool ListFolder(const std::string& path, std::vector<std::string>* names) {
  // Cleared before opening, so a failed call leaves an empty list and not the caller's old names.
  names->clear();
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(path.c_str()), closedir);
  if (!dir) return false;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  std::sort(names->begin(), names->end());
  return true;
}

bool IdentifyFolder(const std::string& path, FolderIdentity* id) {
  struct stat st;
  // Two paths that reach one folder through links give the same identity. On false, id is left
  // untouched.
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  id->device = st.st_dev;
  id->inode = st.st_ino;
  return true;
}

std::vector<std::string> MetricAliases(const std::string& family) {
  std::vector<std::string> out;
  FcConfig* aliases = MetricAliasConfig();
  if (aliases == nullptr || family.empty()) return out;
  // Both configurations stay as loaded, so a family's answer does too: a
  // missing family asked for on every text record is worked out once.
  // Names come from files, so the memory holds a bounded number. Never
  // destroyed: a thread may still ask while the process ends.
  struct Known {
    std::mutex mutex;
    std::unordered_map<std::string, std::vector<std::string>> byFamily;
  };
  static Known* const known = new Known;
  constexpr size_t kKnownAtMost = 256;
  {
    // Held for the lookup only, and the answer is copied out before it is released. The fontconfig
    // work below runs unlocked, so two threads may work out the same family; emplace then keeps
    // the first answer.
    std::lock_guard<std::mutex> lock(known->mutex);
    const auto found = known->byFamily.find(family);
    if (found != known->byFamily.end()) return found->second;
  }
  const std::vector<std::string> paired = StrongFamilies(aliases, family);
  // The order comes from the system's configuration; the alias file only filters. If the system
  // gives X, B, C and the file gives C, B, the result is B, C.
  for (const std::string& name : StrongFamilies(CurrentFontConfig(), family)) {
    if (std::find(paired.begin(), paired.end(), name) != paired.end() &&
        std::find(out.begin(), out.end(), name) == out.end())
      out.push_back(name);
  }
  std::lock_guard<std::mutex> lock(known->mutex);
  // The whole memory is dropped when full: with 256 families held, storing another leaves just
  // that one. Empty answers are stored too, which spares repeated work for families without
  // aliases.
  if (known->byFamily.size() >= kKnownAtMost) known->byFamily.clear();
  known->byFamily.emplace(family, out);
  return out;
}

std::vector<std::string> MetricCompatibleFamilies(const std::string& family) {
  FcConfig* aliases = MetricAliasConfig();
  if (aliases == nullptr || family.empty()) return {};
  // Not remembered and not filtered by the system's configuration, so each call runs a
  // substitution.
  return StrongFamilies(aliases, family, true);
}

bool MatchSystemFace(const std::string& face, int32_t weight, bool italic, int32_t pitch,
                     int32_t charset, SystemFaceMatch* match) {
  Pattern p(FcPatternCreate());
  if (!p) return false;
  if (!face.empty()) FcPatternAddString(p.get(), FC_FAMILY, Bytes(face));
  // A weight of 0 or less adds nothing and leaves the choice to the defaults. Others are clamped,
  // so 1200 becomes 1000, then converted because fontconfig has its own weight scale.
  if (weight > 0) FcPatternAddInteger(p.get(), FC_WEIGHT, FcWeightFromOpenType(std::clamp(weight, 1, 1000)));
  FcPatternAddInteger(p.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  if (pitch == 1) FcPatternAddInteger(p.get(), FC_SPACING, FC_MONO);
  if (const char* lang = CharsetLanguage(charset)) FcPatternAddString(p.get(), FC_LANG, reinterpret_cast<const FcChar8*>(lang));
  if (!FcConfigSubstitute(CurrentFontConfig(), p.get(), FcMatchPattern)) return false;
  // Substitution and defaults must both run before FcFontMatch, which expects a completed pattern.
  FcDefaultSubstitute(p.get());
  FcResult result;
  // The match is the nearest face, not an exact one: an unknown face name still yields some font,
  // so true does not mean the named face is installed.
  Pattern found(FcFontMatch(CurrentFontConfig(), p.get(), &result));
  if (!found) return false;
  FcChar8* file = nullptr;
  if (FcPatternGetString(found.get(), FC_FILE, 0, &file) != FcResultMatch) return false;
  int index = 0;
  if (FcPatternGetInteger(found.get(), FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  // file points into found, so it is copied before the pattern is destroyed on return. match is
  // written only once nothing can fail.
  match->path = reinterpret_cast<const char*>(file);
  match->index = index;
  return true;
}

std::vector<SystemFaceMatch> SystemFacesByFullName(const std::string& name) {
  std::vector<SystemFaceMatch> out;
  const FontSet set = ListAllFaces(FcObjectSetBuild(FC_FULLNAME, FC_FILE, FC_INDEX, nullptr));
  if (!set || name.empty()) return out;
  for (int i = 0; i < set->nfont; ++i) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
    FcChar8* full = nullptr;
    // A face may give its full name in several languages, so each value is tried until fontconfig
    // has no more.
    for (int n = 0; FcPatternGetString(set->fonts[i], FC_FULLNAME, n, &full) == FcResultMatch; ++n) {
      if (CompareFontNames(reinterpret_cast<const char*>(full), name.c_str(), true, false) != 0) continue;
      int index = 0;
      if (FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index) != FcResultMatch) index = 0;
      out.push_back({reinterpret_cast<const char*>(file), index});
      // One entry per face, even when several of its names compare equal.
      break;
    }
  }
  return out;
}

std::vector<SystemFaceMatch> CoveringSystemFaces(const std::string& family, int32_t weight, bool italic,
                                                 const std::vector<uint32_t>& chars) {
  std::vector<SystemFaceMatch> out;
  struct CharSetFree {
    void operator()(FcCharSet* c) const noexcept { FcCharSetDestroy(c); }
  };
  std::unique_ptr<FcCharSet, CharSetFree> wanted(FcCharSetCreate());
  Pattern p(FcPatternCreate());
  if (!wanted || !p || chars.empty()) return out;
  for (uint32_t c : chars)
    if (!FcCharSetAddChar(wanted.get(), c)) return out;
  if (!family.empty()) FcPatternAddString(p.get(), FC_FAMILY, Bytes(family));
  if (weight > 0) FcPatternAddInteger(p.get(), FC_WEIGHT, FcWeightFromOpenType(std::clamp(weight, 1, 1000)));
  FcPatternAddInteger(p.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // The wanted characters steer the ranking only; the subset test below decides which faces are
  // returned.
  FcPatternAddCharSet(p.get(), FC_CHARSET, wanted.get());
  if (!FcConfigSubstitute(nullptr, p.get(), FcMatchPattern)) return out;
  FcDefaultSubstitute(p.get());
  FcResult result;
  // FcFalse turns trimming off. With trimming, a face adding no characters beyond those of earlier
  // faces would be dropped, though it might cover all the wanted ones by itself.
  FcFontSet* set = FcFontSort(nullptr, p.get(), FcFalse, nullptr, &result);
  if (set == nullptr) return out;
  for (int i = 0; i < set->nfont; ++i) {
    FcCharSet* has = nullptr;
    FcChar8* file = nullptr;
    if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch ||
        FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
      continue;
    // Every wanted character must be in this one face: for A and Ω, a face with only A is skipped
    // however near its family is.
    if (!FcCharSetIsSubset(wanted.get(), has)) continue;
    int index = 0;
    if (FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    out.push_back({reinterpret_cast<const char*>(file), index});
  }
  // has and file belong to the set's patterns, so the set is freed only after the paths have been
  // copied.
  FcFontSetDestroy(set);
  return out;
}

}  // namespace ZADADU
