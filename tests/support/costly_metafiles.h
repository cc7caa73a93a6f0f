// Small metafiles that ask the converter for much memory or time, shared by
// the tests that hold the converter to its bounds and the benchmark that
// measures them.
#pragma once

#include <cstdint>
#include <vector>

#include "support/emf_writer.h"

namespace zizi_test {

// The header of a square picture of units x units, 100 units an inch.
EmfHeaderSpec SquarePictureSpec(int32_t units, uint16_t handles);

// A 1 x 1 PNG whose tEXt chunk claims `claimed` bytes and carries none.
std::vector<uint8_t> PngWithTextClaim(uint32_t claimed);
// STRETCHDIBITS of that PNG (a BI_PNG bitmap) over the picture, then a
// black rectangle.
std::vector<uint8_t> PngTextClaimEmf(uint32_t claimed);
// A clip region of rects (columns x rows) small rectangles, saved `saves`
// times, then a black rectangle over the picture.
std::vector<uint8_t> SavesUnderRegionEmf(int32_t columns, int32_t rows, int32_t saves);
// A clip path of `count` circles far larger than the picture, one above
// the other: the first covers the picture left of x = 800, the others lie
// below it; then a black rectangle over the picture.
std::vector<uint8_t> HugeClipEllipsesEmf(int32_t count);
// A clip path of `count` ellipses 2^27 units across, all overlapping: the
// right edge of ellipse i lies at x = 800 - 16 i and its centre 4096 i
// units lower, so under the even-odd rule the 16-unit band left of x = 800
// is inside, the next one outside, and so on; then a black rectangle over
// the picture.
std::vector<uint8_t> OverlappingClipEllipsesEmf(int32_t count);
// One path of `points` points along a zigzag across the picture, filled.
std::vector<uint8_t> LongPathEmf(int32_t points);

// How the clip of ClipReselectedEmf is taken up again, round after round.
enum class ClipRound {
  kOr,            // EXTSELECTCLIPRGN RGN_OR of one more small rectangle
  kNullCopy,      // SAVEDC, EXTSELECTCLIPRGN RGN_COPY without a region, RESTOREDC(-1)
  kOffset,        // OFFSETCLIPRGN by +1 and -1 in turn
};
// A clip region of `squares` separate 8 x 8 squares (RGN_COPY), then
// `rounds` rounds of the given kind, each followed by a black 10 x 10
// RECTANGLE when `draw`; a 1000 x 1000 picture. With `bitmapRoad` an R2_NOT
// SETROP2 record before its end sends it to the whole-page bitmap.
std::vector<uint8_t> ClipReselectedEmf(int32_t squares, ClipRound round, int32_t rounds, bool draw,
                                       bool bitmapRoad = false);

// Pictures of 1000 x 1000 units that change the clip round after round and
// draw after each change, mostly "square i": the 10 x 10 RECTANGLE, red
// brush and null pen, at (25 + 15 (i mod 60), 25 + 15 (i div 60)).
enum class SquareRounds {
  kSquares,          // square i alone (a control)
  kPathOr,           // INTERSECTCLIPRECT (0,0,8,8), then rounds of a clip path of the 8 x 8
                     // rectangle at (10 (i mod 100), 10 (i div 100)) by RGN_OR and a red
                     // 10 x 10 RECTANGLE there
  kPathDiff,         // INTERSECTCLIPRECT (0,0,1000,1000), then rounds of a clip path of the
                     // 2 x 2 rectangle (x+10,y+10)-(x+12,y+12) of square i by RGN_DIFF, square i
  kExclude,          // rounds of EXCLUDECLIPRECT of that 2 x 2 rectangle, square i
  kEllipse,          // an elliptic region of 300 bands (centre (500,500), radius 520) by
                     // RGN_COPY, then square i (a control)
  kEllipseIntersect, // the ellipse, then rounds SAVEDC, INTERSECTCLIPRECT (0,0,1000,1000),
                     // square i, RESTOREDC(-1)
  kEllipseCopy,      // the ellipse, then rounds SAVEDC, RGN_COPY of square i's rectangle,
                     // square i, RESTOREDC(-1)
  kEllipseMetaRgn,   // the ellipse, then rounds SAVEDC, INTERSECTCLIPRECT (0,0,1000,1000),
                     // SETMETARGN, square i, RESTOREDC(-1)
  kEllipseOffset,    // the ellipse, then rounds OFFSETCLIPRGN (+1,0) on even rounds and
                     // (-1,0) on odd ones, square i
  kFrameOffset,      // the region (0,0)-(1000,1000) by RGN_COPY, then the rounds of
                     // kEllipseOffset (a control)
  kPathXor,          // INTERSECTCLIPRECT (0,0,1000,1000), then rounds of a clip path of the
                     // 2 x 2 rectangle (x+10,y+10)-(x+12,y+12) of square i by RGN_XOR, square i
  kRegionXor,        // the same with that rectangle by EXTSELECTCLIPRGN(RGN_XOR)
  kEllipseHoles,     // the ellipse, a round SAVEDC, RGN_COPY of square 0's rectangle,
                     // RESTOREDC(-1) (which closes the ellipse's level), then rounds SAVEDC,
                     // the 2 x 2 hole of kPathDiff cut by EXCLUDECLIPRECT, EXTSELECTCLIPRGN
                     // (RGN_XOR) and SELECTCLIPPATH(RGN_XOR) in turn, square i, RESTOREDC(-1)
  kEllipseOrRegion,  // the ellipse, then rounds of EXTSELECTCLIPRGN(RGN_OR) of the 2 x 2 rectangle
                     // of kPathDiff, square i
  kEllipseOrPath,    // the same by a clip path and SELECTCLIPPATH(RGN_OR)
  kMetaEllipse,      // INTERSECTCLIPRECT (0,0,900,1000), SETMETARGN, the ellipse, then square i
                     // (a control)
  kMetaEllipseOffset,  // kMetaEllipse with the moves of kEllipseOffset before each square
};
// With `bitmapRoad` an R2_NOT SETROP2 record before its end sends it to the
// whole-page bitmap.
std::vector<uint8_t> SquareRoundsEmf(SquareRounds kind, int32_t rounds, bool bitmapRoad);
// The WMF form of kExclude (kSquares without `exclude`): placeable, 1000 x
// 1000 units at 96 an inch; `bitmapRoad` as above.
std::vector<uint8_t> ExclusionRoundsWmf(int32_t rounds, bool exclude, bool bitmapRoad);

// A 1000 x 1000 picture: rounds of SAVEDC and INTERSECTCLIPRECT (0, 0,
// 1000 - (k mod 500), 1000) (with `narrow`, else SAVEDC and SETTEXTCOLOR),
// then the red RECTANGLE (100,100)-(600,600) without a pen; `bitmapRoad` as
// above.
std::vector<uint8_t> NarrowingSavesEmf(int32_t rounds, bool narrow, bool bitmapRoad);
// The WMF form: rounds of META_SAVEDC, META_INTERSECTCLIPRECT (with
// `narrow`) and META_SETTEXTCOLOR; placeable, 1000 x 1000 units at 96 an
// inch.
std::vector<uint8_t> NarrowingSavesWmf(int32_t rounds, bool narrow, bool bitmapRoad);

// An RGN_AND of a clip the page holds, then a wider clip that comes and
// goes: INTERSECTCLIPRECT (0,0,500,500), the AND of (250,250)-(750,750), then
// by `then`, and a red rectangle over the 1000 x 1000 picture. The clip is
// (250..500)^2 after the AND.
enum class AndForm {
  kRegion,     // EXTSELECTCLIPRGN(RGN_AND)
  kPath,       // a clip path by SELECTCLIPPATH(RGN_AND)
  kIntersect,  // INTERSECTCLIPRECT (250,250,750,750) (a control)
};
enum class AfterAnd {
  kWiderRestored,  // SAVEDC, EXTSELECTCLIPRGN(RGN_COPY) of (0,0)-(1000,1000), RESTOREDC(-1)
  kOr,             // EXTSELECTCLIPRGN(RGN_OR) of (0,0)-(100,100)
  kOffset,         // OFFSETCLIPRGN (+100,+100)
};
std::vector<uint8_t> AndThenWiderEmf(AndForm form, AfterAnd then, bool bitmapRoad);

// A 2004 x 2004 picture, red brush and null pen: a 1000-tooth comb as its
// clip by RGN_COPY, a crossing comb combined with it, then a rectangle over
// all. Only units 0 to 2001 lie inside either comb.
enum class CrossedCombs {
  kPaths,          // POLYGON16 zigzags through (2i+1,1), (2i+2,2000), then (2001,0), (1,0),
                   // by SELECTCLIPPATH(RGN_COPY); through (1,2i+1), (2000,2i+2), then
                   // (0,2001), (0,1), by RGN_OR (16 KB)
  kPathControl,    // the first comb, then a path of (0,2001)-(2004,2004) by RGN_OR
  kRegions,        // rectangles (2i+1,1)-(2i+2,2000) by EXTSELECTCLIPRGN(RGN_COPY), then
                   // (1,2i+1)-(2000,2i+2) by RGN_XOR (32 KB)
  kRegionControl,  // the first region, then (0,2001)-(2004,2004) by RGN_XOR
};
std::vector<uint8_t> CrossedCombsEmf(CrossedCombs form, bool bitmapRoad);
// A 1000 x 1000 picture whose clip path (RGN_COPY) is `curves` POLYBEZIERTO16
// curves whose control points swing 32000 units out on either side, then a
// red rectangle over all (2000 curves: 24 KB).
std::vector<uint8_t> BezierClipPathEmf(int32_t curves, bool bitmapRoad);

// `saves` EMR_SAVEDC records, the black stock brush and EMR_RECTANGLE
// (100, 100)-(600, 600) in a 1000 x 1000-unit picture.
std::vector<uint8_t> SavesThenSquareEmf(int32_t saves);

// A comb of `teeth` teeth: tooth i rises from (2i, dy) to (2i + 1, 100 +
// i + dy); the base runs from (2 teeth, dy) down to dy - 10 and back to
// (0, dy - 10). As x, y pairs.
std::vector<double> CombVertices(int32_t teeth, double dy = 0);
// How CombClipEmf gives its comb.
enum class CombForm {
  kPath,         // a path of one POLYGON
  kTwoPolygons,  // a path of one POLYPOLYGON, each half of the teeth on its own base
  kRegion,       // EXTSELECTCLIPRGN of one rectangle a tooth
};
// An 8000 x 4140 picture: INTERSECTCLIPRECT (1, 1)-(7999, 4140), the
// 4000-tooth comb at y + 20 combined with it in `mode` (RGN_AND 1 .. COPY
// 5), the black stock brush and a rectangle over all. The path form is
// 64 KB.
std::vector<uint8_t> CombClipEmf(CombForm form, int32_t mode);

}  // namespace zizi_test
