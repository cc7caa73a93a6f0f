// The engine's glue to OpenJPEG: codecs with silent message handlers,
// streams over a memory block (reading) and over a CStream (writing),
// each released with its holder.
#pragma once

#include <cstddef>
#include <cstdint>

#include <openjpeg.h>

#include "foundation/stream.h"

namespace ZADADU {

class CJPXCodec {
 public:
  // A decompressor (decode true) or a compressor of the given format.
  CJPXCodec(OPJ_CODEC_FORMAT format, bool decode);
  ~CJPXCodec();
  CJPXCodec(const CJPXCodec&) = delete;
  CJPXCodec& operator=(const CJPXCodec&) = delete;

  // Reading from `size` bytes at `data` (not copied; must outlive this).
  bool OpenInput(const uint8_t* data, size_t size);
  // Writing at the stream's position.
  bool OpenOutput(CStream& target);

  opj_codec_t* codec = nullptr;
  opj_stream_t* stream = nullptr;
  opj_image_t* image = nullptr;

  struct Cursor {
    const uint8_t* data;
    uint64_t size;
    uint64_t pos;
    CStream* target;
  };

 private:
  Cursor cursor_{};
};

}  // namespace ZADADU
