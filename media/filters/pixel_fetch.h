// Source pixels read a row at a time as 0xAARRGGBB words, whatever their stored form. Every
// pass of the graphics-input chain reads its input through one of these: the first pass reads
// the source frame as the reader left it, the later ones the 32-bit work buffers. A reader's
// source frame {first pixel, signed pitch, bits, 5-5-5 or 5-6-5, palette} becomes
//   FrameRows{first, pitch, RowFetchFor(PixelFormForBits(bits, is555), palette)}
// (1- and 4-bit frames are widened to 8 bits when they are read).
#ifndef MEDIA_FILTERS_PIXEL_FETCH_H
#define MEDIA_FILTERS_PIXEL_FETCH_H

#include <stddef.h>

#include "qor_types.h"

// Stored forms of a source row. 8-bit pixels are indices into a palette of 256 red, green,
// blue triples; 16-bit ones are 5-5-5 (bit 15 ignored) or 5-6-5 with blue lowest; 24-bit ones
// are blue, green, red bytes; 32-bit ones are 0xAARRGGBB words.
enum PixelForm : u32 {
  kPixelIndexed8,
  kPixel555,
  kPixel565,
  kPixelBgr24,
  kPixelArgb32,
};

struct RowFetch;
// Converts count pixels of row, from column first on, into out. Forms without alpha give a
// top byte of 0; 16-bit components are shifted up to 8 bits (5-5-5 red 31 becomes 248).
typedef void (*RowFetchFunc)(const RowFetch* fetch, const u8* row, u32 first, u32 count,
                             u32* out);

struct RowFetch {
  RowFetchFunc Read;
  const u8* Palette;  // kPixelIndexed8: 768 bytes, red, green, blue per entry
};

RowFetch RowFetchFor(PixelForm form, const u8* palette);
// The form of a frame of bits per pixel 8, 16 (555 selects 5-5-5, else 5-6-5), 24 or 32.
PixelForm PixelFormForBits(u32 bits, bool is555);

// A frame to read: its first row, the signed distance in bytes between rows (negative for
// rows stored bottom-up) and how its pixels are read.
struct FrameRows {
  const u8* First;
  ptrdiff_t Pitch;
  RowFetch Fetch;
};

// 32-bit rows packed pitch bytes apart, as the work buffers hold them.
FrameRows FrameRowsArgb(const u32* first, ptrdiff_t pitch);

inline const u8* FrameRowAt(const FrameRows* frame, u32 y) {
  return frame->First + static_cast<ptrdiff_t>(y) * frame->Pitch;
}

inline void FrameReadRow(const FrameRows* frame, u32 y, u32 first, u32 count, u32* out) {
  frame->Fetch.Read(&frame->Fetch, FrameRowAt(frame, y), first, count, out);
}

// Channel k of a 0xAARRGGBB word: 0 blue, 1 green, 2 red, 3 alpha.
inline u32 ArgbChannel(u32 pixel, u32 k) { return (pixel >> (8 * k)) & 0xFF; }

#endif
