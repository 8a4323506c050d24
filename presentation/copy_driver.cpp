/*
 * Converts a rectangle of decoded planes into an output buffer two source rows at a time, either
 * whole or only where a block map reports changes. Each call keeps its working state in a
 * CopyState on the stack: PrepareSources settles planes and table, ConvSetup picks the step and
 * edge routines, and the loops set row pointers and run them. ConvFinish has to follow ConvSetup,
 * since it writes the strategy votes back and frees a scratch block taken for the call. Votes,
 * tick source and SIMD level are shared between calls through relaxed atomics; a call works on its
 * own copy of the votes.
 */
#include "presentation/copy_driver.h"

#include <string.h>

#include "decoder/allocator.h"
#include "decoder/cpu_features.h"
#include "decoder/mmx_check.h"

#if defined(__i386__) || defined(__x86_64__)
#include <x86intrin.h>
#define COPY_X86 1
#endif

namespace {

const u32 kRenewRows = 2048;  // a decided strategy is voted on again after this many rows
const u32 kAlignFreshVotes = 16, kAlignMaxVotes = 31;
const u32 kTallFreshVotes = 32, kTallMaxVotes = 63;

std::atomic<CopyTickSource> g_tickSource{nullptr};
std::atomic<s32> g_tickState{0};
// Holds a CopySimd value, or -1 until a level is forced or first asked for.
std::atomic<s32> g_simd{-1};

// Callers only subtract two readings, so the unit and the starting point of the source do not
// matter.
u64 ReadTicks() {
  CopyTickSource source = g_tickSource.load(std::memory_order_relaxed);
  if (source) return source();
#if defined(COPY_X86)
  return __rdtsc();
#else
  return 0;
#endif
}

s32 ProbeTicks() { return CpuFeaturesGet().Tsc ? 1 : -1; }

// Probes on first use. Threads that see 0 at the same time each probe and store their own result,
// so no lock is taken.
s32 TickState() {
  s32 state = g_tickState.load(std::memory_order_relaxed);
  if (state == 0) {
    state = ProbeTicks();
    g_tickState.store(state, std::memory_order_relaxed);
  }
  return state;
}

bool IsWide(u32 mode) { return ScaleModeDoublesWidth(mode); }
// The modes whose rows go through a 2x-tall step (the interlaced ones skip the lines between).
bool IsTall(u32 mode) { return mode == kScaleModeTall || mode == kScaleModeBoth; }
// The modes that write each source row on one line and leave the line below it alone.
bool LeavesLineBetween(u32 mode) {
  return mode == kScaleModeTallInterlaced || mode == kScaleModeWideInterlaced;
}

// ---- Strategy votes: loaded into the CopyState for one call, stored back at its end.

void LoadAlign(CopyState* s, AlignStrategyState* home) {
  // The fields are loaded one by one, so a store from another thread can leave a mixture of two
  // votes here. That affects only which lead-in is chosen.
  s->AlignHome = home;
  AlignVote& v = s->Align;
  v.Decided = home->Decided.load(std::memory_order_relaxed) ? 1 : 0;
  v.Parity = home->Parity.load(std::memory_order_relaxed) ? 1 : 0;
  v.Votes = home->Votes.load(std::memory_order_relaxed);
  // AlignUpdate steps Votes one at a time between 0 and kAlignMaxVotes, so a larger value is
  // replaced by the fresh count.
  if (v.Votes > kAlignMaxVotes) v.Votes = kAlignFreshVotes;
  v.Align4Cycles = home->Align4Cycles.load(std::memory_order_relaxed);
  v.Rows = home->Rows.load(std::memory_order_relaxed);
  // A zeroed home would read as Votes 0, one parity win away from a decision. Started tells that
  // state from a real count of 0 and begins the vote at 16.
  if (!home->Started.load(std::memory_order_relaxed)) {
    v = AlignVote{0, 0, kAlignFreshVotes, 0, 0};
  }
}

void StoreAlign(const CopyState* s) {
  AlignStrategyState* home = s->AlignHome;
  if (!home) return;
  const AlignVote& v = s->Align;
  home->Decided.store(v.Decided, std::memory_order_relaxed);
  home->Parity.store(v.Parity, std::memory_order_relaxed);
  home->Votes.store(v.Votes, std::memory_order_relaxed);
  home->Align4Cycles.store(v.Align4Cycles, std::memory_order_relaxed);
  home->Rows.store(v.Rows, std::memory_order_relaxed);
  home->Started.store(1, std::memory_order_relaxed);
}

// Once per call: a decision is renewed after kRenewRows rows, otherwise it counts the rows.
void AlignBookkeeping(CopyState* s, u32 height) {
  // The test comes before the count, so a decision can outlive the limit by one call: 2000 rows
  // plus a call of 480 gives 2480, and the next call starts a new vote.
  AlignVote& v = s->Align;
  if (!v.Decided) return;
  if (v.Rows >= kRenewRows) {
    v = AlignVote{0, 0, kAlignFreshVotes, 0, 0};
  } else {
    v.Rows += height;
  }
}

// The lead-in of one row pair: parity or align4 pixels through the two-row edge routine.
u32 AlignLeadIn(CopyState* s, u32 parity, u32 align4) {
  // Equal lead-ins would time the same work twice, so they are not put to the vote. While a
  // 2x-tall vote runs, the lead-in stays untimed and v.Parity does not change, so the two timings
  // do not overlap.
  AlignVote& v = s->Align;
  if (s->TallTiming || parity == align4) return v.Parity ? parity : align4;
  if (TickState() != 1) return align4;
  if (v.Decided) return v.Parity ? parity : align4;
  // Opens a measurement that AlignUpdate closes after the tail, so the figure covers lead-in, main
  // span and tail of one row pair. Only the total tells which lead-in pays off.
  s->AlignTiming = 1;
  s->AlignMark = ReadTicks();
  return v.Parity ? parity : align4;
}

void AlignUpdate(CopyState* s) {
  if (!s->AlignTiming) return;
  s->AlignTiming = 0;
  // The subtraction is done in 64 bits and then cut to 32, which is enough for the span of one row
  // pair.
  u32 cycles = (u32)(ReadTicks() - s->AlignMark);
  AlignVote& v = s->Align;
  if (!v.Parity) {
    v.Align4Cycles = cycles;  // the parity lead-in is timed next
    v.Parity = 1;
    return;
  }
  // Wins cancel each other and a tie counts for align4. From 16, sixteen net parity wins reach 0
  // and the next one decides; fifteen net align4 wins reach 31 and the next one decides. After an
  // undecided round Parity returns to 0, so align4 is timed again.
  if (cycles < v.Align4Cycles) {
    if (v.Votes == 0) {
      v = AlignVote{1, 1, 0, 0, 0};
    } else {
      v.Votes -= 1;
      v.Parity = 0;
    }
  } else if (v.Votes >= kAlignMaxVotes) {
    v = AlignVote{1, 0, kAlignMaxVotes, 0, 0};
  } else {
    v.Votes += 1;
    v.Parity = 0;
  }
}

// No Started flag is needed here: a zeroed home reads as undecided, and TallStrategySelect
// replaces an undecided vote with a fresh one before timing.
void LoadTall(CopyState* s, TallStrategyState* home) {
  s->TallHome = home;
  TallVote& v = s->Tall;
  v.Decided = home->Decided.load(std::memory_order_relaxed) ? 1 : 0;
  v.Scratch = home->Scratch.load(std::memory_order_relaxed) ? 1 : 0;
  v.Votes = home->Votes.load(std::memory_order_relaxed);
  if (v.Votes > kTallMaxVotes) v.Votes = kTallFreshVotes;
  v.DirectCycles = home->DirectCycles.load(std::memory_order_relaxed);
  v.Rows = home->Rows.load(std::memory_order_relaxed);
}

void StoreTall(const CopyState* s) {
  TallStrategyState* home = s->TallHome;
  // ConvSetup leaves TallHome null for modes without a 2x-tall step, so their calls leave the tall
  // votes untouched.
  if (!home) return;
  const TallVote& v = s->Tall;
  home->Decided.store(v.Decided, std::memory_order_relaxed);
  home->Scratch.store(v.Scratch, std::memory_order_relaxed);
  home->Votes.store(v.Votes, std::memory_order_relaxed);
  home->DirectCycles.store(v.DirectCycles, std::memory_order_relaxed);
  home->Rows.store(v.Rows, std::memory_order_relaxed);
}

void TallUseDirect(CopyState* s) {
  s->StepEven = ConvTallDirect;
  s->StepOdd = ConvTallDirectOdd;
}

void TallUseScratch(CopyState* s) {
  s->StepEven = ConvTallScratch;
  s->StepOdd = ConvTallScratchOdd;
}

void TallTimedEven(CopyState* s, u32 groups);
void TallTimedOdd(CopyState* s, u32 groups);

// Needs Scratch0 and the loaded vote, so EnsureScratch and LoadTall must run first. The two early
// returns leave the vote as loaded, without counting rows.
void TallStrategySelect(CopyState* s, u32 height) {
  if (!s->Scratch0) {  // no scratch rows: the direct step needs none
    TallUseDirect(s);
    return;
  }
  if (TickState() != 1) {
    TallUseScratch(s);
    return;
  }
  TallVote& v = s->Tall;
  if (v.Decided && v.Rows < kRenewRows) {
    v.Rows += height;
    if (v.Scratch) TallUseScratch(s); else TallUseDirect(s);
    return;
  }
  v = TallVote{0, 0, kTallFreshVotes, 0, 0};  // the direct step is timed first
  s->StepEven = TallTimedEven;
  s->StepOdd = TallTimedOdd;
  // Keeps AlignLeadIn from timing as well until TallStrategyUpdate reaches a decision.
  s->TallTiming = 1;
}

// Takes the timing of the step just run. A direct timing is only remembered; the scratch timing
// that follows is compared with it and moves the vote, a tie counting for direct. On a decision
// the step pointers are replaced at once, so the remaining row pairs of the same call run without
// the timing wrapper.
void TallStrategyUpdate(CopyState* s, u32 cycles) {
  TallVote& v = s->Tall;
  if (!v.Scratch) {
    v.DirectCycles = cycles;
    v.Scratch = 1;
    return;
  }
  if (cycles < v.DirectCycles) {
    if (v.Votes == 0) {
      v = TallVote{1, 1, 0, 0, 0};
      TallUseScratch(s);
      s->TallTiming = 0;
      return;
    }
    v.Votes -= 1;
  } else {
    if (v.Votes >= kTallMaxVotes) {
      v = TallVote{1, 0, kTallMaxVotes, 0, 0};
      TallUseDirect(s);
      s->TallTiming = 0;
      return;
    }
    v.Votes += 1;
  }
  v.Scratch = 0;
}

// ---- 2x-tall steps.

void TallDirectWith(CopyState* s, u32 groups, CopyMainRoutine main) {
  u8* out0 = s->OutRow0;
  u8* out1 = s->OutRow1;
  const u8* luma0 = s->LumaRow0;
  const u8* luma1 = s->LumaRow1;
  const u8* chromaA = s->ChromaA;
  const u8* chromaB = s->ChromaB;
  const u8* alpha0 = s->AlphaRow0;
  const u8* alpha1 = s->AlphaRow1;
  main(s, groups);
  u8* next0 = s->OutRow0;
  u8* next1 = s->OutRow1;
  s->LumaRow0 = luma0;
  s->LumaRow1 = luma1;
  s->ChromaA = chromaA;
  s->ChromaB = chromaB;
  s->AlphaRow0 = alpha0;
  s->AlphaRow1 = alpha1;
  s->OutRow0 = out0 + s->RowStep;
  s->OutRow1 = out1 + s->RowStep;
  main(s, groups);
  // The second pass left the outputs on the lower lines. They go back to the end of the first
  // pass, where the tail edge routine continues.
  s->OutRow0 = next0;
  s->OutRow1 = next1;
}

// Converts each row once into scratch memory and copies it to both of its output lines, so the
// destination is written only by memcpy.
void TallScratchWith(CopyState* s, u32 groups, CopyMainRoutine main) {
  u8* out0 = s->OutRow0;
  u8* out1 = s->OutRow1;
  s->OutRow0 = s->Scratch0;
  s->OutRow1 = s->Scratch1;
  main(s, groups);
  // The routine's own advance gives the byte count, so it needs no knowledge of the pixel format.
  // Both rows receive the same number of pixels.
  size_t bytes = (size_t)(s->OutRow0 - s->Scratch0);
  memcpy(out0, s->Scratch0, bytes);
  memcpy(out0 + s->RowStep, s->Scratch0, bytes);
  memcpy(out1, s->Scratch1, bytes);
  memcpy(out1 + s->RowStep, s->Scratch1, bytes);
  s->OutRow0 = out0 + bytes;
  s->OutRow1 = out1 + bytes;
}

void TallTimedWith(CopyState* s, u32 groups, CopyMainRoutine main) {
  u64 start = ReadTicks();
  // The choice is read before TallStrategyUpdate flips it, so the cycles are credited to the step
  // that ran.
  if (s->Tall.Scratch) TallScratchWith(s, groups, main); else TallDirectWith(s, groups, main);
  TallStrategyUpdate(s, (u32)(ReadTicks() - start));
}

void TallTimedEven(CopyState* s, u32 groups) { TallTimedWith(s, groups, s->TallMainEven); }
void TallTimedOdd(CopyState* s, u32 groups) { TallTimedWith(s, groups, s->TallMainOdd); }

// ---- Scratch rows: a block of {capacity, pad} then two rows of capacity bytes.

const u32 kScratchHeader = 32;

u32 ScratchCapacity(void* block) {
  u32 capacity;
  memcpy(&capacity, block, sizeof capacity);
  return capacity;
}

// Reuses the caller's block when it is large enough and otherwise replaces it. Without a caller's
// block the new one goes to ScratchOwned, which ConvFinish frees.
void EnsureScratch(CopyState* s, u32 rowBytes) {
  // Rounds up to a multiple of 32, so 400 bytes become 416. With the 32-byte header, both rows
  // then have the same alignment modulo 32 as the block itself.
  u32 capacity = (rowBytes + 31) & ~31u;
  void** home = s->ScratchHome ? s->ScratchHome : &s->ScratchOwned;
  if (!*home || ScratchCapacity(*home) < capacity) {
    // The old contents are never needed again, so the block is released before the larger one is
    // requested. Clearing the pointer keeps a failed allocation from leaving a dangling home.
    MemFree(*home);
    *home = nullptr;
    // Bounds the total of header and two rows to 0x7FFFFFFF, so the size sum cannot wrap.
    if (capacity <= (0x7FFFFFFFu - kScratchHeader) / 2) *home = MemAlloc(kScratchHeader + 2 * capacity);
    if (*home) memcpy(*home, &capacity, sizeof capacity);
  }
  if (!*home) {
    // Null scratch rows are not an error: TallStrategySelect answers them with the direct step.
    s->Scratch0 = s->Scratch1 = nullptr;
    s->ScratchBytes = 0;
    return;
  }
  // A reused block may be larger than asked for. The second row is placed by the stored capacity,
  // not by the rounded request.
  capacity = ScratchCapacity(*home);
  s->Scratch0 = (u8*)*home + kScratchHeader;
  s->Scratch1 = s->Scratch0 + capacity;
  s->ScratchBytes = capacity;
}

// Selects the routines, the strategy words and the scratch rows for one call. pitch is the
// output pitch between consecutive source rows; the 2x-tall modes double it.
void ConvSetup(CopyState* s, const CopyRoutineTable* t, ptrdiff_t* pitch, u32 width, u32 flags,
               u32 height, bool gray) {
  // Taken before the 2x-tall modes double the pitch: RowStep reaches the second line of the same
  // source row, the doubled pitch reaches the next source row.
  s->RowStep = *pitch;
  s->TallTiming = 0;
  const bool mmx = MmxPresent() && !(flags & kCopyNoMmx);
  const u32 mode = ScaleModeOf(flags);
  const bool wide = IsWide(mode), tall = IsTall(mode);
  const u32 evenSlot = gray ? (wide ? kSlotWideGray : kSlotGray) : (wide ? kSlotWideColourEven : kSlotColourEven);
  // Gray rows read no chroma, so an odd starting column needs no routine of its own.
  const u32 oddSlot = gray ? evenSlot : u32(wide ? kSlotWideColourOdd : kSlotColourOdd);
  const CopyMainSlot* even = mmx ? CopySlotFor(t, evenSlot, CopySelectedSimd()) : &t->IntegerSet[evenSlot];
  const CopyMainSlot* odd = mmx ? CopySlotFor(t, oddSlot, CopySelectedSimd()) : &t->IntegerSet[oddSlot];
  // The loop uses one group mask for both steps, so the stricter of the two units applies.
  s->UnitShift = even->UnitShift > odd->UnitShift ? even->UnitShift : odd->UnitShift;
  s->UnitPixels = 1u << s->UnitShift;
  s->OutPixelBytes = t->BytesPerPixel * (wide ? 2 : 1);
  u32 edge = tall ? (wide ? kEdgeBothColour : kEdgeTallColour) : (wide ? kEdgeWideColour : kEdgeColour);
  // Relies on CopyEdgeIndex placing each gray pair directly after its colour pair.
  if (gray) edge += 1;
  s->EdgeOneRow = t->Edges[edge].OneRow;
  s->EdgeTwoRow = t->Edges[edge].TwoRow;
  // Each combination of wide, gray and MMX votes in its own word, because their timings are not
  // comparable. Wide colour with MMX is word 5; the highest is 7, within the 8 words of each
  // array.
  const u32 word = (wide ? 4 : 0) + (gray ? 2 : 0) + (mmx ? 1 : 0);
  LoadAlign(s, &t->Align[word]);
  if (tall) {
    LoadTall(s, &t->Tall[word]);
    EnsureScratch(s, s->OutPixelBytes * width);
    s->TallMainEven = even->Routine;
    s->TallMainOdd = odd->Routine;
    *pitch *= 2;
    TallStrategySelect(s, height);
  } else {
    s->TallHome = nullptr;
    s->StepEven = even->Routine;
    s->StepOdd = odd->Routine;
  }
}

void ConvFinish(CopyState* s) {
  StoreAlign(s);
  StoreTall(s);
  // Only a block taken for this call is freed; one held through ScratchHome stays for the next
  // call.
  if (s->ScratchOwned) MemFree(s->ScratchOwned);
  s->ScratchOwned = nullptr;
}

// Where a conversion reads: the planes as the flags ask for them.
struct CopySources {
  const u8* Luma;
  const u8* Alpha;
  const u8* ChromaA;
  const u8* ChromaB;
  // Alpha has no pitch of its own here: SetSourceRows steps it by LumaPitch, so both planes must
  // share one pitch.
  ptrdiff_t LumaPitch, ChromaAPitch, ChromaBPitch;
  bool Gray;
};

bool PrepareSources(const PlaneSet* planes, u32 flags, const CopyRoutineTable** table,
                    CopySources* src) {
  const Plane& y = planes->Planes[kPlaneY];
  const Plane& c1 = planes->Planes[kPlaneChroma1];
  const Plane& c2 = planes->Planes[kPlaneChroma2];
  const Plane& a = planes->Planes[kPlaneAlpha];
  if (!y.Data) return false;
  const bool hasAlpha = a.Present && a.Data;
  // Replaces the caller's table, so anything taken from the table, such as BytesPerPixel, must be
  // read after this call. A table with WritesAlpha needs a non-null WithoutAlpha for planes that
  // lack alpha.
  if ((*table)->WritesAlpha && !hasAlpha) *table = (*table)->WithoutAlpha;
  src->Luma = y.Data;
  src->Alpha = hasAlpha ? a.Data : nullptr;
  if ((flags & kCopyAlphaAsPicture) && hasAlpha) {
    src->Luma = a.Data;
    src->Alpha = y.Data;
  }
  src->LumaPitch = y.Pitch;
  const bool swap = (flags & kCopySwapChroma) != 0;
  // ChromaA is read as Cb and normally comes from the second chroma plane; the swap flag exchanges
  // the two, pitches included.
  const Plane& pa = swap ? c1 : c2;
  const Plane& pb = swap ? c2 : c1;
  src->ChromaA = pa.Data;
  src->ChromaB = pb.Data;
  src->ChromaAPitch = pa.Pitch;
  src->ChromaBPitch = pb.Pitch;
  // Planes without chroma (a gray file) can only be shown gray.
  src->Gray = (flags & kCopyGray) || !pa.Data || !pb.Data;
  return true;
}

// Makes one step skip every other source row. Alpha follows because it shares LumaPitch.
void DoubleSourcePitches(CopySources* src) {
  src->LumaPitch *= 2;
  src->ChromaAPitch *= 2;
  src->ChromaBPitch *= 2;
}

// Points the sources at row r (and r + 1 when two rows remain) of the source rectangle.
void SetSourceRows(CopyState* s, const CopySources& src, u32 r, u32 x, bool two) {
  // Chroma has half the resolution in both directions: row 5, column 7 uses chroma row 2, column
  // 3. Both rows of a pair share one chroma row, which holds only if a pair starts at an even r.
  const ptrdiff_t luma = (ptrdiff_t)r * src.LumaPitch + x;
  s->LumaRow0 = src.Luma + luma;
  // With a single row left, the second pointer repeats the first, so it never points past the
  // rectangle.
  s->LumaRow1 = two ? s->LumaRow0 + src.LumaPitch : s->LumaRow0;
  if (src.Alpha) {
    s->AlphaRow0 = src.Alpha + luma;
    s->AlphaRow1 = two ? s->AlphaRow0 + src.LumaPitch : s->AlphaRow0;
  } else {
    s->AlphaRow0 = s->AlphaRow1 = nullptr;
  }
  if (!src.Gray) {
    s->ChromaA = src.ChromaA + (ptrdiff_t)(r / 2) * src.ChromaAPitch + x / 2;
    s->ChromaB = src.ChromaB + (ptrdiff_t)(r / 2) * src.ChromaBPitch + x / 2;
  } else {
    s->ChromaA = s->ChromaB = nullptr;
  }
}

// How many output lines one converted source row covers.
u32 LinesPerRow(u32 mode) {
  return (mode == kScaleModeNone || mode == kScaleModeWide || mode == kScaleModeOff) ? 1 : 2;
}

}  // namespace

