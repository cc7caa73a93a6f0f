// The toolkit's random pool, for draws that need not be secret (nonces and
// keys come from libcrypto). Filled and credited from the kernel; clock,
// process id and environment are mixed in without credit.
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "security/random_source.h"
#include "security/toolkit.h"
#include "security/wipe.h"

// Keeps one process-wide pool of bytes that is stirred with SHA-1 and guarded by one mutex. Public
// functions that touch the pool take the lock and call the Locked helpers, which expect it to be
// held; a helper calling back into a locking function would deadlock. Adding data raises an
// entropy estimate, and once that reaches the threshold the pool counts as seeded, which reading
// requires. ToolkitRandomBytes seeds the pool on demand, so its callers need no setup.
extern char** environ;

namespace ZADADU {

namespace {

enum Function : uint32_t { kFnInit = 1, kFnAdd = 2, kFnRead = 3, kFnBits = 4, kFnSeed = 5 };

// This is both the number of kernel bytes drawn per seeding and the entropy credited for them, as
// the estimate is counted in bytes.
constexpr int32_t kKernelCredit = 256;

// Both size and position are multiples of 20, with position below size, so a 20-byte block at
// position never crosses the end. Once set, seeded stays set.
struct Pool {
  uint8_t* bytes = nullptr;
  int32_t size = 0;
  int32_t position = 0;
  double entropy = 0;
  double threshold = 0;
  bool seeded = false;
};

std::mutex gMutex;
Pool gPool;

int32_t Fail(uint32_t code, uint32_t function) {
  ToolkitSetError(code, kModRandom, function, nullptr);
  return -1;
}

int32_t InitLocked(int32_t size, double threshold) {
  if (size < 100) size = 100;
  if (size > (1 << 20)) return Fail(kErrRange, kFnInit);
  // Rounds up to whole SHA-1 blocks: 2048 becomes 103 * 20 = 2060. The result is also a multiple
  // of 4, which the word view in ReadLocked needs.
  size = (size + 19) / 20 * 20;
  auto* bytes = static_cast<uint8_t*>(malloc(size_t(size)));
  if (!bytes) return Fail(kErrNoMemory, kFnInit);
  // The new block is filled before the old one is touched, so a failure leaves the existing pool
  // in use. This filling earns no credit: a new pool still has to be seeded.
  if (!RandomBytes(bytes, size_t(size))) {
    free(bytes);
    return Fail(kErrNoPool, kFnInit);
  }
  if (gPool.bytes) {
    Wipe(gPool.bytes, size_t(gPool.size));
    free(gPool.bytes);
  }
  gPool.bytes = bytes;
  gPool.size = size;
  if (gPool.position >= size) gPool.position = 0;
  gPool.threshold = threshold;
  return 0;
}

int32_t AddLocked(const uint8_t* data, int32_t length, double estimate) {
  if (!gPool.bytes) return Fail(kErrNoPool, kFnAdd);
  if (length < 0 || (length && !data)) return Fail(kErrMissing, kFnAdd);
  const int32_t size = gPool.size;
  for (int32_t at = 0; at < length; at += 20) {
    int32_t piece = length - at < 20 ? length - at : 20;
    int32_t pos = gPool.position;
    SHA1Context c;
    c.Init();
    // Each step hashes the 20 bytes before position, 64 bytes from position on and up to 20 input
    // bytes. At position 0 the preceding block is the pool's last one, offset 2040 for a size of
    // 2060.
    c.Update(gPool.bytes + (pos ? pos - 20 : size - 20), 20);
    // Bytes are fed singly because the window may wrap: from position 2040 in a pool of 2060, the
    // byte for i = 20 is byte 0.
    for (int32_t i = 0; i < 64; ++i) c.Update(gPool.bytes + (pos + i) % size, 1);
    c.Update(data + at, uint32_t(piece));
    uint8_t digest[20];
    c.Final(digest);
    for (int32_t i = 0; i < 20; ++i) gPool.bytes[pos + i] ^= digest[i];
    Wipe(digest, sizeof digest);
    Wipe(&c, sizeof c);
    gPool.position = (pos + 20) % size;
    // Each completed pass over the pool inverts all its bytes.
    if (gPool.position == 0)
      for (int32_t i = 0; i < size; ++i) gPool.bytes[i] = uint8_t(~gPool.bytes[i]);
  }
  gPool.entropy += estimate;
  // The estimate cannot exceed the pool size, so a threshold above the size is never reached.
  if (gPool.entropy > size) gPool.entropy = size;
  if (gPool.entropy >= gPool.threshold) gPool.seeded = true;
  return 0;
}

int32_t ReadLocked(uint8_t* out, int32_t length) {
  if (!gPool.bytes) return Fail(kErrNoPool, kFnRead);
  if (!gPool.seeded) return Fail(kErrNotSeeded, kFnRead);
  if (length < 0 || (length && !out)) return Fail(kErrMissing, kFnRead);
  const int32_t size = gPool.size;
  const int32_t n = size / 4;
  uint32_t* w = reinterpret_cast<uint32_t*>(gPool.bytes);
  uint8_t d1[20], d2[20];
  // A small pool hashes what it has.
  ToolkitSHA1(size < 256 ? size : 256, gPool.bytes, d1);
  uint32_t d[5];
  std::memcpy(d, d1, sizeof d);
  // The first five words are mixed with words from the pool's end. With a size of at least 100
  // there are at least 25 words, so these indexes stay in range.
  w[0] ^= w[n - 1] ^ d[4];
  w[1] ^= w[n - 4] ^ d[0];
  w[2] ^= w[n - 2] ^ d[2];
  w[3] ^= w[n - 3] ^ d[1];
  w[4] ^= w[n - 5] ^ d[3];
  static const int kOrder[5] = {3, 2, 1, 0, 4};
  // The word five places back has already been changed, so each change carries on to the end of
  // the pool. Word 5 uses d[3], word 6 d[2] and word 9 d[4].
  for (int32_t i = 5; i < n; ++i) w[i] ^= w[i - 5] ^ d[kOrder[(i - 5) % 5]];
  int32_t tail = size < 128 ? size : 128;
  ToolkitSHA1(tail, gPool.bytes + size - tail, d2);
  for (int32_t at = 0; at < length; at += 20) {
    int32_t piece = length - at < 20 ? length - at : 20;
    for (int32_t i = 0; i < piece; ++i) out[at + i] = gPool.bytes[gPool.position + i] ^ d2[i];
    // A partly used block is consumed whole, which keeps position a multiple of 20: reading 25
    // bytes moves it by 40.
    gPool.position = (gPool.position + 20) % size;
  }
  for (int32_t i = 0; i < n; ++i) w[i] ^= uint32_t(n);
  gPool.entropy -= length;
  // The estimate stops at 0, but seeded is left alone, so reads go on working after it is used up.
  if (gPool.entropy < 0) gPool.entropy = 0;
  Wipe(d1, sizeof d1);
  Wipe(d2, sizeof d2);
  Wipe(d, sizeof d);
  return 0;
}

int32_t AddSystemLocked() {
  struct {
    timespec real, mono;
    clock_t cpu;
    pid_t pid;
  } record;
  // The record is hashed as raw bytes, so the padding between its fields has to be cleared as
  // well.
  std::memset(&record, 0, sizeof record);
  clock_gettime(CLOCK_REALTIME, &record.real);
  clock_gettime(CLOCK_MONOTONIC, &record.mono);
  record.cpu = clock();
  record.pid = getpid();
  return AddLocked(reinterpret_cast<const uint8_t*>(&record), int32_t(sizeof record), 0);
}

int32_t AddEnvironmentLocked() {
  for (char** e = environ; e && *e; ++e) {
    size_t n = strlen(*e);
    if (AddLocked(reinterpret_cast<const uint8_t*>(*e), int32_t(n > 4096 ? 4096 : n), 0) < 0) return -1;
  }
  return 0;
}

int32_t SeedLocked() {
  // A pool is created only if none exists, so a size and threshold set through RandomPoolInit are
  // kept.
  if (!gPool.bytes && InitLocked(2048, 256) < 0) return -1;
  uint8_t kernel[kKernelCredit];
  WipeOnExit wipe(kernel, sizeof kernel);
  if (!RandomBytes(kernel, sizeof kernel)) return Fail(kErrNoPool, kFnSeed);
  // One seeding credits 256, just enough for the default threshold of 256. With a higher threshold
  // the call succeeds but the pool may stay unseeded until more is added.
  if (AddSystemLocked() < 0 || AddLocked(kernel, kKernelCredit, kKernelCredit) < 0 ||
      AddSystemLocked() < 0 || AddEnvironmentLocked() < 0 || AddSystemLocked() < 0)
    return -1;
  return 0;
}

}  // namespace

int32_t RandomPoolInit(int32_t size, double threshold) {
  std::lock_guard<std::mutex> lock(gMutex);
  return InitLocked(size, threshold);
}

int32_t RandomPoolAdd(const uint8_t* bytes, int32_t length, double estimate) {
  std::lock_guard<std::mutex> lock(gMutex);
  return AddLocked(bytes, length, estimate);
}

int32_t RandomPoolRead(uint8_t* out, int32_t length) {
  std::lock_guard<std::mutex> lock(gMutex);
  return ReadLocked(out, length);
}

int32_t RandomPoolEntropyBits() {
  std::lock_guard<std::mutex> lock(gMutex);
  if (!gPool.seeded) return Fail(kErrNotSeeded, kFnBits);
  // Converts the estimate from bytes to bits: 256 becomes 2048.
  return int32_t(gPool.entropy * 8);
}

int32_t RandomPoolExists() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gPool.bytes ? 1 : 0;
}

