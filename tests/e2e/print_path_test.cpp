// The print road driven by a C caller (print_path_client.c) through the
// library loaded at run time: generated pages, every corpus metafile as a
// job of its own, all of them as one job, and the damaged ones. Each file
// passes qpdf's check, a page is turned exactly when its measured
// rectangle's right coordinate is not smaller than its bottom, and pages
// whose content paints do not render blank.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/c_client.h"
#include "support/emf_writer.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace fs = std::filesystem;
using zizi_test::RunTool;
using zizi_test::ToolResult;

namespace {

struct PageLine {
  int rect[4] = {};
  bool turned = false;
  double width = 0, height = 0;
  bool inserted = false;
};

struct Job {
  int exitStatus = -1;  // -1: killed by a signal
  std::vector<PageLine> pages;
  std::string output;
};

// The client, compiled once as C99 against the exported header.
const fs::path& Client() {
  static const fs::path program = [] {
    const fs::path out = zizi_test::ScratchDir() / "print_path_client";
    return zizi_test::CompileCClient("tests/e2e/print_path_client.c", out).status == 0 ? out : fs::path();
  }();
  return program;
}

Job RunJob(const fs::path& pdf, const std::vector<fs::path>& metafiles) {
  std::vector<std::string> args = {pdf.string()};
  for (const fs::path& m : metafiles) args.push_back(m.string());
  const ToolResult r = zizi_test::RunCClient(Client(), args);
  Job job;
  job.output = r.output;
  job.exitStatus = r.status;
  std::istringstream lines(r.output);
  std::string line;
  while (std::getline(lines, line)) {
    PageLine p;
    int n = 0, turned = 0, inserted = 0;
    if (std::sscanf(line.c_str(), "page %d rect %d %d %d %d turned %d size %lf %lf insert %d", &n, &p.rect[0],
                    &p.rect[1], &p.rect[2], &p.rect[3], &turned, &p.width, &p.height, &inserted) == 9) {
      p.turned = turned != 0;
      p.inserted = inserted != 0;
      job.pages.push_back(p);
    }
  }
  return job;
}

// The /Rotate of every page, from pdfinfo.
std::vector<int> Rotations(const fs::path& pdf, int pages) {
  const ToolResult r = RunTool({"pdfinfo", "-f", "1", "-l", std::to_string(pages), pdf.string()});
  std::vector<int> out;
  const std::regex rot("Page +\\d+ rot: +(\\d+)");
  for (auto it = std::sregex_iterator(r.output.begin(), r.output.end(), rot); it != std::sregex_iterator(); ++it)
    out.push_back(std::stoi((*it)[1].str()));
  return out;
}

struct ContentFacts {
  bool paints = false;    // with something other than white
  bool balanced = true;   // every "Q" closes a "q", and all are closed
};

// What a page's content does: whether a fill or stroke operator paints
// with a colour (tracked through "q" and "Q") that is not white, or a
// shading or XObject is painted; and whether its saves are balanced.
ContentFacts Examine(const std::string& content) {
  ContentFacts facts;
  struct Colors {
    bool fillWhite = false, strokeWhite = false;
  };
  std::vector<Colors> stack(1);
  std::istringstream lines(content);
  std::string line;
  auto white = [](const std::string& operands, bool cmyk) {
    std::istringstream in(operands);
    double v;
    bool all = true;
    int n = 0;
    while (in >> v) {
      all = all && (cmyk ? v == 0 : v == 1);
      ++n;
    }
    return n > 0 && all;
  };
  while (std::getline(lines, line)) {
    const size_t space = line.rfind(' ');
    const std::string op = space == std::string::npos ? line : line.substr(space + 1);
    const std::string operands = space == std::string::npos ? "" : line.substr(0, space);
    Colors& c = stack.back();
    if (op == "q") {
      stack.push_back(c);
    } else if (op == "Q") {
      if (stack.size() == 1) facts.balanced = false;
      else stack.pop_back();
    } else if (op == "g" || op == "rg") {
      c.fillWhite = white(operands, false);
    } else if (op == "k") {
      c.fillWhite = white(operands, true);
    } else if (op == "G" || op == "RG") {
      c.strokeWhite = white(operands, false);
    } else if (op == "K") {
      c.strokeWhite = white(operands, true);
    } else if (op == "scn" || op == "sc") {
      c.fillWhite = false;
    } else if (op == "SCN" || op == "SC") {
      c.strokeWhite = false;
    } else if (op == "f" || op == "f*" || op == "F") {
      facts.paints = facts.paints || !c.fillWhite;
    } else if (op == "S" || op == "s") {
      facts.paints = facts.paints || !c.strokeWhite;
    } else if (op == "B" || op == "B*" || op == "b" || op == "b*") {
      facts.paints = facts.paints || !c.fillWhite || !c.strokeWhite;
    } else if (op == "sh" || op == "Do") {
      facts.paints = true;
    }
  }
  facts.balanced = facts.balanced && stack.size() == 1;
  return facts;
}

// Every page's content facts, from the file rewritten by qpdf with its
// content streams uncompressed.
std::vector<ContentFacts> ExaminePages(const fs::path& pdf) {
  const std::string qdf = zizi_test::QpdfObjects(pdf);
  std::vector<ContentFacts> out;
  size_t at = qdf.find("%% Contents for page ");
  while (at != std::string::npos) {
    const size_t next = qdf.find("%% Contents for page ", at + 1);
    const size_t begin = qdf.find("stream\n", at);
    const size_t stop = qdf.find("endstream", at);
    out.push_back(begin < stop ? Examine(qdf.substr(begin + 7, stop - begin - 7)) : ContentFacts{});
    at = next;
  }
  return out;
}

bool Blank(const zizi_test::Pixels& p) {
  return std::all_of(p.rgb.begin(), p.rgb.end(), [](uint8_t v) { return v >= 250; });
}

// Checks a finished job: its file, the turn rule on every page, balanced
// saves, and that painting pages show something (only the first three
// unless renderAll).
void CheckJob(const fs::path& pdf, const Job& job, size_t expectedPages, bool renderAll) {
  ASSERT_EQ(job.exitStatus, 0) << job.output;
  ASSERT_EQ(job.pages.size(), expectedPages) << job.output;
  const ToolResult check = zizi_test::QpdfCheck(pdf);
  ASSERT_EQ(check.status, 0) << check.output;
  const std::vector<int> rotations = Rotations(pdf, static_cast<int>(expectedPages));
  ASSERT_EQ(rotations.size(), expectedPages);
  const std::vector<ContentFacts> facts = ExaminePages(pdf);
  ASSERT_EQ(facts.size(), expectedPages);
  for (size_t i = 0; i < expectedPages; ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    const PageLine& p = job.pages[i];
    EXPECT_EQ(p.turned, p.rect[2] >= p.rect[3]);
    EXPECT_EQ(rotations[i], p.turned ? 90 : 0);
    // The open page reports its turned size.
    EXPECT_EQ(p.width, p.turned ? 842 : 595);
    EXPECT_EQ(p.height, p.turned ? 595 : 842);
    EXPECT_TRUE(facts[i].balanced);
    if (facts[i].paints && (renderAll || i < 3)) {
      EXPECT_FALSE(Blank(zizi_test::RenderPage(pdf, static_cast<int>(i) + 1, 12))) << "a painting page is blank";
    }
  }
}

std::vector<fs::path> CorpusFiles(const char* folder) {
  std::vector<fs::path> files;
  const fs::path dir = zizi_test::SharedDir() / "corpus" / folder;
  if (!fs::is_directory(dir)) return files;
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

class PrintPath : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!zizi_test::HaveTool("qpdf") || !zizi_test::HaveTool("pdfinfo") || !zizi_test::HaveTool("pdftoppm"))
      GTEST_SKIP() << "qpdf and poppler-utils are needed";
    ASSERT_FALSE(Client().empty()) << "the C client did not compile";
  }
};

