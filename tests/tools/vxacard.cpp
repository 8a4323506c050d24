// vxacard OUT.vxa [options]: draws a short test-card clip, compresses it through vexamake.dll
// with a sound track, then decodes the file with the decoder core and prints what the
// compression did: the file's size and MD5, bytes per frame (all, video, sound) and the PSNR of
// the decoded planes against the source's own planes.
//   --size WxH      frame size (default 320x240)
//   --frames N      frames (default 75)
//   --rate FPS      frames per second (default 15)
//   --budget BYTES  byte budget of each frame (default 2000)
//   --maximum BYTES the most bytes one frame may take (default 8 times the budget, so that a key
//                   frame can take what it needs)
//   --options O     VexaMakeOptions (default 0: colour, no alpha)
//   --level L       sound track level (default 20; 100 or more: Fourier-coded)
//   --interval K    key-frame interval (default 30)
//   --threads T     analysis threads through VexaMakeSetMaxCPUs (default: the library's own)
//   --stills 1      writes the card's frames as 24-bit BMP stills instead of compressing them:
//                   OUT with the frame number before its extension (card.bmp gives card1.bmp,
//                   card2.bmp, ...); --size and --frames apply
//   --input NAME    compresses the frames the tool library's graphics input (GFileOpen,
//                   GFileGet in qorutil.dll) reads from NAME instead of the card: any input it
//                   reads, a list or a sequence such as "shot?.bmp*1-3"; the size, frame count
//                   and rate are the input's
//   --switches TEXT the graphics-input switches of a tool's command line for --input (size,
//                   crop, frame range, rates, filters), read as GFileCommandLine reads them
// The picture: seven shaded colour bars over a gray ramp and stripes, a title, a ball that bounces across the bars,
// a square that slides up and down at the right and the frame number at the bottom. The sound:
// a 440 Hz tone with a 0.2 s beep at 880 Hz at the start of every second. Everything is made
// from integers, so the same options give the same file on every machine.
// Exit code 0 when the file was made and decodes; 1 when a step failed; 2 for a bad command line.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "compressor/colour.h"
#include "decoder/frame_load.h"
#include "decoder/movie.h"
#include "decoder/playback.h"
#include "decoder/vexa_format.h"
#include "media/imaging/imaging.h"
#include "qorutil.h"
#include "tests/support/md5.h"
#include "vexamake.h"

namespace {

struct Options {
  u32 Width = 320, Height = 240, Frames = 75, Rate = 15, Budget = 2000, MakeOptions = 0;
  u32 RateDen = 1;
  bool Stills = false;
  std::string Input, Switches;
  u32 Maximum = 0;  // 0: 8 times the budget
  u32 Level = 20, Interval = 30;
  u32 Threads = 0;  // 0: leave the library's count
};

// ---- The picture.

struct Canvas {
  u32 Width, Height;
  std::vector<u8> Pixels;  // B, G, R, A

  void Put(s32 x, s32 y, u32 rgb) {
    if (x < 0 || y < 0 || u32(x) >= Width || u32(y) >= Height) return;
    u8* p = &Pixels[(size_t(y) * Width + u32(x)) * 4];
    p[0] = u8(rgb);
    p[1] = u8(rgb >> 8);
    p[2] = u8(rgb >> 16);
    p[3] = 255;
  }
  void Box(s32 x0, s32 y0, s32 w, s32 h, u32 rgb) {
    for (s32 y = y0; y < y0 + h; ++y)
      for (s32 x = x0; x < x0 + w; ++x) Put(x, y, rgb);
  }
};

// 5 x 7 capitals and digits: seven rows, the leftmost column in bit 4.
struct Glyph {
  char Letter;
  u8 Rows[7];
};
const Glyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}}, {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}}, {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}}, {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
};

void Text(Canvas& c, s32 x, s32 y, const char* text, u32 scale, u32 rgb) {
  for (; *text; ++text, x += s32(6 * scale)) {
    const Glyph* glyph = nullptr;
    for (const Glyph& g : kGlyphs)
      if (g.Letter == *text) glyph = &g;
    if (!glyph) continue;  // a space
    for (u32 row = 0; row < 7; ++row)
      for (u32 col = 0; col < 5; ++col)
        if (glyph->Rows[row] & (0x10 >> col))
          c.Box(x + s32(col * scale), y + s32(row * scale), s32(scale), s32(scale), rgb);
  }
}

