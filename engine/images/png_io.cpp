#include "images/png_io.h"

#include "foundation/alloc.h"

namespace ZADADU {

namespace {

void ErrorFn(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void WarningFn(png_structp, png_const_charp) {}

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
  if (mode == kRead)
    png_set_read_fn(png, &stream, ReadFn);
  else
    png_set_write_fn(png, &stream, WriteFn, nullptr);
}

CPNGHandle::~CPNGHandle() {
  if (mode_ == kRead)
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  else
    png_destroy_write_struct(&png, info ? &info : nullptr);
}

}  // namespace ZADADU
