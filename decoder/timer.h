// The millisecond clock of the decoder core, exported by qorutil and vexamake as QORTimerRead.
#ifndef DECODER_TIMER_H
#define DECODER_TIMER_H

#include "qor_types.h"

#ifdef __cplusplus
extern "C" {
#endif
// Milliseconds since the first call (which returns 0); never goes backwards.
u32 QORAPI QORTimerRead(void);
#ifdef __cplusplus
}
#endif

// The clock's sources, replaceable for tests. Counter returns 0 when there is no
// high-resolution counter; Ticks is the coarse millisecond tick count.
struct TimerSources {
  int (*CounterFrequency)(u64* frequency);  // 0: no counter
  u64 (*Counter)();
  u32 (*Ticks)();
  u32 (*CoarseTime)();  // used when there is no counter
};

// Puts the clock back to "never read" with new sources (null: the system's own).
void TimerResetForTest(const TimerSources* sources);

#endif
