// DCT coefficient and motion residue syntax of the plane bitstream.
//
// Both are coded as bit planes over a quadtree of the 64 positions taken in kCodingOrder. The
// walks below are the one description of that syntax: they run over a "bit port", so the
// decoder reads through them and the compressor writes and counts bits through the very same
// code. A port has
//   static constexpr bool kWrites;   // true when the walk decides the bits from the block
//   u32 Put(u32 value, u32 n);       // moves an n-bit field (n <= 32) and returns it:
//                                    // a reading port ignores `value` and returns what it read,
//                                    // a writing or counting port takes `value` and returns it.
// A reading port may also have
//   u32 Peek(u32 n); void Skip(u32 n);  // the next n bits (n <= 32) without taking them
// and the walk then takes a flag with the magnitude and sign behind it in one look instead of
// one Put per field (the same bits, in the same order).
// A port of the residue walk may also have
//   void Event(u32 position, s32 step);  // after each event: the natural position whose value
//                                        // moved, and by how much (+d or -d at plane d)
// which the walk calls right after the field that made the event, reading or writing; a port
// without it (the decoder's) costs nothing. The events are the same in both directions, so a
// writing or counting port hears what a reader under each limit would have read.
// When kWrites is false the walk fills the block; when true it only reads the block.
#ifndef DECODER_RESIDUE_H
#define DECODER_RESIDUE_H

#include <type_traits>

#include "decoder/bitreader.h"
#include "decoder/codec_tables.h"
#include "qor_types.h"

// The decoder's port over a BitReader.
struct BitReaderPort {
  static constexpr bool kWrites = false;
  BitReader* Reader;
  u32 Put(u32 /*value*/, u32 n) { return BitsGet(Reader, n); }
};

// The decoder's own port: it works on a copy of the reader (stored back by the caller), so that
// with the walk inlined the reader's cache and count stay in registers; it reads flags and the
// fields behind them in one look.
struct LocalBitReaderPort {
  static constexpr bool kWrites = false;
  BitReader Reader;
  QOR_BITS_INLINE u32 Put(u32 /*value*/, u32 n) { return BitsGet(&Reader, n); }
  QOR_BITS_INLINE u32 Peek(u32 n) { return BitsPeek(&Reader, n); }
  QOR_BITS_INLINE void Skip(u32 n) { BitsSkip(&Reader, n); }
};

// Reads the 63 AC coefficients (natural order, coefficient 0 left as it is) of a DCT block.
void VideoDecReadDctCoeffs(s16 coeffs[64], BitReader* r);

// Reads a motion residue with limit m (natural order; magnitudes up to 255).
void VideoDecReadResidue(s16 residue[64], BitReader* r, u32 m);

// Reads a residue with limit m and writes motion + residue, modulo 256, to dst.
// `motion` is an 8x8 block with pitch 8.
void VideoDecAddResidue(u8* dst, const u8* motion, ptrdiff_t pitch, BitReader* r, u32 m);

// The working list of both walks: one byte per entry, coding index x 4 + kind; 0 = finished.
// Entries are walked from Front to End; singles are put in front of Front, groups appended.
enum : u32 {
  kListGroupThen16 = 0,  // group of 4 at k, then a group of 16 at k + 4 (k to k + 19)
  kListGroup16 = 1,
  kListGroup4 = 2,
  kListSingle = 3,
};

struct CodingList {
  // Room for a single in front of every index and every group the walk can append.
  static constexpr u32 kFrontRoom = 64;
  static constexpr u32 kCapacity = kFrontRoom + 16;
  u8 Entries[kCapacity];
  u32 Front, End;

  void Reset() { Front = End = kFrontRoom; }
  void Append(u32 index, u32 kind) {
    if (End < kCapacity) Entries[End++] = u8(index * 4 + kind);
  }
  void PutInFront(u32 index) {
    if (Front > 0) Entries[--Front] = u8(index * 4 + kListSingle);
  }
};

