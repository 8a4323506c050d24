// The sound input over files the project's own writers make: WAVE and raw files, Plimmer
// tracks, trimming, the probe order, progress, rewinding and the switches.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "decoder/allocator.h"
#include "plimmer/plim_format.h"
#include "qorutil.h"
#include "tests/media/sound_input/sfile_files.h"
#include "tests/support/plimmer_writer.h"
#include "tests/support/wave_builder.h"

namespace {

// Bytes 1, 8, 15 and so on, modulo 256. With an odd step the pattern repeats only after 256 bytes,
// so a read that starts a few bytes off or repeats a piece does not compare equal.
std::vector<u8> Ramp(size_t bytes, u32 step = 7) {
  std::vector<u8> b(bytes);
  for (size_t k = 0; k < bytes; ++k) b[k] = u8(k * step + 1);
  return b;
}

TEST(SFileWave, ReadsPastOtherChunksAndAddsTheExtension) {
  const std::vector<u8> pcm = Ramp(3001);
  const std::string base = SFileTestPath("listed");
  // An 11-byte "LIST" chunk (with its pad byte) before "fmt ".
  WriteSFileTestFile(base + ".wav", BuildWave({WaveListChunk(11), WaveFormatChunk(1, 1, 8000, 8), WaveDataChunk(pcm)}));
  // After the name come rate, bits, channels, start, end, track, raw format, raw skip and
  // callback. Zeros for the first three keep the source's own format, which is what allows the
  // bytes read to be compared directly with those written.
  SFile* f = SFileOpen(base.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->Name, (base + ".wav").c_str());
  EXPECT_STREQ(f->FormatName, "Wave");
  EXPECT_EQ(f->Rate, 8000u);
  EXPECT_EQ(f->Bits, 8u);
  EXPECT_EQ(f->Channels, 1u);
  EXPECT_EQ(ReadAll(f, 1000), pcm);
  // ReadAll stops at the short read, here the fourth, which gives 1 byte after three of 1000; by
  // then the handle must be marked as exhausted.
  EXPECT_EQ(f->Empty, 1u);
  SFileClose(f);
}

TEST(SFileWave, NotAWaveFileGoesToTheNextKind) {
  const std::string name = SFileTestPath("adpcm.wav");
  // Format tag 2 with 4-bit samples is not plain PCM, so the WAVE reader must decline it and no
  // other kind accepts it either.
  WriteSFileTestFile(name, BuildWave({WaveFormatChunk(2, 1, 8000, 4), WaveDataChunk(Ramp(100))}));
  MessageLog log;
  EXPECT_EQ(SFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, log.Callback()), nullptr);
  // Calling back() on an empty vector is undefined, so this has to stop the test first. Only the
  // last message is compared, which leaves room for others before it.
  ASSERT_FALSE(log.Messages.empty());
  EXPECT_EQ(log.Messages.back(), Message("Error opening the audio input file.", 2));
}

// A raw format is rate x 8 plus flags: bit 0 means stereo and bit 1 means 16 bits. 22050 x 8 + 3 =
// 176403 is therefore 22050 Hz, 16-bit stereo. Reading yields whole frames only: after a skip of
// 3, 997 of the 1000 bytes remain, and 16-bit mono gives 996 of them.
TEST(SFileRaw, FormatsAndSkips) {
  struct Case {
    const char* Name;
    u32 Format;
    u64 Skip;
    u32 Rate, Bits, Channels;
    size_t From;  // the first byte read
    size_t Bytes;
  } cases[] = {
      {"8_mono", 11025 * 8, 0, 11025, 8, 1, 0, 1000},
      {"8_stereo", 8000 * 8 + 1, 10, 8000, 8, 2, 10, 990},
      {"16_mono", 22050 * 8 + 2, 3, 22050, 16, 1, 3, 996},
      {"16_stereo_bit_2_ignored", 22050 * 8 + 7, 0, 22050, 16, 2, 0, 1000},
      // A skip past the end starts at the last byte; a 16-bit stereo frame does not fit there.
      {"skip_past_end_8", 11025 * 8, 5000, 11025, 8, 1, 999, 1},
      {"skip_past_end_16s", 176403, 5000, 22050, 16, 2, 999, 0},
  };
  const std::vector<u8> bytes = Ramp(1000);
  const std::string name = SFileTestPath("sound.raw");
  WriteSFileTestFile(name, bytes);
  for (const Case& c : cases) {
    SFile* f = SFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, c.Format, c.Skip, nullptr);
    ASSERT_NE(f, nullptr) << c.Name;
    EXPECT_EQ(f->SourceRate, c.Rate) << c.Name;
    EXPECT_EQ(f->SourceBits, c.Bits) << c.Name;
    EXPECT_EQ(f->SourceChannels, c.Channels) << c.Name;
    EXPECT_EQ(ReadAll(f, 64), std::vector<u8>(bytes.begin() + c.From, bytes.begin() + c.From + c.Bytes)) << c.Name;
    SFileClose(f);
  }
}

