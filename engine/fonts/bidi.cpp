/*
 * Turns text units from reading order into display order in passes that share two arrays, a class
 * and a level for each unit. ResolveLevels runs the passes in a fixed order: explicit codes, weak
 * types, neutrals, implicit levels, trailing whitespace. Each pass rewrites arrays that a later
 * one reads, so their order matters. The reordering entry points then mirror the units at odd
 * levels, reverse runs by level and drop the control units. Two table-driven machines do the weak
 * and neutral steps, deferring units until a later one decides them.
 */
#include "fonts/bidi.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/arena.h"

namespace ZADADU {

namespace {

struct ClassRange {
  char16_t first, last;
  uint8_t cls;
};

constexpr ClassRange kClassRanges[] = {
#include "fonts/bidi_class_data.inc"
};

struct ClassTable {
  std::array<uint8_t, 0x10000> cls{};
  ClassTable() {
    // The counter is wider than char16_t, because a range that ends at 0xFFFF would otherwise wrap
    // and never finish. Units that no range names keep class 0, kBidiON.
    for (const ClassRange& r : kClassRanges)
      for (uint32_t u = r.first; u <= r.last; ++u) cls[u] = r.cls;
  }
};

const ClassTable& Classes() {
  static const ClassTable table;
  return table;
}

// Bounds the explicit levels only: ResolveImplicit can still add 2 to level 60 or 1 to level 61,
// so a final level can be 62.
constexpr int kMaxLevel = 61;
constexpr uint8_t kNone = 15;

// Weak types: next state and action for ON L R AN EN AL NSM CS ES ET.
// Action bits 4-7 resolve the deferred run, bits 0-3 the current unit
// (15: neither), bit 8 defers the current unit.
constexpr uint8_t kWeakNext[20][10] = {
    {3, 2, 1, 8, 8, 0, 0, 3, 3, 3},      {4, 2, 1, 9, 10, 0, 1, 4, 4, 6},
    {5, 2, 1, 11, 12, 0, 2, 5, 5, 7},    {3, 2, 1, 8, 8, 0, 3, 3, 3, 3},
    {4, 2, 1, 9, 10, 0, 4, 4, 4, 6},     {5, 2, 1, 11, 12, 0, 5, 5, 5, 7},
    {4, 2, 1, 9, 10, 0, 6, 4, 4, 6},     {5, 2, 1, 11, 12, 0, 7, 5, 5, 7},
    {3, 2, 1, 8, 8, 0, 8, 13, 3, 3},     {4, 2, 1, 9, 10, 0, 9, 14, 4, 6},
    {4, 2, 1, 9, 10, 0, 10, 15, 15, 18}, {5, 2, 1, 11, 12, 0, 11, 16, 5, 7},
    {5, 2, 1, 11, 12, 0, 12, 17, 17, 19}, {3, 2, 1, 8, 8, 0, 3, 3, 3, 3},
    {4, 2, 1, 9, 10, 0, 4, 4, 4, 6},     {4, 2, 1, 9, 10, 0, 4, 4, 4, 6},
    {5, 2, 1, 11, 12, 0, 5, 5, 5, 7},    {5, 2, 1, 11, 12, 0, 5, 5, 5, 7},
    {4, 2, 1, 9, 10, 0, 18, 4, 4, 18},   {5, 2, 1, 11, 12, 0, 19, 5, 5, 19},
};
// Rows are states, and kWeakNext is indexed the same way. For EN, ES, EN at base level 1: state 1
// gives 0xF4, so the first EN stays EN and the state becomes 10. ES then gives 0x1FF, which defers
// it, and state 15 follows. The next EN gives 0x44, which turns the deferred ES into EN and keeps
// the unit itself EN.
constexpr uint16_t kWeakAction[20][10] = {
    {0xFF, 0xFF, 0xFF, 0xFF, 0xF3, 0xF2, 0xF2, 0xF0, 0xF0, 0xF0},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xF4, 0xF2, 0xF2, 0xF0, 0xF0, 0x1FF},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xF1, 0xF2, 0xF1, 0xF0, 0xF0, 0x1FF},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xF3, 0xF2, 0xF0, 0xF0, 0xF0, 0xF0},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xF4, 0xF2, 0xF0, 0xF0, 0xF0, 0x1FF},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xF1, 0xF2, 0xF0, 0xF0, 0xF0, 0x1FF},
    {0xF, 0xF, 0xF, 0xF, 0x44, 0x2, 0x1FF, 0x0, 0x0, 0x1FF},
    {0xF, 0xF, 0xF, 0xF, 0x11, 0x2, 0x1FF, 0x0, 0x0, 0x1FF},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xF3, 0xF2, 0xF3, 0x1FF, 0xF0, 0xF0},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xF4, 0xF2, 0xF3, 0x1FF, 0xF0, 0x1FF},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xF4, 0xF2, 0xF4, 0x1FF, 0x1FF, 0xF4},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xF1, 0xF2, 0xF3, 0x1FF, 0xF0, 0x1FF},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xF1, 0xF2, 0xF1, 0x1FF, 0x1FF, 0xF1},
    {0xF, 0xF, 0xF, 0x3F, 0x33, 0x2, 0x0, 0x0, 0x0, 0x0},
    {0xF, 0xF, 0xF, 0x3F, 0x4, 0x2, 0x0, 0x0, 0x0, 0x10F},
    {0xF, 0xF, 0xF, 0xF, 0x44, 0x2, 0x0, 0x0, 0x0, 0x10F},
    {0xF, 0xF, 0xF, 0x3F, 0x1, 0x2, 0x0, 0x0, 0x0, 0x10F},
    {0xF, 0xF, 0xF, 0xF, 0x11, 0x2, 0x0, 0x0, 0x0, 0x10F},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xF4, 0xF2, 0xF4, 0xF0, 0xF0, 0xF4},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xF1, 0xF2, 0xF1, 0xF0, 0xF0, 0xF1},
};

