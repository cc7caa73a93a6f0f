// Checks of written PDF files with the installed PDF tools: qpdf's
// structure check and readers, poppler's renderer, text and metadata.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zizi_test {

struct ToolResult {
  int status = -1;     // exit status; -1 when the tool could not run
  std::string output;  // stdout and stderr together
};

// Runs a program with its arguments (no shell), feeding input on stdin.
ToolResult RunTool(const std::vector<std::string>& argv, const std::string& input = "");
bool HaveTool(const char* name);

// Writes bytes to a new file in the scratch folder and returns its path.
std::filesystem::path WriteScratchFile(const std::string& name, const std::string& bytes);
std::string ReadWholeFile(const std::filesystem::path& path);
// bytes encrypted by qpdf with args (as "--encrypt", user, owner, ..., "--"),
// both files named for name in the scratch folder; weak ciphers allowed.
std::string QpdfEncrypted(const std::string& bytes, const std::string& name, const std::vector<std::string>& args);

// "qpdf --check": status 0 for a sound file (warnings give status 3). A
// file whose objects are separated by more than white space (a NUL after
// "endobj", which qpdf takes for white space) fails with status 1.
ToolResult QpdfCheck(const std::filesystem::path& pdf);
ToolResult QpdfCheckBytes(const std::string& bytes);
// Empty when, by the file's cross-reference tables, every object and table
// after the first follows "endobj" or "%%EOF" across spaces and line ends;
// else where that does not hold. Files without classic tables pass.
std::string StrayBytesBetweenObjects(const std::string& bytes);
// The file rewritten by qpdf in QDF form, streams uncompressed, one object
// after the other ("%% Original object ID: N 0" before each).
std::string QpdfObjects(const std::filesystem::path& pdf);
// "qpdf --show-xref": one line per object.
std::string QpdfShowXref(const std::filesystem::path& pdf);
// One object as qpdf shows it ("trailer" or a number); with streamData
// the stream's decoded bytes instead.
std::string ShowObject(const std::filesystem::path& pdf, const std::string& object, bool streamData = false);
// The number of the first reference after key ("/Root" and the like) in
// an object's text; 0 when there is none.
int ReferenceAfter(const std::string& text, const std::string& key);
// The numbers of referenced objects that the file does not hold.
std::vector<int> DanglingReferences(const std::filesystem::path& pdf);
// "pdfinfo -meta": the metadata packet.
std::string PdfInfoMeta(const std::filesystem::path& pdf);
std::string PdfToText(const std::filesystem::path& pdf, int page);
// Extracted text without the embedding and override marks (U+202A to
// U+202E) that poppler puts around right-to-left runs.
std::string WithoutDirectionMarks(const std::string& utf8);

// A page rendered by pdftoppm at dpi as 8-bit RGB.
struct Pixels {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* At(int x, int y) const { return rgb.data() + (static_cast<size_t>(y) * width + x) * 3; }
};
// Without antialias every device pixel takes one sample ("-aa no
// -aaVector no"), so image pixels keep their values.
Pixels RenderPage(const std::filesystem::path& pdf, int page, int dpi, bool antialias = true,
                  bool hideAnnotations = false);
// The same without antialiasing by pdftocairo, for pages whose content
// (tens of thousands of many-rectangle clips) pdftoppm takes a minute to
// draw and cairo seconds. With a width and height, only that many pixels
// from the top-left corner are drawn.
Pixels RenderPageWithCairo(const std::filesystem::path& pdf, int page, int dpi, int width = 0, int height = 0);

}  // namespace zizi_test
