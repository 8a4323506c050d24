/*
 * Runs the file reader against temporary files of seeded random bytes and compares what it
 * delivers with the same range of the source. A fixture opens the file, installs lock hooks and
 * then hands over a ring. BackgroundFill reads ahead in blocks of 16384 bytes and ReadFrame takes
 * from the ring or straight from the file, so a test picks the path by filling first or not. The
 * mutex behind the hooks and its call counter are globals, shared by both fixtures and by the
 * helper threads.
 */
#include "decoder/reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <thread>

#include "decoder/timer.h"
#include "tests/support/vexa_writer.h"

namespace {

// The same seed gives the same bytes on every run, so a mismatch can be reproduced.
std::vector<u8> Pattern(size_t n, u32 seed) {
  std::vector<u8> v(n);
  std::mt19937 rng(seed);
  for (auto& b : v) b = u8(rng());
  return v;
}

// Hooks over a recursive mutex, as the core's are over the I/O client's.
std::recursive_mutex g_lock;
// Counts blocking locks and not TryLock; nothing resets it between tests, so a test zeroes it
// before counting.
std::atomic<int> g_lockCalls;
void Lock(ReaderBackEnd*) {
  g_lockCalls++;
  g_lock.lock();
}
// A recursive mutex lets its owner in again, so this reports busy only when another thread holds
// the lock.
int TryLock(ReaderBackEnd*) { return g_lock.try_lock() ? 1 : 0; }
void Unlock(ReaderBackEnd*) { g_lock.unlock(); }
void Yield(ReaderBackEnd*) { std::this_thread::yield(); }

struct ReaderTest : ::testing::Test {
  std::string path;
  std::vector<u8> data;
  ReaderBackEnd r{};
  std::vector<u8> ring;

