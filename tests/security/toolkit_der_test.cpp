// DER reading and writing, object identifiers and the error word of the
// certificate toolkit, checked against openssl's own parse of its files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "security/toolkit.h"
#include "security/toolkit_fixtures.h"

using namespace ZADADU;
using namespace toolkit_test;

namespace {

// Tests the toolkit's DER readers and writers on files made by openssl and on short byte strings
// written out by hand. Walk rebuilds the element list of a file from the toolkit's calls,
// Asn1Parse takes the same list from openssl's text, and the two must be equal. Other tests cut
// the files at every byte, try limits of length and nesting, and turn object identifiers into
// codes and texts and back. Failures show in the return value, while the reason is kept in an
// error word per thread, which is read right after the failing call.
uint32_t Code() { return ToolkitErrorCode(ToolkitGetError()); }

// One line of asn1parse: offset counts from the start of the file, depth is the number of
// enclosing elements, header covers tag and length field, and length is the content alone.
struct Element {
  int64_t offset, depth, header, length;  // length -1: indefinite
  bool operator==(const Element&) const = default;
};

// Makes a failed comparison print its elements much as asn1parse writes them.
std::ostream& operator<<(std::ostream& o, const Element& e) {
  return o << e.offset << ":d=" << e.depth << " hl=" << e.header << " l=" << e.length;
}

// Every element in file order, entering constructed ones, as asn1parse
// lists them.
std::vector<Element> Walk(const Bytes& der) {
  std::vector<Element> out;
  const uint8_t* begin = der.data();
  const uint8_t* end = begin + der.size();
  std::vector<int64_t> open;  // ends of the enclosing elements; -1 indefinite
  const uint8_t* p = begin;
  while (p && p < end) {
    while (!open.empty() && open.back() >= 0 && p - begin >= open.back()) open.pop_back();
    int32_t field = 0;
    // The length field starts after the one-byte tag. field receives its size, so the header is 1
    // + field.
    int32_t length = DERReadLength(p + 1, end, &field);
    int32_t step = 0;
    // DERNext moves into a constructed element and past a primitive one, which gives the file
    // order without recursion.
    const uint8_t* next = DERNext(p, end, &step);
    EXPECT_TRUE(next) << "at " << (p - begin);
    if (!next) break;
    // DERReadLength returns 0 for the byte 0x80, the same as for an empty element, so the
    // indefinite form has to be recognised from the bytes.
    bool indefinite = (p[0] & 0x20) && p[1] == 0x80;
    // Recorded before the element is opened or closed below, so its depth counts only the elements
    // around it.
    out.push_back({p - begin, int64_t(open.size()), 1 + field, indefinite ? -1 : length});
    // The end-of-contents pair closes the innermost element. It has already been listed at the
    // depth of the contents, where asn1parse shows it too.
    if (p[0] == 0 && p[1] == 0 && !open.empty()) open.pop_back();
    if (p[0] & 0x20) {
      int32_t size = 0;
      const uint8_t* after = DERSkip(p, end, &size);
      EXPECT_TRUE(after);
      // DERSkip's size covers header and contents, so this is the offset just past the element: 30
      // 06 at offset 0 ends at 8. An indefinite element is closed by its end marker instead.
      open.push_back(indefinite ? -1 : (p - begin) + size);
    }
    p = next;
  }
  return out;
}

std::vector<Element> Asn1Parse(const std::string& name, const Bytes& der) {
  auto path = Scratch(name);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before openssl opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(der.data()), der.size());
  std::string text = OpenSSL({"asn1parse", "-inform", "DER", "-in", path.string()});
  std::vector<Element> out;
  // Captures offset, depth, header length and content length. The length is either digits or "inf"
  // for the indefinite form.
  std::regex line(R"(^\s*(\d+):d=\s*(\d+)\s+hl=\s*(\d+)\s+l=\s*(\d+|inf)\s)");
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    // Lines that describe no element are passed over.
    if (!std::regex_search(l, m, line)) continue;
    out.push_back({std::stoll(m[1]), std::stoll(m[2]), std::stoll(m[3]),
                   m[4] == "inf" ? -1 : std::stoll(m[4])});
  }
  return out;
}

