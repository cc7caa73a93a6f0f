// Embedded TrueType programs rebuilt from their table set.
#include "fonts/program_repair.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <utility>

#include "fonts/font_base.h"
#include "fonts/font_errors.h"
#include "fonts/sfnt_bytes.h"

namespace ZADADU {

namespace {

// Reads the directory of a TrueType program into a table set indexed by slot, then writes a new
// program from the tables it keeps. The rewriting functions collect pieces that point into the old
// program or into freshly built tables, and WritePieces lays them out in a second buffer. The old
// bytes must stay untouched until that buffer is complete and swapped in; a failure before the
// swap leaves the program as it was. FinishRepairedProgram patches checksums in the existing bytes
// instead. These tags must keep the order of RepairSlot, since a slot number indexes them.
const char kSlotTags[kRepairSlotCount][5] = {"OS/2", "cmap", "cvt ", "fpgm", "glyf", "head", "hhea",
                                             "hmtx", "loca", "maxp", "name", "post", "prep"};

// Only the low 16 bits of v are stored, which lets PutBE32 pass its whole value for the lower
// half: 0x00012345 becomes 00 01 23 45.
void PutBE16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void PutBE32(uint8_t* p, uint32_t v) {
  PutBE16(p, v >> 16);
  PutBE16(p + 2, v);
}

uint32_t Checksum(const std::vector<uint8_t>& bytes, uint64_t at, uint64_t n) {
  return CFontBase::CalcTableChecksum(bytes.data() + at, static_cast<uint32_t>(n));
}

// head's checksum adjustment over the whole program (head at `head`).
void SetChecksumAdjustment(std::vector<uint8_t>& out, uint64_t head) {
  // The field lies inside the bytes being summed, so it has to be zero before the sum is taken.
  PutBE32(out.data() + head + 8, 0);
  PutBE32(out.data() + head + 8, 0xB1B0AFBAu - Checksum(out, 0, out.size()));
}

// A table of the set with its bytes (from the program, or replaced).
struct Piece {
  int32_t slot;
  const uint8_t* data;
  uint64_t length;
};

// Offset table, directory and tables (in the order given, each padded to
// four bytes; the directory in slot order), head's adjustment last.
EngineResult WritePieces(const std::vector<Piece>& pieces, std::vector<uint8_t>& out) {
  const uint32_t count = static_cast<uint32_t>(pieces.size());
  // The largest power of two not above count feeds the directory's search fields: 13 tables give
  // power 8 and log2 3, so 128, 3 and 208 - 128 = 80 are written.
  uint32_t power = 1, log2 = 0;
  while (power * 2 <= count) power *= 2, ++log2;
  uint64_t size = 12 + 16ull * count;
  for (const Piece& p : pieces) size += (p.length + 3) & ~3ull;
  // Directory offsets are 32-bit. The sum can pass the source's own size, since several records
  // may point at the same bytes.
  if (size > UINT32_MAX) return kErrDamagedFont;
  try {
    out.assign(static_cast<size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  PutBE32(out.data(), 0x00010000);
  PutBE16(out.data() + 4, count);
  PutBE16(out.data() + 6, power * 16);
  PutBE16(out.data() + 8, log2);
  PutBE16(out.data() + 10, count * 16 - power * 16);
  // Sorting pointers leaves pieces in its writing order, while a piece's address still identifies
  // its directory row below.
  std::vector<const Piece*> bySlot;
  for (const Piece& p : pieces) bySlot.push_back(&p);
  std::sort(bySlot.begin(), bySlot.end(), [](const Piece* a, const Piece* b) { return a->slot < b->slot; });
  uint64_t at = 12 + 16ull * count;
  // Callers must include a head piece of at least 12 bytes; without one this stays 0 and the
  // adjustment would land in the offset table.
  uint64_t head = 0;
  for (const Piece& p : pieces) {
    if (p.length != 0) std::memcpy(out.data() + at, p.data, static_cast<size_t>(p.length));
    // head's checksum counts its adjustment as 0.
    if (p.slot == kSlotHead) PutBE32(out.data() + at + 8, 0);
    const size_t row = static_cast<size_t>(std::find(bySlot.begin(), bySlot.end(), &p) - bySlot.begin());
    uint8_t* record = out.data() + 12 + 16 * row;
    std::memcpy(record, kSlotTags[p.slot], 4);
    PutBE32(record + 4, Checksum(out, at, p.length));
    PutBE32(record + 8, static_cast<uint32_t>(at));
    PutBE32(record + 12, static_cast<uint32_t>(p.length));
    if (p.slot == kSlotHead) head = at;
    at += (p.length + 3) & ~3ull;
  }
  SetChecksumAdjustment(out, head);
  return 0;
}

// The length of the cmap subtable at `at` of a cmap of cmapLength bytes,
// 0 when it does not fit.
uint64_t SubtableLength(const uint8_t* cmap, uint64_t cmapLength, uint64_t at) {
  if (at + 4 > cmapLength) return 0;
  const uint16_t format = ReadBE16(cmap + at);
  uint64_t length = 0;
  // Formats below 8 hold a 16-bit length at byte 2, the others a 32-bit one at byte 4, which needs
  // 8 readable bytes.
  if (format < 8) {
    length = ReadBE16(cmap + at + 2);
  } else {
    if (at + 8 > cmapLength) return 0;
    length = ReadBE32(cmap + at + 4);
  }
  return length >= 4 && at + length <= cmapLength ? length : 0;
}

}  // namespace

bool ReadRepairTables(const std::vector<uint8_t>& program, RepairTable (&set)[kRepairSlotCount]) {
  for (RepairTable& t : set) t = RepairTable{};
  if (program.size() < 12) return false;
  const uint32_t count = ReadBE16(program.data() + 4);
  if (12 + 16ull * count > program.size()) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* record = program.data() + 12 + 16 * i;
    int32_t slot = 0;
    while (slot < kRepairSlotCount && std::memcmp(record, kSlotTags[slot], 4) != 0) ++slot;
    // Tags outside the thirteen are skipped, and of records with the same tag the first one counts
    // even when it reaches beyond the program.
    if (slot == kRepairSlotCount || set[slot].present || set[slot].beyond) continue;
    RepairTable& t = set[slot];
    t.offset = ReadBE32(record + 8);
    t.length = ReadBE32(record + 12);
    t.directoryIndex = i;
    // 64-bit sums: an offset and a length near 4 GiB do not wrap inside.
    if (t.offset + t.length <= program.size())
      t.present = true;
    else
      t.beyond = true;
  }
  return true;
}

EngineResult AdvanceForWidth(double width, uint16_t unitsPerEm, uint16_t* advance) {
  if (unitsPerEm == 0 || !std::isfinite(width)) return kErrInconsistentWidths;
  if (width <= 0) {
    *advance = 0;
    return 0;
  }
  // The advance found by division may be one off by rounding either way.
  double a = std::floor(width * unitsPerEm / 1000.0);
  // Starting one lower lets the loop settle the rounding. Width 333 at 2048 units per em gives
  // 681.98, so the loop starts at 680 and stops at 682, as 681 yields only 332.5 and 682 yields
  // 333.008.
  if (a > 0) a -= 1;
  for (; a <= 0xFFFF; ++a)
    if (a * 1000.0 / unitsPerEm >= width) {
      *advance = static_cast<uint16_t>(a);
      return 0;
    }
  return kErrInconsistentWidths;
}

EngineResult AssembleTrueTypeProgram(std::vector<uint8_t>& program, bool macRoman, int32_t lastCode,
                                     bool* symbolic) {
  if (program.size() < 12) return kErrProgramUnknown;
  RepairTable set[kRepairSlotCount];
  if (!ReadRepairTables(program, set)) return kErrInvalidEmbeddedFont;
  const RepairTable& cmapTable = set[kSlotCmap];
  if (!cmapTable.present || cmapTable.length < 4) return kErrNoCmap;
  const uint8_t* cmap = program.data() + cmapTable.offset;
  const uint32_t subtables = ReadBE16(cmap + 2);
  if (4 + 8ull * subtables > cmapTable.length) return kErrNoCmap;
  for (int32_t slot : {kSlotHead, kSlotHhea, kSlotHmtx, kSlotLoca, kSlotMaxp})
    if (!set[slot].present) return kErrInvalidEmbeddedFont;
  if (!set[kSlotGlyf].present && lastCode != 32) return kErrInvalidEmbeddedFont;
  if (set[kSlotHead].length < 54) return kErrInvalidEmbeddedFont;
  if (subtables == 1) {
    *symbolic = ReadBE16(cmap + 4) == 3 && ReadBE16(cmap + 6) == 0;
    return 0;
  }
  static const uint16_t kMacOrder[3][2] = {{1, 0}, {3, 1}, {3, 0}};
  static const uint16_t kWinOrder[3][2] = {{3, 1}, {3, 0}, {1, 0}};
  const uint16_t(*order)[2] = macRoman ? kMacOrder : kWinOrder;
  int64_t chosen = -1;
  uint16_t platform = 0, encoding = 0;
  // The preference order is the outer loop, so without macRoman a (3,1) record wins even when
  // (1,0) is listed first.
  for (int32_t k = 0; k < 3 && chosen < 0; ++k)
    for (uint32_t i = 0; i < subtables; ++i) {
      const uint8_t* record = cmap + 4 + 8 * i;
      if (ReadBE16(record) != order[k][0] || ReadBE16(record + 2) != order[k][1]) continue;
      // A matching record whose subtable does not fit is passed over, and the search goes on to
      // other records and pairs.
      if (SubtableLength(cmap, cmapTable.length, ReadBE32(record + 4)) == 0) continue;
      chosen = ReadBE32(record + 4);
      platform = order[k][0];
      encoding = order[k][1];
      break;
    }
  if (chosen < 0) return kErrNoCmap;
  *symbolic = platform == 3 && encoding == 0;

  // The new cmap: version 0, one record, the chosen subtable.
  const uint64_t subtableLength = SubtableLength(cmap, cmapTable.length, static_cast<uint64_t>(chosen));
  std::vector<uint8_t> newCmap;
  try {
    newCmap.assign(12 + static_cast<size_t>(subtableLength), 0);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  PutBE16(newCmap.data() + 2, 1);
  PutBE16(newCmap.data() + 4, platform);
  PutBE16(newCmap.data() + 6, encoding);
  // The offset counts from the start of the cmap: 4 header bytes plus one 8-byte record.
  PutBE32(newCmap.data() + 8, 12);
  std::memcpy(newCmap.data() + 12, cmap + chosen, static_cast<size_t>(subtableLength));

  std::vector<Piece> pieces{{kSlotCmap, newCmap.data(), newCmap.size()}};
  for (int32_t slot : {kSlotCvt, kSlotFpgm, kSlotGlyf, kSlotHhea, kSlotHmtx, kSlotLoca, kSlotPost, kSlotName,
                       kSlotMaxp, kSlotHead, kSlotOS2, kSlotPrep})
    if (set[slot].present) pieces.push_back({slot, program.data() + set[slot].offset, set[slot].length});
  std::vector<uint8_t> out;
  if (const EngineResult r = WritePieces(pieces, out); r < 0) return r;
  program.swap(out);
  return 0;
}

EngineResult WriteRepairedProgram(std::vector<uint8_t>& program) {
  RepairTable set[kRepairSlotCount];
  if (!ReadRepairTables(program, set)) return kErrDamagedFont;
  std::vector<Piece> pieces;
  for (int32_t slot = 0; slot < kRepairSlotCount; ++slot) {
    if (set[slot].beyond) return kErrDamagedFont;
    if (set[slot].present) pieces.push_back({slot, program.data() + set[slot].offset, set[slot].length});
  }
  if (!set[kSlotHead].present || set[kSlotHead].length < 54) return kErrInvalidEmbeddedFont;
  std::vector<uint8_t> out;
  if (const EngineResult r = WritePieces(pieces, out); r < 0) return r;
  program.swap(out);
  return 0;
}

EngineResult AddMissingTables(std::vector<uint8_t>& program, const std::string& name, double italicAngle,
                              bool fixedPitch) {
  RepairTable set[kRepairSlotCount];
  if (!ReadRepairTables(program, set)) return kErrInvalidEmbeddedFont;
  const bool needName = !set[kSlotName].present, needPost = !set[kSlotPost].present || set[kSlotPost].length < 32;
  // This return comes before the head check, so a program that needs no new table passes even
  // without a usable head.
  if (!needName && !needPost) return 0;
  if (!set[kSlotHead].present || set[kSlotHead].length < 54) return kErrInvalidEmbeddedFont;
  // Windows Unicode records: family, subfamily, full and PostScript name.
  const std::string text = name.substr(0, 63);
  const std::pair<uint16_t, std::string> records[] = {{1, text}, {2, "Regular"}, {4, text}, {6, text}};
  std::vector<uint8_t> nameTable(6 + 12 * std::size(records), 0);
  PutBE16(nameTable.data() + 2, static_cast<uint32_t>(std::size(records)));
  // nameTable holds only the header and records at this point, so its size, 6 + 12 * 4 = 54, is
  // where the text starts.
  PutBE16(nameTable.data() + 4, static_cast<uint32_t>(nameTable.size()));
  uint32_t at = 0;
  for (size_t i = 0; i < std::size(records); ++i) {
    uint8_t* record = nameTable.data() + 6 + 12 * i;
    const uint32_t length = static_cast<uint32_t>(2 * records[i].second.size());
    PutBE16(record, 3);
    PutBE16(record + 2, 1);
    PutBE16(record + 4, 0x409);
    PutBE16(record + 6, records[i].first);
    PutBE16(record + 8, length);
    // Offsets count from the start of the text. For the name "Demo" the lengths 8, 14, 8 and 8
    // give offsets 0, 8, 22 and 30, matching the order in which the text is appended below.
    PutBE16(record + 10, at);
    at += length;
  }
  for (const auto& record : records)
    for (const char c : record.second) {
      nameTable.push_back(0);
      nameTable.push_back(static_cast<uint8_t>(c));
    }
  // post 3.0: no glyph names.
  uint8_t post[32] = {};
  PutBE32(post, 0x00030000);
  const double angle = std::isfinite(italicAngle) ? std::clamp(italicAngle, -90.0, 90.0) : 0.0;
  // The angle is 16.16 fixed point, with negative values in two's complement: -12.5 becomes
  // -819200, stored as 0xFFF38000. The clamp to 90 degrees keeps the product well within 32 bits.
  PutBE32(post + 4, static_cast<uint32_t>(static_cast<int32_t>(std::lround(angle * 65536))));
  PutBE32(post + 12, fixedPitch ? 1 : 0);
  std::vector<Piece> pieces;
  for (int32_t slot = 0; slot < kRepairSlotCount; ++slot) {
    // The address of nameTable is taken only now that it has stopped growing, because appending
    // could move its bytes.
    if (slot == kSlotName && needName) pieces.push_back({slot, nameTable.data(), nameTable.size()});
    else if (slot == kSlotPost && needPost) pieces.push_back({slot, post, sizeof post});
    else if (set[slot].present) pieces.push_back({slot, program.data() + set[slot].offset, set[slot].length});
  }
  std::vector<uint8_t> out;
  if (const EngineResult r = WritePieces(pieces, out); r < 0) return r;
  program.swap(out);
  return 0;
}

EngineResult FinishRepairedProgram(std::vector<uint8_t>& program) {
  RepairTable set[kRepairSlotCount];
  if (!ReadRepairTables(program, set)) return kErrDamagedFont;
  const RepairTable& hmtx = set[kSlotHmtx];
  const RepairTable& head = set[kSlotHead];
  if (!hmtx.present || !head.present || head.length < 54) return kErrInvalidEmbeddedFont;
  // Checksum takes a 32-bit length, so a longer program would be summed only in part.
  if (program.size() > UINT32_MAX) return kErrDamagedFont;
  // The hmtx record is part of the whole-program sum, so it is updated before head's adjustment.
  // The record of head needs no change, since only the adjustment, which its checksum counts as 0,
  // is altered.
  PutBE32(program.data() + 12 + 16 * hmtx.directoryIndex + 4, Checksum(program, hmtx.offset, hmtx.length));
  SetChecksumAdjustment(program, head.offset);
  return 0;
}

}  // namespace ZADADU
