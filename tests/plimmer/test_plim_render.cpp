// The frame decoder and its block renderers against an independent renderer: random block lists
// written into Plimmer files, decoded by the reader in every output mode on both bit paths; and
// the exact block cases.
#include <gtest/gtest.h>

#include <random>

#include "plimmer/plim_reader.h"
#include "plimmer/plim_render.h"
#include "tests/support/plim_reference.h"

namespace {

// Closes the movie when the pointer goes out of scope, which covers the early returns that a
// failing ASSERT makes. unique_ptr does not call the deleter for null, so a failed open is not
// closed.
struct MovieDeleter {
  void operator()(PlimMovie* m) const { PlimClose(m); }
};
using MoviePtr = std::unique_ptr<PlimMovie, MovieDeleter>;

// The vertical mode is not among these flags: YMode goes to PlimOpenImage, while these go to
// PlimSetOutputBuffer.
u32 FormatFlags(const OutputMode& mode) {
  return (mode.Sixteen ? kPlimOutput16 : 0) | (mode.Is565 ? kPlimOutput565 : 0) |
         (mode.BottomUp ? kPlimOutputBottomUp : 0);
}

::testing::AssertionResult SameBytes(const std::vector<u8>& got, const std::vector<u8>& want) {
  // Equal sizes are settled first, so the loop can index both vectors by one counter.
  if (got.size() != want.size()) return ::testing::AssertionFailure() << "sizes " << got.size() << " and " << want.size();
  for (size_t i = 0; i < got.size(); i++)
    if (got[i] != want[i])
      return ::testing::AssertionFailure() << "first difference at byte " << i << ": " << int(got[i]) << " instead of "
                                           << int(want[i]);
  return ::testing::AssertionSuccess();
}

// The size need not be a multiple of 4. At 70 x 18 the blocks cover 68 x 16, which leaves 2
// columns and 2 rows that no block reaches.
struct MovieCase {
  const char* Name;
  u32 Width, Height;
  bool Version4;
};

// Random frames (the first without void blocks, the third with a new palette) decoded in one
// output mode; the buffer and the changed-block map after every frame.
void CheckRandomMovie(const MovieCase& mc, const OutputMode& mode, u32 seed) {
  std::mt19937 rng(seed);
  // The divisions round down: 70 x 18 gives 17 blocks a row in 4 rows, 68 in total, and the run
  // lists are made for that total.
  const u32 bw = mc.Width / 4, bh = mc.Height / 4, total = bw * bh;
  const std::vector<u8> black(768, 0);
  std::vector<std::vector<u8>> palettes = {RandomPalette6(rng), RandomPalette6(rng)};
  PlimTestMovie movie;
  movie.Version4 = mc.Version4;
  movie.Width = mc.Width;
  movie.Height = mc.Height;
  const u32 frames = 4;
  for (u32 f = 0; f < frames; f++) {
    PlimTestFrame frame;
    // A palette chunk is built from the palette before it and the new one, so the first starts
    // from black and the one in frame 2 from palettes[0]. Frames 1 and 3 carry no chunk and keep
    // the palette in force.
    if (f == 0) frame.PaletteChunk = PlimPaletteChunk(black.data(), palettes[0].data());
    if (f == 2) frame.PaletteChunk = PlimPaletteChunk(palettes[0].data(), palettes[1].data());
    frame.Runs = RandomRuns(rng, total, mc.Version4, f == 0 ? BlockMix{30, 40, 0} : BlockMix{25, 30, 25});
    movie.Frames.push_back(frame);
  }
  const std::vector<u8> file = BuildPlimFile(movie);

  std::vector<std::vector<u8>> outputs;
  // The movie is opened again for each bit path, so both passes start at frame 0 with a fresh
  // buffer and a fresh reference picture.
  for (u32 wide = 0; wide < 2; wide++) {
    PlimDecSetMmx(wide);
    MoviePtr m(PlimOpenImage(file.data(), file.size(), mode.YMode));
    ASSERT_TRUE(m);
    const u32 pixelBytes = mode.Sixteen ? 2 : 1;
    const u32 outHeight = mc.Height * (mode.YMode ? 2 : 1);
    // The buffer is larger than the picture: 12 spare bytes end each line and 3 spare rows follow.
    // For a 70 x 18 movie in 16-bit interlaced mode at (2, 3), the pitch is (2 + 70) * 2 + 12 =
    // 156 and the rows are 3 + 36 + 3 = 42.
    RefBuffer want{(mode.X + mc.Width) * pixelBytes + 12, mode.Y + outHeight + 3, {}};
    want.Bytes.assign(size_t(want.Pitch) * want.Rows, 0xEE);
    // Both buffers start with the same filler and are compared whole, so a write outside the
    // picture shows up as a difference too.
    std::vector<u8> buffer = want.Bytes;
    ASSERT_EQ(PlimSetOutputBuffer(m.get(), mode.X, mode.Y, s32(want.Pitch), want.Rows, buffer.data(), FormatFlags(mode)),
              1u);
    // Lives across the frames, because a void block leaves in place what earlier frames drew.
    RefPicture pic(bw * 4, bh * 4, 0);
    for (u32 f = 0; f < frames; f++) {
      SCOPED_TRACE(testing::Message() << "frame " << f << (wide ? ", wide bits" : ", narrow bits"));
      PlimDecodeFrame(m.get());
      RefRender(pic, movie.Frames[f].Runs, mc.Version4);
      // The index follows the chunks written above: palettes[1] takes over at frame 2.
      RefPut(want, mode, pic, palettes[f < 2 ? 0 : 1]);
      ASSERT_TRUE(SameBytes(buffer, want.Bytes));
      // The expected map has one byte for each group of 16 blocks. The movie's own map is longer,
      // so just that many bytes are compared, and before the advance to the next frame.
      const std::vector<u8> groups = RefChangeMap(movie.Frames[f].Runs, total);
      EXPECT_TRUE(SameBytes(std::vector<u8>(m->Output->ChangeMap, m->Output->ChangeMap + groups.size()), groups));
      PlimAdvanceFrame(m.get());
    }
    outputs.push_back(buffer);
  }
  // The setting is shared by the whole process, so the wide path is selected again for the tests
  // that run afterwards.
  PlimDecSetMmx(1);
}

TEST(PlimRender, RandomBlockListsInEveryOutputMode) {
  const OutputMode modes[] = {
      {"8-bit", false, false, false, 0, 0, 0},
      {"8-bit doubled", false, false, false, kPlimOpenDoubled, 3, 1},
      {"8-bit interlaced", false, false, false, kPlimOpenInterlaced, 0, 2},
      {"8-bit bottom-up", false, false, true, 0, 5, 0},
      {"16-bit 5-5-5", true, false, false, 0, 1, 1},
      {"16-bit 5-6-5 doubled", true, true, false, kPlimOpenDoubled, 0, 0},
      {"16-bit interlaced bottom-up", true, false, true, kPlimOpenInterlaced, 2, 3},
      {"16-bit 5-6-5 doubled bottom-up", true, true, true, kPlimOpenDoubled, 0, 1},
  };
  const MovieCase movies[] = {
      {"16 blocks a row", 64, 48, false},
      {"11 blocks a row, version 4", 44, 20, true},
      {"17 blocks a row and spare pixels", 70, 18, false},
      {"17 blocks a row and spare pixels, version 4", 70, 18, true},
  };
  // Each pair of movie and mode gets its own seed, 1 to 32. The same pair therefore repeats the
  // same random frames as long as the tables keep their order.
  u32 seed = 1;
  for (const MovieCase& mc : movies) {
    for (const OutputMode& mode : modes) {
      SCOPED_TRACE(testing::Message() << mc.Name << ", " << mode.Name);
      CheckRandomMovie(mc, mode, seed++);
    }
  }
}

// One frame of the given runs, decoded as 8-bit indices, top row first, no padding.
std::vector<u8> DecodeRuns(u32 width, u32 height, bool version4, const std::vector<PlimTestRun>& runs,
                           u8 fill = 0xEE, const OutputMode* mode16 = nullptr, const std::vector<u8>* palette6 = nullptr) {
  PlimTestMovie movie;
  movie.Version4 = version4;
  movie.Width = width;
  movie.Height = height;
  PlimTestFrame frame;
  frame.Runs = runs;
  if (palette6) {
    const std::vector<u8> black(768, 0);
    frame.PaletteChunk = PlimPaletteChunk(black.data(), palette6->data());
  }
  movie.Frames.push_back(frame);
  const std::vector<u8> file = BuildPlimFile(movie);
  MoviePtr m(PlimOpenImage(file.data(), file.size(), 0));
  // An empty vector tells the caller that the movie did not open.
  if (!m) return {};
  const u32 pixelBytes = mode16 ? 2 : 1;
  // Pixels that no block draws keep the fill value, which is how the tests recognise void blocks.
  std::vector<u8> out(size_t(width) * height * pixelBytes, fill);
  PlimSetOutputBuffer(m.get(), 0, 0, s32(width * pixelBytes), height, out.data(), mode16 ? FormatFlags(*mode16) : 0);
  PlimDecodeFrame(m.get());
  return out;
}

// The index selects a length in kPlimRunTable and is not the length itself: 0 is one block, 9 is
// ten, 63 is 2048. Values holds the words of mono and full blocks, and Colour serves solid runs.
PlimTestRun MakeRun(u32 type, u32 index, std::vector<u16> values, u32 colour = 0, u32 subMode = kPlimFullPlain) {
  PlimTestRun r;
  r.Type = type;
  r.RunIndex = index;
  r.Values = values;
  r.Colour = colour;
  r.SubMode = subMode;
  return r;
}

TEST(PlimRender, BlockContents) {
  const std::vector<u16> plainRest(6, 0x0909);
  // In a mono block the low byte of the first word colours the clear map bits and the high byte
  // the set ones. Bit 0 is the top left pixel and each four bits make a row, so 0x8421 draws the
  // diagonal. A plain full row stores its right pair first: 0x0403, 0x0201 gives 1 2 3 4. Double
  // widens each byte to 2 x 2 pixels, and half repeats each row once.
  struct Case {
    const char* Name;
    bool Version4;
    PlimTestRun Block;
    std::vector<u8> Pixels;  // 4 x 4, rows top first
  } cases[] = {
      {"mono c.lo 16 c.hi 32 m 1", false, MakeRun(kPlimBlockMono, 0, {0x2010, 0x0001}),
       {32, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16}},
      {"mono map bits by row", false, MakeRun(kPlimBlockMono, 0, {0x0201, 0x8421}),
       {2, 1, 1, 1, 1, 2, 1, 1, 1, 1, 2, 1, 1, 1, 1, 2}},
      {"full plain 0x0403 then 0x0201", false,
       MakeRun(kPlimBlockFull, 0, {0x0403, 0x0201, 0x0807, 0x0605, 0x0C0B, 0x0A09, 0x100F, 0x0E0D}),
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
      {"version 4 plain", true, MakeRun(kPlimBlockFull, 0, {0x0403, 0x0201, 0x0807, 0x0605, 0x0C0B, 0x0A09, 0x100F, 0x0E0D}),
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
      {"version 4 double", true, MakeRun(kPlimBlockFull, 0, {0x0201, 0x0403}, 0, kPlimFullDouble),
       {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}},
      {"version 4 half", true, MakeRun(kPlimBlockFull, 0, {0x0403, 0x0201, 0x0807, 0x0605}, 0, kPlimFullHalf),
       {1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8, 5, 6, 7, 8}},
      {"solid", false, MakeRun(kPlimBlockSolid, 0, {}, 77), std::vector<u8>(16, 77)},
      {"void", false, MakeRun(kPlimBlockVoid, 0, {}), std::vector<u8>(16, 0xEE)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(DecodeRuns(4, 4, c.Version4, {c.Block}), c.Pixels);
  }
}

TEST(PlimRender, SixteenBitMonoTakesTheTable) {
  std::vector<u8> palette(768, 0);
  // Components in the file have 6 bits, so 63 is full intensity and must come out as 31 in a 5-bit
  // field.
  palette[3 * 1 + 0] = 63;  // colour 1 red
  palette[3 * 2 + 2] = 63;  // colour 2 blue
  const OutputMode mode = {"16-bit 5-6-5", true, true, false, 0, 0, 0};
  const std::vector<u8> out = DecodeRuns(4, 4, false, {MakeRun(kPlimBlockMono, 0, {0x0201, 0x00FF})}, 0, &mode, &palette);
  ASSERT_EQ(out.size(), 32u);
  // Map 0x00FF sets the bits of the two upper rows, which take colour 2, blue 0x001F. The other
  // eight pixels take colour 1, red 0xF800.
  for (u32 i = 0; i < 16; i++) {
    const u32 c = out[2 * i] | (out[2 * i + 1] << 8);
    EXPECT_EQ(c, i < 8 ? 0x001Fu : 0xF800u) << "pixel " << i;
  }
}

TEST(PlimRender, RunsAcrossBlockRows) {
  // 8 blocks a row, 2 rows: a solid run of 10 three blocks before the end of the first row.
  const std::vector<u8> out = DecodeRuns(32, 8, false, {MakeRun(kPlimBlockVoid, 4, {}), MakeRun(kPlimBlockSolid, 9, {}, 5)});
  for (u32 y = 0; y < 8; y++) {
    for (u32 x = 0; x < 32; x++) {
      // Void index 4 skips blocks 0-4 and solid index 9 fills blocks 5-14, of which 5-7 end the
      // first row. Block 15 has no run and must keep the fill.
      const u32 block = (y / 4) * 8 + x / 4;
      EXPECT_EQ(out[y * 32 + x], block >= 5 && block < 15 ? 5 : 0xEE) << x << "," << y;
    }
  }
}

TEST(PlimRender, RunPastTheLastBlockEndsTheFrame) {
  // A solid run of 2048 at the last block, then nothing: the frame ends there.
  const std::vector<u8> out = DecodeRuns(16, 4, false, {MakeRun(kPlimBlockVoid, 2, {}), MakeRun(kPlimBlockSolid, 63, {}, 3)});
  // Void index 2 skips three blocks, so the solid run starts at x = 12 with a single block left to
  // fill.
  for (u32 x = 0; x < 16; x++) EXPECT_EQ(out[x], x >= 12 ? 3 : 0xEE);
}

TEST(PlimRender, RunTableAsPrinted) {
  // Up to index 58 the length is the index plus one, so 58 means 59 blocks; from there the table
  // jumps to powers of two.
  for (u32 i = 0; i <= 58; i++) EXPECT_EQ(kPlimRunTable[i], i + 1);
  EXPECT_EQ(kPlimRunTable[59], 128u);
  EXPECT_EQ(kPlimRunTable[60], 256u);
  EXPECT_EQ(kPlimRunTable[61], 512u);
  EXPECT_EQ(kPlimRunTable[62], 1024u);
  EXPECT_EQ(kPlimRunTable[63], 2048u);
  // Codes longer than these widths are finished bit by bit after the table lookup.
  EXPECT_EQ(kPlimLookupBits[kPlimTreeMap], 12u);
  EXPECT_EQ(kPlimLookupBits[kPlimTreeColours], 12u);
  EXPECT_EQ(kPlimLookupBits[kPlimTreeFull], 12u);
  EXPECT_EQ(kPlimLookupBits[kPlimTreeType], 10u);
}

TEST(PlimRender, ChangeMapSize) {
  // The size is the block count divided by 16, rounded down, plus 32. 320 x 200 has 80 * 50 = 4000
  // blocks, so 250 + 32 = 282; a single block gives 0 + 32.
  EXPECT_EQ(PlimDecChangeMapSize(320, 200), 282u);
  EXPECT_EQ(PlimDecChangeMapSize(4, 4), 32u);
  EXPECT_EQ(PlimDecChangeMapSize(640, 480), 1232u);
}

// Groups of 16 blocks span block rows: 10 blocks a row, the only drawn block is block 20, the
// first of row 2, which lies in group 1 (blocks 16-31).
TEST(PlimRender, ChangeMapGroupsSpanRows) {
  PlimTestMovie movie;
  movie.Width = 40;
  movie.Height = 16;
  PlimTestFrame drawn, empty;
  // The runs add up to the 40 blocks of the frame: 20 void, 1 solid, 19 void.
  drawn.Runs = {MakeRun(kPlimBlockVoid, 19, {}), MakeRun(kPlimBlockSolid, 0, {}, 1), MakeRun(kPlimBlockVoid, 18, {})};
  empty.Runs = {MakeRun(kPlimBlockVoid, 39, {})};
  movie.Frames = {drawn, empty};
  const std::vector<u8> file = BuildPlimFile(movie);
  MoviePtr m(PlimOpenImage(file.data(), file.size(), 0));
  ASSERT_TRUE(m);
  std::vector<u8> buffer(40 * 16, 0xEE);
  PlimSetOutputBuffer(m.get(), 0, 0, 40, 16, buffer.data(), 0);
  PlimDecodeFrame(m.get());
  // The pointer is read again after the second decode, so this relies on the map staying at the
  // same address from frame to frame.
  const u8* map = m->Output->ChangeMap;
  EXPECT_EQ(std::vector<u8>(map, map + 4), std::vector<u8>({0, 1, 0, 0}));
  // A frame of nothing but void runs writes no pixel and leaves every group 0.
  const std::vector<u8> before = buffer;
  // Group 1 must fall back from 1 to 0 here, which shows that the map describes the latest frame
  // and does not accumulate.
  PlimAdvanceFrame(m.get());
  PlimDecodeFrame(m.get());
  EXPECT_EQ(buffer, before);
  EXPECT_EQ(std::vector<u8>(map, map + 4), std::vector<u8>({0, 0, 0, 0}));
}

// Forty mono runs of one block and eight single solid blocks: the repeated type word's escape
// gets the shortest code, and the frame's first type word already comes through it (recent
// value 0: a mono run of one block).
TEST(PlimRender, TypeWordThroughAnEscapeAtTheStart) {
  std::vector<PlimTestRun> runs;
  // The map 0xFFFF picks the high byte for all pixels, so these blocks show colour 1. The low byte
  // b is not visible; it just makes the colour words differ.
  for (u32 b = 0; b < 40; b++) runs.push_back(MakeRun(kPlimBlockMono, 0, {u16(0x0100 | b), 0xFFFF}));
  for (u32 b = 0; b < 8; b++) runs.push_back(MakeRun(kPlimBlockSolid, 0, {}, 10 + b));
  const std::vector<u8> out = DecodeRuns(192, 4, false, runs);
  // The 40 mono blocks cover x 0-159. The solid ones follow, 4 pixels each, with colours 10 to 17:
  // x = 164 lies in the second and expects 11.
  for (u32 y = 0; y < 4; y++)
    for (u32 x = 0; x < 192; x++) EXPECT_EQ(out[y * 192 + x], x < 160 ? 1 : 10 + (x - 160) / 4) << x << "," << y;
}

TEST(PlimRender, PaletteConversions) {
  // These palettes hold 8-bit components, and the low bits are dropped without rounding: 7, 3, 7
  // becomes 0. For 255, 128, 0 the 5-6-5 value is 31 << 11 | 32 << 5 = 0xFC00.
  struct Case {
    u8 R, G, B;
    u16 C555, C565;
  } cases[] = {
      {255, 128, 0, 0x7E00, 0xFC00},
      {8, 4, 8, 0x0401, 0x0821},
      {255, 255, 255, 0x7FFF, 0xFFFF},
      {7, 3, 7, 0x0000, 0x0000},
  };
  for (const Case& c : cases) {
    std::vector<u8> palette(768, 0);
    palette[3 * 9] = c.R;
    palette[3 * 9 + 1] = c.G;
    palette[3 * 9 + 2] = c.B;
    u16 t555[256], t565[256];
    PlimDecPalette555(t555, palette.data());
    PlimDecPalette565(t565, palette.data());
    EXPECT_EQ(t555[9], c.C555);
    EXPECT_EQ(t565[9], c.C565);
    // The entry before the coloured one must stay black, which catches a shifted index.
    EXPECT_EQ(t555[8], 0);
  }
}

}  // namespace
