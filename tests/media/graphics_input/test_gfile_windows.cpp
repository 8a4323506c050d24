// GFile's Windows inputs under wine: AVI through Video for Windows (every DIB depth and colour
// table form) and through DirectShow, QuickTime movies, Vexa files made by the compressor (also
// appended to a player program), and the crash guard with a reader that faults.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "media/graphics_input/gfile.h"
#include "tests/media/graphics_input/gfile_fixtures.h"
#include "tests/media/graphics_input/probe_switch.h"
#include "tests/support/avi_writer.h"
#include "tests/support/mov_writer.h"
#include "vexamake.h"

namespace {

struct FileOnDisk {
  std::string Name;
  FileOnDisk(const std::string& leaf, const std::vector<u8>& bytes) : Name(GFileTempName(leaf)) {
    GFileWriteFile(Name, bytes);
  }
  ~FileOnDisk() { remove(Name.c_str()); }
};

// The stored DIB pixel (x, y) of frame f as 0x00RRGGBB, y counted from the top.
u32 DibPixel(const TestAviVideo& v, u32 f, u32 x, u32 y) {
  const u32 stride = TestDibStride(v.Width, v.Bits);
  const u8* row = v.Frames[f].data() + size_t(v.TopDown ? y : v.Height - 1 - y) * stride;
  auto quad = [&](u32 index) {
    const u8* q = &v.Palette[4 * index];
    return u32(q[2]) << 16 | u32(q[1]) << 8 | q[0];
  };
  switch (v.Bits) {
    case 4:
      return quad(x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4);
    case 8:
      return quad(row[x]);
    case 16: {
      const u32 p = u32(row[2 * x]) | u32(row[2 * x + 1]) << 8;
      return ((p >> 10) & 31) << 19 | ((p >> 5) & 31) << 11 | (p & 31) << 3;
    }
    default: {
      const u8* p = row + x * (v.Bits / 8);
      return u32(p[2]) << 16 | u32(p[1]) << 8 | p[0];
    }
  }
}

TEST(GFileWindows, AviFramesOfEveryDepthThroughVideoForWindows) {
  ProbesOff noDirectShow({'k'});
  for (u32 bits : {4u, 8u, 16u, 24u, 32u}) {
    TestAviVideo video = TestAviFrames(10, 6, bits, 4);
    if (bits <= 8) {
      video.Palette.assign(size_t(4) << bits, 0);
      for (u32 i = 0; i < (1u << bits); ++i) {
        video.Palette[4 * i] = u8(i * 3), video.Palette[4 * i + 1] = u8(i * 5);
        video.Palette[4 * i + 2] = u8(255 - i);
      }
    }
    const TestAviAudio sound = TestAviSound(8000, 1, 16, 8000 * 4 / 25);
    FileOnDisk clip("depth.avi", BuildAviFile(&video, &sound));
    GFileArgs a;
    a.Name = clip.Name;
    GFile* g = GFileOpenWith(a);
    ASSERT_NE(g, nullptr) << bits;
    EXPECT_EQ(g->Kind, u32(GFILE_AVI)) << bits;
    EXPECT_STREQ(g->FormatName, "AVI");
    EXPECT_EQ(g->OutputFrameCount, 4u);
    EXPECT_EQ(g->SourceRate.Num, 25);
    EXPECT_EQ(g->HasSound, 1u);
    for (u32 f = 0; f < 4; ++f) {
      ASSERT_EQ(GFileGetPlain(g), 1);
      for (u32 y = 0; y < 6; y += 5) {
        for (u32 x = 0; x < 10; x += 3) {
          const u32 want = DibPixel(video, f, x, y) & (bits == 32 ? 0xFFFFFFu : 0xFFFFFFu);
          ASSERT_EQ(GFilePixel32(g, x, y), want) << bits << " bits, frame " << f << " at " << x << "," << y;
        }
      }
    }
    GFileClose(g);
  }
}

// A fault that no guard takes ends this program at once with a failure, rather than waking the
// platform's debugger, under which the process never ends.
class UnguardedFaultsEndTheProgram {
 public:
  UnguardedFaultsEndTheProgram() : previous_(SetUnhandledExceptionFilter(End)) {}
  ~UnguardedFaultsEndTheProgram() { SetUnhandledExceptionFilter(previous_); }

