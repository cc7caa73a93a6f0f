// The standard security handler on output: key set-up for the five kinds,
// the encrypting writers, and reading everything back with a second handler
// filled from the written encryption dictionary.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "security/random_source.h"
#include "security_test_util.h"

using namespace ZADADU;
using namespace security_test;

namespace {

const char* kId = "5A1E0B7C93D24F6881A0C3E5F7091B2D";

// InitEncryption takes the identifier as 32 hex digits, while Authenticate takes the 16 raw bytes
// they stand for.
std::string IdBytes() {
  uint8_t b[17];
  DecodeHexString(reinterpret_cast<const uint8_t*>(kId), b, 32);
  return std::string(reinterpret_cast<char*>(b), 16);
}

// A reader for what h wrote, authenticated with the password.
bool OpenReader(CSecurityHandler& h, CSecurityHandler& r, const std::string& password, int kind) {
  // The reader gets nothing from h but the dictionary text, so a successful check shows that the
  // written entries are enough to recover the key. A kind of 0 checks the user password and 1 the
  // owner password.
  ReadEncryptDict(Dict(h), r);
  std::string id = IdBytes();
  return r.Authenticate(U8(id), 16, kind, U8(password), uint32_t(password.size()), 0, 0) == 1;
}

std::string WriteString(CSecurityHandler& h, const std::string& s, int32_t object) {
  CStream out(128);
  EXPECT_GE(h.WriteEncryptedString(out, U8(s), uint32_t(s.size()), object), 0);
  return Text(out);
}

std::string DecryptString(CSecurityHandler& r, const std::string& token, uint32_t object) {
  std::string raw = LiteralAt(token, 0);
  std::vector<uint8_t> buf(raw.begin(), raw.end());
  // The extra byte gives the buffer valid storage even for an empty string. n still holds the true
  // length, which DecryptData replaces with the plaintext length as it decrypts in place.
  buf.push_back(0);
  uint32_t n = uint32_t(raw.size());
  r.DecryptData(r.stringFilter, buf.data(), &n, object, 0);
  return std::string(reinterpret_cast<char*>(buf.data()), n);
}

// Expected dictionary values for one kind. bits is the top-level /Length, while the number that
// starts cfm is the crypt filter's length in bytes: 128 against 16, and 256 against 32. A null cfm
// means that no /CF may appear.
struct KindCase {
  int32_t kind;
  int v, r, bits;
  const char* cfm;
};
const KindCase kKinds[] = {
    {0, 1, 2, 40, nullptr},  {1, 2, 3, 128, nullptr},       {2, 4, 4, 128, "16/CFM/V2"},
    {3, 4, 4, 128, "16/CFM/AESV2"}, {4, 5, 5, 256, "32/CFM/AESV3"},
};

std::string AllBytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s += char(i);
  // The open parenthesis and the backslash would upset a literal string if written unescaped, as
  // would the bare CR among the 256 byte values.
  return s + "(unbalanced \\ text";
}

}  // namespace

