// The document-level dictionaries of the writing pass: catalog, viewer
// preferences, page labels, the pages tree, the pages with what they own,
// the Info dictionary, and helpers that stream writers share.
#include "output/document_dictionaries.h"

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

#include "document/pdf.h"
#include "foundation/alloc.h"
#include "foundation/error_codes.h"
#include "foundation/stream.h"
#include "foundation/string_writer.h"
#include "output/action.h"
#include "output/ext_gstate.h"
#include "output/page.h"
#include "output/pdf_date.h"
#include "output/shading.h"
#include "output/transparency_group.h"

namespace ZADADU {

namespace {

// Writes the text without its terminating zero. Callers here mostly drop the result and return the
// stream's GetError() at the end, so a failed write surfaces there and not at the line that
// failed.
int32_t Put(CStream& out, const char* text) { return out.Write(text, static_cast<uint32_t>(std::strlen(text))); }

// Writes "%d 0 R" references, a space between them.
void WriteReferenceList(CStream& out, int32_t first, int32_t count) {
  // The objects must carry consecutive numbers: first 12 and count 3 give "12 0 R 13 0 R 14 0 R".
  // A count of 0 writes nothing.
  for (int32_t i = 0; i < count; ++i) out.Printf(i == 0 ? "%d 0 R" : " %d 0 R", first + i);
}

// Rounds up for positive values: 23 by 10 is (23 + 9) / 10 = 3, while 20 by 10 is 29 / 10 = 2. The
// sum is made in 64 bits so that an n close to INT32_MAX does not overflow.
int32_t CeilDiv(int32_t n, int32_t d) { return static_cast<int32_t>((static_cast<int64_t>(n) + d - 1) / d); }

// The first box named by the box bits of the viewer values.
const char* ViewerBoxName(uint32_t values) {
  // The order must follow the bits that start at kVvArtBox, because entry i is chosen by kVvArtBox
  // << i. With several bits set the lowest wins; with none the result is null and the caller
  // writes no area entries.
  static const char* const kBoxes[] = {"/ArtBox", "/BleedBox", "/CropBox", "/MediaBox", "/TrimBox"};
  for (int i = 0; i < 5; ++i)
    if (values & (kVvArtBox << i)) return kBoxes[i];
  return nullptr;
}

// Indexed by FilterEntry::kind, so slot 0 is only a filler. HasFilterKind must have accepted the
// entry before the table is read.
const char* const kFilterNames[10] = {nullptr,         "/ASCII85Decode", "/ASCIIHexDecode", "/CCITTFaxDecode",
                                      "/DCTDecode",    "/FlateDecode",   "/JBIG2Decode",    "/JPXDecode",
                                      "/LZWDecode",    "/RunLengthDecode"};

bool HasFilterKind(const FilterEntry& entry) { return entry.kind >= 1 && entry.kind <= 9; }

// Writes one parameter dictionary for /DecodeParms. Entries that equal the PDF default are left
// out, for example /Predictor 1, /BitsPerComponent 8 or /EndOfBlock true, so a reader fills them
// in itself; a predictor record with nothing but defaults comes out as "<<>>".
EngineResult WriteFilterParams(const FilterParams& p, CStream& out) {
  switch (p.kind) {
    case FilterParams::kPredictor:
      out.Write("<<", 2);
      if (p.predictor > 1) out.Printf("/Predictor %d", p.predictor);
      if (p.bitsPerComponent != 8) out.Printf("/BitsPerComponent %d", p.bitsPerComponent);
      if (p.colors > 1) out.Printf("/Colors %d", p.colors);
      if (p.columns > 1) out.Printf("/Columns %d", p.columns);
      // The PDF default is 1, so only 0 needs an entry.
      if (p.earlyChange == 0) out.Printf("/EarlyChange %d", p.earlyChange);
      out.Write(">>", 2);
      break;
    case FilterParams::kCCITT:
      out.Write("<<", 2);
      if (p.blackIs1) Put(out, "/BlackIs1 true");
      if (p.columns > 0) out.Printf("/Columns %d", p.columns);
      if (p.damagedRowsBeforeError > 0) out.Printf("/DamagedRowsBeforeError %d", p.damagedRowsBeforeError);
      if (p.encodedByteAlign) Put(out, "/EncodedByteAlign true");
      if (!p.endOfBlock) Put(out, "/EndOfBlock false");
      if (p.endOfLine) Put(out, "/EndOfLine true");
      if (p.k != 0) out.Printf("/K %d", p.k);
      if (p.rows > 0) out.Printf("/Rows %d", p.rows);
      out.Write(">>", 2);
      break;
    case FilterParams::kDCT:
      out.Printf("<</ColorTransform %d>>", p.colorTransform);
      break;
    default:
      // A kind not handled above is taken as JBIG2, whose only parameter is the reference to the
      // globals stream. Without that stream there is nothing to refer to and the call fails.
      if (p.jbig2Globals == nullptr) return kUnknownFailure;
      out.Printf("<</JBIG2Globals %d 0 R>>", p.jbig2Globals->id.Number());
      break;
  }
  return out.GetError();
}

}  // namespace

// ---- Records and shared helpers -------------------------------------------

void ViewerPreferences::Clear() noexcept {
  duplex = 0;
  prefs = 0;
  // -1 means "not set" here and for pickTrayByPDFSize, where 0 is a real value: Write turns it
  // into "false" and leaves the entry out only for a negative number.
  numCopies = -1;
  pickTrayByPDFSize = -1;
  printPageRange.FreeData();
  printScaling = 0;
  values = 0;
}

EngineResult ViewerPreferences::Write(CStream& out) const {
  // A copy count outside 1 to 5 is treated as not set, and so is a print range with fewer than two
  // numbers.
  const bool copies = numCopies >= 1 && numCopies <= 5;
  const bool range = printPageRange.GetCount() > 1;
  // Leaves before the key is written, so a document without preferences gets no empty dictionary.
  // The bits of values do not count here: they only refine entries that a bit of prefs asks for,
  // and mean nothing alone.
  if (prefs == 0 && duplex == 0 && !copies && pickTrayByPDFSize < 0 && !range && printScaling != 1)
    return out.GetError();
  Put(out, "/ViewerPreferences<<");
  static const char* const kFlags[] = {"/HideToolbar true",  "/HideMenubar true",  "/HideWindowUI true",
                                       "/FitWindow true",    "/CenterWindow true", "/DisplayDocTitle true"};
  // Bit i of prefs belongs to kFlags[i], so the table and the six lowest bits must stay in step.
  for (int i = 0; i < 6; ++i)
    if (prefs & (1u << i)) Put(out, kFlags[i]);
  if (prefs & kVpNonFullScreenPageMode) {
    // The value bits are tested in a fixed order and the first one set wins. If prefs asks for the
    // mode but none of the four bits is set, no entry is written.
    if (values & kVvUseNone)
      Put(out, "/NonFullScreenPageMode/UseNone");
    else if (values & kVvUseOutlines)
      Put(out, "/NonFullScreenPageMode/UseOutlines");
    else if (values & kVvUseThumbs)
      Put(out, "/NonFullScreenPageMode/UseThumbs");
    else if (values & kVvUseOC)
      Put(out, "/NonFullScreenPageMode/UseOC");
  }
  if (prefs & kVpDirection) Put(out, (values & kVvL2R) ? "/Direction/L2R" : "/Direction/R2L");
  // One box serves all four area keys. With kVpViewArea and the bit after it set and the crop box
  // chosen, the output is "/ViewArea/CropBox/ViewClip/CropBox". Without a box bit the area bits
  // have no effect.
  if (const char* box = ViewerBoxName(values)) {
    static const char* const kAreas[] = {"/ViewArea", "/ViewClip", "/PrintArea", "/PrintClip"};
    for (int i = 0; i < 4; ++i) {
      if (!(prefs & (kVpViewArea << i))) continue;
      Put(out, kAreas[i]);
      Put(out, box);
    }
  }
  static const char* const kDuplex[] = {"/Duplex/Simplex", "/Duplex/DuplexFlipShortEdge",
                                        "/Duplex/DuplexFlipLongEdge"};
  if (duplex >= 1 && duplex <= 3) Put(out, kDuplex[duplex - 1]);
  if (copies) out.Printf("/NumCopies %d", numCopies);
  if (pickTrayByPDFSize >= 0) Put(out, pickTrayByPDFSize ? "/PickTrayByPDFSize true" : "/PickTrayByPDFSize false");
  if (range) {
    // Reading the first two numbers is valid because range requires a count above 1. The remaining
    // ones each bring their own leading space.
    out.Printf("/PrintPageRange[%d %d", printPageRange[0], printPageRange[1]);
    for (int32_t i = 2; i < printPageRange.GetCount(); ++i) out.Printf(" %d", printPageRange[i]);
    out.Write("]", 1);
  }
  if (printScaling == 1) Put(out, "/PrintScaling/None");
  out.Write(">>", 2);
  return out.GetError();
}

// Writes /Filter and, when some entry has parameters, /DecodeParms. A single entry is written
// bare, several as arrays: kinds 1 and 5 without parameters give
// "/Filter[/ASCII85Decode/FlateDecode]". No entries write nothing.
EngineResult WriteFilterEntries(const FilterEntry* entries, int32_t count, CStream& out) {
  if (entries == nullptr || count <= 0) return out.GetError();
  const bool many = count > 1;
  Put(out, many ? "/Filter[" : "/Filter");
  bool params = false;
  for (int32_t i = 0; i < count; ++i) {
    if (HasFilterKind(entries[i])) Put(out, kFilterNames[entries[i].kind]);
    params = params || entries[i].params != nullptr;
  }
  if (many) out.Write("]", 1);
  if (!params) return out.GetError();
  // PDF pairs the two arrays by position. Entries without a valid kind are therefore skipped in
  // this loop just as they were in the filter list, and a filter without parameters holds its
  // place with "null".
  Put(out, many ? "/DecodeParms[" : "/DecodeParms");
  bool lastWasNull = false;
  for (int32_t i = 0; i < count; ++i) {
    if (!HasFilterKind(entries[i])) continue;
    if (entries[i].params == nullptr) {
      // Only two nulls in a row need a space between them; next to a dictionary the "<<" or ">>"
      // already separates. Null, null, dictionary becomes "null null<<...>>".
      Put(out, lastWasNull ? " null" : "null");
      lastWasNull = true;
      continue;
    }
    lastWasNull = false;
    if (const EngineResult r = WriteFilterParams(*entries[i].params, out); r < 0) return r;
  }
  if (many) out.Write("]", 1);
  return out.GetError();
}

// The key must bring its own opening bracket, since only the closing one is written here. A null
// array writes nothing, but an empty one still gives the key and "]"; WriteFloatArrayIfAny also
// leaves out the empty one.
EngineResult WriteFloatArray(const char* key, uint32_t keyLength, const CValueArray<float>* array, CStream& out) {
  if (array == nullptr) return out.GetError();
  out.Write(key, keyLength);
  for (int32_t i = 0; i < array->GetCount(); ++i) out.Printf(i == 0 ? "%f" : " %f", (*array)[i]);
  out.Write("]", 1);
  return out.GetError();
}

EngineResult WriteFloatArrayIfAny(const char* key, uint32_t keyLength, const CValueArray<float>* array,
                                  CStream& out) {
  if (array == nullptr || array->GetCount() == 0) return out.GetError();
  return WriteFloatArray(key, keyLength, array, out);
}

// Writes the key and one encrypted string, or nothing when both texts are null. The 8-bit text
// wins when both are given. With convert it goes through a DualString, otherwise its bytes are
// passed on as they are. The number is that of the object holding the entry, which the encryption
// is given.
EngineResult WriteStringEntry(const char* key, uint32_t keyLength, bool convert, const char* text8,
                              const char16_t* text16, uint32_t length, CStream& out, CStringWriter& strings,
                              int32_t number) {
  if (text8 == nullptr && text16 == nullptr) return out.GetError();
  if (out.Write(key, keyLength) < 0) return out.GetError();
  if (text8 == nullptr) return strings.WriteEncryptedStringW(out, text16, length, number);
  if (!convert) return strings.WriteEncryptedString(out, reinterpret_cast<const uint8_t*>(text8), length, number);
  DualString copy;
  if (const EngineResult r = copy.SetA(text8, length); r < 0) return r;
  return copy.WriteEncrypted(nullptr, 0, out, strings, number);
}

// ---- Objects kept as stored PDF syntax ----------------------------------

namespace {

// Takes every control byte as a blank, including zero and both line ends, so line breaks between
// tokens are squeezed like spaces.
bool IsBlank(uint8_t c) { return c <= 0x20; }

// Bytes that would run into a token before them. Numbers may also start
// with '.' or '+', so a blank before those stays too ("1 .5" is two numbers).
bool IsTokenStart(uint8_t c) {
  return c == '-' || c == 0xAD || c == '+' || c == '.' || (c >= '0' && c <= ';') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z');
}

// strchr also finds the terminating zero of its string, so without the second test a zero byte
// would count as a delimiter.
bool IsDelimiter(uint8_t c) { return std::strchr("()[]<>/%{}", c) != nullptr && c != 0; }

}  // namespace

// A stored object is reached from its identity word (see RawObject::FromId).
static_assert(std::is_standard_layout_v<RawObject> && offsetof(RawObject, id) == 0);

// Squeezes PDF tokens in place and returns the new length; the write index never passes the read
// index. "<< /A  1 % x", a line end and "/B 2 >>" become "<</A 1/B 2>>". It does not recognise
// string literals: a '%' or a run of blanks inside parentheses is treated like any other, so the
// input should hold none.
int32_t CompactTokens(uint8_t* bytes, int32_t n) {
  int32_t kept = 0;
  // Because -1 is neither '[' nor '>', a blank at the very start survives before a token: " 12"
  // stays " 12". That keeps the chunk apart from whatever was written before it.
  int32_t last = -1;  // the last byte let through; none yet
  for (int32_t i = 0; i < n; ++i) {
    uint8_t c = bytes[i];
    if (c == '%') {
      // A comment runs to the end of its line and counts as a blank.
      while (i + 1 < n && bytes[i + 1] != '\r' && bytes[i + 1] != '\n') ++i;
      c = ' ';
    }
    if (!IsBlank(c)) {
      bytes[kept++] = c;
      last = c;
      continue;
    }
    // Each blank of a run is judged by the byte after it, so at most the
    // last one of a run goes through.
    if (i + 1 >= n || !IsTokenStart(bytes[i + 1]) || last == '[' || last == '>') continue;
    bytes[kept++] = ' ';
    last = ' ';
  }
  return kept;
}

ImportedDataChunk::~ImportedDataChunk() { MemFree(data); }

// Replaces the chunk's bytes with a copy and one extra zero byte after them, which length does not
// count. Sizes that length, a signed 32-bit value, could not hold are refused as if memory had run
// out.
EngineResult ImportedDataChunk::SetData(const void* bytes, uint32_t n) {
  if (n >= INT32_MAX) return kOutOfMemory;
  auto* block = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(n) + 1));
  if (block == nullptr) return kOutOfMemory;
  if (n != 0) std::memcpy(block, bytes, n);
  block[n] = 0;
  // The old block goes only after the new one is allocated and filled. A failure thus leaves the
  // chunk as it was, and bytes may even point into the old block.
  MemFree(data);
  data = block;
  length = static_cast<int32_t>(n);
  return 0;
}