 private:
  static LONG WINAPI End(EXCEPTION_POINTERS* e) {
    fprintf(stderr, "unguarded fault %08lx at %p\n", e->ExceptionRecord->ExceptionCode,
            e->ExceptionRecord->ExceptionAddress);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
  }
  LPTOP_LEVEL_EXCEPTION_FILTER previous_;
};

void PutLe32(std::vector<u8>* file, size_t at, u32 v) {
  for (int k = 0; k < 4; ++k) (*file)[at + k] = u8(v >> (8 * k));
}

// The data of the first chunk with this tag.
size_t ChunkData(const std::vector<u8>& file, const char* tag) {
  for (size_t i = 0; i + 8 <= file.size(); ++i)
    if (memcmp(&file[i], tag, 4) == 0) return i + 8;
  ADD_FAILURE() << "no chunk " << tag;
  return 0;
}

// Stream formats that say more than the frames hold (the platform hands a frame back under
// that same header) are refused at the open, before anything behind the header is read; the
// case at each bound still reads. Without the stream's frame rectangle the sample's bytes
// bound the picture.
TEST(GFileWindows, AviFramesTheStreamFormatOverstatesAreRefused) {
  UnguardedFaultsEndTheProgram guard;
  ProbesOff noDirectShowNorSound({'k', 'q'});
  const size_t kWidth = 4, kHeight = 8, kColoursUsed = 32;
  struct Case {
    const char* what;
    u32 bits;
    bool frameRectangle;
    size_t field;
    u32 value;
    bool reads;
  } cases[] = {
      {"height 65536", 24, true, kHeight, 65536, false},
      {"height 65536 upside down", 24, true, kHeight, u32(-65536), false},
      {"height a row more than the stream's", 8, true, kHeight, 9, false},
      {"width 65536", 24, true, kWidth, 65536, false},
      {"width 100000", 8, true, kWidth, 100000, false},
      {"width a pixel more than the stream's", 8, true, kWidth, 17, false},
      {"2^32 - 1 colours", 8, true, kColoursUsed, 0xFFFFFFFFu, false},
      {"2^32 - 1 colours at 24 bits", 24, true, kColoursUsed, 0xFFFFFFFFu, false},
      {"257 colours", 8, true, kColoursUsed, 257, false},
      {"256 colours", 8, true, kColoursUsed, 256, true},
      {"a colour table the format has no room for", 24, true, kColoursUsed, 1, false},
      {"no frame rectangle: height 65536", 24, false, kHeight, 65536, false},
      {"no frame rectangle: a row more than the sample", 24, false, kHeight, 9, false},
      {"no frame rectangle: the sample's rows", 24, false, kHeight, 8, true},
      {"no frame rectangle: width 100000", 8, false, kWidth, 100000, false},
  };
  for (const Case& c : cases) {
    TestAviVideo video = TestAviFrames(16, 8, c.bits, 3);
    if (c.bits == 8) video.Palette.assign(1024, 0x40);
    std::vector<u8> bytes = BuildAviFile(&video, nullptr);
    PutLe32(&bytes, ChunkData(bytes, "strf") + c.field, c.value);
    if (!c.frameRectangle) PutLe32(&bytes, ChunkData(bytes, "strh") + 52, 0);
    FileOnDisk clip("overstated" + std::to_string(&c - cases) + ".avi", bytes);
    g_gfileMessages.clear();
    GFileArgs a;
    a.Name = clip.Name;
    GFile* g = GFileOpenWith(a);
    if (!c.reads) {
      EXPECT_EQ(g, nullptr) << c.what;
      EXPECT_TRUE(GFileMessageSeen("Error opening: " + clip.Name, MESSAGE_ERROR)) << c.what;
      if (g) GFileGetPlain(g);  // where a frame past its bytes was read
      GFileClose(g);
      continue;
    }
    ASSERT_NE(g, nullptr) << c.what;
    EXPECT_EQ(g->Kind, u32(GFILE_AVI)) << c.what;
    for (u32 f = 0; f < 3; ++f) {
      ASSERT_EQ(GFileGetPlain(g), 1) << c.what;
      EXPECT_EQ(GFilePixel32(g, 5, 2), DibPixel(video, f, 5, 2)) << c.what << ", frame " << f;
    }
    GFileClose(g);
  }
}

// ---- Video that nothing decodes, beside sound.
// The test writer's AVI with its video stream marked as a compression no decompressor has.
std::vector<u8> AviOfUndecodableVideo(const TestAviVideo& video, const TestAviAudio& sound) {
  std::vector<u8> bytes = BuildAviFile(&video, &sound);
  memcpy(&bytes[ChunkData(bytes, "strh") + 4], "QZX9", 4);  // the video stream's handler
  memcpy(&bytes[ChunkData(bytes, "strf") + 16], "QZX9", 4);  // its frames' compression
  return bytes;
}

void ExpectSound(const std::string& name, const TestAviAudio& sound) {
  SFile* s = SFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  ASSERT_NE(s, nullptr) << name;
  std::vector<u8> pcm(sound.Pcm.size() + 64);
  EXPECT_EQ(SFileGet(s, pcm.data(), u32(pcm.size())), u32(sound.Pcm.size())) << name;
  pcm.resize(sound.Pcm.size());
  EXPECT_EQ(pcm, sound.Pcm) << name;
  SFileClose(s);
}

// Reads every frame, then every frame again after a reset; the frames' pixel (1, 1).
std::vector<u32> EveryFrameTwice(GFile* g) {
  std::vector<u32> pixels;
  for (u32 pass = 0; pass < 2; ++pass) {
    for (u32 f = 0; f < g->OutputFrameCount; ++f) {
      EXPECT_EQ(GFileGetPlain(g), 1);
      pixels.push_back(GFilePixel32(g, 1, 1));
    }
    GFileReset(g);
  }
  return pixels;
}

void ExpectWarningsNaming(const std::vector<std::string>& names, const char* what) {
  const std::vector<std::string> warnings = GFileMessagesAt(MESSAGE_WARNING);
  ASSERT_EQ(warnings.size(), names.size()) << what;
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_NE(warnings[i].find("The video of " + names[i] + " could not be read"),
              std::string::npos)
        << what << ": " << warnings[i];
    EXPECT_NE(warnings[i].find("use only its sound"), std::string::npos) << what;
  }
}

