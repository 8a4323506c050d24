/*
 * Makes coded test movies from a computed tone, and reads the sound of such a movie back through
 * the extraction functions. Building feeds the tone to the encoder block by block, gathers the
 * coded blocks into one packet per frame and passes the whole movie to the container writer.
 * Reading opens a finished file with its video off and joins the sound of one frame after another.
 */
#include "tests/media/sound_input/sfile_movies.h"

#include <math.h>

#include "decoder/allocator.h"
#include "decoder/playback.h"
#include "decoder/vexa_format.h"
#include "foundations/audio_encoder.h"
#include "media/vexa_reading/movie_reading.h"
#include "tests/support/vexa_writer.h"

namespace {

const u32 kLevel = 20;

// A tone of 16-bit samples, stereo interleaved.
std::vector<u8> Tone(u32 frames, u32 channels, u32 rate) {
  std::vector<u8> b;
  for (u32 k = 0; k < frames; ++k) {
    for (u32 c = 0; c < channels; ++c) {
      // Channel 0 sounds at 440 Hz and channel 1 at 660 Hz, so the two sides of a stereo movie
      // differ.
      const s32 v = s32(9000 * sin(6.283185307 * (440.0 + 220.0 * c) * k / rate));
      b.push_back(u8(v));
      b.push_back(u8(u32(v) >> 8));
    }
  }
  return b;
}

}  // namespace

std::vector<u8> BuildSFileTestVexa(const SFileTestVexa& spec) {
  AudioEncoder* e = AudioEncOpen(spec.Rate, spec.Channels, kAudioEncCosine);
  const std::vector<u8> pcm = Tone(spec.Frames * spec.FrameSound / 2 / spec.Channels + e->BlockBytes, spec.Channels, spec.Rate);
  TestMovie movie;
  size_t read = 0;
  bool first = true;
  u32 largest = 0;
  for (u32 f = 0; f < spec.Frames; ++f) {
    TestAudioPacket packet;
    packet.Present = true;
    // Packets take whole blocks, so one may account for more than FrameSound; the surplus is not
    // taken off the next frame.
    while (packet.DecodedBytes < spec.FrameSound) {
      // Only the movie's very first block fills the whole input. Each later one leaves the first
      // OverlapBytes in place and adds BlockBytes - OverlapBytes new bytes, also across frames,
      // which is why the flag lives outside the frame loop. Once the tone is used up, zeros
      // follow.
      const u32 room = first ? e->BlockBytes : e->BlockBytes - e->OverlapBytes;
      u8* into = e->Input + (first ? 0 : e->OverlapBytes);
      for (u32 i = 0; i < room; i++) into[i] = read < pcm.size() ? pcm[read++] : 0;
      const u8* data;
      u32 size, consumed;
      AudioEncPut(room, e, kLevel, &data, &size, &consumed);
      packet.Blocks.insert(packet.Blocks.end(), data, data + size);
      packet.DecodedBytes += consumed;
      first = false;
    }
    if (packet.DecodedBytes > largest) largest = packet.DecodedBytes;
    TestFrame frame;
    frame.Audio.push_back(packet);
    movie.Frames.push_back(frame);
  }
  const u32 format = spec.Rate | kTrackDct | (spec.Sixteen ? u32(kTrack16Bit) : 0u) |
                     (spec.Channels == 2 ? u32(kTrackStereo) : 0u);
  movie.Tracks.push_back(TestTrack{largest, format, 1});
  // A frame lasts FrameSound bytes of 16-bit sound.
  movie.RateNum = spec.Rate * 2 * spec.Channels;
  // With the defaults this is 16000 / 1600, or 10 frames a second.
  movie.RateDen = spec.FrameSound;
  MemFree(e);
  return BuildVexaFile(movie);
}

std::vector<u8> ExtractedVexaSound(const char* path) {
  std::vector<u8> all;
  Movie* m = MovieOpenForReading(path, 0);
  if (!m) return all;
  m->VideoOn = 0;
  MovieAudioExtract* x = MovieAudioExtractOpen(m, 0);
  if (x) {
    std::vector<u8> frame(x->MaxFrameBytes);
    for (;;) {
      const u32 n = MovieAudioExtractFrame(x, frame.data());
      all.insert(all.end(), frame.begin(), frame.begin() + n);
      // Checked after the extraction, so the last frame's sound is in before the loop ends.
      if (m->CurrentFrame >= m->FrameCount) break;
      MovieAdvanceFrame(m);
    }
  }
  MovieAudioExtractClose(x);
  MovieClose(m);
  return all;
}
