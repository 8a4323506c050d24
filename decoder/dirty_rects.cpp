// The changed areas of the last decode as at most 8 display rectangles: boxes of whole 16 x 16
// blocks of the ChangedBlockMap, split where splitting saves the most area.
#include "decoder/dirty_rects.h"

#include "decoder/copy_flags.h"
#include "decoder/scale_mode.h"

namespace {

s64 Area(const DirtyRect& r) { return s64(r.Width) * r.Height; }

// Shrinks `within` (block aligned at its top-left) to the smallest box of whole blocks that
// holds every changed block inside it; its right and bottom edges stay at those of `within`.
bool DirtyBoundingBox(const Movie* m, const DirtyRect& within, DirtyRect* box) {
  s32 c0 = within.X / 16, c1 = (within.X + within.Width + 15) / 16;
  s32 r0 = within.Y / 16, r1 = (within.Y + within.Height + 15) / 16;
  s32 minC = c1, maxC = -1, minR = r1, maxR = -1;
  for (s32 r = r0; r < r1; ++r) {
    const u8* row = m->ChangedBlocks + size_t(r) * m->BlocksPerRow;
    for (s32 c = c0; c < c1; ++c) {
      if (!row[c]) continue;
      if (c < minC) minC = c;
      if (c > maxC) maxC = c;
      if (r < minR) minR = r;
      if (r > maxR) maxR = r;
    }
  }
  if (maxC < 0) return false;
  s32 right = (maxC + 1) * 16, bottom = (maxR + 1) * 16;
  if (right > within.X + within.Width) right = within.X + within.Width;
  if (bottom > within.Y + within.Height) bottom = within.Y + within.Height;
  box->X = minC * 16;
  box->Y = minR * 16;
  box->Width = right - box->X;
  box->Height = bottom - box->Y;
  return true;
}

struct SplitChoice {
  s64 Gain;
  DirtyRect First, Second;
};

SplitChoice SplitDirtyRect(const Movie* m, const DirtyRect& r) {
  SplitChoice best = {0, r, r};
  if (r.Width >= 32) {
    s32 w = (r.Width / 2 + 15) & ~15;
    DirtyRect a = {r.X, r.Y, w, r.Height}, b = {r.X + w, r.Y, r.Width - w, r.Height};
    DirtyRect sa = {0, 0, 0, 0}, sb = {0, 0, 0, 0};
    DirtyBoundingBox(m, a, &sa);
    DirtyBoundingBox(m, b, &sb);
    s64 gain = Area(r) - Area(sa) - Area(sb);
    if (gain > best.Gain) best = {gain, sa, sb};
  }
  if (r.Height >= 32) {
    s32 h = (r.Height / 2 + 15) & ~15;
    DirtyRect a = {r.X, r.Y, r.Width, h}, b = {r.X, r.Y + h, r.Width, r.Height - h};
    DirtyRect sa = {0, 0, 0, 0}, sb = {0, 0, 0, 0};
    DirtyBoundingBox(m, a, &sa);
    DirtyBoundingBox(m, b, &sb);
    s64 gain = Area(r) - Area(sa) - Area(sb);
    if (gain > best.Gain) best = {gain, sa, sb};  // ties keep the vertical cut
  }
  return best;
}

DirtyRect ScaleForDisplay(DirtyRect r, u32 scaleMode) {
  if (ScaleModeDoublesHeight(scaleMode)) {
    r.Y *= 2;
    r.Height *= 2;
  }
  if (ScaleModeDoublesWidth(scaleMode)) {
    r.X *= 2;
    r.Width *= 2;
  }
  return r;
}

}  // namespace

int MovieCollectDirtyRects(Movie* m, u32 flags) {
  if (!m || (flags & kCopyShownInPlace)) return 0;
  if (!((flags | m->OpenFlags) & kCopyNeverSkip) && m->CopySkipped) return 0;
  if (m->DirtyRectCount != -1) return m->DirtyRectCount;
  m->DirtyRectCount = 0;
  if (!m->ChangedBlocks || m->BlocksPerRow == 0) return 0;

  // The box search covers (height + 15) / 16 block rows, also a last one that is only partly
  // inside the frame.
  DirtyRect area = {0, 0, s32((m->FileWidth + 15) & ~15u), s32((m->FileHeight + 7) & ~7u)};
  DirtyRect rects[kMaxDirtyRects];
  SplitChoice splits[kMaxDirtyRects];
  if (!DirtyBoundingBox(m, area, &rects[0])) return 0;
  u32 count = 1;
  if (!(flags & kCopyOneDirtyRect)) {
    splits[0] = SplitDirtyRect(m, rects[0]);
    while (count < kMaxDirtyRects) {
      u32 best = count;
      for (u32 i = 0; i < count; ++i)
        if (splits[i].Gain > 0 && (best == count || splits[i].Gain > splits[best].Gain)) best = i;
      if (best == count) break;
      rects[best] = splits[best].First;
      rects[count] = splits[best].Second;
      splits[best] = SplitDirtyRect(m, rects[best]);
      splits[count] = SplitDirtyRect(m, rects[count]);
      ++count;
    }
  }

  const u32 scaleMode = ScaleModeOf(m->LastCopyFlags);
  bool taken[kMaxDirtyRects] = {};
  s32 out = 0;
  for (u32 k = 0; k < count; ++k) {
    u32 next = count;
    for (u32 i = 0; i < count; ++i) {
      if (taken[i]) continue;
      if (next == count ||
          s64(rects[i].Y) * 65536 + rects[i].X < s64(rects[next].Y) * 65536 + rects[next].X)
        next = i;
    }
    taken[next] = true;
    DirtyRect r = ScaleForDisplay(rects[next], scaleMode);
    if (r.X + r.Width > s32(m->Width)) r.Width = s32(m->Width) - r.X;
    if (r.Y + r.Height > s32(m->Height)) r.Height = s32(m->Height) - r.Y;
    if (r.Width <= 0 || r.Height <= 0) continue;
    m->DirtyRects[out++] = r;
  }
  m->DirtyRectCount = out;
  return out;
}
