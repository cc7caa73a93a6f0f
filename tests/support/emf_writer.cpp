/*
 * Builds an enhanced metafile as a growing byte vector: the constructor lays down the header
 * record, and the record methods append one record at a time and return the writer for chaining.
 * They gather their fields in a body vector and hand it to Raw, which writes type and size and
 * counts the record. The header's total size and record count stay zero in the buffer until Bytes
 * fills them into a copy, so a writer can be read out and then extended. The order of the Put
 * calls is the file layout; moving one shifts the fields behind it.
 */
#include "support/emf_writer.h"

#include <cstring>
#include <fstream>

namespace zizi_test {

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  // Shifting gives little-endian bytes on any host: 0x464D4520 goes out as 20 45 4D 46, which
  // reads " EMF".
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutF32(std::vector<uint8_t>& out, float f) {
  uint32_t v;
  // Copies the bit pattern, where a cast would convert the value: 1.0f goes out as 0x3F800000, not
  // as 1.
  std::memcpy(&v, &f, 4);
  PutU32(out, v);
}

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) { PutU32(out, v); }
void PutFloat(std::vector<uint8_t>& out, float f) { PutF32(out, f); }

// Small coordinates keep just their low 16 bits, in two's complement: -1 becomes FF FF, and 70000
// wraps to 4464.
void PutCoords(std::vector<uint8_t>& out, std::initializer_list<int32_t> xy, bool small) {
  for (int32_t v : xy) {
    if (!small) {
      Put32(out, static_cast<uint32_t>(v));
      continue;
    }
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  }
}

void Patch32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

EmfWriter::EmfWriter(const EmfHeaderSpec& s) {
  Put32(bytes_, 1);
  Put32(bytes_, s.headerSize);
  for (int32_t v : {s.bounds.left, s.bounds.top, s.bounds.right, s.bounds.bottom})
    Put32(bytes_, static_cast<uint32_t>(v));
  for (int32_t v : {s.frame.left, s.frame.top, s.frame.right, s.frame.bottom})
    Put32(bytes_, static_cast<uint32_t>(v));
  Put32(bytes_, 0x464D4520);  // " EMF"
  Put32(bytes_, 0x10000);
  Put32(bytes_, 0);  // size, patched
  Put32(bytes_, 0);  // record count, patched
  Put32(bytes_, s.handles);  // handles (16 bits) and reserved (16 bits)
  Put32(bytes_, 0);
  Put32(bytes_, 0);
  Put32(bytes_, 0);  // palette entries
  Put32(bytes_, static_cast<uint32_t>(s.devicePx[0]));
  Put32(bytes_, static_cast<uint32_t>(s.devicePx[1]));
  Put32(bytes_, static_cast<uint32_t>(s.deviceMm[0]));
  Put32(bytes_, static_cast<uint32_t>(s.deviceMm[1]));
  Put32(bytes_, 0);
  Put32(bytes_, 0);
  Put32(bytes_, 0);  // OpenGL
  Put32(bytes_, static_cast<uint32_t>(s.deviceMm[0]) * 1000);
  Put32(bytes_, static_cast<uint32_t>(s.deviceMm[1]) * 1000);
  // A header size other than 108 still gets a body of that size when it
  // is larger; a smaller one only changes the field.
  while (bytes_.size() < s.headerSize && s.headerSize < 4096) bytes_.push_back(0);
}

EmfWriter& EmfWriter::CreateFont(int32_t index, const Font& f) {
  std::vector<uint8_t> body;
  Put32(body, static_cast<uint32_t>(index));
  // Escapement goes in twice because LOGFONTW holds an orientation behind it; both get the same
  // angle.
  for (int32_t v : {f.height, f.width, f.escapement, f.escapement, f.weight}) Put32(body, static_cast<uint32_t>(v));
  for (uint8_t b : {static_cast<uint8_t>(f.italic), static_cast<uint8_t>(f.underline),
                    static_cast<uint8_t>(f.strikeOut), f.charset, uint8_t{0}, uint8_t{0}, uint8_t{0},
                    f.pitchAndFamily})
    body.push_back(b);
  // The face name field is 32 UTF-16 units wide: shorter names are filled up with zeros and units
  // past the 32nd are dropped, so the body is 96 bytes for any name.
  for (size_t i = 0; i < 32; ++i) {
    const char16_t u = i < f.face.size() ? f.face[i] : 0;
    body.push_back(static_cast<uint8_t>(u));
    body.push_back(static_cast<uint8_t>(u >> 8));
  }
  return Raw(82, body);
}

EmfWriter& EmfWriter::TextOut(const Text& t) {
  std::vector<uint8_t> body;
  for (int32_t v : {t.bounds.left, t.bounds.top, t.bounds.right, t.bounds.bottom}) Put32(body, static_cast<uint32_t>(v));
  Put32(body, 1);  // GM_COMPATIBLE
  PutFloat(body, 1);
  PutFloat(body, t.scaleY);
  Put32(body, static_cast<uint32_t>(t.x));
  Put32(body, static_cast<uint32_t>(t.y));
  const uint32_t n = static_cast<uint32_t>(t.text.size());
  const uint32_t textBytes = t.ansi ? n : 2 * n;
  // Rounds the string up to whole 32-bit words so that the advances behind it are aligned: three
  // UTF-16 units take 6 bytes, padded to 8.
  const uint32_t padded = (textBytes + 3) & ~3u;
  Put32(body, n);
  Put32(body, 76);  // the string right after the fixed part
  Put32(body, t.options);
  for (int32_t v : {t.rect.left, t.rect.top, t.rect.right, t.rect.bottom}) Put32(body, static_cast<uint32_t>(v));
  // Offsets count from the record's start, so the 8 bytes of type and size that Raw adds turn the
  // 68 body bytes of the fixed part into 76. For three UTF-16 units the advances begin at 84; zero
  // stands for none.
  Put32(body, t.advances.empty() ? 0 : 76 + padded);
  for (char16_t u : t.text) {
    body.push_back(static_cast<uint8_t>(u));
    if (!t.ansi) body.push_back(static_cast<uint8_t>(u >> 8));
  }
  while (body.size() < 68 + padded) body.push_back(0);
  for (int32_t a : t.advances) Put32(body, static_cast<uint32_t>(a));
  return Raw(t.ansi ? 83 : 84, body);
}

