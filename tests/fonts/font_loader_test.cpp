// Loading TrueType programs: system fonts against fontTools, and small
// programs made here, intact and damaged.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fonts/cff_parser.h"
#include "fonts/font.h"
#include "fonts/font_errors.h"
#include "foundation/alloc.h"
#include "foundation/stream.h"
#include "support/cff_builder.h"
#include "support/sfnt_builder.h"
#include "support/test_paths.h"

namespace ZADADU {
namespace {

using zizi_test::Bytes;

// Runs font_oracle.py, which sits beside this source file, through popen and collects the "key
// value" pairs it prints. The codes go as decimal arguments, and the answers for one come back
// under keys such as "glyph:65" and "width:65". An empty map means the pipe could not be opened or
// nothing was printed; the caller takes that as fontTools being absent and skips.
std::map<std::string, std::string> RunOracle(const std::string& path, int face,
                                             const std::vector<uint32_t>& codes) {
  std::string script = (std::filesystem::path(__FILE__).parent_path() / "font_oracle.py").string();
  std::string cmd = "/usr/bin/python3 '" + script + "' '" + path + "' " + std::to_string(face);
  for (uint32_t c : codes) cmd += " " + std::to_string(c);
  std::map<std::string, std::string> out;
  // The script's error output is discarded, so a Python traceback cannot mix with the pairs. The
  // deleter closes the pipe on every return, and unique_ptr does not call it for a null pointer,
  // so a failed popen needs no extra care.
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen((cmd + " 2>/dev/null").c_str(), "r"), pclose);
  if (!p) return out;
  // The scan widths below are one less than these sizes, which leaves room for the terminating
  // zero. Since %s stops at white space, a value containing a blank would put keys and values out
  // of step.
  char key[128], value[256];
  while (std::fscanf(p.get(), "%127s %255s", key, value) == 2) out[key] = value;
  return out;
}

// One installed face to test. The path goes both to the loader and to the Python script, so the
// two read the same file.
struct SystemFace {
  const char* path;
  int face;
  // Has to suit the file: kFontRecordTrueType for a single font, kFontRecordCollection for a .ttc,
  // where the face number selects the font.
  int32_t recordKind;
};

// Holds no state of its own; each test builds its font anew from the SystemFace parameter.
class SystemFontTest : public ::testing::TestWithParam<SystemFace> {};

// Metrics and cmap lookups of installed fonts equal what fontTools reads
// from the same files once the loader's own derivations are applied.
TEST_P(SystemFontTest, AgreesWithFontTools) {
  const SystemFace& sf = GetParam();
  if (!std::filesystem::exists(sf.path)) GTEST_SKIP() << sf.path << " is not installed";
  // Besides letters and signs that fonts usually have, the list takes in codes that are often
  // unmapped: a control code, the unassigned 0x0378, the private-use 0xF041 and 0xFFFF, the last
  // code of the BMP. For those the loader must agree with fontTools on the fallback glyph too.
  const std::vector<uint32_t> codes = {0x20, 0x41, 0x61, 0x7A, 0xE9, 0x20AC, 0x2022, 0x0416,
                                       0x4E00, 0x7F, 0x0378, 0xF041, 0xFFFF};
  auto oracle = RunOracle(sf.path, sf.face, codes);
  if (oracle.empty()) GTEST_SKIP() << "fontTools not available";

  FontRecord record;
  record.path = sf.path;
  record.recordKind = sf.recordKind;
  record.faceIndex = sf.face;
  CFont font;
  ASSERT_EQ(font.LoadTrueTypeFile(0, &record, 0, false, 2), 0);
  EXPECT_FALSE(font.IsFileOpen());  // closed after loading a simple font

  const FontMetrics& m = font.GetMetrics();
  // The names must match the keys the script prints. The values are compared as decimal text, so
  // the italic angle is cut to a whole number first. In the record style, bit 0 is italic and bit
  // 1 is bold.
  const std::pair<const char*, long> values[] = {
      {"unitsPerEm", font.GetUnitsPerEm()},
      {"numGlyphs", font.GetNumGlyphs()},
      {"numberOfHMetrics", font.GetNumberOfHMetrics()},
      {"Ascent", m.Ascent},
      {"Descent", m.Descent},
      {"CapHeight", m.CapHeight},
      {"LineHeight", m.LineHeight},
      {"AvgWidth", m.AvgWidth},
      {"Weight", m.Weight},
      {"XHeight", m.XHeight},
      {"FirstChar", m.FirstChar},
      {"LastChar", m.LastChar},
      {"ItalicAngle", static_cast<long>(m.ItalicAngle)},
      {"UnderlinePosition", m.UnderlinePosition},
      {"UnderlineThickness", m.UnderlineThickness},
      {"StrikeoutPosition", m.StrikeoutPosition},
      {"StrikeoutSize", m.StrikeoutSize},
      {"BBoxLeft", m.FontBBox[0]},
      {"BBoxBottom", m.FontBBox[1]},
      {"BBoxRight", m.FontBBox[2]},
      {"BBoxTop", m.FontBBox[3]},
      {"FixedPitch", m.FixedPitch},
      {"MissingWidth", m.MissingWidth},
      {"Bold", (font.GetRecordStyle() >> 1) & 1},
      {"Italic", font.GetRecordStyle() & 1},
  };
  for (const auto& [key, value] : values) {
    // Checked before the lookup because operator[] would insert an empty string for a missing key,
    // and the failure would then look like a wrong metric.
    ASSERT_TRUE(oracle.count(key)) << key;
    EXPECT_EQ(std::to_string(value), oracle[key]) << key;
  }
  EXPECT_EQ(font.GetFontName(), oracle["psname"]);

  CGlyphMap* map = font.GetGlyphMap();
  ASSERT_NE(map, nullptr);
  for (uint32_t c : codes) {
    // The width is asked for the glyph the lookup returned, so a wrong glyph usually shows up in
    // both comparisons. A code the script did not answer yields an empty string and fails.
    uint16_t g = map->LookupGlyph(c);
    EXPECT_EQ(std::to_string(g), oracle["glyph:" + std::to_string(c)]) << std::hex << c;
    EXPECT_EQ(std::to_string(map->GetGlyphWidth(g)), oracle["width:" + std::to_string(c)])
        << std::hex << c;
  }
  // The records a simple font starts with: code 0 and the space.
  ASSERT_EQ(map->GetRecordCount(), 2);
  EXPECT_EQ(map->Record(1).code, 32);
  EXPECT_EQ(map->Record(1).glyph, map->LookupGlyph(0x20));
  EXPECT_EQ(font.GetCmapEncoding(), 1);
  EXPECT_EQ(font.GetTextMode(), 0);
}

// googletest accepts only letters, digits and underscores in parameter names, hence the
// replacement: DejaVuSans-BoldOblique.ttf with face 0 becomes DejaVuSans_BoldOblique_0. The face
// number keeps two faces of one collection apart.
std::string FaceName(const ::testing::TestParamInfo<SystemFace>& info) {
  std::string name = std::filesystem::path(info.param.path).stem().string();
  for (char& c : name)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return name + "_" + std::to_string(info.param.face);
}

// Serves every TEST_P of the fixture, including the one defined further down. The collection entry
// asks for face 1, so a loader that ignored the face index would be noticed.
INSTANTIATE_TEST_SUITE_P(
    Installed, SystemFontTest,
    ::testing::Values(
        SystemFace{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, kFontRecordTrueType},
        SystemFace{"/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf", 0,
                   kFontRecordTrueType},
        SystemFace{"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", 0,
                   kFontRecordTrueType},
        SystemFace{"/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf", 0,
                   kFontRecordTrueType},
        SystemFace{"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", 1, kFontRecordCollection}),
    FaceName);

// Every code of the chosen subtable and every glyph width, against fontTools:
// (3,1) for a simple font, (3,10) for a Unicode font.
TEST_P(SystemFontTest, WholeCmapAndWidthsAgree) {
  const SystemFace& sf = GetParam();
  if (!std::filesystem::exists(sf.path)) GTEST_SKIP() << sf.path << " is not installed";
  // Two loads per face: code page 2 takes the simple-font path, and 65 takes the Unicode one,
  // which may settle on a different subtable.
  for (int32_t codePage : {2, 65}) {
    FontRecord record;
    record.path = sf.path;
    record.recordKind = sf.recordKind;
    record.faceIndex = sf.face;
    CFont font;
    ASSERT_EQ(font.LoadTrueTypeFile(0, &record, 0, false, codePage), 0);
    // The script must read the subtable the loader actually chose. A font without a format-12
    // table is therefore compared through (3,1) even when code page 65 was asked.
    int encoding = font.GetGlyphKind() == kGlyphKindCmap12 ? 10 : 1;
    std::string script =
        (std::filesystem::path(__FILE__).parent_path() / "font_oracle_cmap.py").string();
    std::string cmd = "/usr/bin/python3 '" + script + "' '" + sf.path + "' " +
                      std::to_string(sf.face) + " 3 " + std::to_string(encoding) + " 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    ASSERT_TRUE(p);
    char kind[16];
    unsigned long a, b;
    int maps = 0, widths = 0, wrong = 0;
    CGlyphMap& map = *font.GetGlyphMap();
    // Each line is a word and two numbers. A word beginning with "m" gives a code and its glyph;
    // any other gives a glyph and its width.
    while (std::fscanf(p.get(), "%15s %lu %lu", kind, &a, &b) == 3) {
      bool ok;
      if (kind[0] == 'm') {
        ++maps;
        ok = map.LookupGlyph(static_cast<uint32_t>(a)) == b;
      } else {
        ++widths;
        ok = map.GetGlyphWidth(static_cast<uint32_t>(a)) == b;
      }
      // The increment sits in the condition, so every mismatch is counted while only the first
      // five are printed. A wholly wrong table then does not flood the log.
      if (!ok && ++wrong <= 5) ADD_FAILURE() << kind << " " << a << " expected " << b;
    }
    // No mapping line at all is read as a script that could not run. The skip leaves the test at
    // once, so the second code page is not tried either.
    if (maps == 0) GTEST_SKIP() << "fontTools not available";
    // One width line is expected per glyph, which also exposes output that stopped half way.
    EXPECT_EQ(widths, font.GetNumGlyphs());
    EXPECT_EQ(wrong, 0) << codePage;
  }
}

// A Unicode (code page 65) font is written as Type0: the format-12 (3,10)
// subtable is chosen, the file stays open and .notdef and the space enter
// the subset.
TEST(SystemFont, UnicodeCodePageUsesTheFullCmapAndSubset) {
  const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed";
  FontRecord record;
  record.path = path;
  record.recordKind = kFontRecordTrueType;
  CFont font;
  ASSERT_EQ(font.LoadTrueTypeFile(0, &record, 0, false, 65), 0);
  EXPECT_TRUE(font.IsType0());
  EXPECT_TRUE(font.IsEmbedded());
  EXPECT_TRUE(font.IsFileBacked());
  EXPECT_TRUE(font.IsFileOpen());
  EXPECT_EQ(font.GetTextMode(), 1);
  EXPECT_EQ(font.GetGlyphKind(), kGlyphKindCmap12);
  EXPECT_NE(font.GetGlyphMap()->LookupGlyph(0x10300), 0);  // beyond the BMP
  ASSERT_EQ(font.GetSubsetGlyphs().GetCount(), 2);
  EXPECT_EQ(font.GetSubsetGlyphs()[0], 0);
  // The space enters under the glyph the font's own cmap gives it, not under a fixed number.
  EXPECT_EQ(font.GetSubsetGlyphs()[1], font.GetSpaceGlyph());
  EXPECT_EQ(font.GetFirstSubsetGlyph(), 1);
}

TEST(SystemFont, CollectionFaceIndexes) {
  const char* path = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed";
  FontRecord record;
  record.path = path;
  record.recordKind = kFontRecordCollection;
  record.faceIndex = -1;  // the first face
  CFont first;
  ASSERT_EQ(first.LoadTrueTypeFile(0, &record, 0, false, 2), 0);
  EXPECT_STREQ(first.GetFontName(), "WenQuanYiZenHei");
  record.faceIndex = 3;  // beyond numFonts
  CFont beyond;
  EXPECT_EQ(beyond.LoadTrueTypeFile(0, &record, 0, false, 2), kErrTrueTypeRead);
  // A load that fails after the file was opened must still close it.
  EXPECT_FALSE(beyond.IsFileOpen());
}

TEST(SystemFont, MissingFileCannotBeOpened) {
  FontRecord record;
  record.path = (zizi_test::ScratchDir() / "absent.ttf").string();
  CFont font;
  EXPECT_EQ(font.LoadTrueTypeFile(0, &record, 0, false, 2), kErrFontFileOpen);
  // A null record gives the read error and not the open error, because there is no path to try.
  // The same object is used again after the failed load above.
  EXPECT_EQ(font.LoadTrueTypeFile(0, nullptr, 0, false, 2), kErrTrueTypeRead);
}

// Loads a program held in memory. The bytes have to be set before LoadTrueTypeFromBuffer, which
// takes no data argument; a negative code from the first step is returned unchanged, so callers
// see one result for both.
EngineResult LoadBytes(CFont& font, const Bytes& program, int32_t codePage = 2) {
  EngineResult rc = font.SetProgramBytes(program.data(), static_cast<uint32_t>(program.size()));
  if (rc < 0) return rc;
  return font.LoadTrueTypeFromBuffer(0, 0, false, codePage);
}

TEST(MadeFont, LoadsAndDerivesItsMetrics) {
  CFont font;
  ASSERT_EQ(LoadBytes(font, zizi_test::BuildSfnt(zizi_test::MinimalFontTables())), 0);
  const FontMetrics& m = font.GetMetrics();
  EXPECT_EQ(m.Ascent, 905);      // usWinAscent 1854 x 1000 / 2048, truncated
  // Scaling to 1000 units truncates toward zero: -430 x 1000 / 2048 is -209.96 and gives -209,
  // where rounding would give -210.
  EXPECT_EQ(m.Descent, -209);    // sTypoDescender -430
  EXPECT_EQ(m.FontBBox[1], -209);
  EXPECT_EQ(m.FontBBox[3], 905);  // the top follows the ascent
  // 1490 x 1000 / 2048 is 727.5, so this value too tells truncation from rounding.
  EXPECT_EQ(m.CapHeight, 727);   // sTypoAscender 1490
  EXPECT_EQ(m.LineHeight, 211 + 905);
  EXPECT_EQ(m.XHeight, 508);
  EXPECT_EQ(m.Weight, 400);
  EXPECT_EQ(m.FirstChar, 32);
  EXPECT_EQ(m.LastChar, 65);
  EXPECT_EQ(m.UnderlinePosition, -105);
  EXPECT_EQ(m.FixedPitch, 1);  // fewer than four horizontal metrics
  EXPECT_EQ(m.MissingWidth, 666);  // glyph 2: 1366 x 1000 / 2048, truncated
  EXPECT_STREQ(font.GetFontName(), "TestSans-Regular");
  ASSERT_EQ(font.GetFamilyNames().size(), 1u);
  EXPECT_EQ(font.GetFamilyNames()[0], u"Test Sans");
  EXPECT_EQ(font.GetGlyphMap()->LookupGlyph(0x41), 2);
  // An unmapped code gives glyph 0, which is .notdef, and not an error.
  EXPECT_EQ(font.GetGlyphMap()->LookupGlyph(0x42), 0);
  EXPECT_EQ(font.GetSpaceGlyph(), 1);
  EXPECT_EQ(font.GetSpaceGlyphWidth(), 250);
  ASSERT_EQ(font.GetGlyphNameCount(), 3);
  EXPECT_STREQ(font.GetGlyphName(1), "space");
  EXPECT_EQ(font.FindGlyphName("Alpha1"), 2);
  // An unknown name also gives 0, so the result alone does not tell it from a lookup of the first
  // glyph.
  EXPECT_EQ(font.FindGlyphName("Beta"), 0);
  uint32_t offset = 0, length = 0;
  // A glyph's length is the distance to the next loca entry, so three glyphs need four entries.
  // Glyph 3 is refused below although that fourth entry exists: it only marks the end of glyph 2.
  ASSERT_TRUE(font.GlyphLocation(2, &offset, &length));
  EXPECT_EQ(offset, 12u);
  EXPECT_EQ(length, 12u);
  EXPECT_FALSE(font.GlyphLocation(3, &offset, &length));
}

TEST(MadeFont, LoadsFromAStreamAndFromACollection) {
  Bytes program = zizi_test::BuildSfnt(zizi_test::MinimalFontTables());
  CStream source(128);
  source.SetBuffer(program.data(), static_cast<uint32_t>(program.size()));
  CFont font;
  EXPECT_EQ(font.LoadFromStream(&source, 0, 0, false, 2), 0);

  // The zero bytes carry no font signature either, yet the expected code is the one for a short
  // buffer.
  Bytes tiny(99, 0);
  CStream small(128);
  small.SetBuffer(tiny.data(), 99);
  CFont refused;
  EXPECT_EQ(refused.LoadFromStream(&small, 0, 0, false, 2), kErrBufferShort);

  // Not a TrueType signature: handed to the Type 1 loader, which finds
  // no Type 1 header. CFF outlines without their table fail as a missing
  // loca table does.
  for (const auto& [signature, code] : {std::pair{"WXYZ", kErrType1Read}, std::pair{"OTTO", kErrNoLoca}}) {
    // A fresh copy for each signature; only the first four bytes change, so the table directory
    // behind them stays intact. That is why "OTTO" gets as far as looking for outlines.
    Bytes bytes = program;
    std::memcpy(bytes.data(), signature, 4);
    CStream source(128);
    source.SetBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    CFont font;
    EXPECT_EQ(font.LoadFromStream(&source, 0, 0, false, 2), code) << signature;
  }

  auto second = zizi_test::MinimalFontTables();
  // The two faces differ only in their names, so the PostScript name tells which one was read.
  second["name"] = zizi_test::NameTable(u"Second", u"Second-Face");
  Bytes ttc = zizi_test::BuildCollection({zizi_test::MinimalFontTables(), second});
  std::filesystem::path file = zizi_test::ScratchDir() / "two.ttc";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the font opens it.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(ttc.data()),
                                              static_cast<std::streamsize>(ttc.size()));
  FontRecord record;
  record.path = file.string();
  record.recordKind = kFontRecordCollection;
  record.faceIndex = 1;
  CFont face;
  ASSERT_EQ(face.LoadTrueTypeFile(0, &record, 0, false, 2), 0);
  EXPECT_STREQ(face.GetFontName(), "Second-Face");
  // Face indexes count from 0, so with two faces 2 is the first index out of range.
  record.faceIndex = 2;
  CFont beyond;
  EXPECT_EQ(beyond.LoadTrueTypeFile(0, &record, 0, false, 2), kErrTrueTypeRead);
  // In memory only the first face is read.
  CFont memory;
  ASSERT_EQ(LoadBytes(memory, ttc), 0);
  EXPECT_STREQ(memory.GetFontName(), "TestSans-Regular");
}

