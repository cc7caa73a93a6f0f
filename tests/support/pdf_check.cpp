/*
 * Runs the installed PDF tools as child processes and turns what they print or write into strings,
 * numbers or pixels. The path to a tool leads through RunTool, which hands back the exit status
 * and the merged output; the page renderers instead read an image that the tool left in the
 * scratch folder. The stray byte scan works without a tool, by walking the classic cross-reference
 * sections in the file's bytes. Temporary files get their names from one shared counter, while
 * files named by the caller are simply overwritten.
 */
#include "support/pdf_check.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

#include "support/test_paths.h"

namespace zizi_test {

namespace {

// Atomic, so that threads asking for a name at the same moment still get different numbers.
std::atomic<int> scratchCounter{0};

// Makes a name only, no file: stem "check" in process 812 at count 5 gives "check812-5.pdf". The
// process id keeps test programs that run side by side apart.
std::filesystem::path ScratchName(const char* stem, const char* extension) {
  return ScratchDir() / (std::string(stem) + std::to_string(getpid()) + "-" + std::to_string(++scratchCounter) +
                         extension);
}

}  // namespace

// Forks, points the child's three standard streams at the input file and a pipe, and collects the
// output until the pipe closes. A program that cannot be started shows as status 127, from the
// child; -1 means that the pipe or fork failed or that a signal ended the tool.
ToolResult RunTool(const std::vector<std::string>& argv, const std::string& input) {
  ToolResult result;
  // Input goes through a temporary file so that a tool that does not read
  // it never blocks the test.
  std::filesystem::path inputFile = ScratchName("stdin", ".bin");
  {
    // The inner block destroys the stream, and so flushes it, before the child opens the file.
    std::ofstream f(inputFile, std::ios::binary);
    f << input;
  }
  // Built before the fork: the child of a process with threads may not
  // allocate (the allocator's lock may be held by a thread that is gone).
  std::vector<char*> args;
  // The pointers borrow argv's strings, which outlive the call; execvp's signature wants char* but
  // it does not change them.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return result;
  const pid_t child = fork();
  if (child < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return result;
  }
  if (child == 0) {
    const int in = open(inputFile.c_str(), O_RDONLY);
    if (in >= 0) dup2(in, 0);
    // Both output streams share one pipe, so warnings land among the regular output in the order
    // they were written.
    dup2(pipeFds[1], 1);
    dup2(pipeFds[1], 2);
    close(pipeFds[0]);
    execvp(args[0], args.data());
    // _exit rather than exit: the child is a copy of the test process and must not run its exit
    // handlers or flush its buffered output a second time.
    _exit(127);
  }
  // The parent has to give up its own write end, or read would never report the end of the output.
  close(pipeFds[1]);
  char buffer[65536];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  // Waiting comes after reading to the end; the other way round, a tool that fills the pipe would
  // block and never exit.
  waitpid(child, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::filesystem::remove(inputFile);
  return result;
}

// The name goes into the shell line unquoted, so it must be a plain program name.
bool HaveTool(const char* name) {
  return RunTool({"sh", "-c", std::string("command -v ") + name + " >/dev/null"}).status == 0;
}

std::filesystem::path WriteScratchFile(const std::string& name, const std::string& bytes) {
  std::filesystem::path path = ScratchDir() / name;
  std::ofstream f(path, std::ios::binary);
  f << bytes;
  return path;
}

// A file that cannot be opened reads as an empty string, which TakePpm relies on when a render
// produced nothing.
std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string QpdfEncrypted(const std::string& bytes, const std::string& name, const std::vector<std::string>& args) {
  const std::filesystem::path plain = WriteScratchFile(name + "-plain.pdf", bytes);
  const std::filesystem::path encrypted = ScratchDir() / (name + "-encrypted.pdf");
  std::vector<std::string> argv = {"qpdf", "--allow-weak-crypto"};
  // The caller's args stand before the file names, so their closing "--" ends the encryption
  // options in time.
  argv.insert(argv.end(), args.begin(), args.end());
  argv.insert(argv.end(), {plain.string(), encrypted.string()});
  const ToolResult made = RunTool(argv);
  EXPECT_LE(made.status, 3) << made.output;
  return ReadWholeFile(encrypted);
}

namespace {

// The offsets a classic cross-reference section at pos lists for objects in
// use, and the offset of the section it continues (/Prev), or -1.
int64_t ReadXrefSection(const std::string& bytes, size_t pos, std::vector<size_t>* offsets) {
  // A cross-reference stream begins with an object number instead of "xref", so the walk ends
  // there.
  if (bytes.compare(pos, 4, "xref") != 0) return -1;
  size_t at = pos + 4;
  for (;;) {
    while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
    if (at >= bytes.size() || !std::isdigit(static_cast<unsigned char>(bytes[at]))) break;
    char* end = nullptr;
    // The subsection's first object number is read only to step over it; the count behind it
    // matters.
    std::strtoll(bytes.c_str() + at, &end, 10);
    const long long count = std::strtoll(end, &end, 10);
    at = static_cast<size_t>(end - bytes.c_str());
    while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
    // Entries are 20 bytes each: in "0000000015 00000 n " plus its line end, byte 17 is the "n"
    // and the leading digits give 15. The size test stops a count that promises more entries than
    // the file holds.
    for (long long i = 0; i < count && at + 20 <= bytes.size(); ++i, at += 20)
      if (bytes[at + 17] == 'n') offsets->push_back(std::strtoull(bytes.c_str() + at, nullptr, 10));
  }
  if (bytes.compare(at, 7, "trailer") != 0) return -1;
  const size_t prev = bytes.find("/Prev", at);
  const size_t trailerEnd = bytes.find("startxref", at);
  // A /Prev behind the next "startxref" belongs to a later trailer, not to this section.
  if (prev == std::string::npos || prev > trailerEnd) return -1;
  return std::strtoll(bytes.c_str() + prev + 5, nullptr, 10);
}

}  // namespace

std::string StrayBytesBetweenObjects(const std::string& bytes) {
  const size_t startxref = bytes.rfind("startxref");
  if (startxref == std::string::npos) return "";
  std::vector<size_t> offsets;
  int64_t section = std::strtoll(bytes.c_str() + startxref + 9, nullptr, 10);
  // The hop limit ends a /Prev chain that loops; a result of -1 or 0 ends it normally.
  for (int hops = 0; section > 0 && static_cast<size_t>(section) < bytes.size() && hops < 16; ++hops) {
    // The section's own start is checked like an object's, since it too must follow "endobj" or
    // "%%EOF".
    offsets.push_back(static_cast<size_t>(section));
    section = ReadXrefSection(bytes, static_cast<size_t>(section), &offsets);
  }
  std::sort(offsets.begin(), offsets.end());
  // Everything after the first object follows an object's "endobj" or a
  // trailer's "%%EOF" across white space alone; qpdf would read a NUL there
  // as white space too.
  for (size_t i = 1; i < offsets.size(); ++i) {
    // Steps back from the offset over spaces and line ends. With "endobj", a line feed and a NUL
    // before the object, it stops at once on the NUL and reports 0x0. An offset past the file's
    // end is clamped to it.
    size_t at = std::min(offsets[i], bytes.size());
    while (at > 0 && (bytes[at - 1] == ' ' || bytes[at - 1] == '\r' || bytes[at - 1] == '\n')) --at;
    if ((at >= 6 && bytes.compare(at - 6, 6, "endobj") == 0) || (at >= 5 && bytes.compare(at - 5, 5, "%%EOF") == 0))
      continue;
    std::ostringstream s;
    s << "stray byte 0x" << std::hex << (at > 0 ? static_cast<int>(static_cast<unsigned char>(bytes[at - 1])) : 0)
      << std::dec << " before the object or section at offset " << offsets[i];
    return s.str();
  }
  return "";
}

ToolResult QpdfCheck(const std::filesystem::path& pdf) {
  ToolResult result = RunTool({"qpdf", "--check", pdf.string()});
  const std::string stray = StrayBytesBetweenObjects(ReadWholeFile(pdf));
  if (!stray.empty()) {
    // Only a clean status is replaced, so qpdf's own error or warning code stays visible.
    if (result.status == 0) result.status = 1;
    result.output += "\n" + stray + "\n";
  }
  return result;
}

ToolResult QpdfCheckBytes(const std::string& bytes) {
  // A unique name lets several checks run at once, and the file is removed afterwards.
  const std::filesystem::path path = ScratchName("check", ".pdf");
  {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
  }
  ToolResult result = QpdfCheck(path);
  std::filesystem::remove(path);
  return result;
}

std::string QpdfObjects(const std::filesystem::path& pdf) {
  // The final "-" sends the rewritten file to stdout, where RunTool picks it up together with
  // qpdf's messages.
  return RunTool({"qpdf", "--qdf", "--object-streams=disable", pdf.string(), "-"}).output;
}

std::string QpdfShowXref(const std::filesystem::path& pdf) {
  return RunTool({"qpdf", "--show-xref", pdf.string()}).output;
}

std::string ShowObject(const std::filesystem::path& pdf, const std::string& object, bool streamData) {
  std::vector<std::string> argv = {"qpdf", "--show-object=" + object};
  if (streamData) argv.push_back("--filtered-stream-data");
  argv.push_back(pdf.string());
  return RunTool(argv).output;
}

int ReferenceAfter(const std::string& text, const std::string& key) {
  std::smatch ref;
  // The key becomes part of the pattern, so regex characters in it keep their special meaning. The
  // optional bracket lets "/Kids [3 0 R 4 0 R]" yield 3; only generation 0 matches.
  if (!std::regex_search(text, ref, std::regex(key + " *\\[? *(\\d+) 0 R"))) return 0;
  return std::stoi(ref[1].str());
}

// qpdf's JSON lists a referenced object that the file lacks with the
// value null.
std::vector<int> DanglingReferences(const std::filesystem::path& pdf) {
  const std::string json = RunTool({"qpdf", "--json", "--json-key=qpdf", pdf.string()}).output;
  std::vector<int> missing;
  const std::regex nullObject("\"obj:(\\d+) 0 R\": \\{\\s*\"value\": null");
  // The iterator refers to json and nullObject without copying them, so both must stay alive
  // through the loop.
  for (auto it = std::sregex_iterator(json.begin(), json.end(), nullObject); it != std::sregex_iterator(); ++it)
    missing.push_back(std::stoi((*it)[1].str()));
  return missing;
}

std::string PdfInfoMeta(const std::filesystem::path& pdf) { return RunTool({"pdfinfo", "-meta", pdf.string()}).output; }

std::string PdfToText(const std::filesystem::path& pdf, int page) {
  const std::string p = std::to_string(page);
  return RunTool({"pdftotext", "-f", p, "-l", p, pdf.string(), "-"}).output;
}

std::string WithoutDirectionMarks(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto third = i + 2 < utf8.size() ? static_cast<uint8_t>(utf8[i + 2]) : 0;
    // U+202A to U+202E are the bytes E2 80 AA to E2 80 AE. A sequence cut off by the end of the
    // string has third = 0 and is copied unchanged.
    if (utf8.compare(i, 2, "\xE2\x80") == 0 && third >= 0xAA && third <= 0xAE) {
      // Two here and one from the loop skip the mark's three bytes.
      i += 2;
      continue;
    }
    out.push_back(utf8[i]);
  }
  return out;
}

namespace {

// A binary PPM file read and removed.
Pixels TakePpm(const std::filesystem::path& file) {
  Pixels pixels;
  // Binary PPM: "P6", width, height, 255, one whitespace byte, the samples.
  std::istringstream in(ReadWholeFile(file));
  // Removed before the header is examined, so a bad image leaves no file behind either.
  std::filesystem::remove(file);
  std::string magic;
  int maxValue = 0;
  in >> magic >> pixels.width >> pixels.height >> maxValue;
  if (magic != "P6" || maxValue != 255 || pixels.width <= 0 || pixels.height <= 0) return Pixels{};
  // Takes exactly one byte: the first sample may itself have the value of a space or line feed, so
  // skipping white space would lose it.
  in.get();
  const size_t bytes = static_cast<size_t>(pixels.width) * pixels.height * 3;
  pixels.rgb.resize(bytes);
  in.read(reinterpret_cast<char*>(pixels.rgb.data()), static_cast<std::streamsize>(bytes));
  if (static_cast<size_t>(in.gcount()) != bytes) return Pixels{};
  return pixels;
}

}  // namespace

// The tool's status is not looked at; a failed render comes back as Pixels of width 0. With
// -singlefile the output is root plus ".ppm", without a page number.
Pixels RenderPage(const std::filesystem::path& pdf, int page, int dpi, bool antialias, bool hideAnnotations) {
  const std::string p = std::to_string(page);
  const std::filesystem::path root = ScratchName("page", "");
  std::vector<std::string> argv = {"pdftoppm", "-f", p, "-l", p, "-singlefile", "-r", std::to_string(dpi)};
  if (!antialias) argv.insert(argv.end(), {"-aa", "no", "-aaVector", "no"});
  if (hideAnnotations) argv.push_back("-hide-annotations");
  argv.insert(argv.end(), {pdf.string(), root.string()});
  RunTool(argv);
  return TakePpm(root.string() + ".ppm");
}

Pixels RenderPageWithCairo(const std::filesystem::path& pdf, int page, int dpi, int width, int height) {
  const std::string p = std::to_string(page);
  const std::filesystem::path root = ScratchName("cairo-page", "");
  std::vector<std::string> argv = {"pdftocairo", "-png", "-antialias", "none", "-f", p, "-l", p, "-singlefile",
                                   "-r", std::to_string(dpi)};
  if (width > 0 && height > 0)
    argv.insert(argv.end(), {"-x", "0", "-y", "0", "-W", std::to_string(width), "-H", std::to_string(height)});
  argv.insert(argv.end(), {pdf.string(), root.string()});
  RunTool(argv);
  const std::string png = root.string() + ".png", ppm = root.string() + ".ppm";
  // The PNG is converted to PPM by Python's Pillow, which must be installed for /usr/bin/python3,
  // so that TakePpm can read both renderers' pages.
  RunTool({"/usr/bin/python3", "-c", "import sys; from PIL import Image; Image.open(sys.argv[1]).convert('RGB').save(sys.argv[2])",
           png, ppm});
  std::filesystem::remove(png);
  return TakePpm(ppm);
}

}  // namespace zizi_test
