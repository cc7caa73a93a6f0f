// Small PDF files whose fonts share one costly CMap or ToUnicode map, or
// whose CMap scatters its code space: what a few kilobytes make the reader
// do. The tests and the cost probes in bench/ read the same files.
#pragma once

#include <string>

namespace zizi_test {

// fonts Type 0 fonts (no program, one descendant, /W 65 [500]) F1.. each
// showing <0041> at 1 point, all over one embedded CMap heading a /UseCMap
// chain of `chain` CMaps; each holds `lines` cidrange lines <0000> <FFFF> 0
// (64K lines make about 1 MiB). One ToUnicode map gives <0041> "A".
std::string CMapChainFile(int fonts, int chain, int lines);

// A /UseCMap chain of `chain` embedded CMaps, CMap i holding `lines`
// cidrange lines <8000> <FFFF> 0 and the cidchar <0041 + i> 100 + i, and one
// Type 0 font for each (no program, /DW 1000, CIDs 100 on 10, 20 ... wide)
// showing <0041> to <0041 + chain - 1> at 1 point: the fonts over CMap 0
// first, or with lowFirst those over the last. Codes of CMaps above the
// font's select CID 0.
std::string CMapLevelsFile(int chain, int lines, bool lowFirst);

// fonts Helvetica fonts F1.. (objects 5 on) each showing (AB) with a
// Flate ToUnicode stream of map behind them: one shared, or one each.
std::string HelveticaMapsFile(int fonts, bool ownMaps, const std::string& map);

// fonts Helvetica fonts sharing one ToUnicode stream repeating
// <0000> <FFFF> <0041> `lines` times: each font's text reads U+0082 U+0083.
std::string SharedToUnicodeFile(int fonts, int lines);

// A Type 0 font over Identity-H with a CID-keyed CFF program (CIDs 1-3)
// showing <000100020003>, whose ToUnicode map is the one bfrange
// "<low> <FFFF> <text>" (text in hex).
std::string IdentityRangeFile(const std::string& low, const std::string& text);

// One ToUnicode stream shared by three fonts on one page: an embedded
// TrueType (its one letter A, 600 wide) showing (AA), Helvetica showing
// (ABC), both WinAnsi, and a Type 0 font over Identity-H with a CID-keyed
// CFF program (/W 600) showing <000100020003>, and another such font
// (GHIJKL+Other, the same program) showing <000300020001>. The map gives
// codes 41-43 "XYZ" and 1-3 "abc"; everything at 12 points.
std::string MixedFontsMapFile();

// A Type 0 font without a program (/DW 1000) at 24 points over an embedded
// CMap of `scattered` four-byte code space ranges <000000ii> <FFFFFFii>
// (ii = 0, 1 ...) and <FF> <FF>, showing `bytes` bytes 0x80 in one string.
std::string ScatteredCodeSpaceFile(int scattered, int bytes);

}  // namespace zizi_test
