// The compressor interface and the file writer: VexaMake, VexaMakePutVideo, VexaMakeFlush,
// VexaMakeClose and VexaMakeSetMaxCPUs.
#include <stdio.h>
#include <string.h>

#include "compressor/colour.h"
#include "compressor/fanout.h"
#include "compressor/frame_encoder.h"
#include "compressor/make_output.h"
#include "compressor/plane_writer.h"
#include "compressor/vexamake_writer.h"
#include "decoder/allocator.h"
#include "decoder/sync.h"
#include "decoder/timer.h"
#include "decoder/vexa_format.h"
#include "foundations/qorfile.h"

namespace {

// Frames wider than this (padded) are beyond what the decoder's bundles are sized for.
const u32 kMaxPaddedWidth = 4032;

// Process-wide, not per handle: MakeEncodeFrame calls it for whichever compression is running, and
// null turns the call off.
MakeReconstructionHook g_hook = nullptr;
void* g_hookContext = nullptr;
u32 RoundUp4(u32 v) { return (v + 3) & ~3u; }

void FileLock(VexaMakeRecord* h) { SyncMutexLock(h->FileMutex); }
void FileUnlock(VexaMakeRecord* h) { SyncMutexUnlock(h->FileMutex); }

// Lets go of the file mutex after work that may have failed to write. A write error ends the
// compression (the error flag) and is reported once, when it is first found, after the mutex is
// free so that the callback may call the compressor again.
void UnlockAndReport(VexaMakeRecord* h, bool writeFailed) {
  // Both flags change while the mutex is still held, and the decision to report is kept in a
  // local, so nothing in the record has to be read again for that decision once the mutex is free.
  // Without a new error this is a plain unlock.
  bool report = false;
  if (writeFailed) {
    h->State.Error = 1;
    report = !h->WriteErrorReported;
    h->WriteErrorReported = 1;
  }
  FileUnlock(h);
  if (!report) return;
  char text[kMakeNameBytes + sizeof(kMakeWriteFailed)];
  snprintf(text, sizeof(text), kMakeWriteFailed, h->Temp);
  MakeReport(h->Status, VEXAMAKE_ERROR, h, text);
}

// ---- Header, track table and index.

void PutTables(VexaMakeRecord* h) {
  // Writes at the current file position, which the caller must have set just behind the fixed
  // header. The track table goes out column by column (all sizes, then all formats, then all ids),
  // not track by track, so three tracks take nine words before the index begins.
  QORFileHandle* f = h->File;
  for (u32 t = 0; t < h->TrackCount; ++t) QORFilePut32(f, h->Tracks[t].MaxDecodedBytes);
  for (u32 t = 0; t < h->TrackCount; ++t) QORFilePut32(f, h->Tracks[t].Format);
  for (u32 t = 0; t < h->TrackCount; ++t) QORFilePut32(f, h->Tracks[t].TrackId);
  // The index in one piece: frames declared + 1 little-endian words.
  const u32 entries = h->State.FramesDeclared + 1;
  // Batches 1024 index words per write, so a long index does not cost one file call per entry.
  // Both loops advance the same i, and the last batch may be shorter.
  u8 chunk[4096];
  for (u32 i = 0; i < entries;) {
    u32 n = 0;
    for (; n < sizeof(chunk) / 4 && i < entries; ++n, ++i) WriteLe32(chunk + 4 * n, h->Index[i]);
    QORFilePut(f, chunk, 4 * n);
  }
}

// Runs once, after the tracks are set up, because the table needs their formats and ids. It leaves
// the file position right behind the index, which is where the first frame's packet starts. The
// file size and largest packet fields stay 0 here until RewriteHeaderLocked fills them.
void WriteHeader(VexaMakeRecord* h) {
  FileLock(h);
  VexaFileHeader v{};
  memcpy(v.Magic, "VXAi", 4);
  v.FrameCount = h->State.FramesWritten;
  v.IndexFrameCount = h->State.FramesDeclared;
  v.Width = h->Width;
  v.Height = h->Height;
  v.FrameRateNum = h->RateNum;
  v.FrameRateDen = h->RateDen;
  v.VideoFlags = (h->ScaleMode << kVideoScaleShift) | (h->Planes.Flags & (kVideoGray | kVideoAlpha));
  v.AudioTrackCount = h->TrackCount;
  u8 bytes[kVexaHeaderBytes];
  VexaFormatHeader(v, bytes);
  QORFileSetPos64(h->File, 0);
  QORFilePut(h->File, bytes, kVexaHeaderBytes);
  PutTables(h);
  UnlockAndReport(h, h->File->WriteError != 0);
}

// Rewrites the header fields that change and the tables; the caller holds the file mutex.
void RewriteHeaderLocked(VexaMakeRecord* h) {
  // The position is saved because BeginFrame takes the current position as the start of the next
  // packet. Without the restore at the end, the next frame would be written over the header area.
  QORFileHandle* f = h->File;
  const u64 saved = QORFileGetPos(f);
  const u64 size = QORFileSize(f);
  // The tables go first: a reader that looks in between sees the new index entries with the old
  // frame count, which is still a valid file.
  QORFileSetPos64(f, kVexaHeaderBytes);
  PutTables(h);
  // Three neighbouring header words follow the four magic bytes: the file size less the first 8
  // bytes, the frame count and the largest packet. Their order here must match the header layout.
  QORFileSetPos64(f, 4);
  QORFilePut32(f, u32(size - 8));
  QORFilePut32(f, h->State.FramesWritten);
  QORFilePut32(f, h->LargestPacket);
  QORFileSetPos64(f, saved);
}

// Rewrite and hard flush under the mutex; false when the file reports a write error.
bool RewriteAndFlushLocked(VexaMakeRecord* h) {
  RewriteHeaderLocked(h);
  QORFileFlush(h->File, true);
  return !h->File->WriteError;
}

// ---- Taking frames.

u64 AudioReserve(VexaMakeRecord* h, u32 framesLeft) {
  // Estimates the compressed bytes the remaining sound will need, using each track's compression
  // ratio so far. With 10 frames left at 25/1 and 176400 bytes per second, 70560 PCM bytes remain;
  // at the starting ratio of 10/45 that reserves 15680 bytes.
  u64 reserve = 0;
  for (u32 t = 0; t < h->TrackCount; ++t) {
    const MakeTrackState& s = h->Tracks[t];
    u64 need = MakeMulDiv(u64(framesLeft) * s.BytesPerSecond, h->RateDen, h->RateNum);
    if (need > s.Expected) need = s.Expected;
    reserve += MakeMulDiv(need, s.CompressedTotal, s.PcmTotal ? s.PcmTotal : 1);
  }
  return reserve;
}

// The most bytes one track's AudioPacket for `frame` can take (the encoder's output is at most
// 1.5 times its input per block, plus the two words).
u64 AudioPacketBound(const VexaMakeRecord* h, const MakeTrackState& s, u32 frame) {
  // The target must be computed exactly as in MakeWriteAudioPacket, or the bound would not cover
  // what that function writes. A track with nothing due still costs its 4-byte zero size word.
  const u64 target = MakeMulDiv(u64(s.BytesPerSecond) * frame, h->RateDen, h->RateNum) + s.LookAheadBytes;
  if (s.Consumed >= target || !s.Expected || !s.Encoder) return 4;
  u64 need = target - s.Consumed;
  if (need > s.Expected) need = s.Expected;
  const u32 block = s.Encoder->BlockBytes;
  // After the first block, a block brings in only its size less the overlap as new PCM, so blocks
  // are counted in these smaller steps. For a need of 10000 with blocks of 2048 and an overlap of
  // 128, the step is 1920: 5 + 2 blocks of at most 3072 bytes, plus 8, give 21512. The step of 1
  // avoids a division by zero or a wrapped difference.
  const u32 step = block > s.Encoder->OverlapBytes ? block - s.Encoder->OverlapBytes : 1;
  return (need / step + 2) * (u64(block) * 3 / 2) + 8;
}

// Alpha comes first with its own size word, then plane 0 with its word, then the two chroma planes
// without any. A size word counts itself, so a plane 0 of 1000 bytes is announced as 1004, which
// is the distance from the word to plane 1.
void WriteVideoPacket(VexaMakeRecord* h, const u32 sizes[4]) {
  QORFileHandle* f = h->File;
  if (h->Planes.Flags & kVideoAlpha) {
    QORFilePut32(f, RoundUp4(sizes[3]) + 4);
    QORFilePut(f, h->Outputs[3], sizes[3]);
  }
  QORFilePut32(f, RoundUp4(sizes[0]) + 4);
  QORFilePut(f, h->Outputs[0], sizes[0]);
  if (!(h->Planes.Flags & kVideoGray)) {
    QORFilePut(f, h->Outputs[1], sizes[1]);
    QORFilePut(f, h->Outputs[2], sizes[2]);
  }
}

// The file work around each frame that the window gives to compress.
struct FrameWriting {
  VexaMakeRecord* H;
  u64 Start;  // the file position of the frame's packet
};

// Must run before EncodeAndWrite for the same frame, which relies on Start. Here k is the slot in
// the queue, while the index is addressed by the frame's number in the file. The entry already
// holds this offset as the previous frame's end; writing it again adds the key flag.
void BeginFrame(void* context, u32 k) {
  FrameWriting* w = static_cast<FrameWriting*>(context);
  VexaMakeRecord* h = w->H;
  const u32 frame = h->State.FramesWritten;
  FileLock(h);
  w->Start = QORFileGetPos(h->File);
  h->Index[frame] = u32(w->Start) | (h->Queue.Keys[k] ? kIndexKeyFrame : 0);
  FileUnlock(h);
  MakeProgress(h, s32(frame), "Compressing");
}

// Adapts AudioReserve to the window's callback signature.
u64 FrameAudioReserve(void* context, u32 framesLeft) {
  return AudioReserve(static_cast<FrameWriting*>(context)->H, framesLeft);
}

// Asking for the tuning also advances it: each call runs the update on the handle's own records,
// so an additional call is not a harmless read.
const PlaneTuning* UpdatedTuning(void* context) {
  VexaMakeRecord* h = static_cast<FrameWriting*>(context)->H;
  for (u32 p = 0; p < kFramePlanes; ++p) PlaneTuningUpdate(&h->Tuning[p]);
  return h->Tuning;
}

// Encodes without the file mutex, so a flush from another thread can get in during the slow part,
// then writes the audio and video under it. The frame count moves on only after the complete
// packet is written without an error, so any earlier return leaves the frame uncounted.
BudgetFrameResult EncodeAndWrite(void* context, u32 k, u64 allocation, u64* packetBytes) {
  FrameWriting* w = static_cast<FrameWriting*>(context);
  VexaMakeRecord* h = w->H;
  QORFileHandle* f = h->File;
  const u32 frame = h->State.FramesWritten;
  u32 sizes[4];
  if (!MakeEncodeFrame(h, k, allocation, sizes)) {
    h->State.Error = 1;
    MakeReport(h->Status, VEXAMAKE_ERROR, h, kMakeOutOfMemory);
    return kBudgetFrameFailed;
  }
  FileLock(h);
  // Index entries are 32-bit offsets: a packet that could pass 4 GB ends the file here.
  u64 bound = w->Start + 16 + u64(sizes[0]) + sizes[1] + sizes[2] + sizes[3];
  for (u32 t = 0; t < h->TrackCount; ++t) bound += AudioPacketBound(h, h->Tracks[t], frame);
  if (bound > 0xFFFFFFFFu) {
    // Takes the key flag off again: no frame starts here now, and the entry just marks the end of
    // the previous one. Cancel stops further frames but Error stays clear, so VexaMakeClose still
    // finishes the file with the frames it has.
    h->Index[frame] = u32(w->Start);
    h->Cancel = 1;
    // Released before the report, because the status callback may call VexaMakeFlush, which needs
    // this mutex.
    FileUnlock(h);
    MakeReport(h->Status, VEXAMAKE_ERROR, h, kMakeFileFull);
    return kBudgetFrameStopped;
  }
  for (u32 t = 0; t < h->TrackCount; ++t)
    MakeWriteAudioPacket(f, &h->Tracks[t], frame, h->RateNum, h->RateDen, h);
  WriteVideoPacket(h, sizes);
  const u64 end = QORFileGetPos(f);
  *packetBytes = end - w->Start;
  if (*packetBytes > h->LargestPacket) h->LargestPacket = u32(*packetBytes);
  h->State.BytesWritten = u32(QORFileSize(f));
  if (f->WriteError) {
    UnlockAndReport(h, true);
    return kBudgetFrameStopped;
  }
  // The end offset gives the last frame its length, which is why the index has one entry more than
  // there are frames. If another frame follows, BeginFrame replaces the entry with the same offset
  // and that frame's key flag.
  h->Index[frame + 1] = u32(end);
  h->State.FramesWritten = frame + 1;
  FileUnlock(h);
  // A cancel that arrives while the frame is being encoded does not discard it; the frame is
  // written and counted, and the window is told that it was the last.
  return h->Cancel ? kBudgetFrameLast : kBudgetFrameWritten;
}

// Hands the queue to the budget window, which calls back through the sink for the file work. The
// sink and its context live on this stack frame, so the window must not keep them after it
// returns.
void CompressQueued(VexaMakeRecord* h, bool last) {
  FrameWriting writing{h, 0};
  const BudgetFrameSink sink{&writing, BeginFrame, FrameAudioReserve, UpdatedTuning, EncodeAndWrite};
  if (!BudgetWindowCompress(&h->Queue, h->Planes, last, sink) || h->State.Error) return;
  const u32 now = QORTimerRead();
  // Refreshes the header after 200000 more bytes or 60 seconds, so an interrupted file stays
  // readable up to that point. The signed difference survives a wrap of the millisecond timer: now
  // = 5 against a limit of 0xFFFFFFF0 gives 21, which is past due. Both limits start at 0, so the
  // first window that writes anything triggers a rewrite.
  if (h->State.BytesWritten > h->NextRewriteBytes || s32(now - h->NextRewriteTime) > 0) {
    h->NextRewriteBytes = u64(h->State.BytesWritten) + kMakeRewriteBytes;
    h->NextRewriteTime = now + kMakeRewriteMs;
    FileLock(h);
    UnlockAndReport(h, !RewriteAndFlushLocked(h));
  }
}

// The pixels must already be in slot Queue.Queued, put there by ConvertIntoQueue. Compression
// waits until the window is full or the declared frame count is reached: with 10 declared and 8
// written, the second queued frame makes last true and starts it even if the window has room.
void QueueFrame(VexaMakeRecord* h, u32 budget, u32 maximum, u32 request) {
  BudgetWindowQueue(&h->Queue, h->Planes, budget, maximum, request, !h->State.FramesWritten,
                    h->CostRoom, h->Pool);
  const bool last = h->State.FramesWritten + h->Queue.Queued >= h->State.FramesDeclared;
  if (h->Queue.Queued >= h->Queue.Size || last) CompressQueued(h, last);
}

// The colour conversion of a frame, in bands of rows shared out over the analysis threads.
const u32 kConvertBandRows = 16;

struct ConvertJob {
  VexaMakeRecord* H;
  const u8* Pixels;
};

// Bands run at the same time on several threads, all reading Queue.Queued to find the slot, so the
// frame must not be counted as queued until the pool has finished. They share the slot but start
// at different rows, 16 apart.
void ConvertBand(void* context, u32 band) {
  const ConvertJob* job = static_cast<const ConvertJob*>(context);
  VexaMakeRecord* h = job->H;
  const u32 q = h->Queue.Queued;
  ConvertFrameBand(job->Pixels, h->Pitch, h->Width, h->Height, h->Queue.Slots[0][q], h->Queue.Slots[1][q],
                   h->Queue.Slots[2][q], h->Queue.Slots[3][q], band * kConvertBandRows, kConvertBandRows);
}

// The job sits on the stack and the padding below follows directly, so all bands must be done when
// the pool run returns. The band count rounds up: 1080 rows make 68 bands, the last starting at
// row 1072 with 8 rows left.
void ConvertIntoQueue(VexaMakeRecord* h, const u8* pixels) {
  ConvertJob job{h, pixels};
  const u32 bands = (h->Height + kConvertBandRows - 1) / kConvertBandRows;
  FanOutPoolRun(h->Pool, FanOutThreads(), bands, ConvertBand, &job);
  const u32 q = h->Queue.Queued;
  ConvertFramePadBelow(h->Width, h->Height, h->Queue.Slots[0][q], h->Queue.Slots[1][q], h->Queue.Slots[2][q],
                       h->Queue.Slots[3][q]);
}

void EncodeProgress(void* context, const char* text) {
  MakeProgress(static_cast<VexaMakeRecord*>(context), -1, text);
}

}  // namespace

