// Code-to-Unicode tables of the font code pages (generated into
// code_page_data.cpp).
#pragma once

#include <cstdint>

namespace ZADADU::code_page_data {

// kRow[cp] is the row of code page cp in kTables, or -1 without a table.
extern const int8_t kRow[66];
extern const uint16_t kTables[][256];

}  // namespace ZADADU::code_page_data
