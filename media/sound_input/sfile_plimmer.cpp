// The sound tracks of Plimmer files as a kind of the sound input: one frame's chunk of the
// chosen track per read. A movie opened on a player program's file (sfile_player_program.cpp)
// is read the same way.
#include "media/sound_input/sfile_plimmer.h"

#include "decoder/allocator.h"
#include "media/common/media_file.h"
#include "media/common/muldiv.h"
#include "plimmer/plim_reader.h"

namespace {

const char kNoSound[] = "No sound found in the Plimmer file.";
const char kNoTrackSound[] = "No sound found in the specified Plimmer track.";
const u64 kDurationUnits = 100000;  // frame durations count 1/100000 s
const u32 kBufferSeconds = 2;

struct PlimState {
  PlimMovie* Movie;
  u32 TrackBit;
  u32 BufferBytes;  // two seconds of the track's sound: the most one frame may hold
  u32 Ended;        // the last frame has been read, or one whose sound does not fit
};

u32 Read(void* state, u8* buffer, u32 capacity) {
  PlimState* p = static_cast<PlimState*>(state);
  PlimMovie* m = p->Movie;
  // Frames without a chunk of the track give nothing; the source ends after the last frame.
  while (!p->Ended) {
    // A frame that claims more sound than the buffer holds is damaged: the sound ends there
    // rather than go on with a piece of it, or without it and out of step.
    if (PlimTrackAudioBytes(p->TrackBit, m) > p->BufferBytes) {
      p->Ended = 1;
      break;
    }
    const u32 got = PlimReadTrackAudio(p->TrackBit, m, buffer, capacity);
    if (m->CurrentFrame + 1 >= m->Header.FrameCount || m->ReadError) {
      p->Ended = 1;
    } else {
      PlimAdvanceFrame(m);
    }
    if (got) return got;
  }
  return 0;
}

bool Rewind(void* state) {
  PlimState* p = static_cast<PlimState*>(state);
  PlimMovie* m = p->Movie;
  if (m->ReadError) return false;
  if (m->CurrentFrame != 0) {
    m->CurrentFrame = 0;
    PlimSeekCurrentFrame(m);
    PlimUnpackFrame(m);
  }
  p->Ended = 0;
  return m->ReadError == 0;
}

void Close(void* state) {
  PlimState* p = static_cast<PlimState*>(state);
  PlimClose(p->Movie);
  MemFree(p);
}

// The track a 1-based track number names (0: the first with a format, above 7: the seventh),
// or -1.
s32 ChooseTrack(const PlimFileHeader& h, u32 track) {
  if (track == 0) {
    for (u32 k = 0; k < kPlimTrackCount; ++k) {
      if (h.TrackFormats[k] != 0) return s32(k);
    }
    return -1;
  }
  const u32 k = (track > kPlimTrackCount ? kPlimTrackCount : track) - 1;
  return h.TrackFormats[k] != 0 ? s32(k) : -1;
}

}  // namespace

bool SFileBindPlimmer(PlimMovie* m, const SFileRequest& r, SFileSource* source, bool* failed) {
  const s32 track = ChooseTrack(m->Header, r.Track);
  const u32 format = track < 0 ? 0 : m->Header.TrackFormats[track];
  const u32 rate = format & kPlimTrackRateMask;
  PlimState* p = rate ? static_cast<PlimState*>(MemAlloc(sizeof(PlimState))) : nullptr;
  if (!p) {
    PlimClose(m);
    if (r.Callback && !rate) r.Callback(r.Track ? kNoTrackSound : kNoSound, MESSAGE_ERROR);
    *failed = rate == 0;
    return false;
  }
  const u32 bits = (format & kPlimTrack16Bit) ? 16 : 8;
  const u32 channels = (format & kPlimTrackStereo) ? 2 : 1;
  const u64 perSecond = u64(rate) * (bits / 8) * channels;
  // Two seconds of sound, however long a frame lasts (at most 2^24 x 4 x 2 bytes).
  *p = PlimState{m, kPlimOpenTrack0 << track, u32(perSecond * kBufferSeconds), 0};
  SFileSetKind(source, SFileReader{p, Read, nullptr, Rewind, Close}, kSFilePlimmer, "Plimmer", kSFileTrimDrop);
  const u64 duration = m->FrameDuration;
  const u64 total = MulDiv64(perSecond * m->Header.FrameCount, duration, kDurationUnits);
  SFileSetFormat(source, rate, bits, channels, total - total % 4);
  source->BufferBytes = p->BufferBytes;
  source->FrameRate = SFileFrameRate{kDurationUnits, duration ? duration : 1};
  return true;
}

bool SFileOpenPlimmer(const SFileRequest& r, SFileSource* source, bool* failed) {
  char name[kMediaNameRoom];
  if (!SFileNameWith(name, r.Name, ".plm")) return false;
  PlimMovie* m = PlimOpen(name, 0, 0);
  if (!m) return false;
  SFileCopyName(source->Name, name);
  return SFileBindPlimmer(m, r, source, failed);
}
