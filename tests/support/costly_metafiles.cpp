/*
 * Writes EMF and WMF pictures that are simple to describe but can be heavy to play: clips of many
 * pieces, deep stacks of saved states, long paths, and a PNG chunk with a length of the caller's
 * choice. A typical builder takes a picture with brush and pen selected, sets up a clip, repeats
 * one step in a loop and draws rectangles through the result. Record order matters, because each
 * record acts on the state left by those before it. Finish and FinishWmf close a picture and
 * choose between its two ways of being drawn.
 */
#include "support/costly_metafiles.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>

#include "support/emf_bitmaps.h"
#include "support/emf_writer.h"
#include "support/wmf_writer.h"

namespace zizi_test {

namespace {

void PutBE32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// A chunk whose length field says `length` whatever data follows.
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data, uint32_t length) {
  PutBE32(out, length);
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  PutBE32(out, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// 1000 x 800 units, black brush and no pen in handle 1.
EmfWriter BlackPicture() {
  EmfHeaderSpec spec;
  spec.handles = 2;
  EmfWriter w(spec);
  w.CreateBrush(1, 0, 0).Select(1).Select(0x80000008u);  // NULL_PEN
  return w;
}

// EXTSELECTCLIPRGN's body: the rectangles as region data, by mode.
std::vector<uint8_t> RegionBody(const std::vector<EmfRect>& rects, uint32_t mode) {
  // The record holds the region data's size, the mode, then the data. Modes are those of
  // CombineRgn: 1 and, 2 or, 3 exclusive or, 4 difference, 5 copy.
  const std::vector<uint8_t> region = EmfWriter::RegionData(rects);
  std::vector<uint8_t> body;
  PutU32(body, static_cast<uint32_t>(region.size()));
  PutU32(body, mode);
  body.insert(body.end(), region.begin(), region.end());
  return body;
}

// A picture of units x units drawing with a red brush and no pen.
EmfWriter RedPicture(int32_t units) {
  EmfWriter w(SquarePictureSpec(units, 2));
  w.CreateBrush(1, 0, 0x0000FF).Select(1).Select(0x80000008u);  // red, NULL_PEN
  return w;
}

// The picture's end; with bitmapRoad an R2_NOT SETROP2 record before it
// sends the picture to the whole-page bitmap.
std::vector<uint8_t> Finish(EmfWriter& w, bool bitmapRoad) {
  if (bitmapRoad) w.Record(20, {6});  // SETROP2 R2_NOT
  w.Eof();
  return w.Bytes();
}

// A placeable WMF of 1000 x 1000 units at 96 an inch drawing with a red
// brush and no pen, and its end as Finish's.
WmfWriter RedWmf() {
  WmfWriter w(2);
  // A new WMF object takes the lowest free handle, so the pen made first is 0 and the brush 1.
  // Style 5 is the null pen.
  w.Pen(5, 0, 0).Select(0);
  w.Brush(0x0000FF).Select(1);
  return w;
}

std::vector<uint8_t> FinishWmf(WmfWriter& w, bool bitmapRoad) {
  if (bitmapRoad) w.Record(0x0104, {6});  // META_SETROP2 R2_NOT
  return w.Placeable(0, 0, 1000, 1000, 96);
}

}  // namespace

std::vector<uint8_t> PngWithTextClaim(uint32_t claimed) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  PutBE32(ihdr, 1);
  PutBE32(ihdr, 1);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  PutChunk(png, "IHDR", ihdr, static_cast<uint32_t>(ihdr.size()));
  // A key, its zero separator and one letter of text: 3 bytes, whatever claimed says. The PNG
  // stops here, with no IDAT or IEND.
  PutChunk(png, "tEXt", {'k', 0, 'v'}, claimed);
  return png;
}

std::vector<uint8_t> PngTextClaimEmf(uint32_t claimed) {
  const std::vector<uint8_t> png = PngWithTextClaim(claimed);
  std::vector<uint8_t> dib;
  // BITMAPINFOHEADER: 1 x 1, one plane, 24 bits, BI_PNG, the PNG's size.
  for (uint32_t v : {40u, 1u, 1u}) PutU32(dib, v);
  dib.insert(dib.end(), {1, 0, 24, 0});
  for (uint32_t v : {5u, static_cast<uint32_t>(png.size()), 0u, 0u, 0u, 0u}) PutU32(dib, v);
  dib.insert(dib.end(), png.begin(), png.end());
  EmfWriter w = BlackPicture();
  w.Raw(81, StretchDIBitsBody(0, 0, 500, 400, 0xCC0020, dib));
  w.Rectangle(500, 400, 1000, 800).Eof();
  return w.Bytes();
}

std::vector<uint8_t> SavesUnderRegionEmf(int32_t columns, int32_t rows, int32_t saves) {
  std::vector<EmfRect> rects;
  // A rectangle fills half the width and height of its cell, so none touch or merge: 100 columns
  // and 80 rows give 8000 of 5 x 5 units. More than 500 columns or 400 rows would make them empty,
  // and neither count may be zero.
  const int32_t cw = 1000 / columns, ch = 800 / rows;
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < columns; ++x)
      rects.push_back({x * cw, y * ch, x * cw + cw / 2, y * ch + ch / 2});
  const std::vector<uint8_t> region = EmfWriter::RegionData(rects);
  std::vector<uint8_t> body;
  PutU32(body, static_cast<uint32_t>(region.size()));
  PutU32(body, 5);  // RGN_COPY
  body.insert(body.end(), region.begin(), region.end());
  EmfWriter w = BlackPicture();
  w.Raw(75, body);  // EXTSELECTCLIPRGN
  for (int32_t i = 0; i < saves; ++i) w.SaveDC();
  w.Rectangle(0, 0, 1000, 800).Eof();
  return w.Bytes();
}

