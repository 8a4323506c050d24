// The compressor interface and file writer: files made through the exported functions are
// checked byte by byte where the layout is fixed and decoded by the decoder core everywhere
// else, which must give exactly the planes the encoder reconstructed.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "compressor/colour.h"
#include "compressor/vexamake_writer.h"
#include "decoder/allocator.h"
#include "decoder/audio_decoder.h"
#include "decoder/movie.h"
#include "decoder/playback.h"
#include "decoder/vexa_format.h"
#include "vexamake.h"

namespace {

// An unopenable file gives an empty vector and no error, so callers compare the size or read
// fields to notice it. Binary mode keeps bytes such as CR LF and 0x1A as they are.
std::vector<u8> ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& name) { return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The stream truncates an existing file and closes when the function returns, so a test can then
// open the same name with no sharing at all.
void WriteAll(const std::string& name, const std::string& text) {
  std::ofstream out(name, std::ios::binary);
  out << text;
}

// An offset whose four bytes don't fit in the file gives 0xDEADBEEF, so a file that came out short
// fails a comparison in the test and isn't read past its end.
u32 Word(const std::vector<u8>& f, size_t at) { return at + 4 <= f.size() ? ReadLe32(&f[at]) : 0xDEADBEEF; }

// The names choose the pixel formula in SourceFrame. There kAlphaRamp is the default branch, so a
// style added here without a case of its own would draw that ramp.
enum Style { kTexture, kStatic, kSceneCut, kNoise, kFlat, kAlphaRamp };

// One BGRA frame of a synthetic sequence.
std::vector<u8> SourceFrame(u32 w, u32 h, u32 t, Style style) {
  // The frame depends only on the arguments, so a test can make the same pixels again later and
  // compare them with what was encoded. Rows are packed, which is why callers pass w * 4 as the
  // pitch.
  std::vector<u8> px(size_t(w) * h * 4);
  u32 seed = 99991u * (t + 1);
  for (u32 y = 0; y < h; ++y)
    for (u32 x = 0; x < w; ++x) {
      u8* p = &px[(size_t(y) * w + x) * 4];
      // The generator steps once per pixel in each style, though only kNoise uses its value. It
      // starts from t, so noise frames with different t differ while the same t repeats exactly.
      seed = seed * 1664525 + 1013904223;
      u32 r, g, b, a = 255;
      switch (style) {
        case kTexture: {  // a pattern moving right and down
          // The sample at (x, y) in frame t equals the one at (x + 3, y + 1) in frame t - 1,
          // because u and v both come out the same. Apart from the borders, whole-sample motion
          // therefore predicts each frame exactly.
          const u32 u = x + 3 * t, v = y + t;
          r = (u * 9) ^ (v * 5);
          g = (u * v) >> 3;
          b = ((u >> 3) + (v >> 3)) * 40;
          break;
        }
        case kStatic: r = x * 7; g = y * 5; b = (x ^ y) * 3; break;
        case kSceneCut:
          // Frames 0 to 2 are one still gradient and frame 3 starts an unrelated picture, so a
          // sequence needs at least four frames to contain the cut.
          if (t < 3) { r = x * 4; g = 80; b = y * 6; }
          else { r = (x / 5 + y / 3) & 1 ? 230 : 20; g = y * 11; b = 255 - x; }
          break;
        case kNoise: r = seed >> 24; g = (seed >> 16) & 255; b = (seed >> 8) & 255; break;
        // Squares of 16 pixels swap their red values every second frame: t / 2 is 0 for frames 0
        // and 1 and 1 for frames 2 and 3, so the frames of such a pair are identical.
        case kFlat: r = (x / 16 + y / 16 + t / 2) & 1 ? 200 : 30; g = 120; b = 60; break;
        // Alpha runs from 0 in the left column to 255 in the right one: at width 7, column 3 gets
        // 765 / 6 = 127. The test on w avoids a division by zero for a picture one pixel wide.
        default: r = 128 + t * 9; g = x * 3; b = y * 3; a = (x * 255) / (w > 1 ? w - 1 : 1); break;
      }
      // The casts keep the low byte, so the formulas wrap instead of saturating: in kStatic, red
      // at x = 40 is 280 and is stored as 24. That gives hard edges inside the gradients.
      p[0] = u8(b);
      p[1] = u8(g);
      p[2] = u8(r);
      p[3] = u8(a);
    }
  return px;
}

// Reconstructed planes and byte budget of each frame, from the encoder's test hook.
struct Recorder {
  u32 LumaW = 0, LumaH = 0, ChromaW = 0, ChromaH = 0;
  // Indexed by plane, then by frame. The order is Y, Cr, Cb, alpha, as the lossless test's
  // comparison with ConvertFrame shows.
  std::vector<std::vector<u8>> Frames[4];
  std::vector<u64> Budgets;
};

// Runs as the hook MakeFile installs, with the Recorder as its context. Budgets and the four plane
// lists grow together, one entry a call, so the same index means the same frame in each of them.
void Record(void* context, const VexaMakeRecord* h, const u8* const planes[4], u64 budget) {
  Recorder* r = static_cast<Recorder*>(context);
  r->Budgets.push_back(budget);
  r->LumaW = h->Planes.LumaWidth;
  r->LumaH = h->Planes.LumaHeight;
  r->ChromaW = h->Planes.ChromaWidth;
  r->ChromaH = h->Planes.ChromaHeight;
  for (u32 p = 0; p < 4; ++p) {
    // Y and alpha have the luma size, the two colour planes the chroma size. Samples are read
    // without gaps between rows, and planes[3] is read even for movies without alpha, so the
    // caller must supply it.
    const size_t n = p == 0 || p == 3 ? size_t(r->LumaW) * r->LumaH : size_t(r->ChromaW) * r->ChromaH;
    r->Frames[p].emplace_back(planes[p], planes[p] + n);
  }
}

// The defaults describe a small movie of six frames at 10 frames a second, and each test changes
// just what it is about. Budget is in bytes per frame. Options is a decimal number read digit by
// digit, for instance 1000 for alpha and 100 for gray.
struct Job {
  u32 Width = 64, Height = 48, Frames = 6, Options = 0, RateNum = 10, RateDen = 1;
  u32 Budget = 3000, Maximum = 0xFFFFFFFF, Interval = 0;
  s32 Batch = 8;
  Style Pattern = kTexture;
  std::vector<VexaMakeAudioTrack> Tracks;
  VexaMakeStatusCallback Status = nullptr;
  std::vector<u32> KeyRequests;  // 0-based frames asked to be key frames
};

// Makes the file; returns the size VexaMakeClose reported (0 when VexaMake failed).
u64 MakeFile(const std::string& name, const Job& j, Recorder* rec = nullptr,
             VexaMakeHandle* handleOut = nullptr) {
  // The hook takes no handle, so it is set before the file is begun and removed after the close.
  // Frames still queued are encoded during the last put or the close, and rec must live until
  // then.
  MakeSetReconstructionHook(rec ? Record : nullptr, rec);
  VexaMakeHandle h = VexaMake(name.c_str(), s32(j.Width * 4), j.Width, j.Height, j.Frames, j.Interval,
                              j.Options, j.RateNum, j.RateDen, u32(j.Tracks.size()),
                              j.Tracks.empty() ? nullptr : j.Tracks.data(), j.Batch, j.Status);
  if (!h) return 0;
  if (handleOut) *handleOut = h;
  for (u32 t = 0; t < j.Frames; ++t) {
    // The pixels live for one turn of the loop while the frame may wait in the queue for several
    // more, so the encoder must be done with this buffer when VexaMakePutVideo returns.
    const std::vector<u8> px = SourceFrame(j.Width, j.Height, t, j.Pattern);
    bool key = false;
    // Marks the frame if its number is anywhere in the list, so the list needs no order and a
    // duplicate has no effect.
    for (u32 k : j.KeyRequests) key |= k == t;
    VexaMakePutVideo(h, j.Budget, j.Maximum, key, px.data());
  }
  const u64 size = VexaMakeClose(h, 0);
  MakeSetReconstructionHook(nullptr, nullptr);
  return size;
}

// Decodes every frame of the file and compares the planes with the recorded reconstruction.
void ExpectDecodesToReconstruction(const std::string& name, const Recorder& rec, bool alpha) {
  // Alpha has to be asked for when the movie is opened, so the caller says whether the file has
  // it. An ASSERT that fails here leaves this helper but not the test that called it.
  Movie* m = MovieOpen(name.c_str(), kOpenNoIoThread | (alpha ? u32(kOpenAlpha) : 0u));
  ASSERT_NE(m, nullptr) << MovieLastError();
  // The recorder must hold exactly the frames the file holds. A test in which a frame was encoded
  // but not written has to trim the records first.
  ASSERT_EQ(m->FrameCount, rec.Frames[0].size());
  for (u32 f = 0; f < m->FrameCount; ++f) {
    ASSERT_EQ(MovieDecodeFrame(m), 0);
    // The current set is looked up again for each frame, after decoding and before
    // MovieAdvanceFrame moves on, so the comparison sees the frame just decoded.
    const PlaneSet& set = m->Planes->Sets[m->Planes->CurrentSet];
    for (u32 p = 0; p < 4; ++p) {
      if (p == 3 && !alpha) continue;
      // A gray movie is compared by its Y plane, and by alpha if that was asked for. The recorder
      // still has chroma entries for it, but they are not looked at.
      if ((p == 1 || p == 2) && (m->VideoFlags & kVideoGray)) continue;
      const u32 w = p == 0 || p == 3 ? rec.LumaW : rec.ChromaW;
      const u32 h = p == 0 || p == 3 ? rec.LumaH : rec.ChromaH;
      const Plane& pl = set.Planes[p];
      ASSERT_TRUE(pl.Present);
      // Counts differing rows, not samples. Rows are compared one at a time because the decoder's
      // planes have a pitch of their own while the recorded ones are packed; bytes between a row's
      // width and the pitch don't count.
      u32 differ = 0;
      for (u32 y = 0; y < h; ++y)
        differ += memcmp(pl.Data + y * pl.Pitch, rec.Frames[p][f].data() + size_t(y) * w, w) != 0;
      EXPECT_EQ(differ, 0u) << "frame " << f << " plane " << p;
    }
    MovieAdvanceFrame(m);
  }
  MovieClose(m);
}

// Without audio the header takes 44 bytes and the index has one entry more than there are frames,
// so one frame gives 44 + 2 * 4 = 52, where the first packet starts.
TEST(VexaMake, OneFrameFileLayout) {
  Job j;
  j.Width = 224;
  j.Height = 252;
  j.Frames = 1;
  j.Pattern = kStatic;
  j.Budget = 12000;
  const std::string name = "vm_layout.vxa";
  const u64 size = MakeFile(name, j);
  const std::vector<u8> f = ReadAll(name);
  ASSERT_EQ(f.size(), size);
  ASSERT_GT(size, 60u);
  EXPECT_EQ(memcmp(f.data(), "VXAi", 4), 0);
  // The length field leaves out the four-byte tag and itself, hence the 8.
  EXPECT_EQ(Word(f, 4), size - 8);
  EXPECT_EQ(Word(f, 8), 1u);           // FrameCount
  EXPECT_EQ(Word(f, 12), size - 52);   // LargestFrameSize
  EXPECT_EQ(Word(f, 16), 1u);          // IndexFrameCount
  EXPECT_EQ(Word(f, 20), 224u);
  EXPECT_EQ(Word(f, 24), 252u);
  EXPECT_EQ(Word(f, 28), 10u);
  EXPECT_EQ(Word(f, 32), 1u);
  EXPECT_EQ(Word(f, 36), 0u);          // VideoFlags
  EXPECT_EQ(Word(f, 40), 0u);          // no audio tracks
  EXPECT_EQ(Word(f, 44), 53u);         // key frame at 52
  // The closing index entry is the end of the last packet. A packet's length is thus the
  // difference of two neighbouring entries, which other tests use to measure frames.
  EXPECT_EQ(Word(f, 48), size);
  const u32 luma = Word(f, 52);        // LumaLength: the Y plane ends there
  EXPECT_EQ(luma % 4, 0u);
  EXPECT_LT(52 + luma, size);
  // The movie is built under the name with .tmp and takes the target name on closing, so nothing
  // may be left under the temporary name.
  EXPECT_FALSE(Exists(name + ".tmp"));
  Movie* m = MovieOpen(name.c_str(), kOpenNoIoThread);
  ASSERT_NE(m, nullptr) << MovieLastError();
  EXPECT_EQ(m->Width, 224u);
  EXPECT_EQ(m->AllKeyFrames, 1u);
  EXPECT_EQ(m->FramesPerSecond, 10u);
  MovieClose(m);
}

TEST(VexaMake, RateOptionsAndEmptyFiles) {
  struct Case {
    u32 Options, Num, Den, Flags, StoredNum, StoredDen;
  };
  // The thousands digit of Options sets 0x100000, the hundreds digit 0x20000, and the last digit
  // is the scale mode in the top four bits: 1107 gives 0x70000000 + 0x100000 + 0x20000. Rates are
  // stored in lowest terms, so 60/2 becomes 30/1 while 30000/1001 stays.
  const Case cases[] = {
      {0, 60, 2, 0, 30, 1},
      {3, 30000, 1001, 0x30000000, 30000, 1001},
      {100, 25, 1, 0x20000, 25, 1},
      {1000, 24, 1, 0x100000, 24, 1},
      {1107, 12, 4, 0x70120000, 3, 1},
      {9, 10, 1, 0, 10, 1},  // no such scale mode: stored as none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Options);
    Job j;
    j.Width = 9;
    j.Height = 7;
    j.Frames = 0;  // every frame is ignored: a file with a one-entry index
    j.Options = c.Options;
    j.RateNum = c.Num;
    j.RateDen = c.Den;
    const std::string name = "vm_flags.vxa";
    const u64 size = MakeFile(name, j);
    const std::vector<u8> f = ReadAll(name);
    // 44 bytes of header and the single closing index entry. That entry is 0 here and not the file
    // size, as the last check in the loop shows.
    ASSERT_EQ(size, 48u);
    ASSERT_EQ(f.size(), 48u);
    EXPECT_EQ(Word(f, 4), 40u);
    EXPECT_EQ(Word(f, 8), 0u);
    EXPECT_EQ(Word(f, 16), 0u);
    EXPECT_EQ(Word(f, 28), c.StoredNum);
    EXPECT_EQ(Word(f, 32), c.StoredDen);
    EXPECT_EQ(Word(f, 36), c.Flags);
    EXPECT_EQ(Word(f, 44), 0u);
  }
}

TEST(VexaMake, UnusableArgumentsAreRefused) {
  // The callback is a plain function pointer, so its lambda can't capture and the list has to be
  // static. Clearing it matters when the test is repeated in one process.
  static std::vector<std::string> messages;
  messages.clear();
  VexaMakeStatusCallback status = [](s32 level, void*, const char* text) -> s32 {
    if (level == 2) messages.push_back(text);
    return 0;
  };
  // The name alone uses up the 260 characters of MAX_PATH, which include the terminator, so no
  // temporary file can be created for it.
  const std::string longName(260, 'a');
  EXPECT_EQ(VexaMake(longName.c_str(), 16, 4, 4, 1, 0, 0, 10, 1, 0, nullptr, 2, status), nullptr);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Couldn't create temporary file.", 0), 0u);
  // The four calls that follow each spoil one argument: zero width, zero height, a zero rate
  // numerator, and a width one above the limit of 4032. They share a file name so that one check
  // afterwards covers their leftovers.
  EXPECT_EQ(VexaMake("vm_bad.vxa", 0, 0, 4, 1, 0, 0, 10, 1, 0, nullptr, 2, status), nullptr);
  EXPECT_EQ(VexaMake("vm_bad.vxa", 16, 4, 0, 1, 0, 0, 10, 1, 0, nullptr, 2, status), nullptr);
  EXPECT_EQ(VexaMake("vm_bad.vxa", 16, 4, 4, 1, 0, 0, 0, 1, 0, nullptr, 2, status), nullptr);
  EXPECT_EQ(VexaMake("vm_bad.vxa", 16, 4033, 4, 1, 0, 0, 10, 1, 0, nullptr, 2, status), nullptr);
  EXPECT_FALSE(Exists("vm_bad.vxa.tmp"));
  // 4032 wide is the widest frame.
  VexaMakeHandle h = VexaMake("vm_wide.vxa", 4032 * 4, 4032, 8, 1, 0, 0, 10, 1, 0, nullptr, 2, status);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(VexaMakeClose(h, 1), 0u);  // an abort writes no file
  EXPECT_FALSE(Exists("vm_wide.vxa.tmp"));
  EXPECT_EQ(VexaMakeClose(nullptr, 0), 0u);
  EXPECT_EQ(VexaMakeFlush(nullptr), 0u);
}

TEST(VexaMake, SequencesDecodeToTheReconstruction) {
  struct Case {
    u32 W, H, Frames, Options, Budget;
    Style Pattern;
  };
  // The sizes include a single pixel and dimensions that aren't multiples of the 8x8 block, and
  // one case has a budget of zero. The options cover plain, gray (100) and alpha (1000) movies.
  const Case cases[] = {
      {1, 1, 3, 0, 100, kTexture},      {7, 9, 4, 1000, 300, kAlphaRamp}, {8, 8, 4, 0, 50, kNoise},
      {17, 33, 6, 0, 600, kSceneCut},   {17, 33, 4, 100, 200, kFlat},     {64, 48, 5, 0, 0, kStatic},
      {320, 240, 6, 0, 6000, kTexture}, {320, 240, 4, 1000, 20000, kAlphaRamp},
      {96, 64, 6, 0, 9000, kNoise},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " style " << c.Pattern);
    Job j;
    j.Width = c.W;
    j.Height = c.H;
    j.Frames = c.Frames;
    j.Options = c.Options;
    j.Budget = c.Budget;
    j.Pattern = c.Pattern;
    // A window of three is filled before the movie ends in each case but the first, so frames are
    // encoded both while others still arrive and when the queue is emptied at the end.
    j.Batch = 3;
    Recorder rec;
    ASSERT_GT(MakeFile("vm_seq.vxa", j, &rec), 0u);
    ExpectDecodesToReconstruction("vm_seq.vxa", rec, c.Options >= 1000);
  }
}

