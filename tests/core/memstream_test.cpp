/*
 * Tests a stream over a byte block that the caller owns. The position is kept within 0 and the
 * block size, and seeks clear the end-of-file flag. A read or write that finds no room sets it,
 * while a read may count a short last item. Writes copy only whole items and never grow the block.
 * The access tables let one record of function pointers drive either a memory stream or a stdio
 * FILE. The Block helper fills byte i with the value i, so every byte read shows the offset it
 * came from.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gralt.h"

namespace {

// The vector is built before the stream is opened over its data. The destructor closes the stream
// before the vector's storage goes away.
struct Block {
  std::vector<unsigned char> bytes;
  MemStream* s;
  explicit Block(int n) : bytes(n) {
    for (int i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(i);
    s = OpenMemStream(bytes.data(), n);
  }
  ~Block() { CloseMemStream(s); }
};

}  // namespace

// In a zero-size block a read finds nothing and sets end-of-file, while a seek to 50 clamps to 0
// and clears the flag.
TEST(MemStream, EmptyBlock) {
  Block b(0);
  char buf[4];
  EXPECT_EQ(TellMemStream(b.s), 0);
  EXPECT_EQ(ReadMemStream(buf, 1, 1, b.s), 0u);
  EXPECT_EQ(IsMemStreamEof(b.s), 1);
  SeekMemStream(b.s, 50, 0);
  EXPECT_EQ(TellMemStream(b.s), 0);
  EXPECT_EQ(IsMemStreamEof(b.s), 0);
}

// Each case first sets end-of-file by reading at the end. Origin 0 counts from the start, 1 from
// the current position and 2 from the end. For example, 50 - 200 clamps to 0 and 100 - 5 gives 95,
// while the unknown origin 7 from 0 lands at 30.
TEST(MemStream, SeekClampsAndClearsEof) {
  Block b(100);
  struct Case { int start; int offset; int origin; int expected; } cases[] = {
      {0, 10, 2, 100}, {50, -200, 1, 0}, {0, 30, 7, 30}, {40, 5, 1, 45}, {0, -5, 2, 95}, {0, 150, 0, 100},
  };
  for (const auto& c : cases) {
    SeekMemStream(b.s, c.start, 0);
    char x;
    SeekMemStream(b.s, 0, 2);
    ReadMemStream(&x, 1, 1, b.s);  // sets eof
    SeekMemStream(b.s, c.start, 0);
    EXPECT_EQ(SeekMemStream(b.s, c.offset, c.origin), 0);
    EXPECT_EQ(TellMemStream(b.s), c.expected);
    EXPECT_EQ(IsMemStreamEof(b.s), 0);
  }
}

// At 70 only 30 bytes remain for a 40-byte item. The item still counts, 30 bytes are copied and
// the position reaches 100 without setting end-of-file. Only the next read, which finds nothing,
// sets the flag.
TEST(MemStream, ShortLastItemCountsAsRead) {
  Block b(100);
  SeekMemStream(b.s, 70, 0);
  unsigned char buf[40];
  std::memset(buf, 0xEE, sizeof buf);
  EXPECT_EQ(ReadMemStream(buf, 40, 1, b.s), 1u);
  EXPECT_EQ(buf[0], 70);
  EXPECT_EQ(buf[29], 99);
  EXPECT_EQ(buf[30], 0xEE);  // the rest of the item is untouched
  EXPECT_EQ(TellMemStream(b.s), 100);
  EXPECT_EQ(IsMemStreamEof(b.s), 0);
  EXPECT_EQ(ReadMemStream(buf, 40, 1, b.s), 0u);
  EXPECT_EQ(IsMemStreamEof(b.s), 1);
}

// From 10 bytes in 4-byte items, the first read takes 2 whole items (8 bytes). The second read
// counts the 2-byte remainder as one short item.
TEST(MemStream, CountCutToWholeItems) {
  Block b(10);
  uint32_t items[10] = {};
  EXPECT_EQ(ReadMemStream(items, 4, 10, b.s), 2u);
  EXPECT_EQ(TellMemStream(b.s), 8);
  EXPECT_EQ(ReadMemStream(items, 4, 10, b.s), 1u);
  EXPECT_EQ(TellMemStream(b.s), 10);
  EXPECT_EQ(IsMemStreamEof(b.s), 0);
}

// A zero-size item request at the end returns 0 and is what sets end-of-file.
TEST(MemStream, ExactReadToEndLeavesEofClear) {
  Block b(8);
  char buf[8];
  EXPECT_EQ(ReadMemStream(buf, 8, 1, b.s), 1u);
  EXPECT_EQ(IsMemStreamEof(b.s), 0);
  EXPECT_EQ(ReadMemStream(buf, 0, 5, b.s), 0u);
  EXPECT_EQ(IsMemStreamEof(b.s), 1);
}

TEST(MemStream, HugeItemCountDoesNotWrap) {
  Block b(16);
  char buf[16];
  // size x count overflows 32 bits; it must not be taken as a small request.
  EXPECT_EQ(ReadMemStream(buf, 0x10000, 0x10001, b.s), 1u);
  EXPECT_EQ(TellMemStream(b.s), 16);
}

TEST(MemStream, WriteNeverGrowsBlock) {
  Block b(10);
  uint32_t src[3] = {0x11111111, 0x22222222, 0x33333333};
  // Three 4-byte items into 10 bytes writes 2 items. A further 4-byte item with 2 bytes left
  // writes nothing without setting end-of-file; only a write at the very end sets it.
  EXPECT_EQ(WriteMemStream(src, 4, 3, b.s), 2u);
  EXPECT_EQ(TellMemStream(b.s), 8);
  EXPECT_EQ(b.bytes[0], 0x11);
  EXPECT_EQ(b.bytes[8], 8);  // not written: no partial item
  EXPECT_EQ(WriteMemStream(src, 4, 1, b.s), 0u);
  EXPECT_EQ(IsMemStreamEof(b.s), 0);
  SeekMemStream(b.s, 0, 2);
  EXPECT_EQ(WriteMemStream(src, 1, 1, b.s), 0u);
  EXPECT_EQ(IsMemStreamEof(b.s), 1);
  EXPECT_EQ(b.bytes.size(), 10u);
}

TEST(MemStream, CloseLeavesCallerBlock) {
  std::vector<unsigned char> data = {1, 2, 3};
  MemStream* s = OpenMemStream(data.data(), 3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(CloseMemStream(s), 0);
  EXPECT_EQ(data[2], 3);
}

// Each table supplies Tell, Seek, Read, Eof and Close taking the UserData pointer, so the same
// StreamSource shape serves a MemStream or a FILE.
TEST(MemStream, AccessTablesDriveBothKinds) {
  const StreamAccess* mem = GetMemStreamAccess();
  std::vector<unsigned char> data = {'a', 'b', 'c'};
  StreamSource src{mem->Tell, mem->Seek, mem->Read, mem->Eof, mem->Close, OpenMemStream(data.data(), 3)};
  char c[2];
  EXPECT_EQ(src.Read(c, 2, 1, src.UserData), 1u);
  EXPECT_EQ(src.Tell(src.UserData), 2);
  EXPECT_EQ(src.Close(src.UserData), 0);

  FILE* f = std::fopen("stream.bin", "wb");
  std::fputs("xyz", f);
  std::fclose(f);
  const StreamAccess* file = GetFileStreamAccess();
  StreamSource fs{file->Tell, file->Seek, file->Read, file->Eof, file->Close, std::fopen("stream.bin", "rb")};
  ASSERT_NE(fs.UserData, nullptr);
  EXPECT_EQ(fs.Seek(fs.UserData, 0, 2), 0);
  EXPECT_EQ(fs.Tell(fs.UserData), 3);
  fs.Seek(fs.UserData, 1, 0);
  EXPECT_EQ(fs.Read(c, 1, 1, fs.UserData), 1u);
  EXPECT_EQ(c[0], 'y');
  EXPECT_EQ(fs.Close(fs.UserData), 0);
}

// A negative size acts as zero both when given to OpenMemStream and in a record built directly, so
// nothing is read or written and seeks stay at 0.
TEST(MemStream, NegativeSizeIsAnEmptyBlock) {
  unsigned char bytes[8] = {};
  char buf[4];
  MemStream* opened = OpenMemStream(bytes, -5);
  MemStream filled{bytes, -5, 0, 0};  // a record a caller filled in itself
  for (MemStream* s : {opened, &filled}) {
    EXPECT_EQ(ReadMemStream(buf, 1, 4, s), 0u);
    EXPECT_EQ(IsMemStreamEof(s), 1);
    EXPECT_EQ(WriteMemStream(buf, 1, 4, s), 0u);
    SeekMemStream(s, 3, 0);
    EXPECT_EQ(TellMemStream(s), 0);
  }
  // Only the opened record is closed; the directly built one lives on the stack.
  CloseMemStream(opened);
}
