// The fonts' code-page tables, made at compile time from the shared iconv
// tables and the few codes where the fonts show something else.
#include "fonts/code_page_data.h"

#include "fonts/code_page_data.inc"

namespace ZADADU::code_page_data {

namespace {

constexpr int kFirstIso8859 = 9;
constexpr int kLastIso8859 = 21;
constexpr int kIso8859Arabic = 13;

struct Override {
  int8_t codePage;
  uint8_t code;
  uint16_t unicode;
};

constexpr Override kOverrides[] = {
    {0, 0xA0, 0x0020}, {0, 0xB5, 0x03BC}, {0, 0xD0, 0x00D0}, {0, 0xF0, 0x00F0},
    // WinAnsi's unassigned codes show a bullet.
    {2, 0x7F, 0x2022}, {2, 0x81, 0x2022}, {2, 0x8D, 0x2022}, {2, 0x8F, 0x2022},
    {2, 0x90, 0x2022}, {2, 0x9D, 0x2022},
    {3, 0xAA, 0x00AA}, {5, 0xAC, 0x00AD}, {9, 0xD0, 0x00D0}, {20, 0xB5, 0x03BC},
    {20, 0xB7, 0x2022}, {34, 0x25, 0x0025}, {38, 0xA0, 0x0020}, {62, 0xDB, 0x00A4},
    {63, 0x02, 0x00DF},
};

// Codes the fonts leave without a character (0 ends a list).
struct Cleared {
  int8_t codePage;
  uint8_t codes[16];
};

constexpr Cleared kCleared[] = {
    {5, {0xCA, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xFB, 0xFC, 0xFF}},
    {14, {0xA4, 0xA5, 0xAA}},
    {29, {0xD5, 0xE7, 0xF2}},
    {37, {0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x87, 0x93, 0x94}},
    {62, {0xAD, 0xB0, 0xB2, 0xB3, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBD, 0xC3, 0xC5, 0xC6, 0xD7,
          0xF0}},
};

constexpr std::array<std::array<uint16_t, 256>, kTableCount> FontTables() {
  std::array<std::array<uint16_t, 256>, kTableCount> tables{};
  for (int cp = 0; cp < kCodePageCount; ++cp) {
    const int row = kRow[cp];
    if (row < 0) continue;
    std::array<uint16_t, 256>& t = tables[row];
    for (int c = 0; c < 256; ++c) t[c] = kBaseTables[row][c];
    t[0x7F] = 0;
    if (cp >= kFirstIso8859 && cp <= kLastIso8859) {
      for (int c = 0x80; c < 0xA0; ++c) t[c] = 0;
    }
  }
  // ISO-8859-6 shows its digits as Arabic-Indic ones.
  for (int d = 0; d < 10; ++d) tables[kRow[kIso8859Arabic]][0x30 + d] = 0x660 + d;
  for (const Cleared& cleared : kCleared) {
    for (uint8_t code : cleared.codes) {
      if (code != 0) tables[kRow[cleared.codePage]][code] = 0;
    }
  }
  for (const Override& o : kOverrides) tables[kRow[o.codePage]][o.code] = o.unicode;
  return tables;
}

}  // namespace

constexpr std::array<std::array<uint16_t, 256>, kTableCount> kTables = FontTables();

}  // namespace ZADADU::code_page_data