  void Open(size_t bytes, u32 ringBytes) {
    // Size and test name go into the file name, so tests run side by side do not share a file.
    path = TestTempPath("reader_" + std::to_string(bytes) + "_" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bin");
    data = Pattern(bytes, 7);
    ASSERT_TRUE(WriteTestFile(path, data));
    ASSERT_EQ(ReaderOpen(&r, path.c_str(), 0), 1);
    r.Lock = Lock;
    r.TryLock = TryLock;
    r.Unlock = Unlock;
    r.Yield = Yield;
    ring.assign(ringBytes ? ringBytes : 1, 0);
    // A ring size of 0 hands over a null ring, which leaves ReadFrame to read directly.
    r.SetBuffer(&r, ringBytes ? ring.data() : nullptr, ringBytes, u32(bytes), 0);
  }
  void TearDown() override {
    // The reader starts zeroed, so Close is null if the test never got as far as opening it.
    if (r.Close) r.Close(&r);
    remove(path.c_str());
  }
  // Bytes in the ring are those read from the file but not yet delivered: filled to 65536 with
  // nothing taken, 65536 - 0. Exact only while no other thread is filling.
  void ExpectInvariants() {
    EXPECT_EQ(u32(ReaderFilled(&r) + ReaderRingFree(&r)), r.RingSize);
    EXPECT_EQ(u64(ReaderFilled(&r)), r.FilePos - r.DeliveredPos);
  }
  std::vector<u8> Frame(u32 offset, u32 bytes) {
    std::vector<u8> out(bytes);
    EXPECT_EQ(r.ReadFrame(&r, 0, offset, out.data(), bytes), bytes);
    return out;
  }
  std::vector<u8> Expected(u32 offset, u32 bytes) {
    return std::vector<u8>(data.begin() + offset, data.begin() + offset + bytes);
  }
};

TEST_F(ReaderTest, RoundsAndSetsTheRingInWholeBlocks) {
  Open(100000, 50000);  // rounded down to 3 blocks
  EXPECT_EQ(r.RingSize, 49152u);
  // This rounds up where SetBuffer rounds down, so a size it returns is already whole blocks.
  EXPECT_EQ(r.RoundBufferSize(&r, 1), 16384u);
  EXPECT_EQ(r.RoundBufferSize(&r, 16384), 16384u);
  EXPECT_EQ(r.RoundBufferSize(&r, 16385), 32768u);
  ExpectInvariants();
}

TEST_F(ReaderTest, SequentialFramesFromAFullRingTakeNoLock) {
  Open(200000, 65536);
  while (r.BackgroundFill(&r) > 0) {
  }
  EXPECT_EQ(ReaderFilled(&r), 65536);
  EXPECT_EQ(r.PeakFilled, 65536u);
  EXPECT_EQ(Frame(0, 30000), Expected(0, 30000));
  // Counting starts after the first frame; all three together take 60000 of the 65536 bytes
  // buffered, so the file is not needed.
  g_lockCalls = 0;
  EXPECT_EQ(Frame(30000, 20000), Expected(30000, 20000));
  EXPECT_EQ(Frame(kReaderCurrentPos, 10000), Expected(50000, 10000));
  EXPECT_EQ(g_lockCalls, 0);
  ExpectInvariants();
}

TEST_F(ReaderTest, ForwardSkipStaysInRingBackwardSeeks) {
  Open(200000, 65536);
  while (r.BackgroundFill(&r) > 0) {
  }
  EXPECT_EQ(Frame(40000, 1000), Expected(40000, 1000));  // skip forward inside what was read
  // An unchanged file position shows that the skip needed neither a seek nor a read.
  EXPECT_EQ(r.FilePos, 65536u);
  ExpectInvariants();
  EXPECT_EQ(Frame(1000, 5000), Expected(1000, 5000));  // backward: ring emptied, direct read
  EXPECT_EQ(ReaderFilled(&r), 0);
  EXPECT_EQ(r.FilePos, 6000u);
  ExpectInvariants();
}

TEST_F(ReaderTest, LargeRequestTakesRingThenReadsTheRest) {
  Open(200000, 32768);
  while (r.BackgroundFill(&r) > 0) {
  }
  u32 before = r.BytesRead;
  EXPECT_EQ(Frame(0, 100000), Expected(0, 100000));
  // The ring supplies 32768 bytes, already counted when it was filled, so only the other 67232 are
  // added.
  EXPECT_EQ(r.BytesRead - before, 100000u - 32768u);
  ExpectInvariants();
}

TEST_F(ReaderTest, LastPartialBlockIsNotReadAhead) {
  Open(16384 * 2 + 100, 65536);
  EXPECT_EQ(r.BackgroundFill(&r), 16384);
  EXPECT_EQ(r.BackgroundFill(&r), 16384);
  // The ring still has room for two blocks, but just 100 bytes of the file remain; the frame below
  // fetches them directly.
  EXPECT_EQ(r.BackgroundFill(&r), 0);
  EXPECT_EQ(r.RingTarget, 32768u);
  EXPECT_EQ(Frame(0, 16384 * 2 + 100), Expected(0, 16384 * 2 + 100));
}

TEST_F(ReaderTest, ShortReadSetsErrorAndLaterFramesLeaveDestAlone) {
  Open(5000, 0);
  std::vector<u8> out(6000, 0xEE);
  EXPECT_EQ(r.ReadFrame(&r, 0, 0, out.data(), 6000), 5000u);
  EXPECT_EQ(r.ReadError, 1u);
  std::vector<u8> again(100, 0xEE);
  // Offset 0 holds good data, yet the earlier error sticks and nothing is delivered.
  EXPECT_EQ(r.ReadFrame(&r, 0, 0, again.data(), 100), 0u);
  EXPECT_EQ(again, std::vector<u8>(100, 0xEE));
  EXPECT_EQ(r.BackgroundFill(&r), 0);
}

TEST_F(ReaderTest, BusyLockMakesBackgroundFillYield) {
  Open(100000, 32768);
  std::atomic<bool> held{false}, tried{false};
  // The two flags order the threads: the lock is held before the fill is tried, and let go only
  // after it has returned.
  std::thread holder([&] {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    held = true;
    while (!tried) std::this_thread::yield();
  });
  while (!held) std::this_thread::yield();
  // -1 means the lock was busy, unlike 0, which means there was nothing to fill.
  EXPECT_EQ(r.BackgroundFill(&r), -1);
  tried = true;
  holder.join();
  EXPECT_EQ(r.BackgroundFill(&r), 16384);
}

TEST_F(ReaderTest, RingInvariantsHoldUnderAFillerThread) {
  Open(3 * 1000 * 1000, 5 * 16384);
  std::atomic<bool> stop{false};
  std::thread filler([&] {
    while (!stop) {
      if (r.BackgroundFill(&r) <= 0) std::this_thread::yield();
    }
  });
  std::mt19937 rng(3);
  u32 pos = 0;
  // Failures are gathered in a flag because leaving the test with the filler still joinable would
  // terminate the program.
  bool ok = true;
  for (int i = 0; i < 3000 && ok; i++) {
    u32 bytes = 1 + rng() % 30000;
    u32 offset = pos;
    // Staying 40000 short of the end leaves room for the largest request, 30000 bytes.
    if (rng() % 50 == 0) offset = rng() % (u32(data.size()) - 40000);  // occasional seek
    if (offset + bytes > data.size()) offset = 0;
    std::vector<u8> out(bytes);
    u32 got = r.ReadFrame(&r, 0, offset, out.data(), bytes);
    ok = got == bytes && std::equal(out.begin(), out.end(), data.begin() + offset);
    pos = offset + bytes;
    u32 filled = u32(ReaderFilled(&r)), free = u32(ReaderRingFree(&r));
    // Counters move on the other thread: the sum is exact only under the lock.
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    filled = u32(ReaderFilled(&r));
    free = u32(ReaderRingFree(&r));
    if (filled + free != r.RingSize || filled != r.FilePos - r.DeliveredPos) ok = false;
  }
  stop = true;
  // The filler must have ended before TearDown closes the reader it uses.
  filler.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(r.ReadError, 0u);
}

// Simulated speed, measured on a scripted clock that moves 1 ms for every reading.
u64 g_fakeCounter;
int FakeFrequency(u64* f) {
  *f = 1000;
  return 1;
}
// Each reading moves time on, so a wait that polls this counter ends without real time passing.
u64 FakeCounter() { return ++g_fakeCounter; }
u32 FakeTicks() { return u32(g_fakeCounter); }
const TimerSources kSteppingClock = {FakeFrequency, FakeCounter, FakeTicks, FakeTicks};

TEST_F(ReaderTest, SimulatedSpeedStretchesReads) {
  Open(100000, 32768);
  // One block at 1000000 bytes a second takes 16384 / 1000000 s, about 16.4 ms, hence the bound of
  // 16.
  r.SimulatedSpeed = 1000000;
  TimerResetForTest(&kSteppingClock);
  QORTimerRead();
  u32 t0 = QORTimerRead();
  EXPECT_EQ(r.BackgroundFill(&r), 16384);
  u32 took = QORTimerRead() - t0;
  // The timer is shared, so the scripted clock is taken out before the checks.
  TimerResetForTest(nullptr);
  EXPECT_GE(took, 16u);
  EXPECT_GE(r.FileReadMs, 16u);
}

// Files with data far out (sparse where the file system allows): positions are 64-bit from
// the seek to the ring's bookkeeping.
struct FarReader : ::testing::Test {
  std::string path;
  std::vector<u8> data;
  ReaderBackEnd r{};
  std::vector<u8> ring = std::vector<u8>(65536);
  u64 at = 0;

