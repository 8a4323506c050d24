// MovieOpenFlags: the flags word a caller gives MovieOpen, kept in the Movie's OpenFlags with
// the bits the open adds itself (the version bits, gray from the file, the ScaleMode used).
#ifndef DECODER_OPEN_FLAGS_H
#define DECODER_OPEN_FLAGS_H

#include "decoder/scale_mode.h"
#include "qor_types.h"

enum : u32 {
  kOpenNoVideo = 0x400,         // no plane buffers, no frame decoded
  kOpenPresetRate = 0x1000,     // the preset frame rate of MoviePreOpenSettings
  kOpenPreload = 0x2000,        // the whole file in memory (the open also sets it itself)
  kOpenPresetTracks = 0x4000,   // the preset sound track list
  kOpenOldColours = 0x8000,     // set by the open for versions f, g and h
  kOpenSwappedChroma = 0x10000, // set by the open for versions f and g
  kOpenGray = 0x20000,          // no chroma planes decoded (also from the file's flags)
  kOpenNoMmx = 0x40000,
  kOpenNeverSkip = 0x80000,     // never skip a late copy
  kOpenAlpha = 0x100000,        // decode the alpha plane (cleared when the file has none)
  kOpenNoFill = 0x200000,       // no read-ahead fill during the open, no copy read turns
  kOpenPresetSpeed = 0x400000,  // the preset simulated read speed
  kOpenFileHandle = 0x800000,   // the source is an open file handle at the Vexa data
  kOpenPresetBuffer = 0x1000000,  // the preset read-buffer size
  kOpenImage = 0x4000000,       // the source is a whole Vexa file image in memory
  kOpenNoIoThread = 0x8000000,  // no I/O service thread: only the playing thread reads ahead
  kOpenScaleShift = kScaleModeShift,  // the ScaleMode to display with: 0 the file's, 7 none
  kOpenScaleMask = kScaleModeMask,
};

#endif
