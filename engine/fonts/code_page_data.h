// Byte-to-Unicode tables of the single-byte code pages: one table per code
// page as iconv decodes it (generated into code_page_data.inc), shared by
// text conversion and the fonts, and the fonts' tables derived from it.
#pragma once

#include <array>
#include <cstdint>

namespace ZADADU::code_page_data {

inline constexpr int kCodePageCount = 66;
inline constexpr int kTableCount = 40;

// kRow[cp] is the row of code page cp in kBaseTables and kTables, or -1
// without a table.
extern const int8_t kRow[kCodePageCount];

// iconv's value of every byte (bytes 0-31 are themselves), 0 where it has
// none. StandardEncoding (code page 63) comes from the glyph-name list.
extern const uint16_t kBaseTables[kTableCount][256];

// The fonts' tables: kBaseTables with 0x7F and the C1 range of the ISO 8859
// pages cleared and the fonts' own deviations applied.
extern const std::array<std::array<uint16_t, 256>, kTableCount> kTables;

}  // namespace ZADADU::code_page_data
