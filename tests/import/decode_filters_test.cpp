// The stream decoders on small known inputs, their error codes and the cap
// on decoded sizes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <zlib.h>

#include "import/decode_filters.h"
#include "support/pdf_builder.h"

using namespace ZADADU;

namespace {

using Decoder = EngineResult (*)(FilterBuffer&, uint32_t, bool, uint32_t*);

// Runs a decoder on a copy of the text; the decoded bytes, or the code.
std::string Decode(Decoder decode, const std::string& in, EngineResult* code = nullptr) {
  FilterBuffer b;
  // Allocated with malloc because the buffer is handed over with the third argument true and what
  // it holds afterwards is released with free. The extra byte keeps the request above zero for
  // empty input.
  b.data = static_cast<uint8_t*>(std::malloc(in.size() + 1));
  std::memcpy(b.data, in.data(), in.size());
  b.length = static_cast<int32_t>(in.size());
  const EngineResult r = decode(b, static_cast<uint32_t>(in.size()), true, nullptr);
  if (code != nullptr) *code = r;
  // Pointer and length are read again because the decoder may have put another buffer in place.
  // The length is used because decoded data can contain zero bytes.
  std::string out = b.data != nullptr ? std::string(reinterpret_cast<char*>(b.data), static_cast<size_t>(b.length)) : "";
  std::free(b.data);
  return out;
}

EngineResult Flate(FilterBuffer& b, uint32_t n, bool f, uint32_t* c) { return FlateDecode(b, n, f, c); }
// Fixes the extra third argument at 1, so that LZW fits the Decoder signature shared by the table.
EngineResult Lzw(FilterBuffer& b, uint32_t n, bool f, uint32_t* c) { return LZWDecode(b, n, 1, f, c); }

}  // namespace

TEST(DecodeFilters, KnownInputs) {
  struct Case {
    const char* name;
    Decoder decode;
    std::string in, out;
  };
  // In the run-length case 02 copies the next 3 bytes, FE repeats the next byte 257 - 254 = 3
  // times and 80 ends the data. A lone last hex digit counts as if followed by 0, so "4" gives 40,
  // the @. Inputs with zero bytes need their explicit length.
  const Case cases[] = {
      {"ascii85 hello", ASCII85Decode, "87cURD]j7BEbo7~>", "Hello world"},
      {"ascii85 short group", ASCII85Decode, "5l~>", "A"},
      {"ascii85 z and spaces", ASCII85Decode, "z 5l\n~>", std::string("\0\0\0\0A", 5)},
      {"asciihex odd digit", ASCIIHexDecode, "41 4>", "A@"},
      {"asciihex ends at other byte", ASCIIHexDecode, "4142x43", "AB"},
      {"runlength", RunLengthDecode, std::string("\x02\x41\x42\x43\xFE\x44\x80", 7), "ABCDDD"},
      {"runlength short literal", RunLengthDecode, std::string("\x05\x41\x42", 3), "AB"},
      // The LZW example of the published filter description.
      {"lzw", Lzw, std::string("\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01", 9), "-----A---B"},
      {"flate", Flate, zizi_test::Deflate("stream data stream data"), "stream data stream data"},
      // Cut 20 bytes in: behind the block's code tables, inside its data.
      {"flate damaged keeps its start", Flate, zizi_test::Deflate(std::string(4000, 'x')).substr(0, 20), ""},
  };
  for (const Case& c : cases) {
    EngineResult code = 0;
    const std::string out = Decode(c.decode, c.in, &code);
    // Damaged or cut input also has to report success here, with whatever could be decoded.
    EXPECT_GE(code, 0) << c.name;
    // How many bytes survive the cut is not fixed, so this case only asks for some output, all of
    // it x. It is recognised by its name, which must match the table.
    if (std::string(c.name) == "flate damaged keeps its start") {
      EXPECT_FALSE(out.empty()) << c.name;
      EXPECT_EQ(out.find_first_not_of('x'), std::string::npos) << c.name;
    } else {
      EXPECT_EQ(out, c.out) << c.name;
    }
  }
}

TEST(DecodeFilters, BadHexFirstDigitIsDecompressError) {
  EngineResult code = 0;
  Decode(ASCIIHexDecode, "zz>", &code);
  EXPECT_EQ(code, kDecompressError);
}

