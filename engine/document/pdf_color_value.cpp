// Colour values: packing, comparison and their content operators; the
// descriptions of colour spaces handed to callers.
#include <algorithm>
#include <cstring>

#include "document/pdf_color.h"
#include "foundation/stream.h"
#include "output/xmp_metadata.h"

namespace ZADADU {

// Converts colours between a packed 32-bit number, the component bytes of a ColorValue and the
// text of content operators, and copies the properties of colour spaces into the description
// structures. The setters and PackColor share one byte order: red sits in the lowest byte of an
// RGB value, while CMYK and DeviceN start at the highest. Kind and count pick that layout, so both
// must be set before a packed colour is stored. The describing functions hand out pointers into
// the space's own buffers, so a description is usable only while its space lives unchanged.
CColorSpace* DocumentColors::Device(int32_t kind) noexcept {
  switch (kind) {
    case kCsDeviceRGB: return &rgb;
    case kCsDeviceCMYK: return &cmyk;
    case kCsDeviceGray: return &gray;
    default: return nullptr;
  }
}

// Compares addresses, so an equal space held in another object is not found.
int32_t DocumentColors::IndexOf(const CColorSpace* space) const noexcept {
  for (int32_t i = 0; i < spaces.GetCount(); ++i)
    if (spaces[i] == space) return i;
  return -1;
}

namespace {

// Red comes from the lowest byte and the top byte is ignored: 0x00FF8040 gives 0x40, 0x80, 0xFF.
void SetRgb(ColorValue& c, uint32_t packed) {
  c.components[0] = static_cast<uint8_t>(packed);
  c.components[1] = static_cast<uint8_t>(packed >> 8);
  c.components[2] = static_cast<uint8_t>(packed >> 16);
}

// The reverse order of SetRgb: 0x11223344 gives cyan 0x11 and black 0x44.
void SetCmyk(ColorValue& c, uint32_t packed) {
  c.components[0] = static_cast<uint8_t>(packed >> 24);
  c.components[1] = static_cast<uint8_t>(packed >> 16);
  c.components[2] = static_cast<uint8_t>(packed >> 8);
  c.components[3] = static_cast<uint8_t>(packed);
}

// Takes bytes from the top down, at shifts 24, 16, 8 and 0. n must not exceed 4, as a fifth round
// would shift by a negative amount; callers check this.
void SetHighBytes(ColorValue& c, uint32_t packed, int32_t n) {
  for (int32_t i = 0; i < n; ++i) c.components[i] = static_cast<uint8_t>(packed >> (24 - 8 * i));
}

// Saturates instead of cutting off high bits: 300 becomes 255, where a plain cast would give 44.
uint8_t Clamp255(uint32_t value) { return static_cast<uint8_t>(std::min<uint32_t>(value, 255)); }

uint32_t Rgb(const ColorValue& c) {
  return c.components[0] | static_cast<uint32_t>(c.components[1]) << 8 | static_cast<uint32_t>(c.components[2]) << 16;
}

// Undoes SetHighBytes and, with n = 4, SetCmyk. Bytes past n stay zero, so two components 0x80,
// 0x40 pack to 0x80400000.
uint32_t High(const ColorValue& c, int32_t n) {
  uint32_t v = 0;
  for (int32_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(c.components[i]) << (24 - 8 * i);
  return v;
}

double Unit(uint8_t b) { return b / 255.0; }

void WriteOperator(const ColorValue& c, CStream& s, bool keepRgb, bool fill) {
  const uint8_t* v = c.components;
  switch (c.kind) {
    case kCsDeviceRGB:
      // The gray operators also switch the current colour space to DeviceGray, which is why a
      // caller that must stay in RGB passes keepRgb.
      if (!keepRgb && v[0] == 0 && v[1] == 0 && v[2] == 0) {
        s.Write(fill ? "0 g\n" : "0 G\n", 4);
      } else if (!keepRgb && v[0] == 255 && v[1] == 255 && v[2] == 255) {
        s.Write(fill ? "1 g\n" : "1 G\n", 4);
      } else {
        s.Printf(fill ? "%f %f %f rg\n" : "%f %f %f RG\n", Unit(v[0]), Unit(v[1]), Unit(v[2]));
      }
      break;
    case kCsDeviceCMYK:
      s.Printf(fill ? "%f %f %f %f k\n" : "%f %f %f %f K\n", Unit(v[0]), Unit(v[1]), Unit(v[2]), Unit(v[3]));
      break;
    case kCsDeviceGray: s.Printf(fill ? "%f g\n" : "%f G\n", Unit(v[0])); break;
    // Unlike g, rg and k, the sc and scn operators set only component values, so the matching
    // colour space must already be current in the stream.
    case kCsCalGray: s.Printf(fill ? "%f sc\n" : "%f SC\n", Unit(v[0])); break;
    case kCsCalRGB: s.Printf(fill ? "%f %f %f sc\n" : "%f %f %f SC\n", Unit(v[0]), Unit(v[1]), Unit(v[2])); break;
    case kCsLab:
      // Lab bytes are read as signed so that a and b can be negative: 0xF6 is written as -10. They
      // are not scaled by 255.
      s.Printf(fill ? "%d %d %d sc\n" : "%d %d %d SC\n", static_cast<int32_t>(static_cast<int8_t>(v[0])),
               static_cast<int32_t>(static_cast<int8_t>(v[1])), static_cast<int32_t>(static_cast<int8_t>(v[2])));
      break;
    case kCsICCBased:
    case kCsDeviceN:
    case kCsNChannel: {
      const int32_t n = std::clamp(c.count, 0, 32);
      for (int32_t i = 0; i < n; ++i) s.Printf("%f ", Unit(v[i]));
      s.Write(fill ? "scn\n" : "SCN\n", 4);
      break;
    }
    // An index is a table position, so it goes out as a whole number and not as a fraction.
    case kCsIndexed: s.Printf(fill ? "%d sc\n" : "%d SC\n", static_cast<int32_t>(v[0])); break;
    case kCsSeparation: s.Printf(fill ? "%f scn\n" : "%f SCN\n", Unit(v[0])); break;
    default: break;  // Pattern: the pattern operators say it all
  }
}

}  // namespace

void SetColorFromPacked(ColorValue& c, uint32_t packed) noexcept {
  switch (c.kind) {
    case kCsDeviceRGB:
    case kCsCalRGB:
    case kCsLab: SetRgb(c, packed); break;
    case kCsDeviceCMYK: SetCmyk(c, packed); break;
    case kCsDeviceGray:
    case kCsCalGray:
    case kCsIndexed:
    case kCsSeparation: c.components[0] = Clamp255(packed); break;
    case kCsICCBased:
      if (c.count == 1) c.components[0] = Clamp255(packed);
      else if (c.count == 3) SetRgb(c, packed);
      else if (c.count == 4) SetCmyk(c, packed);
      break;
    case kCsDeviceN:
    case kCsNChannel:
      // A packed value holds four bytes, so colours with more colourants keep the components they
      // had.
      if (c.count >= 1 && c.count <= 4) SetHighBytes(c, packed, c.count);
      break;
    default: break;
  }
}

// Without a kind, three components are taken in RGB order, whereas SetColorFromPacked reads a
// three-colourant DeviceN colour from the high bytes.
void SetColorPacked(ColorValue& c, uint32_t packed) noexcept {
  switch (c.count) {
    case 1: c.components[0] = Clamp255(packed); break;
    case 2: SetHighBytes(c, packed, 2); break;
    case 3: SetRgb(c, packed); break;
    case 4: SetCmyk(c, packed); break;
    default: break;
  }
}

uint32_t PackColor(const ColorValue& c) noexcept {
  switch (c.kind) {
    case kCsDeviceRGB:
    case kCsCalRGB:
    case kCsLab: return Rgb(c);
    case kCsDeviceCMYK: return High(c, 4);
    case kCsICCBased:
      return c.count == 3 ? Rgb(c) : c.count == 4 ? High(c, 4) : c.components[0];
    case kCsDeviceN:
    // With more than four colourants only the first four fit into the result.
    case kCsNChannel: return High(c, std::clamp(c.count, 0, 4));
    case kCsPattern: return 0;
    default: return c.components[0];
  }
}

// Bytes of the target past the source's count keep their old values; SameColor ignores them for
// the same reason.
void CopyColor(ColorValue& target, const ColorValue& source) noexcept {
  target.kind = source.kind;
  target.colorSpace = source.colorSpace;
  target.count = source.count;
  std::memcpy(target.components, source.components, static_cast<size_t>(std::clamp(source.count, 0, 32)));
}

// The counts are compared before the bytes, so a's count is valid for both sides of the memcmp.
bool SameColor(const ColorValue& a, const ColorValue& b) noexcept {
  return a.kind == b.kind && a.colorSpace == b.colorSpace && a.count == b.count &&
         std::memcmp(a.components, b.components, static_cast<size_t>(std::clamp(a.count, 0, 32))) == 0;
}

void WriteFillOperator(const ColorValue& color, CStream& stream, bool keepRgb) {
  WriteOperator(color, stream, keepRgb, true);
}

void WriteStrokeOperator(const ColorValue& color, CStream& stream, bool keepRgb) {
  WriteOperator(color, stream, keepRgb, false);
}

namespace {

// Skips the leading '/' by returning a pointer into the name itself, without a copy. A missing
// text gives an empty string, so callers never store null.
const char* NameText(const PDFName& name) {
  if (name.text == nullptr) return "";
  return name.text[0] == '/' ? name.text + 1 : name.text;
}

}  // namespace

void DescribeColorSpace(CColorSpace* space, ::TPDFColorSpaceObj* d) {
  // Clearing first means that fields a family does not use read as zero or null, and a null space
  // yields an all-zero description.
  std::memset(d, 0, sizeof *d);
  if (space == nullptr) return;
  d->Type = space->type;
  d->Alternate = space->GetAlternateFamily();
  d->IAlternate = space->GetAlternate();
  d->NumInComponents = space->GetComponentCount();
  d->NumOutComponents = space->GetOutputComponents();
  switch (space->type) {
    case kCsCalGray:
    case kCsCalRGB:
    case kCsLab: {
      auto* cie = static_cast<CCIEColorSpace*>(space);
      // Without the flag the black point stays as cleared, which tells the caller that none was
      // set.
      if (cie->cieFlags & CCIEColorSpace::kBlackPointSet) d->BlackPoint = cie->blackPoint;
      d->WhitePoint = cie->whitePoint;
      d->Gamma = cie->GetGamma();
      d->Range = cie->GetRange();
      d->Matrix = cie->GetMatrix();
      break;
    }
    case kCsICCBased: {
      auto* icc = static_cast<CICCBasedColorSpace*>(space);
      d->Buffer = icc->profile.GetPointerAt(0);
      d->BufSize = static_cast<int32_t>(icc->profile.GetBufferSize());
      if (icc->iccFlags & 1) d->Range = icc->range;
      if (icc->metadata != nullptr) {
        d->Metadata = icc->metadata->data.GetPointerAt(0);
        d->MetadataSize = static_cast<int32_t>(icc->metadata->data.GetBufferSize());
      }
      break;
    }
    case kCsIndexed: {
      auto* indexed = static_cast<CIndexedColorSpace*>(space);
      d->Buffer = indexed->lookup.GetPointerAt(0);
      d->BufSize = static_cast<int32_t>(indexed->lookup.GetBufferSize());
      // hival is the highest valid index, so a value of 255 means 256 colours.
      d->NumColors = indexed->hival + 1;
      break;
    }
    case kCsSeparation: {
      auto* separation = static_cast<CSeparationColorSpace*>(space);
      d->Colorants[0] = NameText(separation->colorant);
      d->ColorantsCount = 1;
      d->IFunction = separation->tintTransform;
      break;
    }
    case kCsDeviceN:
    case kCsNChannel: {
      auto* deviceN = static_cast<CDeviceNColorSpace*>(space);
      // At most 32 names are passed on, and ColorantsCount reports the number stored, not the
      // number the space has.
      const int32_t n = std::min(deviceN->colorants.GetCount(), 32);
      for (int32_t i = 0; i < n; ++i) d->Colorants[i] = NameText(*deviceN->colorants[i]);
      d->ColorantsCount = n;
      d->IFunction = deviceN->tintTransform;
      d->IAttributes = deviceN->attributes.get();
      break;
    }
    default: break;
  }
}

int32_t DescribeDeviceNAttributes(const DeviceNAttributes* attributes, ::TDeviceNAttributes* d) {
  if (attributes == nullptr || d == nullptr) return 0;
  std::memset(d, 0, sizeof *d);
  if (attributes->process) {
    d->IProcessColorSpace = attributes->process->space;
    // The process colourants are cut off at 8 in the same way, and the separations below at 32.
    const int32_t n = std::min(attributes->process->components.GetCount(), 8);
    for (int32_t i = 0; i < n; ++i) d->ProcessColorants[i] = NameText(*attributes->process->components[i]);
    d->ProcessColorantsCount = n;
  }
  int32_t count = 0;
  for (ColorantEntry* entry : attributes->colorants) {
    if (count == 32) break;
    d->Separations[count++] = entry->space;
  }
  d->SeparationsCount = count;
  return 1;
}

}  // namespace ZADADU
