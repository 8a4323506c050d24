// The audio mixer on files made by VexaMake with tracks 0 and 1: video packets and kept audio
// packets come out byte for byte, and new tracks come out exactly as VexaMake writes a track
// with the same description and PCM.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "decoder/movie.h"
#include "decoder/playback.h"
#include "decoder/vexa_format.h"
#include "tests/support/vexa_writer.h"
#include "vexamake.h"

namespace {

// A file that can't be opened gives an empty vector, not an error, so a missing output shows up as
// a size or content mismatch in the test that reads it.
std::vector<u8> ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& name, const std::vector<u8>& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// True for whatever has attributes under that name, a directory included. The tests use it mostly
// to check that no ".tmp" file is left beside the output.
bool Exists(const std::string& name) { return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A sine source whose first Lead bytes are silence; Asked counts what it was asked for.
struct Tone {
  // Must equal the channel count of the track the tone feeds: it only serves to turn a byte
  // position into a sample number.
  u32 Channels = 1;
  double Step = 0.05;
  u32 Lead = 0;
  u64 Position = 0;  // bytes delivered
  // Counts whole requests, even when they fall in the silent lead, so two runs can be compared by
  // how much PCM each one wanted.
  u64 Asked = 0;
  bool FromMix = false;  // the source is a VexaMixStatus: keep its width
  u32 SourceWidth = 0;
};

// All progress is kept in the Tone, so the PCM depends only on the byte position and not on how
// the requests are cut up. A second run that must produce the same PCM therefore needs a fresh
// Tone.
u32 QORAPI ToneCallback(void* source, void* user, void* buffer, u32 bytes) {
  Tone* t = static_cast<Tone*>(user);
  // The cast holds only when the mixer is the caller, so a tone given to VexaMake must leave
  // FromMix false.
  if (t->FromMix) t->SourceWidth = static_cast<const VexaMixStatus*>(source)->Width;
  t->Asked += bytes;
  u8* out = static_cast<u8*>(buffer);
  // Stops before a lone last byte. An odd request leaves that byte unwritten and the return value
  // rounds down to match, so samples never split across calls.
  for (u32 i = 0; i + 1 < bytes; i += 2, t->Position += 2) {
    s16 v = 0;
    if (t->Position >= t->Lead) {
      // Each channel of one sample moment gets the same value. With 2 channels and no lead, byte
      // positions 0 and 2 both give sample 0, and positions 4 and 6 give sample 1.
      const u64 sample = (t->Position - t->Lead) / (2 * t->Channels);
      v = s16(9000 * sin(t->Step * double(sample)));
    }
    // Samples are stored low byte first, whatever the request size.
    out[i] = u8(v);
    out[i + 1] = u8(u16(v) >> 8);
  }
  return bytes & ~1u;
}

// A null tone gives a description without a callback, which the tests use to remove a track. The
// tone is held by pointer and must outlive the call that uses the description.
VexaMakeAudioTrack Track(u32 id, u32 rate, u32 channels, u32 level, Tone* tone) {
  return VexaMakeAudioTrack{id, rate, 16, channels, level, tone, tone ? ToneCallback : nullptr};
}

const u32 kW = 32, kH = 24, kFrames = 5;

// A small moving picture, the same for every file.
std::vector<u8> Frame(u32 t) {
  // Four bytes per pixel and no row padding, so a row is 32 * 4 = 128 bytes, the same value Make
  // passes to VexaMake as the pitch.
  std::vector<u8> px(kW * kH * 4);
  for (u32 y = 0; y < kH; ++y)
    for (u32 x = 0; x < kW; ++x) {
      u8* p = &px[(y * kW + x) * 4];
      p[0] = u8((x + 2 * t) * 7);
      p[1] = u8((y ^ x) * 5 + t);
      p[2] = u8(y * 9);
      p[3] = 255;
    }
  return px;
}

// Writes a complete file and returns what VexaMakeClose returns, or 0 if VexaMake gave no handle.
// Callers treat anything above 0 as success. The default rate of 10/1 is what the silence sizes
// and the reference tracks below count on.
u64 Make(const std::string& name, std::vector<VexaMakeAudioTrack> tracks, u32 rateNum = 10,
         u32 rateDen = 1, u32 interval = 2) {
  VexaMakeHandle h = VexaMake(name.c_str(), s32(kW * 4), kW, kH, kFrames, interval, 0, rateNum,
                              rateDen, u32(tracks.size()), tracks.empty() ? nullptr : tracks.data(),
                              4, nullptr);
  if (!h) return 0;
  // The temporary picture lives until the end of the full expression, so its pointer is valid for
  // the whole call.
  for (u32 t = 0; t < kFrames; ++t) VexaMakePutVideo(h, 1500, 0xFFFFFFFF, 0, Frame(t).data());
  return VexaMakeClose(h, 0);
}

// The standard input: track 0 (22050 Hz mono, cosine-coded) and track 1 (11025 Hz stereo,
// Fourier-coded).
const char kInput[] = "mx_input.vxa";

// A failed ASSERT here returns from this helper only. The calling test goes on and fails later on
// the missing or stale input.
void MakeInput(const char* name = kInput) {
  Tone a, b;
  b.Channels = 2;
  b.Step = 0.11;
  // Two tracks that differ in rate, channels, level and tone, so a test can tell if the mixer
  // swapped them.
  ASSERT_GT(Make(name, {Track(0, 22050, 1, 40, &a), Track(1, 11025, 2, 130, &b)}), 0u);
}

// A file taken apart by a reader independent of the mixer, so that tables, audio packets and video
// can be compared piece by piece. Index keeps the raw entries, which hold both the frame offset
// and the key bit.
struct Parsed {
  VexaFileHeader H{};
  std::vector<u32> MaxDecoded, Formats, Ids, Index;
  std::vector<std::vector<std::vector<u8>>> Audio;  // [frame][track]: the whole AudioPacket
  std::vector<std::vector<u8>> Video;
};

// Offsets are taken from the start of the given bytes. Input shorter than a header gives an empty
// result with all counts zero. Packet sizes inside a frame are used as stored, so the frames must
// be well formed.
Parsed Parse(const std::vector<u8>& f) {
  Parsed p;
  if (f.size() < kVexaHeaderBytes) return p;
  VexaParseHeader(f.data(), &p.H);
  const u32 t = p.H.AudioTrackCount;
  size_t at = kVexaHeaderBytes;
  // Appends up to n little-endian words and moves the shared position on, stopping at the end of
  // the file. The four calls below must stay in this order because the tables follow one another.
  auto words = [&](std::vector<u32>& v, u32 n) {
    for (u32 i = 0; i < n && at + 4 <= f.size(); ++i, at += 4) v.push_back(ReadLe32(&f[at]));
  };
  words(p.MaxDecoded, t);
  words(p.Formats, t);
  words(p.Ids, t);
  // One entry more than there are frames: entry k + 1 is where frame k ends, so the last frame
  // needs a closing entry.
  words(p.Index, p.H.IndexFrameCount + 1);
  for (u32 k = 0; k < p.H.FrameCount && k + 1 < p.Index.size(); ++k) {
    size_t pos = IndexOffset(p.Index[k]);
    const size_t end = IndexOffset(p.Index[k + 1]);
    if (end > f.size() || pos > end) break;
    std::vector<std::vector<u8>> packets;
    for (u32 i = 0; i < t; ++i) {
      // The first word of a packet is the size of what follows it, so an empty packet still takes
      // 4 bytes.
      const size_t bytes = 4 + size_t(ReadLe32(&f[pos]));
      packets.emplace_back(f.begin() + pos, f.begin() + pos + bytes);
      pos += bytes;
    }
    p.Audio.push_back(packets);
    // What remains of the frame after one packet per track is the video.
    p.Video.emplace_back(f.begin() + pos, f.begin() + end);
  }
  return p;
}

// Gathers one track's packets in frame order, size words included, so that comparing two results
// with == is a byte-for-byte check of the track.
std::vector<std::vector<u8>> TrackPackets(const Parsed& p, u32 track) {
  std::vector<std::vector<u8>> v;
  for (const auto& frame : p.Audio) v.push_back(frame[track]);
  return v;
}

// The container fields every mixed file must have right.
void ExpectWellFormed(const std::vector<u8>& f, const Parsed& out, const Parsed& in) {
  EXPECT_EQ(out.H.FileSizeMinus8 + 8, f.size());
  EXPECT_EQ(out.H.FrameCount, in.H.FrameCount);
  EXPECT_EQ(out.H.IndexFrameCount, in.H.IndexFrameCount);
  EXPECT_EQ(memcmp(out.H.Magic, in.H.Magic, 4), 0);
  EXPECT_EQ(out.H.Width, in.H.Width);
  EXPECT_EQ(out.H.VideoFlags, in.H.VideoFlags);
  // An ASSERT, because a different number of parsed frames makes the comparisons that follow
  // pointless.
  ASSERT_EQ(out.Video.size(), in.Video.size());
  EXPECT_EQ(out.Video, in.Video);
  // The first frame must start right after the tables, which move when the number of tracks
  // changes.
  EXPECT_EQ(IndexOffset(out.Index[0]), VexaTablesEnd(out.H));
  EXPECT_EQ(IndexOffset(out.Index[out.H.FrameCount]), f.size());
  u32 largest = 0;
  for (u32 k = 0; k < out.H.FrameCount; ++k) {
    // Frame offsets shift when audio changes size, but the key bit belongs to the video and must
    // survive the rewriting of the entry.
    EXPECT_EQ(out.Index[k] & 1, in.Index[k] & 1) << "key bit of frame " << k;
    // A frame's size includes its audio packets, so the header's largest size has to be worked out
    // again for the output and can't be copied from the input.
    largest = std::max(largest, IndexOffset(out.Index[k + 1]) - IndexOffset(out.Index[k]));
  }
  EXPECT_EQ(out.H.LargestFrameSize, largest);
  // The player's own decoder has to accept the result too. The movie is opened on the bytes of f,
  // which stay alive until MovieClose.
  Movie* m = MovieOpen(reinterpret_cast<const char*>(f.data()), kOpenImage | kOpenNoIoThread);
  ASSERT_NE(m, nullptr) << MovieLastError();
  for (u32 k = 0; k < m->FrameCount; ++k) {
    EXPECT_EQ(MovieDecodeFrame(m), 0) << k;
    MovieAdvanceFrame(m);
  }
  MovieClose(m);
}

// What the Status callback has seen during one mix. It lives in a global because Status is given
// no user pointer.
struct Messages {
  std::vector<std::string> Errors;
  u32 Progress = 0;
  // The default of -1 equals no frame number, so nothing is cancelled unless a test asks for it.
  s32 CancelAt = -1;  // 0-based frame whose progress report answers "cancel"
  const VexaMixStatus* Last = nullptr;
  VexaMixStatus Seen{};
};
Messages g_messages;

// Level 2 carries an error text and level 1 a progress report; other levels fail the test. The
// result matters for progress: nonzero asks the mixer to stop.
s32 QORAPI Status(s32 level, void* source, const char* text) {
  const VexaMixStatus* s = static_cast<const VexaMixStatus*>(source);
  if (level == 2) {
    g_messages.Errors.push_back(text);
    return 0;
  }
  EXPECT_EQ(level, 1);
  EXPECT_STREQ(text, "");
  // Reports must come once per frame, in order, starting at 0, so the count of earlier reports
  // equals the frame number.
  EXPECT_EQ(s->Frame, g_messages.Progress);
  ++g_messages.Progress;
  // Copied so that tests can look at the last report after VexaMix has returned.
  g_messages.Seen = *s;
  return s32(s->Frame) == g_messages.CancelAt;
}

// Takes the descriptions by reference because VexaMix writes to them: an applied one comes back
// with SampleRate 0. The offset comes last here but third in VexaMix.
u32 Mix(const char* in, const char* out, std::vector<VexaMakeAudioTrack>& d, s32 start = 0,
        u32 rateNum = 0, u32 rateDen = 0, u32 offset = 0) {
  // Starts each mix with a clean record. This also clears CancelAt, so a test that cancels must
  // call VexaMix itself.
  g_messages = Messages();
  return VexaMix(in, out, offset, rateNum, rateDen, start, u32(d.size()), d.data(), Status);
}

TEST(VexaMix, ReplaceRemoveAndAdd) {
  MakeInput();
  const std::vector<u8> inFile = ReadAll(kInput);
  const Parsed in = Parse(inFile);
  ASSERT_EQ(in.H.AudioTrackCount, 2u);
  ASSERT_EQ(in.Ids, (std::vector<u32>{0, 1}));

  // The expected outputs show the order rule: a replaced track stays in its place, a removed one
  // closes the gap, and new ones follow in the order described. For "remove 1, add 7", output {0,
  // -2} means input track 0, then description -1 - (-2) = 1, which is id 7.
  struct Case {
    const char* Name;
    std::vector<int> Descriptions;  // id, with 100 added for "with a callback"
    std::vector<int> Output;        // per output track: input track kept, or -1 - description
  };
  const Case cases[] = {
      {"replace 1", {101}, {0, -1}},
      {"replace 0", {100}, {-1, 1}},
      {"remove 0", {0}, {1}},
      {"remove 1, add 7", {1, 107}, {0, -2}},
      {"add 7 and 8", {107, 108}, {0, 1, -1, -2}},
      {"ignored 9, replace 0", {9, 100}, {-2, 1}},
      {"replace 1 twice: the second adds", {101, 101}, {0, -1, -2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Sized once before the loop, since the descriptions keep pointers to its elements and a
    // growing vector would move them.
    std::vector<Tone> tones(c.Descriptions.size());
    std::vector<VexaMakeAudioTrack> d;
    for (size_t i = 0; i < c.Descriptions.size(); ++i) {
      // Step and level differ per description, so a new track made from the wrong description does
      // not match its reference.
      tones[i].Step = 0.03 + 0.01 * i;
      const bool cb = c.Descriptions[i] >= 100;
      d.push_back(Track(u32(c.Descriptions[i] % 100), 16000, 1, u32(20 + i), cb ? &tones[i] : nullptr));
    }
    // The mix sets the sample rates in d to 0, so the reference tracks must be built from a copy
    // made beforehand.
    const std::vector<VexaMakeAudioTrack> asGiven = d;
    const u32 size = Mix(kInput, "mx_out.vxa", d);
    EXPECT_TRUE(g_messages.Errors.empty());
    EXPECT_EQ(g_messages.Progress, kFrames);
    // Holds for each description of these cases, even id 9 that matches no track and has no
    // callback.
    for (const VexaMakeAudioTrack& t : d) EXPECT_EQ(t.SampleRate, 0u);
    const std::vector<u8> f = ReadAll("mx_out.vxa");
    EXPECT_EQ(size, f.size());
    EXPECT_FALSE(Exists("mx_out.vxa.tmp"));
    const Parsed out = Parse(f);
    ASSERT_EQ(out.H.AudioTrackCount, c.Output.size());
    ExpectWellFormed(f, out, in);

    // The same new tracks written by VexaMake from the same PCM.
    std::vector<Tone> refTones(c.Descriptions.size());
    std::vector<VexaMakeAudioTrack> refTracks;
    for (int o : c.Output) {
      if (o >= 0) continue;
      const u32 k = u32(-1 - o);
      // A fresh tone with the same step: the one used by the mix has already moved on from
      // position 0.
      refTones[k].Step = tones[k].Step;
      VexaMakeAudioTrack t = asGiven[k];
      t.UserData = &refTones[k];
      refTracks.push_back(t);
    }
    // Holds only the new tracks, in output order, at the input's frame rate. In the loop below r
    // steps through them while o counts all output tracks.
    ASSERT_GT(Make("mx_ref.vxa", refTracks), 0u);
    const Parsed ref = Parse(ReadAll("mx_ref.vxa"));
    u32 r = 0;
    for (u32 o = 0; o < c.Output.size(); ++o) {
      SCOPED_TRACE(o);
      if (c.Output[o] >= 0) {
        const u32 i = u32(c.Output[o]);
        EXPECT_EQ(out.Ids[o], in.Ids[i]);
        EXPECT_EQ(out.Formats[o], in.Formats[i]);
        EXPECT_EQ(out.MaxDecoded[o], in.MaxDecoded[i]);
        EXPECT_EQ(TrackPackets(out, o), TrackPackets(in, i));
      } else {
        const VexaMakeAudioTrack& t = asGiven[u32(-1 - c.Output[o])];
        EXPECT_EQ(out.Ids[o], t.TrackId);
        EXPECT_EQ(out.Formats[o], ref.Formats[r]);
        EXPECT_EQ(out.MaxDecoded[o], ref.MaxDecoded[r]);
        EXPECT_EQ(TrackPackets(out, o), TrackPackets(ref, r));
        ++r;
      }
    }
  }
}

TEST(VexaMix, StatusRecordIsTheSourceOfBothCallbacks) {
  MakeInput();
  Tone tone;
  tone.FromMix = true;
  // Replacing a track keeps two tracks in the output, so its tables are as long as the input's and
  // the position check below can use the input header.
  std::vector<VexaMakeAudioTrack> d = {Track(1, 8000, 1, 10, &tone)};
  ASSERT_GT(Mix(kInput, "mx_status.vxa", d, 0, 25, 2), 0u);
  const VexaMixStatus& s = g_messages.Seen;
  EXPECT_EQ(s.Frame, kFrames - 1);
  EXPECT_EQ(s.Width, kW);
  EXPECT_EQ(s.Height, kH);
  EXPECT_EQ(s.FrameCount, kFrames);
  // The record shows the rate asked for, 25/2, and not the input's 10/1.
  EXPECT_EQ(s.RateNum, 25u);
  EXPECT_EQ(s.RateDen, 2u);
  EXPECT_EQ(s.InputSize, ReadAll(kInput).size());
  EXPECT_GT(s.OutputPos, VexaTablesEnd(Parse(ReadAll(kInput)).H));
  EXPECT_NE(s.FirstTrack, nullptr);
  EXPECT_EQ(tone.SourceWidth, kW);
}

// Leading silence and a new rate: the new track equals VexaMake's track at that rate whose
// source itself starts with the silence.
TEST(VexaMix, AudioStartAndNewRate) {
  MakeInput();
  const Parsed in = Parse(ReadAll(kInput));
  struct Case {
    // A positive start is a 1-based frame, so 0 and 1 both mean no silence and 3 means two frames.
    // A negative one is in milliseconds: -500 at 44100 Hz stereo is half of 176400 bytes, 88200.
    // The result is rounded down to a multiple of 4.
    s32 Start;
    u32 RateNum, RateDen, Rate, Channels;
    u32 Silence;  // bytes
  };
  const Case cases[] = {
      {0, 0, 0, 22050, 1, 0},
      {1, 0, 0, 22050, 1, 0},
      {3, 0, 0, 22050, 1, 8820},       // two frames at 10/s of 44100 bytes/s
      {2, 0, 0, 11025, 1, 2204},       // 2205 rounded down to 4
      {-500, 0, 0, 44100, 2, 88200},
      {-1, 0, 0, 8000, 1, 16},
      {3, 30000, 1001, 22050, 1, 2940},  // 2 x 44100 x 1001 / 30000 = 2942.9, down to 4
      {0, 5, 1, 16000, 2, 0},
      {100, 0, 0, 22050, 1, 4410000},  // past the end: the whole track is silence
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Start << " " << c.RateNum << "/" << c.RateDen);
    Tone tone;
    tone.Channels = c.Channels;
    std::vector<VexaMakeAudioTrack> d = {Track(1, c.Rate, c.Channels, 30, &tone)};
    ASSERT_GT(Mix(kInput, "mx_start.vxa", d, c.Start, c.RateNum, c.RateDen), 0u);
    const std::vector<u8> f = ReadAll("mx_start.vxa");
    const Parsed out = Parse(f);
    ExpectWellFormed(f, out, in);
    // A rate of 0 keeps the input's, which MakeInput left at 10/1.
    const u32 num = c.RateNum ? c.RateNum : 10, den = c.RateNum ? c.RateDen : 1;
    EXPECT_EQ(out.H.FrameRateNum, num);
    EXPECT_EQ(out.H.FrameRateDen, den);
    // The kept track's packets are copied as they are, even when the frame rate changes.
    EXPECT_EQ(TrackPackets(out, 0), TrackPackets(in, 0));

    Tone ref;
    ref.Channels = c.Channels;
    // Here the silence is ordinary PCM from the source, so equal packets show that the mixer's own
    // silence passes through the encoder in the same way.
    ref.Lead = c.Silence;
    ASSERT_GT(Make("mx_ref.vxa", {Track(1, c.Rate, c.Channels, 30, &ref)}, num, den), 0u);
    const Parsed r = Parse(ReadAll("mx_ref.vxa"));
    // The new track is second in the mixed file but the only one in the reference.
    EXPECT_EQ(TrackPackets(out, 1), TrackPackets(r, 0));
    EXPECT_EQ(out.MaxDecoded[1], r.MaxDecoded[0]);
    // The caller is asked only for what follows the silence.
    if (c.Silence < ref.Asked)
      EXPECT_EQ(tone.Asked + c.Silence, ref.Asked);
    else
      EXPECT_EQ(tone.Asked, 0u);
  }
}

TEST(VexaMix, RemovingEveryTrackLeavesVideoOnly) {
  MakeInput();
  const std::vector<u8> inFile = ReadAll(kInput);
  const Parsed in = Parse(inFile);
  // Listed in the opposite order to the file, so removal has to go by id and not by position.
  std::vector<VexaMakeAudioTrack> d = {Track(1, 0, 1, 0, nullptr), Track(0, 0, 1, 0, nullptr)};
  const u32 size = Mix(kInput, "mx_video.vxa", d);
  const std::vector<u8> f = ReadAll("mx_video.vxa");
  const Parsed out = Parse(f);
  EXPECT_EQ(out.H.AudioTrackCount, 0u);
  ExpectWellFormed(f, out, in);
  // No track tables remain: the header, 4 * (5 + 1) = 24 bytes of index, and the video packets.
  size_t expected = kVexaHeaderBytes + 4 * (kFrames + 1);
  for (const auto& v : in.Video) expected += v.size();
  EXPECT_EQ(size, expected);
  EXPECT_EQ(f.size(), expected);
}

TEST(VexaMix, CancelAtTheFirstFrameDeletesTheOutput) {
  MakeInput();
  const Parsed in = Parse(ReadAll(kInput));
  const std::vector<u8> old = {'o', 'l', 'd'};
  WriteAll("mx_cancel.vxa", old);
  std::vector<VexaMakeAudioTrack> d = {Track(0, 0, 1, 0, nullptr)};
  g_messages = Messages();
  // Must follow the reset above, which is why this test doesn't go through Mix.
  g_messages.CancelAt = 0;
  const u32 size = VexaMix(kInput, "mx_cancel.vxa", 0, 0, 0, 0, 1, d.data(), Status);
  // No report may follow the one that was answered with cancel.
  EXPECT_EQ(g_messages.Progress, 1u);
  // The placeholder area with one track, and frame 1 without track 0.
  EXPECT_EQ(size, kVexaHeaderBytes + 12 + 4 * (kFrames + 1) + in.Audio[0][1].size() + in.Video[0].size());
  EXPECT_FALSE(Exists("mx_cancel.vxa.tmp"));
  // The output is built under the ".tmp" name, so a cancelled mix never touches the file already
  // there.
  EXPECT_EQ(ReadAll("mx_cancel.vxa"), old);
}

TEST(VexaMix, VersionAndOffsetOfTheInputAreKept) {
  MakeInput();
  std::vector<u8> file = ReadAll(kInput);
  // The fourth byte of the magic tells the version. The mixer must carry it over and not write its
  // own.
  file[3] = 'h';
  // An older file embedded 1000 bytes into another.
  std::vector<u8> embedded(1000 + file.size(), 0x5A);
  memcpy(embedded.data() + 1000, file.data(), file.size());
  WriteAll("mx_embedded.bin", embedded);
  // Parsed without the 1000 bytes in front, because the file's index offsets count from its own
  // start.
  const Parsed in = Parse(file);
  std::vector<VexaMakeAudioTrack> d = {Track(0, 0, 1, 0, nullptr)};
  ASSERT_GT(Mix("mx_embedded.bin", "mx_h.vxa", d, 0, 0, 0, 1000), 0u);
  const std::vector<u8> f = ReadAll("mx_h.vxa");
  const Parsed out = Parse(f);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.H.Magic), 4), "VXAh");
  EXPECT_EQ(out.H.FileSizeMinus8 + 8, f.size());
  EXPECT_EQ(out.Video, in.Video);
  EXPECT_EQ(TrackPackets(out, 0), TrackPackets(in, 1));
}

