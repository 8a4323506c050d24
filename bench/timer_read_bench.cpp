// Cost of one QORTimerRead, on one thread and with four threads reading at once.
#include <stdio.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "decoder/timer.h"

namespace {

double NsPerRead(int threads, u32 readsEach) {
  std::atomic<u32> sink{0};
  auto t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      u32 last = 0;
      for (u32 i = 0; i < readsEach; ++i) last ^= QORTimerRead();
      sink += last;
    });
  for (std::thread& w : workers) w.join();
  double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  return ns / readsEach;  // wall time per read of each thread
}

}  // namespace

int main() {
  QORTimerRead();
  const u32 reads = 2000000;
  printf("QORTimerRead, 1 thread: %.1f ns per read\n", NsPerRead(1, reads));
  printf("QORTimerRead, 4 threads at once: %.1f ns per read and thread\n", NsPerRead(4, reads / 4));
  return 0;
}
