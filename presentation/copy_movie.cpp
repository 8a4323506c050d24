#include "presentation/copy_movie.h"

#include "decoder/playback.h"
#include "decoder/sound_output.h"
#include "decoder/timer.h"
#include "presentation/copy_driver.h"
#include "presentation/dest_format.h"
#include "presentation/copy_rgb.h"
#include "presentation/copy_rgb16.h"
#include "presentation/copy_yuv.h"

namespace {

const u32 kSkipsBeforeForcedCopy = 3;

// Maps a display coordinate or size to decoded pixels.
u32 ToFile(u32 v, u32 fileSize, u32 displaySize) { return (u32)((u64)v * fileSize / displaySize); }

bool HasAlphaPlane(const Movie* m, const PlaneSet* set) {
  const Plane& a = set->Planes[kPlaneAlpha];
  return (m->OpenFlags & kOpenAlpha) && a.Present && a.Data;
}

#if QOR_TOOL_LIBRARY_CORE
// The tool library converts to 32-bit pixels only: format 3, and 5 with alpha when the movie
// has an alpha plane.
const CopyRoutineTable* TableFor(u32 format, bool alpha) {
  if (format == 3) return &g_copy32;
  if (format == 5) return alpha ? &g_copy32a : &g_copy32;
  return nullptr;
}

// The tools read frames into buffers they keep: an interlaced mode would leave every other
// line as it was, so it converts as its line-doubled twin (2 as 1, 5 as 4, 6 as 0).
u32 FillInterlacedLines(u32 flags) {
  const u32 mode = (flags & kCopyScaleMask) >> kCopyScaleShift;
  const u32 filled = mode == 2 ? 1 : mode == 5 ? 4 : mode == 6 ? 0 : mode;
  return (flags & ~kCopyScaleMask) | (filled << kCopyScaleShift);
}
#else
const CopyRoutineTable* TableFor(u32 format, bool alpha) {
  switch (format) {
    case kDest24: return &g_copy24;
    case kDest24Reversed: return &g_copy24r;
    case kDest32: return &g_copy32;
    case kDest32Reversed: return &g_copy32r;
    case kDest32Alpha: return alpha ? &g_copy32a : &g_copy32;
    case kDest32ReversedAlpha: return alpha ? &g_copy32ra : &g_copy32r;
    case kDest4444: return alpha ? &g_copy4444 : &g_copy16;
    case kDest5551: return alpha ? &g_copy5551 : &g_copy16;
    case kDest555: case kDest565: case kDest655: case kDest664: return &g_copy16;
    case kDestYuy2: return &g_copyYuy2;
    case kDestUyvy: return &g_copyUyvy;
    default: return nullptr;
  }
}
#endif

enum LateAnswer { kOnTime, kLateCopy, kLateSkip };

// Whether this copy comes too late to be shown; counts the skips.
LateAnswer CheckLate(Movie* m, u32 flags) {
  if (m->PlayingTrackCount == 0 || m->RateNum == 0 || m->Paused) return kOnTime;
  MovieStartClock(m);
  const u32 now = QORTimerRead();
  u64 due = (u64)(m->FramesPlayed - m->ClockBaseFrame) * 1000u * m->RateDen / m->RateNum;
  const u32 scale = m->SoundTracks ? m->SoundTracks[0].ClockScale : kClockScaleUnity;
  due = (due * scale) >> 16;
  const u32 elapsed = now - m->ClockStart - (u32)m->LagOffset;
  if ((u64)elapsed < due) {
    m->KeepChangedBlocks = 0;
    return kOnTime;
  }
  if ((u64)elapsed - due <= m->LateLimit) {
    m->ConsecutiveSkips = 0;
    m->KeepChangedBlocks = 0;
    return kOnTime;
  }
  m->ConsecutiveSkips += 1;
  const bool forced = m->ConsecutiveSkips > kSkipsBeforeForcedCopy;
  if (forced) m->ConsecutiveSkips = 0;
  // Never-skip makes every late copy and reports each as late.
  if ((flags | m->OpenFlags) & kCopyNeverSkip) return kLateCopy;
  if (forced) return kOnTime;
  m->SkippedBlits += 1;
  m->CopySkipped = 1;
  m->KeepChangedBlocks = 1;  // the next decode keeps this frame's changed blocks
  return kLateSkip;
}

}  // namespace