// Position t of a path that goes from 0 to span and back, one way in `period` frames.
s32 Bounce(u32 frame, u32 period, s32 span) {
  const u32 t = frame % (2 * period);
  const u32 along = t < period ? t : 2 * period - t;
  return s32(s64(span) * along / period);
}

void DrawFrame(Canvas& c, u32 frame) {
  const s32 w = s32(c.Width), h = s32(c.Height);
  static const u32 kBars[7] = {0xC0C0C0, 0xC0C000, 0x00C0C0, 0x00C000, 0xC000C0, 0xC00000, 0x0000C0};
  const s32 barsEnd = h * 2 / 3, rampEnd = h * 5 / 6;
  // The bars darken from top to bottom, so that no block of them is one flat colour.
  for (s32 y = 0; y < barsEnd; ++y) {
    const u32 shade = u32(255 - 96 * y / barsEnd);
    for (s32 x = 0; x < w; ++x) {
      const u32 bar = kBars[x * 7 / w];
      u32 rgb = 0;
      for (u32 k = 0; k < 24; k += 8) rgb |= (((bar >> k) & 255) * shade / 255) << k;
      c.Put(x, y, rgb);
    }
  }
  // Below them a gray ramp on the left and stripes of 1 to 4 pixels on the right.
  for (s32 x = 0; x < w; ++x) {
    const s32 half = w / 2;
    u32 v;
    if (x < half) {
      v = u32(x * 255 / (half > 1 ? half - 1 : 1));
    } else {
      const s32 width = 1 + (x - half) * 4 / (w - half);
      v = ((x - half) / width) & 1 ? 235 : 16;
    }
    c.Box(x, barsEnd, 1, rampEnd - barsEnd, v * 0x010101);
  }
  c.Box(0, rampEnd, w, h - rampEnd, 0x101010);
  const u32 scale = c.Width >= 240 ? 2 : 1;
  Text(c, 8, 8, "VEXA TEST CARD", scale, 0x000000);
  // The ball: a filled circle that crosses the bars and back every two seconds.
  const s32 r = h / 10 > 2 ? h / 10 : 2;
  const s32 cx = r + Bounce(frame, 30, w - 2 * r - 1), cy = barsEnd / 2 + Bounce(frame, 11, barsEnd / 3) - barsEnd / 6;
  for (s32 y = -r; y <= r; ++y)
    for (s32 x = -r; x <= r; ++x)
      if (x * x + y * y <= r * r) c.Put(cx + x, cy + y, x * x + y * y >= (r - 2) * (r - 2) ? 0xFFFFFF : 0xFF8000);
  // The square: slides over the bars and the ramp at the right.
  const s32 side = h / 8 > 2 ? h / 8 : 2;
  c.Box(w - side - 6, Bounce(frame, 20, rampEnd - side), side, side, 0x202020);
  char label[32];
  snprintf(label, sizeof label, "FRAME %03u", frame + 1);
  Text(c, 8, rampEnd + (h - rampEnd - 7 * s32(scale)) / 2, label, scale, 0xFFFFFF);
}

// ---- The sound.

struct Tone {
  u32 Rate = 44100, Channels = 2, TotalFrames = 0, NextFrame = 0;
};

// 440 Hz, and 880 Hz in the first 0.2 s of every second, in whatever pieces the compressor asks
// for; nothing after the movie's length.
u32 QORAPI ToneCallback(void*, void* userData, void* buffer, u32 bytes) {
  Tone* t = static_cast<Tone*>(userData);
  s16* out = static_cast<s16*>(buffer);
  u32 frames = bytes / (2 * t->Channels);
  if (frames > t->TotalFrames - t->NextFrame) frames = t->TotalFrames - t->NextFrame;
  for (u32 i = 0; i < frames; ++i) {
    const u32 at = t->NextFrame + i;
    const bool beep = at % t->Rate < t->Rate / 5;
    const double phase = 2.0 * 3.14159265358979323846 * (beep ? 880.0 : 440.0) * at / t->Rate;
    const s16 v = s16(lround((beep ? 9000.0 : 5000.0) * sin(phase)));
    for (u32 c = 0; c < t->Channels; ++c) out[i * t->Channels + c] = v;
  }
  t->NextFrame += frames;
  return frames * 2 * t->Channels;
}

s32 QORAPI PrintErrors(s32 level, void*, const char* text) {
  if (level == VEXAMAKE_ERROR && text) fprintf(stderr, "vxacard: %s\n", text);
  return 0;
}

// ---- The comparison.

