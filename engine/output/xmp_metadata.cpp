/*
 * Builds the document's XMP packet and keeps it in a metadata object of its own.
 * CPDF::WriteXMPMetadata creates and numbers that object and passes its stream to WriteXmpPacket,
 * which writes the blocks in order from the info entries, the document time, the version setting
 * and the file ID. Nearly all output goes through a PacketWriter that remembers the first failure
 * and then writes nothing more, so the steps need no checks of their own and the result is read at
 * the end.
 */
#include "output/xmp_metadata.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "document/doc_info_list.h"
#include "document/pdf.h"
#include "foundation/dual_string.h"
#include "foundation/error_codes.h"
#include "foundation/xml_escape.h"
#include "output/pdf_date.h"
#include "security/md5.h"

#ifndef ZIZI_MAKER_URL
#define ZIZI_MAKER_URL "https://example.invalid/kestrova"
#endif

namespace ZADADU {

namespace {

// The DNS namespace of name-based UUIDs, in network order.
constexpr uint8_t kDnsNamespace[16] = {0x6b, 0xa7, 0xb8, 0x10, 0x9d, 0xad, 0x11, 0xd1,
                                       0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};

// Writes literal text; throws nothing, returns the stream's result.
int32_t Put(CStream& out, const char* text) { return out.Write(text, static_cast<uint32_t>(std::strlen(text))); }

// Once result_ is negative, Text and Element do nothing, so the first error is the one reported.
class PacketWriter {
 public:
  explicit PacketWriter(CStream& out) : out_(out) {}

  void Text(const char* text) {
    // If the write fails but the stream reports no error, kWriteError stands in, so the failure is
    // not lost.
    if (result_ >= 0 && Put(out_, text) < 0) result_ = out_.GetError() < 0 ? out_.GetError() : kWriteError;
  }
  // Prefix, escaped text, suffix.
  void Element(const char* open, DualString& text, const char* close) {
    if (result_ < 0) return;
    const EngineResult r = WriteXmlText(out_, open, static_cast<uint32_t>(std::strlen(open)), text);
    if (r < 0) {
      result_ = r;
      return;
    }
    Text(close);
  }
  // The stream is asked as well because the document ID is printed to it directly, past this
  // class.
  EngineResult Result() const { return result_ < 0 ? result_ : out_.GetError(); }

