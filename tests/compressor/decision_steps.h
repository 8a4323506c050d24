// Decisions made by hand for the allocation's tests: a cheapest point and the steps after it.
#ifndef TESTS_COMPRESSOR_DECISION_STEPS_H
#define TESTS_COMPRESSOR_DECISION_STEPS_H

#include <utility>
#include <vector>

#include "compressor/encoder_records.h"

// A decision from its cheapest point's rate and its steps, each a rate and the error it removes.
inline BlockDecision Steps(s32 rate0, const std::vector<std::pair<s32, u32>>& steps) {
  BlockDecision d{};
  d.Count = u8(steps.size() + 1);
  d.Rate[0] = rate0;
  for (const auto& s : steps) d.Distortion[0] += s.second;
  for (size_t j = 0; j < steps.size(); ++j) {
    d.Rate[j + 1] = d.Rate[j] + steps[j].first;
    d.Distortion[j + 1] = d.Distortion[j] - steps[j].second;
  }
  for (u32 j = 0; j < d.Count; ++j) d.Type[j] = u8(j);
  return d;
}

// A decision of one point at `rate`: what the others' cheapest points cost, and nothing more.
inline BlockDecision Fixed(s32 rate) { return Steps(rate, {}); }

#endif  // TESTS_COMPRESSOR_DECISION_STEPS_H
