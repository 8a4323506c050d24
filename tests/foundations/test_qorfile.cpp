/*
 * Checks the buffered file calls for bytes, bits, lines and positions, against an unbuffered
 * in-memory model and against fixed cases. In the random mixes one operation at a time goes to
 * both the real handle and the model; results, position and pending bits must agree after it, and
 * the bytes on disk must agree after a flush, a reopen and the last close. The fixed cases spell
 * out single rules with known bytes. Temporary names come from the fixture, which deletes the
 * files in TearDown, so handles have to be closed before a test body ends.
 */
#include "foundations/qorfile.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Files in the temporary folder, removed at the end of each test.
struct QorFileTest : ::testing::Test {
  // Names handed out so far. The count also goes into the next name, so two calls with the same
  // tag in one test still differ.
  std::vector<std::string> made;

  // Reserves a name without creating the file. The process id keeps test programs running side by
  // side apart, for example "..._a_0.tmp" and then "..._b_1.tmp" within one test.
  std::string TempName(const char* tag) {
    char dir[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    std::string name = std::string(dir) + "qorfile_" + std::to_string(GetCurrentProcessId()) +
                       "_" + tag + "_" + std::to_string(made.size()) + ".tmp";
    made.push_back(name);
    // A file left by an earlier process with the same id would break tests that expect the name to
    // be missing.
    DeleteFileA(name.c_str());
    return name;
  }
  void TearDown() override {
    for (const std::string& name : made) {
      // Windows refuses to delete a read-only file, so the attributes are reset first. For names
      // that were never created both calls just fail.
      SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileA(name.c_str());
    }
  }
};

// The file's bytes as another reader sees them (the writer may still hold it open).
std::vector<u8> DiskBytes(const std::string& name) {
  std::vector<u8> bytes;
  // The share flags must allow writing: while a writer has the file open, an open that does not
  // share write access is refused.
  HANDLE f = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  // A file that cannot be opened gives the same empty result as an empty file.
  if (f == INVALID_HANDLE_VALUE) return bytes;
  u8 chunk[65536];
  DWORD got;
  // At the end of the file ReadFile succeeds with zero bytes, so the loop has to test the count as
  // well.
  while (ReadFile(f, chunk, sizeof chunk, &got, nullptr) && got) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  CloseHandle(f);
  return bytes;
}

// Replaces the whole content, without a terminating zero. Nothing is shared, so no other handle
// with access to the file may be open. A failed ASSERT leaves this helper, not the calling test.
void WriteDisk(const std::string& name, const std::string& text) {
  HANDLE f = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD put;
  WriteFile(f, text.data(), DWORD(text.size()), &put, nullptr);
  CloseHandle(f);
}

// ---- The model: the file as a byte vector and a bit stream over it, least significant bit
// first, one bit and one byte at a time and without any buffer.
struct Model {
  std::vector<u8> bytes;
  bool writing = true;
  u64 pos = 0;  // writing: the next byte written; reading: the next raw byte read
  // Bits used of bitByte, 0 to 7. Writing: gathered but not yet in bytes. Reading: already taken
  // from the byte at pos - 1. Zero means byte aligned.
  int pend = 0;
  u32 bitByte = 0;

  // While reading, a partly used byte has already been fetched, so pos is one ahead: after 3 bits
  // of byte 0, pos is 1 and the position is 0. While writing, the partial byte is not stored yet
  // and pos is already its place.
  u64 Pos() const { return writing ? pos : pos - (pend ? 1 : 0); }
  // A position past the end counts as the size. Pending written bits do not count until they are
  // stored.
  u64 Size() const { return bytes.size() > Pos() ? bytes.size() : Pos(); }