TEST(VexaMake, LargeBudgetOnSmallFramesIsLossless) {
  Job j;
  j.Width = 24;
  j.Height = 18;
  j.Frames = 4;
  j.Options = 1000;
  // Far beyond what the frame could need: 24 * 18 pixels of four bytes are 1728 bytes. With the
  // budget out of the way, any difference from the source would come from the coding itself.
  j.Budget = 1000000;
  j.Pattern = kNoise;
  Recorder rec;
  ASSERT_GT(MakeFile("vm_lossless.vxa", j, &rec), 0u);
  const PlaneSizes s = PlaneSizesOf(j.Width, j.Height);
  // cb and a are copies of cr and y merely to get their sizes. This works because declarators in
  // one declaration are initialised from left to right.
  std::vector<u8> y(s.LumaWidth * s.LumaHeight), cr(s.ChromaWidth * s.ChromaHeight), cb(cr), a(y);
  for (u32 t = 0; t < j.Frames; ++t) {
    const std::vector<u8> px = SourceFrame(j.Width, j.Height, t, j.Pattern);
    ConvertFrame(px.data(), j.Width * 4, j.Width, j.Height, y.data(), cr.data(), cb.data(), a.data());
    EXPECT_EQ(rec.Frames[0][t], y) << t;
    EXPECT_EQ(rec.Frames[1][t], cr) << t;
    EXPECT_EQ(rec.Frames[2][t], cb) << t;
    EXPECT_EQ(rec.Frames[3][t], a) << t;
  }
  ExpectDecodesToReconstruction("vm_lossless.vxa", rec, true);
}

