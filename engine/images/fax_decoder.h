// Expands CCITT Group 3 (one- and two-dimensional) and Group 4 data into
// 1-bit rows, white as 1 bits.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/result.h"

namespace ZADADU {

struct CFaxDecodeParams {
  int32_t columns = 0;  // 0: the image width
  bool blackIs1 = false;
  bool encodedByteAlign = false;
  bool endOfBlock = true;
  bool endOfLine = false;
  int32_t k = 0;  // < 0 Group 4, 0 Group 3 1-D, > 0 Group 3 mixed
};

class CFaxDecoder {
 public:
  CFaxDecoder() = default;
  ~CFaxDecoder() { Free(); }
  CFaxDecoder(const CFaxDecoder&) = delete;
  CFaxDecoder& operator=(const CFaxDecoder&) = delete;

  // Decodes `rows` rows of `width` pixels. With freeInput the decoder frees
  // `data` (a malloc block) when done. BlackIs1 toggles `polarity`. `used`
  // receives the number of input bytes consumed.
  EngineResult Decode(uint8_t* data, uint32_t length, bool freeInput, uint32_t width,
                      uint32_t rows, bool& polarity, const CFaxDecodeParams* params,
                      uint32_t& used);
  // The output block: rows x ((width + 7) / 8) bytes, top-down; the caller
  // frees it with free().
  uint8_t* TakeOutput(uint32_t& size);
  void Free();

 private:
  enum Flags : uint32_t {
    kByteAlign = 1, kEndOfLine = 2, kEndOfBlock = 4, kError = 8, kGroup4 = 0x10,
    kMixed = 0x20, kTwoD = 0x40,
  };

  uint32_t Peek(uint32_t n, uint32_t fallback);
  void Consume(uint32_t n);
  bool AtEnd() const;
  int32_t ReadRun(bool white);
  bool DecodeRow1D();
  bool DecodeRow2D();
  void PaintRow(uint8_t* row);
  bool EndOfRow();

  const uint8_t* in_ = nullptr;
  const uint8_t* end_ = nullptr;
  uint64_t acc_ = 0;
  uint32_t bits_ = 0;
  uint32_t flags_ = kEndOfBlock;
  uint32_t columns_ = 0;
  std::vector<int32_t> cur_;  // changing elements of the current row
  std::vector<int32_t> ref_;  // of the reference row, ending in columns, columns
  uint32_t curCount_ = 0;
  uint8_t* output_ = nullptr;
  uint32_t outputSize_ = 0;
};

}  // namespace ZADADU
