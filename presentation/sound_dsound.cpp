// The DirectSound back end's logic: the shared object's uses, the cursor polling, the safety
// margin and the starvation repair. The device is reached only through DSoundDeviceOps, so the
// decisions run the same against a fake device and a fake clock.
#include "presentation/sound_dsound.h"

#include <math.h>
#include <string.h>

#include "decoder/movie.h"
#include "decoder/timer.h"

namespace {

// Feeds each track's sound into a DirectSound buffer used as a ring, while g holds the device
// object the tracks share. DSoundEntryWith records which object to use and tries it;
// DSoundTrackOpen creates a track's buffer, silences it and installs the functions the caller
// works through. The caller then repeats Ready, which finds how many bytes fit, Lock, and Unlock,
// which moves the put offset on. Playing starts once the prefill is handed over, and Ready adds
// silence when the device runs dry. Close gives back the buffer and the use of the object.
void* const kNoObject = reinterpret_cast<void*>(~uintptr_t(0));

// uses counts holders of the live object, including the short trial in DSoundEntryWith. tracks
// counts open tracks only, and while there are some the recorded object cannot be exchanged.
struct DSoundShared {
  const DSoundDeviceOps* ops = nullptr;
  // Starts as kNoObject because null already has a meaning of its own here.
  void* recorded = kNoObject;  // the parameter of the entry: null means "create our own"
  void* object = nullptr;      // the live object
  bool owned = false;
  bool loaded = false;
  u32 uses = 0;
  u32 tracks = 0;
  void* primary = nullptr;
  // Set when the priority level was granted; the first track opened afterwards gives the primary
  // buffer its format.
  bool primaryFormatPending = false;
};
DSoundShared g;

// Serves twice: as the most that cursor readings may differ, and as the gap kept between new sound
// and the play cursor.
const u32 kMarginBytes = 1024;
const u32 kPollIntervalMs = 12;
const u32 kStallMs = 540;
const u32 kRestartAfterMs = 50;

// 16-bit samples are signed and rest at 0, while 8-bit samples are unsigned and rest at 0x80.
u8 SilenceByte(const DSoundState& d) { return d.BufferBits == 16 ? 0 : 0x80; }

// 4410 rounded to 256 gives 4608. A result beyond 32 bits is replaced by the largest multiple that
// fits.
u32 RoundUp(u64 value, u32 multiple) {
  u64 r = (value + multiple - 1) / multiple * multiple;
  return r > 0xFFFFFFFFu ? 0xFFFFFFFFu - (0xFFFFFFFFu % multiple) : u32(r);
}

// Distance from a to b going forward around a ring of `size` bytes.
u32 Forward(u32 from, u32 to, u32 size) { return to >= from ? to - from : to + size - from; }

// Only the first use creates the object or adopts the recorded one. A failed creation takes its
// count back, so the next call tries again.
s32 Acquire() {
  ++g.uses;
  if (g.uses == 1) {
    if (g.owned) {
      if (!g.ops->Create(&g.object)) {
        g.object = nullptr;
        --g.uses;
        return 0;
      }
      if (g.ops->SetPriorityLevel(g.object)) g.primaryFormatPending = true;
    } else {
      g.object = g.recorded;
    }
  }
  g.ops->GetCaps(g.object);
  return 1;
}

// Gives a use back; the last use of an owned object releases it with its primary buffer.
void ReleaseUse() {
  if (g.uses == 0) return;
  if (--g.uses != 0) return;
  // The primary buffer goes before the object that made it. An object supplied by the caller is
  // not released here, since owned is false for it.
  if (g.primary) {
    g.ops->ReleaseBuffer(g.primary);
    g.primary = nullptr;
  }
  g.primaryFormatPending = false;
  if (g.owned && g.object) {
    g.ops->ReleaseObject(g.object);
    g.object = nullptr;
  }
}

// A lost buffer has to be restored before it can be locked again; any other result goes straight
// to the caller.
s32 LockRetry(DSoundState& d, u32 offset, u32 bytes, void** p1, u32* l1, void** p2, u32* l2) {
  s32 r = g.ops->Lock(d.SoundBuffer, offset, bytes, p1, l1, p2, l2);
  while (r == kDSoundLost) {
    g.ops->Sleep(10);
    g.ops->Restore(d.SoundBuffer);
    r = g.ops->Lock(d.SoundBuffer, offset, bytes, p1, l1, p2, l2);
  }
  return r;
}

void PlayRetry(DSoundState& d) {
  s32 r = g.ops->Play(d.SoundBuffer);
  while (r == kDSoundLost) {
    g.ops->Sleep(10);
    g.ops->Restore(d.SoundBuffer);
    r = g.ops->Play(d.SoundBuffer);
  }
  d.Stopped = 0;
}

// A range that runs past the end of the ring comes back as two parts, and both are filled. If the
// lock fails nothing is written.
void FillSilence(DSoundState& d, u32 offset, u32 bytes) {
  void *p1 = nullptr, *p2 = nullptr;
  u32 l1 = 0, l2 = 0;
  if (LockRetry(d, offset, bytes, &p1, &l1, &p2, &l2) != kDSoundOk) return;
  if (p1) memset(p1, SilenceByte(d), l1);
  if (p2) memset(p2, SilenceByte(d), l2);
  g.ops->Unlock(d.SoundBuffer, p1, l1, p2, l2);
}

// Three readings that agree within 1024 bytes; 0 when the device gives none.
s32 ReadCursors(DSoundState& d, u32* play, u32* write) {
  for (;;) {
    u32 p0, w0, p, w;
    if (!g.ops->GetPosition(d.SoundBuffer, &p0, &w0)) return 0;
    if (!g.ops->GetPosition(d.SoundBuffer, &p, &w)) return 0;
    // Overwrites the second reading, so the comparison is between the first and the third.
    if (!g.ops->GetPosition(d.SoundBuffer, &p, &w)) return 0;
    // Unsigned differences: a cursor that went backwards (or wrapped) also reads again.
    if (u32(p - p0) < kMarginBytes && u32(w - w0) < kMarginBytes) {
      *play = p % d.BufferBytes;
      *write = w % d.BufferBytes;
      return 1;
    }
  }
}

// Frequency, pan and volume are sent together from the stored state, so a change to one also
// repeats the others.
void ApplyVolume(DSoundState& d) {
  g.ops->SetFrequency(d.SoundBuffer, d.Frequency);
  g.ops->SetPan(d.SoundBuffer, DSoundPanToDb(d.Pan));
  g.ops->SetVolume(d.SoundBuffer, DSoundVolumeToDb(d.Volume));
}

// Starts the buffer after its first filling and waits, for a bounded time since the caller
// holds the movie's sound mutex, until the play cursor is inside the first chunk.
void Start(DSoundState& d) {
  d.Playing = 1;
  PlayRetry(d);
  const u32 begin = QORTimerRead();
  u32 noted = begin;
  u32 play = 0, write = 0;
  if (ReadCursors(d, &play, &write)) {
    d.LastPlayCursor = play;
    d.LastWriteCursor = write;
    u32 notedCursor = play;
    // The prefill was written from offset 0, so a play cursor beyond the first chunk has not yet
    // settled at the start of the sound.
    while (play > d.ChunkSize) {
      u32 now = QORTimerRead();
      if (now - begin >= kDSoundWaitLimitMs) break;
      if (!ReadCursors(d, &play, &write)) break;
      d.LastPlayCursor = play;
      d.LastWriteCursor = write;
      now = QORTimerRead();
      if (play != notedCursor) {
        notedCursor = play;
        noted = now;
      } else if (now - noted > kRestartAfterMs) {
        PlayRetry(d);
        noted = QORTimerRead();
        notedCursor = play;
      }
    }
  }
  // Taken after the wait, so the time spent here is not counted towards a stall by the next
  // DSoundReady.
  d.LastPollTime = QORTimerRead();
}

// Writes silence ahead of the device after it ran dry. putMayBeQueued: the play cursor cannot
// have passed the put offset since the last reading.
void Starve(SoundBackEnd* s, DSoundState& d, bool putMayBeQueued) {
  s->Starved = 1;
  // Sound handed over but not yet reached by the write cursor still plays: the silence
  // goes after it, so the end of a sound is not cut off.
  const u32 queued = Forward(d.LastPlayCursor, d.PutOffset, d.BufferBytes);
  // With play at 1000, write at 3000 and put at 9000, 8000 bytes are queued against 2000
  // committed, so silence starts at 9000. With put at 2000 only 1000 are queued, and it starts at
  // the write cursor, 3000.
  const u32 committed = Forward(d.LastPlayCursor, d.LastWriteCursor, d.BufferBytes);
  const u32 from = putMayBeQueued && queued > committed ? d.PutOffset : d.LastWriteCursor;
  FillSilence(d, from, 2 * d.ChunkSize);
  // The next sound goes behind the two chunks of silence just written.
  d.PutOffset = u32((u64(from) + 2 * d.ChunkSize) % d.BufferBytes);
}

}  // namespace

