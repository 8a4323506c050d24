/*
 * Turns a described movie into the bytes of a Plimmer file, and pictures, palettes and PCM into
 * the runs and chunks that go into one. BuildPlimFile passes over the frames twice: the first pass
 * counts the values to be coded, then the trees are fixed and written, and the second pass codes
 * each frame with them. One memory handle takes the bits of the trees and of the frames, and its
 * bytes are taken off after each part. Each frame becomes a record of palette, track chunks and
 * video; the header goes together last because it needs the record sizes.
 */
#include "tests/support/plimmer_writer.h"

#include <assert.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "decoder/allocator.h"
#include "foundations/audio_encoder.h"
#include "foundations/huffman.h"
#include "media/sound_output/dpcm_coder.h"
#include "tests/support/memory_qorfile.h"

namespace {

// Low byte first: 12 gives 0C 00 00 00.
void Put32(std::vector<u8>& out, u32 v) {
  for (int i = 0; i < 4; i++) out.push_back(u8(v >> (8 * i)));
}

// Overwrites four bytes that must already be there; the chunk writers put a zero word first and
// set it once the length is known.
void Set32(std::vector<u8>& out, size_t at, u32 v) {
  for (int i = 0; i < 4; i++) out[at + i] = u8(v >> (8 * i));
}

void PadTo4(std::vector<u8>& out) {
  while (out.size() % 4) out.push_back(0);
}

// ---- Video.
struct VideoTrees {
  HuffEncoder* Tree[kPlimTreeCount];
  VideoTrees() {
    for (HuffEncoder*& t : Tree) {
      t = HuffOpen(0);
      HuffInitStats(t);
    }
  }
  ~VideoTrees() {
    for (HuffEncoder* t : Tree) HuffClose(t);
  }
  void SetOutput(QORFileHandle* h) {
    for (HuffEncoder* t : Tree) HuffSetOutput(t, h);
  }
  void NewFrame() {
    for (HuffEncoder* t : Tree) HuffInitLasts(t);
  }
};

// The colour enters the type word for solid runs only, so a Colour left in another kind of run
// does not change its symbol.
u32 TypeWordOf(const PlimTestRun& r) {
  return PlimTypeWord(r.Type, r.RunIndex, r.Type == kPlimBlockSolid ? r.Colour : 0);
}

// The tree of the i-th value of a run.
u32 TreeOfValue(const PlimTestRun& r, size_t i) {
  // Mono blocks give two values each, so even positions in the run are colour pairs and odd ones
  // are maps.
  if (r.Type == kPlimBlockMono) return i % 2 == 0 ? kPlimTreeColours : kPlimTreeMap;
  return kPlimTreeFull;
}

// Must feed the trees the same values in the same order as CodeFrame does, since the codes are
// built from these counts.
void CountFrame(VideoTrees& trees, const PlimTestFrame& f) {
  trees.NewFrame();
  for (const PlimTestRun& r : f.Runs) {
    HuffAddStat(trees.Tree[kPlimTreeType], TypeWordOf(r));
    for (size_t i = 0; i < r.Values.size(); i++) HuffAddStat(trees.Tree[TreeOfValue(r, i)], r.Values[i]);
  }
}

// One bit 1 for the double form; otherwise a 0 and then a second bit, 1 for half and 0 for plain.
void PutSubMode(QORFileHandle* h, u32 subMode) {
  if (subMode == kPlimFullDouble) {
    QORFilePutBits(h, 1, 1);
  } else {
    QORFilePutBits(h, 0, 1);
    QORFilePutBits(h, subMode == kPlimFullHalf ? 1 : 0, 1);
  }
}

std::vector<u8> CodeFrame(VideoTrees& trees, const PlimTestFrame& f, bool version4, QORFileHandle* h) {
  trees.SetOutput(h);
  trees.NewFrame();
  for (const PlimTestRun& r : f.Runs) {
    HuffEncode(trees.Tree[kPlimTreeType], TypeWordOf(r));
    // These bits go straight to the handle the trees write to, so they land between the run's type
    // code and its first value. They are not Huffman coded, which is why CountFrame has no
    // counterpart.
    if (version4 && r.Type == kPlimBlockFull) PutSubMode(h, r.SubMode);
    for (size_t i = 0; i < r.Values.size(); i++) HuffEncode(trees.Tree[TreeOfValue(r, i)], r.Values[i]);
  }
  std::vector<u8> bytes = MemoryQorFileTake(h);
  PadTo4(bytes);
  return bytes;
}

// ---- Audio.
struct TransformTrack {
  // Stays null for a track without transform audio.
  AudioEncoder* Encoder = nullptr;
  std::vector<u8> Stream;  // the track's whole PCM
  // Position in Stream, kept from one chunk to the next, so each chunk goes on where the encoder's
  // input last stopped.
  size_t Read = 0;
  ~TransformTrack() { MemFree(Encoder); }
};

// The length word counts itself and the padding: 5 bytes of PCM make 4 + 5 = 9, padded to 12, and
// the word holds 12.
std::vector<u8> PlainChunk(const std::vector<u8>& pcm) {
  std::vector<u8> c;
  Put32(c, 0);
  c.insert(c.end(), pcm.begin(), pcm.end());
  PadTo4(c);
  Set32(c, 0, u32(c.size()));
  return c;
}

std::vector<u8> DpcmChunk(const std::vector<u8>& pcm, u32 format) {
  std::vector<u8> c;
  Put32(c, 0);
  // The second word is the size of the PCM before coding; the first, set below, is the size of the
  // whole padded chunk.
  Put32(c, u32(pcm.size()));
  const std::vector<u8> coded = PlimDpcmCode(pcm, (format & kPlimTrackStereo) != 0, (format & kPlimTrack16Bit) != 0);
  c.insert(c.end(), coded.begin(), coded.end());
  PadTo4(c);
  Set32(c, 0, u32(c.size()));
  return c;
}

// Blocks until the bytes they account for reach the request; the encoder's input runs on
// through the track's sound (silence past its end).
std::vector<u8> TransformChunk(TransformTrack& t, u32 request, u32 level) {
  std::vector<u8> c;
  Put32(c, 0);
  Put32(c, 0);
  AudioEncoder* e = t.Encoder;
  u32 accounted = 0;
  // Read from the encoder and not set to true, because only a track's very first block fills the
  // whole input; a later chunk carries on with overlapping blocks.
  bool first = e->FirstBlock != 0;
  while (accounted < request) {
    const u32 room = first ? e->BlockBytes : e->BlockBytes - e->OverlapBytes;
    // After the first block the leading OverlapBytes of the input are left alone and only the rest
    // is filled.
    u8* into = e->Input + (first ? 0 : e->OverlapBytes);
    for (u32 i = 0; i < room; i++) into[i] = t.Read < t.Stream.size() ? t.Stream[t.Read++] : 0;
    const u8* data;
    u32 size, consumed;
    AudioEncPut(room, e, level, &data, &size, &consumed);
    c.insert(c.end(), data, data + size);
    accounted += consumed;
    first = false;
  }
  PadTo4(c);
  Set32(c, 0, u32(c.size()));
  // Whole blocks are coded, so this figure can be larger than the request.
  Set32(c, 4, accounted);
  return c;
}

// A binary tree with n leaves has 2n - 1 nodes; three cells are added and each takes 4 bytes. With
// 5 leaves that is (9 + 3) * 4 = 48. A tree without leaves has size 0.
u32 LeavesToTreeSize(u32 leaves) { return leaves ? (2 * leaves - 1 + 3) * 4 : 0; }

// The writer codes the values it is given. When the format cannot carry them it stops here, in
// every build, instead of writing a file that the reader rightly refuses: a tree the encoder
// refuses (a 16-bit tree must leave three values free for its escapes, and no code may pass 30
// bits), or four trees whose leaves together carry every value, which leaves the reader no
// inner-node marker.
[[noreturn]] void CannotCode(const std::string& why) {
  fprintf(stderr, "BuildPlimFile: %s\n", why.c_str());
  abort();
}

void CheckMarkerIsFree(HuffEncoder* const trees[kPlimTreeCount]) {
  std::vector<bool> carried(65536, false);
  carried[0] = true;  // escape leaves and absent trees count as 0
  for (u32 t = 0; t < kPlimTreeCount; t++) {
    const HuffEncoder* e = trees[t];
    for (u32 v = 0; v < 65536; v++) {
      // An escape's leaf does not carry the value whose number it uses, so that number is not
      // marked here. One value left unmarked by all trees is enough to return.
      const bool escape = v == e->Escapes[0] || v == e->Escapes[1] || v == e->Escapes[2];
      if (e->Lengths[v] != kHuffNoCode && !escape) carried[v] = true;
    }
  }
  for (bool c : carried)
    if (!c) return;
  CannotCode("the four video trees together carry every value: the reader has no marker");
}

struct BlockPixels {
  u8 P[4][4];
};

// Block coordinates count in blocks of 4 x 4 pixels, and the block must lie wholly inside the
// picture.
BlockPixels PixelsOf(const u8* picture, u32 width, u32 bx, u32 by) {
  BlockPixels b;
  for (u32 r = 0; r < 4; r++) memcpy(b.P[r], picture + size_t(by * 4 + r) * width + bx * 4, 4);
  return b;
}

bool SameBlock(const BlockPixels& a, const BlockPixels& b) { return memcmp(a.P, b.P, sizeof a.P) == 0; }

// One block's coding: its run key (type, colour, sub-mode) and values.
struct BlockCode {
  u32 Type, Colour, SubMode;
  std::vector<u16> Values;
};

u16 Pair(u32 lo, u32 hi) { return u16(lo | (hi << 8)); }

BlockCode CodeBlock(const BlockPixels& b, bool version4) {
  BlockCode c{kPlimBlockFull, 0, kPlimFullPlain, {}};
  // Distinct colours in order of first appearance, row by row, so colours[0] is the top left
  // pixel's; 16 is the most a block can have.
  u32 colours[16], n = 0;
  for (u32 r = 0; r < 4; r++) {
    for (u32 x = 0; x < 4; x++) {
      u32 i = 0;
      while (i < n && colours[i] != b.P[r][x]) i++;
      if (i == n) colours[n++] = b.P[r][x];
    }
  }
  if (n == 1) {
    c.Type = kPlimBlockSolid;
    c.Colour = colours[0];
    return c;
  }
  if (n == 2) {
    c.Type = kPlimBlockMono;
    // Bit 4 * row + column is set where the second colour stands. A block of 9s with a 7 at the
    // top left gives the pair 0x0907 and the map 0xFFFE.
    u32 map = 0;
    for (u32 r = 0; r < 4; r++)
      for (u32 x = 0; x < 4; x++)
        if (b.P[r][x] == colours[1]) map |= 1u << (4 * r + x);
    c.Values = {Pair(colours[0], colours[1]), u16(map)};
    return c;
  }
  const bool pairsOfRows = memcmp(b.P[0], b.P[1], 4) == 0 && memcmp(b.P[2], b.P[3], 4) == 0;
  // Looks at rows 0 and 2 only; that covers the block because it is used together with
  // pairsOfRows.
  const bool wide = b.P[0][0] == b.P[0][1] && b.P[0][2] == b.P[0][3] && b.P[2][0] == b.P[2][1] &&
                    b.P[2][2] == b.P[2][3];
  // Double is tested before half, as each block that fits double fits half too. Double takes 2
  // values, half 4 and plain 8.
  if (version4 && pairsOfRows && wide) {
    c.SubMode = kPlimFullDouble;
    c.Values = {Pair(b.P[0][0], b.P[0][2]), Pair(b.P[2][0], b.P[2][2])};
  } else if (version4 && pairsOfRows) {
    c.SubMode = kPlimFullHalf;
    for (u32 r = 0; r < 4; r += 2) {
      c.Values.push_back(Pair(b.P[r][2], b.P[r][3]));
      c.Values.push_back(Pair(b.P[r][0], b.P[r][1]));
    }
  } else {
    // Within a row the right-hand pair of pixels comes before the left-hand one.
    for (u32 r = 0; r < 4; r++) {
      c.Values.push_back(Pair(b.P[r][2], b.P[r][3]));
      c.Values.push_back(Pair(b.P[r][0], b.P[r][1]));
    }
  }
  return c;
}

}  // namespace

