// Colour spaces: the three device spaces, the CIE-based spaces (CalGray,
// CalRGB, Lab), ICCBased, Indexed, Separation, DeviceN/NChannel and
// Pattern. Each converts its colours into device bytes, takes part in the
// numbering pass and writes its reference and objects.
//
// Conversions come in pairs: the float form takes components 0..1 (Lab:
// L, a, b as they are), the byte form bytes 0..255. Both write bytes into
// the caller's buffer (at least 4 bytes; ToOwn of ICCBased spaces with more
// than four components needs kMaxComponents) and return the count written.
// Conversions never fail and never throw.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/obj_list.h"
#include "foundation/pdf_name.h"
#include "foundation/stream.h"
#include "foundation/value_array.h"
#include "output/object_id.h"
#include "output/resource.h"

namespace ZADADU {

class CPDF;
class CPDFFunction;
struct XmpMetadata;

enum ColorSpaceType : int32_t {
  kCsDeviceRGB = 0,
  kCsDeviceCMYK = 1,
  kCsDeviceGray = 2,
  kCsCalGray = 3,
  kCsCalRGB = 4,
  kCsLab = 5,
  kCsICCBased = 6,
  kCsPattern = 7,
  kCsIndexed = 8,
  kCsSeparation = 9,
  kCsDeviceN = 10,
  kCsNChannel = 11,
};

// The eight conversions, for spaces that convert through another space.
#define ZIZI_ALL_CONVERSIONS                                    \
  int32_t ToCMYK(const float* in, uint8_t* out) override;      \
  int32_t ToCMYK(const uint8_t* in, uint8_t* out) override;    \
  int32_t ToGray(const float* in, uint8_t* out) override;      \
  int32_t ToGray(const uint8_t* in, uint8_t* out) override;    \
  int32_t ToOwn(const float* in, uint8_t* out) override;       \
  int32_t ToOwn(const uint8_t* in, uint8_t* out) override;     \
  int32_t ToRGB(const float* in, uint8_t* out) override;       \
  int32_t ToRGB(const uint8_t* in, uint8_t* out) override;

// For spaces that override only the byte conversions: the base's float
// forms stay visible beside them.
#define ZIZI_FLOAT_CONVERSIONS_OF_BASE \
  using CColorSpace::ToCMYK;           \
  using CColorSpace::ToGray;           \
  using CColorSpace::ToOwn;            \
  using CColorSpace::ToRGB;

class CColorSpace : public CResource {
 public:
  static constexpr int32_t kMaxComponents = 32;

  explicit CColorSpace(int32_t type) noexcept;
  ~CColorSpace() override = default;

  virtual int32_t ToCMYK(const float* in, uint8_t* out);
  virtual int32_t ToCMYK(const uint8_t* in, uint8_t* out) = 0;
  virtual int32_t ToGray(const float* in, uint8_t* out);
  virtual int32_t ToGray(const uint8_t* in, uint8_t* out) = 0;
  virtual int32_t ToOwn(const float* in, uint8_t* out);
  virtual int32_t ToOwn(const uint8_t* in, uint8_t* out) = 0;
  virtual int32_t ToRGB(const float* in, uint8_t* out);
  virtual int32_t ToRGB(const uint8_t* in, uint8_t* out) = 0;
  // The numbering step: the header, then what the space refers to.
  int32_t AssignNumbers(CPDF& document, int32_t next, bool mark, bool assign) override;
  virtual int32_t GetAlternateFamily() { return type; }
  virtual CColorSpace* GetAlternate() { return nullptr; }
  virtual int32_t GetFamily() { return type; }
  virtual int32_t GetComponentCount() = 0;
  virtual int32_t GetOutputComponents() { return GetComponentCount(); }
  virtual EngineResult PrepareConversion() { return 0; }
  virtual bool IsAdditive() { return true; }
  virtual bool IsDeviceBased() { return false; }
  virtual bool IsDeviceSpace() { return false; }
  // "/DeviceRGB" and the like, "/Pattern", or " %d 0 R".
  virtual int32_t WriteReference(CStream& stream);
  virtual EngineResult WriteObject(CPDF& document, CStream& stream) = 0;

  // "In use": selected in content, a base or alternate, or a default space.
  void MarkInUse() noexcept { header.flags |= kObjInUse; }