// Room for 600 ms: 176400 bytes per second (44100 Hz, 16-bit stereo) give 105840, rounded up to
// 106496.
u32 DSoundBufferBytesFor(u32 bytesPerSecond) {
  return RoundUp(u64(bytesPerSecond) * 600 / 1000, 1024);
}
// A chunk lasts 50 ms: 176400 bytes per second give 8820, rounded up to 8960.
u32 DSoundChunkSizeFor(u32 bytesPerSecond) { return RoundUp(u64(bytesPerSecond) * 50 / 1000, 256); }
// For a buffer of 106496 bytes the limit is 95846: with that much free, hardly any sound is left
// queued.
u32 DSoundStarveLimitFor(u32 bufferBytes) { return u32(u64(bufferBytes) * 90 / 100); }

// The result is in hundredths of a decibel. 0x7FFF gives 0 and 0x4000 gives -1003; very small
// volumes are held at -10000. Zero is answered first because it has no logarithm.
s32 DSoundVolumeToDb(u32 volume) {
  if (volume > 0x7FFF) volume = 0x7FFF;
  if (volume == 0) return -10000;
  double db = floor(log10(double(volume) / 32767.0) * 3333.33 + 0.5);
  return db < -10000 ? -10000 : s32(db);
}

// 0 is fully left at -10000, 0x8000 is the middle and 0x10000 fully right at 10000. The division
// drops fractions, so 0x7FFF also gives 0.
s32 DSoundPanToDb(u32 pan) {
  if (pan > 0x10000) pan = 0x10000;
  return (s32(pan) - 0x8000) * 10000 / 32768;
}

