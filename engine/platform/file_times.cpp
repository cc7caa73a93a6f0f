/*
 * Queries an open stream's descriptor with statx and writes both outputs only after a modification
 * time is confirmed, so a false return leaves them untouched.
 */
#include "platform/file_times.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace ZADADU {

bool GetFileTimes(FILE* file, int64_t* created, int64_t* modified) {
  if (file == nullptr) return false;
  struct statx status {};
  if (statx(fileno(file), "", AT_EMPTY_PATH, STATX_MTIME | STATX_BTIME, &status) != 0) return false;
  // statx can succeed without filling every requested field; the returned mask tells which ones
  // hold values.
  if (!(status.stx_mask & STATX_MTIME)) return false;
  *modified = status.stx_mtime.tv_sec;
  *created = (status.stx_mask & STATX_BTIME) ? status.stx_btime.tv_sec : status.stx_mtime.tv_sec;
  return true;
}

}  // namespace ZADADU
