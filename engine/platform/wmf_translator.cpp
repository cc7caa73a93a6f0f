#include "platform/wmf_translator.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <cmath>
#include <tuple>

#include "images/packed_dib_header.h"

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
  PackedDibHeader h;
  if (!ReadPackedDibHeader(dib, size, kDibRgbColors, h)) return false;
  const uint64_t total = h.RowsOffset();
  if (total >= size) return false;
  headerBytes = static_cast<uint32_t>(total);
  return true;
}

// The split of a bitmap record's packed bitmap; one whose header cannot be
// read is split where the header says it ends (12 bytes at least), so that
// the record goes on and its bitmap is told of as left out rather than
// vanishing unseen. False when no bits follow.
bool SplitRecordDib(const uint8_t* dib, uint32_t size, uint32_t& headerBytes) {
  if (SplitDib(dib, size, headerBytes)) return true;
  if (size <= 12) return false;
  headerBytes = std::min(std::max(U32(dib), uint32_t{12}), size - 1);
  return true;
}

// A device bitmap (Bitmap16) as a packed bitmap: its header, a colour
// table for one and four bits, and its rows turned bottom-up on four-byte
// boundaries. False when its size says more than the bytes hold or its
// depth is none that can be read without the device's palette.
bool Bitmap16ToDib(const uint8_t* p, uint32_t size, uint32_t bitsAt, std::vector<uint8_t>& dib,
                   uint32_t& headerBytes) {
  if (size < 10) return false;
  const int32_t width = I16(p + 2), height = I16(p + 4);
  const uint32_t widthBytes = U16(p + 6), planes = p[8], bits = p[9];
  if (width <= 0 || height <= 0 || planes != 1) return false;
  if (bits != 1 && bits != 4 && bits != 24 && bits != 32) return false;
  const uint64_t rowBytes = (uint64_t{static_cast<uint32_t>(width)} * bits + 7) / 8;
  if (widthBytes < rowBytes || bitsAt > size) return false;
  if (uint64_t{widthBytes} * static_cast<uint32_t>(height) > size - bitsAt) return false;
  const uint32_t table = bits == 1 ? 2 : bits == 4 ? 16 : 0;
  headerBytes = 40 + 4 * table;
  const uint64_t stride = (rowBytes + 3) / 4 * 4;
  dib.assign(headerBytes + stride * static_cast<uint32_t>(height), 0);
  EmfOut header(dib);
  const auto put32 = [&header](size_t at, uint32_t v) { header.Put(at, v); };
  put32(0, 40);
  put32(4, static_cast<uint32_t>(width));
  put32(8, static_cast<uint32_t>(height));
  dib[12] = 1;
  dib[14] = static_cast<uint8_t>(bits);
  put32(20, static_cast<uint32_t>(stride * static_cast<uint32_t>(height)));
  put32(32, table);
  // The sixteen colours of the standard display for four bits.
  static constexpr uint32_t kVga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                        0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                        0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  if (bits == 1) put32(44, 0xFFFFFF);
  if (bits == 4)
    for (uint32_t i = 0; i < 16; ++i) put32(40 + 4 * i, kVga[i]);
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(dib.data() + headerBytes + stride * static_cast<uint32_t>(height - 1 - y),
                p + bitsAt + uint64_t{widthBytes} * static_cast<uint32_t>(y), static_cast<size_t>(rowBytes));
  return true;
}

// The rectangles (left, top, right, bottom) of a Region object: its scans,
// each a band of left-right pairs. False when a scan leaves the record.
bool ReadRegion(const uint8_t* p, uint32_t size, std::vector<int32_t>& rects) {
  rects.clear();
  if (size < 22) return false;
  const uint32_t scans = U16(p + 10);
  uint64_t at = 22;
  for (uint32_t s = 0; s < scans; ++s) {
    if (at + 8 > size) return false;
    const uint32_t count = U16(p + at);
    const int32_t top = I16(p + at + 2), bottom = I16(p + at + 4);
    if (count % 2 || at + 6 + uint64_t{count} * 2 + 2 > size) return false;
    for (uint32_t i = 0; i + 1 < count; i += 2) {
      const int32_t left = I16(p + at + 6 + 2 * i), right = I16(p + at + 8 + 2 * i);
      if (left < right && top < bottom) rects.insert(rects.end(), {left, top, right, bottom});
    }
    at += 6 + uint64_t{count} * 2 + 2;
  }
  return true;
}

