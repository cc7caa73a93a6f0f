// CStream: the engine's byte sink and source, either a growable memory
// buffer (memory mode) or a C library FILE (file mode).
//
// Memory writes grow the buffer linearly in multiples of the block size. A
// failed growth sets a sticky error: later memory writes and printf calls
// return it and change nothing, while reads and seeks keep working. A
// file write that comes up short, and a failed fclose, set the error too.
// Sizes and positions are 32-bit. Heap blocks handed in or out (AdoptBuffer,
// DetachBuffer, ReadAlloc) are malloc blocks: release them with free().
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "foundation/result.h"

namespace ZADADU {

class CStream {
 public:
  // File mode, block size 128; open a file before use.
  CStream() noexcept;
  // Memory mode with the given growth quantum (0 means 128).
  explicit CStream(int32_t blockSize) noexcept;
  virtual ~CStream();

  CStream(const CStream&) = delete;
  CStream& operator=(const CStream&) = delete;

  // Returns the previous block size; 0 becomes 128.
  virtual int32_t SetBlockSize(int32_t n);
  // 0 drops the buffer; more than the capacity reallocates to exactly n
  // bytes. Returns 0 or kOutOfMemory (not sticky, stream unchanged).
  virtual EngineResult Reserve(uint32_t n);
  // Takes *bufferRef (malloc block) as the owned buffer of n bytes and nulls
  // *bufferRef; size = capacity = n, pos = 0.
  virtual void AdoptBuffer(uint8_t** bufferRef, uint32_t n);
  // Hands the buffer and its size to the caller, who then owns it.
  virtual EngineResult DetachBuffer(uint8_t** bufferOut, uint32_t* sizeOut);
  // Uses external memory (never freed or reallocated by the stream) and
  // switches to memory mode. A write that needs more room continues in an
  // owned copy.
  virtual void SetBuffer(uint8_t* data, uint32_t n);
  // Uses f without owning it; switches to file mode.
  virtual void AttachFile(FILE* f);
  // Closes other, then hands buffer, file, counters and mode to it; this
  // stream is left empty in memory mode.
  virtual void MoveTo(CStream* other);
  virtual void SetMemoryMode(int32_t flag);
  // Closes an owned file and frees an owned buffer; counters 0. Returns 0,
  // or kWriteError when fclose fails (also set as the stream's error).
  virtual EngineResult Close();
  // Closes an owned file; an attached one stays. Returns 0 or kWriteError.
  virtual EngineResult CloseFile();
  // Flate (zlib format) of the whole buffer, which the compressed data
  // replaces. mode 0: nothing, returns size; 1 default level (6), 2 fastest
  // (1), 3 best (9). Returns the new size or a code.
  virtual EngineResult Compress(int32_t mode, bool shrink);
  virtual void FreeBuffer();
  // buffer + offset, with offset clamped to 0..size.
  virtual uint8_t* GetPointerAt(int32_t offset);
  virtual uint32_t GetBufferPos();
  virtual uint32_t GetBufferSize();
  virtual EngineResult GetError();
  virtual FILE* GetFile();
  virtual int64_t FileTell();  // -1 without a file
  // 0 without a file, -1 when the file cannot be sought (the position is
  // kept where it can be).
  virtual int64_t FileSize();
  virtual int64_t Tell();      // memory: pos; file: ftell
  virtual int64_t GetSize();   // memory: size; file: FileSize
  virtual int32_t IsMemory();
  virtual bool HasNoFile();
  // Open a file (UTF-16 path converted to UTF-8; mode at most 5 characters).
  // The share flag has no effect on Linux. Neither closes a previous file.
  virtual bool OpenW(const char16_t* path, const char* mode, int32_t shareFlag);
  virtual bool OpenA(const char* path, const char* mode, int32_t shareFlag);
  // Null or empty folder: an anonymous temp file. Otherwise a new named file
  // in folder (at most 500 characters), deleted again by the destructor.
  virtual EngineResult CreateTempFile(const char* folder);
  // Closes the file and gives the named temp file the name target (one
  // rename in the same folder); the stream then forgets it. 0, or
  // kWriteError with the temp file kept for the destructor to delete.
  EngineResult CommitTempFile(const char* target);
  // Up to n bytes into a new malloc block. Memory mode does not move pos.
  // Returns the byte count (0: no block) or kOutOfMemory (sticky).
  virtual int32_t ReadAlloc(uint8_t** blockOut, uint32_t n);
  virtual int32_t Read(void* dest, uint32_t n);
  virtual int32_t FileRead(void* dest, uint32_t n);
  // Appends the whole file at pos. Returns the count or a code.
  virtual int32_t LoadFile();
  // Appends n bytes read from source at pos; kReadError when fewer come.
  virtual int32_t ReadFrom(CStream* source, uint32_t n);
  virtual void ShrinkToFit();
  virtual void SetBufferPos(uint32_t n);
  virtual void Truncate(uint32_t n);
  virtual void SetSize(uint32_t n);
  virtual bool FileSeek(int64_t offset);
  // Memory: pos = min(offset, size), returns pos; file: fseek result, -1
  // without a file.
  virtual int64_t Seek(uint32_t offset);
  // Memory: pos = offset, unbounded; the next write fills the gap.
  virtual int64_t SeekUnclamped(uint32_t offset);
  // Returns n, a code, or in file mode fwrite's count.
  virtual int32_t Write(const void* data, uint32_t n);
  virtual int32_t FlushToFile();
  virtual int32_t WriteTo(CStream* other);
  virtual int32_t WriteToUnchecked(CStream* other);
  virtual int32_t WriteMem(const void* data, uint32_t n);
  virtual int32_t FileWrite(const void* data, uint32_t n);
  // Appends n bytes at the file's end and flushes them, so that they are
  // counted only once the system took them; offset gets where they start.
  // 0, or kWriteError (also the stream's error) with the file cut back to
  // its old end and the position unspecified.
  EngineResult FileAppend(const void* data, uint32_t n, int64_t& offset);
  // At most 512 bytes per call (longer output is cut); see format.h for the
  // directives. Returns the bytes written or a code.
  virtual int32_t Printf(const char* format, ...);
  virtual int32_t PrintfMem(const char* format, ...);
  virtual int32_t PrintfFile(const char* format, ...);

