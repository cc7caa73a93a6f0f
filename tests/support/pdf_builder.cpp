/*
 * Assembles PDF files as strings, taking each byte offset from the length of the output when the
 * object is appended, so nothing may be inserted in front afterwards. A PdfBuilder holds object
 * bodies, numbered from 1 in the order of Add, and its build methods write them with a classic
 * table, a cross-reference stream or both. The append functions add an incremental update to a
 * finished file and point back through /Prev. The remaining functions make Flate and LZW data for
 * streams and a plain document to start from.
 */
#include "support/pdf_builder.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace zizi_test {

namespace {

// Ten digits, zero-padded: with the generation, the letter and the two-byte line end this makes
// the 20 bytes a table entry must have.
std::string Number10(uint64_t v) {
  char text[32];
  std::snprintf(text, sizeof text, "%010llu", static_cast<unsigned long long>(v));
  return text;
}

// A cross-reference stream entry of /W [1 4 2].
std::string XRefEntry(int type, uint32_t field2, uint16_t field3) {
  std::string e(7, '\0');
  e[0] = static_cast<char>(type);
  // High byte first: type 1 at offset 0x1234 gives 01 00 00 12 34 00 00.
  for (int k = 0; k < 4; ++k) e[1 + k] = static_cast<char>(field2 >> (24 - 8 * k));
  e[5] = static_cast<char>(field3 >> 8);
  e[6] = static_cast<char>(field3);
  return e;
}

size_t LastStartXRef(const std::string& file) {
  const size_t at = file.rfind("startxref");
  if (at == std::string::npos) throw std::runtime_error("no startxref");
  // Skips the nine letters of the keyword; stoul passes over the line break and stops behind the
  // digits.
  return std::stoul(file.substr(at + 9));
}

}  // namespace

int PdfBuilder::Add(const std::string& body) {
  objects.push_back(body);
  return static_cast<int>(objects.size());
}