std::vector<uint8_t> HugeClipEllipsesEmf(int32_t count) {
  constexpr int32_t kRadius = 1 << 20;
  EmfWriter w = BlackPicture();
  w.BeginPath();
  // Circles one above the other; the first ends at x = 800 across the
  // picture.
  for (int32_t i = 0; i < count; ++i) {
    // The first centre is at y = 400 and each next circle starts 16 units below the last, so they
    // never meet. Inside the picture the first one's edge is nearly a straight line at x = 800. Up
    // to 1024 circles keep the coordinates within 32 bits.
    const int32_t top = 400 - kRadius + i * (2 * kRadius + 16);
    w.Ellipse(800 - 2 * kRadius, top, 800, top + 2 * kRadius);
  }
  w.EndPath();
  w.Record(67, {5});  // SELECTCLIPPATH, RGN_COPY
  w.Rectangle(0, 0, 1000, 800).Eof();
  return w.Bytes();
}

std::vector<uint8_t> OverlappingClipEllipsesEmf(int32_t count) {
  constexpr int32_t kAcross = 1 << 27;
  EmfWriter w = BlackPicture();
  w.BeginPath();
  for (int32_t i = 0; i < count; ++i) {
    // Each circle lies 16 units left of and 4096 below the last, small steps against a width of
    // 2^27, so the outlines cross instead of nesting or standing apart.
    const int32_t right = 800 - 16 * i, top = 400 - kAcross / 2 + 4096 * i;
    w.Ellipse(right - kAcross, top, right, top + kAcross);
  }
  w.EndPath();
  w.Record(67, {5});  // SELECTCLIPPATH, RGN_COPY
  w.Rectangle(0, 0, 1000, 800).Eof();
  return w.Bytes();
}

std::vector<uint8_t> LongPathEmf(int32_t points) {
  EmfWriter w = BlackPicture();
  w.BeginPath();
  std::vector<uint8_t> body(16, 0);  // bounds
  PutU32(body, static_cast<uint32_t>(points));
  for (int32_t i = 0; i < points; ++i) {
    // A zigzag between y = 100 and 700 that starts over at x = 0 every 1000 points: point 1001 is
    // (1, 700). Later passes run over the earlier ones.
    const uint16_t x = static_cast<uint16_t>(i % 1000), y = static_cast<uint16_t>(i % 2 == 0 ? 100 : 700);
    body.insert(body.end(), {static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(y),
                             static_cast<uint8_t>(y >> 8)});
  }
  w.Raw(89, body);  // POLYLINETO16
  w.EndPath().FillPath().Eof();
  return w.Bytes();
}

