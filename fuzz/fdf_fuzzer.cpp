// Loads the input as FDF data into a memory document that holds a field of
// every kind (with same-named widgets, a radio group and nested groups),
// then writes the document, so that every value the data set is drawn.
#include <cstdint>
#include <vector>

#include "kestrova.h"

namespace {

void MakeForm(PPDF pdf) {
  if (pdfAppend(pdf) != 1) return;
  pdfCreateTextField(pdf, "name", -1, 0, 0, 50, 700, 200, 20);
  pdfCreateTextField(pdf, "twice", -1, 1, 0, 50, 670, 200, 20);
  pdfCreateTextField(pdf, "twice", -1, 1, 0, 300, 670, 200, 20);
  pdfCreateCheckBox(pdf, "agree", "Yes", 0, -1, 50, 640, 15, 15);
  pdfCreateCheckBox(pdf, "pair", "on", 1, -1, 80, 640, 15, 15);
  pdfCreateCheckBox(pdf, "pair", "on", 0, -1, 110, 640, 15, 15);
  const int32_t radio = pdfCreateRadioButton(pdf, "size", "S", 1, -1, 50, 610, 15, 15);
  pdfCreateCheckBox(pdf, nullptr, "M", 0, radio, 80, 610, 15, 15);
  const int32_t combo = pdfCreateComboBox(pdf, "fruit", 0, -1, 50, 580, 100, 20);
  pdfAddValToChoiceFieldA(pdf, combo, nullptr, "Apple", 1);
  pdfAddValToChoiceFieldA(pdf, combo, "P", "Pear", 0);
  const int32_t list = pdfCreateListBox(pdf, "items", 0, -1, 50, 500, 100, 60);
  pdfAddValToChoiceFieldA(pdf, list, nullptr, "a", 0);
  pdfAddValToChoiceFieldA(pdf, list, nullptr, "b", 1);
  const int32_t many = pdfCreateListBox(pdf, "many", 0, -1, 200, 500, 100, 60);
  pdfSetFieldFlags(pdf, many, 0x200000, 0);
  pdfAddValToChoiceFieldA(pdf, many, nullptr, "a", 1);
  pdfAddValToChoiceFieldA(pdf, many, nullptr, "b", 1);
  pdfCreateButtonA(pdf, "send", "Send", -1, 50, 450, 60, 20);
  const int32_t outer = pdfCreateGroupField(pdf, "addr", -1);
  const int32_t inner = pdfCreateGroupField(pdf, "addr", outer);
  pdfCreateTextField(pdf, "city", outer, 0, 0, 50, 400, 100, 20);
  pdfCreateTextField(pdf, "zip", inner, 0, 0, 200, 400, 100, 20);
  pdfCreateComboBox(pdf, "choice", 0, inner, 50, 350, 100, 20);
  pdfEndPage(pdf);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact copy, so a read one byte too far is caught.
  std::vector<uint8_t> in(data, data + size);
  PPDF pdf = pdfNewPDF();
  if (pdf == nullptr) return 0;
  if (pdfCreateNewPDFA(pdf, nullptr) == 1) {
    MakeForm(pdf);
    pdfLoadFDFDataEx(pdf, in.data(), static_cast<uint32_t>(in.size()), nullptr, 0);
    pdfCloseFile(pdf);
  }
  pdfDeletePDF(pdf);
  return 0;
}
