// Random bytes from the kernel: secret ones (file keys, salts, IVs, file
// identifiers) and the seeds of documents' generated names. Internal.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ZADADU {

// Fills n bytes; false only when the kernel gives no random bytes at all.
bool RandomBytes(void* out, size_t n) noexcept;

// Test seam: makes RandomBytes on this thread deterministic (a fixed
// sequence from the seed) so that written files can be compared byte for
// byte. Never used by the engine itself.
namespace random_seam {
void Fix(uint64_t seed) noexcept;
void Reset() noexcept;
}  // namespace random_seam

}  // namespace ZADADU
