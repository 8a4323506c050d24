#include "media/sound_output/csfile.h"

#include <string.h>

#include "decoder/allocator.h"
#include "foundations/audio_encoder.h"
#include "media/common/muldiv.h"
#include "media/sound_output/dpcm_coder.h"
#include "plimmer/plim_format.h"

const u32 kCSFileMask8[10] = {0xFF, 0xFE, 0xFE, 0xFC, 0xFC, 0xF8, 0xF8, 0xF0, 0xF0, 0xE0};
const u32 kCSFileThreshold8[11] = {0, 1, 2, 2, 3, 6, 8, 12, 16, 24, 32};
const u32 kCSFileMask16[10] = {0xFFFF, 0xFFFC, 0xFFF8, 0xFFF0, 0xFFC0, 0xFF80, 0xFF00, 0xFE00, 0xFC00, 0xF800};
const u32 kCSFileThreshold16[11] = {0, 4, 8, 16, 64, 128, 256, 512, 1024, 2048, 3072};

namespace {

const u32 kQualityCoding = 100;  // quality / 100 chooses the coding, quality mod 100 the level
const u32 kSilence8 = 0x80808080u;

enum Coding : u32 { kCodingDpcm, kCodingRaw, kCodingTransform };

// The handle: the record callers read, then the writer's own state.
struct State {
  CSFile Head;
  SoundSource Source;
  Coding Kind;
  u32 FrameBytes;
  u32 Stereo;
  u32 Wide;  // 16-bit output
  u8* Buffer;  // DPCM and raw chunks: the sound of one chunk
  u32 BufferBytes;
};

State* StateOf(CSFile* f) { return reinterpret_cast<State*>(f); }
AudioEncoder* EncoderOf(const State* s) { return static_cast<AudioEncoder*>(s->Head.Encoder); }

u64 Min(u64 a, u64 b) { return a < b ? a : b; }

u64 WholeFrames(u64 bytes, u32 frameBytes) { return bytes - bytes % frameBytes; }

// Frees whatever the handle holds; the one way out of an open that fails and of the close.
void Release(State* s) {
  if (!s) return;
  if (s->Source.Close) s->Source.Close(s->Source.Handle);
  MemFree(s->Head.Encoder);
  for (HuffEncoder* t : s->Head.Trees) HuffClose(t);
  MemFree(s->Buffer);
  MemFree(s);
}

u32 TreeCount(const State* s) { return DpcmTreeCount(s->Stereo != 0, s->Wide != 0); }

bool OpenTrees(State* s) {
  for (u32 t = 0; t < kDpcmMaxTrees; t++) {
    s->Head.Trees[t] = HuffOpen(1);
    if (!s->Head.Trees[t]) return false;
  }
  return true;
}

// The input's length in output bytes, rounded down to whole sample frames.
u64 ConvertedInputBytes(const SoundSource& src, u32 frameBytes) {
  if (!src.SourceRate || !src.SourceFrameBytes) return 0;
  const u64 bytes = MulDiv64(src.SourceBytes, u64(src.Rate) * frameBytes, u64(src.SourceFrameBytes) * src.SourceRate);
  return bytes == ~u64(0) ? 0 : WholeFrames(bytes, frameBytes);
}

void ChooseCoding(State* s, const CSFileSettings& settings, const CSFileQuality& q) {
  s->Kind = kCodingDpcm;
  if (settings.Uncompressed) {
    s->Kind = kCodingRaw;
    return;
  }
  if (!q.Transform || !s->Wide || s->Source.Rate < kCSFileTransformMinRate) return;
  s->Head.Encoder = AudioEncOpen(s->Source.Rate, s->Source.Channels, q.Transform == kCSFileCosine ? u32(kAudioEncCosine) : 0u);
  if (s->Head.Encoder) s->Kind = kCodingTransform;
}

void StartPass(State* s) {
  s->Source.Reset(s->Source.Handle);
  s->Head.LeadInLeft = s->Head.LeadIn;
  s->Head.PassLeft = s->Head.PassLength;
}

// Fills dest (n bytes, already silent) with the next sound: the lead-in, then the input; an
// input that ends early repeats (repeat input) or leaves silence to the end of the pass; at the
// end of the pass the whole starts again (repeat all) or the fill ends short. Returns the bytes
// produced.
u32 Fill(State* s, u8* dest, u32 n) {
  CSFile& f = s->Head;
  u32 produced = 0;
  bool rewound = false;  // the input was just rewound: ending again at once, it holds nothing
  while (produced < n) {
    if (f.PassLeft == 0) {
      if (!f.RepeatAll || f.PassLength == 0) break;
      StartPass(s);
      rewound = true;
      continue;
    }
    const u32 room = u32(Min(n - produced, f.PassLeft));
    if (f.LeadInLeft) {
      const u32 silent = room < f.LeadInLeft ? room : f.LeadInLeft;
      f.LeadInLeft -= silent;
      f.PassLeft -= silent;
      produced += silent;
      continue;
    }
    const u32 got = s->Source.Get(s->Source.Handle, dest + produced, room);
    produced += got;
    f.PassLeft -= got;
    if (got) rewound = false;
    if (got == room) continue;
    if (f.RepeatInput && !rewound) {
      s->Source.Reset(s->Source.Handle);
      rewound = true;
      continue;
    }
    const u32 silent = u32(Min(n - produced, f.PassLeft));
    f.PassLeft -= silent;
    produced += silent;
  }
  return produced;
}

u64 Position(QORFileHandle* out) { return QORFileGetPos(out); }
void SetPosition(QORFileHandle* out, u64 at) { QORFileSetPos(out, u32(at), u32(at >> 32)); }

// Pads the chunk that starts at `start` to a multiple of 4, writes its size (and a transform
// chunk's decoded size) into the words left for them and leaves the output behind the chunk.
void FinishChunk(State* s, u64 start, u32 decoded, bool decodedWord) {
  QORFileHandle* out = s->Head.Output;
  QORFileByteAlign(out);
  static const u8 kZeros[kPlimChunkAlign] = {};
  const u64 unpadded = Position(out) - start;
  const u32 pad = u32((kPlimChunkAlign - unpadded % kPlimChunkAlign) % kPlimChunkAlign);
  QORFilePut(out, kZeros, pad);
  const u64 end = start + unpadded + pad;
  SetPosition(out, start);
  QORFilePut32(out, u32(end - start));
  if (decodedWord) QORFilePut32(out, decoded);
  SetPosition(out, end);
  s->Head.ChunkDecodedBytes = decoded;
  s->Head.ChunkBytes = u32(end - start);
  s->Head.TotalDecodedBytes += decoded;
  s->Head.TotalChunkBytes += end - start;
}

// A tree that cannot be written (HuffStartEncode's -1) leaves bits no decoder can use: the
// chunk's data is written again from `dataStart` as silence of the same length, and an encoder
// marked for a too-long code (a mark it keeps for good) is replaced.
void PutDpcm(State* s, u32 bytes, u64 dataStart) {
  CSFile& f = s->Head;
  const DpcmBlock block{s->Buffer, bytes / s->FrameBytes, s->Stereo != 0, s->Wide != 0, f.DpcmMask, f.DpcmThreshold};
  bool ready = true;
  for (u32 t = 0; t < TreeCount(s); t++) ready = ready && f.Trees[t];
  if (ready && DpcmCode(f.Trees, f.Output, block)) return;
  QORFileByteAlign(f.Output);
  SetPosition(f.Output, dataStart);
  DpcmCodeSilence(f.Output, s->Stereo != 0, s->Wide != 0);
  for (u32 t = 0; t < TreeCount(s); t++) {
    if (f.Trees[t] && !f.Trees[t]->TooDeep) continue;
    HuffClose(f.Trees[t]);
    f.Trees[t] = HuffOpen(1);
    if (f.Trees[t]) HuffSetOutput(f.Trees[t], f.Output);
  }
}

bool EnsureBuffer(State* s, u32 bytes) {
  if (bytes <= s->BufferBytes) return true;
  MemFree(s->Buffer);
  s->Buffer = static_cast<u8*>(MemAlloc(bytes));
  s->BufferBytes = s->Buffer ? bytes : 0;
  return s->Buffer != nullptr;
}

void PutSamples(State* s, u32 request) {
  CSFile& f = s->Head;
  if (!EnsureBuffer(s, request)) return;
  memset(s->Buffer, u8(f.SilenceWord), request);
  const u32 produced = Fill(s, s->Buffer, request);
  if (!produced) return;
  const u64 start = Position(f.Output);
  QORFilePut32(f.Output, 0);
  if (s->Kind == kCodingRaw) {
    QORFilePut(f.Output, s->Buffer, produced);
  } else {
    QORFilePut32(f.Output, produced);
    PutDpcm(s, produced, start + kPlimCompressedHeadBytes);
  }
  FinishChunk(s, start, produced, false);
}

// Blocks until the bytes they account for reach the request. A block that would account for
// nothing (the sound used up and none of it held in the encoder) is not written: the decoder,
// which stops at the decoded size, stays in step with the encoder.
void PutTransform(State* s, u32 request) {
  CSFile& f = s->Head;
  AudioEncoder* e = EncoderOf(s);
  u64 start = 0;
  bool started = false;
  u32 accounted = 0;
  while (accounted < request) {
    const u32 kept = e->FirstBlock ? 0 : e->OverlapBytes;
    const u32 room = e->BlockBytes - kept;
    u8* into = e->Input + kept;
    memset(into, 0, room);
    const u32 got = Fill(s, into, room);
    if (got == 0 && e->BytesIn == e->BytesDone) break;
    if (!started) {
      start = Position(f.Output);
      QORFilePut32(f.Output, 0);
      QORFilePut32(f.Output, 0);
      started = true;
    }
    const u8* data;
    u32 size, consumed;
    AudioEncPut(got, e, f.Level, &data, &size, &consumed);
    QORFilePut(f.Output, data, size);
    if (consumed == 0) break;
    accounted += consumed;
  }
  if (started) FinishChunk(s, start, accounted, true);
}

// The sound still to come: the pass left, and for transform coding also what the encoder holds
// of earlier fills (its input runs ahead of the bytes its blocks account for).
u64 SoundLeft(State* s) {
  u64 left = s->Head.PassLeft;
  if (s->Kind == kCodingTransform) left += EncoderOf(s)->BytesIn - EncoderOf(s)->BytesDone;
  return left;
}

}  // namespace

