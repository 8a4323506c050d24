// MovieCopyFrame: copies the current decoded frame of a Movie into a caller's buffer in the
// DestFormat of the copy flags, skipping copies while playback runs late.
#ifndef PRESENTATION_COPY_MOVIE_H
#define PRESENTATION_COPY_MOVIE_H

#include "decoder/movie.h"
#include "qor_types.h"

// dest is the lowest address of the buffer; pitch is negative for a buffer stored bottom-up;
// the rectangle is in the Movie's display size. Result: 0 after a normal copy, 1 when the copy
// was skipped as late or made late under never-skip; for an empty rectangle the Movie's
// CopySkipped.
u32 MovieCopyFrame(Movie* movie, u8* dest, s32 pitch, u32 destHeight, u32 destX, u32 destY,
                   u32 srcX, u32 srcY, u32 width, u32 height, u32 copyFlags);

#endif
