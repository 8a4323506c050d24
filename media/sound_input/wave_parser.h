// WAVE files: the walk over a RIFF file's chunks to the PCM format of its "fmt " chunk and the
// sound of its "data" chunk. Windows-free, over a MediaFile, so that the sound input reads real
// files through it and the tests and the fuzz target read bytes in memory.
//
// A WAVE file is "RIFF", a u32 size, "WAVE", then chunks: a 4-byte id, a u32 size and the
// content, padded to an even size. Chunks are skipped until "fmt ", and from the end of that
// chunk until "data". Every size is checked against the real size of the file: the walk stops
// at the end of the file and at a chunk that would run past it.
#ifndef MEDIA_SOUND_INPUT_WAVE_PARSER_H
#define MEDIA_SOUND_INPUT_WAVE_PARSER_H

#include "qor_types.h"

struct MediaFile;

// Why a file is not a WAVE file the sound input reads; the sound input then tries its next
// kind of file.
enum WaveResult : u32 {
  kWaveOk = 0,
  kWaveNotRiff,      // no "RIFF", size, "WAVE" at the start
  kWaveNoFormat,     // no whole "fmt " chunk within the file
  kWaveShortFormat,  // a "fmt " chunk under 16 bytes
  kWaveNotPcm,       // a format tag other than 1 (PCM)
  kWaveBadFormat,    // a rate of 0, bits other than 8 or 16, or channels other than 1 or 2
  kWaveNoData,       // no "data" chunk behind the "fmt " chunk
};

const u32 kWaveFormatPcm = 1;
const u32 kWaveFormatMinBytes = 16;

struct WaveInfo {
  u32 Rate;
  u32 Bits;        // 8 (unsigned samples) or 16 (signed, little-endian)
  u32 Channels;    // 1 or 2, interleaved left first
  u32 FrameBytes;  // Channels x Bits / 8
  u64 DataStart;   // file offset of the first sample
  // The sound's bytes: the "data" chunk's size, cut to what the file holds and to whole
  // sample frames (a file cut short still gives the sound it has).
  u64 DataBytes;
};

// Walks the file from its first byte. With kWaveOk *info is filled and the file stands at
// DataStart; otherwise *info is untouched and the file's position is unspecified.
WaveResult WaveParse(MediaFile* file, WaveInfo* info);

#endif
