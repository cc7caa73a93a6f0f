/*
 * Turns a bitmap and its parameters into an MD5 key, and creates a pattern in the host only when
 * that key is not cached yet.
 */
#include "metafile/bitmap_pattern.h"

#include <cmath>
#include <cstdlib>

#include "foundation/result.h"
#include "metafile/digest_handle_list.h"
#include "metafile/emf_image_host.h"
#include "metafile/metafile_bitmap.h"
#include "security/md5.h"

namespace ZADADU {

void BitmapPatternDigest(std::initializer_list<uint32_t> values, const uint8_t* dib, uint32_t size,
                         uint8_t digest[16]) {
  MD5Context md5;
  md5.Init();
  for (uint32_t v : values) {
    // Fixed low-byte-first order keeps digests independent of the machine: 0x01020304 is hashed as
    // 04 03 02 01.
    const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    md5.Update(bytes, 4);
  }
  if (dib != nullptr && size > 0) md5.Update(dib, size);
  md5.Final(digest);
}

double PatternCellSide(int32_t pixels, double scale) {
  // Widening before fabs keeps INT32_MIN valid; -8 pixels at 0.75 give 6.
  const double side = std::round(std::fabs(static_cast<double>(pixels)) * scale);
  return side >= 1 ? side : 1;
}

int32_t FindOrMakeBitmapPattern(CEMFImageHost& host, const MetafileBitmap& bitmap,
                                const uint8_t digest[16], double cellWidth, double cellHeight) {
  DigestHandleList& cache = host.BitmapPatterns();
  // A hit ignores bitmap and cell size; the digest alone selects the pattern.
  if (const int32_t found = cache.Find(digest); found != 0) return found;
  const int32_t handle = host.CreateBitmapPattern(bitmap, cellWidth, cellHeight);
  // Zero means not found above, so it becomes an error code here.
  if (handle <= 0) return handle < 0 ? handle : kOutOfMemory;
  const int32_t added = cache.Add(digest, handle);
  return added < 0 ? added : handle;
}

}  // namespace ZADADU
