// An independent block renderer, written from the block rules alone, random block lists, and
// the output buffer a picture should give in each output mode.
#ifndef TESTS_SUPPORT_PLIM_REFERENCE_H
#define TESTS_SUPPORT_PLIM_REFERENCE_H

#include <string.h>

#include <random>
#include <vector>

#include "plimmer/plim_format.h"
#include "tests/support/plimmer_writer.h"

// A picture of 8-bit indices at the stored size, drawn by runs one after the other.
struct RefPicture {
  u32 Width, Height;  // whole blocks: multiples of 4
  std::vector<u8> Pixels;
  std::vector<u8> Drawn;  // per block: drawn by the last frame (void blocks keep the old colours)
  RefPicture(u32 w, u32 h, u8 fill) : Width(w), Height(h), Pixels(size_t(w) * h, fill), Drawn(size_t(w / 4) * (h / 4)) {}
  u8& At(u32 x, u32 y) { return Pixels[size_t(y) * Width + x]; }
  u8 At(u32 x, u32 y) const { return Pixels[size_t(y) * Width + x]; }
};

inline void RefSetRow(RefPicture& p, u32 bx, u32 by, u32 r, u32 p0, u32 p1, u32 p2, u32 p3) {
  const u32 px[4] = {p0, p1, p2, p3};
  for (u32 x = 0; x < 4; x++) p.At(bx * 4 + x, by * 4 + r) = u8(px[x]);
}

// The block rules: mono (pair, map), full plain (a, b per row: b.lo b.hi a.lo a.hi), double (a
// for rows 0-1 as a.lo a.lo a.hi a.hi, b for rows 2-3), half (a, b per pair of rows), void,
// solid. A run passing the end of a block row carries on at the next; the frame ends with its
// last block.
inline void RefRender(RefPicture& pic, const std::vector<PlimTestRun>& runs, bool version4) {
  const u32 perRow = pic.Width / 4, total = perRow * (pic.Height / 4);
  u32 block = 0;
  for (u8& d : pic.Drawn) d = 0;
  for (const PlimTestRun& run : runs) {
    size_t v = 0;
    for (u32 k = 0; k < kPlimRunTable[run.RunIndex] && block < total; k++, block++) {
      const u32 bx = block % perRow, by = block / perRow;
      pic.Drawn[block] = run.Type != kPlimBlockVoid;
      const u32 sub = version4 ? run.SubMode : kPlimFullPlain;
      switch (run.Type) {
        case kPlimBlockMono: {
          const u32 c = run.Values[v++], m = run.Values[v++];
          for (u32 r = 0; r < 4; r++)
            for (u32 x = 0; x < 4; x++) pic.At(bx * 4 + x, by * 4 + r) = u8(((m >> (4 * r + x)) & 1) ? c >> 8 : c & 0xFF);
          break;
        }
        case kPlimBlockFull:
          if (sub == kPlimFullDouble) {
            for (u32 half = 0; half < 2; half++) {
              const u32 a = run.Values[v++];
              for (u32 r = 2 * half; r < 2 * half + 2; r++) RefSetRow(pic, bx, by, r, a & 0xFF, a & 0xFF, a >> 8, a >> 8);
            }
          } else if (sub == kPlimFullHalf) {
            for (u32 half = 0; half < 2; half++) {
              const u32 a = run.Values[v++], b = run.Values[v++];
              for (u32 r = 2 * half; r < 2 * half + 2; r++) RefSetRow(pic, bx, by, r, b & 0xFF, b >> 8, a & 0xFF, a >> 8);
            }
          } else {
            for (u32 r = 0; r < 4; r++) {
              const u32 a = run.Values[v++], b = run.Values[v++];
              RefSetRow(pic, bx, by, r, b & 0xFF, b >> 8, a & 0xFF, a >> 8);
            }
          }
          break;
        case kPlimBlockSolid:
          for (u32 r = 0; r < 4; r++) RefSetRow(pic, bx, by, r, run.Colour, run.Colour, run.Colour, run.Colour);
          break;
        default:
          break;
      }
    }
  }
}

// Which groups of 16 blocks (in raster order) a frame's runs drew in.
inline std::vector<u8> RefChangeMap(const std::vector<PlimTestRun>& runs, u32 totalBlocks) {
  std::vector<u8> groups((totalBlocks + 15) / 16, 0);
  u32 block = 0;
  for (const PlimTestRun& run : runs) {
    for (u32 k = 0; k < kPlimRunTable[run.RunIndex] && block < totalBlocks; k++, block++)
      if (run.Type != kPlimBlockVoid) groups[block / 16] = 1;
  }
  return groups;
}

