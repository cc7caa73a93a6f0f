// The CFF parser and the Type 2 interpreter: widths of installed OpenType
// CFF fonts against their hmtx, and small programs made here, intact and
// damaged.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/glyph_outline.h"
#include "foundation/stream.h"
#include "fonts/cff_parser.h"
#include "fonts/font_errors.h"
#include "fonts/glyph_names.h"
#include "fonts/type1_parser.h"
#include "support/cff_builder.h"

namespace ZADADU {
namespace {

using zizi_test::Bytes;
using zizi_test::CffSpec;
using zizi_test::Type2;

// Tests the CFF parser and its charstring interpreter against two kinds of input. Installed fonts
// supply real programs, whose glyph widths are compared with the advances in the same file's hmtx
// table. Small programs built from a CffSpec, or written byte by byte, supply the edge cases: they
// are put in a memory stream, parsed, and then measured by GetGlyph, which can throw as Parse can.
// Helpers turn the thrown CDrvException into its code, so that most tables list a width or an
// error code as the expected outcome.
uint32_t BE32(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
uint16_t BE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// The offset and length of a table of the face whose directory starts at
// `at` in the file.
bool FindTable(CStream& file, uint32_t at, const char* tag, uint32_t* offset, uint32_t* length) {
  // An sfnt directory is a 12-byte header with the table count at byte 4, then 16-byte records
  // holding tag, checksum, offset and length. The offsets count from the start of the file, even
  // for a face inside a collection, so they are returned without adding `at`.
  uint8_t head[12];
  file.Seek(at);
  if (file.Read(head, 12) != 12) return false;
  const uint16_t n = BE16(head + 4);
  std::vector<uint8_t> dir(n * 16u);
  if (file.Read(dir.data(), static_cast<uint32_t>(dir.size())) != static_cast<int32_t>(dir.size())) return false;
  for (uint16_t i = 0; i < n; ++i) {
    if (std::memcmp(dir.data() + 16 * i, tag, 4) != 0) continue;
    *offset = BE32(dir.data() + 16 * i + 8);
    *length = BE32(dir.data() + 16 * i + 12);
    return true;
  }
  return false;
}

// A table that is not found gives an empty vector, which the size checks in the caller then
// report.
std::vector<uint8_t> ReadTable(CStream& file, uint32_t at, const char* tag) {
  uint32_t offset = 0, length = 0;
  std::vector<uint8_t> out;
  if (!FindTable(file, at, tag, &offset, &length)) return out;
  out.resize(length);
  file.Seek(offset);
  file.Read(out.data(), length);
  return out;
}

struct OtfCase {
  const char* path;
  // Used only when the file proves to be a collection.
  uint32_t face;
  // Both the expected answer of IsCIDKeyed and the choice of the code range to walk.
  bool cid;
  uint32_t step;  // codes sampled
};

class CffSystemFontTest : public ::testing::TestWithParam<OtfCase> {};

// Every sampled glyph's width equals the hmtx advance in 1/1000 em.
TEST_P(CffSystemFontTest, WidthsEqualHmtx) {
  const OtfCase& c = GetParam();
  if (!std::filesystem::exists(c.path)) GTEST_SKIP() << c.path << " is not installed";
  CStream file(128);
  file.SetMemoryMode(0);
  ASSERT_TRUE(file.OpenA(c.path, "rb", 64));
  uint32_t directory = 0;
  uint8_t sig[16];
  file.Seek(0);
  ASSERT_EQ(file.Read(sig, 16), 16);
  // A collection begins with ttcf and lists the offsets of its face directories from byte 12, four
  // bytes each, so face 0 is read at 12 and face 2 would be at 20. A single font keeps directory
  // 0.
  if (std::memcmp(sig, "ttcf", 4) == 0) {
    uint8_t word[4];
    file.Seek(12 + 4 * c.face);
    ASSERT_EQ(file.Read(word, 4), 4);
    directory = BE32(word);
  }
  uint32_t cffAt = 0, cffLength = 0;
  ASSERT_TRUE(FindTable(file, directory, "CFF ", &cffAt, &cffLength));
  const std::vector<uint8_t> head = ReadTable(file, directory, "head");
  const std::vector<uint8_t> hhea = ReadTable(file, directory, "hhea");
  const std::vector<uint8_t> hmtx = ReadTable(file, directory, "hmtx");
  ASSERT_GE(head.size(), 54u);
  ASSERT_GE(hhea.size(), 36u);
  // unitsPerEm is at byte 18 of head, and the number of full hmtx records is at byte 34 of hhea.
  const uint32_t upem = BE16(head.data() + 18);
  const uint32_t metrics = BE16(hhea.data() + 34);
  ASSERT_GE(hmtx.size(), metrics * 4u);

  CCFFParser parser(file, cffAt);
  ASSERT_NO_THROW(parser.Parse());
  EXPECT_EQ(parser.IsCIDKeyed(), c.cid);
  EXPECT_EQ(parser.TopDict().unitsPerEm, upem);
  uint32_t compared = 0;
  // In a CID-keyed font the codes are CIDs, which may have gaps and run past the glyph count, so
  // the whole 16-bit range is sampled and codes without a glyph are skipped.
  const uint32_t last = c.cid ? 65535 : parser.GetGlyphCount() - 1u;
  for (uint32_t code = 0; code <= last; code += c.step) {
    const CFFGlyph* g = parser.GetGlyph(code);
    if (g == nullptr) continue;
    const uint32_t gid = g->glyph;
    // hmtx holds a four-byte record for the first `metrics` glyphs only; later glyphs share the
    // advance of the last record, hence the clamp.
    const uint32_t advance = BE16(hmtx.data() + 4 * std::min(gid, metrics - 1));
    // The division truncates: an advance of 1229 in a 2048-unit em gives 600, not 600.1.
    EXPECT_EQ(g->width, advance * 1000 / upem) << c.path << " glyph " << gid;
    ++compared;
  }
  // Without this the test would pass if GetGlyph found nothing at all. With a step of 97 at most
  // 676 codes are sampled.
  EXPECT_GT(compared, 100u);
  if (!c.cid) {
    std::unique_ptr<CGlyphMap> map;
    parser.BuildGlyphMap(&map);
    ASSERT_NE(map, nullptr);
    const uint16_t a = map->LookupGlyph('A');
    EXPECT_STREQ(parser.GlyphName(a), "A");
    // The result is the character code, whereas LookupGlyph above gave the glyph index.
    EXPECT_EQ(parser.FindGlyphByName("A"), 'A');
    EXPECT_EQ(parser.FindGlyphByName("A.alt") , 'A');  // the suffix stripped
    CStream charSet(64);
    parser.WriteCharSet(charSet);
    const std::string names(reinterpret_cast<const char*>(charSet.GetPointerAt(0)), charSet.GetBufferSize());
    EXPECT_EQ(names.find("/.notdef"), std::string::npos);
    // The closing slash keeps longer names that start with A from satisfying the search.
    EXPECT_NE(names.find("/A/"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Installed, CffSystemFontTest,
                         ::testing::Values(OtfCase{"/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", 0,
                                                   false, 1},
                                           OtfCase{"/usr/share/fonts/opentype/urw-base35/C059-BdIta.otf", 0, false, 1},
                                           OtfCase{"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 0, true,
                                                   97}));

// ---- Programs made here ----

struct Parsed {
  // Declared before the parser so that it is destroyed after it, since the parser is constructed
  // on this stream.
  CStream stream{64};
  std::unique_ptr<CCFFParser> parser;
  EngineResult parse = 0;
};

// Leaves out->parse at 0 on success. The parser stays in place after a failure too, so callers
// check the code before they use it.
void Parse(const Bytes& cff, Parsed* out) {
  out->stream.Write(cff.data(), static_cast<uint32_t>(cff.size()));
  out->parser = std::make_unique<CCFFParser>(out->stream, 0);
  try {
    out->parser->Parse();
  } catch (const CDrvException& e) {
    out->parse = e.Code();
  }
}

// The measured width of glyph 1 with the given charstring, or the code
// the measurement threw.
int64_t WidthOf(const Bytes& charString, const std::vector<Bytes>& subrs = {}, int32_t defaultWidth = 500,
                int32_t nominal = 100) {
  // Glyph 0 is a bare endchar, so any error comes from glyph 1 or the subroutines. A width operand
  // is added to nominal, here 100, and a charstring without one gets the default 500.
  CffSpec spec;
  spec.charStrings = {Type2().Op(14).bytes(), charString};
  spec.localSubrs = subrs;
  spec.defaultWidthX = defaultWidth;
  spec.nominalWidthX = nominal;
  Parsed p;
  Parse(zizi_test::BuildCff(spec), &p);
  if (p.parse != 0) return p.parse;
  try {
    const CFFGlyph* g = p.parser->GetGlyph(1);
    return g == nullptr ? -1 : g->width;
  } catch (const CDrvException& e) {
    return e.Code();
  }
}

// Each case ends in a width or an error code. The width operand is the one left over beneath what
// the first stem, move or endchar operator needs: 40 1 2 rmoveto has one too many, so the width is
// 100 + 40 = 140, while 1 2 rmoveto has none and gives 500.
TEST(Type2Interpreter, WidthsAndOperators) {
  // n subroutines, each calling the next (bias 107), the last returning.
  auto chain = [](int n) {
    // A call operand is the subroutine number less 107, so -107 calls number 0. chain(10) reaches
    // a depth of ten, the deepest allowed, and chain(11) goes one further.
    std::vector<Bytes> s;
    for (int i = 0; i < n; ++i) s.push_back(i + 1 < n ? Type2().N(i + 1 - 107).Op(10).Op(11).bytes() : Type2().Op(11).bytes());
    return s;
  };
  struct Case {
    const char* name;
    // Op(256 + n) is the escaped operator 12 n. In the roll case 1 2 3 becomes 3 1 2, two drops
    // leave 3, and endchar takes it as the width: 103. With nine stems the mask fills two bytes;
    // if only one were skipped, 0x0B would run as a return.
    Bytes charString;
    std::vector<Bytes> subrs;
    int64_t width;
  } cases[] = {
      {"three arguments and rmoveto", Type2().N(40).N(1).N(2).Op(21).Op(14).bytes(), {}, 140},
      {"two arguments and rmoveto", Type2().N(1).N(2).Op(21).Op(14).bytes(), {}, 500},
      {"hmoveto with two", Type2().N(-50).N(3).Op(22).Op(14).bytes(), {}, 50},
      {"endchar with one", Type2().N(7).Op(14).bytes(), {}, 107},
      {"hintmask after two hstem pairs and an implicit vstem pair",
       Type2().N(1).N(2).N(3).N(4).Op(18).N(5).N(6).Op(19).Raw({0x0B}).N(1).N(2).Op(21).Op(14).bytes(), {}, 500},
      {"hintmask after nine stems skips two bytes",
       Type2().N(9).N(1).N(1).N(1).N(1).N(1).N(1).N(1).N(1).N(1).N(1).N(1).N(1).N(1).N(1).N(1).N(1).N(1).N(1)
           .Op(1).Op(19).Raw({0xFF, 0x0B}).Op(14).bytes(),
       {}, 109},
      {"roll", Type2().N(1).N(2).N(3).N(3).N(1).Op(256 + 30).Op(256 + 18).Op(256 + 18).Op(14).bytes(), {}, 103},
      {"roll of 0 elements", Type2().N(5).N(0).N(9).Op(256 + 30).Op(14).bytes(), {}, 105},
      {"index", Type2().N(10).N(20).N(0).Op(256 + 29).Op(256 + 10).Op(256 + 10).Op(14).bytes(), {}, 150},
      {"put and get", Type2().N(42).N(3).Op(256 + 20).N(3).Op(256 + 21).Op(14).bytes(), {}, 142},
      {"ifelse", Type2().N(1).N(2).N(3).N(4).Op(256 + 22).Op(14).bytes(), {}, 101},
      {"div", Type2().N(50).N(2).Op(256 + 12).Op(14).bytes(), {}, 125},
      {"ten nested calls", Type2().N(-107).Op(10).N(1).Op(14).bytes(), chain(10), 101},
      {"roll beyond the stack", Type2().N(1).N(5).N(1).Op(256 + 30).Op(14).bytes(), {}, kErrStackUnderflow},
      {"add without arguments", Type2().Op(256 + 10).Op(14).bytes(), {}, kErrStackUnderflow},
      {"eleven nested calls", Type2().N(-107).Op(10).Op(14).bytes(), chain(11), kErrNestedSubrs},
      {"subroutine number beyond the Subrs", Type2().N(5).Op(10).Op(14).bytes(), {}, kErrFontDict},
      {"return at the top", Type2().Op(11).bytes(), {}, kErrFontDict},
      {"subroutine without return", Type2().N(-107).Op(10).Op(14).bytes(), {Type2().N(1).bytes()}, kErrFontDict},
      {"number cut", Type2().Raw({28, 1}).bytes(), {}, kErrFontDict},
      {"full stack", [] {
         Type2 t;
         // A Type 2 operand stack holds 48 values, so the 49th push must fail before endchar is
         // reached.
         for (int i = 0; i < 49; ++i) t.N(1);
         return t.Op(14).bytes();
       }(), {}, kErrStackOverflow},
      {"wrapping arithmetic", Type2().Raw({255, 0x7F, 0xFF, 0xFF, 0xFF}).Raw({255, 0x7F, 0xFF, 0xFF, 0xFF})
                                  .Op(256 + 10).Raw({255, 0x80, 0, 0, 0}).Op(256 + 24).Op(256 + 14).Op(256 + 9)
                                  .N(0).Op(256 + 12).Op(256 + 26).Op(256 + 18).Op(14).bytes(), {}, 500},
  };
  for (const Case& c : cases) EXPECT_EQ(WidthOf(c.charString, c.subrs), c.width) << c.name;

  // Calls that multiply beyond the operation budget end.
  std::vector<Bytes> loops;
  // Nine subroutines each call the next one 60 times, and the tenth returns. The depth stays at
  // the permitted ten, but the innermost calls would number 60 to the ninth, about 10^16, so only
  // the operation budget can end the run.
  for (int i = 0; i < 9; ++i) {
    Type2 t;
    for (int k = 0; k < 60; ++k) t.N(i + 1 - 107).Op(10);
    loops.push_back(t.Op(11).bytes());
  }
  loops.push_back(Type2().Op(11).bytes());
  EXPECT_EQ(WidthOf(Type2().N(-107).Op(10).Op(14).bytes(), loops), kErrFontDict);
}

TEST(Type2Interpreter, AccentedGlyphsAndOutlines) {
  // Glyphs: .notdef, A (SID 34), acute (SID 125), Aacute (endchar seac).
  auto sid = [](const char* name) {
    // Falls back to 0, the SID of .notdef, so a misspelt name gives a wrong glyph rather than an
    // error here.
    for (int i = 0; i <= 378; ++i)
      if (const char* s = CffStandardString(i); s != nullptr && std::strcmp(s, name) == 0) return static_cast<uint16_t>(i);
    return uint16_t{0};
  };
  CffSpec spec;
  // The charset leaves out glyph 0, so entry i names glyph i + 1, while charStrings below starts
  // with .notdef.
  spec.charset = {sid("A"), sid("acute"), sid("Aacute")};
  spec.charStrings = {Type2().Op(14).bytes(),
                      Type2().N(600).N(0).N(0).Op(21).N(100).N(0).Op(5).N(0).N(100).Op(5).Op(14).bytes(),
                      Type2().N(300).N(10).N(10).Op(21).N(10).N(10).N(10).N(10).N(10).N(10).Op(8).Op(14).bytes(),
                      Type2().N(600).N(50).N(60).N(65).N(194).Op(14).bytes()};
  Parsed p;
  Parse(zizi_test::BuildCff(spec), &p);
  ASSERT_EQ(p.parse, 0);
  const CFFGlyph* accented = p.parser->GetGlyph(3);
  ASSERT_NE(accented, nullptr);
  EXPECT_EQ(accented->width, 600);
  // The accented glyph was fetched first. Its endchar operands are the width 600, the accent's
  // shift 50 60, and the StandardEncoding codes 65 and 194, which lead to glyph 1 as the base and
  // glyph 2 as the accent.
  EXPECT_EQ(p.parser->GetGlyph(1)->component, 1);
  EXPECT_EQ(p.parser->GetGlyph(2)->component, 2);
  EXPECT_EQ(p.parser->GetGlyph(2)->width, 300);

  // The outline of the accented glyph holds its base and its accent moved.
  CType2CharStringInterpreter interpreter(p.parser.get());
  GlyphOutline outline;
  CFFGlyph glyph;
  glyph.glyph = 3;
  interpreter.RunToOutline(spec.charStrings[3].data(), spec.charStrings[3].data() + spec.charStrings[3].size(), glyph,
                           outline, p.parser->TopDict(), 0, 0);
  ASSERT_GE(outline.coords.GetCount(), 10);
  // The accent is drawn last, so its end point closes the list. It moves by 10 10, its curve adds
  // three steps of 10 in each direction, and the shift of 50 60 brings the point to 90, 100.
  EXPECT_EQ(outline.coords[outline.coords.GetCount() - 2], 50 + 10 + 30);
  EXPECT_EQ(outline.coords[outline.coords.GetCount() - 1], 60 + 10 + 30);

  // An accented glyph whose base is itself ends.
  CffSpec self = spec;
  // Code 65 leads back to this same glyph, so following the base without a guard would recurse
  // forever.
  self.charStrings[1] = Type2().N(600).N(0).N(0).N(65).N(194).Op(14).bytes();
  Parsed q;
  Parse(zizi_test::BuildCff(self), &q);
  ASSERT_EQ(q.parse, 0);
  EXPECT_NO_THROW(q.parser->GetGlyph(1));
  // An accent code that names no glyph is damaged.
  CffSpec missing = spec;
  // 200 is dieresis in StandardEncoding, a name that this charset of A, acute and Aacute lacks.
  missing.charStrings[3] = Type2().N(600).N(0).N(0).N(65).N(200).Op(14).bytes();
  Parsed r;
  Parse(zizi_test::BuildCff(missing), &r);
  EXPECT_THROW(r.parser->GetGlyph(3), CDrvException);
}


TEST(CffParser, StructureIntactAndDamaged) {
  // Byte 30 opens a real number packed as nibbles: a is the decimal point, c is E- and f ends it,
  // so 0a 00 1f reads 0.001.
  const Bytes real001 = {30, 0x0a, 0x00, 0x1f};  // 0.001
  const Bytes realE3 = {30, 0x1c, 0x3f};         // 1E-3
  // Builds the six operands a 0 0 d 0 0 and the operator 12 7, FontMatrix. A byte of 139 encodes
  // 0, 141 encodes 2 and 142 encodes 3.
  auto matrix = [](const Bytes& a, const Bytes& d) {
    Bytes t = a;
    for (int i = 0; i < 2; ++i) t.push_back(139);
    t.insert(t.end(), d.begin(), d.end());
    for (int i = 0; i < 2; ++i) t.push_back(139);
    t.insert(t.end(), {12, 7});
    return t;
  };
  Bytes manyOperands;
  for (int i = 0; i < 98; ++i) manyOperands.push_back(139);
  manyOperands.push_back(13);
  struct Case {
    const char* name;
    Bytes topExtra;
    // The predefined ISOAdobe charset names SIDs 0 to 228, so 229 glyphs fit and one more has no
    // name.
    uint32_t glyphs;
    uint8_t headerSize;
    EngineResult code;
    // The expected values fit 1 / a rounded: a scale of 2 gives 0.5 and so 1, while a scale of 3
    // gives 0 units, which is refused.
    uint16_t unitsPerEm;
  } cases[] = {
      {"plain", {}, 2, 4, 0, 1000},
      {"header of five bytes", {}, 2, 5, 0, 1000},
      {"FontMatrix 0.001", matrix(real001, real001), 2, 4, 0, 1000},
      {"FontMatrix 1E-3", matrix(realE3, realE3), 2, 4, 0, 1000},
      {"FontMatrix 1/2048", matrix({30, 0x0a, 0x00, 0x04, 0x88, 0x28, 0x12, 0x5f}, {30, 0x0a, 0x00, 0x04, 0x88, 0x28, 0x12, 0x5f}), 2, 4, 0, 2048},
      {"FontMatrix scaling by 2", matrix({141}, {141}), 2, 4, 0, 1},
      {"FontMatrix scaling by 3", matrix({142}, {142}), 2, 4, kErrFontDict, 0},
      {"229 glyphs of ISOAdobe", {}, 229, 4, 0, 1000},
      {"230 glyphs of ISOAdobe", {}, 230, 4, kErrFontDict, 0},
      {"charstring type 3", {142, 12, 6}, 2, 4, kErrUnknownCharstring, 0},
      {"98 DICT operands", manyOperands, 2, 4, kErrStackOverflow, 0},
      {"FontBBox without operands", {5}, 2, 4, 0, 1000},
      {"ROS with two operands", {139, 139, 12, 30}, 2, 4, kErrStackUnderflow, 0},
      {"real running past the DICT", {30, 0x11}, 2, 4, kErrFontDict, 0},
  };
  for (const Case& c : cases) {
    CffSpec spec;
    spec.topExtra = c.topExtra;
    spec.headerSize = c.headerSize;
    for (uint32_t g = 0; g < c.glyphs; ++g) spec.charStrings.push_back(Type2().N(g).Op(14).bytes());
    Parsed p;
    Parse(zizi_test::BuildCff(spec), &p);
    EXPECT_EQ(p.parse, c.code) << c.name;
    if (c.code == 0) {
      EXPECT_EQ(p.parser->TopDict().unitsPerEm, c.unitsPerEm) << c.name;
    }
  }
  // Charstring type 1 parses but measures nothing.
  CffSpec stub;
  // 140 encodes 1, and 12 6 is CharstringType. The refusal comes from GetGlyph, not from Parse.
  stub.topExtra = {140, 12, 6};
  stub.charStrings = {Type2().Op(14).bytes(), Type2().Op(14).bytes()};
  Parsed p;
  Parse(zizi_test::BuildCff(stub), &p);
  ASSERT_EQ(p.parse, 0);
  try {
    p.parser->GetGlyph(1);
    ADD_FAILURE() << "measured";
  } catch (const CDrvException& e) {
    EXPECT_EQ(e.Code(), kErrCharstringStub);
  }
  // INDEXes whose offsets fall back or leave the program.
  struct Raw {
    const char* name;
    Bytes bytes;
  } raws[] = {{"offsets out of order", {1, 0, 4, 1, 0, 2, 1, 1, 5, 3, 'a', 'b', 'c', 'd', 0, 0, 0, 0, 0, 0}},
              {"offset beyond the program", {1, 0, 4, 1, 0, 1, 1, 1, 200, 'a', 0, 0, 0, 0, 0, 0}},
              {"first offset not 1", {1, 0, 4, 1, 0, 1, 1, 2, 3, 'a', 'b', 0, 0, 0, 0, 0, 0}},
              {"offset size 5", {1, 0, 4, 5, 0, 1, 5, 1, 2, 'a', 0, 0, 0, 0, 0, 0}},
              {"version 2", {2, 0, 4, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
              {"cut header", {1, 0}}};
  for (const Raw& r : raws) {
    Parsed q;
    Parse(r.bytes, &q);
    EXPECT_EQ(q.parse, kErrFontDict) << r.name;
  }
}

// WriteGlyphNames merges the font's names into the list already in the stream and rewrites it
// there.
TEST(CffParser, CharSetTextMerged) {
  auto sid = [](const char* name) {
    for (int i = 0; i <= 378; ++i)
      if (const char* s = CffStandardString(i); s != nullptr && std::strcmp(s, name) == 0) return static_cast<uint16_t>(i);
    return uint16_t{0};
  };
  CffSpec spec;
  spec.charset = {sid("B"), sid("C")};
  spec.charStrings = {Type2().Op(14).bytes(), Type2().Op(14).bytes(), Type2().Op(14).bytes()};
  Parsed p;
  Parse(zizi_test::BuildCff(spec), &p);
  ASSERT_EQ(p.parse, 0);
  struct Case {
    const char* text;
    // B is in both lists but appears once, and .notdef is dropped. Text that is not purely a list
    // of names, as with (x), is discarded whole, leaving only the font's B and C.
    const char* merged;
  } cases[] = {{"/A/B", "/A/B/C"}, {"/A (x)", "/B/C"}, {"/.notdef/A", "/A/B/C"}};
  for (const Case& c : cases) {
    CStream s(64);
    s.Write(c.text, static_cast<uint32_t>(std::strlen(c.text)));
    p.parser->WriteGlyphNames(s);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.GetPointerAt(0)), s.GetBufferSize()), c.merged) << c.text;
  }
}

}  // namespace
}  // namespace ZADADU
