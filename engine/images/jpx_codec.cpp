/*
 * Lets OpenJPEG read from a block of memory or write to a CStream through callbacks that share one
 * Cursor. For input, the cursor's pos is the read position and moves with each call. For output,
 * it is the fixed place where the image begins in the target, and the target keeps the moving
 * position itself. The library's messages are discarded, so failures show only in return values.
 */
#include "images/jpx_codec.h"

#include <cstring>

namespace ZADADU {

namespace {

using Cursor = CJPXCodec::Cursor;

void Silent(const char*, void*) {}

OPJ_SIZE_T ReadFn(void* buffer, OPJ_SIZE_T n, void* user) {
  Cursor* c = static_cast<Cursor*>(user);
  // OpenJPEG takes -1, not 0, as the end of the data.
  if (c->pos >= c->size) return OPJ_SIZE_T(-1);
  const uint64_t left = c->size - c->pos;
  const OPJ_SIZE_T take = n < left ? n : OPJ_SIZE_T(left);
  std::memcpy(buffer, c->data + c->pos, take);
  c->pos += take;
  return take;
}

OPJ_OFF_T SkipInputFn(OPJ_OFF_T n, void* user) {
  Cursor* c = static_cast<Cursor*>(user);
  // With pos 10 and size 100, skips from -10 to 90 are allowed; others fail without moving.
  if (n < 0 ? n < -int64_t(c->pos) : uint64_t(n) > c->size - c->pos) return -1;
  c->pos += n;
  return n;
}

OPJ_BOOL SeekInputFn(OPJ_OFF_T at, void* user) {
  Cursor* c = static_cast<Cursor*>(user);
  if (at < 0 || uint64_t(at) > c->size) return OPJ_FALSE;
  c->pos = uint64_t(at);
  return OPJ_TRUE;
}

OPJ_SIZE_T WriteFn(void* buffer, OPJ_SIZE_T n, void* user) {
  Cursor* c = static_cast<Cursor*>(user);
  if (n > 0x7FFFFFFF || c->target->Write(buffer, uint32_t(n)) != int32_t(n))
    return OPJ_SIZE_T(-1);
  return n;
}

OPJ_BOOL SeekOutputFn(OPJ_OFF_T at, void* user) {
  Cursor* c = static_cast<Cursor*>(user);
  if (at < 0 || at > 0xFFFFFFFF) return OPJ_FALSE;
  // Offsets count from the start of the image: with pos 100, a seek to 12 goes to byte 112 of the
  // target.
  const int64_t absolute = int64_t(c->pos) + at;
  if (absolute > 0xFFFFFFFF) return OPJ_FALSE;
  return c->target->SeekUnclamped(uint32_t(absolute)) >= 0 ? OPJ_TRUE : OPJ_FALSE;
}

OPJ_OFF_T SkipOutputFn(OPJ_OFF_T n, void* user) {
  Cursor* c = static_cast<Cursor*>(user);
  // The bound keeps the sum below from overflowing; the position is then made relative, since
  // SeekOutputFn adds pos again.
  if (n < -(int64_t{1} << 33) || n > (int64_t{1} << 33)) return -1;
  const int64_t at = c->target->Tell() - int64_t(c->pos) + n;
  return SeekOutputFn(at, user) ? n : -1;
}

}  // namespace

CJPXCodec::CJPXCodec(OPJ_CODEC_FORMAT format, bool decode) {
  codec = decode ? opj_create_decompress(format) : opj_create_compress(format);
  if (!codec) return;
  opj_set_info_handler(codec, Silent, nullptr);
  opj_set_warning_handler(codec, Silent, nullptr);
  opj_set_error_handler(codec, Silent, nullptr);
}

CJPXCodec::~CJPXCodec() {
  if (image) opj_image_destroy(image);
  if (stream) opj_stream_destroy(stream);
  if (codec) opj_destroy_codec(codec);
}

bool CJPXCodec::OpenInput(const uint8_t* data, size_t size) {
  // The bytes are not copied, so they must outlive the decoding.
  cursor_ = Cursor{data, size, 0, nullptr};
  stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
  if (!stream) return false;
  opj_stream_set_read_function(stream, ReadFn);
  opj_stream_set_skip_function(stream, SkipInputFn);
  opj_stream_set_seek_function(stream, SeekInputFn);
  // The library keeps the cursor's address; with no free function given, it leaves the cursor
  // alone.
  opj_stream_set_user_data(stream, &cursor_, nullptr);
  opj_stream_set_user_data_length(stream, size);
  return true;
}

bool CJPXCodec::OpenOutput(CStream& target) {
  const int64_t at = target.Tell();
  cursor_ = Cursor{nullptr, 0, uint64_t(at > 0 ? at : 0), &target};
  stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
  if (!stream) return false;
  opj_stream_set_write_function(stream, WriteFn);
  opj_stream_set_skip_function(stream, SkipOutputFn);
  opj_stream_set_seek_function(stream, SeekOutputFn);
  opj_stream_set_user_data(stream, &cursor_, nullptr);
  return true;
}

}  // namespace ZADADU
