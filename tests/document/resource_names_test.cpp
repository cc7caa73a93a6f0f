// Generated resource names and subset tags never repeat within a document,
// however many documents are built at the same time: on other threads, or
// step by step in turn on one thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kestrova.h"
#include "support/pdf_check.h"
#include "support/sfnt_builder.h"

namespace {

// A one-page document in memory, built one step at a time; each step adds
// resources with generated names (fonts, one with an embedded subset, a
// state, a template, a shading).
class StepwiseDocument {
 public:
  StepwiseDocument() : pdf_(pdfNewPDF()) {
    EXPECT_EQ(pdfCreateNewPDFA(pdf_, nullptr), 1);
    EXPECT_EQ(pdfAppend(pdf_), 1);
  }
  ~StepwiseDocument() { pdfDeletePDF(pdf_); }
  StepwiseDocument(const StepwiseDocument&) = delete;
  StepwiseDocument& operator=(const StepwiseDocument&) = delete;

  static constexpr int kSteps = 6;

  void Step(int step) {
    const double y = 700 - 40 * step;
    switch (step) {
      case 0: Text("Helvetica", 0, y); break;
      case 1: {
        // A small program of our own, embedded: a subset with its tag.
        static const zizi_test::Bytes kProgram = zizi_test::BuildSfnt(zizi_test::MinimalFontTables());
        ASSERT_GE(pdfLoadFont(pdf_, kProgram.data(), static_cast<uint32_t>(kProgram.size()), 0, 12, 1, 2), 0);
        ASSERT_EQ(pdfWriteTextA(pdf_, 10, y, "A A"), 1);
        break;
      }
      case 2: Text("Times", 0, y); break;
      case 3: {
        ExtGStateRecord state;
        pdfInitExtGState(&state);
        state.FillAlpha = 0.5f;
        ASSERT_EQ(pdfSetExtGState(pdf_, pdfCreateExtGState(pdf_, &state)), 1);
        Text("Courier", 0, y);
        break;
      }
      case 4: {
        const int32_t t = pdfBeginTemplate(pdf_, 50, 20);
        ASSERT_GE(t, 0);
        Text("Helvetica", 1, 2);
        ASSERT_EQ(pdfEndTemplate(pdf_), 1);
        ASSERT_EQ(pdfPlaceTemplate(pdf_, t, 50, y, 0, 0), 1);
        break;
      }
      case 5: {
        const int32_t s = pdfCreateAxialShading(pdf_, 0, 0, 100, 0, 1, 0xFF0000, 0x0000FF, 1, 1);
        ASSERT_GE(s, 0);
        ASSERT_EQ(pdfApplyShading(pdf_, s), 1);
        break;
      }
      default: break;
    }
  }

  // The written file.
  std::string Finish() {
    EXPECT_EQ(pdfEndPage(pdf_), 1);
    EXPECT_EQ(pdfCloseFile(pdf_), 1);
    uint32_t size = 0;
    const uint8_t* bytes = pdfGetBuffer(pdf_, &size);
    return bytes != nullptr ? std::string(reinterpret_cast<const char*>(bytes), size) : std::string();
  }

 private:
  void Text(const char* font, int32_t style, double y) {
    ASSERT_GE(pdfSetFontA(pdf_, font, style, 12, 0, 2), 0) << font;
    ASSERT_EQ(pdfWriteTextA(pdf_, 10, y, "Resource names"), 1);
  }

  PPDF pdf_;
};

std::string Build() {
  StepwiseDocument doc;
  for (int step = 0; step < StepwiseDocument::kSteps; ++step) doc.Step(step);
  return doc.Finish();
}

// The keys of every resource dictionary written directly in an object
// ("/Font << /FTabcdefgh 7 0 R ... >>") with what each names.
using ResourceDict = std::vector<std::pair<std::string, std::string>>;

bool IsDelimiterOrSpace(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0' || c == '/' || c == '<' ||
         c == '>' || c == '[' || c == ']' || c == '(' || c == ')';
}

// Skips one value starting at at (a name, a number or reference, an array
// or dictionary with what they hold); returns the position after it.
size_t SkipValue(const std::string& text, size_t at) {
  int depth = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '[' || (c == '<' && text.compare(at, 2, "<<") == 0)) {
      ++depth;
      at += c == '[' ? 1 : 2;
    } else if (c == ']' || (c == '>' && text.compare(at, 2, ">>") == 0)) {
      if (depth == 0) return at;
      --depth;
      at += c == ']' ? 1 : 2;
      if (depth == 0) return at;
    } else if (depth == 0 && c == '/') {
      // A name value ends at the next delimiter; a reference "N G R"
      // ends before the next key.
      ++at;
      while (at < text.size() && !IsDelimiterOrSpace(text[at])) ++at;
      return at;
    } else if (depth == 0 && !IsDelimiterOrSpace(c)) {
      // Numbers and "R" up to the next key or the dictionary's end.
      while (at < text.size() && text[at] != '/' && text.compare(at, 2, ">>") != 0) ++at;
      return at;
    } else {
      ++at;
    }
  }
  return at;
}

