// CopyFlags: the flags word of MovieCopyFrame and of every copy entry. The output buffer's
// Flags are a CopyFlags word too (its DestFormat and the bits that tell the dirty-rectangle
// step how the buffer reaches the screen), and the playback core reads them there.
#ifndef DECODER_COPY_FLAGS_H
#define DECODER_COPY_FLAGS_H

#include "decoder/open_flags.h"
#include "decoder/scale_mode.h"
#include "qor_types.h"

enum : u32 {
  kCopyFormatMask = 0x0F,          // the DestFormat
  kCopyAlphaAsPicture = 0x800,     // show the alpha plane where luma goes (and luma as alpha)
  kCopySwapChroma = 0x10000,       // first chroma plane read as Cb, the second as Cr
  kCopyGray = 0x20000,             // luma only
  kCopyNoMmx = 0x40000,            // the integer routines even where the fast ones could run
  kCopyNeverSkip = 0x80000,        // never skip a late copy
  kCopyNoFill = 0x200000,          // no background read turn
  kCopyShownInPlace = 0x4000000,   // the buffer is what the screen shows: nothing to blit
  kCopyOneDirtyRect = 0x8000000,   // the buffer is shown scaled: one bounding rectangle
  kCopyScaleShift = kScaleModeShift,
  kCopyScaleMask = kScaleModeMask,
  kCopyAll = 0x80000000,           // the whole rectangle, whatever the changed blocks say
};

// Bits a Movie's OpenFlags pass on to its copies, and flags honoured from either word: one bit
// means the same in both.
static_assert(u32(kCopySwapChroma) == kOpenSwappedChroma && u32(kCopyGray) == kOpenGray, "shared bits");
static_assert(u32(kCopyNoMmx) == kOpenNoMmx && u32(kCopyNeverSkip) == kOpenNeverSkip, "shared bits");
static_assert(u32(kCopyNoFill) == kOpenNoFill, "shared bits");
const u32 kOpenFlagsForCopy = kOpenScaleMask | kOpenSwappedChroma | kOpenGray;

// Callers of the tool library's exported copies (YUV_blit_32bpp, YUV_blit_32abpp) write these
// values into their flags.
static_assert(kCopyAlphaAsPicture == 0x800 && kCopySwapChroma == 0x10000 && kCopyGray == 0x20000 &&
                  kCopyNoMmx == 0x40000 && kCopyScaleShift == 28,
              "exported copy flag values");

#endif