// An AVI whose video no decompressor reads opens as its sound, with one warning that names it;
// an AVI of sound alone, a WAVE file and an AVI whose video reads give none. As users run the
// chain (DirectShow first) and where only Video for Windows reads AVIs.
TEST(GFileWindows, AnAviWhoseVideoNothingReadsOpensAsItsSoundWithAWarning) {
  const TestAviVideo video = TestAviFrames(16, 8, 24, 5);
  const TestAviAudio sound = TestAviSound(8000, 1, 16, 8000 * 5 / 25);
  FileOnDisk undecodable("undecodable.avi", AviOfUndecodableVideo(video, sound));
  FileOnDisk soundAlone("soundalone.avi", BuildAviFile(nullptr, &sound));
  FileOnDisk wave("tone.wav", BuildWaveFile(sound));
  FileOnDisk readable("readable.avi", BuildAviFile(&video, &sound));
  for (bool directShow : {true, false}) {
    ProbesOff off(directShow ? std::vector<char>{} : std::vector<char>{'k'});
    struct Case {
      const FileOnDisk* file;
      u32 kind;
      bool warns;
    } cases[] = {
        {&undecodable, GFILE_SOUND_ONLY, true},
        {&soundAlone, GFILE_SOUND_ONLY, false},
        {&wave, GFILE_SOUND_ONLY, false},
        {&readable, directShow ? u32(GFILE_DIRECTSHOW) : u32(GFILE_AVI), false},
    };
    for (const Case& c : cases) {
      const std::string what = c.file->Name + (directShow ? "" : " without DirectShow");
      g_gfileMessages.clear();
      GFileArgs a;
      a.Name = c.file->Name;
      GFile* g = GFileOpenWith(a);
      ASSERT_NE(g, nullptr) << what;
      EXPECT_EQ(g->Kind, c.kind) << what;
      EXPECT_EQ(g->HasSound, 1u) << what;
      const std::vector<u32> pixels = EveryFrameTwice(g);
      if (c.kind == GFILE_SOUND_ONLY) {
        EXPECT_STREQ(g->FormatName, "Sound-only") << what;
        EXPECT_EQ(pixels, std::vector<u32>(pixels.size(), 0)) << what;
      }
      GFileClose(g);
      ExpectWarningsNaming(c.warns ? std::vector<std::string>{c.file->Name}
                                   : std::vector<std::string>{},
                           what.c_str());
    }
  }
  ExpectSound(undecodable.Name, sound);
}

