// CFontBase: the name table.
#include <algorithm>

#include "fonts/font_base.h"
#include "fonts/font_errors.h"
#include "fonts/sfnt_bytes.h"

namespace ZADADU {

namespace {

// Languages tried in turn: neutral, the English ones, then German, Basque,
// Catalan, Danish, Dutch, Finnish, French, Icelandic, Italian, Norwegian,
// Portuguese, Spanish and Swedish variants.
const uint16_t kLanguages[] = {0,    1033, 2057, 3081, 4105, 5129, 6153, 1031, 2055,
                               3079, 4103, 5127, 1069, 1027, 1030, 1043, 2067, 1035,
                               1036, 2060, 3084, 4108, 5132, 1039, 1040, 2064, 1044,
                               2068, 2070, 1046, 3082, 1034, 2058, 1053};

// Name ids wanted, and their slots.
enum { kCopyright, kFamily, kSubfamily, kFull, kPostScript, kWanted };

// Gives the slot in ReadNameTable's arrays for a name id, or -1 for ids that are not kept, such as
// 3 and 5.
int Slot(uint16_t nameId) {
  switch (nameId) {
    case 0: return kCopyright;
    case 1: return kFamily;
    case 2: return kSubfamily;
    case 4: return kFull;
    case 6: return kPostScript;
    default: return -1;
  }
}

// One usable entry of the name table. The text is not copied: it points into the loaded table, so
// a record is good only as long as that table stays in place.
struct NameRecord {
  uint16_t platform, encoding, language, nameId;
  const uint8_t* text;
  uint32_t length;
};

// Keeps the order of arrival, so the first name added stays at index 0, where WriteNameTableOut
// takes the family from.
void AddUnique(std::vector<std::u16string>& list, const std::u16string& name) {
  if (name.empty()) return;
  if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

}  // namespace

// Turns a name string into UTF-16. Language 0 with a nonzero first byte is read as one byte per
// character; anything else is read as big-endian 16-bit units. A zero length leaves the target as
// it was.
void CFontBase::DecodeNameString(uint16_t language, const uint8_t* string, uint32_t length,
                                 std::u16string* target) {
  if (length == 0) return;
  std::u16string out;
  uint32_t minimum;  // characters that must remain beyond a subset tag
  if (language == 0 && string[0] != 0) {
    out.assign(string, string + length);
    minimum = 9;  // longer than 8 bytes
  } else {
    // The halved length drops an odd last byte, so a string of one byte becomes empty.
    out.resize(length / 2);
    for (uint32_t i = 0; i < length / 2; ++i) out[i] = ReadBE16(string + 2 * i);
    minimum = 9;  // longer than 17 bytes
  }
  // Subset tags ("ABCDEF+") are dropped while two characters follow them.
  size_t start = 0;
  while (out.size() - start >= minimum && out[start + 6] == u'+') start += 7;
  // "ABCDEF+Arial" has 12 characters and a plus at index 6, so start becomes 7; the 5 left are
  // below the minimum of 9 and "Arial" remains. "ABCDEF+A", with 8 characters, is kept whole. The
  // minimum also keeps the index start + 6 inside the text.
  target->assign(out, start, std::u16string::npos);
}

void CFontBase::ReadNameTable() {
  const TableEntry& e = dir_[kTableName];
  if (e.length == 0) throw CDrvException(kErrNoName);
  uint32_t length = e.length;
  const uint8_t* p = ReadTable(kTableName, 0);
  if (length <= 5 || ReadBE16(p) != 0) throw CDrvException(kErrNameTable);
  uint32_t count = ReadBE16(p + 2);
  uint32_t storage = ReadBE16(p + 4);
  // From here on every 12-byte record after the 6-byte header can be read without a further bounds
  // test.
  if (count * 12ull + 6 > length) throw CDrvException(kErrNameTable);

  std::vector<NameRecord> records;
  records.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* r = p + 6 + 12 * i;
    uint32_t n = ReadBE16(r + 8);
    // String offsets count from the storage area, not from the start of the table.
    uint64_t at = static_cast<uint64_t>(storage) + ReadBE16(r + 10);
    // Only strings with a length and wholly inside the table are used.
    if (n == 0 || at + n > length) continue;
    records.push_back(
        NameRecord{ReadBE16(r), ReadBE16(r + 2), ReadBE16(r + 4), ReadBE16(r + 6), p + at, n});
  }

  std::u16string names[kWanted];
  // The first record to reach a slot wins. The flag, not the text, marks a slot as taken, since a
  // string may decode to nothing.
  bool filled[kWanted] = {};
  int filledCount = 0;
  uint16_t familyLanguage = 0xFFFF;
  auto fill = [&](const NameRecord& r) {
    int slot = Slot(r.nameId);
    if (slot < 0 || filled[slot]) return;
    DecodeNameString(r.language, r.text, r.length, &names[slot]);
    filled[slot] = true;
    ++filledCount;
    if (slot == kFamily) familyLanguage = r.language;
  };

  // Stops at the first language that has a wanted name, so the names come from one language as far
  // as it supplies them.
  for (uint16_t language : kLanguages) {
    bool any = false;
    for (const NameRecord& r : records) {
      if (r.language != language || Slot(r.nameId) < 0) continue;
      any = true;
      fill(r);
      // WriteNameTableOut later puts this language on every record it writes.
      nameLanguage_ = r.language;
    }
    if (any || filledCount == kWanted) break;
  }
  // Slots still open take Windows records of whatever language, in table order.
  for (const NameRecord& r : records)
    if (r.platform == 3) fill(r);

  if (!filled[kPostScript] && !filled[kFamily]) throw CDrvException(kErrNameTable);
  if (!filled[kCopyright]) names[kCopyright] = u"No copyright found!";
  // The order matters: family and PostScript name stand in for each other first, so the PostScript
  // name is set when the full name falls back on it.
  if (!filled[kFamily]) names[kFamily] = names[kPostScript];
  if (!filled[kPostScript]) names[kPostScript] = names[kFamily];
  AddUnique(familyNames_, names[kFamily]);
  if (!filled[kFull]) names[kFull] = names[kPostScript];
  if (!filled[kSubfamily]) names[kSubfamily] = u"Regular";

  copyright_ = names[kCopyright];
  fullName_ = names[kFull];
  subfamily_ = names[kSubfamily];
  postScriptName_.clear();
  for (char16_t c : names[kPostScript])
    if (c != 0x20 && c != 0xA0) postScriptName_.push_back(c);
  postScriptName8_.clear();
  // Keeps just the low byte of each unit: U+0141 becomes 0x41.
  for (char16_t c : postScriptName_) postScriptName8_.push_back(static_cast<char>(c & 0xFF));

  // Family names in the other languages of the Windows records.
  for (const NameRecord& r : records) {
    // familyLanguage moves on with each name taken, so a run of records in one language gives a
    // single name; AddUnique drops repeated texts.
    if (r.platform != 3 || r.nameId != 1 || r.language == familyLanguage) continue;
    std::u16string name;
    DecodeNameString(r.language, r.text, r.length, &name);
    AddUnique(familyNames_, name);
    familyLanguage = r.language;
  }
}

}  // namespace ZADADU
