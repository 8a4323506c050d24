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
#include "decoder/frame_load.h"
#include "decoder/movie.h"
#include "decoder/sync.h"
#include "decoder/vexa_format.h"
#include "decoder/video_decoder.h"
#include "tests/support/md5.h"

namespace {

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
    MovieLoadFrame(m, n);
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
    VideoDecFrame(m->Planes, m->OpenFlags, m->ChangedBlocks, m->BlocksPerRow, m->FrameData + video, bytes - video, m->BundleBuffers, m->VideoFlags);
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
