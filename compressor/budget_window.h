// The look-ahead window of a compression: the queued frames' planes, budgets, maxima, key flags
// and cost estimates, and the division of the byte budget among them as each frame is compressed
// (the byte balance carried from frame to frame, the audio reserve, the floor of the plane
// estimates). The file writer (compressor/vexamake.cpp) owns one per handle and does the file
// work through a sink; the arithmetic has no file in it, so that other programs run the same
// sharing and get the same frames (bench/vexamake_bench.cpp does so natively).
#ifndef COMPRESSOR_BUDGET_WINDOW_H
#define COMPRESSOR_BUDGET_WINDOW_H

#include "compressor/encoder_records.h"
#include "compressor/fanout.h"
#include "compressor/frame_encoder.h"
#include "qor_types.h"

const u32 kBudgetWindowMax = 64;

// What the window's planes look like: padded sizes and the file's video flags (kVideoGray,
// kVideoAlpha of decoder/vexa_format.h).
struct BudgetPlanes {
  u32 LumaWidth, LumaHeight, ChromaWidth, ChromaHeight;
  u32 Flags;
};

struct BudgetWindow {
  u32 Size;  // the most frames queued, 2..64
  u32 Interval;  // key-frame interval, 0 for none
  s32 Countdown;  // frames left to the next forced key frame
  u32 Queued;
  u32 Budgets[kBudgetWindowMax];
  u32 Maxima[kBudgetWindowMax];
  u32 Keys[kBudgetWindowMax];
  u32 Costs[kBudgetWindowMax];  // each queued frame's estimate, made when it was queued
  s64 Balance;  // bytes the written frames came in under their budgets (negative: over)
  u8* Slots[kFramePlanes][kBudgetWindowMax];  // Y, Cr, Cb, alpha of each queued frame
  u8* Previous[kFramePlanes];  // source planes of the last compressed frame
};

// floor(a * b / c) without overflow (c non-zero; ~0 when the quotient does not fit).
u64 MakeMulDiv(u64 a, u64 b, u64 c);

// Whether a plane takes part in a file with these flags.
bool BudgetPlanePresent(const BudgetPlanes& planes, u32 plane);

// A plane of the frame encoder's job with its size and presence; the caller adds the buffers.
FrameEncodePlane BudgetEncodePlane(const BudgetPlanes& planes, u32 plane);

// Queues the frame whose planes were converted into slot w->Queued: its budget, maximum and key
// flag (requested, forced by the interval, or the file's first frame when nothing is written
// yet), then its cost estimate against the frame before it. The owner compresses the window
// once it is full (Queued == Size) or the last frame declared is queued.
void BudgetWindowQueue(BudgetWindow* w, const BudgetPlanes& planes, u32 budget, u32 maximum,
                       u32 request, bool nothingWritten, FrameCostRoom* room, FanOutPool* pool);

// Twice the estimated bytes of the block types of a frame: no frame is given less.
u64 BudgetTuningFloor(const BudgetPlanes& planes, const PlaneTuning tuning[kFramePlanes]);

// What the owner of a window does for each frame it is given to compress.
enum BudgetFrameResult {
  kBudgetFrameWritten,  // written; go on
  kBudgetFrameLast,     // written; compress no more this time (a cancel)
  kBudgetFrameStopped,  // not written; compress no more (the file is full or failed)
  kBudgetFrameFailed,   // not written; the window stays as it is (out of memory)
};
struct BudgetFrameSink {
  void* Context;
  // Before frame k's allocation is made (its index entry, progress); may be null.
  void (*Begin)(void* context, u32 k);
  // Bytes the audio of the frames still queued will take (framesLeft of them, this one included).
  u64 (*AudioReserve)(void* context, u32 framesLeft);
  // Brings the plane estimates up to date for the frame; gives the planes' tuning records.
  const PlaneTuning* (*Tuning)(void* context);
  // Encodes and writes queued frame k with `allocation` bytes; *packetBytes the bytes written.
  BudgetFrameResult (*Encode)(void* context, u32 k, u64 allocation, u64* packetBytes);
};

// Compresses the oldest queued frame, or every queued frame when `last`, sharing the bytes
// available (the balance and every queued frame's budget) by the frames' cost estimates, then
// moves the window on by the frames it was to compress (also after a stop). False when a frame
// failed (the window is then left as it was).
bool BudgetWindowCompress(BudgetWindow* w, const BudgetPlanes& planes, bool last,
                          const BudgetFrameSink& sink);

#endif