// ---- Internal operations.

void MakeSetReconstructionHook(MakeReconstructionHook hook, void* context) {
  g_hook = hook;
  g_hookContext = context;
}

// Cancel is set here and not cleared by a later zero answer, so one non-zero answer ends the
// compression. Without a callback the progress frame is not updated either.
void MakeProgress(VexaMakeRecord* h, s32 frame, const char* text) {
  if (!h->Status) return;
  h->State.ProgressFrame = frame;
  if (h->Status(VEXAMAKE_PROGRESS, h, text)) h->Cancel = 1;
}

u32 MakeTrackInit(const VexaMakeAudioTrack* track, MakeTrackState* s, u32 frames, u32 rateNum,
                  u32 rateDen) {
  memset(s, 0, sizeof(*s));
  s->TrackId = track->TrackId;
  s->SampleRate = track->SampleRate;
  s->BitsPerSample = track->BitsPerSample;
  s->Channels = track->Channels;
  // Level carries two settings: below 100 selects the cosine coder, from 100 up the other one, and
  // the remainder is the quality. Level 110 thus means the non-cosine coder at quality 10.
  const bool cosine = track->Level < 100;
  s->Format = track->SampleRate + (track->BitsPerSample == 16 ? u32(kTrack16Bit) : 0u) +
              (track->Channels == 2 ? u32(kTrackStereo) : 0u) + (cosine ? u32(kTrackDct) : u32(kTrackFft));
  // Counted as 16-bit samples whatever BitsPerSample says, so all PCM amounts in the state share
  // one unit. Stereo at 44100 gives 176400 bytes per second and a look-ahead of 132300, which is
  // 0.75 s.
  s->BytesPerSecond = track->SampleRate * track->Channels * 2;
  s->LookAheadBytes = track->SampleRate * track->Channels * 6 / 4;
  const u64 expected = MakeMulDiv(u64(frames) * s->BytesPerSecond, rateDen, rateNum);
  s->Expected = (expected + 3) & ~u64(3);
  s->Quality = track->Level % 100;
  // These starting totals give AudioReserve a ratio to work with before any sound has been
  // compressed, and keep its divisor from being 0. Real totals soon outweigh them.
  s->PcmTotal = 45;
  s->CompressedTotal = 10;
  s->UserData = track->UserData;
  s->Callback = track->Callback;
  s->Encoder = AudioEncOpen(track->SampleRate, track->Channels, cosine ? u32(kAudioEncCosine) : 0u);
  return s->Encoder != nullptr;
}

