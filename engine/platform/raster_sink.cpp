#include "platform/raster_sink.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "fonts/font.h"
#include "foundation/alloc.h"
#include "foundation/deferred_compress.h"
#include "foundation/device_color.h"
#include "foundation/number_parse.h"
#include "images/image.h"
#include "images/image_errors.h"
#include "metafile/bitmap_pattern.h"
#include "metafile/clip_region.h"
#include "metafile/dc_state.h"
#include "metafile/emf_records.h"
#include "metafile/gpc_polygon.h"
#include "metafile/metafile_bitmap.h"
#include "platform/font_config.h"

namespace ZADADU {

namespace {

// Italic emulation: tan 15 degrees.
constexpr double kItalicSkew = 0.2679491;
// Bytes of one band of an operand's layer (see Combine).
constexpr size_t kLayerBandBytes = size_t{1} << 20;
// The half width of the widest pen stroked, in farthest distances from
// the stroked path's box to the bitmap: a bevel where a line turns by an
// angle a reaches cos(a / 2) of the half width from its corner, so turns
// up to 172 degrees cover all they can.
constexpr double kStrokeReach = 16;
// The farthest from the origin cairo's bound of a stroke may reach, in
// pixels: its coordinates hold 2^23.
constexpr double kCairoReach = 0.9 * (1 << 23);
constexpr double kMaxMiterLimit = 1024;

// A Windows RGB value as cairo's pixel word (0x00RRGGBB).
uint32_t ToPixel(uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

void SetSourceColour(cairo_t* cr, uint32_t c) {
  cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
}

cairo_pattern_t* SolidPattern(uint32_t c) {
  return cairo_pattern_create_rgb((c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
}

// An opaque solid pattern's colour as cairo's pixel word.
bool SolidPixel(cairo_pattern_t* pattern, uint32_t& pixel) {
  double r, g, b, a;
  if (cairo_pattern_get_rgba(pattern, &r, &g, &b, &a) != CAIRO_STATUS_SUCCESS || a < 1) return false;
  const auto byte = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  pixel = 0xFF000000u | (byte(r) << 16) | (byte(g) << 8) | byte(b);
  return true;
}

// The index byte of a ROP2 mode as a ternary operation that ignores the
// source: bit (p, s, d) of the result is bit (p, d) of the mode's table.
uint8_t Rop2Index(int32_t mode) {
  if (mode < 1 || mode > 16) mode = 13;
  const uint32_t table = static_cast<uint32_t>(mode - 1);
  uint8_t index = 0;
  for (int i = 0; i < 8; ++i) {
    const int p = (i >> 2) & 1, d = i & 1;
    if ((table >> ((p << 1) | d)) & 1) index |= static_cast<uint8_t>(1 << i);
  }
  return index;
}

// An operation index as one mask per combination (p, s, d), made once for
// a whole area: applying it then has no branch per pixel.
struct RopMasks {
  uint32_t m[8];
  explicit RopMasks(uint8_t index) {
    for (int i = 0; i < 8; ++i) m[i] = ((index >> i) & 1) ? 0xFFFFFFFFu : 0;
  }
  uint32_t Apply(uint32_t p, uint32_t s, uint32_t d) const {
    const uint32_t np = ~p, ns = ~s, nd = ~d;
    return ((m[0] & np & ns & nd) | (m[1] & np & ns & d) | (m[2] & np & s & nd) | (m[3] & np & s & d) |
            (m[4] & p & ns & nd) | (m[5] & p & ns & d) | (m[6] & p & s & nd) | (m[7] & p & s & d)) &
           0xFFFFFF;
  }
};

// True when none of eight layer pixels has alpha of 128 or more: the top
// bit of each alpha clear.
inline bool NoneCovered(const uint32_t* px) {
  uint64_t a, b, c, d;
  std::memcpy(&a, px, 8);
  std::memcpy(&b, px + 2, 8);
  std::memcpy(&c, px + 4, 8);
  std::memcpy(&d, px + 6, 8);
  return ((a | b | c | d) & 0x8000000080000000ull) == 0;
}
inline bool NoneCovered(const uint8_t* alpha) {
  uint64_t a;
  std::memcpy(&a, alpha, 8);
  return (a & 0x8080808080808080ull) == 0;
}
inline bool Covered(uint32_t pixel) { return (pixel >> 24) >= 128; }
inline bool Covered(uint8_t alpha) { return alpha >= 128; }

// Calls apply(x) for each covered pixel of a layer row from xs to xe. A
// stroke's layer is mostly empty: runs of eight uncovered pixels are
// passed at once.
template <class Pixel, class Apply>
void EachCovered(const Pixel* cover, int32_t xs, int32_t xe, Apply&& apply) {
  for (int32_t x = xs; x < xe; ++x) {
    if (x + 8 <= xe && NoneCovered(cover + x)) {
      x += 7;
      continue;
    }
    if (Covered(cover[x])) apply(x);
  }
}

uint32_t ApplyIndex(uint8_t index, uint32_t p, uint32_t s, uint32_t d) { return RopMasks(index).Apply(p, s, d); }

bool UsesPattern(uint8_t index) { return ((index >> 4) & 0x0F) != (index & 0x0F); }
bool UsesSource(uint8_t index) {
  return ((index >> 2) & 0x33) != (index & 0x33);
}

// The image repeated without smoothing; the pattern keeps its own
// reference.
cairo_pattern_t* TilePattern(cairo_surface_t* image) {
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
  cairo_surface_destroy(image);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
  return pattern;
}

// The rectangle (x1, y1) - (x2, y2) mapped through m as a new closed path.
void AddMappedQuad(cairo_t* cr, const PDFMatrix& m, double x1, double y1, double x2, double y2) {
  double xs[4] = {x1, x2, x2, x1}, ys[4] = {y1, y1, y2, y2};
  cairo_new_path(cr);
  for (int i = 0; i < 4; ++i) {
    m.TransformPoint(xs[i], ys[i]);
    if (i == 0)
      cairo_move_to(cr, xs[i], ys[i]);
    else
      cairo_line_to(cr, xs[i], ys[i]);
  }
  cairo_close_path(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

// An image read for its pixels alone: nothing is prepared for a PDF file.
class PixelsOnly final : public CImage {
 public:
  EngineResult PrepareForOutput() override { return 0; }
};

cairo_matrix_t ToCairo(const PDFMatrix& m) {
  cairo_matrix_t c;
  cairo_matrix_init(&c, m.a, m.b, m.c, m.d, m.e, m.f);
  return c;
}

// The numbers of a PDF dash operator: "[a b ...] phase d".
void ParseDash(const uint8_t* text, int32_t n, std::vector<double>& dashes, double& phase) {
  std::string s(reinterpret_cast<const char*>(text), static_cast<size_t>(n));
  dashes.clear();
  phase = 0;
  const size_t open = s.find('['), close = s.find(']');
  if (open == std::string::npos || close == std::string::npos || close < open) return;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s.c_str()) + open + 1;
  const uint8_t* end = reinterpret_cast<const uint8_t*>(s.c_str()) + close;
  while (p < end) {
    const uint8_t* next = p;
    double v = 0;
    if (!ParseDouble(p, end, &v, &next) || next == p) {
      ++p;
      continue;
    }
    if (std::isfinite(v) && v >= 0) dashes.push_back(v);
    p = next;
  }
  const uint8_t* after = reinterpret_cast<const uint8_t*>(s.c_str()) + close + 1;
  const uint8_t* sEnd = reinterpret_cast<const uint8_t*>(s.c_str()) + s.size();
  while (after < sEnd && *after == ' ') ++after;
  if (!ParseDouble(after, sEnd, &phase, nullptr)) phase = 0;
  if (!std::isfinite(phase)) phase = 0;
  double total = 0;
  for (double v : dashes) total += v;
  if (!(total > 0)) dashes.clear();
}

}  // namespace

uint32_t ApplyRop2(int32_t mode, uint32_t p, uint32_t d) { return ApplyIndex(Rop2Index(mode), p, 0, d); }

uint32_t ApplyRop3(uint32_t rop, uint32_t p, uint32_t s, uint32_t d) {
  return ApplyIndex(static_cast<uint8_t>((rop >> 16) & 0xFF), p, s, d);
}

CRasterSink::CRasterSink(int32_t width, int32_t height, double pointScale)
    : width_(width), height_(height), pointScale_(pointScale > 0 ? pointScale : 1) {
  if (width <= 0 || height <= 0) return;
  // The sink's own memory, white from the start (all bits set: the unused
  // fourth byte of a pixel does not matter), touched once; BgrRows turns it
  // into rows in place.
  const int32_t stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
  if (stride <= 0) return;
  const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(height);
  // The last page given to the workers is compressed first: a job holds
  // the page it draws, not that and another.
  SettleLastLargeDeferred();
  pixels_.reset(static_cast<uint8_t*>(MemAllocKept(bytes, 0xFF)));
  if (!pixels_) return;
  pixelBytes_ = bytes;
  surface_ = cairo_image_surface_create_for_data(pixels_.get(), CAIRO_FORMAT_RGB24, width, height, stride);
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) return;
  cairo_t* cr = cairo_create(surface_);
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(cr);
    return;
  }
  cr_ = cr;
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr_, options);
  cairo_font_options_destroy(options);
}

CRasterSink::~CRasterSink() {
  for (auto& face : faces_)
    if (face.second.drawing) cairo_font_face_destroy(face.second.drawing);
  for (Cell& cell : cells_) cairo_surface_destroy(cell.surface);
  if (cr_) cairo_destroy(cr_);
  if (surface_) cairo_surface_destroy(surface_);
}

uint32_t CRasterSink::PixelAt(int32_t x, int32_t y) {
  if (!cr_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  cairo_surface_flush(surface_);
  const uint8_t* row = cairo_image_surface_get_data(surface_) + int64_t{y} * cairo_image_surface_get_stride(surface_);
  const uint32_t v = reinterpret_cast<const uint32_t*>(row)[x];
  return ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
}

uint8_t* CRasterSink::BgrRows() {
  if (!cr_) return nullptr;
  cairo_surface_flush(surface_);
  // Row y of the result ends before row y + 1 of the pixel words begins,
  // and pixel x before word x + 1: read forwards, nothing is overwritten
  // before it is read.
  const size_t rowBytes = (static_cast<size_t>(width_) * 3 + 3) / 4 * 4;
  const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(surface_));
  uint8_t* data = pixels_.get();
  for (int32_t y = 0; y < height_; ++y) {
    const uint8_t* src = data + stride * static_cast<size_t>(y);
    uint8_t* dst = data + rowBytes * static_cast<size_t>(y);
    for (int32_t x = 0; x < width_; ++x) {
      uint32_t v;
      std::memcpy(&v, src + 4 * static_cast<size_t>(x), 4);
      dst[3 * x] = static_cast<uint8_t>(v & 0xFF);
      dst[3 * x + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
      dst[3 * x + 2] = static_cast<uint8_t>((v >> 16) & 0xFF);
    }
    for (size_t pad = static_cast<size_t>(width_) * 3; pad < rowBytes; ++pad) dst[pad] = 0;
  }
  // Nothing is drawn into the rows afterwards.
  cairo_destroy(cr_);
  cr_ = nullptr;
  return data;
}

RasterMemory CRasterSink::TakeRows() {
  RasterMemory taken;
  if (BgrRows() == nullptr) return taken;
  // The surface must not outlive its memory.
  cairo_surface_destroy(surface_);
  surface_ = nullptr;
  taken.block = std::move(pixels_);
  taken.size = std::exchange(pixelBytes_, 0);
  return taken;
}

// ---- Levels and clipping ----

void CRasterSink::PushLevel() {
  cairo_save(cr_);
  ++pushed_;
}

void CRasterSink::PopLevel() {
  if (pushed_ <= 0) return;
  cairo_restore(cr_);
  --pushed_;
}

void CRasterSink::OpenTextClipLevel() {
  if (!cr_) return;
  PushLevel();
  if (base_) ++base_->clipLevels;
  clipLetters_.clear();
}

void CRasterSink::KeepExactOutlines() {
  if (!cr_) return;
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_get_font_options(cr_, options);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr_, options);
  cairo_font_options_destroy(options);
}

void CRasterSink::MoveLettersInto(PathRecorder& path) {
  for (const auto& letters : clipLetters_) {
    const cairo_path_t* p = letters.get();
    if (!p || p->status != CAIRO_STATUS_SUCCESS) continue;
    for (int i = 0; i < p->num_data; i += p->data[i].header.length) {
      const cairo_path_data_t* d = &p->data[i];
      switch (d->header.type) {
        case CAIRO_PATH_MOVE_TO: path.MoveTo(d[1].point.x, d[1].point.y); break;
        case CAIRO_PATH_LINE_TO: path.LineTo(d[1].point.x, d[1].point.y); break;
        case CAIRO_PATH_CURVE_TO:
          path.CurveTo(d[1].point.x, d[1].point.y, d[2].point.x, d[2].point.y, d[3].point.x, d[3].point.y);
          break;
        case CAIRO_PATH_CLOSE_PATH: path.Close(); break;
      }
    }
  }
  clipLetters_.clear();
}

void CRasterSink::EndClipText() {
  // Without letters drawn the clip stays, as a text block that shows
  // nothing leaves the page's clip.
  if (!cr_ || clipLetters_.empty()) return;
  cairo_new_path(cr_);
  for (const auto& path : clipLetters_) cairo_append_path(cr_, path.get());
  clipLetters_.clear();
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  cairo_clip(cr_);
}

void CRasterSink::BeginBoundsClip(const PDFRect& r) {
  if (!cr_ || boundsClip_) return;
  cairo_save(cr_);
  cairo_new_path(cr_);
  cairo_rectangle(cr_, r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1);
  cairo_clip(cr_);
  boundsClip_ = true;
}

void CRasterSink::EndBoundsClip() {
  if (!cr_ || !boundsClip_) return;
  PopAllStates();
  cairo_restore(cr_);
  boundsClip_ = false;
}

namespace {

void AddRegionPath(cairo_t* cr, const CClipRegion& region) {
  const GpcPolygon& polygon = region.GetPolygon();
  for (int32_t i = 0; i < polygon.count; ++i) {
    const GpcContour& c = polygon.contours[i];
    if (c.count < 1 || !c.vertices) continue;
    cairo_move_to(cr, c.vertices[0].x, c.vertices[0].y);
    for (int32_t k = 1; k < c.count; ++k) cairo_line_to(cr, c.vertices[k].x, c.vertices[k].y);
    cairo_close_path(cr);
  }
}

}  // namespace

void CRasterSink::WriteClip() {
  if (!cr_ || current_ == &bracket_) return;
  if (!ClipNeedsWriting()) return;
  CClipRegion meta, clip;
  LiveClip(meta, clip);
  ClipLevel(meta, &clip);
}

void CRasterSink::WriteClipPiece(CClipRegion& piece) {
  if (!cr_ || current_ == &bracket_) return;
  ClipLevel(piece);
}

bool CRasterSink::GetClipBox(PDFRect& box) const {
  // The regions lie in the bitmap's pixels.
  box = PDFRect{0, 0, static_cast<double>(width_), static_cast<double>(height_)};
  return true;
}

void CRasterSink::ClipLevel(const CClipRegion& shown, const CClipRegion* also) {
  PushLevel();
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
  for (const CClipRegion* region : {&shown, also}) {
    if (!region || (also && region->IsEmpty())) continue;
    cairo_new_path(cr_);
    AddRegionPath(cr_, *region);
    cairo_clip(cr_);
  }
  dc_->metaRegion.SetWritten(true);
  dc_->clipRegion.SetWritten(true);
  if (base_) ++base_->clipLevels;
}

// ---- Sources ----

cairo_pattern_t* CRasterSink::HatchSource(int32_t handle) {
  if (handle <= 0 || static_cast<size_t>(handle) > hatches_.size()) return nullptr;
  const Hatch& h = hatches_[static_cast<size_t>(handle) - 1];
  // One cell of the hatch, its lines drawn by the sink on whole pixels and
  // tiled at the vectors' distance, which need not be whole pixels: the
  // cell is drawn no larger than that, so that stretching it never skips
  // a line one pixel wide. The diagonals come with half the distance of
  // the straight lines and lie twice that apart along an axis, as the
  // vectors' pattern steps them.
  const bool diagonal = h.style == 2 || h.style == 3 || h.style == 5;
  const double side = (diagonal ? 2 : 1) * h.distance * pointScale_;
  const double exact = std::isfinite(side) ? std::max(2.0, side) : 2.0;
  const double step = std::max(2.0, std::floor(std::min(exact, 2048.0)));
  const int32_t pixels = static_cast<int32_t>(step);
  cairo_surface_t* cell = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels, pixels);
  cairo_t* c = cairo_create(cell);
  cairo_set_antialias(c, CAIRO_ANTIALIAS_NONE);
  if (h.background >= 0) {
    SetSourceColour(c, static_cast<uint32_t>(h.background));
    cairo_paint(c);
  }
  SetSourceColour(c, h.colour);
  cairo_set_line_width(c, std::max(1.0, std::round(h.lineWidth * pointScale_)));
  const double s = step, mid = std::floor(s / 2) + 0.5;
  auto line = [&](double x1, double y1, double x2, double y2) {
    cairo_move_to(c, x1, y1);
    cairo_line_to(c, x2, y2);
  };
  switch (h.style) {
    case 0: line(0, mid, s, mid); break;
    case 1: line(mid, 0, mid, s); break;
    case 2: line(-1, -1, s + 1, s + 1); break;
    case 3: line(-1, s + 1, s + 1, -1); break;
    case 4:
      line(0, mid, s, mid);
      line(mid, 0, mid, s);
      break;
    default:
      line(-1, -1, s + 1, s + 1);
      line(-1, s + 1, s + 1, -1);
      break;
  }
  cairo_stroke(c);
  cairo_destroy(c);
  return CellPattern(cell, exact, exact);
}

cairo_pattern_t* CRasterSink::OneBitBrushSource() {
  const bool monochrome = dc_->patternMode == 5;
  const uint8_t* rec = dc_->patternBitmap;
  const uint32_t size = dc_->patternBitmapSize;
  MetafileBitmap dib;
  if (rec == nullptr || size < 32 ||
      !dib.SetPacked(rec, size, ReadU32(rec + 16), ReadU32(rec + 20), ReadU32(rec + 24), ReadU32(rec + 28)))
    return nullptr;
  dib.kind = monochrome ? 11 : 5;
  dib.colour1 = dc_->backgroundColor;
  dib.colour2 = monochrome ? dc_->textColor : dc_->brushColor;
  cairo_surface_t* image = DecodeBitmap(dib, nullptr);
  if (!image) return nullptr;
  // A pixel of the brush is one of the reference device's, a metafile
  // unit: cells of the size the vectors give them.
  const double w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
  return CellPattern(image, CellSide(w, unitX_), CellSide(h, unitY_));
}

double CRasterSink::CellSide(double bitmapPixels, double pixelsPerUnit) const {
  // The vectors round the side to whole points, not whole pixels: a cell
  // of 6 points is 12.5 pixels at 150 dpi, and 12 would tile 4 % small.
  const double pointsPerUnit = pixelsPerUnit / pointScale_;
  if (!(pointScale_ > 0) || !std::isfinite(pointsPerUnit)) return PatternCellSide(int32_t(bitmapPixels), pixelsPerUnit);
  return PatternCellSide(int32_t(bitmapPixels), pointsPerUnit) * pointScale_;
}

cairo_pattern_t* CRasterSink::CellPattern(cairo_surface_t* image, double cellWidth, double cellHeight) {
  const double w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
  cairo_pattern_t* pattern = TilePattern(image);
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, w / cellWidth, h / cellHeight);
  cairo_pattern_set_matrix(pattern, &m);
  return pattern;
}