// A table set with one table changed, and the code the load gives.
struct Damage {
  const char* what;
  // Edits the intact table set in place. A null pointer marks the one row that needs a different
  // code page as well; the test handles that row itself.
  void (*apply)(std::map<std::string, Bytes>&);
  EngineResult expected;
};

// Offsets are counted inside the table. In cmap, 4 header bytes and one 8-byte record put the
// subtable at 12, so 8 is the record's offset field and 18 the subtable's segCountX2. A post of 35
// bytes keeps the 32-byte header, the glyph count and half of the first index. Note the two kinds
// of cmap failure: a table that is absent, empty or in an unsupported format gives kErrNoCmap,
// while one whose counts or offsets leave the data gives kErrTableShort.
const Damage kDamages[] = {
    {"unitsPerEm 0", [](auto& t) { zizi_test::PutBE16(t["head"], 18, 0); }, kErrTrueTypeRead},
    {"head of 51 bytes", [](auto& t) { t["head"].resize(51); }, kErrNoHead},
    {"no head", [](auto& t) { t.erase("head"); }, kErrNoHead},
    {"no cmap", [](auto& t) { t.erase("cmap"); }, kErrNoCmap},
    {"no loca", [](auto& t) { t.erase("loca"); }, kErrNoLoca},
    {"loca too short", [](auto& t) { t["loca"].resize(6); }, kErrNoLoca},
    {"no glyf", [](auto& t) { t.erase("glyf"); }, kErrNoGlyf},
    {"no name", [](auto& t) { t.erase("name"); }, kErrNoName},
    {"name format 1", [](auto& t) { zizi_test::PutBE16(t["name"], 0, 1); }, kErrNameTable},
    {"name count too large", [](auto& t) { zizi_test::PutBE16(t["name"], 2, 900); },
     kErrNameTable},
    {"name strings outside", [](auto& t) { zizi_test::PutBE16(t["name"], 4, 60000); },
     kErrNameTable},
    {"post of 15 bytes", [](auto& t) { t["post"].resize(15); }, kErrNoPost},
    {"post index array cut", [](auto& t) { t["post"].resize(35); }, kErrTableShort},
    {"maxp of 5 bytes", [](auto& t) { t["maxp"].resize(5); }, kErrNoMaxp},
    {"numGlyphs 0", [](auto& t) { zizi_test::PutBE16(t["maxp"], 4, 0); }, kErrTrueTypeRead},
    {"hhea of 35 bytes", [](auto& t) { t["hhea"].resize(35); }, kErrNoHhea},
    {"numberOfHMetrics 0", [](auto& t) { zizi_test::PutBE16(t["hhea"], 34, 0); },
     kErrTrueTypeRead},
    {"hmtx too short", [](auto& t) { t["hmtx"].resize(10); }, kErrBadHmtx},
    {"no hmtx", [](auto& t) { t.erase("hmtx"); }, kErrBadHmtx},
    {"cmap of 3 bytes", [](auto& t) { t["cmap"].resize(3); }, kErrTableShort},
    {"cmap record count too large", [](auto& t) { zizi_test::PutBE16(t["cmap"], 2, 50); },
     kErrTableShort},
    {"cmap subtable offset outside", [](auto& t) { zizi_test::PutBE32(t["cmap"], 8, 0x7FFFFFF0); },
     kErrTableShort},
    {"cmap without records", [](auto& t) { zizi_test::PutBE16(t["cmap"], 2, 0); }, kErrNoCmap},
    {"cmap format 8", [](auto& t) { zizi_test::PutBE16(t["cmap"], 12, 8); }, kErrNoCmap},
    // segCount 6 needs 16 + 48 bytes; the subtable has 40.
    {"format 4 segCount beyond the data", [](auto& t) { zizi_test::PutBE16(t["cmap"], 18, 12); },
     kErrTableShort},
    {"symbol code page for a Unicode cmap", nullptr, kErrNoSymbolEncoding},
};

