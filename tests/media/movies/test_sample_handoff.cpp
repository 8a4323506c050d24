// The hand-off between a streaming thread and the reader's thread, with a fake streaming
// thread: samples one at a time and given back in order, the end of stream, a rerun after the
// end (the end's leftover signal must not end the new run), stopping and flushing with a
// waiting streaming thread, a stream that dies without an end, and format changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "decoder/sync.h"
#include "media/movies/sample_handoff.h"

namespace {

std::mutex g_releasedLock;
std::vector<intptr_t> g_released;

void Release(void* owner) {
  std::lock_guard<std::mutex> hold(g_releasedLock);
  g_released.push_back(reinterpret_cast<intptr_t>(owner));
}

std::vector<intptr_t> Released() {
  std::lock_guard<std::mutex> hold(g_releasedLock);
  return g_released;
}

HandoffSample Sample(intptr_t id) {
  static u8 data[16];
  return HandoffSample{reinterpret_cast<void*>(id), data, u32(id), s64(id) * 100, s64(id) * 100 + 99};
}

const HandoffWatch kPatient = {nullptr, nullptr, 20, 20000};

class HandoffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_released.clear();
    ASSERT_TRUE(HandoffInit(&h_, Release));
  }
  void TearDown() override {
    if (stream_.joinable()) stream_.join();
    HandoffClose(&h_);
  }
  // Waits until the fake streaming thread waits for a request.
  void UntilWaiting() {
    for (int i = 0; i < 5000 && !SyncLoad(&h_.Waiting); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(SyncLoad(&h_.Waiting));
  }
  SampleHandoff h_;
  std::thread stream_;
};

TEST_F(HandoffTest, SamplesArriveInOrderAndGoBackWhenTheNextIsAsked) {
  stream_ = std::thread([this] {
    for (intptr_t id = 1; id <= 5; ++id) HandoffDeliver(&h_, Sample(id));
    HandoffEndOfStream(&h_);
  });
  HandoffSample s;
  bool changed;
  for (intptr_t id = 1; id <= 5; ++id) {
    ASSERT_TRUE(HandoffNext(&h_, &kPatient, &s, &changed)) << id;
    EXPECT_EQ(reinterpret_cast<intptr_t>(s.Owner), id);
    EXPECT_EQ(s.Length, u32(id));
    EXPECT_EQ(s.Start, id * 100);
    EXPECT_EQ(s.Stop, id * 100 + 99);
    EXPECT_EQ(Released().size(), size_t(id - 1)) << "the held sample stays until the next request";
  }
  EXPECT_FALSE(HandoffNext(&h_, &kPatient, &s, &changed));
  EXPECT_EQ(s.Owner, nullptr);
  EXPECT_EQ(s.Data, nullptr);
  EXPECT_EQ(Released(), (std::vector<intptr_t>{1, 2, 3, 4, 5}));
  // At the end, requests do not wait.
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(HandoffNext(&h_, &kPatient, &s, &changed));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
}

// The end of stream comes while nobody waits, so its signal is left over. A seek or rewind
// runs the stream again: the next request must wait for the new sample instead of reading the
// leftover signal as the end (frames would freeze, sound would turn to zeros).
TEST_F(HandoffTest, ARerunAfterTheEndDeliversAgain) {
  std::atomic<bool> taken{false};
  stream_ = std::thread([&] {
    HandoffDeliver(&h_, Sample(1));
    while (!taken) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    HandoffEndOfStream(&h_);
  });
  HandoffSample s;
  bool changed;
  ASSERT_TRUE(HandoffNext(&h_, &kPatient, &s, &changed));
  taken = true;
  stream_.join();  // the end arrives before the next request
  EXPECT_FALSE(HandoffNext(&h_, &kPatient, &s, &changed));

  HandoffRestart(&h_);
  stream_ = std::thread([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    HandoffDeliver(&h_, Sample(2));
    HandoffEndOfStream(&h_);
  });
  ASSERT_TRUE(HandoffNext(&h_, &kPatient, &s, &changed));
  EXPECT_EQ(reinterpret_cast<intptr_t>(s.Owner), 2);
  EXPECT_FALSE(HandoffNext(&h_, &kPatient, &s, &changed));
}