cairo_pattern_t* CRasterSink::BrushSource() {
  switch (dc_->patternMode) {
    case 1:
      if (cairo_pattern_t* p = HatchSource(dc_->patternHandle)) return p;
      break;
    case 3:
      if (cairo_pattern_t* p = CellSource(dc_->patternHandle)) return p;
      break;
    case 4:
    case 5:
      if (cairo_pattern_t* p = OneBitBrushSource()) return p;
      break;
    default: break;
  }
  return SolidPattern(dc_->brushColor);
}

cairo_pattern_t* CRasterSink::PenSource() {
  if (dc_->patternMode == 2) {
    // Hatches and bitmap cells are numbered apart.
    if (cairo_pattern_t* p = dc_->penBitmap ? CellSource(dc_->patternHandle) : HatchSource(dc_->patternHandle))
      return p;
  }
  return SolidPattern(dc_->penColor);
}

cairo_pattern_t* CRasterSink::CellSource(int32_t handle) {
  if (handle <= 0 || static_cast<size_t>(handle) > cells_.size()) return nullptr;
  const Cell& cell = cells_[static_cast<size_t>(handle) - 1];
  return CellPattern(cairo_surface_reference(cell.surface), cell.width, cell.height);
}

CRasterSink::PathShape CRasterSink::ShapeOfPath() {
  PathShape shape;
  std::unique_ptr<cairo_path_t, CairoPathClose> path(cairo_copy_path(cr_));
  if (path->status != CAIRO_STATUS_SUCCESS) return {true, true, true};
  int32_t lines = 0;
  for (int i = 0; i < path->num_data && !shape.curves; i += path->data[i].header.length) {
    const cairo_path_data_type_t type = path->data[i].header.type;
    if (type == CAIRO_PATH_MOVE_TO) {
      lines = 0;
      continue;
    }
    shape.draws = true;
    shape.curves = type == CAIRO_PATH_CURVE_TO;
    // A curve's pieces and a closing line join.
    if (type != CAIRO_PATH_LINE_TO || ++lines > 1) shape.joins = true;
  }
  return shape;
}

