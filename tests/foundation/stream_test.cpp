/*
 * Checks CStream both as a growing memory buffer and as a wrapper around a FILE, by comparing
 * return values, size, position, capacity and bytes after each step. A stream built with a block
 * size starts in memory mode, one built without arguments in file mode. Within a test the calls
 * build on each other, since position, size and a stored error carry over from one line to the
 * next. Failures are forced from outside: by a scoped object that makes allocations fail, and by a
 * device that refuses writes.
 */
#include "foundation/stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/alloc_failure.h"
#include "support/test_paths.h"

using namespace ZADADU;
namespace fs = std::filesystem;

namespace {

// Copies by size and not up to a zero, so zero bytes inside the data would count too. It reads
// from offset 0 whatever the position is, and leaves the position alone.
std::string Contents(CStream& s) {
  return std::string(reinterpret_cast<const char*>(s.GetPointerAt(0)), s.GetBufferSize());
}

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
// string, which then fails the caller's comparison.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CStream, PrintfReservesAWholeWindowAndEndsWithZero) {
  CStream s(128);
  EXPECT_EQ(s.Printf("%s %d", "abcde", 1234), 10);
  // Four blocks of 128 hold exactly 512 bytes, so 640 is a fifth block: the room is reserved for
  // the longest text plus its zero, not for the 10 bytes written.
  EXPECT_EQ(s.GetCapacity(), 640u);
  EXPECT_EQ(s.GetBufferPos(), 10u);
  EXPECT_EQ(s.GetBufferSize(), 10u);
  // The ending zero lies just past the data and is not counted in the size, so the next write
  // replaces it.
  EXPECT_EQ(s.GetPointerAt(0)[10], 0);
  EXPECT_EQ(Contents(s), "abcde 1234");
}

TEST(CStream, OnePrintfWritesAtMost512Bytes) {
  CStream s(128);
  std::string text(600, 'q');
  // The result is the count really written, 512 of 600, and not the full length that the C
  // library's snprintf would report. A caller can detect the cut only by comparing lengths.
  EXPECT_EQ(s.Printf("%s", text.c_str()), 512);
  EXPECT_EQ(s.GetBufferSize(), 512u);
  EXPECT_EQ(s.Write(text.data(), 600), 600) << "long texts go out with Write";
  EXPECT_EQ(s.GetBufferSize(), 1112u);
}

// Capacity is the needed size rounded up to whole blocks: 250 bytes need 3 blocks of 100, and 250
// + 60 = 310 need 4. Doubling would have given 600 at the second write.
TEST(CStream, GrowthIsLinearInBlocks) {
  CStream s(100);
  std::string data(250, 'a');
  s.Write(data.data(), 250);
  EXPECT_EQ(s.GetCapacity(), 300u);
  s.Write(data.data(), 60);
  EXPECT_EQ(s.GetCapacity(), 400u);
  // A block size of 0 can't be rounded to, so the constructor and the setter both replace it with
  // 128, and the setter returns the size in force.
  CStream zero(0);
  EXPECT_EQ(zero.GetBlockSize(), 128);
  EXPECT_EQ(zero.SetBlockSize(0), 128);
}

TEST(CStream, WritingItsOwnBytesSurvivesGrowth) {
  CStream s(4);
  s.Write("abcd", 4);
  ASSERT_EQ(s.GetCapacity(), 4u);
  // The block is full, so this write must grow it while the source pointer still points into it.
  // Releasing the old block before the copy would leave that pointer dangling. WriteTo the stream
  // itself meets the same problem with 8 bytes, which makes 16.
  EXPECT_EQ(s.Write(s.GetPointerAt(0), 4), 4);
  EXPECT_EQ(s.WriteTo(&s), 8);
  EXPECT_EQ(Contents(s), "abcdabcdabcdabcd");
}