TEST(VexaMake, SameFileForEveryThreadCount) {
  Job j;
  j.Width = 96;
  j.Height = 80;
  j.Frames = 6;
  j.Budget = 2500;
  std::vector<u8> first;
  // The call hands back the setting it found, which the end of the test puts back for the tests
  // that follow.
  const u32 saved = VexaMakeSetMaxCPUs(1);
  for (u32 threads : {1u, 2u, 3u, 8u, 32u}) {
    VexaMakeSetMaxCPUs(threads);
    ASSERT_GT(MakeFile("vm_threads.vxa", j), 0u);
    const std::vector<u8> f = ReadAll("vm_threads.vxa");
    // The file made with one thread becomes the reference for the other counts.
    if (first.empty()) first = f;
    else EXPECT_EQ(f, first) << threads << " threads";
  }
  // 32 is what the loop's last round left. The call after this one still finds 32, which shows
  // that 0 was not taken as a setting.
  EXPECT_EQ(VexaMakeSetMaxCPUs(0), 32u);   // 0 and 33 change nothing
  EXPECT_EQ(VexaMakeSetMaxCPUs(33), 32u);
  VexaMakeSetMaxCPUs(saved);
}

TEST(VexaMake, MeanFrameSizeFollowsTheBudget) {
  // Measured: 0.4 % above 2000 and 0.06 % above 6000 over 20 frames of a moving texture.
  for (u32 budget : {2000u, 6000u}) {
    Job j;
    j.Width = 160;
    j.Height = 120;
    j.Frames = 20;
    j.Budget = budget;
    j.Interval = 10;
    ASSERT_GT(MakeFile("vm_budget.vxa", j), 0u);
    const std::vector<u8> f = ReadAll("vm_budget.vxa");
    // The end of the last packet less the start of the first, divided by the 20 frames, so header
    // and index don't count. Bit 0 of an index entry is the key frame flag and is masked off the
    // first entry, which is a key frame.
    const double mean = double(Word(f, 44 + 4 * 20) - (Word(f, 44) & ~1u)) / 20;
    // The tolerance is 3 percent either way: 60 bytes at a budget of 2000 and 180 at 6000.
    EXPECT_NEAR(mean, budget, budget * 0.03) << budget;
  }
}

