#include "import/filter_chain.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "images/fax_decoder.h"
#include "images/image_errors.h"
#include "images/jpeg_reader.h"
#include "images/jpx_reader.h"
#include "foundation/stream.h"
#include "import/filter_list.h"

namespace ZADADU {

namespace {

// The bytes a Flate stream of an image's rows holds: the rows' bytes, laid
// out in the predictor's own rows (its /Columns, /Colors and
// /BitsPerComponent) with a tag byte each under a PNG predictor. False
// when the buffer describes no image.
bool ImageRows(const FilterBuffer& b, const FilterParams* predictor, RowsBound& rows) {
  if (b.width <= 0 || b.height <= 0 || b.bitsPerComponent <= 0) return false;
  const uint64_t components = static_cast<uint64_t>(std::max(b.components, 1));
  const uint64_t bytes = (uint64_t{static_cast<uint32_t>(b.width)} * components *
                              static_cast<uint32_t>(b.bitsPerComponent) + 7) / 8 * static_cast<uint32_t>(b.height);
  rows.cut = rows.need = bytes;
  if (predictor != nullptr && predictor->predictor >= 10) {
    if (predictor->bitsPerComponent <= 0 || predictor->colors <= 0 || predictor->columns <= 0) return false;
    const uint64_t row = (uint64_t{static_cast<uint32_t>(predictor->bitsPerComponent)} *
                              static_cast<uint32_t>(predictor->colors) * static_cast<uint32_t>(predictor->columns) + 7) / 8;
    const uint64_t count = (bytes + row - 1) / row;
    rows.cut = count * (row + 1);
    rows.need = bytes + count;
  }
  return rows.cut <= kMaxPixelBlockBytes;
}

// Decodes JPEG or JPEG 2000 data into pixels with the image reader.
// page: the reader's page argument (-1 keeps CMYK JPEG samples as stored,
// as PDF draws them).
EngineResult DecodeImage(CImageReader& reader, FilterBuffer& buffer, bool* ownsData, bool* ownsAux, int32_t page) {
  CStream source(128);
  source.SetBuffer(buffer.data, static_cast<uint32_t>(buffer.length));
  if (EngineResult r = reader.ReadImage(source, page); r < 0) return r;
  uint8_t* pixels = nullptr;
  uint32_t size = 0;
  reader.TakePixels(pixels, size);
  if (*ownsData) std::free(buffer.data);
  buffer.data = pixels;
  buffer.length = static_cast<int32_t>(size);
  *ownsData = true;
  uint8_t* palette = nullptr;
  uint32_t count = 0;
  reader.TakePalette(palette, count);
  if (palette != nullptr) {
    if (*ownsAux) std::free(buffer.aux);
    buffer.aux = palette;
    buffer.auxSize = static_cast<int32_t>(count);
    *ownsAux = true;
  }
  buffer.width = static_cast<int32_t>(reader.GetWidth());
  buffer.height = static_cast<int32_t>(reader.GetHeight());
  const int32_t bits = reader.GetBitsPerPixel();
  buffer.components = bits >= 8 ? bits / 8 : 1;
  buffer.bitsPerComponent = bits >= 8 ? 8 : bits;
  return 0;
}

bool IsTransport(int32_t kind) {
  return kind == kFilterASCII85 || kind == kFilterASCIIHex || kind == kFilterFlate || kind == kFilterLZW ||
         kind == kFilterRunLength;
}

// The offset just past the end marker of the JPEG at data, found through
// its marker segments and entropy-coded data (an end marker inside an
// application segment, as of a thumbnail, does not end it); 0 when the
// data end first.
uint64_t JpegEnd(const uint8_t* data, uint64_t size) {
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return 0;
  uint64_t i = 2;
  while (i + 1 < size) {
    if (data[i] != 0xFF) {
      ++i;  // not a marker where one belongs: on to the next
      continue;
    }
    const uint8_t m = data[i + 1];
    if (m == 0xFF) {
      ++i;  // fill byte
    } else if (m == 0xD9) {
      return i + 2;
    } else if (m == 0x01 || (m >= 0xD0 && m <= 0xD7) || m == 0x00) {
      i += 2;
    } else {
      if (i + 3 >= size) return 0;
      i += 2 + (uint64_t{data[i + 2]} << 8 | data[i + 3]);
      if (m == 0xDA) {
        // Entropy-coded data: a 0xFF in it is followed by 0 or a restart.
        while (i + 1 < size && !(data[i] == 0xFF && data[i + 1] != 0 && (data[i + 1] < 0xD0 || data[i + 1] > 0xD7)))
          ++i;
      }
    }
  }
  return 0;
}

// What the first pass keeps of each stage ahead of the last; a pass that
// finds it too little is run again with eight times as much.
constexpr uint64_t kFirstAhead = 1u << 20;
// Stages ahead of the last need keep no more than this many times the
// image's rows (plus kFirstAhead): the data of a transport filter take at
// most a few bytes for each byte they give, and a JPEG no more than its
// samples. What needs more is filler (blanks, clear codes, empty blocks).
constexpr uint64_t kAheadPerRowByte = 16;

struct Pass {
  uint64_t ahead = 0;  // most bytes a stage ahead of the last keeps; 0: no bound
  uint64_t most = 0;   // the largest ahead a pass may take; 0: no bound
  bool transportOnly = false;
  bool grow = false;   // out: a stage ran out of data a stage ahead cut short
  // out with grow: the stage that ran out, the bytes it made, and whether
  // it made all it keeps (then more input may still give it more).
  size_t dryStage = 0;
  uint64_t dryMade = 0;
  bool dryFull = false;
  // out: the input bytes the first stage took, when it found its end.
  EngineResult firstConsumed = -1;
  // out: the first stage met its data's own end marker.
  bool firstMarked = false;
  // out: the stage the chain stopped at (its filter and those behind it
  // are left), when it stopped.
  size_t stopStage = 0;

