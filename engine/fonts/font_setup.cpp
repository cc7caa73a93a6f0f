// CFont: set-up after a program is read: descriptor flags, the subset tag
// and the resource name.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "foundation/alloc.h"
#include "fonts/font.h"
#include "fonts/imported_font.h"
#include "fonts/font_errors.h"

namespace ZADADU {

namespace {
// A font without a name after loading.
constexpr EngineResult kNoFontName = FontCode(0xDFFFFF97);
}  // namespace

CFont::CFont(ResourceNameSource& names) noexcept : CResource(kResFont), names_(names) {
  // A font is written only once some text has shown it.
  header.flags &= ~kObjInUse;
}

EngineResult CFont::SetResourceName(const char* name, uint32_t length) {
  char* copy = static_cast<char*>(MemAlloc(length + 1));
  if (copy == nullptr) return kOutOfMemory;
  std::memcpy(copy, name, length);
  copy[length] = 0;
  MemFree(header.name);
  header.name = copy;
  header.flags = (header.flags & ~kObjNumberMask) | (length & kObjNumberMask);
  return 0;
}

void CFont::ComputeDescriptorFlags() noexcept {
  uint32_t f = 0;
  if (metrics_.FixedPitch) f |= kDescFixedPitch;
  if (metrics_.ItalicAngle != 0) f |= kDescItalic;
  if (metrics_.Weight > 500) f |= kDescForceBold;
  if (flags_ & kFontSerif) f |= kDescSerif;
  if (flags_ & kFontHandwritten) f |= kDescScript;
  if (IsEmbedded())
    f |= (IsMultiByte() || cmapEncoding_ == 1) ? kDescNonsymbolic : kDescSymbolic;
  else
    f |= (nativeCodePage_ == 22 || nativeCodePage_ == 63) ? kDescSymbolic : kDescNonsymbolic;
  descriptorFlags_ = f;
}

void CFont::ComputeStdDescriptorFlags() noexcept {
  uint32_t f = 0;
  if (metrics_.FixedPitch) f |= kDescFixedPitch;
  if (metrics_.ItalicAngle != 0) f |= kDescItalic;
  if (metrics_.Weight > 500) f |= kDescForceBold;
  f |= (nativeCodePage_ == 22 || nativeCodePage_ == 63) ? kDescSymbolic : kDescNonsymbolic;
  descriptorFlags_ = f;
}

void CFont::MakeSubsetTag() {
  if (names_.MakeSubsetTag(subsetTag_) < 0) throw CDrvException(kOutOfMemory);
}

EngineResult CFont::GetFontInfo(::TPDFFontInfo* info) const {
  static const char16_t kNone[] = u"";
  *info = ::TPDFFontInfo{};
  info->FamilyName = reinterpret_cast<const uint16_t*>(familyNames_.empty() ? kNone : familyNames_[0].c_str());
  info->PostScriptName = GetFontName();
  info->FullName = reinterpret_cast<const uint16_t*>(fullName_.c_str());
  info->FilePath = filePath_.c_str();
  info->FontType = fontType_;
  info->Style = style_;
  info->CodePage = codePage_;
  info->Embedded = IsEmbedded() ? 1 : 0;
  info->IsStdFont = IsStandardFont() ? 1 : 0;
  info->IsFixedPitch = IsFixedPitch() ? 1 : 0;
  info->Weight = metrics_.Weight;
  info->DescriptorFlags = descriptorFlags_;
  info->ItalicAngle = metrics_.ItalicAngle;
  info->Ascent = CFontBase::GetAscent();
  info->Descent = CFontBase::GetDescent();
  info->CapHeight = CFontBase::GetCapHeight();
  info->Size = size_;
  info->Handle = handle_;
  if (imported_ != nullptr) {
    // What the file tells of it; the subset tag is not part of the name.
    const std::string& name = imported_->baseFont;
    info->PostScriptName = name.c_str() + SubsetTagLength(name);
    info->FontType = imported_->fontType;
    info->Embedded = imported_->embedded ? 1 : 0;
    info->IsStdFont = imported_->standard ? 1 : 0;
    info->DescriptorFlags = imported_->flags;
    // A Type 0 font keeps its descriptor, and so its program, in its descendant.
    const ImportedFontDescriptor* d = imported_->descriptor;
    if (d == nullptr && imported_->descendant != nullptr) d = imported_->descendant->descriptor;
    if (d != nullptr && d->fontFile != nullptr && !d->fontFile->data.empty()) {
      const FontFileImport& file = *d->fontFile;
      // The file's lengths may claim more than the program holds; a caller
      // copies the three parts one after another, so each gets only what
      // the earlier ones leave.
      uint64_t left = file.data.size();
      const auto take = [&left](int32_t n) {
        const uint64_t part = std::min<uint64_t>(n > 0 ? static_cast<uint64_t>(n) : 0, left);
        left -= part;
        return static_cast<uint32_t>(part);
      };
      info->FontProgram = file.data.data();
      info->Length1 = take(file.length1);
      info->Length2 = take(file.length2);
      info->Length3 = take(file.length3);
    }
    // Without a program loaded the font has no metrics of its own: the
    // descriptor's serve, at the font's size.
    const FontMetrics& own = GetMetrics();
    if (d != nullptr && own.Ascent == 0 && own.Descent == 0 && own.CapHeight == 0) {
      // A Type 3 font's descriptor counts in its glyph space, which the
      // font matrix takes to text space; others count in thousandths.
      double scale = GetScale();
      if (imported_->type3 != nullptr) {
        const double height = 1000 * imported_->type3->fontMatrix[3];
        if (std::isfinite(height)) scale *= height;
      }
      info->Ascent = d->ascent * scale;
      info->Descent = d->descent * scale;
      info->CapHeight = d->capHeight * scale;
    }
  }
  return 0;
}

void CFont::ReadFontTables() {
  CFontBase::ReadFontTables();
  if (postScriptName_.empty() && familyNames_.empty()) throw CDrvException(kNoFontName);
  ComputeDescriptorFlags();
  if (IsEmbedded()) MakeSubsetTag();
  if (header.name == nullptr && MakeName(names_, "FT") < 0) throw CDrvException(kOutOfMemory);
}

}  // namespace ZADADU