// Writes one piece of a stored object. afterReference travels from chunk to chunk of the same
// object and tells whether the last output was a reference, so the tokens "[", references to 5 and
// 6, and "]" come out as "[5 0 R 6 0 R]". The caller starts it at 0 for each object.
EngineResult ImportedDataChunk::Write(CStream& out, CSecurityHandler& security, int32_t objectNumber,
                                      CPage* const* pages, int32_t pageCount, uint8_t* afterReference) {
  // This changes the chunk itself, not a copy. Compacting a second time alters nothing, but the
  // length may drop to 0 when the tokens were only blanks or comments; the checks further down
  // then treat the chunk as empty.
  if ((kind == kReference || kind == kTokens) && data != nullptr && length > 0) length = CompactTokens(data, length);
  if (kind == kReference) {
    // A reference without a target is written as "0 0 R". Object 0 is always free in a PDF file,
    // so a reader takes this as null.
    out.Printf(*afterReference ? " %d 0 R" : "%d 0 R", target != nullptr ? target->id.Number() : 0);
    *afterReference = 1;
    return out.GetError();
  }
  // Kept because an empty token chunk writes nothing and must leave the flag as it found it.
  // Otherwise two references with such a chunk between them would run together.
  const uint8_t wasReference = *afterReference;
  *afterReference = 0;
  // A page that is not in the file is written as its index.
  auto writePage = [&](int32_t index) {
    // The unsigned comparison rejects negative indexes in the same test: -1 becomes 4294967295,
    // which is above any page count. This matters because destinations use negative indexes for
    // pages that are absent.
    if (static_cast<uint32_t>(index) < static_cast<uint32_t>(pageCount))
      out.Printf("%d 0 R", pages[index]->header.number);
    else
      out.Printf("%d", index);
  };
  switch (kind) {
    case kStreamData: {
      // The chunk hands its bytes to the stream writer and keeps none.
      CStream stream(1);
      if (data != nullptr) {
        stream.AdoptBuffer(&data, static_cast<uint32_t>(length));
        stream.Seek(static_cast<uint32_t>(length));
      }
      // The length goes to 0 together with the bytes that were handed over, so a stream chunk can
      // be written with its content only once.
      length = 0;
      // The bytes go out as read: the writer puts the end-of-line before
      // "endstream" outside /Length.
      return security.WriteMetadataStream(stream, out, 0, compression >= 0 ? compression : 0, objectNumber, 0, 0);
    }
    case kString:
      return security.WriteEncryptedString(out, data, data != nullptr ? static_cast<uint32_t>(length) : 0, objectNumber);
    case kVerbatim:
      if (data != nullptr) out.Write(data, static_cast<uint32_t>(length));
      return out.GetError();
    case kPageReference:
      // Uses the target's page index and not its object number, since the page has a number of its
      // own. Without a target the chunk falls through to its stored tokens, as a destination chunk
      // without dest does.
      if (target != nullptr) {
        writePage(target->pageIndex);
        return out.GetError();
      }
      break;
    case kTokensBlank:
      if (data != nullptr) out.Write(data, static_cast<uint32_t>(length));
      out.Write(" ", 1);
      return out.GetError();
    case kDestination:
      if (dest) {
        out.Write("[", 1);
        writePage(dest->pageIndex);
        return WriteDestinationValues(out, *dest);
      }
      break;
    default:
      break;
  }
  // Tokens: spaced from what stands around them unless a delimiter does it.
  if (data == nullptr || length <= 0) {
    *afterReference = wasReference;
    return out.GetError();
  }
  // "/Parent" starts with a delimiter but does not end with one, so it is written as "/Parent "
  // and a following reference gives "/Parent 5 0 R". Chunks of "<<" or "]" get no blanks at all.
  if (!IsDelimiter(data[0])) out.Write(" ", 1);
  out.Write(data, static_cast<uint32_t>(length));
  if (!IsDelimiter(data[length - 1])) out.Write(" ", 1);
  return out.GetError();
}