// Through a list each such AVI warns once, at the list's open: not again as its frames are read,
// after a reset, or where a second open reads the frames for palettes (flags 2).
TEST(GFileWindows, ThroughAListEachAviWhoseVideoNothingReadsWarnsOnce) {
  const TestAviVideo video = TestAviFrames(16, 8, 24, 5);
  const TestAviAudio sound = TestAviSound(8000, 1, 16, 8000 * 5 / 25);
  FileOnDisk first("first.avi", AviOfUndecodableVideo(video, sound));
  FileOnDisk second("second.avi", AviOfUndecodableVideo(video, sound));
  FileOnDisk wave("listed.wav", BuildWaveFile(sound));
  FileOnDisk readable("listed.avi", BuildAviFile(&video, &sound));
  const std::string lines =
      first.Name + "\n" + wave.Name + "\n" + readable.Name + "\n" + second.Name + " /L3\n";
  FileOnDisk list("lost.lst", std::vector<u8>(lines.begin(), lines.end()));
  for (u32 flags : {0u, 2u}) {
    g_gfileMessages.clear();
    GFileArgs a;
    a.Name = list.Name;
    a.Flags = flags;
    GFile* g = GFileOpenWith(a);
    ASSERT_NE(g, nullptr) << flags;
    EXPECT_EQ(g->Kind, u32(GFILE_LIST));
    EveryFrameTwice(g);
    GFileClose(g);
    ExpectWarningsNaming({first.Name, second.Name}, flags ? "8-bit output" : "32-bit output");
  }
}

TEST(GFileWindows, AnAviOpensThroughDirectShowFirst) {
  TestAviVideo video = TestAviFrames(16, 8, 24, 3);
  FileOnDisk clip("dshow.avi", BuildAviFile(&video, nullptr));
  GFileArgs a;
  a.Name = clip.Name;
  GFile* g = GFileOpenWith(a);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Kind, u32(GFILE_DIRECTSHOW));
  EXPECT_STREQ(g->FormatName, "DirectShow");
  for (u32 f = 0; f < 3; ++f) {
    ASSERT_EQ(GFileGetPlain(g), 1);
    EXPECT_EQ(GFilePixel32(g, 5, 2), DibPixel(video, f, 5, 2)) << f;
  }
  GFileClose(g);
}