// A page-sized picture of w x h units with a black frame and a filled
// square, written to the scratch folder.
fs::path Picture(const std::string& name, int32_t w, int32_t h) {
  zizi_test::EmfHeaderSpec spec;
  spec.bounds = {0, 0, w - 1, h - 1};
  spec.frame = {0, 0, w * 254 / 10, h * 254 / 10};
  spec.devicePx[0] = w;
  spec.devicePx[1] = h;
  spec.deviceMm[0] = w * 254 / 1000;
  spec.deviceMm[1] = h * 254 / 1000;
  spec.handles = 2;
  zizi_test::EmfWriter emf(spec);
  emf.CreatePen(1, 0, 8, 0x000000).Select(1).Select(0x80000005u);  // NULL_BRUSH
  emf.Rectangle(10, 10, w - 10, h - 10).Select(0x80000004u);        // BLACK_BRUSH
  emf.Rectangle(w / 4, h / 4, w / 2, h / 2).Eof();
  const fs::path path = zizi_test::ScratchDir() / name;
  emf.WriteTo(path);
  return path;
}

}  // namespace

TEST_F(PrintPath, GeneratedPortraitAndLandscapePages) {
  const fs::path pdf = zizi_test::ScratchDir() / "generated.pdf";
  const std::vector<fs::path> pages = {Picture("tall.emf", 600, 800), Picture("wide.emf", 800, 600),
                                       Picture("square.emf", 700, 700)};
  const Job job = RunJob(pdf, pages);
  CheckJob(pdf, job, pages.size(), true);
  ASSERT_EQ(job.pages.size(), 3u);
  EXPECT_FALSE(job.pages[0].turned);
  EXPECT_TRUE(job.pages[1].turned);
  EXPECT_TRUE(job.pages[2].turned);  // right equals bottom
  for (const PageLine& p : job.pages) EXPECT_TRUE(p.inserted);
  EXPECT_EQ(job.output.find("report"), std::string::npos) << job.output;

  // The square sits a quarter in from the top-left corner of the page as
  // it is shown, turned or not.
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE(page);
    const zizi_test::Pixels p = zizi_test::RenderPage(pdf, page, 36);
    const uint8_t* inside = p.At(p.width * 3 / 8, p.height * 3 / 8);
    const uint8_t* outside = p.At(p.width * 3 / 4, p.height * 3 / 4);
    EXPECT_LT(inside[0], 64);
    EXPECT_GT(outside[0], 200);
  }
  const ToolResult info = RunTool({"pdfinfo", pdf.string()});
  EXPECT_NE(info.output.find("Producer:        ZER Evirazo\n"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Creator:         Paperlark\n"), std::string::npos) << info.output;
}

// One job per corpus file, in shards that CTest runs as tests of their own,
// so that no single test runs the whole corpus on a slow machine.
constexpr int kCorpusShards = 8;

class PrintPathCorpus : public PrintPath, public ::testing::WithParamInterface<int> {};

TEST_P(PrintPathCorpus, EveryCorpusMetafileAsAJobOfItsOwn) {
  const std::vector<fs::path> files = CorpusFiles("emf");
  if (files.empty()) GTEST_SKIP() << "no corpus under " << zizi_test::SharedDir();
  for (size_t i = static_cast<size_t>(GetParam()); i < files.size(); i += kCorpusShards) {
    const fs::path& file = files[i];
    SCOPED_TRACE(file.filename().string());
    const fs::path pdf = zizi_test::ScratchDir() / (file.stem().string() + ".pdf");
    const Job job = RunJob(pdf, {file});
    CheckJob(pdf, job, 1, true);
    fs::remove(pdf);
  }
}

INSTANTIATE_TEST_SUITE_P(Shard, PrintPathCorpus, ::testing::Range(0, kCorpusShards));

TEST_F(PrintPath, AllCorpusMetafilesAsOneJob) {
  const std::vector<fs::path> files = CorpusFiles("emf");
  if (files.empty()) GTEST_SKIP() << "no corpus under " << zizi_test::SharedDir();
  const fs::path pdf = zizi_test::ScratchDir() / "all.pdf";
  const Job job = RunJob(pdf, files);
  CheckJob(pdf, job, files.size(), false);
  const ToolResult info = RunTool({"pdfinfo", pdf.string()});
  EXPECT_NE(info.output.find("Pages:           " + std::to_string(files.size()) + "\n"), std::string::npos)
      << info.output;
}

TEST_F(PrintPath, DamagedMetafilesNeverCrashTheJob) {
  const std::vector<fs::path> files = CorpusFiles("emf-corrupted");
  if (files.empty()) GTEST_SKIP() << "no corpus under " << zizi_test::SharedDir();
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const fs::path pdf = zizi_test::ScratchDir() / ("bad-" + file.stem().string() + ".pdf");
    const Job job = RunJob(pdf, {file});
    // A damaged page is reported and the job goes on to a sound file.
    ASSERT_EQ(job.exitStatus, 0) << job.output;
    ASSERT_EQ(job.pages.size(), 1u) << job.output;
    if (!job.pages[0].inserted) {
      // Reported, or drawn as the page's one bitmap, which is no error.
      const std::string images = RunTool({"pdfimages", "-list", pdf.string()}).output;
      const bool pageBitmap = std::count(images.begin(), images.end(), '\n') == 3;
      EXPECT_TRUE(job.output.find("report") != std::string::npos || pageBitmap) << job.output << images;
    }
    const ToolResult check = zizi_test::QpdfCheck(pdf);
    EXPECT_EQ(check.status, 0) << check.output;
    for (const ContentFacts& facts : ExaminePages(pdf)) EXPECT_TRUE(facts.balanced);
  }
}
