// Letters of a path bracket selected as the clip, over a gradient and over
// a bitmap, printed on each road and compared with cairo drawing the same
// picture under the same letters from the same font file.
#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "metafile/emf_test_util.h"
#include "metafile/printed_metafile.h"
#include "support/emf_bitmaps.h"
#include "support/emf_writer.h"

using namespace zizi_test;

namespace {

// The picture at 400 x 400 points from the page's top left: its header's
// bounds, 0 to 199 units, span the 400 pixels at 72 dpi.
constexpr int kSide = 400;
constexpr double kScale = 400.0 / 199;
// The letters: "HW" in bold Arial 90 units high, cell top left at (10, 40),
// with the advances a system writes (the font's, whole units).
constexpr double kEm = 90, kTextX = 10, kTextY = 40;
constexpr const char* kText = "HW";
constexpr int32_t kAdvances[2] = {65, 85};

enum class Under { kGradient, kBitmap };

// A 4 x 4 bitmap of dark and middle colours, stretched over the picture.
uint32_t BitmapPixel(int x, int y) {
  static const uint32_t colours[4] = {0x202060, 0x804020, 0x206040, 0x603080};
  return colours[(x + 3 * y) % 4] + uint32_t(x * 0x10 + y * 0x1000);
}

// The picture with the letters as its clip and the surface below them.
EmfWriter Metafile(Under under) {
  EmfWriter w(Square200());
  EmfWriter::Font font;
  font.height = -int32_t(kEm);
  font.weight = 700;
  w.CreateBrush(1, 0, 0).Select(1).Select(0x80000008).CreateFont(2, font).Select(2);
  w.SetBkMode(1).SetTextColor(0);
  EmfWriter::Text t;
  t.x = int32_t(kTextX);
  t.y = int32_t(kTextY);
  t.text = u"HW";
  t.advances.assign(std::begin(kAdvances), std::end(kAdvances));
  w.BeginPath().TextOut(t).EndPath();
  w.Record(67, {5});  // SELECTCLIPPATH, RGN_COPY
  if (under == Under::kGradient) {
    // GRADIENTFILL: one rectangle, black at the left to white at the right.
    std::vector<uint8_t> body(16, 0);
    for (uint32_t v : {2u, 1u, 0u}) PutU32(body, v);
    for (const uint32_t x : {0u, 200u}) {
      PutU32(body, x);
      PutU32(body, x);
      const uint16_t level = x == 0 ? 0 : 0xFF00;
      for (int c = 0; c < 4; ++c) body.push_back(uint8_t(c < 3 ? level : 0)), body.push_back(uint8_t(c < 3 ? level >> 8 : 0));
    }
    PutU32(body, 0);
    PutU32(body, 1);
    w.Raw(118, body);
  } else {
    w.Raw(81, StretchDIBitsBody(0, 0, 200, 200, 0xCC0020, PackedDib(4, 4, 24, BitmapPixel)));
  }
  return w;
}

// The file fontconfig gives for bold Arial, as the engine asks for it.
std::string FontFile() {
  std::string path;
  FcPattern* want = FcPatternCreate();
  FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8*>("Arial"));
  FcPatternAddInteger(want, FC_WEIGHT, FcWeightFromOpenType(700));
  FcPatternAddInteger(want, FC_SLANT, FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, want, FcMatchPattern);
  FcDefaultSubstitute(want);
  FcResult result;
  if (FcPattern* found = FcFontMatch(nullptr, want, &result)) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch) path = reinterpret_cast<const char*>(file);
    FcPatternDestroy(found);
  }
  FcPatternDestroy(want);
  return path;
}

// The cell ascent of a face in ems (the system's usWinAscent), which puts
// the baseline below a top-aligned reference point.
double WinAscent(const std::string& file) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return 0;
  double ascent = 0;
  FT_Face face = nullptr;
  if (FT_New_Face(library, file.c_str(), 0, &face) == 0) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 != nullptr && face->units_per_EM > 0) ascent = double(os2->usWinAscent) / face->units_per_EM;
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return ascent;
}

