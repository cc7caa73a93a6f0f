// The encryption dictionary of an import file, its crypt filters, the
// password policy, and decryption of strings and streams as they are read.
#include <cstring>
#include <string>

#include "foundation/number_parse.h"
#include "foundation/token_scanner.h"
#include "import/dict_scan.h"
#include "import/pdf_parser.h"
#include "import/text_strings.h"
#include "security/wipe.h"

namespace ZADADU {

namespace {

// Reads an encryption dictionary, settles which method and key length apply to streams, strings
// and embedded files, and checks the password. ReadEncryptDict does this once for the file: it
// gathers the values in one scan, resolves the filters named there through ReadCryptFilter, then
// lets security authenticate. Its result is 0 without encryption, 1 once a password is accepted,
// and negative on failure. DecryptString and DecryptStream do nothing until it has set encrypted,
// and afterwards use the filters it left in security.
constexpr EngineResult kNoValidId = MakeError(kErrFile, 175);
constexpr EngineResult kBadStringLength = MakeError(kErrFile, 177);
constexpr EngineResult kNeedPassword = MakeError(kErrFile, 178);
constexpr EngineResult kWrongOpenPassword = MakeError(kErrFile, 179);
constexpr EngineResult kWrongOwnerPassword = MakeError(kErrFile, 180);
constexpr EngineResult kWrongPassword = MakeError(kErrFile, 181);

// One entry of /CF. The slash stays in the name so that it compares directly with what NameAt
// returns for /StmF, /StrF and /EFF.
struct CryptFilterRecord {
  CryptFilterSpec spec{0, 0, 0};
  std::string name;  // with its '/'
};

// A crypt filter's /Length sizes no key: bytes when 5-32, bits when 40-256,
// otherwise the method's default.
int32_t FilterKeyLength(int32_t length, int32_t method) {
  if (length >= 5 && length <= 32) return length;
  // A value of 128 is taken as bits and gives 16 bytes, the same as a value of 16. Values outside
  // both ranges, such as 0 or 36, fall through to the default.
  if (length >= 40 && length <= 256) return length / 8;
  return method == kCryptAESV3 ? 32 : 16;
}

// The name token at p, with its '/'.
std::string NameAt(const uint8_t* p, const uint8_t* end) {
  const uint8_t* q = SkipNameChars(p, end);
  return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(q - p));
}

}  // namespace

// Fills spec from the filter dictionary at p, which may be given by reference. An unknown /CFM is
// remembered as an error while the scan runs to its end.
EngineResult CPDFParser::ReadCryptFilter(const uint8_t* p, const uint8_t* end, CryptFilterSpec* spec) {
  if (!Follow(&p, &end, nullptr)) return kObjectNotFound;
  if (end - p < 2 || p[0] != '<' || p[1] != '<') return kBadDictionary;
  const uint8_t* dictEnd = SkipDictOrHexString(p, end);
  static const char* const kKeys[] = {"/AuthEvent", "/CFM", "/Length", "/Type"};
  EngineResult error = 0;
  int32_t length = 0;
  ForEachKey(p, dictEnd, kKeys, 4, [&](int32_t key, const uint8_t* v) -> const uint8_t* {
    const uint8_t* value = SkipSpacesAndComments(v, dictEnd);
    if (key == 0) {
      if (IsKeywordAt("/DocOpen", value, dictEnd)) spec->authEvent = 0;
      if (IsKeywordAt("/EFOpen", value, dictEnd)) spec->authEvent = 1;
    } else if (key == 1) {
      // The position in this table is stored as the method, so the order must agree with the
      // kCrypt constants.
      static const char* const kMethods[] = {"/Identity", "/V2", "/AESV2", "/AESV3"};
      const int32_t method = FindKeywordInTable(kMethods, 4, value, dictEnd);
      if (method < 0 && error == 0) error = kUnsupportedEncryption;
      if (method >= 0) spec->method = method;
    } else if (key == 2) {
      ReadIntValue(value, dictEnd, &length);
    }
    return SkipValueToken(v, dictEnd);
  });
  if (error < 0) return error;
  // This waits until the scan is over because /Length may stand before /CFM, and the default
  // length depends on the method.
  spec->keyLength = spec->method == kCryptIdentity ? 0 : FilterKeyLength(length, spec->method);
  return 0;
}

