/*
 * Reads one inline image, from its dictionary to its EI, into a detached image. Read walks the
 * keys with a forward-only DictReader and then settles where the data end: by computed length when
 * no filter is named, otherwise by decoding up to successive EI words. The reader owns the image,
 * the decoded blocks and an Indexed space, so what the image refers to must not outlive it. The
 * content bytes are not constant: some entries are overwritten in place. When Read fails, the
 * cursor has not moved and PassRefused can step over the image.
 */
#include "import/content_inline_image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "document/pdf.h"
#include "foundation/token_scanner.h"
#include "images/image_errors.h"
#include "images/imported_image.h"
#include "import/content_consumer.h"
#include "import/content_parser.h"
#include "import/decode_filters.h"
#include "import/filter_chain.h"
#include "output/color_space.h"

namespace ZADADU {

// Read takes a negative result as an unknown intent name.
int32_t ContentIntentIndex(const uint8_t* name, const uint8_t* end);

namespace {

bool IsWhite(uint8_t c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0 || c == '\f'; }

// Wider than IsWhite: every byte below 0x21 ends a token here, control bytes included.
bool IsDelimiterByte(uint8_t c) noexcept {
  return c < 0x21 || c == '(' || c == ')' || c == '[' || c == ']' || c == '<' || c == '>' || c == '/' ||
         c == '%' || c == '{' || c == '}';
}

// A little cursor over the dictionary of an inline image.
struct DictReader {
  // Not const, because Read blanks and rewrites parts of the dictionary through it.
  uint8_t* p;
  uint8_t* end;

