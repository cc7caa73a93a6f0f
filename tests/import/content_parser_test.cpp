// The content parser and the consumer base: operators delivered as calls,
// malformed operators, nesting, inline images and the saved states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "document/pdf.h"
#include "fonts/font.h"
#include "foundation/stream.h"
#include "images/imported_image.h"
#include "import/content_consumers.h"
#include "import/content_parser.h"
#include "import/decode_filters.h"
#include "import/filter_chain.h"
#include "import/filter_list.h"
#include "kestrova.h"
#include "output/page.h"
#include "import/unended_data.h"
#include "support/pdf_builder.h"

namespace zizi_test {
namespace {

using namespace ZADADU;

// Writes every call as a short line.
class Recorder final : public CContentConsumer {
 public:
  // The tests use this consumer in two ways: handed to a parser, it logs the calls the operators
  // make; used alone, it gives access to the base class's state handling.
  Recorder() : CContentConsumer(kConsumerCallback, nullptr) {}
  std::string log;
  // The runs point at text held elsewhere, so Show also copies the bytes into runTexts, which stay
  // comparable after the parse. Both describe the latest show call and not the whole parse.
  std::vector<TextRun> lastRuns;
  std::vector<std::string> runTexts;
  CPDFImage* image = nullptr;
  // Starts at -1 so that "no image came" differs from 0, the value an unfiltered image is
  // delivered with.
  int32_t imageFilter = -1;
  std::vector<uint8_t> imageData;

  void Put(const std::string& s) { log += s + ";"; }
  // %g keeps six significant digits, so 12345678901 is logged as 1.23457e+10. A test that needs
  // the exact value has to read State instead of the log. Bools and codes go through here too and
  // come out as plain integers.
  static std::string N(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
  }