// The sound runs at 8 bytes per millisecond, so 100 to 200 ms is bytes 800 to 1600. Negative
// values are frame numbers counted from 1 where the file has frames: -3 starts after two frames,
// at byte 1600, and -4 ends after the fourth, at byte 3200. A WAVE file has no frames, so there
// -100 is simply 100 ms. An end of 0 means no end.
TEST(SFileTrimming, ByTimeAndByFrames) {
  const std::vector<u8> pcm = Ramp(8000);  // one second at 8000 Hz, 8-bit mono
  const std::string name = SFileTestPath("second.wav");
  WriteSFileTestFile(name, BuildPcmWave(1, 8000, 8, pcm));
  // A Plimmer movie of ten frames of 100 ms, 800 bytes of sound each.
  const std::string movie = SFileTestPath("tenths.plm");
  WriteSFileTestFile(movie, BuildPlimFile(PlimMovieWithTrack(kPlimTrackPresent | 8000, pcm, 10, 10000)));
  struct Case {
    const char* Name;
    // Refers to the path strings above, which must outlive the table.
    const std::string& File;
    s32 Start, End;
    size_t From, Bytes;
  } cases[] = {
      {"wave_ms", name, 100, 200, 800, 800},
      {"wave_start", name, 250, 0, 2000, 6000},
      {"wave_end", name, 0, 500, 0, 4000},
      {"wave_negative_is_ms", name, -100, -300, 800, 1600},
      {"wave_start_past_end", name, 5000, 0, 0, 0},
      {"plim_frame_1_skips_nothing", movie, -1, 0, 0, 8000},
      {"plim_frame_2", movie, -2, 0, 800, 7200},
      {"plim_frames_3_to_4", movie, -3, -4, 1600, 1600},
      {"plim_ms", movie, 150, 0, 1200, 6800},
  };
  for (const Case& c : cases) {
    SFile* f = SFileOpen(c.File.c_str(), 0, 0, 0, c.Start, c.End, 0, 0, 0, nullptr);
    ASSERT_NE(f, nullptr) << c.Name;
    // 333 does not divide the 800 bytes of a movie frame, so reads also cross frame borders.
    EXPECT_EQ(ReadAll(f, 333), std::vector<u8>(pcm.begin() + c.From, pcm.begin() + c.From + c.Bytes)) << c.Name;
    SFileClose(f);
  }
}

TEST(SFilePlimmer, TracksCountFromOne) {
  PlimTestMovie movie;
  // Negative frame times count in 1/100000 s, so a frame lasts 100 ms. That is 800 bytes for the
  // 8-bit mono track at 8000 Hz and 1600 bytes for the 16-bit stereo track at 4000 Hz.
  movie.FrameTime = -10000;
  movie.TrackFormats[1] = kPlimTrackPresent | 8000;
  movie.TrackFormats[3] = kPlimTrackPresent | kPlimTrack16Bit | kPlimTrackStereo | 4000;
  const std::vector<u8> second = Ramp(800, 3), fourth = Ramp(1600, 5);
  for (u32 k = 0; k < 3; ++k) {
    PlimTestFrame frame;
    frame.Pcm.resize(kPlimTrackCount);
    frame.Pcm[1] = second;
    frame.Pcm[3] = fourth;
    movie.Frames.push_back(frame);
  }
  const std::string name = SFileTestPath("tracks");
  WriteSFileTestFile(name + ".plm", BuildPlimFile(movie));
  auto repeat = [](const std::vector<u8>& b) {
    std::vector<u8> all;
    for (int k = 0; k < 3; ++k) all.insert(all.end(), b.begin(), b.end());
    return all;
  };
  // Index 1 of TrackFormats is track 2 for SFileOpen and index 3 is track 4. Track 0 asks for no
  // particular one and gets the first that has sound, here track 2.
  for (u32 track : {0u, 2u, 4u}) {
    SFile* f = SFileOpen(name.c_str(), 0, 0, 0, 0, 0, track, 0, 0, nullptr);
    ASSERT_NE(f, nullptr) << track;
    EXPECT_STREQ(f->FormatName, "Plimmer");
    EXPECT_STREQ(f->Name, (name + ".plm").c_str());
    EXPECT_EQ(f->SourceBits, track == 4 ? 16u : 8u);
    EXPECT_EQ(ReadAll(f, 500), repeat(track == 4 ? fourth : second)) << track;
    SFileClose(f);
  }
  struct Missing {
    u32 Track;
    const char* Text;
  } missing[] = {{1, "No sound found in the specified Plimmer track."},
                 {9, "No sound found in the specified Plimmer track."}};
  for (const Missing& m : missing) {
    MessageLog log;
    EXPECT_EQ(SFileOpen(name.c_str(), 0, 0, 0, 0, 0, m.Track, 0, 0, log.Callback()), nullptr);
    // Comparing the whole list shows that this message comes alone: the general error about
    // opening the input file must not follow it.
    EXPECT_EQ(log.Messages, std::vector<Message>{Message(m.Text, 2)}) << m.Track;
  }
  // With no track chosen and none present, the text speaks of the file instead of a track.
  PlimTestMovie silent;
  silent.Frames.resize(2);
  const std::string quiet = SFileTestPath("quiet.plm");
  WriteSFileTestFile(quiet, BuildPlimFile(silent));
  // Has to be created after the loop: each log of the loop clears the shared pointer when it dies,
  // which would have disconnected an earlier one.
  MessageLog log;
  EXPECT_EQ(SFileOpen(quiet.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, log.Callback()), nullptr);
  EXPECT_EQ(log.Messages, std::vector<Message>{Message("No sound found in the Plimmer file.", 2)});
}