CSFileQuality CSFileQualityOf(u32 quality, u32 bits) {
  CSFileQuality q;
  q.Level = quality % kQualityCoding;
  const u32 coding = quality / kQualityCoding;
  q.Transform = coding == 0 ? 0 : coding == 1 ? kCSFileCosine : kCSFileFourier;
  const u32 k = q.Level / 10, u = q.Level % 10;
  const u32* mask = bits == 16 ? kCSFileMask16 : kCSFileMask8;
  const u32* t = bits == 16 ? kCSFileThreshold16 : kCSFileThreshold8;
  q.Mask = mask[k];
  q.Threshold = t[k] + (t[k + 1] - t[k]) * u / 10;
  return q;
}

u64 CSFileBytesOfMs(u32 rate, u32 frameBytes, u32 ms) {
  const u64 bytes = MulDiv64(u64(rate) * frameBytes, ms, 1000);  // under 2^57
  return (bytes + frameBytes - 1) / frameBytes * frameBytes;
}

CSFile* CSFileOpenSource(const CSFileSettings& settings, const SoundSource& source) {
  const bool formatOk = source.Rate > 0 && (source.Bits == 8 || source.Bits == 16) &&
                        (source.Channels == 1 || source.Channels == 2);
  State* s = formatOk ? static_cast<State*>(MemAlloc(sizeof(State))) : nullptr;
  if (!s) {
    if (source.Close) source.Close(source.Handle);
    return nullptr;
  }
  memset(s, 0, sizeof *s);
  s->Source = source;
  s->Stereo = source.Channels == 2;
  s->Wide = source.Bits == 16;
  s->FrameBytes = source.Channels * source.Bits / 8;
  CSFile& f = s->Head;
  f.Input = source.Handle;
  f.SilenceWord = s->Wide ? 0 : kSilence8;
  const u64 mostLeadIn = WholeFrames(0xFFFFFFFFu, s->FrameBytes);
  f.LeadIn = u32(Min(CSFileBytesOfMs(source.Rate, s->FrameBytes, settings.LeadInMs), mostLeadIn));
  f.LeadInLeft = f.LeadIn;
  f.PassLength = settings.LengthMs && !settings.Uncompressed
                     ? CSFileBytesOfMs(source.Rate, s->FrameBytes, settings.LengthMs)
                     : ConvertedInputBytes(source, s->FrameBytes);
  f.PassLeft = f.PassLength;
  f.RepeatInput = settings.RepeatInput;
  f.RepeatAll = settings.RepeatAll;
  const CSFileQuality q = CSFileQualityOf(settings.Quality, source.Bits);
  f.Level = q.Level;
  f.DpcmMask = q.Mask;
  f.DpcmThreshold = q.Threshold;
  f.Uncompressed = settings.Uncompressed ? 1 : 0;
  ChooseCoding(s, settings, q);
  if (s->Kind == kCodingDpcm && !OpenTrees(s)) {
    Release(s);
    return nullptr;
  }
  return &s->Head;
}

