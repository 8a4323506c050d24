// The file reader back end of a Movie: six operations over a record, with a read-ahead ring of
// whole 16 KB blocks that the I/O service thread tops up while the playing thread takes frames.
#ifndef DECODER_READER_H
#define DECODER_READER_H

#include "qor_types.h"

struct ReaderBackEnd;

typedef u32 (*ReaderReadAtFunc)(ReaderBackEnd* r, u32 offset, void* dest, u32 bytes);
typedef u32 (*ReaderReadFrameFunc)(ReaderBackEnd* r, u32 frameIndex, u32 offset, void* dest, u32 bytes);
typedef u32 (*ReaderRoundFunc)(ReaderBackEnd* r, u32 size);
// fileSize is where the data ends, 64-bit: a header's FileSizeMinus8 + 8 may pass 4 GB.
typedef void (*ReaderSetBufferFunc)(ReaderBackEnd* r, void* ring, u32 size, u64 fileSize, u32 speed);
typedef int (*ReaderFillFunc)(ReaderBackEnd* r);
typedef void (*ReaderCloseFunc)(ReaderBackEnd* r);
typedef void (*ReaderHookFunc)(ReaderBackEnd* r);
typedef int (*ReaderTryLockFunc)(ReaderBackEnd* r);

const u32 kReaderBlock = 16384;
const u32 kReaderCurrentPos = 0xFFFFFFFFu;

struct ReaderBackEnd {
  ReaderReadAtFunc ReadAt;
  ReaderReadFrameFunc ReadFrame;
  ReaderRoundFunc RoundBufferSize;
  ReaderSetBufferFunc SetBuffer;
  ReaderFillFunc BackgroundFill;
  ReaderCloseFunc Close;
  u32 ReadError;  // the flags and counters shared with the I/O thread go through __atomic calls
  u32 BackgroundReading;
  u32 BytesRead;
  u32 Busy;
  u32 FileReadMs;
  u32 ReadFrameMs;
  u32 IdleReadMs;
  u32 BackgroundReadMs;
  u32 RingSize;
  u32 PeakFilled;
  u32 RingTarget;
  s32 Filled;    // changed only by atomic additions
  void* File;             // the Win32 file handle
  u64 FilePos;            // positions are 64-bit so that files beyond 4 GB work
  u64 DeliveredPos;
  u8* RingRead;
  s32 RingFree;  // changed only by atomic additions
  u8* RingStart;
  u8* RingEnd;
  u8* RingWrite;
  u32 HandleGiven;
  u64 BaseOffset;
  u64 FileSize;
  u32 SimulatedSpeed;
  s32 ThrottleDebtMs;
  ReaderHookFunc Lock;
  ReaderTryLockFunc TryLock;
  ReaderHookFunc Unlock;
  ReaderHookFunc Yield;
  void* HookContext;  // what the core's hooks lock (the Movie's I/O client)
  u64 SourceBytes;    // bytes of the source from BaseOffset on, as the file system reports them
};

// Fills the record with the default Win32 reader. nameOrHandle is a file name or, when openFlags
// hold kOpenFileHandle, an open file handle positioned at the start of the Vexa data.
int ReaderOpen(ReaderBackEnd* r, const void* nameOrHandle, u32 openFlags);

// Read-ahead counters are shared with the I/O service thread.
inline s32 ReaderFilled(const ReaderBackEnd* r) { return __atomic_load_n(&r->Filled, __ATOMIC_ACQUIRE); }
inline s32 ReaderRingFree(const ReaderBackEnd* r) { return __atomic_load_n(&r->RingFree, __ATOMIC_ACQUIRE); }

#endif