// A movie whose picture has no block (narrower or lower than 4 pixels, or none at all: sound
// only) still gives its sound.
TEST(SFilePlimmer, PicturesWithoutBlocksKeepTheirSound) {
  const std::vector<u8> pcm = Ramp(2400, 3);
  const std::pair<u32, u32> sizes[] = {{0, 0}, {2, 2}, {3, 240}, {320, 1}};
  for (const auto& size : sizes) {
    PlimTestMovie movie = PlimMovieWithTrack(kPlimTrackPresent | 8000, pcm, 3, 10000);
    movie.Width = size.first;
    movie.Height = size.second;
    // Each round overwrites the same file, so the handle is closed before the next one starts.
    const std::string name = SFileTestPath("no_blocks.plm");
    WriteSFileTestFile(name, BuildPlimFile(movie));
    SFile* f = SFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    ASSERT_NE(f, nullptr) << size.first << " x " << size.second;
    EXPECT_STREQ(f->FormatName, "Plimmer");
    EXPECT_EQ(ReadAll(f, 700), pcm) << size.first << " x " << size.second;
    SFileClose(f);
  }
}

// The largest block the next allocations ask for (none refused).
u32 g_largestAllocation = 0;
// Installed as the allocator's refusal hook, it sees the size of each request; returning 0 lets
// the request through.
int NoteAllocation(u32 bytes) {
  if (bytes > g_largestAllocation) g_largestAllocation = bytes;
  return 0;
}

