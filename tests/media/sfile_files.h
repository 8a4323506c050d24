// Files and helpers of the sound input's tests: temporary paths, reading a handle to its end,
// the messages a callback was given, and Plimmer movies of one sound track.
#ifndef TESTS_MEDIA_SFILE_FILES_H
#define TESTS_MEDIA_SFILE_FILES_H

#include <string>
#include <utility>
#include <vector>

#include "qorutil.h"
#include "tests/support/plimmer_writer.h"

// A path in the test's temporary folder, unique to this process.
std::string SFileTestPath(const std::string& leaf);
void WriteSFileTestFile(const std::string& path, const std::vector<u8>& bytes);

// Every byte until SFileGet gives less than asked, in reads of `piece` bytes.
std::vector<u8> ReadAll(SFile* f, u32 piece);

typedef std::pair<std::string, s32> Message;
// Collects what a callback is given (one log at a time).
struct MessageLog {
  MessageLog();
  ~MessageLog();
  MessageCallback Callback();
  std::vector<Message> Messages;
};

// A movie of `frames` frames of frameTime 1/100000 s whose one track (the first) of the given
// format carries pcm cut into equal pieces per frame.
PlimTestMovie PlimMovieWithTrack(u32 format, const std::vector<u8>& pcm, u32 frames, u32 frameTime);

#endif
