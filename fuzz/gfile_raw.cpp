// Any bytes as a raw frame file on disk, opened and read through GFile to 8-bit and to 32-bit
// output: sizes and counts are checked against the file (a header declaring more than the
// file holds is refused before anything is allocated for it), short frames keep the previous
// one.
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "media/graphics_input/gfile.h"

namespace {

// Only the raw frame probe: the others would read the bytes as their own formats.
void OnlyRawProbe() {
  static bool done = false;
  if (done) return;
  done = true;
  u32 n;
  GFileProbe* t = GFileProbeTable(&n);
  for (u32 i = 0; i < n; ++i) t[i].Enabled = t[i].Step == 'r';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  OnlyRawProbe();
  static const std::string path = "/tmp/fuzz_gfile_raw_" + std::to_string(getpid()) + ".raw";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  for (u32 flags : {1u, 0u}) {
    GFile* g = GFileOpen(path.c_str(), flags, 0, 0, 0, 0, 0, 0, -2, 1, 0, 0, 0, 3, 0, 0, 256, 0,
                         1, 2, nullptr, nullptr, nullptr);
    if (!g) continue;
    for (u32 i = 0; i < 4; ++i) GFileGet(g, 0, 0, 0, 100, 1.0f, 0);
    GFileReset(g);
    GFileGet(g, 0, 0, 0, 100, 1.0f, 0);
    GFileClose(g);
  }
  return 0;
}