TEST(MadeFont, DamagedTablesGiveTheirCodes) {
  for (const Damage& d : kDamages) {
    auto tables = zizi_test::MinimalFontTables();
    int32_t codePage = 2;
    // For the null row, the comma joins the new cmap and codePage = 22 into one else branch; a
    // semicolon there would apply 22 to every row. The replacement is a (3,0) subtable with
    // ordinary codes: 0x20 - 31 is glyph 1 and 0x41 - 63 is glyph 2.
    if (d.apply)
      d.apply(tables);
    else
      tables["cmap"] = zizi_test::CmapWith(
          3, 0, zizi_test::CmapFormat4({{0x20, 0x20, -31}, {0x41, 0x41, -63}})),
      codePage = 22;
    CFont font;
    EXPECT_EQ(LoadBytes(font, zizi_test::BuildSfnt(tables), codePage), d.expected) << d.what;
  }
}

TEST(MadeFont, SmallOS2IsIgnoredAndMetricsComeFromTheBox) {
  auto tables = zizi_test::MinimalFontTables();
  // One byte less than the 78 of a version 0 OS/2 table. The load must still succeed, with
  // defaults and other tables filling the gaps.
  tables["OS/2"].resize(77);
  zizi_test::PutBE16(tables["head"], 44, 1);  // macStyle bold
  CFont font;
  ASSERT_EQ(LoadBytes(font, zizi_test::BuildSfnt(tables)), 0);
  const FontMetrics& m = font.GetMetrics();
  EXPECT_EQ(m.Weight, 700);  // 500, raised for the bold style
  EXPECT_EQ(m.FirstChar, 32);
  EXPECT_EQ(m.LastChar, 255);
  EXPECT_EQ(m.StrikeoutSize, 50);
  EXPECT_EQ(m.UnderlineThickness, 50);
  // 1900 x 1000 / 2048 is 927.7, cut to 927; below, -410 gives -200.2, cut to -200.
  EXPECT_EQ(m.Ascent, 927);    // yMax 1900
  EXPECT_EQ(m.Descent, -200);  // yMin -410
  EXPECT_EQ(m.CapHeight, 727);
  EXPECT_EQ(m.XHeight, 508);
  EXPECT_EQ(m.StrikeoutPosition, 363);
  EXPECT_EQ(m.UnderlinePosition, -100);  // half the box's bottom, over post's
  // Bold is bit 0 in macStyle but bit 1 in the record style, so 1 in the table becomes 2 here.
  EXPECT_EQ(font.GetRecordStyle(), 2);
}

