// The resource reader of program files over small program images made here, and the player
// program form of the graphics input: a Plimmer movie appended to such a program (natively,
// where the Plimmer test writer is at hand).
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "foundations/pe_resources.h"
#include "media/graphics_input/gfile.h"
#include "tests/media/graphics_input/gfile_fixtures.h"
#include "tests/media/graphics_input/pe_image.h"
#if !defined(_WIN32)
#include "tests/support/plimmer_writer.h"
#endif

namespace {

bool OffsetOf(const std::vector<u8>& image, u64* offset) {
  PeMemory memory{image.data(), image.size()};
  const PeSource source = PeSourceOfMemory(&memory);
  return PeEmbeddedVideoOffset(&source, offset);
}

TEST(PeResources, TheEmbeddedOffsetOfAStringBlock) {
  struct Case {
    const char* what;
    u32 block;
    std::string text;
    u32 tail;
    bool found;
    u64 offset;
  } cases[] = {
      {"block 2", 2, "/L2 /S:1000~~~~", 2000, true, 1000},
      {"block 1 when there is no block 2", 1, ":900", 2000, true, 900},
      {"another block only", 3, ":900", 2000, false, 0},
      {"a colon without digits, then one with", 2, "a:b :777~", 2000, true, 777},
      {"no offset at all", 2, "~~~~~~~~", 2000, false, 0},
      {"an offset past the file", 2, ":99999", 100, false, 0},
      {"a number past 64 bits", 2, ":99999999999999999999999", 100, false, 0},
  };
  for (const Case& c : cases) {
    const std::vector<u8> image = TestPeImage(c.block, c.text, c.tail);
    u64 offset = 0;
    EXPECT_EQ(OffsetOf(image, &offset), c.found) << c.what;
    if (c.found) {
      EXPECT_EQ(offset, c.offset) << c.what;
    }
  }
}

TEST(PeResources, DamagedImagesAreRefused) {
  const std::vector<u8> image = TestPeImage(2, ":600", 800);
  u64 offset;
  ASSERT_TRUE(OffsetOf(image, &offset));
  // Cut anywhere before the string data, nothing is found (and nothing is read past the end).
  for (size_t cut = 0; cut < 0x258; cut += 3) {
    std::vector<u8> shorter(image.begin(), image.begin() + cut);
    EXPECT_FALSE(OffsetOf(shorter, &offset)) << cut;
  }
  std::vector<u8> notProgram = image;
  notProgram[0] = 'X';
  EXPECT_FALSE(OffsetOf(notProgram, &offset));
  std::vector<u8> loop = image;  // a subdirectory that points at the root again
  loop[0x200 + 0x18 + 16 + 4] = 0x00;
  loop[0x200 + 0x18 + 16 + 7] = 0x80;
  EXPECT_FALSE(OffsetOf(loop, &offset));
}

#if !defined(_WIN32)
TEST(GFilePlayerProgram, APlimmerMovieAppendedToAProgram) {
  PlimTestMovie movie;
  movie.Width = 8;
  movie.Height = 8;
  std::vector<u8> black(768, 0), palette(768, 0);
  for (u32 i = 0; i < 768; ++i) palette[i] = u8(i & 63);
  for (u32 f = 0; f < 4; ++f) {
    std::vector<u8> picture(64, u8(f + 1));
    PlimTestFrame frame;
    frame.Runs = PlimRunsFromPicture(picture.data(), nullptr, 8, 8, false);
    if (f == 0) frame.PaletteChunk = PlimPaletteChunk(black.data(), palette.data());
    movie.Frames.push_back(frame);
  }
  const std::vector<u8> plim = BuildPlimFile(movie);
  // The image's size depends on the text's length: the offset is written with four digits.
  char text[16];
  snprintf(text, sizeof text, "/L2 :%04u", u32(TestPeImage(2, "/L2 :0000", 0).size()));
  std::vector<u8> program = TestPeImage(2, text, 0);
  program.insert(program.end(), plim.begin(), plim.end());
  struct Case {
    std::string leaf;
    bool opens;
  } cases[] = {{"player.exe", true}, {"saver.SCR", true}, {"player.bin", false}};
  for (const Case& c : cases) {
    const std::string name = GFileTempName(c.leaf);
    GFileWriteFile(name, program);
    GFileArgs a;
    a.Name = name;
    a.Flags = 1;
    GFile* g = GFileOpenWith(a);
    EXPECT_EQ(g != nullptr, c.opens) << c.leaf;
    if (g) {
      EXPECT_EQ(g->Kind, u32(GFILE_PLIMMER));
      EXPECT_EQ(g->OutputFrameCount, 4u);
      for (u32 f = 0; f < 4; ++f) {
        ASSERT_EQ(GFileGetPlain(g), 1);
        EXPECT_EQ(GFilePixel8(g, 3, 3), f + 1);
      }
      GFileClose(g);
    }
    remove(name.c_str());
  }
}
#endif

}  // namespace
