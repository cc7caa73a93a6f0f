// Colour-space handles are list indexes: every export that takes one
// refuses a negative handle (never read as an index) and one past the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "document/pdf.h"
#include "kestrova.h"
#include "output/page.h"

using namespace ZADADU;

namespace {

// The user pointer handed to pdfSetOnErrorProc comes back as data, so it must point to the vector
// of messages. The text is copied into a std::string, and the list no longer depends on the
// message pointer after the return.
int32_t Collect(void* data, int32_t, const char* message, int32_t) {
  static_cast<std::vector<std::string>*>(data)->push_back(message);
  return 0;
}

}  // namespace

TEST(ColorHandleCheck, NegativeAndPastTheEndHandlesAreRefused) {
  CPDF* doc = new CPDF();
  PPDF pdf = HandleOf(doc);
  std::vector<std::string> messages;
  pdfSetOnErrorProc(pdf, &messages, Collect);
  CPage page;
  // The page lives on the stack and is only lent to the document; the test takes it back before
  // the document is deleted.
  doc->openPage = &page;

  const float white[3] = {0.9642f, 1, 0.8249f};
  // The three spaces take handles 0, 1 and 2 in the order they are made. The assertions below pin
  // this, because the cases reuse spot and deviceN as valid handles.
  const int lab = pdfCreateCIEColorSpace(pdf, kCsLab, white, nullptr, nullptr, nullptr);
  const int spot = pdfCreateSeparationCS(pdf, "Spot", kCsDeviceRGB, 0, 0x0000FF);
  const char* inks[1] = {"Spot"};
  const int deviceN = pdfCreateDeviceNColorSpace(pdf, inks, 1, "{ 0 0 0 }", kCsDeviceCMYK, 0);
  ASSERT_EQ(lab, 0);
  ASSERT_EQ(spot, 1);
  ASSERT_EQ(deviceN, 2);
  const uint8_t table[6] = {0, 0, 0, 255, 255, 255};
  const char* process[4] = {"Cyan", "Magenta", "Yellow", "Black"};

  struct Case {
    const char* op;
    std::function<int32_t(int32_t)> call;  // the handle under test
    int32_t refused;                       // what the export returns
  };
  // The creating exports return this packed error code, while the others return 0 on failure.
  const EngineResult invalid = MakeError(kErrArgument, 140);
  // Exports that take a kind and a handle get kCsLab or kCsCalRGB, since a device kind such as 0
  // is accepted with a handle that refers to nothing.
  const std::vector<Case> cases = {
      {"SetExtColorSpace", [&](int32_t h) { return pdfSetExtColorSpace(pdf, h); }, 0},
      {"GetColorSpaceObj",
       [&](int32_t h) {
         TPDFColorSpaceObj d;
         return pdfGetColorSpaceObj(pdf, h, &d);
       },
       0},
      {"SetSeparationInfo", [&](int32_t h) { return pdfSetSeparationInfo(pdf, h); }, 0},
      {"CreateIndexedColorSpace", [&](int32_t h) { return pdfCreateIndexedColorSpace(pdf, kCsLab, h, table, 2); },
       invalid},
      {"CreateSeparationCS", [&](int32_t h) { return pdfCreateSeparationCS(pdf, "Gold", kCsLab, h, 0); }, invalid},
      {"CreateDeviceNColorSpace",
       [&](int32_t h) { return pdfCreateDeviceNColorSpace(pdf, inks, 1, "{ 0 0 }", kCsLab, h); }, invalid},
      {"AddDeviceNProcessColorants",
       [&](int32_t h) { return pdfAddDeviceNProcessColorants(pdf, h, process, 4, kCsDeviceCMYK, 0); }, 0},
      {"AddDeviceNProcessColorants",  // the process space's handle
       [&](int32_t h) { return pdfAddDeviceNProcessColorants(pdf, deviceN, process, 3, kCsCalRGB, h); }, 0},
      {"AddDeviceNSeparations",
       [&](int32_t h) {
         const int32_t separations[1] = {spot};
         return pdfAddDeviceNSeparations(pdf, h, inks, separations, 1);
       },
       0},
      {"AddDeviceNSeparations",  // a separation's handle
       [&](int32_t h) {
         // Here the DeviceN space and the ink name are valid, so only the separation's handle can
         // cause the refusal.
         const int32_t separations[1] = {h};
         return pdfAddDeviceNSeparations(pdf, deviceN, inks, separations, 1);
       },
       0},
  };
  // With three spaces made this is 3, which is both the first handle past the end and the count
  // that must not change.
  const int32_t count = pdfGetColorSpaceCount(pdf);
  for (const Case& c : cases)
    for (int32_t handle : {-1, -2, std::numeric_limits<int32_t>::min(), count}) {
      // Cleared before each call, so the comparison with a one-element list fails on a missing
      // report as well as on a second one.
      messages.clear();
      EXPECT_EQ(c.call(handle), c.refused) << c.op << " " << handle;
      EXPECT_EQ(messages, std::vector<std::string>{std::string(c.op) + ": Invalid handle!"}) << c.op << " " << handle;
      EXPECT_EQ(pdfGetColorSpaceCount(pdf), count) << c.op << " " << handle;  // nothing was made
    }
  TDeviceNAttributes none;
  TPDFColorSpaceObj d;
  ASSERT_EQ(pdfGetColorSpaceObj(pdf, deviceN, &d), 1);
  EXPECT_EQ(pdfGetDeviceNAttributes(d.IAttributes, &none), 0);  // no failed call left attributes
  EXPECT_EQ(page.separationInfo, nullptr);

  doc->openPage = nullptr;
  pdfDeletePDF(pdf);
}
