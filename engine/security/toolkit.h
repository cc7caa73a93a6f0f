// The certificate toolkit: DER, object identifiers, big integers, character
// sets and the error word. Internal to the engine; nothing here is exported.
// Every reader takes `end`, one past the last byte it may read.
#pragma once

#include <cstdint>
#include <ctime>

#include "security/md5.h"
#include "security/sha1.h"

namespace ZADADU {

// ---- Error word: bits 0-15 code, 16-23 module, 24-31 function; per thread.
enum ToolkitModule : uint32_t {
  kModBigInt = 1,
  kModCurve = 2,
  kModRandom = 3,
  kModDES = 16,
  kModRC2 = 17,
  kModRSA = 64,
  kModDSA = 65,
  kModECDSA = 66,
  kModDER = 80,
  kModTime = 81,
  kModExtension = 82,
  kModCRL = 83,
  kModKeyMatch = 84,
  kModPBE = 90,
  kModPKCS7 = 91,
  kModPKCS12 = 92,
  kModPrivateKey = 112,
  kModCharset = 114,
};

enum ToolkitCode : uint32_t {
  kErrNoMemory = 1,
  kErrMissing = 2,
  kErrRange = 3,
  kErrStructure = 4,
  kErrVersion = 5,
  kErrPadding = 6,
  kErrSignatureMismatch = 7,
  kErrAlgorithm = 16,
  kErrVersionRange = 17,
  kErrTagClass = 18,
  kErrTextByte = 19,
  kErrUnavailable = 48,
  kErrFileShort = 49,
  kErrOverflow = 128,
  kErrTooLong = 129,
  kErrInteger = 257,
  kErrEnumerated = 258,
  kErrBitString = 259,
  kErrOctetString = 260,
  kErrOID = 261,
  kErrPrintable = 262,
  kErrUTF8 = 263,
  kErrT61 = 264,
  kErrIA5 = 265,
  kErrBMP = 266,
  kErrVisible = 269,
  kErrTag = 290,
  kErrBoolean = 291,
  kErrLength = 292,
  kErrNoBag = 513,
  kErrEmptyList = 514,
  kErrNoCertificate = 515,
  kErrNoCRL = 516,
  kErrMAC = 518,
  kErrNoPool = 769,
  kErrNotSeeded = 770,
  kErrNoJIS = 28688,
  kErrBadUTF8 = 28689,
  kErrNotInJIS = 28690,
};

void ToolkitSetError(uint32_t code, uint32_t module, uint32_t function, void* data);
void ToolkitSetErrorPlace(uint32_t module, uint32_t function);
uint32_t ToolkitGetError();
void* ToolkitGetErrorData();
inline uint32_t ToolkitErrorCode(uint32_t word) { return word & 0xFFFF; }
inline uint32_t ToolkitErrorModule(uint32_t word) { return (word >> 16) & 0xFF; }

// ---- DER reading. Sizes are whole elements (tag, length field, content).
// Constructed nesting (indefinite lengths, string segments) stops at this
// depth with code 4.
constexpr int32_t kDERMaxDepth = 32;

int32_t DERReadLength(const uint8_t* p, const uint8_t* end, int32_t* fieldSize);
int32_t DERReadBoolean(const uint8_t* p, const uint8_t* end, int32_t* size);
int32_t DERReadInteger(const uint8_t* p, const uint8_t* end, int32_t* size, int32_t anyTag);
int32_t DERReadEnumerated(const uint8_t* p, const uint8_t* end, int32_t* size);
int32_t DERReadBitString(const uint8_t* p, const uint8_t* end, int32_t* size, uint8_t** out,
                         int32_t* count, int32_t* unusedBits, int32_t anyTag);
int32_t DERReadOctetString(const uint8_t* p, const uint8_t* end, int32_t* size, uint8_t** out,
                           int32_t* length, int32_t anyTag);
// New buffers with the content and two zero bytes behind it.
char* DERReadStringValue(const uint8_t* p, const uint8_t* end, int32_t* size);
char* DERReadPrintableString(const uint8_t* p, const uint8_t* end, int32_t* size);
char* DERReadUTF8String(const uint8_t* p, const uint8_t* end, int32_t* size);
char* DERReadT61String(const uint8_t* p, const uint8_t* end, int32_t* size);
char* DERReadIA5String(const uint8_t* p, const uint8_t* end, int32_t* size);
char* DERReadVisibleString(const uint8_t* p, const uint8_t* end, int32_t* size);
char* DERReadBMPString(const uint8_t* p, const uint8_t* end, int32_t* size);
const uint8_t* DERNext(const uint8_t* p, const uint8_t* end, int32_t* step);
const uint8_t* DERNextN(const uint8_t* p, const uint8_t* end, int32_t count, int32_t* sum);
const uint8_t* DERSkip(const uint8_t* p, const uint8_t* end, int32_t* size);
int32_t DERCheckTag(uint8_t tag);
int32_t DERContentLength(const uint8_t* p, const uint8_t* end);
int32_t DERMeasureConstructed(const uint8_t* content, const uint8_t* end, int32_t* total,
                              int32_t* contentLength);

// ---- DER writing into caller buffers large enough for the element.
int32_t DERWriteLength(int32_t length, uint8_t* out, int32_t* size);
int32_t DERWrapHeader(int32_t contentLength, uint8_t* buffer, int32_t* size, uint8_t tag);
int32_t DERWrapSequence(int32_t contentLength, uint8_t* buffer, int32_t* size);
int32_t DERWriteInteger(uint32_t value, uint8_t* out, int32_t* size);
int32_t DERWriteOctetString(int32_t length, const uint8_t* data, uint8_t* out, int32_t* size);
int32_t DERWriteNull(uint8_t* out);

// ---- Object identifiers: 1000 * content length + number within the arc.
enum OIDCodes : int32_t {
  kOidCountry = 3000,
  kOidCommonName = 3005,
  kOidSHA1 = 5000,
  kOidDSA = 7000,
  kOidDSAWithSHA1 = 7001,
  kOidECDSAWithSHA1 = 7010,
  kOidPrimeField = 7050,
  kOidCharTwoField = 7051,
  kOidECPublicKey = 7055,
  kOidPrime192v1 = 8090,
  kOidPrime239v1 = 8093,
  kOidPrime256v1 = 8096,
  kOidMD2 = 8000,
  kOidMD5 = 8001,
  kOidHMACWithSHA1 = 8007,
  kOidHMACWithSHA256 = 8009,
  kOidECDSAWithSHA256 = 8012,
  kOidRSA = 9000,
  kOidSHA1WithRSA = 9004,
  kOidSHA256WithRSA = 9005,
  kOidData = 9011,
  kOidSignedData = 9012,
  kOidEncryptedData = 9016,
  kOidEmail = 9021,
  kOidContentType = 9023,
  kOidMessageDigest = 9024,
  kOidSigningTime = 9025,
  kOidFriendlyName = 9040,
  kOidLocalKeyId = 9041,
  kOidPBES2 = 9067,
  kOidPBKDF2 = 9068,
  kOidPBEWithMD2AndDES = 9061,
  kOidPBEWithMD2AndRC2 = 9062,
  kOidPBEWithMD5AndDES = 9063,
  kOidPBEWithMD5AndRC2 = 9064,
  kOidPBEWithSHA1AndDES = 9065,
  kOidPBEWithSHA1AndRC2 = 9066,
  kOidDESEDE3CBC = 8027,
  kOidPBEWithSHAAnd128RC4 = 10011,
  kOidPBEWithSHAAnd40RC4 = 10012,
  kOidPBEWithSHAAnd3DES = 10013,
  kOidPBEWithSHAAnd2DES = 10014,
  kOidPBEWithSHAAnd128RC2 = 10015,
  kOidPBEWithSHAAnd40RC2 = 10016,
  kOidSHA256 = 9110,
  kOidSHA384 = 9115,
  kOidSHA512 = 9116,
  kOidDSAWithSHA256 = 9111,
  kOidAES128CBC = 9112,
  kOidAES192CBC = 9113,
  kOidAES256CBC = 9114,
  kOidOCSPBasic = 9101,
  kOidX509Certificate = 10000,
  kOidX509CRL = 10002,
  kOidKeyBag = 11001,
  kOidShroudedKeyBag = 11002,
  kOidCertBag = 11003,
  kOidCRLBag = 11004,
};

int32_t OIDToCode(const uint8_t* p, const uint8_t* end);
int32_t CodeToOID(int32_t code, uint8_t* out, int32_t* size);
int32_t OIDToText(const uint8_t* p, const uint8_t* end, char* out, int32_t outSize);
int32_t UCS2ByteLength(const uint8_t* text);
int32_t UCS2Compare(const uint8_t* a, const uint8_t* b);

// ---- Big integers: `words` most significant first, `used` counted from the
// least significant end, `sign` 1 when negative.
constexpr int32_t kBigIntWords = 129;
struct BigInt {
  uint32_t* words;
  int32_t used;
  int32_t capacity;
  int32_t sign;
};

BigInt* BigIntNew(int32_t n);
BigInt* BigIntCreate();
BigInt* BigIntClone(const BigInt* a);
void BigIntFree(BigInt* a);
int32_t BigIntZero(BigInt* a);
int32_t BigIntSetWord(BigInt* a, uint32_t value);
int32_t BigIntCopy(const BigInt* a, BigInt* r);
int32_t BigIntFromBytes(const uint8_t* bytes, int32_t n, BigInt* r);
BigInt* BigIntFromBytesNew(const uint8_t* bytes, int32_t n);
int32_t BigIntToBytes(const BigInt* a, uint8_t* out, int32_t n);
int32_t ReadDERInteger(const uint8_t* p, const uint8_t* end, int32_t* size, BigInt* r);
// out null measures; out needs BigIntByteLength + 7 bytes.
int32_t WriteDERInteger(const BigInt* a, uint8_t* out, int32_t* size);
int32_t BigIntByteLength(const BigInt* a);
int32_t BigIntBitLength(const BigInt* a);
int32_t BigIntTestBit(const BigInt* a, int32_t bit);
int32_t BigIntCompare(const BigInt* a, const BigInt* b);
int32_t BigIntCompareMagnitude(const BigInt* a, const BigInt* b);
int32_t BigIntAdd(const BigInt* a, const BigInt* b, BigInt* r);
int32_t BigIntSub(const BigInt* a, const BigInt* b, BigInt* r);
int32_t BigIntAddMagnitude(const BigInt* a, const BigInt* b, BigInt* r);
int32_t BigIntSubMagnitude(const BigInt* a, const BigInt* b, BigInt* r);
int32_t BigIntAddWord(const BigInt* a, uint32_t w, BigInt* r);
int32_t BigIntSubWord(const BigInt* a, uint32_t w, BigInt* r);
int32_t BigIntMul(const BigInt* a, const BigInt* b, BigInt* r);
int32_t BigIntSqr(const BigInt* a, BigInt* r);
int32_t BigIntMulWord(const BigInt* a, uint32_t w, BigInt* r);
int32_t BigIntDivide(const BigInt* a, const BigInt* b, BigInt* q, BigInt* r);
int32_t BigIntShiftLeft(const BigInt* a, int32_t bits, BigInt* r);
int32_t BigIntShiftRight(const BigInt* a, int32_t bits, BigInt* r);
int32_t BigIntAddMod(const BigInt* a, const BigInt* b, const BigInt* m, BigInt* r);
int32_t BigIntSubMod(const BigInt* a, const BigInt* b, const BigInt* m, BigInt* r);
int32_t BigIntMulMod(const BigInt* a, const BigInt* b, const BigInt* m, BigInt* r);
int32_t BigIntSqrMod(const BigInt* a, const BigInt* m, BigInt* r);
int32_t BigIntModExp(const BigInt* base, const BigInt* e, const BigInt* m, BigInt* r);
int32_t BigIntModInverse(const BigInt* a, const BigInt* m, BigInt* r);

// ---- Character sets: 1 ISO-2022-JP, 2 Shift-JIS, 3 EUC-JP, 4 UCS-2BE, 5 UTF-8.
enum Charset : int32_t {
  kCharsetISO2022JP = 1,
  kCharsetShiftJIS = 2,
  kCharsetEUCJP = 3,
  kCharsetUCS2 = 4,
  kCharsetUTF8 = 5,
};
int32_t ConvertCharset(int32_t from, int32_t to, const char* source, int32_t sourceLength,
                       char* destination, int32_t destinationSize);
void JISToShiftJIS(uint8_t j1, uint8_t j2, uint8_t* s1, uint8_t* s2);

// ---- Digests: the engine's SHA-1 and MD5 behind the toolkit's interface.
using ToolkitSHA1Context = SHA1Context;
using ToolkitMD5Context = MD5Context;
// A length of 0 or below writes nothing.
void ToolkitSHA1(int32_t length, const uint8_t* data, uint8_t out[20]);
void ToolkitSHA1Init(ToolkitSHA1Context* c);
void ToolkitSHA1Update(ToolkitSHA1Context* c, const uint8_t* data, int32_t length);
void ToolkitSHA1Final(ToolkitSHA1Context* c, uint8_t out[20]);
// A length below 0 writes nothing; 0 gives the empty string's digest.
void ToolkitMD5(int32_t length, const uint8_t* data, uint8_t out[16]);
void ToolkitMD5Init(ToolkitMD5Context* c);
void ToolkitMD5Update(ToolkitMD5Context* c, const uint8_t* data, int32_t length);
// Clears the context.
void ToolkitMD5Final(ToolkitMD5Context* c, uint8_t out[16]);

// ---- HMAC (RFC 2104).
int32_t HMACSHA1(int32_t messageLength, const uint8_t* message, int32_t keyLength,
                 const uint8_t* key, uint8_t out[20]);
int32_t HMACSHA256(int32_t messageLength, const uint8_t* message, int32_t keyLength,
                   const uint8_t* key, uint8_t out[32]);

// ---- Password-based decryption.
// Iteration counts above this are refused (3) before any work.
constexpr int32_t kMaxIterations = 1000000;

struct PFXPassword {
  uint8_t* password;        // BMPString, its two zero bytes counted
  int32_t passwordLength;
  uint8_t* salt;            // owned; wiped and freed with the block
  int32_t saltLength;
  int32_t iterations;
  int32_t keyLength;
  int32_t algorithm;        // OIDCode of the scheme
  int32_t digest;           // OIDCode of the derivation's digest or PRF
  uint8_t iv[16];           // PBES2's AES IV; the older schemes use 8 bytes
  const uint8_t* data;      // the caller's ciphertext
  int32_t dataLength;
  char* text;               // the 8-bit (Windows-1252) password, or null
  int32_t textLength;
  int32_t cipher;           // PBES2: OIDCode of the encryption scheme
  int32_t passwordForm;     // PBKDF1/PBKDF2: 0 UTF-8, 1 the 8-bit bytes
};

PFXPassword* MakePFXPassword(const char* password);
void FreePFXPassword(PFXPassword* block);
// Purpose 1 key, 2 IV, 3 MAC; a new buffer of keyLength bytes.
uint8_t* PKCS12DeriveKey(PFXPassword* block, int32_t purpose);
int32_t PBKDF1(PFXPassword* block, uint8_t work[20]);
int32_t ReadPBEParams(const uint8_t* element, const uint8_t* end, PFXPassword* block);
// Writes dataLength bytes into out, which has room for 8 more.
int32_t PBEDecrypt(PFXPassword* block, uint8_t* out);
int32_t CheckPKCS5Padding(int32_t length, uint8_t* data);

// ---- Block ciphers, decryption only, on libcrypto.
struct CipherKey {
  int32_t kind;  // 533 DES, 534 three-key DES, 535 RC2
  int32_t keyLength;
  uint8_t key[128];
  uint8_t iv[8];
  uint8_t chain[8];
};
using DESKey = CipherKey;
using TripleDESKey = CipherKey;
using RC2Key = CipherKey;
DESKey* MakeDESKey(int32_t length, const uint8_t* key);
TripleDESKey* MakeTripleDESKey(int32_t length, const uint8_t* key);
RC2Key* MakeRC2Key(int32_t length, const uint8_t* key);
void DESSetIV(DESKey* key, const uint8_t iv[8]);
void TripleDESSetIV(TripleDESKey* key, const uint8_t iv[8]);
void RC2SetIV(RC2Key* key, const uint8_t iv[8]);
int32_t DESDecryptCBC(DESKey* key, int32_t length, const uint8_t* in, uint8_t* out);
int32_t TripleDESDecryptCBC(TripleDESKey* key, int32_t length, const uint8_t* in, uint8_t* out);
int32_t RC2DecryptCBC(RC2Key* key, int32_t length, const uint8_t* in, uint8_t* out);
void FreeCipherKey(CipherKey* key);
void FreeTripleDESKey(TripleDESKey* key);
RC2Key* PKCS12DeriveRC2Key(PFXPassword* block);
TripleDESKey* PKCS12DeriveTripleDESKey(PFXPassword* block);

// ---- The random pool, for draws that need not be secret.
int32_t RandomPoolInit(int32_t size, double threshold);
int32_t RandomPoolAdd(const uint8_t* bytes, int32_t length, double estimate);
int32_t RandomPoolRead(uint8_t* out, int32_t length);
int32_t RandomPoolEntropyBits();
int32_t RandomPoolExists();
int32_t AddSystemEntropy();
int32_t AddFileStatEntropy();
int32_t AddEnvironmentEntropy();
int32_t SeedRandomPool();
int32_t ToolkitRandomBytes(uint8_t* out, int32_t count);
int32_t BigIntRandom(int32_t n, BigInt* r);

// ---- Elliptic curves: explicit parameters over prime fields, and every
// named curve libcrypto knows (also over binary fields, whose points stay
// affine). Points are Jacobian (X/Z^2, Y/Z^3); the arithmetic gives them
// back affine (Z = 1), and the point at infinity as (1, 1, 0) with its
// flag set.
struct ECPoint {
  BigInt* x;
  BigInt* y;
  BigInt* z;
  int32_t infinity;
};

constexpr int32_t kCurveExplicitPrime = 101;
constexpr int32_t kCurveExplicitCharTwo = 100;
// A named curve whose identifier has no OIDCode.
constexpr int32_t kCurveNamedOther = 102;

struct ECCurve {
  int32_t version;
  int32_t form;       // the named curve's OIDCode (or 102), or 101 for explicit parameters
  BigInt* a;
  BigInt* b;
  int32_t fieldType;  // 7050 prime field, 7051 binary field (named curves only)
  BigInt* p;          // the prime, or a binary field's reduction polynomial
  int32_t pBits;      // the field's degree in bits
  BigInt* n;
  int32_t nBits;
  BigInt* h;
  ECPoint* g;
  uint8_t* der;       // explicit parameters as read
  int32_t derLength;
  int32_t nid;        // libcrypto's number of a named curve, 0 for explicit parameters
};

ECPoint* ECPointNew();
void ECPointFree(ECPoint* point);
void ECPointCopy(const ECPoint* p, ECPoint* r);
int32_t ECPointCompare(const ECPoint* p, const ECPoint* q);
ECCurve* NewNamedCurve(int32_t code);
ECCurve* ParseECParameters(const uint8_t* p, const uint8_t* end);
void FreeECCurve(ECCurve* curve);
ECPoint* DecodePoint(const ECCurve* curve, const uint8_t* bytes, int32_t length);
// 0 with the root, 1 when there is none, -1 on failure.
int32_t ModSqrt(const BigInt* alpha, const BigInt* p, BigInt* r);
int32_t ECPointAdd(const ECCurve* curve, const ECPoint* p, const ECPoint* q, ECPoint* r);
int32_t ECPointSubtract(const ECCurve* curve, const ECPoint* p, const ECPoint* q, ECPoint* r);
int32_t ECPointDouble(const ECCurve* curve, const ECPoint* p, ECPoint* r);
int32_t ECScalarMultiply(const ECCurve* curve, const ECPoint* p, const BigInt* k, ECPoint* r);
int32_t ECPointToAffine(const ECCurve* curve, ECPoint* p);

// ---- Keys.
enum KeyKind : int32_t {
  kKeyRSAPublic = 531,
  kKeyRSAPrivate = 532,
  kKeyDSAPublic = 537,
  kKeyDSAPrivate = 538,
  kKeyECPublic = 550,
  kKeyECPrivate = 551,
};

struct DSAParams {
  BigInt* p;
  BigInt* q;
  BigInt* g;
  uint8_t* der;  // when read from their own SEQUENCE
  int32_t derLength;
};

// One record for every kind; the fields a kind does not use are null.
struct KeyRecord {
  int32_t kind;
  int32_t size;  // bytes: of n (RSA), of p (DSA private), of y (DSA public), field bits / 8 (EC)
  int32_t version;
  BigInt* n;
  BigInt* e;
  BigInt* d;
  BigInt* p;
  BigInt* q;
  BigInt* dP;
  BigInt* dQ;
  BigInt* qInv;
  uint8_t* der;  // the RSAPrivateKey it was read from
  int32_t derLength;
  BigInt* y;
  BigInt* x;
  DSAParams* dsa;
  ECPoint* point;  // Q
  BigInt* scalar;  // d of an EC key
  ECCurve* curve;
};

KeyRecord* ParsePrivateKeyInfo(const uint8_t* p, const uint8_t* end);
KeyRecord* ParsePublicKeyInfo(const uint8_t* p, const uint8_t* end);
// Takes over the malloc buffer, also on failure.
KeyRecord* ParseRSAPrivateKey(uint8_t* der, int32_t length);
DSAParams* ParseDSAParams(const uint8_t* p, const uint8_t* end);
void FreeDSAParams(DSAParams* params);
void FreeKeyRecord(KeyRecord* key);
// RSA: the raw operation into `output` (key size bytes, allocated when
// null). DSA and ECDSA: a new buffer with the DER signature (output, when
// given, is freed). resultLength (may be null) gets the result's length.
uint8_t* PrivateKeyOperation(const KeyRecord* key, const uint8_t* input, int32_t length,
                             uint8_t* output, int32_t* resultLength);
// PKCS#1 v1.5 over a DigestInfo naming `code`; key size bytes.
uint8_t* SignDigestPKCS1(const KeyRecord* key, const uint8_t* digest, int32_t length, int32_t code);
int32_t KeyMatchesCertificate(const KeyRecord* privateKey, const KeyRecord* publicKey);

// ---- X.509 certificates and CRLs. Texts are Shift-JIS; fixed areas are
// cut at their room so files stay loadable.
constexpr int32_t kNameEntries = 16;
constexpr int32_t kNameTextRoom = 512;

struct X509NameEntry {
  int32_t tag;          // the value's string tag
  int32_t code;         // the attribute type's OIDCode
  char* text;           // Shift-JIS
  uint8_t* value;       // the value's content bytes as written
  int32_t valueLength;
};

struct X509Name {
  int32_t count;
  X509NameEntry entries[kNameEntries];
};

struct X509Time {
  int32_t tag;  // 0x17 UTCTime, 0x18 GeneralizedTime, 0 when absent
  struct tm time;
};

struct GeneralName {
  GeneralName* next;
  int32_t tag;          // 0 to 8
  int32_t length;       // of data
  int32_t typeCode;     // otherName's type-id
  char typeText[64];    // otherName's type-id, dotted
  uint8_t* data;        // text (1, 2, 6, 8), octets (7), the [0] value element (0)
  X509Name* name;       // directoryName (4)
};

struct PolicyQualifier {
  PolicyQualifier* next;
  int32_t code;
  char* text;           // CPS URI or the notice's explicit text
  char* organization;
  int32_t notices[4];
  int32_t noticeCount;
  uint8_t* copy;        // any other qualifier
  int32_t copyLength;
};

struct PolicyInformation {
  PolicyInformation* next;
  char* identifier;
  PolicyQualifier* qualifiers;
};

struct GeneralSubtree {
  GeneralSubtree* next;
  GeneralName* base;
  int32_t minimum;
  int32_t maximum;      // -1 when absent
};

struct DistributionPoint {
  GeneralName* fullName;
  int32_t relativeName;  // nameRelativeToCRLIssuer present
  uint8_t reasons[4];
  int32_t reasonsLength;
  GeneralName* crlIssuer;
};

struct AccessDescription {
  int32_t method;
  char methodText[64];
  GeneralName* location;
};

struct X509Extension {
  int32_t code;
  int32_t critical;
  uint8_t* oid;          // the OBJECT IDENTIFIER element
  int32_t oidLength;
  uint8_t* value;        // extnValue's content
  int32_t valueLength;
  X509Extension* next;
  // By kind; unused fields stay zero.
  uint8_t* keyId;        // subject/authority key identifier, 1.2.392.100300.1.2.104
  int32_t keyIdLength;
  int32_t bits;          // keyUsage, Netscape certificate type, 1.2.392.100300.1.2.1
  X509Time notBefore, notAfter;
  GeneralName* names;    // alternative names, AKI issuer, IDP name
  int32_t cA;
  int32_t pathLength;
  int32_t number;        // cRLNumber, reasonCode, AKI serial, 1.2.392.100300 integers
  uint8_t* serial;       // AKI serial INTEGER with 5 or more content bytes
  int32_t serialLength;
  int32_t onlyUser, onlyCA, indirect;
  uint8_t reasons[4];
  int32_t reasonsLength;
  GeneralSubtree* permitted;
  GeneralSubtree* excluded;
  int32_t pointCount;
  DistributionPoint points[8];
  PolicyInformation* policies;
  int32_t count;         // of texts (key purposes, mapping pairs, 1.2.392.100300.1.1.3) or triples
  char* texts[32];
  int32_t requireExplicit;
  int32_t inhibitMapping;
  int32_t accessCount;
  AccessDescription access[4];
  X509Extension* nested; // extensionRequest
  char* text;            // directory strings and Netscape texts
  int32_t triples[4][3];
  int32_t algorithm;     // 1.2.392.100300.1.2.1 [3], 1.2.392.100300.1.2.105
  uint8_t octets[32];    // 1.2.392.100300.1.2.105
  int32_t octetCount;
  uint8_t* copy;         // 1.2.392.100300.1.2.1 [1] retagged, 1.2.392.100300.1.2.2's element
  int32_t copyLength;
  X509Name* name;        // 1.2.392.100300.1.2.1 [3], 1.2.392.100300.1.2.2 [4]
};

struct X509Certificate {
  int32_t version;
  int32_t serial;
  uint8_t* serialDer;    // with 5 or more content bytes
  int32_t serialDerLength;
  int32_t signatureAlgorithm;
  char* issuerText;
  X509Name issuer;
  X509Time notBefore;
  X509Time notAfter;
  char* subjectText;
  X509Name subject;
  int32_t publicKeyKind;
  KeyRecord* publicKey;
  X509Extension* extensions;
  uint8_t* signature;
  int32_t signatureLength;
  uint8_t* der;          // the whole certificate, owned
  int32_t derLength;
  // Where the issuer Name and the serial INTEGER stand in der.
  int32_t issuerOffset, issuerLength, serialOffset, serialLength;
};

struct RevokedEntry {
  int32_t serial;
  uint8_t* serialDer;
  int32_t serialDerLength;
  X509Time date;
  X509Extension* extensions;
  RevokedEntry* next;
};

struct X509CRL {
  int32_t version;
  int32_t signatureAlgorithm;
  char* issuerText;
  X509Name issuer;
  X509Time thisUpdate;
  X509Time nextUpdate;
  RevokedEntry* revoked;
  X509Extension* extensions;
  uint8_t* signature;
  int32_t signatureLength;
  uint8_t* der;
  int32_t derLength;
};

// Both take over the malloc buffer, also on failure.
X509Certificate* ParseCertificate(uint8_t* der, int32_t length);
X509CRL* ParseCRL(uint8_t* der, int32_t length);
char* ParseName(const uint8_t* p, const uint8_t* end, X509Name* area);
void FreeNameEntries(X509Name* area);
int32_t ParseTime(const uint8_t* p, const uint8_t* end, X509Time* out);
X509Extension* ParseExtensions(const uint8_t* p, const uint8_t* end);
int32_t ParseExtension(int32_t code, const uint8_t* value, int32_t length, X509Extension* out);
GeneralName* ParseGeneralNames(const uint8_t* p, const uint8_t* end);
void FreeGeneralNames(GeneralName* list);
char* DirectoryStringToText(const uint8_t* p, const uint8_t* end);
void FreeCertificate(X509Certificate* cert);
void FreeCRL(X509CRL* crl);
void FreeExtension(X509Extension* list);

// ---- PKCS#12 credentials and the detached CMS signature.
constexpr int64_t kMaxPKCS12File = 16 << 20;

enum BagKind : int32_t { kBagKey = 1, kBagCertificate = 2, kBagCRL = 3 };

struct PKCS12Bag {
  int32_t kind;
  PKCS12Bag* next;
  int32_t keyId;   // the bag carried a localKeyId
  void* object;    // KeyRecord, X509Certificate or X509CRL
};

// Bags in the reverse of their order in the file.
struct PKCS12Bags {
  int32_t version;
  PKCS12Bag* first;
};

// The file read whole into a malloc block (two zero bytes behind it).
uint8_t* ReadPKCS12File(const char* path, int64_t* size);
// The buffer stays the caller's; password may be null.
PKCS12Bags* ParsePFX(const uint8_t* p, const uint8_t* end, const char* password);
PKCS12Bags* LoadPKCS12File(const char* path, const char* password);
X509Certificate* GetPKCS12Certificate(const PKCS12Bags* bags);
KeyRecord* GetPKCS12PrivateKey(const PKCS12Bags* bags);
void FreePKCS12(PKCS12Bags* bags);

// A DER ContentInfo of a detached SignedData over a SHA-256 digest of the
// content, signed by the key; a malloc block the caller frees, or null.
uint8_t* BuildSignedData(const KeyRecord* key, const X509Certificate* cert, const uint8_t* digest,
                         int32_t digestLength, int64_t signingTime, int32_t* length);

}  // namespace ZADADU
