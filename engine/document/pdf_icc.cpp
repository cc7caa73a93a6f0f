// ICCBased colour spaces from profiles, the replacement of a space's
// profile, and the document's output intents with their numbering and
// writing. Equal profiles are recognised by their bytes: two profiles that
// share a description stay two.
#include <cstring>
#include <memory>

#include "document/pdf.h"
#include "foundation/error_codes.h"
#include "foundation/format.h"
#include "output/icc_profile.h"
#include "output/output_intent.h"
#include "output/page.h"

namespace ZADADU {

namespace {

// "%s: The color space contains more or less colors than expexted!"
constexpr EngineResult kWrongColorCount = MakeError(kErrArgument, 152);

// The PDF/X modes (10-13) and the PDF/A mode (14) allow no profile above
// version 2.
bool RefusesVersion(int32_t pdfVersion, const ICCProfileHeader& header) noexcept {
  return pdfVersion >= 10 && pdfVersion <= 14 && header.majorVersion >= 3;
}

// The conformance check's PDF/A flag does not exist yet; the PDF/A mode is
// the version setting.
bool IsPdfA(const CPDF& d) noexcept { return d.pdfVersion == 14; }

bool SameBytes(CStream& a, CStream& b) {
  const uint32_t n = a.GetBufferSize();
  return n == b.GetBufferSize() && (n == 0 || std::memcmp(a.GetPointerAt(0), b.GetPointerAt(0), n) == 0);
}

// The whole file at path (8-bit or UTF-16) into the memory stream into.
template <class Char>
EngineResult LoadProfileFile(const Char* path, CStream& into) {
  CStream file;
  if (!OpenForReading(file, path)) return kCannotOpenFile;
  const int64_t size = file.FileSize();
  if (size < 0 || size > INT32_MAX) return kOutOfMemory;
  if (size == 0) return 0;
  const int32_t got = into.ReadFrom(&file, static_cast<uint32_t>(size));
  if (got < 0) return got == kReadError ? kReadError : kOutOfMemory;
  into.Seek(0);
  return 0;
}

}  // namespace

// ---- ICCBased spaces ----

EngineResult CPDF::CreateICCBasedColorSpaceFromStream(CStream& stream) {
  ICCProfileHeader header;
  if (const EngineResult r = header.ReadFromStream(stream); r < 0) return r;
  if (RefusesVersion(pdfVersion, header)) return kIccVersion;
  for (int32_t i = 0; i < colors.spaces.GetCount(); ++i) {
    CColorSpace* space = colors.spaces[i];
    if (space->type != kCsICCBased || space->GetComponentCount() != header.components) continue;
    if (!SameBytes(static_cast<CICCBasedColorSpace*>(space)->profile, stream)) continue;
    if (space->header.name == nullptr && space->MakeName(names, "CS") < 0) return kOutOfMemory;
    return i;
  }
  auto space = std::make_unique<CICCBasedColorSpace>();
  if (space->MakeName(names, "CS") < 0) return kOutOfMemory;
  space->n = header.components;
  CICCBasedColorSpace* icc = space.get();
  if (colors.spaces.Push(space.release()) == nullptr) return kOutOfMemory;
  const int32_t handle = colors.spaces.GetCount() - 1;
  switch (header.components) {
    case 1: icc->alternate = &colors.gray; break;
    case 4: icc->alternate = &colors.cmyk; break;
    case 3:
      if (header.colorKind != kCsLab) {
        icc->alternate = &colors.rgb;
      } else {
        if (colors.labAlternate == nullptr) {
          static const float kWhite[3] = {0.9642f, 1.0f, 0.8249f};
          static const float kRange[4] = {-128, 127, -128, 127};
          CLabColorSpace* lab = FindOrCreateLabColorSpace(kWhite, kRange);
          if (const EngineResult r = lab->PrepareConversion(); r < 0) return r;
          lab->MarkInUse();
          colors.labAlternate = lab;
        }
        icc->alternate = colors.labAlternate;
      }
      break;
    default:
      return kWrongColorCount;
  }
  stream.Seek(0);
  stream.MoveTo(&icc->profile);
  return handle;
}

// Loads the profile file and hands it to a stream form; failures are
// reported under operation.
template <class Char>
static EngineResult FromProfileFile(CPDF& d, const Char* path, EngineResult (CPDF::*streamForm)(CStream&),
                                    const char* operation) {
  CStream profile(128);
  EngineResult r = LoadProfileFile(path, profile);
  if (r >= 0) r = (d.*streamForm)(profile);
  return r < 0 ? d.ReportError(r, operation) : r;
}

EngineResult CPDF::CreateICCBasedColorSpaceA(const char* path) {
  return FromProfileFile(*this, path, &CPDF::CreateICCBasedColorSpaceFromStream, "CreateICCBasedColorSpace");
}
EngineResult CPDF::CreateICCBasedColorSpaceW(const char16_t* path) {
  return FromProfileFile(*this, path, &CPDF::CreateICCBasedColorSpaceFromStream, "CreateICCBasedColorSpace");
}

template <class Char>
static EngineResult ReplaceProfile(CPDF& d, int32_t handle, const Char* path) {
  static const char* const kOp = "ReplaceICCProfile";
  if (static_cast<uint32_t>(handle) >= static_cast<uint32_t>(d.colors.spaces.GetCount()) ||
      d.colors.spaces[handle]->GetFamily() != kCsICCBased)
    return d.ReportError(kInvalidHandle, kOp);
  auto* space = static_cast<CICCBasedColorSpace*>(d.colors.spaces[handle]);
  CStream profile(128);
  EngineResult r = LoadProfileFile(path, profile);
  ICCProfileHeader header;
  if (r >= 0) r = header.ReadFromStream(profile);
  if (r >= 0 && header.components != space->GetComponentCount()) r = kIccWrongComponents;
  if (r >= 0 && header.majorVersion >= 3) r = kIccVersion;
  if (r < 0) return d.ReportError(r, kOp);
  profile.Seek(0);
  profile.MoveTo(&space->profile);
  return 0;
}

EngineResult CPDF::ReplaceICCProfileA(int32_t handle, const char* path) { return ReplaceProfile(*this, handle, path); }
EngineResult CPDF::ReplaceICCProfileW(int32_t handle, const char16_t* path) {
  return ReplaceProfile(*this, handle, path);
}

// ---- Output intents ----

EngineResult CPDF::AddRenderingIntentFromStream(CStream& stream) {
  ICCProfileHeader header;
  if (const EngineResult r = header.ReadFromStream(stream); r < 0) return r;
  if (RefusesVersion(pdfVersion, header)) return kIccVersion;
  for (COutputIntent* existing : outputIntents)
    if (SameBytes(existing->profile, stream)) return 0;

  auto intent = std::make_unique<COutputIntent>();
  intent->n = header.components;
  intent->colorKind = header.colorKind;
  if (intent->SetOutputCondition(header.description.get(), header.descriptionLength) < 0) return kOutOfMemory;
  char id[32];
  const int32_t length = FormatText(id, id + sizeof id, "ICC 00%d", outputIntents.GetCount() + 1);
  if (length < 0 || intent->SetOutputConditionId(id, static_cast<uint32_t>(length)) < 0) return kOutOfMemory;
  stream.Seek(0);
  if (intent->profile.ReadFrom(&stream, stream.GetBufferSize()) < 0) return kOutOfMemory;

  if (IsPdfA(*this)) {
    // A page's space with the same profile shares its stream; any other
    // profile stays the page's own, the intent carries the one given.
    for (CPage* page : pages) {
      page->VisitResourcesOfKind<CColorSpace>(kResColorSpace, [&](CColorSpace* space) -> EngineResult {
        if (intent->linked != nullptr || space->type != kCsICCBased) return 0;
        auto* icc = static_cast<CICCBasedColorSpace*>(space);
        if (SameBytes(icc->profile, intent->profile)) intent->linked = icc;
        return 0;
      });
    }
  }
  if (outputIntents.Push(intent.release()) == nullptr) return kOutOfMemory;
  return outputIntents.GetCount() - 1;
}

EngineResult CPDF::AddRenderingIntentA(const char* path) {
  return FromProfileFile(*this, path, &CPDF::AddRenderingIntentFromStream, "AddRenderingIntent");
}
EngineResult CPDF::AddRenderingIntentW(const char16_t* path) {
  return FromProfileFile(*this, path, &CPDF::AddRenderingIntentFromStream, "AddRenderingIntent");
}

// After the pages: an intent linked to a space that a page writes takes
// that space's profile stream, so its own is neither numbered nor written;
// intents with equal profiles write one stream.
int32_t CPDF::NumberOutputIntents(int32_t next) {
  for (int32_t i = 0; i < outputIntents.GetCount(); ++i) {
    COutputIntent* intent = outputIntents[i];
    next = intent->id.AssignNumber(next, false, true);
    intent->profileOwner = nullptr;
    if (!intent->HasProfile()) {
      intent->linked = nullptr;
      continue;
    }
    CICCBasedColorSpace* space = intent->linked;
    // The space's profile may have been replaced since.
    const bool spaceWritten = space != nullptr && space->header.InUse() &&
                              (space->header.IsNumbered() || space->header.IsMarked()) &&
                              SameBytes(space->profile, intent->profile);
    if (spaceWritten) continue;
    intent->linked = nullptr;
    for (int32_t j = 0; j < i && intent->profileOwner == nullptr; ++j) {
      COutputIntent* earlier = outputIntents[j];
      if (earlier->HasOwnProfile() && SameBytes(earlier->profile, intent->profile)) intent->profileOwner = earlier;
    }
    if (intent->profileOwner == nullptr) next = intent->profileId.AssignNumber(next, false, true);
  }
  return next;
}

EngineResult CPDF::WriteOutputIntent(COutputIntent* intent) {
  if (intent->id.TestAndSetWritten()) return 0;
  CStream& out = *outputStream;
  const int32_t n = intent->id.Number();
  const ObjectId* profile = intent->HasOwnProfile() ? &intent->profileId
                           : intent->profileOwner != nullptr ? &intent->profileOwner->profileId
                           : intent->linked != nullptr ? &intent->linked->profileId
                                                       : nullptr;
  BeginObject(n);
  // A PDF/A file's intents are all of its kind; otherwise an imported
  // intent keeps its own.
  if (IsPdfA(*this) || intent->subtype.IsEmpty()) {
    out.Printf("/Type/OutputIntent/S/%s", IsPdfA(*this) ? "GTS_PDFA1" : "GTS_PDFX");
  } else {
    out.Write("/Type/OutputIntent", 18);
    intent->subtype.WriteKeyed("/S", out);
  }
  if (profile != nullptr) out.Printf("/DestOutputProfile %d 0 R", profile->Number());
  EngineResult r = 0;
  // The identifier is required: an empty one is written as it is.
  if (!intent->outputConditionId.IsEmpty())
    r = intent->outputConditionId.WriteEncrypted("/OutputConditionIdentifier", 26, out, security, n);
  if (r >= 0 && !intent->outputCondition.IsEmpty())
    r = intent->outputCondition.WriteEncrypted("/OutputCondition", 16, out, security, n);
  if (r >= 0) {
    // An intent's own description (an imported one's); else its identifier's
    // text, else its condition's.
    DualString& info = !intent->info.IsEmpty()             ? intent->info
                       : intent->outputConditionId.length > 0 ? intent->outputConditionId
                                                              : intent->outputCondition;
    if (!info.IsEmpty()) r = info.WriteEncrypted("/Info", 5, out, security, n);
  }
  if (r >= 0 && !intent->registryName.IsEmpty())
    r = intent->registryName.WriteEncrypted("/RegistryName", 13, out, security, n);
  if (r < 0) return r;
  out.Write(">>\rendobj\r", 10);
  if (intent->HasOwnProfile()) {
    BeginObject(intent->profileId.Number());
    out.Printf("/N %d", intent->n);
    if ((r = WriteEncryptedStream(&intent->profile, intent->profileId.Number())) < 0) return r;
  }
  return out.GetError();
}

}  // namespace ZADADU
