// Encrypting, decrypting and re-encrypting an existing file in place: its
// pages are imported into a new document, which is written over the file
// through the output's temp file, so a failure leaves the file as it was.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "document/pdf.h"
#include "foundation/error_codes.h"
#include "foundation/text_convert.h"

namespace ZADADU {

namespace {

// Pages come in as page content, not as templates.
constexpr uint32_t kImportAsPageContent = 0x80000000u;

// Reads the whole file. It must be open to writing as well, because the
// file is going to be replaced.
EngineResult LoadWhole(const char* path, std::vector<uint8_t>* bytes) {
  FILE* file = std::fopen(path, "r+b");
  if (file == nullptr) return kCannotOpenFile;
  struct stat info {};
  EngineResult result = 0;
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
    result = kCannotOpenFile;
  } else if (info.st_size < 0 || info.st_size > INT32_MAX) {
    result = kOutOfMemory;  // more than an import buffer takes
  } else {
    bytes->resize(static_cast<size_t>(info.st_size));
    if (std::fread(bytes->data(), 1, bytes->size(), file) != bytes->size()) result = kOutOfMemory;
  }
  std::fclose(file);
  return result;
}

// How the new document is written over the file: plain, or encrypted with
// these passwords, key kind and restrictions.
struct Protection {
  bool encrypt;
  const char* openPassword;
  const char* ownerPassword;
  int32_t keyKind;
  int32_t restrictions;
};

// The shared body: the source is opened as import file by openSource
// (which reports its own failures), every page is imported into a new
// document, and that document replaces the file at path.
template <class OpenSource>
EngineResult RewriteFile(CPDF& d, const char* path, const Protection& protection, const char* operation,
                         OpenSource&& openSource) {
  if (d.HaveOpenDoc()) return d.ReportError(kPDFAlreadyOpen, operation);
  if (path == nullptr || path[0] == 0) return d.ReportError(kCannotOpenFile, operation);
  struct RestoreFlags {
    CPDF& d;
    int32_t saved;
    ~RestoreFlags() { d.importFlags = saved; }
  } restore{d, d.importFlags};
  d.importFlags = static_cast<int32_t>(static_cast<uint32_t>(d.importFlags) | kImportAsPageContent);
  if (const EngineResult r = openSource(); r < 0) return r;

  if (const EngineResult r = d.CreateNewPDFA(nullptr); r < 0) return r;
  // Until the close has written it, a failure frees the new document, and
  // with it the temp file the output was going to.
  EngineResult r = d.ImportPDFFile(1, 1.0, 1.0);
  d.importFlags = restore.saved;
  if (r >= 0) r = d.OpenOutputFileA(path);
  if (r >= 0) {
    r = protection.encrypt ? d.CloseFileEx(protection.openPassword, protection.ownerPassword, protection.keyKind,
                                           protection.restrictions)
                           : d.CloseFile();
  }
  if (r < 0) {
    d.FreePDF();
    return r;
  }
  return 0;
}

EngineResult Encrypt(CPDF& d, const char* path, const char* openPassword, const char* ownerPassword,
                     int32_t keyKind, int32_t restrictions, const char* operation) {
  std::vector<uint8_t> bytes;
  const Protection protection{true, openPassword, ownerPassword, keyKind, restrictions};
  return RewriteFile(d, path, protection, operation, [&]() -> EngineResult {
    if (const EngineResult r = LoadWhole(path, &bytes); r < 0) return d.ReportError(r, operation);
    return d.OpenImportBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), 0, nullptr);
  });
}

EngineResult Decrypt(CPDF& d, const char* path, int32_t passwordKind, const char* password, const char* operation) {
  const Protection plain{false, nullptr, nullptr, 0, 0};
  return RewriteFile(d, path, plain, operation, [&] { return d.OpenImportFileA(path, passwordKind, password); });
}

