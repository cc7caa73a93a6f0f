// The Type 1 parser on programs made here (every shape, intact and
// damaged) and on the installed URW fonts against their AFM files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "foundation/stream.h"
#include "fonts/font.h"
#include "fonts/font_errors.h"
#include "fonts/type1_parser.h"
#include "support/type1_builder.h"

namespace ZADADU {
namespace {

using zizi_test::BoxGlyph;
using zizi_test::Bytes;
using zizi_test::CharString;
using zizi_test::Type1Form;
using zizi_test::Type1Spec;

// Six small glyphs shared by the tests below. Their order matters: .notdef is 0, space 1, A 2, x
// 3, H 4 and Aacute 5, and later tests overwrite glyphs[2] and glyphs[3] by position. BoxGlyph's
// second number is the width read back later (667 for A), and its third is the top, from which the
// height metrics follow.
Type1Spec BasicSpec() {
  Type1Spec s;
  s.glyphs = {{".notdef", BoxGlyph(0, 250, 0).bytes()},
              {"space", CharString().N(0).N(278).Op(13).Op(14).bytes()},
              {"A", BoxGlyph(20, 667, 700).bytes()},
              {"x", BoxGlyph(10, 500, 480).bytes()},
              {"H", BoxGlyph(30, 722, 710).bytes()},
              {"Aacute", BoxGlyph(20, 667, 900).bytes()}};
  return s;
}

// Keeps the code of loading apart from the code of reading the font dictionary. When loading
// fails, dict stays at its initial 0, so a test has to look at load before a dict of 0 means
// anything.
struct Loaded {
  CType1Parser parser;
  FontMetrics metrics;
  EngineResult load = 0, dict = 0;
};

// Runs the steps in the order the parser needs: adopt the bytes, load, then read the dictionary.
// Each step runs only if the one before gave 0, so the first failure is the code that stays. The
// parser gets a copy, which leaves the caller's program intact for comparison.
void Load(const Bytes& program, Loaded* out) {
  out->load = out->parser.AdoptProgram(Bytes(program));
  if (out->load == 0) out->load = out->parser.Load();
  if (out->load == 0) out->dict = out->parser.ParseFontDict(&out->metrics);
}

// Returns the clear part followed directly by the encrypted part, with their lengths in the two
// outputs. The string is built from pointer and size because the encrypted bytes may contain
// zeros. EXPECT is used since gtest's ASSERT macros cannot stand in a function that returns a
// value.
std::string Segments(CType1Parser& parser, uint32_t* clear, uint32_t* encrypted) {
  CStream out(64);
  EXPECT_EQ(parser.GetSegments(out, clear, encrypted), 0);
  return std::string(reinterpret_cast<const char*>(out.GetPointerAt(0)), out.GetBufferSize());
}

// A missing glyph gives -1, which keeps it apart from a glyph of width 0; the AFM comparison
// relies on this to skip names the program lacks.
int32_t WidthOf(const CType1Parser& p, const char* name) {
  const int32_t i = p.FindGlyphIndex(name);
  return i < 0 ? -1 : p.GetGlyphs()[i].widthX;
}

// Every shape of one program gives the same glyphs and the same embedded
// segments: the clear part ending in one LF, then the binary encrypted
// part without segment headers or trailer.
TEST(Type1Parser, ShapesGiveTheSameProgram) {
  // The raw binary form serves as the reference: it has no segment headers and no hex digits, so
  // its bytes up to the trailer are just what each of the other forms must be reduced to.
  const Type1Spec base = BasicSpec();
  Type1Spec binary = base;
  binary.form = Type1Form::kBinary;
  const Bytes raw = zizi_test::BuildType1(binary);
  const std::string rawText(raw.begin(), raw.end());
  // The 6 steps over "eexec" and its LF, so this offset is also the length of the clear part.
  const size_t eexec = rawText.find("eexec\n") + 6;
  // The trailer starts at its first row of 64 zeros; the cut is made there, so neither zeros nor
  // cleartomark belong to the expected output.
  const size_t trailer = rawText.find(std::string(64, '0'));
  const std::string expected = rawText.substr(0, trailer);

  struct Case {
    const char* name;
    Type1Form form;
    int32_t segments;
  } cases[] = {{"pfb", Type1Form::kPfb, 1},
               {"pfb in three binary segments", Type1Form::kPfb, 3},
               {"pfa", Type1Form::kPfa, 1},
               {"raw binary", Type1Form::kBinary, 1}};
  for (const Case& c : cases) {
    Type1Spec spec = base;
    spec.form = c.form;
    // With 3, the encrypted part is spread over several PFB segments, and the parser has to join
    // them without leaving a header in between.
    spec.binarySegments = c.segments;
    Loaded l;
    Load(zizi_test::BuildType1(spec), &l);
    ASSERT_EQ(l.load, 0) << c.name;
    ASSERT_EQ(l.dict, 0) << c.name;
    EXPECT_EQ(l.parser.GetGlyphs().size(), 6u) << c.name;
    EXPECT_EQ(WidthOf(l.parser, "A"), 667) << c.name;
    EXPECT_EQ(WidthOf(l.parser, "space"), 278) << c.name;
    EXPECT_EQ(l.metrics.Weight, 400) << c.name;
    EXPECT_EQ(l.metrics.FontBBox[1], -200) << c.name;
    uint32_t clear = 0, encrypted = 0;
    const std::string out = Segments(l.parser, &clear, &encrypted);
    EXPECT_EQ(clear, eexec) << c.name;
    EXPECT_EQ(clear + encrypted, expected.size()) << c.name;
    // Compared inside EXPECT_TRUE so that a mismatch does not print two long binary strings.
    EXPECT_TRUE(out == expected) << c.name;
  }
}

TEST(Type1Parser, ClearPartEndingInCrLfEndsInOneLf) {
  Type1Spec spec = BasicSpec();
  spec.clearLineEnd = "\r\n";
  const Bytes pfb = zizi_test::BuildType1(spec);
  Loaded l;
  Load(pfb, &l);
  ASSERT_EQ(l.load, 0);
  uint32_t clear = 0, encrypted = 0;
  const std::string out = Segments(l.parser, &clear, &encrypted);
  // A PFB segment header is a marker byte, a type byte and a four-byte little-endian length. The
  // two low bytes are enough here because the clear part is shorter than 65536 bytes.
  const uint32_t segment = pfb[2] | pfb[3] << 8;
  // CR LF shrinks to a single LF, so the clear length is one byte less than the segment length
  // stored in the file.
  EXPECT_EQ(clear, segment - 1);
  EXPECT_EQ(out.substr(clear - 6, 6), "eexec\n");
}

TEST(Type1Parser, LenIVVariantsRoundTrip) {
  // lenIV is the number of lead bytes in front of each encrypted charstring: 4 is the format's
  // default, 0 means none, and -1 marks charstrings that are not encrypted at all.
  for (int32_t lenIV : {-1, 0, 4}) {
    Type1Spec spec = BasicSpec();
    spec.lenIV = lenIV;
    spec.form = Type1Form::kBinary;
    const Bytes raw = zizi_test::BuildType1(spec);
    Loaded l;
    Load(raw, &l);
    ASSERT_EQ(l.load, 0) << lenIV;
    EXPECT_EQ(l.parser.GetLenIV(), lenIV);
    EXPECT_EQ(WidthOf(l.parser, "A"), 667) << lenIV;
    uint32_t clear = 0, encrypted = 0;
    const std::string out = Segments(l.parser, &clear, &encrypted);
    // The raw form has no headers, so the output must equal the first clear + encrypted bytes of
    // the input; a changed lead byte or charstring would show here.
    EXPECT_EQ(out, std::string(raw.begin(), raw.begin() + clear + encrypted)) << lenIV;
  }
}

TEST(Type1Parser, CodesFromNamedAndOwnEncodings) {
  {
    Loaded l;
    Load(zizi_test::BuildType1(BasicSpec()), &l);
    ASSERT_EQ(l.load, 0);
    std::unique_ptr<CGlyphMap> map;
    ASSERT_EQ(l.parser.BuildGlyphTable(&map), 0);
    EXPECT_EQ(l.metrics.Symbolic, 0);
    // 0xC1 is the Unicode value of Aacute, whereas StandardEncoding gives that code to grave.
    // Finding Aacute therefore shows that the lookup does not use StandardEncoding codes.
    const uint16_t aacute = map->LookupGlyph(0xC1);
    EXPECT_EQ(l.parser.GetGlyphs()[aacute].name, "Aacute");
    EXPECT_EQ(l.parser.GetGlyphs()[map->LookupGlyph('A')].name, "A");
    EXPECT_EQ(map->GetGlyphWidth(map->LookupGlyph('A')), 667u);
    EXPECT_FALSE(map->UsesPrivateArea());
    // A reaches 700 and H 710, so a cap height of 710 can only come from H; the x height of 480 is
    // the top of x.
    l.parser.GetMetrics(&l.metrics);
    EXPECT_EQ(l.metrics.CapHeight, 710);  // the top of H
    EXPECT_EQ(l.metrics.XHeight, 480);
    EXPECT_EQ(l.metrics.UnderlinePosition, -120);
    EXPECT_EQ(l.metrics.StrikeoutSize, 60);
  }
  // The rows cover three ways to write an encoding. In the literal array the position is the code,
  // so A is 2 and the range is 0 to 3, with .notdef counted. In the second, 8#101 is octal for 65,
  // and the .notdef loop does not widen the range of 32 to 201. In the third a single entry makes
  // first and last both 66.
  struct Case {
    const char* encoding;
    uint8_t first, last;
    int32_t codeOfA;
  } cases[] = {
      {"[/.notdef /space /A /x] readonly def", 0, 3, 2},
      {"256 array\n0 1 255 {1 index exch /.notdef put} for\ndup 32 /space put\ndup 8#101 /A put\n"
       "dup 201 /Aacute put\nreadonly def",
       32, 201, 65},
      {"256 array\ndup 66 /A put\nreadonly def", 66, 66, 66},
  };
  for (const Case& c : cases) {
    Type1Spec spec = BasicSpec();
    spec.encoding = c.encoding;
    Loaded l;
    Load(zizi_test::BuildType1(spec), &l);
    ASSERT_EQ(l.load, 0) << c.encoding;
    ASSERT_EQ(l.dict, 0) << c.encoding;
    EXPECT_EQ(l.metrics.Symbolic, 1);
    EXPECT_EQ(l.parser.GetFirstCode(), c.first) << c.encoding;
    EXPECT_EQ(l.parser.GetLastCode(), c.last) << c.encoding;
    std::unique_ptr<CGlyphMap> map;
    ASSERT_EQ(l.parser.BuildGlyphTable(&map), 0);
    // A font with its own encoding has its codes in the private area at U+F000, so code 65 is
    // looked up as 0xF041.
    EXPECT_EQ(l.parser.GetGlyphs()[map->LookupGlyph(0xF000u | c.codeOfA)].name, "A") << c.encoding;
  }
  // The loop fills all codes with .notdef and no entry follows, so no code leads to a real glyph.
  // The refusal comes from reading the dictionary, not from loading.
  Type1Spec bad = BasicSpec();
  bad.encoding = "256 array\n0 1 255 {1 index exch /.notdef put} for\nreadonly def";
  Loaded l;
  Load(zizi_test::BuildType1(bad), &l);
  EXPECT_EQ(l.dict, kErrBadEncoding);
}

TEST(Type1Parser, RadixNumbersAndWeights) {
  // Octal 101 is 64 + 1 = 65, and Z and z both count as 35, which makes Zz 35 * 36 + 35 = 1295.
  // Bases 1 and 37 lie outside 2 to 36 and give 0. Sixteen z digits exceed 32 bits and stop at
  // INT32_MAX instead of wrapping.
  struct Radix {
    const char* digits;
    int32_t base, value;
  } radix[] = {{"101", 8, 65}, {"ff", 16, 255}, {"Zz", 36, 35 * 36 + 35}, {"12", 1, 0}, {"12", 37, 0},
               {"zzzzzzzzzzzzzzzz", 36, INT32_MAX}};
  for (const Radix& r : radix) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(r.digits);
    EXPECT_EQ(ParseRadixNumber(&p, p + std::strlen(r.digits), r.base), r.value) << r.digits;
  }
  // The match is case-sensitive: Semibold gives 500 but SemiBold 600. Blanks inside the
  // parentheses are ignored, and an unknown word such as Fat gives 0.
  struct Weight {
    const char* text;
    int32_t value;
  } weights[] = {{"(Fat)", 0}, {"(Semibold)", 500}, {"(SemiBold)", 600}, {"( Bold )", 700}, {"(Thin)", 100}};
  for (const Weight& w : weights) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(w.text);
    EXPECT_EQ(ParseType1Weight(&p, p + std::strlen(w.text)), w.value) << w.text;
  }
}