struct SurfaceClose {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextClose {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct PatternClose {
  void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
struct FaceClose {
  void operator()(cairo_font_face_t* f) const { cairo_font_face_destroy(f); }
};
struct OptionsClose {
  void operator()(cairo_font_options_t* o) const { cairo_font_options_destroy(o); }
};

// cairo's drawing of the picture: white, then the surface below the
// letters clipped by their outlines, 400 x 400 pixels as packed RGB.
Pixels Reference(Under under, const std::string& fontFile) {
  std::unique_ptr<cairo_surface_t, SurfaceClose> surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide));
  std::unique_ptr<cairo_t, ContextClose> cr(cairo_create(surface.get()));
  cairo_set_source_rgb(cr.get(), 1, 1, 1);
  cairo_paint(cr.get());
  cairo_scale(cr.get(), kScale, kScale);

  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(fontFile.c_str()));
  FcPatternAddInteger(pattern, FC_INDEX, 0);
  std::unique_ptr<cairo_font_face_t, FaceClose> face(cairo_ft_font_face_create_for_pattern(pattern));
  FcPatternDestroy(pattern);
  std::unique_ptr<cairo_font_options_t, OptionsClose> options(cairo_font_options_create());
  cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr.get(), options.get());
  cairo_set_font_face(cr.get(), face.get());
  cairo_set_font_size(cr.get(), kEm);
  cairo_glyph_t* glyphs = nullptr;
  int count = 0;
  const double baseline = kTextY + kEm * WinAscent(fontFile);
  cairo_scaled_font_text_to_glyphs(cairo_get_scaled_font(cr.get()), kTextX, baseline, kText, -1, &glyphs, &count,
                                   nullptr, nullptr, nullptr);
  double x = kTextX;
  for (int i = 0; i < count && i < int(std::size(kAdvances)); ++i) glyphs[i].x = x, x += kAdvances[i];
  cairo_glyph_path(cr.get(), glyphs, count);
  cairo_glyph_free(glyphs);
  cairo_clip(cr.get());

  if (under == Under::kGradient) {
    std::unique_ptr<cairo_pattern_t, PatternClose> ramp(cairo_pattern_create_linear(0, 0, 200, 0));
    cairo_pattern_add_color_stop_rgb(ramp.get(), 0, 0, 0, 0);
    cairo_pattern_add_color_stop_rgb(ramp.get(), 1, 1, 1, 1);
    cairo_set_source(cr.get(), ramp.get());
    cairo_paint(cr.get());
  } else {
    std::unique_ptr<cairo_surface_t, SurfaceClose> tiles(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4));
    cairo_surface_flush(tiles.get());
    unsigned char* data = cairo_image_surface_get_data(tiles.get());
    const int stride = cairo_image_surface_get_stride(tiles.get());
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) reinterpret_cast<uint32_t*>(data + y * stride)[x] = BitmapPixel(x, y);
    cairo_surface_mark_dirty(tiles.get());
    cairo_scale(cr.get(), 50, 50);
    cairo_set_source_surface(cr.get(), tiles.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_NEAREST);
    cairo_paint(cr.get());
  }
  cairo_surface_flush(surface.get());

  Pixels out;
  out.width = out.height = kSide;
  out.rgb.resize(size_t(kSide) * kSide * 3);
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const uint32_t p = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
      uint8_t* o = out.rgb.data() + (size_t(y) * kSide + x) * 3;
      o[0] = uint8_t(p >> 16), o[1] = uint8_t(p >> 8), o[2] = uint8_t(p);
    }
  return out;
}

// The mean absolute channel difference over the picture's 400 x 400
// pixels (the page's top left).
double MeanDifference(const Pixels& page, const Pixels& reference) {
  if (page.width < kSide || page.height < kSide) return 255;
  double sum = 0;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      for (int c = 0; c < 3; ++c) sum += std::abs(int(page.At(x, y)[c]) - int(reference.At(x, y)[c]));
  return sum / (3.0 * kSide * kSide);
}

struct ClipCase {
  const char* name;
  Under under;
  bool bitmapRoad;
};

}  // namespace

TEST(ClipTextReference, LettersClipLikeCairosDrawingOfTheSameClip) {
  if (!HaveTool("pdftoppm") || !HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils or qpdf missing";
  const std::string font = FontFile();
  ASSERT_FALSE(font.empty());
  ASSERT_GT(WinAscent(font), 0.5) << font;
  const ClipCase cases[] = {
      {"gradient_vectors", Under::kGradient, false},
      {"gradient_bitmap", Under::kGradient, true},
      {"bitmap_vectors", Under::kBitmap, false},
      {"bitmap_bitmap", Under::kBitmap, true},
  };
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Pixels got = PrintedMetafile(Metafile(c.under), std::string("clip_text_") + c.name, c.bitmapRoad);
    const Pixels want = Reference(c.under, font);
    EXPECT_LE(MeanDifference(got, want), 2.0);
    // The reference is far from a blank picture: a clip that lets nothing
    // or everything through fails the comparison.
    const Pixels blank{kSide, kSide, std::vector<uint8_t>(size_t(kSide) * kSide * 3, 255)};
    EXPECT_GT(MeanDifference(blank, want), 15.0);
  }
}
