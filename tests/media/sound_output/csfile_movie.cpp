/*
 * Runs each test track's PCM through the sound writer and stores the chunks, frame by frame, as
 * the audio of a small movie. The expected sound is computed apart from the writer, from the
 * track's own settings. Formats and Expected grow together and stay shorter than the input if the
 * writer refuses a track.
 */
#include "tests/media/sound_output/csfile_movie.h"

#include <string.h>

#include "media/sound_output/csfile.h"
#include "plimmer/plim_format.h"
#include "tests/media/sound_output/csfile_sound.h"
#include "tests/support/memory_qorfile.h"
#include "tests/support/plimmer_writer.h"

namespace {

// The bytes of a time, rate x bytes per sample frame x ms / 1000, rounded up to whole frames.
size_t BytesOfMs(const CSFileTestTrack& t, u32 ms) {
  const u32 frameBytes = t.Channels * t.Bits / 8;
  // The division drops a part byte before the rounding up: 105 ms at 22050 Hz, 16-bit stereo,
  // gives 9261 bytes, then 2316 frames or 9264 bytes.
  const u64 bytes = u64(t.Rate) * frameBytes * ms / 1000;
  return size_t((bytes + frameBytes - 1) / frameBytes * frameBytes);
}

std::vector<u8> ExpectedSound(const CSFileTestTrack& t) {
  const u8 silence = t.Bits == 8 ? 0x80 : 0;
  std::vector<u8> v(BytesOfMs(t, t.LeadInMs), silence);
  v.insert(v.end(), t.Pcm.begin(), t.Pcm.end());
  // Without a length the total stays the input's size, so a lead-in pushes the input's end out.
  v.resize(t.LengthMs ? BytesOfMs(t, t.LengthMs) : t.Pcm.size(), silence);
  return v;
}

}  // namespace

CSFileTestMovie BuildCSFileMovie(const std::vector<CSFileTestTrack>& tracks, u32 frames) {
  CSFileTestMovie out;
  PlimTestMovie m;
  m.FrameTime = kCSFileTestFrameTime;
  std::vector<u8> picture(16 * 16, 5);
  m.Frames.resize(frames);
  for (PlimTestFrame& f : m.Frames) {
    f.Runs = PlimRunsFromPicture(picture.data(), nullptr, 16, 16, false);
    f.RawChunks.resize(tracks.size());
  }
  QORFileHandle* h = MemoryQorFileCreate();
  for (size_t k = 0; k < tracks.size() && k < kPlimTrackCount; k++) {
    const CSFileTestTrack& t = tracks[k];
    MemorySound sound;
    sound.Pcm = t.Pcm;
    sound.Rate = t.Rate;
    sound.Bits = t.Bits;
    sound.Channels = t.Channels;
    const CSFileSettings settings{t.Quality, 0, 0, t.LeadInMs, t.LengthMs, t.Raw ? 1u : 0u};
    CSFile* f = CSFileOpenSource(settings, sound.Source());
    if (!f) break;
    CSFileSetOutput(f, h);
    m.TrackFormats[k] = CSFileTrackFormat(f);
    out.Formats.push_back(m.TrackFormats[k]);
    out.Expected.push_back(ExpectedSound(t));
    // Dividing the rate first keeps whole sample frames: 22050 / 15 x 4 gives 5880 bytes.
    const u32 perFrame = t.Rate / kCSFileTestFramesPerSecond * t.Channels * t.Bits / 8;
    for (PlimTestFrame& frame : m.Frames) {
      frame.RawChunks[k] = PutChunk(f, h, perFrame).Bytes;
      if (frame.RawChunks[k].empty()) break;
    }
    // The source points at sound, so the writer must close before sound goes out of scope.
    CSFileClose(f);
  }
  MemoryQorFileClose(h);
  out.File = BuildPlimFile(m);
  return out;
}

// The index constants pick tracks by position, so the order matters. Each sound must fit the
// movie's 24 frames, 1.6 s.
std::vector<CSFileTestTrack> CSFileTestTracks() {
  return {
      {0, 11025, 8, 1, false, 200, 1200, RandomPcm(11025, 8, 1, 21)},
      {0, 22050, 16, 2, false, 0, 0, SinePcm(22050 + 441, 22050, 16, 2, 523, 0.8)},
      {45, 22050, 16, 2, false, 105, 1500, RandomPcm(22050, 16, 2, 22)},  // a lead-in of 2315.25 frames
      {104, 11025, 16, 2, true, 0, 0, RandomPcm(11025 / 2, 16, 2, 23)},
      {104, 22050, 16, 2, false, 0, 0, SinePcm(22050, 22050, 16, 2, 440, 0.5)},
      {210, 44100, 16, 1, false, 0, 0, SinePcm(44100 + 100, 44100, 16, 1, 1000, 0.5)},
  };
}