namespace coding_walk {

// Whether a port hears the events of the residue walk.
template <class Port, class = void>
struct HearsEvents : std::false_type {};
template <class Port>
struct HearsEvents<Port, std::void_t<decltype(std::declval<Port&>().Event(0u, 0))>> : std::true_type {};

// Whether a port reads and has Peek and Skip.
template <class Port, class = void>
struct Peeks : std::false_type {};
template <class Port>
struct Peeks<Port, std::void_t<decltype(std::declval<Port&>().Peek(0u))>>
    : std::integral_constant<bool, !Port::kWrites> {};

inline u32 Magnitude(const s16* block, u32 codingIndex) {
  const s32 v = block[kCodingOrder[codingIndex]];
  return u32(v < 0 ? -v : v);
}

inline u32 BitLength(u32 v) {
  u32 n = 0;
  for (; v != 0; v >>= 1) ++n;
  return n;
}

// Whether any of `count` coding indices from `first` reaches t.
inline u32 AnyReaches(const s16* block, u32 first, u32 count, u32 t) {
  for (u32 j = first; j < first + count && j < 64; ++j)
    if (Magnitude(block, j) >= t) return 1;
  return 0;
}

// Indices a list entry's significance bit speaks for: a group-then-16 covers its group of 4
// and the 16 that follow, since those are only reached through it.
inline u32 GroupSpan(u32 kind) {
  return kind == kListSingle ? 1 : kind == kListGroup16 ? 16 : kind == kListGroup4 ? 4 : 20;
}

inline u32 IsNegative(const s16* block, u32 codingIndex) {
  return block[kCodingOrder[codingIndex]] < 0 ? 1 : 0;
}

// The value of a peek that holds a flag (bit 0), the p magnitude bits below the leading t = 2^p
// and the sign: t + bits, negated when the sign is set.
inline s32 SignedLevel(u32 peek, u32 p, u32 t) {
  const s32 m = s32(t + ((peek >> 1) & (t - 1)));
  const s32 negative = -s32((peek >> (p + 1)) & 1);  // all ones when negative
  return (m ^ negative) - negative;
}

inline void Store(s16* block, u32 codingIndex, s32 magnitude, u32 negative) {
  block[kCodingOrder[codingIndex]] = s16(negative ? -magnitude : magnitude);
}

// Reading through a peeking port: takes peek v's flag and, where `mask` is all ones, the
// magnitude bits and sign that follow it, and stores the level at coding index j where `mask`
// is all ones and 0 elsewhere (the index held 0), without a branch on the bits.
template <class Port>
QOR_BITS_INLINE void TakeMaskedLevel(Port& port, u32 v, s16* coeffs, u32 j, u32 p, u32 t, u32 mask) {
  port.Skip(1 + ((p + 1) & mask));
  coeffs[kCodingOrder[j]] = s16(u32(SignedLevel(v, p, t)) & mask);
}

// Reading a DCT block through a peeking port, at plane p (t = 2^p): coding index j of a group
// that has just opened (it holds 0) takes its `later` flag and, when that is 0, its magnitude
// bits and sign, or is put in front (the slot in front of Front is free until a single takes
// it, so it is written either way and Front moves only for a single).
template <class Port>
QOR_BITS_INLINE void ReadGroupMember(Port& port, CodingList& list, s16* coeffs, u32 j, u32 p, u32 t) {
  const u32 v = port.Peek(p + 2);
  const u32 later = v & 1, now = later - 1;  // all ones when it is significant now
  TakeMaskedLevel(port, v, coeffs, j, p, t, now);
  if (list.Front > 0) {
    list.Entries[list.Front - 1] = u8(j * 4 + kListSingle);
    list.Front -= later;
  }
}

}  // namespace coding_walk

