#include "images/imported_image.h"

namespace ZADADU {

StoredImageData::StoredImageData(ImportedImage& image) : image_(image) {
  // A reader nested in another finds the bytes already back.
  if (!image.swap.out || image.readBack) return;
  result_ = ReadBackData(image.swap, image.data);
  if (result_ < 0) {
    image.data.Close();
    return;
  }
  image.readBack = owner_ = true;
}

StoredImageData::~StoredImageData() {
  // Bytes stored anew meanwhile (Replaced) are the image's own again.
  if (!owner_ || !image_.readBack) return;
  image_.data.Close();
  image_.readBack = false;
}

EngineResult StoredImageData::Replaced() {
  CSwapFile* file = image_.swap.file;
  ReleaseDataCount(image_.swap);
  image_.swap = SwappedData{};
  image_.readBack = owner_ = false;
  return SwapOutData(file, image_.data, image_.swap);
}

}  // namespace ZADADU
