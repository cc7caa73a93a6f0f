// FDF data filling a form made through the exports: what qpdf reads back
// of the written file, the table of value cases, the warnings of documents
// it cannot fill, and hostile files that must end with their error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/field_support.h"
#include "support/drawn_document.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

using namespace zizi_test;

namespace {

std::string Fdf(const std::string& fields, const std::string& before = "") {
  return "%FDF-1.2\n%\xE2\xE3\xCF\xD3\n" + before + "1 0 obj\n<</FDF<</Fields[" + fields +
         "]>>>>\nendobj\ntrailer\n<</Root 1 0 R>>\n%%EOF\n";
}

int32_t Load(PPDF pdf, const std::string& fdf) {
  return pdfLoadFDFDataEx(pdf, fdf.data(), static_cast<uint32_t>(fdf.size()), nullptr, 0);
}

// A form with a field of each kind the FDF sets; returns nothing, the
// handles are their creation order.
void MakeForm(PPDF pdf) {
  OpenPageWithFont(pdf);
  ASSERT_EQ(pdfCreateTextField(pdf, "name", -1, 0, 0, 50, 700, 200, 20), 0);
  ASSERT_GE(pdfCreateCheckBox(pdf, "agree", "Yes", 0, -1, 50, 650, 15, 15), 0);
  ASSERT_GE(pdfCreateCheckBox(pdf, "spam", "Yes", 1, -1, 80, 650, 15, 15), 0);
  ASSERT_GE(pdfCreateCheckBox(pdf, "news", "on", 0, -1, 110, 650, 15, 15), 0);
  const int32_t fruit = pdfCreateComboBox(pdf, "fruit", 0, -1, 50, 600, 100, 20);
  for (const char* option : {"Apple", "Pear", "Plum"})
    ASSERT_EQ(pdfAddValToChoiceFieldA(pdf, fruit, nullptr, option, std::string(option) == "Apple"), 1);
  const int32_t items = pdfCreateListBox(pdf, "items", 0, -1, 50, 500, 100, 80);
  for (const char* option : {"a", "b", "c"})
    ASSERT_EQ(pdfAddValToChoiceFieldA(pdf, items, nullptr, option, option[0] == 'a'), 1);
  const int32_t many = pdfCreateListBox(pdf, "many", 0, -1, 200, 500, 100, 80);
  ASSERT_EQ(pdfSetFieldFlags(pdf, many, 0x200000, 0), 1);
  for (const char* option : {"a", "b", "c"})
    ASSERT_EQ(pdfAddValToChoiceFieldA(pdf, many, nullptr, option, option[0] == 'a'), 1);
  const int32_t size = pdfCreateRadioButton(pdf, "size", "S", 1, -1, 50, 450, 15, 15);
  ASSERT_GE(pdfCreateCheckBox(pdf, nullptr, "M", 0, size, 80, 450, 15, 15), 0);
  ASSERT_GE(pdfCreateCheckBox(pdf, nullptr, "L", 0, size, 110, 450, 15, 15), 0);
  const int32_t addr = pdfCreateGroupField(pdf, "addr", -1);
  ASSERT_GE(pdfCreateTextField(pdf, "city", addr, 0, 0, 50, 400, 200, 20), 0);
  ASSERT_GE(pdfCreateTextField(pdf, "street", addr, 0, 0, 50, 370, 200, 20), 0);
  ASSERT_GE(pdfCreateButtonA(pdf, "send", "Send", -1, 300, 700, 60, 20), 0);
  ASSERT_EQ(pdfEndPage(pdf), 1);
}

}  // namespace

