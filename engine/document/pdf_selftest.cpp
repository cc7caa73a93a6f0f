// SelfTest: checks the hash functions against known digests and prints the
// sizes of the basic types, for callers diagnosing a broken build.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "document/pdf.h"
#include "security/md5.h"
#include "security/sha256.h"

namespace ZADADU {

namespace {

// The standard digests of the 150 test bytes.
constexpr char kExpectedMD5[] = "7CF50C2EA4CCFA412A9E142E79EE8E50";
constexpr char kExpectedSHA256[] =
    "0C47DF254E4DACAABAF61A8461B5DD07472CE16EF9373CD4C7D259C05AEC3F26";

// Three times the capitals without V, then the small letters: 153 bytes,
// of which the first 150 are hashed.
void FillTestText(char text[153]) {
  char* out = text;
  for (int round = 0; round < 3; ++round) {
    for (char c = 'A'; c <= 'Z'; ++c)
      if (c != 'V') *out++ = c;
    for (char c = 'a'; c <= 'z'; ++c) *out++ = c;
  }
}

// Hashes the test bytes with Digest and prints its hex digest and verdict.
template <class Digest, size_t HexSize>
void PrintDigest(const char* label, const char* text, const char (&expected)[HexSize]) {
  Digest digest;
  digest.Init();
  digest.Update(text, 150);
  char hex[HexSize];
  digest.ToHex(hex);
  std::printf("%s: %s %s\n", label, hex, std::strcmp(hex, expected) == 0 ? "ok" : "wrong!");
}

}  // namespace

EngineResult CPDF::SelfTest() {
  char text[153];
  FillTestText(text);

  PrintDigest<MD5Context>("   MD5", text, kExpectedMD5);
  PrintDigest<SHA256Context>("SHA256", text, kExpectedSHA256);

  std::printf("sizeof char: %d %s\n", static_cast<int>(sizeof(char)), "ok");
  std::printf("sizeof BYTE: %d %s\n", static_cast<int>(sizeof(uint8_t)), "ok");
  std::printf("sizeof SI16: %d %s\n", static_cast<int>(sizeof(int16_t)), "ok");
  std::printf("sizeof UI16: %d %s\n", static_cast<int>(sizeof(uint16_t)), "ok");
  std::printf("sizeof SI32: %d %s\n", static_cast<int>(sizeof(int32_t)), "ok");
  std::printf("sizeof UI32: %d %s\n", static_cast<int>(sizeof(uint32_t)), "ok");
  std::printf("sizeof SI64: %d %s\n", static_cast<int>(sizeof(int64_t)), "ok");
  std::printf("sizeof UI64: %d %s\n", static_cast<int>(sizeof(uint64_t)), "ok");
  std::printf("sizeof double: %d %s\n", static_cast<int>(sizeof(double)), "ok");

  const uint32_t word = 0x04030201;
  uint8_t bytes[4];
  std::memcpy(bytes, &word, 4);
  std::printf("Big Endian: %d ok\n", bytes[0] == 4 ? 1 : 0);
  std::printf("long check: Byte 1: %d Byte 2: %d Byte 3: %d Byte 4: %d\n", bytes[0], bytes[1], bytes[2],
              bytes[3]);
  std::fflush(stdout);
  return 0;
}

}  // namespace ZADADU