TEST(ToolkitDER, WalkGivesOpensslOffsetsDepthsAndLengths) {
  const Material& m = RSAMaterial();
  struct Case {
    const char* name;
    const Bytes* der;
  } cases[] = {{"cert.der", &m.certDer}, {"file.p12", &m.pkcs12}, {"detached.cms", &m.cmsDer},
               {"stream.ber", &m.cmsBer}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Element> expected = Asn1Parse(c.name, *c.der);
    // Guards against a parse that matched nothing, which would leave little to compare.
    ASSERT_GT(expected.size(), 10u);
    EXPECT_EQ(Walk(*c.der), expected);
  }
}

TEST(ToolkitDER, StreamedSignatureSkipsToEndAndJoinsSegments) {
  const Material& m = RSAMaterial();
  const uint8_t* begin = m.cmsBer.data();
  const uint8_t* end = begin + m.cmsBer.size();
  // Without the indefinite form at the start, the checks below would not exercise the search for
  // the end marker.
  ASSERT_EQ(begin[1], 0x80) << "openssl wrote no indefinite length";
  int32_t size = 0;
  // The outer element states no length, so DERSkip has to find the matching end-of-contents
  // through all nested ones. It lands on the end of the file.
  EXPECT_EQ(DERSkip(begin, end, &size), end);
  EXPECT_EQ(size, int32_t(m.cmsBer.size()));
  // The encapsulated content: the first constructed OCTET STRING [0] holds.
  const uint8_t* p = begin;
  const uint8_t* content = nullptr;
  while (p && p < end && !content) {
    // 0x24 is the OCTET STRING tag 0x04 with the constructed bit 0x20.
    if (p[0] == 0x24) content = p;
    p = DERNext(p, end, nullptr);
  }
  ASSERT_TRUE(content);
  int segments = 0;
  // DERNext enters the string, then DERSkip goes from segment to segment. The loop stops at the
  // first tag other than 0x04, such as the end marker.
  for (const uint8_t* s = DERNext(content, end, nullptr); s && s < end && s[0] == 0x04; s = DERSkip(s, end, nullptr))
    ++segments;
  ASSERT_GE(segments, 2) << "openssl streamed the content in one segment";
  uint8_t* joined = nullptr;
  int32_t length = 0, total = 0;
  // total is the encoded size with headers and end marker, length the number of joined content
  // bytes.
  ASSERT_EQ(DERReadOctetString(content, end, &total, &joined, &length, 0), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(joined), size_t(length)), m.content);
  // Two zero bytes follow the content and are not counted in length, so the block can also be read
  // as text of one or two bytes per character.
  EXPECT_EQ(joined[length], 0);
  EXPECT_EQ(joined[length + 1], 0);
  // Reading and skipping must agree on where the element ends.
  EXPECT_EQ(DERSkip(content, end, &size), content + total);
  free(joined);
}

// Every reader on every element of every prefix: nothing reads past the
// copy's end (AddressSanitizer watches), and the whole file never parses
// from a prefix.
TEST(ToolkitDER, EveryTruncationFailsCleanly) {
  const Material& m = RSAMaterial();
  for (const Bytes* full : {&m.certDer, &m.pkcs12, &m.cmsBer}) {
    for (size_t n = 0; n < full->size(); ++n) {
      Bytes cut(full->begin(), full->begin() + n);
      // A heap block of exactly n bytes lets AddressSanitizer catch a read one byte past the cut.
      // Zero asks for one byte, since malloc(0) may return null.
      uint8_t* block = static_cast<uint8_t*>(malloc(n ? n : 1));
      if (n) std::memcpy(block, cut.data(), n);
      const uint8_t* end = block + n;
      // The outermost element spans the whole file, so each shorter copy lacks part of it.
      EXPECT_EQ(DERSkip(block, end, nullptr), nullptr) << n;
      // Goes as far as the cut allows: DERNext returns null at the first element it cannot read,
      // which ends the loop.
      for (const uint8_t* p = block; p && p < end; p = DERNext(p, end, nullptr)) {
        uint8_t* out = nullptr;
        int32_t count = 0;
        // The block belongs to the caller only after a successful read.
        if (DERReadOctetString(p, end, nullptr, &out, &count, 1) == 0) free(out);
        char text[64];
        // The results do not matter here, only that the calls stay within the block.
        OIDToText(p, end, text, sizeof text);
        DERSkip(p, end, nullptr);
      }
      free(block);
    }
  }
}