void CRasterSink::SetStrokeState() {
  // A cosmetic pen is one pixel wide. A pen whose half width reaches past
  // the farthest pixel of the bitmap from what it strokes covers what a
  // wider one covers: the width is held there (see kStrokeReach), so that
  // a pen of any width strokes at the cost of one across the page, in
  // coordinates cairo can hold.
  double box[4];
  cairo_path_extents(cr_, &box[0], &box[1], &box[2], &box[3]);
  const double farX = std::max({std::fabs(box[0]), std::fabs(box[2]), std::fabs(width_ - box[0]),
                                std::fabs(width_ - box[2])});
  const double farY = std::max({std::fabs(box[1]), std::fabs(box[3]), std::fabs(height_ - box[1]),
                                std::fabs(height_ - box[3])});
  const double far = std::hypot(farX, farY);
  // Stroke() reads the width in the space the pen scale stretches: the
  // pen's narrower side is held at that reach.
  const cairo_line_cap_t cap = dc_->lineCap == 1   ? CAIRO_LINE_CAP_ROUND
                               : dc_->lineCap == 2 ? CAIRO_LINE_CAP_SQUARE
                                                   : CAIRO_LINE_CAP_BUTT;
  const cairo_line_join_t join = dc_->lineJoin == 1   ? CAIRO_LINE_JOIN_ROUND
                                 : dc_->lineJoin == 2 ? CAIRO_LINE_JOIN_BEVEL
                                                      : CAIRO_LINE_JOIN_MITER;
  // Past kMaxMiterLimit a mitre is cut only where a line turns back on
  // itself within a tenth of a degree.
  const double miter = std::clamp(static_cast<double>(dc_->miterLimit), 1.0, kMaxMiterLimit);
  // cairo bounds a stroke by its half width, times the square root of two
  // for square caps and twice that times the miter limit for mitred joins
  // (of a path that has any), around the path in its pixel coordinates:
  // past 2^23 pixels the bound wraps and the stroke is lost or drawn
  // elsewhere (a picture squashed one way, its path far off the bitmap).
  // The pen's wider side is held where the bound stays within kCairoReach.
  const PathShape shape = ShapeOfPath();
  const double bound = std::max({cap == CAIRO_LINE_CAP_SQUARE ? M_SQRT2 : 1.0,
                                 join == CAIRO_LINE_JOIN_MITER && shape.joins ? 2 * M_SQRT2 * miter : 1.0});
  const double pathReach = std::max({std::fabs(box[0]), std::fabs(box[1]), std::fabs(box[2]), std::fabs(box[3])});
  const double narrow = std::min(penScaleX_, penScaleY_), wide = std::max(penScaleX_, penScaleY_);
  const double asked = std::max(1.0, static_cast<double>(dc_->penWidth));
  double width = asked;
  if (std::isfinite(far) && narrow > 0)
    width = std::min({width, 2 * kStrokeReach * (far + 1) / narrow,
                      2 * std::max(1.0, kCairoReach - pathReach) / (bound * wide)});
  // cairo draws a round join or cap through a pen polygon whose corners
  // grow with the square root of the pen's wider side in pixels at its
  // default tolerance: thousands for a pen across a squashed picture. Where
  // the pen around any point of the path holds every pixel with room to
  // spare, a polygon of about 300 corners (within 0.01 % of the pen)
  // covers what the pen covers. A curve keeps the default: its pieces
  // would move with the tolerance, and the offset between them is drawn
  // with the same polygon.
  const double half = width / 2, rx = half * penScaleX_, ry = half * penScaleY_;
  penHoldsBitmap_ = std::hypot((farX + 1) / rx, (farY + 1) / ry) < 0.99;
  heldPenTolerance_ = 0;
  if (penHoldsBitmap_ && !shape.curves) heldPenTolerance_ = std::max(cairo_get_tolerance(cr_), half * wide / 4096);
  // A pen with round caps that around any point of the path holds every
  // pixel covers the whole bitmap wherever the path draws, however far past
  // cairo's coordinates its wider side reaches (a picture squashed 10^5
  // times): the bitmap is filled instead.
  const double askedHalf = asked / 2;
  coversBitmap_ = cap == CAIRO_LINE_CAP_ROUND && shape.draws && asked > 1 &&
                  std::hypot((farX + 1) / (askedHalf * penScaleX_), (farY + 1) / (askedHalf * penScaleY_)) < 1;
  cairo_set_line_width(cr_, width);
  cairo_set_line_cap(cr_, cap);
  cairo_set_line_join(cr_, join);
  cairo_set_miter_limit(cr_, miter);
  std::vector<double> dashes;
  double phase = 0;
  if (dc_->dashText.GetCount() > 0) ParseDash(dc_->dashText.GetData(), dc_->dashText.GetCount(), dashes, phase);
  cairo_set_dash(cr_, dashes.empty() ? nullptr : dashes.data(), static_cast<int>(dashes.size()), phase);
}

