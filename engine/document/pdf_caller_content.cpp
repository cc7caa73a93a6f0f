// Page content for callers: the walk through the caller's callbacks, the
// page-text walk with its replacements, and image files of the images the
// walk hands out.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "document/pdf.h"
#include "fonts/font.h"
#include "fonts/text_escape.h"
#include "foundation/device_color.h"
#include "foundation/error_codes.h"
#include "foundation/token_scanner.h"
#include "images/bmp_writer.h"
#include "images/jpeg_writer.h"
#include "images/pixel_buffer.h"
#include "images/png_writer.h"
#include "images/tiff_writer.h"
#include "import/content_image_info.h"
#include "import/content_page_text.h"
#include "import/content_parser.h"
#include "output/page.h"
#include "security/security_handler.h"

namespace ZADADU {

// "%s: Stack is not initialized!"
constexpr EngineResult kStackNotInitialized = MakeError(kErrArgument, 231);
// "%s: Multibyte strings cannot be replaced with ReplacePageText()!"
constexpr EngineResult kMultiByteReplace = MakeError(kErrState, 366);
// "%s: The image buffer must not be compressed! ..."
constexpr EngineResult kImageCompressed = MakeError(kErrState, 368);
// "%s: No image in memory! You must call CreateImage() before this function!"
constexpr EngineResult kNoImageFile = MakeError(kErrState, 369);
// "%s: This image format is currently disabled!"
constexpr EngineResult kImageFormatDisabled = MakeError(kErrFile, 266);
// "%s: Cannot open file!"
constexpr EngineResult kCannotOpenImageFile = MakeError(kErrFile, 106);

struct CallerContent {
  // The page-text walk.
  std::unique_ptr<CInitStackConsumer> consumer;
  std::unique_ptr<CContentParser> parser;
  std::unique_ptr<CStream> editBuffer;
  // Text drawn by ReplacePageTextEx, put behind the rewritten content.
  std::string drawn;
  // The image being handed out and the engine's copy of its record.
  const TPDFImage* handed = nullptr;
  TPDFImage filled{};
  // The output image: written in memory, copied into the file (opened at
  // once, so that a path that cannot be written fails early) on closing.
  std::unique_ptr<CStream> imageStream;
  std::unique_ptr<CStream> imageFile;
  std::filesystem::path imagePath;  // removed when the file is given up unwritten

