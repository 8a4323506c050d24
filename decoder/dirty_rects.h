// The changed-area rectangles of a Movie, for the blit of the output buffer.
#ifndef DECODER_DIRTY_RECTS_H
#define DECODER_DIRTY_RECTS_H

#include "decoder/movie.h"
#include "qor_types.h"

// The changed areas of the last decode as display rectangles (0 to 8) in DirtyRects, for the
// output buffer whose CopyFlags are `copyFlags`: none for a buffer shown in place or a copy
// skipped as late, one bounding rectangle for a scaled buffer.
int MovieCollectDirtyRects(Movie* movie, u32 copyFlags);

#endif
