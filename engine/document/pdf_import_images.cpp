// Image objects of imported files: made empty for the image importer and
// written with the parts only imported images have.
#include <memory>
#include <new>

#include "document/pdf.h"
#include "images/imported_image.h"
#include "images/pdf_image.h"
#include "output/color_space.h"

namespace ZADADU {

CPDFImage* CPDF::NewImageObject() {
  std::unique_ptr<CPDFImage> image(new (std::nothrow) CPDFImage(*this, false));
  if (!image) return nullptr;
  // WriteImportedImageParts() dereferences this part without a test, so an image that cannot get
  // one is destroyed here and never enters the list.
  image->imported.reset(new (std::nothrow) ImportedImage);
  if (!image->imported) return nullptr;
  return images.Push(image.release());
}

// Needs an image made by NewImageObject(). The first negative result ends the writing and is
// returned; objects written before it stay in the output.
EngineResult CPDF::WriteImportedImageParts(CPDFImage* image) {
  const ImportedImage& in = *image->imported;
  EngineResult r = 0;
  if (in.softMask != nullptr && (r = WriteImage(in.softMask)) < 0) return r;
  for (const ImportedImage::Alternate& alternate : in.alternates)
    if ((r = WriteImage(alternate.image)) < 0) return r;
  if ((r = WriteImportedMetadata(in.metadata)) < 0) return r;
  if ((r = WriteOCG(in.ocg)) < 0) return r;
  for (const FilterEntry& entry : in.filters.entries) {
    JBIG2Globals* globals = entry.params != nullptr ? entry.params->jbig2Globals : nullptr;
    // Several filters or images may share the same globals. The first to get here marks them as
    // written and writes them; later ones skip them, so the object number is used for one object
    // only.
    if (globals == nullptr || globals->id.TestAndSetWritten()) continue;
    BeginObject(globals->id.Number());
    if ((r = WriteEncryptedStream(&globals->data, globals->id.Number())) < 0) return r;
  }
  if (in.colorSpace != nullptr && !in.colorSpace->IsDeviceSpace() && (r = WriteColorSpace(in.colorSpace)) < 0)
    return r;
  return 0;
}

}  // namespace ZADADU