// The source buffer holds two seconds of the track's sound, however long a frame lasts: a small
// movie whose frame time is 0x7FFFFFFF ms (nearly 25 days) asks for no more.
TEST(SFilePlimmer, BufferHoldsTwoSecondsOfSound) {
  PlimTestMovie movie = PlimMovieWithTrack(kPlimTrackPresent | 8000, Ramp(1000, 5), 2, 1);
  // Replaces the negative value set by the helper; a positive frame time counts in milliseconds.
  // Sized by frame, the buffer would need about 2147483 s x 8000 bytes, while two seconds take
  // 16000.
  movie.FrameTime = 0x7FFFFFFF;
  const std::vector<u8> file = BuildPlimFile(movie);
  // Keeps the file itself far below the limit checked later, so that a buffer as large as the file
  // could not be what exceeds it.
  ASSERT_LT(file.size(), 2000u);
  const std::string name = SFileTestPath("long_frames.plm");
  WriteSFileTestFile(name, file);
  g_largestAllocation = 0;
  MemSetRefuse(NoteAllocation);
  SFile* f = SFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  // Removed before the next assertion, which may leave the test, so that the hook does not stay on
  // for later tests. The reads below are not measured.
  MemSetRefuse(nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_LT(g_largestAllocation, 1u << 20);
  EXPECT_EQ(ReadAll(f, 300), Ramp(1000, 5));
  SFileClose(f);
}

// A frame that claims more sound than two seconds ends the sound there: nothing of it, and
// nothing of the frames behind it, out of step.
TEST(SFilePlimmer, FrameWhoseSoundDoesNotFitEndsTheSound) {
  const std::vector<u8> first = Ramp(1000, 3), last = Ramp(1000, 7);
  // Chunks of a DPCM track (8-bit mono at 1000 Hz): sound of 1000 bytes in the frames around one
  // that claims 1 GiB.
  const std::vector<u8> claims = {12, 0, 0, 0, 0, 0, 0, 0x40, 0x01, 0, 0, 0};
  // At 1000 Hz, 8-bit mono, two seconds are 2000 bytes, so the plain case is a single byte too
  // long. An empty Pcm selects the raw chunk for the middle frame instead.
  struct Case {
    const char* Name;
    u32 Format;
    std::vector<u8> Pcm;  // of the middle frame (plain track)
  } cases[] = {{"plain, 2001 bytes", kPlimTrackPresent | 1000, Ramp(2001, 1)},
               {"DPCM, 1 GiB", kPlimTrackCompressed | kPlimTrackPresent | 1000, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    PlimTestMovie movie;
    movie.FrameTime = -100000;  // one second a frame
    movie.TrackFormats[0] = c.Format;
    movie.Frames.resize(3);
    for (PlimTestFrame& frame : movie.Frames) frame.Pcm.resize(1);
    movie.Frames[0].Pcm[0] = first;
    // Would fit by itself, and its different step would show if any of it were read after the
    // oversized frame.
    movie.Frames[2].Pcm[0] = last;
    if (c.Pcm.empty()) {
      movie.Frames[1].RawChunks = {claims};
    } else {
      movie.Frames[1].Pcm[0] = c.Pcm;
    }
    const std::string name = SFileTestPath("too_much.plm");
    WriteSFileTestFile(name, BuildPlimFile(movie));
    SFile* f = SFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ReadAll(f, 500), first);
    // Rewinding must bring back the first frame and then stop at the same place, also with another
    // read size.
    SFileReset(f);
    EXPECT_EQ(ReadAll(f, 800), first);
    SFileClose(f);
  }
}

// Covers rate, width and channel count changed in one pass. 400 source frames at 22050 Hz become
// 200 at 11025 Hz, each 1 byte long, and the counters for produced and consumed frames have to
// agree with that.
TEST(SFileOpen, ConvertsToTheFormatAsked) {
  std::vector<u8> pcm;
  for (s32 k = 0; k < 400; ++k) {
    const s32 left = k * 80 - 16000, right = -left;
    for (s32 v : {left, right}) {
      pcm.push_back(u8(v));
      pcm.push_back(u8(u32(v) >> 8));
    }
  }
  const std::string name = SFileTestPath("stereo.wav");
  WriteSFileTestFile(name, BuildPcmWave(2, 22050, 16, pcm));
  SFile* f = SFileOpen(name.c_str(), 11025, 8, 1, 0, 0, 0, 0, 0, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Rate, 11025u);
  EXPECT_EQ(f->Bits, 8u);
  EXPECT_EQ(f->Channels, 1u);
  EXPECT_EQ(f->FrameBytes, 1u);
  // Left and right cancel: every byte is the silence of 8-bit sound.
  EXPECT_EQ(ReadAll(f, 77), std::vector<u8>(200, 0x80));
  EXPECT_EQ(f->FramesProduced, 200u);
  EXPECT_EQ(f->SourceFramesConsumed, 400u);
  SFileClose(f);
  // Bits and channels other than 8/16 and 1/2 keep the source's.
  f = SFileOpen(name.c_str(), 0, 12, 3, 0, 0, 0, 0, 0, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Bits, 16u);
  EXPECT_EQ(f->Channels, 2u);
  EXPECT_EQ(f->Rate, 22050u);
  SFileClose(f);
}

// An empty source must count as finished from the moment it opens, and report 100% once even
// though its total is 0. For the full file the four reads of 250 out of 1000 bytes report 0, 25,
// 50 and 75%, so each figure covers what was read before that read. The first report of a handle,
// or after a rewind, has level 1 and the others level 0.
TEST(SFileGet, ProgressWithoutDividingByZero) {
  const std::string name = SFileTestPath("empty.wav");
  WriteSFileTestFile(name, BuildPcmWave(1, 8000, 8, {}));
  const std::string full = SFileTestPath("full.wav");
  WriteSFileTestFile(full, BuildPcmWave(1, 8000, 8, Ramp(1000)));
  // One log serves both handles, so the expected list also fixes the order of their messages.
  MessageLog log;
  SFile* f = SFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, log.Callback());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Empty, 1u);
  u8 buffer[16];
  EXPECT_EQ(SFileGet(f, buffer, sizeof buffer), 0u);
  SFileClose(f);
  f = SFileOpen(full.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, log.Callback());
  ASSERT_NE(f, nullptr);
  std::vector<u8> part(250);
  for (int k = 0; k < 4; ++k) SFileGet(f, part.data(), 250);
  SFileReset(f);
  SFileGet(f, part.data(), 250);
  SFileClose(f);
  const std::vector<Message> expected = {
      Message("Processing sound data (100%)...", 1), Message("Processing sound data (0%)...", 1),
      Message("Processing sound data (25%)...", 0),  Message("Processing sound data (50%)...", 0),
      Message("Processing sound data (75%)...", 0),  Message("Processing sound data (0%)...", 1)};
  EXPECT_EQ(log.Messages, expected);
}

