#include "security/toolkit/library_context.h"

#include <openssl/crypto.h>
#include <openssl/provider.h>

#include <mutex>

namespace ZADADU {

OSSL_LIB_CTX* ToolkitLibraryContext() {
  static OSSL_LIB_CTX* context = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    context = OSSL_LIB_CTX_new();
    if (!context) return;
    // Kept for the life of the process, like the context itself.
    OSSL_PROVIDER_load(context, "default");
    OSSL_PROVIDER_load(context, "legacy");
  });
  return context;
}

}  // namespace ZADADU
