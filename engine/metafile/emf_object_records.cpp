// The GDI object table, pens, brushes, palettes, stock objects and the
// simple state records.
#include <cstdarg>
#include <cmath>

#include "foundation/device_color.h"
#include "foundation/format.h"
#include "metafile/bitmap_pattern.h"
#include "metafile/emf_converter.h"
#include "metafile/emf_pattern_host.h"
#include "metafile/metafile_bitmap.h"

namespace ZADADU {

namespace {

// What the palette-index colours 0x01000000 + i stand for.
constexpr uint32_t kDefaultPalette[20] = {
    PackRgb(0, 0, 0),       PackRgb(128, 0, 0),     PackRgb(0, 128, 0),     PackRgb(128, 128, 0),
    PackRgb(0, 0, 128),     PackRgb(128, 0, 128),   PackRgb(0, 128, 128),   PackRgb(192, 192, 192),
    PackRgb(192, 220, 192), PackRgb(166, 202, 240), PackRgb(255, 251, 240), PackRgb(160, 160, 164),
    PackRgb(128, 128, 128), PackRgb(255, 0, 0),     PackRgb(0, 255, 0),     PackRgb(255, 255, 0),
    PackRgb(0, 0, 255),     PackRgb(255, 0, 255),   PackRgb(0, 255, 255),   PackRgb(255, 255, 255),
};

// Stands in pendingHatch.index for no hatch waiting. Zero cannot do so, because CreateObject
// accepts 0 as a table index.
constexpr uint32_t kNoHatchBrush = 0x7FFFFFFF;

// Kinds without a case of their own get the region text, as SelectEntry hands them to SetRegion.
const char* InvalidCreateText(int32_t kind) {
  switch (kind) {
    case kGdiBrush: return "Create Brush: Invalid Handle index!";
    case kGdiExtPen: return "Create ExtPen: Invalid Handle index!";
    case kGdiFont: return "Create Font: Invalid Handle index!";
    case kGdiMonoBrush: return "Create MonoBrush: Invalid Handle index!";
    case kGdiPalette: return "Create Palette: Invalid Handle index!";
    case kGdiDibBrush: return "Create PatternBrush: Invalid Handle index!";
    case kGdiPen: return "Create Pen: Invalid Handle index!";
    default: return "Create Region: Invalid Handle index!";
  }
}

}  // namespace

// 0x0100000D is entry 13 of the table, red (255, 0, 0). Other values lose their top byte, so
// 0x02FF8040 becomes 0xFF8040.
uint32_t ColorFromRef(uint32_t value) {
  if (value >= 0x01000000 && value < 0x01000000 + 20) return kDefaultPalette[value - 0x01000000];
  // 0x01000014 and 0x01000015 lie past the table: taken as plain colours.
  return value & 0xFFFFFF;
}

// Keeps only a pointer to the creation record, which must outlive the table entry; nothing in it
// is read until SelectObject. A hatch or bitmap brush therefore takes the colours in force when it
// is selected, not when it was created. An index already in use is simply overwritten.
void CEMFConverter::CreateObject(const uint8_t* rec, uint32_t size, int32_t kind) {
  if (size < 12) return;
  const uint32_t index = ReadU32(rec + 8);
  if (index < static_cast<uint32_t>(objectCount_)) {
    objects_[index] = GDIObjectEntry{true, kind, rec, size};
    return;
  }
  Debug(InvalidCreateText(kind));
}

// Only marks the entry as free. What a selected object has already put into dc_ stays in force, so
// drawing goes on with it until another selection.
void CEMFConverter::DeleteObject(const uint8_t* rec, uint32_t size) {
  if (size < 12) return;
  Debug("DeleteObject32");
  const uint32_t index = ReadU32(rec + 8);
  if (index >= static_cast<uint32_t>(objectCount_)) {
    Debug("Invalid object handle!");
    return;
  }
  GDIObjectEntry& e = objects_[index];
  // Without this a later change to transparent mode in SetBkMode would make the pattern of a
  // deleted brush again. The pattern now in use is not touched.
  if (e.used && e.kind == kGdiBrush && dc_.pendingHatch.index == index)
    dc_.pendingHatch = PendingHatchBrush{nullptr, 0, kNoHatchBrush};
  e.used = false;
}

// Lines collected so far belong to the old pen, so they are stroked before any setter changes dc_.
void CEMFConverter::SelectObject(const uint8_t* rec, uint32_t size) {
  if (size < 12) return;
  Debug("SelectObject32");
  sink_->StrokePending();
  const uint32_t index = ReadU32(rec + 8);
  if (index < static_cast<uint32_t>(objectCount_)) {
    // A freed entry still holds its old record, so the used mark is what keeps it from being
    // selected; the current object then stays.
    if (!objects_[index].used)
      Debug("Select deleted object!");
    else
      SelectEntry(objects_[index]);
  } else if ((index & 0x80000000u) == 0) {
    Debug("Invalid handle!");
  } else {
    // The high bit marks a stock object: 0x80000007 selects number 7, the black pen.
    SelectStockObject(index - 0x80000000u);
  }
}

// The setter reads the whole record again at each selection, so selecting one object twice can
// give different results when the colours or the background mode changed in between.
void CEMFConverter::SelectEntry(const GDIObjectEntry& e) {
  switch (e.kind) {
    case kGdiBrush: SetBrush(e.record, e.size); break;
    case kGdiExtPen: SetExtPen(e.record, e.size); break;
    case kGdiFont: SetFont(e.record, e.size); break;
    case kGdiMonoBrush: SetPatternBrush(e.record, e.size, true); break;
    case kGdiPalette: SetPalette(e.record, e.size); break;
    case kGdiDibBrush: SetPatternBrush(e.record, e.size, false); break;
    case kGdiPen: SetPen(e.record, e.size); break;
    default: SetRegion(e.record, e.size); break;
  }
}

// Back to a solid line of the thinnest width; an empty dashText means no dashes.
void CEMFConverter::ResetPen() {
  dc_.dashText.Clear();
  dc_.penWidth = ToStateFloat(unitScaleY_);
}

void CEMFConverter::SelectStockObject(uint32_t number) {
  // A stock brush is a plain colour, so both the null flag and the pattern of the brush before it
  // have to go, or they would still govern the fill.
  auto stockBrush = [this](uint32_t colour, const char* trace) {
    Debug(trace);
    dc_.brushColor = colour;
    dc_.flags &= ~kDcNullBrush;
    dc_.patternMode = 0;
  };
  switch (number) {
    case 0: stockBrush(0xFFFFFF, "Select white brush"); break;
    case 1: stockBrush(0xC0C0C0, "Select ltgray brush"); break;
    case 2: stockBrush(0x808080, "Select gray brush"); break;
    case 3: stockBrush(0x404040, "Select dkgray brush"); break;
    case 4: stockBrush(0, "Select black brush"); break;
    case 5:
      Debug("Select null brush");
      dc_.flags |= kDcNullBrush;
      dc_.patternMode = 0;
      break;
    case 6:
    case 7:
      Debug(number == 6 ? "Select white pen" : "Select black pen");
      dc_.flags &= ~kDcNullPen;
      dc_.penColor = number == 6 ? 0xFFFFFF : 0;
      // Mode 2 is a pen's pattern. The other modes belong to the brush, and choosing a pen must
      // leave them alone.
      if (dc_.patternMode == 2) dc_.patternMode = 0;
      ResetPen();
      break;
    case 8:
      Debug("Select null pen");
      dc_.flags |= kDcNullPen;
      ResetPen();
      break;
    case 9: ResetPen(); break;
    case 15:
      Debug("Select Default Palette");
      palette_.FreeData();
      break;
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 16: SetStockFont(number); break;
    default: break;
  }
}

void CEMFConverter::SetBkColor(const uint8_t* rec, uint32_t size) {
  if (size < 12) return;
  Debug("SetBKColor32");
  dc_.backgroundColor = ColorFromRef(ReadU32(rec + 8));
}

void CEMFConverter::SetTextColor(const uint8_t* rec, uint32_t size) {
  if (size < 12) return;
  Debug("SetTextColor32");
  dc_.textColor = ColorFromRef(ReadU32(rec + 8));
}

// Only 2 is opaque; every other value counts as transparent.
void CEMFConverter::SetBkMode(const uint8_t* rec, uint32_t size) {
  if (size < 12) return;
  Debug("SetBKMode32");
  if (ReadI32(rec + 8) == 2) {
    Debug("Opaque");
    dc_.flags |= kDcOpaque;
    return;
  }
  Debug("Transparent");
  const bool wasOpaque = (dc_.flags & kDcOpaque) != 0;
  // Cleared before SetBrush runs below, since CreateHatchPattern reads this flag to decide whether
  // the hatch gets a background.
  dc_.flags &= ~kDcOpaque;
  if (wasOpaque && dc_.pendingHatch.index != kNoHatchBrush) {
    // The hatch's background depends on the mode: made again without one.
    const PendingHatchBrush hatch = dc_.pendingHatch;
    // SetBrush notes the hatch as pending again, so the note is cleared after the call, not before
    // it.
    SetBrush(hatch.record, hatch.size);
    dc_.pendingHatch = PendingHatchBrush{nullptr, 0, kNoHatchBrush};
  }
}

// Mode 2 is the winding rule; anything else is taken as alternate.
void CEMFConverter::SetPolyFillMode(const uint8_t* rec, uint32_t size) {
  if (size < 12) return;
  Debug("SetPolyFillMode32");
  if (ReadI32(rec + 8) == 2)
    dc_.flags &= ~kDcAlternateFill;
  else
    dc_.flags |= kDcAlternateFill;
}

void CEMFConverter::SetROP2(const uint8_t* rec, uint32_t size) {
  if (size < 12) return;
  Debug("SetRop232");
  const int32_t mode = ReadI32(rec + 8);
  // A line still open was drawn in the mode of its time.
  if (mode != dc_.rop2) sink_->StrokePending();
  dc_.rop2 = mode;
  // 13 is R2_COPYPEN, which just paints the pen's colour. Other modes mix with what is already
  // drawn, so where allowed the result code asks for the picture to be rendered as a bitmap.
  if (dc_.rop2 != 13 && MayRenderAsBitmap()) lastResult_ = kRenderAsBitmap;
}

// Zero, negative limits and values up to 0.1 become 1.
void CEMFConverter::SetMiterLimit(const uint8_t* rec, uint32_t size) {
  if (size < 12) return;
  Debug("SetMiterlimit32");
  const double v = SanitizeFloat(ReadF32(rec + 8));
  dc_.miterLimit = v <= 0.1 ? 1.0f : ToStateFloat(v);
}

void CEMFConverter::SetStretchBltMode(const uint8_t* rec, uint32_t size) {
  if (size < 12) return;
  Debug("SetStretchBltMode32");
  dc_.stretchMode = ReadI32(rec + 8);
}

void CEMFConverter::SetTextAlign(const uint8_t* rec, uint32_t size) {
  if (size < 12) return;
  Debug("SetTextAlign32");
  dc_.textAlign = ReadU32(rec + 8);
}

// 1 means counterclockwise, any other value clockwise. The state and the sink each hold the
// direction and have to be changed together.
void CEMFConverter::SetArcDirection(const uint8_t* rec, uint32_t size) {
  if (size < 12) return;
  Debug("SetArcDirection32");
  dc_.clockwise = ReadI32(rec + 8) != 1;
  sink_->SetArcDirection(dc_.clockwise);
}

// Selecting a region leaves the drawing state as it is.
void CEMFConverter::SetRegion(const uint8_t*, uint32_t) { Debug("SetRegion32"); }

// Style is at offset 12, colour at 16 and hatch at 20, hence the 24 bytes. The state is reset
// before the style is looked at, so a style without a case leaves no pattern and the previous
// brush colour.
void CEMFConverter::SetBrush(const uint8_t* rec, uint32_t size) {
  if (size < 24) return;
  dc_.flags &= ~kDcNullBrush;
  dc_.pendingHatch = PendingHatchBrush{nullptr, 0, kNoHatchBrush};
  dc_.patternMode = 0;
  const uint32_t style = ReadU32(rec + 12);
  const uint32_t colour = ColorFromRef(ReadU32(rec + 16));
  switch (style) {
    case 0: dc_.brushColor = colour; break;
    case 1: dc_.flags |= kDcNullBrush; break;
    case 2:
      // Without a pattern the hatch fills in its colour.
      dc_.brushColor = colour;
      if (flags_ & kMcNoHatch) {
        Debug("Standard Patterns are disabled!");
      } else {
        // The result can be ignored: when no pattern comes out, patternMode is 0 and the fill uses
        // brushColor, set just above.
        CreateHatchPattern(ReadI32(rec + 20), false, colour);
        dc_.pendingHatch = PendingHatchBrush{rec, size, ReadU32(rec + 8)};
      }
      break;
    default: break;
  }
}

// Finds or makes the pattern for a hatch style and its two colours, and points dc_ at it. Failures
// of the host or the cache go to lastResult_ and set patternMode to 0, so drawing continues in the
// plain colour. A missing host does the same without an error.
int32_t CEMFConverter::CreateHatchPattern(int32_t style, bool pen, uint32_t colour) {
  const int32_t kind = fillColorSpaceKind_;
  // -15 stands for no background. It is part of the cache key, so the same hatch in opaque and in
  // transparent mode gives two patterns.
  const int32_t background =
      ((dc_.flags & kDcOpaque) == 0 || (dc_.flags & kDcNullBrush) != 0)
          ? -15
          : static_cast<int32_t>(ConvertRgb(dc_.backgroundColor, kind));
  const int32_t packed = static_cast<int32_t>(ConvertRgb(colour, kind));
  // Styles run from 0 to 5. Others return before the state is touched: 7 gives 2, and -1 gives -6.
  if (style < 0 || style > 5) return style - 5;
  // 1 fills with the pattern, 2 strokes with it. Both use the one patternHandle, so the mode tells
  // whose it is.
  dc_.patternMode = pen ? 2 : 1;
  if (!patternHost_) {
    dc_.patternMode = 0;
    return 0;
  }
  KeyedHandleList& cache = patternHost_->HatchPatterns();
  const int32_t found = cache.Find(style, packed, background);
  if (found != 0) {
    dc_.patternHandle = found;
    return 0;
  }
  // The diagonal styles 2, 3 and 5 use half the distance: with patternDistance_ at 8 they get 4,
  // while 0, 1 and 4 keep 8.
  const double distance =
      (style == 2 || style == 3 || style == 5) ? patternDistance_ / 2 : patternDistance_;
  const int32_t handle = patternHost_->CreateStdPattern(style, 0.5, distance,
                                                       static_cast<uint32_t>(packed), background);
  // A handle of 0 carries no error code, so it is reported as kUnknownError.
  if (handle <= 0) {
    lastResult_ = handle < 0 ? handle : kUnknownError;
    dc_.patternMode = 0;
    return 0;
  }
  const int32_t added = cache.Add(handle, style, packed, background);
  if (added < 0) {
    lastResult_ = added;
    dc_.patternMode = 0;
    return 0;
  }
  dc_.patternHandle = handle;
  return 0;
}

// The record gives offset and size of the bitmap's header at 16 and 20, and of its bits at 24 and
// 28. Bitmaps of one bit per pixel are only noted here; deeper ones become a pattern at once.
void CEMFConverter::SetPatternBrush(const uint8_t* rec, uint32_t size, bool monochrome) {
  dc_.flags &= ~kDcNullBrush;
  if (flags_ & kMcNoBitmapPatterns) {
    Debug("Bitmap patterns are disabled!");
    return;
  }
  MetafileBitmap dib;
  DibInfo info;
  if (size < 32 || !dib.SetPacked(rec, size, ReadU32(rec + 16), ReadU32(rec + 20), ReadU32(rec + 24), ReadU32(rec + 28)) ||
      !ReadDibInfo(dib.bits, dib.size, info))
    return;
  if (info.bitsPerPixel == 1) {
    // Drawn in the colours of the time it fills with; the state keeps the
    // creating record, which lives as long as the walk.
    dc_.patternMode = monochrome ? 5 : 4;
    dc_.patternBitmap = rec;
    dc_.patternBitmapSize = size;
  } else {
    // The 3 goes into the digest and is also the patternMode of a finished bitmap brush. A handle
    // of 0 means no pattern was made.
    dc_.patternHandle = MakeBitmapPattern(dib, dc_.backgroundColor, dc_.textColor, 3);
    dc_.patternMode = dc_.patternHandle != 0 ? 3 : 0;
  }
  dc_.flags &= ~kDcPatternColour;
}

// Returns a positive handle, or 0 for no pattern. A missing image host or an unreadable header
// gives 0 quietly; a failure while making the pattern also sets lastResult_.
int32_t CEMFConverter::MakeBitmapPattern(const MetafileBitmap& dib, uint32_t background, uint32_t foreground,
                                         int32_t mode) {
  DibInfo info;
  if (!imageHost_ || !ReadDibInfo(dib.bits, dib.size, info)) return 0;
  uint8_t digest[16];
  // Colours, size, mode and bitmap bytes together identify the pattern, so the same bitmap under
  // another text colour is a different one.
  BitmapPatternDigest({background, foreground, static_cast<uint32_t>(info.width), static_cast<uint32_t>(info.height),
                       static_cast<uint32_t>(mode)},
                      dib.bits, dib.size, digest);
  MetafileBitmap image;
  image.Init(palette_.GetData(), palette_.GetCount());
  image.bits = dib.bits;
  image.size = dib.size;
  image.kind = 5;
  image.colour1 = background;
  image.colour2 = foreground;
  const int32_t handle = FindOrMakeBitmapPattern(*imageHost_, image, digest, PatternCellSide(info.width, scaleX_),
                                                 PatternCellSide(info.height, scaleY_));
  if (handle > 0) return handle;
  lastResult_ = handle;
  return 0;
}

// Adds to dashText and does not replace it, so the pen setters clear it first. The text is a PDF
// dash operator with phase 0.
void CEMFConverter::AppendDashText(const char* format, ...) {
  char text[129];
  va_list args;
  va_start(args, format);
  const int32_t n = FormatV(text, text + 127, format, args);
  va_end(args);
  if (dc_.dashText.Append(reinterpret_cast<const uint8_t*>(text), n) < n) lastResult_ = kOutOfMemory;
}

void CEMFConverter::SetPen(const uint8_t* rec, uint32_t size) {
  if (size < 28) return;
  // The low byte holds the line style; higher bits are dropped.
  int32_t style = ReadI32(rec + 12) & 0xFF;
  const int32_t widthX = ReadI32(rec + 16);
  if (style != 5) dc_.penColor = ColorFromRef(ReadU32(rec + 24));
  const double unit = sink_->GetUnit();
  const double width = widthX <= 0 ? 1 : widthX;
  // As in GDI, a dashed pen wider than one unit is drawn solid: style 1 with width 3 becomes style
  // 0.
  if (width > 1) style = 0;
  if (style == 0 || style == 5 || style == 6)
    dc_.penWidth = ToStateFloat(width * unit);
  else
    dc_.penWidth = ToStateFloat(unitScaleY_);
  dc_.flags &= ~kDcNullPen;
  if (dc_.patternMode == 2) dc_.patternMode = 0;
  // Round caps and joins in PDF numbering.
  dc_.lineCap = dc_.lineJoin = 1;
  dc_.dashText.Clear();
  // The dash unit is the pen width with the vertical scale taken out: width 0.5 at scale 0.5 gives
  // 1, and style 1 then writes dashes of 12 with gaps of 6.
  const double d = dc_.penWidth / scaleY_;
  switch (style) {
    case 1: AppendDashText("[%f %f]0 d\n", 12 * d, 6 * d); break;
    case 2:
    case 8: AppendDashText("[%f %f]0 d\n", d, 3 * d); break;
    case 3: AppendDashText("[%f %f %f %f]0 d\n", 6 * d, 4 * d, 2 * d, 4 * d); break;
    case 4:
      AppendDashText("[%f %f %f %f %f %f]0 d\n", 6 * d, 3 * d, d, 3 * d, d, 3 * d);
      break;
    case 5: dc_.flags |= kDcNullPen; break;
    default: break;
  }
}

// Entries are dash and gap lengths in turn, scaled by the sink's unit: 4 and 2 at unit 0.5 give
// "[2.000 1.000]0 d". The product is taken in 64 bits so that a huge count cannot wrap past the
// length check.
void CEMFConverter::SetUserDefDash(const uint8_t* entries, uint32_t length, uint32_t count) {
  if (count == 0 || static_cast<uint64_t>(count) * 4 > length) return;
  const double unit = sink_->GetUnit();
  dc_.dashText.Clear();
  char text[32 * 16 + 8];
  char* p = text;
  // The numbers must end 8 bytes before the buffer does, which leaves room for the closing "]0 d"
  // and its newline.
  char* const end = text + sizeof text - 8;
  p += FormatText(p, end, "[%.3f", unit * ReadU32(entries));
  for (uint32_t i = 1; i < count; ++i) p += FormatText(p, end, " %.3f", unit * ReadU32(entries + 4 * i));
  p += FormatText(p, text + sizeof text - 1, "]0 d\n");
  const int32_t n = static_cast<int32_t>(p - text);
  lastResult_ = dc_.dashText.Append(reinterpret_cast<const uint8_t*>(text), n) < n ? kOutOfMemory : 0;
}

// The pen style packs four fields: dash in the low four bits, cap in 0xF00, join in 0xF000 and
// type in 0xF0000. 0x11201 is thus a geometric pen with bevel joins, flat caps and dashes.
void CEMFConverter::SetExtPen(const uint8_t* rec, uint32_t size) {
  if (size < 52) return;
  const uint32_t penStyle = ReadU32(rec + 28);
  const uint32_t width = ReadU32(rec + 32);
  const uint32_t brushStyle = ReadU32(rec + 36);
  const uint32_t colour = ColorFromRef(ReadU32(rec + 40));
  const int32_t hatch = ReadI32(rec + 44);
  const uint32_t entries = ReadU32(rec + 48);
  dc_.penWidth = ToStateFloat(width != 0 ? width * sink_->GetUnit() : unitScaleY_);
  dc_.flags &= ~kDcNullPen;
  dc_.dashText.Clear();
  dc_.penColor = colour;
  if (dc_.patternMode == 2) dc_.patternMode = 0;
  dc_.penBitmap = false;
  const bool geometric = (penStyle & 0xF0000) == 0x10000;
  if (geometric) {
    // GDI's codes become PDF's: square 0x100 is 2, flat 0x200 is 0, round is 1. Among the joins
    // below, bevel is 2, miter 0 and round 1.
    switch (penStyle & 0xF00) {
      case 0x100: dc_.lineCap = 2; break;
      case 0x200: dc_.lineCap = 0; break;
      default: dc_.lineCap = 1; break;
    }
    switch (penStyle & 0xF000) {
      case 0x1000: dc_.lineJoin = 2; break;
      case 0x2000: dc_.lineJoin = 0; break;
      default: dc_.lineJoin = 1; break;
    }
    if (brushStyle == 1) dc_.flags |= kDcNullPen;
    if (brushStyle == 2) CreateHatchPattern(hatch, true, colour);
    if (brushStyle >= 3 && brushStyle <= 9 && (flags_ & kMcNoBitmapPatterns) == 0) {
      // A bitmap pen strokes with a pattern of its bitmap.
      MetafileBitmap dib;
      if (dib.SetPacked(rec, size, ReadU32(rec + 12), ReadU32(rec + 16), ReadU32(rec + 20), ReadU32(rec + 24))) {
        // The pen's own colour is the foreground here, where a brush uses the text colour. Mode 2
        // in the digest keeps pen patterns apart from those of brushes.
        const int32_t handle = MakeBitmapPattern(dib, dc_.backgroundColor, colour, 2);
        if (handle != 0) {
          dc_.patternHandle = handle;
          dc_.patternMode = 2;
          // Hatch pens have patternMode 2 as well; this flag tells the two apart.
          dc_.penBitmap = true;
        }
      }
    }
  }
  const double w = dc_.penWidth;
  const uint32_t dash = penStyle & 0xF;
  if (dash == 5) {
    dc_.flags |= kDcNullPen;
    return;
  }
  if (dash == 7) {
    // At most 29 entries, which suits the fixed text buffer of SetUserDefDash, and all must lie
    // inside the record. Otherwise the line stays solid.
    if (entries > 0 && entries < 30 && 52 + static_cast<uint64_t>(entries) * 4 <= size)
      SetUserDefDash(rec + 52, size - 52, entries);
    return;
  }
  // Flat caps add nothing to a dash, so the lengths are the visible ones: a width of 2 gives
  // dashes of 6 and gaps of 2.
  if (dc_.lineCap == 0) {
    switch (dash) {
      case 1: AppendDashText("[%f %f]0 d\n", 3 * w, w); break;
      case 2:
      case 8: AppendDashText("[%f %f]0 d\n", w, w); break;
      case 3: AppendDashText("[%f %f %f %f]0 d\n", 3 * w, w, w, w); break;
      case 4: AppendDashText("[%f %f %f %f %f %f]0 d\n", 3 * w, w, w, w, w, w); break;
      default: break;
    }
  } else if (geometric) {
    // Round and square caps lengthen each dash by half the width at both ends, so dashes are
    // written one width shorter and gaps one width longer. At width 2, "4 4" shows as 6 on and 2
    // off, the same as with flat caps. A dash of 0 shows as a dot one width long.
    switch (dash) {
      case 1: AppendDashText("[%f %f]0 d\n", 2 * w, 2 * w); break;
      case 2:
      case 8: AppendDashText("[0 %f]0 d\n", 2 * w); break;
      case 3: AppendDashText("[%f %f 0 %f]0 d\n", 2 * w, 2 * w, 2 * w); break;
      case 4: AppendDashText("[%f %f 0 %f 0 %f]0 d\n", 2 * w, 2 * w, 2 * w, 2 * w); break;
      default: break;
    }
  } else {
    // Cosmetic pens use longer multiples, with no allowance for caps: style 3 at width 1 gives 9 6
    // 3 6.
    switch (dash) {
      case 1: AppendDashText("[%f %f]0 d\n", 18 * w, 6 * w); break;
      case 2:
      case 8: AppendDashText("[%f %f]0 d\n", w, 3 * w); break;
      case 3: AppendDashText("[%f %f %f %f]0 d\n", 9 * w, 6 * w, 3 * w, 6 * w); break;
      case 4:
        AppendDashText("[%f %f %f %f %f %f]0 d\n", 9 * w, 3 * w, 3 * w, 3 * w, 3 * w, 3 * w);
        break;
      default: break;
    }
  }
}

// The entry count is at offset 14 and the four-byte entries start at 16, so 256 colours need 1040
// bytes. The checks come before Clear, so a record that is too short leaves the current palette in
// place.
void CEMFConverter::SetPalette(const uint8_t* rec, uint32_t size) {
  if (size < 16) return;
  const uint32_t count = ReadU16(rec + 14);
  if (count == 0 || static_cast<uint64_t>(count) * 4 + 16 > size) return;
  palette_.Clear();
  for (uint32_t i = 0; i < count; ++i) palette_.PushThrow(ReadU32(rec + 16 + 4 * i));
}

}  // namespace ZADADU