void ConvTallDirect(CopyState* s, u32 groups) { TallDirectWith(s, groups, s->TallMainEven); }
void ConvTallDirectOdd(CopyState* s, u32 groups) { TallDirectWith(s, groups, s->TallMainOdd); }
void ConvTallScratch(CopyState* s, u32 groups) { TallScratchWith(s, groups, s->TallMainEven); }
void ConvTallScratchOdd(CopyState* s, u32 groups) { TallScratchWith(s, groups, s->TallMainOdd); }

// Converts an odd first row alone, then row pairs, then a last single row. With SrcY 3 and Height
// 6 that is row 3, pairs 4-5 and 6-7, and row 8.
void ConvBlitRect(const CopyJob& job) {
  u8* const dest = job.Dest;
  const u32 destX = job.DestX, destY = job.DestY;
  const ptrdiff_t pitch = job.Pitch;
  const PlaneSet* const planes = job.Planes;
  const u32 srcX = job.SrcX, width = job.Width, copyFlags = job.CopyFlags;
  u32 srcY = job.SrcY, height = job.Height;
  const CopyRoutineTable* table = job.Table;
  if (!dest || !planes || !table || width == 0 || height == 0) return;
  CopySources src;
  if (!PrepareSources(planes, copyFlags, &table, &src)) return;
  const u32 mode = ScaleModeOf(copyFlags);
  ptrdiff_t outPitch = pitch;
  if (mode == kScaleModeInterlaced) {
    // Only every other row is converted and written two lines apart: SrcY 10 and Height 20 become
    // row 5 and 10 rows. A height of 1 becomes 0 and nothing is drawn.
    srcY /= 2;
    height /= 2;
    DoubleSourcePitches(&src);
    outPitch *= 2;
  }
  if (height == 0) return;

  // The lead-in aligns the main span to a destination x that is a multiple of 4 counted from a
  // 4-byte boundary below the destination.
  const u32 bpp = table->BytesPerPixel;
  const u32 misalign = (u32)((uintptr_t)dest & 3);
  u32 alignX = destX;
  if (bpp == 2 && misalign == 2) alignX += 1;
  // At 3 bytes a pixel, the address modulo 4 is misalign - x, so x must equal misalign modulo 4.
  // With misalign 1 and DestX 1, alignX is 4 and no lead-in is needed; the address is 1 + 3 = 4.
  if (bpp == 3 && misalign != 0) alignX += 4 - misalign;

  // DestY counts single output lines, so the caller's pitch is used, not outPitch. The signed
  // casts keep a negative pitch working.
  u8* out = dest + (ptrdiff_t)destY * pitch + (ptrdiff_t)destX * bpp;
  if (LeavesLineBetween(mode)) outPitch *= 2;

  CopyState s;
  // ConvSetup does not set ScratchOwned or AlignTiming; both must start as zero, or EnsureScratch
  // and AlignUpdate would act on garbage.
  memset(&s, 0, sizeof s);
  s.Tables = YuvTablesGet();
  s.Layout = Layout16ForFlags(table->LayoutFormat ? table->LayoutFormat : copyFlags);
  s.ScratchHome = job.Scratch;
  ConvSetup(&s, table, &outPitch, width, copyFlags, height, src.Gray);

  u32 r = srcY, line = 0, remaining = height;
  // An odd row is the lower half of its chroma pair. Converting it alone lets the pairs that
  // follow start on even rows.
  if (r & 1) {
    SetSourceRows(&s, src, r, srcX, false);
    s.OutRow0 = out;
    s.OutRow1 = out;
    s.EdgeOneRow(&s, srcX, width);
    r += 1;
    line += 1;
    remaining -= 1;
  }
  AlignBookkeeping(&s, height);
  const u32 parity = (srcX & 1) < width ? (srcX & 1) : width;
  // Pixels up to the next multiple of 4: alignX 5 gives 3. Both lead-ins are capped at the width
  // so a narrow rectangle is not overrun.
  const u32 align4 = ((0u - alignX) & 3) < width ? ((0u - alignX) & 3) : width;
  // Units of 4 pixels allow any group count; units of 8 give the mask ~1 and so an even count.
  const u32 groupMask = ~((s.UnitPixels >> 2) - 1);
  while (remaining >= 2) {
    SetSourceRows(&s, src, r, srcX, true);
    s.OutRow0 = out + (ptrdiff_t)line * outPitch;
    s.OutRow1 = s.OutRow0 + outPitch;
    const u32 lead = AlignLeadIn(&s, parity, align4);
    // The edge routine advances the row pointers, so the main step continues where it stopped. It
    // requires a count above 0, hence the test.
    const u32 x = lead ? s.EdgeTwoRow(&s, lead, srcX) : srcX;
    const u32 rest = width - lead;
    // With width 23, lead 1 and an even-count mask, rest is 22, groups go from 5 to 4, and 16
    // pixels leave a tail of 6.
    const u32 groups = (rest / 4) & groupMask;
    // An odd x starts on the second pixel of a chroma pair and needs the odd step. The pointers
    // are read from the state for each pair, so a tall decision takes effect on the next one.
    if (groups) ((x & 1) ? s.StepOdd : s.StepEven)(&s, groups);
    const u32 tail = rest - 4 * groups;
    if (tail) s.EdgeTwoRow(&s, tail, x + 4 * groups);
    AlignUpdate(&s);
    r += 2;
    line += 2;
    remaining -= 2;
  }
  if (remaining == 1) {
    SetSourceRows(&s, src, r, srcX, false);
    s.OutRow0 = out + (ptrdiff_t)line * outPitch;
    s.OutRow1 = s.OutRow0;
    s.EdgeOneRow(&s, srcX, width);
  }
  ConvFinish(&s);
}

