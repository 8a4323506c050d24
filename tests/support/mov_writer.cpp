// Boxes are written big-endian, field by field, as the movie file layout lays them out. The
// movie box is built twice when it comes first: the chunk offsets depend on its size, which
// does not depend on their values.
#include "tests/support/mov_writer.h"

#include <algorithm>
#include <string.h>

namespace {

// An append-only buffer; the wider writers split their value and send the high half first, which
// gives big-endian order on every host.
struct Bytes {
  std::vector<u8> b;
  void U8(u32 v) { b.push_back(u8(v)); }
  void U16(u32 v) { U8(v >> 8), U8(v); }
  void U32(u32 v) { U16(v >> 16), U16(v); }
  void U64(u64 v) { U32(u32(v >> 32)), U32(u32(v)); }
  void Zeros(size_t n) { b.insert(b.end(), n, 0); }
  void Add(const std::vector<u8>& more) { b.insert(b.end(), more.begin(), more.end()); }
  // The version takes the top byte and the flags the lower 24 bits, so flags must stay below
  // 0x1000000.
  void FullBox(u32 version, u32 flags) { U32((version << 24) | flags); }
  void Matrix() {
    // The identity matrix: the first two ones are 16.16 fixed point, the last is 2.30, hence
    // 0x40000000.
    const u32 m[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
    for (u32 v : m) U32(v);
  }
};

std::vector<u8> Box(const char* type, const Bytes& payload) { return TestBox(type, payload.b); }

bool IsSound(const TestMovTrack& t) { return t.Handler == TestFourCC("soun"); }

// Multiplies before dividing by 8, and gives 0 when channels or bits are 0.
u32 BytesPerFrame(const TestMovTrack& t) { return t.Channels * t.Bits / 8; }

// A sound sample is one frame over all channels. Bytes left over after the last whole frame aren't
// counted, and the lower limit of 1 avoids dividing by zero.
u32 SampleCount(const TestMovTrack& t) {
  return IsSound(t) ? u32(t.Sound.size() / std::max(1u, BytesPerFrame(t))) : u32(t.Samples.size());
}

u32 DurationOf(const TestMovTrack& t, u32 sample) {
  if (IsSound(t)) return 1;
  return sample < t.Durations.size() ? t.Durations[sample] : t.SampleDuration;
}

u64 MediaDuration(const TestMovTrack& t) {
  u64 d = 0;
  for (u32 s = 0; s < SampleCount(t); ++s) d += DurationOf(t, s);
  return d;
}

// The samples of each chunk, placed one after another in the data box.
struct Placed {
  std::vector<u64> chunkOffsets;     // relative to the data box's payload
  std::vector<u32> samplesPerChunk;
};

// Appends the track's samples to the data shared by all tracks and notes where each chunk starts.
// Offsets stay relative to the payload, because the place of the data box in the file is settled
// later.
Placed PlaceTrack(const TestMovTrack& t, Bytes* data) {
  Placed p;
  if (IsSound(t)) {
    const u32 bpf = BytesPerFrame(t), frames = SampleCount(t);
    // FramesPerChunk must not be 0, or the loop would not advance. 10000 frames at 4096 per chunk
    // give chunks of 4096, 4096 and 1808.
    for (u32 f = 0; f < frames; f += t.FramesPerChunk) {
      const u32 n = std::min(t.FramesPerChunk, frames - f);
      p.chunkOffsets.push_back(data->b.size());
      p.samplesPerChunk.push_back(n);
      data->b.insert(data->b.end(), t.Sound.begin() + ptrdiff_t(f) * bpf,
                     t.Sound.begin() + ptrdiff_t(f + n) * bpf);
    }
    return p;
  }
  // SamplesPerChunk must not be 0 either; the last chunk takes what is left.
  for (u32 s = 0; s < t.Samples.size(); s += t.SamplesPerChunk) {
    const u32 n = std::min<u32>(t.SamplesPerChunk, u32(t.Samples.size()) - s);
    p.chunkOffsets.push_back(data->b.size());
    p.samplesPerChunk.push_back(n);
    for (u32 i = s; i < s + n; ++i) data->Add(t.Samples[i]);
  }
  return p;
}

std::vector<u8> SampleDescription(const TestMovTrack& t) {
  Bytes e;
  e.Zeros(6);
  e.U16(1);  // data reference
  if (IsSound(t)) {
    e.U16(t.SoundVersion);
    e.U16(0);
    e.U32(0);
    e.U16(t.Channels);
    e.U16(t.Bits);
    e.U16(0);
    e.U16(0);
    // The rate is 16.16 fixed point, so only rates below 65536 fit: 44100 becomes 0xAC440000.
    e.U32(t.Rate << 16);
    // Version 1 adds samples per packet, bytes per packet, bytes per frame and bytes per sample:
    // 1, 2, 4, 2 for 16-bit stereo. Channels must not be 0 here, as it divides.
    if (t.SoundVersion == 1) {
      e.U32(1);
      e.U32(BytesPerFrame(t) / t.Channels);
      e.U32(BytesPerFrame(t));
      e.U32(t.Bits / 8);
    }
  } else {
    e.U16(0);
    e.U16(0);
    e.U32(0);
    e.U32(0);
    e.U32(0);
    e.U16(t.Width);
    e.U16(t.Height);
    // Horizontal and vertical resolution, 72 dots per inch in 16.16 fixed point.
    e.U32(72 << 16);
    e.U32(72 << 16);
    e.U32(0);
    e.U16(1);
    // The compressor name, a fixed field of 32 bytes whose zero length byte makes it empty.
    e.Zeros(32);
    e.U16(t.Depth);
    // -1 as a 16-bit value: no colour table follows.
    e.U16(0xFFFF);
  }
  Bytes stsd;
  stsd.FullBox(0, 0);
  stsd.U32(1);
  Bytes entry;
  // The size counts its own four bytes and the four of the format.
  entry.U32(u32(8 + e.b.size()));
  entry.U32(t.Format);
  entry.Add(e.b);
  stsd.Add(entry.b);
  return Box("stsd", stsd);
}

std::vector<u8> SampleTables(const TestMovTrack& t, const Placed& p, u64 dataStart) {
  Bytes stbl;
  stbl.Add(SampleDescription(t));
  // stts: runs of equal durations.
  Bytes stts;
  // Each pair is a sample count and a duration: durations 20, 20, 30 give (2, 20) and (1, 30).
  std::vector<std::pair<u32, u32>> runs;
  for (u32 s = 0; s < SampleCount(t); ++s) {
    const u32 d = DurationOf(t, s);
    if (!runs.empty() && runs.back().second == d) ++runs.back().first;
    else runs.push_back({1, d});
  }
  stts.FullBox(0, 0);
  stts.U32(u32(runs.size()));
  for (auto& r : runs) stts.U32(r.first), stts.U32(r.second);
  stbl.Add(Box("stts", stts));
  // stsc: a new entry wherever the samples per chunk change.
  Bytes stsc;
  std::vector<std::pair<u32, u32>> chunkRuns;  // first chunk (1-based), samples per chunk
  // Chunks of 4096, 4096 and 1808 samples give the entries (1, 4096) and (3, 1808); an entry holds
  // until the next one's first chunk.
  for (u32 c = 0; c < p.samplesPerChunk.size(); ++c)
    if (chunkRuns.empty() || chunkRuns.back().second != p.samplesPerChunk[c])
      chunkRuns.push_back({c + 1, p.samplesPerChunk[c]});
  stsc.FullBox(0, 0);
  stsc.U32(u32(chunkRuns.size()));
  for (auto& r : chunkRuns) stsc.U32(r.first), stsc.U32(r.second), stsc.U32(1);
  stbl.Add(Box("stsc", stsc));
  // stsz
  Bytes stsz;
  stsz.FullBox(0, 0);
  if (IsSound(t)) {
    // Even when the size field says 1, the count below is in frames, not bytes.
    stsz.U32(t.SoundSizeIsOne ? 1 : BytesPerFrame(t));
    stsz.U32(SampleCount(t));
  } else {
    bool equal = true;
    for (auto& s : t.Samples) equal = equal && s.size() == t.Samples[0].size();
    // A common size in the first field stands for the whole table, while 0 there announces one
    // size per sample. A track without samples takes the table branch with a count of 0.
    if (equal && !t.SizeTable && !t.Samples.empty()) {
      stsz.U32(u32(t.Samples[0].size()));
      stsz.U32(SampleCount(t));
    } else {
      stsz.U32(0);
      stsz.U32(SampleCount(t));
      for (auto& s : t.Samples) stsz.U32(u32(s.size()));
    }
  }
  stbl.Add(Box("stsz", stsz));
  Bytes stco;
  stco.FullBox(0, 0);
  stco.U32(u32(p.chunkOffsets.size()));
  // The file stores absolute positions, so the start of the data payload is added to each offset.
  for (u64 o : p.chunkOffsets) {
    if (t.Wide) stco.U64(dataStart + o);
    else stco.U32(u32(dataStart + o));
  }
  stbl.Add(Box(t.Wide ? "co64" : "stco", stco));
  return Box("stbl", stbl);
}

std::vector<u8> Track(const TestMovMovie& m, const TestMovTrack& t, u32 id, const Placed& p,
                      u64 dataStart) {
  const u64 mediaDuration = MediaDuration(t);
  // Rescales from media to movie units, rounding down: 48000 units at 48000 per second become 600
  // at 600. MediaTimeScale must not be 0.
  const u64 movieDuration = mediaDuration * m.TimeScale / t.MediaTimeScale;
  Bytes tkhd;
  // Flag 1 marks the track enabled and flag 2 marks it used in the movie, so a disabled track
  // keeps 2.
  tkhd.FullBox(t.HeaderVersion, t.Enabled ? 3 : 2);
  if (t.HeaderVersion == 1) {
    tkhd.U64(0), tkhd.U64(0), tkhd.U32(id), tkhd.U32(0), tkhd.U64(movieDuration);
  } else {
    tkhd.U32(0), tkhd.U32(0), tkhd.U32(id), tkhd.U32(0), tkhd.U32(u32(movieDuration));
  }
  tkhd.Zeros(8);
  // The third field is the volume in 8.8 fixed point: 1.0 for sound, 0 for pictures.
  tkhd.U16(0), tkhd.U16(0), tkhd.U16(IsSound(t) ? 0x100 : 0), tkhd.U16(0);
  tkhd.Matrix();
  const u32 w = IsSound(t) ? 0 : (t.DisplayWidth ? t.DisplayWidth : t.Width);
  const u32 h = IsSound(t) ? 0 : (t.DisplayHeight ? t.DisplayHeight : t.Height);
  tkhd.U32(w << 16), tkhd.U32(h << 16);

  Bytes mdhd;
  mdhd.FullBox(t.HeaderVersion, 0);
  if (t.HeaderVersion == 1) {
    mdhd.U64(0), mdhd.U64(0), mdhd.U32(t.MediaTimeScale), mdhd.U64(mediaDuration);
  } else {
    mdhd.U32(0), mdhd.U32(0), mdhd.U32(t.MediaTimeScale), mdhd.U32(u32(mediaDuration));
  }
  mdhd.U16(0), mdhd.U16(0);

  Bytes hdlr;
  hdlr.FullBox(0, 0);
  hdlr.U32(TestFourCC("mhlr")), hdlr.U32(t.Handler), hdlr.U32(0), hdlr.U32(0), hdlr.U32(0);
  hdlr.U8(0);

  Bytes alis;
  // Flag 1 says that the data is in this same file; leaving it out makes the reference external.
  alis.FullBox(0, t.ExternalData ? 0 : 1);
  Bytes dref;
  dref.FullBox(0, 0);
  dref.U32(1);
  dref.Add(Box("alis", alis));
  Bytes dinf;
  dinf.Add(Box("dref", dref));

  Bytes header;
  header.FullBox(0, IsSound(t) ? 0 : 1);
  header.Zeros(IsSound(t) ? 4 : 8);
  Bytes minf;
  minf.Add(Box(IsSound(t) ? "smhd" : "vmhd", header));
  minf.Add(Box("dinf", dinf));
  minf.Add(SampleTables(t, p, dataStart));

  Bytes mdia;
  mdia.Add(Box("mdhd", mdhd));
  mdia.Add(Box("hdlr", hdlr));
  mdia.Add(Box("minf", minf));

  Bytes trak;
  trak.Add(Box("tkhd", tkhd));
  // Copied in as it is, so it must hold complete boxes with their own headers, such as TestBox
  // returns.
  trak.Add(t.ExtraTrackBoxes);
  trak.Add(Box("mdia", mdia));
  return Box("trak", trak);
}

// placed must hold one entry per track, in the order of m.Tracks, since both are read with the
// same index.
std::vector<u8> Movie(const TestMovMovie& m, const std::vector<Placed>& placed, u64 dataStart) {
  u64 duration = m.Duration;
  if (!duration)
    for (auto& t : m.Tracks) duration = std::max(duration, MediaDuration(t) * m.TimeScale / t.MediaTimeScale);
  Bytes mvhd;
  mvhd.FullBox(m.HeaderVersion, 0);
  if (m.HeaderVersion == 1) {
    mvhd.U64(0), mvhd.U64(0), mvhd.U32(m.TimeScale), mvhd.U64(duration);
  } else {
    mvhd.U32(0), mvhd.U32(0), mvhd.U32(m.TimeScale), mvhd.U32(u32(duration));
  }
  // Rate 1.0 in 16.16 and volume 1.0 in 8.8 fixed point, then reserved bytes.
  mvhd.U32(0x10000), mvhd.U16(0x100), mvhd.Zeros(10);
  mvhd.Matrix();
  mvhd.Zeros(24);
  // The next free track number: tracks are numbered from 1, so it is one past their count.
  mvhd.U32(u32(m.Tracks.size() + 1));
  Bytes moov;
  moov.Add(Box("mvhd", mvhd));
  for (size_t i = 0; i < m.Tracks.size(); ++i)
    moov.Add(Track(m, m.Tracks[i], u32(i + 1), placed[i], dataStart));
  return Box("moov", moov);
}

}  // namespace

// The first character lands in the top byte, so U32 writes the code in reading order. s needs four
// characters, with spaces for padding as in "raw ".
u32 TestFourCC(const char* s) {
  return (u32(u8(s[0])) << 24) | (u32(u8(s[1])) << 16) | (u32(u8(s[2])) << 8) | u32(u8(s[3]));
}

std::vector<u8> TestBox(const char* type, const std::vector<u8>& payload) {
  Bytes b;
  b.U32(u32(8 + payload.size()));
  b.U32(TestFourCC(type));
  b.Add(payload);
  return b.b;
}

std::vector<u8> BuildMovFile(const TestMovMovie& m) {
  Bytes ftyp;
  ftyp.U32(TestFourCC("qt  ")), ftyp.U32(0), ftyp.U32(TestFourCC("qt  "));
  const std::vector<u8> typeBox = Box("ftyp", ftyp);
  Bytes data;
  std::vector<Placed> placed;
  for (auto& t : m.Tracks) placed.push_back(PlaceTrack(t, &data));
  const std::vector<u8> dataBox = Box("mdat", data);
  Bytes file;
  file.Add(typeBox);
  if (m.MovieFirst) {
    // This first build serves only to learn the size. Offsets have a fixed width, chosen by Wide,
    // so the second build has the same length.
    const size_t movieBytes = Movie(m, placed, 0).size();
    // The payload starts after the type box, the movie box and the 8-byte header of the data box:
    // with 20 and 1000 bytes, at 1028.
    file.Add(Movie(m, placed, typeBox.size() + movieBytes + 8));
    file.Add(dataBox);
  } else {
    file.Add(dataBox);
    file.Add(Movie(m, placed, typeBox.size() + 8));
  }
  return file.b;
}

// Depends on frame and position, so mixed-up frames, rows or channels tend to show. Frame 1, x 2,
// y 3 gives alpha 40, red 17, green 16, blue 0.
u32 TestPixelArgb(u32 frame, u32 x, u32 y) {
  const u32 a = (frame * 37 + x + 1) & 0xFF, r = (frame * 11 + x * 3) & 0xFF;
  const u32 g = (y * 5 + frame) & 0xFF, b = (x ^ y ^ frame) & 0xFF;
  return (a << 24) | (r << 16) | (g << 8) | b;
}

TestMovTrack TestPictureTrack(u32 width, u32 height, u32 depth, u32 frames) {
  TestMovTrack t;
  t.Width = width;
  t.Height = height;
  t.Depth = depth;
  for (u32 f = 0; f < frames; ++f) {
    std::vector<u8> s;
    for (u32 y = 0; y < height; ++y)
      for (u32 x = 0; x < width; ++x) {
        const u32 argb = TestPixelArgb(f, x, y);
        // Only depth 32 stores the alpha byte; other depths get three bytes a pixel, with no
        // padding at row ends.
        if (depth == 32) s.push_back(u8(argb >> 24));
        s.push_back(u8(argb >> 16)), s.push_back(u8(argb >> 8)), s.push_back(u8(argb));
      }
    t.Samples.push_back(s);
  }
  return t;
}

TestMovTrack TestSoundTrack(u32 format, u32 channels, u32 bits, u32 rate, u32 frames) {
  TestMovTrack t;
  t.Handler = TestFourCC("soun");
  t.Format = format;
  t.Channels = channels;
  t.Bits = bits;
  t.Rate = rate;
  // With the time scale equal to the rate, one frame lasts exactly one media unit, as DurationOf
  // assumes.
  t.MediaTimeScale = rate;
  const size_t bytes = size_t(frames) * channels * bits / 8;
  for (size_t i = 0; i < bytes; ++i) t.Sound.push_back(u8(i % 251));
  return t;
}