void DSoundResetForTest() { g = DSoundShared(); }

SoundTrackOpenFunc DSoundEntryWith(const DSoundDeviceOps* device, void* parameter) {
  if (!device) return nullptr;
  if (g.recorded == kNoObject) {
    g.recorded = parameter;
  } else if (g.recorded != parameter) {
    // Open tracks still depend on the recorded object, so a different one is refused until they
    // are closed.
    if (g.tracks) return nullptr;
    g.recorded = parameter;
  }
  g.ops = device;
  if (parameter) {
    g.owned = false;
  } else {
    g.owned = true;
    if (!g.loaded) {
      if (!device->Load()) return nullptr;
      g.loaded = true;
    }
  }
  // A trial use: the open function is handed out only if the object can be had now. Without other
  // users it is given back at once, and the first track acquires it again.
  if (!Acquire()) return nullptr;
  ReleaseUse();
  return DSoundTrackOpen;
}

s32 DSoundTrackOpen(SoundBackEnd* s, u32 sampleRate, u32 bits, u32 channels, u32 openFlags,
                    Movie* movie) {
  // Clears the private state too, so the lock pointers start as null and the counts as 0.
  memset(s, 0, sizeof(*s));
  // Parameters are checked before Acquire, so these failures have no use to give back.
  if (!g.ops || sampleRate < kDSoundMinRate || (bits != 8 && bits != 16) || channels == 0)
    return 0;
  const u64 bytesPerSecond64 = u64(bits / 8) * channels * sampleRate;
  if (bytesPerSecond64 > 0x7FFFFFFFu) return 0;
  const u32 bytesPerSecond = u32(bytesPerSecond64);
  if (!Acquire()) return 0;
  DSoundState& d = DSoundStateOf(s);
  s->SampleRate = d.Frequency = sampleRate;
  s->Bits = d.BufferBits = bits;
  s->Channels = d.BufferChannels = channels;
  d.BufferBytes = DSoundBufferBytesFor(bytesPerSecond);
  d.ChunkSize = DSoundChunkSizeFor(bytesPerSecond);
  d.StarveLimit = DSoundStarveLimitFor(d.BufferBytes);
  d.StallMs = kStallMs;
  s->Starved = 0;
  s->LatencyMs = 0;

  // The sound's expected length in bytes, from the movie's duration. Without a movie or a frame
  // rate a single chunk is assumed.
  u64 total = d.ChunkSize;
  if (movie && movie->RateNum && movie->RateDen)
    total = u64(movie->FrameCount) * movie->RateDen * bytesPerSecond / movie->RateNum;

  if (g.primaryFormatPending) {
    // Cleared before the attempt, so later tracks do not set the shared format again. Opening goes
    // on even if no primary buffer can be made.
    g.primaryFormatPending = false;
    g.primary = g.ops->CreatePrimary(g.object);
    if (g.primary) {
      g.ops->SetFormat(g.primary, sampleRate, bits, channels);
      g.ops->Play(g.primary);
    }
  }
  d.SoundBuffer = g.ops->CreateSecondary(g.object, d.BufferBytes, sampleRate, bits, channels);
  if (!d.SoundBuffer) {
    ReleaseUse();
    return 0;
  }
  s->ChunkBytes = bits == 8 ? d.ChunkSize * 2 : d.ChunkSize;
  d.Volume = 0x7FFF;
  d.Pan = 0x7FFF;
  ApplyVolume(d);
  // A new buffer's contents are undefined, so all of it is silenced before anything can play.
  FillSilence(d, 0, d.BufferBytes);
  d.PutOffset = 0;
  d.Playing = 0;
  d.Stopped = 0;
  // The prefill is never longer than the sound or the buffer. At 176400 bytes per second, 15
  // frames at 30 per second need 88200 bytes, less than the 106496 of the buffer; 300 frames fill
  // it whole.
  d.PrefillBytes = d.LockBytes = total < d.BufferBytes ? u32(total) : d.BufferBytes;
  s->On = 1;
  s->Ready = DSoundReady;
  s->Lock = DSoundLock;
  s->Unlock = DSoundUnlock;
  s->SetVolume = DSoundSetVolume;
  s->SetPan = DSoundSetPan;
  s->Pause = DSoundPause;
  s->SetOnOff = DSoundSetOnOff;
  s->Close = DSoundClose;
  s->SpeakerList = DSoundSpeakerList;
  s->SpeakerLevels = DSoundSpeakerLevels;
  // Counted only once nothing more can fail; DSoundClose takes it off again.
  ++g.tracks;
  return 1;
}

