// Embedded TrueType programs of imported fonts rebuilt for output that must
// carry consistent programs: a program reduced to one cmap subtable, a
// program rewritten from its table set, and the checksums of a program
// patched in place. Every offset and length read from a program is checked
// against its size in 64 bits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fonts/font_errors.h"

namespace ZADADU {

// The thirteen tables a rebuilt program keeps, in this (tag) order.
enum RepairSlot : int32_t {
  kSlotOS2, kSlotCmap, kSlotCvt, kSlotFpgm, kSlotGlyf, kSlotHead, kSlotHhea,
  kSlotHmtx, kSlotLoca, kSlotMaxp, kSlotName, kSlotPost, kSlotPrep, kRepairSlotCount
};

struct RepairTable {
  uint64_t offset = 0, length = 0;
  uint32_t directoryIndex = 0;  // of its record in the program's directory
  bool present = false;         // listed and wholly inside the program
  bool beyond = false;          // listed, but reaching beyond the program
};

// The table set of a program; false when its directory does not fit in it.
bool ReadRepairTables(const std::vector<uint8_t>& program, RepairTable (&set)[kRepairSlotCount]);

// The smallest advance a (in font units) with a * 1000 / unitsPerEm not
// below width (thousandths of an em); kErrInconsistentWidths when no 16-bit
// advance reaches it.
EngineResult AdvanceForWidth(double width, uint16_t unitsPerEm, uint16_t* advance);

// Reduces the cmap of program to one subtable: (1,0), (3,1), (3,0) for a
// MacRoman font, else (3,1), (3,0), (1,0). A cmap of one subtable leaves a
// program with the tables below as it is. *symbolic tells whether (3,0) was chosen. Tables that
// do not lie inside the program are left out; without cmap, head, hhea,
// hmtx, loca, maxp and glyf (glyf may lack when lastCode is 32) the program
// is invalid. 0 or a negative code.
EngineResult AssembleTrueTypeProgram(std::vector<uint8_t>& program, bool macRoman, int32_t lastCode,
                                     bool* symbolic);

// Rewrites program from its table set, each table padded to four bytes,
// head's checksum adjustment set last; a listed table reaching beyond the
// program gives kErrDamagedFont. 0 or a negative code.
EngineResult WriteRepairedProgram(std::vector<uint8_t>& program);

// A program that dropped its name or post table (subsets often do) gets
// one: names of the font `name` (ASCII), and a post 3.0 with the italic
// angle and fixed-pitch switch; the program is rewritten from its table
// set. Nothing when both are there. 0 or a negative code.
EngineResult AddMissingTables(std::vector<uint8_t>& program, const std::string& name, double italicAngle,
                              bool fixedPitch);

// After hmtx was changed in place: its directory checksum and head's
// checksum adjustment computed again. 0 or a negative code.
EngineResult FinishRepairedProgram(std::vector<uint8_t>& program);

}  // namespace ZADADU