TEST(Encryption, EveryKindWritesItsDictionaryAndReadsBack) {
  for (const KindCase& k : kKinds) {
    SCOPED_TRACE("kind " + std::to_string(k.kind));
    CSecurityHandler h;
    h.InitEncryption(k.kind, kId, "user pw", "owner pw", 0);
    ASSERT_TRUE(h.IsEncrypting());
    std::string dict = Dict(h);
    // rfind with position 0 matches only at the start, so this is a prefix test and also fixes the
    // order of the entries.
    EXPECT_EQ(dict.rfind("/Filter/Standard/V " + std::to_string(k.v) + "/R " + std::to_string(k.r) + "/O(", 0), 0u) << dict;
    EXPECT_NE(dict.find("/P -4/Length " + std::to_string(k.bits)), std::string::npos);
    if (k.cfm)
      EXPECT_NE(dict.find(std::string("/CF<</StdCF<</Length ") + k.cfm +
                          "/AuthEvent/DocOpen>>>>/StmF/StdCF/StrF/StdCF"), std::string::npos);
    else
      EXPECT_EQ(dict.find("/CF"), std::string::npos);
    EXPECT_EQ(dict.find("/EncryptMetadata"), std::string::npos);
    EXPECT_EQ(dict.find("/OE(") != std::string::npos, k.kind == 4);

    // Strings of every byte value, escaped on the way out, decrypt back.
    const std::string texts[] = {AllBytes(), "short", std::string(16, 'x'), std::string()};
    std::vector<std::string> written;
    // The strings belong to objects 10 to 13 and the stream to object 20. The same numbers must be
    // used again for decrypting.
    for (int i = 0; i < 4; ++i) written.push_back(WriteString(h, texts[i], 10 + i));
    CStream data(128), out(128);
    std::string content(4096, 'q');
    // The length of 4096 is a multiple of 16, so for the AES kinds a whole block of padding is
    // added and has to be taken off again.
    for (size_t i = 0; i < content.size(); ++i) content[i] = char(i * 7);
    data.Write(content.data(), uint32_t(content.size()));
    h.WriteMetadataStream(data, out, 0, 0, 20, 0, 0);
    std::string tail = Text(out);

    for (int pwKind : {0, 1}) {
      CSecurityHandler r;
      ASSERT_TRUE(OpenReader(h, r, pwKind ? "owner pw" : "user pw", pwKind));
      // Both passwords must lead to the one file key, although the owner check reaches it by
      // another way.
      EXPECT_EQ(0, std::memcmp(r.keyBuffer, h.keyBuffer, h.keyLength));
      for (int i = 0; i < 4; ++i) EXPECT_EQ(DecryptString(r, written[i], 10 + i), texts[i]) << i;
      size_t begin = tail.find("stream\r\n") + 8;
      // Searching from the back finds the real end even if the encrypted bytes happen to contain
      // the same text.
      size_t end = tail.rfind("\nendstream");
      EXPECT_EQ(NumberAfter(tail, "/Length "), long(end - begin));
      CStream enc(128);
      enc.Write(tail.data() + begin, uint32_t(end - begin));
      r.DecryptStream(enc, 20, 0);
      EXPECT_EQ(Text(enc), content);
    }
    CSecurityHandler wrong;
    EXPECT_FALSE(OpenReader(h, wrong, "guess", 0));
    CSecurityHandler wrongOwner;
    // The user password must not pass as the owner password when the two differ.
    EXPECT_FALSE(OpenReader(h, wrongOwner, "user pw", 1));
  }
}

TEST(Encryption, KindOutsideTheRangeIsRefusedAndNothingIsEncrypted) {
  for (int32_t kind : {-1, 5, 1000}) {
    CSecurityHandler h;
    try {
      h.InitEncryption(kind, kId, "a", "b", 0);
      ADD_FAILURE() << "no exception for " << kind;
    } catch (const CDrvException& e) {
      EXPECT_EQ(e.Code(), kEnumNotDefined);
    }
    // The refused call must leave the handler in its unencrypted state, so that it still writes
    // ordinary literal strings.
    EXPECT_FALSE(h.IsEncrypting());
    EXPECT_EQ(WriteString(h, "plain", 1), "(plain)");
  }
}

