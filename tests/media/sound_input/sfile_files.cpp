/*
 * Gives the tests their files on disk and their view of what the sound input reports and returns.
 * The callback handed out is a plain function without a context, so it reaches the living
 * MessageLog through one global pointer, which the constructor sets and the destructor clears.
 * Messages that arrive while no log lives are dropped.
 */
#include "tests/media/sound_input/sfile_files.h"

#include <gtest/gtest.h>
#include <stdio.h>

#if defined(_WIN32)
#include <process.h>
#define SFILE_TEST_PID _getpid()
#else
#include <unistd.h>
#define SFILE_TEST_PID getpid()
#endif

namespace {

MessageLog* gLog = nullptr;

s32 QORAPI Collect(const char* text, s32 level) {
  if (gLog) gLog->Messages.emplace_back(text ? text : "", level);
  return 0;
}

}  // namespace

std::string SFileTestPath(const std::string& leaf) {
  return testing::TempDir() + "sfile_" + std::to_string(SFILE_TEST_PID) + "_" + leaf;
}

void WriteSFileTestFile(const std::string& path, const std::vector<u8>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  if (!bytes.empty()) {
    EXPECT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  }
  fclose(f);
}

std::vector<u8> ReadSFileTestFile(const std::string& path) {
  std::vector<u8> bytes;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return bytes;
  u8 b[65536];
  size_t n;
  while ((n = fread(b, 1, sizeof b, f)) > 0) bytes.insert(bytes.end(), b, b + n);
  fclose(f);
  return bytes;
}

std::vector<u8> ReadAll(SFile* f, u32 piece) {
  std::vector<u8> all;
  std::vector<u8> buffer(piece);
  for (;;) {
    const u32 got = SFileGet(f, buffer.data(), piece);
    all.insert(all.end(), buffer.begin(), buffer.begin() + got);
    // A full read holds whole frames: 999 bytes asked of 2-byte frames give 998. The test for 0
    // ends the loop when piece is smaller than one frame, since the first limit is then 0 and got
    // cannot be below it.
    if (got < piece - piece % f->FrameBytes || got == 0) break;
  }
  return all;
}

MessageLog::MessageLog() { gLog = this; }
MessageLog::~MessageLog() { gLog = nullptr; }
MessageCallback MessageLog::Callback() { return Collect; }