EmfHeaderSpec SquarePictureSpec(int32_t units, uint16_t handles) {
  EmfHeaderSpec spec;
  spec.handles = handles;
  spec.bounds = {0, 0, units - 1, units - 1};
  // The frame is in hundredths of a millimetre. With 1000 pixels over 254 mm down the device, a
  // factor of 25.4 makes one unit one pixel: 1000 units give 25400.
  spec.frame = {0, 0, units * 254 / 10, units * 254 / 10};
  spec.devicePx[1] = 1000;
  spec.deviceMm[1] = 254;
  return spec;
}

std::vector<uint8_t> ClipReselectedEmf(int32_t squares, ClipRound round, int32_t rounds, bool draw,
                                       bool bitmapRoad) {
  // Squares 8 units wide, 4 apart, row after row of 80.
  std::vector<EmfRect> rects;
  for (int32_t i = 0; i < squares; ++i) {
    // 80 columns and 80 rows fit; from square 6400 on the rows start again at the top, over the
    // earlier ones.
    const int32_t x = (i % 80) * 12, y = (i / 80) * 12 % 960;
    rects.push_back({x, y, x + 8, y + 8});
  }
  EmfWriter w(SquarePictureSpec(1000, 2));
  w.CreateBrush(1, 0, 0).Select(1).Select(0x80000008u);  // NULL_PEN
  w.Raw(75, RegionBody(rects, 5));  // EXTSELECTCLIPRGN, RGN_COPY
  for (int32_t i = 0; i < rounds; ++i) {
    switch (round) {
      case ClipRound::kOr: {
        // Nine wide and set in by 2, it overlaps its square and ends at x + 11, one short of the
        // next at x + 12, so the region grows without its pieces joining.
        const int32_t x = (i % 80) * 12 + 2, y = (i / 80) * 12 % 960 + 2;
        w.Raw(75, RegionBody({{x, y, x + 9, y + 9}}, 2));
        break;
      }
      case ClipRound::kNullCopy: {
        // The clip is dropped between a save and its restore, so the full region has to come back
        // each round.
        w.SaveDC();
        std::vector<uint8_t> body;
        PutU32(body, 0);
        PutU32(body, 5);
        w.Raw(75, body);  // no region: the clip goes
        w.RestoreDC(-1);
        break;
      }
      // One unit right, then one back: every piece moves each round, yet the region is in its old
      // place after each pair.
      case ClipRound::kOffset: w.Record(26, {i % 2 == 0 ? 1 : -1, 0}); break;
    }
    if (draw) w.Rectangle(i % 990, 500, i % 990 + 10, 510);
  }
  return Finish(w, bitmapRoad);
}

