// Helpers of the compressed sound writer's tests: sound in memory as a sound source, the
// chunks a handle writes into memory, and the chunks decoded back the way the Plimmer reader
// decodes them (raw PCM, the DPCM decompressor, the transform audio decoder).
#ifndef TESTS_MEDIA_SOUND_OUTPUT_CSFILE_SOUND_H
#define TESTS_MEDIA_SOUND_OUTPUT_CSFILE_SOUND_H

#include <vector>

#include "media/sound_input/sound_source.h"
#include "qor_types.h"
#include "qorutil.h"
#include "tests/support/memory_qorfile.h"

struct AudioDecoder;

// PCM in memory read as a sound source; the test keeps it alive while the source is open.
struct MemorySound {
  std::vector<u8> Pcm;
  u32 Rate = 11025, Bits = 8, Channels = 1;
  size_t At = 0;
  u32 Resets = 0;
  bool Closed = false;
  SoundSource Source();
};

// Sound of `frames` frames: random samples, or a sine of `hz` at `amplitude` (of full scale).
std::vector<u8> RandomPcm(u32 frames, u32 bits, u32 channels, u32 seed);
std::vector<u8> SinePcm(u32 frames, u32 rate, u32 bits, u32 channels, double hz, double amplitude);

// One chunk as written, cut to the size the handle reports.
struct WrittenChunk {
  std::vector<u8> Bytes;
  u32 Decoded;  // the handle's ChunkDecodedBytes
};

// Calls CSFilePut(file, bytes) and takes the chunk written into memory (Bytes empty when none
// was).
inline WrittenChunk PutChunk(CSFile* file, QORFileHandle* memoryOutput, u32 bytes) {
  CSFilePut(file, bytes);
  std::vector<u8> b = MemoryQorFileTake(memoryOutput);
  b.resize(file->ChunkBytes);
  return WrittenChunk{b, file->ChunkDecodedBytes};
}

// Decodes a chunk of a track of `format` (a PlimTrackFormat) the way the Plimmer reader does;
// a transform decoder is made in *decoder on first use (free it with MemFree).
std::vector<u8> DecodeChunk(const std::vector<u8>& chunk, u32 format, AudioDecoder** decoder);

u32 Le32(const u8* p);

#endif
