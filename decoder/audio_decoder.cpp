#include "decoder/audio_decoder.h"

#include "decoder/allocator.h"
#include "decoder/audio_tables.h"
#include "decoder/transforms.h"

AudioDecoder* AudioDecOpen(u32 sampleRate, u32 channels, u32 cosine) { return nullptr; }

u32 AudioDecDecode(AudioDecoder* decoder, const u8** pcm, u32* bytes, const u8* input,
                   const u8* inputEnd, const u8** next) {
  *pcm = nullptr;
  *bytes = 0;
  *next = input;
  return 0;
}