  int32_t type;

 protected:
  // Float components to bytes by the rounding rule, then the byte form.
  int32_t FloatsToBytes(const float* in, uint8_t* bytes);
  // What a space refers to, numbered unless it is a device space.
  static int32_t NumberRefs(CColorSpace* space, CPDF& document, int32_t next, bool mark, bool assign);
};

// DeviceRGB, DeviceCMYK or DeviceGray: converted by the device rules,
// written by name, referring to nothing.
class CDeviceColorSpace : public CColorSpace {
 public:
  explicit CDeviceColorSpace(int32_t type) noexcept : CColorSpace(type) {}
  ZIZI_FLOAT_CONVERSIONS_OF_BASE
  int32_t ToCMYK(const uint8_t* in, uint8_t* out) override;
  int32_t ToGray(const uint8_t* in, uint8_t* out) override;
  int32_t ToOwn(const uint8_t* in, uint8_t* out) override;
  int32_t ToRGB(const uint8_t* in, uint8_t* out) override;
  int32_t GetComponentCount() override;
  bool IsAdditive() override { return type != kCsDeviceCMYK; }
  bool IsDeviceBased() override { return true; }
  bool IsDeviceSpace() override { return true; }
  int32_t WriteReference(CStream& stream) override;
  EngineResult WriteObject(CPDF& document, CStream& stream) override;

 private:
  const char* Name() const noexcept;  // "/DeviceRGB" and the like
};

class CDeviceRGBColorSpace final : public CDeviceColorSpace {
 public:
  CDeviceRGBColorSpace() noexcept : CDeviceColorSpace(kCsDeviceRGB) {}
};

class CDeviceCMYKColorSpace final : public CDeviceColorSpace {
 public:
  CDeviceCMYKColorSpace() noexcept : CDeviceColorSpace(kCsDeviceCMYK) {}
};

class CDeviceGrayColorSpace final : public CDeviceColorSpace {
 public:
  CDeviceGrayColorSpace() noexcept : CDeviceColorSpace(kCsDeviceGray) {}
};

// CalGray, CalRGB and Lab.
class CCIEColorSpace : public CColorSpace {
 public:
  enum : int32_t { kBlackPointSet = 1, kGammaSet = 2, kMatrixSet = 4, kRangeSet = 8 };
  using CColorSpace::CColorSpace;

  virtual const float* GetGamma() { return nullptr; }
  virtual const float* GetMatrix() { return nullptr; }
  virtual const float* GetRange() { return nullptr; }
  bool IsAdditive() override { return true; }

  float blackPoint[3] = {0, 0, 0};
  int32_t cieFlags = 0;
  float whitePoint[3] = {1.0f, 1.0f, 1.0f};
  float scale[3] = {1.0f, 1.0f, 1.0f};

 protected:
  // Sets the scales from the white point.
  void ComputeScales();
  // "[/CalGray<</WhitePoint[...]" and the black point when set.
  void WriteHead(CStream& stream, const char* name);
};

class CCalGrayColorSpace : public CCIEColorSpace {
 public:
  CCalGrayColorSpace() noexcept : CCIEColorSpace(kCsCalGray) {}
  ZIZI_FLOAT_CONVERSIONS_OF_BASE
  int32_t ToCMYK(const uint8_t* in, uint8_t* out) override;
  int32_t ToGray(const uint8_t* in, uint8_t* out) override { return ToOwn(in, out); }
  int32_t ToOwn(const uint8_t* in, uint8_t* out) override;
  int32_t ToRGB(const uint8_t* in, uint8_t* out) override;
  int32_t GetComponentCount() override { return 1; }
  EngineResult PrepareConversion() override;
  EngineResult WriteObject(CPDF& document, CStream& stream) override;
  const float* GetGamma() override { return (cieFlags & kGammaSet) ? &gamma : nullptr; }

  float gamma = 1.0f;
  float gammaTable[256] = {};
  bool prepared = false;