TEST(Type1Parser, NamesAndStyleForTheFinder) {
  // The program is made bold, slanted and fixed-pitch, which the record must show as style 3 and
  // fixedPitch 1. The #20 in the font name is an escaped space, and it is gone from fullName.
  Type1Spec spec = BasicSpec();
  spec.weight = "Bold";
  spec.italicAngle = "-12.5";
  spec.fixedPitch = true;
  spec.fontName = "Zizi#20Test-BoldItalic";
  const Bytes pfb = zizi_test::BuildType1(spec);
  FontRecord record;
  CStream whole(64);
  whole.Write(pfb.data(), static_cast<uint32_t>(pfb.size()));
  uint32_t clear = 0, encrypted = 0;
  ASSERT_EQ(CType1Parser::ParseProgram(&record, pfb.data(), static_cast<uint32_t>(pfb.size()), &whole, &clear,
                                       &encrypted),
            0);
  ASSERT_EQ(record.names.size(), 1u);
  EXPECT_EQ(record.names[0], u"Zizi Test");
  EXPECT_EQ(record.fullName, "ZiziTest-BoldItalic");
  EXPECT_EQ(record.style, 3);
  EXPECT_EQ(record.fixedPitch, 1);
  EXPECT_EQ(record.recordKind, kFontRecordType1);
  EXPECT_GT(encrypted, 0u);

  // A file too short for its trailer gives 0, never a wrapped length.
  const std::string small = "%!PS-AdobeFont-1.0: X\n/FontName /X def\ncurrentfile eexec\n" + std::string(40, '0') +
                            "cleartomark\n";
  CStream shortStream(64);
  shortStream.Write(small.data(), static_cast<uint32_t>(small.size()));
  FontRecord other;
  ASSERT_EQ(CType1Parser::ParseProgram(&other, reinterpret_cast<const uint8_t*>(small.data()),
                                       static_cast<uint32_t>(small.size()), &shortStream, &clear, &encrypted),
            0);
  // After the eexec line come 40 zeros and the 12 bytes of cleartomark with its LF, 52 in all. A
  // full trailer has 512 zeros, so taking its length from 52 in unsigned arithmetic would wrap.
  EXPECT_EQ(encrypted, 0u);
  // The program has no /FamilyName, yet a family name is still delivered: X, as its header line
  // and /FontName give it.
  EXPECT_EQ(other.names[0], u"X");
}