// One row of OS/2 and post input with the metrics the load must derive from it.
struct OS2Case {
  const char* what;
  // Written to OS/2 at offsets 4, 62, 64 and 66. In the selection, 0x20 is the bold bit and 1 the
  // italic bit.
  uint16_t weight, selection, first, last;
  int32_t italicAngle;  // 16.16
  uint16_t expectedWeight, expectedFirst, expectedLast;
  float expectedAngle;
};

TEST(MadeFont, OS2AndPostEdgeCases) {
  // A weight class of 5 counts in hundreds and gives 500. Symbol codes lose their 0xF000 part, so
  // 0xF020 to 0xF0FF becomes 32 to 255. A last code of 0x30 below a first of 0x41 is replaced by
  // 255. The angle -12.5 is cut to -12, while -20 is not kept and gives -11.
  const OS2Case cases[] = {
      {"weight class 5", 5, 0, 0x20, 0x7E, 0, 500, 32, 126, 0},
      {"weight 0 with bold", 0, 0x20, 0x20, 0x7E, 0, 700, 32, 126, 0},
      {"symbol range", 400, 0, 0xF020, 0xF0FF, 0, 400, 32, 255, 0},
      {"last not above first", 400, 0, 0x41, 0x30, 0, 400, 0x41, 255, 0},
      {"italic -20 degrees", 400, 0, 0x20, 0x7E, -20 * 65536, 400, 32, 126, -11},
      {"italic -12.5 degrees", 400, 1, 0x20, 0x7E, -12 * 65536 - 32768, 400, 32, 126, -12},
  };
  for (const OS2Case& c : cases) {
    auto tables = zizi_test::MinimalFontTables();
    zizi_test::PutBE16(tables["OS/2"], 4, c.weight);
    zizi_test::PutBE16(tables["OS/2"], 62, c.selection);
    zizi_test::PutBE16(tables["OS/2"], 64, c.first);
    zizi_test::PutBE16(tables["OS/2"], 66, c.last);
    // The cast keeps the two's complement bits the table stores: -20 x 65536 becomes 0xFFEC0000.
    zizi_test::PutBE32(tables["post"], 4, static_cast<uint32_t>(c.italicAngle));
    CFont font;
    ASSERT_EQ(LoadBytes(font, zizi_test::BuildSfnt(tables)), 0) << c.what;
    EXPECT_EQ(font.GetMetrics().Weight, c.expectedWeight) << c.what;
    EXPECT_EQ(font.GetMetrics().FirstChar, c.expectedFirst) << c.what;
    EXPECT_EQ(font.GetMetrics().LastChar, c.expectedLast) << c.what;
    EXPECT_EQ(font.GetMetrics().ItalicAngle, c.expectedAngle) << c.what;
  }
}

