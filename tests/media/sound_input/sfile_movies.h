// Vexa movies with one sound track for the sound input's tests, coded through the project's
// own audio encoder and container writer, and the sound they hold as the tool library's
// extraction gives it, frame by frame.
#ifndef TESTS_MEDIA_SOUND_INPUT_SFILE_MOVIES_H
#define TESTS_MEDIA_SOUND_INPUT_SFILE_MOVIES_H

#include <vector>

#include "qor_types.h"

struct SFileTestVexa {
  u32 Rate = 8000;
  u32 Channels = 1;
  bool Sixteen = true;  // the track's output width (the coded sound is 16-bit either way)
  u32 Frames = 6;
  u32 FrameSound = 1600;  // 16-bit input bytes each frame's packet accounts for, at least
};

// The file's bytes; its frame rate makes each frame last what its packet decodes to.
std::vector<u8> BuildSFileTestVexa(const SFileTestVexa& spec);

// What the extraction gives for each frame of the file, back to back (the file at `path`).
std::vector<u8> ExtractedVexaSound(const char* path);

#endif