std::vector<uint8_t> SquareRoundsEmf(SquareRounds kind, int32_t rounds, bool bitmapRoad) {
  EmfWriter w = RedPicture(1000);
  const bool underMeta = kind == SquareRounds::kMetaEllipse || kind == SquareRounds::kMetaEllipseOffset;
  // SETMETARGN moves the clip into the meta region and leaves the clip itself open; clips set
  // later are then cut by both.
  if (underMeta) w.Record(30, {0, 0, 900, 1000}).Record(28, {});
  if (kind == SquareRounds::kEllipse || kind == SquareRounds::kEllipseIntersect ||
      kind == SquareRounds::kEllipseCopy || kind == SquareRounds::kEllipseMetaRgn ||
      kind == SquareRounds::kEllipseOffset || kind == SquareRounds::kEllipseHoles ||
      kind == SquareRounds::kEllipseOrRegion || kind == SquareRounds::kEllipseOrPath || underMeta) {
    std::vector<EmfRect> bands;
    for (int32_t k = 0; k < 300; ++k) {
      // Bands of a circle of radius 520 about (500, 500). Both edges come from one formula, so
      // each band starts where the last ends. For k = 0 they are -20 and -17, dy is -518.5 and
      // half is 39.
      const int32_t top = -20 + k * 1040 / 300, bottom = -20 + (k + 1) * 1040 / 300;
      const double dy = (top + bottom) / 2.0 - 500;
      const int32_t half = static_cast<int32_t>(std::sqrt(std::max(0.0, 520.0 * 520.0 - dy * dy)));
      bands.push_back({500 - half, top, 500 + half, bottom});
    }
    w.Raw(75, RegionBody(bands, 5));
  }
  if (kind == SquareRounds::kFrameOffset) w.Raw(75, RegionBody({{0, 0, 1000, 1000}}, 5));
  if (kind == SquareRounds::kPathOr) w.Record(30, {0, 0, 8, 8});
  if (kind == SquareRounds::kPathDiff || kind == SquareRounds::kPathXor || kind == SquareRounds::kRegionXor)
    w.Record(30, {0, 0, 1000, 1000});
  for (int32_t i = 0; i < rounds; ++i) {
    // Squares 10 wide stand 15 apart, 60 to a row. The 2 x 2 spot that many kinds change lies in
    // the gap: square 25 to 35, spot 35 to 37, next square at 40. The clip thus gains detail while
    // the painted squares stay as they are.
    const int32_t x = 25 + 15 * (i % 60), y = 25 + 15 * (i / 60);
    switch (kind) {
      case SquareRounds::kPathOr: {
        // This kind has its own grid, 100 to a row and 10 apart. The clip gains 8 x 8 where 10 x
        // 10 is drawn, so its gaps show, and continue skips the common square below.
        const int32_t px = 10 * (i % 100), py = 10 * (i / 100);
        w.BeginPath().Rectangle(px, py, px + 8, py + 8).EndPath().Record(67, {2});
        w.Rectangle(px, py, px + 10, py + 10);
        continue;
      }
      case SquareRounds::kPathDiff:
        w.BeginPath().Rectangle(x + 10, y + 10, x + 12, y + 12).EndPath().Record(67, {4});
        break;
      case SquareRounds::kPathXor:
        w.BeginPath().Rectangle(x + 10, y + 10, x + 12, y + 12).EndPath().Record(67, {3});
        break;
      case SquareRounds::kRegionXor: w.Raw(75, RegionBody({{x + 10, y + 10, x + 12, y + 12}}, 3)); break;
      case SquareRounds::kExclude: w.Record(29, {x + 10, y + 10, x + 12, y + 12}); break;
      case SquareRounds::kEllipseIntersect: w.SaveDC().Record(30, {0, 0, 1000, 1000}); break;
      case SquareRounds::kEllipseMetaRgn: w.SaveDC().Record(30, {0, 0, 1000, 1000}).Record(28, {}); break;
      case SquareRounds::kEllipseCopy: w.SaveDC().Raw(75, RegionBody({{x, y, x + 10, y + 10}}, 5)); break;
      case SquareRounds::kEllipseHoles:
        w.SaveDC();
        // The first round only swaps the clip and draws nothing; it restores here because continue
        // passes over the common RestoreDC.
        if (i == 0) {
          w.Raw(75, RegionBody({{x, y, x + 10, y + 10}}, 5)).RestoreDC(-1);
          continue;
        }
        if (i % 3 == 0)
          w.Record(29, {x + 10, y + 10, x + 12, y + 12});
        else if (i % 3 == 1)
          w.Raw(75, RegionBody({{x + 10, y + 10, x + 12, y + 12}}, 3));
        else
          w.BeginPath().Rectangle(x + 10, y + 10, x + 12, y + 12).EndPath().Record(67, {3});
        break;
      case SquareRounds::kEllipseOrRegion: w.Raw(75, RegionBody({{x + 10, y + 10, x + 12, y + 12}}, 2)); break;
      case SquareRounds::kEllipseOrPath:
        w.BeginPath().Rectangle(x + 10, y + 10, x + 12, y + 12).EndPath().Record(67, {2});
        break;
      case SquareRounds::kEllipseOffset:
      case SquareRounds::kMetaEllipseOffset:
      case SquareRounds::kFrameOffset: w.Record(26, {i % 2 == 0 ? 1 : -1, 0}); break;
      default: break;
    }
    w.Rectangle(x, y, x + 10, y + 10);
    // These must be exactly the kinds that called SaveDC above; one left out would pile up saves
    // and carry its clip into the next round.
    if (kind == SquareRounds::kEllipseIntersect || kind == SquareRounds::kEllipseCopy ||
        kind == SquareRounds::kEllipseMetaRgn || kind == SquareRounds::kEllipseHoles)
      w.RestoreDC(-1);
  }
  return Finish(w, bitmapRoad);
}