TEST(VexaMake, KeyFrameIntervalAndRequests) {
  Job j;
  j.Width = 16;
  j.Height = 16;
  j.Frames = 12;
  // The first interval key is frame 3 and not 4, so the opening key frame does not start the
  // count. The request at 5 does restart it, which is why 6 is an ordinary frame and the next keys
  // are 8 and 11.
  j.Interval = 3;
  j.KeyRequests = {4};  // frame 5 (1-based) asked: the count restarts there
  ASSERT_GT(MakeFile("vm_keys.vxa", j), 0u);
  const std::vector<u8> f = ReadAll("vm_keys.vxa");
  std::string keys;
  for (u32 i = 0; i < 12; ++i) keys += (Word(f, 44 + 4 * i) & 1) ? 'K' : '.';
  EXPECT_EQ(keys, "K.K.K..K..K.");  // 1 (first), 3, 5 (asked), 8, 11
}

// A second thread flushes in a loop; every flushed state opens and decodes.
TEST(VexaMake, FlushFromAnotherThreadKeepsTheFileValid) {
  Job j;
  j.Width = 80;
  j.Height = 64;
  j.Frames = 16;
  j.Budget = 3000;
  j.Batch = 4;
  // The same movie without flushing. The final comparison with it shows that flushing changes no
  // byte, so the arguments given to VexaMake below must stay equal to those MakeFile passes for
  // this Job.
  ASSERT_GT(MakeFile("vm_noflush.vxa", j), 0u);
  const std::vector<u8> reference = ReadAll("vm_noflush.vxa");

  MakeSetReconstructionHook(nullptr, nullptr);
  VexaMakeHandle h = VexaMake("vm_flush.vxa", s32(j.Width * 4), j.Width, j.Height, j.Frames, 0, 0,
                              10, 1, 0, nullptr, j.Batch, nullptr);
  ASSERT_NE(h, nullptr);
  std::atomic<bool> done{false};
  // The flusher reports through counters that the main thread reads once it has joined it. They
  // are atomic, as is done, which the main thread sets while the loop is running.
  std::atomic<u32> opened{0}, failures{0};
  std::thread flusher([&] {
    while (!done) {
      if (VexaMakeFlush(h)) {
        Movie* m = MovieOpen("vm_flush.vxa.tmp", kOpenNoIoThread);
        if (m) {
          for (u32 f = 0; f < m->FrameCount; ++f) {
            if (MovieDecodeFrame(m)) ++failures;
            MovieAdvanceFrame(m);
          }
          MovieClose(m);
          ++opened;
        } else if (strcmp(MovieLastError(), "The file doesn't contain any compressed frames yet.")) {
          // A flush before the first packet is written gives a file that cannot be opened yet,
          // with exactly this message. Any other reason for failing to open counts as a failure.
          ++failures;
        }
      }
      Sleep(1);
    }
  });
  for (u32 t = 0; t < j.Frames; ++t) {
    const std::vector<u8> px = SourceFrame(j.Width, j.Height, t, j.Pattern);
    VexaMakePutVideo(h, j.Budget, j.Maximum, 0, px.data());
    // Longer than the flusher's pause of 1 ms, so that flushes get a chance to fall between puts
    // and see the file at different stages.
    Sleep(5);
  }
  done = true;
  // The flusher uses h, so it must have ended before the handle is closed.
  flusher.join();
  VexaMakeClose(h, 0);
  EXPECT_EQ(failures.load(), 0u);
  // Without this the test would also pass if no flushed file had ever been opened.
  EXPECT_GT(opened.load(), 0u);
  EXPECT_EQ(ReadAll("vm_flush.vxa"), reference);
}

