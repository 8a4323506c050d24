// The FLIC writer and reader: round trips of exact pixels and palettes through every chunk the
// writer makes, hand-built files for the forms only other writers make, and damaged files.
#include <gtest/gtest.h>

#include <string.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "media/graphics_output/flic_writer.h"
#include "media/movies/flic_reader.h"
#include "tests/media/graphics_output/flic_bytes.h"

namespace {

std::string TempName(const std::string& leaf) { return testing::TempDir() + leaf; }

using Palette = std::vector<uint8_t>;

// Shift 0 gives a grey ramp, entry 10 being 10, 10, 10. Shift 1 would make that entry 11, 12, 13,
// with sums wrapping at 256.
Palette RampPalette(int shift) {
  Palette p(768);
  for (int i = 0; i < 768; ++i) p[i] = uint8_t(i / 3 + shift * (i % 3 + 1));
  return p;
}

struct Frame {
  Bytes pixels;
  Palette palette;  // empty: none given
};

// Reads every frame back with the reader and holds them against what was written.
void ExpectReadsBack(const std::string& name, uint32_t w, uint32_t h,
                     const std::vector<Frame>& frames) {
  QORFlic* flic = QORFlicOpen(name.c_str());
  ASSERT_NE(flic, nullptr);
  EXPECT_EQ(flic->FrameCount, frames.size());
  EXPECT_EQ(flic->Width, w);
  // The filler 0xCC makes any pixel that the reader leaves unwritten differ from a cleared one.
  // The size comes from the reader's pitch and buffer height, which can exceed the picture's.
  Bytes buffer(size_t(flic->Pitch) * flic->BufferHeight, 0xCC);
  Palette last(768, 0);
  for (size_t f = 0; f < frames.size(); ++f) {
    // The reader returns 2 when the palette changed and 1 when it did not. A palette on frame 0
    // counts as a change even if it is all black like the starting one. Later it must differ from
    // the last one given, so of the frames from ChangingFrames only 0 and 4 expect 2.
    const bool changed = !frames[f].palette.empty() && (f == 0 || frames[f].palette != last);
    EXPECT_EQ(QORFlicGetNext(flic, buffer.data()), changed ? 2 : 1) << "frame " << f;
    // Rows are compared one at a time because the reader's rows lie Pitch bytes apart, while the
    // written ones are packed w bytes apart.
    for (uint32_t y = 0; y < h; ++y)
      ASSERT_EQ(0, memcmp(&buffer[y * flic->Pitch], &frames[f].pixels[y * w], w))
          << "frame " << f << " row " << y;
    // A frame without a palette keeps the one before it, so the comparison below still holds for
    // it.
    if (!frames[f].palette.empty()) last = frames[f].palette;
    EXPECT_EQ(0, memcmp(QORFlicGetPalette(flic), last.data(), 768)) << "frame " << f;
  }
  // After the last frame the first comes again from a cleared buffer.
  QORFlicGetNext(flic, buffer.data());
  EXPECT_EQ(0, memcmp(buffer.data(), frames[0].pixels.data(), w)) << "wrapped frame";
  QORFlicClose(flic);
}

// Six frames, each meant to bring out a different choice of the writer. The round-trip test refers
// to them by position, so their order matters. The fixed seed gives the same pixels on every run.
std::vector<Frame> ChangingFrames(uint32_t w, uint32_t h) {
  std::mt19937 rng(7);
  std::vector<Frame> frames;
  Bytes noise(size_t(w) * h);
  for (uint8_t& p : noise) p = uint8_t(rng());
  frames.push_back({noise, RampPalette(0)});
  frames.push_back({Bytes(size_t(w) * h, 9), RampPalette(0)});  // flat
  Bytes small = frames.back().pixels;
  for (int i = 0; i < 40; ++i) small[(rng() % h) * w + rng() % w] = uint8_t(rng());
  for (uint32_t x = 10; x < 200 && x < w; ++x) small[(h / 2) * w + x] = 77;  // a run
  frames.push_back({small, {}});
  frames.push_back({small, RampPalette(0)});  // identical pixels and palette
  // Two separate stretches of the palette change: the red of entries 30 to 33, and the blue of
  // entry 255 at the very end. The writer needs one packet for each.
  Palette partial = RampPalette(0);
  for (int i = 30; i < 34; ++i) partial[3 * i] = 1;
  partial[3 * 255 + 2] = 0;
  Bytes moved = small;
  // The first and the last pixel change, so the delta has to reach both ends of the picture.
  moved[0] = 200;
  moved[size_t(w) * h - 1] = 201;
  frames.push_back({moved, partial});
  // Runs of three: every word differs and none repeats, so the delta gives up for a byte run.
  Bytes stripes(size_t(w) * h);
  for (size_t i = 0; i < stripes.size(); ++i) stripes[i] = uint8_t(10 + (i % w) / 3 % 200);
  frames.push_back({stripes, {}});
  return frames;
}

// An empty palette goes to the writer as null. The close returns the size of the file, which must
// be more than the 128-byte header.
std::string WriteFrames(const std::string& leaf, uint32_t w, uint32_t h,
                        const std::vector<Frame>& frames, s32 frameTime) {
  const std::string name = TempName(leaf);
  QOROFlic* out = QOROFlicCreate(name.c_str(), w, h, frameTime);
  EXPECT_NE(out, nullptr);
  for (const Frame& f : frames)
    EXPECT_TRUE(QOROFlicPutNext(out, f.pixels.data(), f.palette.empty() ? nullptr : f.palette.data()));
  EXPECT_GT(QOROFlicClose(out), 128u);
  return name;
}

// The deltaChunk is the chunk type expected for the flat and the slightly changed frame: 7 at
// 640x480, 12 at 320x200.
struct SizeCase {
  uint32_t w, h;
  uint32_t deltaChunk;
};

class FlicRoundTrip : public testing::TestWithParam<SizeCase> {};

TEST_P(FlicRoundTrip, EveryFrameAndPaletteReadsBackExactly) {
  const SizeCase c = GetParam();
  const std::vector<Frame> frames = ChangingFrames(c.w, c.h);
  // The width in the file name keeps the files of the two sizes apart.
  const std::string name =
      WriteFrames("round" + std::to_string(c.w) + ".flc", c.w, c.h, frames, -3333);
  ExpectReadsBack(name, c.w, c.h, frames);

  const Bytes file = ReadFile(name);
  const auto walked = WalkFrames(file);
  ASSERT_EQ(walked.size(), frames.size() + 1);  // and the loop frame
  EXPECT_EQ(walked[0].size(), 2u);  // palette and pixels
  EXPECT_EQ(walked[0][0].type, 4u);
  EXPECT_EQ(walked[0][1].type, 16u);  // noise does not run-code smaller
  EXPECT_EQ(walked[1].back().type, c.deltaChunk);  // flat
  EXPECT_EQ(walked[2].back().type, c.deltaChunk);
  EXPECT_TRUE(walked[3].empty());  // unchanged: a frame of 16 bytes
  // The partial palette change carries only the changed entries: 4 and then 1.
  ASSERT_EQ(walked[4][0].type, 4u);
  // A 2-byte packet count, then for each packet a skip byte, a count byte and three bytes a
  // colour: 2 + (2 + 12) + (2 + 3) = 21 bytes.
  EXPECT_EQ(walked[4][0].data.size(), 2u + 2 + 12 + 2 + 3);
  // The stripes come back as a whole-picture byte run, chunk 15, in place of a delta.
  EXPECT_EQ(walked[5].back().type, 15u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FlicRoundTrip,
                         testing::Values(SizeCase{640, 480, 7}, SizeCase{320, 200, 12}));

TEST(FlicWriter, HeaderAtCloseAndLoopFrameBackToTheFirst) {
  const std::vector<Frame> frames = ChangingFrames(64, 30);
  // The flat frame, the slightly changed one and its repeat. First and last therefore differ in
  // pixels, and the loop frame has real work to do.
  const std::vector<Frame> three(frames.begin() + 1, frames.begin() + 4);
  const std::string name = WriteFrames("header.flc", 64, 30, three, -3333);
  const Bytes file = ReadFile(name);
  EXPECT_EQ(Get32(file, 0), file.size());
  EXPECT_EQ(Get16(file, 4), 0xAF12u);
  EXPECT_EQ(Get16(file, 6), 3u);
  EXPECT_EQ(Get16(file, 12), 8u);
  EXPECT_EQ(Get16(file, 14), 3u);
  // Negative frame times count hundredths of a millisecond. The speed field takes whole
  // milliseconds, 3333 / 100 = 33, and the field at 26 keeps the exact value.
  EXPECT_EQ(Get32(file, 16), 33u);
  EXPECT_EQ(s32(Get32(file, 26)), -3333);
  EXPECT_EQ(Get16(file, 38), 1u);
  EXPECT_EQ(Get32(file, 80), 128u);
  // The header holds the start of the second frame as well: 128 plus the size of the first.
  EXPECT_EQ(Get32(file, 84), 128 + Get32(file, 128));

  // The loop frame turns the last frame back into the first, palette included.
  const auto walked = WalkFrames(file);
  ASSERT_EQ(walked.size(), 4u);
  Bytes pixels = three.back().pixels;
  // The target is described with 32 buffer rows for a picture of 30, so two more rows are added
  // before its pointer is taken; resizing later could move the pixels.
  pixels.resize(64 * 32);
  Palette palette = three.back().palette;
  const FlicFrameTarget target{pixels.data(), 64, 30, 64, 32, palette.data()};
  // The loop frame holds changes against the last frame, so its chunks are decoded over that
  // frame's pixels and palette, in file order.
  for (const FlicChunk& c : walked[3]) FlicDecodeChunk(target, c.type, c.data.data(), c.data.size());
  EXPECT_EQ(0, memcmp(pixels.data(), three[0].pixels.data(), 64 * 30));
  EXPECT_EQ(palette, three[0].palette);

  QORFlic* flic = QORFlicOpen(name.c_str());
  ASSERT_NE(flic, nullptr);
  EXPECT_EQ(flic->FrameTime, -3333);
  QORFlicClose(flic);
}

// A positive frame time is in whole milliseconds: 40 goes into the speed field unchanged and the
// exact field at 26 stays 0. This picture size also gets the aspect 6 to 5, where the 64x30 file
// above has 1 at offset 38.
TEST(FlicWriter, VgaSizeAspectAndMillisecondSpeed) {
  const std::string name = WriteFrames("vga.flc", 320, 200, {{Bytes(64000, 3), {}}}, 40);
  const Bytes file = ReadFile(name);
  EXPECT_EQ(Get16(file, 38), 6u);
  EXPECT_EQ(Get16(file, 40), 5u);
  EXPECT_EQ(Get32(file, 16), 40u);
  EXPECT_EQ(Get32(file, 26), 0u);
}

// An all-zero palette equals the one a comparison would start from, yet the first frame must carry
// it as a chunk.
TEST(FlicWriter, BlackFirstPaletteIsStillWritten) {
  const std::string name =
      WriteFrames("black.flc", 8, 4, {{Bytes(32, 0), Palette(768, 0)}}, -20000);
  EXPECT_EQ(WalkFrames(ReadFile(name))[0][0].type, 4u);
}

TEST(FlicWriter, RefusesWhatItCannotWrite) {
  const std::string name = TempName("refused.flc");
  EXPECT_EQ(QOROFlicCreate(name.c_str(), 7, 4, 0), nullptr);  // odd width
  EXPECT_EQ(QOROFlicCreate(name.c_str(), 0, 4, 0), nullptr);
  // 8194 is even, so it is refused for its size and not for being odd.
  EXPECT_EQ(QOROFlicCreate(name.c_str(), 8194, 4, 0), nullptr);
  // The picture size is valid here, which leaves the name of 300 characters as the reason.
  EXPECT_EQ(QOROFlicCreate(std::string(300, 'a').c_str(), 8, 4, 0), nullptr);
}

TEST(FlicWriter, NameWithoutExtensionGetsFlc) {
  const std::string stem = TempName("noext");
  // A file left by an earlier run must not be mistaken for the one written here.
  std::remove((stem + ".flc").c_str());
  QOROFlic* out = QOROFlicCreate(stem.c_str(), 8, 2, 0);
  ASSERT_NE(out, nullptr);
  QOROFlicPutNext(out, Bytes(16, 1).data(), nullptr);
  const u32 size = QOROFlicClose(out);
  EXPECT_EQ(ReadFile(stem + ".flc").size(), size);
}

// The result is 100000 x denominator / numerator, cut to a whole number and negated: 100100000 /
// 30000 = 3336.67 gives -3336. One frame in 100000 seconds would be 10000000000 units, which is
// held at the 32-bit limit. A rate of 0 gives 0.
TEST(FlicWriter, FrameTimeOfRate) {
  EXPECT_EQ(FlicFrameTimeOfRate(30, 1), -3333);
  EXPECT_EQ(FlicFrameTimeOfRate(30000, 1001), -3336);
  EXPECT_EQ(FlicFrameTimeOfRate(1, 100000), -0x7FFFFFFF);  // kept inside 32 bits
  EXPECT_EQ(FlicFrameTimeOfRate(0, 1), 0);
}

// The file goes beside the target and takes its place at the close: until then the target is
// the old file, afterwards the new one, and nothing is left beside it.
TEST(FlicWriter, WritesBesideTheTargetAndReplacesItAtTheClose) {
  const std::string name = TempName("replaced.flc");
  // These bytes are no FLIC file, so any early write to the target would show in the comparison
  // before the close.
  const Bytes old(1000, 0x5A);
  WriteFile(name, old);
  QOROFlic* out = QOROFlicCreate(name.c_str(), 8, 2, 0);
  ASSERT_NE(out, nullptr);
  QOROFlicPutNext(out, Bytes(16, 1).data(), nullptr);
  EXPECT_TRUE(ReadFile(name) == old);
  EXPECT_TRUE(std::filesystem::exists(name + ".tmp"));
  const u32 size = QOROFlicClose(out);
  EXPECT_GT(size, 128u);
  EXPECT_EQ(ReadFile(name).size(), size);
  EXPECT_FALSE(std::filesystem::exists(name + ".tmp"));
  std::remove(name.c_str());
}

#if !defined(_WIN32)
// A drive that is full: the temporary file is /dev/full, whose writes fail at the close's
// flush. The close reports it, the old file stays, and the temporary name is gone.
TEST(FlicWriter, FullDiskAtCloseIsReported) {
  const std::string name = TempName("full.flc"), temp = name + ".tmp";
  const Bytes old(1000, 0xA5);
  WriteFile(name, old);
  // symlink fails when the name already exists, so a leftover from an earlier run goes first.
  std::remove(temp.c_str());
  ASSERT_EQ(symlink("/dev/full", temp.c_str()), 0);
  QOROFlic* out = QOROFlicCreate(name.c_str(), 8, 2, 0);
  ASSERT_NE(out, nullptr);
  QOROFlicPutNext(out, Bytes(16, 1).data(), nullptr);
  // A size of 0 is how the close reports failure.
  EXPECT_EQ(QOROFlicClose(out), 0u);
  EXPECT_TRUE(ReadFile(name) == old);
  struct stat st;
  // lstat looks at the link itself. A plain stat would follow it to /dev/full and say nothing
  // about whether the temporary name is gone.
  EXPECT_NE(lstat(temp.c_str(), &st), 0);
  std::remove(temp.c_str());
  std::remove(name.c_str());
}
#endif

// ---- Reading forms the writer never makes.

QORFlic* OpenBytes(const Bytes& b) { return FlicOpenMemory(b.data(), b.size()); }

// The first three fields go into the header, the last is the frame time the reader must work out,
// in negative hundredths of a millisecond.
struct TimeCase {
  uint32_t magic, speed;
  int32_t precise;
  s32 frameTime;
};

TEST(FlicReader, FrameTimes) {
  // For 0xAF12 the speed is in milliseconds, and 0 or 30001 falls back to 200 ms. The exact time
  // counts only if it agrees with the speed: 3333 / 100 is 33 and is taken, 3400 / 100 is 34 and
  // leaves 33 ms, or -3300. For 0xAF11 the speed is in 1/70 s: 5 x 100000 / 70 = 7142. A huge
  // speed is held at the 32-bit limit.
  const TimeCase cases[] = {
      {0xAF12, 0, 0, -20000},      {0xAF12, 30001, 0, -20000}, {0xAF12, 33, -3333, -3333},
      {0xAF12, 33, -3400, -3300},  {0xAF12, 40, 0, -4000},     {0xAF11, 5, 0, -7142},
      {0xAF11, 0, 0, -20000},      {0xAF11, 0xFFFFFFFF, 0, -0x7FFFFFFF},
  };
  for (const TimeCase& c : cases) {
    FlicHeaderFields h;
    h.magic = c.magic, h.speed = c.speed, h.precise = c.precise;
    QORFlic* flic = OpenBytes(FlicFile(h, {}));
    ASSERT_NE(flic, nullptr);
    EXPECT_EQ(flic->FrameTime, c.frameTime) << c.magic << " speed " << c.speed;
    QORFlicClose(flic);
  }
}

TEST(FlicReader, RefusedHeaders) {
  struct Case {
    const char* what;
    FlicHeaderFields h;
  };
  // Each header starts from defaults that open, and departs only in what its label names, so the
  // refusal can have no other cause.
  FlicHeaderFields magic, depth, wide, tall, fliWide;
  magic.magic = 0xAF13;
  depth.depth = 16;
  wide.width = 8193;
  tall.height = 8193;
  fliWide.magic = 0xAF11, fliWide.width = 65535, fliWide.height = 65535;
  for (const Case& c : {Case{"magic", magic}, Case{"depth", depth}, Case{"width", wide},
                        Case{"height", tall}, Case{"FLI size", fliWide}})
    EXPECT_EQ(OpenBytes(FlicFile(c.h, {})), nullptr) << c.what;
  Bytes shortHeader = FlicFile(FlicHeaderFields{}, {});
  // One byte less than a full header.
  shortHeader.resize(127);
  EXPECT_EQ(OpenBytes(shortHeader), nullptr);
  FlicHeaderFields fliDepth;
  fliDepth.magic = 0xAF11, fliDepth.depth = 0;  // not looked at for FLI
  QORFlic* flic = OpenBytes(FlicFile(fliDepth, {}));
  EXPECT_NE(flic, nullptr);
  QORFlicClose(flic);
}

// A reader over hand-built frames, with its buffer.
struct Opened {
  Bytes file;
  QORFlic* flic = nullptr;
  Bytes buffer;
  Opened(const FlicHeaderFields& h, const std::vector<Bytes>& frames) : file(FlicFile(h, frames)) {
    flic = OpenBytes(file);
    // The filler 0xEE lets a test tell a byte the reader cleared to 0 from one it never touched.
    // If the open is refused, the buffer stays empty, so a test must check flic before using it.
    if (flic) buffer.assign(size_t(flic->Pitch) * flic->BufferHeight, 0xEE);
  }
  // This body runs before the members are destroyed, so the reader is closed while file still
  // holds the bytes it was opened on.
  ~Opened() { QORFlicClose(flic); }
  uint8_t At(uint32_t x, uint32_t y) const { return buffer[y * flic->Pitch + x]; }
  u8 Next() { return QORFlicGetNext(flic, buffer.data()); }
};

// The frame count is only what the header claims; the frames themselves are passed to Opened
// separately.
FlicHeaderFields Sized(uint32_t w, uint32_t h, uint32_t frames, uint32_t magic = 0xAF12) {
  FlicHeaderFields f;
  f.width = w, f.height = h, f.frames = frames, f.magic = magic;
  return f;
}

// Each value is cut to one byte, so negative counts are written as their bit patterns, such as
// 0xFE for -2.
Bytes Packets(std::initializer_list<int> v) {
  Bytes b;
  for (int x : v) b.push_back(uint8_t(x));
  return b;
}

TEST(FlicReader, SixtyFourLevelPaletteAndWholePalettePacket) {
  Bytes levels = Packets({1, 0, 0, 1});  // one packet: skip 0, count 1
  levels.insert(levels.end(), {63, 32, 0});
  Bytes all = Packets({1, 0, 0, 0});  // count byte 0: 256 colours
  for (int i = 0; i < 768; ++i) all.push_back(uint8_t(i));
  Opened o(Sized(8, 2, 2, 0xAF11), {FrameBytes({{11, levels}}), FrameBytes({{4, all}})});
  ASSERT_NE(o.flic, nullptr);
  EXPECT_EQ(o.Next(), 2);
  const u8* p = QORFlicGetPalette(o.flic);
  // Chunk 11 has levels from 0 to 63 that are stretched to the full range: 63 becomes 255, where a
  // plain multiplication by 4 would stop at 252, and 32 becomes 130.
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[1], 130);
  EXPECT_EQ(p[2], 0);
  EXPECT_EQ(o.Next(), 2);
  // The pointer was fetched before this frame, so it must go on showing the reader's current
  // palette.
  EXPECT_EQ(p[767], 767 % 256);
}

TEST(FlicReader, PalettePacketsStayInsideThePalette) {
  // Skip to entry 255, then 4 colours: only entry 255 is written.
  Bytes over = Packets({2, 0, 0, 1, 9, 9, 9, 254, 4});
  // The first packet colours entry 0 and leaves the position at entry 1, and the skip of 254 leads
  // to 255. Of the twelve bytes 100 to 111 only the first three fit; the rest must not be written
  // past the palette.
  for (int i = 0; i < 12; ++i) over.push_back(uint8_t(100 + i));
  Opened o(Sized(8, 2, 1), {FrameBytes({{4, over}})});
  ASSERT_EQ(o.Next(), 2);
  const u8* p = QORFlicGetPalette(o.flic);
  EXPECT_EQ(p[0], 9);
  EXPECT_EQ(p[3 * 256 - 3], 100);
  EXPECT_EQ(p[767], 102);
}

TEST(FlicReader, WordDeltaSkipsAndLastPixelOfAnOddWidth) {
  // The top two bits of each word tell its meaning: both set is a row skip stored as a negative
  // number, only the upper one set gives the last pixel in the low byte, and neither set is the
  // packet count that ends the line's prefix. The skip does not count as one of the two lines.
  Bytes delta;
  Put16(delta, 2);             // two lines
  Put16(delta, 0x10000 - 2);   // skip two rows
  Put16(delta, 0x8000 | 0x5A); // last pixel of row 2
  Put16(delta, 1);             // one packet
  delta.insert(delta.end(), {4, 0xFE, 7, 8});  // column 4: the word 7 8 twice
  Put16(delta, 0x8000 | 0x33);  // row 3: last pixel only
  Put16(delta, 0);
  Opened o(Sized(321, 5, 1), {FrameBytes({{7, delta}})});
  // The width of 321 is rounded up to a multiple of 4.
  ASSERT_EQ(o.flic->Pitch, 324u);
  o.Next();
  EXPECT_EQ(o.At(320, 2), 0x5A);
  EXPECT_EQ(o.At(4, 2), 7);
  EXPECT_EQ(o.At(5, 2), 8);
  EXPECT_EQ(o.At(7, 2), 8);
  // The packet ends at column 7. Column 8 is 0 and not the filler 0xEE, because the first frame
  // starts from a cleared buffer.
  EXPECT_EQ(o.At(8, 2), 0);
  EXPECT_EQ(o.At(320, 3), 0x33);
  EXPECT_EQ(o.At(320, 1), 0);
}

TEST(FlicReader, FirstFrameClearsRowPaddingAndRowsBelow) {
  Bytes run;
  // The leading 1 does not match the four runs that follow, so the reader cannot rely on it and
  // has to fill the line by width. The runs cover 127 + 127 + 66 = 320 columns, and the last run
  // of 4 reaches column 323, though the picture ends at 320.
  for (int y = 0; y < 5; ++y) run.insert(run.end(), {1, 127, 5, 127, 6, 66, 7, 4, 8});
  Opened o(Sized(321, 5, 1), {FrameBytes({{15, run}})});
  o.Next();
  EXPECT_EQ(o.At(320, 0), 8);
  for (uint32_t x = 321; x < 324; ++x) EXPECT_EQ(o.At(x, 0), 0) << x;
  // Row 7 lies below the 5 picture rows but still inside the buffer, and it must be cleared too.
  for (uint32_t x = 0; x < 324; ++x) EXPECT_EQ(o.At(x, 7), 0) << x;
}

TEST(FlicReader, ByteDeltaStartsAtItsFirstLine) {
  Bytes delta;
  Put16(delta, 300);
  Put16(delta, 1);
  // Two packets: skip 3 and copy 11 and 12 to columns 3 and 4, then skip 1 and repeat 44 three
  // times (0xFD is -3) in columns 6 to 8. Here a positive count copies and a negative one repeats,
  // the reverse of chunk 15.
  delta.insert(delta.end(), {2, 3, 2, 11, 12, 1, 0xFD, 44});
  Opened o(Sized(640, 301, 1), {FrameBytes({{12, delta}})});
  o.Next();
  // Row 300 at a pitch of 640 starts at byte 192000.
  EXPECT_EQ(o.buffer[192000 + 3], 11);
  EXPECT_EQ(o.buffer[192000 + 4], 12);
  EXPECT_EQ(o.buffer[192000 + 6], 44);
  EXPECT_EQ(o.buffer[192000 + 8], 44);
  EXPECT_EQ(o.buffer[192000 + 9], 0);
}

TEST(FlicReader, BlackChunkClearsThePicture) {
  // Chunk 13 carries no data. The fives of the first frame are still in the buffer when it is
  // decoded, so the zeros afterwards come from the chunk itself.
  Opened o(Sized(4, 2, 2), {FrameBytes({{16, Bytes(8, 5)}}), FrameBytes({{13, {}}})});
  o.Next();
  EXPECT_EQ(o.At(3, 1), 5);
  o.Next();
  EXPECT_EQ(o.At(3, 1), 0);
  EXPECT_EQ(o.At(0, 0), 0);
}

TEST(FlicReader, GotoRewindsAndWalks) {
  Bytes pal = Packets({1, 0, 3, 1, 10, 20, 30});
  Opened o(Sized(4, 2, 3),
           {FrameBytes({{16, Bytes(8, 1)}}), FrameBytes({{4, pal}}), FrameBytes({{16, Bytes(8, 3)}})});
  // The palette changes in the second frame, not in the third where the walk ends: the result
  // reports a change anywhere along the way.
  EXPECT_EQ(QORFlicGoto(o.flic, 3, o.buffer.data()), 2);
  EXPECT_EQ(o.At(0, 0), 3);
  EXPECT_EQ(QORFlicGoto(o.flic, 0, o.buffer.data()), 1);  // only rewinds
  EXPECT_EQ(o.flic->CurrentFrame, 0u);
  // From the start, one step decodes only the first frame, which has no palette, hence 1.
  EXPECT_EQ(QORFlicGoto(o.flic, 1, o.buffer.data()), 1);
  EXPECT_EQ(o.At(0, 0), 1);
  EXPECT_EQ(QORFlicGoto(o.flic, 99, o.buffer.data()), 2);  // limited to the frame count
  EXPECT_EQ(o.flic->CurrentFrame, 3u);
}

TEST(FlicReader, DamagedFramesAndChunks) {
  // A chunk shorter than its header ends the frame; one past the frame is not decoded.
  Bytes tiny = FrameBytes({{16, Bytes(8, 1)}});
  Put32(tiny, 0);  // nothing: the frame is now 4 bytes longer than its chunks
  // The stated size grows from 30 to 34 to take in the four added bytes, too few for another chunk
  // header. The first chunk must still be decoded.
  tiny[0] += 4;
  Bytes tinyChunk = FrameBytes({{16, Bytes(8, 2)}});
  // Byte 16 is the low byte of the first chunk's size, right after the frame header. It was 14,
  // and 5 is less than the 6 bytes of a chunk header.
  tinyChunk[16] = 5;  // chunk size 5
  Bytes pastFrame = FrameBytes({{16, Bytes(8, 3)}});
  // The chunk now claims 15 bytes where the frame has 14 left.
  pastFrame[16] += 1;
  // A literal run past the chunk is not copied.
  Bytes run = Packets({0, 0x80});
  // 0x80 is -128, which in chunk 15 means 128 bytes to copy, but only this one follows.
  run.push_back(9);
  Bytes cutRun = FrameBytes({{15, run}});
  Opened o(Sized(4, 2, 4), {tiny, tinyChunk, pastFrame, cutRun});
  o.Next();
  EXPECT_EQ(o.At(0, 0), 1);
  o.Next();
  EXPECT_EQ(o.At(0, 0), 1);
  o.Next();
  EXPECT_EQ(o.At(0, 0), 1);
  o.Next();
  EXPECT_EQ(o.At(0, 0), 1);
  // Damaged frames are still counted, so the position reaches the end while the picture stays that
  // of the first frame.
  EXPECT_EQ(o.flic->CurrentFrame, 4u);
}

TEST(FlicReader, TruncatedFileStopsTheWalk) {
  Bytes second = FrameBytes({{16, Bytes(8, 2)}});
  Bytes file = FlicFile(Sized(4, 2, 3), {FrameBytes({{16, Bytes(8, 1)}}), second});
  // The third frame says it is under 16 bytes: not a frame.
  Put32(file, 8);
  // With the size of 8 these 12 zeros make up 16 bytes, so there is room for a frame header and
  // only its stated size is wrong.
  file.resize(file.size() + 12, 0);
  QORFlic* flic = OpenBytes(file);
  Bytes buffer(16);
  // The header promises three frames, but the walk fails at the third and returns 0. The position
  // and the picture stay at the second.
  EXPECT_EQ(QORFlicGoto(flic, 3, buffer.data()), 0);
  EXPECT_EQ(flic->CurrentFrame, 2u);
  EXPECT_EQ(buffer[0], 2);
  EXPECT_EQ(QORFlicGetNext(flic, buffer.data()), 1);
  EXPECT_EQ(flic->CurrentFrame, 2u);
  QORFlicClose(flic);

  // A frame longer than the file is skipped but counted.
  Bytes longFrame = FlicFile(Sized(4, 2, 2), {FrameBytes({{16, Bytes(8, 1)}})});
  Put32(longFrame, 0x7FFFFFF0);
  Put16(longFrame, 0xF1FA);
  // The 6 bytes above and these 10 form a complete frame header, so nothing but the stated length
  // is at fault.
  longFrame.resize(longFrame.size() + 10, 0);
  flic = OpenBytes(longFrame);
  QORFlicGoto(flic, 2, buffer.data());
  EXPECT_EQ(flic->CurrentFrame, 2u);
  EXPECT_EQ(buffer[0], 1);
  QORFlicClose(flic);
}

TEST(FlicReader, NamesWithoutExtension) {
  const std::string stem = TempName("anim");
  // A leftover .flc would be opened in preference to the .fli written next.
  std::remove((stem + ".flc").c_str());
  WriteFile(stem + ".fli", FlicFile(Sized(4, 2, 0, 0xAF11), {}));
  QORFlic* flic = QORFlicOpen(stem.c_str());
  ASSERT_NE(flic, nullptr);
  EXPECT_EQ(std::string(QORFlicGetName(flic, nullptr)), stem + ".fli");
  QORFlicClose(flic);
  // With both files present the .flc is the one opened.
  WriteFile(stem + ".flc", FlicFile(Sized(4, 2, 0), {}));
  flic = QORFlicOpen(stem.c_str());
  char copy[260];
  EXPECT_EQ(std::string(QORFlicGetName(flic, copy)), stem + ".flc");
  // The name is returned and also copied into the caller's buffer when one is given; the call
  // above passed null and got only the returned name.
  EXPECT_EQ(std::string(copy), stem + ".flc");
  QORFlicClose(flic);
  EXPECT_EQ(QORFlicOpen((stem + "-missing").c_str()), nullptr);
  EXPECT_EQ(QORFlicGetNext(nullptr, nullptr), 0);
  EXPECT_EQ(QORFlicGetName(nullptr, nullptr), nullptr);
}

}  // namespace
