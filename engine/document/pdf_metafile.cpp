// The document's metafile operations: placing an EMF or WMF into the open
// page or template, measuring one, and the metafile settings. The converter
// lives for one call and writes into the page's content stream between a
// "q" with the placement matrix and a "Q".
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "document/caller_exception.h"
#include "foundation/error_codes.h"
#include "document/metafile_image_host.h"
#include "document/pdf.h"
#include "document/std_fonts_scope.h"
#include "foundation/device_color.h"
#include "foundation/text_convert.h"
#include "fonts/font_manager.h"
#include "metafile/emf_converter.h"
#include "metafile/emf_font_host.h"
#include "metafile/emf_page_host.h"
#include "metafile/emf_pattern_host.h"
#include "metafile/keyed_handle_list.h"
#include "output/content_writer.h"
#include "output/page.h"
#include "output/shading.h"

namespace ZADADU {
namespace {

// Where the metafile comes from: a file, or bytes in memory.
struct MetafileSource {
  bool fromFile = false;
  const char* fileName = nullptr;
  const uint8_t* bytes = nullptr;
  uint32_t size = 0;
};

// The converter's view of the document's text buffer; the capacity goes
// back to the document when the call ends, however it ends.
class ConvBufferLease {
 public:
  explicit ConvBufferLease(CPDF& document) noexcept
      : document_(document), size_(static_cast<uint32_t>(document.convBufferSize)) {}
  ~ConvBufferLease() { document_.convBufferSize = static_cast<int32_t>(size_); }
  ConvBufferLease(const ConvBufferLease&) = delete;
  ConvBufferLease& operator=(const ConvBufferLease&) = delete;
  uint8_t** Buffer() noexcept { return &document_.convBuffer; }
  uint32_t* Size() noexcept { return &size_; }

 private:
  CPDF& document_;
  uint32_t size_;
};

// Font selection matches family names while a metafile is converted.
class FontSelModeScope {
 public:
  explicit FontSelModeScope(CPDF& document) noexcept : document_(document), saved_(document.FontSelMode()) {
    document.FontSelMode() = 0;
  }
  ~FontSelModeScope() { document_.FontSelMode() = saved_; }
  FontSelModeScope(const FontSelModeScope&) = delete;
  FontSelModeScope& operator=(const FontSelModeScope&) = delete;

 private:
  CPDF& document_;
  int32_t saved_;
};

// Black in the conversion's colour kind, as the converter writes it.
ColorValue BlackOfKind(int32_t kind) {
  ColorValue black;
  black.kind = kind;
  black.count = kind == kColorCmyk ? 4 : kind == kColorGray ? 1 : 3;
  if (kind == kColorCmyk) black.components[3] = 255;
  return black;
}

// The converter takes black as written at its start unless told otherwise.
// A colour the page wrote in the same device kind is handed over; one it
// cannot take (another kind, a colour space, a pattern) is replaced by
// black inside the metafile's "q", so that its assumption holds.
void HandOverColor(const ColorValue& written, bool hasPattern, int32_t kind, bool fill, CStream& out,
                   bool keepRgb, uint32_t& packed) {
  packed = ConvertRgb(0, kind);
  if (written.kind < 0 && !hasPattern) return;  // nothing written: the page's initial black
  if (written.kind == kind && !hasPattern) {
    packed = PackColor(written);
    return;
  }
  const ColorValue black = BlackOfKind(kind);
  if (fill)
    WriteFillOperator(black, out, keepRgb);
  else
    WriteStrokeOperator(black, out, keepRgb);
}

// The converter also takes the line state of a fresh page as written.
void ResetLineState(const GStateSnapshot& written, CStream& out) {
  if (written.lineWidth != GStateSnapshot::kUnknown && written.lineWidth != 1.0f) out.Write("1 w\n", 4);
  if (written.lineCap != 0) out.Write("0 J\n", 4);
  if (written.lineJoin != 0) out.Write("0 j\n", 4);
  if (written.dash.GetCount() > 0) out.Write("[] 0 d\n", 7);
}

// The document's hatch patterns and gradients for one conversion. The
// hatch cache serves every metafile of the document; it is started afresh
// for another document (its patterns are gone with the old one's contents)
// and, when that cannot be allocated, kept for the call only.
class DocumentPatternHost final : public CEMFPatternHost {
 public:
  DocumentPatternHost(CPDF& document, int32_t kind) noexcept : document_(document), kind_(kind) {
    if (std::strcmp(document.hatchPatternsOf, document.fileID) == 0 && document.hatchPatterns) return;
    document.hatchPatterns.Reset(new (std::nothrow) KeyedHandleList());
    if (document.hatchPatterns) std::memcpy(document.hatchPatternsOf, document.fileID, sizeof document.fileID);
  }

