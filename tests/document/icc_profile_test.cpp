// ICC profiles through the exports: ICCBased spaces from the installed
// profile packages, their reuse, the replacement of a profile, output
// intents, and damaged profiles.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "document/lifecycle_support.h"
#include "document/pdf.h"
#include "kestrova.h"
#include "output/icc_profile.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

using namespace ZADADU;
namespace fs = std::filesystem;
using zizi_test::ReadWholeFile;
using zizi_test::ReferenceAfter;
using zizi_test::ShowObject;
using lifecycle_test::CatalogOf;
using lifecycle_test::QpdfChecks;

namespace {

const fs::path kIcc = "/usr/share/color/icc";
const fs::path kSRGB2 = kIcc / "sRGB.icc";           // version 2, 'desc' "sRGB"
const fs::path kSRGB4 = kIcc / "colord/sRGB.icc";    // version 4, 'mluc' "sRGB"
const fs::path kGray = kIcc / "Gray.icc";
const fs::path kLab = kIcc / "LCMSLABI.ICM";         // a Lab display profile
const fs::path kAbstract = kIcc / "CineLogCurve.icc";
const fs::path kAdobeRGB = kIcc / "compatibleWithAdobeRGB1998.icc";  // version 2, RGB

// Numbers in an ICC profile are big-endian. Each byte goes through uint8_t first, because a plain
// char of 0x80 or more could be sign-extended and spoil the higher bytes. The caller keeps at + 3
// inside the string.
uint32_t Be32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 8 | static_cast<uint8_t>(b[at + 3]);
}
// Overwrites four bytes in place, highest first (shifts 24, 16, 8, 0). The profile keeps its size,
// so the offsets in its tag table still hold after a patch.
void PutBe32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// The offset of the 'desc' tag of a profile (0 when there is none).
size_t DescOffset(const std::string& profile) {
  // The tag count follows the 128-byte header, and 12-byte entries start at 132: signature,
  // offset, size. Entry 2, for example, starts at 156 and has its offset at 160.
  for (uint32_t i = 0; i < Be32(profile, 128); ++i)
    if (profile.compare(132 + 12 * i, 4, "desc") == 0) return Be32(profile, 132 + 12 * i + 4);
  return 0;
}

// The description as a reader independent of the engine decodes it: the
// ASCII text of a 'desc' tag, or the first 'mluc' record's UTF-16BE text
// (ASCII here).
std::string Description(const std::string& profile) {
  const size_t at = DescOffset(profile);
  // The text follows the type signature, four reserved bytes and the count, so it starts at 12.
  // Building the string from a C pointer stops at the terminating NUL, which the count would
  // include.
  if (profile.compare(at, 4, "desc") == 0) return std::string(profile.c_str() + at + 12);
  std::string text;
  // The first record starts at 16 with its language and country codes; its byte length is at 20
  // and its text offset, counted from the start of the tag, at 24. The loop keeps the low byte of
  // each unit, so a length of 8 gives four letters.
  const uint32_t length = Be32(profile, at + 20), offset = Be32(profile, at + 24);
  for (uint32_t i = 0; i + 1 < length; i += 2) text += profile[at + offset + i + 1];
  return text;
}

