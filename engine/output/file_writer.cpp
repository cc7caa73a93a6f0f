// CPDF's writing pass: header, object framing, the front and main
// cross-reference sections and their trailers.
#include "output/file_writer.h"

#include <cstring>
#include <memory>
#include <new>

#include "document/pdf.h"
#include "foundation/alloc.h"
#include "foundation/error_codes.h"
#include "foundation/format.h"
#include "output/page.h"

namespace ZADADU {

namespace {

// Throws a negative result of a step; returns the others.
int32_t Check(int32_t result) {
  if (result < 0) throw CDrvException(result);
  return result;
}

// The position of the output as a 32-bit offset. A position the cross-
// reference entries cannot hold, or none at all, is a failed write.
uint32_t Offset(CStream& out) {
  const int64_t position = out.Tell();
  if (position < 0 || position > INT32_MAX) throw CDrvException(kErrorWritingFile);
  return static_cast<uint32_t>(position);
}

void SeekTo(CStream& out, uint32_t offset) {
  // fseek flushes what stdio buffered, so a full disk may show here.
  if (out.Seek(offset) < 0) throw CDrvException(kErrorWritingFile);
}

EngineResult WriteEntries(CStream& out, const XrefEntry* entries, int32_t count) {
  char entry[20];
  for (int32_t i = 0; i < count; ++i) {
    FormatXrefEntry(entry, static_cast<uint32_t>(entries[i].offset));
    if (out.Write(entry, sizeof entry) < 0) break;
  }
  return out.GetError();
}

// True when the entries hold the numbers first, first + 1, ... in order.
bool Consecutive(const XrefEntry* entries, int32_t count, int32_t first) {
  for (int32_t i = 0; i < count; ++i)
    if (entries[i].number != first + i) return false;
  return true;
}

}  // namespace

OpenObjectScope::OpenObjectScope(CPDF& document, CPage* object) noexcept
    : document_(document), saved_(document.openPage) {
  document.openPage = object;
}

OpenObjectScope::~OpenObjectScope() { document_.openPage = saved_; }

void OpenObjectScope::Open(CPage* object) noexcept { document_.openPage = object; }

void FormatXrefEntry(char entry[20], uint32_t offset) noexcept {
  FormatPaddedDecimal(entry, offset, 10);
  std::memcpy(entry + 10, " 00000 n\r\n", 10);
}

int32_t HeaderVersionDigit(int32_t pdfVersion) noexcept {
  if (pdfVersion >= 0 && pdfVersion <= 9) return pdfVersion;
  if (pdfVersion >= 10 && pdfVersion <= 13) return 3;
  return 4;
}

EngineResult CPDF::WriteHeader() {
  char header[16] = {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\r', '%', '\xE2', '\xE3', '\xCF', '\xD3', '\r', '\n'};
  header[7] = static_cast<char>('0' + HeaderVersionDigit(pdfVersion));
  outputStream->Write(header, sizeof header);
  return outputStream->GetError();
}

int32_t CPDF::BeginObject(int32_t number) {
  writer.xref.PushThrow(XrefEntry{number, static_cast<int32_t>(Offset(*outputStream))});
  return outputStream->Printf("%d 0 obj\r<<", number);
}

int32_t CPDF::BeginObjectNoDict(int32_t number) {
  writer.xref.PushThrow(XrefEntry{number, static_cast<int32_t>(Offset(*outputStream))});
  return outputStream->Printf("%d 0 obj\r", number);
}

void CPDF::SortXrefEntries(int32_t first, int32_t last) {
  // Quick sort by number, middle pivot. The entries come nearly sorted, so
  // the middle pivot keeps the depth low.
  while (first < last) {
    XrefEntry* e = writer.xref.GetData();
    const int32_t pivot = e[first + (last - first) / 2].number;
    int32_t i = first, j = last;
    while (i <= j) {
      while (e[i].number < pivot) ++i;
      while (e[j].number > pivot) --j;
      if (i <= j) std::swap(e[i++], e[j--]);
    }
    // Recurse into the smaller part, loop on the larger.
    if (j - first < last - i) {
      SortXrefEntries(first, j);
      first = i;
    } else {
      SortXrefEntries(i, last);
      last = j;
    }
  }
}

EngineResult CPDF::WriteFrontXref() {
  if (writer.xref.GetCount() <= frontCount) return kFewerObjects;
  SortXrefEntries(0, frontCount);
  writer.frontEntries = frontCount + 1;
  // Each number of the section must have been written exactly once.
  if (!Consecutive(writer.xref.GetData(), writer.frontEntries, frontStart)) return kFewerObjects;
  const EngineResult result = WriteEntries(*outputStream, writer.xref.GetData(), writer.frontEntries);
  writer.frontTrailerPos = Offset(*outputStream);
  return result;
}

EngineResult CPDF::WriteXrefAndTrailer() {
  CStream& out = *outputStream;
  const uint32_t mainXref = Offset(out);
  SeekTo(out, writer.frontXrefEnd);
  Check(WriteFrontXref());
  SeekTo(out, mainXref);

  const int32_t front = writer.frontEntries;
  const int32_t count = writer.xref.GetCount();
  if (count < front) return kFewerObjects;
  const XrefEntry* mainEntries = writer.xref.GetData() + front;
  if (!Consecutive(mainEntries, count - front, 1)) return kFewerObjects;
  const int32_t size = count - front + 1;
  out.Printf("xref\r0 %d\r", size);
  out.Write("0000000000 65535 f\r\n", 20);
  Check(WriteEntries(out, mainEntries, count - front));
  out.Printf("trailer\r<</Size %d/ID[<%s><%s>]>>\rstartxref\r%d\r%%%%EOF\r", size, fileID, fileID,
             frontXrefPos);
  Check(out.GetError());
  Check(WriteFileComments());

  // The front trailer goes between written bytes: it is formatted aside,
  // since a formatted write into memory ends with a zero byte.
  char trailer[300];
  int32_t n = FormatText(trailer, trailer + 256, "trailer\r<</Size %d/Root %d 0 R/Info %d 0 R/Prev %d",
                         nextObjectNumber, catalogNumber, infoNumber, static_cast<int32_t>(mainXref));
  if (security.IsEncrypting()) n += FormatText(trailer + n, trailer + 256, "/Encrypt %d 0 R", security.encryptObjectNumber);
  n += FormatText(trailer + n, trailer + 256, "/ID[<%s><%s>]>>\rstartxref\r0\r%%%%EOF", fileID, fileID);
  // The trailer must end before the reserved area's final CR, or it would
  // overwrite the first object.
  if (writer.frontTrailerPos + static_cast<uint32_t>(n) >= writer.reservedEnd) return kUnknownFailure;
  SeekTo(out, writer.frontTrailerPos);
  out.Write(trailer, static_cast<uint32_t>(n));
  return out.GetError();
}

EngineResult CPDF::WriteEncryptedStream(CStream* data, int32_t number) {
  return security.WriteMetadataStream(*data, *outputStream, 0, compressionLevel, number, 0, 0);
}

EngineResult CPDF::WriteStreamObject(XmpMetadata* object, bool compress) {
  if (object->id.TestAndSetWritten()) return 0;
  Check(BeginObject(object->id.Number()));
  return security.WriteMetadataStream(object->data, *outputStream, 0, compress ? compressionLevel : 0,
                                      object->id.Number(), 0, 1);
}

void RunWritingPass(CPDF& d) {
  CStream& out = *d.outputStream;
  Check(d.WriteHeader());
  Check(d.NumberObjects());
  Check(d.WriteXMPMetadata());

  // The front cross-reference section is reserved now and filled in last.
  d.frontXrefPos = static_cast<int32_t>(Offset(out));
  d.xrefPos = d.frontXrefPos;
  out.Printf("xref\r%d %d\r", d.frontStart, d.frontCount + 1);
  d.writer.frontXrefEnd = Offset(out);
  Check(out.GetError());
  {
    const int64_t reserved = static_cast<int64_t>(d.frontCount) * 20 + 200 + (d.security.IsEncrypting() ? 24 : 0);
    if (d.frontCount < 0 || reserved > INT32_MAX) throw CDrvException(kOutOfMemory);
    auto* area = static_cast<char*>(MemAlloc(static_cast<size_t>(reserved)));
    if (area == nullptr) throw CDrvException(kOutOfMemory);
    std::memset(area, ' ', static_cast<size_t>(reserved) - 1);
    area[reserved - 1] = '\r';
    out.Write(area, static_cast<uint32_t>(reserved));
    MemFree(area);
    Check(out.GetError());
    d.writer.reservedEnd = Offset(out);
  }
  d.writer.xref.SetGrowBy(d.nextObjectNumber > 0 ? d.nextObjectNumber : 10);

  // The front section.
  Check(d.WriteCatalog());
  if (d.security.IsEncrypting()) {
    d.BeginObject(d.security.encryptObjectNumber);
    d.security.WriteEncryptDict(out);
    out.Write(">>\rendobj\r", 10);
  }
  Check(d.WriteAcroForm());
  Check(d.WriteNamesDictionary());
  Check(d.WriteCollection());
  Check(d.WriteArticleThreads());
  if (d.optionalContent.used) Check(d.WriteOCConfigurations());
  Check(d.WriteArticleBeads());

  const int32_t pageCount = d.pages.GetCount();
  d.CallProgressInit(pageCount);
  Check(d.CallProgress(1));
  {
    // Each page is the open object while it is written.
    OpenObjectScope scope(d, d.pages[0]);
    Check(d.WritePage(true));
    // An outline shown when the file opens follows the first page.
    if (d.catalog.pageMode == 1) Check(d.WriteOutlines());
    for (int32_t i = 1; i < pageCount; ++i) {
      scope.Open(d.pages[i]);
      Check(d.CallProgress(i + 1));
      Check(d.WritePage(false));
    }
  }

  // The main section.
  if (d.catalog.pageMode != 1) Check(d.WriteOutlines());
  Check(d.WritePagesTree());
  Check(d.WriteNamedDests());
  Check(d.WriteEmbeddedFiles());
  Check(d.WriteTemplates());
  if (d.structTree) Check(d.structTree->Write(d));
  for (COutputIntent* intent : d.outputIntents) Check(d.WriteOutputIntent(intent));
  Check(d.WriteInfo());
  if (d.metadata) d.WriteStreamObject(d.metadata.get(), false);
  Check(d.WriteXrefAndTrailer());
}

}  // namespace ZADADU
