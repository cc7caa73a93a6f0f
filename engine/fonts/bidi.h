// Bidirectional text: UTF-16 runs in logical order turned into visual
// order (explicit embeddings and overrides, weak and neutral resolution,
// implicit levels, trailing whitespace, mirroring, reordering by levels).
#pragma once

#include <cstdint>

#include "foundation/result.h"

namespace ZADADU {

class CArena;

enum BidiClass : uint8_t {
  kBidiON, kBidiL, kBidiR, kBidiAN, kBidiEN, kBidiAL, kBidiNSM, kBidiCS, kBidiES, kBidiET,
  kBidiBN, kBidiS, kBidiWS, kBidiB, kBidiRLO, kBidiRLE, kBidiLRO, kBidiLRE, kBidiPDF,
};

// The directional class of a UTF-16 unit (surrogates are L).
uint8_t BidiClassOf(char16_t unit) noexcept;
// The mirrored form of a unit, or the unit itself.
char16_t BidiMirror(char16_t unit) noexcept;

// Reorders text[0, length) in place, paragraph by paragraph (LF and CR
// stay between them), with base level 1 for right-to-left and 0 or 2 for
// left-to-right; drops the direction marks and embedding controls and
// writes a 0 behind the result (text holds length + 1 units). The new
// length, or a negative code.
EngineResult BidiReorder(char16_t* text, int32_t length, int32_t baseLevel);

// The resolved level of each unit of text[0, length), paragraph by
// paragraph as BidiReorder takes them (LF and CR get the base level), for
// text that is broken into lines before each line is reordered: levels
// holds length units. Mirroring and reordering are left to the caller.
// 0 or the out-of-memory code.
EngineResult BidiLevels(const char16_t* text, int32_t length, int32_t baseLevel, uint8_t* levels);
// The visual order of count pieces of one line at the given levels:
// order[k] is the index in reading order of the k-th piece from the left.
void BidiVisualOrder(const uint8_t* levels, int32_t count, int32_t baseLevel, int32_t* order);
// Whether a unit is left out of shown text (direction marks, joiners,
// embedding and override controls).
bool BidiRemoved(char16_t unit) noexcept;

// Reorders one run and its advances together; the base level comes from
// the first strong unit. Work arrays come from the arena. The new length.
int32_t BidiReorderWithAdvances(CArena& arena, char16_t* text, int32_t* advances, int32_t length);
// The same for the metafile converter's text units and advances.
int32_t BidiReorderWithAdvances(CArena& arena, uint16_t* text, double* advances, int32_t length);

}  // namespace ZADADU