// The values an FDF file on disk sets, as qpdf reads the written file.
TEST(FdfData, FillsTheFormAsQpdfReadsIt) {
  if (!HaveTool("qpdf")) GTEST_SKIP() << "qpdf missing";
  DrawnDocument doc("fdf_filled.pdf");
  MakeForm(doc.pdf);
  const auto fdf = WriteScratchFile(
      "fill.fdf", Fdf("<</T(name)/V(Jane Doe)>>"
                      "<</T(agree)/V/Yes>><</T(spam)>><</T(news)/V(on)>>"
                      "<</T(fruit)/V(Pear)>><</T(nosuchfield)/V(x)>>"
                      "<</T(items)/V(c)>><</T(many)/V(b)>>"
                      "<</T(size)/V/M>><</T(send)/V(Gone)>>"
                      "<</T(addr)/Kids[<</T(city)/V(Paris)>><</T(zip)/V(75001)>>]>>"));
  ASSERT_EQ(pdfLoadFDFDataA(doc.pdf, fdf.c_str(), nullptr, 0), 1) << doc.LastMessage();
  ASSERT_TRUE(doc.Close());
  ExpectSound(doc.path);
  const std::string form = FieldCheck(doc.path, "values");
  for (const char* line : {
           "field name|Jane Doe|||4194304|4|",
           "field agree|/Yes|/Off||0|4|/Yes",
           "field spam||/Yes||0|4|/Off",
           "field news|/on|/Off||0|4|/on",
           "field fruit|Pear||Apple,Pear,Plum|131072|4|",
           "field items|c|c|a,b,c|0|4|",
           "field many|a,b|a,b|a,b,c|2097152|4|",
           "field size|/M|||49152|4|/M",
           "field addr.city|Paris|||4194304|4|",
           "field addr.street||||4194304|4|",
           "keys fruit /V (Pear) /Opt [ (Apple) (Pear) (Plum) ]",
           "keys items /V (c) /DV (c) /Opt [ (a) (b) (c) ] /I [ 2 ]",
       })
    EXPECT_TRUE(HasLine(form, line)) << line << "\n" << form;
  EXPECT_EQ(form.find("Gone"), std::string::npos);
}

// One FDF field entry against the form: the qpdf line of the field after.
struct ValueCase {
  const char* entry;
  const char* line;
};

class FdfValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(FdfValues, SetsTheField) {
  if (!HaveTool("qpdf")) GTEST_SKIP() << "qpdf missing";
  DrawnDocument doc("fdf_value_case.pdf");
  MakeForm(doc.pdf);
  ASSERT_EQ(Load(doc.pdf, Fdf(GetParam().entry)), 1) << doc.LastMessage();
  ASSERT_TRUE(doc.Close());
  const std::string form = FieldCheck(doc.path, "values");
  EXPECT_TRUE(HasLine(form, GetParam().line)) << GetParam().entry << "\n" << form;
}