// Each source is converted to 16000 Hz, 8-bit stereo, so a rewind has to restore the converter's
// state as well as the position in the file. It must also return to the trimmed start: 20 ms into
// the WAVE file is byte 320, and frame 2 of the movie is byte 800.
TEST(SFileReset, RepeatsTheBytes) {
  const std::vector<u8> pcm = Ramp(4000);
  const std::string wave = SFileTestPath("again.wav"), raw = SFileTestPath("again.raw"),
                    movie = SFileTestPath("again.plm");
  WriteSFileTestFile(wave, BuildPcmWave(1, 8000, 16, pcm));
  WriteSFileTestFile(raw, pcm);
  WriteSFileTestFile(movie, BuildPlimFile(PlimMovieWithTrack(kPlimTrackPresent | kPlimTrack16Bit | 8000, pcm, 5, 5000)));
  struct Case {
    const std::string& Name;
    u32 Raw;
    s32 Start;
  } cases[] = {{wave, 0, 0}, {wave, 0, 20}, {raw, 8000 * 8 + 2, 0}, {raw, 8000 * 8 + 2, 30}, {movie, 0, 0}, {movie, 0, -2}};
  for (const Case& c : cases) {
    SFile* f = SFileOpen(c.Name.c_str(), 16000, 8, 2, c.Start, 0, 0, c.Raw, 0, nullptr);
    ASSERT_NE(f, nullptr) << c.Name;
    const std::vector<u8> first = ReadAll(f, 999);
    EXPECT_FALSE(first.empty()) << c.Name;
    SFileReset(f);
    EXPECT_EQ(f->Empty, 0u);
    // Reading in other pieces than the first time shows too that the bytes do not depend on how
    // much is asked for at once.
    EXPECT_EQ(ReadAll(f, 1234), first) << c.Name << " " << c.Start;
    SFileClose(f);
  }
}

// Drops all blanks, so the checks do not depend on how many remain where a switch was removed.
std::string Squeezed(const char* line) {
  std::string s;
  for (const char* c = line; *c; ++c) {
    if (*c != ' ') s += *c;
  }
  return s;
}

TEST(SFileCommandLine, ReadsAndRemovesTheSwitches) {
  // A writable array, because the switches are taken out of the line in place.
  char line[128] = "clip /R22050 /C1 /B8 /S-3 /E900 /T2 /Y4 /D22050 /K44 /Q5";
  u32 rate = 0, bits = 0, channels = 0, track = 0, raw = 0;
  s32 start = 0, end = 0;
  u64 skip = 0;
  SFileCommandLine(line, &rate, &bits, &channels, &start, &end, &track, &raw, &skip);
  EXPECT_EQ(rate, 22050u);
  EXPECT_EQ(channels, 1u);
  EXPECT_EQ(bits, 8u);
  EXPECT_EQ(start, -3);
  EXPECT_EQ(end, 900);
  EXPECT_EQ(track, 2u);
  // 22050 x 8 + 3: /D supplies the rate and /Y4 the low bits, 16-bit stereo. /Q5 is not a switch
  // of the sound input and stays on the line.
  EXPECT_EQ(raw, 176403u);
  EXPECT_EQ(skip, 44u);
  EXPECT_EQ(Squeezed(line), "clip/Q5");
  // Without the raw-format pointer Y, D and K stay on the line.
  char plain[64] = "x /Y4 /K9 /R8000";
  // The pointer for the skip is given here, yet /K9 must stay, as only the raw-format pointer
  // decides. Null pointers are allowed for values the caller does not want.
  SFileCommandLine(plain, &rate, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &skip);
  EXPECT_EQ(rate, 8000u);
  EXPECT_EQ(Squeezed(plain), "x/Y4/K9");
}

}  // namespace
