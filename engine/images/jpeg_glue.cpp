/*
 * Connects libjpeg's callbacks to a CStream and to a jump buffer. Compressed data pass through one
 * 4096-byte block per library object, refilled from the stream when decoding and flushed to it
 * when compressing. Fatal errors, including those the callbacks raise themselves, end in a
 * longjmp, so a setjmp on the same error manager must be active before a library call can fail.
 * The holder structs set up the error manager first and release the library's memory last.
 */
#include "images/jpeg_glue.h"

#include <cstring>

#include <jerror.h>

namespace ZADADU {

namespace {

constexpr size_t kBlock = 4096;

// The library sees only pub, and the callbacks cast that pointer back to the whole struct, so pub
// has to stay the first member.
struct SourceManager {
  jpeg_source_mgr pub;
  CStream* stream;
  JOCTET* buffer;
  bool startOfFile;
};

struct DestinationManager {
  jpeg_destination_mgr pub;
  CStream* stream;
  JOCTET* buffer;
};

void SilentOutput(j_common_ptr) {}

// Counts warnings as the library does; data that end inside the rows end
// decoding when the manager asks for it.
void EmitMessage(j_common_ptr cinfo, int level) {
  JPEGErrorManager* err = reinterpret_cast<JPEGErrorManager*>(cinfo->err);
  // Levels from 0 up are trace messages; only -1 marks a warning about corrupt data.
  if (level >= 0) return;
  ++err->pub.num_warnings;
  // The Huffman decoder gives this warning when it meets a marker while it still needs bits.
  if (!err->refuseMissingData || err->pub.msg_code != JWRN_HIT_MARKER || !cinfo->is_decompressor) return;
  const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  // Later progressive scans only refine or add to what the first one gave, so running dry in scan
  // 2 stays a counted warning, while in scan 1 it is fatal.
  if (!d->progressive_mode || d->input_scan_number <= 1) ERREXIT(cinfo, JERR_INPUT_EOF);
}

void InitSource(j_decompress_ptr cinfo) {
  reinterpret_cast<SourceManager*>(cinfo->src)->startOfFile = true;
}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  SourceManager* src = reinterpret_cast<SourceManager*>(cinfo->src);
  int32_t n = src->stream->Read(src->buffer, kBlock);
  if (n <= 0) {
    // A stream with no data at all is an error; one that ends later gets the two marker bytes
    // below, so the decoder finishes instead of asking for more without end.
    if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    n = 2;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = size_t(n);
  src->startOfFile = false;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  jpeg_source_mgr* src = cinfo->src;
  if (count <= 0) return;
  // A skip may span several blocks: with 1000 bytes buffered, skipping 10000 leaves 9000, then
  // 4904, then 808, which is taken from the third refill.
  while (count > long(src->bytes_in_buffer)) {
    count -= long(src->bytes_in_buffer);
    FillInputBuffer(cinfo);
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= size_t(count);
}

void TermSource(j_decompress_ptr) {}

void InitDestination(j_compress_ptr cinfo) {
  DestinationManager* dest = reinterpret_cast<DestinationManager*>(cinfo->dest);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kBlock;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  DestinationManager* dest = reinterpret_cast<DestinationManager*>(cinfo->dest);
  // The library calls this when the block is full and expects all of it to be written, whatever
  // free_in_buffer says.
  if (dest->stream->Write(dest->buffer, kBlock) != int32_t(kBlock)) ERREXIT(cinfo, JERR_FILE_WRITE);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kBlock;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  DestinationManager* dest = reinterpret_cast<DestinationManager*>(cinfo->dest);
  // Only the used part of the last block is written: with 4000 bytes free, that is 96.
  const size_t n = kBlock - dest->pub.free_in_buffer;
  if (n > 0 && dest->stream->Write(dest->buffer, uint32_t(n)) != int32_t(n))
    ERREXIT(cinfo, JERR_FILE_WRITE);
}

}  // namespace

void JPEGErrorExit(j_common_ptr cinfo) {
  JPEGErrorManager* err = reinterpret_cast<JPEGErrorManager*>(cinfo->err);
  // The value 1 makes setjmp return non-zero, which its callers take as failure.
  std::longjmp(err->jump, 1);
}

jpeg_error_mgr* InitJPEGErrors(JPEGErrorManager& err) {
  // Has to come first, as it fills every callback, including the three replaced below.
  jpeg_std_error(&err.pub);
  err.pub.error_exit = JPEGErrorExit;
  // An engine inside someone else's process keeps quiet on stderr.
  err.pub.output_message = SilentOutput;
  err.pub.emit_message = EmitMessage;
  return &err.pub;
}

void SetJPEGSource(j_decompress_ptr cinfo, CStream& stream) {
  if (!cinfo->src) {
    // The permanent pool lives until the library object is destroyed, so a second call on the same
    // object reuses the manager and its block, and neither is freed by hand.
    SourceManager* src = static_cast<SourceManager*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(SourceManager)));
    src->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kBlock));
    cinfo->src = &src->pub;
  }
  SourceManager* src = reinterpret_cast<SourceManager*>(cinfo->src);
  src->pub.init_source = InitSource;
  src->pub.fill_input_buffer = FillInputBuffer;
  src->pub.skip_input_data = SkipInputData;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = TermSource;
  // An empty buffer makes the library's first read call FillInputBuffer.
  src->pub.bytes_in_buffer = 0;
  src->pub.next_input_byte = nullptr;
  src->stream = &stream;
}

