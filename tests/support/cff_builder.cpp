/*
 * Packs charstrings, subroutines and strings into a CFF font byte by byte. BuildCff lays the
 * tables out in a fixed order and works in two passes: it measures a Top DICT of zero offsets,
 * adds up the table sizes to find each place in the file, then writes the Top DICT again with the
 * real offsets. Those sums must follow the order in which the tables are appended. CffIndex frames
 * the lists, and Type2 gathers the operands and operators of one charstring.
 */
#include "support/cff_builder.h"

namespace zizi_test {

namespace {

// Five bytes whatever the value, so an offset can change without moving what follows it: 1000
// gives 29, 0, 0, 3, 232.
Bytes Int5(int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  return {29, static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 8),
          static_cast<uint8_t>(u)};
}

void Put(Bytes& out, const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); }

}  // namespace

Bytes CffIndex(const std::vector<Bytes>& entries, uint8_t offSize) {
  Bytes out = {static_cast<uint8_t>(entries.size() >> 8), static_cast<uint8_t>(entries.size())};
  // An empty INDEX is the two count bytes alone, with no offset size or offsets.
  if (entries.empty()) return out;
  out.push_back(offSize);
  // Offsets count from the byte before the data, so the first is 1, and one more than the entries
  // marks the end: entries of 3 and 2 bytes give 1, 4, 6. An offset size of 1 has room for 254
  // bytes of data.
  uint32_t offset = 1;
  auto putOffset = [&](uint32_t v) {
    for (int i = offSize - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  putOffset(offset);
  for (const Bytes& e : entries) putOffset(offset += static_cast<uint32_t>(e.size()));
  for (const Bytes& e : entries) Put(out, e);
  return out;
}

Bytes CffInt(int32_t v) {
  if (v >= -107 && v <= 107) return {static_cast<uint8_t>(v + 139)};
  return Int5(v);
}

// Takes the shortest form: 1000 gives 250 and 124, since 1000 - 108 is 3 * 256 + 124. Past 1131
// either way it is 28 and two bytes, so the value must fit 16 signed bits.
Type2& Type2::N(int32_t v) {
  if (v >= -107 && v <= 107) {
    bytes_.push_back(static_cast<uint8_t>(v + 139));
  } else if (v >= 108 && v <= 1131) {
    bytes_.push_back(static_cast<uint8_t>((v - 108) / 256 + 247));
    bytes_.push_back(static_cast<uint8_t>((v - 108) % 256));
  } else if (v <= -108 && v >= -1131) {
    bytes_.push_back(static_cast<uint8_t>((-v - 108) / 256 + 251));
    bytes_.push_back(static_cast<uint8_t>((-v - 108) % 256));
  } else {
    bytes_.insert(bytes_.end(), {28, static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
  }
  return *this;
}

Type2& Type2::Op(int32_t op) {
  if (op >= 256) bytes_.push_back(12);
  bytes_.push_back(static_cast<uint8_t>(op & 255));
  return *this;
}

Type2& Type2::Raw(std::initializer_list<uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes);
  return *this;
}

Bytes BuildCff(const CffSpec& spec) {
  Bytes head = {1, 0, spec.headerSize, 4};
  head.resize(spec.headerSize, 0);
  std::vector<Bytes> strings;
  for (const std::string& s : spec.strings) strings.emplace_back(s.begin(), s.end());
  // The ROS strings go behind the caller's, whose SIDs thus stay put: with two strings given,
  // these get 393 and 394.
  const int32_t registrySid = 391 + static_cast<int32_t>(strings.size());
  if (spec.cidKeyed) {
    strings.push_back(Bytes{'A', 'd', 'o', 'b', 'e'});
    strings.push_back(Bytes{'I', 'd', 'e', 'n', 't', 'i', 't', 'y'});
  }
  const Bytes names = CffIndex({Bytes{'T', 'e', 's', 't'}});
  const Bytes stringIndex = CffIndex(strings);
  const Bytes global = CffIndex(spec.globalSubrs);
  Bytes charset;
  if (!spec.charset.empty()) {
    charset.push_back(0);
    for (uint16_t sid : spec.charset) charset.insert(charset.end(), {static_cast<uint8_t>(sid >> 8), static_cast<uint8_t>(sid)});
  }
  // One range: every glyph in Font DICT 0.
  Bytes fdSelect;
  if (spec.cidKeyed) {
    const size_t n = spec.charStrings.size();
    fdSelect = {3, 0, 1, 0, 0, 0, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
  }
  const Bytes charStrings = CffIndex(spec.charStrings, 2);
  Bytes priv;
  Put(priv, Int5(spec.defaultWidthX));
  priv.push_back(20);
  Put(priv, Int5(spec.nominalWidthX));
  priv.push_back(21);
  const bool subrs = !spec.localSubrs.empty();
  if (subrs) {
    // Subrs counts from the start of the Private DICT. The 6 is this operand and its operator, so
    // the offset equals the finished DICT's size: 12 + 6 = 18.
    Put(priv, Int5(static_cast<int32_t>(priv.size() + 6)));
    priv.push_back(19);
  }
  auto privateEntry = [&](int32_t privateAt) {
    Bytes t;
    Put(t, Int5(static_cast<int32_t>(priv.size())));
    Put(t, Int5(privateAt));
    t.push_back(18);
    return t;
  };
  auto fdArray = [&](int32_t privateAt) { return CffIndex({privateEntry(privateAt)}); };
  // The Top DICT's size does not depend on the offsets it holds.
  auto topDict = [&](int32_t charsetAt, int32_t charStringsAt, int32_t privateAt, int32_t fdArrayAt,
                     int32_t fdSelectAt) {
    Bytes t;
    if (spec.cidKeyed) {
      // ROS has to be the first operator of a CID-keyed Top DICT.
      Put(t, Int5(registrySid));
      Put(t, Int5(registrySid + 1));
      Put(t, Int5(0));
      t.insert(t.end(), {12, 30});
      Put(t, Int5(spec.cidCount));
      t.insert(t.end(), {12, 34});
    }
    Put(t, spec.topExtra);
    if (!charset.empty()) {
      Put(t, Int5(charsetAt));
      t.push_back(15);
    }
    Put(t, Int5(charStringsAt));
    t.push_back(17);
    if (spec.cidKeyed) {
      Put(t, Int5(fdArrayAt));
      t.insert(t.end(), {12, 36});
      Put(t, Int5(fdSelectAt));
      t.insert(t.end(), {12, 37});
    } else {
      Put(t, privateEntry(privateAt));
    }
    return t;
  };
  const size_t topSize = CffIndex({topDict(0, 0, 0, 0, 0)}).size();
  const size_t charsetAt = head.size() + names.size() + topSize + stringIndex.size() + global.size();
  const size_t fdSelectAt = charsetAt + charset.size();
  const size_t charStringsAt = fdSelectAt + fdSelect.size();
  const size_t fdArrayAt = charStringsAt + charStrings.size();
  const size_t fdArraySize = spec.cidKeyed ? fdArray(0).size() : 0;
  const size_t privateAt = fdArrayAt + fdArraySize;
  Bytes out = head;
  Put(out, names);
  Put(out, CffIndex({topDict(static_cast<int32_t>(charsetAt), static_cast<int32_t>(charStringsAt),
                             static_cast<int32_t>(privateAt), static_cast<int32_t>(fdArrayAt),
                             static_cast<int32_t>(fdSelectAt))}));
  Put(out, stringIndex);
  Put(out, global);
  Put(out, charset);
  Put(out, fdSelect);
  Put(out, charStrings);
  if (spec.cidKeyed) Put(out, fdArray(static_cast<int32_t>(privateAt)));
  Put(out, priv);
  // Must directly follow the Private DICT, where its Subrs offset points.
  if (subrs) Put(out, CffIndex(spec.localSubrs));
  return out;
}

}  // namespace zizi_test
