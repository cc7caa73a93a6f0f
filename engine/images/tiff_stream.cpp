/*
 * Lets libtiff read and write through a CStream by handing it a set of callbacks that share one
 * Client record. The constructor notes the stream's position as the base, and the seek, size and
 * map callbacks count from there, so a TIFF may start in the middle of a stream. A failed write is
 * remembered in the record and comes out as the result of Close.
 */
#include "images/tiff_stream.h"

#include <cstdarg>
#include <cstring>

#include "images/image_errors.h"

namespace ZADADU {

namespace {

using Client = CTIFFStream::Client;

// A nonzero return tells libtiff the message is handled, so its global handlers stay quiet too.
int Silent(TIFF*, void*, const char*, const char*, va_list) { return 1; }

tmsize_t ReadProc(thandle_t h, void* buf, tmsize_t n) {
  Client* c = static_cast<Client*>(h);
  tmsize_t done = 0;
  while (done < n) {
    // The stream counts in 32 bits, so large reads go in pieces of at most 1 GiB; a short piece
    // ends the loop and the bytes so far are returned.
    const tmsize_t chunk = n - done > 0x40000000 ? 0x40000000 : n - done;
    const int32_t got = c->stream->Read(static_cast<uint8_t*>(buf) + done, uint32_t(chunk));
    if (got <= 0) break;
    done += got;
    if (got < chunk) break;
  }
  return done;
}

tmsize_t WriteProc(thandle_t h, void* buf, tmsize_t n) {
  Client* c = static_cast<Client*>(h);
  if (n < 0 || n > 0x7FFFFFFF ||
      c->stream->Write(buf, uint32_t(n)) != int32_t(n)) {
    c->failed = true;
    return -1;
  }
  return n;
}

toff_t SeekProc(thandle_t h, toff_t off, int whence) {
  Client* c = static_cast<Client*>(h);
  int64_t from;
  switch (whence) {
    case SEEK_SET:
      from = 0;
      break;
    case SEEK_CUR:
      from = c->stream->Tell() - int64_t(c->base);
      break;
    case SEEK_END:
      from = c->stream->GetSize() - int64_t(c->base);
      break;
    default:
      return toff_t(-1);
  }
  // libtiff passes backward moves as wrapped unsigned offsets.
  const int64_t move = int64_t(off);
  // A move of -8 arrives as 2^64 - 8 and converts back to -8. The bound also keeps the sums below
  // from overflowing.
  if (move > (int64_t{1} << 33) || move < -(int64_t{1} << 33)) return toff_t(-1);
  const int64_t target = from + move;
  const int64_t absolute = target + int64_t(c->base);
  if (target < 0 || absolute > 0xFFFFFFFF || c->stream->SeekUnclamped(uint32_t(absolute)) < 0)
    return toff_t(-1);
  // With base 100, SEEK_SET to 20 moves the stream to 120 but reports 20.
  return toff_t(target);
}

int CloseProc(thandle_t) { return 0; }

toff_t SizeProc(thandle_t h) {
  Client* c = static_cast<Client*>(h);
  const int64_t size = c->stream->GetSize() - int64_t(c->base);
  return size > 0 ? toff_t(size) : 0;
}

int MapProc(thandle_t h, void** base, toff_t* size) {
  Client* c = static_cast<Client*>(h);
  // Returning 0 makes libtiff fall back to ReadProc and SeekProc.
  if (!c->stream->IsMemory()) return 0;
  const uint32_t total = c->stream->GetBufferSize();
  if (c->base > total) return 0;
  *base = c->stream->GetPointerAt(int32_t(c->base));
  *size = total - c->base;
  return 1;
}

void UnmapProc(thandle_t, void*, toff_t) {}

}  // namespace

CTIFFStream::CTIFFStream(CStream& stream, const char* name, const char* mode)
    : client_{&stream, 0, false}, reading_(std::strchr(mode, 'r') != nullptr) {
  const int64_t at = stream.Tell();
  client_.base = at > 0 ? uint64_t(at) : 0;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return;
  TIFFOpenOptionsSetErrorHandlerExtR(options, Silent, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, Silent, nullptr);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(kMaxPixelBlockBytes));
  // libtiff keeps the address of client_, so this object must stay where it is while the TIFF is
  // open.
  tiff_ = TIFFClientOpenExt(name, mode, &client_, ReadProc, WriteProc, SeekProc, CloseProc,
                            SizeProc, MapProc, UnmapProc, options);
  TIFFOpenOptionsFree(options);
}

bool CTIFFStream::Close() {
  if (!tiff_) return !client_.failed;
  // Closing can still flush data through WriteProc, so failed is read only afterwards.
  TIFFClose(tiff_);
  tiff_ = nullptr;
  if (reading_ && client_.base <= 0xFFFFFFFF) client_.stream->Seek(uint32_t(client_.base));
  return !client_.failed;
}

CTIFFStream::~CTIFFStream() { Close(); }

}  // namespace ZADADU
