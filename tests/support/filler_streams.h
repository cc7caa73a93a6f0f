// Deflated streams whose inflated data are mostly filler that the filter
// behind Flate makes nothing of (blanks, LZW clear codes, empty stored
// blocks, zeros behind a JPEG): a few hundred KB that inflate to some
// hundred MiB.
#pragma once

#include <cstdint>
#include <string>

namespace zizi_test {

// mebibytes MiB of `period` repeated, deflated at the best level in 1 MiB
// steps; head overwrites the first bytes and tail the last.
std::string DeflatedFiller(uint32_t mebibytes, const std::string& period, const std::string& head = "",
                           const std::string& tail = "");

// Nine bytes of eight 9-bit LZW clear codes.
std::string LzwClearCodes();

// A zlib header and one empty stored block, which repeated inflate to nothing.
std::string EmptyStoredBlock();
std::string ZlibHeader();

}  // namespace zizi_test