TEST(CStream, FailedGrowthIsStickyAndKeepsTheData) {
  CStream s(16);
  ASSERT_EQ(s.Write("0123456789", 10), 10);
  std::string big(100, 'x');
  {
    zizi_test::FailAllocations fail;
    // 110 bytes don't fit the 16 byte block, so growth is tried and fails. None of the 100 bytes
    // is taken, not even the 6 that would have fitted.
    EXPECT_EQ(s.Write(big.data(), 100), kOutOfMemory);
  }
  // Allocation works again, but the stream stays failed for writes.
  EXPECT_EQ(s.GetError(), kOutOfMemory);
  // One more byte would fit behind the 10 in the 16 byte block, so this refusal comes from the
  // stored error and not from lack of room.
  EXPECT_EQ(s.Write("a", 1), kOutOfMemory);
  EXPECT_EQ(s.Printf("%d", 5), kOutOfMemory);
  EXPECT_EQ(s.WriteMem("a", 1), kOutOfMemory);
  EXPECT_EQ(s.Compress(1, false), kOutOfMemory);
  EXPECT_EQ(s.GetBufferSize(), 10u);
  EXPECT_EQ(Contents(s), "0123456789");
  // Seeking and reading still work.
  EXPECT_EQ(s.Seek(3), 3);
  char out[4] = {};
  EXPECT_EQ(s.Read(out, 3), 3);
  EXPECT_STREQ(out, "345");
}

TEST(CStream, FailedReserveIsNotSticky) {
  CStream s(16);
  s.Write("abc", 3);
  {
    zizi_test::FailAllocations fail;
    // Reserve reports the failure only through its result, because no data was lost. The stored
    // error stays 0, and the next byte still goes into the existing block.
    EXPECT_EQ(s.Reserve(10000), kOutOfMemory);
  }
  EXPECT_EQ(s.GetError(), 0);
  EXPECT_EQ(s.Write("d", 1), 1);
  EXPECT_EQ(Contents(s), "abcd");
}

TEST(CStream, SeekClampsAndSeekUnclampedWritesPastTheEnd) {
  CStream s(128);
  s.Write("0123456789", 10);
  EXPECT_EQ(s.Seek(1000), 10);
  EXPECT_EQ(s.GetBufferPos(), 10u);
  // Only the position moves here. The size follows at the next write, which fills bytes 10 to 999
  // with zeros and ends at 1005.
  EXPECT_EQ(s.SeekUnclamped(1000), 1000);
  EXPECT_EQ(s.Write("abcde", 5), 5);
  EXPECT_EQ(s.GetBufferSize(), 1005u);
  EXPECT_GE(s.GetCapacity(), 1005u);
  const uint8_t* p = s.GetPointerAt(0);
  for (int i = 10; i < 1000; ++i) ASSERT_EQ(p[i], 0) << "gap byte " << i;
  EXPECT_EQ(std::memcmp(p + 1000, "abcde", 5), 0);
}

TEST(CStream, ReadsClampToTheData) {
  CStream s(128);
  s.Write("hello", 5);
  s.Seek(0);
  uint8_t* block = nullptr;
  // Asking for 100 bytes gives the 5 that exist, in a new block that the caller releases with
  // free.
  EXPECT_EQ(s.ReadAlloc(&block, 100), 5);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::memcmp(block, "hello", 5), 0);
  std::free(block);
  // Memory mode does not move the position: the same bytes again.
  EXPECT_EQ(s.ReadAlloc(&block, 3), 3);
  EXPECT_EQ(std::memcmp(block, "hel", 3), 0);
  std::free(block);
  EXPECT_EQ(s.GetBufferPos(), 0u);

  char out[8] = {};
  s.Seek(3);
  EXPECT_EQ(s.Read(out, 8), 2);
  EXPECT_STREQ(out, "lo");
  // Read, unlike ReadAlloc, moved the position, from 3 to 5, so nothing is left. The pointer is
  // then set to null, which clears the stale address of the block freed above.
  EXPECT_EQ(s.ReadAlloc(&block, 10), 0);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(s.GetPointerAt(-5), s.GetPointerAt(0)) << "negative offsets clamp to the start";
  // Offsets past the data clamp to the end, so this pointer stands behind the last byte and must
  // not be read through.
  EXPECT_EQ(s.GetPointerAt(99), s.GetPointerAt(0) + 5);
}

TEST(CStream, ReadFromAppendsOrReportsAShortRead) {
  CStream source(128);
  source.Write("abcdef", 6);
  source.Seek(0);
  CStream s(128);
  EXPECT_EQ(s.ReadFrom(&source, 4), 4);
  EXPECT_EQ(Contents(s), "abcd");
  // Only "ef" is left in the source. Those two bytes don't show in the target: position and size
  // stay at 4.
  EXPECT_EQ(s.ReadFrom(&source, 4), kReadError);
  EXPECT_EQ(s.GetBufferPos(), 4u);
  EXPECT_EQ(s.GetBufferSize(), 4u);
  EXPECT_EQ(s.GetError(), 0) << "a short read is not sticky";
}

