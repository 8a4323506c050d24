// Plays a sine tone through one of the sound back ends, fed the way the decoder core feeds a
// movie's track (from the playing thread's waits between frames, the sound decoded up to
// 750 ms ahead), so a recording of
// the sound output can check length and pitch.
// usage: sound_tone waveout|dsound [FREQUENCY_HZ [MILLISECONDS]]
// Exit codes: 0 played (or, for dsound, no DirectSound: nothing played, as a movie plays
// silently then), 1 a failure, 2 usage.
#include <windows.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "decoder/movie.h"
#include "presentation/sound_dsound_win.h"
#include "presentation/sound_waveout_win.h"
#include "tests/presentation/sound_feed.h"

int main(int argc, char** argv) {
  if (argc < 2 || (strcmp(argv[1], "waveout") != 0 && strcmp(argv[1], "dsound") != 0)) {
    fprintf(stderr, "usage: sound_tone waveout|dsound [FREQUENCY_HZ [MILLISECONDS]]\n");
    return 2;
  }
  const bool waveOut = strcmp(argv[1], "waveout") == 0;
  const double frequency = argc > 2 ? atof(argv[2]) : 440.0;
  const int ms = argc > 3 ? atoi(argv[3]) : 1000;
  if (frequency <= 0 || frequency >= 22050 || ms <= 0 || ms > 60000) return 2;

  SoundTrackOpenFunc open = waveOut ? WaveOutEntry(nullptr) : DSoundEntry(nullptr);
  if (!open) {
    printf("sound_tone: no sound output\n");
    return waveOut ? 1 : 0;
  }
  const u32 rate = 44100, bytesPerSecond = rate * 4;
  Movie movie{};
  movie.RateNum = 25;
  movie.RateDen = 1;
  movie.FrameCount = u32((ms * 25 + 999) / 1000);
  SoundBackEnd track;
  if (!open(&track, rate, 16, 2, 0, &movie)) {
    fprintf(stderr, "sound_tone: the track cannot be opened\n");
    return 1;
  }
  const size_t samples = size_t(rate) * size_t(ms) / 1000;
  std::vector<u8> tone(samples * 4);
  const double step = 2.0 * 3.14159265358979323846 * frequency / rate;
  for (size_t i = 0; i < samples; ++i) {
    const s16 v = s16(lround(16000.0 * sin(step * double(i))));
    memcpy(&tone[4 * i], &v, 2);
    memcpy(&tone[4 * i + 2], &v, 2);
  }
  // The source grows as the core would decode it: up to 750 ms ahead of the time played.
  FeedSource src;
  const DWORD start = GetTickCount();
  for (;;) {
    const u64 elapsed = GetTickCount() - start;
    const size_t ahead = size_t((elapsed + 750) * bytesPerSecond / 1000) & ~size_t(3);
    const size_t available = ahead < tone.size() ? ahead : tone.size();
    src.pcm.assign(tone.begin(), tone.begin() + ptrdiff_t(available));
    src.pastTail = available == tone.size();
    FeedPass(&track, src);
    if (src.pastTail && src.Buffered() == 0 && elapsed > u64(ms) + 1500) break;
    Sleep(15);  // the playing thread's waits between frames feed as well
  }
  track.Close(&track);
  printf("sound_tone: played %d ms at %.1f Hz through %s\n", ms, frequency, argv[1]);
  return 0;
}