TEST(VexaMix, DamagedInputsFailWithTheFormatMessage) {
  MakeInput();
  const std::vector<u8> good = ReadAll(kInput);
  const Parsed in = Parse(good);
  // Where the index begins in a file with two tracks. The damage functions get it as a parameter
  // because lambdas that become plain function pointers can't capture it.
  const size_t index = VexaIndexOffset(2);
  struct Case {
    const char* Name;
    void (*Damage)(std::vector<u8>& f, const Parsed& p, size_t index);
  };
  // Some values aim at 32-bit overflow: an IndexFrameCount of 0x40000000 times 4 bytes is 2^32,
  // which wraps to 0 and would look like an empty index. The others break one table entry or cut
  // the file short.
  const Case cases[] = {
      {"truncated in the last frame", [](std::vector<u8>& f, const Parsed&, size_t) { f.resize(f.size() - 7); }},
      {"shorter than a header", [](std::vector<u8>& f, const Parsed&, size_t) { f.resize(40); }},
      {"not a Vexa magic", [](std::vector<u8>& f, const Parsed&, size_t) { f[3] = 'e'; }},
      {"FrameCount above IndexFrameCount",
       [](std::vector<u8>& f, const Parsed& p, size_t) { WriteLe32(&f[8], p.H.IndexFrameCount + 1); }},
      {"IndexFrameCount past the file", [](std::vector<u8>& f, const Parsed&, size_t) { WriteLe32(&f[16], 0x40000000); }},
      {"track table past the file", [](std::vector<u8>& f, const Parsed&, size_t) { WriteLe32(&f[40], 4000); }},
      {"track count beyond any reader", [](std::vector<u8>& f, const Parsed&, size_t) { WriteLe32(&f[40], 0x20000000); }},
      {"no frame rate", [](std::vector<u8>& f, const Parsed&, size_t) { WriteLe32(&f[28], 0); }},
      {"decreasing entries",
       [](std::vector<u8>& f, const Parsed& p, size_t at) { WriteLe32(&f[at + 8], p.Index[1] - 8); }},
      {"first entry inside the index", [](std::vector<u8>& f, const Parsed&, size_t at) { WriteLe32(&f[at], 44); }},
      {"entry past the file",
       [](std::vector<u8>& f, const Parsed& p, size_t at) { WriteLe32(&f[at + 4 * p.H.FrameCount], u32(f.size() + 4)); }},
      {"packet size past the packet",
       [](std::vector<u8>& f, const Parsed& p, size_t) {
         const size_t at = IndexOffset(p.Index[2]);  // frame 3, track 0
         // The size is set to the whole frame's length, and with its own 4-byte size word the
         // packet ends exactly 4 bytes past the frame.
         WriteLe32(&f[at], IndexOffset(p.Index[3]) - u32(at));
       }},
      {"second track's packet past the packet",
       [](std::vector<u8>& f, const Parsed& p, size_t) {
         const size_t at = IndexOffset(p.Index[4]) + p.Audio[4][0].size();  // frame 5, track 1
         // Added to a position in 32 bits this wraps round to a smaller one, so a check by plain
         // addition would let it pass.
         WriteLe32(&f[at], 0xFFFFFFF0u);
       }},
  };
  std::vector<u8> old = {'k', 'e', 'e', 'p'};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<u8> bad = good;
    c.Damage(bad, in, index);
    WriteAll("mx_bad.vxa", bad);
    WriteAll("mx_bad_out.vxa", old);
    Tone tone;
    std::vector<VexaMakeAudioTrack> d = {Track(5, 8000, 1, 50, &tone)};
    EXPECT_EQ(Mix("mx_bad.vxa", "mx_bad_out.vxa", d), 0u);
    // Each kind of damage gives this one message, exactly once.
    EXPECT_EQ(g_messages.Errors, std::vector<std::string>{"Input file isn't a Vexa file."});
    EXPECT_FALSE(Exists("mx_bad_out.vxa.tmp"));
    EXPECT_EQ(ReadAll("mx_bad_out.vxa"), old);
  }
  // The undamaged file goes through.
  std::vector<VexaMakeAudioTrack> d = {Track(0, 0, 1, 0, nullptr)};
  // Shows that the refusals above come from the damage and not from the input or the output name.
  EXPECT_GT(Mix(kInput, "mx_bad_out.vxa", d), 0u);
}

