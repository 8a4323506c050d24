// The Plimmer frame decoder: turns a frame's video bits into pixels in the caller's buffer.
//
// A frame is a grid of 4x4 blocks in raster order. Each run starts with a type word from the
// Type tree: the block type in bits 0-1 (mono, full, void, solid), the run length's index into
// kPlimRunTable in bits 2-7, a solid run's colour in bits 8-15. A run that passes the end of a
// block row carries on at the start of the next; the frame ends with its last block, dropping
// the rest of a run. Blocks are drawn straight into the destination (see plim_render.h).
#ifndef PLIMMER_PLIM_VIDEO_H
#define PLIMMER_PLIM_VIDEO_H

#include <stddef.h>

#include "plimmer/plim_trees.h"
#include "qor_types.h"

// PlimOutputDesc pixel format bits.
const u8 kPlimPixel16 = 0x80;   // 16-bit colours from the descriptor's colour table, else 8-bit indices
const u8 kPlimPixel565 = 0x40;  // with kPlimPixel16: the table holds 5-6-5 colours (else 5-5-5)
const u8 kPlimPixelVersion4 = 0x02;  // full runs carry sub-mode bits
const u8 kPlimDestBuffer = 1;

// The destination of a frame decode. The reader fills it (PlimSetOutputBuffer); the decoder
// writes only the pixels and the changed-block map. R below is the number of destination rows
// per block (4, or 8 Y-doubled) and B the bytes of one block row (4 or 8).
struct PlimOutputDesc {
  u8 Kind;         // kPlimDestBuffer
  u8 YDoubled;     // bit 0: each decoded row goes to two consecutive destination rows
  u8 PixelFormat;  // kPlimPixel16, kPlimPixel565, kPlimPixelVersion4
  u8* FirstPixel;  // the top-left pixel of the first block
  u32 BlocksPerRow;
  u32 BlockRows;
  ptrdiff_t Pitch;          // from one destination row to the next (negative bottom-up)
  ptrdiff_t EndOfRowStep;   // R x pitch - blocks per row x B: behind a block row to the next
  u32 Width;                // pixels of the block grid
  u32 Height;
  // One byte per group of 16 consecutive blocks in raster order (groups may span block rows):
  // 1 when the last frame drew one of them, 0 when all were void; one spare byte behind.
  u8* ChangeMap;
  u32 ChangeMapBytes;
  u16* ColourTable;  // 256 colours with 16-bit pixels, filled by the reader before each frame
};

// Bytes of the changed-block map for a block grid of width x height pixels: one per 256 pixels,
// rounded down, and 32 more.
u32 PlimDecChangeMapSize(u32 width, u32 height);

// Decodes one frame's video bits (`length` bytes; zero bits past them) into the destination.
// The trees' recent values start at 0. Bits that run out before the last block leave the
// blocks not yet reached as they were: a run whose type word does not lie wholly inside the
// bits is not drawn, so a frame of no video bits draws nothing.
void PlimDecVideoFrame(const u8* video, size_t length, PlimTreeBlock* trees, PlimOutputDesc* desc);

// The wide bit-window path is taken when the processor reports MMX (checked once per process)
// and it has not been switched off. mode 0 switches it off, 1 on, other values leave it; the
// result is 1 when the wide path will be used.
u32 PlimDecSetMmx(u32 mode);

#endif