TEST(DecodeFilters, FlateBombStopsAtTheCap) {
  // 257 MiB of zeros deflate to about 1 MB.
  z_stream z{};
  deflateInit(&z, 1);
  // 4 MiB is ample for about 1 MB of packed data, so deflate never runs out of room and the loop
  // need not empty the buffer.
  std::string packed(4 << 20, '\0');
  // The same 1 MiB block is fed 257 times, so the test never holds the unpacked data itself.
  std::string zeros(1 << 20, '\0');
  z.next_out = reinterpret_cast<Bytef*>(packed.data());
  z.avail_out = static_cast<uInt>(packed.size());
  for (int i = 0; i < 257; ++i) {
    z.next_in = reinterpret_cast<Bytef*>(zeros.data());
    z.avail_in = static_cast<uInt>(zeros.size());
    // Only the last call finishes the stream, so the data is complete and the error must come from
    // its decoded size.
    deflate(&z, i == 256 ? Z_FINISH : Z_NO_FLUSH);
  }
  // avail_out is the part left unused, so this trims the buffer to the packed bytes.
  packed.resize(packed.size() - z.avail_out);
  deflateEnd(&z);
  EngineResult code = 0;
  Decode(Flate, packed, &code);
  EXPECT_EQ(code, kDecompressError);
}

TEST(DecodeFilters, Predictors) {
  struct Case {
    const char* name;
    std::string in;
    int predictor, bits, colors, columns;
    std::string out;
    // On success the number of bytes left once the PNG row tags are gone, otherwise the error.
    EngineResult code;
  };
  // For PNG the tag at the start of each row picks the filter, whichever PNG predictor is named.
  // Average: 02 stays 2, then 2 + 2 / 2 = 3. TIFF adds each sample to the one before and drops the
  // carry: at 2 bits, 55 is 1 1 1 1, which sums to 1 2 3 0, or 6C.
  const Case cases[] = {
      {"png sub", std::string("\x01\x01\x01\x01", 4), 10, 8, 1, 3, std::string("\x01\x02\x03", 3), 3},
      {"png up two rows", std::string("\x00\x01\x02\x02\x01\x01", 6), 12, 8, 1, 2, std::string("\x01\x02\x02\x03", 4), 4},
      {"png average", std::string("\x03\x02\x02", 3), 13, 8, 1, 2, std::string("\x02\x03", 2), 2},
      {"png paeth", std::string("\x00\x05\x07\x04\x01\x01", 6), 14, 8, 1, 2, std::string("\x05\x07\x06\x08", 4), 4},
      {"png short last row", std::string("\x00\x01\x02\x02\x01", 5), 10, 8, 1, 2, std::string("\x01\x02\x02", 3), 3},
      {"png tag 5", std::string("\x05\x01\x02", 3), 10, 8, 1, 2, "", kInvalidStreamValues},
      {"tiff 8 bit", std::string("\x01\x01\x01\x05\x01", 5), 2, 8, 1, 5, std::string("\x01\x02\x03\x08\x09", 5), 5},
      {"tiff 1 bit", std::string("\xC0", 1), 2, 1, 1, 8, std::string("\x80", 1), 1},
      {"tiff 4 bit", std::string("\x1F", 1), 2, 4, 1, 2, std::string("\x10", 1), 1},
      {"tiff 2 bit", std::string("\x55\xC0", 2), 2, 2, 1, 5, std::string("\x6C\xC0", 2), 2},
      {"tiff 16 bit", std::string("\x00\x01\xFF\xFF\x01\x00", 6), 2, 16, 1, 3, std::string("\x00\x01\x00\x00\x01\x00", 6), 6},
      {"tiff 3 bit refused", std::string("\x11", 1), 2, 3, 1, 2, "", kDecompressError},
      {"predictor 1 unchanged", "ab", 1, 8, 1, 1, "ab", 2},
      {"unknown predictor", "ab", 7, 8, 1, 1, "", kDecompressError},
      {"huge columns refused", "ab", 12, 8, 1, 0x7FFFFFFF, "", kDecompressError},
  };
  for (const Case& c : cases) {
    // The predictor is undone in place, so each case works on a copy.
    std::string data = c.in;
    const EngineResult r = UndoPredictor(reinterpret_cast<uint8_t*>(data.data()), static_cast<uint32_t>(data.size()),
                                         c.predictor, c.bits, c.colors, c.columns);
    EXPECT_EQ(r, c.code) << c.name;
    if (r >= 0) {
      EXPECT_EQ(data.substr(0, static_cast<size_t>(r)), c.out) << c.name;
    }
  }
  EXPECT_EQ(PaethPredictor(10, 20, 10), 20);
  EXPECT_EQ(PaethPredictor(20, 10, 10), 20);
  EXPECT_EQ(PaethPredictor(5, 5, 9), 5);
}