s32 DSoundReady(SoundBackEnd* s) {
  DSoundState& d = DSoundStateOf(s);
  if (d.Stopped || !s->On || !d.SoundBuffer) return 0;
  // Before the start LockBytes still holds what is left of the prefill, so no cursor is needed.
  if (!d.Playing) return 1;
  bool starved = false;
  bool putMayBeQueued = true;
  const u32 now = QORTimerRead();
  // Between polls the last cursors are used again. The device has only moved on since, so the room
  // found is at most too small.
  if (now - d.LastPollTime > kPollIntervalMs) {
    u32 play, write;
    if (!ReadCursors(d, &play, &write)) return 0;
    const u32 playMoved = Forward(d.LastPlayCursor, play, d.BufferBytes);
    const u32 writeMoved = Forward(d.LastWriteCursor, write, d.BufferBytes);
    // Both cursors should advance by about the same amount. If play moved 2000 and write 106000 in
    // a ring of 106496, they differ by more than half of it, and the reading is dropped before
    // anything is stored.
    const u32 disagreement = playMoved > writeMoved ? playMoved - writeMoved : writeMoved - playMoved;
    if (disagreement > d.BufferBytes / 2) return 0;
    const u32 previous = d.LastPollTime;
    // Needs the old play cursor, so it is computed before the new readings are stored.
    const u32 queuedBefore = Forward(d.LastPlayCursor, d.PutOffset, d.BufferBytes);
    d.LastPlayCursor = play;
    d.LastWriteCursor = write;
    d.LastPollTime = now;
    if (now - previous >= d.StallMs) {
      starved = true;
      // After a stall the cursor may have gone round the ring: the put offset still holds
      // queued sound only when less time passed than the buffer lasts and the cursor moved
      // less than was queued.
      const u64 bytesPerSecond = u64(d.BufferBits / 8) * d.BufferChannels * d.Frequency;
      const u64 elapsedBytes = u64(now - previous) * bytesPerSecond / 1000;
      putMayBeQueued = elapsedBytes < d.BufferBytes && playMoved < queuedBefore;
    }
  }
  // The first pass may find the ring nearly empty and write silence; the second measures the room
  // again from the moved put offset.
  for (int pass = 0; pass < 2; ++pass) {
    if (!starved) {
      // Free space runs from the put offset forward to the play cursor. With put at 20000 and play
      // at 10000 in 106496 bytes it is 96496, of which 95472 are usable. Equal offsets give 0 and
      // count as full, a state the margin keeps new sound from reaching.
      const u32 room = Forward(d.PutOffset, d.LastPlayCursor, d.BufferBytes);
      const u32 usable = room < kMarginBytes ? 0 : (room - kMarginBytes) & ~3u;
      // Less than a full chunk is accepted only while an earlier grant still has bytes
      // outstanding.
      if (usable < d.ChunkSize && (d.LockBytes == 0 || usable == 0)) return 0;
      // Usable space at or above the limit means the queue has nearly run out, so silence is
      // written first. On the second pass the size is accepted as it is, which ends the repair.
      if (usable < d.StarveLimit || pass == 1) {
        d.LockBytes = usable;
        return 1;
      }
    }
    Starve(s, d, putMayBeQueued);
    starved = false;
  }
  return 0;
}

