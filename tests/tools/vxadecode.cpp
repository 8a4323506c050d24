// vxadecode FILE OUTDIR: decodes every frame of a Vexa file and writes its planes as raw 8-bit
// files OUTDIR/frameNNNNN.y, .cr, .cb (and .a with alpha), luma at the file's size, chroma at
// half size rounded up, rows without padding. Prints one line per frame: its number, K for a
// key frame (else -), and the MD5 of its planes in the order y, cr, cb, a. Each played kind of
// audio track is decoded too and written as OUTDIR/trackID.pcm (a later track with an id already
// written goes to trackID_1.pcm, then trackID_2.pcm, ...): 16-bit little-endian samples,
// channels interleaved, exactly the bytes the playback core puts into the track's ring for a
// back end; after the frames one line per track, in track order: "track", its id, rate,
// channels, byte count and MD5.
// Exit code 0 when every frame was read; 1 when the file does not open or a frame cannot be read
// (the file ends early or a read fails), with the message on a line of its own; 2 for a bad
// command line or an output that cannot be written.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#if defined(_WIN32)
#include <direct.h>
#endif

#include "decoder/allocator.h"
#include "decoder/audio_decoder.h"
#include "decoder/movie.h"
#include "decoder/sync.h"
#include "decoder/vexa_format.h"
#include "decoder/video_decoder.h"

namespace {

// MD5 (RFC 1321) of the concatenated planes.
class Md5 {
 public:
  Md5() : a_(0x67452301), b_(0xefcdab89), c_(0x98badcfe), d_(0x10325476) {}
  void Update(const u8* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      block_[fill_++] = p[i];
      if (fill_ == 64) {
        Transform(block_);
        fill_ = 0;
      }
    }
    length_ += n;
  }
  std::string Hex() {
    const u64 bits = length_ * 8;
    const u8 one = 0x80, zero = 0;
    Update(&one, 1);
    while (fill_ != 56) Update(&zero, 1);
    u8 len[8];
    for (int i = 0; i < 8; ++i) len[i] = u8(bits >> (8 * i));
    Update(len, 8);
    std::string out;
    char hex[3];
    for (u32 w : {a_, b_, c_, d_}) {
      for (int i = 0; i < 4; ++i) {
        snprintf(hex, sizeof hex, "%02x", unsigned((w >> (8 * i)) & 0xFF));
        out += hex;
      }
    }
    return out;
  }