TEST(ToolkitDER, LengthFields) {
  // Long forms need not be minimal: 84 00 00 00 01 gives 1 with a field of 5 bytes. Refused are
  // more than four length bytes, values with the top bit set, a field that is cut short, and a
  // length beyond the bytes present, such as 3 with two left.
  struct Case {
    std::vector<uint8_t> bytes;  // the length field and what follows
    int32_t length, field;       // -1: fails with 292
  } cases[] = {
      {{0x05, 1, 2, 3, 4, 5}, 5, 1},
      {{0x80}, 0, 1},
      {{0x81, 0x02, 1, 2}, 2, 2},
      {{0x84, 0, 0, 0, 1, 9}, 1, 5},
      {{0x85, 0, 0, 0, 0, 1, 9}, -1, 0},
      {{0x84, 0x80, 0, 0, 0}, -1, 0},
      {{0x84, 0xFF, 0xFF, 0xFF, 0xFF}, -1, 0},
      {{0x03, 1, 2}, -1, 0},
      {{0x82, 0x01}, -1, 0},
      {{}, -1, 0},
  };
  for (const Case& c : cases) {
    Bytes copy = c.bytes;
    int32_t field = 0;
    // Clears the word, so that a code found below comes from this call and not from an earlier
    // case.
    ToolkitSetError(0, 0, 0, nullptr);
    int32_t got = DERReadLength(copy.data(), copy.data() + copy.size(), &field);
    EXPECT_EQ(got, c.length) << ::testing::PrintToString(c.bytes);
    if (c.length >= 0)
      EXPECT_EQ(field, c.field);
    else
      EXPECT_EQ(Code(), kErrLength);
  }
}

