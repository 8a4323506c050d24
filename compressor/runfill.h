// RunFill blocks: flattening scan-ordered samples into groups of near-equal values, and the
// runs the block is coded with.
#ifndef COMPRESSOR_RUNFILL_H
#define COMPRESSOR_RUNFILL_H

#include "qor_types.h"

// What a sweep over tolerances of one block's samples can share: the spread of every run of up
// to 16 samples from every start and the set of ranks (by value) of the samples before each
// position (both made on the first call), and from every start met so far the median of its
// last group. The ranks are each sample's own, so the samples from `start` to `end` have the
// ranks of the set before `end` less those of the set before `start`; a group's median is read
// off that set's middle bits. RunCacheClear before a new block.
struct RunFlattenCache {
  u32 Ready;              // Spread, RanksBefore and ValueOfRank hold the block's
  u8 MedianLength[64];    // the length of the group from each start whose median Median holds
  u8 Spread[64][16];      // largest minus smallest of samples start .. start + k (within the block)
  u8 ValueOfRank[64];     // ranks: by value, equal values by position: 0 .. 63, each once
  u64 RanksBefore[65];    // bit r set when the sample of rank r lies before the position
  u8 Median[64];
};
void RunCacheClear(RunFlattenCache* cache);

// Splits the 64 samples from the start into groups of at most 16 whose spread (largest minus
// smallest) stays within `tolerance` and gives each sample its group's median. *smallestBreak
// receives the smallest spread that ended a group (256 when no group was ended by its spread).
void RunFlatten(u8 out[64], const u8 samples[64], u32 tolerance, u32* smallestBreak,
                RunFlattenCache* cache);
// The same, one sample at a time and without a cache: the model the cached form must match.
void RunFlattenModel(u8 out[64], const u8 samples[64], u32 tolerance, u32* smallestBreak);

// One run of the RunFill coding: repeat (one colour for `length` positions) or singles.
struct RunFillRun {
  u8 Start;
  u8 Length;  // 1..16
  u8 Repeat;
};

// Splits flattened samples into runs as the bitstream codes them. Returns the number of runs;
// *lastAlone is 1 when position 63 is left over and coded as a lone colour.
u32 RunFillSplit(const u8 flat[64], RunFillRun runs[64], u32* lastAlone);

// Rate (bits x 256) of coding the flattened samples as runs: each repeat run costs
// rcol + rrun + 256, each run of singles length x rcol + rrun + 256, a lone last sample rcol.
s32 RunRate(u32 rcol, const u8 flat[64], u32 rrun);
// The same priced over the runs of RunFillSplit: the model RunRate must match.
s32 RunRateModel(u32 rcol, const u8 flat[64], u32 rrun);

// The scan of the 16 with the least roughness (sum over consecutive positions of |difference|,
// plus 1 for each non-zero difference, plus 1), the first on ties.
u32 RunChooseScan(const u8 block[64]);
// The same, one scan position at a time: the model RunChooseScan must match.
u32 RunChooseScanModel(const u8 block[64]);

// Gathers the 64 samples of a row-major block in the order of scan `scan`.
void RunGatherScan(u8 out[64], const u8 block[64], u32 scan);
// Puts scan-ordered samples back into row-major order.
void RunScatterScan(u8 block[64], const u8 scanned[64], u32 scan);

#endif