struct PlaneError {
  u64 SquaredSum = 0, Samples = 0;
  void Add(const u8* a, const u8* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      const s32 d = s32(a[i]) - s32(b[i]);
      SquaredSum += u64(d * d);
    }
    Samples += n;
  }
  double Psnr() const {
    if (!Samples) return 0;
    if (!SquaredSum) return 99.99;
    return 10.0 * log10(255.0 * 255.0 * double(Samples) / double(SquaredSum));
  }
};

bool ReadSize(const char* text, u32* w, u32* h) {
  unsigned a = 0, b = 0;
  if (sscanf(text, "%ux%u", &a, &b) != 2 || !a || !b) return false;
  *w = a;
  *h = b;
  return true;
}

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 2; i + 1 < argc; i += 2) {
    const char* v = argv[i + 1];
    const u32 n = u32(strtoul(v, nullptr, 10));
    if (!strcmp(argv[i], "--size")) {
      if (!ReadSize(v, &o->Width, &o->Height)) return false;
    } else if (!strcmp(argv[i], "--frames")) o->Frames = n;
    else if (!strcmp(argv[i], "--rate")) o->Rate = n;
    else if (!strcmp(argv[i], "--budget")) o->Budget = n;
    else if (!strcmp(argv[i], "--maximum")) o->Maximum = n;
    else if (!strcmp(argv[i], "--options")) o->MakeOptions = n;
    else if (!strcmp(argv[i], "--level")) o->Level = n;
    else if (!strcmp(argv[i], "--interval")) o->Interval = n;
    else if (!strcmp(argv[i], "--threads")) o->Threads = n;
    else if (!strcmp(argv[i], "--stills")) o->Stills = n != 0;
    else if (!strcmp(argv[i], "--input")) o->Input = v;
    else if (!strcmp(argv[i], "--switches")) o->Switches = v;
    else return false;
  }
  if (!o->Maximum) o->Maximum = 8 * o->Budget;
  return argc >= 2 && argc % 2 == 0 && o->Frames && o->Rate;
}

// ---- The frames: the card, or what the graphics input reads.

s32 QORAPI PrintInputErrors(const char* text, s32 level) {
  if (level == MESSAGE_ERROR && text) fprintf(stderr, "vxacard: %s\n", text);
  return 0;
}

struct InputFrames {
  GFile* File = nullptr;
  u32 Median = 0, Soften = 0, ContrastClip = 0, Brightness = 100, Threshold = 0;
  float Gamma = 1.0f;
  ~InputFrames() {
    if (File) GFileClose(File);
  }
};

// Opens the input with the switches; its size, frame count and rate become the clip's.
bool OpenInput(Options* o, InputFrames* in) {
  std::vector<char> line(o->Switches.begin(), o->Switches.end());
  line.push_back('\0');
  u32 flags = 0, readDen = 0, outDen = 0, cropW = 0, cropH = 0, start = 0, end = 0;
  u32 interval = 0, first = 0, count = 0, alternation = 0;
  s32 readNum = 0, outNum = 0, width = 0, height = 0, cropX = 0, cropY = 0;
  u8 systemColours = 0, dither = 0;
  char paletteFile[256] = "";
  GFileCommandLine(line.data(), &flags, &readNum, &readDen, &outNum, &outDen, &in->Median,
                   &in->Soften, &in->ContrastClip, &in->Brightness, &in->Gamma, &in->Threshold,
                   &width, &height, &cropX, &cropY, &cropW, &cropH, &start, &end, &interval,
                   &first, &count, &alternation, &systemColours, &dither, paletteFile);
  // Frames are compressed as 32-bit pixels, whatever palette switches the line held.
  flags &= ~u32(GFILE_PALETTE_BITS);
  in->File = GFileOpen(o->Input.c_str(), flags, readNum, readDen, outNum, outDen, width, height,
                       cropX, cropY, cropW, cropH, start, end, interval, first, count, alternation,
                       systemColours, dither, paletteFile[0] ? paletteFile : nullptr, nullptr,
                       PrintInputErrors);
  if (!in->File) return false;
  const GFile& g = *in->File;
  if (!g.OutputFrameCount || g.OutputRate.Num <= 0 || !g.OutputRate.Den) {
    fprintf(stderr, "vxacard: %s gives no frames at a usable rate\n", o->Input.c_str());
    return false;
  }
  o->Width = g.Width;
  o->Height = g.Height;
  o->Frames = g.OutputFrameCount;
  o->Rate = u32(g.OutputRate.Num);
  o->RateDen = g.OutputRate.Den;
  return true;
}