// Each test starts with a new document that has no page yet. A test appends its page, uses its
// spaces, and calls Close before it looks into the file.
class IccProfiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping here comes before the document is made, and TearDown still runs, which is why it
    // checks for a null handle.
    if (!fs::exists(kSRGB2) || !fs::exists(kSRGB4)) GTEST_SKIP() << "icc-profiles-free and colord-data are needed";
    pdf = pdfNewPDF();
    // The test's name is part of the file name, so the tests do not overwrite each other's output.
    file = zizi_test::ScratchDir() / ("icc-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                                      ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".pdf");
    ASSERT_EQ(pdfCreateNewPDFA(pdf, file.c_str()), 1);
  }
  void TearDown() override {
    if (pdf != nullptr) pdfDeletePDF(pdf);
  }
  CPDF& Doc() { return *DocumentOf(pdf); }
  // Draws a rectangle in the space so that the page writes it.
  void Use(int32_t handle) {
    // Needs an open page. The component count decides how many of the values are passed on: a Gray
    // space gets only the 40, an RGB space 40, 80 and 120.
    ASSERT_EQ(pdfSetExtColorSpace(pdf, handle), 1);
    const uint8_t values[4] = {40, 80, 120, 0};
    ASSERT_EQ(pdfSetFillColorEx(pdf, values, Doc().colors.spaces[handle]->GetComponentCount()), 1);
    ASSERT_EQ(pdfRectangle(pdf, 10, 10, 50, 50, 1), 1);
  }
  // Ends the one open page and writes the file. The document is freed by this, so handles,
  // resource names and anything else reached through Doc() must be read before the call.
  void Close() {
    ASSERT_EQ(pdfEndPage(pdf), 1);
    ASSERT_EQ(pdfCloseFile(pdf), 1) << pdfGetErrorMessage(pdf);
    std::string check;
    EXPECT_TRUE(QpdfChecks(file, &check)) << check;
    EXPECT_TRUE(zizi_test::DanglingReferences(file).empty());
  }
  // The profile stream of the ICCBased space a page resource names.
  int ProfileOf(const std::string& resourceName) {
    // Goes from the catalog to the page tree, its first page, the named space and then its
    // profile, so it finds only spaces that the first page uses.
    const std::string page = ShowObject(file, std::to_string(ReferenceAfter(CatalogOf(file), "/Pages")));
    const int first = ReferenceAfter(page, "/Kids");
    const std::string pageObject = ShowObject(file, std::to_string(first));
    const std::string space = ShowObject(file, std::to_string(ReferenceAfter(pageObject, resourceName)));
    return ReferenceAfter(space, "/ICCBased");
  }

  PPDF pdf = nullptr;
  fs::path file;
};

}  // namespace

TEST_F(IccProfiles, SpacesCarryTheProfileBytesAndAreReusedByTheirBytes) {
  ASSERT_EQ(pdfAppend(pdf), 1);
  const int32_t rgb = pdfCreateICCBasedColorSpaceA(pdf, kSRGB2.c_str());
  ASSERT_GE(rgb, 0);
  // The second call for the same profile must return the first handle and not add a space.
  EXPECT_EQ(pdfCreateICCBasedColorSpaceA(pdf, kSRGB2.c_str()), rgb);
  const std::u16string wide = kSRGB4.u16string();
  const int32_t rgb4 = pdfCreateICCBasedColorSpaceW(pdf, reinterpret_cast<const uint16_t*>(wide.c_str()));
  ASSERT_GE(rgb4, 0);
  // Both profiles have to bear the same description, or the check below would prove nothing: a
  // lookup by description alone would wrongly return the first space for the second profile.
  ASSERT_EQ(Description(ReadWholeFile(kSRGB2)), "sRGB");
  ASSERT_EQ(Description(ReadWholeFile(kSRGB4)), "sRGB");
  EXPECT_NE(rgb4, rgb) << "one description, two profiles";
  const int32_t gray = pdfCreateICCBasedColorSpaceA(pdf, kGray.c_str());
  const int32_t lab = pdfCreateICCBasedColorSpaceA(pdf, kLab.c_str());
  ASSERT_GE(gray, 0);
  ASSERT_GE(lab, 0);
  // A Lab profile has three components like an RGB one, so the alternate must follow from the
  // profile's colour space, not from the count.
  EXPECT_EQ(Doc().colors.spaces[lab]->GetAlternate(), Doc().colors.labAlternate);

  struct Case {
    int32_t handle;
    fs::path profile;
    int n;
  } cases[] = {{rgb, kSRGB2, 3}, {rgb4, kSRGB4, 3}, {gray, kGray, 1}, {lab, kLab, 3}};
  std::vector<std::string> names;
  for (const Case& c : cases) {
    Use(c.handle);
    // Names are gathered while the document is still alive; after Close only the file is left to
    // search.
    names.push_back(Doc().colors.spaces[c.handle]->GetResourceName());
  }
  Close();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const int profile = ProfileOf(names[i]);
    ASSERT_GT(profile, 0) << cases[i].profile;
    // With the last argument true the stream's data is compared, byte for byte with the installed
    // file; without it the next line searches the stream's dictionary.
    EXPECT_EQ(ShowObject(file, std::to_string(profile), true), ReadWholeFile(cases[i].profile)) << cases[i].profile;
    EXPECT_NE(ShowObject(file, std::to_string(profile)).find("/N " + std::to_string(cases[i].n)), std::string::npos);
  }
}