// Neutral types: for ON L R AN EN; deferred class 3 is the embedding
// direction, 0 none.
constexpr uint16_t kNeutralAction[6][5] = {
    {0x100, 0, 0, 0, 0},          {0x100, 0, 0, 0, 0x1},          {0x100, 0x30, 0x20, 0x20, 0x20},
    {0x100, 0x10, 0x30, 0x30, 0x11}, {0x100, 0, 0, 0, 0x1},       {0x100, 0x30, 0x20, 0x20, 0x30},
};
// State 0 follows right-to-left text and 1 follows L; an ON moves them to 2 and 3, where a run is
// pending. For L ON L the last L finds action 0x10 in state 3, so the neutral becomes L. For L ON
// R the R finds 0x30, so the neutral takes the embedding direction.
constexpr uint8_t kNeutralNext[6][5] = {
    {2, 1, 0, 0, 0}, {3, 1, 0, 4, 1}, {2, 1, 0, 0, 0}, {3, 1, 0, 4, 1}, {5, 1, 0, 4, 1}, {5, 1, 0, 4, 1},
};

// Added to a level by class ON L R AN EN at even and odd levels.
constexpr uint8_t kImplicit[2][5] = {{0, 0, 1, 2, 2}, {0, 1, 0, 1, 1}};