TEST(VexaMake, CancelKeepsTheFramesWritten) {
  static s32 cancelAt;
  static std::vector<std::string> progress;
  Job j;
  j.Width = 32;
  j.Height = 24;
  j.Frames = 10;
  j.Batch = 4;
  j.Status = [](s32 level, void* source, const char* text) -> s32 {
    const VexaMakeState* s = static_cast<const VexaMakeState*>(source);
    // Messages about a stage of the work come with a negative ProgressFrame, those about a
    // particular frame with its number. The first kind is collected for the checks at the end.
    if (level == 1 && s->ProgressFrame < 0) progress.push_back(text);
    // A nonzero return asks the encoder to stop. It is given while frame cancelAt is being
    // compressed, and that frame still goes into the file.
    return level == 1 && s->ProgressFrame == cancelAt && !strcmp(text, "Compressing");
  };
  // With a window of four these are the first frame, the last frame of the first window and the
  // last frame of the movie. MakeFile goes on putting frames after the stop, and they must not
  // reach the file.
  for (s32 k : {0, 3, 9}) {
    SCOPED_TRACE(k);
    cancelAt = k;
    progress.clear();
    Recorder rec;
    ASSERT_GT(MakeFile("vm_cancel.vxa", j, &rec), 0u);
    const std::vector<u8> f = ReadAll("vm_cancel.vxa");
    EXPECT_EQ(Word(f, 8), u32(k + 1));
    // The index keeps the size planned for ten frames although fewer were written. The end of the
    // file is in the entry after the last written frame: for k = 3 that is entry 4, at byte 60.
    EXPECT_EQ(Word(f, 16), 10u);
    EXPECT_EQ(Word(f, 4) + 8, f.size());
    EXPECT_EQ(Word(f, 44 + 4 * (k + 1)), f.size());
    ExpectDecodesToReconstruction("vm_cancel.vxa", rec, false);
  }
  // The list is cleared for each k, so these are the messages of the last run, k = 9. The length
  // is asserted first because the indexing below has no bounds check.
  ASSERT_GE(progress.size(), 10u);
  EXPECT_EQ(progress[0], "Compressing Y plane");
  EXPECT_EQ(progress[3], "Compressing Y high-plane");
  EXPECT_EQ(progress[5], "Allocating bandwidth");
  EXPECT_EQ(progress[9], "Encoding Cb plane");
}

TEST(VexaMake, ErrorsKeepTheOldTarget) {
  WriteAll("vm_keep.vxa", "old contents");
  Job j;
  j.Width = 16;
  j.Height = 16;
  j.Frames = 3;
  // With a window of two the second put already sends a frame through the encoder, so the error
  // set below meets a file in progress and not an untouched one.
  VexaMakeHandle h = VexaMake("vm_keep.vxa", 64, 16, 16, 3, 0, 0, 10, 1, 0, nullptr, 2, nullptr);
  ASSERT_NE(h, nullptr);
  const std::vector<u8> px = SourceFrame(16, 16, 0, kTexture);
  VexaMakePutVideo(h, 500, 0xFFFFFFFF, 0, px.data());
  VexaMakePutVideo(h, 500, 0xFFFFFFFF, 0, px.data());
  h->Error = 1;  // as an encoding failure or a write error leaves it
  VexaMakePutVideo(h, 500, 0xFFFFFFFF, 0, px.data());  // ignored
  EXPECT_EQ(VexaMakeClose(h, 0), 0u);  // no file was written
  EXPECT_FALSE(Exists("vm_keep.vxa.tmp"));
  const std::vector<u8> kept = ReadAll("vm_keep.vxa");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "old contents");
}

TEST(VexaMake, TargetInUseLeavesTheTemporaryFile) {
  static std::vector<std::string> messages;
  messages.clear();
  WriteAll("vm_busy.vxa", "in use");
  // A share mode of 0 bars anyone else from opening, replacing or deleting the file while this
  // handle is open, so the close can't put the new movie there.
  HANDLE busy = CreateFileA("vm_busy.vxa", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(busy, INVALID_HANDLE_VALUE);
  Job j;
  j.Width = 16;
  j.Height = 8;
  j.Frames = 2;
  j.Status = [](s32 level, void*, const char* text) -> s32 {
    if (level == 2) messages.push_back(text);
    return 0;
  };
  // The size is still reported, because the movie is complete and merely kept under its temporary
  // name. A close that returns 0 means that no file was written.
  EXPECT_GT(MakeFile("vm_busy.vxa", j), 0u);
  CloseHandle(busy);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "Vexa couldn't overwrite, 'vm_busy.vxa', so the new Vexa file is called: 'vm_busy.vxa.tmp'.");
  EXPECT_TRUE(Exists("vm_busy.vxa.tmp"));
  Movie* m = MovieOpen("vm_busy.vxa.tmp", kOpenNoIoThread);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->FrameCount, 2u);
  MovieClose(m);
  // Removed by hand, since the encoder leaves the file for the user and other tests take a .tmp
  // file as a sign of failure.
  DeleteFileA("vm_busy.vxa.tmp");
}