// ---- Painting ----

void CRasterSink::AddPath(const PathRecorder& path) {
  cairo_new_path(cr_);
  const uint8_t* ops = path.GetOps();
  const double* v = path.GetCoords();
  const int32_t n = path.GetOpCount(), total = path.GetCoordCount();
  int32_t k = 0;
  // The op's numbers are there; a segment without a start begins at its
  // own first point.
  auto take = [&](int32_t count, bool segment) {
    if (k + count > total) return false;
    if (segment && !cairo_has_current_point(cr_)) cairo_move_to(cr_, v[k], v[k + 1]);
    return true;
  };
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t op = ops[i];
    if (op == kPathClose) {
      cairo_close_path(cr_);
      continue;
    }
    const int32_t count = op == kPathCurve ? 6 : op == kPathMove || op == kPathLine ? 2 : 4;
    if (op > kPathClose || !take(count, op != kPathMove && op != kPathRect)) return;
    const double* p = v + k;
    switch (op) {
      case kPathMove: cairo_move_to(cr_, p[0], p[1]); break;
      case kPathLine: cairo_line_to(cr_, p[0], p[1]); break;
      case kPathCurve: cairo_curve_to(cr_, p[0], p[1], p[2], p[3], p[4], p[5]); break;
      case kPathCurveY: cairo_curve_to(cr_, p[0], p[1], p[2], p[3], p[2], p[3]); break;
      case kPathCurveV: {
        double x, y;
        cairo_get_current_point(cr_, &x, &y);
        cairo_curve_to(cr_, x, y, p[0], p[1], p[2], p[3]);
        break;
      }
      default: cairo_rectangle(cr_, p[0], p[1], p[2], p[3]); break;
    }
    k += count;
  }
}

