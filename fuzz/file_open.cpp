// Any bytes as a Vexa file on disk, opened by name: the open checks the header and index
// against the file's real size, and every frame it accepts loads and decodes, or the movie
// stops at a failed read, never reading memory it did not fill. Each input is opened twice:
// with the default read buffer (small files are preloaded) and with a 16 KB ring.
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "decoder/movie.h"
#include "decoder/playback.h"

namespace {

u32 Word(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24); }

const std::string& InputPath() {
  static const std::string path = "/tmp/fuzz_file_open_" + std::to_string(getpid()) + ".vxa";
  return path;
}

void Play(const char* path, u32 flags) {
  g_movieSettings.TrackCount = 0;
  Movie* m = MovieOpen(path, flags | kOpenNoIoThread | kOpenPresetTracks | kOpenAlpha);
  if (!m) return;
  const u32 frames = m->FrameCount < 4 ? m->FrameCount : 4;
  for (u32 n = 1; n <= frames; ++n) {
    if (MovieDecodeFrame(m)) break;
    MovieAdvanceFrame(m);
  }
  MovieClose(m);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Large frames only make each run slow (the open clears their planes); keep to small ones.
  if (size >= 28 && u64(Word(data + 20)) * Word(data + 24) > (u64(1) << 18)) return 0;
  const std::string& path = InputPath();
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  const bool written = fwrite(data, 1, size, f) == size;
  if (fclose(f) != 0 || !written) return 0;
  Play(path.c_str(), 0);
  g_movieSettings.ReadBufferSize = 16384;
  Play(path.c_str(), kOpenPresetBuffer);
  remove(path.c_str());
  return 0;
}