  // Plain accessors (not part of the virtual interface).
  uint32_t GetCapacity() const noexcept { return capacity_; }
  int32_t GetBlockSize() const noexcept { return blockSize_; }
  const char* GetTempPath() const noexcept { return tempPath_; }

 private:
  bool ResizeBuffer(uint32_t newCapacity);
  int32_t GrowFor(uint32_t n);
  void FillGap();
  void Advance(uint32_t n);
  int32_t PrintfMemV(const char* format, va_list args);
  int32_t PrintfFileV(const char* format, va_list args);
  int32_t FileWriteChecked(const void* data, uint32_t n);
  EngineResult CloseOwnedFile();

  int32_t blockSize_ = 128;
  uint8_t* buffer_ = nullptr;
  uint8_t fileNotOwned_ = 0;
  uint8_t bufferNotOwned_ = 0;
  FILE* file_ = nullptr;
  EngineResult error_ = 0;
  uint32_t pos_ = 0;
  uint32_t capacity_ = 0;
  uint32_t size_ = 0;
  int32_t memoryMode_ = 0;
  char* tempPath_ = nullptr;
};

// Opens an 8-bit or UTF-16 path for binary reading into file; false for a
// null path or a file that cannot be opened.
inline bool OpenForReading(CStream& file, const char* path) { return path != nullptr && file.OpenA(path, "rb", 64); }
inline bool OpenForReading(CStream& file, const char16_t* path) {
  return path != nullptr && file.OpenW(path, "rb", 64);
}

}  // namespace ZADADU