INSTANTIATE_TEST_SUITE_P(
    Table, FdfValues,
    ::testing::Values(
        // Text: literal, hex, UTF-16, empty and missing values.
        ValueCase{"<</T(name)/V(Jane)>>", "field name|Jane|||4194304|4|"},
        ValueCase{"<</T<6E616D65>/V<4A616E65>>>", "field name|Jane|||4194304|4|"},
        ValueCase{"<</T(name)/V<FEFF004C014D00640065>>>", "field name|L\u014dde|||4194304|4|"},
        ValueCase{"<</T<FEFF006E0061006D0065>/V(\\(x\\))>>", "field name|(x)|||4194304|4|"},
        // PDFDocEncoding's bullet (80) goes out as it came in.
        ValueCase{"<</T(name)/V(\\200ne)>>", "field name|b:806e65|||4194304|4|"},
        ValueCase{"<</T(name)/V(Jane)>><</T(name)>>", "field name||||4194304|4|"},
        // A name is found by its own name only; an unknown one changes nothing.
        ValueCase{"<</T(Name)/V(Jane)>>", "field name||||4194304|4|"},
        ValueCase{"<</T(city)/V(Rome)>>", "field addr.city|Rome|||4194304|4|"},
        // Check boxes by on-state name, as a name or as a string.
        ValueCase{"<</T(agree)/V/Yes>>", "field agree|/Yes|/Off||0|4|/Yes"},
        ValueCase{"<</T(agree)/V(Yes)>>", "field agree|/Yes|/Off||0|4|/Yes"},
        ValueCase{"<</T(agree)/V/No>>", "field agree||/Off||0|4|/Off"},
        ValueCase{"<</T(spam)/V/Off>>", "field spam||/Yes||0|4|/Off"},
        ValueCase{"<</T(spam)/V/Yes>>", "field spam|/Yes|/Yes||0|4|/Yes"},
        ValueCase{"<</T(news)/V/o#6E>>", "field news|/on|/Off||0|4|/on"},
        // Radio buttons: by name; none without a value.
        ValueCase{"<</T(size)/V/L>>", "field size|/L|||49152|4|/L"},
        ValueCase{"<</T(size)/V(M)>>", "field size|/M|||49152|4|/M"},
        ValueCase{"<</T(size)>>", "field size|/Off|||49152|4|/Off"},
        // Choices: the match alone is chosen in a combo box and a single
        // list; a multiple list adds it; no value chooses nothing.
        ValueCase{"<</T(fruit)/V(Plum)>>", "field fruit|Plum||Apple,Pear,Plum|131072|4|"},
        ValueCase{"<</T(fruit)/V(Kiwi)>>", "field fruit|Apple||Apple,Pear,Plum|131072|4|"},
        ValueCase{"<</T(fruit)>>", "field fruit|||Apple,Pear,Plum|131072|4|"},
        ValueCase{"<</T(items)/V(b)>>", "field items|b|b|a,b,c|0|4|"},
        ValueCase{"<</T(many)/V(c)>>", "field many|a,c|a,c|a,b,c|2097152|4|"},
        // Kids of a group, and entries nested in inner arrays.
        ValueCase{"<</T(addr)/Kids[<</T(street)/V(Main St)>>]>>", "field addr.street|Main St|||4194304|4|"},
        ValueCase{"[[<</T(name)/V(Deep)>>]] % a comment\n", "field name|Deep|||4194304|4|"}));

// How FDF files are laid out: junk before the header, comments, streams
// before the root, a root without trailer, and their failures.
struct LayoutCase {
  const char* name;
  std::string file;
  int32_t result;     // of pdfLoadFDFDataEx
  const char* error;  // in the reported message, when it fails; else the value of name
};

class FdfLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(FdfLayout, ReadsOrFails) {
  DrawnDocument doc("fdf_layout.pdf");
  MakeForm(doc.pdf);
  const LayoutCase& c = GetParam();
  EXPECT_EQ(Load(doc.pdf, c.file), c.result) << doc.LastMessage();
  if (c.result == 0) {
    EXPECT_NE(doc.LastMessage().find(c.error), std::string::npos) << doc.LastMessage();
  } else {
    const void* value = nullptr;
    const void* unused = nullptr;
    int32_t unicode = 0, n = 0;
    ASSERT_EQ(pdfGetTextFieldValue(doc.pdf, 0, &value, &unicode, &unused, &n), 1);
    EXPECT_EQ(std::string(value != nullptr ? static_cast<const char*>(value) : ""), c.error);
  }
  ASSERT_TRUE(doc.Close());
}

const std::string kSet = "<</T(name)/V(Set)>>";
const std::string kRoot = "<</FDF<</Fields[" + kSet + "]>>>>";

