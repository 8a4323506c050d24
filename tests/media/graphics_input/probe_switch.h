// Probes of the open's chain switched off while the object lives.
#ifndef TESTS_MEDIA_GRAPHICS_INPUT_PROBE_SWITCH_H
#define TESTS_MEDIA_GRAPHICS_INPUT_PROBE_SWITCH_H

#include <utility>
#include <vector>

#include "media/graphics_input/gfile.h"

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

#endif
