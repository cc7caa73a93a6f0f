// The swap file on a file system that fills up while the job runs: what the
// file does not take stays in memory, the caller is warned once, at the page
// where writing first failed, and the job goes on and loses nothing.
//
// The full disk is a small tmpfs mounted on the swap folder in a mount
// namespace of a child process (unshare), and, always, a file size limit
// (RLIMIT_FSIZE with SIGXFSZ ignored) set in a child process: either makes
// the C library's buffered writes fail where they reach the disk, which a
// shim on write() alone would not see. The child is this program again,
// running the disabled case SwapFullDisk.DISABLED_ChildJob.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kestrova.h"
#include "output/pdf_date.h"
#include "security/random_source.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace zizi_test {
namespace {

namespace fs = std::filesystem;

constexpr char kJobVariable[] = "ZIZI_SWAP_FULL_DISK_JOB";
constexpr int32_t kWarning = 0x02000000;
constexpr int32_t kTmpfsBytes = 64 * 1024;

// The jobs, each page with text of its own ("page-007") that no other page
// has. text12: twelve pages of about 1.2 KB of text each, so that the
// 4 KiB left take three of them. images200: 200 pages, each with a 20 x 20
// image of noise (about 1.2 KB deflated). imported: a page of text, then
// three pages that import a page with such an image.
enum class Kind { kText12, kImages200, kImported };

struct Job {
  Kind kind;
  std::string swapDir;  // empty: no swap file
  fs::path out;
  fs::path source;  // the file the imported job imports
};

int PageCount(Kind kind) { return kind == Kind::kText12 ? 12 : kind == Kind::kImages200 ? 200 : 4; }

std::string Token(int page) {
  char text[16];
  std::snprintf(text, sizeof text, "page-%03d", page);
  return text;
}

// Rows of 24-bit pixels, 4-byte aligned, that deflate does not shrink.
std::vector<uint8_t> Noise(int side, uint32_t seed) {
  std::vector<uint8_t> pixels(static_cast<size_t>((side * 3 + 3) / 4 * 4 * side));
  uint32_t state = seed * 2654435761u + 1;
  for (uint8_t& p : pixels) {
    state ^= state << 13, state ^= state >> 17, state ^= state << 5;
    p = static_cast<uint8_t>(state);
  }
  return pixels;
}

struct Told {
  int page;
  int32_t category;
  std::string message;
};

struct Run {
  std::vector<Told> told;
  std::vector<int64_t> swapSize;  // the swap file's size after each page
};

struct CallbackState {
  int page = 0;
  Run* run = nullptr;
};

int32_t Collect(void* data, int32_t, const char* message, int32_t category) {
  auto* state = static_cast<CallbackState*>(data);
  state->run->told.push_back({state->page, category, message});
  return 0;
}

int64_t SwapFileSize(const std::string& dir) {
  int64_t size = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (entry.path().filename().string().rfind("zizi", 0) == 0) size += static_cast<int64_t>(entry.file_size(ec));
  return size;
}

// Runs the job with the clock and the random source fixed, so that two
// runs write the same bytes. between(page) runs after each page.
template <class Between>
Run RunJob(const Job& job, Between&& between) {
  ZADADU::clock_seam::Fix(1700000000);
  ZADADU::random_seam::Fix(17);
  Run run;
  CallbackState state{0, &run};
  PPDF pdf = pdfNewPDF();
  pdfSetOnErrorProc(pdf, &state, Collect);
  EXPECT_EQ(pdfSetCompressionFilter(pdf, 0), 1);
  if (!job.swapDir.empty()) {
    // 1 KB of content in memory, as a user with little memory sets it.
    EXPECT_EQ(pdfSetUseSwapFileEx(pdf, 1, 1, job.swapDir.c_str()), 1);
  }
  EXPECT_EQ(pdfCreateNewPDFA(pdf, job.out.c_str()), 1);
  if (job.kind == Kind::kImported) {
    EXPECT_EQ(pdfOpenImportFileA(pdf, job.source.c_str(), 0, nullptr), 0);
  }
  const int pages = PageCount(job.kind);
  for (int page = 1; page <= pages; ++page) {
    state.page = page;
    EXPECT_EQ(pdfAppend(pdf), 1);
    if (job.kind == Kind::kImages200) {
      const std::vector<uint8_t> noise = Noise(20, static_cast<uint32_t>(page));
      EXPECT_GE(pdfInsertRawImage(pdf, noise.data(), 24, 0, 20, 20, 50, 500, 100, 100), 0) << page;
    } else if (job.kind == Kind::kImported && page > 1) {
      EXPECT_GE(pdfImportPageEx(pdf, page - 1, 1.0, 1.0), 0) << page;
    }
    EXPECT_GE(pdfSetFontA(pdf, "Helvetica", 0, 9, 0, 2), 0);
    const int lines = job.kind == Kind::kText12 ? 29 : 1;
    for (int line = 0; line < lines; ++line) {
      const std::string text = Token(page) + " line " + std::to_string(line);
      EXPECT_EQ(pdfWriteTextA(pdf, 50, 100 + line * 12, text.c_str()), 1);
    }
    EXPECT_EQ(pdfEndPage(pdf), 1) << page;
    if (!job.swapDir.empty()) run.swapSize.push_back(SwapFileSize(job.swapDir));
    between(page);
  }
  state.page = pages + 1;
  EXPECT_EQ(pdfCloseFile(pdf), 1);
  pdfDeletePDF(pdf);
  ZADADU::random_seam::Reset();
  ZADADU::clock_seam::Reset();
  return run;
}

// The file system that fills up: "tmpfs" (the swap folder is a 64 KiB
// tmpfs) or "limit" (a file size limit).
struct Filler {
  std::string name;
  std::vector<std::string> prefix;  // what runs the child in its namespace
};

// unshare with a user namespace, else (root without it) a mount namespace
// alone; none where neither may mount.
const std::vector<std::string>* TmpfsPrefix() {
  static const std::vector<std::string>* prefix = [] {
    const fs::path probe = ScratchDir() / "tmpfs-probe";
    fs::create_directories(probe);
    for (const char* flags : {"-rm", "-m"}) {
      const std::vector<std::string> p = {"unshare", flags, "sh", "-c",
                                          "mount -t tmpfs -o size=64k zizi-swap \"$0\" && exec \"$@\""};
      std::vector<std::string> argv = p;
      argv.insert(argv.end(), {probe.string(), "true"});
      if (RunTool(argv).status == 0) return new std::vector<std::string>(p);
    }
    return static_cast<std::vector<std::string>*>(nullptr);
  }();
  return prefix;
}

std::vector<Filler> Fillers() {
  std::vector<Filler> fillers;
  if (const std::vector<std::string>* prefix = TmpfsPrefix())
    fillers.push_back({"tmpfs", *prefix});
  else
    std::printf("No tmpfs can be mounted here (unshare fails): the file size limit alone fills the disk.\n");
  fillers.push_back({"limit", {}});
  return fillers;
}

// A job on a disk with `free` bytes left under the swap folder (a tmpfs
// takes whole 4 KiB blocks: it keeps free rounded down to them), given
// back after page backAfter (0: never).
struct FullDisk {
  Kind kind;
  int32_t free;
  int backAfter;
  int firstFailure;       // the page where writing first fails; 0: as it comes
  const char* operation;  // the operation of that page that tells it
};

const char* KindName(Kind kind) {
  return kind == Kind::kText12 ? "text12" : kind == Kind::kImages200 ? "images200" : "imported";
}

// The child's side: the job, the disk filled and given back, what it saw.
// Fields: kind, filler, free, backAfter, swap folder, output, source, report.
void RunChildJob(const std::string& spec) {
  std::vector<std::string> f;
  std::istringstream in(spec);
  for (std::string field; std::getline(in, field, '\t');) f.push_back(field);
  ASSERT_EQ(f.size(), 8u) << spec;
  Job job{f[0] == "text12" ? Kind::kText12 : f[0] == "images200" ? Kind::kImages200 : Kind::kImported, f[4], f[5],
          f[6]};
  const bool tmpfs = f[1] == "tmpfs";
  const int32_t free = std::stoi(f[2]);
  const int backAfter = std::stoi(f[3]);
  const fs::path filler = fs::path(job.swapDir) / "filler";
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto giveBack = [&] {
    if (tmpfs)
      fs::remove(filler);
    else
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  };
  if (tmpfs) {
    std::ofstream(filler, std::ios::binary) << std::string(kTmpfsBytes - free / 4096 * 4096, 'x');
    ASSERT_EQ(fs::file_size(filler), static_cast<uintmax_t>(kTmpfsBytes - free / 4096 * 4096)) << "tmpfs too small";
    // The tmpfs holds no more.
    std::ofstream more(fs::path(job.swapDir) / "more", std::ios::binary);
    more << std::string(4096 + 1, 'x') << std::flush;
    ASSERT_TRUE(more.fail());
    more.close();
    fs::remove(fs::path(job.swapDir) / "more");
  } else {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = static_cast<rlim_t>(free);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  }
  const Run run = RunJob(job, [&](int page) {
    if (page == backAfter) giveBack();
    // The written file needs room too: under a size limit it is given
    // before pdfCloseFile (the swap file is written no more by then).
    if (!tmpfs && page == PageCount(job.kind)) giveBack();
  });
  std::ofstream report(f[7]);
  for (const Told& t : run.told) report << "told\t" << t.page << '\t' << t.category << '\t' << t.message << '\n';
  for (size_t i = 0; i < run.swapSize.size(); ++i) report << "size\t" << i + 1 << '\t' << run.swapSize[i] << '\n';
}

// The job without a swap file, and with one on a disk with space enough.
struct Reference {
  std::string withoutSwap;
  std::string withSwap;
  std::vector<int64_t> swapSize;  // the swap file's size after each page, with space enough
};

Reference References(Kind kind, const fs::path& source) {
  const std::string name = KindName(kind);
  Job none{kind, "", ScratchDir() / (name + "-no-swap.pdf"), source};
  const Run plain = RunJob(none, [](int) {});
  EXPECT_TRUE(plain.told.empty()) << plain.told.front().message;
  const fs::path dir = ScratchDir() / (name + "-swap-roomy");
  fs::create_directories(dir);
  Job roomy{kind, dir.string(), ScratchDir() / (name + "-swap-roomy.pdf"), source};
  const Run swapped = RunJob(roomy, [](int) {});
  EXPECT_TRUE(swapped.told.empty()) << swapped.told.front().message;
  EXPECT_GT(swapped.swapSize.back(), 0) << "nothing went to the swap file";
  return {ReadWholeFile(none.out), ReadWholeFile(roomy.out), swapped.swapSize};
}

// A file whose pages 1 to 3 each hold a 20 x 20 image of noise and the text
// "source-N", written without a swap file.
fs::path ImportSource() {
  const fs::path path = ScratchDir() / "swap-import-source.pdf";
  PPDF pdf = pdfNewPDF();
  EXPECT_EQ(pdfSetCompressionFilter(pdf, 0), 1);
  EXPECT_EQ(pdfCreateNewPDFA(pdf, path.c_str()), 1);
  for (int page = 1; page <= 3; ++page) {
    EXPECT_EQ(pdfAppend(pdf), 1);
    const std::vector<uint8_t> noise = Noise(20, static_cast<uint32_t>(1000 + page));
    EXPECT_GE(pdfInsertRawImage(pdf, noise.data(), 24, 0, 20, 20, 300, 500, 100, 100), 0);
    EXPECT_GE(pdfSetFontA(pdf, "Helvetica", 0, 9, 0, 2), 0);
    EXPECT_EQ(pdfWriteTextA(pdf, 300, 450, ("source-" + std::to_string(page)).c_str()), 1);
    EXPECT_EQ(pdfEndPage(pdf), 1);
  }
  EXPECT_EQ(pdfCloseFile(pdf), 1);
  pdfDeletePDF(pdf);
  return path;
}

// Every page of the file shows its own text and no other page's.
void ExpectEachPageItsOwn(const fs::path& pdf, int pages) {
  const ToolResult text = RunTool({"pdftotext", "-layout", pdf.string(), "-"});
  ASSERT_EQ(text.status, 0) << text.output;
  std::vector<std::string> byPage;
  std::istringstream in(text.output);
  for (std::string page; std::getline(in, page, '\f');) byPage.push_back(page);
  ASSERT_GE(byPage.size(), static_cast<size_t>(pages));
  for (int page = 1; page <= pages; ++page) {
    const std::string& seen = byPage[static_cast<size_t>(page - 1)];
    EXPECT_NE(seen.find(Token(page)), std::string::npos) << "page " << page << " lost its text:\n" << seen;
    for (size_t at = seen.find("page-"); at != std::string::npos; at = seen.find("page-", at + 1))
      EXPECT_EQ(seen.compare(at, 8, Token(page)), 0) << "page " << page << " shows " << seen.substr(at, 8);
  }
}

void RunOnFullDisk(const FullDisk& c) {
  if (!HaveTool("pdftotext") || !HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils or qpdf are not installed";
  const std::string name = KindName(c.kind);
  const fs::path source = c.kind == Kind::kImported ? ImportSource() : fs::path();
  const Reference reference = References(c.kind, source);
  EXPECT_TRUE(reference.withSwap == reference.withoutSwap) << "a swap file with space enough changed the file";
  const fs::path self = fs::read_symlink("/proc/self/exe");
  for (const Filler& filler : Fillers()) {
    SCOPED_TRACE(filler.name);
    const std::string stem = name + "-full-" + filler.name + "-back" + std::to_string(c.backAfter);
    const fs::path dir = ScratchDir() / (stem + "-swap");
    fs::create_directories(dir);
    const fs::path out = ScratchDir() / (stem + ".pdf");
    const fs::path report = ScratchDir() / (stem + ".txt");
    const std::string spec = name + "\t" + filler.name + "\t" + std::to_string(c.free) + "\t" +
                             std::to_string(c.backAfter) + "\t" + dir.string() + "\t" + out.string() + "\t" +
                             source.string() + "\t" + report.string();
    std::vector<std::string> argv = filler.prefix;
    if (!argv.empty()) argv.push_back(dir.string());
    for (const std::string& a : {std::string("env"), std::string(kJobVariable) + "=" + spec, self.string(),
                                 std::string("--gtest_filter=SwapFullDisk.DISABLED_ChildJob"),
                                 std::string("--gtest_also_run_disabled_tests")})
      argv.push_back(a);
    const ToolResult child = RunTool(argv);
    ASSERT_EQ(child.status, 0) << child.output;
    ASSERT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;

    std::vector<Told> told;
    std::vector<int64_t> sizes;
    std::ifstream lines(report);
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> f;
      std::istringstream fields(line);
      for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
      if (f.size() == 4 && f[0] == "told") told.push_back({std::stoi(f[1]), std::stoi(f[2]), f[3]});
      if (f.size() == 3 && f[0] == "size") sizes.push_back(std::stoll(f[2]));
    }
    // Writing first fails at the first page whose bytes pass the room left,
    // by the sizes the file takes with space enough.
    const int32_t room = filler.name == "tmpfs" ? c.free / 4096 * 4096 : c.free;
    int first = 1;
    while (first <= PageCount(c.kind) && reference.swapSize[first - 1] <= room) ++first;
    ASSERT_LE(first, PageCount(c.kind)) << "the job never fills the disk";
    if (c.firstFailure != 0) {
      EXPECT_EQ(first, c.firstFailure);
    }
    ASSERT_EQ(told.size(), 1u) << (told.empty() ? "nothing told" : told[1].message);
    EXPECT_EQ(told[0].page, first);
    EXPECT_EQ(told[0].category, kWarning);
    EXPECT_EQ(told[0].message, std::string(c.operation) + ": Cannot write buffer to temp file!");
    // Up to that page the file grew as it does with space enough, from
    // then on it grew no more.
    ASSERT_EQ(sizes.size(), reference.swapSize.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
      const size_t last = i + 1 < static_cast<size_t>(first) ? i : static_cast<size_t>(first) - 2;
      EXPECT_EQ(sizes[i], first > 1 ? reference.swapSize[last] : 0) << "after page " << i + 1;
    }

    const ToolResult check = QpdfCheck(out);
    EXPECT_EQ(check.status, 0) << check.output;
    ExpectEachPageItsOwn(out, PageCount(c.kind));
    EXPECT_TRUE(ReadWholeFile(out) == reference.withoutSwap) << "the file differs from the job without a swap file";
  }
}

// 4 KiB left take pages 1 to 3; page 4 does not fit, and the space given
// back after page 5 must not let a later page take an earlier one's place.
TEST(SwapFullDisk, TwelvePagesSpaceBackInTheMiddle) { RunOnFullDisk({Kind::kText12, 4096, 5, 4, "EndPage"}); }

// The same twelve pages on a disk that stays full.
TEST(SwapFullDisk, TwelvePagesSpaceNeverBack) { RunOnFullDisk({Kind::kText12, 4096, 0, 4, "EndPage"}); }

// 1 KB left, never given back: the first image already fails, and 199 more
// pages with images go on in memory, told once.
TEST(SwapFullDisk, TwoHundredPagesWithImagesSpaceNeverBack) {
  RunOnFullDisk({Kind::kImages200, 1024, 0, 1, "InsertRawImage"});
}

// Page 1 stays in memory; the image page 2 imports is the first write.
TEST(SwapFullDisk, ImportedImagesSpaceNeverBack) { RunOnFullDisk({Kind::kImported, 1024, 0, 2, "ImportPageEx"}); }

// The child process's job, run by the tests above only.
TEST(SwapFullDisk, DISABLED_ChildJob) {
  const char* spec = std::getenv(kJobVariable);
  ASSERT_NE(spec, nullptr) << "run by the SwapFullDisk tests only";
  RunChildJob(spec);
}

}  // namespace
}  // namespace zizi_test