void CRasterSink::Combine(uint8_t index, const double box[4], const std::function<void()>& source,
                          const std::function<void()>& pattern, const uint32_t* solid) {
  const int32_t x0 = std::max(0, static_cast<int32_t>(std::floor(std::max(box[0], -1.0))));
  const int32_t y0 = std::max(0, static_cast<int32_t>(std::floor(std::max(box[1], -1.0))));
  const int32_t x1 = std::min(width_, static_cast<int32_t>(std::ceil(std::min(box[2], double(width_)))));
  const int32_t y1 = std::min(height_, static_cast<int32_t>(std::ceil(std::min(box[3], double(height_)))));
  if (x0 >= x1 || y0 >= y1) return;
  // Each operand drawn alone into a layer over the box, clipped as the
  // page is; its alpha is the coverage.
  struct Layer {
    cairo_surface_t* surface = nullptr;
    const uint8_t* data = nullptr;
    int32_t stride = 0, width = 0, height = 0;
    double dx = 0, dy = 0;
    ~Layer() {
      if (surface) cairo_surface_destroy(surface);
    }
    bool At(int32_t x, int32_t y, uint32_t& v) const {
      const int32_t gx = x + static_cast<int32_t>(dx), gy = y + static_cast<int32_t>(dy);
      if (!data || gx < 0 || gy < 0 || gx >= width || gy >= height) return false;
      v = reinterpret_cast<const uint32_t*>(data + int64_t{gy} * stride)[gx];
      return (v >> 24) >= 128;
    }
  };
  // The layers are drawn band by band, each band's layer the only one
  // alive: over a whole page they would hold as much again as the page. A
  // pixel's coverage and colour do not depend on the band it is drawn in
  // (clips on whole pixels, no antialiasing).
  int32_t band = y1 - y0;
  band = std::max<int32_t>(1, std::min<int32_t>(band, static_cast<int32_t>(kLayerBandBytes / (4 * size_t(x1 - x0)))));
  const bool coverageOnly = solid != nullptr && !source;
  auto render = [&](const std::function<void()>& draw, Layer& layer, int32_t by0, int32_t by1) {
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, x0, by0, x1 - x0, by1 - by0);
    cairo_clip(cr_);
    cairo_push_group_with_content(cr_, coverageOnly ? CAIRO_CONTENT_ALPHA : CAIRO_CONTENT_COLOR_ALPHA);
    draw();
    cairo_pattern_t* group = cairo_pop_group(cr_);
    cairo_restore(cr_);
    cairo_surface_t* s = nullptr;
    if (cairo_pattern_get_surface(group, &s) == CAIRO_STATUS_SUCCESS &&
        cairo_surface_get_type(s) == CAIRO_SURFACE_TYPE_IMAGE) {
      layer.surface = cairo_surface_reference(s);
      cairo_surface_flush(s);
      layer.data = cairo_image_surface_get_data(s);
      layer.stride = cairo_image_surface_get_stride(s);
      layer.width = cairo_image_surface_get_width(s);
      layer.height = cairo_image_surface_get_height(s);
      cairo_surface_get_device_offset(s, &layer.dx, &layer.dy);
    }
    cairo_pattern_destroy(group);
  };
  cairo_surface_flush(surface_);
  uint8_t* data = cairo_image_surface_get_data(surface_);
  const int32_t stride = cairo_image_surface_get_stride(surface_);
  const bool both = source && pattern;
  const RopMasks rop(index);
  for (int32_t by0 = y0; by0 < y1; by0 += band) {
    const int32_t by1 = std::min(y1, by0 + band);
    Layer s, p;
    if (source) render(source, s, by0, by1);
    if (pattern) render(pattern, p, by0, by1);
    const Layer& coverage = source ? s : p;
    // Rows and columns outside the coverage layer change nothing: the loop
    // runs over the part of the band the layer holds.
    const int32_t cdx = static_cast<int32_t>(coverage.dx), cdy = static_cast<int32_t>(coverage.dy);
    const int32_t xs = std::max(x0, -cdx), xe = std::min(x1, coverage.width - cdx);
    const int32_t ys = std::max(by0, -cdy), ye = std::min(by1, coverage.height - cdy);
    if (coverageOnly) {
      const uint32_t colour = *solid;
      for (int32_t y = ys; coverage.data && y < ye; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + int64_t{y} * stride);
        const uint8_t* cover = coverage.data + int64_t{y + cdy} * coverage.stride + cdx;
        EachCovered(cover, xs, xe, [&](int32_t x) { row[x] = rop.Apply(colour, colour, row[x]); });
      }
      continue;
    }
    for (int32_t y = ys; coverage.data && y < ye; ++y) {
      uint32_t* row = reinterpret_cast<uint32_t*>(data + int64_t{y} * stride);
      const uint32_t* cover = reinterpret_cast<const uint32_t*>(coverage.data + int64_t{y + cdy} * coverage.stride) + cdx;
      EachCovered(cover, xs, xe, [&](int32_t x) {
        const uint32_t cv = cover[x];
        uint32_t pv = cv;
        if (both && !p.At(x, y, pv)) pv = 0;
        const uint32_t sv = source ? cv : pv;
        row[x] = rop.Apply(pv, sv, row[x]);
      });
    }
  }
  cairo_surface_mark_dirty_rectangle(surface_, x0, y0, x1 - x0, y1 - y0);
}

void CRasterSink::PaintPath(const PathRecorder& path, Paint how, bool close) {
  if (!cr_) return;
  const bool fill = how == Paint::kFill;
  cairo_pattern_t* source = fill ? BrushSource() : PenSource();
  if (!source) return;
  cairo_set_fill_rule(cr_, (dc_->flags & kDcAlternateFill) ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  if (!fill) {
    AddPath(path);
    SetStrokeState();
  }
  const int32_t mode = dc_->rop2;
  auto add = [&] {
    AddPath(path);
    if (close) cairo_close_path(cr_);
  };
  auto paint = [&] {
    add();
    cairo_set_source(cr_, source);
    if (fill)
      cairo_fill(cr_);
    else
      Stroke();
  };
  if (mode < 1 || mode > 16 || mode == 13) {
    paint();
  } else {
    add();
    double box[4];
    double margin = 1;
    if (fill) {
      cairo_fill_extents(cr_, &box[0], &box[1], &box[2], &box[3]);
    } else if (penHoldsBitmap_ || coversBitmap_) {
      // The pen reaches past the bitmap: measuring its stroke would cost a
      // stroke.
      box[0] = 0, box[1] = 0, box[2] = width_, box[3] = height_;
    } else {
      cairo_stroke_extents(cr_, &box[0], &box[1], &box[2], &box[3]);
      margin += cairo_get_line_width(cr_) * std::max({penScaleX_, penScaleY_, 1.0}) / 2;
    }
    box[0] -= margin, box[1] -= margin, box[2] += margin, box[3] += margin;
    uint32_t colour = 0;
    Combine(Rop2Index(mode), box, nullptr, paint, SolidPixel(source, colour) ? &colour : nullptr);
  }
  cairo_pattern_destroy(source);
  cairo_new_path(cr_);
}

void CRasterSink::SetPenScale(double sx, double sy) {
  if (std::isfinite(sx) && std::isfinite(sy) && sx != 0 && sy != 0) unitX_ = std::fabs(sx), unitY_ = std::fabs(sy);
  const double rms = std::sqrt((sx * sx + sy * sy) / 2);
  if (!(rms > 0) || !std::isfinite(rms)) return;
  penScaleX_ = std::fabs(sx) / rms;
  penScaleY_ = std::fabs(sy) / rms;
}

void CRasterSink::Stroke() {
  if (coversBitmap_) {
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, -1, -1, width_ + 2, height_ + 2);
    cairo_fill(cr_);
    cairo_restore(cr_);
    return;
  }
  const double tolerance = cairo_get_tolerance(cr_);
  if (heldPenTolerance_ > tolerance) cairo_set_tolerance(cr_, heldPenTolerance_);
  // A pen of one pixel or less stays one pixel wide, as the vectors' thin
  // lines do on any page.
  if (penScaleX_ == penScaleY_ || cairo_get_line_width(cr_) <= 1) {
    cairo_stroke(cr_);
  } else {
    // The line width and dashes are read in the scaled space; the path
    // stays where it was made.
    cairo_save(cr_);
    cairo_scale(cr_, penScaleX_, penScaleY_);
    cairo_stroke(cr_);
    cairo_restore(cr_);
  }
  cairo_set_tolerance(cr_, tolerance);
}

void CRasterSink::DrawPath(const PathRecorder& path, bool fill, bool stroke, bool close) {
  if (fill) PaintPath(path, Paint::kFill, false);
  if (stroke) PaintPath(path, Paint::kStroke, close && !fill);
}

void CRasterSink::LineTo(double x, double y) {
  // Each line of a mode that reads what lies below is drawn on its own:
  // lines crossing within one stroke would cover their pixels once.
  const int32_t mode = dc_ ? dc_->rop2 : 13;
  if (mode >= 1 && mode <= 16 && mode != 13 && current_ == &immediate_ && immediate_.GetWeight() > 0) {
    StrokePending();
    movePending_ = true;
  }
  CEMFPathSink::LineTo(x, y);
}

void CRasterSink::StrokePending() {
  if (immediate_.GetWeight() != 0 && (dc_->flags & kDcNullPen) == 0) PaintPath(immediate_, Paint::kStroke, false);
  immediate_.Clear();
}

void CRasterSink::PaintBlt(uint32_t rop) {
  if (!cr_) return;
  const uint8_t index = static_cast<uint8_t>((rop >> 16) & 0xFF);
  AddPath(immediate_);
  double box[4];
  cairo_fill_extents(cr_, &box[0], &box[1], &box[2], &box[3]);
  box[0] -= 1, box[1] -= 1, box[2] += 1, box[3] += 1;
  cairo_pattern_t* brush = BrushSource();
  uint32_t colour = 0;
  Combine(
      index, box, nullptr,
      [&] {
        AddPath(immediate_);
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
        cairo_set_source(cr_, brush);
        cairo_fill(cr_);
      },
      SolidPixel(brush, colour) ? &colour : nullptr);
  cairo_pattern_destroy(brush);
  cairo_new_path(cr_);
  immediate_.Clear();
}

