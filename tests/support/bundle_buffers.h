// The plane decoder's bundle buffers for one plane width, for the tests, fuzz targets and
// benchmarks that call the decoder directly (a movie gets its own from the open).
#ifndef TESTS_SUPPORT_BUNDLE_BUFFERS_H
#define TESTS_SUPPORT_BUNDLE_BUFFERS_H

#include <vector>

#include "decoder/video_decoder.h"
#include "qor_types.h"

struct BundleBuffers {
  // slack: zero bytes after each buffer; 0 keeps them exact, so that a fuzz target's sanitizer
  // sees any write past the planned size.
  explicit BundleBuffers(u32 width, u32 slack = 0) {
    u32 sizes[kBundleKindCount];
    VideoDecPlanBundles(width, sizes);
    for (u32 k = 0; k < kBundleKindCount; ++k) {
      Memory[k].assign(sizes[k] + slack, 0);
      Pointers[k] = Memory[k].data();
    }
  }
  // The pointers point into this object's own vectors.
  BundleBuffers(const BundleBuffers&) = delete;
  BundleBuffers& operator=(const BundleBuffers&) = delete;

  std::vector<u8> Memory[kBundleKindCount];
  u8* Pointers[kBundleKindCount];
};

#endif