constexpr char16_t kMirrorPairs[][2] = {
    {0x0028, 0x0029}, {0x003C, 0x003E}, {0x005B, 0x005D}, {0x007B, 0x007D}, {0x00AB, 0x00BB}, {0x2039, 0x203A},
    {0x2045, 0x2046}, {0x207D, 0x207E}, {0x208D, 0x208E}, {0x2208, 0x220B}, {0x2209, 0x220C}, {0x220A, 0x220D},
    {0x2215, 0x29F5}, {0x223C, 0x223D}, {0x2243, 0x22CD}, {0x2252, 0x2253}, {0x2254, 0x2255}, {0x2264, 0x2265},
    {0x2266, 0x2267}, {0x2268, 0x2269}, {0x226A, 0x226B}, {0x226E, 0x226F}, {0x2270, 0x2271}, {0x2272, 0x2273},
    {0x2274, 0x2275}, {0x2276, 0x2277}, {0x2278, 0x2279}, {0x227A, 0x227B}, {0x227C, 0x227D}, {0x227E, 0x227F},
    {0x2280, 0x2281}, {0x2282, 0x2283}, {0x2284, 0x2285}, {0x2286, 0x2287}, {0x2288, 0x2289}, {0x228A, 0x228B},
    {0x228F, 0x2290}, {0x2291, 0x2292}, {0x2298, 0x29B8}, {0x22A2, 0x22A3}, {0x22A6, 0x2ADE}, {0x22A8, 0x2AE4},
    {0x22A9, 0x2AE3}, {0x22AB, 0x2AE5}, {0x22B0, 0x22B1}, {0x22B2, 0x22B3}, {0x22B4, 0x22B5}, {0x22B6, 0x22B7},
    {0x22C9, 0x22CA}, {0x22CB, 0x22CC}, {0x22D0, 0x22D1}, {0x22D6, 0x22D7}, {0x22D8, 0x22D9}, {0x22DA, 0x22DB},
    {0x22DC, 0x22DD}, {0x22DE, 0x22DF}, {0x22E0, 0x22E1}, {0x22E2, 0x22E3}, {0x22E4, 0x22E5}, {0x22E6, 0x22E7},
    {0x22E8, 0x22E9}, {0x22EA, 0x22EB}, {0x22EC, 0x22ED}, {0x22F0, 0x22F1}, {0x22F2, 0x22FA}, {0x22F3, 0x22FB},
    {0x22F4, 0x22FC}, {0x22F6, 0x22FD}, {0x22F7, 0x22FE}, {0x2308, 0x2309}, {0x230A, 0x230B}, {0x2329, 0x232A},
    {0x2768, 0x2769}, {0x276A, 0x276B}, {0x276C, 0x276D}, {0x276E, 0x276F}, {0x2770, 0x2771}, {0x2772, 0x2773},
    {0x2774, 0x2775}, {0x27D5, 0x27D6}, {0x27DD, 0x27DE}, {0x27E2, 0x27E3}, {0x27E4, 0x27E5}, {0x27E6, 0x27E7},
    {0x27E8, 0x27E9}, {0x27EA, 0x27EB}, {0x2983, 0x2984}, {0x2985, 0x2986}, {0x2987, 0x2988}, {0x2989, 0x298A},
    {0x298B, 0x298C}, {0x298D, 0x2990}, {0x298E, 0x298F}, {0x2991, 0x2992}, {0x2993, 0x2994}, {0x2995, 0x2996},
    {0x2997, 0x2998}, {0x29C0, 0x29C1}, {0x29C4, 0x29C5}, {0x29CF, 0x29D0}, {0x29D1, 0x29D2}, {0x29D4, 0x29D5},
    {0x29D8, 0x29D9}, {0x29DA, 0x29DB}, {0x29F8, 0x29F9}, {0x29FC, 0x29FD}, {0x2A2B, 0x2A2C}, {0x2A2D, 0x2A2E},
    {0x2A34, 0x2A35}, {0x2A3C, 0x2A3D}, {0x2A64, 0x2A65}, {0x2A79, 0x2A7A}, {0x2A7D, 0x2A7E}, {0x2A7F, 0x2A80},
    {0x2A81, 0x2A82}, {0x2A83, 0x2A84}, {0x2A8B, 0x2A8C}, {0x2A91, 0x2A92}, {0x2A93, 0x2A94}, {0x2A95, 0x2A96},
    {0x2A97, 0x2A98}, {0x2A99, 0x2A9A}, {0x2A9B, 0x2A9C}, {0x2AA1, 0x2AA2}, {0x2AA6, 0x2AA7}, {0x2AA8, 0x2AA9},
    {0x2AAA, 0x2AAB}, {0x2AAC, 0x2AAD}, {0x2AAF, 0x2AB0}, {0x2AB3, 0x2AB4}, {0x2ABB, 0x2ABC}, {0x2ABD, 0x2ABE},
    {0x2ABF, 0x2AC0}, {0x2AC1, 0x2AC2}, {0x2AC3, 0x2AC4}, {0x2AC5, 0x2AC6}, {0x2ACD, 0x2ACE}, {0x2ACF, 0x2AD0},
    {0x2AD1, 0x2AD2}, {0x2AD3, 0x2AD4}, {0x2AD5, 0x2AD6}, {0x2AEC, 0x2AED}, {0x2AF7, 0x2AF8}, {0x2AF9, 0x2AFA},
    {0x3008, 0x3009}, {0x300A, 0x300B}, {0x300C, 0x300D}, {0x300E, 0x300F}, {0x3010, 0x3011}, {0x3014, 0x3015},
    {0x3016, 0x3017}, {0x3018, 0x3019}, {0x301A, 0x301B}, {0xFF08, 0xFF09}, {0xFF1C, 0xFF1E}, {0xFF3B, 0xFF3D},
    {0xFF5B, 0xFF5D}, {0xFF5F, 0xFF60}, {0xFF62, 0xFF63},
};