// The next frame of the input, 32-bit pixels; null when it cannot be read.
const u8* NextInputFrame(InputFrames* in) {
  if (!GFileGet(in->File, in->Median, in->Soften, in->ContrastClip, in->Brightness, in->Gamma,
                in->Threshold))
    return nullptr;
  return in->File->Output;
}

// The card's frames as stills: card.bmp gives card1.bmp, card2.bmp, ...
bool WriteStills(const std::string& out, const Options& o) {
  const size_t dot = out.find_last_of(".\\/:");
  const bool hasExtension = dot != std::string::npos && out[dot] == '.';
  const std::string stem = hasExtension ? out.substr(0, dot) : out;
  const std::string extension = hasExtension ? out.substr(dot) : std::string(".bmp");
  Canvas canvas{o.Width, o.Height, std::vector<u8>(size_t(o.Width) * o.Height * 4)};
  for (u32 f = 0; f < o.Frames; ++f) {
    DrawFrame(canvas, f);
    KitImage image{};
    if (allocimage(&image, s32(o.Width), s32(o.Height), 24) != KIT_OK) return false;
    for (u32 y = 0; y < o.Height; ++y) {
      u8* row = image.Pixels + size_t(o.Height - 1 - y) * image.Pitch;  // bottom row first
      const u8* from = &canvas.Pixels[size_t(y) * o.Width * 4];
      for (u32 x = 0; x < o.Width; ++x) memcpy(row + 3 * x, from + 4 * x, 3);
    }
    const std::string name = stem + std::to_string(f + 1) + extension;
    const s32 saved = savebmp(name.c_str(), &image, KIT_BMP_PLAIN);
    freeimage(&image);
    if (saved != KIT_OK) {
      fprintf(stderr, "vxacard: %s could not be written\n", name.c_str());
      return false;
    }
  }
  return true;
}

bool FileMd5(const char* name, std::string* hex) {
  FILE* f = fopen(name, "rb");
  if (!f) return false;
  Md5 md5;
  u8 buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) md5.Update(buffer, n);
  fclose(f);
  *hex = md5.Hex();
  return true;
}