// The AC coefficients (coding indices 1 to 63) of a DCT block. Reading: `coeffs` 1..63 must be
// 0 on entry. Writing: magnitudes must be below 32768.
template <class Port>
void CoeffWalk(Port& port, s16 coeffs[64]) {
  using namespace coding_walk;
  constexpr bool W = Port::kWrites;
  u32 planes = 0;
  if constexpr (W) {
    u32 largest = 0;
    for (u32 i = 1; i < 64; ++i) {
      const u32 m = Magnitude(coeffs, i);
      if (m > largest) largest = m;
    }
    planes = BitLength(largest);
  }
  planes = port.Put(planes, 4);
  if (planes == 0) return;

  CodingList list;
  list.Reset();
  list.Append(4, kListGroupThen16);
  list.Append(24, kListGroupThen16);
  list.Append(44, kListGroupThen16);
  list.Append(1, kListSingle);
  list.Append(2, kListSingle);
  list.Append(3, kListSingle);

  for (u32 p = planes; p-- > 0;) {
    const u32 t = 1u << p;
    // Singles put in front during this plane join from the next plane on.
    for (u32 e = list.Front; e < list.End; ++e) {
      while (list.Entries[e] != 0) {
        const u32 k = list.Entries[e] >> 2;
        const u32 kind = list.Entries[e] & 3;
        if constexpr (Peeks<Port>::value) {
          // A single: its significance, magnitude bits and sign in one look, taken without a
          // branch on the bits (they follow no pattern a processor could learn): a single
          // still in the list holds 0, so storing 0 when it stays changes nothing.
          if (kind == kListSingle) {
            const u32 v = port.Peek(p + 2);
            const u32 now = v & 1, all = 0u - now;  // all ones when it is significant now
            TakeMaskedLevel(port, v, coeffs, k, p, t, all);
            list.Entries[e] = u8(list.Entries[e] & ~all);
            break;
          }
        }
        u32 sig = 0;
        if constexpr (W) {
          const u32 count = GroupSpan(kind);
          sig = AnyReaches(coeffs, k, count, t);
        }
        if (port.Put(sig, 1) == 0) break;
        if (kind == kListSingle) {
          const u32 b = port.Put(W ? Magnitude(coeffs, k) - t : 0, p);
          const u32 neg = port.Put(W ? IsNegative(coeffs, k) : 0, 1);
          if constexpr (!W) Store(coeffs, k, s32(t + b), neg);
          list.Entries[e] = 0;
          break;
        }
        if (kind == kListGroup16) {
          list.Entries[e] = u8(k * 4 + kListGroup4);
          list.Append(k + 4, kListGroup4);
          list.Append(k + 8, kListGroup4);
          list.Append(k + 12, kListGroup4);
          continue;  // the group of 4 at k is read next
        }
        if constexpr (Peeks<Port>::value) {
          // The four indices without a branch on their bits, written out so that no loop
          // count is guessed either.
          ReadGroupMember(port, list, coeffs, k, p, t);
          ReadGroupMember(port, list, coeffs, k + 1, p, t);
          ReadGroupMember(port, list, coeffs, k + 2, p, t);
          ReadGroupMember(port, list, coeffs, k + 3, p, t);
        }
        for (u32 j = k; j < k + 4 && !Peeks<Port>::value; ++j) {
          const u32 later = port.Put(W ? (Magnitude(coeffs, j) < t ? 1 : 0) : 0, 1);
          if (later) {
            list.PutInFront(j);
            continue;
          }
          const u32 b = port.Put(W ? Magnitude(coeffs, j) - t : 0, p);
          const u32 neg = port.Put(W ? IsNegative(coeffs, j) : 0, 1);
          if constexpr (!W) Store(coeffs, j, s32(t + b), neg);
        }
        if (kind == kListGroup4) {
          list.Entries[e] = 0;
          break;
        }
        list.Entries[e] = u8((k + 4) * 4 + kListGroup16);  // its bit is read next
      }
    }
  }
}