s32 DSoundLock(SoundBackEnd* s, void** area, u32* bytes) {
  DSoundState& d = DSoundStateOf(s);
  // LockBytes must have been set by the open, by switching on or by DSoundReady. A second lock
  // before the unlock is refused.
  if (!d.SoundBuffer || d.LockBytes == 0 || d.LockPart1) return 0;
  void *p1 = nullptr, *p2 = nullptr;
  u32 l1 = 0, l2 = 0;
  if (LockRetry(d, d.PutOffset, d.LockBytes, &p1, &l1, &p2, &l2) != kDSoundOk) return 0;
  if (!p1 || !l1) {
    g.ops->Unlock(d.SoundBuffer, p1, l1, p2, l2);
    return 0;
  }
  // Only the first part is offered to the caller. With put at 100000 and 10000 bytes granted in a
  // ring of 106496, it gets 6496; the other 3504 come from offset 0 at the next lock.
  d.LockPart1 = p1;
  d.LockLength1 = l1;
  d.LockPart2 = p2;
  d.LockLength2 = l2;
  *area = p1;
  *bytes = l1;
  return 1;
}

s32 DSoundUnlock(SoundBackEnd* s, u32 bytes) {
  DSoundState& d = DSoundStateOf(s);
  if (!d.LockPart1) return 0;
  // More than was locked cannot be credited, or the put offset would pass bytes nobody wrote.
  if (bytes > d.LockLength1) bytes = d.LockLength1;
  d.PutOffset = u32((u64(d.PutOffset) + bytes) % d.BufferBytes);
  d.LockBytes -= bytes < d.LockBytes ? bytes : d.LockBytes;
  // The device gets back the pointers and lengths of the lock, whatever number of bytes was used.
  g.ops->Unlock(d.SoundBuffer, d.LockPart1, d.LockLength1, d.LockPart2, d.LockLength2);
  d.LockPart1 = d.LockPart2 = nullptr;
  d.LockLength1 = d.LockLength2 = 0;
  // The buffer starts when the last prefill byte is in. While paused it does not; DSoundPause
  // starts it on resuming.
  if (!d.Playing && d.LockBytes == 0 && !d.Stopped) Start(d);
  return 1;
}

void DSoundSetVolume(SoundBackEnd* s, s32 volume) {
  DSoundState& d = DSoundStateOf(s);
  // The sign is tested before the cast, since a negative value would turn into a huge unsigned one
  // and come out as full volume.
  d.Volume = volume < 0 ? 0 : (u32(volume) > 0x7FFF ? 0x7FFF : u32(volume));
  if (d.SoundBuffer) ApplyVolume(d);
}