// Width operands are rewritten in their own number form.
TEST(Type1Parser, WidthRewriteKeepsTheNumberForm) {
  Type1Spec spec = BasicSpec();
  // The glyphs differ in how the width operand is stored. A charstring number takes one byte from
  // -107 to 107, two bytes for magnitudes 108 to 1131, and five bytes for a full 32-bit value.
  spec.glyphs.push_back({"one", CharString().N(0).N(100).Op(13).Op(14).bytes()});
  spec.glyphs.push_back({"two", CharString().N(0).N(500).Op(13).Op(14).bytes()});
  spec.glyphs.push_back({"five", CharString().N(0).N5(500).Op(13).Op(14).bytes()});
  spec.glyphs.push_back({"big", CharString().N(0).N5(500).Op(13).Op(14).bytes()});
  // Op(256 + n) writes the escaped operator 12 n. Here it is sbw, which takes a side bearing point
  // and a width vector, so the width is the third operand, not the second as with hsbw.
  spec.glyphs.push_back({"sb", CharString().N(0).N(0).N(300).N(0).Op(256 + 7).Op(14).bytes()});
  // The limits follow from the stored form: 107 still fits one byte but 108 does not, and 1131 is
  // the last two-byte value. 107 is refused for the two-byte glyph since that form starts at 108.
  // A five-byte operand takes 3000 and 70000 alike.
  struct Case {
    const char* glyph;
    int32_t width, ok;
  } cases[] = {{"one", 107, 1}, {"one", 108, 0}, {"two", 1131, 1}, {"two", 107, 0}, {"five", 3000, 1}, {"big", 70000, 1},
               {"sb", 250, 1}};
  // This is seac, with 65 for the base and 202 for the accent, the StandardEncoding codes of A and
  // ring. Aring sets no width of its own, and the ring added next is 333 wide, so a width taken
  // from the accent would be noticed.
  spec.glyphs.push_back({"Aring", CharString().N(20).N(0).N(0).N(65).N(202).Op(256 + 6).bytes()});
  spec.glyphs.push_back({"ring", BoxGlyph(0, 333, 100).bytes()});
  for (const Case& c : cases) {
    // Each row loads the program afresh, because a successful rewrite changes the parser's copy.
    Loaded l;
    Load(zizi_test::BuildType1(spec), &l);
    ASSERT_EQ(l.load, 0);
    const int32_t i = l.parser.FindGlyphIndex(c.glyph);
    ASSERT_GE(i, 0);
    EXPECT_EQ(l.parser.SetGlyphWidth(static_cast<uint32_t>(i), c.width), c.ok) << c.glyph << " " << c.width;
    if (c.ok) {
      // Measured again from the rewritten program.
      uint32_t clear = 0, encrypted = 0;
      const std::string out = Segments(l.parser, &clear, &encrypted);
      Loaded again;
      // The written segments form a raw binary program without a trailer, which the parser must
      // accept as input again.
      Load(Bytes(out.begin(), out.end()), &again);
      ASSERT_EQ(again.load, 0);
      // The operand 70000 is written in full, but a measured width is capped at 32767, so that is
      // what the second load reports.
      EXPECT_EQ(WidthOf(again.parser, c.glyph), std::min(c.width, 32767)) << c.glyph;
    }
  }
  // The accented glyph has its base's width and its rewrite goes there.
  Loaded l;
  Load(zizi_test::BuildType1(spec), &l);
  ASSERT_EQ(l.load, 0);
  EXPECT_EQ(WidthOf(l.parser, "Aring"), 667);
  EXPECT_EQ(l.parser.SetGlyphWidth(static_cast<uint32_t>(l.parser.FindGlyphIndex("Aring")), 600), 1);
  // The program has 13 glyphs, so index 99 is out of range and must be answered with 0.
  EXPECT_EQ(l.parser.SetGlyphWidth(99, 600), 0);
}