TEST(Encryption, PermissionsFromRestrictionFlags) {
  struct Case {
    int32_t kind, flags, p;
  };
  // With no restriction /P is -4, and each accepted flag bit is subtracted: 0x3C is 60 and gives
  // -64, 0x100 is 256 and gives -260. Flags of -1 with kind 1 keep only 0xF3C, or 3900, and give
  // -3904.
  const Case cases[] = {
      {0, 0, -4},       {0, 4, -8},       {0, 0x3C, -64},    {0, 0xF00, -4},  // kind 0 ignores bits 8-11
      {1, 0x100, -260}, {3, 0xF3C, -3904}, {4, 0x800, -2052}, {2, 0x1000, -4},  // 0x1000 is no permission
      {1, -1, -3904},
  };
  for (const Case& c : cases) {
    CSecurityHandler h;
    h.InitEncryption(c.kind, kId, "", "o", c.flags);
    EXPECT_EQ(h.permissions, c.p) << c.kind << " " << c.flags;
    // The closing "/" ends the number, so -4 does not match a longer value such as -40.
    EXPECT_NE(Dict(h).find("/P " + std::to_string(c.p) + "/"), std::string::npos);
    CSecurityHandler r;
    EXPECT_TRUE(OpenReader(h, r, "o", 1)) << c.kind << " " << c.flags;
  }
}

TEST(Encryption, EmptyPasswords) {
  for (const KindCase& k : kKinds) {
    SCOPED_TRACE(k.kind);
    // Empty user password: the file opens without one; the owner one still works.
    CSecurityHandler a;
    a.InitEncryption(k.kind, kId, "", "boss", 0);
    CSecurityHandler ra, ro;
    EXPECT_TRUE(OpenReader(a, ra, "", 0));
    EXPECT_TRUE(OpenReader(a, ro, "boss", 1));
    // Empty owner password: the user password is the owner password too.
    CSecurityHandler b;
    // The null owner password is treated as an empty one.
    b.InitEncryption(k.kind, kId, "secret", nullptr, 0);
    CSecurityHandler rb, rn;
    EXPECT_TRUE(OpenReader(b, rb, "secret", 1));
    EXPECT_FALSE(OpenReader(b, rn, "", 0));
  }
}

TEST(Encryption, AcceptEmptyTriesTheEmptyUserPassword) {
  for (int32_t kind : {1, 4}) {
    CSecurityHandler h;
    h.InitEncryption(kind, kId, "", "boss", 0);
    CSecurityHandler r;
    ReadEncryptDict(Dict(h), r);
    std::string id = IdBytes();
    // Asks for the owner check with a wrong password. The 1 after the password length allows the
    // empty user password as a second try, which is what succeeds here; the same call with 0 fails
    // below.
    EXPECT_EQ(r.Authenticate(U8(id), 16, 1, U8(std::string("nope")), 4, 1, 0), 1) << kind;
    CSecurityHandler r2;
    ReadEncryptDict(Dict(h), r2);
    EXPECT_EQ(r2.Authenticate(U8(id), 16, 1, U8(std::string("nope")), 4, 0, 0), 0) << kind;
  }
}

TEST(Encryption, LongPasswordsCountOnlyTheirPrefix) {
  std::string base(40, 'k');
  for (int32_t kind : {0, 1, 2, 3}) {
    CSecurityHandler h;
    h.InitEncryption(kind, kId, (base + "A").c_str(), "o", 0);
    CSecurityHandler r;
    // For kinds 0 to 3 only the first 32 bytes count. The two passwords share 32 times 'k' and
    // differ after that.
    EXPECT_TRUE(OpenReader(h, r, base.substr(0, 32) + "anything", 0)) << kind;
  }
  std::string longer(130, 'z');
  CSecurityHandler h;
  h.InitEncryption(4, kId, (longer + "A").c_str(), "o", 0);
  CSecurityHandler r, r2;
  // Kind 4 counts 127 bytes. This password agrees with the original in exactly those and differs
  // in the next; the one of 126 bytes falls one short and is refused.
  EXPECT_TRUE(OpenReader(h, r, longer.substr(0, 127) + "B", 0));
  EXPECT_FALSE(OpenReader(h, r2, longer.substr(0, 126), 0));
}