TEST_F(IccProfiles, RefusedProfiles) {
  std::string damaged = ReadWholeFile(kGray);
  // The count follows the 4-byte type signature and 4 reserved bytes.
  PutBe32(damaged, DescOffset(damaged) + 8, 0xFFFFFFFF);  // a 'desc' count far past its tag
  std::string mluc = ReadWholeFile(kSRGB4);
  PutBe32(mluc, DescOffset(mluc) + 24, 0x7FFFFFF0);  // the first record's text past its tag
  std::string noAcsp = ReadWholeFile(kGray);
  // Bytes 36 to 39 of the header hold the 'acsp' signature that marks an ICC profile. The
  // replacement has the same length, so nothing else moves.
  noAcsp.replace(36, 4, "xxxx");
  std::string ycc = ReadWholeFile(kGray);
  // Bytes 16 to 19 name the colour space of the profile's data; the rest of the profile stays well
  // formed, so the error is 288 and not 286.
  ycc.replace(16, 4, "YCbr");
  struct Case {
    std::string name, bytes;
    int32_t number;
  } cases[] = {
      {"short.icc", ReadWholeFile(kGray).substr(0, 100), 286},
      {"desc-count.icc", damaged, 286},
      {"mluc-offset.icc", mluc, 286},
      {"no-acsp.icc", noAcsp, 286},
      {"abstract.icc", ReadWholeFile(kAbstract), 287},
      {"ycc.icc", ycc, 288},
  };
  for (const Case& c : cases) {
    const fs::path path = zizi_test::WriteScratchFile(c.name, c.bytes);
    EXPECT_EQ(ErrorNumber(pdfCreateICCBasedColorSpaceA(pdf, path.c_str())), c.number) << c.name;
  }
  // A file that cannot be opened has its own result, apart from the errors for bad contents.
  EXPECT_EQ(pdfCreateICCBasedColorSpaceA(pdf, "/no/such/profile.icc"), kCannotOpenFile);
  // None of the refused calls may leave a space behind.
  EXPECT_EQ(pdfGetColorSpaceCount(pdf), 0);
}

// A version-4 profile is a mistake of the call: the document, its page and
// its spaces go on and are written.
TEST_F(IccProfiles, VersionFourIsRefusedInThePdfAAndPdfXModes) {
  ASSERT_EQ(pdfSetPDFVersion(pdf, 14), 1);
  ASSERT_EQ(pdfAppend(pdf), 1);
  const int32_t rgb = pdfCreateICCBasedColorSpaceA(pdf, kSRGB2.c_str());
  ASSERT_GE(rgb, 0);
  // The same refusal is expected from all three calls that take a profile. The counts below show
  // that none of them added a space or an intent.
  EXPECT_EQ(pdfCreateICCBasedColorSpaceA(pdf, kSRGB4.c_str()), MakeError(kErrArgument, 327));
  EXPECT_EQ(pdfAddRenderingIntentA(pdf, kSRGB4.c_str()), MakeError(kErrArgument, 327));
  EXPECT_EQ(pdfReplaceICCProfileA(pdf, rgb, kSRGB4.c_str()), MakeError(kErrArgument, 327));
  EXPECT_EQ(pdfGetColorSpaceCount(pdf), 1);
  EXPECT_EQ(Doc().outputIntents.GetCount(), 0);
  Use(rgb);
  const std::string name = Doc().colors.spaces[rgb]->GetResourceName();
  Close();
  EXPECT_EQ(ShowObject(file, std::to_string(ProfileOf(name)), true), ReadWholeFile(kSRGB2));
}

