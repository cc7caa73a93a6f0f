// The font finder over folders of small generated faces, the standard-14
// handler, and the font manager's lookup over generated and installed faces.
#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fonts/font.h"
#include "fonts/font_finder.h"
#include "fonts/font_manager.h"
#include "fonts/font_name_compare.h"
#include "fonts/std_fonts.h"
#include "support/sfnt_builder.h"
#include "support/test_paths.h"

namespace ZADADU {
namespace {

using zizi_test::Bytes;
namespace fs = std::filesystem;

// fsSelection bits of a style 0-3.
uint16_t Selection(int style) { return static_cast<uint16_t>((style & 1 ? 0x01 : 0) | (style & 2 ? 0x20 : 0) | (style ? 0 : 0x40)); }

// Builds a small face whose names, style and licence bits the test chooses. In the OS/2 table
// fsType is at byte 8 and fsSelection at byte 62. Bit 0 of style is italic and bit 1 bold, so
// style 3 is stored as 0x21, and style 0 as 0x40, the regular bit.
Bytes Face(const std::u16string& family, const std::u16string& postScript, int style = 0, uint16_t fsType = 0) {
  auto t = zizi_test::MinimalFontTables();
  t["name"] = zizi_test::NameTable(family, postScript);
  zizi_test::PutBE16(t["OS/2"], 8, fsType);
  zizi_test::PutBE16(t["OS/2"], 62, Selection(style));
  t["zpad"] = Bytes(600, 0);  // files below 500 bytes are not read
  return zizi_test::BuildSfnt(t);
}

// Creates missing parent folders first, since opening a file for writing does not. The stream is a
// temporary and closes at the end of its statement, so the file is complete when a scan follows.
void Write(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Gives each test a folder named after it, an empty record list and a finder that fills the list.
// Tests write faces, scan the folder and then query records_.
class FinderTest : public ::testing::Test {
 protected:
  FinderTest()
      : dir_(zizi_test::ScratchDir() / ::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    fs::create_directories(dir_);
    // Without this the installed fonts could be read too, and the exact record counts would depend
    // on the machine.
    finder_.SetUseSystemFonts(false);
  }
  // Adds the folder and reads it.
  void Scan(const fs::path& folder, bool recursive = false) {
    // Adding a path and reading it are separate steps. A test that wants several folders in one
    // reading pass adds the others first and calls Scan for the last.
    finder_.AddSearchPath(folder.c_str(), recursive);
    finder_.ReadCandidates();
  }
  // Lists the full names of a family from the head along nextStyle. An unknown family gives an
  // empty list. The links are owning pointers, so the raw pointers followed here stay valid as
  // long as the records do.
  std::vector<std::string> Chain(const char* family) {
    std::vector<std::string> out;
    for (const FontRecord* r = records_.FindByFamily(family, false, true); r; r = r->nextStyle.get())
      out.push_back(r->fullName);
    return out;
  }

  fs::path dir_;
  // Declared before finder_, which keeps a pointer to it: members are built in this order and
  // destroyed in reverse, so the list outlives the finder.
  FontRecordList records_;
  CFontFinder finder_{&records_};
};

// A later style goes in directly behind the head. Regular starts the chain, bold makes it regular,
// bold, and italic then makes it regular, italic, bold. The head therefore depends on which file
// is read first.
TEST_F(FinderTest, ChainsKeepTheHeadFirstAndLaterStylesInReverse) {
  // Listed by name, so stored in this order: regular, bold, italic.
  Write(dir_ / "a.ttf", Face(u"Fam", u"Fam-Regular", 0));
  Write(dir_ / "b.ttf", Face(u"Fam", u"Fam-Bold", 2));
  Write(dir_ / "c.ttf", Face(u"Fam", u"Fam-Italic", 1));
  Scan(dir_);
  EXPECT_EQ(Chain("Fam"), (std::vector<std::string>{"Fam-Regular", "Fam-Italic", "Fam-Bold"}));
  EXPECT_EQ(records_.Size(), 3);
  EXPECT_EQ(records_.FindByFullName("Fam-Bold", false, true)->path, (dir_ / "b.ttf").string());

  // Looks up all four styles in a chain of three. The missing bold italic falls back to the record
  // behind the head, here the italic, and is reported as inexact.
  const FontRecord* chain = records_.FindByFamily("Fam", false, true);
  struct Case {
    int style;
    const char* wanted;
    bool inexact;
  } cases[] = {{0, "Fam-Regular", false}, {1, "Fam-Italic", false}, {2, "Fam-Bold", false},
               {3, "Fam-Italic", true}};  // bold italic: the record behind the head
  for (const Case& c : cases) {
    bool inexact = false;
    const FontRecord* r = FontRecord::FindStyle(chain, c.style, &inexact);
    ASSERT_NE(r, nullptr) << c.style;
    EXPECT_EQ(r->fullName, c.wanted) << c.style;
    EXPECT_EQ(inexact, c.inexact) << c.style;
  }
}

// Shows when a substitute is accepted. A lone regular face serves for any style. A lone bold face
// serves for bold italic but not for regular or italic, which lack the bold bit. In a chain of
// two, a missing bold italic takes the record behind the head, while a missing bold finds nothing.
TEST_F(FinderTest, FindStyleFallbacks) {
  Write(dir_ / "one" / "r.ttf", Face(u"Solo", u"Solo-Regular", 0));
  Write(dir_ / "two" / "a.ttf", Face(u"Pair", u"Pair-Regular", 0));
  Write(dir_ / "two" / "b.ttf", Face(u"Pair", u"Pair-Italic", 1));
  Write(dir_ / "three" / "b.ttf", Face(u"Heavy", u"Heavy-Bold", 2));
  Scan(dir_ / "one");
  Scan(dir_ / "three");
  finder_.AddSearchPath((dir_ / "two").c_str(), false);
  finder_.ReadCandidates();
  struct Case {
    const char* family;
    int style;
    const char* wanted;  // null: no record
  } cases[] = {
      {"Solo", 1, "Solo-Regular"}, {"Solo", 2, "Solo-Regular"}, {"Solo", 3, "Solo-Regular"},
      {"Heavy", 0, nullptr},       {"Heavy", 1, nullptr},       {"Heavy", 3, "Heavy-Bold"},
      {"Pair", 2, nullptr},  // the head is not taken again in a longer chain
      {"Pair", 3, "Pair-Italic"},
  };
  for (const Case& c : cases) {
    bool inexact = false;
    // FindStyle starts from the head of the family's chain and may return null even though the
    // family exists, so a caller has to check the result.
    const FontRecord* r = FontRecord::FindStyle(records_.FindByFamily(c.family, false, true), c.style, &inexact);
    if (c.wanted == nullptr) {
      EXPECT_EQ(r, nullptr) << c.family << " " << c.style;
    } else {
      ASSERT_NE(r, nullptr) << c.family << " " << c.style;
      EXPECT_EQ(r->fullName, c.wanted);
      // None of these families has the wanted style itself, so every record found is a substitute
      // and has to be marked as one.
      EXPECT_TRUE(inexact);
    }
  }
}

// Puts all files in place first and reads both folders in a single pass, then checks which faces
// were listed and which file each record points to.
TEST_F(FinderTest, FilesAndFacesReadOnce) {
  // The same file name in two folders, also differing in case: two files.
  Write(dir_ / "x" / "dup.ttf", Face(u"First", u"First"));
  // The upper-case extension has to be accepted as well, or the second face would be missing for
  // another reason than its name.
  Write(dir_ / "y" / "DUP.TTF", Face(u"Second", u"Second"));
  // The same face in two files: one record, on the larger file.
  Write(dir_ / "x" / "small.ttf", Face(u"Same", u"Same-Regular"));
  Bytes big = Face(u"Same", u"Same-Regular");
  // The 100 bytes behind the last table leave the face unchanged and make the file larger. The
  // name zbig.ttf sorts after small.ttf, so the record exists already and its path has to be
  // replaced by that of the larger file.
  big.resize(big.size() + 100, 0);
  Write(dir_ / "x" / "zbig.ttf", big);
  // Listed: CFF outlines (a "CFF " table where TrueType has loca). Not
  // listed: a face with neither, a .tmp file without a TrueType signature,
  // another extension, a file below 500 bytes.
  auto otto = [](const std::u16string& name, bool withCff) {
    // Turns the minimal TrueType face into one with the OTTO signature by removing loca and glyf
    // and, if asked, adding a "CFF " table of zeros. The table's presence decides the outcome
    // here, as its content is not a real program.
    auto t = zizi_test::MinimalFontTables();
    t["name"] = zizi_test::NameTable(name, name);
    t.erase("loca");
    t.erase("glyf");
    if (withCff) t["CFF "] = Bytes(600, 0);
    Bytes b = zizi_test::BuildSfnt(t);
    std::memcpy(b.data(), "OTTO", 4);
    // Pads the file to at least 600 bytes, so that the face without outlines is refused for
    // lacking them and not for falling below the 500-byte limit.
    b.resize(std::max<size_t>(b.size(), 600), 0);
    return b;
  };
  Write(dir_ / "x" / "cff.otf", otto(u"Cff", true));
  Write(dir_ / "x" / "nocff.otf", otto(u"NoCff", false));
  Write(dir_ / "x" / "good.tmp", Face(u"Temp", u"Temp"));
  // Despite its name this file is a complete face with a TrueType signature, and it has to be
  // listed. The next one has its first byte changed and is the .tmp file that is refused.
  Write(dir_ / "x" / "bad.tmp", Face(u"Bad", u"Bad"));
  { Bytes b = Face(u"BadTmp", u"BadTmp"); b[0] = 'X'; Write(dir_ / "x" / "worse.tmp", b); }
  // The content is a complete face, so the extension alone keeps it out.
  Write(dir_ / "x" / "face.txt", Face(u"Text", u"Text"));
  Bytes tiny = Face(u"Tiny", u"Tiny");
  tiny.resize(400);
  Write(dir_ / "x" / "tiny.ttf", tiny);
  // One reading pass over both folders.
  finder_.AddSearchPath((dir_ / "x").c_str(), false);
  // This reads the folder x, added just before, together with y.
  Scan(dir_ / "y");
  EXPECT_NE(records_.FindByFamily("First", false, true), nullptr);
  EXPECT_NE(records_.FindByFamily("Second", false, true), nullptr);
  const FontRecord* same = records_.FindByFamily("Same", false, true);
  ASSERT_NE(same, nullptr);
  // A second record for the same face would hang behind the first as another style.
  EXPECT_EQ(same->nextStyle, nullptr);
  EXPECT_EQ(same->path, (dir_ / "x" / "zbig.ttf").string());
  EXPECT_NE(records_.FindByFamily("Cff", false, true), nullptr);
  EXPECT_EQ(records_.FindByFamily("NoCff", false, true), nullptr);
  EXPECT_NE(records_.FindByFamily("Temp", false, true), nullptr);
  EXPECT_NE(records_.FindByFamily("Bad", false, true), nullptr);  // a TrueType signature
  EXPECT_EQ(records_.FindByFamily("BadTmp", false, true), nullptr);
  EXPECT_EQ(records_.FindByFamily("Text", false, true), nullptr);
  EXPECT_EQ(records_.FindByFamily("Tiny", false, true), nullptr);
}

// The faces share one file and are told apart by faceIndex, which counts from 0 in the order of
// the collection. Their fsType values 0, 2 and 6 give the embedFlags 0, 1 and 0: 6 is 2 + 4, and
// the editable bit 4 lifts the restriction of bit 2.
TEST_F(FinderTest, CollectionsAndEmbeddingBits) {
  // Returns the tables and not a finished file, because BuildCollection joins the tables of
  // several faces itself.
  auto face = [](const std::u16string& family, uint16_t fsType) {
    auto t = zizi_test::MinimalFontTables();
    t["name"] = zizi_test::NameTable(family, family);
    zizi_test::PutBE16(t["OS/2"], 8, fsType);
    return t;
  };
  Write(dir_ / "c.ttc", zizi_test::BuildCollection({face(u"CollA", 0), face(u"CollB", 2), face(u"CollC", 6)}));
  Scan(dir_);
  const FontRecord* a = records_.FindByFamily("CollA", false, true);
  const FontRecord* b = records_.FindByFamily("CollB", false, true);
  const FontRecord* c = records_.FindByFamily("CollC", false, true);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->recordKind, kFontRecordCollection);
  EXPECT_EQ(b->faceIndex, 1);
  EXPECT_EQ(c->faceIndex, 2);
  EXPECT_EQ(a->embedFlags, 0);
  EXPECT_EQ(b->embedFlags, 1);  // restricted licence
  EXPECT_EQ(c->embedFlags, 0);  // restricted, but editable embedding allowed
}

// Damaged naming data fails the face and nothing else.
TEST_F(FinderTest, DamagedNamingDataFailsTheFace) {
  // The damage is applied to the bytes of a finished face, so each file differs from a readable
  // one in a single field.
  struct Case {
    const char* file;
    std::function<void(Bytes&)> damage;
  };
  // Returns the position of the "name" record in the table directory, not of the table itself. The
  // directory starts behind the 12-byte header, takes 16 bytes for each table, and its count
  // stands at bytes 4 and 5. The result is 0 if there is no such record.
  auto nameAt = [](const Bytes& b) {
    const uint16_t n = static_cast<uint16_t>(b[4] << 8 | b[5]);
    for (uint16_t i = 0; i < n; ++i) {
      const size_t e = 12 + 16 * i;
      if (std::string(b.begin() + e, b.begin() + e + 4) == "name") return e;
    }
    return size_t{0};
  };
  const std::vector<Case> cases = {
      // Name records counted beyond the table.
      {"count.ttf", [&](Bytes& b) { const size_t e = nameAt(b);
         // Bytes 8 to 11 of the directory record give the table's offset, and the count of name
         // records is two bytes into the table. At 12 bytes each, 0x2000 records would need 98304
         // bytes, far more than the table has.
         const size_t off = b[e + 8] << 24 | b[e + 9] << 16 | b[e + 10] << 8 | b[e + 11];
         zizi_test::PutBE16(b, off + 2, 0x2000); }},
      // A name table longer than the file.
      {"length.ttf", [&](Bytes& b) { zizi_test::PutBE32(b, nameAt(b) + 12, 0x7FFFFFF0); }},
      // A directory of more tables than the file holds.
      {"directory.ttf", [&](Bytes& b) { zizi_test::PutBE16(b, 4, 0xFFFF); }},
      // No tables at all.
      {"empty.ttf", [&](Bytes& b) { zizi_test::PutBE16(b, 4, 0); }},
  };
  for (const Case& c : cases) {
    // All four files carry the same family name, so a single lookup afterwards shows that none of
    // them was stored.
    Bytes b = Face(u"Broken", u"Broken");
    c.damage(b);
    Write(dir_ / c.file, b);
  }
  // Files are read in the order of their names, so this one comes after the damaged ones and is
  // found just if their failures don't end the scan.
  Write(dir_ / "zgood.ttf", Face(u"Good", u"Good"));
  Scan(dir_);
  EXPECT_EQ(records_.FindByFamily("Broken", false, true), nullptr);
  EXPECT_NE(records_.FindByFamily("Good", false, true), nullptr);
  EXPECT_EQ(records_.Size(), 1);
}

// The face in a can also be reached through either link by ever longer paths. The scan has to end
// and store it once, which the final size of 1 confirms.
TEST_F(FinderTest, RecursiveScanEntersEachFolderOnce) {
  Write(dir_ / "top" / "a" / "deep.ttf", Face(u"Deep", u"Deep"));
  fs::create_directories(dir_ / "top" / "b");
  // Links back up the tree would multiply the walk without end.
  fs::create_directory_symlink(dir_ / "top", dir_ / "top" / "a" / "up");
  fs::create_directory_symlink(dir_ / "top", dir_ / "top" / "b" / "up");
  // The face itself is readable, so its absence from the list comes from the folder's name.
  Write(dir_ / "top" / "dotted.dir" / "hidden.ttf", Face(u"Dotted", u"Dotted"));
  Scan(dir_ / "top", true);
  EXPECT_NE(records_.FindByFamily("Deep", false, true), nullptr);
  EXPECT_EQ(records_.FindByFamily("Dotted", false, true), nullptr);  // a folder with a '.' is never entered
  EXPECT_EQ(records_.Size(), 1);
}

// Folder paths are compared byte for byte; a folder read without its
// sub-folders is read again with them, its own faces stored once.
TEST_F(FinderTest, FoldersDifferingInCaseAndAddedAgainWithSubFolders) {
  // The two folders differ in case alone, so the test needs a file system that tells them apart.
  // If the finder compared paths without regard to case, the second would pass for already read
  // and Lower would be missing.
  Write(dir_ / "Fonts" / "upper.ttf", Face(u"Upper", u"Upper"));
  Write(dir_ / "fonts" / "lower.ttf", Face(u"Lower", u"Lower"));
  Write(dir_ / "tree" / "top.ttf", Face(u"Top", u"Top"));
  Write(dir_ / "tree" / "sub" / "nested.ttf", Face(u"Nested", u"Nested"));
  Scan(dir_ / "Fonts");
  Scan(dir_ / "fonts");
  EXPECT_NE(records_.FindByFamily("Lower", false, true), nullptr);
  // Without sub-folders this adds Top and makes three records. The recursive scan below must not
  // be dismissed as a repeat: it adds Nested for a total of four and leaves Top without a second
  // record behind it.
  Scan(dir_ / "tree");
  EXPECT_EQ(records_.Size(), 3);
  EXPECT_EQ(records_.FindByFamily("Nested", false, true), nullptr);
  Scan(dir_ / "tree", true);
  EXPECT_NE(records_.FindByFamily("Nested", false, true), nullptr);
  EXPECT_EQ(records_.Size(), 4);
  EXPECT_EQ(records_.FindByFamily("Top", false, true)->nextStyle, nullptr);
  // Nothing new: the same path again, with or without sub-folders, or
  // under another spelling.
  Scan(dir_ / "tree", true);
  // Asking for less than was already read must neither add records nor drop the nested ones.
  Scan(dir_ / "tree");
  Scan((dir_ / "tree").string() + "/", true);
  EXPECT_EQ(records_.Size(), 4);
}

// Covers a face that has a full name but no family. It can be found by full name and takes part in
// the count, but the enumeration doesn't report it to the callback.
TEST_F(FinderTest, EnumerationAndFullNameOnlyFaces) {
  auto t = zizi_test::MinimalFontTables();
  Bytes name;  // only a PostScript name
  // A name table written by hand: format 0, one record, and strings from byte 18, which is the
  // 6-byte header plus one 12-byte record. The record is platform 3, encoding 1, language 0x409,
  // name 6, with length 10 and offset 0; the ten bytes are the five UTF-16 letters of "OnlyP".
  zizi_test::AppendBE16(name, 0);
  zizi_test::AppendBE16(name, 1);
  zizi_test::AppendBE16(name, 18);
  for (uint16_t v : {3, 1, 0x409, 6, 10, 0}) zizi_test::AppendBE16(name, v);
  for (char16_t c : std::u16string(u"OnlyP")) zizi_test::AppendBE16(name, c);
  t["name"] = name;
  t["zpad"] = Bytes(600, 0);
  Write(dir_ / "p.ttf", zizi_test::BuildSfnt(t));
  Write(dir_ / "a1.ttf", Face(u"Alpha", u"Alpha-Regular"));
  Write(dir_ / "a2.ttf", Face(u"Alpha", u"Alpha-Bold", 2));
  Write(dir_ / "b.ttf", Face(u"Beta", u"Beta-Regular"));
  Write(dir_ / "c.ttf", Face(u"Gamma", u"Gamma-Regular"));
  Scan(dir_);
  EXPECT_NE(records_.FindByFullName("OnlyP", false, true), nullptr);
  // What the callback works on through its data pointer: the names reported so far, and the name
  // at which it asks to stop.
  struct Seen {
    std::vector<std::string> names;
    std::string stopAt;
  } seen;
  // Captures nothing, so that it converts to a plain function pointer; its state comes in through
  // data. A result other than 0 ends the enumeration.
  auto callback = [](void* data, const uint16_t* family, const char* fullName, int32_t) -> int32_t {
    auto* s = static_cast<Seen*>(data);
    s->names.push_back(fullName);
    (void)family;
    return s->stopAt == fullName ? 1 : 0;
  };
  EXPECT_EQ(finder_.EnumFonts(&seen, callback), 5);  // every record, the nameless one included
  EXPECT_EQ(seen.names, (std::vector<std::string>{"Alpha-Regular", "Alpha-Bold", "Beta-Regular", "Gamma-Regular"}));
  // After a stop the result is the index of the chain and not a count of records. The nameless
  // chain is 0, Alpha 1, Beta 2 and Gamma 3, although Alpha holds two records.
  seen = Seen{{}, "Gamma-Regular"};
  EXPECT_EQ(finder_.EnumFonts(&seen, callback), 3);  // the chain's index: the nameless chain sorts first
  // Without a callback the call still counts the records.
  EXPECT_EQ(finder_.EnumFonts(nullptr, nullptr), 5);
}

// Compares an 8-bit name with a UTF-16 one. The blanks switch lets "Times New Roman" equal
// "TimesNewRoman" but does not forgive a blank at the end. In the last case the byte 0xC4 is the
// signed value -60, which differs from U+00C4, or 196.
TEST(NameCompare, Switches) {
  struct Case {
    const char* a;
    const char16_t* b;
    bool blanks, caseSensitive, equal;
  } cases[] = {
      {"Times New Roman", u"TimesNewRoman", true, true, true},
      {"Arial ", u"Arial", true, true, false},
      {"arial", u"Arial", true, false, true},
      {"arial", u"Arial", true, true, false},
      {"Times New Roman", u"TimesNewRoman", false, true, false},
      {"\xC4rial", u"\u00C4rial", false, true, false},  // 8-bit bytes above 0x7F are signed
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompareFontNames(c.a, c.b, c.blanks, c.caseSensitive) == 0, c.equal) << c.a;
}

// The expected indexes show the order of the faces: bold adds 1 and italic 2 within a family, so
// Helvetica, which starts at 4, gives 6 for italic and 7 for bold italic. Symbol and ZapfDingbats
// have one face each and ignore the style. Names are case-sensitive, and a full-name lookup
// doesn't accept the bare family "Times".
TEST(StdFonts, Lookups) {
  CStdFontHandler h;
  struct Case {
    const char* name;
    int style, codePage;
    bool byFullName;
    int index;
  } cases[] = {
      {"Helvetica", 1, 2, false, 6},     {"Helvetica", 3, 2, false, 7},    {"Helvetica", 0, 65, false, -1},
      {"Helvetica", 0, 22, false, -1},   {"helvetica", 0, 2, false, -1},   {"Symbol", 2, 2, false, 12},
      {"Symbol", 0, 65, false, -1},      {"ZapfDingbats", 3, 5, false, 13}, {"Times-Roman", 0, 62, true, 8},
      {"Times", 0, 2, true, -1},         {"Courier-Bold", 0, 0, true, -1}, {"Courier", 2, 62, false, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(h.FindStdFontA(c.name, c.style, c.codePage, c.byFullName), c.index) << c.name;
    // The names are plain ASCII, so widening each char gives the UTF-16 form, and both lookups
    // have to return the same index.
    const std::u16string w(c.name, c.name + std::strlen(c.name));
    EXPECT_EQ(h.FindStdFontW(w.c_str(), c.style, c.codePage, c.byFullName), c.index) << c.name;
  }
  // The switch turns off the lookups, but the enumeration still lists all 14 faces.
  h.SetUseStdFonts(false);
  EXPECT_EQ(h.FindStdFontA("Helvetica", 0, 2, false), -1);
  int count = 0;
  EXPECT_EQ(h.EnumStdFonts(&count, [](void* d, const uint16_t*, const char*, int32_t) -> int32_t {
    ++*static_cast<int*>(d);
    return 0;
  }), 14);
  EXPECT_EQ(count, 14);
  // Index 0 is a valid entry; a character that is not in the table gives -1, so a caller must not
  // test the result for zero.
  EXPECT_EQ(StdLatinUnicodeIndex(0x0192), 0);
  EXPECT_EQ(StdLatinUnicodeIndex(0xFB02), 40);
  EXPECT_EQ(StdLatinUnicodeIndex(0x0193), -1);
}

// The standard 14: widths and metrics from the core-14 metrics.
TEST(StdFonts, Widths) {
  // The length is given separately from the text, so bytes are counted and not searched for an
  // end. At size 1000 the width equals the sum of the glyph widths, as these are in thousandths of
  // the size. "AV" is the plain sum 667 + 667, with no kerning between the letters.
  struct Case {
    int index;
    const uint8_t* text;
    int32_t length;
    double width;  // at size 1000
  } cases[] = {
      {1, reinterpret_cast<const uint8_t*>("iW\x80\xFF"), 4, 2400},   // Courier-Bold: 600 throughout
      {4, reinterpret_cast<const uint8_t*>(" "), 1, 278},
      {8, reinterpret_cast<const uint8_t*>(" "), 1, 250},
      {4, reinterpret_cast<const uint8_t*>("AV"), 2, 667 + 667},
      {4, reinterpret_cast<const uint8_t*>("\x80\x8A\x9C\xAD"), 4, 556 + 667 + 944 + 333},  // Euro Scaron oe soft hyphen
      {8, reinterpret_cast<const uint8_t*>("\x80\x8A\x9C"), 3, 500 + 556 + 722},
      {4, reinterpret_cast<const uint8_t*>("\xE9"), 1, 556},          // eacute
      {8, reinterpret_cast<const uint8_t*>("\x96"), 1, 500},          // en dash
      {12, reinterpret_cast<const uint8_t*>("a"), 1, 631},            // Symbol alpha
      {13, reinterpret_cast<const uint8_t*>("\x20"), 1, 278},
  };
  for (const Case& c : cases) {
    CFont font;
    ASSERT_EQ(font.InitStandardFont(0, c.index, 0, 2, nullptr), 0);
    font.SetSize(1000);
    EXPECT_DOUBLE_EQ(font.GetTextWidth(c.text, c.length, 0, 0, 100), c.width) << c.index;
  }
  CFont font;
  EXPECT_LT(font.InitStandardFont(0, 4, 0, 40, nullptr), 0);  // a CJK code page
  // Index 14 is one past the last face, since the 14 faces are numbered from 0.
  EXPECT_LT(font.InitStandardFont(0, 14, 0, 2, nullptr), 0);
  CFont symbol;
  // Symbol is asked for with code page 2 but reports its own, 22, and is flagged as symbolic.
  ASSERT_EQ(symbol.InitStandardFont(0, 12, 0, 2, nullptr), 0);
  EXPECT_EQ(symbol.GetNativeCodePage(), 22);
  EXPECT_TRUE(symbol.GetDescriptorFlags() & kDescSymbolic);
  CFont bold;
  // Index 11 is the bold italic of the Times group that starts at 8, which matches record style 3
  // = bold 2 + italic 1. The flags are compared as a whole, so a further flag would fail the test
  // too.
  ASSERT_EQ(bold.InitStandardFont(1, 11, 0, 2, nullptr), 0);
  EXPECT_STREQ(bold.GetResourceName(), "/TiBI");
  EXPECT_EQ(bold.GetRecordStyle(), 3);
  EXPECT_EQ(bold.GetDescriptorFlags(), kDescNonsymbolic | kDescItalic | kDescForceBold);
}

}  // namespace
}  // namespace ZADADU
