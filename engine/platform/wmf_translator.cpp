#include "platform/wmf_translator.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <tuple>

namespace ZADADU {

namespace {

constexpr uint32_t kWmfHeaderBytes = 18;
constexpr uint32_t kEmfHeaderBytes = 108;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
int16_t I16(const uint8_t* p) { return static_cast<int16_t>(U16(p)); }
uint32_t U32(const uint8_t* p) { return U16(p) | static_cast<uint32_t>(U16(p + 2)) << 16; }

// One WMF record: its parameter words, each read only inside the record.
struct WmfRecord {
  const uint8_t* data;  // the parameters
  uint32_t bytes;       // of parameters
  uint16_t function;

  bool Has(uint32_t words) const { return uint64_t{words} * 2 <= bytes; }
  int16_t P(uint32_t i) const { return I16(data + 2 * i); }
  uint16_t UP(uint32_t i) const { return U16(data + 2 * i); }
  uint32_t Colour(uint32_t i) const { return U32(data + 2 * i) & 0x00FFFFFF; }
};

// The EMF being written: records with their sizes, counted.
class EmfOut {
 public:
  std::vector<uint8_t>& bytes;
  uint32_t records = 0;

  explicit EmfOut(std::vector<uint8_t>& b) : bytes(b) {}
  size_t Begin(uint32_t type) {
    const size_t at = bytes.size();
    U(type);
    U(0);
    return at;
  }
  void End(size_t at) {
    while (bytes.size() % 4) bytes.push_back(0);
    Put(at + 4, static_cast<uint32_t>(bytes.size() - at));
    ++records;
  }
  void U(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void I(int32_t v) { U(static_cast<uint32_t>(v)); }
  void H(uint16_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  void F(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    U(u);
  }
  void Raw(const uint8_t* p, size_t n) { bytes.insert(bytes.end(), p, p + n); }
  void Put(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  void Rec(uint32_t type, std::initializer_list<int32_t> values) {
    const size_t at = Begin(type);
    for (int32_t v : values) I(v);
    End(at);
  }
};

// What the header of a packed bitmap says about where its rows start.
bool SplitDib(const uint8_t* dib, uint32_t size, uint32_t& headerBytes) {
  if (size < 12) return false;
  const uint32_t biSize = U32(dib);
  uint64_t table = 0;
  if (biSize == 12) {
    const uint32_t bits = U16(dib + 10);
    table = bits <= 8 ? (uint64_t{1} << bits) * 3 : 0;
  } else if (biSize >= 40 && biSize <= size) {
    const uint32_t bits = U16(dib + 14), compression = U32(dib + 16), used = U32(dib + 32);
    table = uint64_t{used ? used : (bits <= 8 ? 1u << bits : 0u)} * 4;
    if (compression == 3 && biSize == 40) table += 12;
  } else {
    return false;
  }
  const uint64_t total = uint64_t{biSize} + table;
  if (total >= size) return false;
  headerBytes = static_cast<uint32_t>(total);
  return true;
}

class Translator {
 public:
  Translator(const uint8_t* wmf, uint32_t size, const WmfTranslation& picture, std::vector<uint8_t>& emf)
      : wmf_(wmf), size_(size), picture_(picture), out_(emf) {}

  bool Run();

 private:
  // Walks the records; visit gets each one. Ends at EOF, at a size under
  // three words or at one that leaves the file.
  template <class Visit>
  void Walk(Visit&& visit) const;
  void Record(const WmfRecord& r);
  void Points(const WmfRecord& r, uint32_t type);
  void PolyPolygon(const WmfRecord& r);
  void Text(const WmfRecord& r, bool extended);
  void Blt(const WmfRecord& r);
  // The lowest free object slot, or -1 when the table is full.
  int32_t NewSlot(int kind);
  void CreateFont(const WmfRecord& r, int32_t slot);
  void DibBrush(const WmfRecord& r, int32_t slot);
  void BitmapBits(size_t at, const uint8_t* dib, uint32_t dibSize, uint32_t headerBytes, uint32_t offBmiField);

  const uint8_t* wmf_;
  uint32_t size_;
  WmfTranslation picture_;
  EmfOut out_;
  uint16_t objectCount_ = 0;
  // Kind of each slot: 0 free, 1 an EMF object, 2 held without one.
  std::vector<int> slots_;
  int32_t orgX_ = 0, orgY_ = 0;
  std::vector<std::pair<int32_t, int32_t>> savedOrg_;
};

template <class Visit>
void Translator::Walk(Visit&& visit) const {
  uint64_t at = kWmfHeaderBytes;
  while (at + 6 <= size_) {
    const uint64_t words = U32(wmf_ + at);
    const uint16_t function = U16(wmf_ + at + 4);
    if (words < 3 || at + words * 2 > size_) return;
    if (function == 0) return;
    visit(WmfRecord{wmf_ + at + 6, static_cast<uint32_t>(words * 2 - 6), function});
    at += words * 2;
  }
}

bool Translator::Run() {
  if (!wmf_ || size_ < kWmfHeaderBytes) return false;
  const uint16_t type = U16(wmf_), headerWords = U16(wmf_ + 2), version = U16(wmf_ + 4);
  if ((type != 1 && type != 2) || headerWords != 9 || (version != 0x100 && version != 0x300)) return false;
  objectCount_ = U16(wmf_ + 10);
  slots_.assign(objectCount_, 0);

  // The window the picture shows: the first one the records set, else the
  // placeable box.
  bool haveWindow = false;
  int32_t winX = 0, winY = 0, extX = 0, extY = 0;
  bool haveOrigin = false;
  Walk([&](const WmfRecord& r) {
    if (r.function == 0x020C && !haveWindow && r.Has(2)) {
      extY = r.P(0), extX = r.P(1);
      haveWindow = true;
    } else if (r.function == 0x020B && !haveOrigin && r.Has(2)) {
      winY = r.P(0), winX = r.P(1);
      haveOrigin = true;
    }
  });
  if (picture_.placeable) {
    if (!haveOrigin) winX = picture_.box[0], winY = picture_.box[1];
    if (!haveWindow) {
      extX = int32_t{picture_.box[2]} - picture_.box[0];
      extY = int32_t{picture_.box[3]} - picture_.box[1];
      haveWindow = true;
    }
  }
  if (!haveWindow || extX == 0 || extY == 0) extX = extY = 1000;
  int64_t cx = picture_.xExt, cy = picture_.yExt;
  if (cx <= 0 || cy <= 0) {
    // No size given: the window's units taken as pixels at 96 per inch.
    cx = std::max<int64_t>(1, int64_t{std::abs(extX)} * 2540 / 96);
    cy = std::max<int64_t>(1, int64_t{std::abs(extY)} * 2540 / 96);
  }
  // A reference device of one pixel per hundredth of a millimetre: bounds
  // and frame carry the same numbers.
  const int32_t mmX = static_cast<int32_t>((cx + 99) / 100), mmY = static_cast<int32_t>((cy + 99) / 100);

  std::vector<uint8_t>& b = out_.bytes;
  b.assign(kEmfHeaderBytes, 0);
  out_.records = 1;
  out_.Rec(17, {8});
  out_.Rec(10, {winX, winY});
  out_.Rec(9, {extX, extY});
  out_.Rec(12, {0, 0});
  out_.Rec(11, {static_cast<int32_t>(cx), static_cast<int32_t>(cy)});
  orgX_ = winX, orgY_ = winY;
  Walk([&](const WmfRecord& r) { Record(r); });
  out_.Rec(14, {0, 16, 20});

  out_.Put(0, 1);
  out_.Put(4, kEmfHeaderBytes);
  const int32_t header[] = {0, 0, static_cast<int32_t>(cx), static_cast<int32_t>(cy),
                            0, 0, static_cast<int32_t>(cx), static_cast<int32_t>(cy)};
  for (int i = 0; i < 8; ++i) out_.Put(8 + 4 * i, static_cast<uint32_t>(header[i]));
  out_.Put(40, 0x464D4520);
  out_.Put(44, 0x10000);
  out_.Put(48, static_cast<uint32_t>(b.size()));
  out_.Put(52, out_.records);
  out_.Put(56, static_cast<uint32_t>(objectCount_) + 1);
  out_.Put(72, static_cast<uint32_t>(mmX) * 100);
  out_.Put(76, static_cast<uint32_t>(mmY) * 100);
  out_.Put(80, static_cast<uint32_t>(mmX));
  out_.Put(84, static_cast<uint32_t>(mmY));
  out_.Put(100, static_cast<uint32_t>(mmX) * 1000);
  out_.Put(104, static_cast<uint32_t>(mmY) * 1000);
  return true;
}

int32_t Translator::NewSlot(int kind) {
  for (size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i] == 0) {
      slots_[i] = kind;
      return static_cast<int32_t>(i);
    }
  return -1;
}

void Translator::Record(const WmfRecord& r) {
  switch (r.function) {
    // State.
    case 0x0201: if (r.Has(2)) out_.Rec(25, {static_cast<int32_t>(r.Colour(0))}); return;  // SETBKCOLOR
    case 0x0209: if (r.Has(2)) out_.Rec(24, {static_cast<int32_t>(r.Colour(0))}); return;  // SETTEXTCOLOR
    case 0x0102: if (r.Has(1)) out_.Rec(18, {r.UP(0)}); return;                            // SETBKMODE
    case 0x0104: if (r.Has(1)) out_.Rec(20, {r.UP(0)}); return;                            // SETROP2
    case 0x0106: if (r.Has(1)) out_.Rec(19, {r.UP(0)}); return;                            // SETPOLYFILLMODE
    case 0x0107: if (r.Has(1)) out_.Rec(21, {r.UP(0)}); return;                            // SETSTRETCHBLTMODE
    case 0x012E: if (r.Has(1)) out_.Rec(22, {r.UP(0)}); return;                            // SETTEXTALIGN
    case 0x0231: if (r.Has(2)) out_.Rec(16, {static_cast<int32_t>(U32(r.data))}); return; // SETMAPPERFLAGS
    case 0x001E:  // SAVEDC
      savedOrg_.emplace_back(orgX_, orgY_);
      out_.Rec(33, {});
      return;
    case 0x0127:  // RESTOREDC
      if (!r.Has(1)) return;
      if (r.P(0) < 0) {
        const size_t back = static_cast<size_t>(-int32_t{r.P(0)});
        if (back <= savedOrg_.size()) {
          std::tie(orgX_, orgY_) = savedOrg_[savedOrg_.size() - back];
          savedOrg_.resize(savedOrg_.size() - back);
        }
      }
      out_.Rec(34, {r.P(0)});
      return;
    // The window; the picture's own mapping stays.
    case 0x020B:
      if (!r.Has(2)) return;
      orgY_ = r.P(0), orgX_ = r.P(1);
      out_.Rec(10, {orgX_, orgY_});
      return;
    case 0x020F:  // OFFSETWINDOWORG
      if (!r.Has(2)) return;
      orgY_ += r.P(0), orgX_ += r.P(1);
      out_.Rec(10, {orgX_, orgY_});
      return;
    case 0x020C: if (r.Has(2)) out_.Rec(9, {r.P(1), r.P(0)}); return;
    case 0x0410: if (r.Has(4)) out_.Rec(32, {r.P(3), r.P(2), r.P(1), r.P(0)}); return;  // SCALEWINDOWEXT
    // Drawing.
    case 0x0214: if (r.Has(2)) out_.Rec(27, {r.P(1), r.P(0)}); return;  // MOVETO
    case 0x0213: if (r.Has(2)) out_.Rec(54, {r.P(1), r.P(0)}); return;  // LINETO
    case 0x041B:  // RECTANGLE
    case 0x0418:  // ELLIPSE
    case 0x0416:  // INTERSECTCLIPRECT
    case 0x0415:  // EXCLUDECLIPRECT
      if (!r.Has(4)) return;
      out_.Rec(r.function == 0x041B ? 43 : r.function == 0x0418 ? 42 : r.function == 0x0416 ? 30 : 29,
               {r.P(3), r.P(2), r.P(1), r.P(0)});
      return;
    case 0x061C: if (r.Has(6)) out_.Rec(44, {r.P(5), r.P(4), r.P(3), r.P(2), r.P(1), r.P(0)}); return;
    case 0x0817:  // ARC
    case 0x0830:  // CHORD
    case 0x081A:  // PIE
      if (!r.Has(8)) return;
      out_.Rec(r.function == 0x0817 ? 45 : r.function == 0x0830 ? 46 : 47,
               {r.P(7), r.P(6), r.P(5), r.P(4), r.P(3), r.P(2), r.P(1), r.P(0)});
      return;
    case 0x041F:  // SETPIXEL
      if (r.Has(4)) out_.Rec(15, {r.P(3), r.P(2), static_cast<int32_t>(r.Colour(0))});
      return;
    case 0x0220: if (r.Has(2)) out_.Rec(26, {r.P(1), r.P(0)}); return;  // OFFSETCLIPRGN
    case 0x0324: Points(r, 86); return;                                  // POLYGON
    case 0x0325: Points(r, 87); return;                                  // POLYLINE
    case 0x0538: PolyPolygon(r); return;
    case 0x0521: Text(r, false); return;
    case 0x0A32: Text(r, true); return;
    case 0x0940:  // DIBBITBLT
    case 0x0B41:  // DIBSTRETCHBLT
    case 0x0F43:  // STRETCHDIB
    case 0x061D:  // PATBLT
      Blt(r);
      return;
    // Objects, numbered by the lowest free slot.
    case 0x02FA: {  // CREATEPENINDIRECT
      const int32_t slot = NewSlot(r.Has(5) ? 1 : 2);
      if (slot >= 0 && r.Has(5))
        out_.Rec(38, {slot + 1, r.UP(0), r.P(1), r.P(2), static_cast<int32_t>(r.Colour(3))});
      return;
    }
    case 0x02FC: {  // CREATEBRUSHINDIRECT
      const int32_t slot = NewSlot(r.Has(4) ? 1 : 2);
      if (slot < 0 || !r.Has(4)) return;
      uint32_t style = r.UP(0);
      // Pattern styles carry no bitmap here: a solid brush stands in.
      if (style != 0 && style != 1 && style != 2) style = 0;
      out_.Rec(39, {slot + 1, static_cast<int32_t>(style), static_cast<int32_t>(r.Colour(1)), r.UP(3)});
      return;
    }
    case 0x02FB: {  // CREATEFONTINDIRECT
      const int32_t slot = NewSlot(r.Has(9) ? 1 : 2);
      if (slot >= 0 && r.Has(9)) CreateFont(r, slot);
      return;
    }
    case 0x00F7: {  // CREATEPALETTE
      const uint32_t count = r.Has(2) ? r.UP(1) : 0;
      const bool fits = r.Has(2) && uint64_t{count} * 4 + 4 <= r.bytes;
      const int32_t slot = NewSlot(fits ? 1 : 2);
      if (slot < 0 || !fits) return;
      const size_t at = out_.Begin(49);
      out_.I(slot + 1);
      out_.H(0x300);
      out_.H(static_cast<uint16_t>(count));
      out_.Raw(r.data + 4, size_t{count} * 4);
      out_.End(at);
      return;
    }
    case 0x0142: {  // DIBCREATEPATTERNBRUSH
      uint32_t headerBytes = 0;
      const bool dib = r.Has(2) && r.UP(0) != 3 && SplitDib(r.data + 4, r.bytes - 4, headerBytes);
      const int32_t slot = NewSlot(dib ? 1 : 2);
      if (slot >= 0 && dib) DibBrush(r, slot);
      return;
    }
    case 0x01F9:  // CREATEPATTERNBRUSH (a device bitmap)
    case 0x06FF:  // CREATEREGION
      NewSlot(2);
      return;
    case 0x012D:  // SELECTOBJECT
    case 0x0234:  // SELECTPALETTE
    case 0x01F0: {  // DELETEOBJECT
      if (!r.Has(1)) return;
      const uint16_t index = r.UP(0);
      if (index >= slots_.size() || slots_[index] == 0) return;
      const bool object = slots_[index] == 1;
      if (r.function == 0x01F0) slots_[index] = 0;
      if (object) out_.Rec(r.function == 0x012D ? 37 : r.function == 0x0234 ? 48 : 40, {index + 1});
      return;
    }
    case 0x0035: out_.Rec(52, {}); return;  // REALIZEPALETTE
    default: return;
  }
}

void Translator::Points(const WmfRecord& r, uint32_t type) {
  if (!r.Has(1)) return;
  const int32_t count = r.P(0);
  if (count <= 0 || !r.Has(1 + 2 * static_cast<uint32_t>(count))) return;
  int32_t box[4] = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int32_t i = 0; i < count; ++i) {
    const int32_t x = r.P(1 + 2 * i), y = r.P(2 + 2 * i);
    box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
    box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
  }
  const size_t at = out_.Begin(type);
  for (int32_t v : box) out_.I(v);
  out_.U(static_cast<uint32_t>(count));
  out_.Raw(r.data + 2, size_t{static_cast<uint32_t>(count)} * 4);
  out_.End(at);
}

void Translator::PolyPolygon(const WmfRecord& r) {
  if (!r.Has(1)) return;
  const int32_t polygons = r.P(0);
  if (polygons <= 0 || !r.Has(1 + static_cast<uint32_t>(polygons))) return;
  uint64_t total = 0;
  for (int32_t i = 0; i < polygons; ++i) {
    if (r.P(1 + i) < 0) return;
    total += static_cast<uint64_t>(r.P(1 + i));
  }
  const uint64_t first = 1 + static_cast<uint64_t>(polygons);
  if (total == 0 || (first + 2 * total) * 2 > r.bytes) return;
  int32_t box[4] = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (uint64_t i = 0; i < total; ++i) {
    const int32_t x = r.P(static_cast<uint32_t>(first + 2 * i)), y = r.P(static_cast<uint32_t>(first + 2 * i + 1));
    box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
    box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
  }
  const size_t at = out_.Begin(91);
  for (int32_t v : box) out_.I(v);
  out_.U(static_cast<uint32_t>(polygons));
  out_.U(static_cast<uint32_t>(total));
  for (int32_t i = 0; i < polygons; ++i) out_.U(static_cast<uint32_t>(r.P(1 + i)));
  out_.Raw(r.data + first * 2, static_cast<size_t>(total) * 4);
  out_.End(at);
}

void Translator::Text(const WmfRecord& r, bool extended) {
  int32_t x, y, count;
  uint32_t options = 0, stringAt;
  int32_t rect[4] = {0, 0, 0, 0};
  if (extended) {
    if (!r.Has(4)) return;
    y = r.P(0), x = r.P(1), count = r.P(2), options = r.UP(3);
    stringAt = 8;
    if (options & 0x6) {
      if (!r.Has(8)) return;
      rect[0] = r.P(4), rect[1] = r.P(5), rect[2] = r.P(6), rect[3] = r.P(7);
      stringAt = 16;
    }
  } else {
    if (!r.Has(1)) return;
    count = r.P(0);
    stringAt = 2;
  }
  if (count <= 0) return;
  const uint64_t padded = (static_cast<uint64_t>(count) + 1) / 2 * 2;
  if (stringAt + padded > r.bytes) return;
  if (!extended) {
    if (stringAt + padded + 4 > r.bytes) return;
    y = I16(r.data + stringAt + padded);
    x = I16(r.data + stringAt + padded + 2);
  }
  // Advances follow the string of an extended record when all are there.
  const bool advances = extended && stringAt + padded + uint64_t{static_cast<uint32_t>(count)} * 2 <= r.bytes;
  const uint32_t n = static_cast<uint32_t>(count);
  const uint32_t stringOffset = 76, stringBytes = (n + 3) / 4 * 4;
  const size_t at = out_.Begin(83);
  for (int32_t v : {0, 0, -1, -1}) out_.I(v);
  out_.U(1);
  out_.F(0);
  out_.F(0);
  out_.I(x);
  out_.I(y);
  out_.U(n);
  out_.U(stringOffset);
  out_.U(options);
  for (int32_t v : rect) out_.I(v);
  out_.U(advances ? stringOffset + stringBytes : 0);
  out_.Raw(r.data + stringAt, n);
  while ((out_.bytes.size() - at) % 4) out_.bytes.push_back(0);
  if (advances)
    for (uint32_t i = 0; i < n; ++i) out_.I(I16(r.data + stringAt + padded + 2 * i));
  out_.End(at);
}

void Translator::CreateFont(const WmfRecord& r, int32_t slot) {
  const size_t at = out_.Begin(82);
  out_.I(slot + 1);
  for (uint32_t i = 0; i < 5; ++i) out_.I(r.P(i));
  out_.Raw(r.data + 10, 8);
  // The face: single-byte text up to its zero, inside the record.
  for (uint32_t i = 0; i < 32; ++i) {
    const uint32_t offset = 18 + i;
    const uint8_t c = offset < r.bytes ? r.data[offset] : 0;
    out_.H(i < 31 ? c : 0);
    if (c == 0) {
      for (uint32_t k = i + 1; k < 32; ++k) out_.H(0);
      break;
    }
  }
  out_.End(at);
}

void Translator::BitmapBits(size_t at, const uint8_t* dib, uint32_t dibSize, uint32_t headerBytes,
                            uint32_t offBmiField) {
  const uint32_t offBmi = static_cast<uint32_t>(out_.bytes.size() - at);
  out_.Put(at + offBmiField, offBmi);
  out_.Put(at + offBmiField + 4, headerBytes);
  out_.Put(at + offBmiField + 8, offBmi + headerBytes);
  out_.Put(at + offBmiField + 12, dibSize - headerBytes);
  out_.Raw(dib, dibSize);
}

void Translator::DibBrush(const WmfRecord& r, int32_t slot) {
  uint32_t headerBytes = 0;
  const uint8_t* dib = r.data + 4;
  const uint32_t dibSize = r.bytes - 4;
  if (!SplitDib(dib, dibSize, headerBytes)) return;
  const size_t at = out_.Begin(94);
  out_.I(slot + 1);
  out_.U(r.UP(1));
  for (int i = 0; i < 4; ++i) out_.U(0);
  BitmapBits(at, dib, dibSize, headerBytes, 16);
  out_.End(at);
}

void Translator::Blt(const WmfRecord& r) {
  const uint16_t f = r.function;
  // Without a bitmap the record holds one reserved word more than its
  // function's parameter count says.
  const bool noBitmap = f == 0x061D || r.bytes == static_cast<uint32_t>(f >> 8) * 2;
  int32_t xd, yd, cxd, cyd, xs = 0, ys = 0, cxs = 0, cys = 0;
  const uint32_t rop = r.Has(2) ? U32(r.data) : 0;
  uint32_t dibAt = 0;
  if (f == 0x061D) {
    if (!r.Has(6)) return;
    cyd = r.P(2), cxd = r.P(3), yd = r.P(4), xd = r.P(5);
  } else if (f == 0x0940) {
    const uint32_t k = noBitmap ? 1 : 0;
    if (!r.Has(8 + k)) return;
    ys = r.P(2), xs = r.P(3), cyd = r.P(4 + k), cxd = r.P(5 + k), yd = r.P(6 + k), xd = r.P(7 + k);
    cxs = cxd, cys = cyd;
    dibAt = 16;
  } else if (f == 0x0B41) {
    const uint32_t k = noBitmap ? 1 : 0;
    if (!r.Has(10 + k)) return;
    cys = r.P(2), cxs = r.P(3), ys = r.P(4), xs = r.P(5);
    cyd = r.P(6 + k), cxd = r.P(7 + k), yd = r.P(8 + k), xd = r.P(9 + k);
    dibAt = 20;
  } else {  // STRETCHDIB
    if (!r.Has(11)) return;
    cys = r.P(3), cxs = r.P(4), ys = r.P(5), xs = r.P(6);
    cyd = r.P(7), cxd = r.P(8), yd = r.P(9), xd = r.P(10);
    dibAt = 22;
  }
  uint32_t headerBytes = 0;
  const bool bits = !noBitmap && dibAt < r.bytes && SplitDib(r.data + dibAt, r.bytes - dibAt, headerBytes);
  if (!noBitmap && !bits) return;
  if (f == 0x0F43) {
    const size_t at = out_.Begin(81);
    for (int32_t v : {0, 0, -1, -1, xd, yd, xs, ys, cxs, cys, 0, 0, 0, 0}) out_.I(v);
    out_.U(r.UP(2));
    out_.U(rop);
    out_.I(cxd);
    out_.I(cyd);
    BitmapBits(at, r.data + dibAt, r.bytes - dibAt, headerBytes, 48);
    out_.End(at);
    return;
  }
  const bool stretch = f == 0x0B41;
  const size_t at = out_.Begin(stretch ? 77 : 76);
  for (int32_t v : {0, 0, -1, -1, xd, yd, cxd, cyd}) out_.I(v);
  out_.U(rop);
  out_.I(xs);
  out_.I(ys);
  for (float v : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) out_.F(v);
  for (int i = 0; i < 6; ++i) out_.U(0);
  if (stretch) {
    out_.I(cxs);
    out_.I(cys);
  }
  if (bits) BitmapBits(at, r.data + dibAt, r.bytes - dibAt, headerBytes, 84);
  out_.End(at);
}

}  // namespace

bool TranslateWmf(const uint8_t* wmf, uint32_t size, const WmfTranslation& picture, std::vector<uint8_t>& emf) {
  Translator t(wmf, size, picture, emf);
  if (!t.Run()) {
    emf.clear();
    return false;
  }
  return true;
}

}  // namespace ZADADU