TEST(GFileWindows, QuickTimeMovies) {
  ProbesOff noDirectShow({'k'});
  TestMovMovie movie;
  movie.Tracks.push_back(TestPictureTrack(6, 4, 24, 5));
  FileOnDisk clip("movie.mov", BuildMovFile(movie));
  GFileArgs a;
  a.Name = clip.Name;
  a.Start = 2;
  GFile* g = GFileOpenWith(a);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Kind, u32(GFILE_QUICKTIME));
  EXPECT_STREQ(g->FormatName, "QuickTime");
  EXPECT_EQ(g->OutputFrameCount, 4u);
  for (u32 f = 1; f < 5; ++f) {
    ASSERT_EQ(GFileGetPlain(g), 1);
    EXPECT_EQ(GFilePixel32(g, 3, 2), TestPixelArgb(f, 3, 2) & 0xFFFFFF) << f;
  }
  GFileClose(g);
}

// A moving gradient, 64 x 48, compressed by the compressor with a key frame every 10 frames.
std::string MakeVexa(const std::string& leaf, u32 frames) {
  const std::string name = GFileTempName(leaf);
  const u32 w = 64, h = 48;
  VexaMakeHandle m = VexaMake(name.c_str(), s32(w * 4), w, h, frames, 10, 0, 15, 1, 0, nullptr, 2,
                              nullptr);
  EXPECT_NE(m, nullptr);
  std::vector<u8> px(size_t(w) * h * 4);
  for (u32 f = 0; f < frames; ++f) {
    for (u32 y = 0; y < h; ++y) {
      for (u32 x = 0; x < w; ++x) {
        u8* p = &px[(size_t(y) * w + x) * 4];
        p[0] = u8(x * 4 + f * 3), p[1] = u8(y * 5), p[2] = u8(128 + f * 4), p[3] = 255;
      }
    }
    VexaMakePutVideo(m, 3000, 6000, 0, px.data());
  }
  EXPECT_GT(VexaMakeClose(m, 0), 0u);
  return name;
}

std::vector<std::vector<u8>> AllFrames(GFile* g) {
  std::vector<std::vector<u8>> frames;
  for (u32 i = 0; i < g->OutputFrameCount; ++i) {
    EXPECT_EQ(GFileGetPlain(g), 1);
    frames.emplace_back(g->Output, g->Output + size_t(g->OutputPitch) * g->Height);
  }
  return frames;
}

TEST(GFileWindows, VexaFilesRewindAndSkipToTheSamePictures) {
  const std::string name = MakeVexa("made.vxa", 25);
  GFileArgs a;
  a.Name = name;
  GFile* g = GFileOpenWith(a);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Kind, u32(GFILE_VEXA));
  EXPECT_EQ(g->OutputFrameCount, 25u);
  const auto sequential = AllFrames(g);
  const u32 px = GFilePixel32(g, 10, 10);
  EXPECT_NEAR(double((px >> 16) & 255), 128 + 24 * 4, 12);  // the last frame's red
  GFileReset(g);
  EXPECT_EQ(AllFrames(g), sequential);
  GFileClose(g);
  a.Start = 14;  // past a key frame: the frames before are decoded on the way
  g = GFileOpenWith(a);
  ASSERT_NE(g, nullptr);
  const auto skipped = AllFrames(g);
  ASSERT_EQ(skipped.size(), 12u);
  for (size_t i = 0; i < skipped.size(); ++i) EXPECT_EQ(skipped[i], sequential[13 + i]) << i;
  GFileClose(g);
  remove(name.c_str());
}

// A copy of the player program with the video appended and its offset in the embedded line.
std::string EmbedInPlayer(const std::string& leaf, const std::string& video) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string player(self);
  player = player.substr(0, player.find_last_of("\\/") + 1) + "vexaplay.exe";
  auto readAll = [](const std::string& n) {
    std::vector<u8> bytes;
    FILE* f = fopen(n.c_str(), "rb");
    if (!f) return bytes;
    int c;
    while ((c = fgetc(f)) != EOF) bytes.push_back(u8(c));
    fclose(f);
    return bytes;
  };
  std::vector<u8> exe = readAll(player), movie = readAll(video);
  EXPECT_FALSE(exe.empty()) << player;
  size_t run = 0, at = std::string::npos;
  for (size_t i = 0; i + 1 < exe.size() && at == std::string::npos; i += 2) {
    run = exe[i] == '~' && exe[i + 1] == 0 ? run + 2 : 0;
    if (run == 1024) at = i + 2 - 1024;
  }
  EXPECT_NE(at, std::string::npos);
  if (at == std::string::npos) return "";
  const std::string text = "/L2 :" + std::to_string(exe.size());
  for (size_t i = 0; i < text.size(); ++i) exe[at + 2 * i] = u8(text[i]);
  exe.insert(exe.end(), movie.begin(), movie.end());
  const std::string name = GFileTempName(leaf);
  GFileWriteFile(name, exe);
  return name;
}

