// The PDF/A-1b conformance check: what cannot be repaired is refused, what
// the caller's options allow is removed or changed with a warning, pages
// and appearances are parsed for their limits and device colours, and the
// caller learns which output intent the document still needs.
#include <cstring>

#include "document/caller_exception.h"
#include "document/pdf.h"
#include "fonts/font_manager.h"
#include "fonts/std_fonts.h"
#include "foundation/error_codes.h"
#include "import/content_consumers.h"
#include "import/content_parser.h"
#include "output/annotation.h"
#include "output/color_space.h"
#include "output/ext_gstate.h"
#include "output/icc_profile.h"
#include "output/page.h"

namespace ZADADU {

namespace {

constexpr const char* kOp = "CheckConformance";

// Fatal codes reach the caller through RefuseConformance, which takes the fatal category off
// again. Warning codes go to ReportError once something has already been removed or changed.
constexpr EngineResult kMultipleSpaces = MakeError(kErrFatal, 301);
constexpr EngineResult kPrintFlagsSet = MakeError(kErrWarning, 302);
constexpr EngineResult kTransfersRemoved = MakeError(kErrWarning, 303);
constexpr EngineResult kTransferFunctions = MakeError(kErrFatal, 307);
constexpr EngineResult kNotEmbedded = MakeError(kErrFatal, 308);
constexpr EngineResult kLayers = MakeError(kErrFatal, 310);
constexpr EngineResult kAnnotsDeleted = MakeError(kErrWarning, 312);
constexpr EngineResult kProhibitedAnnots = MakeError(kErrFatal, 313);
constexpr EngineResult kActionsDeleted = MakeError(kErrWarning, 314);
constexpr EngineResult kProhibitedActions = MakeError(kErrFatal, 315);
constexpr EngineResult kScriptsDeleted = MakeError(kErrWarning, 316);
constexpr EngineResult kProhibitedScripts = MakeError(kErrFatal, 317);
constexpr EngineResult kFormFields = MakeError(kErrFatal, 320);
constexpr EngineResult k3DAnnots = MakeError(kErrFatal, 321);
constexpr EngineResult kDamagedDeleted = MakeError(kErrWarning, 325);
constexpr EngineResult kIccTooNew = MakeError(kErrFatal, 327);
constexpr EngineResult kFilesDeleted = MakeError(kErrWarning, 335);
constexpr EngineResult kOpiDeleted = MakeError(kErrWarning, 336);
constexpr EngineResult kHiddenSignatures = MakeError(kErrWarning, 353);
constexpr EngineResult kOpiComments = MakeError(kErrFatal, 354);
constexpr EngineResult kEmbeddedFiles = MakeError(kErrFatal, 355);
constexpr EngineResult kXfaFound = MakeError(kErrFatal, 360);
constexpr EngineResult kPostScriptXObject = MakeError(kErrFatal, 388);
constexpr EngineResult kMetadataDeleted = MakeError(kErrWarning, 395);
constexpr EngineResult kLongName = MakeError(kErrFatal, 397);

// Caller's option bits.
enum : int32_t {
  kOptInternal = 0x1,
  kOptDeleteTransfers = 0x2,
  kOptDeleteAnnots = 0x4,
  kOptDeleteActions = 0x8,
  kOptFlattenForm = 0x20,
  kOptReplaceProfiles = 0x40,
  // Also governs OPI comments, just as kOptDeleteActions also governs JavaScript.
  kOptDeleteFiles = 0x80,
  // The font step reads the same bit as kKeepStandardFonts and then leaves standard fonts
  // unreplaced.
  kOptKeepVersion = 0x10000000,
};

// Annotation flags.
enum : int32_t {
  kAfInvisible = 1,
  kAfHidden = 2,
  kAfPrint = 4,
  kAfNoRotate = 16,
  kAfNoView = 32,
};

// The object bits alone are tested before AddDefaultSpaces runs; these wider masks are tested
// after it and when an output intent is chosen.
constexpr uint32_t kAnyRGB = kUseRGB | kUseObjectRGB;
constexpr uint32_t kAnyCMYK = kUseCMYK | kUseObjectCMYK;

// A parser's failure carries the fatal category.
EngineResult AsFatal(EngineResult code) noexcept {
  // Codes are negative, so the category is set on the magnitude and the sign put back. The 64-bit
  // step keeps the negation of the smallest int32_t from overflowing.
  return code >= 0 ? code : static_cast<EngineResult>(-((-static_cast<int64_t>(code)) | kErrFatal));
}

// Profiles above version 2 are newer than PDF 1.4 knows (kIccTooNew);
// data that are no profile at all are told apart (kBadIccProfile). 0 when
// the profile may stay.
EngineResult ProfileRefusal(CStream& profile) {
  // The major version sits in the top byte: 0x02400000 (2.4) stays below 0x03000000 and passes,
  // 0x04200000 (4.2) is refused. A negative result means that no version could be read.
  const int32_t version = ICCProfileHeader::ReadVersion(profile);
  return version < 0 ? AsFatal(kBadIccProfile) : version >= 0x03000000 ? kIccTooNew : 0;
}

// A colour kind of a field (0 RGB, 1 CMYK, 2 gray) as colour use.
uint32_t FieldColorUse(int32_t kind) noexcept {
  switch (kind) {
    case 0: return kUseObjectRGB;
    case 1: return kUseObjectCMYK;
    case 2: return kUseGray;
    default: return 0;
  }
}

}  // namespace

// Returns 0 when the whole chain is allowed and -1 at the first action that is not. Callers then
// drop the entire chain, allowed links included, and count it as one deletion.
int32_t CPDF::CheckActionTypes(CAction* chain) {
  ChainWalk walk(chain);
  for (CAction* action = walk.Next(); action != nullptr; action = walk.Next()) {
    switch (action->type) {
      // Hide is forbidden by PDF/A-1 and Trans came with PDF 1.5.
      case kActGoTo:
      case kActGoToR:
      case kActSubmitForm:
      case kActThread:
      case kActURI:
        break;
      default:
        return -1;
    }
  }
  return 0;
}

// The cast is valid only once IsMarkupType has agreed, so other types leave untouched. The result
// tells whether there was anything to remove; CheckAnnotsConformance does not use it.
bool CPDF::StripAnnotExtras(CAnnotation* annot) {
  if (!IsMarkupType(annot->type)) return false;
  auto* markup = static_cast<CMarkupAnnot*>(annot);
  // Rich text and reply groups are PDF 1.5 and 1.6 entries.
  const bool changed = markup->richContents != nullptr || markup->replyGroup != 0;
  markup->richContents.reset();
  markup->replyGroup = 0;
  return changed;
}

// Changes the page's annotations first and leaves the verdict for later: deletions are only
// counted in run, and CheckConformanceSteps refuses or warns by those counts after all pages are
// done. Only a 3D annotation or lack of memory ends the walk with an error.
EngineResult CPDF::CheckAnnotsConformance(CPage* page, ConformanceRun& run) {
  for (int32_t i = 0; i < page->annotations.GetCount(); ++i) {
    auto* annot = static_cast<CAnnotation*>(page->annotations[i]);
    // Widgets belong to form fields, whose flags and appearances the form step handles through
    // acroForm.fields.
    if (annot == nullptr || !annot->id.InUse() || annot->type == kAnnotWidget) continue;
    // Invisible is simply cleared, while Hidden or NoView costs the annotation its place. A link
    // with flags 1 goes to 0 here and ends as 4 once Print is added; one with flags 2 is deleted.
    annot->flags &= ~kAfInvisible;
    bool prohibited = (annot->flags & (kAfHidden | kAfNoView)) != 0;
    const bool noAppearance = annot->appearance == nullptr;
    if (!prohibited) {
      switch (annot->type) {
        case kAnnotCaret:
        case kAnnotPolygon:
        case kAnnotPolyLine:
        case kAnnotSound:
        case kAnnotFileAttach: {
          // The interior colour is read only for the two polygon types, because the cast to
          // CPolygonAnnot would be wrong for the others sharing this case.
          const int32_t interior =
              annot->type == kAnnotPolygon || annot->type == kAnnotPolyLine
                  ? static_cast<CPolygonAnnot*>(annot)->interiorColor
                  : kNoAnnotColor;
          if (annot->color != kNoAnnotColor || interior != kNoAnnotColor) run.colorUse |= kUseObjectRGB;
          prohibited = true;
          break;
        }
        case kAnnotCircle:
        case kAnnotSquare: {
          auto* shape = static_cast<CCircleSquareAnnot*>(annot);
          shape->borderEffect = 0;
          shape->intensity = 0;
          std::memset(shape->rd, 0, sizeof shape->rd);
          StripAnnotExtras(annot);
          // Without an appearance the shape is deleted and its colours do not count; with one, any
          // colour set on it counts as device RGB.
          if (noAppearance)
            prohibited = true;
          else if (annot->color != kNoAnnotColor || shape->interiorColor != kNoAnnotColor ||
                   shape->backColor != kNoAnnotColor)
            run.colorUse |= kUseObjectRGB;
          break;
        }
        case kAnnotFileLink:
        case kAnnotPageLink:
        case kAnnotWebLink:
          // A link without a border paints nothing in its colour, so the colour counts only when
          // the width is above zero.
          if (annot->color != kNoAnnotColor && annot->borderWidth > 0) run.colorUse |= kUseObjectRGB;
          break;
        case kAnnotText: {
          auto* text = static_cast<CTextAnnot*>(annot);
          // Text annotations are kept even without an appearance, unlike shapes and the types of
          // the default case. This flag is set without being counted for the warning about print
          // flags.
          annot->flags |= kAfNoRotate;
          StripAnnotExtras(annot);
          text->state.reset();
          text->stateModel.reset();
          break;
        }
        case kAnnotPopup:
          break;
        case kAnnot3D:
          // No option deletes these, so the whole check ends here. A hidden 3D annotation never
          // gets this far: it skips the switch and is deleted like any other hidden one.
          return k3DAnnots;
        default:
          if (annot->type == kAnnotFreeText) {
            auto* free = static_cast<CFreeTextAnnot*>(annot);
            free->borderEffect = 0;
            free->intensity = 0;
            std::memset(free->rd, 0, sizeof free->rd);
          }
          StripAnnotExtras(annot);
          prohibited = noAppearance;
          break;
      }
    }
    if (prohibited) {
      // Leaving the loop body here keeps a deleted annotation out of the print flag and action
      // counts.
      MarkAnnotDeleted(annot);
      ++run.annotsDeleted;
      continue;
    }
    // PDF/A-1 allows no transparency, so any opacity becomes full.
    annot->opacity = 1.0f;
    if (!(annot->flags & kAfPrint)) {
      annot->flags |= kAfPrint;
      ++run.printFlagsSet;
    }
    if (annot->actions != nullptr && CheckActionTypes(annot->actions) < 0) {
      annot->actions = nullptr;
      ++run.actionsDeleted;
    }
    if (annot->appearance != nullptr) {
      // The appearance is checked against a copy of run, so that colour use is merged only when
      // the check succeeds. A damaged appearance therefore cannot influence the output intent.
      ConformanceRun appearance = run;
      appearance.colorUse = 0;
      const EngineResult r = CheckContentConformance(annot->appearance, appearance, false);
      if (r < 0) {
        // Compared by number because AsFatal may have altered the category. Lack of memory ends
        // the check; any other failure costs only this annotation.
        if (ErrorNumber(r) == ErrorNumber(kOutOfMemory)) return r;
        MarkAnnotDeleted(annot);
        ++run.damagedDeleted;
      } else {
        run.colorUse |= appearance.colorUse;
      }
    }
  }
  return 0;
}

// Each ICC based space must hold an acceptable profile or have it replaced through onIcc. The
// index i is handed to the callback to identify the space.
EngineResult CPDF::CheckICCConformance(ConformanceRun& run) {
  for (int32_t i = 0; i < colors.spaces.GetCount(); ++i) {
    CColorSpace* space = colors.spaces[i];
    if (space == nullptr || space->type != kCsICCBased) continue;
    CStream& profile = static_cast<CICCBasedColorSpace*>(space)->profile;
    const EngineResult refusal = ProfileRefusal(profile);
    if (refusal == 0) continue;
    if (!(run.options & kOptReplaceProfiles) || run.onIcc == nullptr) return refusal;
    CColorSpace* alternate = space->GetAlternate();
    // The callback's numbering is 0 gray, 1 RGB, 2 CMYK, 3 Lab. It differs from the field kinds in
    // FieldColorUse and from the result of CheckConformance, so the values must not be mixed. A
    // missing or other alternate space ends in kUnknownFailure.
    int32_t kind = -1;
    switch (alternate != nullptr ? alternate->GetFamily() : -1) {
      case kCsDeviceGray: kind = 0; break;
      case kCsDeviceRGB: kind = 1; break;
      case kCsDeviceCMYK: kind = 2; break;
      case kCsLab: kind = 3; break;
      default: return kUnknownFailure;
    }
    const int32_t answer = CallCaller([&] { return run.onIcc(run.userData, kind, i); });
    // The callback may have freed the document, so this test must come before profile or the list
    // of spaces is touched again.
    if (!outputStream) return lastError;
    if (answer < 0) return refusal;
    // A non-negative answer does not prove that the profile now fits, so it is read a second time
    // through the same reference.
    if (const EngineResult r = ProfileRefusal(profile); r < 0) return r;
  }
  return 0;
}

// Parses the content of a page, annotation or field and adds its colour use to run. With page
// true, mixed RGB and CMYK is refused; appearances pass false and only contribute their use. On
// every error run.colorUse stays as it was.
EngineResult CPDF::CheckContentConformance(CPage* owner, ConformanceRun& run, bool page) {
  // A consumer of its own: saved states count from 0 for each stream.
  CConformanceConsumer consumer(owner);
  consumer.Options = static_cast<uint32_t>(run.options);
  // Only the page still open for writing has a content writer to flush, and that must happen
  // before its content is unpacked and parsed. Other owners pass 0.
  const int32_t openByWriter = owner == openPage ? FlushContentWriter() : 0;
  if (owner->swapped.out)
    if (const EngineResult r = owner->CloseContent(); r < 0) return r;
  if (const EngineResult r = owner->UnpackContent(); r < 0) return r;
  const ResourceList* resources = ResourcesFor(owner);
  CContentParser parser(*this, resources, &owner->content, &consumer);
  parser.OpenByWriter = openByWriter;
  // Type 3 widths checked and repaired, interpolation and unknown
  // characters taken out; unknown intents too when the options ask.
  parser.Flags = cpCheckType3Widths | cpCommentInterpolate | cpBlankUnknownChars |
                 ((run.options & 0x10) ? cpCommentUnknownIntent : 0u);
  parser.DefaultSpaceData = run.userData;
  parser.DefaultSpaceProc = run.onIcc;
  if (const EngineResult r = parser.Parse(); r < 0) return AsFatal(r);
  uint32_t use = consumer.SpaceUse;
  // Direct use of both device spaces is refused before any default space is added to the
  // resources.
  if (page && (use & kUseObjectRGB) && (use & kUseObjectCMYK)) return kMultipleSpaces;
  if (const EngineResult r = AddDefaultSpaces(*this, resources, owner, use, run.userData, run.onIcc); r < 0)
    return r;
  if (page && (use & kAnyRGB) && (use & kAnyCMYK)) return kMultipleSpaces;
  run.colorUse |= use;
  return 0;
}

// Returns the number of functions removed, or a negative code. Without kOptDeleteTransfers the
// first state that has any refuses the document, before anything is deleted.
EngineResult CPDF::CheckTransferFunctions(int32_t options) {
  int32_t removed = 0;
  for (CExtGState* state : extGStates) {
    if (state == nullptr) continue;
    // Both lists count together: one entry in transfer and four in transfer2 add 5 to the number
    // in the warning.
    const int32_t count = state->transfer.GetCount() + state->transfer2.GetCount();
    if (count == 0) continue;
    if (!(options & kOptDeleteTransfers)) return kTransferFunctions;
    state->transfer.DeleteAll(true);
    state->transfer2.DeleteAll(true);
    removed += count;
  }
  if (removed > 0) {
    const EngineResult r = ReportError(kTransfersRemoved, kOp, removed);
    // An ordinary warning does not stop the check; only a pending abort makes its code the result.
    if (abortPending) return r;
  }
  return removed;
}

EngineResult CPDF::RefuseConformance(EngineResult code, const char* name) {
  // Already told: a report that aborted, or a callback that freed it.
  if (!outputStream || abortPending) return lastError;
  if (code >= 0 || ErrorNumber(code) == ErrorNumber(kOutOfMemory))
    return name ? ReportError(code, kOp, name) : ReportError(code, kOp);
  // The fatal category is removed, and a code left without category becomes a state error.
  // kTransferFunctions thus goes out as state error 307, its number unchanged.
  int64_t magnitude = -static_cast<int64_t>(code) & ~static_cast<int64_t>(kErrFatal);
  if ((magnitude & kErrCategoryMask) == 0) magnitude |= kErrState;
  const int32_t savedMode = errorMode;
  // The low bits of the error mode are off only while the refusal is reported, and the caller's
  // mode comes back right after.
  errorMode &= ~0xFFFF;
  const EngineResult refusal = static_cast<EngineResult>(-magnitude);
  const EngineResult r = name ? ReportError(refusal, kOp, name) : ReportError(refusal, kOp);
  errorMode = savedMode;
  return r;
}

EngineResult CPDF::CheckConformance(int32_t type, int32_t options, void* userData, ::TOnFontNotFoundProc onFont,
                                    ::TOnReplaceICCProfile onIcc) {
  if (type != 0) return 0;
  // 1.
  if (!outputStream) return ReportError(kNoDocument, kOp);
  // Tested before the version and the flags change, so there is nothing to undo on this path.
  if (flags.longName) return RefuseConformance(kLongName);
  // 2.
  ConformanceRun run;
  run.options = options | kOptInternal;
  run.userData = userData;
  run.onFont = onFont;
  run.onIcc = onIcc;
  // Kept so that a refusal can put it back; the steps themselves run with the document at PDF 1.4.
  run.previousVersion = pdfVersion;
  pdfVersion = 14;
  flags.pdfaChecked = true;
  const EngineResult r = CheckConformanceSteps(run);
  // A refused document is written as the caller had it, without the claim.
  if (r < 0 && outputStream) {
    pdfVersion = run.previousVersion;
    flags.pdfaChecked = false;
  }
  return r;
}

// The order matters: fonts are prepared before page content is parsed, parsing gathers what
// WriteRepairedFonts stores, and the output intent is judged last, when all colour use is known.
EngineResult CPDF::CheckConformanceSteps(ConformanceRun& run) {
  // Standard fonts and the fallback font are never embedded: off while the
  // check runs.
  struct FontSwitches {
    CPDF& d;
    // Member initialisers run before the constructor body, so the caller's settings are read
    // before they are switched off.
    bool useStd = d.GetUseStdFonts(), fallback = d.fontManager->fallbackOn;
    explicit FontSwitches(CPDF& doc) : d(doc) {
      d.SetUseStdFonts(false);
      d.fontManager->fallbackOn = false;
    }
    // Runs on every return path. The font objects may be gone if a callback freed the document,
    // and then there is nothing to restore.
    ~FontSwitches() {
      if (!d.stdFonts || !d.fontManager) return;
      d.SetUseStdFonts(useStd);
      d.fontManager->fallbackOn = fallback;
    }
  } switches(*this);
  // A report that aborts ends the check with its code.
  EngineResult reported = 0;
  // The lambda's result is whether to abort, not whether the report failed; the code to return
  // waits in reported.
  auto warn = [&](EngineResult code, auto... args) {
    reported = ReportError(code, kOp, args...);
    return abortPending;
  };
  // 3.
  optionalContent.Prepare();
  if (optionalContent.used) return RefuseConformance(kLayers);
  if (acroForm.HasXfa()) return RefuseConformance(kXfaFound);
  // 4.
  if (flags.metadataRemoved || flags.metadataDropped) {
    // Cleared before the warning, so a second check does not report the same loss again.
    flags.metadataRemoved = flags.metadataDropped = false;
    if (warn(kMetadataDeleted)) return reported;
  }
  // 5.
  if (flags.embeddedFilesDropped || GetEmbeddedFileCount() > 0) {
    if (!(run.options & kOptDeleteFiles)) return RefuseConformance(kEmbeddedFiles);
    embeddedFiles.reset();
    collection.reset();
    flags.embeddedFilesDropped = false;
    if (warn(kFilesDeleted)) return reported;
  }
  if (flags.opiComments) {
    if (!(run.options & kOptDeleteFiles)) return RefuseConformance(kOpiComments);
    flags.opiComments = false;
    if (warn(kOpiDeleted)) return reported;
  }
  // 6.
  for (const CObjList<CPage>* list : {&templates, &pages})
    for (const CPage* object : *list)
      if (object != nullptr && object->UsesPostScriptXObjects()) return RefuseConformance(kPostScriptXObject);
  // 7.
  for (Bookmark* bookmark : bookmarks) {
    if (bookmark == nullptr || CheckActionTypes(bookmark->actions) == 0) continue;
    bookmark->actions = nullptr;
    ++run.actionsDeleted;
  }
  // Bookmarks can refuse the document already here. When deletion is allowed, their count goes on
  // into the one warning given after the pages.
  if (run.actionsDeleted > 0 && !(run.options & kOptDeleteActions)) return RefuseConformance(kProhibitedActions);
  // 8. A failure of the form and font step ends it with its code; no error
  // mode turns it into the loss of the document.
  {
    const int32_t savedMode = errorMode;
    errorMode &= ~0xFFFF;
    EngineResult r = 0;
    if (run.options & kOptFlattenForm) {
      if (acroForm.HasForm()) {
        flags.flatteningForm = true;
        r = FlattenForm(true);
        flags.flatteningForm = false;
      }
      if (r >= 0) r = CheckFontsConformance(run);
      // A bare -1 carries no error number of its own, so it is reported as a font that is not
      // embedded.
      if (r == -1) r = RefuseConformance(kNotEmbedded);
      CField* signature = acroForm.At(acroForm.sigFieldIndex);
      if (r >= 0 && signature != nullptr && signature->InUse() && signature->appearance != nullptr) {
        r = CheckContentConformance(signature->appearance, run, false);
        if (r < 0) r = RefuseConformance(r);
      }
    } else {
      r = CheckFontsConformance(run);
      if (r == -1) r = RefuseConformance(kNotEmbedded);
      int32_t unhidden = 0;
      for (CField* field : acroForm.fields) {
        if (r < 0) break;
        if (field == nullptr || !field->InUse() || field->type == kFieldGroup) continue;
        // Without flattening, signatures are the only fields that may remain; any other field in
        // use refuses the document.
        if (field->type != kFieldSignature) {
          r = RefuseConformance(kFormFields);
          break;
        }
        if (field->appearance != nullptr) {
          r = CheckContentConformance(field->appearance, run, false);
          if (r < 0) r = RefuseConformance(r);
        }
        if (!(field->annotFlags & kAfPrint)) {
          field->annotFlags |= kAfPrint;
          ++run.printFlagsSet;
        }
        if (field->annotFlags & (kAfInvisible | kAfHidden | kAfNoView)) {
          field->annotFlags &= ~static_cast<uint32_t>(kAfInvisible | kAfHidden | kAfNoView);
          ++unhidden;
        }
      }
      // Restored ahead of the warning so that it is reported under the caller's own error mode,
      // not the reduced one.
      errorMode = savedMode;
      if (r >= 0 && unhidden > 0 && warn(kHiddenSignatures, unhidden)) r = reported;
    }
    errorMode = savedMode;
    if (r < 0) return r;
    // A callback can free the document or a report can abort while r is still not negative, so
    // both are tested before going on.
    if (!outputStream || abortPending) return lastError;
  }
  // 9.
  if (const int32_t scripts = GetJavaScriptCount(); scripts > 0) {
    if (!(run.options & kOptDeleteActions)) return RefuseConformance(kProhibitedScripts);
    javaScript.reset();
    if (warn(kScriptsDeleted, scripts)) return reported;
  }
  // 10.
  if (documentEvents) {
    // Document events, like page actions below, go without a look at their types, whereas
    // bookmarks, annotations and the open action lose only chains that CheckActionTypes rejects.
    run.actionsDeleted += documentEvents->GetCount();
    documentEvents.reset();
  }
  if (openAction != nullptr && CheckActionTypes(openAction) < 0) {
    openAction = nullptr;
    ++run.actionsDeleted;
  }
  // 11.
  if (const EngineResult r = CheckTransferFunctions(run.options); r < 0)
    return RefuseConformance(r);
  if (const EngineResult r = CheckICCConformance(run); r < 0) return RefuseConformance(r);
  // 12.
  for (CPage* page : pages) {
    if (page == nullptr) continue;
    run.actionsDeleted += page->actions.GetCount();
    page->actions.Clear();
    if (const EngineResult r = CheckAnnotsConformance(page, run); r < 0) return RefuseConformance(r);
    if (const EngineResult r = CheckContentConformance(page, run, true); r < 0) return RefuseConformance(r);
    page->tabOrder = 3;
  }
  // Must follow the page loop: the CIDSet bits and matched widths it stores are filled in while
  // content is parsed.
  if (const EngineResult r = WriteRepairedFonts(); r < 0) return RefuseConformance(r);
  // 13.
  uint32_t fieldUse = 0;
  for (CField* field : acroForm.fields) {
    if (field == nullptr || !field->InUse() || field->type == kFieldGroup) continue;
    // Background and border count only when a colour is set; the text colour always counts.
    if (field->backColor != kNoAppearanceColor) fieldUse |= FieldColorUse(field->backColorSpace);
    if (field->borderColor != kNoAppearanceColor) fieldUse |= FieldColorUse(field->borderColorSpace);
    fieldUse |= FieldColorUse(field->textColorSpace);
  }
  // Tested over all fields together, so one RGB field and one CMYK field are enough to refuse.
  if ((fieldUse & kAnyRGB) && (fieldUse & kAnyCMYK)) return RefuseConformance(kMultipleSpaces);
  run.colorUse |= fieldUse;
  // 15.
  if (run.actionsDeleted > 0) {
    // The deletions have already happened; without the matching option their count now refuses the
    // document. Damaged appearances need no option and only give a warning.
    if (!(run.options & kOptDeleteActions)) return RefuseConformance(kProhibitedActions);
    if (warn(kActionsDeleted, run.actionsDeleted)) return reported;
  }
  if (run.annotsDeleted > 0) {
    if (!(run.options & kOptDeleteAnnots)) return RefuseConformance(kProhibitedAnnots);
    if (warn(kAnnotsDeleted, run.annotsDeleted)) return reported;
  }
  if (run.damagedDeleted > 0 && warn(kDamagedDeleted, run.damagedDeleted)) return reported;
  if (run.printFlagsSet > 0 && warn(kPrintFlagsSet, run.printFlagsSet)) return reported;
  // 16.
  if (outputIntents.GetCount() > 1) outputIntents.DeleteAll(true);
  if (flags.grayUsed) run.colorUse |= kUseGray;
  const bool rgb = (run.colorUse & kAnyRGB) != 0, cmyk = (run.colorUse & kAnyCMYK) != 0;
  const bool gray = (run.colorUse & kUseGray) != 0;
  if (outputIntents.GetCount() == 1) {
    COutputIntent* intent = outputIntents[0];
    bool fits = false;
    // An intent whose profile is unreadable or too new never fits, whatever colours the document
    // uses.
    if (ProfileRefusal(intent->profile) == 0) {
      // Gray goes with any intent. A document using RGB and gray fits an RGB intent, but not a
      // CMYK or gray one.
      switch (intent->colorKind) {
        case kCsDeviceRGB: fits = !cmyk; break;
        case kCsDeviceCMYK: fits = !rgb; break;
        case kCsDeviceGray: fits = !rgb && !cmyk; break;
        default: break;
      }
    }
    if (fits) return 0;
    outputIntents.DeleteAll(true);
  }
  // 17.
  if (run.options & kOptKeepVersion) pdfVersion = run.previousVersion;
  // Tells the caller which intent to add: 1 RGB, 2 CMYK, 3 gray, 0 none. RGB is asked for first,
  // and gray only when neither of the others was used.
  return rgb ? 1 : cmyk ? 2 : gray ? 3 : 0;
}

}  // namespace ZADADU
