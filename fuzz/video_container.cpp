// Any bytes as a Vexa image with its first frame decoded: the container open and the frame
// decoder together must refuse, stop or decode, never read or write outside their memory.
#include "decoder/frame_load.h"
#include "decoder/movie.h"
#include "decoder/video_decoder.h"

namespace {

u32 Word(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Large frames only make each run slow (the open clears their planes); keep to small ones.
  if (size >= 28 && u64(Word(data + 20)) * Word(data + 24) > (u64(1) << 18)) return 0;
  g_movieSettings.TrackCount = 0;
  Movie* m = MovieOpenImage(data, size, kOpenNoIoThread | kOpenPresetTracks | kOpenAlpha);
  if (!m) return 0;
  const u32 frames = m->FrameCount < 3 ? m->FrameCount : 3;
  for (u32 n = 1; n <= frames; ++n) {
    MovieLoadFrame(m, n);
    size_t bytes = IndexOffset(m->FrameIndex[n]) - IndexOffset(m->FrameIndex[n - 1]);
    size_t at = 0;
    for (u32 t = 0; t < m->AudioTrackCount && at + 4 <= bytes; ++t) {
      const u32 skip = Word(m->FrameData + at);
      at += 4;
      at = skip <= bytes - at ? at + skip : bytes;
    }
    if (at > bytes) at = bytes;
    VideoDecFrame(m->Planes, m->OpenFlags, m->ChangedBlocks, m->BlocksPerRow, m->FrameData + at, bytes - at, m->BundleBuffers, m->VideoFlags);
  }
  MovieClose(m);
  return 0;
}