TEST(ToolkitDER, ReadersOfThePrimitiveTypes) {
  // Five content bytes are more than the result holds: the low 32 bits are returned and the
  // leading 0x11 is dropped. The size still counts all 7 bytes.
  Bytes integer5 = {0x02, 0x05, 0x11, 0x22, 0x33, 0x44, 0x55};
  int32_t size = 0;
  EXPECT_EQ(DERReadInteger(integer5.data(), integer5.data() + 7, &size, 0), 0x22334455);
  EXPECT_EQ(size, 7);
  // FF FF FF FF is a valid -1, the same value that reports failure. The second call, one byte
  // short, differs only in the error code it sets.
  Bytes ffff = {0x02, 0x04, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(DERReadInteger(ffff.data(), ffff.data() + 6, &size, 0), -1);
  EXPECT_EQ(DERReadInteger(ffff.data(), ffff.data() + 5, &size, 0), -1);
  EXPECT_EQ(Code(), kErrLength);
  Bytes boolean = {0x01, 0x01, 0xFF};
  EXPECT_EQ(DERReadBoolean(boolean.data(), boolean.data() + 3, &size), 1);
  // A wrong tag fails with the code of the type that was asked for.
  EXPECT_EQ(DERReadBoolean(integer5.data(), integer5.data() + 7, &size), -1);
  EXPECT_EQ(Code(), kErrBoolean);
  Bytes enumerated = {0x0A, 0x01, 0x05};
  EXPECT_EQ(DERReadEnumerated(enumerated.data(), enumerated.data() + 3, &size), 5);
  EXPECT_EQ(DERReadEnumerated(boolean.data(), boolean.data() + 3, &size), -1);
  EXPECT_EQ(Code(), kErrEnumerated);

  uint8_t* bits = nullptr;
  int32_t count = -1, unused = -1;
  // The only content byte is the count of unused bits, which is not part of the data, so the count
  // is 0.
  Bytes empty = {0x03, 0x01, 0x00};
  ASSERT_EQ(DERReadBitString(empty.data(), empty.data() + 3, &size, &bits, &count, &unused, 0), 0);
  EXPECT_EQ(count, 0);
  free(bits);
  // Of three content bytes the first says that 4 bits are unused. Two data bytes remain, and the
  // low four bits of the last are cleared: 0xFF becomes 0xF0.
  Bytes masked = {0x03, 0x03, 0x04, 0xAB, 0xFF};
  ASSERT_EQ(DERReadBitString(masked.data(), masked.data() + 5, &size, &bits, &count, &unused, 0), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(unused, 4);
  EXPECT_EQ(bits[1], 0xF0);
  free(bits);
  // Even an empty bit string needs the byte for the unused bits, so a length of 0 is an error.
  Bytes noUnusedByte = {0x03, 0x00};
  EXPECT_EQ(DERReadBitString(noUnusedByte.data(), noUnusedByte.data() + 2, &size, &bits, &count,
                             nullptr, 0),
            -1);
  EXPECT_EQ(Code(), kErrLength);

  Bytes bmp = {0x1E, 0x04, 0x00, 0x41, 0x30, 0x42};
  char* text = DERReadBMPString(bmp.data(), bmp.data() + 6, &size);
  ASSERT_TRUE(text);
  // UCS2ByteLength is given no size and relies on the two zero bytes after the text. Two
  // characters make 4 bytes.
  EXPECT_EQ(UCS2ByteLength(reinterpret_cast<uint8_t*>(text)), 4);
  free(text);
  EXPECT_EQ(DERReadPrintableString(bmp.data(), bmp.data() + 6, &size), nullptr);
  EXPECT_EQ(Code(), kErrPrintable);
}

TEST(ToolkitDER, ConstructedOctetStrings) {
  // Indefinite, three primitive segments.
  Bytes ber = {0x24, 0x80, 0x04, 0x02, 'a', 'b', 0x04, 0x00, 0x04, 0x03, 'c', 'd', 'e', 0x00, 0x00};
  uint8_t* out = nullptr;
  int32_t length = 0, size = 0;
  ASSERT_EQ(DERReadOctetString(ber.data(), ber.data() + ber.size(), &size, &out, &length, 0), 0);
  // The segments of 2, 0 and 3 bytes are joined, and the empty one in the middle does not end the
  // string.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 5), "abcde");
  EXPECT_EQ(out[5], 0);
  EXPECT_EQ(out[6], 0);
  EXPECT_EQ(size, int32_t(ber.size()));
  free(out);
  // Missing end-of-contents.
  EXPECT_EQ(DERReadOctetString(ber.data(), ber.data() + ber.size() - 2, &size, &out, &length, 0), -1);
  // A segment that is not an OCTET STRING.
  Bytes wrong = {0x24, 0x04, 0x02, 0x02, 'a', 'b'};
  EXPECT_EQ(DERReadOctetString(wrong.data(), wrong.data() + wrong.size(), &size, &out, &length, 0), -1);
  EXPECT_EQ(Code(), kErrOctetString);
  // Nesting stops at 32 levels.
  auto nested = [](int levels) {
    Bytes b;
    for (int i = 0; i < levels; ++i) b.insert(b.end(), {0x24, 0x80});
    b.insert(b.end(), {0x04, 0x01, 'z'});
    for (int i = 0; i < levels; ++i) b.insert(b.end(), {0x00, 0x00});
    return b;
  };
  Bytes deep = nested(32), tooDeep = nested(33);
  ASSERT_EQ(DERReadOctetString(deep.data(), deep.data() + deep.size(), &size, &out, &length, 0), 0);
  EXPECT_EQ(length, 1);
  free(out);
  EXPECT_EQ(DERReadOctetString(tooDeep.data(), tooDeep.data() + tooDeep.size(), &size, &out, &length, 0), -1);
  EXPECT_EQ(Code(), kErrStructure);
  // DERSkip keeps the same limit for sequences, because it must go through the nested levels to
  // find the end markers.
  Bytes tooDeepSeq;
  for (int i = 0; i < 33; ++i) tooDeepSeq.insert(tooDeepSeq.end(), {0x30, 0x80});
  for (int i = 0; i < 33; ++i) tooDeepSeq.insert(tooDeepSeq.end(), {0x00, 0x00});
  EXPECT_EQ(DERSkip(tooDeepSeq.data(), tooDeepSeq.data() + tooDeepSeq.size(), &size), nullptr);
  EXPECT_EQ(Code(), kErrStructure);
  // Starting two bytes in leaves out the outermost level. The remaining 32 are accepted, and the
  // skip ends before the last end marker, which belongs to the level left out.
  EXPECT_EQ(DERSkip(tooDeepSeq.data() + 2, tooDeepSeq.data() + tooDeepSeq.size(), &size),
            tooDeepSeq.data() + tooDeepSeq.size() - 2);
}

TEST(ToolkitDER, NextEntersAndSkipStepsOver) {
  // A SEQUENCE of 6 content bytes, holding an INTEGER and an OCTET STRING of 3 bytes each, then a
  // NULL outside it.
  Bytes seq = {0x30, 0x06, 0x02, 0x01, 0x05, 0x04, 0x01, 0x07, 0x05, 0x00};
  const uint8_t* end = seq.data() + seq.size();
  int32_t step = 0;
  EXPECT_EQ(DERNext(seq.data(), end, &step), seq.data() + 2);
  EXPECT_EQ(step, 2);
  EXPECT_EQ(DERSkip(seq.data(), end, &step), seq.data() + 8);
  EXPECT_EQ(step, 8);
  // Three steps: 2 bytes into the SEQUENCE, then 3 past the INTEGER and 3 past the OCTET STRING, 8
  // together.
  EXPECT_EQ(DERNextN(seq.data(), end, 3, &step), seq.data() + 8);
  EXPECT_EQ(step, 8);
  EXPECT_EQ(DERContentLength(seq.data(), end), 6);
  // Tag classes.
  EXPECT_EQ(DERCheckTag(0x31), 0);
  EXPECT_EQ(DERCheckTag(0xA3), 0);
  // 0x9F has all five tag number bits set, the mark of a tag that continues in further bytes. 0x23
  // is a constructed BIT STRING.
  EXPECT_EQ(DERCheckTag(0x9F), -1);
  EXPECT_EQ(DERCheckTag(0x23), -1);
  EXPECT_EQ(Code(), kErrTag);
  // 0x61 belongs to the application class, which has an error code of its own.
  EXPECT_EQ(DERCheckTag(0x61), -1);
  EXPECT_EQ(Code(), kErrTagClass);
}

TEST(ToolkitDER, Writers) {
  // Lengths up to 127 take one byte. Larger ones take 0x80 plus the number of length bytes, then
  // the value: 200 becomes 81 C8. -1 writes the indefinite form.
  struct Case {
    int32_t length;
    Bytes expected;
  } lengths[] = {{5, {0x05}}, {200, {0x81, 200}}, {0x1234, {0x82, 0x12, 0x34}},
                 {0x123456, {0x83, 0x12, 0x34, 0x56}}, {-1, {0x80}}};
  for (const Case& c : lengths) {
    uint8_t out[8];
    int32_t size = 0;
    ASSERT_EQ(DERWriteLength(c.length, out, &size), 0);
    EXPECT_EQ(Bytes(out, out + size), c.expected) << c.length;
  }
  struct IntCase {
    // The value is unsigned, so a zero byte is put in front when the top bit is set: 0x7F stays
    // one byte, 0x80 becomes 00 80 and 0xFFFFFFFF takes five.
    uint32_t value;
    Bytes expected;
  } ints[] = {{0, {2, 1, 0}}, {0x7F, {2, 1, 0x7F}}, {0x80, {2, 2, 0, 0x80}},
              {0xFFFFFFFF, {2, 5, 0, 0xFF, 0xFF, 0xFF, 0xFF}}, {0x10000, {2, 3, 1, 0, 0}}};
  for (const IntCase& c : ints) {
    uint8_t out[8];
    int32_t size = 0;
    DERWriteInteger(c.value, out, &size);
    EXPECT_EQ(Bytes(out, out + size), c.expected) << c.value;
  }
  uint8_t buffer[300] = {1, 2, 3};
  int32_t size = 0;
  // Wraps in place: the three bytes already at the start of the buffer move up to make room for
  // the header, so the buffer must have space beyond the content.
  DERWrapSequence(3, buffer, &size);
  EXPECT_EQ(Bytes(buffer, buffer + size), (Bytes{0x30, 3, 1, 2, 3}));
  Bytes data(130, 0x41);
  DERWriteOctetString(130, data.data(), buffer, &size);
  // 130 needs the long form: one tag byte, two length bytes and 130 of data make 133.
  EXPECT_EQ(size, 133);
  EXPECT_EQ(Bytes(buffer, buffer + 3), (Bytes{0x04, 0x81, 130}));
  EXPECT_EQ(DERWriteNull(buffer), 2);
}

// Puts tag and length before the content. The single length byte limits the content to 127 bytes.
Bytes OID(const Bytes& content) {
  Bytes b = {0x06, uint8_t(content.size())};
  b.insert(b.end(), content.begin(), content.end());
  return b;
}

TEST(ToolkitOID, CodesOfThePartsTable) {
  struct Case {
    Bytes content;
    int32_t code;
  } cases[] = {
      {{0x2B, 0x0E, 0x03, 0x02, 0x1A}, 5000},                          // SHA-1
      {{0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x01, 0x01}, 9101},  // OCSP basic
      {{0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x02, 0x01}, 0},     // not in the table
      {{0x55, 0x04, 0x03}, 3005},                                      // commonName
      {{0x60, 0x86, 0x48, 0x01, 0x86, 0xF8, 0x42, 0x01, 0x03}, 0},     // encoder-only 9053
      {{0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01}, kOidSHA256},
      {{0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x02}, kOidSHA384},
      {{0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x03}, kOidSHA512},
      {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x05, 0x0D}, kOidPBES2},
  };
  for (const Case& c : cases) {
    Bytes b = OID(c.content);
    EXPECT_EQ(OIDToCode(b.data(), b.data() + b.size()), c.code);
  }
  // Another tag gives -1 with an error code, unlike a well-formed identifier missing from the
  // table, which gives 0.
  Bytes notOid = {0x04, 0x01, 0x00};
  EXPECT_EQ(OIDToCode(notOid.data(), notOid.data() + 3), -1);
  EXPECT_EQ(Code(), kErrOID);
  // These codes can be written, but their identifiers read back as 0, as if unknown.
  for (int32_t code : {9053, 9055, 9057}) {
    uint8_t out[32];
    int32_t size = 0;
    ASSERT_EQ(CodeToOID(code, out, &size), 0);
    EXPECT_EQ(OIDToCode(out, out + size), 0);
  }
  uint8_t out[32];
  // No identifier belongs to 5004, and the writer reports that as kErrTagClass.
  EXPECT_EQ(CodeToOID(5004, out, nullptr), -1);
  EXPECT_EQ(Code(), kErrTagClass);
}

TEST(ToolkitOID, EveryCodeRoundTrips) {
  int known = 0;
  for (int32_t code = 1; code < 20000; ++code) {
    uint8_t out[32];
    int32_t size = 0;
    // Most numbers in the range have no entry, and a failure here just means a gap.
    if (CodeToOID(code, out, &size) < 0) continue;
    ++known;
    // The thousands of a code give the content length: 5000 stands for 5 bytes, 9101 for 9. The 2
    // is the tag and length byte.
    EXPECT_EQ(size - 2, code / 1000) << code;
    if (code == 9053 || code == 9055 || code == 9057) continue;
    EXPECT_EQ(OIDToCode(out, out + size), code);
  }
  EXPECT_EQ(known, 177);  // the table with its new entries and the three encoder-only codes
}

TEST(ToolkitOID, DottedTexts) {
  // The first value packs two numbers as 40 * a + b: 0x2B is 43, so 1.3. 81 34 is 128 + 52 = 180,
  // so 2.100, since only 2 allows a second number above 39. Later values carry 7 bits per byte: 92
  // 26 is 18 * 128 + 38 = 2342. The limit is 2^64 - 1, and the row marked as past it encodes 2^64.
  struct Case {
    Bytes content;
    const char* text;
  } cases[] = {
      {{0x2B, 0x0E, 0x03, 0x02, 0x1A}, "1.3.14.3.2.26"},
      {{0x81, 0x34, 0x03}, "2.100.3"},
      {{0x09, 0x92, 0x26}, "0.9.2342"},
      {{0x2A, 0x90, 0x80, 0x80, 0x80, 0x00}, "1.2.4294967296"},
      {{0x2A, 0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, "1.2.18446744073709551615"},
      {{0x2A, 0x86}, "notOID"},                                          // truncated
      {{0x2A, 0x82, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, "notOID"},  // past 64 bits
      {{0x2A, 0x80, 0x01}, "notOID"},                                    // padded
  };
  for (const Case& c : cases) {
    Bytes b = OID(c.content);
    char text[64];
    int32_t n = OIDToText(b.data(), b.data() + b.size(), text, sizeof text);
    // The buffer gets the text "notOID" on failure too, so the return value has to be checked to
    // tell it from a result.
    EXPECT_STREQ(text, c.text);
    if (std::string(c.text) == "notOID") {
      EXPECT_EQ(n, -1);
      EXPECT_EQ(Code(), kErrOID);
    } else {
      EXPECT_EQ(n, int32_t(strlen(c.text)));
    }
  }
  Bytes sha1 = OID({0x2B, 0x0E, 0x03, 0x02, 0x1A});
  // Room for 7 characters and the final zero. The cut text returns 8, the size of the buffer,
  // which is neither the characters written nor the full length of 13.
  char small[8];
  EXPECT_EQ(OIDToText(sha1.data(), sha1.data() + sha1.size(), small, sizeof small), 8);
  EXPECT_STREQ(small, "1.3.14.");
}

TEST(ToolkitOID, UCS2Texts) {
  // Characters are two bytes, high byte first, and the text ends at a pair of zeros. The single
  // zero in front of 0x41 in c therefore does not end it, and a, being the start of c, sorts
  // before it.
  const uint8_t a[] = {0x01, 0x80, 0, 0}, b[] = {0x41, 0x80, 0, 0}, c[] = {0x01, 0x80, 0, 0x41, 0, 0};
  EXPECT_EQ(UCS2Compare(a, b), -1);
  EXPECT_EQ(UCS2Compare(b, a), 1);
  EXPECT_EQ(UCS2Compare(a, a), 0);
  EXPECT_EQ(UCS2Compare(a, c), -1);
  EXPECT_EQ(UCS2ByteLength(c), 4);
}

TEST(ToolkitError, WordIsPerThread) {
  ToolkitSetError(kErrLength, kModDER, 30, nullptr);
  // A new thread starts with a clear word, and the error it sets must not reach the outer thread.
  // The join comes first, so the check below sees any such change.
  std::thread([] {
    EXPECT_EQ(ToolkitGetError(), 0u);
    ToolkitSetError(kErrMAC, kModPKCS12, 1, nullptr);
  }).join();
  // The code is in the low 16 bits, the module from bit 16 and the place from bit 24.
  EXPECT_EQ(ToolkitGetError(), uint32_t(kErrLength | kModDER << 16 | 30 << 24));
  // Replaces module and place but keeps the code, so the cause of the error survives.
  ToolkitSetErrorPlace(kModBigInt, 4);
  EXPECT_EQ(ToolkitGetError(), uint32_t(kErrLength | kModBigInt << 16 | 4 << 24));
}

}  // namespace
