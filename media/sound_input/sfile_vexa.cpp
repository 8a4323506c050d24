// The sound tracks of Vexa files as a kind of the sound input: one frame's decoded sound of the
// chosen track per read, video left undecoded.
#include "media/sound_input/sfile_vexa.h"

#include <string.h>

#include "decoder/allocator.h"
#include "decoder/file_access.h"
#include "decoder/playback.h"
#include "media/common/media_file.h"
#include "media/common/muldiv.h"
#include "media/vexa_reading/movie_reading.h"

namespace {

const char kNoSound[] = "No sound found in the Vexa file.";
const u64 kDurationUnits = 100000;  // the frame duration in 1/100000 s

struct VexaState {
  Movie* Movie;
  MovieAudioExtract* Extract;
  u32 TrackIndex;
  u32 Ended;
  void* Handle;  // a player program's file, closed with the movie
  u8* Frame;     // one frame's sound: MaxFrameBytes
  u32 FrameBytes, FrameRead;  // of the frame's sound: held, and handed out
};

bool NextFrameSound(VexaState* v) {
  while (!v->Ended) {
    v->FrameBytes = MovieAudioExtractFrame(v->Extract, v->Frame);
    v->FrameRead = 0;
    if (v->Movie->CurrentFrame >= v->Movie->FrameCount) {
      v->Ended = 1;
    } else {
      MovieAdvanceFrame(v->Movie);
    }
    if (v->FrameBytes) return true;
  }
  return false;
}

// The extraction writes a whole frame's sound at once; it waits in Frame for reads smaller
// than that.
u32 Read(void* state, u8* buffer, u32 capacity) {
  VexaState* v = static_cast<VexaState*>(state);
  if (v->FrameRead == v->FrameBytes && !NextFrameSound(v)) return 0;
  u32 n = v->FrameBytes - v->FrameRead;
  if (n > capacity) n = capacity;
  memcpy(buffer, v->Frame + v->FrameRead, n);
  v->FrameRead += n;
  return n;
}

// Back to frame 1 with a new extraction, so that the first frame's sound is not blended with
// the tail of the last pass and every pass gives the same bytes.
bool Rewind(void* state) {
  VexaState* v = static_cast<VexaState*>(state);
  MovieSeekFrame(v->Movie, 0, kSeekAsKeyFrame);
  MovieAudioExtractClose(v->Extract);
  v->Extract = MovieAudioExtractOpen(v->Movie, v->TrackIndex);
  v->Ended = v->Extract ? 0 : 1;
  v->FrameBytes = v->FrameRead = 0;
  return v->Extract != nullptr;
}

void Close(void* state) {
  VexaState* v = static_cast<VexaState*>(state);
  MovieAudioExtractClose(v->Extract);
  MovieClose(v->Movie);
  if (v->Handle) FileCloseHandle(v->Handle);
  MemFree(v->Frame);
  MemFree(v);
}

VexaState* NewState(Movie* m, MovieAudioExtract* x, u32 index, void* handle) {
  VexaState* v = static_cast<VexaState*>(MemAlloc(sizeof(VexaState)));
  u8* frame = static_cast<u8*>(MemAlloc(x->MaxFrameBytes ? x->MaxFrameBytes : 4));
  if (!v || !frame) {
    MemFree(v);
    MemFree(frame);
    return nullptr;
  }
  *v = VexaState{m, x, index, 0, handle, frame, 0, 0};
  return v;
}

}  // namespace

bool SFileBindVexa(Movie* m, const SFileRequest& r, SFileSource* source, bool* failed, void* handle) {
  m->VideoOn = 0;  // sound only
  const u32 index = r.Track ? r.Track - 1 : 0;
  MovieAudioExtract* x = MovieAudioExtractOpen(m, index);
  VexaState* v = x ? NewState(m, x, index, handle) : nullptr;
  if (!v) {
    MovieAudioExtractClose(x);
    MovieClose(m);
    if (handle) FileCloseHandle(handle);
    if (!x && r.Callback) r.Callback(kNoSound, MESSAGE_ERROR);
    *failed = !x;
    return false;
  }
  SFileSetKind(source, SFileReader{v, Read, nullptr, Rewind, Close}, kSFileVexa, "", kSFileTrimDrop);
  const u64 perSecond = u64(x->SampleRate) * (x->Bits / 8) * x->Channels;
  const u64 duration = m->RateNum ? kDurationUnits * m->RateDen / m->RateNum : 0;
  const u64 total = MulDiv64(perSecond * m->FrameCount, duration, kDurationUnits);
  SFileSetFormat(source, x->SampleRate, x->Bits, x->Channels, total - total % 4);
  source->BufferBytes = x->MaxFrameBytes > 4 ? x->MaxFrameBytes : 4;
  source->FrameRate = SFileFrameRate{m->RateNum, m->RateDen ? m->RateDen : 1};
  return true;
}

bool SFileOpenVexa(const SFileRequest& r, SFileSource* source, bool* failed) {
  char name[kMediaNameRoom];
  if (!SFileNameWith(name, r.Name, ".vxa")) return false;
  Movie* m = MovieOpenForReading(name, 0);
  if (!m) return false;
  SFileCopyName(source->Name, name);
  return SFileBindVexa(m, r, source, failed, nullptr);
}
