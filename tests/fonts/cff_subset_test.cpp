// The CFF subset writer: installed OpenType CFF programs (name- and
// CID-keyed) and small programs made here, judged by fontTools
// (cff_subset_check.py): CID-keyed, the asked glyphs under their source ids,
// each drawing as in the source with the same width. Programs it cannot
// rewrite, and damaged ones, are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fonts/cff_subset.h"
#include "support/cff_builder.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace zizi_test {
namespace {

namespace fs = std::filesystem;

const fs::path kCheck = fs::path(__FILE__).parent_path() / "cff_subset_check.py";
const char* const kNimbusSans = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
const char* const kNotoCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

uint32_t BE32(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// The CFF table of an OpenType file (a collection's first face).
Bytes CffTable(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), {});
  if (file.size() < 16) return {};
  size_t dir = 0;
  if (std::memcmp(file.data(), "ttcf", 4) == 0) dir = BE32(file.data() + 12);
  const uint32_t n = static_cast<uint32_t>(file[dir + 4] << 8 | file[dir + 5]);
  for (uint32_t i = 0; i < n && dir + 12 + 16 * (i + 1) <= file.size(); ++i) {
    const uint8_t* r = file.data() + dir + 12 + 16 * i;
    if (std::memcmp(r, "CFF ", 4) != 0) continue;
    const uint32_t offset = BE32(r + 8), length = BE32(r + 12);
    if (static_cast<uint64_t>(offset) + length > file.size()) return {};
    return Bytes(file.begin() + offset, file.begin() + offset + length);
  }
  return {};
}

// The subset of program judged by the check script against source.
ToolResult Judge(const std::string& source, const Bytes& subset, const std::vector<uint16_t>& glyphs) {
  const fs::path file = ScratchDir() / "cff-subset.cff";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(subset.data()),
                                               static_cast<std::streamsize>(subset.size()));
  std::vector<std::string> argv = {"/usr/bin/python3", kCheck.string(), source, file.string()};
  for (const uint16_t g : glyphs) argv.push_back(std::to_string(g));
  return RunTool(argv);
}

TEST(CffSubset, InstalledProgramsKeepTheAskedGlyphs) {
  struct Case {
    const char* name;
    const char* path;
    std::vector<uint16_t> glyphs;
  };
  // Noto Sans CJK: glyphs of many Font DICTs (Latin, kana, hangul,
  // ideographs); ids past the program and repeats are passed over.
  std::vector<uint16_t> cjk = {34, 35, 36, 1200, 1201, 1500, 3000, 20036, 20036, 40000, 60000, 65534};
  for (uint16_t g = 9000; g < 65000; g += 211) cjk.push_back(g);
  const Case cases[] = {
      {"Nimbus Sans (name-keyed)", kNimbusSans, {1, 2, 36, 37, 38, 68, 69, 70, 200, 400, 850, 60000}},
      {"Noto Sans CJK (CID-keyed)", kNotoCjk, cjk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!fs::exists(c.path)) GTEST_SKIP() << c.path << " is needed";
    const Bytes source = CffTable(c.path);
    ASSERT_FALSE(source.empty());
    Bytes subset;
    ASSERT_TRUE(ZADADU::CCffSubset(source.data(), source.size()).Write(c.glyphs, &subset));
    EXPECT_LT(subset.size(), source.size() / 10);
    const ToolResult judged = Judge(c.path, subset, c.glyphs);
    EXPECT_EQ(judged.status, 0) << judged.output;
  }
}

// Subroutine numbers are biased by 107 in programs of fewer than 1240.
Type2& Call(Type2& t, int32_t subr) { return t.N(subr - 107).Op(10); }
Type2& CallGlobal(Type2& t, int32_t subr) { return t.N(subr - 107).Op(29); }

// Glyph 1: a width, stems and a mask, then local subroutine 0, which moves,
// masks again and calls global 1, which calls global 0. Glyph 2 ends inside
// local subroutine 1 and takes the default width.
CffSpec SubroutineProgram(bool cidKeyed) {
  CffSpec spec;
  spec.cidKeyed = cidKeyed;
  spec.defaultWidthX = 300;
  spec.nominalWidthX = 200;
  spec.charset = {5, 9};  // SIDs, or CIDs of a CID-keyed program
  Type2 g1, l0, l1, g0, gl1;
  g1.N(100).N(10).N(20).N(30).N(40).Op(18).N(5).N(15).Op(19).Raw({0xE0});
  Call(g1, 0).Op(14);
  l0.N(50).N(50).Op(21).Op(19).Raw({0xC0});
  CallGlobal(l0, 1).Op(11);
  l1.N(0).N(0).Op(21).N(300).N(0).N(0).N(300).N(-300).N(0).Op(5).Op(14);
  g0.N(0).N(100).Op(5).Op(11);
  gl1.N(100).N(0).Op(5);
  CallGlobal(gl1, 0).N(0).N(-100).Op(5).Op(11);
  Type2 g2;
  Call(g2, 1);
  spec.charStrings = {Type2().Op(14).bytes(), g1.bytes(), g2.bytes()};
  spec.localSubrs = {l0.bytes(), l1.bytes()};
  spec.globalSubrs = {g0.bytes(), gl1.bytes()};
  return spec;
}