u32 MakeWriteAudioPacket(QORFileHandle* f, MakeTrackState* s, u32 frame, u32 rateNum,
                         u32 rateDen, void* source) {
  // The target is a running total from the start of the track, not an amount per frame, so
  // rounding does not add up over many frames. For frame 0 it equals the look-ahead, which makes
  // the first packet carry about 0.75 s of sound.
  const u64 target =
      MakeMulDiv(u64(s->BytesPerSecond) * frame, rateDen, rateNum) + s->LookAheadBytes;
  const u64 start = QORFileGetPos(f);
  QORFilePut32(f, 0);
  if (s->Consumed >= target || !s->Expected || !s->Encoder) return 0;
  QORFilePut32(f, 0);
  const u64 consumedBefore = s->Consumed;
  AudioEncoder* e = s->Encoder;
  for (;;) {
    // After the first block the encoder's input buffer begins with the overlap from the block
    // before, so new PCM goes behind it and less is asked for.
    const u32 offset = e->FirstBlock ? 0 : e->OverlapBytes;
    const u32 ask = e->BlockBytes - offset;
    u8* buffer = e->Input + offset;
    u32 got = s->Callback ? s->Callback(source, s->UserData, buffer, ask) : 0;
    if (got > ask) got = ask;
    u32 n = got;
    // A callback that delivers too little is made up with silence, up to a full block or to the
    // end of the track. If 4096 are asked for, 1000 arrive and 3000 are still expected, n becomes
    // 3000 and bytes 1000 to 2999 are zeroed.
    if (n < ask && s->Expected > n) {
      n = s->Expected < ask ? u32(s->Expected) : ask;
      memset(buffer + got, 0, n - got);
    }
    // Still short after the padding means that the expected PCM cannot fill a block, so this is
    // the track's last one. Expected is then forced to 0 below, and later packets of this track
    // are a bare zero size word.
    const bool shortDelivery = n < ask;
    s->PcmTotal += s->BitsPerSample == 8 ? n / 2 : n;
    const u8* data;
    u32 size, consumed;
    AudioEncPut(n, e, s->Quality, &data, &size, &consumed);
    s->CompressedTotal += size;
    QORFilePut(f, data, size);
    // Clamped because the encoder may report more consumed than is still expected, and the
    // unsigned subtraction would otherwise wrap to a huge remainder.
    const u64 taken = consumed < s->Expected ? consumed : s->Expected;
    s->Consumed += taken;
    s->Expected -= taken;
    if (shortDelivery) s->Expected = 0;
    if (s->Consumed >= target || !s->Expected) break;
  }
  const u64 end = QORFileGetPos(f);
  const u32 decoded = u32(s->Consumed - consumedBefore);
  QORFileSetPos64(f, start);
  // The size word leaves itself out but includes the decoded count: 1000 compressed bytes store
  // 1004 and return 1008. Both words were written as placeholders, since neither value is known
  // until the loop ends.
  QORFilePut32(f, u32(end - start - 4));
  QORFilePut32(f, decoded);
  QORFileSetPos64(f, end);
  if (decoded > s->MaxDecodedBytes) s->MaxDecodedBytes = decoded;
  return u32(end - start);
}