TEST(GFileWindows, APlayerProgramWithAVexaFileAppended) {
  const std::string video = MakeVexa("inside.vxa", 6);
  const std::string program = EmbedInPlayer("player.exe", video);
  ASSERT_FALSE(program.empty());
  GFileArgs a;
  a.Name = video;
  GFile* plain = GFileOpenWith(a);
  ASSERT_NE(plain, nullptr);
  a.Name = program;
  GFile* g = GFileOpenWith(a);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Kind, u32(GFILE_VEXA));
  EXPECT_EQ(g->OutputFrameCount, 6u);
  EXPECT_EQ(AllFrames(g), AllFrames(plain));
  GFileClose(g);
  GFileClose(plain);
  // The program alone has no video: nothing opens it.
  remove(video.c_str());
  remove(program.c_str());
}

// A reader that faults on its second frame.
u32 g_faultyReads = 0;
u8 g_faultyPixels[16];

bool ReadFaulty(GFileState* g) {
  if (++g_faultyReads == 2) {
    volatile u8* nowhere = nullptr;
    *nowhere = 1;
  }
  memset(g_faultyPixels, int(g_faultyReads), sizeof g_faultyPixels);
  g->Frame = GFileFrame{g_faultyPixels, 4, 8, 1, g->SourcePalette, 0, 4, 4};
  return true;
}
void CloseFaulty(GFileState*) {}
const GFileReaderOps kFaultyOps = {ReadFaulty, nullptr, CloseFaulty, kFaultAvi};

int ProbeFaulty(GFileState* g, const char* name) {
  GFileSourceInfo info{GFILE_AVI, "AVI", 4, 4, 8, 4, FrameRatePair{10, 1}, 0, 0};
  GFileAccept(g, info, &kFaultyOps, nullptr);
  return kProbeAccepted;
}

TEST(GFileWindows, AFaultWhileAFrameIsReadKeepsThePreviousFrameAndWarnsOnce) {
  u32 n;
  GFileProbe* t = GFileProbeTable(&n);
  std::vector<GFileProbe> saved(t, t + n);
  for (u32 i = 0; i < n; ++i) t[i].Try = t[i].Step == 'a' ? ProbeFaulty : nullptr;
  g_gfileMessages.clear();
  for (u32 pass = 0; pass < 2; ++pass) {
    g_faultyReads = 0;
    GFileArgs a;
    a.Name = "faulty";
    a.Flags = 1;
    GFile* g = GFileOpenWith(a);
    ASSERT_NE(g, nullptr);
    std::vector<u8> values;
    for (u32 f = 0; f < 4; ++f) {
      ASSERT_EQ(GFileGetPlain(g), 1);
      values.push_back(GFilePixel8(g, 1, 1));
    }
    EXPECT_EQ(values, (std::vector<u8>{1, 1, 3, 4}));
    GFileClose(g);
  }
  for (u32 i = 0; i < n; ++i) t[i] = saved[i];
  u32 warnings = 0, notices = 0;
  for (const auto& m : g_gfileMessages) {
    warnings += m.first == kGFileFaultWarnings[kFaultAvi] && m.second == MESSAGE_WARNING;
    notices += m.first == kGFileCrashNotice && m.second == MESSAGE_PROGRESS;
  }
  EXPECT_EQ(warnings, 1u);  // once per process
  EXPECT_EQ(notices, 2u);   // every faulty frame
}

}  // namespace