namespace {

// Walks the stored objects that raw refers to, depth first in chunk order,
// with a work list instead of the call stack (chains of references may be
// as long as the file). visit(target) returns a negative code to stop, 0
// to pass over the target's own references, 1 to walk them too.
template <class Visit>
int32_t WalkRawReferences(RawObject* raw, Visit&& visit) {
  // Each entry is an object and the index of its next chunk, which is all that is needed to resume
  // it once the objects it refers to are done.
  std::vector<std::pair<RawObject*, int32_t>> stack;
  stack.emplace_back(raw, 0);
  while (!stack.empty()) {
    RawObject* object = stack.back().first;
    const int32_t index = stack.back().second;
    if (index >= object->chunks.GetCount()) {
      stack.pop_back();
      continue;
    }
    // The index moves on before visit runs: the push below puts another entry on top and may move
    // the vector's storage. For the same reason object and index are copies and not references
    // into the stack.
    stack.back().second = index + 1;
    ImportedDataChunk* chunk = object->chunks[index];
    if (chunk->target == nullptr || chunk->kind == ImportedDataChunk::kPageReference) continue;
    const int32_t r = visit(chunk->target);
    if (r < 0) return r;
    // The walk keeps no list of objects seen. It ends on cyclic references only because the
    // visitors return 0 for a target they have already handled, so a new visitor must do the same.
    if (r > 0) stack.emplace_back(chunk->target, 0);
  }
  return 0;
}

}  // namespace

