// The toolkit's error word. Per thread, so signings on different threads
// never see each other's failures.
#include "security/toolkit.h"

namespace ZADADU {

namespace {
thread_local uint32_t tError = 0;
thread_local void* tErrorData = nullptr;
}  // namespace

void ToolkitSetError(uint32_t code, uint32_t module, uint32_t function, void* data) {
  tError = (code & 0xFFFF) | (module & 0xFF) << 16 | (function & 0xFF) << 24;
  tErrorData = data;
}

void ToolkitSetErrorPlace(uint32_t module, uint32_t function) {
  tError = (tError & 0xFFFF) | (module & 0xFF) << 16 | (function & 0xFF) << 24;
}

uint32_t ToolkitGetError() { return tError; }
void* ToolkitGetErrorData() { return tErrorData; }

}  // namespace ZADADU