 private:
  void ToXYZ(uint8_t gray, double xyz[3]);
};

class CCalRGBColorSpace : public CCIEColorSpace {
 public:
  CCalRGBColorSpace() noexcept : CCIEColorSpace(kCsCalRGB) {}
  ZIZI_FLOAT_CONVERSIONS_OF_BASE
  int32_t ToCMYK(const uint8_t* in, uint8_t* out) override;
  int32_t ToGray(const uint8_t* in, uint8_t* out) override;
  int32_t ToOwn(const uint8_t* in, uint8_t* out) override;
  int32_t ToRGB(const uint8_t* in, uint8_t* out) override { return ToOwn(in, out); }
  int32_t GetComponentCount() override { return 3; }
  EngineResult WriteObject(CPDF& document, CStream& stream) override;
  const float* GetGamma() override { return (cieFlags & kGammaSet) ? gamma : nullptr; }
  const float* GetMatrix() override { return (cieFlags & kMatrixSet) ? matrix : nullptr; }

  float gamma[3] = {1.0f, 1.0f, 1.0f};
  float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

class CLabColorSpace : public CCIEColorSpace {
 public:
  CLabColorSpace() noexcept : CCIEColorSpace(kCsLab) {}
  int32_t ToCMYK(const float* in, uint8_t* out) override;
  int32_t ToCMYK(const uint8_t* in, uint8_t* out) override;
  int32_t ToGray(const float* in, uint8_t* out) override;
  int32_t ToGray(const uint8_t* in, uint8_t* out) override;
  int32_t ToOwn(const float* in, uint8_t* out) override { return ToRGB(in, out); }
  int32_t ToOwn(const uint8_t* in, uint8_t* out) override { return ToRGB(in, out); }
  int32_t ToRGB(const float* in, uint8_t* out) override;
  int32_t ToRGB(const uint8_t* in, uint8_t* out) override;
  int32_t GetComponentCount() override { return 3; }
  EngineResult PrepareConversion() override;
  EngineResult WriteObject(CPDF& document, CStream& stream) override;
  const float* GetRange() override { return (cieFlags & kRangeSet) ? range : nullptr; }

  float range[4] = {-100, 100, -100, 100};

 private:
  bool scalesReady_ = false;
};

// Converts exactly like its alternate (no colour management).
class CICCBasedColorSpace : public CColorSpace {
 public:
  CICCBasedColorSpace() noexcept : CColorSpace(kCsICCBased) {}
  ZIZI_ALL_CONVERSIONS
  int32_t AssignNumbers(CPDF& document, int32_t next, bool mark, bool assign) override;
  int32_t GetAlternateFamily() override;
  CColorSpace* GetAlternate() override { return alternate; }
  int32_t GetComponentCount() override { return n; }
  int32_t GetOutputComponents() override { return n; }
  bool IsAdditive() override { return n != 4; }
  EngineResult WriteObject(CPDF& document, CStream& stream) override;

  CColorSpace* alternate = nullptr;
  int32_t iccFlags = 0;  // bit 0: range set
  XmpMetadata* metadata = nullptr;  // not owned
  int32_t n = 3;
  float range[8] = {0, 1, 0, 1, 0, 1, 0, 1};
  CStream profile{128};
  ObjectId profileId{kObjInUse};
};

class CIndexedColorSpace : public CColorSpace {
 public:
  CIndexedColorSpace() noexcept : CColorSpace(kCsIndexed) {}
  ZIZI_ALL_CONVERSIONS
  int32_t AssignNumbers(CPDF& document, int32_t next, bool mark, bool assign) override;
  int32_t GetAlternateFamily() override;
  CColorSpace* GetAlternate() override { return base; }
  int32_t GetFamily() override;
  int32_t GetComponentCount() override { return 1; }
  int32_t GetOutputComponents() override;
  EngineResult PrepareConversion() override;
  bool IsAdditive() override;
  bool IsDeviceBased() override;
  EngineResult WriteObject(CPDF& document, CStream& stream) override;

  CColorSpace* base = nullptr;
  int32_t hival = 0;
  CStream lookup{256};
  ObjectId lookupId{kObjInUse};

 private:
  // The table entry of an index, clamped to hival and to the table; null
  // when the table is too short for it.
  const uint8_t* Entry(uint32_t index, uint8_t* zeros);
};

// Shared by Separation and DeviceN: the tint transform into a scratch
// buffer, then the alternate's byte conversion.
class CTintColorSpace : public CColorSpace {
 public:
  using CColorSpace::CColorSpace;
  ZIZI_ALL_CONVERSIONS
  int32_t GetAlternateFamily() override;
  CColorSpace* GetAlternate() override { return alternate; }
  int32_t GetOutputComponents() override;
  EngineResult PrepareConversion() override;
  bool IsAdditive() override { return false; }