TEST_F(IccProfiles, ReplacingAProfile) {
  ASSERT_EQ(pdfAppend(pdf), 1);
  const int32_t rgb = pdfCreateICCBasedColorSpaceA(pdf, kSRGB2.c_str());
  ASSERT_GE(rgb, 0);
  // A one-component Gray profile cannot take the place of a three-component RGB one.
  EXPECT_EQ(pdfReplaceICCProfileA(pdf, rgb, kGray.c_str()), MakeError(kErrState, 328));
  // No PDF version was set here, yet the version-4 profile is refused as a replacement, although
  // the first test creates a space from the same file.
  EXPECT_EQ(pdfReplaceICCProfileA(pdf, rgb, kSRGB4.c_str()), MakeError(kErrArgument, 327));
  const int32_t gray = pdfCreateICCBasedColorSpaceA(pdf, kGray.c_str());
  ASSERT_GE(gray, 0);
  // Gray is the newest space, so the next number is no handle yet.
  EXPECT_EQ(pdfReplaceICCProfileA(pdf, gray + 1, kGray.c_str()), MakeError(kErrArgument, 140));
  // A space of another family is no ICCBased handle.
  const uint8_t table[6] = {0, 0, 0, 255, 255, 255};
  const int32_t indexed = pdfCreateIndexedColorSpace(pdf, 0, -1, table, 2);
  ASSERT_GE(indexed, 0);
  EXPECT_EQ(pdfReplaceICCProfileA(pdf, indexed, kGray.c_str()), MakeError(kErrArgument, 140));
  // Eight zero bytes after the profile leave its contents readable but change its size, so the
  // size alone tells whether the replacement took place.
  const std::string other = ReadWholeFile(kGray) + std::string(8, '\0');
  const fs::path longer = zizi_test::WriteScratchFile("gray-longer.icc", other);
  // Success is 0 here, not 1 as in many of the other exports.
  EXPECT_EQ(pdfReplaceICCProfileA(pdf, gray, longer.c_str()), 0);
  auto* space = static_cast<CICCBasedColorSpace*>(Doc().colors.spaces[gray]);
  EXPECT_EQ(space->profile.GetBufferSize(), other.size());
  // The refused replacements left the first space's profile as it was.
  EXPECT_EQ(static_cast<CICCBasedColorSpace*>(Doc().colors.spaces[rgb])->profile.GetBufferSize(),
            ReadWholeFile(kSRGB2).size());
  Use(rgb);
  Use(gray);
  Close();
}

TEST_F(IccProfiles, OutputIntentCarriesItsOwnProfile) {
  // The two versions differ in the intent's subtype: 14 writes GTS_PDFA1 and 4 writes GTS_PDFX.
  for (int32_t version : {14, 4}) {
    SCOPED_TRACE(version);
    // The closed document was freed; the handle starts the next one.
    if (version == 4) {
      ASSERT_EQ(pdfCreateNewPDFA(pdf, file.c_str()), 1);
    }
    ASSERT_EQ(pdfSetPDFVersion(pdf, version), 1);
    EXPECT_EQ(pdfAddRenderingIntentA(pdf, kSRGB2.c_str()), 0);
    EXPECT_EQ(pdfAddRenderingIntentA(pdf, kSRGB2.c_str()), 0);
    EXPECT_EQ(Doc().outputIntents.GetCount(), 1);
    // Close ends a page, so one must be open even though nothing is drawn on it.
    ASSERT_EQ(pdfAppend(pdf), 1);
    Close();
    const std::string catalog = CatalogOf(file);
    // The profile given twice is one intent in the file.
    const size_t list = catalog.find("/OutputIntents");
    ASSERT_NE(list, std::string::npos) << catalog;
    // Cut at the closing bracket, so that references of later catalog entries are not counted as
    // intents.
    const std::string intents = catalog.substr(list, catalog.find(']', list) - list);
    size_t references = 0;
    for (size_t at = intents.find(" 0 R"); at != std::string::npos; at = intents.find(" 0 R", at + 1)) ++references;
    EXPECT_EQ(references, 1u) << intents;
    const std::string intent = ShowObject(file, std::to_string(ReferenceAfter(catalog, "/OutputIntents")));
    EXPECT_NE(intent.find(version == 14 ? "/S /GTS_PDFA1" : "/S /GTS_PDFX"), std::string::npos) << intent;
    EXPECT_NE(intent.find("/OutputConditionIdentifier (ICC 001)"), std::string::npos) << intent;
    const std::string profile = ReadWholeFile(kSRGB2);
    EXPECT_NE(intent.find("/OutputCondition (" + Description(profile) + ")"), std::string::npos) << intent;
    const std::string dest = std::to_string(ReferenceAfter(intent, "/DestOutputProfile"));
    EXPECT_EQ(ShowObject(file, dest, true), profile);
    EXPECT_NE(ShowObject(file, dest).find("/N 3"), std::string::npos);
  }
}

