// Cost estimates of a typical plane, fixed, for the analyses' tests and benchmark that run
// without a frame encoder to keep them up to date.
#ifndef TESTS_SUPPORT_TYPICAL_TUNING_H
#define TESTS_SUPPORT_TYPICAL_TUNING_H

#include "compressor/encoder_records.h"

inline PlaneTuning TypicalTuning() {
  PlaneTuning t{};
  t.BlockTypeRate = 435;
  t.SubBlockTypeRate = 333;
  t.ColourRate = 1200;
  t.PatternRate = 13000;
  t.MotionRate = 2048;
  t.IntraDcRate = 2400;
  t.InterDcRate = 1600;
  t.RunValueRate = 900;
  return t;
}

#endif
