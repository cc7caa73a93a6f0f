// The double-byte character sets of the legacy CJK decoders (generated into
// cjk_table_data.cpp). 94 x 94 tables are indexed (row - 0x21) x 94 +
// (cell - 0x21); 0 is an unassigned position.
#pragma once

#include <cstdint>

namespace ZADADU::cjk {

extern const uint16_t kJIS0208[8836];
extern const uint16_t kJIS0212[8836];
extern const uint16_t kKSC5601[8836];
extern const uint16_t kGB2312[8836];
extern const uint16_t kIR165[8836];  // the ISO-IR-165 additions only
extern const uint32_t kCNSPlane1[8836], kCNSPlane2[8836], kCNSPlane3[8836], kCNSPlane4[8836],
    kCNSPlane5[8836], kCNSPlane6[8836], kCNSPlane7[8836], kCNSPlane15[8836];
// Big5: 157 trails per lead (0x40-0x7E, 0xA1-0xFE), leads 0xA1-0xF9.
extern const uint16_t kBig5[89 * 157];
// HKSCS: leads 0x88-0xFE, same trails.
extern const uint32_t kHKSCS[119 * 157];
// The Windows Big5 values of leads 0xA1 and 0xA2 where they differ.
extern const uint16_t kBig5ExtOverride[2 * 157];
extern const uint16_t kBig5F9[41];  // 0xF9D6-0xF9FE
// Shift-JIS vendor rows, 188 trails per lead (0x40-0x7E, 0x80-0xFC).
extern const uint16_t kSjisNEC[188];         // lead 0x87
extern const uint16_t kSjisNECIBM[2 * 188];  // leads 0xED, 0xEE
extern const uint16_t kSjisIBM[3 * 188];     // leads 0xFA-0xFC
// Unified Hangul Code additions: leads 0x81-0xA0 x 178, leads 0xA1-0xC6 x 84.
extern const uint16_t kUHC1[32 * 178];
extern const uint16_t kUHC2[3126];
// GBK outside GB 2312: leads 0x81-0xFE x 190 trails (0x40-0x7E, 0x80-0xFE).
extern const uint16_t kGBK[126 * 190];

}  // namespace ZADADU::cjk