std::vector<uint8_t> ExclusionRoundsWmf(int32_t rounds, bool exclude, bool bitmapRoad) {
  WmfWriter w = RedWmf();
  for (int32_t i = 0; i < rounds; ++i) {
    const int16_t x = static_cast<int16_t>(25 + 15 * (i % 60)), y = static_cast<int16_t>(25 + 15 * (i / 60));
    // WMF parameters run backwards: bottom, right, top, left. Without exclude the same squares are
    // drawn under no clip.
    if (exclude) w.Record(0x0415, {y + 12, x + 12, y + 10, x + 10});  // META_EXCLUDECLIPRECT
    w.Rectangle(x, y, static_cast<int16_t>(x + 10), static_cast<int16_t>(y + 10));
  }
  return FinishWmf(w, bitmapRoad);
}

std::vector<uint8_t> NarrowingSavesEmf(int32_t rounds, bool narrow, bool bitmapRoad) {
  EmfWriter w = RedPicture(1000);
  for (int32_t k = 0; k < rounds; ++k) {
    w.SaveDC();
    // Each intersection cuts one unit more off the right until k = 499 leaves the edge at 501;
    // later, wider ones change nothing. Without narrow the rounds alter only the text colour.
    if (narrow)
      w.Record(30, {0, 0, 1000 - k % 500, 1000});
    else
      w.SetTextColor(static_cast<uint32_t>(k & 0xFFFFFF));
  }
  w.Rectangle(100, 100, 600, 600);
  return Finish(w, bitmapRoad);
}

std::vector<uint8_t> NarrowingSavesWmf(int32_t rounds, bool narrow, bool bitmapRoad) {
  WmfWriter w = RedWmf();
  for (int32_t k = 0; k < rounds; ++k) {
    w.Record(0x001E, {});  // META_SAVEDC
    if (narrow) w.Record(0x0416, {1000, 1000 - k % 500, 0, 0});  // META_INTERSECTCLIPRECT (b, r, t, l)
    w.Record(0x0209, {k & 0xFFFF, 0});  // META_SETTEXTCOLOR
  }
  w.Rectangle(100, 100, 600, 600);
  return FinishWmf(w, bitmapRoad);
}

std::vector<uint8_t> AndThenWiderEmf(AndForm form, AfterAnd then, bool bitmapRoad) {
  EmfWriter w = RedPicture(1000);
  // This and the intersection below leave the square from 250 to 500. A wider clip that is
  // restored must give that square back, the or adds another from 0 to 100, and the offset moves
  // it to 350 to 600.
  w.Record(30, {0, 0, 500, 500});
  switch (form) {
    case AndForm::kRegion: w.Raw(75, RegionBody({{250, 250, 750, 750}}, 1)); break;
    case AndForm::kPath: w.BeginPath().Rectangle(250, 250, 750, 750).EndPath().Record(67, {1}); break;
    case AndForm::kIntersect: w.Record(30, {250, 250, 750, 750}); break;
  }
  switch (then) {
    case AfterAnd::kWiderRestored:
      w.SaveDC().Raw(75, RegionBody({{0, 0, 1000, 1000}}, 5)).RestoreDC(-1);
      break;
    case AfterAnd::kOr: w.Raw(75, RegionBody({{0, 0, 100, 100}}, 2)); break;
    case AfterAnd::kOffset: w.Record(26, {100, 100}); break;
  }
  w.Rectangle(0, 0, 1000, 1000);
  return Finish(w, bitmapRoad);
}