void CRasterSink::SetPixel(double x, double y, uint32_t colour) {
  StrokePending();
  if (!cr_) return;
  matrix_.TransformPoint(x, y);
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  cairo_new_path(cr_);
  cairo_rectangle(cr_, std::floor(x), std::floor(y), 1, 1);
  SetSourceColour(cr_, colour);
  cairo_fill(cr_);
}

int32_t CRasterSink::GradientFillRect(const GradientVertex* vertices, uint32_t count, const uint32_t* pairs,
                                      uint32_t pairCount, bool horizontal) {
  StrokePending();
  if (!cr_) return 0;
  for (uint32_t i = 0; i < pairCount; ++i) {
    double x1, y1, x2, y2;
    if (!GradientCorners(vertices, count, pairs, i, x1, y1, x2, y2)) return -1;
    const uint32_t a = pairs[2 * i], b = pairs[2 * i + 1];
    cairo_pattern_t* g = cairo_pattern_create_linear(x1, y1, horizontal ? x2 : x1, horizontal ? y1 : y2);
    const uint32_t c1 = vertices[a].colour, c2 = vertices[b].colour;
    cairo_pattern_add_color_stop_rgb(g, 0, (c1 & 0xFF) / 255.0, ((c1 >> 8) & 0xFF) / 255.0, ((c1 >> 16) & 0xFF) / 255.0);
    cairo_pattern_add_color_stop_rgb(g, 1, (c2 & 0xFF) / 255.0, ((c2 >> 8) & 0xFF) / 255.0, ((c2 >> 16) & 0xFF) / 255.0);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, std::min(x1, x2), std::min(y1, y2), std::fabs(x2 - x1), std::fabs(y2 - y1));
    cairo_set_source(cr_, g);
    cairo_fill(cr_);
    cairo_pattern_destroy(g);
  }
  return 0;
}

// ---- Bitmaps ----

namespace {

// The source (cropped to sourceRect) as a cairo image of the format; put
// (destination row, RGB pixel row, width) fills each row. Null when it
// cannot be read.
template <class Put>
cairo_surface_t* DecodeInto(const DibSource& source, const int32_t* sourceRect, cairo_format_t format, Put put) {
  PixelsOnly image;
  PixelRect crop;
  if (sourceRect) crop = PixelRect{sourceRect[0], sourceRect[1], sourceRect[2], sourceRect[3]};
  try {
    if (image.LoadDIB(source, 0, kColorRgb, sourceRect ? &crop : nullptr) < 0) return nullptr;
    CPixelBuffer& px = image.Pixels();
    if (!px.Pixels() || px.ConvertToRGB(0xFFFFFF, 0, 8) < 0 || px.BitsPerPixel() != 24) return nullptr;
    const int32_t w = static_cast<int32_t>(px.Width()), h = static_cast<int32_t>(px.Height());
    if (w <= 0 || h <= 0 || !px.TopRow()) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(format, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(s);
      return nullptr;
    }
    uint8_t* data = cairo_image_surface_get_data(s);
    const int32_t stride = cairo_image_surface_get_stride(s);
    const bool bgr = px.Reversed();
    std::vector<uint32_t> rgb(static_cast<size_t>(w));
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* src = px.TopRow() + int64_t{y} * px.Stride();
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t c0 = src[3 * x], c1 = src[3 * x + 1], c2 = src[3 * x + 2];
        rgb[static_cast<size_t>(x)] = bgr ? (uint32_t{c2} << 16) | (uint32_t{c1} << 8) | c0
                                          : (uint32_t{c0} << 16) | (uint32_t{c1} << 8) | c2;
      }
      put(data + int64_t{y} * stride, rgb.data(), w);
    }
    cairo_surface_mark_dirty(s);
    return s;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

cairo_surface_t* CRasterSink::DecodeBitmap(const MetafileBitmap& bitmap, const int32_t* sourceRect) {
  DibSource source = ToDibSource(bitmap, nullptr);
  // An alpha blend's colours are read as they stand (premultiplied by
  // their alpha), not laid over white: the sink blends them itself.
  if (bitmap.kind == 1) source.rasterOp = 0;
  // STRETCHDIBITS and SETDIBITSTODEVICE play a one-bit bitmap in its own
  // table's colours; the pen and brush colours are the page images' rule.
  // Equal colours make the image keep its table.
  if (bitmap.kind == 4 || bitmap.kind == 7) source.colour1 = source.colour0;
  const bool keyed = bitmap.kind == 8;
  const uint32_t key = ToPixel(bitmap.transparentColour);
  return DecodeInto(source, sourceRect, CAIRO_FORMAT_ARGB32, [&](uint8_t* row, const uint32_t* rgb, int32_t w) {
    uint32_t* dst = reinterpret_cast<uint32_t*>(row);
    for (int32_t x = 0; x < w; ++x) dst[x] = keyed && rgb[x] == key ? 0 : 0xFF000000u | rgb[x];
  });
}

cairo_surface_t* CRasterSink::DecodeAlpha(const MetafileBitmap& bitmap, const int32_t* sourceRect) {
  DibInfo info;
  if (!ReadDibInfo(bitmap.bits, bitmap.size, info) || info.bitsPerPixel != 32 || bitmap.size < 40) return nullptr;
  const uint32_t headerSize = ReadU32(bitmap.bits), compression = ReadU32(bitmap.bits + 16);
  if (compression != 0 && compression != 3) return nullptr;
  const uint64_t rowsAt = uint64_t{headerSize} + (compression == 3 && headerSize < 108 ? 12 : 0);
  const uint64_t rowBytes = uint64_t{4} * static_cast<uint32_t>(info.width) * static_cast<uint32_t>(info.height);
  if (rowsAt + rowBytes > bitmap.size || headerSize < 40) return nullptr;
  // A copy whose pixels carry their alpha as grey, read as the colours are
  // (the same rows, crop and flips).
  std::vector<uint8_t> copy(bitmap.bits, bitmap.bits + bitmap.size);
  if (compression == 3) {
    const uint64_t masks = headerSize >= 108 ? 40 : headerSize;
    const uint32_t rgb[3] = {0xFF0000, 0xFF00, 0xFF};
    for (int i = 0; i < 3; ++i)
      for (int b = 0; b < 4; ++b) copy[masks + 4 * i + b] = static_cast<uint8_t>(rgb[i] >> (8 * b));
  }
  for (uint64_t at = rowsAt; at < rowsAt + rowBytes; at += 4) copy[at] = copy[at + 1] = copy[at + 2] = copy[at + 3];
  MetafileBitmap grey;
  grey.kind = bitmap.kind;
  grey.bits = copy.data();
  grey.size = bitmap.size;
  grey.flipRows = bitmap.flipRows;
  grey.flipBeforeCrop = bitmap.flipBeforeCrop;
  DibSource source = ToDibSource(grey, nullptr);
  source.rasterOp = 0;
  return DecodeInto(source, sourceRect, CAIRO_FORMAT_A8, [](uint8_t* dst, const uint32_t* rgb, int32_t w) {
    for (int32_t x = 0; x < w; ++x) dst[x] = static_cast<uint8_t>(rgb[x] & 0xFF);
  });
}

cairo_surface_t* CRasterSink::DecodeMask(const MetafileBitmap& mask) {
  DibSource source = ToDibSource(mask, nullptr);
  // Read as a plain bitmap in its table's colours: a one-bit mask shows the
  // image where it is white (or black when inverted), as the page's image
  // masks do; a deeper one gives the opacity by its grey.
  source.kind = 2;
  source.colour1 = source.colour0;
  const bool graded = mask.kind == 12;
  return DecodeInto(source, mask.sourceRect, CAIRO_FORMAT_A8, [&](uint8_t* dst, const uint32_t* rgb, int32_t w) {
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t c = rgb[x];
      const int grey = static_cast<int>(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)) / 3;
      dst[x] = graded ? static_cast<uint8_t>(grey) : ((grey > 127) != mask.invert ? 0xFF : 0);
    }
  });
}

