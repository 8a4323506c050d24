// Conversions between 8-bit and 24-bit images.
#include <string.h>

#include "media/imaging/formats.h"
#include "media/imaging/kit_picture.h"

// Writes Width * 3 bytes to bgr, which the caller must provide. Any depth other than 24 is read as
// one palette index per pixel, and the indices are not compared with the palette's colour count.
void KitImageBgrRow(const KitImage* image, u32 y, u8* bgr) {
  const u8* src = KitImageRow(image, y);
  if (image->Bits == 24) {
    memcpy(bgr, src, static_cast<size_t>(image->Width) * 3);
    return;
  }
  for (u32 x = 0; x < image->Width; x++) {
    const KitRgbQuad& q = image->Palette[src[x]];
    bgr[3 * x] = q.Blue;
    bgr[3 * x + 1] = q.Green;
    bgr[3 * x + 2] = q.Red;
  }
}

namespace {

// Taking the smaller side keeps the conversions inside both images; destination pixels beyond the
// common area are left alone.
u32 CommonWidth(const KitImage* a, const KitImage* b) { return a->Width < b->Width ? a->Width : b->Width; }
u32 CommonHeight(const KitImage* a, const KitImage* b) { return a->Height < b->Height ? a->Height : b->Height; }

// Packs blue lowest, so blue 1, green 2, red 3 gives 0x030201. The top byte stays zero, which lets
// ExactColours use 0xFFFFFFFF for an empty slot.
u32 Key(const u8* bgr) { return bgr[0] | (bgr[1] << 8) | (bgr[2] << 16); }

// Up to `limit` distinct colours of the common area in order of first appearance; false when
// there are more.
bool ExactColours(const KitImage* src, u32 width, u32 height, u32 limit, u32* colours, u32* count) {
  const u32 kSlots = 1024;  // open addressing, at most 256 of 1024 slots used
  u32 keys[kSlots];
  memset(keys, 0xFF, sizeof(keys));
  *count = 0;
  for (u32 y = 0; y < height; y++) {
    const u8* row = KitImageRow(src, y);
    for (u32 x = 0; x < width; x++) {
      const u32 key = Key(row + 3 * x);
      // The shift leaves the top 10 bits of the product, a slot from 0 to 1023. Collisions step to
      // the next slot, and the search ends because most slots stay empty.
      u32 slot = (key * 2654435761u) >> 22;
      while (keys[slot] != 0xFFFFFFFFu && keys[slot] != key) slot = (slot + 1) & (kSlots - 1);
      if (keys[slot] == key) continue;
      // Tested only when a new colour turns up, so a picture with exactly limit colours still
      // succeeds.
      if (*count == limit) return false;
      keys[slot] = key;
      colours[(*count)++] = key;
    }
  }
  return true;
}

// Median cut over a 5-5-5 histogram: the box with the most pixels that can still be split is
// cut at its median along its longest side, until there are enough boxes; each palette entry is
// its box's mean colour.
struct Box {
  // Both bounds are inclusive, run from 0 to 31 and are ordered blue, green, red, as in the pixel
  // bytes.
  u8 lo[3], hi[3];
  u64 pixels;
};

// Five bits per channel give 32768 bins: r 1, g 2, b 3 is 1024 + 64 + 3 = 1091.
u32 BinOf(u32 b, u32 g, u32 r) { return (r << 10) | (g << 5) | b; }

// Tightens the box to the occupied bins inside it and recounts its pixels. MedianCut relies on
// this: with pixels in both end slices of every side, a cut leaves pixels in both halves.
void Shrink(Box* box, const u32* hist) {
  u8 lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
  box->pixels = 0;
  for (u32 r = box->lo[2]; r <= box->hi[2]; r++)
    for (u32 g = box->lo[1]; g <= box->hi[1]; g++)
      for (u32 b = box->lo[0]; b <= box->hi[0]; b++) {
        const u32 n = hist[BinOf(b, g, r)];
        if (!n) continue;
        box->pixels += n;
        const u32 c[3] = {b, g, r};
        for (int k = 0; k < 3; k++) {
          if (c[k] < lo[k]) lo[k] = static_cast<u8>(c[k]);
          if (c[k] > hi[k]) hi[k] = static_cast<u8>(c[k]);
        }
      }
  // A box without pixels keeps its old bounds, because lo and hi still hold their inverted
  // starting values.
  if (box->pixels) {
    memcpy(box->lo, lo, 3);
    memcpy(box->hi, hi, 3);
  }
}

// Counts the pixels in a slice one bin thick, made by pinning both bounds of one axis to value.
u64 CountSlice(const Box& box, int axis, u32 value, const u32* hist) {
  u64 n = 0;
  u32 lo[3] = {box.lo[0], box.lo[1], box.lo[2]}, hi[3] = {box.hi[0], box.hi[1], box.hi[2]};
  lo[axis] = hi[axis] = value;
  for (u32 r = lo[2]; r <= hi[2]; r++)
    for (u32 g = lo[1]; g <= hi[1]; g++)
      for (u32 b = lo[0]; b <= hi[0]; b++) n += hist[BinOf(b, g, r)];
  return n;
}

// Returns the number of boxes made, at most wanted, and boxes must have room for that many. The
// boxes never overlap and together cover every occupied bin.
u32 MedianCut(const u32* hist, u32 wanted, Box* boxes) {
  boxes[0] = Box{{0, 0, 0}, {31, 31, 31}, 0};
  Shrink(&boxes[0], hist);
  u32 count = 1;
  while (count < wanted) {
    int best = -1;
    for (u32 i = 0; i < count; i++) {
      const Box& b = boxes[i];
      // A box of a single bin cannot be cut, however many pixels it holds. When only such boxes
      // remain, the loop ends with fewer than wanted.
      if (b.lo[0] == b.hi[0] && b.lo[1] == b.hi[1] && b.lo[2] == b.hi[2]) continue;
      if (best < 0 || b.pixels > boxes[best].pixels) best = static_cast<int>(i);
    }
    if (best < 0) break;
    Box& b = boxes[best];
    int axis = 0;
    for (int k = 1; k < 3; k++)
      if (b.hi[k] - b.lo[k] > b.hi[axis] - b.lo[axis]) axis = k;
    u64 seen = 0;
    u32 cut = b.lo[axis];
    // Stopping short of hi keeps at least one slice for the upper box. With slices 0, 1, 2 holding
    // 10, 50 and 40 pixels, seen reaches 60 at slice 1, and 120 >= 100 cuts there: 0 to 1 below, 2
    // above.
    for (u32 v = b.lo[axis]; v < b.hi[axis]; v++) {
      seen += CountSlice(b, axis, v, hist);
      cut = v;
      if (seen * 2 >= b.pixels) break;
    }
    // The copy must be taken before b is narrowed, since b refers to the box in the array and
    // upper needs its old hi.
    Box upper = b;
    upper.lo[axis] = static_cast<u8>(cut + 1);
    b.hi[axis] = static_cast<u8>(cut);
    Shrink(&b, hist);
    Shrink(&upper, hist);
    boxes[count++] = upper;
  }
  return count;
}

}  // namespace

