// The dictionary writers one by one: viewer preferences, filter entries,
// number arrays, the catalog with page labels, and the Info dictionary.
#include <gtest/gtest.h>

#include <string>

#include "file_writer_fixture.h"
#include "output/document_dictionaries.h"
#include "support/stream_text.h"

using namespace ZADADU;
using namespace writer_test;

namespace {

using zizi_test::StreamText;

// The zero result is checked with EXPECT, so a failed write is reported and the text comparison in
// the caller still runs. The stream's whole content is returned, which lets a case prove that
// nothing at all was written.
std::string ViewerText(const ViewerPreferences& prefs) {
  CStream out(64);
  EXPECT_EQ(prefs.Write(out), 0);
  return StreamText(out);
}

// A document whose output is memory, with the numbers a pass would give.
void StartNumbered(CPDF& pdf) {
  // The numbers go in after InitDocument has run. The tests then call WriteCatalog or WriteInfo
  // directly, without the pass of CloseFile, and their expected strings rest on these values: "4 0
  // obj", "/Pages 1 0 R" and "2 0 obj".
  StartInMemory(pdf);
  pdf.catalogNumber = 4;
  pdf.pagesTree = 1;
  pdf.infoNumber = 2;
  pdf.documentTime = kFixedTime;
}

}  // namespace

TEST(ViewerPreferencesWriter, EntriesInTheirOrder) {
  struct Case {
    const char* name;
    void (*set)(ViewerPreferences&);
    const char* text;
  };
  // No setting gives no text at all, but a set flag that lacks its value (the area without a box)
  // still opens the dictionary and leaves an empty <<>>.
  const Case cases[] = {
      {"nothing", [](ViewerPreferences&) {}, ""},
      {"seven copies are not written", [](ViewerPreferences& p) { p.numCopies = 7; }, ""},
      {"one page number is no range", [](ViewerPreferences& p) { p.printPageRange.Push(3); }, ""},
      {"flags", [](ViewerPreferences& p) { p.prefs = kVpHideToolbar | kVpFitWindow | kVpDisplayDocTitle; },
       "/ViewerPreferences<</HideToolbar true/FitWindow true/DisplayDocTitle true>>"},
      {"first page mode wins",
       [](ViewerPreferences& p) {
         // The flag in prefs asks for the entry and the bits in values choose its name. With two
         // mode bits set, only /UseOutlines comes out.
         p.prefs = kVpNonFullScreenPageMode;
         p.values = kVvUseOutlines | kVvUseThumbs;
       },
       "/ViewerPreferences<</NonFullScreenPageMode/UseOutlines>>"},
      {"direction", [](ViewerPreferences& p) { p.prefs = kVpDirection; },
       "/ViewerPreferences<</Direction/R2L>>"},
      {"areas with the first box",
       [](ViewerPreferences& p) {
         // Both area entries read the same box bits, so they share one box, and CropBox wins over
         // TrimBox. kVvL2R has no effect here because kVpDirection is not in prefs.
         p.prefs = kVpViewArea | kVpPrintClip;
         p.values = kVvCropBox | kVvTrimBox | kVvL2R;
       },
       "/ViewerPreferences<</ViewArea/CropBox/PrintClip/CropBox>>"},
      {"area without a box", [](ViewerPreferences& p) { p.prefs = kVpViewClip; }, "/ViewerPreferences<<>>"},
      {"printing",
       [](ViewerPreferences& p) {
         p.duplex = 2;
         p.numCopies = 3;
         // Zero is a set value for this field and is written as false, not left out.
         p.pickTrayByPDFSize = 0;
         // The numbers form pairs, 1 to 3 and 5 to 9, and are written flat as [1 3 5 9]. A single
         // number, as in the case above, writes no entry.
         p.printPageRange.Push(1);
         p.printPageRange.Push(3);
         p.printPageRange.Push(5);
         p.printPageRange.Push(9);
         p.printScaling = 1;
       },
       "/ViewerPreferences<</Duplex/DuplexFlipShortEdge/NumCopies 3/PickTrayByPDFSize false"
       "/PrintPageRange[1 3 5 9]/PrintScaling/None>>"},
  };
  for (const Case& c : cases) {
    ViewerPreferences prefs;
    c.set(prefs);
    EXPECT_EQ(ViewerText(prefs), c.text) << c.name;
  }
}

