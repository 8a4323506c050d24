// Plimmer decoding speed: frames per second and nanoseconds per block at 320 x 200 and 640 x 480
// for mono-heavy, full-heavy and solid/void-heavy frames (8-bit output, both bit paths); DPCM
// samples per second; Huffman trees built per second.
#include <stdio.h>

#include <chrono>
#include <random>
#include <vector>

#include "foundations/huffman.h"
#include "plimmer/plim_audio.h"
#include "plimmer/plim_reader.h"
#include "tests/support/plim_reference.h"
#include "tests/support/memory_qorfile.h"
#include "tests/support/plimmer_writer.h"

namespace {

// Runs three kinds of measurement, each repeating its work until half a second has passed and
// dividing by the time really taken. The frame test builds a 16-frame movie in memory and decodes
// it once per bit path; the audio test decodes one second of coded stereo over and over; the tree
// test gathers statistics and starts an encode each round. The random seeds are fixed or derived
// from the content, so the input repeats from run to run.
double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct Content {
  const char* Name;
  BlockMix Mix;
};

void BenchFrames(u32 width, u32 height, const Content& content) {
  std::mt19937 rng(width + content.Mix.Mono);
  // Blocks are 4 x 4 pixels: 320 x 200 gives 80 * 50 = 4000 and 640 x 480 gives 19200.
  const u32 blocks = (width / 4) * (height / 4);
  PlimTestMovie movie;
  movie.Width = width;
  movie.Height = height;
  movie.Version4 = true;
  const u32 frames = 16;
  for (u32 f = 0; f < frames; f++) {
    PlimTestFrame frame;
    BlockMix mix = content.Mix;
    // Only the first frame loses its void share; mix is a copy, so the later frames still get the
    // full weights.
    if (f == 0) mix.Void = 0;
    frame.Runs = RandomRuns(rng, blocks, true, mix);
    movie.Frames.push_back(frame);
  }
  const std::vector<u8> file = BuildPlimFile(movie);
  for (u32 wide = 0; wide < 2; wide++) {
    PlimDecSetMmx(wide);
    PlimMovie* m = PlimOpenImage(file.data(), file.size(), 0);
    if (!m) return;
    std::vector<u8> picture(size_t(width) * height);
    PlimSetOutputBuffer(m, 0, 0, s32(width), height, picture.data(), 0);
    u32 decoded = 0;
    const auto start = std::chrono::steady_clock::now();
    while (Seconds(start) < 0.5) {
      // The clock is read once per 16 frames, which keeps its cost out of the figure, and decoded
      // is thus a multiple of 16.
      for (u32 f = 0; f < frames; f++, decoded++) {
        PlimDecodeFrame(m);
        PlimAdvanceFrame(m);
      }
    }
    const double s = Seconds(start);
    printf("%4u x %-4u %-17s %s: %8.0f frames/s, %6.2f ns/block (%.0f bytes/frame)\n", width, height, content.Name,
           wide ? "wide " : "plain", decoded / s, s * 1e9 / (double(decoded) * blocks),
           double(file.size()) / frames);
    PlimClose(m);
  }
  // The switch outlives this function, so the wide path is put back on for what runs next.
  PlimDecSetMmx(1);
}

void BenchDpcm() {
  std::mt19937 rng(3);
  const u32 rate = 44100;
  std::vector<u8> pcm;
  s32 l = 0, r = 0;
  for (u32 i = 0; i < rate; i++) {
    // A random walk, with steps of up to 256 on the left and 64 on the right. The mask keeps 16
    // bits, so 0 - 1 becomes 0xFFFF, which is -1 as a signed sample.
    l = (l + s32(rng() % 513) - 256) & 0xFFFF;
    r = (r + s32(rng() % 129) - 64) & 0xFFFF;
    pcm.insert(pcm.end(), {u8(l), u8(l >> 8), u8(r), u8(r >> 8)});
  }
  const std::vector<u8> coded = PlimDpcmCode(pcm, true, true);
  std::vector<u8> out(pcm.size());
  u64 frames = 0;
  const auto start = std::chrono::steady_clock::now();
  while (Seconds(start) < 0.5) {
    PlimDecAudioChunk(coded.data(), coded.size(), u32(pcm.size()), out.data(), out.data() + out.size(), out.data());
    frames += rate;
  }
  const double s = Seconds(start);
  // Each frame holds two samples, hence 2 * rate; uncoded input of 176400 bytes would come to 16
  // bits per sample.
  printf("DPCM 16-bit stereo: %.1f M sample frames/s (%.2f bits per sample)\n", frames / s / 1e6,
         8.0 * coded.size() / (2.0 * rate));
}

void BenchTrees(bool eightBit, u32 values, u32 alphabet) {
  std::mt19937 rng(4);
  std::vector<u32> block(values);
  // The factor 37 spreads 16-bit values apart without changing how many there are: an alphabet of
  // 1000 reaches 999 * 37 = 36963.
  for (u32& v : block) v = (rng() % alphabet) * (eightBit ? 1 : 37);
  QORFileHandle* h = MemoryQorFileCreate();
  HuffEncoder* e = HuffOpen(eightBit ? 1 : 0);
  HuffSetOutput(e, h);
  u32 trees = 0;
  const auto start = std::chrono::steady_clock::now();
  while (Seconds(start) < 0.5) {
    HuffInitStats(e);
    // Counting the values is inside the timed loop, so the rate depends on the block length as
    // well as on the alphabet.
    for (u32 v : block) HuffAddStat(e, v);
    HuffStartEncode(e);
    MemoryQorFileTake(h);
    trees++;
  }
  const double s = Seconds(start);
  printf("Huffman %2s-bit trees of %u values over %u: %8.0f trees/s\n", eightBit ? "8" : "16", values, alphabet, trees / s);
  HuffClose(e);
  MemoryQorFileClose(h);
}

}  // namespace

int main() {
  const Content contents[] = {
      {"mono-heavy", {80, 10, 5}},
      {"full-heavy", {10, 80, 5}},
      {"solid/void-heavy", {5, 5, 45}},
  };
  for (const auto& size : {std::pair<u32, u32>(320, 200), std::pair<u32, u32>(640, 480)})
    for (const Content& c : contents) BenchFrames(size.first, size.second, c);
  BenchDpcm();
  BenchTrees(true, 4096, 256);
  BenchTrees(false, 4096, 1000);
  BenchTrees(false, 65536, 20000);
  return 0;
}