void CRasterSink::SetSourceAlpha(cairo_surface_t* image, const MetafileBitmap& bitmap, const int32_t* sourceRect) {
  cairo_surface_t* alpha = DecodeAlpha(bitmap, sourceRect);
  if (!alpha) return;
  const int32_t w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
  if (cairo_image_surface_get_width(alpha) == w && cairo_image_surface_get_height(alpha) == h) {
    cairo_surface_flush(image);
    uint8_t* data = cairo_image_surface_get_data(image);
    const uint8_t* a = cairo_image_surface_get_data(alpha);
    const int32_t stride = cairo_image_surface_get_stride(image), aStride = cairo_image_surface_get_stride(alpha);
    for (int32_t y = 0; y < h; ++y) {
      uint32_t* row = reinterpret_cast<uint32_t*>(data + int64_t{y} * stride);
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t v = a[int64_t{y} * aStride + x];
        // A colour above its alpha is no premultiplied colour: cut to it.
        const uint32_t c = row[x];
        const uint32_t r = std::min((c >> 16) & 0xFF, v), g = std::min((c >> 8) & 0xFF, v), b = std::min(c & 0xFF, v);
        row[x] = (v << 24) | (r << 16) | (g << 8) | b;
      }
    }
    cairo_surface_mark_dirty(image);
  }
  cairo_surface_destroy(alpha);
}

namespace {

// A pattern of the surface (w x h pixels, the top row first) over the unit
// square mapped by m; null when m cannot be inverted. Takes the surface.
cairo_pattern_t* UnitSquarePattern(cairo_surface_t* surface, const PDFMatrix& m, cairo_extend_t extend) {
  const double w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  PDFMatrix toDevice(1 / w, 0, 0, -1 / h, 0, 1);
  toDevice.Multiply(m);
  cairo_matrix_t inverse = ToCairo(toDevice);
  cairo_pattern_t* pattern = nullptr;
  if (cairo_matrix_invert(&inverse) == CAIRO_STATUS_SUCCESS) {
    pattern = cairo_pattern_create_for_surface(surface);
    cairo_pattern_set_matrix(pattern, &inverse);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(pattern, extend);
  }
  cairo_surface_destroy(surface);
  return pattern;
}

}  // namespace

int32_t CRasterSink::DrawBitmap(const MetafileBitmap& bitmap, const int32_t* sourceRect, const PDFMatrix& m) {
  StrokePending();
  if (!cr_) return 0;
  // A bitmap whose bits cannot be read is left out as the vectors leave
  // it out, and said so.
  cairo_surface_t* image = DecodeBitmap(bitmap, sourceRect);
  if (!image) return kImgReadError;
  // An alpha blend: its blend function stands where the operation does,
  // the constant alpha in bits 16 to 23 and, with bit 24, the source's
  // own alpha, by which its colours are premultiplied as cairo's are.
  double constantAlpha = 1;
  if (bitmap.kind == 1) {
    constantAlpha = ((bitmap.rasterOp >> 16) & 0xFF) / 255.0;
    if (((bitmap.rasterOp >> 24) & 1) != 0) SetSourceAlpha(image, bitmap, sourceRect);
  }
  // Outside its mask's pixels the image does not show.
  cairo_surface_t* maskSurface = bitmap.mask ? DecodeMask(*bitmap.mask) : nullptr;
  cairo_pattern_t* mask = maskSurface ? UnitSquarePattern(maskSurface, m, CAIRO_EXTEND_NONE) : nullptr;
  // Image pixels to the unit square (the top row at y = 1), then to the
  // page.
  cairo_pattern_t* pattern = UnitSquarePattern(image, m, CAIRO_EXTEND_PAD);
  if (!pattern) {
    if (mask) cairo_pattern_destroy(mask);
    return 0;
  }
  auto area = [&] { AddMappedQuad(cr_, m, 0, 0, 1, 1); };
  // The source through its mask: the mask's coverage decides the pixels.
  auto paintSource = [&] {
    cairo_set_source(cr_, pattern);
    if (mask) {
      cairo_save(cr_);
      area();
      cairo_clip(cr_);
      cairo_mask(cr_, mask);
      cairo_restore(cr_);
    } else if (constantAlpha < 1) {
      cairo_save(cr_);
      area();
      cairo_clip(cr_);
      cairo_paint_with_alpha(cr_, constantAlpha);
      cairo_restore(cr_);
    } else {
      area();
      cairo_fill(cr_);
    }
  };
  // A plain copy, or a bitmap without an operation (alpha blends and
  // transparent blts), goes straight through.
  uint32_t rop = bitmap.rasterOp;
  if (bitmap.kind == 1 || bitmap.kind == 8 || rop == 0) rop = kRopSrcCopy;
  const uint8_t index = static_cast<uint8_t>((rop >> 16) & 0xFF);
  if (index == 0xCC) {
    paintSource();
  } else {
    area();
    double box[4];
    cairo_fill_extents(cr_, &box[0], &box[1], &box[2], &box[3]);
    box[0] -= 1, box[1] -= 1, box[2] += 1, box[3] += 1;
    cairo_pattern_t* brush = UsesPattern(index) ? BrushSource() : nullptr;
    const std::function<void()> drawSource = paintSource;
    const std::function<void()> drawBrush = [&] {
      area();
      cairo_set_source(cr_, brush);
      cairo_fill(cr_);
    };
    // An operation of the destination alone takes only the area's coverage.
    const std::function<void()> drawArea = [&] {
      area();
      cairo_set_source_rgb(cr_, 0, 0, 0);
      cairo_fill(cr_);
    };
    Combine(index, box, UsesSource(index) ? drawSource : brush ? drawBrush : drawArea,
            brush && UsesSource(index) ? drawBrush : std::function<void()>());
    if (brush) cairo_pattern_destroy(brush);
  }
  cairo_pattern_destroy(pattern);
  if (mask) cairo_pattern_destroy(mask);
  cairo_new_path(cr_);
  return 0;
}

int32_t CRasterSink::CreateStdPattern(int32_t style, double lineWidth, double distance, uint32_t colour,
                                      int32_t background) {
  hatches_.push_back(Hatch{style, lineWidth, distance, colour, background});
  return static_cast<int32_t>(hatches_.size());
}

int32_t CRasterSink::CreateBitmapPattern(const MetafileBitmap& bitmap, double, double) {
  // A brush whose bits cannot be read (short ones too) is refused as the
  // vectors refuse it: the page goes on without it, the document stays.
  cairo_surface_t* image = DecodeBitmap(bitmap, nullptr);
  if (!image) return kImgReadError;
  // The caller's cell is its side in metafile units at the sink's scale,
  // rounded to whole pixels; the vectors' is whole points, which the sink
  // gives from the same scale.
  cells_.push_back(Cell{image, CellSide(cairo_image_surface_get_width(image), unitX_),
                        CellSide(cairo_image_surface_get_height(image), unitY_)});
  return static_cast<int32_t>(cells_.size());
}

// ---- Text ----

void FreeTypeLibraryClose::operator()(FT_LibraryRec_* library) const noexcept { FT_Done_FreeType(library); }
void FreeTypeFaceClose::operator()(FT_FaceRec_* face) const noexcept { FT_Done_Face(face); }
void CairoPathClose::operator()(cairo_path_t* path) const noexcept { cairo_path_destroy(path); }

