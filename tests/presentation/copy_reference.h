// Test helpers of the copy to buffer: random decoded planes, the per-pixel reference formulas
// written from the colour definitions (not from the tables), and a reference copy that says
// which bytes of a destination a rectangle copy writes and with what.
#ifndef TESTS_PRESENTATION_COPY_REFERENCE_H
#define TESTS_PRESENTATION_COPY_REFERENCE_H

#include <string.h>

#include <vector>

#include "decoder/planes.h"
#include "qor_types.h"

namespace copytest {

inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// ---- The integer formula.
inline int IntLuma(int y) { return (38146 * y - 593953) / 32768; }
inline int IntGray(int y) { return y <= 16 ? 0 : (y >= 235 ? 255 : (y - 16) * 38329 / 32768); }
inline int TermR(int cr) { return (cr - 128) * 52291 / 32768; }
inline int TermG(int cb, int cr) { return (128 - cb) * 12827 / 32768 + (128 - cr) * 26656 / 32768; }
inline int TermB(int cb) { return (cb - 128) * 66120 / 32768; }

// ---- The MMX-era formula.
inline int MmxLuma(int y) { return ((y > 16 ? y - 16 : 0) * 4 * 19077) >> 16; }

struct Rgb {
  int b, g, r;
};

inline Rgb IntRgb(int y, int cb, int cr) {
  int L = IntLuma(y);
  return {Clamp255(L + TermB(cb)), Clamp255(L + TermG(cb, cr)), Clamp255(L + TermR(cr))};
}
inline Rgb MmxRgb(int y, int cb, int cr) {
  int L = MmxLuma(y);
  return {Clamp255(L + TermB(cb)), Clamp255(L + TermG(cb, cr)), Clamp255(L + TermR(cr))};
}

struct Layout {
  int bd, gd, gp, rd, rp;
  int replicate, scale, fieldMax;
};

inline Layout LayoutOf(int fmt) {
  switch (fmt) {
    case 7: return {4, 4, 4, 4, 8, 0x0111, 0x12A1, 15};
    case 10: return {3, 2, 5, 3, 11, 0x0841, 0x2542, 31};
    case 11: return {2, 3, 6, 3, 11, 0x0842, 0x2542, 31};
    case 12: return {2, 2, 6, 4, 12, 0x1104, 0x12A1, 15};
    default: return {3, 3, 5, 3, 10, 0x0421, 0x2542, 31};  // 8, 9
  }
}

inline u32 Fields(const Layout& l, int b, int g, int r) {
  return (u32)((b >> l.bd) | (g >> l.gd) << l.gp | (r >> l.rd) << l.rp);
}

// A pixel of an RGB DestFormat 1..12 as its bytes (returns the byte count).
// alpha < 0: the format is written without alpha.
inline int EncodeRgb(int fmt, bool mmx, bool gray, int y, int cb, int cr, int alpha, u8* out) {
  u32 px;
  if (fmt >= 7) {
    Layout l = LayoutOf(fmt);
    if (fmt == 8 && alpha >= 0) l = LayoutOf(9);
    if (gray && mmx) {
      int level = ((y > 16 ? y - 16 : 0) * l.scale) >> 16;
      if (level > l.fieldMax) level = l.fieldMax;
      px = (u32)(level * l.replicate) & 0xFFFF;
    } else if (gray) {
      int v = IntGray(y);
      px = Fields(l, v, v, v);
    } else if (mmx) {
      Rgb c = MmxRgb(y, cb, cr);
      px = Fields(l, c.b, c.g, c.r);
    } else {
      int L = IntGray(y);  // the 16-bit luma term
      px = Fields(l, Clamp255(L + TermB(cb)), Clamp255(L + TermG(cb, cr)), Clamp255(L + TermR(cr)));
    }
    if (alpha >= 0) px |= fmt == 7 ? (u32)(alpha >> 4) << 12 : (u32)(alpha & 0x80) << 8;
    out[0] = (u8)px;
    out[1] = (u8)(px >> 8);
    return 2;
  }
  Rgb c;
  if (gray) {
    int v = mmx ? (MmxLuma(y) > 255 ? 255 : MmxLuma(y)) : IntGray(y);
    c = {v, v, v};
  } else {
    c = mmx ? MmxRgb(y, cb, cr) : IntRgb(y, cb, cr);
  }
  const bool reversed = fmt == 2 || fmt == 4 || fmt == 6;
  out[0] = (u8)(reversed ? c.r : c.b);
  out[1] = (u8)c.g;
  out[2] = (u8)(reversed ? c.b : c.r);
  if (fmt <= 2) return 3;
  out[3] = (u8)(alpha >= 0 ? alpha : 0);
  return 4;
}

inline int BytesPerPixel(int fmt) {
  if (fmt <= 2) return 3;
  if (fmt <= 6) return 4;
  return 2;
}

// ---- Planes.

struct TestPlanes {
  u32 Width, Height;  // luma
  std::vector<u8> Y, C1, C2, A;
  PlaneSet Set;
};

inline u32 NextRandom(u32* state) {
  *state = *state * 1664525u + 1013904223u;
  return *state >> 8;
}

// Planes with the layout of the decoder: pitches rounded up to multiples of 8 plus slack.
inline void MakePlanes(TestPlanes* p, u32 width, u32 height, u32 seed, bool alpha) {
  p->Width = width;
  p->Height = height;
  const u32 lp = (width + 7) / 8 * 8 + 8, cp = ((width + 1) / 2 + 7) / 8 * 8 + 8;
  const u32 ch = (height + 1) / 2;
  p->Y.resize(lp * height);
  p->A.resize(alpha ? lp * height : 0);
  p->C1.resize(cp * ch);
  p->C2.resize(cp * ch);
  u32 s = seed;
  for (auto& v : p->Y) v = (u8)NextRandom(&s);
  for (auto& v : p->A) v = (u8)NextRandom(&s);
  for (auto& v : p->C1) v = (u8)NextRandom(&s);
  for (auto& v : p->C2) v = (u8)NextRandom(&s);
  memset(&p->Set, 0, sizeof p->Set);
  p->Set.Planes[kPlaneY] = {1, p->Y.data(), (ptrdiff_t)lp};
  p->Set.Planes[kPlaneChroma1] = {1, p->C1.data(), (ptrdiff_t)cp};
  p->Set.Planes[kPlaneChroma2] = {1, p->C2.data(), (ptrdiff_t)cp};
  if (alpha) p->Set.Planes[kPlaneAlpha] = {1, p->A.data(), (ptrdiff_t)lp};
}

// ---- The reference rectangle copy (coordinates in decoded pixels).

struct CopyCase {
  int Format;  // 1..14
  u32 Mode;    // ScaleMode
  u32 SrcX, SrcY, Width, Height;
  u32 DestX, DestY;
  bool Gray, Swap, AlphaPicture;
};

// One pixel the copy writes: its byte offset from line 0 of the destination and both
// candidate encodings (the integer and the MMX-era formula).
struct RefPixel {
  ptrdiff_t Offset;
  u32 Row, SrcX;  // the source row (counted after the halving of ScaleMode 6) and column
  int Bytes;
  u8 Int[4];
  u8 Mmx[4];
};

// What a copy with this case writes into a destination whose line 0 is at offset 0.
// For YUY2 and UYVY, the case must already be even (as the entries make it).
inline std::vector<RefPixel> ReferenceCopy(const TestPlanes& p, const CopyCase& c, ptrdiff_t pitch) {
  std::vector<RefPixel> out;
  const bool hasAlpha = !p.A.empty();
  const u8* luma = p.Y.data();
  const u8* alpha = hasAlpha ? p.A.data() : nullptr;
  if (c.AlphaPicture && hasAlpha) {
    luma = p.A.data();
    alpha = p.Y.data();
  }
  const ptrdiff_t lp = p.Set.Planes[kPlaneY].Pitch, cp = p.Set.Planes[kPlaneChroma1].Pitch;
  const u8* cbPlane = c.Swap ? p.C1.data() : p.C2.data();
  const u8* crPlane = c.Swap ? p.C2.data() : p.C1.data();
  const bool wide = c.Mode == 3 || c.Mode == 4 || c.Mode == 5;
  const bool tall = c.Mode == 1 || c.Mode == 4;
  const int lines = (c.Mode == 0 || c.Mode == 3 || c.Mode == 7) ? 1 : 2;
  u32 srcY = c.SrcY, height = c.Height;
  if (c.Mode == 6) {
    srcY /= 2;
    height /= 2;
  }
  const bool packed = c.Format == 13 || c.Format == 14;
  const int bpp = packed ? 2 : BytesPerPixel(c.Format);
  const bool writesAlpha = hasAlpha && (c.Format == 5 || c.Format == 6 || c.Format == 7 || c.Format == 8);
  for (u32 k = 0; k < height; ++k) {
    const u32 r = srcY + k;
    const u32 lumaRow = c.Mode == 6 ? 2 * r : r;
    const u32 chromaRow = c.Mode == 6 ? 2 * (r / 2) : r / 2;
    const ptrdiff_t line = (ptrdiff_t)c.DestY + (ptrdiff_t)k * lines;
    for (u32 j = 0; j < c.Width; ++j) {
      const u32 x = c.SrcX + j;
      const int y = luma[lumaRow * lp + x];
      const int cb = cbPlane[chromaRow * cp + x / 2];
      const int cr = crPlane[chromaRow * cp + x / 2];
      const int a = writesAlpha ? alpha[lumaRow * lp + x] : -1;
      RefPixel px;
      px.Row = k;
      px.SrcX = j;
      const int copies = wide ? 2 : 1;
      if (packed) {
        // Each source pixel fills half a macropixel, or a whole one when 2x wide.
        const bool uyvy = c.Format == 14;
        const u8 u = c.Gray ? 0x80 : (u8)cb, v = c.Gray ? 0x80 : (u8)cr;
        u8 bytes[4];
        int n;
        if (wide) {
          n = 4;
          if (uyvy) { bytes[0] = u; bytes[1] = (u8)y; bytes[2] = v; bytes[3] = (u8)y; }
          else { bytes[0] = (u8)y; bytes[1] = u; bytes[2] = (u8)y; bytes[3] = v; }
        } else {
          n = 2;
          const bool second = (j & 1) != 0;
          if (uyvy) { bytes[0] = second ? v : u; bytes[1] = (u8)y; }
          else { bytes[0] = (u8)y; bytes[1] = second ? v : u; }
        }
        px.Bytes = n;
        memcpy(px.Int, bytes, n);
        memcpy(px.Mmx, bytes, n);
        for (int t = 0; t < (tall ? 2 : 1); ++t) {
          px.Offset = (line + t) * pitch + (ptrdiff_t)(c.DestX * 2 + j * n);
          out.push_back(px);
        }
        continue;
      }
      px.Bytes = EncodeRgb(c.Format, false, c.Gray, y, cb, cr, a, px.Int);
      EncodeRgb(c.Format, true, c.Gray, y, cb, cr, a, px.Mmx);
      for (int t = 0; t < (tall ? 2 : 1); ++t) {
        for (int d = 0; d < copies; ++d) {
          px.Offset = (line + t) * pitch + (ptrdiff_t)(c.DestX + j * copies + d) * bpp;
          out.push_back(px);
        }
      }
    }
  }
  return out;
}

}  // namespace copytest

#endif