// Gives numbers to this object and everything it refers to, and returns the next free number. A
// negative next is an earlier error and is passed through, so calls can be chained. With skipSelf
// the object's own identity is left alone and only its references are handled.
int32_t RawObject::AssignNumbers(int32_t next, bool mark, bool assign, bool skipSelf) {
  if (next < 0) return next;
  if (!skipSelf) {
    const uint32_t before = id.word;
    next = id.AssignNumber(next, mark, assign);
    // Unchanged: handled before (this also ends cycles of references).
    if (next < 0 || id.word == before) return next;
  }
  const int32_t r = WalkRawReferences(this, [&](RawObject* target) -> int32_t {
    const uint32_t before = target->id.word;
    next = target->id.AssignNumber(next, mark, assign);
    if (next < 0) return next;
    // A changed identity word means the target was reached for the first time, so its own
    // references are walked as well; an unchanged one ends this branch.
    return target->id.word != before ? 1 : 0;
  });
  return r < 0 ? r : next;
}

EngineResult CPDF::WriteRawObjectBody(RawObject* raw, bool noHeader) {
  CStream& out = *outputStream;
  const int32_t number = raw->id.Number();
  // The stored chunks bring their own "<<" where they need one, so only the object header is
  // opened here. With noHeader the caller has opened the object and must also close it.
  if (!noHeader) BeginObjectNoDict(number);
  uint8_t afterReference = 0;
  for (ImportedDataChunk* chunk : raw->chunks) {
    const EngineResult r = chunk->Write(out, security, number, pages.begin(), pages.GetCount(), &afterReference);
    if (r < 0) return r;
  }
  const ImportedDataChunk* last = raw->chunks.Last();
  // An object that ends in stream data is closed by the stream writer, so a second "endobj" must
  // not follow. An object without chunks still gets one.
  if (!noHeader && (last == nullptr || last->kind != ImportedDataChunk::kStreamData)) out.Write("\rendobj\r", 8);
  return out.GetError();
}