// Each decoder under a bound of an image's rows keeps no more than the
// rows, decodes on to its data's end only when asked (to tell the bytes
// the data take), and gives up at once, leaving the data alone, when even
// its largest ratio cannot fill the rows.
TEST(DecodeFilters, RowsBoundStopsEveryDecoder) {
  using RowsDecoder = EngineResult (*)(FilterBuffer&, uint32_t, bool, uint32_t*, RowsBound&);
  auto lzw = [](FilterBuffer& b, uint32_t n, bool f, uint32_t* c, RowsBound& r) { return LZWDecodeRows(b, n, 1, f, c, r); };
  std::string runs;
  for (int i = 0; i < 1000; ++i) runs += std::string("\x81\x00", 2);  // 128 zeros each
  const std::string lzwZeros = zizi_test::LzwZeros(64u << 20);
  const std::string zs = std::string(1000, 'z') + "~>";
  const std::string hex = std::string(200, '0') + ">";
  const std::string flate = zizi_test::Deflate(std::string(1 << 20, '\0'));
  const std::string claimLzw = zizi_test::LzwZeros(290u << 20);
  std::string claimRuns;
  for (int i = 0; i < (1 << 20); ++i) claimRuns += std::string("\x81\x00", 2);
  // 768 MiB. The run-length claim unpacks to at most 2^20 * 128 bytes, or 128 MiB, so it can never
  // fill the rows.
  constexpr uint64_t kClaim = uint64_t{16384} * 16384 * 3;
  const struct Case {
    const char* name;
    RowsDecoder decode;
    const std::string* in;
    // The third value, false when left out, asks for decoding on to the end of the data.
    RowsBound rows;
    size_t out;  // bytes kept (the data left alone when short)
    // Decoding to the end does not by itself set ended: the run-length data has no 80 end mark, so
    // its flag stays false.
    bool full, ended, shortOfRows;
    // Input bytes used, with 0 meaning not compared. Six bytes of rows need two z of four bytes
    // each, so 2; read to the end, the 1000 z count without the "~>".
    size_t consumed;
  } cases[] = {
      {"lzw at the rows", lzw, &lzwZeros, {3, 3}, 3, true, false, false, 3},
      {"lzw to its end", lzw, &lzwZeros, {3, 3, true}, 3, true, true, false, lzwZeros.size()},
      {"lzw claim", lzw, &claimLzw, {kClaim, kClaim}, claimLzw.size(), false, false, true, 0},
      {"runlength at the rows", RunLengthDecodeRows, &runs, {5, 5}, 5, true, false, false, 2},
      {"runlength to its end", RunLengthDecodeRows, &runs, {5, 5, true}, 5, true, false, false, runs.size()},
      {"runlength claim", RunLengthDecodeRows, &claimRuns, {kClaim, kClaim}, claimRuns.size(), false, false, true, 0},
      {"ascii85 at the rows", ASCII85DecodeRows, &zs, {6, 6}, 6, true, false, false, 2},
      {"ascii85 to its end", ASCII85DecodeRows, &zs, {6, 6, true}, 6, true, true, false, 1000},
      {"asciihex at the rows", ASCIIHexDecodeRows, &hex, {1, 1}, 1, true, false, false, 2},
      {"flate at the rows", FlateDecodeRows, &flate, {10, 10}, 10, true, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilterBuffer b;
    // The buffer borrows the string's own bytes, hence the false passed to the decoder below,
    // unlike the malloc copy in Decode.
    b.data = reinterpret_cast<uint8_t*>(const_cast<char*>(c.in->data()));
    b.length = static_cast<int32_t>(c.in->size());
    // The decoder reports through this object, so it gets a copy of the table's entry.
    RowsBound rows = c.rows;
    uint32_t consumed = 0;
    const EngineResult r = c.decode(b, static_cast<uint32_t>(c.in->size()), false, &consumed, rows);
    ASSERT_GE(r, 0);
    EXPECT_EQ(rows.full, c.full);
    EXPECT_EQ(rows.ended, c.ended);
    EXPECT_EQ(rows.shortOfRows, c.shortOfRows);
    // Has to stop the test on a mismatch, since the comparison below reads that many bytes.
    ASSERT_EQ(static_cast<size_t>(b.length), c.out);
    if (c.shortOfRows) {
      EXPECT_EQ(b.data, reinterpret_cast<const uint8_t*>(c.in->data()));
      // The data still belongs to the string here, so it must not reach the free below.
      continue;
    }
    if (c.consumed > 0) {
      EXPECT_EQ(consumed, c.consumed);
    }
    // All the inputs decode to zeros, so the expected bytes need no column in the table.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data), c.out), std::string(c.out, '\0'));
    std::free(b.data);
  }
}
