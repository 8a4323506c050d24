// CPU time the two service threads take while movies are open but have nothing to do: the sound
// clients have no track data to feed and the I/O clients' rings are full. Prints the process CPU
// time per second of wall time for 1 and for 8 movies.
// usage: bench_service_idle [seconds per run, default 10]
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <thread>
#include <vector>

#include "decoder/movie.h"
#include "decoder/playback.h"
#include "decoder/service.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/resource.h>
#endif

namespace {

double ProcessCpuSeconds() {
#if defined(_WIN32)
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  auto seconds = [](const FILETIME& f) {
    return double((u64(f.dwHighDateTime) << 32) | f.dwLowDateTime) * 1e-7;
  };
  return seconds(kernel) + seconds(user);
#else
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
#endif
}

int FullRing(ReaderBackEnd*) { return 0; }

void Run(int movies, double seconds) {
  std::vector<Movie> open(movies);
  ServiceThread* io = ServiceCreate(kIoServiceRate);
  ServiceThread* sound = ServiceCreate(kSoundServiceRate);
  if (!io || !sound) {
    printf("cannot create the service threads\n");
    exit(1);
  }
  for (Movie& m : open) {
    m = Movie{};
    m.Reader.BackgroundFill = FullRing;
    m.Reader.RingSize = m.Reader.RingTarget = 1 << 20;
    m.Reader.Filled = s32(m.Reader.RingTarget);
    ServiceLinkClient(io, &m.IoClient, MovieIoPriority, MovieIoService);
    ServiceLinkClient(sound, &m.SoundClient, MovieSoundPriority, MovieSoundService);
  }
  double cpu0 = ProcessCpuSeconds();
  auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  double cpu = ProcessCpuSeconds() - cpu0;
  u32 ioPasses = io->PassCount, soundPasses = sound->PassCount;
  for (size_t i = 0; i < open.size(); ++i) {
    bool last = i + 1 == open.size();
    ServiceRemoveClients(sound, io, &open[i].IoClient, &open[i].SoundClient,
                         last ? kServiceEndIdle : 0);
  }
  printf("%d movie(s): %.1f s, CPU %.3f ms per second (%.4f %%), passes I/O %u sound %u\n", movies,
         wall, cpu * 1000 / wall, cpu * 100 / wall, ioPasses - 1, soundPasses - 1);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? atof(argv[1]) : 10.0;
  if (seconds <= 0) seconds = 10.0;
  Run(1, seconds);
  Run(8, seconds);
  return 0;
}