  ~CallerContent() {
    imageFile.reset();
    std::error_code ignored;
    if (!imagePath.empty()) std::filesystem::remove(imagePath, ignored);
  }
  std::unique_ptr<CImageWriter> imageWriter;
};

void CallerContentDeleter::operator()(CallerContent* state) const noexcept { delete state; }

CallerContent& CPDF::GetCallerContent() {
  if (!callerContent) callerContent.reset(new CallerContent);
  return *callerContent;
}

EngineResult CPDF::ParseContent(void* data, const TPDFParseInterface* callbacks, uint32_t flags) {
  constexpr const char* kOp = "ParseContent";
  if (openPage == nullptr) return ReportError(kNoOpenPage, kOp);
  if (callbacks == nullptr) return ReportError(kNullPointer, kOp);
  if (const EngineResult r = PrepareContentParsing(); r < 0) return ReportError(r, kOp);
  CCallbackConsumer consumer(*this, openPage, data, callbacks, flags);
  EngineResult r = ParseOpenContent(*this, consumer);
  if (r >= -1 && consumer.RefusedImage < 0) r = consumer.RefusedImage;
  if (r < -1) return ReportError(r, kOp);
  return r;
}

// ---- Page text ----

EngineResult CPDF::InitStack(TPDFStack* stack, bool reset) {
  constexpr const char* kOp = "InitStack";
  if (stack == nullptr) return ReportError(kNullPointer, kOp);
  if (openPage == nullptr) return ReportError(kNoOpenPage, kOp);
  InitStackRecord(*stack, openPage);
  if (const EngineResult r = PrepareContentParsing(); r < 0) return ReportError(r, kOp);
  CallerContent& state = GetCallerContent();
  const int32_t openByWriter = FlushContentWriter();
  if (const EngineResult r = openPage->UnpackContent(); r < 0) return ReportError(r, kOp);
  state.parser.reset();
  state.drawn.clear();
  state.consumer.reset(new (std::nothrow) CInitStackConsumer(openPage));
  if (!state.consumer) return ReportError(kOutOfMemory, kOp);
  state.parser.reset(new (std::nothrow)
                         CContentParser(*this, ResourcesFor(openPage), &openPage->content, state.consumer.get()));
  if (!state.parser) return ReportError(kOutOfMemory, kOp);
  state.parser->OpenByWriter = openByWriter;
  const int32_t block = static_cast<int32_t>(std::clamp<uint32_t>(openPage->content.GetBufferSize(), 128, INT32_MAX));
  if (!state.editBuffer) {
    state.editBuffer.reset(new (std::nothrow) CStream(block));
    if (!state.editBuffer) return ReportError(kOutOfMemory, kOp);
  } else if (reset) {
    state.editBuffer->FreeBuffer();
    state.editBuffer->SetBlockSize(block);
  }
  state.consumer->Stack = stack;
  return 0;
}

namespace {

// The walk of the stack's page; null when there is none or the stack is
// of another page.
CallerContent* CurrentWalk(CPDF& d, const TPDFStack& stack) {
  CallerContent* state = d.callerContent.get();
  if (state == nullptr || !state->parser || !state->consumer || d.openPage == nullptr) return nullptr;
  if (state->consumer->Context != d.openPage || stack.Page != d.openPage) return nullptr;
  // The page may have been drawn on since the last step.
  if (!state->parser->Follow()) return nullptr;
  return state;
}

// The walk at the step the stack holds: 1 with *walk set, 0 when the step
// has no text, or the code.
EngineResult StepToReplace(CPDF& d, TPDFStack* stack, CallerContent** walk) {
  if (stack == nullptr) return kNullPointer;
  CallerContent* state = CurrentWalk(d, *stack);
  if (state == nullptr) return kStackNotInitialized;
  // The walk's own text, not the record's pointers, tells whether there is
  // a step to replace.
  if (state->parser->GetRuns().empty()) return 0;
  if (stack->Position != state->parser->TextStepEnd()) return kStackNotInitialized;
  *walk = state;
  return 1;
}

}  // namespace

EngineResult CPDF::GetPageText(TPDFStack* stack) {
  constexpr const char* kOp = "GetPageText";
  if (stack == nullptr) return ReportError(kNullPointer, kOp);
  CallerContent* state = CurrentWalk(*this, *stack);
  if (state == nullptr) return ReportError(kStackNotInitialized, kOp);
  CContentParser& parser = *state->parser;
  CInitStackConsumer& consumer = *state->consumer;
  parser.Reset();
  consumer.Stack = stack;
  const EngineResult r = parser.Parse();
  if (r < -1) return ReportError(r, kOp);
  if (r == -1) {
    const std::vector<uint8_t>& text = parser.GetTextBuffer();
    stack->Text = text.empty() ? nullptr : text.data();
    stack->TextLen = static_cast<int32_t>(text.size());
    stack->Runs = parser.GetRuns().empty() ? nullptr : reinterpret_cast<const TPDFTextRun*>(parser.GetRuns().data());
    stack->URuns = consumer.URuns.Data();
    stack->URunCount = consumer.URuns.Count();
    stack->TextWidth = consumer.TextWidth;
  } else {
    stack->Text = nullptr;
    stack->TextLen = 0;
    stack->Runs = nullptr;
    stack->URuns = nullptr;
    stack->URunCount = 0;
  }
  // The step's own end, so that a record of an older step is refused
  // even when nothing was replaced since.
  stack->Position = r == -1 ? parser.TextStepEnd() : nullptr;
  return r;
}

EngineResult CPDF::ReplacePageTextA(const char* text, TPDFStack* stack) {
  constexpr const char* kOp = "ReplacePageText";
  CallerContent* state = nullptr;
  if (const EngineResult found = StepToReplace(*this, stack, &state); found <= 0)
    return found < 0 ? ReportError(found, kOp) : 0;
  CContentParser& parser = *state->parser;
  EngineResult r = 0;
  const int32_t runCount = state->consumer->URuns.Count();
  if (stack->KeepRuns > 0 && stack->KeepRuns < runCount) {
    r = parser.WriteReplacementText(*state->editBuffer, nullptr, stack->KeepRuns);
    stack->KeepRuns = 0;
  } else if (text == nullptr || *text == 0) {
    r = parser.WriteReplacementText(*state->editBuffer, nullptr, 0);
  } else {
    CFont* font = state->consumer->State.font;
    if (font != nullptr && font->ShowsMultiByteCodes())
      return ReportError(kMultiByteReplace, kOp);
    const size_t n = std::strlen(text);
    std::string token(n * 2 + 2, '\0');
    uint8_t* out = reinterpret_cast<uint8_t*>(token.data());
    *out++ = '(';
    for (size_t i = 0; i < n; ++i) PutEscapedByte(out, static_cast<uint8_t>(text[i]));
    *out++ = ')';
    token.resize(static_cast<size_t>(out - reinterpret_cast<uint8_t*>(token.data())));
    r = parser.WriteReplacementText(*state->editBuffer, reinterpret_cast<const uint8_t*>(token.data()),
                                    static_cast<int32_t>(token.size()));
  }
  if (r < 0) return ReportError(r, kOp);
  return 0;
}

EngineResult CPDF::ReplacePageTextEx(const char* text, const char16_t* wideText, TPDFStack* stack) {
  constexpr const char* kOp = "ReplacePageTextEx";
  CallerContent* state = nullptr;
  if (const EngineResult found = StepToReplace(*this, stack, &state); found <= 0)
    return found < 0 ? ReportError(found, kOp) : 0;
  CContentParser& parser = *state->parser;
  const bool empty = wideText != nullptr ? *wideText == 0 : (text == nullptr || *text == 0);
  if (!empty && GetActiveFont() < 0) return ReportError(kNoActiveFont, kOp);
  if (const EngineResult r = parser.WriteReplacementText(*state->editBuffer, nullptr, 0); r < 0)
    return ReportError(r, kOp);
  if (empty) return 0;
  // The new text is drawn by the page's own text output, at the page
  // level: it is taken out of the page content again and goes behind the
  // rewritten content when that is flushed.
  CStream& content = openPage->content;
  FlushContentWriter();
  const uint32_t before = content.GetBufferSize();
  const ContentGState& g = state->consumer->State;
  const auto kind = [](int32_t k) { return k >= 0 && k <= 2 ? k : 0; };
  SetFillColorSpace(kind(stack->FillSpace));
  SetFillColor(stack->FillColor);
  SetStrokeColorSpace(kind(stack->StrokeSpace));
  SetStrokeColor(stack->StrokeColor);
  gstate.textDrawMode = g.textDrawMode;
  PDFMatrix m(stack->tm.a, stack->tm.b, stack->tm.c, stack->tm.d, stack->tm.x, stack->tm.y);
  m.Multiply(g.matrix);
  const EngineResult r =
      wideText != nullptr
          ? WriteTextMatrixExW(&m, wideText, static_cast<uint32_t>(std::char_traits<char16_t>::length(wideText)))
          : WriteTextMatrixExA(&m, text, static_cast<uint32_t>(std::strlen(text)));
  FlushContentWriter();
  const uint32_t after = content.GetBufferSize();
  if (after > before) {
    state->drawn.append(reinterpret_cast<const char*>(content.GetPointerAt(static_cast<int32_t>(before))),
                        after - before);
    content.SetSize(before);
    content.Seek(before);
  }
  // The content's buffer may have moved while it grew.
  state->parser->Follow();
  stack->Position = parser.TextStepEnd();
  return r < 0 ? r : 0;
}

EngineResult CPDF::FlushPageContent(TPDFStack* stack) {
  constexpr const char* kOp = "FlushPageContent";
  if (stack == nullptr) return ReportError(kNullPointer, kOp);
  CallerContent* state = CurrentWalk(*this, *stack);
  if (state == nullptr || !state->editBuffer) return ReportError(kStackNotInitialized, kOp);
  CStream& out = *state->editBuffer;
  if (out.GetBufferSize() == 0) return 0;
  if (const EngineResult r = state->parser->CopyRemainder(out); r < 0) return ReportError(r, kOp);
  if (!state->drawn.empty()) {
    const std::string drawn = "\nq\n" + state->drawn + "Q\n";
    if (out.WriteMem(drawn.data(), static_cast<uint32_t>(drawn.size())) < static_cast<int32_t>(drawn.size()))
      return ReportError(kOutOfMemory, kOp);
    state->drawn.clear();
  }
  // The parser reads the old content until here.
  state->parser.reset();
  CStream& content = openPage->content;
  const uint32_t size = out.GetBufferSize();
  content.Seek(0);
  if (content.WriteMem(out.GetPointerAt(0), size) < static_cast<int32_t>(size)) return ReportError(kOutOfMemory, kOp);
  content.SetSize(size);
  content.Seek(size);
  out.FreeBuffer();
  return InitStack(stack, false);
}

// ---- Image files ----

void CPDF::BeginImageHandOut(const TPDFImage* handed, const TPDFImage* filled) {
  CallerContent& state = GetCallerContent();
  state.handed = handed;
  state.filled = *filled;
}

void CPDF::EndImageHandOut(const TPDFImage* handed) noexcept {
  if (callerContent && callerContent->handed == handed) {
    callerContent->handed = nullptr;
    std::memset(&callerContent->filled, 0, sizeof callerContent->filled);
  }
}

EngineResult CPDF::CreateImageWriter(int32_t format) {
  CallerContent& state = GetCallerContent();
  CStream& target = *state.imageStream;
  switch (format) {
    case 0: state.imageWriter.reset(new (std::nothrow) CTIFFWriter(target)); break;
    case 1: state.imageWriter.reset(new (std::nothrow) CJPEGWriter(target)); break;
    case 2: state.imageWriter.reset(new (std::nothrow) CPNGWriter(target)); break;
    case 3: return kImageFormatDisabled;
    case 4: state.imageWriter.reset(new (std::nothrow) CBMPWriter(target)); break;
    default: return kEnumNotDefined;
  }
  return state.imageWriter ? 0 : kOutOfMemory;
}

EngineResult CPDF::CreateImage(const char* path, const char16_t* widePath, int32_t format) {
  constexpr const char* kOp = "CreateImage";
  FreeImageBuffer();
  CallerContent& state = GetCallerContent();
  state.imageStream.reset(new (std::nothrow) CStream(128));
  if (!state.imageStream) return ReportError(kOutOfMemory, kOp);
  const bool named = widePath != nullptr ? *widePath != 0 : (path != nullptr && *path != 0);
  if (named) {
    state.imageFile.reset(new (std::nothrow) CStream(128));
    if (!state.imageFile) return ReportError(kOutOfMemory, kOp);
    const bool opened =
        widePath != nullptr ? state.imageFile->OpenW(widePath, "w+b", 0) : state.imageFile->OpenA(path, "w+b", 0);
    if (opened) state.imagePath = widePath != nullptr ? std::filesystem::path(std::u16string(widePath))
                                                      : std::filesystem::path(path);
    if (!opened) {
      FreeImageBuffer();
      return ReportError(kCannotOpenImageFile, kOp);
    }
  }
  if (const EngineResult r = CreateImageWriter(format); r < 0) {
    FreeImageBuffer();
    return ReportError(r, kOp);
  }
  return 0;
}

EngineResult CPDF::AddImage(int32_t compression, int32_t flags, const TPDFImage* image) {
  constexpr const char* kOp = "AddImage";
  CallerContent* state = callerContent.get();
  if (state == nullptr || !state->imageWriter) return ReportError(kNoImageFile, kOp);
  if (image == nullptr) return ReportError(kNullPointer, kOp);
  // Only the image being handed out: its pixels are the engine's own.
  if (state->handed == nullptr || image != state->handed) return ReportError(kNullPointer, kOp);
  const TPDFImage& info = state->filled;
  if (info.Buffer == nullptr || info.Filter != 0) return ReportError(kImageCompressed, kOp);
  HandedPixels px;
  if (const EngineResult r = HandedPixelsFromRecord(info, px); r != 0)
    return ReportError(r < 0 ? r : kImageCompressed, kOp);
  const int32_t format = state->imageWriter->GetFormat();
  const bool noCmyk = format == 2 || format == 4;
  EngineResult r = 0;
  if (compression == 6 && format != 1) {
    // Gray dithered to 1 bit, kept as fax data when asked.
    if (px.bits != 1) r = DitherHandedPixels(px);
    compression = (flags & 0x2) ? 3 : 0;
  } else if (image->ConvertFlags & 0x70) {
    // A record that asks for conversion: to pixels of its colour kind.
    switch (info.ColorSpace) {
      case 0: r = ConvertHandedPixels(px, 0); break;
      case 1: r = ConvertHandedPixels(px, noCmyk ? 0 : 1); break;
      case 2: r = ConvertHandedPixels(px, 2); break;
      default: return ReportError(kBadColorSpace, kOp);
    }
  }
  // What the writers take: 1-bit, gray, RGB and (TIFF, JPEG) CMYK rows.
  if (r == 0 && (!px.palette.empty() || (px.bits > 1 && px.bits < 8) || (px.bits == 1 && format == 1)))
    r = ConvertHandedPixels(px, px.kind == 1 && !noCmyk ? 1 : px.kind == 2 ? 2 : 0);
  if (r == 0 && px.bits == 32 && noCmyk) r = ConvertHandedPixels(px, 0);
  if (r < 0) return ReportError(r, kOp);
  if (px.bits == 1 && compression == 1) compression = 3;
  // Codes of bilevel compressions mean nothing for deeper pixels.
  if (px.bits > 1 && (compression == 2 || compression == 3 || compression == 6)) compression = format == 0 ? 4 : 0;
  const uint32_t width = px.width, height = px.height;
  const uint64_t rowBytes = px.RowBytes();
  uint32_t size = static_cast<uint32_t>(px.rows.size());
  uint8_t* block = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (block == nullptr) return ReportError(kOutOfMemory, kOp);
  if (size) std::memcpy(block, px.rows.data(), size);
  CPixelBuffer pixels;
  uint8_t* palette = nullptr;
  if (const EngineResult a = pixels.Attach(block, size, false, width, height, static_cast<int32_t>(rowBytes),
                                           static_cast<uint8_t>(px.bits), false, px.bits == 32, px.inverted, palette,
                                           0, true);
      a < 0) {
    std::free(block);
    return ReportError(a, kOp);
  }
  const auto resolution = [](double dpi) { return dpi > 0 ? static_cast<int32_t>(dpi + 0.5) : 72; };
  state->imageWriter->SetResolution(resolution(info.ResolutionX), resolution(info.ResolutionY));
  if ((r = state->imageWriter->Write(pixels, compression, 0, jpegQuality)) < 0) return ReportError(r, kOp);
  return 0;
}

EngineResult CPDF::CloseImage() {
  constexpr const char* kOp = "CloseImage";
  CallerContent* state = callerContent.get();
  if (state == nullptr || !state->imageWriter) return ReportError(kNoImageFile, kOp);
  EngineResult r = state->imageWriter->Close();
  if (state->imageFile) {
    CStream& file = *state->imageFile;
    const uint32_t size = state->imageStream->GetBufferSize();
    if (r == 0 && size > 0 && file.FileWrite(state->imageStream->GetPointerAt(0), size) < static_cast<int32_t>(size))
      r = kWriteError;
    if (const EngineResult c = file.Close(); r == 0) r = c;
    // Written: the file stays.
    if (r == 0) state->imagePath.clear();
    FreeImageBuffer();
  }
  return r < 0 ? ReportError(r, kOp) : 0;
}

const uint8_t* CPDF::GetImageBuffer(uint32_t* size) {
  if (size == nullptr) {
    ReportError(kNullPointer, "GetImageBuffer");
    return nullptr;
  }
  *size = 0;
  CallerContent* state = callerContent.get();
  if (state == nullptr || !state->imageStream || state->imageFile || state->imageStream->GetBufferSize() == 0)
    return nullptr;
  *size = state->imageStream->GetBufferSize();
  return state->imageStream->GetPointerAt(0);
}

void CPDF::FreeImageBuffer() noexcept {
  if (!callerContent) return;
  callerContent->imageWriter.reset();
  callerContent->imageStream.reset();
  // A file given up before CloseImage is removed again.
  callerContent->imageFile.reset();
  if (!callerContent->imagePath.empty()) {
    std::error_code ignored;
    std::filesystem::remove(callerContent->imagePath, ignored);
    callerContent->imagePath.clear();
  }
}

}  // namespace ZADADU
