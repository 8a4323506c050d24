// Any bytes as a list file: every entry the walk gives fits its field, over-long lines never
// split into two entries, sequences of any range end, and the walk comes round to its end.
// Then the same bytes as a list on disk opened and read through GFile, in a folder that holds
// small raw frame files (1.raw, 2.raw), a still (3.bmp) and a list naming this one
// (mutual.lst): entries scaled and rate-converted, lists naming themselves or each other, and
// lines repeated any number of times.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "media/common/gfile_list.h"
#include "media/graphics_input/gfile.h"
#include "media/imaging/imaging.h"

namespace {

void WalkCursor(const uint8_t* data, size_t size) {
  ListCursor cursor;
  if (!ListCursorOpenMemory(&cursor, data, u32(size))) return;
  // Each line gives at most its sequence's entries; bound the walk for huge ranges.
  for (u32 step = 0; step < 4096; ++step) {
    ListEntry e;
    const ListStep s = GFileNextListName(&cursor, &e);
    if (s == kListEnd) break;
    if (strlen(e.Name) >= sizeof e.Name) __builtin_trap();
    if (s == kListEntry && (step & 7) == 7) ListCursorEntryMissing(&cursor, &e);
    if (s == kListEntry) ListCursorEntryOpened(&cursor);
  }
  ListCursorClose(&cursor);
}

void Write(const char* name, const void* bytes, size_t size) {
  FILE* f = fopen(name, "wb");
  if (!f) return;
  fwrite(bytes, 1, size, f);
  fclose(f);
}

void Put32(std::vector<u8>& out, u32 v) {
  for (int i = 0; i < 4; ++i) out.push_back(u8(v >> (8 * i)));
}

// frames frames of w x h pixels at 20 per second, frame i holding first + i everywhere.
void WriteRaw(const char* name, u32 frames, u32 w, u32 h, u8 first) {
  std::vector<u8> out = {'R', 'A', 'W', 'B'};
  Put32(out, frames);
  Put32(out, w);
  Put32(out, h);
  Put32(out, 5000);
  Put32(out, 0);
  for (u32 i = 0; i < 768; ++i) out.push_back(u8(i * 5));
  for (u32 f = 0; f < frames; ++f) {
    Put32(out, 1);
    out.insert(out.end(), size_t(w) * h, u8(first + f));
  }
  Write(name, out.data(), out.size());
}

const char* const kScratchFiles[] = {"1.raw", "2.raw", "3.bmp", "mutual.lst", "self.lst"};
std::string g_scratch, g_home;

void RemoveScratch() {
  for (const char* f : kScratchFiles) remove((g_scratch + "/" + f).c_str());
  rmdir(g_scratch.c_str());  // stays when a crash left its input there
}

// A scratch folder of the process, with the entries the seeds name; the lists are read with it
// as the working folder.
bool MakeScratchFolder() {
  static int made = -1;
  if (made >= 0) return made == 1;
  char home[4096];
  if (!getcwd(home, sizeof home)) return (made = 0) != 0;
  g_home = home;
  g_scratch = "/tmp/fuzz_gfile_list_" + std::to_string(getpid());
  mkdir(g_scratch.c_str(), 0700);
  if (chdir(g_scratch.c_str()) != 0) return (made = 0) != 0;
  WriteRaw("1.raw", 6, 8, 6, 1);
  WriteRaw("2.raw", 3, 5, 7, 101);
  KitImage image{};
  if (allocimage(&image, 6, 4, 24) == KIT_OK) {
    for (u32 i = 0; i < image.Pitch * image.Height; ++i) image.Pixels[i] = u8(i * 11);
    savebmp("3.bmp", &image, 0);
    freeimage(&image);
  }
  const char mutual[] = "self.lst\n";
  Write("mutual.lst", mutual, sizeof mutual - 1);
  atexit(RemoveScratch);
  made = chdir(home) == 0;
  return made == 1;
}

struct Open {
  u32 flags;
  s32 outNum, width, height, cropX, cropY;
  u32 cropWidth, cropHeight, start, paletteInterval;
};

void ReadThroughGFile(const uint8_t* data, size_t size) {
  if (!MakeScratchFolder() || chdir(g_scratch.c_str()) != 0) return;
  Write("self.lst", data, size);
  const Open opens[] = {
      // 8-bit with palettes computed over three frames, converted, cropped; 32-bit, scaled.
      {2, 10, 6, -1, -1, 1, 5, 3, 2, 3},
      {GFILE_DEINTERLACE_BLEND | GFILE_HALF_HEIGHT, 0, -2, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Open& o : opens) {
    GFile* g = GFileOpen("self.lst", o.flags, 0, 0, o.outNum, 1, o.width, o.height, o.cropX,
                         o.cropY, o.cropWidth, o.cropHeight, o.start, 0, o.paletteInterval, 0,
                         256, 0, 2, 2,
                         nullptr, nullptr, nullptr);
    if (!g) continue;
    for (u32 i = 0; i < 5; ++i) GFileGet(g, 0, 0, 0, 100, 1.0f, 0);
    GFileReset(g);
    GFileGet(g, 0, 0, 0, 100, 1.0f, 0);
    GFileClose(g);
  }
  if (chdir(g_home.c_str()) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WalkCursor(data, size);
  ReadThroughGFile(data, size);
  return 0;
}
