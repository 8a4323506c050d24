// Runs the movie-box reader over random bytes taken as a movie file, and, when it accepts
// them, the movie toolbox over the same bytes: sample lookups and timelines through the edits,
// drawing pictures (decoded and scaled) into a world and rendering sound through the exporter.
// Every sample the reader places must lie inside the file, and the timeline must move forward.
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "media/movies/mov_boxes.h"
#include "media/movies/mov_timeline.h"
#include "media/movies/mov_toolbox.h"
#include "media/movies/qt_platform.h"
#include "tests/support/mov_memory.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

// Bounds the work per track: at most 34 samples and 16 timeline steps, however many samples the
// input declares.
void LookUpSamples(const MovTrack& t, u64 fileSize) {
  const u32 n = t.SampleCount;
  // Visits samples 0 to 32, then jumps to the last one. With n = 100 the order is 0, 1, ... 32,
  // 99, and then s becomes 100 and the loop ends.
  for (u32 s = 0; s < n; s = s < 32 ? s + 1 : (s < n - 1 ? n - 1 : n)) {
    u64 offset;
    u32 bytes;
    Check(MovSampleLocation(&t, s, &offset, &bytes));
    // The subtraction runs only once offset is known to be within the file, so it cannot wrap.
    Check(offset <= fileSize && bytes <= fileSize - offset);
    const u64 time = MovSampleTime(&t, s);
    // Compares times instead of sample numbers, so a lookup may land on another sample with the
    // same start time.
    Check(MovSampleTime(&t, MovSampleAtTime(&t, time)) == time);
    Check(MovSampleAfterTime(&t, time) > s);
  }
  // Also runs for a track without samples, where the answer must be 0.
  Check(MovSampleAfterTime(&t, MovTrackEndTime(&t)) == n);
  if (!t.EditCount) return;
  const u32 scale = t.MovieTimeScale;
  u64 at = 0;
  for (int i = 0; i < 16 && at != kMovNoChange; ++i) {
    MovTrackPointAt(&t, at, scale);
    const u64 next = MovTrackNextChange(&t, at, scale);
    // A step that stood still would repeat the same point. kMovNoChange must also compare greater
    // than the current time, since it passes through here before ending the loop.
    Check(next > at);
    at = next;
  }
}

void DrawPictures(const QtPlatform& qt, QtMovie movie) {
  QtRegion region = qt.MovieDisplayBounds(movie, 0, qt.MovieDuration(movie));
  QtRect box;
  qt.RegionBounds(region, &box);
  qt.DisposeRegion(region);
  // The cap keeps the buffer at 512 x 512 x 4 bytes, 1 MiB, at most.
  if (box.Right <= 0 || box.Bottom <= 0 || box.Right > 512 || box.Bottom > 512) return;
  std::vector<u8> buffer(size_t(box.Right) * 4 * size_t(box.Bottom));
  QtWorld world;
  if (qt.NewWorldOnBuffer(&world, kQtPixelFormatBGRA, &box, buffer.data(), u32(box.Right) * 4))
    return;
  qt.AttachWorld(movie, world, nullptr);
  qt.MakeActive(movie);
  QtTrack track = qt.FindTrack(movie, 1, kQtVisualCharacteristic, kQtFindByCharacteristic);
  u32 time = 0;
  // Without a visual track the loop is skipped, but the world is still disposed below.
  for (int i = 0; track && i < 8 && time != 0xFFFFFFFFu; ++i) {
    qt.SetMovieTime(movie, time);
    qt.DrawMovie(movie, 0);
    qt.MovieDataSize(movie, time, 100);
    const u32 next = qt.NextSampleTime(track, time);
    Check(next > time);
    time = next;
  }
  qt.DisposeWorld(world);
}

void RenderSound(const QtPlatform& qt, QtMovie movie) {
  QtTrack track = qt.FindTrack(movie, 1, kQtAudibleCharacteristic, kQtFindByCharacteristic);
  if (!track) return;
  QtHandle description = qt.NewHandle(0);
  qt.MediaSampleDescription(qt.TrackMedia(track), 1, description);
  const u32 format = kQtLittleEndianPcm;
  // Both stay 0 when the description is too short to hold them, and the size check on the rendered
  // sound then covers only the header part.
  u16 channels = 0, bits = 0;
  if (description->Size >= kQtSoundDescriptionBytes) {
    memcpy(description->Data + 4, &format, 4);
    memcpy(&channels, description->Data + kQtSoundChannelsOffset, 2);
    memcpy(&bits, description->Data + kQtSoundSizeOffset, 2);
  }
  if (bits > 16) {  // asked for at 16 bits, as the sound reader does
    bits = 16;
    memcpy(description->Data + kQtSoundSizeOffset, &bits, 2);
  }
  QtExporter exporter = qt.OpenExporter(kQtExporterType, kQtSoundResourceType);
  // Set before the duration is read, so that the start times below are counted in the sound's own
  // time scale.
  qt.SetMovieTimeScale(movie, qt.MediaTimeScale(qt.TrackMedia(track)));
  qt.TrackDuration(track);
  if (qt.ExporterSetDescription(exporter, description, kQtSoundMedia) == kQtNoError) {
    QtHandle pcm = qt.NewHandle(256);
    const u32 duration = qt.MovieDuration(movie);
    // Start, middle and very end; the last asks for sound where none remains.
    for (u32 start : {0u, duration / 2, duration}) {
      if (qt.RenderTrack(movie, track, kQtSoundResourceType, pcm, start, 4096, exporter) != kQtNoError)
        continue;
      u32 header;
      Check(qt.FindSoundHeader(pcm, &header) == kQtNoError);
      u32 frames;
      memcpy(&frames, pcm->Data + header + kQtSoundHeaderFramesOffset, 4);
      // Widened to 64 bits before multiplying, so a huge frame count cannot wrap. For example,
      // 4096 frames of 16-bit stereo need 16384 bytes after the header.
      Check(u64(header) + kQtExtendedSamplesOffset + u64(frames) * channels * bits / 8 <= pcm->Size);
    }
    qt.DisposeHandle(pcm);
  }
  qt.CloseExporter(exporter);
  qt.DisposeHandle(description);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
  // The entry is reused by each run; registering the bytes by name lets the toolbox open the same
  // input the parser reads.
  std::vector<u8>& file = TestMemoryFiles::Files()["fuzz.mov"];
  file.assign(data, data + size);
  MovSource source = TestMemorySource(file);
  MovMovie parsed;
  if (MovParse(&source, &parsed) != MovOk) return 0;
  for (u32 t = 0; t < parsed.TrackCount; ++t) LookUpSamples(parsed.Tracks[t], size);
  MovFree(&parsed);

  static QtPlatform qt;
  MovToolboxFill(&qt, TestMemoryFiles::System());
  QtFileSpec spec;
  QtFileRef ref;
  QtMovie movie;
  Check(qt.MakeFileSpec("fuzz.mov", &spec) == kQtNoError);
  Check(qt.OpenMovieFile(&spec, &ref) == kQtNoError);
  // Refusing the movie is allowed here, while naming and opening the registered file must succeed.
  if (qt.NewMovieFromFile(&movie, ref) == kQtNoError) {
    DrawPictures(qt, movie);
    RenderSound(qt, movie);
    qt.DisposeMovie(movie);
  }
  qt.CloseMovieFile(ref);
  // Every file opened on the way must be closed again, also when the movie was refused.
  Check(TestMemoryFiles::OpenCount() == 0);
  return 0;
}