INSTANTIATE_TEST_SUITE_P(
    Table, FdfLayout,
    ::testing::Values(
        LayoutCase{"JunkLineFirst", "junk line\r\n%FDF-1.2\n1 0 obj " + kRoot + " endobj\ntrailer<</Root 1 0 R>>", 1, "Set"},
        LayoutCase{"NoTrailer", "%FDF-1.2\n1 0 obj" + kRoot + "endobj\n", 1, "Set"},
        LayoutCase{"RootByTrailer",
                   "%FDF-1.2\n%c\n3 0 obj\n(three)\nendobj\n2 0 obj\n" + kRoot +
                       "\nendobj\ntrailer\n<</Size 4/Root 2 0 R>>\n%%EOF",
                   1, "Set"},
        LayoutCase{"StreamBeforeRoot",
                   "%FDF-1.2\n2 0 obj<</Length 5>>stream\r\nab\ncdendstream\nendobj\n1 0 obj" + kRoot +
                       "endobj\ntrailer<</Root 1 0 R>>",
                   1, "Set"},
        LayoutCase{"RootWithoutFdf", "%FDF-1.2\n1 0 obj<</Version/1.4>>endobj\ntrailer<</Root 1 0 R>>", 1, ""},
        LayoutCase{"NoHeader", "%PDF-1.4\n1 0 obj" + kRoot + "endobj\n", 0, "Error reading file"},
        LayoutCase{"RootMissing", "%FDF-1.2\n2 0 obj" + kRoot + "endobj\ntrailer<</Root 1 0 R>>", 0,
                   "Error reading file"},
        LayoutCase{"RootNotADictionary", "%FDF-1.2\n1 0 obj[1 2]endobj\n", 0, "Error reading file"},
        LayoutCase{"FieldsMissing", "%FDF-1.2\n1 0 obj<</FDF<</F(x.pdf)>>>>endobj\n", 0, "Error reading file"},
        LayoutCase{"FieldsByReference", "%FDF-1.2\n1 0 obj<</FDF<</Fields 2 0 R>>>>endobj\n", 0, "Error reading file"},
        LayoutCase{"ValueArray", "%FDF-1.2\n1 0 obj<</FDF<</Fields[<</T(many)/V[(a)(b)]>>]>>>>endobj\n", 0,
                   "Error reading file"},
        LayoutCase{"ValueNumber", "%FDF-1.2\n1 0 obj<</FDF<</Fields[<</T(name)/V 12>>]>>>>endobj\n", 0,
                   "Error reading file"},
        LayoutCase{"StrayCharacter", "%FDF-1.2\n1 0 obj<</FDF<</Fields[x]>>>>endobj\n", 0, "Error reading file"},
        // Stream lengths are checked against the file and never followed.
        LayoutCase{"StreamPastTheEnd",
                   "%FDF-1.2\n2 0 obj<</Length 99999>>stream\nabc\nendstream\nendobj\n1 0 obj" + kRoot + "endobj\n",
                   0, "Stream object is shorter than expected"},
        LayoutCase{"StreamLongerThanSaid",
                   "%FDF-1.2\n2 0 obj<</Length 2>>stream\nabcdef\nendstream\nendobj\n1 0 obj" + kRoot +
                       "endobj\n",
                   0, "Stream object is shorter than expected"},
        LayoutCase{"StreamWithoutKeyword",
                   "%FDF-1.2\n2 0 obj<</Length 3>>\nabc\nendstream\nendobj\n1 0 obj" + kRoot + "endobj\n", 0,
                   "Stream object is shorter than expected"},
        LayoutCase{"LengthByReference",
                   "%FDF-1.2\n3 0 obj 5 endobj\n2 0 obj<</Length 3 0 R>>stream\nabcde\nendstream\nendobj\n1 0 obj" +
                       kRoot + "endobj\n",
                   0, "Error reading file"},
        LayoutCase{"NegativeLength",
                   "%FDF-1.2\n2 0 obj<</Length -4>>stream\nabc\nendstream\nendobj\n1 0 obj" + kRoot + "endobj\n", 0,
                   "Error reading file"},
        LayoutCase{"Empty", "", 0, "Error reading file"},
        LayoutCase{"HeaderOnly", "%FDF-1.2", 0, "Error reading file"}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

TEST(FdfData, EarlierValuesStayWhenTheFileFailsLater) {
  DrawnDocument doc("fdf_partial.pdf");
  MakeForm(doc.pdf);
  EXPECT_EQ(Load(doc.pdf, Fdf("<</T(name)/V(Kept)>><</T(many)/V[(a)]>>")), 0);
  const void* value = nullptr;
  const void* unused = nullptr;
  int32_t unicode = 0, n = 0;
  ASSERT_GE(pdfGetTextFieldValue(doc.pdf, 0, &value, &unicode, &unused, &n), 0);
  EXPECT_EQ(std::string(static_cast<const char*>(value)), "Kept");
  ASSERT_TRUE(doc.Close());
}

TEST(FdfData, DocumentsItCannotFill) {
  // No fields: warning 399, nothing read.
  {
    DrawnDocument doc("fdf_nofields.pdf");
    ASSERT_EQ(pdfAppend(doc.pdf), 1);
    ASSERT_EQ(pdfEndPage(doc.pdf), 1);
    EXPECT_EQ(Load(doc.pdf, Fdf("<</T(name)/V(x)>>")), 0);
    ASSERT_NE(doc.log.Last(), nullptr);
    EXPECT_EQ(doc.log.Last()->index, 399 - 100);
    EXPECT_EQ(doc.log.Last()->category, 0x02000000);  // warning
    ASSERT_TRUE(doc.Close());
  }
  // XFA packets: warning 361, no field changes.
  {
    DrawnDocument doc("fdf_xfa.pdf");
    MakeForm(doc.pdf);
    AddXfaPacket(Doc(doc.pdf), "template", "<template/>");
    EXPECT_EQ(Load(doc.pdf, Fdf("<</T(name)/V(x)>>")), 0);
    EXPECT_NE(doc.LastMessage().find("XFA Forms cannot be edited"), std::string::npos) << doc.LastMessage();
    EXPECT_EQ(doc.log.Last()->category, 0x02000000);
    EXPECT_EQ(Doc(doc.pdf).acroForm.At(0)->value, nullptr);
  }
  // Files and buffers that are not there.
  {
    DrawnDocument doc("fdf_missing.pdf");
    MakeForm(doc.pdf);
    EXPECT_EQ(pdfLoadFDFDataA(doc.pdf, "/nonexistent/file.fdf", nullptr, 0), 0);
    EXPECT_NE(doc.LastMessage().find("Cannot open file"), std::string::npos) << doc.LastMessage();
    EXPECT_EQ(pdfLoadFDFDataW(doc.pdf, U(u"/nonexistent/file.fdf"), nullptr, 0), 0);
    EXPECT_EQ(pdfLoadFDFDataEx(doc.pdf, nullptr, 10, nullptr, 0), 0);
    const std::string fdf = Fdf("<</T(name)/V(Wide)>>");
    const auto path = WriteScratchFile("wide.fdf", fdf);
    const std::u16string wide(path.u16string());
    EXPECT_EQ(pdfLoadFDFDataW(doc.pdf, U(wide), nullptr, 0), 1) << doc.LastMessage();
    ASSERT_TRUE(doc.Close());
  }
}

// Hostile files end with their error: /Kids nested past 32 levels in a
// form nested as deep, brackets nested a million deep, a huge /Length.
TEST(FdfData, HostileNestingEndsWithAnError) {
  DrawnDocument doc("fdf_hostile.pdf");
  PPDF pdf = doc.pdf;
  OpenPageWithFont(pdf);
  int32_t parent = -1;
  for (int i = 0; i < 40; ++i) parent = pdfCreateGroupField(pdf, "g", parent);
  ASSERT_GE(pdfCreateTextField(pdf, "leaf", parent, 0, 0, 50, 700, 100, 20), 0);
  ASSERT_EQ(pdfEndPage(pdf), 1);
  auto nested = [](int levels) {
    std::string entry = "<</T(leaf)/V(deep)>>";
    for (int i = 0; i < levels; ++i) entry = "<</T(g)/Kids[" + entry + "]>>";
    return entry;
  };
  // 32 levels of /Kids below /Fields are read...
  EXPECT_EQ(Load(pdf, Fdf(nested(32))), 1) << doc.LastMessage();
  // ...one more is the error of the entry.
  EXPECT_EQ(Load(pdf, Fdf(nested(33))), 0);
  EXPECT_NE(doc.LastMessage().find("dictionary"), std::string::npos) << doc.LastMessage();
  const std::string brackets(1000000, '[');
  EXPECT_EQ(Load(pdf, Fdf(brackets)), 0);
  EXPECT_EQ(Load(pdf, "%FDF-1.2\n2 0 obj<</Length 4294967295>>stream\n"), 0);
  EXPECT_EQ(Load(pdf, "%FDF-1.2\n2 0 obj<</Length 99999999999>>stream\n"), 0);
  ASSERT_TRUE(doc.Close());
}
