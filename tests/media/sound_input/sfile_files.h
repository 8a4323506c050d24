// Files and helpers of the sound input's tests (and of the compressed sound writer's, which
// reads through it): temporary paths and files, reading a handle to its end,
// the messages a callback was given, and Plimmer movies of one sound track.
#ifndef TESTS_MEDIA_SOUND_INPUT_SFILE_FILES_H
#define TESTS_MEDIA_SOUND_INPUT_SFILE_FILES_H

#include <string>
#include <utility>
#include <vector>

#include "qorutil.h"
#include "tests/media/sound_input/plim_track_movie.h"

// A path in the test's temporary folder, unique to this process.
std::string SFileTestPath(const std::string& leaf);
void WriteSFileTestFile(const std::string& path, const std::vector<u8>& bytes);
// The file's bytes; none when it does not open.
std::vector<u8> ReadSFileTestFile(const std::string& path);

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

#endif
