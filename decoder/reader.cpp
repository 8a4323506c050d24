// The default reader: Win32 file reads behind a ring of whole 16 KB blocks. The I/O service
// thread adds blocks (BackgroundFill) while the playing thread takes frame data (ReadFrame);
// Filled and RingFree change only by atomic additions, so taking bytes needs no lock.
#include "decoder/reader.h"

#include <string.h>

#include "decoder/file_access.h"
#include "decoder/open_flags.h"
#include "decoder/timer.h"

namespace {

// The release half publishes the bytes copied before the counter changed, and the acquire half
// lets the other thread see them.
void AddAtomic(s32* counter, s32 delta) { __atomic_add_fetch(counter, delta, __ATOMIC_ACQ_REL); }
// Statistics the playing thread reads while the I/O thread adds to them.
void AddCount(u32* counter, u32 delta) { __atomic_add_fetch(counter, delta, __ATOMIC_RELAXED); }
void SetFlag(u32* flag, u32 value) { __atomic_store_n(flag, value, __ATOMIC_RELEASE); }
u32 GetFlag(const u32* flag) { return __atomic_load_n(flag, __ATOMIC_ACQUIRE); }

// RingTarget is set by both threads and read by the I/O client's priority.
void SetTarget(ReaderBackEnd* r, u32 target) { __atomic_store_n(&r->RingTarget, target, __ATOMIC_RELEASE); }

// The hooks are optional: ReaderOpen leaves them null, and the reader then runs without locking.
void HookLock(ReaderBackEnd* r) {
  if (r->Lock) r->Lock(r);
}
void HookUnlock(ReaderBackEnd* r) {
  if (r->Unlock) r->Unlock(r);
}

// What is left of the file after DeliveredPos, at most the ring's size.
u32 RingTargetFor(const ReaderBackEnd* r) {
  u64 left = r->FileSize > r->DeliveredPos ? r->FileSize - r->DeliveredPos : 0;
  return left < r->RingSize ? u32(left) : r->RingSize;
}

void MarkShortRead(ReaderBackEnd* r, u32 got, u32 wanted) {
  if (got < wanted) SetFlag(&r->ReadError, 1);
}

// Makes a read take as long as it would on a device of SimulatedSpeed bytes per second.
void ReaderThrottle(ReaderBackEnd* r, u32 bytes, u32 startMs) {
  if (!r->SimulatedSpeed) return;
  u64 owed = u64(bytes) * 1000u / r->SimulatedSpeed;
  // At 150000 bytes per second a 16384-byte block owes 109 ms; if the read took 9, a debt of 100
  // is waited out below.
  r->ThrottleDebtMs += s32(owed) - s32(QORTimerRead() - startMs);
  u32 last = QORTimerRead();
  while (r->ThrottleDebtMs > 0) {
    u32 now = QORTimerRead();
    u32 passed = now - last;
    if (passed >= u32(r->ThrottleDebtMs)) {
      // Waiting too long leaves a negative debt, which shortens the wait of a later read.
      r->ThrottleDebtMs -= s32(passed);
      break;
    }
    ThreadYieldNow();
  }
}

int SeekFile(ReaderBackEnd* r, u64 offset) {
  if (FileSeekTo(r->File, r->BaseOffset + offset)) return 1;
  SetFlag(&r->ReadError, 1);
  return 0;
}

// Reads straight from the file and sets DeliveredPos to FilePos without touching Filled or the
// ring pointers. The ring must therefore be empty, or ReadFrame would hand out old ring bytes for
// the new position.
u32 DefaultReadAt(ReaderBackEnd* r, u32 offset, void* dest, u32 bytes) {
  HookLock(r);
  u32 got = 0;
  bool placed = true;
  if (offset != kReaderCurrentPos && offset != r->FilePos) {
    placed = SeekFile(r, offset) != 0;
    r->FilePos = offset;
  }
  if (placed) got = FileReadBytes(r->File, dest, bytes);
  MarkShortRead(r, got, bytes);
  r->FilePos += got;
  r->DeliveredPos = r->FilePos;
  SetTarget(r, RingTargetFor(r));
  HookUnlock(r);
  return got;
}

// Moves delivery forward inside the ring without reading.
void SkipInRing(ReaderBackEnd* r, u32 d) {
  r->DeliveredPos += d;
  AddAtomic(&r->RingFree, s32(d));
  AddAtomic(&r->Filled, -s32(d));
  r->RingRead += d;
  if (r->RingRead >= r->RingEnd) r->RingRead -= r->RingSize;
}

// Drops everything read ahead and restarts at `offset`. The caller holds the lock, because the
// counters are overwritten rather than adjusted and RingWrite belongs to the filling thread.
void EmptyRingAt(ReaderBackEnd* r, u32 offset) {
  SeekFile(r, offset);
  r->FilePos = r->DeliveredPos = offset;
  __atomic_store_n(&r->RingFree, s32(r->RingSize), __ATOMIC_RELEASE);
  __atomic_store_n(&r->Filled, 0, __ATOMIC_RELEASE);
  r->RingRead = r->RingWrite = r->RingStart;
}

// Copies up to `wanted` bytes, in two pieces when they wrap past RingEnd. No lock is needed
// because the I/O thread only adds to Filled, so the bytes counted here stay valid.
u32 TakeFromRing(ReaderBackEnd* r, u8* dest, u32 wanted) {
  u32 filled = u32(ReaderFilled(r));
  u32 n = filled < wanted ? filled : wanted;
  if (n == 0) return 0;
  r->DeliveredPos += n;
  u32 done = 0;
  while (done < n) {
    u32 piece = n - done;
    u32 toEnd = u32(r->RingEnd - r->RingRead);
    if (piece > toEnd) piece = toEnd;
    memcpy(dest + done, r->RingRead, piece);
    r->RingRead += piece;
    if (r->RingRead == r->RingEnd) r->RingRead = r->RingStart;
    AddAtomic(&r->Filled, -s32(piece));
    // Space is given back only after the copy; earlier, the I/O thread could overwrite bytes still
    // being read.
    AddAtomic(&r->RingFree, s32(piece));
    done += piece;
  }
  return n;
}

// Serves a frame from the ring first and reads the rest from the file. A result below `bytes`
// means failure, and once ReadError is set each call returns 0. The method depends on FilePos
// being DeliveredPos plus Filled.
u32 DefaultReadFrame(ReaderBackEnd* r, u32 frameIndex, u32 offset, void* dest, u32 bytes) {
  if (GetFlag(&r->ReadError)) return 0;
  u32 start = QORTimerRead();
  bool locked = false;
  u8* out = static_cast<u8*>(dest);
  if (offset != kReaderCurrentPos && offset != r->DeliveredPos) {
    HookLock(r);
    locked = true;
    // A jump within the read-ahead keeps the ring: with delivery at 100000 and FilePos at 132768,
    // offset 110000 skips 10000 bytes. A jump back or past FilePos empties it and seeks.
    if (offset > r->DeliveredPos && offset <= r->FilePos) {
      SkipInRing(r, u32(offset - r->DeliveredPos));
    } else {
      EmptyRingAt(r, offset);
    }
  }
  u32 delivered = 0;
  for (;;) {
    delivered += TakeFromRing(r, out + delivered, bytes - delivered);
    if (delivered == bytes) break;
    if (!locked) {
      // The service thread may have added a block meanwhile: look once more under the lock.
      HookLock(r);
      locked = true;
      continue;
    }
    u32 readStart = QORTimerRead();
    u32 wanted = bytes - delivered;
    // The ring is empty and the lock is held, so the file stands exactly at the next byte wanted.
    // These bytes go directly to the destination, which is why Filled and RingFree stay as they
    // are.
    u32 got = GetFlag(&r->ReadError) ? 0 : FileReadBytes(r->File, out + delivered, wanted);
    MarkShortRead(r, got, wanted);
    r->FilePos += got;
    r->DeliveredPos += got;
    AddCount(&r->BytesRead, got);
    delivered += got;
    ReaderThrottle(r, got, readStart);
    AddCount(&r->FileReadMs, QORTimerRead() - readStart);
    break;
  }
  r->ReadFrameMs += QORTimerRead() - start;
  u32 target = RingTargetFor(r);
  u32 filled = u32(ReaderFilled(r));
  // When no further whole block fits below the target, the present fill becomes the target: 50000
  // filled of 65536 leaves less than 16384, so the target drops to 50000.
  if (u64(filled) + kReaderBlock > target) target = filled;
  SetTarget(r, target);
  if (locked) HookUnlock(r);
  return delivered;
}

// Rounds up to whole blocks, 20000 becoming 32768, and caps at the largest block multiple a u32
// holds.
u32 DefaultRoundBufferSize(ReaderBackEnd* r, u32 size) {
  u64 rounded = (u64(size) + kReaderBlock - 1) / kReaderBlock * kReaderBlock;
  return rounded > 0xFFFFC000u ? 0xFFFFC000u : u32(rounded);
}

void DefaultSetBuffer(ReaderBackEnd* r, void* ring, u32 size, u64 fileSize, u32 speed) {
  HookLock(r);
  // Rounds down, so that RingWrite, moving by whole blocks, lands exactly on RingEnd. Without a
  // ring the size is 0: BackgroundFill finds no room and ReadFrame takes everything from the file.
  size -= size % kReaderBlock;
  if (!ring) size = 0;
  r->RingStart = r->RingRead = r->RingWrite = static_cast<u8*>(ring);
  r->RingEnd = r->RingStart + size;
  r->RingSize = size;
  __atomic_store_n(&r->RingFree, s32(size), __ATOMIC_RELEASE);
  __atomic_store_n(&r->Filled, 0, __ATOMIC_RELEASE);
  r->FileSize = fileSize;
  r->SimulatedSpeed = speed;
  HookUnlock(r);
}

// Adds at most one block. Returns the bytes read, 0 when there was nothing to do or reading has
// failed, and -1 when the lock was not obtained, which includes having no TryLock hook.
int DefaultBackgroundFill(ReaderBackEnd* r) {
  u32 busyAtStart = GetFlag(&r->Busy);
  if (GetFlag(&r->ReadError)) return 0;
  if (!r->TryLock || !r->TryLock(r)) {
    if (r->Yield) r->Yield(r);
    return -1;
  }
  int result = 0;
  // With a FileSize of 40000 the blocks at 0 and 16384 are read ahead, but at 32768 a block would
  // end at 49152, so the last 7232 bytes are left.
  if (u32(ReaderRingFree(r)) < kReaderBlock || r->FileSize < r->FilePos + kReaderBlock) {
    // The last partial block of a file is never read ahead; ReadFrame reads it directly.
    SetTarget(r, u32(ReaderFilled(r)));
  } else {
    u32 start = QORTimerRead();
    SetFlag(&r->BackgroundReading, 1);
    u32 got = FileReadBytes(r->File, r->RingWrite, kReaderBlock);
    SetFlag(&r->BackgroundReading, 0);
    MarkShortRead(r, got, kReaderBlock);
    AddCount(&r->BytesRead, got);
    r->FilePos += got;
    r->RingWrite += got;
    if (r->RingWrite >= r->RingEnd) r->RingWrite = r->RingStart;
    AddAtomic(&r->RingFree, -s32(got));
    // Filled grows last, once the block is in the ring, since ReadFrame may take the bytes without
    // the lock as soon as it sees them.
    AddAtomic(&r->Filled, s32(got));
    u32 filled = u32(ReaderFilled(r));
    if (filled > __atomic_load_n(&r->PeakFilled, __ATOMIC_RELAXED)) __atomic_store_n(&r->PeakFilled, filled, __ATOMIC_RELAXED);
    ReaderThrottle(r, got, start);
    u32 took = QORTimerRead() - start;
    AddCount(&r->FileReadMs, took);
    // Busy is sampled before and after the read; set at either moment, the time counts as
    // background reading, otherwise as idle reading.
    AddCount((busyAtStart || GetFlag(&r->Busy)) ? &r->BackgroundReadMs : &r->IdleReadMs, took);
    result = int(got);
  }
  HookUnlock(r);
  return result;
}

void DefaultClose(ReaderBackEnd* r) {
  HookLock(r);
  // A handle passed in by the caller stays open and remains the caller's to close.
  if (r->File && !r->HandleGiven) FileCloseHandle(r->File);
  r->File = nullptr;
  HookUnlock(r);
}

}  // namespace