TEST(FilterEntriesWriter, NamesAndParameters) {
  // The kind is left at its default, which suits both the Flate and the LZW entry. Fields that are
  // not set stay out of the dictionary, so no /BitsPerComponent appears for this one.
  FilterParams predictor;
  predictor.predictor = 12;
  predictor.colors = 3;
  predictor.columns = 100;
  FilterParams lzw;
  // An explicit 0 is written as /EarlyChange 0, so zero differs from unset.
  lzw.earlyChange = 0;
  lzw.bitsPerComponent = 4;
  FilterParams fax;
  fax.kind = FilterParams::kCCITT;
  fax.blackIs1 = 1;
  fax.columns = 1728;
  // The writer has its own order: /EndOfBlock comes before /K, although k is set first here.
  fax.k = -1;
  fax.endOfBlock = 0;
  fax.rows = 50;
  FilterParams dct;
  // Only the kind is set, and /ColorTransform 0 is written all the same.
  dct.kind = FilterParams::kDCT;
  struct Case {
    // The entries hold pointers to the parameter objects above, which therefore must outlive the
    // table.
    std::vector<FilterEntry> entries;
    const char* text;
  };
  // One entry is written bare, several as arrays. A filter without parameters gets null, so both
  // arrays line up by index: {1, 8} gives [null<<...>>]. Filter 0 takes no place in either array,
  // yet the brackets stay, because they follow the count of entries passed in (2) and not the
  // count of names written (1).
  const Case cases[] = {
      {{}, ""},
      {{{5, nullptr}}, "/Filter/FlateDecode"},
      {{{5, &predictor}}, "/Filter/FlateDecode/DecodeParms<</Predictor 12/Colors 3/Columns 100>>"},
      {{{1, nullptr}, {8, &lzw}}, "/Filter[/ASCII85Decode/LZWDecode]/DecodeParms[null<</BitsPerComponent 4/EarlyChange 0>>]"},
      {{{2, nullptr}, {9, nullptr}, {3, &fax}},
       "/Filter[/ASCIIHexDecode/RunLengthDecode/CCITTFaxDecode]"
       "/DecodeParms[null null<</BlackIs1 true/Columns 1728/EndOfBlock false/K -1/Rows 50>>]"},
      {{{0, nullptr}, {4, &dct}}, "/Filter[/DCTDecode]/DecodeParms[<</ColorTransform 0>>]"},
  };
  for (const Case& c : cases) {
    CStream out(64);
    EXPECT_EQ(WriteFilterEntries(c.entries.data(), static_cast<int32_t>(c.entries.size()), out), 0);
    EXPECT_EQ(StreamText(out), c.text);
  }
  FilterParams jbig2;
  jbig2.kind = FilterParams::kJBIG2;
  // The entry keeps the address of jbig2, so the globals assigned further down reach it without
  // building the array again.
  const FilterEntry noGlobals[] = {{6, &jbig2}};
  CStream out(64);
  // A JBIG2 parameter object without globals is refused with a fatal error.
  EXPECT_EQ(WriteFilterEntries(noGlobals, 1, out), MakeError(kErrFatal, 105));
  JBIG2Globals globals;
  globals.id.AssignNumber(12, false, true);
  jbig2.jbig2Globals = &globals;
  // A second stream keeps anything the failed call may have written out of the comparison.
  CStream withGlobals(64);
  EXPECT_EQ(WriteFilterEntries(noGlobals, 1, withGlobals), 0);
  EXPECT_EQ(StreamText(withGlobals), "/Filter/JBIG2Decode/DecodeParms<</JBIG2Globals 12 0 R>>");
}

// The key text carries its opening bracket, and the length passed must match it: 8 for "/Decode[",
// 7 for "/Range[". A null array writes nothing in WriteFloatArray, while an empty one writes "[]"
// there and nothing in WriteFloatArrayIfAny.
TEST(FloatArrayWriter, NullEmptyAndNumbers) {
  CValueArray<float> numbers;
  numbers.Push(0);
  numbers.Push(1);
  numbers.Push(0.5f);
  CValueArray<float> empty;
  CStream out(64);
  WriteFloatArray("/Decode[", 8, nullptr, out);
  WriteFloatArrayIfAny("/Range[", 7, &empty, out);
  WriteFloatArray("/Domain[", 8, &empty, out);
  WriteFloatArray("/Decode[", 8, &numbers, out);
  EXPECT_EQ(StreamText(out), "/Domain[]/Decode[0 1 0.5]");
}

