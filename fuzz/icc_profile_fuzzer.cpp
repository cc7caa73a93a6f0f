// Reads the input as an ICC profile: header, tag table and description,
// and the document's ICCBased space and output intent made from it; the
// sanitizers catch any read past the profile or a description's tag.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "document/pdf.h"
#include "foundation/stream.h"
#include "output/icc_profile.h"

using namespace ZADADU;

namespace {

void Load(CStream& stream, const uint8_t* data, size_t size) {
  if (size > 0) stream.Write(data, static_cast<uint32_t>(size));
  stream.Seek(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  CStream stream(128);
  Load(stream, data, size);
  ICCProfileHeader header;
  if (header.ReadFromStream(stream) == 0) {
    if (header.description == nullptr || std::strlen(header.description.get()) != header.descriptionLength)
      std::abort();
  }
  ICCProfileHeader::ReadVersion(stream);
  header.ReadFromBuffer(stream);

  CPDF document;
  CStream space(128), intent(128);
  Load(space, data, size);
  Load(intent, data, size);
  document.CreateICCBasedColorSpaceFromStream(space);
  document.AddRenderingIntentFromStream(intent);
  return 0;
}
