// Embedded TrueType programs rebuilt from their table set: one cmap
// subtable kept, the program rewritten with correct checksums, hostile
// directories refused, and the advance that reaches a width.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fonts/font.h"
#include "fonts/font_errors.h"
#include "fonts/program_repair.h"
#include "support/sfnt_builder.h"

namespace zizi_test {
namespace {

using namespace ZADADU;

uint32_t Sum(const Bytes& b) { return CFontBase::CalcTableChecksum(b.data(), static_cast<uint32_t>(b.size())); }

// A cmap of a format-0 (1,0) subtable and a format-4 (3,1) one.
Bytes TwoSubtableCmap() {
  Bytes mac = {0, 0, 1, 6, 0, 0};  // format 0, length 262, language 0
  mac.resize(262, 0);
  mac[6 + 'A'] = 2;
  const Bytes win = CmapFormat4({{0x20, 0x20, static_cast<int16_t>(1 - 0x20)}, {0x41, 0x41, static_cast<int16_t>(2 - 0x41)}});
  Bytes cmap;
  AppendBE16(cmap, 0);
  AppendBE16(cmap, 2);
  for (auto [platform, encoding, offset] : {std::tuple{1, 0, 20u}, std::tuple{3, 1, 20u + 262u}}) {
    AppendBE16(cmap, platform);
    AppendBE16(cmap, encoding);
    AppendBE32(cmap, offset);
  }
  cmap.insert(cmap.end(), mac.begin(), mac.end());
  cmap.insert(cmap.end(), win.begin(), win.end());
  return cmap;
}

Bytes TwoSubtableProgram() {
  std::map<std::string, Bytes> tables = MinimalFontTables();
  tables["cmap"] = TwoSubtableCmap();
  return BuildSfnt(tables);
}

// The (platform, encoding) pairs of the program's cmap.
std::vector<std::pair<int, int>> CmapRecords(const Bytes& program) {
  RepairTable set[kRepairSlotCount];
  EXPECT_TRUE(ReadRepairTables(program, set));
  const uint8_t* cmap = program.data() + set[kSlotCmap].offset;
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < (cmap[2] << 8 | cmap[3]); ++i)
    out.emplace_back(cmap[4 + 8 * i] << 8 | cmap[5 + 8 * i], cmap[6 + 8 * i] << 8 | cmap[7 + 8 * i]);
  return out;
}

// Whether every table's directory checksum is right and the whole program
// sums to the magic value through head's adjustment.
void ExpectChecksums(const Bytes& program) {
  EXPECT_EQ(Sum(program), 0xB1B0AFBAu);
  RepairTable set[kRepairSlotCount];
  ASSERT_TRUE(ReadRepairTables(program, set));
  for (int slot = 0; slot < kRepairSlotCount; ++slot) {
    if (!set[slot].present) continue;
    Bytes table(program.begin() + set[slot].offset, program.begin() + set[slot].offset + set[slot].length);
    if (slot == kSlotHead) std::fill(table.begin() + 8, table.begin() + 12, 0);
    const uint8_t* record = program.data() + 12 + 16 * set[slot].directoryIndex;
    const uint32_t stored = record[4] << 24 | record[5] << 16 | record[6] << 8 | record[7];
    EXPECT_EQ(stored, Sum(table)) << "slot " << slot;
  }
}

TEST(ProgramRepair, TheCmapKeepsTheSubtableTheEncodingNeeds) {
  struct Case {
    bool macRoman;
    std::pair<int, int> kept;
  };
  for (const Case& c : {Case{false, {3, 1}}, Case{true, {1, 0}}}) {
    Bytes program = TwoSubtableProgram();
    bool symbolic = true;
    ASSERT_EQ(AssembleTrueTypeProgram(program, c.macRoman, 255, &symbolic), 0);
    EXPECT_FALSE(symbolic);
    EXPECT_EQ(CmapRecords(program), (std::vector<std::pair<int, int>>{c.kept}));
    ExpectChecksums(program);
    // The rebuilt program loads.
    CFont font;
    ASSERT_EQ(font.SetProgramBytes(program.data(), static_cast<uint32_t>(program.size())), 0);
    EXPECT_EQ(font.LoadTrueTypeFromBuffer(0, 0, true, c.macRoman ? 62 : 2), 0);
  }
  // One subtable: the program stays as it was.
  Bytes single = BuildSfnt(MinimalFontTables());
  const Bytes before = single;
  bool symbolic = true;
  ASSERT_EQ(AssembleTrueTypeProgram(single, false, 255, &symbolic), 0);
  EXPECT_EQ(single, before);
}

TEST(ProgramRepair, ARewrittenProgramHasItsChecksums) {
  Bytes program = TwoSubtableProgram();
  ASSERT_EQ(WriteRepairedProgram(program), 0);
  ExpectChecksums(program);
  // hmtx changed in place, then patched.
  RepairTable set[kRepairSlotCount];
  ASSERT_TRUE(ReadRepairTables(program, set));
  program[set[kSlotHmtx].offset + 1] ^= 0x10;
  ASSERT_EQ(FinishRepairedProgram(program), 0);
  ExpectChecksums(program);
}

// Directory entries whose offset and length reach beyond the program,
// also when their 32-bit sum wraps.
TEST(ProgramRepair, TablesBeyondTheProgramAreLeftOutOrRefused) {
  struct Case {
    const char* name;
    const char* tag;
    uint32_t offset;  // 0: the table's own
    uint32_t length;
    EngineResult assemble, rewrite;
  };
  const Case cases[] = {
      {"glyf offset wraps", "glyf", 0xFFFFFFF0u, 0x20, kErrInvalidEmbeddedFont, kErrDamagedFont},
      {"glyf length beyond", "glyf", 0, 0xFFFFFFFFu, kErrInvalidEmbeddedFont, kErrDamagedFont},
      {"cmap beyond", "cmap", 0, 0x7FFFFFFFu, kErrNoCmap, kErrDamagedFont},
      {"post beyond: left out", "post", 0xFFFFFF00u, 0x100, 0, kErrDamagedFont},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes program = TwoSubtableProgram();
    const uint32_t count = program[4] << 8 | program[5];
    for (uint32_t i = 0; i < count; ++i) {
      const size_t at = 12 + 16 * i;
      if (std::memcmp(program.data() + at, c.tag, 4) != 0) continue;
      if (c.offset != 0) PutBE32(program, at + 8, c.offset);
      PutBE32(program, at + 12, c.length);
    }
    Bytes assembled = program, rewritten = program;
    bool symbolic = false;
    EXPECT_EQ(AssembleTrueTypeProgram(assembled, false, 255, &symbolic), c.assemble);
    if (c.assemble == 0) ExpectChecksums(assembled);
    EXPECT_EQ(WriteRepairedProgram(rewritten), c.rewrite);
  }
  // A directory larger than the program, a cmap subtable beyond its table,
  // and programs too short to hold anything.
  Bytes huge = TwoSubtableProgram();
  PutBE16(huge, 4, 0xFFFF);
  bool symbolic = false;
  EXPECT_EQ(AssembleTrueTypeProgram(huge, false, 255, &symbolic), kErrInvalidEmbeddedFont);
  EXPECT_EQ(WriteRepairedProgram(huge), kErrDamagedFont);
  std::map<std::string, Bytes> tables = MinimalFontTables();
  tables["cmap"] = TwoSubtableCmap();
  PutBE32(tables["cmap"], 8, 0xFFFFFFF0u);  // the (1,0) record
  PutBE32(tables["cmap"], 16, 0x7FFFFFF0u);  // the (3,1) record
  Bytes lost = BuildSfnt(tables);
  EXPECT_EQ(AssembleTrueTypeProgram(lost, false, 255, &symbolic), kErrNoCmap);
  for (size_t n : {0, 11}) {
    Bytes tiny(n, 0);
    EXPECT_EQ(AssembleTrueTypeProgram(tiny, false, 255, &symbolic), kErrProgramUnknown);
    EXPECT_EQ(WriteRepairedProgram(tiny), kErrDamagedFont);
    EXPECT_EQ(FinishRepairedProgram(tiny), kErrDamagedFont);
  }
}

TEST(ProgramRepair, TheSmallestAdvanceReachingAWidth) {
  struct Case {
    double width;
    uint16_t unitsPerEm;
    EngineResult result;
    uint16_t advance;
  };
  const Case cases[] = {
      {600, 2048, 0, 1229},     // 1228 gives 599.6
      {600, 1000, 0, 600},
      {0, 2048, 0, 0},
      {65535, 1000, 0, 65535},  // the last 16-bit advance
      {65535.5, 1000, kErrInconsistentWidths, 0},
      {1e9, 16, kErrInconsistentWidths, 0},
      {600, 0, kErrInconsistentWidths, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    uint16_t advance = 0;
    EXPECT_EQ(AdvanceForWidth(c.width, c.unitsPerEm, &advance), c.result);
    if (c.result == 0) {
      EXPECT_EQ(advance, c.advance);
    }
  }
}

}  // namespace
}  // namespace zizi_test
