/*
 * Assembles a metafile in memory as little-endian 16-bit words. The drawing calls lay out their
 * parameter bytes and hand them to Raw, which frames each as a record, appends it to records_ and
 * keeps the largest record size for the header. Bytes puts the file header before the collected
 * records and an end record after them, and Placeable sets its own checksummed header before that
 * result. Records come out in call order.
 */
#include "support/wmf_writer.h"

#include <algorithm>
#include <fstream>

namespace zizi_test {

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

WmfWriter& WmfWriter::Record(uint16_t function, std::initializer_list<int32_t> words) {
  std::vector<uint8_t> params;
  for (int32_t w : words) Put16(params, static_cast<uint32_t>(w) & 0xFFFF);
  return Raw(function, params);
}

WmfWriter& WmfWriter::Raw(uint16_t function, const std::vector<uint8_t>& params) {
  // The size counts the three header words and rounds odd bytes up: 5 parameter bytes give 3 + 3 =
  // 6 words, matched by the zero byte pushed below.
  const uint32_t words = 3 + static_cast<uint32_t>((params.size() + 1) / 2);
  Put32(records_, words);
  Put16(records_, function);
  records_.insert(records_.end(), params.begin(), params.end());
  if (params.size() % 2) records_.push_back(0);
  largest_ = std::max(largest_, words);
  return *this;
}

WmfWriter& WmfWriter::BadSize(uint32_t words, uint16_t function) {
  // Bypasses largest_, so the claimed size never reaches the file header.
  Put32(records_, words);
  Put16(records_, function);
  return *this;
}

WmfWriter& WmfWriter::Font(int16_t height, const std::string& face) {
  std::vector<uint8_t> p;
  for (int32_t v : {static_cast<int32_t>(height), 0, 0, 0, 400}) Put16(p, static_cast<uint32_t>(v) & 0xFFFF);
  for (int i = 0; i < 8; ++i) p.push_back(0);
  p.insert(p.end(), face.begin(), face.end());
  p.push_back(0);
  return Raw(0x02FB, p);
}

WmfWriter& WmfWriter::TextOut(int16_t x, int16_t y, const std::string& text) {
  std::vector<uint8_t> p;
  Put16(p, static_cast<uint32_t>(text.size()));
  p.insert(p.end(), text.begin(), text.end());
  // The count above stays the unpadded length; the pad only keeps y and x on a word boundary, so
  // "abc" is counted as 3 but takes 4 bytes.
  if (text.size() % 2) p.push_back(0);
  Put16(p, static_cast<uint16_t>(y));
  Put16(p, static_cast<uint16_t>(x));
  return Raw(0x0521, p);
}

WmfWriter& WmfWriter::Polygon(std::initializer_list<int16_t> xy) {
  std::vector<uint8_t> p;
  Put16(p, static_cast<uint32_t>(xy.size() / 2));
  for (int16_t v : xy) Put16(p, static_cast<uint16_t>(v));
  return Raw(0x0324, p);
}

WmfWriter& WmfWriter::Region(const std::vector<Band>& bands, int32_t scanCount) {
  std::vector<uint8_t> scans;
  // Starts inside out so that the first band replaces every edge; with no bands it is written like
  // this.
  int16_t box[4] = {32767, 32767, -32768, -32768};
  for (const Band& b : bands) {
    Put16(scans, static_cast<uint32_t>(b.xs.size()));
    Put16(scans, static_cast<uint16_t>(b.top));
    Put16(scans, static_cast<uint16_t>(b.bottom));
    for (int16_t x : b.xs) {
      Put16(scans, static_cast<uint16_t>(x));
      box[0] = std::min(box[0], x), box[2] = std::max(box[2], x);
    }
    Put16(scans, static_cast<uint32_t>(b.xs.size()));
    box[1] = std::min(box[1], b.top), box[3] = std::max(box[3], b.bottom);
  }
  std::vector<uint8_t> p;
  Put16(p, 0);
  Put16(p, 6);
  Put32(p, 0);
  // 22 is the byte length of the fixed fields up to and including the box; one band with two xs
  // adds 12, giving 34.
  Put16(p, static_cast<uint32_t>(22 + scans.size()));
  Put16(p, static_cast<uint32_t>(scanCount >= 0 ? scanCount : static_cast<int32_t>(bands.size())));
  Put16(p, 0);
  for (int16_t v : box) Put16(p, static_cast<uint16_t>(v));
  p.insert(p.end(), scans.begin(), scans.end());
  return Raw(0x06FF, p);
}

std::vector<uint8_t> WmfWriter::Bitmap16(int16_t width, int16_t height, uint8_t bitsPixel,
                                         const std::vector<uint8_t>& rows) {
  std::vector<uint8_t> p;
  // Rows round up to whole 16-bit words: 17 pixels at 1 bit give 32 / 16 * 2 = 4 bytes.
  const uint32_t widthBytes = (static_cast<uint32_t>(width) * bitsPixel + 15) / 16 * 2;
  Put16(p, 0);
  Put16(p, static_cast<uint16_t>(width));
  Put16(p, static_cast<uint16_t>(height));
  Put16(p, widthBytes);
  p.push_back(1);
  p.push_back(bitsPixel);
  p.insert(p.end(), rows.begin(), rows.end());
  return p;
}

std::vector<uint8_t> WmfWriter::Bytes() const {
  std::vector<uint8_t> out;
  // Counted in words from the bytes really held, whatever sizes BadSize claimed: 9 for the header
  // and 3 for the end record.
  const uint32_t total = 9 + static_cast<uint32_t>(records_.size() / 2) + 3;
  Put16(out, 1);
  Put16(out, 9);
  Put16(out, 0x300);
  Put32(out, total);
  Put16(out, objects_);
  Put32(out, largest_);
  Put16(out, 0);
  out.insert(out.end(), records_.begin(), records_.end());
  Put32(out, 3);
  Put16(out, 0);
  return out;
}

std::vector<uint8_t> WmfWriter::Placeable(int16_t l, int16_t t, int16_t r, int16_t b, uint16_t unitsPerInch) const {
  std::vector<uint8_t> out;
  Put32(out, 0x9AC6CDD7);
  Put16(out, 0);
  for (int16_t v : {l, t, r, b}) Put16(out, static_cast<uint16_t>(v));
  Put16(out, unitsPerInch);
  Put32(out, 0);
  uint16_t sum = 0;
  // XOR of the ten header words written so far, so it must run before the body is appended.
  for (size_t i = 0; i < out.size(); i += 2) sum ^= static_cast<uint16_t>(out[i] | out[i + 1] << 8);
  Put16(out, sum);
  const std::vector<uint8_t> body = Bytes();
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

void WmfWriter::WriteTo(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace zizi_test