// Greedy: takes the longest table entry that still fits until no blocks remain. This relies on a
// table that rises with the index and starts at 1, so that the search ends at index 0 at the
// latest. Zero blocks give an empty list.
std::vector<u32> PlimRunIndices(u32 blocks) {
  std::vector<u32> out;
  while (blocks) {
    u32 i = kPlimRunIndexCount - 1;
    while (kPlimRunTable[i] > blocks) i--;
    out.push_back(i);
    blocks -= kPlimRunTable[i];
  }
  return out;
}

std::vector<PlimTestRun> PlimRunsFromPicture(const u8* picture, const u8* previous, u32 width, u32 height,
                                             bool version4) {
  std::vector<BlockCode> blocks;
  for (u32 by = 0; by < height / 4; by++) {
    for (u32 bx = 0; bx < width / 4; bx++) {
      const BlockPixels b = PixelsOf(picture, width, bx, by);
      if (previous && SameBlock(b, PixelsOf(previous, width, bx, by))) {
        blocks.push_back(BlockCode{kPlimBlockVoid, 0, 0, {}});
      } else {
        blocks.push_back(CodeBlock(b, version4));
      }
    }
  }
  std::vector<PlimTestRun> runs;
  for (size_t i = 0; i < blocks.size();) {
    // The blocks are one flat list, so a run may go on from the end of one block row into the
    // next.
    size_t j = i + 1;
    while (j < blocks.size() && blocks[j].Type == blocks[i].Type && blocks[j].Colour == blocks[i].Colour &&
           blocks[j].SubMode == blocks[i].SubMode)
      j++;
    // Runs on across the pieces of one stretch, so each piece takes the values of its own blocks.
    size_t next = i;
    for (u32 index : PlimRunIndices(u32(j - i))) {
      PlimTestRun r;
      r.Type = blocks[i].Type;
      r.Colour = blocks[i].Colour;
      r.SubMode = blocks[i].SubMode;
      r.RunIndex = index;
      for (u32 k = 0; k < kPlimRunTable[index]; k++, next++)
        r.Values.insert(r.Values.end(), blocks[next].Values.begin(), blocks[next].Values.end());
      runs.push_back(r);
    }
    i = j;
  }
  return runs;
}