u32 MovieCopyFrame(Movie* m, u8* dest, s32 pitch, u32 destHeight, u32 destX, u32 destY, u32 srcX,
                   u32 srcY, u32 width, u32 height, u32 copyFlags) {
  if (!m || !dest || !m->Planes) return 0;
  if (m->Width == 0 || m->Height == 0) return m->CopySkipped;
  u32 x = ToFile(srcX, m->FileWidth, m->Width), w = ToFile(width, m->FileWidth, m->Width);
  u32 y = ToFile(srcY, m->FileHeight, m->Height), h = ToFile(height, m->FileHeight, m->Height);
  if (x > m->FileWidth) x = m->FileWidth;
  if (y > m->FileHeight) y = m->FileHeight;
  if (w > m->FileWidth - x) w = m->FileWidth - x;
  if (h > m->FileHeight - y) h = m->FileHeight - y;
  if (w == 0 || h == 0 || m->CopySkipped) return m->CopySkipped;

  u32 flags = copyFlags | (m->OpenFlags & kOpenFlagsForCopy);
#if QOR_TOOL_LIBRARY_CORE
  flags = FillInterlacedLines(flags);
#endif
  m->Reader.Busy = 1;
  PlaneSet* planes = &m->Planes->Sets[m->Planes->CurrentSet & 1];
  const bool alpha = HasAlphaPlane(m, planes);
  if (!alpha) flags &= ~kCopyAlphaAsPicture;
  const u32 format = DestFormatOf(flags);
  YUV_init(format);

  ptrdiff_t linePitch = pitch;
  if (linePitch < 0) {
    dest -= ((ptrdiff_t)destHeight - (ptrdiff_t)destY - 1) * linePitch;
    destY = 0;
  }

  const LateAnswer late = CheckLate(m, flags);
  if (late == kLateSkip) {
    m->Reader.Busy = 0;
    return 1;
  }
  if (!((flags | m->OpenFlags) & kCopyNoFill)) MovieSpareReadTurn(m, 1);
  m->LastCopyFlags = flags;

  CopyJob job;
  job.Dest = dest;
  job.DestX = destX;
  job.DestY = destY;
  job.Pitch = linePitch;
  job.Planes = planes;
  job.SrcX = x;
  job.SrcY = y;
  job.Width = w;
  job.Height = h;
  job.CopyFlags = flags;
  job.Scratch = &m->CopyScratch;
#if QOR_TOOL_LIBRARY_CORE
  // No changed-block path: the whole rectangle is converted every time.
  job.Table = TableFor(format, alpha);
  if (job.Table) ConvBlitRect(job);
#else
  const bool whole = (flags & kCopyAll) || m->DecodeCount < m->ChangedThreshold || !m->ChangedBlocks;
  job.Table = TableFor(format, alpha);
  if (format == kDestYv12) {
    // The chroma planes of a YV12 buffer follow its luma; without a positive pitch they
    // cannot be found.
    if (pitch > 0) YUV_blit_YV12(dest, destX, destY, pitch, destHeight, planes, x, y, w, h, flags);
  } else if (job.Table) {
    if (!whole) {
      ConvBlitChanged(job, m->ChangedBlocks, m->BlocksPerRow);
    } else if (format == kDestYuy2 || format == kDestUyvy) {
      CopyPackedYuvRect(job);
    } else {
      ConvBlitRect(job);
    }
  }
#endif
  m->Reader.Busy = 0;
  return late == kLateCopy ? 1 : 0;
}
