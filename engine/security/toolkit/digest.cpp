// The toolkit's digests are the engine's SHA-1 and MD5 with the toolkit's
// length rules.
#include "security/toolkit.h"
#include "security/wipe.h"

namespace ZADADU {

// Hashes bytes with SHA-1 or MD5, either in one call or in the order Init, Update, Final.
// ToolkitMD5 accepts a length of 0 and hashes no bytes, while ToolkitSHA1 then leaves out
// untouched. The Update calls ignore lengths of 0 or less.
void ToolkitSHA1(int32_t length, const uint8_t* data, uint8_t out[20]) {
  if (length <= 0) return;
  SHA1Context c;
  c.Init();
  c.Update(data, uint32_t(length));
  c.Final(out);
  Wipe(&c, sizeof c);
}

void ToolkitSHA1Init(ToolkitSHA1Context* c) { c->Init(); }

void ToolkitSHA1Update(ToolkitSHA1Context* c, const uint8_t* data, int32_t length) {
  if (length > 0) c->Update(data, uint32_t(length));
}

void ToolkitSHA1Final(ToolkitSHA1Context* c, uint8_t out[20]) { c->Final(out); }

void ToolkitMD5(int32_t length, const uint8_t* data, uint8_t out[16]) {
  if (length < 0) return;
  MD5Context c;
  c.Init();
  c.Update(data, uint32_t(length));
  ToolkitMD5Final(&c, out);
}

void ToolkitMD5Init(ToolkitMD5Context* c) { c->Init(); }

void ToolkitMD5Update(ToolkitMD5Context* c, const uint8_t* data, int32_t length) {
  if (length > 0) c->Update(data, uint32_t(length));
}

// The context is wiped here, so it needs ToolkitMD5Init before further use.
void ToolkitMD5Final(ToolkitMD5Context* c, uint8_t out[16]) {
  c->Final(out);
  Wipe(c, sizeof *c);
}

}  // namespace ZADADU