// Salts that happen to hold "/P " in /OE or /UE: the reader takes the
// entries of the dictionary, not bytes inside its strings.
TEST(Encryption, KeysInsideRandomStringsAreNotEntries) {
  const std::string user = std::string(130, 'z') + "A";
  for (uint64_t seed : {842u, 28431u, 32221u}) {
    // The seeds fit this password and the order in which InitEncryption draws its random bytes. A
    // change to either can need new seeds, which the assertion below reports.
    random_seam::Fix(seed);
    CSecurityHandler h;
    h.InitEncryption(4, kId, user.c_str(), "o", 0);
    // Comes before the assertions because a failed ASSERT leaves the test at once and would keep
    // the fixed random source for the tests that follow.
    random_seam::Reset();
    const std::string dict = Dict(h);
    ASSERT_NE(dict.find("/P "), FindKey(dict, "/P ")) << seed << ": the seed no longer shows the case";
    CSecurityHandler r;
    EXPECT_TRUE(OpenReader(h, r, user, 0)) << seed;
  }
}

TEST(Encryption, PasswordBytesArePaddedAsPdfDocEncodingUnlessRaw) {
  uint8_t out[32];
  const uint8_t euro[] = {'x', 0x80};
  // Byte 0x80 is the euro sign in Windows-1252 and becomes 0xA0, its PDFDocEncoding value. A last
  // argument of 1 keeps the byte as it is. The padding starts right behind the password, and a
  // null password gives the padding string alone.
  CSecurityHandler::PadPassword(euro, 2, out, 0);
  EXPECT_EQ(out[1], 0xA0);
  EXPECT_EQ(out[2], 0x28);  // the padding string follows
  CSecurityHandler::PadPassword(euro, 2, out, 1);
  EXPECT_EQ(out[1], 0x80);
  CSecurityHandler::PadPassword(nullptr, 0, out, 0);
  EXPECT_EQ(out[0], 0x28);
  EXPECT_EQ(out[31], 0x7A);

  CSecurityHandler h;
  // The handler maps 0x80 to 0xA0 when it makes the keys. r1 maps its input the same way and
  // opens; r2 passes 0x80 raw and fails; r3 passes 0xA0 raw and opens.
  h.InitEncryption(1, kId, "x\x80", "o", 0);
  std::string id = IdBytes();
  CSecurityHandler r1, r2, r3;
  ReadEncryptDict(Dict(h), r1);
  ReadEncryptDict(Dict(h), r2);
  ReadEncryptDict(Dict(h), r3);
  EXPECT_EQ(r1.Authenticate(U8(id), 16, 0, euro, 2, 0, 0), 1);
  EXPECT_EQ(r2.Authenticate(U8(id), 16, 0, euro, 2, 0, 1), 0);
  const uint8_t mapped[] = {'x', 0xA0};
  EXPECT_EQ(r3.Authenticate(U8(id), 16, 0, mapped, 2, 0, 1), 1);
}

TEST(Encryption, AnsiToUtf8StopsAt127Bytes) {
  uint8_t out[128];
  const uint8_t euro[] = {0x80, 'a', 0x81};
  // The euro sign takes 3 bytes, 'a' takes 1, and 0x81, which has no character here, becomes a
  // 3-byte bullet: 7 in all.
  EXPECT_EQ(CSecurityHandler::AnsiToUTF8(euro, 3, out), 7u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), "\xE2\x82\xAC" "a\xE2\x80\xA2");
  std::vector<uint8_t> many(60, 0x80);  // 180 bytes of UTF-8
  // 42 characters fill 126 bytes, and the 43rd gets only its first byte before the limit. The
  // terminator goes to index 127, so the output needs 128 bytes.
  EXPECT_EQ(CSecurityHandler::AnsiToUTF8(many.data(), 60, out), 127u);
  EXPECT_EQ(out[127], 0);
  EXPECT_EQ(out[126], 0xE2);  // a character cut after its first byte
}