bool Odd(int level) { return (level & 1) != 0; }
uint8_t EmbeddingDirection(int level) { return Odd(level) ? kBidiR : kBidiL; }

// Resolution classes: separators and spaces are neutral.
uint8_t ResolutionClass(char16_t u) {
  const uint8_t c = BidiClassOf(u);
  return c == kBidiS || c == kBidiWS || c == kBidiB ? static_cast<uint8_t>(kBidiON) : c;
}

bool Removed(char16_t u) { return (u >= 0x200C && u <= 0x200F) || (u >= 0x202A && u <= 0x202E); }

void SetRun(uint8_t* values, int count, int end, uint8_t value) {
  for (int i = end - count; i < end; ++i) values[i] = value;
}

// One step of a resolving machine at unit i: the deferred class (unless
// none) closes the pending run, the current class (unless none) replaces
// the unit's, and bit 8 defers the unit.
void Apply(uint8_t* cls, int i, int& run, uint8_t deferred, uint8_t now, uint16_t action, uint8_t none) {
  // The run ends just before i, so it is closed before unit i can join a new one. Without a
  // deferred class the run stays pending.
  if (deferred != none) {
    SetRun(cls, run, i, deferred);
    run = 0;
  }
  if (now != none) cls[i] = now;
  if (action & 0x100) ++run;
}

// Explicit levels; returns the units consumed up to the closing PDF.
int ResolveExplicit(int level, uint8_t dir, uint8_t* cls, uint8_t* levels, int n, int nest) {
  // nest at entry marks this call's own embedding: a PDF that finds nest unchanged closes it,
  // while a higher nest belongs to a code refused for its level. In the outermost call nest starts
  // at 0, and an unmatched PDF only becomes BN.
  const int lastValid = nest;
  int i = 0;
  for (; i < n; ++i) {
    uint8_t c = cls[i];
    if (c == kBidiLRO || c == kBidiLRE || c == kBidiRLO || c == kBidiRLE) {
      ++nest;
      const bool even = c == kBidiLRO || c == kBidiLRE;
      // The next even or odd level above the current one: from level 1 an LRE gives (1 + 2) & ~1 =
      // 2 and an RLE gives (1 + 1) | 1 = 3.
      const int next = even ? (level + 2) & ~1 : (level + 1) | 1;
      if (next <= kMaxLevel) {
        levels[i] = static_cast<uint8_t>(next);
        cls[i] = kBidiBN;
        const uint8_t over = c == kBidiLRO ? kBidiL : c == kBidiRLO ? kBidiR : kBidiON;
        // The nested call returns the units it used, its PDF included, so the loop goes on after
        // them. Each nesting raises the level by at least 1, so kMaxLevel also bounds the
        // recursion.
        i += ResolveExplicit(next, over, cls + i + 1, levels + i + 1, n - i - 1, nest);
        --nest;
        continue;
      }
      c = cls[i] = kBidiBN;
    } else if (c == kBidiPDF) {
      c = cls[i] = kBidiBN;
      if (nest > 0) {
        if (lastValid < nest)
          --nest;
        else
          n = i;  // ends this embedding after this unit
      }
    }
    if (dir != kBidiON) c = dir;
    levels[i] = static_cast<uint8_t>(level);
    if (cls[i] != kBidiBN) cls[i] = c;
  }
  return i;
}