EngineResult CPDF::WriteRawObject(RawObject* raw, bool noHeader) {
  // The written mark is set before anything is output, so an object that is referred to from
  // several places, or from itself through others, is written once. A repeated call returns 0.
  if (raw->id.TestAndSetWritten()) return 0;
  if (const EngineResult r = WriteRawObjectBody(raw, noHeader); r < 0) return r;
  return WriteRawObjectReferences(raw);
}

EngineResult CPDF::WriteRawObjectReferences(RawObject* raw) {
  // The bodies follow the finished root object one after another, because indirect objects cannot
  // be nested. Each target is written under its own number, so AssignNumbers must have run before.
  const EngineResult r = WalkRawReferences(raw, [&](RawObject* target) -> EngineResult {
    if (target->id.TestAndSetWritten()) return 0;
    const EngineResult written = WriteRawObjectBody(target, false);
    return written < 0 ? written : 1;
  });
  return r < 0 ? r : outputStream->GetError();
}

// ---- Catalog and page labels ----------------------------------------------

int32_t CPDF::NumberPageLabels(int32_t next) {
  // Cleared first so that a number from an earlier pass cannot make WriteCatalog refer to an
  // object that this pass does not write.
  catalog.pageLabelsRef = 0;
  if (next < 0) return next;
  // Only ranges that start on a page are written; a first number stays
  // whatever its size.
  bool anySet = false, anyWritten = false;
  for (const PageLabel* label : pageLabels) {
    const bool set = label->firstNumber != -1 || label->startPage != 0 || (label->style >= 1 && label->style <= kPageLabelNoNumbers) ||
                     !label->prefix.IsEmpty();
    anySet = anySet || set;
    anyWritten = anyWritten || (set && label->startPage < pages.GetCount());
  }
  // When no label differs from the defaults the list is emptied. Labels that are set but start
  // beyond the last page stay in the list, yet take no object number: with 3 pages, a single label
  // that starts at page index 5 returns next unchanged.
  if (!anySet) pageLabels.DeleteAll(true);
  if (!anyWritten) return next;
  catalog.pageLabelsRef = next;
  return next + 1;
}

// Writes the catalog and then the objects that belong to it. Most entries are plain references, so
// the numbers of the pages tree, outlines, names and the rest must already be assigned. An entry
// whose number or object is absent is left out.
EngineResult CPDF::WriteCatalog() {
  CStream& out = *outputStream;
  const int32_t n = catalogNumber;
  BeginObject(n);
  out.Printf("/Type/Catalog/Pages %d 0 R", pagesTree);
  if (security.IsEncrypting() && security.Kind() == kEncryptAES256)
    Put(out, "/Extensions<</ADBE<</BaseVersion/1.7/ExtensionLevel 3>>>>");
  if (catalog.language && !catalog.language->IsEmpty()) {
    if (const EngineResult r = catalog.language->WriteEncrypted("/Lang", 5, out, security, n); r < 0) return r;
  }
  static const char* const kLayouts[] = {"/PageLayout/SinglePage",     "/PageLayout/OneColumn",
                                         "/PageLayout/TwoColumnLeft",  "/PageLayout/TwoColumnRight",
                                         "/PageLayout/TwoPageLeft",    "/PageLayout/TwoPageRight"};
  if (catalog.pageLayout >= 0 && catalog.pageLayout <= 5) Put(out, kLayouts[catalog.pageLayout]);
  // UseOutlines without outlines would open an empty panel.
  if (catalog.pageMode == 1 && catalog.outlineRoot <= 0) catalog.pageMode = 0;
  static const char* const kModes[] = {"/PageMode/UseOutlines", "/PageMode/UseThumbs", "/PageMode/FullScreen",
                                       "/PageMode/UseOC", "/PageMode/UseAttachments"};
  // Mode 0 has no entry, hence the shift by one: mode 1 picks /UseOutlines and mode 5
  // /UseAttachments.
  if (catalog.pageMode >= 1 && catalog.pageMode <= 5) Put(out, kModes[catalog.pageMode - 1]);
  if (metadata) out.Printf("/Metadata %d 0 R", metadata->id.Number());
  CAction* open = openAction != nullptr ? openAction->Live() : nullptr;
  if (open != nullptr) out.Printf("/OpenAction %d 0 R", open->id.Number());
  if (catalog.pageLabelsRef > 0 && pageLabels.GetCount() > 0) out.Printf("/PageLabels %d 0 R", catalog.pageLabelsRef);
  if (catalog.outlineRoot > 0) out.Printf("/Outlines %d 0 R", catalog.outlineRoot);
  if (namesDict > 0) out.Printf("/Names %d 0 R", namesDict);
  if (collection) out.Printf("/Collection %d 0 R", collection->id.Number());
  if (acroForm.HasForm() && acroForm.id.IsNumbered()) out.Printf("/AcroForm %d 0 R", acroForm.id.Number());
  if (structTree) {
    structTree->markInfo.Write(out);
    out.Printf("/StructTreeRoot %d 0 R", structTree->id.Number());
  }
  if (const EngineResult r = WriteCatalogActions(); r < 0) return r;
  if (catalog.threadsRef > 0) out.Printf("/Threads %d 0 R", catalog.threadsRef);
  if (outputIntents.GetCount() > 0) {
    Put(out, "/OutputIntents[");
    for (int32_t i = 0; i < outputIntents.GetCount(); ++i)
      out.Printf(i == 0 ? "%d 0 R" : " %d 0 R", outputIntents[i]->id.Number());
    out.Write("]", 1);
  }
  if (optionalContent.used) {
    Put(out, "/OCProperties<<");
    if (const EngineResult r = optionalContent.WriteBody(out, security, n); r < 0) return r;
    out.Write(">>", 2);
  }
  if (const EngineResult r = viewerPrefs.Write(out); r < 0) return r;
  // The catalog object must be closed here, since the actions and the page labels below are
  // indirect objects of their own.
  out.Write(">>\rendobj\r", 10);
  if (const EngineResult r = WriteAction(openAction); r < 0) return r;
  if (documentEvents)
    for (const EventAction& pair : documentEvents->pairs)
      if (const EngineResult r = WriteAction(pair.chain); r < 0) return r;

  // The same condition as for the /PageLabels entry above; the two must stay equal, or the catalog
  // would refer to an object that is never written.
  if (catalog.pageLabelsRef > 0 && pageLabels.GetCount() > 0) {
    BeginObject(catalog.pageLabelsRef);
    Put(out, "/Nums[");
    static const char* const kStyles[] = {"/S/D", "/S/R", "/S/r", "/S/A", "/S/a"};
    // The entries form a PDF number tree, whose keys must ascend. Nothing is sorted here, so
    // pageLabels has to be in order of startPage.
    for (PageLabel* label : pageLabels) {
      if (label->startPage >= pages.GetCount()) continue;
      out.Printf("%d<<", label->startPage);
      // Styles 1 to 4 select /R, /r, /A and /a; any other value gives decimal numbers.
      // kPageLabelNoNumbers leaves out /S, so that only the prefix is shown.
      if (label->style != kPageLabelNoNumbers) Put(out, kStyles[label->style >= 1 && label->style <= 4 ? label->style : 0]);
      if (label->firstNumber >= 1) out.Printf("/St %d", label->firstNumber);
      if (!label->prefix.IsEmpty()) {
        // The prefix is a string inside the page label object, so it is encrypted under that
        // object's number and not under the catalog's.
        if (const EngineResult r = label->prefix.WriteEncrypted("/P", 2, out, security, catalog.pageLabelsRef); r < 0)
          return r;
      }
      out.Write(">>", 2);
    }
    out.Write("]>>\rendobj\r", 11);
  }
  return out.GetError();
}

