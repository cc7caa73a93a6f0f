// Wraps a content stream in a minimal one-page PDF, so that converter
// output can be checked by qpdf and rendered by pdftoppm.
#pragma once

#include <string>
#include <vector>

namespace zizi_test {

struct ContentPdfSpec {
  double width = 200;
  double height = 200;
  // The entries of the page's /Resources dictionary, e.g. "/Pattern << /P1 5 0 R >>".
  std::string resources;
  // Further objects numbered from 5 on: the text between "N 0 obj\n" and
  // "\nendobj".
  std::vector<std::string> objects;
};

// The whole file: catalog 1, page tree 2, page 3, content 4, then objects.
std::string ContentPdf(const std::string& content, const ContentPdfSpec& spec = {});

// A stream object's body: "<< dict /Length n >>\nstream\n" data "\nendstream".
std::string StreamObject(const std::string& dictEntries, const std::string& data);

}  // namespace zizi_test
