// A piece of work with a time limit, for the DirectShow reader's opens: the work runs on a
// thread of its own while the caller waits at most the limit. When the limit passes the caller
// goes on without it and the thread is left to finish alone: when the work comes back, the
// thread itself discards what it made. Work that never comes back keeps its thread, so at most
// kTimedOpenMostLeft pieces may be left running at a time; further ones are refused at once
// until one of them comes back.
#ifndef MEDIA_MOVIES_DSHOW_TIMED_OPEN_H
#define MEDIA_MOVIES_DSHOW_TIMED_OPEN_H

#include "qor_types.h"

struct TimedOpenJob;

struct TimedOpenWork {
  void* Context;
  // The work, on the new thread. It may ask TimedOpenGivenUp between its steps and stop early.
  void (*Run)(void* context, const TimedOpenJob* job);
  // On the same thread after Run, only when the caller gave up: frees what Run made and the
  // context.
  void (*Discard)(void* context);
};

// Starts proc(argument) on a new thread that nobody joins; false when none could start.
typedef bool (*TimedOpenStart)(void (*proc)(void* argument), void* argument);

enum TimedOpenResult : u32 {
  kTimedOpenDone,     // the work came back in time: its context is the caller's
  kTimedOpenGaveUp,   // the limit passed: the thread discards the context when the work is back
  kTimedOpenRefused,  // nothing ran (too many left running, or no thread): the context is the caller's
};

const u32 kTimedOpenMostLeft = 4;

// limitMs 0xFFFFFFFF waits without limit.
TimedOpenResult TimedOpenRun(const TimedOpenWork& work, u32 limitMs, TimedOpenStart start);
// Whether the caller has given up on the job.
bool TimedOpenGivenUp(const TimedOpenJob* job);
// Pieces of work given up that have not come back yet.
u32 TimedOpenLeftRunning();

#endif