  CColorSpace* alternate = nullptr;
  CPDFFunction* tintTransform = nullptr;  // owned by the function list

 protected:
  // The alternate's output count, capped to the scratch buffer.
  int32_t TintOutputs();
  // The scratch buffer holds kMaxComponents bytes, so an alternate with
  // more than four components cannot overflow it.
  uint8_t scratch_[kMaxComponents] = {};
};

class CSeparationColorSpace : public CTintColorSpace {
 public:
  CSeparationColorSpace() noexcept : CTintColorSpace(kCsSeparation) {}
  int32_t AssignNumbers(CPDF& document, int32_t next, bool mark, bool assign) override;
  int32_t GetComponentCount() override { return 1; }
  EngineResult WriteObject(CPDF& document, CStream& stream) override;

  PDFName colorant;
};

struct ColorantEntry {
  PDFName name;
  CColorSpace* space = nullptr;
};
struct DotGainEntry {
  PDFName name;
  CPDFFunction* function = nullptr;
};
struct SolidityEntry {
  PDFName name;
  double value = 0;
};
struct DeviceNMixingHints {
  CObjList<DotGainEntry> dotGain{5};
  CObjList<PDFName> printingOrder{5};
  CObjList<SolidityEntry> solidities{5};
};
struct DeviceNProcess {
  CColorSpace* space = nullptr;
  CObjList<PDFName> components{4};
};

struct DeviceNAttributes {
  ObjectId id{kObjInUse};
  CObjList<ColorantEntry> colorants{5};  // empty: none
  std::unique_ptr<DeviceNMixingHints> mixingHints;
  std::unique_ptr<DeviceNProcess> process;
};

class CDeviceNColorSpace : public CTintColorSpace {
 public:
  explicit CDeviceNColorSpace(bool nChannel = false) noexcept
      : CTintColorSpace(nChannel ? kCsNChannel : kCsDeviceN) {}
  int32_t AssignNumbers(CPDF& document, int32_t next, bool mark, bool assign) override;
  int32_t GetComponentCount() override { return colorants.GetCount(); }
  EngineResult WriteObject(CPDF& document, CStream& stream) override;
  // Returns 0 or kOutOfMemory.
  EngineResult AddColorantName(const char* name, uint32_t length);
  // The index of a colourant ("/" optional), or -1.
  int32_t FindColorant(const char* name) const;

  CObjList<PDFName> colorants{5};
  std::unique_ptr<DeviceNAttributes> attributes;

 private:
  EngineResult WriteAttributes(CPDF& document, CStream& stream);
};

class CPatternColorSpace : public CColorSpace {
 public:
  CPatternColorSpace() noexcept : CColorSpace(kCsPattern) {}
  int32_t ToCMYK(const float*, uint8_t*) override { return 0; }
  int32_t ToCMYK(const uint8_t*, uint8_t*) override { return 0; }
  int32_t ToGray(const float*, uint8_t*) override { return 0; }
  int32_t ToGray(const uint8_t*, uint8_t*) override { return 0; }
  int32_t ToOwn(const float*, uint8_t*) override { return 0; }
  int32_t ToOwn(const uint8_t*, uint8_t*) override { return 0; }
  int32_t ToRGB(const float*, uint8_t*) override { return 0; }
  int32_t ToRGB(const uint8_t*, uint8_t*) override { return 0; }
  // The base too: its object is written after the space's, so it needs a
  // number even when nothing else uses it.
  int32_t AssignNumbers(CPDF& document, int32_t next, bool mark, bool assign) override;
  int32_t GetFamily() override { return base != nullptr ? base->GetFamily() : kCsPattern; }
  int32_t GetComponentCount() override { return 0; }
  int32_t GetOutputComponents() override { return 0; }
  bool IsAdditive() override { return false; }
  int32_t WriteReference(CStream& stream) override;
  EngineResult WriteObject(CPDF& document, CStream& stream) override;

  CColorSpace* base = nullptr;
};

}  // namespace ZADADU
