// CloseAndSignFile(Ex): the document is written once into memory, its
// signature dictionary's /ByteRange patched, and a detached CMS (SHA-256)
// over both ranges written into /Contents; a file document then goes to
// its file as CloseFile writes it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "document/pdf.h"
#include "foundation/error_codes.h"
#include "output/file_writer.h"
#include "security/sha256.h"
#include "security/toolkit.h"

namespace ZADADU {

namespace {

constexpr const char* kOp = "CloseAndSignFile";
constexpr EngineResult kCertificateFile = MakeError(kErrFile, 272);
constexpr EngineResult kCannotSign = MakeError(kErrFatal, 273);
constexpr EngineResult kNoUserCertificate = MakeError(kErrFile, 274);
constexpr EngineResult kNoOwner = MakeError(kErrFile, 275);
constexpr EngineResult kNoPrivateKey = MakeError(kErrFile, 276);
constexpr EngineResult kKeyPairMismatch = MakeError(kErrFile, 277);
constexpr EngineResult kKeySize = MakeError(kErrFile, 279);
constexpr EngineResult kHiddenInPdfA = MakeError(kErrFatal, 352);
constexpr int32_t kPdfA = 14;
constexpr uint32_t kHiddenFlag = 16;  // annotation flag Hidden, as the exported flag word carries it

// Lets unique_ptr free the loaded credential on each of the error returns in
// CloseAndSignFileCommon.
struct BagsFree {
  void operator()(PKCS12Bags* bags) const { FreePKCS12(bags); }
};

void Append(std::u16string* out, uint32_t c) {
  // Surrogate values and anything past the end of Unicode are not characters and become U+FFFD.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x10000) {
    out->push_back(static_cast<char16_t>(c));
  } else {
    // Characters from 0x10000 on take two units: 0x1F600 leaves 0xF600, which splits into 0xD83D
    // and 0xDE00.
    c -= 0x10000;
    out->push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out->push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

// A name value as Unicode, read by its string tag: UTF8String, BMPString
// (UTF-16BE), UniversalString (UTF-32BE); the other string kinds as
// single bytes.
std::u16string NameValue(const X509NameEntry& entry) {
  std::u16string out;
  const uint8_t* p = entry.value;
  const int32_t n = entry.value != nullptr ? entry.valueLength : 0;
  switch (entry.tag) {
    case 0x0C:
      for (int32_t i = 0; i < n;) {
        const uint8_t b = p[i];
        // The lead byte tells how many bytes follow; -1 marks a byte that cannot start a
        // character, such as 0x80.
        const int32_t extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        uint32_t c = extra == 0 ? b : extra == 1 ? b & 0x1F : extra == 2 ? b & 0x0F : b & 0x07;
        // A sequence that runs past the end of the value is bad. Testing this first keeps the loop
        // below from reading beyond the n bytes.
        bool ok = extra >= 0 && i + extra < n;
        for (int32_t k = 1; ok && k <= extra; ++k) {
          ok = (p[i + k] & 0xC0) == 0x80;
          // Each following byte adds six bits: for C3 A9, 3 becomes 0xC0 and then 0xE9.
          c = (c << 6) | (p[i + k] & 0x3F);
        }
        Append(&out, ok ? c : 0xFFFD);
        // After a bad sequence the reading moves on by one byte, so an intact character right
        // behind it is still found.
        i += ok ? extra + 1 : 1;
      }
      break;
    case 0x1E:
      // A left-over odd byte is dropped. Units are taken over unchanged, so surrogate pairs in the
      // value stay pairs.
      for (int32_t i = 0; i + 1 < n; i += 2) out.push_back(static_cast<char16_t>((p[i] << 8) | p[i + 1]));
      break;
    case 0x1C:
      for (int32_t i = 0; i + 3 < n; i += 4)
        Append(&out, (uint32_t(p[i]) << 24) | (uint32_t(p[i + 1]) << 16) | (uint32_t(p[i + 2]) << 8) | p[i + 3]);
      break;
    default:
      for (int32_t i = 0; i < n; ++i) out.push_back(p[i]);
      break;
  }
  return out;
}

// ASCII text as 8-bit, anything else as UTF-16 (a Unicode text string).
EngineResult SetUnicode(DualString& target, const std::u16string& text) {
  // A zero character also leads to UTF-16, while empty text counts as ASCII.
  const bool ascii = std::all_of(text.begin(), text.end(), [](char16_t c) { return c > 0 && c < 0x80; });
  if (!ascii) return target.SetW(text.c_str(), static_cast<uint32_t>(text.size()));
  const std::string bytes(text.begin(), text.end());
  return target.SetA(bytes.c_str(), static_cast<uint32_t>(bytes.size()));
}

// The subject as one line: the attributes in the certificate's order.
std::u16string DisplayName(const X509Name& name) {
  std::u16string out;
  // The count is limited by the size of the array as well, so that a larger count does not read
  // past its entries.
  for (int32_t i = 0; i < name.count && i < kNameEntries; ++i) {
    const X509NameEntry& e = name.entries[i];
    const char* label = e.code == kOidCountry ? "C"
                        : e.code == 3001      ? "ST"
                        : e.code == 3002      ? "L"
                        : e.code == 3003      ? "O"
                        : e.code == 3004      ? "OU"
                        : e.code == kOidCommonName ? "CN"
                        : e.code == kOidEmail      ? "E"
                                                   : nullptr;
    // Attributes without a label here are left out of the line. The others join up in the form
    // C=XX, O=Name, CN=Name.
    if (label == nullptr) continue;
    if (!out.empty()) out += u", ";
    out.append(label, label + std::strlen(label));
    out += u'=';
    out += NameValue(e);
  }
  return out;
}

// RSA from 1024 to 4096 bits, DSA from 1024 bits, EC from 160 bits.
bool KeySizeAccepted(const KeyRecord* key) {
  // The public key's kind decides. A missing modulus, prime or curve is treated as too small, and
  // an unknown kind is refused.
  switch (key->kind) {
    case kKeyRSAPublic: {
      const int32_t bits = key->n != nullptr ? BigIntBitLength(key->n) : 0;
      return bits >= 1024 && bits <= 4096;
    }
    case kKeyDSAPublic: return key->dsa != nullptr && key->dsa->p != nullptr && BigIntBitLength(key->dsa->p) >= 1024;
    case kKeyECPublic: return key->curve != nullptr && key->curve->nBits >= 160;
    default: return false;
  }
}

// Hexadecimal digits to reserve for the CMS: the certificate twice (in the
// set and by issuer and serial), the signature value and room for the
// structure and the signed attributes.
int32_t ReservedDigits(const X509Certificate* cert, const KeyRecord* key) {
  // An RSA signature is as long as the key. DSA and EC signatures are two numbers with some
  // structure around them: a size of 32 is raised to 66 and gives 148 bytes.
  const int64_t value = key->kind == kKeyRSAPrivate ? key->size : 2 * std::max(key->size, 66) + 16;
  const int64_t bytes = int64_t(cert->derLength) + cert->issuerLength + cert->serialLength + value + 512;
  // Two digits stand for each byte: a certificate of 1000, issuer 100, serial 16 and RSA value 256
  // make 1884 bytes, so 3768 digits. Above 16 MiB the result is -1, which the caller reports as
  // kCannotSign.
  return bytes > (1 << 24) ? -1 : static_cast<int32_t>(2 * bytes);
}

}  // namespace

EngineResult CPDF::CloseAndSignFileCommon(bool ex, const char* openPwd, const char* ownerPwd, int32_t kind,
                                          int32_t restrict, const char* certFile, const char* password,
                                          const char* reason, const char* location) {
  if (openPage != nullptr) return ReportError(kPageOpen, kOp);
  if (!outputStream) return ReportError(kNoDocument, kOp);
  if (memoryWritten) return ReportError(kAlreadyInMemory, kOp);
  CField* target = acroForm.At(acroForm.sigFieldIndex);
  // An existing signature field is used if it is still in use; otherwise one is made below. That
  // one is hidden, which PDF/A does not allow, so such a document must bring its own field.
  const bool needField = target == nullptr || !target->InUse() || target->type != kFieldSignature;
  if (needField && pdfVersion == kPdfA) return ReportError(kHiddenInPdfA, kOp);

  // The credential is checked whole before the document changes.
  std::unique_ptr<PKCS12Bags, BagsFree> bags(certFile != nullptr ? LoadPKCS12File(certFile, password) : nullptr);
  if (!bags) return ReportError(kCertificateFile, kOp);
  const X509Certificate* cert = GetPKCS12Certificate(bags.get());
  if (cert == nullptr || cert->publicKey == nullptr || cert->der == nullptr || cert->derLength <= 0)
    return ReportError(kNoUserCertificate, kOp);
  if (!KeySizeAccepted(cert->publicKey)) return ReportError(kKeySize, kOp);
  const KeyRecord* key = GetPKCS12PrivateKey(bags.get());
  if (key == nullptr) return ReportError(kNoPrivateKey, kOp);
  // Zero means that the private key belongs to the certificate; a signature made with another key
  // could not be verified against it.
  if (KeyMatchesCertificate(key, cert->publicKey) != 0) return ReportError(kKeyPairMismatch, kOp);
  std::u16string signer;
  // The first common name that is not empty becomes the signer; a certificate without one is
  // refused.
  for (int32_t i = 0; i < cert->subject.count && i < kNameEntries && signer.empty(); ++i)
    if (cert->subject.entries[i].code == kOidCommonName) signer = NameValue(cert->subject.entries[i]);
  if (signer.empty()) return ReportError(kNoOwner, kOp);
  const int32_t reserved = ReservedDigits(cert, key);
  if (reserved < 0) return ReportError(kCannotSign, kOp);

  if (needField) {
    // A hidden field on page 1.
    EngineResult r = pages.GetCount() > 0 ? EditPage(1) : AppendPage(true);
    if (r < 0) return r;
    const int32_t coords = GetPageCoords();
    // Mode 1 counts y from the top, so the field lies near the top left corner. The caller's mode
    // is put back before the page is ended.
    SetPageCoords(1);
    r = CreateSigField("Signature", -1, 50, 50, 200, 50);
    if (r >= 0) r = SetFieldFlags(r, kHiddenFlag, true);
    SetPageCoords(coords);
    // The page is ended even when the field could not be created, so it does not stay open after
    // the error.
    const EngineResult ended = EndPage("EndPage", true);
    if (r < 0) return r;
    if (ended < 0) return ended;
    target = acroForm.At(acroForm.sigFieldIndex);
    if (target == nullptr) return ReportError(kUnknownFailure, kOp);
  }
  // A widget under a parent signature field leaves the value to the parent, which is where
  // CreateSigFieldAppearance looks when the widget has none.
  CField* holder =
      target->parent != nullptr && target->parent->groupType == kFieldSignature ? target->parent : target;
  auto signature = std::unique_ptr<SignatureDict>(new (std::nothrow) SignatureDict);
  if (!signature) return ReportError(kOutOfMemory, kOp);
  signature->name = std::make_unique<DualString>();
  if (SetUnicode(*signature->name, signer) < 0 || SetTextIfGiven(signature->reason, reason) < 0 ||
      SetTextIfGiven(signature->location, location) < 0)
    return ReportError(kOutOfMemory, kOp);
  // Positions from an earlier run must not survive, as they are checked after the write. The name
  // and the reserved length are set before it, because the text layer uses the name.
  signing = SigningState();
  signing.signerDN = DisplayName(cert->subject);
  signing.reserved = reserved;
  holder->signature = std::move(signature);
  // Faces built while the fields were unsigned have to be built again with the signature layers.
  for (CField* field : acroForm.fields)
    if (field->type == kFieldSignature) field->sigLayered = 0;
  // The two bits say that signatures exist and that the file may only be appended to; rewriting it
  // would break the byte ranges.
  acroForm.sigFlags |= 3;

  CStream& out = *outputStream;
  const bool toMemory = out.IsMemory() != 0;
  // The byte range and the signature are filled in after the write, so the whole output has to be
  // within reach in memory.
  out.SetMemoryMode(1);
  // The write reports its own failures.
  const EngineResult written = ex ? CloseFileEx(openPwd, ownerPwd, kind, restrict) : CloseFile();
  if (written < 0) {
    // A failed write may have given up the stream, so it is tested again. The mode goes back to
    // what it was and the signature leaves the field.
    if (outputStream) outputStream->SetMemoryMode(toMemory ? 1 : 0);
    holder->signature.reset();
    return written;
  }

  // The byte range, then the digest over both of its pieces.
  const uint32_t size = out.GetBufferSize();
  uint8_t* data = out.GetPointerAt(0);
  const SigningState& s = signing;
  static const char kRangeKey[] = "/ByteRange[0 ";
  // Checks the positions noted during the write before anything is patched: contentsPos must be at
  // the opening bracket, and range2Start just behind the closing one, where /ByteRange begins. The
  // 35 bytes for the numbers must lie inside the buffer.
  if (s.contentsPos <= 0 || s.range2Start <= s.contentsPos || uint32_t(s.byteRangePos) + 35 > size ||
      data[s.contentsPos] != '<' || data[s.range2Start - 1] != '>' ||
      std::memcmp(data + s.range2Start, kRangeKey, sizeof kRangeKey - 1) != 0)
    return ReportError(kCannotSign, kOp);
  char range[64];
  // The leading 0 is already in the file. With contentsPos 1000, range2Start 5000 and a size of
  // 9000 the text is "1000 5000 4000] "; more than 35 bytes would run into what follows.
  const int n = std::snprintf(range, sizeof range, "%d %d %d] ", s.contentsPos, s.range2Start,
                              static_cast<int32_t>(size - uint32_t(s.range2Start)));
  if (n <= 0 || n > 35) return ReportError(kCannotSign, kOp);
  // The range lies in the second signed piece, so it must be patched before the digest is taken.
  std::memcpy(data + s.byteRangePos, range, size_t(n));
  uint8_t digest[32];
  SHA256Context sha;
  sha.Init();
  // The digest leaves out the /Contents string with its brackets, which is why the signature can
  // be written there afterwards without changing it.
  sha.Update(data, uint32_t(s.contentsPos));
  sha.Update(data + s.range2Start, size - uint32_t(s.range2Start));
  sha.Final(digest);
  int32_t length = 0;
  uint8_t* cms = BuildSignedData(key, cert, digest, 32, documentTime, &length);
  // A signature that would not fit is refused, never cut.
  if (cms == nullptr || length <= 0 || int64_t(length) * 2 > s.reserved) {
    std::free(cms);
    return ReportError(kCannotSign, kOp);
  }
  static const char kHex[] = "0123456789ABCDEF";
  // One past the opening bracket. Digits beyond the signature's length stay as the write left
  // them.
  uint8_t* at = data + s.contentsPos + 1;
  for (int32_t i = 0; i < length; ++i) {
    *at++ = static_cast<uint8_t>(kHex[cms[i] >> 4]);
    *at++ = static_cast<uint8_t>(kHex[cms[i] & 15]);
  }
  std::free(cms);
  bags.reset();

  // A document kept in memory is complete at this point and is not freed, so its bytes remain
  // there for the caller.
  if (toMemory) return 0;
  if (const EngineResult r = CommitMemoryOutput(); r < 0) return ReportError(r, kOp);
  FreePDF();
  return 0;
}

}  // namespace ZADADU