// The kind of password is 0 for the open password and 1 for the owner password. On failure
// encrypted is not set by this call.
EngineResult CPDFParser::ReadEncryptDict(int32_t passwordKind, const char* password) {
  if (encryptRef == 0 && encryptPos == nullptr) return 0;
  // The file identifier given by reference: the first string of its object.
  // Only keys of revision 4 and below use it, so its fault is kept until
  // the revision is known.
  EngineResult idError = 0;
  // An identifier already known is used as it is; otherwise the object is searched for its first (
  // or <, which steps over the bracket of an array.
  if (fileId.empty() && fileIdRef != 0) {
    ObjectText id;
    const uint8_t* s = nullptr;
    if (GetObject(fileIdRef, &id))
      for (s = id.body; s < id.end && *s != '<' && *s != '('; ++s) {
      }
    if (s == nullptr || s >= id.end) {
      idError = kNoValidId;
    } else if (!DecodeStringToken(s, id.end, &fileId)) {
      idError = kBadTrailer;
    }
  }
  if (fileId.empty() && idError == 0) idError = kNoValidId;

  // A direct /Encrypt dictionary is read where it stands, like a referenced one.
  ObjectText dict;
  if (encryptPos != nullptr) {
    dict.body = encryptPos;
    dict.end = encryptEnd;
  } else {
    if (!GetObject(encryptRef, &dict)) return kNoValidId;
    if (dict.body >= dict.end || *dict.body != '<') return kObjectNotFound;
    dict.end = SkipDictOrHexString(dict.body, dict.end);
  }

  static const char* const kKeys[] = {"/CF", "/EFF", "/EncryptMetadata", "/Filter", "/Length", "/O", "/OE", "/P",
                                      "/Perms", "/R", "/StmF", "/StrF", "/U", "/UE", "/V"};
  std::vector<CryptFilterRecord> filters;
  // Only the positions are noted during the scan, because /StmF may stand before the /CF that
  // defines its filter.
  const uint8_t* methodPos[3] = {};  // /StmF, /StrF, /EFF
  bool standard = false, haveO = false, haveU = false, haveOE = false, haveUE = false, havePerms = false;
  int32_t lengthBits = 0, version = 0, revision = 0, permissionsValue = 0;
  EngineResult error = 0;
  // Later faults do not replace the first, which is the one reported after the scan.
  auto fail = [&](EngineResult code) {
    if (error == 0) error = code;
  };
  // The strings of this dictionary are never decrypted.
  auto readString = [&](const uint8_t* v, uint32_t minimum, uint32_t keep, uint8_t* target) {
    // At least minimum bytes must be there, and at most keep are copied. For /O that is 32 and 48:
    // a 32-byte string fills the first 32 bytes of the target, and a longer one is cut at 48. The
    // temporary copy is wiped afterwards.
    std::vector<uint8_t> bytes;
    const uint8_t* s = SkipSpacesAndComments(v, dict.end);
    const uint8_t* e = dict.end;
    if (!Follow(&s, &e, nullptr) || !DecodeStringToken(s, e, &bytes) || bytes.size() < minimum) {
      fail(kBadStringLength);
      return false;
    }
    std::memcpy(target, bytes.data(), std::min<size_t>(bytes.size(), keep));
    Wipe(bytes.data(), bytes.size());
    return true;
  };
  ForEachKey(dict.body, dict.end, kKeys, 15, [&](int32_t key, const uint8_t* v) -> const uint8_t* {
    const uint8_t* value = SkipSpacesAndComments(v, dict.end);
    uint32_t u = 0;
    switch (key) {
      case 0: {
        const uint8_t* cf = value;
        const uint8_t* cfEnd = dict.end;
        if (!Follow(&cf, &cfEnd, nullptr)) {
          fail(kObjectNotFound);
          break;
        }
        if (cfEnd - cf < 2 || cf[0] != '<' || cf[1] != '<') {
          fail(kBadDictionary);
          break;
        }
        const uint8_t* cfDictEnd = SkipDictOrHexString(cf, cfEnd);
        const uint8_t* q = cf;
        int32_t depth = 0;
        while (NextKey(&q, cfDictEnd, &depth)) {
          CryptFilterRecord record;
          record.name = NameAt(q, cfDictEnd);
          q = SkipNameChars(q, cfDictEnd);
          // ReadCryptFilter works on its own copy of the position, so q still stands before the
          // value and is moved over it below.
          if (const EngineResult r = ReadCryptFilter(q, cfDictEnd, &record.spec); r < 0) {
            fail(r);
            break;
          }
          q = SkipValueToken(q, cfDictEnd);
          // Three filters are all a file needs (stream, string, embedded file).
          if (filters.size() < 3) filters.push_back(std::move(record));
        }
        break;
      }
      case 1: methodPos[2] = value; break;
      // Only the word false changes the setting; a missing key or other value leaves it alone.
      case 2: if (IsKeywordAt("false", value, dict.end)) encryptMetadata = false; break;
      case 3: standard = IsKeywordAt("/Standard", value, dict.end); break;
      case 4: if (!ReadIntValue(value, dict.end, &lengthBits)) fail(kInvalidStreamValues); break;
      case 5: haveO = readString(value, 32, 48, security.O); break;
      case 6: haveOE = readString(value, 32, 32, security.OE); break;
      case 7: if (!ReadIntValue(value, dict.end, &permissionsValue)) fail(kInvalidStreamValues); break;
      case 8: havePerms = readString(value, 16, 16, security.Perms); break;
      case 9:
        if (!ReadInt(value, dict.end, &u)) fail(kInvalidStreamValues);
        revision = static_cast<int32_t>(u);
        break;
      case 10: methodPos[0] = value; break;
      case 11: methodPos[1] = value; break;
      case 12: haveU = readString(value, 32, 48, security.U); break;
      case 13: haveUE = readString(value, 32, 32, security.UE); break;
      case 14:
        if (!ReadInt(value, dict.end, &u)) fail(kInvalidStreamValues);
        version = static_cast<int32_t>(u);
        break;
      default: break;
    }
    return SkipValueToken(v, dict.end);
  });
  if (error < 0) return error;
  // Version 5 goes on without a file identifier; for the others the fault kept earlier is reported
  // now.
  if (idError < 0 && version != 5) return idError;
  if (!standard) return kUnsupportedEncryption;
  if (!haveO || !haveU) return kBadStringLength;
  if (version == 5 && (!haveOE || !haveUE || !havePerms)) return kBadStringLength;
  // Version 0 also covers a dictionary without /V, since that is the start value. Versions 1, 2, 4
  // and 5 go on.
  if (version == 0 || version == 3 || version > 5) return kUnsupportedEncryption;

  // The crypt methods: a named filter, /Identity, or the defaults.
  CryptFilterSpec* targets[3] = {&security.streamFilter, &security.stringFilter, &security.embeddedFileFilter};
  // With crypt filters a method left out, or /Identity, leaves its data
  // as it stands (a file may encrypt its attachments alone).
  bool identity[3] = {version >= 4, version >= 4, false};
  for (int32_t i = 0; i < 3; ++i) {
    if (methodPos[i] == nullptr) continue;
    const uint8_t* p = methodPos[i];
    const uint8_t* end = dict.end;
    if (!Follow(&p, &end, nullptr)) return kUnsupportedEncryption;
    const std::string name = NameAt(p, end);
    identity[i] = name == "/Identity";
    for (const CryptFilterRecord& f : filters)
      if (name != "/Identity" && f.name == name) {
        *targets[i] = f.spec;
        break;
      }
  }
  // Without /EFF, embedded files are treated like other streams, plain ones included. This has to
  // follow the loop, when the stream filter is settled.
  if (methodPos[2] == nullptr) {
    security.embeddedFileFilter = security.streamFilter;
    identity[2] = identity[0];
  }

  // The file key's length. /Length counts bits; without it V 4 takes its
  // stream filter's, V 5 32 bytes and older versions 5.
  int32_t keyBytes;
  if (lengthBits != 0) {
    if (lengthBits < 40 || lengthBits > 256) return kUnsupportedEncryption;
    // A /Length of 128 gives 16 bytes and 40 gives 5.
    keyBytes = lengthBits / 8;
  } else if (version == 4) {
    keyBytes = security.streamFilter.keyLength > 0 ? security.streamFilter.keyLength : 16;
  } else {
    keyBytes = version == 5 ? 32 : 5;
  }
  if (keyBytes > 32) return kUnsupportedEncryption;
  security.version = version;
  security.revision = revision;
  security.keyLength = static_cast<uint32_t>(keyBytes);
  security.permissions = permissionsValue;
  security.metadataPlain = encryptMetadata ? 0 : 1;
  if (const EngineResult r = security.ResolveCryptMethods(); r < 0) return r;
  // Done after ResolveCryptMethods, so that the choice of no encryption has the last word over the
  // methods set there.
  for (int32_t i = 0; i < 3; ++i)
    if (identity[i]) targets[i]->method = kCryptIdentity;

  // The password policy: the given kind alone, or (not exact) the empty
  // passwords and then the given one as the other kind. Each is tried
  // converted from Windows-1252 first, then as its bytes.
  const auto* bytes = reinterpret_cast<const uint8_t*>(password);
  const uint32_t length = password != nullptr ? static_cast<uint32_t>(std::strlen(password)) : 0;
  const uint8_t* id = fileId.data();
  const uint32_t idLength = static_cast<uint32_t>(fileId.size());
  // The last argument selects the form of the password: 0 for the converted text, 1 for its plain
  // bytes.
  auto tryAs = [&](int32_t kind) {
    return security.Authenticate(id, idLength, kind, bytes, length, 0, 0) ||
           security.Authenticate(id, idLength, kind, bytes, length, 0, 1);
  };
  bool accepted;
  if (useExactPwd) {
    accepted = tryAs(passwordKind);
  } else {
    // The first success ends the tests, so a file that opens with an empty password does so
    // whatever password was given.
    accepted = security.Authenticate(id, idLength, 0, nullptr, 0, 0, 0) ||
               security.Authenticate(id, idLength, 1, nullptr, 0, 1, 0) || tryAs(passwordKind == 0 ? 1 : 0);
  }
  if (!accepted) {
    // The values read so far are dropped. A null password reports that one is needed, while a
    // given one is reported as wrong by its kind.
    security.Reset();
    if (password == nullptr) return kNeedPassword;
    return passwordKind == 0 ? kWrongOpenPassword : passwordKind == 1 ? kWrongOwnerPassword : kWrongPassword;
  }
  encrypted = true;
  // Flips all bits but the lowest two, so a set bit marks a right that /P withholds: -4 gives 0,
  // and -44 (0xFFFFFFD4) gives 0x28.
  permissions = static_cast<uint32_t>(permissionsValue) ^ 0xFFFFFFFCu;
  if (encryptMetadata) permissions |= 0x1000;
  return 1;
}

// Decrypts in place and may change the length. The holder must be the object the string stands in,
// since its number and generation go into the decryption; strings of holders other than kAtOffset
// stay as they are.
void CPDFParser::DecryptString(uint8_t* data, uint32_t* length, const ObjectText& holder) {
  if (!encrypted || holder.kind != kAtOffset) return;
  security.DecryptData(security.stringFilter, data, length, holder.number, holder.generation);
}

// Works in place like DecryptString but without the test of the holder's kind. The caller sets
// readingEmbeddedFile around an attachment's data to switch the filter.
void CPDFParser::DecryptStream(uint8_t* data, uint32_t* length, const ObjectText& holder) {
  if (!encrypted) return;
  security.DecryptData(readingEmbeddedFile ? security.embeddedFileFilter : security.streamFilter, data, length,
                       holder.number, holder.generation);
}

}  // namespace ZADADU