EmfWriter& EmfWriter::SmallTextOut(int32_t x, int32_t y, const std::u16string& text, uint32_t options,
                                   const EmfRect& rect) {
  std::vector<uint8_t> body;
  for (int32_t v : {x, y, static_cast<int32_t>(text.size()), static_cast<int32_t>(options), 1})
    Put32(body, static_cast<uint32_t>(v));
  PutFloat(body, 1);
  PutFloat(body, 1);
  if ((options & 0x100) == 0)
    for (int32_t v : {rect.left, rect.top, rect.right, rect.bottom}) Put32(body, static_cast<uint32_t>(v));
  for (char16_t u : text) {
    body.push_back(static_cast<uint8_t>(u));
    if ((options & 0x200) == 0) body.push_back(static_cast<uint8_t>(u >> 8));
  }
  while (body.size() % 4) body.push_back(0);
  return Raw(108, body);
}

EmfWriter& EmfWriter::Record(uint32_t type, std::initializer_list<int32_t> values) {
  std::vector<uint8_t> body;
  for (int32_t v : values) Put32(body, static_cast<uint32_t>(v));
  return Raw(type, body);
}

// A negative sizeOverride means none, so 0 can be written as a size. The override changes the
// field alone: the whole body still follows and the record still counts. Nothing is padded here; a
// body must come in as whole 32-bit words to keep the next record aligned.
EmfWriter& EmfWriter::Raw(uint32_t type, const std::vector<uint8_t>& body, int64_t sizeOverride) {
  Put32(bytes_, type);
  Put32(bytes_, sizeOverride >= 0 ? static_cast<uint32_t>(sizeOverride)
                                  : static_cast<uint32_t>(8 + body.size()));
  bytes_.insert(bytes_.end(), body.begin(), body.end());
  ++records_;
  return *this;
}

EmfWriter& EmfWriter::SetWorldTransform(float m11, float m12, float m21, float m22, float dx,
                                        float dy) {
  std::vector<uint8_t> body;
  for (float f : {m11, m12, m21, m22, dx, dy}) PutFloat(body, f);
  return Raw(35, body);
}

EmfWriter& EmfWriter::ModifyWorldTransform(float m11, float m12, float m21, float m22, float dx,
                                           float dy, int32_t mode) {
  std::vector<uint8_t> body;
  for (float f : {m11, m12, m21, m22, dx, dy}) PutFloat(body, f);
  Put32(body, static_cast<uint32_t>(mode));
  return Raw(36, body);
}

EmfWriter& EmfWriter::RecordF(uint32_t type, std::initializer_list<int32_t> ints,
                              std::initializer_list<float> floats) {
  std::vector<uint8_t> body;
  for (int32_t v : ints) Put32(body, static_cast<uint32_t>(v));
  for (float f : floats) PutFloat(body, f);
  return Raw(type, body);
}

EmfWriter& EmfWriter::Points(uint32_t type, std::initializer_list<int32_t> xy, bool small) {
  std::vector<uint8_t> body(16, 0);
  Put32(body, static_cast<uint32_t>(xy.size() / 2));
  PutCoords(body, xy, small);
  return Raw(type, body);
}

EmfWriter& EmfWriter::PolyPoints(uint32_t type, std::initializer_list<int32_t> counts,
                                 std::initializer_list<int32_t> xy, bool small) {
  std::vector<uint8_t> body(16, 0);
  Put32(body, static_cast<uint32_t>(counts.size()));
  // The total comes from xy and not from the sum of counts, so the two can disagree. Counts {3, 4}
  // with 14 values write 2, 7, 3, 4 and then the points.
  Put32(body, static_cast<uint32_t>(xy.size() / 2));
  for (int32_t c : counts) Put32(body, static_cast<uint32_t>(c));
  PutCoords(body, xy, small);
  return Raw(type, body);
}

std::vector<uint8_t> EmfWriter::RegionData(const std::vector<EmfRect>& rects, int64_t countOverride) {
  std::vector<uint8_t> out;
  Put32(out, 32);
  Put32(out, 1);  // RDH_RECTANGLES
  Put32(out, countOverride >= 0 ? static_cast<uint32_t>(countOverride)
                                : static_cast<uint32_t>(rects.size()));
  // Follows the real rectangles even when the count is overridden: two rectangles with a count of
  // 9 still give 32 here.
  Put32(out, static_cast<uint32_t>(rects.size() * 16));
  for (int i = 0; i < 4; ++i) Put32(out, 0);
  for (const EmfRect& r : rects)
    for (int32_t v : {r.left, r.top, r.right, r.bottom}) Put32(out, static_cast<uint32_t>(v));
  return out;
}

std::vector<uint8_t> EmfWriter::Bytes() const {
  // The copy is patched at the offsets where the constructor left zeros. The header is in records_
  // from the start, so a writer with one more record gives 2.
  std::vector<uint8_t> out = bytes_;
  Patch32(out, 48, static_cast<uint32_t>(out.size()));
  Patch32(out, 52, records_);
  return out;
}

void EmfWriter::WriteTo(const std::filesystem::path& path) const {
  const std::vector<uint8_t> out = Bytes();
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

}  // namespace zizi_test
