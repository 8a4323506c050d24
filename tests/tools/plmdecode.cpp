// plmdecode FILE OUTDIR: decodes every frame of a Plimmer file and writes it as
// OUTDIR/frameNNNNN.idx (8-bit palette indices, width x output height, rows top first, no
// padding) and OUTDIR/frameNNNNN.pal (the palette: 256 x red, green, blue, 8 bits each); prints
// one line per frame: its number and the MD5 of the .idx and of the .pal. Each track's audio goes
// to OUTDIR/trackK.pcm (K = 0-6), exactly the bytes the reader returns frame by frame; after the
// frames one line per track: "track", K, rate, channels, bits, byte count and MD5. A file that
// does not open prints the reader's reason and exits with 1; so does a file cut short, at the
// first frame the reader could not read (the frames before it are printed).
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#if defined(_WIN32)
#include <direct.h>
#endif

#include "plimmer/plim_reader.h"
#include "tests/support/md5.h"

namespace {

bool MakeDir(const char* path) {
#if defined(_WIN32)
  return _mkdir(path) == 0 || errno == EEXIST;
#else
  return mkdir(path, 0777) == 0 || errno == EEXIST;
#endif
}

bool WriteBytes(const std::string& name, const u8* bytes, size_t n) {
  FILE* f = fopen(name.c_str(), "wb");
  if (!f) return false;
  const bool ok = fwrite(bytes, 1, n, f) == n;
  return fclose(f) == 0 && ok;
}

struct TrackOut {
  u32 Track, Format;
  FILE* File;
  Md5 Sum;
  u64 Bytes;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: plmdecode FILE.plm OUTDIR\n");
    return 2;
  }
  PlimMovie* m = PlimOpen(argv[1], 0, 0);
  if (!m) {
    printf("%s\n", PlimOpenError());
    return 1;
  }
  if (!MakeDir(argv[2])) {
    fprintf(stderr, "plmdecode: cannot create %s\n", argv[2]);
    PlimClose(m);
    return 2;
  }
  const std::string dir = argv[2];
  const u32 width = m->Header.Width, height = m->Header.Height;
  std::vector<u8> picture(size_t(width) * height, 0);
  PlimSetOutputBuffer(m, 0, 0, s32(width), height, picture.data(), 0);
  int status = 0;
  std::vector<TrackOut> tracks;
  for (u32 k = 0; k < kPlimTrackCount; k++) {
    if (!m->Header.TrackFormats[k]) continue;
    const std::string name = dir + "/track" + std::to_string(k) + ".pcm";
    TrackOut t{k, m->Header.TrackFormats[k], fopen(name.c_str(), "wb"), Md5(), 0};
    if (!t.File) {
      fprintf(stderr, "plmdecode: cannot write %s\n", name.c_str());
      status = 2;
      continue;
    }
    tracks.push_back(t);
  }
  std::vector<u8> audio(16u << 20);
  for (u32 n = 1; n <= m->Header.FrameCount && status == 0; n++) {
    // A read that came back short leaves the frame unread: report it instead of printing what
    // was never decoded.
    if (m->ReadError) {
      printf("plmdecode: cannot read frame %u of %s: the file ends early or a read failed\n", n, argv[1]);
      status = 1;
      break;
    }
    PlimDecodeFrame(m);
    for (TrackOut& t : tracks) {
      const u32 got = PlimReadTrackAudio(kPlimOpenTrack0 << t.Track, m, audio.data(), u32(audio.size()));
      if (fwrite(audio.data(), 1, got, t.File) != got) status = 2;
      t.Sum.Update(audio.data(), got);
      t.Bytes += got;
    }
    char base[64];
    snprintf(base, sizeof base, "/frame%05u.", n);
    Md5 idx, pal;
    idx.Update(picture.data(), picture.size());
    pal.Update(m->Palette, sizeof m->Palette);
    if (!WriteBytes(dir + base + "idx", picture.data(), picture.size()) ||
        !WriteBytes(dir + base + "pal", m->Palette, sizeof m->Palette)) {
      fprintf(stderr, "plmdecode: cannot write %s%s\n", dir.c_str(), base);
      status = 2;
    }
    printf("%u %s %s\n", n, idx.Hex().c_str(), pal.Hex().c_str());
    PlimAdvanceFrame(m);
  }
  for (TrackOut& t : tracks) {
    if (fclose(t.File) != 0) status = 2;
    printf("track %u %u %u %u %llu %s\n", t.Track, t.Format & kPlimTrackRateMask,
           (t.Format & kPlimTrackStereo) ? 2u : 1u, (t.Format & kPlimTrack16Bit) ? 16u : 8u,
           (unsigned long long)t.Bytes, t.Sum.Hex().c_str());
  }
  PlimClose(m);
  return status;
}
