// Bitmap patterns of brushes and pens: one document pattern per distinct
// bitmap and colours, found again through the host's digest cache.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace ZADADU {

class CEMFImageHost;
struct MetafileBitmap;

// MD5 over the values (four bytes each) and then the packed bitmap.
void BitmapPatternDigest(std::initializer_list<uint32_t> values, const uint8_t* dib, uint32_t size,
                         uint8_t digest[16]);

// One side of a pattern cell in points: |pixels| x scale, rounded half
// away from zero, at least 1.
double PatternCellSide(int32_t pixels, double scale);

// The handle of the pattern for the digest: the cached one, else a new one
// made from the bitmap and cached. A handle above 0, or a negative code.
int32_t FindOrMakeBitmapPattern(CEMFImageHost& host, const MetafileBitmap& bitmap,
                                const uint8_t digest[16], double cellWidth, double cellHeight);

}  // namespace ZADADU
