// The compressed sound writer (CSFile, declared in qorutil.h) over any sound source: the
// writer's own steps, Windows-free. CSFileOpen (csfile_open.cpp) opens the sound input by name
// and hands it here; tests hand it sound in memory.
//
// Each CSFilePut fills a buffer from the sound (lead-in silence, then the input, repeated or
// followed by silence to the pass length; with "repeat all" the whole pass again) and writes it
// as one chunk: u32 chunk size; raw chunks the PCM; DPCM chunks a u32 decoded size and the
// coded bits; transform chunks a u32 decoded size and the encoder's blocks, until the bytes
// they account for reach the request (the encoder keeps its overlap from chunk to chunk). The
// chunk is padded with zeros to a multiple of 4 from its start; its size (and a transform
// chunk's decoded size) is written back into the words left for them.
#ifndef MEDIA_SOUND_OUTPUT_CSFILE_H
#define MEDIA_SOUND_OUTPUT_CSFILE_H

#include "media/sound_input/sound_source.h"
#include "qor_types.h"
#include "qorutil.h"

// What a quality asks for at an output width.
struct CSFileQuality {
  u32 Level;      // quality mod 100
  u32 Transform;  // 0 DPCM, kCSFileCosine or kCSFileFourier (when the output allows it)
  u32 Mask;       // DPCM: the bits of a difference kept
  u32 Threshold;  // DPCM: how far a rebuilt sample may lie from the input
};
const u32 kCSFileCosine = 1;
const u32 kCSFileFourier = 2;
// Transform coding needs 16-bit output at this rate or more.
const u32 kCSFileTransformMinRate = 16000;

// The loss table by tens of the level: masks for k = 0..9 and thresholds for k = 0..10 (the
// threshold of a level is t[k] + (t[k + 1] - t[k]) x (level mod 10) / 10).
extern const u32 kCSFileMask8[10];
extern const u32 kCSFileThreshold8[11];
extern const u32 kCSFileMask16[10];
extern const u32 kCSFileThreshold16[11];

CSFileQuality CSFileQualityOf(u32 quality, u32 bits);

// The bytes of `ms` milliseconds of sound, rate x frameBytes x ms / 1000 (rounded down), rounded
// up to whole sample frames: the lead-in and the pass length.
u64 CSFileBytesOfMs(u32 rate, u32 frameBytes, u32 ms);

struct CSFileSettings {
  u32 Quality;
  u32 RepeatInput;
  u32 RepeatAll;
  u32 LeadInMs;
  u32 LengthMs;      // 0: the input's length
  u32 Uncompressed;  // raw chunks of the input's PCM (the pass is then the input's length)
};

// Takes over the source (closing it when the open fails too). Null when the source's format is
// not 8 or 16 bits, 1 or 2 channels at a rate above 0, or memory runs out. When the transform
// encoder cannot be opened, the chunks are DPCM.
CSFile* CSFileOpenSource(const CSFileSettings& settings, const SoundSource& source);

// The track's PlimTrackFormat for the chunks the handle writes.
u32 CSFileTrackFormat(const CSFile* file);

// A chunk holds at most kDpcmMaxFrames sample frames (media/dpcm_coder.h), whatever its
// coding: the request is cut to that.

#endif
