// The creation and modification times of an open file, as the file's
// status gives them. Where the file system keeps no creation time the
// modification time stands in for it.
#pragma once

#include <cstdint>
#include <cstdio>

namespace ZADADU {

// Seconds since 1970; false when the status cannot be read.
bool GetFileTimes(FILE* file, int64_t* created, int64_t* modified);

}  // namespace ZADADU