// Bytes of the frame's audio packets (their size words included).
u64 AudioBytes(const Movie* m, u32 packetBytes) {
  u64 at = 0;
  for (u32 t = 0; t < m->AudioTrackCount && at + 4 <= packetBytes; ++t)
    at += 4 + ReadLe32(m->FrameData + at);
  return at < packetBytes ? at : packetBytes;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, &o)) {
    fprintf(stderr, "usage: vxacard OUT.vxa [--size WxH] [--frames N] [--rate FPS] [--budget BYTES] "
                    "[--maximum BYTES] [--options O] [--level L] [--interval K] [--threads T] "
                    "[--stills 1] [--input NAME] [--switches TEXT]\n");
    return 2;
  }
  const char* name = argv[1];
  if (o.Stills) return WriteStills(name, o) ? 0 : 1;
  InputFrames input;
  if (!o.Input.empty() && !OpenInput(&o, &input)) return 1;
  const ptrdiff_t pitch = input.File ? ptrdiff_t(input.File->OutputPitch) : ptrdiff_t(o.Width) * 4;
  if (o.Threads) VexaMakeSetMaxCPUs(o.Threads);
  Tone tone;
  tone.TotalFrames = u32(u64(o.Frames) * tone.Rate * o.RateDen / o.Rate);
  VexaMakeAudioTrack track = {0, tone.Rate, 16, tone.Channels, o.Level, &tone, ToneCallback};
  VexaMakeHandle h = VexaMake(name, s32(pitch), o.Width, o.Height, o.Frames, o.Interval,
                              o.MakeOptions, o.Rate, o.RateDen, 1, &track, 8, PrintErrors);
  if (!h) return 1;
  // Every source frame is kept for the comparison as the compressor's own planes.
  const PlaneSizes sizes = PlaneSizesOf(o.Width, o.Height);
  const size_t luma = size_t(sizes.LumaWidth) * sizes.LumaHeight;
  const size_t chroma = size_t(sizes.ChromaWidth) * sizes.ChromaHeight;
  std::vector<std::vector<u8>> source[4];
  Canvas canvas{o.Width, o.Height, std::vector<u8>(size_t(o.Width) * o.Height * 4)};
  bool unread = false;
  for (u32 f = 0; f < o.Frames && !unread; ++f) {
    const u8* pixels = canvas.Pixels.data();
    if (input.File) {
      pixels = NextInputFrame(&input);
      unread = !pixels;
      if (unread) break;
    } else {
      DrawFrame(canvas, f);
    }
    VexaMakePutVideo(h, o.Budget, o.Maximum, 0, pixels);
    for (u32 p = 0; p < 4; ++p) source[p].emplace_back(p == 0 || p == 3 ? luma : chroma);
    ConvertFrame(pixels, pitch, o.Width, o.Height, source[0][f].data(), source[1][f].data(),
                 source[2][f].data(), source[3][f].data());
  }
  const bool failed = h->Error != 0 || unread;
  const u64 size = VexaMakeClose(h, unread ? 1 : 0);
  std::string md5;
  if (failed || !size || !FileMd5(name, &md5)) {
    fprintf(stderr, "vxacard: the compression of %s failed\n", name);
    return 1;
  }
  char rate[32];
  if (o.RateDen == 1)
    snprintf(rate, sizeof rate, "%u", o.Rate);
  else
    snprintf(rate, sizeof rate, "%u/%u", o.Rate, o.RateDen);
  printf("%s: %u x %u, %u frames at %s frames per second, sound %u Hz %s, level %u\n", name, o.Width,
         o.Height, o.Frames, rate, tone.Rate, tone.Channels == 2 ? "stereo" : "mono", o.Level);
  printf("file: %llu bytes, md5 %s\n", (unsigned long long)size, md5.c_str());

  g_movieSettings.TrackCount = 0;  // no sound: an empty preset track list
  Movie* m = MovieOpen(name, kOpenNoIoThread | kOpenPresetTracks | kOpenAlpha);
  if (!m) {
    fprintf(stderr, "vxacard: %s\n", MovieLastError());
    return 1;
  }
  const bool alpha = (m->VideoFlags & kVideoAlpha) != 0, gray = (m->VideoFlags & kVideoGray) != 0;
  const u32 cw = (o.Width + 1) / 2, ch = (o.Height + 1) / 2;
  PlaneError error[4], worst;
  u32 worstFrame = 0;
  u64 videoBytes = 0, audioBytes = 0;
  for (u32 n = 1; n <= m->FrameCount; ++n) {
    MovieLoadFrame(m, n);
    const u32 packet = IndexOffset(m->FrameIndex[n]) - IndexOffset(m->FrameIndex[n - 1]);
    const u64 audio = AudioBytes(m, packet);
    audioBytes += audio;
    videoBytes += packet - audio;
    MovieDecodeFrame(m);
    const PlaneSet& set = m->Planes->Sets[m->Planes->CurrentSet];
    PlaneError frame;
    for (u32 p = 0; p < 4; ++p) {
      if ((p == 3 && !alpha) || ((p == 1 || p == 2) && gray)) continue;
      const bool isLuma = p == 0 || p == 3;
      const u32 w = isLuma ? o.Width : cw, rows = isLuma ? o.Height : ch;
      const u32 sourcePitch = isLuma ? sizes.LumaWidth : sizes.ChromaWidth;
      const Plane& decoded = set.Planes[p];
      for (u32 y = 0; y < rows; ++y) {
        const u8* a = decoded.Data + ptrdiff_t(y) * decoded.Pitch;
        const u8* b = &source[p][n - 1][size_t(y) * sourcePitch];
        error[p].Add(a, b, w);
        if (p == 0) frame.Add(a, b, w);
      }
    }
    if (n == 1 || frame.Psnr() < worst.Psnr()) {
      worst = frame;
      worstFrame = n;
    }
  }
  const u32 frames = m->FrameCount;
  MovieClose(m);
  if (frames != o.Frames) {
    fprintf(stderr, "vxacard: %s holds %u frames, %u were given\n", name, frames, o.Frames);
    return 1;
  }
  printf("bytes per frame: %llu (video %llu, sound %llu; budget %u)\n",
         (unsigned long long)(size / frames), (unsigned long long)(videoBytes / frames),
         (unsigned long long)(audioBytes / frames), o.Budget);
  printf("PSNR against the source: Y %.2f dB", error[0].Psnr());
  if (!gray) printf(", Cr %.2f dB, Cb %.2f dB", error[1].Psnr(), error[2].Psnr());
  if (alpha) printf(", alpha %.2f dB", error[3].Psnr());
  printf("; worst frame %u, Y %.2f dB\n", worstFrame, worst.Psnr());
  return 0;
}