// A motion residue (all 64 coding indices). Reading stops for good after event number `limit`
// (an event is a residue becoming non-zero or moving further from 0), so at most limit + 1
// events. Reading: `residue` must be 0 on entry. Writing: pass a limit of 0xFFFFFFFF; an
// all-zero residue writes nothing and returns 0. Returns 1 otherwise.
template <class Port>
u32 ResidueWalk(Port& port, s16 residue[64], u32 limit) {
  using namespace coding_walk;
  constexpr bool W = Port::kWrites;
  u32 top = 0;
  // Writing: the magnitudes in coding order and the largest of each group of four, so that an
  // entry's significance is a few compares.
  u16 magnitude[64];
  u16 most4[16];
  if constexpr (W) {
    u32 largest = 0;
    for (u32 g = 0; g < 16; ++g) {
      u32 most = 0;
      for (u32 i = 4 * g; i < 4 * g + 4; ++i) {
        const u32 m = Magnitude(residue, i);
        magnitude[i] = u16(m);
        if (m > most) most = m;
      }
      most4[g] = u16(most);
      if (most > largest) largest = most;
    }
    if (largest == 0) return 0;
    top = BitLength(largest) - 1;
  }
  // Whether an entry that is not a single has an index that reaches d. Such entries start at a
  // group of four (4, 24, 44 and 0, and the groups a group of sixteen splits into).
  auto groupsReach = [&](u32 k, u32 kind, u32 d) -> u32 {
    const u32 first = k / 4, end = first + GroupSpan(kind) / 4;
    for (u32 g = first; g < end && g < 16; ++g)
      if (most4[g] >= d) return 1;
    return 0;
  };
  top = port.Put(top, 3);

  CodingList list;
  list.Reset();
  list.Append(4, kListGroupThen16);
  list.Append(24, kListGroupThen16);
  list.Append(44, kListGroupThen16);
  list.Append(0, kListGroup4);
  // Coding indices in the order they became non-zero.
  u8 significant[64];
  u32 significantCount = 0;
  u32 events = 0;
  // Records an event (coding index j moved by `step`); false once the limit's event has happened.
  auto event = [&](u32 j, s32 step) {
    if constexpr (HearsEvents<Port>::value) port.Event(kCodingOrder[j], step);
    return events++ != limit;
  };
  // Coding index j becomes non-zero at magnitude d with the sign `neg` (already moved).
  auto significantWith = [&](u32 j, u32 d, u32 neg) {
    if constexpr (!W) Store(residue, j, s32(d), neg);
    if (significantCount < 64) significant[significantCount++] = u8(j);
    return event(j, neg ? -s32(d) : s32(d));
  };
  auto becomeSignificant = [&](u32 j, u32 d) {
    return significantWith(j, d, port.Put(W ? IsNegative(residue, j) : 0, 1));
  };

  for (u32 d = 1u << top; d != 0; d >>= 1) {
    for (u32 s = 0; s < significantCount; ++s) {
      const u32 j = significant[s];
      if (port.Put(W ? ((magnitude[j] & d) ? 1 : 0) : 0, 1) == 0) continue;
      // The value moves d further from 0, on the side of its sign (read before, or the block's).
      const s32 step = IsNegative(residue, j) ? -s32(d) : s32(d);
      if constexpr (!W) {
        s16& v = residue[kCodingOrder[j]];
        v = s16(v + step);
      }
      if (!event(j, step)) return 1;
    }
    for (u32 e = list.Front; e < list.End; ++e) {
      while (list.Entries[e] != 0) {
        const u32 k = list.Entries[e] >> 2;
        const u32 kind = list.Entries[e] & 3;
        if constexpr (Peeks<Port>::value) {
          // A single: its significance and sign in one look.
          if (kind == kListSingle) {
            const u32 v = port.Peek(2);
            if ((v & 1) == 0) {
              port.Skip(1);
              break;
            }
            port.Skip(2);
            list.Entries[e] = 0;
            if (!significantWith(k, d, v >> 1)) return 1;
            break;
          }
        }
        u32 sig = 0;
        if constexpr (W) {
          sig = kind == kListSingle ? (magnitude[k] >= d ? 1 : 0) : groupsReach(k, kind, d);
        }
        if (port.Put(sig, 1) == 0) break;
        if (kind == kListSingle) {
          list.Entries[e] = 0;
          if (!becomeSignificant(k, d)) return 1;
          break;
        }
        if (kind == kListGroup16) {
          list.Entries[e] = u8(k * 4 + kListGroup4);
          list.Append(k + 4, kListGroup4);
          list.Append(k + 8, kListGroup4);
          list.Append(k + 12, kListGroup4);
          continue;
        }
        for (u32 j = k; j < k + 4; ++j) {
          if constexpr (Peeks<Port>::value) {
            // The `later` flag, then (when 0) the sign, in one look.
            const u32 v = port.Peek(2);
            if (v & 1) {
              port.Skip(1);
              list.PutInFront(j);
              continue;
            }
            port.Skip(2);
            if (!significantWith(j, d, v >> 1)) return 1;
            continue;
          }
          const u32 later = port.Put(W ? (magnitude[j] < d ? 1 : 0) : 0, 1);
          if (later) {
            list.PutInFront(j);
            continue;
          }
          if (!becomeSignificant(j, d)) return 1;
        }
        if (kind == kListGroup4) {
          list.Entries[e] = 0;
          break;
        }
        list.Entries[e] = u8((k + 4) * 4 + kListGroup16);
      }
    }
  }
  return 1;
}

#endif
