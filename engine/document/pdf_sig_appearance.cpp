// The faces of signature fields: background and border while unsigned; once
// signed, the layers n0 (background and border), n2 (the signer's text or
// the caller's drawing), n1 (the validity icon) and n3 (empty) in one form.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "document/pdf.h"
#include "fonts/font.h"
#include "foundation/encoding_tables.h"
#include "foundation/error_codes.h"
#include "output/page.h"

namespace ZADADU {

namespace {

constexpr int32_t kCodePageAnsi = 2;
// Compared with pdfVersion. This value changes the signature font from Helvetica to Arial and
// leaves out the icon when the field uses CMYK.
constexpr int32_t kPdfA = 14;

// The question mark of the validity icon, in a 100 x 100 box: its outline
// and the dot, filled and stroked.
constexpr char kQuestionMark[] =
    "0.3 G\n0 J 0 j 4 M\n0.1 0 0 0.1 19.2 13.65 cm\n1.2 w\n"
    "242 208 m\n384 208 l\n384 330 l\n384 400 440 440 500 490 c\n560 540 600 590 600 640 c\n"
    "600 720 520 780 311 780 c\n120 780 30 700 30 600 c\n170 600 l\n170 660 230 690 311 690 c\n"
    "400 690 460 660 460 630 c\n460 580 420 550 360 510 c\n280 450 242 400 242 330 c\nh\n"
    "238 0 146 141 re\nB\nQ";

std::u16string Unicode(const DualString* text) {
  std::u16string out;
  if (text == nullptr || text->length == 0) return out;
  if (text->wide != nullptr) return std::u16string(text->wide, text->length);
  if (text->ansi == nullptr) return out;
  // The bytes go through the table because WinAnsi differs from Unicode between 0x80 and 0x9F. The
  // cast matters where char is signed: a byte such as 0xE9 would otherwise give a negative index.
  for (uint32_t i = 0; i < text->length; ++i) out.push_back(WinAnsiToUnicode[static_cast<uint8_t>(text->ansi[i])]);
  return out;
}

// Widens byte by byte, so it suits 7-bit text such as the date line.
std::u16string Ascii(const char* text) { return std::u16string(text, text + std::strlen(text)); }

CPDF::FieldTextRef Ref(const std::u16string& text) {
  CPDF::FieldTextRef ref;
  // The reference points into the string's own storage, so text has to outlive it and stay
  // unchanged while it is in use.
  ref.w = text.c_str();
  ref.n = static_cast<uint32_t>(text.size());
  return ref;
}

// The texts of the signer's layer; empty lines are left out.
struct SignerLines {
  std::u16string signedBy, date, reason, location;
};

}  // namespace

// Finds one font size for all the signer's lines. lines counts the distinguished name as one line
// however often it wraps. On return *width is narrowed to the inner width, the size is set in the
// font and the field, and the result is the height of the wrapped name. The font must already be
// selected in gstate.
double CPDF::FitSignatureText(CField* field, int32_t lines, double* width, double height) {
  CFont* font = gstate.font;
  const SignatureDict* sig = field->signature.get();
  const double border = field->borderStyle == 1 || field->borderStyle == 2 ? 2 * field->borderWidth : field->borderWidth;
  // The first guess shares the height among the lines: 5 lines in a height of 50 with a border of
  // 1 start at 9.8.
  double size = lines > 0 ? (height - border) / lines : height;
  *width -= (border + 1) * 2;
  // Both tests are negated so that NaN also ends at the lower limit of 1.
  if (!(size >= 1)) size = 1;
  if (!(*width > 1)) *width = 1;
  auto fitLine = [&](const std::u16string& text) {
    if (text.empty()) return;
    font->SetSize(size);
    const double w = GetTextWidthExW(text.c_str(), static_cast<uint32_t>(text.size()));
    if (w > *width) size = std::max(1.0, *width / w * size);
  };
  if (sig != nullptr) {
    // These prefixes have to match the lines CreateSigFieldAppearance draws, or the measured
    // widths would not be those of the drawn text.
    if (sig->name) fitLine(u"Digitally signed by " + Unicode(sig->name.get()));
    if (sig->reason) fitLine(u"Reason: " + Unicode(sig->reason.get()));
    if (sig->location) fitLine(u"Location: " + Unicode(sig->location.get()));
  }
  const char16_t* dn = signing.signerDN.c_str();
  // Returns the height of the distinguished name in lines: its wrapped height divided by that of a
  // single X, measured in a width too large to wrap. A height of 30 against 10 gives 3.
  auto measure = [&](double s, double* dnHeight) {
    font->SetSize(s);
    *dnHeight = signing.signerDN.empty() ? 0 : GetFTextHeightExW(*width, 0, dn);
    const double one = GetFTextHeightExW(1e6, 0, u"X");
    return one > 0 ? *dnHeight / one : 0;
  };
  double dnHeight = 0;
  double count = measure(size, &dnHeight);
  // The distinguished name may take up to three lines; the 0.01 absorbs rounding in the division.
  if (count > 3.01) {
    // Each step lowers the size by 1; none goes below 1.
    while (count > 3.01 && size > 1) count = measure(size = std::max(1.0, size - 1), &dnHeight);
    count = 3;
  } else {
    // The same tolerance keeps a quotient of 1.995 at two lines, where floor alone would give one.
    count = std::floor(count + 0.01);
  }
  // One of the lines stood for the distinguished name and is replaced by its real count: 5 lines
  // with a name of 3 make 7. In a height of 50 with border 1 the size then drops to 46 / 7, about
  // 6.57.
  const double total = count + lines - 1;
  if (total > 0 && height < total * size) {
    size = std::max(1.0, (height - 2 * border - 2) / total);
    // The new size changes where the name wraps, and the returned height must belong to the final
    // size.
    measure(size, &dnHeight);
  }
  font->SetSize(size);
  field->fontSize = size;
  return dnHeight;
}

EngineResult CPDF::CreateSigFieldAppearance(CField* field) {
  // A finished face is kept. CreateSigFieldAP, PlaceSigFieldValidateIcon and signing set the mark
  // back to 0 to have it built again.
  if (field->sigLayered) return 0;
  SignatureDict* sig = field->signature.get();
  // A parent signature field carries the value of its widgets.
  if (sig == nullptr && field->parent != nullptr) sig = field->parent->signature.get();
  // An unsigned field keeps the caller's face.
  if (sig == nullptr && field->appearance != nullptr) return 0;

  CFont* font = field->font;
  if (font == nullptr || std::strcmp(font->GetFontName(), pdfVersion == kPdfA ? "Arial" : "Helvetica") != 0) {
    font = LoadFontWithFallback(pdfVersion == kPdfA ? "Arial" : "Helvetica", 0, kCodePageAnsi);
    if (font == nullptr) return pdfVersion == kPdfA ? MakeError(kErrWarning | kErrFatal, 116) : kOutOfMemory;
    field->font = font;
  }
  if (acroForm.AddFont(font) < 0) return kOutOfMemory;
  font->MarkUsed();

  double w = 0, h = 0;
  SigFieldSize(field, &w, &h);
  // n0: background and border.
  const EngineResult n0 = sig != nullptr ? BeginTemplate(w, h) : GetFieldRectSize(field, w, h);
  if (n0 < 0) return n0;
  CPage* back = templates[n0];
  EngineResult r = sig != nullptr ? NameSigLayer(back, "/n0") : 0;
  EngineResult marked = 0;
  if (r >= 0) r = marked = DrawFieldBorder(field, w, h);
  // The template is closed even after an error, so it does not stay the open object; the earlier
  // error is the one returned.
  EngineResult ended = EndFieldTemplate(marked > 0);
  if (r < 0 || ended < 0) return r < 0 ? r : ended;
  if (sig == nullptr) {
    field->appearance = back;
    return WriteDefaultAppearanceStart(field, true);
  }

  // n2: the caller's drawing, or the signer's lines.
  CPage* text = field->sigTextLayer;
  // Inside the turned face the caller's layer stands upright.
  if (text != nullptr && field->orientation != 0 && text->SetRotationMatrix(0, w, h) < 0) return kOutOfMemory;
  // A layer drawn by the caller, registered by CreateSigFieldAP, is taken as it is; without one
  // the text is composed here.
  if (text == nullptr) {
    const EngineResult n2 = BeginTemplate(w, h);
    if (n2 < 0) return n2;
    text = templates[n2];
    r = NameSigLayer(text, "/n2");
    CFont* used = nullptr;
    if (r >= 0) r = UseFieldFont(field, true, &used);
    SignerLines lines;
    if (sig->name) lines.signedBy = u"Digitally signed by " + Unicode(sig->name.get());
    if (sig->reason) lines.reason = u"Reason: " + Unicode(sig->reason.get());
    if (sig->location) lines.location = u"Location: " + Unicode(sig->location.get());
    struct tm local {};
    // The same documentTime goes into the signature in CloseAndSignFileCommon, so the printed date
    // and the signed one come from one value.
    const time_t when = static_cast<time_t>(documentTime);
    localtime_r(&when, &local);
    char date[64];
    std::snprintf(date, sizeof date, "Date: %02d.%02d.%04d %02d:%02d:%02d", local.tm_mday, local.tm_mon + 1,
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    lines.date = Ascii(date);
    if (r >= 0) {
      // The five are signer, distinguished name, date, reason and location. With neither reason
      // nor location, 3 remain.
      const int32_t count = 5 - (sig->reason ? 0 : 1) - (sig->location ? 0 : 1);
      double width = w;
      const double dnHeight = FitSignatureText(field, count, &width, h);
      const double size = used->GetSize();
      const double bw = field->borderWidth;
      const double x = bw + 1;
      SetFillColorSpace(field->textColorSpace);
      SetFillColor(field->textColor);
      gstate.leading = 0;
      // The first baseline lies one font size below the inner edge of the border: height 50,
      // border 1 and size 8 give 41.
      double y = h - bw - size;
      if (!lines.signedBy.empty()) r = WriteFieldText(x, y, Ref(lines.signedBy));
      if (r >= 0 && !signing.signerDN.empty()) r = WriteFieldFormattedText(x, y, width, 0, Ref(signing.signerDN));
      // The distinguished name starts below the signer's line, so the date moves down by one size
      // plus its height: from 41, with size 8 and a name 16 high, to 17.
      y -= size;
      y -= dnHeight;
      if (r >= 0) r = WriteFieldText(x, y, Ref(lines.date));
      // A line that is missing is skipped before y moves, so it leaves no gap.
      for (const std::u16string* line : {&lines.reason, &lines.location}) {
        if (r < 0 || line->empty()) continue;
        y -= size;
        r = WriteFieldText(x, y, Ref(*line));
      }
    }
    ended = EndFieldTemplate(false);
    if (r < 0 || ended < 0) return r < 0 ? r : ended;
  }

  // n1 and n3: the validity icon and its empty overlay. PDF/A keeps out
  // a CMYK icon beside colours of another kind.
  const bool cmyk = field->backColorSpace == kCsDeviceCMYK;
  const bool icon = !(pdfVersion == kPdfA && (field->backColorSpace == kCsDeviceCMYK ||
                                              field->borderColorSpace == kCsDeviceCMYK ||
                                              field->textColorSpace == kCsDeviceCMYK));
  CPage* layers[2] = {nullptr, nullptr};
  // When the icon is left out, the loop does not run and both layers stay null. Layer n3 is
  // created and named but gets no content.
  for (int32_t i = 0; icon && i < 2; ++i) {
    const EngineResult handle = BeginTemplate(100, 100);
    if (handle < 0) return handle;
    layers[i] = templates[handle];
    r = NameSigLayer(layers[i], i == 0 ? "/n1" : "/n3");
    if (r >= 0 && i == 0) {
      // The icon is written straight into the content stream, so whatever the writer still holds
      // must go out first to keep the order.
      FlushContentWriter();
      CStream& content = openPage->content;
      // The lengths 14 and 13 are the byte counts of the two texts and must change with them. The
      // q here is closed by the Q at the end of kQuestionMark.
      content.Write(cmyk ? "q\n0 0 0.6 0 k\n" : "q\n1 1 0.4 rg\n", cmyk ? 14 : 13);
      content.Write(kQuestionMark, sizeof kQuestionMark - 1);
      content.Write("\n", 1);
      if (content.GetError() < 0) r = kOutOfMemory;
    }
    ended = EndTemplate();
    if (r < 0 || ended < 0) return r < 0 ? r : ended;
  }

  // The form that shows the layers, turned with the field.
  const EngineResult frm = GetFieldRectSize(field, w, h);
  if (frm < 0) return frm;
  CPage* face = templates[frm];
  // Later layers lie over earlier ones: background first, then the text, then the icon with its
  // overlay.
  r = PlaceTemplateObject(back, 0, 0, w, h);
  if (r >= 0) r = PlaceTemplateObject(text, 0, 0, w, h);
  if (r >= 0 && icon) {
    double x = 0, y = 0, iw = 0, ih = 0;
    if (field->hasSigIconRect) {
      x = field->sigIconRect[0], y = field->sigIconRect[1];
      iw = field->sigIconRect[2] - x, ih = field->sigIconRect[3] - y;
    } else if (w > h) {
      // Without a place of its own the icon takes the largest centred square. A field of 200 by 50
      // gives x 75 and height 50; the width stays 0 and is left to PlaceTemplateObject.
      x = (w - h) / 2, ih = h;
    } else {
      y = (h - w) / 2, iw = w;
    }
    for (CPage* layer : layers)
      if (r >= 0) r = PlaceTemplateObject(layer, x, y, iw, ih);
  }
  field->appearance = face;
  field->sigLayered = 1;
  ended = EndFieldTemplate(false);
  if (r < 0 || ended < 0) return r < 0 ? r : ended;
  return WriteDefaultAppearanceStart(field, true);
}

}  // namespace ZADADU