std::vector<u8> PlimPaletteChunk(const u8* previous6, const u8* next6) {
  // Holds the place of the length byte. With all 256 colours changed the chunk is 1 + 768 bytes,
  // padded to 772, and its length in units of 4 is 193, which still fits a byte.
  std::vector<u8> c{0};
  for (u32 i = 0; i < kPlimPaletteColours;) {
    u32 same = 0;
    while (i + same < kPlimPaletteColours && same < 128 && memcmp(previous6 + 3 * (i + same), next6 + 3 * (i + same), 3) == 0)
      same++;
    if (same) {
      // One byte keeps 1 to 128 colours, stored as the count less one; two equal palettes take two
      // such bytes.
      c.push_back(u8(kPlimPaletteKeep + same - 1));
      i += same;
      continue;
    }
    for (u32 k = 0; k < 3; k++) c.push_back(u8(next6[3 * i + k] & 63));
    i++;
  }
  PadTo4(c);
  c[0] = u8(c.size() / kPlimPaletteUnit);
  return c;
}

std::vector<u8> PlimDpcmCode(const std::vector<u8>& pcm, bool stereo, bool sixteen) {
  const u32 trees = DpcmTreeCount(stereo, sixteen);
  const u32 frameBytes = (stereo ? 2 : 1) * (sixteen ? 2 : 1);
  HuffEncoder* encoders[kDpcmMaxTrees] = {};
  QORFileHandle* h = MemoryQorFileCreate();
  for (u32 t = 0; t < trees; t++) {
    encoders[t] = HuffOpen(1);
    HuffSetOutput(encoders[t], h);
  }
  // The sample count is in whole frames of 1, 2 or 4 bytes, so bytes of an incomplete last frame
  // are not coded.
  const DpcmBlock block{pcm.data(), u32(pcm.size() / frameBytes), stereo, sixteen, sixteen ? 0xFFFFu : 0xFFu, 0};
  const bool coded = DpcmCode(encoders, h, block);
  assert(coded);
  (void)coded;
  std::vector<u8> out = MemoryQorFileTake(h);
  MemoryQorFileClose(h);
  for (u32 t = 0; t < trees; t++) HuffClose(encoders[t]);
  return out;
}