// An OpenType program with CFF outlines loads as a CID font addressed by
// glyph id whatever code page is asked, keeps its glyph ids, and embeds a
// CID-keyed subset of its CFF program whose CIDs are those ids; damaged CFF
// data fails the load.
TEST(MadeFont, CffOutlinesLoadAsACidFont) {
  using zizi_test::Type2;
  // In the charstrings, operator 14 is endchar and 21 is rmoveto. The glyphs draw nothing; the
  // different moves merely make the programs of glyphs 2 and 3 distinct.
  zizi_test::CffSpec spec;
  // Glyph 3 is in no cmap: never shown.
  spec.charStrings = {Type2().Op(14).bytes(), Type2().Op(14).bytes(), Type2().N(10).N(20).Op(21).Op(14).bytes(),
                      Type2().N(30).N(40).Op(21).Op(14).bytes()};
  const Bytes cff = zizi_test::BuildCff(spec);
  // Wraps CFF data in an otherwise valid OpenType file. Table tags have four characters, hence the
  // blank in "CFF ". The signature is overwritten last because BuildSfnt makes the whole file,
  // header included.
  auto program = [&](const Bytes& outlines) {
    auto t = zizi_test::MinimalFontTables();
    t.erase("loca");
    t.erase("glyf");
    t["CFF "] = outlines;
    Bytes b = zizi_test::BuildSfnt(t);
    std::memcpy(b.data(), "OTTO", 4);
    return b;
  };
  // Both requests must end in code page 39, which is what the check on GetCodePage confirms.
  for (const int32_t codePage : {2, 39}) {
    CFont font;
    CStream stream(128);
    const Bytes otto = program(cff);
    ASSERT_EQ(stream.Write(otto.data(), static_cast<uint32_t>(otto.size())), static_cast<int32_t>(otto.size()));
    ASSERT_EQ(font.LoadFromStream(&stream, 0, 0, true, codePage), 0) << codePage;
    EXPECT_TRUE(font.IsType0());
    EXPECT_EQ(font.GetCodePage(), 39);
    EXPECT_EQ(font.GetGlyphMap()->LookupGlyph(0x41), 2);
    // The text's glyph records keep the program's ids: no subset.
    uint8_t* buffer = nullptr;
    uint32_t capacity = 0;
    double width = 0;
    int32_t spaces = 0;
    // The text has to be written before BuildFontProgram: it is what marks glyph 2 as used, and
    // the subset checks below depend on that.
    EXPECT_GT(font.WriteTextW(u"AA", 2, &buffer, &capacity, &width, 0, 0, 100, &spaces), 0);
    // WriteTextW allocates the buffer through the pointer it is given, and the caller has to
    // release it.
    MemFree(buffer);
    bool found = false;
    // Looks through all records because the position of the one for "A" is not fixed. Renumbering
    // for a subset would leave no record that pairs 0x41 with glyph 2.
    for (int32_t i = 0; i < font.GetGlyphMap()->GetRecordCount(); ++i)
      found |= font.GetGlyphMap()->Record(i).unicode == 0x41 && font.GetGlyphMap()->Record(i).glyph == 2;
    EXPECT_TRUE(found);
    ASSERT_EQ(font.BuildFontProgram(), 0);
    ASSERT_GT(font.GetProgram().GetBufferSize(), 0u);
    // Equal sizes would suggest that the source program had been embedded whole.
    EXPECT_NE(font.GetProgram().GetBufferSize(), cff.size());
    // Glyph 2 under CID 2, as wide as in the program, beside .notdef and
    // the space glyph every font keeps; glyph 3, never shown, is left out.
    CStream written(0), source(0);
    // The source is const, so this copy supplies a pointer that is not.
    Bytes sourceBytes = cff;
    written.SetBuffer(font.GetProgram().GetPointerAt(0), font.GetProgram().GetBufferSize());
    source.SetBuffer(sourceBytes.data(), static_cast<uint32_t>(sourceBytes.size()));
    // Both programs are read back with the same parser, so the widths are compared as decoded
    // values and not as bytes. Parse has to run before the getters have anything to return.
    CCFFParser subset(written, 0), whole(source, 0);
    subset.Parse();
    whole.Parse();
    EXPECT_TRUE(subset.IsCIDKeyed());
    // Glyphs 0, 1 and 2: .notdef, the space and the "A" that was written.
    EXPECT_EQ(subset.GetGlyphCount(), 3);
    const CFFGlyph* shown = subset.GetGlyph(2);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->width, whole.GetGlyph(2)->width);
    EXPECT_EQ(subset.GetGlyph(3), nullptr);
  }
  Bytes damaged = cff;
  damaged.resize(10);  // the header and a cut name index
  CFont font;
  CStream stream(128);
  // The wrapper around the cut data is still well formed, so the negative code comes from the CFF
  // data and not from the table directory.
  const Bytes otto = program(damaged);
  ASSERT_EQ(stream.Write(otto.data(), static_cast<uint32_t>(otto.size())), static_cast<int32_t>(otto.size()));
  EXPECT_LT(font.LoadFromStream(&stream, 0, 0, true, 39), 0);
}

