/* Preloaded into the real program by a test: the clock stands still and
   every request for random bytes gets the same bytes, so that two runs of
   one job write the same file byte for byte (the file's dates, its
   identifier and the seed of its resource names). Never for real use. */
#define _GNU_SOURCE
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>
#include <time.h>

enum { kFixedTime = 1700000000 };

/* The build hides symbols by default; these must replace the C library's. */
#define EXPORTED __attribute__((visibility("default")))

EXPORTED time_t time(time_t* out) {
  if (out != NULL) *out = kFixedTime;
  return kFixedTime;
}

EXPORTED ssize_t getrandom(void* buffer, size_t n, unsigned int flags) {
  (void)flags;
  uint64_t state = 0x5eed;
  unsigned char* p = buffer;
  for (size_t i = 0; i < n; ++i) {
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    p[i] = (unsigned char)(z ^ (z >> 31));
  }
  return (ssize_t)n;
}