void ResolveWeak(int base, uint8_t* cls, uint8_t* levels, int n) {
  int state = Odd(base) ? 1 : 2;
  int level = base;
  int run = 0;
  int i = 0;
  for (; i < n; ++i) {
    if (cls[i] == kBidiBN) {
      levels[i] = static_cast<uint8_t>(level);
      if (i + 1 == n && level != base) {
        cls[i] = EmbeddingDirection(level);
      } else if (i + 1 < n && level != levels[i + 1] && cls[i + 1] != kBidiBN) {
        // The last BN before a change of level stands for its edge.
        const int higher = std::max<int>(levels[i + 1], level);
        levels[i] = static_cast<uint8_t>(higher);
        cls[i] = EmbeddingDirection(higher);
        level = levels[i + 1];
      } else {
        // A BN inside a pending run must be counted, because SetRun paints the last run units
        // without gaps.
        if (run > 0) ++run;
        continue;
      }
    }
    const uint8_t c = cls[i] <= kBidiET ? cls[i] : static_cast<uint8_t>(kBidiON);
    const uint16_t action = kWeakAction[state][c];
    Apply(cls, i, run, (action >> 4) & 0xF, action & 0xF, action, kNone);
    state = kWeakNext[state][c];
  }
  // The end of the text acts as a strong unit in the direction of the last level, but only its
  // effect on the pending run is applied.
  const uint8_t deferred = (kWeakAction[state][EmbeddingDirection(level)] >> 4) & 0xF;
  if (deferred != kNone) SetRun(cls, run, i, deferred);
}

void ResolveNeutrals(int base, uint8_t* cls, const uint8_t* levels, int n) {
  int state = Odd(base) ? 0 : 1;
  int level = base;
  int run = 0;
  int i = 0;
  auto deferredOf = [](uint16_t action, int lvl) -> uint8_t {
    const uint8_t d = (action >> 4) & 0xF;
    return d == 3 ? EmbeddingDirection(lvl) : d;
  };
  for (; i < n; ++i) {
    const uint8_t c = cls[i];
    if (c == kBidiBN || c > kBidiEN) {
      if (run > 0) ++run;
      continue;
    }
    const uint16_t action = kNeutralAction[state][c];
    // level is still that of the unit before i, so the pending run takes the direction of its own
    // embedding.
    Apply(cls, i, run, deferredOf(action, level), action & 0xF, action, kBidiON);
    state = kNeutralNext[state][c];
    level = levels[i];
  }
  const uint8_t deferred = deferredOf(kNeutralAction[state][EmbeddingDirection(level)], level);
  if (deferred != kBidiON) SetRun(cls, run, i, deferred);
}

// Classes above EN keep their level. At level 0, R goes to 1 and numbers to 2; at level 1, R stays
// while L and numbers go to 2, so digits read left to right inside right-to-left text.
void ResolveImplicit(const uint8_t* cls, uint8_t* levels, int n) {
  for (int i = 0; i < n; ++i)
    if (cls[i] <= kBidiEN) levels[i] = static_cast<uint8_t>(levels[i] + kImplicit[levels[i] & 1][cls[i]]);
}

// Expects the original classes, not the resolved ones. Whitespace before a separator or at the end
// of the text falls back to the base level, so that it does not land inside a reversed run.
void ResolveWhitespace(int base, const uint8_t* cls, uint8_t* levels, int n) {
  int run = 0;
  uint8_t previous = static_cast<uint8_t>(base);
  int i = 0;
  for (; i < n; ++i) {
    switch (cls[i]) {
      case kBidiWS:
        ++run;
        break;
      case kBidiBN:
      case kBidiRLO:
      case kBidiRLE:
      case kBidiLRO:
      case kBidiLRE:
      case kBidiPDF:
        // Controls take the level before them so that they do not split a run, and they are
        // counted with the spaces so that a trailing mix is reset as a whole.
        levels[i] = previous;
        ++run;
        break;
      case kBidiS:
      case kBidiB:
        SetRun(levels, run, i, static_cast<uint8_t>(base));
        run = 0;
        levels[i] = static_cast<uint8_t>(base);
        break;
      default:
        run = 0;
        break;
    }
    previous = levels[i];
  }
  SetRun(levels, run, i, static_cast<uint8_t>(base));
}