 private:
  static u32 Rotl(u32 x, u32 c) { return (x << c) | (x >> (32 - c)); }
  void Transform(const u8* p) {
    static const u32 k[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    static const u32 r[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                              5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                              4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                              6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
    u32 m[16];
    for (int i = 0; i < 16; ++i)
      m[i] = u32(p[4 * i]) | (u32(p[4 * i + 1]) << 8) | (u32(p[4 * i + 2]) << 16) | (u32(p[4 * i + 3]) << 24);
    u32 a = a_, b = b_, c = c_, d = d_;
    for (u32 i = 0; i < 64; ++i) {
      u32 f, g;
      if (i < 16) {
        f = (b & c) | (~b & d);
        g = i;
      } else if (i < 32) {
        f = (d & b) | (~d & c);
        g = (5 * i + 1) % 16;
      } else if (i < 48) {
        f = b ^ c ^ d;
        g = (3 * i + 5) % 16;
      } else {
        f = c ^ (b | ~d);
        g = (7 * i) % 16;
      }
      const u32 t = d;
      d = c;
      c = b;
      b = b + Rotl(a + f + k[i] + m[g], r[i]);
      a = t;
    }
    a_ += a;
    b_ += b;
    c_ += c;
    d_ += d;
  }
  u32 a_, b_, c_, d_;
  u8 block_[64];
  u32 fill_ = 0;
  u64 length_ = 0;
};

bool MakeDir(const char* path) {
#if defined(_WIN32)
  return _mkdir(path) == 0 || errno == EEXIST;
#else
  return mkdir(path, 0777) == 0 || errno == EEXIST;
#endif
}

// The plane's visible part, rows without padding.
std::vector<u8> Visible(const Plane& p, u32 width, u32 height) {
  std::vector<u8> out(size_t(width) * height);
  for (u32 y = 0; y < height; ++y) memcpy(&out[size_t(y) * width], p.Data + ptrdiff_t(y) * p.Pitch, width);
  return out;
}

bool WriteFile(const std::string& name, const std::vector<u8>& bytes) {
  FILE* f = fopen(name.c_str(), "wb");
  if (!f) return false;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

u32 ReadWord(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24); }

// Where the frame's video packet starts, after one audio packet per track; packetBytes is the
// size of the whole frame packet.
size_t VideoOffset(const u8* frame, size_t packetBytes, u32 tracks) {
  size_t at = 0;
  for (u32 t = 0; t < tracks; ++t) {
    if (packetBytes - at < 4) return packetBytes;
    const u32 size = ReadWord(frame + at);
    at += 4;
    if (size > packetBytes - at) return packetBytes;
    at += size;
  }
  return at;
}

// One audio track's decoded sound, written and summed as it is decoded.
struct TrackOut {
  u32 Index, Id, Rate, Channels;
  AudioDecoder* Decoder;
  FILE* File;
  Md5 Sum;
  u64 Bytes;
};

// trackID.pcm for the first track of an id, trackID_k.pcm for the k-th one after it: tracks
// that share an id never write into one file.
std::string TrackFileName(const char* dir, const Movie* m, u32 track) {
  u32 earlier = 0;
  for (u32 t = 0; t < track; ++t) earlier += m->TrackIds[t] == m->TrackIds[track];
  std::string name = std::string(dir) + "/track" + std::to_string(m->TrackIds[track]);
  if (earlier) name += "_" + std::to_string(earlier);
  return name + ".pcm";
}

std::vector<TrackOut> OpenTrackOutputs(const Movie* m, const char* dir) {
  std::vector<TrackOut> outs;
  for (u32 t = 0; t < m->AudioTrackCount; ++t) {
    const u32 format = m->TrackFormats[t];
    if (!(format & (kTrackDct | kTrackFft))) continue;  // never played
    TrackOut o{t, m->TrackIds[t], format & kTrackRateMask, (format & kTrackStereo) ? 2u : 1u,
               nullptr, nullptr, Md5(), 0};
    o.Decoder = AudioDecOpen(o.Rate, o.Channels, (format & kTrackDct) && !(format & kTrackFft));
    const std::string name = TrackFileName(dir, m, t);
    o.File = fopen(name.c_str(), "wb");
    if (!o.Decoder || !o.File) {
      fprintf(stderr, "vxadecode: cannot decode track %u into %s\n", o.Id, name.c_str());
      if (o.File) fclose(o.File);
      MemFree(o.Decoder);
      continue;
    }
    outs.push_back(o);
  }
  return outs;
}

// Each track's AudioPacket: blocks are decoded until the packet's DecodedBytes are produced or
// the packet ends, the last block cut to what is still wanted, as the playback core does.
void DecodeFrameAudio(const u8* frame, size_t packetBytes, u32 tracks, std::vector<TrackOut>& outs) {
  size_t at = 0;
  for (u32 t = 0; t < tracks; ++t) {
    if (packetBytes - at < 4) return;
    const u32 size = ReadWord(frame + at);
    at += 4;
    if (size > packetBytes - at) return;
    TrackOut* o = nullptr;
    for (TrackOut& candidate : outs)
      if (candidate.Index == t) o = &candidate;
    if (o && size >= 4) {
      u32 remaining = ReadWord(frame + at);
      const u8* in = frame + at + 4;
      const u8* end = frame + at + size;
      while (remaining > 0) {
        const u8 *pcm = nullptr, *next = in;
        u32 bytes = 0;
        AudioDecDecode(o->Decoder, &pcm, &bytes, in, end, &next);
        if (bytes == 0) break;
        const u32 n = bytes < remaining ? bytes : remaining;
        fwrite(pcm, 1, n, o->File);
        o->Sum.Update(pcm, n);
        o->Bytes += n;
        remaining -= n;
        in = next;
      }
    }
    at += size;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: vxadecode FILE.vxa OUTDIR\n");
    return 2;
  }
  // No sound: an empty preset track list; no I/O thread.
  g_movieSettings.TrackCount = 0;
  Movie* m = MovieOpen(argv[1], kOpenNoIoThread | kOpenPresetTracks | kOpenAlpha);
  if (!m) {
    printf("%s\n", MovieLastError());
    return 1;
  }
  if (!MakeDir(argv[2])) {
    fprintf(stderr, "vxadecode: cannot create %s\n", argv[2]);
    MovieClose(m);
    return 2;
  }
  const u32 w = m->FileWidth, h = m->FileHeight;
  const u32 cw = (w + 1) / 2, ch = (h + 1) / 2;
  const bool swapped = (m->OpenFlags & kOpenSwappedChroma) != 0;
  const bool alpha = (m->OpenFlags & kOpenAlpha) != 0;
  int status = 0;
  std::vector<TrackOut> tracks = OpenTrackOutputs(m, argv[2]);
  for (u32 n = 1; n <= m->FrameCount && status == 0; ++n) {
    MovieLoadFrame(n, m);
    // A short or failed read leaves the packet unread: report it instead of decoding garbage.
    if (SyncLoad(&m->Reader.ReadError)) {
      if (*MovieLastError())
        printf("%s\n", MovieLastError());
      else
        printf("vxadecode: cannot read frame %u of %s: the file ends early or a read failed\n", n,
               argv[1]);
      status = 1;
      break;
    }
    const u32 entry = m->FrameIndex[n - 1];
    const size_t bytes = IndexOffset(m->FrameIndex[n]) - IndexOffset(entry);
    const size_t video = VideoOffset(m->FrameData, bytes, m->AudioTrackCount);
    DecodeFrameAudio(m->FrameData, bytes, m->AudioTrackCount, tracks);
    VideoDecFrame(m->Planes, m->OpenFlags, m->ChangedBlocks, m->BlocksPerRow, m->FrameData + video, bytes - video,
                  entry & kIndexKeyFrame, m->BundleBuffers, m->VideoFlags);
    const PlaneSet& set = m->Planes->Sets[m->Planes->CurrentSet];
    struct Out {
      const char* Ext;
      u32 Index, W, H;
    };
    const Out outs[4] = {{"y", kPlaneY, w, h},
                         {"cr", swapped ? u32(kPlaneChroma2) : u32(kPlaneChroma1), cw, ch},
                         {"cb", swapped ? u32(kPlaneChroma1) : u32(kPlaneChroma2), cw, ch},
                         {"a", kPlaneAlpha, w, h}};
    Md5 md5;
    char base[64];
    snprintf(base, sizeof base, "/frame%05u.", n);
    for (const Out& o : outs) {
      if (o.Index == kPlaneAlpha && !alpha) continue;
      const std::vector<u8> plane = Visible(set.Planes[o.Index], o.W, o.H);
      md5.Update(plane.data(), plane.size());
      if (!WriteFile(std::string(argv[2]) + base + o.Ext, plane)) {
        fprintf(stderr, "vxadecode: cannot write %s%s%s\n", argv[2], base, o.Ext);
        status = 2;
      }
    }
    printf("%u %s %s\n", n, (entry & kIndexKeyFrame) ? "K" : "-", md5.Hex().c_str());
  }
  for (TrackOut& o : tracks) {
    if (fclose(o.File) != 0) status = 2;
    MemFree(o.Decoder);
    printf("track %u %u %u %llu %s\n", o.Id, o.Rate, o.Channels, (unsigned long long)o.Bytes,
           o.Sum.Hex().c_str());
  }
  MovieClose(m);
  return status;
}
