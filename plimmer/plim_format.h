// The Plimmer file format: the file header, the flag words, the frame record's pieces and the
// run table of the video bits. The reader, the test writer and the tools take every constant
// of the format from here.
//
// A file is, back to back: the PlimFileHeader, the frame size table (one u32 per frame), the
// frame type table (one byte per frame), the packed tree bits, then the frame records. With
// kPlimFileRingFrame the tables have one entry more than frames: the ring frame, which leads
// from the last frame back to frame 1. All values are little-endian.
#ifndef PLIMMER_PLIM_FORMAT_H
#define PLIMMER_PLIM_FORMAT_H

#include "qor_types.h"

const u32 kPlimTrackCount = 7;
const u32 kPlimTreeCount = 4;
const u32 kPlimHeaderBytes = 104;

struct PlimFileHeader {
  char Magic[4];  // "PLM2", or "PLM4" (full runs carry sub-mode bits)
  u32 Width;
  u32 Height;      // in a PlimMovie: doubled when the output is Y-interlaced or Y-doubled
  u32 FrameCount;  // the ring frame not counted
  s32 FrameTime;   // below 0: minus the duration in 1/100000 s; above 0: milliseconds
  u32 Flags;       // PlimFileFlags
  u32 TrackValues[kPlimTrackCount];  // not used by the reader
  u32 TreeBitsSize;                  // bytes of packed tree bits
  u32 TreeSizes[kPlimTreeCount];     // node-area bytes of the MMap, MClr, Full and Type trees
  u32 TrackFormats[kPlimTrackCount];  // PlimTrackFormat words, track 0 first
  u32 Unused;
};
static_assert(sizeof(PlimFileHeader) == kPlimHeaderBytes, "the header as stored");

// PlimFileFlags.
const u32 kPlimFileRingFrame = 1;
const u32 kPlimFileInterlaced = 2;
const u32 kPlimFileDoubled = 4;
const u32 kPlimFileYModeMask = kPlimFileInterlaced | kPlimFileDoubled;

// PlimTrackFormat.
const u32 kPlimTrackRateMask = 0xFFFFFF;
const u32 kPlimTrackCosine = 1u << 26;   // transform-coded, cosine variant (also with bit 27)
const u32 kPlimTrackFourier = 1u << 27;  // transform-coded, real-DFT variant
const u32 kPlimTrackTransform = kPlimTrackCosine | kPlimTrackFourier;
const u32 kPlimTrackStereo = 1u << 28;
const u32 kPlimTrack16Bit = 1u << 29;
const u32 kPlimTrackPresent = 1u << 30;
const u32 kPlimTrackCompressed = 1u << 31;  // without transform bits: Huffman-coded DPCM

// PlimOpenFlags.
const u32 kPlimOpenImage = 0x10;         // the source is a memory image of the whole file
const u32 kPlimOpenPresetTime = 0x80;    // the frame duration of the process-wide preset (none: 0)
const u32 kPlimOpenFillRing = 0x100;     // read ahead until the ring is full
const u32 kPlimOpenWholeFile = 0x200;    // read all frame data at open
const u32 kPlimOpenNeverSkip = 0x400;
const u32 kPlimOpenSimulateRate = 0x800;  // the process-wide preset data rate (none: 0)
const u32 kPlimOpenHandle = 0x1000;      // the source is an open file handle at the movie's first byte
const u32 kPlimOpenTrack0 = 0x2000;      // 0x2000 << k: play track k (not offered; ignored)
const u32 kPlimOpenTrackMask = 0x7F << 13;
const u32 kPlimOpenInterlaced = 0x100000;  // also the movie's effective Y mode
const u32 kPlimOpenDoubled = 0x200000;
const u32 kPlimOpenNormalHeight = 0x300000;
const u32 kPlimOpenYModeMask = 0x300000;
const u32 kPlimOpenCallerMemory = 0x2000000;

// Frame size entries: the two low bits are flags the reader ignores.
const u32 kPlimFrameSizeMask = ~3u;
// Frame type bits: a palette chunk, and an audio chunk of track k at bit k + 1.
const u32 kPlimTypePalette = 1;
inline u32 PlimTypeTrackBit(u32 track) { return 2u << track; }

// Palette chunk: the first byte times 4 is the chunk's length; then entries from colour 0 up.
const u32 kPlimPaletteUnit = 4;
const u32 kPlimPaletteKeep = 0x80;  // 0x80 + n: n + 1 colours stay
const u32 kPlimPaletteCopy = 0x40;  // 0x40 + n, s: n + 1 colours copied from colour s on
const u32 kPlimPaletteColours = 256;
// A 6-bit component as the 8-bit value the reader keeps.
inline u8 PlimWidenComponent(u32 v) { return u8(((v & 63) << 2) | ((v & 63) >> 4)); }

// Audio chunk: u32 chunk size (this word and the padding included); compressed tracks then a
// u32 decoded size; the chunk is padded with zeros to a multiple of 4.
const u32 kPlimChunkHeadBytes = 4;
const u32 kPlimCompressedHeadBytes = 8;
const u32 kPlimChunkAlign = 4;

// The video bits: a type word per run, from the Type tree.
const u32 kPlimBlockMono = 0;
const u32 kPlimBlockFull = 1;
const u32 kPlimBlockVoid = 2;
const u32 kPlimBlockSolid = 3;
inline u32 PlimTypeWord(u32 blockType, u32 runIndex, u32 colour) {
  return blockType | (runIndex << 2) | (colour << 8);
}
const u32 kPlimRunIndexCount = 64;
extern const u32 kPlimRunTable[kPlimRunIndexCount];
// Sub-mode of a version-4 full run, read once before its first block.
const u32 kPlimFullPlain = 0;
const u32 kPlimFullDouble = 1;
const u32 kPlimFullHalf = 2;
// The values each full block takes from the Full tree in each sub-mode.
inline u32 PlimFullValues(u32 subMode) {
  return subMode == kPlimFullDouble ? 2 : subMode == kPlimFullHalf ? 4 : 8;
}

// The video trees, in the order the tree bits hold them, and their lookup widths.
const u32 kPlimTreeMap = 0;     // pixel maps of mono blocks
const u32 kPlimTreeColours = 1;  // colour pairs of mono blocks
const u32 kPlimTreeFull = 2;     // pixel pairs of full blocks
const u32 kPlimTreeType = 3;     // type words
extern const u32 kPlimLookupBits[kPlimTreeCount];

// The largest picture side the open accepts. A picture narrower or lower than a block (down to
// 0 by 0, a file of sound only) opens too: its frames draw nothing, its sound plays.
const u32 kPlimMaxSide = 16384;

#endif