// Accented glyphs whose base or accent leads back to themselves end at
// the nesting limit.
TEST(Type1Parser, AccentCyclesEnd) {
  // The last two seac operands are StandardEncoding codes: 65 is A and 120 is x. In the first
  // program A names itself as both base and accent; in the second A leads to x and x back to A, a
  // cycle that a check for direct self-reference alone would miss.
  Type1Spec self = BasicSpec();
  self.glyphs[2].charString = CharString().N(0).N(0).N(0).N(65).N(65).Op(256 + 6).bytes();  // A on A
  Type1Spec pair = BasicSpec();
  pair.glyphs[2].charString = CharString().N(0).N(0).N(0).N(120).N(65).Op(256 + 6).bytes();  // A on x
  pair.glyphs[3].charString = CharString().N(0).N(0).N(0).N(65).N(120).Op(256 + 6).bytes();  // x on A
  for (const Type1Spec& spec : {self, pair}) {
    Loaded c;
    Load(zizi_test::BuildType1(spec), &c);
    // The code is in load, not dict: the composites are already followed while the program loads.
    EXPECT_EQ(c.load, kErrStackOverflow);
  }
}

// Damaged programs give the parser's codes and never read out of bounds.
TEST(Type1Parser, DamagedPrograms) {
  struct Case {
    const char* name;
    Bytes charString;
    std::vector<Bytes> subrs;
    EngineResult code;
  };
  // Nine subrs, of which each but the last calls the next 200 times. The nesting stays within the
  // ten levels the Type 1 format allows, yet the last one would run 200^8 times, about 2.6e18.
  // Only a limit on the total work ends this, which is why its code differs from that of the
  // recursive subr.
  std::vector<Bytes> loopSubrs;
  for (int level = 0; level < 9; ++level) {
    CharString s;
    for (int k = 0; k < 200; ++k) {
      if (level + 1 < 9)
        s.N(level + 1).Op(10);
      else
        s.N(1).Op(256 + 17);
    }
    s.Op(11);
    loopSubrs.push_back(s.bytes());
  }
  // hsbw clears the operand stack, so the 32 numbers after it must overflow by themselves; the
  // Type 1 format provides for 24 entries.
  CharString overflow;
  overflow.N(0).N(500).Op(13);
  for (int i = 0; i < 32; ++i) overflow.N(1);
  // Most rows start with a valid hsbw, so the fault is met after a width is known. Bytes 248 and
  // 255 open a two-byte and a five-byte number that the charstring's end cuts off. The last row
  // must load: its coordinates add up beyond 32 bits, and INT32_MIN divided by -1 gives 2^31, one
  // more than INT32_MAX, yet neither counts as an error.
  std::vector<Case> cases = {
      {"unknown operator", CharString().N(0).N(500).Op(13).Op(2).bytes(), {}, kErrFontDict},
      {"stack overflow", overflow.bytes(), {}, kErrStackOverflow},
      {"hsbw with one operand", CharString().N(500).Op(13).bytes(), {}, kErrStackUnderflow},
      {"callsubr beyond the Subrs", CharString().N(0).N(500).Op(13).N(3).Op(10).bytes(), {}, kErrType1Read},
      {"recursive subr", CharString().N(0).N(500).Op(13).N(0).Op(10).bytes(),
       {CharString().N(0).Op(10).bytes()}, kErrStackOverflow},
      {"subr calls beyond the budget", CharString().N(0).N(500).Op(13).N(0).Op(10).Op(14).bytes(), loopSubrs,
       kErrFontDict},
      {"flex without its pops", CharString().N(0).N(500).Op(13).N(1).N(2).N(3).N(3).N(0).Op(256 + 16).Op(14).bytes(),
       {}, kErrFontDict},
      {"unknown othersubr", CharString().N(0).N(500).Op(13).N(0).N(7).Op(256 + 16).Op(14).bytes(), {}, kErrFontDict},
      {"division by zero", CharString().N(0).N(500).Op(13).N(1).N(0).Op(256 + 12).bytes(), {}, kErrType1Read},
      {"no width", CharString().N(0).N(0).Op(21).bytes(), {}, kErrFontDict},
      {"two-byte number cut", CharString().N(0).N(500).Op(13).Raw({248}).bytes(), {}, kErrType1Read},
      {"five-byte number cut", CharString().N(0).N(500).Op(13).Raw({255, 1}).bytes(), {}, kErrFontDict},
      {"huge coordinates", CharString().N(0).N(500).Op(13).N5(INT32_MAX).N5(INT32_MAX).Op(5).N5(INT32_MAX)
                               .N5(INT32_MAX).Op(5).N5(INT32_MIN).N5(INT32_MAX).N5(INT32_MAX).N5(INT32_MAX)
                               .N5(INT32_MAX).N5(INT32_MAX).Op(8).N5(INT32_MIN).N(-1).Op(256 + 12).Op(14).bytes(),
       {}, 0},
  };
  for (const Case& c : cases) {
    Type1Spec spec = BasicSpec();
    // Only A is replaced. The other five glyphs stay valid, so the code can come only from this
    // charstring or the subrs it calls.
    spec.glyphs[2].charString = c.charString;
    spec.subrs = c.subrs;
    spec.fontBBox = "{0 0 0 0}";  // measured
    Loaded l;
    Load(zizi_test::BuildType1(spec), &l);
    EXPECT_EQ(l.load, c.code) << c.name;
  }
}