  void RanDry(size_t stage, const RowsBound& rows) {
    grow = true;
    dryStage = stage;
    dryMade = rows.made;
    dryFull = rows.full;
  }
};

// True when a stage behind the first came to the end of its data (their
// end marker or damage) without making a byte of them.
bool MadeNothing(bool first, uint32_t n, const RowsBound& rows) { return !first && n > 0 && rows.ended && rows.made == 0; }

EngineResult RunStage(FilterEntry& entry, FilterBuffer& buffer, uint32_t n, bool freeInput, uint32_t* consumed,
                      RowsBound& rows) {
  switch (entry.kind) {
    case kFilterASCII85: return ASCII85DecodeRows(buffer, n, freeInput, consumed, rows);
    case kFilterASCIIHex: return ASCIIHexDecodeRows(buffer, n, freeInput, consumed, rows);
    case kFilterRunLength: return RunLengthDecodeRows(buffer, n, freeInput, consumed, rows);
    case kFilterLZW:
      return LZWDecodeRows(buffer, n, entry.params != nullptr ? entry.params->earlyChange : 1, freeInput, consumed,
                           rows);
    default:
      if (rows.cut > 0) return FlateDecodeRows(buffer, n, freeInput, consumed, rows);
      rows.ended = true;
      return FlateDecode(buffer, n, freeInput, consumed, 0, 0, 0, &rows.marked);
  }
}

EngineResult ChainPass(FilterBuffer& buffer, uint32_t flags, bool* ownsData, bool* ownsAux, FilterList& list,
                       bool mark, Pass& pass) {
  EngineResult consumedFirst = 0;
  bool first = true;
  bool inputCut = false;  // the data are the start of what a stage ahead decodes to
  pass.firstConsumed = -1;
  pass.firstMarked = false;
  for (FilterEntry& entry : list.entries) {
    const size_t stage = static_cast<size_t>(&entry - list.entries.data());
    buffer.currentType = entry.kind;
    uint32_t consumed = static_cast<uint32_t>(buffer.length);
    const uint32_t n = static_cast<uint32_t>(buffer.length);
    const bool last = &entry == &list.entries.back();
    EngineResult r = 0;
    bool stop = false;
    bool known = false;  // a stop that knows the bytes its filter's data take
    if (entry.kind == kFilterDecoded) continue;
    if (IsTransport(entry.kind)) {
      const bool predicted = entry.params != nullptr && entry.params->kind == FilterParams::kPredictor;
      RowsBound rows;
      // The content's bytes an inline image takes, and the data a last
      // filter that cannot fill the rows hands out, end where it ends.
      rows.findEnd = mark && (first || last);
      if (last && pass.transportOnly) {
        // The last filter stays: its data are cut where it stops reading.
        rows.cut = 1;
        rows.findEnd = true;
        FilterBuffer probe = buffer;
        r = RunStage(entry, probe, n, false, &consumed, rows);
        if (r < 0) return r;
        if (first) pass.firstMarked = rows.marked;
        if (probe.data != buffer.data) std::free(probe.data);
        if (inputCut && !rows.ended) {
          pass.RanDry(stage, rows);
          return 0;
        }
        // Data a stage behind the first ends before a byte in are no image.
        if (MadeNothing(first, n, rows)) return kImgReadError;
        buffer.length = static_cast<int32_t>(consumed);
        known = true;
        stop = true;
      } else {
        // The last filter's output is the image's rows: no more than they
        // take is kept, and a stream that cannot fill them is not decoded
        // on (an inline image's end is still found behind it).
        if (!last) rows.cut = pass.ahead;
        else if (!ImageRows(buffer, predicted ? entry.params : nullptr, rows)) rows = RowsBound{0, 0, rows.findEnd};
        r = RunStage(entry, buffer, n, *ownsData, &consumed, rows);
        if (r < 0) return r;
        if (first) pass.firstMarked = rows.marked;
        const bool dry = !rows.full && !rows.ended;
        if (inputCut && (dry || rows.shortOfRows)) {
          if (!rows.shortOfRows) *ownsData = true;
          pass.RanDry(stage, rows);
          return 0;
        }
        // A stage behind the first that makes nothing of its data leaves
        // the image without samples, also where its data, left as they
        // were, would be handed out.
        if (rows.shortOfRows ? MadeNothing(first, n, rows) : !first && n > 0 && buffer.length == 0)
          return kImgReadError;
        if (rows.shortOfRows) {
          if (mark) buffer.length = static_cast<int32_t>(consumed);
          known = true;
          stop = true;
        } else {
          inputCut = rows.full && !last;
          // The decoders replace the data only when they succeed.
          *ownsData = true;
          if (predicted && buffer.data != nullptr) {
            r = UndoPredictor(buffer.data, static_cast<uint32_t>(buffer.length), entry.params->predictor,
                              entry.params->bitsPerComponent, entry.params->colors, entry.params->columns);
            if (r >= 0) buffer.length = r;
          }
        }
      }
    } else {
      switch (entry.kind) {
        case kFilterCCITTFax: {
          if (pass.transportOnly && last) {
            stop = true;
            break;
          }
          CFaxDecodeParams fax;
          if (entry.params != nullptr && entry.params->kind == FilterParams::kCCITT) {
            fax.columns = entry.params->columns;
            fax.blackIs1 = entry.params->blackIs1 != 0;
            fax.encodedByteAlign = entry.params->encodedByteAlign != 0;
            fax.endOfBlock = entry.params->endOfBlock != 0;
            fax.endOfLine = entry.params->endOfLine != 0;
            fax.k = entry.params->k;
          }
          if (buffer.width <= 0 || buffer.height <= 0) {
            stop = true;
            break;
          }
          CFaxDecoder decoder;
          bool polarity = false;
          r = decoder.Decode(buffer.data, n, *ownsData, static_cast<uint32_t>(buffer.width),
                             static_cast<uint32_t>(buffer.height), polarity, &fax, consumed);
          // The decoder frees the input it owns, whatever it returns.
          if (*ownsData) buffer.data = nullptr;
          if (r >= 0) {
            uint32_t size = 0;
            buffer.data = decoder.TakeOutput(size);
            buffer.length = static_cast<int32_t>(size);
            buffer.inverted = polarity ? 1 : 0;
            *ownsData = true;
          }
          break;
        }
        case kFilterDCT: {
          // A JPEG ends at its end marker: what a stage ahead decodes
          // behind it, or the content behind an inline image, is not its.
          if (!first || mark) {
            uint64_t end = JpegEnd(buffer.data, n);
            if (end == 0 && first) {
              for (int32_t i = 0; i + 1 < buffer.length; ++i) {
                if (buffer.data[i] == 0xFF && buffer.data[i + 1] == 0xD9) {
                  end = static_cast<uint64_t>(i) + 2;
                  break;
                }
              }
            }
            // An inline JPEG without its end marker would take the rest of
            // the content.
            if (end == 0 && first) return kImgReadError;
            // One under a stage ahead is taken as far as that stage keeps
            // once that is all its samples could need.
            if (end == 0 && inputCut && (pass.most == 0 || pass.ahead < pass.most)) {
              pass.grow = true;
              pass.dryStage = stage;
              pass.dryFull = true;
              return 0;
            }
            if (end > 0) buffer.length = static_cast<int32_t>(end);
            if (first) {
              pass.firstMarked = end > 0;
              consumed = static_cast<uint32_t>(buffer.length);
              known = true;
            }
          }
          if (!pass.transportOnly && ((buffer.colorKind != 0 && buffer.colorKind != 2) || (flags & 0x2))) {
            CJPEGReader reader;
            r = DecodeImage(reader, buffer, ownsData, ownsAux, -1);
          } else {
            stop = true;
          }
          break;
        }
        case kFilterJBIG2:
          if (entry.params != nullptr && entry.params->jbig2Globals != nullptr) {
            CStream& globals = entry.params->jbig2Globals->data;
            buffer.jbig2Globals = globals.GetBufferSize() > 0 ? globals.GetPointerAt(0) : nullptr;
            buffer.jbig2Length = static_cast<int32_t>(globals.GetBufferSize());
          }
          stop = true;
          break;
        case kFilterJPX:
          if (!pass.transportOnly && (flags & 0x2) && !(flags & 0x4)) {
            CJPEG2000Reader reader;
            reader.BoundSize(static_cast<uint32_t>(std::max(buffer.width, 0)), static_cast<uint32_t>(std::max(buffer.height, 0)));
            r = DecodeImage(reader, buffer, ownsData, ownsAux, 0);
            if (r < 0 && r != kOutOfMemory) {
              buffer.status = kFilterJPX;
              return consumedFirst;
            }
          } else {
            stop = true;
          }
          break;
        default:
          stop = true;
          break;
      }
    }
    if (stop) {
      pass.stopStage = stage;
      buffer.status = entry.kind;
      if (first && known) consumedFirst = static_cast<EngineResult>(consumed);
      break;
    }
    if (r < 0) return r;
    if (first) consumedFirst = pass.firstConsumed = static_cast<EngineResult>(consumed);
    first = false;
    *ownsData = true;
    if (mark) entry.kind = kFilterDecoded;
  }
  return consumedFirst;
}

}  // namespace

EngineResult DecodeFilterChain(FilterBuffer& buffer, uint32_t flags, bool* ownsData, bool* ownsAux,
                               FilterList& list, bool mark, bool* ended) {
  buffer.status = 0;
  if (ended != nullptr) *ended = false;
  if (flags & 0x80) {
    buffer.status = buffer.currentType = list.entries.empty() ? 0 : list.entries.back().kind;
    return -1;
  }
  // Stages ahead of the last keep what the next stage can use: a pass
  // bounds them, and a stage that runs out of what one ahead cut short
  // starts a pass with more, up to what the image's rows can need. A fax,
  // JBIG2 or JPEG 2000 stage does not tell when it has what it needs: the
  // stages ahead of it decode in full.
  Pass pass;
  pass.transportOnly = (flags & 0x100) != 0;
  bool bounded = list.entries.size() > 1;
  for (const FilterEntry& entry : list.entries)
    bounded = bounded && (IsTransport(entry.kind) || entry.kind == kFilterDecoded ||
                          (entry.kind == kFilterDCT && &entry == &list.entries.back()));
  if (bounded) {
    pass.ahead = std::max<uint64_t>(kFirstAhead, uint64_t{static_cast<uint32_t>(std::max(buffer.length, 0))} * 8);
    const FilterEntry& last = list.entries.back();
    const bool predicted = last.params != nullptr && last.params->kind == FilterParams::kPredictor;
    RowsBound rows;
    if (ImageRows(buffer, predicted ? last.params : nullptr, rows)) {
      pass.most = rows.need * kAheadPerRowByte + kFirstAhead;
      pass.ahead = std::min(pass.ahead, pass.most);
    }
  }
  if (pass.ahead >= kMaxDecodedSize) pass.ahead = 0;
  const FilterBuffer start = buffer;
  const bool ownedStart = *ownsData;
  std::vector<int32_t> kinds;
  try {
    for (const FilterEntry& entry : list.entries) kinds.push_back(entry.kind);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  // A pass never frees the data it starts from: a later pass reads them again.
  *ownsData = false;
  bool ranDry = false;  // a pass before ran out of data
  size_t dryStage = 0;
  uint64_t dryMade = 0;
  for (;;) {
    pass.grow = false;
    EngineResult r = ChainPass(buffer, flags, ownsData, ownsAux, list, mark, pass);
    if (ended != nullptr) *ended = pass.firstMarked;
    // Data handed out are read by one filter: with more left the chain
    // could not be decoded, and the image is refused.
    if (!pass.grow && r >= 0 && buffer.status != 0 && list.entries.size() - pass.stopStage > 1) {
      if (*ownsData && buffer.data != start.data) std::free(buffer.data);
      buffer = start;
      *ownsData = ownedStart;
      r = kImgReadError;
    }
    if (!pass.grow) {
      if (ownedStart && buffer.data != start.data) std::free(start.data);
      if (ownedStart && buffer.data == start.data) *ownsData = true;
      return r;
    }
    if (*ownsData && buffer.data != start.data) std::free(buffer.data);
    buffer = start;
    *ownsData = false;
    for (size_t i = 0; i < kinds.size(); ++i) list.entries[i].kind = kinds[i];
    // A stage that made nothing of a pass's input or no more of eight
    // times as much, or one still short when the stages ahead keep all the
    // rows can need, is fed filler: the chain is left undecoded, the
    // stream's own bytes.
    const bool stalled = !pass.dryFull && (pass.dryMade == 0 || (ranDry && pass.dryStage == dryStage &&
                                                                pass.dryMade <= dryMade));
    if (stalled || (pass.most > 0 && pass.ahead >= pass.most)) {
      *ownsData = ownedStart;
      // A chain of more than one filter left undecoded cannot be handed out.
      if (std::count_if(kinds.begin(), kinds.end(), [](int32_t kind) { return kind != kFilterDecoded; }) > 1)
        return kImgReadError;
      buffer.status = kinds.front();
      for (int32_t kind : kinds) {
        if (kind == kFilterDecoded) continue;
        buffer.status = kind;
        break;
      }
      buffer.currentType = buffer.status;
      if (mark && pass.firstConsumed >= 0) buffer.length = std::min(buffer.length, pass.firstConsumed);
      return std::max<EngineResult>(pass.firstConsumed, 0);
    }
    ranDry = true;
    dryStage = pass.dryStage;
    dryMade = pass.dryMade;
    pass.ahead *= 8;
    if (pass.most > 0) pass.ahead = std::min(pass.ahead, pass.most);
    if (pass.ahead >= kMaxDecodedSize) pass.ahead = 0;
  }
}

FilterBufferOwner::~FilterBufferOwner() {
  if (ownsData) std::free(buffer.data);
  if (ownsAux) std::free(buffer.aux);
}

uint32_t RowSample(const uint8_t* row, uint64_t i, uint32_t bits) {
  if (bits == 8) return row[i];
  if (bits == 16) return row[2 * i];
  const uint64_t bit = i * bits;
  const uint32_t shift = 8 - bits - static_cast<uint32_t>(bit % 8);
  return (row[bit / 8] >> shift) & ((1u << bits) - 1);
}

}  // namespace ZADADU