 private:
  CStream& out_;
  EngineResult result_ = 0;
};

}  // namespace

// Makes a name-based UUID from the MD5 of the namespace followed by the name, so the same name
// gives the same identifier each time.
void MakeXMPDigest(XmpUuid& out, const char* name, uint32_t n) {
  MD5Context md5;
  md5.Init();
  md5.Update(kDnsNamespace, sizeof kDnsNamespace);
  md5.Update(name, n);
  uint8_t hash[16];
  md5.Final(hash);
  // The first hash byte is the highest: 12 34 56 78 becomes 0x12345678 on any machine. The casts
  // keep the shift by 24 out of signed arithmetic.
  out.timeLow = static_cast<uint32_t>(hash[0]) << 24 | static_cast<uint32_t>(hash[1]) << 16 |
                static_cast<uint32_t>(hash[2]) << 8 | hash[3];
  out.timeMid = static_cast<uint16_t>(hash[4] << 8 | hash[5]);
  // The top four bits give way to version 3: 0xABCD becomes 0x3BCD.
  out.timeHiAndVersion = static_cast<uint16_t>(((hash[6] << 8 | hash[7]) & 0x0FFF) | 0x3000);
  // The top two bits become 10, the UUID variant: 0xFF becomes 0xBF.
  out.clockSeqHi = static_cast<uint8_t>((hash[8] & 0x3F) | 0x80);
  out.clockSeqLow = hash[9];
  std::memcpy(out.node, hash + 10, 6);
}

EngineResult WriteXmlText(CStream& out, const char* prefix, uint32_t prefixLength, DualString& text) {
  if (prefixLength != 0 && out.Write(prefix, prefixLength) < 0) return out.GetError();
  char* block = nullptr;
  // The wide text is used only when there is no 8-bit text; with neither, the length passed is 0.
  const EngineResult n = text.wide != nullptr && text.ansi == nullptr
                             ? WideToXmlUtf8(text.wide, text.length, &block)
                             : AnsiToXmlUtf8(text.ansi, text.ansi ? text.length : 0, &block);
  if (n < 0) return n;
  const int32_t written = n > 0 ? out.Write(block, static_cast<uint32_t>(n)) : 0;
  // The converter allocates the block and leaves it to this function, so it is freed before the
  // write's result is looked at.
  std::free(block);
  return written < 0 ? out.GetError() : 0;
}

EngineResult WriteXmpPacket(CStream& out, DocInfoList& info, int32_t pdfVersion, const char* fileID,
                            time_t time) {
  PacketWriter w(out);
  w.Text("<?xpacket begin=\"\357\273\277\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n");
  w.Text("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Kestrova ");
  w.Text(CPDF::GetKestrovaVersion());
  w.Text(", " ZIZI_MAKER_URL "\">\n");
  w.Text("<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n");

  DocInfoEntry* keywords = info.Find(kInfoKeywords);
  DocInfoEntry* producer = info.Find(kInfoProducer);
  // A block is opened only if at least one of its entries exists, so no empty description is
  // written.
  if (keywords || producer) {
    w.Text("<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">");
    if (keywords) w.Element("<pdf:Keywords>", keywords->value, "</pdf:Keywords>");
    if (producer) w.Element("<pdf:Producer>", producer->value, "</pdf:Producer>");
    w.Text("</rdf:Description>\n");
  }

  char date[kDateTextSize];
  // One text serves all three dates. A failure here returns at once and leaves the unfinished
  // packet in the stream.
  if (FormatDateText(date, sizeof date, time, DateStyle::kXmp) < 0) return kUnknownFailure;
  w.Text("<rdf:Description rdf:about=\"\" xmlns:xap=\"http://ns.adobe.com/xap/1.0/\">");
  w.Text("<xap:CreateDate>");
  w.Text(date);
  w.Text("</xap:CreateDate>");
  if (DocInfoEntry* creator = info.Find(kInfoCreator))
    w.Element("<xap:CreatorTool>", creator->value, "</xap:CreatorTool>");
  w.Text("<xap:MetadataDate>");
  w.Text(date);
  w.Text("</xap:MetadataDate><xap:ModifyDate>");
  w.Text(date);
  w.Text("</xap:ModifyDate></rdf:Description>\n");

  DocInfoEntry* author = info.Find(kInfoAuthor);
  DocInfoEntry* subject = info.Find(kInfoSubject);
  DocInfoEntry* title = info.Find(kInfoTitle);
  if (author || subject || title) {
    w.Text("<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">");
    w.Text("<dc:format>application/pdf</dc:format>");
    if (author) w.Element("<dc:creator><rdf:Seq><rdf:li>", author->value, "</rdf:li></rdf:Seq></dc:creator>");
    if (subject)
      w.Element("<dc:description><rdf:Alt><rdf:li>", subject->value, "</rdf:li></rdf:Alt></dc:description>");
    if (title)
      w.Element("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">", title->value,
                "</rdf:li></rdf:Alt></dc:title>");
    w.Text("</rdf:Description>\n");
  }

  // 10 to 13 pick an entry by their distance from 10, so 12 takes index 2, PDF/X-3:2002. 14 marks
  // PDF/A-1b, and other values write neither block.
  if (pdfVersion >= 10 && pdfVersion <= 13) {
    static const char* const kPdfx[4] = {
        "<pdfx:GTS_PDFXVersion>PDF/X-1:2001</pdfx:GTS_PDFXVersion>"
        "<pdfx:GTS_PDFXConformance>PDF/X-1a:2001</pdfx:GTS_PDFXConformance>",
        "<pdfx:GTS_PDFXVersion>PDF/X-1:2003</pdfx:GTS_PDFXVersion>"
        "<pdfx:GTS_PDFXConformance>PDF/X-1a:2003</pdfx:GTS_PDFXConformance>",
        "<pdfx:GTS_PDFXVersion>PDF/X-3:2002</pdfx:GTS_PDFXVersion>",
        "<pdfx:GTS_PDFXVersion>PDF/X-3:2003</pdfx:GTS_PDFXVersion>",
    };
    w.Text("<rdf:Description rdf:about=\"\" xmlns:pdfx=\"http://ns.adobe.com/pdfx/1.3/\">");
    w.Text(kPdfx[pdfVersion - 10]);
    w.Text("</rdf:Description>\n");
  } else if (pdfVersion == 14) {
    w.Text("<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">");
    w.Text("<pdfaid:part>1</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance></rdf:Description>\n");
  }

  XmpUuid id;
  // At most 32 bytes of the file ID are hashed, fewer if a zero byte comes earlier.
  MakeXMPDigest(id, fileID, static_cast<uint32_t>(strnlen(fileID, 32)));
  w.Text("<rdf:Description rdf:about=\"\" xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\">");
  // Printf does not go through the writer, so its result is checked here to keep the ID from
  // following a failed write.
  if (w.Result() >= 0) {
    out.Printf("<xmpMM:DocumentID>uuid:%.8x-%.4x-%.4x-%.2x%.2x-", id.timeLow, static_cast<uint32_t>(id.timeMid),
               static_cast<uint32_t>(id.timeHiAndVersion), static_cast<uint32_t>(id.clockSeqHi),
               static_cast<uint32_t>(id.clockSeqLow));
    for (uint8_t byte : id.node) out.Printf("%.2x", static_cast<uint32_t>(byte));
  }
  w.Text("</xmpMM:DocumentID></rdf:Description>\n");
  w.Text("</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>");
  return w.Result();
}

// Replaces any earlier metadata object. If writing fails, the code is returned but the new object
// stays with what it has received.
EngineResult CPDF::WriteXMPMetadata() {
  metadata.reset(new (std::nothrow) XmpMetadata);
  if (!metadata) return kOutOfMemory;
  metadata->id.AssignNumber(metadataNumber, false, true);
  return WriteXmpPacket(metadata->data, docInfo, pdfVersion, fileID, static_cast<time_t>(documentTime));
}

}  // namespace ZADADU
