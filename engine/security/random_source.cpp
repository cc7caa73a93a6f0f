/*
 * Fills buffers with random bytes from getrandom, and turns to /dev/urandom when that call fails
 * for a reason other than an interruption. A per-thread switch replaces both with a seeded
 * generator until it is reset.
 */
#include "security/random_source.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace ZADADU {

namespace {

thread_local bool gFixed = false;
thread_local uint64_t gState = 0;

// splitmix64: only for the test seam, never for real keys.
uint64_t NextFixed() {
  uint64_t z = (gState += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

bool FromUrandom(uint8_t* p, size_t n) {
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  while (n > 0) {
    ssize_t got = read(fd, p, n);
    if (got < 0 && errno == EINTR) continue;
    // A read of 0 bytes counts as failure too, since retrying it could loop forever.
    if (got <= 0) {
      close(fd);
      return false;
    }
    p += got;
    n -= size_t(got);
  }
  close(fd);
  return true;
}

}  // namespace

bool RandomBytes(void* out, size_t n) noexcept {
  auto* p = static_cast<uint8_t*>(out);
  if (gFixed) {
    for (size_t i = 0; i < n; ++i) p[i] = uint8_t(NextFixed());
    return true;
  }
  while (n > 0) {
    ssize_t got = getrandom(p, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      // p and n have moved past the bytes already delivered, so the fallback fills only the rest.
      return FromUrandom(p, n);
    }
    p += got;
    n -= size_t(got);
  }
  return true;
}

namespace random_seam {
void Fix(uint64_t seed) noexcept {
  gFixed = true;
  gState = seed;
}
void Reset() noexcept { gFixed = false; }
}  // namespace random_seam

}  // namespace ZADADU