extern "C" s32 QORAPI convertpaltorgb(const KitImage* src, KitImage* dst) {
  if (KitCheckImage(src) != KIT_OK || KitCheckImage(dst) != KIT_OK) return KIT_ERR_IMAGE;
  if (src->Bits != 8 || dst->Bits != 24) return KIT_ERR_DEPTH;
  const u32 width = CommonWidth(src, dst), height = CommonHeight(src, dst);
  for (u32 y = 0; y < height; y++) {
    const u8* s = KitImageRow(src, y);
    u8* d = const_cast<u8*>(KitImageRow(dst, y));
    for (u32 x = 0; x < width; x++) {
      const KitRgbQuad& q = src->Palette[s[x]];
      d[3 * x] = q.Blue;
      d[3 * x + 1] = q.Green;
      d[3 * x + 2] = q.Red;
    }
  }
  return KIT_OK;
}

// Colours that fit the limit are kept exactly; otherwise the palette comes from MedianCut. Every
// failure returns before dst is written.
extern "C" s32 QORAPI convertrgbtopal(s32 colours, const KitImage* src, KitImage* dst) {
  if (KitCheckImage(src) != KIT_OK || KitCheckImage(dst) != KIT_OK) return KIT_ERR_IMAGE;
  if (src->Bits != 24 || dst->Bits != 8) return KIT_ERR_DEPTH;
  if (colours < 2 || colours > 256) return KIT_ERR_OPTION;
  const u32 width = CommonWidth(src, dst), height = CommonHeight(src, dst);
  KitRgbQuad palette[256] = {};
  u32 exact[256];
  u32 count = 0;
  if (ExactColours(src, width, height, static_cast<u32>(colours), exact, &count)) {
    for (u32 i = 0; i < count; i++) {
      palette[i].Blue = static_cast<u8>(exact[i]);
      palette[i].Green = static_cast<u8>(exact[i] >> 8);
      palette[i].Red = static_cast<u8>(exact[i] >> 16);
    }
    for (u32 y = 0; y < height; y++) {
      const u8* s = KitImageRow(src, y);
      u8* d = const_cast<u8*>(KitImageRow(dst, y));
      for (u32 x = 0; x < width; x++) {
        const u32 key = Key(s + 3 * x);
        // The search needs no bound: ExactColours walked the same area, so each key is in the
        // list.
        u32 i = 0;
        while (exact[i] != key) i++;
        d[x] = static_cast<u8>(i);
      }
    }
  } else {
    KitBlock<u32> hist;
    KitBlock<u8> lookup;
    KitBlock<u64> sums;
    if (!hist.Take(32768) || !lookup.Take(32768) || !sums.Take(256 * 4)) return KIT_ERR_MEMORY;
    for (u32 y = 0; y < height; y++) {
      const u8* s = KitImageRow(src, y);
      for (u32 x = 0; x < width; x++) hist.p[BinOf(s[3 * x] >> 3, s[3 * x + 1] >> 3, s[3 * x + 2] >> 3)]++;
    }
    Box boxes[256];
    count = MedianCut(hist.p, static_cast<u32>(colours), boxes);
    // Turns the boxes into a table from bin to palette index, so mapping a pixel takes one lookup.
    // Bins outside the boxes keep index 0, but no pixel falls in them.
    for (u32 i = 0; i < count; i++) {
      const Box& b = boxes[i];
      for (u32 r = b.lo[2]; r <= b.hi[2]; r++)
        for (u32 g = b.lo[1]; g <= b.hi[1]; g++)
          for (u32 bl = b.lo[0]; bl <= b.hi[0]; bl++) lookup.p[BinOf(bl, g, r)] = static_cast<u8>(i);
    }
    // Entries are the mean of the real colours that fall in each box.
    for (u32 y = 0; y < height; y++) {
      const u8* s = KitImageRow(src, y);
      for (u32 x = 0; x < width; x++) {
        // Four sums per box: blue, green, red and the pixel count.
        u64* sum = sums.p + 4 * lookup.p[BinOf(s[3 * x] >> 3, s[3 * x + 1] >> 3, s[3 * x + 2] >> 3)];
        sum[0] += s[3 * x];
        sum[1] += s[3 * x + 1];
        sum[2] += s[3 * x + 2];
        sum[3]++;
      }
    }
    for (u32 i = 0; i < count; i++) {
      const u64* sum = sums.p + 4 * i;
      if (!sum[3]) continue;
      // Adding half the count rounds to nearest: a sum of 11 over 4 pixels gives 13 / 4 = 3, where
      // plain division gives 2.
      palette[i].Blue = static_cast<u8>((sum[0] + sum[3] / 2) / sum[3]);
      palette[i].Green = static_cast<u8>((sum[1] + sum[3] / 2) / sum[3]);
      palette[i].Red = static_cast<u8>((sum[2] + sum[3] / 2) / sum[3]);
    }
    for (u32 y = 0; y < height; y++) {
      const u8* s = KitImageRow(src, y);
      u8* d = const_cast<u8*>(KitImageRow(dst, y));
      for (u32 x = 0; x < width; x++) d[x] = lookup.p[BinOf(s[3 * x] >> 3, s[3 * x + 1] >> 3, s[3 * x + 2] >> 3)];
    }
  }
  memcpy(dst->Palette, palette, sizeof(palette));
  dst->Colours = count ? count : 1;
  return KIT_OK;
}
