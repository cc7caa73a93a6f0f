#include "images/png_io.h"

#include <cstring>

#include "foundation/alloc.h"
#include "images/image_errors.h"

namespace ZADADU {

namespace {

// Larger than any ICC profile or text a real file carries.
constexpr png_alloc_size_t kMaxPngChunkBytes = 8000000;

void ErrorFn(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Reading, libpng only warns of a chunk longer than the chunk limit
// (png_set_chunk_malloc_max) and then allocates it all the same: that
// warning ends the read.
void WarningFn(png_structp png, png_const_charp message) {
  if (message != nullptr && std::strstr(message, "chunk data is too large") != nullptr) png_longjmp(png, 1);
}

png_voidp AllocFn(png_structp, png_alloc_size_t n) { return MemAlloc(n); }

void FreeFn(png_structp, png_voidp p) { MemFree(p); }

void ReadFn(png_structp png, png_bytep data, size_t n) {
  CStream* stream = static_cast<CStream*>(png_get_io_ptr(png));
  if (n > 0x7FFFFFFF || stream->Read(data, uint32_t(n)) != int32_t(n))
    png_error(png, "Out of Memory");
}

void WriteFn(png_structp png, png_bytep data, size_t n) {
  CStream* stream = static_cast<CStream*>(png_get_io_ptr(png));
  if (n > 0x7FFFFFFF || stream->Write(data, uint32_t(n)) != int32_t(n))
    png_error(png, "Out of Memory");
}

}  // namespace

CPNGHandle::CPNGHandle(Mode mode, CStream& stream) : mode_(mode) {
  if (mode == kRead)
    png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, ErrorFn, WarningFn, nullptr,
                                   AllocFn, FreeFn);
  else
    png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, ErrorFn, WarningFn, nullptr,
                                    AllocFn, FreeFn);
  if (!png) return;
  info = png_create_info_struct(png);
  if (mode == kRead) {
    png_set_read_fn(png, &stream, ReadFn);
    // A chunk's claimed length is allocated before its data is read, so a
    // few bytes could cost gigabytes: chunks and the text they inflate to
    // are capped, and so is each side of the image.
    png_set_chunk_malloc_max(png, kMaxPngChunkBytes);
    png_set_user_limits(png, kMaxImagePixels, kMaxImagePixels);
  } else {
    png_set_write_fn(png, &stream, WriteFn, nullptr);
  }
}

CPNGHandle::~CPNGHandle() {
  if (mode_ == kRead)
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  else
    png_destroy_write_struct(&png, info ? &info : nullptr);
}

}  // namespace ZADADU
