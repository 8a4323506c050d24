// Edit lists for the movie tests: an 'edts' box from a list of edits, and a movie file (its
// movie box last, as GStreamer's qtmux writes it) with one track's edit list replaced.
#ifndef TESTS_MEDIA_MOVIES_MOV_EDIT_LIST_H
#define TESTS_MEDIA_MOVIES_MOV_EDIT_LIST_H

#include <vector>

#include "qor_types.h"

// One edit: duration in movie time units, media time (-1: empty), rate 16.16.
struct TestEdit {
  u64 duration;
  s64 mediaTime;
  s32 rate;
};

std::vector<u8> EditList(const std::vector<TestEdit>& edits, u32 version = 0);

// The file with the edit list of its track-th track box (from 0) replaced by edts (an 'edts'
// box, or nothing to remove it), the track header's duration the edits' and the movie header's
// that of the longest track; empty when the file's last box is not a movie box holding that
// track.
std::vector<u8> TestWithEditList(const std::vector<u8>& file, size_t track, const std::vector<u8>& edts);

#endif