// Steps up to the mirroring: the resolved level of every unit.
template <class Unit>
void ResolveLevels(const Unit* text, int n, int base, uint8_t* cls, uint8_t* levels) {
  for (int i = 0; i < n; ++i) cls[i] = ResolutionClass(text[i]);
  ResolveExplicit(base, kBidiON, cls, levels, n, 0);
  ResolveWeak(base, cls, levels, n);
  ResolveNeutrals(base, cls, levels, n);
  ResolveImplicit(cls, levels, n);
  // The passes above overwrote cls, and ResolutionClass had already merged S, WS and B into ON, so
  // the classes are looked up afresh.
  for (int i = 0; i < n; ++i) cls[i] = BidiClassOf(text[i]);
  ResolveWhitespace(base, cls, levels, n);
}

// Handles the stretch of units at this level or above, deepest levels first, and returns its
// length. Once an odd level is met, that level and those above it each reverse their runs. Take
// levels 1 1 2 2 with letters A B and digits 1 2: level 2 turns AB12 into AB21, then level 1
// reverses all four into 12BA.
template <class Swap>
int ReorderLevel(int level, const uint8_t* levels, int n, int at, bool reverse, Swap& swap) {
  reverse = reverse || Odd(level);
  int i = 0;
  for (; i < n; ++i) {
    if (levels[i] < level) break;
    if (levels[i] > level) i += ReorderLevel(level + 1, levels + i, n - i, at + i, reverse, swap) - 1;
  }
  if (reverse)
    for (int a = 0, b = i - 1; a < b; ++a, --b) swap(at + a, at + b);
  return i;
}

// Reverses the runs the levels ask for; swap(a, b) exchanges two units.
template <class Swap>
void Reorder(int base, const uint8_t* levels, int n, Swap swap) {
  int i = 0;
  while (i < n) {
    const int done = ReorderLevel(base, levels + i, n - i, i, false, swap);
    // ReorderLevel uses nothing when a unit lies below base; stepping over it keeps the loop
    // moving.
    i += done > 0 ? done : 1;
  }
}

}  // namespace

uint8_t BidiClassOf(char16_t unit) noexcept { return Classes().cls[unit]; }

char16_t BidiMirror(char16_t unit) noexcept {
  for (const auto& pair : kMirrorPairs) {
    if (pair[0] == unit) return pair[1];
    if (pair[1] == unit) return pair[0];
  }
  return unit;
}

namespace {

// Runs paragraph(start, n) for each stretch of text between LF and CR
// units; lineEnd(i) for each of those units.
template <class Paragraph, class LineEnd>
void ForEachParagraph(const char16_t* text, int32_t length, Paragraph paragraph, LineEnd lineEnd) {
  int32_t i = 0;
  while (i < length) {
    const int32_t start = i;
    while (i < length && text[i] != u'\n' && text[i] != u'\r') ++i;
    paragraph(start, i - start);
    while (i < length && (text[i] == u'\n' || text[i] == u'\r')) lineEnd(i++);
  }
}

}  // namespace

bool BidiRemoved(char16_t unit) noexcept { return Removed(unit); }