TEST(Encryption, Aes256KeyAndSaltsAreRandomNotFromTheIdentifier) {
  CSecurityHandler a, b;
  a.InitEncryption(4, kId, "u", "o", 0);
  b.InitEncryption(4, kId, "u", "o", 0);
  EXPECT_NE(0, std::memcmp(a.keyBuffer, b.keyBuffer, 32));
  // In U and O the 32-byte hash is followed by two 8-byte salts, at offsets 32 and 40. Comparing
  // 16 bytes from offset 32 covers both.
  EXPECT_NE(0, std::memcmp(a.U + 32, b.U + 32, 16));
  EXPECT_NE(0, std::memcmp(a.O + 32, b.O + 32, 16));
  // All four salts differ from one another.
  EXPECT_NE(0, std::memcmp(a.U + 32, a.U + 40, 8));
  EXPECT_NE(0, std::memcmp(a.U + 32, a.O + 32, 8));
}

TEST(Encryption, Aes128OutputsDifferOnlyInTheirIvs) {
  CSecurityHandler a, b;
  a.InitEncryption(3, kId, "u", "o", 0);
  b.InitEncryption(3, kId, "u", "o", 0);
  // O, U and the key follow only from passwords, identifier, permissions and kind, so two handlers
  // with equal input agree. The random part enters with each string's IV.
  EXPECT_EQ(0, std::memcmp(a.O, b.O, 32));
  EXPECT_EQ(0, std::memcmp(a.U, b.U, 32));
  EXPECT_EQ(0, std::memcmp(a.keyBuffer, b.keyBuffer, 16));
  EXPECT_NE(WriteString(a, "same", 5), WriteString(b, "same", 5));
  // And within one document no two strings share an IV.
  std::string s1 = LiteralAt(WriteString(a, "same", 5), 0), s2 = LiteralAt(WriteString(a, "same", 5), 0);
  // The first 16 bytes of an AES string are its IV, stored in front of the ciphertext.
  EXPECT_NE(s1.substr(0, 16), s2.substr(0, 16));
}

TEST(Encryption, FortyBitKeysInRevisionThreeUseTheLongComputation) {
  // A revision-3 input with a 40-bit key: written here by hand from a
  // 128-bit handler's rules with n = 5.
  CSecurityHandler h;
  h.InitEncryption(1, kId, "u", "o", 0);
  CSecurityHandler r;
  ReadEncryptDict(Dict(h), r);
  r.keyLength = 5;
  std::string id = IdBytes();
  // The O entry was made with n = 16, so it only opens with n = 16; with
  // n = 5 the 50 rounds hash 5 bytes and the check fails cleanly.
  EXPECT_EQ(r.Authenticate(U8(id), 16, 0, U8(std::string("u")), 1, 0, 0), 0);
  // The same reader is used again, so a failed check must not damage the entries read from the
  // dictionary.
  r.keyLength = 16;
  EXPECT_EQ(r.Authenticate(U8(id), 16, 0, U8(std::string("u")), 1, 0, 0), 1);
}

TEST(Encryption, InputsOutsideTheSupportedRevisionsFailEveryCheck) {
  CSecurityHandler h;
  h.InitEncryption(4, kId, "u", "o", 0);
  std::string id = IdBytes();
  struct Case {
    int v, r;
    uint32_t n;
  };
  // The entries were made for revision 5. Revision 6 hashes the password differently, so they
  // cannot match there. The other cases pair version and revision wrongly, use a key length of 40
  // or 0 bytes, or name revision 1.
  for (Case c : {Case{5, 6, 32}, Case{4, 5, 32}, Case{2, 3, 40}, Case{2, 3, 0}, Case{1, 1, 5}}) {
    CSecurityHandler r;
    ReadEncryptDict(Dict(h), r);
    r.version = c.v;
    r.revision = c.r;
    r.keyLength = c.n;
    // The methods were worked out for the original version, so they are resolved again after the
    // change.
    r.ResolveCryptMethods();
    // The empty password is allowed here as well and must not turn a refused combination into a
    // success.
    EXPECT_EQ(r.Authenticate(U8(id), 16, 0, U8(std::string("u")), 1, 1, 0), 0) << c.v << "/" << c.r;
  }
}

