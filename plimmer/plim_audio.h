// The Plimmer audio decompressor: Huffman-coded DPCM chunks back into PCM.
//
// Coded data (bits as in every Plimmer bit string): a present bit (0: no samples, nothing
// follows), a stereo bit, a 16-bit bit; the difference trees, each a presence bit and, when 1,
// a byte tree (8-bit mono: one; 8-bit stereo: left, right; 16-bit mono: low byte, high byte;
// 16-bit stereo: left low, left high, right low, right high); the first sample frame as plain
// bytes (8-bit stereo right, left; 16-bit high byte first, stereo right before left); then for
// every further sample frame one code per tree in tree order. A sample grows by its difference
// (16-bit: by the low-byte difference with its carry, then the high byte by the high-byte
// difference). Output is PCM as the track stores it: 8-bit unsigned, 16-bit little-endian,
// stereo interleaved left first.
#ifndef PLIMMER_PLIM_AUDIO_H
#define PLIMMER_PLIM_AUDIO_H

#include <stddef.h>

#include "qor_types.h"

// Decodes one chunk's coded data (`length` bytes; zero bits past them) into the ring
// [ringStart, ringEnd) from `write` on, wrapping at the ring's end: as many whole sample frames
// as `decodedBytes` holds. An absent tree codes a difference of 0; a tree of more than 256
// leaves makes the chunk silent. Returns the bytes written.
u32 PlimDecAudioChunk(const u8* data, size_t length, u32 decodedBytes, u8* ringStart, u8* ringEnd,
                      u8* write);

#endif