  // The data starts at the given offset and what lies before it reads as zeros; the end passed to
  // SetBuffer is a 64-bit sum.
  void Open(u64 offset, size_t bytes) {
    path = TestTempPath(std::string("far_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    data = Pattern(bytes, 11);
    at = offset;
    ASSERT_TRUE(WriteTestFileAt(path, offset, data));
    ASSERT_EQ(ReaderOpen(&r, path.c_str(), 0), 1);
    r.Lock = Lock;
    r.TryLock = TryLock;
    r.Unlock = Unlock;
    r.Yield = Yield;
    r.SetBuffer(&r, ring.data(), u32(ring.size()), offset + bytes, 0);
  }
  void TearDown() override {
    if (r.Close) r.Close(&r);
    remove(path.c_str());
  }
  // Counts from the start of the data, whereas Frame takes a position in the file.
  std::vector<u8> Data(size_t from, size_t bytes) {
    return std::vector<u8>(data.begin() + from, data.begin() + from + bytes);
  }
  std::vector<u8> Frame(u32 offset, u32 bytes) {
    // The filler is not zero, so zeros expected from the hole must have come from the file.
    std::vector<u8> out(bytes, 0xEE);
    EXPECT_EQ(r.ReadFrame(&r, 0, offset, out.data(), bytes), bytes);
    return out;
  }
};

TEST_F(FarReader, SeeksBeyondTwoGigabytes) {
  Open(0xC0000000u, 100000);
  EXPECT_EQ(Frame(0xC0000000u + 5, 1000), Data(5, 1000));
  while (r.BackgroundFill(&r) > 0) {
  }
  // The ring's four blocks set the limit here: 33459 bytes of the file are still unread.
  EXPECT_EQ(r.FilePos, 0xC0000000u + 1005 + 4 * 16384);
  EXPECT_EQ(Frame(kReaderCurrentPos, 30000), Data(1005, 30000));
  EXPECT_EQ(Frame(0x7FFFFFF0u, 32), std::vector<u8>(32, 0));  // across 2 GB, in the hole
  std::vector<u8> tables(100);
  EXPECT_EQ(r.ReadAt(&r, 0xC0000000u + 50000, tables.data(), 100), 100u);
  EXPECT_EQ(tables, Data(50000, 100));
  EXPECT_EQ(r.ReadError, 0u);
}

// Just below 4 GB the read-ahead must see that one block is left, then none: the end of the
// file minus the position, in 64 bits, never a position plus a block that wraps to a small
// number.
TEST_F(FarReader, ReadAheadStopsAtTheEndJustBelowFourGigabytes) {
  Open(0xFFFF8000u, 16384 + 100);
  EXPECT_EQ(Frame(0xFFFF8000u, 100), Data(0, 100));
  EXPECT_EQ(r.BackgroundFill(&r), 16384);
  // The position is now 0xFFFFC064, the end of the file; a block more would be 0x100000064, which
  // 32 bits cut to 0x64 and make look like room.
  EXPECT_EQ(r.BackgroundFill(&r), 0);
  EXPECT_EQ(r.ReadError, 0u);
  EXPECT_EQ(r.RingTarget, 16384u);
  EXPECT_EQ(Frame(kReaderCurrentPos, 16384), Data(100, 16384));
  EXPECT_EQ(r.FilePos, 0xFFFF8000u + 16384 + 100);
}

// A seek that fails sets the read error; the call delivers nothing, and nothing after it.
TEST_F(ReaderTest, AFailedSeekSetsTheReadError) {
  Open(100000, 32768);
  // As a signed 64-bit offset this is negative, so the seek is refused.
  r.BaseOffset = u64(1) << 63;  // no file has such a position
  std::vector<u8> out(100, 0xEE);
  EXPECT_EQ(r.ReadAt(&r, 5000, out.data(), 100), 0u);
  EXPECT_EQ(r.ReadError, 1u);
  EXPECT_EQ(out, std::vector<u8>(100, 0xEE));

  // The first reader already carries its error, so the ReadFrame path needs one without.
  ReaderBackEnd fresh{};
  ASSERT_EQ(ReaderOpen(&fresh, path.c_str(), 0), 1);
  fresh.Lock = Lock;
  fresh.TryLock = TryLock;
  fresh.Unlock = Unlock;
  fresh.SetBuffer(&fresh, ring.data(), 32768, 100000, 0);
  fresh.BaseOffset = u64(1) << 63;
  EXPECT_EQ(fresh.ReadFrame(&fresh, 0, 5000, out.data(), 100), 0u);
  EXPECT_EQ(fresh.ReadError, 1u);
  EXPECT_EQ(out, std::vector<u8>(100, 0xEE));
  EXPECT_EQ(fresh.BackgroundFill(&fresh), 0);
  // TearDown closes only the fixture's own reader.
  fresh.Close(&fresh);
}

TEST(ReaderOpen, MissingFileFails) {
  ReaderBackEnd r{};
  EXPECT_EQ(ReaderOpen(&r, TestTempPath("no_such_file.vxa").c_str(), 0), 0);
}

}  // namespace