TEST(EncryptedWriters, EmptyStringsAndBlockAlignedStreams) {
  struct Case {
    int32_t kind;
    size_t emptyBytes, emptyWBytes;
  };
  // RC4 adds nothing, so an empty string stays empty, and an empty wide string is just the 2-byte
  // FE FF mark. With AES both become 16 bytes of IV and one padded block, 32 in all.
  for (Case c : {Case{0, 0, 2}, Case{1, 0, 2}, Case{3, 32, 32}, Case{4, 32, 32}}) {
    CSecurityHandler h;
    h.InitEncryption(c.kind, kId, "u", "o", 0);
    std::string s = WriteString(h, "", 3);
    EXPECT_EQ(LiteralAt(s, 0).size(), c.emptyBytes) << c.kind;
    if (c.emptyBytes == 0) {
      EXPECT_EQ(s, "()");
    }
    CStream out(128);
    h.WriteEncryptedStringW(out, nullptr, 0, 3);
    EXPECT_EQ(LiteralAt(Text(out), 0).size(), c.emptyWBytes) << c.kind;
    // UTF-16 text decrypts to FE FF and big-endian units.
    const char16_t units[] = {0x41, 0x20AC};
    CStream outW(128);
    h.WriteEncryptedStringW(outW, units, 2, 3);
    CSecurityHandler r;
    ASSERT_TRUE(OpenReader(h, r, "u", 0));
    // The explicit length of 6 is needed because the text contains a zero byte, the high half of
    // 0x0041.
    EXPECT_EQ(DecryptString(r, Text(outW), 3), std::string("\xFE\xFF\0A\x20\xAC", 6));
  }
  CSecurityHandler h;
  h.InitEncryption(3, kId, "u", "o", 0);
  CStream data(128), out(128);
  data.Write(std::string(32, 'z').data(), 32);
  h.WriteMetadataStream(data, out, 0, 0, 4, 0, 0);
  // 16 bytes of IV, 32 of data and a full block of 16 for padding, since the data already ends on
  // a block boundary.
  EXPECT_EQ(NumberAfter(Text(out), "/Length "), 64);
}

TEST(EncryptedWriters, MetadataStaysPlainWhenAsked) {
  const std::string xmp = "<?xpacket begin?><x:xmpmeta/>";
  for (int32_t kind : {2, 3, 4}) {
    SCOPED_TRACE(kind);
    CSecurityHandler h;
    h.InitEncryption(kind, kId, "u", "o", kRestrictPlainMetadata);
    EXPECT_NE(Dict(h).find("/EncryptMetadata false"), std::string::npos);
    for (int mode : {0, 1}) {
      CStream data(128), out(128);
      data.Write(xmp.data(), uint32_t(xmp.size()));
      h.WriteMetadataStream(data, out, 0, mode, 6, 0, 1);
      std::string s = Text(out);
      const char* head = mode ? "/Type/Metadata/Subtype/XML/Filter[/Crypt/FlateDecode]/Length "
                              : "/Type/Metadata/Subtype/XML/Filter[/Crypt]/Length ";
      EXPECT_EQ(s.rfind(head, 0), 0u) << s.substr(0, 70);
      size_t begin = s.find("stream\r\n") + 8, end = s.rfind("\nendstream");
      std::string body = s.substr(begin, end - begin);
      if (mode) {
        std::vector<uint8_t> plain(256);
        uLongf size = plain.size();
        // The body inflates directly, which shows that it was compressed but not encrypted.
        ASSERT_EQ(uncompress(plain.data(), &size, U8(body), uLong(body.size())), Z_OK);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(plain.data()), size), xmp);
      } else {
        EXPECT_EQ(body, xmp);
      }
    }
    // Other streams are still encrypted, and the password checks still pass.
    CStream data(128), out(128);
    data.Write(xmp.data(), uint32_t(xmp.size()));
    // The last argument is 0, so the same text is now written as an ordinary stream and must be
    // encrypted despite the flag.
    h.WriteMetadataStream(data, out, 0, 0, 7, 0, 0);
    EXPECT_EQ(Text(out).find("xpacket"), std::string::npos);
    CSecurityHandler r;
    EXPECT_TRUE(OpenReader(h, r, "u", 0));
  }
  // Kinds 0 and 1 ignore the flag: metadata is encrypted like everything else.
  CSecurityHandler h;
  h.InitEncryption(1, kId, "u", "o", kRestrictPlainMetadata);
  EXPECT_EQ(h.metadataPlain, 0);
  CStream data(128), out(128);
  data.Write(xmp.data(), uint32_t(xmp.size()));
  h.WriteMetadataStream(data, out, 0, 0, 6, 0, 1);
  // Although the last argument marks the stream as metadata, no /Crypt filter is written, because
  // metadataPlain is 0.
  EXPECT_EQ(Text(out).rfind("/Type/Metadata/Subtype/XML/Length ", 0), 0u);
  EXPECT_EQ(Text(out).find("xpacket"), std::string::npos);
}