void DSoundSetPan(SoundBackEnd* s, s32 pan) {
  DSoundState& d = DSoundStateOf(s);
  // Pan runs to 0x10000, twice the range of the volume, with the middle at 0x8000.
  d.Pan = pan < 0 ? 0 : (u32(pan) > 0x10000 ? 0x10000 : u32(pan));
  if (d.SoundBuffer) ApplyVolume(d);
}

s32 DSoundPause(SoundBackEnd* s, s32 paused) {
  DSoundState& d = DSoundStateOf(s);
  if (!d.SoundBuffer) return paused ? 1 : 0;
  if (paused) {
    if (d.Playing) g.ops->Stop(d.SoundBuffer);
    // Set even before playing has begun, so a prefill completed during the pause does not start
    // the buffer.
    d.Stopped = 1;
    return 1;
  }
  // The prefill was completed during the pause, so the start that DSoundUnlock held back happens
  // now.
  if (!d.Playing && d.LockBytes == 0) {
    Start(d);
  } else if (d.Playing) {
    PlayRetry(d);
    // The pause is no stall: time the next poll from the resume.
    d.LastPollTime = QORTimerRead();
  }
  // Also covers a track still being prefilled, which neither branch above touches; DSoundUnlock
  // starts it later.
  d.Stopped = 0;
  return 0;
}

s32 DSoundSetOnOff(SoundBackEnd* s, s32 on) {
  DSoundState& d = DSoundStateOf(s);
  if (!d.SoundBuffer) return s32(s->On);
  if (on) {
    if (!s->On) {
      // Switching on returns the track to its state after opening: not playing, put offset at 0
      // and a whole prefill to deliver before it starts again.
      d.Playing = 0;
      s->On = 1;
      d.PutOffset = 0;
      d.LockBytes = d.PrefillBytes;
    }
  } else if (s->On) {
    if (g.ops->Stop(d.SoundBuffer)) {
      const u32 begin = QORTimerRead();
      // Stopping may take a moment, so the silence is held back until the buffer is quiet, but for
      // no longer than kDSoundWaitLimitMs.
      while (g.ops->IsPlaying(d.SoundBuffer) && QORTimerRead() - begin < kDSoundWaitLimitMs)
        g.ops->Sleep(1);
    }
    // Rewound and silenced so that the next prefill, which begins at offset 0, meets no old sound.
    g.ops->SetPosition(d.SoundBuffer, 0);
    FillSilence(d, 0, d.BufferBytes);
    s->On = 0;
  }
  return s32(s->On);
}

void DSoundClose(SoundBackEnd* s) {
  DSoundState& d = DSoundStateOf(s);
  // The pointer is null after the first close, so a second one does not lower the counts again.
  if (!d.SoundBuffer) return;
  g.ops->Stop(d.SoundBuffer);
  d.Stopped = 1;
  g.ops->ReleaseBuffer(d.SoundBuffer);
  d.SoundBuffer = nullptr;
  if (g.tracks) --g.tracks;
  // Comes after the track's own buffer is released, because the last use may release the object
  // that made it.
  ReleaseUse();
}

void DSoundSpeakerList(SoundBackEnd* s, void* speakers, u32 count) {
  DSoundState& d = DSoundStateOf(s);
  if (count > kDSoundMaxSpeakers) count = kDSoundMaxSpeakers;
  const u32* list = static_cast<const u32*>(speakers);
  // A null list counts as empty, and a longer one is cut to what the state can hold.
  d.SpeakerCount = list ? count : 0;
  for (u32 i = 0; i < d.SpeakerCount; ++i) d.Speakers[i] = list[i];
  if (d.SoundBuffer) ApplyVolume(d);
}

void DSoundSpeakerLevels(SoundBackEnd* s, void* speakers, void* levels, u32 count) {
  DSoundState& d = DSoundStateOf(s);
  if (count > kDSoundMaxSpeakers) count = kDSoundMaxSpeakers;
  const u32* list = static_cast<const u32*>(speakers);
  const u32* values = static_cast<const u32*>(levels);
  d.LevelCount = list && values ? count : 0;
  for (u32 i = 0; i < d.LevelCount; ++i) {
    d.LevelSpeakers[i] = list[i];
    // Levels are stored already converted to hundredths of a decibel, on the same scale as the
    // volume.
    d.Levels[i] = DSoundVolumeToDb(values[i]);
  }
  if (d.SoundBuffer) ApplyVolume(d);
}
