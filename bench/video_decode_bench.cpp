// Decode speed of the video plane decoder on synthetic frames of each block mix, and the cost
// of each inverse DCT form per 8x8 block.
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <vector>

#include "bench/video_streams.h"
#include "decoder/idct.h"
#include "decoder/video_decoder.h"
#include "tests/support/bundle_buffers.h"

namespace {

// Times whole synthetic frames decoded repeatedly into one set of buffers, then single 8x8
// transforms called through each level's function table. Each packet is built once from a fixed
// seed before the clock starts, so the frame figures cover decoding alone. Both parts take their
// times from a steady clock, whose readings mean something only as differences.
double Seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Planes holds raw pointers into Memory, so those vectors must not be resized after construction,
// and a copied Frame would still decode into the first one's buffers.
struct Frame {
  PlaneBuffers Planes{};
  std::vector<u8> Memory[2][3];
  std::vector<u8> Map;
  BundleBuffers Bundles;
  u32 BlocksPerRow;

  Frame(u32 w, u32 h) : Bundles(w) {
    Planes.SetCount = 2;
    Planes.LumaWidth = w;
    Planes.LumaHeight = h;
    Planes.ChromaWidth = w / 2;
    Planes.ChromaHeight = h / 2;
    for (u32 s = 0; s < 2; ++s) {
      for (u32 i = 0; i < 3; ++i) {
        const u32 pw = i ? w / 2 : w, ph = i ? h / 2 : h;
        Memory[s][i].assign(size_t(pw) * ph, 128);
        Planes.Sets[s].Planes[i] = Plane{1, Memory[s][i].data(), ptrdiff_t(pw)};
      }
    }
    BlocksPerRow = (w + 15) / 16;
    // One byte per 16x16 block, rounded up, plus 16 spare: 640x480 gives 40 * 30 + 16 = 1216.
    Map.assign(BlocksPerRow * ((h + 15) / 16) + 16, 0);
  }
  void Decode(const std::vector<u8>& packet) {
    // Clearing the map gives each repeat the same starting map as the first decode.
    memset(Map.data(), 0, Map.size());
    VideoDecFrame(&Planes, 0, Map.data(), BlocksPerRow, packet.data(), packet.size(), Bundles.Pointers, 0);
  }
};

void BenchFrames(u32 w, u32 h, video_streams::Mix mix, const char* name) {
  const std::vector<u8> packet = video_streams::MakeFramePacket(w, h, mix, 17);
  Frame f(w, h);
  // Decoded once before the clock starts, so that cold caches do not weigh on the average.
  f.Decode(packet);
  u32 frames = 0;
  const double start = Seconds();
  double now = start;
  // The clock is read once per four frames. The loop overshoots half a second a little, but the
  // average divides by the time that really passed.
  while (now - start < 0.5) {
    for (int i = 0; i < 4; ++i) f.Decode(packet);
    frames += 4;
    now = Seconds();
  }
  const double s = (now - start) / frames;
  // Luma plus two quarter-size chroma planes: 640x480 gives 460800 bytes.
  const double decoded = double(w) * h * 1.5;
  printf("  %4ux%-4u %-9s %7.1f fps  %7.1f MB/s decoded  %6.1f MB/s read (%zu bytes a frame)\n", w, h, name,
         1.0 / s, decoded / s / 1e6, packet.size() / s / 1e6, packet.size());
}

template <class F>
double NsPerBlock(F f) {
  const u32 n = 200000;
  const double start = Seconds();
  for (u32 i = 0; i < n; ++i) f(i);
  return (Seconds() - start) / n * 1e9;
}

void BenchIdct() {
  std::mt19937 rng(5);
  static s16 blocks[64][64];
  for (auto& b : blocks) {
    memset(b, 0, sizeof b);
    b[0] = s16(rng() % 2041);
    for (u32 i = 0; i < 10; ++i) b[1 + rng() % 63] = s16(s32(rng() % 61) - 30);
  }
  static s16 dcOnly[64][64];
  for (u32 k = 0; k < 64; ++k) {
    memset(dcOnly[k], 0, sizeof dcOnly[k]);
    dcOnly[k][0] = s16(k * 30);
  }
  static u8 out[16 * 16 * 64];
  u8 motion[64];
  for (u32 i = 0; i < 64; ++i) motion[i] = u8(i * 3);
  const u32* table = DequantIntra(3);
  u64 sink = 0;
  // Each level the processor has, then the entry points (the best of them).
  static const char* const kNames[kIdctLevels] = {"scalar", "SSE2", "AVX2"};
  // The pass at level == kIdctLevels keeps the default entry points, and has no slot in kNames,
  // hence the "chosen" label.
  for (u32 level = 0; level <= kIdctLevels; ++level) {
    VideoDecIdctForms forms = {VideoDecIdctPut, VideoDecIdctPutScaled, VideoDecIdctAdd};
    if (level < kIdctLevels) {
      const VideoDecIdctForms* at = VideoDecIdctFormsAt(level);
      if (!at) continue;
      forms = *at;
    }
    const double put = NsPerBlock([&](u32 i) { forms.Put(blocks[i & 63], table, out + (i & 63) * 64, 8); });
    const double putDc = NsPerBlock([&](u32 i) { forms.Put(dcOnly[i & 63], table, out + (i & 63) * 64, 8); });
    const double scaled = NsPerBlock([&](u32 i) { forms.PutScaled(blocks[i & 63], 3, out, 16); });
    const double add = NsPerBlock([&](u32 i) { forms.Add(blocks[i & 63], 3, out + (i & 63) * 64, 8, motion); });
    // Summing the output and printing one bit of it keeps the results in use, so the transforms
    // can't be dropped as dead work.
    for (u8 v : out) sink += v;
    printf("  IDCT %-6s put %.1f ns/block (DC only %.1f), put scaled %.1f, add %.1f  [%llu]\n",
           level < kIdctLevels ? kNames[level] : "chosen", put, putDc, scaled, add, (unsigned long long)(sink & 1));
  }
}

}  // namespace

int main() {
  printf("video plane decoder (Y + two chroma planes, version i)\n");
  const u32 sizes[2][2] = {{640, 480}, {1280, 720}};
  for (auto& s : sizes) {
    BenchFrames(s[0], s[1], video_streams::kAllIntraDct, "IntraDct");
    BenchFrames(s[0], s[1], video_streams::kAllRaw, "Raw");
    BenchFrames(s[0], s[1], video_streams::kMixed, "mixed");
  }
  BenchIdct();
  return 0;
}
