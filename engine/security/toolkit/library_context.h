// The toolkit's own libcrypto context, with the default and legacy
// providers loaded: the host's OpenSSL configuration neither changes the
// toolkit nor is changed by it.
#pragma once

#include <openssl/types.h>

namespace ZADADU {

// Made once; null only when libcrypto cannot make a context at all.
OSSL_LIB_CTX* ToolkitLibraryContext();

}  // namespace ZADADU
