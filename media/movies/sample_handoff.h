// The hand-off between a streaming thread that delivers samples one at a time and the tool's
// thread that asks for them: two auto-reset events (a sample is ready; the next one is
// wanted), a lock around the held sample and the flags, and the handshake that frees a
// streaming thread waiting with a sample when the stream stops or flushes.
//
// The tool's waits have a time-out and poll a watch (the graph's events), so a stream that
// dies without an end-of-stream cannot hang the tool: it reads as the end.
#ifndef MEDIA_MOVIES_SAMPLE_HANDOFF_H
#define MEDIA_MOVIES_SAMPLE_HANDOFF_H

#include "qor_types.h"

struct HandoffSample {
  void* Owner;  // given back through the hand-off's release function
  const u8* Data;
  u32 Length;
  s64 Start, Stop;
};

// What the tool's wait polls between steps; Abandon true ends the wait as the end of stream.
struct HandoffWatch {
  void* Context;
  bool (*Abandon)(void* context);
  u32 StepMs;   // poll interval
  u32 LimitMs;  // longest wait for one sample
};

struct SampleHandoff {
  void* Ready;
  void* Wanted;
  void* Lock;
  void (*Release)(void* owner);
  HandoffSample Held;  // Owner null: none
  volatile s32 Waiting;   // the streaming thread waits for a request
  volatile s32 Stopping;  // samples are dropped
  volatile s32 Ended;     // end of stream (or the watch gave up)
  volatile s32 FormatChanged;  // a new format came; the next delivered sample carries it
  bool HeldFormatChanged;      // the held sample is the first of a new format
};

bool HandoffInit(SampleHandoff* h, void (*release)(void* owner));
void HandoffClose(SampleHandoff* h);

// ---- streaming thread
// Takes over the sample: waits until the tool asks, then holds it for the tool. While stopping
// the sample is given back at once.
void HandoffDeliver(SampleHandoff* h, const HandoffSample& sample);
void HandoffEndOfStream(SampleHandoff* h);
void HandoffFormatChange(SampleHandoff* h);

// ---- tool thread
// Gives back the sample taken before, asks for the next one and waits for it: true with the
// sample (valid until the next call), false at the end of the stream. *formatChanged tells
// whether the sample is the first of a new format: the change is tied to the sample that the
// streaming thread delivers after it, however late the tool takes it.
bool HandoffNext(SampleHandoff* h, const HandoffWatch* watch, HandoffSample* sample,
                 bool* formatChanged);
// Stopping drops every sample delivered from now on and frees a waiting streaming thread.
void HandoffSetStopping(SampleHandoff* h, bool stopping);
// Gives back the held sample and frees a waiting streaming thread (a stop or a flush).
void HandoffReleaseAll(SampleHandoff* h);
// The stream runs again (after a seek or a rewind): no end, and no signal left over from
// before, so that the next request waits for a new sample.
void HandoffRestart(SampleHandoff* h);
void HandoffClearFormatChange(SampleHandoff* h);

// How long the handshake with a waiting streaming thread waits for it.
constexpr u32 kHandoffHandshakeMs = 5000;

#endif
