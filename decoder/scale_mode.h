// ScaleMode: the 3-bit display scaling in bits 28-30 of CopyFlags, of MovieOpenFlags and of
// the file's VexaVideoFlags, and what each mode does to the displayed size.
#ifndef DECODER_SCALE_MODE_H
#define DECODER_SCALE_MODE_H

#include "qor_types.h"

const u32 kScaleModeShift = 28;
const u32 kScaleModeMask = 7u << kScaleModeShift;

enum ScaleMode : u32 {
  kScaleModeNone = 0,
  kScaleModeTall = 1,             // 2x height, each source row on two lines
  kScaleModeTallInterlaced = 2,   // 2x height, the lines between left alone
  kScaleModeWide = 3,             // 2x width
  kScaleModeBoth = 4,             // 2x width and height
  kScaleModeWideInterlaced = 5,   // 2x width, height interlaced
  kScaleModeInterlaced = 6,       // every other source row onto every other line
  kScaleModeOff = 7,              // none, whatever the file asks for
};
// Files store these modes, and the tool library's callers write them into copy flags.
static_assert(kScaleModeShift == 28 && kScaleModeTall == 1 && kScaleModeTallInterlaced == 2 &&
                  kScaleModeWide == 3 && kScaleModeBoth == 4 && kScaleModeWideInterlaced == 5 &&
                  kScaleModeInterlaced == 6 && kScaleModeOff == 7,
              "stored scale mode values");

inline u32 ScaleModeOf(u32 flags) { return (flags & kScaleModeMask) >> kScaleModeShift; }
inline u32 ScaleModeBits(u32 mode) { return (mode << kScaleModeShift) & kScaleModeMask; }

// The displayed size of a mode against the decoded size.
inline bool ScaleModeDoublesWidth(u32 mode) {
  return mode == kScaleModeWide || mode == kScaleModeBoth || mode == kScaleModeWideInterlaced;
}
inline bool ScaleModeDoublesHeight(u32 mode) {
  return mode == kScaleModeTall || mode == kScaleModeTallInterlaced || mode == kScaleModeBoth ||
         mode == kScaleModeWideInterlaced;
}

#endif