  void WriteRaw(u8 b) {
    // After a move past the end, the resize fills the gap with zeros.
    if (pos >= bytes.size()) bytes.resize(size_t(pos) + 1);
    bytes[size_t(pos++)] = b;
  }
  // At the end the byte becomes 0 and pos stays, so repeated reads there change nothing.
  bool ReadRaw(u8* b) {
    if (pos < bytes.size()) {
      *b = bytes[size_t(pos++)];
      return true;
    }
    *b = 0;
    return false;
  }
  // Writing: stores the partial byte with its upper bits zero and moves past it. Reading: drops
  // the rest of the byte, and as pos is already behind it, the position moves on by one.
  void PadPending() {
    if (writing && pend) WriteRaw(u8(bitByte));
    pend = 0;
    bitByte = 0;
  }
  void ToWriting() {
    if (writing) return;
    // Must come before pend is cleared, because Pos() needs it to step back. Writing then starts
    // on the partly read byte and replaces it whole.
    pos = Pos();
    pend = 0;
    bitByte = 0;
    writing = true;
  }
  void ToReading() {
    if (!writing) return;
    // The padded byte is stored but the position goes back to it, so the next read returns the
    // bits just written.
    u64 p = pos;
    PadPending();
    pos = p;
    writing = false;
  }
  // Expects bit to be 0 or 1. The eighth bit completes the byte and stores it at once, which keeps
  // pend below 8.
  void PutBit(u32 bit) {
    bitByte |= bit << pend;
    if (++pend == 8) {
      WriteRaw(u8(bitByte));
      pend = 0;
      bitByte = 0;
    }
  }
  // Past the end a bit is 0 and nothing is consumed.
  u32 GetBit(bool* gotByte) {
    // A new byte is fetched just when the last one is used up. gotByte is set in this branch
    // alone, so the caller has to preset it to false.
    if (pend == 0) {
      u8 raw;
      *gotByte = ReadRaw(&raw);
      if (!*gotByte) return 0;
      bitByte = raw;
    }
    u32 bit = (bitByte >> pend) & 1;
    pend = (pend + 1) % 8;
    return bit;
  }
  // A count of 0 returns before the switch to writing and so leaves a partly read byte alone.
  // Counts above 32 would shift too far; Step clamps them.
  void PutBits(u32 v, u32 count) {
    if (!count) return;
    ToWriting();
    for (u32 i = 0; i < count; ++i) PutBit((v >> i) & 1);
  }
  // bytesRead counts fetched bytes, not bits: with 3 bits used, 8 more take 5 from the current
  // byte and 3 from the next, which is one fetch.
  u32 GetBits(u32 count, u32* bytesRead = nullptr) {
    if (!count) return 0;
    ToReading();
    u32 v = 0;
    for (u32 i = 0; i < count; ++i) {
      bool got = false;
      v |= GetBit(&got) << i;
      if (got && bytesRead) ++*bytesRead;
    }
    return v;
  }
  // Goes through the bit stream, so with 3 bits pending each source byte is split 5 and 3 over two
  // file bytes.
  u32 Put(const u8* src, u32 n) {
    for (u32 i = 0; i < n; ++i) PutBits(src[i], 8);
    return n;
  }
  // Bypasses the bit stream: gathered bits stay pending and land behind these bytes. With 3 bits
  // pending at position 10, two raw bytes go to 10 and 11 and the partial byte later to 12.
  u32 PutNB(const u8* src, u32 n) {
    if (!n) return 0;
    ToWriting();
    for (u32 i = 0; i < n; ++i) WriteRaw(src[i]);
    return n;
  }
  // Unaligned reads count fetched bytes, so the last destination byte can hold leftover bits
  // without being counted. With 4 bits used of the file's last byte, Get of 1 stores the other 4
  // and returns 0.
  u32 Get(u8* dst, u32 n) {
    if (!n) return 0;
    ToReading();
    if (!pend) return GetNB(dst, n);
    u32 got = 0;
    for (u32 i = 0; i < n; ++i) dst[i] = u8(GetBits(8, &got));
    return got;
  }
  // Reads from pos, behind a partly used byte, and keeps pend and bitByte, so later bit reads go
  // on in the old byte. Destination bytes past the end are set to 0.
  u32 GetNB(u8* dst, u32 n) {
    if (!n) return 0;
    ToReading();
    u32 got = 0;
    for (u32 i = 0; i < n; ++i) got += ReadRaw(&dst[i]);
    return got;
  }
  void SetPos(u64 target) {
    // Moving to the current position does nothing, not even to pending bits.
    if (target == Pos()) return;
    if (writing) {
      // The partial byte belongs at the old position, so it is stored before pos changes.
      PadPending();
    } else {
      pend = 0;
    }
    pos = target;
  }
  void ByteAlign() { PadPending(); }
  void Align(u32 n) {
    // 0 and 1 return before ByteAlign, so pending bits survive them.
    if (n <= 1) return;
    ByteAlign();
    u64 r = Pos() % n;
    if (!r) return;
    // Position 10 with n 16 gives r 10 and target 16. With a size of 12 the model moves to 12 and
    // then writes four zeros.
    u64 target = Pos() + (n - r);
    u64 size = Size();
    if (target <= size) {
      SetPos(target);
      return;
    }
    // Starting at the end keeps the existing bytes between the position and the end; zeros go
    // behind them.
    SetPos(size);
    ToWriting();
    while (pos < target) WriteRaw(0);
  }
};

// Pairs a real handle with the model and feeds both the same random operations. Between steps the
// two stand at the same byte and bit.
struct Mix {
  QORFileHandle* h = nullptr;
  ~Mix() { QORFileClose(h); }  // also when a step failed, so that the file can go
  Model m;
  std::mt19937 rng;
  std::string name;
  // May be negative. Kept because the reopen step passes it again.
  s32 bufsize;
  std::string trace;

