// Frames are rendered in runs: a run of one edit at rate 1 (or of an unedited track) plays
// consecutive stored frames, read a block at a time into the scratch buffer and converted from
// there; an edit at another rate picks each frame's stored frame by its media time, the block
// it lies in read once for all frames that fall in it.
#include "media/movies/mov_sound.h"

#include <string.h>

#include "media/movies/mov_timeline.h"

namespace {

const u32 kBlockBytes = 1u << 16;
const u32 kRateOne = 0x10000;

// Stored frames in the scratch buffer: [First, End).
struct StoredBlock {
  const MovTrack* Track;
  const MovSource* Source;
  MovBuffer* Buffer;
  u64 First, End;
};

// Sample frames first..end into dst, a run of contiguous frames per read.
bool ReadFrames(const MovTrack* track, const MovSource* source, u32 first, u32 end, u8* dst) {
  for (u32 frame = first; frame < end;) {
    u64 offset;
    u32 bytes;
    if (!MovSampleLocation(track, frame, &offset, &bytes)) return false;
    u32 run = 1;
    u64 next;
    u32 nextBytes;
    while (frame + run < end && MovSampleLocation(track, frame + run, &next, &nextBytes) &&
           next == offset + u64(run) * bytes)
      ++run;
    if (!source->Read(source->Context, offset, dst, run * bytes)) return false;
    dst += ptrdiff_t(run) * bytes;
    frame += run;
  }
  return true;
}

// Makes the block hold the stored frame (below the sample count), reading from it on.
bool Hold(StoredBlock* block, u64 frame) {
  if (frame >= block->First && frame < block->End) return true;
  const MovTrack* t = block->Track;
  const u32 perBlock = kBlockBytes / t->BytesPerFrame ? kBlockBytes / t->BytesPerFrame : 1;
  const u64 end = t->SampleCount - frame < perBlock ? t->SampleCount : frame + perBlock;
  block->First = block->End = 0;
  if (!MovBufferReserve(block->Buffer, u32(end - frame) * t->BytesPerFrame) ||
      !ReadFrames(t, block->Source, u32(frame), u32(end), block->Buffer->Data))
    return false;
  block->First = frame;
  block->End = end;
  return true;
}

const u8* StoredFrame(const StoredBlock& block, u64 frame) {
  return block.Buffer->Data + ptrdiff_t(frame - block.First) * block.Track->BytesPerFrame;
}

// One stored sample as a 16-bit value.
s32 SampleValue(const MovTrack* t, const u8* p) {
  const bool little = t->Format == kMovLittleEndianPcm;
  switch (t->SampleBits) {
    case 8:
      return t->Format == kMovRawFormat ? (s32(p[0]) - 128) * 256 : s32(s8(p[0])) * 256;
    case 16:
      return little ? s16(p[0] | p[1] << 8) : s16(p[0] << 8 | p[1]);
    default:  // 24
      return little ? s16(p[1] | p[2] << 8) : s16(p[0] << 8 | p[1]);
  }
}

void Convert(const MovTrack* t, const u8* stored, u32 frames, u32 outBits, u8* out) {
  const u32 samples = frames * t->Channels, step = t->SampleBits / 8;
  for (u32 i = 0; i < samples; ++i, stored += step) {
    const u32 v = u32(SampleValue(t, stored) + 32768);
    if (outBits == 8) {
      *out++ = u8(v >> 8);
    } else {
      *out++ = u8(v);
      *out++ = u8((v >> 8) ^ 0x80);
    }
  }
}

u8* Silence(const MovTrack* t, u64 frames, u32 outBits, u8* out) {
  const size_t bytes = size_t(frames) * t->Channels * (outBits / 8);
  memset(out, outBits == 8 ? 0x80 : 0, bytes);
  return out + bytes;
}

// Stored frames from `frame` on, `count` of them or fewer where the media ends; the rest
// silence.
u8* PlayRun(StoredBlock* block, u64 frame, u64 count, u32 outBits, u8* out) {
  const MovTrack* t = block->Track;
  const u32 outFrame = t->Channels * (outBits / 8);
  u64 stored = frame < t->SampleCount ? t->SampleCount - frame : 0;
  if (stored > count) stored = count;
  for (u64 done = 0; done < stored;) {
    if (!Hold(block, frame + done)) return nullptr;
    const u64 n = block->End - (frame + done) < stored - done ? block->End - (frame + done) : stored - done;
    Convert(t, StoredFrame(*block, frame + done), u32(n), outBits, out);
    out += ptrdiff_t(n) * outFrame;
    done += n;
  }
  return Silence(t, count - stored, outBits, out);
}

}  // namespace

bool MovRenderSound(const MovTrack* track, const MovSource* source, u32 outBits, u64 first,
                    u64 end, u8* out, MovBuffer* scratch) {
  StoredBlock block = {track, source, scratch, 0, 0};
  const u32 scale = track->MediaTimeScale;
  const u32 outFrame = track->Channels * (outBits / 8);
  for (u64 k = first; k < end;) {
    const MovEditSpan span = MovEditAt(track, k, scale);
    const u64 runEnd = span.End < end ? span.End : end;
    if (span.Edit && span.Edit->MediaTime < 0) {
      out = Silence(track, runEnd - k, outBits, out);
    } else if (!span.Edit || span.Edit->Rate == kRateOne) {
      out = PlayRun(&block, MovEditMediaTime(track, span, k, scale), runEnd - k, outBits, out);
      if (!out) return false;
    } else {
      for (u64 f = k; f < runEnd; ++f, out += outFrame) {
        const u64 media = MovEditMediaTime(track, span, f, scale);
        if (media >= track->SampleCount) {
          Silence(track, 1, outBits, out);
          continue;
        }
        if (!Hold(&block, media)) return false;
        Convert(track, StoredFrame(block, media), 1, outBits, out);
      }
    }
    k = runEnd;
  }
  return true;
}
