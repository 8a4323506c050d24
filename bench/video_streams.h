// Synthetic plane bitstreams for the video decoder's benchmark and fuzz seeds: every row of
// blocks refills its bundles, all code tables are shape 0 (plain 4-bit symbols).
#ifndef BENCH_VIDEO_STREAMS_H
#define BENCH_VIDEO_STREAMS_H

#include <stdint.h>

#include <algorithm>
#include <random>
#include <vector>

#include "decoder/codec_tables.h"
#include "decoder/residue.h"
#include "decoder/video_decoder.h"
#include "tests/support/bit_writer.h"

namespace video_streams {

// Builds random but repeatable plane bitstreams by gathering a row of blocks first and writing it
// afterwards. MakePlane sorts what each block needs into per-kind value lists and a separate run
// of inline bits, because the stream puts a row's bundles ahead of its blocks' own bits.
// WriteBundle then encodes the lists, the inline bits follow, and MakeFramePacket joins three such
// planes. The order in which blocks push values and put bits is therefore the order in which they
// must be read back.
struct WriterPort {
  static constexpr bool kWrites = true;
  TestBitWriter* W;
  u32 Put(u32 value, u32 n) {
    W->Put(value, n);
    return value;
  }
};

enum Mix { kAllIntraDct, kAllRaw, kMixed };

// Per row: values of each bundle and the blocks' inline bits.
struct Row {
  // Signed values such as motion and inter DC are stored as their u32 bit pattern and cast back to
  // s32 when written.
  std::vector<u32> Values[kBundleKindCount];
  TestBitWriter Inline;
};

// Zero needs 0 bits, 5 needs 3.
inline u32 BitLength(u32 v) {
  u32 n = 0;
  for (; v; v >>= 1) ++n;
  return n;
}

inline void WriteBundle(TestBitWriter& b, u32 kind, u32 width, const std::vector<u32>& v) {
  b.Put(u32(v.size()), BundleCountWidth(kind, width));
  // A count of zero is the whole bundle; none of the fields below follow it.
  if (v.empty()) return;
  switch (kind) {
    case kBundleIntraDc:
    case kBundleInterDc: {
      if (kind == kBundleIntraDc)
        b.Put(v[0], 11);
      else
        b.PutSigned(s32(v[0]), 10);
      // The first value is written whole, the rest as differences in groups of up to eight sharing
      // one 4-bit width. Values 100, 103, 98 give +3 and -5, so the width is 3. A group's first
      // difference is taken from the last value of the group before. If all differences are 0, the
      // width is 0 and no difference bits follow.
      for (size_t i = 1; i < v.size(); i += 8) {
        u32 w = 0;
        for (size_t j = i; j < i + 8 && j < v.size(); ++j) {
          const s32 d = s32(v[j]) - s32(v[j - 1]);
          w = std::max(w, BitLength(u32(d < 0 ? -d : d)));
        }
        b.Put(w, 4);
        if (w)
          for (size_t j = i; j < i + 8 && j < v.size(); ++j) b.PutSigned(s32(v[j]) - s32(v[j - 1]), w);
      }
      return;
    }
    case kBundlePatterns:
      // Patterns go out low nibble first, colours below high nibble first; swapping either would
      // change the decoded bytes.
      for (u32 p : v) b.Put(p & 15, 4).Put(p >> 4, 4);
      return;
    case kBundleColours:
      b.Put(0, 1);
      for (u32 c : v) b.Put(c >> 4, 4).Put(c & 15, 4);
      return;
    case kBundleMotionX:
    case kBundleMotionY:
      b.Put(0, 1);
      for (u32 m : v) b.PutSigned(s32(m), 4);
      return;
    default:  // BlockTypes, SubBlockTypes, Runs: symbols below 12 only
      b.Put(0, 1);
      for (u32 s : v) b.Put(s, 4);
      return;
  }
}

// One plane of the given mix, width x height (multiples of 8).
inline std::vector<u8> MakePlane(u32 width, u32 height, Mix mix, u32 seed) {
  std::mt19937 rng(seed);
  TestBitWriter b;
  // The code table choices come once, ahead of the first row: 23 fields of 4 bits, all 0.
  for (int i = 0; i < 23; ++i) b.Put(0, 4);
  const u32 blocks = width / 8;
  bool used[kBundleKindCount] = {};
  for (u32 y = 0; y < height; y += 8) {
    Row row;
    for (u32 bx = 0; bx < blocks; ++bx) {
      u32 type = mix == kAllIntraDct ? u32(kBlockIntraDct) : mix == kAllRaw ? u32(kBlockRaw) : 0u;
      if (mix == kMixed) {
        static const u32 kCycle[9] = {0, 2, 3, 4, 5, 6, 7, 8, 9};
        // Each row starts one step further along the cycle, so types run in diagonals. A row of at
        // least nine blocks holds all nine types and so fills the same bundles as its neighbours.
        type = kCycle[(bx + y / 8) % 9];
      }
      row.Values[kBundleBlockTypes].push_back(type);
      auto motion = [&] {
        row.Values[kBundleMotionX].push_back(u32(s32(rng() % 9) - 4));
        row.Values[kBundleMotionY].push_back(u32(s32(rng() % 9) - 4));
      };
      auto coeffs = [&](u32 dcKind, s32 dc) {
        row.Values[dcKind].push_back(u32(dc));
        // The DC travels in its bundle, so c[0] stays 0 here and only positions 1 to 20 are
        // filled. Later picks may overwrite earlier ones, so there are at most nine nonzero
        // values.
        s16 c[64] = {};
        for (u32 i = 0, n = rng() % 10; i < n; ++i) c[1 + rng() % 20] = s16(s32(rng() % 31) - 15);
        WriterPort port{&row.Inline};
        CoeffWalk(port, c);
        row.Inline.Put(rng() % 8, 4);
      };
      switch (type) {
        case kBlockMotionCopy: motion(); break;
        case kBlockRunFill: {
          row.Inline.Put(rng() % 16, 4);
          u32 i = 0;
          // Runs cover positions 0 to 62 only; the last one is cut to fit, so at i = 60 it is at
          // most 3 long. A run stores its length less one, and one colour if uniform or one per
          // position if not.
          while (i < 63) {
            const u32 n = std::min<u32>(1 + rng() % 16, 63 - i);
            const u32 same = rng() & 1;
            row.Inline.Put(same, 1);
            row.Values[kBundleRuns].push_back(n - 1);
            const u32 colours = same ? 1 : n;
            for (u32 k = 0; k < colours; ++k) row.Values[kBundleColours].push_back(rng() % 256);
            i += n;
          }
          row.Values[kBundleColours].push_back(rng() % 256);  // position 63
          break;
        }
        case kBlockMotionResidue: {
          motion();
          s16 r[64] = {};
          for (u32 i = 0, n = 1 + rng() % 12; i < n; ++i) r[rng() % 64] = s16(s32(rng() % 21) - 10);
          r[rng() % 64] = s16(1 + rng() % 9);  // never all zero: that block would be a MotionCopy
          row.Inline.Put(127, 7);
          WriterPort port{&row.Inline};
          ResidueWalk(port, r, 0xFFFFFFFF);
          break;
        }
        case kBlockIntraDct: coeffs(kBundleIntraDc, s32(rng() % 2041)); break;
        case kBlockFill: row.Values[kBundleColours].push_back(rng() % 256); break;
        case kBlockInterDct:
          motion();
          coeffs(kBundleInterDc, s32(rng() % 201) - 100);
          break;
        case kBlockPattern:
          row.Values[kBundleColours].push_back(rng() % 256);
          row.Values[kBundleColours].push_back(rng() % 256);
          for (u32 k = 0; k < 8; ++k) row.Values[kBundlePatterns].push_back(rng() % 256);
          break;
        case kBlockRaw:
          for (u32 k = 0; k < 64; ++k) row.Values[kBundleColours].push_back((bx * 8 + k * 3 + y) % 256);
          break;
        default: break;
      }
    }
    // A bundle with no values gets a count of 0 and is never read again: the mixes use the same
    // bundles in every row.
    for (u32 k = 0; k < kBundleKindCount; ++k) {
      // The first row writes every bundle, even empty ones, to give each its count. After that, a
      // kind whose last count was 0 is skipped, since a further count would be taken for other
      // data.
      if (y != 0 && !used[k]) continue;
      used[k] = !row.Values[k].empty();
      WriteBundle(b, k, width, row.Values[k]);
    }
    const std::vector<u8> bits = row.Inline.Bytes();
    // Copied bit by bit because the bundles may end in the middle of a byte. Going by Bits()
    // leaves out the padding of the last byte.
    for (u64 i = 0; i < row.Inline.Bits(); ++i) b.PutBit((bits[i / 8] >> (i % 8)) & 1);
  }
  return b.Bytes();
}

inline void AppendWord(std::vector<u8>& v, u32 w) {
  for (int i = 0; i < 4; ++i) v.push_back(u8(w >> (8 * i)));
}

// A version i video packet of one mix for a frame of width x height (multiples of 16).
inline std::vector<u8> MakeFramePacket(u32 width, u32 height, Mix mix, u32 seed) {
  std::vector<u8> y = MakePlane(width, height, mix, seed);
  std::vector<u8> packet;
  // The luma length counts its own four bytes and is stored low byte first: 1000 bytes of luma
  // give 1004, or EC 03 00 00. The chroma planes follow with no length of their own.
  AppendWord(packet, u32(4 + y.size()));
  packet.insert(packet.end(), y.begin(), y.end());
  for (u32 c = 0; c < 2; ++c) {
    std::vector<u8> p = MakePlane(width / 2, height / 2, mix, seed + 1 + c);
    packet.insert(packet.end(), p.begin(), p.end());
  }
  return packet;
}

}  // namespace video_streams

#endif