u32 MakeEncodeFrame(VexaMakeRecord* h, u32 k, u64 budget, u32 sizes[4]) {
  FrameEncodeJob job{};
  // The two reference sets alternate: one is read as the previous reconstruction while the new one
  // is written to the other. ReferenceSet flips only after a successful encode, so a failure
  // leaves the last good set current.
  const u32 set = h->ReferenceSet;
  for (u32 p = 0; p < 4; ++p) {
    FrameEncodePlane& pl = job.Planes[p];
    pl = BudgetEncodePlane(h->Planes, p);
    pl.Source = h->Queue.Slots[p][k];
    pl.Reference = h->References[set][p];
    pl.Output = h->References[set ^ 1][p];
    pl.Bitstream = h->Outputs[p];
    pl.Capacity = h->OutputCapacity[p];
    pl.Tuning = &h->Tuning[p];
  }
  job.Key = h->Queue.Keys[k];
  job.Budget = budget;
  job.Progress = EncodeProgress;
  job.ProgressContext = h;
  job.Pool = h->Pool;
  job.Scratch = &h->Scratch;
  if (!FrameEncode(&job)) return 0;
  h->ReferenceSet = set ^ 1;
  for (u32 p = 0; p < 4; ++p) sizes[p] = job.Sizes[p];
  if (g_hook) {
    const u8* planes[4] = {h->References[set ^ 1][0], h->References[set ^ 1][1],
                           h->References[set ^ 1][2], h->References[set ^ 1][3]};
    g_hook(g_hookContext, h, planes, budget);
  }
  return 1;
}