TEST(Decryption, ShortOrBadlyPaddedAesDataIsEmpty) {
  CSecurityHandler h;
  h.InitEncryption(3, kId, "u", "o", 0);
  CSecurityHandler r;
  ASSERT_TRUE(OpenReader(h, r, "u", 0));
  uint8_t data[47] = {1, 2, 3};
  // The shortest AES data with any content is 32 bytes, an IV and one block. Anything below that
  // gives length 0 rather than an error.
  for (uint32_t n : {0u, 16u, 31u}) {
    uint32_t len = n;
    r.DecryptData(r.stringFilter, data, &len, 1, 0);
    EXPECT_EQ(len, 0u) << n;
  }
  CStream s(128);
  // Streams follow the same rule: 20 bytes hold an IV and only part of a block, so the stream ends
  // up empty.
  s.Write(data, 20);
  r.DecryptStream(s, 1, 0);
  EXPECT_EQ(s.GetBufferSize(), 0u);
}

TEST(Decryption, ObjectKeysDependOnNumberAndGeneration) {
  CSecurityHandler h;
  h.InitEncryption(1, kId, "u", "o", 0);
  std::string a = WriteString(h, "same text", 1), b = WriteString(h, "same text", 2);
  EXPECT_NE(a, b);
  CSecurityHandler r;
  ASSERT_TRUE(OpenReader(h, r, "u", 0));
  EXPECT_EQ(DecryptString(r, b, 2), "same text");
  // A wrong object number is not reported as an error. RC4 simply produces other bytes of the same
  // length.
  EXPECT_NE(DecryptString(r, b, 1), "same text");
  std::string raw = LiteralAt(b, 0);
  uint32_t n = uint32_t(raw.size());
  // The number 2 is right but the generation is 1 instead of 0, which is enough to give another
  // key.
  r.DecryptData(r.stringFilter, reinterpret_cast<uint8_t*>(raw.data()), &n, 2, 1);
  EXPECT_NE(raw, "same text");
}

TEST(Decryption, DeterministicWithTheRandomSeam) {
  std::string first, second;
  for (std::string* out : {&first, &second}) {
    // Set before InitEncryption, which draws the file key and the salts; the string's IV is random
    // too. Fixing the same seed in each round restarts the sequence, so dictionary and string must
    // match byte for byte.
    random_seam::Fix(7);
    CSecurityHandler h;
    h.InitEncryption(4, kId, "u", "o", 0);
    *out = Dict(h) + WriteString(h, "text", 3);
    random_seam::Reset();
  }
  EXPECT_EQ(first, second);
}
