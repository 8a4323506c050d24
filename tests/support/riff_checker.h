// Reads a written AVI file as RIFF: checks that every chunk lies inside its parent and the
// file, and gives the stream headers and formats and the chunks of the movie list.
#ifndef TESTS_SUPPORT_RIFF_CHECKER_H
#define TESTS_SUPPORT_RIFF_CHECKER_H

#include <stdint.h>

#include <string>
#include <vector>

struct RiffStream {
  std::string type, handler;  // strh fccType and fccHandler
  uint32_t scale = 0, rate = 0, initialFrames = 0, length = 0, sampleSize = 0;
  std::vector<uint8_t> format;  // strf
};

struct RiffChunk {
  std::string id;  // "00db", "01wb", ...
  std::vector<uint8_t> data;
};

struct RiffAvi {
  std::string error;  // empty when the structure is sound
  std::vector<RiffStream> streams;
  std::vector<RiffChunk> movie;
  bool hasIndex = false;
  size_t trailing = 0;  // zero bytes behind the RIFF
};

RiffAvi CheckRiffAvi(const std::vector<uint8_t>& file);

#endif
