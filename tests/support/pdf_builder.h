// Small PDF files made in code for the import tests: classic tables or
// cross-reference streams, incremental updates, and the damage each test
// needs (junk before the header, wrong offsets, loops).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zizi_test {

struct PdfBuilder {
  std::string junk;                  // bytes before the header
  std::string header = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::string> objects;  // body of object i + 1
  std::string trailerExtra;          // more trailer keys
  bool offsetsFromHeader = true;     // classic offsets count from the header
  int root = 1;
  size_t streamPadding = 0;   // spaces behind the object stream's objects
  bool deflateStream = false;  // the object stream with /FlateDecode
  bool typeField = true;       // false: /W [0 4 2] from object 1, all type 1

  // Appends an object; returns its number.
  int Add(const std::string& body);
  // The file with one classic table and trailer.
  std::string Build() const;
  // The file with a cross-reference stream (uncompressed, /W [1 4 2]) and
  // the objects of inStream inside one object stream.
  std::string BuildWithXRefStream(const std::vector<int>& inStream = {}) const;
  // A hybrid file: a classic table that leaves out the objects of
  // inStream, and names with /XRefStm the stream that finds them in their
  // object stream.
  std::string BuildHybrid(const std::vector<int>& inStream) const;
};

// An incremental update: the objects (number -> body) appended behind
// base, a classic section listing them and the freed numbers, and a
// trailer with /Prev to base's last section.
std::string AppendClassicUpdate(const std::string& base, const std::map<int, std::string>& objects,
                                const std::vector<int>& freed, int size, int root);

// The same update written as a cross-reference stream (object number
// size) whose /Prev leads to base's last section.
std::string AppendXRefStreamUpdate(const std::string& base, const std::map<int, std::string>& objects,
                                   const std::vector<int>& freed, int size, int root);

// A deflated stream object body: "<< /Length n /Filter /FlateDecode extra >>stream...endstream".
std::string FlateStream(const std::string& data, const std::string& extra = "");
std::string Deflate(const std::string& data);
// Deflates `rows` blocks of rowBytes each, made one at a time by row(y, out),
// without holding them all.
std::string DeflateRows(uint32_t rows, size_t rowBytes, const std::function<void(uint32_t, uint8_t*)>& row,
                        int level = 6);
// Mebibytes of zeros deflated at the best level: a small stream that
// inflates far.
std::string DeflatedZeros(uint32_t mebibytes);
// An LZW stream (early change 1) of at least `bytes` zeros at the filter's
// largest ratio: each code one byte longer than the last until the table
// is full, then its longest entry (3839 bytes) again and again.
std::string LzwZeros(uint64_t bytes);

// A catalog and a page tree of pageCount pages (objects 1 .. 2 + pageCount).
PdfBuilder SimpleDocument(int pageCount);

}  // namespace zizi_test
