/*
 * Builds the input files of the graphics-input tests and reads back what an open input delivers.
 * Raw frame files are put together as byte vectors, written under a temporary name that carries
 * the process id, and opened through one call that spreads a struct of arguments and hands over
 * the message recorder. The recorder appends to the shared g_gfileMessages, which nothing here
 * empties, so a test clears it before the open whose messages it checks. The pixel readers look
 * straight into the Output buffer.
 */
#include "tests/media/graphics_input/gfile_fixtures.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#if defined(_WIN32)
#include <process.h>
#define GFILE_TEST_PID _getpid()
#else
#include <unistd.h>
#define GFILE_TEST_PID getpid()
#endif

std::vector<std::pair<std::string, s32>> g_gfileMessages;

// The same leaf gives the same name throughout one process, so a test can rebuild a name instead
// of keeping it; the process id keeps test processes that run side by side apart.
std::string GFileTempName(const std::string& leaf) {
  return testing::TempDir() + "gf" + std::to_string(GFILE_TEST_PID) + "_" + leaf;
}

void GFileWriteFile(const std::string& name, const std::vector<u8>& bytes) {
  FILE* f = fopen(name.c_str(), "wb");
  // A failed ASSERT returns from this function alone; the calling test goes on without the file.
  ASSERT_NE(f, nullptr) << name;
  EXPECT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  fclose(f);
}

namespace {
void Put32(std::vector<u8>& out, u32 v) {
  for (int i = 0; i < 4; ++i) out.push_back(u8(v >> (8 * i)));
}
}  // namespace

std::vector<u8> RawbBytes(u32 width, u32 height, s32 rate, const std::vector<RawbFrame>& frames,
                          u32 frameCountField) {
  std::vector<u8> out = {'R', 'A', 'W', 'B'};
  // A count other than ~0u goes into the header as it is, so a file can declare more frames than
  // it holds.
  Put32(out, frameCountField == ~0u ? u32(frames.size()) : frameCountField);
  Put32(out, width);
  Put32(out, height);
  Put32(out, u32(rate));
  for (const RawbFrame& f : frames) {
    if (!f.Palette.empty()) {
      // Tag 0 brings a palette and is no frame of its own: tag 1 with pixels or tag 2 must still
      // follow.
      Put32(out, 0);
      out.insert(out.end(), f.Palette.begin(), f.Palette.end());
    }
    if (f.Pixels.empty()) {
      Put32(out, 2);
    } else {
      Put32(out, 1);
      out.insert(out.end(), f.Pixels.begin(), f.Pixels.end());
    }
  }
  return out;
}

std::vector<u8> RawbPalette() {
  std::vector<u8> p(768);
  for (u32 v = 0; v < 256; ++v) {
    p[3 * v] = u8(v);
    p[3 * v + 1] = u8(255 - v);
    p[3 * v + 2] = u8(v / 2);
  }
  return p;
}

std::vector<u8> RawbCounting(u32 frames, u32 width, u32 height, s32 rate) {
  std::vector<RawbFrame> list(frames);
  for (u32 i = 0; i < frames; ++i) list[i].Pixels.assign(size_t(width) * height, u8(i + 1));
  if (frames) list[0].Palette = RawbPalette();
  return RawbBytes(width, height, rate, list);
}

GFile* GFileOpenWith(const GFileArgs& a) {
  return GFileOpen(a.Name.c_str(), a.Flags, a.ReadNum, a.ReadDen, a.OutNum, a.OutDen, a.Width,
                   a.Height, a.CropX, a.CropY, a.CropWidth, a.CropHeight, a.Start, a.End,
                   a.Interval, a.First, a.Count, a.Alternation, a.SystemColours, a.Dither,
                   a.PaletteFile.empty() ? nullptr : a.PaletteFile.c_str(), nullptr,
                   GFileRecordMessage);
}

u8 GFileGetPlain(GFile* g) { return GFileGet(g, 0, 0, 0, 100, 1.0f, 0); }

s32 QORAPI GFileRecordMessage(const char* text, s32 level) {
  g_gfileMessages.emplace_back(text ? text : "", level);
  return 0;
}

bool GFileMessageSeen(const std::string& text, s32 level) {
  for (const auto& m : g_gfileMessages) {
    if (m.first == text && m.second == level) return true;
  }
  return false;
}

std::vector<std::string> GFileMessagesAt(s32 level) {
  std::vector<std::string> texts;
  for (const auto& m : g_gfileMessages) {
    if (m.second == level) texts.push_back(m.first);
  }
  return texts;
}

u32 GFilePixel32(const GFile* g, u32 x, u32 y) {
  u32 v;
  memcpy(&v, g->Output + size_t(y) * g->OutputPitch + 4 * size_t(x), 4);
  return v;
}

u8 GFilePixel8(const GFile* g, u32 x, u32 y) { return g->Output[size_t(y) * g->OutputPitch + x]; }