// ---- Pages tree -------------------------------------------------------------

EngineResult CPDF::WritePagesTree() {
  CStream& out = *outputStream;
  const int32_t n = pages.GetCount();
  // Up to 10 pages hang directly below the root, and no intermediate nodes are written.
  if (n <= 10) {
    BeginObject(pagesTree);
    out.Printf("/Type/Pages/Count %d/Kids[", n);
    for (int32_t i = 0; i < n; ++i) out.Printf(i == 0 ? "%d 0 R" : " %d 0 R", pages[i]->header.number);
    out.Write("]>>\rendobj\r", 11);
    return out.GetError();
  }
  // Leaves of 10 pages, numbered from the first page's parent on; their
  // parents (or the root) follow them.
  const int32_t leaves = CeilDiv(n, 10);
  // Relies on numbers given out earlier without gaps: the leaves, then each higher level, then the
  // root at pagesTree. For 250 pages with first = 40 the 25 leaves are 40 to 64, the three nodes
  // above them 65 to 67, and the root is 68.
  const int32_t first = pages[0]->treeParent;
  for (int32_t j = 0; j < leaves; ++j) {
    const int32_t parent = first + leaves + j / 10;
    const int32_t kids = n - j * 10 < 10 ? n - j * 10 : 10;
    BeginObject(first + j);
    // A computed parent that reaches pagesTree means there is no level in between, so the root is
    // the parent. With 23 pages and first = 40 the leaves are 40 to 42 and the parent comes out as
    // 43, the root itself.
    out.Printf("/Type/Pages/Count %d/Parent %d 0 R/Kids[", kids, parent < pagesTree ? parent : pagesTree);
    for (int32_t i = 0; i < kids; ++i)
      out.Printf(i == 0 ? "%d 0 R" : " %d 0 R", pages[j * 10 + i]->header.number);
    out.Write("]>>\rendobj\r", 11);
  }
  int32_t top = leaves;
  // A gap between the last leaf and the root means there are further levels. The call writes them
  // all and returns how many nodes the topmost has, which become the root's children.
  if (first + leaves < pagesTree) {
    top = WritePagesSubtree(first + leaves, 100, first, leaves);
    if (top < 0) return top;
  }
  BeginObject(pagesTree);
  out.Printf("/Type/Pages/Count %d/Kids[", n);
  // The topmost level always ends just before the root, so its first node is pagesTree - top: 68 -
  // 3 = 65 in the case of 250 pages.
  WriteReferenceList(out, pagesTree - top, top);
  out.Write("]>>\rendobj\r", 11);
  return out.GetError();
}

