// The graphics input's command-line switches: the rate rule of the "F" and "A" fractions and
// the size rule of the "(" and ")" fractions (GFileCommandLine itself is exported).
#ifndef MEDIA_GRAPHICS_INPUT_GFILE_SWITCHES_H
#define MEDIA_GRAPHICS_INPUT_GFILE_SWITCHES_H

#include "qor_types.h"

// A rate fraction as GFileOpen takes it: num / den below -1500 is a frame time in 1/100000 s,
// from -1500 to -1 one in milliseconds; the pair is then reduced.
void GFileRateSwitch(s32* num, u32* den);
// A size fraction as a GFileOpen width or height: negative (but -1) num x 1000 / den - 1000;
// -1 stays; else num / den, 0 when either part is 0.
s32 GFileSizeSwitch(s32 num, u32 den);
// The "Z" value as GFileOpenFlags.
u32 GFileFlagsOfZ(s32 z);
// The ";" value as deinterlace flags.
u32 GFileFlagsOfDeinterlace(s32 v);

#endif
