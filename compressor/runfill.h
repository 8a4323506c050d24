// RunFill blocks: flattening scan-ordered samples into groups of near-equal values, and the
// runs the block is coded with.
#ifndef COMPRESSOR_RUNFILL_H
#define COMPRESSOR_RUNFILL_H

#include "qor_types.h"

// What a sweep over tolerances of one block's samples can share: the spread of every run of up
// to 16 samples from every start and each sample's rank among the block's (both made on the
// first call), and from every start met so far the set of its group's ranks. A sweep's
// tolerances rise, so a group from a given start only grows, one rank bit per sample; a
// group's median is read off the set's middle bits. RunCacheClear before a new block.
struct RunFlattenCache {
  u32 Ready;              // Spread, Rank and ValueOfRank hold the block's
  u8 SortedLength[64];    // how many samples from each start Ranks holds
  u8 Spread[64][16];      // largest minus smallest of samples start .. start + k (within the block)
  u8 Rank[64];            // by value, equal values by position: 0 .. 63, each once
  u8 ValueOfRank[64];
  u64 Ranks[64];          // bit r set when the group from the start holds the sample of rank r
  u8 Median[64];          // the median of that group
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