// The descriptor's Serif and Script flags follow the face's PANOSE class.
TEST(MadeFont, SerifAndScriptFlagsFromPanose) {
  // PANOSE starts at byte 32 of OS/2 with the family, followed by the serif style. In family 2 the
  // rows bracket the serif range: styles 2 and 10 set the flag, while 0 and 11 do not. Family 3
  // sets Script whatever its second byte would mean for Latin text.
  const struct {
    uint8_t family, serifStyle;
    uint32_t expected;  // of Serif and Script
  } cases[] = {
      {2, 2, kDescSerif},    // Latin text, cove serifs
      {2, 10, kDescSerif},   // triangle serifs
      {2, 11, 0},            // normal sans
      {2, 0, 0},             // any
      {3, 2, kDescScript},   // hand-written
      {4, 2, 0},             // decorative
      {5, 0, 0},             // pictorial
  };
  for (const auto& c : cases) {
    auto tables = zizi_test::MinimalFontTables();
    tables["OS/2"][32] = c.family;
    tables["OS/2"][33] = c.serifStyle;
    CFont font;
    ASSERT_EQ(LoadBytes(font, zizi_test::BuildSfnt(tables)), 0);
    // The mask hides the other descriptor flags, which depend on other tables.
    EXPECT_EQ(font.GetDescriptorFlags() & (kDescSerif | kDescScript), c.expected)
        << int(c.family) << "/" << int(c.serifStyle);
  }
}