namespace {

// A POLYGON16 body: bounds, count and the points.
std::vector<uint8_t> Points16Body(const std::vector<int32_t>& xy) {
  std::vector<uint8_t> body(16, 0);
  PutU32(body, static_cast<uint32_t>(xy.size() / 2));
  for (int32_t v : xy) {
    // Points are 16-bit: -32000 becomes 0x8300, written 00 83, and values beyond that range would
    // wrap.
    const uint16_t u = static_cast<uint16_t>(static_cast<int16_t>(v));
    body.push_back(static_cast<uint8_t>(u));
    body.push_back(static_cast<uint8_t>(u >> 8));
  }
  return body;
}

}  // namespace

std::vector<uint8_t> CrossedCombsEmf(CrossedCombs form, bool bitmapRoad) {
  constexpr uint32_t kPolygon16 = 86, kSelectClipPath = 67, kExtSelectClipRgn = 75;
  EmfWriter w = RedPicture(2004);
  const bool paths = form == CrossedCombs::kPaths || form == CrossedCombs::kPathControl;
  const bool control = form == CrossedCombs::kPathControl || form == CrossedCombs::kRegionControl;
  if (paths) {
    std::vector<int32_t> teeth;
    // Tooth i goes from (2i + 1, 1) to (2i + 2, 2000); the other comb has x and y exchanged. About
    // 2000 long edges of one cross about 2000 of the other, some four million crossings.
    for (int32_t i = 0; i < 1000; ++i) teeth.insert(teeth.end(), {2 * i + 1, 1, 2 * i + 2, 2000});
    teeth.insert(teeth.end(), {2001, 0, 1, 0});
    w.BeginPath().Raw(kPolygon16, Points16Body(teeth)).EndPath().Record(kSelectClipPath, {5});
    w.BeginPath();
    if (control) {
      // The first comb ends at y = 2000, so this rectangle crosses nothing.
      w.Rectangle(0, 2001, 2004, 2004);
    } else {
      std::vector<int32_t> crossing;
      for (int32_t i = 0; i < 1000; ++i) crossing.insert(crossing.end(), {1, 2 * i + 1, 2000, 2 * i + 2});
      crossing.insert(crossing.end(), {0, 2001, 0, 1});
      w.Raw(kPolygon16, Points16Body(crossing));
    }
    w.EndPath().Record(kSelectClipPath, {2});
  } else {
    std::vector<EmfRect> teeth, crossing;
    for (int32_t i = 0; i < 1000; ++i) {
      // Bars one unit wide with gaps of one: 1000 upright and 1000 level bars meet in a million
      // unit squares, which exclusive or turns into holes.
      teeth.push_back({2 * i + 1, 1, 2 * i + 2, 2000});
      crossing.push_back({1, 2 * i + 1, 2000, 2 * i + 2});
    }
    if (control) crossing = {{0, 2001, 2004, 2004}};
    w.Raw(kExtSelectClipRgn, RegionBody(teeth, 5)).Raw(kExtSelectClipRgn, RegionBody(crossing, 3));
  }
  w.Rectangle(0, 0, 2004, 2004);
  return Finish(w, bitmapRoad);
}

std::vector<uint8_t> BezierClipPathEmf(int32_t curves, bool bitmapRoad) {
  constexpr uint32_t kPolyBezierTo16 = 88, kSelectClipPath = 67;
  EmfWriter w = RedPicture(1000);
  std::vector<int32_t> xy;
  for (int32_t i = 0; i < curves; ++i) {
    const int32_t side = i % 2 == 0 ? 1 : -1;
    // Control points far outside on opposite sides make each curve swing across the picture and
    // end inside it; 32000 still fits 16 bits. For i = 1: (-32000, 32000), (32000, -32000), (37,
    // 91).
    xy.insert(xy.end(), {32000 * side, -32000 * side, -32000 * side, 32000 * side, (37 * i) % 1000, (91 * i) % 1000});
  }
  w.BeginPath().MoveTo(0, 0).Raw(kPolyBezierTo16, Points16Body(xy)).EndPath().Record(kSelectClipPath, {5});
  w.Rectangle(0, 0, 1000, 1000);
  return Finish(w, bitmapRoad);
}

