// Fixtures of the graphics-input tests: files on disk in the test's temporary folder, raw frame
// files made here, GFileOpen with named arguments, and a recorder of the messages GFile sends.
#ifndef TESTS_MEDIA_GRAPHICS_INPUT_GFILE_FIXTURES_H
#define TESTS_MEDIA_GRAPHICS_INPUT_GFILE_FIXTURES_H

#include <string>
#include <utility>
#include <vector>

#include "qor_types.h"
#include "qorutil.h"

std::string GFileTempName(const std::string& leaf);
void GFileWriteFile(const std::string& name, const std::vector<u8>& bytes);

// A raw frame file. Each frame is a palette (or none) and then pixels (width x height, rows
// packed) or, when empty, the tag that keeps the previous frame.
struct RawbFrame {
  std::vector<u8> Palette;  // 768 bytes, or empty
  std::vector<u8> Pixels;
};
std::vector<u8> RawbBytes(u32 width, u32 height, s32 rate, const std::vector<RawbFrame>& frames,
                          u32 frameCountField = ~0u);
// frames frames whose pixels all hold their 1-based number, with RawbPalette on the first.
std::vector<u8> RawbCounting(u32 frames, u32 width, u32 height, s32 rate);
// Entry v: red v, green 255 - v, blue v / 2.
std::vector<u8> RawbPalette();
// Rate field for frames per second: above 0 it is 1/100000 s per frame.
inline s32 RawbRate(u32 fps) { return s32(100000 / fps); }

struct GFileArgs {
  std::string Name;
  u32 Flags = 0;
  s32 ReadNum = 0;
  u32 ReadDen = 0;
  s32 OutNum = 0;
  u32 OutDen = 0;
  s32 Width = 0, Height = 0;
  s32 CropX = 0, CropY = 0;
  u32 CropWidth = 0, CropHeight = 0;
  u32 Start = 0, End = 0;
  u32 Interval = 0, First = 0, Count = 256, Alternation = 0;
  u32 SystemColours = 2, Dither = 2;
  std::string PaletteFile;
};
GFile* GFileOpenWith(const GFileArgs& a);
// GFileGet with neutral filters.
u8 GFileGetPlain(GFile* g);

// Messages sent to GFileRecordMessage since the last clear.
extern std::vector<std::pair<std::string, s32>> g_gfileMessages;
s32 QORAPI GFileRecordMessage(const char* text, s32 level);
bool GFileMessageSeen(const std::string& text, s32 level);
// The texts of the recorded messages of one level, in order.
std::vector<std::string> GFileMessagesAt(s32 level);

// The first pixel of output row y, column x.
u32 GFilePixel32(const GFile* g, u32 x, u32 y);
u8 GFilePixel8(const GFile* g, u32 x, u32 y);

#endif
