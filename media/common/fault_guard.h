// Crash guards for calls into platform components (Video for Windows and its codecs, DirectShow,
// QuickTime): a fault inside a guarded call returns to the guard, which reports it, instead of
// ending the process. Beside it, warnings given once per process for each place of a fault.
// Windows builds only.
//
// Rules for callers of FaultGuardRun and FaultGuarded:
// - After a fault the call's frames are abandoned, not unwound: no destructor runs, no C++
//   handler sees it, no lock taken inside is released. The guarded call must hold nothing that
//   needs cleaning up: keep it a plain call over plain data (a lambda capturing by reference is
//   fine) and take its results out through variables of the caller.
// - What the call worked on may be half changed and what it held is lost: treat the object as
//   broken (release it under a guard too, or leave it).
// - Guards nest on each thread: a fault goes to the innermost guard of the thread it happens on.
//   A fault on a thread without an active guard is left to the process's own handling.
// - Only processor faults are taken (access violations, illegal or privileged instructions,
//   integer division by zero or overflow, misaligned data, stack overflow, floating-point
//   traps). Software exceptions (C++ throws, debugger output) pass by to their own handlers.
// - A fault is taken before any handler of the called code sees it: do not guard code that
//   relies on catching its own faults. Vectored handlers installed before the first guard
//   (the process's own) see a fault first.
#ifndef MEDIA_COMMON_FAULT_GUARD_H
#define MEDIA_COMMON_FAULT_GUARD_H

#include "qor_types.h"
#include "qorutil.h"

typedef void (*FaultGuardCall)(void* context);

// Runs call(context); true when it returned, false when it faulted (then *faultCode, when
// given, holds the fault's exception code).
bool FaultGuardRun(FaultGuardCall call, void* context, u32* faultCode = nullptr);

// FaultGuardRun over any callable: FaultGuarded([&] { hr = AVIStreamWrite(...); }).
template <class Call>
bool FaultGuarded(const Call& call, u32* faultCode = nullptr) {
  return FaultGuardRun([](void* c) { (*static_cast<const Call*>(c))(); },
                       const_cast<void*>(static_cast<const void*>(&call)), faultCode);
}

// One place that warns at most once per process; define each as a zero-filled static.
struct FaultWarning {
  volatile long Given;
};

// True the first time it is asked for this place, false afterwards.
bool FaultWarnFirstTime(FaultWarning* place);

// The first time for this place, sends text to the callback as a warning (level 4). Without a
// callback nothing is sent and the place stays unused.
void FaultWarnOnce(FaultWarning* place, MessageCallback callback, const char* text);

#endif
