// The engine's glue to libjpeg: an error manager that returns control to
// the caller instead of ending the process, and source and destination
// managers over a CStream.
//
// Library calls run inside functions that call setjmp on the manager's
// jump buffer and hold no C++ objects with destructors, so the jump back
// skips nothing that needs cleaning up; the caller destroys the library
// object afterwards.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include "foundation/stream.h"

namespace ZADADU {

struct JPEGErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
  // When set, entropy-coded data that end before the rows do (the library
  // would make the rest up from zero bits) are an error: in a sequential
  // file anywhere, in a progressive one within its first scan.
  bool refuseMissingData = false;
};

// Fills the manager with the library's defaults, then routes fatal errors
// to JPEGErrorExit and silences the library's messages.
jpeg_error_mgr* InitJPEGErrors(JPEGErrorManager& err);
// Jumps back to err.jump of the object's manager.
void JPEGErrorExit(j_common_ptr cinfo);

// Reads from the stream's current position in blocks of 4096 bytes; a
// stream that ends early gets a fake end-of-image marker.
void SetJPEGSource(j_decompress_ptr cinfo, CStream& stream);
// The bytes of data the source has left: those in its block and those
// the stream holds behind its position.
uint64_t JPEGSourceBytesLeft(j_decompress_ptr cinfo);
// Whether the entropy-coded data can hold every block the header claims:
// Huffman coding takes at least two bits a block in a sequential file and
// one in a progressive file's first scan. Arithmetic coding gives no bound.
bool JPEGDataCanHoldClaim(j_decompress_ptr cinfo);
// Writes through the stream in blocks of 4096 bytes; a short write is a
// library error.
void SetJPEGDestination(j_compress_ptr cinfo, CStream& stream);

// A decompressor and a compressor that are destroyed with their holder.
// Zero-filled, so destroying one that was never created is harmless.
struct JPEGDecompressor {
  JPEGDecompressor();
  ~JPEGDecompressor();
  JPEGDecompressor(const JPEGDecompressor&) = delete;
  JPEGDecompressor& operator=(const JPEGDecompressor&) = delete;
  jpeg_decompress_struct cinfo;
  JPEGErrorManager err;
};

struct JPEGCompressor {
  JPEGCompressor();
  ~JPEGCompressor();
  JPEGCompressor(const JPEGCompressor&) = delete;
  JPEGCompressor& operator=(const JPEGCompressor&) = delete;
  jpeg_compress_struct cinfo;
  JPEGErrorManager err;
};

}  // namespace ZADADU