TEST(Type1Parser, DamagedStructure) {
  const Bytes good = zizi_test::BuildType1(BasicSpec());
  struct Case {
    const char* name;
    Bytes program;
    EngineResult code;
  };
  Bytes truncatedPfb(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  Bytes badSegment = good;
  // Bytes 2 to 4 are the low three bytes of the first segment's length, which becomes at least
  // 16777215, far beyond the file.
  badSegment[2] = 0xFF;
  badSegment[3] = 0xFF;
  badSegment[4] = 0xFF;
  Type1Spec blend = BasicSpec();
  // The text runs on past the box and so plants a /Blend entry in the font dictionary, the mark of
  // a multiple master font.
  blend.fontBBox = "{0 0 0 0} def /Blend 3 dict def /X";
  std::vector<Case> cases = {
      {"segment beyond the file", badSegment, kErrType1Read},
      {"cut in half", truncatedPfb, kErrType1Read},
      {"no header", Bytes{'h', 'e', 'l', 'l', 'o'}, kErrType1Read},
      {"multiple master", zizi_test::BuildType1(blend), kErrMultipleMaster},
  };
  for (const Case& c : cases) {
    Loaded l;
    Load(c.program, &l);
    // Some damage is found while loading and some only in the dictionary. Error codes are
    // negative, so this takes the load code if there is one and the dictionary code otherwise.
    EXPECT_EQ(l.load < 0 ? l.load : l.dict, c.code) << c.name;
  }
  // A charstring count of 0 or beyond 65535, and charstring lengths beyond
  // the program, in the decrypted private part.
  for (const char* count : {"0", "70000"}) {
    Type1Spec spec = BasicSpec();
    // The raw form is needed here: the edited count can make the private part longer, and a PFB
    // segment length would then no longer match.
    spec.form = Type1Form::kBinary;
    Bytes b = zizi_test::BuildType1(spec);
    // Rebuild with the edited count: decrypt, edit, encrypt.
    std::string text(b.begin(), b.end());
    const size_t start = text.find("eexec\n") + 6;
    const size_t stop = text.find(std::string(64, '0'));
    std::vector<uint8_t> priv(b.begin() + static_cast<long>(start), b.begin() + static_cast<long>(stop));
    EexecDecrypt(priv.data(), priv.size());
    std::string p(priv.begin(), priv.end());
    // The 6 is the number of glyphs in BasicSpec, and the 14 below is the length of this search
    // text; both must follow if the spec gains a glyph or a count of two digits.
    const size_t at = p.find("/CharStrings 6");
    p.replace(at, 14, std::string("/CharStrings ") + count);
    std::vector<uint8_t> again(p.begin(), p.end());
    // The whole part is encrypted anew, because in eexec each cipher byte feeds into the key for
    // the next; patching only the digits would garble what follows.
    EexecEncrypt(again.data(), again.size());
    Bytes program(b.begin(), b.begin() + static_cast<long>(start));
    program.insert(program.end(), again.begin(), again.end());
    program.insert(program.end(), b.begin() + static_cast<long>(stop), b.end());
    Loaded l;
    Load(program, &l);
    EXPECT_EQ(l.load, kErrType1Read) << count;
  }
}

// An embedded program of known lengths, as a PDF's font file holds it;
// lengths that take in the trailer's zeros lose them.
TEST(Type1Parser, EmbeddedProgramOfKnownLengths) {
  Loaded source;
  Load(zizi_test::BuildType1(BasicSpec()), &source);
  ASSERT_EQ(source.load, 0);
  uint32_t clear = 0, encrypted = 0;
  const std::string segments = Segments(source.parser, &clear, &encrypted);
  // A trailer row is 64 zeros and an LF, 65 bytes, so eight rows make the 520 used in the table
  // below. With cleartomark and its LF the trailer has 532 bytes.
  const std::string zeros = std::string(64, '0') + "\n";
  std::string trailer;
  for (int i = 0; i < 8; ++i) trailer += zeros;
  trailer += "cleartomark\n";
  // Counting the 520 trailer bytes as encrypted is tolerated. A trailer of 1000 or an encrypted
  // part 5000 too long reaches past the 532 bytes that really follow, and is refused.
  struct Case {
    const char* name;
    uint32_t clear, encrypted, trailer;
    EngineResult code;
  } cases[] = {{"exact", clear, encrypted, 0, 0},
               {"trailer counted as encrypted", clear, encrypted + 520, 0, 0},
               {"trailer beyond the program", clear, encrypted, 1000, kErrBufferShort},
               {"encrypted part beyond the program", clear, encrypted + 5000, 0, kErrBufferShort}};
  for (const Case& c : cases) {
    const std::string program = segments + trailer;
    CType1Parser parser;
    ASSERT_EQ(parser.AdoptProgram(Bytes(program.begin(), program.end())), 0);
    ASSERT_EQ(parser.LoadFromBuffer(c.clear, c.encrypted, c.trailer), c.code) << c.name;
    if (c.code != 0) continue;
    FontMetrics m;
    ASSERT_EQ(parser.ParseFontDict(&m), 0) << c.name;
    EXPECT_EQ(WidthOf(parser, "A"), 667) << c.name;
    uint32_t l1 = 0, l2 = 0;
    EXPECT_TRUE(Segments(parser, &l1, &l2) == segments) << c.name;
    // The length reported is the true one even in the row that passed 520 bytes too many, so the
    // zeros were dropped and not written out.
    EXPECT_EQ(l2, encrypted) << c.name;
  }
}

TEST(Type1Parser, CharSetTextMerged) {
  Loaded l;
  Load(zizi_test::BuildType1(BasicSpec()), &l);
  ASSERT_EQ(l.load, 0);
  // Names already in the text keep their place, and the missing ones are appended in program
  // order, without .notdef. Text that is not a plain list of names, such as one with a
  // parenthesis, is replaced by the full list, as is empty text.
  struct Case {
    const char* text;
    const char* merged;
  } cases[] = {{"/A/space", "/A/space/x/H/Aacute"}, {"/A (x)", "/space/A/x/H/Aacute"}, {"", "/space/A/x/H/Aacute"}};
  for (const Case& c : cases) {
    CStream s(64);
    s.Write(c.text, static_cast<uint32_t>(std::strlen(c.text)));
    ASSERT_EQ(l.parser.WriteGlyphNames(s), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.GetPointerAt(0)), s.GetBufferSize()), c.merged) << c.text;
  }
}