// Offsets and scalings a file repeats past the 32-bit range stay at its
// ends.
int32_t Saturated(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// What a WMF's records set of its device context and SAVEDC keeps: the
// window and viewport, and the spacing added to the advances of text
// (after each character, and over the breaks, spaces, of a line).
struct Mapping {
  int32_t mode = 8;
  int32_t wOrg[2] = {0, 0}, wExt[2] = {1, 1};
  int32_t vOrg[2] = {0, 0}, vExt[2] = {1, 1};
  int32_t charExtra = 0, breakExtra = 0, breakCount = 0;
  // The mapping as written (a number for each), and the region the clip
  // was last replaced by (its number; 0 for any other clip) with the
  // mapping it was written under.
  uint64_t written = 0, clip = 0, clipWritten = 0;

  bool operator==(const Mapping&) const = default;
};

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
  void SetDibToDevice(const WmfRecord& r);
  // The lowest free object slot, or -1 when the table is full.
  int32_t NewSlot(int kind);
  void CreateFont(const WmfRecord& r, int32_t slot);
  void DibBrush(const WmfRecord& r, int32_t slot);
  void PatternBrush(const WmfRecord& r);
  // A brush of a packed bitmap; a one-bit mono brush draws in the colours
  // of the time it fills with.
  void BrushRecord(int32_t slot, bool mono, uint32_t usage, const uint8_t* dib, uint32_t dibSize,
                   uint32_t headerBytes);
  void CreateRegion(const WmfRecord& r);
  // FILLREGION, FRAMEREGION, INVERTREGION, PAINTREGION, SELECTCLIPREGION.
  void RegionRecord(const WmfRecord& r);
  void SelectRegion(uint16_t slot);
  // Region data of the slot's rectangles, in the picture's device units
  // for the clip, as they stand for the painters (which the player maps
  // as it maps shapes).
  void RegionData(uint16_t slot, bool device, int32_t bounds[4]);
  void BitmapBits(size_t at, const uint8_t* dib, uint32_t dibSize, uint32_t headerBytes, uint32_t offBmiField);
  // The mapping records that give the WMF's window and viewport inside the
  // picture's frame.
  // Works out the emitted window and viewport of the mapping, and writes
  // them when `emit`.
  void EmitMapping(bool emit = true);
  void DeviceUnits(double x, double y, double& dx, double& dy) const;
  // True, and the translation failed, when that many bytes more would
  // pass the limit: nothing of them is written.
  bool WouldPassLimit(uint64_t more) {
    tooLarge_ = tooLarge_ || (picture_.limit && out_.bytes.size() + more > picture_.limit);
    return tooLarge_;
  }

  const uint8_t* wmf_;
  uint32_t size_;
  WmfTranslation picture_;
  EmfOut out_;
  uint16_t objectCount_ = 0;
  // Kind of each slot: 0 free, 1 an EMF object, 2 held without one, 3 a
  // region (kept here: EMF has no region objects).
  std::vector<int> slots_;
  std::vector<std::vector<int32_t>> regions_;
  // A number for each region made, so that one selected again over the
  // same clip, under the same mapping, writes nothing.
  std::vector<uint64_t> regionIds_;
  uint64_t lastId_ = 0;
  // The region data of a slot selected as the clip, in device units, and
  // the mapping it was made under: selected again, it is copied.
  std::vector<std::vector<uint8_t>> clipData_;
  std::vector<uint64_t> clipDataWritten_;
  bool tooLarge_ = false;
  // Region data written by the painters so far.
  uint64_t painted_ = 0;
  Mapping map_;
  // The saved mappings as runs of equal ones: a file saving again and
  // again without changing the mapping keeps one entry, not one a save.
  struct SavedRun {
    Mapping map;
    size_t count;
  };
  std::vector<SavedRun> saved_;
  size_t savedDepth_ = 0;
  // The WMF device rectangle the frame shows (left, top, width, height,
  // the sizes positive) and the frame's size in pixels of the reference
  // device.
  double device_[4] = {0, 0, 1, 1};
  double frame_[2] = {1, 1};
  // What the emitted window and viewport are: logical to device units.
  double emfWin_[4] = {0, 0, 1, 1}, emfView_[4] = {0, 0, 1, 1};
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
  regions_.assign(objectCount_, {});
  regionIds_.assign(objectCount_, 0);
  clipData_.assign(objectCount_, {});
  clipDataWritten_.assign(objectCount_, 0);

  // The window the picture shows: the first one the records set, else the
  // placeable box; and the first viewport, which places that window on the
  // device.
  bool haveWindow = false, haveOrigin = false, haveViewport = false, haveViewOrigin = false;
  int32_t winX = 0, winY = 0, extX = 0, extY = 0, viewX = 0, viewY = 0, viewCx = 0, viewCy = 0;
  Walk([&](const WmfRecord& r) {
    if (!r.Has(2)) return;
    if (r.function == 0x020C && !haveWindow && r.P(0) != 0 && r.P(1) != 0) {
      extY = r.P(0), extX = r.P(1);
      haveWindow = true;
    } else if (r.function == 0x020B && !haveOrigin) {
      winY = r.P(0), winX = r.P(1);
      haveOrigin = true;
    } else if (r.function == 0x020E && !haveViewport && r.P(0) != 0 && r.P(1) != 0) {
      viewCy = r.P(0), viewCx = r.P(1);
      haveViewport = true;
    } else if (r.function == 0x020D && !haveViewOrigin) {
      viewY = r.P(0), viewX = r.P(1);
      haveViewOrigin = true;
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
  // Without a viewport the window falls on the frame the right way up,
  // whichever way its extents point.
  if (!haveViewport) viewCx = std::abs(extX), viewCy = std::abs(extY);
  int64_t cx = picture_.xExt, cy = picture_.yExt;
  if (cx <= 0 || cy <= 0) {
    // No size given: the window's units taken as pixels at 96 per inch.
    cx = std::max<int64_t>(1, int64_t{std::abs(extX)} * 2540 / 96);
    cy = std::max<int64_t>(1, int64_t{std::abs(extY)} * 2540 / 96);
  }
  // The screen as reference device, 96 pixels per inch (1,920 x 1,440
  // pixels, 508 x 381 mm), as the system converts: bitmap brushes keep
  // their size in its pixels, and regions fall on them.
  constexpr int32_t kScreenPx[2] = {1920, 1440}, kScreenMm[2] = {508, 381};
  const double px = double(cx) * 96 / 2540, py = double(cy) * 96 / 2540;

  // The frame shows the device rectangle the first window falls on, the
  // right way up as the viewport turns it.
  device_[0] = std::min(double(viewX), double(viewX) + viewCx);
  device_[1] = std::min(double(viewY), double(viewY) + viewCy);
  device_[2] = std::abs(double(viewCx));
  device_[3] = std::abs(double(viewCy));
  frame_[0] = px, frame_[1] = py;
  map_.wOrg[0] = winX, map_.wOrg[1] = winY, map_.wExt[0] = extX, map_.wExt[1] = extY;
  map_.vOrg[0] = viewX, map_.vOrg[1] = viewY, map_.vExt[0] = viewCx, map_.vExt[1] = viewCy;

  std::vector<uint8_t>& b = out_.bytes;
  b.assign(kEmfHeaderBytes, 0);
  out_.records = 1;
  EmitMapping();
  if (!picture_.headerOnly) {
    Walk([&](const WmfRecord& r) {
      if (tooLarge_) return;
      Record(r);
      tooLarge_ = tooLarge_ || (picture_.limit && b.size() > picture_.limit);
    });
  }
  if (tooLarge_) return false;
  out_.Rec(14, {0, 16, 20});

  out_.Put(0, 1);
  out_.Put(4, kEmfHeaderBytes);
  const int32_t header[] = {0, 0, static_cast<int32_t>(std::max(1.0, std::round(px))),
                            static_cast<int32_t>(std::max(1.0, std::round(py))), 0, 0, static_cast<int32_t>(cx),
                            static_cast<int32_t>(cy)};
  for (int i = 0; i < 8; ++i) out_.Put(8 + 4 * i, static_cast<uint32_t>(header[i]));
  out_.Put(40, 0x464D4520);
  out_.Put(44, 0x10000);
  out_.Put(48, static_cast<uint32_t>(b.size()));
  out_.Put(52, out_.records);
  out_.Put(56, static_cast<uint32_t>(objectCount_) + 1);
  for (int i = 0; i < 2; ++i) {
    out_.Put(72 + 4 * i, static_cast<uint32_t>(kScreenPx[i]));
    out_.Put(80 + 4 * i, static_cast<uint32_t>(kScreenMm[i]));
    out_.Put(100 + 4 * i, static_cast<uint32_t>(kScreenMm[i]) * 1000);
  }
  return true;
}

void Translator::EmitMapping(bool emit) {
  double we[2], ve[2];
  const int32_t mode = map_.mode;
  if (mode == 7 || mode == 8) {
    we[0] = map_.wExt[0], we[1] = map_.wExt[1], ve[0] = map_.vExt[0], ve[1] = map_.vExt[1];
  } else if (mode == 1) {
    we[0] = we[1] = ve[0] = ve[1] = 1;
  } else {
    // The metric and English modes, y up, on the device: a placeable
    // file's units per inch, else the screen's 96.
    static constexpr double kPerInch[7] = {0, 0, 254, 2540, 100, 1000, 1440};
    const double device = picture_.placeable && picture_.unitsPerInch ? picture_.unitsPerInch : 96;
    we[0] = we[1] = kPerInch[mode];
    ve[0] = device, ve[1] = -device;
  }
  // Device units per logical unit. Isotropic: the window is widened
  // around its centre in device units, as the player does, until both
  // scales are the smaller one; what is written is then anisotropic, so
  // that the player, the regions and the shapes share this one mapping.
  double scale[2] = {ve[0] / we[0], ve[1] / we[1]};
  double origin[2] = {double(map_.vOrg[0]), double(map_.vOrg[1])};
  if (mode == 7) {
    const int small = std::abs(scale[1]) <= std::abs(scale[0]) ? 1 : 0, large = 1 - small;
    const double m = std::abs(scale[large] / scale[small]) * we[large];
    scale[large] = std::copysign(std::abs(scale[small]), scale[large]);
    origin[large] -= (we[large] - m) / 2 * scale[large];
  }
  // The viewport in frame units; the window extent multiplied so that the
  // viewport extent keeps its precision in whole numbers.
  double view[4];
  for (int i = 0; i < 2; ++i) {
    const double toFrame = frame_[i] / device_[2 + i];
    view[i] = (origin[i] - device_[i]) * toFrame;
    view[2 + i] = scale[i] * we[i] * toFrame;
  }
  const double largestView = std::max({std::abs(view[2]), std::abs(view[3]), 1e-9});
  const double largestWindow = std::max(std::abs(we[0]), std::abs(we[1]));
  const double k = std::max(1.0, std::floor(std::min(16777216.0 / largestView, 1073741824.0 / largestWindow)));
  auto whole = [](double v) {
    return static_cast<int32_t>(std::clamp(std::round(v), -2147483647.0, 2147483647.0));
  };
  emfWin_[0] = map_.wOrg[0], emfWin_[1] = map_.wOrg[1];
  for (int i = 0; i < 2; ++i) {
    emfWin_[2 + i] = whole(we[i] * k);
    emfView_[i] = whole(view[i]);
    emfView_[2 + i] = whole(view[2 + i] * k);
    if (emfView_[2 + i] == 0) emfView_[2 + i] = view[2 + i] < 0 ? -1 : 1;
  }
  if (!emit) return;
  map_.written = ++lastId_;
  out_.Rec(17, {8});
  out_.Rec(10, {map_.wOrg[0], map_.wOrg[1]});
  out_.Rec(9, {whole(emfWin_[2]), whole(emfWin_[3])});
  out_.Rec(12, {whole(emfView_[0]), whole(emfView_[1])});
  out_.Rec(11, {whole(emfView_[2]), whole(emfView_[3])});
}

void Translator::DeviceUnits(double x, double y, double& dx, double& dy) const {
  dx = (x - emfWin_[0]) * emfView_[2] / emfWin_[2] + emfView_[0];
  dy = (y - emfWin_[1]) * emfView_[3] / emfWin_[3] + emfView_[1];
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
      if (!saved_.empty() && saved_.back().map == map_)
        ++saved_.back().count;
      else
        saved_.push_back({map_, 1});
      ++savedDepth_;
      out_.Rec(33, {});
      return;
    case 0x0127: {  // RESTOREDC
      if (!r.Has(1)) return;
      // Negative: that many levels back; positive: the level of that number.
      const int32_t n = r.P(0);
      const size_t keep = n < 0 ? (size_t(-n) <= savedDepth_ ? savedDepth_ - size_t(-n) : SIZE_MAX)
                                : (n > 0 && size_t(n) <= savedDepth_ ? size_t(n) - 1 : SIZE_MAX);
      if (keep == SIZE_MAX) return;
      // The player goes back by a count of levels.
      const int32_t back = -static_cast<int32_t>(savedDepth_ - keep);
      // The mapping of level keep: the run the last level taken off is in.
      for (size_t off = savedDepth_ - keep; off > 0;) {
        SavedRun& run = saved_.back();
        map_ = run.map;
        const size_t taken = std::min(off, run.count);
        run.count -= taken;
        off -= taken;
        if (run.count == 0) saved_.pop_back();
      }
      savedDepth_ = keep;
      EmitMapping(false);
      out_.Rec(34, {back});
      return;
    }
    // The mapping, inside the picture's frame.
    case 0x0103:  // SETMAPMODE
      if (!r.Has(1) || r.UP(0) < 1 || r.UP(0) > 8) return;
      map_.mode = r.UP(0);
      EmitMapping();
      return;
    case 0x020B:  // SETWINDOWORG
    case 0x020F:  // OFFSETWINDOWORG
    case 0x020D:  // SETVIEWPORTORG
    case 0x0211: {  // OFFSETVIEWPORTORG
      if (!r.Has(2)) return;
      int32_t* org = (r.function == 0x020B || r.function == 0x020F) ? map_.wOrg : map_.vOrg;
      const bool offset = r.function == 0x020F || r.function == 0x0211;
      org[0] = Saturated((offset ? int64_t{org[0]} : 0) + r.P(1));
      org[1] = Saturated((offset ? int64_t{org[1]} : 0) + r.P(0));
      EmitMapping();
      return;
    }
    case 0x020C:  // SETWINDOWEXT
    case 0x020E:  // SETVIEWPORTEXT
      if (!r.Has(2) || r.P(0) == 0 || r.P(1) == 0) return;
      (r.function == 0x020C ? map_.wExt : map_.vExt)[0] = r.P(1);
      (r.function == 0x020C ? map_.wExt : map_.vExt)[1] = r.P(0);
      EmitMapping();
      return;
    case 0x0410:  // SCALEWINDOWEXT
    case 0x0412: {  // SCALEVIEWPORTEXT
      if (!r.Has(4) || r.P(0) == 0 || r.P(2) == 0) return;
      int32_t* ext = r.function == 0x0410 ? map_.wExt : map_.vExt;
      const int32_t x = Saturated(int64_t{ext[0]} * r.P(3) / r.P(2));
      const int32_t y = Saturated(int64_t{ext[1]} * r.P(1) / r.P(0));
      if (x == 0 || y == 0) return;
      ext[0] = x, ext[1] = y;
      EmitMapping();
      return;
    }
    // Text spacing, folded into the advances.
    case 0x0108: if (r.Has(1)) map_.charExtra = r.P(0); return;  // SETTEXTCHAREXTRA
    case 0x020A:  // SETTEXTJUSTIFICATION
      if (r.Has(2)) map_.breakCount = r.P(0), map_.breakExtra = r.P(1);
      return;
    // Drawing.
    case 0x0214: if (r.Has(2)) out_.Rec(27, {r.P(1), r.P(0)}); return;  // MOVETO
    case 0x0213: if (r.Has(2)) out_.Rec(54, {r.P(1), r.P(0)}); return;  // LINETO
    case 0x041B:  // RECTANGLE
    case 0x0418:  // ELLIPSE
    case 0x0416:  // INTERSECTCLIPRECT
    case 0x0415:  // EXCLUDECLIPRECT
      if (!r.Has(4)) return;
      if (r.function == 0x0416 || r.function == 0x0415) map_.clip = 0;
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
    case 0x0220:  // OFFSETCLIPRGN
      if (!r.Has(2)) return;
      map_.clip = 0;
      out_.Rec(26, {r.P(1), r.P(0)});
      return;
    case 0x0324: Points(r, 86); return;                                  // POLYGON
    case 0x0325: Points(r, 87); return;                                  // POLYLINE
    case 0x0538: PolyPolygon(r); return;
    case 0x0521: Text(r, false); return;
    case 0x0A32: Text(r, true); return;
    case 0x0940:  // DIBBITBLT
    case 0x0B41:  // DIBSTRETCHBLT
    case 0x0F43:  // STRETCHDIB
    case 0x061D:  // PATBLT
    case 0x0922:  // BITBLT
    case 0x0B23:  // STRETCHBLT
      Blt(r);
      return;
    case 0x0D33: SetDibToDevice(r); return;
    // Objects, numbered by the lowest free slot.
    case 0x02FA: {  // CREATEPENINDIRECT
      const int32_t slot = NewSlot(r.Has(5) ? 1 : 2);
      if (slot >= 0 && r.Has(5))
        out_.Rec(38, {slot + 1, r.UP(0), r.P(1), r.P(2), static_cast<int32_t>(r.Colour(3))});
      return;
    }
    case 0x02FC: {  // CREATEBRUSHINDIRECT
      // Solid, null, hatched with one of the six hatches, and indexed (its
      // colour taken as it stands) make a brush; the pattern styles name a
      // bitmap the record cannot carry and make none, so the brush in use
      // stays when the slot is selected.
      uint32_t style = r.Has(4) ? r.UP(0) : 3;
      if (style == 4) style = 0;
      const bool made = style <= 1 || (style == 2 && r.UP(3) <= 5);
      const int32_t slot = NewSlot(made ? 1 : 2);
      if (slot < 0 || !made) return;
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
      const bool dib = r.Has(2) && SplitDib(r.data + 4, r.bytes - 4, headerBytes);
      const int32_t slot = NewSlot(dib ? 1 : 2);
      if (slot >= 0 && dib) DibBrush(r, slot);
      return;
    }
    case 0x01F9: PatternBrush(r); return;  // CREATEPATTERNBRUSH (a device bitmap)
    case 0x06FF: CreateRegion(r); return;
    case 0x0228:  // FILLREGION
    case 0x0429:  // FRAMEREGION
    case 0x012A:  // INVERTREGION
    case 0x012B:  // PAINTREGION
    case 0x012C:  // SELECTCLIPREGION
      RegionRecord(r);
      return;
    case 0x012D:  // SELECTOBJECT
    case 0x0234:  // SELECTPALETTE
    case 0x01F0: {  // DELETEOBJECT
      if (!r.Has(1)) return;
      const uint16_t index = r.UP(0);
      if (index >= slots_.size() || slots_[index] == 0) return;
      const int kind = slots_[index];
      if (r.function == 0x01F0) {
        slots_[index] = 0;
        if (kind == 3) regions_[index].clear(), regionIds_[index] = 0, clipData_[index].clear();
      }
      // A selected region clips as SELECTCLIPREGION does.
      if (kind == 3 && r.function == 0x012D) SelectRegion(index);
      if (kind == 1) out_.Rec(r.function == 0x012D ? 37 : r.function == 0x0234 ? 48 : 40, {index + 1});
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
  // An opaque record without characters is kept: it is how programs fill
  // a rectangle in the background colour.
  const bool opaqueFill = extended && (options & 0x2) != 0;
  if (count < 0 || (count == 0 && !opaqueFill)) return;
  const uint64_t padded = (static_cast<uint64_t>(count) + 1) / 2 * 2;
  if (stringAt + padded > r.bytes) return;
  if (!extended) {
    if (stringAt + padded + 4 > r.bytes) return;
    y = I16(r.data + stringAt + padded);
    x = I16(r.data + stringAt + padded + 2);
  }
  // Advances follow the string of an extended record when all are there.
  const bool advances =
      extended && count > 0 && stringAt + padded + uint64_t{static_cast<uint32_t>(count)} * 2 <= r.bytes;
  const uint32_t n = static_cast<uint32_t>(count);
  const uint32_t stringOffset = 76, stringBytes = (n + 3) / 4 * 4;
  const size_t at = out_.Begin(83);
  for (int32_t v : {0, 0, -1, -1}) out_.I(v);
  // Compatible mode; the scales say only that a y-up mapping turns the
  // text (an x scale under one would narrow it).
  out_.U(1);
  out_.F(0);
  out_.F(emfView_[3] / emfWin_[3] < 0 ? -1.0f : 0.0f);
  out_.I(x);
  out_.I(y);
  out_.U(n);
  out_.U(stringOffset);
  out_.U(options);
  for (int32_t v : rect) out_.I(v);
  out_.U(advances ? stringOffset + stringBytes : 0);
  out_.Raw(r.data + stringAt, n);
  while ((out_.bytes.size() - at) % 4) out_.bytes.push_back(0);
  if (advances) {
    // Character extra after every character, the justification's extra
    // shared over the spaces, the remainder to the first ones.
    uint32_t breaks = 0;
    for (uint32_t i = 0; i < n; ++i) {
      int64_t advance = int64_t{I16(r.data + stringAt + padded + 2 * i)} + map_.charExtra;
      if (r.data[stringAt + i] == ' ' && map_.breakCount > 0) {
        const int32_t rest = map_.breakExtra % map_.breakCount;
        advance += map_.breakExtra / map_.breakCount + (breaks < static_cast<uint32_t>(std::abs(rest)) ? (rest < 0 ? -1 : 1) : 0);
        ++breaks;
      }
      out_.I(static_cast<int32_t>(advance));
    }
  }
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
  // A pattern style is a device bitmap the recording made packed: one bit
  // of it draws in the colours of the time it fills with.
  const uint32_t bits = U16(dib + (U32(dib) == 12 ? 10 : 14));
  const bool pattern = r.UP(0) == 3;
  BrushRecord(slot, pattern && bits == 1, pattern ? 0 : r.UP(1), dib, dibSize, headerBytes);
}

void Translator::BrushRecord(int32_t slot, bool mono, uint32_t usage, const uint8_t* dib, uint32_t dibSize,
                             uint32_t headerBytes) {
  const size_t at = out_.Begin(mono ? 93 : 94);
  out_.I(slot + 1);
  out_.U(usage);
  for (int i = 0; i < 4; ++i) out_.U(0);
  BitmapBits(at, dib, dibSize, headerBytes, 16);
  out_.End(at);
}

void Translator::PatternBrush(const WmfRecord& r) {
  // The Bitmap16 header with its bits pointer, 18 reserved bytes, the rows.
  std::vector<uint8_t> dib;
  uint32_t headerBytes = 0;
  const bool bits = Bitmap16ToDib(r.data, r.bytes, 32, dib, headerBytes);
  const int32_t slot = NewSlot(bits ? 1 : 2);
  if (slot < 0 || !bits) return;
  BrushRecord(slot, dib[14] == 1, 0, dib.data(), static_cast<uint32_t>(dib.size()), headerBytes);
}

void Translator::CreateRegion(const WmfRecord& r) {
  std::vector<int32_t> rects;
  const bool read = ReadRegion(r.data, r.bytes, rects);
  const int32_t slot = NewSlot(read ? 3 : 2);
  if (slot >= 0 && read) {
    regions_[static_cast<size_t>(slot)] = std::move(rects);
    regionIds_[static_cast<size_t>(slot)] = ++lastId_;
    clipData_[static_cast<size_t>(slot)].clear();
  }
}

void Translator::RegionData(uint16_t slot, bool device, int32_t bounds[4]) {
  const std::vector<int32_t>& rects = regions_[slot];
  const size_t at = out_.bytes.size();
  for (uint32_t v : {32u, 1u, static_cast<uint32_t>(rects.size() / 4), static_cast<uint32_t>(rects.size() * 4)})
    out_.U(v);
  for (int i = 0; i < 4; ++i) out_.I(0);
  double box[4] = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (size_t i = 0; i + 3 < rects.size(); i += 4) {
    double x0 = rects[i], y0 = rects[i + 1], x1 = rects[i + 2], y1 = rects[i + 3];
    if (device) {
      DeviceUnits(x0, y0, x0, y0);
      DeviceUnits(x1, y1, x1, y1);
    }
    const double d[4] = {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
    for (int k = 0; k < 4; ++k) {
      const int32_t v = static_cast<int32_t>(std::clamp(std::round(d[k]), -1e9, 1e9));
      out_.I(v);
      box[k] = k < 2 ? std::min(box[k], double(v)) : std::max(box[k], double(v));
    }
  }
  for (int k = 0; k < 4; ++k) {
    bounds[k] = rects.empty() ? 0 : static_cast<int32_t>(box[k]);
    out_.Put(at + 16 + 4 * static_cast<size_t>(k), static_cast<uint32_t>(bounds[k]));
  }
}

void Translator::SelectRegion(uint16_t slot) {
  // The same region over the same mapping is the clip already.
  if (map_.clip == regionIds_[slot] && map_.clipWritten == map_.written) return;
  if (WouldPassLimit(regions_[slot].size() * 4 + 64)) return;
  map_.clip = regionIds_[slot], map_.clipWritten = map_.written;
  const size_t at = out_.Begin(75);
  out_.U(static_cast<uint32_t>(32 + regions_[slot].size() * 4));
  out_.U(5);  // the region replaces the clip
  std::vector<uint8_t>& data = clipData_[slot];
  if (clipDataWritten_[slot] == map_.written && !data.empty()) {
    out_.Raw(data.data(), data.size());
  } else {
    const size_t from = out_.bytes.size();
    int32_t bounds[4];
    RegionData(slot, true, bounds);
    data.assign(out_.bytes.begin() + static_cast<std::ptrdiff_t>(from), out_.bytes.end());
    clipDataWritten_[slot] = map_.written;
  }
  out_.End(at);
}

void Translator::RegionRecord(const WmfRecord& r) {
  const uint16_t f = r.function;
  const uint32_t words = f == 0x0429 ? 4 : f == 0x0228 ? 2 : 1;
  if (!r.Has(words)) return;
  const uint16_t region = r.UP(0);
  if (region >= slots_.size() || slots_[region] != 3) return;
  if (f == 0x012C) {
    SelectRegion(region);
    return;
  }
  const uint16_t brush = words >= 2 ? r.UP(1) : 0;
  if (words >= 2 && (brush >= slots_.size() || slots_[brush] != 1)) return;
  if (WouldPassLimit(regions_[region].size() * 4 + 128)) return;
  painted_ += regions_[region].size() * 4;
  if (picture_.paintLimit && painted_ > picture_.paintLimit) {
    tooLarge_ = true;
    return;
  }
  // The painters select the brush they are given; the page's own brush,
  // and for inverting the raster operation, come back after.
  out_.Rec(33, {});
  if (f == 0x012A) {
    out_.Rec(20, {6});                                 // the inverse of the page
    out_.Rec(37, {static_cast<int32_t>(0x80000004)});  // any brush: its colour is not used
  }
  const uint32_t type = f == 0x0228 ? 71 : f == 0x0429 ? 72 : 74;
  const size_t at = out_.Begin(type);
  for (int i = 0; i < 4; ++i) out_.I(0);
  out_.U(static_cast<uint32_t>(32 + regions_[region].size() * 4));
  if (type != 74) out_.U(brush + 1u);
  if (type == 72) {
    out_.I(std::max<int32_t>(1, std::abs(r.P(3))));
    out_.I(std::max<int32_t>(1, std::abs(r.P(2))));
  }
  int32_t bounds[4];
  RegionData(region, false, bounds);
  for (int k = 0; k < 4; ++k) out_.Put(at + 8 + 4 * static_cast<size_t>(k), static_cast<uint32_t>(bounds[k]));
  out_.End(at);
  out_.Rec(34, {-1});
}

void Translator::SetDibToDevice(const WmfRecord& r) {
  uint32_t headerBytes = 0;
  if (!r.Has(9) || !SplitRecordDib(r.data + 18, r.bytes - 18, headerBytes)) return;
  const size_t at = out_.Begin(80);
  for (int32_t v : std::initializer_list<int32_t>{0, 0, -1, -1, r.P(8), r.P(7), r.P(4), r.P(3), r.P(6), r.P(5), 0, 0, 0, 0})
    out_.I(v);
  out_.U(r.UP(0));
  out_.U(r.UP(2));
  out_.U(r.UP(1));
  BitmapBits(at, r.data + 18, r.bytes - 18, headerBytes, 48);
  out_.End(at);
}

void Translator::Blt(const WmfRecord& r) {
  const uint16_t f = r.function;
  // Without a bitmap the record holds one reserved word more than its
  // function's parameter count says.
  const bool noBitmap = f == 0x061D || (f != 0x0F43 && r.bytes == static_cast<uint32_t>(f >> 8) * 2);
  // BITBLT and STRETCHBLT carry a device bitmap (Bitmap16), the others a
  // packed one.
  const bool device = f == 0x0922 || f == 0x0B23;
  int32_t xd, yd, cxd, cyd, xs = 0, ys = 0, cxs = 0, cys = 0;
  const uint32_t rop = r.Has(2) ? U32(r.data) : 0;
  uint32_t dibAt = 0;
  if (f == 0x061D) {
    if (!r.Has(6)) return;
    cyd = r.P(2), cxd = r.P(3), yd = r.P(4), xd = r.P(5);
  } else if (f == 0x0940 || f == 0x0922) {
    const uint32_t k = noBitmap ? 1 : 0;
    if (!r.Has(8 + k)) return;
    ys = r.P(2), xs = r.P(3), cyd = r.P(4 + k), cxd = r.P(5 + k), yd = r.P(6 + k), xd = r.P(7 + k);
    cxs = cxd, cys = cyd;
    dibAt = 16;
  } else if (f == 0x0B41 || f == 0x0B23) {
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
  const uint8_t* dib = r.data + dibAt;
  uint32_t dibSize = dibAt < r.bytes ? r.bytes - dibAt : 0;
  std::vector<uint8_t> converted;
  bool bits = false;
  if (!noBitmap && dibSize > 0) {
    if (device) {
      bits = Bitmap16ToDib(dib, dibSize, 10, converted, headerBytes);
      dib = converted.data(), dibSize = static_cast<uint32_t>(converted.size());
    } else {
      bits = SplitRecordDib(dib, dibSize, headerBytes);
    }
  }
  if (!noBitmap && !bits) return;
  if (f == 0x0F43) {
    const size_t at = out_.Begin(81);
    for (int32_t v : {0, 0, -1, -1, xd, yd, xs, ys, cxs, cys, 0, 0, 0, 0}) out_.I(v);
    out_.U(r.UP(2));
    out_.U(rop);
    out_.I(cxd);
    out_.I(cyd);
    BitmapBits(at, dib, dibSize, headerBytes, 48);
    out_.End(at);
    return;
  }
  const bool stretch = f == 0x0B41 || f == 0x0B23;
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
  if (bits) BitmapBits(at, dib, dibSize, headerBytes, 84);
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