// The target is replaced in one step: whoever holds the files meanwhile, the old file or the
// new one is under the target name at every moment.
TEST(VexaMake, ReplacingKeepsAFileUnderTheTargetName) {
  static std::vector<std::string> messages;
  struct Case {
    const char* Name;
    const char* Held;
    DWORD Share;
  };
  // The first holder permits deletion, so deleting the target before renaming would succeed and
  // could leave the name empty. The second refuses deletion, which on Windows blocks renaming too,
  // and must share writing because the encoder has that file open for it.
  const Case cases[] = {
      {"a reader of the target that lets it be deleted", "vm_held.vxa", FILE_SHARE_READ | FILE_SHARE_DELETE},
      {"a reader of the temporary file", "vm_held.vxa.tmp", FILE_SHARE_READ | FILE_SHARE_WRITE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    messages.clear();
    WriteAll("vm_held.vxa", "old contents");
    VexaMakeStatusCallback status = [](s32 level, void*, const char* text) -> s32 {
      if (level == 2) messages.push_back(text);
      return 0;
    };
    VexaMakeHandle h = VexaMake("vm_held.vxa", 64, 16, 16, 2, 0, 0, 10, 1, 0, nullptr, 2, status);
    ASSERT_NE(h, nullptr);
    const std::vector<u8> px = SourceFrame(16, 16, 0, kTexture);
    VexaMakePutVideo(h, 500, 0xFFFFFFFF, 0, px.data());
    VexaMakePutVideo(h, 500, 0xFFFFFFFF, 0, px.data());
    // Opened after the puts and before the close, because the close is what replaces the target.
    // The temporary file exists by then, so both cases can open their file.
    HANDLE held = CreateFileA(c.Held, GENERIC_READ, c.Share, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_GT(VexaMakeClose(h, 0), 0u);
    CloseHandle(held);
    EXPECT_EQ(messages, std::vector<std::string>{"Vexa couldn't overwrite, 'vm_held.vxa', so the new "
                                                 "Vexa file is called: 'vm_held.vxa.tmp'."});
    const std::vector<u8> kept = ReadAll("vm_held.vxa");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "old contents");
    Movie* m = MovieOpen("vm_held.vxa.tmp", kOpenNoIoThread);
    ASSERT_NE(m, nullptr) << MovieLastError();
    EXPECT_EQ(m->FrameCount, 2u);
    MovieClose(m);
    DeleteFileA("vm_held.vxa.tmp");
  }
}

// The window is the number of frames queued when the first of them is compressed.
TEST(VexaMake, BatchSizeIsClampedTo2To64) {
  // Static because the callback below can't capture. puts is raised before each put, so a callback
  // during that put counts the frame being handed over.
  static u32 puts, firstCompressed;
  const struct {
    s32 Batch;
    u32 Window;
  } cases[] = {{INT32_MIN, 2}, {-1, 2}, {0, 2}, {1, 2}, {2, 2}, {3, 3}, {64, 64}, {65, 64}, {INT32_MAX, 64}};
  const std::vector<u8> px = SourceFrame(8, 8, 0, kTexture);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Batch);
    puts = firstCompressed = 0;
    VexaMakeStatusCallback status = [](s32 level, void* source, const char* text) -> s32 {
      const VexaMakeState* s = static_cast<const VexaMakeState*>(source);
      // Keeps the first moment only: later messages for frame 0 find firstCompressed already set.
      if (level == 1 && s->ProgressFrame == 0 && !strcmp(text, "Compressing") && !firstCompressed)
        firstCompressed = puts;
      return 0;
    };
    // 80 frames are more than the largest window of 64, so it is the full queue and not the end of
    // the movie that starts the compression.
    VexaMakeHandle h = VexaMake("vm_batch.vxa", 32, 8, 8, 80, 0, 0, 10, 1, 0, nullptr, c.Batch, status);
    ASSERT_NE(h, nullptr);
    while (!firstCompressed && puts < 80) {
      ++puts;
      VexaMakePutVideo(h, 100, 0xFFFFFFFF, 0, px.data());
    }
    EXPECT_EQ(firstCompressed, c.Window);
    // A full window releases a single frame, and the others stay queued until more arrive.
    EXPECT_EQ(h->FramesWritten, 1u);
    VexaMakeClose(h, 1);
  }
}

// Frames equal to the frame before them cost nothing in the estimate: each then gets what is
// left of the window's bytes divided by the number of frames queued.
TEST(VexaMake, CostlessFramesShareWhatIsLeftByTheQueueLength) {
  const u32 w = 64, hgt = 48, budget = 3000, window = 4;
  Recorder rec;
  MakeSetReconstructionHook(Record, &rec);
  // One frame more than the window: the fourth put fills it and releases frame 0, and the fifth is
  // the movie's last and empties the queue.
  VexaMakeHandle h = VexaMake("vm_still.vxa", s32(w * 4), w, hgt, window + 1, 0, 0, 10, 1, 0,
                              nullptr, s32(window), nullptr);
  ASSERT_NE(h, nullptr);
  // One noise picture is used for each frame, which makes frame 0 expensive and the four after it
  // exact repeats.
  const std::vector<u8> px = SourceFrame(w, hgt, 0, kNoise);
  for (u32 t = 0; t <= window; ++t) VexaMakePutVideo(h, budget, 0xFFFFFFFF, 0, px.data());
  ASSERT_GT(VexaMakeClose(h, 0), 0u);
  MakeSetReconstructionHook(nullptr, nullptr);
  const std::vector<u8> f = ReadAll("vm_still.vxa");
  ASSERT_EQ(rec.Budgets.size(), window + 1);
  auto packet = [&](u32 k) {
    return s64(IndexOffset(Word(f, 44 + 4 * (k + 1)))) - s64(IndexOffset(Word(f, 44 + 4 * k)));
  };
  // When the window fills, frame 0 (a key frame) is the only one with a cost: it takes all of it.
  const s64 windowBytes = s64(window) * budget;
  EXPECT_EQ(rec.Budgets[0], u64(windowBytes));
  // The last frame sends frames 1-4 through together, with the balance frame 0 left.
  s64 available = windowBytes + std::clamp(s64(budget) - packet(0), -windowBytes, windowBytes);
  for (u32 k = 1; k <= window; ++k) {
    // Also keeps the conversion to an unsigned number below from wrapping on a negative balance.
    ASSERT_GT(available, s64(budget));
    // If frame 0 took 10000 bytes, 12000 + (3000 - 10000) = 5000 would be left and frame 1 would
    // get 5000 / 4 = 1250. The divisor stays 4 for each of these frames, while the balance falls
    // by what the packets really took.
    EXPECT_EQ(rec.Budgets[k], u64(available) / window) << "frame " << k;
    available -= packet(k);
  }
}

// ---- Sound.

struct Tone {
  // The state of a sound source between callbacks. Delivered counts samples per channel and also
  // gives the phase, so the sine runs on without a break from one buffer to the next.
  u32 Rate, Channels;
  u64 Delivered = 0;
  u64 Limit = ~u64(0);  // samples per channel the source has
};

u32 QORAPI ToneCallback(void*, void* user, void* buffer, u32 bytes) {
  Tone* t = static_cast<Tone*>(user);
  s16* out = static_cast<s16*>(buffer);
  const u32 frameBytes = 2 * t->Channels;
  // Only whole sample frames are written, two bytes per channel each; a remainder of the buffer is
  // neither filled nor counted in the result.
  u32 frames = bytes / frameBytes;
  // Near the limit the callback returns less than it was asked for, and 0 once the limit is
  // reached, which is how the source says that it has ended.
  if (t->Delivered + frames > t->Limit) frames = u32(t->Limit - t->Delivered);
  for (u32 i = 0; i < frames; ++i, ++t->Delivered)
    for (u32 c = 0; c < t->Channels; ++c)
      out[i * t->Channels + c] = s16(8000 * sin(2 * 3.14159265358979 * 440 * double(t->Delivered) / t->Rate));
  return frames * frameBytes;
}