CRasterSink::TextFace CRasterSink::FaceOf(CFont* font) {
  auto found = faces_.find(font);
  if (found != faces_.end()) return found->second;
  // cairo matches through the current configuration too.
  FcConfig* config = CurrentFontConfig();
  FcPattern* pattern = nullptr;
  if (!font->GetFilePath().empty()) {
    pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(font->GetFilePath().c_str()));
    FcPatternAddInteger(pattern, FC_INDEX, font->GetFaceIndex());
  } else {
    // A font without a file (a standard font): the face fontconfig gives
    // for its name.
    std::string name = font->GetFontName();
    const bool bold = name.find("Bold") != std::string::npos;
    const bool italic = name.find("Italic") != std::string::npos || name.find("Oblique") != std::string::npos;
    const size_t dash = name.find('-');
    if (dash != std::string::npos) name.resize(dash);
    FcPattern* want = FcPatternCreate();
    FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    if (bold) FcPatternAddInteger(want, FC_WEIGHT, FC_WEIGHT_BOLD);
    if (italic) FcPatternAddInteger(want, FC_SLANT, FC_SLANT_ITALIC);
    FcConfigSubstitute(config, want, FcMatchPattern);
    FcDefaultSubstitute(want);
    FcResult result;
    pattern = FcFontMatch(config, want, &result);
    FcPatternDestroy(want);
  }
  TextFace face;
  if (pattern) {
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(pattern, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
      FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
      FT_Library library = freetype_.get();
      if (library == nullptr && FT_Init_FreeType(&library) == 0) freetype_.reset(library);
      FT_Face lookup = nullptr;
      if (freetype_ && FT_New_Face(freetype_.get(), reinterpret_cast<const char*>(file), index, &lookup) == 0) {
        lookupFaces_.emplace_back(lookup);
        face.lookup = lookup;
      }
    }
    face.drawing = cairo_ft_font_face_create_for_pattern(pattern);
    FcPatternDestroy(pattern);
    if (cairo_font_face_status(face.drawing) != CAIRO_STATUS_SUCCESS) {
      cairo_font_face_destroy(face.drawing);
      face.drawing = nullptr;
    }
  }
  faces_[font] = face;
  return face;
}

void CRasterSink::DrawText(const PDFMatrix& tm, double, double, const uint16_t* text, const double* advances,
                           int32_t count, bool glyphIds, double width) {
  DrawRun(tm, text, advances, count, glyphIds, width);
}

void CRasterSink::DrawEncodedText(const PDFMatrix& tm, double, double, const uint8_t*, uint32_t,
                                  const uint16_t* text, int32_t count, double width) {
  // The encoded string is for a page; the letters are the characters.
  DrawRun(tm, text, nullptr, count, false, width);
}

void CRasterSink::DrawRun(const PDFMatrix& tm, const uint16_t* text, const double* advances, int32_t count,
                          bool glyphIds, double width) {
  CFont* font = dc_->activeFont;
  const bool clipPending = clipPending_;
  clipPending_ = false;
  if (!cr_ || font == nullptr) return;
  if (clipPending && clipEmpty_ && count > 0) return;
  cairo_save(cr_);
  if (clipPending && count > 0) {
    cairo_new_path(cr_);
    cairo_rectangle(cr_, textClip_.x1, textClip_.y1, textClip_.x2 - textClip_.x1, textClip_.y2 - textClip_.y1);
    cairo_clip(cr_);
  }
  auto fillBox = [&](double y1, double y2, uint32_t colour) {
    AddMappedQuad(cr_, tm, 0, y1, width, y2);
    SetSourceColour(cr_, colour);
    cairo_fill(cr_);
  };
  if (count > 0 && (dc_->flags & kDcOpaque) && width > 0)
    fillBox(font->GetDescent(), font->GetAscent(), dc_->backgroundColor);

  // Glyph indexes address a font program: a font without one (a standard
  // font standing in for a missing face) shows none, as on the page.
  const bool shows = count > 0 && (!glyphIds || font->GetTextMode() == 1);
  const TextFace face = shows ? FaceOf(font) : TextFace{};
  if (face.drawing) {
    const double size = font->GetSize();
    const double hs = dc_->horizontalScaling / 100.0;
    PDFMatrix t = tm;
    if (dc_->flags & kDcItalicEmulated) t.Concat(1, 0, kItalicSkew, 1, 0, 0);
    cairo_matrix_t fm;
    cairo_matrix_init(&fm, t.a * size * hs, t.b * size * hs, -t.c * size, -t.d * size, 0, 0);
    cairo_set_font_face(cr_, face.drawing);
    cairo_set_font_matrix(cr_, &fm);
    std::vector<cairo_glyph_t> glyphs;
    glyphs.reserve(static_cast<size_t>(count));
    FT_Face ft = face.lookup;
    const double unitsPerEm = ft && ft->units_per_EM ? ft->units_per_EM : 1000;
    double pen = 0;
    for (int32_t i = 0; i < count; ++i) {
      const uint32_t unit = text[i];
      uint32_t index = 0;
      if (glyphIds) {
        index = unit;
      } else if (ft && unit >= 32) {
        index = FT_Get_Char_Index(ft, unit);
        if (index == 0 && unit < 0x100) index = FT_Get_Char_Index(ft, 0xF000 | unit);
        if (index == 0 && unit >= 0xF020 && unit <= 0xF0FF) index = FT_Get_Char_Index(ft, unit - 0xF000);
      }
      // An advance of 0 asks for the glyph's own, as in the page's text.
      double advance;
      if (advances && advances[i] != 0) {
        advance = advances[i];
      } else {
        double natural = 0;
        if (ft && FT_Load_Glyph(ft, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0)
          natural = ft->glyph->advance.x / unitsPerEm;
        advance = (natural * size + dc_->charSpacing) * hs;
      }
      if (glyphIds || unit >= 32) {
        double gx = pen, gy = 0;
        tm.TransformPoint(gx, gy);
        glyphs.push_back(cairo_glyph_t{index, gx, gy});
      }
      pen += advance;
    }
    const int32_t mode = dc_->textRenderMode;
    const bool bold = (dc_->flags & kDcBoldEmulated) != 0 && mode == 0;
    if (!glyphs.empty() && mode == 7) {
      cairo_new_path(cr_);
      cairo_glyph_path(cr_, glyphs.data(), static_cast<int>(glyphs.size()));
      clipLetters_.emplace_back(cairo_copy_path(cr_));
    }
    if (!glyphs.empty() && (mode == 0 || mode == 1 || mode == 2)) {
      cairo_new_path(cr_);
      cairo_glyph_path(cr_, glyphs.data(), static_cast<int>(glyphs.size()));
      cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
      if (mode == 0) {
        SetSourceColour(cr_, dc_->textColor);
        if (bold) {
          cairo_fill_preserve(cr_);
          cairo_set_line_width(cr_, std::max(1.0, std::fabs((700.0 - font->GetWeight()) / 1000.0) * unit_));
          cairo_stroke(cr_);
        } else {
          cairo_fill(cr_);
        }
      } else {
        if (mode == 2) {
          SetSourceColour(cr_, dc_->brushColor);
          cairo_fill_preserve(cr_);
        }
        SetStrokeState();
        SetSourceColour(cr_, dc_->penColor);
        Stroke();
      }
    }
  }
  // Underline and strike-out.
  const uint32_t style = dc_->fontStyle & 12;
  if (style != 0 && width > 0 && dc_->textRenderMode != 7) {
    auto line = [&](double position, double thickness) {
      const double half = std::max(thickness, 0.0) / 2;
      fillBox(position - half, position + half, dc_->textColor);
    };
    if (style & 4) line(font->GetUnderlinePosition(), font->GetUnderlineThickness());
    if (style & 8) line(font->GetStrikeoutPosition(), font->GetStrikeoutSize());
  }
  cairo_restore(cr_);
  cairo_new_path(cr_);
}

}  // namespace ZADADU
