// Documents for the writer's tests: a document object with a memory or file
// output and plain pages, made through the engine's classes directly, with
// the clock, the zone and the file identifier fixed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "document/pdf.h"
#include "output/page.h"
#include "output/pdf_date.h"
#include "security/random_source.h"
#include "support/stream_text.h"

namespace writer_test {

// 2026-12-14 09:30:00 UTC.
constexpr time_t kFixedTime = 1797240600;

// Fixes the document clock, the random source and the zone for its life.
class FixedWorld {
 public:
  explicit FixedWorld(const char* zone = "UTC0") {
    const char* old = std::getenv("TZ");
    if (old != nullptr) oldZone_ = old;
    hadZone_ = old != nullptr;
    setenv("TZ", zone, 1);
    tzset();
    ZADADU::clock_seam::Fix(kFixedTime);
    ZADADU::random_seam::Fix(7);
  }
  ~FixedWorld() {
    ZADADU::random_seam::Reset();
    ZADADU::clock_seam::Reset();
    if (hadZone_)
      setenv("TZ", oldZone_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  FixedWorld(const FixedWorld&) = delete;
  FixedWorld& operator=(const FixedWorld&) = delete;

 private:
  std::string oldZone_;
  bool hadZone_ = false;
};

inline void StartDocument(ZADADU::CPDF& pdf, std::unique_ptr<ZADADU::CStream> output) {
  pdf.outputStream = std::move(output);
  pdf.InitDocument();
  pdf.security.NewFileIdentifier(pdf.fileID);
}

inline void StartInMemory(ZADADU::CPDF& pdf) { StartDocument(pdf, std::make_unique<ZADADU::CStream>(65536)); }

// False when the file cannot be opened.
inline bool StartInFile(ZADADU::CPDF& pdf, const std::filesystem::path& path) {
  auto stream = std::make_unique<ZADADU::CStream>();
  if (!stream->OpenA(path.c_str(), "w+b", 0)) return false;
  StartDocument(pdf, std::move(stream));
  const std::string text = path.string();
  pdf.outputPath.reset(new char[text.size() + 1]);
  std::memcpy(pdf.outputPath.get(), text.c_str(), text.size() + 1);
  return true;
}

// Appends a closed page with the content bytes.
inline ZADADU::CPage* AddPage(ZADADU::CPDF& pdf, const char* content = "0 0 m 100 100 l S\n") {
  ZADADU::CPage* page = pdf.pages.AddNew();
  if (page == nullptr) return nullptr;
  page->listIndex = pdf.pages.GetCount();
  page->content.Write(content, static_cast<uint32_t>(std::strlen(content)));
  return page;
}

// Adds a named template of the box with the content bytes; null when it
// cannot be made.
inline ZADADU::CPage* AddTemplate(ZADADU::CPDF& pdf, const double box[4], const char* content) {
  ZADADU::CPage* templ = pdf.templates.AddNew();
  if (templ == nullptr) return nullptr;
  templ->kind = ZADADU::kPageKindTemplate;
  if (templ->MakeName(pdf.names, "TL") != 0) return nullptr;
  templ->SetBox(ZADADU::kBoxMedia, box);
  templ->content.Write(content, static_cast<uint32_t>(std::strlen(content)));
  return templ;
}

inline void AddPages(ZADADU::CPDF& pdf, int n) {
  for (int i = 0; i < n; ++i) ASSERT_NE(AddPage(pdf), nullptr);
}

// The bytes of a memory output.
inline std::string MemoryBytes(ZADADU::CPDF& pdf) {
  ZADADU::CStream& out = *pdf.outputStream;
  return zizi_test::StreamText(out);
}

}  // namespace writer_test