  int32_t CreateStdPattern(int32_t style, double lineWidth, double distance, uint32_t colour,
                           int32_t background) override {
    // The pattern draws with the page's device kinds; the colours come in
    // the conversion's kind.
    const ColorValue& stroke = document_.gstate.strokeColor;
    const uint32_t line = ConvertColor(kind_, stroke.IsDevice() ? stroke.kind : kColorRgb, colour);
    const EngineResult handle =
        document_.CreateStdPattern(style, lineWidth, distance, line, static_cast<uint32_t>(background));
    return handle < 0 ? handle : handle + 1;  // the converter's handles are never 0
  }
  KeyedHandleList& HatchPatterns() override {
    return document_.hatchPatterns ? *document_.hatchPatterns.Get() : callOnly_;
  }
  const char* UsePattern(int32_t handle) override {
    if (handle <= 0 || handle > document_.patterns.GetCount() || document_.openPage == nullptr) return nullptr;
    CPattern* pattern = document_.patterns[handle - 1];
    if (document_.openPage->AddResource(pattern) < 0) return nullptr;
    return pattern->GetResourceName();
  }
  const char* UseAxialShading(double x1, double y1, double x2, double y2, uint32_t colour1,
                              uint32_t colour2) override {
    CShading* shading = document_.CreateAxialShadingObject(
        x1, y1, x2, y2, 1.0, ConvertRgb(colour1 & 0xFFFFFF, kind_), ConvertRgb(colour2 & 0xFFFFFF, kind_), true,
        true, false);
    return shading != nullptr ? shading->GetResourceName() : nullptr;
  }

 private:
  CPDF& document_;
  int32_t kind_;
  KeyedHandleList callOnly_;
};

// The document's fonts for one conversion: found or loaded through the
// font manager and added to the open page's resources.
class DocumentFontHost final : public CEMFFontHost {
 public:
  DocumentFontHost(CPDF& document, const char* operation) noexcept : document_(document), operation_(operation) {}

  CFont* LoadFont(const char16_t* face, bool substitute, int32_t style, bool embed, int32_t codePage) override {
    return document_.LoadMetafileFont(face, substitute, style, embed, codePage);
  }
  EngineResult LastError() const override { return document_.lastError; }
  bool GetUseStdFonts() const override { return document_.GetUseStdFonts(); }
  void SetUseStdFonts(bool on) override { document_.SetUseStdFonts(on); }
  void SetFontSelMode(int32_t mode) override { document_.FontSelMode() = mode; }
  EngineResult ActivateFont(CFont* font) override { return document_.fontManager->SetActiveFont(font); }
  std::u16string SystemFace(const std::u16string& face, int32_t weight, bool italic, int32_t pitch,
                            int32_t charset) override {
    return document_.fontManager->Finder().FaceNameForLogFont(Utf16ToUtf8(face.c_str()), weight, italic, pitch,
                                                               charset);
  }
  std::u16string CoveringFace(const std::u16string& family, int32_t weight, bool italic,
                              const std::vector<uint32_t>& chars) override {
    return document_.fontManager->Finder().FaceNameCovering(Utf16ToUtf8(family.c_str()), weight, italic, chars);
  }
  std::u16string FaceByOtherName(const std::u16string& name) override {
    return document_.fontManager->Finder().FaceNameByOtherName(Utf16ToUtf8(name.c_str()));
  }
  // Told once a face and call, also when the page's bitmap replays it.
  void Warn(EngineResult code, const std::u16string& face) override {
    if (std::find(warned_.begin(), warned_.end(), face) != warned_.end()) return;
    warned_.push_back(face);
    document_.ReportError(code, operation_);
  }