u32 CSFileTrackFormat(const CSFile* file) {
  const State* s = reinterpret_cast<const State*>(file);
  u32 format = s->Source.Rate & kPlimTrackRateMask;
  if (s->Stereo) format |= kPlimTrackStereo;
  if (s->Wide) format |= kPlimTrack16Bit;
  if (s->Kind == kCodingRaw) return format | kPlimTrackPresent;
  format |= kPlimTrackCompressed;
  if (s->Kind == kCodingTransform)
    format |= (EncoderOf(s)->Flags & kAudioEncCosine) ? kPlimTrackCosine : kPlimTrackFourier;
  return format;
}

extern "C" void QORAPI CSFileSetOutput(CSFile* file, QORFileHandle* output) {
  if (!file) return;
  file->Output = output;
  for (HuffEncoder* t : file->Trees)
    if (t) HuffSetOutput(t, output);
}

extern "C" void QORAPI CSFilePut(CSFile* file, u32 bytes) {
  if (!file) return;
  State* s = StateOf(file);
  file->ChunkDecodedBytes = file->ChunkBytes = 0;
  if (!file->Output) return;
  u64 request = WholeFrames(bytes, s->FrameBytes);
  if (!file->RepeatAll) request = Min(request, SoundLeft(s));
  request = Min(request, u64(kDpcmMaxFrames) * s->FrameBytes);
  if (!request) return;
  if (s->Kind == kCodingTransform) {
    PutTransform(s, u32(request));
  } else {
    PutSamples(s, u32(request));
  }
}

extern "C" void QORAPI CSFileClose(CSFile* file) {
  if (file) Release(StateOf(file));
}
