// The conversion drivers of the copy to buffer: they walk a rectangle of a decoded PlaneSet
// two source rows at a time and call a family's main and edge routines, which convert into one
// destination pixel format.
//
// Everything a conversion reads and advances lives in a CopyState on the caller's stack, and
// the tables are immutable after their first build, so conversions on different threads do
// not disturb each other. Only the strategy votes (which lead-in and which 2x-tall step are
// faster on this machine) are shared; they influence speed and which pixels the integer edge
// routines convert, nothing else.
#ifndef PRESENTATION_COPY_DRIVER_H
#define PRESENTATION_COPY_DRIVER_H

#include <atomic>

#include "decoder/copy_flags.h"
#include "decoder/planes.h"
#include "presentation/yuv_tables.h"
#include "qor_types.h"

struct CopyState;

// Converts 4 x groups source pixels of both rows of the current row pair.
typedef void (*CopyMainRoutine)(CopyState* s, u32 groups);
// Converts count pixels of the upper row, starting at source column x.
typedef void (*CopyEdgeOneRow)(CopyState* s, u32 x, u32 count);
// Converts count (> 0) pixels of both rows starting at column x; returns x + count.
typedef u32 (*CopyEdgeTwoRow)(CopyState* s, u32 count, u32 x);

struct CopyMainSlot {
  u32 UnitShift;  // 2: any number of groups; 3: an even number
  CopyMainRoutine Routine;
};

enum CopyMainSlotIndex {
  kSlotColourEven = 0,
  kSlotColourOdd,
  kSlotGray,
  kSlotWideColourEven,
  kSlotWideColourOdd,
  kSlotWideGray,
  kMainSlots
};

struct CopyEdgePair {
  CopyEdgeOneRow OneRow;
  CopyEdgeTwoRow TwoRow;
};

enum CopyEdgeIndex {
  kEdgeColour = 0,
  kEdgeGray,
  kEdgeWideColour,
  kEdgeWideGray,
  kEdgeTallColour,
  kEdgeTallGray,
  kEdgeBothColour,
  kEdgeBothGray,
  kEdgePairs
};

// Vote of the lead-in of each row pair: the main span either starts at an even source x
// (parity) or at a destination x that is a multiple of 4 (align4). An undecided vote times
// one row pair with each in turn; 17 more parity wins or 16 more align4 wins decide it, and a
// decision is renewed after about 2048 converted rows.
struct AlignVote {
  u32 Decided;       // 0 or 1
  u32 Parity;        // the choice in force: 1 parity, 0 align4
  u32 Votes;         // 0..31, 16 on a fresh vote; low favours parity
  u32 Align4Cycles;  // the last timing of the align4 lead-in
  u32 Rows;          // rows converted since the decision
};

// Vote of the 2x-tall step: a row converted twice (direct) or once into scratch rows and
// copied (scratch). An undecided vote restarts with every copy; 33 more scratch wins or 32
// more direct wins decide it.
struct TallVote {
  u32 Decided;       // 0 or 1
  u32 Scratch;       // decided: 1 scratch, 0 direct; undecided: the step timed next
  u32 Votes;         // 0..63, 32 on a fresh vote; low favours scratch
  u32 DirectCycles;  // the last timing of the direct step
  u32 Rows;
};

// Shared homes of the votes (relaxed atomics: a lost update only costs a vote).
struct AlignStrategyState {
  std::atomic<u32> Decided{0}, Parity{0}, Votes{0}, Align4Cycles{0}, Rows{0}, Started{0};
};
struct TallStrategyState {
  std::atomic<u32> Decided{0}, Scratch{0}, Votes{0}, DirectCycles{0}, Rows{0};
};

enum { kTallWords = 8, kAlignWords = 8 };

// One per family of destination formats.
struct CopyRoutineTable {
  u32 BytesPerPixel;
  u32 WritesAlpha;  // the family reads the alpha plane
  // Used instead of this table when the planes have no alpha plane (alpha families only).
  const CopyRoutineTable* WithoutAlpha;
  // 16-bit families: the DestFormat whose layout the family always writes (4:4:4:4 or
  // 5:5:5:1), or 0 for the layout the copy flags name.
  u32 LayoutFormat;
  CopyMainSlot IntegerSet[kMainSlots];
  CopyMainSlot MmxSet[kMainSlots];    // SSE2 forms of the MMX-era routines
  CopyMainSlot ModelSet[kMainSlots];  // scalar lane-exact model of MmxSet (tests)
  // The SSSE3 and AVX2 forms: Routine null where the level has none of its own.
  CopyMainSlot Ssse3Set[kMainSlots];
  CopyMainSlot Avx2Set[kMainSlots];
  TallStrategyState* Tall;    // kTallWords
  AlignStrategyState* Align;  // kAlignWords
  CopyEdgePair Edges[kEdgePairs];
};