// ---- The installed URW fonts ----

std::map<std::string, int32_t> AfmWidths(const std::filesystem::path& afm) {
  std::map<std::string, int32_t> widths;
  std::ifstream in(afm);
  std::string line;
  while (std::getline(in, line)) {
    int code = 0, wx = 0;
    char name[64];
    // Lines that do not match all three fields, such as headers and kerning, are skipped. Glyphs
    // without a code have C -1 and are kept, since %d reads the sign. The 63 leaves room for the
    // terminating zero in name.
    if (std::sscanf(line.c_str(), "C %d ; WX %d ; N %63s", &code, &wx, name) == 3) widths[name] = wx;
  }
  return widths;
}

const char* const kUrwDir = "/usr/share/fonts/type1/urw-base35/";

TEST(Type1Parser, UrwFontsMeasureAsTheirAfm) {
  for (const char* face : {"NimbusSans-Regular", "NimbusRoman-Italic", "StandardSymbolsPS", "D050000L"}) {
    const std::filesystem::path t1 = std::string(kUrwDir) + face + ".t1";
    if (!std::filesystem::exists(t1)) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    std::ifstream in(t1, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Loaded l;
    Load(bytes, &l);
    ASSERT_EQ(l.load, 0) << face;
    ASSERT_EQ(l.dict, 0) << face;
    const auto widths = AfmWidths(std::string(kUrwDir) + face + ".afm");
    // A missing AFM file would give an empty map, and the loop below would then compare nothing.
    ASSERT_FALSE(widths.empty());
    int32_t compared = 0;
    for (const auto& [name, wx] : widths) {
      const int32_t w = WidthOf(l.parser, name.c_str());
      if (w < 0) continue;
      EXPECT_EQ(w, wx) << face << " " << name;
      ++compared;
    }
    // Names absent from the program are skipped above, so this lower bound keeps the test from
    // passing when hardly any name was found.
    EXPECT_GT(compared, 150) << face;
    // Written out unchanged.
    uint32_t clear = 0, encrypted = 0;
    const std::string out = Segments(l.parser, &clear, &encrypted);
    // The same offsets can be used in the file and in the output because these .t1 files have no
    // segment headers.
    EXPECT_EQ(out.substr(0, clear), std::string(bytes.begin(), bytes.begin() + clear)) << face;
    EXPECT_TRUE(out.substr(clear) == std::string(bytes.begin() + clear, bytes.begin() + clear + encrypted)) << face;
  }
}

// CFont set-up of a Type 1 program held in memory.
TEST(Type1Font, LoadsFromProgramBytes) {
  Type1Spec spec = BasicSpec();
  const Bytes pfb = zizi_test::BuildType1(spec);
  CFont font;
  ASSERT_EQ(font.SetProgramBytes(pfb.data(), static_cast<uint32_t>(pfb.size())), 0);
  CStream stream(64);
  stream.Write(pfb.data(), static_cast<uint32_t>(pfb.size()));
  CFont viaStream;
  ASSERT_EQ(viaStream.LoadFromStream(&stream, 0, 0, false, 2), 0);
  EXPECT_EQ(viaStream.GetFontType(), 3);
  EXPECT_TRUE(viaStream.IsType1Program());
  EXPECT_STREQ(viaStream.GetFontName(), "ZiziTest-Regular");
  ASSERT_EQ(viaStream.GetFamilyNames().size(), 1u);
  EXPECT_EQ(viaStream.GetFamilyNames()[0], u"Zizi Test");
  EXPECT_FALSE(viaStream.IsEmbedded());
  CGlyphMap* map = viaStream.GetGlyphMap();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->GetGlyphWidth(map->LookupGlyph('A')), 667u);
  EXPECT_EQ(viaStream.GetSpaceGlyphWidth(), 278);

  // Code page 22 is the symbol page, and this program has no symbol encoding of its own, so it
  // gets its own error; 40 and 64 share a code that differs from the one for 39.
  struct Refused {
    int32_t codePage;
    EngineResult code;
  } refused[] = {{39, FontCode(0xF7FFFF5D)}, {40, FontCode(0xF7FFFF35)}, {64, FontCode(0xF7FFFF35)},
                 {22, kErrNoSymbolEncoding}};
  for (const Refused& r : refused) {
    // Each attempt gets a new stream and font, so nothing left by a refused load can affect the
    // next row.
    CStream s(64);
    s.Write(pfb.data(), static_cast<uint32_t>(pfb.size()));
    CFont f;
    EXPECT_EQ(f.LoadFromStream(&s, 0, 0, false, r.codePage), r.code) << r.codePage;
  }
  // Code page 62 embeds even when embedding is not asked.
  CStream s(64);
  s.Write(pfb.data(), static_cast<uint32_t>(pfb.size()));
  CFont mac;
  ASSERT_EQ(mac.LoadFromStream(&s, 0, 0, false, 62), 0);
  EXPECT_TRUE(mac.IsEmbedded());
}

}  // namespace
}  // namespace ZADADU