 private:
  CPDF& document_;
  const char* operation_;
  std::vector<std::u16string> warned_;
};

// Fonts of the whole-page bitmap's replay: found among and loaded into the
// document's fonts, but neither selected nor added to the page, so that
// the page's only resource stays its image.
class ReplayFontHost final : public CEMFFontHost {
 public:
  explicit ReplayFontHost(CEMFFontHost& fonts, CPDF& document) noexcept : fonts_(fonts), document_(document) {}

  CFont* LoadFont(const char16_t* face, bool substitute, int32_t style, bool embed, int32_t codePage) override {
    return document_.LoadMetafileFont(face, substitute, style, embed, codePage, false);
  }
  EngineResult LastError() const override { return fonts_.LastError(); }
  bool GetUseStdFonts() const override { return fonts_.GetUseStdFonts(); }
  void SetUseStdFonts(bool on) override { fonts_.SetUseStdFonts(on); }
  void SetFontSelMode(int32_t mode) override { fonts_.SetFontSelMode(mode); }
  EngineResult ActivateFont(CFont*) override { return 0; }
  std::u16string SystemFace(const std::u16string& face, int32_t weight, bool italic, int32_t pitch,
                            int32_t charset) override {
    return fonts_.SystemFace(face, weight, italic, pitch, charset);
  }
  std::u16string CoveringFace(const std::u16string& family, int32_t weight, bool italic,
                              const std::vector<uint32_t>& chars) override {
    return fonts_.CoveringFace(family, weight, italic, chars);
  }
  std::u16string FaceByOtherName(const std::u16string& name) override { return fonts_.FaceByOtherName(name); }
  void Warn(EngineResult code, const std::u16string& face) override { fonts_.Warn(code, face); }

 private:
  CEMFFontHost& fonts_;
  CPDF& document_;
};

// The page of the whole-page bitmap: the document's resolution, and the
// bitmap inserted as a Flate image at the best level without transparency
// (the document's own settings come back afterwards).
class DocumentPageHost final : public CEMFPageHost {
 public:
  DocumentPageHost(CPDF& document, CEMFFontHost& fonts) noexcept : document_(document), fonts_(fonts, document) {}

  double Resolution() const override { return document_.resolution; }
  EngineResult InsertPageBitmap(RasterMemory rows, int32_t width, int32_t height, double x, double y, double w,
                                double h) override {
    struct Settings {
      CPDF& doc;
      int32_t filter, level;
      bool transparency;
      ~Settings() {
        doc.compressionFilter = filter;
        doc.compressionLevel = level;
        doc.flags.useTransparency = transparency;
      }
    } saved{document_, document_.compressionFilter, document_.compressionLevel, document_.flags.useTransparency};
    document_.compressionFilter = 0;
    document_.compressionLevel = 3;
    document_.flags.useTransparency = false;
    return document_.InsertRawImage(rows.block.get(), 24, 0, width, height, x, y, w, h, &rows);
  }
  CEMFFontHost* ReplayFonts() override { return &fonts_; }

