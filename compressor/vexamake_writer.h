// The compressor handle and the file writer behind the exported functions of include/vexamake.h:
// the window of queued frames, the division of the byte budget among them, the frame packets,
// the frame index and the header rewrites. The mixer reuses the track set-up and the audio
// packet writer.
#ifndef COMPRESSOR_VEXAMAKE_WRITER_H
#define COMPRESSOR_VEXAMAKE_WRITER_H

#include "compressor/budget_window.h"
#include "compressor/encoder_records.h"
#include "compressor/fanout.h"
#include "compressor/frame_encoder.h"
#include "compressor/make_output.h"
#include "foundations/audio_encoder.h"
#include "qor_types.h"
#include "qorutil.h"
#include "vexamake.h"

enum : u32 {
  kMakeWindowMax = kBudgetWindowMax,
  kMakeFileBuffer = 131072,
  kMakeRewriteBytes = 200000,
  kMakeRewriteMs = 60000,
  kMakeFlushWaitMs = 250,
};

// The largest block a handle or a mix may take (the allocator counts in 32 bits).
const u64 kMakeMaxBlockBytes = 0xF0000000u;

// One audio track while it is compressed. Totals are 64-bit: hours of sound pass 4 GB of PCM.
struct MakeTrackState {
  u32 TrackId;
  u32 SampleRate;
  u32 BitsPerSample;
  u32 Channels;
  u64 PcmTotal;         // 16-bit bytes, halved for 8-bit tracks; starts at 45
  u64 CompressedTotal;  // starts at 10
  u32 Format;           // AudioTrackFormat
  u32 MaxDecodedBytes;
  u32 LookAheadBytes;   // 0.75 s of 16-bit PCM
  u32 BytesPerSecond;
  u64 Expected;  // PCM bytes still expected
  u64 Consumed;
  u32 Quality;
  AudioEncoder* Encoder;
  u32 LeadingSilence;
  void* UserData;
  void* SavedUserData;
  VexaMakePcmCallback Callback;
  VexaMakePcmCallback SavedCallback;
};

struct VexaMakeRecord {
  VexaMakeState State;  // what callers read
  char Target[kMakeNameBytes];
  char Temp[kMakeNameBytes];
  u32 Width, Height, RateNum, RateDen;
  u32* Index;  // FramesDeclared + 1 entries
  ptrdiff_t Pitch;
  MakeTrackState* Tracks;
  u32 TrackCount;
  u32 ScaleMode;
  QORFileHandle* File;
  BudgetWindow Queue;        // the queued frames and the sharing of the budget
  BudgetPlanes Planes;       // the padded plane sizes and the file's video flags kVideoGray, kVideoAlpha
  FrameCostRoom* CostRoom;   // the estimate's band histograms
  u32 ReferenceSet;
  u8* References[2][4];
  u8* Outputs[4];
  u32 OutputCapacity[4];
  u32 LargestPacket;
  u32 Cancel;
  u32 WriteErrorReported;  // the first write error has gone to the status callback
  PlaneTuning Tuning[4];
  VexaMakeStatusCallback Status;
  u64 NextRewriteBytes;
  u32 NextRewriteTime;
  void* FileMutex;  // all file work of the handle happens under it
  FanOutPool* Pool;  // the analyses' worker threads, kept from frame to frame
  FrameScratch Scratch;  // the frame encoder's scratch, kept from frame to frame
};

// Progress at level 1 (frame -1 for a frame's sub-steps); a non-zero answer cancels.
void MakeProgress(VexaMakeRecord* h, s32 frame, const char* text);

// Fills a track state from the caller's description; 0 when its encoder could not be made.
u32 MakeTrackInit(const VexaMakeAudioTrack* track, MakeTrackState* state, u32 frames, u32 rateNum,
                  u32 rateDen);

// Writes one AudioPacket of the track for frame `frame` (0-based); its size including the
// PacketSize word, or 0 when it wrote only a zero PacketSize.
u32 MakeWriteAudioPacket(QORFileHandle* file, MakeTrackState* track, u32 frame, u32 rateNum,
                         u32 rateDen, void* source);

// Encodes queued frame k into the plane output buffers with `budget` bytes; 0 on failure.
u32 MakeEncodeFrame(VexaMakeRecord* h, u32 k, u64 budget, u32 sizes[4]);

// Test hook: called after each frame is encoded with the reconstruction of its planes (Y, Cr,
// Cb, alpha; padded sizes, pitch = width) and the byte budget it was encoded with, in the order
// the frames are written.
typedef void (*MakeReconstructionHook)(void* context, const VexaMakeRecord* h,
                                       const u8* const planes[4], u64 budget);
void MakeSetReconstructionHook(MakeReconstructionHook hook, void* context);

#endif
