// Making a frame's packet current: from the preloaded image or through the reader, with the
// sound handed over on both sides of the read.
#include "decoder/frame_load.h"

#include "decoder/sound_feed.h"
#include "decoder/timer.h"
#include "decoder/vexa_format.h"

void MovieLoadFrame(Movie* m, u32 n) {
  u32 k = n ? n - 1 : 0;
  m->CopySkipped = 0;
  if (m->PlayingTrackCount) MovieFeedSound(m);
  m->LastFrame = m->CurrentFrame;
  if (k == 0) {
    u32 now = QORTimerRead();
    if (m->LoopTime == 0) m->LoopTime = now ? now : 1;
    if (now - m->LoopTime > 300000u) {
      m->LoopTime = now ? now : 1;
      m->RestartSound = 1;
    }
  }
  u32 offset = IndexOffset(m->FrameIndex[k]);
  if (m->PreloadImage) {
    m->FrameData = m->PreloadImage + (offset - IndexOffset(m->FrameIndex[0]));
  } else {
    // Fewer bytes than the packet holds leave the rest of FrameData unread: the movie is not
    // to decode from it, so the short read counts as a failed read whatever the reader says.
    u32 bytes = IndexOffset(m->FrameIndex[k + 1]) - offset;
    if (m->Reader.ReadFrame(&m->Reader, k, offset, m->FrameData, bytes) != bytes) MovieNoteReadFailure(m);
  }
  if (m->PlayingTrackCount) MovieFeedSound(m);
  m->CurrentFrame = k + 1;
}

void MovieNoteReadFailure(Movie* m) {
  if (m->ReadFailed) return;
  m->ReadFailed = 1;
  MovieSetError(kMovieReadError);
}