// Proportions of block types in random lists, in percent.
struct BlockMix {
  u32 Mono, Full, Void;  // the rest solid
};

// A random 16-bit value below 0xFF00: lists of any size leave each tree the values its escapes
// need and the reader a marker value, which no leaf may carry.
inline u16 RandomTreeValue(std::mt19937& rng) { return u16(rng() % 0xFF00); }

// Random runs covering a grid of totalBlocks; values from small pools so that the trees see
// repeats (escapes), lengths mostly short with some of every size.
inline std::vector<PlimTestRun> RandomRuns(std::mt19937& rng, u32 totalBlocks, bool version4, BlockMix mix) {
  std::vector<u16> pool(50);
  for (u16& p : pool) p = RandomTreeValue(rng);
  auto value = [&]() { return rng() % 4 ? pool[rng() % pool.size()] : RandomTreeValue(rng); };
  std::vector<PlimTestRun> runs;
  u32 block = 0;
  while (block < totalBlocks) {
    PlimTestRun r;
    const u32 pick = rng() % 100;
    r.Type = pick < mix.Mono ? kPlimBlockMono
             : pick < mix.Mono + mix.Full ? kPlimBlockFull
             : pick < mix.Mono + mix.Full + mix.Void ? kPlimBlockVoid
                                                      : kPlimBlockSolid;
    r.RunIndex = rng() % 8 ? rng() % 12 : rng() % kPlimRunIndexCount;
    r.Colour = rng() % 256;
    r.SubMode = version4 ? rng() % 3 : kPlimFullPlain;
    const u32 n = kPlimRunTable[r.RunIndex];
    const u32 drawn = n < totalBlocks - block ? n : totalBlocks - block;
    for (u32 k = 0; k < drawn; k++) {
      if (r.Type == kPlimBlockMono) {
        r.Values.push_back(value());
        r.Values.push_back(RandomTreeValue(rng));
      } else if (r.Type == kPlimBlockFull) {
        for (u32 i = 0; i < PlimFullValues(r.SubMode); i++) r.Values.push_back(value());
      }
    }
    runs.push_back(r);
    block += drawn;
  }
  return runs;
}

// A palette of 256 random 6-bit colours.
inline std::vector<u8> RandomPalette6(std::mt19937& rng) {
  std::vector<u8> p(768);
  for (u8& c : p) c = u8(rng() & 63);
  return p;
}

inline u8 Widen6(u32 v) { return u8((v << 2) | (v >> 4)); }

// An output mode of the reader and the buffer it should hold.
struct OutputMode {
  const char* Name;
  bool Sixteen, Is565, BottomUp;
  u32 YMode;  // 0, kPlimOpenInterlaced or kPlimOpenDoubled
  u32 X, Y;
};

struct RefBuffer {
  u32 Pitch, Rows;
  std::vector<u8> Bytes;
};

// Draws the picture's blocks that the last frame drew into the buffer as the mode lays them out.
inline void RefPut(RefBuffer& buf, const OutputMode& mode, const RefPicture& pic, const std::vector<u8>& palette6) {
  const u32 pixelBytes = mode.Sixteen ? 2 : 1;
  for (u32 r = 0; r < pic.Height; r++) {
    for (u32 copy = 0; copy < (mode.YMode == kPlimOpenDoubled ? 2u : 1u); copy++) {
      const u32 outRow = mode.YMode ? 2 * r + copy : r;
      const u32 row = mode.BottomUp ? buf.Rows - 1 - (mode.Y + outRow) : mode.Y + outRow;
      u8* line = buf.Bytes.data() + size_t(row) * buf.Pitch + size_t(mode.X) * pixelBytes;
      for (u32 x = 0; x < pic.Width; x++) {
        if (!pic.Drawn[(r / 4) * (pic.Width / 4) + x / 4]) continue;
        const u32 i = pic.At(x, r);
        if (!mode.Sixteen) {
          line[x] = u8(i);
          continue;
        }
        const u32 red = Widen6(palette6[3 * i]), green = Widen6(palette6[3 * i + 1]), blue = Widen6(palette6[3 * i + 2]);
        const u32 c = mode.Is565 ? ((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3)
                                 : ((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3);
        line[2 * x] = u8(c);
        line[2 * x + 1] = u8(c >> 8);
      }
    }
  }
}

#endif