void ConvBlitChanged(const CopyJob& job, const u8* map, u32 blocksPerRow) {
  u8* const dest = job.Dest;
  const u32 destX = job.DestX, destY = job.DestY;
  const ptrdiff_t pitch = job.Pitch;
  const PlaneSet* const planes = job.Planes;
  const u32 srcX = job.SrcX, srcY = job.SrcY, width = job.Width, height = job.Height;
  const u32 copyFlags = job.CopyFlags;
  const CopyRoutineTable* const table = job.Table;
  if (!dest || !planes || !table || !map || width == 0 || height == 0) return;
  CopySources src;
  const CopyRoutineTable* used = table;
  if (!PrepareSources(planes, copyFlags, &used, &src)) return;
  const u32 mode = ScaleModeOf(copyFlags);
  const bool wide = IsWide(mode);
  // In interlaced mode a band of 16 converted rows spans 32 source rows, and so two rows of the
  // map.
  const u32 mapRowsPerBand = mode == kScaleModeInterlaced ? 2 : 1;
  u32 rowY = srcY, rows = height;
  ptrdiff_t outPitch = pitch;
  if (mode == kScaleModeInterlaced) {
    rowY /= 2;
    rows /= 2;
    DoubleSourcePitches(&src);
    outPitch *= 2;
  }
  u8* out = dest + (ptrdiff_t)destY * pitch + (ptrdiff_t)destX * used->BytesPerPixel;
  if (LeavesLineBetween(mode)) outPitch *= 2;

  const u32 bands = rows / 16;
  const u32 blocks = width / 16;
  if (bands && blocks) {
    CopyState s;
    memset(&s, 0, sizeof s);
    s.Tables = YuvTablesGet();
    s.Layout = Layout16ForFlags(used->LayoutFormat ? used->LayoutFormat : copyFlags);
    s.ScratchHome = job.Scratch;
    // A span is at most 32 pixels wide, so scratch rows for 32 pixels are enough whatever the
    // rectangle's width.
    ConvSetup(&s, used, &outPitch, 32, copyFlags, rows, src.Gray);
    // SrcX and SrcY are expected to be multiples of 16, since a map entry is found by division
    // while the spans start exactly at them.
    const u8* mapRow = map + (size_t)(srcY / 16) * blocksPerRow + srcX / 16;
    auto changed = [&](u32 j) {
      // Captures mapRow by reference and so follows it from band to band. The second map row is
      // read only in interlaced mode.
      return mapRow[j] != 0 || (mapRowsPerBand == 2 && mapRow[j + blocksPerRow] != 0);
    };
    auto span = [&](u32 band, u32 px, u32 pixels) {
      for (u32 pair = 0; pair < 8; ++pair) {
        const u32 line = band * 16 + pair * 2;
        SetSourceRows(&s, src, rowY + line, srcX + px, true);
        s.OutRow0 = out + (ptrdiff_t)line * outPitch + (ptrdiff_t)px * s.OutPixelBytes;
        s.OutRow1 = s.OutRow0 + outPitch;
        // Spans start at multiples of 16 from SrcX and hold 4 or 8 groups, which suits either unit
        // size, so no lead-in, tail or odd step is used.
        s.StepEven(&s, pixels / 4);
      }
    };
    for (u32 band = 0; band < bands; ++band) {
      u32 j = 0;
      for (; j + 2 <= blocks; j += 2) {
        const bool first = changed(j), second = changed(j + 1);
        // Two changed neighbours are converted as one 32-pixel span, which halves the number of
        // step calls.
        if (first && second) span(band, j * 16, 32);
        else if (first) span(band, j * 16, 16);
        else if (second) span(band, j * 16 + 16, 16);
      }
      if (j < blocks && changed(j)) span(band, j * 16, 16);
      mapRow += (size_t)blocksPerRow * mapRowsPerBand;
    }
    // Comes before the remainder jobs, so they load the votes this call has just stored.
    ConvFinish(&s);
  }

  // The remainders right of the last whole block and below the last whole band are always
  // converted in full.
  const u32 doneWidth = blocks * 16;
  if (width > doneWidth) {
    // Built from the original job, because ConvBlitRect does its own alpha and interlace handling
    // and expects unhalved source coordinates.
    CopyJob right = job;
    right.DestX = destX + doneWidth * (wide ? 2 : 1);
    right.SrcX = srcX + doneWidth;
    right.Width = width - doneWidth;
    ConvBlitRect(right);
  }
  // Counted in source rows: an interlaced height of 70 gives 35 converted rows, 2 bands and 64
  // rows done, leaving 6 for the job below.
  const u32 doneRows = bands * 16 * mapRowsPerBand;
  if (height > doneRows) {
    CopyJob below = job;
    below.DestY = destY + bands * 16 * LinesPerRow(mode);
    below.SrcY = srcY + doneRows;
    below.Height = height - doneRows;
    ConvBlitRect(below);
  }
}