TEST(CStream, BufferOwnershipMoves) {
  CStream a(128);
  a.Write("data", 4);
  CStream b(128);
  b.Write("old", 3);
  // The target's "old" is replaced, not appended to. The source is left empty with a null pointer,
  // but still in memory mode, so it can be used again below.
  a.MoveTo(&b);
  EXPECT_EQ(Contents(b), "data");
  EXPECT_EQ(a.GetBufferSize(), 0u);
  EXPECT_EQ(a.GetPointerAt(0), nullptr);
  EXPECT_EQ(a.IsMemory(), 1);

  CStream copy(128);
  EXPECT_EQ(b.WriteTo(&copy), 4);
  EXPECT_EQ(b.WriteTo(nullptr), 0);
  EXPECT_EQ(Contents(copy), "data");

  uint8_t* block = nullptr;
  uint32_t size = 0;
  // The block has one owner at a time: DetachBuffer hands it to the caller and empties the stream,
  // and AdoptBuffer takes it over and sets the caller's pointer to null, so it can't be freed
  // twice.
  b.DetachBuffer(&block, &size);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(b.GetBufferSize(), 0u);
  a.AdoptBuffer(&block, size);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(Contents(a), "data");
  EXPECT_EQ(a.GetBufferPos(), 0u);
}

TEST(CStream, ExternalBufferIsNeverFreedOrOverrun) {
  // An array on the stack: freeing it, or writing a fifth byte, would corrupt memory.
  uint8_t external[4] = {'w', 'x', 'y', 'z'};
  CStream s(128);
  s.SetBuffer(external, 4);
  EXPECT_EQ(Contents(s), "wxyz");
  s.SetBufferPos(4);
  // The two bytes don't fit, so the stream goes on in a block of its own that starts with a copy
  // of "wxyz".
  EXPECT_EQ(s.Write("!!", 2), 2);
  EXPECT_EQ(Contents(s), "wxyz!!");
  EXPECT_EQ(std::memcmp(external, "wxyz", 4), 0);
}

TEST(CStream, ShrinkTruncateAndSetSize) {
  CStream s(1024);
  s.Write("abcdef", 6);
  EXPECT_EQ(s.GetCapacity(), 1024u);
  s.ShrinkToFit();
  // Shrinking goes to the exact size, not to a multiple of the 1024 byte block.
  EXPECT_EQ(s.GetCapacity(), 6u);
  EXPECT_EQ(Contents(s), "abcdef");
  s.Truncate(3);
  EXPECT_EQ(Contents(s), "abc");
  // The position was 6 and is pulled back with the size, so it can't stand past the end. SetSize
  // below does the same, from 3 to 1.
  EXPECT_EQ(s.GetBufferPos(), 3u);
  s.SetSize(100);  // beyond the capacity: ignored
  EXPECT_EQ(s.GetBufferSize(), 3u);
  s.SetSize(1);
  EXPECT_EQ(s.GetBufferPos(), 1u);
}

TEST(CStream, FileModeWritesPrintsAndLoads) {
  fs::path path = zizi_test::ScratchDir() / "out.bin";
  {
    CStream s;
    EXPECT_EQ(s.IsMemory(), 0);
    // The + in the mode matters: LoadFile below reads back what was written through the same FILE.
    ASSERT_TRUE(s.OpenA(path.c_str(), "w+b", 0));
    EXPECT_EQ(s.Write("head ", 5), 5);
    EXPECT_EQ(s.Printf("%d 0 obj", 12), 8);
    EXPECT_EQ(s.Tell(), 13);
    EXPECT_EQ(s.GetSize(), 13);
    EXPECT_EQ(s.LoadFile(), 13);
    EXPECT_EQ(Contents(s), "head 12 0 obj");
    // The memory branch whatever the mode; the file is not touched.
    EXPECT_EQ(s.PrintfMem("/%s", "N"), 2);
    EXPECT_EQ(Contents(s), "head 12 0 obj/N");
    EXPECT_EQ(s.CloseFile(), 0);
    EXPECT_TRUE(s.HasNoFile());
  }
  EXPECT_EQ(ReadFile(path), "head 12 0 obj");
}