struct CopyState {
  u8* OutRow0;
  u8* OutRow1;
  const u8* LumaRow0;
  const u8* LumaRow1;
  const u8* ChromaA;  // read as Cb
  const u8* ChromaB;  // read as Cr
  const u8* AlphaRow0;
  const u8* AlphaRow1;
  ptrdiff_t RowStep;  // a 2x-tall step writes its second line this far below the first
  CopyMainRoutine StepEven, StepOdd;
  CopyMainRoutine TallMainEven, TallMainOdd;  // behind a 2x-tall step
  CopyEdgeOneRow EdgeOneRow;
  CopyEdgeTwoRow EdgeTwoRow;
  u32 UnitShift, UnitPixels;
  u32 OutPixelBytes;  // bytes one source pixel becomes on one line
  const YuvTables* Tables;
  const Layout16* Layout;
  // Strategies.
  AlignStrategyState* AlignHome;
  AlignVote Align;
  u32 AlignTiming;
  u64 AlignMark;
  TallStrategyState* TallHome;
  TallVote Tall;
  u32 TallTiming;  // a 2x-tall vote runs in this call
  CopyMainRoutine TallTimedDirectEven, TallTimedDirectOdd;
  // Scratch rows of the scratch 2x-tall step.
  void** ScratchHome;
  void* ScratchOwned;
  u8* Scratch0;
  u8* Scratch1;
  u32 ScratchBytes;
};

// One copy of a rectangle of decoded planes into a buffer through a family's routines.
// Coordinates are decoded-plane pixels; Pitch may be negative. Scratch, when not null, holds the
// block of the scratch rows between calls (a Movie's CopyScratch, freed with MemFree); otherwise
// a block is taken for the call when needed.
struct CopyJob {
  const CopyRoutineTable* Table;
  u8* Dest;
  u32 DestX, DestY;
  ptrdiff_t Pitch;
  const PlaneSet* Planes;
  u32 SrcX, SrcY, Width, Height;
  u32 CopyFlags;
  void** Scratch;
};

// The drivers: the whole rectangle, or only its 16 x 16 blocks the changed-block map marks
// (and the remainders right of and below the whole blocks in full).
void ConvBlitRect(const CopyJob& job);
void ConvBlitChanged(const CopyJob& job, const u8* changedBlockMap, u32 blocksPerRow);

// Builds the tables, probes the tick counter and remembers a 16-bit layout (exported by
// qorutil).
extern "C" void QORAPI YUV_init(u32 destFormat);

// The tick counter that times the strategies. Tests replace it; null restores the
// processor's time-stamp counter. available = 0 makes the copy behave as on a machine whose
// counter cannot be read (no timing: align4 lead-ins and scratch 2x-tall steps).
typedef u64 (*CopyTickSource)();
void CopySetTickSourceForTest(CopyTickSource source, int available);
// 1 when the counter can be read, -1 when not, 0 before the first YUV_init.
s32 CopyTickState();

// Which implementation of the MMX-era routines the copies use: the scalar model, or the
// SSE2, SSSE3 or AVX2 forms. The best the processor offers is chosen on first use;
// CopySelectSimd forces a level (tests and benchmarks); one above CopyBestSimd is lowered to it.
enum CopySimd { kSimdModel = 0, kSimdSse2 = 1, kSimdSsse3 = 2, kSimdAvx2 = 3 };
void CopySelectSimd(CopySimd simd);
CopySimd CopySelectedSimd();
CopySimd CopyBestSimd();

// The main routine a level uses for a slot of the table: its own form, else the form of the
// next lower level that has one (the SSE2 form at the bottom).
const CopyMainSlot* CopySlotFor(const CopyRoutineTable* table, u32 slot, CopySimd simd);

// Puts every strategy word of the table back to its start.
void CopyResetStrategies(const CopyRoutineTable* table);

// The 2x-tall steps (used by the families' tables through the drivers only).
void ConvTallDirect(CopyState* s, u32 groups);
void ConvTallDirectOdd(CopyState* s, u32 groups);
void ConvTallScratch(CopyState* s, u32 groups);
void ConvTallScratchOdd(CopyState* s, u32 groups);

#endif
