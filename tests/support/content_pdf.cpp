/*
 * Builds a whole PDF as text: four fixed objects, then the caller's, then a cross-reference table
 * made from the offset noted as each object is appended. An object's number is its place in the
 * list plus one, so the fixed four must stay first and in order.
 */
#include "support/content_pdf.h"

#include <cstdio>

namespace zizi_test {

std::string StreamObject(const std::string& dictEntries, const std::string& data) {
  // The newline before endstream is not counted in Length.
  return "<< " + dictEntries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

std::string ContentPdf(const std::string& content, const ContentPdfSpec& spec) {
  char box[128];
  std::snprintf(box, sizeof box, "[0 0 %g %g]", spec.width, spec.height);
  std::vector<std::string> bodies = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      std::string("<< /Type /Page /Parent 2 0 R /MediaBox ") + box + " /Resources << " +
          spec.resources + " >> /Contents 4 0 R >>",
      StreamObject("", content),
  };
  bodies.insert(bodies.end(), spec.objects.begin(), spec.objects.end());

  std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < bodies.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    char entry[24];
    // Each entry must be exactly 20 bytes, hence the space before the newline.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", off);
    out += entry;
  }
  out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

}  // namespace zizi_test