extern "C" void QORAPI YUV_init(u32 destFormat) {
  YuvTablesGet();
  TickState();
  Layout16Select(destFormat);
}

void CopySetTickSourceForTest(CopyTickSource source, int available) {
  g_tickSource.store(source, std::memory_order_relaxed);
  // A null source with available set stores 0, so the next TickState probes the processor again.
  g_tickState.store(source ? (available ? 1 : -1) : (available ? 0 : -1), std::memory_order_relaxed);
}

s32 CopyTickState() { return g_tickState.load(std::memory_order_relaxed); }

CopySimd CopyBestSimd() {
  const CpuFeatures& cpu = CpuFeaturesGet();
  if (cpu.Avx2) return kSimdAvx2;
  if (cpu.Ssse3) return kSimdSsse3;
  return kSimdSse2;
}

// The whole slot is returned, so UnitShift always belongs to the chosen routine. MmxSet is the
// last resort and is not tested for null, so it must fill every slot.
const CopyMainSlot* CopySlotFor(const CopyRoutineTable* t, u32 slot, CopySimd simd) {
  // A level without a form of its own for the slot uses the next lower level's.
  switch (simd) {
    case kSimdModel: return &t->ModelSet[slot];
    case kSimdAvx2:
      if (t->Avx2Set[slot].Routine) return &t->Avx2Set[slot];
      [[fallthrough]];
    case kSimdSsse3:
      if (t->Ssse3Set[slot].Routine) return &t->Ssse3Set[slot];
      [[fallthrough]];
    default: return &t->MmxSet[slot];
  }
}

void CopySelectSimd(CopySimd simd) {
  // A level the processor lacks would stop the program at its first instruction.
  const CopySimd best = CopyBestSimd();
  // The comparison relies on CopySimd being numbered from the lowest level to the highest.
  g_simd.store((s32)(simd > best ? best : simd), std::memory_order_relaxed);
}

CopySimd CopySelectedSimd() {
  s32 simd = g_simd.load(std::memory_order_relaxed);
  if (simd < 0) {
    simd = (s32)CopyBestSimd();
    g_simd.store(simd, std::memory_order_relaxed);
  }
  return (CopySimd)simd;
}

// A conversion still running stores its own votes when it ends and so overwrites the reset.
void CopyResetStrategies(const CopyRoutineTable* table) {
  for (u32 i = 0; i < kAlignWords; ++i) {
    AlignStrategyState& a = table->Align[i];
    a.Decided = 0; a.Parity = 0; a.Votes = 0; a.Align4Cycles = 0; a.Rows = 0; a.Started = 0;
  }
  for (u32 i = 0; i < kTallWords; ++i) {
    TallStrategyState& t = table->Tall[i];
    t.Decided = 0; t.Scratch = 0; t.Votes = 0; t.DirectCycles = 0; t.Rows = 0;
  }
}