TEST(VexaMix, OpenAndCreateFailuresAndNoDescriptions) {
  MakeInput();
  // Nothing was applied: the descriptions keep their rates.
  std::vector<VexaMakeAudioTrack> d = {Track(0, 8000, 1, 0, nullptr)};
  EXPECT_EQ(Mix("mx_missing.vxa", "mx_none.vxa", d), 0u);
  EXPECT_EQ(g_messages.Errors, std::vector<std::string>{"Couldn't open input Vexa file."});
  EXPECT_EQ(d[0].SampleRate, 8000u);

  std::vector<VexaMakeAudioTrack> keep = {Track(0, 8000, 1, 0, nullptr)};
  // The directory doesn't exist, so it is the temporary file that can't be created, after the
  // input has been opened.
  EXPECT_EQ(Mix(kInput, "mx_no_such_dir\\out.vxa", keep), 0u);
  ASSERT_EQ(g_messages.Errors.size(), 1u);
  // rfind with position 0 matches only at the start, so this tests the beginning of the message.
  EXPECT_EQ(g_messages.Errors[0].rfind("Couldn't create temporary file.\n\n", 0), 0u);
  EXPECT_NE(g_messages.Errors[0].find("mixing to a read-only drive"), std::string::npos);
  EXPECT_EQ(keep[0].SampleRate, 8000u);

  // With a count of 0 there is nothing to mix: the call returns 0 and leaves neither an output nor
  // a temporary file.
  EXPECT_EQ(VexaMix(kInput, "mx_none.vxa", 0, 0, 0, 0, 0, keep.data(), Status), 0u);
  EXPECT_FALSE(Exists("mx_none.vxa"));
  EXPECT_FALSE(Exists("mx_none.vxa.tmp"));
}

