#include "import/filter_chain.h"

#include <algorithm>
#include <cstdlib>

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
bool ImageRows(const FilterBuffer& b, const FilterParams* predictor, FlateRows& rows) {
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

}  // namespace

EngineResult DecodeFilterChain(FilterBuffer& buffer, uint32_t flags, bool* ownsData, bool* ownsAux,
                               FilterList& list, bool mark) {
  buffer.status = 0;
  if (flags & 0x80) {
    buffer.status = buffer.currentType = list.entries.empty() ? 0 : list.entries.back().kind;
    return -1;
  }
  EngineResult consumedFirst = 0;
  bool first = true;
  for (FilterEntry& entry : list.entries) {
    buffer.currentType = entry.kind;
    uint32_t consumed = static_cast<uint32_t>(buffer.length);
    const uint32_t n = static_cast<uint32_t>(buffer.length);
    EngineResult r = 0;
    bool stop = false;
    bool known = false;  // a stop that knows the bytes its filter's data take
    switch (entry.kind) {
      case kFilterDecoded: continue;
      case kFilterASCII85: r = ASCII85Decode(buffer, n, *ownsData, &consumed); break;
      case kFilterASCIIHex: r = ASCIIHexDecode(buffer, n, *ownsData, &consumed); break;
      case kFilterRunLength: r = RunLengthDecode(buffer, n, *ownsData, &consumed); break;
      case kFilterLZW:
      case kFilterFlate: {
        const bool predicted = entry.params != nullptr && entry.params->kind == FilterParams::kPredictor;
        if (entry.kind == kFilterLZW) {
          r = LZWDecode(buffer, n, entry.params != nullptr ? entry.params->earlyChange : 1, *ownsData, &consumed);
        } else {
          // The last filter's output is the image's rows: no more than they
          // take is kept, and a stream that cannot fill them is not
          // inflated on (an inline image's end is still found behind it).
          FlateRows rows;
          rows.findEnd = mark;
          if (&entry == &list.entries.back() && ImageRows(buffer, predicted ? entry.params : nullptr, rows)) {
            r = FlateDecodeRows(buffer, n, *ownsData, &consumed, rows);
            if (r >= 0 && rows.shortOfRows) {
              if (mark) buffer.length = static_cast<int32_t>(consumed);
              known = true;
              stop = true;
              break;
            }
          } else {
            r = FlateDecode(buffer, n, *ownsData, &consumed);
          }
        }
        // The decoders replace the data only when they succeed.
        if (r >= 0) *ownsData = true;
        if (r >= 0 && entry.params != nullptr && entry.params->kind == FilterParams::kPredictor &&
            buffer.data != nullptr) {
          r = UndoPredictor(buffer.data, static_cast<uint32_t>(buffer.length), entry.params->predictor,
                            entry.params->bitsPerComponent, entry.params->colors, entry.params->columns);
          if (r >= 0) buffer.length = r;
        }
        break;
      }
      case kFilterCCITTFax: {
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
        if (!*ownsData && mark) {
          for (int32_t i = 0; i + 1 < buffer.length; ++i) {
            if (buffer.data[i] == 0xFF && buffer.data[i + 1] == 0xD9) {
              buffer.length = i + 2;
              break;
            }
          }
          consumed = static_cast<uint32_t>(buffer.length);
          known = true;
        }
        if ((buffer.colorKind != 0 && buffer.colorKind != 2) || (flags & 0x2)) {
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
        if ((flags & 0x2) && !(flags & 0x4)) {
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
    if (stop) {
      buffer.status = entry.kind;
      if (first && known) consumedFirst = static_cast<EngineResult>(consumed);
      break;
    }
    if (r < 0) return r;
    if (first) consumedFirst = static_cast<EngineResult>(consumed);
    first = false;
    *ownsData = true;
    if (mark) entry.kind = kFilterDecoded;
  }
  return consumedFirst;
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
