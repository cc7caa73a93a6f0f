// Small Windows metafiles that use one region many times, shared by the
// tests of the translator's cost and the benchmark that measures it.
#pragma once

#include <cstdint>
#include <vector>

namespace zizi_test {

// A region of `rects` rectangles in one band, selected as the clip
// `selects` times (SELECTCLIPREGION, or SELECTOBJECT with byObject), then
// a red rectangle over the picture; placeable, 1000 x 1000 units.
std::vector<uint8_t> RegionSelectedAgainWmf(int32_t rects, int32_t selects, bool byObject);
// Two such regions selected in turn `selects` times: each selection is a
// new clip.
std::vector<uint8_t> RegionsInTurnWmf(int32_t rects, int32_t selects);

}  // namespace zizi_test