TEST(MadeFont, RestrictedLicenceClearsEmbedding) {
  auto tables = zizi_test::MinimalFontTables();
  // Offset 8 is fsType, where the value 2 means restricted licence embedding.
  zizi_test::PutBE16(tables["OS/2"], 8, 0x0002);
  CFont font;
  // Null with length 0 is accepted, and the real program set afterwards takes its place.
  EngineResult rc = font.SetProgramBytes(nullptr, 0);
  ASSERT_EQ(rc, 0);
  Bytes program = zizi_test::BuildSfnt(tables);
  ASSERT_EQ(font.SetProgramBytes(program.data(), static_cast<uint32_t>(program.size())), 0);
  // With code page 2 the request to embed is dropped and the load still succeeds; with code page
  // 0, below, the same program is refused.
  ASSERT_EQ(font.LoadTrueTypeFromBuffer(0, 0, true, 2), 0);
  EXPECT_TRUE(font.GetFlags() & kFontNoEmbedding);
  EXPECT_FALSE(font.IsEmbedded());
  // Another code page must embed, which the licence forbids.
  CFont other;
  ASSERT_EQ(other.SetProgramBytes(program.data(), static_cast<uint32_t>(program.size())), 0);
  EXPECT_EQ(other.LoadTrueTypeFromBuffer(0, 0, true, 0), kErrEmbedRequired);
}

TEST(MadeFont, PostVersionTwoNames) {
  auto tables = zizi_test::MinimalFontTables();
  // Offset 32 holds the glyph count of the version 2 table. The names are optional here: an
  // excessive count gives up all of them but does not fail the load.
  zizi_test::PutBE16(tables["post"], 32, 300);  // more than 258: no names at all
  CFont many;
  ASSERT_EQ(LoadBytes(many, zizi_test::BuildSfnt(tables)), 0);
  EXPECT_EQ(many.GetGlyphNameCount(), 0);

  tables = zizi_test::MinimalFontTables();
  tables["post"].back() = 0;  // the string runs past the table
  // Removes the end of "Alpha1", so its length byte promises more than is left. The two names
  // before it are kept, whereas a cut in the index array fails the load with kErrTableShort.
  tables["post"].resize(tables["post"].size() - 3);
  CFont cut;
  ASSERT_EQ(LoadBytes(cut, zizi_test::BuildSfnt(tables)), 0);
  EXPECT_EQ(cut.GetGlyphNameCount(), 2);
}

TEST(MadeFont, NameTableFallbacksAndSubsetTags) {
  auto tables = zizi_test::MinimalFontTables();
  // Macintosh English records only: 8-bit text; no PostScript name.
  Bytes name;
  zizi_test::AppendBE16(name, 0);
  zizi_test::AppendBE16(name, 1);
  // The strings start at 18: 6 header bytes and one record of 12.
  zizi_test::AppendBE16(name, 18);
  // The record in order: platform 1, encoding 0, language 0, name id 1 (family), length 17, string
  // offset 0. The length counts the 7 characters of the subset tag and the 10 of "Mac Sans X".
  for (uint32_t v : {1u, 0u, 0u, 1u, 17u, 0u}) zizi_test::AppendBE16(name, v);
  for (char c : std::string("ABCDEF+Mac Sans X")) name.push_back(static_cast<uint8_t>(c));
  tables["name"] = name;
  CFont font;
  ASSERT_EQ(LoadBytes(font, zizi_test::BuildSfnt(tables)), 0);
  EXPECT_EQ(font.GetFamilyNames()[0], u"Mac Sans X");
  EXPECT_STREQ(font.GetFontName(), "MacSansX");
  EXPECT_EQ(font.GetFullName(), u"Mac Sans X");
  EXPECT_EQ(font.GetSubfamily(), u"Regular");
  EXPECT_EQ(font.GetCopyright(), u"No copyright found!");

  // A tag with only one character after it stays.
  std::u16string kept;
  const uint8_t shortTag[] = {'A', 'B', 'C', 'D', 'E', 'F', '+', 'X'};
  CFontBase::DecodeNameString(0, shortTag, sizeof shortTag, &kept);
  EXPECT_EQ(kept, u"ABCDEF+X");
  const uint8_t twoTags[] = {'A', 'B', 'C', 'D', 'E', 'F', '+', 'G', 'H', 'I', 'J', 'K',
                             'L', '+', 'N', 'a', 'm', 'e'};
  // Both tags go, 7 bytes each, leaving the last 4 of 18. The string still holds the previous
  // result, so this also shows that decoding replaces the output and does not append.
  CFontBase::DecodeNameString(0, twoTags, sizeof twoTags, &kept);
  EXPECT_EQ(kept, u"Name");
}