TEST(CffSubset, SubroutinesAreWrittenInPlace) {
  for (const bool cid : {false, true}) {
    SCOPED_TRACE(cid ? "CID-keyed" : "name-keyed");
    const Bytes source = BuildCff(SubroutineProgram(cid));
    const fs::path file = ScratchDir() / "cff-subset-source.cff";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(source.data()),
                                                 static_cast<std::streamsize>(source.size()));
    for (const std::vector<uint16_t>& glyphs : {std::vector<uint16_t>{1, 2}, std::vector<uint16_t>{2}}) {
      Bytes subset;
      ASSERT_TRUE(ZADADU::CCffSubset(source.data(), source.size()).Write(glyphs, &subset));
      const ToolResult judged = Judge(file.string(), subset, glyphs);
      EXPECT_EQ(judged.status, 0) << judged.output;
    }
  }
}

// What the writer does not rewrite, and damaged programs: refused, so the
// program goes out whole.
TEST(CffSubset, RefusesWhatItCannotRewrite) {
  const auto program = [](const Bytes& glyph, const std::vector<Bytes>& subrs = {}) {
    CffSpec spec;
    spec.charStrings = {Type2().Op(14).bytes(), glyph};
    spec.localSubrs = subrs;
    return BuildCff(spec);
  };
  // Subroutines of levels, each calling the next calls times, the last
  // drawing one line.
  const auto chain = [](int32_t levels, int32_t calls) {
    std::vector<Bytes> subrs;
    for (int32_t level = 0; level < levels; ++level) {
      Type2 t;
      for (int32_t k = 0; k < calls && level < levels - 1; ++k) Call(t, level + 1);
      if (level == levels - 1) t.N(1).N(1).Op(5);
      subrs.push_back(t.Op(11).bytes());
    }
    return subrs;
  };
  // Ten levels calling 30 times: the expansion passes the work bound long
  // before it ends. Eight levels calling seven times: within the work bound,
  // but its one glyph written out passes 65535 bytes, thousands of times the
  // program.
  const std::vector<Bytes> nested = chain(10, 30), multiplied = chain(8, 7);
  Type2 callsItself, addition, accented, computed, deep, manyCalls;
  Call(callsItself, 0);
  Call(deep, 0).Op(14);
  Call(manyCalls, 0).Op(14);
  const Bytes ordinary = BuildCff(SubroutineProgram(false));
  struct Case {
    const char* name;
    Bytes program;
  };
  const Case cases[] = {
      {"arithmetic", program(addition.N(1).N(2).Op(256 + 10).N(0).Op(21).Op(14).bytes())},
      {"accented endchar", program(accented.N(0).N(0).N(65).N(97).Op(14).bytes())},
      {"a subroutine calling itself", program(Type2().N(-107).Op(10).Op(14).bytes(), {callsItself.Op(11).bytes()})},
      {"a subroutine number not written before the call", program(computed.N(0).N(0).Op(21).Op(10).Op(14).bytes(),
                                                                   {Type2().Op(11).bytes()})},
      {"an expansion past the bound", program(deep.bytes(), nested)},
      {"an expansion far past the program", program(manyCalls.bytes(), multiplied)},
      {"cut short", Bytes(ordinary.begin(), ordinary.begin() + static_cast<std::ptrdiff_t>(ordinary.size() / 2))},
      {"no header", Bytes(ordinary.begin() + 4, ordinary.end())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes subset;
    EXPECT_FALSE(ZADADU::CCffSubset(c.program.data(), c.program.size()).Write({1}, &subset));
  }
  // Every prefix of an ordinary program reads within its bytes.
  for (size_t n = 0; n < ordinary.size(); ++n) {
    Bytes subset;
    ZADADU::CCffSubset(ordinary.data(), n).Write({1, 2}, &subset);
  }
}

}  // namespace
}  // namespace zizi_test