  u32 Rand(u32 n) { return n ? u32(rng() % n) : 0; }
  // Lengths of 0 to 3, 0 to 19, 0 to 299 or 0 to 39, and now and then 4000 to 12999, enough to run
  // through the 4096 byte buffer several times.
  u32 Count() {
    switch (Rand(4)) {
      case 0: return Rand(4);
      case 1: return Rand(20);
      case 2: return Rand(300);
      default: return Rand(6) == 0 ? 4000 + Rand(9000) : Rand(40);
    }
  }
  std::vector<u8> Data(u32 n) {
    std::vector<u8> d(n);
    // Extra newlines give the GetLine steps line ends to find.
    for (u8& b : d) b = Rand(8) == 0 ? '\n' : u8(rng());
    return d;
  }
  void Note(const std::string& op) {
    trace += op + "; ";
    // Keeps the last 600 characters, the operations that led up to a failure.
    if (trace.size() > 600) trace.erase(0, trace.size() - 600);
  }

  // Needs the partial byte padded in the model first, since the real file has it after a flush or
  // close. A failed ASSERT leaves this function alone; the test loop notices it after the step.
  void CheckDisk() {
    // Everything the model holds is on the disk after a flush.
    std::vector<u8> disk = DiskBytes(name);
    ASSERT_EQ(disk.size(), m.bytes.size()) << trace;
    ASSERT_TRUE(disk == m.bytes) << trace;
  }