  EngineResult SetShadingPattern(CPattern*, bool) override { Put("shpat"); return 0; }
  EngineResult BeginPattern(CPattern*) override { Put("pattern"); return 0; }
  EngineResult BeginForm(CPage*) override { Put("form"); return 0; }
  // The painting operator's code arrives with the clip, and no paint call follows: "W* f*" is
  // logged as "clip 1 8;" alone.
  EngineResult ClipPath(bool evenOdd, int32_t code) override {
    Put("clip " + N(evenOdd) + " " + N(code));
    return 0;
  }
  EngineResult PaintPath(int32_t code) override { Put("paint " + N(code)); return 0; }
  EngineResult DrawShading(CShading*) override { Put("sh"); return 0; }
  EngineResult DrawImage(CPDFImage* im, int32_t filterType, bool isInline) override {
    Put(std::string("image") + (isInline ? " inline" : ""));
    image = im;
    imageFilter = filterType;
    // The bytes are copied during the call because callers of Parse look at imageData after that
    // helper's document has been deleted.
    if (ImportedImage* part = ImportedPartIfAny(im); part != nullptr && part->data.GetBufferSize() > 0)
      imageData.assign(part->data.GetPointerAt(0), part->data.GetPointerAt(0) + part->data.GetBufferSize());
    return 0;
  }
  EngineResult MoveTo(double x, double y) override { Put("m " + N(x) + " " + N(y)); return 0; }
  EngineResult LineTo(double x, double y) override { Put("l " + N(x) + " " + N(y)); return 0; }
  EngineResult CurveTo(double, double, double, double, double, double) override { Put("c"); return 0; }
  void SetLineWidth(double w) override {
    Put("w " + N(w));
    // The base must still see the width, since tests read State.lineWidth and expect save and
    // restore to bring it back.
    CContentConsumer::SetLineWidth(w);
  }
  void SetDashPattern(const double* values, double phase, int32_t count) override {
    // An empty dash array comes with null values, which the log marks, so "[] 0 d" gives "d 0 0
    // null;". The values themselves are not logged.
    Put("d " + N(count) + " " + N(phase) + (values == nullptr ? " null" : ""));
  }
  void SetTextScaling(double s) override { Put("Tz " + N(s)); }
  EngineResult ShowText(const TextRuns& runs) override { return Show(runs, "Tj"); }
  EngineResult ShowTextArray(const TextRuns& runs) override { return Show(runs, "TJ"); }
  EngineResult Show(const TextRuns& runs, const char* what) {
    Put(what + std::string(" ") + N(static_cast<double>(runs.size())));
    lastRuns = runs;
    // Without the clear, the texts of a TJ would stay in front of those of the Tj after it.
    runTexts.clear();
    for (const TextRun& r : runs) runTexts.emplace_back(reinterpret_cast<const char*>(r.text), r.length);
    return 0;
  }
};

// Owns the library handle for one test and deletes it at scope end. A copy would delete the same
// handle twice, so pass it by reference.
struct Doc {
  Doc() : pdf(pdfNewPDF()) { pdfCreateNewPDFA(pdf, ""); }
  ~Doc() { pdfDeletePDF(pdf); }
  // The parser wants the internal document object, while the public functions take the handle;
  // both reach the same document.
  CPDF& D() { return *DocumentOf(pdf); }
  PPDF pdf;
};

// Holds copies, since the stream, the document and the default recorder are gone when Parse
// returns.
struct Parsed {
  EngineResult result;
  std::string log;
  std::string content;  // after the parse
};

// Runs one parse over a fresh document. With a consumer passed in, the local recorder hears
// nothing and the returned log is empty, so the caller has to read its own consumer's log.
Parsed Parse(const std::string& text, CContentConsumer* consumer = nullptr, const ResourceList* resources = nullptr,
             uint32_t flags = 0) {
  Doc doc;
  CStream content(64);
  content.Write(text.data(), static_cast<uint32_t>(text.size()));
  Recorder recorder;
  CContentParser parser(doc.D(), resources, &content, consumer != nullptr ? consumer : &recorder);
  parser.Flags = flags;
  const EngineResult r = parser.Parse();
  // The parser may write to its input, for instance to add missing restores or blank out names, so
  // the stream is read back after the parse and not before.
  std::string after(reinterpret_cast<const char*>(content.GetPointerAt(0)), content.GetBufferSize());
  return Parsed{r, recorder.log, after};
}

// Numbers(3) gives "1 2 3 ". The trailing space keeps the last number apart from whatever a case
// appends.
std::string Numbers(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += std::to_string(i) + " ";
  return s;
}

// One row of the table: the content, the code Parse must return and the exact log. Failing rows
// expect an empty log, so the bad operator must not reach the consumer.
struct OperatorCase {
  const char* name;
  std::string content;
  EngineResult result;
  std::string log;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the
// struct's raw bytes.
void PrintTo(const OperatorCase& c, std::ostream* os) { *os << c.name; }

class Operators : public ::testing::TestWithParam<OperatorCase> {};

TEST_P(Operators, DeliverCallsOrFail) {
  const OperatorCase& c = GetParam();
  const Parsed p = Parse(c.content);
  EXPECT_EQ(p.result, c.result) << c.content;
  EXPECT_EQ(p.log, c.log) << c.content;
}

// Operands are taken from the front: "1 2 3 l" draws to 1 2 and drops the 3. After 32 numbers a
// 33rd starts the list again, so w reads 5 and not 1. A dash array holds up to 32 values and fails
// at 33. The 400 nines are capped at 1e+100. Rectangles leave no trace in the log because Recorder
// does not override their call.
INSTANTIATE_TEST_SUITE_P(
    Parser, Operators,
    ::testing::Values(
        OperatorCase{"Empty", "", 0, ""},
        OperatorCase{"ExtraOperandsOfLine", "1 2 3 l", 0, "l 1 2;"},
        OperatorCase{"ExtraOperandsOfMove", "1 2 3 m", 0, "m 1 2;"},
        OperatorCase{"CurveShortOfOperands", "1 2 3 4 5 c", kBadContentOperator, ""},
        OperatorCase{"ThirtyThirdOperandRestartsTheStack", Numbers(32) + "5 w", 0, "w 5;"},
        OperatorCase{"DashOf32", "[" + Numbers(32) + "] 0 d", 0, "d 32 0;"},
        OperatorCase{"DashOf33", "[" + Numbers(33) + "] 0 d", kBadContentOperator, ""},
        OperatorCase{"EmptyDash", "[] 0 d", 0, "d 0 0 null;"},
        OperatorCase{"ClipEndingThePath", "0 0 1 1 re W n", 0, "clip 0 10;"},
        OperatorCase{"ClipWithStroke", "0 0 1 1 re W S", 0, "clip 0 1;"},
        OperatorCase{"EvenOddClipWithFill", "0 0 1 1 re W* f*", 0, "clip 1 8;"},
        OperatorCase{"ClipAtTheEnd", "W", kBadContentOperator, ""},
        OperatorCase{"StringOutsideText", "(abc) Tj", kBadContentOperator, ""},
        OperatorCase{"PositionOutsideText", "1 2 Td", kBadContentOperator, ""},
        OperatorCase{"ZeroScalingIgnored", "0 Tz 3 w", 0, "w 3;"},
        OperatorCase{"CloseBracketOutsideArray", "]", kBadContentOperator, ""},
        OperatorCase{"UnknownSecondCharacter", "1 Tq", kBadContentOperator, ""},
        OperatorCase{"BytesThatStartNoToken", "@ ~ 2 w", 0, "w 2;"},
        OperatorCase{"DigitsPastTheSharedParsersLimit", "12345678901 w", 0, "w 1.23457e+10;"},
        OperatorCase{"HugeOperandsStayFinite", std::string(400, '9') + " w", 0, "w 1e+100;"},
        OperatorCase{"CommentsSkipped", "% a\n%b\n2 w", 0, "w 2;"},
        OperatorCase{"RestoreWithoutSave", "Q", kUnbalancedRestore, ""},
        OperatorCase{"MissingResourcePassedOver", "/X0 Do 2 w", 0, "w 2;"}),
    [](const ::testing::TestParamInfo<OperatorCase>& info) { return std::string(info.param.name); });

// Operators naming what no resource carries draw nothing and the walk goes
// on; a parse with cpBlankMissingNames blanks them with their operands, and
// one without leaves the content as it is.
TEST(Parser, MissingNamesArePassedOverAndBlankedOnRequest) {
  // Each entry is the operator with its operands. The scn entry has three numbers before the name,
  // which must be blanked along with it.
  const char* const operators[] = {"/X0 Do", "/GS0 gs", "/Sh0 sh", "/CS0 cs", "/CS0 CS", "0.5 1 0 /P0 scn",
                                   "/P0 SCN"};
  for (const char* op : operators) {
    SCOPED_TRACE(op);
    const std::string text = std::string("1 w ") + op + " 2 w";
    for (uint32_t flags : {0u, static_cast<uint32_t>(cpBlankMissingNames)}) {
      // A page with no resources added gives the parser a list in which no name can be found.
      CPage page;
      Recorder recorder;
      const Parsed p = Parse(text, &recorder, &page.resources, flags);
      EXPECT_EQ(p.result, 0);
      EXPECT_EQ(recorder.log, "w 1;w 2;");
      // Blanking keeps the length: one space for each character, so everything behind the operator
      // stays at its offset.
      const std::string blanked = "1 w " + std::string(std::strlen(op), ' ') + " 2 w";
      EXPECT_EQ(p.content, flags != 0 ? blanked : text);
    }
  }
}

TEST(Parser, ExactIntegerOperands) {
  // 12345678901 exactly, not 1234567890.
  Recorder consumer;
  EXPECT_EQ(Parse("12345678901 w", &consumer).result, 0);
  // Compared through State, because the log's six digits could not tell this value from its
  // neighbours.
  EXPECT_EQ(consumer.State.lineWidth, 12345678901.0);
}

TEST(Parser, UnmatchedSavesAreClosedOnce) {
  // Two saves less one restore leave one open, so exactly one Q is added.
  const Parsed p = Parse("q q Q");
  EXPECT_EQ(p.result, 0);
  // The closing Q goes on a line of its own: glued to a last token it
  // would make another operator.
  EXPECT_EQ(p.content, "q q Q\nQ\n");
}

TEST(Parser, TextArrayRunsCarryTheirOffsets) {
  Doc doc;
  // The font is set on an open page, and through this call it becomes the document's first font,
  // which is fetched below.
  ASSERT_EQ(pdfAppend(doc.pdf), 1);
  ASSERT_GE(pdfSetFontA(doc.pdf, "Helvetica", 0, 10, 0, 2), 0);
  CFont* font = doc.D().fonts[0];
  CPage page;
  // The length 3 covers the name with its slash. The content's "/F1" finds the font through this
  // entry.
  ASSERT_EQ(page.AddNamedResource(font, "/F1", 3), 0);
  const std::string text = "BT /F1 10 Tf [(A) 120 (B)] TJ (C) Tj ET";
  CStream content(64);
  content.Write(text.data(), static_cast<uint32_t>(text.size()));
  Recorder recorder;
  CContentParser parser(doc.D(), &page.resources, &content, &recorder);
  EXPECT_EQ(parser.Parse(), 0);
  // The array counts two runs, not three: the number between the strings becomes the offset of the
  // second.
  EXPECT_EQ(recorder.log, "TJ 2;Tj 1;");
  // The Tj has replaced the TJ's runs in the recorder, which is why the array is parsed again on
  // its own below.
  ASSERT_EQ(recorder.runTexts.size(), 1u);
  EXPECT_EQ(recorder.runTexts[0], "C");
  // The TJ runs were A at 0 and B at 120 thousandths of the 10-point size.
  CStream again(64);
  const std::string tj = "BT /F1 10 Tf [(A) 120 (B)] TJ ET";
  again.Write(tj.data(), static_cast<uint32_t>(tj.size()));
  Recorder second;
  CContentParser p2(doc.D(), &page.resources, &again, &second);
  EXPECT_EQ(p2.Parse(), 0);
  ASSERT_EQ(second.lastRuns.size(), 2u);
  EXPECT_FLOAT_EQ(second.lastRuns[0].offset, 0);
  // 120 / 1000 x 10 = 1.2, with the sign as it stands in the array.
  EXPECT_FLOAT_EQ(second.lastRuns[1].offset, 1.2f);
  EXPECT_EQ(second.runTexts, (std::vector<std::string>{"A", "B"}));
}

TEST(Parser, InlineImageDataReferencedInPlace) {
  // 4 x 2 pixels of three 8-bit components need 24 bytes, so the data fill the rows exactly.
  std::string data(24, '\x7f');
  data[3] = 'E';  // an E in the data that no I follows
  const std::string text = "BI /W 4 /H 2 /BPC 8 /CS /RGB ID " + data + " EI 2 w";
  Doc doc;
  CStream content(64);
  content.Write(text.data(), static_cast<uint32_t>(text.size()));
  Recorder recorder;
  CContentParser parser(doc.D(), nullptr, &content, &recorder);
  EXPECT_EQ(parser.Parse(), 0);
  EXPECT_EQ(recorder.log, "image inline;w 2;");
  EXPECT_EQ(recorder.imageFilter, 0);
  EXPECT_EQ(std::string(recorder.imageData.begin(), recorder.imageData.end()), data);
}

// The result is the code expected in RefusedImage, not what Parse returns. The filter and decoded
// bytes are compared just for rows whose result is 0.
struct InlineCase {
  const char* name;
  std::string dict;
  std::string data;
  EngineResult result;
  int32_t filterType;
  std::string decoded;
};

void PrintTo(const InlineCase& c, std::ostream* os) { *os << c.name; }

class InlineImages : public ::testing::TestWithParam<InlineCase> {};

// A refused image is left out, its code kept for the caller, and the walk
// goes on behind its EI.
TEST_P(InlineImages, ReadOrRefused) {
  const InlineCase& c = GetParam();
  const std::string text = "BI " + c.dict + " ID " + c.data + " EI 2 w";
  Doc doc;
  CStream content(64);
  content.Write(text.data(), static_cast<uint32_t>(text.size()));
  Recorder recorder;
  CContentParser parser(doc.D(), nullptr, &content, &recorder);
  // A refused image does not fail the parse; its code has to be looked up in the consumer.
  EXPECT_EQ(parser.Parse(), 0);
  EXPECT_EQ(recorder.RefusedImage, c.result);
  // The "w 2" behind EI shows that the parser found its place again, whether or not the image was
  // delivered.
  EXPECT_EQ(recorder.log, c.result == 0 ? "image inline;w 2;" : "w 2;");
  if (c.result == 0) {
    EXPECT_EQ(recorder.imageFilter, c.filterType);
    EXPECT_EQ(std::string(recorder.imageData.begin(), recorder.imageData.end()), c.decoded);
  }
}

// Even at one bit a pixel, a 100 x 100 image needs 13 bytes a row and 1300 in all, so two bytes
// are refused. The indexed space with highest index 1 has two RGB entries, six palette bytes; a
// highest index of 256 is one past what a byte can select.
INSTANTIATE_TEST_SUITE_P(
    Parser, InlineImages,
    ::testing::Values(
        InlineCase{"HexFilterDecoded", "/W 2 /H 1 /BPC 8 /CS /G /F /AHx", "4142>", 0, kFilterASCIIHex, "AB"},
        InlineCase{"FilterArrayWithParms", "/W 2 /H 1 /BPC 8 /F [/AHx] /DP [null]", "4344>", 0, kFilterASCIIHex, "CD"},
        // Two 1-bit pixels take one byte: decoding stops there.
        InlineCase{"DecodedToTheRows", "/W 2 /H 1 /CS /G /F /AHx", "4142>", 0, kFilterASCIIHex, "A"},
        InlineCase{"IndexedSpace", "/W 1 /H 1 /BPC 8 /CS [/I /RGB 1 <FF000000FF00>]", "\x01", 0, 0, "\x01"},
        InlineCase{"NoSize", "/H 1 /CS /G", "x", kBadInlineImage, 0, ""},
        InlineCase{"DataPastTheEnd", "/W 100 /H 100 /CS /G", "xx", kBadInlineImage, 0, ""},
        InlineCase{"SidesPastThePixelCap", "/W 100000 /H 100000 /CS /G", "xx", kBadInlineImage, 0, ""},
        InlineCase{"UnknownFilter", "/W 1 /H 1 /F /Foo", "x", kUnknownInlineFilter, 0, ""},
        InlineCase{"UnknownSpace", "/W 1 /H 1 /CS /Lab", "x", kBadInlineColorSpace, 0, ""},
        InlineCase{"PaletteTooLong", "/W 1 /H 1 /CS [/I /RGB 256 <00>]", "x", kBadInlineColorSpace, 0, ""},
        InlineCase{"JBIG2Parameters", "/W 1 /H 1 /F /JBIG2Decode /DP << /JBIG2Globals 5 0 R >>", "x",
                   kUndefinedEnum, 0, ""}),
    [](const ::testing::TestParamInfo<InlineCase>& info) { return std::string(info.param.name); });

// Inline data whose filter finds no end of its own take nothing behind the
// image's EI: the record holds what lies before it (decoded, or as it
// stands when it cannot fill the rows), and the walk goes on behind it.
TEST(Parser, InlineDataEndAtTheirEI) {
  const std::string samples = Samples64();
  const std::string jpeg = GrayJpeg(0x90);
  // An empty string would make the last case's expected record empty, which the loop takes as "do
  // not compare".
  ASSERT_FALSE(jpeg.empty());
  // 8 x 8 samples of one byte need 64 bytes. The a85-short case holds 16, cannot fill the rows,
  // and is therefore expected still encoded.
  const std::string gray = "/W 8 /H 8 /BPC 8 /CS /G ";
  // 64 rows of 64 one-bit pixels take 8 bytes each, 512 in all, which is also the size limit
  // checked at the end of the loop.
  const std::string mask = "/W 64 /H 64 /IM true /F /CCF /DP << /K 0 /Columns 64 >>";
  struct Case {
    const char* name;
    std::string dict, data;
    std::string decoded;  // the record; empty: not compared (fax bits)
  } cases[] = {
      {"a85-short", gray + "/F /A85", A85(samples.substr(0, 16), false), A85(samples.substr(0, 16), false)},
      {"a85-whole", gray + "/F /A85", A85(samples, true), samples},
      {"run-length", gray + "/F /RL", RunLength(samples, false), samples},
      {"hex", gray + "/F /AHx", Hex(samples, false), samples},
      {"flate-flushed", gray + "/F /Fl", FlateFlushed(samples), samples},
      {"lzw", gray + "/F /LZW", LzwLiterals(samples, false), samples},
      {"fax-16-rows", mask, FaxWhiteRows(16, false), ""},
      {"fax-64-rows", mask, FaxWhiteRows(64, true), ""},
      {"a85-jpeg", gray + "/F [/A85 /DCT]", A85(jpeg, false), jpeg},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder recorder;
    // The operators behind EI are bait: if the image swallowed them, "paint 0" or "w 2" would be
    // missing from the log or "re f" would turn up in the record.
    EXPECT_EQ(Parse("BI " + c.dict + " ID " + c.data + "\nEI q 1 0 0 1 0 0 cm 0 0 1 1 re f Q 2 w", &recorder).result, 0);
    EXPECT_EQ(recorder.log, "image inline;paint 0;w 2;");
    const std::string record(recorder.imageData.begin(), recorder.imageData.end());
    if (!c.decoded.empty()) {
      EXPECT_EQ(record, c.decoded);
    }
    EXPECT_EQ(record.find("re f"), std::string::npos);
    EXPECT_LE(record.size(), 64u * 64 / 8);
  }
}

TEST(Parser, InterpolateBecomesACommentWhenAsked) {
  // The edit is made in place at equal length: the slash turns into a percent sign and the last
  // letter of "true" into a line end. That line end closes the comment, so ID is still read as an
  // operator.
  std::string text = "BI /W 1 /H 1 /CS /G /I true ID x EI";
  Doc doc;
  CStream content(64);
  content.Write(text.data(), static_cast<uint32_t>(text.size()));
  Recorder recorder;
  CContentParser parser(doc.D(), nullptr, &content, &recorder);
  // Flags have to be set before Parse runs.
  parser.Flags = cpCommentInterpolate;
  EXPECT_EQ(parser.Parse(), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(content.GetPointerAt(0)), content.GetBufferSize()),
            "BI /W 1 /H 1 /CS /G %I tru\n ID x EI");
}

// DecodeFilterChain as the inline images and image hand-outs use it.
TEST(FilterChain, FlagsAndMark) {
  // The result is not the output size: "4142" decodes to two bytes but gives 4, and stopping after
  // the first byte gives 2, which agrees with the hex digits read. With marking, decoded entries
  // turn into kFilterDecoded in the list; without it the list is unchanged. A status of 0 means no
  // filter is left to undo.
  struct Case {
    uint32_t flags;
    bool mark;
    std::vector<int32_t> filters;
    EngineResult result;
    int32_t status;
    std::vector<int32_t> after;
  } cases[] = {
      {0x80, true, {kFilterASCIIHex, kFilterFlate}, -1, kFilterFlate, {kFilterASCIIHex, kFilterFlate}},
      {0, true, {kFilterASCIIHex}, 4, 0, {kFilterDecoded}},
      // Unmarked, decoding stops once the 1 x 1 image's byte is out.
      {0, false, {kFilterASCIIHex}, 2, 0, {kFilterASCIIHex}},
      {0, true, {kFilterASCIIHex, kFilterDCT}, 4, kFilterDCT, {kFilterDecoded, kFilterDCT}},
      {0x2 | 0x4, true, {kFilterJPX}, 0, kFilterJPX, {kFilterJPX}},
  };
  for (const Case& c : cases) {
    // Made anew for each case, as the buffer points straight into this string.
    std::string hex = "4142>";
    FilterBuffer buffer;
    buffer.data = reinterpret_cast<uint8_t*>(hex.data());
    buffer.length = static_cast<int32_t>(hex.size());
    buffer.width = 1;
    buffer.height = 1;
    FilterList list;
    for (int32_t f : c.filters) list.Add(f);
    bool ownsData = false, ownsAux = false;
    EXPECT_EQ(DecodeFilterChain(buffer, c.flags, &ownsData, &ownsAux, list, c.mark), c.result) << c.flags;
    EXPECT_EQ(buffer.status, c.status) << c.flags;
    std::vector<int32_t> kinds;
    for (const FilterEntry& e : list.entries) kinds.push_back(e.kind);
    EXPECT_EQ(kinds, c.after) << c.flags;
    // Without the ownership flag, data may still point into the string above, which must not be
    // passed to free.
    if (ownsData) std::free(buffer.data);
    if (ownsAux) std::free(buffer.aux);
  }
}

// A stage ahead of the last that its first bound cuts short (Flate data
// inflating far past 1 MiB, read by RunLength rows of 128 bytes each) is
// decoded again with more until the rows are out: every row is there, as
// the stream holds it; a JPEG ends at its end marker, past an end marker
// inside an application segment, and the zeros behind it are not kept.
TEST(FilterChain, StagesAheadKeepWhatTheNextReads) {
  // 1,500,000 bytes of rows, more than the 1,048,576 of 1 MiB, so the Flate stage has to yield
  // more than that.
  constexpr uint32_t kWidth = 1500, kHeight = 1000;
  std::string rows, runs;
  // The start value shifts from row to row through y % 7, so a lost or displaced row changes the
  // bytes.
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) rows += static_cast<char>((x + y % 7) % 251);
  for (size_t at = 0; at < rows.size(); at += 128) {
    const size_t n = std::min<size_t>(128, rows.size() - at);
    // A literal run is written as its length less one, then its bytes: 127 for a full 128. The
    // last run has 1,500,000 - 11,718 x 128 = 96 bytes and is written with 95.
    runs += static_cast<char>(n - 1);
    runs += rows.substr(at, n);
  }
  std::string jpeg = "\xFF\xD8\xFF\xE1";
  // The length is passed explicitly because the literal contains zero bytes, at which a plain C
  // string would end.
  jpeg += std::string("\x00\x06\xFF\xD9\x00\x00", 6);  // a segment holding an end marker
  jpeg += "\xFF\xDA" + std::string("\x00\x02\x11\xFF\x00\x22\xFF\xD9", 8);
  const struct {
    const char* name;
    std::string data;
    std::vector<int32_t> filters;
    std::string out;
    int32_t status;
  } cases[] = {
      {"flate over runlength", zizi_test::Deflate(runs), {kFilterFlate, kFilterRunLength}, rows, 0},
      {"flate over a jpeg", zizi_test::Deflate(jpeg + std::string(3 << 20, '\0')), {kFilterFlate, kFilterDCT}, jpeg,
       kFilterDCT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Keeps the compressed input below 131,072 bytes. The rows alone are over eleven times that,
    // so each case really expands a small input.
    ASSERT_LT(c.data.size(), (1u << 20) / 8);
    FilterBuffer buffer;
    buffer.data = reinterpret_cast<uint8_t*>(const_cast<char*>(c.data.data()));
    buffer.length = static_cast<int32_t>(c.data.size());
    buffer.width = kWidth;
    buffer.height = kHeight;
    // Width, height and components tell the decoder how many bytes the rows need: 1500 x 1000 x 1.
    buffer.components = 1;
    FilterList list;
    for (int32_t f : c.filters) list.Add(f);
    FilterBufferOwner owned{buffer};
    EXPECT_GE(DecodeFilterChain(buffer, 0, &owned.ownsData, &owned.ownsAux, list, false), 0);
    EXPECT_EQ(buffer.status, c.status);
    // The size must match before memcmp, which would otherwise read past the shorter buffer.
    ASSERT_EQ(static_cast<size_t>(buffer.length), c.out.size());
    EXPECT_TRUE(std::memcmp(buffer.data, c.out.data(), c.out.size()) == 0);
  }
}

TEST(Parser, FormWithoutResourcesUsesItsUsersAndSelfDrawingFormEnds) {
  Doc doc;
  CPage page, form, inner;
  form.kind = kPageKindTemplate;
  inner.kind = kPageKindTemplate;
  ASSERT_EQ(form.MakeName(doc.D().names, "TL"), 0);
  ASSERT_EQ(inner.MakeName(doc.D().names, "TL"), 0);
  ASSERT_EQ(page.AddNamedResource(&form, "/Fm", 3), 0);
  ASSERT_EQ(page.AddNamedResource(&inner, "/In", 3), 0);
  // The form gets no resources of its own, so /In can be resolved only through the page that uses
  // the form.
  form.content.Write("/In Do", 6);  // found among the page's resources
  inner.content.Write("2 w", 3);
  CStream content(64);
  content.Write("/Fm Do", 6);
  Recorder recorder;
  CContentParser parser(doc.D(), &page.resources, &content, &recorder);
  EXPECT_EQ(parser.Parse(), 0);
  // One "form" for /Fm and one for the /In inside it, then the inner form's operator.
  EXPECT_EQ(recorder.log, "form;form;w 2;");

  // A form that draws itself ends at once with 230.
  inner.content.SetSize(0);
  // The old "2 w" is dropped and the position rewound, so the new content starts at the beginning.
  // Now /Fm draws /In and /In draws /Fm, a loop through two forms.
  inner.content.Seek(0);
  inner.content.Write("/Fm Do", 6);
  CStream again(64);
  again.Write("/Fm Do", 6);
  Recorder second;
  CContentParser p2(doc.D(), &page.resources, &again, &second);
  EXPECT_EQ(p2.Parse(), kBadContentOperator);
}

TEST(Parser, HundredThousandNestedSavesEnd) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "q ";
  const Parsed p = Parse(text);
  EXPECT_EQ(p.result, 0);
  // Each open save costs two bytes, "Q" and a line end. The text already ends in a space, so no
  // extra line end is added in front, unlike after "q q Q".
  EXPECT_EQ(p.content.size(), text.size() + 2 * 100000);
}

// ---- The consumer base ----

TEST(ConsumerBase, SavedStatesComeBack) {
  Recorder c;
  CFont* font = nullptr;
  // With nothing saved, a restore is refused and the consumer stays usable for the steps below.
  EXPECT_EQ(c.RestoreGraphicState(&font), kUnbalancedRestore);
  EXPECT_EQ(c.SaveGraphicState(), 0);
  c.SetStrokeColorSpace(0);
  const double red[3] = {1, 0, 0};
  c.SetStrokeColor(red, 3, nullptr, nullptr);
  c.SetLineWidth(2);
  c.SetCharacterSpacing(1);
  c.SetWordSpacing(2);
  c.SetTextScaling(50);
  c.SetLeading(12);
  c.SetTextDrawMode(3);
  c.SetTextRise(4);
  // Both flags are cleared by hand, so the values checked at the end can come only from the
  // restore.
  c.StrokeColorChanged = c.FillColorChanged = 0;
  EXPECT_EQ(c.RestoreGraphicState(&font), 0);
  // Space 2 with one component is the state before the save; the stroke colour set in between had
  // three.
  EXPECT_EQ(c.State.strokeSpace, 2);
  EXPECT_EQ(c.State.strokeComponentCount, 1);
  EXPECT_EQ(c.State.lineWidth, 1);
  EXPECT_EQ(c.State.charSpacing, 0);
  EXPECT_EQ(c.State.wordSpacing, 0);
  EXPECT_EQ(c.State.textScaling, 100);
  EXPECT_EQ(c.State.leading, 0);
  EXPECT_EQ(c.State.textDrawMode, 0);
  EXPECT_EQ(c.State.textRise, 0);
  // The fill colour was not touched, yet its flag is raised too: a restore marks both colours as
  // changed.
  EXPECT_EQ(c.FillColorChanged, 1);
  EXPECT_EQ(c.StrokeColorChanged, 1);
}

// Saves of the state the last save holds share it; each restore still
// brings back the state of its own save.
TEST(ConsumerBase, RepeatedSavesComeBackOneByOne) {
  // The saves hold widths 2, 2 and 3, and the current width is 4. The restores must therefore give
  // 3, 2 and 2.
  Recorder c;
  CFont* font = nullptr;
  c.SetLineWidth(2);
  ASSERT_EQ(c.SaveGraphicState(), 0);
  ASSERT_EQ(c.SaveGraphicState(), 0);
  c.SetLineWidth(3);
  ASSERT_EQ(c.SaveGraphicState(), 0);
  c.SetLineWidth(4);
  // The depth counts saves, not distinct states: three, although the first two hold the same one.
  EXPECT_EQ(c.SavedDepth(), 3u);
  EXPECT_EQ(c.RestoreGraphicState(&font), 0);
  EXPECT_EQ(c.State.lineWidth, 3);
  EXPECT_EQ(c.RestoreGraphicState(&font), 0);
  EXPECT_EQ(c.State.lineWidth, 2);
  // Changing the current width between two restores must not reach the state that the remaining
  // save still holds.
  c.SetLineWidth(5);
  EXPECT_EQ(c.RestoreGraphicState(&font), 0);
  EXPECT_EQ(c.State.lineWidth, 2);
  EXPECT_EQ(c.SavedDepth(), 0u);
  EXPECT_EQ(c.RestoreGraphicState(&font), kUnbalancedRestore);
}

TEST(ConsumerBase, ColorsAsBytes) {
  Recorder c;
  // One value for each edge: 0.5 x 255 = 127.5 rounds up to 128, 1.2 is cut to 255 and -0.1 to 0.
  const float rgb[3] = {0.5f, 1.2f, -0.1f};
  uint8_t out[6] = {};
  uint8_t changed = 1;
  // Returns the number of bytes written and clears the changed flag, so the same call made again
  // returns 0.
  EXPECT_EQ(c.ColorToBytes(rgb, 3, 0, nullptr, out, &changed), 3);
  EXPECT_EQ(out[0], 128);
  EXPECT_EQ(out[1], 255);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(c.ColorToBytes(rgb, 3, 0, nullptr, out, &changed), 0);  // unchanged
  // Raised again so that the two calls below are not answered with "unchanged" before their
  // arguments are checked.
  changed = 1;
  // Two components do not fit space 0, which takes three; the next call fails on a space number
  // that is not accepted.
  EXPECT_EQ(c.ColorToBytes(rgb, 2, 0, nullptr, out, &changed), kBadContentOperator);
  EXPECT_EQ(c.ColorToBytes(rgb, 3, 9, nullptr, out, &changed), kBadContentOperator);
  const double eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  c.SetFillColor(eight, 8, nullptr, nullptr);
  // Of eight components the first six are kept, and the last two are dropped without an error.
  EXPECT_EQ(c.State.fillComponentCount, 6);
  EXPECT_EQ(c.State.fillComponents[5], 6);
}

}  // namespace
}  // namespace zizi_test