TEST(VexaMix, TargetInUseLeavesTheTemporaryFile) {
  MakeInput();
  WriteAll("mx_busy.vxa", {1, 2, 3});
  // Share mode 0 keeps everyone else from opening or replacing the file while the handle is open.
  HANDLE busy = CreateFileA("mx_busy.vxa", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(busy, INVALID_HANDLE_VALUE);
  std::vector<VexaMakeAudioTrack> d = {Track(1, 0, 1, 0, nullptr)};
  const u32 size = Mix(kInput, "mx_busy.vxa", d);
  CloseHandle(busy);
  // The mix itself succeeded, so its size is returned although the result had to stay under the
  // temporary name.
  EXPECT_GT(size, 0u);
  EXPECT_EQ(g_messages.Errors,
            std::vector<std::string>{
                "Vexa couldn't overwrite, 'mx_busy.vxa', so the new Vexa file is called: 'mx_busy.vxa.tmp'."});
  const std::vector<u8> f = ReadAll("mx_busy.vxa.tmp");
  EXPECT_EQ(f.size(), size);
  EXPECT_EQ(Parse(f).H.AudioTrackCount, 1u);
  // Removed so that another run doesn't find it.
  DeleteFileA("mx_busy.vxa.tmp");
}

// A file still being written (FrameCount below IndexFrameCount) with
// empty audio packets: the index keeps its length, entries past the frames are 0, and empty
// packets are copied as they are.
TEST(VexaMix, FileStillBeingWritten) {
  TestMovie m;
  // The index has 6 + 1 entries but only three frames are written: entry 3 closes the last frame.
  m.IndexFrameCount = 6;
  m.Tracks = {TestTrack{40, 22050 | kTrackDct | kTrack16Bit, 3}, TestTrack{80, 11025 | kTrackFft, 4}};
  for (u32 f = 0; f < 3; ++f) {
    TestFrame fr;
    fr.Key = f == 0;
    TestAudioPacket a;
    // Track 0 has no audio in the middle frame, and track 1 gets a default packet in every frame.
    a.Present = f != 1;
    a.DecodedBytes = 40;
    a.Blocks = std::vector<u8>(4 * (f + 1), u8(0x10 + f));
    fr.Audio = {a, TestAudioPacket{}};
    fr.Video = std::vector<u8>(14 + 4 * f, u8(0xA0 + f));
    m.Frames.push_back(fr);
  }
  const std::vector<u8> file = BuildVexaFile(m);
  WriteAll("mx_partial.vxa", file);
  const Parsed in = Parse(file);
  ASSERT_EQ(in.H.FrameCount, 3u);
  // Removes id 3, the first track, so the packets that have to survive are those of track 1.
  std::vector<VexaMakeAudioTrack> d = {Track(3, 0, 1, 0, nullptr)};
  const u32 size = Mix("mx_partial.vxa", "mx_partial_out.vxa", d);
  const std::vector<u8> f = ReadAll("mx_partial_out.vxa");
  ASSERT_EQ(size, f.size());
  const Parsed out = Parse(f);
  EXPECT_EQ(out.H.IndexFrameCount, 6u);
  EXPECT_EQ(out.H.FrameCount, 3u);
  EXPECT_EQ(out.Ids, std::vector<u32>{4});
  EXPECT_EQ(out.MaxDecoded, std::vector<u32>{80});
  EXPECT_EQ(out.Video, in.Video);
  EXPECT_EQ(TrackPackets(out, 0), TrackPackets(in, 1));
  EXPECT_EQ(IndexOffset(out.Index[3]), f.size());
  for (u32 k = 4; k <= 6; ++k) EXPECT_EQ(out.Index[k], 0u) << k;
  EXPECT_EQ(out.Index[0] & 1, 1u);
  EXPECT_EQ(out.Index[1] & 1, 0u);
}

// Mixing a file onto itself: the input is closed before the target is replaced.
TEST(VexaMix, InPlace) {
  MakeInput("mx_self.vxa");
  const Parsed in = Parse(ReadAll("mx_self.vxa"));
  std::vector<VexaMakeAudioTrack> d = {Track(0, 0, 1, 0, nullptr)};
  const u32 size = Mix("mx_self.vxa", "mx_self.vxa", d);
  const std::vector<u8> f = ReadAll("mx_self.vxa");
  EXPECT_EQ(size, f.size());
  EXPECT_EQ(Parse(f).Video, in.Video);
  EXPECT_FALSE(Exists("mx_self.vxa.tmp"));
}

// An input without frames (FrameCount 0, as while its compression has not written one) is refused
// with the player's message for it; the input and an existing output stay as they were.
TEST(VexaMix, InputWithoutFramesIsRefused) {
  MakeInput();
  std::vector<u8> noFrames = ReadAll(kInput);
  // Sets only FrameCount to 0 and leaves the index and frames in place, so the refusal must depend
  // on the count. The second input was declared with no frames from the start.
  WriteLe32(&noFrames[8], 0);
  VexaMakeHandle h = VexaMake("mx_declared0.vxa", 16, 4, 4, 0, 0, 0, 10, 1, 0, nullptr, 2, nullptr);
  ASSERT_NE(h, nullptr);
  ASSERT_GT(VexaMakeClose(h, 0), 0u);
  const std::vector<u8> old = {'o', 'l', 'd'};
  struct Case {
    const char* Name;
    const char* Input;
    const char* Output;
  };
  const Case cases[] = {
      {"frame count 0", "mx_frames0.vxa", "mx_frames0_out.vxa"},
      {"frame count 0, in place", "mx_frames0.vxa", "mx_frames0.vxa"},
      {"no frames declared", "mx_declared0.vxa", "mx_frames0_out.vxa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Written again for each case, so that one case can't affect the next, above all the one that
    // mixes in place.
    WriteAll("mx_frames0.vxa", noFrames);
    WriteAll("mx_frames0_out.vxa", old);
    const std::vector<u8> input = ReadAll(c.Input);
    Tone tone;
    std::vector<VexaMakeAudioTrack> d = {Track(0, 8000, 1, 50, &tone)};
    EXPECT_EQ(Mix(c.Input, c.Output, d), 0u);
    EXPECT_EQ(g_messages.Errors,
              std::vector<std::string>{"The file doesn't contain any compressed frames yet."});
    EXPECT_EQ(ReadAll(c.Input), input);
    // In place the output is the input, which was compared just above, and the old contents were
    // never written there.
    if (strcmp(c.Input, c.Output)) {
      EXPECT_EQ(ReadAll(c.Output), old);
    }
    EXPECT_FALSE(Exists(std::string(c.Output) + ".tmp"));
    EXPECT_EQ(d[0].SampleRate, 8000u);  // nothing was applied
  }
}

// In place the source is replaced in one step: a reader that lets the file be deleted keeps it
// from being replaced, and the source stays whole under its name.
TEST(VexaMix, InPlaceWithTheSourceHeldKeepsTheSource) {
  MakeInput("mx_held.vxa");
  const std::vector<u8> source = ReadAll("mx_held.vxa");
  // This sharing lets the mixer read the source, and lets others delete or rename it, but not open
  // it for writing.
  HANDLE held = CreateFileA("mx_held.vxa", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::vector<VexaMakeAudioTrack> d = {Track(0, 0, 1, 0, nullptr)};
  const u32 size = Mix("mx_held.vxa", "mx_held.vxa", d);
  CloseHandle(held);
  EXPECT_GT(size, 0u);
  EXPECT_EQ(g_messages.Errors,
            std::vector<std::string>{
                "Vexa couldn't overwrite, 'mx_held.vxa', so the new Vexa file is called: 'mx_held.vxa.tmp'."});
  // The source must keep its old bytes under its own name while the finished mix waits in the
  // ".tmp" file.
  EXPECT_EQ(ReadAll("mx_held.vxa"), source);
  const std::vector<u8> mixed = ReadAll("mx_held.vxa.tmp");
  EXPECT_EQ(mixed.size(), size);
  EXPECT_EQ(Parse(mixed).H.AudioTrackCount, 1u);
  DeleteFileA("mx_held.vxa.tmp");
}

// ---- A full drive: run in a ctest entry of their own (test_vexamix_full_disk) under a file size
// limit, so that a write past QOR_FILE_LIMIT_BYTES fails as on a drive that is full.

u32 QORAPI NoiseCallback(void*, void* user, void* buffer, u32 bytes) {
  // The caller's seed is advanced in place, so later requests carry on the sequence and each
  // track, having its own seed, gets different noise.
  u32* seed = static_cast<u32*>(user);
  u8* out = static_cast<u8*>(buffer);
  for (u32 i = 0; i < bytes; ++i) {
    *seed = *seed * 1664525 + 1013904223;
    // Takes the top byte because the low bits of such a generator repeat after short periods.
    // Noise compresses badly, which keeps the output large.
    out[i] = u8(*seed >> 24);
  }
  return bytes & ~1u;
}

TEST(FullDisk, VexaMixInPlaceKeepsTheSource) {
  const char* limitText = getenv("QOR_FILE_LIMIT_BYTES");
  ASSERT_NE(limitText, nullptr) << "runs under a file size limit: ctest -R test_vexamix_full_disk";
  const u64 limit = strtoull(limitText, nullptr, 10);
  MakeInput("mx_full.vxa");
  const std::vector<u8> source = ReadAll("mx_full.vxa");
  // The source has to fit under the limit, so that the failing write is one of the mix and not one
  // of MakeInput.
  ASSERT_LT(source.size(), limit);
  // Four loud new tracks over five frames at one frame a second: far more than the limit.
  u32 seeds[4] = {1, 2, 3, 4};
  std::vector<VexaMakeAudioTrack> d;
  // Ids 10 to 13 match no input track, so all four are added. Over 5 seconds they ask for about 4
  // * 5 * 176400 = 3528000 bytes of PCM.
  for (u32 t = 0; t < 4; ++t) d.push_back({10 + t, 44100, 16, 2, 0, &seeds[t], NoiseCallback});
  // Unlike the case of a target in use, an incomplete temporary file is of no use, so it is
  // deleted and 0 is returned.
  EXPECT_EQ(Mix("mx_full.vxa", "mx_full.vxa", d, 0, 1, 1), 0u);
  EXPECT_EQ(g_messages.Errors, std::vector<std::string>{"Vexa couldn't write the temporary file, so it was deleted."});
  EXPECT_EQ(ReadAll("mx_full.vxa"), source);
  EXPECT_FALSE(Exists("mx_full.vxa.tmp"));
}

}  // namespace