int32_t AddSystemEntropy() {
  std::lock_guard<std::mutex> lock(gMutex);
  return AddSystemLocked();
}

// No Windows folder exists here: nothing to add.
int32_t AddFileStatEntropy() { return 0; }

int32_t AddEnvironmentEntropy() {
  std::lock_guard<std::mutex> lock(gMutex);
  return AddEnvironmentLocked();
}

int32_t SeedRandomPool() {
  std::lock_guard<std::mutex> lock(gMutex);
  return SeedLocked();
}

int32_t ToolkitRandomBytes(uint8_t* out, int32_t count) {
  std::lock_guard<std::mutex> lock(gMutex);
  // Seeding and reading happen under one lock, so no other thread can replace or draw from the
  // pool in between.
  if (!gPool.seeded && SeedLocked() < 0) return -1;
  return ReadLocked(out, count);
}

// Draws n bytes and converts them to a number. It takes no lock itself, because ToolkitRandomBytes
// locks the same non-recursive mutex. The limit of 516 is the size of the stack buffer, which is
// wiped on return.
int32_t BigIntRandom(int32_t n, BigInt* r) {
  if (!r) return Fail(kErrMissing, kFnRead);
  if (n < 0 || n > 516) return Fail(kErrRange, kFnRead);
  uint8_t bytes[516];
  WipeOnExit wipe(bytes, sizeof bytes);
  if (ToolkitRandomBytes(bytes, n) < 0) return -1;
  return BigIntFromBytes(bytes, n, r);
}

}  // namespace ZADADU