 private:
  CPDF& document_;
  ReplayFontHost fonts_;
};

// The page's box, widened by a point, in the space that m maps to the page;
// false when m cannot be inverted. A turned page holds its box with the axes
// exchanged while m maps to the unturned page, so the box taken covers both.
bool PageBoxBefore(const PDFMatrix& m, const double pageBox[4], PDFRect& box) {
  const double det = m.a * m.d - m.b * m.c;
  if (!std::isfinite(det) || det == 0) return false;
  const PDFMatrix inverse(m.d / det, -m.b / det, -m.c / det, m.a / det, (m.c * m.f - m.d * m.e) / det,
                          (m.b * m.e - m.a * m.f) / det);
  const double low = std::min({pageBox[0], pageBox[1], pageBox[2], pageBox[3]}) - 1;
  const double high = std::max({pageBox[0], pageBox[1], pageBox[2], pageBox[3]}) + 1;
  const double xs[2] = {low, high};
  const double ys[2] = {low, high};
  for (int i = 0; i < 4; ++i) {
    double x = xs[i & 1], y = ys[i >> 1];
    inverse.TransformPoint(x, y);
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    if (i == 0) box = PDFRect{x, y, x, y};
    box.x1 = std::min(box.x1, x), box.x2 = std::max(box.x2, x);
    box.y1 = std::min(box.y1, y), box.y2 = std::max(box.y2, y);
  }
  return true;
}

// Shared steps of every insert.
EngineResult PlaceMetafile(CPDF& doc, const char* op, const MetafileSource& source, const int32_t* view, double x,
                           double y, double width, double height) {
  if (doc.contentWriter == nullptr) return doc.RequireContent(op);
  const int32_t kind = doc.gstate.fillColor.kind;
  if (!doc.gstate.fillColor.IsDevice()) return doc.ReportError(kBadColorSpace, op);

  CContentWriter& writer = *doc.contentWriter;
  CStream& out = *writer.out;
  const uint32_t flags = static_cast<uint32_t>(doc.metaConvFlags);
  ConvBufferLease lease(doc);
  CEMFConverter converter(&doc, doc.openPage, x, y, flags, lease.Buffer(), lease.Size(), &out);
  converter.SetFrameDPI(doc.emfFrameDPIX, doc.emfFrameDPIY);
  converter.SetWMFDefaults(doc.wmfDefExtentX, doc.wmfDefExtentY, doc.wmfPixelPerInch);
  converter.SetDocumentFlags(writer.docFlags);
  DocumentPatternHost patterns(doc, kind);
  converter.SetPatternHost(&patterns);
  DocumentImageHost images(doc, kind);
  converter.SetImageHost(&images);
  DocumentFontHost fonts(doc, op);
  converter.SetFontHost(&fonts);
  DocumentPageHost pageHost(doc, fonts);
  converter.SetPageHost(&pageHost);

  const EngineResult loaded = source.fromFile
                                  ? converter.LoadFile(source.fileName, view, width, height)
                                  : converter.LoadBuffer(source.bytes, source.size, view, width, height);
  if (loaded < 0) return doc.ReportError(loaded, op);

  // What the page drew before the metafile is complete in the stream.
  writer.FlushClip(false, false);
  writer.FlushText();
  writer.EmitExtGState();

  const double outW = converter.GetOutputWidth();
  const double outH = converter.GetOutputHeight();
  const bool topDown = doc.gstate.pageCoords == 1;
  const double top = topDown ? y : y + outH;

  FontSelModeScope familyNames(doc);
  StdFontsScope stdFonts(doc);
  const bool clipToTarget = (flags & kMcClipToTarget) != 0;
  if (clipToTarget) {
    if (const EngineResult r = doc.SaveGraphicState(); r < 0) return r;
    writer.Rectangle(x, y, outW, outH);
    writer.ClipPath(false, kPaintNone);
    writer.FlushClip(false, false);
  }
  converter.MarkContentStart();

  // Metafile units to points with the top-left corner of the bounds at the
  // origin, then the metafile's downward y axis placed at (x, top), then
  // the page's own coordinate matrix.
  double bounds[4];
  converter.GetMapBounds(bounds);
  const double sx = converter.GetScaleX(), sy = converter.GetScaleY();
  PDFMatrix m(sx, 0, 0, sy, -bounds[0] * sx, -bounds[1] * sy);
  m.Multiply(PDFMatrix(1, 0, 0, topDown ? 1 : -1, x, top));
  m.Multiply(writer.Matrix());

  out.Write("q\n", 2);
  if (converter.MapsFrame()) {
    // Where the frame fills the rectangle, what the picture draws beyond
    // its frame is cut there, as the whole-page bitmap cuts it.
    double corners[8] = {bounds[0], bounds[1], bounds[2], bounds[1], bounds[2], bounds[3], bounds[0], bounds[3]};
    for (int i = 0; i < 8; i += 2) m.TransformPoint(corners[i], corners[i + 1]);
    out.Printf("%f %f m\n%f %f l\n%f %f l\n%f %f l\nh W n\n", corners[0], corners[1], corners[2], corners[3],
               corners[4], corners[5], corners[6], corners[7]);
  }
  if (flags & kMcInternalPlacement)
    converter.SetPlacementMatrix(m);
  else
    m.Write(out, "%f %f %f %f %f %f cm\n");
  // Clip regions are cut to the page before they are written; they are in
  // page space with the placement inside the converter.
  PDFRect pageBox;
  if (doc.openPage != nullptr &&
      PageBoxBefore(flags & kMcInternalPlacement ? PDFMatrix() : m, doc.openPage->mediaBox, pageBox))
    converter.SetClipLimit(pageBox);

  const bool keepRgb = (writer.docFlags & 4) != 0;
  uint32_t fill = 0, stroke = 0;
  HandOverColor(writer.written.fill, writer.written.fillPattern != nullptr, kind, true, out, keepRgb, fill);
  HandOverColor(writer.written.stroke, writer.written.strokePattern != nullptr, kind, false, out, keepRgb,
                stroke);
  converter.SetPageColors(fill, stroke);
  ResetLineState(writer.written, out);

  // A failure that leaves the document open closes what the walk left open
  // (its saved states, its bounds clip) and the frame, so that neither the
  // matrix nor a clip reaches later drawing. Failures of the walk come from
  // exceptions, after the bounds clip was written.
  auto closeFrame = [&] {
    int32_t open = converter.GetOutput().GetPushedCount() + 1;
    if (flags & kMcClipToBounds) ++open;
    for (; open > 0; --open) out.Write("Q\n", 2);
    if (clipToTarget) doc.RestoreGraphicState();
  };
  EngineResult result;
  try {
    result = converter.Convert(kind, doc.emfPatternDistance);
  } catch (const CallerException&) {
    // The caller's callback threw; the document stays open.
    closeFrame();
    throw;
  }
  // The bitmaps left out of the kept drawing, on either road, as warnings.
  for (const EngineResult leftOut : converter.LeftOutBitmaps())
    doc.ReportError(MakeError(kErrWarning, ErrorNumber(leftOut)), op);
  if (result < 0 && result != kRenderAsBitmap) {
    if ((ErrorCategory(result) & kErrFatal) == 0) closeFrame();
    return doc.ReportError(result, op);
  }
  if (result != kRenderAsBitmap) out.Write("Q\n", 2);
  if (clipToTarget) return doc.RestoreGraphicState();
  return result;
}

}  // namespace

EngineResult CPDF::InsertMetafile(const char* fileName, const int32_t* view, double x, double y,
                                  double width, double height) {
  MetafileSource source;
  source.fromFile = true;
  source.fileName = fileName;
  return PlaceMetafile(*this, "InsertMetafile", source, view, x, y, width, height);
}

EngineResult CPDF::InsertMetafileEx(const void* buffer, uint32_t size, const int32_t* view, double x,
                                    double y, double width, double height) {
  static const char kOp[] = "InsertMetafileEx";
  if (contentWriter == nullptr) return RequireContent(kOp);
  if (buffer == nullptr && size >= kEmfHeaderBytes) return ReportError(kNullPointer, kOp);
  MetafileSource source;
  source.bytes = static_cast<const uint8_t*>(buffer);
  source.size = size;
  return PlaceMetafile(*this, kOp, source, view, x, y, width, height);
}

EngineResult CPDF::InsertMetafileFromHandle(const ::TEnhMetafile* handle, const int32_t* view, double x,
                                            double y, double width, double height) {
  static const char kOp[] = "InsertMetafileFromHandle";
  if (contentWriter == nullptr) return RequireContent(kOp);
  if (handle == nullptr || handle->Size == 0 || handle->Bytes == nullptr)
    return ReportError(kInvalidHandle, kOp);
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[handle->Size]);
  if (!copy) return ReportError(kOutOfMemory, kOp);
  std::copy(handle->Bytes, handle->Bytes + handle->Size, copy.get());
  return InsertMetafileEx(copy.get(), handle->Size, view, x, y, width, height);
}

