// The frame buffer always holds bottom-up rows; samples of a top-down connection are turned
// over while they are copied. A copy never takes more than the sample holds, nor more than the
// frame buffer's stride x height.
#include "media/movies/dshow_pull.h"

#include <string.h>

#include "decoder/allocator.h"

namespace {

const s64 kLatest = INT64_MAX;

bool GrowFrame(DShowVideoPull* v, u32 bytes) {
  if (bytes <= v->FrameBytes && v->Frame) return true;
  u8* frame = static_cast<u8*>(MemAlloc(bytes ? bytes : 1));
  if (!frame) return false;
  memset(frame, 0, bytes);
  if (v->Frame) memcpy(frame, v->Frame, v->FrameBytes);
  MemFree(v->Frame);
  v->Frame = frame;
  v->FrameBytes = bytes;
  return true;
}

// Pulls the next sample into the held one; at the end the current start becomes the latest
// time, so that later requests pull nothing more.
// The held sample is given back by the pull, so it is forgotten first: an operation that
// throws leaves nothing that points into a sample.
void PullNext(DShowVideoPull* v) {
  v->HeldData = nullptr;
  v->HeldLength = 0;
  DShowPulledSample s;
  if (!v->Ops.Next(v->Ops.Context, &s)) {
    v->CurrentStart = v->CurrentStop = kLatest;
    return;
  }
  v->HeldData = s.Data;
  v->HeldLength = s.Length;
  v->CurrentStart = s.Start;
  v->CurrentStop = s.Stop;
  if (s.FormatChanged) v->Ops.ReadVideoFormat(v->Ops.Context, &v->Connection);
}

void CopyHeld(DShowVideoPull* v) {
  v->Published = v->Connection;
  const DShowVideoFormat& f = v->Published;
  const u32 bytes = f.Stride * f.Height;
  if (!GrowFrame(v, bytes)) return;
  const u32 n = v->HeldLength < bytes ? v->HeldLength : bytes;
  if (!f.TopDown) {
    memcpy(v->Frame, v->HeldData, n);
  } else {
    for (u32 row = 0; row < f.Height; ++row) {
      const u32 at = row * f.Stride;
      if (at >= n) break;
      const u32 take = n - at < f.Stride ? n - at : f.Stride;
      memcpy(v->Frame + ptrdiff_t(f.Height - 1 - row) * f.Stride, v->HeldData + at, take);
    }
  }
  v->HaveFrame = true;
}

}  // namespace

bool DShowVideoPullStart(DShowVideoPull* v) {
  v->Published = v->Connection;
  v->HaveFrame = false;
  v->CurrentStart = v->CurrentStop = 0;
  v->LastRequest = 0;
  return GrowFrame(v, v->Connection.Stride * v->Connection.Height);
}

bool DShowVideoPullReserve(DShowVideoPull* v, u32 bytes) { return GrowFrame(v, bytes); }

void DShowVideoPullFree(DShowVideoPull* v) {
  MemFree(v->Frame);
  v->Frame = nullptr;
  v->FrameBytes = 0;
}

bool DShowVideoPullFirst(DShowVideoPull* v) {
  v->TakenAtOpen = DShowPullFrame(v, 0) == 1;
  return v->TakenAtOpen;
}

int DShowPullFrame(DShowVideoPull* v, u32 index) {
  s64 time = DShowFrameTime(index, v->RateNum, v->RateDen, v->Duration, v->FrameCount);
  int taken = v->TakenAtOpen ? 1 : 0;
  v->TakenAtOpen = false;
  if (time < v->LastRequest) {
    v->HeldData = nullptr;
    v->HeldLength = 0;
    v->HaveFrame = false;
    v->CurrentStart = v->CurrentStop = 0;
    if (time != 0 && v->SeekByTime) v->Ops.Seek(v->Ops.Context, time);
    else v->Ops.Rewind(v->Ops.Context);
    PullNext(v);
  }
  v->LastRequest = time;
  if (time > v->Duration) time = v->Duration;
  const s64 latestStart = time < kLatest - kDShowFrameSlack ? time + kDShowFrameSlack : kLatest - 1;
  while (v->CurrentStart != kLatest && (v->CurrentStart <= latestStart || !v->HaveFrame)) {
    if (v->HeldData) {
      CopyHeld(v);
      taken = 1;
    }
    PullNext(v);
  }
  return taken;
}

namespace {

// The next sample's bytes; false at the end of the stream.
bool TakeSound(DShowAudioPull* a) {
  a->Data = nullptr;
  a->Left = 0;
  DShowPulledSample s;
  if (!a->Ops.Next(a->Ops.Context, &s)) {
    a->Ended = true;
    return false;
  }
  a->Data = s.Data;
  a->Left = s.Length;
  if (s.FormatChanged) a->Ops.ReadAudioFormat(a->Ops.Context, &a->Format);
  return true;
}

}  // namespace

bool DShowAudioPullFirst(DShowAudioPull* a) { return TakeSound(a); }

u32 DShowPullAudio(DShowAudioPull* a, u8* buffer, u32 bytes) {
  if (bytes > a->Remaining) bytes = a->Remaining;
  u32 done = 0;
  while (done < bytes && !a->Ended) {
    if (a->Left == 0) {
      if (!TakeSound(a)) break;
      continue;
    }
    const u32 n = a->Left < bytes - done ? a->Left : bytes - done;
    memcpy(buffer + done, a->Data, n);
    a->Data += n;
    a->Left -= n;
    done += n;
  }
  if (done < bytes) memset(buffer + done, 0, bytes - done);
  a->Remaining -= bytes;
  return bytes;
}

void DShowRewindAudioPull(DShowAudioPull* a) {
  a->Data = nullptr;
  a->Left = 0;
  a->Ops.Rewind(a->Ops.Context);
  a->Remaining = a->Total;
  a->Ended = false;
}
