// The document-level XMP metadata packet: the document information in XMP
// form, the file's dates, the PDF/X or PDF/A identification and a document
// identifier derived from the file identifier.
#pragma once

#include <cstdint>
#include <ctime>

#include "foundation/result.h"
#include "foundation/stream.h"
#include "output/object_id.h"

namespace ZADADU {

class DualString;
class DocInfoList;

// The metadata stream object of a document.
struct XmpMetadata {
  ObjectId id;
  CStream data{2048};
};

// A name-based (version 3, MD5) UUID, fields in host order.
struct XmpUuid {
  uint32_t timeLow;
  uint16_t timeMid;
  uint16_t timeHiAndVersion;
  uint8_t clockSeqHi;
  uint8_t clockSeqLow;
  uint8_t node[6];
};

// The version-3 UUID of n name bytes in the DNS namespace.
void MakeXMPDigest(XmpUuid& out, const char* name, uint32_t n);

// Writes the prefix bytes, then the text as XML-escaped UTF-8. Control
// characters of the text become spaces in the holder too, so the Info
// dictionary stays equal to the packet. Returns 0 or a negative code.
EngineResult WriteXmlText(CStream& out, const char* prefix, uint32_t prefixLength, DualString& text);

// The whole packet for the entries, conformance mode (pdfVersion 10-14),
// file identifier (32 hex digits) and time. 0, or 105 when the time cannot
// be converted, or a write or conversion error.
EngineResult WriteXmpPacket(CStream& out, DocInfoList& info, int32_t pdfVersion, const char* fileID,
                            time_t time);

}  // namespace ZADADU
