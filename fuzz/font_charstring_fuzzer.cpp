// Runs arbitrary bytes as Type 2 charstrings: the first byte splits the
// input into a glyph and a local subroutine of a small CFF program, which
// is measured and drawn.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/glyph_outline.h"
#include "foundation/stream.h"
#include "fonts/cff_parser.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put(Bytes& out, const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); }

// Lays out a CFF INDEX: a two-byte count, the offset size 4, one offset more than there are
// entries, then the data. Offsets count from 1, so a single one-byte entry has offsets 1 and 2 and
// takes 3 + 8 + 1 = 12 bytes.
Bytes Index(const std::vector<Bytes>& entries) {
  Bytes out = {static_cast<uint8_t>(entries.size() >> 8), static_cast<uint8_t>(entries.size()), 4};
  uint32_t offset = 1;
  auto offsetBytes = [&](uint32_t v) { Put(out, {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}); };
  offsetBytes(offset);
  for (const Bytes& e : entries) offsetBytes(offset += static_cast<uint32_t>(e.size()));
  for (const Bytes& e : entries) Put(out, e);
  return out;
}

// Takes five bytes whatever the value, so filling in real offsets later does not change a
// dictionary's length.
Bytes Int5(uint32_t v) { return {29, uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  // The split lies between 1 and size, so either part may be empty. With size 11 and a first byte
  // of 51 it is 1 + 510 / 255 = 3: two bytes of glyph, eight of subroutine.
  const size_t split = 1 + (size - 1) * data[0] / 255;
  const Bytes glyph(data + 1, data + split), subr(data + split, data + size);
  Bytes priv = {139, 20, 239, 21};  // defaultWidthX 0, nominalWidthX 100
  // The subroutine offset counts from the start of the private dictionary. The 6 covers this
  // integer and the operator after it, giving 4 + 6 = 10, exactly where the local index is
  // appended.
  Put(priv, Int5(static_cast<uint32_t>(priv.size() + 6)));
  priv.push_back(19);
  // The same bytes serve as global and local subroutine, so either kind of call can reach them.
  const Bytes names = Index({Bytes{'F'}}), strings = {0, 0}, global = Index({subr});
  const Bytes charStrings = Index({Bytes{14}, glyph, Bytes{14}});
  auto top = [&](uint32_t cs, uint32_t pr) {
    Bytes t = Int5(cs);
    t.push_back(17);
    Put(t, Int5(static_cast<uint32_t>(priv.size())));
    Put(t, Int5(pr));
    t.push_back(18);
    return t;
  };
  // Zero offsets are enough to measure the top dictionary: 17 bytes, or 28 as an index.
  const size_t topSize = Index({top(0, 0)}).size();
  // The terms must follow the order of the Put calls below, after the four header bytes, or the
  // offsets point at the wrong data.
  const uint32_t csAt = static_cast<uint32_t>(4 + names.size() + topSize + strings.size() + global.size());
  const uint32_t privAt = csAt + static_cast<uint32_t>(charStrings.size());
  Bytes cff = {1, 0, 4, 4};
  Put(cff, names);
  Put(cff, Index({top(csAt, privAt)}));
  Put(cff, strings);
  Put(cff, global);
  Put(cff, charStrings);
  Put(cff, priv);
  Put(cff, Index({subr}));
  ZADADU::CStream stream(64);
  stream.Write(cff.data(), static_cast<uint32_t>(cff.size()));
  ZADADU::CCFFParser parser(stream, 0);
  try {
    parser.Parse();
    parser.GetGlyph(1);
  } catch (const ZADADU::CDrvException&) {
  }
  // A separate try block, so the outline run still happens when parsing or measuring has thrown.
  try {
    ZADADU::CType2CharStringInterpreter interpreter(&parser);
    ZADADU::GlyphOutline outline;
    ZADADU::CFFGlyph record;
    record.glyph = 1;
    interpreter.RunToOutline(glyph.data(), glyph.data() + glyph.size(), record, outline, parser.TopDict(), 0, 0);
  } catch (const ZADADU::CDrvException&) {
  }
  return 0;
}