// Decodes one track of a file packet by packet: the PCM and each packet's DecodedBytes.
std::vector<s16> DecodeTrack(const std::vector<u8>& f, u32 track, u32* maxDecoded) {
  VexaFileHeader hd;
  VexaParseHeader(f.data(), &hd);
  const u32 tracks = hd.AudioTrackCount;
  // After the 44 fixed bytes come three arrays with a word per track: largest decoded packet,
  // format and track number. The format's low 16 bits are the sample rate and the flags are above
  // them.
  const u32 format = Word(f, 44 + 4 * tracks + 4 * track);
  AudioDecoder* dec = AudioDecOpen(format & 0xFFFF, format & kTrackStereo ? 2 : 1,
                                   (format & kTrackDct) && !(format & kTrackFft));
  std::vector<s16> pcm;
  *maxDecoded = 0;
  // The frame index follows the three track arrays, so each audio track moves it by 12 bytes.
  const size_t index = 44 + 12 * size_t(tracks);
  for (u32 k = 0; k < hd.FrameCount; ++k) {
    size_t at = IndexOffset(Word(f, index + 4 * k));
    for (u32 t = 0; t < tracks; ++t) {
      // A frame starts with one packet per track, ahead of the video. The length word does not
      // count itself but does count the decoded size after it, so the data runs from at + 8 to at
      // + 4 + packet. A length of 0 means no sound and no second word.
      const u32 packet = Word(f, at);
      if (t == track && packet) {
        const u32 decoded = Word(f, at + 4);
        if (decoded > *maxDecoded) *maxDecoded = decoded;
        const u8* p = &f[at + 8];
        const u8* end = &f[at + 4 + packet];
        u32 got = 0;
        while (got < decoded) {
          const u8* out;
          u32 bytes;
          const u8* next;
          if (!AudioDecDecode(dec, &out, &bytes, p, end, &next)) break;
          // The decoder gives whole blocks, while a packet may need just part of the last one. The
          // excess is dropped, so the PCM holds exactly the bytes the packets announce.
          const u32 take = bytes < decoded - got ? bytes : decoded - got;
          pcm.insert(pcm.end(), reinterpret_cast<const s16*>(out), reinterpret_cast<const s16*>(out + take));
          got += take;
          p = next;
        }
        // A decoder failure leaves the loop early and shows up here as too few bytes.
        EXPECT_EQ(got, decoded) << "frame " << k;
      }
      // Skips the packets of other tracks and empty ones too: an empty packet takes up just its
      // length word.
      at += 4 + packet;
    }
  }
  MemFree(dec);
  return pcm;
}

TEST(VexaMake, ToneTracksDecode) {
  Tone mono{22050, 1}, stereo{44100, 2};
  stereo.Limit = 44100;  // one second of a two-second movie: the rest is silence
  Job j;
  j.Width = 32;
  j.Height = 32;
  j.Frames = 20;
  j.RateNum = 10;
  j.Budget = 400;
  // The fields are track number, rate, bits, channels, compression, user pointer and callback.
  // Compression 40 yields a DCT track and 130 an FFT track. The callback delivers 16-bit samples
  // even for the track declared as 8 bits.
  j.Tracks = {{0, 22050, 16, 1, 40, &mono, ToneCallback}, {7, 44100, 8, 2, 130, &stereo, ToneCallback}};
  Recorder rec;
  ASSERT_GT(MakeFile("vm_tone.vxa", j, &rec), 0u);
  const std::vector<u8> f = ReadAll("vm_tone.vxa");
  EXPECT_EQ(Word(f, 40), 2u);
  EXPECT_EQ(Word(f, 52), 22050u | kTrack16Bit | kTrackDct);
  EXPECT_EQ(Word(f, 56), 44100u | kTrackStereo | kTrackFft);
  EXPECT_EQ(Word(f, 60), 0u);
  EXPECT_EQ(Word(f, 64), 7u);
  for (u32 track = 0; track < 2; ++track) {
    SCOPED_TRACE(track);
    const Tone& tone = track ? stereo : mono;
    u32 maxDecoded;
    const std::vector<s16> pcm = DecodeTrack(f, track, &maxDecoded);
    // The header tells a player the largest amount of PCM a single packet can yield, so it must
    // equal the maximum found over the packets.
    EXPECT_EQ(maxDecoded, Word(f, 44 + 4 * track));
    // Two seconds of sound (the movie's length), rounded up to whole 4 bytes.
    const u64 expected = (u64(tone.Rate) * tone.Channels * 2 * 2 + 3) & ~u64(3);
    EXPECT_EQ(pcm.size() * 2, expected);
    // The tone is there: its energy in the first second (past the encoder's start-up).
    double energy = 0;
    // From 0.1 s to 0.9 s, counted in samples of all channels together: 2205 to 19845 for the mono
    // track.
    const size_t from = tone.Rate * tone.Channels / 10, to = tone.Rate * tone.Channels * 9 / 10;
    for (size_t i = from; i < to; ++i) energy += double(pcm[i]) * pcm[i];
    const double rms = sqrt(energy / double(to - from));
    // A sine of amplitude 8000 has an RMS of about 5657; the tolerance of 1200 allows for lossy
    // coding.
    EXPECT_NEAR(rms, 8000 / sqrt(2.0), 8000 * 0.15);
    if (track == 1) {
      double tail = 0;
      // The last quarter of the two seconds starts at 1.5 s, half a second after the source ran
      // dry, so the end of the tone can't leak into the measurement.
      for (size_t i = pcm.size() * 3 / 4; i < pcm.size(); ++i) tail += double(pcm[i]) * pcm[i];
      EXPECT_LT(sqrt(tail / double(pcm.size() / 4)), 200.0);
    }
  }
  // The movie plays: audio and video decode through the decoder core.
  ExpectDecodesToReconstruction("vm_tone.vxa", rec, false);
}