TEST(CatalogWriter, LayoutModeAndViewerPreferences) {
  CPDF pdf;
  StartNumbered(pdf);
  pdf.catalog.pageLayout = 3;
  pdf.catalog.pageMode = 1;  // UseOutlines without outlines
  pdf.viewerPrefs.prefs = kVpCenterWindow;
  pdf.catalog.language = std::make_unique<DualString>();
  ASSERT_EQ(pdf.catalog.language->SetA("de-DE", 5), 0);
  ASSERT_EQ(pdf.WriteCatalog(), 0);
  EXPECT_EQ(MemoryBytes(pdf),
            "4 0 obj\r<</Type/Catalog/Pages 1 0 R/Lang(de-DE)/PageLayout/TwoColumnRight"
            "/ViewerPreferences<</CenterWindow true>>>>\rendobj\r");
  // WriteCatalog itself changes the field from 1 to 0, since there are no outlines to show.
  EXPECT_EQ(pdf.catalog.pageMode, 0) << "the mode stays off";
  EXPECT_EQ(pdf.writer.xref.GetCount(), 1);
  EXPECT_EQ(pdf.writer.xref[0].number, 4);
  // The catalog is the first thing in this stream, with no file header before it, so its offset is
  // 0.
  EXPECT_EQ(pdf.writer.xref[0].offset, 0);
}

TEST(CatalogWriter, PageLabelsAreNumberedAndWritten) {
  CPDF pdf;
  StartNumbered(pdf);
  AddPages(pdf, 5);
  auto addLabel = [&](int32_t start, int32_t style, int32_t first, const char* prefix) {
    PageLabel* label = pdf.pageLabels.AddNew();
    // Pages count from 0 here: with five pages, start 4 is the last page.
    label->startPage = start;
    label->style = style;
    // A first number of -1 means none, and /St is then left out.
    label->firstNumber = first;
    if (prefix) label->prefix.SetA(prefix, static_cast<uint32_t>(strlen(prefix)));
  };
  addLabel(0, 2, -1, nullptr);
  addLabel(2, 0, 3, "A-");
  addLabel(4, 3, 9, nullptr);  // a first number beyond the page count stays
  // The call takes 5 as the next free object number, uses it for the label tree and returns 6. It
  // has to come before WriteCatalog, which writes the reference and then the object.
  EXPECT_EQ(pdf.NumberPageLabels(5), 6);
  EXPECT_EQ(pdf.catalog.pageLabelsRef, 5);
  ASSERT_EQ(pdf.WriteCatalog(), 0);
  EXPECT_EQ(MemoryBytes(pdf),
            "4 0 obj\r<</Type/Catalog/Pages 1 0 R/PageLabels 5 0 R>>\rendobj\r"
            "5 0 obj\r<</Nums[0<</S/r>>2<</S/D/St 3/P(A-)>>4<</S/A/St 9>>]>>\rendobj\r");
}

// Labels that say nothing are dropped; a range that starts behind the last
// page is kept but not written.
TEST(CatalogWriter, LabelsThatSayNothingAreDropped) {
  struct Case {
    int32_t startPage, firstNumber, style;
    // next is 6 when the labels took object number 5, and stays 5 when there is nothing to write.
    // kept counts the labels left in the list. Start page 2 in a document of two pages gives 5 and
    // 1: kept, but without an object.
    int32_t next, kept;
  };
  // A range without numbers (an imported range without a style) says that its
  // pages have no label; a style beyond the known ones says nothing.
  for (const Case& c : {Case{0, -1, 0, 5, 0}, Case{0, -1, kPageLabelNoNumbers + 1, 5, 0}, Case{2, -1, 1, 5, 1},
                        Case{0, 7, 0, 6, 1}, Case{0, -1, kPageLabelNoNumbers, 6, 1}}) {
    CPDF pdf;
    StartNumbered(pdf);
    AddPages(pdf, 2);
    PageLabel* label = pdf.pageLabels.AddNew();
    label->startPage = c.startPage;
    label->firstNumber = c.firstNumber;
    label->style = c.style;
    EXPECT_EQ(pdf.NumberPageLabels(5), c.next) << c.startPage << " " << c.firstNumber << " " << c.style;
    EXPECT_EQ(pdf.pageLabels.GetCount(), c.kept);
    EXPECT_EQ(pdf.catalog.pageLabelsRef, c.next == 6 ? 5 : 0);
  }
}