// ---- Exported functions.

extern "C" VexaMakeHandle QORAPI VexaMake(const char* name, s32 pitch, u32 width, u32 height,
                                          u32 frames, u32 keyInterval, u32 options, u32 rateNum,
                                          u32 rateDen, u32 trackCount,
                                          const VexaMakeAudioTrack* tracks, s32 batch,
                                          VexaMakeStatusCallback status) {
  // The record is built on the stack first, since its real memory is part of the block being
  // planned. The plan calls take the addresses of its pointer fields, and the finished record is
  // copied into the block after the commit has filled them.
  VexaMakeRecord image;
  memset(&image, 0, sizeof(image));
  image.Status = status;
  if (!MakeTempName(name, image.Temp)) {
    MakeReport(status, VEXAMAKE_ERROR, &image, kMakeCreateFailed);
    return nullptr;
  }
  snprintf(image.Target, sizeof(image.Target), "%s", name);
  GCDNums(&rateNum, &rateDen);
  const PlaneSizes sizes = PlaneSizesOf(width, height);
  // Checked before the temporary file is created, so a refused format leaves nothing on the disk
  // to remove.
  if (!width || !height || !rateNum || !rateDen || sizes.LumaWidth > kMaxPaddedWidth ||
      sizes.LumaHeight > kVexaMaxSide || (trackCount && !tracks)) {
    MakeReport(status, VEXAMAKE_ERROR, nullptr, kMakeUnusableFormat);
    return nullptr;
  }
  image.File = QORFileCreateWithRead(kMakeFileBuffer, image.Temp);
  if (!image.File) {
    MakeReport(status, VEXAMAKE_ERROR, &image, kMakeCreateFailed);
    return nullptr;
  }
  image.Width = width;
  image.Height = height;
  image.Pitch = pitch;
  image.State.FramesDeclared = frames;
  image.Queue.Interval = keyInterval;
  // The options are decimal digits: the last two are the scale mode, the hundreds digit selects
  // gray, and anything from 1000 up adds alpha. 1103 means scale mode 3, gray and alpha; a mode
  // above 7 falls back to 0.
  image.ScaleMode = options % 100;
  if (image.ScaleMode > 7) image.ScaleMode = 0;
  if ((options / 100) % 10) image.Planes.Flags |= kVideoGray;
  if (options / 1000) image.Planes.Flags |= kVideoAlpha;
  image.RateNum = rateNum;
  image.RateDen = rateDen;
  image.TrackCount = trackCount;
  // Limits the window to between 2 and kBudgetWindowMax frames. The comparison is made signed, so
  // a negative batch gives 2 instead of turning into a huge count.
  image.Queue.Size = batch > s32(kBudgetWindowMax) ? kBudgetWindowMax : batch <= 2 ? 2 : u32(batch);
  image.Planes.LumaWidth = sizes.LumaWidth;
  image.Planes.LumaHeight = sizes.LumaHeight;
  image.Planes.ChromaWidth = sizes.ChromaWidth;
  image.Planes.ChromaHeight = sizes.ChromaHeight;

  // Plan every buffer; the total is checked in 64 bits first so that no size wraps.
  const u64 luma = u64(sizes.LumaWidth) * sizes.LumaHeight;
  const u64 chroma = u64(sizes.ChromaWidth) * sizes.ChromaHeight;
  for (u32 p = 0; p < 4; ++p) {
    const bool isLuma = p == 0 || p == 3;
    const u64 plane = isLuma ? luma : chroma;
    const u32 w = isLuma ? sizes.LumaWidth : sizes.ChromaWidth;
    const u32 hgt = isLuma ? sizes.LumaHeight : sizes.ChromaHeight;
    // The writer never needs more than its worst case; small planes need more than 11/10.
    u64 capacity = plane * 11 / 10;
    if (PlaneWriteMaxBytes(w, hgt) > capacity) capacity = PlaneWriteMaxBytes(w, hgt);
    image.OutputCapacity[p] = u32((capacity + 3) & ~u64(3));
  }
  // One set of four planes takes 2 * (luma + chroma), as alpha is as large as luma. The 3 sets
  // beyond the window are Previous and the two reference sets, so a window of 8 needs 11. Too
  // large a total leaves h null and ends in the out-of-memory path.
  const u64 total = 4 * (u64(frames) + 1) + (u64(image.Queue.Size) + 3) * 2 * (luma + chroma) +
                    u64(image.OutputCapacity[0]) + image.OutputCapacity[1] +
                    image.OutputCapacity[2] + image.OutputCapacity[3] +
                    u64(sizeof(MakeTrackState)) * trackCount + 64 * (4ull * 70 + trackCount + 8);
  VexaMakeRecord* h = nullptr;
  if (total <= kMakeMaxBlockBytes) {
    MemPlanFor(&image.Index, u32(4 * (u64(frames) + 1)));
    for (u32 i = 0; i < image.Queue.Size; ++i) {
      MemPlanFor(&image.Queue.Slots[0][i], u32(luma));
      MemPlanFor(&image.Queue.Slots[1][i], u32(chroma));
      MemPlanFor(&image.Queue.Slots[2][i], u32(chroma));
      MemPlanFor(&image.Queue.Slots[3][i], u32(luma));
    }
    for (u32 p = 0; p < 4; ++p) {
      const u32 bytes = u32(p == 0 || p == 3 ? luma : chroma);
      MemPlanFor(&image.Queue.Previous[p], bytes);
      MemPlanFor(&image.References[0][p], bytes);
      MemPlanFor(&image.References[1][p], bytes);
      MemPlanFor(&image.Outputs[p], image.OutputCapacity[p]);
    }
    if (trackCount) MemPlanFor(&image.Tracks, u32(sizeof(MakeTrackState) * trackCount));
    MemPlanFor(&image.CostRoom, u32(sizeof(FrameCostRoom)));
    h = static_cast<VexaMakeRecord*>(MemCommit(sizeof(VexaMakeRecord)));
  }
  if (h) {
    memcpy(h, &image, sizeof(image));
    h->FileMutex = SyncMutexCreate();
    h->Pool = FanOutPoolCreate();  // without it each fan-out makes its own threads
  }
  bool tracksOk = h && h->FileMutex;
  if (tracksOk) {
    memset(h->Index, 0, 4 * (size_t(frames) + 1));
    if (trackCount) memset(h->Tracks, 0, sizeof(MakeTrackState) * trackCount);
    for (u32 p = 0; p < 4; ++p) {
      const size_t bytes = size_t(p == 0 || p == 3 ? luma : chroma);
      memset(h->Queue.Previous[p], 0, bytes);
      memset(h->References[0][p], 0, bytes);
      memset(h->References[1][p], 0, bytes);
    }
    h->Queue.Countdown = s32(keyInterval);
    for (u32 t = 0; t < trackCount && tracksOk; ++t)
      tracksOk = MakeTrackInit(&tracks[t], &h->Tracks[t], frames, rateNum, rateDen) != 0;
  }
  if (!tracksOk) {
    MakeReport(status, VEXAMAKE_ERROR, nullptr, kMakeOutOfMemory);
    // Closed through the stack copy, because h is null when the block could not be taken. The file
    // must be closed before its temporary name is cleaned up.
    QORFileClose(image.File);
    MakeFinishOutput(name, image.Temp, false, status, nullptr);
    if (h) {
      for (u32 t = 0; t < trackCount; ++t) MemFree(h->Tracks[t].Encoder);
      if (h->FileMutex) SyncMutexClose(h->FileMutex);
      FanOutPoolDestroy(h->Pool);
      MemFree(h);
    }
    return nullptr;
  }
  WriteHeader(h);
  for (u32 p = 0; p < 4; ++p) PlaneTuningStart(&h->Tuning[p], p);
  // Callers get the address of State, and the exported functions cast it back to the record, so
  // State must remain the first member.
  return &h->State;
}

