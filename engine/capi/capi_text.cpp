// Exports of the text operations, the text measures and the text state.
#include <cstring>

#include "capi/capi.h"
#include "foundation/pdf_matrix.h"
#include "foundation/text_convert.h"

using namespace ZADADU;

namespace {

// Views the C interface's 16-bit units as char16_t, the type the engine's wide methods take. No
// unit is copied or converted, and null stays null.
const char16_t* Units(const uint16_t* text) { return reinterpret_cast<const char16_t*>(text); }
// Null counts as length 0, since strlen must not be given a null pointer. Otherwise the bytes
// before the terminator are counted: "abc" gives 3.
uint32_t Length(const char* text) { return text != nullptr ? static_cast<uint32_t>(std::strlen(text)) : 0; }
// The overload is chosen by the type of text, so the A and W exports can both write Length(text).
uint32_t Length(const uint16_t* text) { return static_cast<uint32_t>(WStrLen(Units(text))); }

PDFMatrix MatrixOf(const TPDFMatrix& m) { return PDFMatrix(m.a, m.b, m.c, m.d, m.x, m.y); }

// A float field of the graphics state, set without a check and read back.
int32_t PutFloat(PPDF pdf, const char* operation, float CGraphicsState::*field, double value) {
  // The lambda has no failing path and returns 0, the engine's success code, after the assignment.
  // The field is named by a member pointer, so one function serves several setters.
  return capi::Succeeds(pdf, operation, [&](CPDF& d) {
    // The double is narrowed to float, so a set value may come back slightly changed: 0.1 is read
    // back as about 0.1000000015, while 0.5 returns exactly.
    d.gstate.*field = static_cast<float>(value);
    return 0;
  });
}
// Widening a float to double loses nothing; the cast also makes the lambda's result the type the
// export returns.
double GetFloat(PPDF pdf, const char* operation, float CGraphicsState::*field) {
  return capi::Value(pdf, operation, [&](CPDF& d) { return static_cast<double>(d.gstate.*field); });
}
// The integer is stored as given, with no range check and no narrowing, and GetInt reads back the
// same number.
int32_t PutInt(PPDF pdf, const char* operation, int32_t CGraphicsState::*field, int32_t value) {
  return capi::Succeeds(pdf, operation, [&](CPDF& d) {
    d.gstate.*field = value;
    return 0;
  });
}
int32_t GetInt(PPDF pdf, const char* operation, int32_t CGraphicsState::*field) {
  return capi::Value(pdf, operation, [&](CPDF& d) { return d.gstate.*field; });
}

}  // namespace

