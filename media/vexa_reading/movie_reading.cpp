#include "media/vexa_reading/movie_reading.h"

#include <string.h>

#include "decoder/allocator.h"
#include "decoder/frame_load.h"
#include "decoder/playback.h"
#include "decoder/sync.h"
#include "decoder/vexa_format.h"
#include "presentation/copy_movie.h"

namespace {

bool IsKeyFrame(const Movie* m, u32 frame) { return (m->FrameIndex[frame - 1] & kIndexKeyFrame) != 0; }

u32 EarlierKeyFrame(const Movie* m, u32 n) {
  for (u32 f = n - 1; f >= 2; --f)
    if (IsKeyFrame(m, f)) return f;
  return 1;  // frame 1 starts every decode, marked or not
}

u32 LaterKeyFrame(const Movie* m, u32 n) {
  for (u32 f = n + 1; f <= m->FrameCount; ++f)
    if (IsKeyFrame(m, f)) return f;
  return 0;
}

// At equal distance the earlier frame wins.
u32 NearestKeyFrame(const Movie* m, u32 n) {
  for (u32 d = 1;; ++d) {
    const bool before = d < n;
    const bool after = u64(n) + d <= m->FrameCount;
    if (!before && !after) return 0;
    if (before && IsKeyFrame(m, n - d)) return n - d;
    if (after && IsKeyFrame(m, n + d)) return n + d;
  }
}

// One second of frames at the rate being played, rounded up.
u32 FramesPerSecondRoundedUp(const Movie* m) {
  if (m->RateDen == 0) return 0;
  return u32((u64(m->RateNum) + m->RateDen - 1) / m->RateDen);
}

// What a seek restores when it decodes frames before the key frame for their sound only.
struct LeadIn {
  bool Active;
  u32 KeyFrame;
  u32 VideoOn;
};

void EndLeadIn(Movie* m, LeadIn* lead) {
  if (!lead->Active) return;
  m->VideoOn = lead->VideoOn;
  lead->Active = false;
}

// Decodes the current frame, collecting its changed blocks with those of the frames before.
void DecodeOnTheWay(Movie* m, LeadIn* lead) {
  if (lead->Active && m->CurrentFrame >= lead->KeyFrame) EndLeadIn(m, lead);
  MovieDecodeFrame(m);
  m->KeepChangedBlocks = 1;
}

// The decode loop of a seek from the current frame (between its start frame and n) to n, with
// the sound off and the sound client held so that no feed runs while it decodes.
void DecodeUpTo(Movie* m, u32 n, LeadIn* lead) {
  ServiceClientLock(&m->SoundClient);
  const bool soundWasOn = m->SoundOn != 0;
  if (soundWasOn) MovieSetSoundEnabled(m, 0);
  if (m->DecodedFrame != m->CurrentFrame) DecodeOnTheWay(m, lead);
  MovieAdvanceFrame(m);
  while (m->CurrentFrame != n) {
    DecodeOnTheWay(m, lead);
    MovieAdvanceFrame(m);
  }
  m->ClockStart = 0;
  m->PausedElapsed = 0;
  EndLeadIn(m, lead);  // a lead-in that never reached its key frame
  ServiceClientUnlock(&m->SoundClient);
  if (soundWasOn) MovieSetSoundEnabled(m, 1);
}

// Everything of a seek to n (1..FrameCount) between setting and clearing Busy.
void Seek(Movie* m, u32 n, u32 flags) {
  u32 start = n;
  if (m->PlayingTrackCount != 0 && !(flags & kSeekNoSoundLeadIn)) {
    const u32 c = FramesPerSecondRoundedUp(m);
    start = c < n ? n - c : 1;
  }
  if (m->CurrentFrame == n) return;
  if ((flags & (kSeekAsKeyFrame | kSeekNoSoundLeadIn)) == (kSeekAsKeyFrame | kSeekNoSoundLeadIn)) {
    MovieLoadFrame(m, n);
    return;
  }
  const u32 key = (flags & kSeekAsKeyFrame) ? n : MovieNearestKeyFrame(m, n, kKeyFrameEarlier);
  LeadIn lead = {false, key, m->VideoOn};
  if (key > start) {
    lead.Active = true;
    m->VideoOn = 0;
  } else {
    start = key;
  }
  if (n < m->CurrentFrame || start > m->CurrentFrame) {
    MovieLoadFrame(m, start);
    if (start == n) {
      EndLeadIn(m, &lead);
      return;
    }
  }
  DecodeUpTo(m, n, &lead);
}

size_t CurrentPacketBytes(const Movie* m) {
  const u32 frame = m->CurrentFrame;
  if (!m->FrameData || !m->FrameIndex || frame == 0 || frame > m->FrameCount) return 0;
  const u32 from = IndexOffset(m->FrameIndex[frame - 1]), to = IndexOffset(m->FrameIndex[frame]);
  return to > from ? to - from : 0;
}

struct PacketSpan {
  const u8* Begin;
  const u8* End;
};

// The track's AudioPacket inside the current frame's packet, or an empty span when the frame
// has none for it or the packet sizes run past the frame.
PacketSpan FindAudioPacket(const Movie* m, u32 track) {
  const PacketSpan none = {nullptr, nullptr};
  const u8* p = m->FrameData;
  const u8* end = p + CurrentPacketBytes(m);
  for (u32 t = 0; t < m->AudioTrackCount; ++t) {
    if (end - p < 4) return none;
    const u32 size = ReadLe32(p);
    p += 4;
    if (size > u32(end - p)) return none;
    if (t == track) return size ? PacketSpan{p, p + size} : none;
    p += size;
  }
  return none;
}

// 16-bit samples as they are; 8-bit ones as each sample's high byte plus 128.
u32 PutPcm(u8* out, const u8* pcm, u32 bytes, u32 bits) {
  if (bits == 16) {
    memcpy(out, pcm, bytes);
    return bytes;
  }
  const u32 samples = bytes / 2;
  for (u32 i = 0; i < samples; ++i) out[i] = u8(pcm[2 * i + 1] + 128);
  return samples;
}

}  // namespace