extern "C" void QORAPI VexaMakePutVideo(VexaMakeHandle handle, u32 budget, u32 maximum, u32 key,
                                        const void* pixels) {
  VexaMakeRecord* h = reinterpret_cast<VexaMakeRecord*>(handle);
  if (!h || !pixels || h->Cancel || h->State.Error) return;
  // Frames beyond the declared number are dropped silently. The test comes before the conversion
  // and keeps the index, sized for the declared frames plus one, from being overrun.
  if (h->State.FramesWritten + h->Queue.Queued >= h->State.FramesDeclared) return;
  ConvertIntoQueue(h, static_cast<const u8*>(pixels));
  QueueFrame(h, budget, maximum, key);
}

extern "C" u32 QORAPI VexaMakeFlush(VexaMakeHandle handle) {
  VexaMakeRecord* h = reinterpret_cast<VexaMakeRecord*>(handle);
  if (!h) return 0;
  // Waits at most 250 ms, so a caller is not held up for long while a frame is being written; 0
  // then means that nothing was flushed.
  if (SyncMutexTakeFirst(&h->FileMutex, 1, kMakeFlushWaitMs) != 0) return 0;
  const bool ok = RewriteAndFlushLocked(h);
  UnlockAndReport(h, !ok);
  return ok ? 1 : 0;
}