std::vector<ResourceDict> ResourceDicts(const std::string& file) {
  static const char* const kKinds[] = {"/Font", "/XObject", "/ExtGState", "/ColorSpace",
                                       "/Pattern", "/Shading", "/Properties"};
  std::vector<ResourceDict> dicts;
  for (const char* kind : kKinds) {
    const std::string key = kind;
    for (size_t at = file.find(key); at != std::string::npos; at = file.find(key, at + 1)) {
      size_t p = at + key.size();
      if (p < file.size() && !IsDelimiterOrSpace(file[p])) continue;  // /FontFile2 and the like
      while (p < file.size() && (file[p] == ' ' || file[p] == '\n' || file[p] == '\r')) ++p;
      if (file.compare(p, 2, "<<") != 0) continue;
      p += 2;
      ResourceDict dict;
      for (;;) {
        while (p < file.size() && (file[p] == ' ' || file[p] == '\n' || file[p] == '\r')) ++p;
        if (p >= file.size() || file.compare(p, 2, ">>") == 0 || file[p] != '/') break;
        const size_t nameStart = p++;
        while (p < file.size() && !IsDelimiterOrSpace(file[p])) ++p;
        const std::string name = file.substr(nameStart, p - nameStart);
        while (p < file.size() && file[p] == ' ') ++p;
        const size_t valueStart = p;
        p = SkipValue(file, p);
        std::string value = file.substr(valueStart, p - valueStart);
        while (!value.empty() && value.back() == ' ') value.pop_back();
        dict.emplace_back(name, value);
      }
      dicts.push_back(std::move(dict));
    }
  }
  return dicts;
}

// Empty when no resource dictionary repeats a key and no name stands for
// two different things anywhere in the file; else what is wrong. Also
// counts the keys seen.
std::string NameFaults(const std::string& file, size_t* keys) {
  std::map<std::string, std::string> meaning;
  std::string faults;
  *keys = 0;
  for (const ResourceDict& dict : ResourceDicts(file)) {
    std::set<std::string> seen;
    for (const auto& [name, value] : dict) {
      ++*keys;
      if (!seen.insert(name).second) faults += name + " twice in one dictionary; ";
      const auto [it, added] = meaning.emplace(name, value);
      if (!added && it->second != value) faults += name + " names " + it->second + " and " + value + "; ";
    }
  }
  return faults;
}

void ExpectNamesSound(const std::string& file, bool runQpdf, const std::string& what) {
  ASSERT_FALSE(file.empty()) << what;
  size_t keys = 0;
  EXPECT_EQ(NameFaults(file, &keys), "") << what;
  // Five fonts, a state, a template, a shading.
  EXPECT_GE(keys, 8u) << what;
  if (runQpdf) {
    const zizi_test::ToolResult check = zizi_test::QpdfCheckBytes(file);
    EXPECT_EQ(check.status, 0) << what << ": " << check.output;
  }
}

TEST(ResourceNames, TheCheckFindsARepeatedKeyAndANameOfTwoObjects) {
  size_t keys = 0;
  EXPECT_EQ(NameFaults("/Font << /FTa 5 0 R /FTb 6 0 R >> /XObject <</TLa 7 0 R>>", &keys), "");
  EXPECT_EQ(keys, 3u);
  EXPECT_NE(NameFaults("/Font << /FTa 5 0 R /FTa 6 0 R >>", &keys), "");
  EXPECT_NE(NameFaults("/Font <</FTa 5 0 R>> /Font <</FTa 6 0 R>>", &keys), "");
  EXPECT_NE(NameFaults("/ColorSpace << /CSa [/ICCBased 5 0 R] /CSa /DeviceRGB >>", &keys), "");
}

// Eight threads build twenty documents each while one thread builds two
// documents a step each in turn; the whole is done twenty times. Every
// file passes the direct check; the two built in turn and the first of
// each thread also pass qpdf's check (which reports a repeated key) in the
// first round.
TEST(ResourceNames, NeverRepeatInADocumentBuiltBesideOthers) {
  constexpr int kThreads = 8, kDocuments = 20, kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::vector<std::string>> files(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&files, t] {
        for (int d = 0; d < kDocuments; ++d) files[t].push_back(Build());
      });
    }
    std::string first, second;
    {
      StepwiseDocument a, b;
      for (int step = 0; step < StepwiseDocument::kSteps; ++step) {
        a.Step(step);
        b.Step(step);
      }
      first = a.Finish();
      second = b.Finish();
    }
    for (std::thread& thread : threads) thread.join();

    const std::string at = "round " + std::to_string(round);
    ExpectNamesSound(first, round == 0, at + ", interleaved first");
    ExpectNamesSound(second, round == 0, at + ", interleaved second");
    for (int t = 0; t < kThreads; ++t) {
      ASSERT_EQ(files[t].size(), static_cast<size_t>(kDocuments));
      for (int d = 0; d < kDocuments; ++d)
        ExpectNamesSound(files[t][d], round == 0 && d == 0,
                         at + ", thread " + std::to_string(t) + ", document " + std::to_string(d));
    }
    if (HasFailure()) return;
  }
}

}  // namespace
