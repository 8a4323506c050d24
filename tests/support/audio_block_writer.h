// Test helper: writes AudioBlocks from chosen coefficient values, with the field layout of the
// decoder's tables (the bit syntax only; no psychoacoustic choices). Module
// qor_test_audio_writer (links with qor_audio_tables).
#ifndef TESTS_SUPPORT_AUDIO_BLOCK_WRITER_H
#define TESTS_SUPPORT_AUDIO_BLOCK_WRITER_H

#include <vector>

#include "decoder/audio_tables.h"
#include "qor_types.h"

struct AudioBitWriter {
  std::vector<u8> bytes;
  u64 acc = 0;
  u32 count = 0;

  void Put(u32 value, u32 bits);
  // Pads to the next word boundary (the end of a block).
  void Align();
};

// The 29-bit packed float of `value` as the encoder makes it.
u32 PackPackedFloat(double value);

// Coefficients 2 .. 2 + count - 1 as integer levels, grouped by 8 and run-coded like the
// encoder: a run grows through the run table while the added groups keep the first's width.
void PutAudioLevels(AudioBitWriter& w, const s32* levels, u32 count);

// One transform: coefficients 0 and 1, the band quantiser indices and the levels of
// coefficients 2 .. L - 1 (levels.size() == L - 2).
void PutAudioTransform(AudioBitWriter& w, double c0, double c1, const std::vector<u32>& bandIndex,
                       const std::vector<s32>& levels);

#endif
