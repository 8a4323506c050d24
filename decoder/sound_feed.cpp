#include "decoder/sound_feed.h"

#include <string.h>

#include "decoder/audio_decoder.h"
#include "decoder/service.h"
#include "decoder/sync.h"
#include "decoder/vexa_format.h"

namespace {

// Copies n ring bytes from the read position out, wrapping at the ring's end: 16-bit samples as
// they are, or each sample's high byte plus 128 for an 8-bit device.
void CopyFromRing(SoundBackEnd* t, u8* out, u32 n) {
  u8* p = t->ReadPos;
  while (n > 0) {
    u32 run = u32(t->RingEnd - p);
    if (run > n) run = n;
    if (t->DeviceIs8Bit) {
      for (u32 i = 0; i + 1 < run; i += 2) *out++ = u8(p[i + 1] + 128);
    } else {
      memcpy(out, p, run);
      out += run;
    }
    p += run;
    n -= run;
    if (p == t->RingEnd) p = t->RingStart;
  }
  t->ReadPos = p;
}

void FeedTrack(Movie* m, SoundBackEnd* t) {
  if (!t->Ready || !t->Lock || !t->Unlock || !t->RingStart) return;
  const bool pastTail = s32(m->CurrentFrame) > t->TailFrame;
  while (t->Ready(t)) {
    u32 buffered = t->BufferedBytes;
    if (buffered <= t->ChunkBytes && !(pastTail && buffered > 0)) break;
    void* area = nullptr;
    u32 bytes = 0;
    if (!t->Lock(t, &area, &bytes)) break;
    u32 ring = t->DeviceIs8Bit ? bytes * 2 : bytes;
    if (ring > buffered) ring = buffered;
    if (!pastTail) ring &= t->AlignMask << t->DeviceIs8Bit;
    if (t->DeviceIs8Bit) ring &= ~1u;  // whole samples
    SyncAdd(&t->BufferedBytes, 0u - ring);
    CopyFromRing(t, static_cast<u8*>(area), ring);
    t->Unlock(t, t->DeviceIs8Bit ? ring / 2 : ring);
    if (ring == 0) break;  // the device offered nothing usable: try again next time
  }
}

// Puts n decoded bytes at the write position, dropping the oldest buffered bytes when the
// ring has no room for them.
void PutInRing(SoundBackEnd* t, const u8* pcm, u32 n) {
  if (n > t->RingSize) {  // keep the newest RingSize bytes of an oversized block
    pcm += n - t->RingSize;
    n = t->RingSize;
  }
  u32 room = t->RingSize - t->BufferedBytes;
  if (n > room) {
    u32 drop = n - room;
    t->ReadPos += drop;
    if (t->ReadPos >= t->RingEnd) t->ReadPos -= t->RingSize;
    SyncAdd(&t->BufferedBytes, 0u - drop);
  }
  SyncAdd(&t->BufferedBytes, n);
  while (n > 0) {
    u32 run = u32(t->RingEnd - t->WritePos);
    if (run > n) run = n;
    memcpy(t->WritePos, pcm, run);
    pcm += run;
    n -= run;
    t->WritePos += run;
    if (t->WritePos == t->RingEnd) t->WritePos = t->RingStart;
  }
}

SoundBackEnd* PlayedTrack(Movie* m, u32 track) {
  if (!MoviePlaysTracks(m) || !m->PlayingTracks) return nullptr;
  for (u32 i = 0; i < m->PlayingTrackCount; ++i)
    if (m->PlayingTracks[i] == track) return &m->SoundTracks[i];
  return nullptr;
}
}  // namespace

void MovieFeedSound(Movie* movie) {
  if (!movie || !MoviePlaysTracks(movie)) return;
  if (!ServiceClientTryLock(&movie->SoundClient)) return;
  for (u32 i = 0; i < movie->PlayingTrackCount; ++i) FeedTrack(movie, &movie->SoundTracks[i]);
  ServiceClientUnlock(&movie->SoundClient);
}

void MovieFeedSoundIfPlaying(Movie* m) {
  if (MoviePlaysTracks(m)) MovieFeedSound(m);
}

const u8* MovieDecodeAudio(Movie* m, const u8* p, const u8* end) {
  bool locked = false;
  for (u32 track = 0; track < m->AudioTrackCount; ++track) {
    if (end - p < 4) break;
    u32 size = ReadLe32(p);
    p += 4;
    if (size > u32(end - p)) {  // damaged packet: nothing after it can be trusted
      p = end;
      break;
    }
    const u8* packetEnd = p + size;
    SoundBackEnd* t = size >= 4 ? PlayedTrack(m, track) : nullptr;
    if (t && t->Decoder && t->RingStart) {
      if (!locked) {
        ServiceClientLock(&m->SoundClient);
        locked = true;
      }
      u32 remaining = ReadLe32(p);
      const u8* in = p + 4;
      while (remaining > 0) {
        const u8* pcm = nullptr;
        u32 bytes = 0;
        const u8* next = in;
        AudioDecDecode(t->Decoder, &pcm, &bytes, in, packetEnd, &next);
        if (bytes == 0) break;  // the packet ended before its DecodedBytes
        in = next;
        u32 n = bytes < remaining ? bytes : remaining;
        remaining -= n;
        PutInRing(t, pcm, n);
      }
    }
    p = packetEnd;
  }
  if (locked) ServiceClientUnlock(&m->SoundClient);
  return p;
}

void SoundRingEmpty(SoundBackEnd* t) {
  t->WritePos = t->ReadPos = t->RingStart;
  t->BufferedBytes = 0;
}

void MovieFillSilence(SoundBackEnd* t) {
  if (!t->RingStart || t->BufferedBytes >= t->FillTarget) return;
  u32 n = t->FillTarget - t->BufferedBytes;
  if (n > t->RingSize - t->BufferedBytes) n = t->RingSize - t->BufferedBytes;
  u32 back = u32(t->ReadPos - t->RingStart);
  if (n <= back) {
    t->ReadPos -= n;
    memset(t->ReadPos, 0, n);
  } else {
    memset(t->RingStart, 0, back);
    u32 rest = n - back;
    t->ReadPos = t->RingEnd - rest;
    memset(t->ReadPos, 0, rest);
  }
  SyncAdd(&t->BufferedBytes, n);
}
