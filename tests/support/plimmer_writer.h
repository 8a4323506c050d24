// Test-only writer of Plimmer files: frames as runs of blocks (or as pictures it turns into runs),
// palettes and PCM. The video trees are built with the tools' own 16-bit Huffman encoder, DPCM
// audio with the compressed sound writer's coder, transform audio through the audio encoder.
#ifndef TESTS_SUPPORT_PLIMMER_WRITER_H
#define TESTS_SUPPORT_PLIMMER_WRITER_H

#include <string>
#include <vector>

#include "plimmer/plim_format.h"
#include "qor_types.h"

// One run of blocks as the video bits hold it.
struct PlimTestRun {
  u32 Type = kPlimBlockSolid;
  u32 RunIndex = 0;  // into kPlimRunTable
  u32 Colour = 0;    // solid runs
  u32 SubMode = kPlimFullPlain;  // full runs of version-4 files
  // The values of the blocks in bitstream order: mono colour pair then map per block; full
  // PlimFullValues(SubMode) values per block. Blocks a run drops at the frame's end have none.
  std::vector<u16> Values;
};

struct PlimTestFrame {
  std::vector<u8> PaletteChunk;  // the whole chunk (first byte the length / 4); empty: none
  std::vector<PlimTestRun> Runs;
  bool RawVideo = false;  // use VideoBytes as the video part instead of coding Runs
  std::vector<u8> VideoBytes;
  std::vector<std::vector<u8>> Pcm;  // per track; an empty one gives no chunk
  std::vector<std::vector<u8>> RawChunks;  // per track, when not empty: the chunk as it stands
};

struct PlimTestMovie {
  bool Version4 = false;
  u32 Width = 16;
  u32 Height = 16;
  s32 FrameTime = -6667;
  u32 FileFlags = 0;
  u32 TrackFormats[kPlimTrackCount] = {};
  u32 TransformLevel = 30;
  // The frames; with kPlimFileRingFrame the last one is the ring frame.
  std::vector<PlimTestFrame> Frames;
};

// The file's bytes. The tree sizes in the header leave each tree three spare cells.
std::vector<u8> BuildPlimFile(const PlimTestMovie& movie);

// Runs that code an 8-bit picture (width x height indices, whole blocks only), blocks equal to
// the previous picture's (when given) as void. Blocks of one colour are solid, of two mono, else
// full; in version 4 full blocks take the double or half form when their rows allow it. Runs of
// one type (and colour) are joined and cut into lengths of the run table.
std::vector<PlimTestRun> PlimRunsFromPicture(const u8* picture, const u8* previous, u32 width, u32 height,
                                             bool version4);
// Splits a number of blocks into run lengths of the table, longest first.
std::vector<u32> PlimRunIndices(u32 blocks);

// A palette chunk that turns `previous` into `next` (256 colours of three 6-bit components):
// unchanged colours kept, the others set; padded to a multiple of 4.
std::vector<u8> PlimPaletteChunk(const u8* previous6, const u8* next6);

// The Huffman-coded DPCM data of one chunk (bits padded to a byte), lossless, through the
// compressed sound writer's coder.
std::vector<u8> PlimDpcmCode(const std::vector<u8>& pcm, bool stereo, bool sixteen);

#endif