EngineResult BidiReorder(char16_t* text, int32_t length, int32_t baseLevel) {
  // One unit or none is returned as it is: no control is dropped and no closing 0 is written.
  if (text == nullptr || length < 2) return length < 0 ? 0 : length;
  std::unique_ptr<uint8_t[]> cls(new (std::nothrow) uint8_t[static_cast<size_t>(length) + 1]);
  std::unique_ptr<uint8_t[]> levels(new (std::nothrow) uint8_t[static_cast<size_t>(length) + 1]);
  if (!cls || !levels) return kOutOfMemory;
  const int base = baseLevel == 1 ? 1 : 0;
  // Counts across all paragraphs. It never passes the unit being read, so the text can be closed
  // up in place.
  int32_t out = 0;
  ForEachParagraph(
      text, length,
      [&](int32_t start, int32_t n) {
        char16_t* p = text + start;
        ResolveLevels(p, n, base, cls.get(), levels.get());
        // Mirroring comes before the reordering, because levels keeps the reading order and would
        // no longer match the moved units.
        for (int k = 0; k < n; ++k)
          if (Odd(levels[k])) p[k] = BidiMirror(p[k]);
        Reorder(base, levels.get(), n, [p](int a, int b) { std::swap(p[a], p[b]); });
        for (int k = 0; k < n; ++k)
          if (!Removed(p[k])) text[out++] = p[k];
      },
      [&](int32_t i) { text[out++] = text[i]; });
  text[out] = 0;
  return out;
}

EngineResult BidiLevels(const char16_t* text, int32_t length, int32_t baseLevel, uint8_t* levels) {
  if (text == nullptr || length <= 0) return 0;
  std::unique_ptr<uint8_t[]> cls(new (std::nothrow) uint8_t[static_cast<size_t>(length)]);
  if (!cls) return kOutOfMemory;
  const int base = baseLevel == 1 ? 1 : 0;
  ForEachParagraph(
      text, length, [&](int32_t start, int32_t n) { ResolveLevels(text + start, n, base, cls.get(), levels + start); },
      [&](int32_t i) { levels[i] = static_cast<uint8_t>(base); });
  return 0;
}

// Starts from the identity and applies the same reversals as for text: levels 0 1 1 0 give the
// order 0 2 1 3.
void BidiVisualOrder(const uint8_t* levels, int32_t count, int32_t baseLevel, int32_t* order) {
  for (int32_t i = 0; i < count; ++i) order[i] = i;
  Reorder(baseLevel == 1 ? 1 : 0, levels, count, [order](int a, int b) { std::swap(order[a], order[b]); });
}

namespace {

// Takes the whole run as one paragraph, so LF and CR do not split it, and writes no closing 0.
template <class Unit, class Advance>
int32_t ReorderWithAdvances(CArena& arena, Unit* text, Advance* advances, int32_t length) {
  if (text == nullptr || length < 2) return length;
  auto* cls = static_cast<uint8_t*>(arena.Alloc(static_cast<size_t>(length) + 1));
  auto* levels = static_cast<uint8_t*>(arena.Alloc(static_cast<size_t>(length) + 1));
  int base = 0;
  // Only L, R and AL decide; digits and punctuation are passed over, and a run without a strong
  // unit stays at base 0.
  for (int32_t i = 0; i < length; ++i) {
    const uint8_t c = ResolutionClass(text[i]);
    if (c == kBidiL) break;
    if (c == kBidiR || c == kBidiAL) {
      base = 1;
      break;
    }
  }
  ResolveLevels(text, length, base, cls, levels);
  for (int32_t k = 0; k < length; ++k)
    if (Odd(levels[k])) text[k] = BidiMirror(text[k]);
  Reorder(base, levels, length, [text, advances](int a, int b) {
    std::swap(text[a], text[b]);
    if (advances != nullptr) std::swap(advances[a], advances[b]);
  });
  int32_t out = 0;
  for (int32_t k = 0; k < length; ++k) {
    if (Removed(text[k])) continue;
    if (advances != nullptr) advances[out] = advances[k];
    text[out++] = text[k];
  }
  return out;
}

}  // namespace

int32_t BidiReorderWithAdvances(CArena& arena, char16_t* text, int32_t* advances, int32_t length) {
  return ReorderWithAdvances(arena, text, advances, length);
}

int32_t BidiReorderWithAdvances(CArena& arena, uint16_t* text, double* advances, int32_t length) {
  return ReorderWithAdvances(arena, text, advances, length);
}

}  // namespace ZADADU
