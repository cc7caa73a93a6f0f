// Annotations of imported pages: the page's /Annots walk, the keys every
// annotation shares, one reader per subtype, popups through their parent,
// replies (/IRT), and the action targets resolved once a page's
// annotations are in.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "document/pdf.h"
#include "foundation/device_color.h"
#include "foundation/number_parse.h"
#include "foundation/token_scanner.h"
#include "import/dict_scan.h"
#include "import/import_nesting.h"
#include "import/pdf_import.h"
#include "output/action.h"
#include "output/annotation.h"
#include "output/embedded_file.h"
#include "output/field.h"
#include "output/page.h"

namespace ZADADU {

namespace {

// "%s: Error reading file!": an annotation action that cannot be read.
constexpr EngineResult kAnnotActionError = MakeError(kErrFile, 162);

// ImportFlags bits of the kinds.
constexpr uint32_t kFlagFreeText = 0x10000;
constexpr uint32_t kFlagText = 0x20000;
constexpr uint32_t kFlagLink = 0x40000;
constexpr uint32_t kFlagStamp = 0x80000;
constexpr uint32_t kFlag3D = 0x100000;
constexpr uint32_t kFlagMarkup = 0x800000;
constexpr uint32_t kFlagWidget = 0x1000000;
// With none of these bits set ImportPageAnnotations returns before it looks at the page's array.
// The bit of a new kind therefore has to be added here as well as tested in its reader.
constexpr uint32_t kAnyAnnotFlag = kFlagFreeText | kFlagText | kFlagLink | kFlagStamp | kFlag3D | kFlagMarkup | kFlagWidget;

// A reply chain longer than this is left unlinked where it stops.
constexpr int32_t kMaxReplyChain = 32;

// A subtype that is not in this table is passed over by ImportAnnotation. /Popup is left out of it
// because ImportPopupAnnot reads popups from the annotation that owns them.
const char* const kSubtypes[] = {"/3D",     "/Caret",    "/Circle",  "/FileAttachment", "/FreeText", "/Highlight",
                                 "/Ink",    "/Line",     "/Link",    "/Movie",          "/Polygon",  "/PolyLine",
                                 "/PrinterMark", "/Screen", "/Sound", "/Square",       "/Squiggly", "/Stamp",
                                 "/StrikeOut", "/Text",  "/TrapNet", "/Underline",     "/Widget"};
// Indices into kSubtypes; both lists must keep the same order.
enum Subtype : int32_t {
  kSub3D, kSubCaret, kSubCircle, kSubFileAttachment, kSubFreeText, kSubHighlight, kSubInk, kSubLine, kSubLink,
  kSubMovie, kSubPolygon, kSubPolyLine, kSubPrinterMark, kSubScreen, kSubSound, kSubSquare, kSubSquiggly, kSubStamp,
  kSubStrikeOut, kSubText, kSubTrapNet, kSubUnderline, kSubWidget
};

// The keys ImportAnnotCommon reads in one pass. Keys of a single subtype are fetched one by one
// with FindDictKey in the reader of that subtype.
const char* const kCommonKeys[] = {"/A",    "/Border", "/BS", "/C",    "/CA",  "/Contents",     "/CreationDate",
                                   "/F",    "/H",      "/IRT", "/M",   "/NM",  "/OC",           "/RC",
                                   "/Rect", "/RT",     "/StructParent", "/Subj", "/Subtype", "/T", "/Type"};
// Indices into kCommonKeys, in the same order.
enum CommonKey : int32_t {
  kKeyA, kKeyBorder, kKeyBS, kKeyC, kKeyCA, kKeyContents, kKeyCreationDate, kKeyF, kKeyH, kKeyIRT, kKeyM, kKeyNM,
  kKeyOC, kKeyRC, kKeyRect, kKeyRT, kKeyStructParent, kKeySubj, kKeySubtype, kKeyT, kKeyType
};

bool IsDictStart(const uint8_t* p, const uint8_t* end) { return end - p >= 2 && p[0] == '<' && p[1] == '<'; }

// The annotation type of a subtype read by the shared markup importer.
int32_t MarkupType(int32_t subtype) {
  switch (subtype) {
    case kSubCaret: return kAnnotCaret;
    case kSubCircle: return kAnnotCircle;
    case kSubSquare: return kAnnotSquare;
    case kSubFileAttachment: return kAnnotFileAttach;
    case kSubFreeText: return kAnnotFreeText;
    case kSubHighlight: return kAnnotHighlight;
    case kSubSquiggly: return kAnnotSquiggly;
    case kSubStrikeOut: return kAnnotStrikeOut;
    case kSubUnderline: return kAnnotUnderline;
    case kSubInk: return kAnnotInk;
    case kSubLine: return kAnnotLine;
    case kSubPolygon: return kAnnotPolygon;
    case kSubPolyLine: return kAnnotPolyLine;
    case kSubStamp: return kAnnotStamp;
    case kSubText: return kAnnotText;
    // Subtypes with a reader of their own, and those that are not imported, give -1, which
    // ImportMarkupAnnot takes as nothing to do.
    default: return -1;
  }
}

// Free text, notes and stamps have a bit each, and the other markup types share kFlagMarkup.
// Links, sounds and widgets do not come through here; their readers test the bit themselves.
uint32_t FlagOf(int32_t type) {
  switch (type) {
    case kAnnotFreeText: return kFlagFreeText;
    case kAnnotText: return kFlagText;
    case kAnnotStamp: return kFlagStamp;
    default: return kFlagMarkup;
  }
}

// The text at p as a new DualString; null when none could be read.
std::unique_ptr<DualString> TextAt(CPDFImport& importer, const uint8_t* p, const uint8_t* end,
                                   const ObjectText& holder) {
  auto text = std::make_unique<DualString>();
  if (!importer.ReadTextString(p, end, holder, *text)) return nullptr;
  return text;
}

// A name value (following no reference) as a PDFName; null when none.
std::unique_ptr<PDFName> NameAt(const uint8_t* p, const uint8_t* end) {
  p = SkipSpacesAndComments(p, end);
  if (p >= end || *p != '/') return nullptr;
  auto name = std::make_unique<PDFName>();
  const uint8_t* behind;
  if (name->Parse(p, end, &behind) < 0) return nullptr;
  return name;
}

// The index of the name at p in the table, -1 when it is none of them.
int32_t NameIndex(const char* const* names, int32_t count, const uint8_t* p, const uint8_t* end) {
  p = SkipSpacesAndComments(p, end);
  return FindKeywordInTable(names, count, p, end);
}

// Numbers of the array at p appended to out until the first value that is
// not a number; the array's own bytes bound the count.
const uint8_t* AppendNumbers(const uint8_t* p, const uint8_t* stop, std::vector<float>& out) {
  // The position returned is that of the first value that is no number, the closing bracket
  // included. ReadAnnotBorder uses it to find the dash array behind the width.
  for (;;) {
    p = SkipSpacesAndComments(p, stop);
    double v;
    const uint8_t* behind;
    if (!ParseDouble(p, stop, &v, &behind)) return p;
    out.push_back(static_cast<float>(v));
    p = behind;
  }
}

// Points of an array at p (x y pairs) appended to out, scaled as the
// annotation's /Rect is.
void AppendScaledPoints(const uint8_t* p, const uint8_t* stop, double sx, double sy, std::vector<float>& out) {
  // x and y are told apart by their distance from first, so values already in out neither change
  // nor shift the pairs. With sx 2 and sy 3 the array [10 20 30 40] appends 20, 60, 60 and 120.
  const size_t first = out.size();
  AppendNumbers(p, stop, out);
  for (size_t i = first; i < out.size(); ++i)
    out[i] = static_cast<float>(out[i] * ((i - first) % 2 == 0 ? sx : sy));
}

}  // namespace

// ---- Value readers ----------------------------------------------------------------

bool CPDFImport::ReadScaledRect(const uint8_t* p, const uint8_t* end, double rect[4]) {
  if (!ReadBox(p, end, rect)) return false;
  // Entries 0 and 2 are horizontal and 1 and 3 vertical, so each pair takes its own scale. The
  // readers of /RD and /L rely on this order too.
  rect[0] *= scaleX;
  rect[2] *= scaleX;
  rect[1] *= scaleY;
  rect[3] *= scaleY;
  return true;
}

// Takes up to three numbers as red, green and blue; those that are missing stay 0. color is
// written only on success, so a caller that ignores a negative result keeps its default.
EngineResult CPDFImport::ReadColorValues(const uint8_t* p, const uint8_t* end, int32_t* color) {
  const uint8_t* q = SkipSpacesAndComments(p, end);
  uint32_t n, g;
  // Only an array or a reference to one is accepted, and this is settled before Follow so that the
  // two failures keep different error codes.
  if (q >= end || (*q != '[' && !ParseReference(q, end, nullptr, &n, &g))) return kBadReference;
  if (!Follow(&q, &end, nullptr)) return kObjectNotFound;
  q = SkipSpacesAndComments(q, end);
  if (q >= end || *q != '[') return kBadObject;
  const uint8_t* stop = SkipArray(q, end);
  uint32_t c[3] = {0, 0, 0};
  ++q;
  for (int i = 0; i < 3; ++i) {
    q = SkipSpacesAndComments(q, stop);
    double v;
    if (!ParseDouble(q, stop, &v, &q)) break;
    const double scaled = v * 255.0;
    // 0.5 gives 127.5, cut to 127. 1.5 gives 382, of which the low eight bits, 126, remain. The
    // range is tested first because converting a double that does not fit int32_t is undefined in
    // C++; such a value, or one that is not a number, counts as 0.
    c[i] = scaled > -2147483648.0 && scaled < 2147483648.0 ? static_cast<uint32_t>(static_cast<int32_t>(scaled)) & 0xFF
                                                          : 0;
  }
  *color = static_cast<int32_t>(PackRgb(c[0], c[1], c[2]));
  return 0;
}

// Unlike ReadColorValues it follows no reference and lets the number of components choose the
// colour space: one is gray (kind 2), three are RGB (kind 0) and four are CMYK (kind 1). With none
// or two it returns false and leaves color and kind untouched.
bool CPDFImport::ReadColorArray(const uint8_t* p, const uint8_t* end, uint32_t* color, int32_t* kind) {
  p = SkipSpacesAndComments(p, end);
  if (p >= end || *p != '[') return false;
  const uint8_t* stop = SkipArray(p, end);
  uint32_t c[4] = {0, 0, 0, 0};
  int32_t count = 0;
  // Reading stops after four numbers, the size of c, so a longer array is taken as CMYK from its
  // first four.
  for (const uint8_t* q = p + 1; count < 4;) {
    q = SkipSpacesAndComments(q, stop);
    double v;
    if (!ParseDouble(q, stop, &v, &q)) break;
    const double scaled = v * 255.0;
    c[count++] = scaled > -2147483648.0 && scaled < 2147483648.0
                     ? static_cast<uint32_t>(static_cast<int32_t>(scaled)) & 0xFF
                     : 0;
  }
  switch (count) {
    case 1: *color = c[0], *kind = 2; return true;
    case 3: *color = PackRgb(c[0], c[1], c[2]), *kind = 0; return true;
    case 4: *color = PackCmyk(c[0], c[1], c[2], c[3]), *kind = 1; return true;
    default: return false;
  }
}

// The caller chooses the scale of the pattern. The annotation's dash is replaced only when an
// array is found, and an empty array replaces it with an empty dash.
void CPDFImport::ReadAnnotDash(CAnnotation* annot, const uint8_t* p, const uint8_t* end, double scale) {
  if (!Follow(&p, &end, nullptr)) return;
  p = SkipSpacesAndComments(p, end);
  if (p >= end || *p != '[') return;
  std::vector<float> dash;
  AppendNumbers(p + 1, SkipArray(p, end), dash);
  for (float& v : dash) v = static_cast<float>(v * scale);
  annot->dash = std::move(dash);
}

void CPDFImport::ReadAnnotBorder(CAnnotation* annot, const uint8_t* p, const uint8_t* end) {
  // Corner radii, width and an optional dash array; a reference is not followed.
  if (p >= end || *p != '[') return;
  const uint8_t* stop = SkipArray(p, end);
  std::vector<float> values;
  const uint8_t* behind = AppendNumbers(p + 1, stop, values);
  // [0 0 2 [3 1]] gives the values 0, 0 and 2, so the width is 2, and behind stands at the inner
  // bracket, where the dash is read. With fewer than three numbers the annotation keeps the width
  // it has.
  if (values.size() >= 3) annot->borderWidth = values[2];
  if (values.size() == 3 && behind < stop && *behind == '[') ReadAnnotDash(annot, behind, stop, 1.0);
}

// False means that there is no dictionary. A key missing from it leaves the matching field of the
// annotation as it is, including what an earlier /Border has set.
bool CPDFImport::ReadAnnotBorderStyle(CAnnotation* annot, const uint8_t* p, const uint8_t* end,
                                      const ObjectText& holder) {
  ObjectText dict;
  if (!ResolveDictionary(p, end, holder, &dict)) return false;
  static const char* const kKeys[] = {"/W", "/S", "/D"};
  ForEachKey(dict.body, dict.end, kKeys, 3, [&](int32_t key, const uint8_t* q) -> const uint8_t* {
    q = SkipSpacesAndComments(q, dict.end);
    if (key == 0) {
      double w;
      if (ReadNumber(q, dict.end, &w)) annot->borderWidth = static_cast<float>(w * scaleX);
    } else if (key == 1) {
      if (q + 1 < dict.end && *q == '/') {
        // The first letter after the slash decides. /S, a solid line, has no case of its own and
        // gets 0 together with unknown names.
        switch (q[1]) {
          case 'B': annot->borderStyle = 1; break;
          case 'D': annot->borderStyle = 4; break;
          case 'I': annot->borderStyle = 2; break;
          case 'U': annot->borderStyle = 3; break;
          default: annot->borderStyle = 0; break;
        }
      }
    } else {
      ReadAnnotDash(annot, q, dict.end, scaleX);
    }
    return SkipValueToken(q, dict.end);
  });
  return true;
}

void CPDFImport::ReadBorderEffect(int32_t* style, double* intensity, const uint8_t* p, const uint8_t* end) {
  ObjectText dict;
  if (!ResolveDictionary(p, end, ObjectText{}, &dict)) return;
  const uint8_t* s = FindDictKey("/S", dict.body, dict.end);
  // Only the cloudy effect, /C, is taken; for any other the caller's style and intensity stay as
  // they are.
  if (s == nullptr || !IsKeywordAt("/C", SkipSpacesAndComments(s, dict.end), dict.end)) return;
  *style = 1;
  if (const uint8_t* i = FindDictKey("/I", dict.body, dict.end)) {
    double value;
    // An intensity outside 0 to 2 becomes 0, while a value that is no number leaves the caller's.
    if (ReadNumber(i, dict.end, &value)) *intensity = value < 0 || value > 2 ? 0 : value;
  }
}

// ---- The page's walk ----------------------------------------------------------------

EngineResult CPDFImport::ImportPageAnnotations(const uint8_t* p, const uint8_t* end) {
  if (outputPage == nullptr || document == nullptr || (importFlags & kAnyAnnotFlag) == 0) return 0;
  // Go-to-view actions read before the walk (the page's own actions,
  // bookmarks) wait for their annotations; other targets start afresh.
  if (const EngineResult r = Park3DViewTargets(); r < 0) return r;
  // Anything still listed belongs to an earlier reading. The go-to-view targets that must go on
  // waiting have just been parked, so clearing does not lose them.
  pendingActionTargets.clear();
  deferredReplies.clear();
  // Comes before the walk, so that the form's default fonts are in place when the first widget is
  // read.
  if ((importFlags & kFlagWidget) != 0)
    if (const EngineResult r = ImportAcroFormDict(); r < 0) return r;
  ObjectText in = pageObject;
  if (!Follow(&p, &end, &in)) return 0;
  p = SkipSpacesAndComments(p, end);
  if (p >= end || *p != '[') return 0;
  const uint8_t* stop = SkipArray(p, end);
  // insert reports false for a page number that was there already, so a page met for the first
  // time forgets nothing.
  if (!annotatedPages.insert(pageObject.number).second) ForgetListedAnnotations(p + 1, stop);
  EngineResult result = 0;
  for (++p;;) {
    p = SkipSpacesAndComments(p, stop);
    uint32_t n, g;
    // The first entry that is no reference ends the walk, the closing bracket included. On success
    // p already stands behind the reference, which is why the continue below needs no step of its
    // own.
    if (!ParseReference(p, stop, &p, &n, &g)) break;
    ObjectCacheEntry* cache = CacheEntry(n);
    if (cache != nullptr && (cache->kind == kCacheAnnotation || cache->kind == kCacheField) && !cache->busy) {
      // Met on another page already: an annotation is listed here too, not
      // read again; a field gets a widget of its own on this page.
      if (cache->kind == kCacheAnnotation &&
          outputPage->AddAnnotation(static_cast<CAnnotation*>(cache->object)) < 0) {
        result = kOutOfMemory;
        break;
      }
      if (cache->kind == kCacheField)
        if (const EngineResult r = ImportWidgetAgain(n); r < 0) {
          result = r;
          break;
        }
      continue;
    }
    // An entry under import is still busy and comes here as well; ImportAnnotation then returns 0
    // at once.
    if (const EngineResult r = ImportAnnotation(n); r < 0) {
      result = r;
      break;
    }
  }
  // Done after an error too, so that replies among the annotations that did come in are linked.
  // The pairs are of use to this walk only and are cleared right after.
  LinkDeferredReplies();
  deferredReplies.clear();
  if (result < 0) return result;
  // Waiting go-to-view targets count as well: an action read with an earlier page may find its
  // annotation on this one.
  if (!pendingActionTargets.empty() || !waitingViewTargets.empty()) return ResolvePendingActionTargets();
  return 0;
}

void CPDFImport::ForgetListedAnnotations(const uint8_t* p, const uint8_t* stop) {
  // The same page once more (at another scale, on another page): its
  // annotations are its own, not the first copy's listed twice.
  for (;;) {
    p = SkipSpacesAndComments(p, stop);
    uint32_t n, g;
    if (!ParseReference(p, stop, &p, &n, &g)) break;
    ObjectCacheEntry* cache = CacheEntry(n);
    // Only finished annotations are reset, and the walk then imports them anew. Fields keep their
    // entry, so ImportPageAnnotations gives them a further widget through ImportWidgetAgain.
    if (cache != nullptr && cache->kind == kCacheAnnotation && !cache->busy) *cache = ObjectCacheEntry{};
  }
}

void CPDFImport::LinkDeferredReplies() {
  // The pairs hold object numbers, not pointers, because the reply itself was not finished when
  // its pair was noted. The cache now tells what became of both, and a pair with an end that is no
  // annotation is skipped.
  for (const auto& [reply, target] : deferredReplies) {
    ObjectCacheEntry* from = CacheEntry(reply);
    ObjectCacheEntry* to = CacheEntry(target);
    if (from == nullptr || to == nullptr || from->kind != kCacheAnnotation || to->kind != kCacheAnnotation) continue;
    auto* annot = static_cast<CAnnotation*>(from->object);
    // An annotation that names itself as its target stays unlinked.
    if (IsMarkupType(annot->type) && annot != to->object)
      static_cast<CMarkupAnnot*>(annot)->inReplyTo = static_cast<CAnnotation*>(to->object);
  }
}

// Picks the reader for one object by its /Subtype. An object that is passed over gives 0 just as
// an imported one does, so a caller that needs to know has to look at the cache entry, as the /IRT
// case does.
EngineResult CPDFImport::ImportAnnotation(uint32_t number) {
  ObjectCacheEntry* cache = CacheEntry(number);
  // An annotation under import is met again through a reply chain; the
  // chain links it once it is done.
  if (cache == nullptr || cache->busy || cache->kind != 0) return 0;
  ObjectText dict;
  if (!GetObject(number, &dict)) return 0;
  dict.body = SkipSpacesAndComments(dict.body, dict.end);
  if (!IsDictStart(dict.body, dict.end)) return 0;
  // From here dict covers the dictionary alone, so key lookups in the readers cannot run on into
  // whatever follows it in the object.
  dict.end = SkipDictOrHexString(dict.body, dict.end);
  const uint8_t* s = FindDictKey("/Subtype", dict.body, dict.end);
  if (s == nullptr) return 0;
  const int32_t subtype =
      NameIndex(kSubtypes, static_cast<int32_t>(std::size(kSubtypes)), s, dict.end);
  if (subtype < 0) return 0;
  // Covers the time the reader runs, in which a reply chain can come back to this same number.
  CacheGuard guard(cache);
  switch (subtype) {
    case kSubMovie:
    case kSubPrinterMark:
    case kSubScreen:
    case kSubTrapNet:
      return 0;
    case kSub3D: return guard.Keep(Import3DAnnot(dict));
    case kSubLink: return guard.Keep(ImportLinkAnnot(dict));
    case kSubSound: return guard.Keep(ImportSoundAnnot(dict));
    case kSubWidget: return guard.Keep(ImportWidgetAnnot(dict));
    default: return guard.Keep(ImportMarkupAnnot(MarkupType(subtype), dict));
  }
}

EngineResult CPDFImport::ImportWidgetAnnot(const ObjectText& dict) {
  if ((importFlags & kFlagWidget) == 0) return 0;
  // A broken form leaves the field out, not the page.
  const EngineResult r = ImportFieldByType(dict.number, dict.generation, dict.body, dict.end);
  // A fatal error goes up and ends the walk; any other is noted and turned into 0.
  if (r < 0 && !IsFatal(r)) {
    NoteSkipped(r);
    return 0;
  }
  return r;
}

// Callers give up ownership before the call, and the document's list takes the annotation over.
// The cache entry is written last, so other objects find the annotation only once both the
// document and the page have it.
EngineResult CPDFImport::RegisterAnnotation(CAnnotation* annot, uint32_t number) {
  // Taken before Push, so the handle is the annotation's index in the list; the first one gets 0.
  annot->handle = document->annotations.GetCount();
  annot->page = outputPage;
  if (document->annotations.Push(annot) == nullptr) return kOutOfMemory;
  if (const EngineResult r = outputPage->AddAnnotation(annot); r < 0) return r;
  // From here on replies, popups and later pages that name this number get this object and do not
  // read it again.
  if (ObjectCacheEntry* cache = CacheEntry(number)) {
    cache->kind = kCacheAnnotation;
    cache->object = annot;
  }
  return 0;
}

// ---- Keys every annotation shares ----------------------------------------------------------------

EngineResult CPDFImport::ImportAnnotCommon(CAnnotation* annot, const ObjectText& dict) {
  // Null for types without the markup fields. The cases below test it before they touch such a
  // field, because the cast would be wrong for the other classes.
  CMarkupAnnot* markup = IsMarkupType(annot->type) ? static_cast<CMarkupAnnot*>(annot) : nullptr;
  EngineResult error = 0;
  // The dictionary is read in one pass, so no case may count on another key having been seen
  // before it.
  ForEachKey(dict.body, dict.end, kCommonKeys, static_cast<int32_t>(std::size(kCommonKeys)),
             [&](int32_t key, const uint8_t* q) -> const uint8_t* {
    // Once an error is set nothing more is read, which also keeps a later key from overwriting it.
    if (error < 0) return nullptr;
    q = SkipSpacesAndComments(q, dict.end);
    const uint8_t* end = dict.end;
    auto text = [&](std::unique_ptr<DualString>& slot) {
      // The slot changes only when a text was read, so a broken value leaves what was there.
      if (auto value = TextAt(*this, q, end, dict)) slot = std::move(value);
    };
    switch (key) {
      case kKeyA: {
        CAction* action = ImportAction(dict, q, end, nullptr);
        // An action that cannot be read fails the whole annotation, whereas a bad colour or number
        // is ignored and the default stays.
        if (action == nullptr) error = kAnnotActionError;
        else annot->actions = action;
        break;
      }
      case kKeyBorder:
        ReadAnnotBorder(annot, q, end);
        break;
      case kKeyBS:
        ReadAnnotBorderStyle(annot, q, end, dict);
        break;
      case kKeyC: {
        int32_t color;
        // Every failure of ReadColorValues is taken the same way here: the annotation keeps its
        // default colour.
        if (ReadColorValues(q, end, &color) >= 0) annot->color = color;
        break;
      }
      case kKeyCA: {
        double value;
        // Opacity is held between 0 and 1, so 1.5 becomes 1 and -0.2 becomes 0.
        if (ReadNumber(q, end, &value)) annot->opacity = static_cast<float>(std::clamp(value, 0.0, 1.0));
        break;
      }
      case kKeyContents:
        if (markup != nullptr) text(markup->contents);
        break;
      case kKeyCreationDate:
        if (markup != nullptr) text(markup->creationDate);
        break;
      case kKeyF: {
        int32_t value;
        if (ReadIntValue(q, end, &value)) annot->flags = value;
        break;
      }
      case kKeyH:
        if (q + 1 < end && *q == '/') {
          // One letter after the slash decides, and an unknown one leaves the mode unchanged.
          switch (q[1]) {
            case 'I': annot->highlightMode = 1; break;
            case 'N': annot->highlightMode = 0; break;
            case 'O': annot->highlightMode = 2; break;
            case 'P': annot->highlightMode = 3; break;
            case 'T': annot->highlightMode = 4; break;
            default: break;
          }
        }
        break;
      case kKeyIRT: {
        uint32_t n, g;
        if (markup == nullptr || !ParseReference(q, end, nullptr, &n, &g)) break;
        ObjectCacheEntry* target = CacheEntry(n);
        if (target == nullptr) break;
        // A target not read yet is imported now, so that the reply can point to it at once. This
        // nests through ImportAnnotation, and replyDepth keeps the nesting within kMaxReplyChain.
        // A busy target means that the chain has come back on itself, as when A answers B and B
        // answers A, and importing it again would never end.
        if (target->kind == 0 && !target->busy && replyDepth < kMaxReplyChain) {
          ++replyDepth;
          error = ImportAnnotation(n);
          --replyDepth;
          if (error < 0) break;
        }
        // Asked after the nested import, which may have changed the entry. A target that gave no
        // annotation goes to the deferred pairs as well, where LinkDeferredReplies skips it.
        if (target->kind == kCacheAnnotation && !target->busy) {
          markup->inReplyTo = static_cast<CAnnotation*>(target->object);
        } else {
          // Under import further up the chain, or past the chain's limit:
          // linked once both are in.
          deferredReplies.emplace_back(dict.number, n);
        }
        break;
      }
      case kKeyM:
        text(annot->modDate);
        break;
      case kKeyNM:
        text(annot->uniqueName);
        break;
      case kKeyOC: {
        OCGroup* group = nullptr;
        error = ImportOptionalContent(&group, dict, nullptr, 0, q, end);
        // Any result that is not negative counts as success and is brought to 0, so this method
        // itself returns 0 or an error.
        if (error >= 0) {
          annot->ocg = group;
          error = 0;
        }
        break;
      }
      case kKeyRC: {
        if (markup == nullptr) break;
        uint32_t n, g;
        // A reference may lead to a string, which is read like any other text, or to a stream,
        // whose bytes become the text.
        if (ParseReference(q, end, nullptr, &n, &g)) {
          ObjectText object;
          if (!GetObject(n, &object)) break;
          const uint8_t* b = SkipSpacesAndComments(object.body, object.end);
          if (!IsDictStart(b, object.end)) {
            text(markup->richContents);
            break;
          }
          CStream data(256);
          const EngineResult r = ReadStreamObject(object, data);
          if (r < 0) {
            error = r;
            break;
          }
          const uint32_t length = data.GetBufferSize();
          auto rich = std::make_unique<DualString>();
          // An empty stream skips SetA and still leaves an empty text in place of null.
          if (length > 0 && rich->SetA(reinterpret_cast<const char*>(data.GetPointerAt(0)), length) < 0) {
            error = kOutOfMemory;
            break;
          }
          markup->richContents = std::move(rich);
        } else {
          text(markup->richContents);
        }
        break;
      }
      case kKeyRect: {
        double rect[4];
        // A rectangle that cannot be read leaves the corners at their defaults, and the annotation
        // is still imported.
        if (ReadScaledRect(q, end, rect)) {
          annot->x1 = rect[0], annot->y1 = rect[1], annot->x2 = rect[2], annot->y2 = rect[3];
        }
        break;
      }
      case kKeyRT:
        // Every value but /Group gives 0, the plain reply /R included.
        if (markup != nullptr) markup->replyGroup = IsKeywordAt("/Group", q, end) ? 1 : 0;
        break;
      case kKeyStructParent: {
        int32_t value;
        if (ReadIntValue(q, end, &value)) annot->structParent = value;
        break;
      }
      case kKeySubj:
        if (markup != nullptr) text(markup->subject);
        break;
      case kKeyT:
        if (markup != nullptr) text(markup->author);
        break;
      default:
        break;
    }
    // q still stands at the start of the value here, whatever the case has read from it, so one
    // step over the value leads to the next key.
    return SkipValueToken(q, dict.end);
  });
  return error;
}

// Takes the normal appearance only, and only as a reference to a form. In all other cases the
// annotation goes on without an appearance, and an error comes only from importing the form
// itself.
EngineResult CPDFImport::ImportAnnotAppearance(CAnnotation* annot, const ObjectText& dict) {
  const uint8_t* ap = FindDictKey("/AP", dict.body, dict.end);
  if (ap == nullptr) return 0;
  ObjectText apDict;
  if (!ResolveDictionary(ap, dict.end, dict, &apDict)) return 0;
  const uint8_t* n = FindDictKey("/N", apDict.body, apDict.end);
  uint32_t number, g;
  if (n == nullptr || !ParseReference(SkipSpacesAndComments(n, apDict.end), apDict.end, nullptr, &number, &g))
    return 0;
  ObjectText form;
  if (!GetObject(number, &form)) return 0;
  // A dictionary of appearance states by reference is no form.
  const uint8_t* b = SkipSpacesAndComments(form.body, form.end);
  if (!IsDictStart(b, form.end) || FindDictKey("/Subtype", b, SkipDictOrHexString(b, form.end)) == nullptr) return 0;
  CPage* appearance = nullptr;
  const EngineResult r = ImportFormXObject(&appearance, number, nullptr, 0);
  if (r < 0) return r;
  annot->appearance = appearance;
  return 0;
}

// Called once the parent is registered, so that the pointer to it holds. A popup that is missing,
// has no readable /Rect or cannot be resolved gives 0, and the parent stays without one.
EngineResult CPDFImport::ImportPopupAnnot(CMarkupAnnot* parent, const ObjectText& dict) {
  const uint8_t* v = FindDictKey("/Popup", dict.body, dict.end);
  uint32_t number, g;
  if (v == nullptr || !ParseReference(SkipSpacesAndComments(v, dict.end), dict.end, nullptr, &number, &g)) return 0;
  ObjectCacheEntry* cache = CacheEntry(number);
  // An object that already became something, or is under import, is not read a second time. When
  // two annotations name the same popup, the first one gets it.
  if (cache == nullptr || cache->kind != 0 || cache->busy) return 0;
  ObjectText popupDict;
  if (!ResolveDictionary(v, dict.end, dict, &popupDict)) return 0;
  double rect[4];
  const uint8_t* r = FindDictKey("/Rect", popupDict.body, popupDict.end);
  if (r == nullptr || !ReadScaledRect(r, popupDict.end, rect)) return 0;
  std::unique_ptr<CMarkupAnnot> popup(static_cast<CMarkupAnnot*>(NewAnnotation(kAnnotPopup)));
  if (!popup) return kOutOfMemory;
  popup->parent = parent;
  popup->x1 = rect[0], popup->y1 = rect[1], popup->x2 = rect[2], popup->y2 = rect[3];
  if (const uint8_t* f = FindDictKey("/F", popupDict.body, popupDict.end)) {
    int32_t flags;
    if (ReadIntValue(f, popupDict.end, &flags)) popup->flags = flags;
  }
  if (const uint8_t* c = FindDictKey("/Contents", popupDict.body, popupDict.end))
    popup->contents = TextAt(*this, c, popupDict.end, popupDict);
  if (const uint8_t* o = FindDictKey("/Open", popupDict.body, popupDict.end))
    popup->open = ReadBoolean(o, popupDict.end) ? 1 : 0;
  CMarkupAnnot* added = popup.release();
  // The parent learns of its popup only after the registration has succeeded, so it cannot point
  // to one that was given up.
  if (const EngineResult e = RegisterAnnotation(added, number); e < 0) return e;
  parent->popup = added;
  return 0;
}

// ---- Subtypes ----------------------------------------------------------------

EngineResult CPDFImport::ImportMarkupAnnot(int32_t type, const ObjectText& dict) {
  // Nothing is allocated for an unsupported type or for a kind the import flags leave out.
  if (type < 0 || (importFlags & FlagOf(type)) == 0) return 0;
  // Until it is released near the end the annotation belongs to this pointer, so each early return
  // frees it. A return of 0 in the cases below means that a key the subtype cannot do without is
  // missing or broken: the annotation is left out and the page goes on.
  std::unique_ptr<CAnnotation> annot(NewAnnotation(type));
  if (!annot) return kOutOfMemory;
  // The shared keys come first. Through /IRT this can import and register the annotation that is
  // being answered before this one is finished.
  if (const EngineResult r = ImportAnnotCommon(annot.get(), dict); r < 0) return r;
  const uint8_t* end = dict.end;
  auto key = [&](const char* name) { return FindDictKey(name, dict.body, end); };
  auto interior = [&](int32_t& slot) {
    int32_t color;
    // Without a readable /IC the slot keeps its default.
    if (const uint8_t* q = key("/IC"); q != nullptr && ReadColorValues(q, end, &color) >= 0) slot = color;
  };
  switch (type) {
    case kAnnotCaret: {
      auto* a = static_cast<CCaretAnnot*>(annot.get());
      if (const uint8_t* q = key("/RD")) ReadScaledRect(q, end, a->rd);
      if (const uint8_t* q = key("/Sy")) {
        q = SkipSpacesAndComments(q, end);
        // Only the first letter is compared: /P gives 1, while /None or a value that is no name
        // gives 0.
        a->symbolP = q + 1 < end && q[0] == '/' && q[1] == 'P' ? 1 : 0;
      }
      break;
    }
    // Both types share one class, so type is what still tells them apart.
    case kAnnotCircle:
    case kAnnotSquare: {
      auto* a = static_cast<CCircleSquareAnnot*>(annot.get());
      interior(a->interiorColor);
      if (const uint8_t* q = key("/BE")) ReadBorderEffect(&a->borderEffect, &a->intensity, q, end);
      if (const uint8_t* q = key("/RD")) ReadScaledRect(q, end, a->rd);
      break;
    }
    case kAnnotFileAttach: {
      auto* a = static_cast<CFileAttachAnnot*>(annot.get());
      const uint8_t* q = key("/FS");
      // A file attachment without /FS has nothing to offer and is not imported.
      if (q == nullptr) return 0;
      if (const EngineResult r = ImportFileSpec(a->file, dict, q, end); r < 0) return r;
      static const char* const kIcons[] = {"/Graph", "/Paperclip", "/PushPin", "/Tag"};
      if (const uint8_t* n = key("/Name")) {
        const int32_t icon = NameIndex(kIcons, 4, n, end);
        // icon stores the position in the table, so the order of kIcons is fixed: /PushPin is 2.
        if (icon >= 0) a->icon = icon;
      }
      break;
    }
    case kAnnotFreeText: {
      auto* a = static_cast<CFreeTextAnnot*>(annot.get());
      if (const uint8_t* q = key("/BE")) ReadBorderEffect(&a->borderEffect, &a->intensity, q, end);
      if (const uint8_t* q = key("/RD")) ReadScaledRect(q, end, a->rd);
      if (const uint8_t* q = key("/Q")) {
        int32_t value;
        // 0, 1 and 2 are left, centred and right; any other number keeps the default.
        if (ReadIntValue(q, end, &value) && value >= 0 && value <= 2) a->quadding = value;
      }
      const uint8_t* da = key("/DA");
      // /DA is required for free text. Its bytes are kept raw through ReadString, not decoded as a
      // text string, because they are page content operators.
      if (da == nullptr) return 0;
      uint32_t length = 0;
      uint8_t* bytes = nullptr;
      const uint8_t* v = SkipSpacesAndComments(da, end);
      ObjectText in = dict;
      const uint8_t* vEnd = end;
      if (!Follow(&v, &vEnd, &in)) return 0;
      bytes = ReadString(SkipSpacesAndComments(v, vEnd), vEnd, in, &length, nullptr);
      if (bytes == nullptr) return 0;
      a->defaultAppearance.Write(bytes, length);
      // Freed before the error is looked at, so that the failing return does not lose them.
      std::free(bytes);
      if (a->defaultAppearance.GetError() < 0) return kOutOfMemory;
      break;
    }
    case kAnnotHighlight:
    case kAnnotSquiggly:
    case kAnnotStrikeOut:
    case kAnnotUnderline: {
      auto* a = static_cast<CTextMarkupAnnot*>(annot.get());
      const uint8_t* q = key("/QuadPoints");
      const uint8_t* qEnd = end;
      if (q == nullptr || !Follow(&q, &qEnd, nullptr)) return 0;
      q = SkipSpacesAndComments(q, qEnd);
      if (q >= qEnd || *q != '[') return 0;
      AppendScaledPoints(q + 1, SkipArray(q, qEnd), scaleX, scaleY, a->quadPoints);
      // Eight numbers make one quadrilateral, and an incomplete one at the end is cut off. From 19
      // numbers 19 / 8 * 8 = 16 remain, and from 7 none, which leaves the annotation out.
      a->quadPoints.resize(a->quadPoints.size() / 8 * 8);
      if (a->quadPoints.empty()) return 0;
      a->quadPoints.shrink_to_fit();
      break;
    }
    case kAnnotInk: {
      auto* a = static_cast<CInkAnnot*>(annot.get());
      const uint8_t* q = key("/InkList");
      const uint8_t* qEnd = end;
      if (q == nullptr || !Follow(&q, &qEnd, nullptr)) return 0;
      q = SkipSpacesAndComments(q, qEnd);
      if (q >= qEnd || *q != '[') return 0;
      const uint8_t* stop = SkipArray(q, qEnd);
      for (q = q + 1;;) {
        q = SkipSpacesAndComments(q, stop);
        if (q >= stop || *q == ']') break;
        if (*q != '[') {
          // Not a path: passed over.
          const uint8_t* next = SkipValueToken(q, stop);
          // Goes on by at least one byte, so that the loop ends even where SkipValueToken does not
          // move.
          q = next > q ? next : q + 1;
          continue;
        }
        const uint8_t* inner = SkipArray(q, stop);
        std::vector<float> path;
        AppendScaledPoints(q + 1, inner, scaleX, scaleY, path);
        // An inner array without numbers gives no path. When no path at all is left, the
        // annotation is not imported.
        if (!path.empty()) a->paths.push_back(std::move(path));
        q = inner;
      }
      if (a->paths.empty()) return 0;
      break;
    }
    case kAnnotLine: {
      auto* a = static_cast<CLineAnnot*>(annot.get());
      double l[4];
      const uint8_t* q = key("/L");
      // The four numbers are x1 y1 x2 y2, read and scaled as a rectangle is. Without them there is
      // no line to draw.
      if (q == nullptr || !ReadScaledRect(q, end, l)) return 0;
      a->x1L = l[0], a->y1L = l[1], a->x2L = l[2], a->y2L = l[3];
      if (const uint8_t* le = key("/LE")) {
        le = SkipSpacesAndComments(le, end);
        if (le < end && *le == '[') {
          const uint8_t* stop = SkipArray(le, end);
          const uint8_t* at = SkipSpacesAndComments(le + 1, stop);
          // [/None /OpenArrow] gives /None for the start and /OpenArrow for the end. When the
          // first entry is no name, the second is not looked at and both stay unset.
          a->lineEndStart = NameAt(at, stop);
          // One name is the start; the end then has none.
          if (a->lineEndStart) a->lineEndEnd = NameAt(SkipSpacesAndComments(SkipNameChars(at, stop), stop), stop);
        }
      }
      interior(a->interiorColor);
      break;
    }
    case kAnnotPolygon:
    case kAnnotPolyLine: {
      auto* a = static_cast<CPolygonAnnot*>(annot.get());
      interior(a->interiorColor);
      if (const uint8_t* q = key("/BE")) ReadBorderEffect(&a->borderEffect, &a->intensity, q, end);
      const uint8_t* q = key("/Vertices");
      const uint8_t* qEnd = end;
      // /Vertices is required for both polygons and polylines; the interior colour and the border
      // effect read above are optional.
      if (q == nullptr || !Follow(&q, &qEnd, nullptr)) return 0;
      q = SkipSpacesAndComments(q, qEnd);
      if (q >= qEnd || *q != '[') return 0;
      AppendScaledPoints(q + 1, SkipArray(q, qEnd), scaleX, scaleY, a->vertices);
      a->vertices.shrink_to_fit();
      break;
    }
    case kAnnotStamp: {
      auto* a = static_cast<CStampAnnot*>(annot.get());
      static const char* const kIcons[] = {"/Approved",     "/AsIs",        "/Confidential", "/Departmental",
                                           "/Draft",        "/Experimental", "/Expired",      "/Final",
                                           "/ForComment",   "/ForPublicRelease", "/NotApproved",
                                           "/NotForPublicRelease", "/Sold", "/TopSecret"};
      if (const uint8_t* n = key("/Name")) {
        const int32_t icon = NameIndex(kIcons, 14, n, end);
        if (icon >= 0) {
          a->icon = icon;
        } else if (auto name = NameAt(n, end)) {
          // Table names are stored as 0 to 13, so 14, one past the last, marks a name from outside
          // the table, which customName then holds.
          a->icon = 14;
          a->customName = std::move(name);
        }
      }
      break;
    }
    case kAnnotText: {
      auto* a = static_cast<CTextAnnot*>(annot.get());
      // 5 is /Note in the table below and stays when /Name is missing or unknown.
      a->icon = 5;
      static const char* const kIcons[] = {"/Comment", "/Help", "/Insert", "/Key", "/NewParagraph", "/Note",
                                           "/Paragraph"};
      if (const uint8_t* n = key("/Name")) {
        const int32_t icon = NameIndex(kIcons, 7, n, end);
        if (icon >= 0) a->icon = icon;
      }
      const uint8_t* st = key("/State");
      const uint8_t* model = key("/StateModel");
      // A state has a meaning only within its model, so both keys must be there, and a model that
      // cannot be read takes the state with it.
      if (st != nullptr && model != nullptr) {
        a->state = TextAt(*this, st, end, dict);
        a->stateModel = TextAt(*this, model, end, dict);
        if (!a->stateModel) a->state.reset();
      }
      break;
    }
    default:
      break;
  }
  // Notes too keep what they show: without it the page would draw a
  // viewer's own icon, and flattening would draw nothing.
  if (const EngineResult r = ImportAnnotAppearance(annot.get(), dict); r < 0) return r;
  // Released because the document's list takes the annotation over in RegisterAnnotation. The
  // popup comes last, as it needs a parent that is there to stay.
  auto* markup = static_cast<CMarkupAnnot*>(annot.release());
  if (const EngineResult r = RegisterAnnotation(markup, dict.number); r < 0) return r;
  return ImportPopupAnnot(markup, dict);
}

// Links have a walk of their own because they add /Dest and /PA and treat a bad action
// differently: the link is left out and the page goes on, where ImportAnnotCommon reports an
// error.
EngineResult CPDFImport::ImportLinkAnnot(const ObjectText& dict) {
  if ((importFlags & kFlagLink) == 0) return 0;
  std::unique_ptr<CLinkAnnot> link(new (std::nothrow) CLinkAnnot(kAnnotPageLink));
  if (!link) return kOutOfMemory;
  link->noDest = true;  // until a /Dest is read
  static const char* const kKeys[] = {"/A", "/Border", "/BS", "/C",   "/CA",           "/Dest",    "/F",
                                      "/H", "/NM",     "/PA", "/Rect", "/StructParent", "/Subtype", "/Type"};
  bool dropped = false, haveRect = false;
  EngineResult error = 0;
  // The cases are positions in kKeys: 0 is /A, 5 is /Dest, 9 is /PA and 10 is /Rect. A key added
  // in the middle of the table shifts all the cases after it.
  ForEachKey(dict.body, dict.end, kKeys, 14, [&](int32_t key, const uint8_t* q) -> const uint8_t* {
    if (dropped || error < 0) return nullptr;
    q = SkipSpacesAndComments(q, dict.end);
    const uint8_t* end = dict.end;
    switch (key) {
      case 0:
      case 9: {
        CAction* action = ImportAction(dict, q, end, nullptr);
        // This holds for /PA as much as for /A: either one, when unreadable, drops the link.
        if (action == nullptr) dropped = true;
        else (key == 0 ? link->actions : link->paAction) = action;
        break;
      }
      case 1:
        ReadAnnotBorder(link.get(), q, end);
        break;
      case 2: ReadAnnotBorderStyle(link.get(), q, end, dict); break;
      case 3: {
        int32_t color;
        if (ReadColorValues(q, end, &color) >= 0) link->color = color;
        break;
      }
      case 4: {
        double value;
        if (ReadNumber(q, end, &value)) link->opacity = static_cast<float>(std::clamp(value, 0.0, 1.0));
        break;
      }
      case 5: {
        DestRecord dest;
        // noDest is cleared only when the destination could be read, so a link with a broken /Dest
        // still comes in but counts as having none.
        if (ReadDestination(q, end, dict, &dest)) {
          link->dest = dest;
          link->noDest = false;
        }
        break;
      }
      case 6: {
        int32_t value;
        if (ReadIntValue(q, end, &value)) link->flags = value;
        break;
      }
      case 7:
        if (q + 1 < end && *q == '/') {
          switch (q[1]) {
            case 'I': link->highlightMode = 1; break;
            case 'N': link->highlightMode = 0; break;
            case 'O': link->highlightMode = 2; break;
            // /T shares the value of /P here, while ImportAnnotCommon gives it a value of its own.
            case 'P':
            case 'T': link->highlightMode = 3; break;
            default: break;
          }
        }
        break;
      case 8:
        if (auto text = TextAt(*this, q, end, dict)) link->uniqueName = std::move(text);
        break;
      case 10: {
        double rect[4];
        if (ReadScaledRect(q, end, rect)) {
          link->x1 = rect[0], link->y1 = rect[1], link->x2 = rect[2], link->y2 = rect[3];
          haveRect = true;
        }
        break;
      }
      case 11: {
        int32_t value;
        if (ReadIntValue(q, end, &value)) link->structParent = value;
        break;
      }
      default:
        break;
    }
    return SkipValueToken(q, dict.end);
  });
  if (error < 0) return error;
  // A link without a readable /Rect has no area to click and is left out like a dropped one; the
  // unique_ptr frees it.
  if (dropped || !haveRect) return 0;
  return RegisterAnnotation(link.release(), dict.number);
}

// The data comes from two objects: the annotation's dictionary gives the shared keys and the icon,
// and the object under /Sound gives the format and the samples. Where the sound cannot be used the
// method returns 0 before it registers anything, so no silent annotation is left on the page.
EngineResult CPDFImport::ImportSoundAnnot(const ObjectText& dict) {
  if ((importFlags & kFlagMarkup) == 0) return 0;
  std::unique_ptr<CSoundAnnot> annot(static_cast<CSoundAnnot*>(NewAnnotation(kAnnotSound)));
  if (!annot) return kOutOfMemory;
  if (const EngineResult r = ImportAnnotCommon(annot.get(), dict); r < 0) return r;
  const uint8_t* s = FindDictKey("/Sound", dict.body, dict.end);
  uint32_t number, g;
  if (s == nullptr) return 0;
  if (!ParseReference(SkipSpacesAndComments(s, dict.end), dict.end, nullptr, &number, &g)) {
    // Not a reference: the next "/Sound" of the text is tried once.
    static const uint8_t kKey[] = {'/', 'S', 'o', 'u', 'n', 'd'};
    // The search starts at s, the position of the value, so it cannot find again the key that was
    // just tried.
    const uint8_t* next = std::search(s, dict.end, kKey, kKey + sizeof kKey);
    if (next == dict.end ||
        !ParseReference(SkipSpacesAndComments(next + sizeof kKey, dict.end), dict.end, nullptr, &number, &g))
      return 0;
  }
  ObjectText sound;
  if (!GetObject(number, &sound)) return 0;
  sound.body = SkipSpacesAndComments(sound.body, sound.end);
  if (!IsDictStart(sound.body, sound.end)) return 0;
  const uint8_t* dictEnd = SkipDictOrHexString(sound.body, sound.end);
  const uint8_t* rate = FindDictKey("/R", sound.body, dictEnd);
  // The sampling rate is the one format key that must be there; the others are optional.
  if (rate == nullptr || !ReadNumber(rate, dictEnd, &annot->rate)) return 0;
  if (const uint8_t* q = FindDictKey("/C", sound.body, dictEnd)) {
    int32_t channels;
    // A count of zero or less is ignored and the default stays, as with the bits per sample below.
    if (ReadIntValue(q, dictEnd, &channels) && channels > 0) annot->channels = channels;
  }
  if (const uint8_t* q = FindDictKey("/E", sound.body, dictEnd)) annot->encoding = NameAt(q, dictEnd);
  if (const uint8_t* q = FindDictKey("/CO", sound.body, dictEnd)) annot->compression = NameAt(q, dictEnd);
  if (const uint8_t* q = FindDictKey("/B", sound.body, dictEnd)) {
    int32_t bits;
    if (ReadIntValue(q, dictEnd, &bits) && bits > 0) annot->bitsPerSample = bits;
  }
  const EngineResult r = ReadStreamObject(sound, annot->sound);
  // Only a fatal error goes up; any other leaves out the sound, not the page.
  if (r < 0) return IsFatal(r) ? r : 0;
  // A stream that decodes to nothing counts as no sound.
  if (annot->sound.GetBufferSize() == 0) return 0;
  if (const uint8_t* q = FindDictKey("/Name", dict.body, dict.end)) annot->iconName = NameAt(q, dict.end);
  return RegisterAnnotation(annot.release(), dict.number);
}

// ---- Action targets ----------------------------------------------------------------

EngineResult CPDFImport::ResolvePendingActionTargets() {
  // Go-to-view targets are moved out first, so that the loop below sees only values that name
  // fields. They have their own step at the end, after the fields.
  if (const EngineResult r = Park3DViewTargets(); r < 0) return r;
  EngineResult result = 0;
  for (const PendingActionTarget& pending : pendingActionTargets) {
    if (const EngineResult r = ResolveFieldTargets(pending); r < 0) {
      result = r;
      break;
    }
  }
  // Cleared after a failure as well, so that a later page does not resolve the same targets again.
  pendingActionTargets.clear();
  if (result < 0) return result;
  return Resolve3DViewTargets();
}

namespace {

// text is n raw bytes without a terminator. An ANSI name is compared byte by byte; a wide name
// matches when each of its units has the value of the byte at the same place. A missing name
// matches nothing.
bool SameText(const DualString* a, const uint8_t* text, uint32_t n) {
  if (a == nullptr) return false;
  if (a->ansi != nullptr) return a->length == n && std::memcmp(a->ansi, text, n) == 0;
  if (a->wide == nullptr || a->length != n) return false;
  for (uint32_t i = 0; i < n; ++i)
    if (a->wide[i] != text[i]) return false;
  return true;
}

}  // namespace

// Turns one parked value into entries of action->fields. A name or reference that leads to no
// field is skipped without an error, so a negative result means that memory ran out.
EngineResult CPDFImport::ResolveFieldTargets(const PendingActionTarget& pending) {
  CAction* action = pending.action;
  // Rebuilds the place the value was parked from, since Follow and ReadString need to know which
  // object the text belongs to.
  ObjectText holder{pending.start, pending.end, pending.number, pending.generation, pending.kind};
  const uint8_t* p = pending.start;
  const uint8_t* end = pending.end;
  if (!Follow(&p, &end, &holder)) return 0;
  p = SkipSpacesAndComments(p, end);
  const CObjList<CField>& fields = document->acroForm.fields;
  auto addField = [&](CField* field) -> EngineResult {
    // The list takes the address of the field's id, so a field must stay where it is while actions
    // name it.
    return action->fields.Add(&field->id) < 0 ? kOutOfMemory : 0;
  };
  auto byName = [&](const uint8_t* q, const uint8_t* stop) -> EngineResult {
    uint32_t length = 0;
    uint8_t* name = ReadString(q, stop, holder, &length, nullptr);
    if (name == nullptr) return 0;
    std::unique_ptr<uint8_t, void (*)(void*)> owned(name, std::free);
    CField* found = nullptr;
    // "a.b.c": each piece before the last names a group, the last a kid
    // of the group before it.
    const uint8_t* lastDot = nullptr;
    for (uint32_t i = 0; i < length; ++i)
      if (name[i] == '.') lastDot = name + i;
    // A name that ends in a dot has no last piece, so it goes on to the search by whole name.
    if (lastDot != nullptr && lastDot + 1 < name + length) {
      CField* group = nullptr;
      const uint8_t* piece = name;
      // In "a.b.c" lastDot is at index 3. The loop looks up "a", then "b", each with n = 1, and
      // the kids of the group found for "b" are then searched for "c".
      for (const uint8_t* dot = piece; dot <= lastDot; ++dot) {
        if (*dot != '.') continue;
        const auto n = static_cast<uint32_t>(dot - piece);
        // Reset for each piece, so only the piece before the last dot counts: when "b" is not
        // found, the group "a" does not stand in for it.
        group = nullptr;
        for (CField* f : fields)
          if (f->type == 7 && SameText(f->name.get(), piece, n)) {
            group = f;
            break;
          }
        piece = dot + 1;
      }
      if (group != nullptr) {
        const auto n = static_cast<uint32_t>(name + length - (lastDot + 1));
        for (void* kid : group->kids)
          if (SameText(static_cast<CField*>(kid)->name.get(), lastDot + 1, n)) {
            found = static_cast<CField*>(kid);
            break;
          }
      }
    }
    // Names without a dot come straight here. A dotted name gets here when the groups led nowhere,
    // and still matches a field whose own name holds the dots.
    if (found == nullptr)
      for (CField* f : fields)
        if (SameText(f->name.get(), name, length)) {
          found = f;
          break;
        }
    return found != nullptr ? addField(found) : 0;
  };
  if (p < end && *p == '(') return byName(p, end);
  if (p >= end || *p != '[') return 0;
  const uint8_t* stop = SkipArray(p, end);
  for (++p;;) {
    p = SkipSpacesAndComments(p, stop);
    if (p < stop && *p == '(') {
      if (const EngineResult r = byName(p, stop); r < 0) return r;
      // byName works on its own copy of the position, so the string is stepped over here.
      p = SkipStringToken(p, stop);
      continue;
    }
    uint32_t n, g;
    // Strings and references may be mixed; the first entry that is neither, the closing bracket
    // included, ends the walk.
    if (!ParseReference(p, stop, &p, &n, &g)) break;
    ObjectCacheEntry* cache = CacheEntry(n);
    // A reference to something that did not become a field is passed over, and p already stands
    // behind it.
    if (cache != nullptr && cache->kind == kCacheField)
      if (const EngineResult r = addField(static_cast<CField*>(cache->object)); r < 0) return r;
  }
  return 0;
}

}  // namespace ZADADU