uint64_t JPEGSourceBytesLeft(j_decompress_ptr cinfo) {
  const SourceManager* src = reinterpret_cast<SourceManager*>(cinfo->src);
  const int64_t size = src->stream->GetSize(), at = src->stream->Tell();
  // A failed Tell or a position at or past the end adds nothing, which keeps the subtraction from
  // wrapping.
  return src->pub.bytes_in_buffer + static_cast<uint64_t>(size > at && at >= 0 ? size - at : 0);
}

bool JPEGDataCanHoldClaim(j_decompress_ptr cinfo) {
  if (cinfo->arith_code) return true;
  uint64_t blocks = 0;
  // The block counts are set by jpeg_read_header, so this has to run after it.
  for (int i = 0; i < cinfo->num_components; ++i)
    blocks += uint64_t{cinfo->comp_info[i].width_in_blocks} * cinfo->comp_info[i].height_in_blocks;
  // A sequential gray image of 800 by 600 has 100 * 75 = 7500 blocks and so needs 15000 bits, or
  // 1875 bytes.
  const uint64_t bits = blocks * (cinfo->progressive_mode ? 1 : 2);
  return JPEGSourceBytesLeft(cinfo) * 8 >= bits;
}

void SetJPEGDestination(j_compress_ptr cinfo, CStream& stream) {
  if (!cinfo->dest) {
    DestinationManager* dest = static_cast<DestinationManager*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(DestinationManager)));
    dest->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kBlock));
    cinfo->dest = &dest->pub;
  }
  DestinationManager* dest = reinterpret_cast<DestinationManager*>(cinfo->dest);
  dest->pub.init_destination = InitDestination;
  dest->pub.empty_output_buffer = EmptyOutputBuffer;
  dest->pub.term_destination = TermDestination;
  dest->stream = &stream;
}

JPEGDecompressor::JPEGDecompressor() {
  std::memset(&cinfo, 0, sizeof cinfo);
  // Set before the library's create call, which clears the rest of the struct but keeps err, and
  // which may itself report an error.
  cinfo.err = InitJPEGErrors(err);
}

JPEGDecompressor::~JPEGDecompressor() { jpeg_destroy_decompress(&cinfo); }

JPEGCompressor::JPEGCompressor() {
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = InitJPEGErrors(err);
}

JPEGCompressor::~JPEGCompressor() { jpeg_destroy_compress(&cinfo); }

}  // namespace ZADADU