extern "C" {

// Measures the text and then uses the same WriteTextExA as pdfWriteTextExA, so the two differ only
// in who supplies the length.
ZIZI_API int32_t pdfWriteTextA(PPDF pdf, double x, double y, const char* text) {
  return capi::Succeeds(pdf, "WriteText", [&](CPDF& d) { return d.WriteTextExA(x, y, text, Length(text)); });
}
ZIZI_API int32_t pdfWriteTextW(PPDF pdf, double x, double y, const uint16_t* text) {
  return capi::Succeeds(pdf, "WriteText", [&](CPDF& d) { return d.WriteTextExW(x, y, Units(text), Length(text)); });
}
// The caller's length is used as it is, so text is not searched for a terminator here.
ZIZI_API int32_t pdfWriteTextExA(PPDF pdf, double x, double y, const char* text, uint32_t length) {
  return capi::Succeeds(pdf, "WriteText", [&](CPDF& d) { return d.WriteTextExA(x, y, text, length); });
}
// length counts in the units of text, not in bytes: for two uint16_t values it is 2, not 4.
ZIZI_API int32_t pdfWriteTextExW(PPDF pdf, double x, double y, const uint16_t* text, uint32_t length) {
  return capi::Succeeds(pdf, "WriteText", [&](CPDF& d) { return d.WriteTextExW(x, y, Units(text), length); });
}
ZIZI_API int32_t pdfWriteTextMatrixA(PPDF pdf, const TPDFMatrix* m, const char* text) {
  return capi::Succeeds(pdf, "WriteTextMatrix", [&](CPDF& d) {
    // PDFMatrix() only fills the unused branch: with m null the next line passes nullptr, so the
    // engine can tell a missing matrix from one that was given. The converted matrix is a named
    // local because its address has to stay good during the call.
    const PDFMatrix matrix = m != nullptr ? MatrixOf(*m) : PDFMatrix();
    return d.WriteTextMatrixExA(m != nullptr ? &matrix : nullptr, text, Length(text));
  });
}
ZIZI_API int32_t pdfWriteTextMatrixW(PPDF pdf, const TPDFMatrix* m, const uint16_t* text) {
  return capi::Succeeds(pdf, "WriteTextMatrix", [&](CPDF& d) {
    const PDFMatrix matrix = m != nullptr ? MatrixOf(*m) : PDFMatrix();
    return d.WriteTextMatrixExW(m != nullptr ? &matrix : nullptr, Units(text), Length(text));
  });
}
ZIZI_API int32_t pdfWriteTextMatrixExA(PPDF pdf, const TPDFMatrix* m, const char* text, uint32_t length) {
  return capi::Succeeds(pdf, "WriteTextMatrix", [&](CPDF& d) {
    const PDFMatrix matrix = m != nullptr ? MatrixOf(*m) : PDFMatrix();
    return d.WriteTextMatrixExA(m != nullptr ? &matrix : nullptr, text, length);
  });
}
ZIZI_API int32_t pdfWriteTextMatrixExW(PPDF pdf, const TPDFMatrix* m, const uint16_t* text, uint32_t length) {
  return capi::Succeeds(pdf, "WriteTextMatrix", [&](CPDF& d) {
    const PDFMatrix matrix = m != nullptr ? MatrixOf(*m) : PDFMatrix();
    return d.WriteTextMatrixExW(m != nullptr ? &matrix : nullptr, Units(text), length);
  });
}
ZIZI_API int32_t pdfWriteAngleTextA(PPDF pdf, const char* text, double angle, double x, double y, double radius,
                                    double yOffset) {
  return capi::Succeeds(pdf, "WriteAngleText",
                        [&](CPDF& d) { return d.WriteAngleTextA(text, Length(text), angle, x, y, radius, yOffset); });
}
ZIZI_API int32_t pdfWriteAngleTextW(PPDF pdf, const uint16_t* text, double angle, double x, double y,
                                    double radius, double yOffset) {
  return capi::Succeeds(pdf, "WriteAngleText", [&](CPDF& d) {
    return d.WriteAngleTextW(Units(text), Length(text), angle, x, y, radius, yOffset);
  });
}
// The point is given only here: pdfAddContinueTextA and pdfAddContinueTextW take text alone, so
// they rely on this call having come first, and pdfEndContinueText closes the sequence.
ZIZI_API int32_t pdfBeginContinueText(PPDF pdf, double x, double y) {
  return capi::Succeeds(pdf, "BeginContinueText", [&](CPDF& d) { return d.BeginContinueText(x, y); });
}
ZIZI_API int32_t pdfAddContinueTextA(PPDF pdf, const char* text) {
  return capi::Succeeds(pdf, "AddContinueText", [&](CPDF& d) { return d.AddContinueTextA(text, Length(text)); });
}
ZIZI_API int32_t pdfAddContinueTextW(PPDF pdf, const uint16_t* text) {
  return capi::Succeeds(pdf, "AddContinueText",
                        [&](CPDF& d) { return d.AddContinueTextW(Units(text), Length(text)); });
}
ZIZI_API int32_t pdfEndContinueText(PPDF pdf) {
  return capi::Succeeds(pdf, "EndContinueText", [](CPDF& d) { return d.EndContinueText(); });
}
ZIZI_API double pdfGetTextWidthA(PPDF pdf, const char* text) {
  return capi::Value(pdf, "GetTextWidth", [&](CPDF& d) { return d.GetTextWidthExA(text, Length(text)); });
}
ZIZI_API double pdfGetTextWidthW(PPDF pdf, const uint16_t* text) {
  return capi::Value(pdf, "GetTextWidth", [&](CPDF& d) { return d.GetTextWidthExW(Units(text), Length(text)); });
}
ZIZI_API double pdfGetTextWidthExA(PPDF pdf, const char* text, uint32_t length) {
  return capi::Value(pdf, "GetTextWidth", [&](CPDF& d) { return d.GetTextWidthExA(text, length); });
}
ZIZI_API double pdfGetTextWidthExW(PPDF pdf, const uint16_t* text, uint32_t length) {
  return capi::Value(pdf, "GetTextWidth", [&](CPDF& d) { return d.GetTextWidthExW(Units(text), length); });
}
// GetLastTextPos serves both coordinates; false asks for x and true, in pdfGetLastTextPosY, for y.
ZIZI_API double pdfGetLastTextPosX(PPDF pdf) {
  return capi::Value(pdf, "GetLastTextPosX", [](CPDF& d) { return d.GetLastTextPos(false); });
}
ZIZI_API double pdfGetLastTextPosY(PPDF pdf) {
  return capi::Value(pdf, "GetLastTextPosY", [](CPDF& d) { return d.GetLastTextPos(true); });
}
ZIZI_API int32_t pdfSetTextRect(PPDF pdf, double x, double y, double width, double height) {
  return capi::Succeeds(pdf, "SetTextRect", [&](CPDF& d) { return d.SetTextRect(x, y, width, height); });
}
// Reports edges, where pdfSetTextRect takes a corner with width and height, so the four numbers of
// one call cannot be handed to the other unchanged. The output pointers go on without a null test
// here.
ZIZI_API int32_t pdfGetTextRect(PPDF pdf, double* left, double* bottom, double* right, double* top) {
  return capi::Succeeds(pdf, "GetTextRect", [&](CPDF& d) { return d.GetTextRect(left, bottom, right, top); });
}
// IsBidiText is a static function that needs no document, so the lambda leaves its argument
// unnamed; pdf still goes through capi::Value as in the other exports.
ZIZI_API int32_t pdfIsBidiText(PPDF pdf, const uint16_t* text) {
  return capi::Value(pdf, "IsBidiText", [&](CPDF&) { return CPDF::IsBidiText(Units(text)); });
}
// GetFontMetric picks the metric by number: 0 ascent, 1 cap height, 2 descent. It also gets the
// operation name, so the string stands twice and both copies have to agree.
ZIZI_API double pdfGetAscent(PPDF pdf) {
  return capi::Value(pdf, "GetAscent", [](CPDF& d) { return d.GetFontMetric(0, "GetAscent"); });
}
ZIZI_API double pdfGetCapHeight(PPDF pdf) {
  return capi::Value(pdf, "GetCapHeight", [](CPDF& d) { return d.GetFontMetric(1, "GetCapHeight"); });
}
ZIZI_API double pdfGetDescent(PPDF pdf) {
  return capi::Value(pdf, "GetDescent", [](CPDF& d) { return d.GetFontMetric(2, "GetDescent"); });
}
ZIZI_API int32_t pdfGetIsFixedPitch(PPDF pdf) {
  return capi::Value(pdf, "GetIsFixedPitch", [](CPDF& d) { return d.GetIsFixedPitch(); });
}

ZIZI_API int32_t pdfSetCharacterSpacing(PPDF pdf, double value) {
  return PutFloat(pdf, "SetCharacterSpacing", &CGraphicsState::charSpacing, value);
}
ZIZI_API double pdfGetCharacterSpacing(PPDF pdf) {
  return GetFloat(pdf, "GetCharacterSpacing", &CGraphicsState::charSpacing);
}
ZIZI_API int32_t pdfSetWordSpacing(PPDF pdf, double value) {
  return PutFloat(pdf, "SetWordSpacing", &CGraphicsState::wordSpacing, value);
}
ZIZI_API double pdfGetWordSpacing(PPDF pdf) { return GetFloat(pdf, "GetWordSpacing", &CGraphicsState::wordSpacing); }
// Goes through a CPDF method instead of PutFloat, while pdfGetTextScaling reads the field directly
// and so returns whatever that method left there.
ZIZI_API int32_t pdfSetTextScaling(PPDF pdf, double value) {
  return capi::Succeeds(pdf, "SetTextScaling", [&](CPDF& d) { return d.SetTextScaling(value); });
}
ZIZI_API double pdfGetTextScaling(PPDF pdf) { return GetFloat(pdf, "GetTextScaling", &CGraphicsState::textScaling); }
ZIZI_API int32_t pdfSetTextRise(PPDF pdf, double value) {
  return PutFloat(pdf, "SetTextRise", &CGraphicsState::textRise, value);
}
ZIZI_API double pdfGetTextRise(PPDF pdf) { return GetFloat(pdf, "GetTextRise", &CGraphicsState::textRise); }
ZIZI_API int32_t pdfSetLeading(PPDF pdf, double value) {
  return PutFloat(pdf, "SetLeading", &CGraphicsState::leading, value);
}
ZIZI_API double pdfGetLeading(PPDF pdf) { return GetFloat(pdf, "GetLeading", &CGraphicsState::leading); }
ZIZI_API int32_t pdfSetTextDrawMode(PPDF pdf, int32_t mode) {
  return PutInt(pdf, "SetTextDrawMode", &CGraphicsState::textDrawMode, mode);
}
ZIZI_API int32_t pdfGetTextDrawMode(PPDF pdf) { return GetInt(pdf, "GetTextDrawMode", &CGraphicsState::textDrawMode); }
ZIZI_API int32_t pdfSetFontOrigin(PPDF pdf, int32_t origin) {
  return PutInt(pdf, "SetFontOrigin", &CGraphicsState::fontOrigin, origin);
}
ZIZI_API int32_t pdfGetFontOrigin(PPDF pdf) { return GetInt(pdf, "GetFontOrigin", &CGraphicsState::fontOrigin); }
ZIZI_API int32_t pdfSetFontWeight(PPDF pdf, int32_t weight) {
  return PutInt(pdf, "SetFontWeight", &CGraphicsState::fontWeight, weight);
}
ZIZI_API int32_t pdfGetFontWeight(PPDF pdf) { return GetInt(pdf, "GetFontWeight", &CGraphicsState::fontWeight); }
ZIZI_API int32_t pdfSetItalicAngle(PPDF pdf, double angle) {
  return capi::Succeeds(pdf, "SetItalicAngle", [&](CPDF& d) { return d.SetItalicAngle(angle); });
}
// italicAngle is a member of CPDF itself and not of gstate, so GetFloat, which takes a
// CGraphicsState member, cannot serve here.
ZIZI_API double pdfGetItalicAngle(PPDF pdf) {
  return capi::Value(pdf, "GetItalicAngle", [](CPDF& d) { return d.italicAngle; });
}

}  // extern "C"
