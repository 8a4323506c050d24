// Seeking in a Vexa file with one key frame per 300 frames (320 x 240, made by the compressor
// first): the time of a seek that decodes the most frames on the way, of one onto a key frame,
// and the average over seeks to frames spread through the file.
#include <math.h>
#include <stdio.h>

#include <chrono>
#include <vector>

#include "decoder/movie.h"
#include "decoder/playback.h"
#include "media/vexa_reading/movie_reading.h"
#include "vexamake.h"

namespace {

const u32 kWidth = 320, kHeight = 240, kFrames = 601, kKeyInterval = 300;

double Seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A moving gradient with a drifting bright square, so that inter frames carry real changes.
void DrawFrame(std::vector<u8>& px, u32 frame) {
  const u32 sx = (frame * 3) % (kWidth - 40), sy = 100 + u32(60 * sin(frame * 0.05));
  for (u32 y = 0; y < kHeight; ++y)
    for (u32 x = 0; x < kWidth; ++x) {
      u8* p = &px[(size_t(y) * kWidth + x) * 4];
      const bool square = x >= sx && x < sx + 40 && y >= sy && y < sy + 40;
      p[0] = square ? 250 : u8(x + frame);
      p[1] = square ? 250 : u8(y * 2 + frame / 2);
      p[2] = square ? 30 : u8((x + y) / 3);
      p[3] = 255;
    }
}

bool MakeFile(const char* name) {
  // One thread: the file is only the fixture, and on a busy machine the fan-out of small
  // frames costs more than it gains.
  VexaMakeSetMaxCPUs(1);
  VexaMakeHandle h = VexaMake(name, s32(kWidth * 4), kWidth, kHeight, kFrames, kKeyInterval, 0, 30,
                              1, 0, nullptr, 4, nullptr);
  if (!h) return false;
  std::vector<u8> px(size_t(kWidth) * kHeight * 4);
  for (u32 f = 0; f < kFrames; ++f) {
    DrawFrame(px, f);
    VexaMakePutVideo(h, 6000, 12000, f == 0, px.data());
  }
  return VexaMakeClose(h, 0) != 0;
}

// Milliseconds of one seek back from the last frame to `frame`, and the decode of the frame
// itself: the frames from its key frame on are all decoded.
double TimedSeek(Movie* m, u32 frame) {
  MovieSeekFrame(m, kFrames, kSeekAsKeyFrame | kSeekNoSoundLeadIn);
  const double t0 = Seconds();
  MovieSeekFrame(m, frame, 0);
  MovieDecodeFrame(m);
  return (Seconds() - t0) * 1000.0;
}

}  // namespace

int main() {
  const char* name = "movie_seek_bench.vxa";
  const double t0 = Seconds();
  if (!MakeFile(name)) {
    fprintf(stderr, "movie_seek_bench: the compressor failed\n");
    return 1;
  }
  printf("made %u frames of %u x %u, a key frame every %u, in %.1f s\n", kFrames, kWidth, kHeight,
         kKeyInterval, Seconds() - t0);
  Movie* m = MovieOpenForReading(name, 0);
  if (!m) {
    fprintf(stderr, "movie_seek_bench: %s\n", MovieLastError());
    return 1;
  }
  printf("key frames:");
  for (u32 k = 1; k; k = MovieNearestKeyFrame(m, k, kKeyFrameLater | kKeyFrameNotSelf)) printf(" %u", k);
  printf("\n");
  const u32 key = MovieNearestKeyFrame(m, 2, kKeyFrameLater);
  const u32 farthest = key ? key - 1 : kFrames;
  double longest = 0;  // the best of three runs of the longest seek
  for (int i = 0; i < 3; ++i) {
    const double ms = TimedSeek(m, farthest);
    if (i == 0 || ms < longest) longest = ms;
  }
  const u32 decoded = farthest - MovieNearestKeyFrame(m, farthest, kKeyFrameEarlier) + 1;
  printf("seek to frame %u (%u frames decoded, the frame itself included): %.1f ms, %.0f frames/s\n",
         farthest, decoded, longest, decoded * 1000.0 / longest);
  if (key) printf("seek onto key frame %u: %.2f ms\n", key, TimedSeek(m, key));
  double total = 0;
  u32 seeks = 0;
  for (u32 f = 7; f <= kFrames; f += 37, ++seeks) total += TimedSeek(m, f);
  printf("average of %u seeks spread through the file: %.1f ms\n", seeks, total / seeks);
  MovieClose(m);
  remove(name);
  return 0;
}