// Index entries are 32-bit offsets: a frame whose packet could end past 4 GB is not written and
// the file ends with the frames before it. One frame every 30000 s: the second frame's sound
// alone could pass 4 GB.
TEST(VexaMake, FrameThatCouldPassFourGigabytesEndsTheFile) {
  static std::vector<std::string> messages;
  messages.clear();
  // Delivered later tells how much sound was drawn. The look-ahead of 0.75 s is 33075 samples per
  // channel, and staying below 44100 shows that the second frame was refused before its sound was
  // fetched.
  Tone tone{44100, 2};
  Job j;
  j.Width = 16;
  j.Height = 16;
  j.Frames = 3;
  j.RateNum = 1;
  // One frame lasts 30000 s, which at 44100 samples of four bytes is 5292000000 bytes of PCM, more
  // than a 32-bit offset can hold.
  j.RateDen = 30000;
  j.Batch = 2;
  j.Budget = 300;
  j.Tracks = {{0, 44100, 16, 2, 40, &tone, ToneCallback}};
  j.Status = [](s32 level, void*, const char* text) -> s32 {
    if (level == 2) messages.push_back(text);
    return 0;
  };
  Recorder rec;
  const u64 size = MakeFile("vm_4gb.vxa", j, &rec);
  EXPECT_EQ(messages, std::vector<std::string>{"The Vexa file has reached its largest size (4 GB); "
                                               "the frames after this one were dropped."});
  const std::vector<u8> f = ReadAll("vm_4gb.vxa");
  EXPECT_EQ(size, f.size());
  EXPECT_EQ(Word(f, 4) + 8, f.size());
  EXPECT_EQ(Word(f, 8), 1u);   // FrameCount
  EXPECT_EQ(Word(f, 16), 3u);  // IndexFrameCount
  // With one track the index starts at 44 + 12 = 56. Its second entry is the end of the only
  // written frame and thus of the file.
  EXPECT_EQ(IndexOffset(Word(f, 56 + 4)), f.size());
  EXPECT_FALSE(Exists("vm_4gb.vxa.tmp"));
  // The sound taken is the first frame's 0.75 s look-ahead, a block at most beyond it.
  EXPECT_LT(tone.Delivered, 44100u);
  // The refused frame had been encoded before its packet's size was known.
  ASSERT_EQ(rec.Frames[0].size(), 2u);
  // Drops the record of the refused frame in each plane, so that the number of records matches the
  // file's single frame.
  for (auto& planes : rec.Frames) planes.resize(1);
  ExpectDecodesToReconstruction("vm_4gb.vxa", rec, false);
}

}  // namespace

namespace {

// A callback that claims more bytes than it was asked for is taken at the size asked.
u32 QORAPI BoastingCallback(void* source, void* user, void* buffer, u32 bytes) {
  // The buffer itself is filled properly and only the returned count is false, so the length of
  // the decoded sound shows whether the count was believed.
  ToneCallback(source, user, buffer, bytes);
  return 0xFFFFFFF0u;
}

TEST(VexaMake, PcmCountIsClampedToTheSizeAsked) {
  Tone tone{11025, 1};
  Job j;
  j.Width = 8;
  j.Height = 8;
  j.Frames = 10;
  j.Budget = 100;
  j.Tracks = {{0, 11025, 16, 1, 50, &tone, BoastingCallback}};
  ASSERT_GT(MakeFile("vm_boast.vxa", j), 0u);
  const std::vector<u8> f = ReadAll("vm_boast.vxa");
  u32 maxDecoded;
  const std::vector<s16> pcm = DecodeTrack(f, 0, &maxDecoded);
  // One second is 11025 * 2 = 22050 bytes, which rounds up to 22052 because packets hold whole
  // four-byte words.
  EXPECT_EQ(pcm.size() * 2, (11025u * 2 + 3) & ~3u);  // one second (whole words), no more
}

}  // namespace

// ---- A full drive. These tests run in a ctest entry of their own (test_vexamake_full_disk)
// under a file size limit: a write past QOR_FILE_LIMIT_BYTES fails as on a drive that is full.

namespace {

u64 FileSizeLimit() {
  const char* limit = getenv("QOR_FILE_LIMIT_BYTES");
  // A missing variable gives 0, as does text that isn't a number. The test then stops with a hint
  // instead of running without a limit.
  return limit ? strtoull(limit, nullptr, 10) : 0;
}

// What the callback saw during one case. The callback gets no user pointer, so the log is a
// global, and it must be reset before each case.
struct FullDiskLog {
  std::vector<std::string> Errors;
  u32 ErrorFieldAtReport = 0;
  u32 CompressedAfterError = 0;
};
FullDiskLog g_full;

s32 QORAPI FullDiskStatus(s32 level, void* source, const char* text) {
  const VexaMakeState* s = static_cast<const VexaMakeState*>(source);
  if (level == 2) {
    g_full.Errors.push_back(text);
    // Read inside the callback, so it shows whether the handle was marked before the report went
    // out. A null source is stored as 0 and would fail the later check for 1.
    g_full.ErrorFieldAtReport = s ? s->Error : 0;
  } else if (!g_full.Errors.empty() && s->ProgressFrame >= 0) {
    // Counts messages about a particular frame that arrive after the first error; they would mean
    // that the encoder kept compressing for a file it can't write.
    ++g_full.CompressedAfterError;
  }
  return 0;
}

TEST(FullDisk, VexaMakeReportsTheFirstWriteErrorWhenItHappens) {
  const u64 limit = FileSizeLimit();
  ASSERT_GT(limit, 0u) << "runs under a file size limit: ctest -R test_vexamake_full_disk";
  struct Case {
    const char* Name;
    u32 Width, Height, Frames;
  };
  // In the second case the index alone passes the limit: at four bytes a frame, a limit of 1000000
  // gives 250016 frames and 1000064 bytes. The first case has a short index, so it is the packets
  // that reach the limit.
  const Case cases[] = {
      {"while frames are written", 160, 120, 40},
      {"the header and index VexaMake writes", 8, 8, u32(limit / 4) + 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    g_full = FullDiskLog();
    WriteAll("vm_full.vxa", "old contents");
    VexaMakeHandle h = VexaMake("vm_full.vxa", s32(c.Width * 4), c.Width, c.Height, c.Frames, 0, 0,
                                10, 1, 0, nullptr, 4, FullDiskStatus);
    // A handle is expected even when the header and index didn't fit. The failure is told through
    // the callback and the Error field, not by a null result.
    ASSERT_NE(h, nullptr);
    // At most 40 frames are put, although the second case announces far more; its write has failed
    // long before they would matter.
    for (u32 t = 0; t < c.Frames && t < 40; ++t) {
      const std::vector<u8> px = SourceFrame(c.Width, c.Height, t, kNoise);
      VexaMakePutVideo(h, 40000, 0xFFFFFFFF, 0, px.data());
    }
    // Reported when it happened, with the handle's error field already set; nothing more was
    // compressed after it.
    ASSERT_EQ(g_full.Errors.size(), 1u);
    EXPECT_EQ(g_full.Errors[0].rfind("Vexa couldn't write the temporary file, 'vm_full.vxa.tmp'", 0), 0u)
        << g_full.Errors[0];
    EXPECT_EQ(g_full.ErrorFieldAtReport, 1u);
    EXPECT_EQ(h->Error, 1u);
    EXPECT_EQ(g_full.CompressedAfterError, 0u);
    // No file was written: the close says so and reports nothing more.
    EXPECT_EQ(VexaMakeClose(h, 0), 0u);
    // The count is still one after the close, so the failure isn't reported a second time.
    EXPECT_EQ(g_full.Errors.size(), 1u);
    EXPECT_FALSE(Exists("vm_full.vxa.tmp"));
    const std::vector<u8> kept = ReadAll("vm_full.vxa");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "old contents");
  }
}

}  // namespace
