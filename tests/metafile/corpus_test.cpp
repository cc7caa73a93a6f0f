// Real metafiles: the spooled corpus, its corrupted files and cut copies
// load and walk without a crash, a hang or a leak.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

#include "metafile/emf_test_util.h"
#include "support/test_paths.h"

using namespace ZADADU;
namespace fs = std::filesystem;

namespace {

// A folder that is missing or can't be opened leaves the iterator at its end through the error
// code, so the list comes back empty instead of an exception; callers assert on that where an
// empty loop would pass unnoticed.
std::vector<fs::path> CorpusFiles(const char* folder) {
  std::vector<fs::path> files;
  const fs::path dir = zizi_test::SharedDir() / "corpus" / folder;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.is_regular_file()) files.push_back(e.path());
  // Directory order is unspecified. Sorting gives each index a fixed file, which the seeded draw
  // in CutFilesLoadAndWalk needs to repeat its picks.
  std::sort(files.begin(), files.end());
  return files;
}

// Reads unformatted, so whitespace bytes are kept; a file that can't be opened gives an empty
// vector.
std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Loads the file by name and walks it with the debug traces on.
EngineResult LoadAndWalkFile(const fs::path& p, EngineResult* load) {
  // Declared before the converter that gets its address, so it is destroyed after it.
  CStream content(1024);
  CEMFConverter conv(nullptr, nullptr, 0, 0, kMcDebug, nullptr, nullptr, &content);
  *load = conv.LoadFile(p.c_str(), nullptr, 595, 842);
  // A negative loading code becomes the result and the walk is skipped; the caller can tell the
  // two stages apart through load.
  if (*load < 0) return *load;
  return conv.Convert(0, 4.0);
}

}  // namespace

TEST(MetafileCorpus, EveryFileMeasuresFromItsFirst100Bytes) {
  if (!zizi_test::HaveCorpus()) GTEST_SKIP() << "no shared corpus at " << zizi_test::SharedDir();
  const auto files = CorpusFiles("emf");
  ASSERT_FALSE(files.empty());
  for (const fs::path& p : files) {
    // Measuring needs no content stream: nothing is converted here.
    CEMFConverter conv(nullptr, nullptr, 0, 0, 0, nullptr, nullptr, nullptr);
    int32_t rect[4];
    EXPECT_EQ(conv.GetFileBounds(p.c_str(), rect), 0) << p;
    EXPECT_EQ(conv.GetMetafileSize(), 100u) << p;
    // Strict comparisons, so an empty or inverted rectangle fails too.
    EXPECT_LT(rect[0], rect[2]) << p;
    EXPECT_LT(rect[1], rect[3]) << p;
  }
}

TEST(MetafileCorpus, EveryFileWalksToTheEnd) {
  if (!zizi_test::HaveCorpus()) GTEST_SKIP() << "no shared corpus at " << zizi_test::SharedDir();
  for (const fs::path& p : CorpusFiles("emf")) {
    EngineResult load = 0;
    EXPECT_EQ(LoadAndWalkFile(p, &load), 0) << p;
  }
}

TEST(MetafileCorpus, CorruptedFilesEndWithACodeOrCleanly) {
  if (!zizi_test::HaveCorpus()) GTEST_SKIP() << "no shared corpus at " << zizi_test::SharedDir();
  const auto files = CorpusFiles("emf-corrupted");
  ASSERT_FALSE(files.empty());
  for (const fs::path& p : files) {
    EngineResult load = 0;
    const EngineResult r = LoadAndWalkFile(p, &load);
    // Only the loading codes or the walk's clean end are expected.
    EXPECT_TRUE(r == 0 || r == kMetafileTooShort || r == kUnknownMetafile ||
                r == kWmfNotConverted || r == kOutOfMemory)
        << p << " gave " << r;
  }
}

TEST(MetafileCorpus, CutFilesLoadAndWalk) {
  if (!zizi_test::HaveCorpus()) GTEST_SKIP() << "no shared corpus at " << zizi_test::SharedDir();
  const auto files = CorpusFiles("emf");
  ASSERT_FALSE(files.empty());
  // The fixed seed repeats the same files and cuts on every run over an unchanged corpus.
  std::mt19937 random(20141202);
  for (int i = 0; i < 40; ++i) {
    const fs::path& p = files[random() % files.size()];
    std::vector<uint8_t> bytes = ReadAll(p);
    // The + 1 makes both ends possible: a file of 300 bytes is cut anywhere from 0 (nothing left)
    // to 300 (whole).
    const size_t cut = random() % (bytes.size() + 1);
    bytes.resize(cut);
    const auto run = zizi_test::LoadAndWalk(bytes);
    // At 99 bytes loading must refuse the file; from 100 on, even a cut inside a record must still
    // end the walk with 0.
    if (cut < 100)
      EXPECT_EQ(run.load, kMetafileTooShort) << p << " cut at " << cut;
    else
      EXPECT_EQ(run.convert, 0) << p << " cut at " << cut;
  }
}
