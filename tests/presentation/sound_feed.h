// Test helper: hands decoded 16-bit PCM to a SoundBackEnd the way the decoder core's sound
// feeding does (Ready, Lock, copy or convert to 8 bits, Unlock), from a flat buffer.
#ifndef TESTS_PRESENTATION_SOUND_FEED_H
#define TESTS_PRESENTATION_SOUND_FEED_H

#include <string.h>

#include <vector>

#include "presentation/sound_backend.h"

struct FeedSource {
  std::vector<u8> pcm;  // 16-bit samples
  size_t readPos = 0;
  bool pastTail = false;  // the whole sound is decoded: hand over what remains
  size_t Buffered() const { return pcm.size() - readPos; }
};

// One feeding pass; returns the ring bytes handed over.
inline size_t FeedPass(SoundBackEnd* s, FeedSource& src) {
  size_t handed = 0;
  const bool is8 = s->Bits == 8;
  const u32 align = s->AlignMask ? s->AlignMask : ~0u;
  while (s->Ready(s)) {
    size_t buffered = src.Buffered();
    if (buffered <= s->ChunkBytes && !(src.pastTail && buffered > 0)) break;
    void* area = nullptr;
    u32 bytes = 0;
    if (!s->Lock(s, &area, &bytes)) break;
    size_t ring = is8 ? size_t(bytes) * 2 : bytes;
    if (ring > buffered) ring = buffered;
    if (!src.pastTail) ring &= size_t(align) << (is8 ? 1 : 0);
    const u8* from = src.pcm.data() + src.readPos;
    if (is8) {
      u8* to = static_cast<u8*>(area);
      for (size_t i = 0; i + 1 < ring; i += 2) to[i / 2] = u8(from[i + 1] + 128);
    } else {
      memcpy(area, from, ring);
    }
    src.readPos += ring;
    handed += ring;
    s->Unlock(s, u32(is8 ? ring / 2 : ring));
  }
  return handed;
}

// A ramp of 16-bit samples whose bytes differ from one another, so misplaced data shows.
inline std::vector<u8> PatternPcm(size_t bytes) {
  std::vector<u8> v(bytes);
  for (size_t i = 0; i < bytes; ++i) v[i] = u8(i * 7 + (i >> 8) + 1);
  return v;
}

#endif