// Writes one level of nodes above childCount children and then calls itself for the next, until
// the numbers reach the root. Returns the node count of the topmost level, or a negative code.
int32_t CPDF::WritePagesSubtree(int32_t first, int32_t pagesPerNode, int32_t firstChild, int32_t childCount) {
  if (pagesPerNode <= 0) return kFewerObjects;
  CStream& out = *outputStream;
  const int32_t n = pages.GetCount();
  const int32_t count = CeilDiv(n, pagesPerNode);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t parent = first + count + i / 10;
    // Only the last node can be short. For 250 pages at 100 per node, node 2 has 250 - 200 = 50
    // pages, and of 25 children it takes 25 - 20 = 5. The product is made in 64 bits because it
    // could exceed 32.
    const int64_t remaining = static_cast<int64_t>(n) - static_cast<int64_t>(i) * pagesPerNode;
    const int32_t pagesHere = remaining < pagesPerNode ? static_cast<int32_t>(remaining) : pagesPerNode;
    const int32_t kids = childCount - i * 10 < 10 ? childCount - i * 10 : 10;
    BeginObject(first + i);
    out.Printf("/Type/Pages/Count %d/Parent %d 0 R/Kids[", pagesHere, parent < pagesTree ? parent : pagesTree);
    WriteReferenceList(out, firstChild + i * 10, kids);
    out.Write("]>>\rendobj\r", 11);
  }
  if (const EngineResult r = out.GetError(); r < 0) return r;
  // The second test keeps pagesPerNode * 10 within 32 bits. The nodes just written become the
  // children of the next level.
  if (first + count < pagesTree && pagesPerNode <= INT32_MAX / 10)
    return WritePagesSubtree(first + count, pagesPerNode * 10, first, count);
  return count;
}

// ---- Pages and what they own ----------------------------------------------

EngineResult CPDF::WritePage(bool firstPage) {
  (void)firstPage;  // the outlines of UseOutlines go after page 1 once they exist
  CPage* page = openPage;
  // Works on openPage, which may also be a template or a pattern put there by an OpenObjectScope.
  // Setting the mark first means a template shared by several pages is written once, and templates
  // that use each other do not recurse forever.
  if (page == nullptr || page->header.TestAndSetWritten()) return 0;
  CStream& out = *outputStream;
  const int32_t number = page->header.number;
  BeginObject(number);
  // Only a stream the tree has an entry for keeps its key: the entry the
  // engine's tagging made, or the one an imported tree holds under the key
  // its page or form brought along (a key of another file goes). With a
  // tree the tab order follows the structure unless another is set.
  if (!structTree || (!structTree->HasEntryFor(page) && !structTree->HoldsContentKey(page->structParents, page)))
    page->structParents = -1;
  if (!structTree || !structTree->HoldsObjectKey(page->structParent, &page->header)) page->structParent = -1;
  if (structTree && page->tabOrder == 3) page->tabOrder = 2;
  if (const EngineResult r = page->WriteDictionary(out, security); r < 0) return r;

  EngineResult r = 0;
  // These kinds are plain dictionaries with the content in a separate object, contentNumber, so
  // their resources can be written before the content.
  if (page->kind == kPageKindPage || page->kind == kPageKindNamedTemplate) {
    for (const PageAction& entry : page->actions)
      if (entry.action != nullptr && (r = WriteAction(CAction::FromId(entry.action))) < 0) return r;
    if ((page->annotations.GetCount() > 0 || page->fields.GetCount() > 0) && (r = WritePageAnnots()) < 0)
      return r;
    if ((r = WritePageFonts()) < 0) return r;
    if ((r = WritePageColorSpaces()) < 0) return r;
    if ((r = WritePageExtGStates()) < 0) return r;
    if ((r = WritePagePatterns()) < 0) return r;
    if ((r = WritePageShadings()) < 0) return r;
    if ((r = page->CloseContent()) < 0) return r;
    // Must come after CloseContent, which may still add to the content. A result of 1 means the
    // bytes are already deflated at the wanted level.
    if ((r = page->ContentPackedAs(compressionLevel)) < 0) return r;
    BeginObject(page->contentNumber);
    if (r == 1) {
      // Compressed at this level when the page ended.
      outputStream->Write("/Filter/FlateDecode", 19);
      // The filter name was written by hand just above and compression 0 is passed, so the
      // deflated bytes are not compressed a second time.
      r = security.WriteMetadataStream(page->content, *outputStream, 0, 0, page->contentNumber, 0, 0);
      // Written (encrypted, perhaps) like any stream: nothing to unpack.
      page->packedMode = 0;
    } else {
      r = WriteEncryptedStream(&page->content, page->contentNumber);
    }
    if (r < 0) return r;
  } else {
    // Other kinds, such as templates and patterns, are streams themselves: the dictionary above
    // and the content form one object. The content must therefore follow at once, and the
    // resources can only come after it.
    if ((r = page->CloseContent()) < 0) return r;
    if ((r = WriteEncryptedStream(&page->content, number)) < 0) return r;
    if ((r = WritePageFonts()) < 0) return r;
    if ((r = WritePageColorSpaces()) < 0) return r;
    if ((r = WritePageExtGStates()) < 0) return r;
    if ((r = WritePagePatterns()) < 0) return r;
    if ((r = WritePageShadings()) < 0) return r;
  }
  if ((r = WritePageTemplates()) < 0) return r;
  if ((r = WritePageImages()) < 0) return r;
  if ((r = WritePostScriptXObject()) < 0) return r;
  if ((r = WritePageOCGs()) < 0) return r;
  // Objects the page keeps as stored PDF syntax.
  if (page->boxColorInfo != nullptr && (r = WriteRawObject(RawObject::FromId(page->boxColorInfo), false)) < 0)
    return r;
  if (ObjectId* info = page->WrittenSeparationInfo(); info != nullptr && (r = WriteSeparationInfo(info)) < 0) return r;
  if ((r = WriteImportedMetadata(page->metadata)) < 0) return r;
  if (page->transition != nullptr && (r = WriteRawObject(RawObject::FromId(page->transition), false)) < 0) return r;
  if ((r = WriteOCG(page->ocg)) < 0) return r;
  if (page->group != nullptr && (r = WriteTransparencyGroup(CTransparencyGroup::FromId(page->group))) < 0) return r;
  return out.GetError();
}