EngineResult CPDF::GetLogMetafileSize(const char* fileName, int32_t rect[4]) {
  static const char kOp[] = "GetLogMetafileSize";
  if (rect == nullptr) return ReportError(kNullPointer, kOp);
  // Measured with the converter's own frame resolution and WMF defaults.
  ConvBufferLease lease(*this);
  CEMFConverter converter(this, nullptr, 0, 0, static_cast<uint32_t>(metaConvFlags), lease.Buffer(),
                          lease.Size(), nullptr);
  const EngineResult r = converter.GetFileBounds(fileName, rect);
  return r < 0 ? ReportError(r, kOp) : 0;
}

EngineResult CPDF::GetLogMetafileSizeEx(const void* buffer, uint32_t size, int32_t rect[4]) {
  static const char kOp[] = "GetLogMetafileSizeEx";
  if (rect == nullptr) return ReportError(kNullPointer, kOp);
  if (buffer == nullptr && size >= kEmfHeaderBytes) return ReportError(kNullPointer, kOp);
  ConvBufferLease lease(*this);
  CEMFConverter converter(this, nullptr, 0, 0, static_cast<uint32_t>(metaConvFlags), lease.Buffer(),
                          lease.Size(), nullptr);
  const EngineResult r = converter.GetBufferBounds(static_cast<const uint8_t*>(buffer), size, rect);
  return r < 0 ? ReportError(r, kOp) : 0;
}