TEST_F(HandoffTest, StoppingFreesAWaitingStreamingThreadAndDropsSamples) {
  std::atomic<int> delivered{0};
  stream_ = std::thread([&] {
    HandoffDeliver(&h_, Sample(1));  // nobody asks: waits until stopping frees it
    ++delivered;
    HandoffDeliver(&h_, Sample(2));  // dropped at once
    ++delivered;
  });
  UntilWaiting();
  EXPECT_EQ(delivered.load(), 0);
  HandoffSetStopping(&h_, true);
  stream_.join();
  EXPECT_EQ(delivered.load(), 2);
  std::vector<intptr_t> released = Released();
  std::sort(released.begin(), released.end());
  EXPECT_EQ(released, (std::vector<intptr_t>{1, 2}));

  HandoffSetStopping(&h_, false);
  HandoffRestart(&h_);
  stream_ = std::thread([this] { HandoffDeliver(&h_, Sample(3)); });
  HandoffSample s;
  bool changed;
  ASSERT_TRUE(HandoffNext(&h_, &kPatient, &s, &changed));
  EXPECT_EQ(reinterpret_cast<intptr_t>(s.Owner), 3);
}

// A flush frees the waiting streaming thread too, but later samples are handed over again.
TEST_F(HandoffTest, AFlushFreesTheStreamingThreadWithoutStopping) {
  stream_ = std::thread([this] { HandoffDeliver(&h_, Sample(1)); });
  UntilWaiting();
  HandoffReleaseAll(&h_);
  stream_.join();
  EXPECT_EQ(Released(), (std::vector<intptr_t>{1}));
  stream_ = std::thread([this] { HandoffDeliver(&h_, Sample(2)); });
  HandoffSample s;
  bool changed;
  ASSERT_TRUE(HandoffNext(&h_, &kPatient, &s, &changed));
  EXPECT_EQ(reinterpret_cast<intptr_t>(s.Owner), 2);
}

// A decoder that aborts sends no end of stream: the wait gives up when the watch says so, or
// at its limit, and the stream reads as ended until it runs again.
TEST_F(HandoffTest, AStreamThatDiesReadsAsTheEnd) {
  struct Poll {
    int count = 0;
    static bool AfterThree(void* p) { return ++static_cast<Poll*>(p)->count >= 3; }
  } poll;
  const HandoffWatch watch = {&poll, Poll::AfterThree, 10, 60000};
  HandoffSample s;
  bool changed;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(HandoffNext(&h_, &watch, &s, &changed));
  EXPECT_EQ(poll.count, 3);
  EXPECT_FALSE(HandoffNext(&h_, &watch, &s, &changed));
  EXPECT_EQ(poll.count, 3) << "an ended stream is not waited for";
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));

  HandoffRestart(&h_);
  const HandoffWatch limited = {nullptr, nullptr, 10, 100};
  EXPECT_FALSE(HandoffNext(&h_, &limited, &s, &changed));
}

TEST_F(HandoffTest, AFormatChangeIsToldWithTheNextSampleOnce) {
  stream_ = std::thread([this] {
    HandoffDeliver(&h_, Sample(1));
    HandoffFormatChange(&h_);
    HandoffDeliver(&h_, Sample(2));
    HandoffDeliver(&h_, Sample(3));
  });
  HandoffSample s;
  bool changed;
  ASSERT_TRUE(HandoffNext(&h_, &kPatient, &s, &changed));
  EXPECT_FALSE(changed);
  ASSERT_TRUE(HandoffNext(&h_, &kPatient, &s, &changed));
  EXPECT_TRUE(changed);
  ASSERT_TRUE(HandoffNext(&h_, &kPatient, &s, &changed));
  EXPECT_FALSE(changed);
}

}  // namespace