std::vector<uint8_t> SavesThenSquareEmf(int32_t saves) {
  EmfHeaderSpec spec;
  spec.bounds = {0, 0, 1000, 1000};
  spec.frame = {0, 0, 25400, 25400};
  EmfWriter w(spec);
  for (int32_t i = 0; i < saves; ++i) w.SaveDC();
  w.Select(0x80000004u);  // BLACK_BRUSH
  w.Rectangle(100, 100, 600, 600).Eof();
  return w.Bytes();
}

std::vector<double> CombVertices(int32_t teeth, double dy) {
  std::vector<double> xy;
  // Each tip reaches one unit further than the last, so no two share a line: with dy = 20, (1,
  // 120), then (3, 121). Three closing points make 2 * teeth + 3 in all.
  for (int32_t i = 0; i < teeth; ++i) xy.insert(xy.end(), {2.0 * i, dy, 2.0 * i + 1, 100.0 + i + dy});
  xy.insert(xy.end(), {2.0 * teeth, dy, 2.0 * teeth, dy - 10, 0, dy - 10});
  return xy;
}

namespace {

// A point-list body (POLYGON, or POLYPOLYGON with counts): bounds, counts
// and 32-bit points.
std::vector<uint8_t> PointsBody(const std::vector<double>& xy, const std::vector<uint32_t>& counts) {
  std::vector<uint8_t> body(16, 0);
  if (!counts.empty()) PutU32(body, static_cast<uint32_t>(counts.size()));
  PutU32(body, static_cast<uint32_t>(xy.size() / 2));
  for (uint32_t n : counts) PutU32(body, n);
  for (double v : xy) PutU32(body, static_cast<uint32_t>(static_cast<int32_t>(v)));
  return body;
}

}  // namespace

std::vector<uint8_t> CombClipEmf(CombForm form, int32_t mode) {
  constexpr uint32_t kIntersectClipRect = 30, kPolygon = 3, kPolyPolygon = 8, kSelectClipPath = 67,
                     kExtSelectClipRgn = 75;
  EmfHeaderSpec spec;
  spec.bounds = {0, 0, 8000, 4140};
  spec.frame = {0, 0, 203200, 105156};
  EmfWriter w(spec);
  w.Record(kIntersectClipRect, {1, 1, 7999, 4140});
  if (form == CombForm::kRegion) {
    std::vector<EmfRect> teeth;
    for (int32_t i = 0; i < 4000; ++i) teeth.push_back({2 * i, 20, 2 * i + 1, 120 + i});
    w.Raw(kExtSelectClipRgn, RegionBody(teeth, static_cast<uint32_t>(mode)));
  } else {
    w.BeginPath();
    if (form == CombForm::kPath) {
      w.Raw(kPolygon, PointsBody(CombVertices(4000, 20), {}));
    } else {
      std::vector<double> halves;
      for (int32_t half = 0; half < 2; ++half) {
        std::vector<double> comb = CombVertices(2000, 20);
        for (size_t k = 0; k < comb.size() / 2; ++k) {
          // Half 1 moves 4000 right and its tips by 2000, so its first tip (1, 120) becomes (4001,
          // 2120), the place of tooth 2000 in the single comb. k < 4000 leaves out the three
          // closing points.
          comb[2 * k] += 4000.0 * half;
          if (k < 4000 && k % 2 == 1) comb[2 * k + 1] += 2000.0 * half;  // the tips go on rising
        }
        halves.insert(halves.end(), comb.begin(), comb.end());
      }
      // 2000 teeth make 2 * 2000 + 3 = 4003 points; these counts must follow the number of teeth.
      w.Raw(kPolyPolygon, PointsBody(halves, {4003, 4003}));
    }
    w.EndPath();
    w.Record(kSelectClipPath, {mode});
  }
  w.Select(0x80000004u);  // BLACK_BRUSH
  w.Rectangle(0, 0, 8000, 4140).Eof();
  return w.Bytes();
}

}  // namespace zizi_test
