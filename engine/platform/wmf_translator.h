// The translator of Windows metafiles (WMF) into enhanced metafiles (EMF):
// each WMF record becomes the EMF record that draws the same, in a picture
// of the extent it is given. Every size, count and index read from the WMF
// is checked against its record, its file and its header before use.
#pragma once

#include <cstdint>
#include <vector>

namespace ZADADU {

struct WmfTranslation {
  // The picture's extent in hundredths of a millimetre (anisotropic); 0 or
  // less takes the size from the metafile's window at 96 units per inch.
  int32_t xExt = 0, yExt = 0;
  // The bounding box of a placeable header (left, top, right, bottom), the
  // window when the records set none.
  bool placeable = false;
  int16_t box[4] = {};
  // The placeable header's units per inch, the device units of the fixed
  // metric and English modes (0 taken as 96, the screen's).
  uint16_t unitsPerInch = 0;
  // Only the header and the mapping: what measuring the picture needs.
  bool headerOnly = false;
  // The EMF's size in bytes that ends the translation as failed; 0 for
  // none.
  uint64_t limit = 0;
  // The bytes of region data that the region painters (fill, frame,
  // invert, paint) may write in all before the translation fails: each
  // carries its region whole, and one large region painted again and again
  // costs its drawing each time. 0 for none.
  uint64_t paintLimit = 0;
};

// The EMF of the WMF records (placeable header already skipped); false
// when the bytes are no WMF or their EMF would pass either limit. Throws
// std::bad_alloc when memory runs out.
bool TranslateWmf(const uint8_t* wmf, uint32_t size, const WmfTranslation& picture, std::vector<uint8_t>& emf);

}  // namespace ZADADU
