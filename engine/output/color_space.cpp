/*
 * Converts colours between PDF colour spaces as 8-bit values, and numbers and writes the spaces as
 * PDF objects. A conversion passes down a chain: Indexed looks up its base, Separation and DeviceN
 * run a tint transform into their alternate, ICCBased hands over to its alternate or a device
 * space, and the device and CIE spaces do the arithmetic. Output follows the same links:
 * AssignNumbers must have given a space and its dependents their numbers before WriteObject prints
 * references to them. Converters return the number of bytes they wrote, while writers return a
 * negative value on failure.
 */
#include "output/color_space.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/pdf.h"
#include "foundation/device_color.h"
#include "foundation/error_codes.h"
#include "output/pdf_function.h"
#include "output/xmp_metadata.h"

namespace ZADADU {
namespace {

// Rounds to nearest and clamps: 0.5 gives 128, and 1.0 or more gives 255. The negated comparison
// also sends NaN to 0, which keeps the cast within range.
uint8_t RoundByte(float v) {
  const float scaled = v * 255.0f + 0.5f;
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return static_cast<uint8_t>(scaled);
}

// 0 below 0, 255 above 1, else trunc(255 sqrt(v)): the CIE spaces' gamma.
uint8_t SqrtByte(double v) {
  // Written as a negation so that NaN gives 0 too. The result is truncated, not rounded as in
  // RoundByte: 0.25 gives 127.
  if (!(v > 0.0)) return 0;
  if (v > 1.0) return 255;
  return static_cast<uint8_t>(255.0 * std::sqrt(v));
}

// Moves the whole common part of C, M and Y into K, so at least one of the three ends at 0. For
// RGB 200, 100, 50 the complements are 55, 155, 205, so K is 55 and the output is 0, 100, 150, 55.
int32_t RgbToCmyk(const uint8_t* rgb, uint8_t* out) {
  const uint8_t c = 255 - rgb[0], m = 255 - rgb[1], y = 255 - rgb[2];
  const uint8_t k = std::min({c, m, y});
  out[0] = c - k;
  out[1] = m - k;
  out[2] = y - k;
  out[3] = k;
  return 4;
}

int32_t RgbToGray(const uint8_t* rgb, uint8_t* out) {
  // The weights add up to 32768, which is 2 to the 15th, so the shift brings the sum back to
  // 0..255 and white stays exactly 255. Pure green gives 182.
  out[0] = static_cast<uint8_t>((rgb[0] * 6969 + rgb[1] * 23434 + rgb[2] * 2365) >> 15);
  return 1;
}

int32_t Copy(const uint8_t* in, uint8_t* out, int32_t n) {
  std::memcpy(out, in, static_cast<size_t>(n));
  return n;
}

// What an ICCBased space without an alternate converts like.
CColorSpace* DeviceSpaceFor(int32_t components) {
  // One shared instance of each device space, built on first use and never freed by callers. Any
  // count other than 1, 3 or 4 gives null, which ConvertIcc turns into zeros.
  static CDeviceGrayColorSpace gray;
  static CDeviceRGBColorSpace rgb;
  static CDeviceCMYKColorSpace cmyk;
  switch (components) {
    case 1: return &gray;
    case 3: return &rgb;
    case 4: return &cmyk;
    default: return nullptr;
  }
}

// The order must match the enum below, which indexes it. The own format has no fixed size, hence
// the 0; ZeroOutput writes one byte for it instead.
constexpr int32_t kOutputCount[] = {4, 1, 0, 3};  // by Conversion
enum Conversion { kToCMYK, kToGray, kToOwn, kToRGB };

// The type of the input picks the float or the byte overload at compile time, so float values
// reach the target space without being rounded to bytes first.
template <class In>
int32_t Convert(CColorSpace* space, Conversion kind, const In* in, uint8_t* out) {
  switch (kind) {
    case kToCMYK: return space->ToCMYK(in, out);
    case kToGray: return space->ToGray(in, out);
    case kToOwn: return space->ToOwn(in, out);
    default: return space->ToRGB(in, out);
  }
}

// A space with nothing to convert through writes zeros of the target.
int32_t ZeroOutput(Conversion kind, uint8_t* out) {
  const int32_t n = kind == kToOwn ? 1 : kOutputCount[kind];
  std::memset(out, 0, static_cast<size_t>(n));
  return n;
}

}  // namespace

// ---- Base ----

CColorSpace::CColorSpace(int32_t type) noexcept : CResource(kResColorSpace), type(type) {
  header.flags = 0;  // in use only once something uses it
}

// Maps each component from 0..1 to a byte. The count is clamped because the callers below pass
// stack buffers of kMaxComponents bytes.
int32_t CColorSpace::FloatsToBytes(const float* in, uint8_t* bytes) {
  const int32_t n = std::clamp(GetComponentCount(), 0, kMaxComponents);
  for (int32_t i = 0; i < n; ++i) bytes[i] = RoundByte(in[i]);
  return n;
}

// By default the float overloads reduce the input to bytes and call the byte version. A space
// whose components are not 0..1, or which passes them on to another space, has to override them:
// rounding here would turn a Lab lightness of 50 into 255.
int32_t CColorSpace::ToCMYK(const float* in, uint8_t* out) {
  uint8_t bytes[kMaxComponents];
  FloatsToBytes(in, bytes);
  return ToCMYK(bytes, out);
}
int32_t CColorSpace::ToGray(const float* in, uint8_t* out) {
  uint8_t bytes[kMaxComponents];
  FloatsToBytes(in, bytes);
  return ToGray(bytes, out);
}
int32_t CColorSpace::ToOwn(const float* in, uint8_t* out) {
  uint8_t bytes[kMaxComponents];
  FloatsToBytes(in, bytes);
  return ToOwn(bytes, out);
}
int32_t CColorSpace::ToRGB(const float* in, uint8_t* out) {
  uint8_t bytes[kMaxComponents];
  FloatsToBytes(in, bytes);
  return ToRGB(bytes, out);
}

// Returns the next free number. Spaces that depend on other objects override this to number those
// as well.
int32_t CColorSpace::AssignNumbers(CPDF&, int32_t next, bool mark, bool assign) {
  return header.AssignNumber(next, mark, assign);
}

// Numbers a space that another one refers to. Device spaces are referred to by name and need no
// object, so they take no number. The WriteObject methods make the same IsDeviceSpace test before
// writing a dependent space, and the two must agree, or a reference would point at an object that
// is not in the file.
int32_t CColorSpace::NumberRefs(CColorSpace* space, CPDF& document, int32_t next, bool mark, bool assign) {
  if (space == nullptr || space->IsDeviceSpace()) return next;
  return space->AssignNumbers(document, next, mark, assign);
}

// The leading space separates the number from whatever was written before it.
int32_t CColorSpace::WriteReference(CStream& stream) { return stream.Printf(" %d 0 R", header.number); }

// ---- Device spaces ----

int32_t CDeviceColorSpace::GetComponentCount() {
  return type == kCsDeviceRGB ? 3 : type == kCsDeviceCMYK ? 4 : 1;
}

int32_t CDeviceColorSpace::ToOwn(const uint8_t* in, uint8_t* out) { return Copy(in, out, GetComponentCount()); }

int32_t CDeviceColorSpace::ToRGB(const uint8_t* in, uint8_t* out) {
  switch (type) {
    case kCsDeviceRGB: return Copy(in, out, 3);
    case kCsDeviceCMYK: {
      // The result is packed with red in the lowest byte, then green, then blue.
      const PackedColor rgb = CmykToRgb(in[0] / 255.0f, in[1] / 255.0f, in[2] / 255.0f, in[3] / 255.0f);
      out[0] = static_cast<uint8_t>(rgb);
      out[1] = static_cast<uint8_t>(rgb >> 8);
      out[2] = static_cast<uint8_t>(rgb >> 16);
      return 3;
    }
    default:
      out[0] = out[1] = out[2] = in[0];
      return 3;
  }
}

int32_t CDeviceColorSpace::ToCMYK(const uint8_t* in, uint8_t* out) {
  switch (type) {
    case kCsDeviceRGB: return RgbToCmyk(in, out);
    case kCsDeviceCMYK: return Copy(in, out, 4);
    default:
      out[0] = out[1] = out[2] = 0;
      // Gray goes to the black channel alone, inverted because ink darkens: gray 200 becomes K 55.
      out[3] = 255 - in[0];
      return 4;
  }
}

int32_t CDeviceColorSpace::ToGray(const uint8_t* in, uint8_t* out) {
  switch (type) {
    case kCsDeviceRGB: return RgbToGray(in, out);
    case kCsDeviceCMYK: {
      // CMYK has no direct formula for gray here. It goes through RGB and is weighted like any RGB
      // colour.
      uint8_t rgb[3];
      ToRGB(in, rgb);
      return RgbToGray(rgb, out);
    }
    default: return Copy(in, out, 1);
  }
}

const char* CDeviceColorSpace::Name() const noexcept {
  return type == kCsDeviceRGB ? "/DeviceRGB" : type == kCsDeviceCMYK ? "/DeviceCMYK" : "/DeviceGray";
}

int32_t CDeviceColorSpace::WriteReference(CStream& stream) {
  return stream.Write(Name(), static_cast<uint32_t>(std::strlen(Name())));
}

EngineResult CDeviceColorSpace::WriteObject(CPDF& document, CStream& stream) {
  const int32_t r = document.BeginObjectNoDict(header.number);
  if (r < 0) return r;
  WriteReference(stream);
  // Write takes an explicit length, so a change to a literal here or in the other writers needs
  // its count changed too.
  stream.Write("\rendobj\r", 8);
  return stream.GetError();
}

// ---- CIE-based spaces ----

void CCIEColorSpace::ComputeScales() {
  // Each row is what the matrix in XyzToRgb gives for the white point, and its reciprocal becomes
  // that channel's scale. White then comes out at about 1.0 in all three channels, whatever the
  // white point is. A row of exactly 0 gets scale 1 to avoid dividing by zero.
  const double xw = whitePoint[0], yw = whitePoint[1], zw = whitePoint[2];
  const double rows[3] = {3.240449 * xw - 1.537136 * yw - 0.498531 * zw,
                          -0.969265 * xw + 1.876011 * yw + 0.041556 * zw,
                          0.055643 * xw - 0.204026 * yw + 1.057229 * zw};
  for (int i = 0; i < 3; ++i) scale[i] = rows[i] != 0.0 ? static_cast<float>(1.0 / rows[i]) : 1.0f;
}

void CCIEColorSpace::WriteHead(CStream& stream, const char* name) {
  // Opens both the array and its dictionary and leaves them open. Each caller adds its own entries
  // and has to close them with >>].
  stream.Printf("[/%s<</WhitePoint[%f %f %f]", name, static_cast<double>(whitePoint[0]),
                static_cast<double>(whitePoint[1]), static_cast<double>(whitePoint[2]));
  if (cieFlags & kBlackPointSet)
    stream.Printf("/BlackPoint[%f %f %f]", static_cast<double>(blackPoint[0]), static_cast<double>(blackPoint[1]),
                  static_cast<double>(blackPoint[2]));
}

namespace {

// X, Y, Z to the three sqrt-gamma bytes with the space's scales.
void XyzToRgb(const double xyz[3], const float scale[3], uint8_t* out) {
  // The coefficients must stay the same as in ComputeScales, or white would no longer map to about
  // 1.0. Channels that come out negative or above 1 are clamped by SqrtByte.
  const double x = xyz[0], y = xyz[1], z = xyz[2];
  out[0] = SqrtByte(scale[0] * (3.240449 * x - 1.537136 * y - 0.498531 * z));
  out[1] = SqrtByte(scale[1] * (-0.969265 * x + 1.876011 * y + 0.041556 * z));
  out[2] = SqrtByte(scale[2] * (0.055643 * x - 0.204026 * y + 1.057229 * z));
}

}  // namespace

EngineResult CCalGrayColorSpace::PrepareConversion() {
  // The table holds (i/255) to the power gamma for each byte, so a conversion needs no pow call:
  // with gamma 2, entry 128 is about 0.252. Once prepared is set, later changes to gamma or the
  // white point have no effect on conversions until it is cleared.
  if (prepared) return 0;
  for (int i = 0; i < 256; ++i) gammaTable[i] = static_cast<float>(std::pow(i / 255.0, static_cast<double>(gamma)));
  ComputeScales();
  prepared = true;
  return 0;
}

void CCalGrayColorSpace::ToXYZ(uint8_t gray, double xyz[3]) {
  // Prepares on first use. The callers read scale only after this call, and that order is what
  // makes the scales valid for them.
  PrepareConversion();
  const double t = gammaTable[gray];
  for (int i = 0; i < 3; ++i) xyz[i] = t * (static_cast<double>(whitePoint[i]) + blackPoint[i]);
}

int32_t CCalGrayColorSpace::ToOwn(const uint8_t* in, uint8_t* out) {
  double xyz[3];
  ToXYZ(in[0], xyz);
  // This is the green row of XyzToRgb, so the own gray value equals the green byte that ToRGB
  // gives for the same input.
  out[0] = SqrtByte(scale[1] * (-0.969265 * xyz[0] + 1.876011 * xyz[1] + 0.041556 * xyz[2]));
  return 1;
}

int32_t CCalGrayColorSpace::ToCMYK(const uint8_t* in, uint8_t* out) {
  uint8_t luminance;
  ToOwn(in, &luminance);
  out[0] = out[1] = out[2] = 0;
  // Like device gray, this uses black ink alone, but starts from the converted value and not from
  // the raw input byte.
  out[3] = 255 - luminance;
  return 4;
}

int32_t CCalGrayColorSpace::ToRGB(const uint8_t* in, uint8_t* out) {
  double xyz[3];
  ToXYZ(in[0], xyz);
  XyzToRgb(xyz, scale, out);
  return 3;
}

EngineResult CCalGrayColorSpace::WriteObject(CPDF& document, CStream& stream) {
  const int32_t r = document.BeginObjectNoDict(header.number);
  if (r < 0) return r;
  WriteHead(stream, "CalGray");
  if (cieFlags & kGammaSet)
    stream.Printf("/Gamma %f>>]\rendobj\r", static_cast<double>(gamma));
  else
    stream.Write(">>]\rendobj\r", 11);
  return stream.GetError();
}

// Conversions treat the bytes as plain RGB. White point, gamma and matrix do not enter into them
// and matter only for the written object.
int32_t CCalRGBColorSpace::ToCMYK(const uint8_t* in, uint8_t* out) { return RgbToCmyk(in, out); }
int32_t CCalRGBColorSpace::ToGray(const uint8_t* in, uint8_t* out) { return RgbToGray(in, out); }
int32_t CCalRGBColorSpace::ToOwn(const uint8_t* in, uint8_t* out) { return Copy(in, out, 3); }

EngineResult CCalRGBColorSpace::WriteObject(CPDF& document, CStream& stream) {
  const int32_t r = document.BeginObjectNoDict(header.number);
  if (r < 0) return r;
  WriteHead(stream, "CalRGB");
  if (cieFlags & kGammaSet)
    stream.Printf("/Gamma[%f %f %f]", static_cast<double>(gamma[0]), static_cast<double>(gamma[1]),
                  static_cast<double>(gamma[2]));
  // Both branches also close the dictionary and array that WriteHead opened, so exactly one of
  // them must run.
  if (cieFlags & kMatrixSet) {
    stream.Write("/Matrix[", 8);
    for (int i = 0; i < 9; ++i) stream.Printf(i == 0 ? "%f" : " %f", static_cast<double>(matrix[i]));
    stream.Write("]>>]\rendobj\r", 12);
  } else {
    stream.Write(">>]\rendobj\r", 11);
  }
  return stream.GetError();
}

EngineResult CLabColorSpace::PrepareConversion() {
  // Recomputes the scales on every call, unlike CalGray. The flag only spares ToRGB the work, so
  // calling this again after a change of white point refreshes them.
  ComputeScales();
  scalesReady_ = true;
  return 0;
}

int32_t CLabColorSpace::ToRGB(const float* in, uint8_t* out) {
  if (!scalesReady_) PrepareConversion();
  // Lightness is held to 0..100, a and b to the space's range. Each pair in range must have its
  // lower bound first, since std::clamp is undefined otherwise.
  const double l = std::clamp(static_cast<double>(in[0]), 0.0, 100.0);
  const double a = std::clamp(static_cast<double>(in[1]), static_cast<double>(range[0]), static_cast<double>(range[1]));
  const double b = std::clamp(static_cast<double>(in[2]), static_cast<double>(range[2]), static_cast<double>(range[3]));
  // The standard Lab to XYZ inverse. With L 50, a and b 0 and a zero black point, fy is 66/116 or
  // about 0.569, its cube 0.184, and the square root in SqrtByte brings all three channels to 109.
  const double fy = (l + 16.0) / 116.0;
  const double f[3] = {fy + a / 500.0, fy, fy - b / 200.0};
  double xyz[3];
  for (int i = 0; i < 3; ++i) {
    // Below the threshold the cube gives way to a straight line that meets it there and reaches
    // about 0 at L 0, so dark colours go smoothly to black.
    const double g = f[i] >= 0.20689656 ? f[i] * f[i] * f[i] : (f[i] - 0.13793103) * 0.12841855;
    xyz[i] = (static_cast<double>(whitePoint[i]) + blackPoint[i]) * g;
  }
  XyzToRgb(xyz, scale, out);
  return 3;
}

int32_t CLabColorSpace::ToRGB(const uint8_t* in, uint8_t* out) {
  // Bytes map L from 0..255 to 0..100, and a and b by an offset of 128: byte 128 is neutral, 0 is
  // -128 and 255 is 127. The float overload then clamps the values.
  const float lab[3] = {in[0] / 2.55f, static_cast<float>(in[1]) - 128.0f, static_cast<float>(in[2]) - 128.0f};
  return ToRGB(lab, out);
}

// The other targets are reached through RGB, so they share its clamping and its rounding to bytes.
int32_t CLabColorSpace::ToCMYK(const float* in, uint8_t* out) {
  uint8_t rgb[3];
  ToRGB(in, rgb);
  return RgbToCmyk(rgb, out);
}
int32_t CLabColorSpace::ToCMYK(const uint8_t* in, uint8_t* out) {
  uint8_t rgb[3];
  ToRGB(in, rgb);
  return RgbToCmyk(rgb, out);
}
int32_t CLabColorSpace::ToGray(const float* in, uint8_t* out) {
  uint8_t rgb[3];
  ToRGB(in, rgb);
  return RgbToGray(rgb, out);
}
int32_t CLabColorSpace::ToGray(const uint8_t* in, uint8_t* out) {
  uint8_t rgb[3];
  ToRGB(in, rgb);
  return RgbToGray(rgb, out);
}

EngineResult CLabColorSpace::WriteObject(CPDF& document, CStream& stream) {
  const int32_t r = document.BeginObjectNoDict(header.number);
  if (r < 0) return r;
  WriteHead(stream, "Lab");
  if (cieFlags & kRangeSet)
    stream.Printf("/Range[%f %f %f %f]>>]\rendobj\r", static_cast<double>(range[0]), static_cast<double>(range[1]),
                  static_cast<double>(range[2]), static_cast<double>(range[3]));
  else
    stream.Write(">>]\rendobj\r", 11);
  return stream.GetError();
}

// ---- ICCBased ----

namespace {

template <class In>
int32_t ConvertIcc(CICCBasedColorSpace& space, Conversion kind, const In* in, uint8_t* out) {
  // The embedded profile is not evaluated here. An alternate decides the result if there is one,
  // otherwise the device space with n components does. For an n of 2, say, neither exists and the
  // output is zeros.
  CColorSpace* through = space.alternate != nullptr ? space.alternate : DeviceSpaceFor(space.n);
  if (through == nullptr) return ZeroOutput(kind, out);
  return Convert(through, kind, in, out);
}

}  // namespace

// Both input types are overridden so that floats arrive unrounded at the alternate, which may be a
// Lab space with values outside 0..1.
int32_t CICCBasedColorSpace::ToCMYK(const float* in, uint8_t* out) { return ConvertIcc(*this, kToCMYK, in, out); }
int32_t CICCBasedColorSpace::ToCMYK(const uint8_t* in, uint8_t* out) { return ConvertIcc(*this, kToCMYK, in, out); }
int32_t CICCBasedColorSpace::ToGray(const float* in, uint8_t* out) { return ConvertIcc(*this, kToGray, in, out); }
int32_t CICCBasedColorSpace::ToGray(const uint8_t* in, uint8_t* out) { return ConvertIcc(*this, kToGray, in, out); }
int32_t CICCBasedColorSpace::ToOwn(const float* in, uint8_t* out) { return ConvertIcc(*this, kToOwn, in, out); }
int32_t CICCBasedColorSpace::ToOwn(const uint8_t* in, uint8_t* out) { return ConvertIcc(*this, kToOwn, in, out); }
int32_t CICCBasedColorSpace::ToRGB(const float* in, uint8_t* out) { return ConvertIcc(*this, kToRGB, in, out); }
int32_t CICCBasedColorSpace::ToRGB(const uint8_t* in, uint8_t* out) { return ConvertIcc(*this, kToRGB, in, out); }

int32_t CICCBasedColorSpace::GetAlternateFamily() {
  // Without an alternate the family follows from n, and any count other than 1 or 4 counts as RGB.
  return alternate != nullptr ? alternate->GetFamily() : (n == 1 ? kCsDeviceGray : n == 4 ? kCsDeviceCMYK : kCsDeviceRGB);
}

int32_t CICCBasedColorSpace::AssignNumbers(CPDF& document, int32_t next, bool mark, bool assign) {
  // A space that is not in use takes no number, and neither its profile, its metadata nor its
  // alternate is visited from here.
  if (!header.InUse()) return next;
  next = header.AssignNumber(next, mark, assign);
  next = profileId.AssignNumber(next, mark, assign);
  if (metadata != nullptr) next = metadata->id.AssignNumber(next, mark, assign);
  return NumberRefs(alternate, document, next, mark, assign);
}

EngineResult CICCBasedColorSpace::WriteObject(CPDF& document, CStream& stream) {
  // Writes up to four objects in turn: the array that names the space, the profile stream, the
  // metadata and the alternate. They refer to each other by number, so the order in the file is
  // free, but each must be finished before the next begins.
  int32_t r = document.BeginObjectNoDict(header.number);
  if (r < 0) return r;
  stream.Printf("[/ICCBased %d 0 R]\nendobj\n", profileId.Number());
  r = document.BeginObject(profileId.Number());
  if (r < 0) return r;
  stream.Printf("/N %d", n);
  // A device-based alternate is left out of the dictionary; /N still tells the component count.
  if (alternate != nullptr && !alternate->IsDeviceBased()) {
    stream.Write("/Alternate", 10);
    alternate->WriteReference(stream);
  }
  if (iccFlags & 1) {
    // Two values, minimum and maximum, for each component. Other component counts write no /Range.
    const int32_t values = n == 1 ? 2 : n == 3 ? 6 : n == 4 ? 8 : 0;
    if (values > 0) {
      stream.Write("/Range[", 7);
      for (int32_t i = 0; i < values; ++i) stream.Printf(i == 0 ? "%f" : " %f", static_cast<double>(range[i]));
      stream.Write("]", 1);
    }
  }
  if (metadata != nullptr) stream.Printf("/Metadata %d 0 R", metadata->id.Number());
  r = document.WriteEncryptedStream(&profile, profileId.Number());
  if (r < 0) return r;
  if (metadata != nullptr && (r = document.WriteStreamObject(metadata, false)) < 0) return r;
  // Uses the same test as NumberRefs, so an alternate that was given a number there is also
  // written, even when /Alternate was left out above.
  if (alternate != nullptr && !alternate->IsDeviceSpace()) return document.WriteColorSpace(alternate);
  return stream.GetError();
}

// ---- Indexed ----

const uint8_t* CIndexedColorSpace::Entry(uint32_t index, uint8_t* zeros) {
  // Finds the bytes of one palette colour. The index is limited to hival, and a negative hival
  // counts as 0: with an RGB base and hival 3, index 7 becomes 3 and reads bytes 9 to 11. If the
  // table is too short for that, the caller's zeros are returned. The 64-bit offset keeps the
  // product from wrapping. The result points into lookup or into zeros and belongs to the caller
  // in neither case.
  const int32_t width = base != nullptr ? std::clamp(base->GetComponentCount(), 0, kMaxComponents) : 0;
  const uint32_t last = hival < 0 ? 0 : static_cast<uint32_t>(hival);
  if (index > last) index = last;
  const uint64_t offset = static_cast<uint64_t>(index) * static_cast<uint64_t>(width);
  if (offset + static_cast<uint64_t>(width) > lookup.GetBufferSize()) {
    std::memset(zeros, 0, kMaxComponents);
    return zeros;
  }
  return lookup.GetPointerAt(static_cast<int32_t>(offset));
}

namespace {

uint32_t IndexOf(float v) {
  // Floats carry an index as a fraction of 255 and are cut off, not rounded: 0.5 selects entry
  // 127. Entry still limits the result to hival.
  const float scaled = v * 255.0f;
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return static_cast<uint32_t>(scaled);
}

}  // namespace

// Defines the byte and float overloads for one target. The byte version hands the palette entry to
// the base's byte conversion; zeros is a local there so that the pointer from Entry stays valid
// for the whole call. The float version only works out the index. Without a base both write zeros.
#define ZIZI_INDEXED_CONVERSION(Name, kind)                                  \
  int32_t CIndexedColorSpace::Name(const uint8_t* in, uint8_t* out) {       \
    if (base == nullptr) return ZeroOutput(kind, out);                      \
    uint8_t zeros[kMaxComponents];                                          \
    return base->Name(Entry(in[0], zeros), out);                            \
  }                                                                         \
  int32_t CIndexedColorSpace::Name(const float* in, uint8_t* out) {         \
    const uint8_t index = static_cast<uint8_t>(IndexOf(in[0]));             \
    return Name(&index, out);                                               \
  }
ZIZI_INDEXED_CONVERSION(ToCMYK, kToCMYK)
ZIZI_INDEXED_CONVERSION(ToGray, kToGray)
ZIZI_INDEXED_CONVERSION(ToOwn, kToOwn)
ZIZI_INDEXED_CONVERSION(ToRGB, kToRGB)
#undef ZIZI_INDEXED_CONVERSION

int32_t CIndexedColorSpace::GetAlternateFamily() { return base != nullptr ? base->GetFamily() : kCsDeviceRGB; }
// Answers with the base's family, so a space built on this one sees the kind of colour that comes
// out, not the index.
int32_t CIndexedColorSpace::GetFamily() { return base != nullptr ? base->GetFamily() : kCsDeviceRGB; }
// One index goes in, but the base's components come out. This is the size a caller needs when it
// stores the converted colour.
int32_t CIndexedColorSpace::GetOutputComponents() { return base != nullptr ? base->GetComponentCount() : 0; }
EngineResult CIndexedColorSpace::PrepareConversion() { return base != nullptr ? base->PrepareConversion() : 0; }
bool CIndexedColorSpace::IsAdditive() { return base != nullptr && base->IsAdditive(); }
bool CIndexedColorSpace::IsDeviceBased() { return base != nullptr && base->IsDeviceBased(); }

int32_t CIndexedColorSpace::AssignNumbers(CPDF& document, int32_t next, bool mark, bool assign) {
  if (!header.InUse()) return next;
  next = header.AssignNumber(next, mark, assign);
  // The palette is a stream object of its own and needs a number besides the array's.
  next = lookupId.AssignNumber(next, mark, assign);
  return NumberRefs(base, document, next, mark, assign);
}

EngineResult CIndexedColorSpace::WriteObject(CPDF& document, CStream& stream) {
  // Checked before the object is begun, so a space without a base leaves nothing half written.
  if (base == nullptr) return kUnknownFailure;
  int32_t r = document.BeginObjectNoDict(header.number);
  if (r < 0) return r;
  stream.Write("[/Indexed", 9);
  base->WriteReference(stream);
  stream.Printf(" %d %d 0 R]\rendobj\r", hival, lookupId.Number());
  r = document.BeginObject(lookupId.Number());
  if (r < 0) return r;
  r = document.WriteEncryptedStream(&lookup, lookupId.Number());
  if (r < 0) return r;
  if (!base->IsDeviceSpace()) return document.WriteColorSpace(base);
  return stream.GetError();
}

// ---- Separation and DeviceN ----

int32_t CTintColorSpace::TintOutputs() {
  // The clamp keeps the transform's output inside scratch_ and the local float array, both of
  // which are filled for up to kMaxComponents values.
  return alternate != nullptr ? std::clamp(alternate->GetOutputComponents(), 0, kMaxComponents) : 0;
}

namespace {

static_assert(CPDFFunction::kMaxOutputs >= CColorSpace::kMaxComponents, "a tint transform fills every component");

// Runs the tint through the transform and lets the alternate convert the result to the target. If
// either is missing, the output is zeros. In the byte route scratch is the space's own member, so
// each conversion overwrites the values of the one before, and two threads must not convert
// through the same space at once.
template <class In>
int32_t ConvertTint(CTintColorSpace& space, Conversion kind, const In* in, uint8_t* scratch, int32_t outputs,
                    uint8_t* out) {
  if (space.alternate == nullptr || space.tintTransform == nullptr) return ZeroOutput(kind, out);
  const int32_t inputs = std::clamp(space.GetComponentCount(), 0, CColorSpace::kMaxComponents);
  if (space.alternate->GetAlternateFamily() == kCsLab) {
    // L, a and b are not 0..1: the alternate takes the transform's values
    // as they are (within its range, if it has one) and clamps them itself.
    float values[CColorSpace::kMaxComponents] = {};
    space.tintTransform->EvaluateValues(in, inputs, values, outputs);
    return Convert<float>(space.alternate, kind, values, out);
  }
  // Cleared so that components the transform does not fill read as 0 and not as leftovers of the
  // previous colour.
  std::memset(scratch, 0, CColorSpace::kMaxComponents);
  space.tintTransform->Evaluate(in, inputs, scratch, outputs);
  return Convert<uint8_t>(space.alternate, kind, scratch, out);
}

}  // namespace

int32_t CTintColorSpace::ToCMYK(const float* in, uint8_t* out) {
  return ConvertTint(*this, kToCMYK, in, scratch_, TintOutputs(), out);
}
int32_t CTintColorSpace::ToCMYK(const uint8_t* in, uint8_t* out) {
  return ConvertTint(*this, kToCMYK, in, scratch_, TintOutputs(), out);
}
int32_t CTintColorSpace::ToGray(const float* in, uint8_t* out) {
  return ConvertTint(*this, kToGray, in, scratch_, TintOutputs(), out);
}
int32_t CTintColorSpace::ToGray(const uint8_t* in, uint8_t* out) {
  return ConvertTint(*this, kToGray, in, scratch_, TintOutputs(), out);
}
int32_t CTintColorSpace::ToOwn(const float* in, uint8_t* out) {
  return ConvertTint(*this, kToOwn, in, scratch_, TintOutputs(), out);
}
int32_t CTintColorSpace::ToOwn(const uint8_t* in, uint8_t* out) {
  return ConvertTint(*this, kToOwn, in, scratch_, TintOutputs(), out);
}
int32_t CTintColorSpace::ToRGB(const float* in, uint8_t* out) {
  return ConvertTint(*this, kToRGB, in, scratch_, TintOutputs(), out);
}
int32_t CTintColorSpace::ToRGB(const uint8_t* in, uint8_t* out) {
  return ConvertTint(*this, kToRGB, in, scratch_, TintOutputs(), out);
}

int32_t CTintColorSpace::GetAlternateFamily() { return alternate != nullptr ? alternate->GetFamily() : kCsDeviceRGB; }
int32_t CTintColorSpace::GetOutputComponents() {
  return alternate != nullptr ? alternate->GetOutputComponents() : 0;
}

EngineResult CTintColorSpace::PrepareConversion() {
  // Unlike Indexed without a base, a missing part is an error here. The alternate is prepared
  // first and any nonzero result stops the work; then the transform is set up to take this space's
  // components and give the alternate's.
  if (alternate == nullptr || tintTransform == nullptr) return -1;
  const EngineResult r = alternate->PrepareConversion();
  if (r != 0) return r;
  return tintTransform->Prepare(GetComponentCount(), alternate->GetOutputComponents());
}

int32_t CSeparationColorSpace::AssignNumbers(CPDF& document, int32_t next, bool mark, bool assign) {
  if (!header.InUse()) return next;
  next = header.AssignNumber(next, mark, assign);
  next = NumberRefs(alternate, document, next, mark, assign);
  if (tintTransform != nullptr) next = tintTransform->AssignNumbers(next, mark, assign);
  return next;
}

EngineResult CSeparationColorSpace::WriteObject(CPDF& document, CStream& stream) {
  // Both parts are printed as references below, so the test comes before anything is written.
  if (alternate == nullptr || tintTransform == nullptr) return kUnknownFailure;
  int32_t r = document.BeginObjectNoDict(header.number);
  if (r < 0) return r;
  stream.Write("[/Separation", 12);
  colorant.Write(stream);
  alternate->WriteReference(stream);
  stream.Printf(" %d 0 R]\rendobj\r", tintTransform->id.Number());
  if (!alternate->IsDeviceSpace()) {
    r = document.WriteColorSpace(alternate);
    if (r < 0) return r;
  }
  // The transform's object comes last, after the alternate's, because each needs the object before
  // it to be closed.
  return document.WriteFunction(tintTransform);
}

EngineResult CDeviceNColorSpace::AddColorantName(const char* name, uint32_t length) {
  // The entry is added before its name is set, so a failed Set has to take it off again. Otherwise
  // an empty name would stay in the list and raise the number of colorants.
  PDFName* entry = colorants.AddNew();
  if (entry == nullptr) return kOutOfMemory;
  const EngineResult r = entry->Set(name, length, false);
  if (r < 0) colorants.PopDelete();
  return r < 0 ? r : 0;
}

int32_t CDeviceNColorSpace::FindColorant(const char* name) const {
  if (name == nullptr) return -1;
  // Stored names begin with a slash, so the comparison starts at their second character and
  // expects one more in length: Cyan and /Cyan both find a stored /Cyan. Case matters, the first
  // of several equal names wins, and -1 means not found.
  if (*name == '/') ++name;
  const size_t length = std::strlen(name);
  for (int32_t i = 0; i < colorants.GetCount(); ++i) {
    const PDFName* entry = colorants[i];
    if (entry->text != nullptr && entry->Length() == length + 1 && std::memcmp(entry->text + 1, name, length) == 0)
      return i;
  }
  return -1;
}

int32_t CDeviceNColorSpace::AssignNumbers(CPDF& document, int32_t next, bool mark, bool assign) {
  if (!header.InUse()) return next;
  next = header.AssignNumber(next, mark, assign);
  next = NumberRefs(alternate, document, next, mark, assign);
  if (tintTransform != nullptr) next = tintTransform->AssignNumbers(next, mark, assign);
  // Covers the objects WriteAttributes writes or refers to, and must be kept in step with it.
  // Solidities and printing order are written inside the attributes dictionary and need no
  // numbers.
  if (attributes) {
    next = attributes->id.AssignNumber(next, mark, assign);
    for (ColorantEntry* entry : attributes->colorants) next = NumberRefs(entry->space, document, next, mark, assign);
    if (attributes->process) next = NumberRefs(attributes->process->space, document, next, mark, assign);
    if (attributes->mixingHints)
      for (DotGainEntry* entry : attributes->mixingHints->dotGain)
        if (entry->function != nullptr) next = entry->function->AssignNumbers(next, mark, assign);
  }
  return next;
}

EngineResult CDeviceNColorSpace::WriteObject(CPDF& document, CStream& stream) {
  if (alternate == nullptr || tintTransform == nullptr) return kUnknownFailure;
  int32_t r = document.BeginObjectNoDict(header.number);
  if (r < 0) return r;
  stream.Write("[/DeviceN[", 10);
  for (PDFName* name : colorants) name->Write(stream);
  stream.Write("]", 1);
  alternate->WriteReference(stream);
  stream.Printf(" %d 0 R", tintTransform->id.Number());
  // The attributes are an optional last element of the array and are written as a separate object
  // after the transform.
  if (attributes) stream.Printf(" %d 0 R", attributes->id.Number());
  stream.Write("]\rendobj\r", 9);
  if (!alternate->IsDeviceSpace()) {
    r = document.WriteColorSpace(alternate);
    if (r < 0) return r;
  }
  r = document.WriteFunction(tintTransform);
  if (r < 0) return r;
  if (attributes) return WriteAttributes(document, stream);
  return stream.GetError();
}

EngineResult CDeviceNColorSpace::WriteAttributes(CPDF& document, CStream& stream) {
  DeviceNAttributes& attr = *attributes;
  // A process entry must have a space, since it is followed without a test further down.
  if (attr.process && attr.process->space == nullptr) return kUnknownFailure;
  int32_t r = document.BeginObject(attr.id.Number());
  if (r < 0) return r;
  if (type == kCsNChannel) stream.Write("/Subtype/NChannel", 17);
  if (attr.colorants.GetCount() > 0) {
    stream.Write("/Colorants<<", 12);
    for (ColorantEntry* entry : attr.colorants) {
      // Skipped together with its name, as a name without a value would upset the pairs in the
      // dictionary.
      if (entry->space == nullptr) continue;
      entry->name.Write(stream);
      entry->space->WriteReference(stream);
    }
    stream.Write(">>", 2);
  }
  if (attr.process) {
    stream.Write("/Process<</ColorSpace", 21);
    attr.process->space->WriteReference(stream);
    stream.Write("/Components[", 12);
    for (PDFName* name : attr.process->components) name->Write(stream);
    stream.Write("]>>", 3);
  }
  if (attr.mixingHints) {
    DeviceNMixingHints& hints = *attr.mixingHints;
    stream.Write("/MixingHints<<", 14);
    if (hints.solidities.GetCount() > 0) {
      stream.Write("/Solidities<<", 13);
      for (SolidityEntry* entry : hints.solidities) {
        entry->name.Write(stream);
        stream.Printf(" %f", entry->value);
      }
      stream.Write(">>", 2);
    }
    if (hints.printingOrder.GetCount() > 0) {
      stream.Write("/PrintingOrder[", 15);
      for (PDFName* name : hints.printingOrder) name->Write(stream);
      stream.Write("]", 1);
    }
    if (hints.dotGain.GetCount() > 0) {
      stream.Write("/DotGain<<", 10);
      for (DotGainEntry* entry : hints.dotGain) {
        // An entry without its function has nothing to name.
        if (entry->function == nullptr) continue;
        entry->name.Write(stream);
        stream.Printf(" %d 0 R", entry->function->id.Number());
      }
      stream.Write(">>", 2);
    }
    stream.Write(">>", 2);
  }
  stream.Write(">>\rendobj\r", 10);
  // Objects cannot be nested, so the spaces and functions named above are written only after the
  // dictionary is closed. The tests repeat those used for the references: whatever was skipped
  // there is skipped here, and device spaces were already given by name.
  for (ColorantEntry* entry : attr.colorants) {
    if (entry->space == nullptr || entry->space->IsDeviceSpace()) continue;
    r = document.WriteColorSpace(entry->space);
    if (r < 0) return r;
  }
  if (attr.process && !attr.process->space->IsDeviceSpace()) {
    r = document.WriteColorSpace(attr.process->space);
    if (r < 0) return r;
  }
  if (attr.mixingHints)
    for (DotGainEntry* entry : attr.mixingHints->dotGain) {
      if (entry->function == nullptr) continue;
      r = document.WriteFunction(entry->function);
      if (r < 0) return r;
    }
  return stream.GetError();
}

// ---- Pattern ----

int32_t CPatternColorSpace::AssignNumbers(CPDF& document, int32_t next, bool mark, bool assign) {
  if (!header.InUse()) return next;
  next = header.AssignNumber(next, mark, assign);
  return NumberRefs(base, document, next, mark, assign);
}

// Replaces the numbered reference with the plain name, so a base is not mentioned. The base
// appears only in the array that WriteObject writes.
int32_t CPatternColorSpace::WriteReference(CStream& stream) { return stream.Write("/Pattern", 8); }

EngineResult CPatternColorSpace::WriteObject(CPDF& document, CStream& stream) {
  const int32_t r = document.BeginObjectNoDict(header.number);
  if (r < 0) return r;
  // Without a base the array holds the name alone. With one, the base follows as the space for the
  // colour of uncoloured patterns: a DeviceRGB base gives [/Pattern/DeviceRGB].
  if (base == nullptr) {
    stream.Write("[/Pattern]\rendobj\r", 18);
    return stream.GetError();
  }
  stream.Write("[/Pattern", 9);
  base->WriteReference(stream);
  stream.Write("]\rendobj\r", 9);
  if (!base->IsDeviceSpace()) return document.WriteColorSpace(base);
  return stream.GetError();
}

}  // namespace ZADADU
