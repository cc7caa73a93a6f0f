// The metadata packet: its exact text, the document identifier, escaping,
// the conformance descriptions, and that XML readers accept it.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "document/doc_info_list.h"
#include "file_writer_fixture.h"
#include "output/xmp_metadata.h"
#include "support/alloc_failure.h"
#include "support/pdf_check.h"
#include "support/stream_text.h"

using namespace ZADADU;
using writer_test::FixedWorld;
using writer_test::kFixedTime;

namespace {

constexpr char kFileId[] = "B5701A38FB60E4D379C34EB8CEC13955";

// The info list is not const because writing can change its entries, as the subject with a tab
// shows. Version 4 adds no conformance description, and the file identifier and time are fixed so
// that the text can be compared exactly.
std::string Packet(DocInfoList& info, int32_t pdfVersion = 4) {
  CStream out(256);
  EXPECT_EQ(WriteXmpPacket(out, info, pdfVersion, kFileId, kFixedTime), 0);
  return zizi_test::StreamText(out);
}

// Without xmllint the check is passed over silently and the text comparisons stand alone. The "-"
// makes the tool read the packet from standard input, and "--noout" leaves only its error messages
// as output.
void ExpectWellFormed(const std::string& packet) {
  if (!zizi_test::HaveTool("xmllint")) return;
  const zizi_test::ToolResult lint = zizi_test::RunTool({"xmllint", "--noout", "-"}, packet);
  EXPECT_EQ(lint.status, 0) << lint.output << packet;
}

// Prints the fields in the usual 8-4-4-4-12 grouping, the fourth group being the two clock bytes.
std::string Uuid(const char* name) {
  XmpUuid id;
  MakeXMPDigest(id, name, static_cast<uint32_t>(strlen(name)));
  // The text form takes 36 characters and the terminating NUL, so 40 is enough.
  char text[40];
  snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", id.timeLow, id.timeMid,
           id.timeHiAndVersion, id.clockSeqHi, id.clockSeqLow, id.node[0], id.node[1], id.node[2], id.node[3],
           id.node[4], id.node[5]);
  return text;
}

}  // namespace

TEST(XmpMetadata, NameBasedUuidsOfTheDnsNamespace) {
  // Values from an independent implementation of version-3 UUIDs.
  EXPECT_EQ(Uuid("python.org"), "6fa459ea-ee8a-3ca4-894e-db77e160355e");
  EXPECT_EQ(Uuid(""), "c87ee674-4ddc-3efe-a74e-dfe25da5d7b3");
  // The same value must appear as xmpMM:DocumentID in the packet below: the document identifier is
  // the UUID made from the file identifier.
  EXPECT_EQ(Uuid(kFileId), "9245063b-9f83-34cc-96ed-fac585b4db98");
}

TEST(XmpMetadata, PacketWithoutDocumentInformation) {
  FixedWorld world("UTC0");
  DocInfoList info;
  const std::string packet = Packet(info);
  // With an empty list the pdf and dc descriptions are left out altogether, and all three dates
  // come from the time passed in. The octal bytes in the first line are the UTF-8 byte order mark.
  EXPECT_EQ(packet,
            "<?xpacket begin=\"\357\273\277\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
            "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Kestrova 2.0.46.461, https://example.invalid/kestrova\">\n"
            "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
            "<rdf:Description rdf:about=\"\" xmlns:xap=\"http://ns.adobe.com/xap/1.0/\">"
            "<xap:CreateDate>2026-12-14T09:30:00Z</xap:CreateDate>"
            "<xap:MetadataDate>2026-12-14T09:30:00Z</xap:MetadataDate>"
            "<xap:ModifyDate>2026-12-14T09:30:00Z</xap:ModifyDate></rdf:Description>\n"
            "<rdf:Description rdf:about=\"\" xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\">"
            "<xmpMM:DocumentID>uuid:9245063b-9f83-34cc-96ed-fac585b4db98</xmpMM:DocumentID></rdf:Description>\n"
            "</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>");
  ExpectWellFormed(packet);
}

