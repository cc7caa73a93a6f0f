// The engine's glue to libtiff: a client stream over a CStream with
// per-handle error and warning handlers that stay silent.
#pragma once

#include <cstdint>

#include <tiffio.h>

#include "foundation/stream.h"

namespace ZADADU {

// An open TIFF on a CStream. Offsets in the TIFF count from the stream's
// position at opening. The stream stays open and belongs to the caller;
// after reading, its position goes back to where the TIFF starts.
class CTIFFStream {
 public:
  CTIFFStream(CStream& stream, const char* name, const char* mode);
  ~CTIFFStream();
  CTIFFStream(const CTIFFStream&) = delete;
  CTIFFStream& operator=(const CTIFFStream&) = delete;

  TIFF* Get() const { return tiff_; }
  explicit operator bool() const { return tiff_ != nullptr; }
  // Closes the TIFF (writing its last directory when writing). Returns
  // false when closing failed to write.
  bool Close();

  struct Client {
    CStream* stream;
    uint64_t base;
    bool failed;  // a write or seek failed
  };

 private:
  Client client_;
  TIFF* tiff_ = nullptr;
  bool reading_ = false;
};

}  // namespace ZADADU