  void SkipWhite() {
    while (p < end) {
      if (IsWhite(*p)) {
        ++p;
      } else if (*p == '%') {
        while (p < end && *p != '\r' && *p != '\n') ++p;
      } else {
        break;
      }
    }
  }
  // A name token at p (with its '/'); empty when none stands there.
  bool Name(const uint8_t** start, const uint8_t** stop) {
    SkipWhite();
    if (p >= end || *p != '/') return false;
    *start = p++;
    while (p < end && !IsDelimiterByte(*p)) ++p;
    *stop = p;
    return true;
  }
  // Saturates instead of wrapping: 4294967296 gives 4294967295, so an oversized width still fails
  // the pixel limit. Reading stops at a '.', and value stays untouched when no digit stands here.
  bool UInt(uint32_t* value) {
    SkipWhite();
    if (p >= end || *p < '0' || *p > '9') return false;
    uint64_t v = 0;
    while (p < end && *p >= '0' && *p <= '9') v = std::min<uint64_t>(v * 10 + (*p++ - '0'), UINT32_MAX);
    *value = static_cast<uint32_t>(v);
    return true;
  }
  bool Number(double* value) {
    SkipWhite();
    // Reads ahead on q, so a failed attempt leaves p at the token for SkipValue or another reader
    // to take.
    uint8_t* q = p;
    bool negative = false;
    while (q < end && (*q == '-' || *q == '+')) negative ^= (*q++ == '-');
    double v = 0, scale = 0;
    bool digits = false;
    // A '.' is taken once only, as scale is nonzero afterwards: "1.2.3" gives 1.2 and leaves ".3".
    // For ".25" the digits add 2 * 0.1 and then 5 * 0.01.
    while (q < end && ((*q >= '0' && *q <= '9') || (*q == '.' && scale == 0))) {
      if (*q == '.') {
        scale = 0.1;
      } else if (scale == 0) {
        // The cap keeps an endless run of digits from growing to infinity.
        v = std::min(v * 10 + (*q - '0'), 1e100);
        digits = true;
      } else {
        v += (*q - '0') * scale;
        scale *= 0.1;
        digits = true;
      }
      ++q;
    }
    if (!digits) return false;
    p = q;
    *value = negative ? -v : v;
    return true;
  }
  bool Word(const char* word) {
    SkipWhite();
    const size_t n = std::strlen(word);
    if (static_cast<size_t>(end - p) < n || std::memcmp(p, word, n) != 0) return false;
    // The word must end here, so "true" does not match the start of "trueish"; p then stays where
    // it was.
    if (p + n < end && !IsDelimiterByte(p[n])) return false;
    p += n;
    return true;
  }
  // Passes over one value of any type.
  void SkipValue() {
    SkipWhite();
    if (p >= end) return;
    if (*p == '/' || *p == '<' || *p == '(' || *p == '[') {
      p = const_cast<uint8_t*>(SkipToken(p, end));
      return;
    }
    // One byte is passed whatever it is. Without this a stray ')' or '>' would hold the callers'
    // loops in place for good.
    ++p;
    while (p < end && !IsDelimiterByte(*p)) ++p;
  }
  // A literal or hex string's bytes.
  bool String(std::vector<uint8_t>& out) {
    SkipWhite();
    if (p >= end || (*p != '(' && *p != '<')) return false;
    uint32_t length = 0, consumed = 0;
    int32_t isHex = 0;
    uint8_t* block = ParseStringToken(p, end, &length, &isHex, &consumed);
    // Bounded so that p cannot pass end, whatever count the parser reports.
    p += std::min<uint32_t>(consumed, static_cast<uint32_t>(end - p));
    // No block but some bytes consumed is an empty string such as "()": a success that leaves out
    // as it was.
    if (block == nullptr) return length == 0 && consumed > 0;
    bool ok = true;
    if (isHex) {
      // The block still holds hex digits here. Six digits get 5 bytes of room for the 3 they
      // decode to, and the second resize trims to the decoded count.
      out.resize(length / 2 + 2);
      const EngineResult n = DecodeHexString(block, out.data(), length);
      ok = n >= 0;
      out.resize(ok ? static_cast<size_t>(n) : 0);
    } else {
      out.assign(block, block + length);
    }
    std::free(block);
    return ok;
  }
};

// The two-letter word a b from `from` on: after white space (or at from),
// and before white space, a delimiter or the end; null when none.
uint8_t* FindWord(uint8_t* from, uint8_t* end, char a, char b) {
  for (uint8_t* p = from; p + 1 < end; ++p) {
    if (p[0] != a || p[1] != b) continue;
    // White space must stand before the word, so "xEI" is passed over, while a delimiter is enough
    // behind it: "EI/" matches. At `from` itself the byte before is not looked at.
    if (p > from && !IsWhite(p[-1])) continue;
    if (p + 2 < end && !IsDelimiterByte(p[2])) continue;
    return p;
  }
  return nullptr;
}

// Content from `from` to `to` holds the start of another inline image (a
// BI word, then an ID word): an end marker behind it is that image's.
bool BeginsInlineImage(uint8_t* from, uint8_t* to) {
  // Trying the first BI is enough: an ID that follows a later BI follows the first one too.
  uint8_t* const bi = FindWord(from, to, 'B', 'I');
  return bi != nullptr && FindWord(bi + 2, to, 'I', 'D') != nullptr;
}

// Behind an image's data: the first "EI" from p on that ends before a
// delimiter (data may end on it, as "~>EI"); end when there is none.
uint8_t* EndOfImage(uint8_t* p, uint8_t* end) {
  for (; p + 1 < end; ++p)
    if (p[0] == 'E' && p[1] == 'I' && (p + 2 == end || IsDelimiterByte(p[2]))) return p;
  return end;
}

// Compares the lengths first, as the token has no terminating zero and "/G" must not match
// "/Gray". Names here include their '/'.
bool Is(const uint8_t* start, const uint8_t* stop, const char* name) {
  const size_t n = static_cast<size_t>(stop - start);
  return std::strlen(name) == n && std::memcmp(start, name, n) == 0;
}

bool IsKey(const uint8_t* start, const uint8_t* stop, const char* full, const char* shortName) {
  return Is(start, stop, full) || (shortName != nullptr && Is(start, stop, shortName));
}

// The device kind of "/G", "/RGB" and the like; -1 for other names.
int32_t DeviceKind(const uint8_t* start, const uint8_t* stop) {
  if (Is(start, stop, "/G") || Is(start, stop, "/DeviceGray")) return kCsDeviceGray;
  if (Is(start, stop, "/RGB") || Is(start, stop, "/DeviceRGB")) return kCsDeviceRGB;
  if (Is(start, stop, "/CMYK") || Is(start, stop, "/DeviceCMYK")) return kCsDeviceCMYK;
  return -1;
}

// Returns 0 for /Crypt, for which Read adds no filter, and -1 for a name not in the table, which
// makes Read refuse the image.
int32_t FilterKind(const uint8_t* start, const uint8_t* stop) {
  static const struct {
    const char* full;
    const char* abbreviation;
    int32_t kind;
  } kFilters[] = {{"/ASCII85Decode", "/A85", kFilterASCII85}, {"/ASCIIHexDecode", "/AHx", kFilterASCIIHex},
                  {"/CCITTFaxDecode", "/CCF", kFilterCCITTFax}, {"/DCTDecode", "/DCT", kFilterDCT},
                  {"/FlateDecode", "/Fl", kFilterFlate},        {"/JBIG2Decode", nullptr, kFilterJBIG2},
                  {"/JPXDecode", nullptr, kFilterJPX},          {"/LZWDecode", "/LZW", kFilterLZW},
                  {"/RunLengthDecode", "/RL", kFilterRunLength}, {"/Crypt", nullptr, 0}};
  for (const auto& f : kFilters)
    if (IsKey(start, stop, f.full, f.abbreviation)) return f.kind;
  return -1;
}

// One /DecodeParms dictionary for entry i of the list (or "null").
EngineResult ReadDecodeParms(DictReader& in, FilterList& list, size_t i) {
  in.SkipWhite();
  if (in.p >= in.end || *in.p != '<') {
    in.SkipValue();  // null or anything else
    return 0;
  }
  // An index past the filter list gives -1 and so no params: the dictionary is still read through
  // to its end, but its values are dropped.
  const int32_t kind = i < list.entries.size() ? list.entries[i].kind : -1;
  // A dictionary for a JBIG2 filter is an error; a null in its place has already returned 0 above.
  if (kind == kFilterJBIG2) return kUndefinedEnum;
  FilterParams* params = nullptr;
  if (kind == kFilterCCITTFax) params = list.NewParams(i, FilterParams::kCCITT);
  else if (kind == kFilterDCT) params = list.NewParams(i, FilterParams::kDCT);
  else if (kind == kFilterFlate || kind == kFilterLZW) params = list.NewParams(i, FilterParams::kPredictor);
  in.p += 2;
  for (;;) {
    in.SkipWhite();
    if (in.p >= in.end) return kBadInlineImage;
    if (*in.p == '>') {
      in.p = std::min(in.p + 2, in.end);
      return 0;
    }
    const uint8_t *k0, *k1;
    if (!in.Name(&k0, &k1)) {
      in.SkipValue();
      continue;
    }
    double v = 0;
    // true and false fill both forms: "/K true" stores 1. A number fills only v, so "/BlackIs1 1"
    // stores false.
    bool flag = false;
    const bool isTrue = in.Word("true");
    if (isTrue || in.Word("false")) {
      flag = isTrue;
      v = isTrue ? 1 : 0;
    } else if (!in.Number(&v)) {
      in.SkipValue();
      continue;
    }
    // Tested only after the value has been consumed, so that the next round starts at a key.
    if (params == nullptr) continue;
    // Clamped before the cast, since converting a double outside the int32_t range is undefined.
    // Fractions are cut: -1.5 becomes -1.
    const int32_t n = static_cast<int32_t>(std::clamp(v, -1e9, 1e9));
    // Keys of all parameter kinds are tested in one chain, whichever kind params was made as; a
    // key not listed here is ignored.
    if (Is(k0, k1, "/BlackIs1")) params->blackIs1 = flag;
    else if (Is(k0, k1, "/Columns")) params->columns = n;
    else if (Is(k0, k1, "/DamagedRowsBeforeError")) params->damagedRowsBeforeError = n;
    else if (Is(k0, k1, "/EncodedByteAlign")) params->encodedByteAlign = flag;
    else if (Is(k0, k1, "/EndOfBlock")) params->endOfBlock = flag;
    else if (Is(k0, k1, "/EndOfLine")) params->endOfLine = flag;
    else if (Is(k0, k1, "/K")) params->k = n;
    else if (Is(k0, k1, "/Rows")) params->rows = n;
    else if (Is(k0, k1, "/ColorTransform")) params->colorTransform = n;
    else if (Is(k0, k1, "/BitsPerComponent")) params->bitsPerComponent = n;
    else if (Is(k0, k1, "/Colors")) params->colors = n;
    else if (Is(k0, k1, "/EarlyChange")) params->earlyChange = n;
    else if (Is(k0, k1, "/Predictor")) params->predictor = n;
  }
}

// Takes one dictionary, which goes to the first filter, or an array whose entry i goes to filter
// i. A null uses up its place: [null << /Predictor 12 >>] leaves filter 0 alone and sets the
// predictor of filter 1.
EngineResult ReadAllDecodeParms(DictReader& in, FilterList& list) {
  in.SkipWhite();
  if (in.p < in.end && *in.p == '[') {
    ++in.p;
    for (size_t i = 0;; ++i) {
      in.SkipWhite();
      if (in.p >= in.end) return kBadInlineImage;
      if (*in.p == ']') {
        ++in.p;
        return 0;
      }
      if (const EngineResult r = ReadDecodeParms(in, list, i); r < 0) return r;
    }
  }
  return ReadDecodeParms(in, list, 0);
}

// The colour space the page's resources name [start, stop); null when none.
CColorSpace* NamedSpace(const CObjList<ResourceNameList>* resources, const uint8_t* start, const uint8_t* stop) {
  if (resources == nullptr) return nullptr;
  for (ResourceNameList* entry : *resources) {
    auto* resource = const_cast<CResource*>(static_cast<const CResource*>(entry->owner));
    // The kind is tested before the cast below, as the list can hold resources that are not colour
    // spaces.
    if (resource != nullptr && resource->kind == kResColorSpace && entry->ContainsToken(start, stop))
      return static_cast<CColorSpace*>(resource);
  }
  return nullptr;
}

}  // namespace

// The resources are kept by pointer and must live until Read is done. With null, only device
// spaces and Indexed spaces over them can be named.
InlineImageReader::InlineImageReader(CPDF& document, const CObjList<ResourceNameList>* resources,
                                     uint32_t flags) noexcept
    : document_(document), resources_(resources), flags_(flags) {}

InlineImageReader::~InlineImageReader() {
  // The image goes first: its data may have been set from decoded_, and its colour space may be
  // indexed_, a member that is destroyed only after this body.
  DeleteDetachedImage(image_);
  std::free(decoded_);
  std::free(palette_);
}

EngineResult InlineImageReader::Read(uint8_t* start, uint8_t*& cursor, uint8_t* end, int32_t* filterType) {
  (void)start;
  *filterType = 0;
  // One call per reader: image_ is set here without letting go of a former image.
  image_ = NewDetachedImage(document_);
  if (image_ == nullptr) return kOutOfMemory;
  ImportedImage& im = ImportedPart(image_);
  // Holds when the dictionary names no colour space. Intent 4 likewise stands for an absent or
  // unknown intent.
  im.colorSpace = &document_.colors.gray;
  im.intent = 4;
  DictReader in{cursor, end};
  uint32_t width = 0, height = 0, bpc = 0;
  bool haveFilters = false;
  // Where a /DecodeParms that precedes /Filter stands. Parameters attach to filter entries, so
  // they can be read only once those exist.
  uint8_t* parmsAt = nullptr;
  for (;;) {
    in.SkipWhite();
    if (in.p >= end) return kBadInlineImage;
    if (*in.p == 'I') {
      if (in.p + 1 >= end || in.p[1] != 'D') return kBadContentOperator;
      in.p += 2;
      // Exactly one byte is dropped, whatever it is: after "ID\r\n" the '\n' already belongs to
      // the data.
      if (in.p < end) ++in.p;  // the byte after ID
      dataStart_ = in.p;
      break;
    }
    const uint8_t *k0, *k1;
    if (!in.Name(&k0, &k1)) {
      in.SkipValue();
      continue;
    }
    if (IsKey(k0, k1, "/BitsPerComponent", "/BPC")) {
      // A value that is no number leaves bpc as it was, and the next round of the loop passes over
      // it.
      in.UInt(&bpc);
    } else if (IsKey(k0, k1, "/ColorSpace", "/CS")) {
      in.SkipWhite();
      const bool bracket = in.p < end && *in.p == '[';
      if (bracket) ++in.p;
      const uint8_t *n0, *n1;
      if (!in.Name(&n0, &n1)) return kBadInlineColorSpace;
      if (const int32_t kind = DeviceKind(n0, n1); kind >= 0) {
        im.colorSpace = document_.colors.Device(kind);
      } else if (Is(n0, n1, "/I") || Is(n0, n1, "/Indexed")) {
        // The base is a device space or one the page's resources name.
        const uint8_t *b0, *b1;
        uint32_t hival = 0;
        if (!in.Name(&b0, &b1)) return kBadInlineColorSpace;
        const int32_t baseKind = DeviceKind(b0, b1);
        CColorSpace* base = baseKind >= 0 ? document_.colors.Device(baseKind) : NamedSpace(resources_, b0, b1);
        // An Indexed space may not be built on another Indexed space or on a pattern.
        if (base == nullptr || base->type == kCsIndexed || base->type == kCsPattern) return kBadInlineColorSpace;
        if (!in.UInt(&hival) || hival > 255) return kBadInlineColorSpace;
        std::vector<uint8_t> lookup;
        if (!in.String(lookup)) return kBadInlineColorSpace;
        indexed_.reset(new (std::nothrow) CIndexedColorSpace);
        if (!indexed_) return kOutOfMemory;
        // The image keeps a plain pointer to this space, so the reader holds it in indexed_ for as
        // long as the image lives.
        indexed_->base = base;
        indexed_->hival = static_cast<int32_t>(hival);
        if (!lookup.empty() && indexed_->lookup.Write(lookup.data(), static_cast<uint32_t>(lookup.size())) < 0)
          return kOutOfMemory;
        im.colorSpace = indexed_.get();
      } else {
        CColorSpace* found = NamedSpace(resources_, n0, n1);
        if (found == nullptr) return kBadInlineColorSpace;
        im.colorSpace = found;
      }
      if (bracket) {
        in.SkipWhite();
        if (in.p < end && *in.p == ']') ++in.p;
      }
    } else if (IsKey(k0, k1, "/Decode", "/D")) {
      in.SkipWhite();
      if (in.p >= end || *in.p != '[') return kBadContentOperator;
      ++in.p;
      double v;
      while (in.Number(&v)) im.decode.Push(static_cast<float>(v));
      in.SkipWhite();
      if (in.p < end && *in.p == ']') ++in.p;
    } else if (IsKey(k0, k1, "/DecodeParms", "/DP")) {
      if (haveFilters) {
        if (const EngineResult r = ReadAllDecodeParms(in, im.filters); r < 0) return r;
      } else {
        in.SkipWhite();
        parmsAt = in.p;
        in.SkipValue();
      }
    } else if (IsKey(k0, k1, "/Filter", "/F")) {
      in.SkipWhite();
      const bool array = in.p < end && *in.p == '[';
      if (array) ++in.p;
      const uint8_t *f0, *f1;
      while (in.Name(&f0, &f1)) {
        const int32_t kind = FilterKind(f0, f1);
        if (kind < 0) return kUnknownInlineFilter;
        if (kind > 0) im.filters.Add(kind);
        // Without an array only one name is the filter: in "/F /Fl /W 10" a second turn would take
        // /W for a filter and refuse the image.
        if (!array) break;
      }
      if (array) {
        in.SkipWhite();
        if (in.p < end && *in.p == ']') ++in.p;
      }
      haveFilters = true;
      if (parmsAt != nullptr) {
        DictReader again{parmsAt, end};
        if (const EngineResult r = ReadAllDecodeParms(again, im.filters); r < 0) return r;
      }
    } else if (IsKey(k0, k1, "/Height", "/H") || IsKey(k0, k1, "/Width", "/W")) {
      uint32_t v = 0;
      in.UInt(&v);
      // "12.5" reads as 12, and ".5" is overwritten with blanks in the content itself, which keeps
      // its length.
      if (in.p < end && *in.p == '.') {
        while (in.p < end && (*in.p == '.' || (*in.p >= '0' && *in.p <= '9'))) *in.p++ = ' ';
      }
      // The first letter tells the two apart in both the full and the short spelling.
      if (k0[1] == 'H')
        height = v;
      else
        width = v;
    } else if (IsKey(k0, k1, "/ImageMask", "/IM")) {
      im.imageMask = in.Word("true");
      if (!im.imageMask) in.SkipValue();
    } else if (IsKey(k0, k1, "/Intent", nullptr)) {
      const uint8_t *n0, *n1;
      if (in.Name(&n0, &n1)) {
        const int32_t index = ContentIntentIndex(n0, n1);
        im.intent = index < 0 ? 4 : index;
      } else {
        in.SkipValue();
      }
    } else if (IsKey(k0, k1, "/Interpolate", "/I")) {
      im.interpolate = in.Word("true");
      if (!im.interpolate) in.SkipValue();
      if (flags_ & cpCommentInterpolate) {
        // The entry becomes a comment that ends with its value.
        *const_cast<uint8_t*>(k0) = '%';
        in.p[-1] = '\n';
        im.interpolate = false;
      }
    } else {
      in.SkipValue();
    }
  }
  if (width == 0 || height == 0) return kBadInlineImage;
  // Multiplied in 64 bits, as both factors can be as large as UINT32_MAX.
  if (uint64_t{width} * height > kMaxImagePixels) return kBadInlineImage;
  if (bpc == 0) bpc = 1;
  if (bpc > 16) return kBadInlineImage;
  im.width = static_cast<int32_t>(width);
  im.height = static_cast<int32_t>(height);
  im.bitsPerComponent = im.imageMask ? 1 : static_cast<int32_t>(bpc);
  uint8_t* data = in.p;
  uint8_t* p = data;
  const int32_t components =
      im.imageMask || im.colorSpace == nullptr ? 1 : std::max(im.colorSpace->GetComponentCount(), 1);
  // Unfiltered samples have a known length, so an EI among them cannot end them early. Rows fill
  // whole bytes: 10 pixels of 1-bit gray take (10 + 7) / 8 = 2 bytes, and 3 such rows 6.
  if (im.filters.entries.empty()) {
    // The samples stay as they are: walks read the content, they do not
    // rewrite it.
    const uint64_t length = uint64_t{height} * ((uint64_t{static_cast<uint32_t>(components)} * bpc * width + 7) / 8);
    // Samples that reach exactly to the end are refused too, since nothing would be left for an
    // EI.
    if (length >= static_cast<uint64_t>(end - data)) return kBadInlineImage;
    im.data.SetBuffer(data, static_cast<uint32_t>(length));
    p = EndOfImage(data + length, end);
  } else {
    // No filter reads the content behind the image: its data end at an EI
    // standing as a word of its own behind ID (what lies before it is
    // decoded, or the image refused), not where a filter that finds no end
    // of its own would stop. Compressed bytes may hold such a word: while
    // the data before it cannot fill the rows, a later EI is theirs when
    // the first filter's own end marker lies before it and no other inline
    // image begins before it.
    std::vector<int32_t> kinds;
    // Kept so that each try can put the kinds back before the list goes through DecodeFilterChain
    // again.
    for (const FilterEntry& entry : im.filters.entries) kinds.push_back(entry.kind);
    const int32_t kind = im.colorSpace != nullptr ? im.colorSpace->type : kCsDeviceGray;
    FilterBuffer buffer;
    EngineResult r = 0;
    // One try: decodes from data up to ei, or to the end when ei is null, and returns the limit
    // used. It replaces r, buffer and both owned blocks, so only the latest try's results exist
    // afterwards.
    const auto decodeBefore = [&](uint8_t* ei, bool* ended) {
      std::free(decoded_);
      std::free(palette_);
      decoded_ = palette_ = nullptr;
      for (size_t i = 0; i < kinds.size(); ++i) im.filters.entries[i].kind = kinds[i];
      uint8_t* limit = ei == nullptr ? end : ei;
      // A single white-space byte before EI is the separator and not data.
      if (limit > data && IsWhite(limit[-1])) --limit;
      buffer = FilterBuffer{};
      buffer.data = data;
      buffer.length = static_cast<int32_t>(std::min<int64_t>(limit - data, INT32_MAX));
      buffer.width = im.width;
      buffer.height = im.height;
      buffer.bitsPerComponent = im.bitsPerComponent;
      buffer.components = components;
      buffer.colorKind = kind == kCsIndexed ? 8 : kind == kCsDeviceCMYK ? 1 : kind == kCsDeviceGray ? 2 : 0;
      if (indexed_ && kind == kCsIndexed) {
        // Counts the whole entries the table really holds: hival 255 over an RGB base with 30
        // bytes of lookup gives min(256, 30 / 3) = 10, so a short table is not read past its end.
        const int32_t perEntry = std::max(indexed_->base->GetComponentCount(), 1);
        const int32_t entries =
            std::min<int32_t>(indexed_->hival + 1, static_cast<int32_t>(indexed_->lookup.GetBufferSize()) / perEntry);
        buffer.aux = entries > 0 ? indexed_->lookup.GetPointerAt(0) : nullptr;
        buffer.auxSize = std::max(entries, 0);
      }
      bool ownsData = false, ownsAux = false;
      r = DecodeFilterChain(buffer, flags_ & 0xFFu, &ownsData, &ownsAux, im.filters, true, ended);
      // Taken over only when the chain says so; otherwise the buffer still points into memory that
      // must not be freed here.
      if (ownsData) decoded_ = buffer.data;
      if (ownsAux) palette_ = buffer.aux;
      return limit;
    };
    // Each EI tried decodes the data before it again: a few are enough for
    // compressed bytes, and content without the data's end costs no more.
    constexpr int kMostEndsTried = 16;
    uint8_t* const firstEI = FindWord(data, end, 'E', 'I');
    bool ended = false;
    uint8_t* limit = decodeBefore(firstEI, &ended);
    // The first EI stands when there is no other choice (none found, or r is -1), or when decoding
    // succeeded and either finished (status 0) or met the filter's end marker.
    bool found = firstEI == nullptr || r == -1 || (r >= 0 && (buffer.status == 0 || ended));
    uint8_t* ei = firstEI;
    for (int tried = 1; !found && tried < kMostEndsTried; ++tried) {
      uint8_t* const next = FindWord(ei + 2, end, 'E', 'I');
      if (next == nullptr || BeginsInlineImage(ei + 2, next)) break;
      ei = next;
      limit = decodeBefore(ei, &ended);
      // Stricter than for the first EI: status 0 alone does not settle a later one, the end marker
      // must have been met.
      found = r >= 0 && ended;
    }
    // The failed tries have overwritten the first one's results, so it is decoded again as the
    // fallback.
    if (!found) limit = decodeBefore(firstEI, &ended);
    if (r == -1) {
      // Starting one byte back lets EndOfImage find an EI directly behind ID: in "IDEI" the byte
      // dropped after ID was the E. The image is kept, with no data.
      p = data - 1;
      im.data.SetBuffer(nullptr, 0);
    } else if (r < 0) {
      return r;
    } else {
      // Held to the limit, so that the search below cannot start beyond the EI that was chosen.
      p = data + std::min<int64_t>(r, limit - data);
      im.data.SetBuffer(buffer.data, static_cast<uint32_t>(std::max(buffer.length, 0)));
      *filterType = buffer.currentType;
      // The samples are fully decoded, so no filter may be left to be applied again. With another
      // status the list stays as part of the image's description.
      if (buffer.status == 0) im.filters.entries.clear();
    }
    p = EndOfImage(p, end);
  }
  // The only place the cursor moves. A missing EI is no error here: the rest of the content then
  // counts as the image's.
  cursor = p < end ? std::min(p + 2, end) : end;
  return 0;
}

// Moves the cursor behind a refused image without decoding anything, by the first EI word in its
// data. Returns false with the cursor unmoved when the ID or the EI is not found.
bool InlineImageReader::PassRefused(uint8_t*& cursor, uint8_t* end) const {
  uint8_t* data = dataStart_;
  // No data start is known when Read stopped inside the dictionary, so the ID is looked for first;
  // 3 covers its two letters and the byte after them.
  if (data == nullptr) {
    uint8_t* id = FindWord(cursor, end, 'I', 'D');
    if (id == nullptr) return false;
    data = std::min(id + 3, end);
  }
  uint8_t* ei = FindWord(data, end, 'E', 'I');
  if (ei == nullptr) return false;
  cursor = ei + 2;
  return true;
}

}  // namespace ZADADU
