// The document's colour state: its colour-space and function lists, the
// three device spaces, the cached default spaces and the separation
// information; and the colour-value helpers that the content writer and
// the field and annotation code share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "document/graphics_state.h"
#include "foundation/obj_list.h"
#include "foundation/value_array.h"
#include "kestrova.h"
#include "output/color_space.h"
#include "output/object_id.h"
#include "output/pdf_function.h"

namespace ZADADU {

class CStream;

// Called by GetDefaultRGBSpace/GetDefaultCMYKSpace with (data, 1 RGB or
// 2 CMYK, handle of the new ICCBased space) so the caller loads a profile.
using DefaultSpaceCallback = int32_t (*)(void* data, int32_t kind, int32_t handle);

// A colourant that pages can name as their separation. The word comes
// first so a page can point at it as an ObjectId.
struct DeviceColorant {
  ObjectId id;
  std::unique_ptr<char[]> name;  // with its leading '/'
  bool nameFromFile = false;      // bytes of an import file's name, written as they are
  CColorSpace* space = nullptr;
  // Page indexes from 0, kept as references to pages are (an imported
  // list may wait for pages still to come, see kPendingPage).
  CValueArray<int32_t> pages{4};
  // The run of the open import file an imported list was read in: the
  // pages it waits for are those still to come in that run.
  size_t importRun = 0;
};

struct DocumentColors {
  CObjList<CColorSpace> spaces{16};  // a colour-space handle is the index here
  CObjList<CPDFFunction> functions{16};
  CDeviceRGBColorSpace rgb;
  CDeviceCMYKColorSpace cmyk;
  CDeviceGrayColorSpace gray;
  CLabColorSpace* labAlternate = nullptr;  // in spaces; made on first need
  CColorSpace* defaultRGB = nullptr;       // in spaces
  CColorSpace* defaultCMYK = nullptr;
  CObjList<DeviceColorant> separations{4};

  // The device space of kind 0, 1 or 2; null for other kinds.
  CColorSpace* Device(int32_t kind) noexcept;
  // Index of a space in the list, or -1.
  int32_t IndexOf(const CColorSpace* space) const noexcept;
};

// pdfConvColor: components (at most 32) of space, or without a space 1
// gray, 3 RGB or 4 CMYK, as a packed colour of destKind; 0 otherwise.
uint32_t ConvertColorComponents(const double* components, int32_t count, CColorSpace* space, int32_t destKind);
// Fills a description (zeroed first) from a space.
void DescribeColorSpace(CColorSpace* space, ::TPDFColorSpaceObj* description);
// 0 when either pointer is null, else fills the description and returns 1.
int32_t DescribeDeviceNAttributes(const DeviceNAttributes* attributes, ::TDeviceNAttributes* description);

// ColorValue by kind from a packed colour (unknown kinds keep their bytes).
void SetColorFromPacked(ColorValue& color, uint32_t packed) noexcept;
// ColorValue by component count alone (fields and annotations).
void SetColorPacked(ColorValue& color, uint32_t packed) noexcept;
// The packed form of a colour (the inverse of SetColorFromPacked).
uint32_t PackColor(const ColorValue& color) noexcept;
// Kind, space, count and the first count bytes.
void CopyColor(ColorValue& target, const ColorValue& source) noexcept;
bool SameColor(const ColorValue& a, const ColorValue& b) noexcept;
// The colour operators of a fill or stroke colour; keepRgb forbids the
// "0 g" / "1 g" shortcut of RGB black and white.
void WriteFillOperator(const ColorValue& color, CStream& stream, bool keepRgb);
void WriteStrokeOperator(const ColorValue& color, CStream& stream, bool keepRgb);

}  // namespace ZADADU
