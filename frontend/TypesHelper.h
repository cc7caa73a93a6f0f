// Records shared between the front end and the engine's interface.
#pragma once

#include <cstdint>

// A metafile's bounds as the engine hands them back.
struct TRect32 {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};