TEST_F(IccProfiles, OutputIntentTakesThePagesProfileInPdfAMode) {
  ASSERT_EQ(pdfSetPDFVersion(pdf, 14), 1);
  ASSERT_EQ(pdfAppend(pdf), 1);
  const int32_t rgb = pdfCreateICCBasedColorSpaceA(pdf, kSRGB2.c_str());
  ASSERT_GE(rgb, 0);
  Use(rgb);
  const std::string name = Doc().colors.spaces[rgb]->GetResourceName();
  ASSERT_EQ(pdfAddRenderingIntentA(pdf, kSRGB2.c_str()), 0);
  // The intent points to the page's space that has the same profile instead of holding a copy. The
  // space is therefore created before the intent is added.
  ASSERT_TRUE(Doc().outputIntents[0]->linked != nullptr);
  Close();
  const std::string intent = ShowObject(file, std::to_string(ReferenceAfter(CatalogOf(file), "/OutputIntents")));
  EXPECT_EQ(ReferenceAfter(intent, "/DestOutputProfile"), ProfileOf(name));
  // The page's profile is the only one in the file.
  const std::string all = zizi_test::QpdfObjects(file);
  size_t profiles = 0;
  // Each three-component profile stream has one "/N 3" in its dictionary, so a second copy of the
  // profile would make the count 2.
  for (size_t at = all.find("/N 3"); at != std::string::npos; at = all.find("/N 3", at + 1)) ++profiles;
  EXPECT_EQ(profiles, 1u);
}

TEST(IccProfileHeader, ReadsTheDescriptionOfBothTagTypes) {
  if (!fs::exists(kSRGB4)) GTEST_SKIP() << "colord-data is needed";
  for (const fs::path& path : {kSRGB2, kSRGB4, kGray}) {
    const std::string bytes = ReadWholeFile(path);
    CStream stream(128);
    stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ICCProfileHeader header;
    ASSERT_EQ(header.ReadFromStream(stream), 0) << path;
    EXPECT_EQ(std::string(header.description.get()), Description(bytes)) << path;
    // The length leaves out the terminating NUL.
    EXPECT_EQ(header.descriptionLength, Description(bytes).size());
    // The version is the raw 32-bit field at byte 8, with the major version in its top byte, not a
    // plain 2 or 4.
    EXPECT_EQ(ICCProfileHeader::ReadVersion(stream), static_cast<int32_t>(Be32(bytes, 8)));
  }
}

// In the PDF/A mode a page's space with another profile of the same kind
// keeps its profile; the intent carries the one it was given.
TEST_F(IccProfiles, PdfAOutputIntentKeepsTheProfileItWasGiven) {
  // SetUp looks only for the two sRGB profiles, so this one needs its own check.
  if (!fs::exists(kAdobeRGB)) GTEST_SKIP() << kAdobeRGB << " is missing";
  ASSERT_EQ(pdfSetPDFVersion(pdf, 14), 1);
  ASSERT_EQ(pdfAppend(pdf), 1);
  // Both profiles are RGB with three components and differ only in their contents. A link made by
  // kind alone would give the intent the page's profile, or the page the intent's.
  const int32_t rgb = pdfCreateICCBasedColorSpaceA(pdf, kAdobeRGB.c_str());
  ASSERT_GE(rgb, 0);
  Use(rgb);
  const std::string name = Doc().colors.spaces[rgb]->GetResourceName();
  ASSERT_EQ(pdfAddRenderingIntentA(pdf, kSRGB2.c_str()), 0);
  Close();
  const std::string intent = ShowObject(file, std::to_string(ReferenceAfter(CatalogOf(file), "/OutputIntents")));
  const std::string given = ReadWholeFile(kSRGB2);
  EXPECT_EQ(ShowObject(file, std::to_string(ReferenceAfter(intent, "/DestOutputProfile")), true), given);
  EXPECT_NE(intent.find("/OutputCondition (" + Description(given) + ")"), std::string::npos) << intent;
  EXPECT_EQ(ShowObject(file, std::to_string(ProfileOf(name)), true), ReadWholeFile(kAdobeRGB));
}
