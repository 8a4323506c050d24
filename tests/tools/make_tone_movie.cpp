// Compresses a short movie with a sound track through vexamake: a moving gradient and a sine
// tone on every channel, so that a test can play it and listen for the tone.
// usage: make_tone_movie OUT.vxa [--frames N] [--tone HZ[,HZ2]] [--sound RATE] [--channels 1|2]
//                                [--level L]
//   defaults: 30 frames of 160 x 120 at 10 frames per second, 440 Hz, 44100 Hz stereo, level 10
//   A second frequency plays in the second half of the movie, so that a listener can tell a cut
//   start from a cut end.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "vexamake.h"

namespace {

const u32 kWidth = 160, kHeight = 120, kRateNum = 10, kRateDen = 1;

struct Tone {
  double Hz = 440;
  double SecondHz = 0;  // 0: one tone throughout
  u32 Rate = 44100;
  u32 Channels = 2;
  u32 TotalFrames = 0;  // sample frames in the whole tone
  u32 NextFrame = 0;
};

// Hands out the tone in whatever pieces the compressor asks for, then nothing.
u32 QORAPI ToneCallback(void*, void* userData, void* buffer, u32 bytes) {
  Tone* t = static_cast<Tone*>(userData);
  s16* out = static_cast<s16*>(buffer);
  const u32 frameBytes = 2 * t->Channels;
  u32 frames = bytes / frameBytes;
  if (frames > t->TotalFrames - t->NextFrame) frames = t->TotalFrames - t->NextFrame;
  const u32 half = t->TotalFrames / 2;
  for (u32 i = 0; i < frames; ++i) {
    const u32 at = t->NextFrame + i;
    const bool second = t->SecondHz > 0 && at >= half;
    // The second tone starts at phase 0 of its own, so the change is a clean step in pitch.
    const double hz = second ? t->SecondHz : t->Hz;
    const double phase = 2.0 * 3.14159265358979323846 * hz * double(second ? at - half : at) / t->Rate;
    const s16 v = s16(lround(12000.0 * sin(phase)));
    for (u32 c = 0; c < t->Channels; ++c) out[i * t->Channels + c] = v;
  }
  t->NextFrame += frames;
  return frames * frameBytes;
}

s32 QORAPI PrintErrors(s32 level, void*, const char* text) {
  if (level == VEXAMAKE_ERROR && text) fprintf(stderr, "make_tone_movie: %s\n", text);
  return 0;
}

// A diagonal gradient that slides one step a frame, so that every frame differs.
void DrawFrame(std::vector<u8>& pixels, u32 frame) {
  for (u32 y = 0; y < kHeight; ++y)
    for (u32 x = 0; x < kWidth; ++x) {
      u8* p = &pixels[(size_t(y) * kWidth + x) * 4];
      p[0] = u8(x * 255 / kWidth);
      p[1] = u8((x + y + frame * 4) & 255);
      p[2] = u8(y * 255 / kHeight);
      p[3] = 255;
    }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || (argc % 2) != 0) {
    fprintf(stderr, "usage: make_tone_movie OUT.vxa [--frames N] [--tone HZ[,HZ2]] [--sound RATE] "
                    "[--channels 1|2] [--level L]\n");
    return 2;
  }
  u32 frames = 30, level = 10;
  Tone tone;
  for (int i = 2; i + 1 < argc; i += 2) {
    const char* v = argv[i + 1];
    if (!strcmp(argv[i], "--frames")) frames = u32(atoi(v));
    else if (!strcmp(argv[i], "--tone")) {
      tone.Hz = atof(v);
      const char* comma = strchr(v, ',');
      if (comma) tone.SecondHz = atof(comma + 1);
    }
    else if (!strcmp(argv[i], "--sound")) tone.Rate = u32(atoi(v));
    else if (!strcmp(argv[i], "--channels")) tone.Channels = u32(atoi(v));
    else if (!strcmp(argv[i], "--level")) level = u32(atoi(v));
    else {
      fprintf(stderr, "make_tone_movie: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (!frames || !tone.Rate || tone.Channels < 1 || tone.Channels > 2) return 2;
  tone.TotalFrames = u32(u64(frames) * kRateDen * tone.Rate / kRateNum);

  VexaMakeAudioTrack track = {};
  track.TrackId = 0;
  track.SampleRate = tone.Rate;
  track.BitsPerSample = 16;
  track.Channels = tone.Channels;
  track.Level = level;
  track.UserData = &tone;
  track.Callback = ToneCallback;
  VexaMakeHandle h = VexaMake(argv[1], s32(kWidth * 4), kWidth, kHeight, frames, 10, 0, kRateNum,
                              kRateDen, 1, &track, 4, PrintErrors);
  if (!h) return 1;
  std::vector<u8> pixels(size_t(kWidth) * kHeight * 4);
  for (u32 f = 0; f < frames; ++f) {
    DrawFrame(pixels, f);
    VexaMakePutVideo(h, 4000, 8000, f == 0, pixels.data());
  }
  const bool failed = h->Error != 0;
  const unsigned long long size = VexaMakeClose(h, 0);
  if (failed || !size) return 1;
  printf("%s: %llu bytes, %u frames, %u Hz sound\n", argv[1], size, frames, tone.Rate);
  return 0;
}