TEST(MadeFont, FamilyNamesInOtherLanguages) {
  auto tables = zizi_test::MinimalFontTables();
  Bytes name = zizi_test::NameTable(u"Test Sans", u"TestSans-Regular");
  // 1031 is the Windows language id for German. Only the family record of this table is used.
  Bytes german = zizi_test::NameTable(u"Testschrift", u"TestSans-Regular", 1031);
  // Append the German family record (the first record) to the table.
  uint32_t count = 5;
  Bytes merged;
  zizi_test::AppendBE16(merged, 0);
  zizi_test::AppendBE16(merged, count);
  // Five records move the strings to 6 + 12 x 5 = 66; in the source table, four records put them
  // at 54.
  zizi_test::AppendBE16(merged, 6 + 12 * count);
  merged.insert(merged.end(), name.begin() + 6, name.begin() + 6 + 48);
  Bytes extra(german.begin() + 6, german.begin() + 18);
  uint32_t englishStrings = static_cast<uint32_t>(name.size() - 54);
  // Bytes 10 and 11 of a record are its string offset, relative to the string area. Pointing it
  // just past the English strings obliges the German text to be appended last; its length in the
  // copied record is already right.
  zizi_test::PutBE16(extra, 10, englishStrings);
  merged.insert(merged.end(), extra.begin(), extra.end());
  merged.insert(merged.end(), name.begin() + 54, name.end());
  for (char16_t c : std::u16string(u"Testschrift")) zizi_test::AppendBE16(merged, c);
  tables["name"] = merged;
  CFont font;
  ASSERT_EQ(LoadBytes(font, zizi_test::BuildSfnt(tables)), 0);
  ASSERT_EQ(font.GetFamilyNames().size(), 2u);
  EXPECT_EQ(font.GetFamilyNames()[1], u"Testschrift");
}

// Every prefix of a valid program fails with a font code or loads; nothing
// reads outside the bytes present.
TEST(MadeFont, TruncatedProgramsFailCleanly) {
  Bytes program = zizi_test::BuildSfnt(zizi_test::MinimalFontTables());
  // The full length is left out, so each prefix tried here lacks at least one byte and must give a
  // negative code. Cut 0 covers an empty program.
  for (size_t cut = 0; cut < program.size(); ++cut) {
    // A separate vector of just this length, so that a read past the end leaves the allocation,
    // where a memory checker can notice it, and does not land in the rest of the program.
    Bytes part(program.begin(), program.begin() + static_cast<std::ptrdiff_t>(cut));
    CFont font;
    EngineResult rc = LoadBytes(font, part);
    EXPECT_LT(rc, 0) << cut;
  }
}

// Offsets and lengths far past the end, and sums that wrap 32 bits, make a
// table absent instead of being read.
TEST(MadeFont, DirectoryOffsetsPastTheEndAreIgnored) {
  Bytes program = zizi_test::BuildSfnt(zizi_test::MinimalFontTables());
  // The tables are in tag order; record 1 is "cmap".
  const size_t cmapRecord = 12 + 16 * 1;
  // The cmap has 52 bytes, so 0xFFFFFFF0 + 52 wraps to 36 in 32 bits and would pass a plain check
  // of the end. The program's size is the first offset with no byte behind it.
  for (uint32_t offset : {0xFFFFFFF0u, static_cast<uint32_t>(program.size())}) {
    Bytes damaged = program;
    // A directory record has 16 bytes: tag, checksum, offset at 8 and length at 12.
    zizi_test::PutBE32(damaged, cmapRecord + 8, offset);
    CFont font;
    EXPECT_EQ(LoadBytes(font, damaged), kErrNoCmap);
  }
  Bytes damaged = program;
  // Here the length is huge and the offset good. Their 32-bit sum wraps to 16 below the offset,
  // which again looks like an end inside the file.
  zizi_test::PutBE32(damaged, cmapRecord + 12, 0xFFFFFFF0u);
  CFont font;
  EXPECT_EQ(LoadBytes(font, damaged), kErrNoCmap);
  Bytes many = program;
  // Offset 4 is the table count. 65535 records of 16 bytes would need over a million bytes, so the
  // directory itself does not fit and the whole load fails, not just one table.
  zizi_test::PutBE16(many, 4, 0xFFFF);  // more records than the file holds
  CFont short_;
  EXPECT_EQ(LoadBytes(short_, many), kErrTrueTypeRead);
}

}  // namespace
}  // namespace ZADADU
