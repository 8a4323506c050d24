#include "decoder/timer.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// A scripted machine: a counter at 1 MHz and a tick count that tests move by hand.
u64 g_counter;
u32 g_ticks;
int g_hasCounter;
int FakeFrequency(u64* f) {
  *f = 1000000;
  return g_hasCounter;
}
u64 FakeCounter() { return g_counter; }
u32 FakeTicks() { return g_ticks; }
u32 FakeCoarse() { return g_ticks; }
const TimerSources kFake = {FakeFrequency, FakeCounter, FakeTicks, FakeCoarse};

struct TimerTest : ::testing::Test {
  void SetUp() override {
    g_counter = 123456789;
    g_ticks = 5000;
    g_hasCounter = 1;
    TimerResetForTest(&kFake);
  }
  void TearDown() override { TimerResetForTest(nullptr); }
  void Advance(u32 counterMs, u32 tickMs) {
    g_counter += u64(counterMs) * 1000;
    g_ticks += tickMs;
  }
};

TEST_F(TimerTest, FirstReadIsZeroThenCounterMilliseconds) {
  EXPECT_EQ(QORTimerRead(), 0u);
  Advance(40, 40);
  EXPECT_EQ(QORTimerRead(), 40u);
  Advance(150, 160);  // within 200 ms of the ticks: the counter is believed
  EXPECT_EQ(QORTimerRead(), 190u);
}

TEST_F(TimerTest, CounterJumpIsCorrectedByTicks) {
  EXPECT_EQ(QORTimerRead(), 0u);
  Advance(10, 10);
  EXPECT_EQ(QORTimerRead(), 10u);
  Advance(5000, 100);  // counter leaps 5 s while 100 ms pass
  EXPECT_EQ(QORTimerRead(), 110u);
  Advance(20, 20);  // the correction stays
  EXPECT_EQ(QORTimerRead(), 130u);
}

TEST_F(TimerTest, NeverGoesBackwards) {
  QORTimerRead();
  Advance(1000, 1000);
  EXPECT_EQ(QORTimerRead(), 1000u);
  g_counter -= 500000;  // counter steps back 500 ms, ticks agree within 200? no: corrected
  u32 v = QORTimerRead();
  EXPECT_GE(v, 1000u);
  g_counter -= 100000;  // a small step back is held at the last value
  EXPECT_GE(QORTimerRead(), v);
}

TEST_F(TimerTest, WithoutCounterUsesCoarseTime) {
  g_hasCounter = 0;
  TimerResetForTest(&kFake);
  EXPECT_EQ(QORTimerRead(), 5000u);
  g_ticks += 7;
  EXPECT_EQ(QORTimerRead(), 5007u);
}

TEST(TimerSystem, MonotonicAcrossThreads) {
  TimerResetForTest(nullptr);
  std::vector<std::thread> threads;
  bool ok[4] = {true, true, true, true};
  for (int i = 0; i < 4; i++) {
    threads.emplace_back([&ok, i] {
      u32 last = QORTimerRead();
      for (int k = 0; k < 20000; k++) {
        u32 now = QORTimerRead();
        if (now - last > 0x80000000u) ok[i] = false;
        last = now;
      }
    });
  }
  for (auto& t : threads) t.join();
  for (bool b : ok) EXPECT_TRUE(b);
}

}  // namespace
