/*
 * Assembles Type 1 font programs from a Type1Spec. BuildType1 writes the clear text, then the
 * private part with its subroutines and glyphs, encrypts that part as one run and wraps the pieces
 * as PFB segments, PFA hex or raw bytes. Charstrings are encrypted on their own by Prefixed before
 * they enter the private part, so they end up encrypted twice. CharString encodes numbers and
 * operators and returns itself, which lets calls be chained.
 */
#include "support/type1_builder.h"

#include <algorithm>
#include <cstdio>

namespace zizi_test {

namespace {

void Encrypt(Bytes& b, uint16_t r) {
  for (uint8_t& c : b) {
    c = static_cast<uint8_t>(c ^ (r >> 8));
    // The key moves on with the encrypted byte, since c was overwritten just above; changing one
    // byte therefore alters those that follow.
    r = static_cast<uint16_t>((c + r) * 52845 + 22719);
  }
}

Bytes Prefixed(const Bytes& plain, int32_t lenIV) {
  // A negative lenIV means charstrings stored unencrypted, while 0 still encrypts but adds no lead
  // bytes. With 4, a charstring of 5 bytes becomes 9.
  if (lenIV < 0) return plain;
  Bytes out(static_cast<size_t>(lenIV), 0x5A);
  out.insert(out.end(), plain.begin(), plain.end());
  Encrypt(out, 4330);
  return out;
}

void Append(Bytes& out, const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }

}  // namespace

CharString& CharString::N(int32_t v) {
  if (v >= -107 && v <= 107) {
    bytes_.push_back(static_cast<uint8_t>(v + 139));
  } else if (v >= 108 && v <= 1131) {
    // 500 gives 392 past 108, so the bytes are 248 and 136; a reader gets back (248 - 247) x 256 +
    // 136 + 108 = 500.
    bytes_.push_back(static_cast<uint8_t>((v - 108) / 256 + 247));
    bytes_.push_back(static_cast<uint8_t>((v - 108) % 256));
  } else if (v <= -108 && v >= -1131) {
    bytes_.push_back(static_cast<uint8_t>((-v - 108) / 256 + 251));
    bytes_.push_back(static_cast<uint8_t>((-v - 108) % 256));
  } else {
    N5(v);
  }
  return *this;
}

CharString& CharString::N5(int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  bytes_.insert(bytes_.end(), {255, static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16),
                               static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u)});
  return *this;
}

CharString& CharString::Op(int32_t op) {
  // Two-byte operators are passed as 256 plus their second byte: 268 writes 12 12.
  if (op >= 256) bytes_.push_back(12);
  bytes_.push_back(static_cast<uint8_t>(op & 255));
  return *this;
}

CharString& CharString::Raw(std::initializer_list<uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes);
  return *this;
}

CharString BoxGlyph(int32_t sbx, int32_t width, int32_t height) {
  CharString c;
  c.N(sbx).N(width).Op(13);
  // Halving truncates toward zero both ways, so with width 501 the pen goes 250 right and 250
  // back, and closing the path draws the left side. The box covers half of the advance width.
  c.N(0).N(0).Op(21).N(width / 2).Op(6).N(height).Op(7).N(-width / 2).Op(6).Op(9).Op(14);
  return c;
}

std::string Type1PrivateText(const Type1Spec& spec) {
  std::string t = "dup /Private 8 dict dup begin\n/RD{string currentfile exch readstring pop}executeonly def\n"
                  "/ND{noaccess def}executeonly def\n/NP{noaccess put}executeonly def\n";
  // 4 is the format's default, so the entry is written just for other values; it must agree with
  // what Prefixed applied.
  if (spec.lenIV != 4) t += "/lenIV " + std::to_string(spec.lenIV) + " def\n";
  t += "/BlueValues [-10 0 700 710] def\n/password 5839 def\n/MinFeature{16 16}def\n";
  return t;
}

