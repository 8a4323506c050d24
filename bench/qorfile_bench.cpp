// QORFile throughput: byte puts and gets on the fast path, and bit fields of 1, 7, 13 and 32
// bits, in MB/s of payload through a 64 KB buffer to a file in the temporary folder.
#include <stdio.h>
#include <windows.h>

#include <chrono>
#include <string>

#include "foundations/qorfile.h"

namespace {

// Each width gets a write pass and then a read pass over the same temporary file, so the reads
// need the file that the writes left. The payload is the same 32 MB for each width, which makes
// the rates comparable although the number of calls differs.
const s32 kBuffer = 65536;
const u64 kPayloadBytes = u64(32) << 20;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Report(const char* what, u32 width, double seconds) {
  printf("%-10s width %2u: %8.1f MB/s\n", what, width, double(kPayloadBytes) / 1e6 / seconds);
}

// Collects the sums of what was read; main tests it for its exit code, so the compiler cannot drop
// the reads as unused.
u32 g_sink;

void Run(const std::string& name, u32 width) {
  // The division rounds down: width 7 gives 38347922 fields, 2 bits short of the payload.
  const u64 count = kPayloadBytes * 8 / width;
  // Shifting a 32-bit value by 32 is undefined in C++, so the full width has its own case.
  const u32 mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
  QORFileHandle* h = QORFileCreate(kBuffer, name.c_str());
  if (!h) return;
  auto start = std::chrono::steady_clock::now();
  u32 v = 0x12345678;
  if (width == 8) {
    for (u64 i = 0; i < count; ++i) QORFilePut8(h, u32(i));
  } else {
    for (u64 i = 0; i < count; ++i) {
      v = v * 1664525u + 1013904223u;
      QORFilePutBits(h, v & mask, width);
    }
  }
  // Closing comes before the clock is read, so any writing it still does counts.
  QORFileClose(h);
  Report(width == 8 ? "Put8" : "PutBits", width, Seconds(start));

  h = QORFileOpen(kBuffer, name.c_str(), QORFILE_READ);
  if (!h) return;
  start = std::chrono::steady_clock::now();
  u32 sum = 0;
  if (width == 8) {
    for (u64 i = 0; i < count; ++i) sum += QORFileGet8(h);
  } else {
    for (u64 i = 0; i < count; ++i) sum += QORFileGetBits(h, width);
  }
  double seconds = Seconds(start);
  QORFileClose(h);
  g_sink += sum;
  Report(width == 8 ? "Get8" : "GetBits", width, seconds);
}

}  // namespace

int main() {
  char dir[MAX_PATH];
  GetTempPathA(sizeof dir, dir);
  std::string name = std::string(dir) + "qorfile_bench_" + std::to_string(GetCurrentProcessId()) + ".tmp";
  printf("QORFile, %llu MB of payload per run, %d byte buffer\n",
         static_cast<unsigned long long>(kPayloadBytes >> 20), kBuffer);
  for (u32 width : {8u, 1u, 7u, 13u, 32u}) Run(name, width);
  DeleteFileA(name.c_str());
  return g_sink == 0xFFFFFFFF ? 1 : 0;
}
