// Numbered still names, the sound amounts of an AVI output and where its headers name the video
// handler.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "media/graphics_output/ogfile_plan.h"

namespace {

std::string NameOf(const StillNamePattern& p, u32 index) {
  char out[kOGNameRoom];
  return StillNameFormat(p, index, out, sizeof out) ? out : "<does not fit>";
}

TEST(StillNames, CounterByFrameCount) {
  struct Case {
    const char* name;
    u32 frames;
    u32 index;
    const char* expected;
  } cases[] = {
      {"clip.bmp", 1, 0, "clip.bmp"},          {"clip.bmp", 0, 0, "clip.bmp"},
      {"clip.bmp", 2, 1, "clip1.bmp"},         {"clip.bmp", 10, 3, "clip03.bmp"},
      {"clip.bmp", 250, 0, "clip000.bmp"},     {"clip.bmp", 250, 249, "clip249.bmp"},
      {"clip.bmp", 1000, 7, "clip0007.bmp"},   {"clip.bmp", 10000, 0, "clip00000.bmp"},
      {"clip.bmp", 10000, 9999, "clip09999.bmp"},
      {"C:\\out.d\\Shot.PNG", 12, 11, "C:\\out.d\\Shot11.PNG"},
      // More frames than counted: the counter widens instead of wrapping.
      {"clip.bmp", 250, 1000, "clip1000.bmp"},
      // The name is text, never a format.
      {"100%s%n.bmp", 3, 2, "100%s%n2.bmp"},
  };
  for (const Case& c : cases) {
    StillNamePattern p;
    ASSERT_TRUE(StillPatternMake(&p, c.name, c.frames)) << c.name;
    EXPECT_EQ(NameOf(p, c.index), c.expected) << c.name << " " << c.frames;
  }
}

TEST(StillNames, NamesThatDoNotFitAreRefused) {
  StillNamePattern p;
  const std::string stem(119, 'a');
  EXPECT_TRUE(StillPatternMake(&p, (stem + ".bmp").c_str(), 250));   // 119 + 3 + 4 = 126
  EXPECT_TRUE(StillPatternMake(&p, (stem + "b.bmp").c_str(), 250));  // 127 and the end
  EXPECT_FALSE(StillPatternMake(&p, (stem + "bc.bmp").c_str(), 250));
  EXPECT_FALSE(StillPatternMake(&p, (stem + "bcdefgh.bmp").c_str(), 1));
  EXPECT_FALSE(StillPatternMake(&p, "no_extension", 1));
  EXPECT_FALSE(StillPatternMake(&p, "folder.d\\name", 1));
  ASSERT_TRUE(StillPatternMake(&p, "clip.bmp", 250));
  char small[11];  // clip001.bmp needs 12
  EXPECT_FALSE(StillNameFormat(p, 1, small, sizeof small));
}

TEST(StillNames, DescriptionNamesWithoutFolders) {
  char out[kOGDescriptionRoom];
  StillDescription(out, sizeof out, "C:\\a\\clip000.bmp", "C:\\a\\clip009.bmp");
  EXPECT_STREQ(out, "clip000.bmp to clip009.bmp");
  char cut[10];
  StillDescription(cut, sizeof cut, "abcdef", "ghi");
  EXPECT_STREQ(cut, "abcdef to");
}

TEST(AviSound, LeadOfThreeQuartersOfASecondInWholeSampleFrames) {
  AviSoundPlan plan;
  ASSERT_TRUE(AviSoundPlanMake(&plan, 22050, 16, 2, 30, 15, 1));
  EXPECT_EQ(plan.BlockAlign, 4u);
  EXPECT_EQ(plan.BytesPerSecond, 88200u);
  EXPECT_EQ(plan.InitialFrames, 16540u);
  EXPECT_EQ(plan.LeadBytes, 66160u);
  EXPECT_EQ(plan.WholeVideo, 176400u);  // 2 s
  EXPECT_EQ(AviSoundWanted(plan, 0, 0, plan.WholeVideo), 66160u);
  EXPECT_EQ(AviSoundWanted(plan, 1, 66160, plan.WholeVideo - 66160), 5880u);
  // Ahead of the frames: nothing; near the end: only what is left.
  EXPECT_EQ(AviSoundWanted(plan, 1, 80000, 1000), 0u);
  EXPECT_EQ(AviSoundWanted(plan, 20, 100000, 1000), 1000u);
}

TEST(AviSound, AmountsRoundDownToSampleFramesAndTotalsTakeSixtyFourBits) {
  AviSoundPlan plan;
  // 29.97 frames a second, 16-bit mono: 1471.47 bytes a frame.
  ASSERT_TRUE(AviSoundPlanMake(&plan, 22050, 16, 1, 100000, 30000, 1001));
  EXPECT_EQ(plan.WholeVideo % 2, 0u);
  EXPECT_EQ(plan.WholeVideo, u64(100000) * 1001 * 44100 / 30000 / 2 * 2);
  u64 written = 0;
  for (u64 call = 0; call < 5; ++call) {
    const u32 n = AviSoundWanted(plan, call, written, plan.WholeVideo - written);
    EXPECT_EQ(n % 2, 0u) << call;
    written += n;
  }
  // Three hours at 48000 Hz stereo: the call's product passes 32 bits.
  ASSERT_TRUE(AviSoundPlanMake(&plan, 48000, 16, 2, 324000, 30, 1));
  EXPECT_EQ(plan.WholeVideo, u64(10800) * 192000);
  EXPECT_EQ(AviSoundWanted(plan, 300000, u64(10000) * 192000, plan.WholeVideo), plan.LeadBytes);
}

TEST(AviSound, RefusedFormats) {
  AviSoundPlan plan;
  EXPECT_FALSE(AviSoundPlanMake(&plan, 22050, 12, 1, 10, 15, 1));
  EXPECT_FALSE(AviSoundPlanMake(&plan, 22050, 16, 3, 10, 15, 1));
  EXPECT_FALSE(AviSoundPlanMake(&plan, 0, 16, 1, 10, 15, 1));
  EXPECT_FALSE(AviSoundPlanMake(&plan, 22050, 16, 1, 10, 0, 1));
}

// ---- Where an AVI file's headers name its video handler

struct Riff {
  std::vector<u8> b;
  Riff& id(const char* four) {
    b.insert(b.end(), four, four + 4);
    return *this;
  }
  Riff& le32(u32 v) {
    for (int i = 0; i < 4; ++i) b.push_back(u8(v >> (8 * i)));
    return *this;
  }
  Riff& chunk(const char* four, std::vector<u8> data) {
    id(four).le32(u32(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() & 1) b.push_back(0);
    return *this;
  }
  Riff& list(const char* kind, const Riff& inner) {
    id("LIST").le32(u32(inner.b.size() + 4)).id(kind);
    b.insert(b.end(), inner.b.begin(), inner.b.end());
    return *this;
  }
};

// A stream header of `type` and handler "MSVC", and a bitmap header of `compression`.
Riff StreamList(const char* type, u32 compression) {
  std::vector<u8> strh(56, 0), strf(40, 0);
  memcpy(strh.data(), type, 4);
  memcpy(strh.data() + 4, "MSVC", 4);
  strf[0] = 40;
  for (int i = 0; i < 4; ++i) strf[16 + i] = u8(compression >> (8 * i));
  Riff strl;
  strl.chunk("strh", strh).chunk("strf", strf);
  return strl;
}

std::vector<u8> AviHead(const char* type, u32 compression) {
  Riff hdrl;
  hdrl.chunk("avih", std::vector<u8>(56, 0)).list("strl", StreamList(type, compression));
  hdrl.list("strl", StreamList("auds", 0));
  Riff file;
  file.id("RIFF").le32(0).id("AVI ").chunk("JUNK", std::vector<u8>(6, 0)).list("hdrl", hdrl);
  return file.b;
}

TEST(AviVideoHandler, FoundForPlainBitmapVideoOnly) {
  const std::vector<u8> plain = AviHead("vids", 0);
  // RIFF (12), JUNK (14), LIST hdrl (12), avih (64), LIST strl (12), strh's header (8).
  const size_t handler = 12 + 14 + 12 + 64 + 12 + 8 + 4;
  EXPECT_EQ(AviPlainVideoHandlerAt(plain.data(), plain.size()), handler);
  EXPECT_EQ(memcmp(plain.data() + handler, "MSVC", 4), 0);
  struct Case {
    const char* what;
    std::vector<u8> head;
    size_t size;
  } refused[] = {
      {"compressed frames (RLE8)", AviHead("vids", 1), 0},
      {"a sound stream first", AviHead("auds", 0), 0},
      {"the format cut off", plain, handler + 56 + 8 + 20},
      {"the stream header cut off", plain, handler + 2},
      {"no AVI", std::vector<u8>(plain.begin(), plain.begin() + 12), 0},
  };
  refused[4].head[8] = 'X';
  for (Case& c : refused) {
    const size_t size = c.size ? c.size : c.head.size();
    EXPECT_EQ(AviPlainVideoHandlerAt(c.head.data(), size), 0u) << c.what;
  }
}

// The sound stream's length field, whether the sound stream is the second or the first; none
// without a sound stream or when the headers are not whole in the bytes.
TEST(AviSoundLength, FoundInTheFirstSoundStreamHeader) {
  // Each head in a block of exactly the size looked at, so a read past it is seen.
  const auto at = [](const std::vector<u8>& head, size_t size) {
    const std::vector<u8> exact(head.begin(), head.begin() + size);
    return AviSoundLengthAt(exact.data(), exact.size());
  };
  const std::vector<u8> both = AviHead("vids", 0);
  // As above, then the video's stream list (12 + 64 + 48), the sound's LIST (12) and strh's
  // header (8); dwLength is 32 bytes into the stream header.
  const size_t second = 12 + 14 + 12 + 64 + 12 + 64 + 48 + 12 + 8 + 32;
  EXPECT_EQ(at(both, both.size()), second);
  EXPECT_EQ(at(both, both.size() - 1), 0u);  // the header list cut by a byte
  const std::vector<u8> soundFirst = AviHead("auds", 0);
  EXPECT_EQ(at(soundFirst, soundFirst.size()), 12 + 14 + 12 + 64 + 12 + 8 + 32u);
  Riff hdrl;
  hdrl.chunk("avih", std::vector<u8>(56, 0)).list("strl", StreamList("vids", 0));
  Riff videoOnly;
  videoOnly.id("RIFF").le32(0).id("AVI ").list("hdrl", hdrl);
  EXPECT_EQ(at(videoOnly.b, videoOnly.b.size()), 0u);
  EXPECT_EQ(at(both, 12), 0u);
}

}  // namespace
