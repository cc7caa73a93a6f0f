// The decrypting side of the security handler on encryption-dictionary
// values and data as an input file could give them: any V, R, key length,
// crypt methods and entry bytes, then password checks and decryption.
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/stream.h"
#include "security/security_handler.h"

using namespace ZADADU;

namespace {

struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t Byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  void Take(uint8_t* out, size_t count) {
    for (size_t i = 0; i < count; ++i) out[i] = Byte();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  CSecurityHandler h;
  h.version = in.Byte() % 8;
  h.revision = in.Byte() % 8;
  h.keyLength = in.Byte();
  uint8_t methods = in.Byte();
  h.streamFilter.method = methods & 3;
  h.stringFilter.method = (methods >> 2) & 3;
  h.embeddedFileFilter.method = (methods >> 4) & 3;
  uint8_t flags = in.Byte();
  h.metadataPlain = flags & 1;
  uint8_t p[4];
  in.Take(p, 4);
  std::memcpy(&h.permissions, p, 4);
  in.Take(h.O, 48);
  in.Take(h.U, 48);
  in.Take(h.OE, 32);
  in.Take(h.UE, 32);
  in.Take(h.Perms, 16);
  uint8_t password[64];
  uint32_t passwordLength = in.Byte() % 64;
  in.Take(password, passwordLength);
  uint8_t id[32];
  uint32_t idLength = in.Byte() % 32;
  in.Take(id, idLength);
  h.ResolveCryptMethods();
  h.Authenticate(id, idLength, (flags >> 1) & 1, password, passwordLength, (flags >> 2) & 1,
                 (flags >> 3) & 1);

  std::vector<uint8_t> rest(in.p, in.p + in.n);
  rest.push_back(0);
  uint32_t length = uint32_t(in.n);
  h.DecryptData(h.stringFilter, rest.data(), &length, 1, 0);
  if (length > in.n) __builtin_trap();
  CStream stream(128);
  stream.Write(in.p, uint32_t(in.n));
  h.DecryptStream(stream, 2, 0);
  if (stream.GetBufferSize() > in.n) __builtin_trap();
  return 0;
}