std::vector<u8> BuildPlimFile(const PlimTestMovie& movie) {
  VideoTrees trees;
  for (const PlimTestFrame& f : movie.Frames)
    if (!f.RawVideo) CountFrame(trees, f);
  QORFileHandle* h = MemoryQorFileCreate();
  trees.SetOutput(h);
  u32 treeSizes[kPlimTreeCount];
  for (u32 t = 0; t < kPlimTreeCount; t++) {
    // Writes the tree to h as well as fixing its codes, so the trees lie one after another in
    // treeBits, in index order.
    const s32 figure = HuffStartEncode(trees.Tree[t]);
    if (figure == kHuffFailed)
      CannotCode("video tree " + std::to_string(t) +
                 " leaves fewer than three values free or needs a code over 30 bits");
    treeSizes[t] = LeavesToTreeSize(HuffLeavesOfFigure(figure));
  }
  CheckMarkerIsFree(trees.Tree);
  std::vector<u8> treeBits = MemoryQorFileTake(h);

  TransformTrack transform[kPlimTrackCount];
  for (u32 k = 0; k < kPlimTrackCount; k++) {
    const u32 format = movie.TrackFormats[k];
    if (!(format & kPlimTrackCompressed) || !(format & kPlimTrackTransform)) continue;
    transform[k].Encoder = AudioEncOpen(format & kPlimTrackRateMask, (format & kPlimTrackStereo) ? 2 : 1,
                                        (format & kPlimTrackCosine) ? u32(kAudioEncCosine) : 0u);
    // The whole track is joined before any chunk is coded, because the encoder reads past the
    // sound of the frame at hand.
    for (const PlimTestFrame& f : movie.Frames)
      if (k < f.Pcm.size()) transform[k].Stream.insert(transform[k].Stream.end(), f.Pcm[k].begin(), f.Pcm[k].end());
  }

  std::vector<std::vector<u8>> records;
  std::vector<u8> types;
  for (const PlimTestFrame& f : movie.Frames) {
    std::vector<u8> rec = f.PaletteChunk;
    u8 type = f.PaletteChunk.empty() ? 0 : u8(kPlimTypePalette);
    for (u32 k = 0; k < kPlimTrackCount; k++) {
      std::vector<u8> chunk;
      const u32 format = movie.TrackFormats[k];
      // A ready-made chunk wins over PCM given for the same track and frame.
      if (k < f.RawChunks.size() && !f.RawChunks[k].empty()) {
        chunk = f.RawChunks[k];
      } else if (k < f.Pcm.size() && !f.Pcm[k].empty()) {
        if (!(format & kPlimTrackCompressed)) {
          chunk = PlainChunk(f.Pcm[k]);
        } else if (format & kPlimTrackTransform) {
          chunk = TransformChunk(transform[k], u32(f.Pcm[k].size()), movie.TransformLevel);
        } else {
          chunk = DpcmChunk(f.Pcm[k], format);
        }
      }
      if (chunk.empty()) continue;
      type = u8(type | PlimTypeTrackBit(k));
      rec.insert(rec.end(), chunk.begin(), chunk.end());
    }
    const std::vector<u8> video = f.RawVideo ? f.VideoBytes : CodeFrame(trees, f, movie.Version4, h);
    rec.insert(rec.end(), video.begin(), video.end());
    records.push_back(rec);
    types.push_back(type);
  }
  MemoryQorFileClose(h);

  const u32 ring = (movie.FileFlags & kPlimFileRingFrame) ? 1 : 0;
  std::vector<u8> out;
  const char* magic = movie.Version4 ? "PLM4" : "PLM2";
  for (int i = 0; i < 4; i++) out.push_back(u8(magic[i]));
  Put32(out, movie.Width);
  Put32(out, movie.Height);
  // The ring frame is left out of this count but still has its size, type byte and record below,
  // so Frames must not be empty when the flag is set.
  Put32(out, u32(movie.Frames.size()) - ring);
  // A negative time keeps its two's complement bits: -6667 is stored as 0xFFFFE5F5.
  Put32(out, u32(movie.FrameTime));
  Put32(out, movie.FileFlags);
  for (u32 k = 0; k < kPlimTrackCount; k++) Put32(out, 0);
  Put32(out, u32(treeBits.size()));
  for (u32 size : treeSizes) Put32(out, size);
  for (u32 format : movie.TrackFormats) Put32(out, format);
  Put32(out, 0);
  for (const std::vector<u8>& rec : records) Put32(out, u32(rec.size()));
  out.insert(out.end(), types.begin(), types.end());
  out.insert(out.end(), treeBits.begin(), treeBits.end());
  for (const std::vector<u8>& rec : records) out.insert(out.end(), rec.begin(), rec.end());
  return out;
}
