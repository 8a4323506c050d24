// How the DirectShow reader turns a stream of timed samples into frames by index and PCM by
// the byte, over a record of the graph's operations (pull the next sample, seek, rewind, read
// the connection's format) so that the logic runs against a scripted stream in tests.
//
// Frames: the frame for index i is the last sample that starts at or before its time (within
// 0.5 ms); an earlier time seeks back first; after the end the last frame stays.
#ifndef MEDIA_MOVIES_DSHOW_PULL_H
#define MEDIA_MOVIES_DSHOW_PULL_H

#include "media/movies/dshow_formats.h"
#include "qor_types.h"

struct DShowPulledSample {
  const u8* Data;  // valid until the next pull
  u32 Length;
  s64 Start, Stop;
  bool FormatChanged;
};

struct DShowPullOps {
  void* Context;
  // The next sample; false at the end of the stream.
  bool (*Next)(void* context, DShowPulledSample* sample);
  void (*Seek)(void* context, s64 time);
  void (*Rewind)(void* context);
  void (*ReadVideoFormat)(void* context, DShowVideoFormat* format);
  void (*ReadAudioFormat)(void* context, DShowAudioFormat* format);
};

// Samples within this much after a frame's time still count for it (100 ns units).
constexpr s64 kDShowFrameSlack = 5000;

struct DShowVideoPull {
  DShowPullOps Ops;
  bool SeekByTime;
  s64 Duration;  // 100 ns units
  u32 FrameCount;
  u32 RateNum, RateDen;
  DShowVideoFormat Connection;  // as last read from the connection
  DShowVideoFormat Published;   // the format of the frame in Frame
  const u8* HeldData;           // the current sample
  u32 HeldLength;
  s64 CurrentStart, CurrentStop;
  s64 LastRequest;
  u8* Frame;  // bottom-up rows, Published.Stride x Published.Height bytes
  u32 FrameBytes;
  bool HaveFrame;
  bool TakenAtOpen;  // the first frame came with DShowVideoPullFirst and has not been read
};

// Makes the first frame buffer (blank) for the connection's format; false without memory.
bool DShowVideoPullStart(DShowVideoPull* v);
void DShowVideoPullFree(DShowVideoPull* v);
// Keeps at least `bytes` bytes in the frame buffer (its content kept); false without memory.
bool DShowVideoPullReserve(DShowVideoPull* v, u32 bytes);
// Brings the first sample into Frame as the frame for index 0, so that a stream that delivers
// nothing is known at once: false when the stream ends without a sample. The next
// DShowPullFrame counts that sample as taken.
bool DShowVideoPullFirst(DShowVideoPull* v);
// Brings the frame for `index` into Frame: 1 when a sample was taken, else 0. The operations
// may throw; the state stays consistent.
int DShowPullFrame(DShowVideoPull* v, u32 index);

struct DShowAudioPull {
  DShowPullOps Ops;
  DShowAudioFormat Format;
  u32 Total, Remaining;
  const u8* Data;
  u32 Left;
  bool Ended;
};

// Holds the first sample, ready for the first read; false when the stream ends without one.
bool DShowAudioPullFirst(DShowAudioPull* a);
// Delivers min(bytes, remaining) bytes: PCM while the stream lasts, zeros after its end.
u32 DShowPullAudio(DShowAudioPull* a, u8* buffer, u32 bytes);
void DShowRewindAudioPull(DShowAudioPull* a);

#endif