EngineResult CPDF::WritePagePatterns() {
  CPage* page = openPage;
  if (!page->UsesPatterns()) return 0;
  const EngineResult r = page->VisitResourcesOfKind<CPattern>(kResPattern, [&](CPattern* pattern) -> EngineResult {
    // A pattern of type 2 is a shading pattern: a dictionary without content, written below. The
    // others have a content stream and resources of their own, so they go through WritePage with
    // the pattern as the open object.
    if (pattern->patternType != 2) {
      OpenObjectScope scope(*this, pattern);
      return WritePage(false);
    }
    if (pattern->header.TestAndSetWritten()) return 0;
    BeginObject(pattern->header.number);
    EngineResult written = pattern->WriteDictionary(*outputStream, security);
    // The shading and the graphics state follow as objects of their own, each only if the step
    // before it succeeded.
    if (written >= 0 && pattern->shading != nullptr) written = WriteShading(static_cast<CShading*>(pattern->shading));
    if (written >= 0 && pattern->extGState != nullptr)
      written = WriteExtGState(static_cast<CExtGState*>(pattern->extGState));
    return written;
  });
  return r < 0 ? r : outputStream->GetError();
}

EngineResult CPDF::WritePageTemplates() {
  CPage* page = openPage;
  if (!page->UsesTemplates()) return 0;
  const EngineResult r = page->VisitResourcesOfKind<CPage>(kResTemplate, [&](CPage* templ) {
    OpenObjectScope scope(*this, templ);
    return WritePage(false);
  });
  return r < 0 ? r : outputStream->GetError();
}

// ---- Info and dates ---------------------------------------------------------

const char* CPDF::FormatPDFDate(int64_t time) {
  // The text lives in the shared textBuffer, so the pointer is good only until that buffer is used
  // again; callers must write it out first. Null means the time could not be formatted.
  if (FormatDateText(textBuffer, sizeof textBuffer, static_cast<time_t>(time), DateStyle::kPdf) < 0) return nullptr;
  return textBuffer;
}

EngineResult CPDF::WriteDateEntry(const char* key, uint32_t keyLength, int64_t time, int32_t number) {
  // Formatted before the key is written, so a date that fails leaves no key without a value.
  const char* text = FormatPDFDate(time);
  if (text == nullptr) return kUnknownFailure;
  CStream& out = *outputStream;
  if (out.Write(key, keyLength) < 0) return out.GetError();
  return security.WriteEncryptedString(out, reinterpret_cast<const uint8_t*>(text),
                                       static_cast<uint32_t>(std::strlen(text)), number);
}

EngineResult CPDF::WriteInfo() {
  CStream& out = *outputStream;
  const int32_t n = infoNumber;
  BeginObject(n);
  // The version as the metadata packet names it; the conformance level says
  // X-1a.
  static const char* const kPdfxVersion[] = {"PDF/X-1:2001", "PDF/X-1:2003", "PDF/X-3:2002", "PDF/X-3:2003"};
  static const char* const kPdfxConformance[] = {"PDF/X-1a:2001", "PDF/X-1a:2003"};
  // Versions 10 to 13 are the PDF/X ones and index the table after subtracting 10. Version 11
  // gives "PDF/X-1:2003" with the conformance "PDF/X-1a:2003"; version 12 gives "PDF/X-3:2002" and
  // no conformance entry, as that table has only two rows.
  const bool pdfx = pdfVersion >= 10 && pdfVersion <= 13;
  if (pdfx) {
    const char* version = kPdfxVersion[pdfVersion - 10];
    security.WriteKeyAndString(out, "/GTS_PDFXVersion", 16, reinterpret_cast<const uint8_t*>(version),
                               static_cast<uint32_t>(std::strlen(version)), n);
    if (pdfVersion <= 11) {
      const char* conformance = kPdfxConformance[pdfVersion - 10];
      security.WriteKeyAndString(out, "/GTS_PDFXConformance", 20, reinterpret_cast<const uint8_t*>(conformance),
                                 static_cast<uint32_t>(std::strlen(conformance)), n);
    }
    // One /Trapped entry: the caller's when one was set.
    if (!flags.trappedSet) Put(out, "/Trapped/False");
  }
  static const char* const kKeys[] = {"/Author", "/Creator", "/Keywords", "/Producer", "/Subject", "/Title", "/Company"};
  // Standard keys 0 to 6 index kKeys, so its order is fixed. A custom entry writes its own key
  // first and then the value; an entry that fits neither case is passed over.
  for (DocInfoEntry* entry : docInfo.entries) {
    EngineResult r;
    if (entry->key == kInfoCustom && !entry->customKey.IsEmpty()) {
      if ((r = entry->customKey.Write(out)) < 0) return r;
      r = entry->value.WriteEncrypted(nullptr, 0, out, security, n);
    } else if (entry->key >= 0 && entry->key <= 6) {
      const char* key = kKeys[entry->key];
      r = entry->value.WriteEncrypted(key, static_cast<uint32_t>(std::strlen(key)), out, security, n);
    } else {
      continue;
    }
    if (r < 0) return r;
  }
  // Both dates come from the same documentTime, so they are equal in the file.
  if (const EngineResult r = WriteDateEntry("/CreationDate", 13, documentTime, n); r < 0) return r;
  if (const EngineResult r = WriteDateEntry("/ModDate", 8, documentTime, n); r < 0) return r;
  if (flags.trappedSet) Put(out, flags.trapped ? "/Trapped/True" : "/Trapped/False");
  out.Write(">>\rendobj\r", 10);
  return out.GetError();
}

}  // namespace ZADADU
