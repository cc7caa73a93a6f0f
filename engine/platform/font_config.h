// fontconfig's process-wide state, made once.
#pragma once

#include <fontconfig/fontconfig.h>

namespace ZADADU {

// The current configuration, loaded once with fontconfig's locks, caches
// and substitution defaults before any caller uses them; kept for the
// life of the process. Documents converted on several threads at once
// would otherwise each start fontconfig's lazy set-up, which it publishes
// with atomics of its own.
FcConfig* CurrentFontConfig();

}  // namespace ZADADU
