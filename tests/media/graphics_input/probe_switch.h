// Probes of the open's chain switched off, or one probe replaced, while the object lives.
#ifndef TESTS_MEDIA_GRAPHICS_INPUT_PROBE_SWITCH_H
#define TESTS_MEDIA_GRAPHICS_INPUT_PROBE_SWITCH_H

#include <utility>
#include <vector>

#include "media/graphics_input/gfile.h"

// Works on the table the whole process shares. The destructor sets the listed steps to on, not to
// a remembered state, so of two nested objects with the same step the inner one switches it on
// again.
struct ProbesOff {
  std::vector<char> steps;
  explicit ProbesOff(std::vector<char> s) : steps(std::move(s)) { Set(false); }
  ~ProbesOff() { Set(true); }
  void Set(bool on) {
    u32 n;
    GFileProbe* t = GFileProbeTable(&n);
    for (u32 i = 0; i < n; ++i) {
      for (char s : steps) {
        if (t[i].Step == s) t[i].Enabled = on;
      }
    }
  }
};

struct ProbeReplaced {
  GFileProbe* probe = nullptr;
  int (*saved)(GFileState* g, const char* name) = nullptr;
  ProbeReplaced(char step, int (*by)(GFileState* g, const char* name)) {
    u32 n;
    GFileProbe* t = GFileProbeTable(&n);
    for (u32 i = 0; i < n; ++i) {
      if (t[i].Step == step) probe = &t[i];
    }
    saved = probe->Try;
    // The step must be in the table, since probe is used here without a test.
    probe->Try = by;
  }
  ~ProbeReplaced() { probe->Try = saved; }
};

#endif