// ---- Settings ----

EngineResult CPDF::SetEMFFrameDPI(uint32_t x, uint32_t y) {
  if (x == 0 || y == 0) return ReportError(kInvalidValue, "SetEMFFrameDPI");
  emfFrameDPIX = static_cast<int32_t>(x);
  emfFrameDPIY = static_cast<int32_t>(y);
  return 0;
}

EngineResult CPDF::SetEMFPatternDistance(double value) {
  if (!(value > 1.0)) return ReportError(kInvalidValue, "SetEMFPatternDistance");
  emfPatternDistance = value;
  return 0;
}

EngineResult CPDF::SetWMFPixelPerInch(uint32_t value) {
  if (value < 2000 || value > 3000) return ReportError(kInvalidValue, "SetWMFPixelPerInch");
  wmfPixelPerInch = static_cast<int32_t>(value);
  return 0;
}

EngineResult CPDF::GetWMFDefExtent(int32_t* width, int32_t* height) {
  if (width == nullptr || height == nullptr) return ReportError(kNullPointer, "GetWMFDefExtent");
  *width = wmfDefExtentX;
  *height = wmfDefExtentY;
  return 0;
}

EngineResult CPDF::SetFontSelMode(int32_t mode) {
  if (mode != 0 && mode != 1) return ReportError(kInvalidValue, "SetFontSelMode");
  FontSelMode() = mode;
  return 0;
}

}  // namespace ZADADU
