// What the OGFile tests record of an output's messages, and where they write their files.
#ifndef TESTS_MEDIA_GRAPHICS_OUTPUT_OGFILE_MESSAGES_H
#define TESTS_MEDIA_GRAPHICS_OUTPUT_OGFILE_MESSAGES_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qorutil.h"

struct Message {
  std::string text;
  s32 level;
};

// Every message given to Record since the test last cleared it.
inline std::vector<Message> gMessages;

inline s32 QORAPI Record(const char* text, s32 level) {
  gMessages.push_back({text ? text : "<null>", level});
  return 0;
}

inline std::string TempName(const std::string& leaf) { return testing::TempDir() + leaf; }

#endif
