// ICCProfileHeader: what the engine reads of an ICC profile: the header
// fields, the colour space with its component count, and the description.
// The profile's transforms are never interpreted; its bytes are copied into
// the file as they are.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/result.h"

namespace ZADADU {

class CStream;

// "%s: Invalid or damaged ICC profile!"
constexpr EngineResult kBadIccProfile = MakeError(kErrFile, 286);
// "%s: Unsupported ICC device class!"
constexpr EngineResult kIccDeviceClass = MakeError(kErrFile, 287);
// "%s: Unsupported ICC input color space!"
constexpr EngineResult kIccColorSpace = MakeError(kErrFile, 288);
// "%s: ICC Profile version > 3!"
constexpr EngineResult kIccVersion = MakeError(kErrArgument, 327);
// "%s: This profile does not support the requied color space!"
constexpr EngineResult kIccWrongComponents = MakeError(kErrState, 328);

struct ICCProfileHeader {
  static constexpr uint32_t kSize = 132;  // the header and the tag count

  // Reads the profile from the stream's start: the header checks, then the
  // description ('desc' or 'mluc' tag). 0 or a negative code.
  EngineResult ReadFromStream(CStream& stream);
  // The header checks alone.
  EngineResult ReadFromBuffer(CStream& stream);
  // The version word at offset 8 as stored, or kBadIccProfile for data
  // that are no profile (short of a header, or without its signature).
  static int32_t ReadVersion(CStream& stream);

  uint32_t profileSize = 0;
  uint32_t flags = 0;
  uint32_t deviceModel = 0;
  uint32_t deviceAttributes[2] = {};
  uint32_t renderingIntent = 0;
  uint32_t tagCount = 0;
  uint16_t dateTime[6] = {};
  int32_t colorKind = 2;  // a colour-space type code: 0 RGB, 1 CMYK, 2 Gray, 5 Lab
  std::unique_ptr<char[]> description;  // 8-bit, NUL-terminated; null when absent
  uint32_t descriptionLength = 0;
  int32_t components = 0;
  uint8_t majorVersion = 0;

 private:
  EngineResult ReadHeader(CStream& stream, uint8_t raw[kSize]);
  EngineResult ReadDescription(CStream& stream);
  EngineResult SetDescription(const uint8_t* bytes, uint32_t n, bool utf16be);
};

}  // namespace ZADADU