std::string PdfBuilder::Build() const {
  std::string out = junk + header;
  // Offsets count from the file's first byte or, with offsetsFromHeader, from the header: 10 bytes
  // of junk then make them 10 smaller, the one behind startxref included.
  const size_t base = offsetsFromHeader ? junk.size() : 0;
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size() - base);
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = out.size() - base;
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t o : offsets) out += Number10(o) + " 00000 n \n";
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root " + std::to_string(root) +
         " 0 R" + trailerExtra + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::string PdfBuilder::BuildWithXRefStream(const std::vector<int>& inStream) const {
  std::string out = junk + header;
  const size_t count = objects.size();
  const int streamNumber = static_cast<int>(count) + 1;  // the object stream
  // Without an object stream the cross-reference stream takes its number: five objects give 6 for
  // it, or 6 and 7 when some are packed.
  const int xrefNumber = streamNumber + (inStream.empty() ? 0 : 1);
  std::vector<std::string> entries(static_cast<size_t>(xrefNumber) + 1);
  entries[0] = XRefEntry(0, 0, 65535);
  std::string pairs, bodies;
  int index = 0;
  for (size_t i = 0; i < count; ++i) {
    const int n = static_cast<int>(i) + 1;
    bool packed = false;
    for (int m : inStream) packed = packed || m == n;
    if (packed) {
      // Offsets count from the first body. Objects 2 and 3 with bodies of 5 characters give "2 0 3
      // 6 ", as a line break follows each body; with the break behind the pairs, /First is then 9.
      pairs += std::to_string(n) + " " + std::to_string(bodies.size()) + " ";
      bodies += objects[i] + "\n";
      entries[n] = XRefEntry(2, static_cast<uint32_t>(streamNumber), static_cast<uint16_t>(index++));
    } else {
      entries[n] = XRefEntry(1, static_cast<uint32_t>(out.size()), 0);
      out += std::to_string(n) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
  }
  if (!inStream.empty()) {
    std::string data = pairs + "\n" + bodies + std::string(streamPadding, ' ');
    std::string filter;
    if (deflateStream) {
      data = Deflate(data);
      filter = " /Filter /FlateDecode";
    }
    entries[streamNumber] = XRefEntry(1, static_cast<uint32_t>(out.size()), 0);
    // /N counts the list and not the objects found, so inStream must name existing objects, each
    // once. /First refers to the inflated data, /Length to the bytes as stored.
    out += std::to_string(streamNumber) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(inStream.size()) +
           " /First " + std::to_string(pairs.size() + 1) + filter + " /Length " + std::to_string(data.size()) +
           " >>\nstream\n" + data + "\nendstream\nendobj\n";
  }
  // The stream lists itself, so its entry must be made before data is put together, while out
  // still ends where its object will begin.
  entries[xrefNumber] = XRefEntry(1, static_cast<uint32_t>(out.size()), 0);
  std::string data;
  // With a type width of 0 a reader takes each entry as type 1, in use. Entry 0 is free and
  // therefore left out, with /Index starting at 1. Packed objects need their type 2, so turning
  // typeField off calls for an empty inStream.
  for (size_t n = typeField ? 0 : 1; n < entries.size(); ++n) data += typeField ? entries[n] : entries[n].substr(1);
  const std::string widths =
      typeField ? "/W [1 4 2]" : "/W [0 4 2] /Index [1 " + std::to_string(entries.size() - 1) + "]";
  const size_t xref = out.size();
  out += std::to_string(xrefNumber) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(xrefNumber + 1) + " " +
         widths + " /Root " + std::to_string(root) + " 0 R" + trailerExtra + " /Length " +
         std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::string PdfBuilder::BuildHybrid(const std::vector<int>& inStream) const {
  std::string out = header;
  const int count = static_cast<int>(objects.size());
  const int streamNumber = count + 1, xrefNumber = count + 2;
  // Lines of the table; the objects in the stream get none.
  std::vector<std::string> table(static_cast<size_t>(xrefNumber) + 1);
  table[0] = "0000000000 65535 f \n";
  std::string pairs, bodies, index, entries;
  int packed = 0;
  for (int n = 1; n <= count; ++n) {
    if (std::find(inStream.begin(), inStream.end(), n) != inStream.end()) {
      pairs += std::to_string(n) + " " + std::to_string(bodies.size()) + " ";
      bodies += objects[static_cast<size_t>(n) - 1] + "\n";
      // The stream lists just the packed objects; the table covers the others, and no number
      // stands in both.
      index += std::to_string(n) + " 1 ";
      entries += XRefEntry(2, static_cast<uint32_t>(streamNumber), static_cast<uint16_t>(packed++));
      continue;
    }
    table[static_cast<size_t>(n)] = Number10(out.size()) + " 00000 n \n";
    out += std::to_string(n) + " 0 obj\n" + objects[static_cast<size_t>(n) - 1] + "\nendobj\n";
  }
  const std::string data = pairs + "\n" + bodies;
  table[static_cast<size_t>(streamNumber)] = Number10(out.size()) + " 00000 n \n";
  out += std::to_string(streamNumber) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(packed) + " /First " +
         std::to_string(pairs.size() + 1) + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream\nendobj\n";
  const size_t stream = out.size();
  table[static_cast<size_t>(xrefNumber)] = Number10(stream) + " 00000 n \n";
  out += std::to_string(xrefNumber) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(xrefNumber + 1) +
         " /W [1 4 2] /Index [" + index + "] /Root " + std::to_string(root) + " 0 R /Length " +
         std::to_string(entries.size()) + " >>\nstream\n" + entries + "\nendstream\nendobj\n";
  const size_t xref = out.size();
  out += "xref\n";
  for (size_t n = 0; n < table.size();) {
    size_t last = n;
    while (last < table.size() && !table[last].empty()) ++last;
    if (last > n) out += std::to_string(n) + " " + std::to_string(last - n) + "\n";
    for (; n < last; ++n) out += table[n];
    ++n;
  }
  out += "trailer\n<< /Size " + std::to_string(xrefNumber + 1) + " /Root " + std::to_string(root) + " 0 R" +
         trailerExtra + " /XRefStm " + std::to_string(stream) + " >>\nstartxref\n" + std::to_string(xref) +
         "\n%%EOF\n";
  return out;
}

std::string AppendClassicUpdate(const std::string& base, const std::map<int, std::string>& objects,
                                const std::vector<int>& freed, int size, int root) {
  std::string out = base;
  const size_t prev = LastStartXRef(base);
  std::map<int, size_t> offsets;
  for (const auto& [n, body] : objects) {
    offsets[n] = out.size();
    out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
  }
  const size_t xref = out.size();
  out += "xref\n";
  // A subsection for each object means that gaps between the numbers need no care.
  for (const auto& [n, offset] : offsets) out += std::to_string(n) + " 1\n" + Number10(offset) + " 00000 n \n";
  for (int n : freed) out += std::to_string(n) + " 1\n0000000000 00001 f \n";
  out += "trailer\n<< /Size " + std::to_string(size) + " /Root " + std::to_string(root) + " 0 R /Prev " +
         std::to_string(prev) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::string AppendXRefStreamUpdate(const std::string& base, const std::map<int, std::string>& objects,
                                   const std::vector<int>& freed, int size, int root) {
  std::string out = base;
  const size_t prev = LastStartXRef(base);
  std::map<int, std::string> entries;
  for (const auto& [n, body] : objects) {
    entries[n] = XRefEntry(1, static_cast<uint32_t>(out.size()), 0);
    out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
  }
  // Overwrites, so a number in both objects and freed ends up free.
  for (int n : freed) entries[n] = XRefEntry(0, 0, 1);
  // The stream itself takes the number behind the old ones.
  const size_t xref = out.size();
  // With a size of 6 the stream becomes object 6 and /Size 7, so a further update must be given 7.
  entries[size] = XRefEntry(1, static_cast<uint32_t>(xref), 0);
  std::string index, data;
  for (const auto& [n, e] : entries) {
    index += std::to_string(n) + " 1 ";
    data += e;
  }
  out += std::to_string(size) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(size + 1) + " /W [1 4 2] /Index [" +
         index + "] /Root " + std::to_string(root) + " 0 R /Prev " + std::to_string(prev) + " /Length " +
         std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::string Deflate(const std::string& data) {
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()), data.size(),
            9);
  out.resize(size);
  return out;
}

// Calls row in order with one shared buffer, which still holds the previous row. The result is
// empty when zlib can't start and when rows is 0, since the last row is what finishes the stream.
std::string DeflateRows(uint32_t rows, size_t rowBytes, const std::function<void(uint32_t, uint8_t*)>& row, int level) {
  z_stream z{};
  if (deflateInit(&z, level) != Z_OK) return {};
  std::vector<uint8_t> in(rowBytes), out(1 << 20);
  std::string result;
  for (uint32_t y = 0; y < rows; ++y) {
    row(y, in.data());
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(rowBytes);
    const int flush = y + 1 == rows ? Z_FINISH : Z_NO_FLUSH;
    int rc;
    // A full output buffer can mean that more is pending, so the loop runs again; on the last row
    // it also runs until Z_STREAM_END, or the stream's end would be missing.
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      rc = deflate(&z, flush);
      result.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
  }
  deflateEnd(&z);
  return result;
}

std::string DeflatedZeros(uint32_t mebibytes) {
  constexpr size_t kMiB = 1 << 20;
  return DeflateRows(mebibytes, kMiB, [](uint32_t, uint8_t* o) { std::memset(o, 0, kMiB); }, 9);
}

// Each code names the entry that is just being made, one zero longer than the last: code 0 gives 1
// zero, 258 gives 2, 259 gives 3. The count may be passed: asking for 4 bytes gives 6.
std::string LzwZeros(uint64_t bytes) {
  std::string out;
  uint32_t bits = 0, count = 0;
  auto put = [&](uint32_t code, uint32_t width) {
    bits = bits << width | code;
    count += width;
    while (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
    bits &= (1u << count) - 1;
  };
  auto widthFor = [](uint32_t next) -> uint32_t {
    // Codes widen one entry early, as LZWDecode has it by default: 511 already goes out in 10
    // bits.
    return next + 1 >= 2048 ? 12 : next + 1 >= 1024 ? 11 : next + 1 >= 512 ? 10 : 9;
  };
  uint32_t next = 258;
  put(0, 9);
  uint64_t total = 1;
  while (total < bytes) {
    const uint32_t width = widthFor(next);
    if (next < 4096) {
      put(next, width);  // the entry being made: the last one and a zero
      total += next - 256;
      ++next;
    } else {
      // The table is full, so its longest entry, 3839 zeros, is repeated with no clear code.
      put(4095, width);
      total += 4095 - 256;
    }
  }
  put(257, widthFor(next));
  if (count > 0) put(0, 8 - count);
  return out;
}

std::string FlateStream(const std::string& data, const std::string& extra) {
  const std::string packed = Deflate(data);
  return "<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode" + extra + " >>\nstream\n" +
         packed + "\nendstream";
}

// The references rely on the order of the Add calls: catalog 1, page tree 2, pages from 3 on. With
// two pages the next Add gives 5.
PdfBuilder SimpleDocument(int pageCount) {
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < pageCount; ++i) kids += std::to_string(3 + i) + " 0 R ";
  b.Add("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageCount) +
        " /MediaBox [0 0 612 792] >>");
  for (int i = 0; i < pageCount; ++i) b.Add("<< /Type /Page /Parent 2 0 R >>");
  return b;
}

}  // namespace zizi_test