  // Runs one random operation on both sides. Random values are drawn once and passed to both, and
  // the checks at the end run after whichever operation was chosen.
  void Step() {
    u32 op = Rand(16);
    switch (op) {
      case 0: {
        // Goes up to 33, one more than fits, to test that the count is clamped to 32.
        u32 c = Rand(34);
        u32 v = u32(rng());
        Note("PutBits " + std::to_string(c));
        QORFilePutBits(h, v, c);
        m.PutBits(v, c > 32 ? 32 : c);
        break;
      }
      case 1: {
        u32 c = Rand(34);
        Note("GetBits " + std::to_string(c));
        u32 got = QORFileGetBits(h, c);
        ASSERT_EQ(got, m.GetBits(c > 32 ? 32 : c)) << trace;
        break;
      }
      case 2:
      case 3: {
        u32 n = Count();
        std::vector<u8> d = Data(n);
        Note((op == 2 ? "Put " : "PutNB ") + std::to_string(n));
        u32 put = op == 2 ? QORFilePut(h, d.data(), n) : QORFilePutNB(h, d.data(), n);
        ASSERT_EQ(put, op == 2 ? m.Put(d.data(), n) : m.PutNB(d.data(), n)) << trace;
        break;
      }
      case 4:
      case 5: {
        u32 n = Count();
        // One byte longer than asked and prefilled, so comparing the whole vectors also shows a
        // write behind the n bytes.
        std::vector<u8> real(n + 1, 0xAA), model(n + 1, 0xAA);
        Note((op == 4 ? "Get " : "GetNB ") + std::to_string(n));
        u32 got = op == 4 ? QORFileGet(h, real.data(), n) : QORFileGetNB(h, real.data(), n);
        u32 want = op == 4 ? m.Get(model.data(), n) : m.GetNB(model.data(), n);
        ASSERT_EQ(got, want) << trace;
        ASSERT_TRUE(real == model) << trace;
        break;
      }
      case 6: {
        u32 bytes = 1u << Rand(3);
        // All 32 bits are random, so the 8 and 16 bit puts must drop the upper ones.
        u32 v = u32(rng());
        Note("Put" + std::to_string(bytes * 8));
        if (bytes == 1) QORFilePut8(h, v);
        if (bytes == 2) QORFilePut16(h, v);
        if (bytes == 4) QORFilePut32(h, v);
        m.PutBits(v, bytes * 8);
        break;
      }
      case 7: {
        u32 bytes = 1u << Rand(3);
        Note("Get" + std::to_string(bytes * 8));
        u32 got = bytes == 1 ? QORFileGet8(h) : bytes == 2 ? QORFileGet16(h) : QORFileGet32(h);
        ASSERT_EQ(got, m.GetBits(bytes * 8)) << trace;
        break;
      }
      case 8:
      case 9: {
        u64 size = m.Size();
        // The end, a little way back (often inside the read buffer) or anywhere.
        u64 target;
        switch (Rand(3)) {
          case 0: target = size; break;
          // Goes 1 to 8 bytes back; from position 8 or below it goes to the start.
          case 1: target = m.Pos() > 8 ? m.Pos() - 1 - Rand(8) : 0; break;
          default: target = Rand(u32(size + 1)); break;
        }
        Note("SetPos " + std::to_string(target));
        u64 previous = QORFileSetPos(h, u32(target), u32(target >> 32));
        // Compared before the model moves, because the call returns the position it left.
        ASSERT_EQ(previous, m.Pos()) << trace;
        m.SetPos(target);
        break;
      }
      case 10: {
        Note("ByteAlign");
        QORFileByteAlign(h);
        m.ByteAlign();
        break;
      }
      case 11: {
        static const u32 kAligns[] = {0, 1, 2, 3, 4, 7, 16, 512, 4096};
        u32 n = kAligns[Rand(9)];
        Note("Align " + std::to_string(n));
        QORFileAlign(h, n);
        m.Align(n);
        break;
      }
      case 12: {
        bool hard = Rand(2);
        Note("Flush");
        QORFileFlush(h, hard);
        // A flush ends the bit run in both directions: written bits are padded to a byte, and the
        // rest of a partly read byte is skipped.
        m.PadPending();
        CheckDisk();
        break;
      }
      case 13: {
        // At most 23, so a line fits the 32 byte arrays.
        u32 max = Rand(24);
        Note("GetLine " + std::to_string(max));
        char real[32], model[32];
        memset(real, 0x55, sizeof real);
        QORFileGetLine(h, real, max);
        u32 n = 0;
        // max includes the terminating zero: 1 leaves room for nothing else and reads nothing, 0
        // does not touch the buffer.
        if (max >= 2) {
          m.ToReading();
          while (n < max - 1) {
            u8 b;
            // Get also returns 0 when just leftover bits of the last byte were there; such a byte
            // does not join the line.
            if (m.Get(&b, 1) == 0) break;
            model[n++] = char(b);
            if (b == '\n') break;
          }
        }
        while (n && (model[n - 1] == '\n' || model[n - 1] == '\r')) --n;
        model[n] = 0;
        if (max) {
          ASSERT_STREQ(real, model) << trace;
        } else {
          ASSERT_EQ(real[0], 0x55) << trace;
        }
        break;
      }
      case 14: {
        // Close and open again for reading and writing: nothing may be lost.
        Note("Reopen");
        QORFileClose(h);
        h = nullptr;
        m.PadPending();
        CheckDisk();
        h = QORFileOpen(bufsize, name.c_str(), QORFILE_READWRITE);
        ASSERT_NE(h, nullptr);
        // A fresh handle starts at byte 0 with no bits pending.
        m.writing = false;
        m.pos = 0;
        m.pend = 0;
        break;
      }
      default: {
        Note("AtEnd");
        ASSERT_EQ(bool(QORFileAtEnd(h)), m.Pos() >= m.Size()) << trace;
        break;
      }
    }
    // Checked after each operation that got this far, so a drift shows at the step that caused it
    // and not at a later read.
    ASSERT_EQ(QORFileGetPos(h), m.Pos()) << trace;
    ASSERT_EQ(QORFileBitPos(h), u32(m.pend)) << trace;
    if (Rand(3) == 0) {
      ASSERT_EQ(QORFileSize(h), m.Size()) << trace;
    }
  }
};

TEST_F(QorFileTest, RandomMixesMatchTheModel) {
  // No buffer, sizes smaller than a 32 bit value, a large one and a negative one.
  const s32 kBufferSizes[] = {0, 1, 3, 7, 4096, -7};
  for (s32 bufsize : kBufferSizes) {
    for (u32 seed = 1; seed <= 4; ++seed) {
      Mix mix;
      // Fixed seeds make a failing run repeatable. The size is mixed in as unsigned: for seed 1, 7
      // gives 7926 and -7 gives 7912.
      mix.rng.seed(seed * 7919 + u32(bufsize));
      mix.bufsize = bufsize;
      mix.name = TempName("mix");
      mix.h = QORFileCreateWithRead(bufsize, mix.name.c_str());
      ASSERT_NE(mix.h, nullptr);
      for (int step = 0; step < 1500; ++step) {
        // A fatal failure inside Step returns from Step alone; this check ends the test before the
        // two sides drift further.
        ASSERT_NO_FATAL_FAILURE(mix.Step()) << "buffer " << bufsize << " seed " << seed;
      }
      QORFileClose(mix.h);
      // Without this the destructor would close the handle a second time.
      mix.h = nullptr;
      mix.m.PadPending();
      EXPECT_TRUE(DiskBytes(mix.name) == mix.m.bytes) << "buffer " << bufsize << " seed " << seed;
    }
  }
}

// ---- Fixed cases.

TEST_F(QorFileTest, BitsAreWrittenLeastSignificantFirstAndPaddedAtClose) {
  for (s32 bufsize : {0, 4096}) {
    std::string name = TempName("bits");
    QORFileHandle* h = QORFileCreate(bufsize, name.c_str());
    ASSERT_NE(h, nullptr);
    // The bits 1, 0, 1 fill places 0 to 2, which is 1 + 4 = 5; the close pads the other five with
    // zeros.
    QORFilePutBits(h, 1, 1);
    QORFilePutBits(h, 0, 1);
    QORFilePutBits(h, 1, 1);
    QORFileClose(h);
    EXPECT_EQ(DiskBytes(name), std::vector<u8>({0x05})) << "buffer " << bufsize;

    h = QORFileCreate(bufsize, name.c_str());
    // Nine ones fill 0xFF and bit 0 of the next byte. The seven zeros complete that byte as 0x01,
    // so 0xAB is aligned again.
    QORFilePutBits(h, 0x1FF, 9);
    QORFilePutBits(h, 0, 7);
    QORFilePutBits(h, 0xAB, 8);
    QORFilePutBits(h, 0x12345678, 40);  // clamped to 32
    QORFileClose(h);
    EXPECT_EQ(DiskBytes(name), std::vector<u8>({0xFF, 0x01, 0xAB, 0x78, 0x56, 0x34, 0x12}));
  }
}

// 11 bits are one whole byte and 3 pending bits, and the position leaves the pending ones out. A
// null handle counts as empty and at its end.
TEST_F(QorFileTest, PositionCountsWholeBytes) {
  std::string name = TempName("pos");
  QORFileHandle* h = QORFileCreate(16, name.c_str());
  QORFilePutBits(h, 0xFF, 8);
  QORFilePutBits(h, 5, 3);
  EXPECT_EQ(QORFileGetPos(h), 1u);
  EXPECT_EQ(QORFileBitPos(h), 3u);
  QORFileClose(h);
  EXPECT_EQ(QORFileGetPos(nullptr), 0u);
  EXPECT_EQ(QORFileBitPos(nullptr), 0u);
  EXPECT_TRUE(QORFileAtEnd(nullptr));
}

TEST_F(QorFileTest, ReadingAfterWritingContinuesAtTheSamePosition) {
  std::string name = TempName("rw");
  WriteDisk(name, "0123456789");
  QORFileHandle* h = QORFileOpen(4, name.c_str(), QORFILE_READWRITE);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(QORFileGet8(h), u32('0'));
  QORFileSetPos(h, 2, 0);
  // Low byte first, so 'a' lands at 2 and 'b' at 3.
  QORFilePut16(h, 'a' | ('b' << 8));
  EXPECT_EQ(QORFileGetPos(h), 4u);
  EXPECT_EQ(QORFileGet8(h), u32('4'));
  // Follows a read directly and must land at 5, right behind the byte just read, whatever a buffer
  // has read ahead.
  QORFilePut8(h, 'c');
  EXPECT_EQ(QORFileGet16(h), u32('6' | ('7' << 8)));
  QORFileClose(h);
  EXPECT_EQ(DiskBytes(name), std::vector<u8>({'0', '1', 'a', 'b', '4', 'c', '6', '7', '8', '9'}));
}

TEST_F(QorFileTest, AlignPadsWithZerosPastTheEnd) {
  std::string name = TempName("align");
  WriteDisk(name, "0123456789");
  QORFileHandle* h = QORFileOpen(4096, name.c_str(), QORFILE_READWRITE);
  QORFileSetPos(h, 10, 0);
  QORFileAlign(h, 0);
  QORFileAlign(h, 1);
  EXPECT_EQ(QORFileGetPos(h), 10u);
  // From 10 to 16: six zeros are appended and the file grows.
  QORFileAlign(h, 16);
  EXPECT_EQ(QORFileGetPos(h), 16u);
  EXPECT_EQ(QORFileSize(h), 16u);
  QORFileSetPos(h, 3, 0);
  QORFileAlign(h, 8);  // inside the file: only moves
  EXPECT_EQ(QORFileGetPos(h), 8u);
  QORFileClose(h);
  std::vector<u8> want = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(DiskBytes(name), want);
}

TEST_F(QorFileTest, LinesTable) {
  std::string name = TempName("lines");
  WriteDisk(name, "ab\r\nsecond line\n\n\nlast");
  // max 2 leaves room for one character, so "ab" is split over two calls. max 7 stops after
  // "second", and the next call goes on with the blank. The last row reads at the end and gets an
  // empty line.
  const struct {
    u32 max;
    const char* line;
  } rows[] = {{2, "a"}, {100, "b"}, {7, "second"}, {100, " line"}, {100, ""}, {100, ""}, {100, "last"},
              {100, ""}};
  QORFileHandle* h = QORFileOpen(3, name.c_str(), QORFILE_READ);
  ASSERT_NE(h, nullptr);
  for (const auto& r : rows) {
    char buf[128];
    EXPECT_EQ(QORFileGetLine(h, buf, r.max), buf);
    EXPECT_STREQ(buf, r.line);
  }
  char one[1] = {'x'};
  QORFileGetLine(h, one, 1);
  EXPECT_EQ(one[0], 0);
  QORFileClose(h);
}

TEST_F(QorFileTest, ReadsPastTheEndGiveZeros) {
  std::string name = TempName("short");
  WriteDisk(name, "\x11\x22");
  for (s32 bufsize : {0, 1, 4096}) {
    QORFileHandle* h = QORFileOpen(bufsize, name.c_str(), QORFILE_READ);
    ASSERT_NE(h, nullptr);
    // Two bytes are there: they fill the low half and the missing upper half reads as zero.
    EXPECT_EQ(QORFileGet32(h), 0x2211u);
    EXPECT_EQ(QORFileGet8(h), 0u);
    EXPECT_TRUE(QORFileAtEnd(h));
    u8 buf[8];
    memset(buf, 0x77, sizeof buf);
    QORFileSetPos(h, 1, 0);
    // One byte is counted, yet the whole buffer is written: zeros replace the 0x77 fill.
    EXPECT_EQ(QORFileGet(h, buf, 8), 1u);
    EXPECT_EQ(std::vector<u8>(buf, buf + 8), std::vector<u8>({0x22, 0, 0, 0, 0, 0, 0, 0}));
    // Bits past the end are zeros and the position stays at the end.
    QORFileSetPos(h, 1, 0);
    EXPECT_EQ(QORFileGetBits(h, 4), 2u);
    // The byte is 0x22. The first 4 bits gave 2; these 12 are its upper 4 bits, again 2, and 8
    // zeros from past the end.
    EXPECT_EQ(QORFileGetBits(h, 12), 2u);
    EXPECT_EQ(QORFileGetPos(h), 2u);
    EXPECT_EQ(QORFileBitPos(h), 0u);
    EXPECT_EQ(QORFileGetBits(h, 3), 0u);
    EXPECT_EQ(QORFileGetPos(h), 2u);
    EXPECT_EQ(QORFileSize(h), 2u);
    QORFileClose(h);
  }
}

TEST_F(QorFileTest, FailedWritesSetWriteError) {
  std::string name = TempName("ro");
  WriteDisk(name, "abc");
  for (s32 bufsize : {0, 4096}) {
    QORFileHandle* h = QORFileOpen(bufsize, name.c_str(), QORFILE_READ);
    ASSERT_NE(h, nullptr);
    QORFilePut8(h, 'x');  // buffered: fails only when flushed
    QORFileFlush(h, false);
    // The put goes to a read-only handle, and the failure is kept in the handle's WriteError
    // field.
    EXPECT_EQ(h->WriteError, 1u) << "buffer " << bufsize;
    QORFileClose(h);
  }
  EXPECT_EQ(DiskBytes(name), std::vector<u8>({'a', 'b', 'c'}));
}

// The close tells whether everything written reached the file: its final flush can fail too.
TEST_F(QorFileTest, CloseReportsAFailedFlush) {
  std::string name = TempName("close");
  QORFileHandle* h = QORFileCreate(4096, name.c_str());
  ASSERT_NE(h, nullptr);
  QORFilePut32(h, 0x04030201);
  // 1 means everything reached the file, 0 that something did not.
  EXPECT_EQ(QORFileClose(h), 1u);
  EXPECT_EQ(DiskBytes(name), std::vector<u8>({1, 2, 3, 4}));
  h = QORFileOpen(4096, name.c_str(), QORFILE_READ);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(QORFileGet8(h), 1u);
  EXPECT_EQ(QORFileClose(h), 1u);  // reading only
  h = QORFileOpen(4096, name.c_str(), QORFILE_READ);
  ASSERT_NE(h, nullptr);
  QORFilePut8(h, 'x');  // buffered: written by the close, which the read-only handle refuses
  EXPECT_EQ(QORFileClose(h), 0u);
  EXPECT_EQ(QORFileClose(nullptr), 0u);
}

// A hard flush that the system refuses (the null device takes bytes but cannot flush them)
// marks the handle like a short write.
TEST_F(QorFileTest, RefusedHardFlushSetsWriteError) {
  QORFileHandle* h = QORFileOpen(16, "NUL", QORFILE_READWRITE);
  ASSERT_NE(h, nullptr);
  QORFilePut32(h, 7);
  QORFileFlush(h, false);
  EXPECT_EQ(h->WriteError, 0u);
  QORFileFlush(h, true);
  EXPECT_EQ(h->WriteError, 1u);
  // The mark outlasts the flush, so the close reports failure too.
  EXPECT_EQ(QORFileClose(h), 0u);
}

TEST_F(QorFileTest, OpenFailuresAndNames) {
  std::string name = TempName("open");
  EXPECT_EQ(QORFileOpen(16, name.c_str(), QORFILE_READ), nullptr);  // missing
  WriteDisk(name, "x");
  // An unsupported mode gives null, even though the file exists.
  EXPECT_EQ(QORFileOpen(16, name.c_str(), 252), nullptr);
  EXPECT_EQ(QORFileOpen(16, nullptr, QORFILE_READ), nullptr);
  EXPECT_EQ(QORFileCreate(16, nullptr), nullptr);
  QORFileHandle* h = QORFileOpen(-16, name.c_str(), QORFILE_READ);
  ASSERT_NE(h, nullptr);
  // The sign of the buffer size is dropped.
  EXPECT_EQ(h->BufferSize, 16u);
  char copy[260];
  EXPECT_STREQ(QORFileGetName(h, copy), name.c_str());
  EXPECT_STREQ(copy, name.c_str());
  char small[4];
  // The size includes the terminating zero, so 4 leaves three characters.
  QORFileGetNameN(h, small, sizeof small);
  EXPECT_EQ(std::string(small), name.substr(0, 3));
  QORFileClose(h);
  EXPECT_EQ(QORFileGetName(nullptr, copy), nullptr);

  // A name longer than the record holds is kept cut, never written past the record.
  std::string longName;
  while (longName.size() < 400) longName += ".\\";
  // Each ".\" names the current folder again, so this long path means plain long.tmp there. The
  // system may refuse such a length; then there is nothing to check.
  longName += "long.tmp";
  h = QORFileCreate(16, longName.c_str());
  if (h) {
    EXPECT_EQ(strlen(h->Name), 259u);
    QORFileClose(h);
    // The fixture does not know this name, so it is removed here.
    DeleteFileA("long.tmp");
  }
}

TEST_F(QorFileTest, CreateWithReadSharesAndCreateDoesNot) {
  std::string name = TempName("share");
  QORFileHandle* h = QORFileCreate(16, name.c_str());
  // Create shares the file with nobody, so even a reader is refused until the close.
  EXPECT_EQ(QORFileOpen(16, name.c_str(), QORFILE_READ), nullptr);
  QORFileClose(h);
  h = QORFileCreateWithRead(16, name.c_str());
  QORFilePut32(h, 0x04030201);
  QORFileFlush(h, true);
  EXPECT_EQ(DiskBytes(name), std::vector<u8>({1, 2, 3, 4}));  // a reader that allows writers
  QORFileClose(h);
}

TEST_F(QorFileTest, EraseRenameAndSize) {
  std::string a = TempName("a"), b = TempName("b");
  // Erase returns 0 for success and 1 for a missing file.
  EXPECT_EQ(QORFileErase(a.c_str()), 1u);
  EXPECT_EQ(QORFileRename(b.c_str(), a.c_str()), 1u);
  EXPECT_EQ(qorfilesize(a.c_str()), 0u);
  WriteDisk(a, "12345");
  EXPECT_EQ(qorfilesize(a.c_str()), 5u);
  // The new name comes first, the existing one second.
  EXPECT_EQ(QORFileRename(b.c_str(), a.c_str()), 0u);
  EXPECT_EQ(qorfilesize(b.c_str()), 5u);
  WriteDisk(a, "1");
  EXPECT_EQ(QORFileRename(b.c_str(), a.c_str()), 2u);  // the target exists
  EXPECT_EQ(QORFileErase(b.c_str()), 0u);
  EXPECT_EQ(QORFileErase(b.c_str()), 1u);
}

TEST_F(QorFileTest, FileTimesHaveTheHighWordOnly) {
  std::string name = TempName("time");
  QORFileHandle* h = QORFileCreate(16, name.c_str());
  QORFilePut8(h, 1);
  // Set after the byte was put, and it must still be there after the reopen: writing the byte out
  // may not stamp the file anew.
  QORFileSetTime(h, 0x01D9ABCD);
  // Just the upper 32 bits of the file time are kept. One unit is 2^32 times 100 ns, about 7
  // minutes.
  EXPECT_EQ(QORFileGetTime(h), 0x01D9ABCDu);
  QORFileClose(h);
  h = QORFileOpen(16, name.c_str(), QORFILE_READ);
  EXPECT_EQ(QORFileGetTime(h), 0x01D9ABCDu);
  QORFileClose(h);
  EXPECT_EQ(DiskBytes(name), std::vector<u8>({1}));
}

TEST_F(QorFileTest, LogStringAppendsAndCreatesOnlyWhenMissing) {
  std::string name = TempName("log");
  LogString(name.c_str(), "first ");
  LogString(name.c_str(), "second");
  std::vector<u8> text = DiskBytes(name);
  EXPECT_EQ(std::string(text.begin(), text.end()), "first second");

  // Held by another writer: the line is dropped and the log is left whole.
  HANDLE other = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  LogString(name.c_str(), " lost");
  CloseHandle(other);
  text = DiskBytes(name);
  EXPECT_EQ(std::string(text.begin(), text.end()), "first second");

  // The folders do not exist, so the log cannot be created and the call has to give up quietly.
  std::string nowhere = TempName("nodir") + "\\sub\\log.txt";
  LogString(nowhere.c_str(), "x");
  EXPECT_EQ(GetFileAttributesA(nowhere.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(QorFileTest, PositionsBeyondFourGigabytes) {
  char dir[MAX_PATH];
  GetTempPathA(sizeof dir, dir);
  ULARGE_INTEGER freeBytes;
  if (!GetDiskFreeSpaceExA(dir, &freeBytes, nullptr, nullptr) ||
      freeBytes.QuadPart < (u64(6) << 30)) {
    GTEST_SKIP() << "less than 6 GB free for the sparse file";
  }
  std::string name = TempName("big");
  QORFileHandle* h = QORFileCreate(4096, name.c_str());
  ASSERT_NE(h, nullptr);
  DWORD returned;
  DeviceIoControl(static_cast<HANDLE>(h->Handle), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0,
                  &returned, nullptr);  // where the file system cannot, the holes are written
  // Needs the upper half of the position: cut to 32 bits it would be 100.
  const u64 beyond = (u64(1) << 32) + 100;
  QORFilePut8(h, 0xA1);
  EXPECT_EQ(QORFileSetPos(h, u32(beyond), u32(beyond >> 32)), 1u);
  QORFilePutBits(h, 0x5, 3);
  QORFilePut32(h, 0xDEADBEEF);
  // 3 + 32 bits are four whole bytes and 3 pending bits.
  EXPECT_EQ(QORFileGetPos(h), beyond + 4);
  QORFileAlign(h, 4096);  // pads the partial byte, then zeros past the end
  // The partial byte makes it five bytes, at 2^32 + 105, which rounds up to 2^32 + 4096.
  const u64 aligned = (beyond + 5 + 4095) / 4096 * 4096;
  EXPECT_EQ(QORFileGetPos(h), aligned);
  EXPECT_EQ(QORFileSize(h), aligned);
  const u64 farther = (u64(5) << 30) + 7;
  QORFileSetPos(h, u32(farther), u32(farther >> 32));
  QORFilePut16(h, 0x7788);
  QORFileClose(h);

  h = QORFileOpen(4096, name.c_str(), QORFILE_READ);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(QORFileSize(h), farther + 2);
  EXPECT_EQ(QORFileGet8(h), 0xA1u);
  QORFileSetPos(h, u32(beyond), u32(beyond >> 32));
  EXPECT_EQ(QORFileGetBits(h, 3), 5u);
  EXPECT_EQ(QORFileGetBits(h, 32), 0xDEADBEEFu);
  EXPECT_TRUE(QORFileIsInBuffer(h, u32(beyond + 1), u32((beyond + 1) >> 32)));
  // The same lower half with upper half 0 is position 101, which must not be mistaken for the
  // buffered one.
  EXPECT_FALSE(QORFileIsInBuffer(h, u32(beyond + 1), 0));
  QORFileSetPos(h, u32(farther), u32(farther >> 32));
  EXPECT_EQ(QORFileGet16(h), 0x7788u);
  EXPECT_TRUE(QORFileAtEnd(h));
  QORFileClose(h);
  EXPECT_EQ(QORFileErase(name.c_str()), 0u);
}

}  // namespace
