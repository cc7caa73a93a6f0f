/*
 * Holds what a page, or a page-like object such as a pattern, gathers before it is written: its
 * resource table, boxes, matrix, annotation and field lists, and content stream. Resources enter
 * through AddNamedResource, which keeps one entry per resource and records its kind in flags, a
 * word shared with the orientation and axis state of the boxes. The content stream may be in
 * memory, compressed in place or moved to the swap file. CloseContent brings it back from the swap
 * file and UnpackContent undoes the compression, each returning a negative result on failure and
 * leaving the earlier state in force.
 */
#include "output/page.h"

#include <libdeflate.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/alloc.h"
#include "foundation/deferred_compress.h"
#include "output/content_writer.h"
#include "output/swap_file.h"

namespace ZADADU {

namespace {

// The flag bit that says a kind of resource is used; -1 for no such kind.
int32_t KindBit(int32_t kind) noexcept {
  // Kind 4 has no bit, so the kinds above it move down by one to keep the bits adjacent: kind 3
  // gives bit 3, kind 5 gives bit 4 and kind 9 gives bit 8.
  if (kind < 0 || kind == 4 || kind > 9) return -1;
  return kind < 4 ? kind : kind - 1;
}

// Looks at the width alone; a rectangle whose right edge lies left of its left edge counts as
// narrow too.
bool NarrowerThanOne(const double rect[4]) noexcept { return rect[2] - rect[0] < 1; }

// Makes an owned array of n values when there is none yet.
template <class T>
EngineResult EnsureArray(std::unique_ptr<T[]>& values, size_t n) {
  // An existing array is kept with its values, whereas a new one is uninitialised, so callers must
  // fill all n values straight after success.
  if (values) return 0;
  if (!MemMayAllocate()) return kOutOfMemory;
  values.reset(new (std::nothrow) T[n]);
  return values ? 0 : kOutOfMemory;
}

// A box kept as floats: made when missing, removed for a narrow rectangle.
EngineResult StoreFloatBox(std::unique_ptr<float[]>& box, const double rect[4]) {
  if (NarrowerThanOne(rect)) {
    box.reset();
    return 0;
  }
  if (EnsureArray(box, 4) < 0) return kOutOfMemory;
  for (int i = 0; i < 4; ++i) box[i] = static_cast<float>(rect[i]);
  return 0;
}

// Fills rect in either case, with zeros when the box is absent; the result tells the two apart.
bool ReadFloatBox(const std::unique_ptr<float[]>& box, double rect[4]) {
  for (int i = 0; i < 4; ++i) rect[i] = box ? box[i] : 0;
  return box != nullptr;
}

void SwapAxes(double box[4]) noexcept {
  std::swap(box[0], box[1]);
  std::swap(box[2], box[3]);
}

EngineResult CopyFloatBoxScaled(const std::unique_ptr<float[]>& from, std::unique_ptr<float[]>& to,
                                float sx, float sy) {
  // A missing source box leaves the target's own box as it was instead of removing it.
  if (!from) return 0;
  if (EnsureArray(to, 4) < 0) return kOutOfMemory;
  to[0] = from[0] * sx;
  to[1] = from[1] * sy;
  to[2] = from[2] * sx;
  to[3] = from[3] * sy;
  return 0;
}

}  // namespace

CPage::CPage() noexcept : CPage(kPageKindPage) {}

CPage::CPage(int32_t pageKind) noexcept : CResource(pageKind) {}

CPage::~CPage() {
  // Content still counted as held in memory is given back to the swap file.
  ReleaseDataCount(swapped);
}

CContentWriter* CPage::GetContentWriter(CGraphicsState* gstate, CStructTreeRoot* structElem, uint32_t docFlags) {
  // The arguments matter on the first successful call; later calls return the existing writer and
  // ignore them. The result is null when memory runs out, and the next call tries again.
  if (!contentWriter && MemMayAllocate())
    contentWriter.Reset(new (std::nothrow) CContentWriter(this, &content, gstate, structElem, docFlags));
  return contentWriter.Get();
}

EngineResult CPage::AddAnnotation(void* annotation) {
  if (annotations.IndexOf(annotation) >= 0) return 0;
  return annotations.Add(annotation) < 0 ? kOutOfMemory : 0;
}

EngineResult CPage::AddField(void* field) {
  if (fields.IndexOf(field) >= 0) return 0;
  return fields.Add(field) < 0 ? kOutOfMemory : 0;
}

// The kind is checked before anything changes, so an unsupported one leaves the table alone. A
// null name marks the resource as used under its owner's name; other names are collected in the
// same entry.
EngineResult CPage::AddNamedResource(CResource* resource, const char* name, uint32_t n) {
  const int32_t bit = KindBit(resource->kind);
  if (bit < 0) return kUndefinedEnum;
  ResourceNameList* entry = FindResourceEntry(resource);
  if (entry == nullptr) {
    entry = resources.AddNew(resource);
    if (entry == nullptr) return kOutOfMemory;
    flags |= 1u << bit;
  }
  if (name == nullptr) {
    entry->ownerNameUsed = true;
    return 0;
  }
  return entry->AddName(name, n);
}

// With five entries the order of probing is 0, 4, 1, 3, 2. Returns -1 when the resource has no
// entry.
int32_t CPage::FindResourceIndex(const CResource* resource) const {
  // Probes from both ends: recent resources are found quickly.
  for (int32_t low = 0, high = resources.GetCount() - 1; low <= high; ++low, --high) {
    if (resources[low]->owner == resource) return low;
    if (resources[high]->owner == resource) return high;
  }
  return -1;
}

ResourceNameList* CPage::FindResourceEntry(const CResource* resource) const {
  const int32_t index = FindResourceIndex(resource);
  return index >= 0 ? resources[index] : nullptr;
}

int32_t CPage::RemoveResource(CResource* resource) {
  const int32_t index = FindResourceIndex(resource);
  if (index < 0) return index;
  resources.RemoveAt(index);
  return 0;
}

// Cuts the table back to its first count entries, dropping the newest first; a negative count
// empties it. The kind bits in flags stay set.
void CPage::RemoveResourcesFrom(int32_t count) {
  if (count < 0) count = 0;
  while (resources.GetCount() > count) resources.RemoveAt(resources.GetCount() - 1);
}

void CPage::ClearResources() {
  // The swapped-axes bit has to survive because the boxes stay swapped; without it RestoreBoxAxes
  // would not turn them back. The kind bits go, as no entries remain.
  flags &= kPageNoResources | kPageAxesSwapped;
  resources.DeleteAll(false);
}

// The caller starts with *pos at 0 and passes it back unchanged for the next match. It already
// points past the returned entry, so removing entries during the walk would shift the ones still
// to come. Resources not in use are skipped.
ResourceNameList* CPage::NextResourceOfKind(int32_t* pos, int32_t wanted) const {
  while (*pos < resources.GetCount()) {
    ResourceNameList* entry = resources[(*pos)++];
    const auto* resource = static_cast<const CResource*>(entry->owner);
    if (resource->kind == wanted && resource->header.InUse()) return entry;
  }
  return nullptr;
}

CResource* CPage::FindColorSpaceNamed(const char* name) const {
  for (ResourceNameList* entry : resources) {
    auto* resource = const_cast<CResource*>(static_cast<const CResource*>(entry->owner));
    if (resource->kind == kResColorSpace && entry->Contains(name)) return resource;
  }
  return nullptr;
}

EngineResult CPage::SetBox(int32_t which, const double rect[4]) {
  switch (which) {
    case kBoxArt:
      return StoreFloatBox(artBox, rect);
    case kBoxBleed:
      return StoreFloatBox(bleedBox, rect);
    case kBoxTrim:
      return StoreFloatBox(trimBox, rect);
    case kBoxCrop:
      // An all-zero crop box stands for none, since this box is a plain array and cannot be
      // released like the three optional ones.
      if (NarrowerThanOne(rect))
        std::memset(cropBox, 0, sizeof cropBox);
      else
        std::memcpy(cropBox, rect, sizeof cropBox);
      return 0;
    case kBoxMedia:
      // Stored as given, without the width test, because a page always has a media box.
      std::memcpy(mediaBox, rect, sizeof mediaBox);
      return 0;
    default:
      return kUndefinedEnum;
  }
}

bool CPage::GetBox(int32_t which, double rect[4]) const {
  switch (which) {
    case kBoxArt:
      return ReadFloatBox(artBox, rect);
    case kBoxBleed:
      return ReadFloatBox(bleedBox, rect);
    case kBoxTrim:
      return ReadFloatBox(trimBox, rect);
    case kBoxCrop:
      std::memcpy(rect, cropBox, sizeof cropBox);
      return cropBox[2] - cropBox[0] > 1;
    case kBoxMedia:
      std::memcpy(rect, mediaBox, sizeof mediaBox);
      return true;
    default:
      std::memset(rect, 0, 4 * sizeof(double));
      return false;
  }
}

// Exchanges x and y of both corners, so 0 0 595 842 becomes 0 0 842 595. The flag makes a second
// call harmless, which would otherwise undo the first.
void CPage::SwapBoxAxes() noexcept {
  if (flags & kPageAxesSwapped) return;
  SwapAxes(mediaBox);
  SwapAxes(cropBox);
  flags |= kPageAxesSwapped;
}

void CPage::RestoreBoxAxes() noexcept {
  if (flags & kPageAxesSwapped) {
    SwapAxes(mediaBox);
    SwapAxes(cropBox);
    flags &= ~kPageAxesSwapped;
  }
  // Cleared even when the axes were not swapped.
  flags &= ~kPageOrientation;
}

EngineResult CPage::CopyScaledBoxes(CPage* other, float sx, float sy) {
  // One corner per turn: i is 0 for the lower values and 2 for the upper ones, with x at i and y
  // at i + 1.
  for (int i = 0; i < 4; i += 2) {
    other->mediaBox[i] = mediaBox[i] * sx;
    other->mediaBox[i + 1] = mediaBox[i + 1] * sy;
    other->cropBox[i] = cropBox[i] * sx;
    other->cropBox[i + 1] = cropBox[i + 1] * sy;
  }
  EngineResult result = CopyFloatBoxScaled(artBox, other->artBox, sx, sy);
  if (result == 0) result = CopyFloatBoxScaled(bleedBox, other->bleedBox, sx, sy);
  if (result == 0) result = CopyFloatBoxScaled(trimBox, other->trimBox, sx, sy);
  return result;
}

void CPage::SetOrientationFlag(bool on) noexcept {
  if (on)
    flags |= kPageOrientation;
  else
    flags &= ~kPageOrientation;
}

EngineResult CPage::SetMatrix(const double m[6]) {
  if (EnsureArray(matrix, 6) < 0) return kOutOfMemory;
  std::memcpy(matrix.get(), m, 6 * sizeof(double));
  return 0;
}

EngineResult CPage::SetOrClearMatrix(const double* m) {
  if (m == nullptr) {
    matrix.reset();
    return 0;
  }
  return SetMatrix(m);
}

EngineResult CPage::SetRotationMatrix(int32_t degrees, double width, double height) {
  const double radians = degrees * 0.017453292519943295;
  double a = std::cos(radians);
  double b = std::sin(radians);
  // The cosine of 90 degrees comes out as a tiny nonzero number; snapping it to 0 keeps quarter
  // turns exact.
  if (std::fabs(a) < 0.0001) a = 0;
  if (std::fabs(b) < 0.0001) b = 0;
  double m[6] = {a, b, -b, a, 0, 0};
  // A turn about the origin moves the page out of the positive quadrant, and the offset brings it
  // back. At 90 degrees the matrix is 0 1 -1 0 height 0, so point (x, y) goes to (height - y, x).
  // Angles not listed here get no offset.
  if (degrees == 90 || degrees == -270) {
    m[4] = height;
  } else if (degrees == 180 || degrees == -180) {
    m[4] = width;
    m[5] = height;
  } else if (degrees == 270 || degrees == -90) {
    m[5] = width;
  }
  return SetMatrix(m);
}

EngineResult CPage::MovePageObjectsTo(CPage* other) {
  // What the other page already has wins; this page gives up its pointer either way.
  auto give = [](auto*& mine, auto*& theirs) {
    if (theirs == nullptr) theirs = mine;
    mine = nullptr;
  };
  give(group, other->group);
  give(boxColorInfo, other->boxColorInfo);
  give(transition, other->transition);
  give(separationInfo, other->separationInfo);
  give(thumbnail, other->thumbnail);
  if (other->actions.GetCount() == 0) {
    actions.MoveTo(&other->actions);
    return 0;
  }
  // The other page's own actions stay in front and these follow.
  const int32_t appended = other->actions.Append(actions.GetData(), actions.GetCount());
  actions.FreeData();
  return appended < 0 ? kOutOfMemory : 0;
}

// Returns the object itself when it is a page, and null when the chain of parents ends without
// one.
CPage* CPage::FindOwningPage() {
  CPage* object = this;
  while (object != nullptr && object->kind != kPageKindPage) object = object->parentObject;
  return object;
}

// Passes a negative next through as an earlier failure. A number once given is kept, so repeated
// passes do not use up another: with next at 12 the content gets 12 and 13 is returned, then a
// second call returns its argument unchanged.
int32_t CPage::AssignContentNumber(int32_t next, bool assign) {
  if (next < 0 || !assign || contentNumber != 0) return next;
  if (kind != kPageKindPage && kind != kPageKindNamedTemplate) return next;
  contentNumber = next;
  return next + 1;
}

EngineResult CPage::SwapOut() { return SwapOutData(swapFile, content, swapped); }

void CPage::PackContent(int32_t mode) {
  if (mode == 0 || packedMode != 0 || swapped.out) return;
  // Taken before compression, as UnpackContent needs the plain length to size its buffer and check
  // the result.
  const uint32_t size = content.GetBufferSize();
  if (size == 0 || content.GetError() != 0) return;
  // Compressed beside the walk of the next page.
  if (CompressLater(content, mode, true, false) < 0) return;
  packedMode = static_cast<uint8_t>(mode);
  unpackedSize = size;
}

EngineResult CPage::UnpackContent() {
  if (packedMode == 0) return 0;
  struct Free {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
  };
  std::unique_ptr<libdeflate_decompressor, Free> inflater(libdeflate_alloc_decompressor());
  auto* data = static_cast<uint8_t*>(MemAlloc(unpackedSize));
  if (!inflater || data == nullptr) {
    MemFree(data);
    return kOutOfMemory;
  }
  size_t got = 0;
  // The inflated length must match the recorded one exactly. On failure the content and packedMode
  // are untouched, so the stream still counts as packed.
  if (libdeflate_zlib_decompress(inflater.get(), content.GetPointerAt(0), content.GetBufferSize(), data, unpackedSize,
                                 &got) != LIBDEFLATE_SUCCESS ||
      got != unpackedSize) {
    MemFree(data);
    return kDecompressError;
  }
  content.AdoptBuffer(&data, unpackedSize);
  // Puts the position at the end, so that further writing appends to the restored bytes.
  content.Seek(unpackedSize);
  packedMode = 0;
  unpackedSize = 0;
  return 0;
}

// Returns 1 when the bytes are already packed in the wanted mode and can be used as they are, 0
// when the content is plain, possibly after unpacking here, and a negative error otherwise.
EngineResult CPage::ContentPackedAs(int32_t mode) {
  if (packedMode == 0) return 0;
  if (packedMode == mode) return 1;
  return UnpackContent();
}

EngineResult CPage::CloseContent() {
  if (!swapped.out) {
    ReleaseDataCount(swapped);  // counted once only
    return 0;
  }
  // A swap file that gives back fewer bytes than it took is a read error,
  // and the content stays where it is.
  if (const EngineResult r = ReadBackData(swapped, content); r < 0) return r;
  // Has to come before the reset below, which wipes the size.
  content.Seek(swapped.size);
  swapped = SwappedData();
  return 0;
}

// Starts with an empty box in place of the page default; SetParams supplies the real size.
CPattern::CPattern() noexcept : CPage(kPageKindPattern) {
  mediaBox[2] = 0;
  mediaBox[3] = 0;
}

CPattern::~CPattern() = default;

// The cell's box starts at the origin, so width and height serve directly as its upper corner.
void CPattern::SetParams(CSwapFile* swap, int32_t type, int32_t tiling, double width, double height) {
  swapFile = swap;
  patternType = type;
  tilingType = tiling;
  mediaBox[0] = 0;
  mediaBox[1] = 0;
  mediaBox[2] = width;
  mediaBox[3] = height;
}

}  // namespace ZADADU