EngineResult ReEncrypt(CPDF& d, const char* path, int32_t passwordKind, const char* password,
                       const char* openPassword, const char* ownerPassword, int32_t keyKind, int32_t restrictions,
                       const char* operation) {
  std::vector<uint8_t> bytes;
  const Protection protection{true, openPassword, ownerPassword, keyKind, restrictions};
  return RewriteFile(d, path, protection, operation, [&]() -> EngineResult {
    if (const EngineResult r = LoadWhole(path, &bytes); r < 0) return d.ReportError(r, operation);
    return d.OpenImportBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), passwordKind, password);
  });
}

// A UTF-16 path in UTF-8; false for an unpaired surrogate.
bool PathOf(const char16_t* path, std::string* out) {
  if (path == nullptr) return true;
  if (!IsWellFormedUtf16(path, static_cast<uint32_t>(WStrLen(path)))) return false;
  *out = Utf16ToUtf8(path);
  return true;
}

// A UTF-16 password in Windows-1252; false when a character has no byte there.
bool PasswordOf(const char16_t* password, std::string* out) {
  if (password == nullptr) return true;
  for (const char16_t* unit = password; *unit != 0; ++unit) {
    const uint8_t byte = UnicodeToWinAnsiByte(*unit);
    if (byte == '?' && *unit != u'?') return false;
    out->push_back(static_cast<char>(byte));
  }
  return true;
}

const char* Text(const char16_t* given, const std::string& converted) {
  return given != nullptr ? converted.c_str() : nullptr;
}

}  // namespace

EngineResult CPDF::EncryptPDFA(const char* path, const char* openPassword, const char* ownerPassword,
                               int32_t keyKind, int32_t restrictions) {
  return Encrypt(*this, path, openPassword, ownerPassword, keyKind, restrictions, "EncryptPDF");
}

EngineResult CPDF::DecryptPDFA(const char* path, int32_t passwordKind, const char* password) {
  return Decrypt(*this, path, passwordKind, password, "DecryptPDFA");
}

EngineResult CPDF::ReEncryptPDFA(const char* path, int32_t passwordKind, const char* password,
                                 const char* openPassword, const char* ownerPassword, int32_t keyKind,
                                 int32_t restrictions) {
  return ReEncrypt(*this, path, passwordKind, password, openPassword, ownerPassword, keyKind, restrictions,
                   "ReEncryptPDFA");
}

// The W forms convert everything first: a path or password that cannot be
// converted is refused before anything is opened.
EngineResult CPDF::EncryptPDFW(const char16_t* path, const char16_t* openPassword,
                               const char16_t* ownerPassword, int32_t keyKind, int32_t restrictions) {
  constexpr const char* kOperation = "EncryptPDFW";
  std::string file, open, owner;
  if (!PathOf(path, &file) || !PasswordOf(openPassword, &open) || !PasswordOf(ownerPassword, &owner))
    return ReportError(kInvalidValue, kOperation);
  return Encrypt(*this, Text(path, file), Text(openPassword, open), Text(ownerPassword, owner), keyKind,
                    restrictions, kOperation);
}

EngineResult CPDF::DecryptPDFW(const char16_t* path, int32_t passwordKind, const char16_t* password) {
  constexpr const char* kOperation = "DecryptPDFW";
  std::string file, given;
  if (!PathOf(path, &file) || !PasswordOf(password, &given)) return ReportError(kInvalidValue, kOperation);
  return Decrypt(*this, Text(path, file), passwordKind, Text(password, given), kOperation);
}

EngineResult CPDF::ReEncryptPDFW(const char16_t* path, int32_t passwordKind, const char16_t* password,
                                 const char16_t* openPassword, const char16_t* ownerPassword, int32_t keyKind,
                                 int32_t restrictions) {
  constexpr const char* kOperation = "ReEncryptPDFW";
  std::string file, given, open, owner;
  if (!PathOf(path, &file) || !PasswordOf(password, &given) || !PasswordOf(openPassword, &open) ||
      !PasswordOf(ownerPassword, &owner))
    return ReportError(kInvalidValue, kOperation);
  return ReEncrypt(*this, Text(path, file), passwordKind, Text(password, given), Text(openPassword, open),
                      Text(ownerPassword, owner), keyKind, restrictions, kOperation);
}

}  // namespace ZADADU