TEST(XmpMetadata, DocumentInformationInItsSchemas) {
  // POSIX zone strings count westward, so "IST-5:30" lies east of UTC: the instant that reads
  // 09:30 in UTC becomes 15:00 with the offset +05:30.
  FixedWorld world("IST-5:30");
  DocInfoList info;
  // The length given to SetW counts UTF-16 units, 11 here; the two non-ASCII letters take one unit
  // each but two bytes each in the UTF-8 packet.
  const char16_t title[] = u"Gr\u00f6\u00dfe A & B";
  ASSERT_EQ(info.SetW(kInfoTitle, nullptr, title, 11), 0);
  ASSERT_EQ(info.SetA(kInfoAuthor, nullptr, "Ann <a>", 7), 0);
  ASSERT_EQ(info.SetA(kInfoSubject, nullptr, "Sub\tject", 8), 0);
  ASSERT_EQ(info.SetA(kInfoKeywords, nullptr, "k1, k2", 6), 0);
  ASSERT_EQ(info.SetA(kInfoProducer, nullptr, "ZER Evirazo", 11), 0);
  // Byte 0x80 is the euro sign in Windows code page 1252 and comes out as the three UTF-8 bytes E2
  // 82 AC.
  ASSERT_EQ(info.SetA(kInfoCreator, nullptr, "Tool \x80", 6), 0);
  const std::string packet = Packet(info);
  EXPECT_NE(packet.find("<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">"
                        "<pdf:Keywords>k1, k2</pdf:Keywords><pdf:Producer>ZER Evirazo</pdf:Producer>"
                        "</rdf:Description>\n"),
            std::string::npos)
      << packet;
  EXPECT_NE(packet.find("<xap:CreateDate>2026-12-14T15:00:00+05:30</xap:CreateDate>"
                        "<xap:CreatorTool>Tool \xE2\x82\xAC</xap:CreatorTool>"),
            std::string::npos)
      << packet;
  // The title literal is split after \x9F because a hex escape takes every hex digit that follows
  // and would swallow the "e". Markup characters must come out as entities, and only the title
  // carries a language.
  EXPECT_NE(packet.find("<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                        "<dc:format>application/pdf</dc:format>"
                        "<dc:creator><rdf:Seq><rdf:li>Ann &lt;a&gt;</rdf:li></rdf:Seq></dc:creator>"
                        "<dc:description><rdf:Alt><rdf:li>Sub ject</rdf:li></rdf:Alt></dc:description>"
                        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Gr\xC3\xB6\xC3\x9F" "e A &amp; B"
                        "</rdf:li></rdf:Alt></dc:title></rdf:Description>\n"),
            std::string::npos)
      << packet;
  // The control character became a space in the entry too, so the Info
  // dictionary says the same.
  EXPECT_STREQ(info.Find(kInfoSubject)->value.ansi, "Sub ject");
  ExpectWellFormed(packet);
}

TEST(XmpMetadata, ConformanceModesAddTheirIdentification) {
  FixedWorld world;
  struct Case {
    int32_t pdfVersion;
    const char* description;  // null: none
  };
  // Each text runs up to the closing tag, so for 12 and 13 it also proves that no
  // GTS_PDFXConformance follows the version. The namespace declaration of pdfx is checked once, at
  // 10.
  const Case cases[] = {
      {4, nullptr},
      {10,
       "xmlns:pdfx=\"http://ns.adobe.com/pdfx/1.3/\"><pdfx:GTS_PDFXVersion>PDF/X-1:2001</pdfx:GTS_PDFXVersion>"
       "<pdfx:GTS_PDFXConformance>PDF/X-1a:2001</pdfx:GTS_PDFXConformance></rdf:Description>\n"},
      {11,
       "<pdfx:GTS_PDFXVersion>PDF/X-1:2003</pdfx:GTS_PDFXVersion>"
       "<pdfx:GTS_PDFXConformance>PDF/X-1a:2003</pdfx:GTS_PDFXConformance></rdf:Description>\n"},
      {12, "<pdfx:GTS_PDFXVersion>PDF/X-3:2002</pdfx:GTS_PDFXVersion></rdf:Description>\n"},
      {13, "<pdfx:GTS_PDFXVersion>PDF/X-3:2003</pdfx:GTS_PDFXVersion></rdf:Description>\n"},
      {14,
       "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"><pdfaid:part>1</pdfaid:part>"
       "<pdfaid:conformance>B</pdfaid:conformance></rdf:Description>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pdfVersion);
    // A new list for each case keeps anything the writer stores in the entries from reaching the
    // next one.
    DocInfoList info;
    const std::string packet = Packet(info, c.pdfVersion);
    if (c.description == nullptr) {
      EXPECT_EQ(packet.find("pdfx"), std::string::npos);
      EXPECT_EQ(packet.find("pdfaid"), std::string::npos);
    } else {
      EXPECT_NE(packet.find(c.description), std::string::npos) << packet;
    }
    ExpectWellFormed(packet);
  }
}

TEST(XmpMetadata, FailuresEndThePacket) {
  DocInfoList info;
  CStream out(256);
  // A time this large lies billions of years ahead, and its year does not fit the int of struct
  // tm, so no calendar date can be made and the packet ends with a fatal error.
  EXPECT_EQ(WriteXmpPacket(out, info, 4, kFileId, static_cast<time_t>(LLONG_MAX)), MakeError(kErrFatal, 105));
  // The title is stored before allocations start to fail, so SetA itself still succeeds.
  ASSERT_EQ(info.SetA(kInfoTitle, nullptr, "T", 1), 0);
  writer_test::FixedWorld world;
  {
    // The failure lasts only as long as this object, so the enclosing block gives allocation back
    // before the test ends.
    zizi_test::FailAllocations fail(0);
    CStream failing(16);
    EXPECT_EQ(WriteXmpPacket(failing, info, 4, kFileId, kFixedTime), kOutOfMemory);
  }
}