TEST(InfoWriter, EntriesDatesAndConformanceKeys) {
  // POSIX zone strings count hours west of UTC, so "CET-1" lies one hour east. 09:30 UTC therefore
  // appears as 103000+01'00'.
  FixedWorld world("CET-1");
  CPDF pdf;
  StartNumbered(pdf);
  ASSERT_EQ(pdf.docInfo.SetA(kInfoAuthor, nullptr, "Ann (x)", 7), 0);
  ASSERT_EQ(pdf.docInfo.SetW(kInfoTitle, nullptr, u"\u00c9t\u00e9", 3), 0);
  ASSERT_EQ(pdf.docInfo.SetA(kInfoCustom, "My Key", "v", 1), 0);
  // The list accepts this entry, but WriteInfo leaves it out.
  ASSERT_EQ(pdf.docInfo.SetA(kInfoReserved, nullptr, "never", 5), 0);
  pdf.pdfVersion = 11;
  pdf.flags.trappedSet = true;
  pdf.flags.trapped = true;
  ASSERT_EQ(pdf.WriteInfo(), 0);
  using namespace std::string_literals;
  // The s suffix is needed because the UTF-16 title contains zero bytes, at which a plain C string
  // would end.
  EXPECT_EQ(MemoryBytes(pdf),
            "2 0 obj\r<</GTS_PDFXVersion(PDF/X-1:2003)/GTS_PDFXConformance(PDF/X-1a:2003)"
            "/Author(Ann \\(x\\))/Title(\xFE\xFF\x00\xC9\x00t\x00\xE9)/My#20Key(v)"
            "/CreationDate(D:20261214103000+01'00')/ModDate(D:20261214103000+01'00')/Trapped/True>>\rendobj\r"s);
}

TEST(DocInfoList, SetReplaceDeleteAndCustomNames) {
  DocInfoList info;
  ASSERT_EQ(info.SetA(kInfoProducer, nullptr, "one", 3), 0);
  // Setting the same key again replaces the value and adds no entry.
  ASSERT_EQ(info.SetA(kInfoProducer, nullptr, "two", 3), 0);
  EXPECT_EQ(info.entries.GetCount(), 1);
  EXPECT_STREQ(info.Find(kInfoProducer)->value.ansi, "two");
  ASSERT_EQ(info.SetA(kInfoCustom, "/Key", "a", 1), 0);
  ASSERT_EQ(info.SetA(kInfoCustom, "Key", "b", 1), 0);
  EXPECT_EQ(info.entries.GetCount(), 2) << "a name with or without its slash is the same key";
  EXPECT_STREQ(info.Find(kInfoCustom, "Key")->value.ansi, "b");
  EXPECT_EQ(info.SetA(kInfoCustom, "", "c", 1), kNullString);
  // An empty value deletes the entry, which leaves only the custom key in the list.
  ASSERT_EQ(info.SetA(kInfoProducer, nullptr, "", 0), 0);
  EXPECT_EQ(info.Find(kInfoProducer), nullptr);
  EXPECT_EQ(info.entries.GetCount(), 1);
}

TEST(CatalogWriter, FreePDFForgetsTheDocumentLevelRecords) {
  CPDF pdf;
  StartInMemory(pdf);
  ASSERT_EQ(pdf.docInfo.SetA(kInfoAuthor, nullptr, "Ann", 3), 0);
  pdf.viewerPrefs.numCopies = 2;
  ASSERT_NE(pdf.pageLabels.AddNew(), nullptr);
  // CloseFile makes the metadata. The memory output keeps the document open afterwards, so the
  // records are still there for FreePDF to clear.
  ASSERT_EQ(pdf.CloseFile(), 0);
  ASSERT_NE(pdf.metadata, nullptr);
  pdf.FreePDF();
  EXPECT_EQ(pdf.docInfo.Find(kInfoAuthor), nullptr);
  // -1 is the value for "not set".
  EXPECT_EQ(pdf.viewerPrefs.numCopies, -1);
  EXPECT_EQ(pdf.pageLabels.GetCount(), 0);
  EXPECT_EQ(pdf.metadata, nullptr);
}

// The flag asks for conversion of 8-bit text: \x80 becomes \xA0 with it and stays \x80 without it.
// Wide text is written big-endian after the mark FE FF, so U+20AC gives 20 AC. With both pointers
// null not even the key is written.
TEST(StringEntryWriter, EightBitConvertedRawOrUtf16) {
  CSecurityHandler security;
  CStream out(64);
  const char16_t wide[] = u"\u20ac";
  WriteStringEntry("/A", 2, true, "\x80", nullptr, 1, out, security, 1);   // euro sign in PDFDocEncoding
  WriteStringEntry("/B", 2, false, "\x80", nullptr, 1, out, security, 1);  // as it is
  WriteStringEntry("/C", 2, false, nullptr, wide, 1, out, security, 1);
  WriteStringEntry("/D", 2, false, nullptr, nullptr, 0, out, security, 1);
  EXPECT_EQ(StreamText(out), std::string("/A(\xA0)/B(\x80)/C(\xFE\xFF\x20\xAC)"));
}
