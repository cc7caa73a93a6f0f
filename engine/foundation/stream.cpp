/*
 * Offers one set of write, read, seek and print calls over a memory buffer or a C FILE, with
 * memoryMode_ choosing between them. A memory write grows the buffer through GrowFor and
 * ResizeBuffer, clears any gap with FillGap and then moves pos_ and size_ with Advance. Calls that
 * use the buffer run SettleDeferred first, directly or through the call they pass on to, before
 * they look at the buffer's members. A failed growth or file write is kept in error_, and later
 * memory writes return it instead of writing.
 */
#include "foundation/stream.h"

#include <libdeflate.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "foundation/alloc.h"
#include "foundation/chunked_deflate.h"
#include "foundation/deferred_compress.h"
#include "foundation/deflaters.h"
#include "foundation/format.h"
#include "foundation/text_convert.h"
#include "foundation/worker_pool.h"

namespace ZADADU {
namespace {

// Printf reserves room for its 512-byte window and the terminating zero.
constexpr uint32_t kPrintfWindow = 512;
constexpr uint32_t kPrintfReserve = kPrintfWindow + 1;
constexpr size_t kMaxTempFolder = 500;
// After a compression this large the C library gives its free memory back
// to the system: the heap otherwise keeps the pages of a freed page bitmap
// once it has seen blocks that large (its threshold for blocks of their
// own grows with them), and the process grows by a page or more per
// thread that compressed one.
constexpr size_t kTrimAfter = size_t{1} << 20;

// UTF-16 to UTF-8 for the file system; false when memory runs out.
bool Utf16ToUtf8(const char16_t* s, std::string& out) {
  try {
    out = ZADADU::Utf16ToUtf8(s);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool ValidOpenMode(const char* mode) { return mode != nullptr && std::strlen(mode) <= 5; }

}  // namespace

CStream::CStream() noexcept = default;

CStream::CStream(int32_t blockSize) noexcept
    : blockSize_(blockSize > 0 ? blockSize : 128), memoryMode_(1) {}

CStream::~CStream() {
  SettleDeferred(this);
  CloseOwnedFile();
  if (!bufferNotOwned_) MemFree(buffer_);
  // A path still held here belongs to a temporary file that was not committed, so the file is
  // deleted with the stream. It is closed first, above.
  if (tempPath_ != nullptr) {
    std::remove(tempPath_);
    MemFree(tempPath_);
  }
}

// fclose flushes what fwrite buffered, so a full disk may show only here.
EngineResult CStream::CloseOwnedFile() {
  // A file attached from outside is neither closed nor detached here; its owner closes it.
  if (file_ == nullptr || fileNotOwned_) return 0;
  int rc = std::fclose(file_);
  file_ = nullptr;
  if (rc == 0) return 0;
  // The first error is kept, since later ones are often only its consequences.
  if (error_ == 0) error_ = kWriteError;
  return kWriteError;
}

// The members change only after the new block exists, so on false the stream still has its old
// buffer, content and capacity.
bool CStream::ResizeBuffer(uint32_t newCapacity) {
  void* grown;
  if (bufferNotOwned_ && buffer_ != nullptr) {
    // External memory is never reallocated: continue in an owned copy.
    grown = MemAlloc(newCapacity);
    if (grown == nullptr) return false;
    std::memcpy(grown, buffer_, capacity_ < newCapacity ? capacity_ : newCapacity);
  } else {
    grown = MemRealloc(buffer_, newCapacity);
    if (grown == nullptr) return false;
  }
  buffer_ = static_cast<uint8_t*>(grown);
  bufferNotOwned_ = 0;
  capacity_ = newCapacity;
  return true;
}

int32_t CStream::GrowFor(uint32_t n) {
  if (error_ != 0) return error_;
  // Added in 64 bits, because pos_ + n can exceed the 32-bit range.
  uint64_t needed = static_cast<uint64_t>(pos_) + n;
  if (needed <= capacity_) return 0;
  // After SeekUnclamped pos_ may lie beyond the capacity, so the growth is counted from the larger
  // of the two.
  uint64_t from = capacity_ > pos_ ? capacity_ : pos_;
  uint64_t block = static_cast<uint64_t>(blockSize_);
  // n is rounded up to whole blocks: with blocks of 128, capacity 256, position 250 and n = 10,
  // 260 bytes are needed and 256 + 128 = 384 are requested.
  uint64_t wanted = from + (n + block - 1) / block * block;
  if (n > INT32_MAX || wanted > UINT32_MAX || !ResizeBuffer(static_cast<uint32_t>(wanted))) {
    // The old buffer and its content stay; the failure is remembered.
    if (pos_ < capacity_) capacity_ = pos_;
    error_ = kOutOfMemory;
    return error_;
  }
  return 0;
}

// Bytes between the end of the data and a position set past it are zeroed,
// so nothing uninitialised reaches a file.
void CStream::FillGap() {
  // This must run after the growth and before Advance: the buffer has to reach pos_ already, and
  // Advance raises size_ over the gap, after which it can no longer be recognised. With size 10
  // and position 16, bytes 10 to 15 are cleared.
  if (pos_ > size_) std::memset(buffer_ + size_, 0, pos_ - size_);
}

void CStream::Advance(uint32_t n) {
  pos_ += n;
  // Overwriting in the middle leaves the size alone: at position 20 of 100 bytes, writing 30 moves
  // the position to 50 and the size stays 100.
  if (pos_ > size_) size_ = pos_;
}

int32_t CStream::SetBlockSize(int32_t n) {
  int32_t previous = blockSize_;
  blockSize_ = n > 0 ? n : 128;
  return previous;
}

// n is the total capacity wanted, not an addition to it. A value at or below the current capacity
// changes nothing, except 0, which drops the buffer and its content. A failure is returned but not
// stored in error_.
EngineResult CStream::Reserve(uint32_t n) {
  SettleDeferred(this);
  if (n == 0) {
    if (!bufferNotOwned_) MemFree(buffer_);
    buffer_ = nullptr;
    bufferNotOwned_ = 0;
    pos_ = size_ = capacity_ = 0;
    return 0;
  }
  if (n > capacity_ && !ResizeBuffer(n)) return kOutOfMemory;
  return 0;
}

// The stream becomes the owner and the caller's pointer is nulled. The block is later resized or
// freed with MemRealloc and MemFree, so it must come from the matching allocator and hold at least
// n bytes. The position starts at 0, so a write straight after this replaces the content from the
// beginning.
void CStream::AdoptBuffer(uint8_t** bufferRef, uint32_t n) {
  SettleDeferred(this);
  if (!bufferNotOwned_) MemFree(buffer_);
  buffer_ = *bufferRef;
  *bufferRef = nullptr;
  bufferNotOwned_ = 0;
  size_ = capacity_ = buffer_ != nullptr ? n : 0;
  pos_ = 0;
}

EngineResult CStream::DetachBuffer(uint8_t** bufferOut, uint32_t* sizeOut) {
  SettleDeferred(this);
  *bufferOut = buffer_;
  *sizeOut = size_;
  buffer_ = nullptr;
  capacity_ = size_ = 0;
  return 0;
}

// The memory is borrowed and must stay valid while the stream uses it. Writes that fit into its n
// bytes change it directly; the first one that needs more room makes ResizeBuffer continue in an
// owned copy, and the caller's block is no longer changed.
void CStream::SetBuffer(uint8_t* data, uint32_t n) {
  SettleDeferred(this);
  if (!bufferNotOwned_) MemFree(buffer_);
  buffer_ = data;
  bufferNotOwned_ = 1;
  size_ = capacity_ = data != nullptr ? n : 0;
  pos_ = 0;
  memoryMode_ = 1;
}

// The buffer and its position are left as they are; only the target of later calls changes, so
// FlushToFile can still send the buffered bytes to f.
void CStream::AttachFile(FILE* f) {
  CloseOwnedFile();
  file_ = f;
  fileNotOwned_ = 1;
  memoryMode_ = 0;
}

void CStream::MoveTo(CStream* other) {
  SettleDeferred(this);
  if (other == nullptr || other == this) return;
  other->Close();
  other->buffer_ = buffer_;
  other->bufferNotOwned_ = bufferNotOwned_;
  other->file_ = file_;
  other->fileNotOwned_ = fileNotOwned_;
  other->size_ = size_;
  other->capacity_ = capacity_;
  other->pos_ = pos_;
  other->memoryMode_ = memoryMode_;
  // Both pointers are given up here, so that this stream's destructor does not free or close what
  // other has taken over.
  buffer_ = nullptr;
  file_ = nullptr;
  bufferNotOwned_ = fileNotOwned_ = 0;
  pos_ = size_ = capacity_ = 0;
  memoryMode_ = 1;
}

void CStream::SetMemoryMode(int32_t flag) { memoryMode_ = flag; }

EngineResult CStream::Close() {
  SettleDeferred(this);
  EngineResult result = CloseOwnedFile();
  if (!bufferNotOwned_) {
    MemFree(buffer_);
    buffer_ = nullptr;
  }
  pos_ = capacity_ = size_ = 0;
  return result;
}

EngineResult CStream::CloseFile() { return CloseOwnedFile(); }

// Replaces the buffer by its zlib form and returns the new size; 0 means there was nothing to
// compress. Mode 0 leaves the data as it is and returns its size.
EngineResult CStream::Compress(int32_t mode, bool shrink) {
  SettleDeferred(this);
  if (buffer_ == nullptr || size_ == 0) return 0;
  if (error_ != 0) return error_;
  if (mode == 0) return static_cast<int32_t>(size_);
  // Mode 2 takes level 1, the fastest, mode 3 takes level 9, and the other modes get 6.
  const int level = mode == 2 ? 1 : mode == 3 ? 9 : 6;

  // Kept because size_ already holds the compressed length when the trim at the end is decided.
  const size_t input = size_;
  uint8_t* out = nullptr;
  size_t bound = 0, written = 0;
  if (size_ >= kChunkedFrom) written = ChunkedZlibCompress(CWorkerPool::Shared(), level, buffer_, size_, &out, &bound);
  if (bound > INT32_MAX) {
    MemFree(out);
    return kOutOfMemory;
  }
  // Zero means that the data was below the chunking threshold or that the chunked attempt gave no
  // output; the whole buffer then goes through a single compressor.
  if (written == 0) {
    const DeflaterLease lease(level);
    libdeflate_compressor* compressor = lease.get();
    if (compressor == nullptr) return kOutOfMemory;
    bound = libdeflate_zlib_compress_bound(compressor, size_);
    // The result is returned as a signed 32-bit count, so a block whose bound goes beyond that is
    // refused before it is allocated.
    if (bound > INT32_MAX) return kOutOfMemory;
    // Pages of the worst-case block that the output never reaches are
    // never touched, so a large block costs only what is written.
    out = static_cast<uint8_t*>(MemAlloc(bound));
    if (out == nullptr) {
      error_ = kOutOfMemory;
      return error_;
    }
    written = libdeflate_zlib_compress(compressor, buffer_, size_, out, bound);
    if (written == 0) {
      MemFree(out);
      return kCompressError;
    }
  }
  // The input is released only now that the output is complete, so the failures above leave the
  // uncompressed data in place.
  if (!bufferNotOwned_) MemFree(buffer_);
  buffer_ = out;
  bufferNotOwned_ = 0;
  capacity_ = static_cast<uint32_t>(bound);
  // The position goes to the end, so a following write appends to the compressed bytes.
  size_ = pos_ = static_cast<uint32_t>(written);
  if (shrink) ShrinkToFit();
  if (input >= kTrimAfter) malloc_trim(0);
  return static_cast<int32_t>(size_);
}

void CStream::FreeBuffer() {
  SettleDeferred(this);
  if (!bufferNotOwned_) MemFree(buffer_);
  buffer_ = nullptr;
  bufferNotOwned_ = 0;
  pos_ = size_ = capacity_ = 0;
}

// The offset is clamped to the data: a negative one gives the start, and 150 in a stream of 100
// bytes gives the address just after the last byte. The pointer holds only until the buffer is
// resized, replaced or freed.
uint8_t* CStream::GetPointerAt(int32_t offset) {
  SettleDeferred(this);
  if (buffer_ == nullptr) return nullptr;
  uint32_t at = offset < 0 ? 0 : static_cast<uint32_t>(offset);
  return buffer_ + (at < size_ ? at : size_);
}

uint32_t CStream::GetBufferPos() {
  SettleDeferred(this);
  return pos_;
}
uint32_t CStream::GetBufferSize() {
  SettleDeferred(this);
  return size_;
}
EngineResult CStream::GetError() {
  SettleDeferred(this);
  return error_;
}
FILE* CStream::GetFile() { return file_; }

int64_t CStream::FileTell() { return file_ != nullptr ? ftello(file_) : -1; }

// Without a file the size is 0; -1 reports a failed seek or tell.
int64_t CStream::FileSize() {
  if (file_ == nullptr) return 0;
  const off_t here = ftello(file_);
  if (here < 0) return -1;
  // Seeking flushes what is buffered: a failure there is a failed write.
  const off_t length = fseeko(file_, 0, SEEK_END) == 0 ? ftello(file_) : -1;
  // The old position is restored before the length is judged, so a failed measurement does not
  // leave the file at another place.
  if (fseeko(file_, here, SEEK_SET) != 0) return -1;
  return length < 0 ? -1 : length;
}

int64_t CStream::Tell() {
  SettleDeferred(this);
  return memoryMode_ ? static_cast<int64_t>(pos_) : FileTell();
}
int64_t CStream::GetSize() {
  SettleDeferred(this);
  return memoryMode_ ? static_cast<int64_t>(size_) : FileSize();
}
int32_t CStream::IsMemory() { return memoryMode_; }
bool CStream::HasNoFile() { return file_ == nullptr; }

bool CStream::OpenW(const char16_t* path, const char* mode, int32_t shareFlag) {
  if (path == nullptr || path[0] == 0 || !ValidOpenMode(mode)) return false;
  std::string utf8;
  if (!Utf16ToUtf8(path, utf8)) return false;
  return OpenA(utf8.c_str(), mode, shareFlag);
}

// Opening does not change memoryMode_: a stream in memory mode goes on using its buffer until
// SetMemoryMode(0). The share flag has no effect here.
bool CStream::OpenA(const char* path, const char* mode, int32_t /*shareFlag*/) {
  if (path == nullptr || path[0] == 0 || !ValidOpenMode(mode)) return false;
  // An owned file still open would otherwise leak.
  CloseOwnedFile();
  file_ = std::fopen(path, mode);
  fileNotOwned_ = 0;
  return file_ != nullptr;
}

EngineResult CStream::CreateTempFile(const char* folder) {
  if (folder == nullptr || folder[0] == 0) {
    CloseOwnedFile();
    // This file has no name to rename and disappears when closed, so it suits scratch data but not
    // CommitTempFile.
    file_ = std::tmpfile();
    fileNotOwned_ = 0;
    return file_ != nullptr ? 0 : kTempFileError;
  }
  size_t length = std::strlen(folder);
  if (length > kMaxTempFolder) return kCannotOpenFile;
  // The name below brings its own slash, so one at the end of the folder is dropped: "/tmp/" is
  // cut to 4 characters and gives "/tmp/ziziXXXXXX". The backslash is accepted as a separator too.
  if (folder[length - 1] == '/' || folder[length - 1] == '\\') --length;
  static constexpr char kName[] = "/ziziXXXXXX";
  char* path = static_cast<char*>(MemAlloc(length + sizeof kName));
  if (path == nullptr) return kOutOfMemory;
  std::memcpy(path, folder, length);
  std::memcpy(path + length, kName, sizeof kName);
  // mkstemp writes the final name over the six X in path, which is why the path is built in
  // writable memory and kept for the later rename or removal.
  int fd = mkstemp(path);
  if (fd < 0) {
    MemFree(path);
    return kTempFileError;
  }
  FILE* f = fdopen(fd, "w+b");
  if (f == nullptr) {
    close(fd);
    unlink(path);
    MemFree(path);
    return kTempFileError;
  }
  // The previous file is closed and deleted only when the new one is open, so the failures above
  // leave the stream with the file it had.
  CloseOwnedFile();
  if (tempPath_ != nullptr) {
    std::remove(tempPath_);
    MemFree(tempPath_);
  }
  tempPath_ = path;
  file_ = f;
  fileNotOwned_ = 0;
  return 0;
}

EngineResult CStream::CommitTempFile(const char* target) {
  if (tempPath_ == nullptr || target == nullptr) return kWriteError;
  // Closing comes first because it flushes: a full disk is then noticed before the target is
  // replaced. The rename overwrites an existing target but works only within one file system, so
  // the temporary folder must lie on the target's. After a failure the path is kept and the
  // destructor deletes the file.
  if (CloseOwnedFile() < 0 || std::rename(tempPath_, target) != 0) return kWriteError;
  MemFree(tempPath_);
  tempPath_ = nullptr;
  return 0;
}

// On a positive result the caller owns the block; for 0 or an error *blockOut stays null. At the
// end of a file the block can be larger than the count returned. In memory mode pos_ is not moved,
// unlike in Read.
int32_t CStream::ReadAlloc(uint8_t** blockOut, uint32_t n) {
  SettleDeferred(this);
  *blockOut = nullptr;
  if (memoryMode_) {
    uint32_t available = pos_ < size_ ? size_ - pos_ : 0;
    if (n > available) n = available;
  } else if (file_ == nullptr) {
    return 0;
  }
  if (n > INT32_MAX) n = INT32_MAX;
  if (n == 0) return 0;
  uint8_t* block = static_cast<uint8_t*>(MemAlloc(n));
  if (block == nullptr) {
    error_ = kOutOfMemory;
    return error_;
  }
  size_t got = n;
  if (memoryMode_)
    std::memcpy(block, buffer_ + pos_, n);
  else
    got = std::fread(block, 1, n, file_);
  if (got == 0) {
    MemFree(block);
    return 0;
  }
  *blockOut = block;
  return static_cast<int32_t>(got);
}

int32_t CStream::Read(void* dest, uint32_t n) {
  SettleDeferred(this);
  if (n == 0) return 0;
  if (n > INT32_MAX) n = INT32_MAX;
  if (!memoryMode_) return FileRead(dest, n);
  // Only what is left is read: at position 90 of 100 bytes a request for 20 gives 10. A position
  // past the end is first pulled back to it and gives 0.
  if (static_cast<uint64_t>(pos_) + n > size_) {
    if (pos_ > size_) pos_ = size_;
    n = size_ - pos_;
  }
  // The destination may lie in this stream's own buffer, so overlap has to be allowed.
  if (n != 0) std::memmove(dest, buffer_ + pos_, n);
  pos_ += n;
  return static_cast<int32_t>(n);
}

int32_t CStream::FileRead(void* dest, uint32_t n) {
  if (file_ == nullptr || n == 0) return 0;
  if (n > INT32_MAX) n = INT32_MAX;
  return static_cast<int32_t>(std::fread(dest, 1, n, file_));
}

// Reads the whole file into the buffer at pos_, so earlier bytes before that position are kept.
// The file is rewound before and after the read, whatever its position was.
int32_t CStream::LoadFile() {
  SettleDeferred(this);
  if (file_ == nullptr) return 0;
  if (error_ != 0) return error_;
  if (fseeko(file_, 0, SEEK_END) != 0) return kReadError;
  off_t length = ftello(file_);
  if (length < 0) return kReadError;
  std::rewind(file_);
  if (length == 0) return 0;
  uint64_t needed = static_cast<uint64_t>(pos_) + static_cast<uint64_t>(length);
  // The buffer grows to the exact need, not in blocks, since the length is known in advance.
  if (needed > capacity_) {
    if (length > INT32_MAX || needed > UINT32_MAX ||
        !ResizeBuffer(static_cast<uint32_t>(needed))) {
      if (pos_ < capacity_) capacity_ = pos_;
      error_ = kOutOfMemory;
      return error_;
    }
  }
  FillGap();
  size_t got = std::fread(buffer_ + pos_, 1, static_cast<size_t>(length), file_);
  Advance(static_cast<uint32_t>(got));
  std::rewind(file_);
  return static_cast<int32_t>(got);
}

int32_t CStream::ReadFrom(CStream* source, uint32_t n) {
  SettleDeferred(this);
  if (source == nullptr || n == 0) return 0;
  int32_t grown = GrowFor(n);
  if (grown != 0) return grown;
  int32_t got = source->Read(buffer_ + pos_, n);
  // A short read leaves pos_ and size_ untouched, so the partial bytes do not count as data,
  // although the source has already moved on.
  if (got < 0 || static_cast<uint32_t>(got) < n) return kReadError;
  FillGap();
  Advance(n);
  return static_cast<int32_t>(n);
}

void CStream::ShrinkToFit() {
  SettleDeferred(this);
  if (buffer_ == nullptr || size_ == 0 || bufferNotOwned_) return;
  // Fewer than 50 spare bytes are not worth a reallocation: for 1000 bytes of data a capacity of
  // 1049 stays and 1050 is cut.
  if (static_cast<uint64_t>(capacity_) < static_cast<uint64_t>(size_) + 50) return;
  void* shrunk = MemRealloc(buffer_, static_cast<size_t>(size_) + 1);
  if (shrunk == nullptr) {
    error_ = kOutOfMemory;
    return;
  }
  buffer_ = static_cast<uint8_t*>(shrunk);
  // The block is one byte longer than the capacity recorded here.
  capacity_ = size_;
}

void CStream::SetBufferPos(uint32_t n) {
  SettleDeferred(this);
  pos_ = n < size_ ? n : size_;
}

void CStream::Truncate(uint32_t n) {
  SettleDeferred(this);
  if (n < size_) size_ = n;
  if (n < pos_) pos_ = n;
}

// Unlike Truncate this can also raise the size, up to the capacity. Nothing is cleared then, so
// the caller must have filled those bytes itself. A size beyond the capacity is ignored without an
// error.
void CStream::SetSize(uint32_t n) {
  SettleDeferred(this);
  if (n <= capacity_) size_ = n;
  if (n < pos_) pos_ = n;
}

bool CStream::FileSeek(int64_t offset) {
  return file_ != nullptr && fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0;
}

// The result differs by mode: in memory it is the new position, clamped to the data, while for a
// file it is 0 for success or -1.
int64_t CStream::Seek(uint32_t offset) {
  SettleDeferred(this);
  if (memoryMode_) {
    pos_ = offset < size_ ? offset : size_;
    return pos_;
  }
  if (file_ == nullptr) return -1;
  return fseeko(file_, static_cast<off_t>(offset), SEEK_SET);
}

int64_t CStream::SeekUnclamped(uint32_t offset) {
  SettleDeferred(this);
  if (memoryMode_) {
    // The position may go past the end; nothing is allocated yet, and the next memory write grows
    // the buffer and zeroes the gap.
    pos_ = offset;
    return pos_;
  }
  return Seek(offset);
}

int32_t CStream::Write(const void* data, uint32_t n) {
  if (data == nullptr || n == 0) return 0;
  if (!memoryMode_) return FileWrite(data, n);
  return WriteMem(data, n);
}

int32_t CStream::WriteMem(const void* data, uint32_t n) {
  SettleDeferred(this);
  if (data == nullptr || n == 0) return 0;
  if (error_ != 0) return error_;
  // The data may lie in this stream's own buffer, which growth can move.
  const uint8_t* source = static_cast<const uint8_t*>(data);
  auto address = reinterpret_cast<uintptr_t>(source);
  auto start = reinterpret_cast<uintptr_t>(buffer_);
  // The addresses are compared as integers because ordering pointers into unrelated blocks is not
  // defined. The offset below means something only when this is true, and it finds the data again
  // after the buffer has moved.
  bool inside = buffer_ != nullptr && address >= start && address < start + capacity_;
  size_t offset = address - start;
  int32_t grown = GrowFor(n);
  if (grown != 0) return grown;
  if (inside) source = buffer_ + offset;
  FillGap();
  // Source and target can overlap when the data comes from this buffer, so memcpy would not do.
  std::memmove(buffer_ + pos_, source, n);
  Advance(n);
  return static_cast<int32_t>(n);
}

// A short fwrite (full disk) is remembered as the stream's error.
int32_t CStream::FileWriteChecked(const void* data, uint32_t n) {
  if (n > INT32_MAX) n = INT32_MAX;
  size_t written = std::fwrite(data, 1, n, file_);
  if (written < n && error_ == 0) error_ = kWriteError;
  // The count really written is returned, not an error code, so a caller notices a full disk by a
  // smaller number or through GetError.
  return static_cast<int32_t>(written);
}

int32_t CStream::FileWrite(const void* data, uint32_t n) {
  if (file_ == nullptr || data == nullptr || n == 0) return 0;
  return FileWriteChecked(data, n);
}

EngineResult CStream::FileAppend(const void* data, uint32_t n, int64_t& offset) {
  if (file_ == nullptr || n > INT32_MAX) return kWriteError;
  // What was buffered before goes out first, so that the end is the real one.
  const bool atEnd = std::fflush(file_) == 0 && fseeko(file_, 0, SEEK_END) == 0;
  const off_t end = atEnd ? ftello(file_) : -1;
  // Flushing here brings a full disk to light now instead of at the close, and offset is set only
  // once the bytes have left the C library's buffer.
  if (end >= 0 && std::fwrite(data, 1, n, file_) == n && std::fflush(file_) == 0 && !std::ferror(file_)) {
    offset = end;
    return 0;
  }
  // Bytes of a part-done write are given back; the file stays usable for
  // reading what was written before.
  std::clearerr(file_);
  if (end >= 0 && ftruncate(fileno(file_), end) == 0) fseeko(file_, end, SEEK_SET);
  if (error_ == 0) error_ = kWriteError;
  return kWriteError;
}

// The buffer is neither emptied nor moved, so a second call writes the same bytes again at the
// file's current position.
int32_t CStream::FlushToFile() {
  SettleDeferred(this);
  if (file_ == nullptr || size_ == 0) return 0;
  return FileWriteChecked(buffer_, size_);
}

int32_t CStream::WriteTo(CStream* other) {
  SettleDeferred(this);
  if (other == nullptr) return 0;
  // All size_ bytes go out wherever pos_ stands, and the other stream's mode decides whether they
  // reach its buffer or its file.
  return other->Write(buffer_, size_);
}

int32_t CStream::WriteToUnchecked(CStream* other) { return WriteTo(other); }

int32_t CStream::PrintfMemV(const char* format, va_list args) {
  SettleDeferred(this);
  if (format == nullptr) return 0;
  if (error_ != 0) return error_;
  // The length is unknown until the text is formatted, so the whole window is reserved beforehand;
  // afterwards only the n bytes produced are counted.
  int32_t grown = GrowFor(kPrintfReserve);
  if (grown != 0) return grown;
  FillGap();
  char* at = reinterpret_cast<char*>(buffer_ + pos_);
  int32_t n = FormatV(at, at + kPrintfWindow, format, args);
  Advance(static_cast<uint32_t>(n));
  return n;
}

int32_t CStream::PrintfFileV(const char* format, va_list args) {
  if (format == nullptr || file_ == nullptr) return 0;
  char text[kPrintfWindow + 4] = {};
  // The text is formatted on the stack and then written to the file, so the memory buffer and pos_
  // play no part in this path.
  int32_t n = FormatV(text, text + kPrintfWindow, format, args);
  if (n == 0) return 0;
  return FileWriteChecked(text, static_cast<uint32_t>(n));
}

int32_t CStream::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int32_t n = memoryMode_ ? PrintfMemV(format, args) : PrintfFileV(format, args);
  va_end(args);
  return n;
}

int32_t CStream::PrintfMem(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int32_t n = PrintfMemV(format, args);
  va_end(args);
  return n;
}

int32_t CStream::PrintfFile(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int32_t n = PrintfFileV(format, args);
  va_end(args);
  return n;
}

}  // namespace ZADADU