extern "C" u64 QORAPI VexaMakeClose(VexaMakeHandle handle, u32 abort) {
  VexaMakeRecord* h = reinterpret_cast<VexaMakeRecord*>(handle);
  if (!h) return 0;
  if (!abort && !h->State.Error) {
    // Frames are still queued here when the caller delivered fewer than declared. After a cancel
    // they are dropped, but the frames already written are still finished below.
    if (!h->Cancel && h->Queue.Queued) CompressQueued(h, true);
    FileLock(h);
    // The error flag is tested again because compressing the rest of the queue may have set it;
    // the rewrite is then skipped and nothing new is reported.
    UnlockAndReport(h, !h->State.Error && !RewriteAndFlushLocked(h));
  }
  for (u32 t = 0; t < h->TrackCount; ++t) MemFree(h->Tracks[t].Encoder);
  FileLock(h);
  // Read while the file is still open, since the handle is gone after the close. A failed close
  // counts as a write error unless the caller is aborting anyway.
  const u64 size = QORFileSize(h->File);
  const bool closed = QORFileClose(h->File) != 0;
  h->File = nullptr;
  UnlockAndReport(h, !abort && !closed);
  // A file that failed is found before the old target is touched: it stays, the temporary file
  // goes, and no file was written.
  const bool written = !abort && !h->State.Error;
  // Needs the file closed, and the record still alive for its names and for the status callback;
  // the mutex, pool and memory are therefore released afterwards.
  MakeFinishOutput(h->Target, h->Temp, written, h->Status, h);
  SyncMutexClose(h->FileMutex);
  FanOutPoolDestroy(h->Pool);
  FrameScratchFree(&h->Scratch);
  memset(h, 0, sizeof(*h));
  MemFree(h);
  return written ? size : 0;
}

extern "C" u32 QORAPI VexaMakeSetMaxCPUs(u32 threads) {
  const u32 previous = FanOutThreads();
  // A count outside the range, such as 0, changes nothing, so it serves to ask for the current
  // setting.
  if (threads >= 1 && threads <= kFanOutMaxThreads) FanOutSetThreads(threads);
  return previous;
}
