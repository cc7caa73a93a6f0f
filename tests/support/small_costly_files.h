// Files of a few hundred bytes to a few kilobytes that once cost seconds or
// gigabytes: shared arrays of a visibility expression, sampled tint
// transforms claiming far more than their data, many structure elements of
// a page that does not come, pens of any width on the whole-page bitmap.
// The tests and the cost probe in bench/ read the same files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zizi_test {

// A 200 x 100 page showing (Hello) in Helvetica under "/OC /MC0 BDC", /MC0
// a membership dictionary with /VE 20 0 R. Object 20 + i is
// [/And 21+i 0 R 21+i 0 R] (twice) or [/And 21+i 0 R], down to
// [/And <group L>] at `levels` levels; the group is on.
std::string SharedVisibilityFile(int levels, bool twice);

// A 200 x 100 page showing (Hello) under "/OC /MC0 BDC" and (World) under
// "/OC /MC1 BDC". Object 20 + i is [/And 21+i 0 R], down to [/And <group
// L>] at `links` arrays; /MC0 names them all, the last first, and then
// object 19, [/Bogus], which it cannot read; /MC1 is [/Or 20 0 R].
std::string ChainedVisibilityFile(int links);

// A 600 x 200 page whose Separation space i over DeviceRGB (Type 0
// transform /Size [size], 3 outputs, `bits` bits a sample, the two data
// bytes 12 34) fills the 20-point square at (50 + 25 i, 100) with tint 0.5.
std::string SeparationSquaresFile(int count, int size, int bits);

// A 200 x 200 page drawing a side x side image, every byte `byte`, over
// [50 50 150 150] in a DeviceN space of `colorants` colorants over
// DeviceRGB, whose Type 0 transform has /Size [2 ... 2] and every sample
// 0x40 (deflated), then (Hello) in Helvetica.
std::string DeviceNImageFile(int colorants, int side, uint8_t byte);

// Two tagged 200 x 100 pages, all objects in object streams: Document
// holds a P of page 1 (MCID 0) and a Sect holding `paragraphs` direct P
// elements of page 2 (each MCID 0).
std::string TaggedSectFile(int paragraphs);

// A 1000 x 1000-unit picture: SETROP2 rop2, a solid red pen of `width`
// (CREATEPEN, style PS_SOLID) and a 50-point POLYLINE16 zigzag
// (20 i, 50 + 900 (i mod 2)). 388 bytes. Its frame is frameWidth x
// frameHeight hundredths of a millimetre.
std::vector<uint8_t> WidePenPolylineEmf(int32_t width, int32_t rop2, int32_t frameWidth = 25400,
                                        int32_t frameHeight = 25400);

}  // namespace zizi_test