Bytes BuildType1(const Type1Spec& spec) {
  std::string clear = "%!PS-AdobeFont-1.0: " + spec.fontName + " 001.000\n%%Title: test\n";
  clear += "11 dict begin\n/FontInfo 8 dict dup begin\n/version (001.000) readonly def\n";
  if (!spec.familyName.empty()) clear += "/FamilyName (" + spec.familyName + ") readonly def\n";
  clear += "/Weight (" + spec.weight + ") readonly def\n/ItalicAngle " + spec.italicAngle + " def\n";
  clear += std::string("/isFixedPitch ") + (spec.fixedPitch ? "true" : "false") + " def\n";
  clear += "/UnderlinePosition -120 def\n/UnderlineThickness 60 def\nend readonly def\n";
  clear += "/FontName /" + spec.fontName + " def\n/PaintType 0 def\n/FontType 1 def\n";
  clear += "/FontMatrix " + spec.fontMatrix + " readonly def\n";
  clear += "/Encoding " + (spec.encoding.empty() ? std::string("StandardEncoding def") : spec.encoding) + "\n";
  clear += "/FontBBox " + spec.fontBBox + " readonly def\ncurrentdict end\ncurrentfile eexec" + spec.clearLineEnd;

  Bytes priv;
  // These four bytes are filler: a reader drops the first four after decrypting, before the
  // private text begins.
  Append(priv, "\x11\x22\x33\x44");
  Append(priv, Type1PrivateText(spec));
  if (!spec.subrs.empty()) {
    Append(priv, "/Subrs " + std::to_string(spec.subrs.size()) + " array\n");
    for (size_t i = 0; i < spec.subrs.size(); ++i) {
      const Bytes s = Prefixed(spec.subrs[i], spec.lenIV);
      // The count includes the lead bytes from Prefixed. RD is followed by exactly one space, as
      // readstring then takes the next bytes as they are; a second space would shift the data.
      Append(priv, "dup " + std::to_string(i) + " " + std::to_string(s.size()) + " RD ");
      priv.insert(priv.end(), s.begin(), s.end());
      Append(priv, " NP\n");
    }
    Append(priv, "ND\n");
  }
  Append(priv, "2 index /CharStrings " + std::to_string(spec.glyphs.size()) + " dict dup begin\n");
  for (const Type1Glyph& g : spec.glyphs) {
    const Bytes s = Prefixed(g.charString, spec.lenIV);
    Append(priv, "/" + g.name + " " + std::to_string(s.size()) + " RD ");
    priv.insert(priv.end(), s.begin(), s.end());
    Append(priv, " ND\n");
  }
  Append(priv, "end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\n"
               "mark currentfile closefile\n");
  // Encryption comes after the last append and before any splitting, because the key runs through
  // the whole part, across segment borders.
  Encrypt(priv, 55665);

  std::string trailer;
  for (int i = 0; i < 8; ++i) trailer += std::string(64, '0') + "\n";
  trailer += "cleartomark\n";

  Bytes out;
  if (spec.form == Type1Form::kPfb) {
    auto segment = [&](uint8_t type, const uint8_t* data, size_t n) {
      out.insert(out.end(), {0x80, type, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                             static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24)});
      out.insert(out.end(), data, data + n);
    };
    segment(1, reinterpret_cast<const uint8_t*>(clear.data()), clear.size());
    const size_t parts = static_cast<size_t>(std::max(spec.binarySegments, 1));
    size_t at = 0;
    for (size_t k = 0; k < parts; ++k) {
      // The last segment takes the remainder: 1000 bytes in 3 parts give 333, 333 and 334.
      const size_t n = k + 1 == parts ? priv.size() - at : priv.size() / parts;
      segment(2, priv.data() + at, n);
      at += n;
    }
    segment(1, reinterpret_cast<const uint8_t*>(trailer.data()), trailer.size());
    out.insert(out.end(), {0x80, 3});
  } else if (spec.form == Type1Form::kPfa) {
    Append(out, clear);
    char hex[3];
    for (size_t i = 0; i < priv.size(); ++i) {
      std::snprintf(hex, sizeof hex, "%02x", priv[i]);
      Append(out, hex);
      // A line break after 32 bytes makes lines of 64 hex digits.
      if (i % 32 == 31) out.push_back('\n');
    }
    out.push_back('\n');
    Append(out, trailer);
  } else {
    Append(out, clear);
    out.insert(out.end(), priv.begin(), priv.end());
    Append(out, trailer);
  }
  return out;
}

}  // namespace zizi_test