// Clears the whole record first, so hooks and buffer must be set after this call. Returns 0 when
// the file cannot be opened or a given handle is null or has no readable position.
int ReaderOpen(ReaderBackEnd* r, const void* nameOrHandle, u32 openFlags) {
  memset(r, 0, sizeof(*r));
  if (openFlags & kOpenFileHandle) {
    r->File = const_cast<void*>(nameOrHandle);
    r->HandleGiven = 1;
    // The handle's current position becomes BaseOffset, which SeekFile adds to each offset.
    if (!r->File || !FileCurrentPosition(r->File, &r->BaseOffset)) return 0;
  } else {
    r->File = FileOpenForReading(static_cast<const char*>(nameOrHandle));
    if (!r->File) return 0;
  }
  u64 total = 0;
  // An unknown size is no failure; SourceBytes then stays 0.
  if (FileTotalBytes(r->File, &total) && total >= r->BaseOffset) r->SourceBytes = total - r->BaseOffset;
  r->ReadAt = DefaultReadAt;
  r->ReadFrame = DefaultReadFrame;
  r->RoundBufferSize = DefaultRoundBufferSize;
  r->SetBuffer = DefaultSetBuffer;
  r->BackgroundFill = DefaultBackgroundFill;
  r->Close = DefaultClose;
  return 1;
}
