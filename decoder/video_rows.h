// The row scan: decodes the blocks of one block row left to right by their types, Skip runs
// and motion copies between different planes itself (the bulk of most planes), every other
// block through its draw in decoder/video_blocks.h, and marks the changed-block map.
#ifndef DECODER_VIDEO_ROWS_H
#define DECODER_VIDEO_ROWS_H

#include "decoder/video_blocks.h"
#include "decoder/video_bundles.h"
#include "qor_types.h"

// Decodes the blocks of the block row at y, after the row's refill. A Skip block copies the
// previous plane's block and adds 1 to *counter when its map entry is 0. False when the stream
// ran out and decoding stops.
bool VideoDecRow(PlaneState& st, const PlaneGeometry& g, u32 y, u32* counter);

#endif