Movie* MovieOpenForReading(const void* source, u32 openFlags) {
  g_movieSettings.TrackCount = 0;
  return MovieOpen(source, openFlags | kOpenNoIoThread | kOpenPresetTracks);
}

u32 MovieCopyWholeFrame(Movie* m, u8* dest, s32 pitch, u32 destHeight, u32 destX, u32 destY,
                        u32 copyFlags) {
  if (!m) return 0;
  return MovieCopyFrame(m, dest, pitch, destHeight, destX, destY, 0, 0, m->Width, m->Height, copyFlags);
}

u32 MovieNearestKeyFrame(Movie* m, u32 n, u32 flags) {
  if (!m || !m->FrameIndex || n < 1 || n > m->FrameCount) return 0;
  if (!(flags & kKeyFrameNotSelf) && IsKeyFrame(m, n)) return n;
  switch (flags & kKeyFrameModeMask) {
    case kKeyFrameEarlier: return EarlierKeyFrame(m, n);
    case kKeyFrameLater: return LaterKeyFrame(m, n);
    case kKeyFrameNearest: return NearestKeyFrame(m, n);
    default: return 0;
  }
}

void MovieSeekFrame(Movie* m, u32 n, u32 flags) {
  if (!m) return;
  if (n == 0) n = 1;
  SyncStore(&m->Reader.Busy, 1u);
  if (n > m->FrameCount) n = m->FrameCount;
  Seek(m, n, flags);
  // Every way out of the seek leaves the reader idle.
  SyncStore(&m->Reader.Busy, 0u);
}

MovieAudioExtract* MovieAudioExtractOpen(Movie* m, u32 track) {
  if (!m || track >= m->AudioTrackCount) return nullptr;
  const u32 format = m->TrackFormats[track];
  if (!(format & (kTrackDct | kTrackFft))) return nullptr;
  const u32 channels = (format & kTrackStereo) ? 2 : 1;
  const u32 cosine = (format & kTrackDct) && !(format & kTrackFft) ? 1 : 0;
  AudioDecoder* decoder = AudioDecOpen(format & kTrackRateMask, channels, cosine);
  if (!decoder) return nullptr;
  MovieAudioExtract* x = static_cast<MovieAudioExtract*>(MemAlloc(sizeof(MovieAudioExtract)));
  if (!x) {
    MemFree(decoder);
    return nullptr;
  }
  memset(x, 0, sizeof(*x));
  m->TotalMemory += u32(sizeof(MovieAudioExtract));
  x->SampleRate = format & kTrackRateMask;
  x->Bits = (format & kTrack16Bit) ? 16 : 8;
  x->Channels = channels;
  // The open has bounded MaxDecodedBytes for every transform-coded track.
  const u32 rounded = u32((u64(m->MaxDecodedBytes[track]) + 3) & ~u64(3));
  x->MaxFrameBytes = x->Bits == 16 ? rounded : rounded / 2;
  x->Movie = m;
  x->Decoder = decoder;
  x->TrackIndex = track;
  return x;
}

u32 MovieAudioExtractFrame(MovieAudioExtract* x, u8* buffer) {
  if (!x || !buffer) return 0;
  const PacketSpan packet = FindAudioPacket(x->Movie, x->TrackIndex);
  if (!packet.Begin || packet.End - packet.Begin < 4) return 0;
  u32 remaining = ReadLe32(packet.Begin);
  // A packet that claims more sound than the track's largest is cut to the caller's room.
  const u32 room = x->Bits == 16 ? x->MaxFrameBytes : x->MaxFrameBytes * 2;
  if (remaining > room) remaining = room;
  const u8* in = packet.Begin + 4;
  u32 total = 0;
  while (remaining > 0) {
    const u8* pcm = nullptr;
    const u8* next = in;
    u32 bytes = 0;
    AudioDecDecode(x->Decoder, &pcm, &bytes, in, packet.End, &next);
    if (bytes == 0) break;  // the blocks ran out before DecodedBytes
    in = next;
    if (bytes > remaining) bytes = remaining;
    remaining -= bytes;
    total += PutPcm(buffer + total, pcm, bytes, x->Bits);
  }
  return total;
}

void MovieAudioExtractClose(MovieAudioExtract* x) {
  if (!x) return;
  MemFree(x->Decoder);
  MemFree(x);
}