TEST(CStream, OpenRejectsBadArgumentsAndConvertsUtf16Paths) {
  CStream s;
  EXPECT_FALSE(s.OpenA(nullptr, "rb", 0));
  EXPECT_FALSE(s.OpenW(u"", "rb", 0));
  fs::path dir = zizi_test::ScratchDir();
  // The three characters take two, three and four bytes in UTF-8, and the last one is a surrogate
  // pair in UTF-16, so each length of multi-byte sequence is covered.
  std::u16string wide = std::u16string(dir.u16string()) + u"/\u00E4\u20AC\U0001F600.pdf";
  EXPECT_FALSE(s.OpenW(wide.c_str(), "w+b+xx", 0)) << "mode longer than 5";
  ASSERT_TRUE(s.OpenW(wide.c_str(), "wb", 0));
  s.Write("x", 1);
  EXPECT_EQ(s.Close(), 0);
  EXPECT_TRUE(fs::exists(dir / u8"\u00E4\u20AC\U0001F600.pdf"));
}

TEST(CStream, AttachedFileIsNotClosed) {
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  {
    CStream s;
    s.AttachFile(f);
    s.Write("abc", 3);
    // An attached FILE stays the caller's: neither Close nor the destructor closes it, and the
    // stream even keeps its pointer.
    s.Close();
    EXPECT_EQ(s.GetFile(), f);
  }
  // The seek also does needed work: C requires a flush or a repositioning between writing to a
  // FILE and reading from it.
  EXPECT_EQ(std::fseek(f, 0, SEEK_SET), 0) << "still open";
  char out[4] = {};
  EXPECT_EQ(std::fread(out, 1, 3, f), 3u);
  EXPECT_STREQ(out, "abc");
  std::fclose(f);
}

TEST(CStream, TempFiles) {
  {
    CStream s;
    // Without a folder the temporary file has no path to report, but takes writes like any other.
    EXPECT_EQ(s.CreateTempFile(nullptr), 0);
    EXPECT_EQ(s.GetTempPath(), nullptr);
    EXPECT_EQ(s.Write("abc", 3), 3);
  }
  std::string too_long(501, 'd');
  CStream bad;
  EXPECT_EQ(bad.CreateTempFile(too_long.c_str()), kCannotOpenFile);

  std::string dir = zizi_test::ScratchDir().string();
  std::string named;
  {
    CStream s;
    std::string folder = dir + "\\";  // a trailing separator of either kind goes
    ASSERT_EQ(s.CreateTempFile(folder.c_str()), 0);
    named = s.GetTempPath();
    EXPECT_EQ(named.rfind(dir + "/", 0), 0u) << named;
    // No second slash after the folder: the backslash was removed before the name was joined on.
    EXPECT_EQ(named.find('/', dir.size() + 1), std::string::npos);
    EXPECT_TRUE(fs::exists(named));
    EXPECT_EQ(s.Write("abc", 3), 3);
  }
  EXPECT_FALSE(fs::exists(named)) << "the destructor deletes a named temp file";
  CStream missing;
  EXPECT_EQ(missing.CreateTempFile((dir + "/no/such/folder").c_str()), kTempFileError);
}

// A full disk shows as the stream's error, from a short fwrite or from the
// fclose that flushes buffered bytes.
TEST(CStream, FullDiskIsAnError) {
  // On Linux this device fails writes with "no space left", which gives a full disk without
  // filling one.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  {
    CStream s;
    ASSERT_TRUE(s.OpenA("/dev/full", "wb", 0));
    EXPECT_EQ(s.Write("x", 1), 1) << "buffered";
    EXPECT_EQ(s.CloseFile(), kWriteError);
    EXPECT_EQ(s.GetError(), kWriteError);
  }
  {
    CStream s;
    ASSERT_TRUE(s.OpenA("/dev/full", "wb", 0));
    // One MiB is more than stdio buffers, so the failure already shows in Write and not only at
    // the close.
    std::string big(1 << 20, 'x');
    EXPECT_LT(s.Write(big.data(), static_cast<uint32_t>(big.size())),
              static_cast<int32_t>(big.size()));
    EXPECT_EQ(s.GetError(), kWriteError);
  }
  {
    CStream s(128);
    s.Write("abc", 3);
    ASSERT_TRUE(s.OpenA("/dev/full", "wb", 0));
    // The three bytes may still sit in the stdio buffer after this call, so the error is looked
    // for in the result of Close.
    s.FlushToFile();
    EXPECT_EQ(s.Close(), kWriteError);
  }
}

}  // namespace
